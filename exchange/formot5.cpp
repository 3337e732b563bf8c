/*
 * Builds the export table of a budget's postings and balances for a separate reporting program,
 * and starts that program. The form's values come from `openFormot5`, go by reference through the
 * export and the start, and are kept by `closeFormot5` in a memory file of the workstation.
 * `exportFile` picks one of two layouts: `exportA` works in one function over `Groups`, while
 * `exportB` runs the steps of `ExportB`, which share one `State` and have to be called in the
 * order given there. Both turn source records into a `Row`, group equal rows while adding up their
 * amounts, and write the result to a temporary table that replaces the target. Questions to the
 * user come before the writing, and a refusal or a cancelled progress ends the export as
 * `Stopped`.
 */
#include "exchange/formot5.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <set>
#include <tuple>
#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "docreports/selection.h"
#include "exchange/formot5checks.h"
#include "exchange/formotra.h"
#include "platform/core/error.h"
#include "platform/core/fileops.h"
#include "platform/core/paths.h"
#include "platform/core/process.h"
#include "platform/dbf/rawscan.h"
#include "platform/mem/memfile.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/commands.h"
#include "shell/settings.h"
#include "shell/state.h"

namespace orve::exchange {

namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }
const QString kDefaultFolder = QStringLiteral("c:\\Orveplus\\res\\");
const char* const kContainer = "REXBASE.DBC";

// Names one of the four numbered variables of a prefix: "lllllbb" and slot 2 give "lllllbb2". The
// folder and the container of the reports are remembered per slot this way.
QString slotVar(const char* prefix, int slot) { return QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(slot); }
VarStore& vars() { return VarStore::global(); }
QString textVar(const QString& name) {
  auto v = vars().find(name);
  return v ? v->text() : QString();
}
// The fallback covers both a variable that does not exist and one that holds something other than
// a number, as a memory file may bring either.
int intVar(const QString& name, int fallback) {
  auto v = vars().find(name);
  return v && v->isNumber() ? static_cast<int>(v->number().toInt64()) : fallback;
}

QString memPath() { return paths::joinStored(shell::dfoxus.get(), QStringLiteral("formot5.mem")); }

// Takes out inner blanks too, not just those at the ends: "205 51 000" becomes "20551000". Codes
// and accounts from differently punctuated tables become comparable through it.
QString noBlanks(QString s) { return s.remove(QLatin1Char(' ')); }

// Characters `from` (1-based) on of a code, `n` of them.
QString chars(const QString& s, int from, int n = -1) { return s.mid(from - 1, n); }

}  // namespace

QString Formot5::caption() const { return u8("Экспорт данных в отчётные формы на ") + dmg; }

// The slot follows from the kind of folder the budget's path runs through, compared in capitals. A
// path with none of the three marks belongs to slot 1, so the result is always within 1 to 4 and
// can be used as a variable suffix.
int slotOf(const QString& puth) {
  const QString p = puth.toUpper();
  if (p.contains(QStringLiteral("2_GRBS"))) return 2;
  if (p.contains(QStringLiteral("3_MR"))) return 3;
  if (p.contains(QStringLiteral("4_GRMR"))) return 4;
  return 1;
}

// A path starting with "/" lies on a file system where letter case may matter, so its folder stays
// as typed and only the file name is put in capitals. Other paths are put in capitals whole. The
// cut relies on `folderOf` returning a leading part of the same text.
QString upperContainer(const QString& path) {
  if (!path.trimmed().startsWith(QLatin1Char('/'))) return path.toUpper();
  const QString folder = paths::folderOf(path);
  return folder + path.mid(folder.size()).toUpper();
}

// Points the container path at the base the chosen kind of report uses. For December 2007 with
// kind 2, "C:\B\REX2007\REXBASE.DBC" becomes "C:\B\N_REX2007\REXBASE.DBC"; a path that has the
// mark already is left as it is, so repeated calls do not add a second one. In the other cases the
// mark is taken out again, which lets one remembered path serve both.
QString heldContainer(const QString& path, const QString& month, const QString& year, int kind) {
  QString p = upperContainer(path);
  if (month == QStringLiteral("12") && year == QStringLiteral("2007") && kind == 2) {
    if (!p.contains(QStringLiteral("N_"))) {
      const QString rex = QStringLiteral("REX") + year;
      const int at = p.indexOf(rex);
      if (at >= 0) p.insert(at, QStringLiteral("N_"));
    }
  } else {
    p.remove(QStringLiteral("N_"));
  }
  return p;
}

// The defaults are set before the memory file is read, so a first start, or a file that lacks some
// variable, still leaves every variable used below defined. What the file holds then replaces the
// defaults.
Formot5 openFormot5() {
  for (int i = 1; i <= 4; ++i) {
    vars().set(slotVar("lllllbb", i), Value(kDefaultFolder));
    vars().set(slotVar("lllllob", i), Value(QString()));
  }
  vars().set(QStringLiteral("lllllmg"), Value(1));
  vars().set(QStringLiteral("llllldo"), Value(1));
  vars().set(QStringLiteral("lllllra"), Value(1));
  vars().set(QStringLiteral("lllllus"), Value(2));
  if (QFileInfo::exists(paths::resolve(memPath()))) restoreMem(memPath(), QStringLiteral("lllll*"));

  Formot5 f;
  // `vidbud` "1" marks the organising body here. It gets a fixed word instead of an INN, and the
  // other functions test the same setting to choose the file name, the layout and the arguments.
  const bool organisingBody = shell::vidbud.get() == QStringLiteral("1");
  f.inn = organisingBody ? u8("Прочие      ") : shell::grinn.get();
  vars().set(QStringLiteral("lllllinn"), Value(f.inn));
  f.kind = intVar(QStringLiteral("lllllmg"), 1);
  f.namesIn = intVar(QStringLiteral("llllldo"), 1);
  f.namesOut = intVar(QStringLiteral("lllllra"), 1);
  f.slot = slotOf(shell::puth.get());
  f.obzor = textVar(slotVar("lllllbb", f.slot));
  const QString month = shell::grmes.get();
  const QString year = shell::grgod.get();
  // The remembered container is adjusted at once to the month, year and kind in force now, since
  // it may have been stored while another month was being worked on.
  f.obzor1 = heldContainer(textVar(slotVar("lllllob", f.slot)), month, year, f.kind);
  // Folders this workstation chose outside the installation come back as real paths.
  paths::allowChosen(f.obzor);
  paths::allowChosen(paths::folderOf(f.obzor1));
  // `dmg1` is the first day after the report month and serves the exports as an exclusive upper
  // bound. March 2015 gives 01.04.2015, so a posting of 31.03.2015 is in and one of 01.04.2015 is
  // out. December needs its own branch because month 13 is no valid date; it is also the only
  // month with a choice of kind.
  const int y = year.toInt();
  if (month == QStringLiteral("12")) {
    f.dmg1 = QDate(y + 1, 1, 1);
    f.showKind = true;
  } else {
    f.dmg1 = QDate(y, month.toInt() + 1, 1);
    f.showKind = false;
  }
  f.dmg = f.dmg1.toString(QStringLiteral("dd.MM.yyyy")) + u8(" г.");
  f.showNames = !(organisingBody || (shell::vvvbud.get() == 1 && shell::vvvobf.get() == 2));
  // Raised for as long as the form is open; `closeFormot5` lowers it, so the two calls belong
  // together.
  shell::blokirovka = 1;
  return f;
}

void closeFormot5(const Formot5& f) {
  shell::blokirovka = 0;
  // In slots 2 and 4 the form can hold the INN of another organisation. Its folder and container
  // are then not stored, so they do not replace the remembered ones; in slots 1 and 3 they are
  // stored whatever the INN.
  const bool own = f.inn.trimmed() == shell::grinn.get().trimmed();
  if ((f.slot != 2 && f.slot != 4) || own) {
    vars().set(slotVar("lllllbb", f.slot), Value(f.obzor));
    vars().set(slotVar("lllllob", f.slot), Value(f.obzor1));
  }
  vars().set(QStringLiteral("lllllus"), Value(2));
  vars().set(QStringLiteral("lllllmg"), Value(f.kind));
  vars().set(QStringLiteral("llllldo"), Value(f.namesIn));
  vars().set(QStringLiteral("lllllra"), Value(f.namesOut));
  // Has to come after the variables are set, since the file takes their present values, selected
  // by the mask "lllll*". `openFormot5` reads it back with the same mask.
  saveMem(memPath(), QStringLiteral("lllll*"));
  shell::WorkAreas::session().closeAll();
}

namespace {

// The folder's last component, without a trailing separator.
QString lastComponent(const QString& folder) {
  // Accepts both separators, several at the end included. Without a separator `at` is -1 and the
  // whole text is returned: "c:\prog\res\" gives "res", and "res" gives "res".
  QString f = folder;
  while (f.endsWith(QLatin1Char('\\')) || f.endsWith(QLatin1Char('/'))) f.chop(1);
  const int at = std::max(f.lastIndexOf(QLatin1Char('\\')), f.lastIndexOf(QLatin1Char('/')));
  return f.mid(at + 1);
}

}  // namespace

// The user may have chosen either the program's folder or its "res" subfolder. Both "c:\prog\" and
// "c:\prog\res\" lead to "c:\prog\res\", so no second "res" is appended.
QString exportFolder(const QString& obzor) {
  const QString f = paths::withSlash(obzor.trimmed());
  if (lastComponent(f).compare(QStringLiteral("RES"), Qt::CaseInsensitive) == 0) return f;
  return f + QStringLiteral("res\\");
}

// The reverse of `exportFolder`: gives the folder above "res". "c:\prog\res\" loses its last
// separator, then the three characters of "res", and ends as "C:\PROG\"; a folder with another
// last component only goes to capitals.
QString productFolder(const QString& obzor) {
  QString f = paths::withSlash(obzor.trimmed());
  if (lastComponent(f).compare(QStringLiteral("RES"), Qt::CaseInsensitive) == 0) {
    f.chop(1);
    f.chop(lastComponent(f).size());
  }
  return f.toUpper();
}

// The name is the budget code for `vidbud` "1", otherwise characters 3 to 10 of the INN:
// "1234567890" gives "34567890.dbf". The export, its button and the final messages take the path
// from here, so they speak of the same file.
QString exportPath(const Formot5& f) {
  const QString name = shell::vidbud.get() == QStringLiteral("1") ? shell::vvvkrn.get().trimmed()
                                                                  : chars(f.inn.trimmed(), 3, 8);
  return exportFolder(f.obzor) + name + QStringLiteral(".dbf");
}

// ---------------------------------------------------------------------------------------------
// The export file.

namespace {

// The fields of layout A in their order: 'P' a field of the posting's width (its td01 name in
// `src`), else its own type and width.
struct FieldSpec {
  // Names are unique within a layout, since rows are addressed by them. For type 'P' the width is
  // 0 here and is taken from the postings' table in `fieldsOfLayout`.
  const char* name;
  char type;
  int width;
  // May differ from `name`: `bchet` of the file is read from `chet` of the postings. Null for
  // fields that have a type and width of their own.
  const char* src = nullptr;
};
// The order is that of the file and also decides the grouping. The fields before `gsum` form the
// key of a group, and those behind it are taken from the group's last row. Moving a field across
// `gsum` therefore changes which rows are added together, and `kGrouped` has to follow.
const FieldSpec kLayoutA[] = {
    {"inn", 'C', 12},       {"v_b", 'C', 8},          {"nd", 'C', 12},         {"nk", 'C', 12},
    {"rk", 'P', 0, "rk"},   {"rasdd", 'C', 17},       {"dkd", 'P', 0, "dkd"},  {"rasdr", 'P', 0, "rasdr"},
    {"dkdr", 'P', 0, "dkdr"}, {"cst", 'P', 0, "cst"}, {"cstv", 'C', 9},        {"st", 'C', 4},
    {"ist", 'C', 17},       {"rasdd1", 'C', 17},      {"dkd1", 'P', 0, "dkd1"}, {"rasdr1", 'P', 0, "rasdr1"},
    {"dkdr1", 'P', 0, "dkdr1"}, {"cst1", 'P', 0, "cst1"}, {"cstv1", 'C', 9},   {"st1", 'C', 4},
    {"ist1", 'C', 17},      {"adm", 'C', 3},          {"adm1", 'C', 3},        {"dv", 'D', 8},
    {"pri", 'P', 0, "pri"}, {"nd0", 'P', 0, "nd0"},   {"dd0", 'D', 8},         {"grbs", 'C', 3},
    {"grbs1", 'C', 3},      {"bchet", 'P', 0, "chet"}, {"nbank", 'C', 3},      {"ved", 'C', 4},
    {"okato", 'C', 20},     {"dopkod", 'P', 0, "dopkod"}, {"rasddr", 'P', 0, "rasddr"}, {"rasddr1", 'P', 0, "rasddr1"},
    {"gsum", 'N', 16},      {"mes", 'C', 2},          {"inn1", 'C', 12},       {"org", 'C', 250},
    {"korg", 'C', 254},     {"n_org", 'C', 254},      {"n_org_d", 'C', 254},   {"n_org_k", 'C', 254},
    {"im", 'C', 254},       {"prik", 'C', 3},         {"st_name", 'C', 254},   {"col_p", 'C', 1},
    {"col_p1", 'C', 1},     {"bo_next", 'C', 1},      {"rasd769", 'C', 4},
};
constexpr int kFields = static_cast<int>(std::size(kLayoutA));
// Being the count of the key fields, it is at the same time the 0-based position of `gsum`, and
// the code below uses it in both senses.
constexpr int kGrouped = 36;  // fields 1..36 group the rows

// Position of a field of layout A. An unknown name throws from `at`, so a misspelt field stops the
// export instead of writing into a wrong column. The map's keys are views of the literals in the
// table above, which live as long as the program.
int ix(const char* name) {
  static const std::unordered_map<std::string_view, int> map = [] {
    std::unordered_map<std::string_view, int> m;
    for (int i = 0; i < kFields; ++i) m.emplace(kLayoutA[i].name, i);
    return m;
  }();
  return map.at(name);
}

// A layout of the file: its fields by name.
struct Layout {
  // Keeps only a pointer to the specification, so the array has to outlive the layout; both
  // layouts are made from static arrays.
  const FieldSpec* spec;
  int count;
  std::unordered_map<std::string_view, int> at;
  Layout(const FieldSpec* s, int n) : spec(s), count(n) {
    for (int i = 0; i < n; ++i) at.emplace(s[i].name, i);
  }
  int ix(const char* name) const { return at.at(name); }
  bool has(const char* name) const { return at.count(name) > 0; }
};
const Layout& layoutOfA() {
  static const Layout l(kLayoutA, kFields);
  return l;
}

// A row of the file: one value per field, blank text unless set.
struct Row {
  const Layout* lay = &layoutOfA();
  // Has to stand after `lay`, because members are initialised in the order of declaration and the
  // size is read through `lay`. A row made without an argument has layout A.
  std::vector<Value> v = std::vector<Value>(size_t(lay->count));
  Row() = default;
  explicit Row(const Layout& l) : lay(&l), v(size_t(l.count)) {}
  // Serves for writing and reading alike and throws for a name that the row's layout lacks. A
  // field that nobody sets stays null and is packed or written as blank.
  Value& operator[](const char* name) { return v[size_t(lay->ix(name))]; }
  QString text(const char* name) const { return v[size_t(lay->ix(name))].text(); }
  // Not a field of the file: it only leads to the organisation in the classifier. Balance rows
  // leave it empty and so get no counterparty.
  QString orgKey;  // the counterparty's nrs|nomb of a posting's row
};

// Gives " 33" for an account that begins with 2 and ends with the letter "n", or whose first
// character lies above "3"; otherwise "191". So "40201900" gives " 33" and "120551000" gives
// "191". The test for an empty account comes first because `front` needs a character.
QString prik(const QString& account) {
  const QString a = account.trimmed();
  if (a.isEmpty()) return QStringLiteral("191");
  if ((a.endsWith(QLatin1Char('n')) && a.front() == QLatin1Char('2')) || a.front() > QLatin1Char('3')) return QStringLiteral(" 33");
  return QStringLiteral("191");
}

// A field the table does not have reads as empty text. Optional fields can thus be asked for
// without testing the table's structure first.
QString field(const DbfRecord& r, const DbfTable& t, const QString& name) {
  const int i = t.fieldIndex(name);
  return i < 0 ? QString() : r.text(i);
}

// The fields of one open table by name, each position looked up once.
class Columns {
 public:
  // Holds the table by reference, so it must not be used once the table is closed. The positions
  // found, also the -1 of a field that is not there, are kept for later records.
  explicit Columns(const DbfTable& t) : t_(t) {}
  // The key is a string of its own, not the pointer passed in, so names put together at run time,
  // such as "rasdd" with the suffix "1", can be used.
  QString operator()(const DbfRecord& r, const char* name) {
    auto it = at_.find(name);
    if (it == at_.end()) it = at_.emplace(name, t_.fieldIndex(QString::fromLatin1(name))).first;
    return it->second < 0 ? QString() : r.text(it->second);
  }

