// The editors x_set and x_setv through their windows: the begin and end controls, a new and an
// edited description with its map, the letters of the columns and the repeated columns.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QPushButton>
#include <QSpinBox>

#include "import/editors.h"
#include "import/tests/fixture.h"
#include "platform/ui/events.h"

namespace orve::import::test {
namespace {

// Goes through key events rather than setValue(), so the box reacts as it does to a user. The old
// text is selected and erased first; otherwise the digits would be added to it, and 5 typed into a
// box showing 0 would not give 5.
void type(QSpinBox* s, int v) {
  s->setFocus();
  s->selectAll();
  ui::pressKey(s, Qt::Key_Backspace);
  ui::typeText(s, QString::number(v));
}

template <class F>
void shown(F& form) {
  form.resize(900, 600);
  form.show();
}

// Both editors name these controls alike, "Beg" or "End" followed by "Row", "Col" or "Key", so one
// loop checks four groups with the same steps. Db comes first because it points the session at the
// test folder before a form is built.
TEST(Editors, BeginAndEndControlsKeepTheTwoWaysApart) {
  Db db;
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which);
    std::unique_ptr<ui::Form> form;
    if (which == 0) form = std::make_unique<XSet>(0, QString());
    else form = std::make_unique<XSetv>(0, QStringLiteral("Excel"), QString(), std::vector<Keyword>{});
    shown(*form);
    for (const char* prefix : {"Beg", "End"}) {
      auto* row = form->findChild<QSpinBox*>(QString::fromLatin1(prefix) + QStringLiteral("Row"));
      auto* col = form->findChild<QSpinBox*>(QString::fromLatin1(prefix) + QStringLiteral("Col"));
      auto* key = form->findChild<QLineEdit*>(QString::fromLatin1(prefix) + QStringLiteral("Key"));
      // ASSERT stops the test here if a control was renamed, since the pointers are dereferenced
      // below.
      ASSERT_TRUE(row && col && key);
      // A row other than 0: the column 0, the keyword emptied, both disabled.
      type(row, 5);
      EXPECT_EQ(col->value(), 0);
      EXPECT_FALSE(col->isEnabled());
      EXPECT_FALSE(key->isEnabled());
      // The column set to 2 all the same: the row 0 and disabled, the keyword enabled.
      col->setEnabled(true);
      // Row 5 had disabled the column, and a disabled widget takes no key events, hence the
      // enabling by hand. Now both ways hold a value for a moment, and the one entered last must
      // win: the row falls from 5 to 0.
      type(col, 2);
      EXPECT_EQ(row->value(), 0);
      EXPECT_FALSE(row->isEnabled());
      EXPECT_TRUE(key->isEnabled());
      // Gives the next step something to clear; with an empty keyword the isEmpty() check would
      // pass without proving anything.
      ui::typeText(key, QStringLiteral("ИТОГО"));
      // The column back to 0: the row enabled, the keyword emptied and disabled.
      type(col, 0);
      EXPECT_TRUE(row->isEnabled());
      EXPECT_TRUE(key->text().isEmpty());
      EXPECT_FALSE(key->isEnabled());
    }
  }
}

