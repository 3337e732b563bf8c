// The ledger's test fixture: a database folder with td01, bsporg1, pbch and ispol\, postings
// added by a compact description, and the opening balances of the year.
#pragma once

#include <QDir>
#include <QFile>

#include "books/ledger/ledger.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "refdata/classifiers.h"
#include "statement/posting.h"

namespace orve::books::ledger {

// Builds a small ledger database in a temporary folder so that a test states only the postings it
// cares about. A P describes one posting by position: date, debit, credit and amount in hundredths
// are given, and whatever is left out keeps its default. The Fixture constructor lays the folder
// and its tables, then add() and kg00() fill in turnovers and opening balances, and p carries the
// matching parameters for March 2024. td01 stays open in td from construction until close(), so
// postings have to be added before that call. find() and bytes() serve the checks on the results.
struct P {
  const char* dv;
  const char* nd;
  const char* nk;
  int64_t kop;
  const char* rasdd = "";
  const char* rasdr = "";
  const char* cst = "";
  const char* cstv = "";
  const char* st = "";
  const char* rk = "802";
  const char* nrs = "40204810000000000001";
  const char* nomb = "001";
  const char* ist1 = "";
  bool deleted = false;
  const char* rasdd1 = "";
  const char* prd = "";
  const char* prk = "";
  const char* ist = "";
};

class Fixture {
 public:
  Fixture() {
    // Made first because kg00() creates its table inside this folder.
    QDir(dir.path()).mkpath(QStringLiteral("ispol"));
    td = DbfTable::create(dir.file("td01.dbf"), statement::td01Fields());
    auto org = DbfTable::create(dir.file("bsporg1.dbf"), refdata::findClassifier(QStringLiteral("bsporg1"))->fields);
    // The same account and number as the defaults of P, so a posting that names no counterparty
    // has its row here.
    addOrg(*org, "40204810000000000001", "001", "");
    addOrg(*org, "40204810000000000666", "001", "-");
    auto pbch = DbfTable::create(dir.file("pbch.dbf"), refdata::findClassifier(QStringLiteral("pbch"))->fields);
    // Account codes without their last digit: 1205110001 of a posting corresponds to 120511000
    // here.
    for (const char* b : {"120511000", "120521000", "140110000", "130405000", "121002000", "130305000"}) {
      DbfRecord r = pbch->blank();
      r.set(QStringLiteral("bch"), QString::fromLatin1(b));
      r.set(QStringLiteral("rasdel"), QStringLiteral("1"));
      pbch->append(r);
    }
    p.folder = dir.path();
    p.m2 = QStringLiteral("03");
    p.grmes = QStringLiteral("03");
    p.year = 2024;
    p.kdr = QDate(2024, 3, 31);
    p.kos00x = defaultKos00x();
  }
  static void addOrg(DbfTable& t, const char* nrs, const char* nomb, const char* korg1) {
    DbfRecord r = t.blank();
    r.set(QStringLiteral("nrs"), QString::fromLatin1(nrs));
    r.set(QStringLiteral("nomb"), QString::fromLatin1(nomb));
    r.set(QStringLiteral("korg1"), QString::fromLatin1(korg1));
    t.append(r);
  }
  // Needs td open. The date must be in the form 2024-03-05, as any other text parses to an invalid
  // QDate.
  void add(const P& x) {
    DbfRecord r = td->blank();
    r.set(QStringLiteral("dv"), QDate::fromString(QString::fromLatin1(x.dv), QStringLiteral("yyyy-MM-dd")));
    r.set(QStringLiteral("nd"), QString::fromLatin1(x.nd));
    r.set(QStringLiteral("nk"), QString::fromLatin1(x.nk));
    // Whole hundredths with a scale of 2, so 25050 is stored as 250.50 with no floating point
    // involved.
    r.set(QStringLiteral("sumst"), Decimal::fromInt(x.kop, 2));
    r.set(QStringLiteral("rasdd"), QString::fromLatin1(x.rasdd));
    r.set(QStringLiteral("rasdr"), QString::fromLatin1(x.rasdr));
    r.set(QStringLiteral("cst"), QString::fromLatin1(x.cst));
    r.set(QStringLiteral("cstv"), QString::fromLatin1(x.cstv));
    r.set(QStringLiteral("st"), QString::fromLatin1(x.st));
    r.set(QStringLiteral("rk"), QString::fromLatin1(x.rk));
    // One value fills both rk and rk1; a posting where they differ can't be described through P.
    r.set(QStringLiteral("rk1"), QString::fromLatin1(x.rk));
    r.set(QStringLiteral("ist1"), QString::fromLatin1(x.ist1));
    r.set(QStringLiteral("ist"), QString::fromLatin1(x.ist));
    r.set(QStringLiteral("rasdd1"), QString::fromLatin1(x.rasdd1));
    r.set(QStringLiteral("prd"), QString::fromLatin1(x.prd));
    r.set(QStringLiteral("prk"), QString::fromLatin1(x.prk));
    r.set(QStringLiteral("nrs"), QString::fromLatin1(x.nrs));
    r.set(QStringLiteral("nomb"), QString::fromLatin1(x.nomb));
    r.set(QStringLiteral("chet"), QStringLiteral("03231643706100006600"));
    r.set(QStringLiteral("nbank"), QStringLiteral("001"));
    r.setDeleted(x.deleted);
    td->append(r);
  }
  // Each row is vo, ved, bk, ndnk and the balance in hundredths; the first four share a type, so a
  // swapped pair still compiles.
  void kg00(std::initializer_list<std::tuple<const char*, const char*, const char*, const char*, int64_t>> rows) {
    auto t = DbfTable::create(dir.file("ispol/kg00.dbf"),
                              {DbfField::C("vo", 1), DbfField::C("ved", 3), DbfField::C("bk", 28), DbfField::C("ndnk", 14),
                               DbfField::N("ost0", 16, 2), DbfField::C("nbank", 3), DbfField::C("chet", 20),
                               DbfField::N("ost1", 16, 2)});
    for (const auto& [vo, ved, bk, ndnk, kop] : rows) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("vo"), QString::fromLatin1(vo));
      r.set(QStringLiteral("ved"), QString::fromLatin1(ved));
      r.set(QStringLiteral("bk"), QString::fromUtf8(bk));
      r.set(QStringLiteral("ndnk"), QString::fromUtf8(ndnk));
      r.set(QStringLiteral("ost0"), Decimal::fromInt(kop, 2));
      // The same chet and nbank as add() writes, which keeps balances and postings under one bank
      // account.
      r.set(QStringLiteral("chet"), QStringLiteral("03231643706100006600"));
      r.set(QStringLiteral("nbank"), QStringLiteral("001"));
      t->append(r);
    }
  }
  // Lets go of td01; add() would dereference a null pointer afterwards.
  void close() { td.reset(); }
  QString kg03() const { return dir.file("ispol/kg03.dbf"); }

  // Declared before td, hence destroyed after it: the table is closed before the folder object
  // goes. In the same way ui outlives scope, which refers to it.
  test::TempDir dir;
  std::unique_ptr<DbfTable> td;
  Params p;
  ui::ScriptedInteraction ui;
  ui::ScopedInteraction scope{ui};
};