 private:
  const DbfTable& t_;
  std::unordered_map<std::string, int> at_;
};
// The common part of a row: the budget code, the organisation's names, the month.
Row baseRow() {
  Row r;
  r["inn"] = shell::vvvkrn.get().trimmed();
  r["korg"] = shell::grim.get().trimmed();
  r["org"] = shell::grim.get();
  r["mes"] = shell::grmes.get();
  return r;
}

struct Org {
  QString krn, ved, okato, org, korg, inn1;
};

// Maps an account to its organisation. The key is `nrs` without trailing blanks, "|" and the
// trimmed `nomb`, and the postings, the statement balances and the justice group build theirs the
// same way; a change here has to be made there too. The first undeleted row of an account wins,
// and without the table the map is empty.
std::unordered_map<QString, Org> organisations() {
  std::unordered_map<QString, Org> m;
  const QString path = tableOf(QStringLiteral("bsporg1"));
  if (!QFile::exists(path)) return m;
  auto t = DbfTable::open(path, OpenMode::Shared);
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    auto get = [&](const char* n) { return field(r, *t, QString::fromLatin1(n)); };
    const QString key = rtrim(get("nrs")) + QLatin1Char('|') + get("nomb").trimmed();
    m.emplace(key, Org{get("krn"), get("ved"), get("okato"), get("org").trimmed(), get("korg").trimmed(), get("inn1").trimmed()});
    return true;
  });
  return m;
}

// `key` -> `value` of a classifier (first undeleted row wins), keys compared without blanks around.
std::unordered_map<QString, QString> lookup(const QString& table, const char* key, const char* value) {
  // Without the table the result is empty, so names and codes looked up in it stay blank and the
  // export goes on. The value keeps its blanks; those who need it trimmed do so themselves.
  std::unordered_map<QString, QString> m;
  const QString path = tableOf(table);
  if (!QFile::exists(path)) return m;
  auto t = DbfTable::open(path, OpenMode::Shared);
  t->scan([&](const DbfRecord& r) {
    if (!r.deleted()) m.emplace(field(r, *t, QString::fromLatin1(key)).trimmed(), field(r, *t, QString::fromLatin1(value)));
    return true;
  });
  return m;
}

// The zero fill of a side of an expense code.
void zeroFill(Row& r, const char* rasdr, const char* cst, const char* cstv, const char* st, int kolscst) {
  // Acts only on a side that has a section but no target item; a filled item or a missing section
  // leaves the row as it is. With `kolscst` 10 the item becomes ten zeros and a blank. The kind of
  // expense and the article are set to zeros only where they are blank too.
  if (r.text(rasdr).trimmed().isEmpty() || !r.text(cst).trimmed().isEmpty()) return;
  r[cst] = QString(kolscst, QLatin1Char('0')) + QLatin1Char(' ');
  if (r.text(cstv).trimmed().isEmpty()) r[cstv] = QStringLiteral("000      ");
  if (r.text(st).trimmed().isEmpty()) r[st] = QStringLiteral("000 ");
}

// A posting's row of the file.
Row postingRow(const DbfRecord& p, const DbfTable& t, Columns& cols, int kolscst,
               const std::unordered_map<QString, QString>& tsp12) {
  auto get = [&](const char* n) { return cols(p, n); };
  Row r = baseRow();
  r["nd"] = noBlanks(get("nd"));
  r["nk"] = noBlanks(get("nk"));
  for (const char* n : {"rk", "rasdr", "rasdr1", "dkd", "dkd1", "dkdr", "dkdr1", "dopkod", "rasddr", "rasddr1", "pri", "nd0", "nbank"})
    r[n] = get(n);
  r["dv"] = p.get(t.fieldIndex(QStringLiteral("dv")));
  r["dd0"] = p.get(t.fieldIndex(QStringLiteral("dd0")));
  r["bchet"] = get("chet");
  r["gsum"] = p.number(t.fieldIndex(QStringLiteral("sumst")));
  // The source codes hold the administrator in characters 1 to 3 and the code itself in 4 to 20.
  // Only the 17 characters go here; the administrator goes to `adm` or `adm1` below.
  for (const char* n : {"rasdd", "rasdd1", "ist", "ist1"}) r[n] = chars(get(n), 4, 17);
  r["cst"] = get("cst");
  r["cst1"] = get("cst1");
  r["st"] = get("st");
  r["st1"] = get("st1");
  // The kind of expense gets its `pvid` appended. When the kind itself is blank the field stays
  // empty, so a lone `pvid` does not keep `zeroFill` from setting the zeros.
  r["cstv"] = get("cstv").trimmed().isEmpty() ? QString() : get("cstv").trimmed() + get("pvid");
  r["cstv1"] = get("cstv1").trimmed().isEmpty() ? QString() : get("cstv1").trimmed() + get("pvid1");
  zeroFill(r, "rasdr", "cst", "cstv", "st", kolscst);
  zeroFill(r, "rasdr1", "cst1", "cstv1", "st1", kolscst);
  // The administrator of one side, the suffix being empty or "1". The revenue code has the first
  // say, then `rk` when the side has an expense section, and last the first three characters of
  // the source code. If all are blank the result is blank, and `normalise` or `gather` turns it
  // into "000".
  auto adm = [&](const QString& sfx) {
    const QString rev = get(("rasdd" + sfx.toStdString()).c_str());
    if (!rev.trimmed().isEmpty()) return rev.left(3);
    if (!get(("rasdr" + sfx.toStdString()).c_str()).trimmed().isEmpty()) return get(("rk" + sfx.toStdString()).c_str());
    return get(("ist" + sfx.toStdString()).c_str()).left(3);
  };
  r["adm"] = adm(QString());
  r["adm1"] = adm(QStringLiteral("1"));
  // The chief administrator of a side: the first three characters of `dkdr` for an expense, or of
  // `dkd` for a revenue whose full code has "15" in characters 18 and 19. In other cases it is
  // blank, and in layout A `normalise` then takes it from the other side.
  auto grbs = [&](const QString& sfx) {
    const std::string s = sfx.toStdString();
    const QString dkdr = get(("dkdr" + s).c_str()), dkd = get(("dkd" + s).c_str()), rev = get(("rasdd" + s).c_str());
    if (!get(("rasdr" + s).c_str()).trimmed().isEmpty() && !dkdr.trimmed().isEmpty()) return dkdr.left(3);
    if (!rev.trimmed().isEmpty() && !dkd.trimmed().isEmpty() && chars(rev, 18, 2) == QStringLiteral("15")) return dkd.left(3);
    return QString();
  };
  r["grbs"] = grbs(QString());
  r["grbs1"] = grbs(QStringLiteral("1"));
  auto name = tsp12.find(get("cst").trimmed());
  if (name != tsp12.end() && !get("cst").trimmed().isEmpty()) r["st_name"] = name->second;
  r["prik"] = prik(get("nk"));
  r.orgKey = rtrim(get("nrs")) + QLatin1Char('|') + get("nomb").trimmed();
  return r;
}

// The rows of `ispol\kg00.dbf`.
void balanceRows(const QString& path, int kolscst, std::vector<Row>& out) {
  // Without the file the export simply has no ledger balances.
  if (!QFile::exists(path)) return;
  auto t = DbfTable::open(path, OpenMode::Shared);
  t->scan([&](const DbfRecord& b) {
    if (b.deleted()) return true;
    auto get = [&](const char* n) { return field(b, *t, QString::fromLatin1(n)); };
    const QString vo = get("vo").trimmed(), ndnk = get("ndnk"), bk = get("bk");
    // Total rows, marked by kind "9" or by their captions, are sums of other rows and would count
    // the same amounts twice.
    if (vo == QStringLiteral("9") || ndnk.contains(u8("Итого")) || bk.contains(u8("Всего"))) return true;
    const Decimal ost = b.number(t->requireField(QStringLiteral("ost0")));
    Row r = baseRow();
    // The sign chooses the side: a positive balance goes to the debit account with `adm`, a
    // negative one to the credit account with `adm1`. The amount is then stored without its sign.
    if (ost.sign() > 0) {
      r["nd"] = noBlanks(ndnk);
      r["adm"] = get("ved");
    } else if (ost.sign() < 0) {
      r["nk"] = noBlanks(ndnk);
      r["adm1"] = get("ved");
    }
    r["gsum"] = ost.abs();
    if (vo == QStringLiteral("1")) r["rasdd"] = noBlanks(bk).left(17);
    if (vo == QStringLiteral("3")) r["ist"] = noBlanks(bk).left(17);
    // Cuts the expense code by position, and the length of the target item moves what follows.
    // With `kolscst` 10 the section is characters 1 to 5, the item 6 to 16, the kind 17 to 20 and
    // the article 21 to 24; with 7 the item ends at 13 and the article at 21.
    if (vo == QStringLiteral("2")) {
      r["rasdr"] = chars(bk, 1, 5);
      r["cst"] = chars(bk, 6, kolscst + 1);
      r["cstv"] = chars(bk, 7 + kolscst, 4);
      r["st"] = chars(bk, 11 + kolscst, 4);
      zeroFill(r, "rasdr", "cst", "cstv", "st", kolscst);
    }
    r["inn1"] = shell::grinn.get();
    r["bchet"] = get("chet");
    r["nbank"] = get("nbank");
    r["dv"] = Value::emptyDate();
    r["dd0"] = Value::emptyDate();
    r["prik"] = prik(ndnk);
    out.push_back(std::move(r));
    return true;
  });
}

void revenueBalanceRows(std::vector<Row>& out) {
  const QString path = tableOf(QStringLiteral("tsp2n"));
  if (!QFile::exists(path)) return;
  auto t = DbfTable::open(path, OpenMode::Shared);
  // The opening balance is an optional field of the classifier; a table without it gives no rows.
  // `purposeBalanceRows` treats its table the same way.
  const int ost0 = t->fieldIndex(QStringLiteral("ost0"));
  if (ost0 < 0) return;
  t->scan([&](const DbfRecord& c) {
    const QString dkd = field(c, *t, QStringLiteral("dkd")), rasd = field(c, *t, QStringLiteral("rasd"));
    const Decimal ost = c.number(ost0);
    if (c.deleted() || dkd.trimmed().isEmpty() || ost.isZero()) return true;
    Row r = baseRow();
    r["nd"] = QStringLiteral("120211000");
    r["rasdd1"] = chars(rasd, 4, 17);
    r["adm1"] = rasd.left(3);
    r["dkd1"] = dkd;
    // The amount keeps its sign here, and the account stays on the debit side even for a negative
    // one, unlike in the ledger balances. Zero amounts have been left out above.
    r["gsum"] = ost;
    if (chars(rasd, 18, 2) == QStringLiteral("15")) r["grbs1"] = dkd.left(3);
    r["n_org"] = u8("Трансферты");
    r["prik"] = QStringLiteral("191");
    out.push_back(std::move(r));
    return true;
  });
}

void purposeBalanceRows(std::vector<Row>& out) {
  const QString path = tableOf(QStringLiteral("sdopkod"));
  if (!QFile::exists(path)) return;
  auto t = DbfTable::open(path, OpenMode::Shared);
  const int ost0 = t->fieldIndex(QStringLiteral("ost0"));
  if (ost0 < 0) return;
  // The additional classification is optional in this table. Only when it is there are the rows
  // given `dkd1` and, from its first three characters, the chief administrator of both sides.
  const bool hasDkd = t->fieldIndex(QStringLiteral("dkd")) >= 0;
  t->scan([&](const DbfRecord& c) {
    const Decimal ost = c.number(ost0);
    if (c.deleted() || ost.isZero()) return true;
    const QString rasdd = field(c, *t, QStringLiteral("rasdd"));
    Row r = baseRow();
    r["nd"] = QStringLiteral("120211000");
    r["rasdd1"] = chars(rasdd, 4);
    r["adm1"] = rasdd.left(3);
    r["gsum"] = ost;
    r["inn1"] = shell::grinn.get();
    r["dopkod"] = field(c, *t, QStringLiteral("dopkod"));
    r["n_org"] = u8("Трансферты федеральные");
    r["prik"] = QStringLiteral("191");
    if (hasDkd) {
      const QString dkd = field(c, *t, QStringLiteral("dkd"));
      r["dkd1"] = dkd;
      r["grbs"] = dkd.left(3);
      r["grbs1"] = dkd.left(3);
    }
    out.push_back(std::move(r));
    return true;
  });
}

// The sections of the chart of accounts `pbch` by characters 2 to 9 of the account.
std::unordered_map<QString, QString> chartSections() {
  // The first character of the account is left out of the key, so accounts that differ only in it
  // share a section. Callers have to look up with the same cut, `chars(account, 2, 8)`. The first
  // undeleted row of a key wins.
  std::unordered_map<QString, QString> sections;
  const QString pbch = tableOf(QStringLiteral("pbch"));
  if (QFile::exists(pbch)) {
    auto c = DbfTable::open(pbch, OpenMode::Shared);
    c->scan([&](const DbfRecord& r) {
      if (!r.deleted()) sections.emplace(chars(field(r, *c, QStringLiteral("bch")), 2, 8), field(r, *c, QStringLiteral("rasdel")).trimmed());
      return true;
    });
  }
  return sections;
}

