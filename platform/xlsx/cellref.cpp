/*
 * Converts cell references between text and numbers, and rewrites the references inside formulas.
 * rewriteRefs is the core: it scans a formula from left to right, hands the references it
 * recognizes to a visitor and copies the other text as it stands; shiftFormula and offsetFormula
 * are built on it. Rows and columns count from 1, which leaves 0 to mean an absent part, an
 * invalid column name or a deleted index. Visitors change the ends in place, and a false result
 * puts #REF! in place of the reference.
 */
#include "platform/xlsx/cellref.h"

#include <algorithm>

namespace orve::xlsx {

QString columnName(int col) {
  if (col < 1 || col > kMaxColumns) return QString();
  QString s;
  while (col > 0) {
    // The letters count 1 to 26 with no zero, hence the 1 taken off before both the remainder and
    // the division. For 52: 51 % 26 = 25 gives Z, 51 / 26 = 1 gives A, so "AZ".
    int r = (col - 1) % 26;
    s.prepend(QChar(u'A' + r));
    col = (col - 1) / 26;
  }
  return s;
}

int columnNumber(QStringView letters) {
  // Three letters reach at most 18,278, so the sum below cannot overflow.
  if (letters.isEmpty() || letters.size() > 3) return 0;
  int n = 0;
  for (QChar c : letters) {
    char16_t u = c.unicode();
    if (u >= u'a' && u <= u'z') u = u - u'a' + u'A';
    if (u < u'A' || u > u'Z') return 0;
    // "AB" gives 1, then 1 * 26 + 2 = 28.
    n = n * 26 + (u - u'A' + 1);
  }
  return n <= kMaxColumns ? n : 0;
}

namespace {

bool isAsciiLetter(QChar c) {
  char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}
bool isDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }
bool isIdentChar(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('$');
}

// Reads "$A$1", "A", "$3" style parts at pos. Returns the end position or -1.
struct Part {
  // 0 marks a part that is not there: "A" has no row and "$3" no column.
  int col = 0, row = 0;
  bool absCol = false, absRow = false;
};

int readPart(QStringView s, int pos, Part& p) {
  int i = pos;
  p = Part{};
  if (i < s.size() && s[i] == QLatin1Char('$')) { p.absCol = true; ++i; }
  int l0 = i;
  while (i < s.size() && isAsciiLetter(s[i]) && i - l0 < 4) ++i;
  // Up to four letters are read so that a word too long for a column reaches columnNumber and is
  // refused, rather than being cut to three.
  int letters = i - l0;
  if (letters > 0) {
    p.col = columnNumber(s.mid(l0, letters));
    if (p.col == 0) return -1;
    if (i < s.size() && s[i] == QLatin1Char('$')) { p.absRow = true; ++i; }
  } else if (p.absCol) {
    // "$3": an absolute row of a whole-row reference
    p.absCol = false;
    p.absRow = true;
  }
  int d0 = i;
  while (i < s.size() && isDigit(s[i]) && i - d0 < 8) ++i;
  if (i > d0) {
    bool ok = false;
    // Eight digits fit an int. A ninth stays unread, and the callers then refuse the text because
    // a digit follows the part.
    p.row = s.mid(d0, i - d0).toInt(&ok);
    if (!ok || p.row < 1 || p.row > kMaxRows) return -1;
  } else if (p.absRow && letters > 0) {
    return -1;  // "A$" without digits
  }
  if (letters == 0 && i == d0) return -1;
  return i;
}

// Tells whether a reference may end at `pos`. In "LOG10(" the text before the bracket looks like a
// cell, and the "(" shows that it is a function name.
bool boundary(QStringView s, int pos) {
  if (pos >= s.size()) return true;
  QChar c = s[pos];
  return !(isIdentChar(c) || c == QLatin1Char('(') || c == QLatin1Char('!') || c == QLatin1Char(':'));
}

// A reference at pos: a cell, a cell range, a column range or a row range. Returns end or -1.
int readRef(QStringView s, int pos, RefEnd& a, RefEnd& b, bool& isRange) {
  Part p1, p2;
  int i = readPart(s, pos, p1);
  if (i < 0) return -1;
  isRange = false;
  if (i < s.size() && s[i] == QLatin1Char(':')) {
    int j = readPart(s, i + 1, p2);
    bool kind1Cell = p1.col && p1.row, kind2Cell = p2.col && p2.row;
    bool colRange = p1.col && !p1.row && p2.col && !p2.row;
    bool rowRange = !p1.col && p1.row && !p2.col && p2.row;
    // Both ends must be of one kind. "A1:B" fails here, and then fails as a single cell too,
    // because ":" is no boundary.
    if (j > 0 && ((kind1Cell && kind2Cell) || colRange || rowRange) && boundary(s, j)) {
      a = {p1.row, p1.col, p1.absRow, p1.absCol};
      b = {p2.row, p2.col, p2.absRow, p2.absCol};
      isRange = true;
      return j;
    }
  }
  // A lone "A" or "3" is a name or a number; without a colon only a full cell counts. `b` is left
  // untouched in this case.
  if (!(p1.col && p1.row) || !boundary(s, i)) return -1;
  a = {p1.row, p1.col, p1.absRow, p1.absCol};
  return i;
}

QString writeEnd(const RefEnd& e) {
  QString s;
  // Skipping absent parts lets whole columns such as "$A:$C" come back without a row.
  if (e.col) {
    if (e.absCol) s += QLatin1Char('$');
    s += columnName(e.col);
  }
  if (e.row) {
    if (e.absRow) s += QLatin1Char('$');
    s += QString::number(e.row);
  }
  return s;
}

}  // namespace

