// Payment orders written into the statement's working copy.
#include "statement/paysave.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <random>

#include "platform/testsupport/testsupport.h"
#include "statement/paydocs.h"
#include "statement/posting.h"
#include "statement/store.h"

namespace orve::statement {
namespace {

using paysave::Input;
using paysave::Result;
using Fields = std::map<QString, Value>;

// Cyrillic literals in this file reach QString through here as UTF-8; decoding them as Latin-1
// would turn marks such as "П" into two wrong characters, and the comparisons would fail.
QString u(const char* s) { return QString::fromUtf8(s); }
// The parse result is dereferenced unchecked, so every literal passed in must be a well-formed
// decimal number.
Value money(const char* s) { return Value(*Decimal::parse(QString::fromLatin1(s))); }
// The statement date of the fixture. Tests use 14 and 16 March as "another day", and the Python
// script in the totals test spells this date out again, so a change here has to be carried there
// too.
const QDate kDate(2016, 3, 15);
const char* kChet = "40204810000000000001";
const char* kBank = "001";

std::vector<DbfField> tplatFields() {
  return {DbfField::N("ident", 10), DbfField::N("ident_sv", 10), DbfField::C("ndp", 10), DbfField::D("ddp"),
          DbfField::C("nre", 10), DbfField::D("dre"), DbfField::D("dpro"), DbfField::C("lichp", 20),
          DbfField::C("lich", 20), DbfField::C("blich", 9), DbfField::N("sumpl", 15, 2), DbfField::C("marker", 2),
          DbfField::C("nd", 10), DbfField::D("dv")};
}
std::vector<DbfField> linesFields() {
  return {DbfField::N("scst", 10), DbfField::C("marker", 2), DbfField::C("vo", 2), DbfField::C("rk", 3),
          DbfField::C("rasd", 4), DbfField::C("cst", 10), DbfField::C("cstv", 3), DbfField::C("st", 3),
          DbfField::C("pvid", 5), DbfField::C("dopkod", 3), DbfField::C("ist", 25), DbfField::C("rasdd", 20),
          DbfField::C("dkd", 20), DbfField::N("sum1", 15, 2), DbfField::N("sum2", 15, 2), DbfField::N("sum3", 15, 2),
          DbfField::N("sum4", 15, 2), DbfField::N("edizm", 5), DbfField::C("lich", 20), DbfField::C("blich", 9),
          DbfField::C("nrs", 20), DbfField::C("nomb", 9), DbfField::C("nrspol", 20), DbfField::C("bpol", 9),
          DbfField::C("ndp", 10), DbfField::D("ddp"), DbfField::C("nre", 10), DbfField::D("dre"), DbfField::D("dv")};
}

// A department folder, a database folder and a workstation folder in one temporary folder.
class PaySave : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so files never pass from one test to the next.
  // Rounds of a loop inside one test do share this folder, and those tests clear what must not
  // carry over.
  test::TempDir tmp;
  QString dept, db;
  // In-memory contents of the tables. Changing them has no effect on disk until lay() writes them
  // out.
  std::vector<Fields> docs, lines, stored, tsp4;
  // Empty by default, so the account has no row in platmem9 unless a test adds one.
  std::vector<Fields> platmem;
  Input in;