// The year-end closing rows of `ispol\memord.dbf`; false when the export ends.
bool closingRows(const QString& path, std::vector<Row>& out) {
  // Without the file the user decides: "yes" goes on with `out` unchanged, "no" ends the export.
  // The caller has to stop on false.
  if (!QFile::exists(path)) {
    return ui::interaction().confirm(u8("Не закрыта главная книга."), u8("Продолжить экспорт данных?"), false,
                                     ui::Icon::Question);
  }
  auto t = DbfTable::open(path, OpenMode::Shared);
  // An order without `bk1` gives no budget codes to export, so the user is told to close the
  // ledger again and the export ends.
  if (t->fieldIndex(QStringLiteral("bk1")) < 0) {
    ui::interaction().message(u8("Перезакройте главную книгу!"), u8("Возврат"), ui::Icon::Warning);
    return false;
  }
  const std::unordered_map<QString, QString> sections = chartSections();
  t->scan([&](const DbfRecord& m) {
    if (m.deleted()) return true;
    auto get = [&](const char* n) { return field(m, *t, QString::fromLatin1(n)); };
    const QString nd = noBlanks(get("ndnk1")), nk = noBlanks(get("ndnk2"));
    const QString bk1 = noBlanks(get("bk1")), bk2 = noBlanks(get("bk2"));
    Row r = baseRow();
    r["korg"] = shell::grim.get().left(40);
    r["org"] = shell::grim.get().left(40);
    r["nd"] = nd;
    r["nk"] = nk;
    r["adm"] = get("ved1");
    r["adm1"] = get("ved2");
    r["gsum"] = m.number(t->requireField(QStringLiteral("ost2")));
    r["mes"] = QStringLiteral("12");
    r["prik"] = QStringLiteral("191");
    QString section;
    // Accounts 401 30 and 402 30 do not decide the section; the other account of the row does.
    // When both accounts are found in the chart the credit side is looked up last and wins. The
    // one section then governs the codes of both sides.
    auto sectionOf = [&](const QString& code, const QString& account) {
      if (code.isEmpty() || account.contains(QStringLiteral("40130")) || account.contains(QStringLiteral("40230"))) return;
      auto s = sections.find(chars(account, 2, 8));
      if (s != sections.end()) section = s->second;
    };
    sectionOf(bk1, nd);
    sectionOf(bk2, nk);
    if (section == QStringLiteral("1")) {
      r["rasdd"] = bk1;
      r["rasdd1"] = bk2;
    } else if (section == QStringLiteral("2")) {
      // The codes had their blanks taken out, so the pieces are shorter than in the ledger
      // balances: a 17-character code is cut into 4 of section, 10 of item and 3 of kind.
      r["rasdr"] = chars(bk1, 1, 4);
      r["cst"] = chars(bk1, 5, 10);
      r["cstv"] = chars(bk1, 15, 3);
      r["rasdr1"] = chars(bk2, 1, 4);
      r["cst1"] = chars(bk2, 5, 10);
      r["cstv1"] = chars(bk2, 15, 3);
    } else if (section == QStringLiteral("3")) {
      r["ist"] = bk1;
      r["ist1"] = bk2;
    }
    out.push_back(std::move(r));
    return true;
  });
  return true;
}

// The rows of the off-balance account 19 of `ispol\nevtek.dbf`.
void offBalanceRows(const QString& path, std::vector<Row>& out) {
  if (!QFile::exists(path)) return;
  auto t = DbfTable::open(path, OpenMode::Shared);
  // Opening amounts are dated 1 January and write-offs the first day of the report month, as the
  // source record holds no date that is read here.
  const QDate jan1(shell::grgod.get().toInt(), 1, 1);
  const QDate first(jan1.year(), shell::grmes.get().toInt(), 1);
  t->scan([&](const DbfRecord& n) {
    auto get = [&](const char* f) { return field(n, *t, QString::fromLatin1(f)); };
    const QString god = get("god");
    if (n.deleted() || god.trimmed().isEmpty() || god.contains(u8("ИТОГО"))) return true;
    const QString kod = get("kod");
    // Makes one row for one side; the three names choose between the debit and the credit fields.
    // The first three characters of `kod` are the administrator, the rest without blanks is the
    // revenue code.
    auto row = [&](const char* acc, const char* adm, const char* rasdd, const Decimal& sum, const QDate& dv) {
      Row r = baseRow();
      r[acc] = QStringLiteral("119");
      r[adm] = kod.left(3);
      r[rasdd] = noBlanks(kod.mid(3)).left(17);
      r["gsum"] = sum;
      r["dv"] = dv;
      r["pri"] = god;
      r["prik"] = QStringLiteral("191");
      out.push_back(std::move(r));
    };
    // One record can give two rows: its opening amount on the debit of 119 and its written-off
    // amount on the credit. An amount of zero, or a field the table lacks, gives none.
    const int ost0 = t->fieldIndex(QStringLiteral("ost0")), sumras = t->fieldIndex(QStringLiteral("sumras"));
    if (ost0 >= 0 && !n.number(ost0).isZero()) row("nd", "adm", "rasdd", n.number(ost0), jan1);
    if (sumras >= 0 && !n.number(sumras).isZero()) row("nk", "adm1", "rasdd1", n.number(sumras), first);
    return true;
  });
}

// The grouping of the file's rows, done as the postings are read. A row's first 36 fields are
// held in four packed parts, each interned once: the coded fields (the accounts and codes with
// their rules, from the posting's coded fields), the counterparty's fields, the bank's, and the
// fields copied as they stand (dates, basis, document number). A group is the four parts and
// its sum; the fields after the sum come from its last row, a packed tail interned as well.
// A field packs as a length byte and its cp1251 bytes without the trailing blanks, so packed
// parts are equal exactly when the fields in the file would be.
enum Part { Coded, Counterparty, Bank, Copied, Tail, Parts };

// Says in which packed part a field is held. Fields not named here are `Coded`, and whatever
// stands behind `gsum` belongs to the tail. A field moved to another part has to be filled by the
// matching cache in `exportA`, or its value gets lost.
Part partOf(int field) {
  static const std::vector<Part> parts = [] {
    std::vector<Part> p(size_t(kFields), Coded);
    for (const char* n : {"v_b", "ved", "okato"}) p[size_t(ix(n))] = Counterparty;
    p[size_t(ix("nbank"))] = Bank;
    for (const char* n : {"dv", "pri", "nd0", "dd0"}) p[size_t(ix(n))] = Copied;
    for (int i = kGrouped + 1; i < kFields; ++i) p[size_t(i)] = Tail;
    return p;
  }();
  return parts[size_t(field)];
}

// The fields of each part in their order.
const std::vector<int>& fieldsOf(Part part) {
  // `gsum` is in none of the parts: it is what a group adds up, and in the key it would split rows
  // that differ only in amount.
  static const std::vector<std::vector<int>> all = [] {
    std::vector<std::vector<int>> f(Parts);
    for (int i = 0; i < kFields; ++i)
      if (i != kGrouped) f[size_t(partOf(i))].push_back(i);
    return f;
  }();
  return all[size_t(part)];
}

// Writes the length, then the bytes without trailing blanks: "119" in a field of 12 becomes the
// byte 3 and three characters, and a blank field is a single zero byte. The length has to fit in
// one byte, so a field may not be wider than 255.
void packBytes(std::string& out, std::string_view b) {
  size_t n = b.size();
  // Wide fields are mostly blank: their trailing blanks go eight at a time.
  static constexpr char kBlanks[] = "        ";
  while (n >= 8 && std::memcmp(b.data() + n - 8, kBlanks, 8) == 0) n -= 8;
  while (n > 0 && b[n - 1] == ' ') --n;
  out.push_back(static_cast<char>(n));
  out.append(b.data(), n);
}

// A row's fields, packed as the file would hold them, appended to `out`.
void packFields(std::string& out, const Row& r, const std::vector<int>& which, const std::vector<DbfField>& fields) {
  char buf[256];
  for (int i : which) {
    const Value& v = r.v[size_t(i)];
    const DbfField& f = fields[size_t(i)];
    // A null or invalid date packs as an empty field, just like the blank bytes of a date read raw
    // from the postings. Rows made either way can therefore fall into one group.
    if (f.type == 'D') {
      const QDate d = v.isDate() ? v.date() : QDate();
      packBytes(out, d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")).toStdString() : std::string());
    } else {
      encodeInto(CodePage::Cp1251, v.isNull() ? QString() : v.text(), buf, f.width);
      packBytes(out, std::string_view(buf, size_t(f.width)));
    }
  }
}

// A row's part, packed as the file would hold its fields.
std::string pack(const Row& r, Part part, const std::vector<DbfField>& fields) {
  std::string out;
  packFields(out, r, fieldsOf(part), fields);
  return out;
}

// Packed strings, each held once, by number.
class Interned {
 public:
  // Returns the number of a packed string, giving out 0, 1, 2 and so on as new ones arrive. `all_`
  // points at the keys inside the map, so the map has to keep them in place while it grows, and
  // entries must not be erased.
  uint32_t of(std::string_view packed) {
    auto it = at_.find(packed);
    if (it == at_.end()) {
      it = at_.emplace(std::string(packed), uint32_t(all_.size())).first;
      all_.push_back(&it->first);
    }
    return it->second;
  }
  const std::string& operator[](uint32_t i) const { return *all_[i]; }

 private:
  raw::BytesMap<uint32_t> at_;
  std::vector<const std::string*> all_;
};

// Unpacks packed fields into a record of the file; gives the bytes read.
size_t unpackFields(DbfRecord& rec, const std::vector<int>& which, std::string_view packed, const std::vector<DbfField>& fields) {
  // The reverse of `packFields`. The packed bytes carry no names, so `which` and `fields` have to
  // be the ones used for packing; otherwise the lengths are read at wrong places. Each value is
  // padded with blanks to its field's width again.
  char buf[256];
  size_t at = 0;
  for (int i : which) {
    const size_t n = static_cast<unsigned char>(packed[at]);
    const int w = fields[size_t(i)].width;
    std::memcpy(buf, packed.data() + at + 1, n);
    std::memset(buf + n, ' ', size_t(w) - n);
    rec.setBytes(i, std::string_view(buf, size_t(w)));
    at += 1 + n;
  }
  return at;
}
// Unpacks a part into a record of the file.
void unpack(DbfRecord& rec, Part part, std::string_view packed, const std::vector<DbfField>& fields) {
  unpackFields(rec, fieldsOf(part), packed, fields);
}

// Where a field's packed bytes begin in a packed part.
size_t packedAt(std::string_view packed, Part part, int field) {
  // Steps over the preceding fields by their length bytes and returns the place of the field's own
  // length byte, not of its first character. The export uses it to cut the counterparty's name out
  // of a tail.
  size_t at = 0;
  for (int i : fieldsOf(part)) {
    if (i == field) return at;
    at += 1 + static_cast<unsigned char>(packed[at]);
  }
  return packed.size();  // not reached: every field of the part is in it
}

// A row as a record of the file `out`, texts cut to their fields' widths.
DbfRecord recordOf(const Row& r, const DbfTable& out) {
  // Used for the rows that are written without grouping. Null values are skipped and stay as the
  // blank record has them, and longer texts are cut so that they fit.
  DbfRecord rec = out.blank();
  const std::vector<DbfField>& fields = out.fields();
  for (int i = 0; i < r.lay->count; ++i) {
    const Value& v = r.v[size_t(i)];
    if (v.isNull()) continue;
    if (fields[size_t(i)].type == 'C') rec.set(i, v.text().left(fields[size_t(i)].width));
    else rec.set(i, v);
  }
  return rec;
}

// The bytes of the named fields `t` has, as the few runs of the record they lie in, in the
// record's order.
std::vector<raw::Slice> runsOf(const DbfTable& t, std::initializer_list<const char*> names) {
  std::vector<raw::Slice> in;
  // Names the table lacks are passed over. The rest must be sorted by offset, because only
  // neighbours are merged below: a field at 10 of width 4 and one at 14 of width 3 become a single
  // run at 10 of width 7, and a key is built with fewer copies.
  for (const char* n : names)
    if (const int i = t.fieldIndex(QString::fromLatin1(n)); i >= 0) in.push_back(raw::slice(t, i));
  std::sort(in.begin(), in.end(), [](const raw::Slice& a, const raw::Slice& b) { return a.offset < b.offset; });
  std::vector<raw::Slice> runs;
  for (const raw::Slice& s : in) {
    if (!runs.empty() && runs.back().offset + runs.back().width == s.offset) runs.back().width += s.width;
    else runs.push_back(s);
  }
  return runs;
}

class Groups {
 public:
  // Keeps a reference to the field list, so the list has to live as long as the groups.
  explicit Groups(const std::vector<DbfField>& fields) : fields_(fields) {}

  uint32_t intern(Part part, std::string_view packed) { return parts_[part].of(packed); }
  uint32_t intern(const Row& r, Part part) { return intern(part, pack(r, part, fields_)); }

  // Adds `sum` to the group of the parts, whose last row has `tail`.
  void add(uint32_t coded, uint32_t counterparty, uint32_t bank, std::string_view copied, uint32_t tail, const Decimal& sum) {
    // The key is three numbers of four bytes each and then the packed copied fields. Its fixed
    // start of 12 bytes is what lets `fill` take it apart again. Equal parts have equal numbers,
    // so comparing numbers stands for comparing the texts.
    key_.clear();
    for (uint32_t id : {coded, counterparty, bank}) key_.append(reinterpret_cast<const char*>(&id), sizeof id);
    key_.append(copied);
    auto it = at_.find(key_);
    if (it == at_.end()) {
      it = at_.emplace(key_, uint32_t(groups_.size())).first;
      groups_.push_back({&it->first, sum, tail});
      return;
    }
    // A known group adds the amount and takes over the newer tail. The order in which rows are
    // added thus decides which row's names and other fields behind the sum reach the file.
    Group& g = groups_[it->second];
    g.sum += sum;
    g.tail = tail;
  }
  // The route for whole rows, such as the balances; postings use the other `add` with parts they
  // have interned already. The row must have its amount set and be normalised.
  void add(const Row& r) {
    add(intern(r, Coded), intern(r, Counterparty), intern(r, Bank), pack(r, Copied, fields_), intern(r, Tail),
        r.v[size_t(kGrouped)].number());
  }

  size_t size() const { return groups_.size(); }
  const Decimal& sum(size_t g) const { return groups_[g].sum; }
  void setSum(size_t g, const Decimal& s) { groups_[g].sum = s; }
  // The group's record: its fields, the sum, the tail.
  void fill(size_t g, DbfRecord& rec) const {
    // Rebuilds a full record from the numbers at the start of the key, the copied fields behind
    // them, the tail and the sum. The sum is written as it stands, so rounding has to be done
    // through `setSum` before.
    const Group& gr = groups_[g];
    uint32_t id[3];
    std::memcpy(id, gr.key->data(), sizeof id);
    unpack(rec, Coded, parts_[Coded][id[0]], fields_);
    unpack(rec, Counterparty, parts_[Counterparty][id[1]], fields_);
    unpack(rec, Bank, parts_[Bank][id[2]], fields_);
    unpack(rec, Copied, std::string_view(*gr.key).substr(sizeof id), fields_);
    unpack(rec, Tail, parts_[Tail][gr.tail], fields_);
    rec.set(kGrouped, gr.sum);
  }

 private:
  struct Group {
    // Points at the key inside `at_`, so the key is stored once; it is valid as long as the map
    // keeps its entries in place.
    const std::string* key;
    Decimal sum;
    uint32_t tail;
  };
  const std::vector<DbfField>& fields_;
  Interned parts_[Parts];
  raw::BytesMap<uint32_t> at_;
  std::vector<Group> groups_;
  std::string key_;
};

}  // namespace

