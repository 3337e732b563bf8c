// The Excel report generator's logic: see formexl.h.
#include "output/formexl.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <filesystem>
#include <map>

#include "output/ereport.h"
#include "platform/core/error.h"
#include "platform/core/fileops.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/expr/expr.h"
#include "platform/query/query.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/xlsx/files.h"
#include "platform/xlsx/io.h"
#include "platform/xlsx/workbook.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/messages.h"
#include "shell/rowresolver.h"
#include "shell/state.h"

namespace orve::output {

namespace {

using paths::real;
using shell::WorkAreas;

// The area of this name steers the whole run: open() takes its being open already as the sign of a
// snapshot, headings() prefers it to the dictionary on disk, and close() closes it.
const QString kTnaim = QStringLiteral("tnaim");
const QString kQ08 = QStringLiteral("q08");

// Trailing white space of any kind off (tabs and line ends too), not only the blanks of a field.
QString rtrimWhite(const QString& s) {
  int n = int(s.size());
  while (n > 0 && s.at(n - 1).isSpace()) --n;
  return s.left(n);
}

QString inFolder(const QString& realFolder, const QString& name) { return paths::resolveIn(realFolder, name); }

bool isDateField(const DbfField& f) { return f.type == 'D' || f.type == 'T'; }
// Y and B are Visual FoxPro's currency and double. They count as numbers here, but quickColumns
// shows them with two decimals whatever they declare, because only I, N and F can be whole there.
bool isNumberField(const DbfField& f) { return f.type == 'N' || f.type == 'F' || f.type == 'I' || f.type == 'Y' || f.type == 'B'; }

// Hidden columns and those of type '0', FoxPro's own null flags, are dropped. Positions in the
// result may therefore differ from the table's field numbers, so a record of the table has to be
// read by field name.
std::vector<DbfField> visibleFields(const DbfTable& t) {
  std::vector<DbfField> out;
  for (const DbfField& f : t.fields())
    if (!f.hidden() && f.type != '0') out.push_back(f);
  return out;
}

// The fields a template is organised over: the first 50 of the table, KLIENT left out.
std::vector<DbfField> organisedFields(const DbfTable& t) {
  std::vector<DbfField> fields = visibleFields(t);
  // The cut comes before KLIENT is taken out, so a longer table with KLIENT among its first 50
  // fields gives 49 columns, not 50.
  if (fields.size() > 50) fields.resize(50);
  std::erase_if(fields, [](const DbfField& f) { return f.name.compare(QLatin1String("KLIENT"), Qt::CaseInsensitive) == 0; });
  return fields;
}

QStringList namesOf(const std::vector<DbfField>& fields) {
  QStringList names;
  for (const DbfField& f : fields) names << f.name;
  return names;
}

// The memo and index files go with the table, or a new table of the same name would find the old
// ones beside it. A file that does not exist is no error. Callers close the work area of that name
// first, since an open table may not be removable.
void eraseTable(const QString& realPath) {
  QFile::remove(realPath);
  QFileInfo fi(realPath);
  for (const char* ext : {".fpt", ".cdx"}) QFile::remove(fi.path() + QLatin1Char('/') + fi.completeBaseName() + QLatin1String(ext));
}

// A copy of `rows` of `table` into a new table at `realPath` with the same fields.
void copyRows(DbfTable& table, const std::vector<uint32_t>& rows, const QString& realPath) {
  const std::vector<DbfField> fields = visibleFields(table);
  eraseTable(realPath);
  auto out = DbfTable::create(realPath, fields);
  for (uint32_t recno : rows) {
    const DbfRecord src = table.read(recno);
    DbfRecord rec = out->blank();
    // The new record is set by position because its table was created from this same vector; the
    // source is read by name because hidden columns would shift its positions.
    for (size_t i = 0; i < fields.size(); ++i) rec.set(int(i), src.get(fields[i].name));
    out->append(rec);
  }
}

// The caption dictionary (kod -> im) of a caption table.
std::map<QString, QString> captionsOf(DbfTable& t) {
  // Codes are stored in upper case, so look them up in upper case. When a code occurs twice the
  // first row wins, as emplace does not overwrite.
  std::map<QString, QString> out;
  const int kod = t.fieldIndex(QStringLiteral("kod")), im = t.fieldIndex(QStringLiteral("im"));
  // A table without either column gives an empty dictionary, and headings() then falls back to the
  // field names.
  if (kod < 0 || im < 0) return out;
  t.scan([&](const DbfRecord& r) {
    if (!r.deleted()) out.emplace(r.text(kod).trimmed().toUpper(), r.text(im).trimmed());
    return true;
  });
  return out;
}

// The width of the titles of a catalogue this program makes; a catalogue made elsewhere keeps
// its own (40 in the sibling installation's), and titles are cut at whatever it holds.
constexpr int kTitleWidth = 100;

// The catalogue table, made when missing: made aside and put in place only when no other
// workstation made it meanwhile.
void makeCatalogue(const QString& realPath) {
  if (QFileInfo(realPath).isFile()) return;
  // The process number in the name keeps two running copies of the program on one machine from
  // writing the same temporary file.
  const QString aside = realPath + QStringLiteral(".%1.new").arg(QCoreApplication::applicationPid());
  QFile::remove(aside);
  DbfTable::create(aside, {DbfField::C(QStringLiteral("imf"), 10), DbfField::N(QStringLiteral("fnom"), 2),
                           DbfField::C(QStringLiteral("im"), kTitleWidth), DbfField::C(QStringLiteral("cshabl"), 10)});
  if (!QFile::rename(aside, realPath)) QFile::remove(aside);  // another one was quicker
}
std::unique_ptr<DbfTable> openCatalogue(const QString& realPath) {
  makeCatalogue(realPath);
  return DbfTable::open(realPath, OpenMode::Shared);
}

// Refreshed first, so that rows added by other workstations are seen. Only trailing white space is
// cut, so leading blanks of a title still count in comparisons. The record number is kept so that
// prepareCatalogue can return to a row and change it.
std::vector<CatalogueRow> readRows(DbfTable& t) {
  std::vector<CatalogueRow> out;
  t.refresh();
  t.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    out.push_back({rtrimWhite(r.get(QStringLiteral("imf")).text()), int(r.get(QStringLiteral("fnom")).number().toInt64()),
                   rtrimWhite(r.get(QStringLiteral("im")).text()), rtrimWhite(r.get(QStringLiteral("cshabl")).text()), r.recno()});
    return true;
  });
  return out;
}

