/*
 * Handles the presses of the order and save buttons: a press looks at `mgrbrw`, computes lines
 * from work tables, writes them to a work table, opens that table again and shows it in a nested
 * browse. The browse runs inside the press, so a save pressed in it runs while the first press
 * still waits, and the code after runBrowse runs once the window has closed. The save presses take
 * the lines from the work tables on disk; form, table name and title travel in `rbasa`, `basa` and
 * `zag`, set before the browse opens. An Error while an order is computed or its work table
 * written ends the press with a message, before buttons or report variables change.
 */
#include "books/ledger/orderbar.h"

#include <QFileInfo>

#include "books/ledger/ledger.h"
#include "books/ledger/orders.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/decorator.h"
#include "shell/roles.h"
#include "shell/state.h"
#include "statement/store.h"
#include "workstation/parent.h"

namespace orve::books::orders {

using closing::OrderLine;

namespace {

// Values the owners of the order browses leave, and the report parameters the orders set.
Var<QString> itt{"itt"}, zag1{"zag1"}, zag2{"zag2"}, svf{"svf"}, fkg12{"fkg12"}, chetzak{"chetzak"}, zzko{"zzko"};
// Goes into the `krn` column of the postings registerStore writes; its first four characters also
// select the earlier postings that the new ones replace.
Var<QString> rkrn{"rkrn"};
// Set to the year after `grgod` before the closed ledger is shown, so a `grgod` of 2024 gives
// 2025.
Var<int> godik{"godik"};

// Twelve digits before the point, in groups of three, and two after it. The closed ledger has a
// wider picture of its own with fourteen.
const QString kAmount = QStringLiteral("999 999 999 999.99");
const QString kLedgerForm = QStringLiteral("glknd1");

// The folder text in `dfoxus` is resolved first and the name is then looked up inside the result,
// so callers pass bare file names.
QString workFile(const QString& name) { return paths::resolveIn(paths::resolve(shell::dfoxus.get()), name); }
QString folder() { return paths::resolve(shell::puth.get()); }
// Text that is no number gives 0, as toInt does, without an error.
int year() { return shell::grgod.get().trimmed().toInt(); }

// What the owner of the year closing leaves: the December ledger `fkg12`, the marks `q18` and
// the closing account `chetzak` (after its first character).
std::vector<ledger::Row> decemberLedger() {
  // A blank `fkg12` means the ledger of month "12" in the database folder; otherwise the file
  // named there is read, wherever it lies.
  return closing::readLedger(fkg12.get().trimmed().isEmpty() ? ledger::ledgerPath(folder(), QStringLiteral("12")) : paths::resolve(fkg12.get()));
}
// Read from disk anew on each call, so an order follows the marks as they stand at the press.
closing::Marks marks() { return closing::readMarks(workFile(QStringLiteral("q18.dbf"))); }
QString closingAccount() {
  // An empty `chetzak` falls back to the suffix derived from the budget kind in `vidbud`; a filled
  // one is passed on as it stands, untrimmed.
  return chetzak.get().isEmpty() ? closing::closingSuffix(shell::vidbud.get().trimmed()) : chetzak.get();
}

shell::bcbrwtoolbar* bar() {
  // The bar of the browse now open comes first, because a press may come from a nested browse; the
  // shared bar serves when there is no browse or it has no bar. Presses keep the pointer taken at
  // their start and use it again after their nested browse has closed.
  if (shell::Browse* b = shell::currentBrowse())
    if (shell::bcbrwtoolbar* t = b->toolBar()) return t;
  return shell::brotlbBar();
}

void show(shell::bcbrwtoolbar* b, std::initializer_list<const char*> names, bool visible) {
  // Without a bar nothing happens, so the presses can run their whole sequence without testing `b`
  // themselves.
  if (!b) return;
  for (const char* n : names) b->show(QString::fromLatin1(n), visible);
}

// The visibility of some buttons, put back after an order browse.
struct Kept {
  // Button name and whether it was shown at construction; stays empty when there was no bar, and
  // restore then has nothing to do.
  std::vector<std::pair<QString, bool>> states;
  // Reads the present visibility, so it has to be constructed before the buttons are hidden; made
  // afterwards it would record them as hidden and restore would leave them so.
  Kept(shell::bcbrwtoolbar* b, std::initializer_list<const char*> names) {
    if (b)
      for (const char* n : names) states.push_back({QString::fromLatin1(n), b->isShown(QString::fromLatin1(n))});
  }
  // Sets both states, shown and hidden, so a button that was hidden before the order does not
  // appear after it.
  void restore(shell::bcbrwtoolbar* b) const {
    if (b)
      for (const auto& [n, v] : states) b->show(n, v);
  }
};

void tip(shell::bcbrwtoolbar* b, const char* name, const QString& text) {
  // A bar that lacks the named button is passed over, as is a missing bar.
  if (b)
    if (auto* btn = b->button(QString::fromLatin1(name))) btn->setToolTip(text);
}

ui::BrowseColumn col(const char* field, const QString& header, int width = 0, const QString& picture = QString()) {
  ui::BrowseColumn c;
  c.field = QString::fromLatin1(field);
  c.header = header;
  c.width = width;
  c.picture = picture;
  return c;
}

// A view-only nested browse of a work table on the tool bar `b`; `decorated`: through the
// Enter-key decorator.
void runOrder(DbfTable& table, const QString& name, const QString& title, std::vector<ui::BrowseColumn> columns,
              shell::bcbrwtoolbar* b, bool decorated) {
  // The spec is built anew for each run. The table is taken by reference and must stay open until
  // runBrowse returns, which is why the callers hold it in a local pointer around this call.
  ui::BrowseSpec spec;
  spec.name = name;
  spec.title = title;
  spec.columns = std::move(columns);
  spec.readOnly = true;
  spec.allowAppend = false;
  // The hook is looked up when the browse opens, not when the spec is built, so a function
  // assigned in between still runs. While it is empty the test skips it.
  spec.onOpened = [](ui::BrowseWindow& w) {
    if (orderOpened()) orderOpened()(w);
  };
  ui::BrowseWindow w(table, spec);
  // Armed before the browse is and disarmed after it has closed, so the decorator covers this one
  // browse and does not stay on for the browse underneath.
  if (decorated) shell::armPalit();
  shell::armBrowse(w, b, nullptr, false);
  // Blocks until the window closes. With no program window the browse is not run at all and the
  // caller goes straight on to the steps that follow it.
  if (ui::MainWindow* main = ui::programWindow()) ui::runBrowse(*main, w);
  if (decorated) shell::disarmDecorator();
}

// The orders of the archive view and of the register: titled "Мемориальный ордер " for the
// Excel button, without the sum, choice and "МО" buttons, which come back as they were.
void plainOrder(const QString& path, const QString& name, std::vector<ui::BrowseColumn> columns, shell::bcbrwtoolbar* b) {
  // Doubles as the title of the browse below and is emptied again after it, so that a later export
  // from another browse does not carry this heading.
  shell::zagxl = QStringLiteral("Мемориальный ордер ");
  // Must stand before the show call on the next line, which overwrites the visibility recorded
  // here.
  const Kept kept(b, {"bcaltsbutton1", "bcctrlwbutton1", "bcmemordbutton1"});
  show(b, {"bcaltsbutton1", "bcctrlwbutton1", "bcmemordbutton1"}, false);
  // The Error is caught here so that clearing `zagxl` and restoring the buttons still happen when
  // the work table cannot be opened.
  try {
    auto t = DbfTable::open(path, OpenMode::Shared);
    runOrder(*t, name, shell::zagxl.get(), std::move(columns), b, false);
  } catch (const Error& e) {
    ui::interaction().message(e.message());
  }
  shell::zagxl = QString();
  kept.restore(b);
}

// One layout for `q29` and `q39`, which lets writeOrderLines and readOrderLines serve both.
// readOrderLines requires each of these columns, so a renamed one has to change in all three
// places.
std::vector<DbfField> orderFields() {
  return {DbfField::C(QStringLiteral("vo1"), 1),    DbfField::C(QStringLiteral("vo2"), 1),
          DbfField::C(QStringLiteral("ved1"), 3),   DbfField::C(QStringLiteral("bk1"), 28),
          DbfField::C(QStringLiteral("ndnk1"), 14), DbfField::C(QStringLiteral("ved2"), 3),
          DbfField::C(QStringLiteral("bk2"), 28),   DbfField::C(QStringLiteral("ndnk2"), 14),
          DbfField::N(QStringLiteral("ost2"), 16, 2)};
}

void message(const Error& e) { ui::interaction().message(e.message()); }

// ---- "МО" in the year closing: the order by accounts and budget codes ----
void yearClosing() {
  // Makes two tables from one computation: `q29` holds the full order and `q39` the lines for
  // display. The browse runs over `q39`, but a save pressed in it reads `q29` in closedLedger, so
  // both must be written before the browse opens.
  shell::bcbrwtoolbar* b = bar();
  std::vector<OrderLine> q29, q39;
  try {
    q29 = closing::yearOrder(decemberLedger(), marks(), closingAccount());
    q39 = closing::shownLines(q29);
    writeOrderLines(workFile(QStringLiteral("q29.dbf")), q29);
    writeOrderLines(workFile(QStringLiteral("q39.dbf")), q39);
  } catch (const Error& e) {
    message(e);
    return;
  }
  // The report variables describe the table on screen: form, table name, title and total caption.
  // They have to be in place before runOrder, as a print pressed in the browse comes while
  // runOrder is still running.
  shell::zag = closing::orderTitle();
  shell::rbasa = QString::fromLatin1(closing::kOrderForm);
  shell::basa = QStringLiteral("q39.dbf");
  itt = QStringLiteral("Итого");
  show(b, {"bcmemordbutton1", "bcmemord1button1"}, false);
  show(b, {"bcprintbutton1", "bcsavebutton1"}, true);
  tip(b, "bcsavebutton1", QStringLiteral("Запись в главную книгу"));
  {
    // The inner block closes `q39` as soon as the browse ends, before the buttons change and the
    // order file is written.
    auto t = DbfTable::open(workFile(QStringLiteral("q39.dbf")), OpenMode::Shared);
    runOrder(*t, QStringLiteral("kgzak"), closing::orderTitle(),
             {col("ved1", QStringLiteral("Вед"), 8), col("bk1", QStringLiteral("Бюдж.код Дебет"), 30),
              col("ndnk1", QStringLiteral("Счет Дебет")), col("ved2", QStringLiteral("Вед"), 8),
              col("bk2", QStringLiteral("Бюдж.код Кредит"), 30), col("ndnk2", QStringLiteral("Счет Кредит")),
              col("ost2", QStringLiteral("Сумма"), 0, kAmount)},
             b, true);
  }
  show(b, {"bcmemordbutton1", "bcmemord1button1"}, true);
  show(b, {"bcprintbutton1"}, false);
  try {
    // Reached however the browse was closed, with or without a save. It writes the lines held in
    // memory since the start, not a fresh reading of `q39`.
    closing::writeMemord(closing::memordPath(folder()), q39);
  } catch (const FileInUse&) {
    // A busy file gets a text of its own with the path, so the user knows which file to wait for;
    // other errors show their own message.
    ui::interaction().message(QStringLiteral("Файл занят. Повторите попытку.") + QStringLiteral("\n") + paths::shown(closing::memordPath(folder())));
  } catch (const Error& e) {
    message(e);
  }
}

// ---- "МО" in the closing by operations ----
void operationsClosing() {
  // Same course as yearClosing with one table instead of two: `q23` is both what the browse shows
  // and what operationsStore later reads back and saves.
  shell::bcbrwtoolbar* b = bar();
  try {
    const auto q23 = operationsOrder(readOperations(workFile(QStringLiteral("q36.dbf"))),
                                     marks());
    writeOpLines(workFile(QStringLiteral("q23.dbf")), q23);
  } catch (const Error& e) {
    message(e);
    return;
  }
  // Set before the browse because its title is read from this variable a few lines below.
  shell::zag = operationsTitle(zzko.get());
  shell::rbasa = QString::fromLatin1(kOperationsForm);
  shell::basa = QStringLiteral("q23.dbf");
  itt = QStringLiteral("Итого");
  show(b, {"bcmemordbutton1", "bcmemord1button1"}, false);
  show(b, {"bcprintbutton1", "bcsavebutton1"}, true);
  tip(b, "bcsavebutton1", QStringLiteral("Запись в главную книгу"));
  {
    auto t = DbfTable::open(workFile(QStringLiteral("q23.dbf")), OpenMode::Shared);
    runOrder(*t, QStringLiteral("kgzaku"), shell::zag.get(),
             {col("nrs", QStringLiteral("Расч.счет")), col("nomb", QStringLiteral("№ банка")), col("nd", QStringLiteral("Дебет")),
              col("nk", QStringLiteral("Кредит")), col("bk1", QStringLiteral("Код БК"), 30),
              col("ost0", QStringLiteral("Сумма"), 0, kAmount)},
             b, true);
  }
  // Ends with the four order buttons hidden, unlike yearClosing, which shows its order buttons
  // again.
  show(b, {"bcmemordbutton1", "bcmemord1button1", "bcprintbutton1", "bcsavebutton1"}, false);
}

// ---- "МО" in the statement of account 19 ----
void carryOver19() {
  // Computes the carry-over into `q48`, shows it, and after the browse stores the same rows in
  // next year's folder. The rows stay in memory for that second write, total row included.
  shell::bcbrwtoolbar* b = bar();
  std::vector<CarryRow> q48;
  try {
    q48 = carryOver(readStatement19(workFile(QStringLiteral("q11.dbf"))));
    writeCarryOver(workFile(QStringLiteral("q48.dbf")), q48);
  } catch (const Error& e) {
    message(e);
    return;
  }
  shell::zag = closing::orderTitle();
  shell::rbasa = QString::fromLatin1(closing::kOrderForm);
  shell::basa = QStringLiteral("q48.dbf");
  itt = QStringLiteral("ИТОГО");
  // Taken before the browse opens, so the target year belongs to the folder and year this press
  // started with, even if these variables change while the window is open.
  const QString next = nextYearFolder(shell::puth.get(), shell::grgod.get());
  show(b, {"bcmemordbutton1", "bcmemord1button1", "bcprintbutton1", "bcctrlwbutton1"}, false);
  {
    auto t = DbfTable::open(workFile(QStringLiteral("q48.dbf")), OpenMode::Shared);
    // The title names the first day of the following year: with `grgod` at 2024 it ends in
    // "1.01.2025".
    runOrder(*t, QStringLiteral("zhu19"), QStringLiteral("Невыясненные поступления на 1.01.") + QString::number(year() + 1),
             {col("chet", QStringLiteral("Бюджетный счёт")), col("nomb", QStringLiteral("N банка")),
              col("god", QStringLiteral("Год возникновения")), col("kod", QStringLiteral("Код доxодов")),
              col("ost_nv", QStringLiteral("Сумма"), 0, kAmount)},
             b, true);
  }
  show(b, {"bcmemordbutton1", "bcmemord1button1"}, false);
  show(b, {"bcprintbutton1", "bcctrlwbutton1"}, true);
  // An empty `next` is passed on unresolved, so that storeCarryOver sees it as empty and tells the
  // user that the next year's database must be created.
  storeCarryOver(next, next.isEmpty() ? QString() : paths::resolve(next), q48);
}

// ---- "МО" in the register for the higher body ----
void registerOrderPress() {
  // Groups the register `q01` by account pair into `q19` and shows it through plainOrder; nothing
  // is stored beyond the work table.
  shell::bcbrwtoolbar* b = bar();
  const QString q19 = workFile(QStringLiteral("q19.dbf"));
  try {
    auto q01 = DbfTable::open(workFile(QStringLiteral("q01.dbf")), OpenMode::Shared);
    const QString tsp4 = paths::resolveIn(folder(), QStringLiteral("tsp4.dbf"));
    // The names only label the lines, so a database without `tsp4` still gets its order, with the
    // name column blank.
    const auto lines = registerOrder(*q01, QFileInfo::exists(tsp4) ? correspondenceNames(tsp4) : QHash<QString, QString>{});
    replaceWhole(q19, q19 + QStringLiteral(".nw$"),
                 {DbfField::C(QStringLiteral("nd"), 10), DbfField::C(QStringLiteral("nk"), 10),
                  DbfField::N(QStringLiteral("sumst"), 16, 2), DbfField::C(QStringLiteral("im"), 254)},
                 [&](DbfTable& t) {
                   for (const RegLine& l : lines) {
                     DbfRecord r = t.blank();
                     r.set(QStringLiteral("nd"), l.nd); r.set(QStringLiteral("nk"), l.nk);
                     r.set(QStringLiteral("sumst"), l.sumst); r.set(QStringLiteral("im"), l.im);
                     t.append(r);
                   }
                 });
  } catch (const Error& e) {
    message(e);
    return;
  }
  plainOrder(q19, shell::mgrbrw.get(),
             {col("nd", QStringLiteral("Дебет")), col("nk", QStringLiteral("Кредит")), col("sumst", QStringLiteral("Сумма"), 0, kAmount),
              col("im", QStringLiteral("Наименование"))},
             b);
}

// ---- "МО" in the archive view of a chief administrator ----
void transferPress(bool statementOfTransfer) {
  // Compares the parent database with the own one: transferRows collects both sides, transferOrder
  // groups them, and the result goes to `q03`. The argument selects grouping by date and bank
  // account (true) or by account pair alone (false).
  shell::bcbrwtoolbar* b = bar();
  const QString name = shell::mgrbrw.get();
  const QString q03 = workFile(QStringLiteral("q03.dbf"));
  try {
    TransferInput in;
    const QString parent = paths::resolve(shell::puth01.get());
    in.parentTd01 = paths::resolveIn(parent, QStringLiteral("td01.dbf"));
    in.parentTsp4 = paths::resolveIn(parent, QStringLiteral("tsp4.dbf"));
    in.ownTd01 = paths::resolveIn(folder(), QStringLiteral("td01.dbf"));
    in.ownTsp4 = paths::resolveIn(folder(), QStringLiteral("tsp4.dbf"));
    in.vvvrkr = shell::vvvrkr.get();
    in.vvvmf = shell::vvvmf.get();
    // Width 0 leaves the parts of the list as they were typed. transferRows looks up padded keys,
    // so the entries must already have the full padded width, trailing blanks included, to match.
    in.excluded = commaList(shell::p_nrs.get(), 0);
    in.transfers = commaList(workstation::mbt_ndnk.get(), 0);
    // The filter of the open browse narrows the order too; transferRows applies the same text to
    // both databases, so the two sides stay comparable.
    if (shell::Browse* cur = shell::currentBrowse()) in.filterText = cur->filter().text();
    // Leaving this path empty switches off the counterparty check in transferRows, so the setting
    // acts through the presence of the path.
    if (!shell::usl_ustic.get().trimmed().isEmpty()) in.ownBsporg1 = paths::resolveIn(folder(), QStringLiteral("bsporg1.dbf"));
    const auto rows = transferOrder(transferRows(in), statementOfTransfer, shell::rdv.get());
    replaceWhole(q03, q03 + QStringLiteral(".nw$"), transferFields(), [&](DbfTable& t) {
      for (const TransferRow& r : rows) {
        DbfRecord rec = t.blank();
        // In the total row the date and accounts stay blank and only the three amounts are filled.
        if (!r.total) {
          rec.set(QStringLiteral("dv"), r.dv); rec.set(QStringLiteral("chet"), r.chet); rec.set(QStringLiteral("nd"), r.nd);
          rec.set(QStringLiteral("nk"), r.nk); rec.set(QStringLiteral("ndu"), r.ndu); rec.set(QStringLiteral("nku"), r.nku);
        }
        rec.set(QStringLiteral("sumstu"), r.sumstu); rec.set(QStringLiteral("sumst"), r.sumst); rec.set(QStringLiteral("ost"), r.ost);
        t.append(rec);
      }
    });
  } catch (const Error& e) {
    message(e);
    return;
  }
  // While the order is open the name is `meord`, which memorialOrder matches with no branch, so a
  // second press inside it does nothing. The old name returns below, also after a failed open,
  // since plainOrder handles the Error itself.
  shell::mgrbrw = QStringLiteral("meord");
  plainOrder(q03, QStringLiteral("meord"),
             {col("dv", QStringLiteral("Дата вып.")), col("chet", QStringLiteral("Расч.счёт бюджета")),
              col("nd", QStringLiteral("Дебет ГРБС")), col("nk", QStringLiteral("Кредит ГРБС")),
              col("sumst", QStringLiteral("База ГРБС"), 0, kAmount), col("sumstu", QStringLiteral("База ЗКиРО"), 0, kAmount),
              col("ost", QStringLiteral("Разность"), 0, kAmount), col("ndu", QStringLiteral("Дебет ЗКиРО")),
              col("nku", QStringLiteral("Кредит ЗКиРО"))},
             b);
  shell::mgrbrw = name;
}

// ---- "ЗАПИСЬ" branches ----

void acceptOrder() {
  // The flag is set before the window is told to end, so whoever resumes after the browse finds it
  // already 1.
  shell::vixod = 1;
  if (shell::Browse* cur = shell::currentBrowse()) cur->window()->end(ui::key::CtrlW);
}

// `kgzak`: the ledger after closing, shown; false when it was not written.
bool closedLedger() {
  // Saves the closing order into the ledger, then shows the result in a further browse above the
  // `kgzak` one. True means the ledger was written, and savePress then closes the `kgzak` browse
  // as well.
  shell::bcbrwtoolbar* b = bar();
  const QString name = shell::mgrbrw.get();
  std::vector<OrderLine> q29;
  try {
    q29 = readOrderLines(workFile(QStringLiteral("q29.dbf")));
  } catch (const Error& e) {
    message(e);
    return false;
  }
  // Nothing on the bar or in the report variables has changed yet, so after a refusal the user is
  // back in the order and can press again.
  if (!closing::saveClosedLedger(folder(), q29)) return false;
  show(b, {"bcmemordbutton1", "bcmemord1button1", "bcsavebutton1"}, false);
  show(b, {"bcprintbutton1"}, true);
  const QString title = closing::closedLedgerTitle(year());
  zag1 = title;
  zag2 = QString();
  svf = QStringLiteral("99 999 999 999 999.99");
  shell::rbasa = kLedgerForm;
  shell::basa = QStringLiteral("kg13.dbf");
  itt = QStringLiteral("Всего");
  godik = year() + 1;
  // Gives the nested browse its own name, so that a save pressed there does not take the `kgzak`
  // branch and write the ledger a second time.
  shell::mgrbrw = QStringLiteral("kgzak1");
  try {
    auto t = DbfTable::open(closing::closedLedgerPath(folder()), OpenMode::Shared);
    const QString pic = QStringLiteral("99 999 999 999 999.99");
    runOrder(*t, QStringLiteral("kgzak1"), title,
             {col("vo", QStringLiteral("ВО")), col("ved", QStringLiteral("Вед"), 5), col("bk", QStringLiteral("Код БК")),
              col("ndnk", QStringLiteral("Счет")), col("ost0", QStringLiteral("Ост.на 1.01"), 0, pic),
              col("debg", QStringLiteral("Деб.год"), 0, pic), col("kreg", QStringLiteral("Кред.год"), 0, pic),
              col("ost1", QStringLiteral("Вх.ост."), 0, pic), col("debm", QStringLiteral("Деб.мес."), 0, pic),
              col("krem", QStringLiteral("Кред.мес."), 0, pic), col("ost2", QStringLiteral("Исх.ост."), 0, pic)},
             b, true);
  } catch (const Error& e) {
    // The ledger is on disk by now, so a failure to show it is reported but the result stays true.
    message(e);
  }
  // The name goes back before savePress ends the window, so the code resuming under it sees the
  // name it started with.
  shell::mgrbrw = name;
  show(b, {"bcmemordbutton1", "bcmemord1button1"}, true);
  tip(b, "bcmemordbutton1", QStringLiteral("Мемориальный ордер по 26 разрядам"));
  show(b, {"bcsavebutton1", "bcprintbutton1"}, false);
  return true;
}

// Saves what is in `q23` on disk, total row included; storeOperationsOrder drops that row. False
// leaves the browse open for another try.
bool operationsStore() {
  std::vector<OpLine> q23;
  try {
    q23 = readOpLines(workFile(QStringLiteral("q23.dbf")));
  } catch (const Error& e) {
    message(e);
    return false;
  }
  if (!saveOperationsOrder(folder(), q23)) return false;
  show(bar(), {"bcsavebutton1"}, false);
  return true;
}

// The current row of the open browse over `q20`, and the classifier of the database folder.
void replaceIn(const char* classifier, bool contracts) {
  // The credits viewer replaces nothing, however the press reaches here.
  if (shell::roles::creditsViewerRole(shell::grparol.get())) return;
  shell::Browse* cur = shell::currentBrowse();
  if (!cur) return;
  // Record number 0 means there is no current row, for instance in an empty browse, so there is
  // nothing to copy from.
  const uint32_t recno = cur->currentRecno();
  if (recno == 0) return;
  try {
    auto target = engine::Cursor::open(paths::resolveIn(folder(), QString::fromLatin1(classifier)), OpenMode::Shared);
    DbfTable& q20 = cur->table();
    // Both replacements return false when the user declines or no classifier row matches; the
    // model is refreshed only after a real change to the `q20` row.
    if (contracts ? replaceContract(q20, recno, *target) : replaceOrganisation(q20, recno, *target)) cur->model().invalidate();
  } catch (const Error& e) {
    message(e);
  }
}

// Gathers the shell's settings into one structure and leaves the question, the write and the
// outcome messages to saveRegister. What is caught here is mainly a `q03` that cannot be opened.
void registerStore() {
  try {
    auto q03 = DbfTable::open(workFile(QStringLiteral("q03.dbf")), OpenMode::Shared);
    RegisterSettings s;
    s.rdv = shell::rdv.get();
    s.vvvrcht = shell::vvvrcht.get();
    s.vvvnomb = shell::vvvnomb.get();
    s.vvvrkr = shell::vvvrkr.get();
    s.rkrn = rkrn.get();
    s.grgod = year();
    const QDateTime now = QDateTime::currentDateTime();
    // Made once, so the postings of one save share the same user and time stamp.
    s.stamp = statement::rowStamp(shell::machineUser(), now);
    saveRegister(*q03, paths::resolveIn(folder(), QStringLiteral("td01.dbf")), paths::resolveIn(folder(), QStringLiteral("bsporg1.dbf")), s);
  } catch (const Error& e) {
    message(e);
  }
}

}  // namespace

// Returned by reference so that a caller can assign to it. The function-local static is made at
// first use and starts empty.
std::function<void(ui::BrowseWindow&)>& orderOpened() {
  static std::function<void(ui::BrowseWindow&)> f;
  return f;
}

std::vector<OrderLine> readOrderLines(const QString& path) {
  std::vector<OrderLine> out;
  auto t = DbfTable::open(path, OpenMode::Shared);
  auto f = [&](const char* n) { return t->requireField(QLatin1String(n)); };
  // Field positions are looked up once before the scan; a table lacking one of them fails here
  // rather than at some row.
  const int vo1 = f("vo1"), vo2 = f("vo2"), ved1 = f("ved1"), bk1 = f("bk1"), ndnk1 = f("ndnk1"), ved2 = f("ved2"), bk2 = f("bk2"),
            ndnk2 = f("ndnk2"), ost2 = f("ost2");
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    OrderLine l;
    l.vo1 = r.text(vo1).trimmed(); l.vo2 = r.text(vo2).trimmed(); l.ved1 = r.text(ved1).trimmed(); l.bk1 = r.text(bk1).trimmed();
    // The two accounts keep their blanks while the other texts are trimmed, so code comparing
    // accounts from here must allow for padding.
    l.ndnk1 = r.text(ndnk1); l.ved2 = r.text(ved2).trimmed(); l.bk2 = r.text(bk2).trimmed(); l.ndnk2 = r.text(ndnk2);
    l.ost2 = r.number(ost2);
    out.push_back(l);
    return true;
  });
  return out;
}

