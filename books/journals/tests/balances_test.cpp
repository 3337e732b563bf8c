// Journal 1, the balances of inter-budget transfers: the account rules of both kinds of database,
// the lists, the opening balances and their question, money in transit, the shortening of
// transfer codes, the order and totals, the sums against generated postings and payments, and
// the browse with its title, columns and buttons.
#include "books/journals/balances.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <random>

#include "books/journals/frame.h"
#include "books/journals/tests/fixture.h"
#include "platform/core/paths.h"
#include "platform/report/form.h"
#include "platform/report/printing.h"
#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/expcodes.h"

namespace orve::books::journals {
namespace {

using balances::Options;
using balances::Result;
using test::Row;
using test::s;

// Revenue codes: group, kind of transfer at 4-8, KOSGU group at 18-19.
const char* const C202 = "00020229999050000150";
const char* const C219 = "00021960010050000150";
const char* const C218 = "00021860010050000150";
// Later tests compare these constants with `!=`, which compares pointers. That works because their
// arrays hold the very same pointers; a copy of the text would count as a different code.
const char* const CDOT = "00020215001050000150";  // "20215": a dotation from 2017
const char* const C201 = "00020201001050000150";  // "20201": a dotation before 2017
// It has the same kind of transfer as `C202`, so a different result for the two comes from the
// KOSGU group.
const char* const C180 = "00020229999050000180";  // KOSGU group "18"
const char* const DKD = "053-21-0001";

// The folders of these tests are real paths: no install root left by an earlier test.
const char* installRootless(const char* vidbud) {
  // `J1` calls this in its base-class initialiser, so the root is cleared before `PageFixture` is
  // constructed; the argument is just passed through.
  paths::setInstallRoot(QString());
  return vidbud;
}

// Postings pile up in `td` and reach the disk when `compute` writes them, so one test can run the
// same postings under several options.
struct J1 : test::PageFixture {
  std::vector<Row> td;
  explicit J1(const char* vidbud = "1") : PageFixture(installRootless(vidbud)) {
    // One name is needed from the start: with an empty `tsp17` the run stops with a message, as
    // `OpeningBalances` checks.
    names({{DKD, "Субсидия"}});
    // These are globals of the program; clearing them keeps the department folder of an earlier
    // test out of this one.
    shell::vvvput = QString();
    shell::usl_ustic = QString();
  }
  void names(std::vector<std::pair<const char*, const char*>> rows) {
    std::vector<Row> r;
    for (auto& [k, n] : rows) r.push_back({{"dkd", s(k)}, {"im", s(n)}});
    test::writeTable(db.file("tsp17.dbf"), {DbfField::C("dkd", 50), DbfField::C("im", 100)}, r);
  }
  // A posting of 2021 (or of the date given) of 100.00.
  void post(Row r) {
    // Defaults fill in missing keys alone. A row that gives `dv` as an invalid date keeps it,
    // which is how a later test makes postings with a blank date.
    if (!r.count("dv")) r["dv"] = QDate(2021, 3, 10);
    if (!r.count("sumst")) r["sumst"] = test::d("100.00");
    td.push_back(r);
  }
  Options opts(int year = 2021) const {
    Options o;
    o.vidbud = shell::vidbud.get();
    o.year = year;
    o.from = QDate(year, 1, 1);
    o.to = QDate(year, 12, 31);
    return o;
  }
  Result compute(const Options& o) {
    // The table is written anew from all of `td` on each call, and it stays there, so
    // `balances::trace` called afterwards reads the same postings.
    test::writeTable(db.file("td01.dbf"), statement::td01Fields(), td);
    return balances::compute(o);
  }
};

// The detail row of a code key (not a total), or nullptr.
const balances::Row* detail(const Result& r, const QString& code) {
  for (const auto& x : r.rows)
    if (x.rasdd == code && !x.dkd.contains(QStringLiteral("ИТОГО"))) return &x;
  return nullptr;
}
const balances::Row* detail(const Result& r, const char* code) { return detail(r, s(code)); }
const balances::Row& grand(const Result& r) {
  for (const auto& x : r.rows)
    if (x.nn == "10" && x.rasdd == "ИТОГО" && x.dkd.isEmpty()) return x;
  // A missing total is recorded as a failure and a blank row is returned, so the caller's
  // comparisons still run instead of using a null reference.
  static balances::Row none;
  ADD_FAILURE() << "no grand total";
  return none;
}

// Each case is a single posting of 100.00, and the table tells which code it lands under, in which
// column and with which sign. Year 0 means that the rule holds in both 2020 and 2021.
TEST(Journal1, PostingRules) {
  struct Case {
    const char* name;
    const char* vidbud;
    int year;
    bool kosgu151;
    Row row;
    const char* code;  // the row it lands in
    const char* prix;
    const char* kas;
  };
  const std::vector<Case> cases = {
      {"1: debit 202 is a receipt under the credit key", "1", 0, true,
       {{"nd", s("120211510")}, {"nk", s("140110151")}, {"rasdd1", s(C202)}, {"dkd1", s(DKD)}}, C202, "100.00", "0"},
      {"1: credit 202 on a 202 code is a refund", "1", 0, true,
       {{"nd", s("140110151")}, {"nk", s("120211510")}, {"rasdd", s(C202)}, {"dkd", s(DKD)}}, C202, "-100.00", "0"},
      {"1: credit 202 on a 219 code with KOSGU 15 is a disposal", "1", 0, true,
       {{"nd", s("140110151")}, {"nk", s("120211510")}, {"rasdd", s(C219)}, {"dkd", s(DKD)}}, C219, "0", "100.00"},
      {"218 on the debit side with 20551 is a receipt", "1", 0, true,
       {{"nd", s("120551000")}, {"nk", s("140110151")}, {"rasdd", s(C218)}, {"dkd", s(DKD)}}, C218, "100.00", "0"},
      {"218 on the credit side with 20561 is a disposal", "2", 0, true,
       {{"nd", s("140110151")}, {"nk", s("120561000")}, {"rasdd1", s(C218)}, {"dkd1", s(DKD)}}, C218, "0", "100.00"},
      {"2 of 2020, 151 ticked: 4014015 against 4011015 is a disposal", "2", 2020, true,
       {{"nd", s("140140151")}, {"nk", s("140110151")}, {"rasdd", s(C202)}, {"dkd", s(DKD)}}, C202, "0", "100.00"},
      {"2 of 2020, 151 ticked: the reverse is a reversal", "2", 2020, true,
       {{"nd", s("140110151")}, {"nk", s("140140151")}, {"rasdd1", s(C202)}, {"dkd1", s(DKD)}}, C202, "0", "-100.00"},
      {"2 of 2021, 151 unticked: 30305 against 21002 is a disposal", "2", 2021, false,
       {{"nd", s("130305000")}, {"nk", s("121002000")}, {"rasdd", s(C202)}, {"dkd", s(DKD)}}, C202, "0", "100.00"},
  };
  for (const Case& c : cases)
    for (int year : {2020, 2021}) {
      if (c.year && c.year != year) continue;
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(year));
      // A new fixture for each case and year, so that no posting of the previous case is left in
      // `td`.
      J1 x(c.vidbud);
      Row r = c.row;
      r["dv"] = QDate(year, 3, 10);
      x.post(r);
      Options o = x.opts(year);
      o.kosgu151 = c.kosgu151;
      const Result res = x.compute(o);
      const balances::Row* row = detail(res, c.code);
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->prix, test::d(c.prix));
      EXPECT_EQ(row->kas, test::d(c.kas));
      int details = 0;
      // Counts the detail rows of the three groups without their totals. Exactly one shows that
      // the posting did not also land under a second code or transfer code.
      for (const auto& y : res.rows) details += y.nn == "01" || y.nn == "04" || y.nn == "07" ? (y.dkd != "ИТОГО") : 0;
      EXPECT_EQ(details, 1);
    }
}

