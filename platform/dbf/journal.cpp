#include "platform/dbf/journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/filelock.h"

namespace orve {

// Journal layout: "ORVEJRN1", then entries:
//   u32 kind (1 = bytes, 2 = first size), u32 path length, path (UTF-8),
//   i64 position, i64 length, then `length` old bytes (kind 1) — or i64 size (kind 2).
namespace {

constexpr char kMagic[8] = {'O', 'R', 'V', 'E', 'J', 'R', 'N', '1'};
std::atomic<int> g_seq{0};

bool writeAll(int fd, const void* data, size_t len, int64_t pos) {
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < len) {
    ssize_t n = ::pwrite(fd, p + done, len - done, pos + static_cast<int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

struct Entry {
  uint32_t kind = 0;
  QString path;
  int64_t pos = 0;
  int64_t len = 0;
  QByteArray bytes;
  int64_t size = 0;
};

// Reads the entries of a journal up to the first incomplete one (a write cut short by the
// crash: its data write had not begun, since data is written only after the entry is synced).
std::vector<Entry> readEntries(int fd, int64_t upTo = -1) {
  std::vector<Entry> out;
  struct stat st {};
  ::fstat(fd, &st);
  int64_t end = upTo < 0 ? st.st_size : std::min<int64_t>(upTo, st.st_size);
  char magic[8];
  if (::pread(fd, magic, 8, 0) != 8 || std::memcmp(magic, kMagic, 8) != 0) return out;
  int64_t pos = 8;
  while (pos + 8 <= end) {
    uint32_t head[2];
    if (::pread(fd, head, 8, pos) != 8) break;
    Entry e;
    e.kind = head[0];
    if (pos + 8 + head[1] + 16 > end) break;
    QByteArray path(static_cast<qsizetype>(head[1]), Qt::Uninitialized);
    if (::pread(fd, path.data(), head[1], pos + 8) != static_cast<ssize_t>(head[1])) break;
    e.path = QString::fromUtf8(path);
    int64_t nums[2];
    if (::pread(fd, nums, 16, pos + 8 + head[1]) != 16) break;
    int64_t body = pos + 8 + head[1] + 16;
    if (e.kind == 1) {
      e.pos = nums[0];
      e.len = nums[1];
      if (e.len < 0 || body + e.len > end) break;
      e.bytes.resize(static_cast<qsizetype>(e.len));
      if (e.len && ::pread(fd, e.bytes.data(), static_cast<size_t>(e.len), body) != e.len) break;
      pos = body + e.len;
    } else if (e.kind == 2) {
      e.size = nums[0];
      pos = body;
    } else {
      break;
    }
    out.push_back(std::move(e));
  }
  return out;
}

// Puts the old bytes back, newest first, then cuts files to their first sizes.
void applyUndo(const std::vector<Entry>& entries, size_t from) {
  std::map<QString, int> fds;
  auto fdOf = [&](const QString& p) {
    auto it = fds.find(p);
    if (it != fds.end()) return it->second;
    int fd = ::open(QFile::encodeName(p).constData(), O_RDWR | O_CLOEXEC);
    fds[p] = fd;
    return fd;
  };
  for (size_t i = entries.size(); i-- > from;) {
    const Entry& e = entries[i];
    int fd = fdOf(e.path);
    if (fd < 0) continue;
    if (e.kind == 1 && !e.bytes.isEmpty()) writeAll(fd, e.bytes.constData(), static_cast<size_t>(e.bytes.size()), e.pos);
    if (e.kind == 2) {
      if (::ftruncate(fd, e.size) != 0) {
      }
    }
  }
  for (auto& [p, fd] : fds) {
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
  }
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
  touched_.erase(t);
  t->removeWriteHook(this);
}

void Transactions::begin() {
  marks_.push_back(jfd_ < 0 ? 8 : jlen_);
  // The new level keeps its own copies and the sizes at its own begin, so that undoing it alone
  // also cuts off what it appended.
  saved_.clear();
  sized_.clear();
}

void Transactions::openJournal(const QString& folder) {
  for (;;) {
    jpath_ = folder + QStringLiteral("/~orve%1-%2.ojn").arg(::getpid()).arg(g_seq++);
    jfd_ = ::open(QFile::encodeName(jpath_).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (jfd_ >= 0 || errno != EEXIST) break;
  }
  if (jfd_ < 0) throw Error(QStringLiteral("Не создаётся журнал транзакции"), jpath_);
  locks::tryLock(jfd_, 0, locks::Kind::Exclusive);
  if (!writeAll(jfd_, kMagic, 8, 0)) throw Error(QStringLiteral("Ошибка записи журнала транзакции"), jpath_);
  jlen_ = 8;
  for (int64_t& m : marks_) m = std::max<int64_t>(m, 8);
}

void Transactions::beforeWrite(int fd, const QString& file, int64_t pos, int64_t len) {
  if (marks_.empty()) return;
  if (jfd_ < 0) openJournal(QFileInfo(file).absolutePath());
  for (DbfTable* t : tables_)
    if (t->fd() == fd || t->memoPath() == file) touched_.insert(t);
  QByteArray path = file.toUtf8();
  auto put = [&](uint32_t kind, int64_t a, int64_t b, const QByteArray& body) {
    QByteArray e;
    uint32_t head[2] = {kind, static_cast<uint32_t>(path.size())};
    e.append(reinterpret_cast<const char*>(head), 8);
    e.append(path);
    int64_t nums[2] = {a, b};
    e.append(reinterpret_cast<const char*>(nums), 16);
    e.append(body);
    if (!writeAll(jfd_, e.constData(), static_cast<size_t>(e.size()), jlen_))
      throw Error(QStringLiteral("Ошибка записи журнала транзакции"), jpath_);
    jlen_ += e.size();
  };
  auto first = sized_.find(file);
  if (first == sized_.end()) {
    struct stat st {};
    ::fstat(fd, &st);
    put(2, st.st_size, 0, QByteArray());
    first = sized_.emplace(file, static_cast<int64_t>(st.st_size)).first;
  }
  // Only bytes that existed when the transaction first touched the file need their old value;
  // a region saved since the innermost begin keeps its first copy.
  int64_t have = std::max<int64_t>(0, std::min<int64_t>(len, first->second - pos));
  if (have == 0) return;
  if (!saved_.emplace(file, pos, have).second) return;
  QByteArray old(static_cast<qsizetype>(have), Qt::Uninitialized);
  if (::pread(fd, old.data(), static_cast<size_t>(have), pos) != have)
    throw Error(QStringLiteral("Ошибка чтения при записи журнала"), file);
  put(1, pos, have, old);
  ::fdatasync(jfd_);
}

void Transactions::end() {
  if (marks_.empty()) return;
  marks_.pop_back();
  if (!marks_.empty()) return;
  for (DbfTable* t : touched_) {
    ::fsync(t->fd());
    t->flush();
  }
  closeJournal();
}

void Transactions::undoTo(int64_t mark) {
  if (jfd_ < 0) return;
  std::vector<Entry> all = readEntries(jfd_);
  // Find the first entry at or after the mark.
  std::vector<Entry> upto = readEntries(jfd_, mark);
  applyUndo(all, upto.size());
  for (DbfTable* t : tables_) t->reload();
  if (::ftruncate(jfd_, mark) == 0) jlen_ = mark;
  // Size entries after the mark are gone: those files may be touched again from their size now.
  sized_.clear();
  for (const Entry& e : upto)
    if (e.kind == 2) sized_.emplace(e.path, e.size);
  saved_.clear();
}

void Transactions::rollback() {
  if (marks_.empty()) return;
  int64_t mark = marks_.back();
  marks_.pop_back();
  undoTo(mark);
  if (marks_.empty()) closeJournal();
}

void Transactions::rollbackAll() {
  if (marks_.empty()) return;
  int64_t mark = marks_.front();
  marks_.clear();
  undoTo(mark);
  closeJournal();
}

void Transactions::closeJournal() {
  for (DbfTable* t : touched_) t->releaseTransactionLocks();
  for (DbfTable* t : tables_) t->releaseTransactionLocks();
  touched_.clear();
  sized_.clear();
  saved_.clear();
  if (jfd_ >= 0) {
    ::unlink(QFile::encodeName(jpath_).constData());
    ::close(jfd_);
    jfd_ = -1;
  }
  jlen_ = 0;
}

int Transactions::recoverFolder(const QString& folder) {
  QDir d(folder);
  const QStringList names = d.entryList({QStringLiteral("~orve*.ojn")}, QDir::Files | QDir::Hidden);
  int n = 0;
  Transactions& self = instance();
  for (const QString& name : names) {
    QString path = d.filePath(name);
    if (self.jfd_ >= 0 && QFileInfo(path) == QFileInfo(self.jpath_)) continue;
    int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    if (!locks::tryLock(fd, 0, locks::Kind::Exclusive)) {  // its process is alive
      ::close(fd);
      continue;
    }
    applyUndo(readEntries(fd), 0);
    ::unlink(QFile::encodeName(path).constData());
    ::close(fd);
    ++n;
  }
  return n;
}

void writeUnderFileLock(DbfTable& t, const std::function<void()>& write) {
  Transactions& tr = Transactions::instance();
  const int level = tr.level();
  bool locked = false;
  try {
    if (t.mode() != OpenMode::Exclusive) {
      if (!locks::lock(t.fd(), locks::kFileLockByte, locks::Kind::Exclusive))
        throw FileInUse(QStringLiteral("Таблица занята другой локальной станцией."), t.path());
      locked = true;
    }
    tr.begin();
    write();
    tr.end();
  } catch (...) {
    while (tr.level() > level) tr.rollback();
    if (locked) locks::unlock(t.fd(), locks::kFileLockByte);
    throw;
  }
  if (locked) locks::unlock(t.fd(), locks::kFileLockByte);
}

}  // namespace orve