  void SetUp() override {
    dept = tmp.file("dept");
    db = tmp.file("db");
    // mkpath creates the missing parents as well, so the department folder itself comes into being
    // here.
    QDir().mkpath(dept + "/platpor");
    QDir().mkpath(db);
    in.departmentReal = dept;
    in.td01Real = db + "/td01.dbf";
    in.tsp4Real = db + "/tsp4.dbf";
    in.opinfReal = db + "/opinf.dbf";
    in.settings.rdv = kDate;
    in.settings.rchet = kChet;
    in.settings.rnbank = kBank;
    in.settings.rnord = "7";
    in.settings.vidbud = "0";
    // The first entry serves two operation codes in one field, "01,02". The second, with "5" as
    // its second character, is there to be skipped by the operation map.
    tsp4 = {{{"nd", "140120221"}, {"prd", "2"}, {"nk", "130405000"}, {"prk", "3"}, {"vo", "01,02"}},
            {{"nd", "150120244"}, {"prd", "2"}, {"nk", "130405000"}, {"prk", "3"}, {"vo", "01"}}};
  }
  // The defaults make an order that a run accepts: `dpro` is the statement date and the marker is
  // "PP". Tests switch off one condition at a time by overwriting a field.
  Fields doc(int ident, const char* ndp) {
    return {{"ident", ident}, {"ndp", ndp}, {"ddp", QDate(2016, 3, 14)}, {"dpro", kDate}, {"marker", "PP"},
            {"sumpl", money("10")}};
  }
  // A line belongs to the order whose `ident` equals its `scst` and whose marker is the same.
  // `sum2` to `sum4`, `lich` and `pvid` are left unset, so the amount is `sum` alone unless a test
  // adds more.
  Fields line(int scst, const char* sum, const char* cstv = "244") {
    return {{"scst", scst}, {"marker", "PP"}, {"vo", "01"}, {"rk", "901"}, {"rasd", "0104"}, {"cst", "0100000000"},
            {"cstv", cstv}, {"st", "226"}, {"sum1", money(sum)}, {"edizm", 1}, {"nrs", "40702810000000000009"},
            {"nomb", "002"}};
  }
  // Writes every table from the vectors and selects all orders again. Call it after changing the
  // vectors and before changing `in.chosen`, because it overwrites that selection. It leaves the
  // working copy alone, so a copy from an earlier run in the same test is still there.
  void lay() {
    paydocs::layTable(dept + "/platpor/tplat.dbf", tplatFields(), docs);
    paydocs::layTable(dept + "/bd11.dbf", linesFields(), lines);
    paydocs::layTable(dept + "/platpor/platmem9.dbf",
                      {DbfField::C("kactchet", 20), DbfField::C("kactbank", 9), DbfField::C("marker", 2),
                       DbfField::N("itog", 1), DbfField::L("pol_ls")},
                      platmem);
    paydocs::layTable(dept + "/tsp14.dbf", {DbfField::C("st", 6)}, {{{"st", "226"}}});
    paydocs::layTable(in.td01Real, td01Fields(), stored);
    paydocs::layTable(in.tsp4Real,
                      {DbfField::C("nd", 9), DbfField::C("prd", 1), DbfField::C("nk", 9), DbfField::C("prk", 1),
                       DbfField::C("vo", 11)},
                      tsp4);
    in.chosen.clear();
    // Record numbers in a DBF count from 1, so the order at docs[0] is chosen as 1. With no orders
    // the selection stays empty.
    for (uint32_t i = 1; i <= docs.size(); ++i) in.chosen.push_back(i);
  }
  // The working copy's rows; they stay readable until the next call.
  std::unique_ptr<DbfTable> opened;
  // The records are read through the table held in `opened`, which is why the table is a member
  // and not a local: closing it at the end of this method would take the ground from under the
  // returned rows.
  std::vector<DbfRecord> copy() {
    std::vector<DbfRecord> out;
    opened = DbfTable::open(in.opinfReal);
    opened->scan([&](const DbfRecord& r) {
      out.push_back(r);
      return true;
    });
    return out;
  }
  // A posting already in the statement for the same date, account and bank. The mark `zv` decides
  // its fate: "П" is the mark that a run gives its own rows, so such a row counts as left by an
  // earlier run.
  Fields storedRow(const char* zv, const char* sum) {
    return {{"dv", kDate}, {"chet", kChet}, {"nbank", kBank}, {"z_v", u(zv)}, {"sumst", money(sum)},
            {"nd", "140120221"}, {"nk", "130405000"}};
  }
};

// Seven lines go in and three rows come out. The zero line, the line with marker "UF" and the
// lines of orders 3 and 4 drop out, while a negative amount is kept.
TEST_F(PaySave, LinesOfChosenOrdersBecomeRows) {
  docs = {doc(1, "11"), doc(2, ""), doc(3, "33"), doc(4, "44")};
  docs[1]["nre"] = "R5";
  docs[1]["dre"] = QDate(2016, 3, 13);
  docs[2]["dpro"] = QDate(2016, 3, 14);  // posted for another day: not chosen
  docs[3]["lichp"] = "40204810000000000099";  // another account
  // Works out as (12.34 + 0.66) * 1000 = 13000, which shows that the sums are added before the
  // multiplier is applied to the total.
  Fields big = line(1, "12.34");
  big["sum2"] = money("0.66");
  big["edizm"] = 1000;
  big["dopkod"] = "12";  // not three characters
  Fields zero = line(1, "0");
  Fields negative = line(2, "-5.10");
  // The pair `nrspol` and `bpol` competes with the `nrs` that line() fills in; the expected row
  // shows `nrspol` taking its place.
  negative["nrspol"] = "40101810000000000001";
  negative["bpol"] = "003";
  Fields source = line(2, "7");
  source["rasd"] = "0000";
  // 23 characters with blanks, 17 without. With the 3 characters of `rk` in front it becomes
  // "90101050201020000510", exactly the 20 that `rasdd`-sized codes allow.
  source["ist"] = "01 05 02 01 02 0000 510";  // over 20 characters with its blanks
  Fields otherMarker = line(1, "9");
  otherMarker["marker"] = "UF";
  lines = {big, zero, negative, source, otherMarker, line(3, "1"), line(4, "1")};
  lay();
  const Result r = paysave::run(in);
  ASSERT_EQ(r.refusal, QString());
  const auto rows = copy();
  // Has to be an ASSERT, since the loop below indexes three rows and would run past the end of a
  // shorter vector.
  ASSERT_EQ(rows.size(), 3u);
  struct Want {
    const char* sumst;
    const char* nd0;
    const char* nrs;
    const char* ist;
    const char* dopkod;
    int idtd;
  } want[] = {{"13000", "11", "40702810000000000009", "", "", 1},
              {"-5.1", "р.R5", "40101810000000000001", "", "", 2},
              {"7", "р.R5", "40702810000000000009", "90101050201020000510", "", 2}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].get("sumst").number(), *Decimal::parse(QString::fromLatin1(want[i].sumst)));
    EXPECT_EQ(rows[i].get("nd0").text().trimmed(), u(want[i].nd0));
    EXPECT_EQ(rows[i].get("nrs").text().trimmed(), u(want[i].nrs));
    EXPECT_EQ(rows[i].get("ist").text().trimmed(), u(want[i].ist));
    EXPECT_EQ(rows[i].get("z_v").text().trimmed(), u("П"));
    EXPECT_EQ(rows[i].get("nord").text().trimmed(), "7");
    EXPECT_EQ(rows[i].get("idtd").number().toInt64(), want[i].idtd);
    // The first line had a multiplier of 1000. It is already worked into `sumst`, so the row must
    // say 1, or the amount would be multiplied twice by a later reader.
    EXPECT_EQ(rows[i].get("edizm").number().toInt64(), 1);
  }
  // The source-code row carries no expense code.
  EXPECT_EQ(rows[2].get("cst").text().trimmed(), QString());
  EXPECT_EQ(rows[2].get("rk").text().trimmed(), QString());
  // The code is `rk`, `rasd`, `cst` and `cstv` joined, 3 + 4 + 10 + 3 = 20 characters, then five
  // blanks, the width of the empty `pvid`, then `st`.
  EXPECT_EQ(rows[0].get("rasd").text().trimmed(), "90101040100000000244     226");
  // Order 3 and 4 are not chosen; none of the chosen is without lines.
  EXPECT_TRUE(r.unmatched.empty());
}

