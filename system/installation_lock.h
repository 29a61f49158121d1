// One installation at a time on the machine: the installer's run and the
// uninstaller's both take this lock. It is a mutex named in a private
// namespace whose boundary is the Administrators group, so that only an
// administrator's process can make it: an object of any name that anyone
// else makes blocks nothing and frees nothing. Whoever holds it is known by
// its existence, not by its ownership: a handle handed down keeps it held,
// and the system closes the handles of a process that crashed, so that
// blocks nobody. Windows only.
#pragma once

#include <windows.h>

#include "base/log_line.h"
#include "base/win_handles.h"
#include "system/lock_rules.h"

class InstallationLock {
 public:
  // Asks for the lock; held() says whether this process has it now. `log`
  // is told what the system answered when the lock is not had, or had
  // without a namespace.
  static InstallationLock take(const LogLine& log = {});
  // Keeps the lock a parent handed down as `inherited` (the uninstaller's
  // copy, which carries on its parent's run): held while this lives, also
  // once the parent has ended.
  static InstallationLock adopt(HANDLE inherited);

  InstallationLock(InstallationLock&&) = default;
  InstallationLock& operator=(InstallationLock&&) = default;

  bool held() const { return decision_ == LockDecision::kHeld; }
  // What holds it, to be handed down (made inheritable on the way).
  HANDLE handle() const { return object_.get(); }

 private:
  InstallationLock() = default;

  // Closed with ClosePrivateNamespace, not CloseHandle, and not destroyed:
  // another holder may still need to find it. Declared first, so closed
  // last, after the object.
  static void closeNamespace(HANDLE handle) { ClosePrivateNamespace(handle, 0); }
  Scoped<NullableTraits<HANDLE, &closeNamespace>> namespace_;
  ScopedHandle object_;
  LockDecision decision_ = LockDecision::kBusy;
};
