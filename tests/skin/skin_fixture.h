// The skin as the build packed it, and what the package must hold: its
// layouts and the pictures with their sizes and formats.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/resources/skin.h"
#include "toolkit/window.h"

// The packed archive's bytes, read once per test program.
const std::vector<uint8_t>& packedSkin();
// A fresh skin with the packed archive registered: nothing shared leaks from
// one test into the next.
std::unique_ptr<Skin> makeSkin();
// A window built from the packed skin's layout `file`, in a skin of its own.
struct SkinWindow {
  explicit SkinWindow(const std::string& file) : skin(makeSkin()), window(*skin), loaded(window.load(file)) {}

  std::unique_ptr<Skin> skin;
  CWindowUI window;
  LoadResult loaded;
};

// The content of one archive entry (name without regard to case); fails the
// test when it cannot be read.
std::string entry(const Skin& skin, const std::string& name);

enum class Format { kPng, kJpeg };

struct PackagePicture {
  const char* name;
  int width;  // 0 x 0: no layout and no code names it, so any size will do
  int height;
  Format format;

  bool named() const { return width != 0; }
};

// Every picture of the package.
extern const std::vector<PackagePicture> kPictures;
extern const std::vector<std::string> kLayouts;

namespace pugi {
class xml_node;
}

// Walks the layout `file` as it is written, element by element in document
// order; an Include's fragment is walked right after the Include. `visit`
// gets the element and the file it is written in.
void walkLayout(const Skin& skin, const std::string& file,
                const std::function<void(const pugi::xml_node&, const std::string& file)>& visit);
