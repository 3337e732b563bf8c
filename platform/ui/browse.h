// Browse windows over a table: the model that reads rows lazily through DbfTable, the view
// with frozen leading columns, and the window that holds the title, binds the browse keys and
// ends with Ctrl+W or Esc.
//
// The model never loads the table. Row i of the browse is a record number: the table's own
// order (record i+1) while nothing is hidden, otherwise a list of the record numbers shown
// (made once, by one pass over the deletion marks and the caller's filter, or given by the
// caller as the order of a tag). Records are read on demand into a small cache, so a browse of
// a million rows opens at once and only the rows on screen are ever read.
//
// Edits are written under the row's record lock with a check that no other workstation changed
// the row since it was read: a value entered goes to the table when its cell is left, unless
// the model buffers the row (setBuffered: the classifier edit cycle), where typed values stay
// in the row's buffer (and show from it) until commitRow() writes the row at confirmation. A
// row another workstation holds or changed is refused with a message and nothing is written;
// a buffered row that could not be written keeps its buffer for the user to retry or undo. A
// column's validation can refuse a value, and then the message goes through the interaction
// layer and the record stays as it was. Errors raised by a colour rule or a display mask for a row on
// screen are ignored: the cell is shown plain.
#pragma once

#include <QAbstractTableModel>
#include <QCache>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/ui/keys.h"

