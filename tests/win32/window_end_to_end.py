#!/usr/bin/env python3
"""The Windows window under Wine against the Linux quorvex-cli on the same tree.

Usage: window_end_to_end.py LINUX_CLI WINDOW_TESTS_EXE

The window (driven in-process by the window tests' endToEnd case: Add Folder, then
Convert, the folders answered by its scripted pickers) and the Linux program convert
one tree with non-ASCII folder and file names, CRLF, LF-only and CR-only files, body
lines starting with "From " and an upper-case .EML. Both output trees must hold the
same files with the same bytes: Wine's drive Z: is the Linux root, and both leave out
the root ("/" or "Z:\\"), so even the mirrored part of the path is the same.

Wine must be set up (scripts/wine-env) with a display (scripts/xvfb-env).
"""
import os
import subprocess
import sys
import tempfile

MESSAGES = {
    "Inbox/crlf.eml": b"From: Ann <ann@example.com>\r\nDate: Mon, 5 Jan 2009 09:03:07 +0000\r\n\r\nFrom the start.\r\nline\r\n",
    "Inbox/lf.eml": b"From: bob@example.com\nDate: Tue, 6 Jan 2009 10:00:00 +0100\n\nFrom here on\n>From quoted\n",
    "Inbox/cr.EML": b"From: cy@example.com\rSubject: cr\r\rFrom a lone CR line\rend\r",
    "\u0395\u03bb\u03bb\u03ac\u03b4\u03b1/\u65e5\u672c \u00e9.eml": b"From: d@example.com\r\nDate: Wed, 7 Jan 2009 11:00:00 -0500\r\n\r\nx\r\n",
    "notes.txt": b"not a message\n",
}


def tree_files(root):
    found = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, root)] = f.read()
    return found


def main():
    linux_cli, tests_exe = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="quorvex-window-e2e-")
    source = os.path.join(work, "Mail")
    for name, data in MESSAGES.items():
        path = os.path.join(source, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    linux_out, window_out = os.path.join(work, "linux"), os.path.join(work, "window")
    os.makedirs(window_out)
    subprocess.run([linux_cli, "-o", linux_out, source], check=True, stdout=subprocess.DEVNULL)

    def windows(path):
        return "Z:" + path.replace("/", "\\")

    env = dict(os.environ, QUORVEX_WINDOW_E2E_SOURCE=windows(source), QUORVEX_WINDOW_E2E_DEST=windows(window_out))
    result = subprocess.run(["wine", tests_exe, "--gtest_filter=ConvertThroughWindow.endToEnd_folderGivenByTheCaller"],
                            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    output = result.stdout.decode("utf-8", "replace").replace("\r", "")
    failures = []
    if result.returncode != 0 or "[  PASSED  ] 1 test" not in output:
        failures.append("the window's run failed:\n" + output)
    if "shown: 4 Files Added to List." not in output:
        failures.append("the folder command did not add the 4 messages:\n" + output)
    if output.count("shown: ") != 1:
        failures.append("the conversion reported something:\n" + output)
    linux, window = tree_files(linux_out), tree_files(window_out)
    if not linux:
        failures.append("the Linux program wrote nothing")
    if sorted(linux) != sorted(window):
        failures.append("different files: Linux %s, window %s" % (sorted(linux), sorted(window)))
    for name in sorted(set(linux) & set(window)):
        if linux[name] != window[name]:
            failures.append("%s differs:\nLinux:  %r\nwindow: %r" % (name, linux[name], window[name]))
    subprocess.run(["rm", "-rf", work])
    for failure in failures:
        print("FAIL:", failure)
    print("window end to end: %d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
    sys.exit(1 if failures else 0)


main()
