/*
 * Keeps a workbook in memory as sheets of sparse cells and changes it as a spreadsheet does. Rows
 * are sorted by number and cells by column, so reading is a binary search, while writing goes
 * through Sheet::at, which makes what is missing. Cells hold the number of a format in the
 * workbook's style pool. Moving rows or columns first renumbers the stored entries and then runs
 * applyShift, which carries merges, pictures, print titles, formulas and defined names along.
 * Sheets point back to their workbook, so moving a Workbook has to repoint them.
 */
#include "platform/xlsx/workbook.h"

#include "platform/xlsx/io.h"

#include <QFile>
#include <algorithm>
#include <stdexcept>

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/xlsx/numbers.h"

namespace orve::xlsx {

// ---- images ---------------------------------------------------------------------------------

ImageInfo imageInfo(const QByteArray& d) {
  // Bytes past the end read as 0, so a cut-off header cannot make the helpers below run over the
  // data.
  auto u8 = [&](int i) { return i < d.size() ? uint8_t(d[i]) : 0u; };
  auto be16 = [&](int i) { return int(u8(i) << 8 | u8(i + 1)); };
  auto be32 = [&](int i) { return int(u8(i) << 24 | u8(i + 1) << 16 | u8(i + 2) << 8 | u8(i + 3)); };
  auto le16 = [&](int i) { return int(u8(i) | u8(i + 1) << 8); };
  auto le32 = [&](int i) { return int(u8(i) | u8(i + 1) << 8 | u8(i + 2) << 16 | u8(i + 3) << 24); };
  ImageInfo info;
  if (d.startsWith("\x89PNG\r\n\x1a\n") && d.size() >= 24) {
    // The size stands in PNG's first chunk, big-endian at offsets 16 and 20. GIF and BMP below
    // store theirs little-endian.
    info = {QStringLiteral("png"), be32(16), be32(20)};
  } else if ((d.startsWith("GIF87a") || d.startsWith("GIF89a")) && d.size() >= 10) {
    info = {QStringLiteral("gif"), le16(6), le16(8)};
  } else if (d.startsWith("BM") && d.size() >= 26) {
    // A BMP stored from the top row down has a negative height, so the sign is dropped.
    info = {QStringLiteral("bmp"), le32(18), std::abs(le32(22))};
  } else if (d.size() > 4 && u8(0) == 0xFF && u8(1) == 0xD8) {
    int i = 2;
    while (i + 9 < d.size()) {
      if (u8(i) != 0xFF) { ++i; continue; }
      int marker = u8(i + 1);
      if (marker == 0xFF) { ++i; continue; }
      int len = be16(i + 2);
      // Markers C0 to CF are JPEG frame headers, which hold the size, apart from C4, C8 and CC,
      // which lie in the same range and mean other things.
      bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
      if (sof) {
        // The frame header gives the height before the width, hence the later offset for the
        // width.
        info = {QStringLiteral("jpeg"), be16(i + 7), be16(i + 5)};
        break;
      }
      // The length counts its own two bytes, so a smaller one is damage and ends the search. A
      // segment at 2 with length 16 leads to the next marker at 2 + 2 + 16 = 20.
      if (len < 2) break;
      i += 2 + len;
    }
  }
  // A format is returned just together with a positive size; addPicture takes an empty format as
  // "not a picture". A JPEG without a frame header ends here too.
  if (info.width <= 0 || info.height <= 0) return ImageInfo{};
  return info;
}

// ---- search patterns ------------------------------------------------------------------------

namespace {

bool globMatch(const QString& p, int pi, const QString& t, int ti) {
  // iterative matcher with one star back-track point
  int star = -1, mark = 0;
  // "a*c" on "abcc": the star first takes nothing, then "b". The "c" matches but text is left
  // over, so the star takes "bc" and the last "c" ends the match.
  while (ti < t.size()) {
    if (pi < p.size()) {
      QChar c = p[pi];
      if (c == QLatin1Char('*')) {
        // A later star replaces an earlier one. There is no need to go back further, since the
        // text before the later star has already been matched.
        star = ++pi;
        mark = ti;
        continue;
      }
      // "~" makes the next pattern character literal, so "~*" matches a star in the text. It uses
      // up two pattern characters for one of the text; on a mismatch the star, if there was one,
      // gets another try.
      if (c == QLatin1Char('~') && pi + 1 < p.size()) {
        if (p[pi + 1] == t[ti]) {
          pi += 2;
          ++ti;
          continue;
        }
      } else if (c == QLatin1Char('?') || c == t[ti]) {
        ++pi;
        ++ti;
        continue;
      }
    }
    if (star >= 0) {
      pi = star;
      // Each return to the star lets it take one more character, so mark only grows and the loop
      // ends.
      ti = ++mark;
      continue;
    }
    return false;
  }
  while (pi < p.size() && p[pi] == QLatin1Char('*')) ++pi;
  // The text is used up here, so the match holds if nothing but stars was left of the pattern.
  return pi == p.size();
}

}  // namespace

bool matchPattern(const QString& pattern, const QString& text, bool wholeCell, bool matchCase) {
  QString p = matchCase ? pattern : lowerText(pattern);
  QString t = matchCase ? text : lowerText(text);
  // A search inside a cell is the same match with a star on either side: "bc" becomes "*bc*" and
  // is found in "abcd".
  if (!wholeCell) p = QLatin1Char('*') + p + QLatin1Char('*');
  return globMatch(p, 0, t, 0);
}

// ---- Sheet: cells ---------------------------------------------------------------------------

namespace {
const Cell kEmptyCell{};

// The text that searches and typedText see. It does not look at the cell's number format, so a
// date reads dd.MM.yyyy however the cell shows it; a null date gives an empty string.
QString valueText(const Value& v) {
  switch (v.type()) {
    case ValueType::Number:
      return numberText(v.number());
    case ValueType::Date:
      return v.date().isNull() ? QString() : v.date().toString(QStringLiteral("dd.MM.yyyy"));
    case ValueType::DateTime:
      return v.dateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    case ValueType::Logical:
      return v.logical() ? QStringLiteral("ИСТИНА") : QStringLiteral("ЛОЖЬ");
    case ValueType::Null:
      return QString();
    default:
      return v.text();
  }
}
}  // namespace

// ---- cells ---------------------------------------------------------------------------------

static_assert(sizeof(RowCells::Entry) <= Held::cell, "a plain cell and its column take what a read counts for them");

namespace {
// The accessors return references, so a cell without an extra block needs something that outlives
// the call to refer to.
const QString kNoText;
const std::vector<RichRun> kNoRuns;
}  // namespace

const QString& Cell::formula() const { return extra_ ? extra_->formula : kNoText; }

const QString& Cell::error() const { return extra_ && extra_->rare ? extra_->rare->error : kNoText; }

const std::vector<RichRun>& Cell::rich() const { return extra_ && extra_->rare ? extra_->rare->rich : kNoRuns; }

Cell::Extra& Cell::extra() {
  if (!extra_) extra_ = new Extra;
  return *extra_;  // detaches a block shared with other cells
}

// Both blocks are made on demand and detached, so a write does not reach cells that share them.
// The setters call dropIfEmpty afterwards to give back a block that holds nothing.
Cell::Rare& Cell::rare() {
  Extra& x = extra();
  if (!x.rare) x.rare = new Rare;
  return *x.rare;
}

void Cell::dropIfEmpty() {
  if (!extra_) return;
  // constData() looks without detaching; a plain arrow would copy a shared block just to inspect
  // it. The rare block is dropped first, because the outer one may go when it has neither a
  // formula nor a rare block.
  const Rare* r = extra_.constData()->rare.constData();
  if (r && r->error.isEmpty() && r->rich.empty()) extra_->rare.reset();
  if (extra_.constData()->formula.isEmpty() && !extra_.constData()->rare) extra_.reset();
}

void Cell::setFormula(const QString& text) {
  // Clearing what is not there must not allocate a block. setError and setRich begin with the same
  // kind of test.
  if (text.isEmpty() && !extra_) return;
  extra().formula = text;
  dropIfEmpty();
}

void Cell::setError(const QString& text) {
  if (text.isEmpty() && error().isEmpty()) return;
  rare().error = text;
  dropIfEmpty();
}

void Cell::setRich(std::vector<RichRun> runs) {
  if (runs.empty() && rich().empty()) return;
  rare().rich = std::move(runs);
  dropIfEmpty();
}

// The style is left alone: a cleared cell keeps its format.
void Cell::clearContents() {
  value = Value();
  extra_.reset();
}

// ---- sparse rows ----------------------------------------------------------------------------

const Cell* RowCells::find(int col) const {
  // Relies on entries sorted by column without duplicates, an order that get and shiftColumns
  // keep.
  auto it = std::lower_bound(e_.begin(), e_.end(), col, [](const Entry& e, int c) { return e.col < c; });
  return it != e_.end() && it->col == col ? &it->cell : nullptr;
}

Cell* RowCells::find(int col) { return const_cast<Cell*>(std::as_const(*this).find(col)); }

// The style is used for a new cell; an existing one keeps its own. Inserting can move the entries,
// so the reference must not be used after another cell is added to the row.
Cell& RowCells::get(int col, uint32_t style) {
  // cells are mostly written left to right: the end is the usual place
  if (e_.empty() || e_.back().col < col) {
    e_.emplace_back().col = col;
    e_.back().cell.style = style;
    return e_.back().cell;
  }
  auto it = std::lower_bound(e_.begin(), e_.end(), col, [](const Entry& e, int c) { return e.col < c; });
  if (it != e_.end() && it->col == col) return it->cell;
  it = e_.emplace(it);
  it->col = col;
  it->cell.style = style;
  return it->cell;
}

void RowCells::shiftColumns(int at, int count) {
  if (count < 0) {
    // With at 3 and count -2 the end is 5: columns 3 and 4 go and column 5 becomes 3. The removal
    // has to come before the renumbering, or two entries could get the same column.
    int end = at - count;  // first column after the removed ones
    e_.erase(std::remove_if(e_.begin(), e_.end(), [&](const Entry& e) { return e.col >= at && e.col < end; }), e_.end());
  }
  for (Entry& e : e_)
    if (e.col >= at) e.col += count;
  // columns pushed past the sheet's last one fall off, as in the spreadsheet
  while (!e_.empty() && e_.back().col > kMaxColumns) e_.pop_back();
}

// ---- cells ----------------------------------------------------------------------------------

std::vector<Sheet::RowEntry>::const_iterator Sheet::rowFrom(int r) const {
  return std::lower_bound(rows_.begin(), rows_.end(), r, [](const RowEntry& e, int n) { return e.no < n; });
}

std::vector<Sheet::RowEntry>::iterator Sheet::rowFrom(int r) {
  return std::lower_bound(rows_.begin(), rows_.end(), r, [](const RowEntry& e, int n) { return e.no < n; });
}

const Sheet::Row* Sheet::row(int r) const {
  auto it = rowFrom(r);
  return it != rows_.end() && it->no == r ? &it->row : nullptr;
}

const Cell* Sheet::cell(int row, int col) const {
  if (col < 1) return nullptr;
  const Row* r = this->row(row);
  return r ? r->cells.find(col) : nullptr;
}

// Makes the row if it is missing. The reference leads into the rows_ vector, so it must not be
// used after another row is added or removed.
Sheet::Row& Sheet::rowAt(int r) {
  if (r < 1 || r > kMaxRows) throw std::out_of_range("row");
  // rows are mostly made top to bottom: the end is the usual place
  if (rows_.empty() || rows_.back().no < r) return rows_.emplace_back(RowEntry{r, Row{}}).row;
  // The last row's number is at least r at this point, so the search cannot reach the end and the
  // result may be read unchecked.
  auto it = rowFrom(r);
  if (it->no == r) return it->row;
  return rows_.insert(it, RowEntry{r, Row{}})->row;
}

Sheet::Column& Sheet::columnAt(int c) {
  if (c < 1 || c > kMaxColumns) throw std::out_of_range("column");
  // Columns are stored densely, unlike rows: asking for column 5 first also makes columns 1 to 4
  // with default settings.
  if (c > int(cols_.size())) cols_.resize(c);
  return cols_[c - 1];
}

Cell& Sheet::at(int row, int col) {
  // Checked before rowAt, so that a bad column does not leave an empty row behind.
  if (col < 1 || col > kMaxColumns) throw std::out_of_range("column");
  Row& r = rowAt(row);
  // a new cell takes its column's format, as a cell typed into a formatted column does
  return r.cells.get(col, col <= int(cols_.size()) ? cols_[col - 1].style : 0);
}

Value Sheet::value(int row, int col) const {
  const Cell* c = cell(row, col);
  return c ? c->value : Value();
}

void Sheet::setValue(int row, int col, const Value& v) {
  Cell& c = at(row, col);
  // Cleared first, so that no formula, error or rich text of the old contents stays beside the new
  // value.
  c.clearContents();
  c.value = v;
}

QString Sheet::error(int row, int col) const {
  const Cell* c = cell(row, col);
  return c ? c->error() : QString();
}

void Sheet::setError(int row, int col, const QString& error) {
  Cell& c = at(row, col);
  // The formula is kept, so an error can be the result of a formula; the value and the rich text
  // go.
  c.value = Value();
  c.setRich({});
  c.setError(error);
}

QString Sheet::formula(int row, int col) const {
  const Cell* c = cell(row, col);
  return c ? c->formula() : QString();
}

void Sheet::setFormula(int row, int col, const QString& f, const Value& cached) {
  Cell& c = at(row, col);
  c.clearContents();
  // Stored without the leading "=", which typedText puts back: "=A1+1" is kept as "A1+1".
  c.setFormula(f.startsWith(QLatin1Char('=')) ? f.mid(1) : f);
  c.value = cached;
}

void Sheet::setRichText(int row, int col, const std::vector<RichRun>& runs) {
  Cell& c = at(row, col);
  QString all;
  for (const RichRun& r : runs) all += r.text;
  c.clearContents();
  c.value = all;
  c.setRich(runs);
}

QString Sheet::typedText(int row, int col) const {
  const Cell* c = cell(row, col);
  if (!c) return QString();
  // A formula wins over its error or its value, because it is what was typed into the cell.
  if (!c->formula().isEmpty()) return QLatin1Char('=') + c->formula();
  if (c->isError()) return c->error();
  return valueText(c->value);
}

void Sheet::clearContents(int row, int col) {
  // at() would create the missing cell, so clearing an empty place is stopped here.
  if (!cell(row, col)) return;
  at(row, col).clearContents();
}

void Sheet::clearContents(const Range& r) {
  // The bound by rowCount() spares a range of whole columns the walk down to the sheet's last row.
  for (int row = r.first.row; row <= std::min(r.last.row, rowCount()); ++row)
    for (int col = r.first.col; col <= r.last.col; ++col) clearContents(row, col);
}

// Answers for a missing cell with the format at() would give it: that of its column, or 0. The two
// must agree, because modifyStyle reads the format here and then makes the cell.
uint32_t Sheet::styleId(int row, int col) const {
  if (const Cell* c = cell(row, col)) return c->style;
  if (col >= 1 && col <= int(cols_.size())) return cols_[col - 1].style;
  return 0;
}

const CellStyle& Sheet::style(int row, int col) const { return book_->styles().get(styleId(row, col)); }

void Sheet::setStyle(int row, int col, const CellStyle& s) { at(row, col).style = book_->styles().intern(s); }
void Sheet::setStyleId(int row, int col, uint32_t id) { at(row, col).style = id; }

void Sheet::modifyStyle(const Range& r, const std::function<void(CellStyle&)>& change) {
  // cells of one format change alike: compute each new format once
  std::vector<std::pair<uint32_t, uint32_t>> done;
  for (int row = r.first.row; row <= r.last.row; ++row) {
    for (int col = r.first.col; col <= r.last.col; ++col) {
      uint32_t old = styleId(row, col);
      uint32_t now = 0;
      auto it = std::find_if(done.begin(), done.end(), [&](auto& p) { return p.first == old; });
      if (it != done.end()) {
        now = it->second;
      } else {
        // Changed on a copy, since other cells may use the same pooled format; intern gives the
        // number of the result.
        CellStyle s = book_->styles().get(old);
        change(s);
        now = book_->styles().intern(s);
        done.emplace_back(old, now);
      }
      // at() makes cells that do not exist yet, so formatting a range fills it with cells.
      at(row, col).style = now;
    }
  }
}

void Sheet::setNumberFormat(const Range& r, const QString& format) {
  modifyStyle(r, [&](CellStyle& s) { s.numberFormat = format; });
}
void Sheet::setFill(const Range& r, const Fill& fill) {
  modifyStyle(r, [&](CellStyle& s) { s.fill = fill; });
}
void Sheet::setBorder(const Range& r, const Border& b) {
  modifyStyle(r, [&](CellStyle& s) { s.border = b; });
}
void Sheet::setGridBorders(const Range& r, LineStyle ls) {
  modifyStyle(r, [&](CellStyle& s) {
    BorderLine l{ls, Color::automatic()};
    // All four edges are set on every cell of the range, so the lines between the cells appear as
    // well as the outline.
    s.border.left = s.border.right = s.border.top = s.border.bottom = l;
  });
}

// ---- geometry -------------------------------------------------------------------------------

double Sheet::columnWidth(int col) const {
  // A stored width of 0 or less means "not set", so setColumnWidth(col, 0) brings back the
  // default. Row heights work the same way.
  if (col >= 1 && col <= int(cols_.size()) && cols_[col - 1].width > 0) return cols_[col - 1].width;
  return defaultColWidth_;
}

void Sheet::setColumnWidth(int col, double chars) { columnAt(col).width = chars; }

double Sheet::rowHeight(int row) const {
  const Row* r = this->row(row);
  return r && r->height > 0 ? r->height : defaultRowHeight_;
}

void Sheet::setRowHeight(int row, double points) {
  Row& r = rowAt(row);
  r.height = points;
  r.customHeight = points > 0;
}

namespace {

// The advance widths of the sans-serif face the programs show the standard font in (Arial, and
// the metric twins LibreOffice puts in its place), in thousandths of the font's size: ASCII 32 to
// 126, then U+0410 to U+044F, then Ё and ё; regular, then bold.
constexpr short kAdvance[2][95 + 64 + 2] = {
    {278, 278, 355, 556, 556, 889, 667, 222, 333, 333, 389, 584, 278, 333, 278, 278,  //
     556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,  //
     1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778, //
     667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,  //
     222, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,  //
     556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584,       //
     667, 656, 667, 542, 677, 667, 923, 604, 719, 719, 583, 656, 833, 722, 778, 719,  //
     667, 722, 611, 635, 760, 667, 740, 667, 917, 938, 792, 885, 656, 719, 1010, 722, //
     556, 573, 531, 365, 583, 556, 669, 458, 559, 559, 438, 583, 688, 552, 556, 542,  //
     556, 500, 458, 500, 823, 500, 573, 521, 802, 823, 625, 719, 521, 510, 750, 542,  //
     667, 556},
    {278, 333, 474, 556, 556, 889, 722, 278, 333, 333, 389, 584, 278, 333, 278, 278,  //
     556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611,  //
     975, 722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833, 722, 778,  //
     667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 333, 278, 333, 584, 556,  //
     278, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889, 611, 611,  //
     611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584,       //
     722, 719, 722, 567, 712, 667, 904, 626, 719, 719, 610, 702, 833, 722, 778, 719,  //
     667, 722, 611, 622, 854, 667, 730, 703, 1005, 1019, 870, 979, 719, 711, 1031, 719, //
     556, 618, 615, 417, 635, 556, 709, 497, 615, 615, 500, 635, 740, 604, 611, 604,  //
     611, 556, 490, 556, 875, 556, 615, 581, 833, 844, 729, 854, 615, 552, 854, 583,  //
     669, 556}};

// The width of one character in thousandths of the font's size; a fixed-pitch face ("Courier")
// gives every character 600, a character outside the table the width of a wide letter.
int advance(QChar ch, bool bold, bool fixed) {
  if (fixed) return 600;
  const char16_t u = ch.unicode();
  // The table has three stretches end to end: 95 for ASCII, 64 for the Cyrillic letters, 2 for Ё
  // and ё. "A" is 65 - 32 = entry 33, 667 in the regular face.
  const short* a = kAdvance[bold ? 1 : 0];
  if (u >= 32 && u <= 126) return a[u - 32];
  if (u >= 0x410 && u <= 0x44F) return a[95 + (u - 0x410)];
  if (u == 0x401) return a[95 + 64];
  if (u == 0x451) return a[95 + 64 + 1];
  if (u == 0xA0) return a[0];
  if (u == 0x2116) return bold ? 1115 : 1073;  // №
  return 800;
}

}  // namespace

int wrappedLines(const QString& text, double chars, const Font& font) {
  // The column as LibreOffice lays it out: its width in the file (the characters plus the 5
  // pixels of padding, fileColumnWidth) in digits of the standard font, 10-point Arial, whose
  // digit is 0.556 of its size; the cell's margins take about 3 points of it.
  const double size = std::max(font.size, 1.0);
  // For 10 characters at size 10: 10.714 * 5.56 - 3 = 56.57 points, or 5657 thousandths of the
  // size. Ten digits of 556 take 5560 and fit; an eleventh does not.
  const double room = std::max(1.0, (chars + 5.0 / 7.0) * 5.56 - 3.0) * 1000.0 / size;
  const bool fixed = font.name.contains(QLatin1String("Courier"), Qt::CaseInsensitive);
  const double space = advance(QLatin1Char(' '), font.bold, fixed);
  int lines = 0;
  for (const QString& para : text.split(QLatin1Char('\n'))) {
    // Words moved to the next line whole; a word longer than a line broken where it overflows.
    double used = 0;
    int n = 1;
    // Empty parts are skipped, so a run of spaces is measured as one space.
    for (const QString& word : para.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      double w = 0;
      for (QChar ch : word) w += advance(ch, font.bold, fixed);
      if (used > 0 && used + space + w <= room) {
        used += space + w;
        continue;
      }
      if (used > 0) {
        ++n;
        used = 0;
      }
      if (w <= room) {
        used = w;
        continue;
      }
      // Breaks a word longer than the line. The width of its last piece stays in used, so the next
      // word can follow it on the same line.
      for (QChar ch : word) {
        const double a = advance(ch, font.bold, fixed);
        if (used > 0 && used + a > room) {
          ++n;
          used = 0;
        }
        used += a;
      }
    }
    // An empty paragraph still counts as a line: "a\n\nb" gives 3.
    lines += n;
  }
  return std::max(lines, 1);
}

void Sheet::autoFitRows(int from, int to) {
  for (auto it = rowFrom(from); it != rows_.end() && it->no <= to; ++it) {
    // An earlier height is dropped first, so a row whose text has become shorter returns to the
    // default. Rows without an entry have no height to reset.
    it->row.height = 0;
    it->row.customHeight = false;
    // A wrapped text of more than one line makes the row as high as its lines (programs that
    // open the file keep the stored heights rather than fit them again).
    double points = 0;
    for (const RowCells::Entry& e : it->row.cells) {
      if (!e.cell.value.isText() || e.cell.value.text().isEmpty()) continue;
      const CellStyle& st = style(it->no, e.col);
      if (!st.alignment.wrap) continue;
      double chars = columnWidth(e.col);
      if (const std::optional<Range> m = mergeAt(it->no, e.col)) {
        if (m->rows() > 1) continue;  // a text over several rows has their height
        // The columns' widths and the padding between them.
        chars = (m->last.col - m->first.col) * 5.0 / 7.0;
        for (int c = m->first.col; c <= m->last.col; ++c) chars += columnWidth(c);
      }
      // Three lines of 10-point text make 3 * 12.75 = 38.25 points. The highest cell of the row
      // decides.
      const int lines = wrappedLines(e.cell.value.text(), chars, st.font);
      // A line of 10-point text is the standard row's 12.75 points high.
      if (lines > 1) points = std::max(points, lines * std::max(st.font.size * 1.275, 1.0));
    }
    // A height is stored just when it exceeds the default, so ordinary rows stay without a custom
    // height.
    if (points > defaultRowHeight_) {
      it->row.height = points;
      it->row.customHeight = true;
    }
  }
}

// Seven pixels a character and five of padding, cut to whole pixels of 0.75 points: 10 characters
// give 75 pixels, 56.25 points.
double columnPoints(double chars) { return int(chars * 7 + 5) * 0.75; }

double Sheet::columnLeft(int col) const {
  col = std::min(col, kMaxColumns + 1);
  // Columns past the end of cols_ share the default width and are added in one step. With 2 stored
  // columns and col 5, two widths are summed and two defaults added.
  int known = std::min(col - 1, int(cols_.size()));
  double x = 0;
  for (int c = 1; c <= known; ++c) x += columnPoints(columnWidth(c));
  if (col - 1 > known) x += (col - 1 - known) * columnPoints(defaultColWidth_);
  return x;
}

double Sheet::rowTop(int row) const {
  row = std::clamp(row, 1, kMaxRows + 1);
  // Starts as if all rows above had the default height and corrects the stored ones. With a
  // default of 12.75 and row 2 at 30, row 4 begins at 38.25 + 17.25 = 55.5.
  double y = (row - 1) * defaultRowHeight_;
  for (auto it = rows_.begin(); it != rows_.end() && it->no < row; ++it)
    if (it->row.height > 0) y += it->row.height - defaultRowHeight_;
  return y;
}

// ---- merges ---------------------------------------------------------------------------------

void Sheet::indexMerges() {
  // unmerge leaves a blank range with row 0 in place of a removed one. Taking these out moves the
  // other positions, so the whole index is rebuilt.
  merges_.erase(std::remove_if(merges_.begin(), merges_.end(), [](const Range& m) { return m.first.row == 0; }),
                merges_.end());
  mergeHoles_ = 0;
  mergeIndex_.clear();
  mergeHeight_ = 0;
  for (size_t i = 0; i < merges_.size(); ++i) {
    mergeIndex_.emplace(std::pair(merges_[i].first.row, merges_[i].first.col), i);
    // Holds how many rows the tallest merge reaches below its first one; mergesMeeting uses it to
    // decide how far up to look.
    mergeHeight_ = std::max(mergeHeight_, merges_[i].rows() - 1);
  }
}

const std::vector<Range>& Sheet::merges() const {
  // Blanks are taken out here on demand, even from a const call, so positions got from
  // mergesMeeting must not be kept across it.
  if (mergeHoles_) const_cast<Sheet*>(this)->indexMerges();
  return merges_;
}

std::vector<size_t> Sheet::mergesMeeting(const Range& r) const {
  std::vector<size_t> out;
  // The index is ordered by top-left cell. With mergeHeight_ 2 and a range from row 10 the search
  // starts at row 8, since no merge beginning higher reaches it. unmerge does not lower
  // mergeHeight_; a value too large only lengthens the search.
  for (auto it = mergeIndex_.lower_bound(std::pair(r.first.row - mergeHeight_, 0));
       it != mergeIndex_.end() && it->first.first <= r.last.row; ++it)
    if (merges_[it->second].intersects(r)) out.push_back(it->second);
  return out;
}

void Sheet::merge(const Range& r) {
  // Merges that meet the new range are removed first, so ranges added here do not overlap and
  // mergeAt can take the first one found.
  unmerge(r);
  // A single cell is no merge, so calling this for one cell merely removes the merge it belonged
  // to.
  if (r.first == r.last) return;
  mergeIndex_.emplace(std::pair(r.first.row, r.first.col), merges_.size());
  merges_.push_back(r);
  mergeHeight_ = std::max(mergeHeight_, r.rows() - 1);
}

void Sheet::unmerge(const Range& r) {
  for (size_t i : mergesMeeting(r)) {
    mergeIndex_.erase(std::pair(merges_[i].first.row, merges_[i].first.col));
    // Blanked and not erased, because mergeIndex_ and the list this loop runs over hold positions
    // in merges_.
    merges_[i] = Range();
    ++mergeHoles_;
  }
}

std::optional<Range> Sheet::mergeAt(int row, int col) const {
  std::vector<size_t> m = mergesMeeting(Range(row, col, row, col));
  if (m.empty()) return std::nullopt;
  return merges_[m.front()];
}

// ---- moving rows and columns -----------------------------------------------------------------

void Sheet::shiftFormulas(const Shift& sh, const QString& sheetName, bool own) {
  for (RowEntry& r : rows_)
    for (auto& [c, col] : r.row.cells)
      if (!c.formula().isEmpty()) c.setFormula(shiftFormula(c.formula(), sh, own, sheetName));
}

// Expects the stored rows or columns to be renumbered already and brings the rest into line. In
// Shift a positive count inserts and a negative one deletes.
void Sheet::applyShift(const Shift& sh) {
  std::vector<Range> merges;
  // merges() is called for its side effect too: it takes out the blanks, which must not be
  // shifted. A merge that shrinks to one cell is dropped.
  for (const Range& m : this->merges())
    if (auto n = shiftRange(m, sh); n && !(n->first == n->last)) merges.push_back(*n);
  merges_ = std::move(merges);
  indexMerges();
  for (Picture& p : pictures_) {
    int& idx = sh.rows ? p.row : p.col;
    int moved = shiftIndex(idx, sh);
    // A picture whose anchor was deleted moves to the place where the deletion began.
    idx = moved ? moved : std::max(1, sh.at);
  }
  auto shiftPair = [&](int& a, int& b) {
    // A first title row or column of 0 means there are none. A title range deleted as a whole goes
    // back to that state.
    if (a == 0) return;
    Range r = sh.rows ? Range(a, 1, b, 1) : Range(1, a, 1, b);
    auto n = shiftRange(r, sh);
    if (!n) {
      a = b = 0;
    } else {
      a = sh.rows ? n->first.row : n->first.col;
      b = sh.rows ? n->last.row : n->last.col;
    }
  };
  if (sh.rows) shiftPair(page_.titleRowFirst, page_.titleRowLast);
  else shiftPair(page_.titleColFirst, page_.titleColLast);
  // Formulas on other sheets can refer to this one, so all sheets are visited; the flag is true
  // for the moved sheet alone.
  for (auto& s : book_->sheets_) s->shiftFormulas(sh, name_, s.get() == this);
  for (DefinedName& n : book_->names_) n.formula = shiftFormula(n.formula, sh, false, name_);
}

void Sheet::insertRows(int at, int count, int formatFrom) {
  if (count <= 0 || at < 1) return;
  // -1 takes the formats of the row before the new ones, 0 takes none, another number names the
  // row to copy from. Inserting before row 1 with -1 also ends at 0.
  int src = formatFrom == -1 ? at - 1 : formatFrom;
  Row model;
  if (const Row* s = src >= 1 ? row(src) : nullptr) {
    // Formats are taken over without contents, and cells of the default format 0 need no entry.
    for (const auto& [c, col] : s->cells)
      if (c.style != 0) model.cells.get(col, c.style);
    model.height = s->height;
    model.customHeight = s->customHeight;
  }
  auto it = rowFrom(at);
  // Renumbering leaves it on the first moved row, which is where the new rows belong in the order.
  // With at 5 and count 2 the old row 5 becomes 7, and 5 and 6 are put before it.
  for (auto m = it; m != rows_.end(); ++m) m->no += count;
  if ((!model.cells.empty() || model.customHeight) && at <= kMaxRows) {
    std::vector<RowEntry> added;
    for (int r = at; r < at + count && r <= kMaxRows; ++r) added.push_back(RowEntry{r, model});
    rows_.insert(it, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  }
  // rows pushed past the sheet's last one fall off, as in the spreadsheet
  while (!rows_.empty() && rows_.back().no > kMaxRows) rows_.pop_back();
  applyShift(Shift{true, at, count});
}

void Sheet::insertRowCopies(int source, int at, int count) {
  if (count <= 0) return;
  const Row* s = source >= 1 ? row(source) : nullptr;
  // Taken by value, because insertRows can reallocate rows_ and leave s pointing nowhere.
  Row copy = s ? *s : Row{};
  std::vector<Range> rowMerges;
  // Merges lying wholly in the source row are repeated in the copies; one that spans several rows
  // has no place in a single row.
  for (size_t i : mergesMeeting(Range(source, 1, source, kMaxColumns)))
    if (merges_[i].first.row == source && merges_[i].last.row == source) rowMerges.push_back(merges_[i]);
  // No formats are asked for, since the copies bring their own.
  insertRows(at, count, 0);
  int moved = shiftIndex(source, Shift{true, at, count});
  const bool empty = copy.cells.empty() && !copy.customHeight && !copy.hidden;
  for (int k = 0; k < count && at + k <= kMaxRows; ++k) {
    Row r = copy;
    for (auto& [c, col] : r.cells)
      if (!c.formula().isEmpty()) c.setFormula(offsetFormula(c.formula(), at + k - moved, 0));
    // An empty source makes no row entry, unless a row is there already and has to be overwritten.
    if (!empty || row(at + k)) rowAt(at + k) = std::move(r);
    for (const Range& m : rowMerges) merge(Range(at + k, m.first.col, at + k, m.last.col));
  }
}

void Sheet::deleteRows(int at, int count) {
  if (count <= 0 || at < 1) return;
  auto first = rowFrom(at);
  // Added in 64 bits, so a very large count cannot overflow. With at 3 and count 2 this is the
  // first stored row from 5 on, which becomes 3 before the rows in between are erased.
  auto last = rowFrom(int(std::min<int64_t>(int64_t(at) + count, int64_t(kMaxRows) + 1)));
  for (auto m = last; m != rows_.end(); ++m) m->no -= count;
  rows_.erase(first, last);
  applyShift(Shift{true, at, -count});
}

void Sheet::insertColumns(int at, int count, int formatFrom) {
  if (count <= 0 || at < 1) return;
  int src = formatFrom == -1 ? at - 1 : formatFrom;
  for (RowEntry& e : rows_) {
    RowCells& r = e.row.cells;
    const Cell* s = src >= 1 ? r.find(src) : nullptr;
    // The style is read before shiftColumns, which moves the entries s points into.
    uint32_t st = s ? s->style : 0;
    r.shiftColumns(at, count);
    if (st != 0)
      for (int c = at; c < at + count && c <= kMaxColumns; ++c) r.get(c, st);
  }
  Column model = src >= 1 && src <= int(cols_.size()) ? cols_[src - 1] : Column{};
  if (at <= int(cols_.size())) cols_.insert(cols_.begin() + (at - 1), size_t(count), model);
  applyShift(Shift{false, at, count});
}

void Sheet::deleteColumns(int at, int count) {
  if (count <= 0 || at < 1) return;
  for (RowEntry& e : rows_) e.row.cells.shiftColumns(at, -count);
  if (at <= int(cols_.size())) {
    // The stored columns may end inside the deleted stretch: with 3 stored, at 2 and count 3,
    // columns 2 and 3 are erased.
    int end = std::min(int(cols_.size()), at + count - 1);
    cols_.erase(cols_.begin() + (at - 1), cols_.begin() + end);
  }
  applyShift(Shift{false, at, -count});
}

void Sheet::copyRowFormats(int source, int target) {
  if (source == target || target < 1) return;
  const Row* s = source >= 1 ? row(source) : nullptr;
  // A copy, because rowAt may insert a row and move the source.
  Row from = s ? *s : Row{};
  Row& to = rowAt(target);
  // Existing cells of the target keep their contents and take the source's format, or 0 where the
  // source has no cell. The later loop adds the missing cells; get leaves the existing ones as
  // they are.
  for (auto& [c, col] : to.cells) {
    const Cell* f = from.cells.find(col);
    c.style = f ? f->style : 0;
  }
  for (const auto& [c, col] : from.cells) to.cells.get(col, c.style);
  to.height = from.height;
  to.customHeight = from.customHeight;
}

void Sheet::copyRange(const Range& from, int toRow, int toCol) {
  // The whole source is read before anything is written, so the target may overlap it. A missing
  // source cell travels as a default cell and replaces what stood in the target.
  std::vector<std::pair<CellRef, Cell>> cells;
  for (int r = from.first.row; r <= from.last.row; ++r)
    for (int c = from.first.col; c <= from.last.col; ++c) {
      const Cell* src = cell(r, c);
      cells.emplace_back(CellRef{r, c}, src ? *src : Cell{});
    }
  int dr = toRow - from.first.row, dc = toCol - from.first.col;
  for (auto& [ref, c] : cells) {
    // Formulas are offset by the distance the cell moves: copying from row 2 to row 5 gives dr =
    // 3.
    if (!c.formula().isEmpty()) c.setFormula(offsetFormula(c.formula(), dr, dc));
    at(ref.row + dr, ref.col + dc) = std::move(c);
  }
}

// ---- search ---------------------------------------------------------------------------------

std::vector<CellRef> Sheet::findAll(const QString& pattern, const FindOptions& opt) const {
  std::vector<CellRef> out;
  for (const RowEntry& e : rows_) {
    const int r = e.no;
    for (const auto& [cell, c] : e.row.cells) {
      if (!cell.hasContent()) continue;
      // Searching in formulas compares what was typed; otherwise the error or the value is
      // compared.
      QString t = opt.inFormulas ? typedText(r, c) : cell.isError() ? cell.error() : valueText(cell.value);
      if (matchPattern(pattern, t, opt.wholeCell, opt.matchCase)) out.push_back({r, c});
    }
  }
  return out;
}

std::optional<CellRef> Sheet::find(const QString& pattern, const FindOptions& opt) const {
  std::vector<CellRef> all = findAll(pattern, opt);
  if (all.empty()) return std::nullopt;
  auto key = [&](const CellRef& c) {
    // Packs the position into one number that sorts in search order. By rows, row 2 column 3 gives
    // 2 * 65536 + 3 = 131075, so the row decides and the column settles ties.
    return opt.byRows ? (int64_t(c.row) << 16 | c.col) : (int64_t(c.col) << 24 | c.row);
  };
  int64_t start = key(opt.after);
  const CellRef* best = nullptr;
  const CellRef* first = nullptr;
  for (const CellRef& c : all) {
    int64_t k = key(c);
    if (!first || k < key(*first)) first = &c;
    // Takes the nearest match strictly behind opt.after. If there is none the search wraps round
    // to the first match, which may be the starting cell itself.
    if (k > start && (!best || k < key(*best))) best = &c;
  }
  return best ? *best : *first;
}

CellRef Sheet::lastUsedCell() const {
  CellRef last{0, 0};
  for (const RowEntry& e : rows_) {
    const Row& row = e.row;
    for (auto it = row.cells.end(); it != row.cells.begin();) {
      --it;
      // Goes from the right, so the first hit is the row's last used cell; a formatted cell
      // without contents counts as used. Rows come in ascending order, so the last hit gives the
      // row. An empty sheet gives 0, 0.
      if (it->cell.hasContent() || it->cell.style != 0) {
        last.row = e.no;
        last.col = std::max(last.col, it->col);
        break;
      }
    }
  }
  for (const Range& m : merges()) {
    last.row = std::max(last.row, m.last.row);
    last.col = std::max(last.col, m.last.col);
  }
  return last;
}

void Sheet::forEachCell(const std::function<void(int, int, const Cell&)>& f) const {
  // The callback must not add or remove rows or cells of this sheet, since that would invalidate
  // the running loops.
  for (const RowEntry& e : rows_)
    for (const auto& [cell, c] : e.row.cells) f(e.no, c, cell);
}

// ---- pictures -------------------------------------------------------------------------------

Picture& Sheet::addPicture(const QString& file, int row, int col, double width, double height, bool lock) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("Не удалось прочитать файл рисунка"), file);
  Picture p;
  p.data = f.readAll();
  ImageInfo info = imageInfo(p.data);
  if (info.format.isEmpty()) throw Error(QStringLiteral("Файл не является рисунком PNG, JPEG, GIF или BMP"), file);
  p.format = info.format;
  p.name = QStringLiteral("Рисунок %1").arg(pictures_.size() + 1);
  p.row = row;
  p.col = col;
  p.lockAspectRatio = lock;
  double w0 = info.width * 0.75, h0 = info.height * 0.75;  // pixels at 96 dpi in points
  if (width <= 0 && height <= 0) {
    width = w0;
    height = h0;
  } else if (width <= 0) {
    // A missing side follows from the other by the picture's own proportions: 200 by 100 pixels
    // are 150 by 75 points, and a height of 50 gives a width of 100.
    width = w0 * height / h0;
  } else if (height <= 0) {
    height = h0 * width / w0;
  }
  p.width = width;
  p.height = height;
  pictures_.push_back(std::move(p));
  return pictures_.back();
}

