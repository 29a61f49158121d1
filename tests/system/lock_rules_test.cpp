// Whether this process holds the one installation lock, from each pair of
// answers the system can give: only a lock made new in a namespace we
// could have is ours; anything else is busy, never free.
#include "system/lock_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(InstallationLock, HeldOnlyWhenMadeNewInANamespaceOfOurs) {
  const struct {
    NamespaceAnswer ns;
    ObjectAnswer object;
    LockDecision decision;
  } cases[] = {
      {NamespaceAnswer::kMade, ObjectAnswer::kMadeNew, LockDecision::kHeld},
      {NamespaceAnswer::kOpened, ObjectAnswer::kMadeNew, LockDecision::kHeld},
      {NamespaceAnswer::kUnsupported, ObjectAnswer::kMadeNew, LockDecision::kHeld},
      {NamespaceAnswer::kMade, ObjectAnswer::kExisted, LockDecision::kBusy},
      {NamespaceAnswer::kOpened, ObjectAnswer::kExisted, LockDecision::kBusy},
      {NamespaceAnswer::kUnsupported, ObjectAnswer::kExisted, LockDecision::kBusy},
      // Made first by someone else, with rights we cannot open, or another
      // kind of object under the name.
      {NamespaceAnswer::kOpened, ObjectAnswer::kRefused, LockDecision::kBusy},
      {NamespaceAnswer::kUnsupported, ObjectAnswer::kRefused, LockDecision::kBusy},
      {NamespaceAnswer::kRefused, ObjectAnswer::kMadeNew, LockDecision::kBusy},
      {NamespaceAnswer::kRefused, ObjectAnswer::kRefused, LockDecision::kBusy},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decideLock(c.ns, c.object), c.decision)
        << namespaceAnswerName(c.ns) << ", " << objectAnswerName(c.object);
  }
}

}  // namespace
