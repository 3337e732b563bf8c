// The template writer: see exp_exl.h.
//
// How a table area is filled. The start cell (the "<TableName>=" or "<TableSelect>=" cell) and
// the two rows below it are the table's three rows; a longer table inserts rows below the start
// row, so everything under the area (format lines included) moves down. The fast copy writes
// the rows as values (zeros left empty while the null switch is on, the FORMATLINE column left
// out, inserted rows formatted like the start row); the slow copy keeps the template's cells
// where a value is empty, leaves the FORMATLINE column alone and inserts copies of the row
// below the start row. Format lines are model rows that are removed, with a spare row on each
// side, once every table is filled.
#include "output/exp_exl.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>

#include "output/tags.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/expr/expr.h"
#include "platform/mem/varstore.h"
#include "platform/query/query.h"
#include "platform/query/tosql.h"
#include "platform/ui/interaction.h"
#include "platform/xlsx/files.h"
#include "platform/xlsx/io.h"
#include "platform/xlsx/workbook.h"
#include "shell/areas.h"
#include "shell/messages.h"
#include "shell/routines.h"
#include "shell/state.h"

namespace orve::output {

namespace {

// Keeps the replaceable date source in a function-local static, so it is built on first use. An
// empty function means that none was set, and today() then asks the system.
std::function<QDate()>& clock() {
  static std::function<QDate()> c;
  return c;
}

QDate today() { return clock() ? clock()() : QDate::currentDate(); }

// Red, green and blue of 100, packed one byte each, which makes 6579300. SetMarkTable stores it
// when the caller passes colour 0, because 0 in markColour_ means no marks at all.
constexpr int kRgbGrey = 100 + 100 * 256 + 100 * 65536;
constexpr int kMarkColourIndex = 15;
// What the text step of one sheet may write in all, in characters: a template whose slots
// would fill more (a long name repeated in thousands of cells) is left unfilled from there on.
constexpr qsizetype kMaxTextWork = 16 * 1024 * 1024;

// What a template's statement (or the stored condition over a named table) may cost: two
// minutes, a text of 16 MB, no more rows than a sheet holds, and 512 MB of temporary files for
// its sorts.
const query::Limits kTemplateQueryLimits{120 * 1000, 16 * 1024 * 1024, xlsx::kMaxRows, int64_t(512) << 20};

const QString kErrorTitle = QStringLiteral(" Ошибка");

// Shows the text with the critical icon and returns. Despite its name it does not end the export,
// so a caller that must give up has to return by itself.
void stop(const QString& text) { ui::interaction().message(text, kErrorTitle, ui::Icon::Critical); }

// Text cells of a sheet (constants only), row after row.
std::vector<xlsx::CellRef> textCells(const xlsx::Sheet& sh) {
  // The addresses are gathered before anything is changed, so callers may write to or clear cells
  // while they walk the list. A formula is left out even when its result is a text.
  std::vector<xlsx::CellRef> cells;
  sh.forEachCell([&](int r, int c, const xlsx::Cell& cell) {
    if (cell.formula().isEmpty() && cell.value.isText()) cells.push_back({r, c});
  });
  return cells;
}

// The first cell whose typed text begins with `tag`, searched as the spreadsheet's Find does
// (row after row after A1, A1 last).
std::optional<xlsx::CellRef> findStart(const xlsx::Sheet& sh, const QString& tag, bool matchCase) {
  // A whole-cell match on the tag followed by "*" amounts to "begins with": "<TableName>=" becomes
  // "<TableName>=*" and finds "<TableName>=act". Empty when the sheet has no such cell.
  xlsx::FindOptions opt;
  opt.wholeCell = true;
  opt.matchCase = matchCase;
  QString pattern = tag;
  // The tilde is doubled first. Done last, it would also double the tildes that have just been put
  // before "*" and "?", and these would turn back into wildcards.
  pattern.replace(QLatin1Char('~'), QLatin1String("~~"))
      .replace(QLatin1Char('*'), QLatin1String("~*"))
      .replace(QLatin1Char('?'), QLatin1String("~?"));
  return sh.find(pattern + QLatin1Char('*'), opt);
}

// Formats of one row put on another, on the same sheet or another sheet of the workbook.
void copyRowFormats(const xlsx::Sheet& from, int fromRow, xlsx::Sheet& to, int toRow) {
  // Between two sheets the style ids are carried over as they are, which holds because both sheets
  // belong to one workbook.
  if (&from == &to) {
    to.copyRowFormats(fromRow, toRow);
    return;
  }
  const xlsx::Sheet::Row* src = from.row(fromRow);
  const xlsx::Sheet::Row* dst = to.row(toRow);
  // The wider of the two rows sets the range, so target cells beyond the last source cell also
  // take the source row's style instead of keeping their old one.
  const int last = std::max(src ? src->cells.lastColumn() : 0, dst ? dst->cells.lastColumn() : 0);
  for (int c = 1; c <= last; ++c) to.setStyleId(toRow, c, from.styleId(fromRow, c));
  if (src && src->customHeight) to.setRowHeight(toRow, src->height);
}

// Tells which values the null switch blanks in the fast copy: a number equal to zero or a text
// that is exactly "0". Texts such as "0.00" and a logical false do not count.
bool isZeroCell(const Value& v) {
  if (v.isNumber()) return v.number().isZero();
  if (v.isText()) return v.text() == QLatin1String("0");
  return false;
}

using tags::rtrimmed;

// Splits an order expression at the commas that stand outside brackets and quotes.
QStringList orderParts(const QString& text) {
  // "a, iif(b, 1, 2), 'x,y'" gives three parts, since the other commas stand at depth 1 or inside
  // quotes. Parts keep their outer spaces, which copyTable trims. A blank last part is dropped,
  // while an empty one between two commas is kept.
  QStringList parts;
  QString cur;
  int depth = 0;
  QChar quote;
  for (QChar ch : text) {
    if (!quote.isNull()) {
      if (ch == quote) quote = QChar();
    } else if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
      quote = ch;
    } else if (ch == QLatin1Char('(') || ch == QLatin1Char('[')) {
      ++depth;
    } else if (ch == QLatin1Char(')') || ch == QLatin1Char(']')) {
      --depth;
    } else if (ch == QLatin1Char(',') && depth == 0) {
      parts << cur;
      cur.clear();
      continue;
    }
    cur += ch;
  }
  if (!cur.trimmed().isEmpty()) parts << cur;
  return parts;
}

}  // namespace

