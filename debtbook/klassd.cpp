// The contracts classifier's browse and maintenance mode of the credits form (see klassd.h).
#include "debtbook/klassd.h"

#include <QColor>
#include <QRegularExpression>
#include <QFile>
#include <QTimer>
#include <set>

#include "debtbook/formvars.h"
#include "debtbook/frame.h"
#include "platform/core/error.h"
#include "platform/dbf/journal.h"
#include "platform/engine/cursor.h"
#include "platform/engine/tags.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "refdata/klassif.h"
#include "refdata/picklist.h"
#include "refdata/picktools.h"
#include "refdata/structedit.h"
#include "shell/recalc.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/state.h"

namespace orve::debtbook {

namespace {

// Both modes open the contracts under this one alias, so each closes the area first, whoever left
// it open.
const QString kAlias = QStringLiteral("dogovor");
// 40 seconds between two rereads of the open browse, which bring in rows changed by other
// workstations.
constexpr int kRefreshMs = 40000;

// Numeric fields that are codes, not amounts: shown without the amount picture.
const std::set<QString> kCodes = {"okopf", "yulov", "id_1", "id_2", "okopf2", "yulov2"};
// The fields the debt books read: the structure editor may not drop, retype or narrow them.
const char* const kKept[] = {"vo",     "rasd",   "podrasd", "korg",  "ndog",  "ddog",   "dv",     "ndnk",  "pri",
                             "pr",     "klient", "procst",  "valuta", "srokd", "srokp",  "sroki",  "formo", "vidbud",
                             "sumdog", "dgash",  "foo",     "dvst",  "id_1",  "yulov",  "okopf",  "id_2",  "yulov2",
                             "okopf2"};

// Makes a column for each field found in the table, so a field added in the structure editor
// appears without a change here. `excluded` must hold lower-case names, since the field name is
// lowered before the test.
std::vector<ui::BrowseColumn> columnsOf(const DbfTable& t, const QStringList& excluded) {
  std::vector<ui::BrowseColumn> out;
  for (int i = 0; i < t.fieldCount(); ++i) {
    const DbfField& f = t.field(i);
    const QString name = f.name.toLower();
    if (excluded.contains(name)) continue;
    ui::BrowseColumn c;
    c.field = f.name;
    // A field the dictionary has no caption for is headed by its own name.
    c.header = refdata::dictionaryCaption(name).value_or(f.name);
    if ((f.type == 'N' || f.type == 'F') && !kCodes.count(name)) c.picture = svf.get();
    out.push_back(std::move(c));
  }
  return out;
}

// The rows by the contracts kind chosen and the sections of the pages.
std::function<bool(const DbfRecord&)> rowsOf(const DbfTable& t, bool sections) {
  // Field positions and page choices are read once and captured by value. The filter runs long
  // after this function returns, and a later change of the form variables does not reach a browse
  // already open.
  const int vo = t.fieldIndex(QStringLiteral("vo")), rasd = t.fieldIndex(QStringLiteral("rasd"));
  const int podrasd = t.fieldIndex(QStringLiteral("podrasd"));
  const int kind = pekl.get();
  const QString book = rasdsv.get().trimmed(), sub = purasd.get().trimmed(), loans = rasdss.get().trimmed();
  return [=](const DbfRecord& r) {
    // A field the table lacks counts as a match, so an older layout without, say, `podrasd` does
    // not empty the list.
    auto is = [&](int f, const QString& v) { return f < 0 || r.text(f).trimmed() == v; };
    // Kind 1 keeps rows with `vo` "3" and kind 2 keeps "2"; another value of `pekl` sets no
    // condition on `vo`.
    if (kind == 1 && !is(vo, QStringLiteral("3"))) return false;
    if (kind == 2 && !is(vo, QStringLiteral("2"))) return false;
    if (!sections) return true;
    // Kind 2 is narrowed by the loans section alone. The other kinds use book and subsection
    // together, where an empty choice passes everything: book "1" with subsection "2" drops a row
    // of "1" and "1", while an empty subsection keeps it.
    if (kind == 2) return loans.isEmpty() || is(rasd, loans);
    return (book.isEmpty() || is(rasd, book)) && (sub.isEmpty() || is(podrasd, sub));
  };
}

// Writes `change` into every row it changes, in one transaction under the file lock.
void rewriteRows(DbfTable& t, const std::function<bool(DbfRecord&)>& change) {
  writeUnderFileLock(t, [&] {
    // Changed rows are gathered first and written in one call, so an exception from reading or
    // from `change` comes before anything is written. Reading under the lock also keeps another
    // station's edit from slipping in between read and write.
    std::vector<DbfRecord> rows;
    const uint32_t n = t.recordCount();
    // Record numbers start at 1 and the loop does not skip deleted rows: a `change` that must
    // leave them alone has to test for that itself.
    for (uint32_t i = 1; i <= n; ++i) {
      DbfRecord r = t.read(i);
      if (change(r)) rows.push_back(std::move(r));
    }
    if (!rows.empty()) t.write(rows);
  });
}

// The part common to both modes: arms the window and its tool bar, runs the browse until it closes
// and then disposes of the bar. The window belongs to the caller and must outlive this call.
void runIn(ui::BrowseWindow& w, shell::bcbrwtoolbar* bar, engine::Cursor* c) {
  ui::MainWindow* main = ui::programWindow();
  if (main) bar->dock();
  shell::armBrowse(w, bar, c);
  bar->buttonrefresh();
  if (shell::Browse* b = shell::browseOf(&w)) {
    engine::TagSet tags(c->table());
    // The order is set only if the table has the tag, as the index may be absent.
    if (tags.find(QStringLiteral("dogovor"))) b->orderByTag(QStringLiteral("dogovor"));
  }
  // The timer is a child of the window but lives on this stack frame. It is destroyed on return,
  // before the caller's window, so the parent never tries to delete it.
  QTimer refresh(&w);
  refresh.setObjectName(QStringLiteral("klassdRefresh"));
  refresh.setInterval(kRefreshMs);
  QObject::connect(&refresh, &QTimer::timeout, &w, [&w] { w.model().reload(); });
  refresh.start();
  if (main) ui::runBrowse(*main, w);
  refresh.stop();
  // The bar is asked for anew after the browse has run, and what is deleted is the bar reported
  // now, if there is one; the `bar` pointer is not used again.
  if (shell::bcbrwtoolbar* b = shell::brotlbBar()) delete b;
}

// Returns an empty string if the new structure is acceptable, otherwise the message to show.
// Fields are matched by name without regard to case, so a renamed field looks the same as a
// dropped one and is refused.
QString fieldCheck(const std::vector<DbfField>& before, const std::vector<DbfField>& after) {
  for (const char* name : kKept) {
    const auto was = std::find_if(before.begin(), before.end(), [&](const DbfField& f) { return f.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; });
    // A field the table did not have before the edit cannot be lost by it, so it is not demanded.
    if (was == before.end()) continue;
    const auto now = std::find_if(after.begin(), after.end(), [&](const DbfField& f) { return f.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; });
    // Widening passes, narrowing does not: a text field may go from 20 to 30 characters but not to
    // 10, and a numeric field may not lose decimals even if it becomes wider.
    if (now == after.end() || now->type != was->type || now->width < was->width || now->decimals < was->decimals)
      return QStringLiteral("Поле %1 читают долговые книги: его нельзя удалить, переименовать или сузить.").arg(QString::fromLatin1(name).toUpper());
  }
  return refdata::checkStructure(after);
}

}  // namespace

std::function<void(ui::BrowseWindow&)>& contractsOpened() {
  static std::function<void(ui::BrowseWindow&)> f;
  return f;
}

// Turns "7.5" into "7,5%" and leaves "7,5%" alone, so running the maintenance again does not
// change a rate twice.
QString normalisedRate(const QString& procst) {
  QString r = procst.trimmed();
  r.replace(u'.', u',');
  if (!r.contains(u'%')) r += u'%';
  return r;
}

QString normalisedCurrency(const QString& valuta) {
  const QString v = valuta.trimmed();
  if (v == u"810") return QStringLiteral("RUB");
  if (v == u"840") return QStringLiteral("USD");
  // An unrecognised value goes back untrimmed, because the caller compares the result with the raw
  // field text and would otherwise rewrite the row just for its padding.
  return valuta;
}

// Picks the form by the page's sections: "1" and "1" give dogovor.frx, "1" and "2" give
// dogovor1.frx, as does book "4" with any subsection. A loans section, or a pair not listed such
// as "1" with an empty subsection, falls through to dogovor3.frx.
QString contractsReport(const QString& rasdsv, const QString& purasd, const QString& rasdss) {
  const QString s = rasdsv.trimmed(), p = purasd.trimmed();
  if (rasdss.trimmed().isEmpty()) {
    if (s == u"1" && p == u"1") return QStringLiteral("dogovor.frx");
    if ((s == u"1" && p == u"2") || s == u"4") return QStringLiteral("dogovor1.frx");
    if (s == u"2") return QStringLiteral("dogovor2.frx");
  }
  return QStringLiteral("dogovor3.frx");
}

// Opens the table shared, fills empty currencies, runs the read-only browse and marks blank rows
// deleted once it has closed. The two rewrites need the file lock and are given up if it cannot be
// had; the browse itself goes on without them.
void contractsBrowse() {
  const QString path = ispolFile(QStringLiteral("dogovor.dbf"));
  if (!QFile::exists(path)) {
    warn(QStringLiteral("Нет файла договоров"));
    return;
  }
  shell::WorkAreas& areas = shell::WorkAreas::session();
  areas.close(kAlias);
  engine::Cursor& c = areas.open(kAlias, path, OpenMode::Shared);
  DbfTable& t = c.table();
  // Every empty currency reads "RUB"; a table another workstation holds keeps them for now.
  if (const int valuta = t.fieldIndex(QStringLiteral("valuta")); valuta >= 0) {
    try {
      rewriteRows(t, [&](DbfRecord& r) {
        if (r.deleted() || !r.text(valuta).trimmed().isEmpty()) return false;
        r.set(valuta, Value(QStringLiteral("RUB")));
        return true;
      });
    } catch (const FileInUse&) {
    }
  }
  const bool viewer = creditsViewer();
  // Kept so that the caller's report name can be put back on closing, since the contracts print
  // through the same variable.
  const QString formerReport = shell::rbasa.get();
  shell::rbasa = contractsReport(rasdsv.get(), purasd.get(), rasdss.get());
  shell::mgrbrw = QStringLiteral("klass_d");
  shell::basa = QStringLiteral("dogovor.dbf");
  shell::zag = QString::fromUtf8(kContractsTitle) + zagpe.get();
  // Splits on blanks, commas and semicolons, so "KORG, ndog;pri" gives three names. They are
  // lowered here because `columnsOf` compares in lower case.
  const QStringList excluded = iscl_exl.get().toLower().split(QRegularExpression(QStringLiteral("[\\s,;]+")), Qt::SkipEmptyParts);

  ui::BrowseSpec spec;
  spec.name = QStringLiteral("klass_d");
  spec.title = shell::zag.get();
  spec.columns = columnsOf(t, excluded);
  spec.filter = rowsOf(t, true);
  spec.readOnly = true;
  spec.allowAppend = false;
  spec.onOpened = [](ui::BrowseWindow& w) {
    if (contractsOpened()) contractsOpened()(w);
  };
  {
    // The inner block destroys the window before blank rows are marked and the table is closed, as
    // the window works on that table by reference.
    ui::BrowseWindow w(t, spec);
    auto* bar = new shell::bcbrwtoolbar(ui::programWindow());
    for (const char* b : {"bcfilterbutton1", "bcfindbutton1", "bcaltsbutton1", "bcprintbutton1", "bcctrlwbutton1"})
      bar->show(QString::fromLatin1(b));
    bar->show(QStringLiteral("bceditbutton1"), !viewer);
    bar->enable(QStringLiteral("bceditbutton1"), !viewer);
    for (const char* b : {"bcctrlybutton1", "bcappebutton1", "bcdelebutton1", "bcvosvratbutton1"})
      bar->enable(QString::fromLatin1(b), false);
    if (!viewer)
      w.keys().bind(QKeySequence(Qt::CTRL | Qt::Key_E), [] {
        // Ctrl+E goes through the tool bar's own button, so key and button do the same thing. The
        // bar is looked up at the key press, and nothing happens if there is none.
        if (shell::bcbrwtoolbar* tb = shell::brotlbBar()) tb->press(QStringLiteral("bceditbutton1"));
      });
    runIn(w, bar, &c);
  }
  // Rows left without name, number and date go.
  try {
    const int korg = t.fieldIndex(QStringLiteral("korg")), ndog = t.fieldIndex(QStringLiteral("ndog"));
    const int ddog = t.fieldIndex(QStringLiteral("ddog"));
    // All three fields must exist, since without one of them a row cannot be known to be blank. A
    // row with just a date, or just a number, stays.
    if (korg >= 0 && ndog >= 0 && ddog >= 0)
      rewriteRows(t, [&](DbfRecord& r) {
        if (r.deleted() || !r.text(korg).trimmed().isEmpty() || !r.text(ndog).trimmed().isEmpty() || r.date(ddog).isValid())
          return false;
        // The row is only marked: it stays in the file, and the maintenance mode, which shows
        // deleted rows, can take the mark off again.
        r.setDeleted(true);
        return true;
      });
  } catch (const FileInUse&) {
    // Held elsewhere: the next closing removes them.
  }
  areas.close(kAlias);
  shell::rbasa = formerReport;
  shell::mgrbrw = QString();
}

// Works in three stages on a table held exclusively: the structure editor, the clean-up of rates
// and currencies, then the browse with deletion marks. Cancelling the editor, or a refused
// structure, skips only the restructuring; the later stages still run.
void contractsMaintenance() {
  if (creditsViewer()) return;
  const QString path = ispolFile(QStringLiteral("dogovor.dbf"));
  if (!QFile::exists(path)) {
    warn(QStringLiteral("Нет файла договоров"));
    return;
  }
  shell::WorkAreas& areas = shell::WorkAreas::session();
  // Our own shared handle would stand in the way of the exclusive opening below, so the area goes
  // first.
  areas.close(kAlias);
  std::unique_ptr<DbfTable> alone;
  try {
    alone = DbfTable::open(path, OpenMode::Exclusive);
  } catch (const FileInUse&) {
    ui::interaction().wait(QStringLiteral("Файл занят. Повторите попытку"));
    return;
  }
  // The structure, while the table is ours alone.
  std::vector<DbfField> fields;
  // This copy is what the editor starts from and what `fieldCheck` later compares the edited
  // structure with.
  for (int i = 0; i < alone->fieldCount(); ++i) fields.push_back(alone->field(i));
  if (const auto changed = refdata::structureEditor()(QStringLiteral("dogovor"), fields)) {
    const QString refused = fieldCheck(fields, *changed);
    if (!refused.isEmpty()) {
      warn(refused);
    } else {
      // The tag's definition is copied out while the table is open, because the table has to be
      // closed before `applyStructure` works on the file by path. Only the tag "dogovor" is handed
      // over.
      std::vector<engine::TagDef> tags;
      {
        engine::TagSet set(*alone);
        if (const auto* tag = set.find(QStringLiteral("dogovor"))) tags.push_back(tag->def());
      }
      alone.reset();
      refdata::applyStructure(path, *changed, tags);
      try {
        // Between closing and reopening another station can take the file. The mode then ends with
        // the new structure already in place but the rates and currencies untouched.
        alone = DbfTable::open(path, OpenMode::Exclusive);
      } catch (const FileInUse&) {
        ui::interaction().wait(QStringLiteral("Файл занят. Повторите попытку"));
        return;
      }
    }
  }
  // Rates and currencies, all rows or none.
  const int procst = alone->fieldIndex(QStringLiteral("procst")), valuta = alone->fieldIndex(QStringLiteral("valuta"));
  rewriteRows(*alone, [&](DbfRecord& r) {
    bool changed = false;
    if (procst >= 0) {
      const QString v = normalisedRate(r.text(procst));
      // The stored text is compared trimmed, so a rate already in the normal form is not rewritten
      // because of its trailing blanks.
      if (v != r.text(procst).trimmed()) r.set(procst, Value(v)), changed = true;
    }
    if (valuta >= 0) {
      const QString v = normalisedCurrency(r.text(valuta));
      if (v != r.text(valuta)) r.set(valuta, Value(v)), changed = true;
    }
    return changed;
  });
  // The exclusive handle is given up before the work area opens the same file exclusively; the two
  // cannot be held together.
  alone.reset();
  engine::Cursor& c = areas.open(kAlias, path, OpenMode::Exclusive);
  DbfTable& t = c.table();
  shell::mgrbrw = QStringLiteral("klass_d");
  shell::basa = QStringLiteral("dogovor.dbf");
  shell::zag = QString::fromUtf8(kMaintenanceTitle) + zagpe.get();
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("klass_d");
  spec.title = shell::zag.get();
  spec.columns = columnsOf(t, {});
  // The sections of the pages are ignored here, so contracts of every book come up; only the
  // contracts kind still narrows the list.
  spec.filter = rowsOf(t, false);
  spec.showDeleted = true;
  spec.deletionMarks = true;
  // An invalid QColor leaves the row's usual colour; grey sets the deleted rows apart.
  spec.colour = [](const DbfRecord& r, int) { return r.deleted() ? QColor(192, 192, 192) : QColor(); };
  spec.allowAppend = false;
  spec.onOpened = [](ui::BrowseWindow& w) {
    if (contractsOpened()) contractsOpened()(w);
  };
  {
    ui::BrowseWindow w(t, spec);
    auto* bar = new shell::bcbrwtoolbar(ui::programWindow());
    for (const char* b : {"bcfilterbutton1", "bcfindbutton1", "bcaltsbutton1", "bcdelebutton1"}) bar->show(QString::fromLatin1(b));
    for (const char* b : {"bceditbutton1", "bcvosvratbutton1", "bcprintbutton1", "bcctrlwbutton1"}) bar->hide(QString::fromLatin1(b));
    for (const char* b : {"bcctrlybutton1", "bcappebutton1"}) bar->enable(QString::fromLatin1(b), false);
    if (auto* del = bar->button(QStringLiteral("bcdelebutton1")))
      del->onClick = [&w] {
        // The button toggles the mark, so pressing it on a deleted row restores the row. A
        // negative row means there is nothing under the cursor.
        if (w.currentRow() >= 0) w.model().setDeleted(w.currentRow(), !w.model().isDeleted(w.currentRow()));
      };
    runIn(w, bar, &c);
  }
  areas.close(kAlias);
  shell::mgrbrw = QString();
}

// ---------------------------------------------------------------- klassd

namespace {

using refdata::pick::column;
using refdata::pick::fieldText;
using refdata::pick::ListOpen;
using refdata::pick::ListTable;

// What a pick-list hides while it is open.
const char* const kHiddenForPick[] = {"bcctrlybutton1", "bcdelebutton1", "bcexibutton1", "bcprintbutton1",
                                      "bcfilterbutton1", "bcaltsbutton1", "bcrachbutton1"};

// A list of one classifier; the chosen row, or nullopt (Esc, or nothing under the cursor).
std::optional<DbfRecord> pick(ListTable& lt, const QString& title, std::vector<ui::BrowseColumn> columns,
                              std::optional<std::vector<uint32_t>> rows, uint32_t start, bool editable = false) {
  shell::bcbrwtoolbar* bar = shell::brotlbBar();
  // The save and delete buttons appear only for a list that can be edited, and are hidden again as
  // soon as it closes.
  if (editable && bar) {
    bar->show(QStringLiteral("bcctrlybutton1"));
    bar->show(QStringLiteral("bcdelebutton1"));
  }
  refdata::PickList list{QStringLiteral("klassd"), title, &lt.table(), &lt.cursor(), std::move(columns), std::move(rows), start, editable};
  const refdata::PickResult r = refdata::showPickList(list);
  if (editable && bar) {
    bar->hide(QStringLiteral("bcctrlybutton1"));
    bar->hide(QStringLiteral("bcdelebutton1"));
  }
  // Releases the row locks taken while editing, before the choice is looked at, so leaving with
  // Esc frees them too.
  lt.cursor().unlockAll();
  if (!r.chosen()) return std::nullopt;
  // The row is read again after the list has closed, so the caller gets the text as edited there.
  return lt.table().read(r.recno);
}

// 0 stands for no starting record, as record numbers begin at 1.
uint32_t firstOf(const std::vector<uint32_t>& rows) { return rows.empty() ? 0 : rows.front(); }

}  // namespace

// Serves the current column of the current browse: opens the classifier that belongs to the field
// and writes the chosen value back into the row. The tool bar, the status text and the cursor are
// then set again, whether or not something was picked.
void klassd() {
  shell::Browse* b = shell::currentBrowse();
  if (!b || !b->window()) return;
  // Record number and column are noted before the list opens, because the row may stand elsewhere
  // in the browse after the write.
  const uint32_t recno = b->currentRecno();
  const int current = b->window()->currentColumn();
  const QString field = b->currentField().trimmed().toLower();
  const QString rasd = rasdsv.get().trimmed(), sub = purasd.get().trimmed();
  // In the area `q39` the codes are not narrowed by the chosen prefix, and the recipient's name is
  // written without the leading `rval` text.
  const bool ownBook = shell::imsel.get().trimmed().compare(QLatin1String("q39"), Qt::CaseInsensitive) == 0;
  // The whole book's table has no budget codes: its recipient column offers nothing.
  if (field == u"orgp" && b->table().fieldIndex(QStringLiteral("krn")) < 0) return;
  refdata::pick::Caller caller{b, recno};
  shell::bcbrwtoolbar* bar = b->toolBar();
  try {
    // Inside the try, like everything that can fail from here on: an Error is shown as a warning
    // and control still reaches the code below that restores the tool bar.
    caller.commit();
    if (bar) {
      bar->show(QStringLiteral("bcctrlwbutton1"));
      for (const char* n : kHiddenForPick) bar->hide(QString::fromLatin1(n));
    }
    shell::otkrdoku = QStringLiteral("ctrl+w");
    // Record number 0 means an empty browse. The row is then blank and each branch below tests
    // `recno`, so no list opens.
    const DbfRecord row = recno ? caller.row() : DbfRecord();
    auto value = [&](const char* f) { return recno ? fieldText(row, caller.table(), QString::fromLatin1(f)) : QString(); };
    if (recno && (field == u"krn" || field == u"orgp")) {
      // The budget codes of settlements: the browse owner keeps `tsp2` open in code order.
      ListTable lt(QStringLiteral("tsp2"), true, ListOpen::Kept);
      DbfTable& t = lt.table();
      const QString prefix = rkrn.get().trimmed();
      // Keeps undeleted rows whose code has exactly 8 characters and begins with the chosen
      // prefix. With prefix "12", "12345678" stays while "1234567" and "34567812" go.
      const std::vector<uint32_t> rows = lt.rows([&](const DbfRecord& r) {
        const QString krn = fieldText(r, t, QStringLiteral("krn")).trimmed();
        return !r.deleted() && krn.size() == 8 && (ownBook || krn.startsWith(prefix));
      });
      // Both sides are trimmed, so field padding does not stop the row's present code from being
      // found as the starting point.
      const uint32_t start =
          refdata::pickStart(rows, [&](uint32_t r) { return fieldText(t.read(r), t, QStringLiteral("krn")).trimmed(); }, value("krn").trimmed());
      if (auto c = pick(lt, QStringLiteral("Выбор КРН."), {column("krn", "КРН"), column("org", "Наименование")}, rows, start)) {
        const QString name = fieldText(*c, t, QStringLiteral("org")).trimmed();
        // Code and name are passed in one write, so they come from the same classifier row. With
        // "Район" in `rval` and "Школа" as the name, the recipient becomes "Район. Школа".
        caller.write({{QStringLiteral("krn"), Value(fieldText(*c, t, QStringLiteral("krn")).trimmed())},
                      {QStringLiteral("orgp"), Value(ownBook ? name : rval.get().trimmed() + QStringLiteral(". ") + name)}});
      }
    } else if (recno && field == u"vidbud") {
      ListTable lt(QStringLiteral("kvidbud"), dbFile(QStringLiteral("kvidbud.dbf")), false, ListOpen::Kept);
      // These rows serve only to find the first record for the cursor; the list itself is given no
      // row set.
      const std::vector<uint32_t> rows = lt.rows();
      if (auto c = pick(lt, QStringLiteral("Классификатор видов бюджета"), {column("naim", "Наименование")}, std::nullopt, firstOf(rows)))
        caller.write({{QStringLiteral("vidbud"), Value(fieldText(*c, lt.table(), QStringLiteral("naim")))}});
    } else if (recno && field == u"formo" && rasd == u"4") {
      ListTable lt(QStringLiteral("kformo"), dbFile(QStringLiteral("kformo.dbf")), false, ListOpen::Kept);
      const std::vector<uint32_t> rows = lt.rows();
      if (auto c = pick(lt, QStringLiteral("Классификатор форм бюджетных долговых обязательств"), {column("naim", "Наименование")},
                        std::nullopt, firstOf(rows)))
        caller.write({{QStringLiteral("formo"), Value(fieldText(*c, lt.table(), QStringLiteral("naim")))}});
    } else if (recno && field == u"formo" && rasd == u"1" && sub == u"2") {
      // `formo` has a classifier of its own for book "1" with subsection "2", and another for book
      // "4"; in other books the column offers nothing.
      ListTable lt(QStringLiteral("kformo1"), dbFile(QStringLiteral("kformo1.dbf")), false, ListOpen::Kept);
      engine::Cursor& cur = lt.cursor();
      // Every change of a row of the list is made under that row's lock, held until the list ends.
      auto locked = [&cur](const Value&, const DbfRecord& r) -> QString {
        // The lock is asked for only once per row, so changing a second cell of the same row
        // passes at once. An empty string accepts the edit; the text refuses it if another user
        // has the row.
        if (cur.isLocked(r.recno()) || cur.rlock(r.recno())) return QString();
        return QStringLiteral("Запись занята другим пользователем.");
      };
      std::vector<ui::BrowseColumn> cols{column("nom", "№"), column("naim", "Наименование")};
      for (ui::BrowseColumn& c : cols) {
        // Both columns are opened for editing together with the lock check; one made editable
        // without it would be changed with no lock on its row.
        c.readOnly = false;
        c.validate = locked;
      }
      const std::vector<uint32_t> rows = lt.rows();
      if (auto c = pick(lt, QStringLiteral("Классификатор форм иных долговых обязательств"), cols, std::nullopt, firstOf(rows), true))
        caller.write({{QStringLiteral("formo"), Value(fieldText(*c, lt.table(), QStringLiteral("naim")))}});
    } else if (recno && field == u"valuta") {
      ListTable lt(QStringLiteral("klval"), dbFile(QStringLiteral("klval.dbf")), false, ListOpen::Kept);
      DbfTable& t = lt.table();
      const std::vector<uint32_t> rows = lt.rows();
      const uint32_t start =
          refdata::pickStart(rows, [&](uint32_t r) { return fieldText(t.read(r), t, QStringLiteral("valuta")); }, value("valuta"));
      if (auto c = pick(lt, QStringLiteral("Классификатор валют"), {column("valuta", "Валюта"), column("naim", "Наименование")},
                        std::nullopt, start))
        caller.write({{QStringLiteral("valuta"), Value(fieldText(*c, t, QStringLiteral("valuta")))}});
    }
  } catch (const Error& e) {
    warnError(e);
  }
  shell::blokirovka = 1;
  if (bar) {
    // The recalculation button belongs to one mode only and is shown when `vvvobf` is 2.
    const bool branch = shell::vvvobf.get() == 2;
    bar->show(QStringLiteral("bcrachbutton1"), branch);
    if (branch)
      if (QAction* a = bar->actionOf(QStringLiteral("bcrachbutton1"))) a->setToolTip(QStringLiteral("Пересчет итогов"));
    // The bar gets a fixed layout, not the one it had on entry, so a button the browse owner had
    // shown differently does not keep that state after a pick.
    for (const char* n : {"bcexibutton1", "bcprintbutton1", "bcctrlybutton1", "bcctrlwbutton1"}) bar->show(QString::fromLatin1(n));
    for (const char* n : {"bcfilterbutton1", "bcaltsbutton1", "bcappebutton1", "bcdelebutton1", "bcsavebutton1"})
      bar->hide(QString::fromLatin1(n));
  }
  shell::otkrdoku = QStringLiteral("F1");
  b->model().invalidate();
  if (ui::BrowseWindow* w = b->window(); w && recno) {
    // The row is found again by record number, as its position may have changed. If it is no
    // longer listed the result is negative and the cursor is left where it is.
    const int row = w->model().rowOf(recno);
    if (row >= 0) w->setCurrent(row, current);
  }
}

}  // namespace orve::debtbook
