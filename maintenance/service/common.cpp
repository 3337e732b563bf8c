/*
 * Looks up files and folders by case-blind name, writes changed rows in runs under one
 * transaction, and shows a table list for editing. The lookups compare directory entries one by
 * one and return the spelling found on disk.
 */
#include "maintenance/service/common.h"

#include <QDir>
#include <algorithm>

#include "platform/dbf/journal.h"
#include "platform/ui/browse.h"
#include "platform/ui/mainwindow.h"

namespace orve::service {

QStringList filesOf(const QString& dir) { return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name); }

QString fileIn(const QString& dir, const QString& name) {
  for (const QString& f : filesOf(dir))
    if (f.compare(name, Qt::CaseInsensitive) == 0) return QDir(dir).filePath(f);
  return {};
}

QString folderIn(const QString& dir, const QString& name) {
  if (name.isEmpty()) return dir;
  for (const QString& f : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    if (f.compare(name, Qt::CaseInsensitive) == 0) return QDir(dir).filePath(f);
  // The path returned here may not exist, so callers test it or create it.
  return QDir(dir).filePath(name);
}

void writeInOneTransaction(DbfTable& t, std::vector<DbfRecord>& rows) {
  if (rows.empty()) return;
  constexpr uint32_t kGap = 64;    // unchanged rows taken into a run rather than breaking it
  constexpr size_t kChunk = 4096;  // rows held in memory for one write
  // Ascending record numbers keep the unsigned gap below from wrapping; the caller's vector stays
  // sorted.
  std::sort(rows.begin(), rows.end(), [](const DbfRecord& a, const DbfRecord& b) { return a.recno() < b.recno(); });
  Transactions& tx = Transactions::instance();
  try {
    tx.begin();
    std::vector<DbfRecord> run;
    for (const DbfRecord& r : rows) {
      if (!run.empty()) {
        const uint32_t last = run.back().recno();
        // After row 10, row 75 leaves a gap of 64, so rows 11-74 are read in; row 76 would start a
        // new run.
        if (r.recno() - last - 1 <= kGap) {
          for (uint32_t n = last + 1; n < r.recno(); ++n) run.push_back(t.read(n));
        } else {
          t.write(run);
          run.clear();
        }
      }
      run.push_back(r);
      // Filler rows are added before this test, so a run can pass kChunk, up to 4160 rows.
      if (run.size() >= kChunk) {
        t.write(run);
        run.clear();
      }
    }
    if (!run.empty()) t.write(run);
    tx.end();
  } catch (...) {
    // If begin() itself failed, there may be no open level to roll back.
    if (tx.level() > 0) tx.rollback();
    throw;
  }
}

void browseTableList(DbfTable& list, const QString& name, const QString& title) {
  ui::MainWindow* main = ui::programWindow();
  if (!main) return;
  ui::BrowseSpec spec;
  spec.name = name;
  spec.title = title;
  spec.showDeleted = true;
  spec.deletionMarks = true;
  ui::BrowseWindow w(list, spec);
  w.keys().bind(QKeySequence(Qt::CTRL | Qt::Key_T), [&w] {
    const int row = w.currentRow();
    if (row >= 0) w.model().setDeleted(row, !w.model().isDeleted(row));
  });
  ui::runBrowse(*main, w);
}

}  // namespace orve::service
