#!/usr/bin/env python3
"""Writes a realistic, reproducible tree of .eml files for the conversion benchmark.

The same --messages and --seed always give the same bytes: every choice comes from one
random.Random(seed), and nothing depends on the clock, os.urandom or hash ordering.

The corpus looks like a mail client's export: a few accounts, nested folders, mostly
CR LF messages of 2-20 KiB with long real-world header blocks, and about 2% of large
multipart/mixed messages carrying base64 attachments. It also holds the awkward cases a
converter meets in the wild: obsolete dates, encoded words, groups, body lines starting
"From " and ">From ", files saved with an mbox envelope line, LF-only files, a UTF-8 BOM,
".EML" names, and files that are not messages at all (.txt, .emlx, desktop.ini).
"""

import argparse
import base64
import bisect
import datetime
import os
import random
import sys

KIB = 1024

# Size model. Small messages are triangular over [2, 20] KiB; LARGE_SHARE of the messages
# are large, skewed towards the 2 MiB cap (scans, photo sets), so that 10,000 messages come
# to about 450 MB on disk.
SMALL_MIN, SMALL_MAX, SMALL_MODE = 2 * KIB, 20 * KIB, 12 * KIB
LARGE_SHARE = 0.02
LARGE_MIN, LARGE_MAX = 100 * KIB, 2048 * KIB
LARGE_SKEW = 0.25  # size = min + span * u**LARGE_SKEW; smaller means closer to the cap

CRLF = b"\r\n"

WEEKDAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
NAMED_ZONES = [("GMT", 0), ("UT", 0), ("EST", -300), ("EDT", -240), ("CST", -360),
               ("CDT", -300), ("MST", -420), ("MDT", -360), ("PST", -480), ("PDT", -420)]
NUMERIC_ZONES = [0, 60, 120, -300, -240, -480, -420, 330, 540, 600, 180, -180, 480, 345, -600]
ZONE_COMMENTS = {0: "UTC", 60: "CET", 120: "CEST", -300: "EST", -240: "EDT", -480: "PST",
                 -420: "PDT", 330: "IST", 540: "JST"}

FIRST_NAMES = ["James", "Mary", "Robert", "Patricia", "John", "Jennifer", "Michael", "Linda",
               "David", "Elizabeth", "Anna", "Lars", "Sofia", "Mateo", "Chloé", "Zoë",
               "Jürgen", "François", "Ana María", "Søren", "Łukasz", "Yuki", "Wei", "Priya",
               "Olu", "Nikolai", "Ingrid", "Ahmed", "Fatima", "Hiroshi"]
LAST_NAMES = ["Smith", "Johnson", "Williams", "Brown", "Jones", "Garcia", "Miller", "Davis",
              "Müller", "Schröder", "Dubois", "Lefèvre", "García", "Núñez", "Østergaard",
              "Kowalski", "Tanaka", "Chen", "Patel", "Okafor", "Ivanov", "O'Brien",
              "van der Berg", "Nakamura", "Rossi"]
DOMAINS = ["example.com", "example.org", "example.net", "mail.example.co.uk",
           "corp.example.com", "lists.example.org", "example.de", "example.fr",
           "university.example.edu", "shop.example.com", "news.example.net", "example.jp"]
MTAS = ["Postfix", "Exim 4.92", "Exim 4.94.2", "Sendmail 8.14.4/8.14.4",
        "Microsoft SMTP Server (version=TLS1_2,\r\n cipher=TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384) id 15.1.2375.24",
        "Google Transport Security", "Postfix, from userid 1001", "qmail 1.03"]
MAILERS = ["Microsoft Outlook 16.0", "Apple Mail (2.3445.104.11)", "Mozilla Thunderbird 78.5.0",
           "Microsoft Office Outlook 12.0", "Lotus Notes Release 8.5.3", "Evolution 3.36.4",
           "Roundcube Webmail/1.4.9", "Microsoft Outlook Express 6.00.2900.5512"]
WORDS = ("the of and to in is that for it as was with be by on not he this are or his from "
         "at which but have an they you were her she there been one all we their has would "
         "when if so no will about out up them some what into more than its only could time "
         "meeting project report budget schedule invoice update quarter review draft attached "
         "please thanks regards tomorrow today monday friday deadline client server backup "
         "release contract proposal agenda minutes travel hotel flight receipt order shipping "
         "account password team office holiday weekend family dinner photos birthday school "
         "café naïve résumé Grüße für über déjà vu jalapeño smörgåsbord façade coöperate "
         "straße Ångström piñata crème brûlée").split()
