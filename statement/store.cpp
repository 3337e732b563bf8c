// Storing a statement: the sequence of the command and the write protocol under the lock.
#include "statement/store.h"

#include <QCryptographicHash>
#include <chrono>
#include <optional>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>
#include <set>

#include "platform/core/fileops.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/dbf/readview.h"
#include "platform/engine/cursor.h"
#include "platform/engine/keyexpr.h"
#include "platform/engine/tags.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/messages.h"
#include "shell/state.h"
#include "statement/checks.h"
#include "statement/editor.h"
#include "statement/opening.h"
#include "statement/posting.h"
#include "statement/sums.h"
#include "statement/zapkl.h"

namespace orve::statement {

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// A field the table lacks, or a record without a table, reads as empty text, so optional fields
// such as `period_z` need no check by the caller. date() below gives an invalid date in the same
// cases.
QString text(const DbfRecord& r, const char* name) {
  const int i = r.table() != nullptr ? r.table()->fieldIndex(QString::fromLatin1(name)) : -1;
  return i >= 0 ? r.text(i) : QString();
}
QDate date(const DbfRecord& r, const char* name) {
  const int i = r.table() != nullptr ? r.table()->fieldIndex(QString::fromLatin1(name)) : -1;
  return i >= 0 ? r.date(i) : QDate();
}
// Both dates must be valid: two empty dates do not count as the same month, so undated rows never
// match a month's deletion.
bool sameMonth(const QDate& a, const QDate& b) { return a.isValid() && b.isValid() && a.year() == b.year() && a.month() == b.month(); }
bool notAfter(const QDate& a, const QDate& b) { return a.isValid() && b.isValid() && a <= b; }
HeadPair heads(const DbfRecord& r) { return {text(r, "nd").left(6), text(r, "nk").left(6)}; }

std::function<void(int)>& rowHook() {
  static std::function<void(int)> h;
  return h;
}

// The deletion's conditions on one posting of the statement's account and bank.
bool ownPosting(const DbfRecord& r, const Deletion& d) {
  // Any one of three conditions is enough. With rdvis 15.03 and rdv 31.03, the first takes the
  // postings of 15.03, chiefMonth takes all of March, and bd11Month takes 1 to 15 March. The
  // account and bank are checked by the caller.
  const QDate dv = date(r, "dv");
  if (d.rdvis.isValid() && dv == d.rdvis) return true;
  if (d.chiefMonth && sameMonth(dv, d.rdv)) return true;
  return d.bd11Month && sameMonth(dv, d.rdv) && notAfter(dv, d.rdvis);
}
bool importPosting(const DbfRecord& r, const Deletion& d) {
  // Postings marked `G` or `К` go by the year set, at any date up to rdvis. Those marked `M` or
  // `К` go by the month set and must also lie in the month of rdvis. `G` and `M` are Latin
  // letters, `К` is Cyrillic.
  const QString zv = text(r, "z_v").trimmed();
  const QDate dv = date(r, "dv");
  const bool treasury = zv == u("К");
  if (!notAfter(dv, d.rdvis)) return false;
  if ((zv == QLatin1String("G") || treasury) && d.years.contains(heads(r))) return true;
  return (zv == QLatin1String("M") || treasury) && sameMonth(dv, d.rdvis) && d.months.contains(heads(r));
}

// A file set aside under a name of its own until the write is committed.
struct SetAside {
  QString from, to;
};
void putBack(std::vector<SetAside>& moved) {
  // The renames are undone in reverse order. Clearing the list makes a second call harmless.
  for (auto it = moved.rbegin(); it != moved.rend(); ++it) fileops::rename(it->to, it->from);
  moved.clear();
}

}  // namespace

bool PendingDeletion::belongsTo(const QDate& d, const QString& c, const QString& b) const {
  // The deletion counts only for the statement it was noted for. Account and bank are compared
  // without padding, the date exactly.
  return dv == d && statementChet.trimmed() == c.trimmed() && statementBank.trimmed() == b.trimmed();
}

bool PendingDeletion::matches(const DbfRecord& r) const {
  if (text(r, "chet").trimmed() != chet.trimmed() || text(r, "nbank").trimmed() != nbank.trimmed()) return false;
  const QString zv = text(r, "z_v").trimmed();
  // An assigned transfer is a row marked `П` whose `nd` has 5 as its second character; it passes
  // even when `П` is not among the marks.
  const bool transfer = assignedTransfers && zv == u("П") && text(r, "nd").mid(1, 1) == QLatin1String("5");
  if (!marks.contains(zv) && !transfer) return false;
  // The date range and the `idtd` list are alternatives, and either one is enough. With neither
  // given, the mark alone decides. A missing bound is open: only `to` = 31.03 takes every dated
  // row up to that day. A row without a valid date can match only through `idtd`.
  const bool ranged = from.isValid() || to.isValid();
  if (!ranged && idtd.isEmpty()) return true;
  const QDate d = date(r, "dv");
  if (ranged && d.isValid() && (!from.isValid() || d >= from) && (!to.isValid() || d <= to)) return true;
  const int fi = r.table()->fieldIndex(QStringLiteral("idtd"));
  return fi >= 0 && idtd.contains(r.get(fi).number().toInt64());
}

void setRowWrittenHook(std::function<void(int)> hook) { rowHook() = std::move(hook); }