// A chosen order without lines does not refuse the run: order 1 still gives its row, and order 2
// is reported in `unmatched`.
TEST_F(PaySave, OrderWithoutLinesIsListedAndGivesNoRow) {
  docs = {doc(1, "11"), doc(2, "22")};
  lines = {line(1, "3")};
  lay();
  const Result r = paysave::run(in);
  ASSERT_EQ(r.unmatched.size(), 1u);
  EXPECT_EQ(r.unmatched[0].ndp, "22");
  EXPECT_EQ(copy().size(), 1u);
}

// The rows pin which code selects the account. For 2016 the ending of "140120221" is met by `cstv`
// 221 although `st` is 226; for 2015 `cstv` 221 does not help when `st` is 300. Without a match
// the debit account is two blanks and the operation code, and the credit account stays empty.
TEST_F(PaySave, AccountsFromTheOperationCode) {
  struct Case {
    int year;
    const char* vo;
    const char* cstv;
    const char* st;
    const char* nd;
    const char* nk;
  } cases[] = {
      {2016, "01", "221", "226", "140120221", "130405000"},
      {2016, "02", "221", "226", "140120221", "130405000"},
      {2016, "02", "244", "226", "  02", ""},      // no kind-2 entry of "02" with 244
      {2016, "03", "244", "226", "  03", ""},      // no entry at all
      {2015, "01", "221", "221", "140120221", "130405000"},
      {2015, "01", "221", "300", "  01", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.vo) + " " + std::to_string(c.year));
    docs = {doc(1, "11")};
    Fields l = line(1, "1", c.cstv);
    l["vo"] = c.vo;
    l["st"] = c.st;
    lines = {l};
    in.settings.year = c.year;
    lay();
    ASSERT_EQ(paysave::run(in).refusal, QString());
    const auto rows = copy();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].get("nd").text().trimmed(), QString::fromLatin1(c.nd).trimmed());
    // The comparison above trims both sides and would accept "02" for "  02". This one looks at
    // the first four characters untrimmed, so the two leading blanks count.
    EXPECT_EQ(rows[0].get("nd").text().left(4), QString::fromLatin1(c.nd).left(4));
    EXPECT_EQ(rows[0].get("nk").text().trimmed(), u(c.nk));
  }
}

// The entry with "01,02" gives two map entries in the order of its codes. Had the second entry not
// been skipped, "01" would appear twice and the size would be 3.
TEST_F(PaySave, OperationMapSplitsCodesAndSkipsFifthCharacterAccounts) {
  lay();
  auto t = DbfTable::open(in.tsp4Real);
  const auto map = paysave::operationMap(*t);
  ASSERT_EQ(map.size(), 2u);  // "150120244" has "5" at position 2
  EXPECT_EQ(map[0].vo, "01");
  EXPECT_EQ(map[1].vo, "02");
}

