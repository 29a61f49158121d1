/*
 * Windows helpers for the rest of the program: they ask about paths and folders, read and write
 * whole files, draw random names, start a program as the desktop's user, and look up languages and
 * fonts. Paths come in as UTF-8 and are turned into UTF-16 for the system calls, and text from the
 * system goes back as UTF-8. Failure shows as an empty, zero or false answer; only makeFolders
 * gives the reason, in a Result. The functions share constants but no changing state, so no order
 * of calls is needed between them.
 */
#include "system/utilities.h"

#include <windows.h>

#include <bcrypt.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "base/formatted.h"
#include "base/wide_text.h"
#include "base/win_handles.h"
#include "system/desktop_user.h"

namespace {

constexpr char kNameAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int kNameAlphabetSize = 62;
// The array also holds the closing zero, hence the minus one. A change of the alphabet must also
// revisit the 248 in randomName, which is 4 * 62.
static_assert(sizeof(kNameAlphabet) - 1 == kNameAlphabetSize);

// Compared with the UTF-8 bytes of the whole line, quotes included, so a program path may have at
// most 1021 bytes.
constexpr size_t kCommandLineLimit = 1023;

}  // namespace

// True for a folder as well as a file. False covers any failure to read the attributes, not just a
// missing name.
bool pathExists(const std::string& path) {
  const std::wstring wide = toWide(CP_UTF8, path);
  return !wide.empty() && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string temporaryFolder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  // On success the length excludes the closing zero; a buffer too small is answered with the size
  // needed, which the upper bound turns into an empty result.
  return length > 0 && length <= MAX_PATH ? fromWide(CP_UTF8, std::wstring_view(buffer, length)) : std::string();
}

namespace {

std::wstring wholeWide(const std::string& path) {
  const std::wstring wide = toWide(CP_UTF8, path);
  if (wide.empty()) return std::wstring();
  // The first call counts the closing zero, the second does not: "C:\a" needs 5, then answers 4,
  // and the resize drops the zero from the text.
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(needed, L'\0');
  full.resize(needed == 0 ? 0 : GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr));
  return full;
}

}  // namespace

std::string wholePath(const std::string& path) { return fromWide(CP_UTF8, wholeWide(path)); }

// Compares the full paths as text, ignoring case, without looking at the disk: two routes to one
// folder through a link count as different. A path that cannot be resolved equals nothing, not
// even another such path.
bool sameFolderPath(const std::string& a, const std::string& b) {
  const auto whole = [](const std::string& path) {
    std::wstring full = wholeWide(path);
    // A drive's root keeps its separator: "D:" alone is another folder.
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
    return full;
  };
  const std::wstring left = whole(a);
  const std::wstring right = whole(b);
  return !left.empty() && CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                               static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

// Pairs a real folder with the variable that stands for it, both ending in a backslash. The
// temporary folder comes first because it usually lies inside the profile, so a search in order
// meets the narrower one first.
std::vector<UserFolder> userFolders() {
  std::vector<UserFolder> folders;
  if (std::string temp = temporaryFolder(); !temp.empty()) folders.push_back({std::move(temp), "%TEMP%\\"});
  PWSTR profile = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Profile, KF_FLAG_DONT_VERIFY, nullptr, &profile)) && profile != nullptr) {
    std::string path = fromWide(CP_UTF8, profile);
    if (!path.empty()) folders.push_back({path + (path.back() == '\\' ? "" : "\\"), "%USERPROFILE%\\"});
  }
  // Runs on failure too, since CoTaskMemFree accepts null.
  CoTaskMemFree(profile);
  return folders;
}

