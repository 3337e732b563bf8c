// The browse kit of the shell: the browse the record tool bar acts on, its filter, its
// temporary orders and its column sums.
//
// An owner opens a ui::BrowseWindow over its table and arms it (armBrowse): the browse becomes
// the kit's current browse, Alt+F1 (filter), Alt+S (sum), Alt+F3 (clear the filter) and F12
// (carry the column) are bound in its window, and the record tool bar given acts on it. When
// the window ends the browse leaves the kit (nested browses return to the one below) and its
// tool bar is released.
//
// Filters are lists of clauses, never condition texts built from typed values: a clause of a
// typed value tests it literally, so a value holding quotes, brackets or ".OR." matches itself;
// an owner's condition text (`rfilst`, `usfilt`, `usl_exl`) is one clause evaluated by the
// restricted expression evaluator. A search replaces the clause of its own column and keeps
// the others. `rfilst` holds the text of a filter; the kit remembers the filter it last wrote
// there, so handing a filter through `rfilst` and back keeps its clauses.
//
// Temporary orders (the sort buttons, brwclick, procind) are stand-alone indexes of our own
// format in the workstation folder under the names the system gives them; dropping one
// returns to the owner's tag `tb` (the table's natural order when `tb` is empty).
#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/engine/tags.h"
#include "platform/mem/varstore.h"
#include "platform/ui/browse.h"

namespace orve::engine {
class Cursor;
}

namespace orve::shell {

class bcbrwtoolbar;

// Browse-state values of the kit beyond those of state.h.
inline Var<QString> brotlb{"brotlb"};    // name of the record tool bar of the open browse
inline Var<QString> mgrbrw1{"mgrbrw1"};  // the owner's browse name while a nested one is open
inline Var<QString> zag1{"zag1"};        // title of the classifier browse (a pick-list's while one is open)
inline Var<int> l_vib{"l_vib"};          // 1 while the classifier browser is a picker
inline Var<QString> rnord{"rnord"}, rnbank{"rnbank"}, rimba{"rimba"};  // the statement chosen last
inline Var<QString> rdnarrow{"rdnarrow"};

// One clause of a filter. `column` names the column a typed clause belongs to (upper case,
// without alias), empty for an owner's condition text.
struct FilterClause {
  QString column;
  QString text;  // how the clause reads (for `rfilst` and the user); never parsed back
  std::function<bool(const DbfRecord&)> test;
};

struct TableFilter {
  std::vector<FilterClause> clauses;
  bool empty() const { return clauses.empty(); }
  // The clauses joined by " .AND. ".
  QString text() const;
  bool pass(const DbfRecord& r) const;
  // The filter with the clause of `column` replaced by `c` (appended when there is none).
  TableFilter replaced(const QString& column, FilterClause c) const;
  bool hasColumn(const QString& column) const;
  // A filter of one owner's condition text over `table` (empty text: no filter).
  static TableFilter condition(const QString& text, const DbfTable& table);
};

// The filter a text of `rfilst` names: the one the kit last kept under that text, else the
// text as an owner's condition.
TableFilter filterOfText(const QString& text, const DbfTable& table);
// Puts a filter into `rfilst` (and remembers its clauses).
void keepFilter(const TableFilter& f);

// The header colours of the sorts.
inline const QColor kNeutralBack{216, 208, 200}, kNeutralText{0, 0, 0};
inline const QColor kDescBack{128, 128, 128}, kDescText{225, 225, 225};
inline const QColor kAscBack{225, 225, 225}, kAscText{0, 0, 0};

// An armed browse: the window, the work area it shows (when the owner browses one) and what
// the kit keeps about it.
class Browse {
 public:
  Browse(ui::BrowseWindow& window, engine::Cursor* cursor);
  ~Browse();

  ui::BrowseWindow* window() const { return window_; }
  ui::BrowseModel& model() const { return window_->model(); }
  DbfTable& table() const { return window_->model().table(); }
  engine::Cursor* cursor() const { return cursor_; }
  bcbrwtoolbar* toolBar() const;
  // The table's file name without folder and extension ("q16").
  QString tableName() const;