// The date source is shared by all exporters of the process. Passing an empty function brings back
// the system date.
void CExportTableToExcel::setClock(std::function<QDate()> t) { clock() = std::move(t); }

// Without a valid date the report is dated the first day of next month: made on 15 March 2024, it
// gets 1 April 2024. setDefaults() has to come last, because the default output name is built from
// both the template name and the date.
CExportTableToExcel::CExportTableToExcel(const QString& templateName, const QDate& date) {
  templateName_ = templateName;
  if (date.isValid()) {
    curDate_ = date;
  } else {
    const QDate t = today();
    curDate_ = QDate(t.year(), t.month(), 1).addMonths(1);
  }
  setDefaults();
}

// Defined here, where workbook.h is included, because deleting the workbook owned by book_ needs
// its complete type.
CExportTableToExcel::~CExportTableToExcel() = default;

// Puts back the settings, slots and counters but leaves the template name and the date alone,
// since the default output name is derived from them.
void CExportTableToExcel::setDefaults() {
  templatesFolder_ = paths::toStored(QDir::currentPath());
  outputFolder_ = QStringLiteral("C:\\Отчёты Excel");
  basePrefix_.clear();
  // The output folder is made only when a workbook is saved into it (save()).
  nullSwitch_ = true;
  // With no workbook held, the next lAddList() opens the template anew instead of adding sheets.
  book_.reset();
  filter_.clear();
  outputName_ = defaultName();
  for (QString& t : texts_) t.clear();
  for (QString& l : lists_) l.clear();
  for (FormatLine& f : formatLines_) f = FormatLine{};
  numberRules_.clear();
  counter_ = 0;
  listWidth_ = 1;
  markColumns_.clear();
  markColour_ = 0;
  tagSuffix_.clear();
  tagNumber_ = 1;
  sheetsCount_ = 0;
  repeating_.clear();
}

