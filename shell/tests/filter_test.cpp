// The filter form, the search window and the key routines of the browse kit.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <random>
#include <set>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ui/events.h"

#include "platform/dbf/journal.h"
#include "platform/engine/cursor.h"
#include "platform/engine/tags.h"
#include "shell/brwkeys.h"
#include "shell/filttext.h"
#include "shell/formclasses.h"
#include "shell/tests/kit_fixture.h"

using namespace orve;
using namespace orve::shell;
using orve::shell::test::dec;
using orve::shell::test::KitTest;
using orve::shell::test::kFields;
using orve::shell::test::threeRows;

namespace {

// Columns shared by the filter, poisk and find tests. The order must match the values in opsRows,
// and the width of 10 for im is what puts position 12 beyond the column in the cases below.
const std::vector<DbfField> kOps{DbfField::C("im", 10), DbfField::N("sumst", 12, 2), DbfField::D("dv"), DbfField::C("nrs", 20),
                                 DbfField::C("nomb", 3)};

// The expected lists name these rows by record number, counted from 1, so a changed value or a new
// row alters the results of several tests. Row 3 has an empty im and a 2005 date, and row 5 an
// empty date, to reach the edge cases.
std::vector<std::vector<Value>> opsRows() {
  return {
      {Value("Касса"), dec("100.00"), Value(QDate(2024, 3, 5)), Value("401"), Value("001")},     // 1
      {Value("Расчеты"), dec("0.00"), Value(QDate(2024, 5, 12)), Value("402"), Value("001")},   // 2
      {Value(""), dec("25.00"), Value(QDate(2005, 1, 1)), Value("403"), Value("002")},          // 3
      {Value("a'b\"c"), dec("-7.00"), Value(QDate(2024, 1, 15)), Value("401"), Value("001")},  // 4
      {Value("x).OR.y"), dec("123.45"), Value::emptyDate(), Value("404"), Value("003")},       // 5
  };
}

}  // namespace

