// The locks of consistent views and of writing transactions (the protocol is in readview.h).
#include "platform/dbf/readview.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/filelock.h"
#include "platform/core/fileops.h"
#include "platform/dbf/journal.h"

namespace orve {

namespace {

std::atomic<int> g_readerLimit{120000};
std::atomic<int> g_writerLimit{30000};

// What this process holds of one file: a descriptor of its own carrying the lock, how many views
// read it and whether a transaction writes it.
struct Held {
  int fd = -1;
  int readers = 0;
  bool writer = false;
  QString file;
};

std::map<QString, Held>& heldFiles() {
  static std::map<QString, Held> m;
  static pid_t owner = ::getpid();
  if (owner != ::getpid()) {
    // A forked child: the descriptors it inherited share their locks with the parent's, which
    // are the parent's to keep. The child forgets them (closing its copies leaves the parent's
    // locks in place) and takes locks of its own.
    for (auto& [key, h] : m) ::close(h.fd);
    m.clear();
    owner = ::getpid();
  }
  return m;
}

// A descriptor of its own for the file of `fd` (a new open, not a duplicate): its locks belong
// to this process alone, so they die with it even when `fd` was inherited from a parent.
// Opened for writing where the file allows it, so that a reader's lock can become a writer's
// when this process's transaction writes the table (another open of it may be read-only).
int ownOpen(int fd) {
  const QByteArray self = QStringLiteral("/proc/self/fd/%1").arg(fd).toLatin1();
  const int rw = ::open(self.constData(), O_RDWR | O_CLOEXEC);
  return rw >= 0 ? rw : ::open(self.constData(), O_RDONLY | O_CLOEXEC);
}

QString keyOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return QString();
  return QStringLiteral("%1:%2").arg(st.st_dev).arg(st.st_ino);
}

// One attempt at the reader's locks on `fd`.
bool tryShared(int fd) {
  if (!locks::tryLock(fd, locks::kPendingByte, locks::Kind::Shared)) return false;
  const bool ok = locks::tryLock(fd, locks::kReadByte, locks::Kind::Shared);
  locks::unlock(fd, locks::kPendingByte);
  return ok;
}

// The writer's locks: pending first (no new readers), then the readers' byte.
bool lockExclusive(int fd, const QString& file, int limitMs) {
  if (!locks::waitUntil(file, [&] { return locks::tryLock(fd, locks::kPendingByte, locks::Kind::Exclusive); }, limitMs))
    return false;
  const bool ok =
      locks::waitUntil(file, [&] { return locks::tryLock(fd, locks::kReadByte, locks::Kind::Exclusive); }, limitMs);
  locks::unlock(fd, locks::kPendingByte);
  return ok;
}

void drop(std::map<QString, Held>::iterator it) {
  Held& h = it->second;
  if (h.readers > 0 || h.writer) return;
  locks::unlock(h.fd, locks::kReadByte);
  ::close(h.fd);
  heldFiles().erase(it);
}

// Folders found free of journals, by their modification time then.
std::map<QString, timespec>& cleanFolders() {
  static std::map<QString, timespec> m;
  return m;
}

// True when `folder` holds the journal of a dead transaction. A folder that held none at the
// last look and has not changed since is not listed again.
bool abandonedIn(const QString& folder) {
  struct stat st {};
  if (::stat(QFile::encodeName(folder).constData(), &st) != 0) return false;
  auto it = cleanFolders().find(folder);
  if (it != cleanFolders().end() && it->second.tv_sec == st.st_mtim.tv_sec && it->second.tv_nsec == st.st_mtim.tv_nsec)
    return false;
  bool any = false;
  const bool dead = Transactions::abandonedIn(folder, &any);
  if (!any) cleanFolders()[folder] = st.st_mtim;
  else cleanFolders().erase(folder);
  return dead;
}

}  // namespace

void ReadView::setLimits(int readerMs, int writerMs) {
  g_readerLimit = readerMs;
  g_writerLimit = writerMs;
}

ReadView::ReadView(DbfTable& table) : ReadView(std::vector<DbfTable*>{&table}) {}

