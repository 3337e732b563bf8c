// The credits form's opening and closing steps over the tables (see frame.h).
#include "debtbook/frame.h"

#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <algorithm>
#include <map>
#include <set>

#include "debtbook/contracts.h"
#include "debtbook/formvars.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/engine/container.h"
#include "platform/engine/tags.h"
#include "platform/mem/memfile.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "refdata/mprdog.h"
#include "shell/areas.h"
#include "shell/roles.h"
#include "shell/state.h"

namespace orve::debtbook {

namespace {

// Indexed by the report month minus 1 and gives the name of the month after it, in the case that
// follows "На 1". Index 11, December, therefore holds January.
const char* const kNextMonth[] = {"февраля", "марта",    "апреля",  "мая",     "июня",    "июля",
                                  "августа", "сентября", "октября", "ноября", "декабря", "января"};

// Counts the calls of obnovlenieKd(), including those whose update failed.
int g_updates = 0;

QString real(const QString& folder, const QString& name) {
  return paths::resolve(paths::joinStored(folder, name));
}

// True when the folder (stored or real path) holds `name`, in any case.
bool folderHolds(const QString& folder, const QString& name) {
  // A blank folder means none was chosen; it answers false before any path is resolved.
  if (folder.trimmed().isEmpty()) return false;
  try {
    const QString dir = paths::resolve(folder.trimmed());
    return QFileInfo(paths::resolveIn(dir, name)).isFile();
  } catch (const Error&) {
    return false;  // a folder outside the installation holds nothing for us
  }
}

// Copies the restored value of `name` when the store holds one of the same type.
void takeOption(const VarStore& read, const QString& name) {
  // Only a name already present in the shared store, with the same type, is taken over. The caller
  // must therefore set the defaults first; a name unknown to the store or a value of another type
  // is passed over silently.
  if (!read.has(name)) return;
  const Value v = read.get(name);
  const std::optional<Value> now = VarStore::global().find(name);
  if (!now || now->type() != v.type()) return;
  // A text longer than 254 characters is refused, and the default stays.
  if (v.isText() && v.text().size() > 254) return;
  VarStore::global().set(name, v);
}

}  // namespace

void formDefaults() {
  kdr = QDate();
  prub = QStringLiteral("руб.");
  drub = 1;
  vsp1 = 2;
  svf = QStringLiteral("9 999 999 999 999.99");
  pfil = 1;
  const QString blank(1, QLatin1Char(' '));
  rasdsv = blank;
  purasd = blank;
  rasdss = blank;
  rasdkr = QString();
  // The loop goes over pointers so that the shared variables themselves are assigned, not copies
  // of them.
  for (Var<QString>* v : {&zagv2, &zagv3, &zagv, &zag0, &zagpe}) *v = QString();
  iscl_exl = QStringLiteral("PR ");
  u231 = QStringLiteral("231");
  pekl = 0;
  for (Var<int>* v : {&pacti1, &pacti2, &pacti3, &pacti4}) *v = 1;
  prsvet = 0;
  // The other working values of the pages.
  VarStore& s = VarStore::global();
  // The names from here on have no typed variable in formvars.h, so they are put into the store by
  // name. The type of the Value given here (number, text or date) is the type they start with.
  for (const char* n : {"peren", "poexl", "peimp", "priz", "cont1", "cont4", "osh", "prpr", "ps0", "ps1", "ps2", "ps3", "ps4"})
    s.set(QString::fromLatin1(n), Value(0));
  for (const char* n : {"imsel", "rr1", "rr2", "rskorg", "rndog", "zagv30", "zagv20", "zagv1"})
    s.set(QString::fromLatin1(n), Value(QString()));
  s.set(QStringLiteral("rddog"), Value(QDate()));
  s.set(QStringLiteral("bcra"), Value(1));
  s.set(QStringLiteral("cpri"), Value(1));
}

bool creditsViewer() { return shell::roles::creditsViewerRole(shell::grparol.get()); }
bool regionCentre() { return shell::vvvbud.get() == 1 && shell::vvvobf.get() == 1; }

// The last day of the month, found as the first day plus one month minus one day, so leap years
// need no case of their own: 2024 and 2 give 1 March less a day, 29.02.2024. A month outside 1 to
// 12 gives a null date.
QDate reportDate(int year, int month) {
  if (month < 1 || month > 12) return {};
  return QDate(year, month, 1).addMonths(1).addDays(-1);
}

// The phrase names the first day of the month after the report month. Month 3 of 2024 gives "На 1
// апреля 2024 г."; month 12 of 2024 moves into the next year and gives "На 1 января 2025 г.". A
// month outside 1 to 12 gives an empty string.
QString monthCaption(int month, int year) {
  if (month < 1 || month > 12) return {};
  return QStringLiteral("На 1 ") + QString::fromUtf8(kNextMonth[month - 1]) + u' ' +
         QString::number(month == 12 ? year + 1 : year) + QStringLiteral(" г.");
}

// The spaces at both ends belong to the title: 31 March 2024 gives " На 31/03/2024 г. ".
QString reportDateTitle(const QDate& d) {
  return QStringLiteral(" На ") + d.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" г. ");
}

