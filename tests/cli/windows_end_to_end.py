#!/usr/bin/env python3
"""quorvex-cli.exe under Wine against the Linux quorvex-cli on the same tree.

Usage: windows_end_to_end.py LINUX_CLI WINDOWS_CLI_EXE

Both programs convert one tree (non-ASCII folder and file names, a path longer than
260 characters, CRLF, LF-only and CR-only files, body lines starting with "From ",
an upper-case .EML, a notes file that is no message, and a missing SOURCE with a
non-ASCII name; Wine leaves links to nothing out of its listings) given as relative
SOURCE and DEST arguments, so that each must make them absolute first. Both output
trees must hold the same files with the same bytes: the mirrored part of the path is
the same too, since Wine's drive Z: is the Linux root and both programs leave out
the root ("/" or "Z:\\"). Both must fail for the same files, naming them, and end
with the same exit status. Both programs --verify both outputs (every message
found, nothing written), then a copy with one record taken out and the last one
cut short, naming the same failures; and a --dry-run makes nothing. Then the
Windows program alone on a pseudo-terminal,
which Wine makes a console: the names it shows there, its progress line, and Ctrl+C
stopping a run between two records with status 130. Then two trees more, each
converted by both programs: one with names that Win32 path parsing would change
("x.eml " beside "x.eml", "con.eml", folders "Mail." and "Box "), where each message
must come from its own file; and one with a subfolder of mode 000, which --keep-going
must pass, naming it (run without root's right to pass permissions, Wine's server
too, which is restarted for it).

Wine must be set up (scripts/wine-env), its server already running detached.
"""
import os
import pty
import re
import select
import time
import shlex
import shutil
import subprocess
import sys
import tempfile

MESSAGE_CRLF = (b"From: Ann <ann@example.com>\r\nDate: Mon, 5 Jan 2009 09:03:07 +0000\r\n"
                b"Subject: crlf\r\n\r\nFrom the start.\r\nline\r\n")
MESSAGE_LF = (b"From: bob@example.com\nDate: Tue, 6 Jan 2009 10:00:00 +0100\nSubject: lf\n\n"
              b"From here on\n>From quoted\nend\n")
MESSAGE_CR = b"From: cy@example.com\rSubject: cr, no date\r\rFrom a lone CR line\rend\r"
MESSAGE_FROMS = (b"From someone@example.com Sat Jan  3 00:00:00 2009\r\nFrom: d@example.com\r\n"
                 b"Date: Wed, 7 Jan 2009 11:00:00 -0500\r\n\r\nFrom \r\nFrom the body\r\n>From x\r\n")
MESSAGE_UPPER = b"From: =?UTF-8?Q?J=C3=BCrgen?= <juergen@example.com>\r\nSubject: upper\r\n\r\nbody\r\n"

FILE_TIME = 1231146187  # a fixed modification time: a message without Date takes it


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.utime(path, (FILE_TIME, FILE_TIME))


def build_tree(tree):
    unicode_folder = os.path.join(tree, "Ünïcödé Mäil", "Привет 文件夹")
    write(os.path.join(unicode_folder, "café ☕.eml"), MESSAGE_CRLF)
    write(os.path.join(unicode_folder, "ΑΒΓ-lf.eml"), MESSAGE_LF)
    write(os.path.join(tree, "Inbox", "cr-only.eml"), MESSAGE_CR)
    write(os.path.join(tree, "Inbox", "from-lines.eml"), MESSAGE_FROMS)
    write(os.path.join(tree, "Inbox", "UPPER.EML"), MESSAGE_UPPER)
    write(os.path.join(tree, "Inbox", "notes.txt"), b"not a message")
    deep = os.path.join(tree, *["deep-level-%02d-%s" % (i, "x" * 40) for i in range(6)])
    write(os.path.join(deep, "long-path.eml"), MESSAGE_CRLF)
    return deep


