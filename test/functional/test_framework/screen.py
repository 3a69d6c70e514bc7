"""The virtual X server's screen: its frame buffer (an XWD file that Xvfb keeps under -fbdir) read as
pixels or written out as a PNG image, and key presses and window look-ups through xdotool."""

import os
import struct
import subprocess
import time
import zlib

XWD_HEADER = struct.Struct(">25I")


class Frame:
    """One RGB image: width, height and rows of 3 bytes per pixel (R, G, B)."""

    def __init__(self, width, height, rows):
        self.width = width
        self.height = height
        self.rows = rows

    def pixel(self, x, y):
        row = self.rows[y]
        return row[3 * x], row[3 * x + 1], row[3 * x + 2]

    def pixels(self, left, top, right, bottom):
        """The (r, g, b) of every pixel of the rectangle [left, right) x [top, bottom), cut to the image."""
        for y in range(max(top, 0), min(bottom, self.height)):
            for x in range(max(left, 0), min(right, self.width)):
                yield self.pixel(x, y)

    def count(self, geometry, matches):
        """How many pixels of the window geometry (left, top, width, height) match(r, g, b)."""
        left, top, width, height = geometry
        return sum(1 for rgb in self.pixels(left, top, left + width, top + height) if matches(*rgb))


def error_box_drawn(frame, geometry):
    """Whether the frame shows an error box at the window geometry: the red of its critical icon and the blue
    of its default button, which the window under a box that is mapped but not drawn shows neither of."""
    red = frame.count(geometry, lambda r, g, b: r >= 160 and g <= 90 and b <= 90)
    blue = frame.count(geometry, lambda r, g, b: b >= 160 and r <= 60 and 60 <= g <= 140)
    return red >= 100 and blue >= 300


def xwd_to_frame(xwd):
    """The 24/32-bit XWD image xwd (bytes) as a Frame."""
    fields = XWD_HEADER.unpack_from(xwd, 0)
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line, ncolors = fields[7], fields[11], fields[12], fields[19]
    if bits_per_pixel != 32:
        raise ValueError("frame buffer of %d bits per pixel" % bits_per_pixel)
    start = header_size + 12 * ncolors
    rows = []
    for y in range(height):
        line = xwd[start + y * bytes_per_line:start + y * bytes_per_line + 4 * width]
        if byte_order == 0:  # least significant byte first: B, G, R, unused
            b, g, r = line[0::4], line[1::4], line[2::4]
        else:
            r, g, b = line[1::4], line[2::4], line[3::4]
        rgb = bytearray(3 * width)
        rgb[0::3], rgb[1::3], rgb[2::3] = r, g, b
        rows.append(bytes(rgb))
    return Frame(width, height, rows)


def frame_to_png(frame, png_path):
    """Writes the Frame as an RGB PNG file."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(png_path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", frame.width, frame.height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(b"".join(b"\0" + row for row in frame.rows), 6)))
        f.write(chunk(b"IEND", b""))



class Screen:
    """The display of this process (DISPLAY) with its frame buffer directory; images go to out_dir."""

    def __init__(self, fbdir, out_dir):
        self.fbdir = fbdir
        self.out_dir = out_dir
        os.makedirs(out_dir, exist_ok=True)

    def grab(self):
        """The screen as it is now, as a Frame."""
        with open(os.path.join(self.fbdir, "Xvfb_screen0"), "rb") as f:
            return xwd_to_frame(f.read())

    def shot(self, name, frame=None):
        """Saves the screen (after a moment for the last paint), or the frame given, as <name>.png; the path."""
        if frame is None:
            time.sleep(0.5)
            frame = self.grab()
        path = os.path.join(self.out_dir, name + ".png")
        frame_to_png(frame, path)
        return path

    def geometry(self, window):
        """The window's inside on the screen as (left, top, width, height); the server runs no window manager."""
        out = self.xdotool("getwindowgeometry", "--shell", window).stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    @staticmethod
    def xdotool(*args, timeout=20):
        return subprocess.run(["xdotool"] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              timeout=timeout)

    def drawn(self, window, looks_right, timeout=20):
        """Waits until the screen shows window as looks_right(frame, geometry) says it should; whether it did
        (a window is mapped before it is painted)."""
        deadline = time.monotonic() + timeout
        while True:
            if looks_right(self.grab(), self.geometry(window)):
                return True
            if time.monotonic() > deadline:
                return False
            time.sleep(0.3)

    def find(self, name, timeout=30):
        """The id of a visible window whose title matches the regular expression name, or None."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.xdotool("search", "--onlyvisible", "--name", name).stdout.split()
            if found:
                return found[-1]
            time.sleep(0.2)
        return None

    def keys(self, window, *keys):
        """Focuses window and types the key names (such as "Return" or "ctrl+shift+i")."""
        self.xdotool("windowfocus", "--sync", window)
        for key in keys:
            self.xdotool("key", "--clearmodifiers", key)
            time.sleep(0.2)
