// The treasury statement import v_imp through its window: documents read one after another into
// q10, the q_vip<n>.dbf files and q_vipis.dbf (read back by python3-dbfread), the amounts of
// column C, the corrected numbers typed into the review browse, the failures, and path_vip.mem.
#include <gtest/gtest.h>

#include <QTimer>

#include "import/formimp.h"
#include "import/fot_imp.h"
#include "import/tests/fixture.h"
#include "import/v_imp.h"
#include "import/xls_set.h"
#include "shell/commands.h"
#include "platform/mem/memfile.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"

namespace orve::import::test {
namespace {

// Ends every review browse that opens, noting its title and rows; `typed` goes into "Корр. №"
// of the first row before Ctrl+W.
struct Review {
  // The browse opens and must be ended while click() is still running the import, when the test
  // itself cannot press keys. The timer does it from the event loop, so a Review has to exist
  // before the click.
  QTimer timer;
  QStringList titles, headers;
  QString typed;
  Review() {
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::allWidgets()) {
        auto* b = qobject_cast<ui::BrowseWindow*>(w);
        // An ended browse may still be among the widgets; without this check its title would be
        // noted again on a later tick.
        if (!b || b->ended()) continue;
        titles << b->title();
        // A read-only column is noted with " ro" after its header, so one list checks both the
        // captions and what may be edited.
        for (int c = 0; c < b->model().columnCount(); ++c)
          headers << b->model().headerOf(c) + (b->model().column(c).readOnly ? QStringLiteral(" ro") : QString());
        if (!typed.isEmpty() && b->model().rowCount() > 0) {
          const QModelIndex at = b->model().index(0, b->model().columnOfField(QStringLiteral("idp")));
          b->view().setCurrentIndex(at);
          b->view().edit(at);
          auto* editor = qobject_cast<QLineEdit*>(b->view().indexWidget(at));
          // The editor is looked for at the cell first and then as the widget in focus. If neither
          // is a line edit, nothing is typed but the browse is still closed, and the test fails on
          // the missing number instead of hanging.
          if (!editor) editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
          if (editor) {
            editor->setText(typed);
            // Return commits the text to the table before Ctrl+W ends the browse.
            ui::pressKey(editor, Qt::Key_Return);
          }
        }
        ui::pressKey(&b->view(), Qt::Key_W, Qt::ControlModifier);
        // One browse a tick: the key may have changed the set of widgets, so the loop does not go
        // on over the old list.
        return;
      }
    });
    timer.start();
  }
};

const QString kKey = QStringLiteral("Документ №");

// Description 5: a document begins at the keyword in column 2 and ends at "итого" in column 1. The
// name has blanks around it, which the form's list must trim. The end keyword is in lower case
// while the sheets have "ИТОГО" and "Итого", so the search must ignore case.
Desc treasury() {
  Desc d{5, QStringLiteral("  Выписка ОФК  ")};
  d.begCol = 2;
  d.begKey = kKey;
  d.endCol = 1;
  d.endKey = QStringLiteral("итого");
  return d;
}

using Cells = std::vector<std::tuple<int, int, Value>>;

