/*
 * Keeps one month calendar in a small tool window that is built on first use and shared by all
 * callers through a single guarded pointer. Opening selects the date before it places and shows
 * the window; closing only hides it, so the selection survives until the next opening. The readers
 * find the calendar by its object name and answer null, false or an invalid date while no window
 * exists.
 */
#include "platform/ui/calendar.h"

#include <QCalendarWidget>
#include <QPointer>
#include <QVBoxLayout>

#include "platform/ui/desktop.h"

namespace orve::ui {

namespace {

// Turns null by itself when the parent window is destroyed and takes this one along, so the next
// opening builds a new one.
QPointer<QWidget> g_window;

QWidget* window() {
  if (!g_window) {
    // The window takes no focus, so the box it serves keeps it while a day is picked.
    auto* w = new QWidget(dialogParent(), Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    w->setObjectName(QStringLiteral("Calendar"));
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->setWindowTitle(QStringLiteral("Календарь"));
    auto* lay = new QVBoxLayout(w);
    lay->setContentsMargins(2, 2, 2, 2);
    auto* c = new QCalendarWidget(w);
    c->setObjectName(QStringLiteral("CalendarDate"));
    c->setGridVisible(true);
    lay->addWidget(c);
    g_window = w;
  }
  return g_window;
}

}  // namespace

QCalendarWidget* calendarWidget() {
  return g_window ? g_window->findChild<QCalendarWidget*>(QStringLiteral("CalendarDate")) : nullptr;
}

void openCalendar(const QDate& date, const QWidget* near) {
  QWidget* w = window();
  calendarWidget()->setSelectedDate(date.isValid() ? date : QDate::currentDate());
  if (near) w->move(near->mapToGlobal(QPoint(0, near->height())));
  w->show();
  w->raise();
}

void closeCalendarWindow() {
  if (g_window) g_window->hide();
}

bool calendarOpen() { return g_window && g_window->isVisible(); }

QDate calendarPicked() {
  QCalendarWidget* c = calendarWidget();
  return c ? c->selectedDate() : QDate();
}

void pickInCalendar(const QDate& date) {
  if (QCalendarWidget* c = calendarWidget(); c && date.isValid()) c->setSelectedDate(date);
}

}  // namespace orve::ui