TEST(Journal1, ReturnedNeed) {
  J1 x("2");
  // A reclassification, then a recognition of half under the code it gave a receipt to, and one
  // under a code it did not.
  x.post({{"nd", s("130305000")}, {"nk", s("140140151")}, {"rasdd", s(C219)}, {"dkd", s(DKD)}, {"rasdd1", s(C202)}, {"dkd1", s(DKD)}});
  x.post({{"nd", s("140140151")}, {"nk", s("130305000")}, {"rasdd", s(C202)}, {"dkd", s(DKD)}, {"rasdd1", s(C219)},
          {"dkd1", s(DKD)}, {"sumst", test::d("40.00")}});
  // `C180` had no receipt from a reclassification, so there is nothing to reduce: no row may
  // appear, not even one of -7.00.
  x.post({{"nd", s("140140151")}, {"nk", s("130305000")}, {"rasdd", s(C180)}, {"dkd", s(DKD)}, {"rasdd1", s(C219)},
          {"dkd1", s(DKD)}, {"sumst", test::d("7.00")}});
  Options o = x.opts(2021);
  // Unticked, KOSGU group "18" is admitted as well, so the missing `C180` row cannot be put down
  // to the KOSGU list.
  o.kosgu151 = false;
  const Result r = x.compute(o);
  ASSERT_TRUE(detail(r, C219) && detail(r, C202));
  // The two recognitions name `C219` on their credit side but leave its disposal alone. The 40.00
  // comes off the receipt of `C202`: 100.00 - 40.00 = 60.00.
  EXPECT_EQ(detail(r, C219)->kas, test::d("100.00"));
  EXPECT_EQ(detail(r, C202)->prix, test::d("60.00"));
  EXPECT_EQ(detail(r, C180), nullptr);  // no receipt from a reclassification there
}

// One flag drives two options with opposite effects: ticked, the dotation appears and the "18"
// code goes; unticked, it is the other way round.
TEST(Journal1, DotationAndKosguLists) {
  for (int year : {2016, 2021}) {
    for (bool ticked : {false, true}) {
      SCOPED_TRACE(std::to_string(year) + (ticked ? " ticked" : ""));
      J1 x;
      // The dotation's code depends on the year, so the year decides which of the two constants is
      // posted.
      const char* dot = year < 2017 ? C201 : CDOT;
      const QDate dv(year, 3, 10);
      x.post({{"dv", dv}, {"nd", s("120211510")}, {"nk", s("140110151")}, {"rasdd1", s(dot)}, {"dkd1", s(DKD)}});
      x.post({{"dv", dv}, {"nd", s("120211510")}, {"nk", s("140110151")}, {"rasdd1", s(C180)}, {"dkd1", s("053-21-000*2")}});
      // The opening balance sits on the dotation's own code, so unticked there must be no row for
      // it in spite of both a balance and a receipt.
      test::writeTable(x.db.file("tsp2n.dbf"), {DbfField::C("rasd", 20), DbfField::C("dkd", 50), DbfField::N("ost0", 16, 2), DbfField::C("ur_kod", 2), DbfField::C("im", 100)},
                       {{{"rasd", s(dot)}, {"dkd", s(DKD)}, {"ost0", test::d("5.00")}}});
      Options o = x.opts(year);
      o.dotation = ticked;
      o.kosgu151 = ticked;  // unticked: KOSGU groups 18, 13, 12 besides 15
      const Result r = x.compute(o);
      const balances::Row* d = detail(r, dot);
      EXPECT_EQ(d != nullptr, ticked);
      if (d) {
        EXPECT_EQ(d->ost0, test::d("5.00"));
        EXPECT_EQ(d->prix, test::d("100.00"));
      }
      const balances::Row* k = detail(r, C180);
      EXPECT_EQ(k != nullptr, !ticked);
      if (k) {
        EXPECT_EQ(k->dkd, "053-21-0002");  // "*" removed
      }
    }
  }
  // The administrator part: "000", of the code with Check4, of the transfer code with Check2.
  for (int mode = 0; mode < 3; ++mode) {
    J1 x;
    // The revenue code begins with "921" and the transfer code with "777", so the first three
    // characters of the resulting key tell which source was used.
    x.post({{"nd", s("120211510")}, {"nk", s("140110151")}, {"rasdd1", s("92120229999050000150")}, {"dkd1", s("777-21")}});
    Options o = x.opts();
    o.adm = mode == 1;
    o.admFromDkd = mode == 2;
    const Result r = x.compute(o);
    const char* want[] = {"00020229999050000150", "92120229999050000150", "77720229999050000150"};
    EXPECT_NE(detail(r, want[mode]), nullptr) << mode;
  }
}