// Gives the template's name without folder and ".xlt" ending: "forms\act.XLT" gives "act". When
// there is no slash both searches return -1, so the cut starts at 0 and keeps the whole name.
// Other endings stay.
QString CExportTableToExcel::stem() const {
  QString name = templateName_;
  const int slash = int(std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/'))));
  name = name.mid(slash + 1);
  if (name.endsWith(QLatin1String(".xlt"), Qt::CaseInsensitive)) name.chop(4);
  return name;
}

// With 1 April 2024 and the template "act.xlt" the name is "240401 act".
QString CExportTableToExcel::defaultName() const {
  return curDate_.toString(QStringLiteral("yyMMdd")) + QLatin1Char(' ') + stem();
}

QString CExportTableToExcel::templateStored() const { return paths::joinStored(templatesFolder_, templateName_); }

// ---------------------------------------------------------------- slots and settings

bool CExportTableToExcel::SetText(int slot, const Value& value) {
  // Slots count from 1 to 40 and lie at slot - 1 in the array. Any other number returns false and
  // changes nothing.
  if (slot < 1 || slot > 40) return false;
  QString t;
  // The value becomes text here, so the tag pass deals with strings alone. Numbers are rounded to
  // whole ones; a caller who needs decimals passes a text. A null, date-time or blob value puts an
  // error text into the slot, and the call still returns true.
  switch (value.type()) {
    case ValueType::Logical: t = value.logical() ? QStringLiteral("Да") : QStringLiteral("Нет"); break;
    case ValueType::Date: t = value.date().isValid() ? value.date().toString(QStringLiteral("dd/MM/yyyy")) : QString(); break;
    case ValueType::Number: t = value.number().round(0).toString(0); break;
    case ValueType::Text: t = value.text(); break;
    case ValueType::Null: t = QStringLiteral("Ошибка, тип данных X"); break;
    case ValueType::DateTime: t = QStringLiteral("Ошибка, тип данных T"); break;
    case ValueType::Blob: t = QStringLiteral("Ошибка, тип данных G"); break;
  }
  // A slot's text loses its own tag, so text taken from a template cell that still holds "<TEXT3>"
  // does not print that tag when put into slot 3.
  t.remove(QStringLiteral("<TEXT%1>").arg(slot));
  texts_[slot - 1] = t;
  return true;
}

bool CExportTableToExcel::SetList(int slot, const Value& value, int width) {
  // The width is one setting for all lists and is taken before the slot is checked, so a call with
  // slot 0 and width 5 changes the width even though it returns false.
  if (width > 0) listWidth_ = width;
  if (slot < 1 || slot > 40) return false;
  QString t = value.isText() ? value.text()
              : value.isNumber() ? value.number().round(0).toString(0)
                                 : value.display().trimmed();
  t.remove(QStringLiteral("<LIST%1>").arg(slot));
  lists_[slot - 1] = t;
  return true;
}

// An absent argument keeps the present setting, while a given but empty string replaces it.
void CExportTableToExcel::SetPath(const std::optional<QString>& templates, const std::optional<QString>& output,
                                  const std::optional<QString>& basePrefix) {
  if (templates) templatesFolder_ = *templates;
  if (output) outputFolder_ = *output;
  if (basePrefix) basePrefix_ = *basePrefix;
}

void CExportTableToExcel::SetName(const QString& templateName, const QString& outputName) {
  if (!templateName.isEmpty()) templateName_ = templateName;
  // The template name is set first, so an omitted output name is derived from the new template and
  // not from the previous one.
  outputName_ = outputName.isEmpty() ? defaultName() : outputName;
}

bool CExportTableToExcel::SetCurDate(const QDate& date, bool keepName) {
  if (!date.isValid()) return false;
  curDate_ = date;
  // A changed date makes the default name out of date, so it is built again. This also replaces a
  // name given through SetName() unless keepName is set.
  if (!keepName) outputName_ = defaultName();
  return true;
}

void CExportTableToExcel::SetFilterTable(const QString& condition) { filter_ = condition; }

void CExportTableToExcel::SetMarkTable(const QString& columns, int colour) {
  markColumns_ = columns;
  markColour_ = colour == 0 ? kRgbGrey : colour;
}

// Keeps at most 63 rules; further ones are dropped without a message. The column counts from 1 at
// the table's start column.
void CExportTableToExcel::SetNumerRound(const QString& table, int decimals, int column) {
  if (numberRules_.size() >= 63) return;
  numberRules_.push_back({table, decimals, column});
}

// Steps through the numbered table tags, setting the suffix and returning the name that belongs to
// it. For "a, b", a call with number 0 gives suffix "" and "a", the next call gives "1" and "b",
// and the one after gives "2" and an empty name. The number moves on after the result is taken.
QString CExportTableToExcel::SetTagTableName(const QString& names, std::optional<int> number) {
  if (number) tagNumber_ = *number;
  tagSuffix_ = tagNumber_ == 0 ? QString() : QString::number(tagNumber_);
  const QStringList items = names.split(QLatin1Char(','));
  const QString result = !names.isEmpty() && tagNumber_ >= 0 && tagNumber_ < items.size()
                             ? items.at(tagNumber_).trimmed()
                             : QString();
  ++tagNumber_;
  return result;
}

// The tag is cut out and the rest of the text serves as the date mask. Without a date argument the
// report date is used, not today's.
QString CExportTableToExcel::GetDateStr(const QString& mask, std::optional<QDate> date) const {
  QString m = mask;
  m.remove(QStringLiteral("<DATE>="));
  return tags::dateMask(m, date ? *date : curDate_);
}

// ---------------------------------------------------------------- small routines

QString CExportTableToExcel::GetPropis(const Value& amount, const Value& flag) {
  const Decimal a = amount.isNumber() ? amount.number() : Decimal();
  // Only a numeric zero switches this off; a null or text flag leaves it on. An amount that is not
  // a number counts as zero.
  const bool always = !(flag.isNumber() && flag.number().isZero());
  return shell::propisWords(a, always, true);
}

QString CExportTableToExcel::cSetNumToStr(const Value& number, int decimals, const QString& sign,
                                          const QString& separator) {
  // Writes the number with grouped digits, padded on the left to 20 characters; a longer result is
  // not cut. For 1234567.891 with 2 decimals, sign "," and separator " " the text is "1 234
  // 567,89". Decimals outside 0 to 10 are pulled to the nearer bound, and a value that is not a
  // number prints as zero.
  const int dec = std::clamp(decimals, 0, 10);
  const Decimal d = number.isNumber() ? number.number() : Decimal();
  QString out;
  if (d.isZero()) {
    out = QStringLiteral("0");
    if (dec > 0) out += sign + QString(dec, QLatin1Char('0'));
  } else {
    const Decimal r = d.round(dec).abs();
    const QString digits = r.toString(dec);
    const int point = int(digits.indexOf(QLatin1Char('.')));
    const QString whole = point < 0 ? digits : digits.left(point);
    QString grouped;
    for (int i = 0; i < whole.size(); ++i) {
      // A separator goes in where the number of digits still to come is a multiple of three. With
      // seven digits that is before the second and the fifth, and i > 0 prevents one at the very
      // front.
      if (i > 0 && (whole.size() - i) % 3 == 0) grouped += separator;
      grouped += whole.at(i);
    }
    out = (d.sign() < 0 ? QStringLiteral("-") : QString()) + grouped;
    if (dec > 0) out += sign + digits.mid(point + 1);
  }
  return out.rightJustified(20, QLatin1Char(' '));
}

int CExportTableToExcel::iGetCount(std::optional<int> value, std::optional<int> step) {
  // The caller gets the counter as it stood before the call. From 0, a plain call returns 0 and
  // leaves 1; a call with value 10 then returns 1, and the next call returns 10.
  const int before = counter_;
  if (step) counter_ += *step;
  if (value) counter_ = *value;
  else counter_ += 1;
  return before;
}

// ---------------------------------------------------------------- opening and the tag pass

bool CExportTableToExcel::open(const QString& failureText) {
  // The old workbook goes first, so after a failed open book_ is empty and SaveAndShow() returns
  // false instead of saving the previous export.
  book_.reset();
  // Named as the file lies on this machine: the real folder and our .xlsx ending.
  QString stored;
  try {
    stored = paths::resolve(paths::joinStored(templatesFolder_, xlsx::xlsxName(templateName_)));
  } catch (const Error&) {
    stored = templateStored();  // a name leading out of every folder keeps its own text
  }
  // Shows two messages, first the reason with the template's path, then the text of the calling
  // export, and gives the false that open() returns.
  auto fail = [&](const QString& first) {
    stop(first + QStringLiteral("  \"") + stored + QStringLiteral("\"  !!!"));
    stop(failureText + QLatin1Char('\n') + QLatin1Char('(') + stored + QLatin1Char(')'));
    return false;
  };
  QString real;
  try {
    real = xlsx::findTemplate(paths::resolve(templatesFolder_), templateName_);
  } catch (const Error& e) {
    return fail(e.message());  // a template name leading out of the templates' folder
  }
  if (real.isEmpty()) return fail(QStringLiteral("Нет файла шаблона"));
  try {
    book_ = std::make_unique<xlsx::Workbook>(xlsx::readXlsx(real));
  } catch (const Error&) {
    book_.reset();
    return fail(QStringLiteral("Невозможно открыть шаблон"));
  }
  // Counts the template's own sheets. lAddList() later appends master copies behind this number,
  // and the loops that run up to it leave them unfilled.
  sheetsCount_ = book_->sheetCount();
  for (FormatLine& f : formatLines_) f = FormatLine{};
  return true;
}

// Replaces the simple tags of one sheet in a fixed order: dates, texts, lists, format lines. The
// cell addresses are collected once but the text is read again in each step, so a "<LIST" tag
// brought in by a text slot is still seen, while a date tag brought in that way stays as text.
void CExportTableToExcel::tagPass(int sheetIndex) {
  xlsx::Sheet& sh = book_->sheet(sheetIndex);
  const std::vector<xlsx::CellRef> cells = textCells(sh);
  auto textOf = [&](const xlsx::CellRef& c) { return sh.value(c.row, c.col).text(); };

  for (const xlsx::CellRef& c : cells) {
    const QString t = textOf(c);
    if (t.contains(QLatin1String("<DATE>="))) sh.setValue(c.row, c.col, GetDateStr(t));
  }
  for (const xlsx::CellRef& c : cells) {
    QString t = textOf(c);
    if (!t.contains(QLatin1String("<DATE1>="))) continue;
    t.remove(QStringLiteral("<DATE1>="));
    // "<DATE1>=" is filled with today's date, whereas "<DATE>=" above takes the report date.
    sh.setValue(c.row, c.col, tags::dateMask(t, today()));
  }
  // One rewrite per cell: the slots' texts go in as they stand (a slot holding "<TEXTn>" shows
  // it), so the step's work is bounded by what it writes.
  QString slotText[40];
  for (int n = 0; n < 40; ++n) slotText[n] = texts_[n].trimmed();
  qsizetype work = 0;
  QString cutCell;
  for (const xlsx::CellRef& c : cells) {
    QString t = textOf(c);
    if (!t.contains(QLatin1String("<TEXT"))) continue;
    // Tested before the cell is written, so the total may pass the limit by the text of one cell.
    // The remaining cells keep their tags, and the message names the sheet.
    if (work > kMaxTextWork) {
      ui::interaction().message(QStringLiteral("Тексты листа \"%1\" подставлены не во все ячейки: их объём больше %2 знаков.")
                                    .arg(sh.name())
                                    .arg(kMaxTextWork),
                                QString(), ui::Icon::Warning);
      break;
    }
    bool cut = false;
    if (!tags::replaceTexts(t, [&](int n) { return slotText[n - 1]; }, &cut)) continue;
    work += t.size();
    // The first shortened cell is remembered, so that one message appears per sheet however many
    // cells were cut.
    if (cut && cutCell.isEmpty()) cutCell = c.toString();
    sh.setValue(c.row, c.col, t);
  }
  if (!cutCell.isEmpty()) {
    ui::interaction().message(QStringLiteral("Текст ячейки %1 листа \"%2\" длиннее %3 знаков и обрезан.")
                                  .arg(cutCell, sh.name())
                                  .arg(tags::kMaxCellText),
                              QString(), ui::Icon::Warning);
  }
  for (const xlsx::CellRef& c : cells) {
    const QString t = textOf(c);
    if (!t.contains(QLatin1String("<LIST"))) continue;
    const int n = tags::firstListSlot(t);
    // Cleared before the slot is looked at, so the tag also disappears when its list is empty or
    // no valid slot number was found.
    sh.clearContents(c.row, c.col);
    if (n == 0 || lists_[n - 1].isEmpty()) continue;
    const std::vector<QString> pieces = tags::listPieces(lists_[n - 1], listWidth_);
    // The pieces go to the right from the tag's own cell, over whatever stands there, and stop at
    // the last column of the sheet.
    for (size_t k = 0; k < pieces.size() && c.col + int(k) <= xlsx::kMaxColumns; ++k)
      sh.setValue(c.row, c.col + int(k), pieces[k]);
  }
  bool seen[10] = {};
  for (const xlsx::CellRef& c : cells) {
    const int n = tags::formatLineNumber(textOf(c));
    // The first cell with a given number wins; a repeated one on the same sheet keeps its text and
    // has no effect.
    if (n == 0 || seen[n - 1]) continue;
    seen[n - 1] = true;
    formatLines_[n - 1] = {c.row, sheetIndex};
    sh.clearContents(c.row, c.col);
  }
}

// ---------------------------------------------------------------- tables

void CExportTableToExcel::tableFailure(int sheetIndex, const QString& why) {
  stop(QStringLiteral("Шаблон \"%1\", лист \"%2\": таблица не заполнена.\n%3")
           .arg(templateStored(), book_->sheet(sheetIndex).name(), why));
}

// The columns are offsets from the start column, parted by spaces: "0 2" with a table starting in
// column 3 paints columns 3 and 5. Parts that are not numbers and columns off the sheet are
// skipped.
void CExportTableToExcel::paintMarks(xlsx::Sheet& sh, int startRow, int startCol) {
  if (markColumns_.trimmed().isEmpty() || markColour_ == 0) return;
  for (const QString& part : markColumns_.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    bool ok = false;
    const int off = part.toInt(&ok);
    const int col = startCol + off;
    if (!ok || col < 1 || col > xlsx::kMaxColumns) continue;
    xlsx::Fill fill = xlsx::Fill::solid(xlsx::Color::fromIndex(kMarkColourIndex));
    sh.setFill(xlsx::Range(startRow, col, startRow + 3, col), fill);
  }
}

void CExportTableToExcel::applyNumberRules(xlsx::Sheet& sh, const QString& table, int startRow, int startCol) {
  for (const NumberRule& r : numberRules_) {
    // The table name must match exactly, case included. A "<TableSelect>=" area is passed with an
    // empty name, so rules given for an empty name apply to it.
    if (r.table != table || r.column <= 0) continue;
    // Two decimals give "#,##0.00", none gives "#,##0".
    const QString format = r.decimals > 0 ? QStringLiteral("#,##0.") + QString(r.decimals, QLatin1Char('0'))
                                          : QStringLiteral("#,##0");
    // Column 1 of a rule is the start column itself, hence the - 1. The table's three template
    // rows are formatted before any insertion, so inserted rows take the format over.
    const int col = startCol + r.column - 1;
    sh.setNumberFormat(xlsx::Range(startRow, col, startRow + 2, col), format);
  }
}

// Inserting rows shifts what lies below, and the remembered row numbers have to follow. With a
// start row of 5 and 7 rows inserted, a format line at 20 is kept as 27.
void CExportTableToExcel::moveFormatLines(int sheetIndex, int belowRow, int by) {
  for (FormatLine& f : formatLines_)
    if (f.sheet == sheetIndex && f.row > belowRow) f.row += by;
}

// Gives each table row the format of the line named by its FORMATLINE value. A number outside 1 to
// 10, or one whose line the template lacks, leaves the row as it is.
void CExportTableToExcel::applyFormatLines(int sheetIndex, int startRow, const std::vector<int>& lines) {
  bool any = false;
  for (const FormatLine& f : formatLines_) any = any || f.row > 0;
  if (!any) return;
  xlsx::Sheet& sh = book_->sheet(sheetIndex);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int n = lines[i];
    if (n < 1 || n > 10 || formatLines_[n - 1].row <= 0) continue;
    const FormatLine& f = formatLines_[n - 1];
    copyRowFormats(book_->sheet(f.sheet), f.row, sh, startRow + int(i));
  }
}

