#!/usr/bin/env python3
"""Writes the variant files of this folder, their references and manifest.tsv.

Run from anywhere: python3 tests/corpus/variants/make-variants.py. Needs ImageMagick 6
(/usr/bin/convert), GraphicsMagick (gm) and g++; Pillow, when importable, cross-checks the
references of the files that are not RLE (on RLE streams made here Pillow 9.4 gives other pixels,
where ImageMagick's match the plain files the streams were made from). The files the image tools cannot write are made from files they wrote with the
tests' own encoders (encode-variant.cpp over tests/VariantEncoders.h). Every reference is
ImageMagick's decoding of the file (or, where this ImageMagick misreads the header, of its plain
twin), as binary PPM; pixels an RLE stream leaves unset are found by the small stream walker
below and stored as a PBM mask (1 = unset).
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.dirname(HERE)
TESTS = os.path.dirname(CORPUS)
ROOT = os.path.dirname(TESTS)
CONVERT = "/usr/bin/convert"
GM = "gm"


def run(*args):
    subprocess.run(args, check=True)


def u16(b, at):
    return struct.unpack_from("<H", b, at)[0]


def u32(b, at):
    return struct.unpack_from("<I", b, at)[0]


def i32(b, at):
    return struct.unpack_from("<i", b, at)[0]


def unset_pixels(path):
    """The pixels an RLE8 or RLE4 stream never sets, as a set of (x, y), y counted from the top;
    None when the file is not RLE. Runs past a row's end are clipped, rows past the last ignored,
    and the walk stops where the data or the stream ends."""
    b = open(path, "rb").read()
    size = u32(b, 14)
    if size < 40:
        return None
    width, height, depth, compression = i32(b, 18), i32(b, 22), u16(b, 28), u32(b, 30)
    if compression not in (1, 2) or height <= 0:
        return None
    at = u32(b, 10)
    x = y = 0
    seen = set()

    def put(count, pixel):
        nonlocal x
        for i in range(count):
            if x < width and y < height:
                seen.add((x, y))
            x += 1

    while at + 1 < len(b) and y < height:
        first, second = b[at], b[at + 1]
        at += 2
        if first > 0:
            put(first, second)
        elif second == 0:
            x, y = 0, y + 1
        elif second == 1:
            break
        elif second == 2:
            if at + 1 >= len(b):
                break
            x, y = x + b[at], y + b[at + 1]
            at += 2
        else:
            count = second
            data = count if depth == 8 else (count + 1) // 2
            if at + data > len(b):
                break
            put(count, 0)
            at += data + (data % 2)
    return {(px, height - 1 - py) for py in range(height) for px in range(width) if (px, py) not in seen}


def write_pbm(path, width, height, pixels):
    rows = bytearray()
    for y in range(height):
        row = bytearray((width + 7) // 8)
        for x in range(width):
            if (x, y) in pixels:
                row[x // 8] |= 0x80 >> (x % 8)
        rows += row
    with open(path, "wb") as out:
        out.write(b"P4\n%d %d\n" % (width, height) + bytes(rows))


def read_ppm(path):
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    return int(fields[1]), int(fields[2]), data[at + 1:]


def field_slack(mask):
    bits = bin(mask).count("1")
    return 0 if bits == 8 else 1 if bits > 8 else 1 << (8 - bits)


def mask_slack(path):
    """One step of the narrowest red, green or blue field that is not 8 bits wide, at 16 and 32
    bits with masks; 0 otherwise."""
    b = open(path, "rb").read()
    if u32(b, 14) < 40 or u32(b, 30) not in (3, 6):
        return 0
    if u16(b, 28) == 16:
        return 8
    return max(field_slack(u32(b, at)) for at in (54, 58, 62))


def pillow_disagreements(path, reference, slack, unset):
    try:
        from PIL import Image
    except ImportError:
        return None
    try:
        image = Image.open(path).convert("RGB")
    except Exception:
        return None
    width, height, rgb = read_ppm(reference)
    if image.size != (width, height):
        return "size %s against %dx%d" % (image.size, width, height)
    pillow = image.tobytes()
    bad = 0
    for y in range(height):
        for x in range(width):
            if (x, y) in unset:
                continue
            at = 3 * (y * width + x)
            if any(abs(pillow[at + i] - rgb[at + i]) > slack for i in range(3)):
                bad += 1
    return bad


# name, how it is made, kind, note. A command's "{out}" is the file; "{plain_*}" the plain
# files ImageMagick wrote, in the scratch folder.
MADE = [
    ("im_rle8_bmp3.bmp", ["im", "{src}", "-colors", "64", "-compress", "RLE", "BMP3:{out}"], "rle8",
     "ImageMagick, -colors 64 -compress RLE BMP3: 40-byte header"),
    ("im_rle8_bmp4.bmp", ["im", "{src}", "-colors", "200", "-compress", "RLE", "BMP:{out}"], "rle8",
     "ImageMagick, -colors 200 -compress RLE: 124-byte header"),
    ("im_rle8_16colours.bmp", ["im", "{src}", "-colors", "16", "-compress", "RLE", "BMP3:{out}"], "rle8",
     "ImageMagick, -colors 16 -compress RLE BMP3: 8 bits, long runs"),
    ("gm_rle8.bmp", ["gm", "{src}", "-colors", "100", "BMP:{out}"], "rle8",
     "GraphicsMagick, -colors 100, its default for palette images: 108-byte header"),
    ("enc_rle4.bmp", ["enc", "rle", "{plain_d4}", "{out}"], "rle4",
     "test encoder from ImageMagick's 4-bit file (no tool here writes RLE4): runs, absolute runs"),
    ("enc_rle4_deltas.bmp", ["enc", "rle", "{plain_d4}", "{out}", "deltas"], "rle4",
     "test encoder, RLE4 with deltas and early ends of line over the palette index of white"),
    ("enc_rle8_deltas.bmp", ["enc", "rle", "{plain_d8}", "{out}", "deltas"], "rle8",
     "test encoder, RLE8 with deltas and early ends of line over the palette index of white"),
    ("im_os2v1_d1.bmp", ["im", "{src}", "-monochrome", "BMP2:{out}"], "os2v1",
     "ImageMagick, -monochrome BMP2: 12-byte header, 1 bit"),
    ("im_os2v1_d4.bmp", ["im", "{src}", "-colors", "16", "BMP2:{out}"], "os2v1",
     "ImageMagick, -colors 16 BMP2: 12-byte header, 4 bits"),
    ("im_os2v1_d8.bmp", ["im", "{src}", "-colors", "200", "BMP2:{out}"], "os2v1",
     "ImageMagick, -colors 200 BMP2: 12-byte header, 8 bits, 256 three-byte entries"),
    ("im_os2v1_d24.bmp", ["im", "{src}", "-type", "TrueColor", "BMP2:{out}"], "os2v1",
     "ImageMagick, -type TrueColor BMP2: 12-byte header, 24 bits"),
    ("gm_os2v1_d8.bmp", ["gm", "{src}", "-colors", "100", "BMP2:{out}"], "os2v1",
     "GraphicsMagick, -colors 100 BMP2: 12-byte header, 8 bits"),
    ("enc_os2v2_16_d8.bmp", ["enc", "os2v2", "{plain_d8}", "{out}", "16"], "os2v2",
     "test encoder, 16-byte OS/2 2.x header from ImageMagick's 8-bit file; reference from its plain twin"),
    ("enc_os2v2_24_d4.bmp", ["enc", "os2v2", "{plain_d4}", "{out}", "24"], "os2v2",
     "test encoder, 24-byte OS/2 2.x header from ImageMagick's 4-bit file; reference from its plain twin"),
    ("enc_os2v2_36_d24.bmp", ["enc", "os2v2", "{plain_d24}", "{out}", "36"], "os2v2",
     "test encoder, 36-byte OS/2 2.x header from ImageMagick's 24-bit file"),
    ("enc_os2v2_39_d1.bmp", ["enc", "os2v2", "{plain_d1}", "{out}", "39"], "os2v2",
     "test encoder, 39-byte OS/2 2.x header from ImageMagick's 1-bit file"),
    ("im_masks32_argb.bmp", ["im", "{srca}", "-define", "bmp:subtype=ARGB8888", "BMP:{out}"], "masks32",
     "ImageMagick, -define bmp:subtype=ARGB8888: 124-byte header, standard masks with alpha"),
    ("gm_masks32_alpha.bmp", ["gm", "{srca}", "BMP:{out}"], "masks32",
     "GraphicsMagick, its default for an image with alpha: 108-byte header, standard masks with alpha"),
    ("enc_masks32_10_10_10_2.bmp",
     ["enc", "masks", "{plain_d32}", "{out}", "0x3FF00000", "0x000FFC00", "0x000003FF", "0xC0000000", "56", "3"],
     "masks32", "test encoder, 56-byte header: 10-bit colour, 2-bit alpha"),
    ("enc_masks32_alphabitfields.bmp",
     ["enc", "masks", "{plain_d32}", "{out}", "0x0FF00000", "0x0003FC00", "0x000000FF", "0xF0000000", "40", "6"],
     "masks32", "test encoder, compression 6: four masks after a 40-byte header, 4-bit alpha; reference from "
     "its plain twin (this ImageMagick does not read compression 6)"),
    ("enc_masks32_bgra.bmp",
     ["enc", "masks", "{plain_d32}", "{out}", "0x0000FF00", "0x00FF0000", "0xFF000000", "0x000000FF", "124", "3"],
     "masks32", "test encoder, 124-byte header: channels in the reverse byte order, alpha lowest"),
    ("enc_masks32_565.bmp",
     ["enc", "masks", "{plain_d32}", "{out}", "0xF800", "0x07E0", "0x001F", "0", "40", "3"],
     "masks32", "test encoder, masks after a 40-byte header: 5-6-5 in 32 bits, no alpha mask"),
    ("enc_masks32_standard_52.bmp",
     ["enc", "masks", "{plain_d32}", "{out}", "0x00FF0000", "0x0000FF00", "0x000000FF", "0", "52", "3"],
     "masks32", "test encoder, standard masks inside a 52-byte header, no alpha mask: the fourth byte passes"),
    ("enc_topdown_d1.bmp", ["enc", "topdown", "{plain_d1}", "{out}"], "topdown",
     "test encoder, ImageMagick's 1-bit file with its rows top-down (no tool here writes them)"),
    ("enc_topdown_d4.bmp", ["enc", "topdown", "{plain_d4}", "{out}"], "topdown",
     "test encoder, ImageMagick's 4-bit file top-down"),
    ("enc_topdown_d8.bmp", ["enc", "topdown", "{plain_d8}", "{out}"], "topdown",
     "test encoder, ImageMagick's 8-bit file top-down"),
    ("enc_topdown_d16_565.bmp", ["enc", "topdown", "{plain_d16}", "{out}"], "topdown",
     "test encoder, ImageMagick's 16-bit 5-6-5 file (124-byte header, compression 3) top-down"),
    ("enc_topdown_d24.bmp", ["enc", "topdown", "{plain_d24}", "{out}"], "topdown",
     "test encoder, ImageMagick's 24-bit file top-down"),
    ("enc_topdown_d32.bmp", ["enc", "topdown", "{plain_d32}", "{out}"], "topdown",
     "test encoder, ImageMagick's 32-bit file (BI_RGB, alpha) top-down"),
    ("enc_topdown_masks32.bmp", ["enc", "topdown", "{variants}/im_masks32_argb.bmp", "{out}"], "topdown",
     "test encoder, im_masks32_argb.bmp top-down: masks and negative height"),
]

# Files of the shared corpus (already in tests/corpus) that are variants: path, kind, expect, note.
CORPUS_FILES = [
    ("bmpsuite/g/pal4rle.bmp", "rle4", "frames", "the suite's RLE4 file"),
    ("bmpsuite/g/pal8rle.bmp", "rle8", "frames", "the suite's RLE8 file"),
    ("bmpsuite/g/pal8os2.bmp", "os2v1", "frames", "the suite's OS/2 1.x file"),
    ("bmpsuite/g/pal8topdown.bmp", "topdown", "frames", "the suite's top-down 8-bit file"),
    ("bmpsuite/g/rgb32bf.bmp", "masks32", "frames", "the suite's 32-bit file with unusual masks"),
    ("bmpsuite/g/rgb32bfdef.bmp", "masks32", "frames", "the suite's 32-bit file with standard masks"),
    ("bmpsuite/b/badrle.bmp", "rle8", "frames", "damaged RLE8: the stream ends the image early"),
    ("bmpsuite/b/badrlebis.bmp", "rle8", "frames", "damaged RLE8"),
    ("bmpsuite/b/badrleter.bmp", "rle8", "frames", "damaged RLE8"),
    ("bmpsuite/b/badrle4.bmp", "rle4", "frames", "damaged RLE4"),
    ("bmpsuite/b/badrle4bis.bmp", "rle4", "frames", "damaged RLE4"),
    ("bmpsuite/b/badrle4ter.bmp", "rle4", "frames", "damaged RLE4"),
    ("bmpsuite/b/rletopdown.bmp", "rle8", "refused", "RLE with a negative height stays refused"),
    ("peers/gm_d8_default.bmp", "rle8", "frames", "GraphicsMagick's default 8-bit file"),
    ("peers/im_d4_rle.bmp", "rle8", "frames", "ImageMagick asked for RLE at 16 colours"),
    ("peers/im_d8_bmp3.bmp", "rle8", "frames", "ImageMagick's BMP3 8-bit file"),
    ("peers/im_d8_default.bmp", "rle8", "frames", "ImageMagick's default 8-bit file"),
    ("peers/gm_d8_bmp2.bmp", "os2v1", "frames", "GraphicsMagick BMP2 8-bit"),
    ("peers/gm_d24_bmp2.bmp", "os2v1", "frames", "GraphicsMagick BMP2 24-bit"),
    ("peers/im_d24_bmp2.bmp", "os2v1", "frames", "ImageMagick BMP2 24-bit"),
    ("peers/gm_d32_default.bmp", "masks32", "frames", "GraphicsMagick's default 32-bit file"),
    ("peers/im_d32_default.bmp", "masks32", "frames", "ImageMagick's default 32-bit file"),
]


def main():
    scratch = tempfile.mkdtemp(prefix="make-variants-")
    try:
        build(scratch)
    finally:
        shutil.rmtree(scratch)


def build(scratch):
    encoder = os.path.join(scratch, "encode-variant")
    run("g++", "-std=c++17", "-O1", "-I", TESTS, "-I", os.path.join(ROOT, "bmp"),
        os.path.join(HERE, "encode-variant.cpp"), "-o", encoder)
    names = {"variants": HERE, "src": os.path.join(scratch, "src.png"), "srca": os.path.join(scratch, "srca.png")}
    # A picture with flat areas (runs), a gradient and a diagonal line; and the same with alpha.
    run(CONVERT, "-size", "61x29", "gradient:navy-gold", "-fill", "crimson", "-draw", "circle 18,14 18,4",
        "-fill", "white", "-draw", "rectangle 36,6 54,22", "-fill", "black", "-draw", "line 0,28 60,0", names["src"])
    run(CONVERT, names["src"], "-alpha", "set", "-channel", "A", "-fx", "0.2+0.8*i/w", "+channel", names["srca"])
    plains = {
        "plain_d1": [names["src"], "-monochrome", "-compress", "None", "BMP3:"],
        "plain_d4": [names["src"], "-colors", "16", "-compress", "None", "BMP3:"],
        "plain_d8": [names["src"], "-colors", "64", "-compress", "None", "BMP3:"],
        "plain_d16": [names["src"], "-define", "bmp:subtype=RGB565", "BMP:"],
        "plain_d24": [names["src"], "-type", "TrueColor", "-compress", "None", "BMP3:"],
        "plain_d32": [names["srca"], "-define", "bmp3:alpha=true", "BMP3:"],
    }
    for name, args in plains.items():
        names[name] = os.path.join(scratch, name + ".bmp")
        run(CONVERT, *args[:-1], args[-1] + names[name])

    rows = []
    for name, how, kind, note in MADE:
        out = os.path.join(HERE, name)
        args = [a.format(out=out, **names) for a in how[1:]]
        if how[0] == "im":
            run(CONVERT, *args)
        elif how[0] == "gm":
            run(GM, "convert", *args)
        else:
            run(encoder, *args)
        twin = None
        # This ImageMagick reads an OS/2 2.x header below 36 bytes as a 40-byte one, and does
        # not read compression 6: the reference is its decoding of the plain twin.
        if (name.startswith("enc_os2v2_") and int(name.split("_")[2]) < 36) or "alphabitfields" in name:
            twin = os.path.join(scratch, "twin.bmp")
            run(encoder, args[0] + "-twin", args[1], twin, *args[3:])
        rows.append(describe("variants/" + name, kind, "frames", note, twin, scratch))
    for path, kind, expect, note in CORPUS_FILES:
        rows.append(describe(path, kind, expect, note, None, scratch, reference=not path.startswith("bmpsuite/b/")))

    with open(os.path.join(HERE, "manifest.tsv"), "w") as manifest:
        manifest.write("file\texpect\tkind\treference\tslack\tunset\tnote\n")
        for row in rows:
            manifest.write("\t".join(row) + "\n")


def describe(relative, kind, expect, note, twin, scratch, reference=True):
    """The manifest row of a file, writing its reference and unset mask."""
    path = os.path.join(CORPUS, relative)
    flat = relative.replace("/", "_")[:-4]
    slack = mask_slack(path)
    reference_path = unset_path = "-"
    if expect == "frames" and reference:
        ppm = os.path.join(HERE, "ref", flat + ".ppm")
        run(CONVERT, twin or path, "-depth", "8", "PPM:" + ppm)
        reference_path = "variants/ref/" + flat + ".ppm"
        unset = unset_pixels(path) or set()
        if unset:
            width, height, _ = read_ppm(ppm)
            write_pbm(os.path.join(HERE, "ref", flat + ".unset.pbm"), width, height, unset)
            unset_path = "variants/ref/" + flat + ".unset.pbm"
        check = None if kind.startswith("rle") else pillow_disagreements(path, ppm, slack, unset)
        if check:
            print("note: Pillow and ImageMagick differ on %s: %s pixels" % (relative, check), file=sys.stderr)
    return [relative, expect, kind, reference_path, str(slack), unset_path, note]


if __name__ == "__main__":
    main()