SUBJECT_WORDS = ("Meeting notes Quarterly report Invoice Your order has shipped Lunch Friday "
                 "Project update Re budget Holiday photos Contract draft Minutes Travel plans "
                 "Password reset Newsletter Welcome Reminder Agenda Flight confirmation "
                 "Receipt Question Follow-up Schedule Weekend Release candidate Build failed "
                 "Dinner Birthday Résumé Café Grüße Überweisung").split()
FOLDER_NAMES = ["Work", "Projects", "Receipts", "Travel", "Family", "Newsletters", "Clients",
                "Invoices", "Old", "Lists", "Friends & Family", "To Do", "Misc", "Orders",
                "Taxes", "Bank", "Résumés", "Apollo", "Gemini", "Support", "Vendors", "HR",
                "Kids' School", "Photos", "Recipes", "Car", "House", "Insurance", "Legal",
                "Conferences", "Volunteering", "Reading", "Health", "Sport", "Música"]
ATTACHMENTS = [("application/pdf", "Scan_{n}.pdf"), ("image/jpeg", "IMG_{n}.JPG"),
               ("image/png", "screenshot-{n}.png"), ("application/zip", "archive_{n}.zip"),
               ("application/vnd.openxmlformats-officedocument.wordprocessingml.document",
                "Rapport trimestriel {n}.docx"),
               ("application/pdf", "Résumé {n}.pdf"), ("application/octet-stream", "data{n}.bin")]


class Pools:
    """Text and base64 material generated once and sliced per message, so that writing
    hundreds of megabytes does not cost hundreds of megabytes of fresh randomness."""

    def __init__(self, rng):
        self.text, self.text_offsets = self._doubled(self._text_lines(rng, 1 << 20, qp=False))
        self.qp, self.qp_offsets = self._doubled(self._text_lines(rng, 1 << 18, qp=True))
        self.html, self.html_offsets = self._doubled(self._html_lines(rng, 1 << 18))
        raw = rng.randbytes(1_600_000)
        encoded = base64.b64encode(raw)
        lines = [encoded[i:i + 76] for i in range(0, len(encoded), 76)]
        self.b64_line = 78
        self.b64_lines = len(lines) - 1  # the last line may be short; never start a slice there
        self.b64 = CRLF.join(lines[:-1]) + CRLF
        self.b64 += self.b64  # slices may wrap around
        self.b64_text = encoded.decode("ascii")

    @staticmethod
    def _doubled(lines):
        blob = b"".join(lines)
        offsets = []
        pos = 0
        for copy in range(2):
            for line in lines:
                offsets.append(pos)
                pos += len(line)
        return blob + blob, offsets

    @staticmethod
    def _text_lines(rng, size, qp):
        lines = []
        total = 0
        quoted = False
        while total < size:
            if rng.random() < 0.12:
                line = b"\r\n"  # paragraph break
                quoted = rng.random() < 0.25
            else:
                words = []
                length = 0
                width = rng.randint(30, 76)
                while length < width:
                    w = rng.choice(WORDS)
                    words.append(w)
                    length += len(w) + 1
                text = " ".join(words)
                if qp:
                    text = (text.replace("é", "=E9").replace("ü", "=FC").replace("ö", "=F6")
                            .replace("ß", "=DF").replace("ñ", "=F1").replace("ï", "=EF")
                            .replace("å", "=E5").replace("ç", "=E7").replace("è", "=E8")
                            .replace("Å", "=C5").replace("û", "=FB").replace("ê", "=EA"))
                    text = text.encode("latin-1", "replace").decode("latin-1")
                    if len(text) > 70 and rng.random() < 0.5:
                        cut = rng.randint(40, 70)
                        text = text[:cut] + "=\r\n" + text[cut:]
                    line = text.encode("latin-1") + CRLF
                else:
                    line = text.encode("utf-8") + CRLF
                if quoted:
                    line = b"> " + line
            lines.append(line)
            total += len(line)
        return lines

    @staticmethod
    def _html_lines(rng, size):
        lines = []
        total = 0
        while total < size:
            words = " ".join(rng.choice(WORDS) for _ in range(rng.randint(6, 14)))
            tag = rng.choice(["p", "div", "span", "td", "li"])
            line = f'<{tag} style="font-family:Calibri,sans-serif;font-size:11pt">{words}</{tag}>'
            line = line.encode("utf-8") + CRLF
            lines.append(line)
            total += len(line)
        return lines