// Runs a table of filters through one window per case, reading the result straight after setValue,
// since the filter acts while typing and needs no button. Later blocks compare the ways out of the
// window when a filter was already set at its opening.
TEST_F(KitTest, FilttextCases) {
  make("q40.dbf", kOps, opsRows());
  // Lookup table for the ORG123 case. Account 401 with 001 leads to ОРГ-А, which rows 1 and 4
  // share. Row 3 leads to ОРГ-Б, and rows 2 and 5 have no entry here, so neither can match.
  makeTable(real("C:\\F2015\\bsporg1.dbf"), {DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("korg", 10)},
            {{Value("401"), Value("001"), Value("ОРГ-А")}, {Value("403"), Value("002"), Value("ОРГ-Б")}});
  open("q40.dbf");
  // Position 0 means anywhere in the text; from 1 up, the value must begin at that character. A
  // blank sign is turned into "=" by the loop.
  struct Case {
    const char* column;
    const char* value;
    int position;
    const char* sign;
    std::vector<uint32_t> rows;
  };
  // Rows 1, 2 and 3 print their dates as 05/03/2024, 12/05/2024 and 01/01/2005, so 05 anywhere
  // finds the three, while 05 at position 1 finds row 1 alone. For sums, "> 25" leaves out row 3,
  // whose sum is exactly 25.00.
  const Case cases[] = {
      {"sumst", "abc", 0, "=", {2}},            // not a number: compared as 0
      {"sumst", "25", 0, ">", {1, 5}},
      {"sumst", "-7", 0, "#", {1, 2, 3, 5}},
      {"dv", "05", 0, "", {1, 2, 3}},          // 05 anywhere in dd/mm/yyyy
      {"dv", "05", 1, "", {1}},                // only dates beginning with 05
      {"im", "''", 0, "", {3}},
      {"im", "\"\"", 0, "", {3}},
      {"im", " асс ", 0, "", {1}},              // trimmed, anywhere
      {"im", "асс", 2, "", {1}},               // at position 2
      {"im", "асс", 3, "", {}},
      {"im", "К", 12, "", {}},                 // beyond the column's width
      {"im", "'", 0, "", {4}},                 // quotes and syntax words are literals
      {"im", "\"", 0, "", {4}},
      {"im", ")", 0, "", {5}},
      {"im", ".OR.", 0, "", {5}},
      {"ORG123", "А", 0, "", {1, 4}},          // korg of bsporg1 by the row's account
  };
  for (const Case& c : cases) {
    // The column reaches the window through rfilv, not as an argument, so it has to be set before
    // Filttext is constructed.
    rfilv = QString::fromLatin1(c.column);
    rfilst = QString();
    Filttext f(kit());
    f.setSign(QString::fromLatin1(c.sign).isEmpty() ? QStringLiteral("=") : QString::fromLatin1(c.sign));
    f.setPosition(c.position);
    // Values hold Cyrillic and must be read as UTF-8; the column names and signs are plain ASCII,
    // for which Latin-1 is enough.
    f.setValue(QString::fromUtf8(c.value));
    EXPECT_EQ(shown(), c.rows) << c.column << " " << c.value << " " << c.position;
    // rfilz holds the record number of the first matching row, or 0 when nothing matches.
    EXPECT_EQ(rfilz.get(), c.rows.empty() ? 0 : static_cast<int>(c.rows.front()));
    // Escape puts back the unfiltered view, so one case does not narrow the next.
    f.escape();
  }
  EXPECT_EQ(shown().size(), 5u);

  // Typing and deleting returns the filter of the opening; Esc restores it; Command1 keeps.
  keepFilter(TableFilter::condition(QStringLiteral("sumst >= 0"), *table));
  // The opening filter is rebuilt from the text in rfilst. It drops only row 4, whose sum is
  // -7.00, which leaves the list below.
  kit().setFilter(filterOfText(rfilst.get(), *table));
  const std::vector<uint32_t> opening{1, 2, 3, 5};
  rfilv = QStringLiteral("im");
  {
    Filttext f(kit());
    f.setValue(QStringLiteral("Р"));
    EXPECT_EQ(shown(), (std::vector<uint32_t>{2}));
    f.setValue(QString());
    // An emptied value gives back the filter of the opening, not the whole table: row 4 is still
    // hidden.
    EXPECT_EQ(shown(), opening);
    f.setValue(QStringLiteral("К"));
    f.escape();
    EXPECT_EQ(shown(), opening);
  }
  {
    Filttext f(kit());
    f.setValue(QStringLiteral("К"));
    f.command1();
    EXPECT_EQ(shown(), (std::vector<uint32_t>{1}));
    // After Command1 the text in rfilst and the filter of the kit must agree, because the next
    // window opens from that text.
    EXPECT_EQ(rfilst.get(), kit().filter().text());
  }
  {
    // Command1 with an empty value: the browse's base filter, the opening's dropped.
    usfilt = QStringLiteral("sumst < 50");
    Filttext f(kit());
    f.command1();
    // Row 4 shows that the opening's filter is gone: its sum of -7.00 passes "sumst < 50", but its
    // im has no "К", so the kept filter would have hidden it.
    EXPECT_EQ(shown(), (std::vector<uint32_t>{2, 3, 4}));
    usfilt = QString();
  }
}

