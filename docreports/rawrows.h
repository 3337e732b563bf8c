// What the statements that pass once over the bytes of `td01` share: the texts of their rows
// kept once and numbered, ranks of those texts in the order the system compares texts, what a
// pass decodes once per distinct bytes of a few fields, and the bytes of a text or an amount in
// a field of the work table being written.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "docreports/selection.h"
#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/rawscan.h"

namespace orve::docreports {

// The texts of a statement's rows, each kept once in `texts` and numbered (those already there
// keep their numbers); in a list begun empty the empty text is 0.
class Texts {
 public:
  explicit Texts(std::vector<QString>& texts);
  uint32_t id(const QString& t);

 private:
  std::vector<QString>& texts_;
  QHash<QString, uint32_t> ids_;
};

// The rank of each text in the order of compareText (cp1251 bytes, trailing blanks not
// counted). Texts of equal bytes share a rank, unless `apart`: then they rank by their numbers,
// so that equal ranks mean the same text.
std::vector<uint32_t> textRanks(const std::vector<QString>& texts, bool apart = false);

// The scope's stored postings `td01` opened read-only for a pass; nullptr when there are none.
std::unique_ptr<DbfTable> storedPostings(const Scope& s);

// The slices of those of the named fields a table has (a missing one is left out: it reads blank).
std::vector<raw::Slice> slicesOf(const DbfTable& t, std::initializer_list<const char*> names);

// The record of a byte scan read by field name (a missing field reads blank or zero), made once
// per record and only when a decoding asks for it; next() at each record.
class Reader {
 public:
  explicit Reader(const DbfTable& t) : fields_(t) {}
  void next() { made_ = false; }
  Posting of(const RecordBytes& r) {
    if (!made_) {
      rec_ = r.record();
      made_ = true;
    }
    return Posting(fields_, rec_);
  }
  const FieldCache& fields() const { return fields_; }

 private:
  FieldCache fields_;
  DbfRecord rec_;
  bool made_ = false;
};

// The iterator of a statement's rows held compactly, each made whole as it is read.
template <typename Rows>
class RowIterator {
 public:
  RowIterator(const Rows* r, size_t i) : r_(r), i_(i) {}
  auto operator*() const { return (*r_)[i_]; }
  RowIterator& operator++() {
    ++i_;
    return *this;
  }
  bool operator!=(const RowIterator& o) const { return i_ != o.i_; }

 private:
  const Rows* r_;
  size_t i_;
};

// A table of what is decoded once per distinct bytes of a record's fields. The key holds each
// field's bytes without their trailing blanks and then their count, which tells the bytes
// exactly (the field's width is fixed) in fewer bytes to hash and compare.
template <typename T>
class Decoded {
 public:
  explicit Decoded(std::vector<raw::Slice> fields) : fields_(std::move(fields)) {}
  // The value of the record's bytes, made by `make` the first time they are seen.
  template <typename Make>
  const T& of(const RecordBytes& r, Make make) {
    key_.clear();
    for (const raw::Slice& f : fields_) {
      const char* b = r.data() + f.offset;
      int n = f.width;
      for (uint64_t w; n >= 8; n -= 8) {  // eight blanks at a time, then one
        std::memcpy(&w, b + n - 8, 8);
        if (w != 0x2020202020202020ull) break;
      }
      while (n > 0 && b[n - 1] == ' ') --n;
      key_.append(b, size_t(n));
      key_.append(1, char(n & 0xFF));
      if (f.width > 255) key_.append(1, char(n >> 8));
    }
    bool fresh = false;
    const uint32_t id = ids_.id(key_, &fresh);
    if (fresh) values_.push_back(make());
    return values_[id];
  }

 private:
  std::vector<raw::Slice> fields_;
  std::string key_;
  raw::KeyIds ids_;
  std::vector<T> values_;
};

// The bytes of numbered texts in the fields of a table being written, each made the first time
// its field holds it; amounts in N fields, with an error naming the field and the file when one
// does not fit.
class FieldBytes {
 public:
  FieldBytes(const DbfTable& t, const std::vector<QString>& texts);
  void put(DbfRecord& r, int field, uint32_t text);
  void amount(DbfRecord& r, int field, const Decimal& v) const;

 private:
  const DbfTable& t_;
  const std::vector<QString>& texts_;
  DbfRecord blank_;
  std::vector<std::vector<QByteArray>> bytes_;
};

}  // namespace orve::docreports