// Sets the date and the three texts derived from it together, so they cannot disagree; changing
// dat2dk alone would leave m2, m3 and zagv0 at the former date. The month is padded to two digits,
// "03" for March.
void setReportDate(const QDate& d) {
  dat2dk = d;
  m2 = QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0'));
  // The as-of phrase names the working year, whatever year the date has.
  const int year = shell::grgod.get().trimmed().toInt();
  // A working year that is empty or not a number converts to 0, and the year of the date is used
  // instead. With working year 2024, a date of 31.12.2023 gives "На 1 января 2025 г.".
  m3 = monthCaption(d.month(), year > 0 ? year : d.year());
  zagv0 = reportDateTitle(d);
}

// Only 2005 sets the flags; every other year returns the structure with its initial values. May
// 2005 sets neither flag to true, June only show119, July and later both.
Year2005 year2005(int year, int month) {
  Year2005 r;
  if (year == 2005) {
    r.show119 = month >= 6;
    r.carryOver = month >= 7;
  }
  return r;
}

QString dbFile(const QString& name) { return real(shell::puth.get(), name); }
// The name is joined in the stored form, with a backslash; real() turns the whole into a path the
// system can open.
QString ispolFile(const QString& name) { return real(shell::puth.get(), QStringLiteral("ispol\\") + name); }
QString stationFile(const QString& name) { return real(shell::dfoxus.get(), name); }

std::vector<DbfField> ustdolgFields() {
  return {DbfField::C(QStringLiteral("ndnk"), 14), DbfField::C(QStringLiteral("prnal"), 1),
          DbfField::C(QStringLiteral("rasd"), 1),  DbfField::C(QStringLiteral("podrasd"), 1),
          DbfField::C(QStringLiteral("vo"), 1),    DbfField::C(QStringLiteral("im"), 254)};
}

// Returns true only when this call created the table. The new table has no rows, since the filling
// callback does nothing, and an existing one is left as it is.
bool ensureUstdolg() {
  const QString path = ispolFile(QStringLiteral("ustdolg.dbf"));
  if (QFile::exists(path)) return false;
  // Built aside and renamed, so a second workstation opening the form at once, or a killed
  // one, never leaves half a header under the name.
  replaceWhole(path, path + QStringLiteral(".new$"), ustdolgFields(), [](DbfTable&) {});
  return true;
}

