// The locks of consistent views and of writing transactions (the protocol is in readview.h).
#include "platform/dbf/readview.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/filelock.h"
#include "platform/core/fileops.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"

namespace orve {

namespace {

std::atomic<int> g_readerLimit{120000};
std::atomic<int> g_writerLimit{30000};

// The store of old bytes beside a table, "<name>.ovs": "ORVEVWS1", the end of its entries (i64),
// then entries: i64 position in the table, i64 length, the bytes the table held there before
// a transaction overwrote them. Only a transaction that holds the table's kReadByte exclusive
// writes it; it is emptied only while nobody holds kScanByte.
constexpr char kStoreMagic[8] = {'O', 'R', 'V', 'E', 'V', 'W', 'S', '1'};
constexpr int64_t kStoreHead = 16;

// What a view has to put back over the table's bytes: [pos, pos + len) held at the view's
// start the store's bytes at `at`.
struct Patch {
  int64_t pos = 0;
  int64_t len = 0;
  int64_t at = 0;
};

// What this process holds of one file: a descriptor of its own carrying the lock, how many views
// read it and whether a transaction writes it; for the views, where they began in the store and
// what they put back; for the transaction, whether it keeps old bytes for other workstations.
struct Held {
  int fd = -1;
  int readers = 0;
  bool writer = false;
  QString file;
  int store = -1;            // the store's descriptor, once opened
  bool storeWritable = false;
  int64_t parsed = kStoreHead;     // entries read into `patches` up to here (from the views' start)
  std::vector<Patch> patches;      // in the store's order: the earliest one of a byte wins
  int64_t logLimit = -1;           // the tags' change log's size when the views began
  bool images = false;             // the transaction keeps old bytes in the store
  int64_t storeEnd = kStoreHead;   // where the transaction's next entry goes
  QByteArray storePath;            // the store's name, once asked for
};

// A file by its device and inode.
using Key = std::pair<uint64_t, uint64_t>;
constexpr Key kNoKey{0, 0};

// How many files this process reads through a view: nothing to look up while none.
std::atomic<int> g_viewing{0};

// The tags' change log of a table (platform/engine/tags.h keeps it).
QString changeLogOf(const QString& table) {
  QFileInfo fi(table);
  return paths::resolveIn(fi.absolutePath(), fi.completeBaseName() + QStringLiteral(".olg"));
}

// The store of old bytes, named as the table is.
QString storeOf(const QString& table) {
  QFileInfo fi(table);
  return fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".ovs");
}

// Opens the store of the table: for a writer made when missing; a reader only reads one that
// is there (a table nobody writes beside a view gets none).
bool openStore(Held& h, bool write) {
  if (h.store >= 0 && (h.storeWritable || !write)) return true;
  if (h.storePath.isEmpty()) h.storePath = QFile::encodeName(storeOf(h.file));
  int fd = ::open(h.storePath.constData(), write ? O_RDWR | O_CREAT | O_CLOEXEC : O_RDONLY | O_CLOEXEC, 0666);
  const bool rw = write;
  if (fd < 0) return false;
  if (h.store >= 0) ::close(h.store);
  h.store = fd;
  h.storeWritable = rw;
  return true;
}

// The end of the store's entries (kStoreHead for a store without a head of ours); checked
// against the file's size unless `quick` (a reader's frequent look, whose reading of the entries
// stops at the file's end anyway).
int64_t storeEnd(int fd, bool quick = false) {
  char head[kStoreHead];
  if (fd < 0 || ::pread(fd, head, kStoreHead, 0) != kStoreHead || std::memcmp(head, kStoreMagic, 8) != 0)
    return kStoreHead;
  int64_t end = 0;
  std::memcpy(&end, head + 8, 8);
  if (end < kStoreHead) return kStoreHead;
  if (quick) return end;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || end > st.st_size) return kStoreHead;
  return end;
}

bool writeStoreEnd(int fd, int64_t end) {
  char head[kStoreHead];
  std::memcpy(head, kStoreMagic, 8);
  std::memcpy(head + 8, &end, 8);
  return fileops::writeAll(fd, head, kStoreHead, 0);
}

