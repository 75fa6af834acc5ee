"""The service's small brand image, drawn here so the stand-in needs no binary file."""

import struct
import zlib

# The four-pointed star of the brand mark, on a 40 by 40 grid.
_STAR = [(20, 3.5), (24.15, 15.85), (36.5, 20), (24.15, 24.15),
         (20, 36.5), (15.85, 24.15), (3.5, 20), (15.85, 15.85)]
_BRASS = (0xBD, 0x8D, 0x2B, 0xFF)
_CLEAR = (0, 0, 0, 0)


def _inside(x, y, polygon):
    """Even-odd rule: count the edges a ray to the right crosses."""
    crossings = 0
    for (x1, y1), (x2, y2) in zip(polygon, polygon[1:] + polygon[:1]):
        if (y1 > y) != (y2 > y):
            if x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
                crossings += 1
    return crossings % 2 == 1


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def star_png(size=48):
    """An RGBA PNG of the star, `size` pixels square."""
    scale = 40 / size
    rows = []
    for row in range(size):
        pixels = bytearray([0])  # filter type: none
        for column in range(size):
            inside = _inside((column + 0.5) * scale, (row + 0.5) * scale, _STAR)
            pixels.extend(_BRASS if inside else _CLEAR)
        rows.append(bytes(pixels))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n"
            + _chunk(b"IHDR", header)
            + _chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
            + _chunk(b"IEND", b""))