TEST_F(KitTest, FilttextRowNumberSearchAndTheFilterButton) {
  std::vector<DbfField> fields{DbfField::N("u", 4, 0)};
  for (int k = 1; k <= 3; ++k) fields.push_back(DbfField::N(QStringLiteral("itog%1").arg(k), 12, 2));
  make("otra.dbf", fields,
       {{dec("25"), dec("1"), dec("2"), dec("3")},
        {dec("1"), dec("-25.70"), dec("0"), dec("0")},
        {dec("2"), dec("0"), dec("0"), dec("25.10")},
        {dec("3"), dec("24.99"), dec("0"), dec("0")}});
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("otra");
  open("otra.dbf", spec);
  // No row has u above 100, so joining this condition to the new one would give an empty list.
  keepFilter(TableFilter::condition(QStringLiteral("u > 100"), *table));  // replaced, not joined
  rfilv = QStringLiteral("otra.u");
  Filttext f(kit());
  EXPECT_TRUE(f.numeric());
  f.setValue(QStringLiteral("25"));
  EXPECT_EQ(shown(), (std::vector<uint32_t>{1, 2, 3}));
  f.command1();

  // The filter button opens the window for the active column and goes to rfilz afterwards.
  keepFilter({});
  kit().setFilter({});
  // Column 1 is itog1; the button hands it over in upper case, as rfilv shows below.
  window->setCurrent(0, 1);
  // This must be queued before the key is triggered: the window is modal and holds up trigger
  // until it closes, so the lambda has to run inside the window's own event loop.
  QTimer::singleShot(0, [] {
    auto* form = qobject_cast<filttextForm*>(QApplication::activeModalWidget());
    ASSERT_TRUE(form);
    // A numeric column shows Combo1 and hides edit2. isVisibleTo asks about the widget's own state
    // relative to the form.
    EXPECT_FALSE(form->findChild<QWidget*>("edit2")->isVisibleTo(form));
    EXPECT_TRUE(form->findChild<QWidget*>("Combo1")->isVisibleTo(form));
    form->findChild<QLineEdit*>("Edit1")->setText(QStringLiteral("24.99"));
    form->findChild<QPushButton*>("Command1")->click();
  });
  bar->show("bcfilterbutton1");
  trigger(QKeySequence(Qt::ALT | Qt::Key_F1));
  EXPECT_EQ(rfilv.get(), QStringLiteral("ITOG1"));
  EXPECT_EQ(shown(), (std::vector<uint32_t>{4}));
  // currentRow counts positions in the filtered view from 0, while shown lists record numbers:
  // record 4 is the only row left, so it stands at 0.
  EXPECT_EQ(window->currentRow(), 0);
  trigger(QKeySequence(Qt::ALT | Qt::Key_F3));
  EXPECT_EQ(shown().size(), 4u);
}

TEST_F(KitTest, PoiskReplacesItsColumnsClause) {
  make("q41.dbf", kOps, opsRows());
  open("q41.dbf");
  goColumn("sumst");
  // poisk takes two answers in this order, the text and then the position, so replies are queued
  // in pairs. With rv empty, the column is the current one.
  ui.reply(QStringLiteral("123")).reply(QStringLiteral("0"));
  EXPECT_TRUE(poisk());
  EXPECT_EQ(shown(), (std::vector<uint32_t>{5}));
  EXPECT_EQ(ui.shown()[0].title, QStringLiteral("Фильтр для поиска информации. Пусто -по всем. Продолжить-Enter."));
  // Sums behave differently from the filter window: 123 found 123.45 above, but the text with its
  // kopecks finds nothing.
  ui.reply(QStringLiteral("123.45")).reply(QStringLiteral("0"));
  EXPECT_TRUE(poisk());
  EXPECT_TRUE(shown().empty());

  // One clause per column: a new text for a column replaces its clause, the others stay.
  ui.reply(QString());
  // An empty text ends the dialogue at once, so only one reply is queued here.
  poisk();
  // rv names the column in place of the current one. It is used up by the call and found empty
  // afterwards, so it must be set again before each search that needs it.
  rv = QStringLiteral("im");
  ui.reply(QStringLiteral("а")).reply(QStringLiteral("0"));
  poisk();
  // The searched letter is Cyrillic, so the Latin a in row 4 does not match.
  EXPECT_EQ(shown(), (std::vector<uint32_t>{1, 2}));
  rv = QStringLiteral("nomb");
  ui.reply(QStringLiteral("001")).reply(QStringLiteral("0"));
  poisk();
  rv = QStringLiteral("im");
  ui.reply(QStringLiteral("сч")).reply(QStringLiteral("3"));  // first at position 3: Расчеты
  poisk();
  EXPECT_EQ(shown(), (std::vector<uint32_t>{2}));
  // The clause count is the real proof of replacement. Расчеты contains "а" as well, so row 2
  // alone would be shown even if the old im clause had stayed, but there would then be three
  // clauses.
  EXPECT_EQ(kit().filter().clauses.size(), 2u);
  EXPECT_TRUE(rv.get().isEmpty());

  // An empty text removes every filter.
  ui.reply(QString());
  poisk();
  EXPECT_EQ(shown().size(), 5u);

  // An organisation column outside the listed browses opens no window.
  ui.clear();
  rv = QStringLiteral("korg");
  EXPECT_FALSE(poisk());
  EXPECT_TRUE(ui.shown().empty());
  EXPECT_FALSE(poiskSearches(QStringLiteral("KORG")));
  // Whether KORG can be searched depends on the browse named in basa, not on the column alone.
  basa = QStringLiteral("BSPORG1");
  EXPECT_TRUE(poiskSearches(QStringLiteral("KORG")));
}

