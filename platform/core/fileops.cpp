/*
 * Wraps the disk calls that write, sync, cut and rename files, and adds whole-file reading and the
 * making of uniquely named files. The writing, syncing, cutting and renaming wrappers pass through
 * faulted() before their system call, which counts the call and may fail it in its place. The
 * counters and armed faults are process-wide atomics, so a test should clear both between cases.
 * The reader and the unique-name maker bypass that gate and throw Error instead of returning
 * false.
 */
#include "platform/core/fileops.h"

#include <QFile>
#include <QRandomGenerator>
#include <QFileInfo>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "platform/core/error.h"

namespace orve::fileops {

namespace {

constexpr size_t kOps = static_cast<size_t>(Op::Count);
std::array<std::atomic<int>, kOps> g_calls{};
std::array<std::atomic<int>, kOps> g_failAt{};  // 0: no fault armed

// Counts a call; true when the armed fault says this one fails.
bool faulted(Op op) {
  size_t i = static_cast<size_t>(op);
  ++g_calls[i];
  // With 3 armed, the first call stores 2, the second stores 1, and the third sees 1, disarms the
  // fault and fails with EIO.
  int n = g_failAt[i].load();
  if (n <= 0) return false;
  if (n == 1) {
    g_failAt[i] = 0;
    errno = EIO;
    return true;
  }
  g_failAt[i] = n - 1;
  return false;
}

}  // namespace

bool writeAll(int fd, const void* data, size_t len, int64_t pos) {
  if (faulted(Op::Write)) return false;
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < len) {
    // pwrite may take only part of the data: if 60 of 100 bytes go out, the next pass writes 40 at
    // pos + 60. A zero len succeeds without any write.
    ssize_t n = ::pwrite(fd, p + done, len - done, pos + static_cast<int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A zero result sets no errno and would loop forever, so it becomes EIO.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool sync(int fd) {
  if (faulted(Op::Sync)) return false;
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool dataSync(int fd) {
  // Shares Op::Sync with the other syncs, so an armed count runs across all of them.
  if (faulted(Op::Sync)) return false;
  while (::fdatasync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool truncate(int fd, int64_t size) {
  if (faulted(Op::Truncate)) return false;
  while (::ftruncate(fd, size) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool rename(const QString& from, const QString& to) {
  if (faulted(Op::Rename)) return false;
  return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool syncFolder(const QString& folder) {
  int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // The call is counted inside sync(), so a folder that fails to open isn't counted.
  bool ok = sync(fd);
  ::close(fd);
  return ok;
}

bool syncFileSystem(const QString& folder) {
  if (faulted(Op::Sync)) return false;
  int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::syncfs(fd) == 0;
  ::close(fd);
  return ok;
}

QString folderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

QByteArray readWhole(const QString& realPath, qint64 cap) {
  QFile f(realPath);
  if (!f.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("Не удается прочитать файл"), realPath);
  if (f.size() > cap) throw Error(QStringLiteral("Файл больше %1 МБ и целиком не читается").arg(cap >> 20), realPath);
  // A file that grows while it is read (or reports no size) is still read no further than the cap.
  QByteArray bytes = f.read(cap + 1);
  if (f.error() != QFileDevice::NoError) throw Error(QStringLiteral("Не удается прочитать файл"), realPath);
  // The read asks for one byte past the cap, so getting cap + 1 bytes proves the file too large
  // even when size() reported less.
  if (bytes.size() > cap) throw Error(QStringLiteral("Файл больше %1 МБ и целиком не читается").arg(cap >> 20), realPath);
  return bytes;
}

void failAt(Op op, int n) { g_failAt[static_cast<size_t>(op)] = n; }

void clearFaults() {
  for (auto& f : g_failAt) f = 0;
}

int calls(Op op) { return g_calls[static_cast<size_t>(op)]; }

void resetCalls() {
  for (auto& c : g_calls) c = 0;
}

namespace {
std::atomic<int64_t (*)()> g_pid{nullptr};
}  // namespace

void setPidSource(int64_t (*source)()) { g_pid = source; }

int64_t processNumber() {
  int64_t (*source)() = g_pid.load();
  return source != nullptr ? source() : static_cast<int64_t>(::getpid());
}

QString createUnique(const QString& prefix, const QString& suffix) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString name = QStringLiteral("%1%2_%3%4")
                             .arg(prefix)
                             .arg(processNumber())
                             .arg(QRandomGenerator::global()->generate() & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                             .arg(suffix);
    // The descriptor is closed at once, but the empty file stays and keeps the name taken.
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    // Only a name collision is worth another random part; other errors, such as a missing folder,
    // would repeat, so they end the loop.
    if (errno != EEXIST) break;
  }
  throw Error(QStringLiteral("Не создаётся временный файл"), prefix + suffix);
}

}  // namespace orve::fileops
