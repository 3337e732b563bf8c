// The residents classifier of the credits form (see residents.h).
#include "debtbook/residents.h"

#include <QFile>
#include <algorithm>
#include <map>
#include <set>

#include "debtbook/formvars.h"
#include "debtbook/frame.h"
#include "debtbook/reconcile.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/journal.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "refdata/dogf1.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/state.h"

namespace orve::debtbook {

namespace {

// Lets a user correct the codes of contract parties in one list instead of contract by contract.
// residentsClassifier drives it: gatherResidents reads the contracts, writeResidentList puts the
// parties into q14, and the browse edits that table. Then readResidentList takes the edited rows
// back, differingNames looks for conflicts and writeResidents carries the codes into the
// contracts. The steps share the order set by before, which keeps the rows of a name together, and
// the field table kParties, which both reading and writing the contracts use.
QString u(const char* s) { return QString::fromUtf8(s); }
QString l(const char* s) { return QString::fromLatin1(s); }

// Text goes through toInt, which gives 0 for blank or non-numeric text, so " 12 " reads 12 and an
// empty cell reads 0. A value that is neither text nor number also reads 0.
int number(const Value& v) {
  if (v.isText()) return v.text().trimmed().toInt();
  return v.isNumber() ? static_cast<int>(v.number().toInt64()) : 0;
}

// The name decides first and the codes break ties, so among rows of one name the lowest id comes
// first. differingNames compares neighbours and writeResidents takes the first row, so both depend
// on this order.
bool before(const Resident& a, const Resident& b) {
  if (const int c = compareText(a.name, b.name); c != 0) return c < 0;
  return std::tie(a.id, a.yulov, a.okopf) < std::tie(b.id, b.yulov, b.okopf);
}

// The two parties of a contract: the name field and its three codes.
const char* const kParties[2][4] = {{"korg", "id_1", "yulov", "okopf"}, {"pri", "id_2", "yulov2", "okopf2"}};

const char* const kNoClassifier = "Нет классификатора в базе данных";
const char* const kQuestion = "Выполнить замену кодов в классификаторе договоров?";

}  // namespace

// Returned by reference so that a caller can assign the hook. It starts empty, and calling an
// empty std::function throws, hence the test in spec.onOpened.
std::function<void(ui::BrowseWindow&)>& residentsOpened() {
  static std::function<void(ui::BrowseWindow&)> f;
  return f;
}

std::vector<Resident> gatherResidents(const QString& dogovor, const QString& rasdsv, const QString& purasd) {
  const QString s = rasdsv.trimmed(), p = purasd.trimmed();
  // Just two choices narrow the list: "1" with "1", and "2". Any other pair, such as "1" with "2",
  // leaves both flags false and takes section 1.1 and section 2 together.
  const bool only11 = s == u"1" && p == u"1", only2 = s == u"2";
  std::vector<Resident> out;
  auto t = DbfTable::open(dogovor, OpenMode::Shared);
  auto f = [&](const char* n) { return t->requireField(l(n)); };
  const int vo = f("vo"), rasd = f("rasd"), podrasd = f("podrasd");
  // A classifier of the reference data's layout has no codes yet: they read 0.
  int at[2][4];
  // The name column is required, while a code column may be absent. Its negative index is kept and
  // turned into 0 when the row is read.
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 4; ++j) at[i][j] = j == 0 ? f(kParties[i][j]) : t->fieldIndex(l(kParties[i][j]));
  t->scan([&](const DbfRecord& r) {
    if (r.deleted() || rtrim(r.text(vo)) != u"3") return true;
    const QString rs = rtrim(r.text(rasd)), ps = rtrim(r.text(podrasd));
    const bool in11 = rs == u"1" && ps == u"1", in2 = rs == u"2";
    // The condition tells which rows to skip. With only2 set, a row of "1"/"1" has in2 false and
    // is passed over; with neither flag set it stays, because in11 is true.
    if (only11 ? !in11 : only2 ? !in2 : !(in11 || in2)) return true;
    // One contract can add two rows, one for each party. A party with a blank name adds none, and
    // the other party is still taken.
    for (const auto& a : at) {
      const QString name = rtrim(r.text(a[0]));
      if (name.trimmed().isEmpty()) continue;
      auto code = [&](int j) { return a[j] < 0 ? 0 : number(r.get(a[j])); };
      out.push_back({name, code(1), code(2), code(3)});
    }
    return true;
  });
  std::stable_sort(out.begin(), out.end(), before);
  // std::unique drops only adjacent equal rows, so the sort must come first. Rows of one name with
  // different codes are not equal and both stay for the user to see.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

void writeResidentList(const QString& q14, const std::vector<Resident>& rows) {
  replaceWhole(q14, q14 + QStringLiteral(".nw$"),
               {DbfField::C(QStringLiteral("vo"), 1), DbfField::C(QStringLiteral("korg"), 100), DbfField::N(QStringLiteral("id_1"), 5),
                DbfField::N(QStringLiteral("yulov"), 1), DbfField::N(QStringLiteral("okopf"), 5)},
               [&](DbfTable& t) {
                 for (const Resident& x : rows) {
                   DbfRecord r = t.blank();
                   r.set(QStringLiteral("vo"), Value(QStringLiteral("3")));
                   r.set(QStringLiteral("korg"), Value(x.name));
                   r.set(QStringLiteral("id_1"), Value(int64_t(x.id)));
                   r.set(QStringLiteral("yulov"), Value(int64_t(x.yulov)));
                   r.set(QStringLiteral("okopf"), Value(int64_t(x.okopf)));
                   t.append(r);
                 }
               });
}

std::vector<Resident> readResidentList(const QString& q14) {
  std::vector<Resident> out;
  auto t = DbfTable::open(q14, OpenMode::Shared);
  const int korg = t->requireField(QStringLiteral("korg")), id = t->requireField(QStringLiteral("id_1"));
  const int yulov = t->requireField(QStringLiteral("yulov")), okopf = t->requireField(QStringLiteral("okopf"));
  t->scan([&](const DbfRecord& r) {
    // Deleted rows are skipped, so they neither count as a conflict nor supply codes.
    if (!r.deleted()) out.push_back({rtrim(r.text(korg)), number(r.get(id)), number(r.get(yulov)), number(r.get(okopf))});
    return true;
  });
  // Sorted again because codes edited in the browse can change the order. If the first of two rows
  // with ids 1 and 2 is edited to 3, the row with 2 now leads and its codes win.
  std::stable_sort(out.begin(), out.end(), before);
  return out;
}

QString yulovError(int yulov) { return yulov == 0 || yulov == 1 ? QString() : u("1-юридическое лицо, 0-орган власти"); }

QString okopfError(int yulov, int okopf, const QSet<int>& codes) {
  // Flag 1 needs a nonzero code from the classifier, so 0 fails even if the set holds it. Any
  // other flag needs exactly 0: flag 0 with code 0 passes, flag 0 with a listed code does not.
  const bool ok = yulov == 1 ? okopf != 0 && codes.contains(okopf) : okopf == 0;
  return ok ? QString() : u("Кода ОКОПФ нет в классификаторе или Орган власти");
}

QSet<int> okopfCodes(const QString& kokopf) {
  QSet<int> out;
  auto t = DbfTable::open(kokopf, OpenMode::Shared);
  const int kod = t->fieldIndex(QStringLiteral("kod")), kodmf = t->fieldIndex(QStringLiteral("kodmf"));
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    // Either column may be missing from the classifier. Empty cells are skipped because number
    // would turn them into a code 0 that nobody entered.
    for (int f : {kod, kodmf})
      if (f >= 0 && !r.get(f).isEmpty()) out.insert(number(r.get(f)));
    return true;
  });
  return out;
}

