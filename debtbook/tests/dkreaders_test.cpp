// The readers of a lower budget's debt-book workbook, on small workbooks made with openpyxl.
#include <gtest/gtest.h>

#include "debtbook/dkreaders.h"
#include "platform/dbf/dbf.h"
#include "platform/testsupport/testsupport.h"
#include "platform/xlsx/io.h"

namespace orve::debtbook {
namespace {

// Wraps UTF-8 literals, so Cyrillic cell text, layout keys and expected values compare as the same
// Unicode strings.
QString u8(const char* s) { return QString::fromUtf8(s); }

// One line of the layout table. Either edge of a section is given by a row number, or, with that
// number 0, by a column and the key text to look for in it; the unused half stays 0 or empty.
struct LayoutRow {
  const char* vid;
  int begrow, begcol;
  const char* begkey;
  int endrow, endcol;
  const char* endkey;
};

// The five layouts the workbook below is made for.
std::vector<LayoutRow> standardLayouts() {
  // The end row lies two below the last row read: 20 here means rows 8 to 18 with the total on 19.
  // Where a key ends the section, the key's own row is the total. Column 2 is `B`.
  return {{"ДК. Раздел 1.1.", 8, 0, "", 20, 0, ""},
          {"ДК. Раздел 1.2.", 0, 2, "Раздел 1.2", 0, 2, "Итого"},
          {"ДК. Раздел 2.", 3, 0, "", 0, 2, "Итого"},
          {"ДК. Раздел 3.", 3, 0, "", 0, 2, "Итого"},
          {"ДК. Раздел 4.", 3, 0, "", 0, 2, "Итого"}};
}

// Members are destroyed in reverse order, so the table goes before the temporary directory that
// holds its file; keep `dir` declared first.
struct Fixture {
  orve::test::TempDir dir;
  std::unique_ptr<DbfTable> xlSet;

  void layouts(const std::vector<LayoutRow>& rows) {
    // An earlier table is released before its file is removed and created anew, so one fixture can
    // be given layouts more than once.
    xlSet.reset();
    const QString path = dir.file(QStringLiteral("xl_set.dbf"));
    QFile::remove(path);
    xlSet = DbfTable::create(path, {DbfField::N("ident", 10), DbfField::C("vid", 254), DbfField::N("begrow", 4),
                                    DbfField::N("begcol", 4), DbfField::C("begkey", 250), DbfField::N("endrow", 4),
                                    DbfField::N("endcol", 4), DbfField::C("endkey", 250)});
    int n = 0;
    for (const LayoutRow& l : rows) {
      DbfRecord r = xlSet->blank();
      r.set("ident", ++n);
      r.set("vid", u8(l.vid));
      r.set("begrow", l.begrow);
      r.set("begcol", l.begcol);
      r.set("begkey", u8(l.begkey));
      r.set("endrow", l.endrow);
      r.set("endcol", l.endcol);
      r.set("endkey", u8(l.endkey));
      xlSet->append(r);
    }
  }

