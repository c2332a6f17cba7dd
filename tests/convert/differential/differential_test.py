#!/usr/bin/env python3
"""Differential test of the header reader against GMime and Python's email.utils.

    differential_test.py ORACLE GEN_CORPUS [--cases N] [--seed S] [--show K]

ORACLE is quorvex-header-oracle (our reader and GMime side by side); GEN_CORPUS is
bench/gen_corpus.py, whose real-world header blocks make half of the cases. A
deterministic generator writes N header blocks (default 12,000) built from the address and
date forms the reader must handle and from the corpus generator's shapes; every block is
read by our reader, by GMime and by Python (email.utils.getaddresses and parsedate_tz, with
the same fallbacks: From, Sender, Return-Path; Date, then the topmost Received).

Every disagreement must match a row of KNOWN_DIFFERENCES: the oracle, the value (sender
or date), the forms it applies to, and a check of what the other reader gave instead. An
unexplained disagreement, or a row that no case needs any more, fails the test (exit 1).
"""

import argparse
import calendar
import datetime
import email.utils
import importlib.util
import os
import random
import re
import subprocess
import sys
import tempfile

WEEKDAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
NAMED = {"UT": 0, "GMT": 0, "EST": -300, "EDT": -240, "CST": -360, "CDT": -300, "MST": -420,
         "MDT": -360, "PST": -480, "PDT": -420}