QString destinationTitle(bool monthForm, const QDate& rdv, const QString& rnord, const QString& rchet) {
  // The month takes two places, so March appears as ` 3`, and an invalid date gives ` 0`.
  if (monthForm)
    return u("Документы за ") + QString::number(rdv.isValid() ? rdv.month() : 0).rightJustified(2, QLatin1Char(' ')) +
           u(" мес. Бюджетный счёт ") + rchet;
  QString nord = rnord;
  nord.remove(QLatin1Char(' '));
  return u("Док.№ ") + nord + u(" от ") + rdv.toString(QStringLiteral("dd/MM/yyyy")) + u("Бюджетный счёт ") + rchet;
}

// Bank `0 1` on the 5th gives `d01.5.dbf`: blanks are dropped and the day has no leading zero.
// Anything but letters and digits gives an empty name, which keeps separators and dots out of the
// path; storeSteps then reports the bank and writes nothing.
QString tempFileName(const QString& nbank, const QDate& dv) {
  QString bank = nbank;
  bank.remove(QLatin1Char(' '));
  if (bank.isEmpty() || !dv.isValid()) return QString();
  for (QChar c : bank)
    if (!c.isLetterOrNumber()) return QString();
  return QLatin1Char('d') + bank + QLatin1Char('.') + QString::number(dv.day()) + QStringLiteral(".dbf");
}

// For 5 March at 14:07 the text after the station is `05/03/14:07`, with no year.
QString rowStamp(const QString& station, const QDateTime& now) {
  return station + now.date().toString(QStringLiteral("dd/MM/")) + now.time().toString(QStringLiteral("HH:mm"));
}

// Two passes are needed because the month set leaves out pairs already in the year set, and that
// set is complete only after all rows were seen. A pair in both would be asked about and deleted
// twice over.
void importPeriods(const std::vector<DbfRecord>& rows, QSet<HeadPair>* years, QSet<HeadPair>* months) {
  const QString treasury = u("К");
  for (const DbfRecord& r : rows) {
    const QString zv = text(r, "z_v").trimmed();
    if (!r.deleted() && !text(r, "period_z").trimmed().isEmpty() && (zv == QLatin1String("G") || zv == treasury))
      years->insert(heads(r));
  }
  for (const DbfRecord& r : rows) {
    const QString zv = text(r, "z_v").trimmed();
    if (!r.deleted() && !text(r, "period_z").trimmed().isEmpty() && (zv == QLatin1String("M") || zv == treasury) &&
        !years->contains(heads(r)))
      months->insert(heads(r));
  }
}

bool registerCopy(DbfTable& opinf) {
  const int f = opinf.fieldIndex(QStringLiteral("period_z"));
  if (f < 0) return false;
  bool found = false;
  opinf.scan([&](const DbfRecord& r) {
    // The scan goes on while the callback returns true, so it ends at the first row with
    // `period_z` filled.
    found = !r.text(f).trimmed().isEmpty();
    return !found;
  });
  return found;
}

namespace {

// The order `td` of td01: the table's own tag when its tag file has it, else one built here.
struct TdOrder {
  // `tag` points into `set`, so the set must live as long as the order is used. `own` is built
  // only when `tag` is null.
  std::unique_ptr<engine::TagSet> set;
  std::unique_ptr<engine::Tag> own;
  engine::Tag* tag = nullptr;

  explicit TdOrder(DbfTable& td) {
    set = std::make_unique<engine::TagSet>(td);
    tag = set->find(QString::fromLatin1(kTdTag));
    // A tag of the right name but with another expression is not used: the search prefixes are
    // made from kTdTagKey and would not fit its keys.
    if (tag != nullptr && tag->def().expression.compare(QString::fromLatin1(kTdTagKey), Qt::CaseInsensitive) != 0)
      tag = nullptr;
  }
  // Up to date with every workstation's writes.
  void sync(DbfTable& td) {
    // Call this before get(): without a usable table tag, `own` does not exist until the first
    // sync. The own order is rebuilt from the table on each call, while a table tag is only
    // brought up to date.
    if (tag != nullptr) {
      set->sync();
      return;
    }
    if (!own) own = std::make_unique<engine::Tag>(engine::TagDef{QString::fromLatin1(kTdTag), QString::fromLatin1(kTdTagKey)}, td);
    own->build(td);
  }
  const engine::Tag& get() const { return tag != nullptr ? *tag : *own; }
};

// The first bytes of the key of order `td` for a date, or a date, an account and a bank.
QByteArray keyPrefix(DbfTable& td, const engine::KeyExpr& key, const QDate& dv, const QString* chet = nullptr,
                     const QString* nbank = nullptr) {
  // The values go through a blank record and the real key expression, so the prefix gets the same
  // padding as stored keys. The date takes 8 bytes; with fields 14 and 2 wide, say, a date,
  // account and bank prefix has 24. `chet` and `nbank` must be given together.
  DbfRecord probe = td.blank();
  probe.set(QStringLiteral("dv"), Value(dv));
  int len = 8;
  if (chet != nullptr) {
    probe.set(QStringLiteral("chet"), Value(*chet));
    probe.set(QStringLiteral("nbank"), Value(*nbank));
    len += td.field(td.requireField(QStringLiteral("chet"))).width + td.field(td.requireField(QStringLiteral("nbank"))).width;
  }
  return key.key(probe).left(len);
}

// Record numbers of the keys from the prefix `lo` through the prefix `hi`, in record order.
std::vector<uint32_t> keyRange(const engine::Tag& tag, const QByteArray& lo, const QByteArray& hi) {
  std::vector<uint32_t> out;
  // An empty `lo` starts at the first key of the order. The result is then sorted by record
  // number, because Print depends on the order in which rows are added.
  for (size_t i = lo.isEmpty() ? 0 : tag.lowerBound(lo), end = tag.upperBound(hi); i < end; ++i) out.push_back(tag.recnoAt(i));
  std::sort(out.begin(), out.end());
  return out;
}

// The statement's live postings (the date, the account and the bank) as one fingerprint:
// their record numbers and bytes in record order.
class Print {
 public:
  Print(const QDate& dv, const QString& chet, const QString& nbank) : dv_(dv), chet_(chet.trimmed()), nbank_(nbank.trimmed()) {}
  // Rows of other statements and deleted rows are skipped here, so callers may offer a wider set.
  // They must add rows in ascending record order, or the same statement gives another fingerprint.
  void add(const DbfRecord& r) {
    if (r.deleted() || date(r, "dv") != dv_ || text(r, "chet").trimmed() != chet_ || text(r, "nbank").trimmed() != nbank_)
      return;
    // The number is hashed along with the bytes, so the same posting at another record number
    // changes the fingerprint.
    const uint32_t n = r.recno();
    hash_.addData(QByteArrayView(reinterpret_cast<const char*>(&n), 4));
    hash_.addData(r.raw());
    ++rows_;
  }
  // Even a statement without rows gives text starting with `0:`, which keeps it apart from an
  // empty fingerprint; writeServer takes an empty one as nothing to compare.
  QByteArray result() const { return QByteArray::number(rows_) + ':' + hash_.result().toHex(); }

