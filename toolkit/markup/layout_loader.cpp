#include "toolkit/markup/layout_loader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "toolkit/ascii.h"
#include "toolkit/controls/container.h"
#include "toolkit/controls/factory.h"
#include "toolkit/markup/values.h"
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
  const pugi::xml_parse_result parsed =
      document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (parsed && document.document_element()) return true;
  if (result != nullptr) {
    result->status = LoadStatus::kBadXml;
    result->xmlError = parsed ? "No document element found" : parsed.description();
    result->offset = static_cast<size_t>(std::clamp<ptrdiff_t>(parsed.offset, 0, static_cast<ptrdiff_t>(text.size())));
    const std::string_view before = text.substr(0, result->offset);
    result->line = 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n'));
    const size_t lineStart = before.rfind('\n');
    result->column = 1 + static_cast<int>(result->offset - (lineStart == std::string_view::npos ? 0 : lineStart + 1));
  }
  return false;
}

class Builder {
 public:
  Builder(CWindowUI& window, IDialogBuilderCallback* callback) : window_(window), callback_(callback) {}

  LoadResult build(std::string_view text, std::string_view file) {
    LoadResult result;
    result.file = std::string(file);
    if (text.size() > kMaxLayoutBytes) {
      result.status = LoadStatus::kTooLarge;
      return result;
    }
    pugi::xml_document document;
    if (!parse(text, document, &result)) return result;
    const pugi::xml_node root = document.document_element();
    processDeclarations(root);
    if (named(root, "Window")) {
      for (const pugi::xml_attribute& attribute : root.attributes()) {
        window_.setWindowAttribute(attribute.name(), attribute.value());
      }
    }
    for (const pugi::xml_node& element : root.children()) {
      if (element.type() != pugi::node_element || isDeclaration(element)) continue;
      if (buildControl(element, nullptr, 1) != nullptr) break;
    }
    if (window_.root() == nullptr) result.status = LoadStatus::kNoControl;
    return result;
  }

 private:
  // One element of the budget; false once it is spent.
  bool spend() {
    if (budget_ <= 0) return false;
    --budget_;
    return true;
  }

  void processDeclarations(const pugi::xml_node& root) {
    for (const pugi::xml_node& element : root.children()) {
      if (element.type() != pugi::node_element || !isDeclaration(element) || !spend()) continue;
      if (named(element, "Font")) {
        declareFont(element);
      } else {
        declareDefault(element);
      }
    }
  }

  void declareFont(const pugi::xml_node& element) {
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
      }
    }
    if (!hasId || id < 0 || font.face.empty()) return;
    ResourceTable& table = shared ? window_.skin().shared() : window_.resources();
    table.setFont(id, font);
    if (isDefault) table.setDefaultFont(font);
  }

  void declareDefault(const pugi::xml_node& element) {
    std::string_view controlName;
    std::string_view list;
    bool shared = false;
    for (const pugi::xml_attribute& attribute : element.attributes()) {
      const std::string_view name = attribute.name();
      if (equalsIgnoreCase(name, "name")) {
        controlName = attribute.value();
      } else if (equalsIgnoreCase(name, "value")) {
        list = attribute.value();
      } else if (equalsIgnoreCase(name, "shared")) {
        shared = parseBool(attribute.value());
      }
    }
    if (controlName.empty()) return;
    ResourceTable& table = shared ? window_.skin().shared() : window_.resources();
    table.setDefaultAttributes(controlName, list);
  }

  // Builds one control element into `parent` (null: the window's root).
  // Returns the control, or null when the element names none.
  CControlUI* buildControl(const pugi::xml_node& element, CContainerUI* parent, int depth) {
    if (depth > kMaxLayoutDepth || !spend()) return nullptr;
    std::unique_ptr<CControlUI> created = createControl(element.name());
    if (created == nullptr && callback_ != nullptr) created = callback_->createControl(element.name());
    if (created == nullptr) return nullptr;
    created->attach(&window_);
    if (CContainerUI* container = created->asContainer()) buildChildren(element, *container, depth);
    CControlUI* control = created.get();
    if (parent != nullptr) {
      parent->add(std::move(created));
    } else {
      window_.setRoot(std::move(created));
    }
    if (const std::string* list = window_.defaultAttributes(element.name())) {
      control->applyAttributeList(*list);
    }
    for (const pugi::xml_attribute& attribute : element.attributes()) {
      control->setAttribute(attribute.name(), attribute.value());
    }
    control->finishBuild();
    return control;
  }

  void buildChildren(const pugi::xml_node& element, CContainerUI& container, int depth) {
    for (const pugi::xml_node& child : element.children()) {
      if (child.type() != pugi::node_element) continue;
      if (named(child, "Include")) {
        include(child, container, depth + 1);
      } else {
        buildControl(child, &container, depth + 1);
      }
    }
  }

  void include(const pugi::xml_node& element, CContainerUI& container, int depth) {
    if (depth > kMaxLayoutDepth || !spend()) return;
    const std::string_view source = element.attribute("source").value();
    const pugi::xml_attribute countAttribute = element.attribute("count");
    const int count = countAttribute ? parseInteger(countAttribute.value()) : 1;
    const std::string key = toLowerAscii(source);
    if (count <= 0 || std::find(including_.begin(), including_.end(), key) != including_.end()) return;
    const pugi::xml_document* fragment = loadFragment(source, key);
    if (fragment == nullptr) return;
    const pugi::xml_node root = fragment->document_element();
    including_.push_back(key);
    for (int i = 0; i < count && (i == 0 || spend()); ++i) {
      processDeclarations(root);
      buildChildren(root, container, depth);
    }
    including_.pop_back();
  }

  // Parsed once per build; null when missing, too large or not well-formed.
  const pugi::xml_document* loadFragment(std::string_view source, const std::string& key) {
    const auto known = fragments_.find(key);
    if (known != fragments_.end()) return known->second.get();
    std::string text;
    auto document = std::make_unique<pugi::xml_document>();
    if (readLayout(window_, source, text) != ReadStatus::kOk || !parse(text, *document, nullptr)) {
      document.reset();
    }
    return fragments_.emplace(key, std::move(document)).first->second.get();
  }

  CWindowUI& window_;
  IDialogBuilderCallback* callback_;
  int budget_ = kMaxLayoutElements;
  std::vector<std::string> including_;  // lower-case names of the fragments being built
  std::map<std::string, std::unique_ptr<pugi::xml_document>> fragments_;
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

LoadResult loadLayoutText(CWindowUI& window, std::string_view text, std::string_view file,
                          IDialogBuilderCallback* callback) {
  window.clear();
  return Builder(window, callback).build(text, file);
}

LoadResult loadLayout(CWindowUI& window, std::string_view file, IDialogBuilderCallback* callback) {
  window.clear();
  std::string text;
  LoadResult result;
  result.file = std::string(file);
  switch (readLayout(window, file, text)) {
    case ReadStatus::kOk:
      return Builder(window, callback).build(text, file);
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
