/*
 * Packs folder trees into ZIP archives, unpacks them, and checks beforehand that the files of a
 * tree can be had for writing. A backup goes from `add_zip` to `zipFolderReplacing`, which has
 * `zipFolder` fill a temporary file beside the target and renames it over the target at the end,
 * so a failed run leaves the previous archive in place. `Adder` does the recursive walk, and
 * `taken` applies the same filter there and in `checkTree`. Failure texts gather in one shared
 * string read through `lastError`, while `hooks` holds the replaceable links to locks, progress
 * window and disk space.
 */
#include "maintenance/backup/archiving.h"

#include "maintenance/zip/cls_zip.h"
#include "platform/core/filelock.h"
#include "platform/core/paths.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace orve::backup {
namespace {

const QString kBr = QStringLiteral("\n");
// Shared by every call here, so a later failure overwrites an earlier text. The entry points
// `add_zip`, `zip_one`, `ext_zip` and `dirall` clear it first; `zipFolder` and
// `zipFolderReplacing` do not, so read it only after a result that reports failure.
QString g_lastError;

using paths::withSlash;

// `taken` compares upper-cased file names with these lists, so an entry left in lower case would
// match nothing.
QStringList upper(const QStringList& list) {
  QStringList out;
  for (const QString& s : list) out << s.trimmed().toUpper();
  return out;
}

// One folder's listing: hidden, system and read-only items included, "." and ".." passed
// over, in name order so that archives come out the same on every run.
QFileInfoList listing(const QString& dir) {
  return QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                 QDir::Name);
}

// Depth 1 is the top folder. An empty `yes_dir` takes everything, even when `yes_ext` is filled.
// Otherwise folder names are tested at depth 1 alone, and extensions at every depth: with
// `yes_dir` {ISPOL} and `yes_ext` {DBF}, ISPOL and ISPOL\sub are entered, a top folder Copy is
// passed over, and td01.dbf is taken at any level.
bool taken(const QFileInfo& fi, int depth, const ArchiveFilter& f) {
  if (f.yes_dir.isEmpty()) return true;
  if (fi.isDir()) return depth > 1 || f.yes_dir.contains(fi.fileName().toUpper());
  return f.yes_ext.isEmpty() || f.yes_ext.contains(fi.suffix().toUpper());
}

// A symbolic link to a folder is not walked into: a link back up the tree would never end.
bool walkable(const QFileInfo& fi) { return fi.isDir() && !fi.isSymLink(); }

// Sums the whole tree without applying an ArchiveFilter. Folder links add nothing, while a link to
// a file counts with its target's size.
qint64 GetSizeDir(const QString& dir) {
  qint64 total = 0;
  for (const QFileInfo& fi : listing(dir)) {
    if (walkable(fi)) total += GetSizeDir(fi.filePath());
    else if (fi.isFile()) total += fi.size();
  }
  return total;
}

// The entry information of a file or folder: its modification time and its DOS attributes
// (folder 16, file 32, read-only 1 when the owner may not write; never hidden or system).
zip::EntryInfo fGetZipFileInfo(const QFileInfo& fi) {
  quint32 a = fi.isDir() ? 16u : 32u;
  if (!(fi.permissions() & QFileDevice::WriteOwner)) a |= 1u;
  return {fi.lastModified(), a};
}

// State of one walk over a tree. The archive, filter and view are borrowed and must outlive it;
// `view` may be null, and `done` keeps growing across the recursion so that progress covers the
// whole tree.
struct Adder {
  zip::cls_zip& z;
  const ArchiveFilter& filter;
  zip::ZipProgressView* view;
  QStringList skip;  // real paths never archived (the archive being written)
  qint64 total = 0;
  qint64 done = 0;

  // Adds each folder's own entry before its contents, with an empty source path, then recurses
  // with the name extended by a backslash, giving entries such as "ISPOL\sub\x.dbf". Any result
  // but Complete ends all levels at once.
  ZipResult pZipFiles(const QString& dir, const QString& prefix, int zip_dir_level) {
    for (const QFileInfo& fi : listing(dir)) {
      // The skip test compares whole absolute paths exactly, so an entry must be spelled as
      // `absoluteFilePath` gives it.
      if (!taken(fi, zip_dir_level, filter) || skip.contains(fi.absoluteFilePath())) continue;
      if (fi.isSymLink() && fi.isDir()) continue;
      // A link to a file outside the installation is not followed into the archive.
      if (fi.isSymLink() && !paths::insideInstallation(fi.absoluteFilePath())) continue;
      QString rel = prefix + fi.fileName();
      bool folder = fi.isDir();
      bool ok = z.addEntry(rel, folder ? QString() : fi.absoluteFilePath(), fGetZipFileInfo(fi),
                           [&](qint64 n) {
                             done += n;
                             if (view) {
                               view->say(done, total);
                               view->setText(QStringLiteral("Добавление в архив файла: ") + rel);
                             }
                           });
      if (!ok) {
        g_lastError = z.lastMessage();
        return ZipResult::Failed;
      }
      // Asked after the entry has been added, so a stopped archive still holds that last entry.
      if (view && view->stopRequested()) return ZipResult::Stopped;
      if (folder) {
        ZipResult r = pZipFiles(fi.absoluteFilePath(), rel + QLatin1Char('\\'), zip_dir_level + 1);
        if (r != ZipResult::Complete) return r;
      }
    }
    return ZipResult::Complete;
  }
};