void writeOrderLines(const QString& path, const std::vector<OrderLine>& lines) {
  // The new table is filled under the `.nw$` name and takes the place of the old one when
  // complete, so lines are not added to those of an earlier order.
  replaceWhole(path, path + QStringLiteral(".nw$"), orderFields(), [&](DbfTable& t) {
    for (const OrderLine& l : lines) {
      DbfRecord r = t.blank();
      r.set(QStringLiteral("vo1"), l.vo1); r.set(QStringLiteral("vo2"), l.vo2); r.set(QStringLiteral("ved1"), l.ved1);
      r.set(QStringLiteral("bk1"), l.bk1); r.set(QStringLiteral("ndnk1"), l.ndnk1); r.set(QStringLiteral("ved2"), l.ved2);
      r.set(QStringLiteral("bk2"), l.bk2); r.set(QStringLiteral("ndnk2"), l.ndnk2); r.set(QStringLiteral("ost2"), l.ost2);
      t.append(r);
    }
  });
}

void memorialOrder(bool right) {
  const QString name = shell::mgrbrw.get().trimmed();
  // Tested before the click side, because names beginning with "pros" are the ones where the right
  // button has a meaning of its own: it asks for grouping by date. For the other names a right
  // click ends at the next line.
  if (name.left(4) == u"pros") return transferPress(right);
  if (right) return;
  if (name == u"rees") return registerOrderPress();
  if (name == u"kgzak") return yearClosing();
  if (name == u"kgzaku") return operationsClosing();
  if (name == u"zhu19") return carryOver19();
}

