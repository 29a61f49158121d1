// A thread of the program's own, started and joined by one owner.
//
// std::thread says that Windows gave it no thread by throwing, and the
// program is built without exceptions: here a start that fails is an
// answer the caller acts on (the window ends as a failed installation, the
// signature set-up waits for its first check).
#pragma once

#include <functional>

#include "base/win_handles.h"

class WorkerThread {
 public:
  WorkerThread() = default;
  // Waits for the thread: what it runs may use its owner.
  ~WorkerThread() { join(); }

  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Runs `body` on a new thread; false (and `body` never runs) when there
  // is none, or when one runs already.
  [[nodiscard]] bool start(std::function<void()> body);

  // Whether a thread was started and not yet joined.
  bool joinable() const { return static_cast<bool>(thread_); }

  // Waits until the thread has returned; nothing if none runs.
  void join();

 private:
  ScopedHandle thread_;
};
