// The file operations that change tables, memo files and journals on disk, in one place, so
// that every write is checked the same way and a test can make any one of them fail.
//
// Each function retries an interrupted call and reports failure by its result with errno set.
// A test arms a fault with failAt(op, n): the n-th call of that kind from then on fails with
// EIO (nothing is written), once. counts() tells how many calls of each kind were made, so a
// test can walk a fault over every call of an operation.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace orve::fileops {

enum class Op { Write, Sync, Truncate, Rename, Count };

// Writes all `len` bytes at `pos`; false on any failure (a short write is a failure).
bool writeAll(int fd, const void* data, size_t len, int64_t pos);
bool sync(int fd);  // fsync
bool dataSync(int fd);  // fdatasync: the data and the size, not the times
bool truncate(int fd, int64_t size);
bool rename(const QString& from, const QString& to);
// Syncs a folder, so that a file created, renamed or removed in it stays so after a crash.
bool syncFolder(const QString& folder);
// Syncs the whole file system holding `folder` (syncfs), at one cost however many files a step
// wrote there: a step that writes thousands of files (an unpacking) syncs once at its end.
bool syncFileSystem(const QString& folder);
// The folder of a file's path.
QString folderOf(const QString& path);

// The bytes of a file that a reader takes whole (a bank statement, a register, a template), at
// most `cap` of them: a larger file, or one that cannot be read, is an orve::Error naming the
// file ("Файл больше 64 МБ и целиком не читается", "Не удается прочитать файл"), never a
// reading that fills memory.
constexpr qint64 kWholeFileCap = qint64(64) << 20;
QByteArray readWhole(const QString& realPath, qint64 cap = kWholeFileCap);

// A new empty file (in a folder other workstations share) named `prefix` + process number +
// "_" + a random part + `suffix` ("<table>." + … + ".new", "<folder>/~q" + … + "_<name>.dbf"),
// made with O_EXCL so that it never takes over a file of another workstation, whose process
// may carry the same number; returns its real path. Throws orve::Error when none can be made.
QString createUnique(const QString& prefix, const QString& suffix);
// Test seam: the process number that names such files (nullptr: the real one).
void setPidSource(int64_t (*source)());
int64_t processNumber();

// Test seam.
void failAt(Op op, int n);
void clearFaults();
int calls(Op op);
void resetCalls();

}  // namespace orve::fileops
