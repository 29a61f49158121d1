#include "system/worker_thread.h"

#include <process.h>

#include <cstdint>
#include <memory>
#include <utility>

namespace {

unsigned __stdcall runBody(void* parameter) {
  const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(parameter));
  (*body)();
  return 0;
}

}  // namespace

bool WorkerThread::start(std::function<void()> body) {
  if (thread_ || !body) return false;
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  // _beginthreadex rather than CreateThread: the body uses the C run-time,
  // which sets up its per-thread state here.
  const uintptr_t started = _beginthreadex(nullptr, 0, runBody, owned.get(), 0, nullptr);
  if (started == 0) return false;
  static_cast<void>(owned.release());  // the thread's now
  thread_.reset(reinterpret_cast<HANDLE>(started));
  return true;
}

void WorkerThread::join() {
  if (!thread_) return;
  WaitForSingleObject(thread_.get(), INFINITE);
  thread_.reset();
}
