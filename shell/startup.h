// Start-up and shutdown of the main program. The start-up builds the shared working state,
// makes sure a usable database is known (asking through the database choice), registers the
// workstation, installs a waiting data version, makes the daily backup, checks that the
// container can be opened, loads the signatures and installs the main tool bar and the menu.
// The working areas and service routines of later subsystems are reached through the command
// registry (commands.h): "fset", "admpr", "nvers06", "zipcopy", "mprbrw" and the menu's.
//
// Three ways out: the exit command `pexit` of the menu, the tool bar's exit button, and the
// shutdown handler `realquit` (Alt+End, closing the window). Open transactions are committed
// on the way out; a quit asked for while a statement is being stored waits until the store has
// finished or rolled back (StoreGuard).
#pragma once

#include <functional>

#include <QDate>

#include "shell/state.h"

namespace orve::ui {
class MainWindow;
}

namespace orve::shell {

enum class StartOutcome {
  Running,  // menu and tool bar are up; the event loop may run
  Quit,     // the user answered No to a start-up question: the application ends
  GaveUp,   // Esc at the container that another workstation holds: back to the caller
};

// The whole start-up against the given folders, from the settings to the menu. The main
// window is the program's.
StartOutcome startup(ui::MainWindow& window, const Folders& folders, const QDate& today = QDate::currentDate());
// The whole program: start-up, event loop, end. Returns the exit status.
int runMain(ui::MainWindow& window, const Folders& folders);

// The check of the database folder (its stored path) that start-up makes before it reads or
// writes anything of the database, and again before the container is opened and the daily
// backup runs; the entry point sets it (a structure correction stopped half-way is finished
// there). False: the program does not start on that database.
std::function<bool(const QString& databaseFolder)>& databaseCheck();

// The exit command of the menu: this user's rows and every row of another day leave the
// journal of current users, then the event loop ends.
void pexit(const QDate& today = QDate::currentDate());
// The shutdown handler.
void realquit();
// Loads the record tool bar's classes: a record tool bar is made, docked at `ustgldp` and let
// go again (the registry's "procbr").
void procbr();
// Ends the program: open transactions committed (when `commit`), working areas ended, the event
// loop left. Deferred while a StoreGuard is alive.
void quitApplication(bool commit);
// True once the program has been asked to end (tests read it; the start-up clears it).
bool quitRequested();

// Held by the statement store while it writes: a quit in the meantime waits for it.
class StoreGuard {
 public:
  StoreGuard();
  ~StoreGuard();
  StoreGuard(const StoreGuard&) = delete;
  StoreGuard& operator=(const StoreGuard&) = delete;
};

// The budget grid (ksetka.dbf and filsetka.dbf of the workstation folder).
void refreshBudgetGrid();
// `grim`: the name of the chief administrator `vvvrkr` in bsprk, when exactly one row of that
// code has one.
void chiefAdministratorName();

}  // namespace orve::shell
