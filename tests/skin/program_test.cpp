// KorvaneSetup.exe as Windows sees it: its skin, its icon and its manifest,
// read back through the loader's own resource lookup.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "base/win_handles.h"
#include "tests/skin/skin_fixture.h"

namespace {

struct Resource {
  const char* data = nullptr;
  size_t size = 0;
};

// A resource that isn't there comes back as a null pointer and size 0, which the callers test for.
// The data is not copied: it points into the mapped module and is good only until FreeLibrary.
Resource find(HMODULE module, LPCSTR name, LPCSTR type) {
  HRSRC found = FindResourceA(module, name, type);
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(module, found);
  return {static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found)};
}

#pragma pack(push, 2)
// Packed to 2 so that the struct is 14 bytes, as stored in the resource. With default alignment
// the DWORD would round it up to 16, and both the size check and the stepping from entry to entry
// would go wrong.
struct IconGroupEntry {  // GRPICONDIRENTRY
  BYTE width;
  BYTE height;
  BYTE colors;
  BYTE reserved;
  WORD planes;
  WORD bitCount;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

TEST(ProgramResources, KorvaneSetupCarriesTheSkinTheIconAndTheManifest) {
  // Mapped as data only: none of the program's code runs and its imports are not resolved.
  HMODULE module = LoadLibraryExA(KORVANE_SETUP_EXE, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr) << KORVANE_SETUP_EXE << ": " << GetLastError();

  const Resource skin = find(module, MAKEINTRESOURCEA(151), "ZIPRES");
  ASSERT_NE(skin.data, nullptr) << "no ZIPRES 151";
  const std::vector<uint8_t>& packed = packedSkin();
  // Must stop the test on a mismatch, because the memcmp below reads packed.size() bytes from both
  // sides.
  ASSERT_EQ(skin.size, packed.size());
  EXPECT_EQ(std::memcmp(skin.data, packed.data(), packed.size()), 0) << "ZIPRES 151 is not the packed skin";

  // The group lists the sizes; each size is an icon resource of its own.
  const Resource group = find(module, MAKEINTRESOURCEA(140), MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */);
  ASSERT_NE(group.data, nullptr) << "no icon 140";
  // The header is three WORDs, the count being the third, at offset 4. Four images, for example,
  // make 6 + 4 * 14 = 62 bytes.
  ASSERT_GE(group.size, 6u);
  WORD count = 0;
  std::memcpy(&count, group.data + 4, sizeof count);
  ASSERT_EQ(group.size, 6 + count * sizeof(IconGroupEntry));
  std::set<int> sizes;
  for (WORD i = 0; i < count; ++i) {
    IconGroupEntry icon;
    std::memcpy(&icon, group.data + 6 + i * sizeof icon, sizeof icon);
    // The width is a single byte, so 256 does not fit and is stored as 0.
    const int side = icon.width == 0 ? 256 : icon.width;
    sizes.insert(side);
    EXPECT_EQ(icon.bitCount, 32) << side;
    const Resource image = find(module, MAKEINTRESOURCEA(icon.id), MAKEINTRESOURCEA(3) /* RT_ICON */);
    EXPECT_EQ(image.size, icon.bytes) << side;
  }
  // Windows draws these four: small, normal, large and the largest view.
  for (const int side : {16, 32, 48, 256}) {
    // LoadImageA scales a near match to the size asked for, so the width check below can't show
    // that the exact size is in the group; this line does.
    EXPECT_EQ(sizes.count(side), 1u) << side;
    const ScopedIcon icon(static_cast<HICON>(LoadImageA(module, MAKEINTRESOURCEA(140), IMAGE_ICON, side, side, 0)));
    ASSERT_TRUE(icon) << side << ": " << GetLastError();
    ICONINFO info;
    ASSERT_TRUE(GetIconInfo(icon.get(), &info));
    // GetIconInfo hands out copies of both bitmaps.
    const ScopedBitmap color(info.hbmColor);
    const ScopedBitmap mask(info.hbmMask);
    BITMAP bitmap;
    ASSERT_TRUE(GetObjectA(color.get(), sizeof bitmap, &bitmap));
    EXPECT_EQ(bitmap.bmWidth, side);
  }

  const Resource manifest = find(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24) /* RT_MANIFEST */);
  ASSERT_NE(manifest.data, nullptr) << "no manifest";
  // The resource is not null-terminated, so its size has to be given.
  const std::string text(manifest.data, manifest.size);
  EXPECT_NE(text.find(R"(level="requireAdministrator")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")"), std::string::npos) << text;

  FreeLibrary(module);
}

}  // namespace
