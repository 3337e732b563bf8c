/*
 * Ends work on an open statement and serves the row commands that build, carry or copy its rows.
 * The close runs in steps: unsavedChanges compares the working copy with the kept control sums,
 * releaseOpenStatement settles the journal row and clears the session's hold, and
 * discardWorkingCopy erases the files. These steps share the session variables `rdvis`, `rchetis`,
 * `opz` and `zappl`. The carry list is a comma-separated string that toggleCarry edits by whole
 * groups and addedRow reads through carriedFields. appendPostings fills the working copy from
 * `td01` under a new header.
 */
#include "statement/closing.h"

#include <QFile>
#include <QFileInfo>

#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/engine/cursor.h"
#include "shell/state.h"
#include "statement/editor.h"
#include "statement/opening.h"
#include "statement/posting.h"
#include "statement/store.h"
#include "statement/sums.h"

namespace orve::statement {

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

QString dmy(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

}  // namespace

// ---- The close ----

bool unsavedChanges(DbfTable& opinf) {
  // With the flag at 1 the sums are not computed: the answer is already yes, whatever the working
  // copy holds.
  if (zappl.get() == 1) return true;
  return !controlSums(opinf).sameContent(keptSums());
}

// The result comes from the row callback: `out` stays NotFound unless rewriteOpenJournalRow hands
// over a matching row. An Error raised while opening or rewriting becomes Failed, so a journal
// problem does not stop the caller's close.
Released releaseJournal(const QString& journalPath, const QString& station, const QDate& today, const QDate& dv,
                        const QString& chet, const QTime& now) {
  if (!QFileInfo::exists(journalPath)) return Released::NoJournal;
  Released out = Released::NotFound;
  try {
    auto j = DbfTable::open(journalPath);
    rewriteOpenJournalRow(*j, station, today, dv, chet, [&](DbfRecord& r) {
      // All four sums must be zero for the row to be emptied; a single non-zero one, say `kc` 150
      // with the rest 0, keeps the row and gives it an end time.
      const bool empty = r.get(QStringLiteral("ks")).number().isZero() && r.get(QStringLiteral("kc")).number().isZero() &&
                         r.get(QStringLiteral("ksz")).number().isZero() && r.get(QStringLiteral("kcz")).number().isZero();
      if (empty) {
        // Each field gets the table's own blank value for its type, and the record keeps its place
        // in the file.
        const DbfRecord blank = j->blank();
        for (int f = 0; f < j->fieldCount(); ++f) r.set(f, blank.get(f));
        out = Released::Emptied;
      } else {
        r.set(QStringLiteral("timk"), Value(now.toString(QStringLiteral("HH:mm:ss"))));
        out = Released::Ended;
      }
    });
  } catch (const Error&) {
    return Released::Failed;
  }
  return out;
}

// The journal row is released first, then the claim, the kept print and `uzap_rasd5` are cleared
// whatever the result, Failed and NotFound included. The caller learns of a failed release only
// from the returned value.
Released releaseOpenStatement() {
  const QString journal = paths::resolveIn(paths::resolve(shell::puth.get()), QStringLiteral("protbuch.dbf"));
  const Released r = releaseJournal(journal, shell::machineUser(), today(), rdvis.get(), rchetis.get(), QTime::currentTime());
  releaseClaim();
  setOpenedPrint(QByteArray());
  uzap_rasd5.reset();
  return r;
}

bool discardWorkingCopy() {
  // This test comes before any removal, so a kept working copy loses neither its table nor its
  // companion files.
  if (opz.get() == 1) return false;
  const QString real = workingCopyPath();
  // An absent table counts as already erased. If the table cannot be removed, the companions are
  // left with it.
  if (QFileInfo::exists(real) && !QFile::remove(real)) return false;
  // Cutting four characters assumes an extension of a dot and three letters. Both letter cases are
  // tried for the companions, since file names may be case-sensitive; one that is absent does not
  // change the result.
  const QString base = real.left(real.size() - 4);
  for (const char* ext : {".fpt", ".FPT", ".otx", ".olg", ".OTX", ".OLG"}) QFile::remove(base + QString::fromLatin1(ext));
  return true;
}

// ---- Carry list ----

QStringList carryGroup(const QString& field) {
  const QString f = field.trimmed().toLower();
  auto list = [](const char* s) { return QString::fromLatin1(s).split(QLatin1Char(',')); };
  // The longer prefix is tested first: "rasddr1" also begins with "rasddr" and would otherwise get
  // the group of the other side. The `rasddr` and `dkdr` tests accept longer names that begin so,
  // while the tests further down need the exact name.
  if (f.startsWith(QLatin1String("rasddr1")) || f.startsWith(QLatin1String("dkdr1"))) return list("RASDDR1,DKDR1");
  if (f.startsWith(QLatin1String("rasddr")) || f.startsWith(QLatin1String("dkdr"))) return list("RASDDR,DKDR");
  if (f == QLatin1String("rasdd1") || f == QLatin1String("dkd1")) return list("RASDD1,DKD1");
  if (f == QLatin1String("rasdd") || f == QLatin1String("dkd")) return list("RASDD,DKD");
  if (f == QLatin1String("rasd1")) return list("CST1,CSTV1,ST1,RASD1,PVID1,ST1");
  if (f == QLatin1String("rasd")) return list("CST,CSTV,ST,RASD,PVID,ST");
  if (f == QLatin1String("nrs") || f == QLatin1String("nomb")) return list("NRS,NOMB");
  if (f.isEmpty()) return {};
  return {f.toUpper()};
}

// Groups go in and out whole, so a press on NOMB after one on NRS removes both. An empty field
// leaves the list as it was.
QString toggleCarry(const QString& list, const QString& field) {
  const QStringList group = carryGroup(field);
  if (group.isEmpty()) return list;
  // Commas on both ends make the search match whole names: ",RASDD,DKD," is not found inside
  // ",RASDD1,DKD1,".
  const QString run = QLatin1Char(',') + group.join(QLatin1Char(',')) + QLatin1Char(',');
  QString framed = QLatin1Char(',') + list + QLatin1Char(',');
  const int at = framed.indexOf(run);
  if (at >= 0) {
    // For "NRS,NOMB,DV" and field `nomb` the run of 10 characters is found at 0; removing 9 leaves
    // ",DV,", and stripping the outer commas gives "DV".
    framed.remove(at, run.size() - 1);  // the run and its leading comma; the trailing one stays
    while (framed.contains(QLatin1String(",,"))) framed.replace(QLatin1String(",,"), QLatin1String(","));
    if (framed.startsWith(QLatin1Char(','))) framed.remove(0, 1);
    if (framed.endsWith(QLatin1Char(','))) framed.chop(1);
    return framed;
  }
  // Names of the group that stand apart in the list do not form its run, so the group is appended
  // and the list may hold a name twice; carriedFields drops the repeats.
  return list.isEmpty() ? group.join(QLatin1Char(',')) : list + QLatin1Char(',') + group.join(QLatin1Char(','));
}

QStringList carriedFields(const QString& list) {
  QStringList out;
  // Keeps the first place of each name and compares in lower case. Repeats do occur, as the groups
  // of `rasd` and `rasd1` name one field twice.
  for (const QString& f : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
    if (!out.contains(f.trimmed().toLower())) out << f.trimmed().toLower();
  return out;
}

// ---- "Добавить строку" ----

DbfRecord addedRow(DbfTable& opinf, const DbfRecord* current, bool columnCommand, const QString& list,
                   const NewRowHeader& h) {
  DbfRecord r = opinf.blank();
  if (!columnCommand || current == nullptr) {
    // After a column command with no current row there is nothing to carry, so the row stays
    // wholly blank, without even the header.
    if (columnCommand) return r;
    r.set(QStringLiteral("chet"), Value(h.chet));
    r.set(QStringLiteral("nbank"), Value(h.nbank));
    r.set(QStringLiteral("dv"), Value(h.dv));
    r.set(QStringLiteral("nord"), Value(h.nord));
    return r;
  }
  for (const QString& f : carriedFields(list)) {
    if (f == QLatin1String("dv")) continue;
    // A listed name that the working copy does not have is skipped, so a column without a field of
    // its own does no harm.
    const int i = opinf.fieldIndex(f);
    if (i < 0) continue;
    const Value v = current->get(i);
    if (!v.isEmpty()) r.set(i, v);
  }
  return r;
}

// ---- Move, deletion, copy ----

QString deleteQuestion(const QString& chetFrom, const QDate& from) {
  return u("Будут удалены документы с бюджетного счёта ") + chetFrom.trimmed() + u(" за дату ") + dmy(from) +
         u(". Выполнить ?");
}

QString moveQuestion(const QString& chetFrom, const QDate& from, const QString& chetTo, const QDate& to) {
  return u("Будет выполнен В РЕЖИМЕ ДОБАВЛЕНИЯ перенос документов с бюджетного счёта ") + chetFrom.trimmed() +
         u(" за дату ") + dmy(from) + u("    на бюджетный счёт ") + chetTo.trimmed() + u(" за дату ") + dmy(to) +
         u(". Выполнить ?");
}

QString copyQuestion(const QString& chetFrom, const QDate& from, const QString& chetTo, const QDate& to) {
  return u("Будет выполнено В РЕЖИМЕ ДОБАВЛЕНИЯ копирование документов с бюджетного счёта ") + chetFrom.trimmed() +
         u(" с даты ") + dmy(from) + QLatin1Char('\n') + u("на бюджетный счёт ") + chetTo.trimmed() + u(" на дату ") +
         dmy(to) + u(". Выполнить ?");
}

int appendPostings(DbfTable& td01, engine::Cursor& opinf, const QDate& dv, const QString& chet, const QString& nbank,
                   const NewRowHeader& to, int kolscst, int st) {
  DbfTable& out = opinf.table();
  std::vector<int> map(static_cast<size_t>(out.fieldCount()), -1);
  // For each field of the working copy, its position in `td01` by name, or -1 when `td01` has no
  // such field; those fields stay blank in the new rows.
  for (int i = 0; i < out.fieldCount(); ++i) map[static_cast<size_t>(i)] = td01.fieldIndex(out.field(i).name);
  const int fdv = td01.requireField(QStringLiteral("dv")), fchet = td01.requireField(QStringLiteral("chet")),
            fbank = td01.requireField(QStringLiteral("nbank"));
  const QString wantChet = chet.trimmed(), wantBank = nbank.trimmed();
  // Read first: the working copy may be a copy of this very statement.
  std::vector<DbfRecord> rows;
  td01.refresh();
  td01.scan([&](const DbfRecord& r) {
    if (!r.deleted() && r.get(fdv).date() == dv && r.get(fchet).text().trimmed() == wantChet &&
        r.get(fbank).text().trimmed() == wantBank)
      rows.push_back(r);
    return true;
  });
  for (const DbfRecord& r : rows) {
    DbfRecord o = out.blank();
    for (int i = 0; i < out.fieldCount(); ++i)
      if (map[static_cast<size_t>(i)] >= 0) o.set(i, r.get(map[static_cast<size_t>(i)]));
    // The header is written after the copied fields, since the mapping has just filled the same
    // fields from the source row.
    o.set(QStringLiteral("dv"), Value(to.dv));
    o.set(QStringLiteral("chet"), Value(to.chet));
    o.set(QStringLiteral("nbank"), Value(to.nbank));
    // Derived from the source row `r`, not from `o`, and set last, so it replaces any value copied
    // under the same name.
    o.set(QStringLiteral("rasd"), Value(rasdOfRow(r, QString(), kolscst, st)));
    o.set(QStringLiteral("rasd1"), Value(rasdOfRow(r, QStringLiteral("1"), kolscst, st)));
    opinf.append(o);
  }
  return static_cast<int>(rows.size());
}

}  // namespace orve::statement
