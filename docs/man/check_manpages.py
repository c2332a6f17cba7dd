#!/usr/bin/env python3
"""Checks a manual page of Quorvex: it formats without a warning from groff, is plain
ASCII, and its .TH line names the page and the project's version. For quorvex-cli's
page, also that it tells what the program's --help tells: the same options under
OPTIONS and in the SYNOPSIS, the same exit statuses under EXIT STATUS.

Usage: check_manpages.py PAGE VERSION [PROGRAM]
       (PROGRAM: the quorvex-cli to ask for --help, for quorvex-cli's page)

The page is read as groff formats it (plain text), not as troff source, so the
markup of an entry does not matter: an option is any -x or --long-name on an
entry's tag line under OPTIONS, a status any number tagging an entry under
EXIT STATUS."""

import os
import re
import shutil
import subprocess
import sys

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
        [groff, "-man", "-Tutf8", "-ww", "-rLL=80n", "-P-c", "-P-b", "-P-u", page],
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


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    page, version = sys.argv[1], sys.argv[2]
    program = sys.argv[3] if len(sys.argv) == 4 else None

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
        checks += 3
        print(f"{name}({section}): options {' '.join(sorted(page_options))}; "
              f"exit statuses {' '.join(sorted(page_statuses, key=int))}")
    print(f"{name}({section}): {checks} passed, 0 failed")


if __name__ == "__main__":
    main()