// Equality over ten characters, the width of imf, not a test for a prefix. Only the stored value
// is turned to upper case here; the key must already be so, as reportKey makes it.
bool sameKey(const QString& imf, const QString& key) {
  return imf.trimmed().toUpper().left(10) == key.left(10);
}

// The fields of the quick report and the consolidation: all but KLIENT and those `iscl_exl`
// names (whole blank-separated names).
bool leftOut(const QString& field) {
  if (field.compare(QLatin1String("KLIENT"), Qt::CaseInsensitive) == 0) return true;
  const QStringList names = shell::iscl_exl.get().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  return std::any_of(names.begin(), names.end(), [&](const QString& n) { return n.compare(field, Qt::CaseInsensitive) == 0; });
}

// The columns of a quick report over the current table, then its title cell. False (after a
// message) when no field is left.
bool quickColumns(e_report& r, const std::vector<DbfField>& fields, const QStringList& headings) {
  // The headings run parallel to all the fields, including those left out, so the same index
  // serves both lists and a skipped field does not shift the headings after it. A missing heading
  // comes out empty.
  for (size_t i = 0; i < fields.size(); ++i) {
    const DbfField& f = fields[i];
    if (leftOut(f.name)) continue;
    const QString heading = headings.value(int(i)).trimmed();
    // The longer of heading and field name plus three: a heading of 5 characters over a field name
    // of 9 gives a width of 12.
    const double width = double(std::max(heading.size(), f.name.size()) + 3);
    // A whole number (a count of documents, a line number) is shown without decimals.
    const bool whole = f.type == 'I' || ((f.type == 'N' || f.type == 'F') && f.decimals == 0);
    const QString format = isDateField(f)     ? QStringLiteral("dd/mm/yyyy")
                           : !isNumberField(f) ? QString()
                           : whole             ? QStringLiteral("### ### ### ##0")
                                               : QStringLiteral("### ### ### ##0.00");
    // A field name with an asterisk is the same form that writeOrganisedTemplate puts into its
    // "detal" row.
    r.add_column(f.name + QLatin1Char('*'), heading, width, 0, false, QString(), format);
  }
  if (r.column_list.empty()) {
    ui::interaction().message(QStringLiteral("Нет полей для отчета"), QStringLiteral("Возврат"));
    return false;
  }
  e_report::Placed title;
  title.row = Value(1);
  title.col = Value(1);
  // The title is read from the shared variable, not passed in, which is why consolidation() sets
  // it for each sheet just before the call.
  title.value = Value(shell::zagxl.get());
  title.noFit = true;  // the title runs on over the empty cells beside it, at its full size
  title.bold = true;
  title.fontSize = 15;
  r.add_value(title);
  return true;
}

// Replaces a file by a copy of `from` without erasing it first; false when it cannot be written.
bool replaceFile(const QString& from, const QString& to) {
  // The copy is made beside the target and then renamed over it, so the old file stays whole until
  // the last step. The standard library's rename replaces an existing file, which QFile::rename
  // does not. If it fails, the temporary copy is removed and the target is left as it was.
  const QString tmp = to + QStringLiteral(".tmp");
  // QFile::copy refuses to overwrite, so a temporary file left by an interrupted run would block
  // each later one.
  QFile::remove(tmp);
  if (!QFile::copy(from, tmp)) return false;
  std::error_code ec;
  std::filesystem::rename(tmp.toStdString(), to.toStdString(), ec);
  if (ec) {
    QFile::remove(tmp);
    return false;
  }
  return true;
}

// The tables of the database folder and of its container, for the queries of the generator.
// The container returned must outlive the queries.
std::unique_ptr<engine::Container> lookInDatabase(query::Database& db) {
  std::unique_ptr<engine::Container> container;
  if (!shell::puth.get().isEmpty()) db.addFolderLookup(real(shell::puth.get()));
  db.refuseTables(shell::sessionTables());
  // Without a container file the result is null and the queries have only the folder's tables to
  // look in.
  if (!shell::basebdg.get().isEmpty() && QFileInfo(real(shell::basebdg.get())).isFile()) {
    container = engine::Container::open(real(shell::basebdg.get()), OpenMode::Shared);
    db.addContainerLookup(*container);
  }
  return container;
}

}  // namespace

// Reduces a catalogue entry to a bare file stem: " otch1.xls" gives "OTCH1". Any character other
// than a letter, digit, "_" or "-" makes the result empty, so an entry such as "..\x" cannot point
// outside the template folder. Callers must treat an empty result as no template.
QString templateName(const QString& cshabl) {
  QString n = cshabl.toUpper();
  n.remove(QStringLiteral(".XLS"));
  n = n.trimmed();
  if (n.isEmpty()) return {};
  for (const QChar c : n)
    if (!c.isLetterOrNumber() && c != QLatin1Char('_') && c != QLatin1Char('-')) return {};
  return n;
}

// The extension goes before the cut to ten characters, the width of imf: "vedomost_kassa.frx"
// gives "VEDOMOST_K". Other extensions stay, so "q1000.dbf" gives "Q1000.DBF".
QString reportKey(const QString& rbasa) {
  QString k = rbasa.trimmed().toUpper();
  if (k.endsWith(QLatin1String(".FRX"))) k.chop(4);
  return k.left(10);
}

