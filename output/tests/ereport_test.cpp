// The report class over small report templates made by the tests: column letters, the markers
// and their failures, group bands with their formulas (read back by python3-openpyxl and
// recalculated by LibreOffice), columns, texts and pictures outside the table, sheet and page,
// workbooks of several sheets, and large tables.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "output/ereport.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/varstore.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "platform/xlsx/io.h"
#include "platform/xlsx/workbook.h"
#include "shell/areas.h"
#include "shell/state.h"

namespace orve::output {
namespace {

using xlsx::Sheet;
using xlsx::Workbook;

Value num(int v) { return Value(v); }

// Each test works in its own temporary install root, with tables, templates and results together
// in its WS folder. The report is given program paths such as C:\WS\t.xls, while the tests look at
// the real files under that root, where the workbook ends in .xlsx.
class ReportTest : public ::testing::Test {
 protected:
  // The variable store and the work areas are global, so they are emptied here; otherwise a
  // variable or an open table of an earlier test could reach this one. The scripted interaction
  // then records the messages and launches that holds() and opened() look through.
  void SetUp() override {
    paths::setInstallRoot(tmp.path());
    QDir(tmp.path()).mkpath(QStringLiteral("WS"));
    VarStore::global().clear();
    shell::WorkAreas::session().closeAll();
    scoped = std::make_unique<ui::ScopedInteraction>(ui);
  }
  // The work areas close first, because their tables lie in the temporary folder, which goes when
  // the fixture is destroyed after this method.
  void TearDown() override {
    shell::WorkAreas::session().closeAll();
    scoped.reset();
  }

  // The table, opened as the current work area.
  void table(const QString& name, const std::vector<DbfField>& fields, const std::vector<std::vector<Value>>& rows,
             const std::vector<int>& deleted = {}) {
    const QString path = tmp.file(QStringLiteral("WS/") + name + QStringLiteral(".dbf"));
    {
      // The writer lives in an inner block, so it is destroyed before the same file is opened by
      // path as a work area.
      auto t = DbfTable::create(path, fields);
      for (size_t r = 0; r < rows.size(); ++r) {
        DbfRecord rec = t->blank();
        // A row may be shorter than the field list; the fields it leaves out stay as blank() made
        // them.
        for (size_t i = 0; i < rows[r].size(); ++i) rec.set(int(i), rows[r][i]);
        // `deleted` holds zero-based row indexes. A marked record is still appended, so the report
        // meets it in the file and has to pass over it itself.
        if (std::find(deleted.begin(), deleted.end(), int(r)) != deleted.end()) rec.setDeleted(true);
        t->append(rec);
      }
    }
    shell::WorkAreas::session().open(name, path);
  }
  // Four records in two levels of groups, amount in the third column.
  void groupsTable() {
    // The records are already in group order, so each group is one unbroken run: P/X holds 1 and
    // 2, P/Y holds 3, Q/Z holds 4. That makes 6 for P, 4 for Q and 10 in all.
    table(QStringLiteral("grp"), {DbfField::C("G1", 2), DbfField::C("G2", 2), DbfField::N("C", 10, 2)},
          {{"P", "X", num(1)}, {"P", "X", num(2)}, {"P", "Y", num(3)}, {"Q", "Z", num(4)}});
  }

  // A report template WS/<stem>.xlsx, built on its first sheet.
  QString tmpl(const QString& stem, const std::function<void(Sheet&)>& fill) {
    // The file is written as .xlsx but the returned name is the program's own, C:\WS\<stem>.xls,
    // so a report made from it also exercises the translation of folder and ending.
    Workbook b;
    fill(b.addSheet(QStringLiteral("Шаблон")));
    xlsx::writeXlsx(b, tmp.file(QStringLiteral("WS/") + stem + QStringLiteral(".xlsx")));
    return QStringLiteral("C:\\WS\\") + stem + QStringLiteral(".xls");
  }
  // The organiser's layout: title B1, PgHead row 2, detal row 3, End row 7; `cols` fields.
  static void plain(Sheet& s, const QStringList& fields, const QStringList& headings) {
    // Template column 1 holds the markers, so template column 2 becomes column 1 of the report.
    // Below detal, the first row marks the summed columns, the second holds the formulas of
    // computed columns, and the footer begins at the third. With detal in row 3 these are rows 4,
    // 5 and 6.
    s.setValue(1, 2, "Заголовок");
    s.setValue(2, 1, "PgHead");
    s.setValue(3, 1, "detal");
    s.setValue(7, 1, "End");
    for (int i = 0; i < fields.size(); ++i) {
      // A field without a heading of its own gets its name as the heading. This keeps the heading
      // cell filled, which matters because a template without headings counts as one without
      // columns.
      s.setValue(2, 2 + i, headings.value(i, fields[i]));
      s.setValue(3, 2 + i, fields[i]);
    }
  }

