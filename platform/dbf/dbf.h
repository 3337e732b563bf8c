// dBASE-format tables: dBASE III/IV, FoxPro 2 and the extended format with the container
// back-link (version bytes 0x30, 0x31, 0x32), with memo files (.fpt, and .dbt for reading).
//
// On disk: a 32-byte header (version, date of last update, record count, header and record
// length, table flags, code page), 32-byte field descriptors, 0x0D, the 263-byte back-link
// area in the extended format, then fixed-length records (a deletion mark ' ' or '*' and the
// fields), then 0x1A. Text is in the code page the header names on disk (cp1251 in our own
// tables) and QString in memory; numbers are exact decimals.
//
// Write order keeps a reader in another process safe: a new record is written first and the
// record count in the header last, so a reader never sees a count beyond the data.
// Record numbers are 1-based, as the platform counts them.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/value.h"

namespace orve {

struct DbfField {
  QString name;     // up to 10 characters; cp1251 on disk, Cyrillic allowed
  char type = 'C';  // C N F D L M I B T Y G (and '0' for the hidden null-flags field)
  int width = 0;
  int decimals = 0;
  uint8_t flags = 0;  // 0x01 system (hidden), 0x02 may be null, 0x04 binary
  int offset = 0;     // position in the record (the deletion mark is at 0)

  static constexpr int kWidestNumber = 20;  // the widest N or F field a table holds

  static DbfField C(const QString& n, int w) { return {n, 'C', w, 0}; }
  static DbfField N(const QString& n, int w, int d = 0) { return {n, 'N', w, d}; }
  static DbfField D(const QString& n) { return {n, 'D', 8, 0}; }
  static DbfField L(const QString& n) { return {n, 'L', 1, 0}; }
  static DbfField M(const QString& n) { return {n, 'M', 4, 0}; }
  static DbfField I(const QString& n) { return {n, 'I', 4, 0}; }
  bool hidden() const { return (flags & 0x01) != 0; }
};

enum class DbfFormat : uint8_t {
  Dbase3 = 0x03,
  Dbase3Memo = 0x83,
  Dbase4Memo = 0x8B,
  FoxPro2Memo = 0xF5,
  FoxPro = 0x30,  // the extended format with the back-link area; what we write
  FoxProAutoinc = 0x31,
  FoxProVarchar = 0x32,
};

struct DbfCreateOptions {
  DbfFormat format = DbfFormat::FoxPro;
  uint8_t codePage = 0xC9;  // Windows 1251
  // The code page of the texts where the byte leaves it to a `.cpg` file (0x57): given, or
  // else the one the `.cpg` beside the new table names (1251 without one), as an open reads it.
  std::optional<CodePage> textCodePage;
  QString backlink;         // path of the owning container, empty for a free table
  int memoBlockSize = 64;
  // Field names kept as given (work tables whose names a browse shows as headings); otherwise
  // they are stored in capitals. Look-ups ignore the case either way.
  bool keepNameCase = false;
};

enum class OpenMode { Shared, Exclusive, ReadOnly };

// Another workstation holds the file (it cannot be opened exclusively, or it is held exclusively).
class FileInUse : public Error {
 public:
  using Error::Error;
};

// The file is no table: its header or field descriptors are not those of a table.
class NotATable : public Error {
 public:
  using Error::Error;
};

// Sees every write before it reaches the disk: the transaction journal saves the old bytes,
// the change log of the tags learns which record changed.
class DbfWriteHook {
 public:
  virtual ~DbfWriteHook() = default;
  // `data` holds the `len` bytes about to be written at `pos`.
  virtual void beforeWrite(int fd, const QString& file, int64_t pos, int64_t len, const char* data) = 0;
  virtual void recordWritten(uint32_t recno) = 0;
  // True while locks taken for a write must be kept (inside a transaction).
  virtual bool holdLocks() const { return false; }
  // The transaction is over (committed or rolled back): locks kept for it may go.
  virtual void transactionEnded() {}
};

class DbfTable;

// One record: its bytes plus memo texts assigned since it was read.
class DbfRecord {
 public:
  DbfRecord() = default;
  bool deleted() const { return !raw_.isEmpty() && raw_[0] == '*'; }
  void setDeleted(bool d) { raw_[0] = d ? '*' : ' '; }
  Value get(int field) const;
  Value get(const QString& name) const;
  void set(int field, const Value& v);
  void set(const QString& name, const Value& v);
  // A field's bytes as they stand, from a field of the same type, width and code page elsewhere.
  void setBytes(int field, std::string_view bytes);
  // Fast typed readers for scans (no Value built).
  QString text(int field) const;
  Decimal number(int field) const;
  QDate date(int field) const;
  const QByteArray& raw() const { return raw_; }
  uint32_t recno() const { return recno_; }
  const DbfTable* table() const { return table_; }

