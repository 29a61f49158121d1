// The release service client's fixed texts: the forms the release service
// and the telemetry service read, and the diagnostic lines support knows.
// They stay byte for byte as they are.
#pragma once

// A request that failed, on the standard output stream (no line end).
inline constexpr char kRequestFailureFormat[] = "curl_wasy_perform error = %s";
// A download that failed, on the standard error stream.
inline constexpr char kDownloadFailureFormat[] = "curl_easy_perform() failed: %s\n";
// The version check's form: the language, then the version it comes from.
inline constexpr char kVersionCheckFormat[] = "soft=korvane&en=%s&myver=%s&sysver=win";
// The reports' forms: the product first, the language ("en", "zh-CN", ...)
// last.
inline constexpr char kReportFirstField[] = "soft=korvane";
inline constexpr char kReportLanguageField[] = "&lang=";
