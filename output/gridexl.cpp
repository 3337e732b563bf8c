// The grid snapshot: see gridexl.h.
#include "output/gridexl.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/ui/browse.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/state.h"

namespace orve::output {

namespace {

// Copies what a grid shows into two DBF tables, one with the values and one with the captions, and
// opens both as work areas. grid_exl collects the column descriptions and the record numbers that
// pass the filters; writeGridSnapshot then reads the values into memory, derives a field for each
// column and writes the files. The old areas are closed before their files are erased, and the new
// files are complete before the areas open them. When writing fails, grid_exl selects the area
// that was current before.
constexpr int kMaxColumns = 99;
const QString kYes = QStringLiteral("да");
const QString kOwnCaptions = QStringLiteral("qgridnam.dbf");

// The field a column of computed values becomes, from the values it takes: numbers with at
// least two decimals in 15 places (a literal zero of a computed column is a number of 15 places
// with 2 decimals), dates, and texts as wide as the widest.
DbfField computedField(const QString& name, const std::vector<Value>& values) {
  // Numbers win over dates, and dates over texts, when a column mixes them. Nulls count for
  // nothing, so a column without values becomes a text field one character wide.
  bool numbers = false, dates = false;
  int width = 1, scale = 2, digits = 0;
  for (const Value& v : values) {
    if (v.isNumber()) {
      numbers = true;
      scale = std::max(scale, v.number().scale());
      digits = std::max(digits, int(v.number().withScale(0).toString().size()));
    } else if (v.isDate()) {
      dates = true;
    } else if (!v.isNull()) {
      width = std::max(width, int(v.text().size()));
    }
  }
  if (numbers) {
    scale = std::min(scale, 8);
    // The width leaves room for the digits, the decimals, the point and a sign: 14 whole digits
    // with 2 decimals give 14 + 2 + 2 = 18, while shorter numbers keep 15.
    return DbfField::N(name, std::max(15, digits + scale + 2), scale);
  }
  if (dates) return DbfField::D(name);
  return DbfField::C(name, std::min(width, 254));
}

void eraseTable(const QString& real) {
  // The memo and index files go too, or leftovers of an earlier table would lie beside a new one
  // of the same name.
  QFile::remove(real);
  QFileInfo fi(real);
  QFile::remove(fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".fpt"));
  QFile::remove(fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".cdx"));
}

}  // namespace

