// The tag language of the workbook templates: see tags.h.
#include "output/tags.h"

#include <QStringList>

namespace orve::output::tags {

QString rtrimmed(const QString& s) {
  int n = int(s.size());
  while (n > 0 && s.at(n - 1).isSpace()) --n;
  return s.left(n);
}

namespace {

const char* const kMonths[] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                               "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};
const char* const kMonthsOf[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                 "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
// Monday stands first because QDate::dayOfWeek() counts from 1 for Monday to 7 for Sunday.
const char* const kWeekdays[] = {"понедельник", "вторник", "среда",      "четверг",
                                 "пятница",     "суббота", "воскресенье"};

const QString kText = QStringLiteral("<TEXT");
const QString kList = QStringLiteral("<LIST");

}  // namespace

// Tokens are replaced one kind after another over the whole mask, so later passes also scan what
// earlier ones put in. That works because the names are Cyrillic and the numbers are digits:
// neither brings in a Latin token letter. For 5 March 2024, "d0.mm.YY" gives "05.03.2024" and "dd
// MM2 yy" gives "5 марта 24".
QString dateMask(const QString& mask, const QDate& date) {
  static const char* const kTokens[] = {"DD", "dd", "d0", "mm", "MM1", "MM2", "YY", "yy"};
  QString s = mask;
  for (const char* token : kTokens) {
    const QString t = QString::fromLatin1(token);
    QString by = QStringLiteral(" ");
    if (date.isValid()) {
      if (t == QLatin1String("DD")) by = QString::fromUtf8(kWeekdays[date.dayOfWeek() - 1]);
      else if (t == QLatin1String("dd")) by = QString::number(date.day());
      else if (t == QLatin1String("d0")) by = QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
      else if (t == QLatin1String("mm")) by = QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'));
      else if (t == QLatin1String("MM1")) by = QString::fromUtf8(kMonths[date.month() - 1]);
      else if (t == QLatin1String("MM2")) by = QString::fromUtf8(kMonthsOf[date.month() - 1]);
      else if (t == QLatin1String("YY")) by = QString::number(date.year());
      else by = QStringLiteral("%1").arg(date.year() % 100, 2, 10, QLatin1Char('0'));
    }
    s.replace(t, by, Qt::CaseSensitive);
  }
  return s;
}

// What stands between the leading digits and the ">" is ignored, so "<TEXT12abc>" is slot 12.
// `end` is left untouched when the result is 0.
int slotAt(const QString& text, int pos, int tagLength, int* end) {
  const int close = text.indexOf(QLatin1Char('>'), pos + tagLength);
  if (close < 0) return 0;
  int n = 0, digits = 0;
  // Three digits at most keep n from overflowing, and the range test below still sees a number too
  // large: "<TEXT1234>" reads as 123 and is refused.
  for (int i = pos + tagLength; i < close && text.at(i).isDigit() && digits < 3; ++i, ++digits)
    n = n * 10 + text.at(i).digitValue();
  if (digits == 0 || n < 1 || n > 40) return 0;
  if (end) *end = close + 1;
  return n;
}

bool replaceTexts(QString& text, const std::function<QString(int)>& slot, bool* cut) {
  // The cell is built anew, left to right: a slot's text is copied in as it stands and never
  // searched for tags, so the work is the cell's length plus what is filled in, and the cell
  // ends at kMaxCellText however many tags it holds.
  QString out;
  bool changed = false;
  int from = 0;
  if (cut) *cut = false;
  auto add = [&](QStringView piece) {
    // Never negative, since a piece is cut to the room left. With 32760 characters in `out`, a
    // piece of 10 gives 7 and ends the filling.
    const qsizetype room = kMaxCellText - out.size();
    if (piece.size() <= room) {
      out += piece;
      return true;
    }
    out += piece.left(room);
    if (cut) *cut = true;
    return false;
  };
  for (;;) {
    int pos = text.indexOf(kText, from, Qt::CaseSensitive);
    int end = 0;
    int n = 0;
    // An invalid tag is stepped over without moving `from`, so it is copied later as plain text.
    // In "<TEXT99><TEXT2>" the first stays and the second is filled in.
    while (pos >= 0 && (n = slotAt(text, pos, int(kText.size()), &end)) == 0)
      pos = text.indexOf(kText, pos + 1, Qt::CaseSensitive);
    if (pos < 0) {
      // Without a valid tag the caller's text is left as it was, even when it is longer than
      // kMaxCellText.
      if (!changed) return false;
      add(QStringView(text).mid(from));
      break;
    }
    changed = true;
    // The text before the tag goes in first; once the cell is full, the slot is not asked for and
    // the rest of the text is dropped.
    if (!add(QStringView(text).mid(from, pos - from)) || !add(slot(n).trimmed())) break;
    from = end;
  }
  text = out;
  return true;
}

int firstListSlot(const QString& text) {
  for (int pos = text.indexOf(kList); pos >= 0; pos = text.indexOf(kList, pos + 1)) {
    if (int n = slotAt(text, pos, int(kList.size()))) return n;
  }
  return 0;
}

std::vector<QString> listPieces(const QString& text, int width) {
  std::vector<QString> pieces;
  // A width of 0 or less would never shorten `rest`, and the loop below would not end.
  const int w = width > 0 ? width : 1;
  QString rest = text;
  // The test looks at the whole remainder, so blank pieces in the middle are kept and later text
  // holds its place: "ab  cd" at width 2 gives "ab", two blanks, "cd", while "ab  " gives only
  // "ab".
  while (!rest.trimmed().isEmpty()) {
    pieces.push_back(rest.left(w));
    rest = rest.mid(w);
  }
  return pieces;
}

int formatLineNumber(const QString& text) {
  static const QString kTag = QStringLiteral("<FormatLine");
  if (!text.startsWith(kTag) || !text.endsWith(QLatin1Char('>'))) return 0;
  const QString mid = text.mid(kTag.size(), text.size() - kTag.size() - 1);
  bool ok = false;
  const int n = mid.toInt(&ok);
  // Comparing with the number written back refuses spellings that toInt accepts, such as "01" or
  // "+1".
  if (!ok || mid != QString::number(n) || n < 1 || n > 10) return 0;
  return n;
}

namespace {

enum class Kind { Size, Style, Underline };
// A Style tag sets bold and italic together, an Underline tag only the underline. The size tag is
// not in the table, because its number varies.
struct FontTag {
  const char* text;
  Kind kind;
  bool bold = false, italic = false;
  xlsx::Underline underline = xlsx::Underline::None;
};
// Longer tags first, so "<ЖКур>" is not read as "<Ж>".
const FontTag kFontTags[] = {
    {"<ЖКур>", Kind::Style, true, true},
    {"<Об>", Kind::Style, false, false},
    {"<Кур>", Kind::Style, false, true},
    {"<Ж>", Kind::Style, true, false},
    {"<Под0>", Kind::Underline, false, false, xlsx::Underline::None},
    {"<Под1>", Kind::Underline, false, false, xlsx::Underline::Single},
    {"<Под2>", Kind::Underline, false, false, xlsx::Underline::Double},
    {"<Под3>", Kind::Underline, false, false, xlsx::Underline::SingleAccounting},
    {"<Под4>", Kind::Underline, false, false, xlsx::Underline::DoubleAccounting},
};
const QString kSize = QStringLiteral("<ШрРазмер=");

// The font tag at `pos`: its length, and the font it leaves; 0 when none stands there.
int tagAt(const QString& text, int pos, xlsx::Font& font) {
  // A size tag is consumed even when its number is missing or 0; the font then keeps its size. The
  // closing ">" may be absent, and digits after the third stay in the text.
  if (text.mid(pos, kSize.size()) == kSize) {
    int i = pos + int(kSize.size());
    int n = 0, digits = 0;
    while (i < text.size() && text.at(i).isDigit() && digits < 3) {
      n = n * 10 + text.at(i).digitValue();
      ++i;
      ++digits;
    }
    if (i < text.size() && text.at(i) == QLatin1Char('>')) ++i;
    if (digits > 0 && n > 0) font.size = n;
    return i - pos;
  }
  for (const FontTag& t : kFontTags) {
    const QString tag = QString::fromUtf8(t.text);
    if (text.mid(pos, tag.size()) != tag) continue;
    // Both flags are overwritten, so "<Кур>" after "<Ж>" gives italic without bold, and "<Об>"
    // clears both; size and underline stay.
    if (t.kind == Kind::Style) {
      font.bold = t.bold;
      font.italic = t.italic;
    } else {
      font.underline = t.underline;
    }
    return int(tag.size());
  }
  return 0;
}

}  // namespace

bool hasFontTags(const QString& text) {
  if (!text.contains(QLatin1Char('<'))) return false;
  if (text.contains(kSize)) return true;
  for (const FontTag& t : kFontTags)
    if (text.contains(QString::fromUtf8(t.text))) return true;
  return false;
}

// With a plain base, "a<Ж>b<Под1>c" gives three runs: "a" plain, "b" bold, "c" bold and
// underlined.
std::vector<xlsx::RichRun> fontRuns(const QString& text, const xlsx::Font& base) {
  std::vector<xlsx::RichRun> runs;
  xlsx::Font font = base;
  QString current;
  auto flush = [&] {
    // Tags standing side by side leave no empty run between them, and a text made only of tags
    // gives no runs.
    if (!current.isEmpty()) runs.push_back({current, font});
    current.clear();
  };
  for (int i = 0; i < text.size();) {
    if (text.at(i) == QLatin1Char('<')) {
      // The tag changes a copy, because the text gathered so far must be flushed with the old font
      // before the new one takes over.
      xlsx::Font next = font;
      if (int len = tagAt(text, i, next)) {
        flush();
        font = next;
        i += len;
        continue;
      }
    }
    // A "<" that opens no known tag is kept as an ordinary character.
    current += text.at(i);
    ++i;
  }
  flush();
  return runs;
}

}  // namespace orve::output::tags
