/*
 * Builds the main tool bar and carries out what its buttons do. The budgetst constructor gives
 * each button a click function, which runs a registered command, opens or closes a floating table
 * window, or works a small tool such as the clock. The windows and tools are held at namespace
 * scope, mostly behind guarded pointers, so there is one of each for the program and a deleted one
 * reads as null. Functions that reach the bar from outside, such as enableBarButton, act only
 * after setOtlbo has registered it. The signatures window is opened and closed through hooks given
 * to the signatures module.
 */
#include "shell/toolbar.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

#include <QApplication>
#include <QCalendarWidget>
#include <QColorDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStyle>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "shell/pictures.h"
#include "platform/dbf/dbf.h"
#include "platform/expr/expr.h"
#include "platform/mem/memfile.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/keytable.h"
#include "shell/messages.h"
#include "shell/protbuch.h"
#include "shell/roles.h"
#include "shell/signatures.h"
#include "shell/startup.h"
#include "shell/state.h"

namespace orve::shell {

namespace {

QPointer<budgetst> g_bar;
inline Var<QString> mfset{"mfset"};
inline Var<Decimal> menvsp{"menvsp"};

// The floating windows the buttons toggle, each with the table it shows.
struct Floating {
  // Turns null when the window is deleted, so testing it tells whether the window is open.
  QPointer<ui::BrowseWindow> window;
  // The window is built on a reference to this table, while ownership stays here.
  std::unique_ptr<DbfTable> table;
  // The browse name to put back at the end; only the journal fills it.
  QString previous;
};
Floating g_journal, g_keys, g_podp;
QPointer<QWidget> g_calendar, g_calculator;
QPointer<QLabel> g_clock;
QPointer<QTimer> g_clockTimer;
bool onoffclock = false;

// The name is joined straight on to `puth`, so `puth` has to end with its own separator.
QString inDatabase(const QString& name) { return paths::resolve(puth.get().trimmed() + name); }

// The caller must fill f.table first, as it is dereferenced at once. The handlers keep `f` by
// reference, so it has to outlive the window; the callers pass the namespace-scope records, which
// do.
void showFloating(Floating& f, ui::MainWindow* main, const ui::BrowseSpec& spec, std::function<void()> onEnd) {
  f.window = new ui::BrowseWindow(*f.table, spec, main);
  f.window->setWindowFlag(Qt::Tool, true);
  f.window->setAttribute(Qt::WA_DeleteOnClose);
  f.window->setWindowTitle(spec.title);
  f.window->resize(900, 420);
  QObject::connect(f.window, &ui::BrowseWindow::finished, [&f, onEnd] {
    // The caller's step runs while f.window is still set. It may release the table itself, since
    // resetting an empty pointer again does nothing.
    if (onEnd) onEnd();
    QPointer<ui::BrowseWindow> w = f.window;
    f.window.clear();  // closed from now on, even before the window is deleted
    if (w) w->close();
    f.table.reset();
  });
  QObject::connect(f.window, &QObject::destroyed, [&f] { f.table.reset(); });
  f.window->show();
}

void closeFloating(Floating& f) {
  if (f.window) f.window->end();
}

// The signatures window through the hooks of the signatures module.
ui::MainWindow* g_main = nullptr;
void openSignatures() {
  // The budgetst constructor sets g_main; before that there is no window to be the parent.
  if (!g_main) return;
  QString path = paths::resolve(dfoxus.get() + QStringLiteral("tpodp.dbf"));
  // Opened exclusively, unlike the journal and the key table, which are opened shared.
  g_podp.table = DbfTable::open(path, OpenMode::Exclusive);
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("tpodp");
  spec.title =
      QStringLiteral("Оn-оперативные док. Вn-ведомости,книги.Иn-исполнение бюджета.Пn-прочие документы.Пробел-резервные");
  ui::BrowseColumn dok{QStringLiteral("dok"), QStringLiteral(" ")};
  dok.validate = [](const Value& v, const DbfRecord&) { return signatures::checkDok(v.text()); };
  dok.errorTitle = QStringLiteral("Ошибка!");
  dok.keepEditing = true;  // corrected before the field is left
  spec.columns = {dok, {QStringLiteral("podp"), QStringLiteral("ПОДПИСЬ")}, {QStringLiteral("fio"), QStringLiteral("ФИО")}};
  // Ordered by `dok`.
  std::vector<std::pair<QString, uint32_t>> keyed;
  int d = g_podp.table->fieldIndex(QStringLiteral("dok"));
  g_podp.table->scan([&](const DbfRecord& r) {
    keyed.emplace_back(r.text(d), r.recno());
    return true;
  });
  // The stable sort leaves records with the same `dok` in the order the scan met them: if 3 came
  // before 7, it still does.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return compareText(a.first, b.first) < 0; });
  std::vector<uint32_t> order;
  for (const auto& k : keyed) order.push_back(k.second);
  // The window gets the order as a list of record numbers, so the file itself is not rearranged.
  spec.rows = order;
  showFloating(g_podp, g_main, spec, [] {
    // The exclusively opened table is let go before finish(), so the signatures module goes on
    // without this window holding it.
    g_podp.table.reset();
    signatures::finish();
  });
  g_podp.window->keys().bind(QKeySequence(QStringLiteral("Ctrl+N")), [] {
    if (g_podp.window) g_podp.window->appendRow();
  });
}
void closeSignatures() { closeFloating(g_podp); }

}  // namespace

// Row 0 puts y at 0; with an average character 7 pixels wide, x is 700.
QPoint clockPosition(const QWidget& desk) { return QPoint(100 * desk.fontMetrics().averageCharWidth(), 0); }

QString calculatorText(const QString& typed) {
  // "12,5*3": a comma between digits is the decimal comma of a Russian keyboard.
  static const QRegularExpression comma(QStringLiteral("(\\d),(\\d)"));
  QString t = typed;
  // Only a comma with a digit on both sides changes: "12,5*3" becomes "12.5*3", while the comma in
  // "a, 2" stays.
  t.replace(comma, QStringLiteral("\\1.\\2"));
  return t;
}

bccommandbutton::bccommandbutton(const QString& instance, const QString& className, QWidget* parent)
    : QToolButton(parent), className_(className) {
  setObjectName(instance);
  setText(QStringLiteral("Кнопка"));
  // The button can be reached with Tab, but a mouse click does not take the focus from the field
  // being edited.
  setFocusPolicy(Qt::TabFocus);
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  connect(this, &QToolButton::clicked, this, [this] { press(); });
}

void bccommandbutton::mousePressEvent(QMouseEvent* e) {
  // A right press that has a handler stops here, so QToolButton never sees it. Without a handler
  // it goes on to the base class like other presses.
  if (e->button() == Qt::RightButton && onRightClick) {
    rightPress();
    return;
  }
  QToolButton::mousePressEvent(e);
}

void bccommandbutton::contextMenuEvent(QContextMenuEvent* e) {
  // A right click also brings a context menu event. Accepting it keeps it from passing up to the
  // parents, where a main window can show its own menu of tool bars.
  if (onRightClick) {
    e->accept();
    return;
  }
  QToolButton::contextMenuEvent(e);
}

budgetst* otlboBar() { return g_bar; }

void setOtlbo(budgetst* bar) {
  g_bar = bar;
  otlbo = bar ? QStringLiteral("budgetst") : QString();
}

void enableBarButton(const QString& instance, bool on) {
  if (!g_bar) return;
  // Each button stands on the bar through an action, and both are switched so that they agree. An
  // unknown name changes nothing.
  if (QAction* a = g_bar->actionOf(instance)) a->setEnabled(on);
  if (QWidget* b = g_bar->button(instance)) b->setEnabled(on);
}

// The order of the add calls is the order on the bar, and the pictures below are matched to it by
// position, so a button inserted or moved needs the same change in that array. The instance names
// are the keys for button() and actionOf().
budgetst::budgetst(ui::MainWindow& main) : QToolBar(QStringLiteral("Основная панель инструментов"), &main), main_(main) {
  setObjectName(QStringLiteral("budgetst"));
  setFloatable(true);
  setMovable(true);
  // Set before the first add, because add installs the hook to openSignatures, which needs it.
  g_main = &main;
  add(QStringLiteral("bcbasbutton1"), QStringLiteral("bcbasbutton"), QString(), pressDatabase);
  add(QStringLiteral("bcadmbutton1"), QStringLiteral("bcadmbutton"), QStringLiteral("Управление доступом"), pressAccess);
  add(QStringLiteral("bcprotbutton1"), QStringLiteral("bcprotbutton"), QStringLiteral("Протокол изменений базы данных"),
      [this] { pressChangeJournal(main_); });
  add(QStringLiteral("bcustbutton1"), QStringLiteral("bcustbutton"), QStringLiteral("Стандартные установки"), pressSettings);
  add(QStringLiteral("bcpodpbutton1"), QStringLiteral("bcpodpbutton"), QStringLiteral("Подписи под документами"),
      signatures::press);
  add(QStringLiteral("bcklabbutton1"), QStringLiteral("bcklabbutton"), QStringLiteral("Клавиши управления курсором"),
      [this] { pressKeyTable(main_); });
  add(QStringLiteral("bcchelpbuttont1"), QStringLiteral("bcchelpbuttont"), QStringLiteral("Справка"), pressManual);
  add(QStringLiteral("bccleabutton1"), QStringLiteral("bccleabutton"), QStringLiteral("Выбор цвета фона"), [this] {
    // The colour goes to the working area in front, or to the central widget when there is none.
    // With neither, the dialog starts from white and its answer is not used.
    QWidget* target = main_.currentWorkingArea() ? main_.currentWorkingArea() : main_.centralWidget();
    QColor c = QColorDialog::getColor(target ? target->palette().window().color() : Qt::white, &main_);
    // A cancelled dialog returns an invalid colour, which leaves the palette as it was.
    if (c.isValid() && target) {
      QPalette p = target->palette();
      p.setColor(QPalette::Window, c);
      // A child widget does not by default paint its own Window colour; without this the new
      // palette could have no visible effect.
      target->setAutoFillBackground(true);
      target->setPalette(p);
    }
  });
  add(QStringLiteral("bccalendar1"), QStringLiteral("bccalendar"), QStringLiteral("Ежедневник"), [this] {
    // Closing only hides the window, so the chosen date is still there at the next press.
    if (g_calendar && g_calendar->isVisible()) {
      g_calendar->hide();
      return;
    }
    if (!g_calendar) {
      auto* w = new QWidget(&main_, Qt::Tool);
      w->setObjectName(QStringLiteral("calendar"));
      w->setWindowTitle(QStringLiteral("Ежедневник"));
      auto* lay = new QVBoxLayout(w);
      auto* cal = new QCalendarWidget(w);
      cal->setObjectName(QStringLiteral("calendarDate"));
      // With no valid date in `rdv` the calendar stays on today, its own default.
      if (rdv.get().isValid()) cal->setSelectedDate(rdv.get());
      auto* notes = new QPlainTextEdit(w);
      notes->setObjectName(QStringLiteral("diary"));
      lay->addWidget(cal);
      lay->addWidget(notes);
      // Diary notes per date in the workstation folder.
      auto file = [cal] {
        // Worked out at every call, so loading and saving both follow the date selected at that
        // moment.
        return paths::resolve(dfoxus.get() + QStringLiteral("diary\\") + cal->selectedDate().toString(QStringLiteral("yyyyMMdd")) +
                              QStringLiteral(".txt"));
      };
      auto loadNote = [notes, file] {
        QFile f(file());
        notes->setPlainText(f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString());
      };
      QObject::connect(cal, &QCalendarWidget::selectionChanged, notes, loadNote);
      QObject::connect(notes, &QPlainTextEdit::textChanged, notes, [notes, file] {
        // The folder is made when it is needed. Each change rewrites the whole note, so there is
        // no separate save step.
        QDir().mkpath(QFileInfo(file()).path());
        QFile f(file());
        if (f.open(QIODevice::WriteOnly)) f.write(notes->toPlainText().toUtf8());
      });
      // The date was set before the signal was connected, so the first note has to be loaded by
      // hand.
      loadNote();
      g_calendar = w;
    }
    if (auto* b = actionOf(QStringLiteral("bccleabutton1"))) b->setEnabled(false);
    g_calendar->show();
  });
  add(QStringLiteral("bcclockbutton1"), QStringLiteral("bcclockbutton"), QStringLiteral("Часы"), [this] {
    if (onoffclock) {
      onoffclock = false;
      if (g_clock) g_clock->deleteLater();
      if (g_clockTimer) g_clockTimer->deleteLater();
      return;
    }
    onoffclock = true;
    // In the main window at row 0, column 100 (in characters of the window's font), over
    // whatever working area is shown.
    QWidget* desk = main_.centralWidget() ? main_.centralWidget() : &main_;
    g_clock = new QLabel(desk);
    g_clock->setObjectName(QStringLiteral("clock"));
    g_clock->move(clockPosition(*desk));
    g_clock->show();
    // As a child of the label, the timer goes whenever the label does, also when the working area
    // takes the label with it.
    g_clockTimer = new QTimer(g_clock);
    auto tick = [] {
      if (!g_clock) return;
      g_clock->setText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
      g_clock->adjustSize();
      // Repeated every second, because a working area shown later would otherwise cover the clock.
      g_clock->raise();
    };
    QObject::connect(g_clockTimer, &QTimer::timeout, g_clock, tick);
    // Shows the time at once; the timer's first signal comes only after a second.
    tick();
    g_clockTimer->start(1000);
  });
  add(QStringLiteral("bccalcbutton1"), QStringLiteral("bccalcbutton"), QStringLiteral("Калькулятор"), [this] {
    // The button is 10 narrower while it has the calculator open; narrower than the calendar
    // button (the window closed by its own box) it only grows back.
    QWidget* calc = button(QStringLiteral("bccalcbutton1"));
    QWidget* cal = button(QStringLiteral("bccalendar1"));
    // With both buttons 30 wide, opening leaves this one at 20. The next press finds the
    // calculator visible, or 20 < 30 if it was closed by its box, and brings the width back to 30.
    if ((g_calculator && g_calculator->isVisible()) || calc->width() < cal->width()) {
      calc->setFixedWidth(calc->width() + 10);
      if (g_calculator) g_calculator->hide();
      return;
    }
    // The floor of 1 keeps the width positive on a very narrow button: 8 gives 1, not -2.
    calc->setFixedWidth(std::max(1, calc->width() - 10));
    if (!g_calculator) {
      auto* w = new QWidget(&main_, Qt::Tool);
      w->setObjectName(QStringLiteral("calculator"));
      w->setWindowTitle(QStringLiteral("Калькулятор"));
      auto* lay = new QVBoxLayout(w);
      auto* line = new QLineEdit(w);
      line->setObjectName(QStringLiteral("calcInput"));
      auto* result = new QLabel(w);
      result->setObjectName(QStringLiteral("calcResult"));
      lay->addWidget(line);
      lay->addWidget(result);
      // Arithmetic through the restricted evaluator: exact decimals, nothing but a value.
      QObject::connect(line, &QLineEdit::returnPressed, w, [line, result] {
        try {
          // The resolver is empty, so an expression gets no program variables through it.
          expr::MapResolver none;
          Value v = expr::evaluate(calculatorText(line->text()), none);
          // Reached only when the evaluation succeeds; after an error `menvsp` keeps the last good
          // result and the label shows the message.
          menvsp = v.number();
          result->setText(v.display());
        } catch (const Error& e) {
          result->setText(e.message());
        }
      });
      g_calculator = w;
    }
    if (auto* b = actionOf(QStringLiteral("bccleabutton1"))) b->setEnabled(false);
    g_calculator->show();
  });
  add(QStringLiteral("bcexitbutton1"), QStringLiteral("bcexitbutton"), QStringLiteral("Завершение работы"),
      [] { pressExit(); });
  // Each button's picture says what it does, in the order the buttons stand.
  static const Picture pictures[] = {Picture::Database, Picture::Access,     Picture::Protocol, Picture::Settings,
                                     Picture::Signatures, Picture::CursorKeys, Picture::Help,   Picture::Colour,
                                     Picture::Calendar, Picture::Clock,      Picture::Calculator, Picture::Exit};
  // Bounded by both the list and the 12 entries of the array, so a further button would be left
  // without a picture rather than read past the end.
  for (int i = 0; i < buttons_.size() && i < 12; ++i) buttons_[i]->setIcon(picture(pictures[i]));
  actionOf(QStringLiteral("bccleabutton1"))->setEnabled(false);  // disabled when created
  // Comes after the add calls, since refreshTips uses the database button without a null test.
  refreshTips();
  // Every move is kept in ustglmem.mem of the workstation folder.
  connect(&main, &ui::MainWindow::toolBarDocked, this, [this](QToolBar* bar, int position) {
    // The signal can concern another tool bar, and a negative position is not stored.
    if (bar != this || position < 0) return;
    // Assigned before the save, because the mask `ustgl*` takes in this variable.
    ustgldp1 = position;
    // If the file cannot be written the error is dropped: the bar stays where it was moved, and
    // only the record of the move is lost.
    try {
      saveMem(paths::resolve(dfoxus.get() + QStringLiteral("ustglmem.mem")), QStringLiteral("ustgl*"));
    } catch (const Error&) {
    }
  });
}

budgetst::~budgetst() {
  // Another bar may have been registered since; its registration must stay.
  if (g_bar == this) g_bar = nullptr;
  signatures::setWindowHook(nullptr, nullptr);
}

void budgetst::add(const QString& instance, const QString& className, const QString& tip, std::function<void()> click) {
  auto* b = new bccommandbutton(instance, className, this);
  b->setToolTip(tip);
  b->onClick = std::move(click);
  // buttons_ and actions_ grow together, so the same index means the same button in both. actionOf
  // and visibleButtons rely on that.
  buttons_ << b;
  actions_ << addWidget(b);
  actions_.back()->setObjectName(instance);
  signatures::setWindowHook(openSignatures, closeSignatures);
}

bccommandbutton* budgetst::button(const QString& instance) const {
  for (auto* b : buttons_)
    if (b->objectName() == instance) return b;
  return nullptr;
}

QAction* budgetst::actionOf(const QString& instance) const {
  for (int i = 0; i < buttons_.size(); ++i)
    if (buttons_[i]->objectName() == instance) return actions_[i];
  // applyRole uses the result without a null test, so the names listed there must match those
  // given to add.
  return nullptr;
}

void budgetst::applyRole() {
  // Visibility is set on the actions, because a widget placed on a QToolBar is not reliably shown
  // or hidden by itself. Running this again after a change of role brings the four buttons back.
  bool obs = roles::beginsObserver(grparol.get());
  for (const char* n : {"bcadmbutton1", "bcprotbutton1", "bcustbutton1", "bcpodpbutton1"})
    actionOf(QString::fromLatin1(n))->setVisible(!obs);
}

void budgetst::refreshTips() {
  button(QStringLiteral("bcbasbutton1"))->setToolTip(QStringLiteral("Выбор базы данных.\nТекущая БД ") + paths::shown(grptbc.get().trimmed()));
}

QStringList budgetst::visibleButtons() const {
  QStringList out;
  for (int i = 0; i < buttons_.size(); ++i)
    if (actions_[i]->isVisible()) out << buttons_[i]->objectName();
  return out;
}

void pressDatabase() {
  mfset = QStringLiteral("fset(\"1\")");
  Commands::instance().run(QStringLiteral("fset"), {QStringLiteral("1")});
  // The command may have changed `grptbc`, which the tip shows. The pointer is tested after the
  // run, since the bar could have gone meanwhile.
  if (g_bar) g_bar->refreshTips();
}

void pressSettings() {
  mfset = QStringLiteral("fset(\"2\")");
  Commands::instance().run(QStringLiteral("fset"), {QStringLiteral("2")});
}

void pressAccess() {
  if (admppp.get() != 0) return;  // the access form is open already
  // Set before the command runs, so that a second press during it is turned away.
  admppp = 1;
  // The form clears the guard when it closes; a command this build lacks, or one that has
  // ended, must not leave the button dead for the rest of the session.
  const bool ran = Commands::instance().run(QStringLiteral("fadm"), {}, QStringLiteral("Управление доступом"));
  bool open = false;
  for (QWidget* w : QApplication::allWidgets())
    if (w->objectName() == QLatin1String("fadm") && w->isVisible()) open = true;
  // Command not run: back to 0. Form opened and already closed when run returns: no visible
  // `fadm`, so 0 again. Form still on screen: the guard stays 1 until the form clears it.
  if (!ran || !open) admppp = 0;
}

QWidget* changeJournalWindow() { return g_journal.window; }
QWidget* keyTableWindow() { return g_keys.window; }

namespace {
QCalendarWidget* calendarWidget() {
  // Null until the calendar has been opened once. After that the widget is kept while hidden, so
  // calendarDate still answers with the last date chosen.
  return g_calendar ? g_calendar->findChild<QCalendarWidget*>(QStringLiteral("calendarDate")) : nullptr;
}
}  // namespace

QDate calendarDate() {
  QCalendarWidget* c = calendarWidget();
  return c ? c->selectedDate() : QDate();
}

void setCalendarDate(const QDate& date) {
  // An invalid date is ignored. A new date also loads its diary note, through the calendar's
  // selectionChanged signal.
  if (QCalendarWidget* c = calendarWidget(); c && date.isValid()) c->setSelectedDate(date);
}

void closeCalendar() {
  if (g_calendar) g_calendar->hide();
}

void pressChangeJournal(ui::MainWindow& main) {
  // A second press closes the open journal instead of opening another.
  if (g_journal.window) {
    closeFloating(g_journal);
    return;
  }
  if (puth.get().trimmed().isEmpty()) return;
  QString path = inDatabase(QStringLiteral("protbuch.dbf"));
  if (!QFileInfo::exists(path)) {
    std::vector<DbfField> fs = journalFields();
    // On creation the two count fields are made numeric, 4 digits without decimals, whatever
    // journalFields says of them. An existing file is left as it is.
    for (DbfField& f : fs)
      if (f.name.compare(QLatin1String("kc"), Qt::CaseInsensitive) == 0 ||
          f.name.compare(QLatin1String("kcz"), Qt::CaseInsensitive) == 0)
        f = DbfField::N(f.name, 4, 0);
    DbfTable::create(path, fs);
  }
  g_journal.table = DbfTable::open(path, OpenMode::Shared);
  // Has to be read before the next line overwrites `mgrbrw`.
  g_journal.previous = mgrbrw.get();  // the browse name of the caller comes back afterwards
  mgrbrw = QStringLiteral("fprot");
  otkrdoku = QStringLiteral("ctrl+w");
  bool admin = roles::adminSession(grparol.get());
  auto col = [&](const char* header, const char* field, bool editable = false) {
    ui::BrowseColumn c{QString::fromLatin1(field), QString::fromUtf8(header)};
    // A column can be edited only if it is marked so and the session is an administrator's; for
    // others the whole window is read-only as well.
    c.readOnly = !(editable && admin);
    return c;
  };
  auto diff = [](const char* header, const char* a, const char* b) {
    ui::BrowseColumn c;
    c.header = QString::fromUtf8(header);
    QString fa = QString::fromLatin1(a), fb = QString::fromLatin1(b);
    // Computed from the record when asked for and not stored: ksz 120 and ks 100 give 20.
    c.compute = [fa, fb](const DbfRecord& r) { return Value(r.get(fa).number() - r.get(fb).number()); };
    c.readOnly = true;
    return c;
  };
  ui::BrowseColumn klient = col("Лок.станция", "klient", true);
  klient.width = 10;
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("fprot");
  spec.title = QStringLiteral("Alt-F1-выбор. ПРОТОКОЛ ИЗМЕНЕНИЙ БАЗЫ ДАННЫХ.(ЛС-локальная станция,У-удалено)");
  spec.columns = {klient,
                  col("Дата ввода", "dv"),
                  col("№орд.", "nord", true),
                  col("Вр.начала", "tim"),
                  col("Вр.конца", "timk", true),
                  col("Выбраны на ЛС:S", "ks"),
                  col("Кол.", "kc"),
                  col("Записаны:S", "ksz"),
                  col("Кол.", "kcz"),
                  diff("Разность", "ksz", "ks"),
                  diff("Кол.", "kcz", "kc"),
                  col("Счет местн.бюджета", "chet"),
                  col("банк", "nbank"),
                  col("Тек.дата", "td"),
                  col("Примечания", "pri", true)};
  spec.readOnly = !admin;
  spec.allowAppend = false;
  // Starts at the last record, since a table takes new entries at its end.
  spec.onOpened = [](ui::BrowseWindow& w) { w.goBottom(); };
  showFloating(g_journal, &main, spec, [] { mgrbrw = g_journal.previous; });
  // Its record tool bar: filter shown; choice, append, delete, end of browse and print hidden.
  // Armed with the journal, the bar and the journal's keys (Alt+F1 the filter) go when it ends.
  auto* bar = new bcbrwtoolbar(&main);
  for (const char* n : {"bcctrlwbutton1", "bcappebutton1", "bcdelebutton1", "bcexibutton1", "bcprintbutton1"})
    bar->hide(QString::fromLatin1(n));
  bar->show(QStringLiteral("bcfilterbutton1"));
  bar->dock();
  // Needs g_journal.window, so it has to come after showFloating, which sets it.
  armBrowse(*g_journal.window, bar);
}

void pressKeyTable(ui::MainWindow& main) {
  if (g_keys.window) {
    closeFloating(g_keys);
    return;
  }
  QString path = paths::resolve(dfoxus1.get() + QStringLiteral("tklab.dbf"));
  // Unlike the journal, a missing key table is not created; the button then does nothing.
  if (!QFileInfo::exists(path)) return;
  // Done before the table is opened here, so the window shows the converted file.
  keytable::convert(path);
  g_keys.table = DbfTable::open(path, OpenMode::Shared);
  // True only when both variables are blank. It decides three things together: whether the new-key
  // column is shown, whether the new keys are applied at the end, and whether the help key is
  // bound.
  bool help = mhelp.get().trimmed().isEmpty() && mhelpkl.get().trimmed().isEmpty();
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("tklab");
  spec.title = QStringLiteral("ДЛЯ РАБОТЫ С КЛАВИАТУРОЙ.");
  spec.allowAppend = false;
  ui::BrowseColumn klab{QStringLiteral("klab"), QStringLiteral("КЛАВИША")};
  klab.readOnly = true;
  ui::BrowseColumn nkla{QStringLiteral("nkla"), QStringLiteral("НОВАЯ КЛ.")};
  ui::BrowseColumn zna{QStringLiteral("zna"), QStringLiteral("НАЗНАЧЕНИЕ")};
  zna.readOnly = true;
  spec.columns = help ? std::vector<ui::BrowseColumn>{klab, nkla, zna} : std::vector<ui::BrowseColumn>{klab, zna};
  showFloating(g_keys, &main, spec, [path, help] {
    // The table is released first, because applyNewKeys works on the same file by its path.
    g_keys.table.reset();
    if (help) keytable::applyNewKeys(path);
  });
  // While the window is open the help key (the key named in `f2`) asks the help form for the
  // topic "klab"; the binding goes with the window, so the previous one holds again after.
  const QKeySequence helpKey(f2.get().trimmed().isEmpty() ? QStringLiteral("F2") : f2.get().trimmed());
  if (help && g_keys.window && !helpKey.isEmpty())
    g_keys.window->keys().bind(helpKey, [] { Commands::instance().run(QStringLiteral("thelp"), {QStringLiteral("klab")}, QStringLiteral("Справка")); });
}

void pressManual() {
  QString path = inDatabase(QStringLiteral("NVERS\\Руководство пользователя.doc"));
  // With no database chosen, or no manual in its folder, the button does nothing.
  if (puth.get().trimmed().isEmpty() || !QFileInfo::exists(path)) return;
  shellexe(path);
}

bool pressExit() {
  ui::Question q;
  q.text = QStringLiteral("Завершить работу программы?");
  q.title = QStringLiteral("Выход");
  q.buttons = ui::Buttons::YesNo;
  q.icon = ui::Icon::Question;
  // No is preselected, so an Enter pressed by mistake keeps the program running.
  q.preselected = ui::Answer::No;
  // Any answer but Yes counts as a refusal, and the caller learns of it from the false result.
  if (ui::interaction().ask(q) != ui::Answer::Yes) return false;
  quitApplication(true);
  return true;
}

}  // namespace orve::shell
