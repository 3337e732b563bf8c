// Journal 9's report form is carried by the program and prints the journal's table one sheet wide.
#include <QDir>
#include <gtest/gtest.h>

#include "books/journals/targets.h"
#include "output/printer.h"
#include "platform/dbf/dbf.h"
#include "platform/report/form.h"
#include "platform/report/printing.h"
#include "platform/testsupport/testsupport.h"
#include "shell/state.h"

namespace orve::books::journals {
namespace {

// The parse result is dereferenced unchecked, so the text must be a valid decimal number.
Decimal d(const char* t) { return *Decimal::parse(QString::fromLatin1(t)); }

TEST(Journal9Print, TheFormIsCarriedAndPrintsTheTable) {
  orve::test::TempDir station, forms;
  // `writeTable` below takes no path; the test then opens q29.dbf in this folder, so the station
  // has to be set before the table is written.
  shell::dfoxus = station.path();
  // Laid into the installation's forms folder with the other journals' forms.
  EXPECT_TRUE(report::layForms(forms.path()).contains(QStringLiteral("veddopk.frx")));
  // The name is asked for in capitals although the laid file is listed as veddopk.frx, so the
  // lookup must not depend on letter case.
  EXPECT_FALSE(report::findForm(forms.path(), QStringLiteral("VEDDOPK.FRX")).isEmpty());

  targets::Result r;
  r.financing = true;
  for (int i = 0; i < 60; ++i)
    r.rows.push_back({QStringLiteral("A%1").arg(i), QStringLiteral("Код цели %1").arg(i), d("1.00"), d("2.00"),
                      i % 2 ? d("0") : d("3.00"), d("1.50"), d("0.00"), d("1.50")});
  // The totals agree with the 60 rows above: the third amount is 3.00 on the 30 even rows, giving
  // 90.00, and 60 times 1.50 also gives 90.00.
  r.rows.push_back({QStringLiteral("ИТОГО "), QString(), d("60.00"), d("120.00"), d("90.00"), d("90.00"), d("0"), d("90.00")});
  targets::writeTable(r);
  auto t = DbfTable::open(station.file(QStringLiteral("q29.dbf")));
  const report::ReportForm f = output::ReportPrinter::load(QStringLiteral("veddopk.frx"));
  EXPECT_EQ(f.name, "veddopk");
  QStringList values;
  // Each form column names a table field; a name that the table lacks would give a negative index
  // here.
  for (const report::Column& c : f.columns) {
    EXPECT_GE(t->fieldIndex(c.value), 0) << c.value.toStdString();
    values << c.value;
  }
  EXPECT_EQ(values, (QStringList{"dkd", "ost0", "prix", "sumf", "kas", "ost", "ost1", "im"}));
  report::RenderOptions opt;
  opt.vars[QStringLiteral("zag")] = QStringLiteral("Журнал остатков по кодам цели ");
  opt.vars[QStringLiteral("zag1")] = QStringLiteral("за период с 01/01/2024 по 31/03/2024 . ");
  opt.vars[QStringLiteral("prub")] = QStringLiteral("(В руб.)");
  const report::PrintResult printed = report::printToPdf(f, *t, opt, station.file(QStringLiteral("veddopk.pdf")));
  EXPECT_TRUE(printed.printed);
  // All 61 rows are expected, the total included, which must run past one page in height while
  // staying one page wide.
  EXPECT_EQ(printed.rows, static_cast<int>(r.rows.size()));
  EXPECT_EQ(printed.columnPages, 1);
  EXPECT_GE(printed.pages, 2);
}

}  // namespace
}  // namespace orve::books::journals
