"""The virtual X server's screen: its frame buffer (an XWD file that Xvfb keeps under -fbdir) written
out as a PNG image, and key presses and window look-ups through xdotool."""

import os
import struct
import subprocess
import time
import zlib

XWD_HEADER = struct.Struct(">25I")


def xwd_to_png(xwd, png_path):
    """Writes the 24/32-bit XWD image xwd (bytes) as an RGB PNG file."""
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
        rows.append(b"\0" + bytes(rgb))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(png_path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(b"".join(rows), 6)))
        f.write(chunk(b"IEND", b""))


class Screen:
    """The display of this process (DISPLAY) with its frame buffer directory; images go to out_dir."""

    def __init__(self, fbdir, out_dir):
        self.fbdir = fbdir
        self.out_dir = out_dir
        os.makedirs(out_dir, exist_ok=True)

    def shot(self, name):
        """Saves the screen as <name>.png (after a moment for the last paint); the path."""
        time.sleep(0.5)
        with open(os.path.join(self.fbdir, "Xvfb_screen0"), "rb") as f:
            data = f.read()
        path = os.path.join(self.out_dir, name + ".png")
        xwd_to_png(data, path)
        return path

    @staticmethod
    def xdotool(*args, timeout=20):
        return subprocess.run(["xdotool"] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              timeout=timeout)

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