def slice_lines(rng, blob, offsets, size):
    """About `size` bytes of whole lines starting at a random line of a doubled pool."""
    half = len(offsets) // 2
    start_index = rng.randrange(half)
    start = offsets[start_index]
    end_index = bisect.bisect_left(offsets, start + max(size, 1), start_index + 1)
    end = offsets[end_index] if end_index < len(offsets) else len(blob)
    return blob[start:end]


def b64_block(rng, pools, size):
    """About `size` bytes of base64 lines (76 characters and CR LF) from the pool."""
    lines = max(1, size // pools.b64_line)
    chunks = []
    while lines > 0:
        take = min(lines, pools.b64_lines)
        start = rng.randrange(pools.b64_lines) * pools.b64_line
        chunks.append(pools.b64[start:start + take * pools.b64_line])
        lines -= take
    return b"".join(chunks)


def encoded_word(rng, text):
    data = text.encode("utf-8")
    if rng.random() < 0.6:
        return "=?UTF-8?B?" + base64.b64encode(data).decode("ascii") + "?="
    out = []
    for byte in data:
        c = chr(byte)
        if c == " ":
            out.append("_")
        elif c.isalnum() and byte < 128:
            out.append(c)
        else:
            out.append("=%02X" % byte)
    return "=?utf-8?Q?" + "".join(out) + "?="


class Person:
    def __init__(self, rng):
        self.first = rng.choice(FIRST_NAMES)
        self.last = rng.choice(LAST_NAMES)
        local = (self.first + "." + self.last).lower()
        local = "".join(c for c in local if c.isascii() and (c.isalnum() or c in "._-"))
        if rng.random() < 0.3:
            local += str(rng.randint(1, 999))
        self.address = local.strip(".") + "@" + rng.choice(DOMAINS)

    def mailbox(self, rng):
        """One of the many shapes a From or To mailbox takes in real files."""
        name = f"{self.first} {self.last}"
        r = rng.random()
        if r < 0.35:
            return f"{name} <{self.address}>" if name.isascii() and "'" not in name \
                else f'"{name}" <{self.address}>'
        if r < 0.50:
            return f'"{self.last}, {self.first}" <{self.address}>'
        if r < 0.65:
            return f"{encoded_word(rng, name)} <{self.address}>"
        if r < 0.75:
            return self.address
        if r < 0.80:
            return f"<{self.address}>"
        if r < 0.86:
            return f"{self.address} ({name})"
        if r < 0.90:
            return f'"{name}"\r\n <{self.address}>'
        if r < 0.95:
            return f"'{self.address}' <{self.address}>"
        return f"{name.upper()} <{self.address.upper()}>"


def rfc_date(rng, when, strict=False):
    """`when` is a UTC datetime; returns a Date header value in one of the shapes seen in
    the wild, with the wall-clock time matching the zone written. Unless `strict`, a few
    are not RFC 5322 dates at all."""
    r = rng.random()
    if r < 0.12:
        zone_name, offset = rng.choice(NAMED_ZONES)
    else:
        zone_name, offset = None, rng.choice(NUMERIC_ZONES)
    local = when + datetime.timedelta(minutes=offset)
    zone = zone_name or "%s%02d%02d" % ("-" if offset < 0 else "+", abs(offset) // 60,
                                         abs(offset) % 60)
    wd = WEEKDAYS[local.weekday()]
    mon = MONTHS[local.month - 1]
    hms = "%02d:%02d:%02d" % (local.hour, local.minute, local.second)
    s = rng.random()
    if s < 0.55:
        text = f"{wd}, {local.day:02d} {mon} {local.year} {hms} {zone}"
    elif s < 0.70:
        text = f"{wd}, {local.day} {mon} {local.year} {hms} {zone}"
        if zone_name is None and offset in ZONE_COMMENTS:
            text += f" ({ZONE_COMMENTS[offset]})"
    elif s < 0.78:
        text = f"{local.day} {mon} {local.year} {hms} {zone}"
    elif s < 0.86 and local.year < 2010:
        text = f"{wd}, {local.day} {mon} {local.year % 100:02d} {hms} {zone}"  # obsolete year
    elif s < 0.92:
        text = f"{wd}, {local.day:02d} {mon} {local.year} {local.hour:02d}:{local.minute:02d} {zone}"
    elif s < 0.96:
        text = f"{wd},  {local.day} {mon} {local.year} {hms} {zone}"
    elif s < 0.985 or strict:
        text = f"{wd}, {local.day} {mon} {local.year} {hms} -0000"
    else:
        text = local.strftime("%A, %B %d, %Y %I:%M %p")  # not RFC at all; clients emit it
    return text


def asctime(when):
    return "%s %s %2d %02d:%02d:%02d %d" % (WEEKDAYS[when.weekday()], MONTHS[when.month - 1],
                                             when.day, when.hour, when.minute, when.second,
                                             when.year)


def fold_list(name, items):
    """Folds a comma separated header over several lines, as mail clients do."""
    out = name + ": "
    line_len = len(out)
    for i, item in enumerate(items):
        piece = item + ("," if i < len(items) - 1 else "")
        if i and line_len + len(piece) + 1 > 76:
            out += "\r\n\t"
            line_len = 1
        elif i:
            out += " "
            line_len += 1
        out += piece
        line_len += len(piece)
    return out


class Generator:
    def __init__(self, messages, seed):
        self.n = messages
        self.rng = random.Random(seed)
        self.pools = Pools(self.rng)
        self.people = [Person(self.rng) for _ in range(400)]
        self.stats = {"lf_only": 0, "envelope": 0, "bom": 0, "upper_ext": 0, "from_lines": 0,
                      "quoted_from_lines": 0, "multipart_mixed": 0, "no_date": 0,
                      "no_from": 0, "groups": 0, "bare_lf": 0}

    # ---- folder tree -------------------------------------------------------------------

    def build_tree(self):
        rng = self.rng
        target = max(8, round(self.n / 70))
        accounts = ["alice@example.com", "Work (Exchange)", "Family", "old-isp.net"]
        accounts = accounts[:max(1, min(len(accounts), 1 + target // 12))]
        folders = []  # (relative path, weight, owner)
        parents = []  # folders that may get children
        for acct in accounts:
            owner = rng.choice(self.people)
            sent = "Sent Items" if "Exchange" in acct else "Sent"
            for name, weight in [("Inbox", 8.0), (sent, 3.0), ("Drafts", 0.2),
                                 ("Deleted Items" if "Exchange" in acct else "Trash", 1.0),
                                 ("Junk", 0.5), ("Archive", 0.0)]:
                path = f"{acct}/{name}"
                folders.append([path, weight, owner])
                if name in ("Inbox", "Archive"):
                    parents.append((path, 1))
            years = rng.randint(3, 8)
            first_year = rng.randint(2004, 2022 - years)
            for year in range(first_year, first_year + years):
                folders.append([f"{acct}/Archive/{year}", rng.uniform(0.5, 2.5), owner])
        used = set(f[0].lower() for f in folders)
        while len(folders) < target:
            parent, depth = rng.choice(parents)
            name = rng.choice(FOLDER_NAMES)
            path = f"{parent}/{name}"
            if path.lower() in used:
                continue
            used.add(path.lower())
            owner = next(f[2] for f in folders if path.startswith(f[0].split("/")[0] + "/"))
            # A few folders only hold subfolders, as "Archive" does.
            weight = 0.0 if rng.random() < 0.05 else rng.paretovariate(1.2)
            folders.append([path, weight, owner])
            if depth < 4:
                parents.append((path, depth + 1))
        self.folders = folders
        self.cumulative = []
        total = 0.0
        for f in folders:
            total += f[1]
            self.cumulative.append(total)
        self.names_used = [set() for _ in folders]

    def pick_folder(self):
        x = self.rng.random() * self.cumulative[-1]
        return bisect.bisect_right(self.cumulative, x)

    # ---- one message -------------------------------------------------------------------

    def received(self, when, rcpt):
        rng = self.rng
        hop = when
        lines = []
        for _ in range(rng.choice([0, 1, 2, 2, 3, 3, 4, 5, 6])):
            hop = hop - datetime.timedelta(seconds=rng.randint(0, 90))
            host = f"mail-{rng.choice(['yw', 'qk', 'ot', 'smtp', 'out'])}{rng.randint(1, 99)}" \
                   f".{rng.choice(DOMAINS)}"
            ip = f"{rng.choice([192, 198, 203, 10])}.{rng.randint(0, 255)}." \
                 f"{rng.randint(0, 255)}.{rng.randint(1, 254)}"
            mx = f"mx{rng.randint(1, 9)}.{rng.choice(DOMAINS)}"
            sid = "%X" % rng.getrandbits(40)
            style = rng.random()
            if style < 0.7:
                lines.append(f"Received: from {host} ({host} [{ip}])\r\n\tby {mx} "
                             f"({rng.choice(MTAS)}) with {rng.choice(['ESMTPS', 'ESMTP', 'SMTP', 'LMTP'])}"
                             f" id {sid}\r\n\tfor <{rcpt}>; {rfc_date(rng, hop, strict=True)}")
            elif style < 0.85:
                lines.append(f"Received: by 10.{rng.randint(0, 255)}.{rng.randint(0, 255)}."
                             f"{rng.randint(1, 254)} with SMTP id {sid.lower()};\r\n"
                             f"        {rfc_date(rng, hop, strict=True)}")
            else:
                lines.append(f"Received: (qmail {rng.randint(1000, 99999)} invoked from network);"
                             f" {rfc_date(rng, hop, strict=True)}")
        return lines

    def headers(self, folder_index, when, subject, content_headers):
        rng = self.rng
        path, _, owner = self.folders[folder_index]
        in_sent = "/Sent" in path
        sender = owner if in_sent else rng.choice(self.people)
        rcpts = [owner] if not in_sent else [rng.choice(self.people)]
        rcpts += [rng.choice(self.people) for _ in range(rng.choice([0, 0, 0, 1, 2, 5]))]
        h = []
        if rng.random() < 0.7:
            h.append(f"Return-Path: <{sender.address}>")
        if rng.random() < 0.3:
            h.append(f"Delivered-To: {owner.address}")
        h.extend(self.received(when, owner.address))
        if rng.random() < 0.35:
            sig = self.pools.b64_text
            start = rng.randrange(len(sig) - 400)
            b = sig[start:start + 344]
            h.append(f"DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed;\r\n"
                     f"        d={sender.address.split('@')[1]}; s=20161025;\r\n"
                     f"        h=mime-version:from:date:message-id:subject:to;\r\n"
                     f"        bh={b[:44]};\r\n        b=" +
                     "\r\n         ".join(b[i:i + 68] for i in range(44, len(b), 68)))
        if rng.random() < 0.3:
            h.append(f"Authentication-Results: mx.example.com;\r\n       dkim=pass "
                     f"header.i=@{sender.address.split('@')[1]};\r\n       spf=pass "
                     f"(example.com: domain of {sender.address} designates 203.0.113.7 as "
                     f"permitted sender) smtp.mailfrom={sender.address}")
        if rng.random() < 0.997:
            h.append("From: " + sender.mailbox(rng))
        else:
            self.stats["no_from"] += 1
        if rng.random() < 0.03:
            h.append(f"Sender: {sender.address}")
        r = rng.random()
        if r < 0.03:
            h.append("To: undisclosed-recipients:;")
            self.stats["groups"] += 1
        elif r < 0.05:
            members = ", ".join(p.mailbox(rng).replace("\r\n", "") for p in rcpts)
            h.append(f"To: Project Team: {members};")
            self.stats["groups"] += 1
        else:
            h.append(fold_list("To", [p.mailbox(rng).replace("\r\n", "") for p in rcpts]))
        if rng.random() < 0.2:
            h.append(fold_list("Cc", [rng.choice(self.people).mailbox(rng).replace("\r\n", "")
                                      for _ in range(rng.randint(1, 6))]))
        if rng.random() < 0.995:
            h.append("Date: " + rfc_date(rng, when))
        else:
            self.stats["no_date"] += 1
        if rng.random() < 0.15:
            h.append("Subject: " + encoded_word(rng, subject))
        elif len(subject) > 60 and rng.random() < 0.5:
            cut = subject.rfind(" ", 0, 55)
            h.append(f"Subject: {subject[:cut]}\r\n {subject[cut + 1:]}")
        else:
            h.append(f"Subject: {subject}")
        domain = sender.address.split("@")[1]
        h.append(f"Message-ID: <{rng.getrandbits(64):016x}.{rng.getrandbits(24)}@{domain}>")
        if subject.startswith(("Re:", "RE:", "AW:")):
            refs = [f"<{rng.getrandbits(48):012x}@{rng.choice(DOMAINS)}>"
                    for _ in range(rng.randint(1, 8))]
            h.append(f"In-Reply-To: {refs[-1]}")
            h.append(fold_list("References", refs).replace(",", ""))
        if rng.random() < 0.5:
            h.append("X-Mailer: " + rng.choice(MAILERS))
        if rng.random() < 0.3:
            h.append(f"X-Spam-Status: No, score=-{rng.randint(0, 9)}.{rng.randint(0, 9)} "
                     f"required=5.0 tests=BAYES_00,DKIM_SIGNED,\r\n\tDKIM_VALID,"
                     f"SPF_PASS autolearn=ham version=3.4.2")
        if rng.random() < 0.15:
            h.append(f"X-Priority: {rng.choice([1, 3, 5])}")
        if rng.random() < 0.12:
            h.append(f"List-Id: <{rng.choice(['announce', 'dev', 'users'])}.{rng.choice(DOMAINS)}>")
            h.append(f"List-Unsubscribe: <mailto:leave@{rng.choice(DOMAINS)}>,\r\n"
                     f" <https://{rng.choice(DOMAINS)}/unsubscribe?id={rng.getrandbits(32)}>")
        if rng.random() < 0.15:
            h.append(f"Thread-Index: {self.pools.b64_text[rng.randrange(100000):][:32]}")
            h.append(f"X-MS-Exchange-Organization-SCL: {rng.randint(-1, 5)}")
        if rng.random() < 0.95:
            h.append("MIME-Version: 1.0")
        h.extend(content_headers)
        return sender, ("\r\n".join(h) + "\r\n").encode("utf-8")

    def body_text(self, size):
        rng = self.rng
        pools = self.pools
        if rng.random() < 0.2:
            ctype = [f"Content-Type: text/plain; charset={rng.choice(['iso-8859-1', 'ISO-8859-1', 'windows-1252'])}",
                     "Content-Transfer-Encoding: quoted-printable"]
            body = slice_lines(rng, pools.qp, pools.qp_offsets, size)
        else:
            ctype = [rng.choice(['Content-Type: text/plain; charset="utf-8"',
                                 "Content-Type: text/plain; charset=UTF-8; format=flowed",
                                 "Content-Type: text/plain;\r\n\tcharset=utf-8"]),
                     "Content-Transfer-Encoding: " + rng.choice(["8bit", "8bit", "7bit"])]
            body = slice_lines(rng, pools.text, pools.text_offsets, size)
        return ctype, self.decorate(body)

    def decorate(self, body):
        """Adds the lines an mbox writer must quote, at the places they turn up."""
        rng = self.rng
        r = rng.random()
        extra = b""
        if r < 0.02:
            extra = b"\r\nFrom the desk of the director: see below.\r\n"
            self.stats["from_lines"] += 1
        elif r < 0.03:
            extra = b"\r\n>From an earlier message:\r\n>>From here on, quoted twice.\r\nFrom \r\n"
            self.stats["from_lines"] += 1
            self.stats["quoted_from_lines"] += 1
        elif r < 0.035:
            extra = b"\r\n>From: someone quoted\r\n"
            self.stats["quoted_from_lines"] += 1
        if extra:
            cut = body.find(CRLF, len(body) // 2)
            cut = len(body) if cut < 0 else cut + 2
            body = body[:cut] + extra + body[cut:]
        return body

    def message(self, folder_index, size, large):
        rng = self.rng
        when = datetime.datetime(1998, 1, 1) + datetime.timedelta(
            seconds=rng.randrange(27 * 365 * 86400))
        subject = " ".join(rng.choice(SUBJECT_WORDS) for _ in range(rng.randint(1, 9)))
        subject = rng.choice(["", "", "", "Re: ", "RE: ", "Fwd: ", "AW: ", "Re: Re: "]) + subject
        boundary = f"----=_Part_{rng.getrandbits(32)}_{rng.getrandbits(32)}.{rng.getrandbits(40)}"
        kind = rng.random()
        if large or kind < 0.06:
            # multipart/mixed: a short text part and base64 attachments filling the rest
            self.stats["multipart_mixed"] += 1
            content = [f'Content-Type: multipart/mixed;\r\n\tboundary="{boundary}"']
            sender, head = self.headers(folder_index, when, subject, content)
            text_ctype, text = self.body_text(rng.randint(200, 2500))
            parts = [b"This is a multi-part message in MIME format.\r\n"]
            parts.append(b"--" + boundary.encode() + CRLF)
            parts.append(("\r\n".join(text_ctype) + "\r\n\r\n").encode() + text)
            remaining = size - len(head) - sum(len(p) for p in parts) - 200
            count = rng.choice([1, 1, 1, 2, 3]) if large else 1
            for i in range(count):
                share = remaining // (count - i) if i < count - 1 else remaining
                share = max(share, 300)
                remaining -= share
                ctype, pattern = rng.choice(ATTACHMENTS)
                filename = pattern.format(n=rng.randint(1, 9999))
                if filename.isascii():
                    disp = f'attachment;\r\n\tfilename="{filename}"'
                elif rng.random() < 0.5:
                    q = "".join(c if c.isascii() and c.isalnum() or c in ".-_" else
                                "".join("%%%02X" % b for b in c.encode()) for c in filename)
                    disp = f"attachment;\r\n\tfilename*=UTF-8''{q}"
                else:
                    disp = f'attachment;\r\n\tfilename="{encoded_word(rng, filename)}"'
                part_head = (f"--{boundary}\r\nContent-Type: {ctype};\r\n\tname=\"{filename}\"\r\n"
                             f"Content-Transfer-Encoding: base64\r\n"
                             f"Content-Disposition: {disp}\r\n\r\n")
                parts.append(CRLF + part_head.encode("utf-8"))
                parts.append(b64_block(rng, self.pools, share))
            parts.append(CRLF + b"--" + boundary.encode() + b"--" + CRLF)
            body = b"".join(parts)
        elif kind < 0.30:
            # multipart/alternative: text and HTML renditions of the same message
            content = [f'Content-Type: multipart/alternative;\r\n\tboundary="{boundary}"']
            sender, head = self.headers(folder_index, when, subject, content)
            left = max(size - len(head), 800)
            text_ctype, text = self.body_text(left * 2 // 5)
            html = slice_lines(rng, self.pools.html, self.pools.html_offsets, left * 3 // 5)
            b = boundary.encode()
            body = (b"--" + b + CRLF + ("\r\n".join(text_ctype) + "\r\n\r\n").encode() + text +
                    CRLF + b"--" + b + CRLF +
                    b'Content-Type: text/html; charset="utf-8"\r\n'
                    b"Content-Transfer-Encoding: 8bit\r\n\r\n<html><body>\r\n" + html +
                    b"</body></html>\r\n" + CRLF + b"--" + b + b"--" + CRLF)
        else:
            # A single part needs its content headers before the header block is made.
            left = size
            text_ctype, text = self.body_text(max(left - 1500, 300))
            sender, head = self.headers(folder_index, when, subject, text_ctype)
            body = text
        data = head + CRLF + body

        r = rng.random()
        if r < 0.0025:
            # A stray bare LF inside an otherwise CR LF file.
            cut = data.find(CRLF, len(head) + 10)
            if cut > 0:
                data = data[:cut] + b"\nstray line after a bare LF" + data[cut:]
                self.stats["bare_lf"] += 1
        envelope = rng.random() < 0.03
        lf_only = rng.random() < 0.05
        bom = not envelope and rng.random() < 0.005
        if envelope:
            data = f"From {sender.address} {asctime(when)}\r\n".encode() + data
            self.stats["envelope"] += 1
        if lf_only:
            data = data.replace(CRLF, b"\n")
            self.stats["lf_only"] += 1
        if bom:
            data = b"\xef\xbb\xbf" + data
            self.stats["bom"] += 1
        return subject, data

    def file_name(self, folder_index, subject, serial):
        rng = self.rng
        style = folder_index % 3  # a folder keeps one naming style
        if style == 0:
            stem = f"{serial:05d}"
        elif style == 1:
            stem = "".join("_" if c in '/\\:*?"<>|' else c for c in subject)[:60].rstrip(" .")
            stem = stem or "No Subject"
        else:
            stem = f"msg-{rng.getrandbits(32):08x}"
        r = rng.random()
        ext = ".eml" if r < 0.96 else ".EML" if r < 0.99 else ".Eml"
        used = self.names_used[folder_index]
        name = stem + ext
        k = 2
        while name.lower() in used:
            name = f"{stem} ({k}){ext}"
            k += 1
        used.add(name.lower())
        if ext != ".eml":
            self.stats["upper_ext"] += 1
        return name

    # ---- the whole corpus --------------------------------------------------------------

    def run(self, root):
        rng = self.rng
        self.build_tree()
        for path, _, _ in self.folders:
            os.makedirs(os.path.join(root, path), exist_ok=True)
        large_count = max(1, round(self.n * LARGE_SHARE)) if self.n >= 20 else 0
        large = set(rng.sample(range(self.n), large_count))
        total = 0
        sizes = []
        for i in range(self.n):
            folder_index = self.pick_folder()
            if i in large:
                size = int(LARGE_MIN + (LARGE_MAX - LARGE_MIN) * rng.random() ** LARGE_SKEW)
            else:
                size = int(rng.triangular(SMALL_MIN, SMALL_MAX, SMALL_MODE))
            subject, data = self.message(folder_index, size, i in large)
            name = self.file_name(folder_index, subject, i + 1)
            with open(os.path.join(root, self.folders[folder_index][0], name), "wb") as f:
                f.write(data)
            total += len(data)
            sizes.append(len(data))
        extra_files = self.write_decoys(root)
        return total, sizes, extra_files

    def write_decoys(self, root):
        """Files a folder walk must pass over."""
        rng = self.rng
        count = 0
        for index, (path, _, _) in enumerate(self.folders):
            folder = os.path.join(root, path)
            if rng.random() < 0.25:
                with open(os.path.join(folder, "desktop.ini"), "wb") as f:
                    f.write(b"[.ShellClassInfo]\r\nIconResource=C:\\Windows\\System32\\imageres.dll,-112\r\n")
                count += 1
            if rng.random() < 0.08:
                with open(os.path.join(folder, "notes.txt"), "wb") as f:
                    f.write(b"From: this is not a message\r\n\r\nJust notes.\r\n")
                count += 1
            if rng.random() < 0.06:
                for k in range(rng.randint(1, 5)):
                    # Apple Mail's .emlx: a byte count line, the message, then a plist.
                    _, data = self.message(index, rng.randint(1500, 4000), False)
                    with open(os.path.join(folder, f"{rng.randint(1, 99999)}.emlx"), "wb") as f:
                        f.write(b"%d\n" % len(data) + data + b"<?xml version=\"1.0\"?>\n<plist/>\n")
                    count += 1
            if rng.random() < 0.03:
                with open(os.path.join(folder, "message.eml.bak"), "wb") as f:
                    f.write(b"Subject: backup copy\r\n\r\nnot to be converted\r\n")
                count += 1
        return count


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("root", help="folder to create (must not exist, or be empty)")
    parser.add_argument("--messages", type=int, default=10000, help="number of .eml files")
    parser.add_argument("--seed", type=int, default=1, help="random seed")
    args = parser.parse_args()
    if args.messages < 1:
        parser.error("--messages must be at least 1")
    if os.path.exists(args.root) and os.listdir(args.root):
        parser.error(f"{args.root} exists and is not empty")

    gen = Generator(args.messages, args.seed)
    total, sizes, extra = gen.run(args.root)

    buckets = [(0, 5 * KIB, "< 5 KiB"), (5 * KIB, 21 * KIB, "5-20 KiB"),
               (21 * KIB, 100 * KIB, "20-100 KiB"), (100 * KIB, 1024 * KIB, "100 KiB-1 MiB"),
               (1024 * KIB, 1 << 62, ">= 1 MiB")]
    print(f"folders: {len(gen.folders)}   non-message files: {extra}")
    print("sizes: " + ", ".join(f"{label}: {sum(lo <= s < hi for s in sizes)}"
                                for lo, hi, label in buckets))
    print("variants: " + ", ".join(f"{k}={v}" for k, v in gen.stats.items()))
    print(f"messages: {len(sizes)}   total bytes: {total} ({total / 1e6:.1f} MB, "
          f"mean {total / len(sizes) / 1000:.1f} kB, largest {max(sizes)})")


if __name__ == "__main__":
    sys.exit(main())
