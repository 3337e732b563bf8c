// The notes list of page 1 (`Command10` "!"): the distinct notes `pri` of the postings the
// selection panel chooses, written into the work table `qpril.dbf` (`pri`, `pr`) of the
// workstation folder in ascending order and shown in `List1`. The notes the user marks there
// become the notes filter `mypril` when the list loses the focus; the click itself leaves the
// filter alone.
//
// Each posting is tested side by side: the debit side on `nd` and the codes without suffix, the
// credit side on `nk` and the codes with suffix 1, all as stored (without blanks), against the
// chosen values without their blanks. A kind of code whose level boxes are all clear admits
// only sides without such a code.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include "books/ledger/codesel.h"

class QVBoxLayout;
class QWidget;

namespace orve::books {

struct Frame;

namespace notes {

struct NotesParams {
  QString folder;  // database folder (real path): td01, bsporg1
  codesel::Selection sel;
  QDate ndr, kdr;
  QString m2, ucheck5;
  QString uisnd;           // account left out (without blanks)
  QString uslorg;          // organisation condition, evaluated per posting
  QString rchet1, rnomb1;  // the budget account chosen on page 1 ("" all)
};

// The distinct notes, trailing blanks dropped, in ascending cp1251 order.
QStringList collect(const NotesParams& p);
// `qpril.dbf` written anew: one row per note, `pr` blank.
void writeQpril(const QString& path, const QStringList& notes);

}  // namespace notes

inline const char* const kNotesTip = "Обновить список примечаний по заданным условиям";

notes::NotesParams notesParams(const Frame* f);
// The click: rebuilds qpril.dbf and `List1`.
void command10Click(const Frame* f);
void mountNotes(const Frame& f, QWidget* parent, QVBoxLayout* buttons);

}  // namespace orve::books