void nineDigitPress() {
  if (shell::mgrbrw.get().trimmed() != u"kgzak") return;
  shell::bcbrwtoolbar* b = bar();
  try {
    // Overwrites the `q29` of yearClosing with nine-digit lines. yearClosing writes the table anew
    // before its browse opens, so the two orders do not mix as long as that order of steps holds.
    writeOrderLines(workFile(QStringLiteral("q29.dbf")),
                    closing::nineDigitOrder(decemberLedger(), marks(), closingAccount()));
  } catch (const Error& e) {
    message(e);
    return;
  }
  shell::zag = closing::orderTitle();
  shell::rbasa = QString::fromLatin1(closing::kOrderForm);
  shell::basa = QStringLiteral("q29.dbf");
  itt = QStringLiteral("Итого");
  show(b, {"bcmemordbutton1", "bcmemord1button1", "bcsavebutton1", "bcrachbutton1"}, false);
  show(b, {"bcprintbutton1"}, true);
  // With this name savePress does not reach closedLedger, which would take the nine-digit lines in
  // `q29` for the closing order.
  shell::mgrbrw = QStringLiteral("kgzak2");
  {
    auto t = DbfTable::open(workFile(QStringLiteral("q29.dbf")), OpenMode::Shared);
    runOrder(*t, QStringLiteral("kgzak2"), closing::orderTitle(),
             {col("ndnk1", QStringLiteral("Дебет")), col("ndnk2", QStringLiteral("Кредит")), col("ost2", QStringLiteral("Сумма"), 0, kAmount)},
             b, true);
  }
  shell::mgrbrw = QStringLiteral("kgzak");
  show(b, {"bcmemordbutton1", "bcmemord1button1"}, true);
  tip(b, "bcmemordbutton1", QStringLiteral("Мемориальный ордер по 26 разрядам"));
  show(b, {"bcsavebutton1", "bcprintbutton1"}, false);
}

