// The end report's own texts and the job's system name. They stay byte for
// byte as they are: the telemetry collector and the maker's support match
// them. (The failures' texts themselves are the extraction's,
// extract/failure_texts.h, and libcurl's.)
#pragma once

inline constexpr char kSystemText[] = "win";              // both reports' system
inline constexpr char kSuccessText[] = "success";
inline constexpr char kDownloadErrorText[] = "download error";  // a download that brought no byte
inline constexpr char kNoPackageFileText[] = " [file no exist]";
inline constexpr char kCancelledByUserText[] = " [cancelled by user]";
// What follows an extraction failure's text: the last error, the package's size.
inline constexpr char kPackageDetailFormat[] = "GetLastError():%d size %u";
