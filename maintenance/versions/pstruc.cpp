#include "maintenance/versions/pstruc.h"

#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSaveFile>
#include <QSet>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "maintenance/backup/archiving.h"
#include "maintenance/backup/zipcopy.h"
#include "maintenance/service/carryover.h"
#include "maintenance/service/common.h"
#include "maintenance/versions/nvers.h"
#include "platform/core/error.h"
#include "platform/core/filelock.h"
#include "platform/core/fileops.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/engine/tags.h"
#include "platform/ui/desktop.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "platform/ui/textpage.h"
#include "shell/areas.h"
#include "shell/roles.h"
#include "shell/startup.h"
#include "shell/state.h"

namespace orve::versions {
namespace {

using paths::withSlash;
using service::fileIn;
using service::filesOf;
using service::folderIn;

QString u8(const char* s) { return QString::fromUtf8(s); }
void say(const QString& line) { ui::textPage().say(line); }
using paths::real;
QString shownFolder(const QString& stored) { return paths::shown(real(stored)); }

const QStringList kSubFolders = {QStringLiteral("ispol"), QStringLiteral("platpor"), QStringLiteral("nvers")};

// ---- Folder copies in two phases ----

// A database folder (real) and its ispol, platpor and nvers.
QStringList treeFolders(const QString& root) {
  QStringList d{root};
  for (const QString& sub : kSubFolders) d << folderIn(root, sub);
  return d;
}

QString tempOf(const QString& target) { return target + QStringLiteral(".ns$"); }
QString asideOf(const QString& target) { return target + QStringLiteral(".ol$"); }

QByteArray digest(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash h(QCryptographicHash::Sha1);
  h.addData(&f);
  return h.result();
}

// One file of a folder copy: `from` (real, empty for a file that goes) and its place `to`.
struct Move {
  QString from, to;
};

// The moves that make the files of `target` (real) those of `source`: every file of the source
// over its namesake (matched without regard to case), and the target's files the source lacks
// going, unless `keepOthers`.
void plan(const QString& source, const QString& target, bool keepOthers, std::vector<Move>& moves) {
  QStringList taken;
  for (const QString& f : filesOf(source)) {
    if (f.endsWith(QStringLiteral(".ns$")) || f.endsWith(QStringLiteral(".ol$")) || f.endsWith(QStringLiteral(".tm$"))) continue;
    const QString existing = fileIn(target, f);
    moves.push_back({QDir(source).filePath(f), existing.isEmpty() ? QDir(target).filePath(f) : existing});
    taken << moves.back().to;
  }
  if (keepOthers) return;
  for (const QString& f : filesOf(target)) {
    const QString t = QDir(target).filePath(f);
    if (f.compare(QLatin1String(kWriteBackList), Qt::CaseInsensitive) == 0 || f.endsWith(QStringLiteral(".ns$")) ||
        f.endsWith(QStringLiteral(".ol$")) || f.endsWith(QStringLiteral(".tm$")) || taken.contains(t))
      continue;
    moves.push_back({QString(), t});
  }
}

enum class Swap { Done, Failed, Stopped };

// Tells the user how a write-back stopped half-way was finished; false when it could not be.
bool tellWriteBackEnd(WriteBackEnd end, const QString& failed) {
  auto& talk = ui::interaction();
  switch (end) {
    case WriteBackEnd::None:
      return true;
    case WriteBackEnd::Completed:
      talk.message(u8(kWriteBackCompleted), QString(), ui::Icon::Information);
      return true;
    case WriteBackEnd::RolledBack:
      talk.message(u8(kWriteBackRolledBack), QString(), ui::Icon::Information);
      return true;
    case WriteBackEnd::Failed:
      break;
  }
  talk.message(u8(kWriteBackFailed) + paths::shown(failed) + QStringLiteral(". ") + u8(kPstrucFatal), u8(kPstrucFatalTitle),
               ui::Icon::Critical);
  return false;
}

QString listTempOf(const QString& listFile) { return listFile + QStringLiteral(".tm$"); }

// The list of a swap, in its place only while the swap runs: written under a name of its own,
// synced and held exclusively ("opened" byte) before it is renamed into place, so another
// workstation never takes a live swap for one stopped half-way; removed name first, hold after.
class SwapList {
 public:
  ~SwapList() { release(); }
  bool write(const QString& path, const QByteArray& text) {
    path_ = path;
    const QString tmp = listTempOf(path);
    QFile::remove(tmp);
    fd_ = ::open(QFile::encodeName(tmp).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) return false;
    if (!locks::tryLock(fd_, locks::kOpenByte, locks::Kind::Exclusive) ||
        !fileops::writeAll(fd_, text.constData(), static_cast<size_t>(text.size()), 0) || !fileops::sync(fd_) ||
        !fileops::rename(tmp, path)) {
      release();
      QFile::remove(tmp);
      return false;
    }
    if (!fileops::syncFolder(QFileInfo(path).absolutePath())) {
      QFile::remove(path);
      release();
      return false;
    }
    return true;
  }
  void remove() {
    QFile::remove(path_);
    fileops::syncFolder(QFileInfo(path_).absolutePath());
    release();
  }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  QString path_;
  int fd_ = -1;
};

// Copies `from` to `to` in blocks under the progress window (`done` counts the bytes of the
// whole write-back) and reads the copy back to compare it.
Swap copyChecked(const QString& from, const QString& to, ui::Progress& progress, qint64& done) {
  QFile in(from), out(to);
  if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return Swap::Failed;
  QCryptographicHash h(QCryptographicHash::Sha1);
  QByteArray block;
  while (!(block = in.read(4 << 20)).isEmpty()) {
    h.addData(block);
    if (out.write(block) != block.size()) return Swap::Failed;
    done += block.size();
    if (!progress.step(static_cast<int>(done >> 20))) return Swap::Stopped;
  }
  if (in.error() != QFileDevice::NoError || !out.flush() || !fileops::sync(out.handle())) return Swap::Failed;
  // The copy keeps the file's date (the package's is compared and shown by the next run).
  out.setFileTime(QFileInfo(from).lastModified(), QFileDevice::FileModificationTime);
  out.close();
  return digest(to) == h.result() ? Swap::Done : Swap::Failed;
}

// Carries out `moves` into the folder `listFile` lies in (real): every new file copied beside
// its place and compared first, under a progress window that may be stopped; then, with the
// list of the swap written, each old file set aside and the new one renamed into place; the old
// files dropped at the end. On failure every old file is put back and `failedFile` names the
// file; stopped or failed, the target is as it was.
Swap swapIn(const std::vector<Move>& moves, const QString& listFile, QString& failedFile) {
  auto cleanTemps = [&] {
    for (const Move& m : moves)
      if (!m.from.isEmpty()) QFile::remove(tempOf(m.to));
  };
  qint64 total = 0, done = 0;
  for (const Move& m : moves)
    if (!m.from.isEmpty()) total += QFileInfo(m.from).size();
  auto progress = ui::interaction().progress(QStringLiteral("Запись измененных файлов"), paths::shown(QFileInfo(listFile).absolutePath()),
                                             static_cast<int>(total >> 20), true);
  for (const Move& m : moves) {
    if (m.from.isEmpty()) continue;
    QDir().mkpath(QFileInfo(m.to).absolutePath());
    const QString tmp = tempOf(m.to);
    QFile::remove(tmp);
    const Swap copied = copyChecked(m.from, tmp, *progress, done);
    if (copied != Swap::Done) {
      failedFile = m.to;
      cleanTemps();
      progress->finish();
      return copied;
    }
    QFile(tmp).setPermissions(QFile(m.from).permissions() | QFileDevice::WriteOwner);
  }
  progress->finish();
  const QStringList folders = [&] {
    QStringList d;
    for (const Move& m : moves) d << QFileInfo(m.to).absolutePath();
    d.removeDuplicates();
    return d;
  }();
  // The copies are on the disk before the list that names them.
  for (const QString& dir : folders) fileops::syncFolder(dir);
  QByteArray text;
  // "-" a file that goes, "+" a new file over an old one, "*" a new file where none was.
  for (const Move& m : moves)
    text += ((m.from.isEmpty() ? QLatin1Char('-') : QFileInfo::exists(m.to) ? QLatin1Char('+') : QLatin1Char('*')) + m.to +
             QLatin1Char('\n'))
                .toUtf8();
  SwapList list;
  if (!list.write(listFile, text)) {
    failedFile = listFile;
    cleanTemps();
    return Swap::Failed;
  }
  const QString c = QFileInfo(listFile).absolutePath();
  int n = 0;
  for (const Move& m : moves) {
    if (pstrucHooks().atSwap) pstrucHooks().atSwap(n++);
    const bool had = QFileInfo::exists(m.to);
    if ((had && !fileops::rename(m.to, asideOf(m.to))) || (!m.from.isEmpty() && !fileops::rename(tempOf(m.to), m.to))) {
      failedFile = m.to;
      finishWriteBack(c, false);
      return Swap::Failed;
    }
  }
  if (pstrucHooks().atSwap) pstrucHooks().atSwap(n);
  for (const QString& dir : folders) fileops::syncFolder(dir);
  // Done: the list goes first, then the old files.
  list.remove();
  for (const Move& m : moves) QFile::remove(asideOf(m.to));
  return Swap::Done;
}

// The files of the database folder `puthi` (root, ispol, platpor, nvers) over those of `putho`
// with its `copy` folder, in one checked swap; the target becomes the current folder.
Swap copyFolder(const QString& puthi, const QString& putho) {
  shell::WorkAreas::session().closeAll();
  const QString from = real(withSlash(puthi)), to = real(withSlash(putho));
  QDir().mkpath(to);
  QDir().mkpath(folderIn(to, QStringLiteral("copy")));
  finishWriteBack(to);
  std::vector<Move> moves;
  for (const QString& sub : kSubFolders) {
    const QString t = folderIn(to, sub);
    QDir().mkpath(t);
    plan(folderIn(from, sub), t, false, moves);
  }
  plan(from, to, false, moves);
  QString failedFile;
  const Swap done = swapIn(moves, QDir(to).filePath(QLatin1String(kWriteBackList)), failedFile);
  if (done == Swap::Failed) say(u8("Файл ") + paths::shown(failedFile) + u8(" не записан."));
  if (done == Swap::Done) QDir::setCurrent(to);
  return done;
}

// ---- The run ----

class Run {
 public:
  explicit Run(const QDate& today) : today_(today) {}
  PstrucResult run();

