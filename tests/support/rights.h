// Reading back who may do what in a folder, for the tests of the folders we
// protect. Windows only.
#pragma once

#include <windows.h>

#include <string>

// What is wrong with the rights `descriptor` gives, against a protected
// list owned by the Administrators group that grants SYSTEM and
// Administrators full control, handed down, and (`usersRead`) Users read
// and run, and nothing else; empty when nothing is.
std::string protectedRightsProblem(PSECURITY_DESCRIPTOR descriptor, bool usersRead);

// The same for the folder `path` as the system reads its rights back
// (GetNamedSecurityInfo). Wine keeps no lists on files (it maps them to the
// Unix mode and makes one up from it): there only that nobody but the
// owner may write is asked.
std::string folderRightsProblem(const std::string& path, bool usersRead);