// Zero stands for an empty file, a missing one, a folder and a size that does not fit; callers
// cannot tell these apart.
uint32_t fileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  const std::wstring wide = toWide(CP_UTF8, path);
  if (wide.empty() || !GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return 0;
  // A size of 4 GiB or more does not fit: refused, not cut.
  if (data.nFileSizeHigh != 0 || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return 0;
  return data.nFileSizeLow;
}

// An empty file gives an empty string, a failure gives nullopt. The limit is inclusive: with
// 65536, a file of 65536 bytes is read and one of 65537 refused.
std::optional<std::string> readWholeFile(const std::string& path, uint64_t limit) {
  const std::wstring wide = toWide(CP_UTF8, path);
  if (wide.empty()) return std::nullopt;
  const ScopedHandle file(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION information{};
  LARGE_INTEGER size{};
  // The checks ask the open handle, not the path, so they hold for the very file that is read. A
  // link at the last name is opened as itself and then refused by its attribute.
  if (!file || !GetFileInformationByHandle(file.get(), &information) ||
      (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
      !GetFileSizeEx(file.get(), &size) || static_cast<uint64_t>(size.QuadPart) > limit ||
      static_cast<uint64_t>(size.QuadPart) > MAXDWORD) {
    return std::nullopt;
  }
  std::string text(static_cast<size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  if (!text.empty() && !ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr)) {
    return std::nullopt;
  }
  // Cuts the text to what was really read, should the file yield less than its size promised.
  text.resize(read);
  return text;
}

// The old file is deleted before the new one is made, so a false answer can mean that the earlier
// content is already gone.
bool writeWholeFile(const std::string& path, const void* bytes, size_t count) {
  const std::wstring wide = toWide(CP_UTF8, path);
  if (wide.empty() || count > MAXDWORD) return false;
  // What is there goes first: a link itself, one name of a file with
  // several. The file is then made new, so nothing planted at the name is
  // ever written through.
  DeleteFileW(wide.c_str());
  // CREATE_NEW fails if the delete did not clear the name or something has appeared there since.
  // Sharing is 0, so nobody else can open the file until it is closed.
  const ScopedHandle file(CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) return false;
  DWORD written = 0;
  return WriteFile(file.get(), bytes, static_cast<DWORD>(count), &written, nullptr) && written == count;
}

std::string randomName(int length) {
  std::string name;
  if (length <= 0) return name;
  // From the system's generator: the package's name in the user's folder
  // must not be foretold by whoever could plant something there first.
  std::vector<unsigned char> bytes(static_cast<size_t>(length));
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    return name;
  }
  // 62 letters and digits; bytes from 248 on are drawn again, so that every
  // character is as likely as any other.
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char drawn = bytes[i];
    while (drawn >= 248) {
      // A failure here drops the characters already drawn, so the caller gets the full length or
      // an empty name, never a short one.
      if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, &drawn, 1, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return std::string();
    }
    // Below 248 each remainder comes up exactly four times; 247, for example, gives 61, the final
    // '9'.
    name += kNameAlphabet[drawn % kNameAlphabetSize];
  }
  return name;
}

bool launchProgram(const std::string& program, const std::string& folder) {
  // A quote inside the path would end the quoted part early and turn the rest
  // into arguments, or into another program.
  if (program.find('"') != std::string::npos) return false;
  const std::string commandLine = "\"" + program + "\"";
  if (commandLine.size() > kCommandLineLimit) return false;
  // Not with our rights: the product has no use for administrator's.
  return startAsDesktopUser(commandLine, folder);
}

std::vector<std::string> preferredUiLanguages() {
  // A list of names, each ended by a zero, the list by one more.
  ULONG count = 0;
  ULONG length = 0;
  // Called without a buffer first, only to learn the length in characters, closing zeros included.
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &length) || length == 0) return {};
  std::wstring names(length, L'\0');
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &length)) return {};
  std::vector<std::string> languages;
  // For "de-DE", "en-US" the buffer has 13 characters: names start at 0 and 6, and the zero at 12
  // ends the loop.
  for (size_t start = 0; start < names.size() && names[start] != L'\0';) {
    const size_t end = names.find(L'\0', start);
    languages.push_back(toUtf8(names.substr(start, end - start)));
    start = end + 1;
  }
  return languages;
}

namespace {

// EnumFontFamiliesExW calls this only for a matching font, so being called at all is the answer;
// `found` carries the address of the caller's flag.
int CALLBACK noteFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;  // one is enough
}

}  // namespace

