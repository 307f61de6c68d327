#!/usr/bin/env python3
"""Writes a tree of BMP files for the scale-out check, and its manifest.

    make-tree.py ROOT COUNT [--large] [--no-line-breaks]

Small files (the default) are 1-, 8-, 24- and 32-bit images of at most 48 x 32
pixels, in folders and under names with spaces, quotes, non-ASCII letters, a
line break and a byte that is not UTF-8, with the same file names in several
folders; a few are cut short (read, with a warning) and four are refused (not
a BMP file, empty, cut inside the headers, 7 bits per pixel). Large files are
24-bit images of 512 x 512 pixels under plain names, for a task that runs long
enough to be stopped. --no-line-breaks leaves out the folder whose name holds
a line break, which GNU parallel cannot copy.

ROOT/../NAME.manifest (NAME being ROOT's last part) gets one line per file,
"EXPECTED<TAB>HEX", EXPECTED being framed, cut or refused and HEX the file's
path below ROOT, its bytes in hexadecimal.
"""
import os
import random
import struct
import sys

FOLDERS = [b"2019", b"2020", b"2020/summer", b"my trips", "l'\u00e9t\u00e9".encode(), b'say "cheese"',
           "\u65e5\u672c".encode(), b"odd\nline", b"latin1 \xe9t\xe9"]
STEMS = [b"img", b"my holiday", b"it's", "caf\u00e9".encode(), b'a "quoted" one', b"-dash"]
DEPTHS = [1, 8, 24, 32]


def bmp(width, height, depth, rng):
    row = (depth * width + 31) // 32 * 4
    colours = 1 << depth if depth <= 8 else 0
    palette = b"".join(bytes([rng.randrange(256), rng.randrange(256), rng.randrange(256), 0]) for _ in range(colours))
    pixels = rng.randbytes(row * height)
    offset = 14 + 40 + len(palette)
    size = offset + len(pixels)
    header = b"BM" + struct.pack("<IHHI", size, 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, depth, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + palette + pixels


def depth7(rng):
    data = bmp(4, 4, 8, rng)
    return data[:28] + struct.pack("<H", 7) + data[30:]  # biBitCount 7: no such depth


def small_tree(count, rng, folders):
    files = []
    for n in range(count):
        folder = folders[n % len(folders)]
        # Every name turns up in several folders.
        name = STEMS[n // len(folders) % len(STEMS)] + b" %04d.bmp" % (n // (len(folders) * len(STEMS)))
        path = folder + b"/" + name
        depth = DEPTHS[n % len(DEPTHS)]
        cut = n % 97 == 13
        data = bmp(rng.randint(1, 48), rng.randint(2 if cut else 1, 32), depth, rng)
        expected = b"framed"
        if cut:  # ends inside the first half of the rows
            offset = struct.unpack_from("<I", data, 10)[0]
            data = data[:offset + (len(data) - offset) // 2 - 1]
            expected = b"cut"
        files.append((path, data, expected))
    refused = [
        (b"2019/notes.bmp", b"these are notes, not a picture\n"),
        (b"my trips/empty.bmp", b""),
        ("\u65e5\u672c/seven bits.bmp".encode(), depth7(rng)),
        (b"2020/summer/header only.bmp", bmp(8, 8, 24, rng)[:20]),
    ]
    files += [(path, data, b"refused") for path, data in refused]
    return files


def large_tree(count, rng):
    image = bmp(512, 512, 24, rng)
    files = []
    for n in range(count):
        # Each file its own bytes: one patch of the rows differs from file to file.
        data = bytearray(image)
        data[1000:1008] = struct.pack("<Q", n)
        files.append((b"part%d/large %04d.bmp" % (n % 4, n), bytes(data), b"framed"))
    return files


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    root, count = os.fsencode(args[0]), int(args[1])
    rng = random.Random(22)
    folders = [f for f in FOLDERS if b"\n" not in f] if "--no-line-breaks" in sys.argv else FOLDERS
    files = large_tree(count, rng) if "--large" in sys.argv else small_tree(count, rng, folders)
    lines = []
    for path, data, expected in files:
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as out:
            out.write(data)
        lines.append(expected + b"\t" + path.hex().encode() + b"\n")
    with open(os.path.normpath(root) + b".manifest", "wb") as manifest:
        manifest.writelines(lines)


if __name__ == "__main__":
    main()
