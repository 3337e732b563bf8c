/*
 * Loads the table of opening balances into memory, selects and totals its rows, and saves them by
 * building a whole new table beside the old one and renaming it into place. openVed() or readVed()
 * supplies the rows, selectVed() narrows them, finalForm() adds the totals, and storeVed() strips
 * those again before writing. VedLock stands apart: none of the reading or writing functions takes
 * it, so a caller that needs other stations kept out has to hold it around the whole load and
 * save.
 */
#include "books/ledger/vedost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

#include "platform/core/error.h"
#include "platform/core/filelock.h"
#include "platform/core/fileops.h"

namespace orve::ledger {

namespace {

const QString kItogo = QStringLiteral("ИТОГО");
const QString kVsego = QStringLiteral("ВСЕГО по счету");


// Only the last suffix is replaced: ved00.dbf gives ved00.lck in the same folder.
QString lockPathOf(const QString& vedPath) {
  QFileInfo fi(vedPath);
  return fi.dir().filePath(fi.completeBaseName() + QStringLiteral(".lck"));
}

// The merge and order key of a row.
auto keyOf(const VedRow& r) {
  // Trailing blanks are trimmed so that padding does not split a group, and an invalid date counts
  // as 0. `korg`, `pri` and `dv` are outside the key, so rows differing only there merge.
  return std::make_tuple(rtrim(r.vo), rtrim(r.ndnk), rtrim(r.bk), rtrim(r.dkd), rtrim(r.ved), rtrim(r.kim),
                         rtrim(r.nrs), rtrim(r.nomb), rtrim(r.ndog), r.ddog.isValid() ? r.ddog.toJulianDay() : 0);
}
using Key = decltype(keyOf(VedRow{}));

// Rows merged by key (balances added, the other fields of the last row), ordered by the key.
std::vector<VedRow> merged(const std::vector<VedRow>& rows) {
  std::map<Key, VedRow> groups;
  for (const VedRow& r : rows) {
    auto [it, fresh] = groups.try_emplace(keyOf(r), r);
    if (!fresh) {
      // The sum is taken before the row is overwritten, which would lose the balance gathered so
      // far.
      Decimal sum = it->second.ost0 + r.ost0;
      it->second = r;
      it->second.ost0 = sum;
    }
  }
  std::vector<VedRow> out;
  out.reserve(groups.size());
  for (auto& [k, r] : groups) out.push_back(std::move(r));
  return out;
}

// Empty and blank text also gives true, so callers treat "no code" and "00 00" alike.
bool allZeroDigits(const QString& s) {
  QString t = s.trimmed();
  for (QChar c : t)
    if (c != QLatin1Char('0') && c != QLatin1Char(' ')) return false;
  return true;
}

}  // namespace

// writeVedImpl() fills these fields by position, 0 to 13, and vedNeedsLayout() compares them in
// this order; a change here has to be carried into the numbers there.
std::vector<DbfField> vedLayout() {
  return {DbfField::C("vo", 1),    DbfField::C("ndnk", 14), DbfField::C("ved", 3),   DbfField::C("bk", 30),
          DbfField::C("dkd", 50),  DbfField::C("kim", 30),  DbfField::C("nrs", 20),  DbfField::C("nomb", 3),
          DbfField::N("ost0", 16, 2), DbfField::C("korg", 254), DbfField::C("ndog", 14), DbfField::D("ddog"),
          DbfField::C("pri", 100), DbfField::D("dv")};
}

// The order differs from vedLayout(), with `ved` after `dkd` for one, so the positions used for
// the stored table do not apply to this one.
std::vector<DbfField> vedWorkLayout() {
  return {DbfField::C("vo", 1),     DbfField::C("ndnk", 14), DbfField::C("bk", 30),   DbfField::C("dkd", 50),
          DbfField::C("ved", 3),    DbfField::C("kim", 30),  DbfField::C("nrs", 20),  DbfField::C("nomb", 3),
          DbfField::C("ndog", 14),  DbfField::D("ddog"),     DbfField::N("ost0", 16, 2), DbfField::C("korg", 254),
          DbfField::C("pri", 100),  DbfField::D("dv"),       DbfField::C("fff", 3),   DbfField::C("pr2", 1),
          DbfField::C("pr6", 1),    DbfField::C("pol1", 23), DbfField::C("pol2", 23)};
}

// The lock file exists only while a station holds it: the holder removes it before letting the
// lock go. A station that was waiting on the removed file then holds a lock nobody else can
// see, so after locking it checks that the name still leads to the file it locked and, if not,
// starts again on the file now under that name.
namespace {
std::multiset<QString>& heldLocks() {
  static std::multiset<QString> held;
  return held;
}
}  // namespace

// Knows only the locks of this process, and compares path text: the same file under another
// spelling is not recognised.
bool VedLock::heldHere(const QString& vedPath) { return heldLocks().count(lockPathOf(vedPath)) > 0; }

// Does not report failure by itself: it ends without the lock when the file cannot be opened, when
// the lock is refused, or when the file was replaced under it three times running.
VedLock::VedLock(const QString& vedPath) : path_(lockPathOf(vedPath)) {
  const QByteArray name = QFile::encodeName(path_);
  for (int attempt = 0; attempt < 3; ++attempt) {
    fd_ = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) return;
    owned_ = locks::lock(fd_, locks::kFileLockByte, locks::Kind::Exclusive);
    if (!owned_) return;
    // The device is compared along with the inode, since inode numbers are unique only within one
    // file system.
    struct stat held {}, named {};
    if (::fstat(fd_, &held) == 0 && ::stat(name.constData(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev) {
      heldLocks().insert(path_);
      return;
    }
    ::close(fd_);
    fd_ = -1;
    owned_ = false;
  }
}

VedLock::~VedLock() {
  if (fd_ < 0) return;
  if (owned_) {
    // Erasing by iterator takes out one entry; erasing by value would drop every equal path.
    const auto it = heldLocks().find(path_);
    if (it != heldLocks().end()) heldLocks().erase(it);
  }
  // The name goes while the lock is still held. After closing, another station could already have
  // locked the file, and its name would be removed. A lock that was not obtained leaves the file
  // alone.
  if (owned_) ::unlink(QFile::encodeName(path_).constData());
  ::close(fd_);  // closing lets the lock go
}

// A missing file gives no rows instead of an error. Totals stored in the table are returned like
// other rows, so callers filter them.
std::vector<VedRow> readVed(const QString& path) {
  std::vector<VedRow> rows;
  if (!QFile::exists(path)) return rows;
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  auto idx = [&](const char* n) { return t->fieldIndex(QString::fromLatin1(n)); };
  const int vo = idx("vo"), ndnk = idx("ndnk"), ved = idx("ved"), bk = idx("bk"), dkd = idx("dkd"),
            kim = idx("kim"), nrs = idx("nrs"), nomb = idx("nomb"), ost0 = idx("ost0"), korg = idx("korg"),
            ndog = idx("ndog"), ddog = idx("ddog"), pri = idx("pri"), dv = idx("dv");
  // A column absent from the table has a negative index and reads as an empty value, so tables
  // with fewer fields can still be loaded.
  auto txt = [](const DbfRecord& r, int f) { return f < 0 ? QString() : r.get(f).text(); };
  auto dat = [](const DbfRecord& r, int f) { return f < 0 ? QDate() : r.get(f).date(); };
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    VedRow v;
    v.vo = txt(r, vo);
    v.ndnk = txt(r, ndnk);
    v.ved = txt(r, ved);
    v.bk = txt(r, bk);
    v.dkd = txt(r, dkd);
    v.kim = txt(r, kim);
    v.nrs = txt(r, nrs);
    v.nomb = txt(r, nomb);
    v.ost0 = ost0 < 0 ? Decimal() : r.get(ost0).number();
    v.korg = txt(r, korg).trimmed();
    v.ndog = txt(r, ndog);
    v.ddog = dat(r, ddog);
    v.pri = txt(r, pri);
    v.dv = dat(r, dv);
    rows.push_back(std::move(v));
    return true;
  });
  return rows;
}

