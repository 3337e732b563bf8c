/*
 * Opens a statement for the chosen account and date as a working copy on this workstation.
 * `obrvyp` drives the steps: it deals with a left-over copy, fills a new one from `td01` or takes
 * the one handed over, adds a first row where needed, computes the control sums, claims the
 * statement in the shared journal and marks doubtful rows. The claim comes after the sums because
 * the journal row records them, and a refused claim undoes the opening. The claim itself is a byte
 * lock on a descriptor kept for the whole process, so it lasts until `releaseClaim` or the end of
 * the program.
 */
#include "statement/opening.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "platform/core/error.h"
#include "platform/core/filelock.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/dbf/readview.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/state.h"
#include "statement/editor.h"
#include "statement/posting.h"
#include "statement/store.h"
#include "statement/sums.h"

namespace orve::statement {

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }
QString L(const char* s) { return QString::fromLatin1(s); }

// Characters `from` to `to` (1-based, inclusive) of a text.
QString at(const QString& s, int from, int to) { return s.mid(from - 1, to - from + 1); }

// A record without a table or a field the table lacks gives empty text, which the checks below
// treat as not filled.
QString text(const DbfRecord& r, const char* field) {
  const int i = r.table() != nullptr ? r.table()->fieldIndex(L(field)) : -1;
  return i >= 0 ? r.get(i).text() : QString();
}

bool filled(const QString& s) { return !s.trimmed().isEmpty(); }

engine::Cursor* area(const QString& alias) { return shell::WorkAreas::session().find(alias); }

QString dateText(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }

// The rename replaces the target in one step. When it fails, the new file is removed and the old
// target stays as it was.
void renameOver(const QString& from, const QString& to) {
  if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
    QFile::remove(from);
    throw Error(QStringLiteral("Не удалось заменить файл"), to);
  }
}

// The tag files of ours that belong to a table by its name.
void dropTagFiles(const QString& realPath) {
  // Cuts four characters, so the path must end in a dot and a three-letter extension: "opinf.dbf"
  // gives the base "opinf". Both spellings are removed because file names here may be
  // case-sensitive.
  const QString base = realPath.left(realPath.size() - 4);
  for (const char* ext : {".otx", ".olg", ".OTX", ".OLG"}) QFile::remove(base + L(ext));
}

}  // namespace

// ---- Enabling rule ----

OpenOptionsState openOptionsState(const OpenOptionsInput& in, const OpenOptionsState& before) {
  // Starts from the earlier state, since some branches below change only part of it: with the grid
  // visible and both values chosen, the group, opening and archive flags stay as they were.
  OpenOptionsState s = before;
  s.transferCaption.clear();
  if (in.page == 5 || in.page == 6) {
    s.group = s.open = s.archive = s.transfer = false;
    return s;
  }
  const bool chief = in.vidbud.trimmed() == QLatin1String("2");
  // Without an account or a date there is nothing to open or transfer, but the group and the
  // archive stay available.
  if (!in.hasAccount || !in.hasDate) {
    s.group = true;
    s.open = false;
    s.archive = true;
    s.transfer = false;
  } else {
    if (!in.gridVisible) s.group = s.open = s.archive = true;
    // The transfer needs all of these at once: a chief administrator, an enabled group, a month
    // that is not an earlier one and a hidden grid.
    if (s.group && chief) s.transfer = !in.earlierMonth && !in.gridVisible;
    else s.transfer = false;
  }
  if (chief && s.group) {
    // The monthly transfer also shuts the opening, even if the branch above has just enabled it;
    // any other value only changes the caption.
    if (in.zoppv == 1) {
      s.open = false;
      s.transferCaption = u("Перенос П\\В за месяц");
    } else {
      s.transferCaption = u("Перенос П\\В за день");
    }
  }
  return s;
}

// ---- File names ----

QString workingCopyPath() { return paths::resolveIn(paths::resolve(shell::dfoxus.get()), QStringLiteral("opinf.dbf")); }

QString databaseTable(const QString& table) {
  const QString realFolder = paths::resolve(shell::puth.get());
  try {
    auto c = engine::Container::open(paths::resolve(shell::basebdg.get()));
    const QString p = c->tablePath(table);
    // The path recorded in the container wins only if the file is there. A container that cannot
    // be opened is no error: the table is then looked for by its name in the database folder.
    if (!p.isEmpty() && QFileInfo::exists(p)) return p;
  } catch (const Error&) {
  }
  return paths::resolveIn(realFolder, table + QStringLiteral(".dbf"));
}

// ---- Old working copy ----

OldCopy examineOldCopy(const QString& realPath, bool nineChar, int year) {
  OldCopy c;
  if (!QFileInfo::exists(realPath)) return c;
  std::unique_ptr<DbfTable> t;
  try {
    t = DbfTable::open(realPath);
    // `live` means a row not deleted with a sum other than zero; `inYear` means that one such row
    // also belongs to the database's year. Nine-character rows all dated 2019 in a 2020 database
    // leave `inYear` false and give OutOfYear. Without `nineChar` the year is not tested and the
    // first live row ends the scan.
    bool live = false, inYear = false;
    const int fs = t->requireField(QStringLiteral("sumst")), fd = t->requireField(QStringLiteral("dv"));
    t->scan([&](const DbfRecord& r) {
      if (r.deleted() || r.get(fs).number().isZero()) return true;
      live = true;
      if (!nineChar || r.get(fd).date().year() == year) {
        inYear = true;
        return false;
      }
      return true;
    });
    // A copy without live rows holds nothing to save, so it is reported like a copy that does not
    // exist and may be overwritten.
    if (!live) return c;
    if (!inYear) {
      c.kind = OldCopy::OutOfYear;
      return c;
    }
    if (t->recordCount() == 0) return c;
    const DbfRecord first = t->read(1);
    c.kind = OldCopy::Offer;
    c.dv = first.get(fd).date();
    c.chet = text(first, "chet");
    c.nbank = text(first, "nbank");
    c.nord = text(first, "nord");
  } catch (const Error&) {
    // Whatever was gathered before the error is dropped, so the caller sees a plain Unreadable and
    // sets the file aside instead of overwriting it.
    c = OldCopy{};
    c.kind = OldCopy::Unreadable;
  }
  return c;
}

