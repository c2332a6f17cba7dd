#!/usr/bin/env python3
"""Golden files: the exact bytes quorvex-cli writes for the cases in tests/data.

Usage: golden_files.py [--wine] [--regenerate] CLI [CASE...]

Each case is a folder tests/data/<case>/ holding
  input/<folders>/*.eml       the messages, stored byte for byte (.gitattributes: -text)
  expected/<folders>/<Folder>.mbox
                              the mbox files the conversion of input/ must write, at the
                              place of each under the destination's mirror of input/
  args                        optional: options for quorvex-cli, one per line, put
                              before "-o DEST"

The input is copied to a temporary folder first and every file is given the same
modification time (kFileTime, Mon Jan 05 09:03:07 2009 UTC), the date of a message
that has no date of its own; then "CLI [args] -o DEST INPUT" runs, and the files under
DEST must be exactly expected/'s, under DEST's mirror of INPUT, with the same bytes.

--wine runs CLI (quorvex-cli.exe) under Wine, which must be set up already
(scripts/wine-env) with its server running; paths are given as Z:\\... (Wine's Z: is
the Linux root), so the mirror is the same as on Linux.

--regenerate writes each case's expected/ from what CLI wrote instead of comparing
(scripts/regen-golden): for a change of the record format made on purpose, to be
looked at in review.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "data")
kFileTime = 1231146187  # 2009-01-05 09:03:07 UTC


def files_below(root):
    """{path relative to root (with '/'): bytes} of every file below root."""
    found = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, root).replace(os.sep, "/")] = f.read()
    return found


def windows_form(path):
    return "Z:" + path.replace("/", "\\")


def first_difference(got, want):
    at = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
    start = max(0, at - 30)
    return ("first difference at byte %d of %d (expected %d):\n      got      %r\n      expected %r"
            % (at, len(got), len(want), got[start:at + 30], want[start:at + 30]))


def case_arguments(case_dir):
    path = os.path.join(case_dir, "args")
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\r\n") for line in f if line.strip()]


def convert(cli, wine, case_dir, work):
    """Converts the case's input as described above; returns (problems, written files)."""
    source = os.path.join(work, "input")
    destination = os.path.join(work, "out")
    shutil.copytree(os.path.join(case_dir, "input"), source)
    for folder, _, names in os.walk(source):
        for name in names:
            os.utime(os.path.join(folder, name), (kFileTime, kFileTime))
    if wine:
        command = ["wine", cli, *case_arguments(case_dir), "-o", windows_form(destination), windows_form(source)]
    else:
        command = [cli, *case_arguments(case_dir), "-o", destination, source]
    # Output into files, not pipes: Wine's helper processes would keep a pipe open.
    with open(os.path.join(work, "stdout"), "wb") as out, open(os.path.join(work, "stderr"), "wb") as err:
        code = subprocess.run(command, stdout=out, stderr=err, stdin=subprocess.DEVNULL, timeout=120).returncode
    with open(os.path.join(work, "stderr"), "rb") as f:
        stderr = f.read().decode("utf-8", "replace")
    if code != 0:
        return ["exit status %d: %s" % (code, stderr.strip())], {}
    mirror = os.path.join(destination, source.lstrip("/"))
    written = files_below(destination)
    prefix = os.path.relpath(mirror, destination).replace(os.sep, "/") + "/"
    outside = sorted(path for path in written if not path.startswith(prefix))
    problems = ["written outside the mirror of the input: %s" % path for path in outside]
    return problems, {path[len(prefix):]: data for path, data in written.items() if path.startswith(prefix)}


def check(case_dir, written):
    expected = files_below(os.path.join(case_dir, "expected"))
    problems = []
    for path in sorted(set(expected) | set(written)):
        if path not in written:
            problems.append("%s: not written" % path)
        elif path not in expected:
            problems.append("%s: written, but not expected" % path)
        elif written[path] != expected[path]:
            problems.append("%s: %s" % (path, first_difference(written[path], expected[path])))
    return problems


def regenerate(case_dir, written):
    expected_dir = os.path.join(case_dir, "expected")
    before = files_below(expected_dir) if os.path.isdir(expected_dir) else {}
    shutil.rmtree(expected_dir, ignore_errors=True)
    for path, data in written.items():
        target = os.path.join(expected_dir, *path.split("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(data)
    return sorted(path for path in set(before) | set(written) if before.get(path) != written.get(path))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--wine", action="store_true", help="run CLI (quorvex-cli.exe) under Wine")
    parser.add_argument("--regenerate", action="store_true", help="rewrite expected/ from CLI's output")
    parser.add_argument("cli")
    parser.add_argument("cases", nargs="*", help="case folder names (default: every case)")
    options = parser.parse_args()

    data = os.path.realpath(DATA)
    cases = options.cases or sorted(name for name in os.listdir(data)
                                    if os.path.isdir(os.path.join(data, name, "input")))
    if not cases:
        sys.exit("no golden cases in %s" % data)
    passed = failed = 0
    for case in cases:
        case_dir = os.path.join(data, case)
        # Resolved: the program mirrors the path the file system resolves.
        work = os.path.realpath(tempfile.mkdtemp(prefix="quorvex-golden-"))
        try:
            problems, written = convert(options.cli, options.wine, case_dir, work)
            if not problems and options.regenerate:
                changed = regenerate(case_dir, written)
                print("%s: %s" % (case, "rewrote " + ", ".join(changed) if changed else "unchanged"))
            elif not problems:
                problems = check(case_dir, written)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        if problems:
            failed += 1
            print("FAIL %s" % case)
            for problem in problems:
                print("    " + problem)
        else:
            passed += 1
            if not options.regenerate:
                print("ok   %s" % case)
    if options.regenerate:
        print("golden files: %d regenerated, %d failed" % (passed, failed))
    else:
        print("golden files: %d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
