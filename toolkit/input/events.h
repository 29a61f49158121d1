// The abstract input the window host translates native messages into, and
// what the toolkit answers it. Only the left mouse button counts.
#pragma once

#include <cstdint>

#include "toolkit/geometry.h"

enum class Key {
  kNone,
  kLeft,
  kRight,
  kUp,
  kDown,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kBackspace,
  kDelete,
  kReturn,
  kEscape,
  kTab,
  kInsert,
  kSpace,
  // Letters that editing shortcuts use (with ctrl); typed text arrives as
  // kChar.
  kA,
  kC,
  kV,
  kX,
};

struct InputEvent {
  enum Type {
    kMouseMove,
    kMouseDown,
    kMouseUp,
    kMouseLeave,   // the pointer left the client area
    kCaptureLost,  // the system took the mouse away during a press
    kWheel,
    kKeyDown,
    kKeyUp,
    kChar,  // a typed character, after the system's keyboard translation
  };

  Type type = kMouseMove;
  Point point;          // client coordinates (mouse and wheel events)
  int wheelDelta = 0;   // 120 per notch; positive rolls away from the user (up)
  Key key = Key::kNone;
  uint32_t codepoint = 0;
  bool ctrl = false;
  bool shift = false;
  int clicks = 1;  // kMouseDown: 2 for the second press of a double click

  static InputEvent mouse(Type type, Point point) {
    InputEvent event;
    event.type = type;
    event.point = point;
    return event;
  }
  static InputEvent wheel(Point point, int delta) {
    InputEvent event = mouse(kWheel, point);
    event.wheelDelta = delta;
    return event;
  }
  static InputEvent keyDown(Key key, bool ctrl = false, bool shift = false) {
    InputEvent event;
    event.type = kKeyDown;
    event.key = key;
    event.ctrl = ctrl;
    event.shift = shift;
    return event;
  }
  static InputEvent keyUp(Key key) {
    InputEvent event;
    event.type = kKeyUp;
    event.key = key;
    return event;
  }
  static InputEvent character(uint32_t codepoint) {
    InputEvent event;
    event.type = kChar;
    event.codepoint = codepoint;
    return event;
  }
};

// What the router hands the control concerned.
struct ControlEvent {
  enum Type {
    kMouseEnter,
    kMouseLeave,
    kMouseMove,    // to the control under the pointer, or the one holding the mouse
    kButtonDown,
    kButtonUp,     // to the control that was pressed
    kCaptureLost,  // the press ends without a release
    kWheel,
    kKeyDown,
    kKeyUp,
    kChar,
    kFocus,
    kBlur,
  };

  Type type = kMouseMove;
  Point point;
  bool over = false;  // kButtonUp: the pointer is over the control that was pressed
  bool keyboard = false;  // kFocus: given by Tab, not by a press
  int wheelDelta = 0;
  Key key = Key::kNone;
  uint32_t codepoint = 0;
  bool ctrl = false;
  bool shift = false;
  int clicks = 1;
};

enum class Cursor { kArrow, kIBeam, kSizeNS };

// The border under a point, by which the user resizes the window.
enum class FrameEdge {
  kNone,
  kLeft,
  kRight,
  kTop,
  kBottom,
  kTopLeft,
  kTopRight,
  kBottomLeft,
  kBottomRight,
};
