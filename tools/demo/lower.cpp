// Two lower budgets, their month's exchange archives and the first one's report taken in.
#include "tools/demo/lower.h"

#include <QDir>
#include <QTemporaryDir>
#include <map>
#include <tuple>

#include "exchange/formotra.h"
#include "exchange/monthrows.h"
#include "exchange/receive/reports.h"
#include "exchange/receive/roads.h"
#include "exchange/register.h"
#include "exchange/schemes.h"
#include "exchange/telfiles.h"
#include "maintenance/arj/arj.h"
#include "platform/core/error.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "statement/paydocs.h"
#include "statement/posting.h"
#include "tools/demo/catalogue.h"

namespace orve::demo {

namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }
QString l(const char* s) { return QString::fromLatin1(s); }
Decimal money(const char* s) { return *Decimal::parse(QString::fromLatin1(s)); }

// One line of a budget's monthly report: section 1 revenues, 2 expenses, 3 sources.
struct ReportLine {
  int u;  // its line in the scheme
  int kl;
  const char* kbk;
  const char* im;
  const char *annual, *current, *cash;
};
const ReportLine kLines[] = {
    {11, 1, "000 1 01 02010 01 0000 110", "Налог на доходы физических лиц", "4200000.00", "350000.00", "318420.15"},
    {12, 1, "000 1 06 01030 10 0000 110", "Налог на имущество физических лиц", "610000.00", "50800.00", "12740.00"},
    {13, 1, "000 2 02 15001 10 0000 150", "Дотации на выравнивание бюджетной обеспеченности", "3100000.00", "258300.00", "258300.00"},
    {21, 2, "000 0104 0000000 000 000", "Функционирование местных администраций", "5300000.00", "441600.00", "402115.37"},
    {22, 2, "000 0503 0000000 000 000", "Благоустройство", "1900000.00", "158300.00", "96410.80"}};

// The scheme of the monthly report `tsp428.dbf`: the lines above under their totals, and the
// result of the execution (revenues less expenses). A total code's integer part names the line
// it adds to, its sign adds or subtracts, ".00" takes all three columns.
void layScheme(const QString& path) {
  using Row = std::map<QString, Value>;
  std::vector<DbfField> fields{DbfField::N("u", 6), DbfField::C("vo", 1), DbfField::C("kod", 30), DbfField::C("im", 80)};
  for (int i = 1; i <= 15; ++i) fields.push_back(DbfField::N(QStringLiteral("itog%1").arg(i), 9, 2));
  fields.push_back(DbfField::C("c_m", 1));
  auto line = [](int u, const char* vo, const char* kod, const char* im, const char* itog) {
    Row r{{QStringLiteral("u"), Value(u)}, {QStringLiteral("vo"), Value(l(vo))}, {QStringLiteral("kod"), Value(l(kod))},
          {QStringLiteral("im"), Value(u8(im))}};
    if (*itog) r[QStringLiteral("itog1")] = Value(money(itog));
    return r;
  };
  std::vector<Row> rows{line(10, "1", "000 8 50 00000 00 0000 000", "Доходы бюджета - всего", "90.00")};
  for (const ReportLine& x : kLines)
    if (x.kl == 1) rows.push_back(line(x.u, "1", x.kbk, x.im, "10.00"));
  rows.push_back(line(20, "2", "000 9600 0000000 000 000", "Расходы бюджета - всего", "-90.00"));
  for (const ReportLine& x : kLines)
    if (x.kl == 2) rows.push_back(line(x.u, "2", x.kbk, x.im, "20.00"));
  rows.push_back(line(90, "9", "000 7900 0000000 000 000", "Результат исполнения бюджета (дефицит / профицит)", ""));
  statement::paydocs::layTable(path, fields, rows);
}

// The first district's lines are the lines above, the second's seven tenths of them; a
// settlement's a tenth of its district's. A report counts from the year's start: the current
// plan and the cash execution of a month are `months` times January's.
Decimal part(const char* amount, bool settlement, int budget, int months = 1) {
  const Decimal a = (money(amount) * Decimal::fromInt(budget == 0 ? 10 : 7)).divide(Decimal::fromInt(10), 2);
  return (settlement ? a.divide(Decimal::fromInt(10), 2) : a) * Decimal::fromInt(months);
}

void pack(const QString& archive, const QStringList& files) {
  QFile::remove(archive);
  for (const QString& f : files) {
    const arj::Outcome o = arj::addFile(archive, f);
    if (!o.ok) throw Error(QStringLiteral("Архив обмена не создан: ") + o.message, archive);
  }
}

}  // namespace

void layLowerBudgetCodes(engine::Container& container) {
  const std::pair<const char*, const char*> rows[] = {{"1011", "Северный муниципальный район"},
                                                      {"10110001", "Сельское поселение Северное"},
                                                      {"1012", "Озёрный муниципальный район"},
                                                      {"10120001", "Сельское поселение Озёрное"}};
  auto c = engine::Cursor::open(container.tablePath(QStringLiteral("tsp2")), OpenMode::Exclusive);
  for (const auto& [krn, org] : rows) {
    DbfRecord r = c->table().blank();
    r.set(QStringLiteral("krn"), Value(l(krn)));
    r.set(QStringLiteral("org"), Value(u8(org)));
    c->append(r);
  }
}

