// The fast path of the reports' common shape: one pass over a table's raw records, filters
// on the bytes of dates and codes, grouping by the bytes of a few fields with exact integer
// sums. Nothing is decoded per row; a group's key fields are decoded once, when it is read.
//
//   raw::Slice nd = raw::slice(t, t.requireField("nd"));
//   raw::GroupedSums g(1);
//   t.scanBytes([&](const RecordBytes& r) {   // or t.scan over DbfRecord copies
//     if (r.deleted()) return true;
//     std::string& key = g.key(); key.clear(); raw::append(key, r, nd);
//     g.add()[0] += raw::units(r, fsum);
//     return true;
//   });
//
// Code-page 1251 bytes compare in the order of compareText for texts of equal width (see
// appendSortKey in platform/core/codepage.h), so filters on codes may compare bytes.
#pragma once

#include <QDate>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"

namespace orve::raw {

using Sum = Decimal::Mantissa;

struct Slice {
  int offset = 0, width = 0;
  std::string_view of(const char* rec) const { return {rec + offset, static_cast<size_t>(width)}; }
};
Slice slice(const DbfTable& t, int field);

inline std::string_view bytes(const DbfRecord& r, const Slice& s) { return s.of(r.raw().constData()); }
inline void append(std::string& key, const DbfRecord& r, const Slice& s) {
  key.append(r.raw().constData() + s.offset, static_cast<size_t>(s.width));
}
// The same on the bytes of a byte scan (DbfTable::scanBytes).
inline std::string_view bytes(const RecordBytes& r, const Slice& s) { return s.of(r.data()); }
inline void append(std::string& key, const RecordBytes& r, const Slice& s) {
  key.append(r.data() + s.offset, static_cast<size_t>(s.width));
}

// Length without the trailing blanks (and NULs).
int trimmedLength(std::string_view bytes);
// True when `bytes` with trailing blanks ignored equal `text` (ASCII).
bool equalsTrimmed(std::string_view bytes, std::string_view text);

// A date field's bytes as yyyymmdd, 0 when blank (as DbfRecord::date gives an invalid date);
// throws the table's error for bytes that are no date.
int dateKey(const DbfRecord& r, int field);
int dateKey(const RecordBytes& r, int field);
inline int dateKey(const QDate& d) { return d.isValid() ? d.year() * 10000 + d.month() * 100 + d.day() : 0; }

// An N or F field's value in units of its last decimal (exact; blank is 0); throws the table's
// error for bytes that are no number.
Sum units(const DbfRecord& r, int field);
Sum units(const RecordBytes& r, int field);
// A C field's text as DbfRecord::text gives it.
QString text(const RecordBytes& r, int field);

// A hash of bytes read eight at a time, for keys of stored fields; maps and sets keyed on
// bytes look up by std::string_view without building a string.
struct BytesHash {
  using is_transparent = void;
  size_t operator()(std::string_view b) const noexcept;
};
struct BytesEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};
template <typename T>
using BytesMap = std::unordered_map<std::string, T, BytesHash, BytesEqual>;
using BytesSet = std::unordered_set<std::string, BytesHash, BytesEqual>;

// Dense ids for byte keys, in the order of their first look-up: an open-addressing table of
// hashes and ids over the keys kept once each. A look-up of a known key costs one hash of its
// bytes and, nearly always, one comparison.
class KeyIds {
 public:
  // The id of `key`, made when new; `fresh` tells which.
  uint32_t id(std::string_view key, bool* fresh = nullptr);
  size_t size() const { return keys_.size(); }
  const std::string& keyOf(size_t id) const { return keys_[id]; }

 private:
  void grow();
  // A slot: the hash's high half and id + 1 (0: empty).
  std::vector<uint64_t> slots_;
  std::vector<std::string> keys_;
};

// A hash of bytes read sixteen at a time (two words multiplied into 128 bits), for the tables
// above; unlike BytesHash its values are no part of any map's order.
uint64_t fastHash(std::string_view b) noexcept;

// Groups by key bytes in the order of their first row, each with `sums` exact running sums.
class GroupedSums {
 public:
  explicit GroupedSums(int sums) : n_(sums) {}
  // The key of the next add(); build it in place.
  std::string& key() { return next_; }
  // The sums of the group of key(), made (zero) when new; `fresh` tells which.
  Sum* add(bool* fresh = nullptr);
  // The sums of the group of `key`, made (zero) when new; its number in `group` when given.
  Sum* add(std::string_view key, bool* fresh = nullptr, size_t* group = nullptr);
  size_t size() const { return ids_.size(); }
  const std::string& keyOf(size_t group) const { return ids_.keyOf(group); }
  const Sum* sumsOf(size_t group) const { return sums_.data() + group * static_cast<size_t>(n_); }
  Decimal sum(size_t group, int i, int scale) const { return Decimal::fromRaw(sumsOf(group)[i], scale); }

 private:
  int n_;
  std::string next_;
  KeyIds ids_;
  std::vector<Sum> sums_;
};

}  // namespace orve::raw
