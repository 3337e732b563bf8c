// The institution's database beside the finance body's.
#include "tools/demo/institution.h"

#include <QDir>
#include <QTemporaryDir>

#include "platform/core/decimal.h"
#include "platform/core/error.h"
#include "platform/dbf/dbf.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "tools/demo/demo.h"

namespace orve::demo {

namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }

bool onCode(const DbfRecord& r, const QStringList& codes) {
  for (const char* side : {"rasdd1", "rasdd"})
    if (codes.contains(r.get(QString::fromLatin1(side)).text().trimmed())) return true;
  return false;
}

// `from` as a row of `to`'s layout, field by field by name.
DbfRecord rowLike(const DbfTable& to, const DbfTable& fromTable, const DbfRecord& from) {
  DbfRecord r = to.blank();
  for (const DbfField& f : to.fields()) {
    const int i = fromTable.fieldIndex(f.name);
    if (i >= 0) r.set(f.name, from.get(i));
  }
  return r;
}

}  // namespace

void layInstitution(const QString& root, const QString& financeTd01, const QString& adminFolder, int year, int month,
                    uint32_t seed) {
  const QString target = root + QLatin1Char('/') + QLatin1String(kInstitutionFolder);
  // A small installation of its own with payers' contracts, of which the database folder is kept.
  QTemporaryDir work(root + QStringLiteral("/.ds-XXXXXX"));
  if (!work.isValid()) throw Error(QStringLiteral("Не удалось создать временную папку"), root);
  Options o;
  o.year = year;
  o.month = month;
  o.postings = 20;
  o.seed = seed;
  o.payers = true;
  const Layout small = lay(work.path() + QStringLiteral("/inst"), o);

  // Its postings: the finance body's on the institution's codes, one of them with another
  // amount, and a payer's receipt the finance body has not had.
  {
    auto c = engine::Container::open(small.container);
    auto own = engine::Cursor::open(c->tablePath(QStringLiteral("td01")), OpenMode::Exclusive);
    own->zap();
    auto theirs = DbfTable::open(financeTd01, OpenMode::ReadOnly);
    // The institution's codes; a small installation without receipts on them takes the code of
    // its first receipt.
    QStringList codes;
    for (const char* code : kInstitutionCodes) codes << QString::fromLatin1(code);
    QString anyReceipt;
    bool found = false;
    theirs->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      const QString code = r.get(QStringLiteral("rasdd1")).text().trimmed();
      if (code.isEmpty()) return true;
      if (anyReceipt.isEmpty()) anyReceipt = code;
      found = code == codes.front();
      return !found;
    });
    if (!found && !anyReceipt.isEmpty()) codes = QStringList{anyReceipt};
    bool raised = false;
    DbfRecord last = own->table().blank();  // the payer's receipt, on the day of the first
    theirs->scan([&](const DbfRecord& r) {
      if (r.deleted() || !onCode(r, codes)) return true;
      DbfRecord mine = rowLike(own->table(), *theirs, r);
      if (!raised && mine.get(QStringLiteral("rasdd1")).text().trimmed() == codes.front()) {
        mine.set(QStringLiteral("sumst"), Value(mine.get(QStringLiteral("sumst")).number() +
                                                *Decimal::parse(QString::fromLatin1(kInstitutionDifference))));
        raised = true;
        last = mine;
      }
      own->append(mine);
      return true;
    });
    // Without receipts (an installation of very few postings) the institution has none either.
    if (raised) {
      // The payer's receipt: the first payer of the contracts, whose consolidated account is the
      // institution's personal account.
      auto orgs = DbfTable::open(c->tablePath(QStringLiteral("bsporg1")), OpenMode::ReadOnly);
      QString payer, bank;
      orgs->scan([&](const DbfRecord& r) {
        if (r.get(QStringLiteral("ndog_rp")).text().trimmed().isEmpty()) return true;
        payer = r.get(QStringLiteral("nrs")).text();
        bank = r.get(QStringLiteral("nomb")).text();
        return false;
      });
      if (payer.trimmed().isEmpty()) throw Error(QStringLiteral("Нет плательщика по договору"), small.container);
      orgs.reset();
      {
        // The institution's personal account, under which its payers' receipts are shown.
        auto o = engine::Cursor::open(c->tablePath(QStringLiteral("bsporg1")), OpenMode::Exclusive);
        DbfRecord k = o->table().blank();
        k.set(QStringLiteral("nrs"), Value(QStringLiteral("03101001234")));
        k.set(QStringLiteral("nomb"), Value(QString()));  // as the payers' consolidated account names it
        k.set(QStringLiteral("korg"), Value(u8("МБДОУ Детский сад № 5")));
        k.set(QStringLiteral("org"), Value(u8("Муниципальное бюджетное дошкольное образовательное учреждение \"Детский сад № 5\"")));
        o->append(k);
      }
      last.set(QStringLiteral("nrs"), Value(payer));
      last.set(QStringLiteral("nomb"), Value(bank));
      last.set(QStringLiteral("sumst"), Value(*Decimal::parse(QString::fromLatin1(kInstitutionOwnReceipt))));
      last.set(QStringLiteral("nd0"), Value(QStringLiteral("Д-1")));
      last.set(QStringLiteral("pri"), Value(u8("Родительская плата по договору 15/2")));
      own->append(last);
    }
  }
  if (!QDir().rename(small.databaseFolder, target))
    throw Error(QStringLiteral("Не удалось переименовать временную папку"), target);

  auto t = DbfTable::open(adminFolder + QStringLiteral("/planbasb.dbf"), OpenMode::Exclusive);
  DbfRecord r = t->blank();
  const QString folder = QLatin1String(kInstitutionFolder) + QLatin1Char('\\');
  r.set(QStringLiteral("nputh"), Value(folder + QStringLiteral("budget.dbc")));
  r.set(QStringLiteral("ngod"), Value(QString::number(year)));
  r.set(QStringLiteral("pri"), Value(u8("МБДОУ Детский сад № 5. Родительская плата")));
  r.set(QStringLiteral("dost"), Value(QStringLiteral("1")));
  r.set(QStringLiteral("progrn"), Value(QStringLiteral("\\") + folder));
  r.set(QStringLiteral("oputh"), Value(QStringLiteral("C:\\")));
  t->append(r);
}

}  // namespace orve::demo
