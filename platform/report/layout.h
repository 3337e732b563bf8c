// Laying a report out into pages: the rows of a table through a form, with groups, totals,
// pages of columns for forms wider than the sheet, and page numbers. The result is a list of
// pages of positioned texts and frames that any paint device (PDF, printer, preview) draws.
//
// Geometry is in device pixels of the target resolution, fonts are sized in pixels, so what was
// measured is what is painted. Amounts stay exact Decimals until the text of a cell is made.
#pragma once

#include <QFont>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/report/evaluator.h"
#include "platform/report/form.h"

class QPainter;

namespace orve {
class DbfTable;
}

namespace orve::report {

// How amount columns are shown: divided by `unit`, rounded exactly to `decimals` (half away from
// zero) and grouped by thousands with `group` (a null QChar: no grouping). The caller that
// prints in thousands says so; the report writer keeps no unit of its own.
struct AmountFormat {
  Decimal unit = Decimal::fromInt(1);
  int decimals = 2;
  QChar group = u' ';
  // The grouping a picture such as "999,999,999.99" shows: its separator, none without one, and
  // blanks for an empty picture.
  static QChar groupOf(const QString& picture);
};

struct RenderOptions {
  Variables vars;                 // the slots' variables: zag, prub, kdr, signatures …
  AmountFormat amounts;           // unit, decimals and grouping of amount columns
  Evaluator evaluator;            // empty: defaultEvaluator()
  std::vector<uint32_t> order;    // record numbers in printing order; empty: record order
  QString filter;                 // condition a row must meet; empty: every row
  int columnPage = -1;            // -1 every page of columns; n only the n-th (0-based)
  std::optional<PageSetup> page;  // paper, orientation and margins instead of the form's
  int copies = 1;                 // for the printer (koekpt)
  // Called as rows are laid out; returning false stops the report.
  std::function<bool(int done, int total)> progress;
};

struct DrawItem {
  QRectF rect;    // in device pixels, from the top left corner of the printable area
  QString text;
  int font = 0;   // index into ReportDocument::fonts()
  int flags = 0;  // Qt alignment and wrap flags
  bool frame = false;
};

struct ReportPage {
  std::vector<DrawItem> items;
  int columnPage = 0;
};

class ReportDocument {
 public:
  // Lays `table` out through `form` for pages of `layout` at `dpi`. Throws orve::Error on a
  // faulty expression or row number; cancelled() tells when the progress hook stopped it.
  static ReportDocument build(const ReportForm& form, DbfTable& table, const RenderOptions& options,
                              const QPageLayout& layout, int dpi);

  int pageCount() const { return static_cast<int>(pages_.size()); }
  int columnPageCount() const { return columnPages_; }
  int rowsPrinted() const { return rows_; }
  bool cancelled() const { return cancelled_; }
  const ReportPage& page(int i) const { return pages_.at(static_cast<size_t>(i)); }
  const std::vector<QFont>& fonts() const { return fonts_; }
  // Draws page i with the painter's origin at the top left corner of the printable area.
  void paint(QPainter& painter, int i) const;

 private:
  friend class Layouter;
  std::vector<ReportPage> pages_;
  std::vector<QFont> fonts_;
  int columnPages_ = 1;
  int rows_ = 0;
  bool cancelled_ = false;
  double pen_ = 1;
  double padX_ = 0;  // space between a cell's frame and its text
  double padY_ = 0;
};

// Takes the clauses a caller appends to a print (`uslprint`, such as "FOR vo = '1'") into the
// options: a FOR clause becomes the row condition, evaluated by the restricted evaluator and
// never run as a command. Empty text changes nothing; any other clause is refused with a message.
void applyClauses(const QString& clauses, RenderOptions& options);

// The form's page setup (or the override) as a page layout.
QPageLayout pageLayout(const ReportForm& form, const RenderOptions& options);

// The columns (indexes into form.columns) of each page of columns for a printable width in mm:
// the repeated columns and as many of the others as fit, in the form's order.
std::vector<std::vector<int>> columnPages(const ReportForm& form, double widthMm);

// The pages of columns of a form printed with these options (page setup included), and the
// value (as a rule a field name) of the first column of page k that is not repeated on every
// page, for asking whether to go on with it; empty when there is no page k.
int columnPageCount(const ReportForm& form, const RenderOptions& options);
QString firstColumnOf(const ReportForm& form, const RenderOptions& options, int k);

// The text of an amount as `format` shows it (by default roubles with two decimals, grouped by
// blanks).
QString formatAmount(const Decimal& amount, const AmountFormat& format = {});
// The text of a value in a cell or a slot: dates as dd.mm.yyyy, texts without trailing blanks.
QString formatValue(const Value& v, int decimals = -1);

}  // namespace orve::report
