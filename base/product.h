// The product's fixed texts, and where its files go. Portable.
#pragma once

#include <cstdint>
#include <string>

#include "base/settings.h"

inline constexpr char productName[] = "Korvane";
// The product's program and its uninstaller, at the top of the product
// folder and of its package.
inline constexpr char kProgramName[] = "Korvane.exe";
inline constexpr char kUninstallerName[] = "unins000.exe";
inline constexpr char productPublisher[] = "Tenbrook Technology Co., Ltd";
// Recorded as the uninstall entry's help link.
inline constexpr const char* productHelpLink = settings::makerSite;
// The version the installer announces until the release service names one.
inline constexpr char builtInProductVersion[] = "9.2.190";

// `chosenFolder` + "\Korvane": the folder that receives the product's
// files. The chosen folder is taken as it is, a trailing backslash
// included ("D:\" gives "D:\\Korvane").
inline std::string productFolderOf(const std::string& chosenFolder) {
  return chosenFolder + "\\" + productName;
}

// `productFolder` + "\Korvane.exe": the product's main program.
inline std::string productProgramOf(const std::string& productFolder) {
  return productFolder + "\\" + kProgramName;
}

// What the registration records: the product key and the uninstall entry.
struct ProductRegistration {
  std::string chosenFolder;  // "InstallDir"; the product folder is made from it
  std::string name;
  std::string version;  // may be empty
  std::string publisher;
  std::string helpLink;
  // The uninstaller the uninstall entry names; empty: the one in the product
  // folder.
  std::string uninstaller;
  // What Apps & features shows: the day of the installation ("yyyymmdd",
  // local time) and the product folder's size as installed, in KB. Empty
  // and 0 are not written.
  std::string installDate;
  uint32_t estimatedSizeKb = 0;
};
