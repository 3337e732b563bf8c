#!/usr/bin/env python3
"""The comparison of the query benchmarks: a plain SQLite table of the same rows.

  plain_sqlite.py load TABLE.dbf DB.sqlite   -- loads every row and column of the dBASE table
                                                into a plain table "td01" (SQLite's defaults:
                                                numbers with decimals as integers of their last
                                                decimal, texts trimmed, compared by bytes; dates
                                                'YYYY-MM-DD'); skipped when DB is newer
  plain_sqlite.py run DB.sqlite               -- runs the ledger-shaped grouping and the month
                                                scan once each, each in a fresh process, rows
                                                streamed, and prints the time and the peak
                                                memory (and that of the interpreter alone)

The queries are those of platform/query/query_bench.cpp, written for integer amounts.
"""
import os
import resource
import sqlite3
import struct
import subprocess
import sys
import time

LEDGER = ("SELECT prd, rk, rasdd, nd, "
          "SUM(CASE WHEN sumst > 0 THEN sumst ELSE 0 END) AS ob_d, "
          "SUM(CASE WHEN sumst < 0 THEN -sumst ELSE 0 END) AS ob_k, COUNT(*) AS kol "
          "FROM td01 WHERE dv BETWEEN ? AND ? GROUP BY prd, rk, rasdd, nd")
LEDGER_ARGS = ("2026-01-01", "2026-12-31")
SCAN = "SELECT SUM(sumst), COUNT(*) FROM td01 WHERE dv BETWEEN ? AND ? AND prd = '1'"
SCAN_ARGS = ("2026-03-01", "2026-03-31")


def fields_of(header):
    fields, pos, offset = [], 32, 1
    while header[pos] != 0x0D:
        d = header[pos:pos + 32]
        name = d[:11].split(b"\0")[0].decode("cp1251").lower()
        fields.append((name, chr(d[11]), offset, d[16], d[17]))
        offset += d[16]
        pos += 32
    return fields


def converter(kind, decimals):
    if kind == "C":
        return lambda b: b.decode("cp1251").rstrip(" ")
    if kind in "NF":
        if decimals:
            def number(b, d=decimals):
                s = b.strip()
                whole, _, frac = s.lstrip(b"-").partition(b".")
                v = int((whole or b"0") + frac.ljust(d, b"0")[:d])
                return -v if s.startswith(b"-") else v
            return number
        return lambda b: int(b) if b.strip() else 0
    if kind == "D":
        return lambda b: "" if not b.strip(b" 0") else "%s-%s-%s" % (b[:4].decode(), b[4:6].decode(), b[6:8].decode())
    if kind == "L":
        return lambda b: 1 if b in (b"T", b"t", b"Y", b"y") else 0
    return None  # memo and binary fields are left out


def load(dbf, db):
    if os.path.exists(db) and os.path.getmtime(db) > os.path.getmtime(dbf):
        return
    with open(dbf, "rb") as f:
        head = f.read(32)
        count, header_len, rec_len = struct.unpack("<IHH", head[4:12])
        f.seek(0)
        header = f.read(header_len)
        fields = [(n, k, o, w, c) for (n, k, o, w, d) in fields_of(header)
                  for c in [converter(k, d)] if c]
        tmp = db + ".tmp"
        if os.path.exists(tmp):
            os.remove(tmp)
        con = sqlite3.connect(tmp)
        types = {"C": "TEXT", "N": "INTEGER", "F": "INTEGER", "D": "TEXT", "L": "INTEGER"}
        con.execute("CREATE TABLE td01(%s)" % ", ".join("%s %s" % (n, types[k]) for n, k, _, _, _ in fields))
        insert = "INSERT INTO td01 VALUES (%s)" % ", ".join("?" * len(fields))
        batch = []
        for _ in range(count):
            r = f.read(rec_len)
            if r[0:1] == b"*":
                continue
            batch.append([c(r[o:o + w]) for _, _, o, w, c in fields])
            if len(batch) == 10000:
                con.executemany(insert, batch)
                batch = []
        con.executemany(insert, batch)
        con.commit()
        con.close()
        os.replace(tmp, db)


def once(db, which):
    sql, args = (LEDGER, LEDGER_ARGS) if which == "ledger" else (SCAN, SCAN_ARGS)
    con = sqlite3.connect(db)
    con.execute("SELECT COUNT(*) FROM td01").fetchone()  # the file in the page cache, as for ours
    t0 = time.perf_counter()
    rows = 0
    for _ in con.execute(sql, args):  # streamed, as the sqlite3 shell would print them
        rows += 1
    t = time.perf_counter() - t0
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print("%s: %.2f s, %d rows, peak %.0f MB" % (which, t, rows, peak))


def main():
    if sys.argv[1] == "load":
        load(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "run":
        for which in ("ledger", "scan"):
            subprocess.run([sys.executable, __file__, "once", sys.argv[2], which], check=True)
        # The interpreter's own memory, for reading the peaks above.
        subprocess.run([sys.executable, "-c", "import resource, sqlite3; "
                        "print('python3 with sqlite3 alone: peak %.0f MB' % "
                        "(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024))"], check=True)
    elif sys.argv[1] == "once":
        once(sys.argv[2], sys.argv[3])


if __name__ == "__main__":
    main()
