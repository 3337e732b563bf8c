// The extent of a table: how the record count in its header compares with the records its file
// holds. A program killed between writing a record and its count, or a file cut short by a full
// disk or a copy, leaves the two apart; a reader that trusts the header then hides whole rows
// (the count too low) or cannot open the table at all (the count too high, a last record cut in
// half). The table check reads the file's length, keeps every whole record and sets the count
// from them; the bytes of a record cut in half are handed to the caller to keep before the file
// is cut back to its whole records.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace orve {

struct DbfExtent {
  uint32_t headerCount = 0;   // the count the header gives
  uint32_t wholeRows = 0;     // the whole records the file holds (those past the count included)
  int64_t headerLength = 0;
  int64_t recordLength = 0;
  int64_t fileSize = 0;
  QByteArray torn;            // the bytes after the last whole record that are no record
  // The record the torn bytes began (wholeRows + 1), 0 when nothing is torn.
  uint32_t tornRow() const { return torn.isEmpty() ? 0 : wholeRows + 1; }
  bool sound() const { return headerCount == wholeRows && torn.isEmpty(); }
};

// Reads the header and the length of the table at `realPath`, holding it exclusively
// meanwhile (a dead transaction of its folder rolled back first). A record past the header's
// count is whole when all its bytes are there, up to an end-of-file byte (0x1A) where a record
// would begin, as dBASE readers take the end of the data; the bytes after the last whole record
// are torn, except a single end-of-file byte. Throws FileInUse when another workstation has
// the table open, NotATable when the header cannot be read or more than 16 MB after the last
// whole record are no records.
DbfExtent dbfExtent(const QString& realPath);

// Makes the file agree with `e` (as dbfExtent gave it): the count set to the whole records, the
// torn bytes cut off and the end-of-file byte after the last record, synced. Refuses (orve::Error)
// when the file is no longer as `e` describes it or another workstation has it open.
void mendExtent(const QString& realPath, const DbfExtent& e);

}  // namespace orve