namespace {

std::vector<DbfField> fieldsOfLayout(const Layout& l, const std::vector<DbfField>& postingFields) {
  std::vector<DbfField> out;
  for (int i = 0; i < l.count; ++i) {
    const FieldSpec& s = l.spec[i];
    const QString name = QString::fromLatin1(s.name);
    // A 'P' field takes the width of its source field in the postings, found without regard to
    // letter case, so codes are not cut when the table has wider ones. A source field that is
    // missing ends the export with an error that names it.
    if (s.type == 'P') {
      int w = 0;
      for (const DbfField& f : postingFields)
        if (f.name.compare(QLatin1String(s.src), Qt::CaseInsensitive) == 0) w = f.width;
      if (w == 0) throw Error(u8("В таблице проводок нет поля ") + QString::fromLatin1(s.src));
      out.push_back(DbfField::C(name, w));
    } else if (s.type == 'D') {
      out.push_back(DbfField::D(name));
    } else if (s.type == 'N') {
      out.push_back(DbfField::N(name, 16, 2));
    } else {
      out.push_back(DbfField::C(name, s.width));
    }
  }
  return out;
}

}  // namespace

std::vector<DbfField> layoutA(const std::vector<DbfField>& postingFields) { return fieldsOfLayout(layoutOfA(), postingFields); }

ExportResult exportA(const Formot5& f) {
  // Checked before anything is opened, because the organisation's INN goes into the exported rows.
  if (shell::grinn.get().trimmed().isEmpty()) {
    ui::interaction().message(u8(kNoInn), u8("Возврат"), ui::Icon::Warning);
    return ExportResult::Stopped;
  }
  const QString target = paths::resolve(exportPath(f));
  const QString ispol = paths::joinStored(shell::puth.get(), QStringLiteral("ispol\\"));
  // The length of the target item comes from the settings; when it is not set, 10 is used for
  // years from 2016 and 7 for earlier ones. The cuts of the expense codes and the zero fill depend
  // on it.
  int kolscst = shell::kolscst.get();
  if (kolscst <= 0) kolscst = shell::grgod.get().toInt() >= 2016 ? 10 : 7;

  // The closing rows are read first because they may ask the user whether to go on, and a refusal
  // should come before the long reading of the postings. They are needed only for December with
  // kind 2.
  std::vector<Row> closing;
  if (shell::grmes.get() == QStringLiteral("12") && f.kind == 2 &&
      !closingRows(paths::resolve(ispol + QStringLiteral("memord.dbf")), closing))
    return ExportResult::Stopped;

  const int year = shell::grgod.get().toInt();
  const bool noTransit = shell::vvvkar.get() == 1;
  const auto tsp12 = lookup(QStringLiteral("tsp12"), "cst", "im");
  const auto banks = lookup(QStringLiteral("bspbank"), "nomb", "tofk");
  const auto orgs = organisations();
  // Administrators, chief administrators, the bank's treasury office and the counterparty of a
  // row as it comes.
  auto normalise = [&](Row& r) {
    // To be applied once to a row: the bank's number in `nbank` is replaced by the first three
    // characters of its treasury code, and a second pass would look that code up as a bank number.
    // The chief administrators fill each other, so one known side is enough.
    if (r.text("adm").trimmed().isEmpty()) r["adm"] = QStringLiteral("000");
    if (r.text("adm1").trimmed().isEmpty()) r["adm1"] = QStringLiteral("000");
    if (r.text("grbs1").trimmed().isEmpty()) r["grbs1"] = r.text("grbs");
    if (r.text("grbs").trimmed().isEmpty()) r["grbs"] = r.text("grbs1");
    const QString nomb = r.text("nbank").trimmed();
    auto b = nomb.isEmpty() ? banks.end() : banks.find(nomb);
    r["nbank"] = b == banks.end() ? QString() : b->second.left(3);
    const Org* o = nullptr;
    if (!r.orgKey.isEmpty()) {
      auto it = orgs.find(r.orgKey);
      if (it != orgs.end()) o = &it->second;
    }
    if (o) {
      r["v_b"] = o->krn;
      r["ved"] = o->ved;
      r["okato"] = o->okato;
    }
    // Only a blank name is replaced, so the fixed names of the transfer balances stay. The full
    // name of the organisation is preferred to the short one.
    if (r.text("n_org").trimmed().isEmpty() && o) r["n_org"] = !o->org.isEmpty() ? o->org : o->korg;
  };
  const QString td01Path = tableOf(QStringLiteral("td01"));
  auto td01 = DbfTable::open(td01Path, OpenMode::Shared);
  const std::vector<DbfField> fields = layoutA(td01->fields());
  Groups groups(fields);
  Columns cols(*td01);
  // The reading of the postings is the first half of the progress, the writing the second.
  const int total = std::max(1, static_cast<int>(td01->recordCount()));
  auto progress = ui::interaction().progress(u8("Экспорт данных в отчётные формы"), u8("Проводки"), 2 * total, true);

  // The postings, grouped as they are read, on their bytes: a posting's coded fields, its
  // counterparty and its bank are decoded and put through the rules once for each new value.
  {
    auto slice = [&](const char* name) {
      const int i = td01->fieldIndex(QString::fromLatin1(name));
      return i < 0 ? raw::Slice{} : raw::slice(*td01, i);
    };
    // The coded fields' bytes as the key of their rules' result.
    const std::vector<raw::Slice> runs =
        runsOf(*td01, {"nd", "nk", "rk", "rk1", "rasdr", "rasdr1", "dkd", "dkd1", "dkdr", "dkdr1", "dopkod", "rasddr", "rasddr1",
                       "chet", "rasdd", "rasdd1", "ist", "ist1", "cst", "cst1", "st", "st1", "cstv", "cstv1", "pvid", "pvid1"});
    const raw::Slice nrs = slice("nrs"), nomb = slice("nomb"), nbank = slice("nbank"), nk = slice("nk");
    // The copied fields in the order of their part.
    std::vector<raw::Slice> copied;
    // The order has to be that of `fieldsOf(Copied)`, since `fill` unpacks by that list. The
    // source name is taken where it differs from the file's.
    for (int i : fieldsOf(Copied)) copied.push_back(slice(kLayoutA[i].src ? kLayoutA[i].src : kLayoutA[i].name));
    const int fdv = td01->requireField(QStringLiteral("dv")), fsum = td01->requireField(QStringLiteral("sumst"));
    const int sumScale = td01->field(fsum).decimals;
    // Dates are compared as numbers of the form yyyymmdd, without making a date object for each
    // posting.
    const int before = raw::dateKey(f.dmg1);
    const int tailN = ix("n_org");

    // A posting's tail is its coded fields' tail with the counterparty's name in it: the
    // packed fields before the name and after it, and the packed name.
    struct CodedEntry {
      // `n` numbers the cache entries and `part` is the number of the interned part. Two entries
      // with different bytes can lead to the same part, so the two are not interchangeable; the
      // tail cache uses `n`.
      uint32_t n, part;
      std::string beforeName, afterName;
    };
    struct OrgEntry {
      uint32_t n, part;
      std::string name;
    };
    raw::BytesMap<CodedEntry> codedAt;
    raw::BytesMap<OrgEntry> orgAt;
    raw::BytesMap<uint32_t> bankAt;
    std::unordered_map<uint64_t, uint32_t> tailAt;  // tail by coded entry and counterparty entry
    std::string key, copy, tail;
    bool cancelled = false;
    int seen = 0;
    td01->scan([&](const DbfRecord& p) {
      // The user is heard once in 2000 records. Returning false ends the scan, and the flag tells
      // this end from the normal one.
      if (++seen % 2000 == 0 && (!progress->step(seen) || progress->cancelled())) {
        cancelled = true;
        return false;
      }
      if (p.deleted()) return true;
      const int d = raw::dateKey(p, fdv);
      // A blank date reads as 0 and is left out. For March 2015 the bounds are 2015 from 20150331
      // / 10000 and the exclusive 20150401, so only postings from January up to the report month
      // pass.
      if (d == 0 || d / 10000 != year || d >= before) return true;
      // On the setting `vvvkar` 1, postings with 402 01 900 in characters 2 to 9 of the credit
      // account are left out. The width is tested first because the cut needs nine bytes.
      if (noTransit && nk.width >= 9 && raw::bytes(p, nk).substr(1, 8) == "40201900") return true;
      // The raw bytes of the coded fields are the cache key. Whatever `postingRow` and `normalise`
      // read to fill the coded part or the tail has to be among `runs`; a field left out would
      // give a posting the result of another one that differs in just that field.
      key.clear();
      for (const raw::Slice& s : runs) raw::append(key, p, s);
      auto c = codedAt.find(key);
      if (c == codedAt.end()) {
        Row r = postingRow(p, *td01, cols, kolscst, tsp12);
        // Cleared so that `normalise` does not put this posting's counterparty into the entry. The
        // entry is reused for later postings with the same codes, whoever their counterparty is.
        r.orgKey.clear();
        normalise(r);
        const uint32_t part = groups.intern(r, Coded);
        // The packed tail is cut around the field `n_org`. `at` is the place of its length byte,
        // and the field takes one byte more than that length says. The counterparty's name is put
        // into the gap later.
        const std::string own = pack(r, Tail, fields);
        const size_t at = packedAt(own, Tail, tailN);
        const size_t after = at + 1 + static_cast<unsigned char>(own[at]);
        c = codedAt.emplace(key, CodedEntry{uint32_t(codedAt.size()), part, own.substr(0, at), own.substr(after)}).first;
      }
      key.clear();
      raw::append(key, p, nrs);
      raw::append(key, p, nomb);
      auto o = orgAt.find(key);
      if (o == orgAt.end()) {
        // A row with nothing but the key of the organisation: `normalise` fills the three
        // counterparty fields and the name, and only these are taken from it.
        Row r;
        r.orgKey = rtrim(p.text(td01->requireField(QStringLiteral("nrs")))) + QLatin1Char('|') +
                   p.text(td01->requireField(QStringLiteral("nomb"))).trimmed();
        normalise(r);
        std::string name = pack(r, Tail, fields);
        const size_t at = packedAt(name, Tail, tailN);
        name = name.substr(at, 1 + static_cast<unsigned char>(name[at]));
        o = orgAt.emplace(key, OrgEntry{uint32_t(orgAt.size()), groups.intern(r, Counterparty), std::move(name)}).first;
      }
      // The bank's rule depends on the bytes of `nbank` alone, so it too is worked out once for
      // each new value, on a row that holds nothing else.
      const std::string_view bankBytes = raw::bytes(p, nbank);
      auto b = bankAt.find(bankBytes);
      if (b == bankAt.end()) {
        Row r;
        r["nbank"] = fromCp1251(bankBytes);
        normalise(r);
        b = bankAt.emplace(std::string(bankBytes), groups.intern(r, Bank)).first;
      }
      copy.clear();
      for (const raw::Slice& s : copied) packBytes(copy, raw::bytes(p, s));
      // Joins two 32-bit numbers into one key, the coded entry in the upper half and the
      // counterparty in the lower. Entries 2 and 5 give another key than 5 and 2.
      const uint64_t pair = (uint64_t(c->second.n) << 32) | o->second.n;
      auto t = tailAt.find(pair);
      if (t == tailAt.end()) {
        tail.assign(c->second.beforeName).append(o->second.name).append(c->second.afterName);
        t = tailAt.emplace(pair, groups.intern(Tail, tail)).first;
      }
      // The amount is built from the whole units in the record and the number of decimals of the
      // field, so it is exact and no text is parsed.
      groups.add(c->second.part, o->second.part, b->second, copy, t->second, Decimal::fromRaw(raw::units(p, fsum), sumScale));
      return true;
    });
    // `cols` refers to this table and must not be used from here on.
    td01.reset();
    if (cancelled) {
      progress->finish();
      return ExportResult::Stopped;
    }
  }
  {
    std::vector<Row> more;
    // The balances are grouped behind the postings. Where one falls into a group of postings, its
    // fields behind the sum are the ones that reach the file.
    balanceRows(paths::resolve(ispol + QStringLiteral("kg00.dbf")), kolscst, more);
    revenueBalanceRows(more);
    purposeBalanceRows(more);
    for (Row& r : more) {
      normalise(r);
      groups.add(r);
    }
  }

  // The additional classification's name, the rows added after the grouping.
  const auto tsp17 = lookup(QStringLiteral("tsp17"), "dkd", "im");
  // Closing rows and off-balance rows go to the file one by one, without grouping and without
  // `normalise`. A blank administrator stays blank in them.
  std::vector<Row> ungrouped = std::move(closing);
  offBalanceRows(paths::resolve(ispol + QStringLiteral("nevtek.dbf")), ungrouped);

  // A new file, synced, then swapped in.
  QDir().mkpath(QFileInfo(target).absolutePath());
  const QString tmp = fileops::createUnique(QFileInfo(target).absolutePath() + QStringLiteral("/~rex"), QStringLiteral(".dbf"));
  // Thrown inside the callback to leave `replaceWhole` in the middle of the writing; caught below
  // and turned into `Stopped`. Errors of other types pass through to the caller.
  struct Cancelled {};
  try {
    replaceWhole(target, tmp, fields, [&](DbfTable& out) {
      const int fnd = ix("nd"), fnk = ix("nk"), fim = ix("im");
      // The order is the order of preference: the first of these codes that the classifier knows
      // gives the name. A code that is not found there does not end the search.
      const int named[] = {ix("dkd1"), ix("dkd"), ix("dkdr"), ix("dkdr1")};
      std::vector<DbfRecord> batch;
      auto flush = [&] {
        out.append(batch);
        batch.clear();
      };
      for (size_t g = 0; g < groups.size(); ++g) {
        // Amounts are added up unrounded and rounded once here. Rounding every row instead could
        // move the total by a kopeck or more.
        const Decimal s = groups.sum(g).round(2);
        groups.setSum(g, s);
        DbfRecord rec = out.blank();
        groups.fill(g, rec);
        // An amount too wide for 16 positions with 2 decimals ends the export with the accounts in
        // the message, so that the user can find the entry.
        if (!s.toField(16, 2))
          throw Error(u8("Сумма не помещается в поле gsum: счета ") + rec.text(fnd).trimmed() + QLatin1Char('/') +
                      rec.text(fnk).trimmed() + QStringLiteral(", сумма ") + s.toString());
        for (int n : named) {
          const QString code = rec.text(n).trimmed();
          if (code.isEmpty()) continue;
          auto it = tsp17.find(code);
          if (it != tsp17.end()) {
            rec.set(fim, it->second.left(fields[size_t(fim)].width));
            break;
          }
        }
        batch.push_back(std::move(rec));
        if (batch.size() == 1000) {
          flush();
          // The second half of the progress: with `total` 1000 and 2000 groups, group 999 gives
          // 1000 + 499 = 1499. The product is taken in 64 bits, as 500000 postings times 10000
          // groups would overflow an `int`.
          const int at = total + static_cast<int>(int64_t(g) * total / int64_t(groups.size()));
          if (!progress->step(at, u8("Запись файла")) || progress->cancelled()) throw Cancelled{};
        }
      }
      for (const Row& r : ungrouped) {
        batch.push_back(recordOf(r, out));
      }
      flush();
    });
  } catch (const Cancelled&) {
    progress->finish();
    return ExportResult::Stopped;
  }
  progress->finish();
  return ExportResult::Written;
}

// ---------------------------------------------------------------------------------------------
// The chief administrator's export file.

