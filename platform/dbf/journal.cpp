#include "platform/dbf/journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>

#include "platform/core/fileops.h"
#include "platform/core/filelock.h"
#include "platform/core/paths.h"
#include "platform/dbf/readview.h"

namespace orve {

// Journal layout: "ORVEJRN2", then entries:
//   u32 kind, u32 path length, path (UTF-8), i64 a, i64 b, then the body:
//   kind 1 (bytes):      a = position, b = length, body = old bytes then new bytes (2 × b);
//   kind 2 (first size): a = the file's size when the level first touched it;
//   kind 3 (link):       path = a link file left in another folder.
// A link file holds "ORVELNK1" and the journal's path (UTF-8).
namespace {

constexpr char kMagic[8] = {'O', 'R', 'V', 'E', 'J', 'R', 'N', '2'};
constexpr char kLinkMagic[8] = {'O', 'R', 'V', 'E', 'L', 'N', 'K', '1'};
constexpr int64_t kHead = 8;
constexpr int64_t kCountPos = 4;  // the record count in a table's header
std::atomic<int> g_seq{0};

// The number part of a journal's or link's name: a random part and a sequence, so that two
// workstations whose processes carry the same number never pick one name.
QString nextNumber() {
  static const quint32 salt = QRandomGenerator::global()->generate() & 0xFFFFFF;
  return QStringLiteral("%1%2").arg(salt, 6, 16, QLatin1Char('0')).arg(g_seq++);
}

enum Kind : uint32_t { Bytes = 1, FirstSize = 2, Link = 3 };

struct Entry {
  uint32_t kind = 0;
  QString path;
  int64_t pos = 0;
  int64_t len = 0;
  QByteArray old, now;
  int64_t size = 0;
};

QByteArray encoded(const QString& p) { return QFile::encodeName(p); }

bool readAll(int fd, void* data, int64_t len, int64_t pos) {
  char* p = static_cast<char*>(data);
  int64_t done = 0;
  while (done < len) {
    ssize_t n = ::pread(fd, p + done, static_cast<size_t>(len - done), pos + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

uint32_t le32(const char* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

// Reads the entries of a journal up to the first incomplete one (a write cut short by the
// crash: its table write had not begun, since a table is written only after its entry is synced).
std::vector<Entry> readEntries(int fd, int64_t upTo = -1) {
  std::vector<Entry> out;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return out;
  int64_t end = upTo < 0 ? st.st_size : std::min<int64_t>(upTo, st.st_size);
  char magic[8];
  if (end < kHead || !readAll(fd, magic, 8, 0) || std::memcmp(magic, kMagic, 8) != 0) return out;
  int64_t pos = kHead;
  while (pos + 8 <= end) {
    uint32_t head[2];
    if (!readAll(fd, head, 8, pos)) break;
    Entry e;
    e.kind = head[0];
    if (pos + 8 + head[1] + 16 > end) break;
    QByteArray path(static_cast<qsizetype>(head[1]), Qt::Uninitialized);
    if (!readAll(fd, path.data(), head[1], pos + 8)) break;
    e.path = QString::fromUtf8(path);
    int64_t nums[2];
    if (!readAll(fd, nums, 16, pos + 8 + head[1])) break;
    int64_t body = pos + 8 + head[1] + 16;
    if (e.kind == Bytes) {
      e.pos = nums[0];
      e.len = nums[1];
      if (e.len < 0 || body + 2 * e.len > end) break;
      e.old.resize(static_cast<qsizetype>(e.len));
      e.now.resize(static_cast<qsizetype>(e.len));
      if (e.len && (!readAll(fd, e.old.data(), e.len, body) || !readAll(fd, e.now.data(), e.len, body + e.len))) break;
      pos = body + 2 * e.len;
    } else if (e.kind == FirstSize) {
      e.size = nums[0];
      pos = body;
    } else if (e.kind == Link) {
      pos = body;
    } else {
      break;
    }
    out.push_back(std::move(e));
  }
  return out;
}

// The change log of a table's tags, when it has one: records put back are named there so
// that every workstation's tags re-key them.
QString changeLogOf(const QString& table) {
  QFileInfo fi(table);
  QString tags = paths::resolveIn(fi.absolutePath(), fi.completeBaseName() + QStringLiteral(".otx"));
  if (!QFileInfo::exists(tags)) return QString();
  QFileInfo ti(tags);
  return ti.path() + QLatin1Char('/') + ti.completeBaseName() + QStringLiteral(".olg");
}

// Whether a region holds this transaction's bytes: all of them, or a first part of them with the
// old bytes after it (a write cut short when its process was killed: the kernel stops a large
// write between pages). Either way nobody else wrote there, and the old bytes go back.
bool partlyOurs(const QByteArray& cur, const QByteArray& old, const QByteArray& now) {
  if (cur == now) return true;
  if (old.size() != cur.size() || now.size() != cur.size()) return false;
  qsizetype k = 0;
  while (k < cur.size() && cur[k] == now[k]) ++k;
  return std::equal(cur.begin() + k, cur.end(), old.begin() + k);
}

// Undoes entries [from, end) newest first. Returns an empty string on success, else what failed.
// The owner of the transaction holds the append regions it needs; a recovery takes each table's
// append region (waiting a little) so that no append runs while the count is restored and the
// file cut back, and cuts nothing when it cannot have it.
QString undo(const std::vector<Entry>& entries, size_t from, bool owner) {
  struct File {
    int fd = -1;
    bool gone = false;
    bool appendsHeld = false;
    int64_t firstSize = -1;     // earliest first size in the range
    bool countWritten = false;  // the record count is among the regions written
    uint32_t firstCount = 0, lastCount = 0;
    std::set<uint32_t> records;  // put back, for the change log
  };
  std::map<QString, File> files;
  QString failure;
  auto fileOf = [&](const QString& p) -> File& {
    File& f = files[p];
    if (f.fd < 0 && !f.gone) {
      f.fd = ::open(encoded(p).constData(), O_RDWR | O_CLOEXEC);
      if (f.fd < 0) {
        f.gone = true;
        if (errno != ENOENT && failure.isEmpty()) failure = p;  // a table removed since has nothing to undo
      } else if (!owner && !isolation::lockForRecovery(f.fd, p)) {
        // Readers are inside: the undo waits for the next try rather than change what they read.
        if (failure.isEmpty()) failure = p;
      } else {
        f.appendsHeld = owner || locks::lock(f.fd, locks::kAppendByte, locks::Kind::Exclusive);
      }
    }
    return f;
  };
  for (size_t i = from; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (e.kind == FirstSize) {
      File& f = files[e.path];
      if (f.firstSize < 0) f.firstSize = e.size;
    } else if (e.kind == Bytes && e.pos == kCountPos && e.len == 4) {
      File& f = files[e.path];
      if (!f.countWritten) f.firstCount = le32(e.old.constData());
      f.countWritten = true;
      f.lastCount = std::max(f.lastCount, le32(e.now.constData()));
    }
  }
  auto layout = [](int fd, int64_t& header, int64_t& record) {
    char h[12];
    if (!readAll(fd, h, 12, 0)) return false;
    header = static_cast<unsigned char>(h[8]) | (static_cast<unsigned char>(h[9]) << 8);
    record = static_cast<unsigned char>(h[10]) | (static_cast<unsigned char>(h[11]) << 8);
    return header > 0 && record > 0;
  };
  for (size_t i = entries.size(); i-- > from && failure.isEmpty();) {
    const Entry& e = entries[i];
    if (e.kind != Bytes || e.len == 0) continue;
    File& f = fileOf(e.path);
    if (f.fd < 0) continue;
    if (e.pos == kCountPos && !f.appendsHeld) continue;  // someone is appending: the count is theirs
    // Put back only what still holds this transaction's bytes: anything else was written by
    // another workstation after this one's owner died, and stays.
    QByteArray cur(static_cast<qsizetype>(e.len), Qt::Uninitialized);
    if (!readAll(f.fd, cur.data(), e.len, e.pos) || !partlyOurs(cur, e.old, e.now)) continue;
    if (!fileops::writeAll(f.fd, e.old.constData(), static_cast<size_t>(e.len), e.pos)) {
      failure = e.path;
      break;
    }
    int64_t header = 0, record = 0;
    if (e.pos > kCountPos + 4 && layout(f.fd, header, record) && e.pos >= header)
      f.records.insert(static_cast<uint32_t>((e.pos - header) / record + 1));
  }
  for (auto& [path, f] : files) {
    if (!failure.isEmpty()) break;
    if (f.firstSize < 0) continue;
    fileOf(path);
    if (f.fd < 0) continue;
    char c[4];
    int64_t header = 0, record = 0;
    struct stat st {};
    if (!readAll(f.fd, c, 4, kCountPos) || !layout(f.fd, header, record) || ::fstat(f.fd, &st) != 0) {
      failure = path;
      break;
    }
    uint32_t count = le32(c);
    if (f.appendsHeld && header + static_cast<int64_t>(count) * record <= f.firstSize) {
      // No row counted now lies beyond the first size: what is there was appended by this
      // transaction (or by a write of it cut short), and is cut off.
      if (st.st_size > f.firstSize && !fileops::truncate(f.fd, f.firstSize)) failure = path;
      continue;
    }
    // Another workstation appended after the owner died: the transaction's rows stay in place,
    // marked deleted.
    if (!f.countWritten) continue;
    for (uint32_t r = f.firstCount + 1; r <= std::min(f.lastCount, count); ++r) {
      char mark = '*';
      if (!fileops::writeAll(f.fd, &mark, 1, header + static_cast<int64_t>(r - 1) * record)) {
        failure = path;
        break;
      }
      f.records.insert(r);
    }
  }
  for (auto& [path, f] : files) {
    if (f.fd < 0) continue;
    if (failure.isEmpty() && !fileops::sync(f.fd)) failure = path;
    if (failure.isEmpty() && !f.records.empty()) {
      QString log = changeLogOf(path);
      if (!log.isEmpty()) {
        int lfd = ::open(encoded(log).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        QByteArray b;
        for (uint32_t r : f.records) {
          char n[4];
          for (int k = 0; k < 4; ++k) n[k] = static_cast<char>((r >> (8 * k)) & 0xFF);
          b.append(n, 4);
        }
        if (lfd < 0 || ::write(lfd, b.constData(), static_cast<size_t>(b.size())) != b.size()) failure = log;
        if (lfd >= 0) ::close(lfd);
      }
    }
    ::close(f.fd);
  }
  return failure;
}

bool sameFile(int fd, const QString& path) {
  struct stat a {}, b {};
  return ::fstat(fd, &a) == 0 && ::stat(encoded(path).constData(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// Removes a journal or link. Its removal is past the point that decides the outcome, so a
// failure to make it durable cannot be undone here: it is reported, not thrown.
void removeFile(const QString& path) {
  if (::unlink(encoded(path).constData()) == 0 && !fileops::syncFolder(fileops::folderOf(path)))
    reportLostError(Error(QStringLiteral("Удаление журнала транзакции не записано на диск"), path));
}

// Rolls back the journal at `path` when its owner is dead. Returns whether it did.
bool recoverJournal(const QString& path) {
  int fd = ::open(encoded(path).constData(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  // The owner holds the lock for as long as the journal has its name; a free lock on a file
  // that still has the name means the owner died.
  if (!locks::tryLock(fd, 0, locks::Kind::Exclusive) || !sameFile(fd, path)) {
    ::close(fd);
    return false;
  }
  std::vector<Entry> entries = readEntries(fd);
  QString failed = undo(entries, 0, false);
  if (!failed.isEmpty()) {
    ::close(fd);
    throw Error(QStringLiteral("Незавершённая транзакция не отменена: ошибка записи в %1. Журнал транзакции сохранён").arg(failed),
                path);
  }
  for (const Entry& e : entries)
    if (e.kind == Link) removeFile(e.path);
  removeFile(path);
  ::close(fd);
  return true;
}

}  // namespace

Transactions& Transactions::instance() {
  static Transactions t;
  return t;
}

void Transactions::attach(DbfTable* t) {
  tables_.insert(t);
  t->addWriteHook(this);
}

void Transactions::detach(DbfTable* t) {
  tables_.erase(t);
  t->removeWriteHook(this);
  // A table closed before the commit is made durable now: the commit will not see it again.
  if (touched_.erase(t) && !marks_.empty() && unsynced_.isEmpty()) {
    try {
      t->flush();
      t->sync();
    } catch (const Error& e) {
      unsynced_ = e.file();
    }
  }
}

void Transactions::begin() {
  marks_.push_back(jfd_ < 0 ? kHead : jlen_);
  // The new level journals the sizes at its own begin, so that undoing it alone also cuts off
  // what it appended.
  sized_.clear();
}

void Transactions::openJournal(const QString& folder) {
  QString tmp;
  int fd = -1;
  for (;;) {
    QString base = folder + QStringLiteral("/~orve%1-%2").arg(fileops::processNumber()).arg(nextNumber());
    jpath_ = base + QStringLiteral(".ojn");
    if (QFileInfo::exists(jpath_)) continue;  // a dead process's journal under the same number
    tmp = base + QStringLiteral(".ojt");
    fd = ::open(encoded(tmp).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) break;
  }
  if (fd < 0) throw Error(QStringLiteral("Не создаётся журнал транзакции"), jpath_);
  // Locked before anyone can see it under the journal's name.
  bool ok = locks::tryLock(fd, 0, locks::Kind::Exclusive) && fileops::writeAll(fd, kMagic, 8, 0) &&
            fileops::dataSync(fd) && fileops::rename(tmp, jpath_);
  if (!ok) {
    ::unlink(encoded(tmp).constData());
    ::close(fd);
    throw Error(QStringLiteral("Не создаётся журнал транзакции"), jpath_);
  }
  jfd_ = fd;
  jlen_ = kHead;
  if (!fileops::syncFolder(folder)) throw Error(QStringLiteral("Ошибка записи журнала транзакции"), jpath_);
  for (int64_t& m : marks_) m = std::max<int64_t>(m, kHead);
}

void Transactions::linkFolder(const QString& folder) {
  QString link;
  for (;;) {
    link = folder + QStringLiteral("/~orve%1-%2.ojl").arg(fileops::processNumber()).arg(nextNumber());
    if (!QFileInfo::exists(link)) break;
  }
  // The journal names the link before the link exists, so that a rollback finds every one.
  put(Link, link, 0, 0, QByteArray());
  if (!fileops::dataSync(jfd_)) throw Error(QStringLiteral("Ошибка записи журнала транзакции"), jpath_);
  QString tmp = link + QLatin1Char('$');
  int fd = ::open(encoded(tmp).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  QByteArray body = QByteArray(kLinkMagic, 8) + jpath_.toUtf8();
  bool ok = fd >= 0 && fileops::writeAll(fd, body.constData(), static_cast<size_t>(body.size()), 0) &&
            fileops::dataSync(fd);
  const bool made = fd >= 0;
  if (made) ::close(fd);
  ok = ok && fileops::rename(tmp, link) && fileops::syncFolder(folder);
  if (!ok) {
    if (made) ::unlink(encoded(tmp).constData());
    throw Error(QStringLiteral("Не создаётся ссылка на журнал транзакции"), link);
  }
  links_[folder] = link;
}

void Transactions::put(uint32_t kind, const QString& file, int64_t a, int64_t b, const QByteArray& body) {
  QByteArray path = file.toUtf8();
  QByteArray e;
  uint32_t head[2] = {kind, static_cast<uint32_t>(path.size())};
  e.append(reinterpret_cast<const char*>(head), 8);
  e.append(path);
  int64_t nums[2] = {a, b};
  e.append(reinterpret_cast<const char*>(nums), 16);
  e.append(body);
  if (!fileops::writeAll(jfd_, e.constData(), static_cast<size_t>(e.size()), jlen_))
    throw Error(QStringLiteral("Ошибка записи журнала транзакции"), jpath_);
  jlen_ += e.size();
}

void Transactions::beforeWrite(int fd, const QString& file, int64_t pos, int64_t len, const char* data) {
  if (marks_.empty()) return;
  QString folder = fileops::folderOf(file);
  if (jfd_ < 0) openJournal(folder);
  else if (folder != fileops::folderOf(jpath_) && !links_.count(folder)) linkFolder(folder);
  for (DbfTable* t : tables_)
    if (t->fd() == fd) {
      // Readers of a consistent view are let finish and kept out until the end.
      if (t->mode() != OpenMode::Exclusive) isolation::beginWrite(fd, file);
      touched_.insert(t);
    }
  // The old bytes for other workstations' views that are reading the table.
  isolation::beforeWrite(fd, pos, len);
  auto first = sized_.find(file);
  if (first == sized_.end()) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw Error(QStringLiteral("Ошибка чтения при записи журнала"), file);
    put(FirstSize, file, st.st_size, 0, QByteArray());
    first = sized_.emplace(file, static_cast<int64_t>(st.st_size)).first;
  }
  // Bytes beyond the first size need no copy: the undo cuts the file back to it.
  int64_t have = std::max<int64_t>(0, std::min<int64_t>(len, first->second - pos));
  if (have == 0) return;
  QByteArray body(static_cast<qsizetype>(2 * have), Qt::Uninitialized);
  if (!readAll(fd, body.data(), have, pos)) throw Error(QStringLiteral("Ошибка чтения при записи журнала"), file);
  std::memcpy(body.data() + have, data, static_cast<size_t>(have));
  put(Bytes, file, pos, have, body);
  if (!fileops::dataSync(jfd_)) throw Error(QStringLiteral("Ошибка записи журнала транзакции"), jpath_);
}

void Transactions::end() {
  if (marks_.empty()) return;
  marks_.pop_back();
  if (!marks_.empty()) return;
  if (jfd_ >= 0) {
    QString failed = unsynced_;
    for (DbfTable* t : touched_) {
      if (!failed.isEmpty()) break;
      try {
        t->flush();
        t->sync();
      } catch (const Error& e) {
        failed = e.file();
        break;
      }
    }
    if (failed.isEmpty() && ::unlink(encoded(jpath_).constData()) != 0) failed = jpath_;
    if (!failed.isEmpty()) {
      // Not durable: the transaction is taken back as a whole.
      undoTo(kHead);
      finish(true);
      throw Error(QStringLiteral("Транзакция не записана (ошибка записи на диск) и отменена"), failed);
    }
    // The journal is gone: the commit point. The folder sync makes it last; when it fails the
    // transaction stands for everyone now, and a crash before the folder reaches the disk would
    // roll it back whole: reported, not thrown.
    if (!fileops::syncFolder(fileops::folderOf(jpath_)))
      reportLostError(Error(QStringLiteral("Удаление журнала транзакции не записано на диск"), jpath_));
    ::close(jfd_);
    jfd_ = -1;
  }
  finish(true);
}

void Transactions::undoTo(int64_t mark) {
  if (jfd_ < 0) return;
  std::vector<Entry> all = readEntries(jfd_);
  size_t from = readEntries(jfd_, mark).size();
  QString failed = undo(all, from, true);
  for (DbfTable* t : tables_) t->reload();
  if (failed.isEmpty() && !fileops::truncate(jfd_, mark)) failed = jpath_;
  if (!failed.isEmpty()) {
    // The journal stays, unlocked, as the only copy of the old bytes: the next open of a table
    // in the folder rolls the whole transaction back.
    QString journal = jpath_;
    marks_.clear();
    finish(false);
    throw Error(QStringLiteral("Транзакция не отменена: ошибка записи в %1. Журнал транзакции сохранён и будет применён при следующем открытии")
                    .arg(failed),
                journal);
  }
  jlen_ = mark;
  // Size entries after the mark are gone: those files may be touched again from their size now.
  sized_.clear();
}

void Transactions::rollback() {
  if (marks_.empty()) return;
  int64_t mark = marks_.back();
  marks_.pop_back();
  undoTo(mark);
  if (marks_.empty()) finish(true);
}

void Transactions::rollbackAll() {
  if (marks_.empty()) return;
  int64_t mark = marks_.front();
  marks_.clear();
  undoTo(mark);
  finish(true);
}

void Transactions::finish(bool removeJournal) {
  if (jfd_ >= 0) {
    if (removeJournal) removeFile(jpath_);
    ::close(jfd_);  // lets go of the journal's lock, after the journal is gone
    jfd_ = -1;
  }
  if (removeJournal)
    for (const auto& [folder, link] : links_) removeFile(link);
  // Locks go only now: nobody may write what this transaction wrote before it is over.
  std::set<DbfTable*> all = tables_;
  all.insert(touched_.begin(), touched_.end());
  for (DbfTable* t : all) t->releaseTransactionLocks();
  isolation::endWrites();
  touched_.clear();
  sized_.clear();
  links_.clear();
  unsynced_.clear();
  jpath_.clear();
  jlen_ = 0;
}

bool Transactions::abandonedIn(const QString& folder, bool* any) {
  QDir d(folder);
  const QStringList names = d.entryList({QStringLiteral("~orve*.ojn"), QStringLiteral("~orve*.ojl")}, QDir::Files | QDir::Hidden);
  Transactions& self = instance();
  bool dead = false;
  if (any) *any = false;
  for (const QString& name : names) {
    QString path = d.absoluteFilePath(name);
    if (self.jfd_ >= 0 && QFileInfo(path) == QFileInfo(self.jpath_)) continue;
    bool mine = false;
    for (const auto& [f, link] : self.links_) mine = mine || QFileInfo(link) == QFileInfo(path);
    if (mine) continue;
    if (any) *any = true;
    if (name.endsWith(QLatin1String(".ojl"))) {
      QFile f(path);
      if (!f.open(QIODevice::ReadOnly)) continue;
      QByteArray b = f.readAll();
      if (b.size() < 8 || std::memcmp(b.constData(), kLinkMagic, 8) != 0) continue;
      path = QString::fromUtf8(b.mid(8));
    }
    int fd = ::open(encoded(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    // Its owner holds the lock for as long as it lives.
    if (locks::tryLock(fd, 0, locks::Kind::Exclusive) && sameFile(fd, path)) dead = true;
    ::close(fd);
    if (dead) break;
  }
  return dead;
}

int Transactions::recoverFolder(const QString& folder) {
  QDir d(folder);
  const QStringList names = d.entryList({QStringLiteral("~orve*.oj?")}, QDir::Files | QDir::Hidden);
  if (names.isEmpty()) return 0;
  Transactions& self = instance();
  int n = 0;
  for (const QString& name : names) {
    QString path = d.absoluteFilePath(name);
    if (self.jfd_ >= 0 && QFileInfo(path) == QFileInfo(self.jpath_)) continue;
    if (name.endsWith(QLatin1String(".ojn"))) {
      if (recoverJournal(path)) ++n;
    } else if (name.endsWith(QLatin1String(".ojl"))) {
      bool mine = false;
      for (const auto& [f, link] : self.links_) mine = mine || QFileInfo(link) == QFileInfo(path);
      if (mine) continue;
      QFile f(path);
      if (!f.open(QIODevice::ReadOnly)) continue;
      QByteArray b = f.readAll();
      f.close();
      if (b.size() < 8 || std::memcmp(b.constData(), kLinkMagic, 8) != 0) continue;
      QString journal = QString::fromUtf8(b.mid(8));
      if (QFileInfo::exists(journal)) {
        if (recoverJournal(journal)) ++n;
      } else {
        removeFile(path);  // its transaction is over (committed or rolled back)
      }
    } else if (name.endsWith(QLatin1String(".ojt"))) {
      // A journal whose owner died before it was published: it holds nothing yet.
      int fd = ::open(encoded(path).constData(), O_RDWR | O_CLOEXEC);
      if (fd < 0) continue;
      // (Young ones are left alone: their owner may be just about to lock them.)
      struct stat st {};
      bool old = ::fstat(fd, &st) == 0 && st.st_mtime + 60 < ::time(nullptr);
      if (old && locks::tryLock(fd, 0, locks::Kind::Exclusive) && sameFile(fd, path)) ::unlink(encoded(path).constData());
      ::close(fd);
    }
  }
  return n;
}

void inTransaction(const std::function<void()>& write) {
  Transactions& tr = Transactions::instance();
  const int level = tr.level();
  try {
    tr.begin();
    write();
    tr.end();
  } catch (...) {
    while (tr.level() > level) tr.rollback();
    throw;
  }
}

void writeUnderFileLock(DbfTable& t, const std::function<void()>& write) { writeUnderFileLocks({&t}, write); }

void writeUnderFileLocks(const std::vector<DbfTable*>& tables, const std::function<void()>& write) {
  std::vector<DbfTable*> locked;
  auto release = [&] {
    for (DbfTable* t : locked) locks::unlock(t->fd(), locks::kFileLockByte);
  };
  try {
    for (DbfTable* t : tables) {
      if (t->mode() == OpenMode::Exclusive) continue;
      if (!locks::lock(t->fd(), locks::kFileLockByte, locks::Kind::Exclusive))
        throw FileInUse(QStringLiteral("Таблица занята другой локальной станцией."), t->path());
      locked.push_back(t);
    }
    inTransaction(write);
  } catch (...) {
    release();
    throw;
  }
  release();
}

void writeInRuns(DbfTable& t, const std::vector<DbfRecord>& rows) {
  const uint32_t gap = static_cast<uint32_t>(std::max(1, (64 << 10) / std::max(1, t.recordLength())));
  std::vector<DbfRecord> out;
  out.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0 && rows[i].recno() > rows[i - 1].recno() + 1 && rows[i].recno() - rows[i - 1].recno() <= gap)
      for (uint32_t k = rows[i - 1].recno() + 1; k < rows[i].recno(); ++k) out.push_back(t.read(k));
    out.push_back(rows[i]);
  }
  t.write(out);
}

int rewriteUnderFileLock(DbfTable& t, const std::function<bool(const DbfRecord& row, DbfRecord& out)>& change,
                         const std::function<void(int block, int blocks)>& beforeBlock) {
  int changed = 0;
  writeUnderFileLock(t, [&] { changed = rewriteInBlocks(t, change, beforeBlock); });
  return changed;
}

int rewriteInBlocks(DbfTable& t, const std::function<bool(const DbfRecord& row, DbfRecord& out)>& change,
                    const std::function<void(int block, int blocks)>& beforeBlock) {
  const int length = std::max(1, t.recordLength());
  const uint32_t per = static_cast<uint32_t>(std::max(1, (1 << 20) / length));
  const uint32_t gap = static_cast<uint32_t>(std::max(1, (64 << 10) / length));
  int changed = 0;
  const uint32_t count = t.recordCount();
  const int blocks = static_cast<int>((count + per - 1) / per);
  std::vector<DbfRecord> block, out;
  std::vector<char> altered;
  for (uint32_t first = 1; first <= count; first += per) {
    if (beforeBlock) beforeBlock(static_cast<int>((first - 1) / per), blocks);
    block.clear();
    altered.clear();
    t.scan(
        [&](const DbfRecord& r) {
          if (r.recno() >= first + per) return false;
          DbfRecord w = r;
          const bool c = change(r, w);
          block.push_back(c ? std::move(w) : r);
          altered.push_back(c ? 1 : 0);
          return true;
        },
        first);
    out.clear();
    size_t last = block.size();  // the last changed row written, none yet
    for (size_t i = 0; i < block.size(); ++i) {
      if (!altered[i]) continue;
      ++changed;
      if (last != block.size() && i - last <= gap)
        for (size_t k = last + 1; k < i; ++k) out.push_back(block[k]);
      out.push_back(block[i]);
      last = i;
    }
    if (!out.empty()) t.write(out);
  }
  return changed;
}

}  // namespace orve
