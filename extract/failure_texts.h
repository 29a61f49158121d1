// The extraction's failure texts, the window's and the end report's for
// every package that could not be installed. They stay byte for byte as
// they are: the telemetry collector and the maker's support match them.
#pragma once

inline constexpr char kParamErrorText[] = "param error code:01";          // a path missing
inline constexpr char kOpenZipErrorText[] = "OpenZip error code 02 ";     // + the path, a blank, the reader's text
inline constexpr char kBaseDirErrorText[] = "TSetUnzipBaseDir error code03";  // the folder cannot take it
inline constexpr char kEntryCountErrorText[] = "TGetZipItem error code04";
inline constexpr char kEntryErrorText[] = "TUnzipItem error code05";      // an entry refused or unwritable
inline constexpr char kNoProgramText[] = "unzip error 03";                // no program where it must be