namespace {

// Again the fields before `gsum` form the key. Unlike in layout A the names are among them, so
// rows with different names stay apart. `State` cuts the key into pieces by the positions of
// neighbouring fields, and `postings` joins them by hand, so a field moved here has to be moved in
// both places.
const FieldSpec kLayoutB[] = {
    {"inn", 'C', 12},         {"v_b", 'C', 8},           {"nd", 'C', 12},          {"nk", 'C', 12},
    {"rk", 'P', 0, "rk"},     {"rasdd", 'C', 17},        {"dkd", 'P', 0, "dkd"},   {"rasdr", 'P', 0, "rasdr"},
    {"dkdr", 'P', 0, "dkdr"}, {"cst", 'P', 0, "cst"},    {"cstv", 'C', 9},         {"st", 'C', 4},
    {"ist", 'C', 17},         {"rasdd1", 'C', 17},       {"dkd1", 'P', 0, "dkd1"}, {"rasdr1", 'P', 0, "rasdr1"},
    {"dkdr1", 'P', 0, "dkdr1"}, {"cst1", 'P', 0, "cst1"}, {"cstv1", 'C', 9},       {"st1", 'C', 4},
    {"ist1", 'C', 17},        {"adm", 'C', 3},           {"adm1", 'C', 3},         {"n_org", 'C', 254},
    {"n_org_d", 'C', 254},    {"n_org_k", 'C', 254},     {"n_org_dop", 'C', 254},  {"nd0", 'C', 30},
    {"dd0", 'D', 8},          {"ndog", 'P', 0, "ndog"},  {"ddog", 'D', 8},         {"bchet", 'P', 0, "chet"},
    {"nbank", 'C', 3},        {"dv", 'D', 8},            {"ved", 'C', 4},          {"okato", 'C', 20},
    {"dopkod", 'P', 0, "dopkod"}, {"rasddr", 'P', 0, "rasddr"}, {"rasddr1", 'P', 0, "rasddr1"}, {"col_p1", 'C', 1},
    {"bo_next", 'C', 1},      {"gsum", 'N', 16},         {"mes", 'C', 2},          {"org", 'C', 250},
    {"grbs", 'C', 3},         {"grbs1", 'C', 3},         {"korg", 'C', 40},        {"dgash", 'D', 8},
    {"formo", 'C', 40},       {"im", 'C', 1},            {"prik", 'C', 3},         {"st_name", 'C', 254},
    {"col_p", 'C', 1},        {"rasd769", 'C', 4},
};
constexpr int kGroupedB = 41;  // fields 1..41 group the rows

const Layout& layoutOfB() {
  static const Layout l(kLayoutB, static_cast<int>(std::size(kLayoutB)));
  return l;
}

// A row of layout B with the fields a row of layout A has under the same names.
Row toB(const Row& a) {
  // Copies by name, as the two layouts differ in order. Fields layout A does not have, such as
  // `ndog` or `n_org_dop`, stay null.
  Row b(layoutOfB());
  for (int i = 0; i < b.lay->count; ++i)
    if (a.lay->has(kLayoutB[i].name)) b.v[size_t(i)] = a.v[size_t(a.lay->ix(kLayoutB[i].name))];
  b.orgKey = a.orgKey;
  return b;
}

// Characters 2 to 4 of an account.
QString kindOf(const QString& account) { return chars(account, 2, 3); }
// Accounts whose side is given the counterparty's name in `sideNames`. "120551000" has the kind
// "205" and qualifies; "140130000" has "401" and does not.
bool namedAccount(const QString& account) {
  static const QStringList kinds{"205", "206", "208", "209", "302", "303", "207", "301"};
  return kinds.contains(kindOf(account));
}

// A balance row by the kind of its code (ledger and statement balances).
void codeByKind(Row& r, const QString& vo, const QString& ndnk, const QString& bk, const QString& ved, const Decimal& ost,
                int kolscst) {
  // A zero balance is neither debit nor credit and gets no account; `group` drops such a row later
  // because of its amount.
  const bool debit = ost.sign() > 0, credit = ost.sign() < 0;
  if (debit) r["nd"] = noBlanks(ndnk);
  if (credit) r["nk"] = noBlanks(ndnk);
  r["gsum"] = ost.abs();
  if (debit) r["adm"] = ved;
  if (credit) r["adm1"] = ved;
  r["rk"] = ved.trimmed().isEmpty() ? QStringLiteral("000") : ved;
  // The codes follow the side here, by the suffix of the field names. A balance of -150 with kind
  // "1" fills `nk`, `adm1` and `rasdd1` with the amount 150, while +150 fills `nd`, `adm` and
  // `rasdd`.
  const char* sfx = credit ? "1" : "";
  auto put = [&](const char* name, const QString& v) { r[(std::string(name) + sfx).c_str()] = v; };
  if (vo == QStringLiteral("1")) put("rasdd", noBlanks(bk).leftJustified(17, QLatin1Char(' '), true));
  if (vo == QStringLiteral("3")) put("ist", noBlanks(bk).leftJustified(17, QLatin1Char(' '), true));
  if (vo == QStringLiteral("2")) {
    put("rasdr", chars(bk, 1, 5));
    put("cst", chars(bk, 6, kolscst + 1));
    put("cstv", chars(bk, 7 + kolscst, 4));
    put("st", chars(bk, 11 + kolscst, 4));
  }
}

struct JusticeOrg {
  QString account, inn, korg;
};

// The organisations of the justice group (mark `korg1` "-").
std::vector<JusticeOrg> justiceOrgs() {
  std::vector<JusticeOrg> out;
  const QString path = tableOf(QStringLiteral("bsporg1"));
  if (!QFile::exists(path)) return out;
  auto t = DbfTable::open(path, OpenMode::Shared);
  // A classifier without the mark has no justice group. The list is then empty, and the export
  // treats every account as an ordinary one.
  if (t->fieldIndex(QStringLiteral("korg1")) < 0) return out;
  t->scan([&](const DbfRecord& r) {
    auto get = [&](const char* n) { return field(r, *t, QString::fromLatin1(n)); };
    if (!r.deleted() && get("korg1").trimmed() == QStringLiteral("-"))
      out.push_back({rtrim(get("nrs")) + QLatin1Char('|') + get("nomb").trimmed(), get("inn").trimmed(), get("korg").trimmed()});
    return true;
  });
  return out;
}

// The closing rows of justice operations of the organisation `j` from its rows of the order
// `ispol\memord1.dbf` (the order's total row, if stored, is no closing row).
std::vector<Row> justiceClosingRows(const QString& path, const JusticeOrg& j) {
  // Opens the table without looking for it, so the caller has to make sure that it exists.
  std::vector<Row> out;
  auto t = DbfTable::open(path, OpenMode::Shared);
  const std::unordered_map<QString, QString> sections = chartSections();
  const QString justice = QStringLiteral("40130");
  t->scan([&](const DbfRecord& m) {
    auto get = [&](const char* n) { return field(m, *t, QString::fromLatin1(n)); };
    if (m.deleted() || rtrim(get("nrs")) + QLatin1Char('|') + get("nomb").trimmed() != j.account || get("bk1").contains(u8("Итого")))
      return true;
    const QString nd = rtrim(get("nd")), nk = rtrim(get("nk")), bk1 = rtrim(get("bk1"));
    Row r(layoutOfB());
    r["inn"] = j.inn;
    r["korg"] = j.korg.left(40);
    r["org"] = j.korg;
    r["nd"] = nd;
    r["nk"] = nk;
    r["gsum"] = m.number(t->requireField(QStringLiteral("ost0")));
    r["mes"] = QStringLiteral("12");
    r["prik"] = QStringLiteral("191");
    QString section;
    // Account 401 30 does not decide the section; the other side does. Where neither is 401 30 and
    // both are in the chart, the credit account is the last one and wins.
    for (const QString& account : {nd, nk}) {
      if (bk1.trimmed().isEmpty() || account.contains(justice)) continue;
      const auto found = sections.find(chars(account, 2, 8));
      if (found != sections.end()) section = found->second;
    }
    // The single budget code of the order belongs to the side that is not 401 30. With "140130000"
    // on the debit only the credit fields and `adm1` are filled.
    const bool debit = !nd.contains(justice), credit = !nk.contains(justice);
    auto fill = [&](bool side, const char* rasdd, const char* rasdr, const char* cst, const char* cstv, const char* ist) {
      if (!side) return;
      if (section == QStringLiteral("1")) r[rasdd] = chars(bk1, 4, 27);
      else if (section == QStringLiteral("2")) {
        r[rasdr] = chars(bk1, 1, 4);
        r[cst] = chars(bk1, 5, 10);
        r[cstv] = chars(bk1, 15, 3);
      } else if (section == QStringLiteral("3")) r[ist] = bk1;
    };
    fill(debit, "rasdd", "rasdr", "cst", "cstv", "ist");
    fill(credit, "rasdd1", "rasdr1", "cst1", "cstv1", "ist1");
    if (debit) r["adm"] = chars(bk1, 1, 3);
    if (credit) r["adm1"] = chars(bk1, 1, 3);
    out.push_back(std::move(r));
    return true;
  });
  return out;
}

}  // namespace

