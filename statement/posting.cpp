#include "statement/posting.h"

#include "refdata/widths.h"

namespace orve::statement {

namespace {

void codes(std::vector<DbfField>& f, const QString& suffix, bool debit) {
  namespace w = refdata::width;
  f.push_back(DbfField::C(QStringLiteral("rk") + suffix, w::rk));
  f.push_back(DbfField::C(QStringLiteral("rasdr") + suffix, w::rasdr));
  f.push_back(DbfField::C(QStringLiteral("cst") + suffix, w::cst));
  f.push_back(DbfField::C(QStringLiteral("cstv") + suffix, w::cstv));
  f.push_back(DbfField::C(QStringLiteral("pvid") + suffix, w::pvid));
  f.push_back(DbfField::C(QStringLiteral("st") + suffix, w::st));
  f.push_back(DbfField::C(QStringLiteral("rasdd") + suffix, w::rasdd));
  f.push_back(DbfField::C(QStringLiteral("dkd") + suffix, w::dkd));
  f.push_back(DbfField::C(QStringLiteral("kim") + suffix, w::kim));
  f.push_back(DbfField::C(QStringLiteral("ist") + suffix, w::ist));
  f.push_back(DbfField::C(QStringLiteral("rasddr") + suffix, w::rasdd));
  f.push_back(DbfField::C(QStringLiteral("dkdr") + suffix, w::dkd));
  if (debit) f.push_back(DbfField::C(QStringLiteral("dopkod"), w::dopkod));
}

}  // namespace

std::vector<DbfField> td01Fields() {
  std::vector<DbfField> f{
      DbfField::D(QStringLiteral("dv")),          DbfField::C(QStringLiteral("chet"), refdata::width::chet),
      DbfField::C(QStringLiteral("nbank"), refdata::width::nomb), DbfField::C(QStringLiteral("nord"), 2),
      DbfField::N(QStringLiteral("n_zap"), 5),    DbfField::C(QStringLiteral("nd"), refdata::width::account),
      DbfField::C(QStringLiteral("prd"), 1),      DbfField::C(QStringLiteral("nk"), refdata::width::account),
      DbfField::C(QStringLiteral("prk"), 1),      DbfField::N(QStringLiteral("sumst"), 16, 2),
      DbfField::N(QStringLiteral("edizm"), 10),   DbfField::C(QStringLiteral("nrs"), refdata::width::nrs),
      DbfField::C(QStringLiteral("nomb"), refdata::width::nomb),
  };
  codes(f, QString(), true);
  codes(f, QStringLiteral("1"), false);
  const DbfField rest[] = {
      DbfField::C(QStringLiteral("nd0"), 10),       DbfField::D(QStringLiteral("dd0")),
      DbfField::C(QStringLiteral("ndog"), refdata::width::ndog),     DbfField::D(QStringLiteral("ddog")),
      DbfField::C(QStringLiteral("pri"), 210),      DbfField::C(QStringLiteral("z_v"), 1),
      DbfField::C(QStringLiteral("period_z"), 10),  DbfField::N(QStringLiteral("idtd"), 10),
      DbfField::N(QStringLiteral("kold"), 5),       DbfField::C(QStringLiteral("klient"), refdata::width::klient),
      DbfField::C(QStringLiteral("krn"), 10),       DbfField::C(QStringLiteral("pri_plat"), 160),
      DbfField::C(QStringLiteral("imbank"), refdata::width::imbank),    DbfField::C(QStringLiteral("nrs_plat"), 20),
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
