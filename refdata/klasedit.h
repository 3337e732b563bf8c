// The edit cycle of the classifier browser: the edit button (Ctrl+E) opens a correction of
// the current row and, pressed again, confirms it with the change stamp and carries a changed
// key into the tables that refer to it (refdata/cascade.h).
//
// Opening: the row becomes the row under correction (`rzap`, `polerzap`, `polerzap0`; its
// record number also in `rzap0`), its key's rows are copied into the work table `qv` (with
// `qqdele` "d" for a marked row), the browse turns writable with the row cyan, the viewing
// buttons give way to undo, delete and append, and F1 (the right mouse, the choice button)
// opens the lookup of the current column (refdata/frmbrw.h). A row with an empty key is not
// corrected in place: the append step runs at once and the cycle is confirmed after it.
//
// The append step (the append button, Ctrl+N): the current row is copied into the work table
// `qe` (carried fields kept, the other texts, numbers and dates blank) and browsed as "klasap"
// with the checks of the codes it refers to; on Ctrl+W its rows come into the classifier (a
// key that stands undeleted is reported and dropped, a deleted one recalled), and the last one
// taken becomes the row under correction. `qe` then holds exactly those rows, which undo marks
// deleted again.
//
// Confirmation writes `klient` into the row; a changed `korg` of `bsporg` is carried into
// `bsporg1` and `bspl`, a changed `nrs+nomb` of `bsporg1` into the budget department's tables
// (fubspor1), the row and the cascade in one transaction. When a cascade cannot be done the
// row's change is taken back with it and the cycle stays open with the typed values. Undo is
// the shell's button.
//
// In the contracts classifier (browse "klass_d") the edit button only switches the browse
// between read-only and writable.
#pragma once

#include <QString>

namespace orve::shell {
class Browse;
}

namespace orve::refdata {

// The press of the edit button on the open classifier browse.
void bceditbutton();
// The press of the append button during the cycle.
void bcappebutton();

// Puts the open browse into the cycle's edit mode for the row under correction already noted
// (its window reopened while the cycle is open): writable, edit keys bound, buttons switched.
void enterEditMode(shell::Browse& b);

// The check of a value typed into `field` of the append copy of classifier `table` (as the
// system names it, any case): the message to refuse it with, empty when it passes. A blank
// value passes, and so does any value when the last key is F1 (the lookup is being opened).
QString appendCheck(const QString& table, const QString& field, const QString& value);

// Puts "bceditbutton" and "bcappebutton" into the command registry.
void registerEditing();

}  // namespace orve::refdata
