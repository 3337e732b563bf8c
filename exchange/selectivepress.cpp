// The presses of the page "Своды" that pick report lines or export for Excel: the list of picked
// lines kept in `ispol\monitor.dbf`, the selective consolidation's browse, the export files
// `q1000` and `q<district>` handed to the Excel generator, and the choice of its folder.
#include <QDir>
#include <QFile>
#include <QLineEdit>

#include "exchange/formotra.h"
#include "exchange/formvars.h"
#include "exchange/ownreport.h"
#include "exchange/selective.h"
#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/engine/cursor.h"
#include "platform/mem/memfile.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/state.h"

namespace orve::exchange {
namespace {

QString dbFolder() { return paths::resolve(shell::puth.get()); }
QString stationFile(const QString& name) { return paths::resolve(paths::joinStored(shell::dfoxus.get(), name)); }
QString monitorFile() { return paths::resolveIn(dbFolder(), QStringLiteral("ispol/monitor.dbf")); }

// Lists and schemes may hold the line number as a numeric or a character field, since `listFields`
// takes over the scheme's own typing. Both come out as an int: the text " 120 " gives 120, and
// blank or non-numeric text gives 0.
int intOf(const Value& v) { return v.isNumber() ? static_cast<int>(v.number().toInt64()) : v.text().trimmed().toInt(); }

// The fields of the list: `u`, `kod` and `im` as the scheme types them, `krim` and `pri`.
std::vector<DbfField> listFields(const QString& scheme) {
  // The first three positions are fixed as `u`, `kod`, `im`, because `writePicked` picks its
  // fields from this layout by index. These definitions stand when the scheme file is missing or
  // lacks the field.
  std::vector<DbfField> out{DbfField::N(QStringLiteral("u"), 8), DbfField::C(QStringLiteral("kod"), 30),
                            DbfField::C(QStringLiteral("im"), 160)};
  if (QFile::exists(scheme)) {
    auto t = DbfTable::open(scheme, OpenMode::Shared);
    // The whole definition is taken over, type and width included, so codes and names copied from
    // the scheme keep the room they had there.
    for (DbfField& f : out)
      if (const int i = t->fieldIndex(f.name); i >= 0) f = t->fields()[static_cast<size_t>(i)];
  }
  out.push_back(DbfField::C(QStringLiteral("krim"), 20));
  out.push_back(DbfField::C(QStringLiteral("pri"), 1));
  return out;
}

// The rows of a list (all of them, or the marked ones), in line-number order.
std::vector<ListLine> readList(const QString& path, bool markedOnly) {
  std::vector<ListLine> out;
  auto t = DbfTable::open(path, OpenMode::Shared);
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    // `pri` is kept untrimmed, unlike the other texts; `marked()` does its own trimming, so a
    // field of blanks counts as unmarked.
    ListLine l{intOf(r.get(QStringLiteral("u"))), rtrim(r.get(QStringLiteral("kod")).text()), rtrim(r.get(QStringLiteral("im")).text()),
               rtrim(r.get(QStringLiteral("krim")).text()), r.get(QStringLiteral("pri")).text()};
    if (!markedOnly || l.marked()) out.push_back(std::move(l));
    return true;
  });
  // The sort is stable, so lines sharing a number stay in the order of the file.
  std::stable_sort(out.begin(), out.end(), [](const ListLine& a, const ListLine& b) { return a.u < b.u; });
  return out;
}

