#!/usr/bin/env python3
"""Checks a manual page of Quorvex: it formats without a warning from groff, is plain
ASCII, and its .TH line names the page and the project's version. For quorvex-cli's
page, also that it tells what the program's --help tells: the same options under
OPTIONS and in the SYNOPSIS, the same exit statuses under EXIT STATUS; and that its
table of line breaks (under --line-breaks: what each --line-breaks writes for a CR LF,
a lone CR and a lone LF of a message) is what the program writes. A DOCUMENT in
Markdown (docs/usage.md) with the same table has it checked the same way.

Usage: check_manpages.py PAGE VERSION [PROGRAM [DOCUMENT]]
       (PROGRAM: the quorvex-cli to ask for --help and to convert with, for
       quorvex-cli's page)

The page is read as groff formats it (plain text), not as troff source, so the
markup of an entry does not matter: an option is any -x or --long-name on an
entry's tag line under OPTIONS, a status any number tagging an entry under
EXIT STATUS."""

import os
import re
import shutil
import subprocess
import sys
import tempfile

# An option: -x or --long-name (so not the bare "--" that ends the options).
OPTION = re.compile(r"(?<![\w-])(--?[A-Za-z][A-Za-z0-9-]*)")


def fail(problem):
    print(f"{sys.argv[1]}: {problem}", file=sys.stderr)
    sys.exit(1)


def formatted(page):
    """The page as plain text, 80 columns, no bold or underline, and groff's warnings."""
    groff = shutil.which("groff")
    if not groff:
        fail("groff was not found: install the Debian package groff-base")
    result = subprocess.run(
        [groff, "-t", "-man", "-Tutf8", "-ww", "-rLL=80n", "-P-c", "-P-b", "-P-u", page],
        capture_output=True, text=True, env=dict(os.environ, LC_ALL="C.UTF-8"))
    if result.returncode != 0 or result.stderr.strip():
        fail(f"groff reports:\n{result.stderr}")
    # groff may join a hyphenated word's halves with a hyphen of its own (U+2010).
    return result.stdout.replace("\u2010", "-")


def sections(text):
    """Section name -> its lines, from the formatted page."""
    found = {}
    name = None
    for line in text.splitlines():
        if line and not line[0].isspace() and line.upper() == line and not line.startswith("QUORVEX"):
            name = line.strip()
            found[name] = []
        elif name:
            found[name].append(line)
    return found


def tags(lines):
    """The tags of the section's indented entries (.TP), as groff sets them: at the
    section's indent (7 columns), the entry's text at 14. A tag of up to 6 columns
    has the text beside it on its line; a longer one has a line of its own, with the
    text on the lines after it."""
    result = []
    for i, line in enumerate(lines):
        if not line.startswith("       ") or line.startswith("        "):
            continue
        following = lines[i + 1] if i + 1 < len(lines) else ""
        if len(line) > 14 and line[13] == " " and line[14] != " ":
            result.append(line[7:13].strip())
        elif following.startswith("              "):
            result.append(line.strip())
    return result


def help_parts(program):
    result = subprocess.run([program, "--help"], capture_output=True, text=True)
    if result.returncode != 0:
        fail(f"{program} --help ended with status {result.returncode}")
    text = result.stdout
    usage = text.splitlines()[0]
    options = set()
    in_options = False
    for line in text.splitlines():
        if line == "Options:":
            in_options = True
            continue
        if in_options:
            if not line.strip():
                break
            # "  -o, --output DEST  the destination ..." or "      --sync  ...": the option
            # column only (a line that goes on with a description begins with no "-").
            column = re.split(r"(?<=\S)\s{2,}", line.strip(), maxsplit=1)[0] if line.lstrip().startswith("-") else ""
            options.update(OPTION.findall(column))
    statuses = set()
    match = re.search(r"^Exit status:(.*?)(?:\n\n|\Z)", text, re.S | re.M)
    if not match:
        fail(f"{program} --help has no 'Exit status:' paragraph")
    statuses.update(re.findall(r"\b(\d+) (?:when|for|if)\b", match.group(1)))
    return usage, options, statuses