// Builds a name that templateName accepts unchanged and that fits the ten characters of cshabl.
// "veddkd4.frx" gives "XVEDDKD4"; a table name with no usable character, such as "*", passes the
// choice to mgrbrw, and if that yields nothing either the name is "X1".
QString reportTemplate(const QString& rbasa, const QString& mgrbrw) {
  // The letters, digits, "_" and "-" of a name up to its extension.
  auto bare = [](const QString& name) {
    QString out;
    for (const QChar c : name.trimmed().toUpper()) {
      if (c == QLatin1Char('.')) break;
      if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-')) out += c;
    }
    return out;
  };
  QString stem = bare(reportKey(rbasa));
  if (stem.isEmpty()) stem = bare(mgrbrw);
  if (stem.isEmpty()) return QStringLiteral("X1");
  return (QStringLiteral("X") + stem).left(10);
}

// The number is padded to the two digits of fnom so that the titles line up: 1 with "Сводка" gives
// " 1 Сводка".
QString listLine(const CatalogueRow& row) {
  return QString::number(row.fnom).rightJustified(2, QLatin1Char(' ')) + QLatin1Char(' ') + row.im;
}

// Holds one function shared by all generators. It is returned by reference so that the code owning
// the window can set it; while it is empty, catalogueBrowse opens nothing.
std::function<void(const QString&, const QString&, bool)>& ExlGenerator::catalogueWindow() {
  static std::function<void(const QString&, const QString&, bool)> f;
  return f;
}

ExlGenerator::ExlGenerator() = default;
ExlGenerator::~ExlGenerator() { close(); }

QString ExlGenerator::templateFolder() const { return real(shell::dfoxus1.get() + QStringLiteral("ot_exl\\")); }
QString ExlGenerator::katalPath() const { return inFolder(templateFolder(), QStringLiteral("katal.dbf")); }

// Returns to the data area before each action that reads the current table, because other actions
// may have left another area selected. With no alias recorded the selection stays as it is.
void ExlGenerator::selectData() {
  if (!dataAlias_.isEmpty()) WorkAreas::session().select(dataAlias_);
}

// Saves the shell's state, prepares data and catalogue, and fills the list. The flag is set first
// so that close() restores the state even when a later step fails. The order matters: the special
// copies may change which area is selected, and the row condition works on the area they leave.
bool ExlGenerator::open() {
  opened_ = true;
  // The administrator's message; the area in use.
  shell::showmess();
  cfile_.clear();
  cshablon_.clear();
  auto& areas = WorkAreas::session();
  // Taken before the special copies are opened, as close() returns the user to this area.
  keptArea_ = areas.selected();
  snapshot_ = areas.isOpen(kTnaim);
  // The template folder; the tool bar and the mouse bindings; the title.
  folderMade_ = !QFileInfo(templateFolder()).isDir();
  // The folder's absence has to be noted before it is created: prepareCatalogue seeds the
  // catalogue only for a folder made in this run.
  if (folderMade_) QDir().mkpath(templateFolder());
  if (shell::bcbrwtoolbar* bar = shell::brotlbBar()) {
    bar->setEnabled(false);
    // Remembered so that close() enables the bar again only if it was disabled here.
    barDisabled_ = true;
  }
  // A title set by the caller wins; otherwise the shell's own is taken. close() empties it again,
  // so one report's title does not carry over to the next.
  if (shell::zagxl.get().isEmpty()) shell::zagxl = shell::zag.get().trimmed();
  // The mouse setting is kept in a second shared variable and blanked for as long as the generator
  // is open; close() puts it back.
  shell::entmou1 = shell::entmou.get();
  shell::entmou = QString();
  // The special copies; 7. the data table and the report's name.
  specialCopies();
  // Read after the special copies, so it names whichever area they left selected.
  dataAlias_ = areas.selected();
  report_ = reportKey(shell::rbasa.get());
  own_ = reportTemplate(shell::rbasa.get(), shell::mgrbrw.get());
  // The catalogue.
  if (!prepareCatalogue()) {
    close();
    return false;
  }
  // The copy under the row condition.
  selectData();
  if (!snapshot_ && !applyRowCondition()) {
    close();
    return false;
  }
  // The list, its first row chosen.
  readCatalogue();
  if (!rows_.empty()) choose(0);
  return true;
}

// Replaces two particular tables by a prepared copy, q34. Both the shell's table name and the file
// really open in the current area must match; in every other case the data stay as they are.
void ExlGenerator::specialCopies() {
  engine::Cursor* cur = WorkAreas::session().current();
  if (!cur) return;
  const QString file = QFileInfo(cur->table().path()).fileName().toUpper();
  const QString basa = shell::basa.get().trimmed().toLower();
  const bool dogovor = basa == QLatin1String("dogovor.dbf") && file.contains(QLatin1String("DOGOVOR"));
  const bool td01 = basa == QLatin1String("td01") && file.contains(QLatin1String("TD01"));
  if (!dogovor && !td01) return;
  const QString q34 = real(shell::dfoxus.get() + QStringLiteral("q34.dbf"));
  try {
    query::Database db;
    const std::unique_ptr<engine::Container> container = lookInDatabase(db);
    // The area is closed before its file is erased and made anew, since an open table may not be
    // removable.
    WorkAreas::session().close(QStringLiteral("q34"));
    eraseTable(q34);
    if (dogovor) {
      // The classifier's browse holds the file exclusively: the open table itself is read when
      // it is the database's classifier.
      const QString file = real(shell::puth.get() + QStringLiteral("ispol\\dogovor.dbf"));
      if (QFileInfo(cur->table().path()).canonicalFilePath() == QFileInfo(file).canonicalFilePath())
        db.attachTable(QStringLiteral("dogovor"), cur->table());
      else
        db.attachTable(QStringLiteral("dogovor"), file);
      db.selectInto(q34, QStringLiteral("SELECT * FROM dogovor ORDER BY vo, rasd, podrasd, korg, ndog, ddog"));
    } else {
      db.attachTable(QStringLiteral("td01"), cur->table());
      // The left join keeps the rows of td01 that have no counterpart, with an empty korg, and the
      // order by rowid keeps the table's own order. A key that occurs twice in bsporg1 would
      // repeat the row.
      db.selectInto(q34, QStringLiteral("SELECT coalesce(b.korg, '') AS korg, t.* FROM td01 t LEFT JOIN bsporg1 b "
                                        "ON b.nrs = t.nrs AND b.nomb = t.nomb ORDER BY t.rowid"));
    }
    WorkAreas::session().open(QStringLiteral("q34"), q34);
  } catch (const Error& e) {
    // A failed copy is reported but does not stop open(), which goes on with whatever area is
    // selected.
    ui::interaction().message(e.message(), QStringLiteral("Возврат"), ui::Icon::Warning);
  }
}

