/*
 * Builds a window's controls from layout XML. Both entry points empty the window and give the text
 * to a Builder, which serves one build. Its build method handles the root's declarations and
 * attributes, then buildControl, buildChildren and include call each other down the tree, sharing
 * one element budget, one list of parsed sources and one LoadResult. Markup that nothing takes
 * goes through ignore into that result and does not stop the build. The sources stay alive until
 * the build ends, because nodes, attribute names and the keys in seen_ point into their documents.
 */
#include "toolkit/markup/layout_loader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "toolkit/controls/container.h"
#include "toolkit/controls/factory.h"
#include "toolkit/controls/scroll_bar.h"
#include "language/texts.h"
#include "toolkit/markup/values.h"
#include "toolkit/resources/skin.h"
#include "toolkit/window.h"

namespace {

bool named(const pugi::xml_node& node, std::string_view name) {
  return equalsIgnoreCase(node.name(), name);
}

bool isDeclaration(const pugi::xml_node& node) { return named(node, "Font") || named(node, "Default"); }

ReadStatus readLayout(const CWindowUI& window, std::string_view file, std::string& text) {
  return window.skin().archive().read(file, kMaxLayoutBytes, text);
}

// Parses `text`; on failure fills `result` with where it broke.
bool parse(std::string_view text, pugi::xml_document& document, LoadResult* result) {
  // load_buffer parses a copy of its own, so `text` stays unchanged and the error offset can be
  // looked up in it.
  const pugi::xml_parse_result parsed =
      document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  // Success requires a root element, because build and include use document_element() without
  // checking it.
  if (parsed && document.document_element()) return true;
  if (result != nullptr) {
    result->status = LoadStatus::kBadXml;
    result->xmlError = parsed ? "No document element found" : parsed.description();
    // The clamp keeps a negative offset from turning into a huge size_t and holds the position
    // within the text.
    result->offset = static_cast<size_t>(std::clamp<ptrdiff_t>(parsed.offset, 0, static_cast<ptrdiff_t>(text.size())));
    const std::string_view before = text.substr(0, result->offset);
    result->line = 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n'));
    const size_t lineStart = before.rfind('\n');
    // With offset 6 and one newline before it at 3, the line is 2 and the column 1 + (6 - 4) = 3.
    // On the first line there is no newline, so counting starts at 0.
    result->column = 1 + static_cast<int>(result->offset - (lineStart == std::string_view::npos ? 0 : lineStart + 1));
  }
  return false;
}

// A parsed layout or fragment with what is needed to say where in it
// something was written.
struct Source {
  std::string name;
  // Kept beside the document for locate, which finds the line starts in it; the parser's copy is
  // changed by parsing.
  std::string text;
  pugi::xml_document document;
  std::vector<size_t> lineStarts;  // filled on first use
};

// Keeps references to the window and the result, so both must outlive it. The result is filled in
// place and holds what was found even when build returns early.
class Builder {
 public:
  Builder(CWindowUI& window, IDialogBuilderCallback* callback, LoadResult& result)
      : window_(window), callback_(callback), result_(result) {}

  void build(std::string text) {
    // Catches text handed to loadLayoutText; for loadLayout the archive read was already given
    // this limit.
    if (text.size() > kMaxLayoutBytes) {
      result_.status = LoadStatus::kTooLarge;
      return;
    }
    Source& main = sources_.emplace_back();
    main.name = result_.file;
    main.text = std::move(text);
    if (!parse(main.text, main.document, &result_)) return;
    const pugi::xml_node root = main.document.document_element();
    // Runs before any control is built, so a Default written below a control in the file still
    // applies to it.
    processDeclarations(main, root);
    const bool isWindow = named(root, "Window");
    for (const pugi::xml_attribute& attribute : root.attributes()) {
      // Under a root that is not Window, each attribute is listed as ignored, but the children are
      // built all the same.
      if (!isWindow || !window_.setWindowAttribute(attribute.name(), attribute.value())) {
        ignore(main, root, attribute);
      }
    }
    bool built = false;
    for (const pugi::xml_node& element : root.children()) {
      if (element.type() != pugi::node_element || isDeclaration(element)) continue;
      if (built) {
        ignore(main, element);  // one root control per window
      } else {
        // Stays false when the element gave no control, so the next one gets its chance: after an
        // unknown first element, a valid second one becomes the root control.
        built = buildControl(main, element, nullptr, 1) != nullptr;
      }
    }
    // Reached only after a good parse, so kNoControl cannot overwrite kTooLarge or kBadXml.
    if (window_.root() == nullptr) result_.status = LoadStatus::kNoControl;
  }

