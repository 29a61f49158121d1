/*
 * Takes the hold by opening an existing file; a missing one isn't created.
 */
#include "install/package_hold.h"

PackageHold::PackageHold(const std::string& path)
    : file_(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr)) {}
