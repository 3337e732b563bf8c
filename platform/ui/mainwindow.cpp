// Main window, menu from a description, tool-bar docking and the working-area loop.
#include "platform/ui/mainwindow.h"

#include "platform/ui/desktop.h"
#include "platform/ui/textpage.h"

#include <QPointer>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFontDatabase>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

namespace orve::ui {

// For 0 to 3 this is the inverse of positionOf; any other number docks at the top, so a caller
// gets a usable area even for a bad value.
Qt::ToolBarArea areaOf(int position) {
  switch (position) {
    case 0: return Qt::TopToolBarArea;
    case 1: return Qt::LeftToolBarArea;
    case 2: return Qt::RightToolBarArea;
    case 3: return Qt::BottomToolBarArea;
    default: return Qt::TopToolBarArea;
  }
}

int positionOf(Qt::ToolBarArea area) {
  switch (area) {
    case Qt::TopToolBarArea: return 0;
    case Qt::LeftToolBarArea: return 1;
    case Qt::RightToolBarArea: return 2;
    case Qt::BottomToolBarArea: return 3;
    default: return -1;
  }
}

ToolBarPositions::ToolBarPositions(const QString& folder) : file_(QDir(folder).filePath(QStringLiteral("toolbars.ini"))) {}

// A missing key or text that is no number clears `ok`, and a number outside 0..3 is refused as
// well; the fallback comes back unchecked, and areaOf turns an odd one into the top.
int ToolBarPositions::position(const QString& toolBar, int fallback) const {
  QSettings s(file_, QSettings::IniFormat);
  bool ok = false;
  int p = s.value(QStringLiteral("dock/") + toolBar).toInt(&ok);
  return ok && p >= 0 && p <= 3 ? p : fallback;
}

void ToolBarPositions::setPosition(const QString& toolBar, int position) {
  // The -1 that toolBarPosition gives for a floating bar stops here, so the last docked position
  // stays in the file.
  if (position < 0 || position > 3) return;
  QSettings s(file_, QSettings::IniFormat);
  s.setValue(QStringLiteral("dock/") + toolBar, position);
  s.sync();
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), stack_(new QStackedWidget(this)) {
  installKeyDispatcher();
  auto* desk = new QWidget(stack_);
  desk->setObjectName(QStringLiteral("desktop"));
  // The text page lies on the desk, shown only while it holds lines.
  auto* layout = new QVBoxLayout(desk);
  auto* page = new QPlainTextEdit(desk);
  page->setObjectName(QStringLiteral("textPage"));
  page->setReadOnly(true);
  page->setFrameStyle(QFrame::NoFrame);
  page->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  layout->addWidget(page);
  // The listener stays with the TextPage singleton, which does not depend on this window, so it
  // holds a guarded pointer and does nothing once the page is gone.
  const QPointer<QPlainTextEdit> shown(page);
  auto follow = [shown] {
    if (!shown) return;
    const QStringList& lines = TextPage::instance().lines();
    shown->setPlainText(lines.join(QLatin1Char('\n')));
    shown->setVisible(!lines.isEmpty());
    shown->moveCursor(QTextCursor::End);
  };
  // Run once by hand: lines written before the window existed appear, and an empty page starts
  // hidden.
  follow();
  TextPage::instance().setListener(follow);
  // The desk must be the first widget added: runWorkingArea returns to it as index 0 when no area
  // is left.
  stack_->addWidget(desk);
  setCentralWidget(stack_);
  statusBar();
  keys_ = new KeyBindings(nullptr, this);
}

MainWindow::~MainWindow() {
  for (auto& a : areas_)
    if (a->loop) a->loop->quit();
}

namespace {
bool skipped(const std::function<bool()>& skip) {
  if (!skip) return false;
  try {
    return skip();
  } catch (...) {
    return true;  // a condition that cannot be evaluated keeps the item out of reach
  }
}
}  // namespace

void MainWindow::showMain(const QString& caption, const QIcon& icon) {
  setWindowTitle(caption);
  if (!icon.isNull()) setWindowIcon(icon);
  placeWindowsOver(this);
  // Where no window manager maximises the window, the screen's available area is its size.
  fillScreen(this);
  showMaximized();
}

// The old pop-ups are deleted later rather than at once, as one of them may still be handling an
// event. The lists of raw action and menu pointers are emptied together with the bar, and deleting
// `padKeys_` drops the old hot keys. Calling this again does not double the event filter, since Qt
// keeps one per filter object.
void MainWindow::installMenu(const std::vector<MenuItem>& pads) {
  QMenuBar* bar = menuBar();
  for (QAction* a : bar->actions())
    if (a->menu()) a->menu()->deleteLater();
  bar->clear();
  pads_.clear();
  menus_.clear();
  actions_.clear();
  delete padKeys_;
  padKeys_ = new KeyBindings(nullptr, this);
  bar->installEventFilter(this);
  for (size_t i = 0; i < pads.size(); ++i) {
    const MenuItem& p = pads[i];
    // An unnamed pad is called by its place counted from 1, so the third one is "3"; this name
    // also starts the paths of its bars.
    QString name = p.name.isEmpty() ? QString::number(i + 1) : p.name;
    QAction* a;
    if (!p.items.empty()) {
      QMenu* m = bar->addMenu(p.caption);
      m->setObjectName(name);
      a = m->menuAction();
      addItems(m, p.items, name);
    } else {
      a = bar->addAction(p.caption);
      if (p.command) connect(a, &QAction::triggered, this, [c = p.command, k = p.skip] { runUnlessSkipped(c, k); });
    }
    a->setObjectName(name);
    a->setStatusTip(p.message);
    pads_.push_back({a, p.skip});
    actions_.push_back({name, a});
    if (!p.hotKey.isEmpty()) {
      // The pad's hot key opens its pop-up (or runs its command) unless it is skipped.
      padKeys_->bind(p.hotKey, [this, a] {
        // The conditions are asked first, because the enabled state tested next may date from an
        // earlier display.
        refreshMenu();
        if (!a->isEnabled()) return;
        if (a->menu()) {
          menuBar()->setActiveAction(a);
        } else {
          a->trigger();
        }
      });
    }
  }
  refreshMenu();
  bar->show();
}

void MainWindow::addItems(QMenu* menu, const std::vector<MenuItem>& items, const QString& path) {
  std::vector<Entry> entries;
  int n = 0;
  for (const MenuItem& it : items) {
    if (it.separator) {
      menu->addSeparator();
      continue;
    }
    // Separators are not counted: in pad "mynci" an unnamed bar, a separator and another unnamed
    // bar give "mynci/1" and "mynci/2".
    ++n;
    QString name = path + u'/' + (it.name.isEmpty() ? QString::number(n) : it.name);
    QAction* a;
    if (!it.items.empty()) {
      QMenu* sub = menu->addMenu(it.caption);
      sub->setObjectName(name);
      a = sub->menuAction();
      addItems(sub, it.items, name);
    } else {
      a = menu->addAction(it.caption);
      if (it.command) connect(a, &QAction::triggered, this, [c = it.command, k = it.skip] { runUnlessSkipped(c, k); });
      // Bars use Qt's shortcuts while pads use key bindings; a binding that applies to the same
      // key wins, since the dispatcher takes the ShortcutOverride event first.
      if (!it.hotKey.isEmpty()) a->setShortcut(it.hotKey);
    }
    a->setObjectName(name);
    a->setStatusTip(it.message);
    entries.push_back({a, it.skip});
    actions_.push_back({name, a});
  }
  connect(menu, &QMenu::aboutToShow, this, [this, menu] { refreshMenu(menu); });
  menus_.push_back({menu, std::move(entries)});
}


// A hot key can reach an item whose state was set before the shared values changed: the
// condition is asked once more as the command runs.
void MainWindow::runUnlessSkipped(const std::function<void()>& command, const std::function<bool()>& skip) {
  // Both functions are captured by value, because the menu may be rebuilt before the timer fires.
  // The command must not be empty; the callers connect only when there is one.
  later([command, skip] {
    if (!skipped(skip)) command();
  });
}

void MainWindow::refreshMenu(QMenu* menu) {
  for (auto& [m, entries] : menus_)
    if (m == menu)
      for (Entry& e : entries) e.action->setEnabled(!skipped(e.skip));
}

void MainWindow::refreshMenu() {
  for (Entry& e : pads_) e.action->setEnabled(!skipped(e.skip));
  for (auto& [m, entries] : menus_)
    for (Entry& e : entries) e.action->setEnabled(!skipped(e.skip));
}

QAction* MainWindow::menuAction(const QString& path) const {
  for (auto& [name, a] : actions_)
    if (name == path) return a;
  return nullptr;
}

QMenu* MainWindow::padMenu(const QString& pad) const {
  QAction* a = menuAction(pad);
  return a ? a->menu() : nullptr;
}

// The filter runs before the menu bar handles the event, so the pads are up to date when it
// reacts. The event itself goes on.
bool MainWindow::eventFilter(QObject* o, QEvent* e) {
  if (o == menuBar()) {
    switch (e->type()) {
      case QEvent::Enter:
      case QEvent::MouseButtonPress:
      case QEvent::KeyPress:
      case QEvent::ShortcutOverride:
      case QEvent::FocusIn:
        refreshMenu();
        break;
      default:
        break;
    }
  } else if (auto* tb = qobject_cast<QToolBar*>(o)) {
    if (e->type() == QEvent::Move || e->type() == QEvent::Show || e->type() == QEvent::ParentChange) noteDock(tb);
  }
  return QMainWindow::eventFilter(o, e);
}

// ---- tool bars ----

void MainWindow::dockToolBar(QToolBar* bar, int position) {
  if (bar->parent() != this || toolBarArea(bar) == Qt::NoToolBarArea) {
    addToolBar(areaOf(position), bar);
  } else {
    // removeToolBar also hides the bar, hence the show() below.
    removeToolBar(bar);
    addToolBar(areaOf(position), bar);
  }
  bar->show();
  watchToolBar(bar);
  noteDock(bar);
}

int MainWindow::toolBarPosition(QToolBar* bar) const {
  if (!bar || bar->isFloating() || bar->parent() != this) return -1;
  return positionOf(toolBarArea(bar));
}

void MainWindow::watchToolBar(QToolBar* bar) {
  for (auto& k : known_)
    if (k.first == bar) return;
  known_.push_back({bar, toolBarPosition(bar)});
  bar->installEventFilter(this);
  connect(bar, &QToolBar::topLevelChanged, this, [this, bar](bool floating) {
    if (!floating) noteDock(bar);
  });
  connect(bar, &QToolBar::orientationChanged, this, [this, bar] { noteDock(bar); });
}

// Reports a bar only when its edge changes. Sliding along the top keeps 0 and is silent; dropping
// it at the left turns 0 into 1 and emits once, however many events tell of the move. Floating
// leaves the remembered value alone.
void MainWindow::noteDock(QToolBar* bar) {
  int p = toolBarPosition(bar);
  if (p < 0) return;
  for (auto& k : known_)
    if (k.first == bar) {
      if (k.second == p) return;
      // Stored before the signal, so a slot that causes another call here does not repeat it.
      k.second = p;
      emit toolBarDocked(bar, p);
      return;
    }
}

void MainWindow::restoreToolBar(QToolBar* bar, ToolBarPositions& store, int fallback) {
  QString name = bar->objectName();
  dockToolBar(bar, store.position(name, fallback));
  // The signal serves all bars, hence the comparison; with `bar` as context the connection ends
  // when the bar is destroyed.
  connect(this, &MainWindow::toolBarDocked, bar, [bar, &store, name](QToolBar* moved, int p) {
    if (moved == bar) store.setPosition(name, p);
  });
  // A bar's first docking only records its position and emits nothing, so it is saved here
  // directly.
  store.setPosition(name, toolBarPosition(bar));
}

// ---- working areas ----

void MainWindow::later(std::function<void()> f) { QTimer::singleShot(0, qApp, std::move(f)); }

QWidget* MainWindow::currentWorkingArea() const { return areas_.empty() ? nullptr : areas_.back()->widget.data(); }

// Blocks in a local loop. With a form opened over a browse the depth goes 1, 2, then back to 1
// with the browse on top again. The area is hidden at the end but not deleted, and remains a child
// of the stack.
void MainWindow::runWorkingArea(QWidget* area) {
  QEventLoop loop;
  auto entry = std::make_unique<Area>();
  entry->widget = area;
  entry->loop = &loop;
  // The entry lives on the heap, so this pointer holds while nested areas make the vector grow.
  Area* self = entry.get();
  areas_.push_back(std::move(entry));
  QPointer<QWidget> previousFocus = focusWidget();  // it may go while the area runs
  stack_->addWidget(area);
  stack_->setCurrentWidget(area);
  area->show();
  area->setFocus();
  QMetaObject::Connection gone = connect(area, &QObject::destroyed, &loop, &QEventLoop::quit);
  refreshMenu();
  emit workingAreaChanged(workingAreaDepth());
  // Showing the area or a slot of the signal may already have ended it; a quit() before exec()
  // would be lost and the loop would wait on.
  if (!self->ended) loop.exec();
  disconnect(gone);
  // Back to the area below (or the empty desk).
  auto it = std::find_if(areas_.begin(), areas_.end(), [self](const auto& a) { return a.get() == self; });
  std::unique_ptr<Area> mine;
  if (it != areas_.end()) {
    mine = std::move(*it);
    areas_.erase(it);
  }
  // A null widget means the area was destroyed while it ran, and `area` must not be touched then.
  if (mine && mine->widget) {
    stack_->removeWidget(area);
    area->hide();
  }
  if (QWidget* below = currentWorkingArea()) {
    stack_->setCurrentWidget(below);
    below->setFocus();
  } else {
    stack_->setCurrentIndex(0);
    if (previousFocus) previousFocus->setFocus();
  }
  // Done after the entry is removed, so conditions that look at the open areas see the new depth.
  refreshMenu();
  emit workingAreaChanged(workingAreaDepth());
}

// Only marks the area and stops its loop; runWorkingArea tidies up. If another area runs on top,
// the outer call returns after the inner one has.
void MainWindow::endWorkingArea(QWidget* area) {
  for (auto& a : areas_)
    if (a->widget == area) {
      a->ended = true;
      a->loop->quit();
    }
}

void MainWindow::closeEvent(QCloseEvent* e) {
  if (onClose && !onClose()) {
    e->ignore();
    return;
  }
  // Stops every nested loop, so the waiting runWorkingArea calls return one after another,
  // innermost first.
  for (auto& a : areas_) {
    a->ended = true;
    a->loop->quit();
  }
  e->accept();
}

MainWindow* programWindow() {
  MainWindow* any = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* m = qobject_cast<MainWindow*>(w)) {
      if (m->isVisible()) return m;
      if (!any) any = m;
    }
  return any;
}

}  // namespace orve::ui
