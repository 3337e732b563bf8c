// The in-process workbook: sheets of cells with values, formulas and formats, the sheet's
// geometry (column widths, row heights, merged cells), its view (frozen panes, grid lines) and
// page setup, and pictures. The operations are those a report fills a template with: write and
// read cells and ranges, find a cell by pattern, insert and delete rows and columns with the
// formats of a neighbour row, copy and delete sheets, the last used cell.
//
// Invariants: rows and columns are numbered from 1. Amounts are orve::Decimal values and stay
// exact in memory and on disk (the file carries their decimal text). Inserting or deleting rows
// or columns moves cells, merged ranges, row heights, column widths, pictures, title rows and
// the references of every formula of the workbook that points into the moved area; a formula
// whose cell is deleted reads "#REF!", as in the spreadsheet.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QSharedData>
#include <QSharedDataPointer>
#include <utility>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/value.h"
#include "platform/xlsx/cellref.h"
#include "platform/xlsx/style.h"

namespace orve::xlsx {

class Workbook;

// A piece of rich text; a run without a font takes the cell's font.
struct RichRun {
  QString text;
  std::optional<Font> font;
  friend bool operator==(const RichRun&, const RichRun&) = default;
};

// A cell. Most cells of a sheet hold a value and a format only, so a formula lives in a block
// of its own that plain cells do without, and an error value or rich-text runs, rarer still,
// in a block hung from that one. Blocks are shared between copies until one of them changes
// it, as Qt's own texts are (the cells of one rich shared string of a file share its runs). A
// plain cell takes 64 bytes with its column, a formula's cell 48 more and its text.
class Cell {
 public:
  // Without the leading "="; empty for a constant.
  const QString& formula() const;
  void setFormula(const QString& formula);
  // The spreadsheet's error value ("#DIV/0!", "#N/A" …) of a cell or a formula's result; value
  // is then empty. An error is not a number: a sum over it is the importer's to refuse.
  const QString& error() const;
  void setError(const QString& error);
  // Runs of a rich-text cell (value then holds the whole text).
  const std::vector<RichRun>& rich() const;
  void setRich(std::vector<RichRun> runs);
  // Empties value, formula, error and runs; the format stays.
  void clearContents();

  bool hasContent() const { return !value.isNull() || !formula().isEmpty() || isError(); }
  bool isError() const { return !error().isEmpty(); }

  // In this order, so that the column of a row's entry fits in the padding after the format.
  Value value;  // the constant, or the last computed result of a formula

 private:
  struct Rare : QSharedData {
    QString error;
    std::vector<RichRun> rich;
  };
  struct Extra : QSharedData {
    QString formula;
    QSharedDataPointer<Rare> rare;
  };
  // The blocks, made or detached for a change.
  Extra& extra();
  Rare& rare();
  void dropIfEmpty();  // a block left holding nothing goes
  QSharedDataPointer<Extra> extra_;

 public:
  uint32_t style = 0;  // number in the workbook's StylePool
};

// The cells of one row that exist, in column order. Only cells that were written or formatted
// are kept, so a row whose one cell is in the last column holds one cell, not 16,384.
class RowCells {
 public:
  // The column after the cell, in the padding at the cell's end: 64 bytes in all. (Bind an
  // entry as [cell, col].)
  struct Entry {
    [[no_unique_address]] Cell cell;
    int col;
  };
  const Cell* find(int col) const;
  Cell* find(int col);
  // The cell of column `col`, made with format `style` when there is none.
  Cell& get(int col, uint32_t style);
  // Makes room for `count` columns before column `at` (count > 0), or removes the columns
  // at..at-count-1 and closes the gap (count < 0).
  void shiftColumns(int at, int count);
  int lastColumn() const { return e_.empty() ? 0 : e_.back().col; }
  bool empty() const { return e_.empty(); }
  size_t size() const { return e_.size(); }
  void clear() { e_.clear(); }
  // Gives back the room kept for cells still to come (a row read whole).
  void squeeze() { e_.shrink_to_fit(); }
  std::vector<Entry>::const_iterator begin() const { return e_.begin(); }
  std::vector<Entry>::const_iterator end() const { return e_.end(); }
  std::vector<Entry>::iterator begin() { return e_.begin(); }
  std::vector<Entry>::iterator end() { return e_.end(); }

