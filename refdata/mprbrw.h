// The classifier browser `mprbrw`: the one window (browse name "klassif") in which every
// classifier is looked at and picked from.
//
// Two modes, chosen by `blokirovka` on entry. From the menu (0) the browser opens the table from
// the container, shows it and closes it again, leaving `blokirovka` 0. As a picker (1) the
// caller has opened the table under its own name and stands it on the row to start from; on
// return the table stands on the row where the browse ended, with no filter and no controlling
// order, the last-key register says Ctrl+W (chosen) or Esc (given up), and `blokirovka` stays 1;
// a table the caller had not opened is closed again.
//
// The browse is read-only. The keys before the call choose more: Ctrl+Q (a role that may edit)
// opens it writable in place (`rtop` 99), Ctrl+R (the administrator) opens the structure editor
// first, "&" keeps no layout. The observer role (`klnomo` set) only looks. While open, the
// window redisplays the shared table every 40 seconds, so other workstations' changes show.
//
// The edit cycle is refdata/klasedit.h. The update merge and the fix-ups at opening and closing
// hang on klassifHooks(), empty until their code fills them.
#pragma once

#include "shell/layouts.h"

#include <QString>
#include <functional>
#include <map>

#include "shell/commands.h"

namespace orve::ui {
class BrowseWindow;
}

namespace orve::refdata {

// mprbrw(table, key, title); mprbrw("*") prepares the record tool bar at start-up.
void mprbrw(const QString& table, const QString& key, const QString& title);
void mprbrw(const QString& star);
// The registry's form: one argument, or three.
void mprbrwCommand(const shell::CommandArgs& args);

// What later parts hang on the browser.
struct KlassifHooks {
  std::function<void()> sdopkodOffer;  // at opening of SDOPKOD: offer to delete three-character codes
  std::function<void()> tsp4FixUps;    // at opening of TSP4 in menu mode for a role that may edit
  std::function<void()> merge;         // the update merge, when its conditions hold
  std::function<void()> closing;       // markers, expense-code pairing, used-code marks
  // Runs once the window shows its first rows, after the decorator (tests drive the browse here).
  std::function<void(ui::BrowseWindow&)> opened;
};
KlassifHooks& klassifHooks();

// The key routines of the open classifier browse (current row and column).
void klassifPca();   // F12
void proccoob();     // right mouse
void proczna();      // Ctrl+F1
void klassifAltR();  // Alt+R
// The 40-second redisplay, run at once.
void klassifRefresh();

// Column widths kept under a layout name: the shell's layout store.
using shell::storedLayout;

// Puts "mprbrw" into the command registry.
void registerBrowser();

}  // namespace orve::refdata
