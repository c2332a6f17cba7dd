#!/usr/bin/env python3
"""Compiles quorvex.rc with the MinGW resource compiler and checks what comes out.

Step 1 builds the COFF object that a MinGW link of quorvex.exe takes in, and checks
that it is an i386 object with a .rsrc section. Step 2 builds the same script into a
.res file and reads the resources back: the manifest (type 24, id 1, US English) must
be the manifest file byte for byte, the icon group must hold the nine images in the
intended order and depths, and the version block must carry the project's version
both as numbers and as text.

Usage: check_resources.py WINDRES RC_FILE OUT_DIR VERSION_TEXT VERSION [PREPROCESSOR...]
  VERSION_TEXT as shown to users ("1.04"), VERSION as four numbers ("1.4.0.0");
  PREPROCESSOR: the command (and its arguments) windres runs on the script, for
  machines that have no MinGW C compiler.
"""

import os
import struct
import subprocess
import sys

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
LANG_EN_US = 0x0409

# (width in px, bits per pixel) of each image of the icon group, in order.
ICON_IMAGES = [(48, 8), (32, 8), (24, 8), (16, 8), (256, 32), (48, 32), (32, 32), (24, 32), (16, 32)]

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def run_windres(windres, preprocessor, rc_file, output, output_format):
    command = [windres]
    if preprocessor:
        command.append("--preprocessor=" + preprocessor[0])
        command += ["--preprocessor-arg=" + arg for arg in preprocessor[1:]]
    command += ["-i", rc_file, "-O", output_format, "-o", output]
    # From the output folder, as a build does: the icon and the manifest must be found
    # next to the script, not in the working directory.
    result = subprocess.run(command, cwd=os.path.dirname(output), stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        sys.exit("FAIL: %s exited with %d:\n%s" % (" ".join(command), result.returncode, result.stdout))


def check_coff(path):
    with open(path, "rb") as f:
        data = f.read()
    machine, sections = struct.unpack_from("<HH", data, 0)
    optional_header_size = struct.unpack_from("<H", data, 16)[0]
    check(machine == 0x14C, "%s: COFF machine 0x%x, expected i386 (0x14c)" % (path, machine))
    names = []
    for i in range(sections):
        at = 20 + optional_header_size + 40 * i
        names.append(data[at : at + 8].rstrip(b"\0"))
        if names[-1] == b".rsrc":
            size = struct.unpack_from("<I", data, at + 16)[0]
            check(size > 0, "%s: empty .rsrc section" % path)
    check(b".rsrc" in names, "%s: no .rsrc section among %s" % (path, names))


def read_id(data, at):
    """A type or name in a .res header: an ordinal (0xFFFF, n) or a NUL-terminated UTF-16 string."""
    if struct.unpack_from("<H", data, at)[0] == 0xFFFF:
        return struct.unpack_from("<H", data, at + 2)[0], at + 4
    end = at
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return data[at:end].decode("utf-16-le"), end + 2


def read_res(path):
    """{(type, name, language): data} of every resource in a .res file."""
    with open(path, "rb") as f:
        data = f.read()
    resources = {}
    at = 0
    while at < len(data):
        data_size, header_size = struct.unpack_from("<II", data, at)
        kind, after = read_id(data, at + 8)
        name, after = read_id(data, after)
        after = (after + 3) & ~3
        language = struct.unpack_from("<IHH", data, after)[2]
        body = at + header_size
        if data_size or kind != 0:  # the first entry of a .res file is an empty marker
            resources[(kind, name, language)] = data[body : body + data_size]
        at = (body + data_size + 3) & ~3
    return resources


def read_version_node(data, at):
    """One node of a VS_VERSIONINFO tree: (key, value bytes, children), and where the next one starts."""
    length, value_length, value_type = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_start = at + 6
    key_end = key_start
    while struct.unpack_from("<H", data, key_end)[0] != 0:
        key_end += 2
    key = data[key_start:key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    # wValueLength counts WORDs for text values and bytes for binary ones.
    value_bytes = value_length * 2 if value_type == 1 else value_length
    value = data[value_at : value_at + value_bytes]
    children = []
    child = (value_at + value_bytes + 3) & ~3
    while child < end:
        node, child = read_version_node(data, child)
        children.append(node)
    return (key, value, children), (end + 3) & ~3


def check_version(block, version_text, version):
    (key, fixed, children), _ = read_version_node(block, 0)
    check(key == "VS_VERSION_INFO", "version block key %r" % key)
    if not check(len(fixed) == 52, "VS_FIXEDFILEINFO is %d bytes, expected 52" % len(fixed)):
        return
    fields = struct.unpack("<13I", fixed)
    numbers = [int(n) for n in version.split(".")]
    ms, ls = (numbers[0] << 16) | numbers[1], (numbers[2] << 16) | numbers[3]
    check(fields[0] == 0xFEEF04BD, "VS_FIXEDFILEINFO signature 0x%08x" % fields[0])
    check(fields[2:4] == (ms, ls), "FILEVERSION 0x%08x 0x%08x, expected 0x%08x 0x%08x" % (fields[2], fields[3], ms, ls))
    check(fields[4:6] == (ms, ls), "PRODUCTVERSION 0x%08x 0x%08x, expected 0x%08x 0x%08x" % (fields[4], fields[5], ms, ls))
    check(fields[7] == 0, "FILEFLAGS 0x%x, expected none" % fields[7])
    check(fields[8] == 0x4, "FILEOS 0x%x, expected VOS__WINDOWS32 (0x4)" % fields[8])
    check(fields[9] == 0x1, "FILETYPE 0x%x, expected VFT_APP (0x1)" % fields[9])

    expected_strings = {
        "CompanyName": "The Quorvex developers",
        "FileDescription": "Converts .eml message files into mbox files for Apple Mail",
        "FileVersion": version_text,
        "InternalName": "quorvex",
        "LegalCopyright": "Copyright (C) 2026 The Quorvex developers",
        "OriginalFilename": "quorvex.exe",
        "ProductName": "Quorvex",
        "ProductVersion": version_text,
    }
    by_key = {child[0]: child for child in children}
    string_info = by_key.get("StringFileInfo")
    if check(string_info is not None, "no StringFileInfo block"):
        tables = string_info[2]
        check([t[0].upper() for t in tables] == ["040904B0"], "string tables %s, expected one, 040904B0" % [t[0] for t in tables])
        if tables:
            strings = {k: v.decode("utf-16-le").rstrip("\0") for k, v, _ in tables[0][2]}
            check(strings == expected_strings, "version strings %s, expected %s" % (strings, expected_strings))
    var_info = by_key.get("VarFileInfo")
    if check(var_info is not None, "no VarFileInfo block"):
        translations = {k: v for k, v, _ in var_info[2]}
        check(translations.get("Translation") == struct.pack("<HH", 0x0409, 1200),
              "Translation %r, expected 0x409, 1200" % translations.get("Translation"))


def check_icons(resources):
    group = resources.get((RT_GROUP_ICON, 1, LANG_EN_US))
    if not check(group is not None, "no icon group 1 in US English; have %s" % sorted(map(str, resources))):
        return
    reserved, kind, count = struct.unpack_from("<HHH", group, 0)
    check(kind == 1, "icon group type %d, expected 1" % kind)
    images = []
    for i in range(count):
        width, height, colours, _, planes, bits, size, ordinal = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        width, height = width or 256, height or 256
        images.append((width, bits))
        check(width == height, "icon image %d is %d x %d" % (i, width, height))
        check(colours == 0, "icon image %d: colour count %d, expected 0 for 8 bits and more" % (i, colours))
        image = resources.get((RT_ICON, ordinal, LANG_EN_US))
        check(image is not None and len(image) == size, "icon image %d: no %d-byte icon %d" % (i, size, ordinal))
    check(images == ICON_IMAGES, "icon images %s, expected %s" % (images, ICON_IMAGES))


def main():
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    windres, rc_file, out_dir, version_text, version = sys.argv[1:6]
    preprocessor = sys.argv[6:]
    rc_file = os.path.abspath(rc_file)
    os.makedirs(out_dir, exist_ok=True)
    coff = os.path.abspath(os.path.join(out_dir, "quorvex_rc.o"))
    res = os.path.abspath(os.path.join(out_dir, "quorvex.res"))

    run_windres(windres, preprocessor, rc_file, coff, "coff")
    check_coff(coff)

    run_windres(windres, preprocessor, rc_file, res, "res")
    resources = read_res(res)
    with open(os.path.join(os.path.dirname(rc_file), "quorvex.manifest"), "rb") as f:
        manifest = f.read()
    check(resources.get((RT_MANIFEST, 1, LANG_EN_US)) == manifest,
          "manifest resource (24, 1, US English) missing or not the manifest file")
    check_icons(resources)
    version_block = resources.get((RT_VERSION, 1, LANG_EN_US))
    if check(version_block is not None, "no version resource 1 in US English"):
        check_version(version_block, version_text, version)

    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        sys.exit(1)
    print("quorvex.rc compiles; manifest, nine-image icon and version %s (%s) are in place" % (version_text, version))


if __name__ == "__main__":
    main()