bool ExlGenerator::prepareCatalogue() {
  // The catalogue is shared by the workstations of the installation: looking a row up and
  // adding it are one step under the catalogue's file lock.
  makeCatalogue(katalPath());
  auto cursor = engine::Cursor::open(katalPath(), OpenMode::Shared);
  if (!cursor->flock()) {
    ui::interaction().message(QStringLiteral("Каталог шаблонов занят другой станцией. Повторите позже."), QStringLiteral("Возврат"));
    return false;
  }
  DbfTable* katal = &cursor->table();
  // Seeding from the sibling installation.
  if (folderMade_ && readRows(*katal).empty()) {
    const QString siblingKatal = real(QStringLiteral("C:\\orve_f05\\ot_exl\\katal.dbf"));
    if (QFileInfo(siblingKatal).isFile()) {
      auto sibling = DbfTable::open(siblingKatal, OpenMode::ReadOnly);
      const QString siblingFolder = paths::folderOf(siblingKatal);
      QStringList names;
      for (const CatalogueRow& r : readRows(*sibling)) {
        DbfRecord rec = katal->blank();
        rec.set(QStringLiteral("imf"), Value(r.imf));
        rec.set(QStringLiteral("fnom"), Value(r.fnom));
        rec.set(QStringLiteral("im"), Value(r.im));
        rec.set(QStringLiteral("cshabl"), Value(r.cshabl));
        cursor->append(rec);
        // Several rows may share one template, so names are collected once each. A row whose name
        // is unusable is still taken into the catalogue, but no file is copied for it.
        if (const QString n = templateName(r.cshabl); !n.isEmpty() && !names.contains(n)) names << n;
      }
      for (const QString& n : names) {
        const QString from = xlsx::findTemplate(siblingFolder, n);
        if (!from.isEmpty()) QFile::copy(from, inFolder(templateFolder(), n + QStringLiteral(".xlsx")));
      }
    }
  }
  // The row of this report and title.
  const int imField = katal->fieldIndex(QStringLiteral("im"));
  // The title is cut to the column's width before it is compared. Otherwise a title of 120
  // characters would never equal the 100 that were stored, and each run would add another row.
  const QString title = shell::zagxl.get().left(imField >= 0 ? katal->field(imField).width : 40);
  std::vector<CatalogueRow> all = readRows(*katal);
  const bool known = std::any_of(all.begin(), all.end(), [&](const CatalogueRow& r) {
    return sameKey(r.imf, report_) && rtrimWhite(r.im) == rtrimWhite(title);
  });
  if (!known) {
    DbfRecord rec = katal->blank();
    rec.set(QStringLiteral("imf"), Value(report_));
    rec.set(QStringLiteral("fnom"), Value(1));
    rec.set(QStringLiteral("im"), Value(title));
    rec.set(QStringLiteral("cshabl"), Value(own_));
    cursor->append(rec);
  }
  // The statement by codes has its own template.
  if (report_ == QLatin1String("VEDDKD4")) {
    for (const CatalogueRow& r : readRows(*katal)) {
      if (!sameKey(r.imf, report_)) continue;
      cursor->go(r.recno);
      cursor->replace(QStringLiteral("cshabl"), Value(QStringLiteral("RASSUB")));
    }
    if (xlsx::findTemplate(templateFolder(), QStringLiteral("RASSUB")).isEmpty()) {
      const QString fin = real(shell::grptadm.get() + QStringLiteral("FIN\\"));
      const QString from = xlsx::findTemplate(fin, QStringLiteral("RASSUB"));
      // Without the file the report cannot be made, so false is returned and open() closes the
      // generator again.
      if (from.isEmpty()) {
        ui::interaction().message(QStringLiteral("Нет файла шаблона Rassub.xls"), QStringLiteral("Возват"));
        return false;
      }
      QFile::copy(from, inFolder(templateFolder(), QStringLiteral("RASSUB.xlsx")));
    }
  }
  // The rows are written out before the lock is given up, so the next workstation to take it finds
  // them and does not add the same title again.
  katal->flush();
  cursor->unlockAll();
  return true;
}

// An unreadable catalogue leaves the list empty instead of stopping open(). Nothing is chosen
// then, and reportByTemplate answers that no template is named.
void ExlGenerator::readCatalogue() {
  rows_.clear();
  try {
    auto katal = openCatalogue(katalPath());
    for (const CatalogueRow& r : readRows(*katal))
      if (sameKey(r.imf, report_)) rows_.push_back(r);
  } catch (const Error&) {
  }
}

