// The page "Реестры": its controls, the import of the selected branch's register into the browse
// `rees0` with the record tool bar, the green marks of the decorator read from the checks cached
// per row, and the pick lists `reesv` of the columns.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QVBoxLayout>
#include <climits>

#include "exchange/formotra.h"
#include "exchange/formvars.h"
#include "exchange/receive/rees0.h"
#include "exchange/receive/reports.h"
#include "exchange/receive/roads.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/ui/browse.h"
#include "platform/ui/forms.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "refdata/klassif.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/decorator.h"
#include "shell/layouts.h"
#include "shell/state.h"

namespace orve::exchange::receive {
namespace {

const QString kAmount = QStringLiteral("999 999 999 999.99");
const QString kNoRegister = QStringLiteral("Нет реестра.");

QString workCopy() { return workstationFile(QStringLiteral("q02.dbf")); }
QString rowsTable() { return workstationFile(QStringLiteral("q03.dbf")); }
// A text that is no number gives 0, which selects the code layout used before 2016.
int year() { return shell::grgod.get().trimmed().toInt(); }

// What the open browse `rees0` shares with its pick lists.
struct Open {
  ui::BrowseWindow* browse = nullptr;
  RowChecks* checks = nullptr;
  QDate rdv;
};
// Points at locals of `showRows` and is filled only while its browse runs. A null `browse` means
// no register is on screen; `reesv` tests it before anything else, and the functions below it rely
// on that.
Open g_open;

// Every column is read-only: a register row is corrected through the pick lists and `changeRow`,
// which also drops the row's cached checks. The header goes through UTF-8 because it holds
// Cyrillic text, while the field name is plain Latin.
ui::BrowseColumn column(const char* field, const char* header, int width = 0, const QString& picture = QString()) {
  ui::BrowseColumn c;
  c.field = QString::fromLatin1(field);
  c.header = QString::fromUtf8(header);
  c.width = width;
  c.picture = picture;
  c.readOnly = true;
  return c;
}

// One read-only list over `t`; the chosen row, or nullopt when it was left otherwise than with
// Ctrl+W. `start` is the row it opens on (-1: at its end).
std::optional<DbfRecord> pickFrom(DbfTable& t, const QString& name, const QString& title, std::vector<ui::BrowseColumn> columns,
                                  int start) {
  ui::MainWindow* m = ui::programWindow();
  if (!m) return std::nullopt;
  ui::BrowseSpec spec;
  spec.name = name;
  spec.title = title;
  spec.readOnly = true;
  spec.allowAppend = false;
  spec.columns = std::move(columns);
  ui::BrowseWindow list(t, spec);
  // -1 is the "not found" of `startRow` and `accountStart`; the list then opens at its end instead
  // of pointing at an unrelated row.
  if (start >= 0) list.setCurrent(start);
  else list.goBottom();
  // The list runs on the register's tool bar, whose choice button confirms its row meanwhile;
  // the save waits for the register again.
  shell::Browse* owner = g_open.browse ? shell::browseOf(g_open.browse) : nullptr;
  shell::bcbrwtoolbar* bar = owner ? owner->toolBar() : nullptr;
  // Remembered so that the button returns to the state it had, and is not switched on where it was
  // hidden before.
  const bool save = bar && bar->isShown(QStringLiteral("bcsavebutton1"));
  if (bar) bar->hide(QStringLiteral("bcsavebutton1"));
  // Both variables are shared with the register's browse, which is still open underneath; without
  // the restoring below it would go on under the list's name and choice key.
  const QString keptName = shell::mgrbrw.get(), keptChoice = shell::otkrdoku.get();
  shell::mgrbrw = name;
  shell::otkrdoku = QStringLiteral("ctrl+w");
  shell::armBrowse(list, bar, nullptr, false);
  ui::runBrowse(*m, list);
  shell::mgrbrw = keptName;
  shell::otkrdoku = keptChoice;
  if (bar) bar->show(QStringLiteral("bcsavebutton1"), save);
  // Any other way of leaving counts as no choice, and so does Ctrl+W on an empty list, which has
  // no current row.
  if (list.endKey() != ui::key::CtrlW || list.currentRow() < 0) return std::nullopt;
  // The record still belongs to `t`, so the caller has to keep the table open until it has read
  // the fields it needs.
  return list.model().record(list.currentRow());
}

// The first row of `t` that `match` accepts (deleted rows left out), -1 when none; 0 when
// `empty`.
int startRow(DbfTable& t, bool empty, const std::function<bool(const DbfRecord&)>& match) {
  // Without a code to look for, the list opens on its first row.
  if (empty) return 0;
  // Counts only rows not deleted, so the result is a position among them and not a record number:
  // with record 2 deleted, a match on record 3 gives 1.
  int row = 0, found = -1;
  t.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    if (match(r)) {
      found = row;
      return false;
    }
    ++row;
    return true;
  });
  return found;
}