QString oldCopyQuestion(const OldCopy& c, bool known, bool nineChar) {
  const QString head = u("Во временном файле сохранилась информация по бюджетному счёту ") + c.chet.trimmed() +
                       QLatin1Char(' ') + c.nbank.trimmed();
  // The meaning of Yes depends on the account: for a known one it opens the old copy, for an
  // unknown one it stops the work so that the user can choose another database.
  if (known) return head + u(" за ") + dateText(c.dv) + u(" дату. Выбрать её для просмотра и корректировки?");
  return head + (nineChar ? u(", не принадлежащему базе данных за ") : u(", не пренадлежащему базе данных за ")) +
         dateText(c.dv) + u(" дату. Прервать работу для выбора базы данных и записи информации ?");
}

QString setAside(const QString& realPath, const QDateTime& now) {
  const QFileInfo fi(realPath);
  const QString stamp = now.toString(QStringLiteral("yyyyMMddHHmmss"));
  QString target = fi.dir().filePath(QStringLiteral("opinf_") + stamp + QStringLiteral(".dbf"));
  // Two copies set aside in the same second do not collide: after opinf_20200131120000.dbf comes
  // opinf_20200131120000_1.dbf.
  for (int n = 1; QFileInfo::exists(target); ++n)
    target = fi.dir().filePath(QStringLiteral("opinf_") + stamp + QLatin1Char('_') + QString::number(n) + QStringLiteral(".dbf"));
  const QString memo = realPath.left(realPath.size() - 4) + QStringLiteral(".fpt");
  if (QFileInfo::exists(memo)) {
    // The memo file goes first under the same base name. If this rename fails, the table has not
    // been touched and still stands under its own name.
    if (::rename(QFile::encodeName(memo).constData(),
                 QFile::encodeName(target.left(target.size() - 4) + QStringLiteral(".fpt")).constData()) != 0)
      throw Error(QStringLiteral("Не удалось переименовать файл"), memo);
  }
  if (::rename(QFile::encodeName(realPath).constData(), QFile::encodeName(target).constData()) != 0)
    throw Error(QStringLiteral("Не удалось переименовать файл"), realPath);
  // The tag files described the table that has just moved away and would not fit the next copy
  // created under this name.
  dropTagFiles(realPath);
  return target;
}

bool knownAccount(engine::Cursor& bchet, const QString& chet, const QString& nbank) {
  const QString ord = bchet.order();
  // The walk runs without an order, so an index that leaves rows out cannot hide the account. The
  // order is put back afterwards, the row position is not.
  bchet.setOrder(QString());
  bool found = false;
  for (bchet.goTop(); !bchet.eof() && !found; bchet.skip())
    found = bchet.get(QStringLiteral("chet")).text().trimmed() == chet.trimmed() &&
            bchet.get(QStringLiteral("nomb")).text().trimmed() == nbank.trimmed();
  bchet.setOrder(ord);
  return found;
}

// ---- Copying ----

int copyStatement(DbfTable& td01, const QString& realPath, const QDate& dv, const QString& chet, const QString& nbank,
                  int kolscst, int st) {
  // The copy is built under a temporary name, and a remainder from an interrupted run is removed
  // first.
  const QString tmp = realPath + QStringLiteral(".new");
  QFile::remove(tmp);
  int n = 0;
  {
    auto out = DbfTable::create(tmp, opinfFields(rasdWidth(kolscst, st)));
    // Fields are paired by name; -1 marks a field of the copy that `td01` lacks, which then keeps
    // its blank value.
    std::vector<int> map(static_cast<size_t>(out->fieldCount()), -1);
    for (int i = 0; i < out->fieldCount(); ++i) map[static_cast<size_t>(i)] = td01.fieldIndex(out->field(i).name);
    const int fdv = td01.requireField(QStringLiteral("dv")), fchet = td01.requireField(QStringLiteral("chet")),
              fbank = td01.requireField(QStringLiteral("nbank"));
    const int frasd = out->fieldIndex(QStringLiteral("rasd")), frasd1 = out->fieldIndex(QStringLiteral("rasd1"));
    const QString wantChet = chet.trimmed(), wantBank = nbank.trimmed();
    td01.refresh();
    // The statement's rows through order `td`, read as one consistent view.
    ReadView view(td01);
    for (const uint32_t recno : statementRows(td01, dv, chet, nbank)) {
      const DbfRecord r = td01.read(recno);
      // Each row found through the order is checked once more against its own contents, so that a
      // deleted row or one of another date, account or bank does not enter the copy.
      if (r.deleted() || r.get(fdv).date() != dv || r.get(fchet).text().trimmed() != wantChet ||
          r.get(fbank).text().trimmed() != wantBank)
        continue;
      DbfRecord o = out->blank();
      for (int i = 0; i < out->fieldCount(); ++i)
        if (map[static_cast<size_t>(i)] >= 0) o.set(i, r.get(map[static_cast<size_t>(i)]));
      // The composite codes are computed for each side from the stored row; an empty suffix means
      // the first side and "1" the second.
      o.set(frasd, Value(rasdOfRow(r, QString(), kolscst, st)));
      o.set(frasd1, Value(rasdOfRow(r, QStringLiteral("1"), kolscst, st)));
      out->append(o);
      ++n;
    }
    out->flush();
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file. The block also closes the table before it is renamed.
    out->sync();
  }
  dropTagFiles(realPath);
  // The old copy's memo file is removed with its tags, since neither belongs to the table about to
  // take this name.
  QFile::remove(realPath.left(realPath.size() - 4) + QStringLiteral(".fpt"));
  renameOver(tmp, realPath);
  return n;
}

