#include "system/installation_lock.h"

#include <sddl.h>

#include "base/formatted.h"

namespace {

// The namespace's name, and the lock's inside it. Only its boundary (the
// Administrators group) makes it ours: the same names with another
// boundary are another namespace.
constexpr wchar_t kNamespace[] = L"Korvane";
constexpr wchar_t kObject[] = L"Korvane\\Installation";
// Where the system offers no private namespaces (Wine): a global object,
// made with rights that let only administrators open it. Not the name
// earlier installers used, which anyone could make first.
constexpr wchar_t kFallbackObject[] = L"Global\\Korvane.Installation.Administrators";
// Administrators and SYSTEM only.
constexpr wchar_t kRights[] = L"O:BAD:(A;;GA;;;SY)(A;;GA;;;BA)";

using ScopedBoundary = Scoped<NullableTraits<HANDLE, &DeleteBoundaryDescriptor>>;

// The namespace, made or opened; `answer` says which, or why not.
HANDLE openNamespace(SECURITY_ATTRIBUTES* attributes, NamespaceAnswer& answer, DWORD& error) {
  SetLastError(ERROR_SUCCESS);
  ScopedBoundary boundary(CreateBoundaryDescriptorW(kNamespace, 0));
  if (!boundary) {
    error = GetLastError();
    // Windows fails here only when out of memory; Wine offers none at all.
    answer = error == ERROR_SUCCESS || error == ERROR_CALL_NOT_IMPLEMENTED || error == ERROR_NOT_SUPPORTED
                 ? NamespaceAnswer::kUnsupported
                 : NamespaceAnswer::kRefused;
    return nullptr;
  }
  BYTE sid[SECURITY_MAX_SID_SIZE] = {};
  DWORD sidSize = sizeof sid;
  HANDLE boundaryHandle = boundary.get();
  if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &sidSize) ||
      !AddSIDToBoundaryDescriptor(&boundaryHandle, sid)) {
    error = GetLastError();
    answer = NamespaceAnswer::kRefused;
    return nullptr;
  }
  // Adding may move the descriptor.
  (void)boundary.take();
  boundary.reset(boundaryHandle);
  if (HANDLE made = CreatePrivateNamespaceW(attributes, boundary.get(), kNamespace)) {
    answer = NamespaceAnswer::kMade;
    return made;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    if (HANDLE opened = OpenPrivateNamespaceW(boundary.get(), kNamespace)) {
      answer = NamespaceAnswer::kOpened;
      return opened;
    }
  }
  error = GetLastError();
  answer = NamespaceAnswer::kRefused;
  return nullptr;
}

}  // namespace

InstallationLock InstallationLock::take(const LogLine& log) {
  InstallationLock lock;
  const ScopedSecurityDescriptor descriptor = [] {
    PSECURITY_DESCRIPTOR made = nullptr;
    ConvertStringSecurityDescriptorToSecurityDescriptorW(kRights, SDDL_REVISION_1, &made, nullptr);
    return ScopedSecurityDescriptor(made);
  }();
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
  NamespaceAnswer ns = NamespaceAnswer::kRefused;
  ObjectAnswer object = ObjectAnswer::kRefused;
  DWORD error = ERROR_SUCCESS;
  if (descriptor) {
    lock.namespace_.reset(openNamespace(&attributes, ns, error));
    if (ns != NamespaceAnswer::kRefused) {
      const wchar_t* name = ns == NamespaceAnswer::kUnsupported ? kFallbackObject : kObject;
      lock.object_.reset(CreateMutexW(&attributes, FALSE, name));
      const DWORD made = GetLastError();
      if (!lock.object_) {
        error = made;
      } else if (made == ERROR_ALREADY_EXISTS) {
        object = ObjectAnswer::kExisted;
        lock.object_.reset();
      } else {
        object = ObjectAnswer::kMadeNew;
      }
    }
  } else {
    error = GetLastError();
  }
  lock.decision_ = decideLock(ns, object);
  if (log && (!lock.held() || ns == NamespaceAnswer::kUnsupported)) {
    log(formatted("installation lock: namespace %s, lock %s (%lu)%s", namespaceAnswerName(ns), objectAnswerName(object),
                  static_cast<unsigned long>(error), lock.held() ? ", held" : ", not held"));
  }
  return lock;
}

InstallationLock InstallationLock::adopt(HANDLE inherited) {
  InstallationLock lock;
  lock.object_.reset(inherited);
  if (!lock.object_) return lock;
  // While a handle to it is open the namespace stays to be found, also once
  // the parent that made it has ended.
  NamespaceAnswer ns = NamespaceAnswer::kRefused;
  DWORD error = ERROR_SUCCESS;
  lock.namespace_.reset(openNamespace(nullptr, ns, error));
  lock.decision_ = LockDecision::kHeld;
  return lock;
}