// Must run after the tables that use the format lines are filled, since their formats are read
// from these rows until then.
void CExportTableToExcel::deleteFormatLines() {
  for (int n = 0; n < 10; ++n) {
    FormatLine& f = formatLines_[n];
    if (f.row <= 0 || f.sheet < 1 || f.sheet > book_->sheetCount()) {
      f = FormatLine{};
      continue;
    }
    // The line goes together with the row above and the row below: for row 20 that is 19 to 21.
    // The lower bound of 1 covers a format line in the top row.
    const int first = std::max(1, f.row - 1);
    book_->sheet(f.sheet).deleteRows(first, f.row + 1 - first + 1);
    // The lines still to be handled move up with the sheet, so one at row 30 becomes 27 once rows
    // 19 to 21 are gone. Lower numbers have already been reset.
    for (int m = n + 1; m < 10; ++m)
      if (formatLines_[m].sheet == f.sheet && formatLines_[m].row > f.row) formatLines_[m].row -= 3;
    f = FormatLine{};
  }
}

// The query's result together with the index of its FORMATLINE column, -1 when it has none.
struct CExportTableToExcel::TableSource {
  query::Cursor rows;
  int formatLineColumn = -1;
};

namespace {

// Letters, digits and underscores with an optional ".dbf". Separators and drive letters do not
// match, so a name from a template cannot lead out of the place that the base prefix gives.
const QRegularExpression& bareTableName() {
  static const QRegularExpression re(QStringLiteral("^[\\p{L}\\p{N}_]+(\\.dbf)?$"),
                                     QRegularExpression::CaseInsensitiveOption);
  return re;
}

// Field names go into the SQL text unquoted, so anything but a plain identifier, such as an
// expression, is refused.
const QRegularExpression& fieldName() {
  static const QRegularExpression re(QStringLiteral("^[\\p{L}_][\\p{L}\\p{N}_]*$"));
  return re;
}

}  // namespace

