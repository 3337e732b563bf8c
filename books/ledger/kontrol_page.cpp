/*
 * Runs the control list from the click to the stored result. The click turns the page into
 * parameters, has the list computed, writes it to q11.dbf and shows that table in a browse. While
 * the browse is open, F1 or a right click starts a second browse over q12.dbf, and the picked unit
 * or contract goes back into the q11 record. Closing with Ctrl+W reads q11 again and stores it
 * into bsporg1; the bulk corrections may follow. The static openList connects the click with the
 * pick handlers and is filled just while a click is in progress.
 */
#include "books/ledger/kontrol_page.h"

#include <QMessageBox>
#include <optional>

#include "books/ledger/formot1.h"
#include "books/ledger/levels.h"
#include "books/ledger/selpanel.h"
#include "books/ledger/statement_common.h"
#include "books/ledger/vedsch.h"
#include "books/ledger/vedsch_page.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "shell/brwtoolbar.h"
#include "shell/menu.h"
#include "shell/roles.h"
#include "platform/ui/keys.h"
#include "shell/state.h"

namespace orve::books {

namespace {

using kontrol::Kind;
using kontrol::ListRow;

const QKeySequence kF1(Qt::Key_F1);

QString workFile(const QString& name) { return paths::resolve(paths::joinStored(shell::dfoxus.get(), name)); }

// The state a pick needs from the running click. The window and table belong to the browse and are
// borrowed: they are set when it opens and must be cleared once it returns. The picking flag stops
// a second pick from starting inside the first.
struct OpenList {
  Kind kind = Kind::Units;
  QString folder;
  std::vector<kontrol::Contract> contracts;
  ui::BrowseWindow* window = nullptr;
  DbfTable* table = nullptr;
  bool picking = false;
};
std::optional<OpenList>& openList() {
  static std::optional<OpenList> o;
  return o;
}

struct Col {
  const char* field;
  int width;
  const char* header;
  bool readOnly;
};

std::vector<ui::BrowseColumn> columns(std::initializer_list<Col> cols) {
  std::vector<ui::BrowseColumn> out;
  for (const Col& c : cols) {
    ui::BrowseColumn b;
    b.field = QString::fromLatin1(c.field);
    b.width = c.width;
    b.header = QString::fromUtf8(c.header);
    b.readOnly = c.readOnly;
    out.push_back(b);
  }
  return out;
}

}  // namespace

// The layout of q11.dbf; writeControl and readControl address its columns by these same names, so
// a rename has to be made in all three. The ndog_rp and ddog_rp columns appear in neither browse
// but carry the stored link through the table and back into a ListRow.
std::vector<DbfField> controlFields() {
  return {DbfField::C("nrs", 20),   DbfField::C("nomb", 3),    DbfField::C("nrs1", 20),   DbfField::C("nomb1", 3),
          DbfField::C("korg", 40),  DbfField::C("org", 200),   DbfField::C("ndog", 30),   DbfField::D("ddog"),
          DbfField::C("bk", 30),    DbfField::C("korg1", 200), DbfField::C("dfio", 100),  DbfField::C("rfio1", 100),
          DbfField::C("rfio2", 100), DbfField::C("lich", 12),  DbfField::C("lorg", 100),  DbfField::C("ndog_rp", 30),
          DbfField::D("ddog_rp")};
}

// Record i + 1 of the table holds rows[i]. The text columns go through one table of names and
// pointers, while the two dates have another type and are set separately.
void writeControl(const QString& path, const std::vector<ListRow>& rows) {
  stmt::writeWork(path, controlFields(), rows.size(), [&](size_t i, DbfRecord& r) {
    const ListRow& x = rows[i];
    for (const auto& [n, v] : {std::pair{"nrs", &x.nrs}, {"nomb", &x.nomb}, {"nrs1", &x.nrs1}, {"nomb1", &x.nomb1},
                               {"korg", &x.korg}, {"org", &x.org}, {"ndog", &x.ndog}, {"bk", &x.bk}, {"korg1", &x.korg1},
                               {"dfio", &x.dfio}, {"rfio1", &x.rfio1}, {"rfio2", &x.rfio2}, {"lich", &x.lich},
                               {"lorg", &x.lorg}, {"ndog_rp", &x.ndogRp}})
      r.set(QLatin1String(n), *v);
    r.set(QStringLiteral("ddog"), x.ddog);
    r.set(QStringLiteral("ddog_rp"), x.ddogRp);
  });
}

// Trailing blanks come from the fixed width of the columns and are removed, so the values compare
// like those select produced. Edits made in the browse arrive in the program through this
// function.
ListRow readControl(const DbfRecord& r) {
  ListRow x;
  auto t = [&](const char* n) { return orve::rtrim(r.get(QLatin1String(n)).text()); };
  x.nrs = t("nrs");
  x.nomb = t("nomb");
  x.nrs1 = t("nrs1");
  x.nomb1 = t("nomb1");
  x.korg = t("korg");
  x.org = t("org");
  x.ndog = t("ndog");
  x.bk = t("bk");
  x.korg1 = t("korg1");
  x.dfio = t("dfio");
  x.rfio1 = t("rfio1");
  x.rfio2 = t("rfio2");
  x.lich = t("lich");
  x.lorg = t("lorg");
  x.ndogRp = t("ndog_rp");
  x.ddog = r.get(QStringLiteral("ddog")).date();
  x.ddogRp = r.get(QStringLiteral("ddog_rp")).date();
  return x;
}

// The exclusions and tree conditions are worked out first because the selection and the condition
// texts are then read from the shared state. Without a frame the exclusions and op3 stay as that
// state holds them.
kontrol::Params controlParams(const Frame* f) {
  if (f) deriveExclusions(*f, codesel::ExpenseBoxes::All);
  formTreeConditions(f);
  kontrol::Params p;
  p.folder = paths::resolve(shell::puth.get());
  p.sel = codesel::Selection::fromState();
  p.ndr = ndr.get();
  p.kdr = kdr.get();
  p.m2 = m2.get();
  // Trimming is required here: select compares these values with trimmed fields, so a trailing
  // blank would make each posting fail. A value of blanks becomes empty, which switches the bank
  // account condition off.
  p.rchet1 = rchet1.get().trimmed();
  p.rnomb1 = rnomb1.get().trimmed();
  p.radm1 = radm1.get();
  // Whatever is not 2 becomes 1, so an unset option behaves like the default of Params.
  p.op1 = op1.get() == 2 ? 2 : 1;
  if (f && f->optiongroup3) op3 = f->optiongroup3->value();
  p.op3 = op3.get() == 2 ? 2 : 1;
  p.ucheck5 = ucheck5.get();
  p.uisnd = uisnd.get().trimmed();
  p.uslorg = uslorg.get();  // formed again with the organisations tree, kept with the codes tree
  return p;
}

// Offers units or contracts for one record of the open list and writes the choice into that
// record. It returns false and leaves the record alone when no list is open, a pick is already
// running, the number is outside 1 to recordCount, nothing can be offered or the picker is not
// closed with Ctrl+W. The change stays in the work table until the whole list is accepted.
bool pickControlRow(DbfTable& list, uint32_t recno) {
  std::optional<OpenList>& o = openList();
  if (!o || o->picking || recno < 1 || recno > list.recordCount()) return false;
  ListRow row = readControl(list.read(recno));
  // The nested browse uses the same shell variables as the list beneath it, so their values are
  // put back after it closes.
  const QString keptMgrbrw = shell::mgrbrw.get(), keptZag = shell::zag.get(), keptBasa = shell::basa.get();
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("vpbs");
  int pos = 0;
  std::vector<kontrol::Unit> units;
  std::vector<kontrol::Contract> contracts;
  if (o->kind == Kind::Units) {
    // Read from the table and not from the rows first computed, so units entered or picked since
    // the list opened count as linked too.
    std::vector<ListRow> all;
    for (uint32_t i = 1; i <= list.recordCount(); ++i) all.push_back(readControl(list.read(i)));
    units = kontrol::unitChoices(o->folder, all);
    // Row i of q12 is units[i], and the picker's position is later used as an index into that
    // vector. The contract branch relies on the same order.
    stmt::writeWork(workFile(QStringLiteral("q12.dbf")),
                    {DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("korg", 200)}, units.size(),
                    [&](size_t i, DbfRecord& r) {
                      r.set(QStringLiteral("nrs"), units[i].nrs);
                      r.set(QStringLiteral("nomb"), units[i].nomb);
                      r.set(QStringLiteral("korg"), units[i].name);
                    });
    spec.title = QString::fromUtf8(kontrol::kPickUnitTitle);
    spec.columns = columns({{"nrs", 0, "ПБС", true}, {"nomb", 0, "Банк", true}, {"korg", 30, "Наименование", true}});
  } else {
    contracts = kontrol::contractChoices(o->contracts, row);
    // An empty choice gives -1, raised to 0 here; the count check below then ends the pick before
    // any position is used.
    pos = std::max(0, kontrol::contractPosition(contracts, row.korg1));
    stmt::writeWork(workFile(QStringLiteral("q12.dbf")),
                    {DbfField::C("ndog", 30), DbfField::D("ddog"), DbfField::C("dfio", 100), DbfField::C("rfio1", 100),
                     DbfField::C("rfio2", 100), DbfField::C("lich", 12), DbfField::C("korg", 100)},
                    contracts.size(), [&](size_t i, DbfRecord& r) {
                      const kontrol::Contract& c = contracts[i];
                      for (const auto& [n, v] : {std::pair{"ndog", &c.ndog}, {"dfio", &c.dfio}, {"rfio1", &c.rfio1},
                                                 {"rfio2", &c.rfio2}, {"lich", &c.lich}, {"korg", &c.korg}})
                        r.set(QLatin1String(n), *v);
                      r.set(QStringLiteral("ddog"), c.ddog);
                    });
    spec.title = QString::fromUtf8(kontrol::kPickContractTitle);
    spec.columns = columns({{"ndog", 10, "№ договора", true},
                            {"ddog", 10, "Дата договора", true},
                            {"dfio", 20, "Ребенок", true},
                            {"rfio1", 20, "Отв. лицо 1", true},
                            {"rfio2", 20, "Отв. лицо 2", true},
                            {"lich", 10, "Лицевой счет ДУ", true},
                            {"korg", 20, "Наименование ДУ", true}});
  }
  const size_t count = o->kind == Kind::Units ? units.size() : contracts.size();
  // Leaves before the flag, the toolbar and the key hint are touched, so there is nothing to
  // restore.
  if (count == 0) return false;
  o->picking = true;
  shell::bcbrwtoolbar* bar = shell::brotlbBar();
  // While the picker is open the save button is hidden, since it accepts the list and not the
  // pick. The toolbar may be absent.
  if (bar) bar->hide(QStringLiteral("bcsavebutton1"));
  otkrdoku = QStringLiteral("Ctrl+W");
  // F1 gets an empty handler so that it does not open another pick from inside this one. pos goes
  // in as the opening row and comes back as the zero-based row chosen.
  const int end = showBrowse(QStringLiteral("q12.dbf"), spec, true, [](ui::BrowseWindow& w) { w.keys().bind(kF1, [] {}); },
                             false, &pos);
  if (bar) bar->show(QStringLiteral("bcsavebutton1"));
  otkrdoku = QStringLiteral("F1");
  shell::mgrbrw = keptMgrbrw;
  shell::zag = keptZag;
  shell::basa = keptBasa;
  o->picking = false;
  if (end != ui::key::CtrlW || pos < 0 || size_t(pos) >= count) return false;
  if (o->kind == Kind::Units) kontrol::acceptUnit(row, units[size_t(pos)]);
  else kontrol::acceptContract(row, contracts[size_t(pos)]);
  // The record is read again and just the listed columns are set, so korg, bk and the ndog_rp and
  // ddog_rp link keep what the table holds.
  DbfRecord r = list.read(recno);
  for (const auto& [n, v] : {std::pair{"nrs", &row.nrs}, {"nomb", &row.nomb}, {"nrs1", &row.nrs1}, {"nomb1", &row.nomb1},
                             {"org", &row.org}, {"ndog", &row.ndog}, {"korg1", &row.korg1}, {"dfio", &row.dfio},
                             {"rfio1", &row.rfio1}, {"rfio2", &row.rfio2}, {"lich", &row.lich}, {"lorg", &row.lorg}})
    r.set(QLatin1String(n), *v);
  r.set(QStringLiteral("ddog"), row.ddog);
  list.write(r);
  // The model must reload because the record was changed through the table, behind the browse.
  if (o->window) o->window->model().reload();
  return true;
}

void command11RightClick() {
  std::optional<OpenList>& o = openList();
  if (!o || !o->window || !o->table) return;  // with no list open it does nothing
  // Rows count from 0 and records from 1. With no current row, -1 becomes record 0, which the
  // range check in pickControlRow refuses.
  pickControlRow(*o->table, uint32_t(o->window->currentRow() + 1));
}

// Returns false when no account is chosen, or when computing, storing or correcting fails with an
// Error; leaving the list without saving still returns true. A null frame is allowed: parameters
// then come from the shared state and the page is not refreshed.
bool command11Click(const Frame* f) {
  // Left Arrow or Ctrl+S right before the click: the correction mode, for this click only.
  const int last = ui::lastKey();
  const bool correction = last == 19 || last == ui::keyCode(Qt::Key_Left, Qt::NoModifier);
  // Has to come after the key has been read and before any dialog, which could record keys of its
  // own.
  ui::setLastKey(0);
  ledgerPrecondition();
  const QString account = rnd.get();
  if (!vedsch::accountChosen(account)) {
    ui::interaction().wait(QString::fromUtf8(kChooseAccount), 0, true);
    return false;
  }
  // Taken once and used for the list, the store and the corrections, so later changes of the
  // page's state do not reach this run.
  const kontrol::Params p = controlParams(f);
  OpenList o;
  o.folder = p.folder;
  std::vector<ListRow> rows;
  // openList is filled after this block, so a failure here can return without any cleanup of the
  // list state.
  try {
    o.contracts = kontrol::readContracts(p.folder);
    o.kind = kontrol::kindOf(o.contracts);
    rows = kontrol::select(p, o.kind, o.contracts);
    writeControl(workFile(QStringLiteral("q11.dbf")), rows);
  } catch (const Error& e) {
    ui::interaction().message(e.message());
    return false;
  }
  // Copied out because o is moved into openList on the next line, while the kind is still needed
  // to the end of the click.
  const Kind kind = o.kind;
  openList() = std::move(o);
  shell::basa = QStringLiteral("q11.dbf");
  shell::rbasa = QString();
  // Names the code column as excluded when the page asks for a list without codes; select has left
  // bk blank in that case.
  iscl_exl = p.op3 == 2 ? QStringLiteral("BK ") : QString();
  otkrdoku = QStringLiteral("F1");
  ui::BrowseSpec spec;
  if (kind == Kind::Units) {
    spec.name = QStringLiteral("kont_BO");
    spec.title = QString::fromUtf8(kontrol::kUnitsTitle);
    // nrs and nomb are read-only because store finds the classifier row by them. Of the editable
    // columns just nrs1 and nomb1 reach bsporg1; changes to the others end with the work table.
    spec.columns = columns({{"korg", 30, "Наименование", false},
                            {"nrs", 0, "Плательщик/Получатель", true},
                            {"nomb", 0, "Банк", true},
                            {"nrs1", 0, "ПБС", false},
                            {"nomb1", 0, "Банк", false},
                            {"org", 30, "Наименование", false},
                            {"korg1", 0, "Дополн. информация", false},
                            {"bk", 30, "БК", false}});
  } else {
    spec.name = QStringLiteral("kont_dog");
    spec.title = QString::fromUtf8(kontrol::kContractsTitle);
    // Edits of nrs1, korg1, ndog and ddog are stored, and korg as well for an account that store
    // appends. The columns describing the contract itself, such as dfio and rfio1, are for
    // display. nomb is not shown but stays in the table as part of the key.
    spec.columns = columns({{"nrs1", 20, "Лиц. счет ДУ", false},
                            {"lorg", 30, "Наимен. ДУ", false},
                            {"nrs", 0, "Плательщик", true},
                            {"korg", 10, "Наименование", false},
                            {"korg1", 20, "Примечания в выписку", false},
                            {"ndog", 10, "№дог", false},
                            {"ddog", 0, "Дата дог.", false},
                            {"dfio", 30, "Ребенок", false},
                            {"rfio1", 30, "Отв. лицо 1", false},
                            {"rfio2", 20, "Отв. лицо 2", false},
                            {"bk", 30, "БК", false}});
    // Rows with neither contract number nor date are pink.
    spec.colour = [](const DbfRecord& r, int) {
      const bool none = r.get(QStringLiteral("ndog")).text().trimmed().isEmpty() && !r.get(QStringLiteral("ddog")).date().isValid();
      return none ? QColor(255, 192, 203) : QColor();
    };
  }
  int start = 0;
  const int end = showBrowse(QStringLiteral("q11.dbf"), spec, true,
                             [](ui::BrowseWindow& w) {
                               // "ЗАПИСЬ" accepts the list (hidden again while a pick is open).
                               if (shell::bcbrwtoolbar* bar = shell::brotlbBar()) bar->show(QStringLiteral("bcsavebutton1"));
                               // Runs once the window exists and hands it to the pick handlers.
                               // The F1 handler captures w by reference, so it is usable just as
                               // long as this browse is open.
                               openList()->window = &w;
                               openList()->table = &w.model().table();
                               w.keys().bind(kF1, [&w] { pickControlRow(w.model().table(), uint32_t(w.currentRow() + 1)); });
                             },
                             true, &start, true);
  // The window and its table may be gone once showBrowse has returned, so the borrowed pointers
  // are dropped before anything else runs.
  openList()->window = nullptr;
  openList()->table = nullptr;
  bool ok = true;
  // Leaving in another way discards the edits and picks, and an observer's session stores nothing
  // even with Ctrl+W.
  if (end == ui::key::CtrlW && !shell::observer()) {
    try {
      // The list is read back from q11 because edits and picks live there; the rows vector still
      // holds what was first computed. Records deleted in the browse are left out and so change
      // nothing in bsporg1.
      std::vector<ListRow> accepted;
      auto t = DbfTable::open(workFile(QStringLiteral("q11.dbf")), OpenMode::ReadOnly);
      t->scan([&](const DbfRecord& r) {
        if (!r.deleted()) accepted.push_back(readControl(r));
        return true;
      });
      const kontrol::Stored s = kontrol::store(p.folder, kind, accepted);
      if (kind == Kind::Contracts)
        ui::interaction().message(QStringLiteral("Выполнена замена %1 записей.\nДобавлено %2 записей.").arg(s.replaced).arg(s.added),
                                  QString::fromUtf8(kontrol::kStoreTitle));
    } catch (const Error& e) {
      ui::interaction().message(e.message());
      ok = false;
    }
  }
  // Comes after the store because the corrections read the links from bsporg1. How the list was
  // closed is not tested, so the questions also appear after leaving without saving and then work
  // from the links stored earlier.
  if (correction && kind == Kind::Contracts && shell::roles::adminSession(shell::grparol.get())) {
    try {
      static const std::pair<kontrol::Correction, const char*> questions[] = {
          {kontrol::Correction::RemoveOthers, "Удалить всю информацию, кроме родительской платы?"},
          {kontrol::Correction::WriteContracts, "Записать номер, дату договора в выписки?"},
          {kontrol::Correction::WriteNotes, "Заменить поле примечания в выписках информацией о ребёнке?"}};
      // Each change is confirmed separately and a refusal skips just that one. An Error ends the
      // loop, so the remaining questions are not asked, while changes already made stay.
      for (const auto& [what, text] : questions)
        if (ui::interaction().confirm(QString::fromUtf8(text), QStringLiteral("Внимание!"), false)) kontrol::correct(p, what);
      ui::interaction().wait(QStringLiteral("Корректировка архива выписок выполнена."));
    } catch (const Error& e) {
      ui::interaction().message(e.message());
      ok = false;
    }
  }
  // From here a right click finds no open list and does nothing. The reset comes after both error
  // handlers, so a failed store or correction passes through it too.
  openList().reset();
  releaseKeys(true);
  shell::mgrbrw = QString();
  otkrdoku = QString();
  if (f) refreshPage1(*f);
  return ok;
}

}  // namespace orve::books
