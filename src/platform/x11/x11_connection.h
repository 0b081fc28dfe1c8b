#pragma once

#include <X11/Xlib.h>

#include <string>

namespace quarnel {

// A private connection to the X server named by DISPLAY. Each part of the backend has its
// own, so that no call ever shares a connection with the GUI toolkit's.
class X11Connection {
 public:
  X11Connection();  // InputError when the server cannot be reached
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  Display* get() const { return display_; }

  // For a connection whose requests are sent without waiting for the server's answer: errors
  // that come back later, outside any trap, are kept for check_late_errors() instead of going
  // to the handler installed before ours.
  void keep_late_errors();
  // Throws InputError naming `what` when an error has come back since the last check, without
  // waiting for anything the server has not sent yet.
  void check_late_errors(const char* what);
  Window root() const { return DefaultRootWindow(display_); }

 private:
  Display* display_ = nullptr;
};

// Catches the X protocol errors that requests on one connection raise on this thread while
// the trap lives; errors on other connections go to the handler installed before ours (Xlib's
// default one ends the process, which must not happen for a failed synthetic click).
class X11ErrorTrap {
 public:
  explicit X11ErrorTrap(Display* display);
  ~X11ErrorTrap();
  X11ErrorTrap(const X11ErrorTrap&) = delete;
  X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

  // Waits until the server has handled every request so far, then throws InputError naming
  // `what` if one of them failed. Clears the recorded error.
  void sync_and_check(const char* what);
  // Like sync_and_check without the round trip of its own, right after a request that waited
  // for its reply: the server answers in order, so every earlier error has come by then.
  void check(const char* what);
  // Like sync_and_check, but only tells.
  bool sync_and_failed();
  // Like check, but only tells.
  bool failed();

 private:
  friend int x11_trap_handler(Display*, XErrorEvent*);
  Display* display_;
  X11ErrorTrap* outer_;
  int error_code_ = 0;
  int request_code_ = 0;
};

}  // namespace quarnel