// Finds the tags with this suffix on one sheet, runs the query and writes the rows into the area.
// NoTag means that the sheet has neither start tag. Filled and Failed both mean that the tag was
// found and used up, which is what fillTables() goes by when it moves to the next suffix.
CExportTableToExcel::Copy CExportTableToExcel::copyTable(int sheetIndex, const QString& suffix,
                                                         const QString& callerName, bool slow) {
  xlsx::Sheet& sh = book_->sheet(sheetIndex);
  const QString selectTag = QStringLiteral("<TableSelect") + suffix + QStringLiteral(">=");
  const QString nameTag = QStringLiteral("<TableName") + suffix + QStringLiteral(">=");
  const QString poleTag = QStringLiteral("<TablePole") + suffix + QStringLiteral(">=");
  const QString sortTag = QStringLiteral("<TableSort") + suffix + QStringLiteral(">=");

  xlsx::CellRef start;
  QString selectText, name, fields = QStringLiteral("*"), order;
  bool isSelect = false;
  if (auto at = findStart(sh, selectTag, false)) {
    start = *at;
    selectText = sh.typedText(at->row, at->col).mid(selectTag.size()).trimmed();
    // Only a leading "select" goes; the statement keeps its case (its literals mean what they say).
    if (selectText.startsWith(QLatin1String("select"), Qt::CaseInsensitive)) selectText = selectText.mid(6);
    sh.setValue(at->row, at->col, nameTag);
    isSelect = true;
  } else if (auto at = findStart(sh, nameTag, false)) {
    start = *at;
    name = sh.typedText(at->row, at->col);
    name.remove(nameTag, Qt::CaseSensitive);
    name = name.trimmed();
    // The caller's name serves only when the tag carries none. If both are empty, the current
    // table of the session is used further down.
    if (name.isEmpty()) name = callerName;
    // The field list and the order may stand anywhere on the sheet and are cleared once read, so
    // that they do not print.
    if (auto pole = findStart(sh, poleTag, false)) {
      const QString f = sh.typedText(pole->row, pole->col).mid(poleTag.size()).trimmed();
      if (!f.isEmpty()) fields = f;
      sh.clearContents(pole->row, pole->col);
    }
    if (auto sort = findStart(sh, sortTag, false)) {
      order = sh.typedText(sort->row, sort->col).mid(sortTag.size()).trimmed();
      sh.clearContents(sort->row, sort->col);
    }
  } else {
    return Copy::NoTag;
  }

  applyNumberRules(sh, isSelect ? QString() : name, start.row, start.col);

  TableSource src;
  try {
    query::Database db;
    db.setLimits(kTemplateQueryLimits);
    // A statement that runs past a second shows a wait window whose "Отмена" stops it.
    QElapsedTimer since;
    since.start();
    std::unique_ptr<ui::Progress> waiting;
    db.setProgress([&] {
      if (!waiting) {
        if (since.elapsed() < 1000) return true;
        waiting = ui::interaction().progress(QStringLiteral("Запрос шаблона"),
                                             QStringLiteral("Выполняется запрос шаблона ") + templateStored(), 0, true);
      }
      return waiting->step(0) && !waiting->cancelled();
    });
    if (isSelect) {
      // Work tables beside the base prefix, then those of the workstation and of the database.
      QStringList folders;
      // The made-up file name lets the prefix end in the middle of a name: "C:\db\jan_" becomes
      // "C:\db\jan_x.dbf", whose folder is the wanted one.
      if (!basePrefix_.isEmpty()) folders << paths::folderOf(paths::resolve(basePrefix_ + QStringLiteral("x.dbf")));
      if (!shell::dfoxus.get().isEmpty()) folders << paths::resolve(shell::dfoxus.get());
      if (!shell::puth.get().isEmpty()) folders << paths::resolve(shell::puth.get());
      for (const QString& f : folders)
        if (QFileInfo(f).isDir()) db.addFolderLookup(f);
      // Has to precede the query. The session's own tables are closed to template statements, and
      // the branch for named tables makes the same check itself.
      db.refuseTables(shell::sessionTables());
      // The word cut off above is put back here, so a tag may hold its statement with or without
      // the leading "select".
      src.rows = db.selectReadOnly(QStringLiteral("select ") + selectText);
    } else {
      if (name.isEmpty()) {
        engine::Cursor* cur = shell::WorkAreas::session().current();
        if (!cur) throw Error(QStringLiteral("Нет текущей таблицы для тега \"%1\".").arg(nameTag));
        // Both the current table and a named file are attached as "t", so one way of building the
        // SQL serves the two cases.
        db.attachTable(QStringLiteral("t"), cur->table());
      } else {
        if (!bareTableName().match(name).hasMatch())
          throw Error(QStringLiteral("Недопустимое имя таблицы \"%1\".").arg(name));
        const QString file = name.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive) ? name : name + QStringLiteral(".dbf");
        if (shell::sessionTables().contains(QFileInfo(file).completeBaseName(), Qt::CaseInsensitive))
          throw Error(QStringLiteral("Таблица %1 недоступна для запроса").arg(name));
        db.attachTable(QStringLiteral("t"), paths::resolve(basePrefix_ + file));
      }
      QStringList cols;
      if (fields.trimmed() != QLatin1String("*")) {
        for (const QString& f : fields.split(QLatin1Char(','))) {
          const QString n = f.trimmed();
          if (!fieldName().match(n).hasMatch()) throw Error(QStringLiteral("Недопустимое поле \"%1\".").arg(n));
          cols << n;
        }
      }
      query::Params params;
      const query::SqlContext ctx =
          query::contextFor(db, {{QStringLiteral("t"), QStringLiteral("t")}}, &VarStore::global().resolver());
      QString sql = QStringLiteral("SELECT ") + (cols.isEmpty() ? QStringLiteral("*") : cols.join(QStringLiteral(", "))) +
                    QStringLiteral(" FROM t");
      // The stored condition narrows named and current tables; a template's own "<TableSelect>="
      // statement runs without it.
      if (!filter_.trimmed().isEmpty()) sql += QStringLiteral(" WHERE ") + query::conditionToSql(filter_, params, ctx);
      if (!order.isEmpty()) {
        QStringList by;
        // Each part is parsed as an expression and translated into SQL, so the template's text
        // does not reach the query as it stands.
        for (const QString& part : orderParts(order)) by << query::toSql(*expr::parse(part.trimmed()), params, ctx);
        sql += QStringLiteral(" ORDER BY ") + by.join(QStringLiteral(", "));
      }
      src.rows = db.select(sql, params);
    }
  } catch (const Error& e) {
    // The tag is cleared on failure too, so that the finished sheet does not show it. The export
    // goes on with the remaining tables.
    sh.clearContents(start.row, start.col);
    tableFailure(sheetIndex, e.message());
    return Copy::Failed;
  } catch (const std::bad_alloc&) {
    // A statement whose result does not fit in memory: the workbook goes on without the table.
    src = TableSource{};
    sh.clearContents(start.row, start.col);
    tableFailure(sheetIndex, QStringLiteral("Результат запроса не помещается в памяти."));
    return Copy::Failed;
  }
  for (size_t c = 0; c < src.rows.columns.size(); ++c) {
    if (src.rows.columns[c].name.compare(QLatin1String("FORMATLINE"), Qt::CaseInsensitive) == 0) {
      src.formatLineColumn = int(c);
      break;
    }
  }

  const int rows = src.rows.size();
  const int fl = src.formatLineColumn;
  std::vector<int> lines;
  if (fl >= 0) {
    for (const auto& row : src.rows.rows) {
      const Value& v = row[size_t(fl)];
      lines.push_back(v.isNumber() ? int(v.number().truncated().toInt64()) : 0);
    }
  }

  // An empty result in the fast copy just removes the tag. The slow copy goes on, so the mark
  // columns are still painted.
  if (rows == 0 && !slow) {
    sh.clearContents(start.row, start.col);
    return Copy::Filled;
  }
  // The space takes the tag's place, so the tag is gone even when the slow copy skips an empty
  // value in the first cell.
  sh.setValue(start.row, start.col, QStringLiteral(" "));
  // Painted before rows are inserted, so that the new rows take the fill from the row they are
  // modelled on.
  paintMarks(sh, start.row, start.col);
  if (rows == 0) return Copy::Filled;
  // Three rows are already there: a result of 10 rows inserts 7, and one of up to 3 inserts none.
  if (rows > 3) {
    if (slow) sh.insertRowCopies(start.row + 1, start.row + 1, rows - 3);
    else sh.insertRows(start.row + 1, rows - 3, start.row);
    // Needed before applyFormatLines(), which reads the formats from the remembered rows.
    moveFormatLines(sheetIndex, start.row, rows - 3);
  }

  const int ncols = int(src.rows.columns.size());
  for (int i = 0; i < rows; ++i) {
    const auto& row = src.rows.rows[size_t(i)];
    // The target column runs apart from the query's column index because of FORMATLINE. For
    // columns a, FORMATLINE, b starting at C, the fast copy puts b into D and the slow copy into
    // E.
    int col = start.col;
    for (int j = 0; j < ncols; ++j) {
      if (j == fl) {
        if (slow) ++col;  // the slow copy leaves that column as the template has it
        continue;
      }
      if (col > xlsx::kMaxColumns) break;
      Value v = row[size_t(j)];
      if (slow) {
        if (v.isText()) sh.setValue(start.row + i, col, v.text().trimmed());
        else if (!v.isEmpty()) sh.setValue(start.row + i, col, v);
      } else {
        // Trailing blanks go first, so a field of spaces counts as empty. Empty values clear the
        // cell instead of writing to it, which also removes what the template had there.
        if (v.isText()) v = rtrimmed(v.text());
        if ((nullSwitch_ && isZeroCell(v)) || v.isNull() || (v.isText() && v.text().isEmpty()) ||
            (v.isDate() && !v.date().isValid()))
          sh.clearContents(start.row + i, col);
        else
          sh.setValue(start.row + i, col, v);
      }
      ++col;
    }
  }
  // Runs after the values and before the height fitting, because the format line may bring another
  // font or row height.
  if (fl >= 0) applyFormatLines(sheetIndex, start.row, lines);
  // Every filled row fitted to its text (the slow copy too: a long name on a later row would
  // otherwise print over the rows below it).
  sh.autoFitRows(start.row, start.row + std::max(rows, 3));
  return Copy::Filled;
}

