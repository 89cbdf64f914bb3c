#!/usr/bin/env python3
"""ALL 24 PLUS 1 as a short script does it, for the bench table: each active user's
calls (int32 at offset 385) plus 1, written back in place, one sync at the end.
Usage: all_plus_one.py USERFILE.DAT USERFILE.IDX"""
import os
import struct
import sys

REC, ENT, CALLS, STRETCH = 1048, 82, 385, 64 * 1024 // 1048
DELETED = b"!-*<DELETED>*-!"

dat = os.open(sys.argv[1], os.O_RDWR)
idx = os.open(sys.argv[2], os.O_RDONLY)
count = round(os.fstat(dat).st_size / REC)
for first in range(0, count, STRETCH):
    n = min(STRETCH, count - first)
    users = os.pread(dat, n * REC, first * REC)
    entries = os.pread(idx, n * ENT, first * ENT).ljust(n * ENT, b"\0")
    for i in range(len(users) // REC):
        if entries[i * ENT + 40:i * ENT + 80].strip(b" ") == DELETED:
            continue
        (calls,) = struct.unpack_from("<i", users, i * REC + CALLS)
        os.pwrite(dat, struct.pack("<i", calls + 1), (first + i) * REC + CALLS)
os.fdatasync(dat)
