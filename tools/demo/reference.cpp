// The demo's reference tables of the lower budgets: a schema of a revenue line and two expense
// lines on the codes of the demo's report, and the first district's table stored by the centre's
// own store, as an archive's import leaves it.
#include "tools/demo/reference.h"

#include <QDir>

#include "exchange/formotra.h"
#include "exchange/receive/reftables.h"
#include "platform/core/error.h"
#include "platform/dbf/dbf.h"
#include "tools/demo/lower.h"

namespace orve::demo {

namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }

struct SchemaLine {
  int u;
  const char* vo;
  const char* ctr;
  const char* kodsp;
  const char* kodso1;
  const char* im;
  long long district, settlement;  // amounts in kopecks
};

// The expense lines carry the codes of the report's lines on lines the entry's check covers (16
// and lower): administration as reported, improvement below the report in the district.
const SchemaLine kSchema[] = {
    {100, "1", "001", "10102010", "01", "Налог на доходы физических лиц с доходов налоговых агентов", 31842015, 3184202},
    {200, "2", "010", "0104", "000", "Функционирование местных администраций", 40211537, 4021154},
    {300, "2", "011", "0503", "000", "Благоустройство", 9500000, 964108},
};

}  // namespace

void layLowerReferenceTables(const QString& db, const QString& mm) {
  const std::vector<DbfField> fields = {DbfField::N(QStringLiteral("u"), 6),       DbfField::C(QStringLiteral("vo"), 1),
                                        DbfField::C(QStringLiteral("ctr"), 3),     DbfField::C(QStringLiteral("kodsp"), 10),
                                        DbfField::C(QStringLiteral("kodso1"), 10), DbfField::C(QStringLiteral("u1"), 1),
                                        DbfField::C(QStringLiteral("u2"), 1),      DbfField::C(QStringLiteral("im"), 60)};
  {
    auto t = DbfTable::create(db + QStringLiteral("/tsps.dbf"), fields);
    for (const SchemaLine& line : kSchema) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("u"), Value(line.u));
      r.set(QStringLiteral("vo"), Value(QString::fromLatin1(line.vo)));
      r.set(QStringLiteral("ctr"), Value(QString::fromLatin1(line.ctr)));
      r.set(QStringLiteral("kodsp"), Value(QString::fromLatin1(line.kodsp)));
      r.set(QStringLiteral("kodso1"), Value(QString::fromLatin1(line.kodso1)));
      r.set(QStringLiteral("im"), Value(u8(line.im)));
      t->append(r);
    }
  }
  exchange::ensureMonthFiles(db, mm);
  const QString district = QString::fromLatin1(kLowerBudgets[0]);
  std::vector<exchange::receive::TableRow> rows;
  for (const QString& krn : {district, district + QStringLiteral("0001")}) {
    for (const SchemaLine& line : kSchema) {
      exchange::receive::TableRow r;
      r.krn = krn;
      r.u = line.u;
      r.vo = QString::fromLatin1(line.vo);
      r.ctr = QString::fromLatin1(line.ctr);
      r.kodsp = QString::fromLatin1(line.kodsp);
      r.kodso1 = QString::fromLatin1(line.kodso1);
      r.im = u8(line.im);
      r.fm = Decimal::fromInt(krn.size() > 4 ? line.settlement : line.district, 2);
      rows.push_back(r);
    }
  }
  if (!exchange::receive::storeCentreTables(exchange::monthFile(db, QStringLiteral("raifos"), mm), district, rows,
                                            [] { return false; }))
    throw Error(QStringLiteral("Файл справочной таблицы занят"), exchange::monthFile(db, QStringLiteral("raifos"), mm));
}

}  // namespace orve::demo
