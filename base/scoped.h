// One owner per handle.
//
// Scoped<Traits> owns one handle and closes it exactly once: copying is
// deleted, moving hands the handle over, take() gives it up. Traits say
// what the handle is and how to close it:
//
//   struct Traits {
//     using Handle = ...;
//     static Handle invalid() noexcept;
//     static bool isValid(Handle) noexcept;
//     static void close(Handle) noexcept;   // must keep the caller's error
//   };
//
// PointerTraits<T, fn> covers the common case of a T* released by a plain
// function (curl_easy_cleanup, zip_discard, fclose, ...).
#pragma once

#include <cerrno>
#include <cstdio>

template <typename Traits>
class Scoped {
 public:
  using Handle = typename Traits::Handle;

  Scoped() noexcept = default;
  explicit Scoped(Handle handle) noexcept : handle_(handle) {}
  ~Scoped() { reset(); }

  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;
  Scoped(Scoped&& other) noexcept : handle_(other.take()) {}
  Scoped& operator=(Scoped&& other) noexcept {
    if (this != &other) reset(other.take());
    return *this;
  }

  Handle get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return Traits::isValid(handle_); }

  // Closes what is held (if anything) and holds `handle` instead.
  void reset(Handle handle = Traits::invalid()) noexcept {
    if (Traits::isValid(handle_)) Traits::close(handle_);
    handle_ = handle;
  }

  // Gives up ownership without closing.
  [[nodiscard]] Handle take() noexcept {
    Handle handle = handle_;
    handle_ = Traits::invalid();
    return handle;
  }

  // For APIs that return a handle through an out-parameter: closes what is
  // held and hands out the slot.
  Handle* receive() noexcept {
    reset();
    return &handle_;
  }

 private:
  Handle handle_ = Traits::invalid();
};

template <typename T, auto Release>
struct PointerTraits {
  using Handle = T*;
  static Handle invalid() noexcept { return nullptr; }
  static bool isValid(Handle handle) noexcept { return handle != nullptr; }
  static void close(Handle handle) noexcept {
    // A release that fails sets errno; the caller's view of the failure
    // that made it give up the handle matters more.
    const int saved = errno;
    Release(handle);
    errno = saved;
  }
};

// A C stream from fopen. A close that fails here goes unnoticed: a writer
// that must know closes it itself, std::fclose(file.take()).
using ScopedFile = Scoped<PointerTraits<std::FILE, std::fclose>>;