  // A five-sheet workbook; `extra` is python run after the standard cells (ws1 … ws5 known).
  xlsx::Workbook book(const char* extra = "") {
    const QString path = dir.file(QStringLiteral("DK100105.xlsx"));
    // `extra` runs after the standard cells and before the save, so it can overwrite or blank any
    // of them. The file name is the same on each call, so a second call in one test replaces the
    // workbook.
    const auto made = orve::test::runPython(
        u8("import sys, datetime, openpyxl\n"
           "wb = openpyxl.Workbook(); ws1 = wb.active\n"
           "ws2, ws3, ws4, ws5 = [wb.create_sheet() for _ in range(4)]\n"
           // Section 1.1: rows 8 to 18 read, total on 19.
           "ws1['B7'] = 'шапка'; ws1['ES7'] = 999\n"
           "ws1['B8'] = 1; ws1['V8'] = '01.02.05 12-к'; ws1['AP8'] = 'Банк'; ws1['BZ8'] = 'Российский рубль'\n"
           "ws1['DH8'] = 7.5; ws1['CP8'] = datetime.datetime(2005, 3, 15); ws1['DX8'] = '01/01/06'; ws1['ES8'] = 100\n"
           "ws1['CP8'].number_format = 'DD.MM.YYYY'\n"
           "ws1['V9'] = '01/02/05 12-к'; ws1['BZ9'] = 'USD'; ws1['DH9'] = '7,5%'; ws1['CP9'] = '15/03/05'; ws1['ES9'] = '50'\n"
           "ws1['B10'] = 3\n"
           "ws1['B18'] = 'x'; ws1['ES18'] = 1\n"
           "ws1['ES19'] = 151; ws1['B20'] = 'после'; ws1['ES20'] = 5\n"
           // Section 1.2 found by its key: the row above the key row is row 1.
           "ws2['B4'] = 'Раздел 1.2'; ws2['B6'] = 1; ws2['T6'] = '02.03.05 7'; ws2['AR6'] = 'Вексель'; ws2['EL6'] = 10\n"
           "ws2['B7'] = 'Итого'; ws2['EL7'] = 10\n"
           // Section 2 and its continuation rows.
           "ws3['B3'] = 1; ws3['T3'] = '03.04.05 9'; ws3['AN3'] = 'Гарант'; ws3['ET3'] = 20; ws3['CT3'] = '01.01.07'\n"
           "ws3['AN4'] = 'за ООО Бета'; ws3['AN5'] = 'ООО Альфа'; ws3['AN6'] = 'ООО Гамма'\n"
           "ws3['B7'] = 2; ws3['AN7'] = 'без номера'; ws3['ET7'] = 5\n"
           "ws3['B8'] = 3; ws3['T8'] = '04.04.05 1'; ws3['AN8'] = 'Гарант2'; ws3['ET8'] = 0\n"
           "ws3['B9'] = 'Итого'; ws3['ET9'] = 25\n"
           // Securities.
           "ws4['B3'] = 1; ws4['C3'] = 'RU-1'; ws4['F3'] = 'руб.'; ws4['L3'] = '15.03.2005'; ws4['O3'] = 7.5\n"
           "ws4['U3'] = datetime.datetime(2005, 3, 15); ws4['M3'] = datetime.datetime(2005, 3, 15); ws4['X3'] = 1000\n"
           "ws4['U3'].number_format = 'DD.MM.YYYY'; ws4['M3'].number_format = 'DD.MM.YYYY'\n"
           "ws4['C4'] = 'RU-2'; ws4['X4'] = '12,5'\n"
           "ws4['B5'] = 'Итого'; ws4['X5'] = 1000; ws4['Y5'] = 0\n"
           // Section 4.
           "ws5['B3'] = 1; ws5['S3'] = '05.05.05 44'; ws5['AQ3'] = 'Кредит'; ws5['BP3'] = 'Областной'; ws5['EM3'] = 30\n"
           "ws5['B4'] = 'Итого'; ws5['EM4'] = 30\n") +
            QString::fromUtf8(extra) + u8("\nwb.save(sys.argv[1])\n"),
        {path});
    // An `ASSERT_` macro needs a function returning void, so a failed script is only recorded here
    // and reading goes on.
    EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
    return xlsx::readWorkbook(path);
  }
};

DkBudget budget(bool centre = false) { return DkBudget{u8("1001"), u8("Район"), QDate(2005, 7, 31), centre}; }

// Keeps the order of the rows, so the indices in the tests follow the sheet from top to bottom.
// Sections without a subsection are asked for with an empty `podrasd`.
std::vector<BookRow> ofSection(const std::vector<BookRow>& rows, const char* rasd, const char* podrasd) {
  std::vector<BookRow> out;
  for (const BookRow& r : rows)
    if (r.rasd == QLatin1String(rasd) && r.podrasd == QLatin1String(podrasd)) out.push_back(r);
  return out;
}

// Sheet 1 by start and end rows: rows 8 to 18, the cell conversions and the fixed values.
TEST(DkReaders, SectionOneOne) {
  Fixture f;
  f.layouts(standardLayouts());
  const DkConverted c = convertDkWorkbook(f.book(), *f.xlSet, budget());
  ASSERT_FALSE(c.stop) << c.stop->message.toStdString();
  const auto rows = ofSection(c.rows, "1", "1");
  // Sheet rows 8, 9, 10 and 18, in that order; the blank rows 11 to 17 give nothing, and the
  // header on 7, the total on 19 and the text on 20 stay out.
  ASSERT_EQ(rows.size(), 4u);
  // One cell holds both date and number: "01.02.05 12-к" is split at the space, and the slashes of
  // row 9 become dots.
  EXPECT_EQ(rows[0].ddog, u8("01.02.05"));
  EXPECT_EQ(rows[0].ndog, u8("12-к"));
  EXPECT_EQ(rows[1].ddog, u8("01.02.05"));
  EXPECT_EQ(rows[0].valuta, u8("RUB"));
  EXPECT_EQ(rows[1].valuta, u8("USD"));
  // A numeric rate gets two decimals and a percent sign, a text rate is kept as typed, and a blank
  // one still yields the bare sign.
  EXPECT_EQ(rows[0].procst, u8("7.50%"));
  EXPECT_EQ(rows[1].procst, u8("7,5%"));
  EXPECT_EQ(rows[2].procst, u8("%"));
  // A real date cell and the text "15/03/05" must end in the same form, with a two-digit year and
  // a closing dot.
  EXPECT_EQ(rows[0].dv, u8("15.03.05."));
  EXPECT_EQ(rows[1].dv, u8("15.03.05."));
  EXPECT_EQ(rows[0].dgash, u8("01.01.06."));
  EXPECT_EQ(rows[0].zadol, Decimal::fromInt(100));
  EXPECT_EQ(rows[1].zadol, Decimal::fromInt(50));
  EXPECT_EQ(rows[3].nono, u8("x"));
  EXPECT_EQ(rows[0].nono, QString(5, u' '));  // a small number leaves the first five blank
  // Checked on the nearly empty rows 10 and 18 too, so these values must not depend on which cells
  // are filled.
  for (const BookRow& r : rows) {
    EXPECT_EQ(r.orgp, u8("Район"));
    EXPECT_EQ(r.fil, u8("2"));
    EXPECT_EQ(r.dat, QDate(2005, 7, 31));
    EXPECT_EQ(r.edizm, 1);
    EXPECT_TRUE(r.sumdog.isZero() && r.ostkr.isZero() && r.prix.isZero() && r.rasx.isZero());
  }
}

// The other sections: the start key, the guarantees with their continuation rows, section 4,
// the securities conversions.
TEST(DkReaders, OtherSheets) {
  Fixture f;
  f.layouts(standardLayouts());
  const DkConverted c = convertDkWorkbook(f.book(), *f.xlSet, budget());
  ASSERT_FALSE(c.stop);
  const auto s12 = ofSection(c.rows, "1", "2");
  ASSERT_EQ(s12.size(), 2u);  // the key row is read too: the row above it is the first
  // Only five characters are kept: "Раздел 1.2" becomes "Разде".
  EXPECT_EQ(s12[0].nono, u8("Разде"));
  EXPECT_EQ(s12[1].formo, u8("Вексель"));
  EXPECT_EQ(s12[1].ndog, u8("7"));
  const auto s2 = ofSection(c.rows, "2", "");
  ASSERT_EQ(s2.size(), 1u);  // blank `T`, zero `ET` not taken
  EXPECT_EQ(s2[0].gar, u8("Гарант"));
  // Rows 4 to 6 continue the guarantee of row 3 through column `AN`. Text beginning with "за" goes
  // to `korgp`, other text to `orgp`, where "ООО Гамма" replaces "ООО Альфа". The text of row 7,
  // which has its own number in `B`, must not reach it.
  EXPECT_EQ(s2[0].korgp, u8("за ООО Бета"));
  EXPECT_EQ(s2[0].orgp, u8("ООО Гамма"));  // a later principal overwrites
  EXPECT_EQ(s2[0].srokd, u8("01.01.07"));
  const auto s4 = ofSection(c.rows, "4", "");
  ASSERT_EQ(s4.size(), 1u);
  EXPECT_EQ(s4[0].vidbud, u8("Областной"));
  // The sheet has no currency cell filled, so this is the default.
  EXPECT_EQ(s4[0].valuta, u8("RUB"));
  ASSERT_TRUE(c.securities);
  ASSERT_EQ(c.securities->size(), 2u);
  const Issue& i = (*c.securities)[0];
  EXPECT_EQ(i.fil, u8("2"));
  EXPECT_EQ(i.krn, u8("1001"));
  // The index in `nom` is the sheet column less 2: `B` is 0, `F` is 4, `L` is 10 and `X`, column
  // 24, is 22. A number in the first field is right-aligned to ten characters.
  EXPECT_EQ(i.nom[0].text(), u8("         1"));
  EXPECT_EQ(i.nom[4].text(), u8("RUB"));
  EXPECT_EQ(i.nom[10].text(), u8("15.03.05."));
  EXPECT_EQ(i.nom[19].text(), u8("15.03.05."));
  EXPECT_EQ(i.nom[11].text(), u8("15.03.05."));
  // Unlike section 1.1, the rate is not padded to two decimals, and a blank rate stays empty with
  // no percent sign.
  EXPECT_EQ(i.nom[13].text(), u8("7.5%"));
  EXPECT_EQ((*c.securities)[1].nom[13].text(), QString());
  // The cell is the text "12,5"; the decimal comma must be accepted.
  EXPECT_EQ((*c.securities)[1].nom[22].number(), *Decimal::parse(u8("12.5")));
  // At the centre the total stands in `Y`, here 0: no securities.
  const DkConverted centre = convertDkWorkbook(f.book(), *f.xlSet, budget(true));
  ASSERT_FALSE(centre.stop);
  EXPECT_FALSE(centre.securities);
}

// Layout rows and sheet faults: each stops with its message, a zero total skips its section.
TEST(DkReaders, LayoutsAndFaults) {
  // `change` edits a copy of the standard layouts and `extra` alters cells. `rows11` is the
  // expected count for section 1.1, checked after a stop as well.
  struct Case {
    const char* name;
    std::function<void(std::vector<LayoutRow>&)> change;
    const char* extra;
    const char* message;  // empty: no stop
    size_t rows11;
  };
  // Indices into the layouts follow their order, 0 for section 1.1 and 3 for securities. Ending at
  // "после" makes row 20 the total, so row 19 is read as a fifth row; starting at row 1 takes in
  // the header on row 7 instead. Only a numeric zero total skips the section: a blank or text
  // total still gives four rows.
  const std::vector<Case> cases{
      {"no section 2", [](auto& l) { l.erase(l.begin() + 2); }, "", "Настройте параметры для закачивания таблицы excel по разделу 2", 4},
      {"no section 3", [](auto& l) { l.erase(l.begin() + 3); }, "", "Настройте параметры для закачивания таблицы excel по разделу 3.", 4},
      {"end key row is the total", [](auto& l) { l[0] = {"ДК. Раздел 1.1.", 8, 0, "", 0, 2, "после"}; }, "", "", 5},
      {"zero total skips", [](auto&) {}, "ws1['ES19'] = 0", "", 0},
      {"blank total reads", [](auto&) {}, "ws1['ES19'] = None", "", 4},
      {"text total reads", [](auto&) {}, "ws1['ES19'] = 'итог'", "", 4},
      {"start key missing", [](auto& l) { l[1].begkey = "нет такого"; }, "", "Настройте параметры для закачивания таблицы excel по разделу 1.2", 4},
      {"start key column 0", [](auto& l) { l[1].begcol = 0; }, "", "Настройте параметры для закачивания таблицы excel по разделу 1.2", 4},
      {"section end key missing", [](auto& l) { l[4].endkey = "нет"; }, "", "Настройте параметры для закачивания таблицы excel по разделу 4", 4},
      {"securities end missing", [](auto& l) { l[3].endkey = "нет"; }, "", "Не найден конец таблицы excel ", 4},
      {"start row 1, number agreement", [](auto& l) { l[0] = {"ДК. Раздел 1.1.", 1, 0, "", 20, 0, ""}; }, "ws1['V8'] = 5", "", 5},
  };
  for (const Case& k : cases) {
    // Names the case in a failure message, since all of them share the same assertions.
    SCOPED_TRACE(k.name);
    Fixture f;
    auto l = standardLayouts();
    k.change(l);
    f.layouts(l);
    const DkConverted c = convertDkWorkbook(f.book(k.extra), *f.xlSet, budget());
    // No stop is compared as an empty message, so an unexpected stop shows its text in the
    // failure.
    EXPECT_EQ(c.stop ? c.stop->message : QString(), u8(k.message));
    if (c.stop && u8(k.message).startsWith(u8("Не найден"))) {
      EXPECT_EQ(c.stop->title, u8("Возврат"));
    }
    // Section 1.1 is converted before the later sections stop the run, and its rows stay in the
    // result.
    EXPECT_EQ(ofSection(c.rows, "1", "1").size(), k.rows11);
  }
}

// The fixed layout of the first half of 2005.
TEST(DkReaders, FixedLayout) {
  Fixture f;
  const QString path = f.dir.file(QStringLiteral("old.xlsx"));
  // Data starts on row 6 under the header and ends before "Всего" in column `B`, so row 9 must not
  // be read. No layout table is needed here.
  const auto made = orve::test::runPython(
      u8("import sys, datetime, openpyxl\n"
         "wb = openpyxl.Workbook(); ws = wb.active\n"
         "for s in range(4): wb.create_sheet()\n"
         "ws['B5'] = 'шапка'\n"
         "ws['A6'] = 1; ws['B6'] = 'Банк'; ws['C6'] = 'Район'; ws['E6'] = 12; ws['F6'] = '01/02/2005'; ws['G6'] = 'до 2007'; ws['L6'] = 100\n"
         "ws['A7'] = 2; ws['B7'] = 'Банк2'; ws['G7'] = datetime.datetime(2006, 1, 31); ws['G7'].number_format = 'DD.MM.YYYY'\n"
         "ws['B8'] = 'Всего'; ws['L8'] = 100\n"
         "ws['B9'] = 'после'\n"
         "wb.save(sys.argv[1])\n"),
      {path});
  ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
  const auto rows = readDkFixed(xlsx::readWorkbook(path), QDate(2005, 3, 31));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].ndog, u8("12"));
  EXPECT_EQ(rows[0].ddogDate, QDate(2005, 2, 1));
  // A term that is free text goes to `ii1` and leaves `dgash` empty; a date cell fills `dgash`,
  // here with slashes and a four-digit year.
  EXPECT_EQ(rows[0].ii1, u8("до 2007"));
  EXPECT_EQ(rows[0].dgash, QString());
  EXPECT_EQ(rows[1].dgash, u8("31/01/2006"));
  EXPECT_EQ(rows[0].zadol, Decimal::fromInt(100));
  EXPECT_EQ(rows[0].rasd + rows[0].podrasd, u8("11"));
}

}  // namespace
}  // namespace orve::debtbook