bool writeGridSnapshot(DbfTable& table, const std::vector<GridColumn>& columns, const std::vector<uint32_t>& rows,
                       const QString& wsReal) {
  auto& areas = shell::WorkAreas::session();
  areas.close(QStringLiteral("tnaim"));
  areas.close(QStringLiteral("qgridexl"));
  // Where the workstation folder is the program folder, the caption dictionary tnaim.dbf lies
  // there: the captions of the snapshot then take a file of their own.
  QString tnaimPath = paths::resolveIn(wsReal, QStringLiteral("tnaim.dbf"));
  const QString dictionary = paths::resolve(shell::dfoxus1.get() + QStringLiteral("tnaim.dbf"));
  if (QFileInfo(tnaimPath).absoluteFilePath().compare(QFileInfo(dictionary).absoluteFilePath(), Qt::CaseInsensitive) == 0)
    tnaimPath = paths::resolveIn(wsReal, kOwnCaptions);
  const QString gridPath = paths::resolveIn(wsReal, QStringLiteral("qgridexl.dbf"));
  eraseTable(tnaimPath);
  try {
    {
      auto captions = DbfTable::create(tnaimPath, {DbfField::C(QStringLiteral("kod"), 10), DbfField::C(QStringLiteral("im"), 50)});
      for (size_t i = 0; i < columns.size(); ++i) {
        DbfRecord r = captions->blank();
        r.set(0, Value(QStringLiteral("COL_") + QString::number(i + 1)));
        r.set(1, Value(columns[i].header.left(50)));
        captions->append(r);
      }
    }
    // The captions are on disk by now, but neither area has been opened again, so leaving here
    // leaves no snapshot open.
    if (columns.empty() || int(columns.size()) > kMaxColumns) return false;

    // The values, column by column, then the fields they need.
    const size_t n = columns.size();
    std::vector<std::vector<Value>> values(rows.size(), std::vector<Value>(n));
    std::vector<DbfField> fields(n);
    std::vector<int> source(n, -1);
    for (size_t c = 0; c < n; ++c) {
      if (!columns[c].field.isEmpty()) source[c] = table.requireField(columns[c].field);
    }
    for (size_t r = 0; r < rows.size(); ++r) {
      const DbfRecord rec = table.read(rows[r]);
      for (size_t c = 0; c < n; ++c)
        values[r][c] = source[c] >= 0 ? rec.get(source[c]) : (columns[c].compute ? columns[c].compute(rec) : Value());
    }
    for (size_t c = 0; c < n; ++c) {
      const QString name = QStringLiteral("COL_") + QString::number(c + 1);
      std::vector<Value> column;
      column.reserve(rows.size());
      for (const auto& row : values) column.push_back(row[c]);
      // A table field is logical by its declared type; a computed column counts as logical as soon
      // as one of its values is.
      const bool logical = source[c] >= 0 ? table.field(source[c]).type == 'L'
                                          : std::any_of(column.begin(), column.end(), [](const Value& v) { return v.isLogical(); });
      if (logical) {
        fields[c] = DbfField::C(name, 2);
        for (auto& row : values) row[c] = Value(row[c].logical() ? kYes : QStringLiteral("  "));
      } else if (source[c] >= 0) {
        DbfField f = table.field(source[c]);
        f.name = name;
        // Flags and offset describe the field's place in the source table, and the new record has
        // a layout of its own.
        f.flags = 0;
        f.offset = 0;
        // A memo column becomes a plain text field as wide as its longest text, up to 254.
        if (f.type == 'M') f = computedField(name, column);
        fields[c] = f;
      } else {
        fields[c] = computedField(name, column);
      }
    }
    eraseTable(gridPath);
    {
      // The table is released at the end of this block, before the work area opens the same file.
      auto out = DbfTable::create(gridPath, fields);
      for (const auto& row : values) {
        DbfRecord rec = out->blank();
        for (size_t c = 0; c < n; ++c) rec.set(int(c), row[c]);
        out->append(rec);
      }
    }
    areas.open(QStringLiteral("tnaim"), tnaimPath);
    areas.open(QStringLiteral("qgridexl"), gridPath);
    return true;
  } catch (const Error&) {
    areas.close(QStringLiteral("tnaim"));
    areas.close(QStringLiteral("qgridexl"));
    return false;
  }
}

bool grid_exl(const QString& name) {
  if (name.trimmed().isEmpty()) return false;
  shell::Browse* b = shell::currentBrowse();
  if (!b) return false;
  const QString kept = shell::WorkAreas::session().selected();
  ui::BrowseModel& model = b->model();
  std::vector<GridColumn> columns;
  for (int c = 0; c < int(model.columns().size()); ++c) {
    const ui::BrowseColumn& bc = model.column(c);
    // A computation wins over a field name: the name is passed on empty, since writeGridSnapshot
    // computes a column when its field is empty.
    columns.push_back({model.headerOf(c), bc.compute ? QString() : bc.field, bc.compute});
  }
  // The rows the browse shows (its filter and its order), then `usl_exl`.
  const shell::TableFilter extra = shell::TableFilter::condition(shell::usl_exl.get(), model.table());
  std::vector<uint32_t> rows;
  try {
    for (int r = 0; r < model.rowCount(); ++r) {
      const uint32_t recno = model.recnoAt(r);
      const DbfRecord rec = model.table().read(recno);
      if (rec.deleted() || !extra.pass(rec)) continue;
      rows.push_back(recno);
    }
  } catch (const Error&) {
    // An open `tnaim` marks a snapshot, so one left from an earlier grid must not outlive this
    // failure.
    shell::WorkAreas::session().close(QStringLiteral("tnaim"));
    return false;
  }
  const bool made = writeGridSnapshot(model.table(), columns, rows, paths::resolve(shell::dfoxus.get()));
  if (!made) shell::WorkAreas::session().select(kept);
  return made;
}

}  // namespace orve::output
