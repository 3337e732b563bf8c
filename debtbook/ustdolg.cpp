// The debt-book settings: the transfer folder and the editor of the book's accounts (see
// ustdolg.h).
#include "debtbook/ustdolg.h"

#include <QFile>
#include <QItemSelectionModel>
#include <algorithm>
#include <memory>
#include <set>

#include "debtbook/formvars.h"
#include "debtbook/frame.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/filelock.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/engine/cursor.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "refdata/kgf1.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/layouts.h"
#include "shell/state.h"

namespace orve::debtbook {

namespace {

const QString kTitle = QStringLiteral(" Установка разделов и подразделов для долговой книги");

// Strips every space, inner ones too, so an account masked by the ledger and the same account kept
// without blanks in the settings compare equal. The argument is a copy, so the caller's string
// stays as it was.
QString bare(QString s) { return s.remove(u' '); }

// A column the table lacks reads as an empty string, exactly like a blank field; callers cannot
// tell the two apart.
QString fieldText(const DbfRecord& r, const DbfTable& t, const char* name) {
  const int f = t.fieldIndex(QString::fromLatin1(name));
  return f >= 0 ? r.text(f) : QString();
}

}  // namespace

// ---------------------------------------------------------------- accounts

bool bookAccount(const QString& masked) {
  // Positions count from 1, and one past the end reads as a blank, so a short account never
  // indexes out of range.
  auto at = [&](int i) { return i <= masked.size() ? masked[i - 1] : QChar(u' '); };
  // The `mid` offsets count from 0, so `mid(2, 2)` is characters 3-4. "1 205 12 810 4" passes,
  // having "8" at 10 and "2" at 3; "1 503 12 810 4" fails each test, as its character 3 is "5".
  return (at(10) == u'8' && at(3) != u'5') || at(10) == u'7' || masked.mid(2, 2) == u"11" || masked.mid(9, 3) == u"000";
}

// Works in two passes: the ledger gives the distinct accounts in the order met, then `tsp4` fills
// in the names. Without `tsp4` the names stay empty.
std::vector<Candidate> candidateAccounts(DbfTable& ledger, DbfTable* tsp4, bool (*accept)(const QString& masked)) {
  std::vector<Candidate> out;
  std::set<QString> seen;
  // `vo` is optional, and a ledger without it has all its undeleted rows considered; `ndnk` is
  // required.
  const int vo = ledger.fieldIndex(QStringLiteral("vo")), ndnk = ledger.requireField(QStringLiteral("ndnk"));
  ledger.scan([&](const DbfRecord& r) {
    if (r.deleted() || (vo >= 0 && r.text(vo).trimmed() != u"3")) return true;
    const QString masked = r.text(ndnk);
    // The rule must see the masked text, because it goes by character positions that removing the
    // blanks would shift.
    if (!accept(masked)) return true;
    const QString account = bare(masked);
    if (!account.isEmpty() && seen.insert(account).second) out.push_back({account, QString()});
    return true;
  });
  if (tsp4 && !out.empty()) {
    // Maps each account still without a name to its index in `out`. An entry is erased at its
    // first match, so later correspondences cannot replace the name, even when the first one is
    // blank.
    std::map<QString, size_t> unnamed;
    for (size_t i = 0; i < out.size(); ++i) unnamed.emplace(out[i].ndnk, i);
    const int nd = tsp4->fieldIndex(QStringLiteral("nd")), nk = tsp4->fieldIndex(QStringLiteral("nk"));
    const int im = tsp4->fieldIndex(QStringLiteral("im"));
    tsp4->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      // One correspondence can name two candidates, one by `nd` and the other by `nk`.
      for (int f : {nd, nk}) {
        if (f < 0) continue;
        const auto it = unnamed.find(bare(r.text(f)));
        if (it == unnamed.end()) continue;
        out[it->second].im = im >= 0 ? rtrim(r.text(im)) : QString();
        unnamed.erase(it);
      }
      // Ends the scan as soon as every candidate has met its correspondence.
      return !unnamed.empty();
    });
  }
  return out;
}

// Counts rows, not distinct accounts: an account held by two rows counts twice. A table without
// `vo` gives 0.
int kindThreeRows(DbfTable& ustdolg) {
  int n = 0;
  const int vo = ustdolg.fieldIndex(QStringLiteral("vo"));
  ustdolg.scan([&](const DbfRecord& r) {
    if (!r.deleted() && vo >= 0 && r.text(vo).trimmed() == u"3") ++n;
    return true;
  });
  return n;
}