 private:
  friend class DbfTable;
  friend class RecordBytes;
  const DbfTable* table_ = nullptr;
  QByteArray raw_;
  uint32_t recno_ = 0;
  std::vector<std::pair<int, QByteArray>> memos_;  // pending memo contents by field
};

// One record as a byte scan reads it: its bytes where the scan read them, valid only during the
// call that gets them (record() gives a DbfRecord of its own, for the typed readers or to keep).
class RecordBytes {
 public:
  const char* data() const { return p_; }
  bool deleted() const { return p_[0] == '*'; }
  uint32_t recno() const { return recno_; }
  const DbfTable* table() const { return table_; }
  DbfRecord record() const;

 private:
  friend class DbfTable;
  const DbfTable* table_ = nullptr;
  const char* p_ = nullptr;
  uint32_t recno_ = 0;
};

class DbfTable {
 public:
  static std::unique_ptr<DbfTable> open(const QString& realPath, OpenMode mode = OpenMode::Shared);
  static std::unique_ptr<DbfTable> create(const QString& realPath, std::vector<DbfField> fields,
                                          const DbfCreateOptions& options = {});
  ~DbfTable();
  DbfTable(const DbfTable&) = delete;
  DbfTable& operator=(const DbfTable&) = delete;

  QString path() const { return path_; }
  OpenMode mode() const { return mode_; }
  uint8_t version() const { return version_; }
  uint8_t codePage() const { return codePage_; }
  // The code page of the table's texts, from its code-page byte: 0xC9, 0x03 and an unmarked 0
  // are Windows 1251 (0x03, "Windows ANSI", marks Russian data here), 0x65 and 0x26 DOS 866,
  // 0x01 DOS 437, 0x02 DOS 850, 0x64 DOS 852, 0x66 DOS 865; 0x57 ("ANSI, see the .cpg file")
  // takes the code page the `.cpg` file beside the table names, 1251 without one. Texts are read
  // and written in it; the byte itself is never rewritten. Tables we create are 1251 unless told
  // otherwise.
  CodePage textCodePage() const { return textCp_; }
  // nullopt for a byte that names no code page we read (0x57 without a file: 1251).
  static std::optional<CodePage> codePageOfByte(uint8_t b);
  // The same for the table at `realPath`: 0x57 reads its `.cpg` file; nullopt, with `named` set
  // to what the file says, when that names no code page we read.
  static std::optional<CodePage> codePageAt(uint8_t b, const QString& realPath, QString* named = nullptr);
  // The byte that names `cp` by itself (0xC9 for 1251, 0x65 for 866, 0x01 …).
  static uint8_t byteOfCodePage(CodePage cp);
  QString backlink() const { return backlink_; }
  void setBacklink(const QString& container);
  bool extendedFormat() const;  // has the back-link area
  int headerLength() const { return headerLength_; }
  int recordLength() const { return recordLength_; }
  QString memoPath() const { return memoPath_; }

