// The credits form driven through its window on the demo installation: the opening by role and
// kind of database, the section choice of page 1, the guarantee inputs, the page flags and the
// closing with the workstation's options.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTabBar>

#include "debtbook/formkred.h"
#include "debtbook/formvars.h"
#include "debtbook/tests/fixture.h"
#include "platform/ui/events.h"
#include "platform/engine/container.h"
#include "shell/menu.h"

namespace orve::debtbook::test {
namespace {

bool shown(FormKred& f, int level, const char* name) {
  QWidget* w = f.at(level, QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << level << ' ' << name;
  return w && !w->isHidden();
}
bool enabled(FormKred& f, int level, const char* name) {
  QWidget* w = f.at(level, QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << level << ' ' << name;
  return w && w->isEnabled();
}

// Chooses option n of an option group with the space key.
void choose(ui::OptionGroup* g, int n) { ui::pressKey(g->option(n), Qt::Key_Space); }
void section(FormKred& f, int n) { choose(f.at<ui::OptionGroup>(1, QStringLiteral("rasdel")), n); }

struct Opened {
  FormKred form;
  explicit Opened(bool show = true) {
    form.open();
    if (show) ui::showActive(form);
  }
  ~Opened() { form.close(); }
};

TEST(Formkred, OpensOnPageOneWithTheMenuBlocked) {
  Installation inst;
  const int updates = obnovlenieKdCalls();
  Opened o;
  FormKred& f = o.form;
  EXPECT_EQ(f.windowTitle(), u8("КРЕДИТЫ. ССУДЫ. ДОЛГОВАЯ КНИГА."));
  EXPECT_TRUE(inst.messages().isEmpty()) << inst.messages().join(u'\n').toStdString();
  EXPECT_EQ(shell::blokirovka.get(), 1);
  EXPECT_TRUE(shell::blocked());
  ASSERT_EQ(f.pages()->count(), 4);
  const char* captions[] = {"Долговая книга", "Импорт данных", "Карточки", "Ссуды выданные"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f.pages()->tabText(i), u8(captions[i]));
  EXPECT_EQ(f.pages()->tabToolTip(1), u8("Прием долговых книг из нижестоящих бюджетов"));
  EXPECT_FALSE(f.pages()->isTabEnabled(1));  // a municipal database
  EXPECT_TRUE(ui::pageBold(f.pages(), 0));
  EXPECT_EQ(obnovlenieKdCalls(), updates + 1);
  // The working values of the March report date.
  EXPECT_EQ(f.at<ui::TextBox>(0, QStringLiteral("Text1"))->text(), QStringLiteral("31/03/2016"));
  EXPECT_EQ(m3.get(), u8("На 1 апреля 2016 г."));
  EXPECT_EQ(f.at<ui::TextBox>(3, QStringLiteral("Text1"))->text(), QStringLiteral("01/01/2016"));
  EXPECT_EQ(iscl_exl.get(), QStringLiteral("PR "));
  // The demo's contracts classifier has gained `dvst`; the settings table is there.
  EXPECT_TRUE(dbfFields(inst.ispol(QStringLiteral("dogovor.dbf"))).contains(QStringLiteral("dvst C 100")));
  EXPECT_EQ(dbfRows(inst.ispol(QStringLiteral("ustdolg.dbf")), QStringLiteral("ndnk,vo")).size(), 3);
  // Page 1: every section unmarked, no guarantee inputs, no securities import; the ZELMAR
  // transfer never shows.
  auto* rasdel = f.at<ui::OptionGroup>(1, QStringLiteral("rasdel"));
  EXPECT_EQ(rasdel->value(), 0);
  EXPECT_EQ(rasdel->option(1)->text(), u8("1.1 Кредиты, полученные от коммерческих банков. "));
  for (const char* n : {"Label5", "Text3", "Label6", "Spinner1", "Optiongroup3", "Label7", "List1", "Command8", "Command10"})
    EXPECT_FALSE(shown(f, 1, n)) << n;
  EXPECT_EQ(f.at<QPushButton>(1, QStringLiteral("Command5"))->toolTip(), u8("Формирование файла для передачи в вышестоящую организацию"));
  if (qEnvironmentVariableIsSet("ORVE_KEEP_PICTURES")) {
    f.resize(1280, 760);
    ui::savePicture(f, qEnvironmentVariable("ORVE_KEEP_PICTURES") + QStringLiteral("/formkred.png"));
  }
}

// What each role and kind of database may do.
TEST(Formkred, RolesAndKindsOfDatabase) {
  struct Case {
    const char* what;
    bool viewer;
    int vvvbud, vvvobf;
    const char* vidbud;
    bool page2, settings, centre, chief, carry, q07;
  };
  const Case cases[] = {
      {"viewer", true, 1, 2, "1", false, false, false, false, false, false},
      {"municipal", false, 2, 0, "1", false, true, false, false, true, false},
      {"centre", false, 1, 1, "1", true, true, true, false, false, true},
      {"branch", false, 1, 2, "1", true, true, false, false, true, true},
      {"chief administrator", false, 2, 0, "2", false, true, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Installation inst;
    inst.kind(c.vvvbud, c.vvvobf);
    if (c.viewer) shell::grparol = shell::roles::creditsViewer();
    shell::vidbud = QString::fromLatin1(c.vidbud);
    Opened o;
    FormKred& f = o.form;
    EXPECT_EQ(f.pages()->isTabEnabled(1), c.page2);
    for (const auto& [level, name] : {std::pair{1, "Command2"}, {1, "Bcdobutton1"}, {3, "Command2"}, {4, "Command2"}, {4, "Bcdobutton1"}})
      EXPECT_EQ(shown(f, level, name), c.settings) << level << name;
    for (const char* n : {"Command5", "Text2", "Bcdobutton5"}) EXPECT_EQ(shown(f, 1, n), !c.viewer) << n;
    for (const char* n : {"Label3", "filial", "Command6"}) EXPECT_EQ(shown(f, 0, n), c.centre) << n;
    for (const char* n : {"Command3", "Command4"}) EXPECT_EQ(shown(f, 0, n), c.chief) << n;
    EXPECT_EQ(shown(f, 1, "Command7"), c.carry);
    EXPECT_EQ(shown(f, 4, "Command7"), !c.centre);
    EXPECT_EQ(QFile::exists(inst.station(QStringLiteral("q07.dbf"))), c.q07);
    // Nothing the viewer may not use shows after a section choice either.
    section(f, 3);
    EXPECT_EQ(shown(f, 1, "Text3"), !c.viewer);
    section(f, 4);
    EXPECT_EQ(shown(f, 1, "Command8"), c.centre);
    EXPECT_FALSE(shown(f, 1, "Text3"));
    for (const char* n : {"Command5", "Text2", "Bcdobutton5"}) EXPECT_EQ(shown(f, 1, n), !c.viewer) << n;
  }
}

TEST(Formkred, TheObserverCannotOpenTheForm) {
  Installation inst;
  shell::grparol = shell::roles::observer() + QStringLiteral(" ");
  EXPECT_TRUE(shell::creditsOff());
  formkred();
  EXPECT_FALSE(QFile::exists(inst.station(QStringLiteral("asoskr.mem"))));
  shell::grparol = shell::roles::creditsViewer();
  EXPECT_FALSE(shell::creditsOff());
}

TEST(Formkred, TheListOfLowerBudgetsAtACentre) {
  Installation inst;
  inst.kind(1, 1, QStringLiteral("1000"));
  {
    auto c = engine::Container::open(inst.db + QStringLiteral("/budget.dbc"), OpenMode::Shared);
    auto t = DbfTable::open(c->tablePath(QStringLiteral("tsp2")), OpenMode::Shared);
    for (const auto& [krn, org] : {std::pair{"1002", "Второй район"}, {"1000", "Область"}, {"1001", "Первый район"}, {"10010001", "Поселок"}}) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("krn"), Value(QString::fromLatin1(krn)));
      r.set(QStringLiteral("org"), Value(u8(org)));
      t->append(r);
    }
  }
  Opened o;
  const QStringList rows = dbfRows(inst.station(QStringLiteral("q07.dbf")), QStringLiteral("krn,korg,prz,prz1"));
  EXPECT_TRUE(rows.contains(u8("1001|Первый район||"))) << rows.join(u'\n').toStdString();
  EXPECT_TRUE(rows.contains(u8("1002|Второй район||")));
  EXPECT_FALSE(rows.join(u'\n').contains(QStringLiteral("1000|")));
  EXPECT_FALSE(rows.join(u'\n').contains(u8("Поселок")));
  QStringList sorted = rows;
  sorted.sort();
  EXPECT_EQ(rows, sorted);
  EXPECT_EQ(o.form.at<QTreeWidget>(2, QStringLiteral("Listr"))->topLevelItemCount(), rows.size());
}

// Missing classifiers: only the first one is named, the form closes at its first activation and
// the closing still runs.
TEST(Formkred, AMissingClassifierClosesTheFormAtItsFirstActivation) {
  Installation inst;
  QFile::remove(inst.db + QStringLiteral("/klval.dbf"));
  QFile::remove(inst.db + QStringLiteral("/kvidbud.dbf"));
  FormKred f;
  f.open();
  EXPECT_EQ(inst.messages(), QStringList{u8("Возврат|Нет файла классификатора валют!")});
  EXPECT_EQ(inst.ui.questions().back().icon, ui::Icon::Warning);
  EXPECT_FALSE(f.released());
  ui::showActive(f);
  QApplication::processEvents();
  EXPECT_TRUE(f.released());
  f.close();
  EXPECT_EQ(shell::blokirovka.get(), 0);
  EXPECT_TRUE(QFile::exists(inst.station(QStringLiteral("asoskr.mem"))));
}

TEST(Formkred, WithoutTheContractsClassifierTheFormStillOpens) {
  Installation inst;
  QFile::remove(inst.ispol(QStringLiteral("dogovor.dbf")));
  Opened o;
  QApplication::processEvents();
  EXPECT_EQ(inst.messages(), QStringList{u8("Возврат|Выполните Корректировку структуры БД")});
  EXPECT_FALSE(o.form.released());
  EXPECT_FALSE(QFile::exists(inst.ispol(QStringLiteral("dogovor.dbf"))));
}

// Buttons by section: the views and the carry-over need a section of contracts, the
// securities import is the centre's, the guarantee inputs are section 2's.
TEST(Formkred, TheSectionChoiceSetsThePagesControls) {
  Installation inst;
  inst.kind(1, 2);
  Opened o;
  FormKred& f = o.form;
  for (int option = 1; option <= 7; ++option) {
    SCOPED_TRACE(option);
    section(f, option);
    EXPECT_EQ(f.at<ui::OptionGroup>(1, QStringLiteral("rasdel"))->value(), option);
    const bool book = option <= 5;
    for (const char* n : {"Command7", "Command4", "Command3"}) EXPECT_EQ(enabled(f, 1, n), book) << n;
    EXPECT_EQ(shown(f, 1, "Text3"), option == 3);
    EXPECT_FALSE(shown(f, 1, "Command8"));  // a branch
  }
  section(f, 4);
  EXPECT_EQ(rasdsv.get(), QStringLiteral("3"));
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("zaim.frx"));
}

TEST(Formkred, GuaranteeInputsWithTheOkopfCodes) {
  Installation inst;
  Opened o;
  FormKred& f = o.form;
  kokopf3 = 75404;
  section(f, 3);
  auto* kind = f.at<ui::OptionGroup>(1, QStringLiteral("Optiongroup3"));
  EXPECT_EQ(kind->value(), 1);  // "ОВ" by default
  EXPECT_FALSE(shown(f, 1, "List1"));
  choose(kind, 2);
  EXPECT_EQ(kyulov3.get(), 1);
  ASSERT_TRUE(shown(f, 1, "List1"));
  EXPECT_TRUE(shown(f, 1, "Label7"));
  auto* list = f.at<QTreeWidget>(1, QStringLiteral("List1"));
  QStringList codes;
  for (int i = 0; i < list->topLevelItemCount(); ++i) codes << list->topLevelItem(i)->text(0);
  EXPECT_EQ(codes, (QStringList{"12267", "12300", "20903", "75404"}));
  ASSERT_TRUE(list->currentItem());
  EXPECT_EQ(list->currentItem()->text(0), QStringLiteral("75404"));
  // A row chosen with the keys is the code; "ОВ" hides the list and keeps it.
  list->setFocus();
  ui::pressKey(list, Qt::Key_Up);
  EXPECT_EQ(kokopf3.get(), 20903);
  choose(kind, 1);
  EXPECT_EQ(kyulov3.get(), 0);
  EXPECT_FALSE(shown(f, 1, "List1"));
  EXPECT_EQ(kokopf3.get(), 20903);
}

TEST(Formkred, WithoutOkopfCodesSectionTwoStopsBeforeTheButtons) {
  Installation inst;
  QFile::remove(inst.ispol(QStringLiteral("kokopf.dbf")));
  Opened o;
  FormKred& f = o.form;
  section(f, 6);  // the views and the carry-over disabled
  kyulov3 = 1;
  section(f, 3);
  EXPECT_EQ(inst.messages(), QStringList{u8("Возврат|Нет классификатора кодов ОКОПФ")});
  EXPECT_EQ(rasdsv.get(), QStringLiteral("2"));
  EXPECT_EQ(zagv2.get(), u8("Объем обязательств по государственным гарантиям. "));
  for (const char* n : {"Command7", "Command4", "Command3"}) EXPECT_FALSE(enabled(f, 1, n)) << n;
}

// Switching pages prepares page 1 afresh; the form regaining the focus keeps the section.
TEST(Formkred, PageOneIsPreparedAfreshOnlyWhenEnteredFromAnotherPage) {
  Installation inst;
  Opened o;
  FormKred& f = o.form;
  section(f, 3);
  ASSERT_EQ(rasdsv.get(), QStringLiteral("2"));
  ui::pressKey(f.pages(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(f.pages()->currentIndex(), 3);
  EXPECT_EQ(pacti4.get(), 2);
  EXPECT_EQ(pacti1.get(), 1);
  EXPECT_TRUE(ui::pageBold(f.pages(), 3));
  EXPECT_FALSE(ui::pageBold(f.pages(), 0));
  ui::pressKey(f.pages(), Qt::Key_Tab, Qt::ControlModifier);
  ASSERT_EQ(f.pages()->currentIndex(), 0);
  auto* rasdel = f.at<ui::OptionGroup>(1, QStringLiteral("rasdel"));
  EXPECT_EQ(rasdel->value(), 0);
  EXPECT_EQ(rasdsv.get(), QStringLiteral(" "));
  EXPECT_EQ(rasdel->option(1)->text(), u8("1.1 Кредиты, полученные от коммерческих банков. "));
  EXPECT_FALSE(shown(f, 1, "Text3"));
  EXPECT_TRUE(ui::pageBold(f.pages(), 0));
  // A browse window comes and goes: the form is active again and nothing is reset.
  section(f, 3);
  QWidget browse;
  ui::showActive(browse);
  browse.close();
  ui::showActive(f);
  EXPECT_EQ(rasdel->value(), 3);
  EXPECT_EQ(rasdsv.get(), QStringLiteral("2"));
  EXPECT_TRUE(shown(f, 1, "Text3"));
}

// The report date field: its month's captions and the year-2005 rules.
TEST(Formkred, TheReportDateFieldAppliesTheYear2005Rules) {
  Installation inst;
  shell::grgod = QStringLiteral("2005");
  shell::grmes = QStringLiteral("05");
  Opened o;
  FormKred& f = o.form;
  EXPECT_FALSE(shown(f, 1, "Command3"));
  EXPECT_FALSE(enabled(f, 1, "Command7"));
  section(f, 1);
  EXPECT_FALSE(enabled(f, 1, "Command7"));  // the section choice keeps the year's rule
  struct Case {
    const char* date;
    bool show119, carry;
    const char* m3;
  };
  const Case cases[] = {{"30/06/2005", true, false, "На 1 июля 2005 г."}, {"31/07/2005", true, true, "На 1 августа 2005 г."},
                        {"31/05/2005", false, false, "На 1 июня 2005 г."}};
  auto* date = f.at<ui::TextBox>(0, QStringLiteral("Text1"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    date->setFocus();
    date->selectAll();
    ui::typeText(date, QString::fromLatin1(c.date));
    ui::pressKey(date, Qt::Key_Return);
    EXPECT_EQ(m3.get(), u8(c.m3));
    EXPECT_EQ(shown(f, 1, "Command3"), c.show119);
    EXPECT_EQ(enabled(f, 1, "Command7"), c.carry);
    EXPECT_EQ(f.at<ui::TextBox>(3, QStringLiteral("Text2"))->text(), QString::fromLatin1(c.date));
  }
}

// The closing keeps the guarantee inputs and the folders in asoskr.mem, restores the shared
// values, and a new opening puts them back into the controls.
TEST(Formkred, ClosingSavesTheOptionsAndTheNextOpeningRestoresThem) {
  Installation inst;
  shell::vidbud = QStringLiteral("1");
  {
    Opened o;
    FormKred& f = o.form;
    section(f, 3);
    auto* garant = f.at<ui::TextBox>(1, QStringLiteral("Text3"));
    garant->setFocus();
    ui::typeText(garant, u8("Администрация района"));
    auto* id = f.at<QSpinBox>(1, QStringLiteral("Spinner1"));
    id->setFocus();
    for (int i = 0; i < 3; ++i) ui::pressKey(id, Qt::Key_Up);
    choose(f.at<ui::OptionGroup>(1, QStringLiteral("Optiongroup3")), 2);
    auto* list = f.at<QTreeWidget>(1, QStringLiteral("List1"));
    list->setFocus();
    ui::pressKey(list, Qt::Key_End);
    f.at<ui::TextBox>(1, QStringLiteral("Text2"))->setText(QStringLiteral("C:\\OBMEN\\"));
    f.at<ui::TextBox>(2, QStringLiteral("Text1"))->setText(QStringLiteral("C:\\EXL\\"));
    shell::vidbud = QStringLiteral("9");  // changed while the form is open
    ui::pressKey(f.at<QPushButton>(0, QStringLiteral("Exit")), Qt::Key_Space);
    EXPECT_TRUE(f.released());
  }
  EXPECT_EQ(shell::blokirovka.get(), 0);
  EXPECT_EQ(shell::vidbud.get(), QStringLiteral("1"));
  VarStore saved;
  ASSERT_TRUE(restoreMem(paths::joinStored(shell::dfoxus.get(), QStringLiteral("asoskr.mem")), QStringLiteral("*"), saved));
  // Every "asos*" value is saved: the form's own, and those of the other forms the program
  // carries.
  for (const char* name : {"asosd1", "asosgar", "asosid", "asosim", "asosob1", "asosokop", "asosylov"})
    EXPECT_TRUE(saved.names().contains(QLatin1String(name))) << name;
  EXPECT_EQ(saved.get(QStringLiteral("asosgar")).text(), u8("Администрация района").leftJustified(100));
  EXPECT_EQ(saved.get(QStringLiteral("asosid")).number(), Decimal::fromInt(3));
  EXPECT_EQ(saved.get(QStringLiteral("asosylov")).number(), Decimal::fromInt(1));
  EXPECT_EQ(saved.get(QStringLiteral("asosokop")).number(), Decimal::fromInt(75404));
  EXPECT_EQ(saved.get(QStringLiteral("asosd1")).text(), QStringLiteral("C:\\OBMEN\\"));
  EXPECT_EQ(saved.get(QStringLiteral("asosim")).text(), QStringLiteral("C:\\EXL\\"));
  // The next opening.
  kgarant = QString();
  kokopf3 = 0;
  Opened o;
  FormKred& f = o.form;
  EXPECT_EQ(f.at<ui::TextBox>(1, QStringLiteral("Text3"))->text(), u8("Администрация района"));
  EXPECT_EQ(f.at<QSpinBox>(1, QStringLiteral("Spinner1"))->value(), 3);
  EXPECT_EQ(f.at<ui::OptionGroup>(1, QStringLiteral("Optiongroup3"))->value(), 2);
  // The boxes show the folders as they lie on this machine.
  EXPECT_EQ(f.at<ui::TextBox>(1, QStringLiteral("Text2"))->text(), paths::shown(QStringLiteral("C:\\OBMEN\\")));
  EXPECT_EQ(f.at<ui::TextBox>(2, QStringLiteral("Text1"))->text(), paths::shown(QStringLiteral("C:\\EXL\\")));
  EXPECT_FALSE(f.at<ui::TextBox>(2, QStringLiteral("Text1"))->text().startsWith(QStringLiteral("C:")));
  section(f, 3);
  ASSERT_TRUE(f.at<QTreeWidget>(1, QStringLiteral("List1"))->currentItem());
  EXPECT_EQ(f.at<QTreeWidget>(1, QStringLiteral("List1"))->currentItem()->text(0), QStringLiteral("75404"));
  // Closed untouched, the boxes give the stored folders back, not what they showed.
  ui::pressKey(f.at<QPushButton>(0, QStringLiteral("Exit")), Qt::Key_Space);
  VarStore again;
  ASSERT_TRUE(restoreMem(paths::joinStored(shell::dfoxus.get(), QStringLiteral("asoskr.mem")), QStringLiteral("*"), again));
  EXPECT_EQ(again.get(QStringLiteral("asosd1")).text(), QStringLiteral("C:\\OBMEN\\"));
  EXPECT_EQ(again.get(QStringLiteral("asosim")).text(), QStringLiteral("C:\\EXL\\"));
}


// Esc leaves the form as "Выход" does, from a field of the form.
TEST(Formkred, EscLeavesTheFormAsItsExitDoes) {
  Installation inst;
  Opened o;
  FormKred& f = o.form;
  auto* date = f.at<ui::TextBox>(0, QStringLiteral("Text1"));
  date->setFocus();
  ui::pressKey(date, Qt::Key_Escape);
  EXPECT_TRUE(f.released());
}

// Types a date into the form's report-date box and leaves it with Enter.
void typeDate(FormKred& f, const QString& text) {
  auto* date = f.at<ui::TextBox>(0, QStringLiteral("Text1"));
  date->setFocus();
  date->selectAll();
  ui::pressKey(date, Qt::Key_Backspace);
  if (!text.isEmpty()) ui::typeText(date, text);
  ui::pressKey(date, Qt::Key_Return);
}

TEST(FormSettings, ReportDateAndItsCaptions) {
  for (const auto& [year, day] : {std::pair{2024, "29/02/2024"}, {2023, "28/02/2023"}}) {
    Installation inst(year, 2);
    Opened o;
    EXPECT_EQ(o.form.at<ui::TextBox>(0, QStringLiteral("Text1"))->text(), QString::fromLatin1(day));
    EXPECT_EQ(dat2dk.get(), QDate::fromString(QString::fromLatin1(day), QStringLiteral("dd/MM/yyyy")));
    EXPECT_EQ(m2.get(), QStringLiteral("02"));
    EXPECT_EQ(zagv0.get(), QStringLiteral(" На ") + QString::fromLatin1(day) + QStringLiteral(" г. "));
    EXPECT_EQ(m3.get(), u8("На 1 марта %1 г.").arg(year));
  }
  Installation inst(2024, 2);
  Opened o;
  FormKred& f = o.form;
  struct Case {
    const char *typed, *m2, *m3;
  };
  // The as-of phrase always names the working year (the next one after December).
  const Case cases[] = {{"15/12/2024", "12", "На 1 января 2025 г."}, {"10/05/2023", "05", "На 1 июня 2024 г."}};
  for (const Case& c : cases) {
    typeDate(f, QString::fromLatin1(c.typed));
    EXPECT_EQ(dat2dk.get().toString(QStringLiteral("dd/MM/yyyy")), QString::fromLatin1(c.typed));
    EXPECT_EQ(m2.get(), QString::fromLatin1(c.m2));
    EXPECT_EQ(m3.get(), u8(c.m3));
  }
  // Leaving the box unchanged still puts the date into the cards page's period end.
  auto* end = f.at<ui::TextBox>(3, QStringLiteral("Text2"));
  end->setText(QStringLiteral("01/01/2024"));
  auto* date = f.at<ui::TextBox>(0, QStringLiteral("Text1"));
  date->setFocus();
  ui::pressKey(date, Qt::Key_Tab);
  EXPECT_FALSE(date->hasFocus());
  EXPECT_EQ(end->text(), QStringLiteral("10/05/2023"));
  // An empty date is refused and the former one comes back.
  typeDate(f, QString());
  EXPECT_EQ(inst.messages().value(0), u8("Возврат|Введите отчетную дату."));
  EXPECT_EQ(date->text(), QStringLiteral("10/05/2023"));
  EXPECT_EQ(m2.get(), QStringLiteral("05"));
}

TEST(FormSettings, UnitDecimalsBudgetPartAndContractsKind) {
  Installation inst;
  inst.kind(1, 1, QStringLiteral("1000"));
  {
    Opened o;
    FormKred& f = o.form;
    // The decimals by the spinner's arrows, from 2.
    auto* kop = f.at<QSpinBox>(0, QStringLiteral("kop"));
    kop->setFocus();
    struct Step {
      Qt::Key key;
      int presses, vsp1;
      const char* svf;
    };
    const Step steps[] = {{Qt::Key_Down, 2, 0, "999 999 999 999"},    {Qt::Key_Up, 1, 1, "999 999 999 999.9"},
                          {Qt::Key_Up, 2, 3, "999 999 999 999.999"}, {Qt::Key_Up, 2, 5, "999 999 999 999"}};
    for (const Step& st : steps) {
      for (int i = 0; i < st.presses; ++i) ui::pressKey(kop, st.key);
      EXPECT_EQ(vsp1.get(), st.vsp1);
      EXPECT_EQ(svf.get(), QString::fromLatin1(st.svf));
    }
    auto* unit = f.at<ui::OptionGroup>(0, QStringLiteral("optiongroup2"));
    choose(unit, 2);
    EXPECT_EQ(prub.get(), u8("тыс.руб."));
    EXPECT_EQ(drub.get(), 1000);
    choose(unit, 3);
    EXPECT_EQ(prub.get(), u8("млн.руб."));
    EXPECT_EQ(drub.get(), 1000000);
    // The budget part at a region's centre: only own funds can be calculated.
    EXPECT_TRUE(shown(f, 0, "filial"));
    auto* filial = f.at<ui::OptionGroup>(0, QStringLiteral("filial"));
    choose(filial, 3);
    EXPECT_EQ(pfil.get(), 3);
    EXPECT_FALSE(enabled(f, 1, "Bcdobutton1"));
    choose(filial, 1);
    EXPECT_EQ(pfil.get(), 1);
    EXPECT_TRUE(enabled(f, 1, "Bcdobutton1"));
    choose(f.at<ui::OptionGroup>(0, QStringLiteral("Optiongroup1")), 2);
    EXPECT_EQ(pekl.get(), 2);
    EXPECT_EQ(zagpe.get(), u8(" Ссуды."));
  }
  // A reopened form starts from the defaults.
  Opened o;
  EXPECT_EQ(prub.get(), u8("руб."));
  EXPECT_EQ(drub.get(), 1);
  EXPECT_EQ(vsp1.get(), 2);
  EXPECT_EQ(svf.get(), QStringLiteral("9 999 999 999 999.99"));
  EXPECT_EQ(pekl.get(), 0);
  EXPECT_EQ(zagpe.get(), QString());
  EXPECT_EQ(o.form.at<ui::OptionGroup>(0, QStringLiteral("Optiongroup1"))->value(), 0);
  EXPECT_EQ(o.form.at<QSpinBox>(0, QStringLiteral("kop"))->value(), 2);
  // Elsewhere the budget part is not offered.
  inst.kind(1, 2, QStringLiteral("1000"));
  Opened branch;
  EXPECT_FALSE(shown(branch.form, 0, "filial"));
}

}  // namespace
}  // namespace orve::debtbook::test