// ---- sheet copies ---------------------------------------------------------------------------

void Sheet::setName(const QString& name) {
  if (!Workbook::validSheetName(name)) throw Error(QStringLiteral("Недопустимое имя листа"), name);
  int other = book_->indexOf(name);
  // The sheet itself may be found under the new name, which allows a change of letter case alone.
  if (other && &book_->sheet(other) != this) throw Error(QStringLiteral("Лист с таким именем уже есть"), name);
  name_ = name;
  book_->byNameValid_ = false;
}

void Sheet::copyFrom(const Sheet& o, bool sameBook) {
  rows_ = o.rows_;
  cols_ = o.cols_;
  // merges() gives the list without blanks. The index is not copied, so it is rebuilt for this
  // sheet.
  merges_ = o.merges();
  indexMerges();
  pictures_ = o.pictures_;
  page_ = o.page_;
  frozen_ = o.frozen_;
  gridLines_ = o.gridLines_;
  zoom_ = o.zoom_;
  defaultColWidth_ = o.defaultColWidth_;
  defaultRowHeight_ = o.defaultRowHeight_;
  // Within one workbook the style numbers mean the same. From another one they are translated
  // below, with the map sparing repeated lookups of a format.
  if (sameBook) return;
  std::unordered_map<uint32_t, uint32_t> map;
  auto remap = [&](uint32_t id) {
    if (id == 0) return id;
    auto it = map.find(id);
    if (it != map.end()) return it->second;
    uint32_t now = book_->styles().intern(o.book_->styles().get(id));
    map.emplace(id, now);
    return now;
  };
  for (RowEntry& r : rows_)
    for (auto& [c, col] : r.row.cells) c.style = remap(c.style);
  for (Column& c : cols_) c.style = remap(c.style);
}

