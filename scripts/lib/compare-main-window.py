#!/usr/bin/env python3
"""Compares two pictures of the main window's inside, one from X11 and one from Windows (Wine).

    compare-main-window.py X11.png OTHER.png

The two systems draw with other fonts and styles, so the pictures are not compared pixel by
pixel. What must agree, within a few pixels: the window's size, the sidebar's separators, the
ink (what differs from the background) of every sidebar button and of the version label, and the
rows of dark text in the content area. A label drawn empty, cut off or moved fails.
Prints what it measured; exits 1 with the differences when they are too large.
"""
import subprocess
import sys

SIDEBAR_W = 140
SEPARATOR = (0x63, 0x84, 0xB5)
SIZE_TOLERANCE = 2
PLACE_TOLERANCE = 8


class Picture:
    def __init__(self, path):
        # ImageMagick's binary PPM: header "P6 width height 255", then RGB bytes.
        data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True,
                              capture_output=True).stdout
        fields = []
        pos = 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            start = pos
            while not data[pos:pos + 1].isspace():
                pos += 1
            fields.append(data[start:pos])
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = data[pos + 1:]

    def at(self, x, y):
        i = 3 * (y * self.width + x)
        return self.pixels[i], self.pixels[i + 1], self.pixels[i + 2]


def distance(a, b):
    return sum(abs(p - q) for p, q in zip(a, b))


def separator_rows(pic):
    """The y of each run of rows that are the separator line across the sidebar."""
    rows = []
    for y in range(pic.height):
        xs = range(10, SIDEBAR_W - 10)
        if sum(distance(pic.at(x, y), SEPARATOR) <= 24 for x in xs) >= 0.9 * len(xs):
            if not rows or y - rows[-1][-1] > 1:
                rows.append([y])
            else:
                rows[-1].append(y)
    return [r[0] for r in rows]


def ink(pic, x0, x1, y0, y1):
    """Pixels that differ from the area's commonest colour: their count and bounding box."""
    counts = {}
    for y in range(y0, y1):
        for x in range(x0, x1):
            c = pic.at(x, y)
            counts[c] = counts.get(c, 0) + 1
    background = max(counts, key=counts.get)
    n = 0
    box = [x1, y1, x0 - 1, y0 - 1]
    for y in range(y0, y1):
        for x in range(x0, x1):
            if distance(pic.at(x, y), background) > 80:
                n += 1
                box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
    return n, box


def dark_text_rows(pic):
    """Runs of rows of the content area that hold dark pixels (text, the header's bar)."""
    runs = []
    for y in range(pic.height):
        dark = any(sum(pic.at(x, y)) < 400 for x in range(SIDEBAR_W + 10, pic.width - 10))
        if dark:
            if runs and y - runs[-1][1] <= 1:
                runs[-1][1] = y
            else:
                runs.append([y, y])
    return [(a + b) / 2 for a, b in runs if b - a >= 1]


def sidebar_areas(pic, separators):
    """The four sidebar buttons (above, between and below the separators) and the version label."""
    if len(separators) != 3:
        return None
    tops = [0] + [s + 3 for s in separators]
    height = separators[1] - separators[0] - 5
    areas = [(top, top + height) for top in tops]
    areas.append((pic.height - 60, pic.height))
    return areas


def main():
    x11, other = Picture(sys.argv[1]), Picture(sys.argv[2])
    faults = []
    print(f"size: X11 {x11.width}x{x11.height}, other {other.width}x{other.height}")
    if abs(x11.width - other.width) > SIZE_TOLERANCE or abs(x11.height - other.height) > SIZE_TOLERANCE:
        faults.append("the window's inside has another size")
        report(faults)
    seps = separator_rows(x11), separator_rows(other)
    print(f"sidebar separators at y: X11 {seps[0]}, other {seps[1]}")
    areas = sidebar_areas(x11, seps[0]), sidebar_areas(other, seps[1])
    if areas[0] is None or areas[1] is None:
        faults.append("the sidebar does not show its three separators")
        report(faults)
    for s0, s1 in zip(*seps):
        if abs(s0 - s1) > PLACE_TOLERANCE:
            faults.append(f"a separator is at y {s1}, on X11 at {s0}")
    names = ["작업표준 복사", "LOT 스캔 복사", "설정", "최소화", "version label"]
    for name, a0, a1 in zip(names, *areas):
        n0, b0 = ink(x11, 0, SIDEBAR_W, *a0)
        n1, b1 = ink(other, 0, SIDEBAR_W, *a1)
        print(f"{name}: ink X11 {n0} px in {b0}, other {n1} px in {b1}")
        if n1 < 0.3 * n0:
            faults.append(f"the sidebar's '{name}' is (nearly) blank: {n1} ink pixels, X11 {n0}")
            continue
        centre0, centre1 = (b0[0] + b0[2]) / 2, (b1[0] + b1[2]) / 2
        if abs(centre0 - centre1) > PLACE_TOLERANCE or abs(b0[3] - b1[3]) > PLACE_TOLERANCE:
            faults.append(f"the sidebar's '{name}' is drawn elsewhere: {b1}, on X11 {b0}")
    rows = dark_text_rows(x11), dark_text_rows(other)
    print(f"content text rows at y: X11 {rows[0]}, other {rows[1]}")
    if len(rows[0]) != len(rows[1]):
        faults.append(f"the content area has {len(rows[1])} rows of text, X11 {len(rows[0])}")
    else:
        for r0, r1 in zip(*rows):
            if abs(r0 - r1) > PLACE_TOLERANCE:
                faults.append(f"a content row is at y {r1}, on X11 at {r0}")
    report(faults)


def report(faults):
    for f in faults:
        print("DIFFERS: " + f, file=sys.stderr)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