// Covers how stored marks, the selection and the `itog` flag combine. In the second run the stored
// "П" row makes way for the new one and the unmarked row stays, so two rows remain. With no order
// chosen, unmarked or "B" rows are still copied, while a stored "П" row or an empty statement
// leads to two different refusals.
TEST_F(PaySave, RunsReplaceTheirOwnRowsAndRefuseAsThePartsSay) {
  struct Case {
    const char* name;
    std::vector<const char*> storedMarks;
    bool chosen;
    int itog;
    const char* refusal;
    size_t rows;
  } cases[] = {
      {"second run", {"П", ""}, true, 0, "", 2},
      {"register written", {"П"}, true, 1, "Сводный реестр уже записан.", 0},
      {"stored П, no order", {"П"}, false, 0, "Не выбраны платёжные документы", 0},
      {"nothing at all", {}, false, 0, "Платёжные документы не выбраны.", 0},
      {"other rows, no order", {"", "B"}, false, 0, "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table from the previous round is still open on the file that the next line removes, so
    // it is closed first.
    opened.reset();
    // Without this a copy left by an earlier round would make the check for a missing file fail in
    // the rounds that refuse.
    QFile::remove(in.opinfReal);
    docs = {doc(1, "11")};
    lines = {line(1, "4")};
    stored.clear();
    for (const char* m : c.storedMarks) stored.push_back(storedRow(m, "100"));
    platmem = {{{"kactchet", kChet}, {"kactbank", kBank}, {"marker", "AP"}, {"itog", c.itog}}};
    lay();
    // Must follow lay(), which has just selected every order again.
    if (!c.chosen) in.chosen.clear();
    // The raw bytes are kept, so the comparison after the run also catches changes that no field
    // value would show, such as a deletion mark or a header update.
    const QByteArray before = [&] {
      QFile f(in.td01Real);
      f.open(QIODevice::ReadOnly);
      return f.readAll();
    }();
    const Result r = paysave::run(in);
    EXPECT_EQ(r.refusal, u(c.refusal));
    QFile f(in.td01Real);
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), before);  // the stored postings are never touched
    if (c.rows == 0) {
      // A refused run must leave no working copy behind.
      EXPECT_FALSE(QFile::exists(in.opinfReal));
      continue;
    }
    const auto rows = copy();
    ASSERT_EQ(rows.size(), c.rows);
    int own = 0;
    // Each comparison adds 0 or 1, giving the number of rows with the run's own mark: one when an
    // order was chosen, none when only stored rows were copied.
    for (const auto& row : rows) own += row.get("z_v").text().trimmed() == u("П");
    EXPECT_EQ(own, c.chosen ? 1 : 0);
  }
}

// lay() writes back the file removed in the previous round, so just one file is missing at a time
// and the refusal can be tied to it.
TEST_F(PaySave, MissingDepartmentFileRefusesWithItsName) {
  for (const char* f : {"bd11.dbf", "platpor/platmem9.dbf", "tsp14.dbf"}) {
    SCOPED_TRACE(f);
    docs = {doc(1, "11")};
    lines = {line(1, "1")};
    lay();
    QFile::remove(dept + "/" + f);
    const Result r = paysave::run(in);
    // The message carries the bare name: "platpor/platmem9.dbf" is reported as "platmem9.dbf".
    EXPECT_EQ(r.refusal, paysave::missingFile(QFileInfo(f).fileName()));
    EXPECT_FALSE(QFile::exists(in.opinfReal));
  }
  EXPECT_EQ(paysave::missingFile("bd11.dbf"), u("Не найден файл bd11.dbf базы бюджетного отдела."));
}

// A left-over copy with a row of 5 counts as live and is moved aside under the path in `setAside`;
// one whose row has a zero sum is simply replaced and `setAside` stays empty.
TEST_F(PaySave, LeftOverCopyWithLiveRowIsSetAsideEmptyOneReplaced) {
  for (const char* sum : {"5", "0"}) {
    SCOPED_TRACE(sum);
    opened.reset();
    // Clears the copies set aside in the earlier round, so that each round starts without them.
    for (const QString& n : QDir(db).entryList({"opinf_*"})) QFile::remove(db + "/" + n);
    docs = {doc(1, "11")};
    lines = {line(1, "1")};
    lay();
    paydocs::layTable(in.opinfReal, opinfFields(), {storedRow("", sum)});
    const Result r = paysave::run(in);
    ASSERT_EQ(r.refusal, QString());
    EXPECT_EQ(r.setAside.isEmpty(), QString::fromLatin1(sum) == "0");
    if (!r.setAside.isEmpty()) {
      EXPECT_TRUE(QFile::exists(r.setAside));
    }
    // Either way the new copy holds just the one new row; the left-over row is not carried into
    // it.
    EXPECT_EQ(copy().size(), 1u);
  }
}

// The classifier rows the new rows use arrive with the working copy, never without it.
TEST_F(PaySave, ClassifierRowsArriveOnlyWithAWorkingCopy) {
  in.localTable = [&](const QString& t) { return db + "/" + t + ".dbf"; };
  // The local `cstv` is 4 wide and the department's is 3. The row has to arrive with its values
  // intact although the two layouts differ.
  paydocs::layTable(db + "/tsp13.dbf", {DbfField::C("cstv", 4), DbfField::C("im", 40)}, {});
  paydocs::layTable(dept + "/tsp13.dbf", {DbfField::C("cstv", 3), DbfField::C("im", 40)}, {{{"cstv", "244"}, {"im", u("Закупки")}}});
  // Opens the table afresh at each call, so it shows what is on disk after the run just made.
  auto kinds = [&] {
    QStringList out;
    auto t = DbfTable::open(db + "/tsp13.dbf");
    t->scan([&](const DbfRecord& r) {
      out << r.get("cstv").text().trimmed() + "|" + r.get("im").text().trimmed();
      return true;
    });
    return out;
  };
  lines = {line(1, "4")};
  lay();
  in.chosen.clear();
  // The refused run comes first, while the department's row is already waiting, to prove that a
  // refusal brings nothing over.
  EXPECT_EQ(paysave::run(in).refusal, u("Платёжные документы не выбраны."));
  EXPECT_TRUE(kinds().isEmpty());
  docs = {doc(1, "11")};
  lay();
  const Result r = paysave::run(in);
  ASSERT_EQ(r.refusal, QString());
  EXPECT_EQ(kinds(), QStringList{u("244|Закупки")});
  EXPECT_EQ(r.classifiers.appended, 1);
}

