// Reading a layout file of the skin and building it into a window.
//
// The build, in this order:
//  1. Read the file from the skin archive (name without regard to case) and
//     parse it: UTF-8, a leading byte-order mark skipped, at most 4 MiB.
//  2. Process the root's Font and Default declarations in document order.
//  3. If the root element is Window, apply its attributes in document order.
//  4. Build the root's first control element: create the control, build its
//     child elements first, add it to its parent (the first becomes the
//     window's root control), apply the window's default attribute list for
//     its element name, then its own attributes in document order.
//  5. An Include (child of a container) builds its fragment `count` times
//     into that container; the fragment's Font and Default declarations are
//     processed each time. A fragment that is missing, unreadable or already
//     being included further up inserts nothing.
// Element names are matched without regard to case; control attribute names
// exactly; unknown attributes are ignored, unknown elements skipped with
// everything inside them, and the result lists both (a misspelt attribute
// would otherwise only show as a wrong window). Elements nested deeper than
// kMaxLayoutDepth are skipped, and one build visits at most
// kMaxLayoutElements elements (Include repetitions count), so no layout can
// make a build run away.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CControlUI;
class CWindowUI;

// The window's own control factory: asked for a control element whose name
// is none of the toolkit's. The control it returns is built like any other;
// null skips the element with everything inside it.
class IDialogBuilderCallback {
 public:
  virtual ~IDialogBuilderCallback() = default;
  virtual std::unique_ptr<CControlUI> createControl(std::string_view elementName) = 0;
};

inline constexpr size_t kMaxLayoutBytes = 4 * 1024 * 1024;
inline constexpr int kMaxLayoutDepth = 100;
inline constexpr int kMaxLayoutElements = 1 << 16;
inline constexpr size_t kMaxIgnoredMarkup = 100;

enum class LoadStatus {
  kOk,
  kMissing,     // the skin has no such file
  kTooLarge,    // more than kMaxLayoutBytes
  kUnreadable,  // the archive entry cannot be read
  kBadXml,      // not well-formed; offset, line and column say where
  kNoControl,   // well-formed, but no control to build
};

// Markup a build left out: an element skipped with everything inside it
// (it names no control or declaration, it follows the window's root control,
// it sits in a control that holds no children, or it is a declaration
// without the id or name it needs), or an attribute that nothing took (an
// Include's source among them when no fragment could be read from it).
struct IgnoredMarkup {
  std::string file;       // the layout or fragment it is written in
  int line = 0;           // 1-based; 0 when the position is not known
  int column = 0;         // 1-based, in bytes
  std::string element;    // as written
  // Empty when the element itself was skipped. For a Default's list:
  // "value:" and the name in the list, or what could not be read of it.
  std::string attribute;

  // One line for people, e.g. "configpage.xml:9:21: <Label> colour".
  std::string description() const;
};

struct LoadResult {
  LoadStatus status = LoadStatus::kOk;
  std::string file;
  std::string xmlError;  // kBadXml: the parser's description
  size_t offset = 0;     // kBadXml: bytes from the start of the file
  int line = 0;          // kBadXml: 1-based
  int column = 0;        // kBadXml: 1-based, in bytes
  // Whatever the status: what the build ignored, each place once (a
  // fragment included twice is listed once), in the order it was met. At
  // most kMaxIgnoredMarkup; moreIgnored says there was more.
  std::vector<IgnoredMarkup> ignored;
  bool moreIgnored = false;

  explicit operator bool() const { return status == LoadStatus::kOk; }
  // One line for people, e.g. "install.xml:12:7: Start-end tags mismatch".
  std::string description() const;
};

// Builds the skin's layout `file` into `window`, replacing what it held.
LoadResult loadLayout(CWindowUI& window, std::string_view file,
                      IDialogBuilderCallback* callback = nullptr);

// The same for a layout given as text (`file` only names it in the result);
// its Includes still come from the window's skin.
LoadResult loadLayoutText(CWindowUI& window, std::string_view text, std::string_view file = {},
                          IDialogBuilderCallback* callback = nullptr);