// The stages share the same two tables and depend on their order: the new description becomes
// number 2, the edit reopens it, and the two cancelled editors compare with what the edit left.
TEST(Editors, XSetStoresANewDescriptionWithItsMapAndEditsOnlyItsSevenValues) {
  Db db;
  {
    // Another description first, with a map row that must stay.
    ensureTable(db.table("xl_set.dbf"), xlSetFields());
    ensureTable(db.table("xl_comp.dbf"), xlCompFields());
    Description other;
    other.vid = QStringLiteral("Чужое");
    other.tipf = QStringLiteral("Word");
    storeDescription(db.table("xl_set.dbf"), other);
    // Set 1 is the identifier that the first stored description receives, as the IDENT column read
    // back below shows.
    storeSetMap(db.table("xl_comp.dbf"), 1, {MapRow{1, 1, QStringLiteral("чужое поле"), 4, {}, {}}});
  }
  XSet form(0, QStringLiteral("Excel"));
  shown(form);
  // dbfread() strips its values, so whether the outer spaces are gone shows in the texts of the
  // reopened editor further down, not in the table dump.
  ui::typeText(form.findChild<QLineEdit*>(QStringLiteral("vid")), QStringLiteral("  Реестр выплат  "));
  type(form.findChild<QSpinBox*>(QStringLiteral("BegRow")), 3);
  type(form.findChild<QSpinBox*>(QStringLiteral("EndCol")), 2);
  ui::typeText(form.findChild<QLineEdit*>(QStringLiteral("EndKey")), QStringLiteral(" ИТОГО "));
  for (int i = 0; i < 3; ++i) click(form.findChild<QPushButton*>(QStringLiteral("add_but")));
  ASSERT_EQ(form.work().size(), 3u);
  EXPECT_EQ(form.work()[2].fName, QStringLiteral("поле3"));
  // In this grid column 1 is the caption and column 2 the column number, unlike XSetv, where 1 is
  // the number and 2 the letter. Grid row 1 is field 2, hence "2|2|Сумма|7" below.
  form.grid()->item(1, 1)->setText(QStringLiteral("Сумма"));
  form.grid()->item(1, 2)->setText(QStringLiteral("7"));
  click(form.findChild<QPushButton*>(QStringLiteral("ok_but")));
  EXPECT_TRUE(form.released());
  // stored() gives the identifier of the saved description: 2, because 1 is taken by the other
  // one.
  EXPECT_EQ(form.stored(), 2);
  // section(u'\n', 1) drops the header line with the field types and keeps all the rows after it.
  EXPECT_EQ(dbfread(db.table("xl_set.dbf"), QStringLiteral("IDENT,VID,BEGROW,BEGCOL,BEGKEY,ENDROW,ENDCOL,ENDKEY,TIPF")).section(u'\n', 1),
            QStringLiteral("1|Чужое|0|0||0|0||Word\n2|Реестр выплат|3|0||0|2|ИТОГО|Excel"));
  EXPECT_EQ(dbfread(db.table("xl_comp.dbf"), QStringLiteral("SET_ID,F_NUM,F_CAP,COL_NUM")).section(u'\n', 1),
            QStringLiteral("1|1|чужое поле|4\n2|1||0\n2|2|Сумма|7\n2|3||0"));

  // Editing it: a field deleted, the seven values replaced, tipf kept.
  XSet edit(2, QStringLiteral("Word"));
  // The constructor was given "Word" while the stored row says "Excel"; the TIPF check below fails
  // if an edit overwrites the type.
  shown(edit);
  ASSERT_EQ(edit.work().size(), 3u);
  EXPECT_EQ(edit.findChild<QLineEdit*>(QStringLiteral("vid"))->text(), QStringLiteral("Реестр выплат"));
  EXPECT_EQ(edit.findChild<QSpinBox*>(QStringLiteral("BegRow"))->value(), 3);
  EXPECT_EQ(edit.findChild<QLineEdit*>(QStringLiteral("EndKey"))->text(), QStringLiteral("ИТОГО"));
  edit.grid()->setFocus();
  // Deletion acts on the row of the current cell, here field 1. The remaining fields keep their
  // numbers 2 and 3 and are not renumbered, as the map read back shows.
  edit.grid()->setCurrentCell(0, 0);
  click(edit.findChild<QPushButton*>(QStringLiteral("del_but")));
  EXPECT_EQ(edit.work().size(), 2u);
  type(edit.findChild<QSpinBox*>(QStringLiteral("BegRow")), 4);
  click(edit.findChild<QPushButton*>(QStringLiteral("ok_but")));
  EXPECT_EQ(dbfread(db.table("xl_set.dbf"), QStringLiteral("IDENT,BEGROW,TIPF")).section(u'\n', 1), QStringLiteral("1|0|Word\n2|4|Excel"));
  EXPECT_EQ(dbfread(db.table("xl_comp.dbf"), QStringLiteral("SET_ID,F_NUM,F_CAP")).section(u'\n', 1),
            QStringLiteral("1|1|чужое поле\n2|2|Сумма\n2|3|"));

  // "Отменить" stores nothing.
  const QString set = dbfread(db.table("xl_set.dbf")), comp = dbfread(db.table("xl_comp.dbf"));
  // The texts just taken cover the header and every field of both tables, so a change made by
  // either cancelled editor would show.
  XSet cancelled(0, QStringLiteral("Excel"));
  shown(cancelled);
  click(cancelled.findChild<QPushButton*>(QStringLiteral("add_but")));
  click(cancelled.findChild<QPushButton*>(QStringLiteral("cancel_but")));
  EXPECT_TRUE(cancelled.released());
  EXPECT_EQ(dbfread(db.table("xl_set.dbf")), set);
  EXPECT_EQ(dbfread(db.table("xl_comp.dbf")), comp);

  // Esc cancels as "Отменить" does; in a cell of the map being typed into it only drops the typing.
  XSet escaped(1, QStringLiteral("Word"));
  shown(escaped);
  // The window has to be active, because QApplication::focusWidget() below finds the cell's line
  // edit only through the keyboard focus.
  ui::showActive(escaped);
  QTableWidgetItem* cell = escaped.grid()->item(0, 2);
  ASSERT_NE(cell, nullptr);
  const QString was = cell->text();
  escaped.grid()->setFocus();
  escaped.grid()->setCurrentItem(cell);
  escaped.grid()->editItem(cell);
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  // This changes the temporary line edit alone; the item would receive the text only when the edit
  // is committed, so `was` must still be there after Esc.
  editor->setText(QStringLiteral("набрано"));
  // The first Esc goes to the cell's line edit and ends there, leaving the form open. The second
  // goes to the grid, with no cell being edited, and cancels the form.
  ui::pressKey(editor, Qt::Key_Escape);
  EXPECT_FALSE(escaped.released());
  EXPECT_EQ(cell->text(), was);
  ui::pressKey(escaped.grid(), Qt::Key_Escape);
  EXPECT_TRUE(escaped.released());
  EXPECT_EQ(dbfread(db.table("xl_set.dbf")), set);
  EXPECT_EQ(dbfread(db.table("xl_comp.dbf")), comp);
}