// Removes the spaces inside the account numbers of a table and returns how many rows changed. The
// first row with a non-blank number decides for the whole file: if its second character is a
// space, as in "4 0 1", all rows are gone through; otherwise nothing is written and the result is
// 0.
int normaliseAccounts(const QString& path) {
  if (!QFile::exists(path)) return 0;
  auto t = DbfTable::open(path, OpenMode::Shared);
  const int ndnk = t->requireField(QStringLiteral("ndnk"));
  bool spaced = false, decided = false;
  // Returning true moves on to the next row, false ends the scan, so reading stops at the first
  // non-blank number.
  t->scan([&](const DbfRecord& r) {
    const QString a = r.text(ndnk);
    if (a.trimmed().isEmpty()) return true;
    spaced = a.size() > 1 && a.at(1) == u' ';
    decided = true;
    return false;
  });
  if (!decided || !spaced) return 0;
  int changed = 0;
  // The rows are read afresh under the lock, so what is written back comes from the present
  // contents and not from the look taken before the lock.
  writeUnderFileLock(*t, [&] {
    std::vector<DbfRecord> rows;
    const uint32_t n = t->recordCount();
    for (uint32_t i = 1; i <= n; ++i) {
      DbfRecord r = t->read(i);
      const QString a = r.text(ndnk);
      QString b = a;
      b.remove(u' ');
      // Trailing padding is not a difference: "401   " becomes "401" and is skipped, while "4 0 1"
      // becomes "401" and is written.
      if (b == rtrim(a)) continue;
      r.set(ndnk, Value(b));
      rows.push_back(std::move(r));
    }
    if (!rows.empty()) t->write(rows);  // runs of neighbouring rows in one write each
    changed = static_cast<int>(rows.size());
  });
  return changed;
}

// Brings the contracts table up to the present structure in two independent steps: the dvst
// column, then the dogovor tag. The returned state tells only about the column; the tag leaves no
// trace in it.
ContractsState upgradeContracts(const QString& path) {
  if (!QFile::exists(path)) return ContractsState::Missing;
  ContractsState state = ContractsState::Kept;
  bool upgrade = false;
  {
    // The inner block closes this shared handle before addColumn() needs the table to itself; held
    // longer, it would stand in the way of our own change.
    auto t = DbfTable::open(path, OpenMode::Shared);
    upgrade = t->fieldCount() < 22 && t->fieldIndex(QStringLiteral("dvst")) < 0;
  }
  if (upgrade) {
    try {
      addColumn(path, DbfField::C(QStringLiteral("dvst"), 100));
      state = ContractsState::Upgraded;
    } catch (const FileInUse&) {
      // The table is in use elsewhere, so the column is left for a later call and the caller
      // learns it from the state.
      state = ContractsState::Busy;
    } catch (const Error&) {
      // Another workstation added the field between our look and our exclusive open.
      auto t = DbfTable::open(path, OpenMode::Shared);
      // If the column is there now, the failure did no harm and the state stays Kept; otherwise
      // the error goes on to the caller.
      if (t->fieldIndex(QStringLiteral("dvst")) < 0) throw;
    }
  }
  try {
    // Tried on every call, also when the column needed nothing, because a table may have the
    // column and still lack the tag. Only a busy file is passed over; other errors leave the
    // function.
    auto t = DbfTable::open(path, OpenMode::Exclusive);
    engine::TagSet tags(*t);
    if (!tags.find(QStringLiteral("dogovor")))
      tags.create({QStringLiteral("dogovor"), QString::fromLatin1(refdata::kDogovorDebtKey)});
  } catch (const FileInUse&) {
    // The tag is built by a later opening.
  }
  return state;
}

QString missingClassifier() {
  static const std::pair<const char*, const char*> kRequired[] = {
      {"klval.dbf", "Нет файла классификатора валют!"},
      {"kformo.dbf", "Нет классификатора форм бюджетных долговых обязательств "},
      {"kformo1.dbf", "Нет классификатора форм иных долговых обязательств"},
      {"kvidbud.dbf", "Нет классификатора видов бюджета"},
  };
  // The files are tried in the order of the table and only the first missing one is reported. An
  // empty result means that all four are present.
  for (const auto& [file, message] : kRequired)
    if (!QFile::exists(dbFile(QString::fromLatin1(file)))) return QString::fromUtf8(message);
  return {};
}

// Tells which file of a budget has arrived for the month. The name is DK, the first four
// characters of the code and the month: code 0112 and month 03 look for DK011203.xls and
// DK011203.arj. The archive is tested last, so it wins when both are there; an empty mark means
// neither was found.
QString fileMark(const QString& krn, const QString& mm, const QString& excelFolder, const QString& dbfFolder) {
  const QString stem = QStringLiteral("DK") + krn.left(4) + mm;
  QString mark;
  if (folderHolds(excelFolder, stem + QStringLiteral(".xls"))) mark = QStringLiteral("exl");
  if (folderHolds(dbfFolder, stem + QStringLiteral(".arj"))) mark = QStringLiteral("arj");
  return mark;
}

