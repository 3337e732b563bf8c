// The treasury's expense register of the demo (`--expense-register`): a workbook the register
// import reads as "xlsx Linux", its stored layout and column map in `nvers`, the import form's
// settings naming both, and what the rows need to be posted and reviewed: an expense
// correspondence for each kind of expense and revenue codes with kinds of funds and additional
// classifications, none of them the register's kind of funds (so its sub-kind is new).
#include "tools/demo/registers.h"

#include <QDir>
#include <algorithm>

#include "import/layouts.h"
#include "platform/core/error.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/mem/memfile.h"
#include "platform/mem/varstore.h"
#include "platform/xlsx/io.h"
#include "platform/xlsx/workbook.h"
#include "tools/demo/catalogue.h"

namespace orve::demo {

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

constexpr int kLayout = 93;  // the stored layout's number
const char* kKindOfFunds = "010100";

}  // namespace

QString expenseRegisterFile(const QString& root) { return root + QStringLiteral("/REESTR/rasxod.xlsx"); }

void layExpenseRegister(engine::Container& container, const QString& root, const QString& finalRoot, const QString& db,
                        int year, int month) {
  // The layout: the ten fields of an expense workbook in the first ten columns.
  const QString nvers = db + QStringLiteral("/nvers");
  {
    auto t = DbfTable::create(nvers + QStringLiteral("/xl_set.dbf"), import::xlSetFields());
    put(*t, {{"ident", kLayout}, {"vid", "Реестр расходов УФК (xlsx)"}, {"BegRow", 2}, {"tipf", "xlsx"}, {"rasdel", "Р"}});
  }
  {
    auto t = DbfTable::create(nvers + QStringLiteral("/xl_comp.dbf"), import::xlCompFields());
    const char* captions[] = {"Лицевой счёт", "Раздел", "Целевая статья", "Ведомство", "Вид расходов",
                              "КОСГУ",        "Номер",  "Дата",           "Сумма",     "Тип средств"};
    for (int f = 1; f <= 10; ++f)
      put(*t, {{"set_id", kLayout}, {"f_num", f}, {"f_cap", captions[f - 1]}, {"col_num", f}});
  }
  // The register: payments of the month to organisations by their accounts, all of one kind of
  // funds, on the demo's expense codes.
  QDir().mkpath(root + QStringLiteral("/REESTR"));
  xlsx::Workbook book;
  xlsx::Sheet& s = book.addSheet(u("Реестр"));
  const char* header[] = {"Счёт", "РП", "ЦСР", "Вед", "ВР", "КОСГУ", "№", "Дата", "Сумма", "Тип средств"};
  for (int c = 1; c <= 10; ++c) s.setValue(1, c, Value(u(header[c - 1])));
  struct Payment {
    size_t org, code;
    const char* sum;
  };
  const Payment payments[] = {{3, 2, "12500,00"}, {4, 3, "8400,50"}, {5, 2, "3100,00"}, {8, 5, "96000,00"}};
  int row = 2;
  for (const Payment& p : payments) {
    const ExpenseCode& e = expenseCodes()[p.code];
    const QString cells[] = {u(orgs()[p.org].nrs), u(e.rasdr), u(e.cst), u(e.rk), u(e.cstv), u(e.st),
                             QString::number(row + 100), QDate(year, month, 1).toString(QStringLiteral("dd.MM.yyyy")),
                             u(p.sum), u(kKindOfFunds)};
    for (int c = 1; c <= 10; ++c) s.setValue(row, c, Value(cells[c - 1]));
    ++row;
  }
  xlsx::writeXlsx(book, expenseRegisterFile(root));
  // The import form opens on the layout and the file.
  {
    VarStore mem;
    mem.set(QStringLiteral("s_for_impv_ttt"), Value(expenseRegisterFile(finalRoot)));
    mem.set(QStringLiteral("s_for_impv_com"), Value(QStringLiteral("xlsx Linux")));
    mem.set(QStringLiteral("s_for_impv_jjj"), Value(kLayout));
    mem.set(QStringLiteral("s_for_impv_ch1"), Value(1));
    saveMem(root + QStringLiteral("/for_impv.mem"), QStringLiteral("s_for_impv_*"), mem);
  }
  // An expense correspondence for each kind of expense of the register.
  {
    auto c = engine::Cursor::open(container.tablePath(QStringLiteral("tsp4")), OpenMode::Exclusive);
    QStringList kinds;
    for (const Payment& p : payments)
      if (!kinds.contains(u(expenseCodes()[p.code].cstv))) kinds << u(expenseCodes()[p.code].cstv);
    for (const QString& k : kinds) {
      DbfRecord r = c->table().blank();
      r.set(QStringLiteral("nd"), Value(QStringLiteral("140120") + k));
      r.set(QStringLiteral("prd"), Value(QStringLiteral("2")));
      r.set(QStringLiteral("nk"), Value(QStringLiteral("130405000")));
      r.set(QStringLiteral("prk"), Value(QStringLiteral("3")));
      r.set(QStringLiteral("im"), Value(u("Расходы по реестру казначейства")));
      c->append(r);
    }
  }
  // Kinds of funds and additional classifications of the first revenue codes.
  {
    auto c = engine::Cursor::open(container.tablePath(QStringLiteral("tsp2n")), OpenMode::Exclusive);
    const char* linked[][2] = {{"000 1101 0000000000", "01.02.00"}, {"000 1102 0000000000", "01.03.00"},
                               {"000 1103 0000000000", ""}};
    int i = 0;
    for (c->goTop(); !c->eof() && i < 3; c->skip(), ++i) {
      c->replace(QStringLiteral("dkd"), Value(QString::fromLatin1(linked[i][0])));
      c->replace(QStringLiteral("kim"), Value(QString::fromLatin1(linked[i][1])));
    }
  }
}

}  // namespace orve::demo
