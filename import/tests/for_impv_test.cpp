// The description-driven import form through its window: the keyword table it builds at every
// opening, the upkeep of the description table, the grid's columns and drop-down lists, the type
// filter, adding and deleting descriptions, the two settings files, and the import run it hands
// over to.
#include <gtest/gtest.h>

#include <QLineEdit>

#include <QHeaderView>
#include <sys/wait.h>
#include <unistd.h>

#include "import/for_impv.h"
#include "import/keywords.h"
#include "import/tests/fixture.h"
#include "platform/mem/memfile.h"
#include "shell/commands.h"
#include "shell/formclasses.h"
#include "shell/toolbar.h"

namespace orve::import::test {
namespace {

// Common ground of these tests: a Station whose shell variables are put back to known values,
// because they are global to the process and tests below change them. A test that needs other
// values must set them after constructing Form and before open(), or the constructor overwrites
// them.
struct Form : Station {
  Form() {
    shell::mgrbrw = QString();
    shell::vidbud = QStringLiteral("2");
    shell::puth01 = QString();
    ui::installKeyDispatcher();
  }
  // The caller owns the window, so a block holding nothing but open() is a complete opening and
  // closing. The form is shown before it is returned, which lets tests ask for cell rectangles and
  // send keys at once. The second name, q_vip, comes back as outalias in the import test.
  std::unique_ptr<ForImpv> open() {
    auto f = std::make_unique<ForImpv>(QStringLiteral("path_vip"), QStringLiteral("q_vip"));
    f->show();
    return f;
  }
};

// One description as a test states it. The trailing members have defaults, so a row may stop after
// kodf; deleted stands before ndnk, so a row that gives a pattern has to spell out the flag as
// well.
struct SetvRow {
  int ident;
  QString vid, tipf, kodf;
  bool deleted = false;
  QString ndnk = {};
};

// xl_setv.dbf of the first `fieldCount` fields with the rows given.
void setv(const Station& st, const std::vector<SetvRow>& rows, int fieldCount = 19) {
  // Cutting the list from its end gives a table of an older shape: 18 fields leave out DAT2, the
  // last one of the expected structure in the rebuild test.
  std::vector<DbfField> f = xlSetvFields();
  f.resize(size_t(fieldCount));
  // The file is unlinked, not emptied, so a form still open from earlier in the same test keeps
  // its old file while the next one opens the new table.
  QFile::remove(st.table("xl_setv.dbf"));
  auto t = DbfTable::create(st.table("xl_setv.dbf"), f);
  for (const SetvRow& s : rows) {
    DbfRecord r = t->blank();
    r.set(0, s.ident);
    r.set(1, s.vid);
    // The begin row 3 and the end keyword in field 7 are the same for each record. They reappear
    // as "3|0||0|0|Итого" in the expected text of the rebuild test.
    r.set(2, 3);
    r.set(7, QStringLiteral("Итого"));
    r.set(8, s.tipf);
    r.set(9, s.kodf);
    // Index 11 exists from twelve fields on; a shorter table has no place for the pattern.
    if (fieldCount > 11) r.set(11, s.ndnk);
    // Deletion in a DBF is a mark on a record that stays in the file, so the record is appended
    // already marked and still counts in recordCount().
    r.setDeleted(s.deleted);
    t->append(r);
  }
}

// A classifier of the database folder with character fields `names` and the rows given.
void classifier(const Station& st, const char* name, const QStringList& names, const std::vector<QStringList>& rows,
                const std::vector<bool>& deleted = {}) {
  std::vector<DbfField> f;
  for (const QString& n : names) f.push_back(DbfField::C(n.toLatin1().constData(), 30));
  auto t = DbfTable::create(st.dir.path() + QLatin1Char('/') + QString::fromLatin1(name), f);
  for (size_t i = 0; i < rows.size(); ++i) {
    DbfRecord r = t->blank();
    for (int k = 0; k < rows[i].size(); ++k) r.set(k, rows[i][k]);
    // The flags may be fewer than the rows: a row past their end counts as not deleted, so the
    // default empty list deletes nothing.
    r.setDeleted(i < deleted.size() && deleted[i]);
    t->append(r);
  }
}

// Captions in the model's own column order, which dragging a header section does not change.
QStringList headers(const ForImpv& f) {
  QStringList out;
  for (int c = 0; c < f.model()->columnCount(); ++c) out << f.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
  return out;
}

// Column 0 of the model is the number of the description. The model holds just the rows that pass
// the type filter, so the result shows both the filter's effect and the order. The padding of the
// numeric field is trimmed off.
QStringList shownIdents(const ForImpv& f) {
  QStringList out;
  for (int r = 0; r < f.model()->rowCount(); ++r) out << f.model()->displayText(r, 0).trimmed();
  return out;
}

// Reads a variable file back into a store of its own, so nothing leaks into VarStore::global().
// Entries look like "s_for_impv_check2=.T.", with logical values in their .T./.F. text form.
QStringList saved(const QString& mem) {
  VarStore v;
  restoreMem(mem, QStringLiteral("*"), v);
  QStringList out;
  for (const QString& n : v.names()) out << n + QLatin1Char('=') + v.get(n).text();
  return out;
}

// Sends the press alone, without a release. sendEvent() returns after the widget has handled it,
// so the effect can be checked on the next line.
void rightClick(QWidget* w) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
}

TEST(ForImpv, EveryOpeningWritesTheKeywordTableAndKeepsItInMemory) {
  Form st;
  {
    // What an earlier program left in the file is replaced whole.
    auto old = DbfTable::create(st.ws("qmas.dbf"), {DbfField::C("masi", 5)});
    // A stale table of one field and one record: had the form appended to it, both the field line
    // and the record count below would differ.
    old->append(old->blank());
  }
  { auto f = st.open(); }
  const QStringList rows = dbfread(st.ws("qmas.dbf"), QStringLiteral("MASI,MASC,MASL,MASV")).split(QLatin1Char('\n'));
  // The first line lists the fields, so 30 lines mean 29 records. Line n is the n-th record and
  // matches max_ar()[n - 1]: rows[9] and max_ar()[8] are both "Код расходов".
  ASSERT_EQ(rows.size(), 30);
  EXPECT_EQ(rows[0], QStringLiteral("MASI C(50,0) MASC C(10,0) MASL C(3,0) MASV C(50,0)"));
  EXPECT_EQ(rows[1], QStringLiteral("ППП|rk|3|"));
  EXPECT_EQ(rows[5], QStringLiteral("ЦСР|cst||"));
  EXPECT_EQ(rows[9], QStringLiteral("Код расходов|kod|30|rasdr,rk,cst,cstv,pvid,st,rasddr,dkdr,"));
  EXPECT_EQ(rows[14], QStringLiteral("Сумма(-)|sumk|20|sumst"));
  EXPECT_EQ(rows[20], QStringLiteral("№ документа|ND0|30|"));
  EXPECT_EQ(rows[21], QStringLiteral("Дата документа|DD0|10|"));
  EXPECT_EQ(rows[29], QStringLiteral("Тип учреждения|tip_u|20|"));
  // The form has gone; the table in memory stays, the editor's captions with it.
  ASSERT_EQ(max_ar().size(), 33u);
  EXPECT_EQ(max_ar()[8].masi, QStringLiteral("Код расходов"));
  // 33 entries in memory against 29 in the file: the last four, 29 to 32, have neither a caption
  // nor a field name and are not written.
  for (size_t i = 29; i < 33; ++i) EXPECT_TRUE(max_ar()[i].masi.isEmpty() && max_ar()[i].masc.isEmpty()) << i;
  // The editor's list has the same numbering as the table: index 19 is the twentieth record,
  // rows[20] above.
  EXPECT_EQ(editorKeywords()[19].field, QStringLiteral("ND0"));
}

TEST(ForImpv, OpeningRebuildsAnOldDescriptionTableAndFillsAnEmptyType) {
  Form st;
  // Each record tries one rule: number 0 is dropped, an empty type becomes "Excel", a record
  // marked deleted is dropped, and a complete one passes unchanged. The pattern of number 4 has to
  // survive the change from 18 to 19 fields.
  setv(st, {{0, QStringLiteral("Без номера"), QStringLiteral("Word"), {}},
            {4, QStringLiteral("Выписка"), QString(), QStringLiteral("ВЫПИСКА1"), false, QStringLiteral("120211510 140110***")},
            {5, QStringLiteral("Удалённая"), QStringLiteral("Excel"), {}, true},
            {7, QStringLiteral("Платёжки"), QStringLiteral("Word"), QStringLiteral("П1")}},
       18);
  { auto f = st.open(); }
  const QString expect = QStringLiteral(
      "IDENT N(10,0) VID C(254,0) BEGROW N(4,0) BEGCOL N(4,0) BEGKEY C(250,0) ENDROW N(4,0) ENDCOL N(4,0) ENDKEY C(250,0) "
      "TIPF C(10,0) KODF C(10,0) RASDEL C(1,0) NDNK C(24,0) KODBK C(30,0) DKD C(50,0) CHET C(14,0) PERIOD C(20,0) "
      "DPROC C(20,0) DAT1 D(8,0) DAT2 D(8,0)\n"
      "4|Выписка|3|0||0|0|Итого|Excel|ВЫПИСКА1||120211510 140110***|||||||\n"
      "7|Платёжки|3|0||0|0|Итого|Word|П1|||||||||");
  // The Python reader prints None for an empty date, here DAT1 and DAT2. Replacing it leaves a row
  // of bare separators at the end of each record.
  EXPECT_EQ(dbfread(st.table("xl_setv.dbf")).replace(QStringLiteral("None"), QString()), expect);
  // A table in order is left as it is, and a second opening changes nothing.
  const QByteArray before = [&] {
    // Whole bytes are compared, not records: a reader that skips deleted records and ignores the
    // header would miss a change in either.
    QFile f(st.table("xl_setv.dbf"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  { auto f = st.open(); }
  QFile after(st.table("xl_setv.dbf"));
  after.open(QIODevice::ReadOnly);
  EXPECT_EQ(after.readAll(), before);
}

// A forked child plays the other workstation, and two pipes fix the order: the child reports on
// `ready` once it holds the table, the parent opens its form and checks, then a byte on `go` lets
// the child finish.
TEST(ForImpv, UpkeepWaitsWhileAnotherWorkstationHasTheTableOpen) {
  Form st;
  // Both kinds of upkeep are due here, an empty type to fill and a deleted record to remove, so it
  // shows if either was done too early.
  setv(st, {{1, QStringLiteral("Первая"), QString(), {}}, {2, QStringLiteral("Вторая"), QStringLiteral("Word"), {}, true}});
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t pid = fork();
  // The child leaves through _exit() on each path, so it runs no destructor of the Station it
  // shares with the parent and does not go on into the remaining tests.
  if (pid == 0) {
    // The other workstation: its form holds the table open shared.
    auto t = DbfTable::open(st.table("xl_setv.dbf"), OpenMode::Shared);
    char c = 1;
    if (write(ready[1], &c, 1) != 1) _exit(1);
    if (read(go[0], &c, 1) != 1) _exit(1);
    // Checked after the parent's form has come and gone: 0 means the child still counts two
    // records, 2 that the table changed under it, and 1 that a pipe failed.
    _exit(t->recordCount() == 2 ? 0 : 2);
  }
  char c = 0;
  // Blocks until the child has the table open; without it the form could get there first and do
  // its upkeep undisturbed.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  {
    auto f = st.open();
    // Both forms work: this one lists what the table holds.
    EXPECT_EQ(shownIdents(*f), QStringList{QStringLiteral("1")});
    ASSERT_EQ(st.ui.texts().size(), 1);
    EXPECT_TRUE(st.ui.texts()[0].contains(QStringLiteral("открыта на другой станции"))) << st.ui.texts()[0].toStdString();
  }
  // Nothing changed while the other workstation held it: the row marked deleted is still there.
  EXPECT_EQ(dbfread(st.table("xl_setv.dbf"), QStringLiteral("IDENT,TIPF")).section('\n', 1), QStringLiteral("1|"));
  // dbfread leaves out deleted records, so the line above would look the same after a removal. The
  // raw count of 2 proves that the marked record is still in the file.
  EXPECT_EQ(DbfTable::open(st.table("xl_setv.dbf"), OpenMode::ReadOnly)->recordCount(), 2u);
  ASSERT_EQ(write(go[1], &c, 1), 1);
  int status = 0;
  // Waiting for the exit also makes sure the child's hold on the table has ended before the form
  // is opened again below.
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
  // Drops the message of the first opening, so that the empty list below speaks for the second
  // one, which is free to fill "Excel" and remove the deleted record.
  st.ui.clear();
  { auto f = st.open(); }
  EXPECT_TRUE(st.ui.texts().isEmpty());
  EXPECT_EQ(dbfread(st.table("xl_setv.dbf"), QStringLiteral("IDENT,TIPF")).section('\n', 1), QStringLiteral("1|Excel"));
}

// Two independent choices make up the tail of the grid: the code in vvvkrn decides whether the two
// date columns appear (with 1032 and 1035, not with 1033 or an empty code), and mgrbrw decides
// whether the last column is the account or the correspondence.
TEST(ForImpv, GridColumnsFollowTheBudgetCodeAndTheCaller) {
  struct Case {
    const char* krn;
    const char* brw;
    QStringList tail;
  };
  const QStringList head{QStringLiteral("№"), QStringLiteral("Наименование документа"), QStringLiteral("Тип документа"),
                         QStringLiteral("Код формы"), QStringLiteral("Период записи"), QStringLiteral("Процедура")};
  const QStringList dates{QStringLiteral("Дата начала"), QStringLiteral("Дата окончания")};
  const QStringList codes{QStringLiteral("Код доходов"), QStringLiteral("Доп. класс. доxодов")};
  const QString corr = QStringLiteral("Корреспонденция"), acc = QStringLiteral("Код счета");
  const std::vector<Case> cases{{"", "", codes + QStringList{corr}},
                                {"1032", "", dates + codes + QStringList{corr}},
                                {"1035", "kgf2", dates + codes + QStringList{acc}},
                                {"1033", "kgf2", codes + QStringList{acc}}};
  for (const Case& c : cases) {
    // A new station for each case, ahead of the two assignments, since its constructor empties
    // mgrbrw. The columns are compared after an opening that follows both settings.
    Form st;
    setv(st, {{1, QStringLiteral("Первая"), QStringLiteral("Excel"), {}}});
    shell::vvvkrn = QString::fromLatin1(c.krn);
    shell::mgrbrw = QString::fromLatin1(c.brw);
    auto f = st.open();
    EXPECT_EQ(headers(*f), head + c.tail) << c.krn << c.brw;
    // A non-empty caller name expects the field chet at the end, an empty one ndnk, so the field
    // behind the column is checked as well as its caption.
    EXPECT_EQ(f->columnFields().last(), QString::fromLatin1(*c.brw ? "chet" : "ndnk"));
  }
}

TEST(ForImpv, ADropDownCellStoresTheChosenEntry) {
  Form st;
  setv(st, {{1, QStringLiteral("Первая"), QStringLiteral("Excel"), {}}, {2, QStringLiteral("Вторая"), QStringLiteral("Excel"), {}}});
  auto f = st.open();
  const int column = f->columnFields().indexOf(QStringLiteral("dproc"));
  f->grid->setFocus();
  f->grid->setCurrentIndex(f->model()->index(1, column));
  ui::pressKey(f->grid, Qt::Key_F2);
  // The combo box is the cell's editor and comes into being with F2, so a null here means that the
  // column did not open for editing.
  auto* combo = f->grid->findChild<shell::mycombobox*>();
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->itemText(0), QString());
  ui::pressKey(combo, Qt::Key_Down);
  // The file is read while the combo box is still open: one Down moves from the blank entry to
  // Plat_rtf(1), and the choice is stored without leaving the cell. Record 1 stays empty, which
  // shows that the current row, index 1, was the one written.
  EXPECT_EQ(dbfread(st.table("xl_setv.dbf"), QStringLiteral("IDENT,DPROC")).section('\n', 1),
            QStringLiteral("1|\n2|Plat_rtf(1)"));
}

// Six records leave two revenue codes: the repeated 18210102010011000120 comes once, the code
// starting with 000, the one ending in 110 and the deleted one are missing. The additional codes
// come from the same surviving records, so "Я", "Ц" and "Ж" drop out with them.
TEST(ForImpv, ListsOfRevenueCodesAndAccountsFromTheClassifiers) {
  Form st;
  classifier(st, "tsp2n.dbf", {QStringLiteral("rasd"), QStringLiteral("dkd")},
             {{QStringLiteral("18210102010011000120"), QStringLiteral("Б")},
              {QStringLiteral("00010102010011000120"), QStringLiteral("Я")},
              {QStringLiteral("04811201010016000120"), QStringLiteral("А")},
              {QStringLiteral("18210102010011000110"), QStringLiteral("Ц")},
              {QStringLiteral("18210102010011000120"), QStringLiteral("Ё")},
              {QStringLiteral("90011105013050000120"), QStringLiteral("Ж")}},
             {false, false, false, false, false, true});
  classifier(st, "tsp4.dbf", {QStringLiteral("nd"), QStringLiteral("nk"), QStringLiteral("vo")},
             {{QStringLiteral("120211510"), QStringLiteral("140110171")},
              {QStringLiteral("020211511"), QStringLiteral("130302730")},
              {QStringLiteral("1205115103"), QStringLiteral("1101")}});
  auto t2n = DbfTable::open(st.file("tsp2n.dbf"), OpenMode::Shared);
  EXPECT_EQ(revenueCodes(*t2n), (QStringList{QStringLiteral("04811201010016000120"), QStringLiteral("18210102010011000120")}));
  // The system's order: "Ё" before "А".
  EXPECT_EQ(additionalCodes(*t2n), (QStringList{QStringLiteral("Ё"), QStringLiteral("А"), QStringLiteral("Б")}));
  auto t4 = DbfTable::open(st.file("tsp4.dbf"), OpenMode::Shared);
  // The seventh to ninth digits become zeros and what follows is kept: 120211510 gives 120211000,
  // and the ten-digit 1205115103 gives 1205110003. No account of the nk field appears in the list.
  EXPECT_EQ(accountPatterns(*t4), (QStringList{QStringLiteral("020211000"), QStringLiteral("120211000"), QStringLiteral("1205110003")}));

  // The drop-down of the grid offers them.
  shell::mgrbrw = QStringLiteral("kgf2");
  setv(st, {{1, QStringLiteral("Первая"), QStringLiteral("Excel"), {}}});
  auto f = st.open();
  f->grid->setFocus();
  f->grid->setCurrentIndex(f->model()->index(0, f->columnFields().indexOf(QStringLiteral("kodbk"))));
  ui::pressKey(f->grid, Qt::Key_F2);
  auto* combo = f->grid->findChild<shell::mycombobox*>();
  ASSERT_NE(combo, nullptr);
  // Entry 1 is the second code of revenueCodes() above, after 04811201010016000120.
  EXPECT_EQ(combo->itemText(1), QStringLiteral("18210102010011000120"));
}

// The flag switches between two ways of grouping the same eight records. The lists are compared
// with their order, so a change of sorting fails here just as a missing pattern does.
TEST(ForImpv, CorrespondencePatternsByKindOfBudget) {
  Form st;
  classifier(st, "tsp4.dbf", {QStringLiteral("nd"), QStringLiteral("nk"), QStringLiteral("vo")},
             {{QStringLiteral("120211510"), QStringLiteral("140110171"), QString()},
              {QStringLiteral("120211510"), QStringLiteral("140110610"), QString()},
              {QStringLiteral("120211830"), QStringLiteral("140110666"), QString()},
              {QStringLiteral("120211560"), QStringLiteral("130302730"), QString()},
              {QStringLiteral("121002560"), QStringLiteral("120511000"), QStringLiteral("перечисл")},
              {QStringLiteral("120511000"), QStringLiteral("140141000"), QString()},
              {QStringLiteral("120211120"), QStringLiteral("140110120"), QStringLiteral("Аренда земли")},
              {QStringLiteral("120211121"), QStringLiteral("140110121"), QStringLiteral("аренда")}});
  auto t = DbfTable::open(st.file("tsp4.dbf"), OpenMode::Shared);
  // Without the flag the last three digits are masked on both sides, which folds five records into
  // "120211*** 140110***". The pair 120211510 also gets a line of its own that keeps the debit
  // account whole. An asterisk sorts before digits, so the masked line precedes it.
  EXPECT_EQ(correspondencePatterns(*t, false),
            (QStringList{QStringLiteral("120211*** 130302***"), QStringLiteral("120211*** 140110***"),
                         QStringLiteral("120211510 140110***"), QStringLiteral("120511*** 140141***"),
                         QStringLiteral("121002*** 120511***")}));
  // With the flag some accounts stay whole, such as 120211560 and 120211830, and the list comes in
  // groups instead of one sorted run. The vo text takes part here: "Аренда земли" and "аренда"
  // both put their pairs into the leading group.
  EXPECT_EQ(correspondencePatterns(*t, true),
            (QStringList{// leases, whatever the letter case
                         QStringLiteral("120211120 140110120"), QStringLiteral("120211121 140110121"),
                         // the rest, with a capital "Аренда" among them
                         QStringLiteral("120211*** 140110***"), QStringLiteral("120211560 130302730"),
                         QStringLiteral("120211830 140110666"),
                         QStringLiteral("120511*** 140141***"), QStringLiteral("121002560 120511***"),
                         // transfers, then their returns
                         QStringLiteral("121002*** 1205*****"), QStringLiteral("1205***** 140141***")}));
}

TEST(ForImpv, TypeFilterAndAddingADescription) {
  Form st;
  // "Word " with a trailing blank must pass the Word filter and "WordX" must not: the type is
  // compared whole, after trimming.
  setv(st, {{1, QStringLiteral("Таблица"), QStringLiteral("Excel"), QStringLiteral("Ф1")},
            {2, QStringLiteral("Документ"), QStringLiteral("Word "), QStringLiteral("Ф2")},
            {3, QStringLiteral("Смесь"), QStringLiteral("WordX"), {}}});
  auto f = st.open();
  std::vector<std::tuple<int, QString, QString>> opened;
  // Replaces the opening of the editor by a recorder. The arguments are the description number, 0
  // for a new one, then the type and the form code offered to it.
  f->openEditor = [&](int n, const QString& type, const QString& kodf) { opened.emplace_back(n, type, kodf); };

  // With no type chosen the button asks for one and opens no editor, even though rows are shown.
  click(f->add_but);
  ASSERT_EQ(st.ui.questions().size(), 1u);
  EXPECT_EQ(st.ui.last().text, QStringLiteral("Выберите тип документа из списка в левом нижнем углу"));
  EXPECT_EQ(st.ui.last().title, QStringLiteral("Прерывание"));
  EXPECT_TRUE(opened.empty());

  pickPosition(*f, 1);
  EXPECT_EQ(shownIdents(*f), QStringList{QStringLiteral("2")});
  // Filtering moves the choice to the first row left, number 2. The add button then takes the type
  // from the filter and the form code "Ф2" from that row.
  EXPECT_EQ(f->nastr_id, 2);
  click(f->add_but);
  // A double click on the name edits the description of that row.
  const QRect cell = f->grid->visualRect(f->model()->index(0, 1));
  // The view accepts a double click on the cell that was pressed before it, so the press and
  // release have to come first. The rectangle is in viewport coordinates, hence the viewport as
  // receiver.
  for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick}) {
    QMouseEvent e(t, cell.center(), f->grid->viewport()->mapToGlobal(cell.center()), Qt::LeftButton,
                  t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f->grid->viewport(), &e);
  }
  // A double click on the type list removes the filter, and number 3, whose type fits neither
  // position, is listed again.
  doubleClick(f->Combo1);
  EXPECT_EQ(shownIdents(*f), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));

  // "Excel" over a filter that shows nothing: the chosen type, no form code.
  setv(st, {{2, QStringLiteral("Документ"), QStringLiteral("Word"), QStringLiteral("Ф2")}});
  auto g = st.open();
  g->openEditor = f->openEditor;
  pickPosition(*g, 2);
  EXPECT_EQ(g->model()->rowCount(), 0);
  click(g->add_but);
  // Three calls in order: the new Word description, the double-clicked number 2, and the new Excel
  // one. The refused click at the start added none.
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[0], std::make_tuple(0, QStringLiteral("Word"), QStringLiteral("Ф2")));
  EXPECT_EQ(opened[1], std::make_tuple(2, QStringLiteral("Word"), QStringLiteral("Ф2")));
  EXPECT_EQ(opened[2], std::make_tuple(0, QStringLiteral("Excel"), QString()));
}