struct Ved {
  const char* ndnk;
  const char* bk;
  const char* dkd;
  const char* ost0;
};
// `withDkd` false leaves out the column itself, not just its values; the 2018 case needs that to
// bring up the question.
void writeVed(J1& x, const std::vector<Ved>& rows, bool withDkd = true) {
  std::vector<DbfField> f{DbfField::C("ndnk", 20), DbfField::C("ved", 3), DbfField::C("bk", 30), DbfField::N("ost0", 16, 2)};
  if (withDkd) f.push_back(DbfField::C("dkd", 50));
  std::vector<Row> r;
  for (const Ved& v : rows) {
    Row row{{"ndnk", s(v.ndnk)}, {"bk", s(v.bk)}, {"ost0", test::d(v.ost0)}};
    if (withDkd) row["dkd"] = s(v.dkd);
    r.push_back(row);
  }
  test::writeTable(x.db.file("ispol/ved00.dbf"), f, r);
}

TEST(Journal1, OpeningBalances) {
  {  // tsp2n without ost0: none, no message.
    J1 x;
    x.post({{"nd", s("120211510")}, {"nk", s("140110151")}, {"rasdd1", s(C202)}, {"dkd1", s(DKD)}});
    // The table has no `ost0` column at all. The receipt is there so that a row exists whose
    // opening balance can be read.
    test::writeTable(x.db.file("tsp2n.dbf"), {DbfField::C("rasd", 20), DbfField::C("dkd", 50)}, {{{"rasd", s(C202)}, {"dkd", s(DKD)}}});
    const Result r = x.compute(x.opts());
    EXPECT_EQ(detail(r, C202)->ost0, Decimal());
    EXPECT_TRUE(x.ui.questions().empty());
  }
  for (bool yes : {false, true}) {  // 2018 without dkd in ved00: the question
    J1 x("2");
    writeVed(x, {{"1 205 51 000", "2 02 29999 05 0000 150", "", "-3.00"}}, false);
    // The answer is queued before the run because the question is asked in the middle of
    // `compute`.
    x.ui.answer(yes ? ui::Answer::Yes : ui::Answer::No);
    const Result r = x.compute(x.opts(2018));
    ASSERT_EQ(x.ui.questions().size(), 1u);
    EXPECT_EQ(x.ui.questions()[0].text, s("В остаткаx по ведомости не разнесены коды трансфертов по счетам 120551000, 120561000"));
    EXPECT_EQ(x.ui.questions()[0].title, s("Продолжить?"));
    EXPECT_EQ(r.stop, yes ? Result::Stop::none : Result::Stop::declined);
  }
  {  // From 2021: 303 05 by its absolute value, 205 on "2 02" as stored.
    J1 x("2");
    // The 303 05 row goes from -4.00 to 4.00, while the 205 row stays at -6.00. The last row has
    // the same revenue code but no transfer code; its -9.00 must not be added, which would give
    // -15.00.
    writeVed(x, {{"1 303 05 000", "2 19 60010 05 0000 150", DKD, "-4.00"},
                 {"1 205 51 000", "2 02 29999 05 0000 150", DKD, "-6.00"},
                 {"1 205 51 000", "2 02 29999 05 0000 150", "", "-9.00"}});
    const Result r = x.compute(x.opts(2021));
    EXPECT_TRUE(x.ui.questions().empty());
    ASSERT_TRUE(detail(r, C219) && detail(r, C202));
    EXPECT_EQ(detail(r, C219)->ost0, test::d("4.00"));
    EXPECT_EQ(detail(r, C202)->ost0, test::d("-6.00"));
    // There are no postings, so the closing remainder equals the opening balance.
    EXPECT_EQ(detail(r, C202)->ost1, test::d("-6.00"));
  }
  {  // An empty tsp17: the message, no browse.
    J1 x;
    // Overwrites the name table made by the constructor with one that has no records.
    x.names({});
    x.post({{"nd", s("120211510")}, {"nk", s("140110151")}, {"rasdd1", s(C202)}, {"dkd1", s(DKD)}});
    const Result r = x.compute(x.opts());
    EXPECT_EQ(r.stop, Result::Stop::noNames);
    ASSERT_EQ(x.ui.questions().size(), 1u);
    EXPECT_EQ(x.ui.questions()[0].text,
              s("В классификаторе кодов доп.классификации доходов нет записей. Выполните обновление классификатора"));
    EXPECT_EQ(x.ui.questions()[0].title, s("Внимание"));
  }
}

TEST(Journal1, MoneyInTransit) {
  // The reference day is the last working day of the month before: for 15 February it steps back
  // from Sunday the 31st to Friday the 29th. January has none, so the date is invalid.
  EXPECT_EQ(balances::referenceDay(QDate(2021, 2, 15)), QDate(2021, 1, 29));  // 31 January 2021 is a Sunday
  EXPECT_EQ(balances::referenceDay(QDate(2020, 3, 2)), QDate(2020, 2, 28));   // 29 February 2020 is a Saturday
  EXPECT_FALSE(balances::referenceDay(QDate(2021, 1, 20)).isValid());
  J1 x;
  // The dispatches are dated 29 January, the reference day of the February arrivals. They carry
  // the codes; the arrivals below have none and must get theirs from a dispatch.
  const auto dispatch = [&](const char* code, const char* sum) {
    x.post({{"dv", QDate(2021, 1, 29)}, {"nd", s("120212000")}, {"nk", s("140110151")}, {"rasdd1", s(code)}, {"dkd1", s(DKD)},
            {"sumst", test::d(sum)}});
  };
  const auto arrival = [&](QDate dv, const char* sum) {
    x.post({{"dv", dv}, {"nd", s("140110151")}, {"nk", s("120212000")}, {"sumst", test::d(sum)}});
  };
  // The order matters: of two dispatches with the same day and amount the first posted gives its
  // code.
  dispatch(C202, "500.00");
  dispatch(C219, "500.00");  // a second dispatch of that day and amount serves nobody
  arrival(QDate(2021, 2, 3), "500.00");
  arrival(QDate(2021, 2, 9), "500.00");   // one dispatch serves two arrivals
  arrival(QDate(2021, 2, 4), "500.01");   // a kopeck different
  arrival(QDate(2021, 1, 30), "500.00");  // in January
  arrival(QDate(2021, 3, 3), "300.00");   // no dispatch
  Options o = x.opts();
  o.transit = true;
  const Result r = x.compute(o);
  ASSERT_NE(detail(r, C202), nullptr);
  // Two arrivals of 500.00 matched, on 3 and 9 February. The dispatch is no receipt itself, which
  // would make 1500.00, and the other three arrivals find no match.
  EXPECT_EQ(detail(r, C202)->prix, test::d("1000.00"));
  EXPECT_EQ(detail(r, C219), nullptr);
}