QString textOf(const DbfRecord& r, const char* field) {
  const Value v = r.get(QString::fromLatin1(field));
  return v.text();
}

// The full register (`rees1`): the working copy, every field with its caption.
void fullRegister() {
  // Reached from within `rees0`, so the browse name is kept and put back, and `keep` guards the
  // caller's work area. It shows the ungrouped rows of q02, where the single entries behind a
  // grouped amount can be seen.
  ui::MainWindow* m = ui::programWindow();
  if (!m) return;
  shell::KeepArea keep;
  engine::Cursor& c = shell::WorkAreas::session().open(QStringLiteral("rees1"), workCopy(), OpenMode::Shared);
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("rees1");
  spec.title = QStringLiteral("Оперативные данные за ") + g_open.rdv.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" месяц.");
  spec.readOnly = true;
  spec.allowAppend = false;
  for (const DbfField& f : c.table().fields()) {
    if (f.hidden()) continue;
    ui::BrowseColumn col;
    col.field = f.name;
    // A field without a dictionary caption is still shown, with an empty header.
    col.header = refdata::dictionaryCaption(f.name).value_or(QString());
    col.readOnly = true;
    // At least as wide as the field's name and at most 20: a 100-character text gets 20, a
    // 3-character field with a 6-letter name gets 6.
    col.width = std::min(std::max(f.width, int(f.name.size())), 20);
    if (f.type == 'N' && shell::vvvbrw.get() == 1) col.picture = kAmount;
    spec.columns.push_back(col);
  }
  {
    // The inner block ends the browse before its area is closed, because the browse reads the
    // table that the area holds.
    ui::BrowseWindow full(c.table(), spec);
    // The saved layout is used only when `rlast` is filled; the same flag decides about saving, so
    // a view opened without a layout does not overwrite the stored one.
    const bool layout = !shell::rlast.get().trimmed().isEmpty();
    if (layout) shell::restoreLayout(QStringLiteral("rees1"), full);
    const QString kept = shell::mgrbrw.get();
    shell::mgrbrw = QStringLiteral("rees1");
    shell::armBrowse(full);
    ui::runBrowse(*m, full);
    shell::mgrbrw = kept;
    if (layout) shell::saveLayout(QStringLiteral("rees1"), full);
  }
  // An area left open would hold q02, which the next import replaces and then opens exclusively in
  // `splitSourceCodes`.
  shell::WorkAreas::session().close(QStringLiteral("rees1"));
}

// Writes `change` into the current register row and checks it again.
void changeRow(int row, const std::function<void(DbfRecord&)>& change) {
  // All pick lists write through here, so that the table, the cached checks and the picture on
  // screen change together.
  ui::BrowseModel& model = g_open.browse->model();
  DbfTable& t = model.table();
  // The row is addressed by its record number and read from the table just before the change, so
  // the write starts from the stored values of the other fields.
  DbfRecord r = t.read(model.recnoAt(row));
  change(r);
  t.write(r);
  // Has to come before the model is told to repaint: with the old lookups still cached, the row
  // would keep the marks of its former code.
  g_open.checks->forget(r.recno());
  model.invalidate();
}

