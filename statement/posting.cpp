#include "statement/posting.h"

namespace orve::statement {

namespace {

void codes(std::vector<DbfField>& f, const QString& suffix, bool debit) {
  f.push_back(DbfField::C(QStringLiteral("rk") + suffix, 3));
  f.push_back(DbfField::C(QStringLiteral("rasdr") + suffix, 4));
  f.push_back(DbfField::C(QStringLiteral("cst") + suffix, 10));
  f.push_back(DbfField::C(QStringLiteral("cstv") + suffix, 3));
  f.push_back(DbfField::C(QStringLiteral("pvid") + suffix, 5));
  f.push_back(DbfField::C(QStringLiteral("st") + suffix, 6));
  f.push_back(DbfField::C(QStringLiteral("rasdd") + suffix, 20));
  f.push_back(DbfField::C(QStringLiteral("dkd") + suffix, 5));
  f.push_back(DbfField::C(QStringLiteral("kim") + suffix, 3));
  f.push_back(DbfField::C(QStringLiteral("ist") + suffix, 20));
  f.push_back(DbfField::C(QStringLiteral("rasddr") + suffix, 20));
  f.push_back(DbfField::C(QStringLiteral("dkdr") + suffix, 5));
  if (debit) f.push_back(DbfField::C(QStringLiteral("dopkod"), 10));
}

}  // namespace

std::vector<DbfField> td01Fields() {
  std::vector<DbfField> f{
      DbfField::D(QStringLiteral("dv")),          DbfField::C(QStringLiteral("chet"), 20),
      DbfField::C(QStringLiteral("nbank"), 3),    DbfField::C(QStringLiteral("nord"), 2),
      DbfField::N(QStringLiteral("n_zap"), 5),    DbfField::C(QStringLiteral("nd"), 10),
      DbfField::C(QStringLiteral("prd"), 1),      DbfField::C(QStringLiteral("nk"), 10),
      DbfField::C(QStringLiteral("prk"), 1),      DbfField::N(QStringLiteral("sumst"), 16, 2),
      DbfField::N(QStringLiteral("edizm"), 10),   DbfField::C(QStringLiteral("nrs"), 20),
      DbfField::C(QStringLiteral("nomb"), 3),
  };
  codes(f, QString(), true);
  codes(f, QStringLiteral("1"), false);
  const DbfField rest[] = {
      DbfField::C(QStringLiteral("nd0"), 10),       DbfField::D(QStringLiteral("dd0")),
      DbfField::C(QStringLiteral("ndog"), 20),      DbfField::D(QStringLiteral("ddog")),
      DbfField::C(QStringLiteral("pri"), 210),      DbfField::C(QStringLiteral("z_v"), 1),
      DbfField::C(QStringLiteral("period_z"), 10),  DbfField::N(QStringLiteral("idtd"), 10),
      DbfField::N(QStringLiteral("kold"), 5),       DbfField::C(QStringLiteral("klient"), 40),
      DbfField::C(QStringLiteral("krn"), 10),       DbfField::C(QStringLiteral("pri_plat"), 160),
      DbfField::C(QStringLiteral("imbank"), 45),    DbfField::C(QStringLiteral("nrs_plat"), 20),
      DbfField::C(QStringLiteral("p_104"), 20),
  };
  f.insert(f.end(), std::begin(rest), std::end(rest));
  return f;
}

std::vector<DbfField> opinfFields(int rasdWidth) {
  std::vector<DbfField> f = td01Fields();
  f.push_back(DbfField::C(QStringLiteral("rasd"), rasdWidth));
  f.push_back(DbfField::C(QStringLiteral("rasd1"), rasdWidth));
  return f;
}

}  // namespace orve::statement
