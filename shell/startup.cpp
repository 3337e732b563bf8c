#include "shell/startup.h"

#include <QApplication>
#include <cstdio>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenuBar>
#include <QSessionManager>
#include <QPointer>
#include <QToolBar>

#include "platform/core/codepage.h"
#include "platform/core/filelock.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/engine/container.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/editing.h"
#include "shell/menu.h"
#include "shell/protbuch.h"
#include "shell/record.h"
#include "shell/roles.h"
#include "shell/signatures.h"
#include "shell/thelp.h"
#include "shell/toolbar.h"

namespace orve::shell {

namespace {

bool g_quit = false;
int g_guards = 0;
bool g_pendingQuit = false;
bool g_pendingCommit = true;
ui::MainWindow* g_window = nullptr;
inline Var<int> kltpodp{"kltpodp"};

using paths::real;
using paths::withSlash;

// The full path of a stored container path, as the platform would write it back.
bool fullPathMatches(const QString& stored) {
  QString s = stored.trimmed();
  if (s.isEmpty() || !paths::isAbsoluteStored(s)) return false;
  return paths::toStored(real(s)).compare(s, Qt::CaseInsensitive) == 0;
}

bool containerExists() { return !grptbc.get().trimmed().isEmpty() && QFileInfo::exists(real(grptbc.get())); }

ui::Answer askStop(const QString& text) {
  ui::Question q;
  q.text = text;
  q.title = QStringLiteral("Прерывание");
  q.buttons = ui::Buttons::YesNo;
  q.preselected = ui::Answer::No;
  q.icon = ui::Icon::Question;
  return ui::interaction().ask(q);
}

bool makeCurrent(const QString& folder) {
  QString r = real(folder);
  return !folder.trimmed().isEmpty() && QDir(r).exists() && QDir::setCurrent(r);
}

void registrationAndVersion() {
  Commands::instance().run(QStringLiteral("admpr"));
  Commands::instance().run(QStringLiteral("nvers06"));
}

// Packages left in the folders by an earlier installation. The start folder is the
// one the program was started in (`workdir`), not the database folder made current since.
void structureFiles() {
  structurePackage();
  const QString start = withSlash(workdir.get());
  QStringList folders{puadm.get(), puth.get(), start};
  for (const QString& f : folders) {
    if (f.trimmed().isEmpty()) continue;
    for (const char* name : {"N0000.exe", "F2015.exe"}) {
      QString p = real(withSlash(f) + QString::fromLatin1(name));
      if (QFileInfo(p).isFile()) QFile::remove(p);
    }
  }
  QString pkg = real(withSlash(puadm.get()) + QStringLiteral("N0000.zip"));
  if (!puadm.get().trimmed().isEmpty() && QFileInfo::exists(pkg)) {
    QStringList targets;
    if (!start.isEmpty()) targets << real(start + QStringLiteral("N0000.zip"));
    if (!puth.get().trimmed().isEmpty()) targets << real(withSlash(puth.get()) + QStringLiteral("N0000.zip"));
    for (const QString& to : targets) {
      if (QFileInfo(to) == QFileInfo(pkg)) continue;
      // A new copy beside the old one, renamed over it.
      QString tmp = to + QStringLiteral(".tmp");
      QFile::remove(tmp);
      if (QFile::copy(pkg, tmp) &&
          std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(to).constData()) != 0)
        QFile::remove(tmp);
    }
  }
}

// The entry point's check of the database folder; false when the program may not start on it.
bool databaseSound() {
  const auto& check = databaseCheck();
  if (!check || puth.get().trimmed().isEmpty() || check(puth.get().trimmed())) return true;
  WorkAreas::session().closeAll();
  QDir::setCurrent(real(dfoxus1.get()));
  return false;
}

// The container must open shared; another workstation holding it exclusively is
// waited for, or the user gives up.
bool containerReachable() {
  if (!databaseSound()) return false;
  basebdg = grptbc.get();
  if (!containerExists()) return true;
  Commands::instance().run(QStringLiteral("zipcopy"));
  WorkAreas::session().closeAll();
  for (;;) {
    try {
      auto c = engine::Container::open(real(grptbc.get()), OpenMode::Shared);
      return true;
    } catch (const FileInUse&) {
      ui::Question q;
      q.text = QStringLiteral("Доступ к файлу не разрешен.Повторить -Enter. Прервать -Esc.");
      q.buttons = ui::Buttons::RetryCancel;
      q.preselected = ui::Answer::Retry;
      if (ui::interaction().ask(q) == ui::Answer::Cancel) {
        WorkAreas::session().closeAll();
        QDir::setCurrent(real(dfoxus1.get()));
        return false;
      }
    }
  }
}

bool newer(const QString& a, const QString& b) {
  // Date later, or the same date with a later hour and minute; seconds do not count.
  QDateTime x = QFileInfo(a).lastModified(), y = QFileInfo(b).lastModified();
  if (x.date() != y.date()) return x.date() > y.date();
  return QTime(x.time().hour(), x.time().minute()) > QTime(y.time().hour(), y.time().minute());
}

void bindTrace(ui::MainWindow& w) {
  w.keys().bind(QKeySequence(QStringLiteral("Alt+F12")), [] {
    Commands::instance().setTrace(real(dfoxus.get() + QStringLiteral("orvefin.trace")));
  });
  w.keys().bind(QKeySequence(QStringLiteral("Alt+F11")), [] { Commands::instance().setTrace(QString()); });
}

// The platform's pads: editing in the focused field or browse, the tool bars, the desk tools.
void platformCommands(ui::MainWindow& w) {
  auto& c = Commands::instance();
  for (const auto& [command, edit] : std::initializer_list<std::pair<const char*, const char*>>{
           {"edit_undo", "undo"}, {"edit_redo", "redo"}, {"edit_cut", "cut"}, {"edit_copy", "copy"},
           {"edit_paste", "paste"}, {"edit_clear", "clear"}, {"edit_selectall", "selectAll"}})
    c.add(QString::fromLatin1(command), [edit](const CommandArgs&) { editing::standardEdit(edit); });
  c.add(QStringLiteral("edit_find"), [](const CommandArgs&) { editing::find(); });
  c.add(QStringLiteral("edit_findagain"), [](const CommandArgs&) { editing::findAgain(); });
  c.add(QStringLiteral("edit_replace"), [](const CommandArgs&) { editing::replace(); });
  QPointer<ui::MainWindow> win(&w);
  c.add(QStringLiteral("toolbars"), [win](const CommandArgs&) {
    if (win) editing::toolBarsDialog(*win)->open();
  });
  auto pressButton = [](const char* name) {
    return [name](const CommandArgs&) {
      if (budgetst* b = otlboBar())
        if (auto* btn = b->button(QString::fromLatin1(name))) btn->press();
    };
  };
  c.add(QStringLiteral("calendar"), pressButton("bccalendar1"));
  c.add(QStringLiteral("calculator"), pressButton("bccalcbutton1"));
  c.add(QStringLiteral("procbr"), [](const CommandArgs&) { procbr(); });
  c.add(QStringLiteral("thelp"), [](const CommandArgs& a) {
    auto number = [&](size_t i) { return i < a.size() && a[i].isNumber() ? static_cast<int>(a[i].number().toInt64()) : 0; };
    thelp(a.empty() ? QString() : a[0].text(), number(1), number(2));
  });
  // The two ways out are the shell's own; nobody else registers them.
  c.add(QStringLiteral("realquit"), [](const CommandArgs&) { realquit(); });
  c.add(QStringLiteral("pexit"), [](const CommandArgs&) { pexit(); });
}

// The program's icon "note05.ico", from the shell's resources.
QIcon programIcon() { return QIcon(QStringLiteral(":/shell/note05.ico")); }

// The desktop session ending (its commit-data request) and the application quitting by any
// other way pass through the shutdown handler, so open transactions are stored.
void watchSessionEnd() {
  static bool watched = false;
  if (watched || !qApp) return;
  watched = true;
  QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, [](QSessionManager&) { realquit(); });
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] {
    if (!g_quit) realquit();
  });
}

}  // namespace