// Every line of the scheme of the chosen part, unmarked.
std::vector<ListLine> freshList(const QString& scheme, int part) {
  static const char* const kinds[] = {"", "1", "2", "4"};
  // Parts 2, 3 and 4 select the lines whose `vo` is "1", "2" and "4". For other parts `kind` stays
  // empty and the filter below lets every line through.
  const QString kind = part >= 2 && part <= 4 ? QString::fromLatin1(kinds[part - 1]) : QString();
  std::vector<ListLine> out;
  // A missing scheme gives an empty list rather than an error, and the list browse then opens with
  // no lines.
  if (!QFile::exists(scheme)) return out;
  auto t = DbfTable::open(scheme, OpenMode::Shared);
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    if (!kind.isEmpty() && r.get(QStringLiteral("vo")).text().trimmed() != kind) return true;
    out.push_back({intOf(r.get(QStringLiteral("u"))), rtrim(r.get(QStringLiteral("kod")).text()), rtrim(r.get(QStringLiteral("im")).text()),
                   QString(), QString()});
    return true;
  });
  std::stable_sort(out.begin(), out.end(), [](const ListLine& a, const ListLine& b) { return a.u < b.u; });
  return out;
}

// Shared by the stored list, the browse's work table and `q08`. The table passed in must have `u`,
// `kod`, `im` and `krim`; only `pri` is optional.
void fillList(DbfTable& t, const std::vector<ListLine>& lines) {
  std::vector<DbfRecord> recs;
  for (const ListLine& l : lines) {
    DbfRecord r = t.blank();
    r.set(QStringLiteral("u"), Value(Decimal::fromInt(l.u)));
    r.set(QStringLiteral("kod"), Value(l.kod));
    r.set(QStringLiteral("im"), Value(l.im));
    r.set(QStringLiteral("krim"), Value(l.krim));
    // `q08` is laid out without `pri`, so the field is looked up before it is set.
    if (t.fieldIndex(QStringLiteral("pri")) >= 0) r.set(QStringLiteral("pri"), Value(l.pri));
    recs.push_back(std::move(r));
  }
  t.append(recs);
}

// A browse of the page over the work table `work` (work area `alias`) with the record tool bar
// showing exit, Excel, column sum and filter, until it ends; the area is closed afterwards.
bool showPageBrowse(const QString& alias, const QString& work, const ui::BrowseSpec& spec) {
  ui::MainWindow* m = ui::programWindow();
  // False means that no browse was shown, and `editList` then keeps the lines it was given instead
  // of reading the work table back.
  if (!m) return false;
  shell::KeepArea keep;
  auto& areas = shell::WorkAreas::session();
  // An area left open under this alias by an earlier press is closed first, so that the alias can
  // be opened on the table just written.
  areas.close(alias);
  engine::Cursor& cur = areas.open(alias, work, OpenMode::Shared);
  ui::BrowseWindow browse(cur.table(), spec);
  auto* bar = new shell::bcbrwtoolbar(m);
  for (const char* n : {"bcprintbutton1", "bcappebutton1", "bcdelebutton1", "bcctrlybutton1", "bcsavebutton1"}) bar->hide(QString::fromLatin1(n));
  for (const char* n : {"bcexibutton1", "bcexlbutton1", "bcaltsbutton1", "bcfilterbutton1"}) bar->show(QString::fromLatin1(n));
  bar->dock();
  // `mgrbrw` carries the browse's name only while the browse runs and is emptied afterwards.
  shell::mgrbrw = spec.name;
  shell::armBrowse(browse, bar, &cur);
  ui::runBrowse(*m, browse);
  shell::mgrbrw = QString();
  areas.close(alias);
  return true;
}

