/*
 * Checks the parts of the shell that a user meets once it is running: the main tool bar, the key
 * table, the change journal, the signatures and the main menu. Most tests start a temporary
 * installation with a usable database, press a button or trigger a menu entry, and read the effect
 * from the command journal, the shared variables or the widgets; the key table and the signatures
 * need only a temporary folder. Role codes and switches are global variables, so a test sets them
 * just before the step they affect. Bars and menus that are already built take such a change up
 * only when they are refreshed or opened again.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include "platform/ui/browse.h"

#include "platform/mem/memfile.h"
#include "shell/keytable.h"
#include "shell/menu.h"
#include "platform/core/paths.h"
#include "shell/pictures.h"
#include "shell/protbuch.h"
#include "shell/roles.h"
#include "shell/signatures.h"
#include "shell/tests/startup_fixture.h"

using namespace orve;
using namespace orve::shell;

TEST(MainToolBar, TwelveButtonsTipsRolesAndDockPosition) {
  test::Installation inst;
  inst.useDatabase();
  {
    // The braces destroy this window before the second one is started, so the bar's position can
    // only come from what was saved.
    ui::MainWindow w;
    ASSERT_EQ(inst.start(w), StartOutcome::Running);
    budgetst* bar = otlboBar();
    ASSERT_TRUE(bar);
    QStringList names, tips;
    for (auto* b : bar->buttons()) {
      names << b->objectName();
      tips << b->toolTip();
    }
    // The order is part of the check, since the tips and the pictures below are matched by
    // position.
    EXPECT_EQ(names, (QStringList{"bcbasbutton1", "bcadmbutton1", "bcprotbutton1", "bcustbutton1", "bcpodpbutton1", "bcklabbutton1",
                                  "bcchelpbuttont1", "bccleabutton1", "bccalendar1", "bcclockbutton1", "bccalcbutton1",
                                  "bcexitbutton1"}));
    // The database as it lies on this machine, not its stored form.
    EXPECT_EQ(tips[0], QStringLiteral("Выбор базы данных.\nТекущая БД ") + paths::real(QStringLiteral("C:\\F2015\\budget.dbc")));
    EXPECT_FALSE(tips[0].contains(QStringLiteral("C:\\")));
    EXPECT_EQ(tips.mid(1), (QStringList{"Управление доступом", "Протокол изменений базы данных", "Стандартные установки",
                                        "Подписи под документами", "Клавиши управления курсором", "Справка", "Выбор цвета фона",
                                        "Ежедневник", "Часы", "Калькулятор", "Завершение работы"}));
    // Counted with the code that the start gave. The observer's code set further down leaves 8 of
    // the 12.
    EXPECT_EQ(bar->visibleButtons().size(), 12);
    // Every button its own picture, the one drawn for its command.
    const Picture meant[] = {Picture::Database, Picture::Access,     Picture::Protocol, Picture::Settings,
                             Picture::Signatures, Picture::CursorKeys, Picture::Help,   Picture::Colour,
                             Picture::Calendar, Picture::Clock,      Picture::Calculator, Picture::Exit};
    QSet<QString> seen;
    for (int i = 0; i < 12; ++i) {
      // Icons cannot be compared directly, so both are drawn at 20 by 20 and compared pixel by
      // pixel.
      const QImage shown = bar->buttons()[i]->icon().pixmap(20, 20).toImage();
      EXPECT_EQ(shown, picture(meant[i]).pixmap(20, 20).toImage()) << names[i].toStdString();
      // The raw pixels as text serve as a key for the set: two buttons with the same picture would
      // bring its size below 12.
      QByteArray bytes(reinterpret_cast<const char*>(shown.constBits()), int(shown.sizeInBytes()));
      seen.insert(QString::fromLatin1(bytes.toBase64()));
    }
    EXPECT_EQ(seen.size(), 12);
    grparol = QStringLiteral("KOVRIDANO");
    // Setting the code does not change a bar that is already shown; the buttons are sorted out in
    // this call.
    bar->applyRole();
    EXPECT_EQ(bar->visibleButtons().size(), 8);
    EXPECT_FALSE(bar->visibleButtons().contains(QStringLiteral("bcpodpbutton1")));
    // The access button opens the access form once while it is open; once the form has gone
    // (or when this build has none) the button works again.
    int opened = 0;
    // Owned here, so that reset can play the closing of the form. After that the command below
    // only counts and opens nothing.
    auto form = std::make_unique<QWidget>();
    form->setObjectName(QStringLiteral("fadm"));
    Commands::instance().add(QStringLiteral("fadm"), [&](const CommandArgs&) {
      ++opened;
      if (form) form->show();
    });
    bar->button(QStringLiteral("bcadmbutton1"))->press();
    bar->button(QStringLiteral("bcadmbutton1"))->press();
    // The first press sets admppp to 1, and while it stays 1 the second press does not run the
    // command.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(admppp.get(), 1);
    form.reset();
    admppp = 0;  // the form clears it as it closes
    bar->button(QStringLiteral("bcadmbutton1"))->press();
    // The command ran, but there was no form left to show, so the press itself has to bring admppp
    // back to 0. If it stayed at 1, the button would be dead from here on.
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(admppp.get(), 0);  // it ended at once: nothing is open
    // Without the command the next press must give a message and again leave admppp at 0.
    Commands::instance().remove(QStringLiteral("fadm"));
    // The start-up may have left messages behind; exactly one is expected below.
    inst.talk.clear();
    bar->button(QStringLiteral("bcadmbutton1"))->press();
    EXPECT_EQ(admppp.get(), 0);
    ASSERT_EQ(inst.talk.questions().size(), 1u);
    EXPECT_EQ(inst.talk.questions()[0].text, QStringLiteral("Команда \"Управление доступом\" не подключена."));
    EXPECT_EQ(inst.talk.questions()[0].icon, ui::Icon::Information);
    // Docked at the top: kept for the next start.
    w.dockToolBar(bar, 0);
    // ustgldp1 follows the docking at once, with 0 for the top.
    EXPECT_EQ(ustgldp1.get(), 0);
  }
  ui::MainWindow again;
  ASSERT_EQ(inst.start(again), StartOutcome::Running);
  // The new window takes the position from the station folder, while ustgldp keeps its 3.
  EXPECT_EQ(again.toolBarPosition(otlboBar()), 0);
  EXPECT_EQ(ustgldp.get(), 3);
  // A value that was not saved: reading 0 afterwards proves that it came from the file and was not
  // simply left in memory.
  VarStore::global().set(QStringLiteral("ustgldp1"), 9);
  ASSERT_TRUE(restoreMem(inst.tmp.file(QStringLiteral("station/ustglmem.mem")), QStringLiteral("ustgl*")));
  EXPECT_EQ(ustgldp1.get(), 0);
}

TEST(KeyTable, OlderLayoutIsConvertedAndNewKeysTakeEffect) {
  test::TempDir tmp;
  QString path = tmp.file(QStringLiteral("tklab.dbf"));
  {
    // The older layout has three fields. The conversion adds a fourth, nkla, for the replacement
    // key.
    auto t = DbfTable::create(path, {DbfField::C(QStringLiteral("klab"), 10), DbfField::C(QStringLiteral("zna"), 60),
                                     DbfField::N(QStringLiteral("nom"), 3)});
    // Twelve rows, because the numbering changes after the tenth. The field nom stays blank, so
    // the numbers found later come from the conversion.
    for (int i = 0; i < 12; ++i) {
      DbfRecord r = t->blank();
      r.set(0, i == 0 ? QStringLiteral("F1") : QStringLiteral("K%1").arg(i));
      t->append(r);
    }
  }
  // True means that the file was rewritten. A second call finds the new layout and must leave it
  // alone, or keys already assigned could be lost at each start.
  EXPECT_TRUE(keytable::convert(path));
  EXPECT_FALSE(keytable::convert(path));  // the new layout stays
  auto t = DbfTable::open(path, OpenMode::Exclusive);
  ASSERT_EQ(t->fieldCount(), 4);
  EXPECT_EQ(t->field(t->fieldIndex(QStringLiteral("nkla"))).width, 10);
  QStringList noms;
  t->scan([&](const DbfRecord& r) {
    noms << r.get(QStringLiteral("nom")).text().trimmed();
    return true;
  });
  // Rows one to ten get 0 to 9, and then the numbers jump: the eleventh is 224 and the twelfth
  // 225.
  EXPECT_EQ(noms, (QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "224", "225"}));
  // Record numbers begin at 1; this is the row whose klab is F1.
  DbfRecord first = t->read(1);
  first.set(QStringLiteral("nkla"), QStringLiteral("F11"));
  t->write(first);
  // The table was opened for exclusive use and has to be closed before applyNewKeys can read it.
  t.reset();
  // Starts from the usual key, so the change to F11 can only come from nkla in the row of F1.
  f1 = QStringLiteral("F1");
  keytable::applyNewKeys(path);
  EXPECT_EQ(f1.get(), QStringLiteral("F11"));
}

TEST(ChangeJournal, MadeWhenMissingAndShownReadOnlyButForTheAdministrator) {
  test::Installation inst;
  inst.useDatabase();
  ui::MainWindow w;
  ASSERT_EQ(inst.start(w), StartOutcome::Running);
  // Forces the press below to make the table anew, with the fields that are checked further down.
  QFile::remove(inst.db + QStringLiteral("/protbuch.dbf"));
  grparol = QStringLiteral("KOVRIDAN01");
  // Works as a switch: it opens the window if there is none and closes it otherwise. The presses
  // in this test therefore come in pairs.
  pressChangeJournal(w);
  auto* win = qobject_cast<ui::BrowseWindow*>(changeJournalWindow());
  ASSERT_TRUE(win);
  EXPECT_EQ(win->title(),
            QStringLiteral("Alt-F1-выбор. ПРОТОКОЛ ИЗМЕНЕНИЙ БАЗЫ ДАННЫХ.(ЛС-локальная станция,У-удалено)"));
  EXPECT_EQ(win->model().columnCount(), 15);
  EXPECT_TRUE(win->model().readOnly());
  EXPECT_EQ(mgrbrw.get(), QStringLiteral("fprot"));
  pressChangeJournal(w);  // a second press closes it
  EXPECT_FALSE(changeJournalWindow());
  auto t = DbfTable::open(inst.db + QStringLiteral("/protbuch.dbf"));
  const DbfField& kc = t->field(t->fieldIndex(QStringLiteral("kc")));
  EXPECT_EQ(kc.type, 'N');
  EXPECT_EQ(kc.width, 4);
  t.reset();
  // Begins with the administrator's code, but the registration has not confirmed it, so the window
  // still opens for reading only.
  grparol = QStringLiteral("KOVRIDANS1");
  pressChangeJournal(w);  // a code the registration has not given opens nothing for editing
  win = qobject_cast<ui::BrowseWindow*>(changeJournalWindow());
  ASSERT_TRUE(win);
  EXPECT_TRUE(win->model().readOnly());
  pressChangeJournal(w);
  // From here on the same code counts as registered. The window was closed before and is opened
  // again after, because the right to edit is settled when it opens.
  roles::setRegistered(grparol.get());
  pressChangeJournal(w);
  win = qobject_cast<ui::BrowseWindow*>(changeJournalWindow());
  ASSERT_TRUE(win);
  EXPECT_FALSE(win->model().readOnly());
  // Even with editing allowed the single columns keep their own rule: the date of entry stays
  // locked while the station can be changed.
  EXPECT_TRUE(win->model().column(1).readOnly);   // Дата ввода
  EXPECT_FALSE(win->model().column(0).readOnly);  // Лок.станция
  pressChangeJournal(w);
}

TEST(Signatures, LoadedFromTheWorkstationCopyOrTheTemplate) {
  test::TempDir tmp;
  // There is no installation object in this test, so the root has to be set by hand before paths
  // are turned into their stored form.
  paths::setInstallRoot(tmp.path());
  // Both folder variables must end with a backslash, because file names are appended to them
  // directly.
  dfoxus = paths::toStored(tmp.file(QStringLiteral("ws"))) + QLatin1Char('\\');
  grptadm = paths::toStored(tmp.file(QStringLiteral("adm"))) + QLatin1Char('\\');
  QDir(tmp.path()).mkpath(QStringLiteral("ws"));
  QDir(tmp.path()).mkpath(QStringLiteral("adm"));
  // Writes a small signature table. The rows are given as UTF-16 text since the codes are
  // Cyrillic, and the table is closed on return, ready to be opened by the code under test.
  auto make = [](const QString& path, std::initializer_list<std::tuple<const char16_t*, const char16_t*, const char16_t*>> rows) {
    auto t = DbfTable::create(path, {DbfField::C(QStringLiteral("dok"), 2), DbfField::C(QStringLiteral("podp"), 50),
                                     DbfField::C(QStringLiteral("fio"), 50)});
    for (const auto& [d, p, f] : rows) {
      DbfRecord r = t->blank();
      r.set(0, QString::fromUtf16(d));
      r.set(1, QString::fromUtf16(p));
      r.set(2, QString::fromUtf16(f));
      t->append(r);
    }
  };
  // A workstation copy without any caption gives way to the administrator's.
  make(tmp.file(QStringLiteral("ws/tpodp.dbf")), {{u"О1", u"", u"Никто"}});
  make(tmp.file(QStringLiteral("adm/tpodp.dbf")), {{u"О1", u"Главный бухгалтер", u"Иванова А.П."},
                                                   {u"О6", u"Шестая", u"Шестов"},
                                                   {u"В2", u"Начальник", u"Первый"},
                                                   {u"В2", u"Начальник", u"Второй"},
                                                   {u"П ", u"Резерв", u"Запасной"}});
  // Empties the variables first, so that a value found below was loaded by this press.
  signatures::blankAll();
  VarStore::global().set(QStringLiteral("kltpodp"), 9);
  signatures::press();
  auto var = [](const char* n) { return VarStore::global().get(QString::fromLatin1(n)).text(); };
  // The Cyrillic code in the table becomes a Latin ending in the variable's name: О1 fills fioO1
  // and podpO1, В2 fills fiob2 and podpb2.
  EXPECT_EQ(var("fioO1"), QStringLiteral("Иванова А.П."));
  EXPECT_EQ(var("podpO1"), QStringLiteral("Главный бухгалтер"));
  EXPECT_EQ(var("fioO6"), QStringLiteral("Шестов"));
  EXPECT_EQ(var("fiob2"), QStringLiteral("Второй"));  // the later row wins
  EXPECT_EQ(var("fioP1"), QString());                 // reserve rows load nothing
  // Deleting В2 in the window empties its pair.
  {
    auto t = DbfTable::open(tmp.file(QStringLiteral("ws/tpodp.dbf")));
    // Records 3 and 4 are the two rows for В2 in the copy taken from the administrator's table.
    // Both have to go, as a remaining one would still fill the pair.
    t->setDeleted(3, true);
    t->setDeleted(4, true);
  }
  // Loads the signatures again and removes the marked rows for good: of five records three are
  // left.
  signatures::finish();
  EXPECT_EQ(var("fiob2"), QString());
  EXPECT_EQ(var("podpb2"), QString());
  EXPECT_EQ(DbfTable::open(tmp.file(QStringLiteral("ws/tpodp.dbf")))->recordCount(), 3u);
  // A code is refused with this message if its letter is unknown, as Х, or its digit is 0. A blank
  // code is accepted.
  EXPECT_EQ(signatures::checkDok(QString::fromUtf16(u"Х1")), signatures::dokMessage());
  EXPECT_TRUE(signatures::checkDok(QString::fromUtf16(u"И4")).isEmpty());
  EXPECT_TRUE(signatures::checkDok(QStringLiteral("  ")).isEmpty());
  EXPECT_FALSE(signatures::checkDok(QString::fromUtf16(u"О0")).isEmpty());
}

namespace {
// Searches depth first and returns the first entry with exactly this caption, leading spaces
// included. Without a menu it starts at the menu bar, and it gives null if nothing matches.
QAction* find(ui::MainWindow& w, const QString& caption, QMenu* in = nullptr) {
  QList<QAction*> acts = in ? in->actions() : w.menuBar()->actions();
  for (QAction* a : acts) {
    if (a->text() == caption) return a;
    // An entry with a submenu is compared by its own caption first, then its submenu is searched
    // before the next neighbour.
    if (a->menu())
      if (QAction* f = find(w, caption, a->menu())) return f;
  }
  return nullptr;
}
}  // namespace

TEST(MainMenu, BarsRunTheirCommandsWithTheirArguments) {
  test::Installation inst;
  inst.useDatabase();
  ui::MainWindow w;
  ASSERT_EQ(inst.start(w), StartOutcome::Running);
  grparol = QStringLiteral("KOVRIDANS1");
  // The telegram entry is one of the cases, and it is switched off when vvvobf is 0 or 1.
  vvvobf = 2;
  struct Case {
    const char* caption;
    // The expected journal entry: the command's name with its arguments in brackets, separated by
    // a comma and a space.
    const char* call;
  } cases[] = {
      {"  3 Классификатор распорядителей  бюджетных средств", "mprbrw(bsprk, rk, РАСПОРЯДИТЕЛИ БЮДЖЕТНЫХ СРЕДСТВ)"},
      {"- организации по расчётным и лицевым счетам",
       "mprbrw(bsporg1, nrs+nomb, КЛАССИФИКАТОР РАСЧЁТНЫХ И ЛИЦЕВЫХ СЧЕТОВ ОРГАНИЗАЦИЙ.)"},
      {"Классификатор бюджетных счетов", "mprbrw(bchet, nomb+chet, КЛАССИФИКАТОР РАСЧЕТНЫХ СЧЕТОВ)"},
      {" - код цели", "mprbrw(sdopkod, dopkod+rasdd+dkd, ДОПОЛНИТЕЛЬНАЯ КЛАССИФИКАЦИЯ. КОД ЦЕЛИ.)"},
      {"  8 Классификатор договоров", "mprdog()"},
      {"1 Оперативные документы", "formad()"},
      {"2 Платежные поручения", "orvepla()"},
      {"3 Кредиты", "formkred()"},
      {"1 Книги и ведомости", "formot1()"},
      {"4 Телеграмма в вышестоящий бюджет", "formtel1()"},
      {"5 Отчетность", "formot5()"},
      {"2 Чистка временных файлов", "chistka()"},
      {"3 Проверка базы данных и таблиц", "reorgd()"},
      {"4 Создание базы на следующий год", "tpsozd()"},
      {"5 Корректировка структуры базы данных", "pstruc()"},
      {"-корреспонденций бюджетных счетов", "dnrs123(ndnk)"},
      {"целевых статей", "dkod(4)"},
  };
  for (const Case& c : cases) {
    QAction* a = find(w, QString::fromUtf8(c.caption));
    ASSERT_TRUE(a) << c.caption;
    // Cleared for each case, so that the single entry found below belongs to this menu entry.
    Commands::instance().clearJournal();
    // An empty command under the same name stands in for the real one, so no form opens. The name
    // is the part before the bracket: dkod(4) gives dkod.
    Commands::instance().add(QString::fromUtf8(c.call).section(QLatin1Char('('), 0, 0), [](const CommandArgs&) {});
    a->trigger();
    // Lets a command that was put in the event queue run before the journal is read.
    QCoreApplication::processEvents();
    ASSERT_EQ(Commands::instance().journal().size(), 1) << c.caption;
    EXPECT_EQ(Commands::instance().journal()[0], QString::fromUtf8(c.call));
  }
  // A bar without a command does nothing.
  Commands::instance().clearJournal();
  find(w, QStringLiteral("2 Исполнение сметы расходов"))->trigger();
  QCoreApplication::processEvents();
  EXPECT_TRUE(Commands::instance().journal().isEmpty());
}

TEST(MainMenu, SkipConditions) {
  struct Case {
    const char* code;
    const char* vidbud;
    int obf, kaz, blok;
    const char* year;
    // The conditions take no arguments and read the global variables, which is why the loop sets
    // those first.
    std::function<bool()> skip;
    // True means that the entry is switched off.
    bool expected;
    const char* what;
  } cases[] = {
      {"KOVRIDAN01", "1", 0, 0, 1, "2015", blocked, true, "blokirovka"},
      {"KOVRIDAN01", "1", 0, 0, 0, "2015", blocked, false, "free"},
      {"KOVRIDANO", "1", 0, 0, 0, "2015", observer, true, "observer"},
      {"KOVRIDANO", "1", 0, 0, 0, "2015", creditsOff, true, "credits, observer exactly"},
      {"KOVRIDANOK", "1", 0, 0, 0, "2015", creditsOff, false, "credits viewer"},
      {"KOVRIDAN01", "2", 1, 0, 0, "2015", reestryOff, true, "kind 2, registers"},
      {"KOVRIDAN01", "2", 2, 0, 0, "2015", telegrammaOff, true, "kind 2, telegram"},
      {"KOVRIDAN01", "1", 1, 0, 0, "2015", reestryOff, false, "obf 1 registers on"},
      {"KOVRIDAN01", "1", 1, 0, 0, "2015", telegrammaOff, true, "obf 1 telegram off"},
      {"KOVRIDAN01", "1", 2, 0, 0, "2015", reestryOff, true, "obf 2 registers off"},
      {"KOVRIDAN01", "1", 2, 0, 0, "2015", telegrammaOff, false, "obf 2 telegram on"},
      {"KOVRIDAN01", "1", 0, 0, 0, "2015", reestryOff, true, "obf 0 registers off"},
      {"KOVRIDAN01", "1", 0, 0, 0, "2015", telegrammaOff, true, "obf 0 telegram off"},
      {"KOVRIDAN01", "1", 0, 1, 0, "2010", smetaOff, true, "smeta after 2009 with vvvkaz"},
      {"KOVRIDAN01", "1", 0, 1, 0, "2009", smetaOff, false, "smeta in 2009"},
      {"KOVRIDAN01", "1", 0, 0, 0, "2010", smetaOff, false, "smeta without vvvkaz"},
  };
  for (const Case& c : cases) {
    // Every case sets all six variables, so nothing carries over from the row before. For smetaOff
    // both parts are needed: vvvkaz 1 with 2010 switches off, while vvvkaz 1 with 2009 or vvvkaz 0
    // with 2010 does not.
    grparol = QString::fromLatin1(c.code);
    vidbud = QString::fromLatin1(c.vidbud);
    vvvobf = c.obf;
    vvvkaz = c.kaz;
    blokirovka = c.blok;
    grgod = QString::fromLatin1(c.year);
    EXPECT_EQ(c.skip(), c.expected) << c.what;
  }
  // In the window: every application pad off while a working area is open; changes show at the
  // next display.
  test::Installation inst;
  inst.useDatabase();
  ui::MainWindow w;
  ASSERT_EQ(inst.start(w), StartOutcome::Running);
  blokirovka = 1;
  // The pads do not follow the variable by themselves; they are worked out again in this call.
  w.refreshMenu();
  for (const char* pad : {"mynci", "myvvod", "myot", "myservic"}) EXPECT_FALSE(w.menuAction(QString::fromLatin1(pad))->isEnabled());
  // A platform pad, not one of the application's, so an open working area leaves it on.
  EXPECT_TRUE(w.menuAction(QStringLiteral("pravka"))->isEnabled());
  blokirovka = 0;
  grparol = QStringLiteral("KOVRIDANO");
  w.refreshMenu();
  EXPECT_TRUE(w.menuAction(QStringLiteral("myvvod"))->isEnabled());
  // The entries inside a pad are worked out when it is shown, so it has to be opened before its
  // entry is looked at. The pad itself stays enabled for the observer.
  w.padMenu(QStringLiteral("myvvod"))->popup(QPoint(0, 0));
  EXPECT_FALSE(find(w, QStringLiteral("1 Оперативные документы"))->isEnabled());
  w.padMenu(QStringLiteral("myvvod"))->hide();
}

TEST(MainMenu, PlatformPadsAndTheTrace) {
  test::Installation inst;
  inst.useDatabase();
  ui::MainWindow w;
  ASSERT_EQ(inst.start(w), StartOutcome::Running);
  // "Правка" acts on the focused field.
  QLineEdit field(&w);
  field.setText(QStringLiteral("1 202 11 510"));
  field.show();
  field.setFocus();
  QApplication::setActiveWindow(&w);
  Commands::instance().run(QStringLiteral("edit_selectall"));
  // The platform may refuse the focus to a test window. The selection is therefore checked only if
  // the field really got it.
  if (QApplication::focusWidget() == &field) {
    EXPECT_EQ(field.selectedText(), field.text());
  }
  // The trace takes the commands run while it is on, never their arguments.
  QString trace = inst.tmp.file(QStringLiteral("station/orvefin.trace"));
  Commands::instance().setTrace(trace);
  Commands::instance().run(QStringLiteral("nvers06"));
  // An empty path ends the trace. The command after it runs as usual but must not appear in the
  // file.
  Commands::instance().setTrace(QString());
  Commands::instance().run(QStringLiteral("admpr"));
  QFile f(trace);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QString text = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(text.contains(QStringLiteral("nvers06")));
  EXPECT_FALSE(text.contains(QStringLiteral("admpr")));
}

TEST(MainToolBar, TheCalendarsDateIsReadSetAndTheWindowClosed) {
  test::Installation inst;
  inst.useDatabase();
  ui::MainWindow w;
  ASSERT_EQ(inst.start(w), StartOutcome::Running);
  // Never opened: no date, and closing does nothing.
  closeCalendar();
  EXPECT_FALSE(calendarDate().isValid());
  setCalendarDate(QDate(2016, 3, 2));
  // A date set before the calendar was first opened has nowhere to go and is dropped, not kept for
  // later.
  EXPECT_FALSE(calendarDate().isValid());
  // The first press creates the calendar, and from then on a date can be set and read.
  otlboBar()->button(QStringLiteral("bccalendar1"))->press();
  setCalendarDate(QDate(2016, 3, 2));
  EXPECT_EQ(calendarDate(), QDate(2016, 3, 2));
  setCalendarDate(QDate());  // an empty date leaves it
  EXPECT_EQ(calendarDate(), QDate(2016, 3, 2));
  QWidget* cal = w.findChild<QWidget*>(QStringLiteral("calendar"));
  ASSERT_TRUE(cal);
  EXPECT_TRUE(cal->isVisible());
  closeCalendar();
  // Closing only hides the window. The widget lives on, which keeps this pointer valid and the
  // chosen date readable.
  EXPECT_FALSE(cal->isVisible());
  EXPECT_EQ(calendarDate(), QDate(2016, 3, 2));
}