int rowCounter(DbfTable& opinf) {
  const uint32_t count = opinf.recordCount();
  int64_t high = 0;
  const int f = opinf.fieldIndex(QStringLiteral("n_zap"));
  if (f >= 0)
    opinf.scan([&](const DbfRecord& r) {
      high = std::max(high, r.get(f).number().toInt64());
      return true;
    });
  // Takes the larger of the record count and the highest `n_zap`: 5 records with a highest number
  // of 12 give 12, and 5 records without that field give 5. New numbers therefore start above
  // those in use.
  return static_cast<int>(std::max<int64_t>(count, high));
}

// Only the identity of the statement and the unit 1 are filled in; the other fields stay blank, so
// the row has no sum yet.
uint32_t appendStatementRow(engine::Cursor& opinf, const QDate& dv, const QString& chet, const QString& nbank,
                            const QString& nord) {
  DbfRecord r = opinf.table().blank();
  r.set(QStringLiteral("chet"), Value(chet));
  r.set(QStringLiteral("nbank"), Value(nbank));
  r.set(QStringLiteral("dv"), Value(dv));
  r.set(QStringLiteral("nord"), Value(nord));
  r.set(QStringLiteral("edizm"), Value(1));
  return opinf.append(r);
}

void kosguFromCodes(engine::Cursor& opinf) {
  for (opinf.goTop(); !opinf.eof(); opinf.skip())
    for (const QString& sfx : {QString(), QStringLiteral("1")}) {
      const QString rasdd = opinf.get(QStringLiteral("rasdd") + sfx).text(), ist = opinf.get(QStringLiteral("ist") + sfx).text();
      // Characters 18 to 20 of the code become the KOSGU, so a 20-character code ending in 226
      // gives "226". The transfer code comes before the source code, and when both are empty `st`
      // keeps its value.
      if (filled(rasdd)) opinf.replace(QStringLiteral("st") + sfx, Value(at(rasdd, 18, 20)));
      else if (filled(ist)) opinf.replace(QStringLiteral("st") + sfx, Value(at(ist, 18, 20)));
    }
}

namespace {

// The one row of a classifier that `pick` accepts, else nothing.
std::optional<DbfRecord> onlyRow(engine::Cursor* c, const std::function<bool(const DbfRecord&)>& pick) {
  if (c == nullptr) return std::nullopt;
  std::optional<DbfRecord> one;
  int n = 0;
  c->table().scan([&](const DbfRecord& r) {
    if (r.deleted() || !pick(r)) return true;
    one = r;
    // Stops at the second match, because two candidates are already a choice that only the user
    // can make. A classifier that is not open gives nothing as well.
    return ++n < 2;
  });
  if (n != 1) return std::nullopt;
  return one;
}

}  // namespace

void payersDefaults(engine::Cursor& opinf, engine::Cursor* tsp2n, engine::Cursor* tsp15, engine::Cursor* tsp4,
                    const QString& us510v) {
  // The defaults go into the cursor's current row, so this has to run right after the new row was
  // appended.
  if (auto r = onlyRow(tsp2n, [](const DbfRecord& x) { return filled(text(x, "rasd")); })) {
    opinf.replace(QStringLiteral("rasdd1"), Value(text(*r, "rasd")));
    opinf.replace(QStringLiteral("dkd1"), Value(text(*r, "dkd")));
  }
  // A source code from the settings takes precedence; the classifier is asked only when that
  // setting is blank.
  if (filled(us510v)) opinf.replace(QStringLiteral("ist"), Value(us510v));
  else if (auto r = onlyRow(tsp15, [](const DbfRecord& x) { return at(text(x, "ist"), 18, 20) == QLatin1String("510"); }))
    opinf.replace(QStringLiteral("ist"), Value(text(*r, "ist")));
  // The pair of accounts and their kinds are taken together from one correspondence whose debit
  // account has "510" in characters 7 to 9, so the four fields always fit each other.
  if (auto r = onlyRow(tsp4, [](const DbfRecord& x) {
        return filled(text(x, "nd")) && filled(text(x, "nk")) && at(text(x, "nd"), 7, 9) == QLatin1String("510");
      })) {
    for (const char* f : {"nd", "nk", "prd", "prk"}) opinf.replace(L(f), Value(text(*r, f)));
  }
}

// ---- Journal claim ----

