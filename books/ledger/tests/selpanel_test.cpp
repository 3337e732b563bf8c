// The selection panel of the books form: report date and period, unit and decimals, the code
// tree from a month's ledger file and the statement opening balances, the organisation tree
// from the postings of a period, node clicks, "Исключить" and the clear button.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QTabWidget>

#include "books/ledger/formot1.h"
#include "books/ledger/selpanel.h"
#include "books/ledger/codesel.h"
#include "platform/expr/expr.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/calendar.h"
#include "platform/ui/events.h"
#include "platform/ui/interaction.h"
#include "refdata/classifiers.h"
#include "shell/state.h"
#include "statement/posting.h"

namespace orve::books {
namespace {

using Fields = std::initializer_list<std::pair<const char*, Value>>;

// Appends one row: fields not listed keep the blank record's value. With deleted set, the row is
// still written but carries the deletion mark, which is how the fixtures make rows that a reader
// has to skip.
void put(DbfTable& t, Fields f, bool deleted = false) {
  DbfRecord r = t.blank();
  for (const auto& [n, v] : f) r.set(QLatin1String(n), v);
  r.setDeleted(deleted);
  t.append(r);
}

// Creates an empty table named after a classifier, with the field layout taken from the classifier
// description, so fixture rows are checked against the real layout. The name must be one that
// findClassifier knows, because its result is dereferenced at once.
std::unique_ptr<DbfTable> classifier(const test::TempDir& db, const char* name) {
  return DbfTable::create(db.file(QString::fromLatin1(name) + QStringLiteral(".dbf")),
                          refdata::findClassifier(QString::fromLatin1(name))->fields);
}

// Pads on the right with blanks, counting characters and not bytes, so Cyrillic text gets the
// right width. A string already longer than n is returned uncut, so a part that is too long makes
// a longer key and not a truncated one.
QString pad(const QString& s, int n) { return s.leftJustified(n, QLatin1Char(' ')); }

// A database and workstation folder, the form over them; the opening's ledger run is counted.
struct Panel {
  // The folders are declared first and so are destroyed last, after the form that uses their
  // files. The scripted interaction likewise outlives the scope object that refers to it.
  test::TempDir db, station;
  ui::ScriptedInteraction ui;
  ui::ScopedInteraction scope{ui};
  std::unique_ptr<ui::Form> form;
  Frame f;
  SelectionPanel* p = nullptr;
  int runs = 0;
  QStringList seen;  // mgrbrw and ccmyu during each run