// First sorts the rows out in memory, then writes the deletions and additions together. With rows
// A and B and candidates B and C, A is marked deleted, C is appended, and B is not rewritten, so
// it keeps its section and subsection.
void updateAccounts(DbfTable& ustdolg, const std::vector<Candidate>& candidates, const QString& kind) {
  std::set<QString> wanted, held;
  for (const Candidate& c : candidates) wanted.insert(c.ndnk);
  std::vector<DbfRecord> gone;
  const uint32_t n = ustdolg.recordCount();
  for (uint32_t i = 1; i <= n; ++i) {
    DbfRecord r = ustdolg.read(i);
    // Rows already marked deleted are passed over, so a candidate held only by such a row is added
    // as a new record, not recalled.
    if (r.deleted() || fieldText(r, ustdolg, "vo").trimmed() != kind) continue;
    const QString account = bare(fieldText(r, ustdolg, "ndnk"));
    if (wanted.count(account)) {
      held.insert(account);
      continue;
    }
    r.setDeleted(true);
    gone.push_back(std::move(r));
  }
  std::vector<DbfRecord> added;
  for (const Candidate& c : candidates) {
    if (held.count(c.ndnk)) continue;
    DbfRecord r = ustdolg.blank();
    r.set(QStringLiteral("vo"), Value(kind));
    r.set(QStringLiteral("ndnk"), Value(c.ndnk));
    r.set(QStringLiteral("im"), Value(c.im));
    added.push_back(std::move(r));
    // Noting the account as held keeps a candidate listed twice from being added twice.
    held.insert(c.ndnk);
  }
  // With nothing to change, no transaction is started.
  if (gone.empty() && added.empty()) return;
  inTransaction([&] {
    if (!gone.empty()) ustdolg.write(gone);
    if (!added.empty()) ustdolg.append(added);
  });
}

// Only marks the rows; the space is reclaimed by a later pack.
int deleteUnplaced(DbfTable& ustdolg) {
  std::vector<DbfRecord> gone;
  const uint32_t n = ustdolg.recordCount();
  for (uint32_t i = 1; i <= n; ++i) {
    DbfRecord r = ustdolg.read(i);
    if (r.deleted()) continue;
    // Either value is enough to keep the row: section "2" with a blank subsection stays.
    if (!fieldText(r, ustdolg, "rasd").trimmed().isEmpty() || !fieldText(r, ustdolg, "podrasd").trimmed().isEmpty()) continue;
    r.setDeleted(true);
    gone.push_back(std::move(r));
  }
  if (!gone.empty()) inTransaction([&] { ustdolg.write(gone); });
  return int(gone.size());
}

// A blank section is accepted here. Since `subsectionError` then demands a blank subsection as
// well, a row passing both checks without a section is one that `deleteUnplaced` removes.
QString sectionError(const QString& rasd) {
  const QString s = rasd.trimmed();
  return s.isEmpty() || s == u"1" || s == u"2" || s == u"3" || s == u"4" ? QString() : QStringLiteral("Выберите 1, 2, 3 или 4");
}

// The subsection is judged by the section beside it: under section "1" it must be "1" or "2" and a
// blank is refused, while under "3" a subsection "2" is refused and only a blank passes.
QString subsectionError(const QString& rasd, const QString& podrasd) {
  const QString p = podrasd.trimmed();
  if (rasd.trimmed() == u"1") return p == u"1" || p == u"2" ? QString() : QStringLiteral("Выберите 1 или 2");
  return p.isEmpty() ? QString() : QStringLiteral("Должен быть пустой");
}

// ---------------------------------------------------------------- the editor

std::vector<uint32_t> rowsByAccount(DbfTable& ustdolg, const QString& kind) {
  const int vo = ustdolg.fieldIndex(QStringLiteral("vo")), ndnk = ustdolg.fieldIndex(QStringLiteral("ndnk"));
  std::vector<std::pair<QString, uint32_t>> order;
  ustdolg.scan([&](const DbfRecord& r) {
    if (!r.deleted() && vo >= 0 && r.text(vo).trimmed() == kind) order.emplace_back(ndnk >= 0 ? r.text(ndnk) : QString(), r.recno());
    return true;
  });
  // The sort is stable, so rows with the same account keep their order in the table.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return compareText(a.first, b.first) < 0; });
  std::vector<uint32_t> rows;
  for (const auto& [k, recno] : order) rows.push_back(recno);
  return rows;
}

