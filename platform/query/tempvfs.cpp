// The temporary-storage budget of a connection: a thin VFS over SQLite's own that counts the
// bytes of the temporary files a statement makes (sorter runs, temporary tables and indexes,
// statement journals) and fails a write past the budget with SQLITE_FULL, so a crafted query
// cannot fill the disk of a workstation. Each connection has a VFS of its own (its budget is its
// pAppData); every call other than the file writes goes to the default VFS unchanged.
//
// Temporary files are never memory-mapped here (xFetch hands back no mapping), so every byte
// written to them passes xWrite and is counted. A file's bytes leave the count when it is
// truncated or closed.
#include "platform/query/detail.h"

#include <sqlite3.h>

#include <QString>
#include <atomic>
#include <cstring>
#include <new>

namespace orve::query::detail {

namespace {

constexpr int kTemporary = SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_SUBJOURNAL |
                           SQLITE_OPEN_TRANSIENT_DB;

struct BudgetFile {
  sqlite3_file base;
  sqlite3_file* real;
  TempBudget* budget;
  bool counted;
  sqlite3_int64 size;  // the furthest byte written, for a counted file
};

BudgetFile* self(sqlite3_file* f) { return reinterpret_cast<BudgetFile*>(f); }
sqlite3_vfs* realVfs(sqlite3_vfs* v) { return static_cast<TempBudget*>(v->pAppData)->real(); }

int xClose(sqlite3_file* f) {
  BudgetFile* b = self(f);
  if (b->counted) b->budget->release(b->size);
  return b->real->pMethods->xClose(b->real);
}
int xRead(sqlite3_file* f, void* p, int n, sqlite3_int64 off) { return self(f)->real->pMethods->xRead(self(f)->real, p, n, off); }
int xWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 off) {
  BudgetFile* b = self(f);
  if (b->counted && off + n > b->size) {
    if (!b->budget->take(off + n - b->size)) return SQLITE_FULL;
    b->size = off + n;
  }
  return b->real->pMethods->xWrite(b->real, p, n, off);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
  BudgetFile* b = self(f);
  if (b->counted && size < b->size) {
    b->budget->release(b->size - size);
    b->size = size;
  }
  return b->real->pMethods->xTruncate(b->real, size);
}
int xSync(sqlite3_file* f, int flags) { return self(f)->real->pMethods->xSync(self(f)->real, flags); }
int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return self(f)->real->pMethods->xFileSize(self(f)->real, size); }
int xLock(sqlite3_file* f, int l) { return self(f)->real->pMethods->xLock(self(f)->real, l); }
int xUnlock(sqlite3_file* f, int l) { return self(f)->real->pMethods->xUnlock(self(f)->real, l); }
int xCheckReservedLock(sqlite3_file* f, int* out) {
  return self(f)->real->pMethods->xCheckReservedLock(self(f)->real, out);
}
int xFileControl(sqlite3_file* f, int op, void* arg) {
  BudgetFile* b = self(f);
  // A size hint grows the file without a write: it counts as well, or is refused.
  if (b->counted && op == SQLITE_FCNTL_SIZE_HINT) {
    const sqlite3_int64 want = *static_cast<sqlite3_int64*>(arg);
    if (want > b->size) {
      if (!b->budget->take(want - b->size)) return SQLITE_FULL;
      b->size = want;
    }
  }
  return b->real->pMethods->xFileControl(b->real, op, arg);
}
int xSectorSize(sqlite3_file* f) { return self(f)->real->pMethods->xSectorSize(self(f)->real); }
int xDeviceCharacteristics(sqlite3_file* f) { return self(f)->real->pMethods->xDeviceCharacteristics(self(f)->real); }
int xShmMap(sqlite3_file* f, int pg, int sz, int extend, void volatile** pp) {
  return self(f)->real->pMethods->xShmMap(self(f)->real, pg, sz, extend, pp);
}
int xShmLock(sqlite3_file* f, int off, int n, int flags) { return self(f)->real->pMethods->xShmLock(self(f)->real, off, n, flags); }
void xShmBarrier(sqlite3_file* f) { self(f)->real->pMethods->xShmBarrier(self(f)->real); }
int xShmUnmap(sqlite3_file* f, int del) { return self(f)->real->pMethods->xShmUnmap(self(f)->real, del); }
int xFetch(sqlite3_file* f, sqlite3_int64 off, int n, void** pp) {
  BudgetFile* b = self(f);
  if (b->counted || b->real->pMethods->iVersion < 3) {
    *pp = nullptr;
    return SQLITE_OK;
  }
  return b->real->pMethods->xFetch(b->real, off, n, pp);
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 off, void* p) {
  BudgetFile* b = self(f);
  if (b->counted || b->real->pMethods->iVersion < 3) return SQLITE_OK;
  return b->real->pMethods->xUnfetch(b->real, off, p);
}