// The temporary archive beside `realPath` ("." + its name + "." + six characters), made
// exclusively and held on its "opened" byte while it is written: a hold that can be had
// belongs to a write that was killed (`removeAbandonedTemps`).
class HeldTemp {
 public:
  // Any failure leaves `path_` empty, which is how the caller learns of it. The file lies in the
  // target's own folder because a rename cannot cross file systems.
  explicit HeldTemp(const QString& realPath) {
    QFileInfo fi(realPath);
    QTemporaryFile t(fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".XXXXXX"));
    // The file has to outlive `t`, which serves only to pick an unused name and create it.
    t.setAutoRemove(false);
    if (!t.open()) return;
    path_ = t.fileName();
    t.close();
    // Reopened as a plain descriptor that the lock can be placed on and that stays open until the
    // destructor.
    fd_ = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0 || !locks::tryLock(fd_, locks::kOpenByte, locks::Kind::Exclusive)) {
      QFile::remove(path_);
      path_.clear();
    }
  }
  ~HeldTemp() {
    if (fd_ >= 0) ::close(fd_);  // the name is gone (renamed or removed) before the hold
  }
  HeldTemp(const HeldTemp&) = delete;
  HeldTemp& operator=(const HeldTemp&) = delete;
  const QString& path() const { return path_; }

 private:
  QString path_;
  int fd_ = -1;
};

// The temporary archives a killed backup left in `realFolder`.
void removeAbandonedTemps(const QString& realFolder) {
  // Matches ".base.zip.Ab12Cd" but not the finished "base.zip", which lacks both the leading dot
  // and the six-character tail.
  static const QRegularExpression temp(QStringLiteral("^\\..+\\.zip\\.[A-Za-z0-9]{6}$"),
                                       QRegularExpression::CaseInsensitiveOption);
  removeAbandoned(realFolder, temp);
}

// POSIX rename swaps the name in one step, so anyone opening the target finds either the old
// archive or the complete new one.
bool replaceFile(const QString& from, const QString& to) {
  return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// May return null, either from the hook or because none is set; the run then goes on without a
// window.
std::unique_ptr<zip::ZipProgressView> makeWindow() {
  if (hooks().progressWindow) return hooks().progressWindow();
  return nullptr;
}

// The alert sink passes the title first, whereas `message` takes the text first.
void showStop(const QString& title, const QString& text) { ui::interaction().message(text, title, ui::Icon::Critical); }

// The owner's write bit is tested apart from `open`, since a privileged process can open a
// read-only file for writing. O_NONBLOCK keeps the probe from waiting on a special file.
bool fileFree(const QFileInfo& fi) {
  if (!(fi.permissions() & QFileDevice::WriteOwner)) return false;  // read-only: cannot be had for writing
  int fd = ::open(QFile::encodeName(fi.absoluteFilePath()).constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  ::close(fd);
  // With no `heldByOther` hook set, a file that opened counts as free.
  return !(hooks().heldByOther && hooks().heldByOther(fi.absoluteFilePath()));
}

// `realDir` is the path on disk and `shown` the backslash form for messages; both grow together on
// the way down. The first busy file is reported where it is found, and the callers up the
// recursion just return false, so the user sees one message.
bool checkTree(const QString& realDir, const QString& shown, int depth, const ArchiveFilter& f) {
  for (const QFileInfo& fi : listing(realDir)) {
    if (!taken(fi, depth, f)) continue;
    QString path = shown + fi.fileName();
    if (walkable(fi)) {
      if (!checkTree(fi.absoluteFilePath(), path + QLatin1Char('\\'), depth + 1, f)) return false;
    } else if (!fileFree(fi)) {
      g_lastError = QStringLiteral("Один из файлов(") + paths::shown(path) + QStringLiteral(")") + kBr +
                    QStringLiteral("открыт с другой рабочей cтанции") + kBr +
                    QStringLiteral("создание резервной копии НЕВОЗМОЖНО! ");
      ui::interaction().message(g_lastError);
      return false;
    }
    ui::interaction().wait(QStringLiteral("Проверка файла") + paths::shown(path) + QStringLiteral("на возможность доступа "), 0, true);
  }
  return true;
}

}  // namespace

int removeAbandoned(const QString& realFolder, const QRegularExpression& names) {
  int removed = 0;
  const QDir dir(realFolder);
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    if (!names.match(name).hasMatch()) continue;
    const QString path = dir.filePath(name);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    // The lock comes first: a running writer still holds this byte, so its file fails the test and
    // is never removed. Files that cannot be opened or locked are left and not counted.
    if (locks::tryLock(fd, locks::kOpenByte, locks::Kind::Exclusive) && QFile::remove(path)) ++removed;
    ::close(fd);
  }
  return removed;
}

