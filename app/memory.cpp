// The program's own operator new and delete, in place of libstdc++'s.
// Theirs throws std::bad_alloc when memory runs out, which links the C++
// unwinder, the exception personality, the terminate handler and its
// demangler (with the guards and the personality below, some 37 KB of the
// shipped program) for a throw that nothing of ours catches: code built
// without exceptions cannot, and the program ended at once anyway. These end it at once, saying why. Like the library's
// failures (library_failures.cpp) they must be an object of the program
// itself, so that the library's are never searched for.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

[[noreturn]] void outOfMemory() {
  std::fputs("out of memory\n", stderr);
  std::abort();
}

// As operator new must: a distinct address even for no bytes.
void* tryAllocate(std::size_t size) noexcept { return std::malloc(size == 0 ? 1 : size); }

void* allocate(std::size_t size) {
  void* memory = tryAllocate(size);
  if (memory == nullptr) outOfMemory();
  return memory;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return tryAllocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return tryAllocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

// The guards of function-local statics, in place of libstdc++'s, which
// throw (and so link the same unwinder) when an initialisation starts
// itself again. As theirs: one lock, held only to look at a guard or mark
// it, so that an initialisation may start threads and wait for them; a
// thread that finds another's initialisation under way waits for its end.
// The guard's first byte says done, its second that one is under way.
namespace {

CRITICAL_SECTION guardLock;
CONDITION_VARIABLE guardDone = CONDITION_VARIABLE_INIT;
INIT_ONCE guardLockMade = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK makeGuardLock(INIT_ONCE*, void*, void**) {
  InitializeCriticalSection(&guardLock);
  return TRUE;
}

bool done(const unsigned char* guard) { return __atomic_load_n(guard, __ATOMIC_ACQUIRE) != 0; }

void lockGuards() {
  InitOnceExecuteOnce(&guardLockMade, makeGuardLock, nullptr, nullptr);
  EnterCriticalSection(&guardLock);
}

}  // namespace

extern "C" int __cxa_guard_acquire(long long* guard) {
  auto* bytes = reinterpret_cast<unsigned char*>(guard);
  if (done(bytes)) return 0;
  lockGuards();
  while (!done(bytes) && bytes[1] != 0) SleepConditionVariableCS(&guardDone, &guardLock, INFINITE);
  const bool mine = !done(bytes);
  if (mine) bytes[1] = 1;
  LeaveCriticalSection(&guardLock);
  return mine ? 1 : 0;
}

extern "C" void __cxa_guard_release(long long* guard) {
  auto* bytes = reinterpret_cast<unsigned char*>(guard);
  lockGuards();
  bytes[1] = 0;
  __atomic_store_n(bytes, 1, __ATOMIC_RELEASE);
  LeaveCriticalSection(&guardLock);
  WakeAllConditionVariable(&guardDone);
}

extern "C" void __cxa_guard_abort(long long* guard) {
  lockGuards();
  reinterpret_cast<unsigned char*>(guard)[1] = 0;
  LeaveCriticalSection(&guardLock);
  WakeAllConditionVariable(&guardDone);
}

// Named by the unwind tables of the C++ library's own objects, and called
// only while an exception unwinds through them: nothing in the program
// throws (none of the library's throwing parts is linked), so it never is.
extern "C" [[noreturn]] void __gxx_personality_v0() {
  std::fputs("an exception was thrown\n", stderr);
  std::abort();
}