// A right click writes rdv into an empty dpro, clears a dpro equal to rdv, and leaves a different
// date alone. The three rows are one case each.
TEST_F(KitTest, PoiskOverPaymentOrdersTogglesTheProcessingDate) {
  rdv = QDate(2024, 3, 5);
  make("tplat.dbf", {DbfField::C("im", 10), DbfField::D("dpro")},
       {{Value("a"), Value::emptyDate()}, {Value("b"), Value(QDate(2024, 3, 5))}, {Value("c"), Value(QDate(2024, 1, 1))}});
  auto& w = open("tplat.dbf");
  goColumn("im");
  ui.reply(QString());
  poisk();
  for (int row = 0; row < 3; ++row) w.spec().onRightClick(w, row);
  // Refresh before reading, so that the checks see what the clicks wrote.
  table->refresh();
  EXPECT_EQ(table->read(1).get("dpro").date(), QDate(2024, 3, 5));
  EXPECT_FALSE(table->read(2).get("dpro").date().isValid());
  EXPECT_EQ(table->read(3).get("dpro").date(), QDate(2024, 1, 1));
}

TEST_F(KitTest, MarksCarryConfirmModeAndOrders) {
  make("q42.dbf",
       {DbfField::C("priz", 1), DbfField::C("kod", 8), DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("inn", 12),
        DbfField::C("korg", 10), DbfField::N("sumr", 12, 2), DbfField::D("dv")},
       {{Value("»"), Value("ABCDEF22"), Value("401"), Value("001"), Value("7701"), Value("K1"), dec("1234.5"), Value(QDate(2024, 3, 5))},
        {Value(" "), Value("ABCDEF11"), Value("402"), Value("002"), Value("7702"), Value("K2"), dec("2"), Value(QDate(2024, 3, 6))},
        {Value(" "), Value("ABCDEA99"), Value("403"), Value("003"), Value("7703"), Value("K3"), dec("3"), Value(QDate(2024, 3, 7))}});
  {
    // The tag is created under an exclusive open, and the inner block closes that table before the
    // browse opens the same file.
    auto t = DbfTable::open(real("C:\\WS\\q42.dbf"), OpenMode::Exclusive);
    engine::TagSet tags(*t);
    tags.create({QStringLiteral("q42"), QStringLiteral("nrs")});
  }
  auto& w = open("q42.dbf");
  // otmet1 toggles the mark and moves one row down.
  otmet1();
  EXPECT_EQ(table->read(1).text(0), QStringLiteral(" "));
  EXPECT_EQ(w.currentRow(), 1);
  otmet1();
  EXPECT_EQ(table->read(2).text(0), QStringLiteral("»"));
  EXPECT_EQ(w.currentRow(), 2);

  // F12 twice on KORG; F12 on NOMB carries the requisites into an appended row.
  goColumn("korg");
  trigger(QKeySequence(Qt::Key_F12));
  // The list is kept with a comma on both sides of each name, and a lone comma means nothing is
  // carried. KORG, the column that switched it on, is not itself in the list.
  EXPECT_EQ(pf12.get(), QStringLiteral(",NRS,NOMB,INN,"));
  trigger(QKeySequence(Qt::Key_F12));
  EXPECT_EQ(pf12.get(), QStringLiteral(","));
  goColumn("nomb");
  trigger(QKeySequence(Qt::Key_F12));
  // The appended row takes its values from the current row, so the first row is made current: 401,
  // 001 and 7701 come from there. kod is not in the carried group and stays empty.
  w.setCurrent(0, 1);
  w.appendRow();
  DbfRecord added = table->read(4);
  EXPECT_EQ(added.text(2).trimmed(), QStringLiteral("401"));
  EXPECT_EQ(added.text(3).trimmed(), QStringLiteral("001"));
  EXPECT_EQ(added.text(4).trimmed(), QStringLiteral("7701"));
  EXPECT_EQ(added.text(1).trimmed(), QString());
  // The carried group depends on the table as well as the column: for dolg.dbf NRS goes alone.
  // Column names may come in lower case and are returned in upper case.
  EXPECT_EQ(carryGroup(QStringLiteral("NRS"), QStringLiteral("dolg.dbf")), QStringList{"NRS"});
  EXPECT_EQ(carryGroup(QStringLiteral("dd0"), QStringLiteral("q16.dbf")), (QStringList{"ND0", "DD0"}));

  // Alt+Z twice returns to the mode of the start.
  breg();
  EXPECT_EQ(rconfirm.get(), 1);
  breg();
  EXPECT_EQ(rconfirm.get(), 0);

  // procind orders an eight-character column by six characters; again: the owner's tag.
  tb = QStringLiteral("q42");
  // tb names the owner's tag, the order that the second procind goes back to.
  kit().orderByTag(tb.get());
  w.setCurrent(0, 1);
  procind();
  EXPECT_EQ(kit().temporaryOrder(), QStringLiteral("LEFT(KOD,6)"));
  // Only six characters count. Rows 1 and 2 share ABCDEF and so keep record order, though their
  // full codes, ending in 22 and 11, would put row 2 first. Row 3 with ABCDEA comes before both.
  EXPECT_EQ(shown(), (std::vector<uint32_t>{4, 3, 1, 2}));  // the appended row has no code
  procind();
  EXPECT_TRUE(kit().temporaryOrder().isEmpty());
  EXPECT_EQ(shown(), (std::vector<uint32_t>{1, 4, 2, 3}));  // by nrs: the appended row carries 401
  kit().orderByTag(QString());

  // procdnar appends only on the last record.
  w.setCurrent(0);
  procdnar();
  EXPECT_EQ(table->recordCount(), 4u);
  EXPECT_EQ(w.currentRow(), 1);
  w.goBottom();
  procdnar();
  EXPECT_EQ(table->recordCount(), 5u);
}