std::function<bool(const QString&)>& databaseCheck() {
  static std::function<bool(const QString&)> check;
  return check;
}

void refreshBudgetGrid() {
  QString put = vvvput.get().trimmed();
  if (put.isEmpty()) return;
  put = withSlash(put);
  QString source;
  for (const char* n : {"bsetka.dbf", "nvers\\filsetka.dbf", "filsetka.dbf"}) {
    QString p = real(put + QString::fromLatin1(n));
    if (QFileInfo::exists(p)) {
      source = p;
      break;
    }
  }
  if (source.isEmpty()) return;
  QString ksetka = real(dfoxus.get() + QStringLiteral("ksetka.dbf"));
  if (!QFileInfo::exists(ksetka) || newer(source, ksetka)) {
    // The rows of the grid with a KOSGU code, written into a new file that replaces the copy.
    QString tmp = ksetka + QStringLiteral(".tmp.dbf");
    {
      auto src = DbfTable::open(source, OpenMode::ReadOnly);
      auto dst = copyStructure(*src, tmp);
      int st = src->fieldIndex(QStringLiteral("st"));
      src->scan([&](const DbfRecord& r) {
        if (r.deleted() || (st >= 0 && r.text(st).trimmed().isEmpty())) return true;
        DbfRecord n = dst->blank();
        for (int i = 0; i < src->fieldCount(); ++i) n.set(i, r.get(i));
        dst->append(n);
        return true;
      });
    }
    if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(ksetka).constData()) != 0) QFile::remove(tmp);
  }
  QString fil = real(dfoxus.get() + QStringLiteral("filsetka.dbf"));
  if (QFileInfo::exists(fil) && newer(source, fil)) copyTable(source, fil);
}

