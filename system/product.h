// The product's texts, shared by the wizard, the install job and the
// registration. Process-wide: they exist before WinMain and live until exit.
// The install worker changes productVersion and chosenFolder at the start of
// a run; the window reads them only after the run's last stage report, so no
// lock guards them.
#pragma once

#include <string>

#include "base/settings.h"

inline constexpr char productName[] = "Korvane";
inline constexpr char productPublisher[] = "Tenbrook Technology Co., Ltd";
// Recorded as the uninstall entry's help link.
inline constexpr const char* productHelpLink = settings::makerSite;

// "9.2.190" until the version check replaces it with the version the release
// service reports, which may be empty.
extern std::string productVersion;
// Empty until an installation starts; then the folder the user confirmed,
// without the product's own subfolder.
extern std::string chosenFolder;

// chosenFolder + "\Korvane": the folder that receives the product's files.
std::string productFolder();
// productFolder() + "\Korvane.exe": the product's main program.
std::string productProgram();