std::optional<CellRef> CellRef::parse(QStringView text) {
  Part p;
  int end = readPart(text, 0, p);
  // A failed read gives -1, which never equals a size, and trailing text is refused as well.
  // Dollar marks are accepted but not kept.
  if (end != text.size() || !p.col || !p.row) return std::nullopt;
  return CellRef{p.row, p.col};
}

// The corners may come in any order: (5, 1) and (2, 3) give rows 2 to 5 and columns 1 to 3.
Range::Range(CellRef a, CellRef b)
    : first{std::min(a.row, b.row), std::min(a.col, b.col)}, last{std::max(a.row, b.row), std::max(a.col, b.col)} {}

// Both ends are inclusive, so rows 1 to 3 and 3 to 5 intersect in row 3, given a shared column.
bool Range::intersects(const Range& o) const {
  return !(o.last.row < first.row || o.first.row > last.row || o.last.col < first.col || o.first.col > last.col);
}

QString Range::toString() const {
  if (first == last) return first.toString();
  return first.toString() + QLatin1Char(':') + last.toString();
}

std::optional<Range> Range::parse(QStringView text) {
  qsizetype colon = text.indexOf(QLatin1Char(':'));
  if (colon < 0) {
    auto c = CellRef::parse(text);
    if (!c) return std::nullopt;
    return Range(*c, *c);
  }
  // Each side must be a full cell, so "A1:" and "A:C" give nothing.
  auto a = CellRef::parse(text.left(colon));
  auto b = CellRef::parse(text.mid(colon + 1));
  if (!a || !b) return std::nullopt;
  return Range(*a, *b);
}

