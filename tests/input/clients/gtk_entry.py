# A GTK 3 Entry that writes its text as a line to the file named by argv[2] at each Enter,
# and empties itself. Window title: argv[1].
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

out = open(sys.argv[2], "a", encoding="utf-8")
window = Gtk.Window(title=sys.argv[1])
window.set_default_size(700, 60)
window.move(120, 120)
entry = Gtk.Entry()
window.add(entry)


def done(widget):
    out.write(widget.get_text() + "\n")
    out.flush()
    widget.set_text("")


entry.connect("activate", done)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