// Position, name without regard to case, type, width and decimals all have to agree; the first
// difference gives true.
bool vedNeedsLayout(const QString& path) {
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  auto want = vedLayout();
  if (t->fieldCount() != static_cast<int>(want.size())) return true;
  for (int i = 0; i < t->fieldCount(); ++i) {
    const DbfField& f = t->field(i);
    const DbfField& w = want[static_cast<size_t>(i)];
    if (f.name.compare(w.name, Qt::CaseInsensitive) != 0 || f.type != w.type || f.width != w.width ||
        f.decimals != w.decimals)
      return true;
  }
  return false;
}

namespace {

// Until the rename the old table is untouched: any exception before it, one from `beforeSwap`
// included, removes the temporary file and passes on.
void writeVedImpl(const QString& path, const std::vector<VedRow>& rows, const std::function<void()>& beforeSwap) {
  const QString tmp = path + QStringLiteral(".new$");
  QFile::remove(tmp);
  try {
    {
      auto t = DbfTable::create(tmp, vedLayout());
      for (const VedRow& r : rows) {
        // Deleted rows and totals are dropped here for every caller, so the stored table holds
        // plain balances only.
        if (r.deleted || r.total()) continue;
        DbfRecord rec = t->blank();
        rec.set(0, r.vo);
        rec.set(1, r.ndnk);
        rec.set(2, r.ved);
        rec.set(3, r.bk);
        rec.set(4, r.dkd);
        rec.set(5, r.kim);
        rec.set(6, r.nrs);
        rec.set(7, r.nomb);
        rec.set(8, r.ost0);
        rec.set(9, r.korg);
        rec.set(10, r.ndog);
        rec.set(11, r.ddog);
        rec.set(12, r.pri);
        rec.set(13, r.dv);
        t->append(rec);
      }
      t->flush();
      t->sync();
    }
    if (beforeSwap) beforeSwap();
    // Held from here through the rename; on a first save there is no old file to hold.
    std::unique_ptr<ExclusiveHold> old;
    if (QFile::exists(path)) old = std::make_unique<ExclusiveHold>(path);
    if (!fileops::rename(tmp, path)) throw Error(QStringLiteral("Ошибка записи на диск"), path);
  } catch (...) {
    QFile::remove(tmp);
    throw;
  }
  // Outside the try block because the temporary file no longer exists. An error here comes when
  // the new table is already in place.
  if (!fileops::syncFolder(fileops::folderOf(path))) throw Error(QStringLiteral("Ошибка записи на диск"), path);
}

}  // namespace