  // Visible fields (the hidden null-flags field is left out).
  const std::vector<DbfField>& fields() const { return fields_; }
  int fieldCount() const { return static_cast<int>(fields_.size()); }
  // A number outside the visible fields (a table whose only field is the hidden one has none) is
  // an orve::Error naming the file, as every other fault of a planted table is.
  const DbfField& field(int i) const;
  int fieldIndex(const QString& name) const;  // without regard to case; -1 when absent
  int requireField(const QString& name) const;

  // The record count as the file has it now (re-read in shared mode: another
  // workstation may have appended); under a consistent view, the count the view began with.
  uint32_t recordCount();
  // Forgets cached blocks so that rows changed by another process are read anew.
  void refresh();

  DbfRecord read(uint32_t recno);
  Value value(uint32_t recno, int field) { return read(recno).get(field); }
  bool isDeleted(uint32_t recno);
  void setDeleted(uint32_t recno, bool deleted);
  void write(const DbfRecord& rec);  // to rec.recno()
  // Writes records given in ascending order of their numbers; each run of consecutive numbers
  // goes to the file in few large writes (inside a transaction: few journal entries and syncs).
  void write(const std::vector<DbfRecord>& recs);
  uint32_t append(const DbfRecord& rec);
  // Appends the records after the last one under one hold of the append region, in writes of
  // at most 1 MB, and counts them in the header once all are on disk (a reader never sees a
  // count beyond the data); returns the number of the first (the count when `recs` is empty).
  uint32_t append(const std::vector<DbfRecord>& recs);
  uint32_t appendBlank();
  DbfRecord blank() const;
  // The file's bytes [pos, pos + len) as this process reads them (under a consistent view, as
  // the view began with them); fewer at the end of the file.
  QByteArray bytes(int64_t pos, int64_t len) const { return readAt(pos, len); }
  // Visits every record in order (deleted ones too); return false from `f` to stop.
  // The record passed is reused between calls. The scan holds a consistent view
  // (readview.h): it never sees part of another workstation's transaction.
  void scan(const std::function<bool(const DbfRecord&)>& f, uint32_t from = 1);
  // The same visit without a copy of each record: `f` sees the bytes where they were read.
  void scanBytes(const std::function<bool(const RecordBytes&)>& f, uint32_t from = 1);

  // Removes the rows marked deleted (the file is rewritten and swapped in, still held
  // exclusively); exclusive use.
  void pack();
  // Removes every row; exclusive use.
  void zap();
  void flush();
  // Makes the table and its memo file durable (fsync); throws when the system cannot.
  void sync();

  // Several hooks may watch one table (the journal of a transaction, the tags' change log).
  void addWriteHook(DbfWriteHook* h) { hooks_.push_back(h); }
  void removeWriteHook(DbfWriteHook* h) { std::erase(hooks_, h); }
  int fd() const { return fd_; }
  // After a rollback restored bytes underneath: forget everything cached.
  void reload();
  // Lets go of the append region kept through a transaction, and tells the hooks (the cursors
  // let go of the record locks they took inside it).
  void releaseTransactionLocks();

  // Memo access for the record class.
  QByteArray readMemo(const char* pointer, const DbfField& f) const;
  bool nullFlag(const QByteArray& raw, int field) const;

 private:
  DbfTable() = default;
  void readHeader();
  void readFields(const QByteArray& hdr);
  void checkWidth(const DbfField& f, bool wide) const;
  void openMemo(bool create);
  void writeCount(uint32_t count);
  // The count in the file now, view or not: what an append counts from.
  uint32_t fileCount() const;
  void touchHeader();
  void encodeMemos(DbfRecord& rec);
  QByteArray readAt(int64_t pos, int64_t len) const;
  // Reads up to `len` bytes at `pos` into `dst`; returns how many the file had.
  int64_t readInto(int64_t pos, int64_t len, char* dst) const;
  void writeAt(int64_t pos, const char* data, int64_t len);
  [[noreturn]] void fail(const QString& message) const;
  [[noreturn]] void damaged(const QString& message) const;  // NotATable
  friend class DbfRecord;

