// What the C++ library does when a call of ours asks it the impossible (a
// string longer than memory, a lock the system refuses): in place of its
// own std::__throw_* functions, which build a standard exception and throw
// it. Our code is compiled without exceptions, so nothing could catch one:
// the program would end all the same. Ending it
// here says the same and keeps the library's exception classes, their
// copy-on-write strings and the system error categories (some 60 KB of the
// shipped program) out of it. As with app/memory.cpp's, these must be
// objects of the program itself: a definition already linked keeps the
// library's functexcept.o out.
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what, const char* detail) {
  std::fputs("the C++ library failed: ", stderr);
  std::fputs(what, stderr);
  if (detail != nullptr) {
    std::fputs(": ", stderr);
    std::fputs(detail, stderr);
  }
  std::fputs("\n", stderr);
  std::abort();
}

}  // namespace

namespace std {

void __throw_bad_exception() { fail("bad_exception", nullptr); }
void __throw_bad_alloc() { fail("bad_alloc", nullptr); }
void __throw_bad_array_new_length() { fail("bad_array_new_length", nullptr); }
void __throw_bad_cast() { fail("bad_cast", nullptr); }
void __throw_bad_typeid() { fail("bad_typeid", nullptr); }
void __throw_logic_error(const char* what) { fail("logic_error", what); }
void __throw_domain_error(const char* what) { fail("domain_error", what); }
void __throw_invalid_argument(const char* what) { fail("invalid_argument", what); }
void __throw_length_error(const char* what) { fail("length_error", what); }
void __throw_out_of_range(const char* what) { fail("out_of_range", what); }
// The format's arguments are left out: the message is for a person
// reading the standard error, and its shape says where it came from.
void __throw_out_of_range_fmt(const char* format, ...) { fail("out_of_range", format); }
void __throw_runtime_error(const char* what) { fail("runtime_error", what); }
void __throw_range_error(const char* what) { fail("range_error", what); }
void __throw_overflow_error(const char* what) { fail("overflow_error", what); }
void __throw_underflow_error(const char* what) { fail("underflow_error", what); }
void __throw_system_error(int) { fail("system_error", nullptr); }
void __throw_bad_function_call() { fail("bad_function_call", nullptr); }

}  // namespace std