def run(command, cwd, name):
    out_path = os.path.join(cwd, name + ".stdout")
    err_path = os.path.join(cwd, name + ".stderr")
    # Files rather than pipes: Wine's helpers would keep a pipe open.
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        code = subprocess.run(command, cwd=cwd, stdout=out, stderr=err, stdin=subprocess.DEVNULL,
                              timeout=300).returncode
    with open(out_path, "rb") as f:
        stdout = f.read()
    with open(err_path, "rb") as f:
        stderr = f.read()
    return code, stdout, stderr


def files_below(root):
    found = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, root)] = f.read()
    return found


def message_named(name):
    """A message of its own for each file, so that a record shows which file it came from."""
    return b"From: n@example.com\r\nDate: Mon, 5 Jan 2009 09:03:07 +0000\r\nSubject: " + name.encode() \
        + b"\r\n\r\nThe file " + name.encode() + b".\r\n"


# Names that Win32 path parsing would change (a trailing space or dot dropped, a device
# name taken for the device), as macOS, Linux or a network share give them.
PARSED_NAMES = ["x.eml", "x.eml ", "con.eml", "nul.eml", "aux.EML", "prn.eml", "com1.eml", "lpt1.eml"]


def names_win32_parsing_changes(linux_cli, windows_cli, work, check):
    """Each message converts from its own file, into a mirror of folders of exactly
    the same names ("Mail." and "Box "), as the Linux program converts them."""
    tree = os.path.join(work, "names")
    for name in PARSED_NAMES:
        write(os.path.join(tree, "Mail.", name), message_named(name))
    write(os.path.join(tree, "Box ", "y.eml"), message_named("y.eml"))
    linux = run([linux_cli, "-o", "out-names-linux", "names"], work, "names-linux")
    windows = run(["wine", windows_cli, "-o", "out-names-windows", "names"], work, "names-windows")
    for name, (code, stdout, stderr) in (("linux", linux), ("windows", windows)):
        check(code == 0, "names: %s: exit status %d; stderr: %r" % (name, code, stderr))
        check(b"Converted 9 of 9 messages into 2 mbox files" in stdout, "names: %s: stdout %r" % (name, stdout))
    linux_files = files_below(os.path.join(work, "out-names-linux"))
    windows_files = files_below(os.path.join(work, "out-names-windows"))
    mirror = os.path.join(work.lstrip("/"), "names")
    expected = {os.path.join(mirror, "Mail.", "Mail..mbox"), os.path.join(mirror, "Box ", "Box .mbox")}
    check(set(linux_files) == expected, "names: the Linux program wrote %s" % sorted(linux_files))
    check(set(windows_files) == expected, "names: the Windows program wrote %s" % sorted(windows_files))
    for relative in expected & set(windows_files):
        check(windows_files[relative] == linux_files.get(relative), "names: different bytes in %r" % relative)
    mail = windows_files.get(os.path.join(mirror, "Mail.", "Mail..mbox"), b"")
    for name in PARSED_NAMES:
        check(mail.count(b"The file " + name.encode() + b".\r\n") == 1, "names: %r is not converted once" % name)


def without_permission_override(command):
    """command run without the rights that let root pass every permission check
    (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH), so that a folder of mode 000 cannot be
    opened; as it is for anyone but root."""
    if os.geteuid() != 0:
        return command
    dropped = "-dac_override,-dac_read_search"
    return ["setpriv", "--bounding-set=" + dropped, "--inh-caps=" + dropped, "--"] + command


def restart_wine_server(without_override):
    """Wine's server opens the files for its programs: for a permission to count under
    Wine, its server must run without the rights of root too. Ends the running server
    and starts another (detached from every pipe, as scripts/wine-env does)."""
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-k"], **quiet)
    subprocess.run(["wineserver", "-w"], **quiet)
    start = ["wineserver", "-p"]
    subprocess.run(without_permission_override(start) if without_override else start, **quiet)
    subprocess.run(["wine", "cmd", "/c", "exit"], **quiet)


