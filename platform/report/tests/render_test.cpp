// Reports over a fixture table, checked through the text of the PDF they make.
#include <QFile>
#include <QPrinter>
#include <gtest/gtest.h>

#include "platform/core/error.h"
#include "platform/dbf/dbf.h"
#include "platform/report/layout.h"
#include "platform/report/printing.h"
#include "platform/testsupport/testsupport.h"

using namespace orve;
using namespace orve::report;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

struct Row {
  const char* vo;
  const char* bk;
  const char* im;
  const char* sum;
  bool pr;
  bool deleted;
};

// A ledger-like table: kind, code, name, amount, mark; one deleted row.
std::unique_ptr<DbfTable> ledger(const QString& path, const std::vector<Row>& rows) {
  auto t = DbfTable::create(path, {DbfField::C(QStringLiteral("vo"), 1), DbfField::C(QStringLiteral("bk"), 30),
                                   DbfField::C(QStringLiteral("im"), 60), DbfField::N(QStringLiteral("sumst"), 16, 2),
                                   DbfField::D(QStringLiteral("dv")), DbfField::L(QStringLiteral("pr"))});
  for (const Row& r : rows) {
    DbfRecord rec = t->blank();
    rec.set(QStringLiteral("vo"), u(r.vo));
    rec.set(QStringLiteral("bk"), u(r.bk));
    rec.set(QStringLiteral("im"), u(r.im));
    rec.set(QStringLiteral("sumst"), *Decimal::parse(std::string_view(r.sum)));
    rec.set(QStringLiteral("dv"), QDate(2026, 12, 1));
    rec.set(QStringLiteral("pr"), r.pr);
    const uint32_t n = t->append(rec);
    if (r.deleted) t->setDeleted(n, true);
  }
  return t;
}

const std::vector<Row> kRows = {
    {"1", "000 1 01 02010 01 0000 110", "Налог на доходы физических лиц", "1050.00", true, false},
    {"1", "000 1 05 03010 01 0000 110", "Единый сельскохозяйственный налог", "1050.00", false, false},
    {"1", "000 1 08 03010 01 0000 110", "Удаленная строка", "999999.00", true, true},
    {"2", "000 0104 9900000000 121", "Фонд оплаты труда", "2000000.40", true, false},
    {"2", "000 0104 9900000000 129", "Взносы по обязательному страхованию", "-3.00", true, false},
};

const char* kLedgerForm = R"([form]
name = glknd1
orientation = landscape
numbers = yes

[title]
line = bold 12 | {zag}
line = right | Единица измерения: {prub}

[column]
caption = Код бюджетной классификации
value = bk
width = 60
[column]
caption = Наименование
value = im
width = 90
[column]
caption = Сумма
value = sumst
kind = amount
width = 35
total = sum
[column]
caption = Число строк
value = vo
width = 20
total = count

[group]
by = vo
header = Вид {vo}
footer = Итого по виду {vo}:

[summary]
caption = ВСЕГО:
line = left | Отчет на {kdr}

[footer]
line = right | Стр. {_pageno} из {_pagecount}
)";

QString pdfText(const QString& pdf) {
  const test::ProcessResult r = test::runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return r.out;
}

// The text of one line of the PDF that holds `needle`, blanks squeezed.
QString lineWith(const QString& text, const QString& needle) {
  for (const QString& l : text.split(u'\n'))
    if (l.contains(needle)) return l.simplified();
  return QString();
}

Variables reportVars() {
  return {{QStringLiteral("zag"), u("Главная книга за декабрь 2026 г.")},
          {QStringLiteral("prub"), u("тыс.руб.")},
          {QStringLiteral("RUB"), Value(1000)},
          {QStringLiteral("sp2"), Value(1)},
          {QStringLiteral("kdr"), QDate(2026, 12, 31)}};
}

}  // namespace

TEST(ReportRender, LedgerWithGroupsTotalsAndUnitInThousands) {
  test::TempDir dir;
  auto t = ledger(dir.file(QStringLiteral("q25.dbf")), kRows);
  RenderOptions opt;
  opt.vars = reportVars();
  const QString pdf = dir.file(QStringLiteral("out.pdf"));
  const PrintResult r = printToPdf(parseForm(u(kLedgerForm)), *t, opt, pdf);
  EXPECT_TRUE(r.printed);
  EXPECT_EQ(r.rows, 4);
  EXPECT_EQ(r.pages, 1);
  const QString text = pdfText(pdf);
  EXPECT_TRUE(text.contains(u("Главная книга за декабрь 2026 г."))) << text.toStdString();
  EXPECT_TRUE(text.contains(u("Единица измерения: тыс.руб.")));
  EXPECT_TRUE(text.contains(u("Налог на доходы физических лиц")));
  EXPECT_FALSE(text.contains(u("Удаленная строка")));
  // 1050.00 is 1.05 thousand, shown as 1.1; the group's total is the exact 2100.00, that is 2.1,
  // not the 2.2 that adding the rounded rows would give.
  EXPECT_EQ(lineWith(text, u("Налог на доходы")), u("000 1 01 02010 01 0000 110 Налог на доходы физических лиц 1.1 1"));
  EXPECT_EQ(lineWith(text, u("Итого по виду 1:")), u("Итого по виду 1: 2.1 2"));
  EXPECT_EQ(lineWith(text, u("Фонд оплаты")), u("000 0104 9900000000 121 Фонд оплаты труда 2 000.0 2"));
  EXPECT_EQ(lineWith(text, u("Взносы")), u("000 0104 9900000000 129 Взносы по обязательному страхованию 0.0 2"));
  EXPECT_EQ(lineWith(text, u("Итого по виду 2:")), u("Итого по виду 2: 2 000.0 2"));
  EXPECT_EQ(lineWith(text, u("ВСЕГО:")), u("ВСЕГО: 2 002.1 4"));
  EXPECT_TRUE(text.contains(u("Отчет на 31.12.2026")));
  EXPECT_TRUE(text.contains(u("Стр. 1 из 1")));
  EXPECT_TRUE(text.contains(u("Вид 2")));
  if (qEnvironmentVariableIsSet("ORVE_REPORT_KEEP")) QFile::copy(pdf, qEnvironmentVariable("ORVE_REPORT_KEEP"));
}
