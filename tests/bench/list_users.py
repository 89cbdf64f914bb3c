#!/usr/bin/env python3
"""The tsv listing of drav2 --list, written the plain way with struct: the yardstick
the bench sets beside drav2. Run in a board's main directory whose data directory
is DATA. Usage: list_users.py > users.tsv"""
import math
import struct
import sys

DAT, IDX, NET = "DATA/USERFILE.DAT", "DATA/USERFILE.IDX", "DATA/NETWORKS.LST"

# Code page 437 with the glyphs of the control bytes, NUL read as a blank.
GLYPHS = [bytes([b]).decode("cp437") for b in range(256)]
GLYPHS[0:32] = list(" \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640"
                    "\u266a\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191"
                    "\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc")
GLYPHS[127] = "\u2302"

# (header, offset, struct format, kind), in field order; field 10 is two columns.
FIELDS = [
    ("Name", 40, "40s", "text"), ("Ph1", 165, "12s", "text"), ("Handle", 0, "40s", "text"),
    ("Ph2", 177, "12s", "text"), ("Address", 80, "40s", "text"),
    ("Password", 189, "8s", "password"), ("City", 120, "32s", "text"),
    ("State", 152, "3s", "text"), ("Zip", 155, "10s", "text"), ("Fwd", 197, "<h", "yes"),
    ("Fwd to", 0, "", "fwdto"),
] + [("Ex%d" % i, 406 + 12 * (i - 1), "12s", "text") for i in range(1, 9)] + [
    ("Last On", 375, "6s", "text"), ("Security", 373, "<h", "int"),
    ("Sort files", 333, "<h", "yes"), ("Time/day", 381, "<h", "int"),
    ("Video", 393, "<h", "video"), ("Calls", 385, "<i", "int"),
    ("Total time", 389, "<i", "int"), ("Page Len", 335, "<h", "int"),
    ("Exempt", 395, "<h", "no"), ("Verify b'day", 397, "<h", "yes"),
    ("Birth month", 337, "<h", "int"), ("B. day", 339, "<h", "int"),
    ("B. year", 341, "<h", "int"), ("LD cost", 325, "<f", "real"),
    ("LD total", 329, "<f", "real"), ("Posts", 838, "<i", "int"), ("Emails", 842, "<i", "int"),
    ("Timebank", 850, "<h", "int"), ("Credits", 852, "<i", "int"),
    ("Protocol", 872, "1s", "text"), ("Listings", 918, "<h", "listings"),
    ("Flags", 343, "26s", "text"), ("Acc flags", 369, "<i", "letters"),
    ("# ULs", 822, "<i", "int"), ("UL K", 826, "<i", "int"), ("# DLs", 830, "<i", "int"),
    ("DL K", 834, "<i", "int"), ("Comments", 856, "16s", "text"),
    ("Exp. Date", 902, "6s", "text"),
] + [(h, 399 + i, "B", "int") for i, h in enumerate(
    ["Menu txt", "Base", "Prompt", "Input", "Box", "Select bar", "Header"])] + [
    ("Macro A", 502, "160s", "text"), ("Macro B", 662, "160s", "text"),
]
VIDEO = ["ASCII", "ANSI", "Enhan", "RIP"]
LISTINGS = ["Double", "Single", "Extend"]


def text(raw):
    return "".join(GLYPHS[b] for b in raw.strip(b" \0"))


def two_decimals(value):
    if not math.isfinite(value):
        return ""
    for digits in range(1, 10):  # the shortest decimal that reads back as this single
        shortest = "%.*g" % (digits, value)
        if struct.unpack("<f", struct.pack("<f", float(shortest)))[0] == value:
            break
    whole, _, frac = ("%f" % float(shortest)).partition(".")
    negative = whole.startswith("-")
    scaled = int(whole.lstrip("-") + (frac + "000")[:2]) + ((frac + "000")[2] >= "5")
    out = "%d.%02d" % divmod(scaled, 100)
    return "-" + out if negative and scaled else out


def networks():
    names = {1: "VirtualNET"}
    with open(NET, "rb") as f:
        for line in f.read().split(b"\x1a")[0].splitlines():
            parts = line.split(b",", 2)
            try:
                number, value = round(float(parts[0])), round(float(parts[1]))
            except (ValueError, IndexError):
                continue
            if 2 <= number <= 999 and value != 0 and len(parts) == 3:
                names[number] = parts[2].decode("cp437")
    return names


def forwarding(rec, nets):
    if struct.unpack_from("<h", rec, 197)[0] == 0:
        return "<N/A>"
    number, net = struct.unpack_from("<i", rec, 239)[0], struct.unpack_from("<h", rec, 323)[0]
    name, address = rec[199:239], rec[243:323]
    out = "%5d" % number if number else ("<N/A> " if name[0] == 0 else text(name))
    out += " @ " + (" <N/A>" if address[0] == 0 else text(address))
    return out + (" <N/A>net" if net == 0 else " " + nets.get(net, "").strip(" "))


def cell(rec, field, nets):
    _, offset, fmt, kind = field
    if kind == "fwdto":
        return forwarding(rec, nets).strip(" ")
    value = struct.unpack_from(fmt, rec, offset)[0]
    if kind == "text":
        return text(value)
    if kind == "password":
        return "".join(" " if b in (0, 32) else "*" for b in value).strip(" ")
    if kind == "real":
        return two_decimals(value)
    if kind in ("yes", "no"):
        return "Yes" if (value != 0) == (kind == "yes") else "No"
    if kind == "video":
        return VIDEO[value] if 0 <= value < 4 else ""
    if kind == "listings":
        return LISTINGS[value] if 0 <= value < 3 else ""
    if kind == "letters":
        return "".join(chr(65 + k) if value >> k & 1 else " " for k in range(26)).strip(" ")
    return str(value)


def main():
    nets = networks()
    out = sys.stdout
    out.write("\t".join(["Record", "Status"] + [f[0] for f in FIELDS]) + "\n")
    with open(DAT, "rb") as dat, open(IDX, "rb") as idx:
        n = 0
        while True:
            rec = dat.read(1048)
            if len(rec) < 1048:
                break
            n += 1
            entry = idx.read(82)
            deleted = len(entry) == 82 and entry[40:80].strip(b" ") == b"!-*<DELETED>*-!"
            row = [str(n), "deleted" if deleted else "active"]
            out.write("\t".join(row + [cell(rec, f, nets) for f in FIELDS]) + "\n")


main()
