/*
 * Takes, tests and releases byte-range locks that belong to an open of the file, and waits for
 * them in three ways: a few short retries, a blocking wait in the kernel, or polling that a hook
 * can watch and cancel. Lock requests go through one fcntl wrapper, while the tests ask the kernel
 * who would be in the way and take nothing. The retry count and the hook are shared by the whole
 * process.
 */
#include "platform/core/filelock.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace orve::locks {

namespace {
std::atomic<int> g_tries{3};

bool setLock(int fd, int cmd, int64_t offset, short type, int64_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  // Open-file-description commands require a zero pid; otherwise fcntl fails with EINVAL.
  fl.l_pid = 0;
  while (fcntl(fd, cmd, &fl) != 0) {
    // A signal may interrupt the blocking wait; that is no refusal, so the request is repeated.
    if (errno == EINTR) continue;
    return false;
  }
  return true;
}
}  // namespace

bool tryLock(int fd, int64_t offset, Kind kind, int64_t length) {
  return setLock(fd, F_OFD_SETLK, offset, kind == Kind::Shared ? F_RDLCK : F_WRLCK, length);
}

bool lock(int fd, int64_t offset, Kind kind, int64_t length) {
  // A count of zero or less still makes one attempt. The default 3 sleeps twice, about 100 ms in
  // all.
  int tries = std::max(1, g_tries.load());
  for (int i = 0; i < tries; ++i) {
    if (tryLock(fd, offset, kind, length)) return true;
    if (i + 1 < tries) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool lockWait(int fd, int64_t offset, Kind kind) {
  return setLock(fd, F_OFD_SETLKW, offset, kind == Kind::Shared ? F_RDLCK : F_WRLCK, 1);
}

void unlock(int fd, int64_t offset, int64_t length) { setLock(fd, F_OFD_SETLK, offset, F_UNLCK, length); }

bool heldByOthers(int fd, int64_t offset) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = 1;
  // F_OFD_GETLK names a lock of another open description that would refuse an exclusive one.
  return fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

namespace {
WaitHook& waitHook() {
  static WaitHook h;
  return h;
}
}  // namespace

WaitHook setWaitHook(WaitHook hook) {
  WaitHook old = std::move(waitHook());
  waitHook() = std::move(hook);
  return old;
}

bool waitUntil(const QString& file, const std::function<bool()>& attempt, int limitMs) {
  if (attempt()) return true;
  const auto start = std::chrono::steady_clock::now();
  // `told` pairs the calls: the hook hears of the end only if it heard of the wait.
  bool told = false, ok = false;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (attempt()) {
      ok = true;
      break;
    }
    const int waited = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    // Checked after an attempt, so even a limit of 0 tries twice, 20 ms apart.
    if (limitMs >= 0 && waited >= limitMs) break;
    if (WaitHook& h = waitHook()) {
      told = true;
      if (!h(file, waited)) break;
    }
  }
  if (told)
    if (WaitHook& h = waitHook()) h(file, -1);
  return ok;
}

void setRetryCount(int tries) { g_tries = tries; }
int retryCount() { return g_tries; }

bool inUse(const QString& realPath) {
  // This is a new open of the file, so a lock held through another open in this same process
  // counts as well. Closing it drops none of those locks, as they belong to their own opens.
  int fd = ::open(QFile::encodeName(realPath).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;  // a file that cannot even be opened is not held by a table open
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kOpenByte;
  fl.l_len = 1;
  bool held = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

}  // namespace orve::locks
