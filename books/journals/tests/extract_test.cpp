// The archive extract: the marks and the act row's condition as plain rules; the browse over a
// demo database (td01 left byte for byte as it was, deleted rows, captions, the organisation,
// green rows); journal 8's act rows; the editing mode of Ctrl+Q by role, with a second process
// holding td01, a write that fails half-way and a writer killed inside its transaction.
#include "books/journals/extract.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "books/journals/page.h"
#include "books/ledger/formot1.h"
#include "platform/core/fileops.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/decorator.h"
#include "shell/roles.h"
#include "shell/state.h"
#include "statement/opening.h"
#include "statement/posting.h"
#include "tools/demo/demo.h"

namespace orve::books::journals {
namespace {

using Fields = std::vector<std::pair<const char*, Value>>;

// The table must exist already and is opened exclusively, since zap empties it. Fields are set by
// name, and those not named stay blank. deleted holds record numbers counted from 1, so {2} marks
// the second row; the marks come last because the rows must exist first.
void fill(const QString& path, const std::vector<Fields>& rows, const std::vector<uint32_t>& deleted = {}) {
  auto t = DbfTable::open(path, OpenMode::Exclusive);
  t->zap();
  for (const Fields& f : rows) {
    DbfRecord r = t->blank();
    for (const auto& [n, v] : f) r.set(QString::fromLatin1(n), v);
    t->append(r);
  }
  for (uint32_t n : deleted) t->setDeleted(n, true);
}

std::unique_ptr<DbfTable> kosguTable(const QString& path, const std::vector<Fields>& rows) {
  auto t = DbfTable::create(path, {DbfField::C(QStringLiteral("st"), 3), DbfField::L(QStringLiteral("it_str")),
                                   DbfField::C(QStringLiteral("imdop"), 1), DbfField::C(QStringLiteral("document"), 100)});
  for (const Fields& f : rows) {
    DbfRecord r = t->blank();
    for (const auto& [n, v] : f) r.set(QString::fromLatin1(n), v);
    t->append(r);
  }
  return t;
}

const Fields kOrder255Group18 = {{"st", Value("181")}, {"imdop", Value("+")}, {"document", Value("Приказ № 255н")}};
const Fields kTotal130 = {{"st", Value("130")}, {"it_str", Value(true)}, {"imdop", Value("+")}};

// ---- Rules ----

TEST(ExtractRules, Marks) {
  orve::test::TempDir tmp;
  auto td = DbfTable::create(tmp.file(QStringLiteral("td01.dbf")), statement::td01Fields());
  auto k = kosguTable(tmp.file(QStringLiteral("tsp14.dbf")), {kOrder255Group18, kTotal130});
  // The same two rows as in k, but 181 without the text of the order; that difference alone turns
  // 2018 from on to outdated.
  auto old = kosguTable(tmp.file(QStringLiteral("old.dbf")), {{{"st", Value("181")}, {"imdop", Value("+")}}, kTotal130});
  // Kind "1" never marks; 2018 without order 255 neither, and says so; later years need no order.
  EXPECT_FALSE(extract::markRules(QStringLiteral("1"), 2019, k.get()).on);
  const extract::MarkRules outdated = extract::markRules(QStringLiteral("2"), 2018, old.get());
  EXPECT_TRUE(outdated.outdated);
  EXPECT_FALSE(outdated.on);
  EXPECT_TRUE(extract::markRules(QStringLiteral("2"), 2019, old.get()).on);
  EXPECT_FALSE(extract::markRules(QStringLiteral("2"), 2017, k.get()).on);
  const extract::MarkRules m = extract::markRules(QStringLiteral("2"), 2018, k.get());
  EXPECT_TRUE(m.on);
  // totals takes the codes whose it_str is set, here only 130; groups takes the first two digits
  // of the codes with "+" in imdop, so 181 gives 18 and 130 gives 13.
  EXPECT_EQ(m.totals, (QSet<QString>{QStringLiteral("130")}));
  EXPECT_EQ(m.groups, (QSet<QString>{QStringLiteral("18"), QStringLiteral("13")}));
  struct Case {
    const char *nd, *prd, *nk, *prk;
    bool marked;
  };
  // 140110181 ends in 181: its group 18 is a marked one, and its last two digits, 81, are held
  // against the two after 205, so 120551560 (51) is marked and 120581560 (81) is not. For the
  // total code 130 the flag on its own side decides: "1" marks, "2" does not.
  const Case cases[] = {
      {"120551560", "", "140110181", "", true},    // 205 51 against KOSGU 181: 51 is not 81
      {"120581560", "", "140110181", "", false},   // 205 81 agrees
      {"140110181", "", "120551660", "", true},    // the mirror
      {"120551560", "", "140110211", "", false},   // group 21 is not marked
      {"121002130", "", "140110130", "1", true},   // revenue credit on the total code 130
      {"140110130", "1", "121002130", "", true},   // revenue debit
      {"121002130", "", "140110130", "2", false},  // not a revenue code
  };
  for (const Case& c : cases) {
    DbfRecord r = td->blank();
    r.set(QStringLiteral("nd"), Value(c.nd));
    r.set(QStringLiteral("prd"), Value(c.prd));
    r.set(QStringLiteral("nk"), Value(c.nk));
    r.set(QStringLiteral("prk"), Value(c.prk));
    EXPECT_EQ(extract::marked(r, m), c.marked) << c.nd << " / " << c.nk;
    EXPECT_FALSE(extract::marked(r, outdated)) << c.nd << " / " << c.nk;
  }
}

TEST(ExtractRules, ActRowsAndTitles) {
  orve::test::TempDir tmp;
  auto td = DbfTable::create(tmp.file(QStringLiteral("td01.dbf")), statement::td01Fields());
  DbfRecord r = td->blank();
  // The names ending in 1 are the credit side; the debit fields stay blank, which the third call
  // of codeString below relies on.
  for (const auto& [n, v] : Fields{{"dv", Value(QDate(2018, 3, 5))}, {"nrs", Value("03111")}, {"nomb", Value("001")},
                                   {"rk1", Value("802")}, {"rasdr1", Value("0702")}, {"cst1", Value("0220000590")},
                                   {"cstv1", Value("611")}, {"pvid1", Value("12345")}, {"st1", Value("241")}})
    r.set(QString::fromLatin1(n), v);
  // Kept in parts to show where the sub-kind starts: whole carries pvid1 in full, 12345, while
  // three carries its first three characters, 123, and both end in st1, 241. The last argument of
  // codeString chooses between them.
  const QString whole = QStringLiteral("802 07020220000590611") + QStringLiteral("12345241");
  const QString three = QStringLiteral("802 07020220000590611") + QStringLiteral("123241");
  EXPECT_EQ(extract::codeString(r, true, true), whole);
  EXPECT_EQ(extract::codeString(r, true, false), three);
  EXPECT_EQ(extract::codeString(r, false, true).trimmed(), QString());  // the debit side is empty
  // nrs padded with fifteen blanks to its twenty characters, then nomb: the form in which an
  // ActRow names an account.
  const QString account = QStringLiteral("03111").leftJustified(20, u' ') + QStringLiteral("001");
  const QDate kdr(2018, 3, 31);
  // The code ends in three more blanks than codeString gives and still has to match, so trailing
  // blanks do not count.
  extract::ActRow a{account, whole + QStringLiteral("   "), QString(), true};
  EXPECT_TRUE(extract::matchesAct(r, a, true, kdr));
  EXPECT_FALSE(extract::matchesAct(r, a, false, kdr));  // the row's code carries the whole sub-kind
  // Without "с ПВР" the act leaves the sub-kind out of its code strings: those rows find theirs.
  const extract::ActRow plain{account, QStringLiteral("802 07020220000590611241"), QString(), true};
  EXPECT_TRUE(extract::matchesAct(r, plain, false, kdr));
  EXPECT_FALSE(extract::matchesAct(r, plain, true, kdr));
  EXPECT_FALSE(extract::matchesAct(r, a, true, QDate(2018, 4, 30)));  // another month
  a.month = false;
  // Without month, matchesAct leaves the date alone: the posting of 5 March passes although kdr is
  // 30 April. Keeping to the period has to happen elsewhere, and the browse tests below check that
  // April stays out.
  EXPECT_TRUE(extract::matchesAct(r, a, true, QDate(2018, 4, 30)));
  a.account = QStringLiteral("03112").leftJustified(20, u' ') + QStringLiteral("001");
  EXPECT_FALSE(extract::matchesAct(r, a, true, kdr));

  EXPECT_EQ(extract::title(QDate(2018, 1, 1), kdr, nullptr), QStringLiteral(" Выписка из архива за период с 01/01/2018 по 31/03/2018"));
  a.month = true;
  // With month set the title names the month of kdr and drops the start of the period, though that
  // lies in January.
  EXPECT_EQ(extract::title(QDate(2018, 1, 1), kdr, &a),
            QStringLiteral(" Выписка из архива за март. Серые стр.-ручной ввод. Жир.шрифт-без трансфертов."));
  a.month = false;
  EXPECT_EQ(extract::title(QDate(2018, 1, 1), kdr, &a),
            QStringLiteral(" Выписка из архива за период с 01/01/2018 по 31/03/2018. Серые стр.-ручной ввод. Жир.шрифт-без трансфертов."));
  EXPECT_EQ(extract::browseName(QStringLiteral("1"), false), QStringLiteral("prosm"));
  EXPECT_EQ(extract::browseName(QStringLiteral("2"), false), QStringLiteral("pros0"));
  EXPECT_EQ(extract::browseName(QStringLiteral("1"), true), QStringLiteral("vis_ar"));
}

// ---- The browse over a demo database ----

class ExtractView : public ::testing::Test {
 protected:
  void SetUp() override {
    VarStore::global().clear();
    shell::WorkAreas::session().closeAll();
    demo::Options o;
    o.year = 2018;
    o.month = 3;
    o.postings = 5;
    l = demo::lay(tmp.file(QStringLiteral("inst")), o);
    paths::setInstallRoot(l.root);
    QDir(l.root).mkdir(QStringLiteral("ST"));
    shell::puth = QStringLiteral("C:\\F2018\\");
    shell::basebdg = l.storedContainer;
    shell::dfoxus = QStringLiteral("C:\\ST\\");
    shell::grgod = QStringLiteral("2018");
    shell::vidbud = QStringLiteral("1");
    // None of the extract's own names: it shows that the browse puts its name here while open and
    // gives back the old one on closing.
    shell::mgrbrw = QStringLiteral("kgb");
    ndr = QDate(2018, 1, 1);
    kdr = QDate(2018, 3, 31);
    svf = QStringLiteral("999 999 999 999.99");
    shell::maskod() = {{QStringLiteral("SUMST"), QStringLiteral("Сумма")}, {QStringLiteral("DV"), QStringLiteral("Дата")}};
    scoped = std::make_unique<ui::ScopedInteraction>(talk);
    main = std::make_unique<ui::MainWindow>();
    main->resize(1000, 700);
    main->show();
    fill(table(QStringLiteral("bsporg1")), {{{"nrs", Value("03111")}, {"nomb", Value("001")}, {"korg", Value("Школа № 1")}}});
    // Two postings fall in March, the second in February with a deletion mark, and the fourth, of
    // 2 April, lies after kdr and must stay out. The row numbers are relied on below: model row 0
    // is record 1.
    fill(td01(), {post(QDate(2018, 3, 4), "120551560", "140110181", 1), post(QDate(2018, 2, 9), "120581560", "140110181", 2),
                  post(QDate(2018, 3, 9), "121002130", "140110130", 3), post(QDate(2018, 4, 2), "120551560", "140110181", 4)},
         {2});
  }
  void TearDown() override {
    // The hook captures the fixture, so it must not outlive it.
    extract::viewOpened() = nullptr;
    fileops::clearFaults();
    shell::maskod().clear();
    shell::roles::setRegistered(QString());
    shell::WorkAreas::session().closeAll();
    main.reset();
    paths::setInstallRoot(QString());  // the later tests of this process use real temporary paths
  }
  // n is the row number and also steers what the tests tell rows apart by: 1 has an empty z_v, 3
  // has prk "1" and a transfer code in rasddr, and the amount is 100 times n. The debit-side code
  // fields are the same in all rows, so an act row's code fits each of them.
  static Fields post(const QDate& dv, const char* nd, const char* nk, int n) {
    return {{"dv", Value(dv)},         {"nd", Value(nd)},        {"nk", Value(nk)},
            {"prk", Value(n == 3 ? "1" : "2")}, {"n_zap", Value(n)}, {"sumst", Value(Decimal::fromInt(100 * n))},
            {"nrs", Value("03111")},   {"nomb", Value("001")},   {"krn", Value("LB1")},
            {"z_v", Value(n == 1 ? "" : "1")}, {"rk", Value("802")}, {"rasdr", Value("0702")},
            {"cst", Value("0220000590")}, {"cstv", Value("611")}, {"pvid", Value("12345")},
            {"st", Value("241")},      {"rasddr", Value(n == 3 ? "80220230024050000150" : "")}};
  }
  QString td01() const { return l.databaseFolder + QStringLiteral("/td01.dbf"); }
  QString table(const QString& t) const { return statement::databaseTable(t); }
  // Opens the extract and runs `drive` in it (then Esc).
  void view(const std::function<void(ui::BrowseWindow&)>& drive, const std::function<void()>& open) {
    // ran is reset first and set only by the hook. Checks inside drive are skipped silently if the
    // browse does not open, so a test has to look at ran afterwards.
    ran = false;
    extract::viewOpened() = [this, drive](ui::BrowseWindow& w) {
      ran = true;
      drive(w);
      if (!w.ended()) w.end(ui::key::Esc);
    };
    open();
  }
  void arhiv(const std::function<void(ui::BrowseWindow&)>& drive, bool ctrlQ = false) {
    view(drive, [ctrlQ] { extract::arhiv(ctrlQ); });
  }
  static int column(ui::BrowseWindow& w, const QString& header) {
    for (int c = 0; c < w.model().columnCount(); ++c)
      if (w.model().headerOf(c) == header) return c;
    return -1;
  }
  static QString cell(ui::BrowseWindow& w, int row, const char* field) {
    return w.model().record(row).get(QString::fromLatin1(field)).text().trimmed();
  }
  // Both are needed: the code in grparol and the same code as the registered one. The code alone
  // leaves the extract read-only, as a case in the Ctrl+Q test shows. TearDown withdraws the
  // registration.
  void admin() {
    shell::grparol = shell::roles::admin() + QStringLiteral("01");
    shell::roles::setRegistered(shell::grparol.get());
  }
  orve::test::TempDir tmp;
  demo::Layout l;
  ui::ScriptedInteraction talk;
  std::unique_ptr<ui::ScopedInteraction> scoped;
  std::unique_ptr<ui::MainWindow> main;
  bool ran = false;
};

TEST_F(ExtractView, KindOneReadsThePeriodAndWritesNothing) {
  const QByteArray before = orve::test::readFile(td01());
  arhiv([&](ui::BrowseWindow& w) {
    EXPECT_EQ(w.objectName(), QStringLiteral("prosm"));
    EXPECT_EQ(shell::mgrbrw.get(), QStringLiteral("prosm"));
    EXPECT_EQ(shell::basa.get(), QStringLiteral("td01"));
    EXPECT_EQ(w.title(), QStringLiteral(" Выписка из архива за период с 01/01/2018 по 31/03/2018"));
    // The period's three postings, the deleted one with its mark; April stays out.
    ASSERT_EQ(w.model().rowCount(), 3);
    EXPECT_TRUE(w.model().isDeleted(1));
    EXPECT_TRUE(w.model().readOnly());
    EXPECT_TRUE(extract::openView()->marks.empty());
    // Captions from the dictionary, names otherwise, the organisation last.
    EXPECT_EQ(w.model().headerOf(0), QStringLiteral("Дата"));
    EXPECT_GE(column(w, QStringLiteral("Сумма")), 0);
    EXPECT_GE(column(w, QStringLiteral("nd")), 0);
    const int last = w.model().columnCount() - 1;
    EXPECT_EQ(w.model().headerOf(last), QStringLiteral("Организация"));
    EXPECT_EQ(w.model().displayText(0, last).trimmed(), QStringLiteral("Школа № 1"));
    for (int c = 0; c < w.model().columnCount(); ++c) EXPECT_LE(w.model().column(c).width, 20) << c;
    // The column of krn shows the (empty) mark, not the stored code.
    EXPECT_EQ(w.model().displayText(0, column(w, QStringLiteral("krn"))).trimmed(), QString());
    shell::bcbrwtoolbar* bar = shell::brotlbBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isShown(QStringLiteral("bcprintbutton1")));
    EXPECT_FALSE(bar->isShown(QStringLiteral("bcappebutton1")));
    EXPECT_TRUE(bar->isShown(QStringLiteral("bcaltsbutton1")));
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(orve::test::readFile(td01()), before);
  EXPECT_EQ(extract::openView(), nullptr);
  EXPECT_EQ(shell::mgrbrw.get(), QStringLiteral("kgb"));
  // Qt carries out deleteLater only when its DeferredDelete event is handled; without this line
  // the tool bar could still be there in the next check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(shell::brotlbBar(), nullptr);  // released with the browse
}

// The browse keeps its widths when it closes and opens with them when `rlast` asks for it.
TEST_F(ExtractView, LayoutKeptAndGivenBackWhenAsked) {
  int width = 0;
  // 123 is just a width that the default layout does not give, as the last opening checks. The
  // second opening, with rlast set, depends on the first having stored it on closing.
  arhiv([&](ui::BrowseWindow& w) { w.view().setColumnWidth(0, 123); });
  shell::rlast = QStringLiteral("last");
  arhiv([&](ui::BrowseWindow& w) { width = w.view().columnWidth(0); });
  EXPECT_EQ(width, 123);
  shell::rlast = QString();
  arhiv([&](ui::BrowseWindow& w) { width = w.view().columnWidth(0); });
  EXPECT_NE(width, 123);
}

TEST_F(ExtractView, ChiefAdministratorsMarksAreGreenAndNeverStored) {
  shell::vidbud = QStringLiteral("2");
  const QByteArray before = orve::test::readFile(td01());
  // 2018 without the rows of order 255: the wait message and no green row.
  fill(table(QStringLiteral("tsp14")), {{{"st", Value("181")}, {"imdop", Value("+")}}, kTotal130});
  arhiv([&](ui::BrowseWindow& w) {
    EXPECT_EQ(w.objectName(), QStringLiteral("pros0"));
    // Row colours are read only after palit() has run; the tests here keep that order wherever
    // they check colour or bold type.
    shell::palit();
    for (int r = 0; r < w.model().rowCount(); ++r) EXPECT_NE(w.model().colourAt(r, 0), shell::colour::failed) << r;
  });
  EXPECT_TRUE(ran);
  ASSERT_FALSE(talk.shown().empty());
  EXPECT_EQ(talk.shown().front().text, QString::fromUtf8(statement::kKosguOutdated));
  // Updated: the 205 51 posting against 181 and the revenue on the total code 130 are green.
  fill(table(QStringLiteral("tsp14")), {kOrder255Group18, kTotal130});
  talk.clear();
  arhiv([&](ui::BrowseWindow& w) {
    // marks holds record numbers counted from 1, while the model counts rows from 0. Record 1 is
    // marked because 51 is not 81, record 3 by the revenue flag "1" on the total code 130; row 1
    // of the model is record 2, whose 81 agrees.
    EXPECT_EQ(extract::openView()->marks, (std::set<uint32_t>{1, 3}));
    shell::palit();
    const int krn = column(w, QStringLiteral("krn"));
    for (int r = 0; r < w.model().rowCount(); ++r) {
      const bool green = r != 1;  // the 205 81 posting agrees with its KOSGU
      EXPECT_EQ(w.model().colourAt(r, 0) == shell::colour::failed, green) << r;
      EXPECT_EQ(w.model().displayText(r, krn).trimmed(), green ? QStringLiteral("*") : QString()) << r;
      EXPECT_EQ(cell(w, r, "krn"), QStringLiteral("LB1"));
    }
  });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(talk.shown().empty());
  EXPECT_EQ(orve::test::readFile(td01()), before);
}

TEST_F(ExtractView, ActRowsOfJournalEight) {
  const QByteArray before = orve::test::readFile(td01());
  // The act's own tool bar is there before the extract opens, and the extract must use it and
  // leave it in place, unlike the bar that goes away with an ordinary browse.
  auto* actBar = new shell::bcbrwtoolbar(main.get());
  auto codeOf = [&](bool whole) {
    auto t = DbfTable::open(td01());
    return extract::codeString(t->read(1), false, whole);
  };
  const QString account = QStringLiteral("03111").leftJustified(20, u' ') + QStringLiteral("001");
  struct Case {
    bool month;
    int pvr;  // "с ПВР"
    bool whole;
    std::vector<int> rows;  // n_zap of the postings shown
  };
  const Case cases[] = {
      {true, 1, true, {1, 3}},    // March only
      {false, 1, true, {1, 2, 3}},  // the period, the deleted one too
      {false, 0, false, {1, 2, 3}},
      {false, 0, true, {}},  // the act's code with the whole sub-kind, the extract's with three characters
  };
  for (const Case& c : cases) {
    // Set before the extract opens, as the flag decides which form of the code the postings are
    // compared in. With 0 and a whole code the strings end in 123241 and 12345241, so no row is
    // shown.
    zzzzzzzpvr = c.pvr;
    const extract::ActRow row{account, codeOf(c.whole), QStringLiteral("80220230024050000150"), c.month};
    std::vector<int> shown;
    view(
        [&](ui::BrowseWindow& w) {
          EXPECT_EQ(w.objectName(), QStringLiteral("vis_ar"));
          EXPECT_TRUE(w.title().endsWith(QString::fromUtf8(extract::kActTail)));
          EXPECT_EQ(shell::brotlbBar(), actBar);
          shell::palit();
          for (int r = 0; r < w.model().rowCount(); ++r) {
            const int n = cell(w, r, "n_zap").toInt();
            shown.push_back(n);
            // Entered by hand (no source mark): grey; without a transfer code: bold.
            EXPECT_EQ(w.model().colourAt(r, 0) == shell::colour::noSource, n == 1) << n;
            EXPECT_EQ(w.model().boldAt(r), n != 3) << n;
          }
        },
        [&] { extract::forActRow(row); });
    EXPECT_TRUE(ran);
    EXPECT_EQ(shown, c.rows) << c.month << c.pvr << c.whole;
    EXPECT_EQ(shell::brotlbBar(), actBar);  // the act's tool bar stays
    EXPECT_EQ(shell::mgrbrw.get(), QStringLiteral("kgb"));
  }
  EXPECT_EQ(orve::test::readFile(td01()), before);
  // Deleting it here also takes it off main's list of children, so TearDown does not delete it a
  // second time.
  delete actBar;
}

// ---- Ctrl+Q ----

TEST_F(ExtractView, CtrlQEditsOnlyForTheAdministratorWithTd01Exclusive) {
  extract::registerExtract();
  const QString path = td01();
  struct Case {
    const char* what;
    QString code;
    bool registered;
    bool editable;
  };
  // The third case has the administrator's code without the registration and must behave like the
  // other roles. The administrator comes last, and that role stays in force for the checks after
  // the loop.
  const Case cases[] = {
      {"observer", shell::roles::observer() + QStringLiteral("01"), true, false},
      {"base role", shell::roles::base() + QStringLiteral("01"), true, false},
      {"administrator code not given by the registration", shell::roles::admin() + QStringLiteral("01"), false, false},
      {"administrator", shell::roles::admin() + QStringLiteral("01"), true, true},
  };
  for (const Case& c : cases) {
    shell::grparol = c.code;
    shell::roles::setRegistered(c.registered ? c.code : QString());
    bool othersOpen = true;
    view(
        [&](ui::BrowseWindow& w) {
          EXPECT_EQ(w.model().readOnly(), !c.editable) << c.what;
          EXPECT_EQ(extract::openView()->editing, c.editable) << c.what;
          // A second process tries to open td01 for sharing. It must fail exactly when the extract
          // edits, since td01 is then held exclusively; in the read-only cases others can go on
          // working.
          othersOpen = orve::test::inProcesses(1, [path] { DbfTable::open(path, OpenMode::Shared); });
        },
        [] {
          ui::setLastKey(17);
          shell::Commands::instance().run(QStringLiteral("journal.Command18"));
        });
    EXPECT_TRUE(ran) << c.what;
    EXPECT_EQ(othersOpen, !c.editable) << c.what;
  }
  // Without Ctrl+Q the administrator reads only.
  arhiv([&](ui::BrowseWindow& w) { EXPECT_TRUE(w.model().readOnly()); }, false);
  // Another workstation has td01 open: read-only as usual.
  orve::test::HeldElsewhere other([path] {
    // static keeps the table open in the other process after the lambda returns, for as long as
    // other exists.
    static std::unique_ptr<DbfTable> held;
    held = DbfTable::open(path, OpenMode::Shared);
  });
  arhiv([&](ui::BrowseWindow& w) {
    EXPECT_TRUE(w.model().readOnly());
    EXPECT_FALSE(extract::openView()->editing);
  }, true);
  EXPECT_TRUE(ran);
}

TEST_F(ExtractView, EditsGoIntoTd01WhenTheBrowseCloses) {
  admin();
  const QByteArray before = orve::test::readFile(td01());
  arhiv(
      [&](ui::BrowseWindow& w) {
        ASSERT_EQ(w.model().rowCount(), 3);
        EXPECT_EQ(w.model().edit(0, w.model().columnOfField(QStringLiteral("pri")), QStringLiteral("исправлено")), QString());
        w.setCurrent(2, 0);
        // The button turns the mark over: row 2 of the model, record 3, becomes deleted, while row
        // 1, which was deleted from the start, is recalled.
        shell::brotlbBar()->press(QStringLiteral("bcdelebutton1"));  // the current posting only
        w.setCurrent(1, 0);
        shell::brotlbBar()->press(QStringLiteral("bcdelebutton1"));  // recalled
        const int added = w.model().appendRow(-1);
        EXPECT_EQ(w.model().edit(added, w.model().columnOfField(QStringLiteral("nd")), QStringLiteral("120551560")), QString());
        // Nothing reaches td01 while the browse is open.
        EXPECT_EQ(orve::test::readFile(td01()), before);
      },
      true);
  EXPECT_TRUE(ran);
  auto t = DbfTable::open(td01());
  // Four laid rows and the added one. The new posting goes to the end as record 5, and record 4,
  // the April posting that the browse did not show, keeps its number and its krn.
  ASSERT_EQ(t->recordCount(), 5u);
  EXPECT_EQ(t->read(1).get(QStringLiteral("pri")).text().trimmed(), QStringLiteral("исправлено"));
  EXPECT_FALSE(t->isDeleted(2));
  EXPECT_TRUE(t->isDeleted(3));
  EXPECT_FALSE(t->isDeleted(4));
  EXPECT_EQ(t->read(5).get(QStringLiteral("nd")).text().trimmed(), QStringLiteral("120551560"));
  EXPECT_EQ(t->read(4).get(QStringLiteral("krn")).text().trimmed(), QStringLiteral("LB1"));
  // The working copy in ST is gone once the edits are written back.
  EXPECT_FALSE(QFileInfo::exists(l.root + QStringLiteral("/ST/qarh.dbf")));
}

TEST_F(ExtractView, AWriteThatFailsHalfWayLeavesTd01AsItWas) {
  admin();
  const QByteArray before = orve::test::readFile(td01());
  for (int n : {1, 2, 3, 5, 8}) {
    talk.clear();
    arhiv(
        [&](ui::BrowseWindow& w) {
          for (int r = 0; r < w.model().rowCount(); ++r)
            w.model().edit(r, w.model().columnOfField(QStringLiteral("pri")), QStringLiteral("правка"));
          w.setCurrent(0, 0);
          shell::brotlbBar()->press(QStringLiteral("bcdelebutton1"));
          // Armed at the end of drive, after the edits: these do not touch td01, and the fault
          // meets the writing back that follows when the browse closes.
          fileops::failAt(fileops::Op::Write, n);
        },
        true);
    fileops::clearFaults();
    EXPECT_EQ(orve::test::readFile(td01()), before) << n;
    ASSERT_FALSE(talk.shown().empty()) << n;
    EXPECT_TRUE(talk.shown().back().text.startsWith(QString::fromUtf8(extract::kNotWritten))) << n;
  }
}

// A writer killed inside its transaction: the next opener finds td01 wholly before or wholly after.
TEST(ExtractWriteBack, KilledWriterIsRolledBack) {
  orve::test::TempDir tmp(orve::test::TempDir::InMemory{});
  const QString path = tmp.file(QStringLiteral("td01.dbf")), copyPath = tmp.file(QStringLiteral("qarh.dbf"));
  // Record numbers as append returned them; copyRows and writeBack both get this list, and it ties
  // the rows of the copy to their postings in td01.
  std::vector<uint32_t> rows;
  auto lay = [&] {
    QFile::remove(path);
    rows.clear();
    auto t = DbfTable::create(path, statement::td01Fields());
    for (int i = 1; i <= 1500; ++i) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("n_zap"), Value(i));
      r.set(QStringLiteral("pri"), Value("было"));
      rows.push_back(t->append(r));
    }
  };
  // One value in the set means that all rows agree; "было" together with "стало" would be a
  // transaction written in part.
  auto texts = [&] {
    std::set<QString> seen;
    DbfTable::open(path)->scan([&](const DbfRecord& r) {
      seen.insert(r.get(QStringLiteral("pri")).text().trimmed());
      return true;
    });
    return seen;
  };
  std::mt19937 rng(7);
  int recovered = 0;
  // A round can miss the transaction, so up to eight are tried, each from a freshly laid table;
  // the first rollback ends the loop.
  for (int round = 0; round < 8 && recovered == 0; ++round) {
    lay();
    const pid_t pid = fork();
    if (pid == 0) {
      // The child takes the steps of an editing session: copy the rows, change the copy, write it
      // back. Only the child has td01 open at this point, so its death leaves no handle in the
      // parent.
      auto td = DbfTable::open(path, OpenMode::Exclusive);
      extract::copyRows(*td, rows, copyPath);
      auto copy = DbfTable::open(copyPath, OpenMode::Exclusive);
      for (uint32_t i = 1; i <= copy->recordCount(); ++i) {
        DbfRecord r = copy->read(i);
        r.set(QStringLiteral("pri"), Value("стало"));
        copy->write(r);
      }
      extract::writeBack(*td, *copy, rows);
      _exit(0);
    }
    // Killed a little after its transaction has begun (or it finished first: wholly after).
    orve::test::killInsideTransaction(pid, tmp.path(), int(rng() % 5));
    const int undone = Transactions::recoverFolder(tmp.path());
    recovered += undone;
    const std::set<QString> seen = texts();
    ASSERT_EQ(seen.size(), 1u) << "round " << round;
    // A rollback must bring back the old text. With nothing undone either text is right: the child
    // may have finished, or been stopped before its transaction wrote anything.
    if (undone > 0) {
      EXPECT_EQ(seen, std::set<QString>{QStringLiteral("было")}) << "round " << round;
    }
    EXPECT_EQ(DbfTable::open(path)->recordCount(), 1500u);
  }
  // Without one real rollback in the rounds the test would have proved nothing about recovery, so
  // that counts as a failure.
  EXPECT_GT(recovered, 0);
}

}  // namespace
}  // namespace orve::books::journals