TEST(ForImpv, DeleteTakesTheRowAndItsOwnMapOnly) {
  Form st;
  setv(st, {{3, QStringLiteral("Первая"), QStringLiteral("Excel"), {}}, {4, QStringLiteral("Вторая"), QStringLiteral("Excel"), {}}});
  ensureTable(st.table("xl_compv.dbf"), xlCompvFields());
  // Two map rows for number 3 and one for number 4, pointing at different columns, so the rows
  // left at the end tell whose map was removed.
  storeSetvMap(st.table("xl_compv.dbf"), 3, {MapRow{3, 1, QStringLiteral("ППП"), 1, {}, {}}, MapRow{3, 2, QStringLiteral("ЦСР"), 2, {}, {}}});
  storeSetvMap(st.table("xl_compv.dbf"), 4, {MapRow{4, 1, QStringLiteral("ППП"), 5, {}, {}}});
  auto f = st.open();
  // No description has been chosen yet, but the question below names 'Первая': the button works on
  // the current row of the grid, not on nastr_id.
  EXPECT_EQ(f->nastr_id, 0);
  st.ui.answer(ui::Answer::No);
  click(f->del_but);
  EXPECT_EQ(st.ui.last().text, QStringLiteral("Удалить настройки отчета 'Первая'?"));
  EXPECT_EQ(shownIdents(*f), (QStringList{QStringLiteral("3"), QStringLiteral("4")}));
  st.ui.answer(ui::Answer::Yes);
  click(f->del_but);
  EXPECT_EQ(f->nastr_id, 0);
  EXPECT_EQ(shownIdents(*f), QStringList{QStringLiteral("4")});
  // A widget can have the focus only while its window is active, which a test display may not
  // grant, so the focus is demanded just when the window is active.
  EXPECT_TRUE(f->grid->hasFocus() || !f->isActiveWindow());
  EXPECT_EQ(dbfread(st.table("xl_setv.dbf"), QStringLiteral("IDENT")).section('\n', 1), QStringLiteral("4"));
  // Unlike the base import form, deleting here also removes the map of the description; "4|5" is
  // the row of number 4, untouched.
  EXPECT_EQ(dbfread(st.table("xl_compv.dbf"), QStringLiteral("SET_ID,COL_NUM")).section('\n', 1), QStringLiteral("4|5"));
}