// The list in the browse `mon`, then stored whole in `ispol\monitor.dbf`; returns the list as
// edited. The right mouse marks the current line and moves down.
std::vector<ListLine> editList(const QString& scheme, std::vector<ListLine> lines) {
  // One layout serves both the work table and the stored list, so what the user edits is written
  // back with the same field widths.
  const std::vector<DbfField> fields = listFields(scheme);
  const QString work = stationFile(QStringLiteral("qmon.dbf"));
  // The browse works on a copy in the workstation's folder. `ispol\monitor.dbf` is not held open
  // during editing and is touched only once the browse has closed.
  replaceWhole(work, work + QStringLiteral(".new"), fields, [&](DbfTable& t) { fillList(t, lines); });
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("mon");
  spec.title = QStringLiteral("ПрКнМыши - признак учета для свода");
  spec.allowAppend = false;
  for (const auto& [field, header, width, readOnly] :
       {std::tuple{"u", "№ стр.", 0, true}, {"kod", "Код отчета", 0, true}, {"im", "Наименование", 40, true},
        {"krim", "Краткое наим.", 0, false}, {"pri", "Признак", 0, false}}) {
    ui::BrowseColumn c;
    c.field = QString::fromLatin1(field);
    c.header = QString::fromUtf8(header);
    c.width = width;
    c.readOnly = readOnly;
    spec.columns.push_back(c);
  }
  spec.onRightClick = [](ui::BrowseWindow&, int) { otmet(); };
  // The tool bar's column sum and filter stay, but their keys are not bound in this list.
  spec.onOpened = [](ui::BrowseWindow& w) {
    for (const QKeySequence& key : {QKeySequence(Qt::ALT | Qt::Key_S), QKeySequence(Qt::ALT | Qt::Key_F1)})
      while (w.keys().isBound(key)) w.keys().unbind(key);
  };
  // The work table is read back with its unmarked lines too, because the result is stored as the
  // whole list. Without a main window no browse runs and `lines` stays as passed in.
  if (showPageBrowse(QStringLiteral("qmon"), work, spec)) lines = readList(work, false);
  // The whole list, marked and unmarked lines, replaces the stored one: the last workstation to
  // close its list decides. A list another workstation holds open stays as it was.
  try {
    storeList(monitorFile(), fields, lines);
  } catch (const FileInUse&) {
    // A busy file costs only the saving: the edited list is still returned, and the current
    // consolidation goes on with it.
    ui::interaction().message(QStringLiteral("Список отбора не сохранён: файл занят."), QStringLiteral("Возврат"), ui::Icon::Warning);
  }
  return lines;
}

void writePicked(const std::vector<PickedLine>& picked, const std::vector<DbfField>& list) {
  // The order here is `u`, `kod`, `krim`, `im`, so the short name comes before the full one;
  // `list[2]` is `im` in the layout made by `listFields`.
  std::vector<DbfField> fields{list[0], list[1], DbfField::C(QStringLiteral("krim"), 20), list[2]};
  const QString path = stationFile(QStringLiteral("q08.dbf"));
  shell::WorkAreas::session().close(QStringLiteral("q08"));
  std::vector<ListLine> lines;
  // `PickedLine` has `krim` before `im`, while `ListLine` has `im` before `krim`. Both are
  // strings, so a swap here would compile and silently exchange the two names.
  for (const PickedLine& p : picked) lines.push_back({p.u, p.kod, p.im, p.krim, QString()});
  replaceWhole(path, path + QStringLiteral(".new"), fields, [&](DbfTable& t) { fillList(t, lines); });
}

void showSelected(const Selective& s, const QString& work, const QString& title, bool right) {
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("otras");
  spec.title = title;
  spec.allowAppend = false;
  ui::BrowseColumn key;
  key.field = s.table.keyName;
  key.header = QStringLiteral("КРН");
  key.width = 30;
  spec.columns.push_back(key);
  // `captions` runs parallel to `table.columns`, and the same index must be valid in both.
  for (int i = 0; i < static_cast<int>(s.table.columns.size()); ++i) {
    ui::BrowseColumn c;
    // A dBASE field name holds at most ten characters, so the column is addressed by its name cut
    // to that length.
    c.field = s.table.columns[i].left(10);
    c.header = s.captions[i].isEmpty() ? QStringLiteral(" ") : s.captions[i];
    // The right click shows whole numbers, the left click amounts with two decimals.
    c.picture = right ? QStringLiteral("999 999 999 999") : QStringLiteral("999 999 999 999 999.99");
    c.width = 20;
    spec.columns.push_back(c);
  }
  shell::basa = QStringLiteral("q88.dbf");
  shell::rbasa = QStringLiteral("viborot");
  shell::zag = title;
  shell::uslprint = QString();
  showPageBrowse(QStringLiteral("q88"), work, spec);
  shell::rbasa = QString();
}