void settingsDeleteButton(shell::bcbrwtoolbar* bar, ui::BrowseWindow& w, bool editing) {
  ui::BrowseWindow* win = &w;
  // The general delete button marks every row shown; here only the current one.
  if (auto* del = bar->button(QStringLiteral("bcdelebutton1")))
    del->onClick = [win, editing] {
      const int r = win->currentRow();
      // A negative row means the browse has no current row, as when it is empty.
      if (!editing || r < 0) return;
      try {
        // The same click marks and recalls, by inverting the mark the row has now. A failure is
        // shown here and does not leave the click handler.
        win->model().setDeleted(r, !win->model().isDeleted(r));
      } catch (const Error& e) {
        warnError(e);
      }
    };
}

void settingsEditKeys(ui::BrowseWindow& w) {
  ui::BrowseWindow* win = &w;
  // The list writes the account masked; the settings keep accounts without blanks.
  w.keys().bind(QKeySequence(Qt::Key_F1), [win] {
    if (win->currentField().compare(QLatin1String("ndnk"), Qt::CaseInsensitive) != 0) return;
    // The row and its account are read only after this call, so that they reflect what the list
    // has written.
    refdata::kgf1();
    const int row = win->currentRow(), col = win->model().columnOfField(QStringLiteral("ndnk"));
    if (row < 0 || col < 0) return;
    const QString account = fieldText(win->model().record(row), win->model().table(), "ndnk");
    // Trailing blanks are mere padding and are trimmed before the test, so an account without
    // inner blanks causes no edit. "1 205 12 810 4" becomes "1205128104".
    if (rtrim(account).contains(u' ')) win->model().edit(row, col, bare(account));
  });
  w.keys().bind(QKeySequence(Qt::Key_Escape), [win] {
    // A row with unsaved changes is committed first; a non-empty answer from `commitRow` cancels
    // the closing, and the window stays open.
    if (win->model().pendingRecno() != 0 && !win->model().commitRow().isEmpty()) return;
    win->end(ui::key::Esc);
  });
}

// For a report date in March this looks for `kg03.dbf`. Only the file's existence is checked, so
// callers need just test the result for empty.
QString monthLedger() {
  const QString mm = dat2dk.get().toString(QStringLiteral("MM"));
  const QString ledger = ispolFile(QStringLiteral("kg") + mm + QStringLiteral(".dbf"));
  if (QFile::exists(ledger)) return ledger;
  warn(QStringLiteral("Не просчитана книга главная за ") + mm + QStringLiteral(" месяц"));
  return QString();
}

std::vector<ui::BrowseColumn> settingsColumns(const char* rasdHeader, const char* podrasdHeader, int imWidth) {
  std::vector<ui::BrowseColumn> columns;
  for (const auto& [field, header] : {std::pair{"vo", "ВО"}, {"ndnk", "Счет"}, {"rasd", rasdHeader}, {"podrasd", podrasdHeader},
                                      {"im", "Наименование"}}) {
    ui::BrowseColumn c;
    c.field = QString::fromLatin1(field);
    c.header = QString::fromUtf8(header);
    // Only the name takes the given width; the other columns keep the default of `BrowseColumn`.
    if (c.field == u"im") c.width = imWidth;
    columns.push_back(std::move(c));
  }
  return columns;
}

