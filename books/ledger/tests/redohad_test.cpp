// Revenues by administrators: codes that cancel out, one code under two administrators, the
// register with sums and the list without, the sub-kind rules, the administrator filter, a
// code missing from the classifier, and a tie-out with the postings.
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>

#include "books/ledger/statforms_page.h"
#include "books/ledger/tests/statforms_fixture.h"

namespace orve::books {
namespace {

using namespace stattest;

// Postings of March 2024 with results that can be worked out by hand. For administrator 182, code
// 02010 with sub-kind 1000 comes to 100.00 - 10.00 = 90.00 and with 2100 to 50.00, and code 02020
// to 5.00; administrator 100 has 30.00. The 40.00 on 1 05 is refunded in full, so that code must
// not appear in any list.
struct Revenues : Station, ::testing::Test {
  Revenues() {
    classifier(file("tsp2n.dbf"), "tsp2n",
               {{{"rasd", "18210102010011000110"}, {"im", "НДФЛ 1000"}},
                {{"rasd", "18210102010012100110"}, {"im", "НДФЛ 2100"}},
                {{"rasd", "10010102010011000110"}, {"im", "НДФЛ казн."}}});
    classifier(file("tsp11.dbf"), "tsp11", {{{"ved", "182"}, {"im", "ФНС"}}, {{"ved", "100"}, {"im", "Казначейство"}}});
    receipt("18210102010011000110", "100.00");
    receipt("18210102010012100110", "50.00");
    receipt("10010102010011000110", "30.00");
    receipt("18210102020011000110", "5.00");  // not in tsp2n
    receipt("18210501011011000110", "40.00");
    refund("18210501011011000110", "40.00");  // cancels out
    refund("18210102010011000110", "10.00");
    // The posting table is closed before a test computes anything from the folder.
    db.close();
    ndr = QDate(2024, 3, 1);
  }
  // A receipt has the revenue account 205 on the credit side, so the code goes into rasdd1 and the
  // flag into prk.
  void receipt(const char* code, const char* sum) {
    post({{"dv", QDate(2024, 3, 5)}, {"nd", "1210020001"}, {"nk", "1205110001"}, {"prk", "1"}, {"rasdd1", code},
          {"sumst", money(sum)}});
  }
  // The mirror of receipt(): account 205 is on the debit side, with the code in rasdd and the flag
  // in prd. Its sum is subtracted.
  void refund(const char* code, const char* sum) {
    post({{"dv", QDate(2024, 3, 6)}, {"nd", "1205110001"}, {"nk", "1210020001"}, {"prd", "1"}, {"rasdd", code},
          {"sumst", money(sum)}});
  }
  // Takes the period from the same globals that the button uses; the tests then change single
  // fields of the copy.
  redohad::Params params() const {
    redohad::Params p;
    p.folder = db.dir.path();
    p.ndr = ndr.get();
    p.kdr = kdr.get();
    return p;
  }
  static QStringList lines(const redohad::List& l) {
    QStringList out;
    for (const redohad::Row& r : l.rows)
      out << QStringList{r.adm, r.kod, r.k_name, r.im, r.sumst.toString()}.join(QLatin1Char('|'));
    return out;
  }
};

TEST_F(Revenues, RegisterWithSumsThroughTheButton) {
  bool seen = false;
  inBrowse(QStringLiteral("zhurna"), [&](shell::Browse& b) {
    EXPECT_EQ(headers(b), QStringList({"Код доходов", "Наименование КБК", "Код администратора", "Наименование", "Сумма"}));
  }, &seen);
  const redohad::List l = revenuesClick(nullptr);
  ASSERT_TRUE(seen);
  // Rows go by administrator, then by code. The code missing from the classifier keeps its row
  // with an empty name, and the total is 30.00 + 90.00 + 50.00 + 5.00 = 175.00.
  EXPECT_EQ(lines(l), QStringList({"100|1 01 02010 01 1000 110|НДФЛ казн.|Казначейство|30.00",
                                   "182|1 01 02010 01 1000 110|НДФЛ 1000|ФНС|90.00",
                                   "182|1 01 02010 01 2100 110|НДФЛ 2100|ФНС|50.00",
                                   "182|1 01 02020 01 1000 110||ФНС|5.00",
                                   "|||ИТОГО|175.00"}));
  EXPECT_EQ(l.zag, "Реестр источников доходов  за период с 01/03/2024 по 31/03/2024");
  EXPECT_EQ(shell::rbasa.get(), "redohad.xlt");
  EXPECT_EQ(shell::basa.get(), "q25.dbf");
  // Four codes and the total row.
  EXPECT_EQ(rowsOf(work("q25.dbf")).size(), 5u);
}

TEST_F(Revenues, ListWithoutSumsHeadsEachAdministrator) {
  redohad::Params p = params();
  p.withSums = false;
  // A period of one day, which also changes the heading from "за период с ... по ..." to "за" and
  // a single date. The postings are of 5 and 6 March, so nothing falls on the 31st.
  p.ndr = p.kdr;
  const redohad::List l = redohad::compute(p);
  EXPECT_EQ(l.rows.size(), 0u);  // nothing on the last day
  EXPECT_EQ(l.zag, "Перечень главных администраторов доходов  за 31/03/2024");
  p.ndr = QDate(2024, 3, 1);
  // The trailing blank must not spoil the match with 182, though the heading shows the text as
  // entered, blank included.
  p.administrator = QStringLiteral("182 ");
  const redohad::List a = redohad::compute(p);
  // The first row only heads the administrator: it has no code, and his name stands in both name
  // columns. This form has no ИТОГО row, but the rows still carry their sums.
  EXPECT_EQ(lines(a), QStringList({"182||ФНС|ФНС|0", "182|1 01 02010 01 1000 110|НДФЛ 1000|ФНС|90.00",
                                   "182|1 01 02010 01 2100 110|НДФЛ 2100|ФНС|50.00", "182|1 01 02020 01 1000 110||ФНС|5.00"}));
  EXPECT_EQ(a.zag, "Перечень главных администраторов доходов  за период с 01/03/2024 по 31/03/2024 по коду адм. 182 ");
  EXPECT_EQ(a.rbasa, "redohadb.xlt");
}

TEST_F(Revenues, SubKindsByTheNodeAndTheBoxes) {
  redohad::Params p = params();
  p.selection.chosen.kind = QStringLiteral("1");
  p.administrator = QStringLiteral("182");
  struct Case {
    const char* name;
    QString kind;
    bool withSubKind;
    const char* subKind;
    QStringList codes;
  };
  // Under a revenue node the sub-kind digits become 0000, so 1000 and 2100 merge into one row of
  // 90.00 + 50.00 = 140.00, named after 2100. Under another node they stay apart. With the
  // sub-kind box on, only 2100 is left, and 02020 goes too because its sub-kind is 1000.
  const std::vector<Case> cases = {
      {"dropped under a revenue node", QStringLiteral("1"), false, "",
       {"1 01 02010 01 0000 110|НДФЛ 2100|140.00", "1 01 02020 01 0000 110||5.00"}},
      {"kept under another node", QStringLiteral("2"), false, "",
       {"1 01 02010 01 1000 110|НДФЛ 1000|90.00", "1 01 02010 01 2100 110|НДФЛ 2100|50.00", "1 01 02020 01 1000 110||5.00"}},
      {"one sub-kind", QStringLiteral("1"), true, "2100", {"1 01 02010 01 2100 110|НДФЛ 2100|50.00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.selection.chosen.kind = c.kind;
    p.withSubKind = c.withSubKind;
    p.subKind = QString::fromLatin1(c.subKind);
    QStringList got;
    for (const redohad::Row& r : redohad::compute(p).rows)
      if (!r.kod.isEmpty()) got << QStringList{r.kod, r.k_name, r.sumst.toString()}.join(QLatin1Char('|'));
    EXPECT_EQ(got, c.codes);
  }
}

// The four buttons stand on page 1; "Доходы по администраторам" reads the page's boxes at the
// click: the administrator box, the form switch, and `iskld` from the revenue level boxes (all
// clear: the chosen code filters nothing).
TEST_F(Revenues, ButtonReadsThePageBoxesAtTheClick) {
  ui::Form form(QStringLiteral("formot1"), QString::fromUtf8(kFormCaption));
  Frame f = buildFrame(form);
  const std::pair<const char*, const char*> buttons[] = {
      {"Command13", "Схема"}, {"Command12", "Ф.0504805"}, {"Command15", "Ф.0504036"}, {"Command14", "Доходы по администраторам"}};
  for (const auto& [name, caption] : buttons) {
    QPushButton* b = page1Button(f, QString::fromLatin1(name));
    ASSERT_NE(b, nullptr) << name;
    EXPECT_EQ(b->text(), QString::fromUtf8(caption));
  }
  EXPECT_EQ(page1Button(f, QStringLiteral("Command13"))->toolTip(), "Настройка корреспонденций для расчета карточки 0504805");
  EXPECT_EQ(page1Button(f, QStringLiteral("Command15"))->toolTip(), "Оборотная ведомость по месяцам");
  // Only administrator 100 is asked for, so two rows are expected below: his heading and his one
  // code.
  page1Text(f, QStringLiteral("Text7"))->setText(QStringLiteral("100"));
  // Clearing this box selects the list without sums, hence the three columns and redohadb.xlt
  // further down.
  page1Box(f, QStringLiteral("Check8"))->setChecked(false);
  for (const LevelBox& b : kRevenueBoxes) page1Box(f, QString::fromLatin1(b.name))->setChecked(false);
  // If this code still filtered, the 1 01 row expected below would be missing.
  rrasdd = QStringLiteral("1 05 00000 00 0000 000");  // left from an earlier choice
  cd1 = 3;
  bool seen = false;
  QStringList shown;
  inBrowse(QStringLiteral("zhurna"), [&](shell::Browse& b) { shown = headers(b); }, &seen);
  page1Button(f, QStringLiteral("Command14"))->click();
  ASSERT_TRUE(seen);
  EXPECT_EQ(shown, QStringList({"Код администратора", "Код доходов", "Наименование"}));
  EXPECT_EQ(iskld.get(), 1);
  EXPECT_EQ(shell::rbasa.get(), "redohadb.xlt");
  const auto rows = rowsOf(work("q25.dbf"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("k_name"), "Казначейство");
  EXPECT_EQ(rows[1].at("kod"), "1 01 02010 01 1000 110");
  // rrasdd is global and would otherwise carry over into later tests.
  rrasdd = QString();
}

// With no account or code chosen the register's total is the credit sides' revenue sums less
// the debit sides', each divided by the unit and rounded first.
TEST(RevenuesTie, TotalIsReceiptsLessRefunds) {
  // The fixed seed makes the 300 postings the same on each run. Account 205 stands on both sides,
  // so it is the flag, prk or prd, that decides whether a sum is added or subtracted.
  Station s;
  QRandomGenerator rng(109);
  int64_t expected = 0;
  for (int i = 0; i < 300; ++i) {
    const int64_t kop = 1 + rng.bounded(5000000);
    const bool credit = rng.bounded(3) != 0;
    const QString code = QStringLiteral("1821010201001%1000110").arg(rng.bounded(3));
    s.post({{"dv", QDate(2024, 3, 1 + int(rng.bounded(28)))}, {"nd", "1205110001"}, {"nk", "1205110001"},
            {credit ? "prk" : "prd", "1"}, {credit ? "rasdd1" : "rasdd", code}, {"sumst", Decimal::fromInt(kop, 2)},
            {"edizm", 5}});  // the unit is not applied here
    // The result is in hundredths of a thousand roubles, halves rounded up: 1500 kopecks give 2,
    // that is 0.02, and 1499 give 1. Rounding each posting matters, since two of 400 kopecks count
    // as 0 while their sum of 800 would give 1.
    const int64_t rounded = (kop + 500) / 1000;
    expected += credit ? rounded : -rounded;
  }
  s.db.close();
  redohad::Params p;
  p.folder = s.db.dir.path();
  p.kdr = QDate(2024, 3, 31);
  p.rub = Decimal::fromInt(1000);
  const redohad::List l = redohad::compute(p);
  // Stops the test here, because back() on an empty list is undefined.
  ASSERT_FALSE(l.rows.empty());
  EXPECT_EQ(l.rows.back().im, "ИТОГО");
  EXPECT_EQ(l.rows.back().sumst, Decimal::fromInt(expected, 2));
}

}  // namespace
}  // namespace orve::books