void chiefAdministratorName() {
  QString rk = vvvrkr.get().trimmed();
  if (rk.isEmpty()) return;
  try {
    // The classifier as the container lists it, else bsprk.dbf of the database folder.
    QString path;
    if (containerExists()) {
      try {
        auto c = engine::Container::open(real(grptbc.get()), OpenMode::Shared);
        if (c->hasTable(QStringLiteral("bsprk"))) path = c->tablePath(QStringLiteral("bsprk"));
      } catch (const Error&) {
      }
    }
    if (path.isEmpty() && !puth.get().trimmed().isEmpty()) path = real(withSlash(puth.get()) + QStringLiteral("bsprk.dbf"));
    if (path.isEmpty() || !QFileInfo::exists(path)) return;
    auto t = DbfTable::open(path, OpenMode::Shared);
    int frk = t->fieldIndex(QStringLiteral("rk")), fimp = t->fieldIndex(QStringLiteral("imp"));
    if (frk < 0 || fimp < 0) return;
    QStringList names;
    t->scan([&](const DbfRecord& r) {
      if (!r.deleted() && textEquals(r.text(frk).trimmed(), rk) && !r.text(fimp).trimmed().isEmpty()) names << r.text(fimp).trimmed();
      return true;
    });
    if (names.size() == 1) grim = names.front();
  } catch (const Error&) {
  }
}

