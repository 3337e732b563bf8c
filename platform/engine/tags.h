// Index tags of a table, kept in a tag file of ours "<name>.otx" beside it, and stand-alone
// single-tag index files. No other program's index format is written.
//
// A tag is a sorted array of (key, record number). The tag file holds every tag of the table
// with the record count and the length of the table's change log at the time it was written.
// Every write of a record by any process appends the record's number to the change log
// "<name>.olg" (platform/dbf does this whenever a tag file exists), so an open tag set brings
// itself up to date before each use by re-keying the records named in the log since it last
// looked. A table changed by a program that keeps no log (its file is newer than both the tag
// file and the log) gets its tags rebuilt on open. The log is emptied when tags are rebuilt
// under exclusive use.
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/engine/keyexpr.h"

namespace orve::engine {

struct TagDef {
  QString name;
  QString expression;
  bool descending = false;
  bool unique = false;  // only the first record of each key shows
};

class Tag {
 public:
  Tag(TagDef def, const DbfTable& table);
  const TagDef& def() const { return def_; }
  const KeyExpr& key() const { return key_; }
  size_t size() const { return recnos_.size(); }
  uint32_t recnoAt(size_t i) const { return recnos_[i]; }
  const char* keyAt(size_t i) const { return keys_.constData() + static_cast<qsizetype>(i) * key_.width(); }
  // First position whose key is >= prefix (compared over the prefix's length).
  size_t lowerBound(const QByteArray& prefix) const;
  // First position whose key is > prefix.
  size_t upperBound(const QByteArray& prefix) const;
  bool keyStartsWith(size_t i, const QByteArray& prefix) const;
  // Position of the entry of a record, or size().
  size_t positionOf(uint32_t recno, const DbfTable& table) const;

  void build(DbfTable& table);
  void markChanged(uint32_t recno) { pending_.push_back(recno); }
  bool hasPending() const { return !pending_.empty(); }
  // Re-keys pending records and drops entries beyond the record count.
  void apply(DbfTable& table);

  QByteArray serialize() const;
  static std::unique_ptr<Tag> deserialize(const QByteArray& data, qsizetype& pos, const DbfTable& table);

 private:
  TagDef def_;
  KeyExpr key_;
  QByteArray keys_;
  std::vector<uint32_t> recnos_;
  std::vector<uint32_t> pending_;
  uint32_t count_ = 0;
};

class TagSet : public DbfWriteHook {
 public:
  // Loads the tags of a table (rebuilding them when the tag file is stale or damaged).
  explicit TagSet(DbfTable& table);
  ~TagSet() override;

  const std::vector<std::unique_ptr<Tag>>& tags() const { return tags_; }
  Tag* find(const QString& name);
  // Adds or replaces a tag and writes the tag file; the table must be open exclusively
  // (other workstations could not log changes for a tag they do not know of).
  Tag& create(const TagDef& def);
  void drop(const QString& name);
  // Rebuilds every tag and empties the change log (exclusive use).
  void reindex();
  // Brings every tag up to date with the change log and the record count.
  void sync();
  // Writes the tag file when it changed.
  void save();

  void beforeWrite(int, const QString&, int64_t, int64_t, const char*) override {}
  void recordWritten(uint32_t recno) override;

  QString tagPath() const { return tagPath_; }

  // Marks the tag file of the table at `tablePath` as out of date whatever the file times say
  // (they are only as fine as the clock's tick), so the next open rebuilds its tags from the
  // table; the definitions are kept. For a table about to be replaced by another file.
  static void markStale(const QString& tablePath);

 private:
  void load();
  // Marks the records the change log names between two of its positions for re-keying; returns
  // how many of its bytes it read (whole entries).
  int64_t markLogged(int64_t from, int64_t to);
  void write();
  DbfTable& table_;
  QString tagPath_, logPath_;
  std::vector<std::unique_ptr<Tag>> tags_;
  int64_t logPos_ = 0;
  uint32_t count_ = 0;
  bool dirty_ = false;
};

// A stand-alone index: one tag saved in its own file (the work tables' "iq" names).
class IndexFile {
 public:
  // Builds the index of `expression` over the table and writes it to `path`.
  static std::shared_ptr<Tag> create(DbfTable& table, const QString& path, const TagDef& def);
  // Reads it back; rebuilt when the table is newer than the file.
  static std::shared_ptr<Tag> open(DbfTable& table, const QString& path);
};

}  // namespace orve::engine