 private:
  std::vector<Entry> e_;
};

struct PageSetup {
  enum class Orientation { Default, Portrait, Landscape };
  Orientation orientation = Orientation::Default;
  int paperSize = 0;  // the format's paper number (9 is A4); 0 leaves the printer's
  // Margins in points (1/72 inch), as the spreadsheet's page setup takes them.
  double leftMargin = 50.4, rightMargin = 50.4, topMargin = 54, bottomMargin = 54;
  double headerMargin = 21.6, footerMargin = 21.6;
  bool centerHorizontally = false;
  bool centerVertically = false;
  bool printGridLines = false;
  int zoom = 100;           // percent; used when fitToPages is false
  bool fitToPages = false;  // fit to fitWidth pages wide and fitHeight pages tall (0: any)
  int fitWidth = 1;
  int fitHeight = 1;
  int titleRowFirst = 0, titleRowLast = 0;  // rows repeated on every page (0: none)
  int titleColFirst = 0, titleColLast = 0;
  // Header and footer in the spreadsheet's codes ("&P" page number, "&N" pages, "&D" date).
  QString headerLeft, headerCenter, headerRight;
  QString footerLeft, footerCenter, footerRight;
  friend bool operator==(const PageSetup&, const PageSetup&) = default;
};

// A picture placed over the cells: its top left corner lies in cell (row, col) shifted by the
// offsets, all sizes in points.
struct Picture {
  QByteArray data;       // the image file as it is (PNG, JPEG, GIF or BMP)
  QString format;        // "png", "jpeg", "gif", "bmp"
  QString name;
  int row = 1, col = 1;
  double offsetX = 0, offsetY = 0;
  double width = 0, height = 0;
  bool lockAspectRatio = true;
};

// Pixel size of an image file from its header; {0,0} when the format is not known.
struct ImageInfo {
  QString format;
  int width = 0, height = 0;
};
ImageInfo imageInfo(const QByteArray& data);

// The width in points of a column `chars` characters wide, as the spreadsheet draws it (whole
// pixels of a 7-pixel digit and 5 pixels of padding).
double columnPoints(double chars);

struct FindOptions {
  bool inFormulas = true;   // search the typed contents ("=A1*2") rather than the values
  bool wholeCell = true;    // the pattern must match the whole text, otherwise any part of it
  bool byRows = true;       // row after row, otherwise column after column
  bool matchCase = false;
  // The search starts after this cell and wraps round, so that this cell is tried last.
  CellRef after{1, 1};
};

// Matches text against a pattern of the spreadsheet's search: "*" any text, "?" one character,
// "~" takes the next character literally.
bool matchPattern(const QString& pattern, const QString& text, bool wholeCell, bool matchCase);

// The lines a wrapped text takes in a column `chars` characters of the standard font wide, in
// `font`, as LibreOffice breaks it: each character by its width in the face, words moved to the
// next line whole, a word longer than a line broken where it overflows, "\n" a new line.
int wrappedLines(const QString& text, double chars, const Font& font);

class Sheet {
 public:
  struct Row {
    RowCells cells;
    double height = 0;        // points; 0 is the default height
    bool customHeight = false;
    bool hidden = false;
  };
  struct Column {
    double width = 0;  // characters of the standard font; 0 is the default width
    bool hidden = false;
    uint32_t style = 0;
  };

  const QString& name() const { return name_; }
  // Renames the sheet (a name in use or not allowed throws orve::Error); formulas that name the
  // sheet keep the old name, so rename before formulas refer to it.
  void setName(const QString& name);
  Workbook& workbook() const { return *book_; }

  // Cells. Reading a cell that was never written gives an empty value and the default format.
  const Cell* cell(int row, int col) const;
  Cell& at(int row, int col);
  Value value(int row, int col) const;
  // The error value of the cell ("#DIV/0!"), or an empty text.
  QString error(int row, int col) const;
  // Puts an error value; the cell keeps its formula, if it has one.
  void setError(int row, int col, const QString& error);
  void setValue(int row, int col, const Value& v);
  QString text(int row, int col) const { return value(row, col).text(); }
  QString formula(int row, int col) const;
  // Puts a formula (with or without the leading "="); `cached` is its last result, if known.
  void setFormula(int row, int col, const QString& formula, const Value& cached = Value());
  void setRichText(int row, int col, const std::vector<RichRun>& runs);
  // The contents as typed: "=" and the formula, or the value's text.
  QString typedText(int row, int col) const;
  // Empties the contents and keeps the format.
  void clearContents(int row, int col);
  void clearContents(const Range& r);

