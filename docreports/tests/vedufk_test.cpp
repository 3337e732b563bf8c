// The order of disposals: the common selection of the reports panel, its periods, its codes and
// its totals tied to td01.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <map>

#include "docreports/tests/fixture.h"
#include "docreports/vedufk.h"

namespace orve::docreports::test {
namespace {

// An expense posting on the debit side of code 100 0102 …, 10.00 unless given.
void spend(Db& db, const char* dv, Fields more = {}) {
  // Fields in `more` replace these defaults, so a test names just what differs from a countable
  // posting. With edizm 1 the amount compute takes is sumst itself, and with no credit-side
  // section given the posting counts on the debit side alone.
  postOver(db,
           {{"dv", dv},
            {"nd", "1401200001"},
            {"nk", "1202115100"},
            {"sumst", "10.00"},
            {"rk", "100"},
            {"rasdr", "0102"},
            {"cst", "9900000000"},
            {"cstv", "121"},
            {"st", "211"},
            {"nrs", kAlpha},
            {"edizm", "1"}},
           more);
}

TEST(Disposals, CommonSelectionLeavesOutWhatNoStatementCounts) {
  // Each case adds one posting beside the counted one; the order keeps 10.00 or 20.00.
  struct Case {
    const char* what;
    // Laid over the defaults of spend for the second posting only; an empty list makes it a plain
    // countable one, so the total reaches 10.00 + 10.00 = 20.00.
    std::initializer_list<std::pair<const char*, const char*>> posting;
    int kind, section5;
    bool chooseAccount;
    const char* total;
  } cases[] = {
      {"counted", {}, 0, 1, false, "20.00"},
      {"marked deleted", {{"deleted", "*"}}, 0, 1, false, "10.00"},
      {"another account while one is chosen", {{"chet", "03231643706100009999"}}, 0, 1, true, "10.00"},
      {"the same account chosen", {}, 0, 1, true, "20.00"},
      {"counterparty not in bsporg1", {{"nrs", kMissing}}, 0, 1, false, "10.00"},
      {"counterparty marked -", {{"nrs", kMinus}}, 0, 1, false, "10.00"},
      {"kind 2 keeps only nd beginning 2", {}, 2, 1, false, "10.00"},
      {"kind 1 drops nd beginning 2", {{"nd", "2401200001"}}, 1, 1, false, "10.00"},
      {"Искл. 5 разд. drops a 5 second", {{"nd", "1501200001"}}, 0, 2, false, "10.00"},
      {"Вкл. 5 разд. keeps it", {{"nd", "1501200001"}}, 0, 1, false, "20.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh station for each case, so that postings of earlier cases cannot add to the total.
    Station st;
    // The first posting must pass the selection in every case. Kind 2 takes only nd beginning with
    // 2, so there the counted posting gets 2401200002, while the second keeps the default
    // 1401200001 and drops out, leaving 10.00.
    spend(st.db, "2024-03-05", c.kind == 2 ? std::initializer_list<std::pair<const char*, const char*>>{{"nd", "2401200002"}}
                                           : std::initializer_list<std::pair<const char*, const char*>>{});
    spend(st.db, "2024-03-05", c.posting);
    Scope s = st.base();
    s.kind = c.kind;
    s.section5 = c.section5;
    if (c.chooseAccount) {
      s.rchet = QStringLiteral("03231643706100006600");
      s.rnbank = QStringLiteral("001");
    }
    const auto rows = vedufk::compute(s, false);
    // Stops the case before rows.back(), which is undefined on an empty vector. Even a selection
    // that takes no posting should give one row, the total.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().bk, QStringLiteral("ИТОГО"));
    EXPECT_EQ(rows.back().sumst.toString(2), QString::fromLatin1(c.total));
  }
}

TEST(Disposals, PeriodsCodesAndTitles) {
  Station st;
  spend(st.db, "2024-03-05");
  // Blanking rasdr switches the debit side off, and rasdr1 switches the credit side on. The code
  // built from the fields ending in 1 equals that of the first posting, so the sum becomes 10.00 -
  // 10.00 = 0.00 and the code stays in the map with a zero.
  spend(st.db, "2024-03-05", {{"rasdr", ""}, {"rasdr1", "0102"}, {"rk1", "100"}, {"cst1", "9900000000"}, {"cstv1", "121"},
                              {"st1", "211"}, {"sumst", "10.00"}});  // a refund cancels it
  spend(st.db, "2024-03-05", {{"cst", ""}, {"sumst", "3.50"}});      // an empty target item
  spend(st.db, "2024-03-20", {{"rasdr", "0104"}, {"sumst", "7.00"}});  // later in the month
  spend(st.db, "2024-02-01", {{"rasdr", "0106"}, {"sumst", "1.25"}});  // an earlier month
  spend(st.db, "2024-04-01", {{"rasdr", "0107"}, {"sumst", "9.00"}});  // after the working month
  Scope s = st.base();
  // The date picks 5 March out of the postings above; the same scope then serves both clicks, so
  // only the `right` argument changes the result.
  s.rdv = QDate(2024, 3, 5);
  // Turns the rows into "code=sum" texts, so one comparison checks the codes, their order, the
  // sums and the total together.
  auto text = [](const std::vector<vedufk::Row>& rows) {
    QStringList out;
    for (const auto& r : rows) out << r.bk + u'=' + r.sumst.toString(2);
    return out;
  };
  // Left click with a date: that day only, the zero code left out; the blanks of a part kept.
  EXPECT_EQ(text(vedufk::compute(s, false)), (QStringList{"100 0102  121 211=3.50", "ИТОГО=3.50"}));
  // Right click: the whole month of the date, days after it too, the zero code kept.
  EXPECT_EQ(text(vedufk::compute(s, true)),
            (QStringList{"100 0102  121 211=3.50", "100 0102 9900000000 121 211=0.00", "100 0104 9900000000 121 211=7.00",
                         "ИТОГО=10.50"}));
  // No date: months 1 to the working month; without the administrator flag every code "000".
  s.rdv = QDate();
  // The first part of the code becomes 000 for each posting. The total is 3.50 + 7.00 + 1.25 =
  // 11.75: the cancelled code is left out and the April posting lies past the working month.
  s.asvadm = false;
  EXPECT_EQ(text(vedufk::compute(s, false)),
            (QStringList{"000 0102  121 211=3.50", "000 0104 9900000000 121 211=7.00", "000 0106 9900000000 121 211=1.25",
                         "ИТОГО=11.75"}));
  EXPECT_EQ(vedufk::title(s, false), QStringLiteral("Ведомость по выбытиям из бюджета с начала года по МАРТ месяц "));
  EXPECT_EQ(vedufk::periodKind(s, false), QStringLiteral("с начала года"));
  s.rdv = QDate(2024, 3, 5);
  // A chosen account adds the bank and account parts to the title. The expected text drops the
  // leading 001 of rimba and keeps the next 18 characters, "Бюджетный счёт рай".
  s.rchet = QStringLiteral("03231643706100006600");
  s.rimba = QStringLiteral("001Бюджетный счёт района 01234");
  EXPECT_EQ(vedufk::title(s, false),
            QStringLiteral("Ведомость по выбытиям из бюджета    за 05/03/2024 По банку Бюджетный счёт рай по счету "
                           "03231643706100006600"));
  EXPECT_EQ(vedufk::periodKind(s, false), QStringLiteral("ежедневная"));
  EXPECT_TRUE(vedufk::title(s, true).startsWith(QStringLiteral("Ведомость по выбытиям из бюджета    за МАРТ 2024 г. По банку ")));
  EXPECT_EQ(vedufk::periodKind(s, true), QStringLiteral("месячная"));
}

TEST(Disposals, CodeRowsTieOutWithTheirPostings) {
  Station st;
  const char* const sections[] = {"0102", "0104", "0106", "0113", "0309"};
  const char* const orgs[] = {kAlpha, kBeta, kGamma, kMinus, kMissing};
  std::map<QString, int64_t> expected;  // kopecks per code, the left click with no date
  // A fixed seed gives the same postings on each run, so a failure can be repeated. Adding,
  // removing or reordering the draws below changes all the data after that point.
  QRandomGenerator rng(20240305);
  {
    // The table handle lives in this block only, so it is let go before compute reads the
    // postings.
    auto td = st.db.openPostings();
    for (int i = 0; i < 20000; ++i) {
      DbfRecord r = td->blank();
      // Months 1 to 4, so that some postings fall after the working month 3 and have to be left
      // out.
      const int month = 1 + int(rng.bounded(4));
      const bool credit = rng.bounded(4) == 0;
      const QString sec = QString::fromLatin1(sections[rng.bounded(5)]);
      const char* org = orgs[rng.bounded(5)];
      const bool deleted = rng.bounded(20) == 0;
      // From -4000.00 to 15999.99 in kopecks, so negative postings are covered on both sides.
      const int64_t kop = int64_t(rng.bounded(2000000)) - 400000;
      // Days stop at 28, which keeps the date valid in February too.
      r.set("dv", QDate(2024, month, 1 + int(rng.bounded(28))));
      r.set("nd", QStringLiteral("1401200001"));
      r.set("nk", QStringLiteral("1202115100"));
      r.set("nrs", QString::fromLatin1(org));
      r.set("nomb", QStringLiteral("001"));
      r.set("chet", QStringLiteral("03231643706100006600"));
      r.set("nbank", QStringLiteral("001"));
      r.set("edizm", Decimal::fromInt(1));
      r.set("sumst", Decimal::fromInt(kop, 2));
      // Just one of the two sections is filled, so each posting counts on one side: a credit of
      // 500 kopecks lowers its code by 500.
      r.set(credit ? "rasdr1" : "rasdr", sec);
      r.set(credit ? "rk1" : "rk", QStringLiteral("100"));
      r.set(credit ? "st1" : "st", QStringLiteral("211"));
      if (deleted) r.setDeleted(true);
      td->append(r);
      // Restates the selection independently of compute. The == compares pointers, not texts,
      // which works because org was taken from the array that holds these same constants.
      const bool counted = !deleted && month <= 3 && (org == kAlpha || org == kBeta || org == kGamma);
      // Three blanks stand before 211 because the target item and the kind of expense are both
      // empty: each leaves its separator behind.
      if (counted) expected[QStringLiteral("100 ") + sec + QStringLiteral("   211")] += credit ? -kop : kop;
    }
  }
  const auto rows = vedufk::compute(st.base(), false);
  int64_t total = 0;
  std::map<QString, int64_t> got;
  // The loop stops before the last row, which is the total and not a code. Multiplying by 100
  // brings the sums back to whole kopecks for an exact comparison.
  for (size_t i = 0; i + 1 < rows.size(); ++i) got[rows[i].bk] = (rows[i].sumst * Decimal::fromInt(100)).toInt64();
  for (const auto& [k, v] : expected) total += v;
  // The left click leaves out codes that net to zero, so they must go from the expectation as
  // well. The total is unaffected, since they add nothing to it.
  std::erase_if(expected, [](const auto& kv) { return kv.second == 0; });
  EXPECT_EQ(got, expected);
  EXPECT_EQ((rows.back().sumst * Decimal::fromInt(100)).toInt64(), total);
}

}  // namespace
}  // namespace orve::docreports::test