// Returned by reference, so an assignment to a member replaces that hook for the whole process.
// The initializers are positional and must follow the member order of `Hooks`.
Hooks& hooks() {
  static Hooks h{
      [](const QString& real) { return locks::inUse(real); },
      []() -> std::unique_ptr<zip::ZipProgressView> {
        // A widget needs a QApplication; under a plain QCoreApplication, or with no application
        // object, there is no progress window.
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) return std::make_unique<zip::ZipWindow>();
        return nullptr;
      },
      QString(),
      [](const QString& folder) { return QStorageInfo(folder).bytesAvailable(); },
      [] { shell::WorkAreas::session().closeAll(); }};
  return h;
}

QString lastError() { return g_lastError; }

ArchiveFilter databaseFilter() {
  // The table engine keeps a table's tags in its .otx file and the records changed since in its
  // .olg log, where the filter's .cdx stands for another engine's index: without them a
  // restored database would open with its tags rebuilt from nothing.
  return {{QStringLiteral("PLATPOR"), QStringLiteral("ISPOL")},
          {QStringLiteral("DBC"), QStringLiteral("DCX"), QStringLiteral("DCT"), QStringLiteral("DBF"),
           QStringLiteral("FPT"), QStringLiteral("CDX"), QStringLiteral("OTX"), QStringLiteral("OLG"), QStringLiteral("MEM")}};
}

// Writes straight into `realArchive`, so a failed or stopped run can leave a partial file there;
// `zipFolderReplacing` hands it a temporary name for that reason.
ZipResult zipFolder(const QString& realFolder, const QString& realArchive, const ArchiveFilter& filter,
                    zip::ZipProgressView* view, const QStringList& skip) {
  ArchiveFilter f{upper(filter.yes_dir), upper(filter.yes_ext)};
  if (!QFileInfo(realFolder).isDir()) {
    g_lastError = QStringLiteral("Папка ") + realFolder + kBr + QStringLiteral("не существует!");
    return ZipResult::Failed;
  }
  zip::cls_zip z;
  if (!z.zipopen(realArchive, true)) {
    g_lastError = z.lastMessage() + QStringLiteral(" ") + realArchive;
    return ZipResult::Failed;
  }
  Adder adder{z, f, view, skip};
  for (const QString& s : skip) adder.skip << QFileInfo(s).absoluteFilePath();
  // The archive may lie inside the folder being packed, and without this the walk would try to add
  // the file it is writing.
  adder.skip << QFileInfo(realArchive).absoluteFilePath();
  adder.total = GetSizeDir(realFolder);
  ZipResult r = adder.pZipFiles(realFolder, QString(), 1);
  // `zipclose` stands first so that it runs whatever the walk returned. Its error is recorded only
  // when the walk had not failed already, which keeps the earlier message.
  if (!z.zipclose() && r != ZipResult::Failed) {
    g_lastError = z.lastMessage();
    r = ZipResult::Failed;
  }
  return r;
}

ZipResult zipFolderReplacing(const QString& realFolder, const QString& realArchive, const ArchiveFilter& filter,
                             zip::ZipProgressView* view, bool keepStopped) {
  // Leftovers go before this run's own temporary file exists.
  removeAbandonedTemps(QFileInfo(realArchive).absolutePath());
  // Lives to the end of the function, so the hold lasts until the file has been renamed or
  // removed.
  const HeldTemp held(realArchive);
  const QString temp = held.path();
  if (temp.isEmpty()) {
    g_lastError = QStringLiteral("Ошибка создания ZIP-файла! ") + realArchive;
    return ZipResult::Failed;
  }
  // The previous archive is skipped too, or each backup kept inside the folder would contain the
  // one before it.
  ZipResult r = zipFolder(realFolder, temp, filter, view, {realArchive});
  // A stopped run replaces the old archive only if the caller asked for that; otherwise the
  // temporary file is deleted and the old archive stays.
  if (r == ZipResult::Complete || (r == ZipResult::Stopped && keepStopped)) {
    if (!replaceFile(temp, realArchive)) {
      QFile::remove(temp);
      g_lastError = QStringLiteral("Ошибка создания ZIP-файла! ") + realArchive;
      return ZipResult::Failed;
    }
    return r;
  }
  QFile::remove(temp);
  return r;
}

