// Saved-variable files (".mem"): the variables of a name pattern written to a file and read
// back additively.
//
// Format (ours, version 1). UTF-8 text, lines ended by LF:
//     ORVEMEM 1
//     <name> TAB <type> TAB <value>          one line per variable, names in lower case
//     END TAB <count> TAB <sha256>
// type: C text, N exact number ("-123.45", the scale kept), D date ("yyyyMMdd", empty for the
// empty date), T date-time (ISO 8601 with milliseconds, empty when empty), L logical ("T" or
// "F"), X null, B binary (base64). In a text value "\\" "\t" "\n" "\r" stand for a backslash,
// a tab, a line feed and a carriage return. <sha256> is the hex SHA-256 of every byte before
// the END line, so a cut or altered file is recognised.
//
// Writing replaces the file in one step (a temporary file renamed over it), so a reader or a
// crash sees the old file or the new one, never half of one. Reading checks the whole file
// before it changes anything: a damaged or foreign file is an orve::Error naming the file and
// leaves every variable as it was. Restoring only sets values; nothing in a file is run.
#pragma once

#include <QString>

#include "platform/mem/varstore.h"

namespace orve {

// Writes every variable whose name matches `pattern` ("vvv*", patterns separated by commas);
// returns how many. Throws orve::Error naming the file when it cannot be written.
int saveMem(const QString& storedPath, const QString& pattern, const VarStore& store = VarStore::global());

// Sets the variables of the file whose names match `pattern` and leaves every other variable,
// also one the file holds outside the pattern, as it is: a file in a shared folder can change
// only what the caller restores. Returns false when there is no such file (the defaults stand).
bool restoreMem(const QString& storedPath, const QString& pattern, VarStore& store = VarStore::global());

}  // namespace orve