 private:
  // One element of the budget; false once it is spent.
  bool spend() {
    // Declarations, controls, Includes and each repetition of an Include draw on the same budget.
    // Callers that get false skip their element without listing it.
    if (budget_ <= 0) return false;
    --budget_;
    return true;
  }

  // Where `at` (a pointer into the parser's copy of the source's text, or
  // null) was written.
  void locate(Source& source, const pugi::xml_node& element, const char* at, IgnoredMarkup& entry) {
    const ptrdiff_t elementOffset = element.offset_debug();
    // With no known offset, the entry keeps line and column 0, which description() leaves out.
    if (elementOffset < 0) return;
    // The parser keeps names where they stand in its copy of the text, so
    // an attribute's distance from its element's name is the same in ours.
    const ptrdiff_t offset = at != nullptr ? elementOffset + (at - element.name()) : elementOffset - 1;
    if (offset < 0 || static_cast<size_t>(offset) >= source.text.size()) return;
    if (source.lineStarts.empty()) {
      source.lineStarts.push_back(0);
      for (size_t i = 0; i < source.text.size(); ++i) {
        if (source.text[i] == '\n') source.lineStarts.push_back(i + 1);
      }
    }
    const auto next = std::upper_bound(source.lineStarts.begin(), source.lineStarts.end(), static_cast<size_t>(offset));
    entry.line = static_cast<int>(next - source.lineStarts.begin());
    entry.column = 1 + static_cast<int>(static_cast<size_t>(offset) - *(next - 1));
  }

  // Lists `element` as skipped, or the `attribute` of it (written at
  // `written`) as ignored; each once.
  void ignore(Source& source, const pugi::xml_node& element, std::string_view attribute = {},
              const char* written = nullptr) {
    // The node's address and the attribute name identify a place; an empty name stands for the
    // element itself. Since loadFragment parses a fragment once, repeated builds of it meet the
    // same addresses.
    std::pair<const void*, std::string> place(element.internal_object(), attribute);
    // Tested before the limit, so meeting a listed place again does not set moreIgnored.
    if (seen_.count(place) != 0) return;
    if (result_.ignored.size() >= kMaxIgnoredMarkup) {
      result_.moreIgnored = true;
      return;
    }
    seen_.insert(std::move(place));
    IgnoredMarkup entry;
    entry.file = source.name;
    entry.element = element.name();
    entry.attribute = std::string(attribute);
    locate(source, element, attribute.empty() ? nullptr : written, entry);
    result_.ignored.push_back(std::move(entry));
  }
  void ignore(Source& source, const pugi::xml_node& element, const pugi::xml_attribute& attribute) {
    // The name is passed twice: once as text and once as a pointer into the parser's buffer, from
    // which locate works out the position.
    ignore(source, element, attribute.name(), attribute.name());
  }

  void processDeclarations(Source& source, const pugi::xml_node& root) {
    for (const pugi::xml_node& element : root.children()) {
      // spend() comes last in the chain, so only declarations are charged here; controls pay in
      // buildControl.
      if (element.type() != pugi::node_element || !isDeclaration(element) || !spend()) continue;
      if (named(element, "Font")) {
        declareFont(source, element);
      } else {
        declareDefault(source, element);
      }
    }
  }

