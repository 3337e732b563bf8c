// The frame of the lower-budget reports form: opening and closing, the month's files, the report
// date, the pages by kind of budget and role, the tree's click and "Остатки на 1.01 для МО".
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTabBar>
#include <QTimer>
#include <sys/wait.h>

#include "exchange/formotra.h"
#include "exchange/formvars.h"
#include "exchange/tests/fixture.h"
#include "platform/mem/memfile.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "refdata/mprbrw.h"
#include "platform/ui/browse.h"
#include "shell/browsekit.h"
#include "shell/commands.h"
#include "shell/roles.h"
#include "shell/toolbar.h"

namespace orve::exchange {
namespace {

using test::Installation;

void click(QWidget* w, const QPoint& at, Qt::MouseButton button = Qt::LeftButton) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), w->mapToGlobal(QPointF(at)), button, button, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), w->mapToGlobal(QPointF(at)), button, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  QCoreApplication::sendEvent(w, &release);
}

void clickTab(QTabWidget* pages, int index) { click(pages->tabBar(), pages->tabBar()->tabRect(index).center()); }

// The form built and opened as the command opens it, shown in a window of its own.
struct OpenForm {
  ui::Form form{QStringLiteral("formotra"), QString::fromUtf8(kFormCaption)};
  Frame f;
  OpenForm() {
    f = buildFrame(form);
    form.resize(1200, 800);
    openFrame(f);
    form.show();
    QApplication::processEvents();
  }
  ~OpenForm() { closeFrame(f); }
  QWidget* on(int page, const char* name) const { return f.page[size_t(page - 1)]->findChild<QWidget*>(QString::fromLatin1(name)); }
};

QStringList fieldsOf(const QString& path) {
  const auto r = orve::test::runPython(QStringLiteral("import sys, dbfread\n"
                                                      "t = dbfread.DBF(sys.argv[1], load=True)\n"
                                                      "print(';'.join('%s %s %d' % (f.name, f.type, f.length) for f in t.fields))\n"
                                                      "print(len(t.records))\n"),
                                       {path});
  return r.out.trimmed().split(QLatin1Char('\n'));
}

TEST(FormotraOpening, UnitDecimalsAndFormulaTableByTheWorkingMonth) {
  struct Case {
    int month;
    int rub;
    const char* unit;
    int sp2;
    const char* fcont;
  };
  for (const Case& c : {Case{9, 1000, "Тыс.руб.", 0, "contfint.dbf"}, Case{10, 1, "Руб.", 2, "contf428.dbf"}}) {
    Installation inst(2024, c.month);
    ui::MainWindow main;
    shell::budgetst bar(main);
    shell::setOtlbo(&bar);
    {
      OpenForm o;
      EXPECT_EQ(shell::rub.get(), c.rub) << c.month;
      EXPECT_EQ(o.f.unit->option(o.f.unit->value())->text(), QString::fromUtf8(c.unit));
      EXPECT_EQ(sp2.get(), c.sp2);
      EXPECT_EQ(o.f.sp2->value(), c.sp2);
      EXPECT_EQ(fcont.get(), shell::puth.get() + QString::fromLatin1(c.fcont));
      EXPECT_EQ(o.f.combo1->currentText(), monthItems().at(c.month - 1));
      EXPECT_EQ(shell::blokirovka.get(), 1);
      EXPECT_EQ(shell::rfbd.get(), QStringLiteral("qotch"));
      EXPECT_FALSE(bar.actionOf(QStringLiteral("bcbasbutton1"))->isEnabled());
      // The unit option through its window sets `rub` again.
      click(o.f.unit->option(1), o.f.unit->option(1)->rect().center());
      EXPECT_EQ(shell::rub.get(), 1);
      EXPECT_EQ(prub.get(), QStringLiteral("В рублях"));
      ui::pressKey(&o.form, Qt::Key_Escape);
      EXPECT_TRUE(o.form.released());
    }
    EXPECT_EQ(shell::rub.get(), 1);
    EXPECT_EQ(shell::blokirovka.get(), 0);
    EXPECT_TRUE(bar.actionOf(QStringLiteral("bcbasbutton1"))->isEnabled());
    EXPECT_TRUE(shell::rfbd.get().isEmpty());
    shell::setOtlbo(nullptr);
  }
}