// Narrows the data to the rows that pass both the stored condition and the browse's filter, as a
// copy in the work table exl. True also when there is nothing to narrow; false only when the
// condition was refused, which makes open() give up.
bool ExlGenerator::applyRowCondition() {
  engine::Cursor* cur = WorkAreas::session().current();
  if (!cur) return true;
  DbfTable& table = cur->table();
  QString usl = shell::usl_exl.get().trimmed();
  // The condition may be written with or without a leading WHERE: "where summa > 0" becomes "summa
  // > 0". The word boundary leaves a name such as "whereabouts" whole.
  static const QRegularExpression where(QStringLiteral("^where\\b\\s*"), QRegularExpression::CaseInsensitiveOption);
  usl.remove(where);
  shell::TableFilter browseFilter;
  // The browse's filter is used only when the browse shows this very table; its conditions would
  // mean nothing for another one.
  if (shell::Browse* b = shell::currentBrowse(); b && &b->table() == &table) browseFilter = b->filter();
  if (usl.isEmpty() && browseFilter.empty()) return true;
  // The condition is evaluated by the restricted evaluator on every row; a text that is not
  // one condition is refused before anything is written.
  std::vector<uint32_t> rows;
  try {
    std::shared_ptr<const expr::Node> node;
    if (!usl.isEmpty()) node = expr::compile(usl);
    const QString alias = QFileInfo(table.path()).completeBaseName().toLower();
    shell::RowResolver row(table, alias);
    expr::ChainResolver chain{&row, &VarStore::global().resolver()};
    table.refresh();
    table.scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      row.setRecord(&r);
      if (node && !expr::condition(*node, chain)) return true;
      if (!browseFilter.pass(r)) return true;
      // Only record numbers are collected during the scan. An error on a late row therefore leaves
      // the previous exl untouched, as the copy starts after the whole scan has succeeded.
      rows.push_back(r.recno());
      return true;
    });
  } catch (const Error& e) {
    ui::interaction().message(QStringLiteral("Условие отбора записей не принято: ") + usl + QStringLiteral("\n") + e.message(),
                              QStringLiteral("Возврат"), ui::Icon::Warning);
    return false;
  }
  // If no row passes, exl is still made, with all visible fields and no rows.
  const QString exl = real(shell::dfoxus.get() + QStringLiteral("exl.dbf"));
  WorkAreas::session().close(QStringLiteral("exl"));
  copyRows(table, rows, exl);
  WorkAreas::session().open(QStringLiteral("exl"), exl);
  // From here on selectData() leads to the copy, so every report uses the narrowed rows without
  // knowing about the condition.
  dataAlias_ = QStringLiteral("exl");
  return true;
}

QStringList ExlGenerator::listLines() const {
  QStringList out;
  for (const CatalogueRow& r : rows_) out << listLine(r);
  return out;
}

// An index out of range leaves the previous choice. A row with an unusable template name does
// become the chosen one, but with both paths empty, which the actions read as no template.
void ExlGenerator::choose(int index) {
  if (index < 0 || index >= int(rows_.size())) return;
  chosen_ = index;
  const QString name = templateName(rows_[size_t(index)].cshabl);
  if (name.isEmpty()) {
    cfile_.clear();
    cshablon_.clear();
    return;
  }
  // For RASSUB the output is "xRASSUB.xls" under dfoxus and the template "ot_exl\RASSUB.xls" under
  // dfoxus1. These are stored names; the files on disk are looked up or written as .xlsx.
  cfile_ = shell::dfoxus.get() + QStringLiteral("x") + name + QStringLiteral(".xls");
  cshablon_ = shell::dfoxus1.get() + QStringLiteral("ot_exl\\") + name + QStringLiteral(".xls");
}

// Undoes what open() changed, and does so once: a failed open(), consolidation() and the
// destructor may all call it. It does not close exl and q34; each of them is closed just before it
// is made anew.
void ExlGenerator::close() {
  if (!opened_ || closed_) return;
  closed_ = true;
  auto& areas = WorkAreas::session();
  shell::entmou = shell::entmou1.get();
  areas.close(kTnaim);
  areas.select(keptArea_);
  if (barDisabled_)
    if (shell::bcbrwtoolbar* bar = shell::brotlbBar()) bar->setEnabled(true);
  shell::zagxl = QString();
}

QStringList ExlGenerator::headings(const QStringList& fields) const {
  std::map<QString, QString> captions;
  try {
    // An open tnaim takes precedence over the dictionary on disk, because it carries the captions
    // of the browse the user came from.
    if (engine::Cursor* t = WorkAreas::session().find(kTnaim)) {
      captions = captionsOf(t->table());
    } else {
      const QString dict = real(shell::dfoxus1.get() + QStringLiteral("tnaim.dbf"));
      if (QFileInfo(dict).isFile()) {
        auto t = DbfTable::open(dict, OpenMode::ReadOnly);
        captions = captionsOf(*t);
      }
    }
  } catch (const Error&) {
  }
  QStringList out;
  for (const QString& f : fields) {
    auto it = captions.find(f.toUpper());
    // The result has one entry per field, in the same order. A field without a caption, or any
    // field when the dictionary cannot be read, gets its own name.
    out << (it != captions.end() ? it->second : f);
  }
  return out;
}

void ExlGenerator::ensureOwnTemplate() {
  // Only the report's own template is made automatically. If the chosen row names another one, a
  // missing file is left for the user to organise or supply.
  if (chosen_ < 0 || templateName(rows_[size_t(chosen_)].cshabl).compare(own_, Qt::CaseInsensitive) != 0) return;
  if (!xlsx::findTemplate(templateFolder(), own_).isEmpty()) return;
  engine::Cursor* cur = WorkAreas::session().current();
  if (!cur) return;
  const std::vector<DbfField> fields = organisedFields(cur->table());
  // Written aside and put in place only when no other workstation put one there meanwhile; the
  // title follows each run's `zagxl`.
  const QString path = inFolder(templateFolder(), own_ + QStringLiteral(".xlsx"));
  const QString aside = fileops::createUnique(path + u'.', QStringLiteral(".new"));
  try {
    writeOrganisedTemplate(aside, QStringLiteral("$zagxl"), fields, headings(namesOf(fields)));
  } catch (const Error& e) {
    QFile::remove(aside);
    ui::interaction().message(e.message(), QStringLiteral(" Ошибка"), ui::Icon::Critical);
    return;
  }
  if (!QFile::rename(aside, path)) QFile::remove(aside);
}