namespace orve::ui {

struct BrowseColumn {
  QString field;     // field name (computed columns: empty, with `compute`)
  QString header;    // empty: the caption dictionary, else the field's name
  QString picture;   // input picture (also the display when no `display` is given)
  // Display mask: the stored value as shown (the shell plugs its f_bbc1 in here).
  std::function<QString(const Value&)> display;
  // A computed column's value (read-only).
  std::function<Value(const DbfRecord&)> compute;
  // Validation of a new value: an error text refuses it, empty accepts.
  std::function<QString(const Value& value, const DbfRecord& row)> validate;
  QString errorTitle;        // title of the refusal's message; empty: the record's number
  bool keepEditing = false;  // a refused value keeps the cursor in the cell until corrected
  bool errorStop = false;    // the refusal is shown with the stop icon (else a warning)
  bool readOnly = false;
  int width = 0;     // in characters; 0: the field's width (at least the header's)
  // The control source of a computed column ("TSP4.PRD", an expression); a field's column is
  // known by the table's alias and the field.
  QString source;
  // A picture chosen row by row (takes the place of `picture` when set; an empty result shows
  // and stores the text as it is).
  std::function<QString(const DbfRecord&)> rowPicture;
};

// Colour of a cell or a row: an invalid colour leaves the default (white).
using ColourRule = std::function<QColor(const DbfRecord& row, int column)>;

class BrowseWindow;

struct BrowseSpec {
  QString name;   // the browse name (object name of the window; the key of owner behaviour)
  QString title;
  std::vector<BrowseColumn> columns;  // empty: every field of the table
  std::function<QString(const QString& field)> caption;  // caption dictionary
  // Which records show, in which order; nullopt: the table's order. Deleted rows and rows the
  // filter refuses are left out of either.
  std::optional<std::vector<uint32_t>> rows;
  std::function<bool(const DbfRecord&)> filter;
  bool showDeleted = false;
  // With showDeleted: a narrow mark column left of the rows shows the rows marked deleted.
  bool deletionMarks = false;
  ColourRule colour;
  int frozen = 0;          // leading columns that stay when scrolling sideways
  bool readOnly = false;
  bool allowAppend = true;  // Ctrl+Y appends a row
  QStringList carry;        // fields carried into appended rows
  // Runs once, just after the browse has opened and shows its first rows.
  std::function<void(BrowseWindow&)> onOpened;
  // Right mouse button on a row (marking rows); the row index of the browse.
  std::function<void(BrowseWindow&, int row)> onRightClick;
  // Right mouse button on a column header; the column index.
  std::function<void(BrowseWindow&, int column)> onHeaderRightClick;
  // The rule a row must keep before the cursor may leave it: an error text refuses the move.
  std::function<QString(const DbfRecord&)> rowRule;
  // When set, the rule holds for every move of the cursor by keys or mouse too, and a refused
  // move shows the rule's text under this title.
  QString rowRuleTitle;
};

class BrowseModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  BrowseModel(DbfTable& table, const BrowseSpec& spec, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  DbfTable& table() { return table_; }
  const DbfTable& table() const { return table_; }
  const std::vector<BrowseColumn>& columns() const { return columns_; }
  const BrowseColumn& column(int c) const { return columns_.at(static_cast<size_t>(c)); }
  // Replaces what a column shows (its picture, mask, display) and repaints it.
  void setColumn(int c, const BrowseColumn& column);
  // The input picture of a cell: the column's row picture for that row, else its picture.
  QString pictureAt(int row, int column) const;
  int fieldOf(int column) const { return fieldIndex_.at(static_cast<size_t>(column)); }
  int columnOfField(const QString& field) const;  // -1 when not shown
  QString headerOf(int column) const;

  uint32_t recnoAt(int row) const;
  int rowOf(uint32_t recno) const;  // -1 when not shown
  DbfRecord record(int row) const;
  QString displayText(int row, int column) const;
  QColor colourAt(int row, int column) const;

  // Writes a value typed into a cell (text as typed, picture literals included); returns the
  // error shown, empty when stored.
  QString edit(int row, int column, const QString& typed);
  // Row buffering (see the top of this file). Switching it on or off forgets what the model
  // wrote before; a pending row is not written by the switch.
  void setBuffered(bool buffered);
  bool buffered() const { return buffered_; }
  // The record whose buffer holds typed values not yet written (0: none).
  uint32_t pendingRecno() const { return buffer_ ? buffer_->recno : 0; }
  // The buffered row with the values typed into it; nullopt when none is pending.
  std::optional<DbfRecord> pendingRecord() const { return buffer_ ? std::optional<DbfRecord>(buffer_->rec) : std::nullopt; }
  // Writes the buffered row, with `extra` values set into it too (the change stamp); the error
  // shown, empty when it was written or nothing was pending. A refusal keeps the buffer.
  // With `recno` and nothing pending, that row is written as it is on disk with `extra`.
  // `alongside` writes what goes with the row into other tables (a changed key carried into the
  // tables that refer to it): the row and those writes are one transaction, under the row's
  // lock to its end; an error text from `alongside` (shown by it) or an exception rolls all of
  // it back and keeps the buffer, so after a kill or a refusal either every table holds the
  // change or none does.
  QString commitRow(const std::vector<std::pair<QString, Value>>& extra = {}, uint32_t recno = 0,
                    const std::function<QString()>& alongside = {});
  // Drops the buffered values; the row shows as it is on disk.
  void revertRow();
  // The bytes this model last wrote to `recno` since buffering was last switched; nullopt when
  // it wrote none there.
  std::optional<QByteArray> lastWritten(uint32_t recno) const;
  // The cell editor opens on `row`: its row as it is on disk now is what the write of the value
  // is checked against.
  void beginCellEdit(int row);
  // How a write takes the record lock. `lock` says whether the row could be had and whether it
  // took a lock (let go by `unlock` after the write); unset: the model's own lock on the file.
  struct RowLocker {
    std::function<bool(uint32_t recno, bool* took)> lock;
    std::function<void(uint32_t recno)> unlock;
  };
  void setRowLocker(RowLocker locker) { locker_ = std::move(locker); }
  inline static const char* kRowHeld = "Запись занята другой локальной станцией. Изменения не записаны.";
  inline static const char* kRowChanged =
      "Запись изменена другой локальной станцией после того, как была прочитана. Изменения не записаны.";

  // A blank row at the end, with the carried fields taken from row `from` (-1: none); returns
  // its row index.
  int appendRow(int from);
  void setCarry(const QStringList& fields);
  QStringList carry() const { return carry_; }
  // Carries the field of `column` into appended rows, or stops carrying it.
  void toggleCarry(int column);
  // Sets the one-character mark field of a row to `mark`, or blank when it holds it.
  void toggleMark(int row, const QString& field, const QString& mark = QStringLiteral("»"));
  // The first row from `from` on whose record satisfies `match` (the search of the browse); -1.
  int findRow(const std::function<bool(const DbfRecord&)>& match, int from = 0) const;
  // Visits the rows shown, in their order, from `from` on (sums, output); false from `f` stops.
  void forEachRow(const std::function<bool(int row, const DbfRecord&)>& f, int from = 0) const;
  // Marks the row's record deleted or recalls it; a deleted row leaves a browse that hides them.
  void setDeleted(int row, bool deleted);
  bool isDeleted(int row) const;
  // A new filter of the rows (nullptr: none); the rows are chosen anew.
  void setFilter(std::function<bool(const DbfRecord&)> filter);
  void setReadOnly(bool readOnly);
  bool readOnly() const { return spec_.readOnly; }
  // Colours of a column header (the sort buttons mark the sorted column); invalid: default.
  void setHeaderColours(int column, const QColor& back, const QColor& text);
  // The font of a column header (underlined, bold); nullopt: the view's.
  void setHeaderFont(int column, const std::optional<QFont>& font);
  // The order of a tag: record numbers in the order to show them.
  void setOrder(std::optional<std::vector<uint32_t>> recnos);
  // Reads the table anew (rows appended or deleted elsewhere).
  void reload();
  // Forgets the rows read so far, so that values the owner wrote into the table show.
  void invalidate();
  void setColourRule(ColourRule rule);
  const ColourRule& colourRule() const { return spec_.colour; }
  // Rows shown in bold (every cell); nullptr: none.
  void setBoldRule(std::function<bool(const DbfRecord&)> bold);
  bool boldAt(int row) const;

 private:
  void buildRows();
  DbfRecord cached(uint32_t recno) const;
  Value valueAt(const DbfRecord& r, int column) const;
  QString format(const Value& v, int column, const DbfRecord* row = nullptr) const;
  QString pictureOf(const DbfRecord& r, int column) const;

  DbfTable& table_;
  BrowseSpec spec_;
  std::vector<BrowseColumn> columns_;
  std::vector<int> fieldIndex_;  // table field of each column, -1 for a computed one
  bool identity_ = true;         // row i is record i + 1
  uint32_t count_ = 0;
  std::vector<uint32_t> rows_;
  QStringList carry_;
  std::vector<std::pair<QColor, QColor>> headerColours_;  // back, text per column
  std::vector<std::optional<QFont>> headerFonts_;
  mutable QCache<uint32_t, DbfRecord> cache_;
  std::function<bool(const DbfRecord&)> bold_;
  // Row buffering and the checked write.
  struct Buffer {
    uint32_t recno = 0;
    QByteArray original;  // the row on disk when the buffer began
    DbfRecord rec;
  };
  // Writes `rec` under its record lock when the row on disk still is `original` (empty: not
  // checked); the error, empty when written.
  QString writeChecked(const DbfRecord& rec, const QByteArray& original, const std::function<QString()>& alongside = {});
  bool buffered_ = false;
  std::optional<Buffer> buffer_;
  std::pair<uint32_t, QByteArray> editing_;  // the row a cell editor opened on, as read then
  std::map<uint32_t, QByteArray> written_;
  RowLocker locker_;
  int lockFd_ = -1;  // the model's own open of the file, for its record locks
 public:
  ~BrowseModel() override;
};

// A table view whose first columns can stay in place: a second view over the same model and
// selection lies over the left edge and shows only those columns.
class BrowseView : public QTableView {
  Q_OBJECT
 public:
  explicit BrowseView(QWidget* parent = nullptr);
  void setModel(QAbstractItemModel* model) override;
  void setFrozenColumns(int n);
  int frozenColumns() const { return frozen_; }
  QTableView* frozenView() const { return frozenView_; }
  bool editing() const { return state() == EditingState; }
  // Asked before the cursor moves to another row by a key: false keeps it where it is.
  std::function<bool(int toRow)> leaveGuard;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void updateGeometries() override;