TEST(FormotraOpening, MonthFilesFoldersAndOptionFile) {
  Installation inst(2024, 9);
  shell::vvvfput = QStringLiteral("C:\\OBMEN\\");
  // A template for the report file; none for the reference tables.
  test::layTable(inst.file("ispol/raif.dbf"), {DbfField::C("krn", 8), DbfField::N("u", 5), DbfField::C("kod", 25), DbfField::N("fm", 16, 2)},
                 {{{"krn", "1001"}}});
  {
    OpenForm o;
    EXPECT_EQ(obzor.get(), QStringLiteral("C:\\OBMEN\\"));
    EXPECT_EQ(obzexl.get(), QStringLiteral(" "));  // no option file
    EXPECT_EQ(impext.get(), 0);
    EXPECT_EQ(otraakk.get(), QStringLiteral("140201900"));
  }
  EXPECT_EQ(fieldsOf(inst.file("ispol/raifo09.dbf")), (QStringList{"KRN C 8;U N 5;KOD C 25;FM N 16", "0"}));
  EXPECT_EQ(fieldsOf(inst.file("ispol/raifos09.dbf")),
            (QStringList{"KRN C 8;U N 6;VO C 1;KODSP C 30;KODSO1 C 3;CTR C 3;U1 C 1;U2 C 1;FM N 16;IM C 254", "0"}));
  // An existing month file keeps its rows; the option file gives the Excel folder.
  const QByteArray before = orve::test::readFile(inst.file("ispol/raifo09.dbf"));
  {
    auto t = DbfTable::open(inst.file("ispol/raifo09.dbf"), OpenMode::Shared);
    DbfRecord r = t->blank();
    r.set(QStringLiteral("krn"), QStringLiteral("1001"));
    t->append(r);
  }
  const QByteArray withRow = orve::test::readFile(inst.file("ispol/raifo09.dbf"));
  ASSERT_NE(before, withRow);
  VarStore s;
  s.set(QStringLiteral("asosexl"), QStringLiteral("C:\\EXL\\"));
  s.set(QStringLiteral("vvvkrn"), QStringLiteral("9999"));  // not of the prefix: never restored
  saveMem(optionFile(), QStringLiteral("*"), s);
  const QString krn = shell::vvvkrn.get();
  {
    OpenForm o;
    EXPECT_EQ(obzexl.get(), QStringLiteral("C:\\EXL\\"));
    EXPECT_EQ(o.on(3, "obzor")->property("text").toString(), QStringLiteral("C:\\EXL\\"));
  }
  EXPECT_EQ(shell::vvvkrn.get(), krn);
  EXPECT_EQ(orve::test::readFile(inst.file("ispol/raifo09.dbf")), withRow);
}

