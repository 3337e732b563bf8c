#pragma once
// The floor beside a report: one plain scan of a posting file summing `sumst` by the texts of
// the fields given (rows marked deleted left out), as the cheapest grouped pass can do it.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QHash>
#include <QString>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"

namespace orve::bench {

inline void floorOneScan(benchmark::State& state, const QString& td01, std::initializer_list<const char*> by) {
  size_t rows = 0;
  for (auto _ : state) {
    QHash<QString, Decimal> sums;
    auto t = DbfTable::open(td01, OpenMode::ReadOnly);
    std::vector<int> keys;
    for (const char* f : by) keys.push_back(t->fieldIndex(QString::fromLatin1(f)));
    const int sumst = t->fieldIndex("sumst");
    t->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      QString key;
      for (const int k : keys) key += r.text(k);
      sums[key] += r.number(sumst);
      return true;
    });
    rows = size_t(sums.size());
  }
  state.counters["rows"] = double(rows);
}

// The C loop of a pass: the file read with read() a megabyte at a time, `f` given each record
// not marked deleted. Returns false when the file does not open.
template <typename F>
bool cEachRecord(const QString& dbf, int headerLength, int recLen, uint32_t count, F&& f) {
  const int fd = ::open(QFile::encodeName(dbf).constData(), O_RDONLY);
  if (fd < 0) return false;
  std::vector<char> buf(static_cast<size_t>(recLen) * (size_t(1 << 20) / static_cast<size_t>(recLen)));
  int64_t pos = headerLength;
  const int64_t end = pos + int64_t(recLen) * count;
  while (pos < end) {
    const ssize_t got = ::pread(fd, buf.data(), std::min<int64_t>(static_cast<int64_t>(buf.size()), end - pos), pos);
    if (got <= 0) break;
    pos += got;
    for (const char* r = buf.data(); r + recLen <= buf.data() + got; r += recLen)
      if (r[0] != '*') f(r);
  }
  ::close(fd);
  return true;
}

// The C floor of one grouped pass: the file read with read() a megabyte at a time, the rows not
// marked deleted grouped on the bytes of the fields given in an open-addressing table, `sumst`
// summed as integer units; nothing decoded. Returns the count of groups.
inline size_t cFloorGroupedPass(const QString& dbf, std::initializer_list<const char*> by) {
  size_t rows = 0;
  struct Slot {
    uint64_t hash = 0;
    uint32_t key = 0, len = 0;  // key bytes at keys[key]
    int64_t sum = 0;
    bool used = false;
  };
  std::vector<std::pair<int, int>> keys;  // offset, width
  int sumOff = 0, sumW = 0, recLen = 0;
  {
    auto t = DbfTable::open(dbf, OpenMode::ReadOnly);
    for (const char* f : by) {
      const DbfField& d = t->field(t->requireField(QString::fromLatin1(f)));
      keys.emplace_back(d.offset, d.width);
    }
    const DbfField& s = t->field(t->requireField(QStringLiteral("sumst")));
    sumOff = s.offset, sumW = s.width, recLen = t->recordLength();
    std::vector<Slot> table(1 << 18);
    size_t mask = table.size() - 1;
    std::string arena, key;
    cEachRecord(dbf, t->headerLength(), recLen, t->recordCount(), [&](const char* r) {
      key.clear();
      for (const auto& [o, w] : keys) key.append(r + o, static_cast<size_t>(w));
      uint64_t h = 0x9E3779B97F4A7C15ull;
      size_t i = 0;
      for (; i + 8 <= key.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, key.data() + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
      }
      for (; i < key.size(); ++i) h = (h ^ static_cast<unsigned char>(key[i])) * 0x100000001B3ull;
      int64_t v = 0;
      bool neg = false;
      for (int i = 0; i < sumW; ++i) {
        const char c = r[sumOff + i];
        if (c == '-') neg = true;
        else if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
      }
      size_t at = h & mask;
      while (table[at].used && (table[at].hash != h || std::string_view(arena).substr(table[at].key, table[at].len) != key))
        at = (at + 1) & mask;
      Slot& s = table[at];
      if (!s.used) {
        s = {h, static_cast<uint32_t>(arena.size()), static_cast<uint32_t>(key.size()), 0, true};
        arena += key;
        if (++rows * 2 > table.size()) {  // grow
          std::vector<Slot> old(table.size() * 2);
          old.swap(table);
          mask = table.size() - 1;
          for (const Slot& o : old)
            if (o.used) {
              size_t k = o.hash & mask;
              while (table[k].used) k = (k + 1) & mask;
              table[k] = o;
            }
          at = h & mask;
          while (table[at].hash != h || !table[at].used || table[at].len != key.size() ||
                 std::string_view(arena).substr(table[at].key, table[at].len) != key)
            at = (at + 1) & mask;
        }
      }
      table[at].sum += neg ? -v : v;
    });
  }
  return rows;
}

// The C loop of a month's scan: read() a megabyte at a time, rows not marked deleted with `dv`
// from `from` to `to` (yyyymmdd) compared on the bytes, `sumst` summed as integer units.
struct CScan {
  int64_t total = 0;
  size_t rows = 0;
};
inline CScan cMonthScan(const QString& dbf, const char* from, const char* to) {
  CScan out;
  auto t = DbfTable::open(dbf, OpenMode::ReadOnly);
  const DbfField& dv = t->field(t->requireField(QStringLiteral("dv")));
  const DbfField& s = t->field(t->requireField(QStringLiteral("sumst")));
  cEachRecord(dbf, t->headerLength(), t->recordLength(), t->recordCount(), [&](const char* r) {
    if (std::memcmp(r + dv.offset, from, 8) < 0 || std::memcmp(r + dv.offset, to, 8) > 0) return;
    int64_t v = 0;
    bool neg = false;
    for (int i = 0; i < s.width; ++i) {
      const char c = r[s.offset + i];
      if (c == '-') neg = true;
      else if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
    }
    out.total += neg ? -v : v;
    ++out.rows;
  });
  return out;
}

}  // namespace orve::bench
