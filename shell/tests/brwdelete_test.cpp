// The delete and undo buttons: a whole list marked and recalled, a classifier row marked,
// recalled or refused, and a correction taken back.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>

#include "platform/dbf/journal.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "shell/decorator.h"
#include "shell/tests/kit_fixture.h"

namespace orve::shell::test {
namespace {

// Keeps the pieces shared by the button tests. The base fixture supplies table, window, bar and
// the scripted ui; a test presses a button through bar->press and then reads the marks back from
// the table and the messages from ui.
class DeleteUndoTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    registerDecorator();
  }
  void TearDown() override {
    // Default press handlers are set on the toolbar class, not on one toolbar, so they would carry
    // over into the next test; null takes them away before the base fixture goes down.
    bcbrwtoolbar::setDefaultPress(QStringLiteral("bcdelebutton1"), nullptr);
    bcbrwtoolbar::setDefaultPress(QStringLiteral("bcvosvratbutton1"), nullptr);
    KitTest::TearDown();
  }
  // Gives one flag per record, element 0 being record 1. The refresh comes before recordCount()
  // because the table object may hold an older view of the file than the one the button has
  // written.
  std::vector<bool> marks() {
    std::vector<bool> out;
    table->refresh();
    for (uint32_t r = 1; r <= table->recordCount(); ++r) out.push_back(table->isDeleted(r));
    return out;
  }
  bool hasWait(const QString& text) {
    for (const ui::Shown& s : ui.shown())
      if (s.kind == ui::Shown::Wait && s.text == text) return true;
    return false;
  }
  // The classifier in edit mode: writable, with the undo, delete and append buttons enabled.
  void openClassifier(const QString& file) {
    mgrbrw = QStringLiteral("klassif");
    ui::BrowseSpec spec;
    spec.name = QStringLiteral("klassif");
    spec.showDeleted = true;
    open(file, spec);
    for (const char* b : {"bcvosvratbutton1", "bcdelebutton1", "bcappebutton1"}) {
      bar->show(QString::fromLatin1(b));
      bar->enable(QString::fromLatin1(b));
    }
    bar->show(QStringLiteral("bcctrlwbutton1"));
    bar->enable(QStringLiteral("bcfindbutton1"), false);
  }
};

