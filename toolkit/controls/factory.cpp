/*
 * Turns a layout element name into a new control by scanning a fixed table of names and creator
 * functions.
 */
#include "toolkit/controls/factory.h"

#include "base/ascii.h"
#include "toolkit/controls/button.h"
#include "toolkit/controls/container.h"
#include "toolkit/controls/label.h"
#include "toolkit/controls/progress.h"
#include "toolkit/controls/rich_edit.h"

namespace {

template <typename T>
std::unique_ptr<CControlUI> make() {
  return std::make_unique<T>();
}

struct Kind {
  std::string_view name;
  std::unique_ptr<CControlUI> (*create)();
};

// A new control class becomes available to layouts by adding a row here.
constexpr Kind kKinds[] = {
    {"Control", make<CControlUI>},
    {"Container", make<CContainerUI>},
    {"VerticalLayout", make<CVerticalLayoutUI>},
    {"HorizontalLayout", make<CHorizontalLayoutUI>},
    {"TabLayout", make<CTabLayoutUI>},
    {"Label", make<CLabelUI>},
    {"Text", make<CTextUI>},
    {"Button", make<CButtonUI>},
    {"Progress", make<CProgressUI>},
    {"RichEdit", make<CRichEditUI>},
};

}  // namespace

// The control comes back without window or parent; attach it before setting attributes.
std::unique_ptr<CControlUI> createControl(std::string_view elementName) {
  for (const Kind& kind : kKinds) {
    if (equalsIgnoreCase(kind.name, elementName)) return kind.create();
  }
  return nullptr;
}