 private:
  void updateFrozenGeometry();
  void syncColumns();
  QTableView* frozenView_;
  int frozen_ = 0;
};

// Cell editor of the browse: input pictures as masks, and the ending key to the register.
class BrowseDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

 protected:
  bool eventFilter(QObject* editor, QEvent* event) override;
};

class MainWindow;

// The browse window: title above the grid. It ends with Ctrl+W (kept, vixod-style result 1) or
// Esc; keys of the owner are bound through keys().
class BrowseWindow : public QWidget {
  Q_OBJECT
 public:
  // The table stays the caller's: it must outlive the window.
  BrowseWindow(DbfTable& table, const BrowseSpec& spec, QWidget* parent = nullptr);

  BrowseModel& model() { return *model_; }
  BrowseView& view() { return *view_; }
  KeyBindings& keys() { return *keys_; }
  const BrowseSpec& spec() const { return spec_; }
  QString title() const;
  void setTitle(const QString& title);

  int currentRow() const;
  int currentColumn() const;
  // The field of the current column (empty for a computed one).
  QString currentField() const;
  void setCurrent(int row, int column = -1);
  void goTop();
  void goBottom();
  void next();
  void previous();
  // Appends a row (carried fields from the current one) and moves to it.
  void appendRow();
  void toggleCarryOfCurrentColumn();
  void setFrozenColumns(int n);
  // Widens column `c` where its picture (a code mask set after the window opened) or its values
  // need more room than it has; never narrows it (a width the user saved stays).
  void widenToFit(int c);
  // Rebinds the right mouse button of the rows and of the column headers (nullptr: nothing).
  void setOnRightClick(std::function<void(BrowseWindow&, int row)> f) { spec_.onRightClick = std::move(f); }
  void setOnHeaderRightClick(std::function<void(BrowseWindow&, int column)> f) { spec_.onHeaderRightClick = std::move(f); }
  // The error of the row rule for the current row; empty when it holds (or there is none).
  QString rowRuleError() const;
  // Whether the cursor may leave the current row for `toRow` (see rowRuleTitle); a refusal is
  // shown.
  bool mayLeave(int toRow);
  // Ends the browse; `endKey` is what the register shows afterwards (Ctrl+W or Esc).
  void end(int endKey = key::CtrlW);
  bool ended() const { return ended_; }
  // True once opened() has been emitted.
  bool isOpened() const { return announced_; }
  int endKey() const { return endKey_; }

 signals:
  void finished();
  void currentRowChanged(int row);
  // Once, just after the browse has opened (with onOpened).
  void opened();

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  BrowseSpec spec_;
  QLabel* title_;
  BrowseView* view_;
  BrowseModel* model_;
  KeyBindings* keys_;
  bool opened_ = false;
  bool announced_ = false;
  bool ended_ = false;
  int endKey_ = 0;
};

// Shows a browse in the main window's working area and returns when it ends.
void runBrowse(MainWindow& main, BrowseWindow& browse);

// Makes `browse` a pick-list: Enter on a row chooses it as Ctrl+W does (Enter in a cell being
// typed into only ends the edit), and so does a double click on a cell that does not open for
// typing (with `everyDoubleClick`, on any cell). `choose` runs in place of the end with Ctrl+W
// where the list's own choice does more.
void chooseOnEnter(BrowseWindow& browse, Command choose = {}, bool everyDoubleClick = false);

}  // namespace orve::ui