// Two documents: the first with a header row and amounts as texts, the second with numbers only.
Cells twoDocuments() {
  // The keyword's row carries the document's number in column 3 and its date in column 6, once as
  // text and once as a real date. The first keyword has a trailing blank. The second document
  // starts in row 11, directly below the end row of the first. The codes in rows 6 and 7 have 19
  // and 21 characters, the others 20.
  return {{1, 1, QStringLiteral("Реестр поступлений")},
          {3, 2, kKey + u' '},
          {3, 3, QStringLiteral("15")},
          {3, 6, QStringLiteral("05.03.2024")},
          {4, 1, QStringLiteral("Код")},
          {4, 2, QStringLiteral("Наименование")},
          {4, 3, QStringLiteral("Сумма")},
          {5, 1, QStringLiteral("18210102010011000110")},
          {5, 2, QStringLiteral("НДФЛ")},
          {5, 3, QStringLiteral("1 234.56")},
          {6, 1, QStringLiteral("1821010201001100011")},
          {6, 3, QStringLiteral("5.00")},
          {7, 1, QStringLiteral("182101020100110001101")},
          {7, 3, QStringLiteral("7")},
          {8, 1, QStringLiteral("18210102020011000110")},
          {8, 3, QStringLiteral("1,234.56")},
          {9, 1, QStringLiteral("18210102030011000110")},
          {9, 3, QStringLiteral("1234,56")},
          {10, 1, QStringLiteral("ИТОГО")},
          {11, 2, kKey},
          {11, 3, QStringLiteral("16")},
          {11, 6, QDate(2024, 3, 6)},
          {12, 1, QStringLiteral("18210606043101000110")},
          {12, 3, dec("1234.56")},
          {13, 1, QStringLiteral("18210606033101000110")},
          {13, 3, dec("10")},
          {14, 1, QStringLiteral("Итого")}};
}

std::unique_ptr<VImp> opened() {
  auto f = std::make_unique<VImp>();
  f->resize(640, 200);
  f->show();
  return f;
}

// The box may already hold a path kept from an earlier run, so its text is selected and deleted
// before typing.
void typePath(VImp& form, const QString& path) {
  form.path_txt->setFocus();
  form.path_txt->selectAll();
  ui::pressKey(form.path_txt, Qt::Key_Backspace);
  ui::typeText(form.path_txt, path);
}

QStringList names(const VImp& form) {
  QStringList out;
  for (int i = 0; i < form.vid->count(); ++i) out << form.vid->itemText(i);
  return out;
}

// With nothing chosen yet the first Down lands on the first name, so `downs` is the place in the
// list counted from 1.
void choose(VImp& form, int downs) {
  form.vid->setFocus();
  for (int i = 0; i < downs; ++i) ui::pressKey(form.vid, Qt::Key_Down);
}

// The first string returned describes the fields and the records follow, so a register of five
// rows gives six strings.
QStringList vipis(const Station& st) { return records(st.ws("q_vipis.dbf"), QStringLiteral("idp,ndp,ddp,kod,sumpl")); }

