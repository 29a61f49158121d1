// The toolkit's cost per frame on the main window (656 x 415, the fixture
// skin's install.xml and its pages): building, placing and painting from
// scratch, and the repaint that each progress report of a download causes.
// Text goes to the block renderer: the system's renderer is the window
// host's and is not measured here. Goal: a full repaint under 2 ms.
//
//   toolkit_bench [--seconds S] [--skin ARCHIVE]
//
// Each measurement runs about S seconds (default 1). --skin: the packed
// skin (build/<preset>/skin/korvane_skin.zip) instead of the fixture skin,
// so that its pictures are decoded too.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "bench/timing.h"
#include "toolkit/controls/container.h"
#include "toolkit/controls/progress.h"
#include "toolkit/paint/block_text_renderer.h"
#include "toolkit/testing/fixture_skin.h"
#include "toolkit/window.h"

namespace {

// Runs `frame` for about `seconds` after one untimed run; returns frames per second.
double measure(double seconds, const std::function<void()>& frame) {
  frame();
  long frames = 0;
  const bench::Stopwatch watch;
  double elapsed = 0;
  do {
    for (int i = 0; i < 10; ++i) frame();
    frames += 10;
    elapsed = watch.seconds();
  } while (elapsed < seconds);
  return frames / elapsed;
}

void report(const char* what, double fps) {
  std::printf("%-48s %9.0f frames/s  %7.3f ms/frame\n", what, fps, 1000.0 / fps);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 1.0;
  std::vector<uint8_t> archive;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seconds") == 0) {
      seconds = std::atof(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--skin") == 0) {
      std::ifstream in(argv[i + 1], std::ios::binary);
      archive.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  Skin skin;
  if (!skin.registerArchive(archive.empty() ? fixtureSkinArchive() : archive)) {
    std::fprintf(stderr, "toolkit_bench: the fixture skin is no archive\n");
    return 1;
  }
  Bitmap bitmap(656, 415);
  Surface surface = bitmap.surface();
  BlockTextRenderer text;

  const std::vector<uint8_t> skinBytes = archive.empty() ? fixtureSkinArchive() : archive;
  report("cold: open the skin, build, place, decode, paint", measure(seconds, [&] {
           Skin fresh;
           if (!fresh.registerArchive(skinBytes)) std::abort();
           CWindowUI window(fresh);
           if (!window.load("install.xml")) std::abort();
           text.clear();
           window.paint(surface, text);
         }));
  report("build + place + paint (configuration page)", measure(seconds, [&] {
           CWindowUI window(skin);
           if (!window.load("install.xml")) std::abort();
           text.clear();
           window.paint(surface, text);
         }));

  CWindowUI window(skin);
  if (!window.load("install.xml")) return 1;
  report("full repaint, configuration page", measure(seconds, [&] {
           text.clear();
           window.paint(surface, text);
         }));

  window.findControlAs<CTabLayoutUI>("wizard_setup_tab")->selectItem(1);
  auto* progress = window.findControlAs<CProgressUI>("slr_progress");
  auto* tip = window.findControl("progress_tip");
  int value = 0;
  report("progress step + full repaint, installing page", measure(seconds, [&] {
           value = (value + 1) % 101;
           progress->setValue(value);
           tip->setText(value % 2 ? "Downloading 41%" : "Downloading 42%");
           text.clear();
           window.paint(surface, text);
         }));
  std::printf("goal: a full repaint under 2 ms (500 frames/s)\n");
  return 0;
}