// Only shows the warning; the caller has to return by itself.
void refuse(const QString& text) { ui::interaction().message(text, QStringLiteral("Возврат"), ui::Icon::Warning); }

}  // namespace

void storeList(const QString& path, const std::vector<DbfField>& fields, const std::vector<ListLine>& lines) {
  storeReport(path, fields, [&](DbfTable& t) { fillList(t, lines); });
}

// Runs one press from start to end: check the month's file, let the user edit the list, reduce it
// to picked lines, compute, write `q88` and browse it. `right` selects the scheme, the report
// choice and the number format. The computation is the overload of the same name that takes the
// rows.
void consolidateSelected(bool right) {
  const ReportChoice how = pressReportChoice(right);
  const QString path = monthFile(dbFolder(), QStringLiteral("raifo"), m2.get());
  // Tested before any question is asked, so the user does not edit a list for a month that has no
  // report.
  if (!QFile::exists(path)) {
    refuse(QStringLiteral("Нет файла отчета за ") + m2.get() + QStringLiteral(" месяц"));
    return;
  }
  const BudgetChoice choice = selectiveChoice(rnode.get(), shell::vvvobf.get(), shell::vvvbud.get(), shell::vvvkrn.get());
  const QString scheme = paths::resolveIn(dbFolder(), right ? QStringLiteral("tsp3n.dbf") : QStringLiteral("tsp428.dbf"));
  std::vector<ListLine> list;
  bool stored = false;
  // The question comes up only when a stored list exists; otherwise `stored` stays false and the
  // list is built from the scheme.
  if (QFile::exists(monitorFile())) {
    ui::Question q;
    q.text = QStringLiteral("Сохранить настройки?");
    q.buttons = ui::Buttons::YesNo;
    q.icon = ui::Icon::Question;
    stored = ui::interaction().ask(q) == ui::Answer::Yes;
  }
  // With "Yes" only the marked lines of the stored list are loaded, so the browse shows those
  // alone and they are what `editList` writes back. With "No" every line of the chosen part
  // appears again, unmarked.
  list = stored ? readList(monitorFile(), true) : freshList(scheme, how.part);
  list = editList(scheme, std::move(list));
  const std::vector<PickedLine> picked = pickedLines(list);
  // Exactly 200 lines pass and 201 are refused. `editList` has already run its saving step by now,
  // so a refused selection can be loaded again at the next press and shortened.
  if (static_cast<int>(picked.size()) > kMaxPicked) {
    refuse(QStringLiteral("Выбрано слишком много позиций"));
    return;
  }
  // Written before the computation, so `q08` reflects the latest selection even when no report is
  // found for it.
  writePicked(picked, listFields(scheme));
  const QString tsp2 = paths::resolveIn(dbFolder(), QStringLiteral("tsp2.dbf"));
  // A missing `tsp2` is passed on as an empty list of budgets rather than stopping the press.
  const Selective s = consolidateSelected(readStored(path, &choice), QFile::exists(tsp2) ? readBudgets(tsp2) : std::vector<Budget>{},
                                          picked, choice, how);
  if (!s.refusal.isEmpty()) {
    ui::interaction().wait(s.refusal, 2, false);
    return;
  }
  // The key field is as wide as the longest key: keys of 4 and 12 characters give 12. Starting
  // from 1 keeps the width valid when there are no rows, and 254 is the limit of a dBASE character
  // field.
  int keyWidth = 1;
  for (const auto& r : s.table.rows) keyWidth = std::max<int>(keyWidth, static_cast<int>(r.key.size()));
  const QString work = stationFile(QStringLiteral("q88.dbf"));
  // `q88` may still be open from an earlier consolidation and has to be released before the file
  // is written anew.
  shell::WorkAreas::session().close(QStringLiteral("q88"));
  writeCrossTable(work, {DbfField::C(s.table.keyName, std::min(keyWidth, 254))},
                  [](const query::CrossTable::Row& r) { return std::vector<Value>{Value(r.key)}; }, s.table,
                  static_cast<int>(s.table.columns.size()), nullptr);
  showSelected(s, work, reportTitle(pressTitleParts(right), how.part, how.amount, choice.addition), right);
}