def compare(what, page_has, help_has):
    missing = sorted(help_has - page_has)
    extra = sorted(page_has - help_has)
    if missing:
        fail(f"{what}: --help has {', '.join(missing)}, the page does not")
    if extra:
        fail(f"{what}: the page has {', '.join(extra)}, --help does not")


# The table of line breaks: a header row naming the modes of --line-breaks, then a
# row for each kind of line break a message may hold, saying what each mode writes.
BREAK_KINDS = ("CR LF", "lone CR", "lone LF")
WRITTEN = {"CR LF": b"\r\n", "LF": b"\n"}
MODES = ("crlf", "lf")


def line_break_table(where, rows):
    """{kind: {mode: bytes written}} from a table's rows of cells (the header first).
    A cell may add words in parentheses ("LF (kept as it is)")."""
    header = next((row for row in rows if row and row[0] == "in the message"), None)
    if header is None:
        fail(f"{where}: no table of line breaks (a row beginning \"in the message\")")
    modes = [cell.split()[0] if cell.split() else "" for cell in header[1:]]
    if sorted(modes) != sorted(MODES):
        fail(f"{where}: the table of line breaks has the columns {modes}, not {list(MODES)}")
    table = {}
    body = [row for row in rows[rows.index(header) + 1:] if not all(re.fullmatch(r":?-+:?", cell) for cell in row)]
    for row in body:
        if row[0] not in BREAK_KINDS:
            break
        if len(row) != len(header):
            fail(f"{where}: the row {row} of the table of line breaks has not {len(header)} cells")
        cells = {}
        for mode, cell in zip(modes, row[1:]):
            written = re.sub(r"\s*\(.*\)$", "", cell)
            if written not in WRITTEN:
                fail(f"{where}: \"{cell}\" in the table of line breaks is none of {', '.join(WRITTEN)}")
            cells[mode] = WRITTEN[written]
        table[row[0]] = cells
    missing = [kind for kind in BREAK_KINDS if kind not in table]
    if missing:
        fail(f"{where}: the table of line breaks has no row for {', '.join(missing)}")
    return table


def page_table_rows(lines):
    """The rows of a table as groff sets it (tbl): cells apart by two spaces or more."""
    return [re.split(r"\s{2,}", line.strip()) for line in lines if line.strip()]


def markdown_table_rows(text):
    return [[cell.strip().replace("`", "") for cell in line.strip().strip("|").split("|")]
            for line in text.splitlines() if line.lstrip().startswith("|")]


def written_line_breaks(program):
    """{kind: {mode: bytes written}}, as the program writes them: a message holding a
    CR LF, a lone CR and a lone LF, converted with each --line-breaks."""
    message = (b"From: ann@example.com\r\nDate: Mon, 5 Jan 2009 09:03:07 +0000\r\nSubject: breaks\r\n\r\n"
               b"[1]\r\n[2]\r[3]\n[4]\r\n")
    between = {"CR LF": (b"[1]", b"[2]"), "lone CR": (b"[2]", b"[3]"), "lone LF": (b"[3]", b"[4]")}
    written = {kind: {} for kind in BREAK_KINDS}
    for mode in MODES:
        with tempfile.TemporaryDirectory() as work:
            source = os.path.join(work, "message.eml")
            with open(source, "wb") as f:
                f.write(message)
            out = os.path.join(work, "out")
            result = subprocess.run([program, f"--line-breaks={mode}", "-o", out, source],
                                    capture_output=True, text=True)
            if result.returncode != 0:
                fail(f"{program} --line-breaks={mode} ended with status {result.returncode}: {result.stderr}")
            mboxes = [os.path.join(folder, name) for folder, _, names in os.walk(out)
                      for name in names if name.endswith(".mbox")]
            if len(mboxes) != 1:
                fail(f"{program} --line-breaks={mode} wrote {len(mboxes)} mbox files, not 1")
            with open(mboxes[0], "rb") as f:
                record = f.read()
        for kind, (before, after) in between.items():
            start = record.index(before) + len(before)
            written[kind][mode] = record[start:record.index(after, start)]
    return written


