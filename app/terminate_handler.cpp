// The program's own default terminate handler, in place of libstdc++'s.
// Theirs prints the uncaught exception's type demangled, and so links the
// whole demangler (some 46 KB of the shipped program) for a message that a
// GUI program writes to a standard error nobody reads. This one says the
// same with the type's mangled name. It must be an object of the program
// itself, not of a library: libstdc++ asks for the symbol only after our
// libraries have been searched, and a definition already linked keeps its
// own (vterminate.o, and with it the demangler) out.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <typeinfo>

#include <cxxabi.h>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
  static bool terminating = false;
  if (terminating) {
    std::fputs("terminate called recursively\n", stderr);
    std::abort();
  }
  terminating = true;
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (type == nullptr) {
    std::fputs("terminate called without an active exception\n", stderr);
    std::abort();
  }
  std::fputs("terminate called after throwing an instance of '", stderr);
  std::fputs(type->name(), stderr);
  std::fputs("'\n", stderr);
  try {
    throw;
  } catch (const std::exception& e) {
    std::fputs("  what():  ", stderr);
    std::fputs(e.what(), stderr);
    std::fputs("\n", stderr);
  } catch (...) {
  }
  std::abort();
}

}  // namespace __gnu_cxx
