// A work area: one open table with its current record, order, filter, locks, row buffer and
// relations — what the forms and routines of the system navigate and edit.
//
// Rows marked deleted are skipped in every movement unless showDeleted is set. In shared use
// every write of a row (replace, remove, recall, a buffered update) locks its record for the
// write. Explicit record locks (several at once) and the file lock are retried before they fail.
//
// Locks and transactions, one rule: a record or file lock taken while a transaction is open
// (by a write or explicitly) is kept to the transaction's outermost end or rollback and let go
// there, after the journal is gone; a lock taken outside a transaction is the caller's until
// unlock(), unlockAll() or the close of the cursor.
// With row buffering on, changes stay in the buffer until tableUpdate() (or a move of the
// pointer) writes them; tableUpdate() refuses when another workstation changed the row since
// it was read, unless forced; tableRevert() drops them.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/engine/tags.h"

namespace orve::engine {

class Cursor : private DbfWriteHook {
 public:
  static std::unique_ptr<Cursor> open(const QString& realPath, OpenMode mode = OpenMode::Shared);
  explicit Cursor(std::unique_ptr<DbfTable> table);
  ~Cursor() override;

  DbfTable& table() { return *table_; }
  TagSet& tags() { return *tags_; }
  QString alias() const { return alias_; }
  void setAlias(const QString& a) { alias_ = a; }

  // Order: a tag of the table, a stand-alone index, or record order (empty name).
  void setOrder(const QString& tag, bool descending = false);
  void setIndex(std::shared_ptr<Tag> index, bool descending = false);
  QString order() const;
  void setFilter(std::function<bool(const DbfRecord&)> filter) { filter_ = std::move(filter); }
  const std::function<bool(const DbfRecord&)>& filter() const { return filter_; }
  bool showDeleted() const { return showDeleted_; }
  void setShowDeleted(bool show) { showDeleted_ = show; }

  void goTop();
  void goBottom();
  void skip(int n = 1);
  void go(uint32_t recno);
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  // The current record number; past the end it is the record count + 1.
  uint32_t recno() const;
  // Seeks a key in the current order: found() when a key begins with the value (or equals it,
  // with exact). A failed seek leaves the pointer at the end.
  bool seek(const Value& key, bool exact = false);
  // The same with the key's bytes already made (as a key expression gives them).
  bool seekBytes(QByteArray key, bool exact = false);
  bool found() const { return found_; }
  // Counts the visible rows (filter and deleted marks respected).
  uint32_t count();

  const DbfRecord& current();
  Value get(const QString& field);
  Value get(int field);
  void replace(const QString& field, const Value& v);
  void replace(int field, const Value& v);
  uint32_t appendBlank();
  uint32_t append(const DbfRecord& rec);
  void remove();  // marks the current row deleted
  void recall();

  bool rlock();
  bool rlock(uint32_t recno);
  bool rlock(const std::vector<uint32_t>& recnos);  // all or none
  void unlock(uint32_t recno);
  void unlockAll();
  bool flock();
  bool isLocked(uint32_t recno) const { return locked_.count(recno) != 0 || fileLocked_; }

  void setBuffering(bool rowBuffering) { buffering_ = rowBuffering; }
  bool modified() const { return bufferDirty_; }
  bool tableUpdate(bool force = false);
  void tableRevert();

  // After each move of this cursor, `child` is positioned by seeking `keyExpression` evaluated
  // on the current record (a field name or a key expression over this table's fields).
  void setRelation(const QString& keyExpression, Cursor* child);
  void clearRelations() { relations_.clear(); }

  // Rewrites the table without its deleted rows and rebuilds the tags (exclusive use).
  void pack();
  void zap();

 private:
  void beforeWrite(int, const QString&, int64_t, int64_t, const char*) override {}
  void transactionEnded() override;
  void recordWritten(uint32_t recno) override;
  bool visible(const DbfRecord& r) const;
  bool visibleAt(uint32_t recno);
  void load(uint32_t recno);
  void settle(int dir);  // moves from the current position to the next visible row
  void moved();
  void flushBuffer();
  Tag* orderTag() const;
  void syncOrder();
  size_t locate();
  void writeField(int field, const Value& v);
  // Locks the current record for a write when it is not yet locked; true when the lock is to
  // go right after the write (taken outside a transaction).
  bool lockForWrite();
  void markDeleted(bool deleted);

  std::unique_ptr<DbfTable> table_;
  std::unique_ptr<TagSet> tags_;
  QString alias_;
  Tag* tag_ = nullptr;
  std::shared_ptr<Tag> index_;
  bool descending_ = false;
  std::function<bool(const DbfRecord&)> filter_;
  bool showDeleted_ = false;

  // Position: in record order the record number; in tag order the position in the tag.
  uint32_t recno_ = 0;
  size_t pos_ = 0;
  bool eof_ = true, bof_ = false, found_ = false;
  DbfRecord rec_;
  bool recValid_ = false;

  std::set<uint32_t> locked_;
  bool fileLocked_ = false;
  std::set<uint32_t> txLocked_;  // taken inside the open transaction
  bool txFileLock_ = false;
  int fileShare_ = 0;

  bool buffering_ = false;
  bool bufferDirty_ = false;
  QByteArray original_;

  struct Relation {
    std::unique_ptr<KeyExpr> key;
    Cursor* child;
  };
  std::vector<Relation> relations_;
};

}  // namespace orve::engine