  void declareFont(Source& source, const pugi::xml_node& element) {
    Font font;
    bool hasId = false;
    int id = -1;
    bool isDefault = false;
    bool shared = false;
    for (const pugi::xml_attribute& attribute : element.attributes()) {
      const std::string_view name = attribute.name();
      const std::string_view value = attribute.value();
      if (equalsIgnoreCase(name, "id")) {
        hasId = true;
        id = parseInteger(value);
      } else if (equalsIgnoreCase(name, "name")) {
        font.face = std::string(value);
      } else if (equalsIgnoreCase(name, "size")) {
        font.size = layoutNumber(parseInteger(value));
      } else if (equalsIgnoreCase(name, "bold")) {
        font.bold = parseBool(value);
      } else if (equalsIgnoreCase(name, "underline")) {
        font.underline = parseBool(value);
      } else if (equalsIgnoreCase(name, "italic")) {
        font.italic = parseBool(value);
      } else if (equalsIgnoreCase(name, "default")) {
        isDefault = parseBool(value);
      } else if (equalsIgnoreCase(name, "shared")) {
        shared = parseBool(value);
      } else {
        ignore(source, element, attribute);
      }
    }
    if (!hasId || id < 0 || font.face.empty()) {
      ignore(source, element);
      return;
    }
    // Comes after the check above, so a Font without a name is refused even when the language
    // brings its own face. Only the face is replaced; size and style stay as declared.
    if (const std::string& face = window_.skin().language().font; !face.empty()) font.face = face;
    ResourceTable& table = shared ? window_.skin().shared() : window_.resources();
    table.setFont(id, font);
    // Goes to the same table as the font: the skin's when shared, otherwise the window's.
    if (isDefault) table.setDefaultFont(font);
  }

  void declareDefault(Source& source, const pugi::xml_node& element) {
    std::string_view controlName;
    pugi::xml_attribute list;
    bool shared = false;
    for (const pugi::xml_attribute& attribute : element.attributes()) {
      const std::string_view name = attribute.name();
      if (equalsIgnoreCase(name, "name")) {
        controlName = attribute.value();
      } else if (equalsIgnoreCase(name, "value")) {
        // Keeps the attribute rather than its value: checkDefaultList needs its name to locate
        // entries, and `list` tests false when no value was written.
        list = attribute;
      } else if (equalsIgnoreCase(name, "shared")) {
        shared = parseBool(attribute.value());
      } else {
        ignore(source, element, attribute);
      }
    }
    if (controlName.empty()) {
      ignore(source, element);
      return;
    }
    ResourceTable& table = shared ? window_.skin().shared() : window_.resources();
    table.setDefaultAttributes(controlName, list.value());
    if (list) checkDefaultList(source, element, controlName, list);
  }

  // A Default's list is applied to controls long after this; what of it no
  // such control takes is said here, where it is written.
  void checkDefaultList(Source& source, const pugi::xml_node& element, std::string_view controlName,
                        const pugi::xml_attribute& list) {
    // Only there because a scroll bar is constructed with an owner. Declared before the probe so
    // that it is destroyed after it.
    CVerticalLayoutUI owner;
    std::unique_ptr<CControlUI> probe;
    if (equalsIgnoreCase(controlName, "VScrollBar")) {
      probe = std::make_unique<CScrollBarUI>(&owner);
    } else {
      probe = createControl(controlName);
      // The callback can thus be asked for a control that is used for this check and then thrown
      // away.
      if (probe == nullptr && callback_ != nullptr) probe = callback_->createControl(controlName);
    }
    if (probe == nullptr) return;  // applied to no control of ours, or to a later one of the window's
    const std::string_view text = list.value();
    size_t read = 0;
    for (const auto& [name, value] : parseAttributeList(text, &read)) {
      // The probe is tried without being attached to a window, unlike the controls in
      // buildControl. An entry it refuses is listed under the position of the whole list.
      if (!probe->setAttribute(name, value)) ignore(source, element, "value:" + name, list.name());
    }
    // What follows the part that was read is listed too, cut to 32 bytes, unless it is only white
    // space.
    const std::string_view rest = text.substr(read);
    if (rest.find_first_not_of(" \t\r\n") != std::string_view::npos) {
      ignore(source, element, "value:" + std::string(rest.substr(0, 32)), list.name());
    }
  }

