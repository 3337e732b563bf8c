/*
 * Turns each counted row into a few running totals, so that two states of a table can be compared
 * by numbers alone. controlSums starts from zero and passes every scanned row to addRow, which
 * reads fields by name and adds the numbers found in their leading digits. Text after the first
 * non-digit therefore leaves the code sums unchanged. toText prints such a sum in decimal.
 */
#include "statement/sums.h"

namespace orve::statement {

namespace {

CodeSum digits(const QString& t, int from) {
  CodeSum v = 0;
  for (int i = from; i < t.size(); ++i) {
    const QChar c = t.at(i);
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
    v = v * 10 + (c.unicode() - '0');
  }
  return v;
}

QString text(const DbfRecord& row, const char* name) {
  const DbfTable* t = row.table();
  if (t == nullptr || t->fieldIndex(QString::fromLatin1(name)) < 0) return {};
  return row.get(QString::fromLatin1(name)).text();
}

// Both a missing field and a null value give `absent`, so the caller chooses what a gap means.
Decimal number(const DbfRecord& row, const char* name, const Decimal& absent) {
  const DbfTable* t = row.table();
  if (t == nullptr || t->fieldIndex(QString::fromLatin1(name)) < 0) return absent;
  Value v = row.get(QString::fromLatin1(name));
  return v.isNull() ? absent : v.number();
}

}  // namespace

CodeSum leadingNumber(const QString& t) {
  int i = 0;
  while (i < t.size() && t.at(i) == QLatin1Char(' ')) ++i;
  return digits(t, i);
}

// "407 02" gives 40702 here, while leadingNumber stops at the inner blank and gives 407.
CodeSum leadingNumberNoBlanks(const QString& t) {
  QString s = t;
  s.remove(QLatin1Char(' '));
  return digits(s, 0);
}

// "01e02" becomes "01302" and gives 1302; without the replacement the digits would end at the
// letter, giving 1.
CodeSum leadingNumberE(const QString& t) {
  QString s = t.toUpper();
  s.replace(QLatin1Char('E'), QLatin1Char('3'));
  return leadingNumber(s);
}

void addRow(ControlSums& s, const DbfRecord& row) {
  if (row.deleted()) return;
  // A missing edizm counts as 1, because a zero factor would drop the row.
  const Decimal amount = number(row, "sumst", Decimal()) * number(row, "edizm", Decimal::fromInt(1));
  if (amount.isZero()) return;
  s.ks1 += leadingNumber(text(row, "nrs")) + leadingNumber(text(row, "nomb"));
  s.ks2 += leadingNumberNoBlanks(text(row, "nd")) + leadingNumberNoBlanks(text(row, "nk"));
  s.ks7 += leadingNumberNoBlanks(text(row, "rasdd")) + leadingNumberNoBlanks(text(row, "ist")) +
           leadingNumberNoBlanks(text(row, "rasdd1"));
  s.ks3 += leadingNumberNoBlanks(text(row, "ist1")) + leadingNumberE(text(row, "cst")) +
           leadingNumberE(text(row, "cst1")) + leadingNumber(text(row, "cstv")) + leadingNumber(text(row, "cstv1")) +
           leadingNumber(text(row, "st")) + leadingNumber(text(row, "st1")) + leadingNumberE(text(row, "rasd")) +
           leadingNumberE(text(row, "rasd1")) + leadingNumber(text(row, "pvid")) + leadingNumber(text(row, "pvid1"));
  // Amounts 10 and -10 bring ks4 to 20 but ks6 to 0.
  s.ks4 = (s.ks4 + amount.abs()).round(2);
  s.ks6 = (s.ks6 + amount).round(2);
  ++s.ks5;
}

ControlSums controlSums(DbfTable& table) {
  ControlSums s;
  s.ks4 = Decimal::fromInt(0, 2);
  s.ks6 = Decimal::fromInt(0, 2);
  table.scan([&](const DbfRecord& r) {
    addRow(s, r);
    return true;
  });
  return s;
}

QString toText(CodeSum v) {
  if (v == 0) return QStringLiteral("0");
  const bool neg = v < 0;
  // Adding 1 before negating keeps the lowest 128-bit value from overflowing: -5 becomes 4, then
  // 5.
  unsigned __int128 u = neg ? static_cast<unsigned __int128>(-(v + 1)) + 1 : static_cast<unsigned __int128>(v);
  QString out;
  while (u != 0) {
    out.prepend(QChar(static_cast<char16_t>(u'0' + static_cast<int>(u % 10))));
    u /= 10;
  }
  return neg ? QLatin1Char('-') + out : out;
}

}  // namespace orve::statement
