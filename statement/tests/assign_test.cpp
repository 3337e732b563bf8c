// Assignments and limits written into the statement: the refusals (nothing changed), the
// documents of the period, consolidated registers and plan tables, the accounts by planning
// year and KOSGU, the rows and their sums (checked against python3-dbfread over generated plan
// tables), the pending deletion as the store's write runs it, the classifiers, counterparties
// and correspondences brought in (two workstations at once, one killed half-way).
#include "statement/assign.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <chrono>
#include <random>
#include <thread>

#include "platform/core/error.h"
#include "platform/dbf/journal.h"
#include "platform/testsupport/testsupport.h"
#include "statement/paydocs.h"
#include "statement/posting.h"
#include "statement/store.h"

namespace orve::statement {
namespace {

using assign::Input;
using assign::Result;
using Fields = std::map<QString, Value>;

// Tests that lay small DBF tables in a temporary folder, call assign::run on them and read back
// the working copy, the local tables and the returned result. The fixture keeps table rows in
// vectors; a test edits these, calls lay() to write them out, adjusts the input and then runs, so
// a change to a vector after lay() has no effect until it is laid again. Rows are read through
// handles the fixture keeps, because the records stay tied to their open table. One test passes
// the pending deletion on to writeServer, and the last runs the same work in several processes.
QString u(const char* s) { return QString::fromUtf8(s); }
// The parse result is dereferenced unchecked, so the literal must be a valid decimal such as
// "3.30".
Value money(const char* s) { return Value(*Decimal::parse(QString::fromLatin1(s))); }
// A mid-month date, so documents can fall on the day (period 1), elsewhere in the month (2),
// earlier in the year (3), or after the month in April.
const QDate kDate(2016, 3, 15);
// The account of the documents and of the stored rows. The plan lines carry the other accounts
// below, so a mix-up of the two would show in the results.
const char* kChet = "40204810000000000001";
const char* kBank = "001";
const char* kMfo = "017003983";
const char* kCurrent = "40201810000000000001";  // the department's accounts of the plan lines
const char* kNext = "40201810000000000002";
const char* kAfter = "40201810000000000003";
// Missing from the bchet rows on purpose: a line with this account is expected to get the same
// accounts as one for the year after next.
const char* kUnlisted = "40201810000000000009";

std::vector<DbfField> tplatFields() {
  using F = DbfField;
  return {F::N("ident", 10), F::N("ident_sv", 10), F::C("ndp", 10), F::D("ddp"),     F::C("nre", 10),
          F::D("dre"),       F::D("dpro"),         F::C("lich", 20), F::C("blich", 9), F::C("chet", 20),
          F::C("mfo", 9),    F::C("marker", 2)};
}
std::vector<DbfField> tsp4Fields() {
  using F = DbfField;
  return {F::C("nd", 9),   F::C("prd", 1),  F::C("nk", 9),   F::C("prk", 1),  F::C("im", 60),  F::C("nd1", 9),
          F::C("nk1", 9),  F::C("istd", 20), F::C("istk", 20), F::C("vo", 11), F::C("chdk", 100)};
}
std::vector<DbfField> bsporg1Fields() {
  using F = DbfField;
  return {F::C("nrs", 20), F::C("nomb", 3), F::C("org", 60), F::C("korg", 10), F::C("inn", 12)};
}

// A department folder and a database folder (its workstation files beside) in one temporary folder.
class Assign : public ::testing::Test {
 protected:
  test::TempDir tmp;
  QString dept, db;
  // Each vector holds the rows of one table by field name. Fields left out of a row are simply not
  // given, which is how tests get documents without ident_sv or ndp.
  std::vector<Fields> docs, bd01, bd02, bd03, bd05, stored, platmem, bsp9, bchet;
  std::vector<QString> asked;  // "title|text" of the questions, in order
  // One reply serves every question of a run, so a test cannot say Yes to one and No to the next.
  bool answer = true;
  Input in;

