#!/usr/bin/env python3
"""Converts a small tree with quorvex-cli and reads the result back with Python's
own mbox reader: the same messages, in list order, with the same bytes once the
mboxrd quoting is undone."""

import mailbox
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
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
                                   (("-o", self.out, ""), 2, "empty SOURCE"),
                                   (("-o", self.out, os.path.join(self.root, "Mail"), ""), 2, "empty SOURCE"),
                                   (("--bogus",), 2, "unknown option"), (("--version",), 0, "1.04"),
                                   (("--help",), 0, "Usage: quorvex-cli")]:
            result = self.run_cli(*args)
            self.assertEqual(result.returncode, status, args)
            self.assertIn(text, result.stdout + result.stderr, args)

    def test_stop_request_ends_the_run_between_records(self):
        """SIGINT, SIGTERM and SIGHUP while a record is being written: it is finished,
        the run says how far it got, and the mbox holds exactly that many records."""
        folder = os.path.join(self.root, "Big")
        os.makedirs(folder)
        data = b"From: a@b.c\r\nDate: Mon, 5 Jan 2009 09:03:07 +0000\r\n\r\n" + b"\r" * (2 << 20)
        count = 40
        for i in range(count):
            with open(os.path.join(folder, f"m{i:02}.eml"), "wb") as f:
                f.write(data)
        record = b"From a@b.c Mon Jan 05 09:03:07 2009\r\n" + expected_text(data) + b"\r\n"
        mbox = os.path.join(self.out, self.root.lstrip("/"), "Big", "Big.mbox")
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=number.name):
                if os.path.exists(mbox):
                    os.remove(mbox)
                process = subprocess.Popen([CLI, "-o", self.out, folder], stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE, text=True)
                deadline = time.monotonic() + 30
                while not (os.path.exists(mbox) and os.path.getsize(mbox) > 0) and time.monotonic() < deadline:
                    time.sleep(0.001)
                process.send_signal(number)
                stdout, stderr = process.communicate(timeout=60)
                self.assertEqual(process.returncode, 130, stderr)
                found = re.search(r"interrupted; (\d+) of 40 messages converted into 1 mbox file, "
                                  r"message (\d+) and those after it not: (.*)", stderr)
                self.assertIsNotNone(found, stderr)
                converted = int(found.group(1))
                self.assertLess(converted, count)
                self.assertEqual(int(found.group(2)), converted + 1)
                self.assertEqual(found.group(3), os.path.join(folder, f"m{converted:02}.eml"))
                with open(mbox, "rb") as f:
                    self.assertTrue(f.read() == record * converted, "only whole records")
                self.assertEqual(stdout, "")

    def test_torn_mbox_is_cut_back_before_appending(self):
        source = os.path.join(self.root, "Mail/Sent/d.eml")
        self.assertEqual(self.run_cli("-o", self.out, source).returncode, 0)
        mbox = self.mbox_path("Mail/Sent")
        with open(mbox, "rb") as f:
            once = f.read()
        with open(mbox, "ab") as f:
            f.write(once[:50])  # a run killed in the middle of its record
        result = self.run_cli("-o", self.out, source)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(f"The mbox file '{mbox}' ended inside an unfinished record (50 bytes", result.stderr)
        with open(mbox, "rb") as f:
            self.assertEqual(f.read(), once + once)

    def test_fifo_at_the_mbox_path_is_refused_without_waiting(self):
        mbox = self.mbox_path("Mail/Sent")
        os.makedirs(os.path.dirname(mbox))
        os.mkfifo(mbox)
        source = os.path.join(self.root, "Mail/Sent/d.eml")
        result = subprocess.run([CLI, "-k", "-o", self.out, source, os.path.join(self.root, "Mail/Inbox/a.eml")],
                                capture_output=True, text=True, timeout=20)
        self.assertEqual(result.returncode, 1)
        self.assertIn("Converted 1 of 2 messages", result.stdout)
        self.assertIn(f"Cannot open '{mbox}' to add '{source}': Not a regular file", result.stderr)

    def test_paths_are_resolved_by_the_file_system(self):
        # Mail/link/.. is Mail/Inbox, not Mail: a.eml there is the file the system opens.
        os.symlink(os.path.join(self.root, "Mail/Inbox/Old"), os.path.join(self.root, "Mail/link"))
        result = self.run_cli("-o", self.out, os.path.join(self.root, "Mail/link/../a.eml"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(os.path.exists(self.mbox_path("Mail/Inbox")))

    def test_deleted_current_folder_is_reported(self):
        gone = os.path.join(self.root, "gone")
        os.mkdir(gone)

        def enter_and_delete():
            os.chdir(gone)
            os.rmdir(gone)

        result = subprocess.run([CLI, "-o", "out", os.path.join(self.root, "Mail/Sent/d.eml")],
                                capture_output=True, text=True, preexec_fn=enter_and_delete)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("quorvex-cli: cannot use the destination 'out': The current folder cannot be found",
                      result.stderr)

    @unittest.skipUnless(os.geteuid() == 0, "needs root to run as nobody")
    def test_keep_going_goes_on_past_folders_that_cannot_be_listed(self):
        os.chmod(self.root, 0o755)
        locked = os.path.join(self.root, "Mail/Locked")
        os.makedirs(locked)
        with open(os.path.join(locked, "x.eml"), "wb") as f:
            f.write(b"From: x@y\r\n\r\nx\r\n")
        os.chmod(locked, 0)
        os.mkdir(self.out)
        os.chmod(self.out, 0o777)

        def as_nobody():
            os.setgroups([])
            os.setgid(65534)
            os.setuid(65534)

        # The program runs from a copy that nobody can reach: the build folder may lie
        # where only its owner may enter (a checkout in /root or any mode-700 folder).
        program = os.path.join(self.root, "bin", "quorvex-cli")
        os.makedirs(os.path.dirname(program))
        shutil.copy2(CLI, program)
        os.chmod(os.path.dirname(program), 0o755)
        os.chmod(program, 0o755)

        def run(*args):
            return subprocess.run([program, *args], capture_output=True, text=True, preexec_fn=as_nobody)

        source = os.path.join(self.root, "Mail")
        stopped = run("-o", self.out, source)
        self.assertEqual(stopped.returncode, 1)
        self.assertIn(f"Cannot list the folder '{locked}/': Permission denied", stopped.stderr)
        self.assertIn("nothing was converted", stopped.stderr)

        going = run("--keep-going", "-o", self.out, source)
        self.assertEqual(going.returncode, 1)
        self.assertIn("Converted 4 of 4 messages into 3 mbox files", going.stdout)
        self.assertIn(f"  Cannot list the folder '{locked}/': Permission denied", going.stderr)
        os.chmod(locked, 0o700)


if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