// ---- Workbook -------------------------------------------------------------------------------

Workbook::Workbook() : styles_(std::make_unique<StylePool>()) {}
Workbook::~Workbook() = default;

Workbook::Workbook(Workbook&& o) noexcept
    : sheets_(std::move(o.sheets_)), styles_(std::move(o.styles_)), names_(std::move(o.names_)),
      active_(o.active_), date1904_(o.date1904_) {
  repoint();
  // The emptied workbook gets a new pool, so its styles can still be used after the move.
  o.styles_ = std::make_unique<StylePool>();
  o.byNameValid_ = false;
}

Workbook& Workbook::operator=(Workbook&& o) noexcept {
  if (this != &o) {
    sheets_ = std::move(o.sheets_);
    styles_ = std::move(o.styles_);
    names_ = std::move(o.names_);
    active_ = o.active_;
    date1904_ = o.date1904_;
    repoint();
    o.styles_ = std::make_unique<StylePool>();
    o.byNameValid_ = false;
  }
  return *this;
}

void Workbook::repoint() {
  // Sheets are held by pointer and stay where they are, but their link to the workbook would still
  // lead to the old object.
  for (auto& s : sheets_) s->book_ = this;
  byNameValid_ = false;
}

Sheet& Workbook::sheet(int index) {
  if (index < 1 || index > sheetCount()) throw std::out_of_range("sheet");
  return *sheets_[index - 1];
}