  // Builds one control element into `parent` (null: the window's root).
  // Returns the control, or null when the element names none.
  CControlUI* buildControl(Source& source, const pugi::xml_node& element, CContainerUI* parent, int depth) {
    // Elements too deep or beyond the budget are dropped without an entry in the result. Depth is
    // tested first, so one that is too deep costs nothing.
    if (depth > kMaxLayoutDepth || !spend()) return nullptr;
    std::unique_ptr<CControlUI> created = createControl(element.name());
    if (created == nullptr && callback_ != nullptr) created = callback_->createControl(element.name());
    if (created == nullptr) {
      ignore(source, element);
      return nullptr;
    }
    created->attach(&window_);
    if (CContainerUI* container = created->asContainer()) {
      buildChildren(source, element, *container, depth);
    } else {
      // Only child elements are listed; text and comments inside such a control are passed over.
      for (const pugi::xml_node& child : element.children()) {
        if (child.type() == pugi::node_element) ignore(source, child);
      }
    }
    // Taken before ownership moves to the parent or the window; the steps below still need the
    // control.
    CControlUI* control = created.get();
    if (parent != nullptr) {
      parent->add(std::move(created));
    } else {
      window_.setRoot(std::move(created));
    }
    // Names in this list that the control does not take are not listed here; checkDefaultList did
    // that where the Default was written. The element's own attributes follow, so they have the
    // last word.
    if (const std::string* list = window_.defaultAttributes(element.name())) {
      control->applyAttributeList(*list);
    }
    for (const pugi::xml_attribute& attribute : element.attributes()) {
      if (!control->setAttribute(attribute.name(), attribute.value())) ignore(source, element, attribute);
    }
    // Has to follow the attributes, since they supply the name, and so that the language's text
    // replaces a written one. The lookup uses source.name: a control from a fragment is found
    // under the fragment's file, not under the layout that includes it.
    if (!control->name().empty()) {
      if (const auto text = window_.skin().language().text(layoutTextName(source.name, control->name()))) {
        control->setText(std::string(*text));
      }
    }
    // The last step, with attributes and text in place. Children were built above, so theirs has
    // already run.
    control->finishBuild();
    return control;
  }

  // `element`'s children into `container`; a fragment's root (`fragment`)
  // also holds declarations, which are processed, not built.
  void buildChildren(Source& source, const pugi::xml_node& element, CContainerUI& container, int depth,
                     bool fragment = false) {
    for (const pugi::xml_node& child : element.children()) {
      // Outside a fragment's root, a Font or Default met here is treated as a control element.
      if (child.type() != pugi::node_element || (fragment && isDeclaration(child))) continue;
      if (named(child, "Include")) {
        include(source, child, container, depth + 1);
      } else {
        buildControl(source, child, &container, depth + 1);
      }
    }
  }

  void include(Source& source, const pugi::xml_node& element, CContainerUI& container, int depth) {
    if (depth > kMaxLayoutDepth || !spend()) return;
    for (const pugi::xml_attribute& attribute : element.attributes()) {
      if (!equalsIgnoreCase(attribute.name(), "source") && !equalsIgnoreCase(attribute.name(), "count")) {
        ignore(source, element, attribute);
      }
    }
    const std::string_view name = element.attribute("source").value();
    const pugi::xml_attribute countAttribute = element.attribute("count");
    const int count = countAttribute ? parseInteger(countAttribute.value()) : 1;
    const std::string key = toLowerAscii(name);
    // The key is in lower case, so a fragment that includes itself in other letter case is caught
    // as well. Neither case is listed as ignored.
    if (count <= 0 || std::find(including_.begin(), including_.end(), key) != including_.end()) return;
    Source* fragment = loadFragment(name, key);
    if (fragment == nullptr) {
      // An Include with no source attribute passes an empty handle with an empty name, so the
      // Include itself is listed as skipped.
      ignore(source, element, element.attribute("source"));
      return;
    }
    const pugi::xml_node root = fragment->document.document_element();
    for (const pugi::xml_attribute& attribute : root.attributes()) ignore(*fragment, root, attribute);
    including_.push_back(key);
    // The first round was paid for on entry and each further one costs one element, so a huge
    // count ends even when the fragment is empty. A count of 3 costs 3 plus what the fragment
    // holds.
    for (int i = 0; i < count && (i == 0 || spend()); ++i) {
      processDeclarations(*fragment, root);
      // An Include takes up a level of its own: in a container at depth 3 it counts as 4 and its
      // content as 5. Nested Includes therefore reach the depth limit too.
      buildChildren(*fragment, root, container, depth, true);
    }
    // Only fragments still being built stay in the list, so the same one may be included again
    // further along.
    including_.pop_back();
  }