const sqlite3_io_methods kMethods = {3,         xClose,     xRead,    xWrite,   xTruncate,         xSync,
                                     xFileSize, xLock,      xUnlock,  xCheckReservedLock, xFileControl, xSectorSize,
                                     xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier, xShmUnmap, xFetch,
                                     xUnfetch};

int xOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags) {
  auto* budget = static_cast<TempBudget*>(vfs->pAppData);
  BudgetFile* b = self(f);
  b->real = reinterpret_cast<sqlite3_file*>(b + 1);
  b->budget = budget;
  b->counted = (flags & kTemporary) != 0;
  b->size = 0;
  const int rc = budget->real()->xOpen(budget->real(), name, b->real, flags, outFlags);
  // A file the default VFS did not open has no methods, so SQLite does not close it.
  b->base.pMethods = b->real->pMethods ? &kMethods : nullptr;
  return rc;
}
int xDelete(sqlite3_vfs* v, const char* n, int sync) { return realVfs(v)->xDelete(realVfs(v), n, sync); }
int xAccess(sqlite3_vfs* v, const char* n, int flags, int* out) { return realVfs(v)->xAccess(realVfs(v), n, flags, out); }
int xFullPathname(sqlite3_vfs* v, const char* n, int size, char* out) {
  return realVfs(v)->xFullPathname(realVfs(v), n, size, out);
}
void* xDlOpen(sqlite3_vfs* v, const char* n) { return realVfs(v)->xDlOpen(realVfs(v), n); }
void xDlError(sqlite3_vfs* v, int n, char* msg) { realVfs(v)->xDlError(realVfs(v), n, msg); }
void (*xDlSym(sqlite3_vfs* v, void* h, const char* s))(void) { return realVfs(v)->xDlSym(realVfs(v), h, s); }
void xDlClose(sqlite3_vfs* v, void* h) { realVfs(v)->xDlClose(realVfs(v), h); }
int xRandomness(sqlite3_vfs* v, int n, char* out) { return realVfs(v)->xRandomness(realVfs(v), n, out); }
int xSleep(sqlite3_vfs* v, int us) { return realVfs(v)->xSleep(realVfs(v), us); }
int xCurrentTime(sqlite3_vfs* v, double* t) { return realVfs(v)->xCurrentTime(realVfs(v), t); }
int xGetLastError(sqlite3_vfs* v, int n, char* out) {
  return realVfs(v)->xGetLastError ? realVfs(v)->xGetLastError(realVfs(v), n, out) : 0;
}
int xCurrentTimeInt64(sqlite3_vfs* v, sqlite3_int64* t) { return realVfs(v)->xCurrentTimeInt64(realVfs(v), t); }

std::atomic<unsigned> g_serial{0};

}  // namespace

TempBudget::TempBudget() : real_(sqlite3_vfs_find(nullptr)) {
  if (!real_) throw std::bad_alloc();
  name_ = QStringLiteral("orve-temp-%1").arg(g_serial.fetch_add(1)).toUtf8();
  auto* v = new sqlite3_vfs{};
  v->iVersion = 2;
  v->szOsFile = int(sizeof(BudgetFile)) + real_->szOsFile;
  v->mxPathname = real_->mxPathname;
  v->zName = name_.constData();
  v->pAppData = this;
  v->xOpen = xOpen;
  v->xDelete = xDelete;
  v->xAccess = xAccess;
  v->xFullPathname = xFullPathname;
  v->xDlOpen = xDlOpen;
  v->xDlError = xDlError;
  v->xDlSym = xDlSym;
  v->xDlClose = xDlClose;
  v->xRandomness = xRandomness;
  v->xSleep = xSleep;
  v->xCurrentTime = xCurrentTime;
  v->xGetLastError = xGetLastError;
  v->xCurrentTimeInt64 = xCurrentTimeInt64;
  vfs_ = v;
  sqlite3_vfs_register(vfs_, 0);
}

TempBudget::~TempBudget() {
  sqlite3_vfs_unregister(vfs_);
  delete vfs_;
}

bool TempBudget::take(sqlite3_int64 bytes) {
  const int64_t limit = limit_.load();
  const int64_t now = used_.fetch_add(bytes) + bytes;
  if (limit > 0 && now > limit) {
    used_.fetch_sub(bytes);
    exceeded_ = true;
    return false;
  }
  return true;
}

void TempBudget::release(sqlite3_int64 bytes) { used_.fetch_sub(bytes); }

}  // namespace orve::query::detail
