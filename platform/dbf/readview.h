// Consistent views: a reader that needs one never sees part of another workstation's
// transaction. The protocol follows the rollback-journal locks of an embedded database (shared
// readers, a pending writer, an exclusive writer), on two lock bytes of each table
// (platform/core/filelock.h):
//
//   reader   takes kPendingByte shared, then kReadByte shared, and lets kPendingByte go at
//            once; it holds kReadByte for as long as its view lasts. When either is refused
//            (a writer is pending or writing) it lets go of everything it took, waits 20 ms
//            and tries again: a reader never holds one table while it waits for another, so a
//            reader and a writer cannot wait for each other.
//   writer   (a transaction, platform/dbf/journal.h) before its first write of a table takes
//            kPendingByte exclusive, which admits no new reader, waits for the readers there to
//            finish by taking kReadByte exclusive, and lets kPendingByte go; it holds kReadByte
//            until the transaction has committed or rolled back (its journal is gone).
//   recovery of a dead workstation's transaction takes kReadByte exclusive the same way for
//            every table it puts back.
//
// A writer's exclusive lock dies with its process, while the table still holds part of the
// transaction; so a reader, once it holds its locks, looks for an abandoned journal in the
// tables' folders, and when there is one lets go, rolls it back (as an open does) and starts
// again. The look is a stat of the folder while the folder has held no journal since the last
// look.
//
// Within one process every open of a file shares one lock (kept on an open of its own, so
// closing a table does not drop it, and a process killed drops it even on a table it inherited): nested views count up, a view of a table
// that this process's own transaction is writing reads what the transaction wrote, and a
// transaction that writes a table this process is reading upgrades the shared lock (and puts it
// back to shared at its end).
//
// Waits that last show the wait window (locks::setWaitHook) naming the table, which can cancel.
// Plain browsing takes no view: a browse of rows shows each row as it is now.
#pragma once

#include <QString>
#include <vector>

#include "platform/dbf/dbf.h"

namespace orve {

// Thrown when the user cancels the wait, or the wait passes its limit.
class ReadRefused : public Error {
 public:
  using Error::Error;
};

class ReadView {
 public:
  explicit ReadView(DbfTable& table);
  // All the tables at once, or none (taken together, waiting for none while holding another).
  explicit ReadView(const std::vector<DbfTable*>& tables);
  ~ReadView();
  ReadView(const ReadView&) = delete;
  ReadView& operator=(const ReadView&) = delete;

  // How long a reader waits before it gives up (default 120 s) and how long a writer waits for
  // the readers (default 30 s); the wait window can cancel either earlier.
  static void setLimits(int readerMs, int writerMs);

 private:
  std::vector<QString> held_;  // keys of the files this view counted
};

namespace isolation {

// The writer's side, for the transactions: before the first write of `fd` (a table, not opened
// exclusively) in a transaction. Throws FileInUse naming `file` when the readers do not finish
// in time or the user cancels the wait.
void beginWrite(int fd, const QString& file);
// At the transaction's end, after its journal is gone: every table written goes back to what
// this process's readers need (shared) or is let go.
void endWrites();
// True while this process's transaction is writing the file of `fd`.
bool writing(int fd);
// Recovery: takes kReadByte of `fd` exclusively (waiting for the readers); false when it cannot.
bool lockForRecovery(int fd, const QString& file);

}  // namespace isolation

}  // namespace orve
