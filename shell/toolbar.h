// The main tool bar `budgetst` and the base push button `bccommandbutton` of every tool-bar
// button. The tool bar stays on screen for the whole session: database choice, access
// administration, change journal, standard settings, signatures, key table, manual, background
// colour, calendar, clock, calculator, end of work. The windows it toggles (change journal, key
// table, signatures, calendar, calculator) are floating windows of the main window.
#pragma once

#include <QDate>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>
#include <functional>

namespace orve::ui {
class MainWindow;
}

namespace orve::shell {

class bccommandbutton : public QToolButton {
  Q_OBJECT
 public:
  // `instance` is the object name ("bcbasbutton1"), `className` the button's class.
  bccommandbutton(const QString& instance, const QString& className, QWidget* parent = nullptr);
  QString className() const { return className_; }
  // The button's Click: what other parts call to press it.
  std::function<void()> onClick;
  void press() {
    if (onClick) onClick();
  }
  // The button's RightClick (nothing when unset).
  std::function<void()> onRightClick;
  void rightPress() {
    if (onRightClick) onRightClick();
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;  // no tool-bar menu over a right click

 private:
  QString className_;
};

class budgetst : public QToolBar {
  Q_OBJECT
 public:
  explicit budgetst(ui::MainWindow& main);
  ~budgetst() override;
  // The buttons in their order.
  const QList<bccommandbutton*>& buttons() const { return buttons_; }
  bccommandbutton* button(const QString& instance) const;
  QAction* actionOf(const QString& instance) const;
  // Hides the buttons the observer role may not use (access, change journal, settings,
  // signatures); shows them for every other role.
  void applyRole();
  // Rebuilds the database button's tip from `grptbc`.
  void refreshTips();
  // The buttons visible now, in order.
  QStringList visibleButtons() const;

 private:
  void add(const QString& instance, const QString& className, const QString& tip, std::function<void()> click);
  ui::MainWindow& main_;
  QList<bccommandbutton*> buttons_;
  QList<QAction*> actions_;
};

// The one main tool bar of the session (`otlbo`), or nullptr before the start-up made it.
budgetst* otlboBar();
void setOtlbo(budgetst* bar);
// Enables or disables one button of that tool bar by its instance name ("bcbasbutton1"); nothing
// before the tool bar was made.
void enableBarButton(const QString& instance, bool on);

// The press of each button, callable without widgets where they need none.
void pressDatabase();
void pressAccess();
void pressChangeJournal(ui::MainWindow& main);
void pressSettings();
void pressKeyTable(ui::MainWindow& main);
void pressManual();
// End of work: the question, then every open transaction committed and the program ended;
// false when the user answered No.
bool pressExit();

// Where the clock stands on the main window's desk: row 0, column 100 in characters.
QPoint clockPosition(const QWidget& desk);
// The calculator's input as the evaluator reads it: a decimal comma between digits becomes a point.
QString calculatorText(const QString& typed);

// The change journal window and the key table window, when open.
QWidget* changeJournalWindow();
QWidget* keyTableWindow();

// The calendar window "Ежедневник": its date (invalid while the window was never opened), moving
// it to a date, and closing it (hidden; the next press shows it again).
QDate calendarDate();
void setCalendarDate(const QDate& date);
void closeCalendar();

}  // namespace orve::shell