TEST_F(DeleteUndoTest, ListMarkedWithOneConfirmedPressAndRecalledWithAnother) {
  make(QStringLiteral("prtab.dbf"), kFields, threeRows());
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("prtab");
  spec.showDeleted = true;
  open(QStringLiteral("prtab.dbf"), spec);
  // The second row falls outside the filter, so of three rows only the first and third may be
  // marked: true, false, true after the confirmed press.
  ASSERT_TRUE(kit().setFilter(TableFilter::condition(QStringLiteral("sumr > 1"), *table)));

  // An answer is queued before the press, since the question is put and answered while press() is
  // still running.
  ui.answer(ui::Answer::No);
  bar->press(QStringLiteral("bcdelebutton1"));
  EXPECT_EQ(marks(), (std::vector<bool>{false, false, false}));
  ASSERT_EQ(ui.questions().size(), 1u);
  EXPECT_EQ(ui.last().text, QStringLiteral("Пометить на удаление все записи списка?"));
  EXPECT_EQ(ui.last().title, QStringLiteral("Удаление"));
  EXPECT_EQ(ui.last().preselected, ui::Answer::No);

  ui.answer(ui::Answer::Yes);
  bar->press(QStringLiteral("bcdelebutton1"));
  EXPECT_EQ(marks(), (std::vector<bool>{true, false, true}));  // within the filter
  EXPECT_TRUE(window->model().isDeleted(window->currentRow()));

  ui.clear();
  bar->press(QStringLiteral("bcdelebutton1"));  // on a marked row: all recalled, no question
  EXPECT_EQ(marks(), (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(ui.questions().empty());
}

// Another workstation holding a row keeps the marking out; a marking killed half-way leaves
// every row as it was once the next open rolls it back.
TEST_F(DeleteUndoTest, ListMarkingAgainstAnotherWorkstationAndAKill) {
  std::vector<std::vector<Value>> rows(3000, {Value("A"), dec("1.00")});
  make(QStringLiteral("prtab.dbf"), kFields, rows);
  const QString path = real(QStringLiteral("C:\\WS\\prtab.dbf"));
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("prtab");
  open(QStringLiteral("prtab.dbf"), spec);
  // Reads the marks through a fresh handle and folds them into a set: {false} or {true} means the
  // rows agree, while two elements mean a marking left half done.
  auto marked = [&] {
    auto t = DbfTable::open(path, OpenMode::Shared);
    std::set<bool> seen;
    for (uint32_t r = 1; r <= t->recordCount(); ++r) seen.insert(t->isDeleted(r));
    return seen;
  };

  // One held row among 3000 must stop the whole marking. Row 1 is free and comes before it, yet
  // the set read back has to be {false}, so partial marks are not allowed.
  pid_t holder = holdRowElsewhere(path, 2);
  ASSERT_GT(holder, 0);
  ui.answer(ui::Answer::Yes);
  bar->press(QStringLiteral("bcdelebutton1"));
  EXPECT_EQ(ui.last().text, QStringLiteral("Таблица занята другой локальной станцией."));
  release(holder);
  EXPECT_EQ(marked(), (std::set<bool>{false}));

  std::mt19937 rng(7);
  int recovered = 0;
  for (int round = 0; round < 8; ++round) {
    // The child gets a copy of the open browse and presses the button there; _exit leaves without
    // running destructors or test reporting in the copied process.
    pid_t pid = fork();
    if (pid == 0) {
      ui.answer(ui::Answer::Yes);
      bar->press(QStringLiteral("bcdelebutton1"));
      _exit(0);
    }
    usleep(1000 * (1 + rng() % 30));
    kill(pid, SIGKILL);
    // Waiting until the child is gone matters before recovery: its file locks are released only
    // when the process has ended.
    waitpid(pid, nullptr, 0);
    recovered += Transactions::recoverFolder(tmp.file(QStringLiteral("WS")));
    std::set<bool> seen = marked();
    EXPECT_EQ(seen.size(), 1u) << "round " << round;  // every row or none
    // Stopping here is needed: on a marked list the next press would recall rows instead of
    // marking them, and the rounds would no longer test the same thing.
    if (seen == std::set<bool>{true}) break;  // the marking finished before the kill
  }
  EXPECT_GT(recovered, 0);  // at least one kill landed inside the marking
}

TEST_F(DeleteUndoTest, ClassifierRowMarkedRecalledOrRefused) {
  // A container whose relation keeps parents with children.
  auto dbc = engine::Container::create(real(QStringLiteral("C:\\F2015\\budget.dbc")));
  dbc->createTable(QStringLiteral("klass"), {DbfField::C("kod", 4), DbfField::C("im", 10)});
  dbc->createTable(QStringLiteral("child"), {DbfField::C("kod", 4)});
  dbc->addTag(QStringLiteral("klass"), {QStringLiteral("kod"), QStringLiteral("kod")});
  dbc->addTag(QStringLiteral("child"), {QStringLiteral("kod"), QStringLiteral("kod")});
  dbc->addRelation({QStringLiteral("klass"), QStringLiteral("kod"), QStringLiteral("child"), QStringLiteral("kod")});
  {
    auto k = dbc->openTable(QStringLiteral("klass"));
    for (const char* kod : {"0001", "0002", "0003"}) {
      k->appendBlank();
      k->replace(QStringLiteral("kod"), Value(kod));
    }
    // The single child refers to 0002, so of the three parents only the second has children.
    auto c = dbc->openTable(QStringLiteral("child"));
    c->appendBlank();
    c->replace(QStringLiteral("kod"), Value("0002"));
  }
  grptbc = QStringLiteral("C:\\F2015\\budget.dbc");
  basa = QStringLiteral("klass");
  mgrbrw = QStringLiteral("klassif");
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("klassif");
  spec.showDeleted = true;
  spec.readOnly = true;  // view mode: nothing changes
  table = DbfTable::open(real(QStringLiteral("C:\\F2015\\klass.dbf")), OpenMode::Shared);
  window = std::make_unique<ui::BrowseWindow>(*table, spec);
  bar = new bcbrwtoolbar(main.get());
  armBrowse(*window, bar);
  bar->press(QStringLiteral("bcdelebutton1"));
  EXPECT_EQ(marks(), (std::vector<bool>{false, false, false}));

  window->model().setReadOnly(false);  // edit mode
  polerzap = QStringLiteral("0001");
  bar->press(QStringLiteral("bcdelebutton1"));
  EXPECT_EQ(marks(), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(polerzap.get(), QStringLiteral("0001"));
  bar->press(QStringLiteral("bcdelebutton1"));
  EXPECT_EQ(marks(), (std::vector<bool>{false, false, false}));

  // Rows of the browse count from zero: 1 is the row with kod 0002, which has a child, and its
  // marking is refused with no mark left behind.
  window->setCurrent(1);
  bar->press(QStringLiteral("bcdelebutton1"));
  EXPECT_EQ(marks(), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(ui.last().text, QStringLiteral("Запись не может быть удалена. Есть дочерние записи. "));
  EXPECT_EQ(ui.last().title, QStringLiteral("Ошибка!"));
  EXPECT_EQ(ui.last().icon, ui::Icon::Critical);
}

class UndoTest : public DeleteUndoTest {
 protected:
  // The classifier after a correction of row 1 ("01" to "11") that appended "21" and "22"; qv
  // keeps row 1 as it was, with `qqdele` as given.
  void corrected(const char* qqdele) {
    const std::vector<DbfField> fields{DbfField::C("nrs", 2), DbfField::C("im", 10)};
    // Rows 1 to 4 are the corrected row, an untouched one and the two appended ones; the undo may
    // change rows 1, 3 and 4 but not 2.
    make(QStringLiteral("klass.dbf"), fields,
         {{Value("11"), Value("Новое")}, {Value("02"), Value("Два")}, {Value("21"), Value("a")}, {Value("22"), Value("b")}});
    make(QStringLiteral("qe.dbf"), fields, {{Value("21"), Value("a")}, {Value("22"), Value("b")}});
    make(QStringLiteral("qv.dbf"), {DbfField::C("nrs", 2), DbfField::C("im", 10), DbfField::C("qqdele", 1)},
         {{Value("01"), Value("Один"), Value(qqdele)}});
    // Each helper table is known twice, by its path in qqe or qqv and as an open work area; after
    // the undo the area must be closed and the file gone.
    VarStore::global().set(QStringLiteral("qqe"), Value("C:\\WS\\qe.dbf"));
    VarStore::global().set(QStringLiteral("qqv"), Value("C:\\WS\\qv.dbf"));
    WorkAreas::session().open(QStringLiteral("qe"), real(QStringLiteral("C:\\WS\\qe.dbf")));
    WorkAreas::session().open(QStringLiteral("qv"), real(QStringLiteral("C:\\WS\\qv.dbf")));
    pole = QStringLiteral("nrs");
    polerzap = QStringLiteral("11");
    polerzap0 = QStringLiteral("01");
    rzap = 1;
    rzap0 = 1;
    mrightcl = QStringLiteral("brwclick");
    openClassifier(QStringLiteral("klass.dbf"));
    // Empty handlers take F1 and Esc as edit keys; ending edit mode must drop F1 and give Esc back
    // to the browse.
    bindEditKey(kit(), QKeySequence(Qt::Key_F1), [] {});
    bindEditKey(kit(), QKeySequence(Qt::Key_Escape), [] {});
  }
};

TEST_F(UndoTest, CorrectionWithAppendedRowsAndAChangedKeyIsTakenBack) {
  corrected(" ");
  bar->press(QStringLiteral("bcvosvratbutton1"));
  EXPECT_EQ(marks(), (std::vector<bool>{false, false, true, true}));
  DbfRecord r = table->read(1);
  EXPECT_EQ(r.get(QStringLiteral("nrs")).text(), QStringLiteral("01"));
  EXPECT_EQ(r.get(QStringLiteral("im")).text().trimmed(), QStringLiteral("Один"));
  EXPECT_TRUE(hasWait(QStringLiteral("Для полного удаления записей выполните проверку таблиц и базы из меню СЕРВИС.")));
  EXPECT_TRUE(hasWait(QStringLiteral("Отменены изменения в строке.")));
  EXPECT_FALSE(WorkAreas::session().isOpen(QStringLiteral("qv")));
  EXPECT_FALSE(WorkAreas::session().isOpen(QStringLiteral("qe")));
  EXPECT_FALSE(QFile::exists(real(QStringLiteral("C:\\WS\\qv.dbf"))));
  EXPECT_FALSE(QFile::exists(real(QStringLiteral("C:\\WS\\qe.dbf"))));
  EXPECT_EQ(rzap.get(), 0);
  EXPECT_TRUE(polerzap.get().isEmpty());

  // Edit mode has ended.
  EXPECT_TRUE(window->model().readOnly());
  EXPECT_FALSE(window->keys().isBound(QKeySequence(Qt::Key_F1)));
  EXPECT_TRUE(window->keys().isBound(QKeySequence(Qt::Key_Escape)));  // the browse's own Esc is back
  EXPECT_TRUE(bar->isEnabled(QStringLiteral("bcfindbutton1")));
  EXPECT_FALSE(bar->isShown(QStringLiteral("bcctrlwbutton1")));
  for (const char* b : {"bcappebutton1", "bcvosvratbutton1", "bcdelebutton1", "bcctrlwbutton1"})
    EXPECT_FALSE(bar->isEnabled(QString::fromLatin1(b))) << b;
}

TEST_F(UndoTest, RowMarkedDeletedWhenTheCorrectionBeganIsMarkedAgain) {
  // The d in qqdele records that row 1 was marked when the correction began; the undo restores
  // that mark along with the old key 01.
  corrected("d");
  bar->press(QStringLiteral("bcvosvratbutton1"));
  EXPECT_EQ(marks(), (std::vector<bool>{true, false, true, true}));
  EXPECT_EQ(table->read(1).get(QStringLiteral("nrs")).text(), QStringLiteral("01"));
}

TEST_F(UndoTest, InTheAppendBrowseOnlyThatBrowseEnds) {
  corrected(" ");
  auto qe = DbfTable::open(real(QStringLiteral("C:\\WS\\qe.dbf")), OpenMode::Shared);
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("klasap");
  ui::BrowseWindow append(*qe, spec);
  // Arming the second browse on the same toolbar sends the press to it. It ends as if by Esc,
  // while the correction stays open: rzap is still 1, qv is still open and no row is marked.
  armBrowse(append, bar, nullptr, false);
  bar->press(QStringLiteral("bcvosvratbutton1"));
  EXPECT_TRUE(append.ended());
  EXPECT_EQ(append.endKey(), ui::key::Esc);
  EXPECT_EQ(rzap.get(), 1);
  EXPECT_TRUE(WorkAreas::session().isOpen(QStringLiteral("qv")));
  EXPECT_EQ(marks(), (std::vector<bool>{false, false, false, false}));
}

TEST_F(UndoTest, OutsideTheClassifierUndoDoesNothing) {
  corrected(" ");
  // Only the name changes; the browse, the helper tables and rzap still describe a running
  // correction, so the refusal comes from mgrbrw alone.
  mgrbrw = QStringLiteral("prtab");
  bar->press(QStringLiteral("bcvosvratbutton1"));
  EXPECT_EQ(rzap.get(), 1);
  EXPECT_FALSE(window->model().readOnly());
}

}  // namespace
}  // namespace orve::shell::test
