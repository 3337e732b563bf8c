/*
 * Gives the statements that scan td01 by its bytes their shared tools. Texts numbers the distinct
 * texts of a statement, textRanks turns those numbers into sort keys, and FieldBytes writes
 * numbered texts and amounts straight into the bytes of a record. All three must work on the same
 * list, since a number is only a place in it.
 */
#include "docreports/rawrows.h"

#include <QFileInfo>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "books/ledger/tablerows.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"

namespace orve::docreports {

Texts::Texts(std::vector<QString>& texts) : texts_(texts) {
  for (uint32_t i = 0; i < texts_.size(); ++i)
    if (!ids_.contains(texts_[i])) ids_.insert(texts_[i], i);
  id(QString());
}

uint32_t Texts::id(const QString& t) {
  auto it = ids_.constFind(t);
  if (it != ids_.constEnd()) return *it;
  const auto n = uint32_t(texts_.size());
  texts_.push_back(t);
  ids_.insert(t, n);
  return n;
}

std::unique_ptr<DbfTable> storedPostings(const Scope& s) {
  const QString td01 = tablerows::tableIn(s.folder, "td01.dbf");
  if (!QFileInfo::exists(td01)) return nullptr;
  return DbfTable::open(td01, OpenMode::ReadOnly);
}

// The slices follow the order of the names, but a field left out moves the later ones up, so a
// place in the result does not identify a name.
std::vector<raw::Slice> slicesOf(const DbfTable& t, std::initializer_list<const char*> names) {
  std::vector<raw::Slice> out;
  for (const char* n : names)
    if (const int i = t.fieldIndex(QString::fromLatin1(n)); i >= 0) out.push_back(raw::slice(t, i));
  return out;
}

std::vector<uint32_t> textRanks(const std::vector<QString>& texts, bool apart) {
  std::vector<uint32_t> rank(texts.size());
  std::vector<std::pair<QByteArray, uint32_t>> byBytes;
  byBytes.reserve(texts.size());
  for (uint32_t i = 0; i < texts.size(); ++i) byBytes.emplace_back(toCp1251(rtrim(texts[i])), i);
  std::sort(byBytes.begin(), byBytes.end());
  // For the texts "b", "a" and "a " the ranks are 1, 0 and 0. With `apart` they are 2, 0 and 1,
  // since the text's number, second in the pair, orders equal bytes.
  uint32_t r = 0;
  for (size_t i = 0; i < byBytes.size(); ++i) {
    if (i > 0 && (apart || byBytes[i].first != byBytes[i - 1].first)) ++r;
    rank[byBytes[i].second] = r;
  }
  return rank;
}

FieldBytes::FieldBytes(const DbfTable& t, const std::vector<QString>& texts)
    : t_(t), texts_(texts), blank_(t.blank()), bytes_(size_t(t.fieldCount())) {}

void FieldBytes::put(DbfRecord& r, int field, uint32_t text) {
  std::vector<QByteArray>& known = bytes_[size_t(field)];
  // The list of texts may have grown since the last call, so the cache is widened to match. A null
  // array marks a text not yet made for this field.
  if (known.size() <= text) known.resize(texts_.size());
  QByteArray& b = known[text];
  if (b.isNull()) {
    DbfRecord x = blank_;
    x.set(field, Value(texts_[text]));
    const DbfField& f = t_.field(field);
    b = x.raw().mid(f.offset, f.width);
  }
  r.setBytes(field, std::string_view(b.constData(), size_t(b.size())));
}

namespace {

// The digits of `m` from the right into the end of `buf`, a point before the last `decimals`,
// at least one digit before it, as Decimal::toStdString writes them; gives where they begin.
template <typename U>
char* digitsOf(U m, int decimals, char* end) {
  char* at = end;
  int digits = 0;
  // For 5 with two decimals the loop writes 5, then 0, then the point and another 0, giving 0.05:
  // it runs on after the number is used up until a digit stands before the point.
  do {
    if (digits == decimals && decimals > 0) *--at = '.';
    *--at = char('0' + int(m % 10));
    m /= 10;
    ++digits;
  } while (m || digits <= decimals);
  return at;
}

}  // namespace

void FieldBytes::amount(DbfRecord& r, int field, const Decimal& v) const {
  const DbfField& f = t_.field(field);
  const Decimal x = v.scale() == f.decimals ? v : v.withScale(f.decimals);
  const Decimal::Mantissa m = x.mantissa();
  const auto magnitude = m < 0 ? static_cast<unsigned __int128>(-m) : static_cast<unsigned __int128>(m);
  char buf[128];
  char* end = buf + sizeof buf;
  char* at = magnitude <= UINT64_MAX ? digitsOf(uint64_t(magnitude), f.decimals, end) : digitsOf(magnitude, f.decimals, end);
  if (m < 0) *--at = '-';
  const auto n = int(end - at);
  if (n > f.width)
    throw Error(QStringLiteral("Число %1 не помещается в поле %2 (N %3,%4)").arg(v.toString(), f.name).arg(f.width).arg(f.decimals),
                t_.path());
  if (f.width > int(sizeof buf)) {
    r.setBytes(field, std::string(size_t(f.width - n), ' ') + std::string(at, size_t(n)));
    return;
  }
  // The digits start at 128 - n, which is not before width - n, where the blanks stop, so no digit
  // is overwritten. For 1.50 in width 18 the blanks fill 0 to 13 and the digits move from 124 to
  // 14. In wide fields the two places can overlap, hence memmove.
  std::memset(buf, ' ', size_t(f.width - n));
  std::memmove(buf + (f.width - n), at, size_t(n));
  r.setBytes(field, std::string_view(buf, size_t(f.width)));
}

}  // namespace orve::docreports
