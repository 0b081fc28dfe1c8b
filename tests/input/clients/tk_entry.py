# A Tk Entry that writes its text as a line to the file named by argv[2] at each Enter, and
# empties itself. Window title: argv[1].
import sys
import tkinter as tk

out = open(sys.argv[2], "a", encoding="utf-8")
root = tk.Tk()
root.title(sys.argv[1])
root.geometry("700x60+120+120")
entry = tk.Entry(root, width=70)
entry.pack(fill="x")
entry.focus_set()


def done(_event):
    # Tk hands characters outside the BMP over as surrogate pairs.
    text = entry.get().encode("utf-16", "surrogatepass").decode("utf-16")
    out.write(text + "\n")
    out.flush()
    entry.delete(0, "end")
    return "break"


entry.bind("<Return>", done)
root.mainloop()