def unreadable_subfolder_keep_going(linux_cli, windows_cli, work, check):
    """A subfolder that cannot be opened fails alone, named by its own path and the
    system's reason; --keep-going converts the rest, as on Linux."""
    tree = os.path.join(work, "locked-tree")
    for relative in ("a.eml", "Locked/b.eml", "Open/c.eml", "Open/Deeper/d.eml"):
        write(os.path.join(tree, relative), message_named(relative))
    locked = os.path.join(tree, "Locked")
    os.chmod(locked, 0)
    try:
        linux = run(without_permission_override([linux_cli, "-k", "-o", "out-locked-linux", "locked-tree"]), work,
                    "locked-linux")
        restart_wine_server(without_override=True)
        try:
            windows = run(["wine", windows_cli, "-k", "-o", "out-locked-windows", "locked-tree"], work,
                          "locked-windows")
        finally:
            restart_wine_server(without_override=False)
    finally:
        os.chmod(locked, 0o755)
    named = {"linux": (locked + "/").encode(), "windows": ("Z:" + locked.replace("/", "\\") + "\\").encode()}
    for name, (code, stdout, stderr) in (("linux", linux), ("windows", windows)):
        check(code == 1, "locked: %s: exit status %d, expected 1; stderr: %r" % (name, code, stderr))
        check(b"Converted 3 of 3 messages into 3 mbox files" in stdout, "locked: %s: stdout %r" % (name, stdout))
        check(b"Cannot list the folder '" + named[name] + b"': Permission denied" in stderr,
              "locked: %s: the locked folder is not named: %r" % (name, stderr))
    linux_files = files_below(os.path.join(work, "out-locked-linux"))
    windows_files = files_below(os.path.join(work, "out-locked-windows"))
    check(len(linux_files) == 3 and linux_files == windows_files, "locked: different output:\n  linux:   %s\n"
          "  windows: %s" % (sorted(linux_files), sorted(windows_files)))


STOP_MESSAGE = b"From: a@example.com\r\nDate: Mon, 5 Jan 2009 09:03:07 +0000\r\n\r\n" + b"line of text\r\n" * 200
STOP_RECORD = b"From a@example.com Mon Jan 05 09:03:07 2009\r\n" + STOP_MESSAGE + b"\r\n"


def stop_with_ctrl_c(windows_cli, work):
    """Runs the program over 3,000 messages on a pseudo-terminal (Wine's console) and
    types Ctrl+C once the progress line shows. Returns (exit status, output, converted
    count it reports, mbox bytes)."""
    tree = os.path.join(work, "stop-tree")
    for folder in range(20):
        for i in range(150):
            write(os.path.join(tree, "F%02d" % folder, "m%03d.eml" % i), STOP_MESSAGE)
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(work)
        os.execvp("wine", ["wine", windows_cli, "-o", "out-stop", "stop-tree"])
    shown = b""
    sent = False
    deadline = time.time() + 120
    while time.time() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            try:
                data = os.read(fd, 4096)
            except OSError:
                break
            if not data:
                break
            shown += data
        if not sent and b"Message " in shown:
            os.write(fd, b"\x03")
            sent = True
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    text = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", shown).replace(b"\r", b"").replace(b"\n", b"")
    match = re.search(rb"Stopped after ([\d,]+) (?:of 3,000 )?messages?; not converted: message ([\d,]+) ", text)
    mboxes = b"".join(content for _, content in sorted(files_below(os.path.join(work, "out-stop")).items()))
    converted = int(match.group(1).replace(b",", b"")) if match else None
    if match and int(match.group(2).replace(b",", b"")) != converted + 1:
        converted = None
    return os.waitstatus_to_exitcode(status), shown, converted, mboxes


