// What MainFrame's tests and benchmarks see of its workings: the message
// its worker's reports travel in, and the page a failure opens. Windows only.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// The worker's reports, and its end, as one private message to the window:
// wParam says which, lParam carries the value (a position, a stage).
inline constexpr UINT kReportMessage = WM_APP + 0x219;
inline constexpr WPARAM kPositionReport = 0;
inline constexpr WPARAM kStageReport = 1;
inline constexpr WPARAM kWorkerEnded = 2;

// The maker's page a failed installation opens in the browser: the one in
// `language` (a tag) where the site has it (settings::guideLanguages), else
// the English one.
std::string downloadGuideAddress(std::string_view language);
