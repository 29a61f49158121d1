// The folder an installation goes into: which one is proposed (whether one
// can be used is install/folder_check.h's). The wizard and the silent
// install share both. Windows only; folders are UTF-8.
#pragma once

#include <string>


// The system's folder for 32-bit programs (Program Files (x86), or Program
// Files where there is no other), wherever the system keeps it; empty when
// the system names none.
std::string defaultInstallFolder();

// The earlier installation's folder when the product key names one together
// with a version, else defaultInstallFolder().
std::string proposedInstallFolder();