// `folder` and `archive` are also outputs: they receive the user's choices, the added extension
// and, for drive A:, the temporary name. A cancelled dialog returns Stopped with no error text.
ZipResult add_zip(int /*kind: always a folder tree*/, QString& folder, QString& archive, const QStringList& yes_dir,
                  const QStringList& yes_ext) {
  g_lastError.clear();
  ArchiveFilter filter{upper(yes_dir), upper(yes_ext)};
  if (folder.isEmpty()) {
    folder = ui::interaction().folderName(QStringLiteral("Добавить в архив директорию"));
    if (folder.isEmpty()) return ZipResult::Stopped;
    folder = withSlash(folder);
  }
  if (archive.isEmpty()) {
    archive = ui::interaction().saveFileName(QStringLiteral("Сохранить архив как.."), QStringLiteral("myzip.zip"),
                                             QStringLiteral("zip"));
    if (archive.isEmpty()) return ZipResult::Stopped;
  }
  // "base" becomes "base.ZIP" and "base.dat" becomes "base.dat.ZIP", while "base.Zip" stays as it
  // is.
  if (!archive.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive)) archive += QStringLiteral(".ZIP");

  QString floppyTarget;
  // An archive for the diskette is first built whole in the temporary folder, and `floppySplit`
  // then carries it to the saved A: name.
  if (archive.left(2).toUpper() == QStringLiteral("A:")) {
    if (!paths::driveAssigned(QLatin1Char('A'))) {
      g_lastError = QStringLiteral("Дисковод A: не назначен.");
      ui::interaction().message(g_lastError, QString(), ui::Icon::Critical);
      return ZipResult::Failed;
    }
    QTemporaryFile t(QDir::tempPath() + QStringLiteral("/orveXXXXXX.zip"));
    t.setAutoRemove(false);
    if (!t.open()) {
      g_lastError = QStringLiteral("Ошибка создания ZIP-файла!");
      return ZipResult::Failed;
    }
    floppyTarget = archive;
    archive = t.fileName();
  }

  std::unique_ptr<zip::ZipProgressView> view = makeWindow();
  ZipResult r = zipFolderReplacing(paths::resolve(folder), paths::resolve(archive), filter, view.get(), true);
  // The progress window is destroyed before `floppySplit` starts.
  view.reset();
  if (floppyTarget.isEmpty() || r != ZipResult::Complete) return r;
  return floppySplit(paths::resolve(archive), floppyTarget);
}

bool zip_one(QString file, QString archive) {
  g_lastError.clear();
  if (file.isEmpty()) {
    file = ui::interaction().openFileName(QStringLiteral("Добавить в архив файл.."), QString());
    if (file.isEmpty()) return false;
  }
  if (archive.isEmpty()) {
    archive = ui::interaction().saveFileName(QStringLiteral("Сохранить архив как.."), QStringLiteral("myzip.zip"),
                                             QStringLiteral("zip"));
    if (archive.isEmpty()) return false;
  }
  zip::cls_zip fz;
  fz.setAlertSink(showStop);
  bool ok = fz.zipopen(archive) && fz.zipfile(file);
  // `zipclose` is the left operand so that it runs even after a failed open or add, and a failure
  // to close also makes the result false.
  ok = fz.zipclose() && ok;
  if (!ok) g_lastError = fz.lastMessage();
  return ok;
}

// Paths picked in the dialogs are written back to the caller's arguments; cancelling either one
// returns false with an empty `lastError`.
bool ext_zip(QString& archive, QString& folder) {
  g_lastError.clear();
  if (archive.isEmpty()) {
    archive = ui::interaction().openFileName(QStringLiteral("Выбор архива для распаковки.."), QString(),
                                             QStringLiteral("zip"));
    if (archive.isEmpty()) return false;
  }
  if (folder.isEmpty()) {
    folder = ui::interaction().folderName(QStringLiteral("Распаковать архив в  директорию"));
    if (folder.isEmpty()) return false;
  }
  zip::cls_zip fz;
  fz.setAlertSink(showStop);
  fz.includepath = true;
  std::unique_ptr<zip::ZipProgressView> view = makeWindow();
  fz.setProgress(view.get());
  bool ok = fz.unzip(archive, folder);
  if (!ok) g_lastError = fz.lastMessage();
  return ok;
}

// Returns true when no file passing the filter is busy, which includes an empty folder. The walk
// starts at depth 1, as in `zipFolder`, so that the same top folders are chosen.
bool dirall(const QString& folder, const ArchiveFilter& filter) {
  g_lastError.clear();
  ArchiveFilter f{upper(filter.yes_dir), upper(filter.yes_ext)};
  return checkTree(paths::resolve(folder), withSlash(folder), 1, f);
}

}  // namespace orve::backup
