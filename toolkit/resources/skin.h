// A skin: the registered archive, the pictures decoded from it, and the
// shared fonts and defaults that every window built from it sees. The
// program has one, Skin::process(); tests make their own.
#pragma once

#include <cstdint>
#include <vector>

#include "language/text_table.h"
#include "toolkit/resources/pictures.h"
#include "toolkit/resources/resource_table.h"
#include "toolkit/resources/skin_archive.h"

class Skin {
 public:
  Skin() = default;
  Skin(const Skin&) = delete;
  Skin& operator=(const Skin&) = delete;

  // The skin of the whole process; it lives until the process ends.
  static Skin& process();

  // Registers the archive's bytes, which the skin keeps. False when they are
  // no ZIP archive, or when an archive is already registered (the first one
  // stays).
  bool registerArchive(std::vector<uint8_t> bytes) { return archive_.open(std::move(bytes)); }

  const SkinArchive& archive() const { return archive_; }
  // Registers the archive of the same pictures at twice their size, used
  // above 100 % display scale. The same rules as registerArchive.
  bool registerDoubledArchive(std::vector<uint8_t> bytes) { return doubled_.open(std::move(bytes)); }
  PictureCache& pictures() { return pictures_; }
  ResourceTable& shared() { return shared_; }
  const ResourceTable& shared() const { return shared_; }

  // The language its windows are built in, from then on: a layout control
  // that the table names (layoutTextName) takes the table's text instead of
  // its own, and every font the layouts declare takes the table's face when
  // it names one (a face the system has: the table's font as the program
  // resolved it). English, the layouts' own texts, until set.
  void setLanguage(TextTable language) { language_ = std::move(language); }
  const TextTable& language() const { return language_; }

 private:
  SkinArchive archive_;
  SkinArchive doubled_;
  PictureCache pictures_{archive_, &doubled_};
  ResourceTable shared_;
  TextTable language_{"en", {}, {}};
};
