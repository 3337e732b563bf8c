// The chief administrator's database below the finance body's.
#include "tools/demo/chief.h"

#include <QDir>
#include <QTemporaryDir>

#include "platform/core/error.h"
#include "platform/dbf/dbf.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/mem/memfile.h"
#include "platform/mem/varstore.h"
#include "tools/demo/catalogue.h"
#include "tools/demo/demo.h"

namespace orve::demo {

namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }

// Sets `field` to `v` on the rows of the table at `path` whose `key` is `match`.
void change(const QString& path, const char* key, const QString& match, const char* field, const Value& v) {
  auto c = engine::Cursor::open(path, OpenMode::Exclusive);
  for (c->goTop(); !c->eof(); c->skip())
    if (c->get(QString::fromLatin1(key)).text().trimmed() == match) c->replace(QString::fromLatin1(field), v);
}

}  // namespace

void laySmallDatabase(const QString& db, const QString& target, int year, int month, int postings, uint32_t seed,
                      void (*settings)(VarStore&)) {
  // A small installation of its own, of which the database folder is kept.
  QTemporaryDir work(db + QStringLiteral("/.small-XXXXXX"));
  if (!work.isValid()) throw Error(QStringLiteral("Не удалось создать временную папку"), db);
  Options o;
  o.year = year;
  o.month = month;
  o.postings = postings;
  o.seed = seed;
  const Layout small = lay(work.path() + QStringLiteral("/inst"), o);
  if (!QDir().rename(small.databaseFolder, target))
    throw Error(QStringLiteral("Не удалось переименовать временную папку"), target);
  VarStore s;
  restoreMem(target + QStringLiteral("/stust.mem"), QStringLiteral("vvv*"), s);
  settings(s);
  saveMem(target + QStringLiteral("/stust.mem"), QStringLiteral("vvv*"), s);
}

void layChiefAdministrator(const QString& db, const QString& adminFolder, int year, int month, uint32_t seed) {
  const QString target = db + QLatin1Char('/') + QLatin1String(kChiefFolder);
  // Its own settings: the chief administrator's code.
  laySmallDatabase(db, target, year, month, 80, seed,
                   [](VarStore& s) { s.set(QStringLiteral("vvvrkr"), QString::fromLatin1(kChiefAdministrator)); });
  // A school renamed in full and a contract of another sum than the parent's.
  {
    auto c = engine::Container::open(target + QStringLiteral("/budget.dbc"));
    change(c->tablePath(QStringLiteral("bsporg1")), "nrs", QString::fromLatin1(orgs()[3].nrs), "org",
           Value(u8("Муниципальное бюджетное общеобразовательное учреждение \"Средняя школа № 1 г. Заречье\"")));
  }
  change(target + QStringLiteral("/ispol/dogovor.dbf"), "ndog", u8("7/ст"), "sumdog", Value(*Decimal::parse(QStringLiteral("52400.00"))));

  // Its row in the administrator's list.
  auto t = DbfTable::open(adminFolder + QStringLiteral("/planbasb.dbf"), OpenMode::Exclusive);
  DbfRecord r = t->blank();
  const QString folder = QStringLiteral("F%1\\%2\\").arg(year).arg(QLatin1String(kChiefFolder));
  r.set(QStringLiteral("nputh"), Value(folder));
  r.set(QStringLiteral("ngod"), Value(QString::number(year)));
  r.set(QStringLiteral("pri"), Value(u8("Управление образования. Главный распорядитель бюджетных средств")));
  r.set(QStringLiteral("dost"), Value(QStringLiteral("2")));
  r.set(QStringLiteral("progrn"), Value(QStringLiteral("\\") + folder));
  r.set(QStringLiteral("oputh"), Value(QStringLiteral("C:\\")));
  t->append(r);
}

}  // namespace orve::demo
