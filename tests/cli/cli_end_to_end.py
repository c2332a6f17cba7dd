#!/usr/bin/env python3
"""Converts a small tree with quorvex-cli and reads the result back with Python's
own mbox reader: the same messages, in list order, with the same bytes once the
mboxrd quoting is undone."""

import mailbox
import os
import re
import subprocess
import sys
import tempfile
import unittest

CLI = None

MESSAGES = {
    # relative path: file bytes
    "Mail/Inbox/a.eml": b"From: Ann <ann@example.com>\r\nDate: Mon, 5 Jan 2009 09:03:07 +0000\r\n"
                        b"Subject: a\r\n\r\nFrom the top.\r\n>From quoted.\r\nbye\r\n",
    "Mail/Inbox/B.EML": b"From: bob@example.com\nDate: Tue, 6 Jan 2009 10:00:00 +0100\nSubject: b\n\n"
                        b"LF only\nFrom here\n",
    "Mail/Inbox/Old/c.eml": b"From old@example.com Sat Jan  3 00:00:00 2009\rFrom: old@example.com\r"
                            b"Date: 7 Jan 09 11:00:00 GMT\r\rCR only, no final break",
    "Mail/Sent/d.eml": b"\xef\xbb\xbfFrom: =?UTF-8?B?SsO2cmc=?= <j@x.de>\r\nDate: Wed, 7 Jan 2009 12:00:00 +0000\r\n"
                       b"\r\n\xe9t\xe9\r\n",
}
IGNORED = {"Mail/notes.txt": b"x", "Mail/x.emlx": b"x", "Mail/y.eml.txt": b"x"}

# Expected separator values, in conversion order.
SEPARATORS = {
    "Mail/Inbox/a.eml": "ann@example.com Mon Jan 05 09:03:07 2009",
    "Mail/Inbox/B.EML": "bob@example.com Tue Jan 06 09:00:00 2009",
    "Mail/Inbox/Old/c.eml": "old@example.com Wed Jan 07 11:00:00 2009",
    "Mail/Sent/d.eml": "j@x.de Wed Jan 07 12:00:00 2009",
}


def expected_text(data: bytes) -> bytes:
    """The message text as a record must hold it, before quoting."""
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    if data.startswith(b"From "):
        m = re.search(rb"\r\n|\r|\n", data)
        data = data[m.end():] if m else b""
    data = re.sub(rb"\r\n?", b"\r\n", data)
    if data and not data.endswith(b"\r\n"):
        data += b"\r\n"
    return data


def unquote(data: bytes) -> bytes:
    return re.sub(rb"(?m)^>(>*From )", rb"\1", data)


class EndToEnd(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = os.path.realpath(self.tmp.name)
        for rel, data in {**MESSAGES, **IGNORED}.items():
            path = os.path.join(self.root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        self.out = os.path.join(self.root, "out")

    def tearDown(self):
        self.tmp.cleanup()

    def run_cli(self, *args):
        return subprocess.run([CLI, *args], capture_output=True, text=True)

    def mbox_path(self, folder):
        return os.path.join(self.out, self.root.lstrip("/"), folder, os.path.basename(folder) + ".mbox")

    def test_tree_is_converted_and_reads_back_unchanged(self):
        result = self.run_cli("-o", self.out, os.path.join(self.root, "Mail"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("Converted 4 of 4 messages into 3 mbox files", result.stdout)

        groups = {"Mail/Inbox": ["Mail/Inbox/B.EML", "Mail/Inbox/a.eml"],
                  "Mail/Inbox/Old": ["Mail/Inbox/Old/c.eml"],
                  "Mail/Sent": ["Mail/Sent/d.eml"]}
        for folder, sources in groups.items():
            box = mailbox.mbox(self.mbox_path(folder), create=False)
            keys = list(box.keys())
            self.assertEqual(len(keys), len(sources), folder)
            for key, source in zip(keys, sources):
                # The reader splits lines at LF, so the separator keeps its CR.
                self.assertEqual(box.get_message(key).get_from(), SEPARATORS[source] + "\r")
                # The reader keeps the record's closing empty line with the message.
                raw = box.get_bytes(key)
                self.assertTrue(raw.endswith(b"\r\n"), source)
                self.assertEqual(unquote(raw[:-2]), expected_text(MESSAGES[source]), source)
            box.close()
        self.assertEqual(sorted(os.listdir(os.path.join(self.out, self.root.lstrip("/"), "Mail"))),
                         ["Inbox", "Sent"])

    def test_second_run_appends_the_same_records_again(self):
        source = os.path.join(self.root, "Mail/Sent/d.eml")
        self.assertEqual(self.run_cli("-o", self.out, source).returncode, 0)
        with open(self.mbox_path("Mail/Sent"), "rb") as f:
            once = f.read()
        self.assertEqual(self.run_cli("-o", self.out + "/", source).returncode, 0)
        with open(self.mbox_path("Mail/Sent"), "rb") as f:
            self.assertEqual(f.read(), once + once)

    def test_missing_message_stops_the_run_naming_it(self):
        missing = os.path.join(self.root, "Mail/gone.eml")
        first = os.path.join(self.root, "Mail/Sent/d.eml")
        result = self.run_cli("-o", self.out, first, missing, os.path.join(self.root, "Mail/Inbox/a.eml"))
        self.assertEqual(result.returncode, 1)
        self.assertIn(f"Cannot read '{missing}': No such file or directory", result.stderr)
        self.assertTrue(os.path.exists(self.mbox_path("Mail/Sent")))
        self.assertFalse(os.path.exists(self.mbox_path("Mail/Inbox")))

    def test_keep_going_converts_the_rest_and_lists_failures(self):
        missing = os.path.join(self.root, "Mail/gone.eml")
        result = self.run_cli("--keep-going", "-o", self.out, missing, os.path.join(self.root, "Mail/Inbox/a.eml"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("Converted 1 of 2 messages", result.stdout)
        self.assertIn(missing, result.stderr)
        self.assertTrue(os.path.exists(self.mbox_path("Mail/Inbox")))

    def test_usage(self):
        for args, status, text in [((), 2, "no destination"), (("-o", self.out), 2, "no source"),
                                   (("--bogus",), 2, "unknown option"), (("--version",), 0, "1.04"),
                                   (("--help",), 0, "Usage: quorvex-cli")]:
            result = self.run_cli(*args)
            self.assertEqual(result.returncode, status, args)
            self.assertIn(text, result.stdout + result.stderr, args)


if __name__ == "__main__":
    CLI = sys.argv.pop(1)
    unittest.main(verbosity=2)