const Sheet& Workbook::sheet(int index) const {
  if (index < 1 || index > sheetCount()) throw std::out_of_range("sheet");
  return *sheets_[index - 1];
}

Sheet* Workbook::sheet(const QString& name) {
  int i = indexOf(name);
  return i ? sheets_[i - 1].get() : nullptr;
}

int Workbook::indexOf(const QString& name) const {
  if (!byNameValid_) {
    byName_.clear();
    // Built from the last sheet to the first, so that of equal names the first sheet wins, as
    // insert replaces an earlier entry. Names are compared without regard to case.
    for (int i = sheetCount(); i >= 1; --i) byName_.insert(sheets_[i - 1]->name().toCaseFolded(), i);
    byNameValid_ = true;
  }
  return byName_.value(name.toCaseFolded(), 0);
}

bool Workbook::validSheetName(const QString& name) {
  if (name.isEmpty() || name.size() > 31) return false;
  for (QChar c : name)
    if (QStringLiteral(":\\/?*[]").contains(c)) return false;
  return !name.startsWith(QLatin1Char('\'')) && !name.endsWith(QLatin1Char('\''));
}

Sheet& Workbook::addSheet(const QString& name, int position) {
  QString n = name;
  if (n.isEmpty()) {
    // Starts behind the number of sheets and goes on while the name is taken: with "Лист1" and
    // "Лист3" it tries 3, then uses 4.
    int k = sheetCount() + 1;
    while (indexOf(QStringLiteral("Лист%1").arg(k))) ++k;
    n = QStringLiteral("Лист%1").arg(k);
  }
  if (!validSheetName(n)) throw Error(QStringLiteral("Недопустимое имя листа"), n);
  if (indexOf(n)) throw Error(QStringLiteral("Лист с таким именем уже есть"), n);
  auto s = std::unique_ptr<Sheet>(new Sheet(this, n));
  Sheet& ref = *s;
  if (position < 1 || position > sheetCount()) {
    sheets_.push_back(std::move(s));
    // Appending leaves the other positions as they are, so the name table is merely extended. An
    // insertion in between shifts them and the table is made anew on the next lookup.
    if (byNameValid_) byName_.insert(n.toCaseFolded(), sheetCount());
  } else {
    sheets_.insert(sheets_.begin() + (position - 1), std::move(s));
    byNameValid_ = false;
  }
  return ref;
}