// Works like fileMark() but starts from the mark shown before. With a blank Excel folder the
// former mark survives; with a chosen one it is replaced by "exl" or cleared. A file found in the
// second folder then overrides either result.
QString fileMarkForDate(const QString& krn, const QString& mm, const QString& excelFolder, const QString& dbfFolder,
                        const QString& former) {
  const QString stem = QStringLiteral("DK") + krn.left(4) + mm;
  QString mark = former;
  if (!excelFolder.trimmed().isEmpty())
    mark = folderHolds(excelFolder, stem + QStringLiteral(".xls")) ? QStringLiteral("exl") : QString();
  // The month decides which extension is looked for: "09" looks for .dbf and gives the mark "dbf",
  // "10" to "12" look for .arj and give "arj".
  const bool late = mm.toInt() >= 10;
  if (folderHolds(dbfFolder, stem + (late ? QStringLiteral(".arj") : QStringLiteral(".dbf"))))
    mark = late ? QStringLiteral("arj") : QStringLiteral("dbf");
  return mark;
}

// Picks the budgets below the own one by the length of their codes: four characters for a centre,
// eight for the others. The own code is left out, compared whole before any shortening.
std::vector<LowerBudget> lowerBudgets(const std::vector<std::pair<QString, QString>>& tsp2, bool centre,
                                      const QString& own, const QString& mm, const QString& excelFolder,
                                      const QString& dbfFolder) {
  std::vector<LowerBudget> out;
  for (const auto& [code, name] : tsp2) {
    const QString c = code.trimmed();
    if (centre) {
      if (c.size() != 4 || c == own.trimmed()) continue;
      out.push_back({c, rtrim(name), {}});
    } else {
      if (c.size() != 8 || c == own.trimmed()) continue;
      // Only the second half of the code is kept, since the krn column of q07 and the file names
      // take four characters: 01120304 becomes 0304.
      out.push_back({c.mid(4, 4), rtrim(name), {}});
    }
  }
  // The sort is stable, so rows with equal codes keep the order of the classifier; duplicates are
  // not removed.
  std::stable_sort(out.begin(), out.end(), [](const LowerBudget& a, const LowerBudget& b) { return compareText(a.krn, b.krn) < 0; });
  for (LowerBudget& b : out)
    if (!b.krn.isEmpty()) b.prz1 = fileMark(b.krn, mm, excelFolder, dbfFolder);
  return out;
}

// Returns null when no container is set, its file does not exist or it lacks the table, so callers
// must test the result. The container object ends with this function; the returned table is opened
// separately by its path.
std::unique_ptr<DbfTable> containerTable(const QString& name) {
  const QString stored = shell::basebdg.get().trimmed();
  if (stored.isEmpty()) return nullptr;
  const QString real = paths::resolve(stored);
  if (!QFile::exists(real)) return nullptr;
  auto c = engine::Container::open(real, OpenMode::Shared);
  if (!c->hasTable(name)) return nullptr;
  return DbfTable::open(c->tablePath(name), OpenMode::Shared);
}

std::unique_ptr<DbfTable> openIfThere(const QString& path) {
  if (!QFile::exists(path)) return nullptr;
  return DbfTable::open(path, OpenMode::Shared);
}

std::vector<std::pair<QString, QString>> budgetsClassifier() {
  std::vector<std::pair<QString, QString>> out;
  const QString container = paths::resolve(shell::basebdg.get());
  if (shell::basebdg.get().trimmed().isEmpty() || !QFile::exists(container)) return out;
  auto c = engine::Container::open(container, OpenMode::Shared);
  if (!c->hasTable(QStringLiteral("tsp2"))) return out;
  auto t = DbfTable::open(c->tablePath(QStringLiteral("tsp2")), OpenMode::Shared);
  const int krn = t->requireField(QStringLiteral("krn"));
  // The name column is optional: without it the index is negative and the names come back empty. A
  // missing krn, in contrast, is an error.
  const int org = t->fieldIndex(QStringLiteral("org"));
  t->scan([&](const DbfRecord& r) {
    if (!r.deleted()) out.emplace_back(r.text(krn), org >= 0 ? r.text(org) : QString());
    return true;
  });
  return out;
}