// Entry 12 of the 31 has an empty caption and marks where the fields end. The editor below takes
// 11 of them: it stops at the empty caption, as merely skipping it would give 30.
std::vector<Keyword> keywords() {
  std::vector<Keyword> k;
  for (int i = 1; i <= 31; ++i) k.push_back({i == 12 ? QString() : QStringLiteral("Поле %1").arg(i), QStringLiteral("f%1").arg(i)});
  return k;
}

TEST(Editors, XSetvNewDescriptionFromTheKeywords) {
  Db db;
  XSetv form(0, QStringLiteral("Word"), QStringLiteral("ВЫПИСКА1"), keywords());
  shown(form);
  ASSERT_EQ(form.work().size(), 11u);
  EXPECT_EQ(form.work()[10].fName, QStringLiteral("N11"));
  EXPECT_EQ(form.work()[10].map.fCap, QStringLiteral("Поле 11"));
  EXPECT_EQ(form.work()[10].map.colbas, QStringLiteral("f11"));
  auto* kodf = form.findChild<QLineEdit*>(QStringLiteral("kodf"));
  EXPECT_TRUE(kodf->isEnabled());
  EXPECT_EQ(kodf->text(), QStringLiteral("ВЫПИСКА1"));
  auto* all = form.findChild<QPushButton*>(QStringLiteral("all_but"));
  auto* create = form.findChild<QPushButton*>(QStringLiteral("create_but"));
  auto* remove = form.findChild<QPushButton*>(QStringLiteral("remove_but"));
  EXPECT_TRUE(all->isChecked());
  // Creating is possible only while the map is empty and removing only while it is not, so the two
  // buttons swap their state with each click below.
  EXPECT_FALSE(create->isEnabled());
  EXPECT_TRUE(remove->isEnabled());
  click(remove);
  EXPECT_TRUE(form.work().empty());
  EXPECT_TRUE(create->isEnabled());
  EXPECT_FALSE(remove->isEnabled());
  click(create);
  EXPECT_EQ(form.work().size(), 11u);
  // Letters: "C" is column 3 at once; a letter another row holds is refused and stays open.
  form.grid()->item(0, 2)->setText(QStringLiteral("C"));
  EXPECT_EQ(form.work()[0].map.colNum, 3);
  // The number and letter columns mirror each other: a letter put in column 2 fills in the number
  // in column 1.
  EXPECT_EQ(form.grid()->item(0, 1)->text(), QStringLiteral("3"));
  form.grid()->item(1, 2)->setText(QStringLiteral("b"));
  EXPECT_TRUE(form.work()[1].map.txtNum.isEmpty());
  // Letters are raised to capitals and count in base 26 from A = 1: "AB" is 1 * 26 + 2 = 28.
  form.grid()->item(1, 2)->setText(QStringLiteral("Ab"));
  EXPECT_EQ(form.work()[1].map.txtNum, QStringLiteral("AB"));
  EXPECT_EQ(form.work()[1].map.colNum, 28);
  form.grid()->item(2, 2)->setText(QStringLiteral("C"));
  // ASSERT rather than EXPECT, since back() on an empty list is undefined.
  ASSERT_FALSE(db.ui.questions().empty());
  EXPECT_EQ(db.ui.questions().back().text, QStringLiteral("Номер колонки может быть использован один раз.         1"));
  EXPECT_EQ(db.ui.questions().back().title, QStringLiteral("Прерывание."));
  EXPECT_TRUE(form.work()[2].map.txtNum.isEmpty());
  // Released "Все": only the fields with a column.
  click(all);
  // Only the fields with columns 3 and 28 stay visible. The filter touches the grid alone; the
  // next click brings all 11 rows back.
  EXPECT_EQ(form.grid()->rowCount(), 2);
  click(all);
  EXPECT_EQ(form.grid()->rowCount(), 11);
  click(form.findChild<QPushButton*>(QStringLiteral("ok_but")));
  EXPECT_TRUE(form.stored());
  EXPECT_EQ(dbfread(db.table("xl_setv.dbf"), QStringLiteral("IDENT,TIPF,KODF")).section(u'\n', 1), QStringLiteral("1|Word|ВЫПИСКА1"));
  const QString map = dbfread(db.table("xl_compv.dbf"), QStringLiteral("SET_ID,F_NUM,COL_NUM,TXT_NUM,COLBAS"));
  // dbfread() trims the last line break, so a header and 11 rows hold 11 breaks: the count of
  // breaks equals the count of rows.
  EXPECT_EQ(map.count(u'\n'), 11) << map.toStdString();
  EXPECT_TRUE(map.contains(QStringLiteral("1|1|3|C|f1")));
  EXPECT_TRUE(map.contains(QStringLiteral("1|2|28|AB|f2")));
}

