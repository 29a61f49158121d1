// What the fixture skin takes from the packed skin archive, made at build
// time by tools/skin-pack/fixture_source.py: the layouts as written, and
// the pictures' names and sizes only.
#pragma once

#include <string>
#include <vector>

struct FixtureLayout {
  std::string name;
  std::string text;
};

struct FixturePicture {
  std::string name;
  int width;
  int height;
  bool jpeg;
};

const std::vector<FixtureLayout>& fixtureLayouts();
const std::vector<FixturePicture>& fixturePictures();