TEST(ForImpv, SaveSettingsButtonKeepsTheLayoutBesideTheRegisterImportsValues) {
  Form st;
  setv(st, {{1, QStringLiteral("Первая"), QStringLiteral("Excel"), {}}, {2, QStringLiteral("Вторая"), QStringLiteral("Word"), {}}});
  const QString mem = st.ws("for_impv.mem");
  {
    VarStore other;
    // A variable of another form under the same prefix, put into the file beforehand. It must
    // still be there after saving, so the button has to merge its values into the file.
    other.set(QStringLiteral("s_for_impv_ch1"), 0);
    saveMem(mem, QStringLiteral("s_for_impv_*"), other);
  }
  {
    auto f = st.open();
    f->resize(940, 460);
    pickPosition(*f, 2);
    typePath(*f, QStringLiteral("C:\\in\\выписка.xls"));
    f->Check1->setChecked(true);
    // Check1 goes on first and Check2 after it, yet the file is expected to hold .F. and .T.: the
    // two do not stay on together.
    f->Check2->setChecked(true);
    f->grid->setColumnWidth(1, 222);
    // Qt counts sections from 0, the saved names and orders from 1. Moving section 3 to the front
    // gives column4order=1 and pushes the first column to column1order=2; the 222 of section 1 is
    // stored as column2width.
    f->grid->horizontalHeader()->moveSection(3, 0);
    click(f->Bcust);
    EXPECT_EQ(st.ui.shown().back().text, QStringLiteral("Выполнено сохранение параметров для выбора по умолчанию"));
  }
  const QStringList values = saved(mem);
  for (const char* v : {"s_for_impv_ch1=0", "s_for_impv_check1=.F.", "s_for_impv_check2=.T.", "s_for_impv_combo1=2",
                        "s_for_impv_path_txt=C:\\in\\выписка.xls", "s_for_impv_thisformwidth=940", "s_for_impv_column2width=222",
                        "s_for_impv_column4order=1", "s_for_impv_column1order=2"})
    EXPECT_TRUE(values.contains(QString::fromUtf8(v))) << v << " in " << values.join(' ').toStdString();

  {
    auto f = st.open();
    EXPECT_EQ(f->size(), QSize(940, 460));
    EXPECT_EQ(f->Combo1->currentText(), QStringLiteral("Excel"));
    EXPECT_EQ(shownIdents(*f), QStringList{QStringLiteral("1")});
    EXPECT_EQ(f->path_txt->text(), QStringLiteral("C:\\in\\выписка.xls"));
    EXPECT_FALSE(f->Check1->isChecked());
    EXPECT_TRUE(f->Check2->isChecked());
    EXPECT_EQ(f->grid->columnWidth(1), 222);
    EXPECT_EQ(f->grid->horizontalHeader()->logicalIndex(0), 3);
    st.ui.clear();
    // The right button on the same control deletes the file. A second right click finds nothing to
    // delete and stays silent, which is why the list of messages is emptied before both.
    rightClick(f->Bcust);
    EXPECT_EQ(st.ui.shown().back().text, QStringLiteral(" Удалён файл ") + mem);
    EXPECT_FALSE(QFile::exists(mem));
    st.ui.clear();
    rightClick(f->Bcust);
    EXPECT_TRUE(st.ui.shown().empty());
  }
  // Without the file the designed layout returns.
  auto f = st.open();
  // The form that deleted the file was closed just before. Had its closing written the layout
  // again, the Excel filter would return and one row would show instead of two.
  EXPECT_EQ(f->Combo1->currentIndex(), -1);
  EXPECT_EQ(f->model()->rowCount(), 2);
}

