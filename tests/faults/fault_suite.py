#!/usr/bin/env python3
"""Fault injection for quorvex-cli: every file-system call of a small run failed in
turn, and the program killed at every call that changes the disk, half-way through
every write and at chosen bytes of its records, each run followed by the same
command again without the fault.

    fault_suite.py calls CLI SHIM [--sync] [--skip-existing]
                                           each call failed with each error it can meet
    fault_suite.py kills CLI SHIM [--skip-existing]
                                           SIGKILL at calls, inside writes and at bytes
                                           of the records
    fault_suite.py hook CLI HOOKED [--wine] [--write-failure-reason TEXT] [--jobs N]
                                           the same through the platform layer's
                                           write hook (HOOKED: the CLI's own sources
                                           with faulthook.cpp; under Wine its kill is
                                           TerminateProcess): a kill before every
                                           write and at the chosen bytes, every write
                                           failed, at once and after a short one, and
                                           with --sync every forced write to the disk

SHIM is the LD_PRELOAD library of faultshim.c. The run is
`quorvex-cli --keep-going [--sync] -o out src` in a work folder, over a tree of
eight messages in three folders: CR LF and LF-only ones, bodies with empty lines
followed by "From " text (one line shaped exactly like a separator), one message
ending with an empty line, one without a final line break, one of headers only
(whose record ends with one line break more, so that cut just before that one it
ends as a whole record would), one whose record takes more than one write. The record of each message is learned first by converting it
alone; a clean run must give, in each mbox, the records of its folder's messages in
order. --jobs runs that many cases at a time, each in a work folder of its own.

What every run must leave, checked byte for byte:
  after a failed call: each mbox is whole records only, each a copy of one of its
    folder's records, none twice; the exit status is 0 only when every message was
    converted and "Converted X" counts exactly the records there; every message
    missing is named in the error output, with the system's reason for the injected
    error, by its own path or by a folder, source or destination that holds it; a
    short read or write (no error) loses nothing;
  after a kill: the records whole so far, then at most a beginning of the next one;
  after the same command again, without the fault: exit status 0, each mbox is what
    it held (without a torn end) followed by every record of its folder, and no
    journal ("*-journal") is left beside it; with --skip-existing (given to both
    runs), followed by the records of its folder that it did not hold, in order, so
    that each message is there exactly once, and the summary counts those already
    there.

Prints every failure and a summary line with the number of kill points and of
failed calls covered; the exit status is 1 when anything failed.
"""

import argparse
import errno
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

# The tree, in the order quorvex-cli converts it: a folder's own files first, then
# its folders breadth first, names in byte order.
MESSAGES = [
    ("top.eml", b"From: Ann <ann@example.com>\r\nDate: Mon, 5 Jan 2009 09:03:07 +0000\r\nSubject: top\r\n\r\n"
                b"First paragraph.\r\n\r\nFrom the desk of Ann\r\n"),
    ("Inbox/a.eml", b"From: bob@example.com\r\nDate: Tue, 6 Jan 2009 10:00:00 +0100\r\nSubject: a\r\n\r\nHello\r\n"
                    b"\r\nFrom bob@example.com Tue Jan 06 09:00:00 2009\r\nthe line above is quoted\r\n\r\n"),
    ("Inbox/b.eml", b"From: cy@example.com\nDate: Wed, 7 Jan 2009 11:00:00 +0000\nSubject: b\n\nLF only\n\n"
                    b"From here\n\n>From there\nend\n"),
    ("Inbox/c.eml", b"From: dee@example.com\nDate: Thu, 8 Jan 2009 12:00:00 +0000\nSubject: c\n\n"
                    b"Frost on the line\n\nends with an empty line\n\n"),
    ("Sent/d.eml", b"From: eve@example.com\r\nDate: Fri, 9 Jan 2009 13:00:00 +0000\r\nSubject: d\r\n\r\n"
                   b"no final line break"),
    ("Sent/e.eml", b"From: fay@example.com\nDate: Sat, 10 Jan 2009 14:00:00 +0000\nSubject: e\n\n"
                   b"From the start\n"),
    ("Sent/f.eml", b"From: gil@example.com\r\nDate: Sat, 10 Jan 2009 15:00:00 +0000\r\nSubject: headers only"),
    # Over 64 KiB of lines to quote: its record goes out in more than one write, so a
    # failure can come after a part of it is in the mbox.
    ("Sent/long.eml", b"From: gus@example.com\nDate: Sun, 11 Jan 2009 15:00:00 +0000\nSubject: long\n\n"
                      + b"".join(b"From line %04d of a long message\n" % i for i in range(2500))),
]
NOT_MESSAGES = [("notes.txt", b"not a message\n")]

