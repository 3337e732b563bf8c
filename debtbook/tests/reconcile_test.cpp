// "Классификаторы организаций" and "Классификаторы договоров" of the credits form in a chief
// administrator's database, driven through the form's buttons and the record tool bar's save
// button: the parent's classifiers copied from the own ones and changed here and there.
#include <gtest/gtest.h>

#include <QFile>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "books/ledger/orderbar.h"
#include "books/ledger/orders.h"
#include "debtbook/contracts.h"
#include "debtbook/formkred.h"
#include "debtbook/formvars.h"
#include "debtbook/reconcile.h"
#include "debtbook/tests/fixture.h"
#include "platform/core/filelock.h"
#include "platform/core/fileops.h"
#include "platform/dbf/journal.h"
#include "platform/engine/cursor.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/state.h"

namespace orve::debtbook::test {
namespace {

// Both sides of a contract pair get this same date, so the pairs in these tests differ only in sum
// and note. The question about a replacement prints it as 01.02.2016.
const QDate d(2016, 2, 1);

// One row of a "dogovor.dbf" to be written. The note `pri` comes last and defaults to empty, so a
// row that needs no note simply leaves it out.
struct Contract {
  const char *vo, *rasd, *korg, *ndog;
  QDate ddog;
  int sumdog;
  const char* pri = "";
};

// Two databases under one temporary directory: the own one in `db` and the parent's in P2016. The
// organisations start as a byte copy, so without further changes there is nothing to report. A
// test makes differences by writing to either side before it presses a button.
struct Chief : OnForm {
  QString parent = dir.path() + QStringLiteral("/P2016");

  Chief() {
    // This makes P2016 and its "ispol" in one call, and it has to come before the copy, because
    // QFile::copy does not create missing directories.
    QDir(parent).mkpath(QStringLiteral("ispol"));
    QFile::copy(db + QStringLiteral("/bsporg1.dbf"), parent + QStringLiteral("/bsporg1.dbf"));
    // This has to name the same directory as `parent`, only spelled as a drive path. If one
    // changes, the other must follow, or the form looks for the parent's tables in another place
    // than the tests write them.
    shell::puth01 = QStringLiteral("C:\\P2016\\");
    shell::vidbud = QStringLiteral("2");
    books::orders::registerOrders();
  }
  // The hook outlives a single test, while the lambdas put into it capture that test's locals by
  // reference. Emptying it here keeps a later test from calling into variables that are gone.
  ~Chief() { reconcileOpened() = {}; }
  // The press does not return until the handler is done, so a list opened by the button has to be
  // driven and ended from inside the `reconcileOpened()` hook.
  void press(const char* button) { ui::pressKey(form->at(0, QString::fromLatin1(button)), Qt::Key_Space); }
  QString ownOrgs() const { return db + QStringLiteral("/bsporg1.dbf"); }
  QString parentOrgs() const { return parent + QStringLiteral("/bsporg1.dbf"); }
  QString ownContracts() const { return ispol(QStringLiteral("dogovor.dbf")); }
  QString parentContracts() const { return parent + QStringLiteral("/ispol/dogovor.dbf"); }

