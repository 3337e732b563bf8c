// The main window: caption and icon, a menu bar built from a description, dockable tool bars
// whose dock positions are kept in a settings file, and the working area in the middle.
//
// Working areas (a browse, a form) run modally on top of the one event loop: the area is put
// into the central stack and a local event loop waits until the area ends. The tool bars stay
// usable meanwhile, so the record tool bar can act on the open browse, while the menu's own
// skip conditions (the shell plugs `blokirovka` in) keep the pads inert. Areas can nest; each
// call returns when its own area ends, innermost first. No area returns a value.
//
// Skip conditions are evaluated whenever the menu is about to be shown (a pad is hovered or
// clicked, its hot key pressed, a pop-up opened) and whenever a working area opens or ends,
// so a change of the shared state takes effect at the next display without rebuilding.
#pragma once

#include <QIcon>
#include <QKeySequence>
#include <QMainWindow>
#include <QPointer>
#include <QSettings>
#include <QStackedWidget>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/keys.h"

class QToolBar;
class QMenu;
class QAction;
class QEventLoop;

namespace orve::ui {

// A pad of the menu bar, or a bar of a pop-up. A pad or bar with `items` opens a pop-up.
struct MenuItem {
  QString name;     // object name of the action (pad or bar name); empty: made from the caption
  QString caption;
  QKeySequence hotKey;
  QString message;  // shown in the status bar while the item is highlighted
  std::function<bool()> skip;   // true: shown disabled
  std::function<void()> command;
  std::vector<MenuItem> items;
  bool separator = false;

  static MenuItem sep() {
    MenuItem m;
    m.separator = true;
    return m;
  }
};

// Dock positions as the system numbers them.
enum class Dock { Top = 0, Left = 1, Right = 2, Bottom = 3 };
Qt::ToolBarArea areaOf(int position);
int positionOf(Qt::ToolBarArea area);  // -1 for none (floating)

// Dock positions of tool bars by name, in "toolbars.ini" of a folder the caller names.
class ToolBarPositions {
 public:
  explicit ToolBarPositions(const QString& folder);
  int position(const QString& toolBar, int fallback) const;
  void setPosition(const QString& toolBar, int position);
  QString file() const { return file_; }

 private:
  QString file_;
};

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // Caption and icon, shown maximised (filling the screen's available area also where no
  // window manager maximises it); the program's later windows open centred on this one.
  void showMain(const QString& caption, const QIcon& icon = QIcon());

  // Replaces the menu bar by these pads.
  void installMenu(const std::vector<MenuItem>& pads);
  // Re-evaluates every skip condition now.
  void refreshMenu();
  // The action of a pad or bar by its path of names ("mynci", "mynci/1").
  QAction* menuAction(const QString& path) const;
  QMenu* padMenu(const QString& pad) const;

  // Docks a tool bar (its object name is its key) at a position 0..3.
  void dockToolBar(QToolBar* bar, int position);
  int toolBarPosition(QToolBar* bar) const;  // -1 while floating or not added
  // Docks at the position saved for the bar (or `fallback`) and saves every later move there;
  // the store must outlive the window.
  void restoreToolBar(QToolBar* bar, ToolBarPositions& store, int fallback);

  // Runs a working area until endWorkingArea(area), its closing or its destruction.
  void runWorkingArea(QWidget* area);
  void endWorkingArea(QWidget* area);
  int workingAreaDepth() const { return static_cast<int>(areas_.size()); }
  QWidget* currentWorkingArea() const;
  // Runs `f` once the event loop is idle (after the menu that triggered it has closed).
  static void later(std::function<void()> f);

  KeyBindings& keys() { return *keys_; }

  // Asked when the window is closed by its frame (the shell's shutdown handler); false keeps it.
  std::function<bool()> onClose;

 signals:
  void toolBarDocked(QToolBar* bar, int position);
  void workingAreaChanged(int depth);

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  struct Entry {
    QAction* action;
    std::function<bool()> skip;
  };
  struct Area {
    QPointer<QWidget> widget;
    QEventLoop* loop = nullptr;
    bool ended = false;
  };
  void addItems(QMenu* menu, const std::vector<MenuItem>& items, const QString& path);
  static void runUnlessSkipped(const std::function<void()>& command, const std::function<bool()>& skip);
  void refreshMenu(QMenu* menu);
  void watchToolBar(QToolBar* bar);
  void noteDock(QToolBar* bar);

  QStackedWidget* stack_;
  KeyBindings* keys_;
  KeyBindings* padKeys_ = nullptr;
  std::vector<Entry> pads_;
  std::vector<std::pair<QMenu*, std::vector<Entry>>> menus_;
  std::vector<std::pair<QString, QAction*>> actions_;
  std::vector<std::unique_ptr<Area>> areas_;
  std::vector<std::pair<QPointer<QToolBar>, int>> known_;  // last position seen per bar
};

// The program's main window: the one on screen, else any; nullptr when there is none.
MainWindow* programWindow();

}  // namespace orve::ui