# The errors each call can meet, by the call's name in the shim's log; "short" is a
# read or write that moves half the bytes asked (only where it asked for two or more),
# "short+E" that and the next read or write of the file failing with E, the way a
# disk that fills up in the middle of a write answers.
WRITE_ERRORS = ["EIO", "ENOSPC", "EDQUOT", "EFBIG"]
ERRORS = {
    "open": ["EACCES", "EIO", "EINTR"],
    "open+create": ["EACCES", "EIO", "EINTR", "ENOSPC", "EDQUOT"],
    "close": ["EIO", "EINTR"],
    "read": ["EIO", "EINTR", "short", "short+EIO"],
    "pread": ["EIO", "EINTR", "short", "short+EIO"],
    "write": WRITE_ERRORS + ["EINTR", "short"] + ["short+" + e for e in WRITE_ERRORS],
    "writev": WRITE_ERRORS + ["EINTR", "short"] + ["short+" + e for e in WRITE_ERRORS],
    "pwrite": WRITE_ERRORS + ["EINTR", "short"] + ["short+" + e for e in WRITE_ERRORS],
    "ftruncate": ["EIO", "EINTR", "EPERM"],  # EPERM: an append-only file
    "fdatasync": ["EIO", "ENOSPC", "EDQUOT"],
    "fsync": ["EIO", "ENOSPC", "EDQUOT"],
    "fcntl.lock": ["EIO", "EINTR", "EACCES", "ENOLCK"],  # EACCES: another process holds it
    "fcntl.unlock": ["EIO"],
    "fcntl": [],
    "fstat": ["EIO"],
    "stat": ["EACCES", "EIO"],
    "lstat": ["EACCES", "EIO"],
    "fstatfs": ["EIO", "EINTR"],
    "statfs": ["EACCES", "EIO"],
    "mkdir": ["EACCES", "EIO", "ENOSPC", "EDQUOT"],
    "unlink": ["EACCES", "EIO"],
    "rename": ["EACCES", "EIO", "ENOSPC", "EDQUOT"],
    "opendir": ["EACCES", "EIO"],
    "fdopendir": [],
    "readdir": ["EIO"],
    "realpath": ["EACCES", "EIO"],
    "getcwd": ["EACCES", "EIO"],
}
# Calls after which the disk holds something new: a kill before each of them.
WRITE_CALLS = {"write", "writev", "pwrite"}
CHANGING_CALLS = WRITE_CALLS | {"open+create", "ftruncate", "mkdir", "unlink", "rename"}

SOURCE, DEST = "src", "out"
RUN_TIMEOUT = 60


def work_base():
    """A memory file system where there is one: creating and removing the output tree
    for every run costs ten times as much on a disk."""
    chosen = os.environ.get("QUORVEX_FAULT_TMP")
    if not chosen and os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK | os.X_OK):
        chosen = "/dev/shm"
    return os.path.realpath(tempfile.mkdtemp(prefix="quorvex-faults-", dir=chosen))


def message_folder(relative):
    return os.path.dirname(relative)


FOLDERS = list(dict.fromkeys(message_folder(relative) for relative, _ in MESSAGES))


def folder_messages(folder):
    return [relative for relative, _ in MESSAGES if message_folder(relative) == folder]


def mbox_relative(folder):
    """The mbox of a source folder (relative to the source), relative to the output's
    mirror of the source."""
    name = os.path.basename(folder) if folder else SOURCE
    return os.path.join(folder, name + ".mbox")