// Replaces the workstation's q07 as a whole, so nothing of the former list remains, and an empty
// list gives an empty table. Names are cut to the 40 characters of their column.
void writeLowerBudgets(const std::vector<LowerBudget>& rows) {
  const QString path = stationFile(QStringLiteral("q07.dbf"));
  replaceWhole(path, path + QStringLiteral(".new$"),
               {DbfField::C(QStringLiteral("krn"), 4), DbfField::C(QStringLiteral("korg"), 40),
                DbfField::C(QStringLiteral("prz"), 1), DbfField::C(QStringLiteral("prz1"), 3)},
               [&](DbfTable& t) {
                 for (const LowerBudget& b : rows) {
                   DbfRecord r = t.blank();
                   r.set(QStringLiteral("krn"), Value(b.krn));
                   r.set(QStringLiteral("korg"), Value(b.korg.left(40)));
                   r.set(QStringLiteral("prz"), Value(QStringLiteral(" ")));
                   r.set(QStringLiteral("prz1"), Value(b.prz1));
                   t.append(r);
                 }
               });
}

// Reads the kinds once and writes them twice: q15 with the separate columns, ordered by podrasd,
// and q05 with the joined text, whose lines are also returned. Without the settings file both
// tables are still rewritten, but empty, and the list is empty.
QStringList buildCardKinds() {
  struct Kind {
    QString rasd, podrasd, im;
  };
  std::vector<Kind> kinds;
  const QString settings = ispolFile(QStringLiteral("ustdolg.dbf"));
  if (QFile::exists(settings)) {
    auto t = DbfTable::open(settings, OpenMode::Shared);
    const int vo = t->requireField(QStringLiteral("vo")), rasd = t->requireField(QStringLiteral("rasd"));
    const int podrasd = t->requireField(QStringLiteral("podrasd")), im = t->requireField(QStringLiteral("im"));
    std::set<std::pair<QString, QString>> seen;
    t->scan([&](const DbfRecord& r) {
      // The pair is entered into the set only after the other two tests pass, so a deleted row or
      // one with another vo cannot block a valid one. Of several valid rows with the same pair,
      // the first gives the name.
      if (!r.deleted() && r.text(vo).trimmed() == QStringLiteral("1") &&
          seen.insert({r.text(rasd), r.text(podrasd)}).second)
        kinds.push_back({r.text(rasd), r.text(podrasd), r.text(im)});
      return true;
    });
  }
  std::stable_sort(kinds.begin(), kinds.end(), [](const Kind& a, const Kind& b) { return compareText(a.podrasd, b.podrasd) < 0; });
  const QString q15 = stationFile(QStringLiteral("q15.dbf"));
  replaceWhole(q15, q15 + QStringLiteral(".new$"),
               {DbfField::C(QStringLiteral("podrasd"), 1), DbfField::C(QStringLiteral("im"), 254), DbfField::C(QStringLiteral("rasd"), 1)},
               [&](DbfTable& t) {
                 for (const Kind& k : kinds) {
                   DbfRecord r = t.blank();
                   r.set(QStringLiteral("podrasd"), Value(k.podrasd));
                   r.set(QStringLiteral("im"), Value(k.im));
                   r.set(QStringLiteral("rasd"), Value(k.rasd));
                   t.append(r);
                 }
               });
  std::vector<std::pair<QString, QString>> pims;  // pim, rasd
  // One character, a space and at most 100 characters of the name fill exactly the 102 of the pim
  // column. An empty podrasd is padded to a space, so the names stay aligned.
  for (const Kind& k : kinds) pims.emplace_back(k.podrasd.leftJustified(1, u' ', true) + u' ' + k.im.left(100), k.rasd);
  // This order is by the whole text, so kinds with the same podrasd are ordered by name, which the
  // q15 order does not do.
  std::stable_sort(pims.begin(), pims.end(), [](const auto& a, const auto& b) { return compareText(a.first, b.first) < 0; });
  const QString q05 = stationFile(QStringLiteral("q05.dbf"));
  QStringList out;
  replaceWhole(q05, q05 + QStringLiteral(".new$"),
               {DbfField::C(QStringLiteral("pim"), 102), DbfField::C(QStringLiteral("rasd"), 1), DbfField::C(QStringLiteral("pr"), 1)},
               [&](DbfTable& t) {
                 for (const auto& [pim, rasd] : pims) {
                   DbfRecord r = t.blank();
                   r.set(QStringLiteral("pim"), Value(pim));
                   r.set(QStringLiteral("rasd"), Value(rasd));
                   r.set(QStringLiteral("pr"), Value(QStringLiteral(" ")));
                   t.append(r);
                   // The list is filled in step with the records, so entry i of the list, counted
                   // from 0, is record i + 1 of q05.
                   out << rtrim(pim);
                 }
               });
  return out;
}