// Shared by the settings pages: the spec is built, the tool bar and keys are set for the mode, and
// the browse is then run. What differs between pages comes in through `s`.
void runSettingsBrowse(engine::Cursor& cur, bool editing, const SettingsBrowse& s) {
  DbfTable& t = cur.table();
  const int vo = t.fieldIndex(QStringLiteral("vo"));
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("namn");
  spec.title = (editing ? QStringLiteral("Режим корректировки. ") : QStringLiteral("Режим просмотра. ")) + s.title;
  spec.rows = s.rows;
  spec.filter = [vo, kind = s.kind](const DbfRecord& r) { return r.text(vo).trimmed() == kind; };
  spec.readOnly = !editing;
  spec.allowAppend = editing && s.rowEdits;
  spec.carry = s.carry;
  spec.columns = s.columns;
  spec.onOpened = s.opened;
  ui::MainWindow* main = ui::programWindow();
  shell::mgrbrw = spec.name;
  ui::BrowseWindow w(t, spec);
  // With buffering a row's changes stay pending until they are committed, hence the commit at the
  // end of this function.
  w.model().setBuffered(true);
  auto* bar = new shell::bcbrwtoolbar(main);
  for (const char* b : {"bcrachbutton1", "bcprintbutton1", "bcappebutton1", "bcaltsbutton1", "bcsavebutton1", "bcctrlwbutton1",
                        "bcmemordbutton1"})
    bar->hide(QString::fromLatin1(b));
  for (const char* b : {"bcexibutton1", "bcfilterbutton1"}) bar->show(QString::fromLatin1(b));
  bar->show(QStringLiteral("bcdelebutton1"), s.rowEdits);
  bar->show(QStringLiteral("bcctrlybutton1"), editing && s.rowEdits);
  // This must follow the loop above, which hides the Ctrl+W button for every page.
  if (s.ctrlW) bar->show(QStringLiteral("bcctrlwbutton1"), editing);
  if (s.rowEdits) {
    settingsDeleteButton(bar, w, editing);
    if (editing) {
      ui::BrowseWindow* win = &w;
      w.keys().bind(QKeySequence(Qt::CTRL | Qt::Key_N), [win, newRow = s.newRow] { newRow(*win); });
      settingsEditKeys(w);
    } else {
      // The empty handler takes F1 over, so in the view mode the key changes no account.
      w.keys().bind(QKeySequence(Qt::Key_F1), [] {});
    }
  }
  // Runs after the shared keys are bound and before the browse is shown.
  if (s.arm) s.arm(w, editing);
  if (main) bar->dock();
  shell::armBrowse(w, bar, &cur);
  bar->buttonrefresh();
  // The column widths the user kept, unless switched off (Alt+L of the main window).
  if (s.rowEdits && !shell::rlast.get().trimmed().isEmpty()) shell::restoreLayout(spec.name, w);
  // Without a main window the browse is set up but not run, and control goes straight on to the
  // closing steps.
  if (main) ui::runBrowse(*main, w);
  // The widths are saved whatever `rlast` holds; that switch governs only their restoring.
  if (s.rowEdits) shell::saveLayout(spec.name, w);
  if (w.model().pendingRecno() != 0) w.model().commitRow();
}

void onSettingsTable(const std::function<void(engine::Cursor&, bool editing)>& body) {
  ensureUstdolg();
  const QString path = ispolFile(QStringLiteral("ustdolg.dbf"));
  shell::WorkAreas& areas = shell::WorkAreas::session();
  // The file may be open under another alias; that area goes first, so the table is held only
  // under the name "ustdolg".
  if (const QString alias = areas.aliasOfFile(path); !alias.isEmpty()) areas.close(alias);
  try {
    engine::Cursor& cur = areas.open(QStringLiteral("ustdolg"), path, OpenMode::Shared);
    // The outcome of the lock attempt is itself the mode: a refused lock is not an error but gives
    // `editing` as false.
    body(cur, cur.flock());
  } catch (const Error& e) {
    // Errors of the opening and of `body` both end here, so the caller carries on with whatever
    // follows this call.
    warnError(e);
  }
  // `body` may have closed the area itself, as `ustdolgSettings` does before packing, so its
  // presence is tested first.
  if (areas.find(QStringLiteral("ustdolg"))) areas.close(QStringLiteral("ustdolg"));
}

std::function<void(ui::BrowseWindow&)>& ustdolgOpened() {
  static std::function<void(ui::BrowseWindow&)> f;
  return f;
}

namespace {

// The section and the subsection are checked whenever the cursor leaves them, changed or not;
// a wrong value keeps it there.
void checkSections(ui::BrowseWindow& w) {
  ui::BrowseWindow* win = &w;
  const int rasdCol = w.model().columnOfField(QStringLiteral("rasd")), podCol = w.model().columnOfField(QStringLiteral("podrasd"));
  // Putting the cursor back fires `currentChanged` again from inside the handler; this flag makes
  // the nested call return at once.
  auto back = std::make_shared<bool>(false);
  QObject::connect(w.view().selectionModel(), &QItemSelectionModel::currentChanged, &w,
                   [win, rasdCol, podCol, back](const QModelIndex& now, const QModelIndex& prev) {
                     if (*back || !prev.isValid() || now == prev) return;
                     if (prev.column() != rasdCol && prev.column() != podCol) return;
                     // The row just left may no longer exist if the browse has become shorter.
                     if (prev.row() >= win->model().rowCount()) return;
                     DbfTable& table = win->model().table();
                     const DbfRecord r = win->model().record(prev.row());
                     const QString rasd = fieldText(r, table, "rasd"), podrasd = fieldText(r, table, "podrasd");
                     const bool section = prev.column() == rasdCol;
                     const QString error = section ? sectionError(rasd) : subsectionError(rasd, podrasd);
                     if (error.isEmpty()) return;
                     *back = true;
                     // The cursor returns before the message appears, so the user is already on
                     // the wrong value when the warning closes.
                     win->view().setCurrentIndex(prev);
                     *back = false;
                     warn(error, section ? QStringLiteral("Исправьте раздел") : QStringLiteral("Исправьте подраздел"));
                   });
}

}  // namespace