QStringList differingNames(const std::vector<Resident>& rows) {
  QStringList out;
  // Expects rows sorted by name, since each row is compared only with the one before it. Three
  // rows of one name with ids 1, 2 and 3 differ twice, but the check of out.back() lists the name
  // once.
  for (size_t i = 1; i < rows.size(); ++i)
    if (textEquals(rows[i].name.trimmed(), rows[i - 1].name.trimmed()) && !(rows[i] == rows[i - 1]) &&
        (out.isEmpty() || out.back() != rows[i].name.trimmed()))
      out << rows[i].name.trimmed();
  return out;
}

namespace {
// A field that holds no value at all (a column added to old rows): other readers tell it from 0.
bool blank(const DbfRecord& r, const DbfField& f) { return r.raw().mid(f.offset, f.width).trimmed().isEmpty(); }
}  // namespace

int writeResidents(const QString& dogovor, const std::vector<Resident>& rows) {
  // The first row of each name gives its codes.
  std::map<QString, const Resident*> first;
  // emplace leaves an existing key alone, so later rows of a name are ignored. The map points into
  // rows, which must stay unchanged while it is in use.
  for (const Resident& r : rows) first.emplace(r.name.trimmed(), &r);
  auto t = DbfTable::open(dogovor, OpenMode::Shared);
  int at[2][4];
  // Here all eight columns are required, unlike in gatherResidents, because the codes have to be
  // stored somewhere.
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 4; ++j) at[i][j] = t->requireField(l(kParties[i][j]));
  return rewriteUnderFileLock(*t, [&](const DbfRecord& row, DbfRecord& out) {
    if (row.deleted()) return false;
    bool changed = false;
    for (const auto& a : at) {
      const QString name = row.text(a[0]).trimmed();
      // Starts with all codes 0, which is what a party with an empty name receives.
      Resident codes;
      if (!name.isEmpty()) {
        const auto it = first.find(name);
        if (it == first.end()) continue;  // a party the list does not hold keeps its codes
        codes = *it->second;
      }
      const int values[] = {codes.id, codes.yulov, codes.okopf};
      // A blank field also reads 0, so comparing numbers alone would leave it blank when the new
      // code is 0. Fields that already hold the right value are not touched, and a contract with
      // none to change is reported as unchanged.
      for (int j = 0; j < 3; ++j)
        if (number(row.get(a[j + 1])) != values[j] || blank(row, t->field(a[j + 1]))) {
          out.set(a[j + 1], Value(int64_t(values[j])));
          changed = true;
        }
    }
    return changed;
  });
}

