// The render tool: a layout of a skin archive painted into a PNG.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/scoped.h"
#include "tests/toolkit_win32/host_fixture.h"
#include "toolkit/paint/block_text_renderer.h"
#include "toolkit/resources/pictures.h"
#include "toolkit/window.h"

namespace {

// Returns the path even when the file can't be opened, and leaves deletion to the caller. Binary
// mode keeps the C runtime from turning each 0x0A byte of the archive into CR LF.
std::string writeTemporary(const std::string& bytes) {
  const std::string path = temporaryFile("krt");
  if (const ScopedFile file{std::fopen(path.c_str(), "wb")}) std::fwrite(bytes.data(), 1, bytes.size(), file.get());
  return path;
}

// Gives the tool's exit code after waiting up to 60000 ms. A tool that didn't start reports
// STILL_ACTIVE (259), which no expected code in these tests equals, so it shows up as a mismatch.
DWORD render(const std::string& arguments) {
  ChildProcess tool;
  if (!tool.start("\"" KORVANE_RENDER_LAYOUT "\" " + arguments)) return STILL_ACTIVE;
  return tool.wait(60000);
}

TEST(RenderTool, TheRenderingIsTheCorePaintingWithSystemText) {
  const std::string archive = writeTemporary(testSkinArchive());
  const std::string png = temporaryFile("krt");
  ASSERT_EQ(render("\"" + archive + "\" fixture.xml \"" + png + "\""), 0u);
  Picture rendered;
  ASSERT_TRUE(decodePicture(readWholeFile(png), rendered));

  // The same layout painted by the core with its stand-in text.
  Skin skin;
  const std::string bytes = testSkinArchive();
  ASSERT_TRUE(skin.registerArchive({bytes.begin(), bytes.end()}));
  CWindowUI window(skin);
  ASSERT_TRUE(window.load("fixture.xml"));
  // Both sizes must match before the comparison below, because it reads the two pictures at the
  // same coordinates.
  ASSERT_EQ(rendered.width, window.clientSize().width);
  ASSERT_EQ(rendered.height, window.clientSize().height);
  Bitmap painted(rendered.width, rendered.height);
  Surface surface = painted.surface();
  BlockTextRenderer blocks;
  window.paint(surface, blocks);
  ASSERT_FALSE(blocks.drawn().empty());

  // A differing pixel is counted in one of two sums: inside any text box the block renderer
  // recorded, or outside them all. Outside no difference is allowed.
  int differing = 0;
  int textDiffering = 0;
  for (int y = 0; y < rendered.height; ++y) {
    for (int x = 0; x < rendered.width; ++x) {
      // The decoded pixels lie row after row, so at width 420 the point (5, 2) is element 845.
      const bool same = rendered.pixels[static_cast<size_t>(y) * rendered.width + x] == painted.pixel(x, y);
      bool inText = false;
      for (const auto& text : blocks.drawn()) inText = inText || text.box.contains({x, y});
      (inText ? textDiffering : differing) += !same;
    }
  }
  EXPECT_EQ(differing, 0);
  // Glyphs, not the stand-in's blocks.
  EXPECT_GT(textDiffering, 100);

  // A size given on the command line wins over the layout's.
  ASSERT_EQ(render("\"" + archive + "\" second.xml \"" + png + "\" 320x90"), 0u);
  // The second run wrote to the same path, so the new size also shows that an existing file is
  // replaced.
  ASSERT_TRUE(decodePicture(readWholeFile(png), rendered));
  EXPECT_EQ(rendered.width, 320);
  EXPECT_EQ(rendered.height, 90);
  DeleteFileA(archive.c_str());
  DeleteFileA(png.c_str());
}

TEST(RenderTool, FailuresHaveTheirOwnExitCodes) {
  const std::string archive = writeTemporary(testSkinArchive());
  const std::string notArchive = writeTemporary("not a zip archive");
  const std::string png = temporaryFile("krt");
  // The codes group by cause: 1 for a layout that is absent or can't be rendered, 2 for the
  // command line, 3 for the archive, 4 for the output file. A size of 9000x10 has the right form
  // but still gives 2, like the word "wide".
  const struct {
    std::string arguments;
    DWORD code;
  } cases[] = {
      {"\"" + archive + "\" missing.xml \"" + png + "\"", 1},
      {"\"" + archive + "\" broken.xml \"" + png + "\"", 1},
      {"\"" + archive + "\"", 2},
      {"\"" + archive + "\" huge.xml \"" + png + "\"", 1},
      {"\"" + archive + "\" fixture.xml \"" + png + "\" wide", 2},
      {"\"" + archive + "\" fixture.xml \"" + png + "\" 9000x10", 2},
      {"\"" + notArchive + "\" fixture.xml \"" + png + "\"", 3},
      {"\"C:\\no\\such\\skin.zip\" fixture.xml \"" + png + "\"", 3},
      {"\"" + archive + "\" fixture.xml \"C:\\no\\such\\folder\\out.png\"", 4},
  };
  for (const auto& c : cases) EXPECT_EQ(render(c.arguments), c.code) << c.arguments;
  DeleteFileA(archive.c_str());
  DeleteFileA(notArchive.c_str());
  DeleteFileA(png.c_str());
}

}  // namespace