// Starts with the unsuffixed tag and goes on with 1, 2 and so forth until no sheet has the current
// one. Numbers must therefore follow without a gap: with no tag 2, tag 3 is not reached. One
// suffix fills one area, and the bound of 1000 rounds ends the loop in any case.
void CExportTableToExcel::fillTables(const QString& names, bool slow) {
  QString name = SetTagTableName(names, 0);
  // Each round fills the table of the current suffix on the first sheet that has its tag.
  for (int round = 0; round < 1000; ++round) {
    bool found = false;
    for (int s = 1; s <= sheetsCount_ && !found; ++s) found = copyTable(s, tagSuffix_, name, slow) != Copy::NoTag;
    if (!found) break;
    name = SetTagTableName(names);
  }
}

// ---------------------------------------------------------------- exports

bool CExportTableToExcel::ExportToExel(bool slow, bool hidden) {
  // Fills one unsuffixed table on each sheet. Tags and table are handled sheet by sheet, so a
  // format line serves the tables of its own sheet and of later ones.
  if (!open(QStringLiteral("Не открывается файл шаблона :( "))) return false;
  for (int s = 1; s <= sheetsCount_; ++s) {
    tagPass(s);
    copyTable(s, QString(), QString(), slow);
  }
  deleteFormatLines();
  // A hidden export is not saved; the filled workbook stays in book_ until SaveAndShow() is
  // called.
  return hidden || SaveAndShow();
}

