// The layout of a report: rows in, pages of positioned texts out.
//
// Order of a sheet: the title (first sheet only), the page header, the row of column captions,
// then group headers, rows, group totals and the grand totals, and the page footer at the
// bottom. A row never splits across sheets; the captions repeat on every sheet. Forms wider
// than the sheet are laid out once per page of columns, each with its own rows and totals.
// Totals are exact sums of the rows' values; an amount is divided by the unit only when shown.
#include "platform/report/layout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QRegularExpression>
#include <algorithm>

#include "platform/core/error.h"
#include "platform/dbf/dbf.h"

namespace orve::report {
namespace {

// The amount text of one format; a unit that is not positive counts as 1, decimals are 0 to 10.
struct AmountText {
  Decimal unit;
  int decimals;
  // A null character here means that no separator is written.
  QChar group;

  explicit AmountText(const AmountFormat& f)
      : unit(f.unit.sign() > 0 ? f.unit : Decimal::fromInt(1)), decimals(std::clamp(f.decimals, 0, 10)), group(f.group) {}

  // The quotient is taken to the same number of decimals as it is shown with. 1234500 with unit
  // 1000, 2 decimals and a blank as separator gives "1 234.50".
  QString text(const Decimal& amount) const { return grouped(amount.divide(unit, decimals).toString(decimals)); }