// A recognized reference is written anew even if the visitor leaves it alone, so "sum(a1)" becomes
// "sum(A1)".
QString rewriteRefs(const QString& formula, const RefVisitor& visit) {
  QStringView s(formula);
  QString out;
  out.reserve(formula.size() + 8);
  int i = 0;
  const int n = int(s.size());
  auto emitRef = [&](const QString& sheet, QStringView prefix, RefEnd a, RefEnd b, bool isRange) {
    out += prefix;
    // The sheet prefix is already written, so a lost reference keeps it: "Data!#REF!".
    if (!visit(sheet, a, isRange ? &b : nullptr)) {
      out += QStringLiteral("#REF!");
      return;
    }
    out += writeEnd(a);
    if (isRange) {
      out += QLatin1Char(':');
      out += writeEnd(b);
    }
  };
  while (i < n) {
    QChar c = s[i];
    if (c == QLatin1Char('"')) {
      int j = i + 1;
      while (j < n) {
        if (s[j] == QLatin1Char('"')) {
          // A doubled quote stands for one quote inside the string and does not end it.
          if (j + 1 < n && s[j + 1] == QLatin1Char('"')) { j += 2; continue; }
          break;
        }
        ++j;
      }
      // Steps past the closing quote; an unclosed string runs to the end of the formula.
      j = std::min(j + 1, n);
      out += s.mid(i, j - i);
      i = j;
      continue;
    }
    bool prevIdent = i > 0 && (isIdentChar(s[i - 1]) || s[i - 1] == QLatin1Char(']'));
    if (c == QLatin1Char('\'') && !prevIdent) {
      int j = i + 1;
      QString name;
      while (j < n) {
        if (s[j] == QLatin1Char('\'')) {
          // The visitor gets the name with doubled quotes undone (It's for 'It''s'), while the
          // prefix keeps the original spelling for the output.
          if (j + 1 < n && s[j + 1] == QLatin1Char('\'')) { name += QLatin1Char('\''); j += 2; continue; }
          break;
        }
        name += s[j];
        ++j;
      }
      if (j + 1 < n && s[j + 1] == QLatin1Char('!')) {
        RefEnd a, b;
        bool isRange = false;
        int e = readRef(s, j + 2, a, b, isRange);
        if (e > 0) {
          emitRef(name, s.mid(i, j + 2 - i), a, b, isRange);
          i = e;
          continue;
        }
      }
      // No reference follows, so the quoted text is copied whole and nothing inside it is taken
      // for a cell.
      int stop = std::min(j + 1, n);
      out += s.mid(i, stop - i);
      i = stop;
      continue;
    }
    if (!prevIdent && isIdentChar(c)) {
      int j = i;
      while (j < n && isIdentChar(s[j])) ++j;
      if (j < n && s[j] == QLatin1Char('!')) {
        RefEnd a, b;
        bool isRange = false;
        int e = readRef(s, j + 1, a, b, isRange);
        if (e > 0) {
          emitRef(s.mid(i, j - i).toString(), s.mid(i, j + 1 - i), a, b, isRange);
          i = e;
          continue;
        }
        // Only the name and "!" are copied here; what follows is scanned as a word of its own.
        out += s.mid(i, j + 1 - i);
        i = j + 1;
        continue;
      }
      RefEnd a, b;
      bool isRange = false;
      // Reads from the start of the word, and may end beyond `j`: in "A1:B2" the word stops at the
      // colon but the reference does not.
      int e = readRef(s, i, a, b, isRange);
      if (e > 0) {
        emitRef(QString(), QStringView(), a, b, isRange);
        i = e;
        continue;
      }
      out += s.mid(i, j - i);
      i = j;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

// With `at` 3, a count of 2 moves 3 to 5 and leaves 2 alone. A count of -2 deletes 3 and 4, which
// give 0, and moves 5 to 3.
int shiftIndex(int index, const Shift& sh) {
  if (sh.count >= 0) return index >= sh.at ? index + sh.count : index;
  int n = -sh.count, d2 = sh.at + n - 1;
  if (index < sh.at) return index;
  if (index <= d2) return 0;
  return index - n;
}

namespace {

// Shifts the span s..e of one dimension; false when all of it is deleted.
bool shiftSpan(int& s, int& e, const Shift& sh) {
  if (sh.count >= 0) {
    // An insertion inside the span widens it: 2..5 with two inserted at 3 becomes 2..7.
    if (s >= sh.at) s += sh.count;
    if (e >= sh.at) e += sh.count;
    return true;
  }
  int n = -sh.count, d1 = sh.at, d2 = sh.at + n - 1;
  if (s >= d1 && e <= d2) return false;
  // An end inside the deleted block moves to its edge. Deleting 3..5 turns 4..9 into 3..6, and
  // deleting 5..7 turns 2..6 into 2..4.
  int ns = s < d1 ? s : (s > d2 ? s - n : d1);
  int ne = e < d1 ? e : (e > d2 ? e - n : d1 - 1);
  s = ns;
  e = ne;
  return true;
}

}  // namespace

std::optional<Range> shiftRange(const Range& r, const Shift& sh) {
  Range out = r;
  if (sh.rows) {
    if (!shiftSpan(out.first.row, out.last.row, sh)) return std::nullopt;
  } else {
    if (!shiftSpan(out.first.col, out.last.col, sh)) return std::nullopt;
  }
  return out;
}

QString shiftFormula(const QString& formula, const Shift& sh, bool ownSheet, const QString& sheetName) {
  return rewriteRefs(formula, [&](const QString& sheet, RefEnd& a, RefEnd* b) {
    // A reference without a sheet name belongs to the sheet holding the formula, and `ownSheet`
    // tells whether that is the shifted one.
    bool mine = sheet.isEmpty() ? ownSheet : sheet.compare(sheetName, Qt::CaseInsensitive) == 0;
    if (!mine) return true;
    auto get = [&](RefEnd& e) -> int& { return sh.rows ? e.row : e.col; };
    if (b) {
      // Testing one end is enough, since readRef pairs only ends of the same kind.
      if (get(a) == 0) return true;  // a whole column under a row shift, or the reverse
      return shiftSpan(get(a), get(*b), sh);
    }
    // A single cell has both parts, so 0 here can only mean that it was deleted. Dollar marks do
    // not hold a reference back from a shift.
    int v = shiftIndex(get(a), sh);
    if (v == 0) return false;
    get(a) = v;
    return true;
  });
}

// Moves the parts without a dollar mark, as in copying a formula to another cell. Two rows down
// and one column right, "A1+$B1+C$1" becomes "B3+$B3+D$1".
QString offsetFormula(const QString& formula, int dRow, int dCol) {
  if (dRow == 0 && dCol == 0) return formula;
  return rewriteRefs(formula, [&](const QString&, RefEnd& a, RefEnd* b) {
    auto move = [&](RefEnd& e) {
      bool ok = true;
      // The zero test keeps "A:C" from gaining a row number.
      if (e.row && !e.absRow) {
        e.row += dRow;
        ok = e.row >= 1 && e.row <= kMaxRows;
      }
      if (e.col && !e.absCol) {
        e.col += dCol;
        ok = ok && e.col >= 1 && e.col <= kMaxColumns;
      }
      return ok;
    };
    // One end pushed off the sheet is enough to turn the whole reference into #REF!.
    bool ok = move(a);
    if (b) ok = move(*b) && ok;
    return ok;
  });
}

}  // namespace orve::xlsx
