// The data version installation (see nvers.h).
#include "maintenance/versions/nvers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QSysInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <utime.h>

#include "maintenance/zip/cls_zip.h"
#include "platform/core/codepage.h"
#include "platform/core/filelock.h"
#include "platform/core/fileops.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/interaction.h"
#include "shell/roles.h"
#include "shell/state.h"
#include "workstation/fset.h"
#include "workstation/tables.h"

namespace orve::versions {

using namespace orve::shell;
using namespace orve::workstation;

namespace {

bool isDir(const QString& real) { return QFileInfo(real).isDir(); }

QStringList filesOf(const QString& realDir, const QString& suffix = QString()) {
  QStringList out;
  for (const QFileInfo& fi : QDir(realDir).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
    if (suffix.isEmpty() || fi.suffix().compare(suffix, Qt::CaseInsensitive) == 0) out << fi.absoluteFilePath();
  return out;
}

void eraseFiles(const QString& realDir, const QString& suffix = QString()) {
  for (const QString& f : filesOf(realDir, suffix)) QFile::remove(f);
}

// An unpacker whose messages name the archive as the administrator put it down.
bool unpack(const QString& realArchive, const QString& realFolder, const QString& shownArchive) {
  zip::cls_zip z;
  z.includepath = true;
  z.setAlertSink([&](const QString& title, const QString& text) {
    QString t = text;
    t.replace(realArchive, shownArchive);
    ui::interaction().message(t, title, ui::Icon::Critical);
  });
  return z.unzip(realArchive, realFolder);
}

// A relative path that stays where it is put: no drive, no leading separator, no "..".
bool staysInside(const QString& rel) {
  if (rel.trimmed().isEmpty()) return true;
  if (paths::isAbsoluteStored(rel) || rel.contains(QLatin1Char(':'))) return false;
  for (const QString& part : QString(rel).replace(QLatin1Char('/'), QLatin1Char('\\')).split(QLatin1Char('\\')))
    if (part.trimmed() == QLatin1String("..")) return false;
  return true;
}

// A stored database folder of the session, never empty when a database is known.
QString dbFolder() { return withSlash(puth.get().trimmed()); }

// The claim of a version archive: the archive renamed to a name of this process, opened and
// held under the "opened" lock while it is installed. A claim whose lock anyone can take, and
// that is older than a few minutes, belongs to a workstation that died while installing.
class Claim {
 public:
  ~Claim() {
    if (fd_ >= 0) ::close(fd_);
  }
  const QString& path() const { return path_; }
  // Renames `from` to a claim name; false when another workstation was first.
  bool take(const QString& from, const QString& archive) {
    const QString to = archive + QStringLiteral(".%1-%2.inst").arg(QSysInfo::machineHostName()).arg(QCoreApplication::applicationPid());
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) return false;
    path_ = to;
    fd_ = ::open(QFile::encodeName(to).constData(), O_RDWR | O_CLOEXEC);
    // The held byte tells other workstations the claim is alive; without it the claim's age
    // still keeps them off for five minutes.
    if (fd_ >= 0 && !locks::tryLock(fd_, locks::kOpenByte, locks::Kind::Exclusive)) {
      ::close(fd_);
      fd_ = -1;
    }
    ::utime(QFile::encodeName(to).constData(), nullptr);  // the claim's age
    return true;
  }
  // Takes over a claim left by a workstation that died.
  bool takeOver(const QString& stale, const QString& archive) {
    if (QFileInfo(stale).lastModified().secsTo(QDateTime::currentDateTime()) < kStaleSeconds) return false;
    const int fd = ::open(QFile::encodeName(stale).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    const bool dead = locks::tryLock(fd, locks::kOpenByte, locks::Kind::Exclusive);
    ::close(fd);
    return dead && take(stale, archive);
  }
  // Gives the archive its name back for the administrator.
  void giveBack(const QString& archive) {
    ::rename(QFile::encodeName(path_).constData(), QFile::encodeName(archive).constData());
  }
  void erase() { QFile::remove(path_); }

  static constexpr int kStaleSeconds = 300;

 private:
  QString path_;
  int fd_ = -1;
};

void installVersionArchive(const QString& year) {
  const QString adm = withSlash(grptadm.get().trimmed());
  const QString name = QStringLiteral("F") + year;
  const QString archive = paths::resolveIn(real(adm), name + QStringLiteral(".zip"));
  Claim claim;
  if (QFileInfo(archive).isFile()) {
    if (!claim.take(archive, archive)) return;
  } else {
    bool taken = false;
    const QString pattern = QFileInfo(archive).fileName() + QStringLiteral(".*.inst");
    for (const QFileInfo& fi : QDir(real(adm)).entryInfoList({pattern}, QDir::Files | QDir::Hidden))
      if ((taken = claim.takeOver(fi.absoluteFilePath(), archive))) break;
    if (!taken) return;
  }
  QDir::setCurrent(real(adm));
  const QString yf = yearFolderOf(dbFolder(), year);
  if (!yf.isEmpty()) puth00 = yf;

  const QString unpacked = paths::resolveIn(real(adm), name);
  for (const QString& sub : versionFolders()) {
    const QString d = sub.isEmpty() ? unpacked : paths::resolveIn(unpacked, sub);
    if (isDir(d)) eraseFiles(d);
  }
  if (!unpack(claim.path(), real(adm), adm + name + QStringLiteral(".zip"))) {
    claim.giveBack(archive);
    return;
  }
  claim.erase();
  if (yf.isEmpty()) return;

  const QString target = real(yf);
  QDir::setCurrent(target);
  const QString from = paths::resolveIn(real(adm), name);
  for (const QString& sub : versionFolders()) {
    const QString s = sub.isEmpty() ? from : paths::resolveIn(from, sub);
    const QString t = sub.isEmpty() ? target : paths::resolveIn(target, sub);
    if (!isDir(s) || !isDir(t)) continue;
    for (const QString& f : filesOf(s)) copyOver(f, paths::resolveIn(t, QFileInfo(f).fileName()));
  }
}

}  // namespace

bool newerFile(const QDateTime& a, const QDateTime& b) {
  if (a.date() != b.date()) return a.date() > b.date();
  const QTime ta = a.time(), tb = b.time();
  return ta.hour() * 60 + ta.minute() > tb.hour() * 60 + tb.minute();
}

bool newerFileAt(const QString& realA, const QString& realB) {
  const QFileInfo a(realA), b(realB);
  if (!a.isFile()) return false;
  if (!b.isFile()) return true;
  return newerFile(a.lastModified(), b.lastModified());
}

QString yearFolderOf(const QString& dbFolder, const QString& year) {
  const QString y = year.trimmed();
  if (y.isEmpty()) return QString();
  QStringList parts = QString(dbFolder).replace(QLatin1Char('/'), QLatin1Char('\\')).split(QLatin1Char('\\'));
  while (!parts.isEmpty() && parts.back().isEmpty()) parts.removeLast();
  for (qsizetype i = parts.size() - 1; i >= 1; --i)
    if (parts[i].endsWith(y, Qt::CaseInsensitive)) return parts.mid(0, i + 1).join(QLatin1Char('\\')) + QLatin1Char('\\');
  return QString();
}

const QStringList& versionFolders() {
  static const QStringList f = {
      QStringLiteral("4_grmr\\ispol"), QStringLiteral("4_grmr\\nvers"), QStringLiteral("4_grmr\\platpor"),
      QStringLiteral("4_grmr"),        QStringLiteral("3_mr\\ispol"),   QStringLiteral("3_mr\\nvers"),
      QStringLiteral("3_mr\\platpor"), QStringLiteral("3_mr"),          QStringLiteral("2_grbs\\ispol"),
      QStringLiteral("2_grbs\\nvers"), QStringLiteral("2_grbs\\platpor"), QStringLiteral("2_grbs"),
      QStringLiteral("ispol"),         QStringLiteral("nvers"),         QStringLiteral("platpor"),
      QString()};
  return f;
}

bool copyOver(const QString& from, const QString& to, int* error) {
  const QFileInfo src(from);
  if (!src.isFile()) {
    if (error) *error = ENOENT;
    return false;
  }
  QFile in(from);
  QTemporaryFile out(QFileInfo(to).absolutePath() + QStringLiteral("/.") + QFileInfo(to).fileName() +
                     QStringLiteral(".XXXXXX"));
  auto failed = [&](int e) {
    if (error) *error = e ? e : EIO;
    return false;
  };
  if (!in.open(QIODevice::ReadOnly)) return failed(errno);
  if (!out.open()) return failed(errno);
  while (!in.atEnd()) {
    const QByteArray block = in.read(1 << 16);
    if (block.isEmpty() && in.error() != QFile::NoError) return failed(EIO);
    if (out.write(block) != block.size()) return failed(ENOSPC);
  }
  // The new bytes are on the disk before the name leads to them.
  if (!out.flush() || !fileops::sync(out.handle())) return failed(EIO);
  out.setPermissions(src.permissions());
  out.close();
  struct utimbuf times{src.lastRead().toSecsSinceEpoch(), src.lastModified().toSecsSinceEpoch()};
  ::utime(QFile::encodeName(out.fileName()).constData(), &times);
  // A target that cannot be opened for writing (read-only, or a program that is running) is
  // not renamed over either: the workstation keeps using it as it is.
  if (QFileInfo(to).exists()) {
    const int fd = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return failed(errno);
    ::close(fd);
  }
  if (::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(to).constData()) != 0)
    return failed(errno);
  out.setAutoRemove(false);
  fileops::syncFolder(QFileInfo(to).absolutePath());
  if (error) *error = 0;
  return true;
}

NversHooks& nversHooks() {
  static NversHooks h;
  return h;
}

bool onLocalDisk(const QString& realFolder) {
  if (nversHooks().localDisk) return nversHooks().localDisk(realFolder);
  const QStorageInfo storage(realFolder);
  const QString type = QString::fromLatin1(storage.fileSystemType()).toLower();
  for (const char* net : {"nfs", "cifs", "smb", "fuse", "9p", "afs", "ceph", "glusterfs"})
    if (type.startsWith(QLatin1String(net))) return false;
  // Removable media are mounted below /media or /run/media.
  const QString mount = storage.rootPath();
  if (mount.startsWith(QStringLiteral("/media/")) || mount.startsWith(QStringLiteral("/run/media/"))) return false;
  return !type.isEmpty();
}

void nvers06() {
  const QString year = grgod.get().trimmed();
  if (!grptadm.get().trimmed().isEmpty() && !year.isEmpty()) installVersionArchive(year);

  const QString db = dbFolder();
  if (db == QLatin1String("\\") || db.isEmpty()) return;
  QDir::setCurrent(real(db));
  const QString prog = real(withSlash(dfoxus1.get()));
  const bool adminList = !grptadm.get().trimmed().isEmpty() && !fplanbas.get().trimmed().isEmpty() &&
                         QFileInfo(real(fplanbas.get())).isFile();
  const QString source = adminList ? real(withSlash(grptadm.get().trimmed())) : paths::resolveIn(real(db), QStringLiteral("nvers"));
  for (const char* file : {"N0000.zip", "TNAIM.DBF"}) {
    const QString n = QString::fromLatin1(file);
    const QString s = paths::resolveIn(source, n);
    const QString t = paths::resolveIn(prog, n);
    if (QFileInfo(s).isFile() && newerFileAt(s, t)) copyOver(s, t);
  }

  if (!roles::isAdmin(grparol.get()) || !onLocalDisk(real(db))) return;
  const QString inProg = paths::resolveIn(prog, QStringLiteral("N0000.zip"));
  const QString inDb = paths::resolveIn(real(db), QStringLiteral("N0000.zip"));
  const bool progHas = QFileInfo(inProg).isFile(), dbHas = QFileInfo(inDb).isFile();
  bool remind = false;
  if (progHas && dbHas && newerFile(QFileInfo(inProg).lastModified(), QFileInfo(inDb).lastModified())) remind = true;
  if (progHas && !dbHas && copyOver(inProg, inDb)) remind = true;
  if (remind) ui::interaction().message(QString::fromUtf8(kStructureReminder), QString(), ui::Icon::Information);
}

void filcop() {
  const QString db = dbFolder();
  const QString adm = withSlash(grptadm.get().trimmed());
  if (grptadm.get().trimmed().isEmpty()) return;
  const QString package = paths::resolveIn(real(adm), QStringLiteral("fin.zip"));
  if (!QFileInfo(package).isFile()) return;
  const QString fin = paths::resolveIn(real(adm), QStringLiteral("fin"));
  const QString copy = paths::resolveIn(fin, QStringLiteral("fin.zip"));
  if (isDir(fin)) {
    if (QFileInfo(copy).isFile() && !newerFileAt(package, copy)) return;
    eraseFiles(fin, QStringLiteral("dbf"));
  } else if (!QDir().mkpath(fin)) {
    return;
  }
  auto backHome = [&] {
    if (!db.isEmpty()) QDir::setCurrent(real(db));
  };
  if (!copyOver(package, copy)) {
    backHome();
    return;
  }
  QDir::setCurrent(fin);
  const QString list = paths::resolveIn(fin, QStringLiteral("fincop.dbf"));
  QFile::remove(list);
  unpack(copy, fin, adm + QStringLiteral("fin\\fin.zip"));
  if (!QFileInfo(list).isFile()) {
    backHome();
    return;
  }

  // Whose nvers folders give way to the new classifiers.
  QStringList cleared = {QStringLiteral("nvers"), QStringLiteral("2_grbs\\nvers")};
  if (vvvobf.get() == 2) cleared << QStringLiteral("3_mr\\nvers") << QStringLiteral("4_grmr\\nvers");
  for (const QString& sub : cleared) {
    const QString d = paths::resolveIn(real(db), sub);
    if (isDir(d)) eraseFiles(d, QStringLiteral("dbf"));
  }

  const QString year = tgod.get() > 0 ? QString::number(tgod.get()) : grgod.get().trimmed();
  const QString yf = yearFolderOf(db, year);
  try {
    auto t = DbfTable::open(list, OpenMode::Exclusive);
    const int fFin = t->requireField(QStringLiteral("fin")), fPout = t->requireField(QStringLiteral("pout"));
    const int fFout = t->requireField(QStringLiteral("fout")), fRes = t->requireField(QStringLiteral("res"));
    const int fD = t->fieldIndex(QStringLiteral("d"));
    for (uint32_t r = 1; r <= t->recordCount(); ++r) {
      DbfRecord rec = t->read(r);
      rec.set(fRes, Value(QString()));
      if (rec.text(fFout).trimmed().isEmpty()) rec.set(fFout, Value(rec.text(fFin)));
      t->write(rec);
    }
    for (uint32_t r = 1; r <= t->recordCount() && !yf.isEmpty(); ++r) {
      DbfRecord rec = t->read(r);
      if (rec.deleted() || (fD >= 0 && rec.text(fD).trimmed() == QLatin1String("d"))) continue;
      const QString src = rtrim(rec.text(fFin)).trimmed(), pout = rtrim(rec.text(fPout)).trimmed();
      const QString fout = rtrim(rec.text(fFout)).trimmed();
      // Targets stay in the year folder; relative sources stay in "fin\".
      if (!staysInside(pout) || fout.isEmpty() || fout.contains(QLatin1Char('\\')) || fout.contains(QLatin1Char('/')) ||
          !staysInside(fout))
        continue;
      if (!paths::isAbsoluteStored(src) && !staysInside(src)) continue;
      const QString targetDir = real(yf + pout);
      if (!isDir(targetDir)) continue;
      const QString target = paths::resolveIn(targetDir, fout);
      const QString source = paths::isAbsoluteStored(src) ? real(src) : paths::resolveIn(fin, src);
      if (QFileInfo(source).isFile() &&
          QFileInfo(source).absoluteFilePath().compare(QFileInfo(target).absoluteFilePath(), Qt::CaseInsensitive) != 0)
        copyOver(source, target);
      if (QFileInfo(target).isFile()) {
        rec.set(fRes, Value(QStringLiteral("1")));
        t->write(rec);
      }
    }
    t->flush();
  } catch (const Error&) {
    // A copy list that cannot be read copies nothing.
  }

  const QString note = paths::resolveIn(fin, QStringLiteral("fpri.dbf"));
  if (QFileInfo(note).isFile()) {
    if (std::unique_ptr<DbfTable> t = openShared(note); t && t->recordCount() > 0 && t->fieldIndex(QStringLiteral("pri")) >= 0)
      ui::interaction().message(rtrim(t->read(1).get(QStringLiteral("pri")).text()), QStringLiteral("Внимание!"),
                                ui::Icon::Information);
  }
  backHome();
}

}  // namespace orve::versions