void ustdolgSettings() {
  if (creditsViewer()) return;
  // 1. Without the month's general ledger nothing is opened.
  const QString ledger = monthLedger();
  if (ledger.isEmpty()) return;
  const QString path = ispolFile(QStringLiteral("ustdolg.dbf"));
  onSettingsTable([&](engine::Cursor& cur, bool editing) {
    // 2. Edit mode under the table's file lock; view mode while another workstation holds it.
    DbfTable& t = cur.table();
    // Counted before any update and compared with the number of candidates: 40 rows against 42
    // candidates raise the question, equal numbers do not.
    const int rows = kindThreeRows(t);
    // 3. The candidates of the ledger.
    std::vector<Candidate> candidates;
    {
      // The inner block closes the ledger and `tsp4` before the browse opens; the candidates are
      // copies and outlive them.
      auto kg = DbfTable::open(ledger, OpenMode::Shared);
      std::unique_ptr<DbfTable> tsp4 = containerTable(QStringLiteral("tsp4"));
      candidates = candidateAccounts(*kg, tsp4.get());
    }
    if (editing) {
      // 4. The numbers differ: the accounts are brought up to the ledger's on Yes.
      if (rows != int(candidates.size()) &&
          ui::interaction().confirm(QStringLiteral("Выполнить обновление счетов?"), QString(), true))
        updateAccounts(t, candidates);
      // 5. A row to edit in an empty table.
      if (t.recordCount() == 0)
        inTransaction([&] {
          // Kind "3" lets the row through the browse's filter. If it is left without a section and
          // subsection, the clean-up removes it again.
          DbfRecord r = t.blank();
          r.set(QStringLiteral("vo"), Value(QStringLiteral("3")));
          t.append(r);
        });
    }
    // 6, 7. The browse of the kind "3" rows, in order of account.
    SettingsBrowse b;
    b.kind = QStringLiteral("3");
    b.title = kTitle;
    // Taken after the update, so that accounts just added are listed.
    b.rows = rowsByAccount(t, b.kind);
    b.columns = settingsColumns("Разд.", "Подразд.", 60);
    b.carry = {QStringLiteral("vo")};
    b.opened = [](ui::BrowseWindow& w) {
      if (ustdolgOpened()) ustdolgOpened()(w);
    };
    b.newRow = [](ui::BrowseWindow& w) { w.appendRow(); };
    b.arm = [](ui::BrowseWindow& w, bool editing) {
      // In the view mode a wrong value could not be corrected, and the check would hold the cursor
      // on it.
      if (editing) checkSections(w);
    };
    runSettingsBrowse(cur, editing, b);
    // 8. Rows without a section and subsection go, and the table is packed when it is free.
    // The lock is taken again first, should a write of the browse have let it go.
    if (editing) {
      // If the lock cannot be had, the clean-up is skipped, but the area is still closed and the
      // packing still tried.
      if (locks::lock(t.fd(), locks::kFileLockByte, locks::Kind::Exclusive)) deleteUnplaced(t);
      // The area must be closed before packing, or this workstation's own opening would keep the
      // table busy. `cur` and `t` must not be used from here on.
      shell::WorkAreas::session().close(QStringLiteral("ustdolg"));
      packIfFree(path);
    }
  });
  // 9. The settings table is closed by now; 10. the contracts classifier rebuilt from the accounts, in both modes.
  obnovlenieKd();
}

// ---------------------------------------------------------------- the transfer folder

bool chooseTransferFolder() {
  if (creditsViewer()) return false;
  ui::DialogTexts texts;
  // The dialog starts from the folder chosen earlier, or from `puth` when none is stored.
  const QString start = !obzord.get().trimmed().isEmpty() ? paths::resolve(obzord.get().trimmed()) : paths::resolve(shell::puth.get());
  const QString chosen =
      ui::interaction().folderName(QStringLiteral("Долговая книга на ") + dat2dk.get().toString(QStringLiteral("dd/MM/yyyy")), start, texts);
  // An empty answer leaves the stored folder and the options file untouched.
  if (chosen.trimmed().isEmpty()) return false;
  obzord = paths::chosenFolder(chosen);
  // Both variables take the same normalised path, and both are set before `saveOptions` writes the
  // options.
  asosd1 = obzord.get();
  saveOptions();
  return true;
}

}  // namespace orve::debtbook
