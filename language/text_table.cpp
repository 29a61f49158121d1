/*
 * Reads one language's table out of XML and looks texts up in it by name. readTextTable checks the
 * bytes, finds the right Texts element, then copies its entries into a TextTable that no longer
 * depends on the XML. The first fault refuses the whole table and puts the reason in why, which
 * success leaves untouched.
 */
#include "language/text_table.h"

#include <pugixml.hpp>

#include "base/utf8.h"

std::optional<std::string_view> TextTable::text(std::string_view name) const {
  const auto found = texts.find(name);
  if (found == texts.end()) return std::nullopt;
  // The view points into the map's own string, so it must not outlive the table or a change to
  // that entry.
  return std::string_view(found->second);
}

std::optional<TextTable> readTextTable(std::string_view xml, std::string_view language, std::string& why) {
  const auto refuse = [&why](std::string text) -> std::optional<TextTable> {
    why = std::move(text);
    return std::nullopt;
  };
  if (!isValidUtf8(xml)) return refuse("not UTF-8");
  pugi::xml_document document;
  // The encoding is named so that pugixml does not guess it from the bytes.
  const pugi::xml_parse_result parsed = document.load_buffer(xml.data(), xml.size(), pugi::parse_default,
                                                             pugi::encoding_utf8);
  if (!parsed) return refuse(std::string("it does not parse: ") + parsed.description());
  pugi::xml_node root = document.document_element();
  if (std::string_view(root.name()) == "Languages") {
    root = root.find_child_by_attribute("Texts", "language", std::string(language).c_str());
    if (!root) return refuse("it has no table of \"" + std::string(language) + "\"");
  }
  if (std::string_view(root.name()) != "Texts") return refuse("its root is not Texts");
  TextTable table;
  table.language = root.attribute("language").value();
  // Matters for a bare Texts root; under Languages the search has already matched the language.
  if (table.language != language) return refuse("it is the table of \"" + table.language + "\"");
  table.font = root.attribute("font").value();
  for (const pugi::xml_node node : root.children()) {
    if (node.type() != pugi::node_element) continue;
    if (std::string_view(node.name()) != "Text") return refuse(std::string("an element ") + node.name());
    const std::string name = node.attribute("name").value();
    const std::string text = node.child_value();
    // A missing attribute reads as an empty string, so it is refused here too.
    if (name.empty()) return refuse("a text without a name");
    // child_value gives only the first run of text: "Press <b>OK</b>" would be cut to "Press "
    // unnoticed.
    if (node.find_child([](const pugi::xml_node child) { return child.type() == pugi::node_element; })) {
      return refuse("the text " + name + " holds markup");
    }
    if (text.empty()) return refuse("the text " + name + " is empty");
    // emplace keeps the earlier entry and reports false for a repeated name.
    if (!table.texts.emplace(name, text).second) return refuse("the text " + name + " is named twice");
  }
  return table;
}