namespace {

// The export files of an earlier export, tables and index files, closed first when open.
void eraseExportFiles() {
  auto& areas = shell::WorkAreas::session();
  // Covers `q1000` to `q1050`, more than the districts that get a file, with the number padded to
  // two digits: 7 gives `q1007`. Removing a file that does not exist simply fails without effect.
  for (int n = 0; n <= 50; ++n) {
    const QString name = QStringLiteral("q10") + QString::number(n).rightJustified(2, QLatin1Char('0'));
    // The area is closed first because Windows does not normally delete a file that is still open.
    areas.close(name);
    for (const char* ext : {".dbf", ".cdx", ".idx"}) QFile::remove(stationFile(name + QString::fromLatin1(ext)));
  }
}

void writeExport(const ExportTable& e) {
  const query::CrossTable& t = e.table;
  std::vector<DbfField> lead;
  if (e.reference) {
    lead = {DbfField::C(QStringLiteral("ctr"), 3), DbfField::C(QStringLiteral("kodsp"), 30), DbfField::C(QStringLiteral("kodso1"), 3)};
  } else {
    // The code field is sized by the longest key, at least 1 and at most 254 characters.
    int w = 1;
    for (const auto& r : t.rows) w = std::max<int>(w, static_cast<int>(r.key.size()));
    lead = {DbfField::C(QStringLiteral("rasd"), std::min(w, 254))};
  }
  const bool reference = e.reference;
  const int columns = static_cast<int>(t.columns.size());
  writeCrossTable(stationFile(e.name + QStringLiteral(".dbf")), lead,
                  [reference](const query::CrossTable::Row& r) {
                    if (!reference) return std::vector<Value>{Value(r.key)};
                    // The key is cut at fixed positions: 0-2 for `ctr`, 3-32 for `kodsp`, 33-35
                    // for `kodso1`. Each part must therefore be padded to its full width when the
                    // key is built, or the later parts shift to the left.
                    return std::vector<Value>{Value(r.key.mid(0, 3)), Value(r.key.mid(3, 30)), Value(r.key.mid(33, 3))};
                  },
                  t, columns, &e.names);
}

// The region's own rows of the month: the report with the chosen pair of amounts, or the
// reference table; none when the file is missing.
std::vector<RegionRow> readOwn(const QString& path, const char* consolidated, const char* own) {
  // One reader serves two tables of different layout. `consolidated` and `own` name the two amount
  // fields to take, and a field the table lacks reads as empty text or zero.
  std::vector<RegionRow> out;
  if (!QFile::exists(path)) return out;
  auto t = DbfTable::open(path, OpenMode::Shared);
  auto text = [&](const DbfRecord& r, const char* f) {
    return t->fieldIndex(QString::fromLatin1(f)) < 0 ? QString() : rtrim(r.get(QString::fromLatin1(f)).text());
  };
  auto num = [&](const DbfRecord& r, const char* f) {
    return t->fieldIndex(QString::fromLatin1(f)) < 0 ? Decimal() : r.get(QString::fromLatin1(f)).number();
  };
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    // The values follow the member order of `RegionRow`; six of them are strings, so an exchanged
    // pair would not be caught at compile time.
    out.push_back({t->fieldIndex(QStringLiteral("u")) < 0 ? 0 : intOf(r.get(QStringLiteral("u"))), text(r, "vo"), text(r, "kod"),
                   text(r, "ctr"), text(r, "kodsp"), text(r, "kodso1"), text(r, "im"), num(r, consolidated), num(r, own)});
    return true;
  });
  return out;
}

