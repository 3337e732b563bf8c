/*
 * Moves a record pointer through one open table and edits the row under it, alone or beside other
 * users of the file. A move first writes the buffered change, then brings the order up to date,
 * sets a raw position, lets settle() search for a visible row, and ends in moved(), which
 * repositions related cursors. The position is recno_ in record order and pos_, a logical place in
 * the tag, otherwise; rec_ counts only while recValid_ is set. Writes go through a record lock
 * taken for the write when the table is shared and the row is not yet locked. The table calls back
 * through the write hook when rows are written and transactions end.
 */
#include "platform/engine/cursor.h"

#include <QFileInfo>
#include <cstring>

#include "platform/core/filelock.h"
#include "platform/dbf/journal.h"

namespace orve::engine {

std::unique_ptr<Cursor> Cursor::open(const QString& realPath, OpenMode mode) {
  return std::make_unique<Cursor>(DbfTable::open(realPath, mode));
}

// The tags must exist before goTop(), which syncs them.
Cursor::Cursor(std::unique_ptr<DbfTable> table) : table_(std::move(table)) {
  tags_ = std::make_unique<TagSet>(*table_);
  table_->addWriteHook(this);
  alias_ = QFileInfo(table_->path()).completeBaseName();
  goTop();
}

Cursor::~Cursor() {
  // A buffered change not yet written is written now; one that cannot be is reported, never
  // dropped without a word (a destructor cannot throw).
  if (bufferDirty_) {
    try {
      if (!tableUpdate(false))
        reportLostError(Error(QStringLiteral("Запись %1 изменена другим пользователем. Изменения не сохранены").arg(recno_),
                              table_->path()));
    } catch (const Error& e) {
      reportLostError(e);
    } catch (const std::exception& e) {
      reportLostError(Error(QString::fromLocal8Bit(e.what()), table_->path()));
    }
  }
  // Locks are released through the table's file handle, so this comes before the table is
  // destroyed; the tags, built on the table, also go before it.
  unlockAll();
  table_->removeWriteHook(this);
  tags_.reset();
}

void Cursor::transactionEnded() {
  std::set<uint32_t> taken;
  // unlock() erases from txLocked_, so the loop walks a set swapped out of it beforehand.
  taken.swap(txLocked_);
  for (uint32_t r : taken) unlock(r);
  if (txFileLock_) {
    txFileLock_ = false;
    if (fileLocked_) {
      fileLocked_ = false;
      if (table_->mode() != OpenMode::Exclusive) locks::unlock(table_->fd(), locks::kFileLockByte);
    }
  }
}

// False means there is nothing to release after the write: the table is not shared, the caller
// already holds the lock, or a transaction keeps it.
bool Cursor::lockForWrite() {
  if (table_->mode() != OpenMode::Shared || isLocked(recno_)) return false;
  if (!rlock(recno_))
    throw FileInUse(QStringLiteral("Запись %1 занята другим пользователем").arg(recno_), table_->path());
  return Transactions::instance().level() == 0;  // inside a transaction the lock is kept to its end
}

// A stand-alone index is not part of tags_, so its changed rows are noted here and taken in by
// syncOrder().
void Cursor::recordWritten(uint32_t recno) {
  if (index_) index_->markChanged(recno);
}

// At most one of the two is set: setOrder() drops index_ and setIndex() clears tag_. With neither,
// movement follows record numbers.
Tag* Cursor::orderTag() const { return index_ ? index_.get() : tag_; }

// Keeps the current record and finds its place in the new order, whereas setIndex() goes to the
// top. An unknown tag throws with the cursor left in record order. Without a tag, descending has
// no effect.
void Cursor::setOrder(const QString& tag, bool descending) {
  flushBuffer();
  index_.reset();
  if (tag.trimmed().isEmpty()) {
    tag_ = nullptr;
  } else {
    tag_ = tags_->find(tag.trimmed());
    if (!tag_) throw Error(QStringLiteral("Нет тега %1").arg(tag), table_->path());
  }
  descending_ = descending;
  uint32_t keep = recValid_ && !eof_ ? recno_ : 0;
  if (keep) go(keep);
  else goTop();
}

void Cursor::setIndex(std::shared_ptr<Tag> index, bool descending) {
  flushBuffer();
  tag_ = nullptr;
  index_ = std::move(index);
  descending_ = descending;
  goTop();
}

QString Cursor::order() const {
  Tag* t = orderTag();
  return t ? t->def().name : QString();
}

void Cursor::syncOrder() {
  tags_->sync();
  if (index_) index_->apply(*table_);
}

bool Cursor::visible(const DbfRecord& r) const {
  if (!showDeleted_ && r.deleted()) return false;
  if (filter_ && !filter_(r)) return false;
  return true;
}

void Cursor::load(uint32_t recno) {
  rec_ = table_->read(recno);
  recno_ = recno;
  recValid_ = true;
}

// Leaves the tested row loaded even when it is hidden, so settle() needs no second read on success
// and must clear recValid_ on failure.
bool Cursor::visibleAt(uint32_t recno) {
  load(recno);
  return visible(rec_);
}

// Logical position i of the order maps to this physical position of the tag.
static size_t physical(const Tag* t, size_t i, bool desc) { return desc ? t->size() - 1 - i : i; }

// Starts at the current position and tests it first, so callers step before calling. On success
// the row is loaded and eof_ is false.
void Cursor::settle(int dir) {
  Tag* t = orderTag();
  if (!t) {
    uint32_t count = table_->recordCount();
    while (recno_ >= 1 && recno_ <= count) {
      if (visibleAt(recno_)) {
        eof_ = false;
        return;
      }
      if (dir > 0) ++recno_;
      else --recno_;
    }
    recValid_ = false;
    // A backward search that runs out leaves recno_ at 0 and eof_ untouched; goBottom() and skip()
    // put the state right.
    if (dir > 0 || count == 0) {
      eof_ = true;
      recno_ = count + 1;
    }
    return;
  }
  size_t n = t->size();
  for (;;) {
    if (pos_ >= n) break;  // also catches the step below 0 (size_t wraps)
    size_t p = physical(t, pos_, descending_);
    // A unique tag shows one row per key. Since the physical neighbour is compared, keys A, A, B
    // lose the entry at p = 1 in both directions.
    bool dup = t->def().unique && p > 0 && std::memcmp(t->keyAt(p), t->keyAt(p - 1), static_cast<size_t>(t->key().width())) == 0;
    if (!dup && visibleAt(t->recnoAt(p))) {
      eof_ = false;
      return;
    }
    if (dir > 0) ++pos_;
    else if (pos_ == 0) {
      pos_ = n;
      break;
    } else {
      --pos_;
    }
  }
  recValid_ = false;
  pos_ = n;
  eof_ = true;
  recno_ = table_->recordCount() + 1;
}

// Each child runs its own moved() as it seeks, so a chain of relations follows one move. With no
// current row here, the child is stepped past its own end.
void Cursor::moved() {
  for (Relation& r : relations_) {
    if (eof_ || !recValid_) {
      r.child->goBottom();
      r.child->skip(1);
      continue;
    }
    r.child->seekBytes(r.key->key(rec_), false);
  }
}

uint32_t Cursor::recno() const { return recno_; }

void Cursor::goTop() {
  // The buffer belongs to recno_, so it is written before the pointer changes; syncing comes
  // after, so that the order includes that write.
  flushBuffer();
  syncOrder();
  bof_ = false;
  if (orderTag()) pos_ = 0;
  else recno_ = 1;
  settle(+1);
  if (eof_) bof_ = true;
  moved();
}

void Cursor::goBottom() {
  flushBuffer();
  syncOrder();
  bof_ = false;
  Tag* t = orderTag();
  // The size is tested first because 0 - 1 would wrap in size_t.
  if (t) pos_ = t->size() == 0 ? 0 : t->size() - 1;
  else recno_ = table_->recordCount();
  if (t && t->size() == 0) pos_ = 0;
  settle(-1);
  if (!recValid_) {
    eof_ = bof_ = true;
    if (t) pos_ = t->size();
    recno_ = table_->recordCount() + 1;
  }
  moved();
}

// Finds the logical position of the current record: rereads it, makes its key, and walks the
// entries with that key until the record number matches. In a descending tag of 10 entries,
// physical 3 is returned as 6. The tag's size means not found.
size_t Cursor::locate() {
  Tag* t = orderTag();
  if (!t || !recValid_) return t ? t->size() : 0;
  load(recno_);
  QByteArray k = t->key().key(rec_);
  size_t p = t->lowerBound(k);
  while (p < t->size() && t->keyStartsWith(p, k)) {
    if (t->recnoAt(p) == recno_) return descending_ ? t->size() - 1 - p : p;
    ++p;
  }
  return t->size();
}

void Cursor::skip(int n) {
  flushBuffer();
  syncOrder();
  Tag* t = orderTag();
  // Writes may have shifted entries since the last move, so the old pos_ is not relied on.
  if (t && !eof_) pos_ = locate();
  for (int i = 0; i < std::abs(n); ++i) {
    if (n > 0) {
      if (eof_) break;
      if (t) ++pos_;
      else ++recno_;
      settle(+1);
    } else {
      bool wasEof = eof_;
      uint32_t keepRec = recno_;
      size_t keepPos = pos_;
      if (t) {
        if (wasEof) pos_ = t->size();
        if (pos_ == 0) {
          bof_ = true;
          break;
        }
        --pos_;
      } else {
        if (recno_ <= 1) {
          bof_ = true;
          break;
        }
        --recno_;
      }
      settle(-1);
      if (!recValid_) {
        // Nothing before: stay on the first visible row with BOF set.
        bof_ = true;
        // settle(-1) has already spoiled the position. With record 1 deleted and record 2 current,
        // skip(-1) runs recno_ down to 0, and this brings it back to 2.
        recno_ = keepRec;
        pos_ = keepPos;
        if (wasEof) {
          eof_ = true;
        } else {
          eof_ = false;
          load(recno_);
        }
        break;
      }
      bof_ = false;
    }
  }
  moved();
}

// Visibility is not tested: a row that is deleted or filtered out can be made current by number.
void Cursor::go(uint32_t recno) {
  flushBuffer();
  syncOrder();
  if (recno < 1 || recno > table_->recordCount())
    throw Error(QStringLiteral("Нет записи %1").arg(recno), table_->path());
  load(recno);
  eof_ = bof_ = false;
  if (orderTag()) pos_ = locate();
  moved();
}

bool Cursor::seek(const Value& v, bool exact) {
  Tag* t = orderTag();
  if (!t) throw Error(QStringLiteral("Поиск без установленного порядка"), table_->path());
  return seekBytes(t->key().seekKey(v), exact);
}

bool Cursor::seekBytes(QByteArray k, bool exact) {
  flushBuffer();
  syncOrder();
  Tag* t = orderTag();
  if (!t) throw Error(QStringLiteral("Поиск без установленного порядка"), table_->path());
  // Padding turns the prefix match below into equality: with width 5, "AB" becomes "AB" and three
  // spaces and no longer matches "ABC". A longer key is cut to the width.
  if (exact && t->key().type() == 'C') k = k.leftJustified(t->key().width(), ' ', true);
  size_t p = t->lowerBound(k);
  found_ = false;
  while (p < t->size() && t->keyStartsWith(p, k)) {
    bool dup = t->def().unique && p > 0 && std::memcmp(t->keyAt(p), t->keyAt(p - 1), static_cast<size_t>(t->key().width())) == 0;
    if (!dup && visibleAt(t->recnoAt(p))) {
      found_ = true;
      pos_ = descending_ ? t->size() - 1 - p : p;
      eof_ = bof_ = false;
      break;
    }
    ++p;
  }
  if (!found_) {
    pos_ = t->size();
    eof_ = true;
    recValid_ = false;
    recno_ = table_->recordCount() + 1;
  }
  moved();
  return found_;
}

// Walks the whole order, so related cursors move along with it. The old record is restored at the
// end; if there was none, the cursor stays at the end.
uint32_t Cursor::count() {
  uint32_t keep = recValid_ && !eof_ ? recno_ : 0;
  uint32_t n = 0;
  for (goTop(); !eof_; skip(1)) ++n;
  if (keep) go(keep);
  return n;
}

const DbfRecord& Cursor::current() {
  if (eof_ || !recValid_) throw Error(QStringLiteral("Указатель записи вне таблицы"), table_->path());
  return rec_;
}

Value Cursor::get(const QString& field) { return current().get(field); }
Value Cursor::get(int field) { return current().get(field); }

void Cursor::replace(const QString& field, const Value& v) { replace(table_->requireField(field), v); }

void Cursor::replace(int field, const Value& v) {
  current();
  if (buffering_) {
    // The stored bytes are taken once, at the first buffered change; tableUpdate() compares
    // against them to detect another user's write.
    if (!bufferDirty_) original_ = table_->read(recno_).raw();
    rec_.set(field, v);
    bufferDirty_ = true;
    return;
  }
  writeField(field, v);
}

void Cursor::writeField(int field, const Value& v) {
  bool release = lockForWrite();
  try {
    DbfRecord fresh = table_->read(recno_);  // another workstation may have changed other fields
    fresh.set(field, v);
    table_->write(fresh);
    rec_ = fresh;
  } catch (...) {
    if (release) unlock(recno_);
    throw;
  }
  if (release) unlock(recno_);
}

// False means the row could not be locked or has changed in the table; in both cases the buffer
// stays modified, so the caller may retry, force or revert. Forcing writes the whole buffered row
// over whatever is stored.
bool Cursor::tableUpdate(bool force) {
  if (!bufferDirty_) return true;
  bool shared = table_->mode() == OpenMode::Shared;
  // A lock held before the call belongs to the caller and is not released here.
  bool mine = isLocked(recno_);
  if (shared && !mine && !rlock(recno_)) return false;
  bool release = shared && !mine && Transactions::instance().level() == 0;
  try {
    // Compared under the lock: nobody can change the row between the check and the write.
    table_->refresh();
    if (!force && table_->read(recno_).raw() != original_) {
      if (release) unlock(recno_);
      return false;
    }
    table_->write(rec_);
  } catch (...) {
    if (release) unlock(recno_);
    throw;
  }
  if (release) unlock(recno_);
  bufferDirty_ = false;
  return true;
}

void Cursor::tableRevert() {
  if (!bufferDirty_) return;
  bufferDirty_ = false;
  load(recno_);
}

// Throws before the caller moves, so the pointer stays on the unsaved row.
void Cursor::flushBuffer() {
  if (!bufferDirty_) return;
  if (!tableUpdate(false)) {
    throw Error(QStringLiteral("Запись %1 изменена другим пользователем. Изменения не сохранены").arg(recno_),
                table_->path());
  }
}

uint32_t Cursor::appendBlank() { return append(table_->blank()); }

// Written at once, even with buffering on. The row is read back and located in the order without a
// visibility test.
uint32_t Cursor::append(const DbfRecord& rec) {
  flushBuffer();
  uint32_t n = table_->append(rec);
  load(n);
  eof_ = bof_ = false;
  syncOrder();
  if (orderTag()) pos_ = locate();
  return n;
}

// Throws when there is no current row, while recall() quietly does nothing. The pointer stays on
// the marked row until the next move.
void Cursor::remove() {
  current();
  flushBuffer();
  markDeleted(true);
}

void Cursor::recall() {
  if (!recValid_) return;
  flushBuffer();
  markDeleted(false);
}

void Cursor::markDeleted(bool deleted) {
  bool release = lockForWrite();
  try {
    table_->setDeleted(recno_, deleted);
  } catch (...) {
    if (release) unlock(recno_);
    throw;
  }
  if (release) unlock(recno_);
  load(recno_);
}

bool Cursor::rlock() { return !eof_ && rlock(recno_); }

bool Cursor::rlock(uint32_t recno) { return rlock(std::vector<uint32_t>{recno}); }

// Record locks share one hold on the file-lock byte, counted by fileShare_, which keeps another
// user's flock() out. If 3 is free and 5 is taken elsewhere, asking for both locks 3, fails on 5,
// and releases 3 and the shared byte again.
bool Cursor::rlock(const std::vector<uint32_t>& recnos) {
  // The whole file is already held, so only the bookkeeping changes; unlock() takes the matching
  // short path.
  if (fileLocked_ || table_->mode() == OpenMode::Exclusive) {
    locked_.insert(recnos.begin(), recnos.end());
    return true;
  }
  std::vector<uint32_t> taken;
  for (uint32_t r : recnos) {
    if (locked_.count(r)) continue;
    if (fileShare_ == 0 && !locks::lock(table_->fd(), locks::kFileLockByte, locks::Kind::Shared)) break;
    if (!locks::lock(table_->fd(), locks::kRecordBase + r, locks::Kind::Exclusive)) {
      if (fileShare_ == 0) locks::unlock(table_->fd(), locks::kFileLockByte);
      break;
    }
    ++fileShare_;
    locked_.insert(r);
    taken.push_back(r);
    if (Transactions::instance().level() > 0) txLocked_.insert(r);
  }
  for (uint32_t r : recnos)
    if (!locked_.count(r)) {
      // Only locks won in this call are undone; those held earlier stay.
      for (uint32_t t : taken) unlock(t);
      return false;
    }
  return true;
}

void Cursor::unlock(uint32_t recno) {
  txLocked_.erase(recno);
  if (!locked_.erase(recno)) return;
  if (fileLocked_ || table_->mode() == OpenMode::Exclusive) return;
  locks::unlock(table_->fd(), locks::kRecordBase + recno);
  if (--fileShare_ == 0) locks::unlock(table_->fd(), locks::kFileLockByte);
}

void Cursor::unlockAll() {
  // Copied because unlock() erases from locked_ during the loop.
  std::vector<uint32_t> all(locked_.begin(), locked_.end());
  for (uint32_t r : all) unlock(r);
  if (fileLocked_) {
    fileLocked_ = false;
    locks::unlock(table_->fd(), locks::kFileLockByte);
  }
}

bool Cursor::flock() {
  if (fileLocked_ || table_->mode() == OpenMode::Exclusive) return fileLocked_ = true;
  if (!locks::lock(table_->fd(), locks::kFileLockByte, locks::Kind::Exclusive)) return false;
  fileLocked_ = true;
  // Marks the lock for release in transactionEnded().
  txFileLock_ = Transactions::instance().level() > 0;
  return true;
}

// The child is not owned, so it must outlive the relation or clearRelations() must come first. It
// needs an order set, since seekBytes() throws without one. It must not relate back to this
// cursor, as moves cascade.
void Cursor::setRelation(const QString& keyExpression, Cursor* child) {
  relations_.push_back({std::make_unique<KeyExpr>(keyExpression, *table_), child});
  moved();
}

void Cursor::pack() {
  flushBuffer();
  table_->pack();
  // Tag entries point to record numbers, which packing shifts, so both kinds of index are rebuilt
  // before goTop() uses them.
  tags_->reindex();
  if (index_) index_->build(*table_);
  goTop();
}

void Cursor::zap() {
  table_->zap();
  tags_->reindex();
  if (index_) index_->build(*table_);
  goTop();
}

}  // namespace orve::engine
