// What the database choice calls outside this layer: the data version check, the daily backup,
// the parent statements of a chief administrator's database, the cash-expense change-over of the
// standard settings, the main window's caption, the main tool bar's buttons and the end of the
// start-up's wait. registerCommands() (commands.h)
// connects them to the shell's command registry and main window, where a routine nobody
// provides names itself in a message; until then a call does nothing.
#pragma once

#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace orve::workstation {

// The page "Сервисные функции" of the settings form, which a later subsystem builds on the
// page's widget; activate() runs whenever the page becomes the current page.
class ServicePage {
 public:
  virtual ~ServicePage() = default;
  virtual void activate() = 0;
};

struct Hooks {
  std::function<void()> nvers06;           // data version check, after every registration
  std::function<void()> zipcopy;           // daily backup, when the form closes after a choice
  std::function<void()> parentStatements;  // statements of the parent body (kind "2" with a parent)
  std::function<void()> cashChangeOver;    // bcakk of the standard settings: the cash-expense change-over
  std::function<void(const QString&)> caption;  // main window caption (and maximised)
  // The database and settings buttons of the main tool bar off (true) or on again (false),
  // the background-colour button the other way round.
  std::function<void(bool formOpen)> toolBar;
  std::function<void()> endStartupWait;    // closing a form that the start-up opened
  std::function<std::unique_ptr<ServicePage>(QWidget* page)> servicePage;  // builds page 4
};

Hooks& hooks();
// Calls a hook when it is set.
inline void call(const std::function<void()>& f) {
  if (f) f();
}

}  // namespace orve::workstation