TEST(Journal1, TransferCodes) {
  // `a` and `b` differ in their last four characters, so any shortening below merges them into one
  // row. `fed` has dots and 30 characters, so it shows whether the federal form is cut by a rule
  // of its own.
  const QString a = s("053-21-0001-00000-21 251 0001"), b = s("053-21-0001-00000-21 251 0002");
  const QString fed = s("053.21.0001.000000000000000001");
  const auto run = [&](bool full, bool federal, bool noCode, const char* vidbud) {
    J1 x(vidbud);
    const bool two = std::string(vidbud) == "2";
    // In kind "2" a receipt is money on 21002 against 20551, in kind "1" money on 202, so the
    // accounts change with the kind while the codes stay.
    for (const QString& k : {a, b, fed})
      x.post({{"nd", two ? s("121002150") : s("120211510")}, {"nk", two ? s("120551000") : s("140110151")}, {"rasdd1", s(C202)},
              {"dkd1", k}});
    test::writeTable(x.db.file("tsp2n.dbf"), {DbfField::C("rasd", 20), DbfField::C("im", 100)}, {{{"rasd", s(C202)}, {"im", s("Код")}}});
    Options o = x.opts();
    o.fullCode = full;
    o.federal = federal;
    o.noCode = noCode;
    QStringList codes;
    const Result r = x.compute(o);
    // Section "01" includes the code's total row, which is why the expected lists end with the
    // total's label.
    for (const auto& y : r.rows)
      if (y.nn == "01") codes << y.dkd;
    return std::make_pair(codes, r);
  };
  // The full form keeps 24 characters of `a` and `b` and all 30 of `fed`. The short form cuts both
  // to 23, and the federal option, as expected below, cuts `fed` alone to 23.
  EXPECT_EQ(run(true, false, false, "1").first, (QStringList{s("053-21-0001-00000-21 251"), fed, s("ИТОГО")}));
  EXPECT_EQ(run(false, false, false, "1").first,
            (QStringList{s("053-21-0001-00000-21 25"), fed.left(23), s("ИТОГО")}));
  EXPECT_EQ(run(false, true, false, "1").first,
            (QStringList{s("053-21-0001-00000-21 251"), fed.left(23), s("ИТОГО")}));
  // Without transfer codes in kind "2": one row per code, named from tsp2n, no code totals.
  const auto [codes, r] = run(false, false, true, "2");
  // A single blank entry means that the three postings fell into one row and that no total row for
  // the code follows it.
  EXPECT_EQ(codes, QStringList{QString()});
  EXPECT_EQ(detail(r, C202)->im, s("Код"));
  for (const auto& y : r.rows) EXPECT_TRUE(y.nn != "10" || y.dkd.isEmpty()) << y.dkd.toStdString();
}

TEST(Journal1, OrderTotalsAndRounding) {
  J1 x;
  const auto receipt = [&](const char* code, const char* dkd, const char* sum) {
    x.post({{"nd", s("120211510")}, {"nk", s("140110151")}, {"rasdd1", s(code)}, {"dkd1", s(dkd)}, {"sumst", test::d(sum)}});
  };
  // The "219" receipt is posted first on purpose: the expected order must come from sorting and
  // not from the order of the postings.
  receipt(C219, "053-2", "1049.99");
  receipt(C202, "053-1", "1049.99");
  receipt(C202, "054-1", "1049.99");
  x.post({{"nd", s("120551000")}, {"nk", s("140110151")}, {"rasdd", s(C218)}, {"dkd", s("053-1")}, {"sumst", test::d("2000.00")}});
  Options o = x.opts();
  // In thousands with one decimal 1049.99 shows as 1.0, just under the point where it would become
  // 1.1, so rounding before and after adding gives different totals.
  o.rub = 1000;
  o.sp2 = 1;
  const Result r = x.compute(o);
  QStringList order;
  for (const auto& y : r.rows) order << y.nn + "|" + y.rasdd.left(6) + "|" + y.dkd;
  // Sections 01, 04 and 07 hold the details with their code totals, 03, 06 and 09 the group
  // totals. Section 10 starts with the grand total and then lists, under each three-character
  // beginning, the transfer codes that have it.
  EXPECT_EQ(order, (QStringList{"01|000202|053-1", "01|000202|054-1", "01|000202|ИТОГО", "03||ИТОГО по 202", "04|000218|053-1",
                                "04|000218|ИТОГО", "06||ИТОГО по 218", "07|000219|053-2", "07|000219|ИТОГО", "09||ИТОГО по 219",
                                "10|ИТОГО|", "10|ИТОГО|053", "10|ИТОГО|053-1", "10|ИТОГО|053-2", "10|ИТОГО|054", "10|ИТОГО|054-1"}));
  // An index from 0: ten rows come before the grand total, and the browse opens on it.
  EXPECT_EQ(r.start, 10);
  EXPECT_EQ(r.rows[0].prix, test::d("1.0"));
  EXPECT_EQ(r.rows[2].prix, test::d("2.0"));  // over the rounded rows, not 2.1
  // 1.0 + 1.0 + 1.0 + 2.0; the exact sum 5149.97 would have shown as 5.1.
  EXPECT_EQ(grand(r).prix, test::d("5.0"));
  for (const auto& y : r.rows)
    if (y.dkd.contains("ИТОГО") || y.rasdd == "ИТОГО") continue;
    else EXPECT_EQ(y.ost1, y.ost0 + y.prix - y.kas);  // here the rounded parts make the exact remainder

  // The table of the browse and its report form: every row printed, one sheet wide.
  balances::writeTable(r);
  // The table is read back from the workstation folder, so the checks see what was really written.
  auto t = DbfTable::open(x.station.file("q29.dbf"));
  ASSERT_EQ(t->recordCount(), r.rows.size());
  const report::ReportForm f = report::loadForm(report::findForm(QStringLiteral(ORVE_JOURNALS_FORMS), QStringLiteral("veddkd")));
  // Each column of the form must name a field of the table, otherwise it would have nothing to
  // print.
  for (const report::Column& c : f.columns) EXPECT_GE(t->fieldIndex(c.value), 0) << c.value.toStdString();
  report::RenderOptions opt;
  // The title variables are set by hand because no journal run has filled them here.
  opt.vars[QStringLiteral("zag")] = QStringLiteral("Журнал остатков межбюджетных трансфертов ");
  opt.vars[QStringLiteral("zag1")] = QStringLiteral("за период с 01/01/2021 по 31/12/2021 . ");
  opt.vars[QStringLiteral("prub")] = QStringLiteral("(В тыс.руб.)");
  const report::PrintResult printed = report::printToPdf(f, *t, opt, x.station.file("veddkd.pdf"));
  EXPECT_TRUE(printed.printed);
  EXPECT_EQ(printed.rows, static_cast<int>(r.rows.size()));
  EXPECT_EQ(printed.columnPages, 1);
}