QString Workbook::copyName(const QString& name) const {
  QString base = name;
  // "Лист1 (2)" copies as "Лист1 (3)"
  if (base.endsWith(QLatin1Char(')'))) {
    int open = base.lastIndexOf(QLatin1String(" ("));
    if (open > 0) {
      bool ok = false;
      // For "Лист1 (2)" open is 5 and the size 9, so one character from position 7 is read, "2".
      // Brackets around something other than a number stay part of the name.
      base.mid(open + 2, base.size() - open - 3).toInt(&ok);
      if (ok) base = base.left(open);
    }
  }
  for (int k = 2;; ++k) {
    QString suffix = QStringLiteral(" (%1)").arg(k);
    // The base is cut so that the name keeps to 31 characters: " (2)" leaves room for 27.
    QString n = base.left(31 - suffix.size()) + suffix;
    if (!indexOf(n)) return n;
  }
}

Sheet& Workbook::copySheet(int index, int after) {
  const Sheet& src = sheet(index);
  // An after below 1 puts the copy right behind its source; a position past the end makes addSheet
  // append it. src stays valid meanwhile, because the sheets are held by pointer.
  int pos = (after < 1 ? index : after) + 1;
  Sheet& s = addSheet(copyName(src.name()), pos);
  s.copyFrom(src, true);
  s.hidden_ = false;
  return s;
}

