#include "system/lock_rules.h"

LockDecision decideLock(NamespaceAnswer ns, ObjectAnswer object) {
  if (ns == NamespaceAnswer::kRefused) return LockDecision::kBusy;
  return object == ObjectAnswer::kMadeNew ? LockDecision::kHeld : LockDecision::kBusy;
}

const char* namespaceAnswerName(NamespaceAnswer answer) {
  switch (answer) {
    case NamespaceAnswer::kMade: return "made";
    case NamespaceAnswer::kOpened: return "opened";
    case NamespaceAnswer::kUnsupported: return "not offered by the system";
    case NamespaceAnswer::kRefused: return "refused";
  }
  return "?";
}

const char* objectAnswerName(ObjectAnswer answer) {
  switch (answer) {
    case ObjectAnswer::kMadeNew: return "made";
    case ObjectAnswer::kExisted: return "held by another run";
    case ObjectAnswer::kRefused: return "refused";
  }
  return "?";
}