// The list of a revenue (kind 1) or source (kind 3) code: the column gets the kind, a blank and
// the chosen code without its administrator, which goes to `rk`/`rk1`.
void pickCode(int row, bool credit, const QString& kind, const QString& table, const char* field, const QString& title,
              const char* header) {
  // Without the classifier there is nothing to choose from, and the press does nothing.
  const QString path = tableOf(table);
  if (path.isEmpty() || !QFile::exists(path)) return;
  auto t = DbfTable::open(path, OpenMode::Shared);
  const QString bk = textOf(g_open.browse->model().record(row), credit ? "bk1" : "bk");
  // The code without its kind digit and blank, in the form in which it is compared with the
  // classifier below.
  const QString wanted = bk.mid(2).trimmed();
  const int fi = t->requireField(QString::fromLatin1(field));
  // Only the part after the administrator is compared, since that is all `bk` holds. The list
  // therefore opens on the first row with this code, whichever administrator it stands under.
  const int start = startRow(*t, wanted.isEmpty(), [&](const DbfRecord& r) { return r.text(fi).mid(3).trimmed() == wanted; });
  const auto chosen = pickFrom(*t, QStringLiteral("obkla"), title,
                               {column(field, header), column("im", "Наименование", 60)}, start);
  // Set after every list, chosen or left, so these two variables name the classifier shown last.
  shell::basa = QFileInfo(path).fileName();
  shell::rbasa = QFileInfo(path).completeBaseName();
  if (!chosen) return;
  const QString code = chosen->text(fi);
  changeRow(row, [&](DbfRecord& r) {
    // Choosing "18210102010010000110" as kind 1 writes "1 10102010010000110" into the code column,
    // and the next line puts "182" into the administrator's. Both go into one record and one
    // write, so the check never sees a new code under the old administrator.
    r.set(QString::fromLatin1(credit ? "bk1" : "bk"), kind + QLatin1Char(' ') + code.mid(3).trimmed());
    r.set(QString::fromLatin1(credit ? "rk1" : "rk"), code.left(3));
  });
}

// The expense code from the workstation's grid `ksetka.dbf`.
void pickExpense(int row, bool credit) {
  const QString path = workstationFile(QStringLiteral("ksetka.dbf"));
  if (!QFile::exists(path)) {
    ui::interaction().wait(QStringLiteral("Нет контрольной сетки."));
    return;
  }
  // Declared outside the block so that only the text leaves it; the grid is closed before the
  // register row is written.
  QString code;
  {
    auto t = DbfTable::open(path, OpenMode::Shared);
    // Serves both the search and the shown column. The parts are joined by single blanks, as in
    // `bk` when they fill their widths: "0104 9900000000 244 226". A shorter part is padded inside
    // `bk`, so such a code is not matched and the list opens at its end.
    auto joined = [](const DbfRecord& r) {
      QStringList parts;
      for (const char* f : {"rasd", "cst", "cstv", "st"}) parts << textOf(r, f).trimmed();
      return parts.join(QLatin1Char(' '));
    };
    const QString wanted = textOf(g_open.browse->model().record(row), credit ? "bk1" : "bk").mid(2).trimmed();
    const int start = startRow(*t, wanted.isEmpty(), [&](const DbfRecord& r) { return joined(r) == wanted; });
    ui::BrowseColumn codes;
    codes.header = QStringLiteral("Коды");
    // The column has no field of its own; its text is computed for each row, and `joined` is
    // captured by value so that it does not depend on this scope.
    codes.compute = [joined](const DbfRecord& r) { return Value(joined(r)); };
    codes.readOnly = true;
    const auto chosen = pickFrom(*t, QStringLiteral("obkla"), QStringLiteral("Выбор бюджетных кодов."),
                                 {column("rk", "ГРБС"), codes, column("im", "Наименование", 60)}, start);
    shell::rbasa = QStringLiteral("ksetka");
    if (!chosen) return;
    code = joined(*chosen);
  }
  // Only the code column changes. The grid's `rk` is shown in the list for orientation, and the
  // row keeps its administrator.
  changeRow(row, [&](DbfRecord& r) { r.set(QString::fromLatin1(credit ? "bk1" : "bk"), QStringLiteral("2 ") + code); });
}