namespace {

// This copy's claim: a descriptor of the journal of its own and the row whose claim byte it holds.
struct HeldClaim {
  // -1 means that no journal is open, and a `recno` of 0 that no row is claimed, since record
  // numbers start at 1.
  int fd = -1;
  QString path;
  uint32_t recno = 0;
};
HeldClaim& held() {
  static HeldClaim h;
  return h;
}

// The descriptor carrying this copy's claims on the journal at `realPath`.
int claimFd(const QString& realPath) {
  HeldClaim& h = held();
  // The same journal keeps its descriptor and with it the held lock. Another path first gives up
  // the earlier claim, so one running copy holds at most one journal at a time.
  if (h.fd >= 0 && h.path == realPath) return h.fd;
  releaseClaim();
  // A descriptor apart from the table's own, so the claim stays in place when the table opened for
  // writing is closed.
  h.fd = ::open(QFile::encodeName(realPath).constData(), O_RDWR | O_CLOEXEC);
  h.path = realPath;
  return h.fd;
}

// Whether row `recno` is free of other copies' claims (this copy's own claim included as free).
bool claimFree(const QString& realPath, uint32_t recno) {
  const int fd = claimFd(realPath);
  if (fd < 0) return true;
  HeldClaim& h = held();
  if (h.recno == recno) return true;
  // Probes by taking the lock and giving it back at once. This copy's own row is answered before
  // this point, since the unlock would otherwise drop the claim it holds.
  if (!locks::tryLock(fd, locks::kClaimBase + recno, locks::Kind::Exclusive)) return false;
  locks::unlock(fd, locks::kClaimBase + recno);
  return true;
}

bool holdClaim(const QString& realPath, uint32_t recno) {
  const int fd = claimFd(realPath);
  if (fd < 0) return true;
  HeldClaim& h = held();
  if (h.recno == recno) return true;
  // The new row is locked before the old one is released: if the new lock is refused, the earlier
  // claim is still held.
  if (!locks::tryLock(fd, locks::kClaimBase + recno, locks::Kind::Exclusive)) return false;
  if (h.recno != 0) locks::unlock(fd, locks::kClaimBase + h.recno);
  h.recno = recno;
  return true;
}

}  // namespace

void releaseClaim() {
  HeldClaim& h = held();
  // Closing the descriptor gives up its lock, so the byte need not be unlocked separately. Calling
  // this without a claim does no harm.
  if (h.fd >= 0) ::close(h.fd);
  h = HeldClaim{};
}

bool claimStillOwn(const QString& realPath, const QString& station, const QDate& today, const QDate& dv,
                   const QString& chet) {
  const HeldClaim& h = held();
  // With no claim held on this journal there is nothing that could have been lost, so the answer
  // is true.
  if (h.fd < 0 || h.recno == 0 || h.path != realPath) return true;
  try {
    auto j = DbfTable::open(realPath, OpenMode::ReadOnly);
    if (h.recno > j->recordCount()) return false;
    const DbfRecord r = j->read(h.recno);
    // The row must still name this station, this day and this statement and have an empty `timk`.
    // As `td` is compared with today, a claim made the day before no longer counts.
    return !r.deleted() && r.text(j->requireField(QStringLiteral("klient"))).trimmed() == station.trimmed() &&
           r.text(j->requireField(QStringLiteral("timk"))).trimmed().isEmpty() &&
           r.date(j->requireField(QStringLiteral("td"))) == today && r.date(j->requireField(QStringLiteral("dv"))) == dv &&
           r.text(j->requireField(QStringLiteral("chet"))).trimmed() == chet.trimmed();
  } catch (const Error&) {
    // A journal that cannot be read does not confirm the claim, so the caller is told that it is
    // lost.
    return false;
  }
}

Claim claimJournal(const QString& realPath, const JournalClaim& c, uint32_t* recno) {
  if (!QFileInfo::exists(realPath)) return Claim::Unavailable;
  std::unique_ptr<DbfTable> j;
  try {
    j = DbfTable::open(realPath);
  } catch (const Error&) {
    return Claim::Unavailable;
  }
  Claim result = Claim::Unavailable;
  // Another station's claim holds the journal for a moment: a busy journal is tried again for
  // up to two seconds before the opening gives up.
  for (int attempt = 0;; ++attempt) {
  try {
    writeUnderFileLock(*j, [&] {
      // Read again under the lock, so that the search below sees the rows other stations have just
      // written.
      j->refresh();
      const int fk = j->requireField(QStringLiteral("klient")), ftd = j->requireField(QStringLiteral("td")),
                fdv = j->requireField(QStringLiteral("dv")), fch = j->requireField(QStringLiteral("chet")),
                ftimk = j->requireField(QStringLiteral("timk"));
      const QString me = c.station.trimmed(), chet = c.chet.trimmed();
      uint32_t own = 0, free = 0;
      bool refused = false;
      j->scan([&](const DbfRecord& r) {
        const QString k = r.get(fk).text().trimmed();
        // An entry counts as open when its `timk` is empty and it was made today for the same date
        // and account.
        const bool open = r.get(ftimk).text().trimmed().isEmpty() && r.get(ftd).date() == c.today &&
                          r.get(fdv).date() == c.dv && r.get(fch).text().trimmed() == chet;
        // Another station has the statement open, so the search ends at once and no row is
        // written.
        if (open && !r.deleted() && !k.isEmpty() && k != me) {
          refused = true;
          return false;
        }
        // The same identity in another running copy of the program: its claim is held.
        const bool others = (open || k.isEmpty()) && !claimFree(realPath, r.recno());
        // The station name is the same, but the claim byte is held elsewhere: a second running
        // copy has the statement open.
        if (open && !r.deleted() && k == me && others) {
          refused = true;
          return false;
        }
        // An open entry of this station whose byte is free was left by a copy that has ended, so
        // it is taken over. The scan still runs on, because a later row may bring a refusal.
        if (open && k == me && own == 0 && !others) own = r.recno();
        if (k.isEmpty() && free == 0 && !others) free = r.recno();
        return true;
      });
      if (refused) {
        result = Claim::Refused;
        return;
      }
      // Own entry first, then an unused one, and only then a new row, which keeps the journal from
      // growing with every opening.
      const uint32_t use = own != 0 ? own : free;
      DbfRecord row = use != 0 ? j->read(use) : j->blank();
      // The row reused may carry a deletion mark, which would keep other stations from seeing it
      // as an open entry.
      row.setDeleted(false);
      row.set(fk, Value(c.station));
      row.set(ftd, Value(c.today));
      row.set(fdv, Value(c.dv));
      row.set(QStringLiteral("tim"), Value(c.tim));
      row.set(fch, Value(c.chet));
      row.set(QStringLiteral("nbank"), Value(c.nbank));
      row.set(QStringLiteral("ks"), Value(c.ks));
      row.set(QStringLiteral("kc"), Value(c.kc));
      row.set(QStringLiteral("ksz"), Value(0));
      row.set(QStringLiteral("kcz"), Value(0));
      // The empty `timk` is what makes the entry an open one for the other stations.
      row.set(ftimk, Value(QString()));
      row.set(QStringLiteral("nord"), Value(c.nord));
      uint32_t n = use;
      if (use != 0) j->write(row);
      else n = j->append(row);
      // Failing to get the byte is reported like a busy file, so the loop below makes another
      // attempt instead of opening without a claim.
      if (!holdClaim(realPath, n)) throw FileInUse(QStringLiteral("Строка журнала занята"), realPath);
      if (recno != nullptr) *recno = n;
      result = Claim::Claimed;
    });
  } catch (const FileInUse&) {
    // Forty pauses of 50 ms make up the two seconds; the next failure ends in Unavailable.
    if (attempt < 40) {
      ::usleep(50000);
      continue;
    }
    return Claim::Unavailable;
  } catch (const Error&) {
    return Claim::Unavailable;
  }
  break;
  }
  return result;
}