// The same postings in thousands at 0, 3 and 5 decimals: at 5 every amount is exact; at fewer
// each row's amount is the exact one rounded, its remainders included (made from the exact
// amounts, not from the rounded parts), and each total is the sum of the rows it covers as
// shown. The table keeps every decimal within the widest number field.
TEST(Journal1, EveryNumberOfDecimalsRoundsTheSameExactRows) {
  J1 x;
  // A fixed seed repeats the same postings in each run, so a failure can be reproduced.
  std::mt19937 rng(151);
  const char* codes[] = {C202, C219};
  const char* dkds[] = {"053-1", "053-2", "054-1"};
  // Makes the amount from whole kopecks through text, with no floating point: 5 becomes "0.05",
  // 12345 becomes "123.45".
  const auto money = [](int64_t k) { return *Decimal::parse(QString::number(k / 100) + "." + QString::number(k % 100).rightJustified(2, '0')); };
  for (int i = 0; i < 200; ++i) {
    const int64_t k = 1 + int64_t(rng() % 100000000);
    const char* code = codes[rng() % 2];
    const char* dkd = dkds[rng() % 3];
    if (rng() % 2)
      x.post({{"nd", s("120211510")}, {"nk", s("140110151")}, {"rasdd1", s(code)}, {"dkd1", s(dkd)}, {"sumst", money(k)}});
    else
      x.post({{"nd", s("140110151")}, {"nk", s("120211510")}, {"cstv", s("001")}, {"rasddr", s(code)}, {"dkdr", s(dkd)},
              {"sumst", money(k)}});
  }
  Options o = x.opts();
  // One kopeck in thousands is 0.00001, so five decimals hold each amount exactly and that result
  // can serve as the measure for the others.
  o.rub = 1000;
  std::map<int, Result> at;
  for (int d : {5, 3, 0}) {
    o.sp2 = d;
    at[d] = x.compute(o);
  }
  const Result& exact = at[5];
  const auto columns = [](const balances::Row& y) { return std::array<Decimal, 6>{y.ost0, y.prix, y.sumf, y.kas, y.ost, y.ost1}; };
  const auto isDetail = [](const balances::Row& y) {
    return (y.nn == "01" || y.nn == "04" || y.nn == "07") && !y.dkd.contains("ИТОГО");
  };
  int rounded = 0;  // rows whose remainder differs from the one of the rounded parts
  for (int d : {0, 3, 5}) {
    const Result& r = at[d];
    ASSERT_EQ(r.rows.size(), exact.rows.size()) << d;
    std::array<Decimal, 6> sum{};
    for (size_t i = 0; i < r.rows.size(); ++i) {
      const balances::Row& y = r.rows[i];
      // Rows are compared by position, so the number of decimals must not change the order; the
      // keys are checked before the amounts.
      ASSERT_EQ(y.rasdd + y.dkd, exact.rows[i].rasdd + exact.rows[i].dkd) << d;
      if (!isDetail(y)) continue;
      const auto want = columns(exact.rows[i]), got = columns(y);
      for (size_t c = 0; c < got.size(); ++c) {
        // The expected cell is the exact one rounded once. This covers `ost` and `ost1` too, which
        // would differ here if they were made from rounded parts.
        EXPECT_EQ(got[c], want[c].round(d)) << d << " row " << i << " column " << c;
        sum[c] += got[c];
      }
      // Such rows are what the test is about; they are counted so that the data is known to
      // contain some.
      if (y.ost1 != y.ost0 + y.prix - y.kas) ++rounded;
    }
    const auto total = columns(grand(r));
    for (size_t c = 0; c < total.size(); ++c) EXPECT_EQ(total[c], sum[c]) << d << " column " << c;
    // The table of the browse as another program reads it.
    balances::writeTable(r);
    // The file is read by `dbfread` in Python, independently of the program's own table code, so a
    // header that only our reader accepts would show up.
    const auto py = orve::test::runPython(R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding='cp1251')
print(','.join('%s:%d.%d' % (f.name.lower(), f.length, f.decimal_count) for f in t.fields if f.type == 'N'))
print(len(list(t)))
)", {x.station.file("q29.dbf")});
    ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
    // Expected length and decimals of the six amount fields. `arg` replaces all the `%1` marks at
    // once, so one value stands for each field.
    const QString w = d == 5 ? "20.5" : d == 3 ? "19.3" : "18.0";
    EXPECT_EQ(py.out.section('\n', 0, 0), QString("ost0:%1,prix:%1,sumf:%1,kas:%1,ost:%1,ost1:%1").arg(w)) << d;
    EXPECT_EQ(py.out.section('\n', 1, 1).toInt(), static_cast<int>(r.rows.size())) << d;
  }
  EXPECT_GT(rounded, 0);  // the postings do make remainders the rounded parts would miss
}

