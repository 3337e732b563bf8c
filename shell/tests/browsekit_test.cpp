// The record tool bar and the browse kit over small tables of the workstation folder: members,
// navigation, sorts, frozen columns, add row, choice, end, Excel, sums, filters, the search
// window and the key routines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>

#include "platform/dbf/journal.h"
#include "platform/engine/tags.h"
#include "platform/mem/memfile.h"
#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"
#include "shell/brwkeys.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/filttext.h"
#include "shell/tests/kit_fixture.h"

using namespace orve;
using namespace orve::shell;
using orve::shell::test::dec;

using orve::shell::test::KitTest;
using orve::shell::test::kFields;
using orve::shell::test::threeRows;


TEST_F(KitTest, MembersNavigationAndTransactions) {
  make("q16.dbf", kFields, threeRows());
  auto& w = open("q16.dbf");
  QStringList names, tips, visible;
  // Names and tips are gathered in one pass, so an index means the same button in both lists:
  // `tips[1]` belongs to bcmemordbutton1, `tips[11]` to bcfilterbutton1 and `tips[18]` to
  // bcdelebutton1. Inserting a button shifts these indices as well as the list of names.
  for (auto* b : bar->buttons()) {
    names << b->objectName();
    tips << b->toolTip();
  }
  EXPECT_EQ(names, (QStringList{"bcmemord1button1", "bcmemordbutton1", "bcaltsbutton1", "bcrachbutton1", "bcctrlwbutton1",
                                "bcgotopbutton1", "bcprevbutton1", "bcbottombutton1", "bcnextbutton1", "bcsortubutton1",
                                "bcsortvbutton1", "bcfilterbutton1", "bcfindbutton1", "bceditbutton1", "bcvosvratbutton1",
                                "bcimpbutton1", "bcctrlybutton1", "bcappebutton1", "bcdelebutton1", "bcprintbutton1",
                                "bcexlbutton1", "bcsavebutton1", "bcexibutton1"}));
  EXPECT_EQ(tips[1], QStringLiteral("Печать мемориального ордера по списанию финансирования в кассовый расход."));
  EXPECT_EQ(tips[11], QStringLiteral("Отбор по фильтру "));
  EXPECT_EQ(tips[18], QStringLiteral("Выполнить/отменить/ удаление записи"));
  EXPECT_EQ(bar->button("bcmemord1button1")->text(), QStringLiteral("мо9"));
  EXPECT_EQ(bar->button("bcexlbutton1")->text(), QStringLiteral("exl"));
  EXPECT_EQ(bar->spinner()->objectName(), QStringLiteral("Sp"));
  EXPECT_EQ(bar->spinner()->toolTip(), QStringLiteral("Закрепить колонки на экране"));
  EXPECT_EQ(bar->windowTitle(), QStringLiteral("Элементы управления записями"));
  // These 11 names and the 12 of the next loop together make up the 23 buttons listed above, so a
  // new button has to be entered in one of the two groups as well.
  for (const char* n : {"bcgotopbutton1", "bcprevbutton1", "bcbottombutton1", "bcnextbutton1", "bcsortubutton1", "bcsortvbutton1",
                        "bcfindbutton1", "bcappebutton1", "bcdelebutton1", "bcexlbutton1", "bcexibutton1"})
    EXPECT_TRUE(bar->isShown(n)) << n;
  for (const char* n : {"bcmemord1button1", "bcmemordbutton1", "bcaltsbutton1", "bcrachbutton1", "bcctrlwbutton1", "bcfilterbutton1",
                        "bceditbutton1", "bcvosvratbutton1", "bcimpbutton1", "bcctrlybutton1", "bcprintbutton1", "bcsavebutton1"})
    EXPECT_FALSE(bar->isShown(n)) << n;
  // With `Qt::NoFocus` a click on this button does not take the keyboard focus away from the
  // widget that has it.
  EXPECT_EQ(bar->button("bceditbutton1")->focusPolicy(), Qt::NoFocus);

  // The digits stand for first, previous, next, last. This is not the order of the bar, where the
  // last-row button comes before the next-row one. "0011" therefore means that only forward moves
  // are possible.
  auto navState = [&] {
    return QStringList{bar->isEnabled("bcgotopbutton1") ? "1" : "0", bar->isEnabled("bcprevbutton1") ? "1" : "0",
                       bar->isEnabled("bcnextbutton1") ? "1" : "0", bar->isEnabled("bcbottombutton1") ? "1" : "0"}
        .join("");
  };
  EXPECT_EQ(navState(), "0011");  // first row
  bar->press("bcbottombutton1");
  EXPECT_EQ(w.currentRow(), 2);
  // Row 2 is the last of three, so only the backward moves remain; one step back to row 1 leaves a
  // neighbour on both sides and enables all four.
  EXPECT_EQ(navState(), "1100");
  bar->press("bcprevbutton1");
  EXPECT_EQ(navState(), "1111");

  // A transaction the owner opened stays open after a press.
  Transactions::instance().begin();
  // The press runs inside a transaction at level 1. Level 1 afterwards shows that the press
  // neither closed the owner's transaction nor left one of its own open. The `Transactions` object
  // is shared, so the test ends its transaction itself.
  bar->press("bcgotopbutton1");
  EXPECT_EQ(Transactions::instance().level(), 1);
  Transactions::instance().end();
  EXPECT_EQ(w.currentRow(), 0);
  EXPECT_EQ(ui.questions().size(), 0u);
}

