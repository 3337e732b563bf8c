// Signatures under documents: the workstation's `tpodp.dbf` (kind letter and number in `dok`,
// caption `podp`, name `fio`) published as the shared pairs fioO1/podpO1 … that printed forms
// read by name. The workstation copy starts from the administrator's template and goes back to
// it while none of its rows has a caption.
#pragma once

#include <QString>
#include <QStringList>

namespace orve::shell::signatures {

// Every pair of the four kinds (О, В, И 1..4; П 1..9) set to ''.
void blankAll();
// The names of the pairs, "fioO1", "podpO1", … (for tests and forms).
QStringList pairNames();
// Steps before every press: the administrator copy is taken when the workstation has none or
// has no caption in any row; an empty table is made otherwise. Returns the real path of the
// workstation copy.
QString prepare();
// Loads the pairs from the workstation copy (reserve rows load nothing; the later of two rows
// with the same `dok` wins). Returns false when there is no copy.
bool load();
// The check of a `dok` typed in the window: empty when allowed, else the message.
QString checkDok(const QString& dok);
// The refusal text of checkDok.
QString dokMessage();
// The window's end: deleted rows removed, pairs loaded.
void finish();

// The press of the signatures button: with `kltpodp` 9 loads silently; with 1 closes the open
// window; otherwise opens it (through the window hook) and loads when it closes.
void press();
// The window, set by the tool bar (tests leave it empty: then the press behaves as silent).
void setWindowHook(void (*open)(), void (*close)());

}  // namespace orve::shell::signatures