TEST(Journal1, GeneratedPostingsAndPayments) {
  J1 x;
  orve::test::TempDir dep;
  shell::vvvput = dep.path();
  std::mt19937 rng(11);
  const char* codes[] = {C202, C219, C218, CDOT};
  const char* dkds[] = {"053-1", "053-2", "054-1"};
  // The expected sums are kept in whole kopecks and worked out from the generator's choices, apart
  // from the `Decimal` arithmetic under test.
  int64_t prix = 0, kas = 0, sumf = 0;
  std::map<QString, int64_t> perCode;
  const auto money = [](int64_t k) { return *Decimal::parse(QString::number(k / 100) + "." + QString::number(k % 100).rightJustified(2, '0')); };
  for (int i = 0; i < 20000; ++i) {
    const int64_t k = 1 + int64_t(rng() % 1000000);
    const char* code = codes[rng() % 4];
    const char* dkd = dkds[rng() % 3];
    const QDate dv = QDate(2021, 1, 1).addDays(int(rng() % 400));  // some after the period
    // Offsets run from 0 to 399 days, and those from 365 on fall in 2022, outside the period. The
    // dotation is left out of the expected sums for receipts, disposals and payments alike.
    const bool in = dv.year() == 2021 && code != CDOT;
    if (rng() % 2) {  // a receipt (218 is not one)
      x.post({{"dv", dv}, {"nd", s("120211510")}, {"nk", s("140110151")}, {"rasdd1", s(code)}, {"dkd1", s(dkd)}, {"sumst", money(k)}});
      // The comma keeps both additions under the one `if`. "218" is left out here because this
      // account pair makes no receipt for it, while the disposals below do count it.
      if (in && code != C218) prix += k, perCode[s(code)] += k;
    } else {  // a disposal under the expense side
      x.post({{"dv", dv}, {"nd", s("140110151")}, {"nk", s("120211510")}, {"cstv", s("001")}, {"rasddr", s(code)},
              {"dkdr", s(dkd)}, {"sumst", money(k)}});
      if (in) kas += k;
    }
  }
  // Operation "02" is marked "-" in `pr` and account "40202" is marked "-" in `pbank`; payments
  // with either must not count.
  test::writeTable(dep.file("bsp9.dbf"), {DbfField::C("vo", 3), DbfField::C("prvd", 2), DbfField::C("pr", 1)},
                   {{{"vo", s("01")}}, {{"vo", s("02")}, {"pr", s("-")}}});
  test::writeTable(dep.file("bchet.dbf"), {DbfField::C("chet", 20), DbfField::C("nomb", 3), DbfField::C("pbank", 1)},
                   {{{"chet", s("40201")}, {"nomb", s("001")}}, {{"chet", s("40202")}, {"nomb", s("001")}, {"pbank", s("-")}}});
  std::vector<Row> pays;
  for (int i = 0; i < 2000; ++i) {
    // Four parts of one payment in kopecks, the third kept at zero; the journal must add all four.
    const int64_t k[4] = {int64_t(rng() % 100000), int64_t(rng() % 100), 0, int64_t(rng() % 10)};
    const char* code = codes[rng() % 4];
    // Each flag is true for a non-zero remainder: operation and account are good in about three
    // cases of four, and the administrator is not "181" in about seven of eight.
    const bool vo = rng() % 4, acc = rng() % 4, rk = rng() % 8;
    Row r{{"dv", QDate(2021, 1, 1).addDays(int(rng() % 400))}, {"rasdd", s(code)}, {"dkd", s(dkds[rng() % 3])},
          {"rk", rk ? s("921") : s("181")}, {"vo", vo ? s("01") : s("02")}, {"chet", acc ? s("40201") : s("40202")},
          {"nbank", s("001")}};
    for (int j = 0; j < 4; ++j) r[QStringLiteral("sum%1").arg(j + 1)] = money(k[j]);
    pays.push_back(r);
    // A payment counts when all conditions hold together; a single bad one leaves the whole
    // payment out.
    if (r["dv"].date().year() == 2021 && code != CDOT && vo && acc && rk) sumf += k[0] + k[1] + k[2] + k[3];
  }
  std::vector<DbfField> f{DbfField::D("dv"), DbfField::C("rasdd", 20), DbfField::C("dkd", 50), DbfField::C("rk", 3),
                          DbfField::C("vo", 3), DbfField::C("chet", 20), DbfField::C("nbank", 3)};
  for (const char* n : {"sum1", "sum2", "sum3", "sum4"}) f.push_back(DbfField::N(n, 16, 2));
  test::writeTable(dep.file("bd11.dbf"), f, pays);
  Options o = x.opts();
  o.vvvput = dep.path();
  const Result r = x.compute(o);
  EXPECT_TRUE(r.financing);
  EXPECT_EQ(grand(r).prix, money(prix));
  EXPECT_EQ(grand(r).kas, money(kas));
  EXPECT_EQ(grand(r).sumf, money(sumf));
  // Each code's total equals its rows; each transfer code's total its rows across code keys.
  std::map<QString, Decimal> rowsByCode, rowsByDkd, totalByCode, totalByDkd;
  for (const auto& y : r.rows) {
    // Longer than three characters picks the transfer codes such as "053-1" and passes over the
    // grand total, which is blank, and the "053" totals. The group totals of sections 03, 06 and
    // 09 match none of the three branches.
    if (y.nn == "10" && y.dkd.size() > 3) totalByDkd[y.dkd] = y.prix + y.sumf;
    else if (y.dkd == "ИТОГО") totalByCode[y.rasdd] = y.prix + y.kas;
    else if (y.nn == "01" || y.nn == "04" || y.nn == "07") {
      // Codes are compared by receipts plus disposals and transfer codes by receipts plus
      // financing, so the two comparisons together cover all three columns.
      rowsByCode[y.rasdd] += y.prix + y.kas;
      rowsByDkd[y.dkd] += y.prix + y.sumf;
    }
  }
  EXPECT_EQ(rowsByCode, totalByCode);
  EXPECT_EQ(rowsByDkd, totalByDkd);
  Decimal s202;
  for (const auto& y : r.rows)
    if (y.rasdd == s(C202) && y.dkd != "ИТОГО") s202 += y.prix;
  EXPECT_EQ(s202, money(perCode[s(C202)]));
  // Colours: with financing a row whose sumf differs from kas is cyan.
  EXPECT_FALSE(r.sum000.isZero());
}

