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
//   kClaimBase+n   row n claimed by one running copy of the program for as long as it works
//                  on it (held on a descriptor of its own), exclusive.
//   kPendingByte,  what keeps a reader's start out of a transaction (platform/dbf/readview.h):
//   kReadByte      a reader that needs a consistent view holds kReadByte shared for the moment
//                  it notes where its view begins; a transaction that writes the table holds it
//                  exclusive from its first write to its end. A reader takes kPendingByte shared
//                  for the moment it takes kReadByte; a writer takes kPendingByte exclusive
//                  before it waits for kReadByte, so no new reader slips in and the writer is
//                  not starved.
//   kScanByte      held shared by every reader for as long as its view lasts; nobody takes it
//                  exclusive. A writer tests it (heldByOthers) to learn whether it must keep the
//                  old bytes of what it overwrites for the readers.
// A lock attempt is retried (3 tries by default, 50 ms apart) before it fails.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

namespace orve::locks {

constexpr int64_t kOpenByte = 0x7FFFFFFE;
constexpr int64_t kFileLockByte = 0x7FFFFFFD;
constexpr int64_t kAppendByte = 0x7FFFFFFC;
constexpr int64_t kPendingByte = 0x7FFFFFFB;
constexpr int64_t kReadByte = 0x7FFFFFFA;
constexpr int64_t kScanByte = 0x7FFFFFF9;
constexpr int64_t kRecordBase = 0x40000000;
// kClaimBase+n: row n held for long by one running copy of the program (a statement open for
// entry, through its journal row), exclusive; it goes with that copy's end.
constexpr int64_t kClaimBase = 0x60000000;

enum class Kind { Shared, Exclusive };

// One attempt; false when another open holds a conflicting lock.
[[nodiscard]] bool tryLock(int fd, int64_t offset, Kind kind, int64_t length = 1);
// With the retry count; false after the last attempt failed.
[[nodiscard]] bool lock(int fd, int64_t offset, Kind kind, int64_t length = 1);
// Waits until the lock is granted (for the short append and memo regions); false only when
// the system refuses the lock (a bad descriptor, no locks on the file system).
[[nodiscard]] bool lockWait(int fd, int64_t offset, Kind kind);
void unlock(int fd, int64_t offset, int64_t length = 1);
// True when another open of the file (not the one of `fd`) holds a lock on the byte at `offset`.
bool heldByOthers(int fd, int64_t offset);

// Waits for a lock that may be held for long (a consistent read, a transaction): `attempt` is
// tried every 20 ms until it succeeds, `limitMs` passes (-1: no limit) or the wait hook says
// cancel; false then. The hook hears of every wait that lasts (to show the wait window naming
// `file`) and, with waitedMs -1, of its end.
using WaitHook = std::function<bool(const QString& file, int waitedMs)>;
[[nodiscard]] bool waitUntil(const QString& file, const std::function<bool()>& attempt, int limitMs = -1);
// Installs the hook (the desktop kit shows its wait window through it); returns the old one.
WaitHook setWaitHook(WaitHook hook);

void setRetryCount(int tries);  // the platform's REPROCESS; default 3
int retryCount();

// True when some open of the file (other than one held by the caller on `exceptFd`) holds it:
// the file cannot then be opened exclusively nor erased.
bool inUse(const QString& realPath);

}  // namespace orve::locks
