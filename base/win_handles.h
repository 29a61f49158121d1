// Owners for Windows handles (see base/scoped.h), for the Windows-only files
// of every subsystem: kernel objects, finds, registry keys, loaded DLLs, shell
// memory, COM references, global memory, GDI objects, and what a window lends
// out.
// Closing keeps the caller's GetLastError(): a caller that gives up after a
// failed call still reads that call's error, not the clean-up's.
#pragma once

#include <windows.h>
#include <imm.h>
#include <objbase.h>
#include <shtypes.h>

#include "base/scoped.h"

template <typename Close>
void closeKeepingError(Close&& close) noexcept {
  const DWORD saved = GetLastError();
  close();
  SetLastError(saved);
}

// A handle that one call releases, null when there is none.
template <typename H, auto Release>
struct NullableTraits {
  using Handle = H;
  static Handle invalid() noexcept { return nullptr; }
  static bool isValid(Handle handle) noexcept { return handle != nullptr; }
  static void close(Handle handle) noexcept {
    closeKeepingError([handle] { Release(handle); });
  }
};

// Kernel handles: files, processes, threads, tokens, snapshots. Some calls
// fail with NULL, others (CreateFile, CreateToolhelp32Snapshot) with
// INVALID_HANDLE_VALUE; neither is ever closed.
struct HandleTraits {
  using Handle = HANDLE;
  static Handle invalid() noexcept { return nullptr; }
  static bool isValid(Handle handle) noexcept {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
  }
  static void close(Handle handle) noexcept {
    closeKeepingError([handle] { CloseHandle(handle); });
  }
};
using ScopedHandle = Scoped<HandleTraits>;

// A FindFirstFile enumeration: INVALID_HANDLE_VALUE when it could not start,
// ended with FindClose, not CloseHandle.
struct FindTraits {
  using Handle = HANDLE;
  static Handle invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static bool isValid(Handle handle) noexcept { return handle != INVALID_HANDLE_VALUE; }
  static void close(Handle handle) noexcept {
    closeKeepingError([handle] { FindClose(handle); });
  }
};
using ScopedFind = Scoped<FindTraits>;

// A security descriptor the system made for us (from a string, or read
// back), freed with LocalFree.
using ScopedSecurityDescriptor = Scoped<NullableTraits<PSECURITY_DESCRIPTOR, &LocalFree>>;

// Registry keys opened or created by us (never a predefined root key).
using ScopedKey = Scoped<NullableTraits<HKEY, &RegCloseKey>>;
// A DLL we loaded ourselves (LoadLibraryEx), never one GetModuleHandle lent.
using ScopedModule = Scoped<NullableTraits<HMODULE, &FreeLibrary>>;
// An item list handed out by the shell.
using ScopedPidl = Scoped<NullableTraits<PIDLIST_ABSOLUTE, &CoTaskMemFree>>;

// One reference to a COM interface, released once.
template <typename Interface>
struct ComTraits {
  using Handle = Interface*;
  static Handle invalid() noexcept { return nullptr; }
  static bool isValid(Handle pointer) noexcept { return pointer != nullptr; }
  static void close(Handle pointer) noexcept {
    closeKeepingError([pointer] { pointer->Release(); });
  }
};
template <typename Interface>
using ScopedCom = Scoped<ComTraits<Interface>>;

// Memory from GlobalAlloc that nobody else took (the clipboard takes it on
// success).
using ScopedGlobal = Scoped<NullableTraits<HGLOBAL, &GlobalFree>>;

// Global memory locked while this lives; empty when it cannot be locked
// (a null or discarded block). Does not own the memory itself.
class ScopedGlobalLock {
 public:
  explicit ScopedGlobalLock(HGLOBAL memory) noexcept
      : memory_(memory), data_(memory != nullptr ? GlobalLock(memory) : nullptr) {}
  ~ScopedGlobalLock() {
    // The last unlock "fails" with NO_ERROR; the caller's error stays.
    if (data_ != nullptr) closeKeepingError([this] { GlobalUnlock(memory_); });
  }
  ScopedGlobalLock(const ScopedGlobalLock&) = delete;
  ScopedGlobalLock& operator=(const ScopedGlobalLock&) = delete;