// The journal groups alike postings and sums them at once; the card's trace counts them one by
// one. Over repeated postings (amounts that cancel, zero amounts, days outside the period and
// blank, money in transit, a kind of provision chosen) both give the same cells.
TEST(Journal1, GroupedPostingsCountAsOneByOne) {
  J1 x;
  std::mt19937 rng(5);
  const char* codes[] = {C202, C219, C218};
  const char* dkds[] = {"053-1", "053-2"};
  // A small set of amounts makes many alike postings to be grouped, among them pairs that cancel
  // and zeros.
  const char* amounts[] = {"100.00", "-100.00", "0.00", "0.01", "250.50"};
  for (int i = 0; i < 3000; ++i) {
    const char* code = codes[rng() % 3];
    const char* dkd = dkds[rng() % 2];
    // Days 365 to 399 lie after the period, and 400 to 419 stand for a blank date.
    const int day = int(rng() % 420);
    Row r{{"dv", day < 400 ? QDate(2021, 1, 1).addDays(day) : QDate()}, {"sumst", test::d(amounts[rng() % 5])}};
    switch (rng() % 6) {
      case 0:  // a receipt
        r.insert({{"nd", s("120211510")}, {"nk", s("140110151")}, {"rasdd1", s(code)}, {"dkd1", s(dkd)}});
        break;
      case 1:  // a refund
        r.insert({{"nd", s("140110151")}, {"nk", s("120211510")}, {"rasdd", s(code)}, {"dkd", s(dkd)}});
        break;
      case 2:  // a disposal under the expense side, of another kind of provision
        // The debit account begins with "2", so the case that chooses kind 1 must drop these
        // postings in both results.
        r.insert({{"nd", s("240110151")}, {"nk", s("120211510")}, {"cstv", s("001")}, {"rasddr", s(code)}, {"dkdr", s(dkd)}});
        break;
      case 3:  // "218" on the debit side
        r.insert({{"nd", s("120551000")}, {"nk", s("140110151")}, {"rasdd", s(C218)}, {"dkd", s(dkd)}});
        break;
      case 4:  // a dispatch in transit on a month's last working day
        // Assigned and not inserted: `insert` keeps a key that is already there, so it could not
        // replace the random date given above.
        r["dv"] = QDate(2021, 1, 29);
        r.insert({{"nd", s("120212000")}, {"nk", s("140110151")}, {"rasdd1", s(code)}, {"dkd1", s(dkd)}});
        break;
      default:  // an arrival
        // From 1 to 5 February, so that 29 January is the reference day and equal amounts find
        // their dispatch.
        r["dv"] = QDate(2021, 2, 1 + int(rng() % 5));
        r.insert({{"nd", s("140110151")}, {"nk", s("120212000")}});
    }
    x.post(r);
  }
  struct Case {
    const char* name;
    bool transit;
    QStringList kinds;
  };
  for (const Case& c : {Case{"plain", false, {}}, Case{"in transit", true, {}}, Case{"kind 1 only", true, {"1"}}}) {
    SCOPED_TRACE(c.name);
    Options o = x.opts();
    o.transit = c.transit;
    o.kinds = c.kinds;
    const Result r = x.compute(o);
    std::map<std::pair<QString, QString>, std::pair<Decimal, Decimal>> computed, traced;
    for (const auto& y : r.rows)
      if ((y.nn == "01" || y.nn == "04" || y.nn == "07") && y.dkd != "ИТОГО") computed[{y.rasdd, y.dkd}] = {y.prix, y.kas};
    // `trace` reads the `td01` that `compute` has just written, so both work on the same file and
    // options.
    for (const balances::Trace& t : balances::trace(o)) {
      // There is no department here, so no financing entries arise, and whatever is not a receipt
      // can be added to the disposals.
      auto& cell = traced[{t.key, t.dkd}];
      (t.column == balances::Trace::prix ? cell.first : cell.second) += t.amount;
    }
    // Keeps the comparison from passing on two empty or nearly empty maps.
    EXPECT_GT(computed.size(), 4u);
    // The keys are compared as well: a cell whose amounts cancel to zero must be there in both.
    EXPECT_EQ(computed, traced);
  }
}

