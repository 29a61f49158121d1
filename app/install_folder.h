// The folder an installation goes into: which one is proposed, and whether
// one can be used. The wizard and the silent install share both. Windows
// only; folders are UTF-8.
#pragma once

#include <string>

#include "base/result.h"

// The folder proposed when no earlier installation is known.
inline constexpr char defaultInstallFolder[] = "C:\\Program Files (x86)";

// The earlier installation's folder when the product key names one together
// with a version, else defaultInstallFolder.
std::string proposedInstallFolder();

// Whether `folder` can take the product: it exists, its Korvane subfolder
// exists or can be made, and a probe file (".lifile") can be written there.
// kFileSystem with the Win32 error and a sentence for the log otherwise.
Result checkInstallFolder(const std::string& folder);