TEST(ForImpv, OptionsFileOfTheParentBaseFolder) {
  Form st;
  QDir().mkpath(st.dir.path() + QStringLiteral("/B2024"));
  shell::puth01 = st.dir.path() + QStringLiteral("/B2024/");
  const QString options = st.dir.path() + QStringLiteral("/B2024/B20241.mem");
  // The options file takes its name from the folder in puth01, followed by "1.mem": B2024/ gives
  // B2024/B20241.mem.
  EXPECT_EQ(optionsFile(), options);
  {
    VarStore v;
    v.set(QStringLiteral("mtusputexp"), QStringLiteral("C:\\b\\old.xls"));
    v.set(QStringLiteral("mtusch3"), true);
    v.set(QStringLiteral("mtusch4"), false);
    v.set(QStringLiteral("mtuskol"), 7);
    saveMem(options, QStringLiteral("mtus*"), v);
  }
  // The statement editor's own setting of the same prefix keeps its value.
  VarStore::global().set(QStringLiteral("mtuskol"), 1);
  // Must precede the opening. With this value Check3 and Check4 still show what the options file
  // holds but cannot be changed; with "2" further down Check3 is enabled.
  shell::vidbud = QStringLiteral("1");
  {
    auto f = st.open();
    EXPECT_EQ(f->path_txt->text(), QStringLiteral("C:\\b\\old.xls"));
    EXPECT_TRUE(f->Check3->isChecked());
    EXPECT_FALSE(f->Check3->isEnabled());
    EXPECT_FALSE(f->Check4->isChecked());
    EXPECT_FALSE(f->Check4->isEnabled());
    // The file says 7 and the store says 1: opening the form must not load the whole prefix into
    // the global store.
    EXPECT_EQ(VarStore::global().get(QStringLiteral("mtuskol")).number().toInt64(), 1);
    typePath(*f, QStringLiteral("C:\\b\\new.docx"));
  }
  // Closing the form wrote the typed path. The options file ends up with the form's three
  // variables and mtuskol is gone from it, while the layout file above keeps foreign entries.
  EXPECT_EQ(saved(options), (QStringList{QStringLiteral("mtusch3=.T."), QStringLiteral("mtusch4=.F."),
                                         QStringLiteral("mtusputexp=C:\\b\\new.docx")}));
  // A layout file that holds a path shows it instead.
  {
    VarStore v;
    v.set(QStringLiteral("s_for_impv_path_txt"), QStringLiteral("C:\\ws\\layout.xls"));
    saveMem(st.ws("for_impv.mem"), QStringLiteral("s_for_impv_*"), v);
  }
  shell::vidbud = QStringLiteral("2");
  auto f = st.open();
  // Both files now hold a path, and the layout file's wins over C:\b\new.docx of the options file.
  EXPECT_EQ(f->path_txt->text(), QStringLiteral("C:\\ws\\layout.xls"));
  EXPECT_TRUE(f->Check3->isEnabled());
  doubleClick(f->path_txt);
  EXPECT_TRUE(f->path_txt->text().isEmpty());
}