// Saving has two steps: the description is written first, then the column numbers are checked, and
// the map is written only if none repeats. A refusal thus leaves a description without a map and
// keeps the form open for another try.
TEST(Editors, XSetvRepeatedColumnsStoreTheDescriptionButNotTheMap) {
  Db db;
  XSetv form(0, QStringLiteral("Excel"), QString(), keywords());
  shown(form);
  form.grid()->item(0, 1)->setText(QStringLiteral("5"));
  form.grid()->item(1, 1)->setText(QStringLiteral("5"));
  click(form.findChild<QPushButton*>(QStringLiteral("ok_but")));
  EXPECT_FALSE(form.released());
  EXPECT_EQ(db.ui.questions().back().text, QStringLiteral("Повторяются номера колонок: 5"));
  EXPECT_EQ(db.ui.questions().back().title, QStringLiteral("Прерывание"));
  form.grid()->item(2, 1)->setText(QStringLiteral("3"));
  form.grid()->item(3, 1)->setText(QStringLiteral("3"));
  click(form.findChild<QPushButton*>(QStringLiteral("ok_but")));
  // Each repeated number is listed once and in ascending order, not in the order of entry: 5 was
  // doubled first, yet 3 leads.
  EXPECT_EQ(db.ui.questions().back().text, QStringLiteral("Повторяются номера колонок: 3,5"));
  // Still one row after two attempts: the form reuses the identifier it stored under the first
  // time instead of adding a description per click.
  EXPECT_EQ(dbfread(db.table("xl_setv.dbf"), QStringLiteral("IDENT")).section(u'\n', 1), QStringLiteral("1"));
  EXPECT_EQ(dbfread(db.table("xl_compv.dbf")).count(u'\n'), 0);
  // Corrected, with most fields hidden: the same row replaced, every field written.
  form.grid()->item(1, 1)->setText(QStringLiteral("6"));
  form.grid()->item(3, 1)->setText(QStringLiteral("4"));
  click(form.findChild<QPushButton*>(QStringLiteral("all_but")));
  // Only the four fields with columns 5, 6, 3 and 4 are visible now, but saving works from the
  // whole map, hence 11 rows below.
  click(form.findChild<QPushButton*>(QStringLiteral("ok_but")));
  EXPECT_TRUE(form.released());
  EXPECT_EQ(dbfread(db.table("xl_setv.dbf"), QStringLiteral("IDENT")).section(u'\n', 1), QStringLiteral("1"));
  EXPECT_EQ(dbfread(db.table("xl_compv.dbf")).count(u'\n'), 11);
  // Stored again over a map with deleted rows: the file does not grow.
  XSetv again(1, QStringLiteral("Excel"), QString(), keywords());
  shown(again);
  click(again.findChild<QPushButton*>(QStringLiteral("ok_but")));
  // Opened directly because dbfread skips deleted rows and would report 11 even if the old records
  // had been left behind and 11 new ones appended, making 22.
  auto t = DbfTable::open(db.table("xl_compv.dbf"), OpenMode::ReadOnly);
  EXPECT_EQ(t->recordCount(), 11u);
}