 private:
  PstrucResult leave(PstrucResult r);
  PstrucResult fatal(const QString& text, const QString& title);
  bool unpack();
  bool payments();
  Swap writeBack();
  bool layouts(const QString& nvers);

  QDate today_;
  QString access_;
  QString db_;          // stored database folder, with its slash
  QString container_;   // stored container
  QString prog_;        // stored program folder
  QString package_;     // the package's file name
  QString n_;           // the package folder name
  QString s_, c_;       // the structure and the corrected folder (stored, upper case)
  QString local_;       // the local copy in use, else empty
  bool screens_ = false;
};

// The main menu bar follows `blokirovka` at once (not only when the mouse next reaches it).
void menuFollows() {
  if (ui::MainWindow* m = ui::programWindow()) m->refreshMenu();
}

bool firstScreenDefault() {
  ui::setLastKey(0);
  ui::interaction().wait(QString::fromUtf8(kPstrucContinue));
  return ui::lastKey() != ui::key::Esc;
}

PstrucResult Run::leave(PstrucResult r) {
  shell::WorkAreas::session().closeAll();
  if (screens_) {
    // After a failure the page keeps what could not be done.
    if (r != PstrucResult::Failed) ui::textPage().clear();
    shell::blokirovka = 0;
  }
  if (!local_.isEmpty()) {
    shell::puth = db_;
    shell::basebdg = container_;
    QDir::setCurrent(real(db_));
  }
  menuFollows();
  return r;
}

PstrucResult Run::fatal(const QString& text, const QString& title) {
  ui::interaction().message(text, title, ui::Icon::Critical);
  shell::WorkAreas::session().closeAll();
  shell::blokirovka = 0;
  if (pstrucHooks().quit) pstrucHooks().quit();
  return PstrucResult::Fatal;
}

// The package into the structure folder below `puth`, then the payment orders by the year.
bool Run::unpack() {
  const QString puth = withSlash(shell::puth.get().trimmed());
  QString archive = fileIn(real(puth), package_);
  ui::interaction().wait(QStringLiteral("Выполняется установка новой структуры базы данных."), 0, true);
  QString target = real(puth + n_);
  QDir().mkpath(target);
  if (!backup::ext_zip(archive, target)) {
    say(u8("Пакет структуры ") + paths::shown(archive) + u8(" не распакован: ") + backup::lastError());
    return false;
  }
  if (!fileIn(real(s_), QStringLiteral("budget.dbc")).isEmpty()) return true;
  say(u8("В пакете ") + paths::shown(archive) + u8(" нет базы данных budget.dbc"));
  return false;
}

// Before 2009 the database's payment-order table, in the order of its key, takes the place of
// the package's (false when it could not be copied); from 2009 the old payment-order files are
// left behind (they are dropped from S after the carry-over, so C keeps them until the
// write-back).
bool Run::payments() {
  const int year = shell::grgod.get().trimmed().toInt();
  const QString sPlat = folderIn(real(s_), QStringLiteral("platpor"));
  if (year < 2009) {
    for (const QString& f : filesOf(sPlat)) QFile::remove(QDir(sPlat).filePath(f));
    const QString src = fileIn(folderIn(real(withSlash(shell::puth.get().trimmed())), QStringLiteral("platpor")),
                               QStringLiteral("tplat.dbf"));
    if (src.isEmpty()) return true;
    try {
      auto cur = engine::Cursor::open(src, OpenMode::Exclusive);
      if (cur->tags().find(QStringLiteral("ID_IND"))) cur->setOrder(QStringLiteral("ID_IND"));
      QDir().mkpath(sPlat);
      const QString to = QDir(sPlat).filePath(QStringLiteral("tplat.dbf"));
      DbfCreateOptions o;
      o.codePage = cur->table().codePage();
      auto out = DbfTable::create(to, cur->table().fields(), o);
      std::vector<DbfRecord> batch;
      for (cur->goTop(); !cur->eof(); cur->skip()) {
        batch.push_back(cur->current());
        batch.back().setDeleted(false);
        if (batch.size() >= 4096) {
          out->append(batch);
          batch.clear();
        }
      }
      out->append(batch);
      out->sync();
      const QString otx = paths::withExtension(src, QStringLiteral("otx"));
      if (QFileInfo::exists(otx)) {
        QFile::copy(otx, paths::withExtension(to, QStringLiteral("otx")));
        engine::TagSet::markStale(to);
      }
    } catch (const Error& e) {
      // Without its copy in S the table would be lost by the write-back.
      say(e.text());
      return false;
    }
  }
  return true;
}

// The import layouts of the package: layouts numbered 0 dropped, column maps of layouts that
// are not there dropped, both ordered.
bool Run::layouts(const QString& nvers) {
  const QString set = fileIn(nvers, QStringLiteral("xl_set.dbf")), comp = fileIn(nvers, QStringLiteral("xl_comp.dbf"));
  try {
    QSet<QString> idents;
    auto rewrite = [](const QString& path, const std::function<bool(const DbfTable&, const DbfRecord&)>& keep,
                      const std::function<bool(const DbfTable&, const DbfRecord&, const DbfRecord&)>& less) {
      auto t = DbfTable::open(path, OpenMode::Exclusive);
      std::vector<DbfRecord> rows;
      t->scan([&](const DbfRecord& r) {
        if (!r.deleted() && keep(*t, r)) rows.push_back(r);
        return true;
      });
      std::stable_sort(rows.begin(), rows.end(), [&](const DbfRecord& a, const DbfRecord& b) { return less(*t, a, b); });
      const std::vector<DbfField> fields = t->fields();
      t.reset();
      replaceWhole(path, path + QStringLiteral(".nw$"), fields, [&](DbfTable& out) { out.append(rows); });
    };
    auto num = [](const DbfTable& t, const DbfRecord& r, const char* f) {
      return r.get(t.requireField(QString::fromLatin1(f))).number();
    };
    if (!set.isEmpty()) {
      rewrite(
          set, [&](const DbfTable& t, const DbfRecord& r) { return !num(t, r, "ident").isZero(); },
          [&](const DbfTable& t, const DbfRecord& a, const DbfRecord& b) {
            const Decimal ta = num(t, a, "tip"), tb = num(t, b, "tip");
            return ta != tb ? ta < tb : num(t, a, "ident") < num(t, b, "ident");
          });
      auto t = DbfTable::open(set, OpenMode::ReadOnly);
      t->scan([&](const DbfRecord& r) {
        if (!r.deleted()) idents.insert(num(*t, r, "ident").toString());
        return true;
      });
    }
    if (!comp.isEmpty()) {
      rewrite(
          comp, [&](const DbfTable& t, const DbfRecord& r) { return idents.contains(num(t, r, "set_id").toString()); },
          [&](const DbfTable& t, const DbfRecord& a, const DbfRecord& b) {
            const Decimal sa = num(t, a, "set_id"), sb = num(t, b, "set_id");
            return sa != sb ? sa < sb : num(t, a, "col_num") < num(t, b, "col_num");
          });
    }
  } catch (const Error& e) {
    say(e.text());
    return false;
  }
  return true;
}

// The write-back of S into C, in one checked swap.
Swap Run::writeBack() {
  const QString s = real(s_), c = real(c_);
  // The folder lists keep their write permission (they may come read-only from the package).
  for (const QString& dir : treeFolders(s))
    for (const QString& f : filesOf(dir))
      if (f.endsWith(QStringLiteral(".dir"), Qt::CaseInsensitive)) {
        QFile file(QDir(dir).filePath(f));
        file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
      }
  const QString sNvers = folderIn(s, QStringLiteral("nvers"));
  if (QFileInfo(sNvers).isDir() && !layouts(sNvers)) return Swap::Failed;
  std::vector<Move> moves;
  for (const QString& sub : kSubFolders) {
    const QString from = folderIn(s, sub);
    if (!QFileInfo(from).isDir() && sub == QLatin1String("nvers")) continue;
    const QString to = folderIn(c, sub);
    QDir().mkpath(to);
    plan(from, to, sub == QLatin1String("nvers"), moves);
  }
  plan(s, c, false, moves);
  if (pstrucHooks().atWriteBack) pstrucHooks().atWriteBack();
  QString failedFile;
  const Swap done = swapIn(moves, QDir(c).filePath(QLatin1String(kWriteBackList)), failedFile);
  if (done == Swap::Failed) say(u8("Файл ") + paths::shown(failedFile) + u8(" не записан."));
  if (done == Swap::Done) QDir(s).removeRecursively();
  return done;
}

PstrucResult Run::run() {
  auto& talk = ui::interaction();
  access_ = shell::grparol.get();
  if (!shell::roles::structureCorrection(access_)) {
    talk.message(u8(kPstrucRefused), u8(kPstrucRefusedTitle), ui::Icon::Critical);
    return PstrucResult::Refused;
  }
  // The temporary files of the workstation: names beginning "&" and report forms.
  const QString station = real(withSlash(shell::dfoxus.get().trimmed()));
  for (const QString& f : filesOf(station))
    if (f.startsWith(QLatin1Char('&')) || f.endsWith(QStringLiteral(".frx"), Qt::CaseInsensitive) ||
        f.endsWith(QStringLiteral(".frt"), Qt::CaseInsensitive))
      QFile::remove(QDir(station).filePath(f));

  db_ = withSlash(shell::puth.get().trimmed());
  container_ = shell::basebdg.get().trimmed().isEmpty() ? shell::grptbc.get().trimmed() : shell::basebdg.get().trimmed();
  shell::WorkAreas::session().closeAll();
  if (!backup::dirall(db_)) {
    talk.message(u8(kPstrucBusy), u8(kPstrucRefusedTitle), ui::Icon::Critical);
    return PstrucResult::Busy;
  }
  // No file of the tree held elsewhere: a write-back stopped half-way by an earlier run is
  // finished (before the container is opened, which it may have set aside).
  QString failed;
  if (!tellWriteBackEnd(finishWriteBack(real(db_), true, &failed), failed)) return PstrucResult::Busy;
  try {
    engine::Container::open(real(container_), OpenMode::Exclusive);
  } catch (const Error&) {
    talk.message(u8(kPstrucBusy), u8(kPstrucRefusedTitle), ui::Icon::Critical);
    return PstrucResult::Busy;
  }
  talk.wait(QStringLiteral("База подготовлена для проверки"), 0.01, true);

  // The package: the program folder's over the database folder's when newer.
  package_ = shell::n0000_.get().trimmed();
  if (package_.isEmpty()) package_ = QStringLiteral("n0000.zip");
  // The package folder: the package's name without its extension (a folder named like the
  // package file itself could not lie beside it).
  n_ = package_.toUpper();
  if (n_.endsWith(QStringLiteral(".ZIP")) || n_.endsWith(QStringLiteral(".EXE"))) n_.chop(4);
  prog_ = withSlash(paths::folderOf(shell::dftgmem.get().trimmed()));
  if (shell::dftgmem.get().trimmed().isEmpty()) prog_ = withSlash(shell::dfoxus1.get().trimmed());
  const QString inProg = fileIn(real(prog_), package_), inDb = fileIn(real(db_), package_);
  if (!inProg.isEmpty() && (inDb.isEmpty() || newerFileAt(inProg, inDb)))
    copyOver(inProg, inDb.isEmpty() ? QDir(real(db_)).filePath(QFileInfo(inProg).fileName()) : inDb);
  const QString package = fileIn(real(db_), package_);
  if (package.isEmpty()) {
    talk.wait(u8(kPstrucNoChanges));
    return leave(PstrucResult::NoPackage);
  }

  // The first screen.
  screens_ = true;
  shell::blokirovka = 1;
  menuFollows();
  ui::textPage().clear();
  const QFileInfo pi(package);
  say(u8("Внесение изменений в структуру базы на ") + shell::grgod.get().trimmed() + u8(" год."));
  say(u8("из файла ") + QFileInfo(package).fileName() + u8(" от ") + pi.lastModified().toString(QStringLiteral("dd/MM/yyyy")) +
      QLatin1Char(' ') + pi.lastModified().toString(QStringLiteral("hh:mm:ss")));
  say(u8(kPstrucContinue));
  if (!(pstrucHooks().firstScreen ? pstrucHooks().firstScreen() : firstScreenDefault())) return leave(PstrucResult::Escaped);

  // A database on a network drive is corrected in the local copy.
  if (!onLocalDisk(real(db_))) {
    local_ = prog_ + QStringLiteral("struc\\");
    if (copyFolder(db_, local_) != Swap::Done) {
      say(u8("База данных не скопирована в ") + shownFolder(local_));
      return leave(PstrucResult::Failed);
    }
    shell::puth = local_;
    shell::basebdg = (local_ + QStringLiteral("budget.dbc")).toUpper();
  }
  const QString puth = withSlash(shell::puth.get().trimmed());

  // The second screen.
  QString s = puth + n_ + QLatin1Char('\\'), c = puth;
  if (!(pstrucHooks().folders ? pstrucHooks().folders(s, c) : structureFolders(s, c))) return leave(PstrucResult::Escaped);
  shell::WorkAreas::session().closeAll();
  s_ = withSlash(s.trimmed().toUpper());
  c_ = withSlash(c.trimmed().toUpper());

  // The backup of the day.
  const QString archive = puth + QStringLiteral("Copy\\fs") + today_.toString(QStringLiteral("MMdd")) + QStringLiteral(".zip");
  if (!paths::exists(archive)) {
    backup::CopyState state{puth, shell::basebdg.get().trimmed(), QString(), QString()};
    backup::zipcopy(state, archive);
    if (!paths::exists(archive) &&
        !talk.confirm(QStringLiteral("Архив базы данных ") + paths::shown(real(archive)) +
                          QStringLiteral(" не создан. Продолжить корректировку без архива?"),
                      QStringLiteral("Внимание!"), false))
      return leave(PstrucResult::Escaped);
  }

  // A structure folder an earlier run left is made afresh.
  if (!fileIn(real(s_), QStringLiteral("budget.dbc")).isEmpty()) QDir(real(s_)).removeRecursively();
  if (fileIn(real(s_), QStringLiteral("budget.dbc")).isEmpty()) {
    if (!unpack() || !payments()) return leave(PstrucResult::Failed);
  }

  // The carry-over.
  shell::WorkAreas::session().closeAll();
  const int year = shell::grgod.get().trimmed().toInt();
  service::CarryFolders folders{c_, s_, n_, year, access_};
  if (!service::carryover(folders)) {
    talk.message(u8("Данные не перенесены в новую структуру, база данных не изменена (см. список на экране)."),
                 u8(kPstrucFatalTitle), ui::Icon::Critical);
    return leave(PstrucResult::Failed);
  }
  if (year >= 2009) {
    const QString sPlat = folderIn(real(s_), QStringLiteral("platpor"));
    for (const QString& f : filesOf(real(s_)))
      if (f.startsWith(QStringLiteral("a_tplat."), Qt::CaseInsensitive) || f.startsWith(QStringLiteral("tplat."), Qt::CaseInsensitive))
        QFile::remove(QDir(real(s_)).filePath(f));
    for (const QString& f : filesOf(sPlat))
      if (f.startsWith(QStringLiteral("a_tplat."), Qt::CaseInsensitive) || f.startsWith(QStringLiteral("platmem."), Qt::CaseInsensitive) ||
          f.startsWith(QStringLiteral("inkplat."), Qt::CaseInsensitive))
        QFile::remove(QDir(sPlat).filePath(f));
  }

  // The monthly report files take their patterns and, before 2016, the postings their kinds,
  // still in S: the write-back is then the one step that changes C.
  if (!service::reshapeMonthlyFiles(s_) || !service::refreshPostingKinds(s_, year)) {
    talk.message(u8("Данные не перенесены в новую структуру, база данных не изменена (см. список на экране)."),
                 u8(kPstrucFatalTitle), ui::Icon::Critical);
    return leave(PstrucResult::Failed);
  }

  // The check before the write-back.
  shell::WorkAreas::session().closeAll();
  if (!backup::dirall(puth)) return fatal(u8(kPstrucWriteBusy), u8(kPstrucFatalTitle));
  talk.wait(QStringLiteral("База подготовлена для проверки"), 0.01, true);

  ui::textPage().clear();
  talk.wait(QStringLiteral("Запись измененных файлов в текущую базу данных."), 0, true);
  shell::blokirovka = 0;
  switch (writeBack()) {
    case Swap::Done:
      break;
    case Swap::Stopped:
      // Stopped while the files were copied beside C's: C is as it was, S stays.
      say(u8(kPstrucWriteStopped));
      return leave(PstrucResult::Failed);
    case Swap::Failed:
      erpstruck();
      return PstrucResult::Fatal;
  }
  QDir::setCurrent(real(c_));

  // The local copy goes back into the shared folder.
  if (!local_.isEmpty()) {
    if (!backup::dirall(db_)) return fatal(u8(kPstrucWriteBusy), u8(kPstrucFatalTitle));
    talk.wait(QStringLiteral("База подготовлена для проверки"), 0.01, true);
    switch (copyFolder(local_, db_)) {
      case Swap::Done:
        break;
      case Swap::Stopped:
        say(u8(kPstrucWriteStopped));
        return leave(PstrucResult::Failed);
      case Swap::Failed:
        erpstruck();
        return PstrucResult::Fatal;
    }
    shell::puth = db_;
    shell::basebdg = (db_ + QStringLiteral("budget.dbc")).toUpper();
    c_ = db_.toUpper();
    local_.clear();
  }
  shell::WorkAreas::session().closeAll();
  QDir::setCurrent(real(withSlash(shell::puth.get().trimmed())));
  const QString kept = paths::exists(archive) ? paths::shown(real(archive)) + QStringLiteral(". Нажмите Enter.")
                                              : QStringLiteral(" не сохранено. Нажмите Enter.");
  const QString sep = paths::exists(archive) ? QStringLiteral(" ") : QString();
  talk.wait(QStringLiteral("Изменена база BUDGET в каталоге ") + shownFolder(c_) + QStringLiteral(".Старое состояние в архиве") +
            sep + kept);
  ui::textPage().clear();
  menuFollows();
  return PstrucResult::Done;
}

}  // namespace

PstrucHooks& pstrucHooks() {
  static PstrucHooks h{nullptr, nullptr, shell::realquit, nullptr};
  return h;
}

PstrucResult pstruc(const QDate& today) {
  Run r(today);
  return r.run();
}

bool zapbas(const QString& puthi, const QString& putho) { return copyFolder(puthi, putho) == Swap::Done; }

void erpstruck() {
  ui::interaction().wait(u8(kPstrucFatal));
  if (pstrucHooks().quit) pstrucHooks().quit();
}

WriteBackEnd finishWriteBack(const QString& c, bool complete, QString* failedFile) {
  const QString listFile = QDir(c).filePath(QLatin1String(kWriteBackList));
  WriteBackEnd end = WriteBackEnd::None;
  auto fail = [&](const QString& file) {
    if (failedFile) *failedFile = file;
    return WriteBackEnd::Failed;
  };
  QFile list(listFile);
  if (list.open(QIODevice::ReadOnly)) {
    std::vector<std::pair<QChar, QString>> lines;
    QTextStream in(&list);
    while (!in.atEnd()) {
      const QString line = in.readLine();
      if (line.size() >= 2) lines.emplace_back(line.front(), line.mid(1));
    }
    list.close();
    auto exists = [](const QString& f) { return QFileInfo::exists(f); };
    // The swap can be completed when every new file lies beside its place or is in it already.
    bool whole = complete;
    for (const auto& [kind, target] : lines) {
      if (kind == QLatin1Char('-')) continue;
      const bool ready = exists(tempOf(target));
      const bool done = kind == QLatin1Char('+') ? exists(asideOf(target)) && exists(target) : exists(target);
      if (!ready && !done) whole = false;
    }
    if (whole) {
      for (const auto& [kind, target] : lines) {
        if (kind != QLatin1Char('*') && exists(target) && !exists(asideOf(target)) &&
            (kind == QLatin1Char('-') || exists(tempOf(target))) && !fileops::rename(target, asideOf(target)))
          return fail(target);
        if (kind != QLatin1Char('-') && exists(tempOf(target))) {
          if (kind == QLatin1Char('*')) QFile::remove(target);
          if (!fileops::rename(tempOf(target), target)) return fail(target);
        }
      }
      end = WriteBackEnd::Completed;
    } else {
      for (const auto& [kind, target] : lines) {
        if (exists(asideOf(target))) {
          QFile::remove(target);
          if (!fileops::rename(asideOf(target), target)) return fail(target);
        } else if (kind == QLatin1Char('*')) {
          QFile::remove(target);
        }
      }
      end = WriteBackEnd::RolledBack;
    }
    for (const QString& dir : treeFolders(c)) fileops::syncFolder(dir);
    QFile::remove(listFile);
    fileops::syncFolder(c);
  }
  // Without a list every copy beside its place and every old file set aside is left over.
  QFile::remove(listTempOf(listFile));
  for (const QString& dir : treeFolders(c))
    for (const QString& f : filesOf(dir))
      if (f.endsWith(QStringLiteral(".ns$")) || f.endsWith(QStringLiteral(".ol$"))) QFile::remove(QDir(dir).filePath(f));
  return end;
}

namespace {
// Whether the list is still the file `fd` holds (another workstation may have finished it).
bool holdsList(int fd, const QString& listFile) {
  struct stat a {}, b {};
  return ::fstat(fd, &a) == 0 && ::stat(QFile::encodeName(listFile).constData(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}
// The list held exclusively; -1 when the swap that wrote it is alive, -2 when it is gone
// (finished elsewhere meanwhile), -3 when it cannot be opened.
int holdList(const QString& listFile) {
  const int fd = ::open(QFile::encodeName(listFile).constData(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? -2 : -3;
  if (!locks::tryLock(fd, locks::kOpenByte, locks::Kind::Exclusive)) {
    ::close(fd);
    return -1;
  }
  return fd;
}
}  // namespace

bool recoverWriteBack(const QString& databaseFolder) {
  if (databaseFolder.trimmed().isEmpty()) return true;
  QString c;
  try {
    c = real(withSlash(databaseFolder.trimmed()));
  } catch (const Error&) {
    return true;  // the start-up names a folder it cannot reach
  }
  const QString listFile = QDir(c).filePath(QLatin1String(kWriteBackList));
  if (!QFileInfo::exists(listFile)) return true;
  auto& talk = ui::interaction();
  auto alive = [&] {
    talk.message(u8(kWriteBackAlive), u8(kPstrucFatalTitle), ui::Icon::Critical);
    return false;
  };
  int fd = holdList(listFile);
  if (fd == -2) return true;
  if (fd == -1) return alive();
  if (fd == -3) return tellWriteBackEnd(WriteBackEnd::Failed, listFile);
  ::close(fd);
  // No other workstation may have a file of the tree while it is put right.
  shell::WorkAreas::session().closeAll();
  if (!backup::dirall(withSlash(databaseFolder.trimmed()))) return alive();
  fd = holdList(listFile);
  if (fd == -2) return true;
  if (fd == -1) return alive();
  if (fd == -3) return tellWriteBackEnd(WriteBackEnd::Failed, listFile);
  if (!holdsList(fd, listFile)) {
    ::close(fd);
    return true;
  }
  QString failed;
  const WriteBackEnd end = finishWriteBack(c, true, &failed);
  ::close(fd);
  return tellWriteBackEnd(end, failed);
}

bool procadm() {
  static Var<QString> rtgff{"rtgff"}, sarf{"sarf"};
  const QString path = rtgff.get().trimmed();
  ui::interaction().wait(QStringLiteral("Выполняется замена кодовой страницы для файла ") + path, 0, true);
  shell::WorkAreas::session().closeAll();
  const QString work = VarStore::global().get(QStringLiteral("qq11")).text().trimmed();
  try {
    auto from = DbfTable::open(real(path), OpenMode::Exclusive);
    DbfCreateOptions o;
    o.codePage = from->codePage();
    QFile::remove(real(work));
    auto to = DbfTable::create(real(work), from->fields(), o);
    std::vector<DbfRecord> rows;
    from->scan([&](const DbfRecord& r) {
      rows.push_back(r);
      return true;
    });
    to->append(rows);
    to->sync();
  } catch (const NotATable&) {
    ui::interaction().message(u8(service::kDamagedTable).arg(paths::shown(real(path))), QString(), ui::Icon::None);
    return false;
  } catch (const Error&) {
    return false;
  }
  rtgff = work;
  sarf = QStringLiteral("q11");
  return true;
}

// The second screen: the two folders, each with room for 26 more characters.
bool structureFolders(QString& s, QString& c) {
  QDialog d(ui::dialogParent());
  d.setObjectName(QStringLiteral("StructureFolders"));
  d.setWindowTitle(QStringLiteral("Корректировка структуры базы данных"));
  auto* grid = new QGridLayout(&d);
  auto* sEdit = new QLineEdit(s + QString(26, QLatin1Char(' ')), &d);
  auto* cEdit = new QLineEdit(c + QString(26, QLatin1Char(' ')), &d);
  sEdit->setObjectName(QStringLiteral("structure"));
  cEdit->setObjectName(QStringLiteral("corrected"));
  for (QLineEdit* e : {sEdit, cEdit}) e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QString(60, QLatin1Char('W'))));
  grid->addWidget(new QLabel(u8(kPstrucStructureLabel), &d), 0, 0);
  grid->addWidget(sEdit, 0, 1);
  grid->addWidget(new QLabel(u8(kPstrucCorrectedLabel), &d), 1, 0);
  grid->addWidget(cEdit, 1, 1);
  // Enter passes from the first field to the second and accepts on the second.
  QObject::connect(sEdit, &QLineEdit::returnPressed, cEdit, [cEdit] { cEdit->setFocus(); });
  QObject::connect(cEdit, &QLineEdit::returnPressed, &d, &QDialog::accept);
  // Each field starts with the cursor after its path, so that typing adds to it.
  sEdit->setFocus();
  QTimer::singleShot(0, sEdit, [sEdit, n = s.size()] {
    sEdit->deselect();
    sEdit->setCursorPosition(static_cast<int>(n));
  });
  cEdit->setCursorPosition(static_cast<int>(c.size()));
  if (d.exec() != QDialog::Accepted) return false;
  s = sEdit->text();
  c = cEdit->text();
  return true;
}

}  // namespace orve::versions