TEST(ForImpv, ImportHandsTheFormToTheRunAndRunsFromTheRegistry) {
  Form st;
  setv(st, {{1, QStringLiteral("Первая"), QStringLiteral("Excel"), {}}});
  {
    auto f = st.open();
    // With no import run set, the button reports this and the form stays open.
    click(f->Command2);
    EXPECT_EQ(st.ui.last().text, QStringLiteral("Импорт по описанию не подключён."));
    EXPECT_FALSE(f->released());
    int runs = 0;
    // The run is a setting of the whole process, and this one refers to the local `runs`. The
    // previous run is therefore kept and put back before the block ends.
    const ImportRun before = setImportRun([&](ForImpv& form) {
      ++runs;
      EXPECT_EQ(form.outalias, QStringLiteral("q_vip"));
      form.release();
    });
    click(f->Command2);
    EXPECT_EQ(runs, 1);
    // It is the run that released the form, through the reference handed to it; the button alone
    // left it open a few lines earlier.
    EXPECT_TRUE(f->released());
    setImportRun(before);
  }
  auto f = st.open();
  // Esc in a name being typed only drops the typing.
  const QModelIndex name = f->model()->index(0, f->columnFields().indexOf(QStringLiteral("vid")));
  const QString stored = f->model()->displayText(0, name.column());
  f->grid->setFocus();
  f->grid->setCurrentIndex(name);
  f->grid->edit(name);
  auto* editor = qobject_cast<QLineEdit*>(f->grid->indexWidget(name));
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("Набрано"));
  // Esc goes to the cell's editor: it ends the typing, the stored name stays and the form remains
  // open. The same key on the grid closes the form.
  ui::pressKey(editor, Qt::Key_Escape);
  EXPECT_FALSE(f->released());
  EXPECT_EQ(f->model()->displayText(0, name.column()), stored);
  // Wipes the Esc recorded from the editor, so that the check at the end can be met by the key
  // pressed on the grid alone.
  ui::setLastKey(0);
  ui::pressKey(f->grid, Qt::Key_Escape);
  EXPECT_TRUE(f->released());
  EXPECT_EQ(ui::lastKey(), ui::key::Esc);
  registerForImpv();
  EXPECT_TRUE(shell::Commands::instance().has(QStringLiteral("for_impv")));
}

}  // namespace
}  // namespace orve::import::test