def compare_line_breaks(where, table, program_writes):
    def name(written):
        return next((text for text, value in WRITTEN.items() if value == written), repr(written))
    for kind in BREAK_KINDS:
        for mode in MODES:
            if table[kind][mode] != program_writes[kind][mode]:
                fail(f"{where}: the table of line breaks says --line-breaks={mode} writes {name(table[kind][mode])} "
                     f"for a {kind}; the program writes {name(program_writes[kind][mode])}")


def main():
    if len(sys.argv) not in (3, 4, 5):
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    page, version = sys.argv[1], sys.argv[2]
    program = sys.argv[3] if len(sys.argv) >= 4 else None
    document = sys.argv[4] if len(sys.argv) == 5 else None

    with open(page, "rb") as f:
        source = f.read()
    try:
        source.decode("ascii")
    except UnicodeDecodeError:
        fail("is not plain ASCII (write other characters as groff escapes)")
    name, section = os.path.basename(page).rsplit(".", 1)
    th = re.search(rb'^\.TH +(\S+) +(\S+) +(\S+) +"([^"]*)"', source, re.M)
    if not th:
        fail("has no .TH line with a title, section, date and source")
    if th.group(1).decode().replace("\\-", "-") != name.upper() or th.group(2).decode() != section:
        fail(f".TH names {th.group(1).decode()}({th.group(2).decode()}), not {name.upper()}({section})")
    if th.group(4).decode() != f"Quorvex {version}":
        fail(f'.TH names "{th.group(4).decode()}", not "Quorvex {version}"')

    text = formatted(page)
    parts = sections(text)
    for needed in ("NAME", "SYNOPSIS", "DESCRIPTION", "SEE ALSO"):
        if needed not in parts:
            fail(f"has no {needed} section")

    checks = 1
    if program:
        usage, help_options, help_statuses = help_parts(program)
        for needed in ("OPTIONS", "EXIT STATUS"):
            if needed not in parts:
                fail(f"has no {needed} section")
        page_options = set()
        for tag in tags(parts["OPTIONS"]):
            page_options.update(OPTION.findall(tag))
        compare("OPTIONS", page_options, help_options)
        synopsis = set(OPTION.findall(" ".join(parts["SYNOPSIS"])))
        usage_options = set(OPTION.findall(usage.split(" ", 2)[2] if usage.count(" ") >= 2 else ""))
        missing = sorted(usage_options - synopsis)
        if missing:
            fail(f"SYNOPSIS: the usage line of --help has {', '.join(missing)}, the page does not")
        page_statuses = set()
        for tag in tags(parts["EXIT STATUS"]):
            if tag.isdigit():
                page_statuses.add(tag)
        compare("EXIT STATUS", page_statuses, help_statuses)
        program_writes = written_line_breaks(program)
        compare_line_breaks("OPTIONS", line_break_table("OPTIONS", page_table_rows(parts["OPTIONS"])),
                            program_writes)
        checks += 4
        if document:
            with open(document, encoding="utf-8") as f:
                rows = markdown_table_rows(f.read())
            compare_line_breaks(document, line_break_table(document, rows), program_writes)
            checks += 1
        print(f"{name}({section}): options {' '.join(sorted(page_options))}; "
              f"exit statuses {' '.join(sorted(page_statuses, key=int))}; "
              f"line breaks as the program writes them{' (and in ' + document + ')' if document else ''}")
    print(f"{name}({section}): {checks} passed, 0 failed")


if __name__ == "__main__":
    main()