// Purpose codes from `sdopkod`, the bank of a personal account from `bsporg1`, and the personal
// account as counterparty unless the payee's own account is kept.
TEST_F(PaySave, PurposeCodeBankOfPersonalAccountAndCounterparty) {
  in.localTable = [&](const QString& t) { return db + "/" + t + ".dbf"; };
  // Two codes fit the same pair R1 and D1; the expected result is 111, the one stored first.
  paydocs::layTable(db + "/sdopkod.dbf", {DbfField::C("dopkod", 10), DbfField::C("rasdd", 20), DbfField::C("dkd", 50)},
                    {{{"dopkod", "111"}, {"rasdd", "R1"}, {"dkd", "D1"}}, {{"dopkod", "222"}, {"rasdd", "R1"}, {"dkd", "D1"}}});
  // Both accounts have a bank here. The payee's own account is listed with 006, yet the case that
  // keeps it expects 002 from the line, so the lookup must not touch that account's bank.
  paydocs::layTable(db + "/bsporg1.dbf", {DbfField::C("nrs", 20), DbfField::C("nomb", 3)},
                    {{{"nrs", "03901000001"}, {"nomb", "005"}}, {{"nrs", "40702810000000000009"}, {"nomb", "006"}}});
  struct Case {
    bool vvvPol;
    bool payee;
    const char* nrs;
    const char* nomb;
  } cases[] = {{false, false, "03901000001", "005"}, {true, false, "40702810000000000009", "002"}, {true, true, "03901000001", "005"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vvvPol * 10 + c.payee);
    docs = {doc(1, "11")};
    Fields l = line(1, "4");
    l["rasdd"] = "R1";
    l["dkd"] = "D1";
    l["lich"] = "03901000001";
    lines = {l};
    platmem = {{{"kactchet", kChet}, {"kactbank", kBank}, {"marker", "PP"}, {"pol_ls", c.payee}}};
    in.settings.vvvPol = c.vvvPol;
    lay();
    ASSERT_EQ(paysave::run(in).refusal, QString());
    const auto rows = copy();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].get("dopkod").text().trimmed(), "111");
    EXPECT_EQ(rows[0].get("nrs").text().trimmed(), QString::fromLatin1(c.nrs));
    EXPECT_EQ(rows[0].get("nomb").text().trimmed(), QString::fromLatin1(c.nomb));
  }
}

// `st0` is the number over 100 that the name of the row's KOSGU begins with.
TEST_F(PaySave, AlternativeKosguFromTheNameOfTheCode) {
  // " 241 прочие" yields 241 in spite of the leading blank and the words after it. "099" is a
  // number but not over 100, "абв" is no number, and 229 has no record at all; these three leave
  // `st0` empty.
  paydocs::layTable(db + "/tsp14.dbf", {DbfField::C("st", 3), DbfField::C("im1", 40)},
                    {{{"st", "226"}, {"im1", " 241 прочие"}}, {{"st", "227"}, {"im1", "099"}}, {{"st", "228"}, {"im1", "абв"}}});
  auto t = DbfTable::open(db + "/tsp14.dbf");
  std::vector<paysave::Row> rows = {{{"st", "226"}}, {{"st", "227"}}, {{"st", "228"}}, {{"st", "229"}}};
  paysave::alternativeKosgu(rows, *t);
  const char* want[] = {"241", "", "", ""};
  // The index operator adds an empty value when the key is absent, so a field never set and a
  // field set to empty text both pass.
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i]["st0"].text(), want[i]) << i;
}

// Stored rows take their kinds from the first correspondence of their accounts.
TEST_F(PaySave, StoredRowsTakeTheKindsOfTheirCorrespondence) {
  // The same accounts appear with kinds 1 and 2, so the expected 1 shows that the first match
  // wins, even over the 2 and 3 already in the row.
  const std::vector<paysave::Correspondence> tsp4 = {{"A", "1", "B", "1", "", ""}, {"A", "2", "B", "2", "", ""}};
  // Accounts C and D have no correspondence. Kinds 2 and 3 are then cleared, whereas 3 and 2 are
  // left as they were.
  std::vector<paysave::Row> rows = {{{"nd", "A"}, {"nk", "B"}, {"prd", "2"}, {"prk", "3"}},
                                    {{"nd", "C"}, {"nk", "D"}, {"prd", "2"}, {"prk", "3"}},
                                    {{"nd", "C"}, {"nk", "D"}, {"prd", "3"}, {"prk", "2"}}};
  paysave::storedKinds(rows, tsp4);
  const char* want[][2] = {{"1", "1"}, {"", ""}, {"3", "2"}};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i]["prd"].text(), want[i][0]) << i;
    EXPECT_EQ(rows[i]["prk"].text(), want[i][1]) << i;
  }
}

