/*
 * Turns debt-book workbooks into rows for the exchange table and the securities register.
 * convertDkWorkbook looks up a section's layout row, bounds turns it into a row offset and a total
 * row, and the sheet goes to readDkSection or, at the end, to readDkSecurities. Both readers count
 * rows from the first one after the header and add the same offset at each cell access. A stop is
 * a returned value that ends the conversion with the rows read so far still in the result, so it
 * has to be looked at before the rows are used. readDkFixed is a separate path without layouts or
 * stops.
 */
#include "debtbook/dkreaders.h"

#include <algorithm>

#include "platform/xlsx/cellref.h"

namespace orve::debtbook {
namespace {

// Every search and every read stops here: outside workbooks may claim a million rows.
constexpr int kLastRow = 2000;

int col(const char* letters) { return xlsx::columnNumber(QString::fromLatin1(letters)); }

QString wholeText(const Decimal& d) { return d.round(0).toString(0); }

// A cell as the key searches see it: a number as its whole-number text, a text trimmed.
QString keyText(const Value& v) {
  // The key "12" finds a cell holding the number 12.00, since the number is compared as its
  // whole-number text.
  if (v.isNumber()) return wholeText(v.number());
  if (v.isNull()) return QString();
  return v.display().trimmed();
}

// A cell of another kind than a text, taken as its text.
QString plainText(const Value& v) {
  // A null cell gives an empty text. A text comes back untrimmed, so callers that cut by position
  // count from the cell's first character.
  if (v.isNull()) return QString();
  if (v.isText()) return v.text();
  if (v.isDate()) return v.date().toString(QStringLiteral("dd.MM.yyyy"));
  return v.display().trimmed();
}

// Amounts typed as text count too: "1 234,50" loses its blank, the comma becomes a point, and
// 1234.50 is parsed. A cell without a readable number counts as zero and does not stop the
// reading.
Decimal amount(const Value& v) {
  if (v.isNumber()) return v.number();
  if (v.isText()) {
    QString t = v.text().trimmed().remove(u' ').replace(u',', u'.');
    if (const auto d = Decimal::parse(t)) return *d;
  }
  return Decimal();
}

// A text of blanks counts as blank; the number 0 does not, which is why the row tests look at the
// amount separately.
bool blank(const Value& v) { return v.isNull() || (v.isText() && v.text().trimmed().isEmpty()); }

QString rowNumber(const Value& v) {
  if (v.isNumber()) return wholeText(v.number()).rightJustified(10, u' ').left(5);
  return plainText(v).left(5);
}

// The cell is cut by position: an eight-character date, one separating character, then the number.
// "15/03/05 27-K" gives ddog "15.03.05" and ndog "27-K", the latter cut to the 14 characters of
// its field.
void agreement(const Value& v, BookRow& r) {
  const QString t = plainText(v);
  r.ddog = t.left(8).replace(u'/', u'.');
  r.ndog = t.mid(9).left(14);
}

// A text naming roubles in one of the three spellings becomes RUB, "тыс. руб." as well; another
// text keeps its first three characters, the width of valuta.
QString currency(const Value& v) {
  const QString t = plainText(v);
  if (t.contains(QStringLiteral("руб")) || t.contains(QStringLiteral("Руб")) || t.contains(QStringLiteral("РУБ")))
    return QStringLiteral("RUB");
  return t.left(3);
}

// A real date and a date text end in the same form: 15 March 2005 and "15/03/05" both give
// "15.03.05.". Cutting to eight characters first drops a point the text already ends with, so it
// is not doubled; a blank cell stays empty instead of becoming a lone point.
QString shortDate(const Value& v) {
  if (v.isDate()) return v.date().toString(QStringLiteral("dd.MM.yy")) + u'.';
  if (blank(v)) return QString();
  return plainText(v).left(8).replace(u'/', u'.') + u'.';
}

// A number gets two decimals, 7.5 becoming "7.50%"; a text that already has the sign is left as
// typed.
QString rate11(const Value& v) {
  QString t = v.isNumber() ? v.number().round(2).toString(2) : plainText(v);
  if (!t.contains(u'%')) t = t.trimmed() + u'%';
  return t;
}

// The rows of a sheet as the layout places them: `at(i)` is the i-th row after the header.
struct Bounds {
  int offset = 0;  // sheet row = row + offset
  int end = 0;     // the total row, counted alike
};

// Turns a layout row into sheet positions; nullopt when a key is missing or not found. With start
// row 10 and end row 30 the offset is 9 and end is 20: row 1 is sheet row 10, the total is on
// sheet row 29, and rows 1 to 19 are the section.
std::optional<Bounds> bounds(const xlsx::Sheet& sheet, const DkLayout& l) {
  Bounds b;
  int h = l.begRow;
  if (h == 0) {
    const QString key = l.begKey.trimmed();
    // An empty key would be contained in the first cell looked at, so a layout without a key or
    // without its column is refused.
    if (l.begCol <= 0 || key.isEmpty()) return std::nullopt;
    int found = 0;
    for (int r = 1; r <= kLastRow && !found; ++r)
      if (keyText(sheet.value(r, l.begCol)).contains(key)) found = r;
    if (!found) return std::nullopt;
    // A start key on sheet row 12 gives h 11 and offset 10, so row 1 is the row above the key.
    h = found - 1;
  }
  // Rows 1 to h-1 are the header; with h 0 or 1 there is none.
  b.offset = std::max(0, h - 1);
  if (l.endRow != 0) {
    b.end = l.endRow - (l.begRow != 0 ? l.begRow : 0);
  } else {
    const QString key = l.endKey.trimmed();
    if (l.endCol <= 0 || key.isEmpty()) return std::nullopt;
    // The search begins after the header, so the same words standing in the header do not end the
    // table.
    for (int r = 1; r <= kLastRow && !b.end; ++r)
      if (keyText(sheet.value(r + b.offset, l.endCol)).contains(key)) b.end = r;
    if (!b.end) return std::nullopt;
  }
  // An end row at or above the start row leaves no total row: 10 and 10 give 0.
  if (b.end < 1) return std::nullopt;
  return b;
}

struct Member {
  DkSheet sheet;
  const char* vid;
  const char* section;
  const char* total;
};

// Indexed by the enumerator's value, so the entries have to keep the order of DkSheet.
const Member& member(DkSheet s) {
  static const Member members[] = {
      {DkSheet::S11, "ДК. Раздел 1.1.", "1.1", "ES"}, {DkSheet::S12, "ДК. Раздел 1.2.", "1.2", "EL"},
      {DkSheet::S2, "ДК. Раздел 2.", "2", "ET"},      {DkSheet::S3, "ДК. Раздел 3.", "3.", "Y"},
      {DkSheet::S4, "ДК. Раздел 4.", "4", "EM"},
  };
  return members[int(s)];
}

BookRow fixedRow(const DkBudget& b, const char* rasd, const char* podrasd) {
  BookRow r;
  r.fil = QStringLiteral("2");
  r.rasd = QString::fromLatin1(rasd);
  r.podrasd = QString::fromLatin1(podrasd);
  r.dat = b.dat2dk;
  r.edizm = 1;
  return r;
}

}  // namespace

QString dkLayoutName(DkSheet s) { return QString::fromUtf8(member(s).vid); }

QString dkLayoutMessage(DkSheet s) {
  return QStringLiteral("Настройте параметры для закачивания таблицы excel по разделу ") + QString::fromUtf8(member(s).section);
}

// Finds the layout by its name and takes the first match. The field is trimmed, but vid is
// compared as passed.
std::optional<DkLayout> dkLayout(DbfTable& t, const QString& vid) {
  std::optional<DkLayout> out;
  auto field = [&](const char* n) { return t.fieldIndex(QString::fromLatin1(n)); };
  const int fVid = field("vid"), fBr = field("begrow"), fBc = field("begcol"), fBk = field("begkey"), fEr = field("endrow"),
            fEc = field("endcol"), fEk = field("endkey");
  if (fVid < 0) return out;
  // A column the table lacks counts as 0, which bounds takes as a search by the key.
  auto num = [](const DbfRecord& r, int f) { return f < 0 ? 0 : int(r.number(f).toInt64()); };
  t.scan([&](const DbfRecord& r) {
    if (r.deleted() || r.text(fVid).trimmed() != vid) return true;
    DkLayout d;
    d.begRow = num(r, fBr);
    d.begCol = num(r, fBc);
    d.begKey = fBk < 0 ? QString() : r.text(fBk);
    d.endRow = num(r, fEr);
    d.endCol = num(r, fEc);
    d.endKey = fEk < 0 ? QString() : r.text(fEk);
    out = d;
    return false;
  });
  return out;
}

// Appends one section's rows to out and leaves what earlier sections put there. nullopt means go
// on, also when nothing was read.
std::optional<DkStop> readDkSection(const xlsx::Sheet& sheet, const std::optional<DkLayout>& layout, DkSheet which,
                                    const DkBudget& b, std::vector<BookRow>& out) {
  const Member& m = member(which);
  if (!layout) return DkStop{dkLayoutMessage(which), {}};
  const std::optional<Bounds> bd = bounds(sheet, *layout);
  if (!bd) return DkStop{dkLayoutMessage(which), {}};
  const int totalCol = col(m.total);
  const Value total = sheet.value(bd->end + bd->offset, totalCol);
  // Only a numeric zero skips the sheet; an empty or text total lets the rows be read.
  if (total.isNumber() && total.number().isZero()) return std::nullopt;
  const int last = std::min(bd->end - 1, kLastRow);
  auto cell = [&](int row, const char* c) { return sheet.value(row + bd->offset, col(c)); };
  // The guarantee the continuation rows below it complete.
  std::optional<std::pair<QString, QString>> guarantee;
  for (int row = 1; row <= last; ++row) {
    const Value vb = cell(row, "B");
    const Value vt = sheet.value(row + bd->offset, totalCol);
    const bool zero = amount(vt).isZero();
    switch (which) {
      case DkSheet::S11: {
        // A row is left out only when it has neither a number nor a debt, so a debt without a
        // number is kept. The break leaves the switch, and the loop goes on with the next row.
        if (blank(vb) && zero) break;
        BookRow r = fixedRow(b, "1", "1");
        r.nono = rowNumber(vb);
        agreement(cell(row, "V"), r);
        r.korgp = plainText(cell(row, "AP")).left(40);
        r.valuta = currency(cell(row, "BZ"));
        r.dv = shortDate(cell(row, "CP"));
        r.procst = rate11(cell(row, "DH")).left(30);
        r.dgash = shortDate(cell(row, "DX"));
        r.zadol = amount(vt);
        r.orgp = b.name.left(40);
        out.push_back(std::move(r));
        break;
      }
      case DkSheet::S12: {
        if (blank(vb) && zero) break;
        BookRow r = fixedRow(b, "1", "2");
        r.nono = rowNumber(vb);
        if (!blank(cell(row, "T"))) agreement(cell(row, "T"), r);
        r.formo = plainText(cell(row, "AR")).left(40);
        r.valuta = currency(cell(row, "BO"));
        r.dv = shortDate(cell(row, "CN"));
        r.dgash = shortDate(cell(row, "DM"));
        r.zadol = amount(vt);
        r.orgp = b.name.left(40);
        out.push_back(std::move(r));
        break;
      }
      case DkSheet::S2: {
        const Value t = cell(row, "T"), an = cell(row, "AN");
        // A guarantee needs its number, agreement, name and a debt together; a row with a name
        // alone may continue the guarantee above it.
        if (!blank(vb) && !blank(t) && !blank(an) && !zero) {
          BookRow r = fixedRow(b, "2", "");
          r.nono = rowNumber(vb);
          agreement(t, r);
          r.gar = plainText(an).left(100);
          r.valuta = currency(cell(row, "BM"));
          r.dvst = shortDate(cell(row, "CB"));
          r.srokd = plainText(cell(row, "CT")).left(10);
          r.srokp = plainText(cell(row, "DK")).left(120);
          r.sroki = plainText(cell(row, "EB")).left(30);
          r.zadol = amount(vt);
          // Taken before the row is moved into out, after which its texts can no longer be relied
          // on.
          guarantee = std::make_pair(r.ndog, r.ddog);
          out.push_back(std::move(r));
        } else if (guarantee && blank(vb) && blank(t) && zero && !blank(an)) {
          // A name under the guarantee: its beneficiary ("за …") or its principal.
          const QString name = plainText(an);
          // Rows of earlier sections are in out as well, so the section is tested along with the
          // number and date. If two guarantees share both, the first one gets the name.
          for (BookRow& r : out) {
            if (r.rasd != u"2" || r.ndog != guarantee->first || r.ddog != guarantee->second) continue;
            (name.startsWith(QStringLiteral("за")) ? r.korgp : r.orgp) = name.left(40);
            break;
          }
        }
        break;
      }
      case DkSheet::S4: {
        if (blank(vb) && zero) break;
        BookRow r = fixedRow(b, "4", "");
        r.nono = rowNumber(vb);
        agreement(cell(row, "S"), r);
        r.formo = plainText(cell(row, "AQ")).left(40);
        r.vidbud = plainText(cell(row, "BP")).left(50);
        r.dv = shortDate(cell(row, "CO"));
        r.dgash = shortDate(cell(row, "DN"));
        r.zadol = amount(vt);
        r.orgp = b.name.left(40);
        r.valuta = QStringLiteral("RUB");
        out.push_back(std::move(r));
        break;
      }
      case DkSheet::S3:
        break;
    }
  }
  return std::nullopt;
}

namespace {

// Columns L and U: the date as day/month/four-digit year, then "15.03.05.".
QString issueDate(const Value& v) {
  if (blank(v)) return QString();
  const QString t = (v.isDate() ? v.date().toString(QStringLiteral("dd.MM.yyyy")) : plainText(v)).replace(u'/', u'.');
  // "15/03/2005" has become "15.03.2005": the first six characters, the two at position 8 and a
  // point give "15.03.05.". This needs a four-digit year.
  return t.left(6) + t.mid(8, 2) + u'.';
}

QString issueRate(const Value& v) {
  // A blank cell stays empty, so no lone percent sign gets into the register.
  if (blank(v)) return QString();
  // A number keeps its decimals: 7.5 is "7.5%", not rounded to a whole rate.
  const QString t = v.isNumber() ? v.number().toString() : plainText(v);
  return t.contains(u'%') ? t : t.trimmed() + u'%';
}

}  // namespace

std::optional<DkStop> readDkSecurities(const xlsx::Sheet& sheet, const std::optional<DkLayout>& layout,
                                       const DkBudget& b, std::optional<std::vector<Issue>>& out) {
  // Cleared first: after a stop or a zero total the caller finds nullopt, which is different from
  // a register with no rows.
  out.reset();
  if (!layout) return DkStop{dkLayoutMessage(DkSheet::S3), {}};
  const std::optional<Bounds> bd = bounds(sheet, *layout);
  const bool keyed = layout->endRow == 0;
  if (!bd) {
    // An end key that is not found has its own message; a start not found the layout's.
    if (keyed && (layout->begRow != 0 || layout->begCol > 0)) return DkStop{QStringLiteral("Не найден конец таблицы excel "), QStringLiteral("Возврат")};
    return DkStop{dkLayoutMessage(DkSheet::S3), {}};
  }
  const int totalCol = col(b.centre ? "Y" : "X");
  const Value total = sheet.value(bd->end + bd->offset, totalCol);
  if (total.isNumber() && total.number().isZero()) return std::nullopt;
  std::vector<Issue> rows;
  for (int row = 1; row < bd->end && row <= kLastRow; ++row) {
    auto cell = [&](int c) { return sheet.value(row + bd->offset, c); };
    if (blank(cell(2)) && blank(cell(3))) continue;
    Issue i;
    i.fil = QStringLiteral("2");
    i.krn = b.krn;
    for (int n = 1; n <= 24; ++n) {
      // Field n comes from column n + 1: nom[0] from column 2 and nom[23] from column 25.
      const Value v = cell(n + 1);
      QString t;
      switch (n) {
        case 1: case 2: case 3:
          // Numbers are right-justified to ten characters, 7 becoming nine blanks and "7", while
          // texts keep their form.
          t = v.isNumber() ? wholeText(v.number()).rightJustified(10, u' ') : plainText(v);
          break;
        case 5: t = currency(v); break;
        case 11: case 20: t = issueDate(v); break;
        case 12: t = shortDate(v); break;
        case 14: t = issueRate(v); break;
        default: t = plainText(v);
      }
      // For an amount column the cell is read again as a Decimal, and the text prepared in t is
      // not used.
      i.nom[size_t(n - 1)] = amountColumn(n) ? Value(amount(v)) : Value(t);
    }
    rows.push_back(std::move(i));
  }
  out = std::move(rows);
  return std::nullopt;
}

DkConverted convertDkWorkbook(const xlsx::Workbook& book, DbfTable& xlSet, const DkBudget& b) {
  DkConverted c;
  // Pairs of section and sheet position; the securities on sheet 4 are left for the end.
  static const std::pair<DkSheet, int> order[] = {{DkSheet::S11, 1}, {DkSheet::S12, 2}, {DkSheet::S2, 3}, {DkSheet::S4, 5}};
  for (const auto& [which, index] : order) {
    const std::optional<DkLayout> l = dkLayout(xlSet, dkLayoutName(which));
    if (!l) { c.stop = DkStop{dkLayoutMessage(which), {}}; return c; }
    if (index > book.sheetCount()) { c.stop = DkStop{dkLayoutMessage(which), {}}; return c; }
    // The assignment keeps the stop in the result, and its test ends the conversion there.
    if ((c.stop = readDkSection(book.sheet(index), l, which, b, c.rows))) return c;
  }
  const std::optional<DkLayout> l = dkLayout(xlSet, dkLayoutName(DkSheet::S3));
  if (!l || book.sheetCount() < 4) { c.stop = DkStop{dkLayoutMessage(DkSheet::S3), {}}; return c; }
  c.stop = readDkSecurities(book.sheet(4), l, b, c.securities);
  return c;
}

std::vector<DbfField> dkExchangeFields() {
  using F = DbfField;
  // The text widths match the cuts in readDkSection (korgp 40, gar 100, srokp 120), so a width
  // changed here needs its cut changed as well.
  return {F::C("fil", 1),      F::C("rasd", 1),     F::C("podrasd", 1),  F::C("nono", 5),     F::C("gar", 100),
          F::C("korgp", 40),   F::C("orgp", 40),    F::C("krn", 8),      F::C("dv", 100),     F::C("ndog", 14),
          F::C("ddog", 10),    F::C("dgash", 30),   F::N("sumdog", 14, 2), F::N("ostkr", 14, 2), F::N("prix", 14, 2),
          F::N("rasx", 14, 2), F::N("zadol", 14, 2), F::C("foo", 20),    F::C("pri", 20),     F::D("dat"),
          F::N("edizm", 4),    F::C("procst", 30),  F::C("valuta", 3),   F::C("srokd", 10),   F::C("srokp", 120),
          F::C("sroki", 30),   F::C("formo", 40),   F::C("vidbud", 50),  F::C("dvst", 100),   F::N("id_1", 3),
          F::N("id_2", 3),     F::N("okopf", 3),    F::N("okopf2", 3),   F::N("yulov", 1),    F::N("yulov2", 1)};
}

std::vector<BookRow> readDkFixed(const xlsx::Workbook& book, const QDate& dat2dk) {
  // The place in this list is the sheet's position: the fourth sheet is section 3, the fifth
  // section 4.
  static const std::pair<const char*, const char*> sections[] = {{"1", "1"}, {"1", "2"}, {"2", ""}, {"3", ""}, {"4", ""}};
  std::vector<BookRow> out;
  auto slashDate = [](const Value& v) -> QDate {
    if (v.isDate()) return v.date();
    const QString t = plainText(v).trimmed();
    for (const char* f : {"dd/MM/yyyy", "dd/MM/yy", "dd.MM.yyyy", "dd.MM.yy"}) {
      QDate d = QDate::fromString(t, QString::fromLatin1(f));
      if (d.isValid()) {
        // Two-digit years are read as 19xx: "15/03/05" gives 1905 and is moved to 2005, while a
        // year 65 stays 1965.
        if (QString::fromLatin1(f).endsWith(QLatin1String("/yy")) || QString::fromLatin1(f).endsWith(QLatin1String(".yy")))
          if (d.year() < 1950) d = d.addYears(100);
        return d;
      }
    }
    return QDate();
  };
  // A workbook with fewer sheets gives the sections it has and is not refused.
  for (int s = 0; s < 5 && s < book.sheetCount(); ++s) {
    const xlsx::Sheet& sheet = book.sheet(s + 1);
    constexpr int off = 5;  // rows 1 to 5 left out
    // Without a "ВСЕГО" the reading goes on up to the row limit, and the blank test below leaves
    // out the empty rows.
    int end = kLastRow;
    for (int r = 1; r <= kLastRow; ++r)
      if (plainText(sheet.value(r + off, 2)).toUpper().contains(QStringLiteral("ВСЕГО"))) { end = r; break; }
    for (int r = 1; r < end; ++r) {
      auto cell = [&](int c) { return sheet.value(r + off, c); };
      if (blank(cell(1)) && blank(cell(2))) continue;
      BookRow b;
      b.fil = QStringLiteral("2");
      b.rasd = QString::fromLatin1(sections[s].first);
      b.podrasd = QString::fromLatin1(sections[s].second);
      b.nono = (cell(1).isNumber() ? wholeText(cell(1).number()) : plainText(cell(1))).left(5);
      b.korgp = plainText(cell(2));
      b.orgp = plainText(cell(3));
      b.dvDate = slashDate(cell(4));
      b.ndog = (cell(5).isNumber() ? wholeText(cell(5).number()) : plainText(cell(5))).trimmed().left(14);
      b.ddogDate = slashDate(cell(6));
      // A real date goes to dgash with slashes; anything else is kept in ii1, cut to 16
      // characters, and dgash stays empty.
      const Value g = cell(7);
      if (g.isDate()) b.dgash = g.date().toString(QStringLiteral("dd/MM/yyyy"));
      else b.ii1 = plainText(g).left(16);  // the repayment term as text (`dgash1`)
      b.sumdog = amount(cell(8));
      b.ostkr = amount(cell(9));
      b.prix = amount(cell(10));
      b.rasx = amount(cell(11));
      b.zadol = amount(cell(12));
      b.foo = plainText(cell(13)).left(20);
      b.pri = (cell(14).isNumber() ? wholeText(cell(14).number()) : plainText(cell(14))).left(20);
      b.dat = dat2dk;
      b.edizm = 1;
      out.push_back(std::move(b));
    }
  }
  return out;
}

}  // namespace orve::debtbook