Sheet& Workbook::copySheetFrom(const Sheet& other, int after) {
  QString name = indexOf(other.name()) ? copyName(other.name()) : other.name();
  Sheet& s = addSheet(name, after < 1 ? 0 : after + 1);
  s.copyFrom(other, &other.workbook() == this);
  return s;
}

void Workbook::deleteSheet(int index) {
  if (index < 1 || index > sheetCount()) throw std::out_of_range("sheet");
  sheets_.erase(sheets_.begin() + (index - 1));
  byNameValid_ = false;
  // Names that belong to the deleted sheet go with it, and those of later sheets move down: once
  // sheet 2 is gone, a name of sheet 3 belongs to sheet 2.
  names_.erase(std::remove_if(names_.begin(), names_.end(), [&](const DefinedName& n) { return n.sheetIndex == index; }),
               names_.end());
  for (DefinedName& n : names_)
    if (n.sheetIndex > index) --n.sheetIndex;
  if (active_ > sheetCount()) active_ = std::max(1, sheetCount());
}

void Workbook::moveSheet(int from, int to) {
  if (from < 1 || from > sheetCount() || to < 1 || to > sheetCount() || from == to) return;
  auto s = std::move(sheets_[from - 1]);
  sheets_.erase(sheets_.begin() + (from - 1));
  // to is the final position, counted after the removal: moving 1 to 3 in A, B, C gives B, C, A.
  sheets_.insert(sheets_.begin() + (to - 1), std::move(s));
  byNameValid_ = false;
}

}  // namespace orve::xlsx
