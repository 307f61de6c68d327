#!/usr/bin/env python3
"""Prints the version resource of a Windows PE file (DLL or EXE).

Usage: version_resource.py FILE

The output reads like the resource script it was compiled from, one value a
line, so that a check can compare lines:

    FILEVERSION 1,0,0,1
    PRODUCTVERSION 1,0,0,1
    BLOCK "040904B0"
    VALUE "FileVersion", "1, 0, 0, 1"
    ...
    VALUE "Translation", 0x0409, 1200

Exits with 1 and a message on standard error when FILE is not a PE file or
has no version resource. Only the standard library is used, so that it runs
wherever Python 3 does.
"""
import struct
import sys

RT_VERSION = 16
RESOURCE_DIRECTORY_INDEX = 2
FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BD


class NotReadable(Exception):
    pass


def unpack(data, offset, layout):
    size = struct.calcsize(layout)
    if offset < 0 or offset + size > len(data):
        raise NotReadable("truncated file")
    return struct.unpack_from(layout, data, offset)


class PeImage:
    """The parts of a PE file needed to find its resources."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise NotReadable("not a PE file (no MZ header)")
        (pe_offset,) = unpack(data, 0x3C, "<I")
        if data[pe_offset:pe_offset + 4] != b"PE\0\0":
            raise NotReadable("not a PE file (no PE signature)")
        coff = pe_offset + 4
        section_count, optional_size = unpack(data, coff + 2, "<H12xH")
        optional = coff + 20
        (magic,) = unpack(data, optional, "<H")
        # PE32 (32-bit) and PE32+ (64-bit) differ in where the data directories start.
        directories = {0x10B: optional + 96, 0x20B: optional + 112}.get(magic)
        if directories is None:
            raise NotReadable("unknown optional header magic 0x%04X" % magic)
        self.resource_rva, self.resource_size = unpack(data, directories + 8 * RESOURCE_DIRECTORY_INDEX, "<II")
        self.sections = []
        table = optional + optional_size
        for index in range(section_count):
            virtual_size, virtual_address, raw_size, raw_offset = unpack(data, table + 40 * index + 8, "<IIII")
            self.sections.append((virtual_address, max(virtual_size, raw_size), raw_offset))

    def offset_of(self, rva):
        for virtual_address, size, raw_offset in self.sections:
            if virtual_address <= rva < virtual_address + size:
                return raw_offset + rva - virtual_address
        raise NotReadable("address 0x%X is in no section" % rva)

    def version_resource(self):
        """The bytes of the first RT_VERSION resource."""
        if self.resource_rva == 0:
            raise NotReadable("no resources")
        root = self.offset_of(self.resource_rva)
        entry = self.first_entry(root, wanted_id=RT_VERSION)
        # Below the type: a name (or id) directory, then a language directory.
        for _ in range(2):
            if not entry & 0x80000000:
                raise NotReadable("unexpected resource tree")
            entry = self.first_entry(root + (entry & 0x7FFFFFFF))
        if entry & 0x80000000:
            raise NotReadable("unexpected resource tree")
        data_rva, size = unpack(self.data, root + entry, "<II")
        start = self.offset_of(data_rva)
        return self.data[start:start + size]

    def first_entry(self, directory, wanted_id=None):
        """The offset field of the directory's first entry (with id wanted_id, if given)."""
        named, numbered = unpack(self.data, directory + 12, "<HH")
        for index in range(named + numbered):
            name, offset = unpack(self.data, directory + 16 + 8 * index, "<II")
            if wanted_id is None or (not name & 0x80000000 and name == wanted_id):
                return offset
        raise NotReadable("no version resource")


def align4(offset):
    return (offset + 3) & ~3


def read_block(data, offset):
    """One VS_VERSIONINFO-style block: (key, value bytes, value type, children, end)."""
    length, value_length, value_type = unpack(data, offset, "<HHH")
    if length < 6 or offset + length > len(data):
        raise NotReadable("malformed version block")
    end = offset + length
    key_start = offset + 6
    key_end = key_start
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
        if key_end >= end:
            raise NotReadable("unterminated version block key")
    key = data[key_start:key_end].decode("utf-16-le")
    value_start = align4(key_end + 2)
    # A text value's length counts UTF-16 units, a binary one's bytes.
    value_bytes = value_length * 2 if value_type == 1 else value_length
    value = data[value_start:value_start + value_bytes]
    children = []
    child = align4(value_start + value_bytes)
    while child < end:
        block = read_block(data, child)
        children.append(block)
        child = align4(block[4])
    return key, value, value_type, children, end


def dotted(most, least):
    return "%d,%d,%d,%d" % (most >> 16, most & 0xFFFF, least >> 16, least & 0xFFFF)


def text(value):
    return value.decode("utf-16-le").split("\0", 1)[0]


def describe(resource):
    """The resource's values, as lines."""
    key, value, _, children, _ = read_block(resource, 0)
    if key != "VS_VERSION_INFO":
        raise NotReadable("the version resource starts with %r" % key)
    signature, _, file_ms, file_ls, product_ms, product_ls = unpack(value, 0, "<6I")
    if signature != FIXED_FILE_INFO_SIGNATURE:
        raise NotReadable("bad VS_FIXEDFILEINFO signature 0x%08X" % signature)
    lines = ["FILEVERSION " + dotted(file_ms, file_ls), "PRODUCTVERSION " + dotted(product_ms, product_ls)]
    for name, _, _, tables, _ in children:
        if name == "StringFileInfo":
            for table, _, _, strings, _ in tables:
                lines.append('BLOCK "%s"' % table)
                lines.extend('VALUE "%s", "%s"' % (string[0], text(string[1])) for string in strings)
        elif name == "VarFileInfo":
            for var, var_value, _, _, _ in tables:
                pairs = struct.iter_unpack("<HH", var_value[:len(var_value) // 4 * 4])
                numbers = ", ".join("0x%04X, %d" % pair for pair in pairs)
                lines.append('VALUE "%s", %s' % (var, numbers))
    return lines


def main(arguments):
    if arguments in (["-h"], ["--help"]):
        print(__doc__.strip())
        return 0
    if len(arguments) != 1:
        print("usage: version_resource.py FILE (--help for more)", file=sys.stderr)
        return 2
    path = arguments[0]
    try:
        with open(path, "rb") as stream:
            data = stream.read()
        print("\n".join(describe(PeImage(data).version_resource())))
    except (OSError, NotReadable, UnicodeDecodeError) as error:
        print("version_resource.py: %s: %s" % (path, error), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
