// The statement of 205 51 and 205 61 by ministries: its rows and totals over a small database,
// the ministries' organisations, the drill-down card by column, and the loop between the
// account statement, this statement and the card.
#include <gtest/gtest.h>

#include <QFile>

#include "books/ledger/formot1.h"
#include "books/ledger/levels.h"
#include "books/ledger/selpanel.h"
#include "books/ledger/tests/statement_fixture.h"
#include "books/ledger/vedmin.h"
#include "books/ledger/vedsch_page.h"
#include "platform/report/form.h"
#include "platform/report/printing.h"
#include "platform/ui/interaction.h"
#include "shell/state.h"

namespace orve::books {
namespace {

using test::Db;
using vedmin::MinRow;

const char* const kDkd802 = "802 15001 0000 0000 0000 XYZ";
// Reads as 182 followed by 21800000000000150: the card opened from this row names the code in its
// title without the first three digits.
const char* const kCode218 = "18221800000000000150";

// Postings of February and March on both accounts, an excluded correspondence, a chapter that
// nets to zero, a counterparty missing from the classifier; one opening row.
void fill(Db& db) {
  // A credit posting puts its code and transfer string in rasdd1 and dkd1, a debit one in rasdd
  // and dkd, so the flag has to agree with the side on which the 205 account stands. The first
  // call below has it in nk and passes true; the second has it in nd and passes false.
  auto p = [&](const char* dv, const char* nd, const char* nk, const char* sum, bool credit, const char* code, const char* dkd,
               const char* nrs) {
    db.post({{"dv", dv}, {"nd", nd}, {"nk", nk}, {"sumst", sum}, {credit ? "rasdd1" : "rasdd", code}, {credit ? "dkd1" : "dkd", dkd},
             {"nrs", nrs}, {"prd", "1"}, {"prk", "1"}});
  };
  p("2024-02-10", "1401100001", "1205510001", "100.00", true, test::kCode1, kDkd802, test::kAlpha);
  p("2024-03-10", "1205510001", "1210020001", "30.00", false, test::kCode1, kDkd802, test::kBeta);
  p("2024-03-11", "1401100001", "1205610001", "40.00", true, test::kCode2, "905 1", test::kMissing);
  // The 999.00 must leave no trace: if this correspondence were let in, the first ministry row
  // would read -569.00 instead of 430.00.
  p("2024-03-12", "140140151a", "1205510001", "999.00", true, test::kCode1, kDkd802, test::kAlpha);
  // Two postings of 25.00 on opposite sides bring chapter 777 to zero. It then has no detail row
  // in the statement, but its chapter total of 0.00 stays.
  p("2024-03-13", "1205510001", "1210020001", "25.00", false, test::kCode3, "777 1", test::kGamma);
  p("2024-03-13", "1401100001", "1205510001", "25.00", true, test::kCode3, "777 1", test::kGamma);
  p("2024-03-14", "1401100001", "1205510001", "10.00", true, kCode218, kDkd802, test::kBeta);
  // Neither side is a 205 account, so the 70.00 stays out although its date lies in the period.
  // The 80.00 after it stays out because it falls after the last day, 31 March.
  p("2024-03-15", "1401100001", "1210020001", "70.00", true, test::kCode1, kDkd802, test::kBeta);
  p("2024-04-02", "1401100001", "1205510001", "80.00", true, test::kCode1, kDkd802, test::kBeta);
  // Opening sums are in kopecks, so 50000 is 500.00. The first row alone changes the totals: the
  // second belongs to 205 21 and the third is zero.
  db.opening({{"1", QStringLiteral("1 205 51 000 1"), "182", "1 01 02010 01 1000 110", test::kAlpha, 50000, kDkd802},
              {"1", QStringLiteral("1 205 21 000 1"), "182", "1 01 02010 01 1000 110", test::kAlpha, 7000, kDkd802},
              {"1", QStringLiteral("1 205 51 000 1"), "182", "1 01 02010 01 2000 110", test::kAlpha, 0, kDkd802}});
}

vedmin::MinParams params(const Db& db) {
  vedmin::MinParams p;
  p.folder = db.dir.path();
  // The third group is 561 here, yet the rows expected below are those of 1 205 51 000 and 1 205
  // 61 000, so neither 561 nor the choice of 205 51 narrows the statement.
  p.rnd = QStringLiteral("1 205 51 561 1");
  p.ndr = QDate(2024, 2, 1);
  p.kdr = QDate(2024, 3, 31);
  p.m2 = QStringLiteral("03");
  p.year = 2024;
  return p;
}

QStringList shown(const vedmin::MinStatement& s) {
  QStringList out;
  // Text is trimmed so that field padding does not enter the comparison, while the sum keeps two
  // decimals and its sign: a credit balance shows as -10.00.
  for (const MinRow& r : s.rows) out << r.korg + "|" + r.ndnk.trimmed() + "|" + r.dkd.trimmed() + "|" + r.ost0.toString(2);
  return out;
}

TEST(MinistriesStatement, RowsTotalsAndTitle) {
  Db db;
  fill(db);
  // Neither the leading digit nor the third group decides: 1 and 2, 000 and 561 are accepted
  // alike, while 205 21 is turned down.
  EXPECT_TRUE(vedmin::applies(QStringLiteral("1 205 61 000 1")));
  EXPECT_TRUE(vedmin::applies(QStringLiteral("2 205 51 561 1")));
  EXPECT_FALSE(vedmin::applies(QStringLiteral("1 205 21 000 1")));

  const vedmin::MinStatement s = vedmin::compute(params(db));
  const QString d802 = QString::fromLatin1(kDkd802);
  // Row 1 is 500.00 opening + 30.00 debit - 100.00 credit = 430.00, row 2 is the 10.00 credit on
  // the 2 18 code, and together they make 420.00. The 40.00 credit on 205 61 brings the whole to
  // 380.00. The order matters too, since CardByColumn picks its rows by index.
  EXPECT_EQ(shown(s), (QStringList{"Итого по коду главы|1 205 51 000|777|0.00",
                                   "Министерство финансов|1 205 51 000 1|" + d802 + "|430.00",
                                   "Министерство финансов|1 205 51 000 1|" + d802 + "|-10.00",
                                   "Итого по коду главы|1 205 51 000|802|420.00",
                                   "Итого по коду счета|1 205 51 000|" + QString() + "|420.00",
                                   "Министерство образования|1 205 61 000 1|905 1|-40.00",
                                   "Итого по коду главы|1 205 61 000|905|-40.00",
                                   "Итого по коду счета|1 205 61 000||-40.00",
                                   "Всего|||380.00"}));
  // Σ detail = Σ opening + Σ debit − Σ credit of the qualifying postings, in kopecks.
  Decimal detail;
  // Total rows are told apart by their name alone. Without the skip the same amounts would be
  // added again from the chapter, account and grand totals.
  for (const MinRow& r : s.rows)
    if (!r.korg.startsWith(QStringLiteral("Итого")) && r.korg != QStringLiteral("Всего")) detail += r.ost0;
  // The sum comes to 38000, the 380.00 of the last row. withScale(2) comes first so that the
  // mantissa counts kopecks whatever scale the additions left.
  EXPECT_EQ(detail.withScale(2).mantissa(), 50000 + 3000 + 2500 - 10000 - 4000 - 2500 - 1000);
  EXPECT_EQ(s.rows.back().ost0, detail);
  EXPECT_EQ(s.title, "Ведомость по счёту 120551000 с учетом наименований министерств за период с 01/02/2024 по 31/03/2024");
  EXPECT_EQ(s.rows[1].ved, "182");
  EXPECT_EQ(s.rows[1].bk.trimmed(), "1 01 02010 01 1000 110");
  // The postings behind this row name kAlpha and kBeta, but the row carries the ministry's own
  // nrs.
  EXPECT_EQ(s.rows[1].nrs, test::kMinistry);
  EXPECT_EQ(s.rows[1].ndnk1, "1 205 51 000");

  // A revenue code chosen, the additional classification cut, a second organisation of 802.
  vedmin::MinParams p = params(db);
  p.rrasdd = QStringLiteral("1 01 02010 01 1000 110");
  p.fullDkd = false;
  {
    // The inner block lets go of the exclusively opened table before compute runs on the same
    // folder.
    auto org = DbfTable::open(db.dir.file("bsporg1.dbf"), OpenMode::Exclusive);
    DbfRecord r = org->blank();
    r.set("nrs", QStringLiteral("40101810000000000005"));
    r.set("nomb", QStringLiteral("001"));
    r.set("korg", QStringLiteral("Второе министерство"));
    r.set("rk", QStringLiteral("802"));
    org->append(r);
  }
  const vedmin::MinStatement c = vedmin::compute(p);
  EXPECT_TRUE(c.title.contains(QStringLiteral(" по коду доходов 1 01 02010 01 1000 110 за период")));
  ASSERT_GE(c.rows.size(), 2u);
  EXPECT_EQ(c.rows[0].korg, "Министерство финансов");  // the first in key order
  // With fullDkd off the transfer string is cut to 23 characters, here 802 15001 0000 0000 000,
  // losing the last zero and XYZ.
  EXPECT_EQ(c.rows[0].dkd, QString::fromLatin1(kDkd802).left(23));
  // The revenue code leaves out the -10.00 of the 2 18 code and the -40.00 of 205 61, so 430.00
  // remains.
  EXPECT_EQ(c.rows.back().ost0.toString(2), "430.00");
  // With several organisations of one code, the "2 18" rows keep their counterparty.
  p.rrasdd = QString();
  const vedmin::MinStatement several = vedmin::compute(p);
  EXPECT_TRUE(shown(several).contains("Бета|1 205 51 000 1|" + QString::fromLatin1(kDkd802).left(23) + "|-10.00"));
}

TEST(MinistriesStatement, CardByColumn) {
  Db db;
  fill(db);
  const vedmin::MinParams p = params(db);
  const vedmin::MinStatement s = vedmin::compute(p);
  // The cases below index into the rows, so a changed row count has to stop the test before a
  // lookup goes past the end.
  ASSERT_EQ(s.rows.size(), 9u);
  // The part is pasted after "120551 " as it stands, so a part that begins with a space expects
  // two spaces in the title. BK beside bk shows that the case of the column name does not matter.
  struct Case {
    int row;
    const char* column;
    const char* part;
    const char* debd;
    const char* kred;
  } cases[] = {
      {1, "BK", " по коду БК 10102010011000110", "530.00", "100.00"},
      {3, "dkd", "по коду трансферта 802", "530.00", "110.00"},
      {1, "korg", " по коду БК 10102010011000110 и по коду министерства 802", "530.00", "100.00"},
      {2, "ost0", " по коду БК 21800000000000150, по коду трансферта " "802 15001 0000 0000 0000 XYZ, по сумме 10.00", "0.00",
       "10.00"},
      {5, "bk", " по коду БК 10102010012000110", "0.00", "0.00"},  // its counterparty is not in the classifier
  };
  // Row 1 by code has 500.00 opening + 30.00 = 530.00 debit and 100.00 credit. Row 3 by transfer
  // code 802 also takes in the 10.00 of the 2 18 code, so its credit is 110.00. Row 2 by amount
  // looks for 10.00, its balance without the sign.
  for (const Case& c : cases) {
    const std::optional<vedmin::Card> card = vedmin::card(p, s, s.rows[size_t(c.row)], QString::fromLatin1(c.column));
    ASSERT_TRUE(card) << c.column;
    // The account in the title does not come from the row: row 5 belongs to 205 61 and its card is
    // still headed 120551.
    EXPECT_EQ(card->title, "Выписка по счету 120551 " + QString::fromUtf8(c.part) + " за период с 01/02/2024 по 31/03/2024");
    const vedmin::CardRow& total = card->rows.back();
    EXPECT_EQ(total.korg, "Всего");
    EXPECT_EQ(total.debd.toString(2), c.debd) << c.column;
    EXPECT_EQ(total.kred.toString(2), c.kred) << c.column;
    Decimal d, k;
    // Stops one short of the end, since adding the closing total to its own parts would double the
    // sums.
    for (size_t i = 0; i + 1 < card->rows.size(); ++i) {
      d += card->rows[i].debd;
      k += card->rows[i].kred;
      EXPECT_EQ(card->rows[i].korg, "Министерство финансов");
    }
    EXPECT_EQ(d, total.debd);
    EXPECT_EQ(k, total.kred);
  }
  // The card by code of a row with one detail row per code: its balance.
  const std::optional<vedmin::Card> byCode = vedmin::card(p, s, s.rows[1], QStringLiteral("bk"));
  EXPECT_EQ(byCode->rows.back().debd - byCode->rows.back().kred, s.rows[1].ost0);
  // The opening row comes first, without a date, on the debit side.
  EXPECT_FALSE(byCode->rows.front().dv.isValid());
  EXPECT_EQ(byCode->rows.front().nd, "1205510001");
  EXPECT_EQ(byCode->rows.front().bk, "18210102010011000110");
  // A column without a drill-down gives no card at all, rather than a card with no rows.
  EXPECT_FALSE(vedmin::card(p, s, s.rows[1], QStringLiteral("nrs")));
}

// Puts the global state in place for the window test: folders, year, period and account over the
// database of fill. scope refers to ui and so has to be declared after it, as members are built in
// order and torn down in reverse.
struct Station {
  Db db;
  test::TempDir ws;
  ui::ScriptedInteraction ui;
  ui::ScopedInteraction scope{ui};
  Station() {
    fill(db);
    QFile::copy(db.dir.file("td01.dbf"), db.dir.file("ispol/kg03.dbf"));
    shell::puth = db.dir.path() + QLatin1Char('/');
    shell::dfoxus = ws.path();
    shell::grgod = QStringLiteral("2024");
    // The defaults go first, so that they cannot overwrite the month, period and account set
    // below.
    formDefaults();
    panelDefaults();
    m2 = QStringLiteral("03");
    ndr = QDate(2024, 2, 1);
    kdr = QDate(2024, 3, 31);
    rnd = QStringLiteral("1 205 51 000 1");
    rnode = QStringLiteral("1") + rnd.get();
    shell::rub = 1;
    sp2 = 2;
  }
  ~Station() {
    // The hook captures locals of the test by reference, so it must not stay installed once the
    // test is over.
    browseHook = nullptr;
    karta = QString();
  }
};

TEST(MinistriesStatement, LoopWithTheAccountStatementAndTheCard) {
  Station s;
  karta = QStringLiteral("1");
  QStringList names;
  // A visit to the account statement uses up one key, so the list must cover the expected visits:
  // one too many would call front() on an empty vector.
  std::vector<int> keys{ui::key::CtrlW, ui::key::Esc};  // the account statement: Ctrl+W, then Esc
  // Plays the user: the key returned is the one that closes the window. It is re-entered, because
  // f1ved called from the karved1 branch opens the card and runs the hook again for kar_ved before
  // it returns.
  browseHook = [&](const ui::BrowseSpec& spec, DbfTable& t) {
    names << spec.name;
    if (spec.name == "karved") {
      EXPECT_EQ(shell::basa.get(), "q10.dbf");
      EXPECT_EQ(otkrdoku.get(), karta.get().isEmpty() ? "" : "Ctrl+W");
      EXPECT_EQ(t.recordCount(), 5u);  // the same rows each time
      const int k = keys.front();
      keys.erase(keys.begin());
      return k;
    }
    if (spec.name == "karved1") {
      EXPECT_EQ(shell::basa.get(), "q32.dbf");
      EXPECT_EQ(shell::rbasa.get(), "ved00");
      EXPECT_EQ(otkrdoku.get(), "F1");
      f1ved(QStringLiteral("bk"), 1);
      // While the card was open these globals pointed to q08.dbf and kart2; f1ved has to put the
      // statement's values back before it returns.
      EXPECT_EQ(shell::basa.get(), "q32.dbf");
      EXPECT_EQ(shell::rbasa.get(), "ved00");
      EXPECT_EQ(shell::mgrbrw.get(), "karved1");
      // This column has no card, so a message appears and no window name is recorded.
      f1ved(QStringLiteral("nomb"), 1);
      EXPECT_EQ(s.ui.last().text, QString::fromUtf8(vedmin::kChooseColumn));
      EXPECT_EQ(s.ui.last().title, QString());
      f1ved(QStringLiteral("dkd"), 3);  // F1 drills again
      return int(ui::key::Esc);
    }
    EXPECT_EQ(spec.name, "kar_ved");
    EXPECT_EQ(shell::basa.get(), "q08.dbf");
    EXPECT_EQ(shell::rbasa.get(), "kart2");
    f1ved(QStringLiteral("bk"), 1);  // no second card while one is open
    return int(ui::key::CtrlW);
  };
  ASSERT_TRUE(command7Click(nullptr));
  // The two kar_ved entries come from the bk and dkd drill-downs; neither nomb nor the F1 inside a
  // card adds one. The last karved is the return to the account statement after Esc.
  EXPECT_EQ(names, (QStringList{"karved", "karved1", "kar_ved", "kar_ved", "karved"}));
  EXPECT_EQ(otkrdoku.get(), "");
  // The print button's forms print the tables they serve.
  for (const auto& [form, table] : {std::pair{"ved", "q10.dbf"}, {"ved2", "q10.dbf"}, {"ved00", "q32.dbf"}, {"kart2", "q08.dbf"}}) {
    auto t = DbfTable::open(s.ws.file(QString::fromLatin1(table)), OpenMode::ReadOnly);
    report::RenderOptions opt;
    opt.vars[QStringLiteral("zag")] = QStringLiteral("Ведомость");
    opt.vars[QStringLiteral("prub")] = QStringLiteral("В рублях");
    const report::PrintResult r = report::printToPdf(
        report::loadForm(report::findForm(QStringLiteral(ORVE_LEDGER_FORMS), QString::fromLatin1(form))), *t, opt,
        s.ws.file(QString::fromLatin1(form) + ".pdf"));
    EXPECT_TRUE(r.printed) << form;
    // A form wider than one sheet counts its records once per column page: 3 records over 2 pages
    // would give 6 rows.
    EXPECT_EQ(r.rows, int(t->recordCount()) * r.columnPages) << form;
    if (QByteArray(form) != "ved00") {
      EXPECT_EQ(r.columnPages, 1) << form;  // one sheet wide
    }
  }

  // Without a saved set Ctrl+W ends the statement; another account has no ministries statement.
  karta = QString();
  names.clear();
  keys = {ui::key::CtrlW};
  ASSERT_TRUE(command7Click(nullptr));
  EXPECT_EQ(names, QStringList{"karved"});
  rnd = QStringLiteral("1 205 21 000 1");
  // The refusal shows twice: in the false result, and in names, which still holds just the entry
  // of the run before, so no window was opened.
  EXPECT_FALSE(command7RightClick(nullptr));
  EXPECT_EQ(names, QStringList{"karved"});
}

}  // namespace
}  // namespace orve::books
