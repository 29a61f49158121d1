// Notifications a window sends its code, each with a type and the control
// that sent it. The only type the toolkit sends is "click": a press released
// over the Button that was pressed.
#pragma once

#include <string_view>

class CControlUI;

inline constexpr std::string_view kClickNotification = "click";

struct Notification {
  std::string_view type;
  CControlUI* sender = nullptr;
};

class INotifyUI {
 public:
  virtual ~INotifyUI() = default;
  virtual void notify(const Notification& notification) = 0;
};
