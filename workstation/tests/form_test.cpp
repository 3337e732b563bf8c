// The settings form's widget: controls by name, the enabled state for the roles, the grid over
// the list, the year field keeping the focus, and a picture of page 1 for the eye.
#include "workstation/fset_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "shell/commands.h"
#include "shell/toolbar.h"
#include "workstation/commands.h"
#include "workstation/fset.h"
#include "workstation/registration.h"
#include "workstation/tests/ws_fixture.h"

namespace orve::workstation::test {
namespace {

using namespace orve::shell;

// Each test calls registered() before it builds a form, because the form's enabled state and
// editable cells depend on the code held then.
class FormTest : public WsTest {
 protected:
  void SetUp() override {
    WsTest::SetUp();
    session2015();
    // The month box turns this number into a name: "03" must come up as МАРТ on page 1.
    grmes = QStringLiteral("03");
    database(QStringLiteral("F2015\\2_GRBS\\"));
    // The order of the two rows matters to the tests. Row 0 is the organising body's database,
    // kind 1, and is shown bold; row 1 is the chief administrator's, kind 2, and is the one taken
    // with index(1, 0).
    makeTable(real(fplanbas.get()), databaseListFields(),
              {{QStringLiteral("F2015\\budget.dbc"), QStringLiteral("2015"), QStringLiteral("Орган, организующий исполнение бюджета"),
                QStringLiteral("1"), QStringLiteral("\\F2015\\"), QStringLiteral("C:\\")},
               {QStringLiteral("F2015\\2_GRBS\\"), QStringLiteral("2015"), QStringLiteral("Главный распорядитель бюджетных средств"),
                QStringLiteral("2"), QStringLiteral("\\F2015\\"), QStringLiteral("C:\\")}});
  }
  // Puts one user, ivanov, into the registration journal and gives the session the same code, so
  // that the journal and grparol agree on the role.
  void registered(const QString& code) {
    makeTable(real(QStringLiteral("C:\\ADMFIN\\registr.dbf")), registrFields(),
              {{QStringLiteral("ivanov"), code, QStringLiteral("01/01/2025"), QStringLiteral("ОТДЕЛ")}});
    grparol = code;
  }
};

TEST_F(FormTest, PageOneForTheAdministratorAndForOthers) {
  // KOVRIDANS is the administrator, KOVRIDAN an ordinary user. Both go through the same steps, and
  // the variable admin holds what must differ between them.
  for (const QString& code : {QStringLiteral("KOVRIDANS"), QStringLiteral("KOVRIDAN")}) {
    SCOPED_TRACE(code.toStdString());
    QFile::remove(real(QStringLiteral("C:\\ADMFIN\\registr.dbf")));
    registered(code);
    // The first pass ends with 2_GRBS chosen, so both variables go back to the parent database
    // before the next form reads them.
    grptbc = QStringLiteral("C:\\F2015\\budget.dbc");
    puth = QStringLiteral("C:\\F2015\\");
    const bool admin = code == QLatin1String("KOVRIDANS");
    {
      // The form lives in a block of its own, so it is destroyed before the backup calls are
      // counted and before the next pass changes the journal.
      FsetForm form(QStringLiteral("1"));
      form.resize(900, 560);
      form.start();
      for (const char* name : {"tadm", "obzoradm", "tbas", "obzorbas", "tgod", "grid1", "vybor", "check1", "mesac"})
        EXPECT_NE(form.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
      // The stored paths shown as they lie on this machine.
      EXPECT_EQ(form.control<QLineEdit>(QStringLiteral("tbas"))->text(), real(QStringLiteral("C:\\F2015\\budget.dbc")));
      EXPECT_EQ(form.control<QLineEdit>(QStringLiteral("tadm"))->text(), paths::shown(QStringLiteral("C:\\ADMFIN\\")));
      EXPECT_FALSE(form.control<QLineEdit>(QStringLiteral("tadm"))->text().contains(QLatin1Char('\\')));
      EXPECT_EQ(form.control<QPushButton>(QStringLiteral("obzoradm"))->isEnabled(), admin);
      EXPECT_EQ(form.control<QPushButton>(QStringLiteral("obzorbas"))->isEnabled(), admin);
      EXPECT_EQ(form.control<QSpinBox>(QStringLiteral("tgod"))->value(), 2015);
      EXPECT_EQ(form.control<QComboBox>(QStringLiteral("mesac"))->currentText(), QStringLiteral("МАРТ"));
      ASSERT_NE(form.listModel(), nullptr);
      EXPECT_EQ(form.listModel()->rowCount(), 2);
      EXPECT_EQ(form.listModel()->headerOf(0), QStringLiteral("База данных"));
      EXPECT_EQ(form.listModel()->headerOf(5), QStringLiteral("База ЗКиРО"));
      EXPECT_EQ(form.listModel()->flags(form.listModel()->index(0, 3)).testFlag(Qt::ItemIsEditable), admin);
      // Taken in the administrator's pass, where the buttons are enabled. The copy at the end of
      // the test needs ORVE_KEEP_PICTURES to name an existing folder, and QFile::copy does not
      // overwrite a picture already there.
      if (admin) form.grab().save(tmp.file(QStringLiteral("fset.png")));

      // Taking the second row in the grid and pressing the choice button.
      auto* grid = form.control<ui::BrowseView>(QStringLiteral("grid1"));
      grid->setCurrentIndex(form.listModel()->index(1, 0));
      form.control<QPushButton>(QStringLiteral("vybor"))->click();
      EXPECT_EQ(puth.get(), QStringLiteral("C:\\F2015\\2_GRBS\\"));
      EXPECT_EQ(vidbud.get(), QStringLiteral("2"));
      form.closeForm();
      EXPECT_TRUE(form.released());
    }
    // One form gives one backup. The list is cleared after the check, otherwise the second pass
    // would count two.
    EXPECT_EQ(calls.count(QStringLiteral("zipcopy")), 1);
    calls.clear();
  }
  if (qEnvironmentVariableIsSet("ORVE_KEEP_PICTURES"))
    QFile::copy(tmp.file(QStringLiteral("fset.png")), qEnvironmentVariable("ORVE_KEEP_PICTURES") + QStringLiteral("/fset.png"));
}

// A double click on a header has two effects by turns: while the grid is editable it locks every
// column, and while it is locked it opens the clicked column alone and shows the deleted rows.
TEST_F(FormTest, HeaderDoubleClickSwitchesOneColumnAndWidthsAreKept) {
  registered(QStringLiteral("KOVRIDANS"));
  {
    FsetForm form(QStringLiteral("1"));
    form.start();
    auto* grid = form.control<ui::BrowseView>(QStringLiteral("grid1"));
    // Asks row 0 only, which is enough here because the double click switches whole columns.
    auto editable = [&](int c) { return form.listModel()->flags(form.listModel()->index(0, c)).testFlag(Qt::ItemIsEditable); };
    EXPECT_TRUE(editable(0) && editable(3));
    // The signal is emitted directly, so the test depends neither on the header's geometry nor on
    // a shown window.
    emit grid->horizontalHeader()->sectionDoubleClicked(3);  // editable: every column read-only
    for (int c = 0; c < 6; ++c) EXPECT_FALSE(editable(c)) << c;
    EXPECT_FALSE(showDeleted());
    emit grid->horizontalHeader()->sectionDoubleClicked(1);  // read-only: that one editable, deleted rows shown
    for (int c = 0; c < 6; ++c) EXPECT_EQ(editable(c), c == 1) << c;
    EXPECT_TRUE(showDeleted());
    // The bold rows are the organising bodies' own databases.
    EXPECT_TRUE(form.listModel()->data(form.listModel()->index(0, 0), Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(form.listModel()->data(form.listModel()->index(1, 0), Qt::FontRole).value<QFont>().bold());
    grid->setColumnWidth(3, 333);
    form.closeForm();
    // The display of deleted rows is a global setting that outlives the form, so closing has to
    // switch it off again.
    EXPECT_FALSE(showDeleted());
  }
  // With the variable gone from the global store, the second form cannot take the width 333 from
  // it; the width must come from what the first form kept when it closed.
  VarStore::global().remove(QStringLiteral("wgrid14"));
  FsetForm again(QStringLiteral("1"));
  again.start();
  EXPECT_EQ(again.control<ui::BrowseView>(QStringLiteral("grid1"))->columnWidth(3), 333);
  again.closeForm();
}

// Esc closes the form, but in a cell of the database list being typed into it only drops the
// typing.
TEST_F(FormTest, EscInACellDropsTheTypingAndOtherwiseClosesTheForm) {
  registered(QStringLiteral("KOVRIDANS"));
  FsetForm form(QStringLiteral("1"));
  form.resize(900, 560);
  form.start();
  // Keys go to the focused widget of an active window, so the form has to be shown and active
  // before the grid takes the focus.
  ui::showActive(form);
  auto* grid = form.control<ui::BrowseView>(QStringLiteral("grid1"));
  const QModelIndex note = form.listModel()->index(0, 3);
  ASSERT_TRUE(form.listModel()->flags(note).testFlag(Qt::ItemIsEditable));
  // Remembered before the typing, to compare with the cell after Esc.
  const QString stored = form.listModel()->displayText(0, 3);
  grid->setFocus();
  grid->setCurrentIndex(note);
  grid->edit(note);
  // While a cell is being edited, indexWidget() gives its editor. A null here would mean that
  // editing did not start, and the rest of the test would have nothing to type into.
  auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(note));
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("набрано"));
  // The first Esc goes to the editor and must stop there: the form stays open and the model keeps
  // the stored text. The second one goes to the grid with no editor open, and closes the form.
  ui::pressKey(editor, Qt::Key_Escape);
  EXPECT_FALSE(form.released());
  EXPECT_EQ(form.listModel()->displayText(0, 3), stored);
  ui::pressKey(grid, Qt::Key_Escape);
  EXPECT_TRUE(form.released());
}

TEST_F(FormTest, ModeTwoShowsPageTwoOnly) {
  registered(QStringLiteral("KOVRIDANS"));
  FsetForm form(QStringLiteral("2"));
  form.start();
  auto* pages = form.control<QTabWidget>(QStringLiteral("pageframe1"));
  // Tab indexes count from 0, so page two is index 1, while f_ipa counts from 1 and holds 2.
  EXPECT_EQ(pages->currentIndex(), 1);
  EXPECT_FALSE(pages->isTabEnabled(0));
  EXPECT_TRUE(pages->isTabEnabled(1));
  EXPECT_FALSE(pages->isTabEnabled(2));
  EXPECT_FALSE(pages->isTabEnabled(3));
  EXPECT_EQ(f_ipa.get(), 2);
  EXPECT_TRUE(ui.shown().empty());
  form.closeForm();
}

TEST_F(FormTest, YearWithoutDatabaseKeepsTheValueAndSaysSo) {
  registered(QStringLiteral("KOVRIDAN"));
  FsetForm form(QStringLiteral("1"));
  form.start();
  auto* year = form.control<QSpinBox>(QStringLiteral("tgod"));
  // Both databases of the list are of 2015, so 2017 finds none. setValue() does not emit
  // editingFinished, so the end of typing is signalled by hand.
  year->setValue(2017);
  emit year->editingFinished();
  ASSERT_EQ(ui.questions().size(), 1u);
  EXPECT_EQ(ui.questions()[0].text, QStringLiteral("Нет базы за 2017. "));
  // The refusal must leave the session on the database it had.
  EXPECT_EQ(grptbc.get(), QStringLiteral("C:\\F2015\\budget.dbc"));
  form.closeForm();
}

TEST_F(FormTest, CommandsOpenTheFormInTheMainWindow) {
  registered(QStringLiteral("KOVRIDANS"));
  registerCommands();
  standIn("parentStatements", [] {});
  ASSERT_TRUE(Commands::instance().has(QStringLiteral("fset")));
  ASSERT_TRUE(Commands::instance().has(QStringLiteral("admpr")));
  ui::MainWindow main;
  budgetst bar(main);
  // The global pointer refers to a local toolbar, so the test clears it at the end, before bar is
  // destroyed. The ASSERTs that could leave the test early stand above this line.
  setOtlbo(&bar);
  main.show();
  bool disabledWhileOpen = false;
  bool formShown = false;
  // run() returns only when the form has closed, so the form is inspected and closed from a timer
  // that fires while it is open. The results go into local flags and are checked after run().
  QTimer::singleShot(50, &main, [&] {
    auto* form = main.findChild<FsetForm*>();
    formShown = form != nullptr;
    disabledWhileOpen = !bar.actionOf(QStringLiteral("bcbasbutton1"))->isEnabled() &&
                        !bar.actionOf(QStringLiteral("bcustbutton1"))->isEnabled();
    if (form) {
      form->control<ui::BrowseView>(QStringLiteral("grid1"))->setCurrentIndex(form->listModel()->index(1, 0));
      form->control<QPushButton>(QStringLiteral("vybor"))->click();
      form->closeForm();
    }
  });
  Commands::instance().run(QStringLiteral("fset"), {QStringLiteral("1")});
  EXPECT_TRUE(formShown);
  EXPECT_TRUE(disabledWhileOpen);
  EXPECT_TRUE(bar.actionOf(QStringLiteral("bcbasbutton1"))->isEnabled());
  // The title shows the newly chosen database, with the machine's path and forward slashes instead
  // of C:\.
  EXPECT_EQ(main.windowTitle(), grarm.get() + QStringLiteral(" База данных ") + paths::installRoot() +
                                    QStringLiteral("/F2015/2_GRBS/budget.dbc"));
  EXPECT_EQ(calls, (QStringList{"nvers06", "zipcopy"}));  // the daily backup as the form closes
  // admpr through the registry decides the code again.
  grparol = QStringLiteral("KOVRIDAN");
  Commands::instance().run(QStringLiteral("admpr"));
  EXPECT_EQ(grparol.get().trimmed(), QStringLiteral("KOVRIDANS"));
  setOtlbo(nullptr);
}

}  // namespace
}  // namespace orve::workstation::test