// ---- Validity marks ----

QSet<QString> kosguHeads(DbfTable& tsp14, int year, bool* outdated) {
  // Collects the first two characters of each KOSGU whose row is marked "+" in `imdop`: "131"
  // gives the head "13". The set drives the receivables check.
  if (outdated != nullptr) *outdated = false;
  QSet<QString> heads;
  bool has255 = false;
  const int fst = tsp14.requireField(QStringLiteral("st")), fdoc = tsp14.fieldIndex(QStringLiteral("document")),
            fim = tsp14.fieldIndex(QStringLiteral("imdop"));
  tsp14.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const QString st = r.get(fst).text();
    if (st.startsWith(QLatin1Char('1')) && fdoc >= 0 && r.get(fdoc).text().contains(QLatin1String("255"))) has255 = true;
    if (fim >= 0 && r.get(fim).text().trimmed() == QLatin1String("+")) heads.insert(st.left(2));
    return true;
  });
  // For 2018 the table must have a row whose `st` begins with 1 and whose document mentions 255.
  // Otherwise it is reported as outdated and the empty set switches the receivables check off.
  if (year == 2018 && !has255) {
    if (outdated != nullptr) *outdated = true;
    return {};
  }
  return heads;
}

MarkRules markRules(int year, bool chief, const QSet<QString>& heads, DbfTable* pbch, DbfTable* tsp2n) {
  MarkRules m;
  m.year = year;
  m.chief = chief;
  m.heads = heads;
  if (pbch != nullptr) {
    const int fb = pbch->requireField(QStringLiteral("bch")), fr = pbch->requireField(QStringLiteral("rasdel"));
    pbch->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      // The key is characters 2 to 9 of the account plus one character of `rasdel`: "140110131"
      // with "1" gives "401101311". Both parts are padded, so short values cannot run together
      // into a wrong key.
      const QString b = at(r.get(fb).text().leftJustified(9, QLatin1Char(' ')), 2, 9);
      const QString rasdel = r.get(fr).text().left(1).leftJustified(1, QLatin1Char(' '));
      m.chart.insert(b + rasdel);
      // Accounts listed without a `rasdel` are also kept on their own, for the check that applies
      // from 2019.
      if (rasdel.trimmed().isEmpty()) m.bare.insert(b);
      return true;
    });
  }
  if (tsp2n != nullptr && tsp2n->fieldIndex(QStringLiteral("kosgu1")) >= 0) {
    tsp2n->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      const QString k1 = text(r, "kosgu1");
      // Entries with a blank or "000" `kosgu1` set no limit and are left out, so their codes pass
      // the revenue check.
      if (filled(k1) && k1.trimmed() != QLatin1String("000")) m.revenue.push_back({text(r, "rasd"), text(r, "kosgu"), k1});
      return true;
    });
  }
  return m;
}

