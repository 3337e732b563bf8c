// The card of accrued and paid amounts on the whole installation (see debtcards.h).
#include "tools/demo/debtcards.h"

#include <map>

#include "books/ledger/vedost.h"
#include "platform/core/error.h"
#include "platform/dbf/dbf.h"
#include "platform/engine/cursor.h"
#include "statement/paydocs.h"
#include "tools/demo/catalogue.h"

namespace orve::demo {

namespace {

// The regional finance body of the catalogue, the creditor of the budget credit.
constexpr size_t kRegionalFinance = 11;

// The parse result is dereferenced at once, so `s` must be a literal that reads as a decimal, such
// as "250.5".
Decimal money(const char* s) { return *Decimal::parse(QString::fromLatin1(s)); }

// Two postings on the contract itself, each a copy of the month's posting on the same
// correspondence (so its codes stay those of `tsp4`): a repayment in thousands and a drawing.
void addContractPostings(const QString& db, int year, int month) {
  // One exclusive cursor serves both the search and the appends. The first added row lies on
  // 130111810/120211610, so the search for the second pair, 120211510/130111710, cannot pick it up
  // as its model.
  auto td01 = engine::Cursor::open(db + QStringLiteral("/td01.dbf"), OpenMode::Exclusive);
  // `nd` and `nk` choose the posting to copy; the other members overwrite fields of the copy. The
  // amount is `sumst` times `edizm`: 250.5 with 1000 stands for 250500, while 1000000.00 with 1
  // stands for itself.
  struct Added {
    const char *nd, *nk;
    int day;
    const char* nd0;
    const char* sumst;
    int edizm;
    const char* pri;
  };
  const Added added[] = {{"130111810", "120211610", 20, "205", "250.5", 1000, "Погашение бюджетного кредита по договору № 01-14/БК"},
                         {"120211510", "130111710", 22, "207", "1000000.00", 1, "Получение бюджетного кредита по договору № 01-14/БК"}};
  for (const Added& a : added) {
    DbfRecord copy;
    bool found = false;
    // The model is the first posting with this pair of accounts and the regional finance body's
    // `nrs`. The loop skips once more after the match, which is why the record is copied inside it
    // and not read from the cursor afterwards.
    for (td01->goTop(); !td01->eof() && !found; td01->skip())
      if (td01->get(QStringLiteral("nd")).text().trimmed() == QLatin1String(a.nd) &&
          td01->get(QStringLiteral("nk")).text().trimmed() == QLatin1String(a.nk) &&
          td01->get(QStringLiteral("nrs")).text().trimmed() == QLatin1String(orgs().at(kRegionalFinance).nrs)) {
        copy = td01->current();
        found = true;
      }
    // Without a model the appended row would be a blank record lacking the month's codes, so the
    // work stops here with the table's path.
    if (!found) throw Error(QStringLiteral("Нет проводки по счету %1").arg(QLatin1String(a.nd)), td01->table().path());
    const QDate day(year, month, a.day);
    copy.set(QStringLiteral("dv"), Value(day));
    copy.set(QStringLiteral("dd0"), Value(day));
    copy.set(QStringLiteral("nd0"), Value(QString::fromLatin1(a.nd0)));
    copy.set(QStringLiteral("sumst"), Value(money(a.sumst)));
    copy.set(QStringLiteral("edizm"), Value(a.edizm));
    copy.set(QStringLiteral("pri"), Value(QString::fromUtf8(a.pri)));
    // The number and the date, 3 January, repeat those of the opening balances in `layDebtCards`,
    // so postings and balances name one contract.
    copy.set(QStringLiteral("ndog"), Value(QStringLiteral("01-14/БК")));
    copy.set(QStringLiteral("ddog"), Value(QDate(year, 1, 3)));
    td01->append(copy);
  }
}

}  // namespace

// The postings come first: if the month lacks a model posting, the error leaves both tables under
// `ispol` untouched.
void layDebtCards(const QString& db, int year, int month) {
  addContractPostings(db, year, month);
  {
    auto t = DbfTable::open(db + QStringLiteral("/ispol/ustdolg.dbf"), OpenMode::Exclusive);
    for (const char* account : {"130111710", "130111810"})
      put(*t, {{"ndnk", account}, {"rasd", "3"}, {"podrasd", "1"}, {"vo", "1"}, {"im", "Бюджетный кредит из бюджета области"}});
  }
  const Org& creditor = orgs().at(kRegionalFinance);
  using Row = std::map<QString, Value>;
  // Builds one opening balance on the contract, dated 1 January. `ost0` carries the side in its
  // sign, negative for credit, and `ndnk` is stored as passed, spaces included.
  auto balance = [&](const char* vo, const char* ndnk, const char* ost0, const char* pri) {
    return Row{{QStringLiteral("vo"), Value(QString::fromLatin1(vo))},
               {QStringLiteral("ndnk"), Value(QString::fromLatin1(ndnk))},
               {QStringLiteral("nrs"), Value(QString::fromLatin1(creditor.nrs))},
               {QStringLiteral("nomb"), Value(QString::fromLatin1(creditor.nomb))},
               {QStringLiteral("korg"), Value(QString::fromUtf8(creditor.korg))},
               {QStringLiteral("ndog"), Value(QStringLiteral("01-14/БК"))},
               {QStringLiteral("ddog"), Value(QDate(year, 1, 3))},
               {QStringLiteral("ost0"), Value(money(ost0))},
               {QStringLiteral("pri"), Value(QString::fromUtf8(pri))},
               {QStringLiteral("dv"), Value(QDate(year, 1, 1))}};
  };
  // The drawings' account as the balances carry it, with its separators.
  statement::paydocs::layTable(db + QStringLiteral("/ispol/ved00.dbf"), ledger::vedLayout(),
                               {balance("3", "1 301 11 710", "-1500000.00", "Бюджетный кредит прошлого года"),
                                balance("3", "130111810", "250000.45", "Досрочное погашение прошлого года"),
                                balance("1", "130111710", "-999.00", "Остаток другого вида")});
}

}  // namespace orve::demo
