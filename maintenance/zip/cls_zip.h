// The ZIP component: the object through which both programs' routines write, unpack and list
// ZIP archives, over the ZIP layer (platform/zip), reporting to the user instead of throwing.
//
// Names inside the archive are code page 866 with the UTF-8 flag clear, as the DOS and Windows
// ZIP programs of the finance bodies expect; every name is converted on its way in and out.
//
// Writing: zipopen(), then zipfile() (or addEntry()) per file, then zipclose(). An entry whose
// source cannot be read is not written and the call fails. Unpacking: unzip() reads every name
// first and refuses the whole archive when one of them could reach outside the destination
// (absolute, "..", a drive that is not just dropped); then each entry is written to a
// temporary file beside its target and renamed over the target only when its data and
// checksum were read whole, so a damaged archive never replaces a good file. What an archive
// unpacks to is bounded by a multiple of its own size and by the free space of the destination.
//
// Messages go to the alert sink (a stop box titled `alertheader` in the program); the last one
// is kept in lastMessage() for the caller and for tests.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "platform/zip/archive.h"

namespace orve::zip {

class ZipProgressView;

// One row of a listing.
struct ZipRow {
  QString name;       // as stored, converted from cp866
  qint64 size = 0;    // uncompressed
  QDate date;
  QString time;       // "hh:mm:ss"
  int attributes = 0; // low 16 bits of the external attributes (DOS bits in our archives)
  qint64 csize = 0;   // compressed
  int hour = 0, minute = 0, second = 0;
};

// Date, time and DOS attributes of an entry (folder 16, file 32, read-only 1).
struct EntryInfo {
  QDateTime modified;  // local time; an invalid one writes zeros
  quint32 attributes = 0;
};

using AlertSink = std::function<void(const QString& title, const QString& text)>;

class cls_zip {
 public:
  cls_zip();
  ~cls_zip();
  cls_zip(const cls_zip&) = delete;
  cls_zip& operator=(const cls_zip&) = delete;

  // The library is linked in: these two stay as the callers know them and do nothing.
  QString dllname;
  bool cleardlls = false;

  bool includepath = false;
  QString zipfilename;                         // archive open for writing
  QString alertheader = QStringLiteral("cls_zip");
  bool lerror = false;
  bool alertreplacingfile = true;              // not consulted: unpacking always replaces
  qint64 all_size = 0;                         // total of the last listing
  std::vector<ZipRow> azip;                    // rows of the last listing
  QString str_fil;                             // names of the last stamping listing

  bool zipid() const { return writer_ != nullptr; }

  void setAlertSink(AlertSink sink) { alert_ = std::move(sink); }
  // Progress window of the caller (not owned); nullptr for none.
  void setProgress(ZipProgressView* view) { progress_ = view; }
  QString lastMessage() const { return lastMessage_; }

  // Opens `archive` for writing: a new archive, or the existing one with new entries after its
  // own; with `replace` always a new archive over whatever file is there.
  bool zipopen(const QString& archive, bool replace = false);
  // Adds a file: named by its path as given with `includepath`, else by its file name;
  // no date or attributes.
  bool zipfile(const QString& file);
  // Adds an entry `entryName` from the real file `realPath` (an empty path: a folder entry
  // without data). `onBlock` is told the length of each block written.
  bool addEntry(const QString& entryName, const QString& realPath, const EntryInfo& info,
                const std::function<void(qint64)>& onBlock = {});
  // Finishes the archive; false when it could not be written whole.
  bool zipclose();
  // zipopen + zipfile + zipclose. An empty archive path: the file's path with ".zip".
  bool ziponefile(const QString& file, const QString& archive = QString());

  // Unpacks every entry of `archive` below `folder` (created when missing).
  bool unzip(const QString& archive, const QString& folder);

  // Lists the entries into azip and all_size; false when the archive cannot be read.
  bool zip_list(const QString& archive);
  // Stamps each file unpacked beside the archive with its entry's date and time, names in str_fil.
  bool zip_list_m(const QString& archive);
  // The archive key of the main program's executable among the entries: date digits, hour
  // less 6, ":", minute, name ("2012030308:05Orvefin.EXE"); empty when there is none.
  QString zip_list_m(const QString& archive, bool findExecutable);

  // The archive key for an entry made at `when` with the name `name`.
  static QString archiveKey(const QDateTime& when, const QString& name);

 private:
  void alert(const QString& text);
  bool fail(const QString& text) {
    alert(text);
    return false;
  }
  QString damaged(const QString& archive) const;
  QString tooBig(const QString& archive, int64_t limit) const;
  bool listInto(const QString& archive, const std::function<bool(const ZipRow&)>& onRow);
  enum class Unpacked { Ok, Damaged, NotWritten, TooBig };
  Unpacked unpackEntry(const ZipReader& archive, const ZipEntry& entry, const QString& target, const QString& shownName);

  std::unique_ptr<ZipWriter> writer_;
  AlertSink alert_;
  ZipProgressView* progress_ = nullptr;
  QString lastMessage_;
};

// Sets the modification time of a real path (file or folder); false when it cannot be set.
bool setModified(const QString& realPath, const QDateTime& when);

}  // namespace orve::zip