TEST(VImp, TwoDocumentsGoToQ10TheirFilesAndTheRegisterWithTheirCorrections) {
  Station st;
  // Another description stands first, so the number 5 cannot be confused with a place in the list.
  descriptions(st, {{3, QStringLiteral("Другое")}, treasury()});
  const QString src = book(st, "реестр.xlsx", twoDocuments());
  ui::MainWindow main;
  Review review;
  // The browse has one row per document, so this corrects document 15 and leaves 16 without a
  // corrected number.
  review.typed = QStringLiteral("А15");
  auto form = opened();
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Импорт выписки из казначейства "));
  EXPECT_EQ(names(*form), (QStringList{QStringLiteral("Другое"), QStringLiteral("Выписка ОФК")}));
  typePath(*form, src);
  choose(*form, 2);
  EXPECT_EQ(form->nastr_id, 5);
  click(form->Command2);
  EXPECT_TRUE(form->released());
  // Three times 1234.56 from the first document, then 1234.56 and 10 from the second: 4948.24. The
  // 5.00 and 7 beside the codes of wrong length are not in the sum.
  EXPECT_EQ(review.titles, QStringList{QStringLiteral("Доходы по реестру на сумму 4948.24")});
  EXPECT_EQ(review.headers, (QStringList{QStringLiteral("№ п.п. ro"), QStringLiteral("Корр. №")}));
  // q10 keeps the corrected number blank where none was typed, whereas the register below falls
  // back on the document's own number: 16 has an empty idp here and "16" there.
  EXPECT_EQ(records(st.ws("q10.dbf"), QStringLiteral("ndp,idp")),
            (QStringList{QStringLiteral("NDP C(6,0) IDP C(6,0)"), QStringLiteral("15|А15"), QStringLiteral("16|")}));
  // Codes of 19 and 21 characters are not taken; the corrected number only for the first.
  EXPECT_EQ(vipis(st), (QStringList{QStringLiteral("IDP C(6,0) NDP C(6,0) DDP D(8,0) KOD C(20,0) SUMPL N(16,2)"),
                                    QStringLiteral("А15|15|2024-03-05|18210102010011000110|1234.56"),
                                    QStringLiteral("А15|15|2024-03-05|18210102020011000110|1234.56"),
                                    QStringLiteral("А15|15|2024-03-05|18210102030011000110|1234.56"),
                                    QStringLiteral("16|16|2024-03-06|18210606043101000110|1234.56"),
                                    QStringLiteral("16|16|2024-03-06|18210606033101000110|10.0")}));
  // Each document as the sheet held it from its keyword row to its end row.
  const QStringList first = records(st.ws("q_vip1.dbf"), QStringLiteral("a,b,c"));
  // Each field is as wide as the longest text of its column: 21 for the long code, 12 for
  // "Наименование", 8 for "1 234.56".
  EXPECT_EQ(first.value(0), QStringLiteral("A C(21,0) B C(12,0) C C(8,0)"));
  // The records start below the keyword's row and include the end row. Codes of the wrong length
  // are kept here, although the register leaves them out.
  EXPECT_EQ(first.mid(1), (QStringList{QStringLiteral("Код|Наименование|Сумма"), QStringLiteral("18210102010011000110|НДФЛ|1 234.56"),
                                       QStringLiteral("1821010201001100011||5.00"), QStringLiteral("182101020100110001101||7"),
                                       QStringLiteral("18210102020011000110||1,234.56"), QStringLiteral("18210102030011000110||1234,56"),
                                       QStringLiteral("ИТОГО||")}));
  // Column C held numbers alone in this document, so it becomes a numeric field, 7 wide for
  // "1234.56". Column B is empty and still gets a field of one character.
  EXPECT_EQ(records(st.ws("q_vip2.dbf"), QStringLiteral("a,c")),
            (QStringList{QStringLiteral("A C(20,0) B C(1,0) C N(7,2)"), QStringLiteral("18210606043101000110|1234.56"),
                         QStringLiteral("18210606033101000110|10.0"), QStringLiteral("Итого|")}));
  // There is one file per document found, so two documents leave no third file.
  EXPECT_FALSE(QFile::exists(st.ws("q_vip3.dbf")));
}