StartOutcome startup(ui::MainWindow& w, const Folders& folders, const QDate& today) {
  // The environment: shared opening, three lock tries, every variable and file released.
  g_quit = false;
  g_pendingQuit = false;
  g_window = &w;
  locks::setRetryCount(3);
  WorkAreas::session().closeAll();
  VarStore::global().clear();
  // The shutdown handler and the keys bound at once.
  w.keys().bind(QKeySequence(QStringLiteral("Alt+End")), [] { realquit(); });
  w.onClose = [] {
    realquit();
    return true;
  };
  watchSessionEnd();
  bindTrace(w);
  platformCommands(w);
  // The window is on screen from now on, maximised and without a caption or a menu bar, so
  // the tool bar and the database choice that follow are seen over it.
  w.menuBar()->hide();
  w.showMain(QString(), programIcon());
  // The folders.
  blokirovka = 0;
  // The program folder is the root of the installation: "C:\" of every stored path.
  paths::setInstallRoot(folders.program);
  setFolders(folders);
  // The workstation record and the default administrator folder.
  repairRecord();
  defaultAdminFolder();
  // Programs and batch files are not copied from the administrator folder.
  // Role codes and session values; the code as it was.
  setRoleCodes();
  takeSessionValues();
  const QString codeBefore = grparol.get();
  // The work tables, the database folder and the start of the session journal.
  formWorkTables();
  eraseWorkTables();
  setDatabaseFolder();
  proto();
  // The main tool bar at its saved position.
  toolBarPositions();
  auto* bar = otlboBar();
  if (!bar) {
    bar = new budgetst(w);
    setOtlbo(bar);
  }
  w.dockToolBar(bar, ustgldp1.get());
  bar->applyRole();
  bar->show();
  // The standard settings' defaults and the paths of the shared files.
  standardDefaults();
  vvvmes = grmes.get();
  setSharedPaths();
  // The database folder must be reachable.
  if (!puth.get().trimmed().isEmpty()) {
    if (makeCurrent(puth.get())) {
      if (!databaseSound()) return StartOutcome::GaveUp;
      QDir().mkpath(real(withSlash(puth.get()) + QStringLiteral("nvers")));
    } else if (askStop(QStringLiteral("База данных ") + paths::shown(grptbc.get().trimmed()) + QStringLiteral(" недоступна. Выбрать базу данных?")) ==
               ui::Answer::Yes) {
      puth = QString();
    } else {
      quitApplication(false);
      return StartOutcome::Quit;
    }
  }
  // The kind of budget, and the standard settings of the database (not for the administrator).
  vidbud = QStringLiteral("1");
  bool stust = !puth.get().trimmed().isEmpty() && QFileInfo::exists(real(withSlash(puth.get()) + QStringLiteral("stust.mem")));
  if (stust && !roles::isAdmin(grparol.get())) {
    restoreStandard();
    if (grmes.get() < vvvmes.get()) {
      grmes = vvvmes.get();
      grmon = monthName(grgod.get(), grmes.get());
      writeRecord(QStringLiteral("mes"), grmes.get());
    }
  }
  // The database choice when no usable database is known.
  if (puth.get().trimmed().isEmpty() || grumol.get() == 0 || !stust || !containerExists() || !fullPathMatches(grptbc.get())) {
    Commands::instance().run(QStringLiteral("fset"), {QStringLiteral("1")});
    while (puth.get().trimmed().isEmpty() || !fullPathMatches(grptbc.get())) {
      if (askStop(QStringLiteral("База данных не выбрана или недоступна. Выбрать базу данных?")) != ui::Answer::Yes) {
        quitApplication(false);
        return StartOutcome::Quit;
      }
      Commands::instance().run(QStringLiteral("fset"), {QStringLiteral("1")});
    }
    if (readeven.get() == QLatin1String("clea even")) {
      makeCurrent(puth.get());
      restoreStandard();
      registrationAndVersion();
    }
  } else {
    makeCurrent(puth.get());
    restoreStandard();
    registrationAndVersion();
  }
  // The structure package, the width of KOSGU codes, the code of the session kept.
  structureFiles();
  kosguWidth();
  readeven = QString();
  if (grparol.get() != codeBefore) writeRecord(QStringLiteral("parol"), grparol.get());
  // Daily backup and the container, shared.
  if (!containerReachable()) return StartOutcome::GaveUp;
  // The trace keys, the caption dictionary and the print keys.
  bindTrace(w);
  readDictionary();
  rbold = QString();
  rlast = QStringLiteral("last");
  w.keys().bind(QKeySequence(QStringLiteral("Alt+L")), [] { rlast = rlast.get().isEmpty() ? QStringLiteral("last") : QString(); });
  w.keys().bind(QKeySequence(QStringLiteral("Alt+B")), [] { rbold = rbold.get().isEmpty() ? QStringLiteral("bold") : QString(); });
  // Alt+Z is left unbound: it would switch the confirm mode of `breg`, and the fields here
  // never move on by themselves when filled, so there is no mode to switch.
  // Further session values and the rights flags.
  furtherValues(today);
  ustgldp = 3;
  rightsFlags();
  // Signatures, loaded silently.
  signatures::blankAll();
  kltpodp = 9;
  signatures::press();
  // The help key (the key named in `f1`) when the help file is there.
  if (QFileInfo::exists(real(dfoxus1.get() + QStringLiteral("HLP\\orve.hlp")))) {
    const QKeySequence help(f1.get().trimmed().isEmpty() ? QStringLiteral("F1") : f1.get().trimmed());
    if (!help.isEmpty()) w.keys().bind(help, [] { pressManual(); });
  }
  // Code masks, the budget grid, the chief administrator's name and the program's stamp.
  codeMasks();
  refreshBudgetGrid();
  WorkAreas::session().closeAll();
  chiefAdministratorName();
  versionStamp(QCoreApplication::applicationFilePath());
  // The caption, the menu and the tool bar for the session's code.
  w.showMain(grarm.get() + QStringLiteral(" База данных ") + paths::shown(grptbc.get().trimmed()), programIcon());
  w.installMenu(buch06());
  bar->applyRole();  // the registration may have changed the code
  bar->refreshTips();
  Commands::instance().run(QStringLiteral("mprbrw"), {QStringLiteral("*")});
  return StartOutcome::Running;
}