ReadView::ReadView(const std::vector<DbfTable*>& tables) {
  auto& files = heldFiles();
  struct Want {
    DbfTable* table;
    QString key;
  };
  std::vector<Want> want;
  for (DbfTable* t : tables) {
    if (t == nullptr || t->mode() == OpenMode::Exclusive || t->fd() < 0) continue;
    QString key = keyOf(t->fd());
    if (key.isEmpty()) continue;
    bool twice = false;
    for (const Want& w : want) twice = twice || w.key == key;
    if (!twice) want.push_back({t, key});
  }
  const QString first = want.empty() ? QString() : want.front().table->path();
  // Takes every lock not yet held by this process; on a refusal lets go of what it took.
  auto attempt = [&]() -> bool {
    std::vector<QString> taken;
    for (const Want& w : want) {
      auto it = files.find(w.key);
      if (it != files.end()) {
        ++it->second.readers;
        taken.push_back(w.key);
        continue;
      }
      int fd = ownOpen(w.table->fd());
      if (fd < 0 || !tryShared(fd)) {
        if (fd >= 0) ::close(fd);
        for (const QString& k : taken) {
          auto h = files.find(k);
          --h->second.readers;
          drop(h);
        }
        return false;
      }
      files[w.key] = Held{fd, 1, false, w.table->path()};
      taken.push_back(w.key);
    }
    held_ = taken;
    return true;
  };
  for (int round = 0;; ++round) {
    if (!locks::waitUntil(first, attempt, g_readerLimit))
      throw ReadRefused(QStringLiteral("Таблица занята записью другой локальной станции. Чтение не выполнено."), first);
    // A dead writer's transaction may be half in the tables: rolled back before reading.
    QString dead;
    for (const Want& w : want) {
      const QString folder = fileops::folderOf(w.table->path());
      if (abandonedIn(folder)) dead = folder;
    }
    if (dead.isEmpty() || round >= 3) break;
    for (const QString& k : held_) {
      auto h = files.find(k);
      --h->second.readers;
      drop(h);
    }
    held_.clear();
    Transactions::recoverFolder(dead);
  }
  for (const Want& w : want) w.table->refresh();
}

ReadView::~ReadView() {
  auto& files = heldFiles();
  for (const QString& k : held_) {
    auto it = files.find(k);
    if (it == files.end()) continue;
    --it->second.readers;
    drop(it);
  }
}

namespace isolation {

void beginWrite(int fd, const QString& file) {
  auto& files = heldFiles();
  const QString key = keyOf(fd);
  if (key.isEmpty()) return;
  auto it = files.find(key);
  if (it != files.end() && it->second.writer) return;
  int lockFd = it != files.end() ? it->second.fd : ownOpen(fd);
  if (lockFd < 0) throw FileInUse(QStringLiteral("Таблица занята другой локальной станцией."), file);
  if (!lockExclusive(lockFd, file, g_writerLimit)) {
    if (it == files.end()) ::close(lockFd);
    throw FileInUse(QStringLiteral("Таблица занята чтением другой локальной станции."), file);
  }
  if (it == files.end()) it = files.emplace(key, Held{lockFd, 0, false, file}).first;
  it->second.writer = true;
}

void endWrites() {
  auto& files = heldFiles();
  for (auto it = files.begin(); it != files.end();) {
    auto next = std::next(it);
    Held& h = it->second;
    if (h.writer) {
      h.writer = false;
      if (h.readers > 0) {
        // Back to what this process's own readers hold.
        if (!locks::tryLock(h.fd, locks::kReadByte, locks::Kind::Shared)) locks::unlock(h.fd, locks::kReadByte);
      } else {
        drop(it);
      }
    }
    it = next;
  }
}

bool writing(int fd) {
  const QString key = keyOf(fd);
  auto it = heldFiles().find(key);
  return it != heldFiles().end() && it->second.writer;
}

bool lockForRecovery(int fd, const QString& file) { return lockExclusive(fd, file, g_writerLimit); }

}  // namespace isolation

}  // namespace orve
