#!/usr/bin/env python3
"""Converts small trees with quorvex-cli and reads the result back with Python's own
mbox reader (and, for LF line breaks, procmail's formail and GNU Mailutils when they
are installed): the same messages, in the walk's order, with the same bytes once the
mboxrd quoting is undone; reruns with --skip-existing; --verify over converted
trees, damaged ones and an mbox another run appends to meanwhile, and --dry-run; the
command line's messages and exit statuses.

    cli_end_to_end.py CLI [--shim SHIM] [unittest options]

SHIM, the LD_PRELOAD library of tests/faults/faultshim.c, kills a run at a chosen
byte of its records or fails a chosen call; the tests that need it are skipped
without it."""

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
SHIM = None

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


def quote(text: bytes) -> bytes:
    """mboxrd quoting: one more '>' before a line matching ^>*From (a line starts
    after CR LF, a lone CR or a lone LF)."""
    return re.sub(rb"(^|\r\n|\r|\n)(>*From )", rb"\1>\2", text)


def record(separator: str, data: bytes, line_breaks: str = "crlf") -> bytes:
    """The record quorvex-cli writes for a message file's bytes: the separator line,
    the text, and the closing empty line, after one line break more when the text
    holds no empty line (split at LF, a line that is empty or only a CR) to end its
    header block."""
    text = quote(expected_text(data))
    line_break = b"\r\n"
    if line_breaks == "lf":
        text = text.replace(b"\r\n", b"\n")
        line_break = b"\n"
    empty_line = any(line in (b"", b"\r") for line in text.split(b"\n")[:-1])
    ending = line_break if empty_line else line_break * 2
    return b"From " + separator.encode() + line_break + text + ending


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def call_index(command, name, path, **kwargs):
    """The number the shim gives the first call named name on path (a folder's with
    or without its final '/') when command runs: what QUORVEX_FAULT_AT takes."""
    with tempfile.TemporaryDirectory() as scratch:
        log = os.path.join(scratch, "calls.log")
        subprocess.run(command, capture_output=True, env=dict(os.environ, LD_PRELOAD=SHIM, QUORVEX_FAULT_LOG=log),
                       **kwargs)
        with open(log, "rb") as f:
            for line in f.read().decode("utf-8", "replace").splitlines():
                index, called, _, on = line.split("\t", 3)
                if called == name and on.rstrip("/") == path.rstrip("/"):
                    return int(index)
    raise AssertionError(f"{command} makes no call {name} on {path}")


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

    def run_cli(self, *args, **kwargs):
        return subprocess.run([CLI, *args], capture_output=True, text=True, **kwargs)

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

    def test_missing_source_is_named_before_anything_is_converted(self):
        first = os.path.join(self.root, "Mail/Sent/d.eml")
        result = self.run_cli("-o", self.out, first, "Mail/gone.eml", "gone too", cwd=self.root)
        self.assertEqual(result.returncode, 1)
        # Named as resolved, as every failure names its file.
        self.assertEqual(result.stderr, f"quorvex-cli: Cannot find '{self.root}/Mail/gone.eml': No such file or "
                                        f"directory\nquorvex-cli: Cannot find '{self.root}/gone too': No such file or "
                                        "directory\nquorvex-cli: stopped; nothing was converted\n")
        self.assertEqual(result.stdout, "")
        self.assertFalse(os.path.exists(self.out))

    def test_source_that_cannot_be_looked_at_is_all_that_is_said(self):
        """A SOURCE that is missing or cannot be looked at (an I/O error on the file,
        a parent folder that may not be searched): the failure alone, exit status 1,
        with or without --keep-going; never "no message was found" in front of it."""
        source = os.path.join(self.root, "Mail/Sent/d.eml")
        cases = [("missing", os.path.join(self.root, "Mail/gone.eml"), None,
                  f"Cannot find '{self.root}/Mail/gone.eml': No such file or directory")]
        if SHIM:
            cases += [("io error", source, ("stat", source, "EIO"), f"Cannot look at '{source}': Input/output error"),
                      ("parent not searchable", source, ("realpath", os.path.dirname(source), "EACCES"),
                       f"Cannot find '{source}': Permission denied")]
        for name, path, fault, failure in cases:
            for keep_going in ([], ["--keep-going"]):
                with self.subTest(case=name, keep_going=bool(keep_going)):
                    command = [CLI, *keep_going, "-o", self.out, path]
                    env = dict(os.environ)
                    if fault:
                        call, on, error = fault
                        env.update(LD_PRELOAD=SHIM, QUORVEX_FAULT_AT=str(call_index(command, call, on)),
                                   QUORVEX_FAULT_ACTION=error)
                        shutil.rmtree(self.out, ignore_errors=True)  # what the counting run wrote
                    result = subprocess.run(command, capture_output=True, text=True, env=env)
                    self.assertEqual((result.returncode, result.stdout), (1, ""), result.stderr)
                    if keep_going:
                        self.assertEqual(result.stderr, f"quorvex-cli: 1 failure:\n  {failure}\n")
                    else:
                        self.assertEqual(result.stderr,
                                         f"quorvex-cli: {failure}\nquorvex-cli: stopped; nothing was converted\n")
                    self.assertFalse(os.path.exists(self.out))

    def test_keep_going_converts_the_rest_and_lists_failures(self):
        missing = os.path.join(self.root, "Mail/gone.eml")
        empty = os.path.join(self.root, "Mail/folder.eml")
        os.mkdir(empty)  # a folder named like a message: walked, holding nothing
        result = self.run_cli("--keep-going", "-o", self.out, missing, os.path.join(self.root, "Mail/Inbox/a.eml"),
                              os.path.join(self.root, "Mail/Sent/d.eml"), empty)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout.split(" in ")[0], "Converted 2 of 2 messages into 2 mbox files")
        self.assertIn(f"quorvex-cli: warning: no .eml file was found in '{empty}'\n", result.stderr)
        self.assertTrue(result.stderr.endswith(f"quorvex-cli: 1 failure:\n"
                                               f"  Cannot find '{missing}': No such file or directory\n"),
                        result.stderr)
        self.assertTrue(os.path.exists(self.mbox_path("Mail/Inbox")))

    def test_message_that_fails_stops_the_run_naming_it_and_its_reason(self):
        bad = os.path.join(self.root, "Mail/Inbox/c.eml")
        os.mkfifo(bad)  # read by nobody: refused without waiting
        result = self.run_cli("-o", self.out, os.path.join(self.root, "Mail"), timeout=20)
        self.assertEqual(result.returncode, 1)
        # The walk has not finished (folders below Mail wait), so no total is given.
        self.assertEqual(result.stderr, f"quorvex-cli: message 3: Cannot read '{bad}': Not a regular file\n"
                                        "quorvex-cli: stopped; 2 messages were converted before it\n")

    def test_folders_without_messages_are_warned_of_and_nothing_found_is_a_failure(self):
        empty = os.path.join(self.root, "Empty")
        os.makedirs(os.path.join(empty, "Deeper"))
        write(os.path.join(empty, "Deeper", "notes.txt"), b"x")
        result = self.run_cli("-o", self.out, empty)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, f"quorvex-cli: warning: no .eml file was found in '{empty}'\n"
                                        "quorvex-cli: no message was found to convert\n")
        self.assertEqual(result.stdout, "")
        # Beside a folder with messages: a warning, and the run succeeds.
        result = self.run_cli("-o", self.out, empty, os.path.join(self.root, "Mail/Sent"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("Converted 1 of 1 message into 1 mbox file", result.stdout)
        self.assertEqual(result.stderr, f"quorvex-cli: warning: no .eml file was found in '{empty}'\n")

    def test_tree_of_several_levels_gives_the_records_of_the_walks_order(self):
        """The messages are converted as the walk finds them, in the order the list of
        every message gave before: a folder's own files, then breadth first, names in
        byte order; each mbox holds its folder's records in that order."""
        tree = os.path.join(self.root, "Tree")
        names = ["z.eml", "A.EML", "b/1.eml", "b/x/2.eml", "b/x/y/3.eml", "b/x/y/z/4.eml", "B/5.eml", "B/_/6.eml",
                 "a/7.eml", "a/8.eml.bak", "a/deep/er/9.eml", "a/deep/er/10.eml", "a/deep/11.eml", "c/d/12.EmL",
                 "e/f/g/h/13.eml", "\u00e9/14.eml", "b/x/15.eml"]
        for i, name in enumerate(names):
            data = (b"From: u%d@example.com\r\nDate: Mon, 5 Jan 2009 09:%02d:07 +0000\r\n\r\nFrom body %d\r\n"
                    % (i, i, i))
            write(os.path.join(tree, name), data if i % 3 else data.replace(b"\r\n", b"\n"))
        result = self.run_cli("-o", self.out, tree)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("Converted 16 of 16 messages into 13 mbox files", result.stdout)

        # The walk's order, level by level.
        expected = {}
        folders = [tree]
        while folders:
            folder = folders.pop(0)
            entries = sorted(os.listdir(folder).__iter__(), key=os.fsencode)
            folders += [os.path.join(folder, e) for e in entries if os.path.isdir(os.path.join(folder, e))]
            for entry in entries:
                path = os.path.join(folder, entry)
                if os.path.isfile(path) and entry.lower().endswith(".eml"):
                    i = names.index(os.path.relpath(path, tree))
                    mbox = os.path.join(self.out, folder.lstrip("/"), os.path.basename(folder) + ".mbox")
                    expected[mbox] = expected.get(mbox, b"") + record(
                        "u%d@example.com Mon Jan 05 09:%02d:07 2009" % (i, i), read(path))
        written = {os.path.join(d, f): read(os.path.join(d, f)) for d, _, fs in os.walk(self.out) for f in fs}
        self.assertEqual(sorted(written), sorted(expected))
        for mbox, data in expected.items():
            self.assertEqual(written[mbox], data, mbox)

    def test_usage_errors_name_the_mistake_in_one_line(self):
        source = os.path.join(self.root, "Mail")
        for args, mistake in [((), "no destination folder given (-o DEST)"),
                              (("-o", self.out), "no source file or folder given"),
                              (("-o", self.out, ""), "an empty SOURCE names no file or folder"),
                              (("-o", self.out, source, ""), "an empty SOURCE names no file or folder"),
                              (("-o", "", source), "an empty DEST names no folder"),
                              (("--bogus", "-o", self.out, source), "unknown option '--bogus'"),
                              (("-kx", "-o", self.out, source), "unknown option '-x'"),
                              (("-o",), "option '-o' needs a folder"),
                              ((source, "--output"), "option '--output' needs a folder"),
                              (("--keep-going=yes", "-o", self.out, source), "option '--keep-going' takes no value"),
                              (("--line-breaks", "cr", "-o", self.out, source),
                               "option '--line-breaks' takes 'crlf' or 'lf', not 'cr'"),
                              (("-o", self.out, source, "--line-breaks"), "option '--line-breaks' needs 'crlf' or 'lf'"),
                              (("--verify", "--skip-existing", "-o", self.out, source),
                               "option '--verify' cannot be used with '--skip-existing'"),
                              (("--sync", "--verify", "-o", self.out, source),
                               "option '--verify' cannot be used with '--sync'"),
                              (("-n", "--verify", "-o", self.out, source),
                               "option '--verify' cannot be used with '--dry-run'"),
                              (("--verify=yes", "-o", self.out, source), "option '--verify' takes no value")]:
            with self.subTest(args=args):
                result = self.run_cli(*args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr, f"quorvex-cli: {mistake}\n"
                                                "Try 'quorvex-cli --help' for more information.\n")
                self.assertEqual(result.stdout, "")
        self.assertFalse(os.path.exists(self.out))

    def test_help_version_and_combined_short_options(self):
        for args, text in [(("--help",), "Usage: quorvex-cli [OPTION]... -o DEST SOURCE..."),
                           (("-h", "--bogus"), "--skip-existing"), (("-V",), "quorvex-cli 1.04\n")]:
            result = self.run_cli(*args)
            self.assertEqual((result.returncode, result.stderr), (0, ""), args)
            self.assertIn(text, result.stdout, args)
        source = os.path.join(self.root, "Mail/Sent/d.eml")
        for args in (["-ko", self.out, source], ["-ko" + self.out, source], [source, "-k", "--output=" + self.out],
                     ["--output", self.out, "--", source], ["--line-breaks=crlf", "-o", self.out, source]):
            with self.subTest(args=args):
                shutil.rmtree(self.out, ignore_errors=True)
                result = self.run_cli(*args)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(read(self.mbox_path("Mail/Sent")),
                                 record(SEPARATORS["Mail/Sent/d.eml"], MESSAGES["Mail/Sent/d.eml"]))
        # After "--" a name that starts with "-" is a SOURCE.
        write(os.path.join(self.root, "-k.eml"), MESSAGES["Mail/Sent/d.eml"])
        result = self.run_cli("-o", self.out, "--", "-k.eml", cwd=self.root)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_stop_request_ends_the_run_between_records(self):
        """SIGINT, SIGTERM and SIGHUP while a record is being written: it is finished,
        the run says how far it got, the mbox holds exactly that many records, and the
        exit status is 128 plus the signal's number, as shells report it."""
        folder = os.path.join(self.root, "Big")
        os.makedirs(folder)
        data = b"From: a@b.c\r\nDate: Mon, 5 Jan 2009 09:03:07 +0000\r\n\r\n" + b"\r" * (2 << 20)
        count = 40
        for i in range(count):
            with open(os.path.join(folder, f"m{i:02}.eml"), "wb") as f:
                f.write(data)
        record = b"From a@b.c Mon Jan 05 09:03:07 2009\r\n" + expected_text(data) + b"\r\n"
        mbox = os.path.join(self.out, self.root.lstrip("/"), "Big", "Big.mbox")
        for number, status in ((signal.SIGINT, 130), (signal.SIGTERM, 143), (signal.SIGHUP, 129)):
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
                self.assertEqual(process.returncode, status, stderr)
                # The walk of one folder knows the total.
                found = re.fullmatch(r"quorvex-cli: Stopped after (\d+) of 40 messages; not converted: "
                                     r"message (\d+) \((.*)\)(?: and the (\d+) after it)?\n", stderr)
                self.assertIsNotNone(found, stderr)
                converted = int(found.group(1))
                self.assertLess(converted, count)
                self.assertEqual(int(found.group(2)), converted + 1)
                self.assertEqual(found.group(3), os.path.join(folder, f"m{converted:02}.eml"))
                self.assertEqual(int(found.group(4) or 0), count - converted - 1)
                with open(mbox, "rb") as f:
                    self.assertTrue(f.read() == record * converted, "only whole records")
                self.assertEqual(stdout, "")

    def test_lf_line_breaks_write_lf_records_that_lf_readers_split(self):
        """--line-breaks=lf: every CR LF and lone CR becomes LF, in the separator line
        and the closing empty line too; the quoting is the same. One case per row."""
        cases = [
            ("a-crlf.eml", b"From: Ann <ann@example.com>\r\nDate: Mon, 5 Jan 2009 09:03:07 +0000\r\n\r\n"
                           b"From the top.\r\n>From quoted.\r\nbye\r\n",
             b"From ann@example.com Mon Jan 05 09:03:07 2009\n"
             b"From: Ann <ann@example.com>\nDate: Mon, 5 Jan 2009 09:03:07 +0000\n\n"
             b">From the top.\n>>From quoted.\nbye\n\n"),
            ("b-lf.eml", b"From: bob@example.com\nDate: Tue, 6 Jan 2009 10:00:00 +0100\n\nFrom here\n",
             b"From bob@example.com Tue Jan 06 09:00:00 2009\n"
             b"From: bob@example.com\nDate: Tue, 6 Jan 2009 10:00:00 +0100\n\n>From here\n\n"),
            ("c-cr.eml", b"From old@example.com Sat Jan  3 00:00:00 2009\rFrom: old@example.com\r"
                         b"Date: 7 Jan 09 11:00:00 GMT\r\rCR only, no final break",
             b"From old@example.com Wed Jan 07 11:00:00 2009\n"
             b"From: old@example.com\nDate: 7 Jan 09 11:00:00 GMT\n\nCR only, no final break\n\n"),
            ("d-mixed.eml", b"\xef\xbb\xbfFrom: d@x.de\r\nDate: Wed, 7 Jan 2009 12:00:00 +0000\n\r\n"
                            b"a\rFrom b\nc\r\n\r\r\n\xe9",
             b"From d@x.de Wed Jan 07 12:00:00 2009\n"
             b"From: d@x.de\nDate: Wed, 7 Jan 2009 12:00:00 +0000\n\na\n>From b\nc\n\n\n\xe9\n\n"),
        ]
        folder = os.path.join(self.root, "Lf")
        for name, data, _ in cases:
            write(os.path.join(folder, name), data)
        result = self.run_cli("--line-breaks", "lf", "-o", self.out, folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        mbox = self.mbox_path("Lf")
        data = read(mbox)
        offset = 0
        for name, _, expected in cases:
            with self.subTest(case=name):
                self.assertEqual(data[offset:offset + len(expected)], expected)
            offset += len(expected)
        self.assertEqual(len(data), offset)

        # Readers split it into the same messages: Python's mailbox, and formail, which
        # splits only after an LF and saw one message in the CR LF form.
        box = mailbox.mbox(mbox, create=False)
        self.assertEqual([box.get_message(k).get_from() for k in box.keys()],
                         [expected.split(b"\n", 1)[0][5:].decode() for _, _, expected in cases])
        box.close()
        if shutil.which("formail"):
            split = subprocess.run(["formail", "-s", "sh", "-c", "cat; printf '\\000\\001'"], stdin=open(mbox, "rb"),
                                   capture_output=True, check=True).stdout
            self.assertEqual(split.split(b"\0\1")[:-1], [expected for _, _, expected in cases])

    def test_skip_existing_second_run_adds_nothing(self):
        source = os.path.join(self.root, "Mail")
        for line_breaks in ("crlf", "lf"):
            with self.subTest(line_breaks=line_breaks):
                shutil.rmtree(self.out, ignore_errors=True)
                first = self.run_cli("--skip-existing", "--line-breaks", line_breaks, "-o", self.out, source)
                self.assertEqual(first.returncode, 0, first.stderr)
                self.assertIn("Converted 4 of 4 messages into 3 mbox files (0 already in their mbox)", first.stdout)
                before = {f: read(f) for f in (self.mbox_path(x) for x in ("Mail/Inbox", "Mail/Inbox/Old", "Mail/Sent"))}
                again = self.run_cli("--skip-existing", "--line-breaks", line_breaks, "-o", self.out, source)
                self.assertEqual((again.returncode, again.stderr), (0, ""))
                self.assertIn("Converted 0 of 4 messages into 0 mbox files (4 already in their mbox)", again.stdout)
                self.assertEqual({f: read(f) for f in before}, before)
                self.assertEqual(sorted(os.listdir(os.path.dirname(self.mbox_path("Mail/Sent")))), ["Sent.mbox"])

    def test_skip_existing_identical_files_are_two_messages_and_foreign_mbox_is_added_to(self):
        inbox = os.path.join(self.root, "Mail/Inbox")
        shutil.copy2(os.path.join(inbox, "a.eml"), os.path.join(inbox, "a copy.eml"))
        result = self.run_cli("--skip-existing", "-o", self.out, inbox)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("Converted 4 of 4 messages into 2 mbox files (0 already in their mbox)", result.stdout)
        a = record(SEPARATORS["Mail/Inbox/a.eml"], MESSAGES["Mail/Inbox/a.eml"])
        self.assertEqual(read(self.mbox_path("Mail/Inbox")),
                         record(SEPARATORS["Mail/Inbox/B.EML"], MESSAGES["Mail/Inbox/B.EML"]) + a + a)
        again = self.run_cli("--skip-existing", "-o", self.out, inbox)
        self.assertIn("Converted 0 of 4 messages into 0 mbox files (4 already in their mbox)", again.stdout)

        # An mbox another program wrote: added to, with a warning, nothing left out.
        sent = self.mbox_path("Mail/Sent")
        foreign = b"From someone Mon Jan  5 09:03:07 2009\nSubject: theirs\n\nbody\n\n"
        write(sent, foreign)
        source = os.path.join(self.root, "Mail/Sent/d.eml")
        for _ in range(2):
            result = self.run_cli("--skip-existing", "-o", self.out, source)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stderr, f"quorvex-cli: warning: The mbox file '{sent}' holds something other "
                                            "than records of this program (from byte 0 on), so messages already in "
                                            "it cannot be recognised; they are added to it all the same\n")
        once = record(SEPARATORS["Mail/Sent/d.eml"], MESSAGES["Mail/Sent/d.eml"])
        self.assertEqual(read(sent), foreign + once + once)

    def test_skip_existing_rerun_after_a_kill_or_a_stop_holds_each_message_once(self):
        """A run killed (SIGKILL) or stopped (SIGINT) in the middle; the same command
        with --skip-existing again: the torn record is cut off by the journal, the
        records already there are left out, and each message is in its mbox once, in
        the walk's order."""
        folder = os.path.join(self.root, "Many")
        count = 16
        messages = []
        for i in range(count):
            data = (b"From: a@b.c\r\nDate: Mon, 5 Jan 2009 09:03:07 +0000\r\nSubject: %d\r\n\r\n" % i
                    + b"\r" * (1 << 19))
            write(os.path.join(folder, f"m{i:02}.eml"), data)
            messages.append(data)
        mbox = self.mbox_path("Many")
        journal = os.path.join(os.path.dirname(mbox), ".Many.mbox-journal")
        for number, line_breaks in ((signal.SIGKILL, "crlf"), (signal.SIGKILL, "lf"), (signal.SIGINT, "lf")):
            with self.subTest(signal=number.name, line_breaks=line_breaks):
                shutil.rmtree(self.out, ignore_errors=True)
                expected = b"".join(record("a@b.c Mon Jan 05 09:03:07 2009", m, line_breaks) for m in messages)
                command = [CLI, "--skip-existing", "--line-breaks", line_breaks, "-o", self.out, folder]
                process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                deadline = time.monotonic() + 30
                while not (os.path.exists(mbox) and os.path.getsize(mbox) > len(expected) // 3) \
                        and time.monotonic() < deadline:
                    time.sleep(0.001)
                process.send_signal(number)
                process.wait(timeout=60)
                self.assertEqual(process.returncode, -9 if number == signal.SIGKILL else 130)
                self.assertLess(os.path.getsize(mbox), len(expected), "the run ended before the kill")
                if number == signal.SIGKILL:
                    self.assertTrue(os.path.exists(journal))

                again = subprocess.run(command, capture_output=True, text=True)
                self.assertEqual(again.returncode, 0, again.stderr)
                done = int(re.search(r"\((\d+) already in their mbox\)", again.stdout).group(1))
                self.assertGreater(done, 0)
                self.assertIn(f"Converted {count - done} of {count} messages into 1 mbox file", again.stdout)
                self.assertTrue(read(mbox) == expected, "each message once, in order")
                self.assertFalse(os.path.exists(journal))

    def test_skip_existing_identical_files_killed_in_the_second_record_end_up_both_once(self):
        """Two files of the same bytes in a folder are two messages: a first run with
        --skip-existing killed (SIGKILL) inside the second one's record, then the same
        command again: the torn record is cut off, the first is found, the second is
        written, and the pair is there once. Kills in the middle of the record and
        just before its last line break (where a record without an empty line ends as
        it did in earlier versions)."""
        if not SHIM:
            self.skipTest("needs the fault shim (--shim)")
        folder = os.path.join(self.root, "Pair")
        messages = {
            "with a body": b"From: a@b.c\r\nDate: Mon, 5 Jan 2009 09:03:07 +0000\r\n\r\nthe same\r\n",
            "headers only": b"From: a@b.c\r\nDate: Mon, 5 Jan 2009 09:03:07 +0000\r\nSubject: no body",
        }
        mbox = self.mbox_path("Pair")
        for line_breaks in ("crlf", "lf"):
            line_break = 2 if line_breaks == "crlf" else 1
            for kind, data in messages.items():
                once = record("a@b.c Mon Jan 05 09:03:07 2009", data, line_breaks)
                for kill_at in (len(once) + len(once) // 2, 2 * len(once) - line_break):
                    with self.subTest(line_breaks=line_breaks, message=kind, kill_at=kill_at):
                        shutil.rmtree(self.out, ignore_errors=True)
                        shutil.rmtree(folder, ignore_errors=True)
                        write(os.path.join(folder, "1.eml"), data)
                        write(os.path.join(folder, "2.eml"), data)
                        command = [CLI, "--skip-existing", "--line-breaks", line_breaks, "-o", self.out, folder]
                        killed = subprocess.run(command, capture_output=True, text=True,
                                                env=dict(os.environ, LD_PRELOAD=SHIM,
                                                         QUORVEX_FAULT_KILL_MBOX_BYTES=str(kill_at)))
                        self.assertEqual(killed.returncode, -9, "the second record was not begun: " + killed.stdout)
                        self.assertEqual(read(mbox), (once * 2)[:kill_at])

                        again = subprocess.run(command, capture_output=True, text=True)
                        self.assertEqual(again.returncode, 0, again.stderr)
                        self.assertIn("Converted 1 of 2 messages into 1 mbox file (1 already in their mbox)",
                                      again.stdout)
                        self.assertIn(f"The mbox file '{mbox}' ended inside the record of "
                                      f"'{os.path.join(folder, '2.eml')}'", again.stderr)
                        self.assertTrue(read(mbox) == once * 2, "the pair once")
                        third = subprocess.run(command, capture_output=True, text=True)
                        self.assertIn("Converted 0 of 2 messages into 0 mbox files (2 already in their mbox)",
                                      third.stdout)
                        self.assertTrue(read(mbox) == once * 2, "the pair once")

    def test_messages_without_an_empty_line_stay_apart_in_every_reader(self):
        """An empty message, or one of headers only, followed by another: a strict
        reader (GNU Mailutils) takes the first empty line after a separator for the
        end of the header block, so the record must hold one more before the next
        separator. Every reader at hand counts every message, in both line-break
        conventions it reads: Python's mailbox (both), Mailutils (LF), formail (LF; it
        starts a message only where a header line follows the separator, so it passes
        over the messages with no header at all)."""
        folder = os.path.join(self.root, "Bare")
        cases = [
            # name, bytes, the From header a reader sees (None: no header at all)
            ("01-body.eml", b"From: a@x\r\nDate: Mon, 5 Jan 2009 09:03:07 +0000\r\n\r\nbody\r\n", "a@x"),
            ("02-empty.eml", b"", None),
            ("03-headers-only.eml", b"From: b@x\r\nSubject: headers only\r\n", "b@x"),
            ("04-body.eml", b"From: c@x\r\n\r\nbody\r\n", "c@x"),
            ("05-headers-no-final-break.eml", b"From: d@x\nSubject: no final break", "d@x"),
            ("06-body.eml", b"From: e@x\n\nbody\n", "e@x"),
            ("07-header-block-ends-the-file.eml", b"From: f@x\r\n\r\n", "f@x"),
            ("08-only-an-empty-line.eml", b"\r\n", None),
            ("09-envelope-only.eml", b"From g@x Sat Jan  3 00:00:00 2009\r\n", None),
            ("10-headers-lone-crs.eml", b"From: h@x\rSubject: lone CRs\r", "h@x"),
            ("11-body.eml", b"From: i@x\r\n\r\nlast\r\n", "i@x"),
        ]
        for name, data, _ in cases:
            write(os.path.join(folder, name), data)
        senders = [sender for _, _, sender in cases]
        for line_breaks in ("crlf", "lf"):
            with self.subTest(line_breaks=line_breaks):
                shutil.rmtree(self.out, ignore_errors=True)
                result = self.run_cli("--line-breaks", line_breaks, "-o", self.out, folder)
                self.assertEqual(result.returncode, 0, result.stderr)
                mbox = self.mbox_path("Bare")
                box = mailbox.mbox(mbox, create=False)
                self.assertEqual([box.get_message(k)["From"] for k in box.keys()], senders)
                box.close()
                if line_breaks != "lf":
                    continue  # Mailutils and formail read only the LF convention
                if shutil.which("frm"):
                    # frm's exit status says whether there is new mail, not whether it could read.
                    listed = subprocess.run(["frm", "mbox://" + mbox], capture_output=True)
                    self.assertEqual(listed.stderr, b"")
                    self.assertEqual([line.split(b"\t")[0].decode() for line in listed.stdout.splitlines()],
                                     [sender or "" for sender in senders])
                    counted = subprocess.run(["messages", "-q", "mbox://" + mbox], capture_output=True, text=True,
                                             check=True).stdout
                    self.assertEqual(counted.strip(), str(len(cases)))
                if shutil.which("formail"):
                    split = subprocess.run(["formail", "-s", "sh", "-c", "cat; printf '\\000\\001'"],
                                           stdin=open(mbox, "rb"), capture_output=True, check=True).stdout
                    self.assertEqual([re.search(rb"(?m)^From: (.*)$", message).group(1).decode()
                                      for message in split.split(b"\0\1")[:-1]],
                                     [sender for sender in senders if sender])

    def test_runs_into_the_same_mbox_at_once_interleave_whole_records(self):
        # Each run keeps the mbox's lock across a few records at a time; the other
        # waits for its turn, and every record of both ends up whole.
        folder = os.path.join(self.root, "Shared")
        os.makedirs(folder)
        records = {}
        for i in range(300):
            data = (b"From: a@b.c\r\nDate: Mon, 5 Jan 2009 09:03:07 +0000\r\nSubject: %d\r\n\r\n" % i
                    + b"line of text\r\n" * (200 + i))
            write(os.path.join(folder, f"m{i:03}.eml"), data)
            records[record("a@b.c Mon Jan 05 09:03:07 2009", data)] = 0
        command = [CLI, "-o", self.out, folder]
        runs = [subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE) for _ in range(2)]
        for run in runs:
            out, err = run.communicate(timeout=120)
            self.assertEqual(run.returncode, 0, err)
            self.assertIn(b"Converted 300 of 300 messages into 1 mbox file", out)
        data = read(self.mbox_path("Shared"))
        separator = b"From a@b.c Mon Jan 05 09:03:07 2009\r\n"
        parts = data.split(b"\r\n" + separator)
        whole = [parts[0] + b"\r\n"] + [separator + p + b"\r\n" for p in parts[1:]]
        whole[-1] = whole[-1][:-2]
        for part in whole:
            self.assertIn(part, records, "a torn or mixed record")
            records[part] += 1
        self.assertEqual(sorted(set(records.values())), [2], "every message twice")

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
        # Converted as found: Inbox's two messages come before the folder Locked.
        self.assertEqual(stopped.stderr, f"quorvex-cli: Cannot list the folder '{locked}/': Permission denied\n"
                                         "quorvex-cli: stopped; 2 messages were converted before it\n")

        going = run("--keep-going", "-o", self.out, source)
        self.assertEqual(going.returncode, 1)
        self.assertIn("Converted 4 of 4 messages into 3 mbox files", going.stdout)
        self.assertIn(f"  Cannot list the folder '{locked}/': Permission denied", going.stderr)
        os.chmod(locked, 0o700)

    def snapshot(self):
        """Every folder and file under the destination, with each file's bytes."""
        tree = {}
        for folder, folders, files in os.walk(self.out):
            tree[os.path.relpath(folder, self.out) + "/"] = None
            for name in files:
                tree[os.path.relpath(os.path.join(folder, name), self.out)] = read(os.path.join(folder, name))
        return tree

    def verify(self, *args):
        """--verify over Mail; checks that it changed nothing under the destination."""
        before = self.snapshot()
        result = self.run_cli("--verify", *args, "-o", self.out, os.path.join(self.root, "Mail"))
        self.assertEqual(self.snapshot(), before, "--verify changed the destination")
        return result

    def test_verify_proves_every_message_is_there_and_names_each_one_that_is_not(self):
        inbox, old, sent = (self.mbox_path(x) for x in ("Mail/Inbox", "Mail/Inbox/Old", "Mail/Sent"))
        a = os.path.join(self.root, "Mail/Inbox/a.eml")
        d = os.path.join(self.root, "Mail/Sent/d.eml")
        c = os.path.join(self.root, "Mail/Inbox/Old/c.eml")
        record_a = record(SEPARATORS["Mail/Inbox/a.eml"], MESSAGES["Mail/Inbox/a.eml"])
        record_d = record(SEPARATORS["Mail/Sent/d.eml"], MESSAGES["Mail/Sent/d.eml"])

        def change(path, edit):
            write(path, edit(read(path)))

        def flip(data, at):
            return data[:at] + bytes([data[at] ^ 1]) + data[at + 1:]

        def add_other_records():  # messages of another run, no longer listed
            others = [os.path.join(self.root, "Mail/Sent", name) for name in ("x.eml", "y.eml")]
            for path in others:
                write(path, b"From: x@y.z\r\n\r\n" + path.encode() + b"\r\n")
            self.assertEqual(self.run_cli("-o", self.out, *others).returncode, 0)
            for path in others:
                os.remove(path)

        # case: what is done to the converted tree, the exit status, the failures listed,
        # and the summary lines
        cases = [
            ("complete", lambda: None, 0, [], ["Verified 4 of 4 messages: each is in its mbox"]),
            ("record removed", lambda: change(inbox, lambda data: data.replace(record_a, b"")), 1,
             [f"'{a}' is not in '{inbox}'"], ["Verified 3 of 4 messages: 1 is not in its mbox"]),
            ("byte changed", lambda: change(sent, lambda data: flip(data, len(data) - 5)), 1,
             [f"'{d}' is not in '{sent}'"],
             ["Verified 3 of 4 messages: 1 is not in its mbox",
              "1 record in the mbox files matches no listed message"]),
            ("cut short", lambda: change(sent, lambda data: data[:60]), 1,
             [f"'{d}' is not in '{sent}'",
              f"The mbox file '{sent}' ends inside an unfinished record (60 bytes left by an interrupted run); "
              "the next conversion into it cuts that part off"],
             ["Verified 3 of 4 messages: 1 is not in its mbox"]),
            ("mbox missing", lambda: os.remove(old), 1,
             [f"'{c}' is not in '{old}': there is no such mbox file"],
             ["Verified 3 of 4 messages: 1 is not in its mbox"]),
            ("records of other messages", add_other_records, 0, [],
             ["Verified 4 of 4 messages: each is in its mbox",
              "2 records in the mbox files match no listed message"]),
            ("other mail after the records", lambda: change(sent, lambda data: data + b"From someone Mon Jan  5 "
                                                            b"09:03:07 2009\nX: 1\n\nbody\n\n"), 0,
             [], ["Verified 4 of 4 messages: each is in its mbox"]),
            ("unreadable message", lambda: os.mkfifo(os.path.join(self.root, "Mail/Sent/e.eml")), 1,
             [f"Cannot read '{os.path.join(self.root, 'Mail/Sent/e.eml')}': Not a regular file"],
             ["Verified 4 of 5 messages: 1 is not in its mbox"]),
        ]
        for name, damage, status, failures, summary in cases:
            with self.subTest(case=name):
                shutil.rmtree(self.out, ignore_errors=True)
                fifo = os.path.join(self.root, "Mail/Sent/e.eml")
                if os.path.exists(fifo):
                    os.remove(fifo)
                self.assertEqual(self.run_cli("-o", self.out, os.path.join(self.root, "Mail")).returncode, 0)
                damage()
                result = self.verify()
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertEqual(result.stdout.splitlines(), summary)
                expected = ""
                if failures:
                    expected = (f"quorvex-cli: {len(failures)} failure{'s' if len(failures) > 1 else ''}:\n"
                                + "".join(f"  {failure}\n" for failure in failures))
                if name == "unreadable message":  # the system's words for a FIFO vary; the start is ours
                    self.assertTrue(result.stderr.startswith(expected.rsplit(":", 1)[0]), result.stderr)
                elif name == "other mail after the records":  # a warning: nothing can be found there
                    self.assertEqual(result.stderr, f"quorvex-cli: warning: The mbox file '{sent}' holds something "
                                                    f"other than records of this program (from byte "
                                                    f"{len(record_d)} on), so no message can be found in it\n")
                else:
                    self.assertEqual(result.stderr, expected)
        os.remove(os.path.join(self.root, "Mail/Sent/e.eml"))

    def test_verify_needs_a_record_for_each_of_identical_messages(self):
        inbox = os.path.join(self.root, "Mail/Inbox")
        copy = os.path.join(inbox, "a copy.eml")
        shutil.copy2(os.path.join(inbox, "a.eml"), copy)
        self.assertEqual(self.run_cli("-o", self.out, os.path.join(self.root, "Mail")).returncode, 0)
        self.assertEqual(self.verify().returncode, 0)
        # One record for the two: one of them is missing.
        mbox = self.mbox_path("Mail/Inbox")
        once = record(SEPARATORS["Mail/Inbox/a.eml"], MESSAGES["Mail/Inbox/a.eml"])
        write(mbox, read(mbox).replace(once + once, once))
        result = self.verify()
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, "Verified 4 of 5 messages: 1 is not in its mbox\n")
        # The walk's order: "a copy.eml" comes first and finds the record.
        a = os.path.join(inbox, "a.eml")
        self.assertEqual(result.stderr, f"quorvex-cli: 1 failure:\n  '{a}' is not in '{mbox}'\n")

    def test_verify_of_lf_records_hints_at_their_line_breaks(self):
        self.assertEqual(self.run_cli("--line-breaks=lf", "-o", self.out, os.path.join(self.root, "Mail")).returncode, 0)
        result = self.verify()
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, "Verified 0 of 4 messages: 4 are not in their mbox\n")
        self.assertTrue(result.stderr.endswith(
            "quorvex-cli: hint: 4 messages not found are in their mbox with LF line breaks: verify with "
            "--line-breaks=lf\n"), result.stderr)
        result = self.verify("--line-breaks=lf", "--keep-going")
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, "Verified 4 of 4 messages: each is in its mbox\n", ""))

    def test_verify_while_another_run_appends_to_the_same_mbox(self):
        """A writer converts a large folder into the mbox again and again while verify
        reads it, over and over: each verify finds exactly the messages converted
        before, never a torn record or a false failure. The two folders share their
        mbox: the writer's destination is chosen so that its mirror of Big/Inbox is
        verify's mirror of Small/.../Big/Inbox."""
        big = os.path.join(self.root, "Big/Inbox")
        small = os.path.join(self.root, "Small", self.root.lstrip("/"), "Big/Inbox")
        for i in range(400):
            write(os.path.join(big, f"m{i:03}.eml"), b"From: w@x.y\r\nSubject: %d\r\n\r\n" % i + b"text line\r\n" * 300)
        for i in range(20):
            write(os.path.join(small, f"s{i:02}.eml"), b"From: s@x.y\r\nSubject: %d\r\n\r\nmine\r\n" % i)
        writer_out = os.path.join(self.out, self.root.lstrip("/"), "Small")
        self.assertEqual(self.run_cli("-o", self.out, small).returncode, 0)
        mbox = self.mbox_path(os.path.join("Small", self.root.lstrip("/"), "Big/Inbox"))
        self.assertTrue(os.path.samefile(mbox, os.path.join(writer_out, self.root.lstrip("/"), "Big/Inbox/Inbox.mbox")))
        stop = os.path.join(self.root, "stop")
        writer = subprocess.Popen(["bash", "-c", f'while [ ! -e "$2" ]; do "$0" -o "$1" "$3" >/dev/null || exit 1; done',
                                   CLI, writer_out, stop, big])
        try:
            sizes = []
            for _ in range(15):
                result = self.run_cli("--verify", "-o", self.out, small)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                lines = result.stdout.splitlines()
                self.assertEqual(lines[0], "Verified 20 of 20 messages: each is in its mbox")
                self.assertTrue(len(lines) == 1 or re.fullmatch(r"[\d,]+ records? in the mbox files match(es)? no "
                                                               r"listed message", lines[1]), lines)
                sizes.append(os.path.getsize(mbox))
        finally:
            write(stop, b"")
            self.assertEqual(writer.wait(timeout=120), 0)
        self.assertGreater(sizes[-1], sizes[0], "the writer appended while verify ran")

    def test_dry_run_says_what_a_conversion_would_add_and_writes_nothing(self):
        source = os.path.join(self.root, "Mail")
        inbox, old, sent = (self.mbox_path(x) for x in ("Mail/Inbox", "Mail/Inbox/Old", "Mail/Sent"))
        result = self.run_cli("--dry-run", "-o", self.out, source)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        # One line per mbox, in the walk's order (breadth first).
        self.assertEqual(result.stdout, f"Would add 2 messages to '{inbox}'\n"
                                        f"Would add 1 message to '{sent}'\n"
                                        f"Would add 1 message to '{old}'\n"
                                        "Would convert 4 of 4 messages into 3 mbox files; nothing was written\n")
        self.assertFalse(os.path.exists(self.out))

        self.assertEqual(self.run_cli("-o", self.out, os.path.join(self.root, "Mail/Inbox/a.eml")).returncode, 0)
        write(os.path.join(self.root, "Mail/Inbox/new.eml"), b"From: n@x.y\r\n\r\nnew\r\n")
        before = self.snapshot()
        for args, lines in [
            (("-n",), [f"Would add 3 messages to '{inbox}'", f"Would add 1 message to '{sent}'",
                       f"Would add 1 message to '{old}'",
                       "Would convert 5 of 5 messages into 3 mbox files; nothing was written"]),
            (("-n", "--skip-existing"), [f"Would add 2 messages to '{inbox}' (1 already there)",
                                         f"Would add 1 message to '{sent}' (0 already there)",
                                         f"Would add 1 message to '{old}' (0 already there)",
                                         "Would convert 4 of 5 messages into 3 mbox files (1 already in their mbox); "
                                         "nothing was written"])]:
            with self.subTest(args=args):
                result = self.run_cli(*args, "-o", self.out, source)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertEqual(result.stdout.splitlines(), lines)
                self.assertEqual(self.snapshot(), before)

if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv.pop(1))
    if len(sys.argv) > 2 and sys.argv[1] == "--shim":
        SHIM = os.path.abspath(sys.argv[2])
        del sys.argv[1:3]
    unittest.main(verbosity=2)
