// The region's securities workbook (see securities.h).
#include "tools/demo/securities.h"

#include <QDir>
#include <QFileInfo>

#include "platform/core/decimal.h"
#include "platform/xlsx/io.h"
#include "platform/xlsx/workbook.h"

namespace orve::demo {

namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }

// In register order: the heading of register column n is at index n - 1.
constexpr const char* kHeadings[24] = {
    "1. № п.", "2. № выпуска", "3. Вид ЦБ", "4. Форма выпуска", "5. Валюта", "6. Дата регистрации, № рег.", "7. Правовой акт",
    "8. Ограничения", "9. Номинал", "10. Объявленный объем выпуска", "11. Начало размещения", "12. Дата погашения",
    "13. Размещенный объем выпуска", "14. % ставка", "15. Купонный дисконт", "16. Дисконт", "17. Генеральный агент",
    "18. Регистратор", "19. Организатор", "20. Периодичность", "21. Выплаченный доход", "22. Выплаченный дисконт",
    "23. Всего расходов", "24. Объем долга"};

// The amount columns of the register, from 1.
bool amount(int n) { return n == 9 || n == 10 || n == 13 || n == 15 || n == 16 || (n >= 21 && n <= 24); }

}  // namespace

QString securitiesWorkbook(const QString& db) { return db + QStringLiteral("/ZAIMY/cb_oblasti.xlsx"); }

// Issues and totals come from the same parsed values, so the closing row always agrees with the
// rows above it.
void laySecuritiesWorkbook(const QString& db, int year) {
  const QString y = QString::number(year);
  // Three issues of bonds: two coupon issues in circulation, one discount issue fully repaid.
  // The coupon and the discount (columns 15 and 16) are per bond.
  const char* issues[][24] = {
      {"1", "RU34001ENS0", "Облигации", "Документарные на предъявителя", "RUB", "12.03.2021, RU34001ENS0",
       "Закон области от 20.12.2020 № 115-ОЗ", "Нет", "1000", "500000000", "15.04.2021", "15.04.2026", "480000000", "7,25",
       "18.08", "0", "ПАО Сбербанк", "НКО АО НРД", "ПАО Сбербанк", "Ежеквартально", "34800000.00", "0", "35150000.50",
       "480000000"},
      {"2", "RU34002ENS0", "Облигации", "Документарные на предъявителя", "RUB", "02.06.2022, RU34002ENS0",
       "Закон области от 14.12.2021 № 98-ОЗ", "Нет", "1000", "300000000", "20.06.2022", "20.06.2027", "299999000", "8,10",
       "20.19", "0", "ПАО Сбербанк", "НКО АО НРД", "ПАО Сбербанк", "Ежеквартально", "12146959.50", "0", "12300000.25",
       "299999000"},
      {"3", "RU34003ENS0", "Облигации", "Бездокументарные", "RUB", "10.02.2020, RU34003ENS0",
       "Закон области от 18.12.2019 № 77-ОЗ", "Нет", "1000", "200000000", "25.02.2020", "25.02.2023", "150000000", "0",
       "0", "12.50", "АО Банк ГПБ", "НКО АО НРД", "АО Банк ГПБ", "Единовременно", "0", "1250000.33", "1300000",
       "0"}};
  // Creates `ZAIMY` and its parents if needed, before the workbook is written there.
  QDir().mkpath(QFileInfo(securitiesWorkbook(db)).path());
  xlsx::Workbook book;
  xlsx::Sheet& s = book.addSheet(u8("Ценные бумаги"));
  s.setValue(1, 2, Value(u8("Государственные ценные бумаги Энской области")));
  s.setValue(2, 2, Value(u8("на 1 января ") + y + u8(" г.")));
  s.setValue(4, 2, Value(u8("Рублей")));
  // The sheet leaves column A free, so register column c stands in sheet column c + 1: 1 goes to B
  // and 24 to Y. The column numbers in row 6 are written as text.
  for (int c = 1; c <= 24; ++c) {
    s.setValue(5, c + 1, Value(u8(kHeadings[c - 1])));
    s.setValue(6, c + 1, Value(QString::number(c)));
  }
  // One place per register column; those that are not amounts stay zero and are not written out.
  Decimal totals[24];
  int row = 7;
  for (const auto& issue : issues) {
    for (int c = 1; c <= 24; ++c) {
      const QString text = u8(issue[c - 1]);
      // Amounts become numbers and the rest stays text. The rate in column 14 is not an amount
      // here, so "7,25" keeps its comma.
      if (amount(c)) {
        // The parsed value is used directly, so each text in an amount column of the table must be
        // a number; write 0 where there is nothing.
        const Decimal v = *Decimal::parse(text);
        s.setValue(row, c + 1, Value(v));
        // Column 24, for example, adds 480000000, 299999000 and 0 to 779999000, and column 23
        // comes to 48750000.75.
        totals[c - 1] += v;
      } else {
        s.setValue(row, c + 1, Value(text));
      }
    }
    // After three issues from row 7 this leaves 10, the row of the totals.
    ++row;
  }
  // Takes the place of the issue number in column B. Register column 1 is not an amount, so the
  // loop below does not overwrite it.
  s.setValue(row, 2, Value(u8("ИТОГО")));
  for (int c = 1; c <= 24; ++c)
    if (amount(c)) s.setValue(row, c + 1, Value(totals[c - 1]));
  xlsx::writeXlsx(book, securitiesWorkbook(db));
}

}  // namespace orve::demo
