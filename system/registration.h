// The product's registration in HKEY_LOCAL_MACHINE: the product key
// "Software\Korvane", which the next start reads back, and the uninstall entry
// "Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvane". Both live in
// the 32-bit view of the registry, whatever the build's word size. Nothing
// here deletes a key or a value. Texts are UTF-8 here and stored as UTF-16,
// so a folder outside the ANSI code page is recorded as itself.
#pragma once

#include <string>

#include "base/product.h"
#include "base/result.h"
#include "base/win_handles.h"

// Reads "InstallDir" and "Version" from the product key (KEY_READ). Returns 0
// when both were read, with `folder` and `version` set to their texts (up to
// the first NUL; the value types are not examined). Returns -1 when the key
// cannot be opened, either value is missing, or a value is 512 bytes or
// longer as UTF-8, its NUL included; `folder` may then already hold "InstallDir" and `version` is
// untouched.
int readProductRegistration(std::string& folder, std::string& version);

// Writes the product key ("InstallDir", "Version", "AllUser") and then the
// uninstall entry from `registration`: DisplayName, UninstallString and
// QuietUninstallString (the same with " /S"), DisplayIcon, Publisher,
// HelpLink and URLInfoAbout (the maker's site), DisplayVersion,
// InstallLocation, InstallDate (when known), every text REG_SZ with its NUL
// counted; then NoModify and NoRepair (1) and EstimatedSize (KB, when known)
// as REG_DWORD. Other values of the keys stay. The folders are
// joined to the chosen folder as it is. Fails with kRegistry (the Win32
// error beneath) at the first key that cannot be opened or created, or
// value that cannot be set; what was written before stays.
Result writeProductRegistration(const ProductRegistration& registration);

// HKEY_LOCAL_MACHINE\`keyPath` (32-bit view) opened with KEY_WRITE, created
// first when it does not exist. Empty when it can be neither opened nor
// created and reopened; `error` (when given) gets the last registry answer.
ScopedKey openOrCreateKey(const std::string& keyPath, LONG* error = nullptr);