// The lines are returned in file order, unsorted, unlike the lists made for the browse. A missing
// scheme gives an empty result.
std::vector<SchemeLine> readScheme(const QString& path) {
  std::vector<SchemeLine> out;
  if (!QFile::exists(path)) return out;
  auto t = DbfTable::open(path, OpenMode::Shared);
  t->scan([&](const DbfRecord& r) {
    if (!r.deleted())
      out.push_back({intOf(r.get(QStringLiteral("u"))), rtrim(r.get(QStringLiteral("vo")).text()), rtrim(r.get(QStringLiteral("kod")).text()),
                     rtrim(r.get(QStringLiteral("im")).text())});
    return true;
  });
  return out;
}

// The files written, the summary made current and the Excel generator opened on it; it builds
// the workbook from the summary and the district files and copies it into the Excel folder
// (while none has been chosen, "Отчёты Excel" at the installation root).
void handToExcel(const std::vector<ExportTable>& files, const QString& waitText) {
  // The summary is recognised by being the last file, so the exports must append `q1000` after the
  // districts. The test for an empty list protects `back()`.
  const bool summary = !files.empty() && files.back().name == QLatin1String("q1000");
  // A dBASE table holds 255 fields: an export with more budgets than fit beside the row fields
  // and the name is refused whole rather than cut.
  for (const ExportTable& e : files)
    if (e.table.columns.size() + (e.reference ? 3 : 1) + 1 > 255) {
      // With one row field and the name, a report file has room for 253 amount columns; with three
      // row fields a reference table has room for 251. The message takes off three columns for the
      // summary and one for a district. The check runs over all files before the first is written.
      refuse(QStringLiteral("Слишком много бюджетов для печати: ") + QString::number(e.table.columns.size() - (e.name == QLatin1String("q1000") ? 3 : 1)));
      return;
    }
  for (const ExportTable& e : files) {
    // Dropping the leading "q" leaves the district's number, so `q1007` is announced as 1007. The
    // summary is written without a message.
    if (e.name != QLatin1String("q1000")) ui::interaction().wait(waitText + e.name.mid(1), 0, true);
    writeExport(e);
  }
  // Reached after the writing loop, so any district files are already on disk when the export ends
  // here for want of a summary.
  if (!summary) {
    refuse(QStringLiteral("Нет данных"));
    return;
  }
  auto& areas = shell::WorkAreas::session();
  areas.open(QStringLiteral("q1000"), stationFile(QStringLiteral("q1000.dbf")), OpenMode::Shared);
  areas.select(QStringLiteral("q1000"));
  // The user's choice is remembered because `obzexl` may get a default for this run only; it is
  // put back after the generator has run, so an unset folder stays unset.
  const QString chosen = obzexl.get();
  if (chosen.trimmed().isEmpty()) {
    obzexl = QStringLiteral("C:\\Отчёты Excel\\");
    QDir().mkpath(paths::resolve(obzexl.get()));
  }
  shell::rbasa = QStringLiteral("q1000.dbf");
  shell::Commands::instance().run(QStringLiteral("formexl"));
  shell::rbasa = QString();
  obzexl = chosen;
}

// The progress of an export by district, with cancel; false once cancelled.
struct ExportProgress {
  std::unique_ptr<ui::Progress> window = ui::interaction().progress(QStringLiteral("Передача в Excel"), QStringLiteral("Свод по районам"), 100, true);
  bool cancelled = false;
  query::CrossProgress callback() {
    // The callback holds a pointer to this object, so the object must stay in place until the
    // export has returned; both callers keep the two within one block.
    return [this](qsizetype done, qsizetype total) {
      // Progress is given in percent: 7 of 30 districts gives 700 / 30 = 23. The lower bound of 1
      // avoids dividing by zero when there is nothing to do.
      cancelled = !window->step(static_cast<int>(done * 100 / std::max<qsizetype>(total, 1)));
      return !cancelled;
    };
  }
  // Closing the window in the destructor covers every way out of the block, cancelling and
  // exceptions included.
  ~ExportProgress() { window->finish(); }
};

}  // namespace