  template <typename T>
  T* as() const noexcept {
    return static_cast<T*>(data_);
  }
  // The block's size in bytes, which may exceed what was asked for.
  SIZE_T size() const noexcept { return data_ != nullptr ? GlobalSize(memory_) : 0; }
  explicit operator bool() const noexcept { return data_ != nullptr; }

 private:
  HGLOBAL memory_;
  void* data_;
};

// Fonts, bitmaps, brushes. Never released while selected into a DC
// (ScopedSelect puts the old object back first).
using ScopedFont = Scoped<NullableTraits<HFONT, &DeleteObject>>;
using ScopedBitmap = Scoped<NullableTraits<HBITMAP, &DeleteObject>>;
using ScopedBrush = Scoped<NullableTraits<HBRUSH, &DeleteObject>>;
// An icon we loaded or made (LoadImage, CreateIconIndirect), not a shared one.
using ScopedIcon = Scoped<NullableTraits<HICON, &DestroyIcon>>;
// A DC we created (CreateCompatibleDC).
using ScopedMemoryDc = Scoped<NullableTraits<HDC, &DeleteDC>>;

// What a window lends out and takes back: its DC (GetDC, ReleaseDC), its
// input context (ImmGetContext, ImmReleaseContext).
template <typename Handle, auto Get, auto Release>
class ScopedWindowLoan {
 public:
  explicit ScopedWindowLoan(HWND window) noexcept : window_(window), handle_(Get(window)) {}
  ~ScopedWindowLoan() {
    if (handle_ != nullptr) closeKeepingError([this] { Release(window_, handle_); });
  }
  ScopedWindowLoan(const ScopedWindowLoan&) = delete;
  ScopedWindowLoan& operator=(const ScopedWindowLoan&) = delete;

  Handle get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ != nullptr; }

 private:
  HWND window_;
  Handle handle_;
};
using ScopedWindowDc = ScopedWindowLoan<HDC, &GetDC, &ReleaseDC>;
using ScopedInputContext = ScopedWindowLoan<HIMC, &ImmGetContext, &ImmReleaseContext>;

// One WM_PAINT pass: BeginPaint, EndPaint.
class ScopedPaint {
 public:
  explicit ScopedPaint(HWND window) noexcept : window_(window), dc_(BeginPaint(window, &paint_)) {}
  ~ScopedPaint() {
    closeKeepingError([this] { EndPaint(window_, &paint_); });
  }
  ScopedPaint(const ScopedPaint&) = delete;
  ScopedPaint& operator=(const ScopedPaint&) = delete;

  HDC dc() const noexcept { return dc_; }
  const RECT& area() const noexcept { return paint_.rcPaint; }

 private:
  HWND window_;
  PAINTSTRUCT paint_{};
  HDC dc_;
};

// Selects an object into a DC and puts the one it replaced back.
class ScopedSelect {
 public:
  ScopedSelect(HDC dc, HGDIOBJ object) noexcept : dc_(dc), old_(SelectObject(dc, object)) {}
  ~ScopedSelect() {
    if (old_ != nullptr && old_ != HGDI_ERROR) {
      closeKeepingError([this] { SelectObject(dc_, old_); });
    }
  }
  ScopedSelect(const ScopedSelect&) = delete;
  ScopedSelect& operator=(const ScopedSelect&) = delete;

  // False when the object could not be selected.
  explicit operator bool() const noexcept { return old_ != nullptr && old_ != HGDI_ERROR; }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// The clipboard, open while this lives.
class ScopedClipboard {
 public:
  explicit ScopedClipboard(HWND owner) noexcept : open_(OpenClipboard(owner) != FALSE) {}
  ~ScopedClipboard() {
    if (open_) closeKeepingError([] { CloseClipboard(); });
  }
  ScopedClipboard(const ScopedClipboard&) = delete;
  ScopedClipboard& operator=(const ScopedClipboard&) = delete;

  explicit operator bool() const noexcept { return open_; }

 private:
  bool open_;
};
