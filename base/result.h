// What an operation that can fail answers: success, or what went wrong,
// with the system's own error beneath it when there is one. Portable.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

// One list for the whole program, so that a log or a report can name any
// failure the same way wherever it came from.
enum class ErrorCode : int32_t {
  kOk = 0,
  kCancelled,        // the user asked to stop
  kTransferFailed,   // a transfer did not complete (libcurl's code beneath)
  kServiceRefused,   // the service answered, but did not accept
  kNoData,           // a transfer completed without a byte of the file
  kPackageRefused,   // the package is not one we install
  kExtractionFailed, // unpacking stopped (the extraction's text)
  kBackupFailed,     // an update's backup could not be made or put back (the extraction's text)
  kProgramMissing,   // no product program where it must be
  kBadArgument,      // a path or text the operation cannot take
  kFileSystem,       // a file or folder could not be made, read or removed
  kRegistry,         // a key or value could not be opened or written
  kShell,            // the shell refused a link (an HRESULT beneath)
};

// Whose error code `cause` is.
enum class ErrorSource : uint8_t {
  kNone,
  kWin32,    // GetLastError() or a registry call's answer
  kCurl,     // a CURLcode
  kHresult,  // a COM result
  kZip,      // libzip's error code
};

struct Result {
  ErrorCode code = ErrorCode::kOk;
  ErrorSource source = ErrorSource::kNone;
  int64_t cause = 0;  // 0 when there is none
  std::string text;   // what the failure says, in the installer's own words

  bool ok() const { return code == ErrorCode::kOk; }

  static Result success() { return {}; }
  static Result failure(ErrorCode code, std::string text, ErrorSource source = ErrorSource::kNone,
                        int64_t cause = 0) {
    return {code, source, cause, std::move(text)};
  }
};

// The code's name for logs and test messages: "transfer failed", ...
inline const char* errorCodeName(ErrorCode code) {
  switch (code) {
    case ErrorCode::kOk: return "ok";
    case ErrorCode::kCancelled: return "cancelled";
    case ErrorCode::kTransferFailed: return "transfer failed";
    case ErrorCode::kServiceRefused: return "service refused";
    case ErrorCode::kNoData: return "no data";
    case ErrorCode::kPackageRefused: return "package refused";
    case ErrorCode::kExtractionFailed: return "extraction failed";
    case ErrorCode::kBackupFailed: return "backup failed";
    case ErrorCode::kProgramMissing: return "program missing";
    case ErrorCode::kBadArgument: return "bad argument";
    case ErrorCode::kFileSystem: return "file system";
    case ErrorCode::kRegistry: return "registry";
    case ErrorCode::kShell: return "shell";
  }
  return "?";
}

// Whose code stands beneath, for logs: "libcurl error ", ...; empty for none.
inline const char* errorSourceName(ErrorSource source) {
  switch (source) {
    case ErrorSource::kNone: return "";
    case ErrorSource::kWin32: return "Win32 error ";
    case ErrorSource::kCurl: return "libcurl error ";
    case ErrorSource::kHresult: return "HRESULT ";
    case ErrorSource::kZip: return "libzip error ";
  }
  return "";
}