// Both accounts from the correspondences `tsp4`.
void pickAccounts(int row) {
  const QString path = tableOf(QStringLiteral("tsp4"));
  if (path.isEmpty() || !QFile::exists(path)) return;
  auto t = DbfTable::open(path, OpenMode::Shared);
  const int nd = t->requireField(QStringLiteral("nd")), nk = t->requireField(QStringLiteral("nk"));
  // Collected in table order without deleted rows, because the index that `accountStart` returns
  // is used as the list's starting row.
  std::vector<std::pair<QString, QString>> pairs;
  t->scan([&](const DbfRecord& r) {
    if (!r.deleted()) pairs.push_back({r.text(nd), r.text(nk)});
    return true;
  });
  const DbfRecord cur = g_open.browse->model().record(row);
  const int start = accountStart(pairs, textOf(cur, "nd"), textOf(cur, "nk"));
  const auto chosen = pickFrom(*t, QStringLiteral("obkla"), QStringLiteral("Выбор счета."),
                               {column("nd", "Дебет"), column("nk", "Кредит"), column("im", "Наименование", 60)}, start);
  shell::basa = QFileInfo(path).fileName();
  shell::rbasa = QFileInfo(path).completeBaseName();
  if (!chosen) return;
  const QString d = chosen->text(nd), k = chosen->text(nk);
  changeRow(row, [&](DbfRecord& r) {
    // Debit and credit are replaced together even when only one column was clicked: the classifier
    // lists them as pairs, and the check looks them up as a pair.
    r.set(QStringLiteral("nd"), d);
    r.set(QStringLiteral("nk"), k);
  });
}

// `reesv`: the pick list of the current column.
bool g_picking = false;
// The list opened from here runs while the register's browse is still alive, with F1 and the right
// click bound to this same function. `g_picking` ignores a second call until the first one has
// ended.
void reesv() {
  if (!g_open.browse || g_picking) return;
  ui::BrowseWindow& b = *g_open.browse;
  const int row = b.currentRow();
  if (row < 0) return;
  const QString field = b.currentField().toLower();
  // Every column except `bk1` is judged by the debit code. The kind test below therefore comes
  // before the full register and the account list too, and a row without a valid kind digit in
  // `bk` gets the hint instead of them.
  const bool credit = field == QLatin1String("bk1");
  const QString kind = textOf(b.model().record(row), credit ? "bk1" : "bk").left(1);
  // The separate test for empty is needed, since any string contains the empty one. Kind 4 is
  // accepted although no list of codes belongs to it: the accounts and the full register can still
  // be opened on such a row, while its code columns do nothing.
  if (kind.isEmpty() || !QStringLiteral("1234").contains(kind)) {
    ui::interaction().wait(QStringLiteral("1 -доходы, 2 -расходы, 3 -ИФДБ, 4 -остатки по бюдж.счетам"));
    return;
  }
  g_picking = true;
  // After a list the tool bar shows its choice, add-row and delete buttons again.
  struct Done {
    // A destructor, so that the flag falls and the buttons return on each of the returns below and
    // also when a list throws. `g_open` is still filled at that moment, because the register's
    // browse has not been left.
    ~Done() {
      g_picking = false;
      if (shell::bcbrwtoolbar* bar = shell::browseOf(g_open.browse) ? shell::browseOf(g_open.browse)->toolBar() : nullptr)
        for (const char* n : {"bcctrlwbutton1", "bcctrlybutton1", "bcdelebutton1"}) bar->show(QString::fromLatin1(n));
    }
  } done;
  // The two columns whose headers promise the full view; they are handled first because they need
  // no classifier.
  if (field == QLatin1String("krn") || field == QLatin1String("sumst")) return fullRegister();
  if (field == QLatin1String("nd") || field == QLatin1String("nk")) return pickAccounts(row);
  if (field != QLatin1String("bk") && !credit) return;
  if (kind == QLatin1String("1"))
    return pickCode(row, credit, kind, QStringLiteral("tsp2n"), "rasd", QStringLiteral("Выбор раздела доходов."), "Раздел");
  if (kind == QLatin1String("3"))
    return pickCode(row, credit, kind, QStringLiteral("tsp15"), "ist", QStringLiteral("Выбор ИФДБ."), "ИФДБ");
  if (kind == QLatin1String("2")) return pickExpense(row, credit);
}

