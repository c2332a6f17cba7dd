#!/usr/bin/env python3
"""Checks what one benchmarked command wrote for a corpus, before it is timed.

    check_output.py records CORPUS OUT LABEL
    check_output.py copies CORPUS OUT LABEL

Every folder of CORPUS holding .eml files must have its mbox in OUT, mirrored as the
converter mirrors it (OUT/<folder without the leading "/">/<folder name>.mbox), and
OUT must hold nothing else.

records: a converter's output (quorvex-cli, py_convert.py): each mbox holds one record
  per .eml file, a record being a line that starts with "From " (a converter quotes
  such lines inside a message, so each one starts a record).
copies: the output of quorvex-wincopy.exe, the Windows floor: each mbox is exactly
  the folder's .eml files in name order (UTF-16 order, as the program sorts), each
  as COPY_SEPARATOR, the file's bytes, CR LF.

Prints a one-line verdict; exits 1 on any difference, naming up to 20 of them.
"""

import os
import sys

COPY_SEPARATOR = b"From quorvex-wincopy Thu Jan 01 00:00:00 1970\r\n"


def is_eml(name):
    """The converter's rule: ".eml" in any ASCII case, spaces at both ends dropped."""
    return name.strip(b" ").lower().endswith(b".eml")


def utf16_order(name):
    return os.fsdecode(name).encode("utf-16-be", "surrogatepass")


def main():
    mode, corpus, out, label = sys.argv[1], *(os.fsencode(a) for a in sys.argv[2:5])
    if mode not in ("records", "copies"):
        sys.exit(f"unknown mode {mode!r}: records or copies")
    expected = {}  # mbox path -> the folder's .eml names
    for folder, _, files in os.walk(corpus):
        names = [f for f in files if is_eml(f)]
        if names:
            mbox = os.path.join(out, folder.lstrip(b"/"), os.path.basename(folder) + b".mbox")
            expected[mbox] = (folder, sorted(names, key=utf16_order))
    found = set()
    for folder, _, files in os.walk(out):
        found.update(os.path.join(folder, f) for f in files)

    problems = []
    records = 0
    for path in sorted(set(expected) | found):
        shown = os.fsdecode(path)
        if path not in expected:
            problems.append(f"unexpected file {shown}")
            continue
        folder, names = expected[path]
        if path not in found:
            problems.append(f"missing {shown} ({len(names)} messages)")
            continue
        with open(path, "rb") as f:
            data = f.read()
        if mode == "records":
            count = data.startswith(b"From ") + data.count(b"\nFrom ")
            records += count
            if count != len(names):
                problems.append(f"{shown}: {count} records for {len(names)} .eml files")
        else:
            copies = []
            for name in names:
                with open(os.path.join(folder, name), "rb") as f:
                    copies.append(COPY_SEPARATOR + f.read() + b"\r\n")
            records += data.count(COPY_SEPARATOR)
            if data != b"".join(copies):
                problems.append(f"{shown}: not the {len(names)} .eml files in name order")

    label = label.decode()
    total = sum(len(names) for _, names in expected.values())
    if problems:
        print(f"{label}: {len(problems)} problem(s), {records} records for {total} .eml files")
        for problem in problems[:20]:
            print("   ", problem)
        return 1
    print(f"{label}: {total} records in {len(found)} mbox files, as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
