/*
 * Builds a workbook of five debt sheets and sets up what is needed to import it: the folders, the
 * layout rows that say where each sheet's data begin and end, and a settings file with the
 * folders' paths. The sheets and the layouts depend on each other through the first data row and
 * the closing "Итого" in column B. A sheet's rows are written through small helpers that take
 * column letters, and its totals come from constants shared through the header. The folders are
 * made before the files that go into them.
 */
#include "tools/demo/debtsheets.h"

#include <QDir>
#include <QFileInfo>

#include "import/layouts.h"
#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/memfile.h"
#include "platform/mem/varstore.h"
#include "platform/xlsx/cellref.h"
#include "platform/xlsx/io.h"
#include "platform/xlsx/workbook.h"
#include "tools/demo/catalogue.h"

namespace orve::demo {

namespace {

// The sheets' names, headings and texts are UTF-8 literals; amounts go through Latin-1 and the
// decimal parser.
QString u(const char* s) { return QString::fromUtf8(s); }

// One cell by its column letters; a text that parses as an amount is written as a number.
struct At {
  const char* col;
  const char* text;
  // Decides alone how the cell is stored; the text is not examined. "12.5" with true becomes a
  // number, while "15.03.28" without it stays text.
  bool number = false;
};

// Writes the named cells of row `r` and leaves the others empty. A cell marked as a number must
// hold a text that parses, with a point for the decimals.
void row(xlsx::Sheet& s, int r, std::initializer_list<At> cells) {
  for (const At& c : cells) {
    const int col = xlsx::columnNumber(QString::fromLatin1(c.col));
    s.setValue(r, col, c.number ? Value(*Decimal::parse(QString::fromLatin1(c.text))) : Value(u(c.text)));
  }
}

// The data of every sheet begin at row 7, below the form's six rows of headings, and end at the
// row whose column B holds "Итого".
constexpr int kFirstRow = 7;

// Fills column B of rows 1 and 3; the rest of the six heading rows stay empty.
void heading(xlsx::Sheet& s, const char* title) {
  s.setValue(1, 2, Value(u(title)));
  s.setValue(3, 2, Value(u("№ п/п")));
}

}  // namespace

void layDebtSheets(const QString& root, const QString& db, int year, const QString& mm) {
  // The padding keeps two digits: 2005 gives "05", not "5".
  const QString yy = QString::number(year % 100).rightJustified(2, QLatin1Char('0'));
  const QByteArray y = yy.toLatin1();
  auto date = [&](const char* dayMonth) { return QByteArray(dayMonth) + '.' + y; };
  // Text cells are kept alive for the rows below.
  const QByteArray d1 = date("15.03"), d2 = date("01.02"), d3 = date("10.01"), d4 = date("01.06"), d5 = date("20.02");
  // The agreement's cell holds date and number together, for 2014 "15.03.14 КС-17", while the date
  // alone fills a column of its own.
  const QByteArray a1 = d1 + " КС-17", a2 = d2 + " КС-21", a3 = d3 + " В-3", a4 = d4 + " Г-5", a5 = d5 + " БК-2";

  xlsx::Workbook book;
  {
    xlsx::Sheet& s = book.addSheet(u("Раздел 1.1"));
    heading(s, "Раздел 1.1. Кредитные соглашения и договоры, заключённые от имени муниципального образования");
    row(s, kFirstRow, {{"B", "1", true}, {"V", a1.constData()}, {"AP", "ПАО Банк Дорово"}, {"BZ", "рублей"},
                       {"CP", d1.constData()}, {"DH", "12.5", true}, {"DX", "15.03.28"}, {"ES", "4500000.00", true}});
    row(s, kFirstRow + 1, {{"B", "2", true}, {"V", a2.constData()}, {"AP", "АО Сельхозбанк"}, {"BZ", "рублей"},
                           {"CP", d2.constData()}, {"DH", "11", true}, {"DX", "01.02.29"}, {"ES", "2000000.00", true}});
    // The total is a constant, not a sum of the rows, so a change to the 4500000.00 or 2000000.00
    // above needs `kDebtSheetsTotals[0]` changed with it.
    row(s, kFirstRow + 2, {{"B", "Итого"}, {"ES", kDebtSheetsTotals[0], true}});
  }
  {
    xlsx::Sheet& s = book.addSheet(u("Раздел 1.2"));
    heading(s, "Раздел 1.2. Прочие долговые обязательства");
    // With a single obligation the row and the total take the same constant, so they cannot
    // differ.
    row(s, kFirstRow, {{"B", "1", true}, {"T", a3.constData()}, {"AR", "Вексель"}, {"BO", "рублей"}, {"CN", d3.constData()},
                       {"DM", "10.01.27"}, {"EL", kDebtSheetsTotals[1], true}});
    row(s, kFirstRow + 1, {{"B", "Итого"}, {"EL", kDebtSheetsTotals[1], true}});
  }
  {
    xlsx::Sheet& s = book.addSheet(u("Раздел 2"));
    heading(s, "Раздел 2. Муниципальные гарантии");
    row(s, kFirstRow, {{"B", "1", true}, {"T", a4.constData()}, {"AN", "Администрация района"}, {"BM", "рублей"},
                       {"CB", d4.constData()}, {"CT", "3 года"}, {"DK", "30 дней"}, {"EB", "10 дней"},
                       {"ET", kDebtSheetsTotals[2], true}});
    // Below the guarantee: its beneficiary ("за …") and its principal.
    row(s, kFirstRow + 1, {{"AN", "за МУП Водоканал"}});
    // These two rows leave column B empty: they continue the guarantee above, and the search for
    // "Итого" in B passes over them to the total.
    row(s, kFirstRow + 2, {{"AN", "МУП Тепловые сети"}});
    row(s, kFirstRow + 3, {{"B", "Итого"}, {"ET", kDebtSheetsTotals[2], true}});
  }
  {
    // The securities: the 24 columns of the form from column B on.
    xlsx::Sheet& s = book.addSheet(u("Раздел 3"));
    heading(s, "Раздел 3. Муниципальные ценные бумаги");
    // One issue, its values in the order of the form's columns: the first goes to column B (2),
    // the last to Y (25).
    const char* issue[24] = {"1", "RU34011DOR0", "Муниципальные облигации", "Документарные на предъявителя", "RUB",
                             "20.04.2023 № 01", "Решение Совета № 45", "нет", "1000", "5000000",
                             "01.06.2023", "01.06.2028", "3000000", "9,5", "0", "0", "ПАО Банк Дорово",
                             "АО Регистратор", "ПАО Банк Дорово", "квартал", "285000", "0", "285000", "3000000"};
    // Runs parallel to `issue`, so a value moved there moves its flag here. The rate "9,5" stays
    // text with its comma, and so does the row number "1", which is a number on the other sheets.
    const bool numbers[24] = {false, false, false, false, false, false, false, false, true,  true,  false, false,
                              true,  false, true,  true,  false, false, false, false, true,  true,  true,  true};
    for (int n = 0; n < 24; ++n)
      s.setValue(kFirstRow, n + 2, numbers[n] ? Value(*Decimal::parse(QString::fromLatin1(issue[n]))) : Value(u(issue[n])));
    row(s, kFirstRow + 1, {{"B", "Итого"}, {"X", kDebtSheetsTotals[3], true}, {"Y", kDebtSheetsTotals[3], true}});
  }
  {
    xlsx::Sheet& s = book.addSheet(u("Раздел 4"));
    heading(s, "Раздел 4. Бюджетные кредиты, привлечённые от других бюджетов");
    row(s, kFirstRow, {{"B", "1", true}, {"S", a5.constData()}, {"AQ", "Бюджетный кредит"}, {"BP", "Бюджет субъекта"},
                       {"CO", d5.constData()}, {"DN", "20.02.27"}, {"EM", kDebtSheetsTotals[4], true}});
    row(s, kFirstRow + 1, {{"B", "Итого"}, {"EM", kDebtSheetsTotals[4], true}});
  }
  // The folder must exist before the workbook is written into it; mkpath also makes missing
  // parents and accepts a folder already there.
  const QString excel = root + QLatin1Char('/') + QLatin1String(kDebtExcelFolder);
  QDir().mkpath(excel);
  QDir().mkpath(root + QLatin1Char('/') + QLatin1String(kDebtDbfFolder));
  // The form's .xls name over a workbook the layer reads by what it holds.
  xlsx::writeXlsx(book, excel + QStringLiteral("/DK") + QLatin1String(kDebtSheetsBudget) + mm + QStringLiteral(".xls"));

  // The layouts of the five sheets.
  const QString set = db + QStringLiteral("/nvers/xl_set.dbf");
  QDir().mkpath(db + QStringLiteral("/nvers"));
  // Creates the table only when absent, so layouts laid earlier are kept and the new ones go after
  // them.
  if (!QFileInfo::exists(set)) DbfTable::create(set, import::xlSetFields());
  auto t = DbfTable::open(set, OpenMode::Exclusive);
  int ident = 0;
  const int fIdent = t->fieldIndex(QStringLiteral("ident"));
  // Finds the highest `ident` in use, since the new rows must not repeat one: after 12 they get 13
  // to 17, in an empty table 1 to 5.
  t->scan([&](const DbfRecord& r) {
    ident = std::max(ident, int(r.number(fIdent).toInt64()));
    return true;
  });
  // One layout for each sheet added above. Column 2 is B, where the total rows hold "Итого", and
  // `begrow` takes the same constant as the sheets, so moving the data moves both.
  for (const char* vid : {"ДК. Раздел 1.1.", "ДК. Раздел 1.2.", "ДК. Раздел 2.", "ДК. Раздел 3.", "ДК. Раздел 4."})
    put(*t, {{"ident", Value(++ident)}, {"vid", Value(u(vid))}, {"begrow", Value(kFirstRow)}, {"begkey", Value(QStringLiteral(" "))},
             {"endcol", Value(2)}, {"endkey", Value(u("Итого"))}});
  // Closes the exclusively opened table before the settings are written.
  t.reset();

  // The credits form's folders of this workstation.
  VarStore mem;
  // The settings take the stored form of the paths, from other constants than the folder names
  // used to create them above; the two pairs must point to the same places.
  mem.set(QStringLiteral("asosim"), Value(QString::fromLatin1(kDebtExcelStored)));
  mem.set(QStringLiteral("asosob1"), Value(QString::fromLatin1(kDebtDbfStored)));
  mem.set(QStringLiteral("asosd1"), Value(QStringLiteral(" ")));
  // A blank text of fixed length, 100 spaces, not an empty one.
  mem.set(QStringLiteral("asosgar"), Value(QString(100, QLatin1Char(' '))));
  mem.set(QStringLiteral("asosid"), Value(0));
  mem.set(QStringLiteral("asosylov"), Value(0));
  mem.set(QStringLiteral("asosokop"), Value(0));
  // The mask selects what is saved: a variable whose name does not begin with "asos" would be left
  // out of the file.
  saveMem(root + QStringLiteral("/asoskr.mem"), QStringLiteral("asos*"), mem);
}

}  // namespace orve::demo
