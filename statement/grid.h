// The main grid `grid1` of the statement editor while the user moves through it: the side a
// column belongs to, the parts of the combined expense codes kept in step after a move (free
// entry only), the code kinds taken from the correspondence when the credit account is left,
// the transfer cells that Space and Del clear, what the name boxes show, the closed-date rule
// on entering, and the grid button "МБТ и Кред.".
#pragma once

#include <QString>
#include <QStringList>

#include "platform/dbf/dbf.h"
#include "platform/mem/varstore.h"
#include "statement/pages.h"

namespace orve::engine {
class Cursor;
}

namespace orve::statement {

inline Var<QString> ali{"ali"}, polerfilst{"polerfilst"}, korgnrs1{"korgnrs1"};

enum class Side { None, Debit, Credit };
// By the column's bound field, or for a computed column by its control source (the 26-character
// composite ends with `nd` or `nk`).
Side columnSide(const GridColumn& column);

// Free entry: the parts of `rasd` and `rasd1`, when filled, written into the row's `rk`,
// `rasdr`, `cst`, `cstv`, `pvid`, `st` (and the credit ones); an empty combined code leaves its
// parts. Returns whether anything was written.
bool splitCombined(engine::Cursor& opinf, int kolscst, int st);

// Leaving the credit account (column 5): `prd` and `prk` of the first `tsp4` row in its key
// order whose trimmed `nd` and `nk` are the row's, when the amount is not 0 and both accounts
// are filled. Returns whether they were taken.
bool kindsFromCorrespondence(engine::Cursor& opinf, engine::Cursor& tsp4);

// The fields Space and Del clear in a column: the transfer code and its additional
// classification in the transfer columns, nothing elsewhere.
QStringList clearedBySpace(const GridColumn& column);

// What `Tex2` shows for a side: the classifier alias of the name, the key fields of the row, and
// the tooltip; empty alias when nothing applies.
struct NameSource {
  QString alias;
  QStringList key;  // fields of the row
  QString tooltip;
  bool section() const { return alias == QLatin1String("tsp1n"); }
};
NameSource nameSource(Side side, const QString& field, const DbfRecord& row, const QString& kind, int ch26);
// The text of the name box for `row` (empty when the code is missing).
QString nameText(const NameSource& s, const DbfRecord& row, const RowClassifiers& rel);
// The tooltips of Tex13, Tex12, Tex14: the expense ones when Tex2 shows a section.
QStringList expenseTooltips(bool section);

// Entering the grid of a closed statement: the columns left editable (their bound fields are
// among those a closed statement lets the user edit).
bool editableOnClosed(const GridColumn& column);

// "МБТ и Кред.": shown for a database folder whose path holds "4_GRMR" or "2_GRBS"; the second
// option of `Optiongroup6` then reads "Мем. орд." and 21 blanks.
bool mbtShown(const QString& databaseFolder);
QString optiongroup6Second(const QString& databaseFolder, const QString& full);

}  // namespace orve::statement
