// Transactions over tables: an undo journal of ours beside the tables.
//
// Before any byte of a table is overwritten inside a transaction, its old and its new bytes
// (and the file's size when the transaction first touched it) go to the journal
// `~orve<pid>-<n>.ojn` in the folder of the first table written, and the journal is synced
// before the table is written. Commit = sync the tables and memo files, then remove the journal
// (the commit point), then let go of the locks taken inside the transaction. Rollback = put the
// old bytes back newest first, cut the files back, remove the journal.
//
// A journal can never be taken for a dead one:
// - it is created under a temporary name `~orve<pid>-<n>.ojt`, locked exclusively (the lock is
//   checked), and only then renamed to its visible name; the folder is synced;
// - its owner holds that lock until the journal is removed: the file is unlinked first, the
//   lock goes with the close after it;
// - a journal is abandoned only when its lock can be taken AND the name still leads to the same
//   file (the owner did not remove it meanwhile); only then is it rolled back, once.
//
// A transaction that writes tables of several folders leaves a link `~orve<pid>-<n>.ojl` in
// every other folder, naming the journal; the journal names its links. Opening a table in any
// of those folders finds the dead transaction and rolls back all of it; a link whose journal is
// gone belongs to a finished transaction and is removed.
//
// Undo never takes back what another workstation wrote after the owner died: a region is put
// back only while it still holds the bytes the transaction wrote there (or a first part of them
// and the old bytes after it: a write cut short by the owner's death); a file is cut back to
// its first size only while its record count is still the one the transaction wrote, and
// otherwise the rows the transaction appended are marked deleted. Memo files are not undone:
// memo text always goes to new blocks, so a rolled back row points at its old memo again and
// the new blocks are simply unused.
//
// An undo that fails (a write, a truncation, a sync) keeps its journal, unlocked, and the error
// reaches the caller; the next open of a table in the folder tries the undo again and reports
// if it fails again.
//
// Nested transactions are save points: rollback undoes back to the innermost begin; end merges
// into the outer level, and only the outermost end commits.
//
// Locks: the append region and every record or file lock taken while a transaction is open
// are kept until its outermost end or rollback, and let go just after the journal is removed.
// Locks taken before the transaction began stay with their owner.
//
// Readers: before its first write of a table (not one open exclusively) the transaction waits
// for the moment the table's consistent readers take to begin their views, keeps new ones out
// until its journal is gone, and keeps the bytes it overwrites for the views that are reading
// (readview.h has the protocol). A reader that needs a consistent view therefore sees the
// table wholly before or wholly after the transaction; a dead owner's half is rolled back by
// the next such reader before it reads. Keep the write short: readers that begin wait for it.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "platform/dbf/dbf.h"

namespace orve {

class Transactions : public DbfWriteHook {
 public:
  static Transactions& instance();

  void begin();
  // Commits at the outermost level. When the commit cannot be made durable (a sync fails) the
  // transaction is rolled back and the error thrown.
  void end();
  void rollback();  // undo to the innermost begin
  int level() const { return static_cast<int>(marks_.size()); }
  // The shutdown handler: every open transaction is rolled back.
  void rollbackAll();

  // Tables register when they open and leave when they close.
  void attach(DbfTable* t);
  void detach(DbfTable* t);

  // Rolls back transactions of dead processes found in `folder` (journals and links); returns
  // how many. Throws when an undo fails (the journal stays for the next try).
  static int recoverFolder(const QString& folder);
  // True when `folder` holds a journal (or a link to one) of a dead process; `any` tells
  // whether it holds one of another process at all.
  static bool abandonedIn(const QString& folder, bool* any = nullptr);

  void beforeWrite(int fd, const QString& file, int64_t pos, int64_t len, const char* data) override;
  void recordWritten(uint32_t) override {}
  bool holdLocks() const override { return !marks_.empty(); }

 private:
  Transactions() = default;
  void openJournal(const QString& folder);
  void linkFolder(const QString& folder);
  void put(uint32_t kind, const QString& file, int64_t a, int64_t b, const QByteArray& body);
  void undoTo(int64_t journalPos);
  void finish(bool removeJournal);

  std::vector<int64_t> marks_;  // journal length at each begin
  std::set<DbfTable*> tables_;
  std::set<DbfTable*> touched_;
  int jfd_ = -1;
  QString jpath_;
  int64_t jlen_ = 0;
  std::map<QString, int64_t> sized_;  // files whose first size at this level is journalled
  std::map<QString, QString> links_;  // other folders written, with their link files
  QString unsynced_;  // a table closed inside the transaction that could not be synced
};

// Runs `write` in one transaction: committed when it returns, every write rolled back before an
// error is passed on. For tables whose locks the caller holds already.
void inTransaction(const std::function<void()>& write);

// Runs `write` in one transaction under the table's file lock (unless the table is open
// exclusively), so another workstation never writes into it nor reads part of it through a
// consistent view: a workstation holding a row
// keeps it out (FileInUse, nothing written), and any error rolls every write back before it
// is passed on.
void writeUnderFileLock(DbfTable& t, const std::function<void()>& write);

// The same under the file locks of every table given, all taken before `write` runs: when one
// of them is held by another workstation nothing is written and FileInUse names that table.
void writeUnderFileLocks(const std::vector<DbfTable*>& tables, const std::function<void()>& write);

// Writes `rows` (ascending record numbers, inside a transaction) with the rows lying between two
// of them less than 64 KB apart written back as they stand, so each stretch costs one journal
// entry and one sync instead of one per row.
void writeInRuns(DbfTable& t, const std::vector<DbfRecord>& rows);

// Rewrites the rows `change` alters (every row is offered, deleted ones too; it returns true
// when it changed `out`, a copy of the row), in one transaction under the table's file lock,
// reading the table inside the lock a block of about 1 MB at a time. Unchanged rows lying
// between two changed ones less than 64 KB apart are written back as they are, so a block costs
// one run (one journal entry and one sync) instead of one per changed row. `beforeBlock(i, n)`
// is called before block i of n (from 0) and may throw, which rolls every block back. Returns
// the rows changed.
int rewriteUnderFileLock(DbfTable& t, const std::function<bool(const DbfRecord& row, DbfRecord& out)>& change,
                         const std::function<void(int block, int blocks)>& beforeBlock = {});
// The same inside a transaction the caller holds, under locks it has taken.
int rewriteInBlocks(DbfTable& t, const std::function<bool(const DbfRecord& row, DbfRecord& out)>& change,
                    const std::function<void(int block, int blocks)>& beforeBlock = {});

}  // namespace orve
