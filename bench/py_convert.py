#!/usr/bin/env python3
"""The converter a user would write with Python's standard library, as a yardstick.

    py_convert.py -o DEST SOURCE...

Each SOURCE is a .eml file or a folder searched recursively for names ending in ".eml"
(any case). Every message goes into DEST/<its folder, absolute, without the leading
"/">/<folder name>.mbox, with an envelope line built from the From and Date headers.
Parsing and writing are left to `email` and `mailbox`, with no tuning.
"""

import argparse
import email
import email.policy
import email.utils
import mailbox
import os
import sys
import time

BOM = b"\xef\xbb\xbf"

# Apple Mail reads CR LF mbox files; mailbox writes os.linesep unless told otherwise.
mailbox.linesep = b"\r\n"


def find_messages(sources):
    """Message paths (bytes) grouped by folder, in the order found."""
    by_folder = {}
    for source in sources:
        source = os.path.abspath(os.fsencode(source))
        if os.path.isdir(source):
            for folder, dirs, files in os.walk(source):
                dirs.sort()
                for name in sorted(files):
                    if name.lower().endswith(b".eml"):
                        by_folder.setdefault(folder, []).append(os.path.join(folder, name))
        elif os.path.isfile(source):
            by_folder.setdefault(os.path.dirname(source), []).append(source)
        else:
            print(f"py_convert: no such file or folder: {os.fsdecode(source)}", file=sys.stderr)
    return by_folder


def envelope(msg, path):
    _, sender = email.utils.parseaddr(str(msg.get("From", "")))
    sender = sender.replace(" ", "")
    if not sender or not sender.isascii():
        sender = "MAILER-DAEMON"
    when = None
    date = msg.get("Date")
    if date:
        parsed = email.utils.parsedate_tz(str(date))
        if parsed:
            try:
                when = time.gmtime(email.utils.mktime_tz(parsed))
            except (OverflowError, ValueError):
                when = None
    if when is None:
        when = time.gmtime(os.stat(path).st_mtime)
    return f"From {sender} {time.asctime(when)}"


def read_message(path):
    with open(path, "rb") as f:
        if f.read(3) != BOM:
            f.seek(0)
        return email.message_from_binary_file(f, policy=email.policy.compat32)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("-o", dest="dest", required=True, help="output folder")
    parser.add_argument("sources", nargs="+", help=".eml files or folders")
    args = parser.parse_args()

    dest = os.fsencode(args.dest)
    messages = 0
    failures = 0
    by_folder = find_messages(args.sources)
    for folder, paths in by_folder.items():
        target_dir = os.path.join(dest, folder.lstrip(b"/"))
        os.makedirs(target_dir, exist_ok=True)
        name = os.path.basename(folder) or b"root"
        box = mailbox.mbox(os.path.join(target_dir, name + b".mbox"), create=True)
        try:
            for path in paths:
                try:
                    msg = read_message(path)
                    msg.set_unixfrom(envelope(msg, path))
                    box.add(msg)
                    messages += 1
                except (OSError, ValueError, UnicodeError) as e:
                    failures += 1
                    print(f"py_convert: {os.fsdecode(path)}: {e}", file=sys.stderr)
            box.flush()
        finally:
            box.close()
    print(f"Converted {messages} messages into {len(by_folder)} mbox files"
          + (f", {failures} failed" if failures else ""))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