 private:
  QDate dv_;
  QString chet_, nbank_;
  QCryptographicHash hash_{QCryptographicHash::Sha256};
  int rows_ = 0;
};

QByteArray& openedPrintRef() {
  static QByteArray p;
  return p;
}

}  // namespace

QByteArray statementPrint(const QString& td01Path, const QDate& dv, const QString& chet, const QString& nbank) {
  auto td = DbfTable::open(td01Path, OpenMode::ReadOnly);
  TdOrder order(*td);
  // The view stays alive to the end of the function and so spans both the sync of the order and
  // the reading of the rows.
  ReadView view(*td);
  order.sync(*td);
  const engine::KeyExpr key(QString::fromLatin1(kTdTagKey), *td);
  const QByteArray prefix = keyPrefix(*td, key, dv, &chet, &nbank);
  Print print(dv, chet, nbank);
  // The range and the Print are the same as in writeServer, which compares its own result with
  // this kind of value byte for byte.
  for (uint32_t i : keyRange(order.get(), prefix, prefix)) print.add(td->read(i));
  return print.result();
}

std::vector<uint32_t> statementRows(DbfTable& td01, const QDate& dv, const QString& chet, const QString& nbank) {
  TdOrder order(td01);
  order.sync(td01);
  const engine::KeyExpr key(QString::fromLatin1(kTdTagKey), td01);
  const QByteArray prefix = keyPrefix(td01, key, dv, &chet, &nbank);
  // The selection is by key alone; deleted rows are not filtered out here.
  return keyRange(order.get(), prefix, prefix);
}

void setOpenedPrint(const QByteArray& print) { openedPrintRef() = print; }
QByteArray openedPrint() { return openedPrintRef(); }

