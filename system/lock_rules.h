// Whether this process holds the one installation lock, from what the
// system answered when it was asked for it (system/installation_lock.h).
// Portable, so that every answer is decided by a table.
#pragma once

// The private namespace the lock lives in, bounded by the Administrators
// group: only a process of an administrator can make it.
enum class NamespaceAnswer {
  kMade,         // made now, by us
  kOpened,       // made before (by another installer), opened
  kUnsupported,  // the system offers none (Wine): a global object instead
  kRefused,      // there, but not to be had (or made by nobody we trust)
};

// The lock's object in that namespace.
enum class ObjectAnswer {
  kMadeNew,  // nobody held it
  kExisted,  // another installation holds it
  kRefused,  // there, but another kind of object or not ours to open
};

enum class LockDecision {
  kHeld,  // ours until this process ends
  kBusy,  // another installation runs, or the lock cannot be had
};

// Held only when the object was made new inside a namespace we could have
// (or the global fallback where there is no namespace). A lock that cannot be
// had for any reason counts as busy: never as free, or a squatter would
// make every installation run unguarded.
LockDecision decideLock(NamespaceAnswer ns, ObjectAnswer object);

// For the log.
const char* namespaceAnswerName(NamespaceAnswer answer);
const char* objectAnswerName(ObjectAnswer answer);