// Only the digits 0 to 9 pass, and blanks at the ends are ignored. The length is not tested, and
// an empty INN is refused.
bool innOfDigits(const QString& inn) {
  const QString t = inn.trimmed();
  if (t.isEmpty()) return false;
  for (QChar c : t)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

// The state the steps of the chief administrator's export share, from the form's values on.
struct ExportB::State {
  // A copy, so the steps keep working with the values the export was started with.
  Formot5 f;
  QString target, ispol;
  int kolscst = 0;
  bool december = false, quarterEnd = false;
  std::vector<Row> closingA, justiceClosing;
  std::vector<JusticeOrg> justice;
  QString innField;
  // Keys of accounts: `all` holds the whole justice group, `own` those whose INN is the one in the
  // form. A non-empty `own` is what switches on `justiceMode`.
  std::set<QString> own, all;
  bool justiceMode = false;
  QString innPadded, korg40;
  QDate jan1;
  std::unordered_map<QString, Org> orgs;
  std::unordered_map<QString, QString> departments, banks;
  std::set<QString> apart;  // revenue codes kept apart from 303 05, administrator, code and addition joined
  std::vector<Row> rows;       // the ledger and purpose balances, grouped before the postings
  std::vector<Row> statement;  // the statement balances, grouped after them
  // The grouping of the rows with an amount as they are made: by the first 41 fields, the later
  // ones from the last row.
  std::vector<DbfField> fields;
  std::vector<int> keyFields, tailFields, innFields, vbField, codedFields, nameFields, bankFields, placeFields, lastFields;
  struct Group {
    // Points into the keys of `at`, so the map must not lose entries while the groups are in use.
    const std::string* key;
    std::string tail;
    Decimal sum;
  };
  std::vector<Group> groups;
  raw::BytesMap<uint32_t> at;
  // Work buffers kept between rows to save allocations. `postings` uses `key` directly as well, so
  // its content does not outlive a call of `group`.
  std::string key, tail;
  // The cash rows, packed as they are made, grouped after the statement balances.
  struct Packed {
    std::string key, tail;
    Decimal sum;
  };
  std::vector<Packed> cash;

  explicit State(const Formot5& form) : f(form) {
    target = paths::resolve(exportPath(f));
    ispol = paths::joinStored(shell::puth.get(), QStringLiteral("ispol\\"));
    kolscst = shell::kolscst.get();
    if (kolscst <= 0) kolscst = shell::grgod.get().toInt() >= 2016 ? 10 : 7;
    // True only for December together with kind 2, so a December report of the other kind is made
    // without closing rows.
    december = shell::grmes.get() == QStringLiteral("12") && f.kind == 2;
    // Months 3, 6, 9 and 12. Some warnings and the search for unidentified receipts are limited to
    // them.
    quarterEnd = shell::grmes.get().toInt() % 3 == 0;
    innField = f.inn.trimmed();
    // The fields of the key in their order (the posting's copied ones in the middle), and the
    // tail. A posting's key in pieces: coded (c), of the counterparty (o), the names of both (n)
    // and copied (p): inn c, v_b o, nd..adm1 c, the names n, nd0..ddog p, bchet and nbank c, dv
    // p, ved and okato o, dopkod..bo_next c.
    const Layout& lb = layoutOfB();
    // The upper end is exclusive, so a piece is given by its first field and by the first field
    // that no longer belongs to it.
    auto range = [](int from, int to) {
      std::vector<int> v;
      for (int i = from; i < to; ++i) v.push_back(i);
      return v;
    };
    keyFields = range(0, kGroupedB);
    tailFields = range(kGroupedB + 1, lb.count);
    innFields = {lb.ix("inn")};
    vbField = {lb.ix("v_b")};
    codedFields = range(lb.ix("nd"), lb.ix("n_org"));
    nameFields = range(lb.ix("n_org"), lb.ix("nd0"));
    bankFields = range(lb.ix("bchet"), lb.ix("dv"));
    placeFields = range(lb.ix("ved"), lb.ix("dopkod"));
    lastFields = range(lb.ix("dopkod"), kGroupedB);
  }

  // An ordinary export takes all accounts but those of the justice group; in justice mode only the
  // accounts with the form's INN are taken. An amount of the justice group is thus kept out of the
  // ordinary file.
  bool accountTaken(const QString& key) const { return justiceMode ? own.count(key) > 0 : all.count(key) == 0; }
  // Looks up the first three characters of a code. When nothing is found `into` keeps its old
  // text, so callers have to look at the result before using it.
  bool departmentName(const QString& code, QString& into) const {
    auto it = departments.find(code.left(3).trimmed());
    if (it == departments.end()) return false;
    into = it->second.trimmed();
    return true;
  }
  void common(Row& r) const {
    r["inn"] = innPadded;
    r["korg"] = korg40;
    r["org"] = shell::grim.get();
    r["mes"] = shell::grmes.get();
  }
  // Names (c), (d) and (e): the sides' names from the row's, the name of rows on 303 05, and
  // "-" for the codes kept apart.
  void sideNames(Row& r) const {
    // The sides' names are filled only where they are blank, so a department's name set before is
    // kept. This has to run ahead of `gather`, which puts "000" into blank administrators and so
    // would change the joined codes compared below.
    const QString n = r.text("n_org").trimmed(), nd = r.text("nd"), nk = r.text("nk");
    if (!n.isEmpty() && r.text("n_org_d").trimmed().isEmpty() && namedAccount(nd)) r["n_org_d"] = n;
    if (!n.isEmpty() && r.text("n_org_k").trimmed().isEmpty() && namedAccount(nk)) r["n_org_k"] = n;
    if (nd.contains(QStringLiteral("30305")) || nk.contains(QStringLiteral("30305"))) r["n_org_dop"] = r.text("n_org");
    if (apart.empty()) return;
    // Joins administrator, code and additional classification the way `lookups` joined them: there
    // the full 20-character `rasd` stands for the first two.
    auto joined = [&](const char* adm, const char* rasdd, const char* dkd) {
      return r.text(adm).trimmed() + r.text(rasdd).trimmed() + r.text(dkd).trimmed();
    };
    // Comes last on purpose: the "-" replaces whatever names were set above, on the side whose
    // code is kept apart and in the common name.
    if (apart.count(joined("adm1", "rasdd1", "dkd1"))) {
      r["n_org"] = QStringLiteral("-");
      r["n_org_k"] = QStringLiteral("-");
    }
    if (apart.count(joined("adm", "rasdd", "dkd"))) {
      r["n_org"] = QStringLiteral("-");
      r["n_org_d"] = QStringLiteral("-");
    }
  }
  // Every row but the cash rows is gathered before it is grouped (administrators, banks, the
  // sides' names).
  void gather(Row& r) const {
    // To be run once on a row, as the bank's number is replaced by its treasury code. `banks` has
    // to be loaded before; `postings` does so at its start.
    if (r.text("adm").trimmed().isEmpty()) r["adm"] = QStringLiteral("000");
    if (r.text("adm1").trimmed().isEmpty()) r["adm1"] = QStringLiteral("000");
    const QString nomb = r.text("nbank").trimmed();
    auto b = nomb.isEmpty() ? banks.end() : banks.find(nomb);
    r["nbank"] = b == banks.end() ? QString() : b->second.left(3);
    // A row with an account on one side only has no other place for its name, so the common name
    // goes to that side, over what was there.
    const bool hasD = !r.text("nd").trimmed().isEmpty(), hasK = !r.text("nk").trimmed().isEmpty();
    if (hasD && !hasK) r["n_org_d"] = r.text("n_org");
    if (hasK && !hasD) r["n_org_k"] = r.text("n_org");
  }
  void add(const std::string& k, std::string_view t, const Decimal& sum) {
    auto it = at.find(k);
    if (it == at.end()) {
      it = at.emplace(k, uint32_t(groups.size())).first;
      groups.push_back({&it->first, std::string(t), sum});
      return;
    }
    // The last row added gives the tail, so the order ledger and purpose balances, postings,
    // statement balances, cash rows decides whose values stay behind the sum.
    Group& g = groups[it->second];
    g.tail.assign(t);
    g.sum += sum;
  }
  void group(Row&& r) {
    // Rows without an amount are dropped before grouping, and a null amount counts as zero. A
    // group whose amounts cancel out to zero is still written.
    const Decimal sum = r["gsum"].isNull() ? Decimal() : r["gsum"].number();
    if (sum.isZero()) return;
    key.clear();
    packFields(key, r, keyFields, fields);
    tail.clear();
    packFields(tail, r, tailFields, fields);
    add(key, tail, sum);
  }
};

ExportB::ExportB(const Formot5& f) : s_(std::make_unique<State>(f)) {}
// Defined here because `State` is complete only in this file, and the pointer that owns it needs
// the full type to delete it.
ExportB::~ExportB() = default;

bool ExportB::checkInn() {
  // Two different numbers are tested: the INN of the form, which names the file and finds the
  // justice group, and the organisation's own, which the balance rows carry.
  if (!innOfDigits(s_->f.inn)) {
    ui::interaction().message(u8(kInnNotDigits), u8("Возврат"), ui::Icon::Warning);
    return false;
  }
  if (shell::grinn.get().trimmed().isEmpty()) {
    ui::interaction().message(u8(kNoInn), u8("Возврат"), ui::Icon::Warning);
    return false;
  }
  return true;
}

bool ExportB::ledgerClosing() {
  State& s = *s_;
  // Outside the December report of kind 2 there is nothing to read and the step succeeds at once.
  return !s.december || closingRows(paths::resolve(s.ispol + QStringLiteral("memord.dbf")), s.closingA);
}

bool ExportB::justiceGroup() {
  State& s = *s_;
  s.justice = justiceOrgs();
  // The group is recognised by INN, so an organisation without one could not be assigned to either
  // export. All such names are collected and shown in one message.
  QStringList missing;
  for (const JusticeOrg& j : s.justice)
    if (j.inn.isEmpty()) missing << j.korg;
  if (!missing.isEmpty()) {
    ui::interaction().message(u8("В классификаторе организаций не указан ИНН организации по администрируемым доходам: ") +
                                  missing.join(QLatin1Char(',')),
                              u8("Возврат"), ui::Icon::Warning);
    return false;
  }
  for (const JusticeOrg& j : s.justice) {
    s.all.insert(j.account);
    if (j.inn == s.innField) s.own.insert(j.account);
  }
  // Follows from the INN alone: if the form's INN belongs to an organisation of the group, the
  // file is made for the justice operations only.
  s.justiceMode = !s.own.empty();
  if (s.justiceMode && s.december) {
    const QString memord1 = paths::resolve(s.ispol + QStringLiteral("memord1.dbf"));
    if (QFile::exists(memord1)) {
      for (const JusticeOrg& j : s.justice)
        if (j.inn == s.innField) {
          s.justiceClosing = justiceClosingRows(memord1, j);
          break;
        }
    } else if (!ui::interaction().confirm(u8("Не закрыта главная книга по операциям Юстиции."), u8("Продолжить экспорт данных?"), false,
                                          ui::Icon::Question)) {
      return false;
    }
  }
  return true;
}

void ExportB::lookups() {
  State& s = *s_;
  // Brought to exactly 12 characters, the width of the field `inn`.
  s.innPadded = s.f.inn.leftJustified(12, QLatin1Char(' '), true);
  s.korg40 = shell::grim.get().left(40);
  s.jan1 = QDate(shell::grgod.get().toInt(), 1, 1);
  s.orgs = organisations();
  s.departments = lookup(QStringLiteral("tsp11"), "ved", "im");
  const QString path = tableOf(QStringLiteral("tsp2n"));
  if (QFile::exists(path)) {
    auto t = DbfTable::open(path, OpenMode::Shared);
    if (t->fieldIndex(QStringLiteral("iskl_30305")) >= 0)
      t->scan([&](const DbfRecord& c) {
        if (!c.deleted() && field(c, *t, QStringLiteral("iskl_30305")).trimmed() == QStringLiteral("-"))
          s.apart.insert(field(c, *t, QStringLiteral("rasd")).trimmed() + field(c, *t, QStringLiteral("dkd")).trimmed());
        return true;
      });
  }
}

void ExportB::ledgerBalances() {
  State& s = *s_;
  const int kolscst = s.kolscst;
  const QDate jan1 = s.jan1;
  std::vector<Row>& rows = s.rows;
  auto common = [&](Row& r) { s.common(r); };
  const bool justiceMode = s.justiceMode;
  const QString ispol = s.ispol;
  if (!justiceMode) {
    const QString kg00 = paths::resolve(ispol + QStringLiteral("kg00.dbf"));
    if (QFile::exists(kg00)) {
      auto t = DbfTable::open(kg00, OpenMode::Shared);
      t->scan([&](const DbfRecord& b) {
        auto get = [&](const char* n) { return field(b, *t, QString::fromLatin1(n)); };
        const QString vo = get("vo").trimmed(), ndnk = get("ndnk"), bk = get("bk");
        // Besides the totals, entries whose account has four characters or fewer are left out.
        if (b.deleted() || vo == QStringLiteral("9") || ndnk.trimmed().size() <= 4 || ndnk.contains(u8("Итого")) ||
            bk.contains(u8("Всего")))
          return true;
        Row r(layoutOfB());
        codeByKind(r, vo, ndnk, bk, get("ved"), b.number(t->requireField(QStringLiteral("ost0"))), kolscst);
        common(r);
        // Set after `common`, which has put the form's INN here: ledger balances carry the
        // organisation's own.
        r["inn"] = shell::grinn.get();
        r["bchet"] = get("chet");
        r["nbank"] = get("nbank");
        // In this layout an opening balance is dated 1 January of the year; layout A leaves the
        // date of its ledger balances empty.
        r["dv"] = jan1;
        r["prik"] = prik(ndnk);
        zeroFill(r, "rasdr", "cst", "cstv", "st", kolscst);
        rows.push_back(std::move(r));
        return true;
      });
    }
  }

}

void ExportB::purposeBalances() {
  State& s = *s_;
  std::vector<Row>& rows = s.rows;
  auto common = [&](Row& r) { s.common(r); };
  const bool justiceMode = s.justiceMode;
  if (!justiceMode) {
    const QString path = tableOf(QStringLiteral("sdopkod"));
    if (QFile::exists(path)) {
      auto t = DbfTable::open(path, OpenMode::Shared);
      const int ost0 = t->fieldIndex(QStringLiteral("ost0"));
      if (ost0 >= 0)
        t->scan([&](const DbfRecord& c) {
          const Decimal ost = c.number(ost0);
          if (c.deleted() || ost.isZero()) return true;
          const QString rasdd = field(c, *t, QStringLiteral("rasdd"));
          Row r(layoutOfB());
          common(r);
          r["inn"] = shell::grinn.get();
          // The purpose balances stand on the credit of this account here, with the codes in the
          // credit fields.
          r["nk"] = QStringLiteral("120551000");
          r["rasdd1"] = chars(rasdd, 4);
          r["adm1"] = rasdd.left(3);
          r["dkd1"] = field(c, *t, QStringLiteral("dkd")).trimmed();
          r["dopkod"] = field(c, *t, QStringLiteral("dopkod"));
          r["gsum"] = ost;
          r["n_org"] = u8("Трансферты федеральные");
          r["prik"] = QStringLiteral("191");
          rows.push_back(std::move(r));
          return true;
        });
    }
  }

}

bool ExportB::statementBalances() {
  State& s = *s_;
  const Formot5& f = s.f;
  const int kolscst = s.kolscst;
  const QDate jan1 = s.jan1;
  const bool quarterEnd = s.quarterEnd, justiceMode = s.justiceMode;
  const QString ispol = s.ispol;
  const auto& orgs = s.orgs;
  std::vector<Row>& statement = s.statement;
  auto common = [&](Row& r) { s.common(r); };
  auto accountTaken = [&](const QString& key) { return s.accountTaken(key); };
  auto departmentName = [&](const QString& code, QString& into) { return s.departmentName(code, into); };
  auto sideNames = [&](Row& r) { s.sideNames(r); };
  {
    const QString ved00 = paths::resolve(ispol + QStringLiteral("ved00.dbf"));
    if (QFile::exists(ved00)) {
      auto t = DbfTable::open(ved00, OpenMode::Shared);
      const int fost = t->requireField(QStringLiteral("ost0"));
      const int fddog = t->fieldIndex(QStringLiteral("ddog"));
      bool undefined = false;
      t->scan([&](const DbfRecord& b) {
        // The scan ends at the first balance on 205 51 without additional classification, since
        // one is enough for the question. It is asked before any row is made.
        if (!b.deleted() && field(b, *t, QStringLiteral("ndnk")).contains(QStringLiteral("205 51")) &&
            field(b, *t, QStringLiteral("dkd")).trimmed().isEmpty())
          undefined = true;
        return !undefined;
      });
      if (undefined && !ui::interaction().confirm(u8("В остаткаx по ведомости по счету 120551000 не проставлена доп.классификация доxодов"),
                                                   u8("Продолжить экспорт данныx?"), false, ui::Icon::Question))
        return false;
      bool unnamed = false;
      // Runs in step with `statement`: both get one entry for every record that passes the tests,
      // so index `i` means the same row in both. Nothing may be added to `statement` until the
      // loop over the codes is done.
      std::vector<bool> codeless;                // of the rows, whose code is empty
      std::unordered_map<QString, QString> kinds;  // accounts of codeless rows: the first one's kind
      t->scan([&](const DbfRecord& b) {
        auto get = [&](const char* n) { return field(b, *t, QString::fromLatin1(n)); };
        const QString vo = get("vo").trimmed(), ndnk = get("ndnk"), bk = get("bk");
        const QString key = rtrim(get("nrs")) + QLatin1Char('|') + get("nomb").trimmed();
        // Remembers the accounts that have balances without a budget code, each with the kind of
        // its first such record. 401 30 is left out, since it may stand without a code.
        if (!b.deleted() && bk.trimmed().isEmpty() && !ndnk.trimmed().isEmpty() && accountTaken(key) &&
            !noBlanks(ndnk).contains(QStringLiteral("40130")))
          kinds.emplace(noBlanks(ndnk), vo);
        if (b.deleted() || vo == QStringLiteral("9") || ndnk.contains(u8("Итого")) || bk.contains(u8("Всего"))) return true;
        if (!accountTaken(key)) return true;
        codeless.push_back(bk.trimmed().isEmpty());
        const Decimal ost = b.number(fost);
        Row r(layoutOfB());
        codeByKind(r, vo, ndnk, bk, get("ved"), ost, kolscst);
        common(r);
        r["dv"] = jan1;
        const QString dkd = get("dkd");
        if (ost.sign() > 0) r["dkd"] = dkd;
        // On the credit side the additional classification is kept only for revenue rows, kind
        // "1"; on the debit side it is kept for all kinds.
        if (ost.sign() < 0 && vo == QStringLiteral("1")) r["dkd1"] = dkd;
        const QString name = get("korg").trimmed();
        r["n_org"] = name;
        if (ost.sign() > 0) r["n_org_d"] = name;
        if (ost.sign() < 0) r["n_org_k"] = name;
        r["ndog"] = get("ndog");
        if (fddog >= 0) r["ddog"] = b.get(fddog);
        r["prik"] = prik(ndnk);
        if (auto o = orgs.find(key); o != orgs.end()) {
          r["ved"] = o->second.ved;
          r["okato"] = o->second.okato;
        }
        // The sides' names are left blank here, while the common name gets a text saying that
        // there is none. The user is warned at a quarter's end, but the export goes on.
        if (name.isEmpty()) {
          r["n_org"] = u8("Нет наименования");
          unnamed = true;
        }
        statement.push_back(std::move(r));
        return true;
      });
      if (unnamed && quarterEnd)
        ui::interaction().message(u8("В остатках по ведомости найдено пустое наименование организации.Для формирования "
                                     "достоверных форм отчетности необходимо его исправить"),
                                  u8("Внимание!"), ui::Icon::Warning);
      // Rows without a code on an account that has such rows get nines by its first row's kind.
      const QString nines(17, QLatin1Char('9'));
      for (size_t i = 0; i < statement.size(); ++i) {
        // The nines keep a row without a code recognisable in the reports instead of leaving the
        // field empty. For a revenue account that is 17 nines in `rasdd`.
        if (!codeless[i]) continue;
        Row& r = statement[i];
        if (auto k = kinds.find(r.text("nd").trimmed()); k != kinds.end()) {
          if (k->second == QStringLiteral("1")) r["rasdd"] = nines;
          if (k->second == QStringLiteral("3")) r["ist"] = nines;
          if (k->second == QStringLiteral("2")) {
            r["rasdr"] = QStringLiteral("9999");
            r["cst"] = QString(kolscst, QLatin1Char('9'));
            r["cstv"] = QStringLiteral("999");
            r["st"] = QStringLiteral("999");
          }
        }
        if (auto k = kinds.find(r.text("nk").trimmed()); k != kinds.end()) {
          if (k->second == QStringLiteral("1")) r["rasdd1"] = nines;
          if (k->second == QStringLiteral("3")) r["ist1"] = nines;
        }
      }
      if (!kinds.empty() && quarterEnd)
        ui::interaction().message(u8("В остатках по ведомости найден пустой бюджетный код.Для формирования достоверных "
                                     "форм отчетности необходимо его исправить"),
                                  u8("Внимание!"), ui::Icon::Warning);
      // A justice organisation's balances are balanced on 1 401 30.
      if (justiceMode && !statement.empty()) {
        Decimal debit, credit;
        const Row* d = nullptr;
        const Row* c = nullptr;
        // `d` and `c` end on the last debit and the last credit row; the balancing rows take INN,
        // month and mark from them. A side without rows leaves its pointer null and gets no
        // balancing row.
        for (const Row& r : statement) {
          if (!r.text("nd").trimmed().isEmpty()) {
            debit += r.v[size_t(r.lay->ix("gsum"))].number();
            d = &r;
          }
          if (!r.text("nk").trimmed().isEmpty()) {
            credit += r.v[size_t(r.lay->ix("gsum"))].number();
            c = &r;
          }
        }
        // The new rows wait in a vector of their own because `d` and `c` point into `statement`,
        // and adding to it could move its rows.
        std::vector<Row> balancing;
        // Each total goes to the opposite side of 401 30. Debits of 100 and 50 and a credit of 30
        // give a credit row of 150 and a debit row of 30, so both sides come to 180.
        for (const auto& [from, account, sum] : {std::tuple{d, "nk", debit}, std::tuple{c, "nd", credit}}) {
          if (!from) continue;
          Row r(layoutOfB());
          for (const char* n : {"inn", "mes", "prik"}) r[n] = from->v[size_t(from->lay->ix(n))];
          r[account] = QStringLiteral("140130000");
          r["gsum"] = sum;
          balancing.push_back(std::move(r));
        }
        for (Row& r : balancing) statement.push_back(std::move(r));
      }
      // Names from the transfer codes, then the sides' names.
      QString name;
      for (Row& r : statement) {
        const QString nd = r.text("nd"), nk = r.text("nk");
        // Names a side after the department of its transfer code when the option is on and the
        // account is of one of the kinds listed. For "120551000" on the credit the kind is 205,
        // and the first three characters of `dkd1` are looked up.
        auto byCode = [&](bool on, const char* kinds, const QString& account, const char* code, const char* side) {
          if (!on || r.text(code).trimmed().isEmpty()) return;
          const QString k = kindOf(account);
          const bool match = QString::fromLatin1(kinds).split(QLatin1Char(',')).contains(k);
          if (match && departmentName(r.text(code), name)) {
            r["n_org"] = name;
            r[side] = name;
          }
        };
        // The order matters for the common name: the debit side is tried after the credit side, so
        // where both find a department the debit's stays in `n_org`. `sideNames` comes last and
        // fills only what is still blank.
        byCode(f.namesIn == 1, "205,303", nk, "dkd1", "n_org_k");
        byCode(f.namesIn == 1, "205,303", nd, "dkd", "n_org_d");
        byCode(f.namesOut == 1, "206", nk, "dkd1", "n_org_k");
        byCode(f.namesOut == 1, "206", nd, "dkd", "n_org_d");
        sideNames(r);
      }
    }
  }

  return true;
}

bool ExportB::postings() {
  State& s = *s_;
  // Has to be loaded before the first `gather`, which translates the bank numbers.
  s.banks = lookup(QStringLiteral("bspbank"), "nomb", "tofk");
  // The table is opened just for the widths of its fields, which the packing of the balance rows
  // below already needs.
  s.fields = [&] {
    auto td01 = DbfTable::open(tableOf(QStringLiteral("td01")), OpenMode::Shared);
    return fieldsOfLayout(layoutOfB(), td01->fields());
  }();
  // These balances are grouped ahead of the postings, so a posting that falls into the same group
  // puts its own tail over theirs.
  for (Row& r : s.rows) {
    s.gather(r);
    s.group(std::move(r));
  }
  s.rows.clear();
  const Formot5& f = s.f;
  const int kolscst = s.kolscst;
  const bool quarterEnd = s.quarterEnd;
  const auto& orgs = s.orgs;
  const auto& fields = s.fields;
  const Layout& lb = layoutOfB();
  const std::vector<int> &keyFields = s.keyFields, &tailFields = s.tailFields, &innFields = s.innFields, &vbField = s.vbField,
                         &codedFields = s.codedFields, &nameFields = s.nameFields, &bankFields = s.bankFields,
                         &placeFields = s.placeFields, &lastFields = s.lastFields;
  auto& cash = s.cash;
  std::string& key = s.key;
  using Packed = State::Packed;
  auto common = [&](Row& r) { s.common(r); };
  auto accountTaken = [&](const QString& k) { return s.accountTaken(k); };
  auto departmentName = [&](const QString& code, QString& into) { return s.departmentName(code, into); };
  auto sideNames = [&](Row& r) { s.sideNames(r); };
  auto gather = [&](Row& r) { s.gather(r); };
  auto add = [&](const std::string& k, std::string_view t, const Decimal& sum) { s.add(k, t, sum); };
  const int year = shell::grgod.get().toInt();
  const bool noTransit = shell::vvvkar.get() == 1;
  const auto tsp12 = lookup(QStringLiteral("tsp12"), "cst", "im");
  {
    auto td01 = DbfTable::open(tableOf(QStringLiteral("td01")), OpenMode::Shared);
    Columns cols(*td01);
    const int dv = td01->requireField(QStringLiteral("dv")), fsum = td01->requireField(QStringLiteral("sumst"));
    const int total = std::max(1, static_cast<int>(td01->recordCount()));
    auto progress = ui::interaction().progress(u8("Экспорт данных в отчётные формы"), u8("Проводки"), total, true);
    bool cancelled = false, unconverted = false;
    int seen = 0;
    // Unidentified receipts not yet converted: a negative posting holding the code's characters
    // 4 to 20 in a revenue code, asked about at a quarter's end.
    const QString unidentified = quarterEnd ? chars(docreports::unidentifiedCode(), 4, 17).trimmed() : QString();
    // A posting's row is its counterparty's account and coded fields put through the rules once
    // for each new value of their bytes; its copied fields and its amount come as they stand.
    const int sumScale = td01->field(fsum).decimals, before = raw::dateKey(f.dmg1);
    const int fdd0 = td01->requireField(QStringLiteral("dd0")), fddog = td01->fieldIndex(QStringLiteral("ddog"));
    auto slice = [&](const char* name) {
      const int i = td01->fieldIndex(QString::fromLatin1(name));
      return i < 0 ? raw::Slice{} : raw::slice(*td01, i);
    };
    const raw::Slice snrs = slice("nrs"), snomb = slice("nomb"), snd = slice("nd"), snk = slice("nk"), snd0 = slice("nd0"),
                     sndog = slice("ndog");
    // The posting's document number is packed by hand below and has to be cut to the width of the
    // file's field, as `packFields` would do.
    const size_t nd0Width = size_t(fields[size_t(lb.ix("nd0"))].width);
    const std::vector<raw::Slice> codedOf =
        runsOf(*td01, {"nd", "nk", "rk", "rk1", "rasdr", "rasdr1", "dkd", "dkd1", "dkdr", "dkdr1", "dopkod", "rasddr", "rasddr1",
                       "pri", "nbank", "chet", "rasdd", "rasdd1", "ist", "ist1", "cst", "cst1", "st", "st1", "cstv", "cstv1",
                       "pvid", "pvid1"});
    // A posting's coded fields put through the rules: the row before its counterparty is in it,
    // and its packed pieces.
    struct Coded {
      uint32_t n;
      // Kept as it was before `gather`, because `namesOf` runs `sideNames` and then `gather` on a
      // copy of it.
      Row row;
      std::string inn, coded, bank, last, tail;
    };
    raw::BytesMap<Coded> codedAt;
    struct Account {
      bool taken, exported;  // exported: a known counterparty whose inn1 is not "-"
      uint32_t n;
      // Points into `orgs`, which does not change during the scan. Null for an unknown
      // counterparty, but then `exported` is false and the pointer is not used.
      const Org* org;
      std::string vb, place;
    };
    raw::BytesMap<Account> accounts;
    std::unordered_map<uint64_t, uint32_t> namesAt;  // the names by coded entry and counterparty
    Interned names;
    std::string bytes, squeezed;
    // An account's bytes without blanks.
    auto noBlanksOf = [&](std::string_view b) -> std::string_view {
      squeezed.clear();
      for (char c : b)
        if (c != ' ') squeezed.push_back(c);
      return squeezed;
    };
    // Cash means 210 03 anywhere in the account, or 201 in characters 2 to 4. An empty account is
    // ruled out first, because a cut from position 1 needs at least one character.
    auto isCash = [&](std::string_view b) {
      const std::string_view a = noBlanksOf(b);
      return a.find("21003") != std::string_view::npos || (!a.empty() && a.substr(1, 3) == "201");
    };
    // Writes the date as eight digits, or as an empty field for 0, exactly as `packFields` packs a
    // date. Hand-made and row-made keys can therefore meet in one group.
    auto packDate = [&](std::string& out, int d) {
      char text[16];
      const int n = d == 0 ? 0 : std::snprintf(text, sizeof text, "%08d", d);
      packBytes(out, std::string_view(text, size_t(n)));
    };
    // Cash on 17 and 18: both rows carry the other side's codes, on the debit code fields.
    auto cashRows = [&](const DbfRecord& p, const char* sfx, const Decimal& sum, const QDate& d) {
      // `sfx` names the side opposite the cash. A cash debit of 500 gives +500 on 117 and -500 on
      // 118; for a cash credit the caller passes the amount negated, which turns the two signs
      // round.
      const std::string s(sfx);
      for (const char* acc : {"117", "118"}) {
        Row r(layoutOfB());
        common(r);
        r["nd"] = QString::fromLatin1(acc);
        r["gsum"] = acc[2] == '7' ? sum : -sum;
        const QString rev = cols(p, ("rasdd" + s).c_str()), src = cols(p, ("ist" + s).c_str());
        r["rasdd"] = rev.trimmed().isEmpty() ? QString() : chars(rev, 4, 17);
        r["ist"] = src.trimmed().isEmpty() ? QString() : chars(src, 4, 17);
        r["rasdr"] = cols(p, ("rasdr" + s).c_str());
        r["cst"] = cols(p, ("cst" + s).c_str());
        r["cstv"] = cols(p, ("cstv" + s).c_str());
        r["st"] = cols(p, ("st" + s).c_str());
        r["nd0"] = cols(p, "nd0").trimmed();
        r["dd0"] = p.get(td01->requireField(QStringLiteral("dd0")));
        r["bchet"] = cols(p, "chet");
        r["nbank"] = cols(p, "nbank");
        r["ndog"] = cols(p, "ndog");
        r["ddog"] = td01->fieldIndex(QStringLiteral("ddog")) >= 0 ? p.get(td01->fieldIndex(QStringLiteral("ddog"))) : Value();
        r["dv"] = d;
        r["dopkod"] = cols(p, "dopkod");
        r["prik"] = QStringLiteral("191");
        const Decimal amount = r["gsum"].number();
        if (amount.isZero()) continue;
        // Packed at once and kept aside, since cash rows are grouped only in `write`, behind the
        // statement balances. They do not pass through `gather`, so `nbank` keeps the number from
        // the posting.
        Packed c{{}, {}, amount};
        packFields(c.key, r, keyFields, fields);
        packFields(c.tail, r, tailFields, fields);
        cash.push_back(std::move(c));
      }
    };
    auto codedRow = [&](const DbfRecord& p) {
      const QString nd = noBlanks(cols(p, "nd")), nk = noBlanks(cols(p, "nk"));
      Row r = toB(postingRow(p, *td01, cols, kolscst, tsp12));

      common(r);
      const QString pri = cols(p, "pri").trimmed();
      r["nd0"] = cols(p, "nd0").trimmed();
      r["ndog"] = cols(p, "ndog");
      if (td01->fieldIndex(QStringLiteral("ddog")) >= 0) r["ddog"] = p.get(td01->fieldIndex(QStringLiteral("ddog")));
      if (pri == u8("п")) r["col_p1"] = u8("п");
      if (pri == u8("д")) r["bo_next"] = QStringLiteral("+");
      // Taken from the debit account here, over the value `postingRow` made from the credit
      // account for layout A.
      r["prik"] = prik(cols(p, "nd"));
      r["grbs"] = QString();
      r["grbs1"] = QString();
      // On 303 05 the additional classification is cleared, so such postings are not split by it
      // and find no department through it. It stays when the revenue code of either side begins
      // with 218 or 219.
      if (nd.contains(QStringLiteral("30305")) || nk.contains(QStringLiteral("30305"))) {
        const QString a = cols(p, "rasdd").left(3), b = cols(p, "rasdd1").left(3);
        const bool kept = a == QStringLiteral("219") || a == QStringLiteral("218") || b == QStringLiteral("219") || b == QStringLiteral("218");
        if (!kept) {
          r["dkd"] = QString();
          r["dkd1"] = QString();
        }
      }
      // The entry serves all postings with the same codes, so it must not carry the counterparty
      // of the first one.
      r.orgKey.clear();
      // The row is copied into the entry before `gather` changes it; the pieces packed below are
      // taken from the changed one.
      Coded c{uint32_t(codedAt.size()), r, {}, {}, {}, {}, {}};
      gather(r);
      packFields(c.inn, r, innFields, fields);
      packFields(c.coded, r, codedFields, fields);
      packFields(c.bank, r, bankFields, fields);
      packFields(c.last, r, lastFields, fields);
      packFields(c.tail, r, tailFields, fields);
      return c;
    };
    // The names of a posting's row from its coded row and its counterparty.
    auto namesOf = [&](const Row& coded, const Org& o) {
      Row r = coded;
      // The short name is preferred here, the full one being used only where there is no short
      // one.
      r["n_org"] = !o.korg.isEmpty() ? o.korg : o.org;
      QString name;
      // Department names replace the counterparty's. Both options write to the same fields, and
      // the one for `dkdr` runs second, so it wins where both find a name.
      if (f.namesIn == 1) {
        if (!r.text("dkd1").trimmed().isEmpty() && departmentName(r.text("dkd1"), name)) {
          r["n_org"] = name;
          r["n_org_k"] = name;
        }
        if (!r.text("dkd").trimmed().isEmpty() && departmentName(r.text("dkd"), name)) r["n_org_d"] = name;
      }
      if (f.namesOut == 1) {
        if (!r.text("dkdr1").trimmed().isEmpty() && departmentName(r.text("dkdr1"), name)) {
          r["n_org"] = name;
          r["n_org_k"] = name;
        }
        if (!r.text("dkdr").trimmed().isEmpty() && departmentName(r.text("dkdr"), name)) r["n_org_d"] = name;
      }
      sideNames(r);
      gather(r);
      std::string packed;
      packFields(packed, r, nameFields, fields);
      return names.of(packed);
    };
    td01->scan([&](const DbfRecord& p) {
      if (++seen % 2000 == 0 && (!progress->step(seen) || progress->cancelled())) {
        cancelled = true;
        return false;
      }
      if (p.deleted()) return true;
      const Decimal sum = Decimal::fromRaw(raw::units(p, fsum), sumScale);
      // Stands ahead of the filters by date and account, so any undeleted negative posting on such
      // a code counts. Once one is found the test is skipped.
      if (!unidentified.isEmpty() && !unconverted && sum.sign() < 0 &&
          (cols(p, "rasdd").contains(unidentified) || cols(p, "rasdd1").contains(unidentified)))
        unconverted = true;
      const int dk = raw::dateKey(p, dv);
      if (dk == 0 || dk >= before) return true;
      // The raw bytes of the two account fields are the cache key, so the organisation is looked
      // up and its fields are packed once per account.
      bytes.clear();
      raw::append(bytes, p, snrs);
      raw::append(bytes, p, snomb);
      auto account = accounts.find(bytes);
      if (account == accounts.end()) {
        const QString key = rtrim(cols(p, "nrs")) + QLatin1Char('|') + cols(p, "nomb").trimmed();
        auto o = orgs.find(key);
        Account a{accountTaken(key), o != orgs.end() && o->second.inn1 != QStringLiteral("-"), uint32_t(accounts.size()),
                  o == orgs.end() ? nullptr : &o->second, {}, {}};
        if (a.org) {
          Row r(layoutOfB());
          r["v_b"] = a.org->krn;
          r["ved"] = a.org->ved;
          r["okato"] = a.org->okato;
          packFields(a.vb, r, vbField, fields);
          packFields(a.place, r, placeFields, fields);
        }
        account = accounts.emplace(bytes, std::move(a)).first;
      }
      if (!account->second.taken) return true;
      const bool cashD = isCash(raw::bytes(p, snd)), cashK = isCash(raw::bytes(p, snk));
      // Cash rows are made before the test of the year, so postings of earlier years give them
      // too. Only the posting's own row is limited to the report year.
      if (cashD || cashK) {
        const QDate d = p.date(dv);
        if (cashD) cashRows(p, "1", sum, d);
        if (cashK) cashRows(p, "", -sum, d);
      }

      if (dk / 10000 != year) return true;
      if (noTransit) {
        const std::string_view a = noBlanksOf(raw::bytes(p, snk));
        if (!a.empty() && a.substr(1, 8) == "40201900") return true;
      }
      // Counterparties that are unknown, or marked "-" in `inn1`, give no row of their own, though
      // their cash rows have been made above.
      if (!account->second.exported || sum.isZero()) return true;
      bytes.clear();
      for (const raw::Slice& s : codedOf) raw::append(bytes, p, s);
      auto c = codedAt.find(bytes);
      if (c == codedAt.end()) c = codedAt.emplace(bytes, codedRow(p)).first;
      const Account& o = account->second;
      const uint64_t pair = (uint64_t(c->second.n) << 32) | o.n;
      auto n = namesAt.find(pair);
      if (n == namesAt.end()) n = namesAt.emplace(pair, namesOf(c->second.row, *o.org)).first;
      key.clear();
      // The pieces must follow one another exactly as `keyFields` lists them, because `write`
      // unpacks the key by that list. A piece left out or swapped would shift all fields behind
      // it.
      key.append(c->second.inn).append(o.vb).append(c->second.coded).append(names[n->second]);
      std::string_view nd0 = raw::bytes(p, snd0);
      // The same characters that trimming a text takes off, the no-break space of cp1251 among
      // them. The number then packs like the trimmed one of the rows made through `packFields`.
      auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == '\xA0'; };
      while (!nd0.empty() && space(nd0.front())) nd0.remove_prefix(1);
      while (!nd0.empty() && space(nd0.back())) nd0.remove_suffix(1);
      packBytes(key, nd0.substr(0, nd0Width));
      packDate(key, raw::dateKey(p, fdd0));
      packBytes(key, raw::bytes(p, sndog));
      packDate(key, fddog < 0 ? 0 : raw::dateKey(p, fddog));
      key.append(c->second.bank);
      packDate(key, dk);
      key.append(o.place).append(c->second.last);
      add(key, c->second.tail, sum);
      return true;
    });
    progress->finish();
    if (cancelled) return false;
    // Asked after the scan, when the progress is closed. A "no" ends the export before anything is
    // written.
    if (unconverted && !ui::interaction().confirm(u8("В форме \"КНИГИ И ВЕДОМОСТИ\" на вкладке \"ЖУРНАЛЫ\" не выполнено "
                                                      "преобразование невыясненных поступлений\nПродолжить экспорт данных?"),
                                                   u8("Внимание!"), false))
      return false;
  }

  return true;
}

