// The land lease database of the whole demo installation (lease.h).
#include "tools/demo/lease.h"

#include <QDir>

#include "import/layouts.h"
#include "platform/core/error.h"
#include "platform/dbf/dbf.h"
#include "platform/engine/container.h"
#include "platform/mem/varstore.h"
#include "platform/xlsx/io.h"
#include "platform/xlsx/workbook.h"
#include "tools/demo/catalogue.h"
#include "tools/demo/chief.h"
#include "tools/demo/demo.h"

namespace orve::demo {

namespace {

// Decodes UTF-8, which the Cyrillic literals of this file need; `fromLatin1` would turn each of
// their letters into two wrong characters.
QString u(const char* s) { return QString::fromUtf8(s); }
// Dereferences the parse result without a test, so it is meant for the numeric literals of this
// file and not for input that may fail to parse.
Decimal money(const char* s) { return *Decimal::parse(QString::fromLatin1(s)); }
// A null date becomes an empty string, which `writeSheet` then leaves out, so a contract without
// an end or a termination has no cell there at all.
QString day(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }

// The income codes a workbook row chooses by its number 1 to 5, with the KOSGU of lease income.
const char* const kIncomeCodes[] = {"71011105012041000120", "71011105024041000120", "71011105312041000120",
                                    "71011105324041000120", "71011104042042000120"};

// `ident` is the key the register's contracts refer to through `arend_id`; the workbooks carry the
// name `org` instead.
struct Lessee {
  int ident;
  const char* org;
};
// The workbook rows pick lessees by position and the contracts by `ident`, so the order matters:
// position 0 is ident 1, position 3 is ident 4. A lessee inserted in the middle would shift the
// names in the workbooks but not in the contracts.
const Lessee kLessees[] = {{1, "ООО \"Агрохолдинг Заречье\""},
                           {2, "ИП Смирнов Андрей Петрович"},
                           {3, "МУП \"Заречный водоканал\""},
                           {4, "Петрова Ольга Ивановна"}};

// A workbook of text rows from row 1.
void writeSheet(const QString& path, const QString& name, const std::vector<QStringList>& rows) {
  xlsx::Workbook book;
  xlsx::Sheet& s = book.addSheet(name);
  // Vector indexes count from 0 and sheet cells from 1, so `rows[0][0]` lands in row 1, column 1.
  // Values are stored as text, amounts and dates included, and an empty string creates no cell.
  for (size_t r = 0; r < rows.size(); ++r)
    for (int c = 0; c < rows[r].size(); ++c)
      if (!rows[r][c].isEmpty()) s.setValue(int(r) + 1, c + 1, Value(rows[r][c]));
  xlsx::writeXlsx(book, path);
}

// One workbook description: the scalar fields make a row of `xl_setv`, and each entry of `map`
// makes a row of `xl_compv` tied to it by `ident`. Columns count from 1, as in the sheets.
struct Described {
  int ident;
  const char* vid;
  const char* ndnk;
  const char* kodbk;
  const char* period;
  // (caption, column, result field) of the keyword table
  std::vector<std::tuple<const char*, int, const char*>> map;
};

}  // namespace

// Works in a fixed order: the small database first, since the code and correspondence rows are
// appended to tables it must already hold; then the register and the workbooks, which stand apart
// from it; then the descriptions whose column numbers must match those workbooks; the
// administrator's row last, so an exception on the way leaves no entry for a half-laid database.
void layLeaseDatabase(const QString& db, const QString& adminFolder, const QString& root, int year, int month,
                      uint32_t seed) {
  const QString target = db + QLatin1Char('/') + QLatin1String(kLeaseFolder);
  laySmallDatabase(db, target, year, month, 40, seed,
                   [](VarStore& s) { s.set(QStringLiteral("vvvkrn"), QString::fromLatin1(kLeaseBudgetCode)); });
  // The lease income codes, with the KOSGU of lease income.
  {
    // The braces end the life of the container and the exclusively opened table here, before the
    // next block opens the same container again.
    auto c = engine::Container::open(target + QStringLiteral("/budget.dbc"));
    auto t = DbfTable::open(c->tablePath(QStringLiteral("tsp2n")), OpenMode::Exclusive);
    for (const char* code : kIncomeCodes)
      put(*t, {{"rasd", code}, {"im", "Доходы от сдачи в аренду земельных участков"}, {"kod", code}, {"kosgu", "121"},
               {"kosgu1", "121"}, {"klient", "DEMO#admin"}});
  }

  // The correspondences the lease accruals are posted on: the debit by the lessee's type; the
  // additional accrual's pair of the land lease is left for the import to add.
  {
    auto c = engine::Container::open(target + QStringLiteral("/budget.dbc"));
    auto t = DbfTable::open(c->tablePath(QStringLiteral("tsp4")), OpenMode::Exclusive);
    // 120521006 is paired with 140141121 but has no row with 140149121, while 003, 004 and 007
    // have both. Completing the list would take away the case of a pair that is not there yet.
    const std::pair<const char*, const char*> pairs[] = {
        {"120521003", "140149121"}, {"120521004", "140149121"}, {"120521007", "140149121"},
        {"120521003", "140141121"}, {"120521004", "140141121"}, {"120521006", "140141121"}, {"120521007", "140141121"},
        {"120521564", "140149000"}, {"120521566", "140149000"}, {"120521567", "140149000"}};
    for (const auto& [nd, nk] : pairs)
      put(*t, {{"nd", nd}, {"prd", "1"}, {"nk", nk}, {"prk", "1"}, {"im", "Начисление доходов от аренды"},
               {"klient", "DEMO#admin"}});
  }

  // The outside program's register: lessees, contracts and their rates.
  const QString folder = root + QLatin1Char('/') + QLatin1String(kLeaseRegisterFolder);
  QDir().mkpath(folder);
  {
    auto t = DbfTable::create(folder + QStringLiteral("/es_3.dbf"), {DbfField::N("ident", 10), DbfField::C("org", 100)});
    for (const Lessee& l : kLessees) put(*t, {{"ident", l.ident}, {"org", l.org}});
  }
  // `lessee` holds a `Lessee::ident`, and an empty `QDate` stands for a date the contract does not
  // have.
  struct Contract {
    int ident, lessee;
    const char* number;
    QDate date, begin, end, terminated;
    const char* address;
  };
  // Dates are relative to `year`, so the cases stay the same for any year. For 2024, contract 2
  // lasts March alone, contract 3 would run to 31.12.2028 but is terminated on 30.09.2025,
  // contract 4 began in 2023 and has no end, and contract 5 is a second one of lessee 1.
  const Contract contracts[] = {
      {1, 1, "12-з", QDate(year, 1, 20), QDate(year, 2, 1), QDate(year + 2, 12, 31), {}, "с. Никольское, поле 4"},
      {2, 2, "13-з", QDate(year, 2, 25), QDate(year, 3, 1), QDate(year, 3, 31), {}, "г. Заречье, ул. Садовая, 7"},
      {3, 3, "14-з", QDate(year, 4, 10), QDate(year, 4, 15), QDate(year + 4, 12, 31), QDate(year + 1, 9, 30),
       "г. Заречье, ул. Речная, 1"},
      {4, 4, "5-з", QDate(year - 1, 6, 20), QDate(year - 1, 7, 1), {}, {}, "с. Луговое, участок 12"},
      {5, 1, "15-з", QDate(year, 4, 28), QDate(year, 5, 1), QDate(year + 1, 4, 30), {}, "с. Никольское, поле 6"},
  };
  {
    auto t = DbfTable::create(folder + QStringLiteral("/es_8.dbf"),
                              {DbfField::N("ident", 10), DbfField::N("arend_id", 10), DbfField::C("num_dog", 20),
                               DbfField::D("date_dog"), DbfField::D("beg_date"), DbfField::D("end_date"),
                               DbfField::D("rast_dat"), DbfField::C("adres", 60)});
    for (const Contract& c : contracts)
      put(*t, {{"ident", c.ident}, {"arend_id", c.lessee}, {"num_dog", c.number}, {"date_dog", c.date},
               {"beg_date", c.begin}, {"end_date", c.end}, {"rast_dat", c.terminated}, {"adres", c.address}});
  }
  {
    // The first contract's rate was raised; the one valid longest counts. The fifth has none.
    auto t = DbfTable::create(folder + QStringLiteral("/es_9.dbf"),
                              {DbfField::N("kod", 10), DbfField::N("god", 4), DbfField::N("stavka", 12, 4), DbfField::D("d_beg"),
                               DbfField::C("znak", 1), DbfField::N("GStavka", 14, 2), DbfField::C("prima", 50),
                               DbfField::D("d_end")});
    struct Rate {
      int contract;
      QDate from, to;
      const char* annual;
    };
    // Contract 1 has five months at 30000.00 and then two and a half years at 36500.00, so the
    // second is its longest. The amounts other than 30000.00 divide evenly by 365, which makes
    // results easy to check by hand: 36500.00 is 100.00 a day, 7300.00 is 20.00.
    const Rate rates[] = {{1, QDate(year, 2, 1), QDate(year, 6, 30), "30000.00"},
                          {1, QDate(year, 7, 1), QDate(year + 2, 12, 31), "36500.00"},
                          {2, QDate(year, 3, 1), QDate(year, 3, 31), "7300.00"},
                          {3, QDate(year, 4, 15), QDate(year + 4, 12, 31), "18250.00"},
                          {4, QDate(year - 1, 7, 1), QDate(year + 5, 12, 31), "3650.00"}};
    // `god` follows the start of the rate and not the year being laid, so contract 4 gets the year
    // before.
    for (const Rate& r : rates)
      put(*t, {{"kod", r.contract}, {"god", r.from.year()}, {"stavka", money("1.5000")}, {"d_beg", r.from}, {"znak", "+"},
               {"GStavka", money(r.annual)}, {"prima", "Решение о ставке арендной платы"}, {"d_end", r.to}});
  }
  // The lease payments by contract: the type of each lessee and the number of its income code;
  // the last row, a contract the register lacks, is accrued from its own annual payment.
  writeSheet(folder + QStringLiteral("/zemlya.xlsx"), u("Аренда"),
             {{u("Идентификатор"), u("Арендатор"), u("Тип"), u("Код дохода"), u("Дата начала"), u("Годовая плата"), u("Примечание")},
              {QStringLiteral("1"), u(kLessees[0].org), QStringLiteral("1"), QStringLiteral("1"), day(QDate(year, 2, 1)), QString(), QString()},
              {QStringLiteral("2"), u(kLessees[1].org), QStringLiteral("2"), QStringLiteral("2"), day(QDate(year, 3, 1)), QString(), QString()},
              {QStringLiteral("3"), u(kLessees[2].org), QStringLiteral("4"), QStringLiteral("3"), day(QDate(year, 4, 15)), QString(), u("МУП")},
              {QStringLiteral("6"), u("Кузнецов Игорь Васильевич"), QStringLiteral("3"), QStringLiteral("1"), day(QDate(year, 3, 1)),
               QStringLiteral("12000.00"), QString()}});
  // The lease contracts of property with their monthly rates.
  writeSheet(folder + QStringLiteral("/arenda.xlsx"), u("Договоры"),
             {{u("Арендатор"), u("Тип"), u("№ договора"), u("Дата договора"), u("Начало"), u("Окончание"), u("Расторжение"), u("Плата в месяц")},
              {u(kLessees[0].org), u("Юр"), QStringLiteral("31-а"), day(QDate(year, 3, 1)), day(QDate(year, 3, 15)), QString(), QString(),
               QStringLiteral("1000.00")},
              {u(kLessees[1].org), u("ИП"), QStringLiteral("32-а"), day(QDate(year, 5, 20)), day(QDate(year, 6, 1)),
               day(QDate(year + 1, 5, 31)), QString(), QStringLiteral("2500.00")},
              {u(kLessees[3].org), u("Физ"), QStringLiteral("33-а"), day(QDate(year, 8, 10)), day(QDate(year, 9, 1)),
               day(QDate(year + 2, 8, 31)), day(QDate(year + 1, 2, 28)), QStringLiteral("800.00")}});

  // The descriptions of the two workbooks.
  const std::vector<std::tuple<const char*, int, const char*>> land = {
      {"Идентификатор", 1, "ident"}, {"Наименование", 2, "org"}, {"Тип учреждения", 3, "tip_u"}, {"Код доходов", 4, "rasdd"},
      {"Дата начала действия договора", 5, "dat0"}, {"Сумма(+)", 6, "sumst"}, {"Примечания", 7, "pri"}};
  // Column numbers follow the headings of `arenda.xlsx` as `land` follows those of `zemlya.xlsx`;
  // moving a column in a workbook means changing its number here. `sumst` takes the yearly payment
  // from column 6 there and the monthly one from column 8 here.
  const std::vector<std::tuple<const char*, int, const char*>> property = {
      {"Наименование", 1, "org"},  {"Тип учреждения", 2, "tip_u"}, {"№ документа", 3, "ND0"},
      {"Дата документа", 4, "DD0"}, {"Дата начала действия договора", 5, "dat0"},
      {"Дата окончания действия договора", 6, "dat1"}, {"Дата расторжения договора", 7, "dat2"}, {"Сумма(+)", 8, "sumst"}};
  // The first two descriptions read the same land workbook through one map and differ in the
  // credit account and the period.
  const Described described[] = {
      {1, "Начисление аренды земли: доходы будущих периодов", "120521000 140149000", kIncomeCodes[0], "за дату", land},
      {2, "Начисление аренды земли текущего года", "120521000 140141000", kIncomeCodes[0], "с начала года", land},
      {3, "Аренда имущества: доходы будущих периодов", "120521000 140149000", kIncomeCodes[0], "за дату", property},
  };
  const QString nvers = target + QStringLiteral("/nvers");
  QDir().mkpath(nvers);
  // Both tables take their fields from the import's own layouts, so their structure cannot drift
  // from what the import declares.
  auto setv = DbfTable::create(nvers + QStringLiteral("/xl_setv.dbf"), import::xlSetvFields());
  auto compv = DbfTable::create(nvers + QStringLiteral("/xl_compv.dbf"), import::xlCompvFields());
  for (const Described& d : described) {
    // `BegRow` is 2 because row 1 of both workbooks holds the headings. The dates span the whole
    // of `year`, whatever `month` is.
    put(*setv, {{"ident", d.ident}, {"vid", d.vid}, {"BegRow", 2}, {"BegCol", 0}, {"tipf", "Excel"}, {"rasdel", "Д"},
                {"ndnk", d.ndnk}, {"kodbk", d.kodbk}, {"period", d.period}, {"dat1", QDate(year, 1, 1)},
                {"dat2", QDate(year, 12, 31)}});
    // Numbering restarts for each description: `f_num` runs 1 to 7 for a land one and 1 to 8 for
    // the property one, and `set_id` keeps the sets apart.
    int n = 0;
    for (const auto& [caption, column, field] : d.map)
      put(*compv, {{"set_id", d.ident}, {"f_num", ++n}, {"f_cap", caption}, {"col_num", column}, {"colbas", field}});
  }

  // Its row in the administrator's list: a database of its own.
  auto t = DbfTable::open(adminFolder + QStringLiteral("/planbasb.dbf"), OpenMode::Exclusive);
  // Relative path with backslashes: 2024 gives `F2024\ARENDA\`, stored with `budget.dbc` appended
  // in `nputh` and with a leading backslash in `PROGRN`. It matches the folder laid above only
  // when `db` is itself the `F<year>` folder.
  const QString stored = QStringLiteral("F%1\\%2\\").arg(year).arg(QLatin1String(kLeaseFolder));
  put(*t, {{"nputh", Value(stored + QStringLiteral("budget.dbc"))}, {"ngod", Value(QString::number(year))},
           {"pri", "Сельское поселение Никольское. Аренда земли"}, {"dost", "1"},
           {"PROGRN", Value(QStringLiteral("\\") + stored)}, {"oputh", "C:\\"}});
}

}  // namespace orve::demo