namespace {

// Joins characters 2 to 3 and 7 to 9, so "140110900" gives "40900" and is excepted from the chart
// checks.
bool exception40900(const QString& acc) { return at(acc, 2, 3) + at(acc, 7, 9) == QLatin1String("40900"); }

// Rules 2 to 4 for one side: `acc`, `kind` and `rasdd` of that side.
bool sideFails(const QString& acc0, const QString& kind, const QString& rasdd, bool live, const MarkRules& m) {
  const QString acc = acc0.leftJustified(9, QLatin1Char(' '));
  const QString mid = at(acc, 2, 9);
  const QString k = kind.left(1).leftJustified(1, QLatin1Char(' '));
  // Only a row with a sum is checked, and only an account longer than three characters; the kind
  // is part of the key, so a known account with the wrong kind fails as well.
  if (live && acc0.trimmed().size() > 3 && !exception40900(acc) && !m.chart.contains(mid + k)) return true;
  // From 2019 an account that the chart lists without a `rasdel` fails, whatever kind the row
  // gives.
  if (m.year >= 2019 && live && filled(acc0) && !exception40900(acc) && m.bare.contains(mid)) return true;
  if (m.year >= 2019 && m.chief) {
    const MarkRules::Revenue* e = nullptr;
    for (const MarkRules::Revenue& r : m.revenue)
      if (r.rasd.trimmed() == rasdd.trimmed()) {
        e = &r;
        break;
      }
    if (e != nullptr) {
      QStringList tails;
      // The codes in `kosgu1` stand four characters apart, so "131,135,152" gives the pairs "31",
      // "35" and "52". Joining them with commas keeps a search from matching across two
      // neighbours.
      const std::vector<int> pairs = m.store ? std::vector<int>{2, 6, 10, 14, 18, 22} : std::vector<int>{2, 6, 10, 14};
      for (int p : pairs) {
        const QString pair = at(e->kosgu1, p, p + 1);
        if (filled(pair)) tails << pair;
      }
      QString tail = tails.join(QLatin1Char(','));
      const QString kpair = at(e->kosgu, 2, 3);
      if (!m.store && !tail.contains(kpair)) tail += QLatin1Char(',') + kpair;
      const QString codes = m.store ? e->kosgu1.trimmed() : e->kosgu1.trimmed() + QLatin1Char(',') + e->kosgu.trimmed();
      const QString syn = at(acc, 2, 4);
      const bool notExcluded = at(rasdd, 18, 18) != QLatin1String("4") && at(rasdd, 4, 6) != QLatin1String("207");
      // For 205 and 209, characters 5 and 6 of the account must be among those pairs. With "31,35"
      // the account "120531000" passes and "120541000" fails, unless one of the exclusions
      // applies.
      if ((syn == QLatin1String("205") || syn == QLatin1String("209")) && !tail.isEmpty() && !tail.contains(at(acc, 5, 6)) &&
          notExcluded && at(acc, 5, 6) != QLatin1String("61") && !(m.store && at(acc, 2, 5) == QLatin1String("2056")))
        return true;
      const QString five = at(acc, 2, 6);
      // The account list depends on the year: from 2021, 40141 and 40149 stand in place of 40140.
      const bool listed = five == QLatin1String("21002") || five == QLatin1String("40110") ||
                          (m.year >= 2021 ? (five == QLatin1String("40141") || five == QLatin1String("40149"))
                                          : five == QLatin1String("40140"));
      const QString seven = at(acc, 2, 8);
      const bool exempt = m.store ? (seven == QLatin1String("2100216") || seven == QLatin1String("4011016") ||
                                     (m.year >= 2021 ? (seven == QLatin1String("4014116") || seven == QLatin1String("4014916"))
                                                     : seven == QLatin1String("4014016")))
                                  : seven == QLatin1String("4011017");
      // Here the last three characters of the account must be among the full codes: "140110131"
      // passes when they contain "131". The check covers kind "1" only and skips the exempt
      // accounts and the ending "161".
      if (listed && !codes.isEmpty() && !codes.contains(at(acc, 7, 9)) && notExcluded && !exempt && kind == QLatin1String("1") &&
          at(acc, 7, 9) != QLatin1String("161"))
        return true;
    }
  }
  return false;
}

// The receivables check of one side: `acc` the side's account, `other` the other side's.
bool receivable(const QString& acc0, const QString& other0, const QString& rasdd, const MarkRules& m) {
  if (m.heads.isEmpty()) return false;
  const QString acc = acc0.leftJustified(9, QLatin1Char(' ')), other = other0.leftJustified(9, QLatin1Char(' '));
  const QString syn = at(acc, 2, 4);
  // Compares the two sides of a posting. With the head "13", account "120531000" against
  // "140110131" passes, since "31" equals "31"; against "140110135" it is marked, since "31"
  // differs from "35".
  return (syn == QLatin1String("205") || syn == QLatin1String("209")) && m.heads.contains(at(other, 7, 8)) &&
         at(acc, 5, 6) != at(other, 8, 9) && at(rasdd, 18, 18) != QLatin1String("4") && at(rasdd, 4, 6) != QLatin1String("207");
}

}  // namespace

QString rowMarks(const DbfRecord& r, const MarkRules& m) {
  const QString nd = text(r, "nd"), nk = text(r, "nk"), prd = text(r, "prd"), prk = text(r, "prk");
  const QString rasdd = text(r, "rasdd"), rasdd1 = text(r, "rasdd1");
  const int fs = r.table() != nullptr ? r.table()->fieldIndex(QStringLiteral("sumst")) : -1;
  const bool live = fs >= 0 && !r.get(fs).number().isZero();
  // The debit side goes with `prd` and `rasdd`, the credit side with `prk` and `rasdd1`. The
  // result is empty, "d", "k" or "dk".
  const bool d = receivable(nd, nk, rasdd, m) || sideFails(nd, prd, rasdd, live, m);
  const bool k = receivable(nk, nd, rasdd1, m) || sideFails(nk, prk, rasdd1, live, m);
  return QString(d ? QStringLiteral("d") : QString()) + (k ? QStringLiteral("k") : QString());
}

QString receivableMarks(const DbfRecord& r, const MarkRules& m) {
  const QString nd = text(r, "nd"), nk = text(r, "nk");
  const bool d = receivable(nd, nk, text(r, "rasdd"), m), k = receivable(nk, nd, text(r, "rasdd1"), m);
  return QString(d ? QStringLiteral("d") : QString()) + (k ? QStringLiteral("k") : QString());
}

void markRows(engine::Cursor& opinf, const MarkRules& m) {
  // Deleted rows are marked too, so their marks are right if they are shown or restored.
  opinf.setShowDeleted(true);
  for (opinf.goTop(); !opinf.eof(); opinf.skip()) {
    const QString marks = rowMarks(opinf.current(), m);
    // Writes only where the marks have changed, which spares a rewrite of every row at each
    // opening.
    if (opinf.get(QStringLiteral("metki")).text().trimmed() != marks) opinf.replace(QStringLiteral("metki"), Value(marks));
  }
  opinf.setShowDeleted(false);
  opinf.goTop();
}

// ---- The opening ----

