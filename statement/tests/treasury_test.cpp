// Treasury and department registers written into the statement's working copy.
#include "statement/treasury.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/dbf/journal.h"
#include "platform/testsupport/testsupport.h"
#include "statement/paydocs.h"
#include "statement/posting.h"

namespace orve::statement {
namespace {

using treasury::Input;
using treasury::Result;
using Fields = std::map<QString, Value>;

QString u(const char* s) { return QString::fromUtf8(s); }
Value money(const char* s) { return Value(*Decimal::parse(QString::fromLatin1(s))); }
const QDate kDate(2024, 3, 15);
const char* kChet = "40204810000000000001";
const char* kBank = "001";
// Revenue codes: analytic 120 of a "д" correspondence; 110 has two; 244 is an expense analytic.
const char* kRevenue = "18210102010011000120";
const char* kTwice = "18210102010011000110";
const char* kExpense = "90101040100000000244";

std::vector<DbfField> registerFields() {
  return {DbfField::C("idp", 6),    DbfField::C("ndp", 6),   DbfField::D("ddp"),        DbfField::C("kod", 35),
          DbfField::N("sumpl", 16, 2), DbfField::C("rasd", 1), DbfField::C("inn", 12),  DbfField::C("kpp", 15),
          DbfField::C("nrs", 20),   DbfField::C("k_name", 100), DbfField::C("tipsr", 21), DbfField::C("kodc", 22),
          DbfField::C("pri", 254)};
}

class Treasury : public ::testing::Test {
 protected:
  test::TempDir tmp;
  QString db;
  std::vector<Fields> lines, stored, tsp4, tsp15, bsporg1, tsp2n, sdopkod;
  std::vector<DbfField> qFields = registerFields();
  std::vector<QString> asked, messages;
  std::map<QString, std::vector<QString>> lists;  // choice lists shown, by work table
  std::map<QString, std::vector<int>> marks;      // rows marked "1" in them (0-based)
  std::vector<bool> answers;
  Input in;

