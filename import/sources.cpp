// The Excel reader, the Word-table reader and the special form codes of the description-driven
// import (sources.h).
#include "import/sources.h"

#include <QDir>
#include <QFileInfo>

#include "import/fields.h"
#include "import/for_impv.h"
#include "import/registers.h"
#include "platform/core/error.h"
#include "platform/dbf/journal.h"
#include "platform/ui/interaction.h"
#include "shell/state.h"

namespace orve::import {

namespace {

constexpr int kExcelColumns = 50;
constexpr int kExcelRows = 1600;  // the end when no end is found
constexpr int kCells = 100;
constexpr int kCellWidth = 234;

const QString kNoDocument = QStringLiteral("Запрашиваемы документ используется \nдругими приложениями или поврежден!");

QString withoutBlanks(QString s) { return s.remove(QLatin1Char(' ')); }

}  // namespace

// ---- Excel reader ----

bool ForImpv::readExcel() {
  ui::interaction().wait(QStringLiteral("Импорт файла Excel... "), 0, true);
  QString path = path_txt->text().trimmed();
  // The whole path is tested, so "xlsx" passes too. The chooser writes its choice into the path
  // box, which is why the box is read again; an empty box ends the reading.
  if (!path.contains(QStringLiteral("xls"), Qt::CaseInsensitive) || !QFileInfo(path).isFile()) {
    chooser();
    path = path_txt->text().trimmed();
    if (path.isEmpty()) return false;
  }
  const std::optional<Description> d = readDescription(setvPath(), nastr_id);
  if (!readSheetAt(path, d ? *d : Description{})) return false;
  release();
  return true;
}

void ForImpv::importproc(const QString& begKey, int begCol, const QString& endKey, int endCol) {
  SheetSession& s = *session();
  int begin = findkey(begKey, begCol, begRow);
  // No begin found means the sheet is taken from its first row; deleteRows() below then gets a
  // count of 0 and does nothing.
  if (begin == 0) begin = 1;
  // `begin` counts rows of the sheet as opened, so this must come before the deletion shifts them.
  headfootvar(begin, begCol);
  // With begin 5, rows 1 to 4 go, old row 5 becomes row 1, and the inserted header row then pushes
  // it to row 2.
  s.deleteRows(1, begin - 1);
  s.insertRows(1, 1);
  for (int c = 1; c <= kExcelColumns; ++c) s.setText(1, c, QStringLiteral("n%1").arg(c));
  // Looked up after the shift, so a row found by keyword counts the header row: 12 gives 12
  // records, the first holding "n1" to "n50".
  int end = findkey(endKey, endCol, endRow);
  if (end == 0) end = kExcelRows;
  const QString out = outputPath();
  QDir().mkpath(QFileInfo(out).absolutePath());
  replaceWhole(out, aside(out), outputFields(), [&](DbfTable& t) {
    for (int row = 1; row <= end; ++row) {
      DbfRecord r = t.blank();
      for (int c = 1; c <= kExcelColumns; ++c) {
        const QString text = outputText(s.value(row, c));
        if (!text.isEmpty()) r.set(c - 1, text);
      }
      t.append(r);
    }
  });
}

// ---- Word tables ----

std::vector<QStringList> wordRecords(const word::Document& doc, const std::function<void(int, int)>& onRow) {
  std::vector<QStringList> out;
  int read = 0;
  for (const word::DocTable& table : doc.tables) {
    // A table of four rows is the order's heading in the documents this reads, never data.
    if (table.rowCount() == 4) continue;
    ++read;
    const int columns = table.columnCount();
    // Declared per table, so text never carries over from one table to the next, but it does from
    // row to row: a gap in the first column takes the last text of the row above.
    QString before;  // the text read last, for the cells a merged row lacks
    for (int r = 1; r <= table.rowCount(); ++r) {
      if (onRow) onRow(read, columns);
      QStringList cells;
      for (int c = 1; c <= columns; ++c) {
        // A cell the row lacks (merged across columns) or continuing a vertical merge cannot be
        // read on its own: it repeats the text before it.
        const word::DocCell* cell = table.cell(r, c);
        // The repeated text is the one read just before, not the one above: under a row "A", "B",
        // a row "C" whose second cell continues a merge gives "C", "C".
        if (cell && !cell->mergedFromAbove) {
          before = cell->text;
          before.remove(QChar(13)).remove(QChar(7));
        }
        // Columns past the limit still update `before`, which can fill the start of the next row;
        // only the stored copy is cut.
        if (c <= kCells) cells << before.left(kCellWidth);
      }
      out.push_back(cells);
    }
  }
  return out;
}

void writeVip(const QString& outPath, const std::vector<QStringList>& records) {
  QDir().mkpath(QFileInfo(outPath).absolutePath());
  replaceWhole(outPath, aside(outPath), outputFields(), [&](DbfTable& t) {
    for (const QStringList& cells : records) {
      DbfRecord r = t.blank();
      // The bounds are checked here again because the records may come from a caller other than
      // wordRecords(). An empty cell leaves its field as blank() made it.
      for (int k = 0; k < cells.size() && k < kCells; ++k)
        if (!cells[k].isEmpty()) r.set(k, cells[k].left(kCellWidth));
      t.append(r);
    }
  });
}

bool readWordTables(const QString& documentPath, const QString& outPath) {
  // Done before the document is opened, so that a failed opening leaves no rows of an earlier
  // import.
  writeVip(outPath, {});
  word::Document doc;
  try {
    doc = word::readDocument(documentPath);
  } catch (const Error&) {
    ui::interaction().ask({kNoDocument, QStringLiteral("Прерывание"), ui::Buttons::Ok});
    return false;
  }
  ui::interaction().wait(QStringLiteral("Открытие документа..."), 20, false);
  // Leaves out the same tables as wordRecords(), so the steps add up to the total: tables of 4, 10
  // and 3 rows give 13.
  int rows = 0;
  for (const word::DocTable& t : doc.tables)
    if (t.rowCount() != 4) rows += t.rowCount();
  auto progress = ui::interaction().progress(QString(), QString(), rows, false);
  int done = 0;
  const std::vector<QStringList> records = wordRecords(doc, [&](int table, int cells) {
    progress->step(++done, QStringLiteral("Импорт %1 документа\n").arg(table) + QString(std::min(cells, 200), QLatin1Char('.')));
  });
  progress->finish();
  writeVip(outPath, records);
  return true;
}

bool imp_word(ForImpv& form) {
  readWordTables(form.path_txt->text().trimmed(), form.outputPath());
  return true;
}

// ---- Special form codes ----

void mproc(const QString& vipPath, const QString& code) {
  if (code.trimmed() != QStringLiteral("ВЫПИСКА1") || !QFileInfo::exists(vipPath)) return;
  auto t = DbfTable::open(vipPath, OpenMode::Shared);
  const int n1 = fieldOf(*t, "n1"), n2 = fieldOf(*t, "n2");
  if (n1 < 0 || n2 < 0) return;
  QString account, organisation;
  bool nameExpected = false;
  std::vector<DbfRecord> changed;
  t->scan([&](const DbfRecord& row) {
    const QString first = row.text(n1);
    // Tested before the heading below, so that a heading row is not taken for its own organisation
    // name. Blank rows leave the name still expected.
    if (nameExpected && !first.trimmed().isEmpty()) {
      organisation = first.trimmed();
      nameExpected = false;
    }
    // Compared without blanks, so the spacing of the heading does not matter, but letter case
    // does. The account is cut from the unchanged text and keeps its blanks: "по лицевому счету №
    // 123 за май" gives " 123 ".
    if (withoutBlanks(first).startsWith(QStringLiteral("полицевомусчету№"))) {
      QString rest = first.mid(first.indexOf(QStringLiteral("№")) + 1);
      const int za = rest.indexOf(QStringLiteral("за"));
      if (za >= 0) rest = rest.left(za);
      account = rest;
      nameExpected = true;
    }
    // Blank until a heading with an account has been met, so earlier rows are not rewritten. The
    // heading row itself is.
    if (!account.trimmed().isEmpty()) {
      DbfRecord r = row;
      r.set(n1, account);
      r.set(n2, organisation);
      changed.push_back(r);
    }
    return true;
  });
  // The scan only collects the changed rows; they are written together afterwards, and the file
  // lock is taken only when there are some.
  if (!changed.empty()) writeUnderFileLock(*t, [&] { t->write(changed); });
}

void mproc(ForImpv& form, const QString& code) { mproc(form.outputPath(), code); }

}  // namespace orve::import