void ExlGenerator::reportByTemplate() {
  selectData();
  if (cshablon_.isEmpty()) {
    ui::interaction().message(QStringLiteral("Не задано имя шаблона"));
    return;
  }
  // This needs the data area selected above, because a new template takes its columns from the
  // current table.
  ensureOwnTemplate();
  e_report::create(cfile_, cshablon_);
}

bool ExlGenerator::quickReportRightClick() {
  if (shell::rbasa.get().trimmed().compare(QLatin1String("q1000.dbf"), Qt::CaseInsensitive) != 0) return false;
  return consolidation();
}

// True means that the consolidation ran and has closed the generator. An ordinary quick report
// returns false whether or not it was saved, and the generator stays open.
bool ExlGenerator::quickReport() {
  if (shell::rbasa.get().trimmed().compare(QLatin1String("q1000.dbf"), Qt::CaseInsensitive) == 0) return consolidation();
  selectData();
  engine::Cursor* cur = WorkAreas::session().current();
  if (!cur) {
    ui::interaction().message(QStringLiteral("Нет таблицы для отчета"), QStringLiteral("Возврат"));
    return false;
  }
  const std::vector<DbfField> fields = visibleFields(cur->table());
  QStringList names;
  for (const DbfField& f : fields) names << f.name;
  QStringList heads;
  const bool viborot = shell::rbasa.get().trimmed().compare(QLatin1String("viborot"), Qt::CaseInsensitive) == 0;
  if (viborot && snapshot_) {
    // The snapshot of the selective consolidation's browse: its columns are captioned by the
    // picked lines already; the first is the budget.
    heads = headings(names);
    if (!heads.isEmpty()) heads[0] = QStringLiteral("КРН Наименование");
  } else if (viborot) {
    // The consolidation of monthly reports: codes of the work table q08 head the fields.
    std::map<QString, QString> krim;
    try {
      const QString q08 = real(shell::dfoxus.get() + QStringLiteral("q08.dbf"));
      if (QFileInfo(q08).isFile()) {
        auto t = DbfTable::open(q08, OpenMode::ReadOnly);
        t->scan([&](const DbfRecord& r) {
          if (r.deleted()) return true;
          const Value u = r.get(QStringLiteral("u"));
          // Codes are brought to eight digits so that they match however u is stored: the number
          // 123 and the text "123" both give "00000123".
          const QString code = u.isNumber() ? u.number().withScale(0).toString().rightJustified(8, QLatin1Char('0'))
                                            : u.text().trimmed().rightJustified(8, QLatin1Char('0'));
          krim.emplace(code, rtrimWhite(r.get(QStringLiteral("krim")).text()));
          return true;
        });
      }
    } catch (const Error&) {
    }
    // The first column holds the names of the lines. Every other field name loses its first two
    // characters and is padded to eight digits, so one ending in "00123" finds the code 00000123.
    for (int i = 0; i < names.size(); ++i) {
      if (i == 0) {
        heads << QStringLiteral("КРН Наименование");
        continue;
      }
      // Five-digit column names (the right-click variant) are line numbers too.
      auto it = krim.find(names[i].mid(2).rightJustified(8, QLatin1Char('0')));
      // An unknown code gets a blank heading. quickColumns trims it to nothing, so the column's
      // width then comes from the field name.
      heads << (it != krim.end() ? it->second : QString(20, QLatin1Char(' ')));
    }
  } else {
    heads = headings(names);
  }
  // With no usable template chosen there is no output name either, so the work file xx1.xls takes
  // its place.
  auto r = e_report::createList(cfile_.isEmpty() ? shell::dfoxus.get() + QStringLiteral("xx1.xls") : cfile_, 1, QString(), 2);
  if (!r) return false;
  if (!quickColumns(*r, fields, heads)) return false;
  // The report says where it went: the workbook may open behind this window, or not at all.
  if (r->make_report())
    ui::interaction().message(QStringLiteral("Быстрый отчет записан в файл \"%1\".").arg(QDir::toNativeSeparators(r->savedPath())),
                              QStringLiteral("Быстрый отчет"), ui::Icon::Information);
  return false;
}

