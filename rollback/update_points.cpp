#include "rollback/update_points.h"

#include <mutex>
#include <utility>

namespace {

struct Hook {
  std::mutex lock;
  std::function<bool(UpdatePoint)> told;
};

Hook& hook() {
  static Hook one;
  return one;
}

}  // namespace

bool passUpdatePoint(UpdatePoint point) {
  std::function<bool(UpdatePoint)> told;
  {
    const std::lock_guard<std::mutex> held(hook().lock);
    told = hook().told;
  }
  return !told || told(point);
}

void setUpdatePointHookForTesting(std::function<bool(UpdatePoint)> told) {
  const std::lock_guard<std::mutex> held(hook().lock);
  hook().told = std::move(told);
}