TEST(Journal1, BrowseTitleColumnsColoursAndButtons) {
  // Kind "1" with the department's payments, kind "2" without its folder.
  for (const char* vidbud : {"1", "2"}) {
    SCOPED_TRACE(vidbud);
    const bool one = std::string(vidbud) == "1";
    J1 x(vidbud);
    orve::test::TempDir dep;
    ui::MainWindow main;
    main.show();  // the browse goes to its row once it is shown
    shell::grgod = QStringLiteral("2021");
    const QDate dv(2021, 3, 10);
    // `kind` is the first digit of the debit account, the kind of provision that the journal
    // filters by.
    const auto receipt = [&](const char* code, const char* kind) {
      x.post({{"dv", dv}, {"nd", s(kind) + (one ? s("20211510") : s("21002150"))}, {"nk", s(one ? "140110151" : "120551000")},
              {"rasdd1", s(code)}, {"dkd1", s(DKD)}});
    };
    const auto disposal = [&](const char* code, const char* sum) {
      if (one)
        x.post({{"dv", dv}, {"nd", s("140110151")}, {"nk", s("120211510")}, {"cstv", s("001")}, {"rasddr", s(code)},
                {"dkdr", s(DKD)}, {"sumst", test::d(sum)}});
      else
        x.post({{"dv", dv}, {"nd", s("140140151")}, {"nk", s("140110151")}, {"rasdd", s(code)}, {"dkd", s(DKD)}, {"sumst", test::d(sum)}});
    };
    // Kind "1" on one receipt and "2" on the other, so both have to be chosen through `myvfo`
    // below to be counted.
    receipt(C202, "1");
    receipt(C219, "2");
    disposal(C202, "50.00");   // financing 30.00 against it in kind "1"
    disposal(C219, "300.00");  // a negative remainder
    // Written directly, because this test presses the journal's button instead of calling
    // `compute` of the fixture.
    test::writeTable(x.db.file("td01.dbf"), statement::td01Fields(), x.td);
    if (one) {
      shell::vvvput = dep.path();
      test::writeTable(dep.file("bsp9.dbf"), {DbfField::C("vo", 3), DbfField::C("pr", 1)}, {{{"vo", s("01")}}});
      test::writeTable(dep.file("bchet.dbf"), {DbfField::C("chet", 20), DbfField::C("nomb", 3)}, {{{"chet", s("40201")}, {"nomb", s("001")}}});
      test::writeTable(dep.file("bd11.dbf"), {DbfField::D("dv"), DbfField::C("rasdd", 20), DbfField::C("dkd", 50), DbfField::C("vo", 3),
                                              DbfField::C("chet", 20), DbfField::C("nbank", 3), DbfField::N("sum1", 16, 2)},
                       {{{"dv", dv}, {"rasdd", s(C202)}, {"dkd", s(DKD)}, {"vo", s("01")}, {"chet", s("40201")}, {"nbank", s("001")},
                         {"sum1", test::d("30.00")}}});
    }
    x.open();
    x.page2();
    ndr = QDate(2021, 1, 1);
    kdr = QDate(2021, 12, 31);
    myvfo = QStringLiteral("1,2");
    prub = QStringLiteral("(В руб.)");
    x.p->check(QStringLiteral("Check13"))->setChecked(!one);  // "с федер. код.": the wide code column
    QString title, current;
    QStringList headers, buttons;
    std::map<QString, QColor> colours;
    int dkdWidth = 0;
    int cards = 0;
    // A counter stands in for the real card, so that opening the card can be counted without
    // showing a window.
    shell::Commands::instance().remove(QStringLiteral("vdkdf1"));
    shell::Commands::instance().add(QStringLiteral("vdkdf1"), [&](const shell::CommandArgs&) { ++cards; });
    // The command below does not return until the browse has closed, so the checks are queued
    // first and run from the browse's own event loop. The inner timer lets one more pass go by
    // before the row is read.
    QTimer::singleShot(0, [&] { QTimer::singleShot(0, [&] {  // once the browse has opened on its row
      shell::Browse* b = shell::browseNamed(QStringLiteral("veddkd1"));
      if (!b) return;
      ui::BrowseWindow& w = *b->window();
      title = w.title();
      for (int c = 0; c < b->model().columnCount(); ++c) headers << b->model().column(c).header;
      dkdWidth = b->model().column(1).width;
      buttons = shell::brotlbBar()->visibleMembers();
      // The same "code|transfer code" text names the current row and the colours, so the grand
      // total is its label followed by a bar.
      const auto key = [&](int row) {
        const DbfRecord r = b->model().record(row);
        return r.get(QStringLiteral("rasdd")).text().trimmed() + "|" + r.get(QStringLiteral("dkd")).text().trimmed();
      };
      current = key(w.currentRow());
      for (int row = 0; row < b->model().rowCount(); ++row) colours[key(row)] = b->model().colourAt(row, 0);
      // F1 and the tool bar button both have to open the card, which makes two calls.
      w.keys().trigger(QKeySequence(Qt::Key_F1));
      shell::brotlbBar()->press(QStringLiteral("bcctrlwbutton1"));
      // Closes the browse; without it the command would not return and the test would wait here.
      w.end(ui::key::Esc);
    }); });
    shell::Commands::instance().run(QStringLiteral("journal.Command6"));
    EXPECT_EQ(title, s("Журнал остатков межбюджетных трансфертов  по 1,2 ВФО за период с 01/01/2021 по 31/12/2021 . (В руб.)"));
    QStringList want{"Код доходов", "Доп.классиф.", "Остаток на 1.01", "Поступления", "Финансирование", "Выбытия", "Остаток фин.",
                     "Остаток выб.", "Наименование"};
    // Without the department's folder the two financing columns must be absent and the rest keep
    // their order.
    if (!one) want.removeAll("Финансирование"), want.removeAll("Остаток фин.");
    EXPECT_EQ(headers, want);
    EXPECT_EQ(dkdWidth, one ? 28 : 47);
    EXPECT_EQ(current, s("ИТОГО|"));
    EXPECT_EQ(buttons.contains("bcrachbutton1"), one);
    EXPECT_TRUE(buttons.contains("bcprintbutton1"));
    EXPECT_EQ(cards, 2);
    EXPECT_EQ(shell::brotlbBar(), nullptr);  // the journal's tool bar went with it
    EXPECT_EQ(shell::rbasa.get(), "veddkd.frx");
    // The run's values for "!" and the card.
    EXPECT_EQ(shell::expcodes::uflvf0.get(), "(LEFT(nd, 1) == \"1\" .OR. LEFT(nd, 1) == \"2\")");
    EXPECT_EQ(balances::usl151.get(), "15");
    EXPECT_EQ(journalContext().option("chck18"), "0");
    // 30.00 of financing is met six times, 180.00 in all: in the detail row, the code's total, the
    // "202" total, the grand total, the "053" total and the total of the transfer code.
    EXPECT_EQ(balances::sum000.get(), one ? test::d("180.00") : Decimal());  // the row, its code's and four totals
    const QColor cyan(128, 255, 255), white(255, 255, 255), grey(216, 208, 200);
    // In kind "2" there is no financing to compare and the remainder 100.00 - 50.00 is positive,
    // so the row stays white.
    EXPECT_EQ(colours[s(C202) + "|" + DKD], one ? cyan : white);  // financing 30 against disposals 50
    EXPECT_EQ(colours[s(C219) + "|" + DKD], cyan);               // remainder -200
    EXPECT_EQ(colours[s("ИТОГО|")], grey);
    // The counter refers to a local variable of this pass, so the command must go before the pass
    // ends; the two globals are cleared for the tests that follow.
    shell::Commands::instance().remove(QStringLiteral("vdkdf1"));
    myvfo = QString();
    shell::vvvput = QString();
  }
}

}  // namespace
}  // namespace orve::books::journals