TEST_F(KitTest, RefusedMoveEmptyTableAndNoTable) {
  make("q16.dbf", kFields, threeRows());
  ui::BrowseSpec spec;
  // A row rule returns the message that refuses the row, or an empty string to accept it. Here a
  // zero `sumr` refuses.
  spec.rowRule = [](const DbfRecord& r) { return r.get("sumr").number().isZero() ? QStringLiteral("Сумма не задана.") : QString(); };
  auto& w = open("q16.dbf", spec);
  // Row 1 is the one with `sumr` 0. Entering it from row 0 is allowed; it is leaving it that
  // fails, so the next-row press keeps row 1 and shows exactly one message containing the rule's
  // text.
  w.setCurrent(1);
  bar->press("bcnextbutton1");
  EXPECT_EQ(w.currentRow(), 1);
  ASSERT_EQ(ui.questions().size(), 1u);
  EXPECT_EQ(ui.last().title, QStringLiteral("Измените текущую строку"));
  EXPECT_TRUE(ui.last().text.contains(QStringLiteral("Сумма не задана.")));
  window.reset();

  make("q17.dbf", kFields, {});
  open("q17.dbf");
  // With no rows there is neither a first nor a last to go to, so all four moves are off, unlike
  // on a single edge of a filled table, where two stay on.
  for (const char* n : {"bcgotopbutton1", "bcprevbutton1", "bcnextbutton1", "bcbottombutton1"}) EXPECT_FALSE(bar->isEnabled(n)) << n;
  window.reset();

  // No table open: navigation, append and delete are disabled.
  bcbrwtoolbar alone(main.get());
  // This bar is built directly on the main window without a browse, so the refresh has to cope
  // with having no table. The Excel button stays enabled even then.
  alone.buttonrefresh();
  for (const char* n : {"bcgotopbutton1", "bcprevbutton1", "bcnextbutton1", "bcbottombutton1", "bcappebutton1", "bcdelebutton1"})
    EXPECT_FALSE(alone.isEnabled(n)) << n;
  EXPECT_TRUE(alone.isEnabled("bcexlbutton1"));
}

