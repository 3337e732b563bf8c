/*
 * Keeps the options of the statement editor's settings and moves them between the typed options,
 * the named values of the global store and the `mtus*` options file. panelStart puts a default
 * under the `mtus*` names it reads back, lets the file overwrite them and then copies the results
 * into the typed options, so a name the file lacks keeps its default. saveOptions goes the other
 * way and writes every `mtus*` value to the file. The choose functions hold the rules that can
 * turn down a choice, and panelStart sends the restored grid setting through one of them too.
 * copyGrid stands apart from the options and builds the workstation's two grid tables from one
 * source.
 */
#include "statement/settings.h"

#include <QFileInfo>

#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/engine/cursor.h"
#include "platform/mem/memfile.h"
#include "shell/areas.h"
#include "shell/state.h"
#include "statement/editor.h"
#include "statement/gridcmds.h"
#include "statement/opening.h"

namespace orve::statement {

namespace {

VarStore& store() { return VarStore::global(); }
void put(const char* name, const Value& v) { store().set(QString::fromLatin1(name), v); }
void put(const char* name, const QString& v) { put(name, Value(v)); }
void put(const char* name, int v) { put(name, Value(v)); }
QString textOf(const char* name) {
  const Value v = store().get(QString::fromLatin1(name));
  return v.isText() ? v.text() : QString();
}
// A logical value counts as 1 or 0, so an option kept as true reads as 1. Text or any other kind
// gives `otherwise`.
int intOf(const char* name, int otherwise) {
  const Value v = store().get(QString::fromLatin1(name));
  if (v.isNumber()) return static_cast<int>(v.number().toInt64());
  if (v.isLogical()) return v.logical() ? 1 : 0;
  return otherwise;
}
bool chief() { return shell::vidbud.get().trimmed() == QLatin1String("2"); }
QString blanks(int n) { return QString(n, QLatin1Char(' ')); }

// A path that resolve refuses with an Error counts as a file that does not exist, so callers can
// probe optional folders without a try block of their own.
bool existsStored(const QString& stored) {
  try {
    return QFileInfo::exists(paths::resolve(stored));
  } catch (const Error&) {
    return false;
  }
}

}  // namespace

QString defaultAccount510() { return QStringLiteral("1 202 01 510").leftJustified(14, QLatin1Char(' ')); }
QString defaultAccount610() { return QStringLiteral("1 202 01 610").leftJustified(14, QLatin1Char(' ')); }

void panelStart() {
  zappvid = 1;
  ch26 = 2;
  zappr = 2;
  mtuskddo = 1;
  mtuskdra = 1;
  mtusrasd5 = 1;
  mtusvfo = 0;
  // The parent's file is read before the database's own one, so for these four names the own file
  // wins where it has a value. They are options and file names in one, which is why no copy step
  // follows for them.
  if (chief() && !shell::puth01.get().trimmed().isEmpty()) {
    try {
      restoreMem(optionsFile(shell::puth01.get()), QStringLiteral("mtuskddo,mtuskdra,mtusrasd5,mtusvfo"));
    } catch (const Error&) {
      // A damaged parent's file: the defaults stand.
    }
  }
  us510 = blanks(23);
  us610 = blanks(23);
  // These defaults must be in the store before the restore below, which replaces only the names
  // found in the file.
  put("mtus510", blanks(23));
  put("mtus610", blanks(23));
  ch510 = chief() ? blanks(14) : defaultAccount510();
  ch610 = chief() ? blanks(14) : defaultAccount610();
  put("mtus510c", ch510.get());
  put("mtus610c", ch610.get());
  put("mtuspr", 2);
  mtuszap = 0;
  put("mtusch26", 2);
  klassv = QStringLiteral(".f.");
  kset = 2;
  put("mtusklas", klassv.get());
  put("mtuskset", kset.get());
  put("mtuschet", shell::rchet.get());
  put("mtusbank", rnbank.get());
  try {
    restoreMem(optionsFile(shell::puth.get()), QStringLiteral("mtus*"));
  } catch (const Error&) {
    // A damaged own file: the defaults stand; the form's start writes it anew.
  }
  zappr = intOf("mtuspr", 2);
  // A chief's database takes the blanks here whatever its file holds, as these four fields are
  // hidden on its panel.
  if (!chief()) {
    us510 = textOf("mtus510");
    us610 = textOf("mtus610");
    ch510 = textOf("mtus510c");
    ch610 = textOf("mtus610c");
  } else {
    us510 = blanks(23);
    us610 = blanks(23);
    ch510 = blanks(14);
    ch610 = blanks(14);
  }
  ch26 = shell::vvv_st.get() ? 2 : intOf("mtusch26", 2);
  kset = intOf("mtuskset", 2);
  // Only `.t.` in any letter case, blanks aside, switches this on; an empty, damaged or non-text
  // value ends as `.f.`.
  const QString klas = textOf("mtusklas").trimmed().toLower();
  klassv = klas == QLatin1String(".t.") ? QStringLiteral(".t.") : QStringLiteral(".f.");
  // The remembered account, while `bchet` still has it.
  const QString chet = textOf("mtuschet");
  engine::Cursor* bchet = shell::WorkAreas::session().find(QStringLiteral("bchet"));
  // `a` stays empty when `bchet` is not open, nothing was remembered or the account is gone from
  // the table; all three end in clearAccount.
  std::optional<AccountRow> a;
  if (bchet != nullptr && !chet.trimmed().isEmpty())
    a = findAccount(*bchet, shell::WorkAreas::session().find(QStringLiteral("bspbank")), chet);
  if (a) applyAccount(*a);
  else clearAccount();
  // The restored value goes through the rule again: a saved 1 becomes 2 when the grid has since
  // disappeared.
  chooseGridControl(kset.get());
}

void saveOptions(int rasd5, int vfo) {
  put("mtusch26", ch26.get());
  put("mtuspr", zappr.get());
  put("mtusdopd", dopd.get());
  put("mtustraktd", traktd.get());
  put("mtusnpos", nevpos.get());
  put("mtusadm", asvadm.get());
  mtusrasd5 = rasd5;
  mtusvfo = vfo;
  put("mtuspokr", Value(pokrr.get()));
  put("mtusbo", vvvdbo.get());
  put("mtusklas", klassv.get());
  put("mtuskset", kset.get());
  // Without the remember option, empty strings overwrite the account and bank saved earlier, so
  // the next panelStart finds nothing to look up.
  const bool keep = mtuszap.get() == 1;
  put("mtuschet", keep ? shell::rchet.get() : QString());
  put("mtusbank", keep ? rnbank.get() : QString());
  put("mtus510", us510.get());
  put("mtus610", us610.get());
  put("mtus510c", ch510.get());
  put("mtus610c", ch610.get());
  saveMem(optionsFile(shell::puth.get()), QStringLiteral("mtus*"));
}

bool gridExists() {
  if (existsStored(paths::withSlash(shell::dfoxus.get()) + QStringLiteral("ksetka.dbf"))) return true;
  const QString dep = paths::withSlash(shell::vvvput.get());
  // Without a department folder the search ends here, before the bare file names could be tried.
  if (dep.isEmpty()) return false;
  return existsStored(dep + QStringLiteral("nvers\\filsetka.dbf")) || existsStored(dep + QStringLiteral("filsetka.dbf"));
}

int chooseGridControl(int chosen) {
  kset = chosen == 1 && gridExists() ? 1 : 2;
  return kset.get();
}

QString kosguCaption(int k) { return QString::fromUtf8(k == 1 ? kGridCaption : kKosguCaption); }

int chooseChart(int chosen) {
  // With the year 2015 and `vvv_st` off, choosing 1 gives 1; with 2016 it gives 2. A year that is
  // not a number reads as 0 and fixes nothing.
  const bool fixed = shell::grgod.get().trimmed().toInt() >= 2016 || shell::vvv_st.get();
  ch26 = fixed ? 2 : (chosen == 1 ? 1 : 2);
  return ch26.get();
}

// For `D:\BUD12\` the last six characters are `BUD12\` and the first five of them `BUD12`, so the
// box is shown. An empty path gives an empty string and hides it.
bool boShown(const QString& vvvput) { return !vvvput.right(6).left(5).trimmed().isEmpty(); }

bool copyGrid() {
  const QString folder = paths::withSlash(shell::vvvput.get().trimmed().isEmpty() ? shell::puth.get() : shell::vvvput.get());
  QString source;
  for (const char* n : {"bsetka.dbf", "nvers\\filsetka.dbf", "filsetka.dbf"})
    if (existsStored(folder + QString::fromLatin1(n))) {
      source = paths::resolve(folder + QString::fromLatin1(n));
      break;
    }
  if (source.isEmpty()) return false;
  auto src = DbfTable::open(source, OpenMode::ReadOnly);
  std::vector<DbfField> fields;
  std::vector<int> from;
  for (const char* n : {"rk", "rasd", "cst", "cstv", "pvid", "st", "im"}) {
    const int i = src->fieldIndex(QString::fromLatin1(n));
    if (i < 0) continue;
    fields.push_back(src->field(i));
    // `from[k]` is the source field for field k of the copies. Fields the source lacks are
    // skipped: without `cstv`, `pvid` becomes field 3 of the copies and from[3] holds its place in
    // the source.
    from.push_back(i);
  }
  const int st = src->fieldIndex(QStringLiteral("st"));
  std::vector<DbfRecord> rows;
  src->scan([&](const DbfRecord& r) {
    if (!r.deleted()) rows.push_back(r);
    return true;
  });
  const QString station = paths::resolve(paths::withSlash(shell::dfoxus.get()));
  // The pickers' copy may be open in this session.
  shell::WorkAreas::session().close(QStringLiteral("ksetka"));
  auto write = [&](const QString& name, bool onlyWithSt) {
    const QString path = paths::resolveIn(station, name);
    replaceWhole(path, path + QStringLiteral(".new$"), fields, [&](DbfTable& t) {
      for (const DbfRecord& r : rows) {
        // A source without the field `st` leaves ksetka.dbf with no rows, while filsetka.dbf still
        // gets them all.
        if (onlyWithSt && (st < 0 || r.text(st).trimmed().isEmpty())) continue;
        DbfRecord d = t.blank();
        for (size_t k = 0; k < from.size(); ++k) d.set(static_cast<int>(k), r.get(from[k]));
        t.append(d);
      }
    });
  };
  write(QStringLiteral("ksetka.dbf"), true);
  write(QStringLiteral("filsetka.dbf"), false);
  return true;
}

}  // namespace orve::statement
