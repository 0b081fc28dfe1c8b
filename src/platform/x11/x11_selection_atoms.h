#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quarnel {

// The atoms of the clipboard's conversations, interned once per connection.
struct X11SelectionAtoms {
  explicit X11SelectionAtoms(Display* display)
      : clipboard(XInternAtom(display, "CLIPBOARD", False)),
        targets(XInternAtom(display, "TARGETS", False)),
        timestamp(XInternAtom(display, "TIMESTAMP", False)),
        multiple(XInternAtom(display, "MULTIPLE", False)),
        atom_pair(XInternAtom(display, "ATOM_PAIR", False)),
        incr(XInternAtom(display, "INCR", False)),
        utf8_string(XInternAtom(display, "UTF8_STRING", False)),
        text(XInternAtom(display, "TEXT", False)),
        compound_text(XInternAtom(display, "COMPOUND_TEXT", False)),
        stamp(XInternAtom(display, "QUARNEL_TIME", False)) {}

  Atom clipboard;
  Atom targets;
  Atom timestamp;
  Atom multiple;
  Atom atom_pair;
  Atom incr;
  Atom utf8_string;
  Atom string = XA_STRING;
  Atom text;
  Atom compound_text;
  Atom stamp;  // our own property whose empty appends tell the server's time
};

}  // namespace quarnel