// The relations the decorator's rule of `rees0` reads, from the checks cached per row.
void relate(RowChecks& checks, const DbfTable& rows) {
  using Get = std::optional<DbfRecord> (*)(const RowLookups&);
  // Names beginning with `tsp` serve the debit side, and `tsp2` and `tsp4` the whole row; those
  // beginning with `ts` and a digit are the same classifiers for the credit side. The lambdas
  // capture nothing, which lets them be stored as plain function pointers.
  static const std::pair<const char*, Get> kRelations[] = {
      {"tsp2", [](const RowLookups& l) { return l.budget; }},        {"tsp4", [](const RowLookups& l) { return l.accounts; }},
      {"tsp2n", [](const RowLookups& l) { return l.debit.revenue; }}, {"tsp15", [](const RowLookups& l) { return l.debit.source; }},
      {"tsp1n", [](const RowLookups& l) { return l.debit.section; }}, {"tsp12", [](const RowLookups& l) { return l.debit.item; }},
      {"tsp13", [](const RowLookups& l) { return l.debit.kind; }},    {"tsp14", [](const RowLookups& l) { return l.debit.kosgu; }},
      {"ts2n", [](const RowLookups& l) { return l.credit.revenue; }}, {"ts15", [](const RowLookups& l) { return l.credit.source; }},
      {"ts1n", [](const RowLookups& l) { return l.credit.section; }}, {"ts12", [](const RowLookups& l) { return l.credit.item; }},
      {"ts13", [](const RowLookups& l) { return l.credit.kind; }},    {"ts14", [](const RowLookups& l) { return l.credit.kosgu; }}};
  // Each relation asks `checks.of`, so the first one painted for a row makes all its lookups and
  // the others read the cache. The closures keep references to `checks` and `rows`, so they have
  // to be cleared before either goes away.
  for (const auto& [alias, get] : kRelations)
    shell::setRuleRelation(QString::fromLatin1(alias),
                           [&checks, &rows, get = get](const DbfRecord& r) { return get(checks.of(rows, r)); });
}