// Works in two phases under the table's lock: first it collects the changes in `out` and
// `written`, then it writes them. A normal return from the locked part before the writing leaves
// td01 unchanged, and the flags say why. An Error puts the ledger files back under their names.
// `opened` and `stored` carry the fingerprint before and after the store.
Written writeServer(ServerWrite& w, const std::vector<DbfRecord>& rows) {
  std::unique_ptr<DbfTable> td;
  std::unique_ptr<TdOrder> order;
  try {
    td = DbfTable::open(w.td01);
    order = std::make_unique<TdOrder>(*td);
  } catch (const Error& e) {
    w.error = e.message();
    return Written::CannotOpen;
  }
  // `entered` tells a lock that was never obtained (Refused) from a file in use later on (Failed).
  bool entered = false, declined = false, changed = false;
  std::vector<SetAside> moved;
  std::optional<std::chrono::steady_clock::time_point> writeStart;
  try {
    writeUnderFileLock(*td, [&] {
      entered = true;
      td->refresh();
      // Each non-empty set needs its own consent, and a missing callback counts as a refusal.
      if (!w.del.years.isEmpty() && !(w.confirmImports && w.confirmImports(true))) {
        declined = true;
        return;
      }
      if (!w.del.months.isEmpty() && !(w.confirmImports && w.confirmImports(false))) {
        declined = true;
        return;
      }
      // Everything is read and worked out first; the table is written only at the end, in a
      // few writes, so that readers wait for as short a time as can be.
      order->sync(*td);
      const engine::Tag& tag = order->get();
      const Deletion& d = w.del;
      const QString chet = d.chet.trimmed(), nbank = d.nbank.trimmed();
      const engine::KeyExpr tdKey(QString::fromLatin1(kTdTagKey), *td);
      // The prefix is that of the statement as it was opened, not of the target date, since those
      // are the postings to be replaced.
      const QByteArray own = keyPrefix(*td, tdKey, d.rdvis, &d.chet, &d.nbank);
      // The statement as it was opened: a store from a copy that another one has stored over
      // since would take that store back.
      if (!w.opened.isEmpty()) {
        Print now(d.rdvis, d.chet, d.nbank);
        for (uint32_t i : keyRange(tag, own, own)) now.add(td->read(i));
        if (now.result() != w.opened) {
          changed = true;
          return;
        }
      }
      for (const QString& f : w.ledger) {
        if (!QFileInfo::exists(f)) continue;
        // A leftover `.~del` file is removed first to free the name. If a rename fails, the Error
        // leads to putBack, which returns the files already moved. This comes after the questions
        // and the comparison, so those exits have nothing to put back.
        const QString to = f + QStringLiteral(".~del");
        QFile::remove(to);
        if (!fileops::rename(f, to)) throw Error(u(kLedgerBusy), f);
        moved.push_back({f, to});
      }
      const int fk = td->requireField(QStringLiteral("klient"));
      std::map<uint32_t, DbfRecord> out;  // the rows of td01 rewritten, by number
      // Later steps must see the marks set earlier in this store. Read from the table, a row
      // already marked in `out` would still look live.
      auto current = [&](uint32_t i) { return out.count(i) ? out[i] : td->read(i); };
      // The pending deletion of earlier imported postings of this statement's account.
      if (d.pending && d.pending->belongsTo(d.rdvis, d.chet, d.nbank))
        td->scan([&](const DbfRecord& r) {
          if (r.deleted() || !d.pending->matches(r)) return true;
          DbfRecord copy = r;
          copy.setDeleted(true);
          out[copy.recno()] = copy;
          return true;
        });
      // The statement's postings: the date's (or the month's) rows of the account and bank
      // through the order, and the rows imported since the year's start up to the date.
      std::set<uint32_t> candidates;
      // The ranges may overlap; the set keeps each record once and in ascending order.
      auto take = [&](const std::vector<uint32_t>& v) { candidates.insert(v.begin(), v.end()); };
      if (d.rdvis.isValid()) take(keyRange(tag, own, own));
      if ((d.chiefMonth || d.bd11Month) && d.rdv.isValid()) {
        // For rdv 17.02.2024 the range runs from 01.02 to 29.02: one month forward from the first,
        // then one day back.
        const QDate first(d.rdv.year(), d.rdv.month(), 1);
        take(keyRange(tag, keyPrefix(*td, tdKey, first), keyPrefix(*td, tdKey, first.addMonths(1).addDays(-1))));
      }
      if ((!d.years.isEmpty() || !d.months.isEmpty()) && d.rdvis.isValid())
        take(keyRange(tag, QByteArray(), keyPrefix(*td, tdKey, d.rdvis)));
      for (uint32_t i : candidates) {
        DbfRecord r = current(i);
        // The month and import ranges are found by date only, so rows of other accounts and banks
        // drop out here.
        if (text(r, "chet").trimmed() != chet || text(r, "nbank").trimmed() != nbank) continue;
        const bool mine = ownPosting(r, d);
        // The statement's own postings are taken even when already deleted, and they get the new
        // stamp in `klient`. Imported ones are taken only while live and keep their `klient`.
        if (!mine && !(r.deleted() ? false : importPosting(r, d))) continue;
        r.setDeleted(true);
        if (mine) r.set(fk, Value(d.stamp));
        out[i] = r;
      }
      // The rows, each on the first posting of its key when that one is marked deleted.
      std::vector<std::pair<uint32_t, DbfRecord>> written;  // in the rows' order; 0: appended
      std::set<uint32_t> reused;
      if (!rows.empty()) {
        // The key expression and the field map are made once from the first row's table, so all
        // rows must come from the same table.
        const engine::KeyExpr rowKey(QString::fromLatin1(kTdTagKey), *rows.front().table());
        const DbfTable& src = *rows.front().table();
        std::vector<int> from;  // field of the working copy for each field of td01, -1 none
        for (const DbfField& f : td->fields()) from.push_back(src.fieldIndex(f.name));
        const DbfRecord blank = td->blank();
        const int width = tdKey.width();
        for (const DbfRecord& row : rows) {
          const QByteArray k = rowKey.key(row);
          const size_t pos = tag.lowerBound(k);
          uint32_t first = 0;
          // lowerBound may land on the next larger key, so the full key is compared before the
          // record counts as a match.
          if (pos < tag.size() && std::memcmp(tag.keyAt(pos), k.constData(), static_cast<size_t>(width)) == 0)
            first = tag.recnoAt(pos);
          // current() also shows the marks made in this store, so a row can take over the record
          // of the posting it replaces. Two rows with the same key whose first posting is deleted
          // record 40: the first row goes to 40, the second is appended, because 40 is then in
          // `reused`.
          DbfRecord rec = first != 0 ? current(first) : blank;
          const bool reuse = first != 0 && rec.deleted() && !reused.count(first);
          if (!reuse) rec = blank;
          // Every field is set, from the row or from the blank record, so nothing of the old
          // posting remains in a reused record.
          for (int i = 0; i < td->fieldCount(); ++i)
            rec.set(i, from[static_cast<size_t>(i)] >= 0 ? row.get(from[static_cast<size_t>(i)]) : blank.get(i));
          rec.setDeleted(false);
          if (reuse) reused.insert(first);
          written.emplace_back(reuse ? first : 0, rec);
        }
      }
      // The writing: the readers of td01 wait from here to the commit.
      if (w.writing) w.writing();
      writeStart = std::chrono::steady_clock::now();
      // First the deletion marks of the postings no row reuses, in runs; then the rows in order.
      std::vector<DbfRecord> marks;
      // Reused records are left out because they are written whole below. The map is ordered, so
      // the marks go out by ascending record number.
      for (auto& [i, r] : out)
        if (!reused.count(i)) marks.push_back(r);
      if (!marks.empty()) td->write(marks);
      int n = 0;
      for (auto& [at, rec] : written) {
        // `at` is a reference into `written`: an appended row gets its new number there, and the
        // fingerprint below needs it. For a reused record `out` must take the new contents, or the
        // fingerprint would count it as deleted.
        if (at != 0) {
          td->write(rec);
          out[at] = rec;
        } else {
          at = td->append(rec);
        }
        // The hook gets the count of rows written so far, starting at 1.
        if (rowHook()) rowHook()(++n);
      }
      // The statement as stored, for the next store of this copy: what was written and the rows
      // of the date the store left as they were.
      std::set<uint32_t> now(candidates.begin(), candidates.end());
      for (const auto& [i, r] : out) now.insert(i);
      // Appended rows are not in `out`, so they are read back from the table. The fingerprint is
      // that of the opened statement: rows stored under another date are offered to it but not
      // counted.
      for (const auto& [at, rec] : written)
        if (!out.count(at)) now.insert(at);
      Print stored(d.rdvis, d.chet, d.nbank);
      for (uint32_t i : now) stored.add(out.count(i) ? out[i] : td->read(i));
      w.stored = stored.result();
    });
    // The time is set only when the writing began; a declined or changed store leaves it alone.
    if (writeStart) w.writeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - *writeStart).count();
  } catch (const FileInUse& e) {
    putBack(moved);
    w.error = e.message();
    return entered ? Written::Failed : Written::Refused;
  } catch (const Error& e) {
    putBack(moved);
    w.error = e.message();
    return Written::Failed;
  }
  if (declined) return Written::Declined;
  if (changed) return Written::Changed;
  // The old ledger files are deleted only after the commit; until then putBack could still restore
  // them.
  for (const SetAside& s : moved) QFile::remove(s.to);
  return Written::Stored;
}