// A chief administrator's second postings follow a chain of correspondences and stop at a pair
// the statement holds; postings between like kinds carry one code on both sides.
TEST_F(PaySave, SecondPostingsFollowTheChainAndStopAtAPresentPair) {
  // The last two values name the next pair: A/B leads to X/Y, X/Y to P/Q, and P/Q ends the chain
  // with empty names.
  const std::vector<paysave::Correspondence> tsp4 = {{"A", "2", "B", "2", "X", "Y"},
                                                    {"X", "2", "Y", "2", "P", "Q"},
                                                    {"P", "2", "Q", "2", "", ""},
                                                    {"S", "3", "T", "3", "U", "V"}};  // U/V is no correspondence
  auto pairs = [](const std::vector<paysave::Row>& rows) {
    QStringList out;
    for (const auto& r : rows) out << r.at("nd").text() + r.at("nk").text();
    return out;
  };
  paysave::Row base = {{"nd", "A"}, {"prd", "2"}, {"nk", "B"}, {"prk", "2"}, {"rasdr1", "0104"}, {"cst1", "0100"},
                       {"ist", "I"}, {"n_zap", 4}};
  std::vector<paysave::Row> rows = {base, {{"nd", "S"}, {"prd", "3"}, {"nk", "T"}, {"prk", "3"}, {"ist1", "SRC"}}};
  paysave::secondPostings(rows, tsp4);
  // New rows go behind the existing ones. S/T adds nothing, because its next pair U/V has no entry
  // of its own.
  EXPECT_EQ(pairs(rows), (QStringList{"AB", "ST", "XY", "PQ"}));
  EXPECT_FALSE(rows[2].count("n_zap"));  // the copies are new rows
  EXPECT_EQ(rows[0]["rasdr"].text(), "0104");  // the credit side's codes on both sides
  EXPECT_EQ(rows[0]["cst"].text(), "0100");
  // Copying from the credit side also clears: the base row has "I" in `ist` but nothing in `ist1`,
  // so `ist` ends up empty.
  EXPECT_EQ(rows[0]["ist"].text(), "");
  EXPECT_EQ(rows[1]["ist"].text(), "SRC");
  EXPECT_EQ(rows[1]["ist1"].text(), "SRC");
  paysave::Row present = {{"nd", "P"}, {"prd", "2"}, {"nk", "Q"}, {"prk", "2"}};
  // The first call changed the rows in place, so the list is built again from the untouched
  // `base`.
  rows = {base, present};
  paysave::secondPostings(rows, tsp4);
  // X/Y is added once, then the chain meets P/Q, which is already in the statement, and stops
  // without a second copy of it.
  EXPECT_EQ(pairs(rows), (QStringList{"AB", "PQ", "XY"}));
}

// A consolidated register stands for its members; their lines are summed by their codes, the
// first line of a group giving the document, and the register's personal account is the payee.
TEST_F(PaySave, ConsolidatedRegisterMembersSummedByCodes) {
  Fields reg = doc(10, "");
  reg["nre"] = "R7";
  reg["dre"] = QDate(2016, 3, 12);
  reg["lich"] = "03901000001";
  Fields m1 = doc(11, "1"), m2 = doc(12, "2"), m3 = doc(13, "3");
  // The members point to register 10 through `ident_sv` and have no posting date, so they can
  // enter the statement only by way of the register's date. This must happen before `docs` takes
  // its copies of them.
  for (Fields* m : {&m1, &m2, &m3}) {
    (*m)["ident_sv"] = 10;
    (*m)["dpro"] = QDate();
  }
  docs = {reg, m1, m2, m3};
  Fields other = line(12, "5", "111");
  // Three lines share their codes: 1.10 + 3 + 2.20 = 6.30, although they belong to two members.
  // The first of them belongs to order 11, which therefore gives `idtd` and `nd0`. The line with
  // `cstv` 111 forms a group of its own.
  lines = {line(11, "1.10"), line(12, "3"), line(11, "2.20"), other};
  platmem = {{{"kactchet", kChet}, {"kactbank", kBank}, {"marker", "AP"}, {"itog", 1}}};
  lay();
  const Result r = paysave::run(in);
  ASSERT_EQ(r.refusal, QString());
  const auto rows = copy();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].get("sumst").number(), money("6.30").number());
  EXPECT_EQ(rows[0].get("idtd").number().toInt64(), 11);
  EXPECT_EQ(rows[0].get("nd0").text().trimmed(), "1");
  EXPECT_EQ(rows[1].get("sumst").number(), money("5").number());
  EXPECT_EQ(rows[1].get("idtd").number().toInt64(), 12);
  for (const auto& row : rows) EXPECT_EQ(row.get("nrs").text().trimmed(), "03901000001");
  ASSERT_EQ(r.unmatched.size(), 1u);  // member 3 has no lines
  EXPECT_EQ(r.unmatched[0].ndp, "3");
  // Member 3 has no `nre`; the value reported comes from its register.
  EXPECT_EQ(r.unmatched[0].nre, "R7");
}

