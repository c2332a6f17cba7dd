#!/usr/bin/env python3
"""Checks the help manual the Help button opens, and the version the documents name.

The manual must be well-formed HTML5 (every element closed in order, ids unique), work
offline (no scripts, nothing fetched from elsewhere, every local file it names present),
every in-page link must lead to an id, and it must name the program's current version,
as the newest release in the AppStream metainfo must.

Usage: check_manual.py INDEX_HTML METAINFO_XML VERSION_TEXT
"""

import os
import re
import sys
import xml.etree.ElementTree as ElementTree
from html.parser import HTMLParser

VOID_ELEMENTS = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}
EXTERNAL = re.compile(r"^\s*([a-z][a-z0-9+.-]*:|//)", re.IGNORECASE)


class ManualParser(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.problems = []
        self.open = []
        self.ids = set()
        self.fragments = []
        self.files = []
        self.doctype = None
        self.charset = None
        self.title = ""
        self.text = []

    def where(self):
        return "line %d" % self.getpos()[0]

    def handle_decl(self, decl):
        self.doctype = decl

    def handle_starttag(self, tag, attrs):
        self.check_element(tag, dict(attrs))
        if tag not in VOID_ELEMENTS:
            self.open.append((tag, self.where()))

    def handle_startendtag(self, tag, attrs):
        self.check_element(tag, dict(attrs))
        if tag not in VOID_ELEMENTS:
            self.problems.append("%s: <%s/> is not a void element" % (self.where(), tag))

    def handle_endtag(self, tag):
        if tag in VOID_ELEMENTS:
            self.problems.append("%s: </%s> closes a void element" % (self.where(), tag))
        elif tag not in (open_tag for open_tag, _ in self.open):
            self.problems.append("%s: </%s> closes nothing" % (self.where(), tag))
        else:
            # Report what the end tag leaves unclosed once, then go on from there.
            while self.open[-1][0] != tag:
                unclosed, where = self.open.pop()
                self.problems.append("%s: <%s> of %s is not closed before </%s>" % (self.where(), unclosed, where, tag))
            self.open.pop()

    def handle_data(self, data):
        if self.open and self.open[-1][0] == "title":
            self.title += data
        self.text.append(data)

    def check_element(self, tag, attrs):
        if tag in ("script", "iframe", "object", "embed"):
            self.problems.append("%s: <%s> has no place in an offline manual" % (self.where(), tag))
        for name in attrs:
            if name.startswith("on"):
                self.problems.append("%s: script attribute %s" % (self.where(), name))
        if "id" in attrs:
            if attrs["id"] in self.ids:
                self.problems.append("%s: id %r used twice" % (self.where(), attrs["id"]))
            self.ids.add(attrs["id"])
        if tag == "meta" and "charset" in attrs:
            self.charset = attrs["charset"]
        for name in ("href", "src"):
            target = attrs.get(name)
            if target is None:
                continue
            if target.startswith("#"):
                self.fragments.append((target[1:], self.where()))
            elif EXTERNAL.match(target):
                self.problems.append("%s: %s=%r leaves the manual's folder" % (self.where(), name, target))
            else:
                self.files.append((target.split("#")[0], self.where()))


def check_stylesheet(path, problems):
    with open(path, encoding="utf-8") as f:
        css = f.read()
    for match in re.finditer(r"@import|url\(", css):
        problems.append("%s: %s fetches another file" % (path, match.group(0)))


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    index, metainfo, version_text = sys.argv[1:]
    folder = os.path.dirname(os.path.abspath(index))

    parser = ManualParser()
    with open(index, encoding="utf-8") as f:
        parser.feed(f.read())
    parser.close()
    problems = parser.problems
    if (parser.doctype or "").lower() != "doctype html":
        problems.append("the manual does not start with <!DOCTYPE html>")
    if (parser.charset or "").lower() != "utf-8":
        problems.append("no <meta charset=\"utf-8\">")
    if not parser.title.strip():
        problems.append("no title")
    for tag, where in parser.open:
        problems.append("<%s> of %s is never closed" % (tag, where))
    for fragment, where in parser.fragments:
        if fragment not in parser.ids:
            problems.append("%s: link to #%s, which no element has as its id" % (where, fragment))
    for name, where in parser.files:
        path = os.path.join(folder, name)
        if not os.path.isfile(path):
            problems.append("%s: %s is not in %s" % (where, name, folder))
        elif name.endswith(".css"):
            check_stylesheet(path, problems)

    text = " ".join(" ".join(parser.text).split())
    if "Quorvex version " + version_text not in text:
        problems.append("the manual does not say \"Quorvex version %s\"" % version_text)

    releases = ElementTree.parse(metainfo).getroot().findall("./releases/release")
    newest = releases[0].get("version") if releases else None
    if newest != version_text:
        problems.append("%s: newest release is %r, expected %r" % (metainfo, newest, version_text))

    for problem in problems:
        print("FAIL: " + problem)
    if problems:
        sys.exit(1)
    print("help manual: well-formed, self-contained, %d in-page links resolve; version %s" % (len(parser.fragments), version_text))


if __name__ == "__main__":
    main()
