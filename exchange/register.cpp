/*
 * Copies one month's postings into a work table, derives a grouped summary and a memorial order
 * from that table, and copies files by way of a renamed temporary. buildRegister comes first:
 * registerSummary and registerOrder read the table it leaves at workPath, and when that table is
 * missing they find no rows instead of failing. Small lookup tables are loaded whole into hashes,
 * then the large table is streamed past them once. The two long scans go through scanTicking, so
 * their caller can stop them; registerOrder has no such stop. Nothing is kept in memory between
 * calls.
 */
#include "exchange/register.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <array>
#include <functional>
#include <fcntl.h>
#include <map>
#include <unistd.h>

#include "exchange/formotra.h"
#include "platform/core/error.h"
#include "platform/core/fileops.h"

namespace orve::exchange {
namespace {

// The separator keeps different pairs apart: without it "12" + "3" and "1" + "23" would both
// become "123". Both halves are trimmed, so blank padding of fields does not spoil a match.
QString key(const QString& a, const QString& b) { return a.trimmed() + QLatin1Char('\x1f') + b.trimmed(); }

// The rows of a shared table, deleted ones left out; a missing file has none.
void eachRow(const QString& path, const std::function<void(const DbfTable&, const DbfRecord&)>& take) {
  // An empty path counts as a missing file, so a lookup built from an absent table is simply
  // empty.
  if (path.isEmpty() || !QFile::exists(path)) return;
  auto t = DbfTable::open(path, OpenMode::Shared);
  t->scan([&](const DbfRecord& r) {
    if (!r.deleted()) take(*t, r);
    return true;
  });
}
// The column is sought by name for each row; the negative index of an absent one must not reach
// r.text, so it yields an empty string.
QString textAt(const DbfTable& t, const DbfRecord& r, const char* name) {
  const int f = t.fieldIndex(QLatin1String(name));
  return f < 0 ? QString() : r.text(f);
}

// nd + nk → the correspondence's name in tsp4 (the first row of the pair).
QHash<QString, QString> correspondences(const QString& tsp4) {
  QHash<QString, QString> out;
  eachRow(tsp4, [&](const DbfTable& t, const DbfRecord& r) {
    const QString k = key(textAt(t, r, "nd"), textAt(t, r, "nk"));
    if (!out.contains(k)) out.insert(k, textAt(t, r, "im").trimmed());
  });
  return out;
}

}  // namespace

// The tick comes before the record is taken: when it refuses at record 20,000, that record is not
// passed on, but those already handed to `take` stay processed. The caller has to discard its
// partial result.
bool scanTicking(DbfTable& t, const std::function<bool(uint32_t)>& tick, const std::function<void(const DbfRecord&)>& take) {
  bool stopped = false;
  t.scan([&](const DbfRecord& r) {
    if (tick && r.recno() % 10000 == 0 && !tick(r.recno())) {
      stopped = true;
      return false;
    }
    take(r);
    return true;
  });
  return !stopped;
}

RegisterSources registerSources() {
  return {tableOf(QStringLiteral("td01")), tableOf(QStringLiteral("bsporg1")), tableOf(QStringLiteral("tsp2")),
          tableOf(QStringLiteral("tsp4"))};
}

// The additions must stay at the end: buildRegister copies posting fields by equal index and finds
// the two new ones by position after them.
std::vector<DbfField> registerFields(const std::vector<DbfField>& postings) {
  std::vector<DbfField> f = postings;
  f.push_back(DbfField::C(QStringLiteral("korg"), 40));
  f.push_back(DbfField::D(QStringLiteral("peredat")));
  return f;
}

// Loads the organisations into memory, then makes one pass over the postings. When `tick` stops
// that pass, the rows appended so far are not removed here, so a result of -1 means workPath must
// not be used as a full register.
int buildRegister(const RegisterSources& s, const QString& workPath, int month, const QString& ownKrn,
                  const QDate& today, const std::function<bool(uint32_t)>& tick) {
  struct Org {
    QString krn, korg;
  };
  QHash<QString, Org> orgs;
  eachRow(s.bsporg1, [&](const DbfTable& t, const DbfRecord& r) {
    const QString k = key(textAt(t, r, "nrs"), textAt(t, r, "nomb"));
    // With several rows for one account pair the first one counts, as in correspondences.
    if (!orgs.contains(k)) orgs.insert(k, {textAt(t, r, "krn").trimmed(), textAt(t, r, "korg").trimmed()});
  });
  auto td = DbfTable::open(s.td01, OpenMode::Shared);
  QFile::remove(workPath);
  auto out = DbfTable::create(workPath, registerFields(td->fields()));
  const int n = int(td->fields().size());
  const int dv = td->fieldIndex(QStringLiteral("dv")), nrs = td->fieldIndex(QStringLiteral("nrs")),
            nomb = td->fieldIndex(QStringLiteral("nomb")), krn = td->fieldIndex(QStringLiteral("krn"));
  // `dv` selects the rows and `krn` is written by index, so neither can be absent. `nrs` and
  // `nomb` may be: they then enter the key as empty strings.
  if (dv < 0 || krn < 0) throw Error(QStringLiteral("В таблице проводок нет полей dv и krn: ") + s.td01);
  int rows = 0;
  const bool whole = scanTicking(*td, tick, [&](const DbfRecord& r) {
    if (r.deleted()) return;
    const QDate d = r.date(dv);
    // A posting with a blank or invalid date belongs to no month and is dropped.
    if (!d.isValid() || d.month() != month) return;
    DbfRecord w = out->blank();
    for (int i = 0; i < n; ++i) w.set(i, r.get(i));
    QString code = r.text(krn).trimmed(), korg;
    const auto found = orgs.constFind(key(nrs < 0 ? QString() : r.text(nrs), nomb < 0 ? QString() : r.text(nomb)));
    // A match replaces the posting's own code even when the matched `krn` is blank. A posting with
    // "12" whose organisation has no code thus ends up with ownKrn, not "12".
    if (found != orgs.constEnd()) {
      code = found->krn;
      korg = found->korg;
    }
    if (code.isEmpty()) code = ownKrn.trimmed();
    w.set(krn, code);
    // `n` is the first index past the copied fields: with 30 posting fields, numbered 0 to 29,
    // `korg` is 30 and `peredat` 31.
    w.set(n, korg);
    w.set(n + 1, today);
    out->append(w);
    ++rows;
  });
  // 0 is a complete run that found no postings for the month; only -1 means stopped.
  return whole ? rows : -1;
}

// The first filled part wins and the later ones are ignored. Blankness is tested on trimmed text,
// but the parts are joined untrimmed, so their padding stays in the code. A blank `ist` with
// `rasdd` "0102" gives "1 0102" and the five blanks; with everything blank the result still begins
// with "2 ".
QString sideCode(const QString& ist, const QString& rasdd, const QString& rasdr, const QString& cst,
                 const QString& cstv, const QString& st) {
  const QString tail = QStringLiteral("     ");
  if (!ist.trimmed().isEmpty()) return QStringLiteral("3 ") + ist + tail;
  if (!rasdd.trimmed().isEmpty()) return QStringLiteral("1 ") + rasdd + tail;
  return QStringLiteral("2 ") + rasdr + cst + cstv + st + tail;
}

// The groups live in a std::map, whose key order gives the sorted summary without a separate sort.
// A missing work table gives an empty vector, which differs from the nullopt of a stopped scan.
std::optional<std::vector<SummaryRow>> registerSummary(const RegisterSources& s, const QString& workPath,
                                                       const std::function<bool(uint32_t)>& tick) {
  const QHash<QString, QString> names = correspondences(s.tsp4);
  QHash<QString, QString> budgets;
  eachRow(s.tsp2, [&](const DbfTable& t, const DbfRecord& r) {
    const QString k = textAt(t, r, "krn").trimmed();
    if (!budgets.contains(k)) budgets.insert(k, textAt(t, r, "org").trimmed());
  });
  using Key = std::array<QString, 6>;
  std::map<Key, SummaryRow> groups;
  if (!workPath.isEmpty() && QFile::exists(workPath)) {
    auto t = DbfTable::open(workPath, OpenMode::Shared);
    // The fields by number, looked up once; a field the table lacks reads as empty.
    enum { Krn, Nd, Nk, Nrs, Nomb, Korg, Ist, Rasdd, Rasdr, Cst, Cstv, St, Ist1, Rasdd1, Rasdr1, Cst1, Cstv1, St1, Count };
    // The names must stand in the order of the enumerators, since the loop below pairs them by
    // index.
    static const char* const kNames[Count] = {"krn", "nd", "nk", "nrs", "nomb", "korg", "ist", "rasdd", "rasdr",
                                              "cst", "cstv", "st", "ist1", "rasdd1", "rasdr1", "cst1", "cstv1", "st1"};
    std::array<int, Count> at{};
    for (int i = 0; i < Count; ++i) at[size_t(i)] = t->fieldIndex(QLatin1String(kNames[i]));
    const int sumst = t->fieldIndex(QStringLiteral("sumst"));
    const bool whole = scanTicking(*t, tick, [&](const DbfRecord& r) {
      if (r.deleted()) return;
      auto f = [&](int field) { return at[size_t(field)] < 0 ? QString() : r.text(at[size_t(field)]); };
      SummaryRow x;
      x.krn = f(Krn);
      x.nd = f(Nd);
      x.nk = f(Nk);
      // The account enters the key only when `krn` is blank: rows with a code merge across
      // accounts, the others stay apart by account. "40201" and "7" give "40201 7", cut to the 24
      // characters of the `nrs` field.
      if (x.krn.trimmed().isEmpty()) x.nrs = (f(Nrs).trimmed() + QLatin1Char(' ') + f(Nomb).trimmed()).left(24);
      x.bk = sideCode(f(Ist), f(Rasdd), f(Rasdr), f(Cst), f(Cstv), f(St));
      x.bk1 = sideCode(f(Ist1), f(Rasdd1), f(Rasdr1), f(Cst1), f(Cstv1), f(St1));
      // The key takes its copies before `x` is moved from in the next statement; after that only
      // `it` and the record may be read.
      const Key k{x.krn, x.nd, x.nk, x.nrs, x.bk, x.bk1};
      auto [it, fresh] = groups.try_emplace(k, std::move(x));
      if (fresh) {
        it->second.im = names.value(key(it->second.nd, it->second.nk));
        it->second.korg = f(Korg).trimmed();
      }
      if (sumst >= 0) it->second.sumst = it->second.sumst + r.number(sumst);
    });
    if (!whole) return std::nullopt;
  }
  std::vector<SummaryRow> out;
  out.reserve(groups.size());
  for (auto& [k, row] : groups) {
    const auto b = budgets.constFind(row.krn.trimmed());
    // Changing the row here does not disturb the order, as the map compares its own key `k`. `nrs`
    // is already empty for a filled `krn`, so clearing it matters only if tsp2 holds a row with a
    // blank code.
    if (b != budgets.constEnd()) {
      row.korg = *b;
      row.nrs.clear();
    }
    out.push_back(row);
  }
  return out;
}

// writeSummary fills these fields by position: 0 to 5 are the grouping fields, 6 the sum, 7 `im`
// and 8 `korg`. A reordering here has to be made there too.
std::vector<DbfField> summaryFields() {
  return {DbfField::C(QStringLiteral("krn"), 10),  DbfField::C(QStringLiteral("nd"), 20),
          DbfField::C(QStringLiteral("nk"), 20),   DbfField::C(QStringLiteral("nrs"), 24),
          DbfField::C(QStringLiteral("bk"), 60),   DbfField::C(QStringLiteral("bk1"), 60),
          DbfField::N(QStringLiteral("sumst"), 18, 2), DbfField::C(QStringLiteral("im"), 100),
          DbfField::C(QStringLiteral("korg"), 100)};
}

void writeSummary(const std::vector<SummaryRow>& rows, const QString& path) {
  QFile::remove(path);
  auto t = DbfTable::create(path, summaryFields());
  for (const SummaryRow& x : rows) {
    DbfRecord r = t->blank();
    int i = 0;
    for (const QString* v : {&x.krn, &x.nd, &x.nk, &x.nrs, &x.bk, &x.bk1}) r.set(i++, *v);
    r.set(6, x.sumst);
    r.set(7, x.im);
    r.set(8, x.korg);
    t->append(r);
  }
}

std::vector<OrderRow> registerOrder(const RegisterSources& s, const QString& workPath) {
  const QHash<QString, QString> names = correspondences(s.tsp4);
  std::map<std::pair<QString, QString>, Decimal> sums;
  eachRow(workPath, [&](const DbfTable& t, const DbfRecord& r) {
    // The pair is trimmed before grouping, unlike in registerSummary, so differently padded codes
    // fall into one sum.
    Decimal& d = sums[{textAt(t, r, "nd").trimmed(), textAt(t, r, "nk").trimmed()}];
    d = d + r.number(t.fieldIndex(QStringLiteral("sumst")));
  });
  std::vector<OrderRow> out;
  Decimal total;
  for (const auto& [k, d] : sums) {
    out.push_back({k.first, k.second, names.value(key(k.first, k.second)), d});
    total = total + d;
  }
  // Added even when there are no sums, so the result has at least this row.
  out.push_back({QString(), QString(), QStringLiteral("ИТОГО ПО ОРДЕРУ "), total});
  return out;
}

bool copySwapped(const QString& from, const QString& to, const std::function<void(QByteArray&)>& change) {
  QFile in(from);
  if (!in.open(QIODevice::ReadOnly)) return false;
  QByteArray bytes = in.readAll();
  // readAll cannot report a failure itself; without this check a partly read file would be copied
  // as if it were whole.
  if (in.error() != QFileDevice::NoError) return false;
  if (change) change(bytes);
  QString temp;
  try {
    // The temporary's name starts with the target's own path, which keeps both in one folder and
    // so lets a rename replace the target in one step.
    temp = fileops::createUnique(to + QLatin1Char('.'), QStringLiteral(".new"));
  } catch (const Error&) {
    return false;
  }
  const int fd = ::open(QFile::encodeName(temp).constData(), O_WRONLY);
  // The data is synced before the rename; otherwise a crash could leave the target's name on
  // contents that never reached the disk. The folder sync afterwards does the same for the rename
  // itself.
  bool ok = fd >= 0 && fileops::writeAll(fd, bytes.constData(), size_t(bytes.size()), 0) && fileops::sync(fd);
  if (fd >= 0) ::close(fd);
  ok = ok && fileops::rename(temp, to) && fileops::syncFolder(fileops::folderOf(to));
  if (!ok) QFile::remove(temp);
  return ok;
}

}  // namespace orve::exchange
