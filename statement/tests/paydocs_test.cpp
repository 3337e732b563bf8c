// The page "Платёжные документы": the department's archive loaded into the grid, the selection,
// the posting marks written into the archive (also with a second station and a killed one),
// the sums, sort and filter, the page settings, the correspondences and the enabling.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "statement/opening.h"
#include <signal.h>

#include <algorithm>

#include "platform/core/paths.h"
#include "platform/engine/cursor.h"
#include "platform/mem/memfile.h"
#include "platform/mem/varstore.h"
#include "platform/ui/events.h"
#include "platform/ui/picture.h"
#include "platform/ui/testing/progresswatch.h"
#include "platform/ui/keys.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/state.h"
#include "shell/filttext.h"
#include "shell/formclasses.h"
#include "statement/formad.h"
#include "statement/gridfilter.h"
#include "statement/pages.h"
#include "statement/paydocs.h"
#include "statement/paydocs_page.h"
#include "statement/store.h"
#include "statement/tests/fixture.h"
#include "platform/testsupport/testsupport.h"

namespace orve::statement {
namespace {

using namespace paydocs;
using Row = std::map<QString, Value>;

// Source literals in Cyrillic are UTF-8, so they go through this helper; fromLatin1 would turn
// each byte of a two-byte letter into a character of its own. Plain ASCII field names and digits
// may use fromLatin1 or QStringLiteral instead.
QString u(const char* s) { return QString::fromUtf8(s); }
Value d(int y, int m, int day) { return Value(QDate(y, m, day)); }
// The parse result is dereferenced without a check, so the argument has to be a well-formed
// decimal with a point, such as "1234.56". The amounts stay exact decimals, which lets the tests
// compare sums for equality.
Value money(const char* s) { return Value(*Decimal::parse(QString::fromLatin1(s))); }
// The statement date that SetUp puts into shell::rdv and that doc() uses for `ddp` and `dv`.
// Expected texts repeat it as 15.03.2016 or 2016-03-15, and the typed-date test relies on its year
// being 2016, so changing it means changing those strings too.
const QDate kDate(2016, 3, 15);

// Flattens the recorded messages to their texts and drops the titles. Tests use it in two ways:
// contains() looks for one exact message among all of them, and the joined list is printed when
// another expectation fails, so that an unexpected message explains the failure.
QStringList everything(const ui::ScriptedInteraction& talk) {
  QStringList out;
  for (const ui::Shown& s : talk.shown()) out << s.text;
  return out;
}

// Base of the page tests. The usual order in a test is: set the shell globals, lay the archive and
// other tables, then call open(), because the page loads its source as it opens. A changed table
// or global needs a fresh form or an explicit click before the page shows it.
class PayPage : public StartedSession {
 protected:
  // The base class runs first because it prepares the session whose globals are then overwritten.
  // These variables live outside the fixture, so without the assignments a test would inherit the
  // account bank, folder or centre mode that the previous test left.
  void SetUp() override {
    StartedSession::SetUp();
    shell::rdv = kDate;
    rcmfo = QString();
    shell::vvvput = QString();
    shell::vvvobf = 0;
    shell::vvvbrw = 0;
    shell::razdel = QString();
  }
  void TearDown() override {
    form.reset();
    paydocs::hooks = {};
    shell::Commands::instance().remove(QStringLiteral("fot_imp"));
    filterDialog = {};
    StartedSession::TearDown();
  }
  QString archive() const { return l.databaseFolder + QStringLiteral("/platpor/tplat.dbf"); }
  QString station() const { return l.root + QStringLiteral("/ST"); }
  // A document of the statement account dated the statement date, with the fields given.
  Row doc(const Row& over = {}) const {
    // An unposted document of 100.00: `dpro`, `lichp` and `nre` are absent from the defaults, so a
    // test that needs a posting date, a booked account or a register adds them through `over`. The
    // round amount makes sums readable, for instance three posted defaults give 300.00.
    Row r{{QStringLiteral("ndp"), Value(QStringLiteral("1"))},  {QStringLiteral("ddp"), Value(kDate)},
          {QStringLiteral("dv"), Value(kDate)},                  {QStringLiteral("chet"), Value(l.account)},
          {QStringLiteral("sumpl"), money("100.00")}};
    // An entry of `over` replaces the default of the same field or adds a new one. The keys are
    // compared as written, so they have to be in the same lower case as the defaults to replace
    // them.
    for (const auto& [k, v] : over) r[k] = v;
    return r;
  }
  // The order of `rows` gives the record numbers, starting from 1, and the tests address documents
  // by these numbers in dbl(), record() and rowOf().
  void lay(const std::vector<Row>& rows) { layTable(archive(), archiveFields(), rows); }
  // The form with page 5 active, as the tab's click makes it.
  PayDocsPage* open() {
    // The new form is built before the one it replaces is destroyed. Tests that need the old page
    // to let go of its files first, or to start again from the saved settings, therefore call
    // form.reset() themselves before open().
    form = std::make_unique<Formad>();
    form->fill();
    form->resize(1600, 900);
    ui::showActive(*form);
    // Page indexes count from 0, so 4 is the fifth page. The change of index is what activates the
    // page, and processEvents() afterwards lets queued work finish before the caller looks at the
    // model.
    form->pageFrame()->setCurrentIndex(4);
    QApplication::processEvents();
    return form->paymentsPage();
  }
  template <class T>
  T* child(const char* name) {
    // findChild returns null when no child has both this object name and this type, and the
    // callers use the result at once. A renamed widget therefore shows up as a crash in the test
    // and not as a failed expectation.
    return form->paymentsPage()->findChild<T*>(QString::fromLatin1(name));
  }
  QString text(const char* label) { return child<QLabel>(label)->text(); }
  // A double click in the cell of the row showing record `recno`, column `logical` (0-based).
  void dbl(PayDocsPage* p, uint32_t recno, int logical) {
    // Turns a record number into a place on the screen: rowOf() gives the row under the current
    // sort and filter, and index() takes the logical column. Since visualRect() follows the
    // header, a column that was moved is still hit by its logical number.
    shell::formgrid* g = p->grid();
    const QModelIndex at = p->model()->index(p->model()->rowOf(recno), logical);
    // An ASSERT in a helper leaves only the helper. A record hidden by the filter has row -1 and
    // an invalid index, so the failure is reported and the test goes on without any click having
    // been made.
    ASSERT_TRUE(at.isValid()) << recno;
    // A cell outside the visible part has a rectangle outside the viewport, and a click there
    // would miss it. Scrolling has to come before visualRect() is asked, since it moves the
    // rectangle.
    g->scrollTo(at);
    const QPoint pt = g->visualRect(at).center();
    QWidget* vp = g->viewport();
    // Qt delivers a real double click as press, release, double click, release, in which the
    // second press is replaced by the double-click event. The sequence is repeated in full, so
    // handlers of the single press run here as they do for a user.
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                           QEvent::MouseButtonRelease}) {
      // The button that caused the event is the left one in all four, while the set of buttons
      // still held is empty on a release. Handlers that look at buttons() would otherwise see the
      // mouse still pressed.
      QMouseEvent e(t, pt, vp->mapToGlobal(pt), Qt::LeftButton,
                    t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(vp, &e);
    }
    QApplication::processEvents();
  }
  // Sends both the press and the release, so it does not matter which of them the widget reacts
  // to. On the sort, filter and settings buttons the tests use it to undo what the left click did.
  void rightClick(QWidget* w) {
    const QPoint pt(3, 3);
    QMouseEvent e(QEvent::MouseButtonPress, pt, w->mapToGlobal(pt), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    QMouseEvent r(QEvent::MouseButtonRelease, pt, w->mapToGlobal(pt), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &r);
  }
  // The cursor put into the grid's cell, then the focus elsewhere (the remembered cell).
  void visit(PayDocsPage* p, int row, int logical) {
    // The order matters: the grid has to hold the focus while the current cell changes, and then
    // lose it. Sort and filter buttons pressed afterwards act on the column given here. Unlike
    // dbl(), `row` is a row of the view and not a record number.
    p->grid()->setFocus();
    QApplication::processEvents();
    p->grid()->setCurrentIndex(p->model()->index(row, logical));
    form->dateField()->setFocus();
    QApplication::processEvents();
  }
  // A row of the archive as it is on disk now; its table stays open until the next call, since
  // the record reads its fields through it.
  DbfRecord record(uint32_t recno) {
    reader = DbfTable::open(archive());
    return reader->read(recno);
  }
  // "1" typed into "Выбор" (the first column) of `row` of a choice list, which Ctrl+W then ends.
  static void markAndChoose(ui::BrowseWindow* w, int row) {
    // Return opens the cell editor, which then owns the focus, so the typed digit and the second
    // Return go to whatever focusWidget() is at that moment and not to the view. Ctrl+W goes to
    // the view again once the editor has closed. Callers activate the main window first, as focus
    // needs an active window.
    w->setCurrent(row, 0);
    w->view().setFocus();
    ui::pressKey(&w->view(), Qt::Key_Return);
    ui::typeText(QApplication::focusWidget(), QStringLiteral("1"));
    ui::pressKey(QApplication::focusWidget(), Qt::Key_Return);
    ui::pressKey(&w->view(), Qt::Key_W, Qt::ControlModifier);
  }
  // The correspondence of the kind of expense 999: 140120999 (kind "2") to 130405000 (kind "3").
  void expenseCorrespondence() {
    // The session's classifier gets this pair in addition to its own rows. Expense rows whose code
    // carries 999 find their debit account through it; a code with another kind, such as 998,
    // finds none and is posted with empty accounts.
    auto tsp4 = DbfTable::open(databaseTable("tsp4"));
    DbfRecord c = tsp4->blank();
    c.set("nd", Value("140120999"));
    c.set("prd", Value("2"));
    c.set("nk", Value("130405000"));
    c.set("prk", Value("3"));
    tsp4->append(c);
  }
  // The register import leaves `rows` of an expense register in `q_vipis.dbf` (the common fields,
  // then `extra`).
  void expenseRegister(const std::vector<DbfField>& extra, const std::vector<Row>& rows) {
    // Nothing is written here: the table appears when the page runs the command, as with the real
    // form. `extra` and `rows` are captured by value because the arguments of the call are gone by
    // then, and `this` is needed for station().
    shell::Commands::instance().add(QStringLiteral("fot_imp"), [this, extra, rows](const shell::CommandArgs&) {
      std::vector<DbfField> fields{DbfField::C("idp", 6),  DbfField::C("ndp", 6),         DbfField::D("ddp"),
                                   DbfField::C("kod", 35), DbfField::N("sumpl", 16, 2), DbfField::C("rasd", 1)};
      // The extra fields decide how the counterparty is named: `inn` by its tax number, `nrs` with
      // `k_name` by account and name, or not at all when the list is empty. The tests use all
      // three forms.
      fields.insert(fields.end(), extra.begin(), extra.end());
      layTable(station() + QStringLiteral("/q_vipis.dbf"), fields, rows);
      shell::rrasd = u("Р");
    });
  }
  // Holds the table that the last DbfRecord from record() reads through. A second call replaces
  // it, so values needed from the first record have to be taken out before.
  std::unique_ptr<DbfTable> reader;
  std::unique_ptr<Formad> form;
};

// ---- Loading ----

TEST_F(PayPage, LoadingFindsTheArchiveOrSaysWhy) {
  // One row of the table is one arrangement of files with the expected result. `said` is null when
  // the load has to succeed; otherwise it is the message, and `columns` is not looked at. With
  // success, 15 columns mean the archive and 6 mean `bd11`.
  struct Case {
    const char* name;
    bool department;  // vvvput names a folder of its own
    int layout;       // 0: none laid; 1 archive with one deleted row; 2 empty archive and bd11; 3 empty archive alone
    const char* said;
    int columns;
  };
  // An archive with one deleted row still counts as filled: it is shown with its 15 columns and no
  // rows. Only an archive without records makes the page fall back to `bd11`, and if that is
  // missing too, the second message appears. Both folders, the database and the department's,
  // follow the same rule.
  const Case cases[] = {{"no archive", false, 0, "Не найден файл платёжных поручений.", 0},
                        {"no archive, department", true, 0, "Не найден файл платёжных поручений.", 0},
                        {"deleted row", false, 1, nullptr, 15},
                        {"deleted row, department", true, 1, nullptr, 15},
                        {"bd11", false, 2, nullptr, 6},
                        {"bd11, department", true, 2, nullptr, 6},
                        {"neither", true, 3, "Не найден архив платёжных поручений.", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    talk.clear();
    // The page remembers the chosen source in this file, and the `bd11` cases click Assignments.
    // Without the removal the next case would open on that remembered choice and not on the
    // default one.
    QFile::remove(station() + QStringLiteral("/sosdopl.mem"));
    QDir(l.root).mkpath(QStringLiteral("DEP/platpor"));
    // The setting holds a path in DOS form, while the files are laid under the test root; the two
    // have to name the same folder, here DEP. The department's copy is the one searched when the
    // setting is filled.
    shell::vvvput = c.department ? QStringLiteral("C:\\DEP\\") : QString();
    const QString folder = c.department ? l.root + QStringLiteral("/DEP") : l.databaseFolder;
    // Both tables are removed before the layout is made, so a case that lays nothing does not find
    // what an earlier case put into the same folder.
    for (const char* f : {"/platpor/tplat.dbf", "/bd11.dbf"}) QFile::remove(folder + QString::fromLatin1(f));
    if (c.layout >= 1) layTable(folder + QStringLiteral("/platpor/tplat.dbf"), archiveFields(), c.layout == 1 ? std::vector<Row>{doc()} : std::vector<Row>{});
    if (c.layout == 1) {
      auto t = DbfTable::open(folder + QStringLiteral("/platpor/tplat.dbf"));
      t->setDeleted(1, true);
    }
    if (c.layout == 2) layTable(folder + QStringLiteral("/bd11.dbf"), bd11Fields(), {});
    PayDocsPage* p = open();
    // A refused load has to leave the page as if nothing were chosen: the source group back at 0,
    // no model and the grid hidden. The rest of the loop body looks into the model, hence the
    // continue.
    if (c.said) {
      EXPECT_TRUE(everything(talk).contains(u(c.said))) << everything(talk).join(u("|")).toStdString();
      EXPECT_EQ(p->sources()->value(), 0);
      EXPECT_EQ(p->model(), nullptr);
      EXPECT_TRUE(p->grid()->isHidden());
      continue;
    }
    ASSERT_NE(p->model(), nullptr);
    EXPECT_FALSE(p->grid()->isHidden());
    ASSERT_EQ(p->model()->columnCount(), c.columns);
    EXPECT_EQ(p->model()->rowCount(), 0);
    // The column count tells which table was loaded, and `talk1` has to agree with it. Both views
    // have "Проведено", but at logical column 1 in `bd11` and at 2 in the archive.
    if (c.columns == 6) {
      QStringList heads;
      for (int i = 0; i < 6; ++i) heads << p->model()->headerOf(i);
      EXPECT_EQ(heads, (QStringList{u("№п/д"), u("Проведено"), u("Сумма"), u("Дата п/п"), u("Лицевой счёт"), u("ВО")}));
      EXPECT_EQ(talk1.get(), QStringLiteral("bd11"));
    } else {
      EXPECT_EQ(p->model()->headerOf(2), u("Проведено"));
      EXPECT_EQ(talk1.get(), QStringLiteral("tplat"));
    }
    if (c.layout == 2) {
      // Assignments over the empty archive show it empty, with sums 0.
      p->sources()->option(Assignments)->click();
      ASSERT_NE(p->model(), nullptr);
      EXPECT_EQ(p->model()->columnCount(), 15);
      EXPECT_EQ(p->model()->rowCount(), 0);
      EXPECT_EQ(text("vse"), u("Всего 0.00"));
      EXPECT_EQ(talk1.get(), QStringLiteral("tplat"));
    }
    form.reset();
  }
}

TEST_F(PayPage, AnArchiveHeldExclusivelyElsewhereIsNotOpened) {
  lay({doc()});
  // Two pipes keep the processes in step. Over `up` the child reports that it holds the archive,
  // over `down` the parent lets it go. The read of `up` blocks, so the page is opened only when
  // the exclusive hold is in place, without any waiting by time.
  int up[2], down[2];
  ASSERT_EQ(pipe(up), 0);
  ASSERT_EQ(pipe(down), 0);
  const pid_t kid = fork();
  if (kid == 0) {
    // The child keeps the table in `t` while it waits in read(). It leaves through _exit, which
    // skips the destructors and exit handlers copied from the parent by fork, so the test session
    // is not torn down twice. The codes 2 and 3 tell which pipe step failed.
    auto t = DbfTable::open(archive(), OpenMode::Exclusive);
    char c = 'x';
    if (::write(up[1], &c, 1) != 1) _exit(2);
    if (::read(down[0], &c, 1) != 1) _exit(3);
    _exit(0);
  }
  char c;
  ASSERT_EQ(::read(up[0], &c, 1), 1);
  PayDocsPage* p = open();
  const ui::Shown said = talk.last();
  EXPECT_EQ(said.text, u(kArchiveBusy));
  EXPECT_EQ(said.title, u(kArchiveBusyTitle));
  EXPECT_EQ(p->sources()->value(), 0);
  // Lets the child finish only after the refusal has been checked. waitpid then collects it, and
  // an exit status of 0 confirms that it held the archive through the whole opening.
  EXPECT_EQ(::write(down[1], &c, 1), 1);
  int st = 0;
  waitpid(kid, &st, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
}

// ---- Selection ----

TEST(PayDocsSelection, PeriodStateAccountAndZeroAmounts) {
  // The selection rule is tried directly on records, without a form. The table has to stay open as
  // long as the records are used, because they read their fields through it.
  test::TempDir tmp;
  auto t = DbfTable::create(tmp.file(QStringLiteral("sel.dbf")), archiveFields());
  const QString acc = QStringLiteral("03231643706100006600");
  // Makes a stored record and hands it back as read from the table. `ddp` is set one day after
  // `dv`, so a period check on one date gives a different answer from a check on the other: `dv`
  // of 15.03 comes with `ddp` of 16.03.
  auto row = [&](const QDate& dv, const QDate& dpro, const char* chet, const char* mfo, const char* sum) {
    DbfRecord r = t->blank();
    r.set(QStringLiteral("dv"), Value(dv));
    r.set(QStringLiteral("ddp"), Value(dv.addDays(1)));
    r.set(QStringLiteral("dpro"), Value(dpro));
    r.set(QStringLiteral("chet"), Value(QString::fromLatin1(chet)));
    r.set(QStringLiteral("mfo"), Value(QString::fromLatin1(mfo)));
    r.set(QStringLiteral("sumpl"), Value(*Decimal::parse(QString::fromLatin1(sum))));
    r.set(QStringLiteral("sumas"), Value(*Decimal::parse(QString::fromLatin1(sum))));
    return t->read(t->append(r));
  };
  // Kept as a named array because the row helper and the Account cases take a const char*, and the
  // pointer is valid only while the array lives.
  const QByteArray a = acc.toLatin1();
  const std::vector<DbfRecord> five = {row({2016, 3, 15}, {}, a, "", "1"), row({2016, 3, 10}, {}, a, "", "1"),
                                       row({2015, 3, 10}, {}, a, "", "1"), row({2016, 3, 20}, {}, a, "", "1"),
                                       row({2016, 1, 5}, {}, a, "", "1")};
  // Writes the outcome as one character per row: its number if it passes, a dash if not. For four
  // rows of which the first and last pass, the result is "1--4". The digit is counted up from '1',
  // so this works for up to nine rows.
  auto passing = [&](const Selection& s, const std::vector<DbfRecord>& rows) {
    QString out;
    for (size_t i = 0; i < rows.size(); ++i) out += passes(rows[i], s) ? QChar(u'1' + static_cast<int>(i)) : QChar(u'-');
    return out;
  };
  Selection s;
  s.rdv = kDate;
  s.rchet = acc;
  struct Period {
    int pdp;
    const char* vvvkrn;
    const char* shown;
  };
  // By `ddp` (a day later) the 15th leaves "За дату" and the 20th stays out.
  for (const Period& c : {Period{1, "", "1----"}, Period{2, "", "123--"}, Period{3, "", "123-5"}, Period{1, "1032", "-----"},
                          Period{2, "1032", "-23--"}, Period{3, "1032", "-23-5"}}) {
    // With `pdp` 1 only the day itself passes. With 2 the month is compared without the year:
    // 10.03.2015 passes, 05.01.2016 does not, and 20.03.2016 is past the date. With 3 everything
    // up to the date passes, so January comes in as "123-5". Under "1032" the first row, with
    // `ddp` 16.03, drops out of all three periods.
    s.pdp = c.pdp;
    s.vvvkrn = QString::fromLatin1(c.vvvkrn);
    EXPECT_EQ(passing(s, five), QString::fromLatin1(c.shown)) << c.pdp << c.vvvkrn;
  }
  // Returns the period check to `dv`. Otherwise the rows of the next two blocks, all dated on the
  // statement date, would be judged by their `ddp` of the following day and none would pass.
  s.vvvkrn.clear();
  // The state: a document posted into this statement stays among the unposted ones, except for
  // assignments.
  const std::vector<DbfRecord> posted = {row(kDate, kDate, a, "", "1"), row(kDate, {2016, 3, 14}, a, "", "1"),
                                         row(kDate, {}, a, "", "1")};
  s.pdp = 1;
  struct State {
    int source, pdk;
    const char* shown;
  };
  // The rows are posted on the date, posted the day before, and unposted. `pdk` 1 takes all, 2 the
  // posted ones, 3 the unposted ones. For Documents the first row passes under both 2 and 3; for
  // Assignments and Limits state 3 leaves just the third row.
  for (const State& c : {State{Documents, 1, "123"}, State{Documents, 2, "12-"}, State{Documents, 3, "1-3"},
                         State{Assignments, 3, "--3"}, State{Limits, 3, "--3"}}) {
    s.source = c.source;
    s.pdk = c.pdk;
    EXPECT_EQ(passing(s, posted), QString::fromLatin1(c.shown)) << c.source << c.pdk;
  }
  s.source = Documents;
  s.pdk = 1;
  // The account: mfo and chet compared trimmed; a personal account sees every row with vvv_lic.
  const std::vector<DbfRecord> accounts = {row(kDate, {}, a, "017003983", "1"), row(kDate, {}, a, "047003608", "1"),
                                           row(kDate, {}, "40204810000000000001", "017003983", "1"),
                                           row(kDate, {}, a, "017003983", "0.00")};
  struct Account {
    const char* rchet;
    const char* rcmfo;
    bool lic, noZero;
    const char* shown;
  };
  // The account filter is lifted only when both conditions meet: `vvvLic` is set and the account
  // is a short one of 13 characters, which gives "1234". With the same flag and the 20-digit
  // account the row of the other account is still dropped. `noZero` removes row 4, whose sum is
  // 0.00.
  for (const Account& c : {Account{a, " 017003983  ", false, false, "1--4"}, Account{a, "", false, false, "12-4"},
                           Account{"0123456789012", "017003983", true, false, "1234"},
                           Account{a, "017003983", true, false, "1--4"}, Account{a, "017003983", false, true, "1---"}}) {
    s.rchet = QString::fromLatin1(c.rchet);
    s.rcmfo = QString::fromLatin1(c.rcmfo);
    s.vvvLic = c.lic;
    s.noZero = c.noZero;
    EXPECT_EQ(passing(s, accounts), QString::fromLatin1(c.shown)) << c.rchet << c.rcmfo << c.lic << c.noZero;
  }
}

TEST_F(PayPage, PeriodStateAndZeroBoxActAtOnce) {
  // Each document falls to a different control: 2 is dated outside the day, 3 has a zero sum, 4 is
  // posted on an earlier date. Adding the controls one by one gives 3, then 4, then 3 without
  // document 4, then 2 without document 3. Documents 1 and 2 remain with 100.00 each, hence the
  // total of 200.00.
  lay({doc({{QStringLiteral("ndp"), Value(QStringLiteral("1"))}}),
       doc({{QStringLiteral("ndp"), Value(QStringLiteral("2"))}, {QStringLiteral("dv"), d(2016, 3, 10)}}),
       doc({{QStringLiteral("ndp"), Value(QStringLiteral("3"))}, {QStringLiteral("sumpl"), money("0.00")}}),
       doc({{QStringLiteral("ndp"), Value(QStringLiteral("4"))}, {QStringLiteral("dpro"), d(2016, 3, 14)}})});
  PayDocsPage* p = open();
  ASSERT_NE(p->model(), nullptr);
  EXPECT_EQ(p->model()->rowCount(), 3);  // the period "За дату" the page opens with
  child<ui::OptionGroup>("Op111")->option(2)->click();
  EXPECT_EQ(p->model()->rowCount(), 4);
  child<ui::OptionGroup>("Op333")->option(3)->click();
  EXPECT_EQ(p->model()->rowCount(), 3);
  child<QCheckBox>("Check2")->click();
  EXPECT_EQ(p->model()->rowCount(), 2);
  EXPECT_EQ(text("vse"), u("Всего 200.00"));
}

// ---- Marks ----

class Marks : public PayPage {
 protected:
  // 1 no register; 2, 3 of register 7; 4 posted on the date; 5 posted on another date;
  // 6 booked to another personal account without a register; 7 of register 7 booked elsewhere;
  // 8 of register 7 posted on the date.
  void SetUp() override {
    // The base SetUp comes first, since archive() and the default documents need the session's
    // folder and account. The eight records cover the combinations that the posting rule tells
    // apart.
    PayPage::SetUp();
    // A register is named by its number together with its date, so the four documents of register
    // 7 also share `dre` of 01.03.2016.
    const Value nre(QStringLiteral("7"));
    lay({doc(), doc({{QStringLiteral("nre"), nre}, {QStringLiteral("dre"), d(2016, 3, 1)}}),
         doc({{QStringLiteral("nre"), nre}, {QStringLiteral("dre"), d(2016, 3, 1)}, {QStringLiteral("ndp"), Value(QStringLiteral("x"))}}),
         doc({{QStringLiteral("dpro"), Value(kDate)}, {QStringLiteral("lichp"), Value(QStringLiteral("031010012"))}}),
         doc({{QStringLiteral("dpro"), d(2016, 3, 2)}}),
         doc({{QStringLiteral("lichp"), Value(QStringLiteral("031010099"))}}),
         doc({{QStringLiteral("nre"), nre}, {QStringLiteral("dre"), d(2016, 3, 1)},
              {QStringLiteral("lichp"), Value(QStringLiteral("031010099"))}}),
         doc({{QStringLiteral("nre"), nre}, {QStringLiteral("dre"), d(2016, 3, 1)}, {QStringLiteral("dpro"), Value(kDate)},
              {QStringLiteral("lichp"), Value(QStringLiteral("031010012"))}})});
    // The file as laid, taken before any page has touched it. One test writes it back before each
    // case, another compares the final file with it byte by byte.
    before = bytes();
  }
  // Returns an empty array when the file cannot be opened; a later comparison of sizes then fails
  // instead of comparing nothing.
  QByteArray bytes() const {
    QFile f(archive());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // The posting mark of each record: "-" unposted, "d" on the date, "o" another date, with the account.
  QString marks() {
    // Opens the archive anew on each call, so it shows what has reached the file and not what the
    // page holds in memory. One token stands for one record in record order: "d031010012" is
    // posted on the date to that account, "-031010099" is unposted but booked, "o" is posted on
    // another date without an account.
    QStringList out;
    auto t = DbfTable::open(archive());
    for (uint32_t r = 1; r <= t->recordCount(); ++r) {
      const DbfRecord rec = t->read(r);
      const QDate p = rec.get(QStringLiteral("dpro")).date();
      out << (p.isValid() ? (p == kDate ? QStringLiteral("d") : QStringLiteral("o")) : QStringLiteral("-")) +
                 rec.get(QStringLiteral("lichp")).text().trimmed();
    }
    return out.join(u' ');
  }
  QByteArray before;
};

TEST_F(Marks, DoubleClicksToggleByColumnAccountAndCentre) {
  // `after` is the state of all eight records and not only of the clicked one, so a case also
  // proves that its neighbours were left alone. `column` is logical: 0 acts on the document, 1 on
  // its register, 2 and 13 have rules of their own. `centre` is passed on as `vvvobf`.
  struct Case {
    const char* name;
    const char* rchet;
    int centre;
    uint32_t recno;
    int column;  // logical, 0-based
    const char* after;
  };
  // Start: "- - - d031010012 o -031010099 -031010099 d031010012"
  const Case cases[] = {
      {"12 characters book to it", "031010012345", 0, 1, 0, "d031010012345 - - d031010012 o -031010099 -031010099 d031010012"},
      {"13 characters book blank", "0310100123456", 0, 1, 0, "d - - d031010012 o -031010099 -031010099 d031010012"},
      {"posted on the date is emptied", "031010012", 0, 4, 0, "- - - - o -031010099 -031010099 d031010012"},
      {"another date stays", "031010012", 0, 5, 2, "- - - d031010012 o -031010099 -031010099 d031010012"},
      {"booked elsewhere, not the centre", "031010012", 0, 6, 0, "- - - d031010012 o d031010012 -031010099 d031010012"},
      {"booked elsewhere, the centre", "031010012", 1, 6, 0, "- - - d031010012 o -031010099 -031010099 d031010012"},
      {"third column, the centre", "031010012", 1, 1, 2, "- - - d031010012 o -031010099 -031010099 d031010012"},
      {"third column, not the centre", "031010012", 0, 2, 2, "- d031010012 - d031010012 o -031010099 -031010099 d031010012"},
      {"a register in the second column", "031010012", 1, 2, 1,
       "- d031010012 d031010012 d031010012 o -031010099 -031010099 -"},
      {"a register booked elsewhere in the first column", "031010012", 1, 7, 0,
       "- - - d031010012 o -031010099 d031010012 d031010012"},
      {"column 14 rebooks an account of its length", "031010012", 0, 6, 13, "- - - d031010012 o d031010012 -031010099 d031010012"},
      {"column 14 leaves another length", "0310100123", 0, 6, 13, "- - - d031010012 o -031010099 -031010099 d031010012"},
  };
  // Some results to know before changing the rule: an account of 13 characters posts the document
  // with an empty `lichp`, one of 12 is written. In centre mode record 6, booked elsewhere without
  // a register, stays, while record 7, booked elsewhere with a register, is rebooked. Column 13
  // rebooks record 6 for the 9-character account and leaves it for a 10-character one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile f(archive());
    // Restores the laid archive under the same name, so a case does not depend on the ones before
    // it. The file is closed before the form opens, which makes sure the written bytes are there
    // for the page to read.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(before);
    f.close();
    // The account and the mode are set before open(), because the page takes them as it loads.
    shell::rchet = QString::fromLatin1(c.rchet);
    shell::vvv_lic = true;  // every row of the archive in view, whatever the account
    shell::vvvobf = c.centre;
    PayDocsPage* p = open();
    ASSERT_NE(p->model(), nullptr);
    child<ui::OptionGroup>("Op111")->option(2)->click();
    dbl(p, c.recno, c.column);
    EXPECT_EQ(marks(), QString::fromLatin1(c.after));
    // Ends the page's hold on the archive before the next case overwrites the file from outside.
    form.reset();
  }
}

TEST_F(Marks, TheRegisterSkipsHiddenRowsAndAMovedColumnKeepsItsBehaviour) {
  // The account has nine characters, the same as the one already in `lichp` of records 4 and 8, so
  // posted and laid marks look alike in the expected string.
  shell::rchet = QStringLiteral("031010012");
  shell::vvv_lic = true;
  PayDocsPage* p = open();
  // A column filter on the document number hides record 3 of the register.
  filterDialog = [](shell::Filttext& f) {
    // Record 3 is the only one with the number "x", the others have "1". The filter on the first
    // column, remembered by the visit below, therefore hides just that one document of register 7.
    f.setValue(QStringLiteral("1"));
    f.command1();
  };
  visit(p, 0, 0);
  child<QPushButton>("Bcfilt")->click();
  // A hidden record has row -1. The check makes sure the filter works before the register is
  // toggled; otherwise the untouched mark of record 3 would prove nothing.
  ASSERT_EQ(p->model()->rowOf(3), -1);
  // The register's column moved to the front: its double click still toggles the register.
  p->grid()->horizontalHeader()->moveSection(1, 0);
  // The column is still addressed as logical 1 although it is now drawn first. Of register 7 the
  // click posts record 2 and takes the mark off record 8; record 3 is hidden and record 7, booked
  // to another account, keeps its state.
  dbl(p, 2, 1);
  // Each document of the register by its own state: 2 posted, 8 unposted.
  EXPECT_EQ(marks(), QStringLiteral("- d031010012 - d031010012 o -031010099 -031010099 -"));
  // A moved third column keeps its own rule: posted on another date stays.
  p->grid()->horizontalHeader()->moveSection(2, 5);
  dbl(p, 5, 2);
  EXPECT_EQ(marks(), QStringLiteral("- d031010012 - d031010012 o -031010099 -031010099 -"));
  // The sums follow: the posted rows count.
  EXPECT_EQ(text("sopl"), u("Оплачено 300.00"));
}

TEST_F(Marks, OnlyTheMarksOfTheToggledRecordsChangeInTheFile) {
  shell::rchet = QStringLiteral("031010012");
  shell::vvv_lic = true;
  PayDocsPage* p = open();
  // Records 1 and 4 are chosen as opposites: the first gets a date and an account, the second
  // loses both. The file thus sees one write of values and one of blanks.
  child<ui::OptionGroup>("Op111")->option(2)->click();
  dbl(p, 1, 0);
  dbl(p, 4, 0);
  // The form is destroyed before the file is read, so that nothing the page still holds open is
  // missing from the bytes.
  form.reset();
  const QByteArray after = bytes();
  // DBF fields have a fixed width and a mark is written over the old one in place, so the length
  // may not change. Equal length is also what allows comparing byte by byte below.
  ASSERT_EQ(after.size(), before.size());
  auto t = DbfTable::open(archive());
  const int hl = t->headerLength(), rl = t->recordLength();
  std::set<std::pair<int, int>> allowed;  // byte ranges of dpro and lichp of records 1 and 4
  // A DBF record starts with one byte for the deletion flag, so the first field begins at offset 1
  // and each next one after the width of those before it. The loop finds the two fields by name,
  // which keeps the test valid if the archive's structure grows.
  int off = 1, dproAt = 0, lichpAt = 0;
  for (const DbfField& f : t->fields()) {
    if (f.name.compare(QStringLiteral("dpro"), Qt::CaseInsensitive) == 0) dproAt = off;
    if (f.name.compare(QStringLiteral("lichp"), Qt::CaseInsensitive) == 0) lichpAt = off;
    off += f.width;
  }
  // Record n starts at headerLength + (n - 1) * recordLength, so record 4 lies three record
  // lengths after the first. From there `dpro` takes 8 bytes, a date stored as digits, and `lichp`
  // takes 20.
  for (int rec : {1, 4}) {
    allowed.insert({hl + (rec - 1) * rl + dproAt, 8});
    allowed.insert({hl + (rec - 1) * rl + lichpAt, 20});
  }
  auto inAllowed = [&](int i) {
    if (i >= 1 && i <= 3) return true;  // the header's date of the last change
    for (const auto& [from, len] : allowed)
      if (i >= from && i < from + len) return true;
    return false;
  };
  // Each byte that differs has to fall into one of the four field ranges or the header's date. A
  // stray write, for example to a neighbouring record or to the record count, is reported with its
  // position.
  for (int i = 0; i < after.size(); ++i)
    if (after[i] != before[i]) {
      EXPECT_TRUE(inAllowed(i)) << "byte " << i;
    }
  // The same file is read by dbfread, an independent reader, so an error made alike in writing and
  // reading would not go unnoticed. The first printed line carries the structure, the second the
  // marks.
  const test::ProcessResult py = test::runPython(QStringLiteral(R"(
import sys
from dbfread import DBF
t = DBF(sys.argv[1], encoding='cp1251', load=True)
print(t.header.language_driver, len(t.records), len(t.deleted), ' '.join(f.name.lower() for f in t.fields))
print(' '.join('%s|%s' % (r['DPRO'] or '-', (r['LICHP'] or '').strip()) for r in t.records))
)"),
                                                 {archive()});
  ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
  QStringList names;
  for (const DbfField& f : archiveFields()) names << f.name.toLower();
  // The line holds the language driver, the number of live records, the number of deleted ones and
  // the field names. Eight records and none deleted mean that toggling neither appended nor
  // removed anything.
  EXPECT_EQ(py.out.trimmed().split(u'\n').value(0), QStringLiteral("201 8 0 ") + names.join(u' '));
  // Record 1 now shows the date and the account, and record 4 shows neither: taking the mark off
  // empties both fields. The other six are as laid, including record 5 with its own date and
  // record 8.
  EXPECT_EQ(py.out.trimmed().split(u'\n').value(1),
            QStringLiteral("2016-03-15|031010012 -| -| -| 2016-03-02| -|031010099 -|031010099 2016-03-15|031010012"));
}

// A second station holds a document, dies holding it, toggles another one at the same time, and
// sees the marks of this one on its refresh.
TEST_F(Marks, TwoStationsAndAKilledOne) {
  shell::rchet = QStringLiteral("031010012");
  shell::vvv_lic = true;
  const QString path = archive();
  int up[2], down[2];
  ASSERT_EQ(pipe(up), 0);
  ASSERT_EQ(pipe(down), 0);
  const pid_t kid = fork();
  // The child stands for the second station. It reports 'l' when it got the lock on record 1 and
  // 'n' when not, then waits in read(). The parent writes nothing into `down`, so the child is
  // still holding the lock when it is killed.
  if (kid == 0) {
    auto c = engine::Cursor::open(path);
    char x = c->rlock(1) ? 'l' : 'n';
    if (::write(up[1], &x, 1) != 1) _exit(2);
    if (::read(down[0], &x, 1) != 1) _exit(3);
    _exit(0);
  }
  char x = 0;
  ASSERT_EQ(::read(up[0], &x, 1), 1);
  ASSERT_EQ(x, 'l');
  PayDocsPage* p = open();
  child<ui::OptionGroup>("Op111")->option(2)->click();
  talk.clear();
  // The first click meets the lock: the busy message appears and record 1 keeps its state, checked
  // on disk as the leading "- ".
  dbl(p, 1, 0);
  EXPECT_EQ(talk.last().text, u(kDocumentBusy));
  EXPECT_EQ(marks().left(2), QStringLiteral("- "));
  // Killed while holding the lock: the lock goes with it.
  kill(kid, SIGKILL);
  int st = 0;
  // Waits until the process is really gone. kill() only sends the signal, and a click made at once
  // could still meet the lock.
  waitpid(kid, &st, 0);
  // The old busy message is removed first; the empty list after the click then proves that the
  // mark was made without any message.
  talk.clear();
  dbl(p, 1, 0);
  EXPECT_TRUE(talk.shown().empty());
  EXPECT_EQ(marks().left(11), QStringLiteral("d031010012 "));

  // Two stations at once on two documents: neither loses the other's mark.
  const MarkContext m{kDate, QStringLiteral("031010099"), false, nullptr};
  // The other station works through mark() directly, without a page, on record 6 and with its own
  // account 031010099. Its exit code 0 means that the mark was changed. This page stays open
  // meanwhile, so its cursor has to get along with a change made by another process.
  const std::vector<int> codes = runTogether(1, [&](int) {
    auto c = engine::Cursor::open(path);
    return mark(*c, 6, 1, m) == Marked::Changed ? 0 : 1;
  });
  dbl(p, 5, 0);  // another date: stays
  EXPECT_EQ(codes, std::vector<int>{0});
  // Record 1 has this page's mark and record 6 that of the other station, each with its own
  // account. Record 5 was clicked here but carries a posting on another date and stays "o".
  EXPECT_EQ(marks(), QStringLiteral("d031010012 - - d031010012 o d031010099 -031010099 d031010012"));
  // Record 4 unposted here; the other station reads it so.
  dbl(p, 4, 0);
  // The check runs in a process of its own that opens the table anew, so it sees only what has
  // been written out and nothing this page may keep in memory. Code 0 stands for an empty posting
  // date.
  const std::vector<int> seen = runTogether(1, [&](int) {
    auto c = engine::Cursor::open(path);
    c->go(4);
    return c->get(QStringLiteral("dpro")).date().isValid() ? 1 : 0;
  });
  EXPECT_EQ(seen, std::vector<int>{0});
  (void)p;
}

TEST_F(Marks, ATypedPostingDateMustLieInTheWorkingYear) {
  shell::rchet = QStringLiteral("031010012");
  shell::vvv_lic = true;
  PayDocsPage* p = open();
  child<ui::OptionGroup>("Op111")->option(2)->click();
  // edit() takes the row of the view, so the record number is translated first. Column 2 is
  // "Проведено", the posting date.
  const int row = p->model()->rowOf(1);
  // edit() answers with a text when it refuses and with an empty one when it has stored the value.
  // The date of 2015 is refused, the message is shown, and the record on disk still has no date.
  EXPECT_FALSE(p->model()->edit(row, 2, QStringLiteral("15.03.2015")).isEmpty());
  EXPECT_EQ(talk.last().text, u(kDateOutsideYear));
  EXPECT_FALSE(record(1).get(QStringLiteral("dpro")).date().isValid());
  // A day other than the statement date is accepted as long as the year fits: 14.03.2016 is
  // written although the statement is of the 15th.
  EXPECT_TRUE(p->model()->edit(row, 2, QStringLiteral("14.03.2016")).isEmpty());
  EXPECT_EQ(record(1).get(QStringLiteral("dpro")).date(), QDate(2016, 3, 14));
}

// ---- Sums ----

TEST_F(PayPage, SumTextsOfDocumentsAndAssignments) {
  shell::vvvbrw = 1;
  // The picture has 20 characters and "1 234 568.00" has 12, so the sum labels are padded with 8
  // blanks in front. Both settings have to be made before open().
  shell::razdel = QStringLiteral("9 999 999 999 999.99");
  lay({doc({{QStringLiteral("sumpl"), money("1234567.50")}, {QStringLiteral("dpro"), Value(kDate)},
            {QStringLiteral("nre"), Value(QStringLiteral("3"))}, {QStringLiteral("marker"), Value(QStringLiteral("UF"))},
            {QStringLiteral("sumas"), money("1000.00")}, {QStringLiteral("sumas1"), money("7.00")}}),
       doc({{QStringLiteral("sumpl"), money("0.50")}, {QStringLiteral("sumas"), money("500.00")}, {QStringLiteral("dpro"), d(2016, 3, 2)}})});
  PayDocsPage* p = open();
  ASSERT_NE(p->model(), nullptr);
  // As wide as the picture, untrimmed.
  EXPECT_EQ(text("vse"), u("Всего ") + QString(8, u' ') + u("1 234 568.00"));
  // Both documents are posted, so the paid sum equals the total: 1234567.50 + 0.50 = 1234568.00.
  // The posting of the second one on 02.03 is enough for it to count here.
  EXPECT_EQ(text("sopl"), u("Оплачено ") + QString(8, u' ') + u("1 234 568.00"));
  // Only the first document is posted on the statement date. It has a register number as well as a
  // marker, so its 1234567.50 appears in both parts, and the 0.50 of the second in neither. These
  // sums are not padded.
  EXPECT_EQ(text("nopl"), u("в т.ч.за дату РР 1 234 567.50 Ув 1 234 567.50"));
  // Nothing posted on the date: `nopl` empty.
  child<QCheckBox>("Check2")->click();
  child<ui::OptionGroup>("Op111")->option(1)->click();
  form.reset();
  // Assignments: the year columns carry their totals.
  auto t = DbfTable::open(archive());
  DbfRecord r = t->read(2);
  // The second document loses its posting date, so the totals and the posted sums of the
  // assignments come out different below. The table is closed before the page opens the archive
  // again.
  r.set(QStringLiteral("dpro"), Value(QDate()));
  t->write(r);
  t.reset();
  p = open();
  p->sources()->option(Assignments)->click();
  child<ui::OptionGroup>("Op111")->option(3)->click();
  // The headings take over the sums of their year: 1000.00 + 500.00 in all and 1000.00 posted for
  // 2016 from `sumas`, 7.00 and 7.00 for 2017 from `sumas1`. The years follow the statement date.
  EXPECT_EQ(p->model()->headerOf(2), u("Ассиг. на 2016г. Всего: 1500.00 Проведено: 1000.00"));
  EXPECT_EQ(p->model()->headerOf(3), u("Ассиг. на 2017г. Всего: 7.00 Проведено: 7.00"));
  // For assignments the labels add up both years: 1500.00 + 7.00 in all and 1000.00 + 7.00 posted.
  // The word changes from "Оплачено" to "Проведено" and the label for the date is hidden.
  EXPECT_EQ(text("vse"), u("Всего 1 507.00"));
  EXPECT_EQ(text("sopl"), u("Проведено 1 007.00"));
  EXPECT_TRUE(child<QLabel>("nopl")->isHidden());
}

TEST_F(PayPage, TotalsOfManyDocumentsAreExact) {
  // A fixed seed gives the same archive on each run, so a difference found once can be found
  // again.
  QRandomGenerator rnd(7);
  std::vector<Row> rows;
  for (int i = 0; i < 10000; ++i) {
    // The random number counts hundredths: with scale 2 the largest one, 99999999, becomes
    // 999999.99. Days run from 1 to 28, which exist in all three months.
    Row r = doc({{QStringLiteral("sumpl"), Value(Decimal::fromInt(rnd.bounded(0, 100000000), 2))},
                 {QStringLiteral("dv"), Value(QDate(2016, 1 + rnd.bounded(3), 1 + rnd.bounded(28)))}});
    // About a fifth of the rows belong to another account and about a quarter are posted. These,
    // the dates after the 15th and the deleted rows are what the page has to leave out of one sum
    // or the other.
    if (rnd.bounded(5) == 0) r[QStringLiteral("chet")] = Value(QStringLiteral("40204810000000000001"));
    if (rnd.bounded(4) == 0) r[QStringLiteral("dpro")] = Value(QDate(2016, 3, 1 + rnd.bounded(28)));
    rows.push_back(r);
  }
  lay(rows);
  {
    auto t = DbfTable::open(archive());
    // Marks records 1, 98, 195 and so on as deleted, 104 of the 10000. The block closes the table
    // before the page opens it.
    for (uint32_t r = 1; r <= 10000; r += 97) t->setDeleted(r, true);
  }
  PayDocsPage* p = open();
  child<ui::OptionGroup>("Op111")->option(3)->click();
  // Counts the same sums outside the program. dbfread gives the amounts as floating-point numbers,
  // so each is rounded to whole cents before adding and the total is an exact integer. The
  // conditions repeat the period of option 3: the account matches and `DV` is not after the date.
  // Deleted records are not in the iteration.
  const test::ProcessResult py = test::runPython(QStringLiteral(R"(
import sys, datetime
from dbfread import DBF
t = DBF(sys.argv[1], encoding='cp1251')
rdv = datetime.date(2016, 3, 15)
rows = [r for r in t if r['CHET'].strip() == sys.argv[2] and r['DV'] <= rdv]
cents = lambda x: int(round(x * 100))
print(sum(cents(r['SUMPL']) for r in rows), sum(cents(r['SUMPL']) for r in rows if r['DPRO']))
)"),
                                                 {archive(), l.account});
  ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
  const QStringList k = py.out.trimmed().split(u' ');
  ASSERT_EQ(k.size(), 2);
  // The cents come back as an integer and are given scale 2 again, so 12345 would read 123.45. The
  // comparison is of texts, which means that one cent of difference among thousands of rows fails
  // the test.
  EXPECT_EQ(text("vse"), u("Всего ") + Decimal::fromInt(k[0].toLongLong(), 2).toString(2));
  EXPECT_EQ(text("sopl"), u("Оплачено ") + Decimal::fromInt(k[1].toLongLong(), 2).toString(2));
  (void)p;
}

// ---- Sort and filter ----

TEST_F(PayPage, SortAndFilterByTheRememberedColumn) {
  // The records are numbered b, c, a in the first column, so record order, ascending and
  // descending order all read differently. The two long names are equal in their first 100 letters
  // and differ after them; the third holds quotes and the word AND to try the filter.
  lay({doc({{QStringLiteral("ndp"), Value(QStringLiteral("b"))}, {QStringLiteral("orgp"), Value(QString(120, u'Я'))}}),
       doc({{QStringLiteral("ndp"), Value(QStringLiteral("c"))}, {QStringLiteral("orgp"), Value(QString(100, u'Я') + u'А')}}),
       doc({{QStringLiteral("ndp"), Value(QStringLiteral("a"))}, {QStringLiteral("orgp"), Value(u("ООО \"AND\" и 'Ко'"))}})});
  PayDocsPage* p = open();
  // Reads the first column of the visible rows into one word, so "bca" is record order and "a"
  // means that only the third document is left.
  auto order = [&] {
    QString s;
    for (int r = 0; r < p->model()->rowCount(); ++r) s += p->model()->displayText(r, 0).trimmed();
    return s;
  };
  // The header's background shows the state of a column: one colour each for ascending, descending
  // and filtered, and the plain one when nothing is in force.
  auto head = [&](int c) { return p->model()->headerData(c, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(); };
  // Before the grid had the cursor: no sort, and the filter says so.
  child<QPushButton>("Bcsortaz")->click();
  EXPECT_EQ(order(), QStringLiteral("bca"));
  child<QPushButton>("Bcfilt")->click();
  EXPECT_EQ(talk.last().text, u("Не выбрана колонка"));
  // The first column, ascending then descending; a click while sorted restores record order.
  visit(p, 1, 0);
  child<QPushButton>("Bcsortaz")->click();
  EXPECT_EQ(order(), QStringLiteral("abc"));
  EXPECT_EQ(head(0), QColor(128, 128, 192));
  // The cursor follows the document and not the row number: it stood on record 2 in row 1, and
  // after sorting it is in row 2, where "c" now lies.
  EXPECT_EQ(p->grid()->currentIndex().row(), p->model()->rowOf(2));  // the same document
  // The same button pressed a second time takes the sort off again, and the heading returns to its
  // plain colour.
  child<QPushButton>("Bcsortaz")->click();
  EXPECT_EQ(order(), QStringLiteral("bca"));
  EXPECT_EQ(head(0), QColor(212, 208, 200));
  child<QPushButton>("Bcsortza")->click();
  EXPECT_EQ(order(), QStringLiteral("cba"));
  EXPECT_EQ(head(0), QColor(0, 128, 192));
  // The right click removes the sort just as a second left click does, here from the descending
  // button.
  rightClick(child<QPushButton>("Bcsortza"));
  EXPECT_EQ(order(), QStringLiteral("bca"));
  EXPECT_EQ(head(0), QColor(212, 208, 200));
  // A long text sorts by its first 100 characters: equal keys keep record order.
  const int orgp = p->model()->columnOfField(QStringLiteral("orgp"));
  visit(p, 0, orgp);
  // The name with "О" comes before both with "Я". The other two count as equal, so b stays before
  // c and the result is "abc". Were the whole text compared, the "А" in position 101 would put c
  // first and give "acb".
  child<QPushButton>("Bcsortaz")->click();
  EXPECT_EQ(order(), QStringLiteral("abc"));
  rightClick(child<QPushButton>("Bcsortaz"));
  // The filter's value is literal: a quote and AND inside it.
  filterDialog = [](shell::Filttext& f) {
    // The value is set as a user would type it and then confirmed with command1(). If the text
    // were pasted into an expression, its quotes would end the string early and AND would be read
    // as an operator.
    f.setValue(u("ООО \"AND\" и 'Ко'"));
    f.command1();
  };
  child<QPushButton>("Bcfilt")->click();
  EXPECT_EQ(order(), QStringLiteral("a"));
  EXPECT_EQ(head(orgp), QColor(128, 255, 255));
  // The right click takes the filter off; the rows come back in record order because the sort was
  // removed before.
  rightClick(child<QPushButton>("Bcfilt"));
  EXPECT_EQ(order(), QStringLiteral("bca"));
  EXPECT_EQ(head(orgp), QColor(212, 208, 200));
  // Alt+F1 in the grid runs the filter; outside it, nothing.
  int asked = 0;
  // This dialog only counts how often it is asked for and leaves with escape(), so the rows stay
  // as they are. The count is 0 after the key in the date field and 1 after the key in the grid.
  filterDialog = [&](shell::Filttext& f) {
    ++asked;
    f.escape();
  };
  ui::pressKey(form->dateField(), Qt::Key_F1, Qt::AltModifier);
  EXPECT_EQ(asked, 0);
  p->grid()->setFocus();
  QApplication::processEvents();
  ui::pressKey(p->grid(), Qt::Key_F1, Qt::AltModifier);
  EXPECT_EQ(asked, 1);
  // The archive gone while the page is shown: its buttons are off.
  form->dateField()->setFocus();
  QApplication::processEvents();
  // The file is removed while the focus is in the date field. Coming back into the grid is what
  // makes the page look at its buttons again; the focus is therefore checked before them. The exit
  // button has to stay usable without an archive.
  ASSERT_TRUE(QFile::remove(archive()));
  p->grid()->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(p->grid()->hasFocus()) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
  EXPECT_FALSE(child<QPushButton>("Bcsortaz")->isEnabled());
  EXPECT_FALSE(child<QPushButton>("Bcsave")->isEnabled());
  EXPECT_TRUE(child<QPushButton>("Bcexit")->isEnabled());
}

// ---- Settings ----

TEST_F(PayPage, SettingsAreSavedAppliedAndErased) {
  // The second document is dated 1 March, outside the day but inside the month, so the row count
  // of 2 after reopening shows that the saved period was really applied and not only displayed.
  lay({doc(), doc({{QStringLiteral("dv"), d(2016, 3, 1)}})});
  PayDocsPage* p = open();
  child<ui::OptionGroup>("Op111")->option(2)->click();
  child<QCheckBox>("Check5")->click();
  // Moves the fourth column to the front. columnAt() counts from 1, so after reopening it answers
  // 4 for the first place. The width of column 7 is checked by its logical number, which the move
  // does not change.
  p->grid()->horizontalHeader()->moveSection(3, 0);
  p->grid()->setColumnWidth(7, 123);
  child<QPushButton>("Bcsoxr")->click();
  EXPECT_EQ(talk.last().text, u("Выполнено сохранение параметров для выбора по умолчанию"));
  EXPECT_TRUE(QFileInfo::exists(station() + QStringLiteral("/sosbpl51.mem")));
  // The settings are read when the page opens, so each check of a saved value needs the old form
  // destroyed and a new one opened.
  form.reset();
  p = open();
  EXPECT_EQ(child<ui::OptionGroup>("Op111")->value(), 2);
  EXPECT_EQ(p->model()->rowCount(), 2);
  EXPECT_TRUE(child<QCheckBox>("Check5")->isChecked());
  EXPECT_EQ(p->columnAt(0), 4);
  EXPECT_EQ(p->grid()->columnWidth(7), 123);
  // A stored check-box state 2 reads cleared.
  VarStore::global().set(QStringLiteral("msplop5"), Value(2));
  // saveMem() takes the value from the global store, so the variable is set there first.
  // settingsFile(1) belongs to the source "Documents"; settingsFile(0) is the page's own file,
  // read when the source has none.
  saveMem(settingsFile(1), QStringLiteral("msplop5"));
  form.reset();
  open();
  EXPECT_FALSE(child<QCheckBox>("Check5")->isChecked());
  // Erased by the right click; then the page's own file is read.
  talk.clear();
  rightClick(child<QPushButton>("Bcsoxr"));
  EXPECT_EQ(talk.last().text, u(kSettingsCleared));
  EXPECT_FALSE(QFileInfo::exists(station() + QStringLiteral("/sosbpl51.mem")));
  VarStore::global().set(QStringLiteral("msplop111"), Value(3));
  // With the file of the source erased, the value 3 written here is the one the page shows. This
  // proves the order of the two files: the source's first, the page's after it.
  saveMem(settingsFile(0), QStringLiteral("msplop111"));
  form.reset();
  open();
  EXPECT_EQ(child<ui::OptionGroup>("Op111")->value(), 3);
}

TEST_F(PayPage, TheRememberedSourceIsChosenAgain) {
  lay({doc()});
  // The register import form stands in: counted, and left with Esc.
  int treasury = 0;
  // The last key tells the page how the form was left. Without Esc here the page would go on to
  // look for the table of a register that was not made.
  shell::Commands::instance().add(QStringLiteral("fot_imp"), [&](const shell::CommandArgs&) {
    ++treasury;
    ui::setLastKey(ui::key::Esc);
  });
  struct Case {
    int stored, chosen, treasury;
  };
  // The register import, left with Esc, returns the group to no choice.
  for (const Case& c : {Case{2, 0, 1}, Case{5, 0, 0}, Case{6, 0, 0}, Case{3, 3, 0}}) {
    treasury = 0;
    // Writes the choice as an earlier session would have left it. The path is in DOS form and
    // stands for the station folder.
    dddddvd = c.stored;
    saveMem(QStringLiteral("C:\\ST\\sosdopl.mem"), QStringLiteral("dddddvd"));
    PayDocsPage* p = open();
    // Of the four stored values only 3 comes back as a choice. Value 2 runs the import once and
    // falls to 0 because of Esc; 5 and 6 fall to 0 without running it. The grid is visible only
    // where a source remains chosen.
    EXPECT_EQ(p->sources()->value(), c.chosen) << c.stored;
    EXPECT_EQ(treasury, c.treasury) << c.stored;
    EXPECT_EQ(p->grid()->isHidden(), c.chosen != 3) << c.stored;
    if (c.stored >= 5) {
      EXPECT_EQ(shell::rfbd.get(), QStringLiteral("td01"));
    }
    form.reset();
  }
  // A choice is remembered at once.
  PayDocsPage* p = open();
  p->sources()->option(Documents)->click();
  // The file is already written while the page is still open, so the choice survives even if the
  // program ends without closing the form.
  EXPECT_EQ(rememberedSource(), 1);
  // Leaving the page clears the choice and closes the archive.
  ASSERT_NE(p->archive(), nullptr);
  // Turning to the next page closes the archive and sets the group to 0. The check before it makes
  // sure that there was an open archive to close.
  form->pageFrame()->setCurrentIndex(5);
  EXPECT_EQ(p->archive(), nullptr);
  EXPECT_EQ(p->sources()->value(), 0);
  EXPECT_TRUE(p->isHidden());
}

// ---- Correspondences ----

TEST(PayDocsLinks, TheListAndItsChdk) {
  test::TempDir tmp;
  auto tsp4 = DbfTable::create(tmp.file(QStringLiteral("tsp4.dbf")),
                               {DbfField::C(QStringLiteral("nd"), 20), DbfField::C(QStringLiteral("nk"), 20),
                                DbfField::C(QStringLiteral("im"), 40), DbfField::C(QStringLiteral("chdk"), 60)});
  // The entry under which a statement account is stored in `chdk`, made of the account and the
  // bank. One correspondence can serve several accounts, so the field is a list with commas, for
  // example "X," followed by the key.
  const QString key = accountKey(QStringLiteral("03231643706100006600"), QStringLiteral("001"));
  auto add = [&](const char* nd, const char* nk, const char* im, const QString& chdk) {
    DbfRecord r = tsp4->blank();
    r.set(QStringLiteral("nd"), Value(QString::fromLatin1(nd)));
    r.set(QStringLiteral("nk"), Value(QString::fromLatin1(nk)));
    r.set(QStringLiteral("im"), Value(QString::fromUtf8(im)));
    r.set(QStringLiteral("chdk"), Value(chdk));
    tsp4->append(r);
  };
  // Rows 5 to 7 are each wrong in a single position, so each of them tries one condition of the
  // choice. Rows 1 and 2 share the debit account and differ in the link, which decides their
  // order.
  add("15030000000", "15010000000", "Б третий", QString());                    // 1 assignments
  add("15030000000", "15020000000", "В связанный", u("X,") + key);             // 2 assignments, linked
  add("15010000000", "15010000000", "А лимиты", QString());                    // 3 limits
  add("15040000000", "15010000000", "Г четвёртый", QString());                 // 4 kind 4
  add("15030010000", "15010000000", "Д не тот", QString());                    // 5: position 7 not 0
  add("15030000000", "12010000000", "Е не тот", QString());                    // 6: credit position 2
  add("15030000000", "15011000000", "Ж не тот", QString());                    // 7: credit position 5
  struct Case {
    int source;
    const char* vidbd;
    QString rows;
  };
  for (const Case& c : {Case{Assignments, "1", QStringLiteral("21")}, Case{Limits, "1", QStringLiteral("3")},
                        Case{Assignments, "2", QStringLiteral("4")}}) {
    const QString q = tmp.file(QStringLiteral("qbc4.dbf"));
    const auto list = buildList(*tsp4, q, kindCharacter(c.source, QString::fromLatin1(c.vidbd)), key);
    QString got;
    // The record numbers are joined in list order. "21" means that the linked correspondence comes
    // before the other, although "Б третий" would be first by name. Source and account kind
    // together choose the character: Limits find row 3, Assignments row 3's neighbours 2 and 1, or
    // row 4 when the kind is "2".
    for (const Correspondence& k : list) got += QString::number(k.recno);
    EXPECT_EQ(got, c.rows) << c.source << c.vidbd;
    auto t = DbfTable::open(q);
    ASSERT_EQ(t->recordCount(), static_cast<uint32_t>(c.rows.size()));
    EXPECT_EQ(t->field(0).name.toLower(), QStringLiteral("sor"));
    if (c.rows == QStringLiteral("21")) {
      EXPECT_EQ(t->read(1).get(QStringLiteral("sor")).text().trimmed(), QString());
      EXPECT_EQ(t->read(2).get(QStringLiteral("sor")).text().trimmed(), QStringLiteral("1"));
      EXPECT_TRUE(list[0].linked);
    }
  }
  // Select, deselect and select again: the key once or not at all, the others kept in order.
  tsp4.reset();
  // From here the table is reached through a cursor, which saveLinks() needs to write the records.
  // The list is built again from that table for the character '3', so it holds records 1 and 2.
  auto c = engine::Cursor::open(tmp.file(QStringLiteral("tsp4.dbf")));
  const auto list = buildList(c->table(), tmp.file(QStringLiteral("qbc4.dbf")), u'3', key);
  auto chdk = [&](uint32_t r) { return c->table().read(r).get(QStringLiteral("chdk")).text().trimmed(); };
  // saveLinks() takes the chosen record numbers and returns the texts of those that could not be
  // written; an empty list means all went well. Listed records that are not among the chosen lose
  // the key. Record 2 already has it and does not get it twice.
  EXPECT_TRUE(saveLinks(*c, list, {1, 2}, key).isEmpty());
  EXPECT_EQ(chdk(1), key.trimmed());
  EXPECT_EQ(chdk(2), u("X,") + key.trimmed());
  EXPECT_TRUE(saveLinks(*c, list, {}, key).isEmpty());
  // Taking the key out also removes its comma: record 1 becomes empty and record 2 reads "X"
  // again, without a trailing separator. Choosing it once more appends the key at the end.
  EXPECT_EQ(chdk(1), QString());
  EXPECT_EQ(chdk(2), QStringLiteral("X"));
  EXPECT_TRUE(saveLinks(*c, list, {2}, key).isEmpty());
  EXPECT_EQ(chdk(2), u("X,") + key.trimmed());
  // An entry that does not fit is not written.
  DbfRecord r = c->table().read(1);
  // The field holds 60 characters. With 50 taken, a comma and an entry with a 20-digit account no
  // longer fit. The old text has to stay whole, since a cut entry would name no account, and the
  // message names the correspondence by its two accounts.
  r.set(QStringLiteral("chdk"), Value(QString(50, u'9')));
  c->table().write(r);
  EXPECT_EQ(saveLinks(*c, list, {1, 2}, key), QStringList{u("Список счетов корреспонденции 15030000000 15010000000 переполнен.")});
  EXPECT_EQ(chdk(1), QString(50, u'9'));
  // Empty entries left by doubled, leading or trailing commas are dropped while the list is
  // rebuilt, and with false the key is taken out, so only "A" remains.
  EXPECT_EQ(linkedList(u(",,A,,") + key + u(","), key, false), QStringLiteral("A"));
}

TEST_F(PayPage, TheListOfCorrespondencesOnThePage) {
  lay({doc({{QStringLiteral("sumas"), money("10.00")}})});
  // A correspondences classifier whose links hold whole account + bank entries.
  const QString path = tmp.file(QStringLiteral("tsp4.dbf"));
  const QString key = accountKey(l.account, l.bank);
  // The field is 80 wide here. The second row carries the link of the statement account, so the
  // page has to show it first and selected, whatever its place in the table.
  layTable(path,
           {DbfField::C(QStringLiteral("nd"), 20), DbfField::C(QStringLiteral("nk"), 20), DbfField::C(QStringLiteral("im"), 40),
            DbfField::C(QStringLiteral("chdk"), 80)},
           {{{QStringLiteral("nd"), Value(QStringLiteral("15030000000"))}, {QStringLiteral("nk"), Value(QStringLiteral("15010000000"))},
             {QStringLiteral("im"), Value(u("Ассигнования из бюджета"))}},
            {{QStringLiteral("nd"), Value(QStringLiteral("15030000000"))}, {QStringLiteral("nk"), Value(QStringLiteral("15020000000"))},
             {QStringLiteral("im"), Value(u("Ассигнования связанные"))}, {QStringLiteral("chdk"), Value(key)}}});
  // The page finds the classifier through the session's work area and not by its path. The name
  // has to be freed before the table of this test can take it.
  shell::WorkAreas::session().close(QStringLiteral("tsp4"));
  shell::WorkAreas::session().open(QStringLiteral("tsp4"), path);
  // The kind of the account decides, together with the source, which correspondences are offered;
  // "1" with Assignments gives the two rows laid above. It is set before the page opens.
  vidbd_ = QStringLiteral("1");
  PayDocsPage* p = open();
  p->sources()->option(Assignments)->click();
  QTreeWidget* list = child<QTreeWidget>("ltsp4");
  ASSERT_FALSE(list->isHidden());
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(0)->text(1), u("Ассигнования связанные"));
  EXPECT_TRUE(list->topLevelItem(0)->isSelected());
  EXPECT_FALSE(list->topLevelItem(1)->isSelected());
  EXPECT_TRUE(QFileInfo::exists(station() + QStringLiteral("/qbc4.dbf")));
  // A double click clears the choice; the other row chosen and saved.
  const QPoint at = list->visualItemRect(list->topLevelItem(1)).center();
  QMouseEvent dblClick(QEvent::MouseButtonDblClick, at, list->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &dblClick);
  EXPECT_TRUE(list->selectedItems().isEmpty());
  // The second line of the list is record 1 of the table, as the linked record 2 is shown above
  // it. The settings button saves the links along with the page settings.
  list->topLevelItem(1)->setSelected(true);
  child<QPushButton>("Bcsoxr")->click();
  auto t = DbfTable::open(path);
  // The link has moved: record 1 now has the key and record 2, which was linked before, has an
  // empty list. The settings go to the file ending in 3, the number of the chosen source.
  EXPECT_EQ(t->read(1).get(QStringLiteral("chdk")).text().trimmed(), key.trimmed());
  EXPECT_EQ(t->read(2).get(QStringLiteral("chdk")).text().trimmed(), QString());
  EXPECT_TRUE(QFileInfo::exists(station() + QStringLiteral("/sosbpl53.mem")));
}

// ---- Enabling and the way out ----

TEST_F(PayPage, EnablingExitAndADateChange) {
  lay({doc(), doc({{QStringLiteral("dv"), d(2016, 3, 16)}})});
  struct Case {
    const char* vidbud;
    const char* vidbd;
    bool assignments, limits;
  };
  // The two functions take the kinds directly, without the page. Assignments depend on the first
  // value alone; limits need the same first value and a second that is not "2", and a blank one is
  // enough.
  for (const Case& c : {Case{"1", " ", true, true}, Case{"1", "1", true, true}, Case{"1", "2", true, false},
                        Case{"2", "1", false, false}}) {
    EXPECT_EQ(assignmentsEnabled(QString::fromLatin1(c.vidbud)), c.assignments) << c.vidbud << c.vidbd;
    EXPECT_EQ(limitsEnabled(QString::fromLatin1(c.vidbud), QString::fromLatin1(c.vidbd)), c.limits) << c.vidbud << c.vidbd;
  }
  vidbd_ = QStringLiteral("1");
  PayDocsPage* p = open();
  p->sources()->option(Limits)->click();
  ASSERT_EQ(p->source(), Limits);
  // The account's kind turns "2": the limits are off and their choice goes.
  vidbd_ = QStringLiteral("2");
  // The new kind is not noticed by itself: the page has to be told. It then turns off the option
  // and, since that option was the chosen one, clears the choice and hides the grid as well.
  p->accountChanged();
  EXPECT_FALSE(p->sources()->option(Limits)->isEnabled());
  EXPECT_EQ(p->sources()->value(), 0);
  EXPECT_TRUE(p->grid()->isHidden());
  // The import sources hide the grid.
  p->sources()->option(Documents)->click();
  EXPECT_FALSE(p->grid()->isHidden());
  // An import source has no rows to show, so the grid and the save button disappear. The exit
  // button stays, as it is the way back.
  p->sources()->option(OneC)->click();
  EXPECT_TRUE(p->grid()->isHidden());
  EXPECT_TRUE(child<QPushButton>("Bcsave")->isHidden());
  EXPECT_FALSE(child<QPushButton>("Bcexit")->isHidden());
  // A date change reloads the source.
  p->sources()->option(Documents)->click();
  EXPECT_EQ(p->model()->rowCount(), 1);
  form->dateField()->setFocus();
  // Setting the text alone changes nothing yet; the Tab leaves the field and makes the form take
  // the date over.
  form->dateField()->setText(QStringLiteral("16.03.2016"));
  ui::pressKey(form->dateField(), Qt::Key_Tab);
  QApplication::processEvents();
  EXPECT_EQ(shell::rdv.get(), QDate(2016, 3, 16));
  ASSERT_NE(p->model(), nullptr);
  EXPECT_EQ(p->model()->rowCount(), 1);
  // Each of the two days has one document, so the row count is 1 before and after. Only the date
  // of the row proves that the page was loaded again.
  EXPECT_EQ(p->model()->record(0).get(QStringLiteral("dv")).date(), QDate(2016, 3, 16));
  // The way out: the documents tables "td01" and the first page.
  shell::rfbd = QStringLiteral("opinf");
  child<QPushButton>("Bcexit")->click();
  EXPECT_EQ(shell::rfbd.get(), QStringLiteral("td01"));
  EXPECT_EQ(shell::rfbds.get(), QStringLiteral("td01"));
  EXPECT_EQ(form->pageFrame()->currentIndex(), 0);
  EXPECT_EQ(p->archive(), nullptr);
}

}  // namespace
}  // namespace orve::statement

namespace orve::statement {
namespace {

// Fields of `base` followed by those of `more` it lacks.
std::vector<DbfField> withFields(std::vector<DbfField> base, const std::vector<DbfField>& more) {
  // A field that `base` already has keeps its own width and type, and the one of `more` with that
  // name is skipped. This way the tests can ask for the fields they need without knowing which of
  // them bd11Fields() brings.
  for (const DbfField& f : more)
    if (std::none_of(base.begin(), base.end(), [&](const DbfField& b) { return b.name == f.name; })) base.push_back(f);
  return base;
}

TEST_F(PayPage, SaveWritesThePostedOrdersIntoTheStatementAndOpensIt) {
  const QString db = l.databaseFolder;
  // The link between the tables is `ident` of the document and `scst` of its lines in `bd11`,
  // together with `marker`. Document 7 is posted on the date, document 8 is not, so the line of 99
  // belonging to the second must stay out.
  layTable(archive(), archiveFields(),
           {doc({{"ident", Value(7)}, {"dpro", Value(kDate)}, {"marker", Value("PP")}}),
            doc({{"ident", Value(8)}, {"ndp", Value("2")}, {"marker", Value("PP")}})});
  layTable(db + "/bd11.dbf",
           withFields(bd11Fields(), {DbfField::N("scst", 10), DbfField::C("marker", 2), DbfField::C("rk", 3),
                                     DbfField::C("rasd", 4), DbfField::C("cst", 10), DbfField::C("cstv", 3),
                                     DbfField::C("st", 3), DbfField::N("edizm", 5)}),
           {{{"scst", Value(7)}, {"marker", Value("PP")}, {"vo", Value("01")}, {"rk", Value("901")},
             {"rasd", Value("0104")}, {"cstv", Value("244")}, {"sum1", money("12.50")}, {"sum3", money("0.05")},
             {"edizm", Value(1)}},
            {{"scst", Value(8)}, {"marker", Value("PP")}, {"sum1", money("99")}, {"edizm", Value(1)}}});
  layTable(db + "/platpor/platmem9.dbf",
           {DbfField::C("kactchet", 20), DbfField::C("kactbank", 3), DbfField::C("marker", 2), DbfField::N("itog", 1)}, {});
  // Laid only when the session has none, so an existing table is not replaced by the empty one.
  if (!QFile::exists(db + "/tsp14.dbf")) layTable(db + "/tsp14.dbf", {DbfField::C("st", 3)}, {});
  // Reads the postings before anything is saved; the comparison at the end of the test shows that
  // the save only fills the working copy.
  const QByteArray before = [&] {
    QFile f(td01());
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  PayDocsPage* p = open();
  ASSERT_NE(p->model(), nullptr);
  QPushButton* save = child<QPushButton>("Bcsave");
  // An event sent to a button goes there even if it is hidden, so its visibility is checked
  // separately before the click is made.
  ASSERT_TRUE(save->isVisible());
  const QPoint pt(4, 4);
  QMouseEvent press(QEvent::MouseButtonPress, pt, save->mapToGlobal(pt), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(save, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, pt, save->mapToGlobal(pt), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(save, &release);
  QApplication::processEvents();

  EXPECT_EQ(shell::rfbd.get(), "opinf") << everything(talk).join(u("|")).toStdString();
  engine::Cursor* opinf = shell::WorkAreas::session().find("opinf");
  ASSERT_NE(opinf, nullptr) << everything(talk).join(u("|")).toStdString();
  int own = 0;
  Decimal sum;
  // The working copy may also hold rows that were in the statement before. Those brought from
  // payment documents have "П" in `z_v`, and only they are counted.
  for (opinf->goTop(); !opinf->eof(); opinf->skip())
    if (opinf->get("z_v").text().trimmed() == u("П")) {
      ++own;
      sum += opinf->get("sumst").number();
    }
  EXPECT_EQ(own, 1);  // the second order is not posted for the date
  // One line with two amounts, 12.50 in `sum1` and 0.05 in `sum3`, gives a single posting of
  // 12.55.
  EXPECT_EQ(sum, *Decimal::parse(QStringLiteral("12.55")));
  QFile f(td01());
  f.open(QIODevice::ReadOnly);
  EXPECT_EQ(f.readAll(), before);  // nothing reaches the postings before the store
}

// An ambiguous expense code brings the message and the choice browse; "1" typed in "Выбор" of
// an alternative gives the row its sub-kind.
TEST_F(PayPage, SaveOffersAmbiguousExpenseCodesInTheChoiceBrowse) {
  const QString db = l.databaseFolder;
  QString rk, rasd, cst, cstv;
  {
    // The ambiguity is made from an existing entry: the new one repeats its four code fields and
    // differs in the sub-kind and the additional code. The codes are read from the table and used
    // in the lines of `bd11`, so the test does not depend on what the classifier's first record
    // holds.
    auto b = DbfTable::open(databaseTable("borgkod"));
    const DbfRecord first = b->read(1);
    rk = first.get("rk").text().trimmed();
    rasd = first.get("rasd").text().trimmed();
    cst = first.get("cst").text().trimmed();
    cstv = first.get("cstv").text().trimmed();
    DbfRecord other = b->blank();
    for (const char* f : {"rk", "rasd", "cst", "cstv"}) other.set(f, first.get(f));
    other.set("pvid", Value("00007"));
    other.set("rasdd", Value("90120202999040000151"));
    b->append(other);
  }
  // The second document, 99, is posted on the date but no line of `bd11` has its `ident` 9. It
  // cannot be turned into postings and has to appear in the list of unmatched documents.
  layTable(archive(), archiveFields(),
           {doc({{"ident", Value(7)}, {"dpro", Value(kDate)}, {"marker", Value("PP")}}),
            doc({{"ident", Value(9)}, {"ndp", Value("99")}, {"dpro", Value(kDate)}, {"marker", Value("PP")}})});
  layTable(db + "/bd11.dbf",
           withFields(bd11Fields(), {DbfField::N("scst", 10), DbfField::C("marker", 2), DbfField::C("rk", 3),
                                     DbfField::C("rasd", 4), DbfField::C("cst", 10), DbfField::C("cstv", 3),
                                     DbfField::C("pvid", 5), DbfField::C("st", 3), DbfField::N("edizm", 5)}),
           {{{"scst", Value(7)}, {"marker", Value("PP")}, {"vo", Value("01")}, {"rk", Value(rk)}, {"rasd", Value(rasd)},
             {"cst", Value(cst)}, {"cstv", Value(cstv)}, {"pvid", Value("00000")}, {"sum1", money("3")}, {"edizm", Value(1)}}});
  layTable(db + "/platpor/platmem9.dbf",
           {DbfField::C("kactchet", 20), DbfField::C("kactbank", 3), DbfField::C("marker", 2), DbfField::N("itog", 1)}, {});
  if (!QFile::exists(db + "/tsp14.dbf")) layTable(db + "/tsp14.dbf", {DbfField::C("st", 3)}, {});
  ui::MainWindow main;  // the choice browse runs in the program window's working area
  main.resize(1200, 800);
  main.show();
  PayDocsPage* p = open();
  ASSERT_NE(p->model(), nullptr);
  QString title;
  int rows = 0;
  QString unmatchedTitle, unmatched;
  // The browse windows run inside the click, so the code after it does not get its turn until they
  // are closed. A timer still fires while they wait for input, and its handler plays the user.
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (auto* w : main.findChildren<ui::BrowseWindow*>(QStringLiteral("qplatn"))) {
      // The timer comes round every 20 ms, so it may find a window that is still being opened or
      // one already ended. Acting on either would send keys to a window not ready for them or
      // record its contents twice.
      if (!w->isOpened() || w->ended()) continue;
      unmatchedTitle = w->title();
      // Joins heading and value of each column of the first row as "heading=value;", so a single
      // comparison covers the order of the columns as well as their contents.
      for (int c = 0; c < w->model().columnCount(); ++c) unmatched += w->model().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() + "=" + w->model().displayText(0, c).trimmed() + ";";
      ui::pressKey(&w->view(), Qt::Key_Escape);
    }
    for (auto* w : main.findChildren<ui::BrowseWindow*>(QStringLiteral("qborgv"))) {
      if (!w->isOpened() || w->ended()) continue;
      title = w->title();
      rows = w->model().rowCount();
      w->setCurrent(1, 0);  // the second alternative, 00007
      // The editor opened by Return is found through focusWidget(), which needs the main window to
      // be the active one. Activation and focus therefore come before the keys.
      main.activateWindow();
      w->view().setFocus();
      ui::pressKey(&w->view(), Qt::Key_Return);
      ui::typeText(QApplication::focusWidget(), QStringLiteral("1"));
      ui::pressKey(QApplication::focusWidget(), Qt::Key_Return);
      ui::pressKey(&w->view(), Qt::Key_W, Qt::ControlModifier);
    }
  });
  poll.start();
  QPushButton* save = child<QPushButton>("Bcsave");
  const QPoint pt(4, 4);
  QMouseEvent press(QEvent::MouseButtonPress, pt, save->mapToGlobal(pt), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(save, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, pt, save->mapToGlobal(pt), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(save, &release);
  QApplication::processEvents();
  // When this line is reached the windows have ended and the handler has filled the variables. An
  // empty title would mean that the browse did not appear at all.
  EXPECT_EQ(title, u("Выбранные коды отметьте \"1\" в колонке \"Выбор\""));
  EXPECT_EQ(rows, 3);  // two alternatives and the dash row
  poll.stop();
  // The posted order without lines, listed after the choice.
  EXPECT_EQ(unmatchedTitle, u("Платёжные документы не соответствуют распоряжению на финансирование"));
  // Document 99 has neither a register number nor a register date of its own: the first column is
  // empty, and the second shows 15.03.2016.
  EXPECT_TRUE(unmatched.startsWith(u("№ распор.=;Дата распор.=15.03.2016;№п/п=99;"))) << unmatched.toStdString();
  EXPECT_TRUE(everything(talk).join(u("|")).contains(u("обнаружены одинаковые коды БК с различной доп.классификацией")));
  engine::Cursor* opinf = shell::WorkAreas::session().find("opinf");
  ASSERT_NE(opinf, nullptr) << everything(talk).join(u("|")).toStdString();
  opinf->goTop();
  // The line itself came with "00000"; the value in the copy is that of the marked alternative,
  // and the additional code comes from the same entry.
  EXPECT_EQ(opinf->get("pvid").text().trimmed(), "00007") << everything(talk).join(u("|")).toStdString();
  EXPECT_EQ(opinf->get("rasddr").text().trimmed(), "90120202999040000151");
}

// Another station entering the statement: the opening refuses and erases the working copy, the
// classifier rows the run brought stay.
TEST_F(PayPage, SaveIntoAStatementAnotherStationEntersKeepsTheClassifierRows) {
  const QString db = l.databaseFolder;
  layTable(archive(), archiveFields(),
           {doc({{"ident", Value(7)}, {"dpro", Value(kDate)}, {"marker", Value("PP")}})});
  layTable(db + "/bd11.dbf",
           withFields(bd11Fields(), {DbfField::N("scst", 10), DbfField::C("marker", 2), DbfField::C("lich", 20),
                                     DbfField::C("blich", 3), DbfField::N("edizm", 5)}),
           {{{"scst", Value(7)}, {"marker", Value("PP")}, {"vo", Value("01")}, {"lich", Value("03901000077")},
             {"blich", Value(l.bank)}, {"sum1", money("3")}, {"edizm", Value(1)}}});
  layTable(db + "/platpor/platmem9.dbf",
           {DbfField::C("kactchet", 20), DbfField::C("kactbank", 3), DbfField::C("marker", 2), DbfField::N("itog", 1)}, {});
  if (!QFile::exists(db + "/tsp14.dbf")) layTable(db + "/tsp14.dbf", {DbfField::C("st", 3)}, {});
  // The table brings the name of the organisation for the account and bank in the line of `bd11`.
  // The save takes it into the session's own classifier, where the end of the test looks for it.
  layTable(db + "/Bspl.dbf", {DbfField::C("lich", 20), DbfField::C("nomb", 3), DbfField::C("org", 60)},
           {{{"lich", Value("03901000077")}, {"nomb", Value(l.bank)}, {"org", Value(u("Школа №77"))}}});
  {
    // An entry of another client for the same date, account and bank is what tells the opening
    // that the statement is being entered elsewhere. All three have to match this session's
    // statement.
    auto j = DbfTable::open(journal());
    DbfRecord r = j->blank();
    r.set("klient", Value("HOST#petrov"));
    r.set("td", Value(QDate(2016, 3, 17)));
    r.set("dv", Value(kDate));
    r.set("chet", Value(l.account));
    r.set("nbank", Value(l.bank));
    j->append(r);
  }
  open();
  QPushButton* save = child<QPushButton>("Bcsave");
  const QPoint pt(4, 4);
  QMouseEvent press(QEvent::MouseButtonPress, pt, save->mapToGlobal(pt), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(save, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, pt, save->mapToGlobal(pt), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(save, &release);
  QApplication::processEvents();
  EXPECT_TRUE(everything(talk).contains(u("Выписка вводится c другой локальной станции. Выберите режим просмотра.")))
      << everything(talk).join(u("|")).toStdString();
  // The save had to build the copy before the opening could refuse it, so the file must be gone
  // again and not be left to the next opening.
  EXPECT_FALSE(QFile::exists(workingCopyPath()));
  bool kept = false;
  auto orgs = DbfTable::open(databaseTable("bsporg1"));
  orgs->scan([&](const DbfRecord& r) {
    // Once found, the row keeps the flag true, since the old value is part of the condition; later
    // records cannot reset it. Account and name are compared together, so a row without the name
    // would not pass.
    kept = kept || (r.get("nrs").text().trimmed() == "03901000077" && r.get("org").text().trimmed() == u("Школа №77"));
    return true;
  });
  EXPECT_TRUE(kept);
}

// Nothing posted and nothing stored: the wait window, and the grid has let go of its rows.
TEST_F(PayPage, SaveWithNothingChosenSaysSoAndDetachesTheGrid) {
  const QString db = l.databaseFolder;
  // The document has no posting date and `bd11` has no lines, so there is nothing to bring into
  // the statement.
  layTable(archive(), archiveFields(),
           {doc({{"ident", Value(7)}, {"marker", Value("PP")}})});
  layTable(db + "/bd11.dbf", withFields(bd11Fields(), {DbfField::N("scst", 10), DbfField::C("marker", 2)}), {});
  layTable(db + "/platpor/platmem9.dbf",
           {DbfField::C("kactchet", 20), DbfField::C("kactbank", 3), DbfField::C("marker", 2), DbfField::N("itog", 1)}, {});
  if (!QFile::exists(db + "/tsp14.dbf")) layTable(db + "/tsp14.dbf", {DbfField::C("st", 3)}, {});
  shell::rdv = QDate(2016, 3, 5);  // a day without stored postings
  PayDocsPage* p = open();
  // The grid has to have a model before the click; only then does the null model at the end show
  // that the save took it away.
  ASSERT_NE(p->grid()->model(), nullptr);
  QPushButton* save = child<QPushButton>("Bcsave");
  const QPoint pt(4, 4);
  QMouseEvent press(QEvent::MouseButtonPress, pt, save->mapToGlobal(pt), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(save, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, pt, save->mapToGlobal(pt), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(save, &release);
  QApplication::processEvents();
  EXPECT_EQ(talk.shown().back().text, u("Платёжные документы не выбраны.")) << everything(talk).join(u("|")).toStdString();
  EXPECT_EQ(p->grid()->model(), nullptr);
  // The shell stays on the postings table: with nothing chosen, no working copy is opened.
  EXPECT_EQ(shell::rfbd.get(), QStringLiteral("td01"));
}

}  // namespace
}  // namespace orve::statement

namespace orve::statement {
namespace {

// "Выписки": the register import form (a stand-in that lays the work table) and the revenue
// rows in the working copy, which the opening then takes over; Esc leaves the copy as it was.
TEST_F(PayPage, ARevenueRegisterIsBroughtIntoTheStatement) {
  const QString vipis = station() + QStringLiteral("/q_vipis.dbf");
  bool esc = false;
  shell::Commands::instance().add(QStringLiteral("fot_imp"), [&](const shell::CommandArgs&) {
    if (esc) {
      ui::setLastKey(ui::key::Esc);
      return;
    }
    layTable(vipis,
             {DbfField::C("idp", 6), DbfField::C("ndp", 6), DbfField::D("ddp"), DbfField::C("kod", 35),
              DbfField::N("sumpl", 16, 2), DbfField::C("rasd", 1)},
             {{{"idp", Value("11")}, {"ndp", Value("11")}, {"kod", Value("18210102010011000110")},
               {"sumpl", money("1234.56")}, {"rasd", Value(u("Д"))}}});
    shell::rrasd = u("Д");
  });
  const QByteArray before = [&] {
    QFile f(td01());
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  PayDocsPage* p = open();
  p->sources()->option(2)->click();
  QApplication::processEvents();
  // The import is an action and not a lasting choice: when it is done the group returns to 0.
  EXPECT_EQ(p->sources()->value(), 0);
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("dohod.frx"));
  EXPECT_EQ(shell::rfbd.get(), "opinf") << everything(talk).join(u("|")).toStdString();
  engine::Cursor* opinf = shell::WorkAreas::session().find("opinf");
  ASSERT_NE(opinf, nullptr) << everything(talk).join(u("|")).toStdString();
  int revenue = 0;
  for (opinf->goTop(); !opinf->eof(); opinf->skip())
    if (opinf->get("z_v").text().trimmed() == u("Д")) {
      ++revenue;
      EXPECT_EQ(opinf->get("sumst").number(), *Decimal::parse(QStringLiteral("1234.56")));
      // The code of the register arrives whole in the credit classification. It has 20 digits and
      // is compared as text, so leading or trailing zeros would not be lost unnoticed.
      EXPECT_EQ(opinf->get("rasdd1").text().trimmed(), QStringLiteral("18210102010011000110"));
    }
  EXPECT_EQ(revenue, 1);
  QFile f(td01());
  f.open(QIODevice::ReadOnly);
  EXPECT_EQ(f.readAll(), before);  // nothing reaches the postings before the store

  // Esc in the import form: the working copy stays as it is.
  form.reset();
  // The copy is closed before its bytes are taken, so the comparison at the end works with a
  // finished file.
  shell::WorkAreas::session().close(QStringLiteral("opinf"));
  const QString copy = station() + QStringLiteral("/opinf.dbf");
  const QByteArray kept = [&] {
    QFile c(copy);
    c.open(QIODevice::ReadOnly);
    return c.readAll();
  }();
  // The flag is set before open(), because a remembered register import is run again as soon as
  // the page opens. `rfbd` is put back to "td01" so that its value afterwards shows whether a
  // statement was opened.
  esc = true;
  shell::rfbd = QStringLiteral("td01");
  p = open();
  p->sources()->option(2)->click();
  QApplication::processEvents();
  EXPECT_EQ(p->sources()->value(), 0);
  EXPECT_EQ(shell::rfbd.get(), "td01");
  QFile c(copy);
  c.open(QIODevice::ReadOnly);
  EXPECT_EQ(c.readAll(), kept);
}


// An expense register naming its counterparties by tax number: the kind without an expense
// correspondence is reported and the import goes on; the row is posted to the organisation's
// account and its expense code reaches the classifier.
TEST_F(PayPage, AnExpenseRegisterPostsToTheOrganisation) {
  const QString db = l.databaseFolder;
  {
    auto orgs = DbfTable::open(databaseTable("bsporg1"));
    // The register names the counterparty only by `inn`; account and bank have to be found through
    // this row. One line of the register has a blank after the number, so the comparison must not
    // depend on it.
    DbfRecord o = orgs->blank();
    o.set("nrs", Value("40702810900000000777"));
    o.set("nomb", Value("002"));
    o.set("inn", Value("7100000777"));
    orgs->append(o);
    expenseCorrespondence();
  }
  // The code is a run of fixed parts: 901, 0104, 0100000000, 999 and 225. The fourth selects the
  // correspondence and the last ends up in `st`. The second line differs in the fourth part, 998,
  // for which there is no correspondence.
  expenseRegister({DbfField::C("inn", 12), DbfField::C("kpp", 15), DbfField::C("nrs", 20)},
                  {{{"idp", Value("5")}, {"ndp", Value("5")}, {"kod", Value("90101040100000000999225")},
                    {"sumpl", money("4321.09")}, {"rasd", Value(u("Р"))}, {"inn", Value("7100000777 ")}},
                   {{"idp", Value("6")}, {"ndp", Value("6")}, {"kod", Value("90101040100000000998225")},
                    {"sumpl", money("1.00")}, {"rasd", Value(u("Р"))}, {"inn", Value("7100000777")}}});
  PayDocsPage* p = open();
  p->sources()->option(2)->click();
  QApplication::processEvents();
  bool reported = false;
  for (const ui::Shown& m : talk.shown())
    if (m.text == u("В классификаторе корреспонденций отсутствуют проводки с видами расходов 998")) reported = m.title.isEmpty();
  EXPECT_TRUE(reported) << everything(talk).join(u("|")).toStdString();
  engine::Cursor* opinf = shell::WorkAreas::session().find("opinf");
  ASSERT_NE(opinf, nullptr) << everything(talk).join(u("|")).toStdString();
  QStringList rows;
  for (opinf->goTop(); !opinf->eof(); opinf->skip())
    if (opinf->get("z_v").text().trimmed() == u("Р"))
      rows << opinf->get("nrs").text().trimmed() + " " + opinf->get("nd").text().trimmed() + " " +
                  opinf->get("sumst").number().toString() + " " + opinf->get("st").text().trimmed();
  // The row of kind 998 has no correspondence: kept with empty accounts, on the organisation.
  EXPECT_EQ(rows, (QStringList{"40702810900000000777 140120999 4321.09 225", "40702810900000000777  1.00 225"}));
  // The code of the first line was not in the classifier with this kind. It has to be there
  // exactly once after the import, found by the parts 999 and 0104.
  int codes = 0;
  DbfTable::open(db + "/borgkod.dbf")->scan([&](const DbfRecord& r) {
    if (!r.deleted() && r.get("cstv").text().trimmed() == "999" && r.get("rasd").text().trimmed() == "0104") ++codes;
    return true;
  });
  EXPECT_EQ(codes, 1);
}

// "По сводным ИНН" as the import form left it in `for_impv.mem` (on when the form never saved
// it): the row goes to the organisation's consolidated account or to its own. A register whose
// every row the KOSGU filter drops says how many and opens no statement.
TEST_F(PayPage, AnInnRegisterTakesTheConsolidatedSettingAndTheKosguFilterDecidesTheOpening) {
  {
    auto orgs = DbfTable::open(databaseTable("bsporg1"));
    DbfRecord o = orgs->blank();
    o.set("nrs", Value("40702810900000000777"));
    o.set("nomb", Value("002"));
    o.set("inn", Value("7100000777"));
    // The second pair of tax number and account is the consolidated one. The register carries the
    // organisation's own number, so the setting alone decides whether the row goes to the account
    // ending in 111 or to the one ending in 777.
    o.set("inn1", Value("7100000000"));
    o.set("nrs1", Value("40702810900000000111"));
    orgs->append(o);
    expenseCorrespondence();
  }
  struct Case {
    const char* what;
    int saved;  // s_for_impv_ch1; -1: no file
    const char* kosgu;
    QStringList accounts;  // of the rows of kind "Р"; empty: no statement opened
  } cases[] = {
      {"never saved", -1, "225", {"40702810900000000111"}},
      {"saved on", 1, "225", {"40702810900000000111"}},
      {"saved off", 0, "225", {"40702810900000000777"}},
      {"no row with a known KOSGU", 0, "999", {}},
  };
  const QString mem = paths::withSlash(shell::dfoxus.get().trimmed()) + QStringLiteral("for_impv.mem");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one session, so the traces of the previous one are removed: the form, the
    // open working copy and the name of the current table. Otherwise the last case, which must
    // open nothing, could find the copy of the case before.
    form.reset();
    shell::WorkAreas::session().close(QStringLiteral("opinf"));
    shell::rfbd = QStringLiteral("td01");
    rememberSource(1);  // the page opens on the archive, not on the register
    QFile::remove(paths::resolve(mem));
    if (c.saved >= 0) {
      // A store of its own holds the value, so the program's global variables do not get it and
      // the page has to read it from the file. With -1 no file is written, which is not the same
      // as a stored 0.
      VarStore v;
      v.set(QStringLiteral("s_for_impv_ch1"), Value(c.saved));
      saveMem(mem, QStringLiteral("s_for_impv_*"), v);
    }
    expenseRegister({DbfField::C("inn", 12), DbfField::C("kpp", 15), DbfField::C("nrs", 20)},
                    {{{"idp", Value("5")}, {"ndp", Value("5")}, {"kod", Value(QStringLiteral("90101040100000000999") + c.kosgu)},
                      {"sumpl", money("10.00")}, {"rasd", Value(u("Р"))}, {"inn", Value("7100000777")}}});
    talk.clear();
    PayDocsPage* p = open();
    p->sources()->option(2)->click();
    QApplication::processEvents();
    engine::Cursor* opinf = shell::WorkAreas::session().find("opinf");
    QStringList accounts;
    // In the last case no work area of this name exists, so the list stays empty and equals the
    // expected one. The account is compared by what was posted, not by what was looked up.
    if (opinf)
      for (opinf->goTop(); !opinf->eof(); opinf->skip())
        if (opinf->get("z_v").text().trimmed() == u("Р")) accounts << opinf->get("nrs").text().trimmed();
    EXPECT_EQ(accounts, c.accounts) << everything(talk).join(u("|")).toStdString();
    if (c.accounts.isEmpty()) {
      EXPECT_EQ(opinf, nullptr);
      EXPECT_TRUE(everything(talk).contains(u("Строки без КОСГУ не записаны: 1"))) << everything(talk).join(u("|")).toStdString();
    }
  }
}

// An account register whose kind of funds the revenue classifier lacks: the new expense code
// with its sub-kind is reviewed in "klrasl", where F1 links it to a revenue code.
TEST_F(PayPage, NewSubKindsAreReviewedAndLinkedWithF1) {
  const char* code = "80220230024050000150";
  {
    // The revenue classifier knows this code only with the funds kind 01.02.00, while the register
    // brings 010100. The missing combination is what leads to a new variant in the course of the
    // import.
    auto tsp2n = DbfTable::open(databaseTable("tsp2n"));
    DbfRecord e = tsp2n->blank();
    e.set("rasd", Value(QString::fromLatin1(code)));
    e.set("dkd", Value("D9"));
    e.set("kim", Value("01.02.00"));
    e.set("im", Value(u("Субвенция")));
    tsp2n->append(e);
    expenseCorrespondence();
  }
  expenseRegister({DbfField::C("nrs", 20), DbfField::C("k_name", 100), DbfField::C("tipsr", 21)},
                  {{{"idp", Value("5")}, {"ndp", Value("5")}, {"kod", Value("90101040100000000999")},
                    {"sumpl", money("10.00")}, {"rasd", Value(u("Р"))}, {"nrs", Value("40702810900000000778")},
                    {"k_name", Value(u("Школа"))}, {"tipsr", Value("010100")}}});
  ui::MainWindow main;
  main.resize(1200, 800);
  main.show();
  PayDocsPage* p = open();
  QString title;
  QStringList headers, shown, names;  // names: browse name and choice command as seen at each step
  int f1Inside = 0, inside = 0, lastKey = 0;
  // Writes down which browse and which choosing key the shell currently holds. The inner browse
  // sets its own pair while it runs, and the third note shows that the outer pair is back after
  // it.
  auto note = [&](const char* where) {
    names << QString::fromLatin1(where) + ":" + shell::mgrbrw.get() + "/" + shell::otkrdoku.get();
  };
  // The chooser opens while the handler of the other timer is still running, and a timer does not
  // fire again inside its own handler. A second one is needed to operate the inner window.
  QTimer inner;
  inner.setInterval(20);
  QObject::connect(&inner, &QTimer::timeout, [&] {
    for (auto* w : main.findChildren<ui::BrowseWindow*>(QStringLiteral("kldohh"))) {
      if (!w->isOpened() || w->ended()) continue;
      // Stopped as soon as the window is found, so one start leads to one visit. The clicks below
      // process events, and a further firing would act on the same window a second time.
      inner.stop();
      w->view().setFocus();
      // The first visit links the code, the second is left with Esc. The counter ends at 2, which
      // proves that F1 opens the chooser again for a row already linked.
      if (inside++ > 0) {  // the second time: given up
        ui::pressKey(&w->view(), Qt::Key_Escape);
        return;
      }
      note("kldohh");
      for (int c = 0; c < w->model().columnCount(); ++c) headers << w->model().headerOf(c);
      int row = 0;
      while (row < w->model().rowCount() && w->model().displayText(row, 1).trimmed() != "D9") ++row;
      w->setCurrent(row, 0);
      // Inside the chooser F1 must not open another chooser; the number of windows of that name,
      // taken right after, has to be 1.
      ui::pressKey(&w->view(), Qt::Key_F1);  // nothing inside
      f1Inside = static_cast<int>(main.findChildren<ui::BrowseWindow*>(QStringLiteral("kldohh")).size());
      shell::brotlbBar()->button(QStringLiteral("bcctrlwbutton1"))->click();  // chooses
    }
  });
  QTimer poll;
  poll.setInterval(20);
  int step = 0;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (auto* w : main.findChildren<ui::BrowseWindow*>(QStringLiteral("klrasl"))) {
      if (!w->isOpened() || w->ended()) continue;
      main.activateWindow();
      w->view().setFocus();
      // Each firing that finds the window does one step: link through the toolbar, open the
      // chooser again by key, leave. Since the chooser runs inside the step, the counter is raised
      // only when the chooser has closed.
      if (step == 0) {
        title = w->title();
        shown = shell::brotlbBar()->visibleMembers();
        note("klrasl");
        // Started before the click, because the click does not return until the chooser has ended.
        // Started afterwards, it would leave the chooser waiting with nobody to close it.
        inner.start();
        shell::brotlbBar()->button(QStringLiteral("bcctrlwbutton1"))->click();  // sends F1
        note("after");
        lastKey = ui::lastKey();
      } else if (step == 1) {
        inner.start();
        ui::pressKey(&w->view(), Qt::Key_F1);  // the chooser again
      } else {
        ui::pressKey(&w->view(), Qt::Key_Escape);
      }
      ++step;
    }
  });
  poll.start();
  p->sources()->option(2)->click();
  QApplication::processEvents();
  poll.stop();
  inner.stop();
  for (const char* b : {"bcexibutton1", "bcfilterbutton1", "bcaltsbutton1", "bcctrlwbutton1"})
    EXPECT_TRUE(shown.contains(QString::fromLatin1(b))) << b;
  for (const char* b : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1", "bcprintbutton1", "bcsavebutton1"})
    EXPECT_FALSE(shown.contains(QString::fromLatin1(b))) << b;
  EXPECT_EQ(names, (QStringList{"klrasl:klrasl/F1", "kldohh:kldohh/ctrl+w", "after:klrasl/F1"}));
  EXPECT_EQ(lastKey, 376);  // Alt+1
  EXPECT_EQ(inside, 2);
  EXPECT_EQ(title, u("В классификатор кодов расходов добавлены новые коды с подвидами. Выберите коды доп.классификации"));
  EXPECT_EQ(headers, (QStringList{u("Раздел доходов"), u("ДопКлДох"), u("Тип средств")}));
  EXPECT_EQ(f1Inside, 1);
  QStringList linked;
  DbfTable::open(databaseTable("borgkod"))->scan([&](const DbfRecord& r) {
    if (!r.deleted() && r.get("cstv").text().trimmed() == "999")
      linked << r.get("pvid").text().trimmed() + "|" + r.get("rasdd").text().trimmed() + "|" + r.get("dkd").text().trimmed() +
                    "|" + r.get("nd_op").text().trimmed();
    return true;
  });
  // Two entries for the kind 999: a plain one and the one with sub-kind 10100, taken from the
  // funds kind 010100. Only the second got the revenue code and the classification "D9*" through
  // the choice.
  EXPECT_EQ(linked, (QStringList{"|||", QString("10100|") + code + "|D9*|"}));
  QStringList variants;
  DbfTable::open(databaseTable("tsp2n"))->scan([&](const DbfRecord& r) {
    if (!r.deleted() && r.get("rasd").text().trimmed() == code && !r.get("dkd").text().trimmed().isEmpty())
      variants << r.get("dkd").text().trimmed() + "|" + r.get("kim").text().trimmed() + "|" + r.get("im").text().trimmed();
    return true;
  });
  // The existing variant D9 with 01.02.00 is left as it was. The new one repeats its name, gets an
  // asterisk and has the funds kind 01.01.00, which corresponds to the 010100 of the register.
  EXPECT_EQ(variants, (QStringList{u("D9|01.02.00|Субвенция"), u("D9*|01.01.00|Субвенция")}));
  engine::Cursor* opinf = shell::WorkAreas::session().find("opinf");
  ASSERT_NE(opinf, nullptr) << everything(talk).join(u("|")).toStdString();
  int rows = 0;
  for (opinf->goTop(); !opinf->eof(); opinf->skip())
    if (opinf->get("z_v").text().trimmed() == u("Р")) {
      ++rows;
      EXPECT_EQ(opinf->get("pvid").text().trimmed(), "10100");
      // The choice made in the review also reaches the posting, although the row was prepared from
      // a register that knows neither the revenue code nor the classification.
      EXPECT_EQ(opinf->get("rasddr").text().trimmed() + "|" + opinf->get("dkdr").text().trimmed(), QString(code) + "|D9*");
    }
  EXPECT_EQ(rows, 1);
}

using ui::testing::ProgressWatch;
using ui::testing::RealProgress;

// An account register of 300 rows builds under its progress window; "Отмена" there stops it before
// anything is written: no statement opens, and the working copy, the postings, the organisations
// and the expense codes stay as they were. Without the cancel the same register is posted.
TEST_F(PayPage, AnExpenseRegisterCancelledInItsProgressWindowChangesNothing) {
  // The correspondence is laid first, so that nothing but the cancel can keep the 300 rows from
  // being posted.
  expenseCorrespondence();
  std::vector<Row> lines;
  // Each row has an account of its own, so 300 organisations are new. The codes repeat with i % 7,
  // from 0000 to 0006 in the middle, which makes 7 different expense codes. Both numbers come back
  // at the end of the test.
  for (int i = 0; i < 300; ++i)
    lines.push_back({{"idp", Value(QString::number(i + 1))},
                     {"ndp", Value(QString::number(i + 1))},
                     {"kod", Value(QStringLiteral("9010104010000%1").arg(i % 7, 4, 10, QLatin1Char('0')) + "999225")},
                     {"sumpl", money("10.00")},
                     {"rasd", Value(u("Р"))},
                     {"nrs", Value(QStringLiteral("40702810%1").arg(i, 12, 10, QLatin1Char('0')))},
                     {"k_name", Value(u("Школа %1").arg(i))}});
  expenseRegister({DbfField::C("nrs", 20), DbfField::C("k_name", 100)}, lines);
  const QString copy = station() + QStringLiteral("/opinf.dbf");
  // A file that cannot be opened is given the text "absent". It therefore differs from an empty
  // file, and a copy that did not exist before must not exist afterwards.
  auto bytes = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("absent");
  };
  const QStringList files{copy, td01(), databaseTable("bsporg1"), databaseTable("borgkod"), databaseTable("tsp16")};
  std::vector<QByteArray> before;
  for (const QString& f : files) before.push_back(bytes(f));
  // Counts the live records only, since a deleted one keeps its place in a DBF file and would
  // still be part of the record count.
  auto count = [](const QString& path) {
    int n = 0;
    DbfTable::open(path)->scan([&](const DbfRecord& r) {
      n += r.deleted() ? 0 : 1;
      return true;
    });
    return n;
  };
  const int orgs = count(databaseTable("bsporg1")), codes = count(databaseTable("borgkod"));

  // For this test the scripted talk is replaced by one that shows a real progress window. That is
  // why the messages are taken from `real` below and not from everything(talk).
  RealProgress real;
  ui::ScopedInteraction scope(real);
  ProgressWatch watch;
  // The watch has to run before the click, because the window opens and closes inside it. With
  // true it presses the cancel button, with false it only looks on.
  watch.start(true);
  PayDocsPage* p = open();
  p->sources()->option(2)->click();
  QApplication::processEvents();
  watch.stop();
  EXPECT_EQ(watch.windows, 1);
  EXPECT_EQ(watch.seen, u("Реестр расходов|Формирование проводок|Отмена"));
  EXPECT_EQ(shell::rfbd.get(), "td01");
  EXPECT_EQ(shell::WorkAreas::session().find("opinf"), nullptr);
  EXPECT_TRUE(real.questions().empty()) << real.texts().join(u("|")).toStdString();
  // Compares all five files whole. Counting rows would not notice a changed field or a record
  // added and then deleted.
  for (qsizetype i = 0; i < files.size(); ++i) EXPECT_EQ(bytes(files[i]), before[i]) << files[i].toStdString();

  // Left alone, the window closes by itself and the rows are posted (the page opens on the
  // archive, not on the remembered "Выписки").
  form.reset();
  // The cancelled import is remembered as the source, so without this line open() would already
  // run it, and the click would bring the register a second time.
  rememberSource(1);
  watch.start(false);
  p = open();
  p->sources()->option(2)->click();
  QApplication::processEvents();
  watch.stop();
  EXPECT_EQ(watch.windows, 1);
  EXPECT_EQ(shell::rfbd.get(), "opinf");
  engine::Cursor* opinf = shell::WorkAreas::session().find("opinf");
  ASSERT_NE(opinf, nullptr) << real.texts().join(u("|")).toStdString();
  int posted = 0;
  for (opinf->goTop(); !opinf->eof(); opinf->skip()) posted += opinf->get("z_v").text().trimmed() == u("Р") ? 1 : 0;
  EXPECT_EQ(posted, 300);
  // The numbers are differences from the counts taken before the cancelled run. If that run had
  // left rows behind, they would not fit here.
  EXPECT_EQ(count(databaseTable("bsporg1")), orgs + 300);
  EXPECT_EQ(count(databaseTable("borgkod")), codes + 7);
}

// An expense code with entries under two sub-kinds: the message, then the list in the program
// window, where the entry marked "1" gives the row its sub-kind and codes.
TEST_F(PayPage, AnExpenseRegisterChoosesAmongTheSameCodes) {
  {
    auto codes = DbfTable::open(databaseTable("borgkod"));
    // Both entries carry the same four code parts and differ in sub-kind and additional codes. The
    // entry 10200 comes with D2 and 005, which are the values expected in the posting after it is
    // marked.
    for (const char* pvid : {"", "10200"}) {
      DbfRecord e = codes->blank();
      for (const auto& [f, v] : {std::pair{"rk", "901"}, {"rasd", "0104"}, {"cst", "0100000000"}, {"cstv", "999"}})
        e.set(QString::fromLatin1(f), Value(QString::fromLatin1(v)));
      e.set("pvid", Value(QString::fromLatin1(pvid)));
      e.set("rasdd", Value(*pvid ? "80220230024050000150" : "80220229999050000150"));
      e.set("dkd", Value(*pvid ? "D2" : "D1"));
      e.set("dopkod", Value(*pvid ? "005" : ""));
      codes->append(e);
    }
    expenseCorrespondence();
  }
  // No extra fields, so the register names no counterparty. The code is written with blanks
  // between its parts and has no last part, yet it has to meet the classifier entries laid above.
  expenseRegister({},
                  {{{"idp", Value("7")}, {"ndp", Value("7")}, {"kod", Value("901 0104 0100000000 999")},
                    {"sumpl", money("25.00")}, {"rasd", Value(u("Р"))}}});
  ui::MainWindow main;
  main.resize(1200, 800);
  main.show();
  PayDocsPage* p = open();
  QString title;
  QStringList headers, list;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (auto* w : main.findChildren<ui::BrowseWindow*>(QStringLiteral("qborg"))) {
      if (!w->isOpened() || w->ended()) continue;
      title = w->title();
      for (int c = 0; c < w->model().columnCount(); ++c) headers << w->model().headerOf(c);
      // The row to mark is found by its sub-kind and not by its place, while the whole list is
      // recorded on the way. The order of the list is checked separately afterwards.
      int row = -1;
      for (int r = 0; r < w->model().rowCount(); ++r) {
        list << w->model().displayText(r, 5).trimmed() + "|" + w->model().displayText(r, 7).trimmed();
        if (w->model().displayText(r, 5).trimmed() == "10200") row = r;
      }
      main.activateWindow();
      markAndChoose(w, row);
    }
  });
  poll.start();
  p->sources()->option(2)->click();
  QApplication::processEvents();
  poll.stop();
  bool told = false;
  for (const ui::Shown& m : talk.shown())
    told |= m.title == u("Внимание!") && m.text == u("В классификаторе кодов расходов обнаружены одинаковые коды БК с различной "
                                                        "доп.классификацией. Будет предложено выбрать нужные коды для записи в выписку.");
  EXPECT_TRUE(told) << everything(talk).join(u("|")).toStdString();
  EXPECT_EQ(title, u("Выбранные коды отметьте \"1\" в колонке \"Выбор\""));
  EXPECT_EQ(headers, (QStringList{u("Выбор"), u("Вед"), u("РП"), u("ЦСР"), u("ВР"), u("ПВР"), u("Доп.кл."), u("Доп.кл.расх."),
                                  u("Код цели")}));
  // The last row consists of dashes in both columns; it is an addition to the two entries of the
  // classifier, so a list of two choices has three rows.
  EXPECT_EQ(list, (QStringList{"|D1", "10200|D2", "---|--------------------"}));
  engine::Cursor* opinf = shell::WorkAreas::session().find("opinf");
  ASSERT_NE(opinf, nullptr) << everything(talk).join(u("|")).toStdString();
  int rows = 0;
  for (opinf->goTop(); !opinf->eof(); opinf->skip())
    if (opinf->get("z_v").text().trimmed() == u("Р")) {
      ++rows;
      // The four values are compared as one text. They all belong to the marked entry, so a mix of
      // fields from both entries would be noticed.
      EXPECT_EQ(QStringList({opinf->get("pvid").text().trimmed(), opinf->get("rasddr").text().trimmed(),
                             opinf->get("dkdr").text().trimmed(), opinf->get("dopkod").text().trimmed()})
                    .join('|'),
                "10200|80220230024050000150|D2|005");
    }
  EXPECT_EQ(rows, 1);
}

// An assignments register: refused while the correspondences hold none for assignments; then its
// rows open, the postings untouched, and the year's earlier assignments of the account wait for
// the store, forgotten when the statement is closed without storing.
TEST_F(PayPage, AnAssignmentsRegisterLeavesItsDeletionToTheStore) {
  const QString vipis = station() + QStringLiteral("/q_vipis.dbf");
  shell::Commands::instance().add(QStringLiteral("fot_imp"), [&](const shell::CommandArgs&) {
    layTable(vipis,
             {DbfField::C("idp", 6), DbfField::C("ndp", 6), DbfField::D("ddp"), DbfField::C("kod", 35),
              DbfField::N("sumpl", 16, 2), DbfField::C("rasd", 1)},
             {{{"idp", Value("21")}, {"ndp", Value("21")}, {"kod", Value("90101040100000000244226")},
               {"sumpl", money("500.00")}, {"rasd", Value(u("К"))}}});
    shell::rrasd = u("К");
  });
  // The bytes of the postings are compared three times with this state: the register only
  // announces that earlier assignments are to be deleted, and the file may not change before the
  // store.
  const QByteArray before = test::readFile(td01());
  PayDocsPage* p = open();
  p->sources()->option(2)->click();
  QApplication::processEvents();
  bool told = false;
  for (const ui::Shown& s : talk.shown())
    told |= s.title == u("Возврат") &&
            s.text == u("В классификаторе корреспонденций не обнаружено корреспонденций,    отмеченных признаком \"п\"");
  EXPECT_TRUE(told) << everything(talk).join(u("|")).toStdString();
  // The optional holds the deletion that waits for the store. After a refusal it has to be empty,
  // or a later store would delete assignments without new ones having come in.
  EXPECT_FALSE(uzap_rasd5.has_value());
  EXPECT_EQ(shell::rfbd.get(), "td01");
  {
    auto t = DbfTable::open(databaseTable(QStringLiteral("tsp4")), OpenMode::Shared);
    DbfRecord r = t->blank();
    for (const auto& [f, v] : {std::pair{"nd", "150293000"}, {"prd", "1"}, {"nk", "150393000"}, {"prk", "1"}})
      r.set(QString::fromLatin1(f), Value(QString::fromLatin1(v)));
    // The letter "п" is what the message asked for. With this one row added, the same click on the
    // same page goes through, so the refusal left nothing behind that blocks a second try.
    r.set(QStringLiteral("vo"), Value(u("п")));
    t->append(r);
  }
  p->sources()->option(2)->click();
  QApplication::processEvents();
  EXPECT_EQ(shell::rfbd.get(), "opinf") << everything(talk).join(u("|")).toStdString();
  ASSERT_TRUE(uzap_rasd5.has_value());
  // The waiting deletion is tied to date, account and bank, so it can be told apart from that of
  // another statement.
  EXPECT_TRUE(uzap_rasd5->belongsTo(kDate, l.account, rnbank.get()));
  EXPECT_EQ(test::readFile(td01()), before);
  // The answer is given in advance, because the question comes up during the click on the next
  // line.
  talk.answer(ui::Answer::No);  // leave without storing
  form->command(1)->click();
  QApplication::processEvents();
  EXPECT_FALSE(uzap_rasd5.has_value());
  EXPECT_EQ(test::readFile(td01()), before);
}


// A revenue code with several additional classifications: the message, then the choice browse
// in the program window, where the pair marked "1" becomes the credit classification of the row.
TEST_F(PayPage, ARevenueRegisterChoosesTheAdditionalClassification) {
  const char* code = "18210102010011000110";
  {
    // Two entries with one code and different classifications, D1 and D2, make the code ambiguous.
    // The block closes the table before the page reads the classifier.
    auto t = DbfTable::open(databaseTable(QStringLiteral("tsp2n")), OpenMode::Shared);
    for (const char* dkd : {"D1", "D2"}) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("rasd"), Value(QString::fromLatin1(code)));
      r.set(QStringLiteral("dkd"), Value(QString::fromLatin1(dkd)));
      r.set(QStringLiteral("im"), Value(u("Налог")));
      t->append(r);
    }
  }
  const QString vipis = station() + QStringLiteral("/q_vipis.dbf");
  shell::Commands::instance().add(QStringLiteral("fot_imp"), [&](const shell::CommandArgs&) {
    layTable(vipis,
             {DbfField::C("idp", 6), DbfField::C("ndp", 6), DbfField::D("ddp"), DbfField::C("kod", 35),
              DbfField::N("sumpl", 16, 2), DbfField::C("rasd", 1)},
             {{{"idp", Value("11")}, {"ndp", Value("11")}, {"kod", Value(QString::fromLatin1(code))},
               {"sumpl", money("10.00")}, {"rasd", Value(u("Д"))}}});
    shell::rrasd = u("Д");
  });
  ui::MainWindow main;
  main.resize(1200, 800);
  main.show();
  PayDocsPage* p = open();
  QString title;
  QStringList list;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (auto* w : main.findChildren<ui::BrowseWindow*>(QStringLiteral("qdkd"))) {
      if (!w->isOpened() || w->ended()) continue;
      title = w->title();
      for (int r = 0; r < w->model().rowCount(); ++r)
        list << w->model().displayText(r, 1).trimmed() + "|" + w->model().displayText(r, 2).trimmed();
      // Looks for the row of D2 instead of counting on a position. D1 was appended first, so
      // taking simply the first entry would not give the expected result.
      int d2 = 0;
      while (d2 < w->model().rowCount() && w->model().displayText(d2, 2).trimmed() != "D2") ++d2;
      main.activateWindow();
      markAndChoose(w, d2);
    }
  });
  poll.start();
  p->sources()->option(2)->click();
  QApplication::processEvents();
  poll.stop();
  EXPECT_TRUE(everything(talk).contains(u("В классификаторе кодов доходов обнаружены одинаковые коды БК с различной "
                                           "доп.классификацией. Будет предложено выбрать нужные коды для записи в выписку.")));
  EXPECT_EQ(title, u("Выбранные коды отметьте \"1\" в колонке \"Выбор\""));
  EXPECT_TRUE(list.contains(QString(code) + "|D2")) << list.join(",").toStdString();
  // The list ends with a row of dashes, here in the columns of the code and of the classification.
  EXPECT_EQ(list.back(), "--------------------|--------------------");
  engine::Cursor* opinf = shell::WorkAreas::session().find("opinf");
  ASSERT_NE(opinf, nullptr) << everything(talk).join(u("|")).toStdString();
  int found = 0;
  for (opinf->goTop(); !opinf->eof(); opinf->skip())
    if (opinf->get("rasdd1").text().trimmed() == code) {
      ++found;
      EXPECT_EQ(opinf->get("dkd1").text().trimmed(), "D2");
    }
  // The expectation inside the loop is not reached when no row has the code, so the counter makes
  // sure that at least one was checked.
  EXPECT_GT(found, 0);
}

}  // namespace
}  // namespace orve::statement
