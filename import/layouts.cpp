/*
 * Reads and writes the layout tables: descriptions keyed by `ident` and column maps whose `set_id`
 * points at them. Each change to existing rows opens the table shared and does its search and its
 * writes inside one underFileLock call, so two workstations cannot act on the same stale view.
 * Deleting only marks records; reorgLayouts, which needs both tables exclusively, removes them for
 * good together with maps left without a description. Number 0 means no description, and the
 * readers return nothing for it.
 */
#include "import/layouts.h"

#include "import/fields.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <unistd.h>

#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "shell/state.h"

namespace orve::import {

namespace {

// A negative index stands for a column the table does not have; the value is then dropped
// silently.
void setIf(DbfRecord& r, int f, const Value& v) {
  if (f >= 0) r.set(f, v);
}

// Looks the columns up once per open table. `xl_comp.dbf` is made without `txt_num` and `colbas`,
// and setIf skips those two, so the same code writes both kinds of map.
struct MapFields {
  int setId, fNum, fCap, colNum, txtNum, colbas;
  explicit MapFields(const DbfTable& t)
      : setId(fieldOf(t, "set_id")), fNum(fieldOf(t, "f_num")), fCap(fieldOf(t, "f_cap")), colNum(fieldOf(t, "col_num")),
        txtNum(fieldOf(t, "txt_num")), colbas(fieldOf(t, "colbas")) {}
  void put(DbfRecord& r, int setIdValue, const MapRow& m) const {
    r.setDeleted(false);
    setIf(r, setId, setIdValue);
    setIf(r, fNum, m.fNum);
    setIf(r, fCap, m.fCap);
    setIf(r, colNum, m.colNum);
    setIf(r, txtNum, m.txtNum);
    setIf(r, colbas, m.colbas);
  }
};

}  // namespace

// Waits 50 ms after each of the first 100 refusals, about 5 seconds in all, and lets the 101st
// through to the caller. The calling thread sleeps meanwhile. The callbacks in these functions
// create their lists inside the lambda, so a repeated call would begin with empty ones.
void underFileLock(DbfTable& t, const std::function<void()>& write) {
  for (int attempt = 0;; ++attempt) {
    try {
      writeUnderFileLock(t, write);
      return;
    } catch (const FileInUse&) {
      if (attempt >= 100) throw;
      usleep(50000);
    }
  }
}

// Marks every live row with this number in the one table given. The map rows of the description
// stay in their own table until reorgLayouts finds them without an owner.
void dropDescription(const QString& realPath, int ident) {
  auto t = DbfTable::open(realPath, OpenMode::Shared);
  const int fi = fieldOf(*t, "ident");
  underFileLock(*t, [&] {
    // Record numbers are collected first and marked afterwards, so the table is not changed while
    // it is being scanned.
    std::vector<uint32_t> rows;
    t->scan([&](const DbfRecord& r) {
      if (!r.deleted() && numberOf(r, fi) == ident) rows.push_back(r.recno());
      return true;
    });
    for (uint32_t recno : rows) t->setDeleted(recno, true);
  });
}

std::vector<DbfField> xlSetFields() {
  return {DbfField::N("ident", 10, 0), DbfField::C("vid", 254),    DbfField::N("BegRow", 4, 0), DbfField::N("BegCol", 4, 0),
          DbfField::C("BegKey", 250),  DbfField::N("EndRow", 4, 0), DbfField::N("EndCol", 4, 0), DbfField::C("EndKey", 250),
          DbfField::C("tipf", 10),     DbfField::C("kodf", 10),    DbfField::C("rasdel", 1)};
}

std::vector<DbfField> xlCompFields() {
  return {DbfField::N("set_id", 4, 0), DbfField::N("f_num", 3, 0), DbfField::C("f_cap", 254), DbfField::N("col_num", 3, 0)};
}

std::vector<DbfField> xlSetvFields() {
  std::vector<DbfField> f = xlSetFields();
  for (const DbfField& x : {DbfField::C("ndnk", 24), DbfField::C("kodbk", 30), DbfField::C("dkd", 50), DbfField::C("chet", 14),
                            DbfField::C("period", 20), DbfField::C("dproc", 20), DbfField::D("dat1"), DbfField::D("dat2")})
    f.push_back(x);
  return f;
}

// Four fields of the plain map plus two make six, the count by which rebuildCompv knows a current
// table.
std::vector<DbfField> xlCompvFields() {
  std::vector<DbfField> f = xlCompFields();
  f.push_back(DbfField::C("txt_num", 2));
  f.push_back(DbfField::C("colbas", 10));
  return f;
}

// Creates the folder when it is missing, so merely asking nversTable for a path has that effect
// too.
QString nversFolder() {
  const QString db = paths::resolve(shell::puth.get());
  const QString nvers = paths::resolveIn(db, QStringLiteral("nvers"));
  QDir().mkpath(nvers);
  return nvers;
}

QString nversTable(const QString& name) { return paths::resolveIn(nversFolder(), name); }

// The first live row with the number wins and ends the scan. A zero number, a missing file and an
// unknown number all give nullopt.
std::optional<Description> readDescription(const QString& realPath, int ident) {
  if (ident == 0 || !QFileInfo::exists(realPath)) return std::nullopt;
  auto t = DbfTable::open(realPath, OpenMode::Shared);
  const int fi = fieldOf(*t, "ident"), vid = fieldOf(*t, "vid"), br = fieldOf(*t, "BegRow"), bc = fieldOf(*t, "BegCol"),
            bk = fieldOf(*t, "BegKey"), er = fieldOf(*t, "EndRow"), ec = fieldOf(*t, "EndCol"), ek = fieldOf(*t, "EndKey"),
            tipf = fieldOf(*t, "tipf"), kodf = fieldOf(*t, "kodf"), rasdel = fieldOf(*t, "rasdel");
  std::optional<Description> out;
  t->scan([&](const DbfRecord& r) {
    if (r.deleted() || numberOf(r, fi) != ident) return true;
    Description d;
    d.ident = ident;
    d.vid = textOf(r, vid).trimmed();
    d.begRow = numberOf(r, br);
    d.begCol = numberOf(r, bc);
    d.begKey = textOf(r, bk).trimmed();
    d.endRow = numberOf(r, er);
    d.endCol = numberOf(r, ec);
    d.endKey = textOf(r, ek).trimmed();
    d.tipf = textOf(r, tipf).trimmed();
    d.kodf = textOf(r, kodf).trimmed();
    d.rasdel = textOf(r, rasdel).trimmed();
    out = d;
    return false;
  });
  return out;
}

// Rows come in record order, which matters to callers that take the first row of a field, such as
// FotImp::column.
std::vector<MapRow> readMap(const QString& realPath, int setId) {
  std::vector<MapRow> out;
  if (setId == 0 || !QFileInfo::exists(realPath)) return out;
  auto t = DbfTable::open(realPath, OpenMode::Shared);
  const MapFields f(*t);
  t->scan([&](const DbfRecord& r) {
    if (r.deleted() || numberOf(r, f.setId) != setId) return true;
    out.push_back({setId, numberOf(r, f.fNum), textOf(r, f.fCap).trimmed(), numberOf(r, f.colNum), textOf(r, f.txtNum).trimmed(),
                   textOf(r, f.colbas).trimmed()});
    return true;
  });
  return out;
}

void ensureTable(const QString& realPath, const std::vector<DbfField>& fields) {
  if (QFileInfo::exists(realPath)) return;
  // Built under another name and then renamed, so no other workstation sees a half-made table. The
  // remove clears what an interrupted run may have left.
  const QString tmp = aside(realPath);
  QFile::remove(tmp);
  DbfTable::create(tmp, fields);
  // Another workstation may have made it meanwhile: its file stays.
  if (QFileInfo::exists(realPath) || !QFile::rename(tmp, realPath)) QFile::remove(tmp);
}

// True only when the table was rebuilt. It must be free for exclusive use, and `old` stays open
// through the rebuild because the rows are copied from it.
bool rebuildCompv(const QString& realPath) {
  if (!QFileInfo::exists(realPath)) return false;
  std::unique_ptr<DbfTable> old = DbfTable::open(realPath, OpenMode::Exclusive);
  if (old->fieldCount() == 6) return false;
  replaceWhole(realPath, aside(realPath), xlCompvFields(), [&](DbfTable& t) { appendFrom(t, *old); });
  return true;
}

int storeDescription(const QString& realPath, const Description& d) {
  auto t = DbfTable::open(realPath, OpenMode::Shared);
  const int fi = fieldOf(*t, "ident");
  int ident = d.ident;
  underFileLock(*t, [&] {
    uint32_t recno = 0;
    int largest = 0;
    t->scan([&](const DbfRecord& r) {
      const int n = numberOf(r, fi);
      if (!r.deleted() && d.ident != 0 && n == d.ident && recno == 0) recno = r.recno();
      // Deleted rows count too: with live numbers 3 and 7 and a deleted 9 the next is 10.
      // Otherwise a new description could take over map rows still stored under a deleted one's
      // number. Counting under the lock keeps two workstations from drawing the same number.
      largest = std::max(largest, n);
      return true;
    });
    DbfRecord r = t->blank();
    if (d.ident == 0) {
      ident = largest + 1;
    } else {
      // Thrown before anything is written, so an edit never brings back a description that was
      // deleted while its editor was open.
      if (recno == 0) throw Error(QStringLiteral("Описание файла удалено другим пользователем"), realPath);
      // Starting from the stored record keeps the fields not set below: on an edit `tipf`, `kodf`
      // and `rasdel` stay as they are.
      r = t->read(recno);
    }
    setIf(r, fi, ident);
    setIf(r, fieldOf(*t, "vid"), d.vid);
    setIf(r, fieldOf(*t, "BegRow"), d.begRow);
    setIf(r, fieldOf(*t, "BegCol"), d.begCol);
    setIf(r, fieldOf(*t, "BegKey"), d.begKey.trimmed());
    setIf(r, fieldOf(*t, "EndRow"), d.endRow);
    setIf(r, fieldOf(*t, "EndCol"), d.endCol);
    setIf(r, fieldOf(*t, "EndKey"), d.endKey.trimmed());
    if (d.ident == 0) {
      setIf(r, fieldOf(*t, "tipf"), d.tipf);
      setIf(r, fieldOf(*t, "kodf"), d.kodf);
      t->append(r);
    } else {
      t->write(r);
    }
  });
  return ident;
}

// Merges by field number. With 1, 2 and 3 stored and 2 and 4 given, record 2 is rewritten in
// place, 4 is appended, and 1 and 3 are marked deleted.
void storeSetMap(const QString& realPath, int setId, const std::vector<MapRow>& rows) {
  auto t = DbfTable::open(realPath, OpenMode::Shared);
  const MapFields f(*t);
  underFileLock(*t, [&] {
    std::map<int, uint32_t> byNumber;
    t->scan([&](const DbfRecord& r) {
      // emplace keeps the first record of a repeated number, the same one FotImp::column would
      // use.
      if (!r.deleted() && numberOf(r, f.setId) == setId) byNumber.emplace(numberOf(r, f.fNum), r.recno());
      return true;
    });
    std::set<int> kept;
    for (const MapRow& m : rows) {
      kept.insert(m.fNum);
      const auto it = byNumber.find(m.fNum);
      DbfRecord r = it == byNumber.end() ? t->blank() : t->read(it->second);
      f.put(r, setId, m);
      if (it == byNumber.end()) t->append(r);
      else t->write(r);
    }
    for (const auto& [n, recno] : byNumber)
      if (!kept.count(n)) t->setDeleted(recno, true);
  });
}

// The test and the append share one lock, so two workstations meeting the same missing field add a
// single row. An existing row counts whatever its column, and false means nothing was added.
bool addMapRowOnce(const QString& realPath, const MapRow& row) {
  auto t = DbfTable::open(realPath, OpenMode::Shared);
  const MapFields f(*t);
  bool added = false;
  underFileLock(*t, [&] {
    bool there = false;
    t->scan([&](const DbfRecord& r) {
      there = !r.deleted() && numberOf(r, f.setId) == row.setId && numberOf(r, f.fNum) == row.fNum;
      return !there;
    });
    if (there) return;
    DbfRecord r = t->blank();
    f.put(r, row.setId, row);
    t->append(r);
    added = true;
  });
  return added;
}

// Replaces the whole map and reuses deleted records, whichever map they belonged to. With record 2
// deleted, 5 and 6 the map's own and four rows to store, the rows go to 2, 5, 6 and one appended
// record. With fewer rows the spare records stay deleted.
void storeSetvMap(const QString& realPath, int setId, const std::vector<MapRow>& rows) {
  auto t = DbfTable::open(realPath, OpenMode::Shared);
  const MapFields f(*t);
  underFileLock(*t, [&] {
    std::vector<uint32_t> own, free;
    t->scan([&](const DbfRecord& r) {
      if (r.deleted()) free.push_back(r.recno());
      else if (numberOf(r, f.setId) == setId) own.push_back(r.recno());
      return true;
    });
    for (uint32_t n : own) t->setDeleted(n, true);
    free.insert(free.end(), own.begin(), own.end());
    // Ascending order, with appends last, keeps the rows on file in the order given, which is how
    // readMap returns them.
    std::sort(free.begin(), free.end());
    size_t next = 0;
    for (const MapRow& m : rows) {
      if (next < free.size()) {
        DbfRecord r = t->read(free[next++]);
        DbfRecord fresh = t->blank();
        f.put(fresh, setId, m);
        r.setDeleted(false);
        // All fields are copied from a blank record, not just the mapped ones, so nothing of the
        // former row shows through. `r` itself is kept because it carries the record number to
        // write to.
        for (int i = 0; i < t->fieldCount(); ++i) r.set(i, fresh.get(i));
        t->write(r);
      } else {
        DbfRecord r = t->blank();
        f.put(r, setId, m);
        t->append(r);
      }
    }
  });
}

// Counts in base 26 without a zero digit: "A" is 1, "Z" is 26, "AB" is 1*26+2 = 28 and "ZZ" is
// 702. Empty input, more than two letters and anything outside Latin A to Z, Cyrillic look-alikes
// included, give 0.
int columnOfLetters(const QString& letters) {
  const QString s = letters.trimmed().toUpper();
  if (s.isEmpty() || s.size() > 2) return 0;
  int n = 0;
  for (QChar c : s) {
    if (c < QLatin1Char('A') || c > QLatin1Char('Z')) return 0;
    n = n * 26 + (c.unicode() - 'A' + 1);
  }
  return n;
}

QString enteredLetters(const QString& entry) {
  const QString s = entry.trimmed();
  if (s.isEmpty()) return QString();
  if (s.at(0) < QLatin1Char('A') || s.at(0) > QLatin1Char('Z')) return QString();
  return s.toUpper();
}

// Zeros mean no column and may repeat. The map sorts the numbers, so 7, 0, 3, 7, 0, 3 gives "3,7",
// and an empty string means no repeats.
QString repeatedColumns(const std::vector<int>& columns) {
  std::map<int, int> count;
  for (int c : columns)
    if (c != 0) ++count[c];
  QStringList out;
  for (const auto& [c, n] : count)
    if (n > 1) out << QString::number(c);
  return out.join(QLatin1Char(','));
}

void reorgLayouts(const QString& nversReal) {
  const QString setPath = paths::resolveIn(nversReal, QStringLiteral("xl_set.dbf"));
  const QString compPath = paths::resolveIn(nversReal, QStringLiteral("xl_comp.dbf"));
  if (!QFileInfo::exists(setPath)) return;
  // Both tables are opened before either is changed, so if the second is in use the first is
  // simply closed again and nothing has been touched.
  std::unique_ptr<DbfTable> set, comp;
  try {
    set = DbfTable::open(setPath, OpenMode::Exclusive);
    if (QFileInfo::exists(compPath)) comp = DbfTable::open(compPath, OpenMode::Exclusive);
  } catch (const FileInUse&) {
    throw Error(QStringLiteral("Таблицы описаний файлов заняты другим пользователем. Проверка не выполнена"), setPath);
  }
  std::set<int> idents;
  const int fi = fieldOf(*set, "ident");
  set->scan([&](const DbfRecord& r) {
    // Only live descriptions count as owners, so the maps of deleted ones are removed below.
    if (!r.deleted()) idents.insert(numberOf(r, fi));
    return true;
  });
  if (comp) {
    const int si = fieldOf(*comp, "set_id");
    std::vector<uint32_t> orphans;
    comp->scan([&](const DbfRecord& r) {
      if (!r.deleted() && !idents.count(numberOf(r, si))) orphans.push_back(r.recno());
      return true;
    });
    for (uint32_t n : orphans) comp->setDeleted(n, true);
    comp->pack();
  }
  // Packed last: should the work on the maps fail, the deleted descriptions are still on file and
  // keep their numbers from being given out again.
  set->pack();
}

}  // namespace orve::import
