// Any layout bytes: building, placing, painting and a round of input end
// without a crash, a hang or undefined behaviour, and never paint outside
// the surface. The skin holds fragments (one including itself) and
// pictures, so Include and the picture paths are reached as well.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "toolkit/controls/container.h"
#include "toolkit/paint/block_text_renderer.h"
#include "toolkit/testing/skin_writer.h"
#include "toolkit/window.h"

namespace {

const std::vector<uint8_t>& archive() {
  static const std::vector<uint8_t> bytes = writeSkinArchive({
      {"f.xml", R"(<Windows><Font id="2" name="F" shared="true" /><Label name="l" text="t" /><Button width="9" /></Windows>)"},
      {"loop.xml", R"(<X><Control /><Include source="loop.xml" count="3" /></X>)"},
      {"p.png", encodePng(2, 2, {0x80FF0000, 0xFF00FF00, 0x000000FF, 0xFFFFFFFF})},
      {"j.jpg", encodeJpeg(8, 8, std::vector<uint32_t>(64, 0xFF336699))},
  });
  return bytes;
}

constexpr int kSide = 96;
constexpr uint32_t kGuard = 0x5A5A5A5A;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A skin per input: shared fonts and defaults must not pile up.
  Skin skin;
  if (!skin.registerArchive(archive())) std::abort();
  CWindowUI window(skin);
  const LoadResult result =
      loadLayoutText(window, std::string_view(reinterpret_cast<const char*>(data), size), "input.xml");
  if (result && window.root() == nullptr) std::abort();
  if (window.clientSize().width == 0) window.setClientSize({kSide - 16, kSide - 16});

  // One guard row and column around the painted area.
  std::vector<uint32_t> pixels(static_cast<size_t>(kSide) * kSide, kGuard);
  Surface surface{pixels.data() + kSide + 1, kSide - 2, kSide - 2, kSide};
  BlockTextRenderer text;
  window.paint(surface, text);

  for (const Point at : {Point{5, 5}, Point{40, 20}, Point{70, 70}}) {
    window.isCaptionAt(at);
    window.cursorAt(at);
    window.handleEvent(InputEvent::mouse(InputEvent::kMouseMove, at));
    window.handleEvent(InputEvent::mouse(InputEvent::kMouseDown, at));
    window.handleEvent(InputEvent::mouse(InputEvent::kMouseMove, {at.x + 3, at.y + 30}));
    window.handleEvent(InputEvent::wheel(at, -240));
    window.handleEvent(InputEvent::character('a'));
    window.handleEvent(InputEvent::keyDown(Key::kBackspace));
    window.handleEvent(InputEvent::mouse(InputEvent::kMouseUp, at));
  }
  if (auto* tabs = window.findControlAs<CTabLayoutUI>("tabs")) tabs->selectItem(1);
  window.paint(surface, text);

  for (int i = 0; i < kSide; ++i) {
    const size_t edges[] = {static_cast<size_t>(i), static_cast<size_t>(kSide * (kSide - 1) + i),
                            static_cast<size_t>(kSide * i), static_cast<size_t>(kSide * i + kSide - 1)};
    for (const size_t at : edges) {
      if (pixels[at] != kGuard) std::abort();
    }
  }
  return 0;
}