bool CExportTableToExcel::ExportTablesToExel(const QString& names, bool slow, bool hidden) {
  if (!open(QStringLiteral("Не открываеться файл шаблона :( "))) return false;
  // The tags of all sheets are handled before the first table is filled, so a format line can
  // serve a table on any sheet.
  for (int s = 1; s <= sheetsCount_; ++s) tagPass(s);
  fillTables(names, slow);
  deleteFormatLines();
  return hidden || SaveAndShow();
}

// The first call fills the template and keeps an unfilled master of each sheet marked "<COPY>=".
// Later calls insert a new copy of each master and fill it with the slots as they stand then, so
// the caller sets the texts and lists before each call.
bool CExportTableToExcel::lAddList(const QString& names, bool slow, bool hidden) {
  if (!book_) {
    if (!open(QStringLiteral("Не открываеться файл шаблона :( "))) return false;
    repeating_.clear();
    for (int s = 1; s <= sheetsCount_; ++s) {
      xlsx::Sheet& sh = book_->sheet(s);
      auto at = findStart(sh, QStringLiteral("<COPY>="), true);
      if (!at) continue;
      const QString rest = sh.typedText(at->row, at->col).mid(7).trimmed();
      int n = 0;
      for (QChar ch : rest) {
        // Reads the leading digits, and no digits give 0. The bound ends a long run of digits
        // before the number can overflow.
        if (!ch.isDigit() || n > 100) break;
        n = n * 10 + ch.digitValue();
      }
      // Cleared before copying, so neither the master nor its copies carry the mark.
      sh.clearContents(at->row, at->col);
      // Copied before the tag pass below, so the master still holds its text, list and table tags.
      // It goes to the end of the workbook, behind the sheets that are filled and shown.
      xlsx::Sheet& master = book_->copySheet(s, book_->sheetCount());
      QString masterName = master.name();
      // The last three characters of the copy's name give way to "(1)"; the new name is used only
      // if it is valid and free.
      masterName = masterName.left(masterName.size() - 3) + QStringLiteral("(1)");
      if (xlsx::Workbook::validSheetName(masterName) && !book_->indexOf(masterName)) master.setName(masterName);
      repeating_.push_back({book_->sheetCount(), s + n, n});
    }
    for (int s = 1; s <= sheetsCount_; ++s) tagPass(s);
    fillTables(names, slow);
    deleteFormatLines();
  } else {
    const QString first = names.split(QLatin1Char(',')).value(0).trimmed();
    for (size_t i = 0; i < repeating_.size(); ++i) {
      Repeating& r = repeating_[i];
      const int at = std::min(r.insertAfter, book_->sheetCount());
      book_->copySheet(r.master, at);
      const int p = at + 1;
      // Inserting at p moves the sheets behind it, so the stored positions follow. With two
      // template sheets, the first marked with distance 0, the master is at 3: the copy lands at
      // 2, the master moves to 4, and the next copy goes after sheet 2.
      for (size_t j = 0; j < repeating_.size(); ++j) {
        if (repeating_[j].master >= p) ++repeating_[j].master;
        if (j != i && repeating_[j].insertAfter > p) ++repeating_[j].insertAfter;
      }
      ++sheetsCount_;
      tagPass(p);
      tagSuffix_.clear();
      // Later copies use the first name of the list and the unsuffixed tag alone.
      copyTable(p, QString(), first, slow);
      deleteFormatLines();
      r.insertAfter = p + r.delta;
    }
  }
  // Hidden calls keep the masters for further copies. A call that shows the workbook deletes them,
  // so it has to be the last one in a series.
  if (hidden) return true;
  while (book_->sheetCount() > sheetsCount_) book_->deleteSheet(book_->sheetCount());
  return SaveAndShow();
}