// The department's lines read for the month: the stored rows of the month up to the date stay,
// the new rows keep the dates of their lines.
TEST_F(PaySave, LinesReadForTheMonthKeepTheirDates) {
  auto at = [&](int m, int d, const char* sum) {
    Fields f = storedRow("", sum);
    f["dv"] = QDate(2016, m, d);
    return f;
  };
  // Of these five, 1 and 15 March stay. 20 March lies after the statement date, 28 February is in
  // another month, and the "П" row is replaced as an earlier run's own.
  stored = {at(3, 1, "1"), at(3, 15, "2"), at(3, 20, "3"), at(2, 28, "4"), storedRow("П", "9")};
  Fields a = line(1, "10"), b = line(2, "20"), c = line(3, "30");
  a["dv"] = QDate(2016, 3, 2);
  b["dv"] = kDate;
  // Outside the month, so this line gives no row although it is chosen.
  c["dv"] = QDate(2016, 4, 1);
  for (Fields* l : {&a, &b, &c}) (*l)["ndp"] = "5";
  lines = {a, b, c};
  lay();
  in.fromBd11 = true;
  in.pdp = 2;
  // Here the numbers mean records of bd11, not orders. There are no orders in this test, so lay()
  // left the selection empty and it has to be filled afterwards.
  in.chosen = {1, 2, 3};
  const Result r = paysave::run(in);
  ASSERT_EQ(r.refusal, QString());
  QStringList got;
  for (const auto& row : copy())
    got << row.get("dv").date().toString("dd.MM") + " " + row.get("sumst").number().toString() + " " + row.get("z_v").text().trimmed();
  // Stored rows come first, then the new ones, each group in its own order and not merged by date.
  // The unmarked rows end in a blank because their mark is empty.
  EXPECT_EQ(got, (QStringList{"01.03 1.00 ", "15.03 2.00 ", u("02.03 10.00 П"), u("15.03 20.00 П")}));
}

// An expense code with several sub-kinds in `borgkod` is offered with its alternatives and a
// dash row; the lowest marked sub-kind wins, nothing marked keeps the rows as matched.
TEST_F(PaySave, AmbiguousExpenseCodesAreOfferedForAChoice) {
  in.localTable = [&](const QString& t) { return db + "/" + t + ".dbf"; };
  auto code = [](const char* rasd, const char* cst, const char* pvid, const char* rasdd) {
    return Fields{{"rk", "901"}, {"rasd", rasd}, {"cst", cst}, {"cstv", "244"}, {"pvid", pvid}, {"rasdd", rasdd},
                  {"dkd", QString("D") + rasdd}, {"dopkod", "111"}};
  };
  // The sub-kinds are stored as 1, 3, 2, while the offered list is expected as 1, 2, 3, so the
  // test also proves the sorting.
  paydocs::layTable(db + "/borgkod.dbf",
                    {DbfField::C("rk", 3), DbfField::C("rasd", 5), DbfField::C("cst", 11), DbfField::C("cstv", 4),
                     DbfField::C("pvid", 5), DbfField::C("rasdd", 20), DbfField::C("dkd", 50), DbfField::C("dopkod", 10)},
                    {code("0104", "0100000000", "00001", "R1"), code("0104", "0100000000", "00003", "R3"),
                     code("0104", "0100000000", "00002", "R2"), code("0113", "0200000000", "00001", "S1")});
  struct Case {
    const char* name;
    std::vector<int> marks;  // rows of the work table marked "1"
    const char* pvid;
    const char* rasddr;
  } cases[] = {{"nothing marked", {}, "00001", "R1"}, {"two marked", {2, 1}, "00002", "R2"}, {"dash row", {3}, "00001", "R1"}};
  // Marks count from 0: {2, 1} marks sub-kinds 00003 and 00002, and the lower one wins. {3} is the
  // dash row, which has the same effect as marking nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    docs = {doc(1, "11")};
    Fields a = line(1, "1"), b = line(1, "2");
    a["pvid"] = "00001";
    b["pvid"] = "00001";
    b["rasd"] = "0113";
    b["cst"] = "0200000000";
    lines = {a, b};
    lay();
    QStringList offered;
    // Stands in for the user's choice and is called in the middle of the run. The table opened
    // here is closed when the callback returns, so the marks are in the file before the run reads
    // them.
    in.chooseCodes = [&](const QString& table) {
      auto t = DbfTable::open(table, OpenMode::Exclusive);
      t->scan([&](const DbfRecord& r) {
        QStringList parts;
        // Starts at 1 to leave out the first field; the expected lists begin with `rk`.
        for (int i = 1; i < t->fieldCount(); ++i) parts << r.get(i).text().trimmed();
        offered << parts.join('|');
        return true;
      });
      for (const int m : c.marks) {
        // Turns the zero-based mark into a record number, so mark 0 is record 1.
        DbfRecord r = t->read(static_cast<uint32_t>(m + 1));
        r.set("vybor", Value("1"));
        t->write(r);
      }
    };
    const Result r = paysave::run(in);
    ASSERT_EQ(r.refusal, QString());
    EXPECT_TRUE(r.choiceOffered);
    EXPECT_EQ(offered, (QStringList{"901|0104|0100000000|244|00001|R1|DR1", "901|0104|0100000000|244|00002|R2|DR2",
                                    "901|0104|0100000000|244|00003|R3|DR3",
                                    "---|----|----------|---|---|" + QString(20, '-') + "|" + QString(20, '-')}));
    const auto rows = copy();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].get("pvid").text().trimmed(), c.pvid);
    EXPECT_EQ(rows[0].get("rasddr").text().trimmed(), c.rasddr);
    EXPECT_TRUE(rows[0].get("rasd").text().contains(c.pvid));
    EXPECT_EQ(rows[1].get("rasddr").text().trimmed(), "S1");  // one sub-kind: matched, not offered
    // The work table offered for the choice must be gone once the run is over.
    EXPECT_FALSE(QFile::exists(db + "/qborgv.dbf"));
  }
}