// Set in a forked child (pthread_atfork), so that no look at the held files asks for the
// process number.
std::atomic<bool> g_forked{false};

std::map<Key, Held>& heldFiles() {
  static std::map<Key, Held> m;
  static const bool watched = pthread_atfork(nullptr, nullptr, [] { g_forked = true; }) == 0;
  static pid_t owner = ::getpid();
  if (g_forked.exchange(false) || (!watched && owner != ::getpid())) {
    // A forked child: the descriptors it inherited share their locks with the parent's, which
    // are the parent's to keep. The child forgets them (closing its copies leaves the parent's
    // locks in place) and takes locks of its own.
    for (auto& [key, h] : m) {
      ::close(h.fd);
      if (h.store >= 0) ::close(h.store);
    }
    m.clear();
    g_viewing = 0;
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

Key keyOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return kNoKey;
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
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

void drop(std::map<Key, Held>::iterator it) {
  Held& h = it->second;
  if (h.readers > 0 || h.writer) return;
  locks::unlock(h.fd, locks::kReadByte);
  locks::unlock(h.fd, locks::kScanByte);
  if (h.store >= 0) ::close(h.store);
  ::close(h.fd);
  heldFiles().erase(it);
}

// The views of this process begin on the file: where the store ends now and how long the change
// log is. Called while no other workstation's transaction writes the table (kReadByte held).
void beginView(Held& h) {
  openStore(h, false);
  h.parsed = storeEnd(h.store);
  h.patches.clear();
  struct stat st {};
  h.logLimit = ::stat(QFile::encodeName(changeLogOf(h.file)).constData(), &st) == 0 ? st.st_size : 0;
  (void)locks::tryLock(h.fd, locks::kScanByte, locks::Kind::Shared);
  ++g_viewing;
}

// The last view of the file ends.
void endView(Held& h) {
  locks::unlock(h.fd, locks::kScanByte);
  h.patches.clear();
  h.patches.shrink_to_fit();
  h.logLimit = -1;
  --g_viewing;
}

// Reads the store's entries written since the last look.
void catchUp(Held& h) {
  if (h.store < 0 && !openStore(h, false)) return;
  const int64_t end = storeEnd(h.store, true);
  if (end < h.parsed) {
    // Emptied under the view: cannot be, as nobody empties it while kScanByte is held; the view
    // keeps what it read.
    h.parsed = end;
    return;
  }
  while (h.parsed + 16 <= end) {
    int64_t e[2];
    if (::pread(h.store, e, 16, h.parsed) != 16 || e[1] < 0 || h.parsed + 16 + e[1] > end) break;
    if (e[1] > 0) h.patches.push_back({e[0], e[1], h.parsed + 16});
    h.parsed += 16 + e[1];
  }
}

Held* viewOf(int fd) {
  if (g_viewing.load() == 0) return nullptr;
  auto& files = heldFiles();
  auto it = files.find(keyOf(fd));
  return it == files.end() || it->second.readers == 0 ? nullptr : &it->second;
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
    Key key;
  };
  std::vector<Want> want;
  for (DbfTable* t : tables) {
    if (t == nullptr || t->mode() == OpenMode::Exclusive || t->fd() < 0) continue;
    const Key key = keyOf(t->fd());
    if (key == kNoKey) continue;
    bool twice = false;
    for (const Want& w : want) twice = twice || w.key == key;
    if (!twice) want.push_back({t, key});
  }
  const QString first = want.empty() ? QString() : want.front().table->path();
  // The files whose first view of this process this is: they begin once every lock is had.
  std::vector<Key> fresh;
  // Counts the view in on every file: a file read already joins its views; one this process's
  // transaction writes begins without a lock (no other workstation writes it now); any other
  // needs kReadByte shared. On a refusal lets go of what it took.
  auto attempt = [&]() -> bool {
    std::vector<Key> taken, began;
    auto undo = [&] {
      for (const Key& k : taken) {
        auto h = files.find(k);
        --h->second.readers;
        drop(h);
      }
    };
    for (const Want& w : want) {
      auto it = files.find(w.key);
      if (it != files.end()) {
        if (it->second.readers++ == 0) began.push_back(w.key);
        taken.push_back(w.key);
        continue;
      }
      int fd = ownOpen(w.table->fd());
      if (fd < 0 || !tryShared(fd)) {
        if (fd >= 0) ::close(fd);
        undo();
        return false;
      }
      files[w.key] = Held{fd, 1, false, w.table->path()};
      taken.push_back(w.key);
      began.push_back(w.key);
    }
    held_ = taken;
    fresh = began;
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
    for (const Key& k : held_) {
      auto h = files.find(k);
      --h->second.readers;
      drop(h);
    }
    held_.clear();
    Transactions::recoverFolder(dead);
  }
  // Every table is as the last transaction left it: the views begin here, and the read locks go
  // at once, so that a writer waits only for this moment, not for the reading.
  for (const Key& k : fresh) {
    Held& h = files.find(k)->second;
    beginView(h);
    if (!h.writer) locks::unlock(h.fd, locks::kReadByte);
  }
  for (const Want& w : want) w.table->refresh();
}

ReadView::~ReadView() {
  auto& files = heldFiles();
  for (const Key& k : held_) {
    auto it = files.find(k);
    if (it == files.end()) continue;
    if (--it->second.readers == 0) endView(it->second);
    drop(it);
  }
}

int64_t ReadView::changeLogLimit(const DbfTable& table) {
  const Held* h = table.fd() < 0 ? nullptr : viewOf(table.fd());
  return h ? h->logLimit : -1;
}

namespace isolation {

void beginWrite(int fd, const QString& file) {
  auto& files = heldFiles();
  const Key key = keyOf(fd);
  if (key == kNoKey) return;
  auto it = files.find(key);
  if (it != files.end() && it->second.writer) return;
  int lockFd = it != files.end() ? it->second.fd : ownOpen(fd);
  if (lockFd < 0) throw FileInUse(QStringLiteral("Таблица занята другой локальной станцией."), file);
  if (!lockExclusive(lockFd, file, g_writerLimit)) {
    if (it == files.end()) ::close(lockFd);
    throw FileInUse(QStringLiteral("Таблица занята чтением другой локальной станции."), file);
  }
  if (it == files.end()) it = files.emplace(key, Held{lockFd, 0, false, file}).first;
  Held& h = it->second;
  h.writer = true;
  // Views of other workstations that began before this transaction read on: they are given the
  // old bytes of everything it overwrites. Without them (and none of this process's own) nobody
  // reads the store any more, and it is emptied.
  h.images = locks::heldByOthers(lockFd, locks::kScanByte);
  const bool empty = !h.images && h.readers == 0;
  if (!h.images && !(empty && QFileInfo::exists(storeOf(file)))) return;
  if (!openStore(h, true)) {
    if (!h.images) return;  // nothing kept in it to empty
    throw Error(QStringLiteral("Не создаётся файл копий строк для читающих станций"), storeOf(file));
  }
  h.storeEnd = empty ? kStoreHead : storeEnd(h.store);
  bool ok = true;
  if (empty) ok = storeEnd(h.store) == kStoreHead || (fileops::truncate(h.store, kStoreHead) && writeStoreEnd(h.store, kStoreHead));
  else if (storeEnd(h.store) == kStoreHead) ok = writeStoreEnd(h.store, kStoreHead);
  if (!ok && h.images)
    throw Error(QStringLiteral("Ошибка записи файла копий строк для читающих станций"), storeOf(file));
}

void beforeWrite(int fd, int64_t pos, int64_t len) {
  auto& files = heldFiles();
  auto it = files.find(keyOf(fd));
  if (it == files.end() || !it->second.writer || !it->second.images || len <= 0) return;
  Held& h = it->second;
  // The entry goes in first and its end after it, and only then is the table written: a reader
  // that sees the new bytes finds the old ones in the store.
  QByteArray e(static_cast<qsizetype>(16 + len), Qt::Uninitialized);
  int64_t have = 0;
  while (have < len) {
    ssize_t n = ::pread(fd, e.data() + 16 + have, static_cast<size_t>(len - have), pos + have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Error(QStringLiteral("Ошибка чтения при записи копий строк"), h.file);
    if (n == 0) break;
    have += n;
  }
  // Past the rows the file counts now (the end mark, rows being appended) no view reads: a
  // view that counts them later (its own process appended) reads them as they are.
  char layout[8];
  if (::pread(fd, layout, 8, 4) == 8) {
    const auto b = [&](int i) { return static_cast<int64_t>(static_cast<unsigned char>(layout[i])); };
    const int64_t count = b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
    have = std::max<int64_t>(0, std::min(have, (b(4) | (b(5) << 8)) + count * (b(6) | (b(7) << 8)) - pos));
  }
  if (have == 0) return;
  const int64_t head[2] = {pos, have};
  std::memcpy(e.data(), head, 16);
  const QString store = storeOf(h.file);
  if (!fileops::writeAll(h.store, e.constData(), static_cast<size_t>(16 + have), h.storeEnd) ||
      !writeStoreEnd(h.store, h.storeEnd + 16 + have))
    throw Error(QStringLiteral("Ошибка записи файла копий строк для читающих станций"), store);
  h.storeEnd += 16 + have;
}

void checkOwnWrite(int fd, int64_t pos, int64_t len, const QString& file) {
  Held* h = viewOf(fd);
  if (h == nullptr || len <= 0 || (pos == 4 && len == 4)) return;
  catchUp(*h);
  for (const Patch& p : h->patches)
    if (p.pos < pos + len && pos < p.pos + p.len)
      throw FileInUse(QStringLiteral("Запись изменена другим пользователем после начала чтения. Изменения не сохранены"), file);
}

void wrote(int fd, int64_t pos, int64_t len) {
  Held* h = viewOf(fd);
  if (h == nullptr || len <= 0) return;
  // This process's views read what it wrote itself: the old bytes others kept of the region
  // before now no longer apply there.
  catchUp(*h);
  const int64_t end = pos + len;
  std::vector<Patch> out;
  out.reserve(h->patches.size());
  for (const Patch& p : h->patches) {
    const int64_t pe = p.pos + p.len;
    if (pe <= pos || p.pos >= end) {
      out.push_back(p);
      continue;
    }
    if (p.pos < pos) out.push_back({p.pos, pos - p.pos, p.at});
    if (pe > end) out.push_back({end, pe - end, p.at + (end - p.pos)});
  }
  h->patches = std::move(out);
}

void patch(int fd, int64_t pos, int64_t len, char* dst) {
  Held* h = viewOf(fd);
  if (h == nullptr || len <= 0) return;
  catchUp(*h);
  const int64_t end = pos + len;
  // Newest first, so that the earliest old bytes of a byte (those of the view's start) stay.
  for (auto p = h->patches.rbegin(); p != h->patches.rend(); ++p) {
    const int64_t a = std::max(pos, p->pos), b = std::min(end, p->pos + p->len);
    if (a >= b) continue;
    if (::pread(h->store, dst + (a - pos), static_cast<size_t>(b - a), p->at + (a - p->pos)) != b - a)
      throw Error(QStringLiteral("Ошибка чтения файла копий строк"), storeOf(h->file));
  }
}

void endWrites() {
  auto& files = heldFiles();
  for (auto it = files.begin(); it != files.end();) {
    auto next = std::next(it);
    Held& h = it->second;
    if (h.writer) {
      h.writer = false;
      h.images = false;
      // This process's own views hold kScanByte, not kReadByte.
      if (h.readers > 0) locks::unlock(h.fd, locks::kReadByte);
      else drop(it);
    }
    it = next;
  }
}

bool writing(int fd) {
  auto it = heldFiles().find(keyOf(fd));
  return it != heldFiles().end() && it->second.writer;
}

bool lockForRecovery(int fd, const QString& file) { return lockExclusive(fd, file, g_writerLimit); }

}  // namespace isolation

}  // namespace orve