// ---------------------------------------------------------------- saving

bool CExportTableToExcel::save() {
  const QString folder = paths::resolve(outputFolder_);
  if (!QDir().mkpath(folder)) {
    stop(QStringLiteral("Не создается папка для отчетов \"%1\".").arg(outputFolder_));
    return false;
  }
  const QString date = curDate_.toString(QStringLiteral("yyMMdd"));
  // The output folder is shared by the workstations: a name is taken by creating the file
  // exclusively, so two exports at once never choose the same one; the workbook is then
  // written beside it and renamed over the claim.
  QString path = QDir(folder).filePath(xlsx::xlsxName(outputName_));
  for (int i = 1;; ++i) {
    QFile claim(path);
    if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) break;
    // If the file does not exist and still could not be created, the cause is something else, such
    // as missing rights, and another name would not help.
    if (!claim.exists() || i > 9999) {
      stop(QStringLiteral("Книга не записана: \"%1\".\n%2").arg(paths::shown(path), claim.errorString()));
      return false;
    }
    // A taken name is replaced by date, number and template name, for example "240401-1 act", even
    // when the caller had chosen a name of his own.
    path = QDir(folder).filePath(xlsx::xlsxName(date + QStringLiteral("-%1 ").arg(i) + stem()));
  }

  // Font tags: the text after a tag takes its size, style or underline.
  for (int s = 1; s <= book_->sheetCount(); ++s) {
    xlsx::Sheet& sh = book_->sheet(s);
    // Done at saving, after the other text is in place, so font tags that came in through slots or
    // table values take effect too. The cell's own font is the base for the runs.
    for (const xlsx::CellRef& c : textCells(sh)) {
      const QString t = sh.value(c.row, c.col).text();
      if (tags::hasFontTags(t)) sh.setRichText(c.row, c.col, tags::fontRuns(t, sh.style(c.row, c.col).font));
    }
  }
  book_->setActiveSheet(1);
  try {
    xlsx::writeXlsx(*book_, path);
  } catch (const Error& e) {
    QFile::remove(path);  // the empty claim goes; nothing else had this name
    stop(QStringLiteral("Книга не записана: \"%1\".\n%2").arg(paths::shown(path), e.message()));
    return false;
  }
  // Set after the file is written, so after a failed save it does not name the removed file.
  savedPath_ = path;
  return true;
}

// Returns false when no workbook is open or the saving failed; in the second case save() has
// already told the user why.
bool CExportTableToExcel::SaveAndShow() {
  if (!book_) return false;
  if (!save()) return false;
  shell::showWorkbook(savedPath_);
  return true;
}

}  // namespace orve::output