bool ExportB::write() {
  State& s = *s_;
  for (Row& r : s.statement) {
    s.gather(r);
    s.group(std::move(r));
  }
  s.statement.clear();
  // The cash rows come last, so in a group shared with other rows their tail is the one that
  // stays.
  for (const State::Packed& c : s.cash) s.add(c.key, c.tail, c.sum);
  s.cash.clear();
  std::vector<Row> ungrouped;
  // The ordinary closing rows are left out in justice mode, where only the closing rows of the
  // justice order are written. Neither kind is grouped.
  if (!s.justiceMode)
    for (const Row& a : s.closingA) {
      Row r = toB(a);
      r["inn"] = shell::grinn.get();
      r["korg"] = s.korg40;
      ungrouped.push_back(std::move(r));
    }
  for (Row& r : s.justiceClosing) ungrouped.push_back(std::move(r));
  const QString& target = s.target;
  const auto& fields = s.fields;
  const auto& groups = s.groups;
  const std::vector<int> &keyFields = s.keyFields, &tailFields = s.tailFields;
  const Layout& lb = layoutOfB();
  QDir().mkpath(QFileInfo(target).absolutePath());
  const QString tmp = fileops::createUnique(QFileInfo(target).absolutePath() + QStringLiteral("/~rex"), QStringLiteral(".dbf"));
  const int fnd = lb.ix("nd"), fnk = lb.ix("nk"), fgsum = lb.ix("gsum");
  // These fields stand in the layout but are emptied in the grouped rows, whatever the tails
  // brought along.
  const int cleared[] = {lb.ix("grbs"), lb.ix("grbs1"), lb.ix("col_p"), lb.ix("rasd769")};
  auto progress = ui::interaction().progress(u8("Экспорт данных в отчётные формы"), u8("Запись файла"),
                                             std::max(1, static_cast<int>(groups.size())), true);
  struct Cancelled {};
  try {
    replaceWhole(target, tmp, fields, [&](DbfTable& out) {
      std::vector<DbfRecord> batch;
      for (size_t g = 0; g < groups.size(); ++g) {
        DbfRecord rec = out.blank();
        unpackFields(rec, keyFields, *groups[g].key, fields);
        unpackFields(rec, tailFields, groups[g].tail, fields);
        // As in layout A, the sum is rounded once, after everything is added up.
        const Decimal s = groups[g].sum.round(2);
        if (!s.toField(16, 2))
          throw Error(u8("Сумма не помещается в поле gsum: счета ") + rec.text(fnd).trimmed() + QLatin1Char('/') +
                      rec.text(fnk).trimmed() + QStringLiteral(", сумма ") + s.toString());
        rec.set(fgsum, s);
        for (int i : cleared) rec.set(i, QString());
        batch.push_back(std::move(rec));
        if (batch.size() == 1000) {
          out.append(batch);
          batch.clear();
          if (!progress->step(static_cast<int>(g)) || progress->cancelled()) throw Cancelled{};
        }
      }
      for (const Row& r : ungrouped) {
        batch.push_back(recordOf(r, out));
      }
      out.append(batch);
    });
  } catch (const Cancelled&) {
    progress->finish();
    return false;
  }
  progress->finish();
  // Runs only on a complete file: the writing has returned and the progress is closed. A cancelled
  // export does not get here.
  checksAfterExport(target);
  return true;
}