void writeTempFile(DbfTable& opinf, const std::vector<DbfRecord>& rows, const QString& realPath) {
  // The rows go into a `~` file in the same folder, which takes the real name only when complete.
  // The inner block closes the table before the rename.
  const QString fresh = QFileInfo(realPath).absolutePath() + QStringLiteral("/~") + QFileInfo(realPath).fileName();
  QFile::remove(fresh);
  {
    auto t = DbfTable::create(fresh, opinf.fields());
    for (const DbfRecord& r : rows) {
      DbfRecord n = t->blank();
      // Copying by position works because the new table was created from the field list of the
      // same working copy.
      for (int i = 0; i < t->fieldCount(); ++i) n.set(i, r.get(i));
      t->append(n);
    }
    t->sync();
  }
  if (!fileops::rename(fresh, realPath)) {
    QFile::remove(fresh);
    throw Error(u("Не удалось записать временный файл."), realPath);
  }
  fileops::syncFolder(QFileInfo(realPath).absolutePath());
}

bool openJournalRow(const DbfRecord& r, const QString& station, const QDate& today, const QDate& dv, const QString& chet) {
  // A row is open while `timk` is blank. It must also carry this station, today's date in `td`,
  // and the statement's date and account.
  return !r.deleted() && text(r, "timk").trimmed().isEmpty() && date(r, "dv") == dv && date(r, "td") == today &&
         text(r, "chet").trimmed() == chet.trimmed() && text(r, "klient").trimmed() == station.trimmed();
}

bool rewriteOpenJournalRow(DbfTable& journal, const QString& station, const QDate& today, const QDate& dv,
                           const QString& chet, const std::function<void(DbfRecord&)>& change) {
  bool found = false;
  writeUnderFileLock(journal, [&] {
    // The search runs inside the lock on refreshed data, so the row found is still the current one
    // when it is written back. Records count from 1, and only the first match is changed.
    journal.refresh();
    const uint32_t n = journal.recordCount();
    for (uint32_t i = 1; i <= n && !found; ++i) {
      DbfRecord r = journal.read(i);
      if (!openJournalRow(r, station, today, dv, chet)) continue;
      change(r);
      journal.write(r);
      found = true;
    }
  });
  return found;
}

bool recordSums(const QString& journalPath, const QString& station, const QDate& today, const QDate& rdv,
                const QString& chet, const Decimal& ks6, int ks5) {
  // A missing journal or an Error gives just false. storeSteps ignores the result, as the
  // statement is already in td01 by then.
  if (!QFileInfo::exists(journalPath)) return false;
  bool found = false;
  try {
    auto j = DbfTable::open(journalPath);
    found = rewriteOpenJournalRow(*j, station, today, rdv, chet, [&](DbfRecord& r) {
      r.set(QStringLiteral("ksz"), Value(ks6));
      r.set(QStringLiteral("kcz"), Value(ks5));
    });
  } catch (const Error&) {
    return false;
  }
  return found;
}

// ---- The command ----

