// Every text of the code that a person sees or hears, by the name its
// translations go by in a language's table, with its English; and the
// layouts' texts, which go by "<layout>.<control>". Portable.
//
// A text may hold {name} placeholders, which fillText fills; a translation
// holds the same ones.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TextTable;


struct CodeText {
  const char* name;
  const char* english;
};

namespace texts {

// The window.
inline constexpr CodeText kStartDownload{"main.start_download", "Start initial download \xE2\x80\xA6\xE2\x80\xA6"};
inline constexpr CodeText kDownloadFailed{"main.download_failed", "download error"};
inline constexpr CodeText kUnzipFailed{"main.unzip_failed", "Unzip error"};
inline constexpr CodeText kPercent{"main.percent", "{percent}%"};
inline constexpr CodeText kFolderDialog{"main.folder_dialog", "Please select the installation directory"};
inline constexpr CodeText kShortcut{"main.shortcut", "Start Korvane"};
// The installing page's two banners, each a title and a line.
inline constexpr CodeText kBanner0Title{"main.banner0_title", "Welcome to Korvane"};
inline constexpr CodeText kBanner0Text{"main.banner0_text", "A clean, fast desktop experience, set up for you in moments."};
inline constexpr CodeText kBanner1Title{"main.banner1_title", "Private by design"};
inline constexpr CodeText kBanner1Text{"main.banner1_text", "No ads, no profiles: your files stay on your computer."};

// What screen readers are told.
inline constexpr CodeText kWindowName{"access.window", "Korvane Setup"};
inline constexpr CodeText kMinimiseName{"access.minimise", "Minimise"};
inline constexpr CodeText kCloseName{"access.close", "Close"};
inline constexpr CodeText kProgressName{"access.progress", "Installation progress"};
inline constexpr CodeText kExitDialogName{"access.exit_dialog", "Exit Setup"};
inline constexpr CodeText kPathDialogName{"access.path_dialog", "Installation Path"};
inline constexpr CodeText kLicenceName{"access.licence", "License Agreement"};
inline constexpr CodeText kPrivacyName{"access.privacy", "Privacy Policy"};
inline constexpr CodeText kWarningName{"access.warning", "Warning"};
inline constexpr CodeText kPressAction{"action.press", "Press"};
inline constexpr CodeText kJumpAction{"action.jump", "Jump"};
inline constexpr CodeText kCheckAction{"action.check", "Check"};
inline constexpr CodeText kUncheckAction{"action.uncheck", "Uncheck"};

// The options box.
inline constexpr CodeText kOptionsHelp{"options.help",
                                       "KorvaneSetup [/S] [/LOG=file] [/PACKAGE=file] [/D=folder] [/LANG=tag]\n"
                                       "\n"
                                       "/S    Install without a window. Exit codes:\n"
                                       "        0  installed\n"
                                       "        1  the download failed\n"
                                       "        2  the package was refused or did not unpack\n"
                                       "        3  the options or the folder cannot be used\n"
                                       "        4  another installation is running\n"
                                       "/D=folder    Install into this absolute folder;\n"
                                       "        the last option: it takes the rest of the line.\n"
                                       "/LOG=file    Write the log to this file (never through a link)\n"
                                       "        instead of %ProgramData%\\Korvane\\Logs.\n"
                                       "/PACKAGE=file    Install this package, checked as a download is,\n"
                                       "        instead of one from the network.\n"
                                       "/LANG=tag    Speak this language: {tags}.\n"
                                       "/?    Show this text."};
inline constexpr CodeText kUnknownOption{"options.unknown", "unknown option {option}"};
inline constexpr CodeText kNoFolder{"options.no_folder", "/D= names no folder"};
inline constexpr CodeText kRelativeFolder{"options.relative_folder", "/D= needs an absolute folder, not {folder}"};
inline constexpr CodeText kNoLog{"options.no_log", "/LOG= names no file"};
inline constexpr CodeText kNoPackage{"options.no_package", "/PACKAGE= names no file"};
inline constexpr CodeText kLogRefused{"options.log_refused", "/LOG={file} cannot be used: {why}"};
inline constexpr CodeText kPackageMissing{"options.package_missing", "/PACKAGE={file} names no file"};
inline constexpr CodeText kNoLanguage{"options.no_language", "/LANG= names no language"};
inline constexpr CodeText kUnknownLanguage{"options.unknown_language",
                                           "/LANG={tag} is not one of this installer's languages: {tags}"};

// The uninstaller's boxes.
inline constexpr CodeText kUninstallTitle{"uninstall.title", "Korvane Uninstall"};
inline constexpr CodeText kUninstallQuestion{"uninstall.question", "Remove Korvane and all of its components?"};
inline constexpr CodeText kUninstallBusy{"uninstall.running",
                                         "Korvane Setup is running. Try again when it has finished."};
inline constexpr CodeText kNotRecorded{"uninstall.not_recorded",
                                       "Korvane cannot be removed: no installation of it is recorded."};
inline constexpr CodeText kFolderMissing{"uninstall.folder_missing",
                                         "Korvane cannot be removed: {folder} is missing or a link to another place."};
inline constexpr CodeText kListMissing{
    "uninstall.list_missing", "Korvane cannot be removed: the list of its files ({list}) is missing from {folder}."};
inline constexpr CodeText kCopyFailed{"uninstall.copy_failed",
                                      "Korvane cannot be removed: the uninstaller could not start from {folder}."};
inline constexpr CodeText kRemoved{"uninstall.removed", "Korvane was removed from your computer."};
inline constexpr CodeText kRemovedCounts{
    "uninstall.counts", "Removed: files {files}, folders {folders}, links {links}, registry keys {keys}."};
inline constexpr CodeText kLeftIn{"uninstall.left", "Left in {folder}:"};
inline constexpr CodeText kLeftMore{"uninstall.more", "and {count} more"};
inline constexpr CodeText kNotOurs{"uninstall.not_ours",
                                   "{folder} no longer carries the rights Korvane Setup gave it, so nothing in it was "
                                   "removed: delete it yourself once you know what it holds."};

// Every one of them, for the checks that each table has each text.
inline constexpr const CodeText* kAll[] = {
    &kStartDownload, &kDownloadFailed, &kUnzipFailed, &kPercent, &kFolderDialog, &kShortcut,
    &kBanner0Title, &kBanner0Text, &kBanner1Title, &kBanner1Text,
    &kWindowName, &kMinimiseName, &kCloseName, &kProgressName, &kExitDialogName, &kPathDialogName,
    &kLicenceName, &kPrivacyName, &kWarningName, &kPressAction, &kJumpAction, &kCheckAction, &kUncheckAction,
    &kOptionsHelp, &kUnknownOption, &kNoFolder, &kRelativeFolder, &kNoLog, &kNoPackage, &kLogRefused,
    &kPackageMissing, &kNoLanguage, &kUnknownLanguage,
    &kUninstallTitle, &kUninstallQuestion, &kUninstallBusy, &kNotRecorded, &kFolderMissing, &kListMissing,
    &kCopyFailed, &kRemoved, &kRemovedCounts, &kLeftIn, &kLeftMore, &kNotOurs,
};

// The uninstaller carries its own texts; the installer's skin leaves them out.
inline constexpr std::string_view kUninstallerPrefix = "uninstall.";

}  // namespace texts

// The name a layout's text goes by: "configpage.btn_install" for the
// control btn_install of configpage.xml.
std::string layoutTextName(std::string_view layoutFile, std::string_view control);

using TextValues = std::vector<std::pair<std::string, std::string>>;

// `text` with each {name} of `values` replaced by its value; a placeholder
// not among them stays as written.
std::string fillText(std::string_view text, const TextValues& values);

// A text of the code with its placeholders' values, to be said in any
// language: the log's English, the user's own.
struct Saying {
  const CodeText* text = nullptr;  // none: nothing to say
  TextValues values;

  bool empty() const { return text == nullptr; }
  std::string in(const TextTable& language) const;
  std::string english() const;
};

// The placeholders `text` holds ("{folder}", ...), sorted: what a
// translation must hold too, in the order its language puts them.
std::vector<std::string> placeholdersOf(std::string_view text);