  // The filter in force; setting it chooses the rows anew and goes to the first row. A filter
  // that cannot be applied (a field it names is missing) leaves no filter: false.
  const TableFilter& filter() const { return filter_; }
  bool setFilter(const TableFilter& f);

  // Orders: a tag of the table (empty: natural order), or a stand-alone index built now at
  // `indexPath` on `expression`. The current record stays current.
  void orderByTag(const QString& tag);
  void orderByIndex(const QString& indexPath, const QString& tagName, const QString& expression, bool descending);
  // The key expression of the temporary order in force, empty when none.
  QString temporaryOrder() const { return temporary_; }
  // Drops a temporary order: back to `tb`.
  void dropTemporaryOrder();

  // The column of the current field (empty for a computed one or none).
  QString currentField() const;
  uint32_t currentRecno() const;
  void goRecno(uint32_t recno);
  // The first row, in the active column.
  void goTop();
  int activeColumn() const;

 private:
  friend void armBrowse(ui::BrowseWindow&, bcbrwtoolbar*, engine::Cursor*, bool);
  engine::TagSet& tags();
  void applyOrder(std::optional<std::vector<uint32_t>> recnos);
  QPointer<ui::BrowseWindow> window_;
  engine::Cursor* cursor_;
  QPointer<bcbrwtoolbar> bar_;
  bool ownsBar_ = false;
  std::unique_ptr<engine::TagSet> ownTags_;
  TableFilter filter_;
  QString temporary_;
  int column_ = 0;  // the last active column: kept when the rows are chosen anew
};

// Runs a write of row `recno` of the browse under that row's lock (taken here unless the browse's
// work area holds it or the table is open exclusively, and let go afterwards); a row another
// workstation holds is an orve::Error "Запись занята другим пользователем.".
void writeUnderRowLock(Browse& b, uint32_t recno, const std::function<void()>& write);

// Arms `window` as the kit's current browse (see the top of this file). The tool bar, when
// given, acts on it and is released with it when `releaseBar`.
void armBrowse(ui::BrowseWindow& window, bcbrwtoolbar* bar = nullptr, engine::Cursor* cursor = nullptr,
               bool releaseBar = true);
// The browse the kit acts on now, or nullptr.
Browse* currentBrowse();
// The armed browse of a window, or nullptr.
Browse* browseOf(const ui::BrowseWindow* window);
// The innermost armed browse whose window has the name `name` (trailing blanks and letter
// case ignored), or nullptr.
Browse* browseNamed(const QString& name);
// Runs once for every armed browse just after it has opened (the decorators plug in here).
void setOpenHook(std::function<void(Browse&)> hook);
// Shows `table` read only in an armed browse of `spec` inside `main` until it is left; false
// when it was left with Esc.
bool showReadOnly(ui::MainWindow& main, DbfTable& table, ui::BrowseSpec spec);


// ---- Column sums ----

// The amount picture of the sum window and the text of a total in it (26 characters).
inline const QString kSumPicture = QStringLiteral("999 999 999 999 999 999.99");
QString sumText(const Decimal& total);
// The total of a numeric column over the rows the browse shows, without rows marked deleted,
// restricted by `condition` (an owner's text, '' none); nullopt for a column that is not numeric.
std::optional<Decimal> columnSum(const Browse& b, const QString& field, const QString& condition, bool countDeleted = false);
// The sum button: the current column (or the field being edited) over the rows shown and
// `usl_exl`; the window `poisk` shows "Сумма = " and the total. Returns the line shown, empty
// when no window was shown.
QString sumButton();
// psum: the column of `rv`, else the current one; the line is the column's name, " = " and the
// total; when it chose the column itself, the right mouse runs brwclick afterwards.
QString psum();
// brwclick: a header click orders by the column's field in the stand-alone index
// `dfoxus` + "QI" (a text over 30 characters by its first 30); a second click on the same field
// returns to `brworder` (natural order when it is empty). Any other click shows the note of
// Ctrl+M and runs `entmou`. Then the browse keys are bound again, Alt+S to psum.
void brwclick(bool headerClick, int column = -1);
// The right mouse in a browse after psum or brwclick: the command in `mrightcl`.
void runRightMouse();


}  // namespace orve::shell