namespace {

engine::Cursor* area(const QString& alias) { return shell::WorkAreas::session().find(alias); }
bool isText(const QString& a, const char* b) { return a.trimmed().compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// The rows of the working copy in its order, with no filter, rows marked deleted included.
std::vector<DbfRecord> allRows(engine::Cursor& c) {
  std::vector<DbfRecord> rows;
  // The cursor decides what is seen, so the caller must have lifted the filter and turned on
  // deleted rows. The cursor is left at the end.
  for (c.goTop(); !c.eof(); c.skip()) rows.push_back(c.current());
  return rows;
}

void setRow(engine::Cursor& c, const char* field, const Value& v) {
  // A field the working copy lacks is passed over without an error.
  if (c.table().fieldIndex(QString::fromLatin1(field)) >= 0) c.replace(QString::fromLatin1(field), v);
}

}  // namespace

namespace {

// Questions and checks come first, then the changes to the working copy, then one of the two
// writes. When the user declines a question, `res` goes back with its initial outcome, which the
// callers tell from Stored, TempFile, CheckFailed and Failed.
StoreResult storeSteps(bool payersPanel, const std::function<bool(const DbfRecord&)>& shownFilter) {
  StoreResult res;
  ui::Interaction& talk = ui::interaction();
  engine::Cursor* oc = area(QStringLiteral("opinf"));
  if (oc == nullptr) return res;
  engine::Cursor& opinf = *oc;

  // The administrator's message.
  shell::showmess();

  // The ledger after year closing: the files must be free now; they go with the write.
  const QString db = paths::resolve(shell::puth.get());
  std::vector<QString> ledger;
  for (const char* n : {"kg13.dbf", "memord.dbf"}) {
    try {
      ledger.push_back(paths::resolveIn(paths::resolveIn(db, QStringLiteral("ispol")), QString::fromLatin1(n)));
    } catch (const Error&) {
    }
  }
  if (ledger.empty() || !QFileInfo::exists(ledger.front())) {
    ledger.clear();
  } else {
    if (!talk.confirm(u(kLedgerQuestion), u("Выполнить запись?"), false)) return res;
    auto& areas = shell::WorkAreas::session();
    // The session's own open copies must be closed first, or they would block the exclusive hold
    // below. The hold ends with its block and only tests that the files are free; writeServer
    // moves them later.
    areas.close(QStringLiteral("kg13"));
    areas.close(QStringLiteral("memord"));
    for (const QString& f : ledger) {
      if (!QFileInfo::exists(f)) continue;
      try {
        ExclusiveHold hold(f);
      } catch (const Error&) {
        talk.message(u(kLedgerBusy), u("Возврат"), ui::Icon::Information);
        return res;
      }
    }
  }

  // A register copy's sub-kinds without a transfer code, among the rows the grid shows.
  const bool reg = registerCopy(opinf.table());
  if (reg) {
    std::vector<DbfRecord> shown;
    // The setting is saved and put back, because the check looks only at live rows that the grid
    // shows.
    const bool sd = opinf.showDeleted();
    opinf.setShowDeleted(false);
    for (opinf.goTop(); !opinf.eof(); opinf.skip())
      if (!shownFilter || shownFilter(opinf.current())) shown.push_back(opinf.current());
    opinf.setShowDeleted(sd);
    if (auto f = checkP(shown))
      if (!talk.confirm(f->text, checkTitle(f->recno), false)) return res;
  }

  // The destination.
  const bool bd11 = isText(talk1.get(), "bd11");
  // The month variant needs both `bd11` and `pdp` 2 or 3; it widens the deletion in writeServer
  // and changes the title of the question.
  const bool bd11Month = bd11 && (pdp.get() == 2 || pdp.get() == 3);
  const bool chief = isText(shell::vidbud.get(), "2");
  const bool monthForm = zoppv.get() == 1 || bd11Month;
  const ui::Answer dest = talk.ask({u(kDestination), destinationTitle(monthForm, shell::rdv.get(), rnord.get(), shell::rchet.get()),
                                    ui::Buttons::YesNoCancel, ui::Answer::Yes, ui::Icon::Question});
  // Yes means the server and No the temporary file; any other answer ends the store before the
  // working copy is changed.
  if (dest != ui::Answer::Yes && dest != ui::Answer::No) return res;
  const bool server = dest == ui::Answer::Yes;

  // The debit-side expense codes into their classifiers.
  const QString work = paths::resolve(shell::dfoxus.get());
  syncCodes(opinf.table(), work);

  // The validity marks.
  const int year = shell::grgod.get().trimmed().toInt();
  const bool nine = ch26.get() == 2;
  {
    QSet<QString> heads;
    if (chief && nine)
      if (engine::Cursor* t = area(QStringLiteral("tsp14"))) {
        bool outdated = false;
        heads = kosguHeads(t->table(), year, &outdated);
      }
    std::unique_ptr<DbfTable> pbch;
    // The table is optional: if it does not open, the rules get a null pointer for it.
    try {
      pbch = DbfTable::open(databaseTable(QStringLiteral("pbch")));
    } catch (const Error&) {
    }
    engine::Cursor* tsp2n = area(QStringLiteral("tsp2n"));
    const auto filter = opinf.filter();
    opinf.setFilter({});
    MarkRules rules = markRules(year, chief, heads, pbch.get(), tsp2n ? &tsp2n->table() : nullptr);
    rules.store = true;
    markRows(opinf, rules);
    opinf.setFilter(filter);
  }

  // The filter lifted.
  const auto filter = opinf.filter();
  opinf.setFilter({});
  opinf.setShowDeleted(true);
  opz = 0;
  // From here the cursor shows deleted rows and has no filter, so the exits below call finish. The
  // exception is a failed check, which leaves the cursor on the row at fault.
  auto finish = [&] {
    opinf.setShowDeleted(false);
    opinf.setFilter(filter);
    opinf.goTop();
  };

  // The header, the stamp and the split codes into the live rows.
  const bool ownDates = bd11 || (chief && zoppv.get() == 1);
  // Without a setting the width is 10 from 2016 and 7 before that.
  const int kol = shell::kolscst.get() > 0 ? shell::kolscst.get() : (year >= 2016 ? 10 : 7);
  const int stw = st_.get() > 0 ? st_.get() : 3;
  const QString stamp = rowStamp(shell::machineUser(), QDateTime(today(), QTime::currentTime()));
  for (opinf.goTop(); !opinf.eof(); opinf.skip()) {
    if (opinf.current().deleted()) continue;
    if (!ownDates) {
      setRow(opinf, "nord", Value(rnord.get()));
      setRow(opinf, "dv", Value(shell::rdv.get()));
    }
    setRow(opinf, "kold", Value(1));
    setRow(opinf, "klient", Value(stamp));
    setRow(opinf, "edizm", Value(1));
    setRow(opinf, "chet", Value(shell::rchet.get()));
    setRow(opinf, "nbank", Value(rnbank.get()));
    // The suffix selects the side: `rasd` is split into `rk`, `rasdr`, `cst` and so on, `rasd1`
    // into `rk1`, `rasdr1`, `cst1`.
    for (const QString& sfx : {QString(), QStringLiteral("1")}) {
      const ExpenseCode c = splitRasd(opinf.get(QStringLiteral("rasd") + sfx).text(), kol, stw);
      const std::pair<const char*, QString> parts[] = {{"rk", c.rk},     {"rasdr", c.rasdr}, {"cst", c.cst},
                                                       {"cstv", c.cstv}, {"pvid", c.pvid},   {"st", c.st}};
      for (const auto& [f, v] : parts) setRow(opinf, (QString::fromLatin1(f) + sfx).toLatin1().constData(), Value(v));
    }
  }

  // The checks.
  {
    RowClassifiers rel = checkClassifiers();
    CheckSetup s;
    s.year = year;
    s.ch26 = ch26.get();
    s.freeEntry = !isText(klassv.get(), ".t.");
    s.vvvkrn = shell::vvvkrn.get();
    s.payersPanel = payersPanel;
    s.ownDates = ownDates;
    // `s` keeps only a pointer, so `rel` must outlive the checks; both belong to this block.
    s.rel = &rel;
    if (payersPanel)
      if (engine::Cursor* org = area(QStringLiteral("bsporg1")))
        org->table().scan([&](const DbfRecord& r) {
          if (!r.deleted())
            s.payers.insert(text(r, "nrs").trimmed() + QLatin1Char('|') + text(r, "nomb").trimmed(),
                            {text(r, "nrs1").trimmed(), text(r, "ndog_rp").trimmed(), text(r, "ddog_rp").trimmed()});
          return true;
        });
    // Revenue codes missing from the classifier are marked first.
    std::vector<DbfRecord> rows = allRows(opinf);
    for (uint32_t recno : revenueMissing(rows, s)) {
      opinf.go(recno);
      const QString m = opinf.get(QStringLiteral("metki")).text().trimmed();
      // The mark is added once: `a` becomes `az`, and a further store leaves it as it is.
      if (!m.contains(QLatin1Char('z'))) opinf.replace(QStringLiteral("metki"), Value(m + QLatin1Char('z')));
    }
    // The rows are read again because the earlier list was taken before the marks were set.
    rows = allRows(opinf);
    for (const QString& id : checkOrder()) {
      const std::optional<Finding> f = firstFinding(id, rows, s);
      if (!f) continue;
      // Each check gives at most its first finding. One that asks goes on after a yes and ends the
      // store after a no; one that reports shows its text and goes on; any other ends the store
      // with CheckFailed and the record number.
      if (f->kind == Finding::Asks) {
        if (talk.confirm(f->text, checkTitle(f->recno), false)) continue;
        finish();
        return res;
      }
      talk.message(f->text, checkTitle(f->recno), ui::Icon::Warning);
      if (f->kind == Finding::Reports) continue;
      opinf.setShowDeleted(true);
      opinf.go(f->recno);
      res.outcome = StoreResult::CheckFailed;
      res.recno = f->recno;
      return res;
    }
  }

  // Row numbers for the new rows, in the working copy's order.
  for (opinf.goTop(); !opinf.eof(); opinf.skip()) {
    // Rows that already have a number keep it; only live rows with 0 take the next value of
    // `nzap`.
    if (opinf.current().deleted() || opinf.get(QStringLiteral("n_zap")).number().toInt64() != 0) continue;
    nzap = nzap.get() + 1;
    opinf.replace(QStringLiteral("n_zap"), Value(nzap.get()));
  }

  // The rows to store: live, with an amount, a date and an account.
  std::vector<DbfRecord> rows;
  // A row left out here is not written, while its old posting is still marked deleted by the
  // server write, so setting an amount to zero removes the posting.
  for (const DbfRecord& r : allRows(opinf))
    if (!r.deleted() && !r.get(QStringLiteral("sumst")).number().isZero() && date(r, "dv").isValid() &&
        !text(r, "chet").trimmed().isEmpty())
      rows.push_back(r);

  // This branch leaves td01 and the pending deletion untouched, so the deletion still waits for a
  // store on the server.
  if (!server) {
    const QString name = tempFileName(rnbank.get(), shell::rdv.get());
    if (name.isEmpty()) {
      talk.message(u(kBadBank));
      finish();
      return res;
    }
    try {
      writeTempFile(opinf.table(), rows, QDir(work).filePath(name));
    } catch (const Error& e) {
      talk.message(e.message(), u("Запись"), ui::Icon::Information);
      finish();
      res.outcome = StoreResult::Failed;
      return res;
    }
    opz = 1;
    talk.wait(u(kStoredTemp), 0, false);
    finish();
    res.outcome = StoreResult::TempFile;
    return res;
  }

  ServerWrite w;
  w.td01 = databaseTable(QStringLiteral("td01"));
  w.ledger = ledger;
  // The deletion uses the remembered statement, while the rows carry the header's date and
  // account; the difference makes a move. Opened as 05.03 with 06.03 in the header, the postings
  // of 05.03 are marked deleted and the rows go in under 06.03. With an empty header date, rows
  // that take it fail the filter above, and the store only deletes.
  w.del.rdvis = rdvis.get();
  w.del.rdv = shell::rdv.get();
  w.del.chet = rchetis.get();
  w.del.nbank = bankis.get();
  w.del.chiefMonth = chief && zoppv.get() == 1;
  w.del.bd11Month = bd11Month;
  w.del.pending = uzap_rasd5;
  w.del.stamp = stamp;
  // Outside a register copy both sets stay empty, so no imported postings are looked for and no
  // question is asked.
  if (reg) importPeriods(allRows(opinf), &w.del.years, &w.del.months);
  w.confirmImports = [&](bool yearSet) {
    const QString text = yearSet ? u("Будет удалена информация с начала года ") : u("Будет удалена информация за месяц ");
    return talk.confirm(text + QLatin1Char('\n') + u("по текущую дату, записанная в результате импорта "), u("Продолжить?"), false);
  };
  // The journal must still show the opened statement as this station's own; otherwise the store
  // ends before td01 is opened.
  if (!claimStillOwn(paths::resolveIn(db, QStringLiteral("protbuch.dbf")), shell::machineUser(), today(), rdvis.get(),
                     rchetis.get())) {
    talk.message(u(kNotOwnRow), u("Запись"), ui::Icon::Warning);
    finish();
    res.outcome = StoreResult::Failed;
    return res;
  }
  w.opened = openedPrint();
  w.writing = [&] { talk.wait(u(kWriting), 0, true); };
  // The session's own td01 is closed before writeServer opens and locks the table itself.
  shell::WorkAreas::session().close(QStringLiteral("td01"));
  switch (writeServer(w, rows)) {
    case Written::Stored:
      break;
    case Written::Declined:
      finish();
      return res;
    case Written::Refused:
      talk.wait(u(kLockRefused), 0, false);
      finish();
      res.outcome = StoreResult::Failed;
      return res;
    case Written::CannotOpen:
      talk.message(u(kLockRefused), u("Запись"), ui::Icon::Information);
      talk.wait(u(kLockRefused), 0, false);
      finish();
      res.outcome = StoreResult::Failed;
      return res;
    case Written::Failed:
      talk.message(u(kWriteFailed), u("Запись"), ui::Icon::Information);
      talk.wait(u(kWriteFailed), 0, false);
      finish();
      res.outcome = StoreResult::Failed;
      return res;
    case Written::Changed:
      talk.message(u(kChangedOnDisk), u("Запись"), ui::Icon::Warning);
      finish();
      res.outcome = StoreResult::Failed;
      return res;
  }
  // The new fingerprint replaces the opened one. Otherwise a second store from the same working
  // copy would take this station's own write for someone else's and end as Changed.
  setOpenedPrint(w.stored);

  // Committed: the pending deletion is done, the sums are the new baseline.
  uzap_rasd5.reset();
  ControlSums sums;
  // Rows with a zero amount are left out of the sums, just as they were left out of the write.
  for (const DbfRecord& r : allRows(opinf))
    if (!r.deleted() && !r.get(QStringLiteral("sumst")).number().isZero()) addRow(sums, r);
  keepSums(sums);
  zappl = 0;
  recordSums(paths::resolveIn(db, QStringLiteral("protbuch.dbf")), shell::machineUser(), today(), shell::rdv.get(),
             shell::rchet.get(), sums.ks6, sums.ks5);
  // Shown without holding the form: the next click (most often "Выход") acts at once.
  talk.wait(u(kStoredServer), 3, true);
  finish();
  res.outcome = StoreResult::Stored;
  return res;
}

}  // namespace

StoreResult zapis(bool payersPanel, const std::function<bool(const DbfRecord&)>& shownFilter) {
  try {
    // writeServer turns its own Errors into Written values, so an Error caught here comes from one
    // of the other steps.
    return storeSteps(payersPanel, shownFilter);
  } catch (const Error& e) {
    // The working copy or a work table could not be written: nothing reached td01.
    ui::interaction().message(e.message(), u("Запись"), ui::Icon::Information);
    StoreResult r;
    r.outcome = StoreResult::Failed;
    return r;
  }
}

}  // namespace orve::statement
