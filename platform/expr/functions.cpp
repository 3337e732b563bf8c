// The functions of the expression language, one row per function. Every function is pure: it
// reads its arguments and returns a value; none touches a file, a table or a variable.
#include <QHash>
#include <QStringMatcher>
#include <algorithm>

#include "platform/core/codepage.h"
#include "platform/expr/detail.h"
#include "platform/expr/format.h"

namespace orve::expr::detail {

namespace {

// Returns n unchanged when it is within kMaxText, so the check can sit inside an expression, as
// fSpace does, and run before the string is allocated. Above the limit it throws through
// tooCostly() and names the calling function. Zero and negative lengths pass, so callers deal with
// them on their own.
qsizetype checkedLength(const Args& a, qsizetype n) {
  if (n > kMaxText) tooCostly(QStringLiteral("функция %1: слишком длинная строка").arg(QLatin1String(a.function())));
  return n;
}

QString ltrim(const QString& s) {
  qsizetype i = 0;
  while (i < s.size() && s[i] == QLatin1Char(' ')) ++i;
  return s.mid(i);
}

// The text of any value as PADR and the like see it.
QString asText(const Value& v) { return v.isText() ? v.text() : transform(v); }

// Positions count from 1: SUBSTR('abcdef', 3, 2) becomes mid(2, 2) and gives 'cd'. A start below 1
// or past the last character gives an empty string, not a fault, and a length running past the end
// is cut there by mid().
Value fSubstr(const Args& a) {
  QString s = a.text(0);
  int start = a.integer(1);
  if (start < 1 || start > s.size()) return QString();
  if (a.size() < 3) return s.mid(start - 1);
  int len = a.integer(2);
  // Zero and negative lengths are caught here because mid() reads a negative length as "up to the
  // end".
  return len <= 0 ? QString() : s.mid(start - 1, len);
}
Value fLeft(const Args& a) {
  int n = a.integer(1);
  // QString::left() returns the whole string for a negative count, so the test must come first;
  // fRight has it for the same reason.
  return n <= 0 ? QString() : a.text(0).left(n);
}
Value fRight(const Args& a) {
  int n = a.integer(1);
  return n <= 0 ? QString() : a.text(0).right(n);
}
Value fAlltrim(const Args& a) { return ltrim(rtrim(a.text(0))); }
Value fLtrim(const Args& a) { return ltrim(a.text(0)); }
Value fRtrim(const Args& a) { return rtrim(a.text(0)); }
Value fUpper(const Args& a) { return upperText(a.text(0)); }
Value fLower(const Args& a) { return lowerText(a.text(0)); }

// The result holds at least one character, which lets pad() take element 0 unchecked. An empty
// third argument counts as a space, and only the first character of a longer one is used.
QString padChar(const Args& a) {
  if (a.size() < 3) return QStringLiteral(" ");
  QString c = a.text(2);
  return c.isEmpty() ? QStringLiteral(" ") : c.left(1);
}
// Text that is already long enough is cut to its first n characters whichever side is padded, so
// PADL('12345', 3) gives '123'. The value may be of another type than text, since asText()
// converts it first.
Value pad(const Args& a, int where) {  // where: 1 right, -1 left, 0 centre
  QString s = asText(a[0]);
  int n = a.integer(1);
  if (n <= 0) return QString();
  checkedLength(a, n);
  if (s.size() >= n) return s.left(n);
  QChar c = padChar(a)[0];
  qsizetype fill = n - s.size();
  // An odd centre fill puts the spare character on the right: PADC('abc', 8, '*') has fill 5, so 2
  // go before and 3 after, giving '**abc***'.
  qsizetype before = where < 0 ? fill : (where == 0 ? fill / 2 : 0);
  return QString(before, c) + s + QString(fill - before, c);
}
Value fPadr(const Args& a) { return pad(a, 1); }
Value fPadl(const Args& a) { return pad(a, -1); }
Value fPadc(const Args& a) { return pad(a, 0); }

// Left out, the width is 10 and the number of decimals 0.
Value fStr(const Args& a) {
  int len = a.size() > 1 ? a.integer(1) : 10;
  int dec = a.size() > 2 ? a.integer(2) : 0;
  checkedLength(a, len);
  return strOf(a.number(0), len, dec);
}
Value fVal(const Args& a) { return valOf(a.text(0)); }
// A second argument of 1 selects the same form as DTOS; other values are accepted and give the
// usual form.
Value fDtoc(const Args& a) {
  QDate d = a.date(0);
  if (a.size() > 1 && a.integer(1) == 1) return dtos(d);
  return dtoc(d);
}
Value fCtod(const Args& a) { return ctod(a.text(0)); }
Value fDtos(const Args& a) { return dtos(a.date(0)); }
// An empty date arrives as an invalid QDate and yields 0 rather than a fault; fMonth and fDay do
// the same.
Value fYear(const Args& a) {
  QDate d = a.date(0);
  return d.isValid() ? d.year() : 0;
}
Value fMonth(const Args& a) {
  QDate d = a.date(0);
  return d.isValid() ? d.month() : 0;
}
Value fDay(const Args& a) {
  QDate d = a.date(0);
  return d.isValid() ? d.day() : 0;
}
Value fCmonth(const Args& a) { return monthName(a.date(0)); }
Value fDate(const Args& a) {
  if (a.size() == 0) return QDate::currentDate();
  // The catalogue can only state a range of 0 to 3 arguments, so the parser lets one or two
  // through and they are refused here, on evaluation.
  if (a.size() != 3) fail(QStringLiteral("функция DATE: нужны год, месяц и день или ни одного аргумента"));
  QDate d(a.integer(0), a.integer(1), a.integer(2));
  // Parts that form no real date are a fault, not an empty date: DATE(2023, 2, 29) stops here.
  if (!d.isValid()) fail(QStringLiteral("функция DATE: такой даты нет"));
  return d;
}
Value fGomonth(const Args& a) {
  QDate d = a.date(0);
  int n = a.integer(1);
  // addMonths() keeps the day within the target month: 31 January 2023 plus 1 gives 28 February
  // 2023. A negative n goes back, and an empty date stays empty.
  return d.isValid() ? d.addMonths(n) : QDate();
}
Value fEmpty(const Args& a) { return a[0].isEmpty(); }
Value fIsnull(const Args& a) { return a[0].isNull(); }
// The row lets .NULL. through, otherwise there would be nothing to replace. When both arguments
// are .NULL. the result is .NULL. too.
Value fNvl(const Args& a) { return a[0].isNull() ? a[1] : a[0]; }
Value fVartype(const Args& a) {
  switch (a[0].type()) {
    case ValueType::Text: return "C";
    case ValueType::Number: return "N";
    case ValueType::Date: return "D";
    case ValueType::DateTime: return "T";
    case ValueType::Logical: return "L";
    case ValueType::Blob: return "G";
    case ValueType::Null: return "X";
  }
  return "U";
}

// Follows three-valued logic: a match wins over any .NULL. in the list, and without a match one
// .NULL. makes the answer unknown. INLIST(3, 1, .NULL., 3) is true, INLIST(2, 1, .NULL.) is .NULL.
Value fInlist(const Args& a) {
  if (a[0].isNull()) return Value();
  bool sawNull = false;
  for (int i = 1; i < a.size(); ++i) {
    if (a[i].isNull()) {
      sawNull = true;
      continue;
    }
    // The search stops at the first match, so an argument of an incompatible type is a fault only
    // when it is reached: INLIST(1, 1, 'a') is true, INLIST(2, 1, 'a') fails.
    if (compareStrict(a[0], a[i], QStringLiteral("INLIST")) == 0) return true;
  }
  return sawNull ? Value() : Value(false);
}
Value fBetween(const Args& a) {
  // A .NULL. bound makes the result .NULL. even where the other bound would settle it, as in
  // BETWEEN(5, .NULL., 3). It also has to be caught before compareStrict(), which refuses .NULL.
  // against another type.
  if (a[0].isNull() || a[1].isNull() || a[2].isNull()) return Value();
  // Both bounds are inclusive. When the lower test fails, the upper bound is not compared, so its
  // type is not checked either.
  return compareStrict(a[0], a[1], QStringLiteral("BETWEEN")) >= 0 &&
         compareStrict(a[0], a[2], QStringLiteral("BETWEEN")) <= 0;
}
// The sign turns one loop into both MAX (1) and MIN (-1). For MIN(4, 2, 7), comparing 2 with 4 is
// negative, times -1 positive, so 2 replaces 4; 7 then does not replace 2. The strict test keeps
// the first of equal values.
Value extreme(const Args& a, int sign) {
  Value best = a[0];
  for (int i = 1; i < a.size(); ++i)
    if (compareStrict(a[i], best, QLatin1String(a.function())) * sign > 0) best = a[i];
  return best;
}
Value fMax(const Args& a) { return extreme(a, 1); }
Value fMin(const Args& a) { return extreme(a, -1); }

Value fLen(const Args& a) { return static_cast<int64_t>(a.text(0).size()); }
// Returns a position counted from 1, with 0 for "not found", including when there are fewer
// occurrences than asked for.
Value fAt(const Args& a) {
  QString needle = a.text(0), hay = a.text(1);
  int occurrence = a.size() > 2 ? a.integer(2) : 1;
  // An empty needle has to be refused first, since indexOf() finds an empty string at each
  // position.
  if (needle.isEmpty() || occurrence < 1) return 0;
  qsizetype from = 0, at = -1;
  for (int k = 0; k < occurrence; ++k) {
    at = hay.indexOf(needle, from);
    if (at < 0) return 0;
    // Moving on by one character, not by the needle's length, counts overlapping occurrences:
    // AT('aa', 'aaa', 2) is 2. fStrtran, by contrast, skips the whole match.
    from = at + 1;
  }
  return static_cast<int64_t>(at + 1);
}
// Both replacements are built in one pass over the text, so their cost is the length of the
// text and of the result, however many times the searched text occurs.
Value fStrtran(const Args& a) {
  const QString s = a.text(0), what = a.text(1), with = a.size() > 2 ? a.text(2) : QString();
  // Besides defining the result for an empty search, this keeps the division by what.size() and
  // the scan step of m characters from working with zero.
  if (what.isEmpty()) return s;
  // The length of the result is known before it is built.
  if (with.size() > what.size()) {
    const qsizetype grow = with.size() - what.size();
    // A cheap upper bound comes first: at most s.size() / what.size() matches fit, so 10
    // characters with a search of 2 and a replacement of 5 give no more than 10 + 5 * 3 = 25. The
    // text is searched for this check only if that bound passes the limit.
    if (s.size() + (s.size() / what.size()) * grow > kMaxText) checkText(s.size() + s.count(what) * grow);
  }
  // Two passes over the text: one counts the occurrences (left to right, without overlap), the
  // other writes the result into its place. A short searched text is compared in place (at most
  // eight characters at each position), a longer one found by the matcher's skips.
  const qsizetype m = what.size();
  // The pointer stays valid through both passes because s is const and its buffer is never
  // detached.
  const QChar* const b = s.constData();
  const QStringMatcher matcher(what);
  // Calls onMatch with the start of each match, left to right. It is one lambda used twice on
  // purpose: the buffer is sized from the first pass, so a second pass finding different matches
  // would write outside it or leave cells unset.
  auto scan = [&](auto&& onMatch) {
    if (m <= 8) {
      for (qsizetype i = 0; i + m <= s.size();) {
        // Comparing the first character separately rejects most positions cheaply. With a
        // one-character search the remaining range is empty and std::equal returns true.
        if (b[i] == what[0] && std::equal(b + i + 1, b + i + m, what.constData() + 1)) {
          onMatch(i);
          i += m;
        } else {
          ++i;
        }
      }
    } else {
      for (qsizetype i = matcher.indexIn(s, 0); i >= 0; i = matcher.indexIn(s, i + m)) onMatch(i);
    }
  };
  qsizetype count = 0;
  scan([&](qsizetype) { ++count; });
  if (count == 0) return s;
  // The size must be exact, because the cells start uninitialised and the copies below fill each
  // one once. Replacing '-' by '--' in 'a-b-c' needs 5 + 2 * (2 - 1) = 7; a shorter replacement
  // makes the added term negative.
  QString out(s.size() + count * (with.size() - m), Qt::Uninitialized);
  QChar* o = out.data();
  qsizetype from = 0;
  scan([&](qsizetype i) {
    // Copies the stretch between the previous match and this one; o moves along as the write
    // position, and `from` then skips the searched text.
    o = std::copy(b + from, b + i, o);
    o = std::copy(with.constData(), with.constData() + with.size(), o);
    from = i + m;
  });
  std::copy(b + from, b + s.size(), o);
  return out;
}
// Characters are paired by position, and those without a partner in `to` are dropped:
// CHRTRAN('abcd', 'abc', 'xy') gives 'xyd', as c has place 2 and `to` has only two characters. The
// table has an entry for each 16-bit code unit, so no lookup can leave it.
Value fChrtran(const Args& a) {
  const QString s = a.text(0), from = a.text(1), to = a.text(2);
  // Where each character goes: the first place it has in `from` (-1: it stays).
  std::vector<int> place(65536, -1);
  // Running backwards lets the earliest occurrence overwrite later ones: with `from` 'aa' and `to`
  // 'xy', a becomes x.
  for (qsizetype k = from.size() - 1; k >= 0; --k) place[from[k].unicode()] = static_cast<int>(k);
  QString out;
  out.reserve(s.size());
  for (QChar c : s) {
    const int k = place[c.unicode()];
    if (k < 0) out += c;
    else if (k < to.size()) out += to[k];
  }
  return out;
}

// The result keeps as many decimals as asked for: ROUND(1.5, 2) prints as 1.50.
// A number too long to show that many decimals keeps its own: its value is the same.
Value fRound(const Args& a) {
  int digits = a.integer(1);
  if (digits < 0) return a.number(0).round(digits);
  try {
    return a.number(0).withScale(digits);
  } catch (const DecimalOverflow&) {
    return a.number(0).round(digits);
  }
}
Value fInt(const Args& a) { return a.number(0).truncated(); }
Value fAbs(const Args& a) { return a.number(0).abs(); }
Value fSign(const Args& a) { return a.number(0).sign(); }
// truncated() drops the fraction towards zero, which is already the ceiling for negative numbers:
// -2.1 gives -2. Only a positive number with a fraction needs the extra 1: 2.1 gives 2, then 3.
Value fCeiling(const Args& a) {
  Decimal n = a.number(0), t = n.truncated();
  return (n.sign() > 0 && t != n) ? t + Decimal::fromInt(1) : t;
}
// The mirror of fCeiling: -2.1 truncates to -2 and must go down to -3, while 2.1 is right at 2.
Value fFloor(const Args& a) {
  Decimal n = a.number(0), t = n.truncated();
  return (n.sign() < 0 && t != n) ? t - Decimal::fromInt(1) : t;
}
Value fMod(const Args& a) { return modulo(a.number(0), a.number(1)); }

Value fTransform(const Args& a) { return transform(a[0], a.size() > 1 ? a.text(1) : QString()); }
// The code is a single byte of code page 1251, not a Unicode number, hence the range 0 to 255 and
// the conversion.
Value fChr(const Args& a) {
  int n = a.integer(0);
  if (n < 0 || n > 255) fail(QStringLiteral("функция CHR: код символа должен быть от 0 до 255"));
  char b = static_cast<char>(n);
  return fromCp1251(std::string_view(&b, 1));
}
// Looks at the first character only. An empty string gives 0, and a character outside code page
// 1251 gives the code of '?', 63.
Value fAsc(const Args& a) {
  QString s = a.text(0);
  if (s.isEmpty()) return 0;
  int b = cp1251Byte(s[0]);
  return b < 0 ? int('?') : b;
}
Value fSpace(const Args& a) {
  int n = a.integer(0);
  return n <= 0 ? QString() : QString(checkedLength(a, n), QLatin1Char(' '));
}
Value fReplicate(const Args& a) {
  QString s = a.text(0);
  int n = a.integer(1);
  if (n <= 0 || s.isEmpty()) return QString();
  // The product is formed in qsizetype, so it does not wrap as an int would, and it is checked
  // before repeated() allocates.
  checkedLength(a, s.size() * static_cast<qsizetype>(n));
  return s.repeated(n);
}

// IIF is evaluated by the evaluator itself (only the chosen branch is computed); this row
// makes it known to the parser.
Value fIif(const Args& a) { return a[0].logical() ? a[1] : a[2]; }

// The one catalogue of the language: name, arguments, whether .NULL. reaches the function, the
// function; then, for the SQL translation, the result type ('1': the first argument's) and the
// SQL form an engine function computes the same value with, when the first argument has the
// type given (0: any). Functions without a form run per row through the evaluator.
const std::vector<Function> kFunctions = {
    {"SUBSTR", 2, 3, false, fSubstr, 'C'},
    {"LEFT", 2, 2, false, fLeft, 'C'},
    {"RIGHT", 2, 2, false, fRight, 'C'},
    {"ALLTRIM", 1, 1, false, fAlltrim, 'C', "trim(%1, ' ')"},
    {"LTRIM", 1, 1, false, fLtrim, 'C', "ltrim(%1, ' ')"},
    {"RTRIM", 1, 1, false, fRtrim, 'C', "rtrim(%1, ' ')"},
    {"TRIM", 1, 1, false, fRtrim, 'C', "rtrim(%1, ' ')"},
    {"UPPER", 1, 1, false, fUpper, 'C', "upper(%1)"},
    {"LOWER", 1, 1, false, fLower, 'C', "lower(%1)"},
    {"PADR", 2, 3, false, fPadr, 'C'},
    {"PADL", 2, 3, false, fPadl, 'C'},
    {"PADC", 2, 3, false, fPadc, 'C'},
    {"STR", 1, 3, false, fStr, 'C'},
    {"VAL", 1, 1, false, fVal, 'N'},
    {"DTOC", 1, 2, false, fDtoc, 'C', "dtoc(%1)", 'D'},
    {"CTOD", 1, 1, false, fCtod, 'D'},
    {"DTOS", 1, 1, false, fDtos, 'C', "dtos(%1)", 'D'},
    {"YEAR", 1, 1, false, fYear, 'N', "year(%1)", 'D'},
    {"MONTH", 1, 1, false, fMonth, 'N', "month(%1)", 'D'},
    {"DAY", 1, 1, false, fDay, 'N', "day(%1)", 'D'},
    {"CMONTH", 1, 1, false, fCmonth, 'C'},
    {"DATE", 0, 3, false, fDate, 'D'},
    {"GOMONTH", 2, 2, false, fGomonth, 'D', "gomonth(%1, %2)", 'D'},
    {"IIF", 3, 3, true, fIif},
    {"EMPTY", 1, 1, true, fEmpty, 'L'},
    {"ISNULL", 1, 1, true, fIsnull, 'L', "(%1 IS NULL)"},
    {"NVL", 2, 2, true, fNvl, '1', "coalesce(%1, %2)"},
    {"VARTYPE", 1, 1, true, fVartype, 'C'},
    {"INLIST", 2, -1, true, fInlist, 'L'},
    {"BETWEEN", 3, 3, true, fBetween, 'L'},
    {"MAX", 2, -1, false, fMax, '1'},
    {"MIN", 2, -1, false, fMin, '1'},
    {"LEN", 1, 1, false, fLen, 'N', "length(%1)", 'C'},
    {"AT", 2, 3, false, fAt, 'N'},
    {"STRTRAN", 2, 3, false, fStrtran, 'C'},
    {"CHRTRAN", 3, 3, false, fChrtran, 'C'},
    {"ROUND", 2, 2, false, fRound, 'N', "round(%1, %2)", 'N'},
    {"INT", 1, 1, false, fInt, 'N'},
    {"ABS", 1, 1, false, fAbs, 'N', "abs(%1)", 'N'},
    {"SIGN", 1, 1, false, fSign, 'N'},
    {"CEILING", 1, 1, false, fCeiling, 'N'},
    {"FLOOR", 1, 1, false, fFloor, 'N'},
    {"MOD", 2, 2, false, fMod, 'N'},
    {"TRANSFORM", 1, 2, true, fTransform, 'C'},
    {"CHR", 1, 1, false, fChr, 'C'},
    {"ASC", 1, 1, false, fAsc, 'N'},
    {"SPACE", 1, 1, false, fSpace, 'C'},
    {"REPLICATE", 2, 2, false, fReplicate, 'C'},
    {"DELETED", 0, 1, false, nullptr, 'L'},
    {"RECNO", 0, 1, false, nullptr, 'N'},
};

}  // namespace

const std::vector<Function>& functions() { return kFunctions; }

// Expects the name in upper case, since both the hash and startsWith() compare case-sensitively.
// The exact name is tried first, so a full name wins over a longer one that begins with it. Among
// abbreviations the first matching row wins, which makes the order of the catalogue matter when a
// new function shares four letters with an old one.
const Function* findFunction(const QString& upperName) {
  // Built once, on the first call. The stored pointers stay good because kFunctions is const and
  // never reallocates.
  static const QHash<QString, const Function*> byName = [] {
    QHash<QString, const Function*> h;
    for (const Function& f : kFunctions) h.insert(QLatin1String(f.name), &f);
    return h;
  }();
  if (const Function* f = byName.value(upperName)) return f;
  if (upperName.size() < 4) return nullptr;
  // The platform takes any abbreviation of four letters or more: SUBS, ALLT, TRAN, REPL.
  for (const Function& f : kFunctions)
    if (QLatin1String(f.name).startsWith(upperName)) return &f;
  return nullptr;
}

// Finds the remainder on whole numbers by bringing both operands to the larger scale: 5.5 and 2
// become 55 and 20, the remainder 15 goes back to 1.5.
Decimal modulo(const Decimal& x, const Decimal& y) {
  if (y.isZero()) fail(QStringLiteral("деление на ноль"));
  int scale = std::max(x.scale(), y.scale());
  Decimal::Mantissa mx = x.withScale(scale).mantissa(), my = y.withScale(scale).mantissa();
  Decimal::Mantissa r = mx % my;
  // The built-in % follows the sign of the dividend; this moves a non-zero remainder to the sign
  // of the divisor. For -7 and 3, r is -1 and becomes 2; for 7 and -3, r is 1 and becomes -2.
  if (r != 0 && ((r < 0) != (my < 0))) r += my;
  return Decimal::fromRaw(r, scale);
}

QString typeName(const Value& v) {
  switch (v.type()) {
    case ValueType::Text: return QStringLiteral("строка");
    case ValueType::Number: return QStringLiteral("число");
    case ValueType::Date: return QStringLiteral("дата");
    case ValueType::DateTime: return QStringLiteral("дата и время");
    case ValueType::Logical: return QStringLiteral("логическое значение");
    case ValueType::Blob: return QStringLiteral("двоичные данные");
    case ValueType::Null: return QStringLiteral(".NULL.");
  }
  return QString();
}

// Returns a negative, zero or positive number, or throws when the types do not match. The one
// mixture allowed is a date with a date-time. .NULL. against a value counts as a mismatch, so
// callers that accept .NULL. must sort it out first, as fInlist and fBetween do.
int compareStrict(const Value& a, const Value& b, const QString& op) {
  bool dates = (a.isDate() || a.type() == ValueType::DateTime) && (b.isDate() || b.type() == ValueType::DateTime);
  if (dates && a.type() != b.type()) {
    // An empty date or date-time sorts before every other.
    QDateTime x = a.dateTime(), y = b.dateTime();
    // With one side empty the difference is -1 or 1, with both empty it is 0; invalid values never
    // reach the < below.
    if (!x.isValid() || !y.isValid()) return int(x.isValid()) - int(y.isValid());
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  // Binary data is refused even against binary data.
  if (a.type() != b.type() || a.type() == ValueType::Blob)
    fail(QStringLiteral("несовместимые типы данных в «%1»: %2 и %3").arg(op, typeName(a), typeName(b)));
  return compareValues(a, b);
}

// Never returns. Callers rely on that and put no return after it, even at the end of a function
// that has a result.
void fail(const QString& detail, int pos) { throw Fault{detail, pos}; }

// Throws the same Fault with its third field set, which sets a limit on size apart from an
// ordinary mistake; -1 means no position in the text.
void tooCostly(const QString& detail) { throw Fault{detail, -1, true}; }

void checkText(qsizetype n) {
  if (n > kMaxText) tooCostly(QStringLiteral("строка длиннее %1 знаков").arg(kMaxText));
}

// Makes no conversion: a number where text is expected is a fault. The index counts from 0, while
// the messages count from 1.
QString Args::text(int i) const {
  const Value& v = (*this)[i];
  if (!v.isText()) wrongType(i, "строкой");
  return v.text();
}

Decimal Args::number(int i) const {
  const Value& v = (*this)[i];
  if (!v.isNumber()) wrongType(i, "числом");
  return v.number();
}

// The fraction is dropped, so SPACE(2.9) gives two spaces. The range is tested on the Decimal,
// before the narrowing to int, and callers can count on a result between -kMaxText and kMaxText.
int Args::integer(int i) const {
  Decimal n = number(i).truncated();
  if (n > Decimal::fromInt(kMaxText) || n < Decimal::fromInt(-kMaxText))
    fail(QStringLiteral("функция %1: аргумент %2 вне допустимых пределов").arg(QLatin1String(fn_)).arg(i + 1));
  return static_cast<int>(n.toInt64());
}

// Accepts a date-time too and hands on its date. An empty date is not a fault here, so callers
// must be ready for an invalid QDate.
QDate Args::date(int i) const {
  const Value& v = (*this)[i];
  if (!v.isDate() && v.type() != ValueType::DateTime) wrongType(i, "датой");
  return v.date();
}

// `wanted` is UTF-8 text in the instrumental case, to fit the sentence it goes into.
void Args::wrongType(int i, const char* wanted) const {
  fail(QStringLiteral("функция %1: аргумент %2 должен быть %3 (получено: %4)")
           .arg(QLatin1String(fn_))
           .arg(i + 1)
           .arg(QString::fromUtf8(wanted), typeName((*this)[i])));
}

}  // namespace orve::expr::detail