// Loads the options in three steps: defaults into the asos* variables, saved values over them,
// then copies into the working variables that the pages use. The defaults must come first, because
// takeOption() accepts a value only where a variable of the same type exists.
void restoreOptions() {
  asosd1 = QStringLiteral(" ");
  asosim = QString();
  asosob1 = QString();
  asosgar = QString(100, QLatin1Char(' '));
  asosid = 0;
  asosylov = 0;
  asosokop = 0;
  // The file is read into a store of its own, so a name or type that does not fit never reaches
  // the shared one.
  VarStore read;
  try {
    if (restoreMem(paths::joinStored(shell::dfoxus.get(), QStringLiteral("asoskr.mem")), QStringLiteral("asos*"), read))
      for (const QString& n : read.names(QStringLiteral("asos*"))) takeOption(read, n);
  } catch (const Error&) {
    // A damaged options file: the defaults stand.
  }
  obzord = asosd1.get();
  obzorim = asosim.get();
  obzor1 = asosob1.get();
  // The folders this workstation chose, outside the installation too.
  for (const QString& f : {obzord.get(), obzorim.get(), obzor1.get()}) paths::allowChosen(f);
  kgarant = asosgar.get();
  kid_3 = asosid.get();
  kyulov3 = asosylov.get();
  kokopf3 = asosokop.get();
}

// The reverse of the copying at the end of restoreOptions(). All the copies must be made before
// saveMem(), which writes the asos* variables and knows nothing of the working ones.
void saveOptions() {
  asosgar = kgarant.get();
  asosd1 = obzord.get();
  asosim = obzorim.get();
  asosob1 = obzor1.get();
  asosid = kid_3.get();
  asosylov = kyulov3.get();
  asosokop = kokopf3.get();
  saveMem(paths::joinStored(shell::dfoxus.get(), QStringLiteral("asoskr.mem")), QStringLiteral("asos*"));
}

QString shownFolder(const QString& stored) { return stored.trimmed().isEmpty() ? stored : paths::shown(stored.trimmed()); }

// Turns the text of a folder box back into the stored form. Text equal to what shownFolder() gives
// was not edited, so the stored value is returned unchanged. An edited text starting with a slash
// is taken as a real path and goes through chosenFolder(); anything else is kept as typed.
QString folderFromBox(const QString& text, const QString& stored) {
  if (text == shownFolder(stored)) return stored;
  if (text.trimmed().startsWith(QLatin1Char('/'))) return paths::chosenFolder(text.trimmed());
  return text;
}

bool packIfFree(const QString& path) {
  shell::WorkAreas& areas = shell::WorkAreas::session();
  const QString alias = areas.aliasOfFile(path);
  // A work area of this session on the same file would itself prevent the exclusive opening. It is
  // not opened again afterwards, so the caller must no longer need it.
  if (!alias.isEmpty()) areas.close(alias);
  try {
    auto t = DbfTable::open(path, OpenMode::Exclusive);
    // Packing removes the deleted records for good and renumbers those that follow, so record
    // numbers kept from before no longer hold.
    t->pack();
    return true;
  } catch (const FileInUse&) {
    return false;  // another workstation has it open: packed another time
  }
}