  const CellStyle& style(int row, int col) const;
  uint32_t styleId(int row, int col) const;
  void setStyle(int row, int col, const CellStyle& s);
  void setStyleId(int row, int col, uint32_t id);
  // Changes the format of every cell of a range, keeping what `change` leaves alone.
  void modifyStyle(const Range& r, const std::function<void(CellStyle&)>& change);
  void setNumberFormat(const Range& r, const QString& format);
  void setFill(const Range& r, const Fill& fill);
  void setBorder(const Range& r, const Border& b);
  // Lines around every cell of the range (the spreadsheet's Borders of a range).
  void setGridBorders(const Range& r, LineStyle s);

  // Geometry. Only rows that hold cells or row settings are kept, in row order, so a sheet
  // whose one cell is in the last row holds one row, not a million.
  struct RowEntry {
    int no;
    Row row;
  };
  int rowCount() const { return rows_.empty() ? 0 : rows_.back().no; }  // the last row kept
  const std::vector<RowEntry>& rows() const { return rows_; }
  const Row* row(int r) const;  // null for a row that holds nothing
  Row& rowAt(int r);
  double columnWidth(int col) const;  // the default width when not set
  void setColumnWidth(int col, double chars);
  const std::vector<Column>& columns() const { return cols_; }
  Column& columnAt(int col);
  double rowHeight(int row) const;  // the default height when not set
  void setRowHeight(int row, double points);
  // Fits the heights of rows from..to to their text: a row with a wrapped text of more than one
  // line (wrappedLines over its column, or the columns it is merged over) as high as its lines,
  // any other left to the program that shows the file.
  void autoFitRows(int from, int to);
  double defaultColumnWidth() const { return defaultColWidth_; }
  void setDefaultColumnWidth(double chars) { defaultColWidth_ = chars; }
  double defaultRowHeight() const { return defaultRowHeight_; }
  void setDefaultRowHeight(double points) { defaultRowHeight_ = points; }
  // Distance of a column's left edge and a row's top edge from the sheet's corner, in points.
  double columnLeft(int col) const;
  double rowTop(int row) const;

  // Merged cells.
  const std::vector<Range>& merges() const;
  // Merges a range; ranges it overlaps are unmerged first.
  void merge(const Range& r);
  void unmerge(const Range& r);  // unmerges every merged range that overlaps r
  // The merged range a cell belongs to.
  std::optional<Range> mergeAt(int row, int col) const;

  // Rows and columns. formatFrom: the row whose formats the new rows take (numbered as before
  // the insertion); -1 is the row above, as the spreadsheet does on an insert; 0 none.
  void insertRows(int at, int count, int formatFrom = -1);
  // Inserts `count` copies of row `source` (contents and formats) before row `at`.
  void insertRowCopies(int source, int at, int count);
  void deleteRows(int at, int count);
  void insertColumns(int at, int count, int formatFrom = -1);
  void deleteColumns(int at, int count);
  // Puts the formats (cell formats and height) of row `source` on row `target`, leaving its
  // contents (the spreadsheet's paste of formats).
  void copyRowFormats(int source, int target);
  // Copies a block of cells (contents, formulas moved with it, formats) to another place.
  void copyRange(const Range& from, int toRow, int toCol);

  // Search and extent.
  std::optional<CellRef> find(const QString& pattern, const FindOptions& opt = FindOptions()) const;
  // Every cell whose typed text matches, row after row.
  std::vector<CellRef> findAll(const QString& pattern, const FindOptions& opt = FindOptions()) const;
  // The last row and the last column that hold contents or a format other than the default
  // (each found separately, as the spreadsheet's last cell); {0,0} for an empty sheet.
  CellRef lastUsedCell() const;
  // Visits every cell that exists, row after row.
  void forEachCell(const std::function<void(int row, int col, const Cell&)>& f) const;

  // View.
  // Freezes the rows above and the columns left of `topLeft` ({1,1} or invalid unfreezes).
  void freezePanes(CellRef topLeft) { frozen_ = topLeft; }
  CellRef frozenAt() const { return frozen_; }
  bool showGridLines() const { return gridLines_; }
  void setShowGridLines(bool on) { gridLines_ = on; }
  int zoom() const { return zoom_; }
  void setZoom(int percent) { zoom_ = percent; }
  bool hidden() const { return hidden_; }
  void setHidden(bool h) { hidden_ = h; }

  PageSetup& pageSetup() { return page_; }
  const PageSetup& pageSetup() const { return page_; }