  void SetUp() override {
    dept = tmp.file("dept");
    db = tmp.file("db");
    QDir().mkpath(dept + "/platpor");
    QDir().mkpath(db);
    in.departmentReal = dept;
    in.td01Real = db + "/td01.dbf";
    in.tsp4Real = db + "/tsp4.dbf";
    in.opinfReal = db + "/opinf.dbf";
    in.qtplatReal = db + "/qtplat.dbf";
    // Captures the fixture and builds the path at call time, so all local tables resolve beside
    // td01 in the database folder.
    in.localTable = [this](const QString& t) { return db + "/" + t + ".dbf"; };
    in.ask = [this](const QString& text, const QString& title) {
      asked.push_back(title + "|" + text);
      return answer;
    };
    in.chosen = {{"150300000", "150600000", u("Ассигнования")}};
    in.settings.rdv = kDate;
    in.settings.rchet = kChet;
    in.settings.rnbank = kBank;
    in.settings.rnord = "7";
    in.settings.rcmfo = kMfo;
    in.settings.year = 2016;
    // The planning year comes from god: blank for the current year, then 2017 and 2018 against the
    // input's 2016. The p_f marks differ too: small letter, capital and blank.
    bchet = {{{"chet", kCurrent}, {"nomb", "002"}, {"god", ""}, {"p_f", u("п")}},
             {{"chet", kNext}, {"nomb", "002"}, {"god", "2017"}, {"p_f", u("П")}},
             {{"chet", kAfter}, {"nomb", "002"}, {"god", "2018"}, {"p_f", ""}}};
    bsp9 = {{{"ofk_rr", "1"}, {"plan", u("Основной")}}};
    // Both switches start at 0: plan lines are read under the document's own id, and the
    // administrator code comes from the line. Tests set itog to 1 for consolidated registers and
    // rk to 1 for a fixed administrator code.
    platmem = {{{"kactchet", kChet}, {"kactbank", kBank}, {"marker", "AP"}, {"itog", 0}, {"rk", 0}}};
  }
  // By default a document is posted on the statement date to the statement's account and bank, so
  // it is taken for every period; a test spoils one field to have it left out.
  Fields doc(int ident, const char* nre, const QDate& dpro = kDate) {
    return {{"ident", ident}, {"nre", nre}, {"dre", QDate(2016, 3, 1)}, {"dpro", dpro}, {"lich", "03101001"},
            {"chet", kChet}, {"mfo", kMfo}, {"marker", "AS"}};
  }
  // scst ties the line to a document's ident. Only sum1 is filled and edizm is 1, so the line's
  // amount is exactly the given sum; with edizm 1000 the same sum would count a thousandfold.
  Fields line(int scst, const char* sum, const char* chet = kCurrent) {
    return {{"scst", scst}, {"chet", chet},   {"nbank", "002"},       {"rk", "901"},       {"rasd", "0104"},
            {"cst", "0100000000"}, {"cstv", "244"}, {"st", "226"}, {"sum1", money(sum)}, {"edizm", 1}};
  }
  // Rewrites every table it names, so it also brings back files a previous case removed. Tables a
  // test lays itself must come after this call, or tsp14 and the others would be overwritten.
  void lay() {
    paydocs::layTable(dept + "/platpor/tplat.dbf", tplatFields(), docs);
    paydocs::layTable(dept + "/platpor/platmem9.dbf",
                      {DbfField::C("kactchet", 20), DbfField::C("kactbank", 9), DbfField::C("marker", 2),
                       DbfField::N("itog", 1), DbfField::N("rk", 1), DbfField::C("kod_grbs", 3)},
                      platmem);
    paydocs::layTable(dept + "/bsp9.dbf", {DbfField::C("ofk_rr", 5), DbfField::C("plan", 20)}, bsp9);
    paydocs::layTable(dept + "/bchet.dbf",
                      {DbfField::C("chet", 20), DbfField::C("nomb", 3), DbfField::C("god", 4), DbfField::C("p_f", 1)},
                      bchet);
    const std::pair<const char*, std::vector<Fields>*> plans[] = {
        {"bd01", &bd01}, {"bd02", &bd02}, {"bd03", &bd03}, {"bd05", &bd05}};
    for (const auto& [name, rows] : plans) paydocs::layTable(dept + "/" + name + ".dbf", assign::planFields(), *rows);
    // The department knows 225 and 226 while the local table below has only 226, so a complete run
    // has one code to bring in. The local field is three wide against six here, and that width
    // bears on how KOSGU codes are cut.
    paydocs::layTable(dept + "/tsp14.dbf", {DbfField::C("st", 6)}, {{{"st", "226"}}, {{"st", "225"}}});
    paydocs::layTable(in.td01Real, td01Fields(), stored);
    paydocs::layTable(in.tsp4Real, tsp4Fields(), {});
    paydocs::layTable(db + "/bsporg1.dbf", bsporg1Fields(), {});
    paydocs::layTable(db + "/tsp14.dbf", {DbfField::C("st", 3)}, {{{"st", "226"}}});
  }
  // The rows of a table, which stay readable while the table is held (until it is read again).
  std::map<QString, std::unique_ptr<DbfTable>> held;
  // Returns deleted records as well as live ones; callers that care test deleted() themselves.
  std::vector<DbfRecord> rowsOf(const QString& path) {
    std::vector<DbfRecord> out;
    held[path] = DbfTable::open(path, OpenMode::Shared);
    held[path]->scan([&](const DbfRecord& r) {
      out.push_back(r);
      return true;
    });
    return out;
  }
  // The live rows whose `pri` is `note`, the table closed again.
  int liveNoted(const QString& path, const QString& note) {
    // Drops the fixture's handle first, so after the call neither it nor the local table keeps the
    // file open and the test can write it again.
    held.erase(path);
    auto t = DbfTable::open(path, OpenMode::Shared);
    int n = 0;
    t->scan([&](const DbfRecord& r) {
      n += !r.deleted() && r.get(QStringLiteral("pri")).text().trimmed() == note;
      return true;
    });
    return n;
  }
  size_t count(const QString& path) {
    held.erase(path);
    return DbfTable::open(path, OpenMode::Shared)->recordCount();
  }
  std::vector<DbfRecord> copy() { return rowsOf(in.opinfReal); }
  // Closes the tables before the fixture's members, the temporary folder among them, are
  // destroyed.
  void TearDown() override { held.clear(); }
  // The mark tells the kinds apart: "А" for assignments, "Л" for limits, and "П" for rows neither
  // kind replaces. The default idtd of 0 matches no test document.
  Fields storedRow(const char* zv, const char* sum, int idtd = 0, const QDate& dv = kDate) {
    return {{"dv", dv}, {"chet", kChet}, {"nbank", kBank}, {"z_v", u(zv)}, {"sumst", money(sum)},
            {"nd", "140120221"}, {"nk", "130405000"}, {"idtd", idtd}};
  }
};

// Trims both ends, so a blank field compares equal to an empty string and expected values need no
// padding.
QString t(const DbfRecord& r, const char* f) { return r.get(QString::fromLatin1(f)).text().trimmed(); }

// Every refusal and every No leaves td01, the working copy and the local tables as they were.
TEST_F(Assign, RefusalsChangeNothing) {
  // An empty refusal means the user said No: the loop expects declined exactly then, so each case
  // must end in one of the two.
  struct Case {
    const char* what;
    std::function<void()> setUp;
    QString refusal;
    QString question;  // "title|text" of the question answered No
  };
  const QString month = u("Запись на 15/03/2016|Выполнить запись бюджетных данных\nЗА МЕСЯЦ независимо от даты проведения?");
  const QString year = u("Запись на 15/03/2016|Выполнить запись бюджетных данных\nс начала года ПО ТЕКУЩИЙ МЕСЯЦ\n"
                         "независимо от даты проведения.");
  const Case cases[] = {
      {"no correspondence", [&] { in.chosen.clear(); }, u(assign::kNoCorrespondence), {}},
      {"month answered No", [&] { in.pdp = 2; answer = false; }, {}, month},
      {"year answered No", [&] { in.pdp = 3; answer = false; }, {}, year},
      {"no period", [&] { in.pdp = 4; }, u(assign::kNoPeriod), {}},
      {"td01 without idtd",
       [&] {
         // Rebuilds the td01 layout without idtd, leaving the other fields as they are, so the
         // refusal can come only from that one missing field.
         std::vector<DbfField> f;
         for (const DbfField& x : td01Fields())
           if (x.name.toLower() != QLatin1String("idtd")) f.push_back(x);
         paydocs::layTable(in.td01Real, f, {});
       },
       u(assign::kNoStructure), {}},
      {"written before, No",
       [&] {
         // A stored row of the kind being written, on the same date, account and bank, is what
         // brings up the replace question.
         stored = {storedRow("А", "5", 1)};
         paydocs::layTable(in.td01Real, td01Fields(), stored);
         answer = false;
       },
       {}, u("Заменить?|Бюджетные данные уже записаны.")},
      {"nothing posted", [&] { docs[0]["dpro"] = QDate(2016, 3, 14); paydocs::layTable(dept + "/platpor/tplat.dbf", tplatFields(), docs); },
       u(assign::kNothingPosted), {}},
      {"no platmem9", [&] { QFile::remove(dept + "/platpor/platmem9.dbf"); }, u("Не найден файл platmem9.dbf базы бюджетного отдела."), {}},
      {"no bsp9", [&] { QFile::remove(dept + "/bsp9.dbf"); }, u("Не найден файл bsp9.dbf базы бюджетного отдела."), {}},
      {"no bchet", [&] { QFile::remove(dept + "/bchet.dbf"); }, u("Не найден файл bchet.dbf базы бюджетного отдела."), {}},
      {"no tsp14", [&] { QFile::remove(dept + "/tsp14.dbf"); }, u("Не найден файл tsp14.dbf базы бюджетного отдела."), {}},
      {"no plan table fed",
       [&] {
         // Here bd02 is the table the bsp9 row calls for, so its absence must refuse the run even
         // though bd01 is present and has a line.
         paydocs::layTable(dept + "/bsp9.dbf", {DbfField::C("ofk_rr", 5), DbfField::C("plan", 20)},
                           {{{"ofk_rr", "12"}, {"plan", u("Уточненный")}}});
         QFile::remove(dept + "/bd02.dbf");
       },
       u("Не найден файл bd02.dbf базы бюджетного отдела."), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cases change the fixture through their lambdas, so rows, answer, questions, period and
    // correspondences are all reset before each one.
    docs = {doc(1, "R1")};
    bd01 = {line(1, "100")};
    stored = {storedRow("П", "3")};
    answer = true;
    asked.clear();
    in.pdp = 1;
    in.chosen = {{"150300000", "150600000", u("Ассигнования")}};
    lay();
    test::writeFile(in.opinfReal, test::readFile(in.td01Real));  // a working copy left before
    // Gives the run a code the local tsp12 lacks. If a refused run got as far as bringing in
    // classifiers, the local file would change and the comparison below would catch it.
    paydocs::layTable(dept + "/tsp12.dbf", {DbfField::C("cst", 10)}, {{{"cst", "0100000000"}}});
    paydocs::layTable(db + "/tsp12.dbf", {DbfField::C("cst", 10)}, {});
    // Runs after lay() so that it can remove or replace laid files, and before the snapshot so
    // that its own edits are not taken for changes made by the run.
    c.setUp();
    const QStringList files = {in.td01Real, in.opinfReal, in.tsp4Real, db + "/bsporg1.dbf", db + "/tsp14.dbf", db + "/tsp12.dbf"};
    std::vector<QByteArray> before;
    for (const QString& f : files) before.push_back(test::readFile(f));
    const Result r = assign::run(in);
    EXPECT_EQ(r.refusal, c.refusal);
    EXPECT_EQ(r.declined, c.refusal.isEmpty());
    EXPECT_FALSE(r.pending.has_value());
    if (!c.question.isEmpty()) {
      ASSERT_FALSE(asked.empty());
      // Only the last question is compared, since that is the one whose No ended the run.
      EXPECT_EQ(asked.back(), c.question);
    }
    for (int i = 0; i < files.size(); ++i) EXPECT_EQ(test::readFile(files[i]), before[static_cast<size_t>(i)]) << files[i].toStdString();
  }
}

// The documents of the period on the account, whatever else the archive holds; written to
// qtplat.dbf. Only those with a register or order number give rows.
TEST_F(Assign, DocumentsOfThePeriod) {
  struct Case {
    int pdp;
    std::set<qint64> ids;
    int documents;
  };
  // Period 1 takes documents 1 and 7, period 2 adds 2 of 2 March, period 3 adds 3 of 10 February.
  // Document 4 of 1 April is outside all of them. Document 7 has no number, so it is counted but
  // gives no row: two documents and the single id 1 for period 1.
  for (const Case& c : {Case{1, {1}, 2}, Case{2, {1, 2}, 3}, Case{3, {1, 2, 3}, 4}}) {
    SCOPED_TRACE(c.pdp);
    docs = {doc(1, "R1"), doc(2, "R2", QDate(2016, 3, 2)), doc(3, "R3", QDate(2016, 2, 10)),
            doc(4, "R4", QDate(2016, 4, 1)), doc(5, "R5"), doc(6, "R6"), doc(7, "")};
    docs[4]["chet"] = "40204810000000000099";  // another account
    docs[5]["mfo"] = "044525225";             // another bank
    bd01.clear();
    // Every document gets a line, so an id missing from the result was left out because of its
    // document and not for want of money.
    for (int i = 1; i <= 7; ++i) bd01.push_back(line(i, "10"));
    lay();
    in.pdp = c.pdp;
    const Result r = assign::run(in);
    ASSERT_EQ(r.refusal, QString());
    EXPECT_EQ(r.documents, c.documents);
    EXPECT_EQ(rowsOf(in.qtplatReal).size(), static_cast<size_t>(c.documents));
    std::set<qint64> ids;
    // No rows are stored beforehand in this test, so every row in the copy comes from the run.
    for (const DbfRecord& row : copy()) ids.insert(row.get(QStringLiteral("idtd")).number().toInt64());
    EXPECT_EQ(ids, c.ids);
  }
}

// With consolidated registers the members' lines are read under the register's id; the plan
// tables of the kind's operations are read with their notes.
TEST_F(Assign, RegistersAndPlanTables) {
  struct Case {
    assign::Kind kind;
    std::vector<Fields> bsp9;
    std::map<QString, QString> sums;  // note -> sum
    const char* zv;
  };
  // The main plan is read in all three cases although bsp9 does not list it, giving 10 + 20 =
  // 30.00. The other table depends on the kind: assignments follow the row with ofk_rr 1 (bd02
  // gives 4 or bd03 gives 5), limits the row with ofk_rr 2 (bd05 gives 6), and the row of the
  // other kind is passed over.
  const Case cases[] = {
      {assign::Kind::Assignments, {{{"ofk_rr", "1"}, {"plan", u("Уточненный")}}, {{"ofk_rr", "2"}, {"plan", u("Лимиты")}}},
       {{u("Основной"), "30.00"}, {u("Уточненный"), "4.00"}}, "А"},
      {assign::Kind::Assignments, {{{"ofk_rr", "1"}, {"plan", u("Ассигнования")}}}, {{u("Основной"), "30.00"}, {u("Ассигнования"), "5.00"}}, "А"},
      {assign::Kind::Limits, {{{"ofk_rr", "2"}, {"plan", u("Лимиты")}}, {{"ofk_rr", "1"}, {"plan", u("Уточненный")}}},
       {{u("Основной"), "30.00"}, {u("Лимиты"), "6.00"}}, "Л"},
  };
  for (const Case& c : cases) {
    // Documents 11 and 12 have neither a number nor a posting date, so they could not be chosen by
    // themselves; their lines count only because ident_sv points to register 10.
    docs = {doc(10, "R10"), doc(11, "", QDate()), doc(12, "", QDate())};
    docs[1]["ident_sv"] = 10;
    docs[2]["ident_sv"] = 10;
    platmem[0]["itog"] = 1;
    bd01 = {line(11, "10"), line(12, "20"), line(10, "1000")};  // the register's own lines are not read
    bd02 = {line(11, "4")};
    bd03 = {line(12, "5")};
    bd05 = {line(11, "6")};
    bsp9 = c.bsp9;
    lay();
    in.kind = c.kind;
    const Result r = assign::run(in);
    ASSERT_EQ(r.refusal, QString());
    std::map<QString, QString> sums;
    for (const DbfRecord& row : copy()) {
      EXPECT_EQ(row.get(QStringLiteral("idtd")).number().toInt64(), 10);
      EXPECT_EQ(t(row, "z_v"), u(c.zv));
      EXPECT_EQ(t(row, "nd0"), u("р.R10"));
      // Assigned rather than added: if the members' lines were not merged into one row per note,
      // only the last sum would be left and 30.00 would not match.
      sums[t(row, "pri")] = row.get(QStringLiteral("sumst")).number().toString();
    }
    EXPECT_EQ(sums, c.sums);
  }
}

// The accounts by the planning year of the line's account and by the KOSGU or source code; the
// administrator code; the KOSGU of the main plan whole, of the others cut.
TEST_F(Assign, AccountsAndCodes) {
  struct Case {
    const char* what;
    std::function<void(Fields&)> change;
    const char* nd;
    const char* nk;
    const char* rk;
    const char* st;
    bool refined = false;  // from bd02
    bool grbs = false;
  };
  // The accounts keep the first four digits of the chosen pair, then take the year digit, a zero
  // and the code. So 150300000 with next year's account and KOSGU 226 becomes 1503, 2, 0, 226,
  // that is 150320226.
  const Case cases[] = {
      {"current year", [](Fields&) {}, "150310226", "150610226", "901", "226"},
      {"next year", [](Fields& l) { l["chet"] = kNext; }, "150320226", "150620226", "901", "226"},
      {"year after next", [](Fields& l) { l["chet"] = kAfter; }, "150330226", "150630226", "901", "226"},
      {"unlisted account", [](Fields& l) { l["chet"] = kUnlisted; }, "150330226", "150630226", "901", "226"},
      {"KOSGU 225", [](Fields& l) { l["st"] = "225"; }, "150310225", "150610225", "901", "225"},
      {"source row",
       [](Fields& l) {
         // A section of "0000" with ist filled makes the line a source row. Its code loses the
         // spaces and gains the administrator in front, 901 and 01050201020000610, and its last
         // three digits, 610, take the place of the KOSGU in the accounts.
         l["rasd"] = "0000";
         l["ist"] = "01 05 02 01 02 0000 610";
       },
       "150310610", "150610610", "901", "226"},
      {"no administrator", [](Fields& l) { l["rk"] = ""; }, "150310226", "150610226", "000", "226"},
      {"administrator rule", [](Fields&) {}, "150310226", "150610226", "955", "226", false, true},
      {"main plan KOSGU whole", [](Fields&) {}, "150310226", "150610226", "901", "226"},
      {"other plan KOSGU cut", [](Fields&) {}, "15031022 ", "15061022 ", "901", "22", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    docs = {doc(1, "R1")};
    Fields l = line(1, "10");
    c.change(l);
    // The line goes into one table only, so the single expected row is known to come from that
    // plan.
    bd01 = c.refined ? std::vector<Fields>{} : std::vector<Fields>{l};
    bd02 = c.refined ? std::vector<Fields>{l} : std::vector<Fields>{};
    bsp9 = {{{"ofk_rr", "1"}, {"plan", u("Уточненный")}}};
    // Set both ways on every pass because platmem outlives the case; otherwise the administrator
    // rule would leak into the cases after it.
    platmem[0]["rk"] = c.grbs ? 1 : 0;
    platmem[0]["kod_grbs"] = c.grbs ? "955" : "";
    lay();
    // Detailed department codes: the KOSGU length one short of the local width.
    paydocs::layTable(dept + "/tsp14.dbf", {DbfField::C("st", 6)}, {{{"st", "22.61"}}, {{"st", "226"}}});
    const Result r = assign::run(in);
    ASSERT_EQ(r.refusal, QString());
    const auto rows = copy();
    ASSERT_EQ(rows.size(), 1u);
    const DbfRecord& row = rows[0];
    EXPECT_EQ(t(row, "nd"), QString::fromLatin1(c.nd).trimmed());
    EXPECT_EQ(t(row, "nk"), QString::fromLatin1(c.nk).trimmed());
    // The case is recognised by its name, so renaming "source row" in the table above would switch
    // off these expectations.
    const bool source = QString::fromLatin1(c.what) == QLatin1String("source row");
    EXPECT_EQ(t(row, "ist"), source ? QStringLiteral("90101050201020000610") : QString());
    EXPECT_EQ(t(row, "ist1"), t(row, "ist"));
    EXPECT_EQ(t(row, "prd") + t(row, "prk"), source ? QStringLiteral("33") : QStringLiteral("22"));
    EXPECT_EQ(t(row, "rk"), QString::fromLatin1(c.rk));
    EXPECT_EQ(t(row, "rk1"), QString::fromLatin1(c.rk));
    EXPECT_EQ(t(row, "st"), QString::fromLatin1(c.st));
    EXPECT_EQ(t(row, "rasd1"), t(row, "rasd"));
    if (!source) EXPECT_EQ(t(row, "rasd").left(7), QString::fromLatin1(c.rk) + QStringLiteral("0104"));
    else EXPECT_EQ(t(row, "rasd"), QString());
  }
}

// Two chosen correspondences write every row twice; documents of one register with the same
// codes and counterparty give one row of their sum under the lowest id; the stored rows of
// other marks stay ahead of the new rows, those of the kind go.
TEST_F(Assign, RowsAndTheirFields) {
  docs = {doc(3, "R1"), doc(2, "R1"), doc(4, "R2")};
  docs[2]["dre"] = QDate(2016, 3, 9);
  // The two R1 lines make 1.10 + 2.20 = 3.30 under id 2, the lower of 3 and 2. The zero line has a
  // different cst from the other R2 line, so if it were not dropped it would appear as a row of
  // its own.
  bd01 = {line(3, "1.10"), line(2, "2.20"), line(4, "4"), line(4, "0")};
  bd01[2]["cst"] = "0200000000";
  stored = {storedRow("П", "9"), storedRow("А", "8", 7), storedRow("Л", "6")};
  lay();
  in.chosen = {{"150300000", "150600000", u("Ассигнования")}, {"150700000", "150800000", u("Ещё")}};
  const QByteArray td01 = test::readFile(in.td01Real);
  const Result r = assign::run(in);
  ASSERT_EQ(r.refusal, QString());
  EXPECT_EQ(test::readFile(in.td01Real), td01);  // only the store writes it
  ASSERT_EQ(asked, std::vector<QString>{u("Заменить?|Бюджетные данные уже записаны.")});
  const auto rows = copy();
  // Two stored rows are kept and two new rows are written for each of the two pairs, 2 + 2 × 2 =
  // 6. The stored "А" row is gone.
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(t(rows[0], "z_v"), u("П"));
  EXPECT_EQ(t(rows[1], "z_v"), u("Л"));
  struct Want {
    const char* nd;
    const char* sum;
    const char* nd0;
    QDate dd0;
    qint64 idtd;
  };
  // All rows of the first chosen pair come before those of the second, with the documents in the
  // same order inside each.
  const Want want[] = {{"150310226", "3.30", "р.R1", QDate(2016, 3, 1), 2}, {"150310226", "4.00", "р.R2", QDate(2016, 3, 9), 4},
                       {"150710226", "3.30", "р.R1", QDate(2016, 3, 1), 2}, {"150710226", "4.00", "р.R2", QDate(2016, 3, 9), 4}};
  for (size_t i = 0; i < 4; ++i) {
    const DbfRecord& row = rows[i + 2];
    SCOPED_TRACE(i);
    EXPECT_EQ(t(row, "nd"), QString::fromLatin1(want[i].nd));
    EXPECT_EQ(t(row, "sumst"), QString::fromLatin1(want[i].sum));
    EXPECT_EQ(t(row, "nd0"), u(want[i].nd0));
    EXPECT_EQ(row.get(QStringLiteral("dd0")).date(), want[i].dd0);
    EXPECT_EQ(row.get(QStringLiteral("idtd")).number().toInt64(), want[i].idtd);
    EXPECT_EQ(t(row, "z_v"), u("А"));
    EXPECT_EQ(t(row, "pri"), u("Основной"));
    EXPECT_EQ(t(row, "nrs"), QStringLiteral("03101001"));
    EXPECT_EQ(row.get(QStringLiteral("dv")).date(), kDate);
    EXPECT_EQ(t(row, "nord"), QStringLiteral("7"));
    EXPECT_EQ(t(row, "prd") + t(row, "prk"), QStringLiteral("22"));
  }
  ASSERT_TRUE(r.pending.has_value());
  // Document 3 has no row under its own id, but it must be in the set so that rows stored earlier
  // for it are removed too.
  EXPECT_EQ(r.pending->idtd, (QSet<qint64>{2, 3, 4}));
}

// Over generated plan tables the rows of each correspondence sum to the kopecks of the
// period's non-zero lines that python3-dbfread reads.
TEST_F(Assign, SumsOverGeneratedPlans) {
  // The fixed seed repeats the same data on each run. The expected total is worked out from the
  // tables themselves, so the seed may be changed freely.
  std::mt19937 rnd(105);
  for (int i = 1; i <= 60; ++i) {
    Fields d = doc(i, i % 7 == 0 ? "" : "R");
    // Multiples of seven have no register number, and none up to 60 is also a multiple of eleven,
    // so those eight documents have no number at all and must add nothing. The others share nine
    // numbers at most, which makes rows merge.
    d["nre"] = i % 7 == 0 ? QString() : QStringLiteral("R%1").arg(i % 9);
    if (i % 11 == 0) d["ndp"] = QStringLiteral("P%1").arg(i);
    // Days stop at 28 to be valid in every month. The months run to April, so some documents fall
    // after the period.
    d["dpro"] = QDate(2016, 1 + static_cast<int>(rnd() % 4), 1 + static_cast<int>(rnd() % 28));
    d["lich"] = QStringLiteral("0310100%1").arg(i % 5);
    docs.push_back(d);
  }
  const char* accounts[] = {kCurrent, kNext, kAfter, kUnlisted};
  const char* kosgu[] = {"226", "225", "310", "211"};
  for (std::vector<Fields>* plan : {&bd01, &bd02, &bd03})
    for (int i = 0; i < 1000; ++i) {
      // Ids go up to 64 but documents only to 60, so some lines belong to no document and must be
      // ignored.
      Fields l = line(1 + static_cast<int>(rnd() % 64), "0");
      for (const char* f : {"sum1", "sum2", "sum3", "sum4"})
        l[f] = Value(Decimal::fromInt(static_cast<int>(rnd() % 200000) - 50000, 2));
      if (rnd() % 10 == 0) l["sum1"] = l["sum2"] = l["sum3"] = l["sum4"] = Value(Decimal());
      l["edizm"] = rnd() % 3 == 0 ? 1000 : 1;
      l["chet"] = accounts[rnd() % 4];
      l["st"] = kosgu[rnd() % 4];
      l["cstv"] = QString::number(240 + static_cast<int>(rnd() % 6));
      plan->push_back(l);
    }
  // These two rows bring in bd02 and bd03 beside the main plan, so the check has to add up all
  // three tables.
  bsp9 = {{{"ofk_rr", "1"}, {"plan", u("Уточненный")}}, {{"ofk_rr", "13"}, {"plan", u("Ассигнования")}}};
  lay();
  in.pdp = 3;
  in.chosen = {{"150300000", "150600000", u("Ассигнования")}, {"150700000", "150800000", u("Ещё")}};
  const Result r = assign::run(in);
  ASSERT_EQ(r.refusal, QString());
  std::map<QString, Decimal> byPair;
  // The first four digits, 1503 or 1507, identify the chosen pair; the digits after them vary with
  // the year and the KOSGU.
  for (const DbfRecord& row : copy()) byPair[t(row, "nd").left(4)] = byPair[t(row, "nd").left(4)] + row.get(QStringLiteral("sumst")).number();
  // The independent total reads numbers as Decimal, not float, so kopecks stay exact. Its date
  // limit is 31 March: period 3 runs to the end of the statement's month, not to the 15th.
  const test::ProcessResult py = test::runPython(QStringLiteral(R"(
import sys, datetime
from decimal import Decimal
from dbfread import DBF, FieldParser
class Exact(FieldParser):
    def parseN(self, field, data):
        t = data.strip().decode('ascii')
        return Decimal(t) if t else Decimal(0)
dept = sys.argv[1]
docs = {}
for d in DBF(dept + '/platpor/tplat.dbf', parserclass=Exact):
    if d['DPRO'] and d['DPRO'] <= datetime.date(2016, 3, 31) and (d['NDP'].strip() or d['NRE'].strip()):
        docs[int(d['IDENT'])] = d
total = 0
for name in ('bd01', 'bd02', 'bd03'):
    for l in DBF(dept + '/' + name + '.dbf', parserclass=Exact):
        if int(l['SCST']) in docs:
            total += int((l['SUM1'] + l['SUM2'] + l['SUM3'] + l['SUM4']) * l['EDIZM'] * 100)
print(total)
)"),
                                                           {dept});
  ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
  ASSERT_EQ(byPair.size(), 2u);
  // Every line is written once for each pair, so each pair alone must reach the full total.
  for (const auto& [head, sum] : byPair) EXPECT_EQ(QString::number((sum * Decimal::fromInt(100)).toInt64()), py.out.trimmed()) << head.toStdString();
}

// The earlier rows of the kind the store's write removes with the statement, by the period:
// the run's documents whatever their date (those summed into another's row too), the month,
// the months up to the date; other marks, accounts and banks stay, and so does everything when
// another statement is stored.
TEST_F(Assign, PendingDeletionRunsInTheStore) {
  struct Earlier {
    const char* what;
    const char* zv;
    int idtd;
    QDate dv;
    const char* chet;
    const char* bank;
    bool gone[3];  // for pdp 1, 2, 3
  };
  // Rows of the run's own documents go under periods 1 and 2 whatever their date, but under period
  // 3 an April row stays even for such a document. The last three rows share a run document's id
  // and a March date, so only the mark, the account or the bank can save them.
  const Earlier earlier[] = {
      {"a run's document in January", "А", 1, QDate(2016, 1, 20), kChet, kBank, {true, true, true}},
      {"a document summed into another's row", "А", 3, QDate(2016, 2, 5), kChet, kBank, {true, true, true}},
      {"another document of the month", "А", 50, QDate(2016, 3, 2), kChet, kBank, {false, true, true}},
      {"another document of February", "А", 60, QDate(2016, 2, 1), kChet, kBank, {false, false, true}},
      {"another document of April", "А", 70, QDate(2016, 4, 2), kChet, kBank, {false, false, false}},
      {"a run's document in April", "А", 1, QDate(2016, 4, 10), kChet, kBank, {true, true, false}},
      {"limits", "Л", 1, QDate(2016, 3, 2), kChet, kBank, {false, false, false}},
      {"another account", "А", 1, QDate(2016, 3, 2), "40204810000000000099", kBank, {false, false, false}},
      {"another bank", "А", 1, QDate(2016, 3, 2), kChet, "009", {false, false, false}},
  };
  for (int pdp = 1; pdp <= 3; ++pdp) {
    SCOPED_TRACE(pdp);
    // Documents 2 and 3 share a register and are written as one row under id 2, which makes the
    // earlier row of id 3 the test of merged documents.
    docs = {doc(1, "R1"), doc(2, "R2"), doc(3, "R2")};
    bd01 = {line(1, "10"), line(2, "20"), line(3, "30")};
    stored = {storedRow("П", "1")};
    for (const Earlier& e : earlier) {
      Fields f = storedRow(e.zv, "2", e.idtd, e.dv);
      f["chet"] = e.chet;
      f["nbank"] = e.bank;
      // The name doubles as the note by which liveNoted finds the row again, so a new name must be
      // unique and fit the field whole.
      f["pri"] = e.what;
      stored.push_back(f);
    }
    lay();
    in.pdp = pdp;
    const Result r = assign::run(in);
    ASSERT_EQ(r.refusal, QString());
    ASSERT_TRUE(r.pending.has_value());
    const QByteArray before = test::readFile(in.td01Real);
    // These records are passed to both writes below, so the working copy must not be read again
    // before the second one.
    const std::vector<DbfRecord> all = copy();
    std::vector<DbfRecord> rows;
    for (const DbfRecord& row : all)
      if (!row.get(QStringLiteral("sumst")).number().isZero()) rows.push_back(row);
    // The earlier rows carry other dates, so they are not part of the statement's working copy.
    ASSERT_EQ(rows.size(), 3u);  // the stored "П" row and the rows of R1 and R2
    // Both writes carry the same pending deletion; only the statement date differs, and that alone
    // decides whether it is run.
    auto write = [&](const QDate& statement) {
      ServerWrite w;
      w.td01 = in.td01Real;
      w.del.rdvis = w.del.rdv = statement;
      w.del.chet = kChet;
      w.del.nbank = kBank;
      w.del.pending = r.pending;
      return writeServer(w, rows);
    };
    // The store of another statement runs none of it.
    ASSERT_EQ(write(kDate.addDays(1)), Written::Stored);
    for (const Earlier& e : earlier) EXPECT_EQ(liveNoted(in.td01Real, u(e.what)), 1) << e.what;
    held.erase(in.td01Real);
    // Puts td01 back byte for byte, so the second store starts from the same rows and not from
    // those the first one wrote.
    test::writeFile(in.td01Real, before);
    ASSERT_EQ(write(kDate), Written::Stored);
    for (const Earlier& e : earlier) EXPECT_EQ(liveNoted(in.td01Real, u(e.what)), e.gone[pdp - 1] ? 0 : 1) << e.what;
    int today = 0;
    for (const DbfRecord& row : rowsOf(in.td01Real)) today += !row.deleted() && row.get(QStringLiteral("dv")).date() == kDate;
    // The stored "П" row went in with the rows written, so a fourth live row here would mean that
    // the old one was not replaced.
    EXPECT_EQ(today, 3);
    held.clear();
  }
}

// The department's codes the local classifiers lack come in by key, the new account pairs into
// the correspondences once, the counterparties from the department's lists; a second run adds
// nothing.
TEST_F(Assign, ClassifiersCorrespondencesAndCounterparties) {
  docs = {doc(1, "R1")};
  // A second line that gives its own account pair, 150310610 and 150610610, next to the 226 pair
  // of the plain line.
  Fields source = line(1, "5");
  source["rasd"] = "0000";
  source["ist"] = "90101050201020000610";
  bd01 = {line(1, "10"), source};
  lay();
  struct Table {
    const char* name;
    std::vector<DbfField> fields;
    std::vector<Fields> department, local;
    // How many rows the local table must gain; the values add up to the total checked against the
    // run's result.
    int added;
  };
  using F = DbfField;
  std::vector<Table> tables = {
      {"tsp1n", {F::C("rasd", 4), F::C("im", 20)}, {{{"rasd", "0104"}, {"im", "A"}}, {{"rasd", "0113"}}}, {{{"rasd", "0104"}}}, 1},
      {"tsp12", {F::C("cst", 10)}, {{{"cst", "0100000000"}}}, {}, 1},
      {"tsp13", {F::C("cstv", 3)}, {{{"cstv", "244"}}, {{"cstv", "242"}}}, {{{"cstv", "242"}}}, 1},
      {"tsp16", {F::C("pvid", 5)}, {{{"pvid", "00000"}}}, {}, 1},
      {"bsprk", {F::C("rk", 3)}, {{{"rk", "901"}}}, {{{"rk", "901"}}}, 0},
      {"sdopkod", {F::C("dopkod", 3), F::C("rasdd", 20), F::C("dkd", 20)}, {{{"dopkod", "101"}, {"rasdd", "X"}}}, {}, 1},
      {"borgkod",
       {F::C("rk", 3), F::C("rasd", 4), F::C("cst", 10), F::C("cstv", 3), F::C("pvid", 5), F::C("im", 20)},
       {{{"rk", "901"}, {"rasd", "0104"}, {"cst", "01000"}, {"cstv", "244"}, {"im", "B"}},
        {{"rk", "901"}, {"rasd", "0104"}, {"cst", "0100000000"}, {"cstv", "244"}}},
       {{{"rk", "901"}, {"rasd", "0104"}, {"cst", "01000"}, {"cstv", "244"}}},
       1},
      {"bspbank", {F::C("nomb", 3)}, {{{"nomb", "001"}}, {{"nomb", "002"}}}, {{{"nomb", "001"}}}, 1},
      {"tsp14", {F::C("st", 3)}, {{{"st", "226"}}, {{"st", "225"}}}, {{{"st", "226"}}}, 1},
  };
  // Comes after lay() because both tsp14 tables are replaced here.
  for (const Table& x : tables) {
    paydocs::layTable(dept + "/" + x.name + ".dbf", x.fields, x.department);
    paydocs::layTable(db + "/" + x.name + ".dbf", x.fields, x.local);
  }
  // A pair held only by a deleted correspondence counts as present.
  paydocs::layTable(in.tsp4Real, tsp4Fields(), {{{"nd", "150310226"}, {"nk", "150610226"}, {"prd", "9"}}});
  {
    auto c = DbfTable::open(in.tsp4Real);
    DbfRecord r = c->read(1);
    r.setDeleted(true);
    c->write(r);
  }
  paydocs::layTable(dept + "/bspl.dbf", {F::C("lich", 20), F::C("nomb", 3), F::C("org", 60), F::C("korg", 10), F::C("inn", 12)},
                    {{{"lich", "03101001"}, {"nomb", "002"}, {"org", u("Школа")}, {"inn", "6601"}}, {{"lich", "03101002"}}});
  paydocs::layTable(dept + "/bsporg1.dbf", bsporg1Fields(), {{{"nrs", "03101001"}, {"org", u("Школа № 1")}}, {{"nrs", "03101009"}}});
  const Result r = assign::run(in);
  ASSERT_EQ(r.refusal, QString());
  int codes = 0;
  for (const Table& x : tables) {
    SCOPED_TRACE(x.name);
    EXPECT_EQ(rowsOf(db + "/" + x.name + ".dbf").size(), x.local.size() + static_cast<size_t>(x.added));
    codes += x.added;
  }
  EXPECT_EQ(r.codes, codes);
  const auto names = rowsOf(db + "/tsp1n.dbf");
  EXPECT_EQ(t(names.back(), "im"), QString());  // the key's fields only
  const auto tsp4 = rowsOf(in.tsp4Real);
  ASSERT_EQ(tsp4.size(), 2u);
  // The expected text is the two accounts, each followed by the sign 3 of a source row.
  EXPECT_EQ(t(tsp4[1], "nd") + t(tsp4[1], "prd") + t(tsp4[1], "nk") + t(tsp4[1], "prk"), QStringLiteral("1503106103150610610") + "3");
  EXPECT_EQ(t(tsp4[1], "im"), u("Ассигнования"));
  for (const char* f : {"nd1", "nk1", "istd", "istk", "vo", "chdk"}) EXPECT_EQ(t(tsp4[1], f), QString()) << f;
  const auto orgs = rowsOf(db + "/bsporg1.dbf");
  ASSERT_EQ(orgs.size(), 2u);
  EXPECT_EQ(t(orgs[0], "nrs") + "|" + t(orgs[0], "nomb") + "|" + t(orgs[0], "org"), u("03101001|002|Школа"));
  EXPECT_EQ(t(orgs[1], "nrs") + "|" + t(orgs[1], "nomb") + "|" + t(orgs[1], "org"), u("03101001||Школа № 1"));
  // Nothing is laid again, so this run meets the tables the first one filled; td01 itself is still
  // as it was laid.
  const Result again = assign::run(in);
  EXPECT_EQ(again.codes + again.correspondences + again.counterparties, 0);
  EXPECT_EQ(rowsOf(in.tsp4Real).size(), 2u);
}

// Workstations writing at once file each correspondence, counterparty and code once; one killed
// half-way leaves each local table as it was or complete.
TEST_F(Assign, SeveralWorkstationsAndAKilledOne) {
  docs = {doc(1, "R1")};
  bd01 = {line(1, "10")};
  lay();
  paydocs::layTable(dept + "/bspl.dbf", {DbfField::C("lich", 20), DbfField::C("nomb", 3)}, {{{"lich", "03101001"}, {"nomb", "002"}}});
  paydocs::layTable(dept + "/tsp14.dbf", {DbfField::C("st", 6)}, {{{"st", "226"}}, {{"st", "225"}}, {{"st", "310"}}});
  // The pairs run from 100000000 to 129900000 and differ in their first four digits, giving 300
  // separate correspondences. The large number makes the write long enough to be stopped in the
  // middle.
  std::vector<assign::Chosen> many;
  for (int i = 0; i < 300; ++i) many.push_back({QStringLiteral("1%1").arg(i, 3, 10, QLatin1Char('0')) + "00000", "150600000", "x"});
  auto runHere = [&](const std::vector<assign::Chosen>& chosen) {
    Input mine = in;
    mine.chosen = chosen;
    // The process id is read in the process that runs, so each one has its own working files and
    // they compete only for the shared local tables.
    mine.opinfReal = db + QStringLiteral("/opinf%1.dbf").arg(getpid());
    mine.qtplatReal = db + QStringLiteral("/qtplat%1.dbf").arg(getpid());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    for (;;) {
      try {
        assign::run(mine);
        return;
      } catch (const FileInUse&) {
        if (std::chrono::steady_clock::now() > deadline) throw;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  };
  // All four processes ask for the same two pairs, so a check for presence made outside the lock
  // would show up as extra rows in the counts below.
  ASSERT_TRUE(test::inProcesses(4, [&] { runHere({in.chosen.front(), {"150700000", "150800000", "y"}}); }));
  EXPECT_EQ(count(in.tsp4Real), 2u);
  EXPECT_EQ(count(db + "/bsporg1.dbf"), 1u);
  EXPECT_EQ(count(db + "/tsp14.dbf"), 3u);
  int recovered = 0;
  for (int round = 0; round < 8; ++round) {
    // Only the correspondences are emptied; the codes and the counterparty are already in from the
    // first part.
    paydocs::layTable(in.tsp4Real, tsp4Fields(), {});
    const pid_t pid = fork();
    if (pid == 0) {
      try {
        runHere(many);
      } catch (...) {
      }
      // Leaves without unwinding, so the child neither goes on with the test nor destroys the
      // fixture and its temporary folder under the parent.
      _exit(0);
    }
    test::killInsideTransaction(pid, db, round % 4);
    // Recovery has to come before the count, as a write cut short is settled only here.
    recovered += Transactions::recoverFolder(db);
    const size_t n = count(in.tsp4Real);
    EXPECT_TRUE(n == 0 || n == many.size()) << n;
  }
  // Without at least one recovery the kills all missed the write, and the checks above would have
  // proved nothing.
  EXPECT_GT(recovered, 0);
}

}  // namespace
}  // namespace orve::statement
