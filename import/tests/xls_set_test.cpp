// The report-file layouts editor xls_set and the small add_edit through their windows: the
// tables made at a first opening, the upgrade of an older table and the merge of x_setv.dbf,
// what a loaded layout enables, "Применить" and "Отменить", and the renaming of a kind.
#include <gtest/gtest.h>

#include <QSpinBox>
#include <QTimer>
#include <set>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "import/tests/fixture.h"
#include "import/xls_set.h"
#include "platform/core/fileops.h"
#include "platform/ui/mainwindow.h"

namespace orve::import::test {
namespace {

// Enters a number the way a user does, through focus and key presses instead of setValue(). The
// old value is selected and erased first, so the digits typed replace it: 6 typed over 1 gives 6,
// not a number holding both digits.
void type(QSpinBox* s, int v) {
  s->setFocus();
  s->selectAll();
  ui::pressKey(s, Qt::Key_Backspace);
  ui::typeText(s, QString::number(v));
}

// The form must be shown, since the tests check isVisible(), focus and key input. The caller owns
// it: a bare `opened(1, 1);` destroys the form at the end of the statement and leaves just what
// the opening did to the tables.
std::unique_ptr<XlsSet> opened(int kind, int source) {
  auto f = std::make_unique<XlsSet>(kind, source);
  f->resize(700, 360);
  f->show();
  return f;
}

// The records of a table as dbfread() prints them, without its first line, the field header; an
// empty `fields` passes no selection on.
QString rows(const Db& db, const char* table, const QString& fields = QString()) {
  return dbfread(db.table(table), fields).section(u'\n', 1);
}

const QString kSeventeen = QStringLiteral(
    "VID_OTCH N(4,0) IST_OTCH N(1,0) NL N(2,0) BEG_POS N(4,0) BEG_COL N(4,0) BEG_KEY C(250,0) END_POS N(4,0) END_COL N(4,0) "
    "END_KEY C(250,0) PPP N(2,0) FKR N(2,0) KCCR N(2,0) KVR N(2,0) PPP1 N(2,0) FKR1 N(2,0) KCCR1 N(2,0) KVR1 N(2,0)");
// The first nine fields, then the first and the last of the eight number positions, which is
// enough to show that the positions were carried over from end to end.
const QString kLayout = QStringLiteral("VID_OTCH,IST_OTCH,NL,BEG_POS,BEG_COL,BEG_KEY,END_POS,END_COL,END_KEY,PPP,KVR1");

// A layout table of the first `fields` fields with the rows given (values in field order, the
// numbers not given 0).
void layouts(const QString& path, size_t fields, const std::vector<std::vector<Value>>& rowsGiven) {
  // The field list is the program's own, cut to `fields`: 9 gives the older table without the
  // eight positions, 17 the full one. A larger number would add blank field definitions.
  std::vector<DbfField> f = xSetFields();
  f.resize(fields);
  QFile::remove(path);
  auto t = DbfTable::create(path, f);
  for (const auto& row : rowsGiven) {
    DbfRecord r = t->blank();
    // A row may be shorter than the field list. Its missing numbers are written as 0, and its
    // missing texts stay as blank() made them.
    for (size_t i = 0; i < fields; ++i)
      if (i < row.size()) r.set(int(i), row[i]);
      else if (f[i].type == 'N') r.set(int(i), 0);
    t->append(r);
  }
}

TEST(XlsSet, AFirstOpeningMakesTheThreeTables) {
  Db db;
  auto form = opened(1, 1);
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Параметры файла excel"));
  EXPECT_EQ(dbfread(db.table("vid.dbf")), QStringLiteral("IDENT N(4,0) VID C(50,0)\n1|Форма 1мм\n2|Квартальный отчет"));
  EXPECT_EQ(dbfread(db.table("ist.dbf")), QStringLiteral("IDENT N(4,0) IST C(50,0)\n1|1с\n2|Парус"));
  // The fourteen values after kind, source and sheet: position, column and an empty keyword for
  // each of the two ends, then eight zeros.
  const QString zeros = QStringLiteral("|0|0||0|0||0|0|0|0|0|0|0|0");
  // Two kinds and two sources give four starting layouts, one per pair, each for sheet 1.
  EXPECT_EQ(dbfread(db.table("x_set.dbf")),
            kSeventeen + u'\n' + QStringLiteral("1|1|1") + zeros + QStringLiteral("\n1|2|1") + zeros + QStringLiteral("\n2|1|1") + zeros +
                QStringLiteral("\n2|2|1") + zeros);
  EXPECT_EQ(form->vid->currentText(), QStringLiteral("Форма 1мм"));
  EXPECT_EQ(form->vid_n->text(), QStringLiteral("1"));
  EXPECT_TRUE(form->vid_n->isReadOnly());
  EXPECT_EQ(form->ist->currentText(), QStringLiteral("1с"));
  EXPECT_EQ(form->nl->value(), 1);
  // The four add and delete buttons are never shown.
  for (QPushButton* b : {form->add_vid, form->add_ist, form->del_vid, form->del_ist}) EXPECT_FALSE(b->isVisible());
  EXPECT_TRUE(form->edit_vid->isVisible());
}

TEST(XlsSet, AnOlderTableIsRebuiltAndXSetvMergedIn) {
  struct Case {
    const char* what;
    bool withSetv;
    const char* expected;
  };
  // In the merged case, layout 1|1|1 has END_POS 0 in x_set.dbf, so 25 comes from x_setv.dbf,
  // while END_COL 2 stays. In 1|2|1, END_COL 1 wins over 3, and the empty begin keyword stays
  // empty instead of becoming "Старое". Rows 1|1|2 and 3|1|1 exist in x_setv.dbf alone and come
  // over whole, 3|1|1 with its 5 and 9.
  const std::vector<Case> cases{
      {"nine fields, nothing beside", false, "1|1|1|4|0||0|2|ИТОГО|0|0\n1|2|1|4|0||0|1|Код|0|0"},
      // One row per kind, source and sheet in ascending order; a number x_set.dbf holds wins,
      // else x_setv.dbf's; the keywords are x_set.dbf's where it has the row.
      {"nine fields and x_setv.dbf", true,
       "1|1|1|4|0||25|2|ИТОГО|0|0\n1|1|2|7|0||0|0||0|0\n1|2|1|4|0||0|1|Код|0|0\n3|1|1|0|2|КБК|0|0||5|9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Db db;
    layouts(db.table("x_set.dbf"), 9,
            {{1, 1, 1, 4, 0, QString(), 0, 2, QStringLiteral("ИТОГО")}, {1, 2, 1, 4, 0, QString(), 0, 1, QStringLiteral("Код")}});
    // The rows are deliberately out of order, so the ascending order expected above has to come
    // from the merge.
    if (c.withSetv)
      layouts(db.table("x_setv.dbf"), 17,
              {{1, 2, 1, 4, 0, QStringLiteral("Старое"), 0, 3, QStringLiteral("Всего")},
               {1, 1, 1, 0, 0, QString(), 25, 0, QString()},
               {3, 1, 1, 0, 2, QStringLiteral("КБК"), 0, 0, QString(), 5, 0, 0, 0, 0, 0, 0, 9},
               {1, 1, 2, 7, 0, QString(), 0, 0, QString()}});
    opened(1, 1);
    EXPECT_EQ(dbfread(db.table("x_set.dbf")).section(u'\n', 0, 0), kSeventeen);
    EXPECT_EQ(rows(db, "x_set.dbf", kLayout), QString::fromUtf8(c.expected));
    EXPECT_FALSE(QFile::exists(db.table("x_setv.dbf")));
  }
  {
    // The new table cannot be swapped in: both files stay as they were, and the user is told.
    Db db;
    // All eight positions are 0 here, so the merge is attempted even though the table already has
    // seventeen fields.
    layouts(db.table("x_set.dbf"), 17, {{1, 1, 1, 4, 0, QString(), 0, 0, QString()}});
    layouts(db.table("x_setv.dbf"), 17, {{1, 1, 1, 0, 0, QString(), 9, 0, QString()}});
    const QString set = dbfread(db.table("x_set.dbf")), setv = dbfread(db.table("x_setv.dbf"));
    // The kinds and sources tables are made beforehand, so that the one rename counted below is
    // the swap of x_set.dbf and the injected failure hits it.
    ensureTable(db.table("vid.dbf"), vidFields());
    ensureTable(db.table("ist.dbf"), istFields());
    fileops::resetCalls();
    fileops::failAt(fileops::Op::Rename, 1);
    opened(1, 1);
    fileops::clearFaults();
    // One call means that the failed swap was not tried again.
    EXPECT_EQ(fileops::calls(fileops::Op::Rename), 1);
    EXPECT_EQ(dbfread(db.table("x_set.dbf")), set);
    EXPECT_EQ(dbfread(db.table("x_setv.dbf")), setv);
    EXPECT_EQ(db.ui.questions().size(), 1u);
  }
  // A position other than 0 already held: x_setv.dbf is left alone.
  Db db;
  // The tenth value, PPP, is 3, and that alone holds the merge back: the kind 2 row of x_setv.dbf
  // must not appear in x_set.dbf.
  layouts(db.table("x_set.dbf"), 17, {{1, 1, 1, 4, 0, QString(), 0, 0, QString(), 3}});
  layouts(db.table("x_setv.dbf"), 17, {{2, 2, 1, 8, 0, QString(), 0, 0, QString()}});
  opened(1, 1);
  EXPECT_EQ(rows(db, "x_set.dbf", kLayout), QStringLiteral("1|1|1|4|0||0|0||3|0"));
  EXPECT_TRUE(QFile::exists(db.table("x_setv.dbf")));
}

TEST(XlsSet, ALoadedLayoutEnablesByWhatItHolds) {
  struct Case {
    const char* what;
    int pos, col;
    const char* key;
    int shownRow, shownCol;
    bool rowOn, colOn, keyOn;
  };
  // A row number closes the column and the keyword; a column closes the row and leaves the keyword
  // open; with neither given, all three stay open for the user to choose.
  const std::vector<Case> cases{
      {"a row", 4, 0, "", 4, 0, true, false, false},
      {"a keyword in a column", 0, 2, "Код", 0, 2, false, true, true},
      {"nothing", 0, 0, "", 0, 0, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Db db;
    const QString key = QString::fromUtf8(c.key);
    // Both ends get the same values, so the loop below can hold the begin and the end controls to
    // the same expectations.
    layouts(db.table("x_set.dbf"), 17, {{1, 2, 1, c.pos, c.col, key, c.pos, c.col, key}});
    auto form = opened(1, 2);
    EXPECT_EQ(form->ist->currentText(), QStringLiteral("Парус"));
    EXPECT_EQ(form->ist_n->text(), QStringLiteral("2"));
    for (EndControls* e : {form->beg, form->end}) {
      EXPECT_EQ(e->row()->value(), c.shownRow);
      EXPECT_EQ(e->column()->value(), c.shownCol);
      EXPECT_EQ(e->keyword()->text(), key);
      EXPECT_EQ(e->row()->isEnabled(), c.rowOn);
      EXPECT_EQ(e->column()->isEnabled(), c.colOn);
      EXPECT_EQ(e->keyword()->isEnabled(), c.keyOn);
    }
  }
}

TEST(XlsSet, KindThreeShowsAndEnablesThePositions) {
  Db db;
  layouts(db.table("x_set.dbf"), 17, {{3, 1, 1, 2, 0, QString(), 0, 0, QString(), 1, 2, 3, 4, 5, 6, 7, 8}});
  // This opening makes vid.dbf with its two starting kinds; kind 3 is then added to it, so that
  // the list has a third entry to step down to.
  opened(1, 1).reset();
  storeReportEntry(QStringLiteral("vid"), 3, QStringLiteral("Расходы"));
  const auto values = [](const XlsSet& f) {
    QStringList v;
    for (QSpinBox* s : f.positions) v << QString::number(s->value());
    return v.join(u',');
  };
  const auto enabled = [](const XlsSet& f) {
    return std::count_if(f.positions.begin(), f.positions.end(), [](QSpinBox* s) { return s->isEnabled(); });
  };
  // Opened on kind 3 the positions show, still disabled until the kind is chosen.
  auto three = opened(3, 1);
  EXPECT_EQ(values(*three), QStringLiteral("1,2,3,4,5,6,7,8"));
  EXPECT_EQ(enabled(*three), 0);

  // x_set.dbf holds just the kind 3 row, so kind 1 has no layout to load and its positions are 0.
  auto form = opened(1, 1);
  EXPECT_EQ(values(*form), QStringLiteral("0,0,0,0,0,0,0,0"));
  EXPECT_EQ(enabled(*form), 0);
  form->vid->setFocus();
  ui::pressKey(form->vid, Qt::Key_Down);
  ui::pressKey(form->vid, Qt::Key_Down);
  EXPECT_EQ(form->vid_n->text(), QStringLiteral("3"));
  EXPECT_EQ(values(*form), QStringLiteral("1,2,3,4,5,6,7,8"));
  EXPECT_EQ(enabled(*form), 8);
  EXPECT_EQ(form->beg->row()->value(), 2);
  // Back to kind 1: disabled, keeping what they hold, and written into kind 1's layout.
  ui::pressKey(form->vid, Qt::Key_Up);
  ui::pressKey(form->vid, Qt::Key_Up);
  EXPECT_EQ(form->vid_n->text(), QStringLiteral("1"));
  EXPECT_EQ(enabled(*form), 0);
  EXPECT_EQ(values(*form), QStringLiteral("1,2,3,4,5,6,7,8"));
  // The begin row did go back to 0, unlike the positions, which still hold the numbers of kind 3.
  EXPECT_EQ(form->beg->row()->value(), 0);
  type(form->beg->row(), 6);
  click(form->findChild<QPushButton*>(QStringLiteral("ok_but")));
  EXPECT_TRUE(form->released());
  // The rows are in stored order, not sorted: kind 3 was there first and "Применить" appended kind
  // 1. Its begin row is the 6 typed, and its eight positions are those left over from kind 3.
  EXPECT_EQ(rows(db, "x_set.dbf", QStringLiteral("VID_OTCH,IST_OTCH,NL,BEG_POS,PPP,FKR,KCCR,KVR,PPP1,FKR1,KCCR1,KVR1")),
            QStringLiteral("3|1|1|2|1|2|3|4|5|6|7|8\n1|1|1|6|1|2|3|4|5|6|7|8"));
}

TEST(XlsSet, ApplyAppendsOrReplacesAndCancelStoresNothing) {
  Db db;
  {
    // Sheet 2 has no layout: an end keyword in column 1 appends one.
    auto form = opened(2, 1);
    type(form->nl, 2);
    type(form->end->column(), 1);
    // The spaces around the keyword are typed on purpose; the stored text below has none.
    ui::typeText(form->end->keyword(), QStringLiteral(" Итого "));
    click(form->findChild<QPushButton*>(QStringLiteral("ok_but")));
    EXPECT_TRUE(form->released());
  }
  // Sections 0 to 3 are the four starting layouts, so the text from section 4 on is whatever was
  // added after them.
  EXPECT_EQ(rows(db, "x_set.dbf", kLayout).section(u'\n', 4), QStringLiteral("2|1|2|0|0||0|1|Итого|0|0"));
  {
    // The sheet 2 layout again: its begin row replaced, the row count the same.
    auto form = opened(2, 1);
    // Changing the sheet number loads that sheet's layout, which the keyword checked next
    // confirms.
    type(form->nl, 2);
    EXPECT_EQ(form->end->keyword()->text(), QStringLiteral("Итого"));
    type(form->beg->row(), 3);
    click(form->findChild<QPushButton*>(QStringLiteral("ok_but")));
  }
  // The text runs to the end of the table, so a second row for sheet 2 would show here. The end
  // column and keyword survive although just the begin row was typed.
  EXPECT_EQ(rows(db, "x_set.dbf", kLayout).section(u'\n', 4), QStringLiteral("2|1|2|3|0||0|1|Итого|0|0"));
  const QString before = dbfread(db.table("x_set.dbf"));
  {
    auto form = opened(2, 1);
    type(form->beg->row(), 9);
    click(form->findChild<QPushButton*>(QStringLiteral("cancel_but")));
    EXPECT_TRUE(form->released());
  }
  EXPECT_EQ(dbfread(db.table("x_set.dbf")), before);
}

TEST(XlsSet, AddEditRenamesAKindAndAddsUnderTheNextNumber) {
  Db db;
  ui::MainWindow main;
  auto form = opened(2, 1);
  QStringList seen;
  QTimer watch;
  watch.setInterval(5);
  // click() on the button returns after the dialog has been dealt with, so the dialog is filled in
  // from a timer started beforehand.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    AddEdit* e = openWidget<AddEdit>();
    // The timer can fire again while a closed dialog still exists; skipping a released one keeps
    // `seen` at one entry per dialog.
    if (!e || e->released()) return;
    seen << e->windowTitle() + u'|' + e->ident->text() + u'|' + e->name->text() + u'|' +
                (e->ident->isReadOnly() ? QStringLiteral("ro") : QStringLiteral("rw"));
    e->name->setFocus();
    e->name->selectAll();
    ui::pressKey(e->name, Qt::Key_Backspace);
    ui::typeText(e->name, QStringLiteral("Годовой отчет"));
    click(e->findChild<QPushButton*>(QStringLiteral("ok_but")));
  });
  watch.start();
  click(form->edit_vid);
  EXPECT_EQ(seen, QStringList{QStringLiteral("Новая форма отчета|2|Квартальный отчет|ro")});
  EXPECT_EQ(form->vid->currentText(), QStringLiteral("Годовой отчет"));
  EXPECT_EQ(rows(db, "vid.dbf"), QStringLiteral("1|Форма 1мм\n2|Годовой отчет"));
  // Opened with 0 (the hidden add button): the largest number plus one, an empty name.
  seen.clear();
  click(form->add_ist);
  EXPECT_EQ(seen, QStringList{QStringLiteral("Новая форма отчета|3||ro")});
  EXPECT_EQ(rows(db, "ist.dbf"), QStringLiteral("1|1с\n2|Парус\n3|Годовой отчет"));
  EXPECT_EQ(form->ist_n->text(), QStringLiteral("3"));
  // Stopped before the next AddEdit is shown, or the timer could fill that one in and press its
  // "ok_but".
  watch.stop();
  // "Отменить" stores nothing.
  AddEdit cancelled(QStringLiteral("vid"), 1);
  cancelled.show();
  ui::typeText(cancelled.name, QStringLiteral("!"));
  click(cancelled.findChild<QPushButton*>(QStringLiteral("cancel_but")));
  EXPECT_EQ(rows(db, "vid.dbf"), QStringLiteral("1|Форма 1мм\n2|Годовой отчет"));
}

TEST(XlsSet, TwoProcessesStoreOneRowPerLayoutAndDistinctNumbersAndAKilledOneLeavesWholeRows) {
  Db db;
  // The tables are made before the fork, so both processes start from the same files.
  prepareReportLayouts();
  constexpr int kSheets = 30;
  // Both processes write the same thirty layout keys, with begin row 1 in the parent and 2 in the
  // child, and both ask for source number 3 every time.
  auto store = [&](int begin) {
    for (int sheet = 1; sheet <= kSheets; ++sheet) {
      ReportLayout l;
      l.vid = 5;
      l.ist = 1;
      l.nl = sheet;
      l.begPos = begin;
      storeReportLayout(l);
      storeReportEntry(QStringLiteral("ist"), 3, QStringLiteral("Источник"), true);
    }
  };
  const pid_t pid = fork();
  // The child leaves through _exit() on either path, so it neither runs the rest of the tests nor
  // destroys the objects it shares with the parent, such as `db`. An exception becomes exit status
  // 1, which the parent asserts on.
  if (pid == 0) {
    try {
      store(2);
    } catch (...) {
      _exit(1);
    }
    _exit(0);
  }
  store(1);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::set<int> sheets;
  for (const QString& line : rows(db, "x_set.dbf", QStringLiteral("VID_OTCH,NL,BEG_POS")).split(u'\n'))
    if (line.startsWith(QStringLiteral("5|"))) {
      // insert() reports false for a sheet already seen, which would mean two rows for one layout.
      // The begin row may be 1 or 2, whichever process stored last.
      EXPECT_TRUE(sheets.insert(line.section(u'|', 1, 1).toInt()).second) << line.toStdString();
      EXPECT_TRUE(line.endsWith(QStringLiteral("|1")) || line.endsWith(QStringLiteral("|2"))) << line.toStdString();
    }
  EXPECT_EQ(int(sheets.size()), kSheets);
  std::set<int> numbers;
  for (const ReportEntry& e : reportEntries(QStringLiteral("ist"))) EXPECT_TRUE(numbers.insert(e.ident).second) << e.ident;
  // The two starting sources plus thirty from each process make 62; no entry was lost or
  // overwritten although each asked for number 3.
  EXPECT_EQ(numbers.size(), size_t(2 + 2 * kSheets));

  // Killed while it appends: every row left is whole and the table opens.
  const pid_t child = fork();
  if (child == 0) {
    // The loop has no end, so the child runs until it is killed. Kinds from 10 up keep its rows
    // apart from the starting ones and from kinds 5 and 9.
    for (int kind = 10;; ++kind) {
      ReportLayout l;
      l.vid = kind;
      l.ist = 1;
      l.endKey = QStringLiteral("Итого по документу");
      storeReportLayout(l);
    }
  }
  // How many rows are in by then depends on timing, so the check below looks at the wholeness of
  // the rows and not at their number.
  usleep(30000);
  kill(child, SIGKILL);
  // Waiting for the child's end makes sure that nothing is still writing when the table is read.
  waitpid(child, nullptr, 0);
  for (const QString& line : rows(db, "x_set.dbf", QStringLiteral("VID_OTCH,END_KEY")).split(u'\n')) {
    if (line.section(u'|', 0, 0).toInt() >= 10) {
      EXPECT_EQ(line.section(u'|', 1), QStringLiteral("Итого по документу"));
    }
  }
  // Kind 9 was used by neither process, so finding it shows that the table still takes new rows
  // after the kill. The sheet is left at its default and read back as 1.
  ReportLayout after;
  after.vid = 9;
  after.ist = 1;
  storeReportLayout(after);
  EXPECT_TRUE(readReportLayout(9, 1, 1));
}

}  // namespace
}  // namespace orve::import::test