  void SetUp() override {
    db = tmp.file("db");
    QDir().mkpath(db);
    in.td01Real = db + "/td01.dbf";
    in.tsp4Real = db + "/tsp4.dbf";
    in.opinfReal = db + "/opinf.dbf";
    in.qVipisReal = db + "/q_vipis.dbf";
    in.kind = u("Д");
    in.localTable = [this](const QString& name) { return db + "/" + name + ".dbf"; };
    in.ask = [this](const QString& q) {
      asked.push_back(q);
      const bool a = answers.empty() ? false : answers.front();
      if (!answers.empty()) answers.erase(answers.begin());
      return a;
    };
    in.choose = [this](const treasury::Choice& c) {
      const QString name = QFileInfo(c.workTable).baseName();
      messages.push_back(c.message);
      auto t = DbfTable::open(c.workTable, OpenMode::Exclusive);
      std::vector<QString>& shown = lists[name];
      t->scan([&](const DbfRecord& r) {
        shown.push_back(r.get("rasd").text().trimmed() + "|" + rtrim(r.get("dkd").text()) +
                        (c.kinds ? "|" + r.get("kim").text().trimmed() : QString()));
        return true;
      });
      for (int i : marks[name]) {
        DbfRecord r = t->read(static_cast<uint32_t>(i + 1));
        r.set("vybor", Value(QStringLiteral("1")));
        t->write(r);
      }
    };
    in.settings.rdv = kDate;
    in.settings.rchet = kChet;
    in.settings.rnbank = kBank;
    in.settings.rnord = "7";
    tsp4 = {{{"nd", "140120221"}, {"prd", "1"}, {"nk", "110000120"}, {"prk", "1"}, {"vo", u("д")}},
            {{"nd", "140120211"}, {"prd", "1"}, {"nk", "110000110"}, {"prk", "1"}, {"vo", u("д")}},
            {{"nd", "140120212"}, {"prd", "1"}, {"nk", "110000110"}, {"prk", "1"}, {"vo", u("д")}},
            {{"nd", "140120244"}, {"prd", "2"}, {"nk", "130405000"}, {"prk", "3"}}};
    bsporg1 = {{{"nrs", "40702810000000000009"}, {"nomb", "005"}}, {{"nrs", kChet}, {"nomb", "042"}}};
  }
  Fields line(const char* ndp, const char* kod, const char* sum) {
    return {{"idp", ndp}, {"ndp", ndp}, {"ddp", QDate(2024, 3, 14)}, {"kod", kod}, {"sumpl", money(sum)},
            {"rasd", u("Д")}, {"nrs", "40101810000000000001"}};
  }
  Fields storedRow(const char* zv, const char* sum) {
    return {{"dv", kDate}, {"chet", kChet}, {"nbank", kBank}, {"z_v", u(zv)}, {"sumst", money(sum)}, {"nd", "140120221"}};
  }
  Result run() {
    paydocs::layTable(in.qVipisReal, qFields, lines);
    paydocs::layTable(in.td01Real, td01Fields(), stored);
    paydocs::layTable(in.tsp4Real,
                      {DbfField::C("nd", 10), DbfField::C("prd", 1), DbfField::C("nk", 10), DbfField::C("prk", 1),
                       DbfField::C("vo", 20), DbfField::C("nd1", 10)},
                      tsp4);
    paydocs::layTable(db + "/tsp2n.dbf",
                      {DbfField::C("rasd", 20), DbfField::C("dkd", 50), DbfField::C("kim", 30), DbfField::C("im", 254),
                       DbfField::C("kosgu", 3), DbfField::C("nrs_", 20)},
                      tsp2n);
    paydocs::layTable(db + "/sdopkod.dbf", {DbfField::C("dopkod", 10), DbfField::C("rasdd", 20), DbfField::C("dkd", 50)},
                      sdopkod);
    paydocs::layTable(db + "/tsp15.dbf", {DbfField::C("ist", 20)}, tsp15);
    paydocs::layTable(db + "/bsporg1.dbf", {DbfField::C("nrs", 20), DbfField::C("nomb", 9)}, bsporg1);
    return treasury::run(in);
  }
  std::unique_ptr<DbfTable> opened;
  std::vector<DbfRecord> copy() {
    std::vector<DbfRecord> out;
    opened = DbfTable::open(in.opinfReal);
    opened->scan([&](const DbfRecord& r) {
      if (!r.deleted()) out.push_back(r);
      return true;
    });
    return out;
  }
  static QString f(const DbfRecord& r, const char* name) { return r.get(QString::fromLatin1(name)).text().trimmed(); }
};

TEST_F(Treasury, RefusesWithoutAccountOrDate) {
  in.settings.rchet.clear();
  EXPECT_EQ(run().refusal, u("Не выбран бюджетный счёт"));
  in.settings.rchet = kChet;
  in.settings.rdv = QDate();
  EXPECT_EQ(run().refusal, u("Не выбрана дата выписки"));
  EXPECT_FALSE(QFileInfo::exists(in.opinfReal));
}

// The questions about earlier revenue rows, and what each answer leaves in the working copy.
TEST_F(Treasury, EarlierRowsReplacedKeptOrLeft) {
  stored = {storedRow("Д", "5"), storedRow("Д", "0"), storedRow("Д", "-2"), storedRow("Р", "3"), storedRow("3", "4")};
  stored.back()["ist"] = "01050201050000510";
  stored.back()["ist1"] = "01050201050000610";  // a source code on both sides: re-marked
  lines = {line("1", kRevenue, "100")};
  struct Case {
    std::vector<bool> answers;
    size_t questions;
    std::vector<const char*> marks;  // z_v of the working copy's rows in order
  } cases[] = {
      {{true}, 1, {"Д", "Д", "Р", "И", "Д"}},
      {{false, true}, 2, {"Д", "Д", "Д", "Р", "И", "Д"}},
      {{false, false}, 2, {"Д", "Д", "Д", "Р", "И"}},
  };
  for (const Case& c : cases) {
    asked.clear();
    answers = c.answers;
    const Result r = run();
    ASSERT_EQ(asked.size(), c.questions);
    EXPECT_EQ(asked[0], u("Есть оперативная информация по доходам на бюджетном счёте 40204810000000000001 001 за "
                          "15/03/2024 дату. Перезаписать?"));
    if (c.questions > 1) {
      EXPECT_EQ(asked[1], u("Добавить документ к уже существующей выписке по доходам на бюджетном счёте "
                            "40204810000000000001 001 за 15/03/2024 дату. Добавить?"));
    }
    EXPECT_EQ(r.declined, (c.answers == std::vector<bool>{false, false}));
    std::vector<QString> marks;
    for (const DbfRecord& row : copy()) marks.push_back(f(row, "z_v"));
    std::vector<QString> want;
    for (const char* m : c.marks) want.push_back(u(m));
    EXPECT_EQ(marks, want);
  }
  // Without earlier rows of the kind nothing is asked.
  stored = {storedRow("Р", "3")};
  asked.clear();
  EXPECT_EQ(run().counted, 1);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(treasury::kindWord(u("К")), u("ассигнованиям"));
  EXPECT_EQ(treasury::kindWord(u("И")), u("источникам финансирования"));
}

TEST_F(Treasury, ClassingOfRows) {
  std::vector<treasury::Corr> corrs = {{"140120244", "2", "130405000", "3", "", ""},
                                       {"140120221", "1", "130405510", "3", "", ""},
                                       {"130405610", "3", "140120221", "1", "", ""}};
  const QSet<QString> sources = {QStringLiteral("01050201050000510")};
  const QSet<QString> revenue = {QStringLiteral("1010201001") + QStringLiteral("110")};
  struct Case {
    const char* kind;
    const char* kod;
    const char* want;
  } cases[] = {
      {"Д", kExpense, "Р"},                        // an expense analytic
      {"Д", "00001050201050000510", "3"},          // a source analytic with a known source code
      {"Д", "00001059999050000510", "Р"},          // a source analytic without one
      {"Д", "00001050201050000610", "Р"},          // a debit-side source analytic, no source code
      {"Д", kRevenue, "Д"},                        // nothing applies
      {"Р", "00001050201050000610", "Р"},          // source analytic, no source code
      {"Р", "00001050201050000510", "3"},
      {"Р", "18210102010011000110", "Д"},          // found among the revenue codes
      {"И", kExpense, "И"},                        // no classing for sources
  };
  for (const Case& c : cases) {
    std::vector<treasury::Line> lines(1);
    lines[0].kod = QString::fromLatin1(c.kod);
    lines[0].rasd = u(c.kind);
    lines[0].kodc = QStringLiteral("(12)");
    treasury::classify(lines, u(c.kind), corrs, sources, revenue);
    EXPECT_EQ(lines[0].rasd, u(c.want)) << c.kind << " " << c.kod;
    EXPECT_EQ(lines[0].kodc, QStringLiteral("12"));
  }
  // Without a "3" credit kind the source analytics take no part in a revenue register.
  std::vector<treasury::Line> lines(1);
  lines[0].kod = QStringLiteral("00001059999050000510");
  lines[0].rasd = u("Д");
  treasury::classify(lines, u("Д"), {{"130405510", "3", "140120221", "1", "", ""}}, sources, revenue);
  EXPECT_EQ(lines[0].rasd, u("Д"));
}

// The postings of a revenue register: direct, reversal and expense rows, one per matching
// correspondence.
TEST_F(Treasury, RevenueRows) {
  in.settings.us510 = "01050201050000510";
  in.settings.us610 = "01050201050000610";
  Fields reversal = line("2(-)", kRevenue, "-30");
  Fields expense = line("3", kExpense, "40");
  Fields expenseReversal = line("4(-)", kExpense, "50");
  Fields zero = line("5", kRevenue, "0");
  Fields unmatched = line("6", "18210102010011000999", "7");
  lines = {line("1", kRevenue, "100"), reversal, expense, expenseReversal, zero, line("7", kTwice, "1.01"), unmatched};
  const Result r = run();
  EXPECT_EQ(r.counted, 4);  // register rows, not postings
  const auto rows = copy();
  struct Want {
    const char* zv;
    const char* sumst;
    const char* nd0;
    const char* nd;
    const char* nk;
    const char* rasdd;
    const char* rasdd1;
    const char* ist;
    const char* ist1;
  } want[] = {
      {"Д", "100", "1", "140120221", "110000120", "", kRevenue, "01050201050000510", ""},
      {"Д", "-30", "2", "", "", kRevenue, "", "", "01050201050000610"},  // its debit 7-9 is no "д" analytic
      {"Д", "1.01", "7", "140120211", "110000110", "", kTwice, "01050201050000510", ""},
      {"Д", "1.01", "7", "140120212", "110000110", "", kTwice, "01050201050000510", ""},
      {"Д", "7", "6", "", "", "", "18210102010011000999", "01050201050000510", ""},
      {"Р", "-40", "3", "140120244", "130405000", "", "", "", "01050201050000610"},
  };
  ASSERT_EQ(rows.size(), std::size(want));
  for (size_t i = 0; i < rows.size(); ++i) {
    const DbfRecord& o = rows[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(f(o, "z_v"), u(want[i].zv));
    EXPECT_EQ(o.get("sumst").number(), *Decimal::parse(QString::fromLatin1(want[i].sumst)));
    EXPECT_EQ(f(o, "nd0"), want[i].nd0);
    EXPECT_EQ(f(o, "nd"), want[i].nd);
    EXPECT_EQ(f(o, "nk"), want[i].nk);
    EXPECT_EQ(f(o, "rasdd"), want[i].rasdd);
    EXPECT_EQ(f(o, "rasdd1"), want[i].rasdd1);
    EXPECT_EQ(f(o, "ist"), want[i].ist);
    EXPECT_EQ(f(o, "ist1"), want[i].ist1);
    EXPECT_EQ(o.get("dv").date(), kDate);
    EXPECT_EQ(f(o, "chet"), kChet);
    EXPECT_EQ(f(o, "nbank"), kBank);
    EXPECT_EQ(f(o, "nord"), "7");
    EXPECT_EQ(o.get("edizm").number(), Decimal::fromInt(1));
    EXPECT_EQ(f(o, "nrs"), kChet);
    EXPECT_EQ(f(o, "nomb"), "042");  // the bank of the account's organisation
    EXPECT_EQ(o.get("dd0").date(), kDate);
  }
  // The expense row's code parts and the derived code.
  EXPECT_EQ(f(rows.back(), "rk"), "901");
  EXPECT_EQ(f(rows.back(), "rasdr"), "0104");
  EXPECT_EQ(f(rows.back(), "cst"), "0100000000");
  EXPECT_EQ(f(rows.back(), "cstv"), "244");
  EXPECT_EQ(f(rows.back(), "rasd"), kExpense);
}

// A register whose rows carry a purpose and a counterparty: the direct rows keep the document's
// own number, date, purpose and counterparty account.
TEST_F(Treasury, AnnotatedRegister) {
  Fields annotated = line("1", kRevenue, "100");
  annotated["idp"] = "77";
  annotated["pri"] = u("Налог на доходы");
  annotated["k_name"] = u("ООО Ромашка");
  Fields reversal = line("2(-)", kRevenue, "-3");
  reversal["idp"] = "2(-)";
  lines = {annotated, reversal};
  run();
  const auto rows = copy();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(f(rows[0], "nd0"), "1");
  EXPECT_EQ(rows[0].get("dd0").date(), QDate(2024, 3, 14));
  EXPECT_EQ(f(rows[0], "pri"), u("Налог на доходы"));
  EXPECT_EQ(f(rows[0], "nrs"), "40101810000000000001");
  EXPECT_EQ(f(rows[0], "nomb"), "");
  EXPECT_EQ(f(rows[1], "nd0"), "2");  // "(-)" taken out of the number
  EXPECT_EQ(f(rows[1], "nrs"), kChet);
  EXPECT_EQ(f(rows[1], "pri"), "");
}

// A generated register: the built rows sum to the direct and reversal amounts less the expense
// amounts, in whole kopecks.
TEST_F(Treasury, GeneratedRegisterSumsExactly) {
  std::mt19937 gen(7);
  std::uniform_int_distribution<long long> kop(-500000, 5000000);
  std::uniform_int_distribution<int> kind(0, 3);
  long long want = 0;
  const char* codes[] = {kRevenue, kRevenue, kExpense, "18210102010011000999"};
  tsp4.erase(tsp4.begin() + 1, tsp4.begin() + 3);  // one correspondence per analytic
  for (int i = 0; i < 2000; ++i) {
    const long long k = kop(gen);
    const int c = kind(gen);
    const bool reversal = c == 1;
    Fields l = line(reversal ? "9(-)" : "9", codes[c], "0");
    l["sumpl"] = Value(Decimal::fromInt(k, 2));
    lines.push_back(l);
    want += codes[c] == kExpense ? -k : k;
  }
  run();
  Decimal total;
  for (const DbfRecord& r : copy()) total = total + r.get("sumst").number();
  EXPECT_EQ(total, Decimal::fromInt(want, 2));
}

TEST_F(Treasury, SourcesRegister) {
  in.kind = u("И");
  Fields a = line("1", "00001050201050000510", "12.5");
  a["rasd"] = u("И");
  Fields zero = line("2", "00001050201050000610", "0");
  zero["rasd"] = u("И");
  lines = {a, zero};
  const Result r = run();
  EXPECT_EQ(r.counted, 2);
  const auto rows = copy();
  ASSERT_EQ(rows.size(), 2u);
  for (const DbfRecord& o : rows) {
    EXPECT_EQ(f(o, "z_v"), u("И"));
    EXPECT_EQ(f(o, "nd"), "130305831");
    EXPECT_EQ(f(o, "prd"), "1");
    EXPECT_EQ(f(o, "nk"), "130404131");
    EXPECT_EQ(f(o, "prk"), "1");
    EXPECT_EQ(f(o, "rasdd"), f(o, "rasdd1"));
    EXPECT_EQ(f(o, "nrs"), "40101810000000000001");
    EXPECT_EQ(f(o, "nomb"), "");
  }
  EXPECT_EQ(f(rows[1], "rasdd"), "00001050201050000610");
  EXPECT_TRUE(rows[1].get("sumst").number().isZero());
  // The pair of accounts is in the correspondences once, however often the register comes.
  auto pairs = [&] {
    int n = 0;
    auto t = DbfTable::open(in.tsp4Real);
    for (const treasury::Corr& c : treasury::correspondences(*t))
      n += c.nd == "130305831" && c.nk == "130404131" && c.prd == "1" && c.prk == "1";
    return n;
  };
  EXPECT_EQ(pairs(), 1);
  treasury::run(in);
  EXPECT_EQ(pairs(), 1);
}

// Workstations adding the same correspondence at once leave it once; one killed while adding
// leaves the classifier whole.
TEST_F(Treasury, CorrespondenceAddedOnceBySeveralWorkstations) {
  run();
  const std::vector<treasury::Corr> wanted = {{"130305831", "1", "130404131", "1", "", ""},
                                              {"130305832", "1", "130404132", "1", "", ""}};
  ASSERT_TRUE(test::inProcesses(4, [&] {
    for (int tries = 0;; ++tries) {
      try {
        auto t = DbfTable::open(in.tsp4Real, OpenMode::Shared);
        treasury::addCorrespondences(*t, wanted);
        return;
      } catch (const FileInUse&) {
        if (tries > 100) throw;
        usleep(10000);
      }
    }
  }));
  auto count = [&] {
    auto t = DbfTable::open(in.tsp4Real);
    return treasury::correspondences(*t).size();
  };
  EXPECT_EQ(count(), tsp4.size() + 2);
  std::vector<treasury::Corr> many;
  for (int i = 0; i < 300; ++i) many.push_back({QString::number(140000000 + i), "1", "130404131", "1", "", ""});
  int recovered = 0;
  for (int round = 0; round < 10; ++round) {
    paydocs::layTable(in.tsp4Real,
                      {DbfField::C("nd", 10), DbfField::C("prd", 1), DbfField::C("nk", 10), DbfField::C("prk", 1),
                       DbfField::C("vo", 20), DbfField::C("nd1", 10)},
                      tsp4);
    const pid_t pid = fork();
    if (pid == 0) {
      auto t = DbfTable::open(in.tsp4Real, OpenMode::Shared);
      treasury::addCorrespondences(*t, many);
      _exit(0);
    }
    test::killInsideTransaction(pid, db, round % 3);
    recovered += Transactions::recoverFolder(db);
    const size_t n = count();
    EXPECT_TRUE(n == tsp4.size() || n == tsp4.size() + many.size()) << n;
  }
  EXPECT_GT(recovered, 0);
}

// A table that cannot be read stops the import with an error naming it; the working copy
// left before stays as it was.
TEST_F(Treasury, AnUnreadableTableIsNamedAndTheCopyKept) {
  lines = {line("1", kRevenue, "100")};
  run();
  QFile c(in.opinfReal);
  ASSERT_TRUE(c.open(QIODevice::ReadOnly));
  const QByteArray before = c.readAll();
  c.close();
  paydocs::layTable(in.qVipisReal, registerFields(), lines);
  QFile bad(in.tsp4Real);
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
  bad.write("not a table");
  bad.close();
  try {
    treasury::run(in);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_TRUE(e.text().contains(QStringLiteral("tsp4"), Qt::CaseInsensitive)) << e.text().toStdString();
  }
  ASSERT_TRUE(c.open(QIODevice::ReadOnly));
  EXPECT_EQ(c.readAll(), before);
  c.close();

  // The revenue classifier held by another workstation when a new code is to go in.
  lines = {line("1", "18210102010011000990", "100")};
  run();
  ASSERT_TRUE(c.open(QIODevice::ReadOnly));
  const QByteArray second = c.readAll();
  c.close();
  const QByteArray classifier = test::readFile(db + "/tsp2n.dbf");
  paydocs::layTable(in.qVipisReal, registerFields(), {line("2", "18210102010011000980", "5")});
  test::HeldElsewhere held([&] { static auto t = DbfTable::open(db + "/tsp2n.dbf", OpenMode::Exclusive); });
  try {
    treasury::run(in);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_TRUE(e.text().contains(QStringLiteral("tsp2n"), Qt::CaseInsensitive)) << e.text().toStdString();
  }
  EXPECT_EQ(test::readFile(in.opinfReal), second);
  EXPECT_EQ(test::readFile(db + "/tsp2n.dbf"), classifier);
}


// New credit revenue codes ending in "0" go into the revenue classifier and are named by the
// three searches in order; other codes never do, and nameless entries get names too.
TEST_F(Treasury, NewRevenueCodesAddedAndNamed) {
  tsp2n = {{{"rasd", "00010102010011000110"}, {"im", u("Налог по коду")}},
           {{"rasd", "18210102010010000120"}, {"im", u("По программе 0")}},
           {{"rasd", "00010102080010000130"}, {"im", u("По части кода")}},
           {{"rasd", "18210102010011000120"}, {"dkd", "X"}, {"im", u("С доп.кл.")}},
           {{"rasd", "90210102080011000130"}}};  // nameless before the import
  struct Case {
    const char* code;
    const char* name;  // nullptr: not added
  } cases[] = {
      {"18210102010011000110", "Налог по коду"},   // same code from character 4
      {"18210102010012100120", "По программе 0"},  // characters 1-13 and 18-20
      {"18210102080011000130", "По части кода"},   // characters 4-13 and 18-20
      {"18210102010011000120", "С доп.кл."},       // only an entry with a classification before
      {"18210105010011000990", ""},                // nothing to name it after
      {"18210102010011000111", nullptr},           // not ending in "0"
  };
  for (const Case& c : cases) lines.push_back(line("1", c.code, "10"));
  run();
  std::map<QString, std::vector<QString>> names;
  auto t = DbfTable::open(db + "/tsp2n.dbf");
  t->scan([&](const DbfRecord& r) {
    names[r.get("rasd").text().trimmed()].push_back(r.get("im").text().trimmed());
    return true;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    if (c.name == nullptr) {
      EXPECT_EQ(names.count(c.code), 0u);
      continue;
    }
    ASSERT_FALSE(names[c.code].empty());
    EXPECT_EQ(names[c.code].back(), u(c.name));
  }
  EXPECT_EQ(names["18210102010011000120"].size(), 2u);
  EXPECT_EQ(names["90210102080011000130"], std::vector<QString>{u("По части кода")});
  // A second import adds nothing more.
  const uint32_t count = t->recordCount();
  t.reset();
  run();
  EXPECT_EQ(DbfTable::open(db + "/tsp2n.dbf")->recordCount(), count);
}

// With more than four revenue correspondences of the accounts 40210120/130/140/180, the credit
// account becomes the one whose second debit account carries the code's KOSGU.
TEST_F(Treasury, CreditAccountByRevenueKosgu) {
  const char* code = "18211301010011000130";
  tsp2n = {{{"rasd", code}, {"kosgu", "133"}}};
  struct Case {
    int linked;        // correspondences of 40210130 besides the revenue one
    const char* want;  // credit account of the posting
  } cases[] = {{4, "1402101303"}, {3, "140210130"}};
  for (const Case& c : cases) {
    tsp4 = {{{"nd", "140120221"}, {"prd", "1"}, {"nk", "140210130"}, {"prk", "1"}, {"vo", u("д")}}};
    for (int i = 1; i <= c.linked; ++i)
      tsp4.push_back({{"nd", "140120221"}, {"prd", "1"}, {"nk", "140210130" + QString::number(i)}, {"prk", "1"},
                      {"nd1", "14012013" + QString::number(i)}});
    lines = {line("1", code, "10")};
    run();
    const auto rows = copy();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(f(rows[0], "nk"), c.want) << c.linked;
  }
}

// The additional classification: chosen among a code's entries, by purpose code and kind of
// funds, or by the purpose-codes classifier; it becomes the credit one of every row of the code.
TEST_F(Treasury, AdditionalClassificationChosen) {
  const char* a = "18210102010011000120";
  const char* b = "18210102020011000120";
  const QString x1 = QString("X1").leftJustified(25) + "77", x2 = QString("X2").leftJustified(25) + "77",
                x3 = QString("X3").leftJustified(25) + "77";
  tsp2n = {{{"rasd", a}},
           {{"rasd", a}, {"dkd", x2}, {"kim", "02.00.00"}},
           {{"rasd", a}, {"dkd", x1}, {"kim", "01.00.00"}},
           {{"rasd", a}, {"dkd", x3}, {"kim", "03.00.00"}},
           {{"rasd", b}}};
  sdopkod = {{{"dopkod", "88"}, {"rasdd", a}, {"dkd", "S"}}};
  Fields withPurpose = line("2", a, "5");
  withPurpose["kodc"] = "77";
  Fields byDopkod = line("3", a, "6");
  byDopkod["kodc"] = "88";
  struct Case {
    std::vector<int> first, second;  // marked rows of the two lists
    const char *dkdA, *dkdPurpose, *kimPurpose;
    bool secondShown;
  } cases[] = {
      {{2}, {}, "X2", "X2", "", false},   // the code's pair marked: every row of the code
      {{0, 2}, {}, "", "", "", false},   // the first marked pair wins (the plain entry)
      {{}, {1}, "", "X1", "01.00.00", true},  // nothing marked: the purpose code's choice
      {{}, {}, "", "", "", true},
  };
  const std::vector<QString> firstList = {QString(a) + "|", QString(a) + "|" + x1, QString(a) + "|" + x2,
                                          QString(a) + "|" + x3, QString(treasury::kSeparator) + "|" + treasury::kSeparator};
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    lines = {line("1", a, "10"), withPurpose, byDopkod, line("4", b, "3")};
    marks = {{"qdkd", c.first}, {"qdkd1", c.second}};
    lists.clear();
    messages.clear();
    run();
    EXPECT_EQ(lists["qdkd"], firstList);
    ASSERT_EQ(lists.count("qdkd1"), c.secondShown ? 1u : 0u);
    if (c.secondShown) {
      EXPECT_EQ(lists["qdkd1"], (std::vector<QString>{QString(a) + "|" + x2 + "|02.00.00", QString(a) + "|" + x1 + "|01.00.00",
                                                      QString(a) + "|" + x3 + "|03.00.00"}));
      EXPECT_EQ(messages.back(), u(treasury::kSameKinds));
    }
    EXPECT_EQ(messages.front(), u(treasury::kSameCodes));
    const auto rows = copy();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(f(rows[0], "dkd1").left(2), c.dkdA);
    EXPECT_EQ(f(rows[1], "dkd1").left(2), c.dkdPurpose);
    EXPECT_EQ(f(rows[1], "kim1"), c.kimPurpose);
    EXPECT_EQ(f(rows[1], "dopkod"), "77");
    EXPECT_EQ(f(rows[2], "dkd1"), "S");  // the purpose-codes classifier overrides
    EXPECT_EQ(f(rows[2], "dopkod"), "88");
    EXPECT_EQ(f(rows[3], "dkd1"), "");
    EXPECT_FALSE(QFileInfo::exists(db + "/qdkd.dbf"));
  }
  // Every row with its one plain entry: no choice.
  tsp2n = {{{"rasd", a}}, {{"rasd", b}}};
  lines = {line("1", a, "10"), line("4", b, "3")};
  lists.clear();
  run();
  EXPECT_TRUE(lists.empty());
}

// Revenue codes linked to accounts: the counterparty account of the code, the last character
// of the code "0", the accounts of a "30404" correspondence.
TEST_F(Treasury, AccountLinkedRevenueCodes) {
  tsp2n = {{{"rasd", "18210102010011000120"}, {"nrs_", "40101810000000000077"}}};
  tsp4.push_back({{"nd", "140120121"}, {"prd", "1"}, {"nk", "130404121"}, {"prk", "1"}});
  lines = {line("1", "18210102010011000121", "10"), line("2", "18210102010011000990", "4")};
  run();
  const auto rows = copy();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(f(rows[0], "rasdd1"), "18210102010011000120");
  EXPECT_EQ(f(rows[0], "rasdd"), "18210102010011000120");  // both kinds "1"
  EXPECT_EQ(f(rows[0], "nk"), "130404121");
  EXPECT_EQ(f(rows[0], "nd"), "140120121");
  EXPECT_EQ(f(rows[0], "nrs"), "40101810000000000077");
  EXPECT_EQ(f(rows[0], "nomb"), "");
  EXPECT_EQ(f(rows[1], "nrs"), kChet);
  EXPECT_EQ(f(rows[1], "nomb"), "042");
}


// The debit-side codes of the built rows reach their classifiers with empty names, once.
TEST_F(Treasury, DebitCodesIntoClassifiers) {
  const std::pair<const char*, std::vector<DbfField>> tables[] = {
      {"tsp1n", {DbfField::C("rasd", 5), DbfField::C("im", 254)}},
      {"tsp12", {DbfField::C("cst", 11), DbfField::C("im", 254)}},
      {"tsp13", {DbfField::C("cstv", 4), DbfField::C("im", 254)}},
      {"tsp16", {DbfField::C("pvid", 5), DbfField::C("im", 254)}},
      {"bsprk", {DbfField::C("rk", 3), DbfField::C("im", 254)}},
      {"borgkod", {DbfField::C("rk", 3), DbfField::C("rasd", 5), DbfField::C("cst", 11), DbfField::C("cstv", 4),
                   DbfField::C("pvid", 5), DbfField::C("im", 254)}},
  };
  for (const auto& [name, fields] : tables)
    paydocs::layTable(db + "/" + name + ".dbf", fields,
                      QString(name) == "tsp13" ? std::vector<Fields>{{{"cstv", "244"}, {"im", u("Закупки")}}}
                                               : std::vector<Fields>{});
  lines = {line("1", kExpense, "40"), line("2", kRevenue, "10")};
  auto contents = [&](const char* name) {
    QStringList out;
    auto t = DbfTable::open(db + "/" + name + ".dbf");
    t->scan([&](const DbfRecord& r) {
      QStringList v;
      for (int i = 0; i < t->fieldCount(); ++i) v << r.get(i).text().trimmed();
      out << v.join("|");
      return true;
    });
    return out;
  };
  for (int round = 0; round < 2; ++round) {
    run();
    EXPECT_EQ(contents("tsp1n"), QStringList{"0104|"});
    EXPECT_EQ(contents("tsp12"), QStringList{"0100000000|"});
    EXPECT_EQ(contents("tsp13"), QStringList{u("244|Закупки")});
    EXPECT_EQ(contents("tsp16"), QStringList{});
    EXPECT_EQ(contents("bsprk"), QStringList{"901|"});
    EXPECT_EQ(contents("borgkod"), QStringList{"901|0104|0100000000|244||"});
  }
  EXPECT_FALSE(QFileInfo::exists(db + "/opinf_k.dbf"));
}


// An assignments register: refused without assignment correspondences; otherwise every row but
// those of a code with fourteen zeros in a row on the changed accounts of the first of them,
// with the earlier assignments of the year left to the store unless the user adds.
TEST_F(Treasury, AssignmentsRegister) {
  in.kind = u("К");
  const char* code = "90101040100000000244226";
  Fields a = line("11", code, "250.5");
  a["rasd"] = u("К");
  a["period_z"] = u("с начала года");
  Fields zero = line("12", code, "0");
  Fields zeros = line("13", "90100000000000000000000", "9");
  lines = {a, zero, zeros};
  qFields.push_back(DbfField::C("period_z", 20));
  stored = {storedRow("К", "3")};
  answers = {true};
  const Result none = run();
  EXPECT_EQ(none.notice, u("В классификаторе корреспонденций не обнаружено корреспонденций,    отмеченных признаком \"п\""));
  EXPECT_EQ(none.counted, 0);
  EXPECT_FALSE(none.pending.has_value());

  tsp4.push_back({{"nd", "150293000"}, {"prd", "1"}, {"nk", "150393000"}, {"prk", "1"}, {"vo", u("п")}});
  tsp4.push_back({{"nd", "150294000"}, {"prd", "1"}, {"nk", "150394000"}, {"prk", "1"}, {"vo", u("П")}});
  run();
  const QByteArray td = test::readFile(in.td01Real);
  struct Case {
    std::vector<bool> answers;
    bool pending;
  } cases[] = {{{true}, true}, {{false, true}, false}};
  for (const Case& c : cases) {
    answers = c.answers;
    paydocs::layTable(in.qVipisReal, qFields, lines);
    const Result r = treasury::run(in);
    EXPECT_EQ(test::readFile(in.td01Real), td);
    EXPECT_EQ(r.counted, 2);
    ASSERT_EQ(r.pending.has_value(), c.pending);
    if (c.pending) {
      EXPECT_EQ(r.pending->marks, QSet<QString>{u("К")});
      EXPECT_TRUE(r.pending->assignedTransfers);
      EXPECT_EQ(r.pending->from, QDate(2024, 1, 1));
      EXPECT_EQ(r.pending->to, QDate(2024, 12, 31));
      EXPECT_TRUE(r.pending->belongsTo(kDate, kChet, kBank));
    }
    const auto rows = copy();
    ASSERT_EQ(rows.size(), c.pending ? 2u : 3u);  // adding keeps the stored row
    const DbfRecord& o = rows[rows.size() - 2];
    EXPECT_EQ(f(o, "z_v"), u("К"));
    EXPECT_EQ(f(o, "nd0"), "11");
    EXPECT_EQ(o.get("sumst").number(), *Decimal::parse(QStringLiteral("250.5")));
    EXPECT_EQ(f(o, "nd"), "150213000");
    EXPECT_EQ(f(o, "nk"), "150313000");
    EXPECT_EQ(f(o, "prd"), "2");
    EXPECT_EQ(f(o, "prk"), "2");
    for (const char* side : {"", "1"}) {
      auto g = [&](const char* name) { return o.get(QString(name) + side).text().trimmed(); };
      EXPECT_EQ(g("rk"), "901");
      EXPECT_EQ(g("rasdr"), "0104");
      EXPECT_EQ(g("cst"), "0100000000");
      EXPECT_EQ(g("cstv"), "244");
      EXPECT_EQ(g("st"), "226");
      EXPECT_EQ(o.get(QString("rasd") + side).text(), "90101040100000000244     226");
    }
    EXPECT_EQ(f(o, "period_z"), u("с начала года"));
    EXPECT_EQ(opened->field(opened->fieldIndex("period_z")).width, 20);
    EXPECT_EQ(f(o, "nrs"), kChet);
    EXPECT_EQ(f(rows.back(), "nd0"), "12");
    EXPECT_TRUE(rows.back().get("sumst").number().isZero());
  }
  // The changed correspondences are in the classifier once.
  auto t = DbfTable::open(in.tsp4Real);
  int changed = 0;
  for (const treasury::Corr& c : treasury::correspondences(*t))
    changed += (c.nd == "150213000" && c.nk == "150313000") + (c.nd == "150214000" && c.nk == "150314000");
  EXPECT_EQ(changed, 2);
}


// Kinds of funds: a short kind found among the classifier's kinds needs no choice; rows of one
// code not found go through it; a long kind finds its classification at characters 26-37.
TEST_F(Treasury, KindsOfFunds) {
  const char* a = "00020215001050000150";
  const QString dLong = QString("L").leftJustified(25) + "0.1234567890";
  tsp2n = {{{"rasd", a}, {"dkd", "D1"}, {"kim", "01.00.00"}},
           {{"rasd", a}, {"dkd", "D2"}, {"kim", "02.00.00"}},
           {{"rasd", a}, {"dkd", dLong}}};
  struct Case {
    std::vector<const char*> kinds;  // tipsr of the rows, all of code a
    std::vector<int> mark;
    bool shown;
    std::vector<QString> dkd1;
  } cases[] = {
      {{"010000", "030000"}, {1}, false, {"", ""}},          // one row not found: no choice
      {{"010000", "030000", "030000"}, {1}, true, {"D2", "D2", "D2"}},
      {{"01234567890", "010000"}, {0}, false, {dLong, ""}},  // long kinds: no choice
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    lines.clear();
    for (const char* k : c.kinds) {
      Fields l = line("1", a, "10");
      l["tipsr"] = k;
      lines.push_back(l);
    }
    marks = {{"qdkd", c.mark}};
    lists.clear();
    run();
    EXPECT_EQ(lists.count("qdkd"), c.shown ? 1u : 0u);
    std::vector<QString> got;
    for (const DbfRecord& r : copy()) got.push_back(rtrim(r.get("dkd1").text()));
    EXPECT_EQ(got, c.dkd1);
  }
}


// Workstations adding the same revenue codes at once add each once; one killed while adding
// leaves the classifier as it was or with all of them.
TEST_F(Treasury, RevenueCodesAddedOnceBySeveralWorkstations) {
  const std::vector<DbfField> fields = {DbfField::C("rasd", 20), DbfField::C("dkd", 50), DbfField::C("kim", 30),
                                        DbfField::C("im", 254)};
  const QString path = db + "/tsp2n.dbf";
  QStringList codes;
  for (int i = 0; i < 300; ++i) codes << QStringLiteral("182101020100110%1").arg(i, 4, 10, QLatin1Char('0')) + "0";
  paydocs::layTable(path, fields, {{{"rasd", "00010102010011000000"}, {"im", u("Образец")}}});
  ASSERT_TRUE(test::inProcesses(4, [&] {
    for (int tries = 0;; ++tries) {
      try {
        auto t = DbfTable::open(path, OpenMode::Shared);
        treasury::addRevenueCodes(*t, codes);
        return;
      } catch (const FileInUse&) {
        if (tries > 200) throw;
        usleep(10000);
      }
    }
  }));
  auto entries = [&] {
    auto t = DbfTable::open(path);
    return treasury::revenueEntries(*t);
  };
  const auto all = entries();
  ASSERT_EQ(all.size(), 301u);
  QSet<QString> distinct;
  for (const treasury::RevenueEntry& e : all) distinct.insert(e.rasd);
  EXPECT_EQ(distinct.size(), 301);
  int recovered = 0;
  for (int round = 0; round < 10; ++round) {
    paydocs::layTable(path, fields, {{{"rasd", "00010102010011000000"}, {"im", u("Образец")}}});
    const pid_t pid = fork();
    if (pid == 0) {
      auto t = DbfTable::open(path, OpenMode::Shared);
      treasury::addRevenueCodes(*t, codes);
      _exit(0);
    }
    test::killInsideTransaction(pid, db, round % 3);
    recovered += Transactions::recoverFolder(db);
    const size_t n = entries().size();
    EXPECT_TRUE(n == 1 || n == 301) << n;
  }
  EXPECT_GT(recovered, 0);
}

}  // namespace
}  // namespace orve::statement