// 5,000 lines with kopeck parts and multipliers 1 or 1000: the new rows sum to what an
// independent reader computes over the chosen lines, and once stored the statement in `td01`
// holds the stored rows without the earlier ones plus the new rows, to the kopeck.
TEST_F(PaySave, TotalsOfFiveThousandLinesTieOutAndSurviveTheStore) {
  // A fixed seed gives the same lines on every run and platform, so a failure can be repeated. The
  // draws below depend on their order; inserting one changes all later amounts.
  std::mt19937 rng(41);
  // Draws -1000.00 to 18999.99. The cast to a signed type comes before the subtraction; on the
  // unsigned result a small draw would wrap round to a huge number.
  auto kopecks = [&] { return Value(Decimal::fromInt(static_cast<int64_t>(rng() % 2000000) - 100000, 2)); };
  for (int d = 1; d <= 60; ++d) {
    Fields f = doc(d, QString::number(d).toLatin1().constData());
    // Takes out 10 of the 60 orders. lay() still puts them into the selection, so the run itself
    // has to drop them by their date.
    if (d % 6 == 0) f["dpro"] = QDate(2016, 3, 16);  // posted for another day
    docs.push_back(f);
  }
  for (int i = 0; i < 5000; ++i) {
    Fields l = line(1 + i % 60, "0");
    l["sum1"] = kopecks();
    l["sum2"] = kopecks();
    l["sum3"] = rng() % 4 == 0 ? kopecks() : Value(Decimal());
    l["sum4"] = rng() % 8 == 0 ? kopecks() : Value(Decimal());
    l["edizm"] = rng() % 5 == 0 ? 1000 : 1;
    lines.push_back(l);
  }
  stored = {storedRow("", "100.01"), storedRow("П", "999.99"), storedRow("", "-0.02")};
  for (int i = 0; i < 3; ++i) stored[i]["n_zap"] = i + 1;
  lay();
  const Result r = paysave::run(in);
  ASSERT_EQ(r.refusal, QString());
  Decimal added, all;
  std::vector<DbfRecord> written;
  const std::vector<DbfRecord> rows = copy();  // `written` points into this opening of the copy
  for (const DbfRecord& row : rows) {
    if (row.get("z_v").text().trimmed() == u("П")) added += row.get("sumst").number();
    all += row.get("sumst").number();
    if (!row.get("sumst").number().isZero()) written.push_back(row);
  }
  // Reads the same two files without the code under test. Numbers are parsed as Decimal, because
  // floats would lose kopecks over thousands of lines, and the total is printed as a whole number
  // of kopecks.
  const test::ProcessResult py = test::runPython(QStringLiteral(R"(
import sys, datetime
from decimal import Decimal
from dbfread import DBF, FieldParser
class Exact(FieldParser):
    def parseN(self, field, data):
        t = data.strip().decode('ascii')
        return Decimal(t) if t else Decimal(0)
day = datetime.date(2016, 3, 15)
chosen = {(int(d['IDENT']), d['MARKER'].strip()) for d in DBF(sys.argv[1], parserclass=Exact) if d['DPRO'] == day}
total = 0
for l in DBF(sys.argv[2], parserclass=Exact):
    if (int(l['SCST']), l['MARKER'].strip()) in chosen:
        total += int((l['SUM1'] + l['SUM2'] + l['SUM3'] + l['SUM4']) * l['EDIZM'] * 100)
print(total)
)"),
                                                 {dept + "/platpor/tplat.dbf", dept + "/bd11.dbf"});
  // If the script failed, its empty output would be read as 0 and the next check would report a
  // wrong total instead of the real cause.
  ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
  EXPECT_EQ(added, Decimal::fromInt(py.out.trimmed().toLongLong(), 2));
  // The unmarked stored rows give 100.01 - 0.02 = 99.99. The stored 999.99 bears "П" and must not
  // be counted.
  EXPECT_EQ(all, added + money("99.99").number());
  EXPECT_EQ(r.added + r.stored, static_cast<int>(rows.size()));

  ServerWrite w;
  w.td01 = in.td01Real;
  // Date, account and bank name the part of the statement that the write replaces. All three must
  // match the stored rows, or the old postings would remain beside the new ones.
  w.del.rdvis = w.del.rdv = kDate;
  w.del.chet = kChet;
  w.del.nbank = kBank;
  ASSERT_EQ(writeServer(w, written), Written::Stored) << w.error.toStdString();
  Decimal inTd01;
  auto t = DbfTable::open(in.td01Real);
  t->scan([&](const DbfRecord& row) {
    // A deleted DBF record stays in the file with a mark, so it has to be passed over. Counting
    // the three replaced rows would put the sum 1099.98 too high.
    if (!row.deleted() && row.get("dv").date() == kDate) inTd01 += row.get("sumst").number();
    return true;
  });
  EXPECT_EQ(inTd01, all);
}

}  // namespace
}  // namespace orve::statement