TEST_F(KitTest, SortsColoursIndexFileAndReturnToTag) {
  // The keys are stored as B, D, A, C in records 1 to 4. Ascending order is thus 3, 1, 4, 2 and
  // descending 2, 4, 1, 3, and neither can be mistaken for the natural order. `big` repeats one
  // letter 150 times, which is longer than the 100 characters used for its sort key.
  std::vector<std::vector<Value>> rows;
  for (const char* k : {"B", "D", "A", "C"}) rows.push_back({Value(QString::fromLatin1(k)), dec("1"), Value(QString(150, QChar(u'a' + (k[0] - 'A')))), Value("")});
  make("tsp11.dbf", {DbfField::C("kod", 8), DbfField::N("sumr", 12, 2), DbfField::C("big", 200), DbfField::M("pri")}, rows);
  {
    // The tag is created while the table is held exclusively; the block ends that hold before the
    // browse opens the same file.
    auto t = DbfTable::open(real("C:\\WS\\tsp11.dbf"), OpenMode::Exclusive);
    engine::TagSet tags(*t);
    tags.create({QStringLiteral("tsp11"), QStringLiteral("kod")});
  }
  // `tb` names the tag that a repeated press on the same sort button goes back to. Further down it
  // is emptied, and the same two presses then end in record order.
  tb = QStringLiteral("tsp11");
  auto& w = open("tsp11.dbf");
  kit().orderByTag(tb.get());
  const std::vector<uint32_t> tagOrder{3, 1, 4, 2};
  EXPECT_EQ(shown(), tagOrder);
  auto header = [&](int c, int role) { return w.model().headerData(c, Qt::Horizontal, role).value<QColor>(); };
  goColumn("kod");
  bar->press("bcsortubutton1");
  EXPECT_EQ(shown(), (std::vector<uint32_t>{2, 4, 1, 3}));
  // The header colour tells the direction: dark grey (128) with light text for descending, light
  // grey (225) with black text for ascending. Columns that are not sorted keep 216, 208, 200.
  EXPECT_EQ(header(0, Qt::BackgroundRole), QColor(128, 128, 128));
  EXPECT_EQ(header(0, Qt::ForegroundRole), QColor(225, 225, 225));
  EXPECT_EQ(header(1, Qt::BackgroundRole), QColor(216, 208, 200));
  const QString index = tmp.file("WS/qtsp11.cdx");
  EXPECT_TRUE(QFileInfo::exists(index));
  bar->press("bcsortubutton1");  // twice: the tag of the table again
  EXPECT_EQ(shown(), tagOrder);
  EXPECT_EQ(header(0, Qt::BackgroundRole), QColor(216, 208, 200));
  EXPECT_EQ(header(0, Qt::ForegroundRole), QColor(0, 0, 0));

  // Row 2 in tag order is record 4. The ascending sort gives the same sequence, so following the
  // record would leave the browse on row 2; row 0 shows that a sort goes to the first row instead.
  w.setCurrent(2, 0);
  bar->press("bcsortvbutton1");
  EXPECT_EQ(header(0, Qt::BackgroundRole), QColor(225, 225, 225));
  EXPECT_EQ(header(0, Qt::ForegroundRole), QColor(0, 0, 0));
  EXPECT_EQ(w.currentRow(), 0);

  // A long text is ordered by its first 100 characters; a memo column does nothing.
  goColumn("big");
  bar->press("bcsortvbutton1");
  // The index file keeps its name from one sort to the next, so opening it again reads the
  // definition written by the latest press. The `kod` header has lost its colour by then, as only
  // one column is marked.
  EXPECT_EQ(engine::IndexFile::open(*table, index)->def().expression, QStringLiteral("LEFT(BIG,100)"));
  EXPECT_EQ(header(0, Qt::BackgroundRole), QColor(216, 208, 200));
  std::vector<uint32_t> before = shown();
  goColumn("pri");
  bar->press("bcsortubutton1");
  EXPECT_EQ(shown(), before);
  EXPECT_NE(header(3, Qt::BackgroundRole), QColor(128, 128, 128));

  // Without a tag the second press gives the natural order.
  tb = QString();
  goColumn("kod");
  bar->press("bcsortubutton1");
  bar->press("bcsortubutton1");
  EXPECT_EQ(shown(), (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(ui.questions().size(), 0u);
}

TEST_F(KitTest, FrozenColumnsSpinner) {
  std::vector<int> eight(8, 50);
  // A spinner value of v freezes v + 1 columns, so 2 gives 3, while 0 freezes none. The second
  // argument is a width added for each column: four columns of 300 take 4 × 301 = 1204.
  EXPECT_EQ(brw::frozenSplit(eight, 1, 2, 1000).columns, 3);
  EXPECT_EQ(brw::frozenSplit(eight, 1, 0, 1000).columns, 0);
  // With eight columns the value is capped at 6, and the cap freezes 6 columns rather than 7.
  brw::Split high = brw::frozenSplit(eight, 1, 9, 1000);
  EXPECT_EQ(high.value, 6);
  EXPECT_EQ(high.columns, 6);
  // Four columns do not fit into 1000 pixels, so the value drops from 3 to 2 and the column count
  // comes back as -1 instead of a number to freeze.
  brw::Split wide = brw::frozenSplit(std::vector<int>(8, 300), 1, 3, 1000);  // 4 columns: 1204 pixels
  EXPECT_EQ(wide.value, 2);
  EXPECT_EQ(wide.columns, -1);
  EXPECT_TRUE(brw::spinnerShows(std::vector<int>(8, 200), 1, 1000));
  // Five columns of 300 are wider than the window too, yet the spinner stays hidden: the total
  // width alone does not decide it, as the eight columns of 200 above do show it.
  EXPECT_FALSE(brw::spinnerShows(std::vector<int>(5, 300), 1, 1000));
  EXPECT_FALSE(brw::spinnerShows(eight, 1, 1000));  // all together narrower than the window

  std::vector<DbfField> fields;
  for (int i = 0; i < 8; ++i) fields.push_back(DbfField::C(QStringLiteral("c%1").arg(i), 10));
  make("q20.dbf", fields, {{Value("x")}});
  auto& w = open("q20.dbf");
  for (int c = 0; c < 8; ++c) w.view().setColumnWidth(c, 200);
  bar->spinnerRefresh();
  EXPECT_TRUE(bar->isShown("Sp"));
  bar->spinner()->setValue(2);
  EXPECT_EQ(w.view().frozenColumns(), 3);
  bar->spinner()->setValue(0);
  EXPECT_EQ(w.view().frozenColumns(), 0);
  for (int c = 0; c < 8; ++c) w.view().setColumnWidth(c, 40);
  bar->spinnerRefresh();
  EXPECT_FALSE(bar->isShown("Sp"));
}

TEST_F(KitTest, AddRowChoiceEndAndDock) {
  make("q50.dbf", kFields, threeRows());
  auto& w = open("q50.dbf");
  // A current row whose `sumr` is zero adds nothing, so the count stays 3; from row 0 the same
  // press appends a fourth record.
  w.setCurrent(1);  // sumr 0
  bar->press("bcctrlybutton1");
  EXPECT_EQ(table->recordCount(), 3u);
  w.setCurrent(0);
  bar->press("bcctrlybutton1");
  EXPECT_EQ(table->recordCount(), 4u);
  window.reset();

  make("q21.dbf", {DbfField::C("kod", 8), DbfField::N("sumr", 12, 2), DbfField::N("assig", 12, 2), DbfField::N("sumf", 12, 2)},
       {{Value("A"), dec("0"), dec("0"), dec("0")}, {Value("B"), dec("0"), dec("3"), dec("0")}});
  // Row 0 has zero in all its amounts and is refused. Row 1 also has `sumr` 0, but its `assig` of
  // 3 is enough for a row to be added.
  auto& w21 = open("q21.dbf");
  bar->press("bcctrlybutton1");
  EXPECT_EQ(table->recordCount(), 2u);
  w21.setCurrent(1);
  bar->press("bcctrlybutton1");
  EXPECT_EQ(table->recordCount(), 3u);
  window.reset();

  // dolg.dbf: under a temporary order the new row goes to the physical end, in natural order.
  make("dolg.dbf", kFields, threeRows());
  auto& wd = open("dolg.dbf");
  goColumn("kod");
  bar->press("bcsortvbutton1");
  EXPECT_EQ(shown(), (std::vector<uint32_t>{2, 1, 3}));
  bar->press("bcctrlybutton1");
  EXPECT_EQ(shown(), (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(wd.currentRow(), 3);

  // Choice: vixod 0 and otkrdoku runs; nothing when it is empty.
  int ran = 0;
  Commands::instance().add(QStringLiteral("kartochka"), [&](const CommandArgs&) { ++ran; });
  // The value 5 is there so that the 0 checked below can only come from the press. `otkrdoku`
  // holds a command name that is looked up in `Commands`; `vixod` is cleared even when that name
  // is empty.
  vixod = 5;
  otkrdoku = QString();
  bar->press("bcctrlwbutton1");
  EXPECT_EQ(vixod.get(), 0);
  EXPECT_EQ(ran, 0);
  otkrdoku = QStringLiteral("kartochka");
  bar->press("bcctrlwbutton1");
  EXPECT_EQ(ran, 1);

  // End of browse: No leaves it open; Yes ends it keeping the edits, a picker without a choice.
  vixod = 7;
  ui.answer(ui::Answer::No);
  bar->press("bcexibutton1");
  EXPECT_FALSE(wd.ended());
  EXPECT_EQ(vixod.get(), 7);
  EXPECT_EQ(ui.last().text, QStringLiteral("Завершить работу с данными?"));
  EXPECT_EQ(ui.last().title, QStringLiteral("Выход"));
  EXPECT_EQ(ui.last().preselected, ui::Answer::No);
  EXPECT_EQ(ui.last().buttons, ui::Buttons::YesNo);
  ui.answer(ui::Answer::Yes);
  bar->press("bcexibutton1");
  EXPECT_TRUE(wd.ended());
  EXPECT_EQ(wd.endKey(), ui::key::CtrlW);
  EXPECT_EQ(vixod.get(), 1);
  EXPECT_EQ(blokirovka.get(), 1);
  EXPECT_EQ(currentBrowse(), nullptr);
  // The bar is removed by a deferred delete, which waits for an event loop. None runs here, so the
  // pending deletions are carried out by hand before the pointer is checked.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(bar.isNull());  // released with its browse
  window.reset();

  make("q22.dbf", kFields, threeRows());
  auto& wp = open("q22.dbf");
  // `l_vib` 1 makes the browse a picker, so the same Yes now ends it with Esc instead of Ctrl+W.
  // The variable is global and is set back to 0 for whatever runs next.
  l_vib = 1;
  ui.answer(ui::Answer::Yes);
  bar->press("bcexibutton1");
  EXPECT_EQ(wp.endKey(), ui::key::Esc);
  l_vib = 0;
  window.reset();

  // Moving the tool bar keeps its position in ustglmem.mem.
  make("q23.dbf", kFields, threeRows());
  open("q23.dbf");
  ustgldp = 3;
  main->dockToolBar(bar, 0);
  EXPECT_EQ(ustgldp.get(), 0);
  // Docking has already set the variable to 0. Putting 3 back first means that the 0 seen after
  // the restore was read from the file.
  ustgldp = 3;
  ASSERT_TRUE(restoreMem(tmp.file("WS/ustglmem.mem"), QStringLiteral("ustgl*")));
  EXPECT_EQ(ustgldp.get(), 0);
}

TEST_F(KitTest, ExcelThroughPrintForZhlbo1ElseGridExl) {
  make("q30.dbf", kFields, threeRows());
  open("q30.dbf");
  // The report name in `rbasa` chooses the route: this one prints through a template under the
  // title in `zagxl`, and `rbasa` and `zag` hold their old values afterwards. Any value such as
  // kg.frx below goes through the grid export followed by `formexl`.
  rbasa = QStringLiteral("zhlbo1.frx");
  zag = QStringLiteral("Журнал");
  zagxl = QStringLiteral("Журнал для Excel");
  bar->press("bcexlbutton1");
  EXPECT_EQ(outputCalls, QStringList{"print f0504062.xlt | Журнал для Excel"});
  EXPECT_EQ(rbasa.get(), QStringLiteral("zhlbo1.frx"));
  EXPECT_EQ(zag.get(), QStringLiteral("Журнал"));

  outputCalls.clear();
  rbasa = QStringLiteral("kg.frx");
  // `alia_exl` receives the alias of the work area opened on the browsed table's file, here q30.
  WorkAreas::session().open(QStringLiteral("q30"), real("C:\\WS\\q30.dbf"));
  mgrbrw = QStringLiteral("kg");
  bar->press("bcexlbutton1");
  EXPECT_EQ(outputCalls, (QStringList{"grid_exl kg", "formexl"}));
  EXPECT_EQ(alia_exl.get(), QStringLiteral("q30"));
}

TEST_F(KitTest, ColumnSumPsumAndHeaderClicks) {
  make("q31.dbf", {DbfField::C("vo", 1), DbfField::N("sumst", 16, 2), DbfField::C("im", 40)},
       {{Value("1"), dec("12345678.00"), Value("Б")},
        {Value("1"), dec("0.50"), Value("А")},
        {Value("2"), dec("1000.00"), Value("В")},
        {Value("1"), dec("999.99"), Value("Г")},
        {Value("1"), dec("0.10"), Value("Д")}},
       {3});
  ui::BrowseSpec spec;
  spec.showDeleted = true;
  auto& w = open("q31.dbf", spec);
  goColumn("im");
  trigger(QKeySequence(Qt::ALT | Qt::Key_S));  // a text column: no window
  EXPECT_EQ(ui.questions().size(), 0u);

  goColumn("sumst");
  // The rows with `vo` '1' hold 12345678.00, 0.50, 999.99 and 0.10. The 999.99 row is deleted and
  // left out although the browse displays it, which gives 12345678.60.
  usl_exl = QStringLiteral("vo = '1'");
  w.setCurrent(2, 1);
  trigger(QKeySequence(Qt::ALT | Qt::Key_S));
  ASSERT_EQ(ui.questions().size(), 1u);
  EXPECT_EQ(ui.last().title, QStringLiteral("Сумма по колонке для выбранных записей."));
  EXPECT_EQ(ui.last().text, QStringLiteral("Сумма = ") + QStringLiteral("12 345 678.60").rightJustified(26));
  EXPECT_EQ(QStringLiteral("Сумма = ").size() + 26, ui.last().text.size());
  EXPECT_EQ(w.currentRow(), 2);  // the row it stood on
  EXPECT_EQ(sumText(dec("12345678.5").number()), QStringLiteral("12 345 678.50").rightJustified(26));

  // The table's filter restricts the rows too; deleted rows never count.
  usl_exl = QString();
  // The sum now takes 0.50 and 0.10. The row of 1000.00 fails the strict comparison, and 999.99
  // passes it but is deleted.
  kit().setFilter(TableFilter::condition(QStringLiteral("sumst < 1000"), *table));
  w.setCurrent(0, 1);
  bar->press("bcaltsbutton1");
  EXPECT_EQ(ui.last().text, QStringLiteral("Сумма = ") + sumText(dec("0.60").number()));
  kit().setFilter({});

  // psum: the column's name; it leaves the right mouse to brwclick.
  goColumn("sumst");
  // `psum` adds up all five rows, including the deleted 999.99 and whatever `vo` they have:
  // 12345678.60 + 1000.00 + 999.99 = 12347678.59. Its total therefore differs from that of Alt+S
  // above.
  EXPECT_EQ(psum(), QStringLiteral("SUMST = ") + sumText(dec("12347678.59").number()));
  EXPECT_EQ(mrightcl.get(), QStringLiteral("brwclick"));

  // brwclick on the header: ordered by the first 30 characters in QI; again: natural order.
  brworder = QString();
  // Column 2 is `im`, whose texts begin with Б, А, В, Г, Д, so sorting swaps just the first two
  // records. `rbrworder` remembers the sorted field; a second click on it restores record order
  // and empties the variable.
  brwclick(true, 2);
  EXPECT_EQ(shown(), (std::vector<uint32_t>{2, 1, 3, 4, 5}));
  EXPECT_EQ(engine::IndexFile::open(*table, tmp.file("WS/QI"))->def().expression, QStringLiteral("LEFT(IM,30)"));
  EXPECT_EQ(rbrworder.get(), QStringLiteral("IM"));
  brwclick(true, 2);
  EXPECT_EQ(shown(), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(rbrworder.get(), QString());
  // After brwclick Alt+S runs psum.
  ui.clear();
  goColumn("sumst");
  // The prefix tells the two sums apart: `psum` begins with the field name, the earlier Alt+S
  // window with "Сумма = ".
  trigger(QKeySequence(Qt::ALT | Qt::Key_S));
  EXPECT_TRUE(ui.last().text.startsWith(QStringLiteral("SUMST = ")));
}