namespace {
// "field=value" of the named fields of each row, joined by "|".
QStringList shownRows(const std::vector<Row>& rows, std::initializer_list<const char*> names) {
  QStringList out;
  for (const Row& r : rows) {
    QStringList f;
    for (const char* n : names) {
      const Value& v = r.v[size_t(r.lay->ix(n))];
      f << QString::fromLatin1(n) + QLatin1Char('=') + (v.isNumber() ? v.number().toString() : v.text().trimmed());
    }
    out << f.join(QLatin1Char('|'));
  }
  return out;
}
}  // namespace

// Shows the ledger and purpose balances until `postings` groups and clears them.
QStringList ExportB::balanceRows(std::initializer_list<const char*> names) const { return shownRows(s_->rows, names); }
// Filled by `statementBalances` and emptied by `write`, so it has to be asked between the two.
QStringList ExportB::statementRows(std::initializer_list<const char*> names) const { return shownRows(s_->statement, names); }
// Complete only after `write` has added the statement balances and the cash rows.
size_t ExportB::groupCount() const { return s_->groups.size(); }
bool ExportB::justiceMode() const { return s_->justiceMode; }

ExportResult exportB(const Formot5& f) {
  ExportB e(f);
  // The order is fixed: `lookups` fills the names and dates the balances need, the justice group
  // decides which accounts are taken, and `postings` loads the banks and the field list that
  // `write` relies on. The `||` ends the run at the first step that returns false.
  if (!e.checkInn() || !e.ledgerClosing() || !e.justiceGroup()) return ExportResult::Stopped;
  e.lookups();
  e.ledgerBalances();
  e.purposeBalances();
  if (!e.statementBalances() || !e.postings() || !e.write()) return ExportResult::Stopped;
  return ExportResult::Written;
}

ExportResult exportFile(const Formot5& f) {
  if (shell::vidbud.get() == QStringLiteral("1")) return exportA(f);
  return exportB(f);
}

void exportButton(const Formot5& f) {
  const QString stored = exportPath(f);
  bool written = false;
  try {
    // The earlier file goes once the press has confirmed the export; the new one is swapped in.
    const QString real = paths::resolve(stored);
    // With the earlier file gone, a file at this path afterwards can only be the new one, which
    // the test in the next line counts on. After a stopped export there is no file left.
    if (QFile::exists(real)) QFile::remove(real);
    written = exportFile(f) == ExportResult::Written && QFile::exists(real);
  } catch (const Error& e) {
    // An `Error` is shown with its text, and then the message that no file was made follows, as
    // `written` is still false.
    ui::interaction().message(e.message(), u8("Ошибка"), ui::Icon::Critical);
  }
  const bool body = shell::vidbud.get() == QStringLiteral("1");
  if (written)
    ui::interaction().message(u8(body ? kWritten : "Сформирован файл из базы ГРБС    ") + paths::shown(stored), QString());
  else
    ui::interaction().message(u8(kNotWritten) + paths::shown(stored), QString());
}

// ---------------------------------------------------------------------------------------------
// The start of the product.

QString productProgram(int year, int fieldCount, const QString& month, int kind, const QString& folder) {
  auto yy = [](int y) { return QStringLiteral("rexa%1.exe").arg(y % 100, 2, 10, QLatin1Char('0')); };
  // For these years the program carries the year's last two digits: 2015 gives "rexa15.exe". If it
  // is not installed, the name of the year before is returned without looking for it;
  // `startProduct` tests whether that one exists.
  if (year >= 2012 && fieldCount > 10) {
    const QString own = yy(year);
    if (QFileInfo::exists(paths::resolveIn(folder, own))) return own;
    return yy(year - 1);
  }
  // Reached for 2011, and for 2012 when the container's table has fewer than ten fields or is not
  // there.
  if (year > 2010 && fieldCount < 10) return QStringLiteral("rexa11.exe");
  if ((month == QStringLiteral("12") && year == 2007 && kind == 2) || year > 2007) return QStringLiteral("rexat72.exe");
  return QStringLiteral("rexat.exe");
}

namespace {

// The budget folder handed to the product.
QString budgetFolder() {
  // The first condition that fits decides, and only one change is made. Without the settings of
  // the first branch, "C:\B\4_GRMR\" becomes "C:\B\3_MR\" and "C:\B\2_GRBS\" becomes "C:\B\".
  QString p = shell::puth.get();
  if (shell::vidbud.get() == QStringLiteral("1") && shell::vvvbud.get() == 1)
    p.remove(QStringLiteral("3_MR\\"));
  else if (p.contains(QStringLiteral("4_GRMR")))
    p.replace(QStringLiteral("4_GRMR"), QStringLiteral("3_MR"));
  else
    p.remove(QStringLiteral("2_GRBS\\"));
  return p.trimmed();
}

QString containerFolder(const QString& obzor1) {
  // Only the file name is removed, so the separator stays: "C:\N_REX2007\REXBASE.DBC" gives
  // "C:\N_REX2007\". The capitals are needed for the name to be found.
  QString c = upperContainer(obzor1);
  return c.remove(QString::fromLatin1(kContainer));
}

}  // namespace

QStringList productArguments(const Formot5& f) {
  // Two arguments, each a value and a folder joined by "*": the INN with the folder of the
  // container, and the month with the folder of the budget. For December the second begins with
  // "12*".
  const QString inn = shell::vidbud.get() == QStringLiteral("1") ? shell::grinn.get().trimmed() : f.inn.trimmed();
  return {inn + QLatin1Char('*') + containerFolder(f.obzor1), shell::grmes.get() + QLatin1Char('*') + budgetFolder()};
}

bool startProduct(const Formot5& f) {
  // Shows the reason and returns false, so a failed test can end the start in one statement.
  auto refuse = [](const QString& text) {
    ui::interaction().message(text, u8("Возврат"), ui::Icon::Warning);
    return false;
  };
  if (shell::vidbud.get() != QStringLiteral("1") && !innOfDigits(f.inn)) return refuse(u8(kInnNotDigits));
  if (f.obzor1.trimmed().isEmpty() || !f.obzor1.toUpper().contains(QString::fromLatin1(kContainer)))
    return refuse(u8("Выберите базу отчетности"));
  const int year = shell::grgod.get().toInt();
  const QString month = shell::grmes.get();
  const QString containerDir = containerFolder(f.obzor1);
  // A field count stands for the edition of the base. Years after 2012 get 100 and years before
  // get 0 without opening anything; only for 2012 is the table of the container counted, and a
  // missing table leaves 0.
  int count = year > 2012 ? 100 : 0;
  if (year == 2012) {
    const QString ras = paths::resolve(containerDir + QStringLiteral("ras_cl.dbf"));
    if (QFileInfo::exists(ras)) count = DbfTable::open(ras, OpenMode::ReadOnly)->fieldCount();
  }
  const QString product = productFolder(f.obzor);
  const QString productReal = paths::resolve(product);
  const QString exe = productProgram(year, count, month, f.kind, productReal);
  if ((month == QStringLiteral("12") && year == 2007 && f.kind == 2) || year > 2007) {
    if (!QFileInfo::exists(paths::resolve(f.obzor1)))
      return refuse(u8("Не создана база для годового отчета. Установите обновление для ПП \"Тарнель\"       "));
  }
  const QString exeStored = product + exe;
  const QString exeReal = paths::resolveIn(productReal, exe);
  if (!QFileInfo::exists(exeReal)) return refuse(u8("Нет файла ") + paths::shown(exeStored));

  // The program itself, or the runner the installation names for the product's programs.
  const QStringList args = productArguments(f);
  const QString runner = shell::settings::value(QStringLiteral("programs"), QStringLiteral("tarnel")).trimmed();
  QProcess p;
  // With a runner set, the runner is the program and the real path of the executable becomes its
  // first argument, ahead of the two others.
  p.setProgram(runner.isEmpty() ? exeReal : runner);
  p.setArguments(runner.isEmpty() ? args : QStringList{exeReal} + args);
  p.setWorkingDirectory(productReal);
  // The program gets an empty input, so it cannot wait for something typed in the terminal of this
  // one.
  p.setStandardInputFile(QProcess::nullDevice());
  // Comes before the start, so that the session holds no tables open while the other program works
  // in the same folders.
  shell::WorkAreas::session().closeAll();
  ui::interaction().wait(u8("Работает программа ") + exe + QStringLiteral("..."), 0, true);
  p.start();
  // Waits without a time limit and returns false only if the program could not be started.
  if (!p.waitForStarted(-1)) return refuse(u8("Программа не запускается: ") + paths::shown(exeStored));
  // Holds the function until the program has ended. Its exit code is not looked at: true means
  // that it was started and has finished.
  waitForExit(p);
  return true;
}

}  // namespace orve::exchange
