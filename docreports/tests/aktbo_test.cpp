// The reconciliation act with the budget department: its codes and selections as a table of
// cases, the act's table read back by an independent reader, a tie-out over generated postings
// and orders, and the act with its drill-down through the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <map>

#include "docreports/aktbo.h"
#include "docreports/panel.h"
#include "docreports/statbrowse.h"
#include "docreports/tests/fixture.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/events.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "refdata/classifiers.h"
#include "shell/areas.h"
#include "shell/brwtoolbar.h"

namespace orve::docreports::test {
namespace {

using Named = std::vector<std::pair<const char*, const char*>>;

// A code is laid out by position: rk, a space, rasdr, cst, cstv, five places for pvid and then st.
// The five blanks here stand where a posting has no pvid; with pvid 00001 the same code reads 901
// 0102123456789024400001226. Expected rows compare this text exactly, so the run of blanks
// matters.
const QString kCode = QStringLiteral("901 01021234567890244     226");
const char* const kAccount = "03231643706100006600";

// The list is a function-local static, so the returned reference stays valid for the whole run.
// Both the hand-written department and the generated one create bd11.dbf from it, and the field
// names used in orders have to occur here.
const std::vector<DbfField>& bd11Fields() {
  static const std::vector<DbfField> f{
      DbfField::C("lich", 20),     DbfField::C("nrs", 20),      DbfField::C("nomb", 3),      DbfField::C("rk", 3),
      DbfField::C("rasd", 4),      DbfField::C("cst", 10),      DbfField::C("cstv", 3),      DbfField::C("pvid", 5),
      DbfField::C("st", 3),        DbfField::C("dopkod", 3),    DbfField::C("ist", 20),      DbfField::C("rasdd", 20),
      DbfField::C("dkd", 10),      DbfField::D("dv"),           DbfField::C("chet", 20),     DbfField::C("nbank", 3),
      DbfField::N("sum1", 15, 2),  DbfField::N("sum2", 15, 2),  DbfField::N("sum3", 15, 2),  DbfField::N("sum4", 15, 2),
      DbfField::N("edizm", 10, 0)};
  return f;
}

// Appends a row of named values (numbers parsed, "yyyy-mm-dd" dates) to a table.
void append(DbfTable& t, const Named& values) {
  // Fields that the caller doesn't name keep whatever the blank record holds, so a short list of
  // values is enough.
  DbfRecord r = t.blank();
  for (const auto& [n, v] : values) {
    const QString name = QString::fromLatin1(n), text = QString::fromUtf8(v);
    // The conversion follows the type of the table's field, not the look of the text: "001" stays
    // text in a C field and becomes a number in an N field. The name must exist in the table and
    // numeric text must parse, since neither result is checked here.
    const DbfField& f = t.field(t.fieldIndex(name));
    if (f.type == 'N') r.set(name, Value(*Decimal::parse(text)));
    else if (f.type == 'D') r.set(name, Value(QDate::fromString(text, QStringLiteral("yyyy-MM-dd"))));
    else r.set(name, Value(text));
  }
  t.append(r);
}

// The default order: 10 + 5 + 0 + 1 on kCode for kAlpha, 1 March.
Named orderOf(const Named& more) {
  // The four sums add up to 16.00 and the unit is 1, which is why 16.00 keeps returning in the
  // expected budget columns. Raising edizm to 1000 turns the same order into 16000.00.
  Named v{{"nrs", kAlpha},     {"nomb", "001"},       {"rk", "901"},       {"rasd", "0102"}, {"cst", "1234567890"},
          {"cstv", "244"},     {"st", "226"},         {"dv", "2024-03-01"}, {"chet", kAccount}, {"nbank", "001"},
          {"sum1", "10.00"},   {"sum2", "5.00"},      {"sum3", "0.00"},    {"sum4", "1.00"},  {"edizm", "1"}};
  // Names are compared by content, because two equal literals need not share an address. A known
  // name has its value replaced in place, so the record is set once for it; if a name is given
  // twice, the last value wins.
  for (const auto& m : more) {
    bool replaced = false;
    for (auto& x : v)
      if (QLatin1String(x.first) == QLatin1String(m.first)) x.second = m.second, replaced = true;
    // Names without a default, such as lich, ist or rasdd, join the list here.
    if (!replaced) v.push_back(m);
  }
  return v;
}

// The budget department's folder: bd11 with the orders, the payment archive, an unrelated
// bsp9 and bchet.
struct Department {
  TempDir dir;
  // Each order passes through orderOf, so an empty list of values stands for one default order,
  // while an empty vector gives a bd11.dbf with no rows. The files live in this object's
  // directory, so the object has to outlast every computation that is pointed at stored().
  explicit Department(const std::vector<Named>& orders, bool archive = true) {
    auto t = DbfTable::create(dir.file("bd11.dbf"), bd11Fields());
    for (const Named& o : orders) append(*t, orderOf(o));
    if (archive) table(dir.file("platpor/tplat.dbf"), {DbfField::N("ident", 10), DbfField::D("dpro")}, {{"1", "2024-03-01"}});
    table(dir.file("bchet.dbf"), {DbfField::C("chet", 20), DbfField::C("nomb", 3)}, {{kAccount, "001"}});
  }
  // The path carries its closing slash because the options take the folder in that form; the
  // generated test adds the slash by hand for the same reason.
  QString stored() const { return dir.path() + QLatin1Char('/'); }
  // A snapshot for comparing the department's files before and after the act. A file that doesn't
  // exist is left out of the map instead of failing, so the snapshot can be taken with or without
  // the archive.
  std::map<QString, QByteArray> bytes() const {
    std::map<QString, QByteArray> out;
    for (const char* f : {"bd11.dbf", "platpor/tplat.dbf", "bchet.dbf"})
      if (QFile::exists(dir.file(f))) out[QString::fromLatin1(f)] = readFile(dir.file(f));
    return out;
  }
};

// A posting on kCode of 10.00 for kAlpha on 5 March unless the fields say otherwise.
void post(Db& db, const Named& more) {
  // The defaults fill one side of the posting: rk, rasdr, cst, cstv and st. The other side uses
  // the same names with a trailing 1 and is absent until a caller adds it.
  std::vector<std::pair<const char*, const char*>> v{
      {"dv", "2024-03-05"}, {"sumst", "10.00"}, {"nrs", kAlpha}, {"nd", "1401200001"}, {"nk", "1202011000"},
      {"rk", "901"},        {"rasdr", "0102"},  {"cst", "1234567890"}, {"cstv", "244"}, {"st", "226"}};
  // The same override rule as in orderOf. Giving an empty text is how a test blanks a default:
  // with rasdr empty, the posting brings nothing to the expense code of its first side.
  for (const auto& m : more) {
    auto it = std::find_if(v.begin(), v.end(), [&](const auto& x) { return QLatin1String(x.first) == QLatin1String(m.first); });
    if (it != v.end()) it->second = m.second;
    else v.push_back(m);
  }
  postOver(db, v, {});
}

// Writes the program's own bchet.dbf, not the one in the department's folder. The table is laid
// down anew from the classifier's field list and gets a single row, so a second call replaces the
// earlier kind instead of adding another row for the account.
void ownAccountKind(const Db& db, const char* vidbd) {
  table(db.dir.file("bchet.dbf"), refdata::findClassifier(QStringLiteral("bchet"))->fields, {});
  auto t = DbfTable::open(db.dir.file("bchet.dbf"), OpenMode::Exclusive);
  append(*t, {{"nomb", "001"}, {"chet", kAccount}, {"vidbd", vidbd}});
}

// The rows of the act that carry a code, summed over their dates: "counterparty|code|ГОД_БУХ|ГОД_БЮД".
QStringList codeRows(const aktbo::Act& act) {
  // The map sorts by counterparty and code, so the result doesn't depend on the order of the act's
  // lines. The expected lists must therefore be written in that sorted order.
  std::map<QString, std::pair<Decimal, Decimal>> by;
  for (const aktbo::Line& l : act.lines) {
    // Total rows hold the same money as the code rows, and rows with a blank code belong to no
    // code, so letting them in would count sums twice or add a row without a code.
    if (l.bk.trimmed().isEmpty() || l.bk == QString::fromUtf8(aktbo::kOrgTotal) || l.bk == QString::fromUtf8(aktbo::kGrandTotal))
      continue;
    auto& x = by[l.nrs.trimmed() + u'|' + l.bk];
    x.first += l.sumgod;
    x.second += l.sumgod1;
  }
  QStringList out;
  for (const auto& [k, x] : by) out << k + u'|' + x.first.toString(2) + u'|' + x.second.toString(2);
  return out;
}

TEST(BudgetDepartmentAct, CodesAndSelectionsCaseByCase) {
  // Builds an expected row in the format of codeRows. Without a counterparty it takes kAlpha
  // followed by 001, the counterparty's account and its number run together.
  const auto row = [&](const QString& code, const char* god, const char* god1, const QString& who = QString()) {
    return (who.isEmpty() ? QString::fromLatin1(kAlpha) + QStringLiteral("001") : who) + u'|' + code + u'|' +
           QString::fromLatin1(god) + u'|' + QString::fromLatin1(god1);
  };
  struct Case {
    const char* what;
    // Each element lists what differs from the default posting or order. Hence {{}} means one
    // default record and {} means none at all.
    std::vector<Named> postings, orders;
    std::function<void(aktbo::Options&)> tweak;
    QStringList want;
  };
  // Some sums traced. Purpose codes: 10.00 and 1.00 share a row because "12" is too short to be a
  // code, giving 11.00, while "123" keeps its 5.00 apart. Both sides: 3.00 is added and taken away
  // on the same code, so its row stays with 0.00, and the posting with a blank rasdr leaves -10.00
  // under 902. Units: 16.00 × 1000 plus 16.00 for the order whose unit is 0, which counts as 1,
  // gives 16016.00.
  const std::vector<Case> cases{
      {"a purpose code of three characters is a row of its own",
       {{}, {{"dopkod", "123"}, {"sumst", "5.00"}}, {{"dopkod", "12"}, {"sumst", "1.00"}}}, {}, nullptr,
       {row(kCode, "11.00", "0.00"), row(kCode + QStringLiteral(" кц123"), "5.00", "0.00")}},
      {"sub-kinds applied keep their rows",
       {{{"pvid", "00001"}}, {{"pvid", "00002"}, {"sumst", "5.00"}}}, {}, nullptr,
       {row(QStringLiteral("901 0102123456789024400001226"), "10.00", "0.00"),
        row(QStringLiteral("901 0102123456789024400002226"), "5.00", "0.00")}},
      {"sub-kinds cancelled merge codes differing there",
       {{{"pvid", "00001"}}, {{"pvid", "00002"}, {"sumst", "5.00"}}}, {},
       [](aktbo::Options& o) { o.subkinds = false; }, {row(QStringLiteral("901 01021234567890244  226"), "15.00", "0.00")}},
      {"the administrator flag off gives 000", {{}}, {{}},
       [](aktbo::Options& o) { o.scope.asvadm = false; }, {row(QStringLiteral("000 01021234567890244     226"), "10.00", "16.00")}},
      {"a credit side counts negative; both sides of one posting",
       {{{"rk1", "901"}, {"rasdr1", "0102"}, {"cst1", "1234567890"}, {"cstv1", "244"}, {"st1", "226"}, {"sumst", "3.00"}},
        {{"rasdr", ""}, {"rk1", "902"}, {"rasdr1", "0102"}, {"cst1", "1234567890"}, {"cstv1", "244"}, {"st1", "226"}}},
       {}, nullptr,
       {row(kCode, "0.00", "0.00"), row(QStringLiteral("902 01021234567890244     226"), "-10.00", "0.00")}},
      {"an order without a kind of expense stands under its source code", {{}},
       {{{"cstv", ""}, {"ist", "90101050201050000610"}}}, nullptr,
       {row(kCode, "10.00", "0.00"), row(QStringLiteral("901 01050201050000610"), "0.00", "16.00")}},
      {"orders of administrator 181 never count; units multiply; later orders wait", {{}},
       {{{"rk", "181"}}, {{"edizm", "1000"}}, {{"dv", "2024-03-06"}}, {{"dv", "2024-01-31"}, {"edizm", "0"}}}, nullptr,
       {row(kCode, "10.00", "16016.00")}},
      {"an order with a personal account stands under it", {},
       {{{"lich", "03123456789"}}}, nullptr, {row(kCode, "0.00", "16.00", QStringLiteral("03123456789"))}},
      {"another account is left out when one is chosen; not counted counterparties and later postings too",
       {{}, {{"chet", "03100643000000016900"}}, {{"nrs", kMinus}}, {{"nrs", kMissing}}, {{"dv", "2024-03-06"}}},
       {{}, {{"chet", "03100643000000016900"}}}, [](aktbo::Options& o) { o.scope.rchet = QString::fromLatin1(kAccount); o.scope.rnbank = QStringLiteral("001"); },
       {row(kCode, "10.00", "16.00")}},
      {"section 5 and the kind of provision filter the postings",
       {{}, {{"nd", "1501200001"}, {"sumst", "2.00"}}, {{"nd", "2401200001"}, {"sumst", "4.00"}}}, {},
       [](aktbo::Options& o) {
         // The three postings differ in nd alone. 1501200001 drops out by its section and
         // 2401200001 by its first digit, so of 10.00, 2.00 and 4.00 the first remains.
         o.scope.section5 = 2;
         o.scope.kind = 1;
       },
       {row(kCode, "10.00", "0.00")}},
      {"cash expenses: only against the accumulation account, sign reversed",
       {{{"nk", "1402019000"}}, {{"nk", "1401100000"}, {"sumst", "7.00"}},
        {{"nk", "1402019000"}, {"nrs", kAccount}, {"sumst", "3.00"}}},
       {}, [](aktbo::Options& o) { o.cashOnly = true; }, {row(kCode, "-10.00", "0.00")}},
  };
  // Each case gets its own Station and Department, so no posting, order or option leaks into the
  // next one. The trace puts the case's name into a failure message, as the expectation below is
  // shared by the whole table.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Station st;
    for (const Named& p : c.postings) post(st.db, p);
    Department dep(c.orders);
    // kMissing is not in bsporg1, kMinus is marked "-": neither counts.
    aktbo::Options o;
    o.scope = st.base();
    // The act's date equals the date of the default posting, which shows that the day itself is
    // included; records of 6 March fall outside.
    o.scope.rdv = QDate(2024, 3, 5);
    o.scope.asvadm = true;
    o.vvvput = dep.stored();
    // The tweak runs after the common options so that it can override them. With cashOnly, for
    // example, the 10.00 against 1402019000 comes out as -10.00, while the 7.00 against another
    // account and the 3.00 whose nrs is the account itself are left out.
    if (c.tweak) c.tweak(o);
    EXPECT_EQ(codeRows(aktbo::compute(o)), c.want);
  }
}

// Reads a table with python3-dbfread: the field names, then each row's values joined by "|"
// (numbers as their stored digits).
QStringList readBack(const QString& path) {
  // Raw mode hands over the stored bytes, so a number appears with the digits that are in the file
  // and isn't reformatted on the way. Strict decoding makes a byte outside cp1251 fail the script,
  // which shows up as a non-zero exit code.
  const auto r = orve::test::runPython(
      QStringLiteral("import sys, dbfread\n"
                     "t = dbfread.DBF(sys.argv[1], encoding='cp1251', char_decode_errors='strict', raw=True)\n"
                     "print('|'.join(f.name for f in t.fields))\n"
                     "for r in t: print('|'.join(v.decode('cp1251').strip() for v in r.values()))\n"),
      {path});
  // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns a
  // value.
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return r.out.split(u'\n', Qt::SkipEmptyParts);
}

TEST(BudgetDepartmentAct, TheActTableTitlesAndIncomes) {
  Station st;
  // The 10.00 carries a transfer code and the 4.00 of February does not. Together they give 14.00
  // for the year and 10.00 for March, and they part into two rows once transfers are split.
  post(st.db, {{"rasddr", "10020215001000000151"}, {"dkdr", "07"}});
  post(st.db, {{"sumst", "4.00"}, {"dv", "2024-02-10"}});
  // Incomes on the account: a receipt of 7.00 in March, a refund of 2.00 in February.
  post(st.db, {{"rasdr", ""}, {"rasdd1", "10010102010012000110"}, {"sumst", "7.00"}});
  // The side decides the sign: rasdd1 above is a receipt and rasdd a refund. The year's incomes
  // are 7.00 - 2.00 = 5.00, while March keeps 7.00. The blank rasdr keeps both postings out of the
  // expense sums.
  post(st.db, {{"rasdr", ""}, {"rasdd", "10010102010012000110"}, {"sumst", "2.00"}, {"dv", "2024-02-01"}});
  // The order names its transfer code through rasdd and dkd, the posting through rasddr and dkdr.
  // They still have to meet in one row, 10.00 against 16.00.
  Department dep(std::vector<Named>{{{"rasdd", "10020215001000000151"}, {"dkd", "07"}}});
  // The kind is set before the first computation although no account is chosen yet, so the absence
  // of income columns there can't be put down to a missing kind.
  ownAccountKind(st.db, "2");
  aktbo::Options o;
  o.scope = st.base();
  o.scope.rdv = QDate(2024, 3, 5);
  o.vvvput = dep.stored();
  const QString q24 = st.ws.file("q24.dbf");
  const QString a = QString::fromLatin1(kAlpha);

  // No account chosen: no income columns, whatever bchet says.
  aktbo::Act act = aktbo::compute(o);
  EXPECT_FALSE(act.incomes);
  EXPECT_EQ(act.title, QStringLiteral("Акт сверки по выбытиям из бюджета c бюджетным отделом. на 05/03/2024 г. "));
  // The flag matches o.transfers: false leaves out the КОД_ТРАНСФ column, and true, further down,
  // writes it.
  aktbo::writeAct(q24, act, false, o.scope.folder);
  // The balance is the budget side less the accounting side: 16.00 - 14.00 = 2.00 for the year and
  // 16.00 - 10.00 = 6.00 for the month.
  EXPECT_EQ(readBack(q24), (QStringList{"ПБС|ЛС|КБК|ГОД_БУХ|ГОД_БЮД|ОСТ_год|МЕС_БУХ|МЕС_БЮД|ОСТ_мес",
                                        "|Всего|по бюджету|14.00|16.00|2.00|10.00|16.00|6.00",
                                        "Альфа|" + a + "001|Итого по ПБС|14.00|16.00|2.00|10.00|16.00|6.00",
                                        "Альфа|" + a + "001|" + kCode + "|14.00|16.00|2.00|10.00|16.00|6.00"}));

  // The account chosen, its kind 2: the income columns, filled on the total rows only; the
  // transfers flag splits by transfer code. The treasury setting changes the title.
  o.scope.rchet = QString::fromLatin1(kAccount);
  o.scope.rnbank = QStringLiteral("001");
  // The title shows this text without its leading 001.
  o.scope.rimba = QStringLiteral("001Бюджетный счет");
  o.transfers = true;
  o.treasury = true;
  act = aktbo::compute(o);
  EXPECT_TRUE(act.incomes);
  EXPECT_EQ(act.title, QStringLiteral("Акт сверки по выбытиям из бюджета c казначейским отделом. на 05/03/2024 г.  По банку Бюджетный счет по счету ") +
                           QString::fromLatin1(kAccount));
  aktbo::writeAct(q24, act, true, o.scope.folder);
  // The split leaves the totals as they were: the year's 14.00 is 4.00 without a transfer code
  // plus 10.00 with one. The balances of the two rows, -4.00 and 6.00, add up to the same 2.00.
  EXPECT_EQ(readBack(q24),
            (QStringList{"ПБС|ЛС|КБК|КОД_ТРАНСФ|ГОД_ДОХ|ГОД_БУХ|ГОД_БЮД|ОСТ_год|МЕС_ДОХ|МЕС_БУХ|МЕС_БЮД|ОСТ_мес",
                         "|Всего|по бюджету||5.00|14.00|16.00|2.00|7.00|10.00|16.00|6.00",
                         "Альфа|" + a + "001|Итого по ПБС||5.00|14.00|16.00|2.00|7.00|10.00|16.00|6.00",
                         "Альфа|" + a + "001|" + kCode + "||0.00|4.00|0.00|-4.00|0.00|0.00|0.00|0.00",
                         "Альфа|" + a + "001|" + kCode + "|10020215001000000151 07|0.00|10.00|16.00|6.00|0.00|10.00|16.00|6.00"}));
  // The breakdown: total rows included, by date.
  aktbo::writeDetail(st.ws.file("q45.dbf"), act);
  const QStringList detail = readBack(st.ws.file("q45.dbf"));
  EXPECT_EQ(detail.first(), QStringLiteral("КБК|ДАТА|ГОД_ДОХ|ГОД_БУХ|ГОД_БЮД|МЕС_ДОХ|МЕС_БУХ|МЕС_БЮД|ЛС|БС"));
  // The refund shows with a blank КБК and a negative year's income. Its month columns are zero
  // because February is not the month of the act's date.
  EXPECT_TRUE(detail.contains(QStringLiteral("|20240201|-2.00|0.00|0.00|0.00|0.00|0.00|") + a + "001|" + kAccount + "001"))
      << detail.join(u'\n').toStdString();
  EXPECT_TRUE(detail.contains(kCode + "|20240301|0.00|0.00|16.00|0.00|0.00|16.00|" + a + "001|" + kAccount + "001"));
  // Kind 1: no incomes.
  ownAccountKind(st.db, "1");
  EXPECT_FALSE(aktbo::compute(o).incomes);
}

// Generated postings and orders in kopecks, summed here on their own, set against q24 as an
// independent reader sees it.
TEST(BudgetDepartmentAct, TiesOutWithGeneratedPostingsAndOrders) {
  Station st;
  TempDir depDir;
  // The fixed seed gives the same data on each run, so a failure can be repeated. Draws are taken
  // in sequence: adding or moving one changes all the data after it.
  QRandomGenerator rnd(20240315);
  // Postings draw from all four and orders from the first three. kMinus stands last so that
  // bounded(3) leaves it out.
  const char* const whos[] = {kAlpha, kBeta, kGamma, kMinus};
  struct Code {
    const char *rk, *rasdr, *cst, *cstv, *st;
  } codes[] = {{"901", "0102", "1234567890", "244", "226"}, {"902", "0503", "0000000001", "111", "211"}, {"903", "1001", "7777777777", "321", "262"}};
  // Builds the key by the same layout as kCode, with five blanks for the absent pvid; the first of
  // the codes gives exactly kCode.
  const auto codeText = [](const Code& c) {
    return QString::fromLatin1(c.rk) + u' ' + c.rasdr + c.cst + c.cstv + QStringLiteral("     ") + c.st;
  };
  std::map<std::pair<QString, QString>, std::array<int64_t, 4>> want;  // (ЛС, КБК) → год бух, год бюд, мес бух, мес бюд
  // The breakdown: (ДАТА, ЛС, КБК) → бух, бюд.
  std::map<std::tuple<QString, QString, QString>, std::array<int64_t, 2>> byDate;
  // The generated dates run from 1 January to 29 April 2024, so part of the records falls after
  // this day and has to be ignored. The month's columns cover 1 to 15 March.
  const QDate rdv(2024, 3, 15);
  {
    auto td = st.db.openPostings();
    std::vector<DbfRecord> rows;
    for (int i = 0; i < 20000; ++i) {
      const char* who = whos[rnd.bounded(4)];
      const Code& c = codes[rnd.bounded(3)];
      const bool credit = rnd.bounded(4) == 0;
      const QDate dv = QDate(2024, 1, 1).addDays(rnd.bounded(120));
      // The upper bound is exclusive, so sums run from 0.01 to 99999.99. Whole kopecks keep the
      // expected totals free of rounding.
      const int64_t kop = rnd.bounded(1, 10000000);
      DbfRecord r = td->blank();
      r.set("dv", dv);
      r.set("chet", QString::fromLatin1(kAccount));
      r.set("nbank", QStringLiteral("001"));
      r.set("nd", QStringLiteral("1401200001"));
      r.set("nrs", QString::fromLatin1(who));
      r.set("nomb", QStringLiteral("001"));
      r.set("sumst", Decimal::fromInt(kop, 2));
      // The suffix moves the whole code to the other side of the posting; the fields without it
      // then stay blank, so a posting counts on one side only.
      const QString s = credit ? QStringLiteral("1") : QString();
      r.set(QStringLiteral("rk") + s, QString::fromLatin1(c.rk));
      r.set(QStringLiteral("rasdr") + s, QString::fromLatin1(c.rasdr));
      r.set(QStringLiteral("cst") + s, QString::fromLatin1(c.cst));
      r.set(QStringLiteral("cstv") + s, QString::fromLatin1(c.cstv));
      r.set(QStringLiteral("st") + s, QString::fromLatin1(c.st));
      td->append(r);
      // The record is already in the table at this point, so the act meets these postings too and
      // has to leave them out by itself. Comparing pointers is enough, as who is taken from the
      // whos array.
      if (who == kMinus || dv > rdv) continue;
      auto& w = want[{QString::fromLatin1(who) + QStringLiteral("001"), codeText(c)}];
      // A credit posting lowers the expense, as in the table of cases.
      w[0] += credit ? -kop : kop;
      byDate[{dv.toString(QStringLiteral("yyyyMMdd")), QString::fromLatin1(who) + QStringLiteral("001"), codeText(c)}][0] +=
          credit ? -kop : kop;
      if (dv.month() == 3) w[2] += credit ? -kop : kop;
    }
    auto bd = DbfTable::create(depDir.file("bd11.dbf"), bd11Fields());
    for (int i = 0; i < 5000; ++i) {
      const bool lich = rnd.bounded(5) == 0;
      const char* who = whos[rnd.bounded(3)];
      const Code& c = codes[rnd.bounded(3)];
      const QDate dv = QDate(2024, 1, 1).addDays(rnd.bounded(120));
      const int unit = rnd.bounded(2) ? 1 : 1000;
      // Collects the four parts of one order in kopecks, to be multiplied by the unit afterwards:
      // parts of 1.00, 2.00, 0.00 and 0.50 with unit 1000 count as 3500.00.
      int64_t kop = 0;
      DbfRecord r = bd->blank();
      for (const char* f : {"sum1", "sum2", "sum3", "sum4"}) {
        const int64_t k = rnd.bounded(0, 1000000);
        kop += k;
        r.set(f, Decimal::fromInt(k, 2));
      }
      r.set("edizm", Decimal::fromInt(unit));
      // The last digit makes three different personal accounts, so many orders share one and have
      // to be summed together.
      if (lich) r.set("lich", QStringLiteral("0312345678%1").arg(rnd.bounded(3)));
      r.set("nrs", QString::fromLatin1(who));
      r.set("nomb", QStringLiteral("001"));
      r.set("rk", QString::fromLatin1(c.rk));
      r.set("rasd", QString::fromLatin1(c.rasdr));
      r.set("cst", QString::fromLatin1(c.cst));
      r.set("cstv", QString::fromLatin1(c.cstv));
      r.set("st", QString::fromLatin1(c.st));
      r.set("dv", dv);
      r.set("chet", QString::fromLatin1(kAccount));
      r.set("nbank", QStringLiteral("001"));
      bd->append(r);
      if (dv > rdv) continue;
      // An order with a personal account goes under that account and not under nrs, padded to 23
      // places, the widths of lich and nomb together. The padding is trimmed again before
      // comparing, since the reader strips the values it prints.
      const QString ls = lich ? r.get("lich").text().trimmed().leftJustified(23) : QString::fromLatin1(who) + QStringLiteral("001");
      auto& w = want[{ls, codeText(c)}];
      w[1] += kop * unit;
      byDate[{dv.toString(QStringLiteral("yyyyMMdd")), ls.trimmed(), codeText(c)}][1] += kop * unit;
      if (dv.month() == 3) w[3] += kop * unit;
    }
  }
  // An empty archive will do: the test needs it to be present, because without the file the budget
  // side comes out as nothing.
  table(depDir.file("platpor/tplat.dbf"), {DbfField::N("ident", 10)}, {});
  aktbo::Options o;
  o.scope = st.base();
  o.scope.rdv = rdv;
  o.vvvput = depDir.path() + QLatin1Char('/');
  aktbo::writeAct(st.ws.file("q24.dbf"), aktbo::compute(o), false, o.scope.folder);
  const QStringList back = readBack(st.ws.file("q24.dbf"));
  const auto money = [](int64_t k) { return Decimal::fromInt(k, 2).toString(2); };
  std::map<QString, std::array<int64_t, 4>> perLs;
  std::array<int64_t, 4> all{};
  QStringList codeRowsWanted;
  for (const auto& [k, w] : want) {
    // Counterparty totals and the grand total are built from the code sums kept here, so the act's
    // total rows are checked against figures that don't come from the act.
    for (int i = 0; i < 4; ++i) perLs[k.first][size_t(i)] += w[size_t(i)], all[size_t(i)] += w[size_t(i)];
    codeRowsWanted << k.first.trimmed() + u'|' + k.second + u'|' + money(w[0]) + u'|' + money(w[1]) + u'|' + money(w[1] - w[0]) +
                          u'|' + money(w[2]) + u'|' + money(w[3]) + u'|' + money(w[3] - w[2]);
  }
  QStringList codeRowsSeen, totalsSeen;
  for (const QString& line : back.mid(1)) {
    const QStringList v = line.split(u'|');
    // With no account chosen and no transfers there are nine columns. The check is fatal because
    // the fields are taken by index right after it.
    ASSERT_EQ(v.size(), 9);
    // Drops the organisation's name, which the expected rows don't hold.
    const QString rest = v.mid(1).join(u'|');
    if (v[2].startsWith(QStringLiteral("Итого")) || v[2] == u"по бюджету") totalsSeen << rest;
    else codeRowsSeen << rest;
  }
  // Both sides are sorted because this part checks the sums and not the order of rows; the order
  // is checked on the breakdown below.
  codeRowsSeen.sort();
  codeRowsWanted.sort();
  EXPECT_EQ(codeRowsSeen, codeRowsWanted);
  QStringList totalsWanted;
  for (const auto& [ls, w] : perLs)
    totalsWanted << ls.trimmed() + QStringLiteral("|Итого по ПБС|") + money(w[0]) + u'|' + money(w[1]) + u'|' + money(w[1] - w[0]) +
                        u'|' + money(w[2]) + u'|' + money(w[3]) + u'|' + money(w[3] - w[2]);
  totalsWanted << QStringLiteral("Всего|по бюджету|") + money(all[0]) + u'|' + money(all[1]) + u'|' + money(all[1] - all[0]) + u'|' +
                      money(all[2]) + u'|' + money(all[3]) + u'|' + money(all[3] - all[2]);
  totalsSeen.sort();
  totalsWanted.sort();
  EXPECT_EQ(totalsSeen, totalsWanted);

  // The breakdown by date, as written: the totals without a date first, then by date,
  // counterparty and code, each with its month's part.
  const aktbo::Act act = aktbo::compute(o);
  aktbo::writeDetail(st.ws.file("q45.dbf"), act);
  const QStringList detail = readBack(st.ws.file("q45.dbf"));
  ASSERT_EQ(detail.value(0), QStringLiteral("КБК|ДАТА|ГОД_БУХ|ГОД_БЮД|МЕС_БУХ|МЕС_БЮД|ЛС|БС"));
  // One undated row for each counterparty and one for the whole act.
  const auto totals = qsizetype(perLs.size() + 1);
  QStringList datedWanted;
  // The map's key is date, counterparty, code, which is the order the breakdown is written in, so
  // the expected rows need no sorting and a wrong order in the table fails the test.
  for (const auto& [k, w] : byDate) {
    const auto& [date, ls, kbk] = k;
    const bool march = date.mid(4, 2) == u"03";
    datedWanted << kbk + u'|' + date + u'|' + money(w[0]) + u'|' + money(w[1]) + u'|' + money(march ? w[0] : 0) + u'|' +
                       money(march ? w[1] : 0) + u'|' + ls + u'|' + QString::fromLatin1(kAccount) + QStringLiteral("001");
  }
  // The list includes the header, so more than totals elements means the undated rows can all be
  // there; otherwise the slice below would come out short and pass unnoticed.
  ASSERT_GT(detail.size(), totals);
  for (const QString& line : detail.mid(1, totals)) EXPECT_EQ(line.split(u'|').value(1), QString()) << line.toStdString();
  EXPECT_EQ(detail.mid(1 + totals), datedWanted);
}

void clickLeft(QWidget* w) {
  // A click is a press and a release at the middle of the widget. The release reports no buttons
  // held, as Qt gives the state after the event. sendEvent delivers at once, so whatever the click
  // starts runs inside this call, which lets the tests check the results right after it.
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  QCoreApplication::sendEvent(w, &release);
}

// Returns the first row whose trimmed text equals the one sought, or -1 if there is none.
int rowWith(ui::BrowseWindow& w, int column, const QString& text) {
  for (int r = 0; r < w.model().rowCount(); ++r)
    if (w.model().displayText(r, column).trimmed() == text) return r;
  return -1;
}

// A click on the panel's button runs the whole session of browses before it returns, so the test
// sets out beforehand, through a hook, what to do in each one. The settings are shared globals,
// which have to be in place before the panel is refreshed and clicked.
TEST(BudgetDepartmentAct, TheActAndItsDrillDownThroughTheWindow) {
  Station st;
  post(st.db, {});
  post(st.db, {{"dv", "2024-03-04"}, {"sumst", "3.00"}});
  post(st.db, {{"rk", "902"}, {"sumst", "2.00"}});
  // Two orders of 16.00, one of 1 March and one of 20 February: 32.00 for the year and 16.00 for
  // the month.
  Department dep(std::vector<Named>{{}, {{"dv", "2024-02-20"}}});
  const auto before = dep.bytes();
  marchSession();
  statement::asvadm = 1;
  statement::zappvid = 1;
  statement::vvvdbo = 0;
  shell::vvvkaz = 0;
  shell::vvvkar = 0;
  shell::vvvbrw = 1;
  shell::razdel = QStringLiteral("9 999 999 999 999.99");
  auto main = std::make_unique<ui::MainWindow>();
  // The main window is given as parent and owns the panel, so the raw pointer is good as long as
  // main lives.
  auto* panel = new ReportsPanel(main.get());
  connectActButtons(*panel);
  ui::showActive(*main);
  panel->show();

  // No folder of the department: said, and nothing opens.
  shell::vvvput = QString();
  // The answer is queued before the click, because the message is put and answered while the click
  // is still running.
  st.ui.answer(ui::Answer::Ok);
  bool opened = false;
  // If a browse did open, the hook would note it and end it, so the test would fail rather than
  // wait for a key.
  nextBrowseOpened() = [&](ui::BrowseWindow& w) {
    opened = true;
    w.end(ui::key::Esc);
  };
  panel->refresh();
  // Made visible by hand so that the click can reach its handler. Further down, with the folder
  // set, the test checks that the button is visible after a refresh.
  panel->button(7)->setVisible(true);
  panel->adjustSize();
  clickLeft(panel->button(7));
  EXPECT_FALSE(opened);
  ASSERT_EQ(st.ui.questions().size(), 1u);
  EXPECT_EQ(st.ui.questions().front().text, QString::fromUtf8(aktbo::kNoDepartment));
  EXPECT_TRUE(st.ui.questions().front().title.isEmpty());
  EXPECT_EQ(st.ui.questions().front().buttons, ui::Buttons::Ok);
  nextBrowseOpened() = nullptr;

  shell::vvvput = dep.stored();
  panel->refresh();
  panel->adjustSize();
  ASSERT_TRUE(panel->button(7)->isVisible());
  const QString kept = shell::WorkAreas::session().selected();
  // What a browse showed is copied out while it is open, so the checks can be made after all the
  // windows have gone.
  struct Seen {
    QString name, title, zag, usl;
    QStringList headers, rows, members;
  };
  std::vector<Seen> seen;
  std::vector<std::function<void(ui::BrowseWindow&)>> steps;
  // Kept in a named std::function so that the lambda can refer to itself. It puts itself back into
  // the hook before running the step, because a step may open the next browse. Browse number n
  // runs step n, and a browse beyond the list gets Esc, so an extra window ends and shows up in
  // the count.
  std::function<void(ui::BrowseWindow&)> next = [&](ui::BrowseWindow& w) {
    Seen s;
    s.name = w.objectName();
    s.title = w.title();
    s.zag = shell::zag.get();
    s.usl = shell::usl_exl.get();
    for (int c = 0; c < w.model().columnCount(); ++c) s.headers << w.model().headerOf(c);
    for (int r = 0; r < w.model().rowCount(); ++r) {
      QStringList v;
      for (int c = 0; c < w.model().columnCount(); ++c) v << w.model().displayText(r, c).trimmed();
      s.rows << v.join(u'|');
    }
    if (shell::bcbrwtoolbar* bar = shell::brotlbBar()) s.members = bar->visibleMembers();
    const size_t n = seen.size();
    seen.push_back(s);
    nextBrowseOpened() = next;
    if (n < steps.size()) steps[n](w);
    else w.end(ui::key::Esc);
  };
  const auto ctrlW = [](ui::BrowseWindow& w) { ui::pressKey(&w.view(), Qt::Key_W, Qt::ControlModifier); };
  const auto esc = [](ui::BrowseWindow& w) { ui::pressKey(&w.view(), Qt::Key_Escape); };
  // The steps follow the path act, breakdown, act, breakdown, act, which makes the five windows
  // counted below. Each breakdown closes back into the act.
  steps = {
      // The act: Ctrl+W on kCode's row.
      [&](ui::BrowseWindow& w) {
        w.setCurrent(rowWith(w, 2, kCode), 2);
        ctrlW(w);
      },
      esc,  // the breakdown closes: back to the act
      // The counterparty's total through the choice button.
      [&](ui::BrowseWindow& w) {
        w.setCurrent(rowWith(w, 2, QStringLiteral("Итого по ПБС")), 2);
        // Goes through the toolbar instead of the key, so both ways into the breakdown are
        // covered.
        shell::brotlbBar()->button(QStringLiteral("bcctrlwbutton1"))->click();
      },
      esc,
      // "Всего": the act ends.
      [&](ui::BrowseWindow& w) {
        w.setCurrent(rowWith(w, 1, QStringLiteral("Всего")), 1);
        ctrlW(w);
      },
  };
  st.ui.clear();
  nextBrowseOpened() = next;
  clickLeft(panel->button(7));
  ASSERT_EQ(seen.size(), 5u);
  const QString a = QString::fromLatin1(kAlpha) + QStringLiteral("001");
  EXPECT_EQ(seen[0].name, QStringLiteral("kgb"));
  EXPECT_EQ(seen[0].title, QStringLiteral("Акт сверки по выбытиям из бюджета c бюджетным отделом. на 05/03/2024 г. "));
  EXPECT_EQ(seen[0].headers, (QStringList{"ПБС", "ЛС", "КБК", "ГОД_БУХ", "ГОД_БЮД", "ОСТ_год", "МЕС_БУХ", "МЕС_БЮД", "ОСТ_мес"}));
  // For kCode the postings give 10.00 + 3.00 = 13.00 and the orders 32.00, a balance of 19.00. In
  // March alone it is 16.00 - 13.00 = 3.00.
  EXPECT_EQ(seen[0].rows, (QStringList{"|Всего|по бюджету|15.00|32.00|17.00|15.00|16.00|1.00",
                                       "Альфа|" + a + "|Итого по ПБС|15.00|32.00|17.00|15.00|16.00|1.00",
                                       "Альфа|" + a + "|" + kCode + "|13.00|32.00|19.00|13.00|16.00|3.00",
                                       "Альфа|" + a + "|902 01021234567890244     226|2.00|0.00|-2.00|2.00|0.00|-2.00"}));
  for (const char* shown : {"bcfilterbutton1", "bcctrlwbutton1", "bcexibutton1", "bcaltsbutton1"})
    EXPECT_TRUE(seen[0].members.contains(QString::fromLatin1(shown))) << shown;
  for (const char* hidden : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1", "bcprintbutton1"})
    EXPECT_FALSE(seen[0].members.contains(QString::fromLatin1(hidden))) << hidden;
  // The breakdown of the code: by date, titled with the organisation.
  EXPECT_EQ(seen[1].name, QStringLiteral("kgb1"));
  EXPECT_EQ(seen[1].title, QStringLiteral("Альфа"));
  EXPECT_EQ(seen[1].zag, QStringLiteral("Альфа. КБК:") + kCode);
  EXPECT_EQ(seen[1].usl, QStringLiteral("ЛС = \"") + a + QStringLiteral("\" .AND. RTRIM(КБК) == \"") + kCode + u'"');
  EXPECT_EQ(seen[1].headers, (QStringList{"КБК", "ДАТА", "ГОД_БУХ", "ГОД_БЮД", "МЕС_БУХ", "МЕС_БЮД", "ЛС", "БС"}));
  // Two postings and two orders on four different days: 20 February and 1, 4 and 5 March.
  ASSERT_EQ(seen[1].rows.size(), 4);
  EXPECT_TRUE(seen[1].rows[0].startsWith(kCode + QStringLiteral("|20.02.2024|0.00|16.00|0.00|0.00|"))) << seen[1].rows[0].toStdString();
  EXPECT_FALSE(seen[1].members.contains(QStringLiteral("bcctrlwbutton1")));
  EXPECT_FALSE(seen[1].members.contains(QStringLiteral("bcprintbutton1")));
  EXPECT_EQ(seen[2].name, QStringLiteral("kgb"));
  EXPECT_TRUE(seen[2].usl.isEmpty());
  // The counterparty's total: all its rows, the total row among them.
  EXPECT_EQ(seen[3].name, QStringLiteral("kgb1"));
  EXPECT_EQ(seen[3].usl, QStringLiteral("ЛС = \"") + a + u'"');
  // The total row, the four dated rows of kCode and the one row of code 902.
  EXPECT_EQ(seen[3].rows.size(), 6);
  EXPECT_EQ(seen[4].name, QStringLiteral("kgb"));
  EXPECT_TRUE(shell::usl_exl.get().isEmpty());
  // No question came up that the test had not prepared an answer for.
  EXPECT_EQ(st.ui.unscripted(), 0);

  // The end of view answered Yes ends the act at once; answered No in the breakdown.
  seen.clear();
  // From the act into the breakdown, then the exit button there and again in the act. Each press
  // asks a question, so three windows go with two answers.
  steps = {[&](ui::BrowseWindow& w) {
             w.setCurrent(rowWith(w, 2, kCode), 2);
             ctrlW(w);
           },
           [&](ui::BrowseWindow&) { shell::brotlbBar()->button(QStringLiteral("bcexibutton1"))->click(); },
           [&](ui::BrowseWindow&) { shell::brotlbBar()->button(QStringLiteral("bcexibutton1"))->click(); }};
  st.ui.clear();
  st.ui.answer(ui::Answer::Yes).answer(ui::Answer::Yes);
  nextBrowseOpened() = next;
  clickLeft(panel->button(7));
  EXPECT_EQ(seen.size(), 3u);
  ASSERT_EQ(st.ui.questions().size(), 2u);
  EXPECT_EQ(st.ui.questions()[0].text, QStringLiteral("Завершить работу с данными?"));

  // The department's files unchanged and closed (another workstation may take them whole), and
  // the work area of before current again.
  for (const auto& [f, bytes] : dep.bytes()) EXPECT_EQ(bytes, before.at(f)) << f.toStdString();
  // An exclusive open fails while another handle holds the file, so it shows that the act has let
  // go of it.
  EXPECT_NO_THROW(DbfTable::open(dep.dir.file("bd11.dbf"), OpenMode::Exclusive));
  EXPECT_EQ(shell::WorkAreas::session().selected(), kept);

  // Without the payment archive the financing is nothing, and nothing is said.
  QFile::remove(dep.dir.file("platpor/tplat.dbf"));
  seen.clear();
  // With no steps left the act is closed by Esc as soon as it has been recorded.
  steps.clear();
  st.ui.clear();
  nextBrowseOpened() = next;
  clickLeft(panel->button(7));
  ASSERT_EQ(seen.size(), 1u);
  // The postings still give 15.00, so with nothing on the budget side both balances turn to
  // -15.00.
  EXPECT_EQ(seen[0].rows.front(), QStringLiteral("|Всего|по бюджету|15.00|0.00|-15.00|15.00|0.00|-15.00"));
  EXPECT_TRUE(st.ui.questions().empty());

  // Esc in the progress at its start, once the act is summed, or once its new table is begun:
  // no browse opens, and the act of before stays whole with nothing left beside it.
  const QByteArray q24 = readFile(st.ws.file("q24.dbf"));
  for (int step : {1, 2, 3}) {
    SCOPED_TRACE(step);
    seen.clear();
    st.ui.clear();
    st.ui.cancelProgressAtStep(step);
    nextBrowseOpened() = next;
    clickLeft(panel->button(7));
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(readFile(st.ws.file("q24.dbf")), q24);
    // A new table is begun under a name ending in .nw$; none may remain after a cancelled run.
    EXPECT_EQ(QDir(st.ws.path()).entryList({QStringLiteral("*.nw$")}, QDir::Files), QStringList());
  }
  // The hook holds references to this test's local variables, so it has to be cleared before they
  // go. The work areas are closed after it while the station's folder still exists.
  nextBrowseOpened() = nullptr;
  shell::WorkAreas::session().closeAll();
}

}  // namespace
}  // namespace orve::docreports::test