// Gives the first match or null. The pointer is into rows and lasts only while that vector is
// unchanged; ndnk is passed without outer blanks, since only the row's side is trimmed.
inline const Row* find(const std::vector<Row>& rows, const QString& ved, const QString& bkStart, const QString& ndnk) {
  for (const Row& r : rows)
    if (r.ved == ved && r.bk.startsWith(bkStart) && r.ndnk.trimmed() == ndnk) return &r;
  return nullptr;
}

inline QByteArray bytes(const QString& path) {
  QFile f(path);
  // A file that can't be opened gives the same empty array as an empty file, so comparing two
  // results doesn't prove that the files exist.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline const char* const kRevenue = "18210102010011000110";

// January to March; the ledger of March.
inline void threeMonths(Fixture& f) {
  // January and February come to 1250.50 before the ledger's month begins; March adds 10.01 and
  // 0.07, that is 10.08.
  f.add({"2024-01-15", "1205110001", "1210020001", 100000, kRevenue});
  f.add({"2024-02-10", "1205110001", "1210020001", 25050, kRevenue});
  f.add({"2024-03-05", "1205110001", "1210020001", 1001, kRevenue});
  // Dated on p.kdr itself, the edge of the period.
  f.add({"2024-03-31", "1205110001", "1210020001", 7, kRevenue});
  f.add({"2024-03-20", "1401100001", "1304050001", 50000, "", "0104", "0110100010", "244", "226", "802"});
  // The opening 5000.00 has the key of the revenue postings: kRevenue split into 182 and the
  // remaining digits, with the debit account spaced out.
  f.kg00({{"1", "182", "1 01 02010 01 1000 110", "1 205 11 000 1", 500000}});
}

}  // namespace orve::books::ledger
