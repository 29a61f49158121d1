// What MainFrame's tests and benchmarks see of its workings: the message
// its worker's reports travel in, and the page a failure opens. Windows only.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "language/texts.h"

// The worker's reports, and its end, as one private message to the window:
// wParam says which, lParam carries the value (a position, a stage).
inline constexpr UINT kReportMessage = WM_APP + 0x219;
inline constexpr WPARAM kPositionReport = 0;
inline constexpr WPARAM kStageReport = 1;
inline constexpr WPARAM kWorkerEnded = 2;

// The installing page's banners, which take turns: the picture of
// progress_png and the words over it (banner_title, banner_text).
struct Banner {
  const char* picture;
  const CodeText& title;
  const CodeText& text;
};
inline constexpr Banner kBanners[] = {
    {"file='bg0.jpg'", texts::kBanner0Title, texts::kBanner0Text},
    {"file='bg1.jpg'", texts::kBanner1Title, texts::kBanner1Text},
};

// The maker's page a failed installation opens in the browser: the one in
// `language` (a tag) where the site has it (settings::guideLanguages), else
// the English one.
std::string downloadGuideAddress(std::string_view language);