  QString path_;
  OpenMode mode_ = OpenMode::Shared;
  int fd_ = -1;
  int memoFd_ = -1;
  QString memoPath_;
  bool memoDbt_ = false;
  int memoBlock_ = 64;
  uint8_t version_ = 0x30;
  uint8_t codePage_ = 0xC9;
  CodePage textCp_ = CodePage::Cp1251;
  bool textCpGiven_ = false;  // set by create: the code page it was given, not looked up again
  uint8_t tableFlags_ = 0;
  QString backlink_;
  int headerLength_ = 0;
  int recordLength_ = 0;
  uint32_t count_ = 0;
  std::vector<DbfField> fields_;
  std::vector<int> nullBit_;     // bit in the null-flags field per visible field, -1 when none
  int nullFlagsOffset_ = -1;
  int nullFlagsWidth_ = 0;
  bool dirty_ = false;
  bool appendHeld_ = false;
  int logFd_ = -1;  // change log of the tags, when the table has a tag file
  void openChangeLog();
  std::vector<DbfWriteHook*> hooks_;
  void notifyWrite(int fd, const QString& file, int64_t pos, int64_t len, const char* data) {
    for (DbfWriteHook* h : hooks_) h->beforeWrite(fd, file, pos, len, data);
  }
  void notifyRecord(uint32_t recno);
  bool holdingLocks() const {
    for (DbfWriteHook* h : hooks_)
      if (h->holdLocks()) return true;
    return false;
  }
  // Read cache of consecutive records.
  mutable QByteArray cache_;
  mutable uint32_t cacheFirst_ = 0;
  mutable uint32_t cacheCount_ = 0;
};

// Holds a file's "opened" byte exclusively, as an exclusive open of a table does, without
// reading the file: for swapping a new file in under the name of an old one. A missing file is
// held by nobody; a file another workstation has open is refused (FileInUse).
class ExclusiveHold {
 public:
  explicit ExclusiveHold(const QString& path);
  ~ExclusiveHold();
  ExclusiveHold(const ExclusiveHold&) = delete;
  ExclusiveHold& operator=(const ExclusiveHold&) = delete;

 private:
  int fd_ = -1;
};

// Writes a table whole under the temporary name `tmp` (made anew), lets `fill` append its rows,
// syncs it and renames it over `path`, the folder synced after: a failure anywhere removes the
// temporary file and leaves the old table as it was.
void replaceWhole(const QString& path, const QString& tmp, const std::vector<DbfField>& fields,
                  const std::function<void(DbfTable&)>& fill);

// Structure copy, appending by field name, adding and dropping columns. Each one writes a new
// file and swaps it in, so a failure leaves the table as it was.
std::unique_ptr<DbfTable> copyStructure(DbfTable& src, const QString& dstPath);
// Appends every non-deleted row of `src` into `dst` in record order, fields matched by name;
// returns the count. A field of another type or width is converted: a longer text is cut at the
// target's width; a number that does not fit the target throws (naming the target and the
// field); a text goes to a number as its leading numeric value (0 when it holds none), a number
// to a text as its digits, left-aligned; a date to a text as dd/mm/yyyy and back; a logical
// value to a text as "T" or "F" and back. Memo texts are carried.
uint32_t appendFrom(DbfTable& dst, DbfTable& src);
// The value `v` of a field of type `from` as a field of type `to` takes it (the rule above).
Value convertField(const Value& v, const DbfField& from, const DbfField& to);
// Rewrites the table at `path` with one more field (blank in every row).
void addColumn(const QString& path, const DbfField& field);
void dropColumn(const QString& path, const QString& name);
// Copies a table with its memo file (both replaced whole).
void copyTable(const QString& srcPath, const QString& dstPath);

}  // namespace orve