  // Parsed once per build; null when missing, too large or not well-formed.
  Source* loadFragment(std::string_view name, const std::string& key) {
    const auto known = fragments_.find(key);
    // May return null: a failed fragment is remembered as well and not read again.
    if (known != fragments_.end()) return known->second;
    Source* fragment = &sources_.emplace_back();
    fragment->name = std::string(name);
    if (readLayout(window_, name, fragment->text) != ReadStatus::kOk ||
        !parse(fragment->text, fragment->document, nullptr)) {
      // Removes the entry added above, which is still the last one because reading and parsing add
      // no sources. The parser's message is dropped; the caller lists the Include instead.
      sources_.pop_back();
      fragment = nullptr;
    }
    return fragments_.emplace(key, fragment).first->second;
  }

  CWindowUI& window_;
  // May be null; then only the toolkit's own elements are built.
  IDialogBuilderCallback* callback_;
  LoadResult& result_;
  int budget_ = kMaxLayoutElements;
  std::vector<std::string> including_;  // lower-case names of the fragments being built
  std::list<Source> sources_;           // the layout, then its fragments; never moved
  // By lower-case name; null marks a fragment that could not be loaded.
  std::map<std::string, Source*> fragments_;
  std::set<std::pair<const void*, std::string>> seen_;  // ignored places already listed
};

}  // namespace

std::string LoadResult::description() const {
  const std::string name = file.empty() ? "layout" : file;
  switch (status) {
    case LoadStatus::kOk:
      return name + ": loaded";
    case LoadStatus::kMissing:
      return name + ": not in the skin";
    case LoadStatus::kTooLarge:
      // Spells out kMaxLayoutBytes, so the two must change together.
      return name + ": larger than 4 MiB";
    case LoadStatus::kUnreadable:
      return name + ": cannot be read from the skin";
    case LoadStatus::kBadXml:
      return name + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + xmlError;
    case LoadStatus::kNoControl:
      return name + ": holds no control";
  }
  return name;
}

std::string IgnoredMarkup::description() const {
  std::string where = file.empty() ? "layout" : file;
  if (line > 0) where += ":" + std::to_string(line) + ":" + std::to_string(column);
  // An unknown element Foo with no file and no position gives "layout: <Foo> skipped".
  return where + ": <" + element + ">" + (attribute.empty() ? " skipped" : " " + attribute);
}

LoadResult loadLayoutText(CWindowUI& window, std::string_view text, std::string_view file,
                          IDialogBuilderCallback* callback) {
  // Runs before `text` and `file` are copied, so neither may point into something the window held.
  window.clear();
  LoadResult result;
  result.file = std::string(file);
  Builder(window, callback, result).build(std::string(text));
  return result;
}

LoadResult loadLayout(CWindowUI& window, std::string_view file, IDialogBuilderCallback* callback) {
  // The window is emptied before the read, so a missing or unreadable file leaves it without its
  // old controls.
  window.clear();
  std::string text;
  LoadResult result;
  result.file = std::string(file);
  // A Builder is made only when the read succeeded; the result starts as kOk and stays so unless
  // build changes it.
  switch (readLayout(window, file, text)) {
    case ReadStatus::kOk:
      Builder(window, callback, result).build(std::move(text));
      break;
    case ReadStatus::kNotFound:
      result.status = LoadStatus::kMissing;
      break;
    case ReadStatus::kTooLarge:
      result.status = LoadStatus::kTooLarge;
      break;
    case ReadStatus::kUnreadable:
      result.status = LoadStatus::kUnreadable;
      break;
  }
  return result;
}