def zone_text(minutes):
    return "%s%02d%02d" % ("-" if minutes < 0 else "+", abs(minutes) // 60, abs(minutes) % 60)


# ---- date forms: (name, function(rng, utc datetime) -> (value, expected UTC or None)) ------

def date_form(rng, when):
    """A Date value in one of the forms the reader must read, and the UTC moment it means
    (None when it must be unreadable)."""
    offset = rng.choice([0, 60, -300, 330, -480, 540, -210])
    local = when + datetime.timedelta(minutes=offset)
    wd, mon = WEEKDAYS[local.weekday()], MONTHS[local.month - 1]
    hms = local.strftime("%H:%M:%S")
    z = zone_text(offset)
    base = f"{local.day} {mon} {local.year} {hms}"
    forms = [
        ("rfc", lambda: (f"{wd}, {base} {z}", when)),
        ("noDayName", lambda: (f"{base} {z}", when)),
        ("wrongDayName", lambda: (f"{WEEKDAYS[(local.weekday() + 3) % 7]}, {base} {z}", when)),
        ("upperCase", lambda: (f"{wd.upper()}, {local.day} {mon.upper()} {local.year} {hms} {z}", when)),
        ("lowerCaseNames", lambda: (f"{wd.lower()}, {local.day} {mon.lower()} {local.year} {hms} {z}", when)),
        ("missingSeconds", lambda: (f"{wd}, {local.day} {mon} {local.year} {local:%H:%M} {z}",
                                    when.replace(second=0) if offset % 60 == 0 or True else None)),
        ("comments", lambda: (f"(sent) {wd}, (day) {local.day} {mon} (c (nested)) {local.year} {hms} {z} (zone)", when)),
        ("extraWhiteSpace", lambda: (f"  {wd},\t {local.day}  {mon}   {local.year}  {hms}   {z}  ", when)),
        ("trailingZoneComment", lambda: (f"{wd}, {base} {z} (XYZ)", when)),
        ("colonZone", lambda: (f"{wd}, {base} {z[:3]}:{z[3:]}", when)),
        ("missingComma", lambda: (f"{wd} {base} {z}", when)),
    ]
    # Forms whose zone is fixed by the form itself.
    u_local = when
    u_base = f"{u_local.day} {MONTHS[u_local.month - 1]} {u_local.year} {u_local:%H:%M:%S}"
    u_wd = WEEKDAYS[u_local.weekday()]
    name, minutes = rng.choice(list(NAMED.items()))
    n_local = when + datetime.timedelta(minutes=minutes)
    n_base = f"{n_local.day} {MONTHS[n_local.month - 1]} {n_local.year} {n_local:%H:%M:%S}"
    forms += [
        ("namedZone", lambda: (f"{WEEKDAYS[n_local.weekday()]}, {n_base} {name}", when)),
        ("namedZoneLowerCase", lambda: (f"{WEEKDAYS[n_local.weekday()]}, {n_base} {name.lower()}", when)),
        ("utc", lambda: (f"{u_wd}, {u_base} UTC", when)),
        ("gmtOffset", lambda: (f"{wd}, {base} GMT{z}", when)),
        ("militaryZone", lambda: (f"{u_wd}, {u_base} {rng.choice('ABCDEFGHIKLMNOPQRSTUVWXY')}", when)),
        ("unknownZone", lambda: (f"{u_wd}, {u_base} {rng.choice(['CET', 'JST', 'XYZ', 'MEZ'])}", when)),
        ("minusZero", lambda: (f"{u_wd}, {u_base} -0000", when)),
        ("asctime", lambda: ("%s %s %2d %s %d" % (u_wd, MONTHS[u_local.month - 1], u_local.day,
                                                   u_local.strftime("%H:%M:%S"), u_local.year), when)),
    ]
    choice = rng.random()
    if choice < 0.75:
        name_, make = rng.choice(forms)
        value, expected = make()
        return name_, value, expected
    # Years: obsolete two- and three-digit forms, and four-digit years far from today.
    year_forms = ["twoDigitYear", "threeDigitYear", "year1000to1969", "yearAfter2038"]
    form = rng.choice(year_forms)
    if form == "twoDigitYear":
        yy = rng.randrange(100)
        year = 2000 + yy if yy < 50 else 1900 + yy
        text_year = "%02d" % yy
    elif form == "threeDigitYear":
        year = 1900 + rng.randrange(100, 200)
        text_year = str(year - 1900)
    elif form == "year1000to1969":
        year = rng.randrange(1000, 1970)
        text_year = str(year)
    else:
        year = rng.randrange(2039, 9999)
        text_year = str(year)
    day = rng.randint(1, 28)
    month = rng.randint(1, 12)
    moment = datetime.datetime(year, month, day, rng.randrange(24), rng.randrange(60), rng.randrange(60))
    value = f"{WEEKDAYS[moment.weekday()]}, {day} {MONTHS[month - 1]} {text_year} {moment:%H:%M:%S} +0000"
    return form, value, moment


def bad_date_form(rng, when):
    """Values out of range, which leave the date to the fallback."""
    wd, mon = WEEKDAYS[when.weekday()], MONTHS[when.month - 1]
    hms = when.strftime("%H:%M:%S")
    forms = [
        ("dayOutOfRange", f"{wd}, {rng.choice([32, 45, 99])} {mon} {when.year} {hms} +0000"),
        ("dayBeyondMonth", f"31 {rng.choice(['Feb', 'Apr', 'Jun', 'Sep', 'Nov'])} {when.year} {hms} +0000"),
        ("hourOutOfRange", f"{wd}, {when.day} {mon} {when.year} {rng.randint(24, 99)}:{when:%M:%S} +0000"),
        ("minuteOutOfRange", f"{wd}, {when.day} {mon} {when.year} {when:%H}:{rng.randint(60, 99)}:{when:%S} +0000"),
        ("zoneOutOfRange", f"{wd}, {when.day} {mon} {when.year} {hms} +{rng.randint(0, 99):02d}{rng.randint(60, 99)}"),
        ("yearBeyond9999", f"{when.day} {mon} {rng.randint(10000, 99999)} {hms} +0000"),
        ("garbage", rng.choice(["someday", "yesterday at noon", "", "N/A", "Thu, 16 Apr"])),
    ]
    return rng.choice(forms)


# ---- address forms ----------------------------------------------------------------------

LOCALS = ["ann", "john.doe", "j_smith", "x+tag", "o'brien", "a.b.c"]
DOMAINS = ["example.com", "mail.example.org", "example.co.uk", "sub.example.net"]


def address_form(rng):
    """A From value in one of the forms the reader must read, and the address expected."""
    local, domain = rng.choice(LOCALS), rng.choice(DOMAINS)
    addr = f"{local}@{domain}"
    other = f"{rng.choice(LOCALS)}2@{rng.choice(DOMAINS)}"
    forms = [
        ("bare", addr, addr),
        ("angle", f"<{addr}>", addr),
        ("atomName", f"Ann Lee <{addr}>", addr),
        ("quotedName", f'"Lee, Ann" <{addr}>', addr),
        ("quotedNameSpecials", f'"Ann <boss@x.com> @home, \\"A\\"" <{addr}>', addr),
        ("encodedWordName", f"=?UTF-8?B?SsO2cmc=?= <{addr}>", addr),
        ("encodedWordQ", f"=?iso-8859-1?Q?J=F6rg_Lee?= <{addr}>", addr),
        ("route", f"<@relay1.example,@relay2.example:{addr}>", addr),
        ("comments", f"(a) {local} (b (nested)) @ (c) {domain} (d)", addr),
        ("commentName", f"{addr} (Ann Lee)", addr),
        ("quotedLocal", f'"ann lee"@{domain}', f'"ann-lee"@{domain}'),
        ("domainLiteral", f"{local}@[192.0.2.{rng.randint(1, 254)}]", f"{local}@[192.0.2.X]"),
        ("spacedAddress", " . ".join(local.split(".")) + " @ " + " . ".join(domain.split(".")), addr),
        ("group", f"Team: {addr}, {other};", addr),
        ("emptyGroupThen", f"Undisclosed recipients:;, {addr}", addr),
        ("groupFirstNoAddress", f"Team: Ann <>, {addr};", addr),
        ("nullThenAddress", f"<>, {addr}", addr),
        ("noDomain", local.split(".")[0], local.split(".")[0]),
        ("garbageAfter", f"{addr} garbage <<< \"x", addr),
        ("listOfTwo", f"{addr}, {other}", addr),
        ("folded", f"Ann Lee\r\n <{addr}>", addr),
        ("punycode", f"{local}@xn--bcher-kva.example", f"{local}@xn--bcher-kva.example"),
        ("raw8bit", f"J\u00f6rg <j\u00f6rg@b\u00fccher.example>", "j\u00f6rg@b\u00fccher.example"),
        ("nul", f"<a\u0000{local}@{domain}>", f"a-{local}@{domain}"),
        # Shapes where the readers choose differently; None: no address here, so the
        # sender comes from Return-Path.
        ("quotedNameOnly", '"Ann Lee"', None),
        ("encodedWordOnly", "=?UTF-8?B?SsO2cmc=?=", None),
        ("nameThenBareAddress", f"Ann Lee {addr}", addr),
        ("wordsInAngles", f"<Ann {addr}>", addr),
        ("emptyDomainThenAddress", f"{local}@ , {other}", local),
    ]
    name, value, expected = rng.choice(forms)
    if name == "domainLiteral":
        expected = value
    return name, value, expected


# ---- cases ------------------------------------------------------------------------------

def load_corpus_generator(path):
    module_spec = importlib.util.spec_from_file_location("gen_corpus", path)
    module = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(module)
    return module


def envelope(rng, raw):
    """The framing variants of real files: LF-only line breaks, a BOM, an envelope line."""
    r = rng.random()
    if r < 0.05:
        return "lf", raw.replace(b"\r\n", b"\n")
    if r < 0.08:
        return "bom", b"\xef\xbb\xbf" + raw
    if r < 0.11:
        return "envelope", b"From someone@example.com Sat Jan  3 00:00:00 2009\r\n" + raw
    if r < 0.13:
        return "cr", raw.replace(b"\r\n", b"\r")
    return "crlf", raw


def generate(count, seed, gen_corpus_path):
    rng = random.Random(seed)
    corpus = load_corpus_generator(gen_corpus_path)
    generator = corpus.Generator(200, seed)
    generator.build_tree()
    cases = []
    for i in range(count):
        when = datetime.datetime(1998, 1, 1) + datetime.timedelta(seconds=rng.randrange(27 * 365 * 86400))
        kind = rng.random()
        if kind < 0.45:
            # A whole header block as the corpus generator writes it.
            _, head = generator.headers(generator.pick_folder(), when, "Subject line", [])
            raw = head + b"\r\nbody\r\n"
            fields = first_fields(raw)
            # The corpus's shapes that some reader takes differently get names of their own.
            quoted_address = re.match(r"\s*'[^']*@[^']*' <", fields.get("from", ""))
            twelve_hour = re.search(r"\d:\d\d [AP]M\s*$", fields.get("date", ""))
            form = {"address": "corpusAddressAsName" if quoted_address else "corpus",
                    "date": "corpus12Hour" if twelve_hour else "corpus"}
        else:
            a_form, a_value, a_expected = address_form(rng)
            lines = []
            if rng.random() < 0.5:
                lines.append(f"Return-Path: <bounce@{rng.choice(DOMAINS)}>")
            for received in generator.received(when, "rcpt@example.com")[:2]:
                lines.append(received)
            r = rng.random()
            d_expected = None  # the fallback: the topmost Received field's date
            if r < 0.85:
                d_form, d_value, moment = date_form(rng, when)
                d_expected = calendar.timegm(moment.timetuple())
                lines.append(f"Date: {d_value}")
            elif r < 0.95:
                d_form, d_value = bad_date_form(rng, when)
                lines.append(f"Date: {d_value}")
            else:
                d_form = "noDate"
            lines.append(f"{'From' if rng.random() < 0.9 else 'Sender'}: {a_value}")
            lines.append("Subject: test")
            rng.shuffle(lines)
            raw = ("\r\n".join(lines) + "\r\n\r\nbody\r\n").encode("utf-8")
            if a_expected is None:
                return_path = re.search(r"Return-Path: <([^>]*)>", "\n".join(lines))
                a_expected = return_path.group(1) if return_path else None
            form = {"address": a_form, "date": d_form,
                    "expected": {"sender": a_expected and separator_token(a_expected), "date": d_expected}}
        framing, raw = envelope(rng, raw)
        form["framing"] = framing
        cases.append((form, raw))
    return cases


# ---- Python's reading -------------------------------------------------------------------

def message_text(raw):
    """After a BOM and an envelope line, as our reader and GMime's caller skip them."""
    if raw.startswith(b"\xef\xbb\xbf"):
        raw = raw[3:]
    if raw.startswith(b"From "):
        cut = re.search(rb"\r\n|\r|\n", raw)
        raw = raw[cut.end():] if cut else b""
    return raw


def first_fields(raw):
    """The first value of each wanted field, unfolded, from the header block."""
    text = raw.decode("utf-8", "surrogateescape")
    fields = {}
    current = None
    for line in re.split(r"\r\n|\r|\n", text):
        if line == "":
            break
        if line[0] in " \t":
            if current:
                fields[current] += line
            continue
        name, colon, value = line.partition(":")
        key = name.rstrip(" \t").lower()
        current = None
        if colon and key in ("from", "sender", "return-path", "date", "received") and key not in fields:
            fields[key] = value
            current = key
    return fields


def separator_token(address):
    data = address.encode("utf-8", "surrogateescape")[:512]
    return bytes(b if b > 0x20 and b != 0x7f else 0x2d for b in data)


def python_reading(raw):
    fields = first_fields(message_text(raw))
    sender = None
    for key in ("from", "sender", "return-path"):
        if key in fields:
            for _, addr in email.utils.getaddresses([fields[key]]):
                if addr:
                    sender = separator_token(addr)
                    break
        if sender:
            break
    date = None
    for key in ("date", "received"):
        if key not in fields:
            continue
        value = fields[key] if key == "date" else fields[key].rpartition(";")[2] if ";" in fields[key] else None
        if value is None:
            continue
        try:
            parsed = email.utils.parsedate_tz(value)
            if parsed:
                date = calendar.timegm(parsed[:6]) - (parsed[9] or 0)
        except (ValueError, OverflowError, IndexError):
            parsed = None
        if date is not None:
            break
    return sender, date


# ---- known differences ------------------------------------------------------------------
# Each row: the oracle(s), the value, the forms (a regular expression on the case's form
# name), why we differ, and a check of what the oracle gave instead (ours, theirs, case);
# a disagreement counts as known only when the check holds.

def hours_off(hours):
    return lambda ours, theirs, case: ours is not None and theirs is not None and ours - theirs == hours * 3600


def fields_of(raw):
    return first_fields(message_text(raw))


def fallback_date(raw):
    """The topmost Received field's date (the generated ones are plain RFC 5322 dates)."""
    received = fields_of(raw).get("received", "")
    if ";" not in received:
        return None
    parsed = email.utils.parsedate_tz(received.rpartition(";")[2])
    return calendar.timegm(parsed[:6]) - (parsed[9] or 0) if parsed else None


def written_offset(raw):
    """The zone offset in seconds that the Date value writes as +hh:mm, GMT+hhmm or a name."""
    value = fields_of(raw).get("date", "")
    m = re.search(r"(?:GMT)?([+-])(\d\d):?(\d\d)\s*$", value) or re.search(r"GMT([+-])(\d\d)(\d\d)", value)
    if m:
        return (-1 if m.group(1) == "-" else 1) * (int(m.group(2)) * 3600 + int(m.group(3)) * 60)
    m = re.search(r"([A-Za-z]+)\s*$", value)
    return NAMED[m.group(1).upper()] * 60 if m and m.group(1).upper() in NAMED else None


def local_time_as_utc(ours, theirs, raw):
    """They read the wall-clock time and dropped the zone that the value writes."""
    offset = written_offset(raw)
    return None not in (ours, theirs, offset) and offset != 0 and theirs - ours == offset


def year_of(unix_time):
    return (datetime.datetime(1970, 1, 1) + datetime.timedelta(seconds=unix_time)).year


def century_later(ours, theirs, raw):
    """A two-digit year 50-69 (GMime) or 50-68 (Python) read as 20xx instead of 19xx."""
    return None not in (ours, theirs) and 1950 <= year_of(ours) <= 1969 and year_of(theirs) == year_of(ours) + 100


MILITARY = {**{c: i + 1 for i, c in enumerate("ABCDEFGHI")}, "K": 10, "L": 11, "M": 12,
            **{c: -(i + 1) for i, c in enumerate("NOPQRSTUVWXY")}}


def military_offset_applied(ours, theirs, raw):
    """RFC 822's military offsets (A is +0100, N is -0100), which RFC 5322 says not to trust."""
    m = re.search(r"\s([A-IK-Za-ik-z])\s*$", fields_of(raw).get("date", ""))
    return m is not None and None not in (ours, theirs) and ours - theirs == MILITARY[m.group(1).upper()] * 3600


def rejected_for_fallback(ours, theirs, raw):
    """They could not read the Date value and took the Received date, or none."""
    return theirs == fallback_date(raw) and ours is not None


def read_what_we_reject(ours, theirs, raw):
    """We reject the value and take the Received date (or none); they read something."""
    return ours == fallback_date(raw) and theirs is not None


def cut_at_nul(ours, theirs, raw):
    return theirs is not None and b"\0" in fields_of(raw).get("from", "").encode("utf-8", "surrogateescape") + \
        fields_of(raw).get("sender", "").encode("utf-8", "surrogateescape") and ours.startswith(theirs + b"-")


def punycode_decoded(ours, theirs, raw):
    local, _, domain = ours.partition(b"@")
    return b"xn--" in domain and theirs == local + b"@" + domain.decode("ascii").encode("ascii").decode("idna").encode()


def meridiem_ignored(ours, theirs, raw):
    """They ignore AM and PM: a PM time reads 12 hours early, 12 AM 12 hours late."""
    m = re.search(r"(\d\d?):\d\d ([AP]M)\s*$", fields_of(raw).get("date", ""))
    if not m or None in (ours, theirs):
        return False
    hour, pm = int(m.group(1)), m.group(2) == "PM"
    shift = 12 if pm and hour < 12 else -12 if not pm and hour == 12 else 0
    return shift != 0 and ours - theirs == shift * 3600


KNOWN_DIFFERENCES = [
    # GMime gets these wrong (measured with GMime 3.2); we follow RFC 5322.
    {"oracle": "gmime", "field": "date", "forms": "namedZoneLowerCase", "check": local_time_as_utc,
     "reason": "zone names are case-insensitive (RFC 5322 section 3.3); GMime knows only upper case"},
    {"oracle": "gmime", "field": "date", "forms": "year1000to1969", "check": rejected_for_fallback,
     "reason": "GMime rejects four-digit years before 1970"},
    {"oracle": "gmime", "field": "date", "forms": "threeDigitYear", "check": rejected_for_fallback,
     "reason": "GMime rejects three-digit years; RFC 5322 section 4.3 adds 1900"},
    {"oracle": "gmime", "field": "date", "forms": "twoDigitYear", "check": century_later,
     "reason": "GMime reads 50-69 as 20xx; RFC 5322 section 4.3 says 50-99 are 19xx"},
    {"oracle": "gmime", "field": "date", "forms": "militaryZone", "check": military_offset_applied,
     "reason": "GMime applies RFC 822's military offsets; RFC 5322 section 4.3 reads them as -0000"},
    {"oracle": "gmime", "field": "date", "forms": "colonZone", "check": local_time_as_utc,
     "reason": "GMime does not read a +hh:mm zone and takes the time as UTC"},
    {"oracle": "gmime", "field": "date", "forms": "gmtOffset", "check": local_time_as_utc,
     "reason": "GMime reads GMT and drops the +hhmm behind it"},
    {"oracle": "gmime", "field": "date", "forms": "zoneOutOfRange", "check": read_what_we_reject,
     "reason": "GMime takes zone minutes of 60-99; minutes of 60 or more make the date unreadable to us"},
    {"oracle": "gmime", "field": "sender", "forms": "nul", "check": cut_at_nul,
     "reason": "GMime ends the address at a NUL; we keep the bytes and write the NUL as '-'"},
    {"oracle": "gmime", "field": "sender", "forms": "punycode", "check": punycode_decoded,
     "reason": "GMime decodes a punycode domain to UTF-8; we keep the address as written"},
    {"oracle": "gmime", "field": "date", "forms": "corpus12Hour", "check": meridiem_ignored,
     "reason": "GMime ignores AM/PM in the 12-hour dates some clients write"},
    # Malformed address fields, where we choose differently from GMime.
    {"oracle": "gmime|python", "field": "sender", "forms": "quotedNameOnly|encodedWordOnly",
     "check": lambda ours, theirs, raw: theirs is not None and b"@" not in theirs and ours != theirs,
     "reason": "a lone quoted string or encoded word is a display name to us (we fall back to "
               "Return-Path); GMime and getaddresses take it for an address without a domain"},
    {"oracle": "gmime", "field": "sender", "forms": "nameThenBareAddress|wordsInAngles",
     "check": lambda ours, theirs, raw: b"@" in ours and theirs != ours,
     "reason": "words before a bare address: we take the address, GMime rejects the mailbox"},
    {"oracle": "gmime|python", "field": "sender", "forms": "emptyDomainThenAddress",
     "check": lambda ours, theirs, raw: b"@" not in ours and theirs is not None and b"@" in theirs,
     "reason": "'ann@' with nothing after: we keep the local part like an address without a "
               "domain; GMime and getaddresses skip to the next address"},
    # Python's email.utils: a simpler reader than RFC 5322 asks for.
    {"oracle": "python", "field": "date", "forms": "twoDigitYear", "check": century_later,
     "reason": "parsedate_tz follows POSIX (69-99 are 19xx), not RFC 5322 (50-99)"},
    {"oracle": "python", "field": "date", "forms": "threeDigitYear",
     "check": lambda ours, theirs, raw: None not in (ours, theirs) and year_of(theirs) + 1900 == year_of(ours),
     "reason": "parsedate_tz takes a three-digit year as it stands (year 105); RFC 5322 adds 1900"},
    {"oracle": "python", "field": "date", "forms": "colonZone", "check": local_time_as_utc,
     "reason": "parsedate_tz does not read a +hh:mm zone and takes the time as UTC"},
    {"oracle": "python", "field": "date", "forms": "gmtOffset", "check": local_time_as_utc,
     "reason": "parsedate_tz reads GMT and drops the +hhmm behind it"},
    {"oracle": "python", "field": "date", "forms": "comments", "check": rejected_for_fallback,
     "reason": "parsedate_tz splits at white space and knows no comments"},
    {"oracle": "python", "field": "date",
     "forms": "dayOutOfRange|dayBeyondMonth|hourOutOfRange|minuteOutOfRange|zoneOutOfRange",
     "check": read_what_we_reject,
     "reason": "parsedate_tz does not check ranges (hour 25, 31 February); we fall back"},
    {"oracle": "python", "field": "date", "forms": "corpus12Hour", "check": meridiem_ignored,
     "reason": "parsedate_tz ignores AM/PM in the 12-hour dates some clients write"},
    {"oracle": "python", "field": "sender", "forms": "corpusAddressAsName",
     "check": lambda ours, theirs, raw: theirs == b"'" + ours + b"'",
     "reason": "'a@b' <a@b>: getaddresses takes the unquoted name for the address, quotes and all"},
    {"oracle": "python", "field": "sender", "forms": "nameThenBareAddress|wordsInAngles",
     "check": lambda ours, theirs, raw: theirs is not None and theirs.endswith(b"-" + ours),
     "reason": "words before a bare address: getaddresses runs them into the local part (Ann Lee x@y)"},
    {"oracle": "python", "field": "sender", "forms": "route",
     "check": lambda ours, theirs, raw: theirs is not None and theirs.startswith(b"@"),
     "reason": "getaddresses gives the obsolete route's last relay instead of the address"},
    {"oracle": "python", "field": "sender", "forms": "garbageAfter",
     "check": lambda ours, theirs, raw: theirs is not None and theirs.startswith(ours) and theirs != ours,
     "reason": "getaddresses runs words after the domain into it (example.comgarbage)"},
]


def explain(oracle, field, case_form, ours, theirs, raw):
    for row in KNOWN_DIFFERENCES:
        if re.fullmatch(row["oracle"], oracle) and row["field"] == field and re.fullmatch(row["forms"], case_form) \
                and row["check"](ours, theirs, raw):
            return row
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("oracle")
    parser.add_argument("gen_corpus")
    parser.add_argument("--cases", type=int, default=12000)
    parser.add_argument("--seed", type=int, default=8)
    parser.add_argument("--show", type=int, default=3, help="examples shown per unexplained group")
    args = parser.parse_args()

    cases = generate(args.cases, args.seed, args.gen_corpus)
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "cases")
        with open(path, "wb") as f:
            for _, raw in cases:
                f.write(b"%d\n" % len(raw) + raw)
        run = subprocess.run([args.oracle, path], capture_output=True, check=False)
    if run.returncode != 0:
        sys.stderr.write(run.stderr.decode(errors="replace"))
        print(f"differential: the oracle failed with exit status {run.returncode}")
        return 1
    lines = run.stdout.decode("ascii").splitlines()
    if len(lines) != len(cases):
        print(f"differential: {len(lines)} results for {len(cases)} cases")
        return 1

    def sender(text):
        return None if text == "-" else bytes.fromhex(text)

    def date(text):
        return None if text == "-" else int(text)

    wrong = []

    used = {id(row): 0 for row in KNOWN_DIFFERENCES}
    unexplained = {}
    agreements = 0
    for (form, raw), line in zip(cases, lines):
        our_sender, our_date, gm_sender, gm_date = line.split("\t")
        ours = {"sender": sender(our_sender), "date": date(our_date)}
        # Where the generator knows the answer, ours must be it.
        expected = form.get("expected")
        if expected:
            if expected["date"] is None:
                expected = dict(expected, date=fallback_date(raw))
            for field in ("sender", "date"):
                if ours[field] != expected[field]:
                    wrong.append((field, form["address" if field == "sender" else "date"], ours[field],
                                  expected[field], raw))
        py_sender, py_date = python_reading(raw)
        oracles = {"gmime": {"sender": sender(gm_sender), "date": date(gm_date)},
                   "python": {"sender": py_sender, "date": py_date}}
        for oracle, theirs in oracles.items():
            for field in ("sender", "date"):
                if ours[field] == theirs[field]:
                    agreements += 1
                    continue
                case_form = form["address" if field == "sender" else "date"]
                row = explain(oracle, field, case_form, ours[field], theirs[field], raw)
                if row:
                    used[id(row)] += 1
                else:
                    unexplained.setdefault((oracle, field, case_form), []).append(
                        (ours[field], theirs[field], raw))

    print(f"differential: {len(cases)} header blocks, {agreements} agreements with GMime and Python")
    for row in KNOWN_DIFFERENCES:
        print(f"  known: {used[id(row)]:5d}  {row['oracle']:6} {row['field']:6} {row['forms']}: {row['reason']}")
    failed = bool(wrong)
    for field, case_form, ours, expected, raw in wrong[:10]:
        print(f"  WRONG: our {field} on form {case_form}: {ours!r}, expected {expected!r}")
        print(f"      in {message_text(raw)[:400]!r}")
    for (oracle, field, case_form), examples in sorted(unexplained.items()):
        failed = True
        print(f"  UNEXPLAINED: {len(examples)} x {oracle} {field} on form {case_form}")
        for ours, theirs, raw in examples[:args.show]:
            print(f"      ours {ours!r}, {oracle} {theirs!r}")
            print(f"      in {message_text(raw)[:400]!r}")
    for row in KNOWN_DIFFERENCES:
        if used[id(row)] == 0:
            failed = True
            print(f"  STALE ROW: no case needs '{row['oracle']} {row['field']} {row['forms']}' any more")
    print("differential: " + ("FAILED" if failed else "passed"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
