// The kit's calendar window: one small floating window with a month calendar that a form opens
// on a date, closes, asks whether it is open, and reads the date picked in it. Forms use it to
// let a date box take a date from a calendar (right click on the box, or entering it while the
// calendar stands open).
#pragma once

#include <QDate>

class QCalendarWidget;
class QWidget;

namespace orve::ui {

// Shows the calendar window on `date` (today when invalid), above the program's windows; below
// `near` when given (the box it serves).
void openCalendar(const QDate& date, const QWidget* near = nullptr);
// Hides the window; its date stays and reads as before.
void closeCalendarWindow();
bool calendarOpen();
// The date selected in the window; invalid while it was never opened.
QDate calendarPicked();
// Selects a date in the window (as the user's click would), when it has been made.
void pickInCalendar(const QDate& date);
// The month calendar of the window, or nullptr before the first opening.
QCalendarWidget* calendarWidget();

}  // namespace orve::ui