void residentsClassifier() {
  const QString dogovor = ispolFile(QStringLiteral("dogovor.dbf"));
  if (!QFile::exists(dogovor)) {
    warn(u("Нет файла договоров"));
    return;
  }
  const QString q14 = stationFile(QStringLiteral("q14.dbf"));
  shell::WorkAreas& areas = shell::WorkAreas::session();
  const QString alias = QStringLiteral("q14");
  try {
    // The work area may still hold q14 from an earlier run, so it is closed before the table is
    // replaced.
    areas.close(alias);
    writeResidentList(q14, gatherResidents(dogovor, rasdsv.get(), purasd.get()));
  } catch (const Error& e) {
    warnError(e);
    return;
  }
  const QString kokopf = ispolFile(QStringLiteral("kokopf.dbf"));
  if (!QFile::exists(kokopf)) {
    warn(u(kNoClassifier));
    return;
  }
  QSet<int> codes;
  try {
    codes = okopfCodes(kokopf);
  } catch (const Error& e) {
    warnError(e);
    return;
  }
  const bool viewer = creditsViewer();
  // The browse borrows these shared shell variables. Their values are kept here and put back after
  // it closes.
  const QString formerName = shell::mgrbrw.get(), formerBasa = shell::basa.get(), formerReport = shell::rbasa.get();
  const QString formerZag = shell::zag.get(), formerKey = shell::otkrdoku.get();
  engine::Cursor& c = areas.open(alias, q14, OpenMode::Shared);
  shell::mgrbrw = QStringLiteral("resident");
  shell::basa = QStringLiteral("q14.dbf");
  shell::rbasa = QStringLiteral("klrez.frx");
  shell::zag = u("Классификатор резидентов");
  shell::otkrdoku = QStringLiteral("F1");

  auto column = [](const char* field, const char* header) {
    ui::BrowseColumn col;
    col.field = l(field);
    col.header = u(header);
    col.errorTitle = u("Ошибка");
    col.keepEditing = true;
    return col;
  };
  DbfTable& t = c.table();
  const int yulovField = t.requireField(QStringLiteral("yulov"));
  std::vector<ui::BrowseColumn> cols{column("korg", "Наименование"), column("id_1", "Пор.номер"), column("yulov", "ЮЛ/ОВ"),
                                     column("okopf", "ОКОПФ")};
  cols[0].readOnly = true;
  cols[2].validate = [](const Value& v, const DbfRecord&) { return yulovError(number(v)); };
  // The set is captured by value, so the check owns its copy. The flag is read from the row at the
  // time of checking, so the code is judged against the row's flag and not a value fixed at
  // opening.
  cols[3].validate = [codes, yulovField](const Value& v, const DbfRecord& row) {
    return okopfError(number(row.get(yulovField)), number(v), codes);
  };
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("resident");
  spec.title = shell::zag.get();
  spec.columns = std::move(cols);
  spec.readOnly = viewer;
  spec.allowAppend = false;
  spec.onOpened = [](ui::BrowseWindow& w) {
    if (residentsOpened()) residentsOpened()(w);
  };
  {
    ui::BrowseWindow w(t, spec);
    auto* bar = new shell::bcbrwtoolbar(ui::programWindow());
    for (const char* b : {"bcfilterbutton1", "bcprintbutton1", "bcaltsbutton1", "bcfindbutton1", "bcctrlwbutton1"}) bar->show(l(b));
    for (const char* b : {"bcctrlybutton1", "bcappebutton1", "bcdelebutton1", "bceditbutton1", "bcvosvratbutton1", "bcsavebutton1"})
      bar->hide(l(b));
    // F1 and the choice button: the pick-list of the current column (the legal forms for the
    // code, a reminder for the flag).
    w.keys().bind(QKeySequence(Qt::Key_F1), [] { refdata::dogf1(); });
    runWithBar(w, bar, c);
  }
  areas.close(alias);
  shell::mgrbrw = formerName;
  shell::basa = formerBasa;
  shell::rbasa = formerReport;
  shell::zag = formerZag;
  shell::otkrdoku = formerKey;
  // A viewer gets the list read-only and leaves here, before the question and the write-back.
  if (viewer) return;
  try {
    // The rows come from the file and not from the list gathered earlier, because the user's edits
    // exist only in q14.
    const std::vector<Resident> rows = readResidentList(q14);
    const QStringList differing = differingNames(rows);
    if (!differing.isEmpty())
      warn(u("Разные коды у резидента: ") + differing.join(QStringLiteral(", ")), QString());
    if (!ui::interaction().confirm(u(kQuestion), QString(), true)) return;
    writeResidents(dogovor, rows);
  } catch (const FileInUse&) {
    fileBusy();
  } catch (const Error& e) {
    warnError(e);
  }
}

}  // namespace orve::debtbook