  // Sets fields of the organisation of account `nrs` (appends it when missing).
  static void organisation(const QString& path, const QString& nrs, const std::vector<std::pair<const char*, const char*>>& values) {
    auto t = DbfTable::open(path, OpenMode::Shared);
    // The search and the write share one file lock, so the record number found stays right until
    // the record is written.
    writeUnderFileLock(*t, [&] {
      const int f = t->requireField(QStringLiteral("nrs"));
      uint32_t at = 0;
      // Records count from 1, which leaves 0 free to mean "not found". The loop stops at the first
      // live record of the account; a deleted one is passed over.
      for (uint32_t i = 1; i <= t->recordCount() && !at; ++i)
        if (!t->isDeleted(i) && t->read(i).text(f).trimmed() == nrs) at = i;
      // An existing record is read first and only the given fields are changed, so a later call
      // with just `korg` keeps the `nomb` and `inn` set before. A new record starts blank and gets
      // its account in the next step.
      DbfRecord r = at ? t->read(at) : t->blank();
      if (!at) r.set(QStringLiteral("nrs"), Value(nrs));
      for (const auto& [k, v] : values) r.set(QString::fromLatin1(k), Value(QString::fromUtf8(v)));
      if (at)
        t->write(r);
      else
        t->append(r);
    });
  }
  static void contracts(const QString& path, const std::vector<Contract>& rows) {
    // The table is rebuilt from nothing on each call, so record numbers follow the order of
    // `rows`: the first element is record 1. The test that deletes record 1 from another process
    // counts on this.
    QFile::remove(path);
    auto t = DbfTable::create(path, debtContractFields());
    for (const Contract& x : rows) {
      DbfRecord r = t->blank();
      for (const auto& [f, v] : {std::pair{"vo", x.vo}, {"rasd", x.rasd}, {"korg", x.korg}, {"ndog", x.ndog}, {"pri", x.pri}})
        r.set(QString::fromLatin1(f), Value(QString::fromUtf8(v)));
      r.set(QStringLiteral("ddog"), Value(x.ddog));
      r.set(QStringLiteral("sumdog"), Value(int64_t(x.sumdog)));
      t->append(r);
    }
  }
};

// Reads the cells as the window displays them, so a sum of 100 comes out as "100.00", whereas
// `dbfRows` gives "100.0" for the same field. Expected strings have to follow the reader used.
// Trimming drops the padding of the fields.
QStringList shownRows(ui::BrowseWindow& w, const QStringList& fields) {
  QStringList out;
  for (int i = 0; i < w.model().rowCount(); ++i) {
    QStringList cells;
    for (const QString& f : fields) cells << w.model().displayText(i, w.model().columnOfField(f)).trimmed();
    out << cells.join(u'|');
  }
  return out;
}

QWidget* saveButton() { return shell::brotlbBar()->button(QStringLiteral("bcsavebutton1")); }

TEST(Reconcile, IdenticalClassifiersShowOnlyTheMessageAndLeaveTheParentAsItWas) {
  Chief c;
  FormKred& f = c.open();
  EXPECT_TRUE(f.at(0, QStringLiteral("Command3"))->isVisibleTo(&f));
  EXPECT_TRUE(f.at(0, QStringLiteral("Command4"))->isVisibleTo(&f));
  const std::vector<Contract> same{{"3", "1", "Банк", "1", d, 100}, {"2", "1", "Район", "2", d, 50}};
  Chief::contracts(c.ownContracts(), same);
  Chief::contracts(c.parentContracts(), same);
  // Whole files are kept, not just rows, so even a rewrite with equal values elsewhere in the
  // header or the records would show up as a difference.
  const QByteArray orgs = orve::test::readFile(c.parentOrgs()), dogs = orve::test::readFile(c.parentContracts());
  const QString container = shell::basebdg.get();
  int opened = 0;
  // The count has to stay 0. Should a list open all the same, Esc ends it, so the test fails on
  // the count and does not hang in the window.
  reconcileOpened() = [&](ui::BrowseWindow& w) {
    ++opened;
    w.end(ui::key::Esc);
  };
  for (const char* button : {"Command3", "Command4"}) {
    // Without clearing, the second button would be compared against both messages. Each is
    // recorded as "title|text", and an empty title leaves the leading bar.
    c.ui.clear();
    c.press(button);
    EXPECT_EQ(c.messages(), QStringList{u8("|Не обнаружено расхождений в классификаторах")}) << button;
  }
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(orve::test::readFile(c.parentOrgs()), orgs);
  EXPECT_EQ(orve::test::readFile(c.parentContracts()), dogs);
  // The comparison opens tables of two databases, so the current container is checked to be the
  // one that was set before the presses.
  EXPECT_EQ(shell::basebdg.get(), container);
}

TEST(Reconcile, OrganisationsListTheDifferingPairAndYesCarriesTheParentsValues) {
  Chief c;
  FormKred& f = c.open();
  Chief::organisation(c.ownOrgs(), QStringLiteral("40204810000000000001"),
                      {{"nomb", "001"}, {"korg", "Старое"}, {"org", "Старое полное"}, {"inn", "111"}, {"inn1", "222"}});
  Chief::organisation(c.parentOrgs(), QStringLiteral("40204810000000000001"),
                      {{"nomb", "001"}, {"korg", "Новое"}, {"org", "Новое полное"}, {"inn", "333"}, {"inn1", "444"}});
  // Only in the parent: not listed.
  Chief::organisation(c.parentOrgs(), QStringLiteral("40204810000000000002"), {{"nomb", "001"}, {"korg", "Чужое"}});
  // Taken after the last call that writes to the parent's table, otherwise the final byte
  // comparison would see the test's own changes.
  const QByteArray parentBefore = orve::test::readFile(c.parentOrgs());
  QStringList rows, afterNo, afterYes, headers;
  QString title, tip;
  // This runs while the press further down is still in progress. The tool bar belongs to the open
  // window at that time, so its state is read here, and the collected values are mostly checked
  // after the press returns.
  reconcileOpened() = [&](ui::BrowseWindow& w) {
    title = w.windowTitle();
    for (int i = 0; i < w.model().columnCount(); ++i) headers << w.model().headerOf(i);
    const QStringList fields{"nrs", "korg", "korg5", "inn", "inn5"};
    rows = shownRows(w, fields);
    EXPECT_TRUE(w.model().readOnly());
    tip = saveButton()->toolTip();
    EXPECT_TRUE(shell::brotlbBar()->isShown(QStringLiteral("bcsavebutton1")));
    for (const char* b : {"bcprintbutton1", "bceditbutton1", "bcctrlybutton1", "bcdelebutton1", "bcctrlwbutton1"})
      EXPECT_FALSE(shell::brotlbBar()->isShown(QString::fromLatin1(b))) << b;
    // The answer has to be queued before the click, because the question is asked inside the
    // click. No comes first, to show that the row is still "Старое" with 111, then Yes is tried on
    // the same row.
    c.ui.answer(ui::Answer::No);
    static_cast<QAbstractButton*>(saveButton())->click();
    afterNo = dbfRows(c.ownOrgs(), QStringLiteral("nrs,korg,inn")).filter(QStringLiteral("40204810000000000001"));
    c.ui.answer(ui::Answer::Yes);
    static_cast<QAbstractButton*>(saveButton())->click();
    // The replaced row stays in the list and its own columns are refreshed: "Старое|Новое|111|333"
    // turns into "Новое|Новое|333|333".
    afterYes = shownRows(w, fields);
    w.end(ui::key::Esc);
  };
  c.press("Command3");
  EXPECT_EQ(title, u8("Сверка классификаторов организаций"));
  EXPECT_EQ(headers, (QStringList{u8("Расчетный счет"), u8("№ б."), u8("Наименование"), u8("Наименование (1)"), u8("ИНН"), u8("ИНН (1)"),
                                  u8("Сводный ИНН"), u8("Сводный ИНН (1)"), u8("Полное наименование"), u8("Полное наименование (1)")}));
  // One row holds both sides: `korg` and `inn` are the own values, `korg5` and `inn5` the
  // parent's. The account ending in 2 is absent because the own classifier has no such account.
  EXPECT_EQ(rows, QStringList{u8("40204810000000000001|Старое|Новое|111|333")});
  EXPECT_EQ(tip, u8("Замена информации в классификаторе организаций"));
  // An assertion that stops the test, since the next lines index into the questions and would read
  // past the end if none had been asked.
  ASSERT_GE(c.ui.questions().size(), 2u);
  EXPECT_EQ(c.ui.questions()[0].title, u8("Выполнить замену в классификаторе организаций?"));
  EXPECT_EQ(c.ui.questions()[0].text, u8(" по расчетному счету 40204810000000000001 001"));
  EXPECT_EQ(afterNo, QStringList{u8("40204810000000000001|Старое|111")});
  // Also checks `org` and `inn1`, which the rows sampled from the window leave out: the
  // replacement carries all four differing fields.
  EXPECT_EQ(dbfRows(c.ownOrgs(), QStringLiteral("nrs,korg,org,inn,inn1")).filter(QStringLiteral("40204810000000000001")),
            QStringList{u8("40204810000000000001|Новое|Новое полное|333|444")});
  EXPECT_EQ(afterYes, QStringList{u8("40204810000000000001|Новое|Новое|333|333")});
  EXPECT_EQ(orve::test::readFile(c.parentOrgs()), parentBefore);
  (void)f;
}

TEST(Reconcile, ContractsByKindInKeyOrderAndARowDeletedMeanwhileTakesNothing) {
  Chief c;
  FormKred& f = c.open();
  // Written out of key order on purpose. By kind, then `rasd`, the list must run 9, 5, 7, although
  // the records stand as 7, 5, 9. "Свой" and "Чужой" have no counterpart on the other side and are
  // not listed.
  Chief::contracts(c.ownContracts(), {{"3", "2", "Банк", "7", d, 100},
                                      {"3", "1", "Банк", "5", d, 100, "было"},
                                      {"2", "1", "Район", "9", d, 10},
                                      {"3", "1", "Свой", "1", d, 1}});
  Chief::contracts(c.parentContracts(), {{"3", "2", "Банк", "7", d, 200},
                                         {"3", "1", "Банк", "5", d, 300, "стало"},
                                         {"2", "1", "Район", "9", d, 20},
                                         {"3", "1", "Чужой", "1", d, 1}});
  const QByteArray parentBefore = orve::test::readFile(c.parentContracts());
  std::map<int, QStringList> shown;
  // The rows are filed under the kind in force while the list is open: 0 when nothing is chosen, 2
  // after the second option. One hook thus serves both presses.
  reconcileOpened() = [&](ui::BrowseWindow& w) { shown[pekl.get()] = shownRows(w, {"vo", "ndog", "sumdog", "sumdog1"}); w.end(ui::key::Esc); };
  c.press("Command4");  // no kind chosen: all
  ui::pressKey(f.at<ui::OptionGroup>(0, QStringLiteral("Optiongroup1"))->option(2), Qt::Key_Space);
  c.press("Command4");
  EXPECT_EQ(shown[0], (QStringList{"2|9|10.00|20.00", "3|5|100.00|300.00", "3|7|100.00|200.00"}));
  EXPECT_EQ(shown[2], QStringList{"2|9|10.00|20.00"});

  // The first option narrows the list to kind "3", so row 0 is contract 5 and row 1 is contract 7.
  ui::pressKey(f.at<ui::OptionGroup>(0, QStringLiteral("Optiongroup1"))->option(1), Qt::Key_Space);
  QStringList after;
  reconcileOpened() = [&](ui::BrowseWindow& w) {
    // The first row: Yes carries sum, note and the rest.
    w.setCurrent(0);
    c.ui.answer(ui::Answer::Yes);
    static_cast<QAbstractButton*>(saveButton())->click();
    // The second row's contract is deleted by another workstation meanwhile: Yes changes nothing.
    orve::test::inProcesses(1, [&] {
      auto t = DbfTable::open(c.ownContracts(), OpenMode::Shared);
      // Record 1 is contract 7, the first one written, which is the second row of the open list.
      // Another process marks it deleted after the list was built, so the list still shows it.
      writeUnderFileLock(*t, [&] { t->setDeleted(1, true); });
    });
    w.setCurrent(1);
    c.ui.answer(ui::Answer::Yes);
    static_cast<QAbstractButton*>(saveButton())->click();
    after = shownRows(w, {"ndog", "sumdog", "pri"});
    w.end(ui::key::Esc);
  };
  c.ui.clear();
  c.press("Command4");
  // The question is asked for the deleted contract too. That it is gone is found only after the
  // Yes, so two questions are expected but one replacement.
  ASSERT_EQ(c.ui.questions().size(), 2u);
  EXPECT_EQ(c.ui.questions()[0].title, u8("Выполнить замену в классификаторе договоров?"));
  EXPECT_EQ(c.ui.questions()[0].text, u8(" по кредитору Банк № 5 от 01.02.2016"));
  // Contract 7 is missing because its record is deleted, and the others come in record order.
  // Contract 9 differs from the parent's but keeps 10, as it was not in the list of kind "3".
  EXPECT_EQ(dbfRows(c.ownContracts(), QStringLiteral("ndog,sumdog,pri")),
            (QStringList{u8("5|300.0|стало"), u8("9|10.0|"), u8("1|1.0|")}));
  // The row of the deleted contract keeps its own sum of 100.00 in the list, so the window does
  // not pretend that the parent's 200 was taken.
  EXPECT_EQ(after, (QStringList{u8("5|300.00|стало"), u8("7|100.00|")}));
  EXPECT_EQ(orve::test::readFile(c.parentContracts()), parentBefore);
}

TEST(Reconcile, VisibilityAndTheMissingParentFiles) {
  struct Case {
    const char* vidbud;
    int vvvbud, vvvobf;
    bool comparisons, residents;
  };
  // The two comparison buttons follow `vidbud` alone: they show for "2" whatever the other two
  // values are. Command6 needs both `vvvbud` and `vvvobf` at 1 and does not care about `vidbud`.
  for (const Case& k : {Case{"2", 1, 1, true, true}, Case{"1", 1, 1, false, true}, Case{"2", 2, 1, true, false}, Case{"2", 1, 2, true, false}}) {
    Chief c;
    c.kind(k.vvvbud, k.vvvobf);
    // Set after the constructor, which puts "2" there, and before `open()`, so the form is built
    // with the values of the case.
    shell::vidbud = QString::fromLatin1(k.vidbud);
    FormKred& f = c.open();
    EXPECT_EQ(f.at(0, QStringLiteral("Command3"))->isVisibleTo(&f), k.comparisons) << k.vidbud << k.vvvbud << k.vvvobf;
    EXPECT_EQ(f.at(0, QStringLiteral("Command4"))->isVisibleTo(&f), k.comparisons) << k.vidbud << k.vvvbud << k.vvvobf;
    EXPECT_EQ(f.at(0, QStringLiteral("Command6"))->isVisibleTo(&f), k.residents) << k.vidbud << k.vvvbud << k.vvvobf;
  }
  Chief c;
  c.open();
  int opened = 0;
  reconcileOpened() = [&](ui::BrowseWindow& w) {
    ++opened;
    w.end(ui::key::Esc);
  };
  // Only the organisations need removing. The fixture makes the parent's "ispol" directory but no
  // contracts table in it, so the second press meets a missing file without further help.
  QFile::remove(c.parentOrgs());
  c.press("Command3");
  c.press("Command4");
  EXPECT_EQ(c.messages(), (QStringList{u8("Возврат|Нет файла ") + paths::shown(c.parentOrgs()),
                                       u8("Возврат|Нет файла ") + paths::shown(c.parentContracts())}));
  EXPECT_EQ(opened, 0);
}

TEST(Reconcile, TheCreditsViewerGetsNoSaveButtonAndThePressReplacesNothing) {
  Chief c;
  shell::grparol = shell::roles::creditsViewer();
  c.open();
  Chief::organisation(c.parentOrgs(), QStringLiteral("40204810000000000001"), {{"nomb", "001"}, {"korg", "Новое"}});
  Chief::organisation(c.ownOrgs(), QStringLiteral("40204810000000000001"), {{"nomb", "001"}, {"korg", "Старое"}});
  const QByteArray before = orve::test::readFile(c.ownOrgs());
  // Starts as true, so the check after the press also fails when the hook never ran.
  bool shown = true;
  reconcileOpened() = [&](ui::BrowseWindow& w) {
    shown = shell::brotlbBar()->isShown(QStringLiteral("bcsavebutton1"));
    // A Yes lies ready although no question is expected. If the command did ask, it would be
    // accepted and the changed bytes would give it away.
    c.ui.answer(ui::Answer::Yes);
    shell::Commands::instance().run(QStringLiteral("bcsavebutton"));  // as a key binding would
    w.end(ui::key::Esc);
  };
  c.press("Command3");
  EXPECT_FALSE(shown);
  EXPECT_TRUE(c.ui.questions().empty());
  EXPECT_EQ(orve::test::readFile(c.ownOrgs()), before);
}

// The replacement takes the row's record lock: a row another workstation holds is refused and
// nothing is written; another row held elsewhere is no obstacle, and two workstations replacing
// two rows at once both succeed.
TEST(Reconcile, TheReplacementWritesUnderTheRowsLock) {
  Chief c;
  c.open();
  for (const char* nrs : {"40204810000000000001", "40204810000000000002"}) {
    Chief::organisation(c.ownOrgs(), QString::fromLatin1(nrs), {{"nomb", "001"}, {"korg", "Старое"}});
    Chief::organisation(c.parentOrgs(), QString::fromLatin1(nrs), {{"nomb", "001"}, {"korg", "Новое"}});
  }
  const QString q20 = c.station(QStringLiteral("q20.dbf"));
  // Fills q20 with the differing pairs and returns their number. The replacements below are
  // addressed by row of q20, so row 1 and row 2 are the two accounts.
  ASSERT_EQ(compareOrganisations(c.ownOrgs(), c.parentOrgs(), q20), 2);
  // The lock needs the record number in the own table, which is not the row number in q20. The
  // result is 0 when the account is not found.
  auto recnoOf = [&](const char* nrs) {
    auto t = DbfTable::open(c.ownOrgs(), OpenMode::Shared);
    for (uint32_t i = 1; i <= t->recordCount(); ++i)
      if (t->read(i).text(t->fieldIndex(QStringLiteral("nrs"))).trimmed() == QLatin1String(nrs)) return i;
    return uint32_t(0);
  };
  const uint32_t first = recnoOf("40204810000000000001");
  {
    orve::test::HeldElsewhere other([&] {
      auto cur = engine::Cursor::open(c.ownOrgs(), OpenMode::Shared);
      // The lock is taken in another process. Releasing the pointer right after it keeps the
      // cursor from being destroyed at the end of the lambda, which would let the lock go.
      cur->rlock(first);
      cur.release();
    });
    auto q = DbfTable::open(q20, OpenMode::Shared);
    auto own = engine::Cursor::open(c.ownOrgs(), OpenMode::Shared);
    const QByteArray before = orve::test::readFile(c.ownOrgs());
    c.ui.answer(ui::Answer::Yes);
    EXPECT_THROW(books::orders::replaceOrganisation(*q, 1, *own), FileInUse);
    EXPECT_EQ(orve::test::readFile(c.ownOrgs()), before);
    // A second Yes is queued for the second attempt. It goes to row 2, whose record nobody holds,
    // while row 1 is still locked elsewhere.
    c.ui.answer(ui::Answer::Yes);
    EXPECT_TRUE(books::orders::replaceOrganisation(*q, 2, *own));  // the other row is free
  }
  // Two workstations at once, each replacing both rows: a row the other holds for its write is
  // tried again, and every row ends replaced.
  Chief::organisation(c.ownOrgs(), QStringLiteral("40204810000000000002"), {{"korg", "Старое"}});
  // Row 1 was refused above and is still "Старое"; row 2 was just set back. Both processes
  // therefore have real work on both rows. The block above has ended, so its lock no longer stands
  // in the way.
  EXPECT_TRUE(orve::test::inProcesses(2, [&] {
    ui::ScriptedInteraction yes;
    ui::ScopedInteraction scope(yes);
    auto q = DbfTable::open(q20, OpenMode::Shared);
    auto own = engine::Cursor::open(c.ownOrgs(), OpenMode::Shared);
    for (uint32_t row : {1u, 2u}) {
      bool done = false;
      // A busy row is tried again after 10 ms, up to 500 times, so a process waits about five
      // seconds at most in sleeps before it gives up on a row.
      for (int tries = 0; tries < 500 && !done; ++tries) {
        try {
          yes.answer(ui::Answer::Yes);
          done = books::orders::replaceOrganisation(*q, row, *own);
        } catch (const FileInUse&) {
          ::usleep(10000);
        }
      }
      // An exception is how a child reports failure here, so a row that stayed busy makes
      // `inProcesses` come back false instead of passing unnoticed.
      if (!done) throw Error(QStringLiteral("never written"));
    }
  }));
  // The filter is the account without its last digit, which catches both accounts at once.
  EXPECT_EQ(dbfRows(c.ownOrgs(), QStringLiteral("nrs,korg")).filter(QStringLiteral("4020481000000000000")),
            (QStringList{u8("40204810000000000001|Новое"), u8("40204810000000000002|Новое")}));
}

// A workstation killed while it replaces a row leaves the row wholly as it was or wholly
// replaced.
TEST(Reconcile, AReplacementKilledLeavesTheRowWhole) {
  Chief c;
  c.open();
  const QString nrs = QStringLiteral("40204810000000000001");
  const QString q20 = c.station(QStringLiteral("q20.dbf"));
  for (int round = 0; round < 4; ++round) {
    // Each round starts from the old values again, since the child of the round before may have
    // finished its replacement. q20 is rebuilt after that for the same reason.
    Chief::organisation(c.ownOrgs(), nrs, {{"nomb", "001"}, {"korg", "Старое"}, {"inn", "111"}});
    Chief::organisation(c.parentOrgs(), nrs, {{"nomb", "001"}, {"korg", "Новое"}, {"inn", "333"}});
    ASSERT_EQ(compareOrganisations(c.ownOrgs(), c.parentOrgs(), q20), 1);
    // The child works on a copy of the whole test process. It has to leave through `_exit`, or it
    // would run the fixture's destructors and carry on with the remaining tests.
    const pid_t pid = ::fork();
    if (pid == 0) {
      try {
        ui::ScriptedInteraction yes;
        ui::ScopedInteraction scope(yes);
        yes.answer(ui::Answer::Yes);
        auto q = DbfTable::open(q20, OpenMode::Shared);
        auto own = engine::Cursor::open(c.ownOrgs(), OpenMode::Shared);
        books::orders::replaceOrganisation(*q, 1, *own);
      } catch (...) {
      }
      ::_exit(0);
    }
    orve::test::killInsideTransaction(pid, c.db, round);
    { auto t = DbfTable::open(c.ownOrgs(), OpenMode::Shared); }  // a dead writer's journal is undone
    // A missing row gives an empty string here, which matches neither of the two allowed rows. A
    // mixture such as "Старое|333" fails as well.
    const QString row = dbfRows(c.ownOrgs(), QStringLiteral("nrs,korg,inn")).filter(nrs).value(0);
    EXPECT_TRUE(row == nrs + u8("|Старое|111") || row == nrs + u8("|Новое|333")) << round << row.toStdString();
  }
  // A write that fails inside the transaction takes every write back, the q20 row's too.
  Chief::organisation(c.ownOrgs(), nrs, {{"korg", "Старое"}, {"inn", "111"}});
  ASSERT_EQ(compareOrganisations(c.ownOrgs(), c.parentOrgs(), q20), 1);
  // Both tables are kept, because the replacement writes to the own classifier and to the list,
  // and a rollback of only one of them would leave them telling different things.
  const QByteArray own = orve::test::readFile(c.ownOrgs()), list = orve::test::readFile(q20);
  {
    auto q = DbfTable::open(q20, OpenMode::Shared);
    auto cur = engine::Cursor::open(c.ownOrgs(), OpenMode::Shared);
    c.ui.answer(ui::Answer::Yes);
    // Armed after both tables are open and right before the call, so the failure falls into the
    // replacement. The faults are process-wide, so they are cleared before the files are read
    // again.
    fileops::failAt(fileops::Op::Sync, 2);
    EXPECT_THROW(books::orders::replaceOrganisation(*q, 1, *cur), Error);
    fileops::clearFaults();
  }
  EXPECT_EQ(orve::test::readFile(c.ownOrgs()), own);
  EXPECT_EQ(orve::test::readFile(q20), list);
}

}  // namespace
}  // namespace orve::debtbook::test
