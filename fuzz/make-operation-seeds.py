#!/usr/bin/env python3
"""Writes the seed scripts of ImageOperationsFuzzer into
fuzz/seeds/ImageOperationsFuzzer/ (see the README.md there for what each one
exercises, and the top of ImageOperationsFuzzer.cpp for the script format).

Each value is written as FuzzInput reads it: a value in [lo, hi] as itself,
in the fewest little-endian two's-complement bytes holding both lo and hi.
Only the standard library."""
import os
import struct

MAX_SIDE = 40


def in_range(value, lo, hi):
    assert lo <= value <= hi
    width = next(w for w in (1, 2, 4) if all(-(1 << (8 * w - 1)) <= v < 1 << (8 * w - 1) for v in (lo, hi)))
    return value.to_bytes(width, "little", signed=True)


def row_bytes(depth, width):
    return (depth * width + 7) // 8


class Script:
    """Operations in the fuzz target's encoding; follows the image's depth and
    width, since Nearest and RoundTripRow read nothing at some depths and the
    length of a row depends on both."""

    def __init__(self):
        self.data = bytearray()
        self.steps = 0
        self.depth, self.width = 24, 1  # a new BMPImage

    def op(self, code):
        self.steps += 1
        assert self.steps <= 64, "the target runs at most 64 steps"
        self.data += in_range(code, 0, 6)

    def set_depth(self, bits):
        self.op(0)
        self.data += in_range(bits, -1, 33)
        if bits in (1, 4, 8, 16, 24, 32):
            self.depth = bits
        return self

    def set_size(self, width, height):
        self.op(1)
        self.data += in_range(width, -1, MAX_SIDE) + in_range(height, -1, MAX_SIDE)
        if width >= 1 and height >= 1:
            self.width = width
        return self

    def set_pixel(self, x, y, bgra):
        self.op(2)
        self.data += struct.pack("<ii", x, y) + bytes(bgra)
        return self

    def set_palette(self, index, bgra):
        self.op(3)
        self.data += in_range(index, -2, 260) + bytes(bgra)
        return self

    def nearest(self, bgra):
        assert self.depth in (1, 4, 8), "Nearest reads nothing at this depth"
        self.op(4)
        self.data += bytes(bgra)
        return self

    def row(self, y, length, pattern):
        """Row y through its codec; the bytes repeat pattern, length of them."""
        assert self.depth in (1, 4, 8, 24, 32), "RoundTripRow reads nothing at this depth"
        self.op(5)
        needed = row_bytes(self.depth, self.width)
        self.data += in_range(y, -2, MAX_SIDE + 2) + in_range(length, -1, needed + 3)
        self.data += bytes(pattern[i % len(pattern)] for i in range(max(0, length)))
        return self

    def full_row(self, y, pattern):
        return self.row(y, row_bytes(self.depth, self.width), pattern)

    def save_and_load(self):
        self.op(6)
        return self


def depths():
    s = Script()
    for bits in (-1, 0, 2, 3, 33):  # refused: nothing changes
        s.set_depth(bits)
    s.set_size(3, 2).set_pixel(1, 1, (10, 200, 30, 40))
    for bits in (1, 4, 8, 16, 24, 32, 8, 1):  # every depth, and back to a palette
        s.set_depth(bits).save_and_load()
    return s


def size_and_pixels():
    s = Script().set_depth(32)
    s.set_size(5, 3)
    for width, height in ((0, 3), (3, 0), (-1, 2), (2, -1), (-1, -1)):  # refused: size kept
        s.set_size(width, height)
    s.set_size(MAX_SIDE, MAX_SIDE).set_size(1, 1).set_size(5, 3)
    for x, y in ((0, 0), (4, 2), (2, 1)):
        s.set_pixel(x, y, (x * 40, y * 80, 255 - x, 128 + y))
    for x, y in ((-7, 1), (100, -100), (-2**31, 2**31 - 1), (2**31 - 1, -2**31)):  # clamped to an edge
        s.set_pixel(x, y, (x & 0xFF, y & 0xFF, 0x5A, 0xA5))
    s.save_and_load()
    s.set_depth(16).set_pixel(3, 1, (0xFF, 0x07, 0x81, 0x33)).save_and_load()  # low 3 bits, alpha lost
    s.set_depth(24).save_and_load()  # alpha lost
    return s


