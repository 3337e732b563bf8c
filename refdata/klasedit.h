// The edit cycle of the classifier browser: the edit button (Ctrl+E) opens a correction of
// the current row and, pressed again, confirms it with the change stamp and carries a changed
// key of an organisation into the tables that refer to it.
//
// Opening: the row becomes the row under correction (`rzap`, `polerzap`, `polerzap0`), its
// key's rows are copied into the work table `qv` (with `qqdele` "d" for a marked row), the
// browse turns writable with the row cyan, and the viewing buttons give way to undo, delete and
// append. Confirmation writes `klient` into the row; for `bsporg` keyed `korg` a new name is
// written into `bsporg1` and `bspl` all at once or not at all (a table another workstation
// holds stops it with a message and the cycle stays open). Undo is the shell's button.
#pragma once

#include <QString>

namespace orve::shell {
class Browse;
}

namespace orve::refdata {

// The press of the edit button on the open classifier browse.
void bceditbutton();

// Puts the open browse into the cycle's edit mode for the row under correction already noted
// (its window reopened while the cycle is open): writable, edit keys bound, buttons switched.
void enterEditMode(shell::Browse& b);

// The organisation cascade: `korg` old → new in bsporg1 (`bsporg1Path`) and bspl (`bsplPath`),
// each skipped when its file is missing. All-or-nothing: false with the message naming the
// table that could not be had.
bool cascadeKorg(const QString& bsporg1Path, const QString& bsplPath, const QString& oldKey, const QString& newKey);

// Puts "bceditbutton" into the command registry.
void registerEditing();

}  // namespace orve::refdata