// Takes the first installed face of a semicolon-separated list, in order of preference. If none is
// there, or no screen context can be had, it falls back to the system's message box font.
std::string installedFontFace(std::string_view faces) {
  const ScopedWindowDc screen(nullptr);
  for (size_t start = 0; screen && start <= faces.size();) {
    const size_t end = std::min(faces.find(';', start), faces.size());
    const std::wstring face = toWide(CP_UTF8, faces.substr(start, end - start));
    start = end + 1;
    // An empty name would match every font, and LF_FACESIZE includes the closing zero, so 31
    // characters is the longest that fits.
    if (face.empty() || face.size() >= LF_FACESIZE) continue;
    LOGFONTW wanted{};
    // The zeroed value would be ANSI_CHARSET and hide fonts lacking it; DEFAULT_CHARSET looks in
    // all character sets.
    wanted.lfCharSet = DEFAULT_CHARSET;
    face.copy(wanted.lfFaceName, face.size());
    bool found = false;
    EnumFontFamiliesExW(screen.get(), &wanted, noteFace, reinterpret_cast<LPARAM>(&found), 0);
    if (found) return fromWide(CP_UTF8, face);
  }
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return std::string();
  return fromWide(CP_UTF8, metrics.lfMessageFont.lfFaceName);
}

// Walks the tree with a list of folders still to visit instead of recursion. A folder that cannot
// be listed adds nothing and is not reported, so the total may be too low.
uint64_t bytesUnder(const std::string& folder) {
  uint64_t total = 0;
  std::vector<std::wstring> pending{toWide(CP_UTF8, folder)};
  while (!pending.empty()) {
    const std::wstring current = std::move(pending.back());
    pending.pop_back();
    WIN32_FIND_DATAW entry{};
    const ScopedFind find(FindFirstFileExW((current + L"\\*").c_str(), FindExInfoBasic, &entry,
                                           FindExSearchNameMatch, nullptr, 0));
    if (!find) continue;
    do {
      const std::wstring_view name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      // Following links could count bytes outside the folder, or go round forever where one points
      // back up.
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) continue;
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        pending.push_back(current + L"\\" + entry.cFileName);
      } else {
        // Widened before the shift, as shifting a 32-bit value by 32 is undefined.
        total += (uint64_t{entry.nFileSizeHigh} << 32) | entry.nFileSizeLow;
      }
    } while (FindNextFileW(find.get(), &entry));
  }
  return total;
}

std::string localDate() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char date[16] = {};
  formatInto(date, sizeof date, "%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
  return date;
}

// Expects an absolute path. CreateDirectoryW makes one level at a time, so the loop goes from the
// root outwards: "C:\a\b" makes "C:\a", then "C:\a\b". Folders made before a failure stay.
Result makeFolders(const std::string& folder) {
  const std::wstring path = toWide(CP_UTF8, folder);
  // Past the root: "C:\" or "\\server\share\".
  size_t at = 3;
  if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
    // In "\\server\share\a" the separators are found at 8 and 14, so the first folder to make
    // starts at 15. The share itself cannot be created.
    at = path.find(L'\\', 2);
    at = at == std::wstring::npos ? path.size() : path.find(L'\\', at + 1);
    at = at == std::wstring::npos ? path.size() : at + 1;
  }
  while (at <= path.size()) {
    size_t end = path.find(L'\\', at);
    if (end == std::wstring::npos) end = path.size();
    const std::wstring part = path.substr(0, end);
    // A doubled or trailing backslash gives an empty part, where end equals at, and is skipped.
    if (end > at && !CreateDirectoryW(part.c_str(), nullptr)) {
      // Read at once, because the attribute query below may overwrite it.
      const DWORD error = GetLastError();
      const DWORD attributes = GetFileAttributesW(part.c_str());
      if (error != ERROR_ALREADY_EXISTS || attributes == INVALID_FILE_ATTRIBUTES) {
        return Result::failure(ErrorCode::kFileSystem, "cannot make " + fromWide(CP_UTF8, part), ErrorSource::kWin32,
                               error);
      }
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return Result::failure(ErrorCode::kFileSystem, fromWide(CP_UTF8, part) + " is a file", ErrorSource::kWin32,
                               ERROR_DIRECTORY);
      }
    }
    at = end + 1;
  }
  return Result::success();
}