// Builds one workbook with a sheet for each of the work tables q1000 to q1042 that exists, then
// copies it to the folder for finished reports. It takes over the selected area and ends by
// closing the generator.
bool ExlGenerator::consolidation() {
  // While the sheets are being made rbasa no longer names q1000.dbf, so neither quick report
  // action would start a second consolidation.
  shell::rbasa = QStringLiteral("*");
  auto& areas = WorkAreas::session();
  const QString ws = real(shell::dfoxus.get());
  // The headings: the budgets and eight rows more.
  std::vector<std::pair<QString, QString>> krat;
  try {
    query::Database db;
    const std::unique_ptr<engine::Container> container = lookInDatabase(db);
    const query::Cursor c = db.selectReadOnly(QStringLiteral("SELECT krn, org FROM tsp2"));
    for (int i = 0; i < c.size(); ++i) krat.emplace_back(rtrimWhite(c.value(i, QStringLiteral("krn")).text()), c.value(i, QStringLiteral("org")).text());
  } catch (const Error&) {
  }
  // These are added after the budgets, and orgOf takes the first match, so a code that also stands
  // in tsp2 keeps its name from there. If tsp2 cannot be read they are the only headings.
  for (const auto& [k, o] : std::initializer_list<std::pair<const char*, const char*>>{
           {"RASD", "Код БК"}, {"0000", "ВСЕГО"}, {"0001", "Субъект"}, {"0002", "ИТОГО"},
           {"IM", "Наименование"}, {"CTR", "Строка"}, {"KODSP", "Код БК"}, {"KODSO1", "Статья"}})
    krat.emplace_back(QString::fromUtf8(k), QString::fromUtf8(o));
  for (auto& [k, o] : krat) {
    // "админ" has to come before "адм", or the shorter one would cut the longer and leave "ин"
    // behind. Matching is by case and also hits inside words. A name such as Муниципальный "Север"
    // ends as "МР  Север" once orgOf has trimmed it.
    for (const char* t : {"\"", "МО", "м/о", "М/О", "админ", "адм", "сельсовет"}) o.replace(QString::fromUtf8(t), QStringLiteral(" "));
    o.replace(QStringLiteral("Муниципальный"), QStringLiteral("МР"));
  }
  // The headings below come from the list in memory, so a qkrat that cannot be written does not
  // stop the consolidation.
  try {
    const QString qkrat = inFolder(ws, QStringLiteral("qkrat.dbf"));
    areas.close(QStringLiteral("qkrat"));
    eraseTable(qkrat);
    auto t = DbfTable::create(qkrat, {DbfField::C(QStringLiteral("krn"), 10), DbfField::C(QStringLiteral("org"), 100)});
    for (const auto& [k, o] : krat) {
      DbfRecord rec = t->blank();
      rec.set(0, Value(k));
      rec.set(1, Value(o));
      t->append(rec);
    }
  } catch (const Error&) {
  }
  auto orgOf = [&](const QString& krn) -> std::optional<QString> {
    for (const auto& [k, o] : krat)
      if (k.compare(krn.trimmed(), Qt::CaseInsensitive) == 0) return o.trimmed();
    // No value means an unknown code, which differs from a known code with an empty name: callers
    // put a default only in the first case.
    return std::nullopt;
  };
  const QString book_name = output::imre.get().trimmed();
  const QString book = shell::dfoxus.get() + book_name + QStringLiteral("r.xls");
  int step = 0;
  for (int w = 1; w <= 43; ++w) {
    // The counter 1 gives q1000 and 43 gives q1042; a number without a table is passed over.
    const QString name = QStringLiteral("q10") + QString::number(w - 1).rightJustified(2, QLatin1Char('0'));
    const QString path = inFolder(ws, name + QStringLiteral(".dbf"));
    if (!QFileInfo(path).isFile()) continue;
    try {
      // A table that is already open is used as it stands, since opening it again under the same
      // alias is not needed.
      if (!areas.isOpen(name)) areas.open(name, path);
      areas.select(name);
    } catch (const Error&) {
      continue;
    }
    const QString sheet = name.mid(1);
    // For q1007 both the sheet's name and the budget's code are "1007". A code without a budget
    // makes the sheet a summary, titled "Свод".
    const std::optional<QString> budget = orgOf(name.mid(1, 4));
    const QString title = shell::zag.get() + (budget ? *budget + QStringLiteral(" район") : QStringLiteral("Свод"));
    const std::vector<DbfField> fields = visibleFields(areas.current()->table());
    QStringList heads;
    const bool spr = book_name.contains(QStringLiteral("СПР"));
    for (int i = 0; i < int(fields.size()); ++i) {
      // The first and last columns, and the first three in a book whose name contains "СПР", are
      // looked up by their whole name; the others lose a two-character prefix. So "IM" in front
      // gives "Наименование" and "S_0000" in the middle gives "ВСЕГО". A name not found heads its
      // column itself.
      const bool whole = i == 0 || i == int(fields.size()) - 1 || (spr && i < 3);
      const QString look = whole ? fields[size_t(i)].name : fields[size_t(i)].name.mid(2);
      heads << orgOf(look).value_or(fields[size_t(i)].name);
    }
    auto r = e_report::createList(book, 1, sheet, 2);
    if (!r) continue;
    // quickColumns takes the title from zagxl, so the sheet's title is lent to it for that one
    // call and the former one is put back before anything else can leave the loop.
    const QString keptTitle = shell::zagxl.get();
    shell::zagxl = title;
    const bool ok = quickColumns(*r, fields, heads);
    shell::zagxl = keptTitle;
    if (!ok) continue;
    // The step is counted before the call, so the first sheet gets 1 and a sheet whose report
    // fails is counted too.
    if (r->l_report(true, ++step)) continue;
  }
  if (step > 0) {
    // The workbook is built in the work folder and only copied out at the end. If the finished
    // file cannot be replaced, for instance because it is open in another program, the message
    // names the work copy instead.
    const QString made = real(xlsx::xlsxName(book));
    const QString target = real(xlsx::xlsxName(obzexl.get() + book_name + QStringLiteral(".xls")));
    if (replaceFile(made, target))
      ui::interaction().message(target, QStringLiteral("Сформирована сводная таблица Excel"));
    else
      ui::interaction().message(QStringLiteral("Сводная таблица создана в файле ") + made, QStringLiteral("Файл занят."));
  }
  close();
  shell::rbasa = QString();
  return true;
}

void ExlGenerator::editTemplate() {
  selectData();
  if (cshablon_.isEmpty()) return;
  ensureOwnTemplate();
  const QString realT = real(cshablon_);
  const QString found = xlsx::findTemplate(paths::folderOf(realT), paths::fileName(realT));
  // A template that is still not found after ensureOwnTemplate is passed over without a message.
  if (!found.isEmpty()) ui::interaction().openWithShell(found);
}

