// The record tool bar `bcbrwtoolbar` of every browse: 23 buttons and the frozen-columns
// spinner `Sp`, addressed by their instance names (bar->button("bcdelebutton1")).
//
// How an owner uses it:
//   auto* bar = new bcbrwtoolbar(main);          // into `brotlb`
//   bar->show("bcfilterbutton1"); bar->hide("bcexibutton1"); ...
//   basa = ...; rbasa = ...; zag = ...; otkrdoku = ...;
//   bar->dock(); bar->buttonrefresh();
//   armBrowse(window, bar);                      // keys bound, released when the browse ends
//
// Every button's press is a plain function (`onClick`), which owners and key bindings call and
// later parts replace: a press registered with setDefaultPress() is given to every tool bar
// created afterwards (the delete, undo, import and save buttons of later parts plug in so), and
// an owner may set `onClick` of its own tool bar's button for its browse alone.
#pragma once

#include <QSpinBox>
#include <QToolBar>
#include <functional>

#include "shell/toolbar.h"

namespace orve::ui {
class MainWindow;
}

namespace orve::shell {

class Browse;

class bcbrwtoolbar : public QToolBar {
  Q_OBJECT
 public:
  // Made in `main` (not docked yet); becomes `brotlb`.
  explicit bcbrwtoolbar(ui::MainWindow* main);
  ~bcbrwtoolbar() override;

  // The members in their order: 23 buttons, then the spinner.
  const QList<bccommandbutton*>& buttons() const { return buttons_; }
  bccommandbutton* button(const QString& instance) const;
  QAction* actionOf(const QString& instance) const;  // its action (visibility, enabling)
  QSpinBox* spinner() const { return sp_; }
  // Shows, hides, enables a member by instance name ("Sp" for the spinner).
  void show(const QString& instance, bool visible = true);
  void hide(const QString& instance) { show(instance, false); }
  // A card opened over a report: the choice button closes it; add row and delete are hidden.
  void showForCard();
  void enable(const QString& instance, bool enabled = true);
  bool isShown(const QString& instance) const;
  bool isEnabled(const QString& instance) const;
  // Presses a button (its Click).
  void press(const QString& instance);
  QStringList visibleMembers() const;

  // Docks at `ustgldp` in the main window and shows the bar.
  void dock();
  // buttonrefresh: the navigation buttons as the current row allows; navigation, append and
  // delete disabled when no table is open.
  void buttonrefresh();
  // Refresh of the spinner, and its change of value.
  void spinnerRefresh();
  void spinnerChanged(int value);

  // A press given to every tool bar made from now on (nullptr: back to the built-in one).
  static void setDefaultPress(const QString& instance, std::function<void()> press);

  ui::MainWindow* mainWindow() const { return main_; }

 private:
  void add(const QString& instance, const QString& className, const QString& caption, const QString& tip, bool shown,
           std::function<void()> builtIn);
  ui::MainWindow* main_;
  QList<bccommandbutton*> buttons_;
  QList<QAction*> actions_;
  QSpinBox* sp_ = nullptr;
  QAction* spAction_ = nullptr;
  bool spinnerHidden_ = false;  // a hidden spinner stays hidden
};

// The record tool bar of the open browse (`brotlb`), or nullptr.
bcbrwtoolbar* brotlbBar();

// The generic presses, callable without a tool bar where they need none.
namespace brw {
// Navigation: 0 first, 1 previous, 2 next, 3 last. False when the move was refused.
bool navigate(int move);
// Sorts the active column: descending or ascending.
void sort(bool descending);
void find();
void filter();
void excel();
void choice();
void addRow();
// End of browse; false when the user answered No.
bool endBrowse();
// The frozen-column arithmetic of the spinner: the number of leading columns that stay left of
// the split for a value (0: no split), and the value the spinner keeps.
struct Split {
  int value = 0;
  int columns = 0;
};
Split frozenSplit(const std::vector<int>& widths, int lineWidth, int value, int mainWidth);
// Whether the spinner shows for these column widths in a main window this wide.
bool spinnerShows(const std::vector<int>& widths, int lineWidth, int mainWidth);
}  // namespace brw

}  // namespace orve::shell
