// The budget department's folder and the `ispol`/`nvers` tables of the demo database.
#include "tools/demo/department.h"

#include <QDir>
#include <QFileInfo>
#include <map>

#include "books/ledger/vedost.h"
#include "import/layouts.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/core/error.h"
#include "statement/paydocs.h"
#include "tools/demo/catalogue.h"

namespace orve::demo {

namespace {

// For literals with Cyrillic text, which this source holds as UTF-8; codes and numbers in plain
// ASCII go through `l` instead.
QString u(const char* s) { return QString::fromUtf8(s); }
QString l(const char* s) { return QString::fromLatin1(s); }
// The parse result is dereferenced without a test, so `s` must be a well-formed decimal literal
// with a point, such as "950000.00".
Decimal money(const char* s) { return *Decimal::parse(QString::fromLatin1(s)); }

// The lines of the department's payment orders: one or two budget codes per order, `scst`
// naming the order's `ident` in the archive.
std::vector<DbfField> bd11Fields() {
  using F = DbfField;
  // layDepartment fills its rows by these column names, so a rename here needs the same rename
  // there. It gives no value for `dopkod`, `ist`, `rasdd`, `dkd`, `sum2` to `sum4`, `blich`,
  // `nrspol` and `bpol`.
  return {F::N("scst", 10),    F::C("marker", 2),   F::C("vo", 2),       F::C("chet", 20),    F::C("nbank", 3),
          F::C("rk", 3),       F::C("rasd", 4),     F::C("cst", 10),     F::C("cstv", 3),     F::C("st", 6),
          F::C("pvid", 5),     F::C("dopkod", 3),   F::C("ist", 25),     F::C("rasdd", 20),   F::C("dkd", 50),
          F::N("sum1", 15, 2), F::N("sum2", 15, 2), F::N("sum3", 15, 2), F::N("sum4", 15, 2), F::N("edizm", 5),
          F::C("lich", 20),    F::C("blich", 9),    F::C("nrs", 20),     F::C("nomb", 9),     F::C("nrspol", 20),
          F::C("bpol", 9),     F::C("ndp", 10),     F::D("ddp"),         F::C("nre", 10),     F::D("dre"),
          F::D("dv")};
}

// Missing parent folders are created too, and a folder that already exists counts as success, so a
// repeated call for the same path does no harm.
void requireFolder(const QString& path) {
  if (!QDir().mkpath(path)) throw Error(QStringLiteral("Не удалось создать папку"), path);
}

}  // namespace

// Only `bd11` is derived from data: its lines come from scanning the payment archive, so
// `platpor\tplat.dbf` has to be in `folder` before the call. The other tables come from constants
// here and in the catalogue. `year` dates the revenue plan; the month has no effect on the result.
void layDepartment(const QString& folder, int year, int month) {
  using statement::paydocs::layTable;
  using Row = std::map<QString, Value>;
  requireFolder(folder + QStringLiteral("/platpor"));
  requireFolder(folder + QStringLiteral("/nvers"));
  // One account and bank pair goes into `bd11`, `bchet` and `pland` alike, so that payments,
  // account settings and plan agree on the account.
  const QString chet = l(kBudgetAccount), bank = l(kTreasuryBank);

  // Each order of the archive split over the expense codes: its sum on one code, or on two when
  // the order pays for two kinds of goods.
  std::vector<Row> lines;
  {
    const QString tplat = folder + QStringLiteral("/platpor/tplat.dbf");
    if (!QFileInfo::exists(tplat)) throw Error(QStringLiteral("Нет архива платёжных документов отдела"), tplat);
    auto t = DbfTable::open(tplat, OpenMode::ReadOnly);
    const auto& codes = expenseCodes();
    // The positions of the two columns used in the arithmetic are looked up once, before the scan;
    // the columns merely copied are read by name.
    const int fident = t->requireField(QStringLiteral("ident")), fsum = t->requireField(QStringLiteral("sumpl"));
    t->scan([&](const DbfRecord& r) {
      const int ident = static_cast<int>(r.number(fident).toInt64());
      const Decimal sum = r.number(fsum);
      // The code follows from the order's number alone, so the same archive gives the same lines
      // on every run. The remainder keeps the index in range: with a list of 8 codes, order 13
      // would take index 5. The list must not be empty.
      const ExpenseCode& e = codes[static_cast<size_t>(ident) % codes.size()];
      // `org` of an expense code is an index into orgs(), so reordering that list changes the
      // payees here.
      const Org& to = orgs()[static_cast<size_t>(e.org)];
      // The fields common to both outcomes below. `sum1` is missing on purpose: it depends on
      // whether the order is split. Number, dates, `lich` and `marker` are copied from the
      // archive's record so that line and order agree.
      Row line{{QStringLiteral("scst"), Value(ident)},
               {QStringLiteral("marker"), r.get(QStringLiteral("marker"))},
               {QStringLiteral("vo"), Value(QStringLiteral("01"))},
               {QStringLiteral("chet"), Value(chet)},
               {QStringLiteral("nbank"), Value(bank)},
               {QStringLiteral("rk"), Value(l(e.rk))},
               {QStringLiteral("rasd"), Value(l(e.rasdr))},
               {QStringLiteral("cst"), Value(l(e.cst))},
               {QStringLiteral("cstv"), Value(l(e.cstv))},
               {QStringLiteral("st"), Value(l(e.st))},
               {QStringLiteral("pvid"), Value(QStringLiteral("00000"))},
               {QStringLiteral("edizm"), Value(1)},
               {QStringLiteral("nrs"), Value(l(to.nrs))},
               {QStringLiteral("nomb"), Value(l(to.nomb))},
               {QStringLiteral("lich"), r.get(QStringLiteral("lich"))},
               {QStringLiteral("ndp"), r.get(QStringLiteral("ndp"))},
               {QStringLiteral("ddp"), r.get(QStringLiteral("ddp"))},
               {QStringLiteral("nre"), r.get(QStringLiteral("nre"))},
               {QStringLiteral("dre"), r.get(QStringLiteral("dre"))},
               {QStringLiteral("dv"), r.get(QStringLiteral("dv"))}};
      // Orders whose number is a multiple of five get two lines, the rest one. For example, order
      // 10 with a sum of 1000.00 gives 666.67 on its own code and 333.33 on the next.
      if (ident % 5 == 0) {
        // A part of the sum on the next code.
        const Decimal part = sum.divide(Decimal::fromInt(3), 2);
        // Copied before `sum1` is set. What is not overwritten below stays as on the first line,
        // including `scst`, the payee's `nrs` and `nomb`, and `rk`: both lines belong to one order
        // with one payee.
        Row second = line;
        // The neighbouring code in the list; after the last one the remainder leads back to the
        // first.
        const ExpenseCode& n = codes[static_cast<size_t>(ident + 1) % codes.size()];
        second[QStringLiteral("cst")] = Value(l(n.cst));
        second[QStringLiteral("cstv")] = Value(l(n.cstv));
        second[QStringLiteral("st")] = Value(l(n.st));
        second[QStringLiteral("rasd")] = Value(l(n.rasdr));
        second[QStringLiteral("sum1")] = Value(part);
        // The first line takes the remainder by subtraction, not a second division, so the two
        // lines add up to the order's sum exactly, however the third was rounded.
        line[QStringLiteral("sum1")] = Value(sum - part);
        lines.push_back(line);
        lines.push_back(second);
      } else {
        line[QStringLiteral("sum1")] = Value(sum);
        lines.push_back(line);
      }
      // True continues the scan; false would end it after this record.
      return true;
    });
  }
  layTable(folder + QStringLiteral("/bd11.dbf"), bd11Fields(), lines);

  // The budget operations: payments count as financing; the plan kinds feed the refined plan
  // and the limits.
  layTable(folder + QStringLiteral("/bsp9.dbf"),
           {DbfField::C("vo", 2), DbfField::C("imvo", 60), DbfField::C("pr", 1), DbfField::C("voko", 2),
            DbfField::C("prvd", 2), DbfField::C("vidbd", 1), DbfField::C("ofk_rr", 5), DbfField::C("plan", 20)},
           {{{QStringLiteral("vo"), Value(QStringLiteral("01"))}, {QStringLiteral("imvo"), Value(u("Оплата расходов"))},
             {QStringLiteral("pr"), Value(QStringLiteral("+"))}, {QStringLiteral("prvd"), Value(QStringLiteral("rr"))}},
            {{QStringLiteral("vo"), Value(QStringLiteral("02"))}, {QStringLiteral("imvo"), Value(u("Восстановление расходов"))},
             {QStringLiteral("pr"), Value(QStringLiteral("-"))}},
            {{QStringLiteral("vo"), Value(QStringLiteral("12"))}, {QStringLiteral("imvo"), Value(u("Уточнение ассигнований"))},
             {QStringLiteral("pr"), Value(QStringLiteral("-"))}, {QStringLiteral("ofk_rr"), Value(QStringLiteral("12"))},
             {QStringLiteral("plan"), Value(u("Уточненный"))}},
            {{QStringLiteral("vo"), Value(QStringLiteral("20"))}, {QStringLiteral("imvo"), Value(u("Доведение лимитов"))},
             {QStringLiteral("pr"), Value(QStringLiteral("-"))}, {QStringLiteral("ofk_rr"), Value(QStringLiteral("2"))},
             {QStringLiteral("plan"), Value(u("Лимиты"))}}});
  // `nomb` holds the bank here, the value that `bd11` and `pland` carry in `nbank`.
  layTable(folder + QStringLiteral("/bchet.dbf"),
           {DbfField::C("chet", 20), DbfField::C("nomb", 3), DbfField::C("pbank", 1), DbfField::C("im", 60)},
           {{{QStringLiteral("chet"), Value(chet)}, {QStringLiteral("nomb"), Value(bank)},
             {QStringLiteral("im"), Value(u("Единый счёт бюджета района"))}}});
  {
    std::vector<Row> kosgu;
    // Only the code is given; `im` gets no value.
    for (const char* st : {"211", "213", "221", "225", "226", "290"}) kosgu.push_back({{QStringLiteral("st"), Value(l(st))}});
    layTable(folder + QStringLiteral("/tsp14.dbf"), {DbfField::C("st", 6), DbfField::C("im", 60)}, kosgu);
  }
  // The year's plan of revenues, code by code, on the budget account.
  {
    std::vector<Row> plan;
    // Sums are paired with the revenue codes by position. The 6 in the index below is the length
    // of this array and must change with it; a seventh code would start again at 145000000.00.
    const char* const sums[] = {"145000000.00", "36000000.00", "2400000.00", "1800000.00", "950000.00", "12500000.00"};
    size_t i = 0;
    for (const RevenueCode& r : revenueCodes()) {
      plan.push_back({{QStringLiteral("chet"), Value(chet)}, {QStringLiteral("nbank"), Value(bank)},
                      {QStringLiteral("rasd"), Value(l(r.rasd))}, {QStringLiteral("sum1"), Value(money(sums[i % 6]))},
                      {QStringLiteral("dv"), Value(QDate(year, 1, 10))}});
      ++i;
    }
    layTable(folder + QStringLiteral("/pland.dbf"),
             {DbfField::C("chet", 20), DbfField::C("nbank", 3), DbfField::C("rasd", 20), DbfField::N("sum1", 15, 2),
              DbfField::N("sum2", 15, 2), DbfField::N("sum3", 15, 2), DbfField::N("sum4", 15, 2), DbfField::D("dv")},
             plan);
  }
  (void)month;
}

// Appends without looking for lines already present, so a second call on the same container would
// double the groups. `tsp2n` must already exist in it.
void layRevenueGroups(engine::Container& container) {
  // The groups by the article (characters 4 to 8), as the revenue reports name their lines.
  const std::pair<const char*, const char*> groups[] = {
      {"10102", "Налог на доходы физических лиц"},
      {"10501", "Налог, взимаемый в связи с применением упрощенной системы налогообложения"},
      {"10503", "Единый сельскохозяйственный налог"},
      {"10803", "Государственная пошлина по делам, рассматриваемым в судах общей юрисдикции, мировыми судьями"},
      {"11105", "Доходы, получаемые в виде арендной либо иной платы за передачу в возмездное пользование имущества"},
      {"11201", "Плата за негативное воздействие на окружающую среду"},
      {"11302", "Доходы от компенсации затрат государства"},
      {"11701", "Невыясненные поступления"},
      {"20215", "Дотации бюджетам бюджетной системы Российской Федерации"},
      {"20229", "Субсидии бюджетам бюджетной системы Российской Федерации (межбюджетные субсидии)"},
      {"20230", "Субвенции бюджетам бюджетной системы Российской Федерации"}};
  // Opened exclusively for appending, so no other cursor may hold `tsp2n` at this point.
  auto c = engine::Cursor::open(container.tablePath(QStringLiteral("tsp2n")), OpenMode::Exclusive);
  for (const auto& [article, im] : groups) {
    DbfRecord r = c->table().blank();
    // Three zeros, the five characters of the article and twelve zeros make a code of 20
    // characters, the width of a full revenue code: "10102" becomes "00010102000000000000".
    r.set(QStringLiteral("rasd"), Value(QStringLiteral("000") + l(article) + QStringLiteral("000000000000")));
    r.set(QStringLiteral("im"), Value(u(im)));
    c->append(r);
  }
}

// Each table is tested for on its own, so a partly filled database gets just the missing ones. An
// existing table is not compared or updated: an `ved00` laid for another year keeps its date and
// balance.
void layIspol(const QString& db, int year) {
  requireFolder(db + QStringLiteral("/ispol"));
  requireFolder(db + QStringLiteral("/nvers"));
  const QString ved00 = db + QStringLiteral("/ispol/ved00.dbf");
  if (!QFileInfo::exists(ved00)) {
    // The budget account's money at 1 January; the debts' balances are laid with the debts
    // (debts.h).
    using Row = std::map<QString, Value>;
    // A single row: the opening balance of the same account the department's tables use, dated the
    // first day of `year`.
    std::vector<Row> rows{
        {{QStringLiteral("vo"), Value(QStringLiteral("1"))}, {QStringLiteral("ndnk"), Value(QStringLiteral("120211000"))},
         {QStringLiteral("nrs"), Value(l(kBudgetAccount))}, {QStringLiteral("nomb"), Value(l(kTreasuryBank))},
         {QStringLiteral("ost0"), Value(money("18452310.47"))}, {QStringLiteral("korg"), Value(u("Единый счёт бюджета"))},
         {QStringLiteral("dv"), Value(QDate(year, 1, 1))}}};
    // The columns come from the ledger's own layout, so the row above has to use names that exist
    // there.
    statement::paydocs::layTable(ved00, ledger::vedLayout(), rows);
  }
  // Both import tables are created with their columns and no rows; the field lists belong to the
  // import code, so a change there carries over to newly laid databases.
  if (!QFileInfo::exists(db + QStringLiteral("/nvers/xl_set.dbf")))
    DbfTable::create(db + QStringLiteral("/nvers/xl_set.dbf"), import::xlSetFields());
  if (!QFileInfo::exists(db + QStringLiteral("/nvers/xl_comp.dbf")))
    DbfTable::create(db + QStringLiteral("/nvers/xl_comp.dbf"), import::xlCompFields());
}

}  // namespace orve::demo
