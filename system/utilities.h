// Small file and process operations of the wizard and the install job. They
// report only through their results and never show anything. Paths are
// UTF-8 and go to the wide calls: a folder outside the ANSI code page is a
// folder like any other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/user_folders.h"

// True when a file or folder `path` exists (drive roots included).
bool pathExists(const std::string& path);

// The user's temporary folder as Windows names it (GetTempPathW), ending in
// a backslash; empty when it cannot be had in MAX_PATH characters.
std::string temporaryFolder();

// `path` (UTF-8) made whole as Windows does (GetFullPathName): against the
// current folder and drive, "." and ".." taken out. Empty when it cannot be.
std::string wholePath(const std::string& path);

// Whether the two paths name the same file or folder as Windows compares
// names: each made whole, without a trailing separator, letters in any case.
bool sameFolderPath(const std::string& a, const std::string& b);

// The user's temporary folder ("%TEMP%\\") and profile ("%USERPROFILE%\\"),
// as withUserFoldersHidden takes them; a folder that cannot be had is left
// out.
std::vector<UserFolder> userFolders();

// The size in bytes of the file `path`; 0 when it cannot be examined or is
// 4 GiB or larger.
uint32_t fileSize(const std::string& path);

// The whole of the plain file `path` (UTF-8), read through a handle that
// follows no link; none when it is missing, a link or a folder, larger than
// `limit` bytes, or cannot be read.
std::optional<std::string> readWholeFile(const std::string& path, uint64_t limit);

// Replaces `path` with a new file of `count` bytes. Whatever had the name
// goes first (a link itself, never its target; one name of a file with
// several, the others keeping their content); the file is made new, never
// through anything planted there. True when every byte was written; false
// when the file cannot be made (a read-only one stays) or a write fails.
bool writeWholeFile(const std::string& path, const void* bytes, size_t count);

// `length` characters drawn from the 26 lower-case and 26 upper-case letters
// and the digits by the system's cryptographic generator: no clock, no
// earlier name foretells the next. Empty for a length of 0 or less, or when
// the generator fails.
std::string randomName(int length);

// Starts `program` (its path quoted on the command line, so that blanks in it
// cannot start a shorter path) in `folder` (empty: the user's default), with
// the rights of the user's desktop, not ours (system/desktop_user.h), shown
// normally, inheriting none of our handles, and does not wait for it. True
// when Windows started it; false when it could not (no desktop shell to take
// the rights from, among others), or `program` holds a double quote or
// makes a command line longer than 1,023 characters.
bool launchProgram(const std::string& program, const std::string& folder);

// The user's preferred UI languages, most preferred first, as the system
// names them ("zh-CN", "de-DE"); empty when it cannot say.
std::vector<std::string> preferredUiLanguages();

// The first of `faces` ("Yu Gothic UI;Meiryo UI": faces with ";" between)
// that the system has a font of; the face of the system's message font when
// it has none of them.
std::string installedFontFace(std::string_view faces);

// The bytes of every file under `folder`, its subfolders' included; links
// and junctions are not followed (a file behind one is not ours to count).
uint64_t bytesUnder(const std::string& folder);

// Today's local date as "yyyymmdd".
std::string localDate();

// Makes `folder` (absolute: "C:\..." or "\\server\share\..."), its missing
// parents first, each with the rights its parent passes on. Succeeds when
// it is a folder at the end; fails with the Win32 error of the first part
// that could not be made, or ERROR_DIRECTORY where a file stands in the way.
Result makeFolders(const std::string& folder);