void keepSums(const ControlSums& s) {
  VarStore& v = VarStore::global();
  // The code sums are kept as whole numbers of their raw value, with no decimals, so that
  // `keptSums` gets exactly the same figure back from the mantissa.
  v.set(QStringLiteral("rks1"), Value(Decimal::fromRaw(s.ks1, 0)));
  v.set(QStringLiteral("rks2"), Value(Decimal::fromRaw(s.ks2, 0)));
  v.set(QStringLiteral("rks3"), Value(Decimal::fromRaw(s.ks3, 0)));
  v.set(QStringLiteral("rks7"), Value(Decimal::fromRaw(s.ks7, 0)));
  v.set(QStringLiteral("rks4"), Value(s.ks4));
  v.set(QStringLiteral("rks5"), Value(s.ks5));
}

ControlSums keptSums() {
  VarStore& v = VarStore::global();
  auto code = [&](const char* n) -> CodeSum {
    const std::optional<Value> x = v.find(QString::fromLatin1(n));
    // A variable that is missing or not a number counts as 0, so the sums can be read before any
    // statement was opened.
    return x && x->isNumber() ? x->number().mantissa() : 0;
  };
  ControlSums s;
  s.ks1 = code("rks1");
  s.ks2 = code("rks2");
  s.ks3 = code("rks3");
  s.ks7 = code("rks7");
  const std::optional<Value> k4 = v.find(QStringLiteral("rks4"));
  if (k4 && k4->isNumber()) s.ks4 = k4->number();
  s.ks5 = static_cast<int>(code("rks5"));
  return s;
}

namespace {

int toInt(const QString& s) { return s.trimmed().toInt(); }

void closeWorkingCopy() {
  auto& areas = shell::WorkAreas::session();
  areas.close(QStringLiteral("opinf"));
}

// The form's date, account and bank and the others from an accepted copy.
void takeOldCopy(const OldCopy& c) {
  shell::rchet = c.chet;
  rnbank = c.nbank;
  rnord = c.nord;
  // A copy without a date leaves the form's date in place; the opening then writes that date into
  // the rows.
  if (c.dv.isValid()) shell::rdv = c.dv;
  // The account's name and attributes are looked up anew, since the copy holds only its number and
  // bank.
  if (engine::Cursor* b = area(QStringLiteral("bchet")))
    if (auto a = findAccount(*b, area(QStringLiteral("bspbank")), c.chet)) {
      sp2_ = a->kolDen;
      rimba = a->nomb + a->im;
    }
}

}  // namespace

