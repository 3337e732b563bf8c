/*
 * Builds the field lists of the posting tables, packs the six parts of an expense code into one
 * fixed-width text and back, and rewrites a working copy that lacks `metki`. The working copy's
 * list is the `td01` list with fields put after it, so a change to `td01Fields` reaches both.
 * `rasdWidth`, `joinRasd` and `splitRasd` repeat the same widths in the same order and must be
 * changed together. For table rows, `rasdFields` finds the parts' positions, `rasdOfRow` reads
 * them and `joinRasd` packs them.
 */
#include "statement/posting.h"

#include <QFile>
#include <cstdio>

#include "platform/core/error.h"
#include "refdata/widths.h"

namespace orve::statement {

namespace {

// The suffix keeps the two sides apart in one table, as `rk` and `rk1`. `dopkod` takes no suffix,
// so a second call with `debit` true would put two fields of one name in the list.
void codes(std::vector<DbfField>& f, const QString& suffix, bool debit) {
  namespace w = refdata::width;
  f.push_back(DbfField::C(QStringLiteral("rk") + suffix, w::rk));
  f.push_back(DbfField::C(QStringLiteral("rasdr") + suffix, w::rasdr));
  f.push_back(DbfField::C(QStringLiteral("cst") + suffix, w::cst));
  f.push_back(DbfField::C(QStringLiteral("cstv") + suffix, w::cstv));
  f.push_back(DbfField::C(QStringLiteral("pvid") + suffix, w::pvid));
  f.push_back(DbfField::C(QStringLiteral("st") + suffix, w::st));
  f.push_back(DbfField::C(QStringLiteral("rasdd") + suffix, w::rasdd));
  f.push_back(DbfField::C(QStringLiteral("dkd") + suffix, w::dkd));
  f.push_back(DbfField::C(QStringLiteral("kim") + suffix, w::kim));
  f.push_back(DbfField::C(QStringLiteral("ist") + suffix, w::ist));
  f.push_back(DbfField::C(QStringLiteral("rasddr") + suffix, w::rasdd));
  f.push_back(DbfField::C(QStringLiteral("dkdr") + suffix, w::dkd));
  if (debit) f.push_back(DbfField::C(QStringLiteral("dopkod"), w::dopkod));
}

}  // namespace

std::vector<DbfField> td01Fields() {
  std::vector<DbfField> f{
      DbfField::D(QStringLiteral("dv")),          DbfField::C(QStringLiteral("chet"), refdata::width::chet),
      DbfField::C(QStringLiteral("nbank"), refdata::width::nomb), DbfField::C(QStringLiteral("nord"), 2),
      DbfField::N(QStringLiteral("n_zap"), 5),    DbfField::C(QStringLiteral("nd"), refdata::width::account),
      DbfField::C(QStringLiteral("prd"), 1),      DbfField::C(QStringLiteral("nk"), refdata::width::account),
      DbfField::C(QStringLiteral("prk"), 1),      DbfField::N(QStringLiteral("sumst"), 16, 2),
      DbfField::N(QStringLiteral("edizm"), 10),   DbfField::C(QStringLiteral("nrs"), refdata::width::nrs),
      DbfField::C(QStringLiteral("nomb"), refdata::width::nomb),
  };
  codes(f, QString(), true);
  codes(f, QStringLiteral("1"), false);
  const DbfField rest[] = {
      DbfField::C(QStringLiteral("nd0"), 10),       DbfField::D(QStringLiteral("dd0")),
      DbfField::C(QStringLiteral("ndog"), refdata::width::ndog),     DbfField::D(QStringLiteral("ddog")),
      DbfField::C(QStringLiteral("pri"), 210),      DbfField::C(QStringLiteral("z_v"), 1),
      DbfField::C(QStringLiteral("period_z"), 10),  DbfField::N(QStringLiteral("idtd"), 10),
      DbfField::N(QStringLiteral("kold"), 5),       DbfField::C(QStringLiteral("klient"), refdata::width::klient),
      DbfField::C(QStringLiteral("krn"), 10),       DbfField::C(QStringLiteral("pri_plat"), 160),
      DbfField::C(QStringLiteral("imbank"), refdata::width::imbank),    DbfField::C(QStringLiteral("nrs_plat"), 20),
      DbfField::C(QStringLiteral("p_104"), 20),
  };
  f.insert(f.end(), std::begin(rest), std::end(rest));
  return f;
}

std::vector<DbfField> opinfFields(int rasdWidth) {
  std::vector<DbfField> f = td01Fields();
  f.push_back(DbfField::C(QStringLiteral("rasd"), rasdWidth));
  f.push_back(DbfField::C(QStringLiteral("rasd1"), rasdWidth));
  f.push_back(DbfField::C(QStringLiteral("metki"), kMetkiWidth));
  return f;
}

// With `kolscst` 10 and `st` 3 this is 3+4+10+3+5+3 = 28, the default width in `opinfFields`.
int rasdWidth(int kolscst, int st) { return 3 + 4 + kolscst + 3 + 5 + st; }

namespace {

// Exactly `w` characters come back: with `w` 4, "abcdef" gives "abcd", "ab" gives "ab" and two
// blanks, and an empty text gives four blanks.
QString cut(const QString& s, int w) { return s.left(w).leftJustified(w, QLatin1Char(' ')); }

}  // namespace

// An empty part still takes its full width in blanks, which keeps the later parts at fixed
// positions for `splitRasd`.
QString joinRasd(const ExpenseCode& c, int kolscst, int st) {
  return cut(c.rk, 3) + cut(c.rasdr, 4) + cut(c.cst, kolscst) + cut(c.cstv, 3) + cut(c.pvid, 5) + cut(c.st, st);
}

ExpenseCode splitRasd(const QString& rasd, int kolscst, int st) {
  // A text that lost its trailing blanks is padded first, so the last parts come back as blanks of
  // full width instead of short or empty.
  const QString r = rasd.leftJustified(rasdWidth(kolscst, st), QLatin1Char(' '));
  ExpenseCode c;
  int at = 0;
  // Each call moves `at` on, so the calls below must follow the order of `joinRasd`. With
  // `kolscst` 10 the parts start at 0, 3, 7, 17, 20 and 25.
  auto take = [&](int w) {
    QString part = r.mid(at, w);
    at += w;
    return part;
  };
  c.rk = take(3);
  c.rasdr = take(4);
  c.cst = take(kolscst);
  c.cstv = take(3);
  c.pvid = take(5);
  c.st = take(st);
  return c;
}

RasdFields rasdFields(const DbfTable& t, const QString& sfx) {
  RasdFields f{};
  int k = 0;
  // The order of the names is the order of the members of `ExpenseCode`, because `rasdOfRow` fills
  // that struct by position.
  for (const char* name : {"rk", "rasdr", "cst", "cstv", "pvid", "st"}) f[k++] = t.requireField(QString::fromLatin1(name) + sfx);
  return f;
}

QString rasdOfRow(const DbfRecord& row, const RasdFields& f, int kolscst, int st) {
  auto t = [&](int i) { return row.text(f[i]); };
  return joinRasd({t(0), t(1), t(2), t(3), t(4), t(5)}, kolscst, st);
}

QString rasdOfRow(const DbfRecord& row, const QString& sfx, int kolscst, int st) {
  // The six names are looked up on each call; a loop over many rows should call `rasdFields` once
  // and use the other overload.
  return rasdOfRow(row, rasdFields(*row.table(), sfx), kolscst, st);
}

bool ensureMetki(const QString& realPath) {
  std::vector<DbfField> fields;
  {
    auto old = DbfTable::open(realPath, OpenMode::Exclusive);
    if (old->fieldIndex(QStringLiteral("metki")) >= 0) return false;
    for (const DbfField& f : old->fields())
      if (!f.hidden()) fields.push_back(DbfField{f.name, f.type, f.width, f.decimals});
    fields.push_back(DbfField::C(QStringLiteral("metki"), kMetkiWidth));
    const QString tmp = realPath + QStringLiteral(".new");
    QFile::remove(tmp);
    {
      auto fresh = DbfTable::create(tmp, fields);
      const uint32_t n = old->recordCount();
      // Rows marked deleted are copied too and the order is kept, so a row keeps its record number
      // in the new file.
      for (uint32_t r = 1; r <= n; ++r) {
        DbfRecord src = old->read(r);
        DbfRecord dst = fresh->blank();
        for (int i = 0; i < old->fieldCount(); ++i) {
          if (old->field(i).hidden()) continue;
          int j = fresh->fieldIndex(old->field(i).name);
          if (j >= 0) dst.set(j, src.get(i));
        }
        dst.setDeleted(src.deleted());
        fresh->append(dst);
      }
      fresh->flush();
    }
    old.reset();
    // The new table is flushed and closed by now. On POSIX systems the rename replaces the old
    // file in one step; when it fails the old file stays and the temporary one is removed.
    if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(realPath).constData()) != 0) {
      QFile::remove(tmp);
      throw Error(QStringLiteral("Не удалось заменить файл"), realPath);
    }
  }
  return true;
}

}  // namespace orve::statement