def verify_and_dry_run(linux_cli, windows_cli, work, check):
    """--verify and --dry-run of both programs over the tree both converted: every
    message found, nothing written; then an mbox cut short and one record removed,
    named alike by both; and a dry run that makes nothing."""
    before = {out: files_below(os.path.join(work, out)) for out in ("out-linux", "out-windows")}
    for out in ("out-linux", "out-windows"):
        for name, command in (("linux", [linux_cli]), ("windows", ["wine", windows_cli])):
            code, stdout, stderr = run(command + ["--verify", "-o", out, "tree"], work, "verify")
            check((code, stderr) == (0, b""), "verify %s by %s: exit %d, stderr %r" % (out, name, code, stderr))
            check(stdout.strip() == b"Verified 6 of 6 messages: each is in its mbox",
                  "verify %s by %s: stdout %r" % (out, name, stdout))
    for out in before:
        check(files_below(os.path.join(work, out)) == before[out], "verify changed %s" % out)

    shutil.copytree(os.path.join(work, "out-windows"), os.path.join(work, "out-damaged"))
    damaged = files_below(os.path.join(work, "out-damaged"))
    inbox = next(r for r in damaged if r.endswith("Inbox.mbox"))
    with open(os.path.join(work, "out-damaged", inbox), "r+b") as f:
        data = f.read()
        f.seek(0)
        f.truncate()
        # The first record taken out, the last one cut short.
        f.write(data[data.index(b"\r\n\r\nFrom ") + 4:-10])
    results = {}
    for name, command in (("linux", [linux_cli]), ("windows", ["wine", windows_cli])):
        code, stdout, stderr = run(command + ["--verify", "-o", "out-damaged", "tree"], work, "verify")
        results[name] = stderr.replace(b"\\", b"/").replace(b"\r\n", b"\n")
        check(code == 1, "damaged verify by %s: exit %d, stderr %r" % (name, code, stderr))
        check(stdout.strip() == b"Verified 4 of 6 messages: 2 are not in their mbox",
              "damaged verify by %s: stdout %r" % (name, stdout))
        check(stderr.count(b"' is not in '") == 2 and b"ends inside an unfinished record (" in stderr,
              "damaged verify by %s: stderr %r" % (name, stderr))
    check(results["windows"].replace(b"Z:/", b"/") == results["linux"],
          "damaged verify: the programs name different failures:\n%r\n%r" % (results["linux"], results["windows"]))

    code, stdout, stderr = run(["wine", windows_cli, "-n", "--skip-existing", "-o", "out-dry", "tree"], work, "dry")
    check(code == 0 and b"Would convert 6 of 6 messages into 3 mbox files (0 already in their mbox); nothing was "
          b"written" in stdout, "dry run: exit %d, stdout %r, stderr %r" % (code, stdout, stderr))
    check(not os.path.exists(os.path.join(work, "out-dry")), "the dry run made its destination")