int runMain(ui::MainWindow& w, const Folders& folders) {
  StartOutcome o = startup(w, folders);
  if (o == StartOutcome::GaveUp) return 2;
  if (o == StartOutcome::Quit || g_quit) return 0;
  QApplication::exec();
  WorkAreas::session().closeAll();
  return 0;
}

void pexit(const QDate& today) {
  r_sys0 = networkUser();
  QString user = r_sys0.get().trimmed().toUpper();
  QString path = curr_journ.get().trimmed();
  if (!path.isEmpty() && QFileInfo::exists(real(path))) {
    try {
      auto t = engine::Cursor::open(real(path));
      int klient = t->table().fieldIndex(QStringLiteral("klient")), dat = t->table().fieldIndex(QStringLiteral("dat"));
      QString todayText = today.toString(QStringLiteral("dd/MM/yyyy"));
      for (t->goTop(); !t->eof(); t->skip()) {
        const DbfRecord& r = t->current();
        QString k = klient >= 0 ? r.text(klient) : QString();
        k.remove(QLatin1Char(' '));
        bool mine = k.toUpper() == user;
        bool otherDay = false;
        if (dat >= 0) {
          Value v = r.get(dat);
          otherDay = v.isDate() ? v.date() != today : v.text().trimmed() != todayText;
        }
        if (mine || otherDay) t->remove();
      }
    } catch (const Error&) {
      // the journal of current users is a courtesy: the exit goes on
    }
  }
  blokirovka = 0;
  WorkAreas::session().closeAll();
  quitApplication(false);
}

void realquit() { quitApplication(true); }

void procbr() {
  ui::MainWindow* m = ui::programWindow();
  if (!m) return;
  auto* bar = new bcbrwtoolbar(m);
  bar->dock();
  delete bar;
}

bool quitRequested() { return g_quit; }

void quitApplication(bool commit) {
  if (g_guards > 0) {
    g_pendingQuit = true;
    g_pendingCommit = commit;
    return;
  }
  g_quit = true;
  if (commit) {
    Transactions& tx = Transactions::instance();
    while (tx.level() > 0) {
      try {
        tx.end();
      } catch (const Error& e) {
        // The transaction is taken back whole; the user learns that before the program ends.
        ui::interaction().message(e.text(), QString(), ui::Icon::Critical);
        break;
      }
    }
  }
  if (g_window) {
    while (QWidget* a = g_window->currentWorkingArea()) g_window->endWorkingArea(a);
  }
  QCoreApplication::exit(0);
}

StoreGuard::StoreGuard() { ++g_guards; }
StoreGuard::~StoreGuard() {
  if (--g_guards == 0 && g_pendingQuit) {
    g_pendingQuit = false;
    quitApplication(g_pendingCommit);
  }
}

}  // namespace orve::shell