// repvar copies the current cell into its column for the rows the filter shows, after a question.
// It returns the number of rows written, and 0 when the answer is No.
TEST_F(KitTest, RepvarAsksAndFillsTheFilteredRows) {
  make("q43.dbf", {DbfField::C("vo", 1), DbfField::N("sumr", 12, 2), DbfField::D("dv")},
       {{Value("1"), dec("1234.5"), Value(QDate(2024, 3, 5))}, {Value("2"), dec("2"), Value(QDate(2024, 3, 6))},
        {Value("1"), dec("3"), Value(QDate(2024, 3, 7))}});
  auto& w = open("q43.dbf");
  kit().setFilter(TableFilter::condition(QStringLiteral("vo = '1'"), *table));
  w.setCurrent(0, 1);
  ui.answer(ui::Answer::No);
  EXPECT_EQ(repvar(), 0);
  EXPECT_EQ(ui.last().text, QStringLiteral("Будет выполнена замена значений всех строк текущей колонки на 1234.50"));
  EXPECT_EQ(ui.last().title, QStringLiteral("Выполнить замену?"));
  // No is preselected, so pressing Enter without reading does not overwrite the column.
  EXPECT_EQ(ui.last().preselected, ui::Answer::No);
  EXPECT_EQ(table->read(3).get("sumr").number(), dec("3").number());
  ui.answer(ui::Answer::Yes);
  // Records 1 and 3 pass the filter, and the source row is counted too, hence 2. Record 2 is
  // outside the filter and keeps its sum.
  EXPECT_EQ(repvar(), 2);
  table->refresh();
  EXPECT_EQ(table->read(3).get("sumr").number(), dec("1234.50").number());
  EXPECT_EQ(table->read(2).get("sumr").number(), dec("2").number());
  w.setCurrent(0, 2);
  ui.answer(ui::Answer::No);
  repvar();
  EXPECT_TRUE(ui.last().text.endsWith(QStringLiteral("05/03/2024")));
}