// Two workstations open the month at once, and one is killed while making the files: the
// files are whole tables, a made one is never replaced, and the next opening carries on.
TEST(FormotraOpening, MonthFilesMadeByTwoWorkstationsAndAKilledOne) {
  Installation inst(2024, 9);
  const QString folder = inst.db;
  ASSERT_TRUE(orve::test::inProcesses(2, [&] {
    for (int m = 1; m <= 12; ++m) ensureMonthFiles(folder, QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')));
  }));
  for (int m = 1; m <= 12; ++m)
    for (const char* p : {"raifo", "raifos"}) {
      const QString path = monthFile(folder, QString::fromLatin1(p), QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')));
      EXPECT_EQ(fieldsOf(path).value(1), QStringLiteral("0")) << path.toStdString();
    }
  // A row put into one made file survives another workstation making the month's files again.
  {
    auto t = DbfTable::open(monthFile(folder, QStringLiteral("raifo"), QStringLiteral("05")), OpenMode::Shared);
    t->append(t->blank());
  }
  ASSERT_TRUE(orve::test::inProcesses(1, [&] { ensureMonthFiles(folder, QStringLiteral("05")); }));
  EXPECT_EQ(fieldsOf(monthFile(folder, QStringLiteral("raifo"), QStringLiteral("05"))).value(1), QStringLiteral("1"));
  // Killed at once, a little later, later still: whatever lies under a month file's name is a table.
  for (int delay : {0, 1, 3}) {
    QDir(folder + QStringLiteral("/ispol")).removeRecursively();
    const pid_t pid = fork();
    if (pid == 0) {
      for (int round = 0; round < 50; ++round)
        for (int m = 1; m <= 12; ++m) ensureMonthFiles(folder, QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')));
      _exit(0);
    }
    usleep(useconds_t(delay * 1000));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    for (const QFileInfo& f : QDir(folder + QStringLiteral("/ispol")).entryInfoList({QStringLiteral("raifo*.dbf")}, QDir::Files))
      EXPECT_EQ(fieldsOf(f.filePath()).value(1), QStringLiteral("0")) << f.fileName().toStdString();
    ensureMonthFiles(folder, QStringLiteral("09"));
    EXPECT_TRUE(QFile::exists(monthFile(folder, QStringLiteral("raifos"), QStringLiteral("09"))));
  }
}

TEST(FormotraReportDate, MonthAndPages) {
  struct Case {
    const char* month;
    int year;
    QDate rdv;
    int godik;
  };
  for (const Case& c : {Case{"12", 2024, QDate(2025, 1, 1), 2025}, Case{"02", 2024, QDate(2024, 3, 1), 2024},
                        Case{"02", 2023, QDate(2023, 3, 1), 2023}, Case{"04", 2024, QDate(2024, 5, 1), 2024}}) {
    Installation inst(c.year, QString::fromLatin1(c.month).toInt());
    OpenForm o;
    EXPECT_EQ(shell::rdv.get(), c.rdv) << c.month << " " << c.year;
    EXPECT_EQ(godik.get(), c.godik);
    EXPECT_EQ(m2.get(), QString::fromLatin1(c.month));
    // Each of the first three pages sets the report date as it becomes active.
    for (int page : {2, 3, 1}) {
      shell::rdv = QDate(2000, 1, 1);
      clickTab(o.f.pages, page - 1);
      EXPECT_EQ(shell::rdv.get(), c.rdv) << page;
      EXPECT_EQ(ipa.get(), page);
      EXPECT_TRUE(ui::pageBold(o.f.pages, page - 1));
    }
  }
}

TEST(FormotraPages, ByKindOfBudgetAndRole) {
  struct Case {
    const char* what;
    int vvvbud, vvvobf;
    bool observer;
    int year;
    int opening;
    std::vector<int> blank;
    bool excel;
    int print;  // 1 "А4", 2 "А3"
    bool check;
  };
  const std::vector<Case> cases = {
      {"centre before 2006", 1, 1, false, 2005, 1, {}, true, 2, true},
      {"centre from 2006", 1, 1, false, 2006, 4, {1, 2, 3}, true, 2, false},
      {"branch", 1, 2, false, 2005, 1, {4}, false, 1, true},
      {"municipal budget", 2, 0, false, 2005, 1, {4}, false, 1, true},
      {"the observer at the centre", 1, 1, true, 2006, 1, {4}, false, 1, true},
  };
  const QStringList captions = {"    Отчёт", "Справочная таблица", "Своды", "Реестры"};
  for (const Case& c : cases) {
    Installation inst(2016, 3);
    shell::grgod = QString::number(c.year);  // the kind of year the rules look at
    shell::vvvbud = c.vvvbud;
    shell::vvvobf = c.vvvobf;
    shell::grparol = c.observer ? shell::roles::observer() : shell::roles::base();
    int checks = 0;
    formotraHooks().silentCheck = [&] { ++checks; };
    {
      OpenForm o;
      EXPECT_EQ(o.f.pages->currentIndex(), c.opening - 1) << c.what;
      EXPECT_TRUE(ui::pageBold(o.f.pages, c.opening - 1)) << c.what;
      // "Реестры" sets the month's last day, the other pages the day after it.
      EXPECT_EQ(shell::rdv.get(), c.opening == 4 ? QDate(c.year, 3, 31) : QDate(c.year, 4, 1)) << c.what;
      for (int p = 1; p <= 4; ++p) {
        const bool blank = std::find(c.blank.begin(), c.blank.end(), p) != c.blank.end();
        EXPECT_EQ(o.f.pages->tabText(p - 1), blank ? QString() : captions[p - 1]) << c.what << " page " << p;
        EXPECT_EQ(o.f.pages->isTabEnabled(p - 1), !blank) << c.what << " page " << p;
      }
      for (const char* n : {"Command3", "Command4", "Bcdobutton5", "obzor"}) EXPECT_EQ(!o.on(3, n)->isHidden(), c.excel) << c.what << n;
      EXPECT_EQ(o.f.print->value(), c.print) << c.what;
      EXPECT_EQ(checks, c.check ? 1 : 0) << c.what;
      for (const char* n : {"Label6", "Cd6", "cd23", "cd2", "Cd1"}) EXPECT_TRUE(o.on(3, n)->isHidden()) << n;
      for (const char* n : {"Command1", "Command3", "Command5", "Bcdobutton6"}) EXPECT_EQ(o.on(1, n)->isEnabledTo(o.f.page[0]), !c.observer) << c.what << n;
      for (const char* n : {"Bcdobutton3", "Bcdobutton4", "Bcdobutton1", "Comorg"}) EXPECT_TRUE(o.on(1, n)->isEnabledTo(o.f.page[0])) << n;
      for (const char* n : {"Command3", "Command4", "Bcdobutton2", "Bcdobutton6"}) EXPECT_EQ(o.on(2, n)->isEnabledTo(o.f.page[1]), !c.observer) << c.what << n;
      for (const char* n : {"Bcdobutton1", "Bcdobutton3", "Bcdobutton4", "Bcdobutton5"}) EXPECT_TRUE(o.on(2, n)->isEnabledTo(o.f.page[1])) << n;
    }
    formotraHooks().silentCheck = nullptr;
  }
}

// The tree through its window: the centre's district text and a click on it; a branch's click.
TEST(FormotraTree, ClickSetsTheChosenBudget) {
  for (int obf : {1, 2}) {
    Installation inst(2024, 3);
    shell::vvvobf = obf;
    inst.replaceRows(QStringLiteral("tsp2"), {{{"krn", "1001"}, {"org", "Район"}}, {{"krn", "10010001"}, {"org", "Село"}}});
    inst.replaceRows(QStringLiteral("bsporg1"), {{{"nrs", "40204810000000000001"}, {"nomb", "001"}, {"krn", "1001"}}});
    inst.replaceRows(QStringLiteral("td01"), {{{"dv", QDate(2024, 3, 4)}, {"nd", "140201900"}, {"nk", "120211000"}, {"sumst", test::dec("700.25")},
                                               {"nrs", "40204810000000000001"}, {"nomb", "001"}},
                                              {{"dv", QDate(2024, 2, 4)}, {"nd", "140201900"}, {"nk", "120211000"}, {"sumst", test::dec("5")},
                                               {"nrs", "40204810000000000001"}, {"nomb", "001"}}});
    OpenForm o;
    const QString key = QStringLiteral("1001    Район");
    ASSERT_TRUE(o.f.tree->contains(key));
    EXPECT_EQ(o.f.tree->node(key)->text(0), obf == 1 ? key + QStringLiteral(" 700.25") : key);
    EXPECT_EQ(o.f.tree->keyOf(o.f.tree->currentItem()), obf == 2 ? key : QStringLiteral("10000000 Бюджеты"));
    EXPECT_EQ(rkrn0.get(), QStringLiteral("10000000 Бюджеты"));
    QTreeWidgetItem* item = o.f.tree->node(key);
    o.f.tree->scrollToItem(item);
    click(o.f.tree->viewport(), o.f.tree->visualItemRect(item).center());
    EXPECT_EQ(rnode.get(), key);
    EXPECT_EQ(rkrn.get(), QStringLiteral("1001    "));
    EXPECT_EQ(rakk.get(), obf == 1 ? test::dec("700.25") : Decimal());
    QTreeWidgetItem* root = o.f.tree->node(QStringLiteral("10000000 Бюджеты"));
    click(o.f.tree->viewport(), o.f.tree->visualItemRect(root).center());
    EXPECT_EQ(rkrn.get(), QStringLiteral("10000000"));
    EXPECT_TRUE(rakk.get().isZero());
  }
}

// The month list through its keys: every entry sets the month, its files, the date, the unit
// by the month whatever the user chose before, and the plan option; the decimals stay.
TEST(FormotraControls, MonthListThroughItsKeys) {
  Installation inst(2024, 9);
  OpenForm o;
  const char* genitive[] = {"февраля", "марта",   "апреля", "мая",    "июня",   "июля",
                            "августа", "сентября", "октября", "ноября", "декабря", "января"};
  o.f.combo1->setFocus();
  for (int n = 1; n <= 12; ++n) {
    click(o.f.unit->option(1), o.f.unit->option(1)->rect().center());  // "Руб."
    ASSERT_EQ(shell::rub.get(), 1);
    o.f.plan->setValue(1);
    sp2 = 4;
    QFile::remove(inst.file(QStringLiteral("ispol/raifo%1.dbf").arg(n, 2, 10, QLatin1Char('0'))));
    ui::pressKey(o.f.combo1, n == 1 ? Qt::Key_Home : Qt::Key_Down);
    const QString mm = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(vids.get(), n);
    EXPECT_EQ(m2.get(), mm);
    EXPECT_EQ(m3.get(), QString::fromUtf8(genitive[n - 1]));
    EXPECT_EQ(dzag.get(), QStringLiteral(" на 1 ") + QString::fromUtf8(genitive[n - 1]));
    EXPECT_EQ(godik.get(), n == 12 ? 2025 : 2024);
    EXPECT_EQ(shell::rdv.get(), QDate(2024, n, 1).addMonths(1)) << n;  // 1 March after 29 February
    EXPECT_EQ(shell::rub.get(), n < 10 ? 1000 : 1) << n;
    EXPECT_EQ(prub.get(), n < 10 ? QStringLiteral("В тыс.руб.") : QStringLiteral("В рублях"));
    EXPECT_EQ(o.f.unit->value(), n < 10 ? 2 : 1);
    EXPECT_EQ(o.f.plan->value(), 3);
    EXPECT_EQ(sp2.get(), 4);
    EXPECT_TRUE(QFile::exists(monthFile(inst.db, QStringLiteral("raifo"), mm)));
    EXPECT_TRUE(QFile::exists(monthFile(inst.db, QStringLiteral("raifos"), mm)));
  }
}

// The decimals spinner steps 0..5 by its arrows and takes typed values up to 99; the
// accumulation account is edited through its mask and kept without the mask's blanks.
TEST(FormotraControls, DecimalsAndAccumulationAccount) {
  Installation inst(2024, 3);
  shell::vvvobf = 1;  // the centre: the page "Реестры" open
  OpenForm o;
  ASSERT_EQ(o.f.pages->currentIndex(), 3);
  QSpinBox* s = o.f.sp2;
  s->setFocus();
  for (int i = 0; i < 8; ++i) ui::pressKey(s, Qt::Key_Down);
  EXPECT_EQ(sp2.get(), 0);
  for (int i = 0; i < 8; ++i) ui::pressKey(s, Qt::Key_Up);
  EXPECT_EQ(sp2.get(), 5);
  for (const auto& [typed, value] : {std::pair{"42", 42}, {"99", 99}, {"150", 15}, {"7", 7}}) {
    s->selectAll();
    ui::pressKey(s, Qt::Key_Backspace);
    ui::typeText(s, QString::fromLatin1(typed));
    EXPECT_EQ(sp2.get(), value) << typed;
  }
  ui::pressKey(s, Qt::Key_Up);  // back into the arrows' range
  EXPECT_EQ(sp2.get(), 5);
  auto* box = qobject_cast<ui::TextBox*>(o.on(4, "Text1"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->toolTip(), QStringLiteral("ИФДБ"));
  EXPECT_EQ(box->displayText(), QStringLiteral("1 402 01 900 _"));
  box->setFocus();
  box->selectAll();
  ui::pressKey(box, Qt::Key_Backspace);
  box->home(false);
  ui::typeText(box, QStringLiteral("120211000"));
  EXPECT_EQ(box->displayText(), QStringLiteral("1 202 11 000 _"));
  EXPECT_EQ(otraakk.get(), QStringLiteral("120211000"));
}

// The right mouse in the selective consolidation list marks a blank row and clears a marked
// one, moving down each time.
TEST(FormotraControls, RowMarkOfTheConsolidationList) {
  orve::test::TempDir dir;
  auto t = DbfTable::create(dir.file("sel.dbf"), {DbfField::N("u", 6), DbfField::C("pri", 1)});
  for (int u : {1, 2, 3}) {
    DbfRecord r = t->blank();
    r.set(QStringLiteral("u"), Decimal::fromInt(u));
    t->append(r);
  }
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("sel");
  spec.onRightClick = [](ui::BrowseWindow&, int) { otmet(); };
  ui::BrowseWindow w(*t, spec);
  shell::armBrowse(w);
  w.resize(400, 200);
  w.show();
  QApplication::processEvents();
  auto rightClick = [&](int row) {
    const QRect cell = w.view().visualRect(w.model().index(row, 0));
    click(w.view().viewport(), cell.center(), Qt::RightButton);
  };
  rightClick(0);
  EXPECT_EQ(w.currentRow(), 1);
  rightClick(0);
  rightClick(2);
  EXPECT_EQ(w.currentRow(), 2);  // the last row stays
  QStringList marks;
  for (uint32_t i = 1; i <= 3; ++i) marks << t->read(i).text(1);
  EXPECT_EQ(marks, (QStringList{" ", " ", "»"}));
}

// "Остатки на 1.01 для МО" through its button: the classifier browser over tsp2 with its title,
// and the working area blocked again afterwards.
TEST(FormotraComorg, OpensTheBudgetClassifier) {
  Installation inst(2024, 3);
  ui::MainWindow main;
  main.show();
  QString title, table;
  refdata::klassifHooks().opened = [&](ui::BrowseWindow& w) {
    title = w.title();
    table = shell::basa.get();
    w.end(ui::key::Esc);
  };
  {
    OpenForm o;
    click(o.on(1, "Comorg"), o.on(1, "Comorg")->rect().center());
    EXPECT_EQ(shell::blokirovka.get(), 1);
  }
  refdata::klassifHooks().opened = nullptr;
  EXPECT_TRUE(title.endsWith(QStringLiteral("КЛАССИФИКАТОР ОСТАТКОВ НА 1.01.2024г."))) << title.toStdString();
  EXPECT_EQ(table, QStringLiteral("TSP2"));
}

// The command through the registry: an error while opening shows its message and the closing
// still frees the working area.
TEST(FormotraCommand, AnErrorWhileOpeningStillCloses) {
  Installation inst(2024, 3);
  registerCommands();
  ui::MainWindow main;
  QFile::remove(inst.file("ispol/raifo03.dbf"));
  QDir().mkpath(inst.file("ispol/raifo03.dbf"));  // a folder where the month file belongs
  inst.replaceRows(QStringLiteral("tsp2"), {});
  QFile bad(inst.file("ispol/raif.dbf"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("not a table");
  bad.close();
  shell::Commands::instance().run(QStringLiteral("formotra"));
  EXPECT_FALSE(inst.ui.questions().empty());
  EXPECT_EQ(shell::blokirovka.get(), 0);
  EXPECT_EQ(shell::rub.get(), 1);
}

}  // namespace
}  // namespace orve::exchange
