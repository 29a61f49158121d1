/*
 * Looks up fonts by id and default attribute lists by lower-cased control name, answering null for
 * what was not declared.
 */
#include "toolkit/resources/resource_table.h"

#include "base/ascii.h"

const Font* ResourceTable::font(int id) const {
  const auto found = fonts_.find(id);
  return found == fonts_.end() ? nullptr : &found->second;
}

// Replaces the whole list; nothing is merged with the earlier one.
void ResourceTable::setDefaultAttributes(std::string_view controlName, std::string_view list) {
  defaults_[toLowerAscii(controlName)] = std::string(list);
}

const std::string* ResourceTable::defaultAttributes(std::string_view controlName) const {
  const auto found = defaults_.find(toLowerAscii(controlName));
  return found == defaults_.end() ? nullptr : &found->second;
}

// Pointers returned by the lookups dangle after this.
void ResourceTable::clear() {
  fonts_.clear();
  defaultFont_.reset();
  defaults_.clear();
}