// The browse `rees0` over q03 until it is left.
void showRows(const QString& title) {
  ui::MainWindow* m = ui::programWindow();
  if (!m) return;
  // Classifiers are read anew for every browse, so changes made to them since the last import are
  // taken into account.
  RowChecks checks(Classifiers::read(), year());
  shell::KeepArea keep;
  engine::Cursor& c = shell::WorkAreas::session().open(QStringLiteral("q03"), rowsTable(), OpenMode::Shared);
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("rees0");
  spec.title = title;
  spec.readOnly = true;
  spec.allowAppend = false;
  spec.showDeleted = true;
  spec.deletionMarks = true;
  spec.columns = {column("krn", "КРН (F1-полный просмотр)", 18), column("korg", "Бюджет", 15), column("rk", "Адм."),
                  column("bk", "Бюд_код_деб", 18),             column("nd", "Дебет", 14),     column("rk1", "Адм."),
                  column("bk1", "Бюд_код_кред", 18),           column("nk", "Кредит", 14),
                  column("sumst", "Сумма(F1-полный просмотр)", 18, kAmount), column("im", "Наименование", 18)};
  spec.onRightClick = [](ui::BrowseWindow&, int) { reesv(); };
  // Set before the browse exists, because its first painting may already ask for the relations.
  relate(checks, c.table());
  {
    // As in `fullRegister`, the block ends the browse before the area of q03 is closed.
    ui::BrowseWindow browse(c.table(), spec);
    browse.keys().bind(QKeySequence(Qt::Key_F1), [] { reesv(); });
    auto* bar = new shell::bcbrwtoolbar(m);
    for (const char* n : {"bcexibutton1", "bcfilterbutton1", "bcaltsbutton1", "bcctrlwbutton1", "bcsavebutton1"})
      bar->show(QString::fromLatin1(n));
    for (const char* n : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1", "bcprintbutton1", "bcmemordbutton1"})
      bar->hide(QString::fromLatin1(n));
    if (auto* choice = bar->button(QStringLiteral("bcctrlwbutton1"))) choice->setToolTip(QStringLiteral("Просмотр классиф. и переданной инф."));
    bar->dock();
    // Kept because the register sets its own choice key, F1, while it is open; `pickFrom` in turn
    // switches to Ctrl+W for the time of a list.
    const QString keptChoice = shell::otkrdoku.get();
    shell::otkrdoku = QStringLiteral("F1");
    shell::mgrbrw = QStringLiteral("rees0");
    shell::basa = QStringLiteral("q03.dbf");
    shell::zag = title;
    // Filled before the browse runs, since its keys and its right click reach the row and the
    // checks only through `g_open`.
    g_open = {&browse, &checks, shell::rdv.get()};
    shell::armPalit();
    shell::armBrowse(browse, bar, &c);
    ui::runBrowse(*m, browse);
    // Emptied as soon as the browse is left, before `browse` and `checks` go out of scope;
    // otherwise `rees0Lookups` would read a dead object.
    g_open = {};
    shell::otkrdoku = keptChoice;
    shell::mgrbrw = QString();
    shell::zag = QString();
  }
  // The relations refer to `checks` and to the table of q03, so they go before the area is closed
  // and this function returns.
  shell::clearRuleRelations();
  shell::disarmDecorator();
  shell::WorkAreas::session().close(QStringLiteral("q03"));
}

}  // namespace

int rees0Lookups() { return g_open.checks ? g_open.checks->computed() : 0; }

void importRegister() {
  if (!monthIsWorking()) return;
  // The branch code stands in the first eight characters of the selected node. Only a code of
  // exactly four characters names a branch here; a longer or shorter one ends with "Нет реестра.".
  const QString krn = rnode.get().left(8).trimmed();
  if (krn.size() != 4) {
    ui::interaction().wait(kNoRegister);
    return;
  }
  RegisterFiles files{paths::resolve(obzor.get()), krn, m2.get()};
  const QString alias = QStringLiteral("bu") + krn + m2.get();
  // An area of this session still open on the same copy would hold the file that `findRegister`
  // may have to replace.
  shell::WorkAreas::session().close(alias);
  const bool noExtract = pageOptions(3).noExtract;
  const QString copy = findRegister(files, noExtract);
  if (copy.isEmpty()) {
    ui::interaction().wait(kNoRegister);
    return;
  }
  // The rows carry the page's date, the last day of the report month, whatever the month list
  // left in `rdv`.
  shell::rdv = lastDayOf(m2.get(), year());
  {
    // A large register takes a while: the split of the working copy's codes, then the grouping,
    // show one progress window (each half of it), which may cancel the import before the browse.
    // The rows are counted in the working copy, which reads as 1251 whatever byte the sender's
    // program left in the register.
    copyAsCp1251(copy, workCopy());
    // The table is closed again at the end of this statement, which `splitSourceCodes` needs for
    // its exclusive opening. The minimum of 1 keeps the divisions below valid for an empty
    // register.
    const uint32_t total = std::max<uint32_t>(DbfTable::open(workCopy(), OpenMode::Shared)->recordCount(), 1);
    // Capped so that `2 * half` still fits an int: 1073741823 doubled is 2147483646.
    const int half = int(std::min<uint32_t>(total, INT_MAX / 2));
    std::unique_ptr<ui::Progress> progress = ui::interaction().progress(QStringLiteral("Реестр"), QStringLiteral("Импорт реестра"), 2 * half, true);
    // False both when the step is refused and when the window was cancelled; either one stops the
    // scan that called it.
    auto stepTo = [&](int64_t value, const QString& text = QString()) { return progress->step(int(value), text) && !progress->cancelled(); };
    std::optional<std::vector<RegisterRow>> rows;
    // With 40,000 records `half` is 40,000 and the bar runs to 80,000: record 10,000 stands at
    // 10,000 in the split and at 50,000 in the grouping. The product is taken in 64 bits because
    // it can exceed an int long before the quotient does. When the split is stopped, the grouping
    // is not started and `rows` stays empty.
    if (splitSourceCodes(workCopy(), [&](uint32_t at) { return stepTo(int64_t(at) * half / total); }))
      rows = registerRows(workCopy(), Classifiers::read(), shell::vvvrkr.get(), year(),
                          [&](uint32_t at) { return stepTo(half + int64_t(at) * half / total, QStringLiteral("Группировка реестра")); });
    progress->finish();
    // Covers a stop in either half. It comes before `writeRows`, so q03 still holds the rows of
    // the previous import, while q02 is already the new copy.
    if (!rows) return;
    writeRows(*rows, rowsTable(), shell::vvvrcht.get(), shell::vvvnomb.get(), shell::rdv.get());
  }
  showRows(rees0Title(shell::rdv.get(), rakk.get()));
}