void ExlGenerator::exportFile() {
  auto& areas = WorkAreas::session();
  const QString alias = shell::alia_exl.get().trimmed();
  engine::Cursor* cur = areas.find(alias);
  shell::Browse* b = shell::currentBrowse();
  // The browse's own table when `alia_exl` names it (its filter and order are the browse's).
  const bool ofBrowse = b && ((cur && &b->table() == &cur->table()) ||
                              (!cur && !alias.isEmpty() && b->tableName().compare(alias, Qt::CaseInsensitive) == 0));
  // When alia_exl names neither the browse's table nor an open area, the generator's own data area
  // is exported.
  if (!ofBrowse && !cur) cur = areas.find(dataAlias_);
  if (!ofBrowse && !cur) return;
  // For a browse matched by name alone cur is null, so it must not be used on that branch; on the
  // other branch the return above guarantees it.
  DbfTable& table = ofBrowse ? b->table() : cur->table();
  xlsx::Workbook book;
  xlsx::Sheet& sh = book.addSheet(QStringLiteral("bdg"));
  const std::vector<DbfField> fields = visibleFields(table);
  for (size_t c = 0; c < fields.size(); ++c) sh.setValue(1, int(c) + 1, Value(fields[c].name));
  int row = 2;
  auto put = [&](const DbfRecord& rec) {
    for (size_t c = 0; c < fields.size(); ++c) {
      Value v = rec.get(fields[c].name);
      // Character fields are padded with blanks to their full width, and the cells should not
      // carry that padding.
      if (v.isText()) v = Value(rtrimWhite(v.text()));
      sh.setValue(row, int(c) + 1, v);
    }
    ++row;
  };
  if (ofBrowse) {
    // Going through the model's rows gives the records in the order and selection the user sees.
    ui::BrowseModel& model = b->model();
    for (int r = 0; r < model.rowCount(); ++r) {
      const DbfRecord rec = table.read(model.recnoAt(r));
      if (!rec.deleted()) put(rec);
    }
  } else {
    const uint32_t kept = cur->recno();
    for (cur->goTop(); !cur->eof(); cur->skip()) put(cur->current());
    // A position beyond the last record means the cursor stood at the end of the table. There is
    // no record to go back to, so it is left at the end.
    if (kept <= table.recordCount()) cur->go(kept);
  }
  const QString path = real(xlsx::xlsxName(shell::bexls0.get()));
  try {
    xlsx::writeXlsx(book, path);
    shell::showWorkbook(path);
  } catch (const Error& e) {
    ui::interaction().message(e.message(), QStringLiteral(" Ошибка"), ui::Icon::Critical);
  }
  selectData();
}

void ExlGenerator::catalogueBrowse(bool carryImf) {
  // The window gets the catalogue's path and this report's key. What is changed there does not
  // reach the list already read.
  if (catalogueWindow()) catalogueWindow()(katalPath(), report_, carryImf);
  // The list is not refilled; the chosen row follows the catalogue's current one.
  selectData();
}

// Column A carries the row markers: "PgHead" in row 2, "detal" in row 3 and "End" in row 7. The
// fields start in column B, so field 0 goes to column 2 and the last of 50 to column 51, each with
// its heading in row 2 and its name with an asterisk in row 3.
void writeOrganisedTemplate(const QString& realPath, const QString& title, const std::vector<DbfField>& fields,
                            const QStringList& headings) {
  xlsx::Workbook book;
  xlsx::Sheet& sh = book.addSheet(QStringLiteral("Лист1"));
  sh.setValue(1, 2, Value(title));
  sh.modifyStyle(xlsx::Range{1, 2, 1, 2}, [](xlsx::CellStyle& s) {
    s.font.size = 14;
    s.font.bold = true;
    s.font.underline = xlsx::Underline::Single;
  });
  sh.setColumnWidth(1, 10);
  sh.setValue(2, 1, Value(QStringLiteral("PgHead")));
  sh.setValue(3, 1, Value(QStringLiteral("detal")));
  sh.setValue(7, 1, Value(QStringLiteral("End")));
  sh.modifyStyle(xlsx::Range{7, 1, 7, 1}, [](xlsx::CellStyle& s) { s.font.color = xlsx::Color::fromIndex(8); });
  sh.setFill(xlsx::Range{7, 1, 7, 26}, xlsx::Fill::solid(xlsx::Color::fromIndex(39)));
  for (size_t i = 0; i < fields.size(); ++i) {
    const int col = int(i) + 2;
    const QString heading = headings.value(int(i)).trimmed();
    // The same width rule as in quickColumns, so a template and a quick report over the same
    // fields have equal columns.
    sh.setColumnWidth(col, double(std::max(heading.size(), fields[i].name.size()) + 3));
    sh.setValue(2, col, Value(heading));
    sh.setValue(3, col, Value(fields[i].name + QStringLiteral("*")));
    if (isDateField(fields[i])) sh.setNumberFormat(xlsx::Range{3, col, 3, col}, QStringLiteral("dd/mm/yyyy"));
  }
  xlsx::writeXlsx(book, realPath);
}

void ExlGenerator::organiseTemplate() {
  const QString name = chosen_ >= 0 ? templateName(rows_[size_t(chosen_)].cshabl) : QString();
  // The row may exist and still lack a usable template name, so the catalogue is opened for the
  // user to enter one.
  if (name.isEmpty()) {
    ui::interaction().message(QStringLiteral("Не задано имя шаблона"));
    catalogueBrowse(false);
    return;
  }
  const QString path = inFolder(templateFolder(), name + QStringLiteral(".xlsx"));
  const QString shown = QDir::toNativeSeparators(path);
  if (QFileInfo(path).exists()) {
    ui::Question q;
    q.text = QStringLiteral("Файл ") + shown + QStringLiteral(" уже существует в данном месте. Заменить?");
    q.buttons = ui::Buttons::YesNo;
    // Any answer but a clear yes keeps the existing template.
    if (ui::interaction().ask(q) != ui::Answer::Yes) return;
  }
  selectData();
  engine::Cursor* cur = WorkAreas::session().current();
  if (!cur) return;
  const std::vector<DbfField> fields = organisedFields(cur->table());
  const QStringList heads = headings(namesOf(fields));

  try {
    // Here the present title itself is written, unlike in ensureOwnTemplate, which writes "$zagxl"
    // so that the title follows each run.
    writeOrganisedTemplate(path, shell::zagxl.get(), fields, heads);
  } catch (const Error& e) {
    ui::interaction().message(e.message(), QStringLiteral(" Ошибка"), ui::Icon::Critical);
    return;
  }
  shell::showWorkbook(path);
}

}  // namespace orve::output
