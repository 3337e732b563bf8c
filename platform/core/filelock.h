// Locks between workstations: POSIX open-file-description locks (F_OFD_SETLK) on agreed byte
// regions far beyond any table's data, so they never touch the bytes themselves. Every
// process that opens a file through the table engine takes part; an OFD lock belongs to one
// open of the file, so two opens in one process exclude each other like two workstations.
//
// Regions (offsets from the start of the file):
//   kOpenByte      opened by someone: a shared lock per open, an exclusive lock for
//                  exclusive use. "In use by anyone else" = the exclusive lock cannot be had.
//   kFileLockByte  the file lock: exclusive for the file lock; every record lock holds it
//                  shared, so a file lock and record locks of others exclude each other.
//   kAppendByte    held exclusively for the short time of an append (count, record, count),
//                  and through a transaction that appended. In a memo file the same byte
//                  guards the next-free-block counter while a block is allocated.
//   kRecordBase+n  record n's lock, exclusive.
// A lock attempt is retried (3 tries by default, 50 ms apart) before it fails.
#pragma once

#include <QString>
#include <cstdint>

namespace orve::locks {

constexpr int64_t kOpenByte = 0x7FFFFFFE;
constexpr int64_t kFileLockByte = 0x7FFFFFFD;
constexpr int64_t kAppendByte = 0x7FFFFFFC;
constexpr int64_t kRecordBase = 0x40000000;

enum class Kind { Shared, Exclusive };

// One attempt; false when another open holds a conflicting lock.
[[nodiscard]] bool tryLock(int fd, int64_t offset, Kind kind, int64_t length = 1);
// With the retry count; false after the last attempt failed.
[[nodiscard]] bool lock(int fd, int64_t offset, Kind kind, int64_t length = 1);
// Waits until the lock is granted (for the short append and memo regions); false only when
// the system refuses the lock (a bad descriptor, no locks on the file system).
[[nodiscard]] bool lockWait(int fd, int64_t offset, Kind kind);
void unlock(int fd, int64_t offset, int64_t length = 1);

void setRetryCount(int tries);  // the platform's REPROCESS; default 3
int retryCount();

// True when some open of the file (other than one held by the caller on `exceptFd`) holds it:
// the file cannot then be opened exclusively nor erased.
bool inUse(const QString& realPath);

}  // namespace orve::locks