void layLowerBudgets(const QString& exchange, const QString& db, int year, const QString& mm) {
  using Row = std::map<QString, Value>;
  using statement::paydocs::layTable;
  if (!QDir().mkpath(exchange)) throw Error(QStringLiteral("Не удалось создать папку"), exchange);
  QTemporaryDir work;
  if (!work.isValid()) throw Error(QStringLiteral("Не удалось создать временную папку"));
  const int month = mm.toInt();
  const QDate last = QDate(year, month, 1).addMonths(1).addDays(-1);
  const qint64 rdt = last.addDays(1).toString(QStringLiteral("yyyyMMdd")).toLongLong();
  std::vector<exchange::ReportRow> taken;
  const QString schemePath = db + QStringLiteral("/tsp428.dbf");
  layScheme(schemePath);

  for (int b = 0; b < 2; ++b) {
    const QString district = l(kLowerBudgets[b]);
    const QString settlement = district + QStringLiteral("0001");
    const QString src = work.path() + QLatin1Char('/') + district;
    QDir().mkpath(src);

    // The report of the district and of its settlement in the exchange record.
    std::vector<Row> report;
    for (const QString& org : {district, settlement}) {
      const bool s = org.size() > 4;
      int kst = 0;
      for (const ReportLine& line : kLines) {
        report.push_back({{QStringLiteral("KVB"), Value(5)}, {QStringLiteral("ORG"), Value(Decimal::fromInt(org.toLongLong()))},
                          {QStringLiteral("RDT"), Value(Decimal::fromInt(rdt))}, {QStringLiteral("KFORM"), Value(QStringLiteral("428"))},
                          {QStringLiteral("KBK"), Value(l(line.kbk))}, {QStringLiteral("KL"), Value(line.kl)},
                          {QStringLiteral("KST"), Value(++kst)}, {QStringLiteral("P1"), Value(part(line.annual, s, b))},
                          {QStringLiteral("P4"), Value(part(line.current, s, b, month))},
                          {QStringLiteral("P7"), Value(part(line.cash, s, b, month))}});
      }
    }
    layTable(src + QStringLiteral("/O65001.dbf"), exchange::transferFields(), report);
    // The first budget's report as its import with the page's first options leaves it: plan
    // "Искл. текущий план" (annual assignments and cash execution), the left click's scheme.
    if (b == 0) {
      auto scheme = DbfTable::open(schemePath, OpenMode::ReadOnly);
      taken = exchange::receive::centreRows(exchange::receive::readExchange(src + QStringLiteral("/O65001.dbf")), district, 3,
                                            false, exchange::readLines(*scheme))
                  .rows;
    }

    // The register of the district's operations of the month: receipts of its revenues and
    // disposals by its expense codes, on the demo's correspondences.
    std::vector<Row> reg;
    const auto& revenue = revenueCodes();
    const auto& expense = expenseCodes();
    const auto& corr = correspondences();
    for (int i = 0; i < 6; ++i) {
      const Correspondence& c = corr[static_cast<size_t>(i) % kPlainCorrespondences];
      Row r{{QStringLiteral("dv"), Value(QDate(year, month, 3 + 4 * i))},
            {QStringLiteral("krn"), Value(district)},
            {QStringLiteral("nd"), Value(l(c.nd))},
            {QStringLiteral("prd"), Value(l(c.prd))},
            {QStringLiteral("nk"), Value(l(c.nk))},
            {QStringLiteral("prk"), Value(l(c.prk))},
            {QStringLiteral("sumst"), Value(Decimal::fromInt(1250000 + 731177 * (i + 1) * (b + 1) + 10315 * (month - 1), 2))},
            {QStringLiteral("korg"), Value(u8(b == 0 ? "Администрация Северного района" : "Администрация Озёрного района"))}};
      // Each side carries the code of its kind.
      for (const auto& [suffix, kind, account] : {std::tuple{"", c.prd, c.nd}, std::tuple{"1", c.prk, c.nk}}) {
        auto side = [&](const char* name, const QString& v) { r[l(name) + l(suffix)] = Value(v); };
        const QLatin1String k(kind);
        if (k == QLatin1String("1")) side("rasdd", l(revenue[static_cast<size_t>(i) % revenue.size()].rasd));
        if (k == QLatin1String("3"))
          side("ist", l(QLatin1String(account).endsWith(QLatin1String("510")) ? kReceiptSource : kDisposalSource));
        if (k == QLatin1String("2")) {
          const ExpenseCode& e = expense[static_cast<size_t>(i) % expense.size()];
          side("rk", l(e.rk));
          side("rasdr", l(e.rasdr));
          side("cst", l(e.cst));
          side("cstv", l(e.cstv));
          side("st", l(e.st));
        }
      }
      reg.push_back(r);
    }
    layTable(src + QStringLiteral("/reestr.dbf"), exchange::registerFields(statement::td01Fields()), reg);
    pack(exchange + QStringLiteral("/MO") + district + mm + QStringLiteral(".ARJ"),
         {src + QStringLiteral("/O65001.dbf"), src + QStringLiteral("/reestr.dbf")});
  }

  // The first budget's report taken into the month's table.
  exchange::ensureMonthFiles(db, mm);
  exchange::replaceShared(exchange::monthFile(db, QStringLiteral("raifo"), mm),
                          [](const QString& krn) { return krn.startsWith(QLatin1String(kLowerBudgets[0])); }, taken);
}

}  // namespace orve::demo