TEST(Editors, BudgetCode1032AddsTheTwoFieldsOnce) {
  Db db;
  // Must follow Db, whose constructor clears this code.
  shell::vvvkrn = QStringLiteral("1032");
  ensureTable(db.table("xl_setv.dbf"), xlSetvFields());
  ensureTable(db.table("xl_compv.dbf"), xlCompvFields());
  Description d;
  d.vid = QStringLiteral("Аренда");
  storeDescription(db.table("xl_setv.dbf"), d);  // 1
  storeDescription(db.table("xl_setv.dbf"), d);  // 2
  std::vector<MapRow> short27, full29;
  // Set 1 lacks the two extra fields; set 2 has 29 rows, the last already bound to "ident".
  // Together they cover adding the fields and leaving them alone.
  for (int i = 1; i <= 27; ++i) short27.push_back({1, i, QStringLiteral("п%1").arg(i), 0, {}, QStringLiteral("f%1").arg(i)});
  for (int i = 1; i <= 29; ++i) full29.push_back({2, i, QStringLiteral("п%1").arg(i), 0, {}, i == 29 ? QStringLiteral("ident") : QStringLiteral("f%1").arg(i)});
  storeSetvMap(db.table("xl_compv.dbf"), 1, short27);
  storeSetvMap(db.table("xl_compv.dbf"), 2, full29);
  // A map row under set 0, the number that also stands for a new description. The editor `none`
  // below must not take it for its own.
  storeSetvMap(db.table("xl_compv.dbf"), 0, {MapRow{0, 1, QStringLiteral("ничьё"), 1, {}, {}}});
  // The forms are never shown here: the constructor alone fills work().
  XSetv a(1, QStringLiteral("Excel"), QString(), {});
  // 27 stored fields plus the two added make 29, so index 27 is field 28, the first added one.
  ASSERT_EQ(a.work().size(), 29u);
  EXPECT_EQ(a.work()[27].map.fNum, 28);
  EXPECT_EQ(a.work()[27].map.fCap, QStringLiteral("Тип учреждения"));
  EXPECT_EQ(a.work()[27].map.colNum, 13);
  EXPECT_EQ(a.work()[27].map.colbas, QStringLiteral("tip_u"));
  EXPECT_EQ(a.work()[28].map.colNum, 10);
  EXPECT_EQ(a.work()[28].map.colbas, QStringLiteral("ident"));
  XSetv b(2, QStringLiteral("Excel"), QString(), {});
  // A second adding would make 31.
  EXPECT_EQ(b.work().size(), 29u);
  XSetv none(0, QStringLiteral("Excel"), QString(), {});
  EXPECT_TRUE(none.work().empty());
  // The code is a global that outlives `db`, so it is put back for whatever runs next in the
  // process.
  shell::vvvkrn = QString();
}

}  // namespace
}  // namespace orve::import::test
