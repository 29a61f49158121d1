// WindowImplBase: the base of every skinned window. A window class answers
// the skin questions (class name, skin file, resource type and identifier)
// and gets a native window drawn from its layout, with the toolkit's mouse
// and keyboard handling and "click" notifications.
//
// While the native window is being created (WM_CREATE), in this order:
//  1. the caption and border style bits go and the clip-children and
//     clip-siblings styles come (the window draws its whole surface), and
//     the frame change takes effect;
//  2. the drawing and event manager (Win32WindowHost) attaches;
//  3. resource type kZipResource: the module's "ZIPRES" resource with the
//     window's identifier is copied into the process's skin (Skin::process())
//     as its archive, unless one is registered already, and the next one,
//     where there is one, as the archive of its pictures at twice their
//     size; kRegisteredSkin uses the ones registered;
//  4. the layout skinFile() is built (the skin's root holds the layouts),
//     the window's own createControl asked for element names the toolkit
//     does not know;
//  5. the window registers for its notifications and initWindow runs.
// A layout that cannot be built is told to the window's layoutFailed (what
// broke, and where), then shows the message box "加载资源文件失败"
// ("Duilib", error icon, no owner) and ends the process with exit code 1.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "toolkit/input/notify.h"
#include "toolkit/markup/layout_loader.h"
#include "toolkit/window.h"
#include "toolkit/win32/window_host.h"
#include "toolkit/win32/window_wnd.h"

// Routes notifications by their type to handlers.
class CNotifyPump {
 public:
  using Handler = std::function<void(const Notification&)>;

  // `handler` receives every notification of `type`, replacing an earlier
  // handler of that type; an empty handler removes it.
  void setNotifyHandler(std::string_view type, Handler handler);
  // False when no handler takes the notification's type.
  bool pumpNotify(const Notification& notification);

 private:
  std::map<std::string, Handler, std::less<>> handlers_;
};

// Sees a window's messages in the message loop before they are translated
// and dispatched (toolkit/win32/message_loop.h).
class IMessageFilterUI {
 public:
  virtual ~IMessageFilterUI() = default;
  // Setting `handled` consumes the message.
  virtual LRESULT messageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) = 0;
};

// Where a window's layout comes from.
// Copies the module's "ZIPRES" resource `id` into the process's skin
// (Skin::process()) as its archive, unless one is registered already, and
// resource `id` + 1, where there is one, as the archive of its pictures at
// twice their size. A window of kZipResource does it as it is created; a
// program that reads the skin before its first window calls it first.
void registerModuleSkin(int id);

enum class ResourceType {
  kRegisteredSkin = 1,  // the archive an earlier window registered
  kZipResource = 4,     // the module's "ZIPRES" resource resourceId()
};

class WindowImplBase : public CWindowWnd,
                       public CNotifyPump,
                       public INotifyUI,
                       public IMessageFilterUI,
                       public IDialogBuilderCallback {
 public:
  WindowImplBase();
  ~WindowImplBase() override;

  // The window's controls, fonts and input state.
  CWindowUI& ui() { return ui_; }
  // The first control of that exact name, or null.
  CControlUI* findControl(std::string_view name) const { return ui_.findControl(name); }

  // INotifyUI: hands the notification to the pump.
  void notify(const Notification& notification) override;
  // IMessageFilterUI: Escape and Enter pressed in the window go to
  // responseDefaultKeyEvent first; what it handles goes no further.
  LRESULT messageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  // IDialogBuilderCallback: no controls of its own.
  std::unique_ptr<CControlUI> createControl(std::string_view elementName) override;

 protected:
  // The overridable operations, in the order of their slots.
  // (windowClassName comes from CWindowWnd.)
  // The toolkit's message handling: creation, the system command, the
  // custom handler, then the drawing and event manager, then the default.
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // The native window is gone: notifications stop and the controls go.
  void onFinalMessage(HWND window) override;
  // After the layout is built (step 5).
  virtual void initWindow() {}
  virtual std::string skinFile() const = 0;
  // The layout could not be built: what broke, and where. The process ends
  // after it (see above).
  virtual void layoutFailed(const LoadResult& /*result*/) {}
  // VK_ESCAPE or VK_RETURN: true when handled. Neither is, by default.
  virtual bool responseDefaultKeyEvent(WPARAM key);
  virtual ResourceType resourceType() const { return ResourceType::kRegisteredSkin; }
  virtual int resourceId() const { return 0; }

 private:
  LRESULT onCreate();

  Win32WindowHost host_;
  CWindowUI ui_;
};
