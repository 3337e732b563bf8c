// e_report: the current table laid out as one formatted worksheet, either from a report
// template (column A of its first sheet marks "PgHead", "GROUP", "detal" and "End") or from the
// columns, groups, values and pictures the caller adds. The sheet is built in the workbook
// model and saved as .xlsx, then opened through the interaction layer.
//
// The report template, one sheet:
//   rows above PgHead       title area: each cell of columns B.. lands one column to the left
//   PgHead                  column headings from B up to the first empty cell; the template
//                           column widths, the heading orientation and the row height
//   GROUP rows (optional)   one level each, outermost first: B heading expression, C break
//                           expression; cell B's fill and font style the level's bands
//   detal                   column names: "*kod*" or "kod*" a field, anything else a computed
//                           column; the cell's number format, fill and alignment
//   detal + 1               a value makes the column summed
//   detal + 2               the column's formula with column names for references ("a*b")
//   detal + 3 .. End        footer area, placed below the table
// Texts holding "$" in the heading, title and footer are expressions of the restricted
// evaluator over the shared working state ("$zag" shows `zag`); a failing one shows its text.
//
// Group bands: a band row opens each group (its heading value in A, the level's fill from A to
// the last column); an innermost band sums its records, an outer band adds the bands of its
// inner groups, and the total row "ИТОГО" adds the outermost bands (or all rows without
// groups). The rows are planned first and written once.
#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/value.h"
#include "platform/xlsx/style.h"

namespace orve::xlsx {
class Workbook;
class Sheet;
}
namespace orve {
class DbfTable;
}

namespace orve::output {

class e_report {
 public:
  // Creation: the selected table of the session is reported. With a template (a stored path,
  // ".xls" names finding our .xlsx) the report is made at once (`noShow` true: saved, not
  // opened). Null, after a message, when no table is selected or the template is missing.
  static std::unique_ptr<e_report> create(const QString& cfile, const QString& shablon = QString(),
                                          bool noShow = false);
  // Without a template (the caller adds the columns): title rows, sheet name and orientation
  // when given.
  static std::unique_ptr<e_report> createList(const QString& cfile, std::optional<int> ntheight = {},
                                          const QString& csheetname = QString(), std::optional<int> norient = {});
  ~e_report();

  struct Column {
    QString name;
    QString heading;
    double width = 0;
    int orientation = 0;
    bool summed = false;
    QString formula;  // column names for references; empty for none
    bool computed = false;
    QString numberFormat;
    std::optional<xlsx::Color> fill;
    std::optional<xlsx::HAlign> horizontal;
    std::optional<xlsx::VAlign> vertical;
  };
  struct Group {
    QString heading;  // expression
    QString breakOn;  // expression
    double height = 14;
    std::optional<xlsx::Color> fill = xlsx::Color::fromIndex(15);  // none: a band without fill
    double fontSize = 10;
    QString fontName;
    bool bold = true;
    bool italic = false;
    xlsx::Underline underline = xlsx::Underline::None;
    std::optional<xlsx::Color> fontColour;
    bool shadow = false;
    int templateRow = 0;  // the GROUP row it came from (0: added by the caller)
  };
  // Row: a number, or a text where "$" is the last row of the table ("$+4"); column: a number,
  // or a text where "#" is the number of columns ("#-3").
  struct Placed {
    Value row, col;
    Value value;
    bool noFit = false, wrap = false, bold = false;
    std::optional<double> fontSize;
    QString fontName;
  };
  struct PictureRecord {
    Value row, col;
    QString file;  // stored path
    bool lockAspectRatio = true;
    std::optional<double> height, width;
  };

  void add_column(const QString& cname, const QString& ctext = QString(), double nwidth = 0, int norient = 0,
                  bool lsummed = false, const QString& cformula = QString(), const QString& cformat = QString(),
                  std::optional<xlsx::Color> ncolor = {}, std::optional<xlsx::HAlign> nhor = {},
                  std::optional<xlsx::VAlign> nver = {});
  void add_group(const Group& g) { group_list.push_back(g); }
  void add_value(const Placed& v) { value_list.push_back(v); }
  void add_picture(const PictureRecord& p) { picture_list.push_back(p); }

  // Reads the template into the lists; when it is sound, make_report(noShow). False (after the
  // template's message) when it is not.
  bool report(bool noShow = false);
  // Lays the report out on the first sheet of a new workbook saved as `xlfile` (.xlsx) and
  // opens it unless `lnoshowrep`.
  bool make_report(bool lnoshowrep = false);
  // One sheet of the workbook `cfile`: `lstepnum` 1 starts the workbook anew, any other
  // number appends a sheet to it.
  bool l_report(bool lnoshowrep, int lstepnum);

  static QString numtoexel(int n);
  // Cell address of a column (number or name) and a row (1 when 0).
  QString k(const Value& col, int row = 1) const;
  // The number of the first column any of whose texts equals `col`; the argument otherwise.
  Value nametocol(const Value& col) const;
  // The formula with each column's name replaced by its cell in row 1.
  QString f_trans(const QString& formula) const;

  // Properties.
  QString sheet_name = QStringLiteral("Отчет");
  int page_orient = 1;
  int title_height = 1;
  int row_count = 0;
  int column_count = 0;
  double pgtitle_height = 50;
  QString xlfile;
  QString dbf_name;
  QString shablon;
  bool lsummed = false;
  int footerrow = 0;
  bool copy_picture = false;
  std::vector<Column> column_list;
  std::vector<Group> group_list;
  std::vector<Placed> value_list;
  std::vector<PictureRecord> picture_list;

  // The real path the last layout was saved to.
  QString savedPath() const { return savedPath_; }

 private:
  e_report() = default;
  struct Plan;
  bool layout(xlsx::Sheet& sheet, bool withTemplatePictures, const QString& headerWait,
              const QString& documentCaption);
  bool save(const xlsx::Workbook& book, bool show);
  void print_value(xlsx::Sheet& sheet, int row, int col, const Placed& v) const;
  void insert_picture(xlsx::Sheet& sheet, int row, int col, const PictureRecord& p) const;
  void templatePictures(xlsx::Sheet& sheet) const;
  int placeRow(const Value& row) const;
  int placeCol(const Value& col) const;

  DbfTable* table_ = nullptr;
  std::unique_ptr<xlsx::Workbook> template_;
  QString templateReal_;
  QString savedPath_;
};

}  // namespace orve::output