def palette_and_nearest():
    s = Script().set_depth(1)
    s.set_palette(0, (0, 0, 0, 0)).set_palette(1, (250, 250, 250, 9))
    for index in (2, -1, -2, 260):  # refused
        s.set_palette(index, (1, 2, 3, 4))
    s.nearest((0, 0, 0, 0)).nearest((255, 255, 255, 0)).nearest((125, 125, 125, 0))
    s.set_palette(1, (0, 0, 0, 0)).nearest((90, 90, 90, 0))  # a tie: the first entry wins
    s.set_depth(4).set_palette(15, (12, 34, 56, 0)).set_palette(16, (1, 1, 1, 1))
    s.nearest((12, 34, 57, 0)).nearest((0, 0, 0, 255))
    s.set_depth(8)
    for index in (0, 128, 255, 256, 260):
        s.set_palette(index, (index & 0xFF, 0x40, 0x80, 0))
    s.nearest((255, 64, 128, 0)).nearest((7, 7, 7, 7))
    s.set_size(4, 4)
    for i in range(4):
        s.set_pixel(i, i, (i * 60, 255 - i * 60, 40, 0))
    s.save_and_load()  # pixels become their nearest entries
    s.set_depth(24).set_palette(0, (1, 2, 3, 4))  # no palette: refused
    return s


def rows_paletted():
    s = Script()
    for depth in (1, 4, 8):
        s.set_depth(depth).set_size(9, 3)  # 9 pixels: a partial byte at depths 1 and 4
        needed = row_bytes(depth, 9)
        s.full_row(1, (0x5A, 0xC3, 0x0F, 0xF0, 0x81))
        s.row(0, needed + 3, (0xFF, 0x00))  # longer than needed
        s.row(-2, needed - 1, (0x33,))  # short: refused, nothing changes
        s.row(MAX_SIDE + 2, -1, ())  # y clamped; no bytes at all: refused
        s.full_row(MAX_SIDE + 2, (0x77,))  # y clamped to the last row
        s.save_and_load()
    return s


def rows_direct():
    s = Script()
    for depth in (24, 32):
        s.set_depth(depth).set_size(7, 2)
        needed = row_bytes(depth, 7)
        s.full_row(0, (0x10, 0x20, 0x30, 0x40, 0x50))
        s.row(1, needed + 2, (0xEE, 0x01))
        s.row(1, needed - 1, (0x99,))  # short: refused
        s.row(-2, 0, ())
        s.save_and_load()
    # 40 pixels at 32 bits: 160 row bytes, so the length takes two bytes.
    s.set_size(MAX_SIDE, 2).full_row(1, tuple(range(7, 256, 9)))
    s.row(0, row_bytes(32, MAX_SIDE) + 3, (0xAB, 0xCD, 0xEF))
    s.save_and_load()
    s.set_depth(16)  # no row codec at 16 bits: RoundTripRow reads nothing
    s.op(5)
    s.save_and_load()
    return s


def wrapping_and_truncated():
    """Raw bytes out of every range, then an input that ends inside an operation."""
    data = bytearray()
    data += bytes([7, 0x7F])  # op 7 wraps to 0, SetDepth; 127 wraps to 22: refused
    data += bytes([0xFF])  # op -1 wraps to 6: SaveAndLoad
    data += bytes([1, 0x80, 0x7F])  # SetDimensions: -128 and 127 wrap to 40 x 1
    data += bytes([8, 0xC8])  # op 8 wraps to 1, SetDimensions: -56 wraps to 28, the height is missing: 0, refused
    data += bytes([2, 1, 0, 0])  # SetPixel: the input ends inside x; x = 1, y and the colour read as zeros
    return bytes(data)


SEEDS = {
    "depths.ops": depths,
    "size-and-pixels.ops": size_and_pixels,
    "palette-and-nearest.ops": palette_and_nearest,
    "rows-paletted.ops": rows_paletted,
    "rows-direct.ops": rows_direct,
    "wrapping-and-truncated.ops": wrapping_and_truncated,
}


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds", "ImageOperationsFuzzer")
    os.makedirs(folder, exist_ok=True)
    for name, make in SEEDS.items():
        script = make()
        data = script if isinstance(script, bytes) else bytes(script.data)
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
