#include "toolkit/win32/window_impl_base.h"

#include <cstdint>
#include <vector>

namespace {

// The module's "ZIPRES" resource `id`; empty when there is none.
std::vector<uint8_t> skinResource(int id) {
  const HMODULE module = GetModuleHandleA(nullptr);
  const HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), "ZIPRES");
  if (found == nullptr) return {};
  // Resources belong to the module: nothing to free.
  const HGLOBAL loaded = LoadResource(module, found);
  const auto* bytes = static_cast<const uint8_t*>(LockResource(loaded));
  const DWORD size = SizeofResource(module, found);
  if (bytes == nullptr || size == 0) return {};
  return std::vector<uint8_t>(bytes, bytes + size);
}

}  // namespace

void registerModuleSkin(int id) {
  Skin& skin = Skin::process();
  if (skin.archive().isOpen()) return;
  skin.registerArchive(skinResource(id));
  if (std::vector<uint8_t> doubled = skinResource(id + 1); !doubled.empty()) {
    skin.registerDoubledArchive(std::move(doubled));
  }
}

namespace {

[[noreturn]] void failLoading() {
  // Drawn as UTF-16 so the text reads the same in every ANSI code page.
  MessageBoxW(nullptr, L"加载资源文件失败", L"Duilib", MB_OK | MB_ICONERROR);
  ExitProcess(1);
}

}  // namespace

void CNotifyPump::setNotifyHandler(std::string_view type, Handler handler) {
  if (handler) {
    handlers_[std::string(type)] = std::move(handler);
  } else {
    const auto found = handlers_.find(type);
    if (found != handlers_.end()) handlers_.erase(found);
  }
}

bool CNotifyPump::pumpNotify(const Notification& notification) {
  const auto found = handlers_.find(notification.type);
  if (found == handlers_.end()) return false;
  // The handler may replace itself.
  const Handler handler = found->second;
  handler(notification);
  return true;
}

WindowImplBase::WindowImplBase() : ui_(Skin::process(), &host_) {}

WindowImplBase::~WindowImplBase() {
  // Before the controls and the host go, so no message reaches them.
  destroyWindowSilently();
}

void WindowImplBase::notify(const Notification& notification) { pumpNotify(notification); }

LRESULT WindowImplBase::messageHandler(UINT message, WPARAM wParam, LPARAM /*lParam*/, bool& handled) {
  if (message == WM_KEYDOWN && (wParam == VK_ESCAPE || wParam == VK_RETURN) && responseDefaultKeyEvent(wParam)) {
    handled = true;
  }
  return 0;
}

std::unique_ptr<CControlUI> WindowImplBase::createControl(std::string_view /*elementName*/) { return nullptr; }

bool WindowImplBase::responseDefaultKeyEvent(WPARAM /*key*/) { return false; }

LRESULT WindowImplBase::onCreate() {
  const HWND window = hwnd();
  // 1. A skinned window draws its whole surface itself.
  LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
  style = (style & ~static_cast<LONG_PTR>(WS_CAPTION)) | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  SetWindowLongPtrA(window, GWL_STYLE, style);
  SetWindowPos(window, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // 2.
  host_.attach(window, ui_);
  // 3.
  if (resourceType() == ResourceType::kZipResource) registerModuleSkin(resourceId());
  // 4. The size attribute resizes the window while the layout is built.
  if (const LoadResult built = loadLayout(ui_, skinFile(), this); !built) {
    layoutFailed(built);
    failLoading();
  }
  // 5.
  ui_.addNotifier(this);
  initWindow();
  return 0;
}

LRESULT WindowImplBase::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) return onCreate();
  // The system's commands (minimise, restore, close) get the default
  // processing below.
  LRESULT result = 0;
  if (message != WM_SYSCOMMAND && host_.handleMessage(message, wParam, lParam, result)) return result;
  return CWindowWnd::handleMessage(message, wParam, lParam);
}

void WindowImplBase::onFinalMessage(HWND /*window*/) {
  ui_.removeNotifier(this);
  host_.detach();
  ui_.clear();
}