void exportReports() {
  const Amount amount = static_cast<Amount>(pageOption("Optiongroup4", 1));
  VarStore::global().set(QStringLiteral("imre"), Value(exportName(amount, m2.get())));
  shell::zag = exportTitle(pressTitleParts(false), amount);
  const QString path = monthFile(dbFolder(), QStringLiteral("raifo"), m2.get());
  if (!QFile::exists(path)) {
    refuse(QStringLiteral("Нет файла отчета за ") + m2.get() + QStringLiteral(" месяц."));
    return;
  }
  // Done only once the month's file is known to exist, so a refusal above leaves the earlier
  // export files in place.
  eraseExportFiles();
  static const char* const pairs[][2] = {{"fk", "fc"}, {"gk", "gc"}, {"tk", "tc"}};
  // The option counts from 1, hence the subtraction: 1 takes `fk`/`fc`, 2 `gk`/`gc` and 3
  // `tk`/`tc`. The index is not checked, so a new amount needs its own pair here.
  const auto& pair = pairs[static_cast<int>(amount) - 1];
  std::vector<ExportTable> files;
  {
    // The inner block ends the progress window before the files are written and the Excel
    // generator opens.
    ExportProgress p;
    files = exportReports(readStored(path), readOwn(monthFile(dbFolder(), QStringLiteral("f50"), m2.get()), pair[0], pair[1]),
                          readScheme(paths::resolveIn(dbFolder(), QStringLiteral("tsp428.dbf"))), amount, sp2.get(), p.callback());
    // Cancelling writes nothing new, but the files of the earlier export have already been erased.
    if (p.cancelled) return;
  }
  handToExcel(files, QStringLiteral("Отчет "));
}

void exportReferences() {
  VarStore::global().set(QStringLiteral("imre"), Value(QStringLiteral("СПР_ТАБ_") + m2.get()));
  shell::zag = referenceExportTitle(pressTitleParts(false));
  const QString path = monthFile(dbFolder(), QStringLiteral("raifos"), m2.get());
  if (!QFile::exists(path)) {
    refuse(QStringLiteral("Нет файла справочной таблицы за ") + m2.get() + QStringLiteral(" месяц."));
    return;
  }
  eraseExportFiles();
  std::vector<ExportTable> files;
  {
    ExportProgress p;
    // The reference table has a single pair of amounts, so the page's amount option plays no part,
    // and no scheme is read.
    files = exportReferences(readStored(path), readOwn(monthFile(dbFolder(), QStringLiteral("f51"), m2.get()), "fk", "fc"), p.callback());
    if (p.cancelled) return;
  }
  handToExcel(files, QStringLiteral("Справочная таблица "));
}

void chooseExcelFolder() {
  const QString d = ui::interaction().folderName(QStringLiteral("Передача в Excel") + dzag.get(), obzor.get());
  // An empty answer leaves the current folder and the saved options unchanged.
  if (!d.isEmpty()) {
    obzexl = paths::withSlash(d);
    // The saving below selects variables by the mask `asos*`, which `obzexl` does not match. The
    // copy in `asosexl` is what carries the folder into the option file.
    asosexl = obzexl.get();
    saveMem(optionFile(), QStringLiteral("asos*"));
  }
  // The box is refreshed after an empty answer too, and then shows the folder still in force.
  // Without an active form or its third page there is nothing to update.
  if (Frame* f = activeFrame(); f && f->page[2])
    if (auto* box = f->page[2]->findChild<QLineEdit*>(QStringLiteral("obzor"))) box->setText(obzexl.get());
}

void registerSelective() {
  auto& presses = formotraHooks().presses;
  // The first handler of a pair serves the left click and the second the right one; the other
  // buttons leave the second empty. The lambdas also pick the press among overloads that share its
  // name.
  presses[QStringLiteral("3/Command5")] = {[] { consolidateSelected(false); }, [] { consolidateSelected(true); }};
  presses[QStringLiteral("3/Command3")] = {[] { exportReports(); }, {}};
  presses[QStringLiteral("3/Command4")] = {[] { exportReferences(); }, {}};
  presses[QStringLiteral("3/Bcdobutton5")] = {[] { chooseExcelFolder(); }, {}};
}

}  // namespace orve::exchange
