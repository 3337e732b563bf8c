// What the tests of the journals' cards share: the budget department's folder and the reading
// of a sheet's lines.
#pragma once

#include "books/drilldown/vdkdf1.h"
#include "books/journals/tests/fixture.h"

namespace orve::books::drilldown::test {

using journals::test::Row;
using journals::test::s;

// The budget department's folder `dep`: the operations `ops` in `bsp9`, account 40201/001 paying
// and 40202/001 marked "-" in `bchet`, recipient 03001 "Школа" in `bspl`, organisation 40101/001
// named `org` in its `bsporg1`, and `payments` in `bd11` with every field the cards read.
inline void writeDepartment(const orve::test::TempDir& dep, const std::vector<Row>& ops, const char* org,
                            const std::vector<Row>& payments) {
  journals::test::writeTable(dep.file("bsp9.dbf"), {DbfField::C("vo", 3), DbfField::C("pr", 1), DbfField::C("prvd", 2)}, ops);
  journals::test::writeTable(dep.file("bchet.dbf"), {DbfField::C("chet", 20), DbfField::C("nomb", 3), DbfField::C("pbank", 1)},
                             {{{"chet", s("40201")}, {"nomb", s("001")}}, {{"chet", s("40202")}, {"nomb", s("001")}, {"pbank", s("-")}}});
  journals::test::writeTable(dep.file("bspl.dbf"), {DbfField::C("lich", 20), DbfField::C("korg", 40)},
                             {{{"lich", s("03001")}, {"korg", s("Школа")}}});
  journals::test::writeTable(dep.file("bsporg1.dbf"), {DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("korg", 40)},
                             {{{"nrs", s("40101")}, {"nomb", s("001")}, {"korg", s(org)}}});
  journals::test::writeTable(
      dep.file("bd11.dbf"),
      {DbfField::D("dv"), DbfField::C("nre", 10), DbfField::D("dre"), DbfField::C("ndp", 10), DbfField::D("ddp"),
       DbfField::C("vo", 3), DbfField::C("chet", 20), DbfField::C("nbank", 3), DbfField::C("lich", 20), DbfField::C("nrs", 20),
       DbfField::C("nomb", 3), DbfField::C("rk", 3), DbfField::C("rasd", 4), DbfField::C("cst", 10), DbfField::C("cstv", 3),
       DbfField::C("st", 3), DbfField::C("rasdd", 20), DbfField::C("dkd", 50), DbfField::C("dopkod", 10),
       DbfField::N("sum1", 16, 2), DbfField::N("sum2", 16, 2), DbfField::N("sum3", 16, 2), DbfField::N("sum4", 16, 2)},
      payments);
}

// A line of a card by its name column.
inline const vdkdf1::Line* named(const vdkdf1::Sheet& sh, const QString& korg) {
  for (const vdkdf1::Line& l : sh.lines)
    if (l.korg == korg) return &l;
  return nullptr;
}
// An amount of the card's "ИТОГО" line (an impossible amount when there is none).
inline Decimal total(const vdkdf1::Sheet& sh, Decimal vdkdf1::Line::*f) {
  const vdkdf1::Line* l = named(sh, s("ИТОГО"));
  return l ? l->*f : Decimal::fromInt(-999999);
}
inline QStringList names(const vdkdf1::Sheet& sh) {
  QStringList out;
  for (const vdkdf1::Line& l : sh.lines) out << l.korg;
  return out;
}

}  // namespace orve::books::drilldown::test
