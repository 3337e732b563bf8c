/*
 * Finds a branch's register, turns it into a working copy and reduces that copy to grouped rows
 * that can be checked against the classifiers. The path is `findRegister`, then `copyAsCp1251` and
 * `splitSourceCodes`, then `registerRows` and `writeRows`; `splitSourceCodes` has to run before
 * the grouping, because the code texts are built from source codes already cut short. `codeText`
 * and `positionsOf` describe one text layout from its two ends, so a change of width in one has to
 * be made in the other. `lookupRow` later cuts the stored texts apart again and `RowChecks` keeps
 * its results by record number. Long steps report through `tick`, and a false from it ends the
 * step without a result.
 */
#include "exchange/receive/rees0.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "exchange/formotra.h"
#include "exchange/register.h"
#include "maintenance/arj/arj.h"
#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/dbf/rawscan.h"
#include "platform/ui/interaction.h"

namespace orve::exchange::receive {
namespace {

QString noBlanks(QString s) {
  s.remove(QLatin1Char(' '));
  return s;
}
// Cuts as well as pads, so a text always takes exactly `width` characters and whatever follows it
// in a code keeps its position.
QString fit(const QString& s, int width) { return s.left(width).leftJustified(width, QLatin1Char(' ')); }
// Characters `from` (1-based) to `to` of `s`, trimmed.
QString part(const QString& s, int from, int to) { return s.mid(from - 1, to - from + 1).trimmed(); }

// A field of `t` by name, empty when the table lacks it.
struct Fields {
  const DbfTable& t;
  QString text(const DbfRecord& r, const char* name) const {
    const int i = t.fieldIndex(QLatin1String(name));
    return i < 0 ? QString() : r.text(i);
  }
};

// Every row of a classifier (deleted ones left out) under the key `key` gives of it; the first
// row of a key wins.
// The records keep their table, which stays open in `open`.
QHash<QString, DbfRecord> keyed(const QString& name, std::vector<std::shared_ptr<DbfTable>>& open,
                                const std::function<QString(const Fields&, const DbfRecord&)>& key) {
  QHash<QString, DbfRecord> out;
  // An unknown or absent table gives an empty hash, so every lookup in it simply misses instead of
  // failing.
  const QString path = tableOf(name);
  if (path.isEmpty() || !QFile::exists(path)) return out;
  std::shared_ptr<DbfTable> t = DbfTable::open(path, OpenMode::Shared);
  open.push_back(t);
  const Fields f{*t};
  t->scan([&](const DbfRecord& r) {
    if (!r.deleted()) {
      const QString k = key(f, r);
      if (!out.contains(k)) out.insert(k, r);
    }
    return true;
  });
  return out;
}

// An empty key finds nothing, even though `keyed` may have stored a classifier row whose key field
// is blank.
std::optional<DbfRecord> find(const QHash<QString, DbfRecord>& h, const QString& key) {
  if (key.isEmpty()) return std::nullopt;
  const auto it = h.constFind(key);
  if (it == h.constEnd()) return std::nullopt;
  return *it;
}

// The code's positions by year: section, target item, kind of expense, KOSGU.
struct Positions {
  int item, kind, kosgu, end;
};
// Start positions, 1-based, in the expense text that `codeText` builds: kind digit and blank in
// 1-2, section in 3-6, blank in 7, target item from 8. From 2016 the item is 10 wide, so the next
// part starts at 8 + 10 + 1 = 19; before, it is 7 wide and the next part starts at 16. Each part
// is cut up to the character before the next one, and `part` trims the separating blank away.
Positions positionsOf(int year) { return year >= 2016 ? Positions{8, 19, 23, 26} : Positions{8, 16, 20, 23}; }

// All six lookups are tried whatever the kind digit says; it is `codeBad` that judges which
// combination of hits is acceptable. A blank code returns before any of them.
SideLookups lookupSide(const Classifiers& c, const QString& rk, const QString& bk, int year) {
  SideLookups s;
  if (bk.trimmed().isEmpty()) return s;
  // The 17 characters after the kind digit and its blank, put behind the administrator: "182" and
  // "1 10102010010000110" give the key "18210102010010000110".
  const QString code = rk.trimmed() + noBlanks(bk.mid(2, 17));
  s.revenue = find(c.tsp2n, code);
  s.source = find(c.tsp15, code);
  const Positions p = positionsOf(year);
  s.section = find(c.tsp1n, part(bk, 3, p.item - 1));
  s.item = find(c.tsp12, part(bk, p.item, p.kind - 1));
  s.kind = find(c.tsp13, part(bk, p.kind, p.kosgu - 1));
  s.kosgu = find(c.tsp14, part(bk, p.kosgu, p.end));
  return s;
}

}  // namespace

QString RegisterFiles::copy() const { return paths::resolveIn(folder, QStringLiteral("bu") + krn + mm + QStringLiteral(".dbf")); }
QString RegisterFiles::archive() const { return paths::resolveIn(folder, QStringLiteral("MO") + krn + mm + QStringLiteral(".arj")); }
QString RegisterFiles::unpacked() const { return paths::resolveIn(folder, krn); }

// Milliseconds do not count: a copy of 12:00:05.100 is not older than an archive of 12:00:05.900,
// so files written within one second do not cause a new unpacking.
bool olderThan(const QDateTime& copy, const QDateTime& archive) {
  if (copy.date() != archive.date()) return copy.date() < archive.date();
  const QString t = QStringLiteral("HH:mm:ss");
  return copy.time().toString(t) < archive.time().toString(t);
}

QString findRegister(const RegisterFiles& f, bool noExtract) {
  const QString copy = f.copy(), archive = f.archive();
  bool haveCopy = QFileInfo(copy).isFile();
  const bool haveArchive = QFileInfo(archive).isFile();
  // A copy older than the archive is replaced from it; it is not erased first, so an archive
  // that yields no register leaves the old copy on disk, unused.
  bool stale = haveCopy && haveArchive && !noExtract &&
               olderThan(QFileInfo(copy).lastModified(), QFileInfo(archive).lastModified());
  // Looked up when it is needed: the unpacking may have just made the folder and its file.
  auto unpackedRegister = [&] { return paths::resolveIn(f.unpacked(), QStringLiteral("REESTR.DBF")); };
  if ((!haveCopy || stale) && haveArchive) {
    QDir().mkpath(f.unpacked());
    QStringList extracted;
    const arj::Outcome o = arj::extractFlat(archive, f.unpacked(), &extracted);
    // Only a register named among the files of this extraction counts. One left in the folder by
    // an earlier unpacking would otherwise pass for the content of the present archive.
    bool yielded = false;
    for (const QString& name : extracted)
      if (QFileInfo(name).fileName().compare(QLatin1String("reestr.dbf"), Qt::CaseInsensitive) == 0) yielded = true;
    if (!o.ok) ui::interaction().message(o.message, QString(), ui::Icon::Warning);
    if (o.ok && yielded && QFileInfo(unpackedRegister()).isFile()) {
      // `haveCopy` and `stale` change only after the swap has succeeded; after a failed one the
      // old copy, if there is one, is still treated as outdated.
      if (copySwapped(unpackedRegister(), copy)) {
        haveCopy = true;
        stale = false;
      } else {
        ui::interaction().message(QStringLiteral("Сбой при записи реестра: ") + paths::shown(copy), QString(), ui::Icon::Warning);
      }
    }
    // The copy is known to be older than the archive and could not be renewed, so the result is
    // "no register" rather than outdated figures.
    if (stale) return QString();
  }
  if (!haveCopy && noExtract && QFileInfo(unpackedRegister()).isFile() && copySwapped(unpackedRegister(), copy)) haveCopy = true;
  return haveCopy ? copy : QString();
}

void copyAsCp1251(const QString& copy, const QString& work) {
  // The register is the sender's own table in code page 1251, whatever its header says.
  if (!copySwapped(copy, work, [](QByteArray& b) {
        // Byte 29 of a DBF header is the code page mark, and 0xC9 is its value for 1251. The size
        // test leaves a file too short to hold that byte unpatched.
        if (b.size() > 29) b[29] = char(0xC9);
      }))
    throw Error(QStringLiteral("Сбой при копировании реестра"), copy);
}

bool makeWorkingCopy(const QString& copy, const QString& work, const std::function<bool(uint32_t)>& tick) {
  copyAsCp1251(copy, work);
  return splitSourceCodes(work, tick);
}

// Run this once on each fresh copy: a second run would take three more characters off every source
// code. The source code "09201050201050000510" becomes administrator "092" and the rest
// "01050201050000510".
bool splitSourceCodes(const QString& work, const std::function<bool(uint32_t)>& tick) {
  auto t = DbfTable::open(work, OpenMode::Exclusive);
  const int rk = t->fieldIndex(QStringLiteral("rk")), rk1 = t->fieldIndex(QStringLiteral("rk1")),
            ist = t->fieldIndex(QStringLiteral("ist")), ist1 = t->fieldIndex(QStringLiteral("ist1"));
  std::vector<DbfRecord> split;
  const bool whole = scanTicking(*t, tick, [&](const DbfRecord& r) {
    // Changes go into a copy of the record and are collected; the table is written only after the
    // whole scan, so a stop by `tick` leaves the file as `copyAsCp1251` made it.
    DbfRecord w = r;
    bool changed = false;
    for (const auto& [code, admin] : {std::pair{ist, rk}, std::pair{ist1, rk1}}) {
      // A table without one of the two fields skips that side only; the other side is still split.
      if (code < 0 || admin < 0) continue;
      const QString v = r.text(code);
      // A blank source code must not reach the `set` calls, which would wipe the administrator
      // already in the row.
      if (v.trimmed().isEmpty()) continue;
      w.set(admin, v.left(3));
      w.set(code, v.mid(3));
      changed = true;
    }
    if (changed) split.push_back(std::move(w));
  });
  if (!whole) return false;
  if (!split.empty()) t->write(split);
  return true;
}

// The source code takes precedence over the revenue code, and the expense parts are used only when
// both are blank, even if they are blank themselves. Section "0104", item "9900000000", kind "244"
// and KOSGU "226" with `kolscst` 10 give "2 0104 9900000000 244 226" and trailing blanks. The
// parts are padded because `lookupSide` reads them by position.
QString codeText(const QString& ist, const QString& rasdd, const QString& rasdr, const QString& cst, const QString& cstv,
                 const QString& st, int kolscst) {
  const QString tail = QStringLiteral("     ");
  if (!ist.trimmed().isEmpty()) return QStringLiteral("3 ") + noBlanks(ist) + tail;
  if (!rasdd.trimmed().isEmpty()) return QStringLiteral("1 ") + noBlanks(rasdd) + tail;
  const QChar b = QLatin1Char(' ');
  return QStringLiteral("2 ") + fit(rasdr, 4) + b + fit(cst, kolscst) + b + fit(cstv, 3) + b + fit(st, 3) + b + tail;
}

// "1 18210102010010000110" is 22 characters long and becomes "1 10102010010000110". A source code
// already split has 17 characters, 19 with its prefix, and passes unchanged. The test for '2' is
// needed because a full expense text is longer than 20 as well.
QString dropAdministrator(const QString& bk) {
  if (bk.trimmed().size() > 20 && !bk.startsWith(QLatin1Char('2'))) return bk.left(2) + bk.mid(5);
  return bk;
}

// The separator keeps pairs apart that would otherwise run together: "12" with "3" and "1" with
// "23" give different keys. Trimming makes the key independent of the field widths of the two
// tables.
QString Classifiers::pair(const QString& nd, const QString& nk) { return nd.trimmed() + QLatin1Char('\x1f') + nk.trimmed(); }

Classifiers Classifiers::read() {
  Classifiers c;
  // The key is trimmed here because the lookups trim theirs; `field` is captured as a pointer, so
  // pass string literals only.
  auto by = [](const char* field) {
    return [field](const Fields& f, const DbfRecord& r) { return f.text(r, field).trimmed(); };
  };
  c.tsp2 = keyed(QStringLiteral("tsp2"), c.open, by("krn"));
  c.tsp4 = keyed(QStringLiteral("tsp4"), c.open, [](const Fields& f, const DbfRecord& r) { return pair(f.text(r, "nd"), f.text(r, "nk")); });
  c.tsp2n = keyed(QStringLiteral("tsp2n"), c.open, by("rasd"));
  c.tsp15 = keyed(QStringLiteral("tsp15"), c.open, by("ist"));
  c.tsp1n = keyed(QStringLiteral("tsp1n"), c.open, by("rasd"));
  c.tsp12 = keyed(QStringLiteral("tsp12"), c.open, by("cst"));
  c.tsp13 = keyed(QStringLiteral("tsp13"), c.open, by("cstv"));
  c.tsp14 = keyed(QStringLiteral("tsp14"), c.open, by("st"));
  return c;
}

// A non-blank code is bad when it is found neither as revenue, nor as source, nor by its section.
// Once the section is found, target item, kind of expense and KOSGU must all be found too.
bool SideLookups::codeBad(const QString& bk) const {
  if (bk.trimmed().isEmpty()) return false;
  return (!revenue && !section && !source) || (section && (!item || !kind || !kosgu));
}

// `year` has to be the one the rows were built with in `registerRows`, otherwise the expense parts
// are cut at the wrong positions.
RowLookups lookupRow(const Classifiers& c, const DbfRecord& row, const DbfTable& rows, int year) {
  const Fields f{rows};
  RowLookups l;
  l.budget = find(c.tsp2, f.text(row, "krn").trimmed());
  l.accounts = find(c.tsp4, Classifiers::pair(f.text(row, "nd"), f.text(row, "nk")));
  l.debit = lookupSide(c, f.text(row, "rk"), f.text(row, "bk"), year);
  l.credit = lookupSide(c, f.text(row, "rk1"), f.text(row, "bk1"), year);
  return l;
}

std::optional<std::vector<RegisterRow>> registerRows(const QString& work, const Classifiers& c, const QString& vvvrkr, int year,
                                                     const std::function<bool(uint32_t)>& tick) {
  const QString rk = vvvrkr.trimmed().isEmpty() ? QStringLiteral("000") : vvvrkr.trimmed().left(3);
  // Width of the target item, tied to `positionsOf`: 10 belongs to its positions 8 and 19, 7 to
  // its positions 8 and 16.
  const int kolscst = year >= 2016 ? 10 : 7;
  auto t = DbfTable::open(work, OpenMode::Shared);
  // First the rows of equal bytes in the fields a row's group is made of, summed in exact units
  // without decoding a text; each such group is decoded once below. A field the table lacks
  // reads as empty.
  enum { Krn, Nd, Nk, Nrs, Nomb, Ist, Rasdd, Rasdr, Cst, Cstv, St, Ist1, Rasdd1, Rasdr1, Cst1, Cstv1, St1, Count };
  static const char* const kNames[Count] = {"krn", "nd", "nk", "nrs", "nomb", "ist", "rasdd", "rasdr", "cst",
                                            "cstv", "st", "ist1", "rasdd1", "rasdr1", "cst1", "cstv1", "st1"};
  // A slice left at its default stands for a field the table lacks. The decoding loop steps by
  // these same widths, so it stays aligned with the bytes appended to the key.
  std::array<raw::Slice, Count> slices{};
  for (int i = 0; i < Count; ++i)
    if (const int f = t->fieldIndex(QLatin1String(kNames[i])); f >= 0) slices[size_t(i)] = raw::slice(*t, f);
  const int korgField = t->fieldIndex(QStringLiteral("korg")), sumst = t->fieldIndex(QStringLiteral("sumst"));
  const raw::Slice korg = korgField < 0 ? raw::Slice{} : raw::slice(*t, korgField);
  // Decimals of the amount column, used by `same.sum` below to turn the summed units back into an
  // amount.
  const int scale = sumst < 0 ? 0 : t->field(sumst).decimals;
  raw::GroupedSums same(1);
  std::vector<std::string> korgs;  // the first row's name of each group of equal bytes
  const bool whole = scanTicking(*t, tick, [&](const DbfRecord& r) {
    if (r.deleted()) return;
    std::string& key = same.key();
    // The key buffer belongs to `same` and is reused for each record, so the previous row's bytes
    // have to go first.
    key.clear();
    for (const raw::Slice& f : slices) raw::append(key, r, f);
    bool fresh = false;
    raw::Sum* sum = same.add(&fresh);
    // Pushed once per new group, so that `korgs[g]` below belongs to group `g`. Leaving out a push
    // would shift the names of all later groups.
    if (fresh) korgs.emplace_back(raw::bytes(r, korg));
    if (sumst >= 0) sum[0] += raw::units(r, sumst);
  });
  if (!whole) return std::nullopt;
  // Then the register rows, keyed by the sort keys of their eight texts, so that the order (the
  // system's text order) is one sort of the keys.
  QHash<QByteArray, RegisterRow> groups;
  QByteArray key;
  for (size_t g = 0; g < same.size(); ++g) {
    const std::string& bytes = same.keyOf(g);
    std::array<QString, Count> v;
    // `at` walks through the joined bytes in the order of the enum; `kNames` must keep that order,
    // or texts land under the wrong index.
    size_t at = 0;
    for (int i = 0; i < Count; ++i) {
      const auto w = size_t(slices[size_t(i)].width);
      v[size_t(i)] = fromCp1251(std::string_view(bytes.data() + at, w));
      at += w;
    }
    RegisterRow x;
    x.krn = v[Krn].trimmed();
    x.nd = fit(noBlanks(v[Nd]), 14);
    x.nk = fit(noBlanks(v[Nk]), 14);
    // The account and its number separate rows only where no branch code is given. With a `krn`,
    // rows that differ just in `nrs` or `nomb` fall into one group.
    if (x.krn.isEmpty()) x.nrs = (v[Nrs].trimmed() + QLatin1Char(' ') + v[Nomb].trimmed()).left(24);
    // Both sides start from the caller's administrator; the `rk` and `rk1` of the working copy are
    // not read here.
    x.rk = x.rk1 = rk;
    x.bk = dropAdministrator(codeText(v[Ist], v[Rasdd], v[Rasdr], v[Cst], v[Cstv], v[St], kolscst));
    x.bk1 = dropAdministrator(codeText(v[Ist1], v[Rasdd1], v[Rasdr1], v[Cst1], v[Cstv1], v[St1], kolscst));
    key.clear();
    for (const QString* f : {&x.krn, &x.nd, &x.nk, &x.nrs, &x.rk, &x.rk1, &x.bk, &x.bk1}) appendSortKey(key, *f);
    auto it = groups.find(key);
    // Groups of different bytes can meet here, for example accounts that differ only in inner
    // blanks. Their amounts add up, while `im` and `korg` stay those of the first one.
    if (it == groups.end()) {
      // One name per account pair: the first correspondence row, so a pair listed under two
      // kinds of codes does not count its amount twice.
      const auto name = c.tsp4.constFind(Classifiers::pair(v[Nd], v[Nk]));
      if (name != c.tsp4.constEnd()) x.im = name->get(QStringLiteral("im")).text().trimmed();
      x.korg = fromCp1251(korgs[g]).trimmed();
      it = groups.insert(key, std::move(x));
    }
    it->sumst = it->sumst + same.sum(g, 0, scale);
  }
  std::vector<std::pair<QByteArray, RegisterRow*>> order;
  order.reserve(size_t(groups.size()));
  // The pointers go into `groups`, which must not be changed from here on; the loop below moves
  // the rows out through them.
  for (auto it = groups.begin(); it != groups.end(); ++it) order.push_back({it.key(), &it.value()});
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<RegisterRow> out;
  out.reserve(order.size());
  for (auto& [k, row] : order) {
    // A revenue or source code unknown under the chief administrator is looked for under "000".
    for (auto [bk, admin] : {std::pair{&row->bk, &row->rk}, std::pair{&row->bk1, &row->rk1}}) {
      // The same key as in `lookupSide`, so a code kept under its administrator here is also found
      // by the later check. With an empty classifier all codes of that kind go to "000". The
      // replacement cannot make two rows equal: they all began with the same administrator, so
      // they differ in another field.
      const QString code = *admin + noBlanks(bk->mid(2, 17));
      if (bk->startsWith(QLatin1Char('3')) && !c.tsp15.contains(code)) *admin = QStringLiteral("000");
      if (bk->startsWith(QLatin1Char('1')) && !c.tsp2n.contains(code)) *admin = QStringLiteral("000");
    }
    out.push_back(std::move(*row));
  }
  return out;
}

// `writeRows` fills these fields by number, so a field inserted or moved here needs the same
// change there.
std::vector<DbfField> rowFields() {
  return {DbfField::C(QStringLiteral("krn"), 8),   DbfField::C(QStringLiteral("korg"), 40), DbfField::C(QStringLiteral("rk"), 3),
          DbfField::C(QStringLiteral("bk"), 35),   DbfField::C(QStringLiteral("nd"), 14),   DbfField::C(QStringLiteral("rk1"), 3),
          DbfField::C(QStringLiteral("bk1"), 35),  DbfField::C(QStringLiteral("nk"), 14),   DbfField::N(QStringLiteral("sumst"), 18, 2),
          DbfField::C(QStringLiteral("im"), 100),  DbfField::C(QStringLiteral("nrs"), 24), DbfField::C(QStringLiteral("chet"), 20),
          DbfField::C(QStringLiteral("nbank"), 10), DbfField::D(QStringLiteral("dv"))};
}

void writeRows(const std::vector<RegisterRow>& rows, const QString& path, const QString& chet, const QString& nbank,
               const QDate& dv) {
  // The table is built from nothing each time, so no row or correction of an earlier import
  // survives; with no rows an empty table remains.
  QFile::remove(path);
  auto t = DbfTable::create(path, rowFields());
  std::vector<DbfRecord> out;
  out.reserve(rows.size());
  for (const RegisterRow& x : rows) {
    DbfRecord r = t->blank();
    r.set(0, x.krn);
    r.set(1, x.korg);
    r.set(2, x.rk);
    r.set(3, x.bk);
    r.set(4, x.nd);
    r.set(5, x.rk1);
    r.set(6, x.bk1);
    r.set(7, x.nk);
    r.set(8, x.sumst);
    r.set(9, x.im);
    r.set(10, x.nrs);
    r.set(11, chet);
    r.set(12, nbank);
    r.set(13, dv);
    out.push_back(std::move(r));
  }
  if (!out.empty()) t->append(out);
}

// The reference stays valid while other rows are added to the map, and ends with `forget` for this
// row. The record number is the whole key, so one object serves one table, and a changed row needs
// `forget` before it is asked for again.
const RowLookups& RowChecks::of(const DbfTable& rows, const DbfRecord& row) {
  auto it = cache_.find(row.recno());
  if (it == cache_.end()) {
    ++computed_;
    it = cache_.emplace(row.recno(), lookupRow(c_, row, rows, year_)).first;
  }
  return it->second;
}

QString rees0Title(const QDate& rdv, const Decimal& rakk) {
  return QStringLiteral("Оперативные данные  за ") + rdv.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" месяц. Передано ") +
         rakk.toString(2) + QStringLiteral(" руб.");
}

// Each test goes through the whole list before the next, looser one begins, so an exact pair far
// down wins over a similar one near the top. Sought "130211830" and "120111610", a row "430211830"
// and "420111610" fails the first test and passes the second, which ignores the leading character.
// The third compares the untrimmed texts and ignores everything after the ninth character.
int accountStart(const std::vector<std::pair<QString, QString>>& pairs, const QString& nd, const QString& nk) {
  if (nd.trimmed().isEmpty()) return pairs.empty() ? -1 : 0;
  const QString d = nd.trimmed(), k = nk.trimmed();
  const std::function<bool(const QString&, const QString&)> tests[] = {
      [&](const QString& a, const QString& b) { return a.trimmed() == d && b.trimmed() == k; },
      [&](const QString& a, const QString& b) { return a.trimmed().mid(1) == d.mid(1) && b.trimmed().mid(1) == k.mid(1); },
      [&](const QString& a, const QString& b) { return a.mid(1, 8) == nd.mid(1, 8) && b.mid(1, 8) == nk.mid(1, 8); }};
  for (const auto& test : tests)
    for (size_t i = 0; i < pairs.size(); ++i)
      if (test(pairs[i].first, pairs[i].second)) return int(i);
  return -1;
}

}  // namespace orve::exchange::receive