// For month "03" these are dolg03, dolgs03 and dolgcb03, and the contracts table, which has no
// month in its name. The result lists only the files really packed; missing and busy ones are left
// out.
QStringList packMonthFiles(const QString& mm) {
  QStringList packed;
  const QStringList names = {QStringLiteral("dolg") + mm + QStringLiteral(".dbf"), QStringLiteral("dolgs") + mm + QStringLiteral(".dbf"),
                             QStringLiteral("dolgcb") + mm + QStringLiteral(".dbf"), QStringLiteral("dogovor.dbf")};
  for (const QString& name : names) {
    const QString path = ispolFile(name);
    if (QFile::exists(path) && packIfFree(path)) packed << name;
  }
  return packed;
}

void obnovlenieKd() {
  ++g_updates;
  try {
    updateContracts();
  } catch (const Error& e) {
    // A damaged table is said; a held one was skipped without a word.
    warnError(e);
  }
}
int obnovlenieKdCalls() { return g_updates; }

namespace {
// Thrown by the progress step to leave a computation from any depth. It does not derive from
// Error, so a handler for Error on the way does not take it for a failure.
struct Cancelled {};
}  // namespace

namespace {
// Set when Esc in a progress window ended a computation: the calculation's notice tells that
// and nothing else (an Esc that left the book's browse, or a question's No, ended no
// computation).
bool g_cancelled = false;
}  // namespace

// Runs the computation under a progress window and returns false if the user stopped it. Other
// exceptions pass through to the caller. What the computation had written before the stop is not
// undone here.
bool computeWithProgress(const QString& title, const QString& text, const std::function<void(const ProgressStep&)>& compute) {
  std::unique_ptr<ui::Progress> progress = ui::interaction().progress(title, text, 100, true);
  const ProgressStep step = [&](uint32_t done, uint32_t total) {
    // The product is formed in 64 bits because 50 000 000 rows times 100 already exceeds 32. A
    // total of 0 shows 100 percent instead of dividing by zero.
    if (!progress->step(total ? int(uint64_t(done) * 100 / total) : 100)) throw Cancelled{};
  };
  try {
    compute(step);
  } catch (const Cancelled&) {
    progress->finish();
    // Leaves Esc as the last key, so code that checks the key after the return sees the stop as
    // well.
    ui::setLastKey(ui::key::Esc);
    g_cancelled = true;
    return false;
  }
  progress->finish();
  return true;
}

void warn(const QString& text, const QString& title) { ui::interaction().message(text, title, ui::Icon::Warning); }

void warnError(const Error& e) { warn(e.text(), QStringLiteral("Ошибка")); }

void fileBusy() { warn(QStringLiteral("Повторите попытку"), QStringLiteral("Файл занят.")); }

bool recalculateStored() {
  ui::Question q;
  q.title = QStringLiteral("Долговая книга уже существует");
  q.text = QStringLiteral("Выполнить расчет долговой книги?");
  q.buttons = ui::Buttons::YesNo;
  q.icon = ui::Icon::Question;
  // Only an explicit Yes starts the calculation; any other answer counts as No.
  return ui::interaction().ask(q) == ui::Answer::Yes;
}

// Shows an Error to the user and returns normally, so the caller cannot tell failure from success.
// Exceptions of other types are not caught.
void guarded(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    warnError(e);
  }
}

void runCalculation(const std::function<void()>& calculate) {
  // The key and the flag are cleared first, so an Esc from an earlier action is not taken for a
  // stop of this calculation.
  ui::setLastKey(0);
  g_cancelled = false;
  guarded(calculate);
  // computeWithProgress() ends the exception itself, so the flag is how the stop becomes known
  // here. The notice comes only after the calculation has returned.
  if (g_cancelled) ui::interaction().wait(QStringLiteral("Расчет прерван клавишей Esc."));
  g_cancelled = false;
  // Set after every run, whether it finished, failed with an Error or was stopped.
  shell::blokirovka = 1;
}

}  // namespace orve::debtbook