// Each early return leaves through a state that can be opened again; the result becomes Opened
// only as the last step.
OpenResult obrvyp() {
  OpenResult res;
  auto& areas = shell::WorkAreas::session();
  ui::Interaction& talk = ui::interaction();
  shell::usfilt = QString();
  if (engine::Cursor* b = area(QStringLiteral("bchet")))
    if (auto a = findAccount(*b, nullptr, shell::rchet.get())) sp2_ = a->kolDen;

  const bool nine = ch26.get() == 2;
  const bool chief = shell::vidbud.get().trimmed() == QLatin1String("2");
  const int year = toInt(shell::grgod.get());
  const int kol = shell::kolscst.get() > 0 ? shell::kolscst.get() : (year >= 2016 ? 10 : 7);
  const int stw = st_.get() > 0 ? st_.get() : 3;
  const QString opinfPath = workingCopyPath();

  // The KOSGU heads of a chief administrator's database.
  QSet<QString> heads;
  if (chief && nine)
    if (engine::Cursor* t = area(QStringLiteral("tsp14"))) {
      bool outdated = false;
      heads = kosguHeads(t->table(), year, &outdated);
      if (outdated) talk.message(u(kKosguOutdated));
    }

  // The working copy.
  const bool handOver = shell::rfbd.get().trimmed().compare(QLatin1String("opinf"), Qt::CaseInsensitive) == 0;
  res.handedOver = handOver;
  // The statement as it stands on disk before its rows are copied: a store refuses when another
  // copy of the program stored it in between.
  setOpenedPrint(QByteArray());
  try {
    setOpenedPrint(statementPrint(databaseTable(QStringLiteral("td01")), shell::rdv.get(), shell::rchet.get(), rnbank.get()));
  } catch (const Error&) {
  }
  if (!handOver) {
    // The areas are closed first, since the file may be renamed or replaced below.
    areas.close(shell::rfbds.get());
    areas.close(shell::rfbd.get());
    closeWorkingCopy();
    const OldCopy old = examineOldCopy(opinfPath, nine, year);
    if (old.kind == OldCopy::Unreadable || old.kind == OldCopy::OutOfYear) {
      try {
        const QString to = setAside(opinfPath, QDateTime::currentDateTime());
        talk.wait(u("Временный файл сохранён как ") + QFileInfo(to).fileName(), 0, false);
      } catch (const Error& e) {
        // If the file cannot be set aside, the opening ends here, because going on would overwrite
        // it.
        talk.message(e.message());
        return res;
      }
    } else if (old.kind == OldCopy::Offer) {
      engine::Cursor* bchet = area(QStringLiteral("bchet"));
      const bool known = bchet != nullptr && knownAccount(*bchet, old.chet, old.nbank);
      const bool yes = talk.confirm(oldCopyQuestion(old, known, nine), u("Внимание!"), true);
      // Yes for an unknown account leaves the copy untouched for the database it belongs to. After
      // No, for a known or an unknown account, the code goes on and the old copy is replaced by
      // the stored rows.
      if (!known && yes) {
        res.result = Opened::Kept;
        return res;
      }
      if (known && yes) {
        takeOldCopy(old);
        res.accepted = true;
      }
    }
    try {
      if (!res.accepted) {
        uzap_rasd5.reset();  // a new copy from the stored postings
        auto td01 = DbfTable::open(databaseTable(QStringLiteral("td01")));
        res.rows = copyStatement(*td01, opinfPath, shell::rdv.get(), shell::rchet.get(), rnbank.get(), kol, stw);
      } else {
        // An accepted copy keeps its rows and is only made to have the `metki` field, which the
        // marking writes to.
        ensureMetki(opinfPath);
      }
      areas.open(QStringLiteral("opinf"), opinfPath);
    } catch (const Error& e) {
      talk.message(e.message());
      closeWorkingCopy();
      return res;
    }
    // An accepted copy without a date takes the form's date in every row.
    if (res.accepted) {
      engine::Cursor& o = *area(QStringLiteral("opinf"));
      o.goTop();
      // The first row stands for the whole copy: if it has a valid date, no row is changed.
      // Deleted rows are shown for the loop so that they take the date as well.
      if (!o.eof() && !o.get(QStringLiteral("dv")).date().isValid()) {
        o.setShowDeleted(true);
        for (o.goTop(); !o.eof(); o.skip()) o.replace(QStringLiteral("dv"), Value(shell::rdv.get()));
        o.setShowDeleted(false);
      }
    }
    shell::rfbds = QStringLiteral("td01");
    shell::rfbd = QStringLiteral("opinf");
    zappl = 0;
  } else {
    zappl = 1;
    shell::rfbds = QStringLiteral("td01");
    // The area may be open already from the import; opening the file is needed only otherwise.
    if (!areas.isOpen(QStringLiteral("opinf"))) {
      try {
        ensureMetki(opinfPath);
        areas.open(QStringLiteral("opinf"), opinfPath);
      } catch (const Error& e) {
        talk.message(e.message());
        return res;
      }
    }
  }
  engine::Cursor& opinf = *area(QStringLiteral("opinf"));

  // The row of a new statement, the row counter.
  const bool fresh = !handOver && !res.accepted && res.rows == 0;
  // A statement without stored postings gets one row to type into. A nine-character copy that was
  // handed over gets a further row after the imported ones.
  if (fresh || (handOver && nine)) {
    appendStatementRow(opinf, shell::rdv.get(), shell::rchet.get(), rnbank.get(), rnord.get());
    // A handed-over copy keeps the numbers its rows carry: the counter starts above them.
    nzap = fresh ? 0 : rowCounter(opinf.table());
    if (nine && shell::rodiplata.get() == 1)
      payersDefaults(opinf, area(QStringLiteral("tsp2n")), area(QStringLiteral("tsp15")), area(QStringLiteral("tsp4")), us510.get());
  } else {
    nzap = rowCounter(opinf.table());
  }

  // The control sums.
  const ControlSums s = controlSums(opinf.table());
  // Kept as the state at the opening; the journal entry below takes its figures from the same
  // sums.
  keepSums(s);

  // The KOSGU of the 26-character chart.
  if (!nine) kosguFromCodes(opinf);

  // The claim.
  JournalClaim c;
  c.station = shell::machineUser();
  c.today = today();
  c.dv = shell::rdv.get();
  c.tim = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
  c.chet = shell::rchet.get();
  c.nbank = rnbank.get();
  c.nord = rnord.get();
  c.ks = s.ks6;
  c.kc = s.ks5;
  const Claim claim = claimJournal(paths::resolveIn(paths::resolve(shell::puth.get()), QStringLiteral("protbuch.dbf")), c);
  // Without a claim the statement must not stay open: the copy is closed, `rfbd` goes back to its
  // former source and the result tells a refusal from an unavailable journal.
  if (claim != Claim::Claimed) {
    if (claim == Claim::Refused) talk.wait(u(kOtherStation), 0, false);
    else talk.message(u(kJournalUnavailable));
    closeWorkingCopy();
    uzap_rasd5.reset();
    shell::rfbd = shell::rfbds.get();
    // Only an accepted old copy stays on the disk, as it may hold rows that were not stored yet.
    if (!res.accepted) {
      QFile::remove(opinfPath);
      dropTagFiles(opinfPath);
    }
    res.result = claim == Claim::Refused ? Opened::Refused : Opened::Unavailable;
    return res;
  }

  // The validity marks.
  if (nine) {
    engine::Cursor* pbch = nullptr;
    // The cursor lives just for this block, so the chart of accounts is closed again once the
    // rules have been read and the rows marked.
    std::unique_ptr<engine::Cursor> own;
    try {
      own = engine::Cursor::open(databaseTable(QStringLiteral("pbch")));
      pbch = own.get();
    } catch (const Error&) {
    }
    engine::Cursor* tsp2n = area(QStringLiteral("tsp2n"));
    markRows(opinf, markRules(year, chief, heads, pbch ? &pbch->table() : nullptr, tsp2n ? &tsp2n->table() : nullptr));
  }

  // The expense code grid.
  if (kset.get() == 1) {
    const QString k = paths::resolveIn(paths::resolve(shell::dfoxus.get()), QStringLiteral("ksetka.dbf"));
    if (QFileInfo::exists(k)) {
      try {
        areas.open(QStringLiteral("ksetka"), k);
      } catch (const Error&) {
      }
    } else {
      // Without the grid's table the setting falls back to 2, so later code does not expect the
      // area `ksetka`.
      kset = 2;
    }
  }
  areas.select(QStringLiteral("opinf"));
  gr_kc = nine ? 23 : 19;
  n_ = nine ? QStringLiteral("Column14") : QStringLiteral("Column12");
  l_ = nine ? QStringLiteral("Column16") : QStringLiteral("Column14");
  l__ = l_.get();
  dyn_bac1 = QStringLiteral("bsporg1");
  // The date, account and bank of the opened statement are kept apart from the form's values,
  // which the user may change afterwards.
  rdvis = shell::rdv.get();
  rchetis = shell::rchet.get();
  bankis = rnbank.get();
  // `markRows` has hidden the deleted rows again, so they are switched on here for the opened
  // statement.
  opinf.setShowDeleted(true);
  opinf.goTop();
  res.result = Opened::Opened;
  return res;
}

}  // namespace orve::statement