  // The messages that hold the program until answered, in the order shown. Progress notes are
  // waits too but carry nowait, so they are left out and an empty result means that no failure was
  // reported.
  std::vector<QString> holds() const {
    std::vector<QString> out;
    for (const ui::Shown& s : ui.shown())
      if (s.kind == ui::Shown::Wait && !s.nowait) out.push_back(s.text);
    return out;
  }
  // Whether a file was handed to the system to be opened. Reports made with the quiet argument
  // true are expected to leave no such record.
  bool opened() const {
    for (const ui::Shown& s : ui.shown())
      if (s.kind == ui::Shown::Shell) return true;
    return false;
  }
  // out() and cfile() name the same folder from two sides: the real path to check, and the program
  // path to pass to the report.
  QString out(const QString& name) const { return tmp.file(QStringLiteral("WS/") + name); }
  static QString cfile(const QString& name) { return QStringLiteral("C:\\WS\\") + name; }

  // Members are destroyed in reverse order, so the scope goes before the interaction it was built
  // on, and the folder goes last.
  orve::test::TempDir tmp;
  ui::ScriptedInteraction ui;
  std::unique_ptr<ui::ScopedInteraction> scoped;
};

TEST_F(ReportTest, ColumnLettersNamesAndFormulas) {
  struct Case {
    int n;
    const char* letters;
  } cases[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {256, "IV"}, {702, "ZZ"}};
  for (const Case& c : cases) EXPECT_EQ(e_report::numtoexel(c.n), QString::fromLatin1(c.letters)) << c.n;

  table(QStringLiteral("t"), {DbfField::N("A", 5), DbfField::N("B", 5)}, {{num(2), num(3)}});
  auto r = e_report::create(cfile(QStringLiteral("t.xls")));
  ASSERT_TRUE(r);
  r->add_column(QStringLiteral("a*"), QStringLiteral("Первая"));
  r->add_column(QStringLiteral("b*"), QStringLiteral("Вторая"));
  // A column is found by its field name without the star, or by its heading. Text that matches
  // neither comes back unchanged, and a number passes through as it is, even 7 where the report
  // has two columns.
  EXPECT_EQ(r->nametocol(Value("b")).number(), Decimal::fromInt(2));
  EXPECT_EQ(r->nametocol(Value("Первая")).number(), Decimal::fromInt(1));
  EXPECT_EQ(r->nametocol(Value("нет")).text(), QStringLiteral("нет"));
  EXPECT_EQ(r->nametocol(num(7)).number(), Decimal::fromInt(7));
  EXPECT_EQ(r->k(Value("b"), 5), QStringLiteral("B5"));
  // The star here is multiplication, not the field mark of add_column: both names are replaced by
  // their cells in row 1 and the operator stays.
  EXPECT_EQ(r->f_trans(QStringLiteral("a*b")), QStringLiteral("A1*B1"));
}

TEST_F(ReportTest, MarkersAreFoundWithinTheirRowsOrTheReportStops) {
  // The cases pin the search limits from both sides. PgHead is found in row 100 but not in 101.
  // detal is found up to row 50, and beyond that when it directly follows PgHead: 60 and 61 pass,
  // 60 and 62 fail. End must stand at least three rows below detal, which leaves room for the sum
  // marks and the formulas.
  table(QStringLiteral("t"), {DbfField::C("KOD", 3)}, {{"1"}});
  struct Case {
    int pghead, detal, end;
    bool emptyHeading;
    const char* message;  // nullptr: the report is made
    // The last case overrides this with small letters and trailing blanks, which must still be
    // recognised as the marker.
    const char* marker = "PgHead";
  } cases[] = {
      {100, 101, 104, false, nullptr},
      {101, 102, 105, false, "Не найден заголовок страницы !!!"},
      {10, 50, 53, false, nullptr},
      {10, 51, 54, false, "Не найдена полоса detal !!!"},
      {60, 61, 64, false, nullptr},
      {60, 62, 65, false, "Не найдена полоса detal !!!"},
      {2, 3, 4, false, "Не найдена граница отчета !!!"},  // End at detal + 1
      {2, 3, 5, false, "Не найдена граница отчета !!!"},  // End at detal + 2
      {2, 3, 6, true, "В шаблоне не обнаружено колонок !!!"},
      {2, 3, 6, false, nullptr, "pghead  "},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Assigning in place empties the record while the installed scope keeps pointing at the same
    // object, so the checks below see the messages of this case alone.
    ui = ui::ScriptedInteraction();
    // A number per case gives a new template and a new result file, so the existence check cannot
    // be met by a workbook from an earlier case.
    const QString name = QStringLiteral("m%1").arg(++n);
    const QString t = tmpl(name, [&](Sheet& s) {
      s.setValue(c.pghead, 1, c.marker);
      // With the heading left out, the field name under it in the detal row is not enough to make
      // a column.
      if (!c.emptyHeading) s.setValue(c.pghead, 2, "Код");
      s.setValue(c.detal, 1, "detal");
      s.setValue(c.detal, 2, "kod*");
      s.setValue(c.end, 1, "End");
    });
    auto r = e_report::create(cfile(QStringLiteral("x") + name + QStringLiteral(".xls")), t, true);
    // A bad marker still yields a report object; the failure shows in the message and the absent
    // file. A missing template or a missing table, checked after the loop, yields null instead.
    ASSERT_TRUE(r) << n;
    const bool made = QFileInfo::exists(out(QStringLiteral("x") + name + QStringLiteral(".xlsx")));
    if (c.message) {
      ASSERT_EQ(holds().size(), 1u) << n;
      EXPECT_EQ(holds()[0], QString::fromUtf8(c.message)) << n;
      EXPECT_FALSE(made) << n;
    } else {
      EXPECT_TRUE(holds().empty()) << n;
      EXPECT_TRUE(made) << n;
    }
    EXPECT_FALSE(opened()) << n;
  }

  ui = ui::ScriptedInteraction();
  EXPECT_FALSE(e_report::create(cfile(QStringLiteral("x.xls")), QStringLiteral("C:\\WS\\nosuch.xls")));
  // Named as it would lie on disk: the real folder and the .xlsx ending.
  EXPECT_EQ(holds(), std::vector<QString>{QStringLiteral("Не найден шаблон %1 ...").arg(tmp.file(QStringLiteral("WS/nosuch.xlsx")))});
  ui = ui::ScriptedInteraction();
  shell::WorkAreas::session().select(QString());
  // The template m1 exists, made by the first case, so the refusal can come from nothing but the
  // work area that was deselected.
  EXPECT_FALSE(e_report::create(cfile(QStringLiteral("x.xls")), QStringLiteral("C:\\WS\\m1.xls")));
  EXPECT_EQ(holds(), std::vector<QString>{QStringLiteral("В текущей рабочей области нет открытых таблиц ...")});
}

// Cells of the saved sheet as openpyxl reads them: value or formula, fill index.
QJsonObject readBack(const QString& path, int rows, int cols) {
  // openpyxl loads formulas as text with the leading "=" rather than their stored results, which
  // lets the test compare the formulas themselves. The cells come back keyed "row,col"; a fill
  // whose colour is not an indexed one is returned as null.
  auto r = orve::test::runPython(QStringLiteral(R"(
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
out = {}
for row in range(1, int(sys.argv[2]) + 1):
    for col in range(1, int(sys.argv[3]) + 1):
        c = ws.cell(row=row, column=col)
        out["%d,%d" % (row, col)] = {"v": None if c.value is None else str(c.value),
                                     "fill": c.fill.fgColor.indexed if c.fill.fgColor.type == "indexed" else None}
print(json.dumps(out))
)"),
                                  {path, QString::number(rows), QString::number(cols)});
  // EXPECT is used because ASSERT cannot stand in a function that returns a value. If the script
  // fails, the text does not parse and the caller gets an empty object.
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return QJsonDocument::fromJson(r.out.toUtf8()).object();
}
// An empty or absent cell gives an empty string, so a lookup outside the range read does not fail
// by itself.
QString cellOf(const QJsonObject& o, int row, int col) {
  return o.value(QStringLiteral("%1,%2").arg(row).arg(col)).toObject().value("v").toString();
}

TEST_F(ReportTest, GroupBandsSumTheirGroupsAndTheTotalAddsTheOuterBands) {
  groupsTable();
  const QString t = tmpl(QStringLiteral("groups"), [](Sheet& s) {
    s.setValue(1, 2, "Отчёт по группам");
    s.setValue(2, 1, "PgHead");
    s.setValue(2, 2, "Группа");
    s.setValue(2, 3, "Подгруппа");
    s.setValue(2, 4, "Сумма");
    s.setValue(3, 1, "GROUP");
    // In a GROUP row the second column is the expression shown on the band and the third is the
    // one whose change starts a new group. Here they differ: the band reads "Группа P" while the
    // grouping goes by g1 alone.
    s.setValue(3, 2, "'Группа '+g1");
    s.setValue(3, 3, "g1");
    s.setValue(4, 1, "GROUP");
    s.setValue(4, 2, "g2");
    s.setValue(4, 3, "g2");
    s.setValue(5, 1, "detal");
    s.setValue(5, 2, "g1*");
    s.setValue(5, 3, "g2*");
    s.setValue(5, 4, "c*");
    // The mark under the third field makes it a summed column, the one that gets formulas in the
    // bands and in the total.
    s.setValue(6, 4, "1");
    s.setValue(8, 1, "End");
  });
  auto r = e_report::create(cfile(QStringLiteral("xgroups.xls")), t, false);
  ASSERT_TRUE(r);
  ASSERT_TRUE(opened());
  const QString saved = out(QStringLiteral("xgroups.xlsx"));
  const QJsonObject o = readBack(saved, 12, 3);
  // Plan rows 1..10 of the sheet before the title row and the heading row: shifted by 2.
  EXPECT_EQ(cellOf(o, 3, 3), QStringLiteral("=+C4+C7"));
  // The sheet runs: 3 band P, 4 band X, 5-6 records, 7 band Y, 8 record, 9 band Q, 10 band Z, 11
  // record, 12 total. Inner bands sum their records, outer bands add their inner bands, and the
  // total adds the outer ones, so no amount is counted twice.
  EXPECT_EQ(cellOf(o, 4, 3), QStringLiteral("=sum(C5:C6)"));
  EXPECT_EQ(cellOf(o, 7, 3), QStringLiteral("=sum(C8:C8)"));
  EXPECT_EQ(cellOf(o, 9, 3), QStringLiteral("=+C10"));
  EXPECT_EQ(cellOf(o, 10, 3), QStringLiteral("=sum(C11:C11)"));
  EXPECT_EQ(cellOf(o, 12, 3), QStringLiteral("=+C3+C9"));
  EXPECT_EQ(cellOf(o, 12, 1), QStringLiteral("ИТОГО"));
  EXPECT_EQ(cellOf(o, 3, 1), QStringLiteral("Группа P"));
  EXPECT_EQ(cellOf(o, 4, 1), QStringLiteral("X"));
  for (int row : {3, 4, 7, 9, 10, 12})
    for (int col = 1; col <= 3; ++col)
      EXPECT_EQ(o.value(QStringLiteral("%1,%2").arg(row).arg(col)).toObject().value("fill").toInt(), 22) << row << col;
  EXPECT_EQ(cellOf(o, 5, 1), QStringLiteral("P"));  // a record row

  // LibreOffice recalculates: each band and the total equal the sums of their records.
  const QString dir = tmp.file(QStringLiteral("csv"));
  // LibreOffice gets a profile of its own in the temporary folder, so the conversion does not
  // depend on the user's settings or on an instance already running.
  auto lo = orve::test::runProgram(QStringLiteral("soffice"),
                                   {QStringLiteral("-env:UserInstallation=file://") + tmp.file(QStringLiteral("lo")),
                                    QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("csv"),
                                    QStringLiteral("--outdir"), dir, saved});
  ASSERT_EQ(lo.exitCode, 0) << lo.err.toStdString();
  const QStringList lines = QString::fromUtf8(orve::test::readFile(dir + QStringLiteral("/xgroups.csv"))).split('\n');
  // Line row - 1 of the text is the sheet row, and the third field is column C. A missing line or
  // field reads as 0, which none of the expected amounts is, so it fails the check.
  auto amount = [&](int row) { return lines.value(row - 1).split(',').value(2).toDouble(); };
  EXPECT_EQ(amount(3), 6.0);
  EXPECT_EQ(amount(4), 3.0);
  EXPECT_EQ(amount(7), 3.0);
  EXPECT_EQ(amount(9), 4.0);
  EXPECT_EQ(amount(10), 4.0);
  EXPECT_EQ(amount(12), 10.0);
}

TEST_F(ReportTest, ColumnsTakeTheirFieldsFormulasAndFormatsFromTheDetailRow) {
  table(QStringLiteral("cols"), {DbfField::C("KOD", 3), DbfField::N("A", 6, 2), DbfField::N("B", 6, 0)},
        {{"x", Value(*Decimal::parse(std::string_view("1.5"))), num(2)}, {"y", num(3), num(4)}, {"z", num(5), num(6)},
         {"w", num(7), num(8)}},
        {3});
  const QString t = tmpl(QStringLiteral("cols"), [](Sheet& s) {
    s.setValue(2, 1, "PgHead");
    const char* heads[] = {"Код", "А", "Б", "Пусто", "Произв."};
    // "*kod*" and "a*" both take the values of their field. "nothing" and "calc" carry no star and
    // name no field, so they are computed columns, the first of them without a formula.
    const char* names[] = {"*kod*", "a*", "b*", "nothing", "calc"};
    for (int i = 0; i < 5; ++i) {
      s.setValue(2, 2 + i, heads[i]);
      s.setValue(3, 2 + i, names[i]);
    }
    s.setValue(3, 1, "detal");
    // Any mark will do for a summed column: an "x" here, a "1" in the other templates.
    s.setValue(4, 3, "x");     // a summed
    // The formula is written once with field names and is turned into cells for every data row: a
    // and b lie in report columns B and C, so row 3 gets B3*C3 and row 5 gets B5*C5.
    s.setValue(5, 6, "a*b");   // calc = a*b
    xlsx::CellStyle st;
    st.numberFormat = QStringLiteral("#,##0.00");
    st.fill = xlsx::Fill::solid(xlsx::Color::fromIndex(6));
    st.alignment.horizontal = xlsx::HAlign::Right;
    st.alignment.vertical = xlsx::VAlign::Top;
    s.setStyle(3, 3, st);
    s.setColumnWidth(2, 25);
    s.setValue(6, 1, "End");
  });
  auto r = e_report::create(cfile(QStringLiteral("xcols.xls")), t, true);
  ASSERT_TRUE(r);
  Workbook b = xlsx::readXlsx(out(QStringLiteral("xcols.xlsx")));
  const Sheet& s = b.sheet(1);
  // One title row (PgHead in row 2): heading row 2, data from row 3, the deleted row left out.
  EXPECT_EQ(s.text(3, 1), QStringLiteral("x"));
  EXPECT_EQ(s.text(5, 1), QStringLiteral("z"));
  EXPECT_EQ(s.value(3, 2).number(), *Decimal::parse(std::string_view("1.5")));
  EXPECT_FALSE(s.value(4, 4).isText() && !s.text(4, 4).isEmpty());
  EXPECT_FALSE(s.cell(4, 4) && s.cell(4, 4)->hasContent());  // computed column without formula
  EXPECT_EQ(s.formula(3, 5), QStringLiteral("B3*C3"));
  EXPECT_EQ(s.formula(5, 5), QStringLiteral("B5*C5"));
  EXPECT_EQ(s.style(4, 2).numberFormat, QStringLiteral("#,##0.00"));
  EXPECT_EQ(s.style(4, 2).fill.foreground, xlsx::Color::fromIndex(6));
  EXPECT_EQ(s.style(4, 2).alignment.horizontal, xlsx::HAlign::Right);
  EXPECT_EQ(s.style(4, 2).alignment.vertical, xlsx::VAlign::Top);
  EXPECT_DOUBLE_EQ(s.columnWidth(1), 25);
  // A summed column without groups: the total row sums every data row.
  EXPECT_EQ(s.text(6, 1), QStringLiteral("ИТОГО"));
  EXPECT_EQ(s.formula(6, 2), QStringLiteral("sum(B3:B5)"));
  // 1.5 + 3 + 5 is 9.5; with the deleted record's 7 it would be 16.5. The result is stored beside
  // the formula, so a reader that does not calculate still finds the amount.
  EXPECT_EQ(s.value(6, 2).number(), *Decimal::parse(std::string_view("9.5")));
  EXPECT_EQ(s.style(6, 2).border.left.style, xlsx::LineStyle::Thin);
  // row_count is the last row of the table: heading in row 2, three data rows, and the total in
  // row 6.
  EXPECT_EQ(r->row_count, 6);

  // Without a summed column: no total row, the borders end with the last data row.
  table(QStringLiteral("cols2"), {DbfField::C("KOD", 3)}, {{"a"}, {"b"}});
  const QString t2 = tmpl(QStringLiteral("cols2"), [](Sheet& s) { plain(s, {"kod*"}, {"Код"}); });
  ASSERT_TRUE(e_report::create(cfile(QStringLiteral("xcols2.xls")), t2, true));
  Workbook b2 = xlsx::readXlsx(out(QStringLiteral("xcols2.xlsx")));
  EXPECT_EQ(b2.sheet(1).text(4, 1), QStringLiteral("b"));
  EXPECT_EQ(b2.sheet(1).style(4, 1).border.bottom.style, xlsx::LineStyle::Thin);
  EXPECT_FALSE(b2.sheet(1).cell(5, 1) && b2.sheet(1).cell(5, 1)->hasContent());
  EXPECT_EQ(b2.sheet(1).style(5, 1).border.top.style, xlsx::LineStyle::None);
}

TEST_F(ReportTest, TitleFooterValuesAndPicturesLandAroundTheTable) {
  table(QStringLiteral("tx"), {DbfField::C("KOD", 3)}, {{"a"}, {"b"}});
  VarStore::global().set(QStringLiteral("zag"), Value("Заголовок из переменной"));
  const QString png = tmp.file(QStringLiteral("WS/p.png"));
  QImage img(20, 10, QImage::Format_RGB32);
  img.fill(Qt::red);
  ASSERT_TRUE(img.save(png));
  const QString t = tmpl(QStringLiteral("tx"), [&](Sheet& s) {
    // A cell that begins with "$" takes the value of the named variable. The same name is used in
    // a title and in a column heading, since both places must resolve it.
    s.setValue(1, 2, "$zag");
    s.setValue(2, 2, "Как есть");
    xlsx::CellStyle bold;
    bold.font.bold = true;
    s.setStyle(2, 2, bold);
    s.setValue(2, 3, "Второй");
    xlsx::CellStyle boldItalic;
    boldItalic.font.bold = boldItalic.font.italic = true;
    s.setStyle(2, 3, boldItalic);
    s.setValue(3, 1, "PgHead");
    s.setValue(3, 2, "$zag");
    s.setValue(3, 3, "Заголовок как есть");
    s.setValue(4, 1, "detal");
    s.setValue(4, 2, "kod*");
    s.setValue(4, 3, "kod*");
    s.setValue(7, 2, "Подпись 1");
    s.setValue(8, 3, "Подпись 2");
    s.setValue(9, 1, "End");
    s.addPicture(png, 5, 2);   // detal + 1: first row below the table
    s.addPicture(png, 8, 2);   // detal + 4: first row below
    s.addPicture(png, 9, 3);   // detal + 5: second row below
    s.addPicture(png, 2, 3);   // above the table: its top position
  });
  auto r = e_report::create(cfile(QStringLiteral("xtx.xls")), t, true);
  ASSERT_TRUE(r);
  Workbook b = xlsx::readXlsx(out(QStringLiteral("xtx.xlsx")));
  const Sheet& s = b.sheet(1);
  EXPECT_EQ(s.text(1, 1), QStringLiteral("Заголовок из переменной"));
  EXPECT_EQ(s.text(2, 1), QStringLiteral("Как есть"));
  EXPECT_TRUE(s.style(2, 1).font.bold);
  // Bold is carried over from a title cell that is simply bold; the bold italic cell beside it
  // comes out without bold.
  EXPECT_FALSE(s.style(2, 2).font.bold);
  EXPECT_EQ(s.text(3, 1), QStringLiteral("Заголовок из переменной"));
  EXPECT_EQ(s.text(3, 2), QStringLiteral("Заголовок как есть"));
  // Heading row 3, data rows 4-5; footer rows 6 and 7.
  EXPECT_EQ(r->row_count, 5);
  EXPECT_EQ(s.text(6, 1), QStringLiteral("Подпись 1"));
  EXPECT_EQ(s.text(7, 2), QStringLiteral("Подпись 2"));
  ASSERT_EQ(s.pictures().size(), 4u);
  // Pictures and footer texts are counted from different template rows. Text in row 7 (detal + 3)
  // lands in row 6 and text in row 8 in row 7, but the picture in row 8 lands in row 6 and the one
  // in row 9 in row 7.
  EXPECT_EQ(s.pictures()[0].row, 6);
  EXPECT_EQ(s.pictures()[1].row, 6);
  EXPECT_EQ(s.pictures()[2].row, 7);
  EXPECT_EQ(s.pictures()[3].row, 2);

  // Value and picture records of a column-list report.
  ui = ui::ScriptedInteraction();
  auto v = e_report::createList(cfile(QStringLiteral("vals.xls")), 0);
  ASSERT_TRUE(v);
  for (int i = 0; i < 4; ++i) v->add_column(QStringLiteral("kod*"), QStringLiteral("К%1").arg(i));
  e_report::Placed p;
  // "$" stands for the last row of the table and "#" for its last column. With data ending in row
  // 3 and four columns, "$+4" gives 3 + 4 = 7 and "#-3" gives 4 - 3 = 1.
  p.row = Value("$+4");
  p.col = Value("#-3");
  p.value = Value("Исполнитель");
  p.bold = true;
  v->add_value(p);
  v->add_picture({Value("$+1"), num(1), QStringLiteral("C:\\WS\\p.png"), true, {}, {}});
  // A picture file that does not exist is passed over: the report is still made, and the check
  // below finds one picture instead of two.
  v->add_picture({Value("$+1"), num(2), QStringLiteral("C:\\WS\\missing.png"), true, {}, {}});
  ASSERT_TRUE(v->make_report(true));
  Workbook bv = xlsx::readXlsx(out(QStringLiteral("vals.xlsx")));
  // No title rows: heading row 1, data 2-3, "$+4" is row 7, "#-3" column 1.
  EXPECT_EQ(bv.sheet(1).text(7, 1), QStringLiteral("Исполнитель"));
  EXPECT_TRUE(bv.sheet(1).style(7, 1).font.bold);
  ASSERT_EQ(bv.sheet(1).pictures().size(), 1u);
  EXPECT_EQ(bv.sheet(1).pictures()[0].row, 4);
}

TEST_F(ReportTest, SheetAndPageSetup) {
  table(QStringLiteral("pg"), {DbfField::C("KOD", 3), DbfField::C("IM", 40), DbfField::C("X", 2)}, {{"a", "b", "c"}});
  const QString t = tmpl(QStringLiteral("pg"), [](Sheet& s) {
    s.setValue(1, 1, "PgHead");
    s.setValue(1, 2, "Код");
    s.setValue(1, 3, "Имя");
    s.setValue(1, 4, "Х");
    s.setValue(2, 1, "detal");
    s.setValue(2, 2, "kod*");
    s.setValue(2, 3, "im*");
    s.setValue(2, 4, "x*");
    s.setColumnWidth(2, 10);
    // Two columns share the greatest width, to show which one the frozen panes follow: the first,
    // template column 3, which is report column 2.
    s.setColumnWidth(3, 30);
    s.setColumnWidth(4, 30);
    s.setRowHeight(1, 40);
    s.setValue(5, 1, "End");
    s.pageSetup().orientation = xlsx::PageSetup::Orientation::Landscape;
  });
  auto r = e_report::create(cfile(QStringLiteral("xpg.xls")), t, true);
  ASSERT_TRUE(r);
  Workbook b = xlsx::readXlsx(out(QStringLiteral("xpg.xlsx")));
  const Sheet& s = b.sheet(1);
  EXPECT_EQ(s.name(), QStringLiteral("x1"));
  const xlsx::PageSetup& ps = s.pageSetup();
  EXPECT_TRUE(ps.fitToPages);
  // One page wide and up to 300 high: the width sets the scale, and a long table runs on over
  // further pages instead of being shrunk to fit one.
  EXPECT_EQ(ps.fitWidth, 1);
  EXPECT_EQ(ps.fitHeight, 300);
  EXPECT_EQ(ps.titleRowFirst, 1);
  EXPECT_EQ(ps.titleRowLast, 1);
  EXPECT_EQ(ps.orientation, xlsx::PageSetup::Orientation::Landscape);
  EXPECT_EQ(ps.headerRight, QStringLiteral("Лист &P"));
  EXPECT_DOUBLE_EQ(ps.leftMargin, 0);
  EXPECT_DOUBLE_EQ(ps.rightMargin, 0);
  EXPECT_DOUBLE_EQ(ps.bottomMargin, 0);
  EXPECT_NEAR(ps.topMargin, 30, 1e-6);
  EXPECT_EQ(s.frozenAt(), (xlsx::CellRef{2, 3}));  // after column 2, the first of the widest
  EXPECT_FALSE(s.showGridLines());
  EXPECT_DOUBLE_EQ(s.rowHeight(1), 40);
  EXPECT_TRUE(s.style(1, 1).font.bold);
  EXPECT_TRUE(s.style(1, 1).alignment.wrap);
  EXPECT_EQ(s.style(1, 1).alignment.horizontal, xlsx::HAlign::Center);
  EXPECT_EQ(s.style(1, 1).alignment.vertical, xlsx::VAlign::Center);

  // The same template gives a sheet named x1 above; with "*" here the report keeps the name of the
  // template's own sheet.
  shell::rbasa = QStringLiteral("*");
  ASSERT_TRUE(e_report::create(cfile(QStringLiteral("pg2.xls")), t, true));
  EXPECT_EQ(xlsx::readXlsx(out(QStringLiteral("pg2.xlsx"))).sheet(1).name(), QStringLiteral("Шаблон"));
}

TEST_F(ReportTest, SeveralSheetsMakeOneWorkbook) {
  table(QStringLiteral("ls"), {DbfField::C("KOD", 3)}, {{"a"}});
  const QString book = out(QStringLiteral("svod.xlsx"));
  // A file of the same name that is not a workbook lies in the way. The first step must replace it
  // without trying to read it, or the three sheets would not come out.
  orve::test::writeFile(book, "an earlier file");
  for (int step = 1; step <= 3; ++step) {
    // Each step uses a new report object, so the sheets made so far are carried from step to step
    // by the workbook on disk. Step 1 starts it and the later steps add to it.
    auto r = e_report::createList(cfile(QStringLiteral("svod.xls")), 0, QStringLiteral("Лист%1").arg(step));
    ASSERT_TRUE(r);
    r->add_column(QStringLiteral("kod*"), QStringLiteral("Код"));
    ASSERT_TRUE(r->l_report(true, step));
  }
  EXPECT_FALSE(opened());
  Workbook b = xlsx::readXlsx(book);
  ASSERT_EQ(b.sheetCount(), 3);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(b.sheet(i).name(), QStringLiteral("Лист%1").arg(i));
  QStringList waits;
  // All waits are gathered here, those with nowait included, because the notes looked for report
  // progress; holds() would leave such waits out.
  for (const ui::Shown& s : ui.shown())
    if (s.kind == ui::Shown::Wait) waits << s.text;
  EXPECT_TRUE(waits.contains(QStringLiteral("Формирую папку отчета ...")));
  EXPECT_TRUE(waits.contains(QStringLiteral("Настройка параметров страницы ...")));

  // A step after the file went starts a workbook of its own sheet; a grouped step shows its
  // progress window under the document caption.
  QFile::remove(book);
  auto r = e_report::createList(cfile(QStringLiteral("svod.xls")), 0, QStringLiteral("Один"));
  r->add_column(QStringLiteral("kod*"), QStringLiteral("Код"));
  r->add_group({QStringLiteral("kod"), QStringLiteral("kod")});
  // Step 4 would normally add a sheet, but the file has been removed, so it must start a new
  // workbook instead of failing. The first argument is false this time, hence the workbook is also
  // opened.
  ASSERT_TRUE(r->l_report(false, 4));
  EXPECT_TRUE(opened());
  EXPECT_EQ(xlsx::readXlsx(book).sheetCount(), 1);
  bool caption = false;
  for (const ui::Shown& s : ui.shown())
    caption = caption || (s.kind == ui::Shown::ProgressStart && s.title == QStringLiteral("Формирую документ ..."));
  EXPECT_TRUE(caption);
}

TEST_F(ReportTest, LargeAndEmptyTablesAreLaidOutWhole) {
  // Past the old limits of 16,384 rows and 256 columns.
  std::vector<std::vector<Value>> rows;
  for (int i = 0; i < 70000; ++i) rows.push_back({num(i + 1)});
  table(QStringLiteral("big"), {DbfField::N("N", 6)}, rows);
  auto r = e_report::createList(cfile(QStringLiteral("big.xls")), 0);
  // The last argument asks for a sum, so a total follows the data: heading in row 1, records in
  // rows 2 to 70001, total in row 70002.
  r->add_column(QStringLiteral("n*"), QStringLiteral("N"), 10, 0, true);
  ASSERT_TRUE(r->make_report(true));
  Workbook b = xlsx::readXlsx(out(QStringLiteral("big.xlsx")));
  EXPECT_EQ(b.sheet(1).value(70001, 1).number(), Decimal::fromInt(70000));
  EXPECT_EQ(b.sheet(1).formula(70002, 1), QStringLiteral("sum(A2:A70001)"));
  // The product is 4,900,070,000 and half of it 2,450,035,000, both beyond 32 bits, so the
  // multiplication has to be done in int64_t.
  EXPECT_EQ(b.sheet(1).value(70002, 1).number(), Decimal::fromInt(int64_t(70000) * 70001 / 2));

  std::vector<DbfField> wide;
  std::vector<Value> one;
  for (int c = 0; c < 250; ++c) {
    wide.push_back(DbfField::N(QStringLiteral("F%1").arg(c), 3));
    one.push_back(num(c));
  }
  table(QStringLiteral("wide"), wide, {one, one});
  auto w = e_report::createList(cfile(QStringLiteral("wide.xls")), 0);
  // The first 250 columns take fields and the remaining 50 name none, which carries the sheet past
  // 256 columns without a table that wide. No headings are given, so column 300 has an empty
  // heading cell that must still be framed.
  for (int c = 0; c < 300; ++c) w->add_column(c < 250 ? QStringLiteral("f%1*").arg(c) : QStringLiteral("e%1").arg(c));
  ASSERT_TRUE(w->make_report(true));
  Workbook bw = xlsx::readXlsx(out(QStringLiteral("wide.xlsx")));
  EXPECT_EQ(bw.sheet(1).value(2, 250).number(), Decimal::fromInt(249));
  EXPECT_EQ(bw.sheet(1).text(1, 300), QString());
  EXPECT_EQ(bw.sheet(1).style(1, 300).border.left.style, xlsx::LineStyle::Medium);

  // No rows: headings, title and footer, no total row.
  table(QStringLiteral("none"), {DbfField::C("KOD", 3), DbfField::N("S", 5)}, {});
  const QString t = tmpl(QStringLiteral("none"), [](Sheet& s) {
    plain(s, {"kod*", "s*"}, {"Код", "Сумма"});
    // The column is marked as summed on purpose: without records the total row must be left out
    // even so.
    s.setValue(4, 3, "1");
    s.setValue(6, 2, "Подвал");
  });
  ASSERT_TRUE(e_report::create(cfile(QStringLiteral("xnone.xls")), t, true));
  Workbook bn = xlsx::readXlsx(out(QStringLiteral("xnone.xlsx")));
  EXPECT_EQ(bn.sheet(1).text(1, 1), QStringLiteral("Заголовок"));
  EXPECT_EQ(bn.sheet(1).text(2, 2), QStringLiteral("Сумма"));
  // The footer takes row 3, directly under the heading in row 2, which is where a total row would
  // have stood.
  EXPECT_EQ(bn.sheet(1).text(3, 1), QStringLiteral("Подвал"));
  EXPECT_NE(bn.sheet(1).text(3, 1), QStringLiteral("ИТОГО"));
}

}  // namespace
}  // namespace orve::output