class Workspace:
    """A work folder with the tree in it, where one case runs at a time. Every
    workspace's paths have the same length, so that a run makes the same calls in
    each."""

    def __init__(self, base, number):
        self.root = os.path.join(base, "w%02d" % number)
        self.work = os.path.join(self.root, "work")
        for relative, data in MESSAGES + NOT_MESSAGES:
            path = os.path.join(self.work, SOURCE, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        self.out = os.path.join(self.work, DEST)
        self.mirror = os.path.join(self.out, self.work.lstrip("/"), SOURCE)

    def run(self, command, env, clean):
        """Runs command in the work folder; output to files, not pipes (Wine's
        helpers would keep a pipe open). Returns (status, stdout, stderr)."""
        if clean:
            shutil.rmtree(self.out, ignore_errors=True)
        out_path = os.path.join(self.root, "stdout")
        err_path = os.path.join(self.root, "stderr")
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            try:
                status = subprocess.run(command, cwd=self.work, stdout=out, stderr=err, stdin=subprocess.DEVNULL,
                                        env=dict(os.environ, **env), timeout=RUN_TIMEOUT).returncode
            except subprocess.TimeoutExpired:
                status = "timeout"
        with open(out_path, "rb") as f:
            stdout = f.read().decode("utf-8", "replace")
        with open(err_path, "rb") as f:
            stderr = f.read().decode("utf-8", "replace")
        return status, stdout.replace("\r\n", "\n"), stderr.replace("\r\n", "\n")

    def output_files(self):
        """{path relative to the mirror of the source: bytes} of every file in the
        output."""
        found = {}
        for folder, _, names in os.walk(self.out):
            for name in names:
                path = os.path.join(folder, name)
                with open(path, "rb") as f:
                    found[os.path.relpath(path, self.mirror)] = f.read()
        return found

    def shown(self, path):
        """A path of the shim's log, short: the mirror under the output as "out:",
        the rest relative to the work folder."""
        if path.startswith(self.mirror):
            return DEST + ":" + path[len(self.mirror):]
        return os.path.relpath(path, self.work) if path.startswith("/") else path


class Suite:
    def __init__(self, cli, runner=(), jobs=1, sync=False, skip_existing=False):
        self.cli = cli
        self.skip_existing = skip_existing
        self.arguments = (["--keep-going"] + (["--sync"] if sync else []) + (["--skip-existing"] if skip_existing else [])
                          + ["-o", DEST, SOURCE])
        self.runner = list(runner)
        self.base = work_base()
        self.spaces = [Workspace(self.base, number) for number in range(max(1, jobs))]
        self.lock = threading.Lock()
        self.failures = []
        self.runs = 0
        self.records = {}

    def close(self):
        shutil.rmtree(self.base, ignore_errors=True)

    def fail(self, case, text):
        with self.lock:
            self.failures.append("%s: %s" % (case, text))

    def run(self, space, env=None, program=None, args=None, clean=True):
        command = self.runner + [program or self.cli] + (args or self.arguments)
        with self.lock:
            self.runs += 1
        return space.run(command, env or {}, clean)

    def each(self, cases):
        """Runs every case (a function of a workspace), as many at a time as there
        are workspaces."""
        free = queue.Queue()
        for space in self.spaces:
            free.put(space)

        def one(case):
            space = free.get()
            try:
                case(space)
            finally:
                free.put(space)

        with ThreadPoolExecutor(len(self.spaces)) as pool:
            list(pool.map(one, cases))

    def mboxes(self, space, case):
        """{source folder: mbox bytes} and the journals beside them, which are left
        aside; any other file is a failure."""
        boxes, journals = {}, []
        expected = {mbox_relative(folder): folder for folder in FOLDERS}
        for relative, data in space.output_files().items():
            if relative in expected:
                boxes[expected[relative]] = data
            elif relative.endswith("-journal"):
                journals.append(relative)
            else:
                self.fail(case, "an unexpected file in the output: %s" % relative)
        return boxes, journals

    # ---- the expected records ----

    def learn_records(self):
        """Each message's record, from converting it alone; then a clean run of the
        whole tree must give each folder's records in order."""
        space = self.spaces[0]
        for relative, _ in MESSAGES:
            status, _, stderr = self.run(space, args=["-o", DEST, os.path.join(SOURCE, relative)])
            files = [data for name, data in space.output_files().items() if name.endswith(".mbox")]
            if status != 0 or len(files) != 1:
                raise SystemExit("converting %s alone: status %s, %d mbox files: %s"
                                 % (relative, status, len(files), stderr))
            self.records[relative] = files[0]
        for a in self.records.values():
            for b in self.records.values():
                if a is not b and b.startswith(a):
                    raise SystemExit("one record begins another: the check could not tell them apart")
        status, stdout, stderr = self.run(space)
        boxes, journals = self.mboxes(space, "clean run")
        expected = {folder: self.folder_records(folder) for folder in FOLDERS}
        if status != 0 or boxes != expected or journals:
            raise SystemExit("the clean run does not give each folder's records in order (status %s, journals %s): %s%s"
                             % (status, journals, stdout, stderr))

    def folder_records(self, folder):
        return b"".join(self.records[relative] for relative in folder_messages(folder))

    def split(self, folder, data):
        """The messages whose records data holds from its start, and what follows the
        last whole one."""
        found, offset = [], 0
        while offset < len(data):
            match = [r for r in folder_messages(folder) if data.startswith(self.records[r], offset)]
            if not match:
                break
            found.append(match[0])
            offset += len(self.records[match[0]])
        return found, data[offset:]

    # ---- the checks ----

    def check_rerun(self, space, case, before, torn):
        """The same command again, without the fault: every record of each folder
        after what was whole before, no journal left. before: {folder: whole bytes};
        torn: the folders that ended inside a record."""
        status, stdout, stderr = self.run(space, clean=False)
        expected, there = {}, 0
        for folder in FOLDERS:
            held = before.get(folder, b"")
            if self.skip_existing:
                present = self.split(folder, held)[0]
                there += len(present)
                expected[folder] = held + b"".join(self.records[r] for r in folder_messages(folder)
                                                   if r not in present)
            else:
                expected[folder] = held + self.folder_records(folder)
        summary = "Converted %d of %d messages" % (len(MESSAGES) - there, len(MESSAGES))
        if self.skip_existing:
            summary = re.compile(re.escape(summary) + r" into \d+ mbox files? \(%d already in their mbox\)" % there)
        if status != 0 or not re.search(summary, stdout):
            self.fail(case, "the run again: status %s\n%s%s" % (status, stdout, stderr))
        boxes, journals = self.mboxes(space, case + ", run again")
        for folder in FOLDERS:
            data = boxes.get(folder, b"")
            if data != expected[folder]:
                found, tail = self.split(folder, data)
                missing = [r for r in folder_messages(folder) if r not in found]
                self.fail(case, "after the run again %s is not what it held whole plus its folder's records: "
                          "records %s, missing %s, then %d bytes that are no whole record: %r"
                          % (mbox_relative(folder), found, missing, len(tail), tail[:80]))
            elif folder in torn and os.path.basename(mbox_relative(folder)) not in stderr:
                self.fail(case, "the run again does not say that it mended %s: %s" % (mbox_relative(folder), stderr))
        if journals:
            self.fail(case, "journals left after a complete run: %s" % journals)

    def check_failed_call(self, space, case, reason, status, stdout, stderr):
        """After a run in which one call failed with reason (the system's text), or
        was only short (reason None): see the module's text. Returns the whole
        records per folder."""
        boxes, _ = self.mboxes(space, case)
        whole, present = {}, []
        for folder in FOLDERS:
            data = boxes.get(folder, b"")
            found, tail = self.split(folder, data)
            whole[folder] = data[:len(data) - len(tail)]
            if tail:
                self.fail(case, "%s does not hold whole records only: after %s come %d bytes: %r"
                          % (mbox_relative(folder), found, len(tail), tail[:80]))
            twice = sorted(set(r for r in found if found.count(r) > 1))
            if twice:
                self.fail(case, "records written twice in one run: %s" % twice)
            present += found
        if status not in (0, 1):
            self.fail(case, "exit status %s\n%s%s" % (status, stdout, stderr))
        counted = re.search(r"Converted (\d+) of (\d+) messages", stdout)
        if counted and int(counted.group(1)) != len(present):
            self.fail(case, "it says it converted %s messages, the mbox files hold %d records: %s%s"
                      % (counted.group(1), len(present), stdout, stderr))
        missing = [relative for relative, _ in MESSAGES if relative not in present]
        if status == 0 and missing:
            self.fail(case, "exit status 0 with messages missing: %s" % missing)
        if reason is None:
            if missing or status != 0:
                self.fail(case, "a short read or write lost messages %s (status %s): %s" % (missing, status, stderr))
            return whole
        lines = [line for line in stderr.splitlines() if reason in line]
        unnamed = [relative for relative in missing
                   if not any(("'%s'" % name) in line for name in self.names_covering(space, relative)
                              for line in lines)]
        if unnamed:
            self.fail(case, "missing, and no failure names them with the reason '%s': %s\n%s%s"
                      % (reason, unnamed, stdout, stderr))
        return whole

    def names_covering(self, space, relative):
        """The names a failure may give for a message it kept out: its own path, a
        folder above it (with or without the final separator), the source or the
        destination as given."""
        path = os.path.join(space.work, SOURCE, relative)
        names = [path, SOURCE, DEST]
        folder = os.path.dirname(path)
        while len(folder) >= len(space.work):
            names += [folder, folder + "/"]
            folder = os.path.dirname(folder)
        if self.runner:
            # Under Wine the program names the files in the Windows form: drive Z: is
            # the Linux root.
            names = [("Z:" + name if name.startswith("/") else name).replace("/", "\\") for name in names]
        return names

    def check_killed(self, space, case, status, stdout, stderr, mbox_bytes=None):
        """After a kill: whole records, then at most a beginning of one. Returns
        (whole records per folder, folders that end inside a record)."""
        if self.runner and status == 9:
            status = -9  # TerminateProcess(process, 9) under Wine
        if status != -9:
            self.fail(case, "the kill point was not reached (status %s): %s%s" % (status, stdout, stderr))
        boxes, _ = self.mboxes(space, case)
        whole, torn = {}, set()
        for folder in FOLDERS:
            data = boxes.get(folder, b"")
            found, tail = self.split(folder, data)
            whole[folder] = data[:len(data) - len(tail)]
            if tail:
                torn.add(folder)
                if not any(self.records[r].startswith(tail) for r in folder_messages(folder)):
                    self.fail(case, "%s ends with %d bytes that begin no record: %r"
                              % (mbox_relative(folder), len(tail), tail[:80]))
        if mbox_bytes is not None and sum(len(data) for data in boxes.values()) != mbox_bytes:
            self.fail(case, "the mbox files hold %d bytes, the kill came after %d"
                      % (sum(len(data) for data in boxes.values()), mbox_bytes))
        return whole, torn

    # ---- the plans ----

    def byte_kill_points(self):
        """Bytes written to mbox files, counted over the whole run, at which to kill:
        each record's first byte and its separator's first 1 to 5 bytes, right after
        every empty line in it (CR LF CR LF, LF LF, or LF then the closing CR LF) and
        one byte further (as in "\\n\\nF"), and its end."""
        points, offset = set(), 0
        for relative, _ in MESSAGES:
            record = self.records[relative]
            points.update(offset + i for i in range(0, 6))
            for end in range(1, len(record) + 1):
                if record[:end].endswith(b"\n\n") or record[:end].endswith(b"\n\r\n"):
                    points.add(offset + end)
                    if end < len(record):
                        points.add(offset + end + 1)
            offset += len(record)
        points.add(offset)
        return sorted(points)

    def call_list(self, shim):
        """The counted calls of a clean run: [(index, name, size, path)]. The same
        command in another workspace must make the same calls."""
        runs = []
        for space in (self.spaces[0], self.spaces[-1]):
            log = os.path.join(space.root, "calls.log")
            if os.path.exists(log):
                os.remove(log)
            status, stdout, stderr = self.run(space, env={"LD_PRELOAD": shim, "QUORVEX_FAULT_LOG": log})
            if status != 0:
                raise SystemExit("the counting run failed (status %s): %s%s" % (status, stdout, stderr))
            with open(log, "rb") as f:
                lines = f.read().decode("utf-8", "replace").splitlines()
            runs.append([tuple(line.split("\t", 3)) for line in lines])
        calls = [(int(index), name, int(size), path) for index, name, size, path in runs[0]]
        if [(name, size) for _, name, size, _ in runs[0]] != [(name, size) for _, name, size, _ in runs[1]]:
            raise SystemExit("two runs of the same command made different calls: the counting is not repeatable")
        if [call[0] for call in calls] != list(range(1, len(calls) + 1)):
            raise SystemExit("the call log is not numbered 1, 2, 3, ...")
        for _, name, _, path in calls:
            if name not in ERRORS:
                raise SystemExit("the call %s (%s) has no errors listed in ERRORS" % (name, path))
        return calls

    def shim_fault(self, space, case, shim, index, name, action):
        """Runs with the fault at the call; checks that it hit that call."""
        report = os.path.join(space.root, "report")
        if os.path.exists(report):
            os.remove(report)
        result = self.run(space, env={"LD_PRELOAD": shim, "QUORVEX_FAULT_AT": str(index),
                                      "QUORVEX_FAULT_ACTION": action, "QUORVEX_FAULT_REPORT": report})
        try:
            with open(report) as f:
                hit = f.read().split()
        except FileNotFoundError:
            hit = []
        if hit != [str(index), name]:
            self.fail(case, "the fault did not hit the call it aimed at: %s" % hit)
        return result

    def failed_calls(self, shim):
        """Every call with every error it can meet. Returns (calls, faults)."""
        calls = self.call_list(shim)
        cases = []
        for index, name, size, path in calls:
            for action in ERRORS[name]:
                if not (action.startswith("short") and size < 2):
                    cases.append((index, name, path, action))

        def case(space, index, name, path, action):
            title = "call %d %s %s -> %s" % (index, name, space.shown(path), action)
            status, stdout, stderr = self.shim_fault(space, title, shim, index, name, action)
            reason = None if action == "short" else os.strerror(getattr(errno, action.split("+")[-1]))
            whole = self.check_failed_call(space, title, reason, status, stdout, stderr)
            self.check_rerun(space, title, whole, set())

        self.each([lambda space, c=c: case(space, *c) for c in cases])
        return len(calls), len(cases)

    def kills(self, shim):
        """SIGKILL before every call that changes the disk, in the middle of every
        write (half of it written), and at the chosen bytes. Returns the number of
        kill points."""
        listed = self.call_list(shim)
        calls = [(index, name, path, "kill") for index, name, _, path in listed if name in CHANGING_CALLS]
        calls += [(index, name, path, "short+kill") for index, name, size, path in listed
                  if name in WRITE_CALLS and size >= 2]

        def at_call(space, index, name, path, action):
            title = "%s %d %s %s" % ("kill before call" if action == "kill" else "kill half-way through call",
                                     index, name, space.shown(path))
            status, stdout, stderr = self.shim_fault(space, title, shim, index, name, action)
            whole, torn = self.check_killed(space, title, status, stdout, stderr)
            self.check_rerun(space, title, whole, torn)

        def at_byte(space, position):
            title = "kill after %d bytes of records" % position
            status, stdout, stderr = self.run(space, env={"LD_PRELOAD": shim,
                                                          "QUORVEX_FAULT_KILL_MBOX_BYTES": str(position)})
            whole, torn = self.check_killed(space, title, status, stdout, stderr, position)
            self.check_rerun(space, title, whole, torn)

        positions = self.byte_kill_points()
        self.each([lambda space, c=c: at_call(space, *c) for c in calls]
                  + [lambda space, p=p: at_byte(space, p) for p in positions])
        return len(calls) + len(positions)

    def hook_faults(self, hooked, write_failure_reason):
        """Through the write hook: a kill before every write to an mbox or a journal
        and at the chosen bytes; every such write failed, at once and after a short
        write; with --sync, every forced write to the disk failed. Returns (writes of
        a run, kill points, failed writes and syncs)."""
        space = self.spaces[0]
        count_file = os.path.join(space.root, "writes")
        counts = []
        for sync in ([], ["--sync"]):
            status, stdout, stderr = self.run(space, env={"QUORVEX_TEST_WRITE_COUNT": count_file}, program=hooked,
                                              args=["--keep-going"] + sync + ["-o", DEST, SOURCE])
            with open(count_file) as f:
                counts.append([int(number) for number in f.read().split()])
            if status != 0:
                raise SystemExit("the counting run: status %s: %s%s" % (status, stdout, stderr))
        (writes, _), (_, syncs) = counts
        if writes < len(MESSAGES) or syncs < len(MESSAGES):
            raise SystemExit("the counting runs: %d writes and %d forced writes for %d records"
                             % (writes, syncs, len(MESSAGES)))

        def kill(space, variable, value, title, mbox_bytes=None):
            status, stdout, stderr = self.run(space, env={variable: str(value)}, program=hooked)
            whole, torn = self.check_killed(space, title, status, stdout, stderr, mbox_bytes)
            self.check_rerun(space, title, whole, torn)

        def failed(space, variable, number, title, reason, args=None):
            status, stdout, stderr = self.run(space, env={variable: str(number)}, program=hooked, args=args)
            whole = self.check_failed_call(space, title, reason, status, stdout, stderr)
            if status == 0:
                self.fail(title, "the failure was not reported")
            self.check_rerun(space, title, whole, set())

        positions = self.byte_kill_points()
        shapes = (("QUORVEX_TEST_FAIL_AT_WRITE", "failed"), ("QUORVEX_TEST_SHORT_FAIL_AT_WRITE", "short, then failed"))
        self.each([lambda space, w=w: kill(space, "QUORVEX_TEST_KILL_AT_WRITE", w,
                                           "kill through the write hook before write %d" % w)
                   for w in range(1, writes + 1)]
                  + [lambda space, p=p: kill(space, "QUORVEX_TEST_KILL_AT", p,
                                             "kill through the write hook after %d bytes of records" % p, p)
                     for p in positions]
                  + [lambda space, w=w, v=v, t=t: failed(space, v, w, "write %d through the write hook %s" % (w, t),
                                                         write_failure_reason)
                     for w in range(1, writes + 1) for v, t in shapes]
                  + [lambda space, n=n: failed(space, "QUORVEX_TEST_FAIL_SYNC", n,
                                               "forced write %d to the disk (--sync) through the write hook failed" % n,
                                               os.strerror(errno.EIO), ["--keep-going", "--sync", "-o", DEST, SOURCE])
                     for n in range(1, syncs + 1)])
        return writes, writes + len(positions), writes * len(shapes) + syncs


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("mode", choices=["calls", "kills", "hook"])
    parser.add_argument("cli")
    parser.add_argument("helper", help="the shim (calls, kills) or the program with the fault hook (hook)")
    parser.add_argument("--wine", action="store_true", help="run the programs under Wine")
    parser.add_argument("--write-failure-reason", default=os.strerror(errno.EIO),
                        help="the reason the program gives for a write that moved no byte (hook)")
    parser.add_argument("--jobs", type=int, default=1, help="cases run at a time")
    parser.add_argument("--sync", action="store_true", help="quorvex-cli --sync (calls, kills)")
    parser.add_argument("--skip-existing", action="store_true", help="quorvex-cli --skip-existing (calls, kills)")
    options = parser.parse_args()
    started = time.monotonic()
    helper = os.path.abspath(options.helper)
    suite = Suite(os.path.abspath(options.cli), ["wine"] if options.wine else [], options.jobs,
                  options.sync and options.mode != "hook", options.skip_existing and options.mode != "hook")
    try:
        suite.learn_records()
        if options.mode == "calls":
            calls, faults = suite.failed_calls(helper)
            summary = "0 kill points, %d failed calls (%d calls of a run, each with every error it can meet)" % (
                faults, calls)
        elif options.mode == "kills":
            summary = "%d kill points, 0 failed calls" % suite.kills(helper)
        else:
            writes, points, failed = suite.hook_faults(helper, options.write_failure_reason)
            summary = "%d kill points (%d before a write, %d at bytes of records), %d failed writes and syncs, " \
                "through the write hook%s" % (points, writes, points - writes, failed,
                                              " under Wine" if options.wine else "")
    finally:
        suite.close()
    for failure in suite.failures:
        print("FAIL:", failure)
    flags = "".join(" " + flag for flag, given in (("--sync", options.sync), ("--skip-existing", options.skip_existing))
                    if given and options.mode != "hook")
    print("fault suite (%s%s): %s; %d runs in %.1f s: %s"
          % (options.mode, flags, summary, suite.runs, time.monotonic() - started,
             "%d failures" % len(suite.failures) if suite.failures else "passed"))
    return 1 if suite.failures else 0


if __name__ == "__main__":
    sys.exit(main())
