// Consistent views: a reader that needs one never sees part of another workstation's
// transaction, and a writer never waits for a reader's whole reading. The locks follow the
// rollback-journal locks of an embedded database (shared readers, a pending writer, an exclusive
// writer), on three lock bytes of each table (platform/core/filelock.h); what a view reads is the
// table as it stood when the view began, put together from the table and the old bytes that
// writers keep in the table's store "<name>.ovs" while views are reading:
//
//   reader   takes kPendingByte shared, then kReadByte shared, and lets kPendingByte go at
//            once. When either is refused (a writer is pending or writing) it lets go of
//            everything it took, waits 20 ms and tries again: a reader never holds one table
//            while it waits for another, so a reader and a writer cannot wait for each other.
//            Holding kReadByte (no transaction writes the table now) it notes where the store
//            ends and how long the tags' change log is, takes kScanByte shared for as long as
//            the view lasts, and lets kReadByte go: a writer waits only for that moment.
//            Every byte it then reads of the table is put back to the earliest old bytes kept
//            for it in the store after the view's start, when there are any: what was there
//            when the view began. The record count in the header is read the same way, so rows
//            appended since are not seen either.
//   writer   (a transaction, platform/dbf/journal.h) before its first write of a table takes
//            kPendingByte exclusive, which admits no new reader, takes kReadByte exclusive
//            (the readers hold it only for their start), and lets kPendingByte go; it holds
//            kReadByte until the transaction has committed or rolled back (its journal is
//            gone). When another open holds kScanByte then, the transaction keeps, before each
//            write of the table, the bytes it overwrites in the store: the entry first, then the
//            store's end in its head, then the table. When nobody holds kScanByte the store is
//            emptied (no view can begin while the writer holds kReadByte).
//   recovery of a dead workstation's transaction takes kReadByte exclusive the same way for
//            every table it puts back; the bytes it puts back are the old ones the views have
//            from the dead writer's store entries already.
//
// A writer's exclusive lock dies with its process, while the table still holds part of the
// transaction; so a reader, once it holds its locks, looks for an abandoned journal in the
// tables' folders, and when there is one lets go, rolls it back (as an open does) and starts
// again. The look is a stat of the folder while the folder has held no journal since the last
// look. A writer killed while it writes the store leaves an entry the head does not count: the
// next writer writes over it.
//
// Within one process every open of a file shares one lock (kept on an open of its own, so
// closing a table does not drop it, and a process killed drops it even on a table it inherited):
// nested views count up and share the first one's start (a view of several tables begun inside
// a view of one of them reads that one from the outer start); a view of a table that this
// process's own transaction is writing begins without waiting and reads what the transaction
// wrote; what this process writes while it reads the table is read as written (the old bytes
// others kept of those bytes no longer apply), and it may not write over what another
// workstation changed since its view began (the view would lose that change unseen). A
// transaction that writes a table this process is reading takes kReadByte beside its views'
// kScanByte. Old bytes are kept only of what lies within the rows the file counts: a row being
// appended is read as written by a view whose own append counts it.
//
// The tags of a table read through a view are brought up to the view's start only: the change
// log is read up to the length noted then (changeLogLimit), so the keys match the rows read.
//
// Waits that last show the wait window (locks::setWaitHook) naming the table, which can cancel.
// Plain browsing takes no view: a browse of rows shows each row as it is now.
#pragma once

#include <QString>
#include <cstdint>
#include <utility>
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
  // While this process reads `table` through a view: the length its tags' change log had when
  // the view began (the tags read no further); -1 without a view.
  static int64_t changeLogLimit(const DbfTable& table);

 private:
  std::vector<std::pair<uint64_t, uint64_t>> held_;  // the files this view counted (device, inode)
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
// Before the transaction writes `len` bytes at `pos` of the file of `fd` (after beginWrite):
// keeps the bytes there in the table's store when other workstations' views are reading it.
void beforeWrite(int fd, int64_t pos, int64_t len);
// Before this process writes `len` bytes at `pos` of the file of `fd` (after beginWrite in a
// transaction): while it reads the file through a view, refuses (FileInUse naming `file`) to
// write over bytes another workstation changed since the view began, which the view does not
// show; the record count is exempt (an append counts from the file).
void checkOwnWrite(int fd, int64_t pos, int64_t len, const QString& file);
// After this process wrote `len` bytes at `pos` of the file of `fd`: its own views read them.
void wrote(int fd, int64_t pos, int64_t len);
// After `len` bytes at `pos` of the file of `fd` were read into `dst`: while this process reads
// the file through a view, puts back the bytes the view began with.
void patch(int fd, int64_t pos, int64_t len, char* dst);
// Recovery: takes kReadByte of `fd` exclusively (waiting for the readers); false when it cannot.
bool lockForRecovery(int fd, const QString& file);

}  // namespace isolation

}  // namespace orve
