// The pages of the statement editor and the column sets of its main grid `grid1`: the base
// sets of the two chart variants (columns named Column1 to Column23), the filters of pages 2-4,
// the columns each page removes and puts back (9-character chart only), the saved layouts
// `sosvip<n>.mem` / `sosvip<n>26.mem`, the page rebuild flags and the colour rules.
//
// The colour rules run for every visible cell at every repaint, so they read only the row and
// `RowClassifiers`, a cache of the classifier keys and names made once when the statement is
// opened: no table is read per cell.
#pragma once

#include <QColor>
#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/mem/varstore.h"

namespace orve::engine {
class Cursor;
}

namespace orve::statement {

inline Var<int> pacti1{"pacti1"}, pacti2{"pacti2"}, pacti3{"pacti3"}, pacti4{"pacti4"}, pacti5{"pacti5"}, pacti6{"pacti6"};
inline Var<int> msosop5{"msosop5"};

inline const QColor kGreen{0, 255, 0};
inline const QColor kGrey{192, 192, 192};
inline const QColor kWhite{255, 255, 255};
inline const QColor kNeutralHeader{212, 208, 200};
inline const QColor kClosedHeader{128, 255, 255};
inline const QColor kAscHeader{128, 128, 192}, kDescHeader{0, 128, 192}, kFilterHeader{77, 179, 160};

// The page captions, pages 1 to 6.
QStringList pageCaptions();

// ---- Column sets ----
struct GridColumn {
  int number = 0;   // Column<number>
  QString field;    // the bound field; empty for a computed column
  QString source;   // the control source: the field, or the expression of a computed column
  QString header;
  QString mask;     // input mask (a picture of the shell's masks)
  bool picker = false;  // read-only when codes come only from templates and classifiers
  std::function<Value(const DbfRecord&)> compute;
  QString name() const { return QStringLiteral("Column") + QString::number(number); }
};
// The base set of chart variant `ch26` (1: 19 columns, 2: 23); `kolscst` for the composite
// columns of variant 1, `vbrw` 1 gives the amount its separators.
std::vector<GridColumn> baseColumns(int ch26, int kolscst, int vbrw);

// ---- Pages ----
// Page 2 "Доходы", 3 "Расходы", 4 "ИФДБ": the lines the page shows; pages 1, 5, 6 show all.
bool pageShows(int page, const DbfRecord& row);
// The columns page `page` removes (9-character chart).
std::vector<int> removedBy(int page);
// The columns page `page` puts back when it comes from page `from`.
std::vector<int> addedBack(int page, int from);
// Changes the columns present (in display order) for a move from page `from` to `page` in
// the 9-character chart: removed ones go, added ones go last; returns the columns added.
std::vector<int> changeColumns(std::vector<int>& present, int page, int from);

// The page rebuild flags: true when activating `page` is to do the page's work (its flag is
// 1); an active page (flag 2) is only refreshed.
bool needsRebuild(int page);
// After the work: the page's flag 2, the other five 1.
void pageBuilt(int page);
void setFlag(int page, int value);
int flag(int page);

// ---- Saved layouts ----
// "sosvip<n>.mem" (9-character chart) or "sosvip<n>26.mem" (26-character) in the
// workstation folder, as a stored path.
QString layoutFile(int page, int ch26);
struct Layout {
  int option = 2;           // msosop5, the classifier view mode
  std::map<int, int> position;  // column number -> msoscol
  std::map<int, int> width;     // column number -> msosWID
};
// Drops the `msos*` in force, sets `msosop5` 2 and reads the file over it when there is one;
// entries for columns beyond `columns` are not taken.
Layout readLayout(int page, int ch26, int columns);
// Orders `present` by the saved positions (columns without one keep their place behind those
// placed before them) and leaves out entries of columns not present.
void applyLayout(std::vector<int>& present, std::map<int, int>& widths, const Layout& layout);

// ---- Colour rules ----
// Keys and names of the classifiers the lines are related to, read once.
class RowClassifiers {
 public:
  // From the work areas of the editor (bsporg1, tsp4, tsp2n, tsp15, tsp1n, tsp12, tsp13,
  // tsp14, tsp16); the revenue key is rasdd+dkd (variant 1) or rasdd+dkd+kim (variant 2).
  void load(int ch26);
  // A table read in (tests and the loader): the key fields, the name field.
  void add(const QString& alias, DbfTable& table, const QStringList& keyFields, const QString& nameField);
  bool has(const QString& alias, const QStringList& key) const;
  // The name (`im`) of a key, empty when missing.
  QString name(const QString& alias, const QStringList& key) const;
  // `prd` or `prk` of the line's correspondence: the line's own when the correspondence is in
  // `tsp4`, else empty.
  QString kind(const DbfRecord& row, bool credit) const;
  void clear() { keys_.clear(); }
  int ch26() const { return ch26_; }

 private:
  static QString join(const QStringList& key);
  QHash<QString, QHash<QString, QString>> keys_;  // alias -> key -> name
  int ch26_ = 2;
};

struct ColourContext {
  int ch26 = 2;
  int year = 0;
  QString vidbud;
  int page = 1;
  bool mainGrid = true;      // `d_`
  QSet<int> readded;         // columns a page put back
  const RowClassifiers* rel = nullptr;
};
// The background of the cell of column `number` in `row`; white when no rule paints it.
QColor cellColour(const ColourContext& c, const DbfRecord& row, int number);

}  // namespace orve::statement