def main():
    linux_cli, windows_cli = sys.argv[1], sys.argv[2]
    failures = []

    def check(condition, text):
        if not condition:
            failures.append(text)

    work = tempfile.mkdtemp(prefix="quorvex-windows-e2e-")
    try:
        tree = os.path.join(work, "tree")
        deep = build_tree(tree)
        check(len("Z:\\" + os.path.join(deep, "long-path.eml")) > 260, "the deep path is not over 260 characters")
        missing = "fehlt-ü.eml"

        linux = run([linux_cli, "--keep-going", "-o", "out-linux", "tree", missing], work, "linux")
        windows = run(["wine", windows_cli, "--keep-going", "-o", "out-windows", "tree", missing], work, "windows")

        for name, (code, stdout, stderr) in (("linux", linux), ("windows", windows)):
            check(code == 1, "%s: exit status %d, expected 1 (one failure); stderr: %r" % (name, code, stderr))
            # The missing SOURCE is a failure of its own, not a message.
            check(b"Converted 6 of 6 messages into 3 mbox files" in stdout, "%s: stdout %r" % (name, stdout))
            check(missing.encode() in stderr, "%s: the missing file is not named in UTF-8: %r" % (name, stderr))
        # Redirected output is UTF-8 with the line ends of each system.
        check(b"\r\n" in windows[1] and b"\r\n" not in linux[1], "line ends of the output: %r / %r"
              % (linux[1], windows[1]))
        check(b"Z:\\" in windows[2], "the Windows program does not name its files in the Windows form: %r"
              % windows[2])

        linux_files = files_below(os.path.join(work, "out-linux"))
        windows_files = files_below(os.path.join(work, "out-windows"))
        check(len(linux_files) == 3, "the Linux program wrote %d mbox files: %s" % (len(linux_files),
                                                                                   sorted(linux_files)))
        check(sorted(linux_files) == sorted(windows_files), "different output files:\n  linux:   %s\n  windows: %s"
              % (sorted(linux_files), sorted(windows_files)))
        for relative in sorted(set(linux_files) & set(windows_files)):
            check(linux_files[relative] == windows_files[relative], "different bytes in %s" % relative)
        check(any(len(os.path.join(work, "out-windows", r)) > 260 for r in windows_files),
              "no output path over 260 characters")

        # The progress line is for a console only.
        for name, (_, _, stderr) in (("linux", linux), ("windows", windows)):
            check(b"Message " not in stderr, "%s: a progress line in redirected output: %r" % (name, stderr))

        # On a console (Wine makes one of a terminal) the program writes UTF-16, which
        # must come out as the same characters: run it on a pseudo-terminal.
        if shutil.which("script"):
            console = os.path.join(work, "console.txt")
            command = "wine %s --keep-going -o out-console tree %s" % (shlex.quote(windows_cli), shlex.quote(missing))
            with open(console, "wb") as out:
                code = subprocess.run(["script", "-qec", command, "/dev/null"], cwd=work, stdout=out,
                                      stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=300,
                                      env=dict(os.environ, LANG="C.UTF-8")).returncode
            with open(console, "rb") as f:
                shown = f.read()
            # Wine's console breaks long lines and draws with escape sequences.
            text = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", shown).replace(b"\r", b"").replace(b"\n", b"")
            check(code == 1, "console run: exit status %d, expected 1" % code)
            check(missing.encode() in text, "the console does not show the missing file's name: %r" % shown)
            check(b"Message 6 (of 6)" in text, "no progress line on the console: %r" % shown)

        # Ctrl+C in the console stops the run between two records, with the status of
        # Linux; every record that was written is whole.
        code, shown, converted, mboxes = stop_with_ctrl_c(windows_cli, work)
        check(code == 130, "Ctrl+C: exit status %d, expected 130; output %r" % (code, shown[-600:]))
        check(converted is not None and 0 < converted < 3000, "Ctrl+C: no interruption reported: %r" % shown[-600:])
        if converted is not None:
            check(mboxes == STOP_RECORD * converted, "Ctrl+C: the mbox files do not hold exactly %d whole records"
                  % converted)

        verify_and_dry_run(linux_cli, windows_cli, work, check)
        names_win32_parsing_changes(linux_cli, windows_cli, work, check)
        unreadable_subfolder_keep_going(linux_cli, windows_cli, work, check)

        # "/?" is the Windows way of asking for the help; on Linux it is a path.
        code, stdout, _ = run(["wine", windows_cli, "/?"], work, "w")
        check(code == 0 and b"Usage: quorvex-cli" in stdout, "/?: exit %d, output %r" % (code, stdout[:200]))

        # --version and a usage error, with the exit statuses of Linux.
        for arguments, expected in ((["--version"], 0), (["--no-such-option"], 2), (["-o", "x"], 2)):
            lcode = run([linux_cli] + arguments, work, "l")[0]
            wcode = run(["wine", windows_cli] + arguments, work, "w")[0]
            check(lcode == expected and wcode == expected, "%s: exit %d on Linux, %d on Windows, expected %d"
                  % (arguments, lcode, wcode, expected))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    for failure in failures:
        print("FAIL:", failure)
    print("windows end-to-end: %s" % ("failed" if failures else "passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