TEST_F(KitTest, ProcnddvTakesTheStatementAndEndsTheList) {
  make("q44.dbf", {DbfField::C("nord", 3), DbfField::D("dv"), DbfField::C("chet", 20), DbfField::C("nbank", 3), DbfField::C("im", 30)},
       {{Value("1"), Value(QDate(2024, 3, 5)), Value("40204810"), Value("001"), Value("Банк")}});
  auto& w = open("q44.dbf");
  procnddv();
  EXPECT_EQ(rdv.get(), QDate(2024, 3, 5));
  EXPECT_EQ(rnord.get().trimmed(), QStringLiteral("1"));
  EXPECT_EQ(rchet.get().trimmed(), QStringLiteral("40204810"));
  EXPECT_EQ(rnbank.get(), QStringLiteral("001"));
  // rimba is the bank code directly followed by the name. Only its beginning is compared, so what
  // follows the name is left open.
  EXPECT_TRUE(rimba.get().startsWith(QStringLiteral("001Банк")));
  EXPECT_TRUE(w.ended());
}

TEST_F(KitTest, FormClasses) {
  QWidget page;
  formgrid g(&page, QStringLiteral("grid1"));
  EXPECT_EQ(g.objectName(), QStringLiteral("grid1"));
  EXPECT_EQ(g.model()->columnCount(), 2);
  EXPECT_EQ(g.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Header1"));
  EXPECT_EQ(g.verticalHeader()->defaultSectionSize(), 17);
  browgrid one(&page, QStringLiteral("grid2"));
  EXPECT_EQ(one.model()->columnCount(), 1);

  make("q45.dbf", {DbfField::N("vid", 1, 0), DbfField::C("im", 10)}, {{dec("0"), Value("")}});
  auto t = DbfTable::open(real("C:\\WS\\q45.dbf"), OpenMode::Shared);
  ui::BrowseSpec spec;
  ui::BrowseModel m(*t, spec);
  g.setModel(&m);
  g.setCurrentIndex(m.index(0, 0));
  // The table has one record and the cursor is on it, so Down has no row to go to and appends the
  // second.
  ui::pressKey(&g, Qt::Key_Down);  // past the last row: a new row
  EXPECT_EQ(t->recordCount(), 2u);
  // Back to the first row, since the combo writes into the grid's current row.
  g.setCurrentIndex(m.index(0, 0));
  mycombobox combo(&page, QStringLiteral("Combo1"), {QStringLiteral("один"), QStringLiteral("два")});
  combo.placeIn(&g, 0);
  combo.setCurrentIndex(1);
  EXPECT_EQ(combo.valid(), QString());
  // In a numeric column valid stores the choice counted from 1, so index 1 becomes 2. In a
  // character column, tested next, it stores the item's text.
  EXPECT_EQ(t->read(1).get("vid").number(), dec("2").number());
  combo.placeIn(&g, 1);
  g.setCurrentIndex(m.index(0, 1));
  combo.valid();
  EXPECT_EQ(t->read(1).text(1).trimmed(), QStringLiteral("два"));

  browtext text(&page, QStringLiteral("Text1"));
  EXPECT_FALSE(text.isEnabled());
  // The page is never shown, so isVisible would be false for any child; isVisibleTo tells whether
  // the field itself is hidden.
  EXPECT_FALSE(text.isVisibleTo(&page));
  text.setValue(Value());
  EXPECT_TRUE(text.text().trimmed().isEmpty());

  makeTable(real("C:\\WS\\borgkod.dbf"),
            {DbfField::C("rk", 3), DbfField::C("rasd", 4), DbfField::C("cst", 10), DbfField::C("cstv", 3), DbfField::C("korg", 20)},
            {{Value("001"), Value("0104"), Value("9900000000"), Value("244"), Value("Администрация")}});
  auto bk = DbfTable::open(real("C:\\WS\\borgkod.dbf"), OpenMode::Shared);
  listkod list(&page, QStringLiteral("List1"));
  list.load(*bk);
  EXPECT_EQ(list.columnCount(), 4);
  EXPECT_EQ(list.columnWidth(3), 100);
  EXPECT_EQ(list.toolTip(), QStringLiteral("Добавить в список - <ПрКнМыши>"));
  ASSERT_EQ(list.topLevelItemCount(), 1);
  EXPECT_EQ(list.topLevelItem(0)->text(1), QStringLiteral("9900000000"));

  bcsingletabsql sql;
  EXPECT_EQ(sql.caption(), QStringLiteral("ОРГАНИЗАЦИЯ  ПРОИЗВОЛЬНЫХ  ЗАПРОСОВ  ИЗ  БАЗЫ  ДАННЫХ."));
  EXPECT_TRUE(sql.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty());
}

// Another workstation holding a row keeps the fill out; a fill killed half-way leaves every
// row as it was once the next open rolls it back.
TEST_F(KitTest, RepvarAgainstAnotherWorkstationAndAKill) {
  std::vector<std::vector<Value>> rows;
  // The first row holds the value to copy, 7.00, and the others hold 1.00. The large row count
  // makes the fill last long enough for a kill to land inside it.
  for (int i = 0; i < 3000; ++i) rows.push_back({Value("1"), dec(i == 0 ? "7.00" : "1.00"), Value(QDate(2024, 3, 5))});
  make("q46.dbf", {DbfField::C("vo", 1), DbfField::N("sumr", 12, 2), DbfField::D("dv")}, rows);
  const QString path = real("C:\\WS\\q46.dbf");
  auto& w = open("q46.dbf");
  w.setCurrent(0, 1);
  // Collects the distinct sums through a fresh open of the file, independent of the table behind
  // the browse. A result of 7.00 alone means the fill reached each row.
  auto sums = [&] {
    auto t = DbfTable::open(path, OpenMode::Shared);
    std::set<QString> seen;
    for (uint32_t r = 1; r <= t->recordCount(); ++r) seen.insert(t->read(r).get("sumr").number().toString(2));
    return seen;
  };

  pid_t holder = orve::shell::test::holdRowElsewhere(path, 2);
  ASSERT_GT(holder, 0);
  ui.answer(ui::Answer::Yes);
  // The answer was Yes, yet the result is 0 as after a No, so the message must be checked to tell
  // a held row from a refusal.
  EXPECT_EQ(repvar(), 0);
  EXPECT_TRUE(ui.last().text.contains(QStringLiteral("Замена не выполнена.")));
  // The row has to be freed before the rounds below, or their fills would be kept out as well.
  orve::shell::test::release(holder);
  EXPECT_EQ(sums(), (std::set<QString>{"7.00", "1.00"}));

  // A fixed seed repeats the same series of delays on each run, between 1 and 30 milliseconds.
  std::mt19937 rng(5);
  int recovered = 0;
  for (int round = 0; round < 8; ++round) {
    pid_t pid = fork();
    if (pid == 0) {
      ui.answer(ui::Answer::Yes);
      repvar();
      // _exit ends the child without running the destructors and exit handlers it inherited from
      // the test process.
      _exit(0);
    }
    usleep(1000 * (1 + rng() % 30));
    kill(pid, SIGKILL);
    // Waiting makes sure the child is gone, with its files closed, before recovery touches the
    // folder.
    waitpid(pid, nullptr, 0);
    recovered += Transactions::recoverFolder(tmp.file("WS"));
    std::set<QString> seen = sums();
    EXPECT_TRUE(seen == (std::set<QString>{"7.00", "1.00"}) || seen == (std::set<QString>{"7.00"})) << "round " << round;
    if (seen.size() == 1) break;  // the fill finished before the kill: nothing more to see
  }
  EXPECT_GT(recovered, 0);  // at least one kill landed inside the fill
}

TEST_F(KitTest, FindSearchesTheShownColumnsFromTheNextRow) {
  make("q47.dbf", kOps, opsRows());
  auto& w = open("q47.dbf");
  ui.reply(QStringLiteral("1"));
  trigger(QKeySequence(Qt::CTRL | Qt::Key_F));
  // The starting row holds "1" too, in 100.00 and 401, so staying on row 0 would mean the search
  // had begun at the current row.
  EXPECT_EQ(w.currentRow(), 1);  // 12.05.2024 holds "1"; the row it stood on is skipped
  ui.reply(QStringLiteral("касс"));
  bar->press(QStringLiteral("bcfindbutton1"));
  // The search goes on from row 2, finds nothing down to the end and wraps round to Касса in the
  // first row.
  EXPECT_EQ(w.currentRow(), 0);  // from the top again, any case
  ui.reply(QStringLiteral("нет такого"));
  bar->press(QStringLiteral("bcfindbutton1"));
  // A failed search leaves the cursor where it was and reports the text it looked for.
  EXPECT_EQ(w.currentRow(), 0);
  EXPECT_EQ(ui.last().text, QStringLiteral("Текст \"нет такого\" не найден."));
}
