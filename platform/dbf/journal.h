// Transactions over tables: an undo journal of ours beside the tables.
//
// Before any byte of a table or memo file is overwritten inside a transaction, the old bytes
// (and the file's size when it was first touched) go to the journal `~orve<pid>-<n>.ojn` in the
// folder of the first table written, and the journal is synced. Commit = sync the data files,
// then delete the journal. Rollback = write the old bytes back in reverse order, cut every file
// to its first size, delete the journal.
//
// While the transaction runs its process holds an exclusive lock on the journal. A journal
// whose lock can be taken belongs to a process that died half-way: the next open of a table in
// that folder rolls it back before reading anything (recoverFolder), so a killed transaction
// leaves every table exactly as before it began.
//
// Nested transactions are save points: rollback undoes back to the innermost begin; end merges
// into the outer level, and only the outermost end commits.
// Locks taken for appends inside a transaction are held until the outermost end or rollback.
// Bytes beyond a file's first size need no copy: the rollback cuts the file back to that size.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "platform/dbf/dbf.h"

namespace orve {

class Transactions : public DbfWriteHook {
 public:
  static Transactions& instance();

  void begin();
  void end();       // commit at the outermost level
  void rollback();  // undo to the innermost begin
  int level() const { return static_cast<int>(marks_.size()); }
  // The shutdown handler: every open transaction is rolled back.
  void rollbackAll();

  // Tables register when they open and leave when they close.
  void attach(DbfTable* t);
  void detach(DbfTable* t);

  // Rolls back journals of dead processes found in `folder`; returns how many.
  static int recoverFolder(const QString& folder);

  void beforeWrite(int fd, const QString& file, int64_t pos, int64_t len) override;
  void recordWritten(uint32_t) override {}
  bool holdLocks() const override { return !marks_.empty(); }

 private:
  Transactions() = default;
  void openJournal(const QString& folder);
  void undoTo(int64_t journalPos);
  void closeJournal();

  std::vector<int64_t> marks_;  // journal length at each begin
  std::set<DbfTable*> tables_;
  std::set<DbfTable*> touched_;
  int jfd_ = -1;
  QString jpath_;
  int64_t jlen_ = 0;
  std::map<QString, int64_t> sized_;  // files whose first size is in the journal, with that size
  // Regions whose old bytes are journalled since the innermost begin: a later write of the same
  // region needs no second copy (undoing to that begin restores the first).
  std::set<std::tuple<QString, int64_t, int64_t>> saved_;
};

// Runs `write` in one transaction under the table's file lock (unless the table is open
// exclusively), so another workstation never sees part of it: a workstation holding a row
// keeps it out (FileInUse, nothing written), and any error rolls every write back before it
// is passed on.
void writeUnderFileLock(DbfTable& t, const std::function<void()>& write);

}  // namespace orve
