// The scheme, the formula table and the month's ledger the own monthly report reads.
#include "tools/demo/monthly.h"

#include <map>
#include <set>

#include "books/ledger/ledger.h"
#include "statement/paydocs.h"
#include "tools/demo/catalogue.h"

namespace orve::demo {

namespace {

using Row = std::map<QString, Value>;
QString l(const char* s) { return QString::fromLatin1(s); }

// A revenue code of the classifier (administrator 3 + 17) as a report code: administrator
// "000", programme "0000", the parts apart.
QString revenueLine(const QString& rasd) {
  return QStringLiteral("000 %1 %2 %3 %4 0000 %5")
      .arg(rasd.mid(3, 1), rasd.mid(4, 2), rasd.mid(6, 5), rasd.mid(11, 2), rasd.mid(17, 3));
}

}  // namespace

void layMonthlyReport(const QString& db, int year, const QString& mm, const QString& budgetCode) {
  using statement::paydocs::layTable;
  std::vector<Row> scheme, formulas;
  int u = 0;
  auto line = [&](const char* vo, const QString& kod, const QString& im, int sign) {
    u += 10;
    scheme.push_back({{QStringLiteral("u"), Value(u)}, {QStringLiteral("vo"), Value(l(vo))}, {QStringLiteral("kod"), Value(kod)},
                      {QStringLiteral("im"), Value(im.left(60))}});
    if (sign != 0) {
      Row t{{QStringLiteral("f5051"), Value(QStringLiteral("50"))}, {QStringLiteral("uf"), Value(1)},
            {QStringLiteral("nf"), Value(90000)}, {QStringLiteral("u"), Value(u)}};
      if (sign < 0) t[QStringLiteral("zn")] = Value(QStringLiteral("-"));
      formulas.push_back(t);
    }
  };
  // Revenues code by code, expenses by subsection, the change of the remaining funds; the
  // result of the execution is revenues less expenses.
  std::set<QString> revenue;
  for (const RevenueCode& r : revenueCodes())
    if (revenue.insert(revenueLine(l(r.rasd))).second) line("1", revenueLine(l(r.rasd)), QString::fromUtf8(r.im), 1);
  std::set<QString> sections;
  for (const ExpenseCode& e : expenseCodes()) sections.insert(l(e.rasdr));
  for (const QString& s : sections) line("2", s, QStringLiteral("Раздел, подраздел ") + s, -1);
  line("3", QStringLiteral("000 01 05 02 01 05 0000 510"), QStringLiteral("Увеличение прочих остатков денежных средств бюджетов"), 0);
  line("3", QStringLiteral("000 01 05 02 01 05 0000 610"), QStringLiteral("Уменьшение прочих остатков денежных средств бюджетов"), 0);
  scheme.push_back({{QStringLiteral("u"), Value(90000)}, {QStringLiteral("vo"), Value(QStringLiteral("9"))},
                    {QStringLiteral("im"), Value(QStringLiteral("Результат исполнения бюджета (дефицит / профицит)"))}});
  layTable(db + QStringLiteral("/tsp3n.dbf"),
           {DbfField::N("u", 6), DbfField::C("vo", 1), DbfField::C("kod", 27), DbfField::C("im", 60), DbfField::C("c_m", 1),
            DbfField::N("u2", 1)},
           scheme);
  layTable(db + QStringLiteral("/contfint.dbf"),
           {DbfField::C("isk", 1), DbfField::C("f5051", 2), DbfField::N("uf", 2), DbfField::N("nf", 6), DbfField::N("u", 6),
            DbfField::C("gr", 2), DbfField::C("zn", 1)},
           formulas);

  // The month's general ledger, as its form computes and stores it.
  books::ledger::Params p;
  p.folder = db;
  p.m2 = mm;
  p.year = year;
  p.grmes = mm;
  p.vidbud = QStringLiteral("1");
  p.vvvkrn = budgetCode;
  p.kos00x = books::ledger::defaultKos00x();
  const books::ledger::Ledger ledger = books::ledger::compute(p);
  books::ledger::writeLedgerFile(books::ledger::ledgerPath(db, mm), ledger.full);
}

}  // namespace orve::demo