  // Writes the few tables an opening needs, then sets the shell state. That state is global to the
  // process, so it is set anew for each Panel; a test that needs another value must assign it
  // after the construction and before open().
  explicit Panel(const char* year = "2024", const char* grmes = "03") {
    QDir(db.path()).mkpath(QStringLiteral("ispol"));
    DbfTable::create(db.file("td01.dbf"), statement::td01Fields());
    classifier(db, "bsporg1");
    shell::puth = db.path();
    shell::dfoxus = station.path();
    shell::grgod = QString::fromLatin1(year);
    shell::grmes = QString::fromLatin1(grmes);
    shell::kolscst = 10;
    shell::vidbud = QStringLiteral("1");
    shell::grparol = QString();
    shell::vvvkrn = QString();
    shell::vvvkar = 0;
    shell::vvvbud = 1;
    shell::chet_akk1 = QStringLiteral("1 402 01 900 ");
    // Stands in for the ledger run, so that no ledger is computed. The lambda captures this and
    // the variable is global, which is why the destructor has to empty it before the Panel goes
    // away.
    silentLedger = [this] {
      ++runs;
      // The two globals are noted as they stand while the run is in progress, since the opening
      // changes mgrbrw again afterwards and a later look would miss it.
      seen << shell::mgrbrw.get() + QLatin1Char('/') + ccmyu.get();
      if (treeRebuildHook) treeRebuildHook();  // as after a write of the ledger file
    };
  }
  // Closing comes first, while the replaced ledger run still exists. The form may already be gone
  // if the test called close() itself, hence the check.
  ~Panel() {
    if (form) close();
    silentLedger = nullptr;
  }
  // Builds and opens the frame in the form, then looks up the panel, which has to be there by
  // then. The assertion only leaves this method, not the calling test, so after a failure p is
  // still null in the caller.
  void open() {
    form = std::make_unique<ui::Form>(QStringLiteral("formot1"), QString::fromUtf8(kFormCaption));
    f = buildFrame(*form);
    openFrame(f);
    p = panelOf(f);
    ASSERT_NE(p, nullptr);
  }
  // The frame is closed while its widgets still exist and the form is destroyed after that.
  // Clearing p keeps a test from reaching a widget of the old form; open() may then be called
  // again on the same Panel.
  void close() {
    closeFrame(f);
    form.reset();
    p = nullptr;
  }
};

// Entry N of the list means the end of month N, though its caption gives the first day of the next
// month: entry 1 reads " на 1 февраля" and stands for January. Closing needs entry 12.
// Optiongroup5 also needs working month 12 and an existing ispol/kg13.dbf, so each of the first
// three cases differs from another in just one condition.
TEST(SelectionPanel, ReportDateListSetsMonthDatesAndClosingRules) {
  struct Case {
    const char* year;
    const char* grmes;
    int entry;
    bool kg13;
    const char* m2;
    QDate rdv;
    bool closing, option5;
  } cases[] = {
      {"2024", "12", 12, true, "12", QDate(2024, 12, 31), true, true},
      {"2024", "03", 12, true, "12", QDate(2024, 12, 31), true, false},  // working month not December
      {"2024", "12", 12, false, "12", QDate(2024, 12, 31), true, false},
      {"2024", "12", 2, true, "02", QDate(2024, 2, 29), false, false},
      {"2023", "12", 2, true, "02", QDate(2023, 2, 28), false, false},
      {"2023", "12", 4, true, "04", QDate(2023, 4, 30), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    Panel x(c.year, c.grmes);
    // The thirteenth ledger file is made before the opening and stays empty: its existence is what
    // separates the first case from the third.
    if (c.kg13) DbfTable::create(x.db.file("ispol/kg13.dbf"), ledger::ledgerFields());
    x.open();
    EXPECT_EQ(x.p->combo1->toolTip(), "Дата отчета");
    EXPECT_EQ(x.p->combo1->count(), 12);
    EXPECT_EQ(x.p->combo1->itemText(0), " на 1 февраля");
    // The list opens on the working month: "03" gives index 2, "12" gives index 11. In the cases
    // with "12" and entry 12 the wanted entry is therefore already current, and setting it
    // directly would emit no change signal.
    EXPECT_EQ(x.p->combo1->currentIndex(), QString::fromLatin1(c.grmes).toInt() - 1);
    x.p->combo1->setCurrentIndex(c.entry == 1 ? 1 : 0);  // another entry first, so the choice is a change
    x.p->combo1->setCurrentIndex(c.entry - 1);
    EXPECT_EQ(m2.get(), c.m2);
    // The report date is the last day of the chosen month, so entry 2 gives the 29th in 2024 and
    // the 28th in 2023. The period runs from 1 January of that year to the same last day.
    EXPECT_EQ(shell::rdv.get(), c.rdv);
    EXPECT_EQ(kdr.get(), c.rdv);
    EXPECT_EQ(ndr.get(), QDate(c.rdv.year(), 1, 1));
    EXPECT_EQ(x.p->kdrBox->text(), c.rdv.toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(x.p->ndrBox->text(), QStringLiteral("01.01.") + QString::fromLatin1(c.year));
    EXPECT_EQ(x.f.closing->isEnabled(), c.closing);
    EXPECT_EQ(x.f.optiongroup5->isEnabled(), c.option5);
    // For December the two month words fall in different years: m3 is the month of the report date
    // as captioned, "января", and m4 is the month that is closed, "декабрь".
    if (c.entry == 12) {
      EXPECT_EQ(m3.get(), "января");
      EXPECT_EQ(m4.get(), "декабрь");
    }
  }
}

// With vvvkrn "1032" the end of the period is not taken from the list but from the postings: the
// latest dv among rows that are not deleted and have a revenue code in rasdd or rasdd1. Of the
// four rows that leaves 10 May and 20 May, so 20 May wins.
TEST(SelectionPanel, Budget1032ReportsUpToItsLatestRevenuePosting) {
  Panel x;
  {
    auto td = DbfTable::open(x.db.file("td01.dbf"));
    put(*td, {{"dv", QDate(2024, 5, 10)}, {"rasdd", "18210102010011000110"}, {"sumst", Decimal::fromInt(1)}});
    // The code stands in rasdd1 only, on the later of the two valid dates, so a search that looked
    // at rasdd alone would give 10 May.
    put(*td, {{"dv", QDate(2024, 5, 20)}, {"rasdd1", "18210102010011000110"}, {"sumst", Decimal::fromInt(1)}});
    put(*td, {{"dv", QDate(2024, 6, 1)}, {"rasdd", "18210102010011000110"}}, true);  // deleted
    put(*td, {{"dv", QDate(2024, 7, 1)}, {"rasdr", "0104"}});                          // no revenue code
  }
  // Set after the Panel is built, because its constructor empties vvvkrn, and before the opening,
  // which already has to work out the date.
  shell::vvvkrn = QStringLiteral("1032");
  x.open();
  EXPECT_EQ(kdr.get(), QDate(2024, 5, 20));
  // Choosing January still moves the report date to 31 January, while the end of the period stays
  // at the latest posting.
  x.p->combo1->setCurrentIndex(0);
  EXPECT_EQ(kdr.get(), QDate(2024, 5, 20));
  EXPECT_EQ(shell::rdv.get(), QDate(2024, 1, 31));
  x.close();

  // A second database with an empty td01: with no posting to take a date from, kdr becomes an
  // invalid date and not the end of the month.
  Panel none;
  shell::vvvkrn = QStringLiteral("1032");
  none.open();
  EXPECT_FALSE(kdr.get().isValid());
  // An empty date may be shown as nothing or as bare separators, so the dots and blanks are taken
  // out before the comparison.
  EXPECT_TRUE(none.p->kdrBox->text().remove(QLatin1Char('.')).trimmed().isEmpty());
}

// Esc leaves the books form as its "Выход" does, from a box of the selection panel.
TEST(SelectionPanel, EscLeavesTheFormAsItsExitDoes) {
  Panel x;
  x.open();
  // The form has to be shown and active for the box to take the focus and receive the key.
  ui::showActive(*x.form);
  x.p->ndrBox->setFocus();
  ui::pressKey(x.p->ndrBox, Qt::Key_Escape);
  EXPECT_TRUE(x.form->released());
}

TEST(SelectionPanel, UnitDecimalsAndTheCalendarOfTheDateBoxes) {
  Panel x;
  x.open();
  ASSERT_EQ(x.p->units->objectName(), "Optiongroup2");
  EXPECT_EQ(x.p->units->option(2)->toolTip(), "Единица измерения суммы. ");
  // Option 2 is clicked first and option 1 after it, so both values are reached by a change: the
  // divisor goes to 1000 and back to 1, and the caption text follows it.
  x.p->units->option(2)->click();
  EXPECT_EQ(shell::rub.get(), 1000);
  EXPECT_EQ(prub.get(), "В тыс.руб.");
  x.p->units->option(1)->click();
  EXPECT_EQ(shell::rub.get(), 1);
  EXPECT_EQ(prub.get(), "В рублях");

  // The arrows and typing have different limits. From 4 two steps up end at 5 and not 6, and ten
  // steps down end at 0. A typed value may go up to 99, and after 120 the variable still holds 99.
  QSpinBox* s = x.p->sp2Box;
  EXPECT_EQ(s->toolTip(), "Количество знаков после запятой в сумме.");
  s->setValue(4);
  s->stepBy(1);
  s->stepBy(1);
  EXPECT_EQ(sp2.get(), 5);  // the arrows stop at 5
  s->stepBy(-10);
  EXPECT_EQ(sp2.get(), 0);
  s->setValue(99);  // typed
  EXPECT_EQ(sp2.get(), 99);
  s->setValue(120);
  EXPECT_EQ(sp2.get(), 99);

  // Right click with the calendar closed: it opens on the box's date, which stays.
  ui::closeCalendarWindow();
  // The date is remembered before the click, since opening the calendar must only show it and not
  // write anything back.
  const QDate start = ndr.get();
  QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(2, 2), QPoint(2, 2), Qt::NoModifier);
  QApplication::sendEvent(x.p->ndrBox, &right);
  EXPECT_TRUE(ui::calendarOpen());
  EXPECT_EQ(ndr.get(), start);
  EXPECT_EQ(ui::calendarPicked(), start);
  // A second right click closes it and takes the date picked in between.
  ui::pickInCalendar(QDate(2024, 2, 14));
  QApplication::sendEvent(x.p->ndrBox, &right);
  EXPECT_FALSE(ui::calendarOpen());
  EXPECT_EQ(ndr.get(), QDate(2024, 2, 14));
  EXPECT_EQ(x.p->ndrBox->text(), "14.02.2024");
  // Entering a box while the calendar is open takes its date and closes it.
  QApplication::sendEvent(x.p->kdrBox, &right);
  // The calendar was opened from kdrBox, yet the picked 7 March goes to ndr: the date belongs to
  // the box that is entered next, not to the one that opened the calendar.
  ui::pickInCalendar(QDate(2024, 3, 7));
  QFocusEvent in(QEvent::FocusIn);
  QApplication::sendEvent(x.p->ndrBox, &in);
  EXPECT_FALSE(ui::calendarOpen());
  EXPECT_EQ(ndr.get(), QDate(2024, 3, 7));
  // The calendar is closed by now, so the pick that follows has no box waiting for it. Entering
  // kdrBox must leave its value as it was.
  const QDate before = kdr.get();
  ui::pickInCalendar(QDate(2024, 3, 9));
  QApplication::sendEvent(x.p->kdrBox, &in);  // closed: nothing taken
  EXPECT_EQ(kdr.get(), before);
  // A typed date and an emptied box.
  x.p->kdrBox->setText(QStringLiteral("15.03.2024"));
  // Setting the text from code does not emit editingFinished, so it is emitted by hand to stand
  // for the user leaving the box. Only then is the text turned into a date.
  emit x.p->kdrBox->editingFinished();
  EXPECT_EQ(kdr.get(), QDate(2024, 3, 15));
  x.p->kdrBox->clear();
  emit x.p->kdrBox->editingFinished();
  EXPECT_FALSE(kdr.get().isValid());
}

// ---- code tree

const QString kRevenueCode = QStringLiteral("1 01 02010 01 1000 110");

// Creates the ledger file of one month, ispol/kg<month>.dbf, from rows of ved, vo, bk and ndnk.
// The ispol folder must exist beforehand.
void ledgerRows(const test::TempDir& db, const char* month,
                std::initializer_list<std::tuple<const char*, const char*, const char*, const char*>> rows) {
  auto t = DbfTable::create(db.file(QStringLiteral("ispol/kg") + QLatin1String(month) + QStringLiteral(".dbf")),
                            ledger::ledgerFields());
  for (const auto& [ved, vo, bk, ndnk] : rows) put(*t, {{"ved", ved}, {"vo", vo}, {"bk", bk}, {"ndnk", ndnk}});
}

// Ledger, opening balances and name lists for the code tree. In the ledger vo gives the branch, 1
// revenue, 2 expense and 3 sources, and becomes the first character of the node key. The rows with
// vo 9, "Всего" or "Итого" are there to be left out. The ispol folder and bsporg1 must already
// exist.
void codeFixture(const test::TempDir& db) {
  ledgerRows(db, "03",
             {{"182", "1", "1 01 02010 01 1000 110", "1 210 02 000 1"},
              {"182", "1", "Всего", "1 210 02 000 1"},
              {"802", "2", "0104 0110100190 244  226", "1 401 20 226 1"},
              {"802", "2", "0113 9990000920 853 291", "1 401 20 291 1"},  // a single blank before KOSGU
              {"802", "9", "1 17 01050 05 0000 180", "1 210 02 000 1"},
              {"802", "3", "01 05 02 01 05 0000 510", "1 202 11 510 3"},
              {"802", "1", "1 17 01050 05 0000 180", "Итого по счёту"},
              {"802", "1", "1 17 05050 05 0000 180", "Б 101 00 000 "}});
  auto v = DbfTable::create(db.file("ispol/ved00.dbf"),
                            {DbfField::C("ndnk", 14), DbfField::C("vo", 1), DbfField::C("ved", 3), DbfField::C("bk", 28),
                             DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::N("ost0", 16, 2)});
  // The opening rows differ in their organisation, looked up by nrs and nomb. The account ending
  // in 5 has a named organisation, the one ending in 666 has "-" in korg1, and the one ending in
  // 777 is in no bsporg1 row. Only rows of the first kind are expected in the tree.
  put(*v, {{"ndnk", "1 205 11 000 1"}, {"vo", "1"}, {"bk", "1 08 03010 01 1000 110"}, {"nrs", "40101810000000000005"}, {"nomb", "001"}});
  put(*v, {{"ndnk", "1 205 11 000 1"}, {"vo", "1"}, {"bk", "1 11 05013 05 0000 120"}, {"nrs", "40101810000000000666"}, {"nomb", "001"}});
  put(*v, {{"ndnk", "1 205 11 000 1"}, {"vo", "1"}, {"bk", "1 13 01995 05 0000 130"}, {"nrs", "40101810000000000777"}, {"nomb", "001"}});
  put(*v, {{"ndnk", "Б 101 00 000 "}, {"vo", "1"}, {"bk", "1 14 02053 05 0000 410"}, {"nrs", "40101810000000000005"}, {"nomb", "001"}});
  auto o = DbfTable::open(db.file("bsporg1.dbf"));
  put(*o, {{"nrs", "40101810000000000005"}, {"nomb", "001"}, {"korg", "Плательщик"}});
  put(*o, {{"nrs", "40101810000000000666"}, {"nomb", "001"}, {"korg1", "-"}});
  // The chart is keyed by the first nine digits of the account without blanks: "1 210 02 000 1"
  // gives 1210020001 and then 121002000. Account "1 401 20 291 1" is left out on purpose, to show
  // a failed look-up.
  auto pbch = classifier(db, "pbch");
  put(*pbch, {{"bch", "121002000"}, {"im", "Расчёты с финансовым органом"}});
  put(*pbch, {{"bch", "140120226"}, {"im", "Расходы на услуги"}});
  // Revenue and source names are found by ved followed by the code without blanks: 182 and "1 01
  // 02010 01 1000 110" make 18210102010011000110. For expenses the first five characters of the
  // code, "0104 ", are enough.
  put(*classifier(db, "tsp2n"), {{"rasd", "18210102010011000110"}, {"im", "Налог на доходы физических лиц"}});
  put(*classifier(db, "tsp15"), {{"ist", "80201050201050000510"}, {"im", "Увеличение прочих остатков"}});
  put(*classifier(db, "tsp1n"), {{"rasd", "0104 "}, {"im", "Функционирование администраций"}});
}

// The settings for March with the accumulation switch left at its default. Tests copy the result
// and change one member, so a difference between two trees comes from that member.
CodeTreeSource source(const test::TempDir& db) {
  CodeTreeSource s;
  s.folder = db.path();
  s.month = QStringLiteral("03");
  s.accumulationAccount = QStringLiteral("1 402 01 900 ");
  return s;
}

// Finds a node by its full key, or gives null. The pointer leads into the vector passed in, which
// must therefore outlive it and not be changed; do not pass a temporary.
const ui::TreeNode* findNode(const std::vector<ui::TreeNode>& nodes, const QString& key) {
  for (const ui::TreeNode& n : nodes)
    if (n.key == key) return &n;
  return nullptr;
}

// Builds a code tree key of fixed width: one character for the branch, 14 for the account and 24
// for the code, 39 in all. The code thus starts at position 15, which other tests rely on when
// they cut it out with mid(15).
QString key(const char* kind, const char* account, const QString& code) {
  return QLatin1String(kind) + pad(QString::fromUtf8(account), 14) + pad(code, 24);
}

// The tree has three levels that share one key form: the branch root has a zero account and a zero
// code, an account node has its account with the zero code, and a code node has both filled. A
// node's parent is therefore found by zeroing parts of its key.
TEST(SelectionPanel, CodeTreeFromTheLedgerAndTheOpeningBalances) {
  test::TempDir db;
  QDir(db.path()).mkpath(QStringLiteral("ispol"));
  classifier(db, "bsporg1");
  codeFixture(db);
  const std::vector<ui::TreeNode> nodes = codeTreeRows(source(db));
  QStringList roots;
  for (const ui::TreeNode& n : nodes) {
    // The fixed width holds for the roots and the "_" account list as well, since the click
    // handler cuts the key by position.
    EXPECT_EQ(n.key.size(), 39) << n.key.toStdString();
    EXPECT_FALSE(n.key.contains(QStringLiteral("Всего")));
    EXPECT_FALSE(n.key.contains(QStringLiteral("Итого")));
    EXPECT_FALSE(n.key.startsWith(QStringLiteral("9")));
    if (n.parent.isEmpty()) roots << n.text;
  }
  // The order matters too: the account list comes first, then the branches by number. No root
  // exists for the vo 9 row.
  EXPECT_EQ(roots, QStringList({"_ ПО БЮДЖЕТУ", "1 ДОХОДЫ БЮДЖЕТА", "2 РАСХОДЫ БЮДЖЕТА", "3 ИФДБ"}));
  const QString zero = QString::fromUtf8(kRn0);
  const QString revenueRoot = key("1", kRn0, QString::fromUtf8(kRd0));
  const QString revenueAccount = key("1", "1 210 02 000 1", QString::fromUtf8(kRd0));
  const ui::TreeNode* acc = findNode(nodes, revenueAccount);
  ASSERT_NE(acc, nullptr);
  EXPECT_EQ(acc->parent, revenueRoot);
  EXPECT_EQ(acc->text, "1 210 02 000 1 Расчёты с финансовым органом");
  const ui::TreeNode* rev = findNode(nodes, key("1", "1 210 02 000 1", kRevenueCode));
  ASSERT_NE(rev, nullptr);
  EXPECT_EQ(rev->parent, revenueAccount);
  EXPECT_EQ(rev->text, pad(kRevenueCode, 24) + " Налог на доходы физических лиц");
  // The account list, named from the chart; a failed look-up leaves the name empty.
  const QString listRoot = QLatin1String("_") + zero + pad(QStringLiteral("ПО БЮДЖЕТУ"), 24);
  const ui::TreeNode* listed = findNode(nodes, QLatin1String("_") + pad("1 401 20 226 1", 14) + pad("ПО БЮДЖЕТУ", 24));
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(listed->parent, listRoot);
  EXPECT_EQ(listed->text, "1 401 20 226 1 Расходы на услуги");
  const ui::TreeNode* expense = findNode(nodes, key("2", "1 401 20 226 1", "0104 0110100190 244  226"));
  ASSERT_NE(expense, nullptr);
  EXPECT_TRUE(expense->text.endsWith(" Функционирование администраций"));
  // The 23-character expense code takes a blank after its 20th character; no name is known.
  const ui::TreeNode* short23 = findNode(nodes, key("2", "1 401 20 291 1", "0113 9990000920 853  291"));
  ASSERT_NE(short23, nullptr);
  EXPECT_EQ(short23->text, "0113 9990000920 853  291 ");
  // The account is missing from the chart, so the node shows the account followed by the
  // separating blank and nothing else.
  EXPECT_EQ(findNode(nodes, key("2", "1 401 20 291 1", "0000 0000000000 000  000"))->text,
            "1 401 20 291 1 ");
  const ui::TreeNode* src = findNode(nodes, key("3", "1 202 11 510 3", "01 05 02 01 05 0000 510"));
  ASSERT_NE(src, nullptr);
  EXPECT_TRUE(src->text.endsWith(" Увеличение прочих остатков"));
  // Ledger rows of the accounts beginning "Б" give no node; the opening balances' do.
  EXPECT_EQ(findNode(nodes, key("1", "Б 101 00 000 ", "1 17 05050 05 0000 180")), nullptr);
  EXPECT_NE(findNode(nodes, key("1", "Б 101 00 000 ", "1 14 02053 05 0000 410")), nullptr);
  // Opening balances of organisations the statements leave out give no node.
  EXPECT_NE(findNode(nodes, key("1", "1 205 11 000 1", "1 08 03010 01 1000 110")), nullptr);
  // These two rows are valid in themselves and fail only on their organisation, one with the "-"
  // mark and one not found in bsporg1. The row before them on the same account shows that the
  // account is not the reason.
  EXPECT_EQ(findNode(nodes, key("1", "1 205 11 000 1", "1 11 05013 05 0000 120")), nullptr);
  EXPECT_EQ(findNode(nodes, key("1", "1 205 11 000 1", "1 13 01995 05 0000 130")), nullptr);
  // No fixture row uses the accumulation account, and without the switch it must not appear.
  EXPECT_EQ(findNode(nodes, key("2", "1 402 01 900 ", "0000 0000000000 000  000")), nullptr);

  CodeTreeSource busy = source(db);
  // Leaving out the opening balances removes exactly the nodes that only ved00 supplies; those
  // from the ledger file stay.
  busy.withOpening = false;  // mongj "4"
  const std::vector<ui::TreeNode> without = codeTreeRows(busy);
  EXPECT_EQ(findNode(without, key("1", "1 205 11 000 1", "1 08 03010 01 1000 110")), nullptr);
  EXPECT_EQ(findNode(without, key("1", "Б 101 00 000 ", "1 14 02053 05 0000 410")), nullptr);
  EXPECT_NE(findNode(without, key("1", "1 210 02 000 1", kRevenueCode)), nullptr);

  CodeTreeSource kar = source(db);
  // With the switch on, the account gets a node under the expense root even though no row of
  // either file mentions it.
  kar.accumulation = true;  // vvvkar 1
  const std::vector<ui::TreeNode> withAcc = codeTreeRows(kar);
  const ui::TreeNode* a = findNode(withAcc, key("2", "1 402 01 900 ", "0000 0000000000 000  000"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->parent, key("2", kRn0, "0000 0000000000 000  000"));

  // Without a ledger file of the month the tree comes from the opening balances alone.
  CodeTreeSource april = source(db);
  april.month = QStringLiteral("04");
  const std::vector<ui::TreeNode> opening = codeTreeRows(april);
  EXPECT_NE(findNode(opening, key("1", "1 205 11 000 1", "1 08 03010 01 1000 110")), nullptr);
  EXPECT_EQ(findNode(opening, key("1", "1 210 02 000 1", kRevenueCode)), nullptr);
}

// An opening runs the ledger once, and later rebuilds only reread the file. A rebuild empties
// rnode, because the node clicked before may no longer exist, but leaves the chosen codes and
// account in force.
TEST(SelectionPanel, FirstBuildOfAnOpeningRunsTheLedgerOnceAndRebuildsEmptyOnlyRnode) {
  Panel x;
  codeFixture(x.db);
  x.open();
  EXPECT_EQ(x.runs, 1);
  // During the run mgrbrw holds "нет" and ccmyu "55". Afterwards mgrbrw is empty again while ccmyu
  // keeps its value, as the next two checks show.
  EXPECT_EQ(x.seen, QStringList{"нет/55"});
  EXPECT_EQ(shell::mgrbrw.get(), "");
  EXPECT_EQ(ccmyu.get(), "55");
  EXPECT_TRUE(x.p->tree->isVisibleTo(x.form.get()));
  EXPECT_FALSE(x.p->tree1->isVisibleTo(x.form.get()));
  EXPECT_TRUE(x.p->tree->contains(key("1", "1 210 02 000 1", kRevenueCode)));
  EXPECT_EQ(x.p->cleacomm->toolTip(), "Отмена выбора для бюджетных кодов");

  x.p->tree->clickNode(key("1", "1 210 02 000 1", kRevenueCode));
  EXPECT_FALSE(rnode.get().isEmpty());
  // Copied before the rebuild, so that the comparison is with what the click had set and not with
  // fixed text.
  const QString chosen = rrasdd.get(), account = rnd.get();
  x.p->codesButton->click();
  treeRebuildHook();  // a later write of the ledger file
  EXPECT_EQ(x.runs, 1);
  EXPECT_EQ(rnode.get(), "");
  EXPECT_EQ(rrasdd.get(), chosen);
  EXPECT_EQ(rnd.get(), account);
  EXPECT_EQ(irasdd.get(), kRevenueCode);
  x.close();
  // The hook belongs to the open form. It has to be gone after the close, or a later ledger write
  // would call into destroyed widgets.
  EXPECT_FALSE(static_cast<bool>(treeRebuildHook));

  // Each opening computes once again.
  x.open();
  EXPECT_EQ(x.runs, 2);
}

// The only test here that lets the form compute the ledger itself. One March posting with debit
// account 1210020001 and a revenue code must end up in ispol/kg03.dbf and from there as a node of
// the tree.
TEST(SelectionPanel, OpeningComputesTheMonthsLedgerAndBuildsTheTreeFromIt) {
  Panel x;
  {
    auto td = DbfTable::open(x.db.file("td01.dbf"));
    put(*td, {{"dv", QDate(2024, 3, 5)}, {"nd", "1210020001"}, {"nk", "1401100001"}, {"sumst", Decimal::fromInt(500, 2)},
              {"rasdd", "18210102010011000110"}, {"rk", "182"}, {"rk1", "182"}, {"nrs", "40101810000000000001"},
              {"nomb", "001"}});
  }
  auto o = DbfTable::open(x.db.file("bsporg1.dbf"));
  put(*o, {{"nrs", "40101810000000000001"}, {"nomb", "001"}, {"korg", "Плательщик"}});
  // The table is released before the form opens the same file; td above is released by the end of
  // its block for the same reason.
  o.reset();
  silentLedger = nullptr;  // the books form's own "По бюдж. кодам"
  x.open();
  EXPECT_TRUE(QFile::exists(x.db.file("ispol/kg03.dbf")));
  EXPECT_TRUE(x.p->tree->contains(key("1", "1 210 02 000 1", kRevenueCode)));
  EXPECT_EQ(shell::mgrbrw.get(), "");
}

// One click: the node key, the cut lengths in force, and the variables expected afterwards. The
// names with i hold the part as clicked, those with r the part cut to the chosen length.
struct ClickCase {
  const char* what;
  QString key;
  int kolscst, cd1, ck, cr, cs, csv, cs8;
  const char *ind, *rnd, *irasdd, *rrasdd, *iist, *rist, *irasd, *rrasd, *icst, *icstv, *rcstv, *ics, *rst;
};

// An expense code is cut by position, with the width of its second part set by kolscst: 5
// characters, then kolscst + 1, then 5, then the rest. For kolscst 10, "0104 0110100190 244  226"
// gives "0104 ", "0110100190 ", "244  " and "226". For 7 the code is three shorter, so the key's
// padding adds a blank and the last part reads "226 ".
TEST(SelectionPanel, CodeNodeClicks) {
  // The same expense code in its two widths, 24 characters for kolscst 10 and 21 for kolscst 7.
  const QString exp10 = QStringLiteral("0104 0110100190 244  226");
  const QString exp7 = QStringLiteral("0104 0110100 244  226");
  const ClickCase cases[] = {
      {"revenue at 4", key("1", "1 210 02 000 1", kRevenueCode), 10, 4, 14, 5, 4, 4, 11, "1 210 02 000 1",
       "1 210 02 000 1", "1 01 02010 01 1000 110", "1 01 00000 00 0000 000", "", "", "     ", "     ", "           ",
       "     ", "     ", "    ", "    "},
      {"revenue whole", key("1", "1 210 02 000 1", kRevenueCode), 10, 22, 14, 5, 4, 4, 11, "1 210 02 000 1",
       "1 210 02 000 1", "1 01 02010 01 1000 110", "1 01 02010 01 1000 110", "", "", "     ", "     ",
       "           ", "     ", "     ", "    ", "    "},
      {"account level 9", key("2", "1 205 51 561 ", exp10), 10, 22, 9, 5, 4, 4, 11, "1 205 51 561  ", "1 205 51 000  ", "",
       "", "", "", "0104 ", "0104 ", "0110100190 ", "244  ", "244  ", "226", "226"},
      {"expense kolscst 7", key("2", "1 401 20 226 1", exp7), 7, 22, 14, 2, 1, 0, 8, "1 401 20 226 1", "1 401 20 226 1",
       "", "", "", "", "0104 ", "0100 ", "0110100 ", "244  ", "     ", "226 ", "200 "},
      {"expense KOSGU off", key("2", "1 401 20 226 1", exp10), 10, 22, 5, 5, 0, 4, 11, "1 401 20 226 1",
       "1 401 00 000  ", "", "", "", "", "0104 ", "0104 ", "0110100190 ", "244  ", "244  ", "226", "    "},
      {"source", key("3", "1 202 11 510 3", "01 05 02 01 05 0000 510"), 10, 22, 14, 5, 4, 4, 11, "1 202 11 510 3",
       "1 202 11 510 3", "", "", "01 05 02 01 05 0000 510", "01 05 02 01 05 0000 510", "     ", "     ",
       "           ", "     ", "     ", "    ", "    "},
      {"root", key("1", kRn0, QString::fromUtf8(kRd0)), 10, 4, 14, 5, 4, 4, 11, kRn0, kRn0, "", "", "", "", "     ",
       "     ", "           ", "     ", "     ", "    ", "    "},
      {"account", key("2", "1 401 20 226 1", "0000 0000000000 000  000"), 10, 4, 14, 5, 4, 4, 11, "1 401 20 226 1",
       "1 401 20 226 1", "", "", "", "", "     ", "     ", "           ", "     ", "     ", "    ", "    "},
      {"account list", QLatin1String("_") + pad("1 401 20 226 1", 14) + pad("ПО БЮДЖЕТУ", 24), 7, 4, 14, 5, 4, 4, 8,
       "1 401 20 226 1", "1 401 20 226 1", "", "", "", "", "     ", "     ", "        ", "     ", "     ", "    ",
       "    "},
  };
  // How the lengths cut: cd1 4 keeps "1 01" of the revenue code and zeroes the rest, 22 keeps it
  // whole. ck 9 turns "1 205 51 561 " into "1 205 51 000  ", and ck 5 keeps only "1 401". cr 2
  // makes "0104 " into "0100 ", cs 1 makes "226 " into "200 ", and 0 for cs or csv gives blanks.
  // Parts that do not belong to the node are emptied.
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The lengths are globals, so every one of them is set for each case; otherwise a case would
    // depend on the one before it.
    shell::kolscst = c.kolscst;
    cd1 = c.cd1;
    ck = c.ck;
    cr = c.cr;
    cs = c.cs;
    csv = c.csv;
    cs8 = c.cs8;
    // Stale values are planted first. A click on another kind of node has to empty them, and
    // without this a variable left untouched would look correct.
    irasdd = QStringLiteral("old");
    iist = QStringLiteral("old");
    codeNodeClicked(c.key, false);
    EXPECT_EQ(rnode.get(), c.key);
    EXPECT_EQ(ind.get(), QString::fromUtf8(c.ind));
    EXPECT_EQ(rnd.get(), QString::fromUtf8(c.rnd));
    EXPECT_EQ(irasdd.get(), QString::fromUtf8(c.irasdd));
    EXPECT_EQ(rrasdd.get(), QString::fromUtf8(c.rrasdd));
    EXPECT_EQ(iist.get(), QString::fromUtf8(c.iist));
    EXPECT_EQ(rist.get(), QString::fromUtf8(c.rist));
    EXPECT_EQ(irasd.get(), QString::fromUtf8(c.irasd));
    EXPECT_EQ(shell::rrasd.get(), QString::fromUtf8(c.rrasd));
    EXPECT_EQ(icst.get(), QString::fromUtf8(c.icst));
    EXPECT_EQ(icstv.get(), QString::fromUtf8(c.icstv));
    EXPECT_EQ(shell::rcstv.get(), QString::fromUtf8(c.rcstv));
    EXPECT_EQ(ics.get(), QString::fromUtf8(c.ics));
    EXPECT_EQ(shell::rst.get(), QString::fromUtf8(c.rst));
  }
  // Put back for code that follows in the same process, since the last case leaves 7.
  shell::kolscst = 10;
}

// While "Исключить" is checked, clicks on code nodes add to the list uisbk, each code with a comma
// before it. A click on an account node drops that list and sets uisnd to the account without
// blanks, so "1 210 02 000 1" becomes 1210020001.
TEST(SelectionPanel, ExcludeCollectsCodesUntilAnAccountNode) {
  Panel x;
  codeFixture(x.db);
  x.open();
  EXPECT_EQ(x.p->check5->text(), "Исключить");
  EXPECT_FALSE(x.p->check5->isChecked());
  const QString k1 = key("1", "1 210 02 000 1", kRevenueCode), k2 = key("1", "1 205 11 000 1", "1 08 03010 01 1000 110");
  const QString account = key("1", "1 210 02 000 1", QString::fromUtf8(kRd0));
  x.p->check5->setChecked(true);
  x.p->tree->clickNode(k1);
  x.p->tree->clickNode(k2);
  // mid(15) skips the branch character and the 14 of the account, leaving the 24 characters of the
  // code with their padding.
  EXPECT_EQ(uisbk.get(), QLatin1Char(',') + k1.mid(15) + QLatin1Char(',') + k2.mid(15));
  EXPECT_EQ(uisnd.get(), "");
  x.p->tree->clickNode(account);
  EXPECT_EQ(uisbk.get(), "");
  EXPECT_EQ(uisnd.get(), "1210020001");
  // After the account click the list starts again with this code alone; k2 does not come back.
  x.p->tree->clickNode(k1);
  EXPECT_EQ(uisbk.get(), QLatin1Char(',') + k1.mid(15));
  x.p->check5->setChecked(false);
  EXPECT_EQ(uisbk.get(), "");
  // Both exclusions are planted with the box unchecked: an ordinary click must drop them, not only
  // the act of unchecking.
  uisbk = QStringLiteral(",x");
  uisnd = QStringLiteral("1210020001");
  x.p->tree->clickNode(k1);
  EXPECT_EQ(uisbk.get(), "");
  EXPECT_EQ(uisnd.get(), "");
  // "Исключить" stands on page 1 only.
  x.f.pages->setCurrentIndex(1);
  EXPECT_FALSE(x.p->check5->isVisibleTo(x.form.get()));
  EXPECT_FALSE(x.p->tree->isVisibleTo(x.form.get()));
  EXPECT_FALSE(x.p->treeChoice->isEnabled());
  x.f.pages->setCurrentIndex(0);
  EXPECT_TRUE(x.p->check5->isVisibleTo(x.form.get()));
  EXPECT_TRUE(x.p->tree->isVisibleTo(x.form.get()));
  EXPECT_TRUE(x.p->treeChoice->isEnabled());
}

// ---- organisation tree

const char* const kRomashka = "ООО \"Ромашка\"";
// The quote, asterisk and brackets are characters with a meaning in conditions, so this name tests
// that an organisation name is taken literally.
const char* const kBrien = "ИП O'Brien *звезда [1]";

// Organisations, their name lists and the postings that decide which of them are listed. Account 1
// has a group, a krn and account 9 as its superior; account 2 has none of these. Account 3 has
// postings too, but each fails one rule of the selection. The tables bsporg1 and td01 must already
// exist.
void organisationFixture(const test::TempDir& db) {
  auto o = DbfTable::open(db.file("bsporg1.dbf"));
  put(*o, {{"nrs", "40101810000000000001"}, {"nomb", "001"}, {"korg", kRomashka}, {"grup", "01"}, {"krn", "10101001"},
           {"nrs1", "40101810000000000009"}, {"nomb1", "001"}});
  put(*o, {{"nrs", "40101810000000000002"}, {"nomb", "001"}, {"korg", kBrien}});
  put(*o, {{"nrs", "40101810000000000003"}, {"nomb", "001"}, {"korg", "ООО \"Ромашка\" и К"}, {"grup", "01"}});
  put(*o, {{"nrs", "40101810000000000009"}, {"nomb", "001"}, {"korg", "Главный распорядитель"}, {"grup", "02"}});
  put(*classifier(db, "gruppa"), {{"grup", "01"}, {"im", "Органы местного самоуправления"}});
  auto b = classifier(db, "tsp2");
  put(*b, {{"krn", "1010"}, {"org", "Заречный район"}});
  put(*b, {{"krn", "10101001"}, {"org", "Сельское поселение Никольское"}});
  put(*classifier(db, "tsp11"), {{"ved", "182"}, {"im", "Федеральная налоговая служба"}});
  auto td = DbfTable::open(db.file("td01.dbf"));
  // Adds a posting with kop in hundredths. Without a revenue code it gets "0104" in rasdr1, so
  // each posting carries a code on one side only.
  auto post = [&](QDate dv, const char* nd, int64_t kop, const char* nrs, const char* rasdd, bool deleted = false) {
    put(*td, {{"dv", dv}, {"nd", nd}, {"nk", "1401100001"}, {"sumst", Decimal::fromInt(kop, 2)}, {"rasdd", rasdd},
              {"rasdr1", *rasdd ? "" : "0104"}, {"nrs", nrs}, {"nomb", "001"}}, deleted);
  };
  post(QDate(2024, 2, 10), "1210020001", 100, "40101810000000000001", "18210102010011000110");
  post(QDate(2024, 3, 15), "1401100001", 50, "40101810000000000002", "");
  post(QDate(2024, 5, 1), "1401100001", 50, "40101810000000000003", "");  // after the period
  post(QDate(2024, 3, 1), "1401100001", 0, "40101810000000000003", "");   // zero amount
  post(QDate(2024, 3, 2), "1501100001", 70, "40101810000000000003", "");  // section 5
  post(QDate(2024, 3, 3), "1401100001", 70, "40101810000000000003", "", true);
}

// The period is the first quarter, which takes in the February and March postings and leaves out
// the one of 1 May. The work table goes to the station folder, apart from the database.
OrganisationSource orgSource(const test::TempDir& db, const test::TempDir& station) {
  OrganisationSource s;
  s.td01 = db.file("td01.dbf");
  s.folder = db.path();
  s.qorg = station.file("qorg.dbf");
  s.ndr = QDate(2024, 1, 1);
  s.kdr = QDate(2024, 3, 31);
  return s;
}

// The key of a node that can be chosen: "_", the section, 3 characters of group and 100 of the
// part, 105 in all. Title and grouping nodes have shorter keys such as "_1" or "_101 ".
QString item(const char* section, const char* group, const QString& part) {
  return QLatin1Char('_') + QLatin1String(section) + pad(QString::fromLatin1(group), 3) + pad(part, 100);
}

// Builds the tree directly for several sources and then through the form. The sections are: 1
// accounts by group, 2 krn, 3 superior organisations, 4 names by first letter, 5 revenue
// administrators.
TEST(SelectionPanel, OrganisationTreeOfThePeriodAndTheCodeChoice) {
  Panel x;
  organisationFixture(x.db);
  // The choices are globals that also narrow this tree, so they are reset before the build; the
  // section 5 condition is then set on top.
  panelDefaults();
  ucheck5 = codesel::section5Condition(2);  // "Искл. 5 разд."
  const std::vector<ui::TreeNode> nodes = organisationRows(orgSource(x.db, x.station));
  ASSERT_FALSE(nodes.empty());
  EXPECT_EQ(nodes.front().key, "_ СПИСОК ОРГАНИЗАЦИЙ");
  QStringList sections;
  for (const ui::TreeNode& n : nodes) {
    if (n.parent == "_ СПИСОК ОРГАНИЗАЦИЙ") sections << n.text.mid(4);
    // The length tells the chosen items from the titles, whose keys are at most a few characters
    // beyond the section.
    if (n.key.size() > 40) {
      EXPECT_EQ(n.key.size(), 105);
    }
    // Account 3 has four postings in the fixture: after the period, zero amount, section 5 and
    // deleted. If it shows up, one of those four rules has failed.
    EXPECT_FALSE(n.key.contains(QStringLiteral("0000000003"))) << n.key.toStdString();
  }
  EXPECT_EQ(sections, QStringList({" По расчётным счетам", " По КРН", " По ГРБС", " По наименованиям",
                                   " По администраторам доходов"}));
  const ui::TreeNode* g = findNode(nodes, QStringLiteral("_101 "));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->text, "01  Органы местного самоуправления");
  const ui::TreeNode* romashka = findNode(nodes, item("1", "01", "40101810000000000001001"));
  ASSERT_NE(romashka, nullptr);
  EXPECT_EQ(romashka->parent, "_101 ");
  EXPECT_EQ(romashka->text, QStringLiteral("40101810000000000001001  ") + QString::fromUtf8(kRomashka));
  // An organisation without a group goes under the made-up group "000", so its key has "_1000" as
  // the parent.
  EXPECT_EQ(findNode(nodes, item("1", "000", "40101810000000000002001"))->parent, "_1000");
  // A krn is grouped by its first four characters, 10101001 under 1010. The four-character code is
  // also an item of its own below that grouping node.
  EXPECT_EQ(findNode(nodes, item("2", "", "10101001"))->parent, "_2   1010");
  EXPECT_EQ(findNode(nodes, QStringLiteral("_2   1010"))->text, "1010 Заречный район");
  EXPECT_EQ(findNode(nodes, item("2", "", "1010"))->parent, "_2   1010");
  // Account 9 has no posting. It is listed because nrs1 and nomb1 of account 1 point to it.
  EXPECT_TRUE(findNode(nodes, item("3", "", "40101810000000000009001"))->text.endsWith("Главный распорядитель"));
  EXPECT_EQ(findNode(nodes, item("4", "", QString::fromUtf8(kRomashka)))->parent, "_4   О");
  EXPECT_EQ(findNode(nodes, item("4", "", QString::fromUtf8(kBrien)))->parent, "_4   И");
  EXPECT_TRUE(findNode(nodes, item("5", "", "182"))->text.endsWith("Федеральная налоговая служба"));

  // The work table: its layout, one title row per section first in it.
  auto q = DbfTable::open(x.station.file("qorg.dbf"), OpenMode::ReadOnly);
  const std::pair<const char*, int> layout[] = {{"q", 1}, {"grup", 3}, {"nrs", 100}, {"korg", 40}, {"im", 40}};
  for (const auto& [name, width] : layout) {
    const int fi = q->fieldIndex(QLatin1String(name));
    ASSERT_GE(fi, 0) << name;
    EXPECT_EQ(q->field(fi).type, 'C');
    EXPECT_EQ(q->field(fi).width, width);
  }
  // Record numbers start at 1. The title comes before the rows of its section.
  EXPECT_EQ(q->read(1).text(q->fieldIndex("nrs")).trimmed(), "По расчётным счетам");
  q.reset();

  // Another period: only its organisations, no administrators without revenue postings.
  OrganisationSource march = orgSource(x.db, x.station);
  // From 1 March the posting of 10 February is out, and account 1 with it. It was the only one
  // with a revenue code, so section 5 disappears with its title too.
  march.ndr = QDate(2024, 3, 1);
  const std::vector<ui::TreeNode> later = organisationRows(march);
  EXPECT_EQ(findNode(later, item("1", "01", "40101810000000000001001")), nullptr);
  EXPECT_NE(findNode(later, item("1", "000", "40101810000000000002001")), nullptr);
  EXPECT_EQ(findNode(later, QStringLiteral("_5")), nullptr);
  // A code choice: the expense posting no longer qualifies on the revenue side or the expense side.
  rrasdd = kRevenueCode;
  const std::vector<ui::TreeNode> byCode = organisationRows(orgSource(x.db, x.station));
  EXPECT_NE(findNode(byCode, item("1", "01", "40101810000000000001001")), nullptr);
  EXPECT_EQ(findNode(byCode, item("1", "000", "40101810000000000002001")), nullptr);
  rrasdd = QString();
  // Budgets' codes of four characters only with vvvbud 1; the section keeps its title.
  OrganisationSource other = orgSource(x.db, x.station);
  other.vvvbud1 = false;
  const std::vector<ui::TreeNode> noBud = organisationRows(other);
  EXPECT_EQ(findNode(noBud, item("2", "", "1010")), nullptr);
  EXPECT_EQ(findNode(noBud, QStringLiteral("_2"))->text.mid(4), " По КРН");

  // Through the form: a second click after a period change lists only the new selection.
  x.open();
  // Set again after the opening, so that the build started by the button uses this condition
  // whatever the opening did to it.
  ucheck5 = codesel::section5Condition(2);  // "Искл. 5 разд."
  x.p->orgsButton->click();
  EXPECT_TRUE(x.p->tree1->isVisibleTo(x.form.get()));
  EXPECT_FALSE(x.p->tree->isVisibleTo(x.form.get()));
  EXPECT_EQ(x.p->tree1->keyOf(x.p->tree1->currentItem()), "_ СПИСОК ОРГАНИЗАЦИЙ");
  EXPECT_TRUE(x.p->tree1->node("_ СПИСОК ОРГАНИЗАЦИЙ")->isExpanded());
  EXPECT_EQ(x.p->cleacomm->toolTip(), "Отмена выбора для организации");
  EXPECT_TRUE(x.p->tree1->contains(item("1", "01", "40101810000000000001001")));
  // The period is changed in the variable without touching the boxes; the button has to read it at
  // the click. Account 1 must then vanish, which shows that the old nodes are removed and not
  // added to.
  ndr = QDate(2024, 3, 1);
  x.p->orgsButton->click();
  EXPECT_FALSE(x.p->tree1->contains(item("1", "01", "40101810000000000001001")));
  EXPECT_TRUE(x.p->tree1->contains(item("1", "000", "40101810000000000002001")));
}

// The item parts of the work table, in order; throws when it cannot be read whole.
QStringList qorgItems(const QString& path) {
  // Collects the items in record order, so two results compare equal only if the rows and their
  // order agree. The callback returns true to go on to the next record.
  QStringList out;
  auto q = DbfTable::open(path, OpenMode::ReadOnly);
  const int f = q->requireField(QStringLiteral("nrs"));
  q->scan([&](const DbfRecord& r) {
    out << r.text(f);
    return true;
  });
  return out;
}

// The work table lies in one file that several processes may rebuild. A reader must find a
// complete table at any moment, even when a builder has been killed halfway.
TEST(SelectionPanel, OrganisationTableOfTwoProcessesAndOfAKilledOneStaysWhole) {
  Panel x;
  organisationFixture(x.db);
  {
    auto td = DbfTable::open(x.db.file("td01.dbf"));
    // Gives 3000 postings on distinct 20-digit accounts: 13 fixed digits and i in 7 digits, so i =
    // 5 ends in 0000005. The size makes a build long enough to be interrupted.
    for (int i = 0; i < 3000; ++i)
      put(*td, {{"dv", QDate(2024, 3, 1)}, {"nd", "1401100001"}, {"sumst", Decimal::fromInt(1)},
                {"nrs", QStringLiteral("4020481000000%1").arg(i, 7, 10, QLatin1Char('0'))}, {"nomb", "001"}});
  }
  panelDefaults();
  const OrganisationSource src = orgSource(x.db, x.station);
  organisationRows(src);
  // The reference for all comparisons below. The source does not change any more, so each complete
  // build has to give this same list.
  const QStringList whole = qorgItems(src.qorg);
  ASSERT_GT(whole.size(), 3000);

  // Two processes build the same file four times each, so their writes overlap.
  EXPECT_TRUE(test::inProcesses(2, [&] {
    for (int round = 0; round < 4; ++round) organisationRows(src);
  }));
  EXPECT_EQ(qorgItems(src.qorg), whole);

  // Killed at different points of a build: the table read afterwards is the whole one.
  for (int delay : {5, 20, 45, 80}) {
    const pid_t k = fork();
    if (k == 0) {
      // The child rebuilds without end and leaves the loop only by being killed, so no test code
      // after it runs twice.
      for (;;) organisationRows(src);
    }
    usleep(static_cast<useconds_t>(delay) * 1000);
    kill(k, SIGKILL);
    // Waiting ensures that the child is gone before the file is read. With SIGKILL it had no
    // chance to tidy up, so whatever it left is what the reader gets.
    waitpid(k, nullptr, 0);
    EXPECT_EQ(qorgItems(src.qorg), whole) << delay;
  }
  organisationRows(src);  // the next build writes it anew
  EXPECT_EQ(qorgItems(src.qorg), whole);
}

struct Posting {
  QString rasdd, rasdd1, nrs, nomb;
};
struct Org {
  QString nrs, nomb, korg, grup, krn, nrs1, nomb1;
};

// Which of the rows the condition selects, each a posting with its organisation.
QStringList selected(const QString& condition, const std::vector<std::pair<Posting, Org>>& rows) {
  QStringList out;
  for (const auto& [p, o] : rows) {
    expr::FunctionResolver r([&](const QString& alias, const QString& name) -> std::optional<Value> {
      if (alias == QStringLiteral("bsporg1")) {
        const std::pair<const char*, QString> f[] = {{"nrs", o.nrs},   {"nomb", o.nomb}, {"korg", o.korg}, {"grup", o.grup},
                                                     {"krn", o.krn},   {"nrs1", o.nrs1}, {"nomb1", o.nomb1}};
        for (const auto& [n, v] : f)
          if (name == QLatin1String(n)) return Value(v);
        return std::nullopt;
      }
      if (name == QStringLiteral("rasdd")) return Value(p.rasdd);
      if (name == QStringLiteral("rasdd1")) return Value(p.rasdd1);
      return std::nullopt;
    });
    if (expr::condition(condition, r)) out << o.korg;
  }
  return out;
}

// Each case gives the rows selected without and with exclusion, and the two lists always make up
// all three rows. The third organisation's name begins with the first one's, so a comparison by
// prefix would select both.
TEST(SelectionPanel, OrganisationNodeClicksAndTheirConditions) {
  const Org romashka{"40101810000000000001", "001", QString::fromUtf8(kRomashka), "01", "10101001", "40101810000000000009", "001"};
  const Org brien{"40101810000000000002", "001", QString::fromUtf8(kBrien), "", "10102001", "", ""};
  const Org near{"40101810000000000003", "001", QStringLiteral("ООО \"Ромашка\" и К"), "01", "20101001", "", ""};
  // The first posting has its code in rasdd and the second in rasdd1, so the administrators 182
  // and 048 are each found on a different side. The third has no code and turns up only under
  // exclusion in those cases.
  const std::vector<std::pair<Posting, Org>> rows{{{"18210102010011000110", "", romashka.nrs, "001"}, romashka},
                                                  {{"", "04811201010016000120", brien.nrs, "001"}, brien},
                                                  {{"", "", near.nrs, "001"}, near}};
  const QString r = romashka.korg, b = brien.korg, n = near.korg;
  struct Case {
    QString key;
    const char *captionOff, *captionOn;
    QStringList off, on;
  } cases[] = {
      {item("1", "01", "40101810000000000001001"), "РС 40101810000000000001 001", "ИСКЛ.40101810000000000001 001", {r}, {b, n}},
      {item("2", "", "10101001"), "КРН 10101001", "ИСКЛ.10101001", {r}, {b, n}},
      {QStringLiteral("_2   1010"), "КРН 1010", "ИСКЛ.1010", {r, b}, {n}},
      {item("3", "", "40101810000000000009001"), "ГРБС 40101810000000000009 001", "ИСКЛ.40101810000000000009 001", {r}, {b, n}},
      {item("4", "", r), kRomashka, "ИСКЛ.ООО \"Ромашка\"", {r}, {b, n}},
      {item("4", "", b), kBrien, "ИСКЛ.ИП O'Brien *звезда [1]", {b}, {r, n}},
      {QStringLiteral("_101 "), "Группа 01 ", "ИСКЛ.01 ", {r, n}, {b}},
      {QStringLiteral("_1000"), "Группа 000", "ИСКЛ.000", {b}, {r, n}},
      {item("5", "", "182"), "Администратор 182", "ИСКЛ.182", {r}, {b, n}},
      {item("5", "", "048"), "Администратор 048", "ИСКЛ.048", {b}, {r, n}},
  };
  // The grouping node "_2   1010" compares four characters: it takes 10101001 and 10102001 but not
  // 20101001. Group "000" selects the organisation whose grup is blank.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.trimmed().toStdString());
    EXPECT_EQ(organisationNodeClicked(c.key, false), QString::fromUtf8(c.captionOff));
    EXPECT_EQ(rnode1.get(), c.key);
    EXPECT_EQ(selected(uslorg.get(), rows), c.off) << uslorg.get().toStdString();
    EXPECT_EQ(organisationNodeClicked(c.key, true), QString::fromUtf8(c.captionOn));
    EXPECT_EQ(selected(uslorg.get(), rows), c.on) << uslorg.get().toStdString();
  }
  // A click fills the variables of its own section and empties those of the others: after the
  // section 3 node nrnrs is empty and nrnrs1 and nrnomb1 are set.
  organisationNodeClicked(item("1", "01", "40101810000000000001001"), false);
  EXPECT_EQ(nrnrs.get(), "40101810000000000001");
  EXPECT_EQ(nrnomb.get(), "001");
  organisationNodeClicked(item("3", "", "40101810000000000009001"), false);
  EXPECT_EQ(nrnrs.get(), "");
  EXPECT_EQ(nrnrs1.get(), "40101810000000000009");
  EXPECT_EQ(nrnomb1.get(), "001");
  organisationNodeClicked(item("2", "", "10101001"), false);
  EXPECT_EQ(nrkrn.get(), "10101001");
  organisationNodeClicked(QStringLiteral("_1000"), false);
  EXPECT_EQ(nrgrup.get(), "000");
  organisationNodeClicked(item("4", "", r), false);
  // The part in the key is padded to 100 characters, hence the trim before the comparison.
  EXPECT_EQ(nrkorg.get().trimmed(), r);
  // A name holding every delimiter of the condition language selects exactly its organisation.
  const Org odd{"40101810000000000004", "001", QStringLiteral("Х \"Y\" 'Z' [Q] * .OR. .T."), "", "", "", ""};
  // The same name cut off before " * .OR. .T.". If the name broke out of its quotes, the
  // always-true tail would select this row as well.
  const Org prefix{"40101810000000000005", "001", QStringLiteral("Х \"Y\" 'Z' [Q]"), "", "", "", ""};
  const std::vector<std::pair<Posting, Org>> odds{{{"", "", odd.nrs, "001"}, odd}, {{"", "", prefix.nrs, "001"}, prefix}};
  organisationNodeClicked(item("4", "", odd.korg), false);
  EXPECT_EQ(selected(uslorg.get(), odds), QStringList{odd.korg}) << uslorg.get().toStdString();
  organisationNodeClicked(item("4", "", odd.korg), true);
  EXPECT_EQ(selected(uslorg.get(), odds), QStringList{prefix.korg});
  // Nodes that choose nothing.
  for (const QString& k : {QStringLiteral("_ СПИСОК ОРГАНИЗАЦИЙ"), QStringLiteral("_1"), QStringLiteral("_4"),
                           QStringLiteral("_4   О"), QStringLiteral("_5")}) {
    SCOPED_TRACE(k.toStdString());
    // Called with exclusion on, to show that a title gives no condition even then. Only "_5"
    // returns a caption; rnode1 still follows the click in each case.
    const QString caption = organisationNodeClicked(k, true);
    EXPECT_EQ(caption, k == QStringLiteral("_5") ? QStringLiteral("По администраторам ") : QString());
    EXPECT_EQ(uslorg.get(), "");
    EXPECT_EQ(nrkorg.get(), "");
    EXPECT_EQ(rnode1.get(), k);
  }
}

// One button serves both trees and clears the choice of the one built last: first the codes, then,
// after the organisation tree has been built, the organisation.
TEST(SelectionPanel, ClearButtonEmptiesTheChoiceOfTheTreeBuiltLast) {
  Panel x;
  codeFixture(x.db);
  organisationFixture(x.db);
  x.open();
  const QString k = key("1", "1 210 02 000 1", kRevenueCode);
  x.p->check5->setChecked(true);
  x.p->tree->clickNode(k);
  x.p->tree->clickNode(k);
  karta = QStringLiteral("layout");
  iist = QStringLiteral("x");
  // Taken before the button is pressed, because the list of exclusions has to survive the
  // clearing.
  const QString kept = uisbk.get();
  x.p->cleacomm->click();
  EXPECT_EQ(rrasdd.get(), "");
  EXPECT_EQ(irasdd.get(), "");
  EXPECT_EQ(iist.get(), "");
  // The cut parts are cleared to blanks of their full width, 5, 11 and 4 characters, not to empty
  // strings. The node, its account and the exclusions stay.
  EXPECT_EQ(shell::rrasd.get(), "     ");
  EXPECT_EQ(shell::rcst.get(), "           ");
  EXPECT_EQ(shell::rst.get(), "    ");
  EXPECT_EQ(rnode.get(), k);
  EXPECT_EQ(ind.get(), "1 210 02 000 1");
  EXPECT_EQ(rnd.get(), "1 210 02 000 1");
  EXPECT_EQ(uisbk.get(), kept);
  EXPECT_EQ(karta.get(), "");

  // Exclusion is switched off and the code chosen again, so that there is a code choice in force
  // when the organisation side is cleared.
  x.p->check5->setChecked(false);
  x.p->tree->clickNode(k);
  x.p->orgsButton->click();
  ASSERT_TRUE(x.p->tree1->contains(item("1", "01", "40101810000000000001001"))) << x.ui.texts().join("|").toStdString();
  x.p->tree1->clickNode(item("1", "01", "40101810000000000001001"));
  // The caption returned for the clicked node becomes the title of the first page; clearing puts
  // the standing title back.
  EXPECT_EQ(x.f.pages->tabText(0), "РС 40101810000000000001 001");
  karta = QStringLiteral("layout");
  x.p->cleacomm->click();
  EXPECT_EQ(x.f.pages->tabText(0), "Книги и ведомости");
  EXPECT_EQ(uslorg.get(), "");
  EXPECT_EQ(nrnrs.get(), "");
  EXPECT_EQ(rnode1.get(), "");
  // This one is reset to a single blank, unlike its neighbours, which become empty.
  EXPECT_EQ(nrkrn.get(), " ");
  EXPECT_EQ(irasdd.get(), "");
  EXPECT_EQ(rrasdd.get(), kRevenueCode);  // the rest of the code choice stays
  EXPECT_EQ(rnd.get(), "1 210 02 000 1");
  EXPECT_EQ(karta.get(), "");
}

}  // namespace
}  // namespace orve::books
