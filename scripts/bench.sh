#!/usr/bin/env bash
# Runs the benchmarks and the comparison runs whose figures stand in the README.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"
bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" >/dev/null
export ORVE_BENCH_DIR=${ORVE_BENCH_DIR:-/tmp/orve-bench}
for b in "$build"/bench/*_bench "$build"/platform/*/*_bench "$build"/maintenance/*/*_bench; do
  [ -x "$b" ] && "$b" --benchmark_min_time=0.1
done
echo "python3-dbfread, the same scan of $ORVE_BENCH_DIR/td01.dbf:"
/usr/bin/python3 -W ignore - "$ORVE_BENCH_DIR/td01.dbf" <<'PY'
import sys, time, datetime, decimal, dbfread
t0 = time.time()
total = decimal.Decimal(0); n = 0
lo, hi = datetime.date(2015, 3, 1), datetime.date(2015, 3, 31)
for r in dbfread.DBF(sys.argv[1], encoding='cp1251'):
    d = r['DV']
    if d and lo <= d <= hi:
        total += decimal.Decimal(str(r['SUMST'])); n += 1
print(f"  scan with filter on dv, sum of sumst: {time.time() - t0:.1f} s ({n} rows, sum {total})")
PY
# The queries once each in a fresh process (time and peak memory), beside the same queries on a
# plain SQLite table loaded from the same file (SQLite's defaults, integer amounts, texts
# compared by bytes).
qb="$build/platform/query/query_bench"
if [ -x "$qb" ]; then
  echo "query engine, one run each:"
  for q in ledger ledger-into scan none; do "$qb" once "$q"; done
  echo "plain SQLite table of the same rows:"
  /usr/bin/python3 "$here/bench/plain_sqlite.py" load "$ORVE_BENCH_DIR/ledger_td01.dbf" "$ORVE_BENCH_DIR/plain_td01.sqlite"
  /usr/bin/python3 "$here/bench/plain_sqlite.py" run "$ORVE_BENCH_DIR/plain_td01.sqlite"
fi
