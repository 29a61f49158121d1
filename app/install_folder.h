// The folder an installation goes into: which one is proposed, and whether
// one can be used. The wizard and the silent install share both. Windows
// only; folders are UTF-8.
#pragma once

#include <string>

#include "base/result.h"

// The system's folder for 32-bit programs (Program Files (x86), or Program
// Files where there is no other), wherever the system keeps it; empty when
// the system names none.
std::string defaultInstallFolder();

// The earlier installation's folder when the product key names one together
// with a version, else defaultInstallFolder().
std::string proposedInstallFolder();

// Whether `folder` can take the product: it exists, its Korvane subfolder
// exists or can be made, is a real folder and gets the product folder's
// rights (system/folder_rights.h), and a probe file (".lifile") can be
// written there. kFileSystem with the Win32 error and a sentence for the
// log otherwise.
Result checkInstallFolder(const std::string& folder);
