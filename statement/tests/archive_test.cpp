// The archive view: its rows and title, the marks beside it, that it leaves td01 as it was,
// the Ctrl+Q mode, Alt+R, the kinds list, the parent's contracts (with a second process holding
// the row) and the parent's receipts and disposals.
#include "statement/archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "platform/core/paths.h"
#include "platform/engine/cursor.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "refdata/editstate.h"
#include "shell/areas.h"
#include "shell/brwtoolbar.h"
#include "shell/decorator.h"
#include "shell/roles.h"
#include "shell/state.h"
#include "statement/editor.h"
#include "statement/posting.h"
#include "statement/tests/fixture.h"

namespace orve::statement {
namespace {

using Fields = std::vector<std::pair<const char*, Value>>;

// Replaces a table's whole contents, so a row's place in `rows` is its record number, counted from
// 1; the tests below name records by that number. The table is opened exclusively to be zapped, so
// no work area may still hold it, and it is released when `t` goes out of scope.
void fill(const QString& path, const std::vector<Fields>& rows) {
  auto t = DbfTable::open(path, OpenMode::Exclusive);
  t->zap();
  for (const Fields& f : rows) {
    // Each row starts from a blank record, so a field it does not name is empty. A field named
    // twice takes the later value.
    DbfRecord r = t->blank();
    for (const auto& [n, v] : f) r.set(QString::fromLatin1(n), v);
    t->append(r);
  }
}

// ---- Rows and title ----

TEST(ArchiveRows, FilterAndTitle) {
  auto t = DbfTable::create(orve::test::TempDir().file(QStringLiteral("x.dbf")), td01Fields());
  // Only the date, the account and the bank are set, since the checks below turn on those three
  // alone.
  auto row = [&](const QDate& dv, const char* chet, const char* bank) {
    DbfRecord r = t->blank();
    r.set(QStringLiteral("dv"), Value(dv));
    r.set(QStringLiteral("chet"), Value(QString::fromLatin1(chet)));
    r.set(QStringLiteral("nbank"), Value(QString::fromLatin1(bank)));
    return r;
  };
  // No date, account or bank yet: the choice is the month, March 2016, for an organising body
  // (vidbud "1").
  archive::Choice c{QStringLiteral("1"), {}, 2016, 3, {}, {}, {}, QStringLiteral("март")};
  EXPECT_EQ(archive::title(c), QStringLiteral("Alt-R -режим проверки.  Выписка из архива ЗКиРО по МАРТ 2016 г."));
  EXPECT_TRUE(archive::inView(row(QDate(2016, 3, 31), "1", "1"), c));
  // Without a date the view reaches back before the chosen month: 2 January is in as well as 31
  // March, and only 1 April falls outside. With no account or bank chosen, any value of theirs
  // passes.
  EXPECT_TRUE(archive::inView(row(QDate(2016, 1, 2), "2", "1"), c));
  EXPECT_FALSE(archive::inView(row(QDate(2016, 4, 1), "1", "1"), c));
  // A date takes over from the month for vidbud "1": the title names the day and 6 March is
  // already out.
  c.rdv = QDate(2016, 3, 5);
  EXPECT_EQ(archive::title(c), QStringLiteral("Alt-R -режим проверки.  Выписка из архива ЗКиРО за 05.03.2016"));
  EXPECT_TRUE(archive::inView(row(QDate(2016, 3, 5), "1", "1"), c));
  EXPECT_FALSE(archive::inView(row(QDate(2016, 3, 6), "1", "1"), c));
  // An account and a bank narrow the view further and add their part to the title, where the
  // trailing space of the account's name is cut off.
  c.chet = QStringLiteral("40204");
  c.nbank = QStringLiteral("001");
  c.accountName = QStringLiteral("Бюджет района ");
  EXPECT_EQ(archive::title(c),
            QStringLiteral("Alt-R -режим проверки.  Выписка из архива ЗКиРО за 05.03.2016 по банку 001 Бюджет района"));
  EXPECT_TRUE(archive::inView(row(QDate(2016, 3, 5), "40204", "001"), c));
  // Date and account match here; the bank alone keeps the row out.
  EXPECT_FALSE(archive::inView(row(QDate(2016, 3, 5), "40204", "002"), c));
  // A chief administrator with a date sees the month.
  c.vidbud = QStringLiteral("2");
  // The date is still 5 March, yet 30 March is in and 1 April is not, so for vidbud "2" the date
  // only picks the month. The title goes on naming the day.
  EXPECT_TRUE(archive::inView(row(QDate(2016, 3, 30), "40204", "001"), c));
  EXPECT_FALSE(archive::inView(row(QDate(2016, 4, 1), "40204", "001"), c));
  EXPECT_TRUE(archive::title(c).contains(QStringLiteral("ГРБС за 05.03.2016")));
  EXPECT_EQ(archive::browseName(QStringLiteral("1"), false), QStringLiteral("prosm"));
  EXPECT_EQ(archive::browseName(QStringLiteral("2"), false), QStringLiteral("pros0"));
  // The flag tells the two views of a chief administrator apart; `ChiefArchive`, which has a
  // parent's database, opens as pros1.
  EXPECT_EQ(archive::browseName(QStringLiteral("2"), true), QStringLiteral("pros1"));
}

// ---- Marks ----

TEST(ArchiveMarks, Rules) {
  orve::test::TempDir tmp;
  // The table only lends its structure: the records are built from its blank one and never
  // appended.
  auto t = DbfTable::create(tmp.file(QStringLiteral("x.dbf")), td01Fields());
  archive::MarkRules m;
  m.year = 2018;
  // An entry is the account without its first character, eight characters long, followed by one
  // character of kind. The third entry has a space for its kind, so it matches a posting whose
  // kind is blank.
  m.opening.chart = {QStringLiteral("10211510") + u'1', QStringLiteral("20211560") + u'2', QStringLiteral("30305000") + u' '};
  m.opening.bare = {QStringLiteral("30305000")};
  struct Case {
    const char* what;
    int year;
    const char *nd, *prd, *nk, *prk, *ist, *rasdd;
    const char* expect;
  };
  // Traced for the debit: "110211510" with kind "1" gives "102115101", which is an entry, while
  // kind "2" gives "102115102", which is not, hence "d". In 2018 the same good pair is marked "dk"
  // when ist and rasdd are empty, because neither "51" nor "56" is found. In the 2019 case the
  // debit's "00" is found in ist, so its mark comes from the bare entry alone; the 2016 case with
  // that entry stays unmarked.
  const Case cases[] = {
      // The chart: nd[2-9] + prd must be an entry.
      {"both sides in the chart", 2016, "110211510", "1", "120211560", "2", "", "", ""},
      {"debit kind differs", 2016, "110211510", "2", "120211560", "2", "", "", "d"},
      {"40900 is never looked up", 2016, "140100900", "", "120211560", "2", "", "", ""},
      // 2018, organising body: the analytic code among the KOSGU parts.
      {"2018 code missing", 2018, "110211510", "1", "120211560", "2", "", "", "dk"},
      {"2018 code found", 2018, "110211510", "1", "120211560", "2", "00000000000000000510", "00000000000000000560", ""},
      // From 2019 an entry with an empty rasdel marks the account.
      {"2019 bare entry", 2019, "130305000", " ", "120211560", "2", "00000000000000000000", "0000000000000000056", "d"},
      {"2018 bare entry", 2016, "130305000", " ", "120211560", "2", "", "", ""},
  };
  for (const Case& c : cases) {
    DbfRecord r = t->blank();
    r.set(QStringLiteral("nd"), Value(QString::fromLatin1(c.nd)));
    r.set(QStringLiteral("prd"), Value(QString::fromLatin1(c.prd)));
    r.set(QStringLiteral("nk"), Value(QString::fromLatin1(c.nk)));
    r.set(QStringLiteral("prk"), Value(QString::fromLatin1(c.prk)));
    r.set(QStringLiteral("ist"), Value(QString::fromLatin1(c.ist)));
    r.set(QStringLiteral("rasdd"), Value(QString::fromLatin1(c.rasdd)));
    // The second pair of fields repeats the first, so both sides of a posting look among the same
    // codes and the result does not depend on which side reads which field.
    r.set(QStringLiteral("rasdd1"), Value(QString::fromLatin1(c.rasdd)));
    r.set(QStringLiteral("ist1"), Value(QString::fromLatin1(c.ist)));
    // The rules depend on the year, so each case sets its own over the one given above.
    m.year = c.year;
    // Rule 1 reads positions 7-8 of the account among ist[18-20], rasdd[18-19]: "51" and "56".
    EXPECT_EQ(archive::marks(r, m), QString::fromLatin1(c.expect)) << c.what;
  }
}

// The two checks behind Alt+R, called directly on one record: the account's code against st, and
// the kinds of the correspondence against the codes filled in.
TEST(ArchiveMarks, AltRChecks) {
  orve::test::TempDir tmp;
  auto t = DbfTable::create(tmp.file(QStringLiteral("x.dbf")), td01Fields());
  DbfRecord r = t->blank();
  r.set(QStringLiteral("nd"), Value(QStringLiteral("110211510")));
  r.set(QStringLiteral("nk"), Value(QStringLiteral("120211900")));
  // The debit account ends in 510, so st "510" agrees and "520" below does not. The credit account
  // ends in 900 and st1 is blank, which does not fail the check.
  r.set(QStringLiteral("st"), Value(QStringLiteral("510")));
  EXPECT_FALSE(archive::failsCodeCheck(r));
  r.set(QStringLiteral("st"), Value(QStringLiteral("520")));
  EXPECT_TRUE(archive::failsCodeCheck(r));
  r.set(QStringLiteral("rasdd"), Value(QStringLiteral("182")));
  // Without a correspondence the posting fails outright. With one, kind "1" is met by the filled
  // rasdd, kind "2" finds no code of its own in this record, and a blank kind on the credit side
  // fails even though the debit side is good.
  EXPECT_TRUE(archive::failsKindCheck(r, std::nullopt));
  EXPECT_FALSE(archive::failsKindCheck(r, std::make_pair(QStringLiteral("1"), QStringLiteral("9"))));
  EXPECT_TRUE(archive::failsKindCheck(r, std::make_pair(QStringLiteral("2"), QStringLiteral("9"))));
  EXPECT_TRUE(archive::failsKindCheck(r, std::make_pair(QStringLiteral("1"), QStringLiteral(" "))));
  EXPECT_EQ(archive::kindName(QStringLiteral("3")), QStringLiteral("ИФДБ"));
}

// ---- The view over the demo database ----

class ArchiveView : public DemoSession {
 protected:
  // Prepares the station for every view test. The order matters: the base class provides the
  // paths, account and bank in `l`, and the work areas are closed before `fill` opens their tables
  // exclusively.
  void SetUp() override {
    DemoSession::SetUp();
    startStation();
    shell::WorkAreas::session().closeAll();
    main = std::make_unique<ui::MainWindow>();
    main->resize(1000, 700);
    main->show();
    // Fixes the answer to whether the data lies on another file system, so the way the view opens
    // the table does not depend on the machine running the test.
    archive::otherDriveSource() = [] { return std::optional<bool>(false); };
    fill(tablePath(QStringLiteral("pbch")), {{{"bch", Value("110211510")}, {"rasdel", Value("1")}},
                                             {{"bch", Value("120211560")}, {"rasdel", Value("2")}}});
    // The two correspondences share both accounts and differ in the debit kind, 1 and 3. A posting
    // with debit kind 2 therefore finds none until a test changes the second row.
    fill(tablePath(QStringLiteral("tsp4")),
         {{{"nd", Value("110211510")}, {"prd", Value("1")}, {"nk", Value("120211560")}, {"prk", Value("2")}, {"im", Value("Доход")}},
          {{"nd", Value("110211510")}, {"prd", Value("3")}, {"nk", Value("120211560")}, {"prk", Value("2")}, {"im", Value("Источник")}}});
    // Records 1 and 2 fall on the chosen day and record 3 on a later day of the same month. Record
    // 2 is the bad one twice over: its debit kind 2 is not in the chart, and its st "520"
    // disagrees with the account's 510.
    fill(td01(), {post(QDate(2016, 3, 4), "110211510", "1", "120211560", "2", 1, "510"),
                  post(QDate(2016, 3, 4), "110211510", "2", "120211560", "2", 2, "520"),
                  post(QDate(2016, 3, 9), "110211510", "1", "120211560", "2", 3, "510")});
    shell::rdv = QDate(2016, 3, 4);
    shell::rchet = l.account;
    rnbank = l.bank;
    // The name is carried behind the bank's code; the title shows the two with a space between
    // them.
    rimba = l.bank + QStringLiteral("Счёт");
  }
  // The hooks outlive a test and may hold lambdas that refer to its local variables, so they are
  // cleared first. The work areas are closed before the window and the session's folder go.
  void TearDown() override {
    archive::viewOpened() = nullptr;
    refdata::edit::nestedOpened() = nullptr;
    archive::otherDriveSource() = nullptr;
    shell::WorkAreas::session().closeAll();
    main.reset();
    DemoSession::TearDown();
  }
  // Builds one posting of the session's account and bank. `nzap` also sets the sum (number 2 gives
  // 200), which makes otherwise equal postings distinguishable. rasdd is filled and rasdr is not,
  // so debit kind 1 has its code and kind 2 lacks it.
  Fields post(const QDate& dv, const char* nd, const char* prd, const char* nk, const char* prk, int nzap, const char* st) {
    return {{"dv", Value(dv)},          {"chet", Value(l.account)},      {"nbank", Value(l.bank)},
            {"nord", Value("01")},      {"n_zap", Value(Decimal::fromInt(nzap))}, {"nd", Value(QString::fromLatin1(nd))},
            {"prd", Value(QString::fromLatin1(prd))}, {"nk", Value(QString::fromLatin1(nk))}, {"prk", Value(QString::fromLatin1(prk))},
            {"sumst", Value(Decimal::fromInt(100 * nzap))}, {"st", Value(QString::fromLatin1(st))}, {"st1", Value("560")},
            {"cstv", Value("510")}, {"cstv1", Value("560")}, {"rasdr1", Value("0102")},
            {"rasdd", Value("18210102010011000110")}, {"nrs", Value("03111")}, {"nomb", Value("001")},
            {"krn", Value("LB1")}};
  }
  QString td01() const { return l.databaseFolder + QStringLiteral("/td01.dbf"); }
  QString tablePath(const QString& t) const { return databaseTable(t); }
  // Opens the view and runs `drive` in it.
  void view(std::function<void(ui::BrowseWindow&, shell::bcbrwtoolbar&)> drive, bool ctrlQ = false) {
    // The hook runs while the view is open, and `arhiv` returns only after the view has ended, so
    // everything a test does in the window belongs in `drive`. If the view is never opened `drive`
    // never runs, which the tests detect with a flag. It is captured by value because the hook
    // stays set after this method returns.
    archive::viewOpened() = [drive](ui::BrowseWindow& w) {
      drive(w, *shell::brotlbBar());
      // A `drive` that did not close the window itself has it closed with Esc here, so that
      // `arhiv` can return.
      if (!w.ended()) w.end(ui::key::Esc);
    };
    archive::arhiv(ctrlQ);
  }
  static int column(ui::BrowseWindow& w, const QString& header) {
    for (int c = 0; c < w.model().columnCount(); ++c)
      if (w.model().headerOf(c) == header) return c;
    // Tests compare with 0 to see that a column exists. The header must match exactly, and the
    // first match wins.
    return -1;
  }
  std::unique_ptr<ui::MainWindow> main;
};

TEST_F(ArchiveView, ReadOnlyAndUnchanged) {
  // The file is compared byte for byte after the view closes, which would also show a change that
  // leaves the field values alone, such as a rewritten header.
  const QByteArray before = orve::test::readFile(td01());
  // A leftover sort file from an earlier view; opening the archive has to remove it, or the rows
  // could come up in an order that no longer fits.
  orve::test::writeFile(l.root + QStringLiteral("/ST/qtd01.cdx"), "old sort");
  shell::grgod = QStringLiteral("2018");  // the marks colour the rows from 2018
  bool ran = false;
  view([&](ui::BrowseWindow& w, shell::bcbrwtoolbar& bar) {
    ran = true;
    EXPECT_EQ(w.objectName(), QStringLiteral("prosm"));
    EXPECT_EQ(shell::mgrbrw.get(), QStringLiteral("prosm"));
    EXPECT_EQ(w.title(), QStringLiteral("Alt-R -режим проверки.  Выписка из архива ЗКиРО за 04.03.2016 по банку ") + l.bank +
                             QStringLiteral(" Счёт"));
    // Of the three postings, the one of 9 March is outside the chosen day.
    ASSERT_EQ(w.model().rowCount(), 2);
    EXPECT_FALSE(QFileInfo::exists(l.root + QStringLiteral("/ST/qtd01.cdx")));
    // The second row's debit kind is no chart entry: marked beside the view, painted green.
    const archive::View* v = archive::openView();
    ASSERT_NE(v, nullptr);
    // Marks are keyed by record number, counted from 1, while the model counts rows from 0: record
    // 2 is row 1 in the colour checks below.
    EXPECT_EQ(v->marks.size(), 1u);
    EXPECT_EQ(v->marks.begin()->first, 2u);
    shell::palit();  // the decorator, should it not have run before this hook
    EXPECT_EQ(w.model().colourAt(1, 0), shell::colour::failed);
    EXPECT_NE(w.model().colourAt(0, 0), shell::colour::failed);  // its krn is a lower budget's code, not a mark
    // The kinds and the organisation.
    EXPECT_EQ(w.model().displayText(0, column(w, QStringLiteral("БюдКлДеб"))).trimmed(), QStringLiteral("КД"));
    EXPECT_EQ(w.model().displayText(0, column(w, QStringLiteral("БюдКлКр"))).trimmed(), QStringLiteral("ФКР"));
    EXPECT_GE(column(w, QStringLiteral("Организация")), 0);
    // Nothing can be changed.
    EXPECT_TRUE(w.model().readOnly());
    EXPECT_FALSE(w.model().flags(w.model().index(0, w.model().columnOfField(QStringLiteral("nord")))) & Qt::ItemIsEditable);
    EXPECT_FALSE(bar.isEnabled(QStringLiteral("bcdelebutton1")));
    EXPECT_FALSE(bar.isEnabled(QStringLiteral("bcappebutton1")));
    // The bank list opens on nomb but writes nothing here; other fields open no list.
    QString list;
    // The list is closed with Ctrl+W, the key that accepts a choice, and not with Esc. That makes
    // the unchanged file at the end proof that an accepted bank is not written in this mode.
    refdata::edit::nestedOpened() = [&](ui::BrowseWindow& l) {
      list = l.title();
      l.end(ui::key::CtrlW);
    };
    w.setCurrent(0, w.model().columnOfField(QStringLiteral("nomb")));
    w.keys().trigger(QKeySequence(Qt::Key_F1));
    EXPECT_TRUE(list.startsWith(QStringLiteral("Банки.")));
    // Emptied so that a title found afterwards could only come from a second list.
    list.clear();
    w.setCurrent(0, w.model().columnOfField(QStringLiteral("ist")));
    w.keys().trigger(QKeySequence(Qt::Key_F1));
    EXPECT_TRUE(list.isEmpty());
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(orve::test::readFile(td01()), before);
  // Closing the view also drops its state and its work area, so the next view starts afresh.
  EXPECT_EQ(archive::openView(), nullptr);
  EXPECT_FALSE(shell::WorkAreas::session().isOpen(QStringLiteral("td01")));
}

TEST_F(ArchiveView, BusyElsewhere) {
  const QString path = td01();
  orve::test::HeldElsewhere other([path] {
    // Static, so that the table stays open in the other process after this function has returned;
    // a local would release it at once.
    static std::unique_ptr<DbfTable> held;
    held = DbfTable::open(path, OpenMode::Exclusive);
  });
  bool ran = false;
  view([&](ui::BrowseWindow&, shell::bcbrwtoolbar&) { ran = true; });
  EXPECT_FALSE(ran);
  bool busy = false;
  // The busy message may be followed by others, so all of those shown are searched.
  for (const auto& s : talk.shown()) busy = busy || s.text == QString::fromUtf8(archive::kBusy);
  EXPECT_TRUE(busy);
}

// Ctrl+Q opens the archive for changes, which needs both the administrator's role and sole use of
// td01. The test takes the permitted case first, then removes each condition in turn.
TEST_F(ArchiveView, CtrlQModeOfTheAdministrator) {
  QString bank;
  shell::grparol = shell::roles::admin() + QStringLiteral("01");
  shell::roles::setRegistered(shell::grparol.get());
  view(
      [&](ui::BrowseWindow& w, shell::bcbrwtoolbar& bar) {
        EXPECT_FALSE(w.model().readOnly());
        EXPECT_EQ(archive::openView()->source, archive::Source::Exclusive);
        // The delete button acts on the current row, here row 1, which is record 2. The record
        // only gets a deletion mark and keeps its number, so the later checks by record number
        // still hold.
        w.setCurrent(1, 0);
        bar.press(QStringLiteral("bcdelebutton1"));
        // Here the bank list writes the bank chosen.
        refdata::edit::nestedOpened() = [&](ui::BrowseWindow& l) {
          // The choice is read from the list itself, so the test does not depend on which banks
          // the demo database has.
          l.setCurrent(l.model().rowCount() - 1, 0);
          bank = l.model().record(l.currentRow()).get(QStringLiteral("nomb")).text();
          l.end(ui::key::CtrlW);
        };
        w.setCurrent(0, w.model().columnOfField(QStringLiteral("nomb")));
        w.keys().trigger(QKeySequence(Qt::Key_F1));
      },
      true);
  // The table is opened anew to see what reached the file and not what the closed view held.
  auto t = DbfTable::open(td01());
  EXPECT_FALSE(t->isDeleted(1));
  EXPECT_TRUE(t->isDeleted(2));
  EXPECT_FALSE(t->isDeleted(3));
  // An empty string here would mean the bank list never opened, and the comparison that follows
  // would then prove nothing.
  ASSERT_FALSE(bank.isEmpty());
  EXPECT_EQ(t->read(1).get(QStringLiteral("nomb")).text().trimmed(), bank.trimmed());
  // Another role gets the read-only view.
  shell::roles::setRegistered(QString());
  shell::grparol = QStringLiteral("LOMVAR01");
  view([&](ui::BrowseWindow& w, shell::bcbrwtoolbar&) { EXPECT_TRUE(w.model().readOnly()); }, true);
  // With a second process holding td01 the administrator gets the busy message.
  shell::grparol = shell::roles::admin() + QStringLiteral("01");
  shell::roles::setRegistered(shell::grparol.get());
  const QString path = td01();
  // The other process only shares the table. That is enough to refuse the exclusive use this mode
  // needs, whereas `BusyElsewhere` has to hold the table exclusively to keep out the ordinary
  // view.
  orve::test::HeldElsewhere reader([path] {
    static std::unique_ptr<DbfTable> held;
    held = DbfTable::open(path, OpenMode::Shared);
  });
  bool ran = false;
  view([&](ui::BrowseWindow&, shell::bcbrwtoolbar&) { ran = true; }, true);
  EXPECT_FALSE(ran);
  EXPECT_EQ(talk.shown().back().text, QString::fromUtf8(archive::kBusy));
}

TEST_F(ArchiveView, AltRAndTheKindsList) {
  view([&](ui::BrowseWindow& w, shell::bcbrwtoolbar&) {
    shell::Browse* b = shell::currentBrowse();
    ASSERT_NE(b, nullptr);
    // A filter of the user stays under the check.
    shell::TableFilter user;
    // The clause accepts every row, so it cannot change the row count itself. Its column name is
    // what shows whether the user's filter is still there.
    user.clauses.push_back({QStringLiteral("NZAP"), QStringLiteral("n_zap<>9"), [](const DbfRecord&) { return true; }});
    b->setFilter(user);
    w.keys().trigger(QKeySequence(Qt::ALT | Qt::Key_R));
    EXPECT_TRUE(b->filter().hasColumn(QStringLiteral("NZAP")));
    // Record 1 has st "510" for an account ending in 510 and drops out; record 2 has "520" and
    // remains.
    ASSERT_EQ(w.model().rowCount(), 1);
    EXPECT_EQ(w.model().recnoAt(0), 2u);
    // The second Alt+R: the day's statement again, the user's filter gone.
    w.keys().trigger(QKeySequence(Qt::ALT | Qt::Key_R));
    EXPECT_FALSE(b->filter().hasColumn(QStringLiteral("NZAP")));
    EXPECT_EQ(w.model().rowCount(), 2);
    // F1 on "БюдКлДеб": the correspondences of the posting's accounts, kinds edited in place.
    QString title;
    int listed = 0;
    refdata::edit::nestedOpened() = [&](ui::BrowseWindow& list) {
      title = list.title();
      listed = list.model().rowCount();
      // Changes the debit kind of the second correspondence from 3 to 2; an empty result means the
      // edit was accepted. The list is then left with Esc, and the new kind still holds because it
      // was written in place.
      EXPECT_TRUE(list.model().edit(1, 1, QStringLiteral("2")).isEmpty());
      list.end(ui::key::Esc);
    };
    // Row 1 is the posting with debit kind 2, which has no matching correspondence at this point.
    w.setCurrent(1, column(w, QStringLiteral("БюдКлДеб")));
    w.keys().trigger(QKeySequence(Qt::Key_F1));
    EXPECT_EQ(title, QString::fromUtf8(archive::kKindsTitle));
    EXPECT_EQ(listed, 2);
    // The relation follows the kinds as they stand: the second posting (prd 2) now finds a row.
    EXPECT_EQ(w.model().displayText(1, column(w, QStringLiteral("БюдКлДеб"))).trimmed(), QStringLiteral("ФКР"));
    // Alt+R on the kinds column: postings without their kind's code (debit kind 2 without rasdr).
    w.keys().trigger(QKeySequence(Qt::ALT | Qt::Key_R));
    // Posting 1 has kind 1 and a filled rasdd, so it passes. Posting 2 now has kind 2 but no
    // rasdr, so it is the one left.
    EXPECT_EQ(w.model().rowCount(), 1);
  });
  // With klnomo set the kinds cannot be edited.
  shell::klnomo = QStringLiteral("1");
  view([&](ui::BrowseWindow& w, shell::bcbrwtoolbar&) {
    bool refused = false;
    refdata::edit::nestedOpened() = [&](ui::BrowseWindow& list) {
      // Column 1 is the kind that the first view could edit; now the cell itself refuses editing,
      // though the list still opens.
      refused = !(list.model().flags(list.model().index(0, 1)) & Qt::ItemIsEditable);
      list.end(ui::key::Esc);
    };
    w.setCurrent(0, column(w, QStringLiteral("БюдКлДеб")));
    w.keys().trigger(QKeySequence(Qt::Key_F1));
    EXPECT_TRUE(refused);
  });
}

// ---- A chief administrator's database under its parent ----

class ChiefArchive : public ArchiveView {
 protected:
  // Puts a chief administrator's database inside the demo's folder, which from then on plays the
  // parent. Both hold a td01 with postings of the same account, so each test has to be clear about
  // which file it reads.
  void SetUp() override {
    ArchiveView::SetUp();
    // The own database is a copy of the demo's in "2_GRBS" under the parent's folder.
    const QString own = l.databaseFolder + QStringLiteral("/2_GRBS");
    QDir().mkpath(own);
    // Copied before the parent's tables are refilled below, so the own database keeps the three
    // postings and the correspondences of `ArchiveView`.
    for (const QFileInfo& f : QDir(l.databaseFolder).entryInfoList(QDir::Files)) QFile::copy(f.filePath(), own + u'/' + f.fileName());
    shell::WorkAreas::session().closeAll();
    shell::puth = QStringLiteral("C:\\F2016\\2_GRBS\\");
    shell::basebdg = QStringLiteral("C:\\F2016\\2_GRBS\\budget.dbc");
    shell::grptbc = shell::basebdg.get();
    shell::puth01 = QStringLiteral("C:\\F2016\\");
    shell::vidbud = QStringLiteral("2");
    parentTd = l.databaseFolder + QStringLiteral("/td01.dbf");
    ownTd = own + QStringLiteral("/td01.dbf");
    // The parent's correspondence carries its postings as 110211510 / 120211560 of this database.
    fill(l.databaseFolder + QStringLiteral("/tsp4.dbf"),
         {{{"nd", Value("140100510")}, {"prd", Value("1")}, {"nk", Value("120100610")}, {"prk", Value("2")},
           {"nd1", Value("110211510")}, {"nk1", Value("120211560")}},
          {{"nd", Value("140100511")}, {"prd", Value("1")}, {"nk", Value("120100610")}, {"prk", Value("2")}}});
    // Each parent posting differs in one respect that a test relies on. p1 is of 4 March, has a
    // second entry through nd1 and nk1, code 905 and a contract. p2 has the same day and code but
    // no second entry. p3 has a second entry but falls on 5 March with code 111.
    Fields p1 = post(QDate(2016, 3, 4), "140100510", "1", "120100610", "2", 1, "510");
    p1.push_back({"ndog", Value("Д-1")});
    p1.push_back({"ddog", Value(QDate(2016, 1, 10))});
    p1.push_back({"pri", Value("по договору")});
    p1.push_back({"rk", Value("905")});
    Fields p2 = post(QDate(2016, 3, 4), "140100511", "1", "120100610", "2", 2, "510");
    p2.push_back({"rk", Value("905")});
    Fields p3 = post(QDate(2016, 3, 5), "140100510", "1", "120100610", "2", 3, "510");
    p3.push_back({"rk", Value("111")});
    fill(parentTd, {p1, p2, p3});
  }
  QString parentTd, ownTd;
};

TEST_F(ChiefArchive, ContractsOfTheParent) {
  const QByteArray otherRows = orve::test::readFile(ownTd);
  view([&](ui::BrowseWindow& w, shell::bcbrwtoolbar& bar) {
    EXPECT_EQ(w.objectName(), QStringLiteral("pros1"));
    EXPECT_EQ(bar.button(QStringLiteral("bcctrlwbutton1"))->toolTip(), QStringLiteral("Поиск договора"));
    for (const char* h : {"№дог.(1)", "Дат.дог.(1)", "Примечания(1)", "БюдКлДеб", "БюдКлКр", "Организация"})
      EXPECT_GE(column(w, QString::fromUtf8(h)), 0) << h;
    // The month of the date: all three own postings.
    EXPECT_EQ(w.model().rowCount(), 3);
    QString title;
    int listed = -1;
    // `listed` starts at -1, so a list that opened empty (0) differs from one that never opened.
    // Ctrl+W is used only when there is a row to choose.
    refdata::edit::nestedOpened() = [&](ui::BrowseWindow& list) {
      title = list.title();
      listed = list.model().rowCount();
      if (listed > 0) list.end(ui::key::CtrlW);
      else list.end(ui::key::Esc);
    };
    w.setCurrent(0, 0);
    w.keys().trigger(QKeySequence(Qt::Key_F1));
    EXPECT_EQ(title, QStringLiteral("Выбор документа"));
    // Two parent postings are of 4 March, but only p1 translates to 110211510 and 120211560, the
    // accounts of the current row.
    EXPECT_EQ(listed, 1);
    // The parent's contract now confirms the row.
    EXPECT_EQ(w.model().displayText(0, column(w, QStringLiteral("№дог.(1)"))).trimmed(), QStringLiteral("Д-1"));
    // No parent row of that date for the third posting: an empty list, nothing written.
    w.setCurrent(2, 0);
    // This posting is of 9 March, a day for which the parent has nothing.
    w.keys().trigger(QKeySequence(Qt::Key_F1));
    EXPECT_EQ(listed, 0);
    // The check mode leaves out the postings carried over from the parent (its second entries).
    w.setCurrent(0, column(w, QStringLiteral("БюдКлДеб")));
    w.keys().trigger(QKeySequence(Qt::ALT | Qt::Key_R));
    EXPECT_EQ(w.model().rowCount(), 0);
  });
  auto q11 = DbfTable::open(l.root + QStringLiteral("/ST/q11.dbf"));
  // Of the parent's two correspondences only the one with a second entry gets into this table.
  EXPECT_EQ(q11->recordCount(), 1u);
  EXPECT_EQ(q11->read(1).get(QStringLiteral("nd1")).text().trimmed(), QStringLiteral("110211510"));
  auto td = DbfTable::open(ownTd);
  EXPECT_EQ(td->read(1).get(QStringLiteral("ndog")).text().trimmed(), QStringLiteral("Д-1"));
  EXPECT_EQ(td->read(1).get(QStringLiteral("ddog")).date(), QDate(2016, 1, 10));
  EXPECT_EQ(td->read(1).get(QStringLiteral("pri")).text().trimmed(), QStringLiteral("по договору"));
  // The second posting has the same date, accounts and account number as the first, so this shows
  // that the contract went to the chosen record alone.
  for (uint32_t r : {2u, 3u}) EXPECT_TRUE(td->read(r).get(QStringLiteral("ndog")).text().trimmed().isEmpty());
  (void)otherRows;
}

TEST_F(ChiefArchive, OnAnotherFileSystemTheCopyIsShownAndBothAreWritten) {
  // Set after `SetUp` has answered false and before the view opens, since the answer decides
  // whether td01 itself or a copy is shown.
  archive::otherDriveSource() = [] { return std::optional<bool>(true); };
  view([&](ui::BrowseWindow& w, shell::bcbrwtoolbar&) {
    EXPECT_EQ(archive::openView()->source, archive::Source::Copy);
    EXPECT_EQ(QFileInfo(w.model().table().path()).fileName(), QStringLiteral("q01.dbf"));
    refdata::edit::nestedOpened() = [&](ui::BrowseWindow& list) { list.end(ui::key::CtrlW); };
    w.setCurrent(0, 0);
    w.keys().trigger(QKeySequence(Qt::Key_F1));
    EXPECT_EQ(w.model().displayText(0, w.model().columnOfField(QStringLiteral("ndog"))).trimmed(), QStringLiteral("Д-1"));
  });
  // The window shows the copy, so a contract written to td01 alone would not appear in it, and one
  // written to the copy alone would be missing from the statement. Both files are checked.
  EXPECT_EQ(DbfTable::open(ownTd)->read(1).get(QStringLiteral("ndog")).text().trimmed(), QStringLiteral("Д-1"));
  EXPECT_EQ(DbfTable::open(l.root + QStringLiteral("/ST/q01.dbf"))->read(1).get(QStringLiteral("ndog")).text().trimmed(),
            QStringLiteral("Д-1"));
}

TEST_F(ChiefArchive, ContractRefusedWhileHeld) {
  // Another station has the statement open for entry today.
  {
    const QString j = l.databaseFolder + QStringLiteral("/2_GRBS/protbuch.dbf");
    if (!QFileInfo::exists(j)) ensureJournal(l.databaseFolder + QStringLiteral("/2_GRBS"));
    auto t = DbfTable::open(j);
    DbfRecord r = t->blank();
    r.set(QStringLiteral("klient"), Value("OTHER#petrov"));
    // The journal entry carries today's date, the posting's date and the account, under another
    // station's name. The block closes the journal before the view opens.
    r.set(QStringLiteral("td"), Value(today()));
    r.set(QStringLiteral("dv"), Value(QDate(2016, 3, 4)));
    r.set(QStringLiteral("chet"), Value(l.account));
    t->append(r);
  }
  view([&](ui::BrowseWindow& w, shell::bcbrwtoolbar&) {
    refdata::edit::nestedOpened() = [&](ui::BrowseWindow& list) { list.end(ui::key::CtrlW); };
    w.setCurrent(0, 0);
    w.keys().trigger(QKeySequence(Qt::Key_F1));
  });
  EXPECT_TRUE(talk.texts().contains(QString::fromUtf8(archive::kHeldForEntry)));
  // The list was accepted with Ctrl+W, so the refusal has to stop the write itself.
  EXPECT_TRUE(DbfTable::open(ownTd)->read(1).get(QStringLiteral("ndog")).text().trimmed().isEmpty());
}

TEST_F(ChiefArchive, ContractWriteAgainstARowLockElsewhere) {
  auto list = DbfTable::create(l.root + QStringLiteral("/ST/pick.dbf"), td01Fields());
  // The chosen contract exists only as a record in memory; the table beside it just supplies the
  // structure.
  DbfRecord chosen = list->blank();
  chosen.set(QStringLiteral("ndog"), Value("Д-7"));
  chosen.set(QStringLiteral("pri"), Value("прим"));
  auto td = DbfTable::open(ownTd);
  const DbfRecord posting = td->read(2);
  {
    const QString path = ownTd;
    orve::test::HeldElsewhere other([path] {
      static std::unique_ptr<engine::Cursor> c;
      // The cursor is static so that the lock on record 2 lasts until the other process ends. Only
      // that record is locked, and the table stays open to others.
      c = engine::Cursor::open(path);
      c->rlock(2);
    });
    EXPECT_THROW(archive::writeContract(ownTd, posting, chosen), Error);
  }
  // The other station was killed: its lock went with it.
  EXPECT_TRUE(archive::writeContract(ownTd, posting, chosen));
  // `td` was opened before the write and has to read the file again to see it.
  td->refresh();
  EXPECT_EQ(td->read(2).get(QStringLiteral("ndog")).text().trimmed(), QStringLiteral("Д-7"));
  EXPECT_TRUE(td->read(1).get(QStringLiteral("ndog")).text().trimmed().isEmpty());
}

TEST_F(ChiefArchive, ReceiptsAndDisposalsOfTheParent) {
  // With code 905 p3 (111) drops out, and p2 has no second entry, which leaves p1.
  shell::vvvrkr = QStringLiteral("905");
  shell::vvvmf = QString();
  QString title;
  int rows = -1;
  archive::viewOpened() = [&](ui::BrowseWindow& w) {
    title = w.title();
    rows = w.model().rowCount();
    EXPECT_EQ(w.objectName(), QStringLiteral("prostd"));
    w.end(ui::key::Esc);
  };
  // `prostd` is started with bchet selected, as a caller would have it, to check below that it
  // gives the selection back.
  shell::WorkAreas::session().open(QStringLiteral("bchet"), databaseTable(QStringLiteral("bchet")));
  shell::WorkAreas::session().select(QStringLiteral("bchet"));
  archive::prostd();
  EXPECT_TRUE(title.startsWith(QStringLiteral("Выписка по поступлениям и выбытиям за 04.03.2016")));
  // Only the posting with a second entry and the administrator's code.
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(shell::WorkAreas::session().selected(), QStringLiteral("bchet"));
  // Both codes empty: every mapped posting of the month; an excluded account drops out.
  shell::vvvrkr = QString();
  archive::prostd();
  // These are p1 and p3; p2 still lacks a second entry. p3 is of 5 March, so the rows cover the
  // month although the title names the 4th.
  EXPECT_EQ(rows, 2);
  {
    auto t = DbfTable::open(parentTd);
    const DbfRecord r = t->read(1);
    // An excluded account is its number, the bank's code and an asterisk, taken from the record
    // untrimmed so that the field widths are kept. Both remaining postings have the same number
    // and bank, so the count falls from 2 to 0.
    shell::p_nrs = r.get(QStringLiteral("nrs")).text() + r.get(QStringLiteral("nomb")).text() + u'*';
  }
  archive::prostd();
  EXPECT_EQ(rows, 0);
  // An organising body: nothing happens.
  shell::vidbud = QStringLiteral("1");
  // Reset so that the 0 of the previous call cannot pass for a view; -1 stays only if the hook is
  // not called.
  rows = -1;
  archive::prostd();
  EXPECT_EQ(rows, -1);
}

}  // namespace
}  // namespace orve::statement