void writeVed(const QString& path, const std::vector<VedRow>& rows) { writeVedImpl(path, rows, {}); }

std::vector<VedRow> openVed(const QString& path, bool correction) {
  if (!QFile::exists(path)) {
    // Created empty whatever the mode: an empty file is what every reader expects to find.
    QFile::remove(path + QStringLiteral(".new$"));
    writeVed(path, {});
    return {};
  }
  std::vector<VedRow> rows = readVed(path);
  // Rewriting at once brings the table to vedLayout() and drops deleted records and totals; the
  // returned rows may still contain those totals.
  if (correction) writeVed(path, rows);
  return rows;
}

std::vector<VedRow> selectVed(const std::vector<VedRow>& rows, const VedSelection& sel) {
  std::vector<VedRow> out;
  const QString rnd = rtrim(sel.rnd);
  // The first character of `rnode` tells the kind of code, and the code itself starts at position
  // 15; an empty `rnode` counts as "_", no code.
  const QChar kind = sel.rnode.isEmpty() ? QLatin1Char('_') : sel.rnode[0];
  const QString code = sel.rnode.mid(15);
  const bool codeCond = kind != QLatin1Char('_') && !allZeroDigits(code);
  for (const VedRow& r : rows) {
    if (r.deleted) continue;
    // Without an account nothing is filtered, not even by code.
    if (!rnd.isEmpty()) {
      // 9 asks for the whole account; any other value is the number of leading characters to
      // compare.
      if (sel.ck == 9) {
        if (rtrim(r.ndnk) != rnd) continue;
      } else if (rtrim(r.ndnk.left(sel.ck)) != rtrim(sel.rnd.left(sel.ck))) {
        continue;
      }
      if (codeCond) {
        // Kind 1 compares 22 characters of the code, kind 3 compares 23, kind 2 all of it; another
        // kind adds no condition.
        if (kind == QLatin1Char('1') && rtrim(r.bk) != rtrim(code.left(22))) continue;
        if (kind == QLatin1Char('3') && rtrim(r.bk) != rtrim(code.left(23))) continue;
        if (kind == QLatin1Char('2') && r.bk.trimmed() != code.trimmed()) continue;
      }
    }
    out.push_back(r);
  }
  // Rows with the same name keep their order from the table.
  std::stable_sort(out.begin(), out.end(), [](const VedRow& a, const VedRow& b) { return rtrim(a.korg) < rtrim(b.korg); });
  return out;
}

