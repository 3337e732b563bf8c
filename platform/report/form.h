// A report form: the layout that the report writer prints a table through.
//
// A form is a title (first page), a page header (every page), a table of columns bound to
// expressions over the rows, group headers and footers by an expression, a summary (grand
// totals and closing lines) and a page footer (page number). Forms live as text files
// "<name>.frx" in a forms folder; the text format is described in form.cpp beside its parser.
#pragma once

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

namespace orve {
class DbfTable;
}

namespace orve::report {

// A line of a band: text with {expression} slots, laid out across the page.
struct BandLine {
  QString text;
  Qt::Alignment align = Qt::AlignLeft;
  bool bold = false;
  bool italic = false;
  double size = 0;  // points; 0 takes the form's size
};

enum class ColumnKind { Auto, Text, Number, Amount, Date };
enum class TotalKind { None, Sum, Count };

struct Column {
  QString caption;     // header of the column; "\n" breaks it
  QString value;       // expression of the cell
  double width = 30;   // millimetres
  Qt::Alignment align = Qt::AlignLeft;  // Auto: numbers right, the rest left
  bool alignSet = false;
  ColumnKind kind = ColumnKind::Auto;
  int decimals = -1;   // numbers: digits after the point; -1 keeps the value's own
  TotalKind total = TotalKind::None;
  bool repeat = false;     // printed on every page of columns (codes, names)
  bool blankZero = false;  // a zero prints as an empty cell
};

struct Group {
  QString by;       // expression; a new group starts when its value changes
  QString header;   // text of the header row, empty for none
  QString footer;   // caption of the totals row, empty for none
  bool newPage = false;  // each group starts on a new page
};

struct PageSetup {
  QPageSize::PageSizeId paper = QPageSize::A4;
  QPageLayout::Orientation orientation = QPageLayout::Portrait;
  QMarginsF margins{20, 10, 10, 10};  // millimetres: left, top, right, bottom
};

struct ReportForm {
  QString name;
  PageSetup page;
  QString font = QStringLiteral("DejaVu Sans");
  double size = 8;          // points
  bool numbers = false;     // a row of column numbers under the captions
  bool grid = true;         // cell borders
  std::vector<BandLine> title;
  std::vector<BandLine> header;
  std::vector<Column> columns;
  std::vector<Group> groups;  // outermost first
  QString summaryCaption;     // caption of the grand totals row, empty for none
  std::vector<BandLine> summary;
  std::vector<BandLine> footer;
};

// Reads a form from its text; `file` names it in the messages. Throws orve::Error.
ReportForm parseForm(const QString& text, const QString& file = QString());
// Reads the form file at a real path.
ReportForm loadForm(const QString& realPath);
// The text of a form, as parseForm reads it back.
QString formText(const ReportForm& form);
// Writes a form file (a new file swapped in).
void saveForm(const ReportForm& form, const QString& realPath);

// The real path of form `name` ("glknd1", "GLKND1.FRX", "ispol\kart"; any extension is taken
// as ".frx") in the stored folder `formsFolder`, found without regard to case; empty when there
// is none or when the name would lead out of the folder.
QString findForm(const QString& formsFolder, const QString& name);

// Lays the report forms the program carries (the ".frx" files under the resource folder
// `resources`) into the real folder `realFolder`, creating it: each form the folder lacks
// (without regard to case) is written under a new name and renamed into place; a form the
// folder holds already is kept as it stands. Returns the file names laid; throws orve::Error
// naming the file when one cannot be written.
QStringList layForms(const QString& realFolder, const QString& resources = QStringLiteral(":/forms"));

// A form over every visible field of a table, for a table without a form of its own: a column
// per field headed by its caption (from `captions` by lower-case field name, else the name),
// `title` above (none when empty) and page numbers below.
ReportForm quickReport(const DbfTable& table, const QString& title = QString(),
                       const std::map<QString, QString>& captions = {});

}  // namespace orve::report