void registerRegisterPage() {
  auto& hooks = formotraHooks();
  hooks.mount[3] = [](Frame& f) {
    QWidget* p = f.page[3];
    auto* l = qobject_cast<QVBoxLayout*>(p->layout());
    // The controls are inserted into the page's existing vertical layout; a page with another
    // layout is left as it is.
    if (!l) return;
    // Wraps a press so that an `Error`, such as the one `copyAsCp1251` throws, ends as a message
    // and does not leave the click handler. Other exception types pass through.
    auto guarded = [](std::function<void()> run) {
      return [run = std::move(run)] {
        try {
          run();
        } catch (const Error& e) {
          ui::interaction().message(e.text());
        }
      };
    };
    auto* import = new shell::bccommandbutton(QStringLiteral("Command1"), QStringLiteral("commandbutton"), p);
    import->setToolButtonStyle(Qt::ToolButtonTextOnly);
    import->setText(QStringLiteral("Импорт реестра из ЗКиРО"));
    import->onClick = guarded([] {
      // For an observer the press does nothing, not even a message.
      if (!observer()) importRegister();
    });
    auto* folder = new QHBoxLayout;
    auto* b5 = new shell::bccommandbutton(QStringLiteral("Bcdobutton5"), QStringLiteral("commandbutton"), p);
    b5->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b5->setText(QStringLiteral("Обзор"));
    b5->setToolTip(QStringLiteral("Изменить путь для поиска файлов"));
    b5->onClick = guarded([] { chooseFolder(); });
    auto* box = ui::textBox(p, QStringLiteral("obzor"), QString(), paths::shown(obzor.get()));
    box->setReadOnly(true);
    box->setToolTip(QStringLiteral("Путь к файлам отчётов"));
    folder->addWidget(b5);
    folder->addWidget(box, 1);
    // `at` advances with each insertion, which puts the button, the folder line and the check box
    // in this order.
    int at = l->count() - 1;  // before the closing stretch
    l->insertWidget(at++, import, 0, Qt::AlignLeft);
    l->insertLayout(at++, folder);
    l->insertWidget(at, ui::checkBox(p, QStringLiteral("Check3"), QStringLiteral("не извлекать реестр из архива")), 0, Qt::AlignLeft);
  };
  hooks.activate[3] = [](Frame& f) {
    // The box got its text when the page was mounted; `obzor` may have changed since then, so the
    // path is refreshed whenever the page is activated.
    if (auto* box = f.page[3]->findChild<QLineEdit*>(QStringLiteral("obzor"))) box->setText(paths::shown(obzor.get()));
  };
}

}  // namespace orve::exchange::receive