QString vedTitle(const VedSelection& sel) {
  const QString tail = QStringLiteral(" на 01.01.%1 г.").arg(sel.year);
  if (sel.rnd.trimmed().isEmpty()) return QStringLiteral("Ведомость остатков по счетам") + tail;
  const QChar kind = sel.rnode.isEmpty() ? QLatin1Char('_') : sel.rnode[0];
  const QString code = sel.rnode.mid(15);
  QString label = sel.rnd.trimmed();
  if (kind != QLatin1Char('_') && !allZeroDigits(code)) label = code.trimmed() + QLatin1Char('_') + label;
  return QStringLiteral("Остатки по счету ") + label + tail;
}

std::vector<VedRow> finalForm(const std::vector<VedRow>& rows) {
  std::vector<VedRow> all;
  std::map<std::tuple<QString, QString, QString>, Decimal> itogo;
  std::map<std::pair<QString, QString>, Decimal> vsego;
  for (const VedRow& r : rows) {
    if (r.deleted) continue;
    // Earlier totals are left out and computed anew, so a statement can pass through here again
    // without counting them twice.
    if (r.total()) continue;
    all.push_back(r);
    itogo[{rtrim(r.vo), rtrim(r.ndnk), rtrim(r.bk)}] += r.ost0;
    vsego[{rtrim(r.vo), rtrim(r.ndnk)}] += r.ost0;
  }
  if (all.empty()) return {};
  for (const auto& [k, sum] : itogo) {
    VedRow t;
    std::tie(t.vo, t.ndnk, t.bk) = k;
    // The 999 gives the total its place by key among the rows of its code; `fff` remembers which
    // rows to clean afterwards.
    t.ved = t.dkd = t.fff = QStringLiteral("999");
    t.nrs = t.korg = kItogo;
    t.ost0 = sum;
    all.push_back(t);
  }
  for (const auto& [k, sum] : vsego) {
    VedRow t;
    std::tie(t.vo, t.ndnk) = k;
    // `bk` stays empty, so the key places this row ahead of the account's rows that have a code.
    t.nrs = t.korg = kVsego;
    t.ost0 = sum;
    all.push_back(t);
  }
  std::vector<VedRow> out = merged(all);
  // Cleared only after merging, because both fields are part of the key that has just set the
  // order.
  for (VedRow& r : out)
    if (r.fff == QLatin1String("999")) r.ved.clear(), r.dkd.clear();
  return out;
}

// The amount stays zero, and storeVed() drops zero rows, so this row is saved only once it is
// given a balance.
VedRow emptyAccountRow(const VedSelection& sel) {
  VedRow r;
  r.ndnk = sel.rnd;
  r.vo = sel.rnode.left(1);
  const QString code = sel.rnode.mid(15);
  if (!sel.rnode.isEmpty() && sel.rnode[0] != QLatin1Char('_') && !allZeroDigits(code)) r.bk = code.trimmed();
  return r;
}

bool storeVed(const QString& path, const std::vector<VedRow>& statement, bool correction, bool wholeFile,
              const std::function<void()>& beforeSwap) {
  // A partial selection must not be written, since the save replaces the whole table and the
  // unselected rows would be lost.
  if (!correction || !wholeFile) return false;
  Decimal sum;
  for (const VedRow& r : statement) sum += r.ost0;
  // A lone zero row, such as emptyAccountRow() makes, or no rows at all leaves the file as it is.
  // Two rows of 5 and -5 also sum to zero but are written.
  if (statement.size() <= 1 && sum.isZero()) return false;
  std::vector<VedRow> keep;
  for (const VedRow& r : statement)
    if (!r.deleted && !r.total() && !r.ost0.isZero()) keep.push_back(r);
  // The statement's order is its key order; rows equal in key become one.
  writeVedImpl(path, merged(keep), beforeSwap);
  return true;
}

}  // namespace orve::ledger
