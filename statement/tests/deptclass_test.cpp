// Classifier rows brought from the budget department's database into the local classifiers.
#include "statement/deptclass.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dbf/journal.h"
#include "platform/testsupport/testsupport.h"
#include "refdata/classifiers.h"
#include "statement/paydocs.h"

namespace orve::statement {
namespace {

using deptclass::Context;
using deptclass::Row;
using Fields = std::map<QString, Value>;

QString u(const char* s) { return QString::fromUtf8(s); }

class DeptClass : public ::testing::Test {
 protected:
  test::TempDir tmp;
  QString dept, db;
  Context c;

  void SetUp() override {
    dept = tmp.file("dept");
    db = tmp.file("db");
    QDir().mkpath(dept);
    QDir().mkpath(db);
    c.departmentReal = dept;
    c.localTable = [this](const QString& t) { return db + "/" + t + ".dbf"; };
    c.rchet = "40204810000000000001";
    c.rnbank = "001";
    c.grim = u("Финансовое управление");
    c.grinn = "7700000001";
  }
  // A local classifier in its own layout; rows given with "*" in "del" are marked deleted.
  void local(const char* table, const std::vector<Fields>& rows) {
    const QString p = db + "/" + table + ".dbf";
    paydocs::layTable(p, refdata::findClassifier(table)->fields, {});
    auto t = DbfTable::open(p, OpenMode::Exclusive);
    for (Fields f : rows) {
      const bool del = f.erase("del") > 0;
      DbfRecord r = t->blank();
      for (const auto& [k, v] : f) r.set(k, v);
      r.setDeleted(del);
      t->append(r);
    }
  }
  // A department file in a layout of its own (the department's widths differ).
  void department(const char* file, const std::vector<DbfField>& fields, const std::vector<Fields>& rows) {
    paydocs::layTable(dept + "/" + file, fields, rows);
  }
  // Each row of a local classifier: "*" for a deleted one, then the fields asked, trimmed, by "|".
  QStringList rows(const char* table, std::initializer_list<const char*> fields) {
    QStringList out;
    auto t = DbfTable::open(db + "/" + table + ".dbf");
    t->scan([&](const DbfRecord& r) {
      QStringList parts;
      for (const char* f : fields) parts << r.get(QString::fromLatin1(f)).text().trimmed();
      out << (r.deleted() ? "*" : "") + parts.join('|');
      return true;
    });
    return out;
  }
  static Row expenseRow() {
    return {{"rk", "901"}, {"rasdr", "0104"}, {"cst", "0100000000"}, {"cstv", "244"}, {"pvid", "00001"},
            {"st", "226"}, {"rasd", "901 0104..."}, {"rasddr", "90120202999040000151"}, {"dkdr", "A1"},
            {"nrs", "40702810000000000009"}, {"nomb", "002"}, {"lich", "03901000001"}, {"blich", "001"}};
  }
  void copyBoth() { deptclass::copy(deptclass::collect({expenseRow()}, c), c); }
};

// Add only leaves a live code as it was and recalls a deleted one; add and overwrite replaces both.
TEST_F(DeptClass, ModesDecideOverLiveAndDeletedRows) {
  for (const bool addOnly : {true, false}) {
    SCOPED_TRACE(addOnly);
    local("tsp13", {{{"cstv", "244"}, {"im", u("старое")}}, {{"cstv", "111"}, {"im", u("удалённое")}, {"del", 1}}});
    department("tsp13.dbf", {DbfField::C("cstv", 3), DbfField::C("im", 100)},
               {{{"cstv", "244"}, {"im", u("новое")}}, {{"cstv", "111"}, {"im", u("из отдела")}}, {{"cstv", "999"}, {"im", "x"}}});
    c.addOnly = addOnly;
    Row r = expenseRow();
    Row other = r;
    other["cstv"] = "111";
    const auto got = deptclass::copy(deptclass::collect({r, other}, c), c);
    EXPECT_TRUE(got.busy.isEmpty());
    EXPECT_EQ(rows("tsp13", {"cstv", "im"}),
              (QStringList{addOnly ? u("244|старое") : u("244|новое"), u("111|из отдела")}));  // 999 is not used
  }
}

// Revenue codes are only added or recalled; expense codes take the department's fields only
// when the department's lines carry an additional classification.
TEST_F(DeptClass, RevenueCodesNeverOverwrittenExpenseCodesByTheLinesFlag) {
  for (const bool flag : {false, true}) {
    SCOPED_TRACE(flag);
    local("tsp2n", {{{"rasd", "90120202999040000151"}, {"dkd", "A1"}, {"kim", "01"}, {"im", u("своё")}}});
    department("tsp2n.dbf", {DbfField::C("rasd", 20), DbfField::C("dkd", 20), DbfField::C("im", 60)},
               {{{"rasd", "90120202999040000151"}, {"dkd", "A1"}, {"im", u("отдела")}}});
    local("borgkod", {{{"rk", "901"}, {"rasd", "0104"}, {"cst", "0100000000"}, {"cstv", "244"}, {"pvid", "00001"},
                       {"im", u("своё")}, {"del", 1}}});
    department("borgkod.dbf",
               {DbfField::C("rk", 3), DbfField::C("rasd", 4), DbfField::C("cst", 10), DbfField::C("cstv", 3),
                DbfField::C("pvid", 9), DbfField::C("im", 60), DbfField::C("dkd", 20)},
               {{{"rk", "901"}, {"rasd", "0104"}, {"cst", "0100000000"}, {"cstv", "244"}, {"pvid", "00001 доп"},
                 {"im", u("отдела")}, {"dkd", "A1"}}});
    c.addOnly = false;
    c.linesCarryClassification = flag;
    copyBoth();
    EXPECT_EQ(rows("tsp2n", {"rasd", "kim", "im"}), QStringList{u("90120202999040000151|01|своё")});
    EXPECT_EQ(rows("borgkod", {"rk", "im", "dkd"}), QStringList{flag ? u("901|отдела|A1") : u("901|своё|")});
  }
}

// Every bank comes; a detailed KOSGU arrives cut once; sub-kinds without the lines' classification
// arrive as codes; counterparties by account and personal account, with the statement's own one.
TEST_F(DeptClass, WhatEachClassifierReceives) {
  local("bspbank", {{{"nomb", "001"}, {"imbank", u("свой")}}});
  department("Bspbank.dbf", {DbfField::C("nomb", 3), DbfField::C("imbank", 45)},
             {{{"nomb", "001"}, {"imbank", u("отдела")}}, {{"nomb", "007"}, {"imbank", u("другой")}}});
  local("tsp14", {});
  department("tsp14.dbf", {DbfField::C("st", 6), DbfField::C("im", 40)},
             {{{"st", "226.1"}, {"im", u("первый")}}, {{"st", "226.2"}, {"im", u("второй")}}, {{"st", "227.1"}, {"im", "x"}}});
  local("tsp16", {});
  department("tsp16.dbf", {DbfField::C("pvid", 5), DbfField::C("im", 40)}, {{{"pvid", "00001"}, {"im", u("имя")}}});
  local("bsporg1", {});
  department("Bsporg1.dbf", {DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("korg", 40), DbfField::C("rk", 3)},
             {{{"nrs", "40702810000000000009"}, {"nomb", "002"}, {"korg", u("Школа")}, {"rk", "901"}}});
  department("Bspl.dbf", {DbfField::C("lich", 20), DbfField::C("nomb", 3), DbfField::C("org", 60), DbfField::C("korg", 40), DbfField::C("inn", 12)},
             {{{"lich", "03901000001"}, {"nomb", "009"}, {"org", u("Школа №1")}, {"korg", u("Шк1")}, {"inn", "123"}}});
  c.kosguLength = 3;
  copyBoth();
  EXPECT_EQ(rows("bspbank", {"nomb", "imbank"}), (QStringList{u("001|свой"), u("007|другой")}));
  EXPECT_EQ(rows("tsp14", {"st", "im"}), QStringList{u("226|первый")});
  EXPECT_EQ(rows("tsp16", {"pvid", "im"}), QStringList{"00001|"});
  // Added only: the new counterparties come without short name and administrator.
  EXPECT_EQ(rows("bsporg1", {"nrs", "nomb", "korg", "rk", "org", "inn"}),
            (QStringList{"40702810000000000009|002||||", u("03901000001|001|||Школа №1|123"),
                         u("40204810000000000001|001|||Финансовое управление|7700000001")}));
  // Overwriting, the statement's own account takes the organisation again, short name blank.
  c.addOnly = false;
  c.grim = u("Управление");
  copyBoth();
  EXPECT_EQ(rows("bsporg1", {"nrs", "korg", "org"}),
            (QStringList{u("40702810000000000009|Школа|"), u("03901000001|Шк1|Школа №1"), u("40204810000000000001||Управление")}));
}

// A missing department file leaves its classifier as it is; the others are still completed. A
// department folder that is the database's own brings nothing.
TEST_F(DeptClass, MissingDepartmentFileSkipsItsClassifier) {
  local("tsp12", {});
  local("tsp1n", {});
  department("tsp1n.dbf", {DbfField::C("rasd", 4), DbfField::C("im", 40)}, {{{"rasd", "0104"}, {"im", u("раздел")}}});
  copyBoth();
  EXPECT_TRUE(rows("tsp12", {"cst"}).isEmpty());
  EXPECT_EQ(rows("tsp1n", {"rasd", "im"}), QStringList{u("0104|раздел")});
  c.departmentReal = db;
  c.addOnly = false;
  EXPECT_TRUE(deptclass::collect({expenseRow()}, c).sets.size() == 1);  // only the sub-kinds, as codes
}

// A department value that a local field cannot hold leaves that classifier as it was and is
// reported; the next classifiers are still completed.
TEST_F(DeptClass, AValueTheLocalFieldCannotHoldLeavesItsClassifier) {
  local("tsp2n", {});
  department("tsp2n.dbf", {DbfField::C("rasd", 20), DbfField::C("dkd", 20), DbfField::N("ost0", 20, 2)},
             {{{"rasd", "90120202999040000151"}, {"dkd", "A1"}, {"ost0", Value(*Decimal::parse(QStringLiteral("10000000000000000.00")))}}});
  local("tsp13", {});
  department("tsp13.dbf", {DbfField::C("cstv", 3)}, {{{"cstv", "244"}}});
  const auto got = deptclass::copy(deptclass::collect({expenseRow()}, c), c);
  EXPECT_EQ(got.failed.size(), 1);
  EXPECT_TRUE(rows("tsp2n", {"rasd"}).isEmpty());
  EXPECT_EQ(rows("tsp13", {"cstv"}), QStringList{"244"});
}

// Two workstations bringing the same codes at once file each once; a classifier another
// workstation holds is named and left as it is.
TEST_F(DeptClass, TwoWorkstationsFileACodeOnceAHeldClassifierIsNamed) {
  local("tsp13", {});
  std::vector<Fields> kinds;
  for (int i = 0; i < 300; ++i) kinds.push_back({{"cstv", QString::number(100 + i)}, {"im", "n"}});
  department("tsp13.dbf", {DbfField::C("cstv", 3), DbfField::C("im", 40)}, kinds);
  std::vector<Row> used;
  for (int i = 0; i < 300; ++i) used.push_back({{"cstv", QString::number(100 + i)}});
  ASSERT_TRUE(test::inProcesses(4, [&] {
    for (int tries = 0;; ++tries) {
      const auto got = deptclass::copy(deptclass::collect(used, c), c);
      if (got.busy.isEmpty() || tries > 50) return;
      usleep(20000);
    }
  }));
  QStringList all = rows("tsp13", {"cstv"});
  EXPECT_EQ(all.size(), 300);
  all.removeDuplicates();
  EXPECT_EQ(all.size(), 300);

  local("tsp13", {});
  const QByteArray before = test::readFile(db + "/tsp13.dbf");
  test::HeldElsewhere held([&] {
    static auto t = DbfTable::open(db + "/tsp13.dbf", OpenMode::Exclusive);
  });
  const auto got = deptclass::copy(deptclass::collect(used, c), c);
  EXPECT_EQ(got.busy, QStringList{"tsp13"});
  EXPECT_EQ(test::readFile(db + "/tsp13.dbf"), before);
  EXPECT_TRUE(deptclass::busyMessage(got.busy).contains(u("tsp13 занят на другой станции")));
}

// A copy killed half-way leaves the classifier as it was once the folder is recovered.
TEST_F(DeptClass, AKilledCopyLeavesTheClassifierWhole) {
  std::vector<Fields> kinds;
  std::vector<Row> used;
  for (int i = 0; i < 900; ++i) {
    kinds.push_back({{"cstv", QString::number(100 + i)}, {"im", "n"}});
    used.push_back({{"cstv", QString::number(100 + i)}});
  }
  department("tsp13.dbf", {DbfField::C("cstv", 3), DbfField::C("im", 40)}, kinds);
  c.addOnly = false;
  int recovered = 0;
  for (int round = 0; round < 6; ++round) {
    local("tsp13", {{{"cstv", "100"}, {"im", u("было")}}});
    const auto candidates = deptclass::collect(used, c);
    const pid_t pid = fork();
    if (pid == 0) {
      deptclass::copy(candidates, c);
      _exit(0);
    }
    test::killInsideTransaction(pid, db, round);
    recovered += Transactions::recoverFolder(db);
    const QStringList got = rows("tsp13", {"cstv", "im"});
    if (got.size() == 1) {
      EXPECT_EQ(got, QStringList{u("100|было")});
    } else {
      EXPECT_EQ(got.size(), 900);
      EXPECT_EQ(got[0], "100|n");
    }
  }
  EXPECT_GT(recovered, 0);
}

}  // namespace
}  // namespace orve::statement