void savePress() {
  const QString name = shell::mgrbrw.get().trimmed();
  if (name == u"kont_BO") {
    // Ends the window as acceptOrder does but leaves `vixod` untouched.
    if (shell::Browse* cur = shell::currentBrowse()) cur->window()->end(ui::key::CtrlW);
    return;
  }
  if (name == u"kgzaku") {
    // The browse closes after a successful store; a failed one has shown its message and leaves
    // the order open.
    if (operationsStore()) acceptOrder();
    return;
  }
  if (name == u"kgzak") {
    if (closedLedger()) acceptOrder();
    return;
  }
  // This and the next two branches change data behind the open browse and leave it open, unlike
  // the order branches above.
  if (name == u"nmrwdog") return replaceIn("ispol/dogovor.dbf", true);
  if (name == u"nmrw") return replaceIn("bsporg1.dbf", false);
  if (name == u"rees0") return registerStore();
  acceptOrder();
}

void registerOrders() {
  auto& c = shell::Commands::instance();
  // Command names lack the trailing "1" of the button names used with `show`. The arguments a
  // command receives are ignored, and the right click has its own command because the side is not
  // passed.
  c.add(QStringLiteral("bcmemordbutton"), [](const std::vector<Value>&) { memorialOrder(false); });
  c.add(QStringLiteral("bcmemordbuttonRight"), [](const std::vector<Value>&) { memorialOrder(true); });
  c.add(QStringLiteral("bcmemord1button"), [](const std::vector<Value>&) { nineDigitPress(); });
  c.add(QStringLiteral("bcsavebutton"), [](const std::vector<Value>&) { savePress(); });
}

}  // namespace orve::books::orders