  std::vector<Picture>& pictures() { return pictures_; }
  const std::vector<Picture>& pictures() const { return pictures_; }
  // Places an image file at a cell; a missing width or height (0) comes from the image's own
  // size, keeping its proportions when the other one is given. Throws orve::Error when the file
  // can't be read or is no image.
  Picture& addPicture(const QString& file, int row, int col, double width = 0, double height = 0,
                      bool lockAspectRatio = true);

 private:
  friend class Workbook;
  Sheet(Workbook* book, const QString& name) : book_(book), name_(name) {}
  void applyShift(const Shift& sh);
  void shiftFormulas(const Shift& sh, const QString& sheetName, bool own);
  void copyFrom(const Sheet& other, bool sameBook);
  std::vector<RowEntry>::iterator rowFrom(int r);  // the first row kept at r or below
  std::vector<RowEntry>::const_iterator rowFrom(int r) const;
  // Merged ranges are kept in the order they were made; an unmerged one is left as an empty
  // place (first.row 0) until merges() is asked for. mergeIndex_ finds them by their top left
  // corner: ranges never overlap, so those that meet a range start at most mergeHeight_ rows
  // above it.
  void indexMerges();
  std::vector<size_t> mergesMeeting(const Range& r) const;

  Workbook* book_;
  QString name_;
  std::vector<RowEntry> rows_;
  std::vector<Column> cols_;
  mutable std::vector<Range> merges_;
  mutable size_t mergeHoles_ = 0;
  mutable std::map<std::pair<int, int>, size_t> mergeIndex_;
  int mergeHeight_ = 0;
  std::vector<Picture> pictures_;
  PageSetup page_;
  CellRef frozen_{};
  bool gridLines_ = true;
  bool hidden_ = false;
  int zoom_ = 100;
  double defaultColWidth_ = 8.43;
  double defaultRowHeight_ = 12.75;
};

// A name of the workbook ("Итого" = Лист1!$B$5), kept as written.
struct DefinedName {
  QString name;
  QString formula;
  int sheetIndex = 0;  // 1-based sheet the name is local to; 0 for the whole workbook
};

class Workbook {
 public:
  Workbook();
  Workbook(Workbook&& o) noexcept;
  Workbook& operator=(Workbook&& o) noexcept;
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;
  ~Workbook();

  int sheetCount() const { return int(sheets_.size()); }
  Sheet& sheet(int index);  // 1-based; throws std::out_of_range
  const Sheet& sheet(int index) const;
  // The sheet of that name (letter case ignored), or null.
  Sheet* sheet(const QString& name);
  int indexOf(const QString& name) const;  // 0 when there is none
  // Adds a sheet at `position` (1-based; 0 or past the end appends). An empty name gives
  // "Лист<n>"; a name in use or not allowed throws orve::Error.
  Sheet& addSheet(const QString& name = QString(), int position = 0);
  // Copies sheet `index` and puts the copy after sheet `after` (0: after the original), named
  // as the spreadsheet names copies: "<name> (2)", "<name> (3)" … whichever is free.
  Sheet& copySheet(int index, int after = 0);
  // Copies a sheet of another workbook (formats carried over) after sheet `after` (0: last).
  Sheet& copySheetFrom(const Sheet& other, int after = 0);
  void deleteSheet(int index);
  void moveSheet(int from, int to);
  int activeSheet() const { return active_; }
  void setActiveSheet(int index) { active_ = index; }
  // The name the next copy of a sheet called `name` gets.
  QString copyName(const QString& name) const;

  StylePool& styles() { return *styles_; }
  const StylePool& styles() const { return *styles_; }
  std::vector<DefinedName>& definedNames() { return names_; }
  const std::vector<DefinedName>& definedNames() const { return names_; }
  // Dates counted from 1904 (old Macintosh files) rather than from 1900.
  bool date1904() const { return date1904_; }
  void setDate1904(bool on) { date1904_ = on; }

  // Allowed sheet names: 1 to 31 characters, none of : \ / ? * [ ].
  static bool validSheetName(const QString& name);

 private:
  friend class Sheet;
  void repoint();
  std::vector<std::unique_ptr<Sheet>> sheets_;
  // Sheet numbers by case-folded name, built when first asked for and dropped when sheets
  // move, so a book of many sheets is read without comparing every name with every other.
  mutable QHash<QString, int> byName_;
  mutable bool byNameValid_ = false;
  std::unique_ptr<StylePool> styles_;
  std::vector<DefinedName> names_;
  int active_ = 1;
  bool date1904_ = false;
};

}  // namespace orve::xlsx
