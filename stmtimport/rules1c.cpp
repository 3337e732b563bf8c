/*
 * Gives the rows of the 1C document list their debit and credit accounts and later turns them into
 * signed postings. dollarCorrespondences() collects the account pairs that assignCorrespondences()
 * tries on each live row, comparing characters 7 to 9 of an account with the end of a code.
 * saveRows() belongs last: the accounts and kinds already in the rows decide the sign, the source
 * code and the side of the codes. The helpers reach fields by name, read a missing one as empty
 * and skip it on writing.
 */
#include "stmtimport/rules1c.h"

#include "statement/posting.h"

namespace orve::stmtimport {

namespace {

QString text(const DbfRecord& r, const char* name) {
  const DbfTable* t = r.table();
  const int f = t ? t->fieldIndex(QString::fromLatin1(name)) : -1;
  return f < 0 ? QString() : r.text(f).trimmed();
}
Decimal number(const DbfRecord& r, const char* name) {
  const DbfTable* t = r.table();
  const int f = t ? t->fieldIndex(QString::fromLatin1(name)) : -1;
  return f < 0 ? Decimal() : r.number(f);
}
void put(DbfRecord& r, const char* name, const Value& v) {
  const DbfTable* t = r.table();
  const int f = t ? t->fieldIndex(QString::fromLatin1(name)) : -1;
  if (f < 0) return;
  // Text is cut to the field's width here, so callers may pass a longer value.
  if (v.isText()) r.set(f, Value(v.text().left(t->field(f).width)));
  else r.set(f, v);
}

// Characters 7 to 9 of an account, 18 to 20 of a code: only a whole part counts.
QString part(const QString& s, int from, int n) {
  // mid() returns a shorter string when the text ends early, and the length test drops it:
  // "140110110" gives "110" for characters 7 to 9, "1401101" gives nothing.
  const QString p = s.mid(from - 1, n);
  return p.size() == n && !p.trimmed().isEmpty() ? p : QString();
}
bool fits(const QString& account, const DbfRecord& r) {
  const QString a = part(account, 7, 3);
  // Without this test a short account would match a row without codes, because both parts would be
  // empty.
  if (a.isEmpty()) return false;
  return a == part(text(r, "rasdd1"), 18, 3) || a == part(text(r, "bk"), 18, 3);
}

}  // namespace

std::vector<Correspondence> dollarCorrespondences(DbfTable& tsp4) {
  std::vector<Correspondence> out;
  if (tsp4.fieldIndex(QStringLiteral("vo")) < 0) return out;
  tsp4.scan([&](const DbfRecord& r) {
    if (!r.deleted() && text(r, "vo").contains(u'$'))
      out.push_back({text(r, "nd"), text(r, "prd"), text(r, "nk"), text(r, "prk")});
    return true;
  });
  return out;
}

int assignCorrespondences(DbfTable& q50, const std::vector<Correspondence>& all) {
  if (all.empty()) return 0;
  int written = 0;
  const uint32_t n = q50.recordCount();
  for (uint32_t rec = 1; rec <= n; ++rec) {
    DbfRecord r = q50.read(rec);
    if (r.deleted()) continue;
    const Correspondence* won = nullptr;
    for (const Correspondence& c : all) {
      // A later fit overwrites `won`, so the loop must run to its end.
      if (!number(r, "sums").isZero() && fits(c.nd, r)) won = &c;
      else if (!number(r, "sump").isZero() && fits(c.nk, r)) won = &c;
    }
    if (!won) continue;
    put(r, "nd", won->nd);
    put(r, "prd", won->prd);
    put(r, "nk", won->nk);
    put(r, "prk", won->prk);
    q50.write(r);
    ++written;
  }
  return written;
}

void saveRows(DbfTable& q50, const SaveSettings& s, const std::function<bool()>& askSign) {
  // After packing, records 1 to n are all live, and the save below needs no test for marked rows.
  q50.pack();
  const uint32_t n = q50.recordCount();
  std::vector<DbfRecord> rows;
  rows.reserve(n);
  for (uint32_t rec = 1; rec <= n; ++rec) rows.push_back(q50.read(rec));

  bool unsigned_ = false;
  for (DbfRecord& r : rows) {
    const Decimal sump = number(r, "sump"), sums = number(r, "sums");
    Decimal sumst;
    if (part(text(r, "nd"), 7, 3) == QStringLiteral("510")) {
      sumst = sums.isZero() ? sump : -sums;
      put(r, "ist", s.us510);
    }
    if (part(text(r, "nk"), 7, 3) == QStringLiteral("610")) {
      put(r, "ist1", s.us610);
      // The codes must reach `rasdd` before the `prd` step below, which moves them on to `rasd`.
      put(r, "rasdd", text(r, "rasdd1"));
      put(r, "dkd", text(r, "dkd1"));
      put(r, "rasdd1", QString());
      put(r, "dkd1", QString());
      // This runs after the 510 branch and so decides the amount when both accounts match: a
      // `sump` of 200.00 gives -200.00.
      sumst = sump.isZero() ? sums : -sump;
    }
    // A write-off of 200.00 with neither 510 nor 610 stays zero here, since its `sump` is zero
    // too, and goes to the sign question.
    if (sumst.isZero()) sumst = sump;
    put(r, "sumst", Value(sumst.withScale(2)));
    if (sumst.isZero() && !sums.isZero()) unsigned_ = true;
  }
  if (unsigned_) {
    const bool minus = askSign();
    for (DbfRecord& r : rows)
      if (number(r, "sumst").isZero()) {
        const Decimal sums = number(r, "sums");
        put(r, "sumst", Value(minus ? -sums : sums));
      }
  }

  bool moved = false;
  for (DbfRecord& r : rows) {
    if (text(r, "prd") == QStringLiteral("2")) {
      put(r, "rasd", text(r, "rasdd"));
      put(r, "rasdd", QString());
      moved = true;
    }
    if (text(r, "prk") == QStringLiteral("2")) {
      put(r, "rasd1", text(r, "rasdd1"));
      put(r, "rasdd1", QString());
      moved = true;
    }
  }
  // One moved code is enough for the parts to be cut in every row, so this waits until all moves
  // are done.
  if (moved)
    for (DbfRecord& r : rows)
      for (const char* side : {"", "1"}) {
        const QString sfx = QString::fromLatin1(side);
        const statement::ExpenseCode c =
            statement::splitRasd(r.get(QStringLiteral("rasd") + sfx).text(), s.kolscst, s.st);
        const std::pair<const char*, QString> parts[] = {{"rk", c.rk},     {"rasdr", c.rasdr}, {"cst", c.cst},
                                                         {"cstv", c.cstv}, {"pvid", c.pvid},   {"st", c.st}};
        for (const auto& [name, value] : parts)
          put(r, (QString::fromLatin1(name) + sfx).toLatin1().constData(), Value(value.trimmed()));
      }
  if (!rows.empty()) q50.write(rows);
}

}  // namespace orve::stmtimport