  // Takes the sign and the fraction off, so that only the integer digits are counted in threes,
  // and puts them back at the end.
  QString grouped(const QString& s) const {
    if (group.isNull()) return s;
    const bool neg = s.startsWith(u'-');
    const QString body = neg ? s.mid(1) : s;
    const qsizetype point = body.indexOf(u'.');
    const QString ip = point < 0 ? body : body.left(point);
    QString out;
    for (qsizetype i = 0; i < ip.size(); ++i) {
      // The separator goes in wherever the digits left to write are a multiple of three: in
      // "1234567" before index 1 (6 left) and index 4 (3 left), giving "1 234 567". i > 0 keeps
      // "123456" from starting with one.
      if (i > 0 && (ip.size() - i) % 3 == 0) out += group;
      out += ip[i];
    }
    if (point >= 0) out += body.mid(point);
    return neg ? u'-' + out : out;
  }
};

// Thrown by collectRows() and layoutColumns() when the progress callback returns false; it unwinds
// the whole layout and build() turns it into a cancelled document.
struct Cancelled {};

}  // namespace

// `decimals` matters for numbers only, and a negative count keeps the number's own digits. Null,
// blobs and invalid dates give an empty text.
QString formatValue(const Value& v, int decimals) {
  switch (v.type()) {
    case ValueType::Null: return QString();
    case ValueType::Text: {
      QString s = v.text();
      // Trailing blanks are cut so that padded text does not count in the width of a cell; leading
      // blanks stay.
      qsizetype n = s.size();
      while (n > 0 && s[n - 1] == u' ') --n;
      s.truncate(n);
      return s;
    }
    case ValueType::Number: return decimals >= 0 ? v.number().toString(decimals) : v.number().toString();
    case ValueType::Date: return v.date().isValid() ? v.date().toString(QStringLiteral("dd.MM.yyyy")) : QString();
    case ValueType::DateTime:
      return v.dateTime().isValid() ? v.dateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm")) : QString();
    case ValueType::Logical: return v.logical() ? QStringLiteral("Да") : QStringLiteral("Нет");
    case ValueType::Blob: return QString();
  }
  return QString();
}

// Looks for the separator before the first point of the picture, a comma winning over a blank:
// "999,999.99" gives a comma, "999999.99" none. The outer blanks are trimmed first, so they are
// not taken for a separator; an empty picture groups with blanks.
QChar AmountFormat::groupOf(const QString& picture) {
  const QString pic = picture.trimmed();
  if (pic.isEmpty()) return u' ';
  const QString intPart = pic.section(u'.', 0, 0);
  return intPart.contains(u',') ? QChar(u',') : intPart.contains(u' ') ? QChar(u' ') : QChar();
}

QString formatAmount(const Decimal& amount, const AmountFormat& format) { return AmountText(format).text(amount); }

// Takes empty clauses or a single "for <condition>", in upper or lower case, and throws on
// anything else. The condition narrows a filter already present instead of replacing it.
void applyClauses(const QString& clauses, RenderOptions& options) {
  const QString c = clauses.trimmed();
  if (c.isEmpty()) return;
  static const QRegularExpression forClause(QStringLiteral("^for\\s+(.+)$"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpressionMatch m = forClause.match(c);
  if (!m.hasMatch()) throw Error(QStringLiteral("Условие печати не распознано: «%1»").arg(c));
  const QString cond = m.captured(1).trimmed();
  // The parentheses keep an .OR. inside either part from binding wrongly: "a=1 .OR. b=2" with "for
  // c=3" becomes "(a=1 .OR. b=2) .AND. (c=3)".
  options.filter = options.filter.trimmed().isEmpty()
                       ? cond
                       : QStringLiteral("(%1) .AND. (%2)").arg(options.filter, cond);
}

// A page setup in the options replaces the form's as a whole: paper, orientation and margins
// together.
QPageLayout pageLayout(const ReportForm& form, const RenderOptions& options) {
  const PageSetup& p = options.page ? *options.page : form.page;
  return QPageLayout(QPageSize(p.paper), p.orientation, p.margins, QPageLayout::Millimeter);
}

// Shares the columns out over sheets; each page is a list of indexes into form.columns. With
// widths 20 (repeat), 60, 60, 60 and a sheet of 150 mm, the first page takes 20+60+60=140 and the
// second 20+60, giving {0,1,2} and {0,3}.
std::vector<std::vector<int>> columnPages(const ReportForm& form, double widthMm) {
  const int n = static_cast<int>(form.columns.size());
  double all = 0, repeated = 0;
  std::vector<int> others;
  for (int i = 0; i < n; ++i) {
    all += form.columns[i].width;
    if (form.columns[i].repeat) repeated += form.columns[i].width;
    else others.push_back(i);
  }
  std::vector<std::vector<int>> pages;
  // The 0.01 mm of slack keeps rounding in the widths from splitting a table that just fits. With
  // nothing but repeated columns the loop below would make no page at all, so they go on one page
  // however wide they are.
  if (all <= widthMm + 0.01 || others.empty()) {
    std::vector<int> every(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) every[static_cast<size_t>(i)] = i;
    pages.push_back(every);
    return pages;
  }
  size_t next = 0;
  while (next < others.size()) {
    // The repeated columns take their room on each page before the others are counted.
    double used = repeated;
    std::vector<bool> take(static_cast<size_t>(n), false);
    // At least one column per page, even one wider than the sheet.
    do {
      used += form.columns[static_cast<size_t>(others[next])].width;
      take[static_cast<size_t>(others[next])] = true;
      ++next;
    } while (next < others.size() &&
             used + form.columns[static_cast<size_t>(others[next])].width <= widthMm + 0.01);
    std::vector<int> page;
    // Going through the form's order, not the order of taking, leaves a repeated column in its own
    // place even when it stands between others.
    for (int i = 0; i < n; ++i)
      if (form.columns[static_cast<size_t>(i)].repeat || take[static_cast<size_t>(i)]) page.push_back(i);
    pages.push_back(page);
  }
  return pages;
}

// Measures the printable width as Layouter does, so the page count here agrees with build() when
// that is given the layout pageLayout() returns for the same form and options.
static std::vector<std::vector<int>> pagesFor(const ReportForm& form, const RenderOptions& options) {
  return columnPages(form, pageLayout(form, options).paintRect(QPageLayout::Millimeter).width());
}

int columnPageCount(const ReportForm& form, const RenderOptions& options) {
  return static_cast<int>(pagesFor(form, options).size());
}

// Gives the value expression of the column that tells page `k` (from 0) apart; empty when `k` is
// out of range.
QString firstColumnOf(const ReportForm& form, const RenderOptions& options, int k) {
  const auto pages = pagesFor(form, options);
  if (k < 0 || k >= static_cast<int>(pages.size())) return QString();
  // Repeated columns are passed over because they stand on each page; with a single page there is
  // nothing to tell apart and the first column will do.
  for (int c : pages[static_cast<size_t>(k)])
    if (!form.columns[static_cast<size_t>(c)].repeat || pages.size() == 1) return form.columns[static_cast<size_t>(c)].value;
  return QString();
}

// Carries one layout from rows to finished pages. The position on the sheet (y_, bottom_, atTop_),
// the current cells and the row in ctx_ are shared by the methods, so their order of calls
// matters: startPage() before anything is placed, finishPage() before the next startPage(). An
// object serves for one run(), which moves the document out.
class Layouter {
 public:
  Layouter(const ReportForm& form, DbfTable& table, const RenderOptions& options, const QPageLayout& layout,
           int dpi)
      : form_(form), table_(table), options_(options), dpi_(dpi), amounts_(options.amounts) {
    padX_ = mm(0.8);
    padY_ = mm(0.4);
    eval_ = options.evaluator ? options.evaluator : defaultEvaluator();
    vars_ = normalized(options.vars);
    const QRectF paint = layout.paintRect(QPageLayout::Millimeter);
    // Kept in millimetres for columnPages(), which compares it with the form's widths; the drawing
    // itself works in pixels.
    widthMm_ = paint.width();
    width_ = mm(paint.width());
    height_ = mm(paint.height());
    ctx_.table = &table_;
    // ctx_ points into this object, so a changed variable is seen by the next eval() without
    // further ado; a copy of the object would still point to the variables of the first.
    ctx_.vars = &vars_;
  }

  // An inch is 25.4 mm, so at 300 dpi 25.4 mm make 300 pixels.
  double mm(double v) const { return v * dpi_ / 25.4; }

  // Returns the index of a font, making it on first use. keys_, metrics_ and doc_.fonts_ grow
  // together and share this index, which the draw items store; adding to one alone would pair
  // texts with the wrong font.
  int font(double size, bool bold, bool italic) {
    if (size <= 0) size = form_.size;
    for (size_t i = 0; i < keys_.size(); ++i)
      if (keys_[i].size == size && keys_[i].bold == bold && keys_[i].italic == italic) return static_cast<int>(i);
    QFont f(form_.font);
    // A pixel size ties the font to the report's dpi instead of the screen's, so measuring and
    // painting agree. A point is 1/72 inch: 8 points at 300 dpi are 33.3, rounded to 33 pixels.
    f.setPixelSize(std::max(1, static_cast<int>(size * dpi_ / 72.0 + 0.5)));
    f.setBold(bold);
    f.setItalic(italic);
    keys_.push_back({size, bold, italic});
    doc_.fonts_.push_back(f);
    metrics_.emplace_back(f);
    return static_cast<int>(doc_.fonts_.size() - 1);
  }

  double textHeight(int f, double w, const QString& text, int flags) const {
    const QFontMetricsF& fm = metrics_[static_cast<size_t>(f)];
    // Most cells hold one short line: measured without laying the text out.
    if (text.isEmpty() || (!text.contains(u'\n') && fm.horizontalAdvance(text) <= w)) return fm.height();
    // The huge height lets the text run as long as it needs, and the width is held to at least 1
    // for cells narrower than their padding.
    const QRectF r = fm.boundingRect(QRectF(0, 0, std::max(1.0, w), 1e9), flags, text);
    return std::max(fm.height(), r.height());
  }

  // Fills the {slots} of a text.
  QString expand(const QString& text) {
    // Doubled braces are tested before single ones, so "{{x}} {_pageno}" on sheet 3 gives "{x} 3".
    // A lone "}" outside a slot is copied as it stands.
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
      const QChar c = text[i];
      if (c == u'{' && i + 1 < text.size() && text[i + 1] == u'{') {
        out += u'{';
        ++i;
      } else if (c == u'}' && i + 1 < text.size() && text[i + 1] == u'}') {
        out += u'}';
        ++i;
      } else if (c == u'{') {
        qsizetype j = i + 1;
        QChar quote;
        // Looks for the closing brace outside quotes: the slot {"}"} ends at its second closing
        // brace. An unclosed quote runs to the end of the text and is reported as an unclosed
        // slot.
        for (; j < text.size(); ++j) {
          const QChar d = text[j];
          if (!quote.isNull()) {
            if (d == quote) quote = QChar();
          } else if (d == u'"' || d == u'\'') {
            quote = d;
          } else if (d == u'}') {
            break;
          }
        }
        if (j >= text.size())
          throw Error(QStringLiteral("В форме отчета не закрыта скобка в тексте «%1»").arg(text));
        out += formatValue(eval(text.mid(i + 1, j - i - 1)));
        i = j;
      } else {
        out += c;
      }
    }
    return out;
  }

  // The expression sees whatever row ctx_.record points to at this moment, so callers set it
  // beforehand.
  Value eval(const QString& expression) { return eval_(expression, ctx_); }

  // Chooses the rows once, then lays them out for each page of columns, in one pass or two, and
  // lastly fills in the footers put off by finishPage().
  ReportDocument run() {
    collectRows();
    const auto pagesOfColumns = columnPages(form_, widthMm_);
    doc_.columnPages_ = static_cast<int>(pagesOfColumns.size());
    if (options_.columnPage >= doc_.columnPages_)
      throw Error(QStringLiteral("В отчете нет страницы колонок %1").arg(options_.columnPage + 1));
    // The page count is known once every sheet is laid out: the footers are filled in then; a
    // title, header or summary that shows it takes a second pass.
    deferFooters_ = mentions(form_.footer);
    const bool needsCount = mentions(form_.title) || mentions(form_.header) || mentions(form_.summary);
    for (int pass = 0; pass < (needsCount ? 2 : 1); ++pass) {
      pending_.clear();
      // Taken before the pages are cleared: 0 in the first pass, the first pass's sheet count in
      // the second.
      vars_[QStringLiteral("_pagecount")] = Value(static_cast<int>(doc_.pages_.size()));
      doc_.pages_.clear();
      doc_.rows_ = 0;
      bool first = true;
      for (int cp = 0; cp < doc_.columnPages_; ++cp) {
        if (options_.columnPage >= 0 && cp != options_.columnPage) continue;
        // A single page of columns asked for is both first and last, so it gets the title and the
        // summary.
        const bool last = options_.columnPage >= 0 || cp == doc_.columnPages_ - 1;
        layoutColumns(pagesOfColumns[static_cast<size_t>(cp)], cp, first, last);
        first = false;
      }
    }
    vars_[QStringLiteral("_pagecount")] = Value(static_cast<int>(doc_.pages_.size()));
    for (PendingFooter& p : pending_) {
      // Each footer is expanded with the row and the sheet number that were current when its sheet
      // ended.
      ctx_.record = p.hasRecord ? &p.record : nullptr;
      vars_[QStringLiteral("_pageno")] = Value(p.page + 1);
      auto& items = doc_.pages_[static_cast<size_t>(p.page)].items;
      // The footer items lie one after another from p.item, in the order of form_.footer, as
      // finishPage() added them.
      for (size_t k = 0; k < form_.footer.size(); ++k) items[p.item + k].text = expand(form_.footer[k].text);
    }
    ctx_.record = nullptr;
    // At least one pixel: 0.15 mm is 1.8 pixels at 300 dpi but 0.6 at 96.
    doc_.pen_ = std::max(1.0, mm(0.15));
    doc_.padX_ = padX_;
    doc_.padY_ = padY_;
    return std::move(doc_);
  }

 private:
  struct FontKey {
    double size;
    bool bold;
    bool italic;
  };
  struct Cell {
    double x, w;
    int col;
  };
  // A footer whose text waits for the page count. It holds a copy of the record, since the rows
  // layoutColumns() reads are its locals and are gone when the footers are filled.
  struct PendingFooter {
    int page = 0;
    size_t item = 0;  // first footer item of the page
    bool hasRecord = false;
    DbfRecord record;
  };

  // A plain search of the text, not of the slots; the name found outside a slot costs an extra
  // pass or a late footer but changes no text.
  static bool mentions(const std::vector<BandLine>& lines) {
    return std::any_of(lines.begin(), lines.end(),
                       [](const BandLine& l) { return l.text.contains(u"_pagecount", Qt::CaseInsensitive); });
  }

  // Fills rows_ with the numbers of the records to print, in printing order, so that the layout
  // can go through them several times without testing the filter again.
  void collectRows() {
    const uint32_t count = table_.recordCount();
    std::vector<uint32_t> order = options_.order;
    // Record numbers start at 1: without a given order, a table of 3 records is taken as 1, 2, 3.
    if (order.empty()) {
      order.resize(count);
      for (uint32_t i = 0; i < count; ++i) order[i] = i + 1;
    }
    rows_.reserve(order.size());
    int done = 0;
    for (uint32_t recno : order) {
      if (recno < 1 || recno > count)
        throw Error(QStringLiteral("Номер записи %1 вне таблицы").arg(recno), table_.path());
      // Choosing the rows of a large table with a condition takes a while too.
      if (options_.progress && ++done % 500 == 0 && !options_.progress(done, static_cast<int>(order.size())))
        throw Cancelled{};
      // Checked before the filter, so a deleted record is neither read nor evaluated.
      if (table_.isDeleted(recno)) continue;
      if (!options_.filter.trimmed().isEmpty()) {
        const DbfRecord rec = table_.read(recno);
        ctx_.record = &rec;
        const Value ok = eval(options_.filter);
        // `rec` ends with this turn of the loop, so the context lets go of it at once.
        ctx_.record = nullptr;
        if (!ok.isLogical())
          throw Error(QStringLiteral("Условие отбора «%1» не дает логического значения").arg(options_.filter));
        if (!ok.logical()) continue;
      }
      rows_.push_back(recno);
    }
  }

  // --- sheets ---

  double footerHeight() {
    double h = 0;
    for (const BandLine& l : form_.footer) h += lineHeight(l);
    // The 2 mm keep the rows clear of the footer. finishPage() leaves them out when it places the
    // lines, which therefore end at the bottom of the printable area.
    return form_.footer.empty() ? 0 : h + mm(2);
  }

  double lineHeight(const BandLine& l) {
    return metrics_[static_cast<size_t>(font(l.size, l.bold, l.italic))].height();
  }

  void placeLines(const std::vector<BandLine>& lines) {
    for (const BandLine& l : lines) {
      const int f = font(l.size, l.bold, l.italic);
      const QString text = expand(l.text);
      const int flags = static_cast<int>(l.align) | Qt::AlignTop | Qt::TextWordWrap;
      const double h = textHeight(f, bandWidth_, text, flags);
      // While atTop_ is set no line opens a new sheet. startPage() relies on this: a title or
      // header higher than the sheet would otherwise call startPage() again without end.
      if (y_ + h > bottom_ && !atTop_) {
        finishPage();
        startPage(false);
      }
      add(QRectF(0, y_, bandWidth_, h), text, f, flags, false);
      y_ += h;
    }
  }

  // Adds to the last sheet, so startPage() must have run. `frame` makes paint() draw the border
  // and inset the text by the padding.
  void add(const QRectF& r, const QString& text, int f, int flags, bool frame) {
    doc_.pages_.back().items.push_back({r, text, f, flags, frame});
  }

  // The sheet and its number come first, because the title, header and captions are added to that
  // sheet and may show _pageno. The title is left out on later sheets.
  void startPage(bool withTitle) {
    doc_.pages_.emplace_back();
    doc_.pages_.back().columnPage = columnPage_;
    vars_[QStringLiteral("_pageno")] = Value(static_cast<int>(doc_.pages_.size()));
    y_ = 0;
    // Rows may go down to here; the footer's room is set aside before anything is placed.
    bottom_ = height_ - footerHeight();
    atTop_ = true;
    if (withTitle && !form_.title.empty()) {
      placeLines(form_.title);
      y_ += mm(2);
    }
    if (!form_.header.empty()) {
      placeLines(form_.header);
      y_ += mm(1);
    }
    placeCaptions();
    // The sheet has no row yet, so the first one is placed even if it is too high, instead of
    // leaving an empty sheet behind.
    atTop_ = true;
  }

  // Puts the footer on the current sheet and opens no new one. Its slots take the row in ctx_ at
  // the time of the call.
  void finishPage() {
    if (form_.footer.empty()) return;
    double h = 0;
    for (const BandLine& l : form_.footer) h += lineHeight(l);
    y_ = height_ - h;
    if (deferFooters_) {
      PendingFooter p;
      p.page = static_cast<int>(doc_.pages_.size()) - 1;
      // Noted before the footer's items are added, so it is the index of the first of them.
      p.item = doc_.pages_.back().items.size();
      p.hasRecord = ctx_.record != nullptr;
      if (p.hasRecord) p.record = *ctx_.record;
      pending_.push_back(std::move(p));
    }
    for (const BandLine& l : form_.footer) {
      const int f = font(l.size, l.bold, l.italic);
      const double lh = lineHeight(l);
      // A deferred line gets its place and font now and its text in run(). Footer lines do not
      // wrap, which is why one line's height is enough in footerHeight().
      add(QRectF(0, y_, bandWidth_, lh), deferFooters_ ? QString() : expand(l.text), f,
          static_cast<int>(l.align) | Qt::AlignTop, false);
      y_ += lh;
    }
  }

  void placeCaptions() {
    const int f = font(0, false, false);
    std::vector<int> flags;
    double h = 0;
    // A caption may name a report variable in a {slot}, as the lines of the bands do.
    QStringList captions;
    for (const Cell& c : cells_) {
      captions << expand(form_.columns[static_cast<size_t>(c.col)].caption);
      const QString& caption = captions.back();
      // Each caption gets its own wrapping, but all the cells take the height of the tallest so
      // that their frames line up.
      flags.push_back(wrapFlags(f, c.w - 2 * padX_, caption, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap));
      h = std::max(h, textHeight(f, c.w - 2 * padX_, caption, flags.back()));
    }
    h += 2 * padY_;
    for (size_t i = 0; i < cells_.size(); ++i) add(QRectF(cells_[i].x, y_, cells_[i].w, h), captions[qsizetype(i)], f, flags[i], true);
    y_ += h;
    if (form_.numbers) {
      const double nh = metrics_[static_cast<size_t>(f)].height() + 2 * padY_;
      // The numbers follow the form, not the sheet: a page made of columns 0 and 3 shows 1 and 4.
      for (const Cell& c : cells_)
        add(QRectF(c.x, y_, c.w, nh), QString::number(c.col + 1), f, Qt::AlignCenter, true);
      y_ += nh;
    }
  }

  // Places a row of cells; a row that does not fit opens a new sheet first.
  // A number is never wrapped or cut: a smaller type when it is too wide for its cell, and
  // asterisks, as the platform prints them, when even that does not fit.
  int fitNumber(int f, double w, QString& text) {
    if (metrics_[static_cast<size_t>(f)].horizontalAdvance(text) <= w) return f;
    // A copy, because font() below may add to keys_ and move its elements.
    const FontKey key = keys_[static_cast<size_t>(f)];
    // Goes down by half points to 60% of the size, but not below 4 points: from 8 points it tries
    // 7.5 to 5, as 4.5 is under the limit of 4.8.
    for (double s = key.size - 0.5; s >= std::max(4.0, key.size * 0.6); s -= 0.5) {
      const int g = font(s, key.bold, key.italic);
      if (metrics_[static_cast<size_t>(g)].horizontalAdvance(text) <= w) return g;
    }
    // Replaces the caller's text with as many asterisks as fit in the first font, at least one.
    text.fill(u'*', std::max<qsizetype>(1, static_cast<qsizetype>(w / metrics_[static_cast<size_t>(f)].horizontalAdvance(u'*'))));
    return f;
  }

  // A word longer than its cell (a code without blanks) is broken where the cell ends.
  int wrapFlags(int f, double w, const QString& text, int flags) const {
    const QFontMetricsF& fm = metrics_[static_cast<size_t>(f)];
    if (fm.horizontalAdvance(text) <= w) return flags;
    // One word that is too wide is enough to let the whole text break at any character; otherwise
    // lines break between words.
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
      if (fm.horizontalAdvance(word) > w) return (flags & ~Qt::TextWordWrap) | Qt::TextWrapAnywhere;
    return flags;
  }

  // Places a row of cells; a row that does not fit opens a new sheet first.
  void placeRow(std::vector<QString> texts, std::vector<int> flags, int f) {
    // Each cell has its own font, since fitNumber() may shrink one number and leave its neighbours
    // alone.
    std::vector<int> fonts(cells_.size(), f);
    double h = 0;
    for (size_t i = 0; i < cells_.size(); ++i) {
      const double w = cells_[i].w - 2 * padX_;
      // The wrap flag tells texts from numbers here: cellFlags() leaves it off for numbers and
      // amounts, and those go to fitNumber() instead.
      if (flags[i] & Qt::TextWordWrap) flags[i] = wrapFlags(f, w, texts[i], flags[i]);
      else fonts[i] = fitNumber(f, w, texts[i]);
      h = std::max(h, textHeight(fonts[i], w, texts[i], flags[i]));
    }
    h += 2 * padY_;
    // The height of the whole row is known by now, so it moves to the next sheet undivided.
    if (y_ + h > bottom_ && !atTop_) {
      finishPage();
      startPage(false);
    }
    for (size_t i = 0; i < cells_.size(); ++i)
      add(QRectF(cells_[i].x, y_, cells_[i].w, h), texts[i], fonts[i], flags[i], form_.grid);
    y_ += h;
    atTop_ = false;
  }

  // A row of one text over the whole width of the table; `keep` more pixels must fit below it
  // (a group's header does not stay alone at the foot of a sheet).
  void placeSpan(const QString& text, int f, double keep = 0) {
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
    const double h = textHeight(f, tableWidth_ - 2 * padX_, text, flags) + 2 * padY_;
    if (y_ + h + keep > bottom_ && !atTop_) {
      finishPage();
      startPage(false);
    }
    add(QRectF(0, y_, tableWidth_, h), text, f, flags, form_.grid);
    y_ += h;
    atTop_ = false;
  }

  // --- cells ---

  ColumnKind kindOf(const Column& c, const Value& v) const {
    // An Auto column is judged value by value, so its cells may differ in kind from row to row.
    if (c.kind != ColumnKind::Auto) return c.kind;
    if (v.isNumber()) return ColumnKind::Number;
    if (v.isDate()) return ColumnKind::Date;
    return ColumnKind::Text;
  }

  int cellFlags(const Column& c, ColumnKind kind) const {
    Qt::Alignment a = c.align;
    // An alignment the form sets wins; otherwise numbers go right, dates to the centre and the
    // rest left.
    if (!c.alignSet) a = (kind == ColumnKind::Number || kind == ColumnKind::Amount) ? Qt::AlignRight
                         : kind == ColumnKind::Date ? Qt::AlignHCenter : Qt::AlignLeft;
    const bool number = kind == ColumnKind::Number || kind == ColumnKind::Amount;
    return static_cast<int>(a) | Qt::AlignTop | (number ? 0 : Qt::TextWordWrap);
  }

  QString cellText(const Column& c, ColumnKind kind, const Value& v) const {
    if ((kind == ColumnKind::Amount || kind == ColumnKind::Number) && (v.isNumber() || v.isNull())) {
      if (v.isNull()) return QString();
      const Decimal d = v.number();
      // Tests the value itself, before the unit is applied: 4 with unit 1000 and no decimals is
      // not blanked, though it shows as 0.
      if (c.blankZero && d.isZero()) return QString();
      if (kind == ColumnKind::Amount) return amounts_.text(d);
      return c.decimals >= 0 ? d.toString(c.decimals) : d.toString();
    }
    if (kind == ColumnKind::Amount && v.isText()) {
      // An amount column fed with text: shown as it stands.
      return formatValue(v);
    }
    return formatValue(v, c.decimals);
  }

  // A count ignores the column's kind and decimals. A sum gets the column's unit or decimals here,
  // after adding up the values as they were read.
  QString totalText(const Column& c, const Decimal& sum, int count) const {
    if (c.total == TotalKind::Count) return QString::number(count);
    if (c.blankZero && sum.isZero()) return QString();
    if (c.kind == ColumnKind::Amount) return amounts_.text(sum);
    return c.decimals >= 0 ? sum.toString(c.decimals) : sum.toString();
  }

  struct Totals {
    // Indexed by the form's columns, not by the cells of the sheet; columns without a sum stay at
    // zero.
    std::vector<Decimal> sums;
    int count = 0;
  };

  void placeTotals(const QString& caption, const Totals& t, int f) {
    // The caption spans the columns before the first total; when a total comes first the
    // caption takes a row of its own.
    size_t lead = 0;
    while (lead < cells_.size() && form_.columns[static_cast<size_t>(cells_[lead].col)].total == TotalKind::None) ++lead;
    if (lead == 0 && !caption.isEmpty()) placeSpan(caption, f);
    std::vector<QString> texts;
    std::vector<int> flags;
    std::vector<Cell> saved = cells_;
    std::vector<Cell> merged;
    if (lead > 0) {
      // Runs from the left edge of the first cell to the right edge of the last one before a
      // total: cells of 50 and 70 pixels make a caption of 120. With no total on this page of
      // columns it covers the whole table.
      merged.push_back({cells_[0].x, cells_[lead - 1].x + cells_[lead - 1].w - cells_[0].x, -1});
      texts.push_back(caption);
      flags.push_back(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
    }
    for (size_t i = lead; i < cells_.size(); ++i) {
      const int col = cells_[i].col;
      const Column& c = form_.columns[static_cast<size_t>(col)];
      merged.push_back(cells_[i]);
      texts.push_back(c.total == TotalKind::None ? QString() : totalText(c, t.sums[static_cast<size_t>(col)], t.count));
      // There is no single value to judge an Auto column by, so its total is laid out as a number.
      flags.push_back(cellFlags(c, c.kind == ColumnKind::Auto ? ColumnKind::Number : c.kind));
    }
    cells_ = merged;
    placeRow(texts, flags, f);
    cells_ = saved;
  }

  // The count goes up for each row, also where values are null; sums pass over nulls and throw on
  // anything else that is not a number.
  void accumulate(Totals& t, const std::vector<Value>& values) {
    ++t.count;
    for (size_t i = 0; i < form_.columns.size(); ++i)
      if (form_.columns[i].total == TotalKind::Sum && !values[i].isNull()) {
        if (!values[i].isNumber())
          throw Error(QStringLiteral("Итог по колонке «%1»: значение не число").arg(form_.columns[i].value));
        t.sums[i] += values[i].number();
      }
  }

  // Lays out all the rows for one page of columns, starting its own sheets, groups and totals.
  // `first` brings the title, `last` the closing lines of the summary.
  void layoutColumns(const std::vector<int>& cols, int cp, bool first, bool last) {
    columnPage_ = cp;
    cells_.clear();
    double x = 0;
    for (int c : cols) {
      const double w = mm(form_.columns[static_cast<size_t>(c)].width);
      cells_.push_back({x, w, c});
      x += w;
    }
    tableWidth_ = x;
    // Bands follow the table but keep to between half and the whole printable width: with 2000
    // pixels, a table of 600 gives 1000, one of 1500 gives 1500 and one of 2600 gives 2000.
    bandWidth_ = std::clamp(tableWidth_, width_ * 0.5, width_);

    const size_t ncol = form_.columns.size();
    const size_t ngroups = form_.groups.size();
    // The sums are sized for all columns at once, as accumulate() and placeTotals() index them
    // without a check.
    auto blank = [&] { return Totals{std::vector<Decimal>(ncol), 0}; };
    Totals grand = blank();
    std::vector<Totals> groupTotals(ngroups, blank());
    std::vector<Value> keys(ngroups);

    ctx_.record = nullptr;
    DbfRecord firstRec;
    // The title, header and captions of the first sheet take their slots from the first row; in an
    // empty report the record stays null.
    if (!rows_.empty()) {
      firstRec = table_.read(rows_.front());
      ctx_.record = &firstRec;
    }
    vars_[QStringLiteral("_count")] = Value(0);
    startPage(first);

    const int normal = font(0, false, false);
    const int bold = font(0, true, false);
    DbfRecord prev;
    std::vector<Value> values(ncol);
    std::vector<QString> texts(cells_.size());
    std::vector<int> flags(cells_.size());
    auto closeGroups = [&](size_t from) {
      // Counts down from the innermost group to `from`: with three groups and from = 1 it closes
      // 2, then 1. Totals are cleared whether or not the group prints a footer.
      for (size_t g = ngroups; g-- > from;) {
        if (!form_.groups[g].footer.isEmpty()) {
          // While a group's footer is expanded, _count is the number of rows in that group.
          vars_[QStringLiteral("_count")] = Value(groupTotals[g].count);
          placeTotals(expand(form_.groups[g].footer), groupTotals[g], bold);
        }
        groupTotals[g] = blank();
      }
    };
    std::vector<bool> shown(ncol, false);
    for (const Cell& cell : cells_) shown[static_cast<size_t>(cell.col)] = true;
    const int total = static_cast<int>(rows_.size());
    for (int r = 0; r < total; ++r) {
      DbfRecord rec = table_.read(rows_[static_cast<size_t>(r)]);
      ctx_.record = &rec;
      // ngroups stands for "no group changed"; otherwise `changed` is the outermost level whose
      // key differs, and the levels inside it restart too, even when their own keys are the same.
      size_t changed = ngroups;
      std::vector<Value> now(ngroups);
      for (size_t g = 0; g < ngroups; ++g) {
        now[g] = eval(form_.groups[g].by);
        if (changed == ngroups && (r == 0 || !(now[g] == keys[g]) || now[g].type() != keys[g].type())) changed = g;
      }
      if (r > 0 && changed < ngroups) {
        // The closing footers describe the group that has ended, so their slots read its last row;
        // then the new row is put back for the headers.
        ctx_.record = &prev;
        closeGroups(changed);
        ctx_.record = &rec;
      }
      for (size_t g = changed; g < ngroups; ++g) {
        keys[g] = now[g];
        // On a fresh sheet no further break is made, so the first group, or an inner group right
        // after an outer one, leaves no empty sheet.
        if (form_.groups[g].newPage && !atTop_) {
          finishPage();
          startPage(false);
        }
        // The header asks for the height of one single-line row below it.
        if (!form_.groups[g].header.isEmpty())
          placeSpan(expand(form_.groups[g].header), bold, metrics_[static_cast<size_t>(normal)].height() + 2 * padY_);
      }
      for (size_t i = 0; i < ncol; ++i) values[i] = Value();
      for (size_t i = 0; i < ncol; ++i) {
        const Column& c = form_.columns[i];
        // Columns on other sheets are evaluated only when they are summed, since accumulate() goes
        // through all the columns of the form.
        if (shown[i] || c.total == TotalKind::Sum) values[i] = eval(c.value);
      }
      for (size_t k = 0; k < cells_.size(); ++k) {
        const Column& c = form_.columns[static_cast<size_t>(cells_[k].col)];
        const Value& v = values[static_cast<size_t>(cells_[k].col)];
        const ColumnKind kind = kindOf(c, v);
        texts[k] = cellText(c, kind, v);
        flags[k] = cellFlags(c, kind);
      }
      placeRow(texts, flags, normal);
      accumulate(grand, values);
      for (Totals& t : groupTotals) accumulate(t, values);
      // Kept for closing the groups, which happens once the next row has been read or the rows
      // have run out.
      prev = rec;
      ++doc_.rows_;
      // Reports at rows 1, 201, 401 and so on and at the last one, beginning again for each page
      // of columns and each pass.
      if (options_.progress && (r % 200 == 0 || r == total - 1) && !options_.progress(r + 1, total)) {
        throw Cancelled{};
      }
    }
    // The groups still open end with the last row; without rows none was opened.
    if (total > 0) {
      ctx_.record = &prev;
      closeGroups(0);
    }
    vars_[QStringLiteral("_count")] = Value(grand.count);
    // The grand totals row appears on each page of columns, while the closing lines wait for the
    // last.
    if (!form_.summaryCaption.isEmpty()) placeTotals(expand(form_.summaryCaption), grand, bold);
    if (last && !form_.summary.empty()) {
      y_ += mm(3);
      placeLines(form_.summary);
    }
    finishPage();
    // The records it could point to are locals of this method.
    ctx_.record = nullptr;
  }

  // The form, table and options are held by reference and must outlive the layout.
  const ReportForm& form_;
  DbfTable& table_;
  const RenderOptions& options_;
  int dpi_;
  AmountText amounts_;
  Evaluator eval_;
  Variables vars_;
  EvalContext ctx_;
  ReportDocument doc_;
  std::vector<FontKey> keys_;
  std::vector<QFontMetricsF> metrics_;
  std::vector<uint32_t> rows_;
  std::vector<Cell> cells_;
  // Pixels, apart from widthMm_; y_ is where the next item goes, measured from the top of the
  // printable area.
  double widthMm_ = 0, width_ = 0, height_ = 0, bottom_ = 0, y_ = 0;
  double tableWidth_ = 0, bandWidth_ = 0, padX_ = 0, padY_ = 0;
  int columnPage_ = 0;
  bool atTop_ = true;
  bool deferFooters_ = false;
  std::vector<PendingFooter> pending_;
};

ReportDocument ReportDocument::build(const ReportForm& form, DbfTable& table, const RenderOptions& options,
                                     const QPageLayout& layout, int dpi) {
  // Only a cancellation is caught here; an orve::Error from the form, a filter or a row reaches
  // the caller. A cancelled layout gives a document without pages, not the sheets done so far.
  Layouter l(form, table, options, layout, dpi);
  try {
    return l.run();
  } catch (const Cancelled&) {
    ReportDocument stopped;
    stopped.cancelled_ = true;
    return stopped;
  }
}

// Rectangles, padding and fonts are in pixels of the dpi given to build(), so the painter's
// coordinates have to match it.
void ReportDocument::paint(QPainter& painter, int i) const {
  const ReportPage& p = page(i);
  QPen pen(Qt::black);
  pen.setWidthF(pen_);
  painter.setPen(pen);
  for (const DrawItem& item : p.items) {
    // The border comes before the test for empty text, so empty cells keep their frame.
    if (item.frame) painter.drawRect(item.rect);
    if (item.text.isEmpty()) continue;
    painter.setFont(fonts_[static_cast<size_t>(item.font)]);
    // The same padding was taken off when the text was measured, so it wraps here as it did then.
    const QRectF r = item.frame ? item.rect.adjusted(padX_, padY_, -padX_, -padY_) : item.rect;
    painter.drawText(r, item.flags, item.text);
  }
}

}  // namespace orve::report