TEST(VImp, AmountsOfColumnC) {
  struct Case {
    Value cell;
    const char* expected;
  };
  // A comma before a point separates thousands ("1,234.56"), while a comma alone is the decimal
  // sign ("1234,56"). Blanks are dropped, the sign is kept, halves go up (0.005 gives 0.01), and a
  // text that is no number counts as zero.
  const std::vector<Case> cases{{QStringLiteral("1 234.56"), "1234.56"}, {QStringLiteral("1,234.56"), "1234.56"},
                                {dec("1234.56"), "1234.56"},            {QStringLiteral("1234,56"), "1234.56"},
                                {QStringLiteral(" -12 345,678"), "-12345.68"}, {dec("0.005"), "0.01"},
                                {QStringLiteral("сумма"), "0.00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell.text().toStdString());
    EXPECT_EQ(treasuryAmount(c.cell).toString(2), QString::fromLatin1(c.expected));
  }
}

TEST(VImp, WhatEndsTheReadingAndWhatKeepsTheFormOpen) {
  struct Case {
    const char* what;
    Cells cells;
    bool broken;  // the workbook is no workbook
    QStringList said;
    QStringList documents, rows;
    // Whether the review browse opens; in these cases the form closes exactly when it does.
    bool reviewed;
  };
  // A complete document, but its keyword is in row 100, where it is no longer found. Finding
  // nothing is no error: the browse opens with a total of 0.00 and no message appears.
  Cells late{{100, 2, kKey}, {100, 3, QStringLiteral("1")}, {101, 1, QStringLiteral("18210102010011000110")},
             {101, 3, QStringLiteral("5")}, {102, 1, QStringLiteral("Итого")}};
  // The last cell is the "Итого" of row 14, so the second document loses its end. It is still
  // listed in q10, but none of its rows reach the register.
  Cells noEnd = twoDocuments();
  noEnd.pop_back();
  const std::vector<Case> cases{
      {"begin keyword in row 100", late, false, {}, {}, {}, true},
      {"no end keyword for the second", noEnd, false, {QStringLiteral("Ключевое слово конца не найдено")}, {"15|", "16|"},
       {"15|18210102010011000110|1234.56", "15|18210102020011000110|1234.56", "15|18210102030011000110|1234.56"}, true},
      {"an unreadable workbook", {}, true, {QStringLiteral("Ошибка при открытии файла")}, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Station st;
    descriptions(st, {treasury()});
    QString src = st.file("реестр.xls");
    // The broken file keeps the .xls ending, so that the form tries to open it; another ending
    // would bring up the chooser.
    if (c.broken) writeFile(src, "not a workbook at all");
    else src = book(st, "реестр.xlsx", c.cells);
    ui::MainWindow main;
    Review review;
    auto form = opened();
    typePath(*form, src);
    choose(*form, 1);
    click(form->Command2);
    EXPECT_EQ(form->released(), c.reviewed);
    QStringList said;
    for (const ui::Shown& s : st.ui.questions()) {
      said << s.text;
      EXPECT_TRUE(s.title.isEmpty());
      EXPECT_EQ(s.buttons, ui::Buttons::Ok);
    }
    EXPECT_EQ(said, c.said);
    // After a failed opening the form stays and there are no results to compare.
    if (!c.reviewed) {
      EXPECT_TRUE(review.titles.isEmpty());
      continue;
    }
    // Where there are rows, they are the three of the first document: 3 × 1234.56 = 3703.68.
    const Decimal total = c.rows.isEmpty() ? Decimal() : dec("3703.68");
    EXPECT_EQ(review.titles, QStringList{QStringLiteral("Доходы по реестру на сумму ") + total.toString(2)});
    // The first string describes the fields and is left out of the comparison.
    EXPECT_EQ(records(st.ws("q10.dbf"), QStringLiteral("ndp,idp")).mid(1), c.documents);
    EXPECT_EQ(records(st.ws("q_vipis.dbf"), QStringLiteral("ndp,kod,sumpl")).mid(1), c.rows);
  }
}

// Esc leaves the form as a refusal: nothing read, Esc the last key.
TEST(VImp, EscLeavesWithoutReading) {
  Station st;
  descriptions(st, {treasury()});
  auto form = opened();
  form->path_txt->setFocus();
  ui::pressKey(form->path_txt, Qt::Key_Escape);
  EXPECT_TRUE(form->released());
  EXPECT_EQ(ui::lastKey(), ui::key::Esc);
  EXPECT_FALSE(QFile::exists(st.ws("q_vipis.dbf")));
}

TEST(VImp, ThePathAndTheDescriptionAreKeptAndAPathWithoutXlsOpensTheChooser) {
  Station st;
  // A missing description table is made with the first eight fields.
  {
    // Opening the form is enough to make the table; no button is pressed.
    auto form = opened();
    EXPECT_EQ(dbfread(st.table("xl_set.dbf")),
              QStringLiteral("IDENT N(10,0) VID C(254,0) BEGROW N(4,0) BEGCOL N(4,0) BEGKEY C(250,0) ENDROW N(4,0) ENDCOL N(4,0) "
                             "ENDKEY C(250,0)"));
  }
  descriptions(st, {{3, QStringLiteral("Другое")}, treasury()});
  // The variables a previous run would have left. `memforeign` does not belong to this form and is
  // there to show that saving does not lose it.
  VarStore saved;
  saved.set(QStringLiteral("mempath"), st.file("старый.txt"));
  saved.set(QStringLiteral("memnastrid"), 5);
  saved.set(QStringLiteral("memforeign"), QStringLiteral("чужое"));
  saveMem(st.ws("path_vip.mem"), QStringLiteral("mem*"), saved);
  {
    auto form = opened();
    EXPECT_EQ(names(*form), (QStringList{QStringLiteral("Другое"), QStringLiteral("Выписка ОФК")}));
    EXPECT_EQ(form->vid->currentText(), QStringLiteral("Выписка ОФК"));
    EXPECT_EQ(form->nastr_id, 5);
    EXPECT_EQ(form->path_txt->text(), st.file("старый.txt"));
    // Queued before the click, since the chooser takes its answer while the click is being
    // handled.
    st.ui.reply(st.file("новый.xls"));
    click(form->Command2);
    // The chosen path goes into the box and the click ends there: the form stays open and nothing
    // is read until the button is pressed again.
    EXPECT_FALSE(form->released());
    ASSERT_FALSE(st.ui.shown().empty());
    EXPECT_EQ(st.ui.last().kind, ui::Shown::OpenFile);
    EXPECT_EQ(st.ui.last().title, QStringLiteral("Файлы казначейства"));
    EXPECT_EQ(form->path_txt->text(), st.file("новый.xls"));
    EXPECT_FALSE(QFile::exists(st.ws("q_vipis.dbf")));
    // A double click clears the choice.
    doubleClick(form->vid);
    // Clearing sets the number back to 0, and that 0 is what the saved variables must show below.
    EXPECT_EQ(form->nastr_id, 0);
    form->release();
  }
  VarStore back;
  // Read after the form is released. The file must hold the path chosen last and the cleared
  // description, and still the foreign variable, so the form adds its values to those already in
  // the file.
  ASSERT_TRUE(restoreMem(st.ws("path_vip.mem"), QStringLiteral("*"), back));
  EXPECT_EQ(back.get(QStringLiteral("mempath")).text(), st.file("новый.xls"));
  EXPECT_EQ(back.get(QStringLiteral("memnastrid")).number().toInt64(), 0);
  EXPECT_EQ(back.get(QStringLiteral("memforeign")).text(), QStringLiteral("чужое"));
  // A saved description that is gone is not chosen.
  saved.set(QStringLiteral("memnastrid"), 9);
  saveMem(st.ws("path_vip.mem"), QStringLiteral("mem*"), saved);
  auto form = opened();
  EXPECT_EQ(form->nastr_id, 0);
  EXPECT_EQ(form->vid->currentIndex(), -1);
}

TEST(VImp, BothFormsRunFromTheCommandRegistry) {
  Station st;
  registerStatementImport();
  ui::MainWindow main;
  QStringList seen;
  // Running a command does not return until its form is left. The steps are therefore queued
  // beforehand and run once the form's event loop has started.
  QTimer::singleShot(0, [&] {
    XlsSet* f = openWidget<XlsSet>();
    ASSERT_TRUE(f);
    seen << f->windowTitle() + u'|' + f->vid->currentText() + u'|' + f->ist->currentText();
    click(f->findChild<QPushButton*>(QStringLiteral("cancel_but")));
  });
  EXPECT_TRUE(shell::Commands::instance().run(QStringLiteral("xls_set"), {2, 2}));
  QTimer::singleShot(0, [&] {
    VImp* f = openWidget<VImp>();
    ASSERT_TRUE(f);
    seen << f->windowTitle();
    f->release();
  });
  EXPECT_TRUE(shell::Commands::instance().run(QStringLiteral("v_imp"), {}));
  EXPECT_EQ(seen, (QStringList{QStringLiteral("Параметры файла excel|Квартальный отчет|Парус"),
                               QStringLiteral("Импорт выписки из казначейства ")}));
  // The registry is shared by the whole process, so the commands are taken out again for the tests
  // that follow.
  shell::Commands::instance().remove(QStringLiteral("xls_set"));
  shell::Commands::instance().remove(QStringLiteral("v_imp"));
}

// Where a user reaches the two forms: the register import (which the statement editor opens)
// offers the treasury statement import, whose rows then are its result; the import of lower
// budgets' report workbooks offers the report-file layouts.
TEST(VImp, TheImportFormsOpenTheStatementImportAndTheReportLayouts) {
  Station st;
  descriptions(st, {treasury()});
  const QString src = book(st, "реестр.xlsx", twoDocuments());
  registerCommands();
  ui::MainWindow main;
  Review review;
  // A marker value, so that the "Д" found at the end is known to come from the import.
  shell::rrasd = QStringLiteral("?");
  // Not offered to a reconciliation act, whose figures come from another table.
  shell::rbasa = QStringLiteral("aktras");
  // The form is built after `rbasa` is set and the button's state is read from the new form; the
  // variable is then changed before the form used below is opened.
  EXPECT_FALSE(FotImp(QStringLiteral("path_vip"), QStringLiteral("q_vip")).v_imp_but->isEnabled());
  shell::rbasa = QStringLiteral("dohod");
  QStringList seen;
  // The steps are nested as the forms are: each click on v_imp_but holds until the statement
  // import is left, so the steps for that inner form are queued just before the click.
  QTimer::singleShot(0, [&] {
    FotImp* form = openWidget<FotImp>();
    ASSERT_TRUE(form);
    // Left without importing: the register import stays open.
    QTimer::singleShot(0, [&] {
      VImp* v = openWidget<VImp>();
      ASSERT_TRUE(v);
      seen << v->windowTitle();
      v->release();
    });
    click(form->v_imp_but);
    seen << (form->released() ? QStringLiteral("closed") : QStringLiteral("open"));
    // The second time the import is carried through, and the register import must then close by
    // itself.
    QTimer::singleShot(0, [&] {
      VImp* v = openWidget<VImp>();
      ASSERT_TRUE(v);
      typePath(*v, src);
      choose(*v, 1);
      click(v->Command2);
    });
    click(form->v_imp_but);
    seen << (form->released() ? QStringLiteral("closed") : QStringLiteral("open"));
  });
  EXPECT_TRUE(shell::Commands::instance().run(QStringLiteral("fot_imp"), {QStringLiteral("path_vip"), QStringLiteral("q_vip")}));
  EXPECT_EQ(seen, (QStringList{QStringLiteral("Импорт выписки из казначейства "), QStringLiteral("open"), QStringLiteral("closed")}));
  EXPECT_EQ(shell::rrasd.get(), QStringLiteral("Д"));
  // Five records and the string describing the fields.
  EXPECT_EQ(vipis(st).size(), 6);
  // A single title: the first visit, left without importing, opened no browse.
  EXPECT_EQ(review.titles, QStringList{QStringLiteral("Доходы по реестру на сумму 4948.24")});

  seen.clear();
  QTimer::singleShot(0, [&] {
    ForImp* form = openWidget<ForImp>();
    ASSERT_TRUE(form);
    QTimer::singleShot(0, [&] {
      XlsSet* f = openWidget<XlsSet>();
      ASSERT_TRUE(f);
      seen << f->windowTitle() + u'|' + f->vid->currentText() + u'|' + f->ist->currentText();
      click(f->findChild<QPushButton*>(QStringLiteral("cancel_but")));
    });
    click(form->xls_set_but);
    // for_imp() returns only when its form is left, so the form is released here once the layouts
    // have been seen.
    form->release();
  });
  for_imp(QStringLiteral("otch"), QStringLiteral("qotch"));
  EXPECT_EQ(seen, QStringList{QStringLiteral("Параметры файла excel|Форма 1мм|1с")});
  shell::Commands::instance().remove(QStringLiteral("fot_imp"));
}

}  // namespace
}  // namespace orve::import::test
