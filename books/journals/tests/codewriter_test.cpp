// The writer of transfer codes: the passes of both settings of `vvvkar` on small postings, the
// payment-documents mode, the question, and the write path (a table held by another workstation,
// a failure half-way, a workstation killed in the middle), which leaves td01 as it was.
#include "books/journals/codewriter.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "books/journals/reconciliation.h"
#include "platform/core/fileops.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/journal.h"
#include "platform/engine/cursor.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "shell/expcodes.h"
#include "shell/roles.h"
#include "shell/state.h"
#include "books/ledger/formot1.h"
#include "statement/editor.h"
#include "statement/posting.h"
#include "statement/store.h"

namespace orve::books::journals {
namespace {

using ui::Answer;

const char* const kX = "40204810000000000001";  // counterparties
const char* const kY = "40204810000000000002";
const char* const kA = "40201810000000000011";  // budget accounts
const char* const kB = "40201810000000000012";

struct Post {
  const char* sumst;
  bool credit = false;  // the expense side
  const char* nrs = kX;
  const char* chet = kA;
  const char* cst = "0110011111";
  QDate dv = QDate(2024, 2, 10);
  const char* zv = "";
  const char* nd0 = "";
  QDate dd0 = {};
  const char* cstv = "244";
  const char* st = "226";
};

struct Pay {
  const char* sumgod1;
  const char* rasdd;
  const char* nrs = kX;
  const char* chet = kA;
  const char* cst = "0110011111";
  QDate dpro = QDate(2024, 2, 10);
  const char* nd0 = "";
  QDate dd0 = {};
  const char* pvid = "";
};

QString acc(const char* a) { return QString::fromLatin1(a).leftJustified(20) + QStringLiteral("001"); }

class CodeWriter : public ::testing::Test {
 protected:
  test::TempDir db, station;
  ui::ScriptedInteraction talk;
  ui::ScopedInteraction scope{talk};

  void SetUp() override {
    shell::puth = db.path();
    shell::dfoxus = station.path();
    shell::grparol = QString();
    shell::expcodes::ndr = QDate(2024, 1, 1);
    shell::expcodes::kdr = QDate(2024, 3, 31);
    shell::vvvkar = 0;
    shell::vvvkrn = QString();
  }
  void TearDown() override { fileops::clearFaults(); }

  QString td01() const { return db.file(QStringLiteral("td01.dbf")); }
  QString q25s() const { return station.file(QString::fromLatin1(kActPayments)); }

  // Postings whose transfer codes read "OLD" before the run.
  void postings(const std::vector<Post>& rows) {
    auto t = DbfTable::create(td01(), statement::td01Fields());
    for (const Post& x : rows) {
      DbfRecord r = t->blank();
      const QString s = x.credit ? QStringLiteral("1") : QString();
      const auto put = [&](const QString& f, const QString& v) { r.set(f, v); };
      put(QStringLiteral("rk") + s, QStringLiteral("801"));
      put(QStringLiteral("rasdr") + s, QStringLiteral("0801"));
      put(QStringLiteral("cst") + s, QString::fromLatin1(x.cst));
      put(QStringLiteral("cstv") + s, QString::fromLatin1(x.cstv));
      put(QStringLiteral("st") + s, QString::fromLatin1(x.st));
      for (const char* f : {"rasddr", "dkdr", "rasddr1", "dkdr1"}) put(QString::fromLatin1(f), QStringLiteral("OLD"));
      put(QStringLiteral("nrs"), QString::fromLatin1(x.nrs));
      put(QStringLiteral("nomb"), QStringLiteral("001"));
      put(QStringLiteral("chet"), QString::fromLatin1(x.chet));
      put(QStringLiteral("nbank"), QStringLiteral("001"));
      put(QStringLiteral("z_v"), QString::fromUtf8(x.zv));
      put(QStringLiteral("nd0"), QString::fromUtf8(x.nd0));
      if (x.dd0.isValid()) r.set(QStringLiteral("dd0"), x.dd0);
      r.set(QStringLiteral("dv"), x.dv);
      r.set(QStringLiteral("sumst"), *Decimal::parse(QString::fromLatin1(x.sumst)));
      t->append(r);
    }
  }
  // The payments kept by the act, in the order given; the code string is the posting's own.
  void payments(const std::vector<Pay>& rows) {
    auto t = DbfTable::create(q25s(), {DbfField::C("nrs", 23), DbfField::C("bk", 40), DbfField::C("chet", 23),
                                       DbfField::N("sumgod1", 17, 2), DbfField::D("dpro"), DbfField::C("nd0", 15),
                                       DbfField::D("dd0"), DbfField::C("rasdd", 20), DbfField::C("dkd", 50),
                                       DbfField::C("pvid", 5)});
    for (const Pay& x : rows) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("nrs"), acc(x.nrs));
      r.set(QStringLiteral("chet"), acc(x.chet));
      r.set(QStringLiteral("bk"), QStringLiteral("801 0801") + QString::fromLatin1(x.cst) + QStringLiteral("244226"));
      r.set(QStringLiteral("sumgod1"), *Decimal::parse(QString::fromLatin1(x.sumgod1)));
      r.set(QStringLiteral("dpro"), x.dpro);
      r.set(QStringLiteral("nd0"), QString::fromLatin1(x.nd0));
      if (x.dd0.isValid()) r.set(QStringLiteral("dd0"), x.dd0);
      r.set(QStringLiteral("rasdd"), QString::fromLatin1(x.rasdd));
      r.set(QStringLiteral("dkd"), QStringLiteral("001"));
      r.set(QStringLiteral("pvid"), QString::fromLatin1(x.pvid));
      t->append(r);
    }
  }
  // Per posting: debit code, credit code, pvid, pvid1, st.
  std::vector<std::vector<QString>> codes() {
    std::vector<std::vector<QString>> out;
    auto t = DbfTable::open(td01(), OpenMode::ReadOnly);
    t->scan([&](const DbfRecord& r) {
      std::vector<QString> row;
      for (const char* f : {"rasddr", "rasddr1", "pvid", "pvid1", "st"})
        row.push_back(r.text(t->fieldIndex(QString::fromLatin1(f))).trimmed());
      out.push_back(row);
      return true;
    });
    return out;
  }
  QStringList waits() {
    QStringList out;
    for (const ui::Shown& s : talk.shown())
      if (s.kind == ui::Shown::Wait) out << s.text;
    return out;
  }
  static std::vector<QString> c(const char* d, const char* k, const char* st = "226") {
    return {QString::fromLatin1(d), QString::fromLatin1(k), QString(), QString(), QString::fromLatin1(st)};
  }
};

// Both sides: the exact match by account, then by counterparty alone for what is left; a pass-1
// match is kept when a looser pass would find another payment; outside the period nothing moves.
TEST_F(CodeWriter, PassesOfBothSides) {
  shell::vvvkrn = QStringLiteral("1032");
  postings({{"100.00"},                                      // 0 exact, debit
            {"-70.00", true},                                // 1 credit side, sign reversed
            {"100.00", false, kX, kA, "0110011111", QDate(2024, 4, 2)},  // 2 after the period
            {"55.00", false, kX, kA, "0110011111", QDate(2024, 2, 1), "", "", {}, "244", ""},  // 3 none, st empty
            {"200.00"},                                      // 4 pass 1 beats pass 3
            {"300.00", false, kX, "40201810000000000099"},   // 5 another account: pass 3
            {"100.00", false, kY}});                         // 6 another counterparty
  payments({{"100.00", "T1"}, {"70.00", "T2"}, {"200.00", "T3", kX, kB}, {"200.00", "T4"}, {"300.00", "T5", kX, kB}});
  talk.answer(Answer::Yes);
  ASSERT_TRUE(writeTransferCodes(false, false));
  const std::vector<std::vector<QString>> want{c("T1", ""), c("", "T2", ""), {"OLD", "OLD", "", "", "226"}, c("", "", "000"),
                                               c("T4", ""), c("T5", ""), c("", "")};
  EXPECT_EQ(codes(), want);
  EXPECT_EQ(waits(), QStringList{"Выполнена корректировка кодов трансфертов"});
  EXPECT_FALSE(QFile::exists(q25s()));
  EXPECT_FALSE(writeTransferCodes(false, false));  // the payments are gone: no question, no change
  EXPECT_EQ(talk.shown().size(), 2u);
}

// Credit sides only with `vvvkar` 1: the debit codes are cleared and stay so; a posting of its
// own account takes codes by code string and amount alone.
TEST_F(CodeWriter, CashExpensesMatchCreditSidesOnly) {
  shell::vvvkar = 1;
  postings({{"100.00"},                                          // debit: never matched
            {"-70.00", true},                                    // negated amount, pass 1
            {"40.00", true},                                     // plain amount, pass 2
            {"-90.00", true, kY, kY},                            // own account, unknown counterparty
            {"-90.00", true, kY, kA}});                          // unknown counterparty, other account
  payments({{"100.00", "T1"}, {"70.00", "T2"}, {"40.00", "T3"}, {"90.00", "T4"}});
  talk.answer(Answer::Yes);
  ASSERT_TRUE(writeTransferCodes(false, false));
  const std::vector<std::vector<QString>> want{c("", ""), c("", "T2", ""), c("", "T3", ""), c("", "T4", ""), c("", "", "")};
  EXPECT_EQ(codes(), want);
}

// Payment documents: only "П" postings change, matched on date, trimmed number and document
// date; the sub-kind is written; "No" first changes nothing and keeps the payments.
TEST_F(CodeWriter, PaymentDocumentsAndTheQuestion) {
  const QDate d(2024, 2, 10), doc(2024, 2, 5);
  postings({{"100.00", false, kX, kA, "0110011111", d, "П", " 12", doc},
            {"100.00", false, kX, kA, "0110011111", d, "", "12", doc},
            {"100.00", false, kX, kA, "0110011111", d, "П", "12", QDate(2024, 2, 6)}});
  payments({{"100.00", "T1", kX, kA, "0110011111", d, "12", doc, "7"}});
  const QByteArray before = test::readFile(td01());
  talk.answer(Answer::No);
  EXPECT_FALSE(writeTransferCodes(true, false));
  ASSERT_EQ(talk.shown().size(), 1u);
  const ui::Shown q = talk.shown()[0];
  EXPECT_EQ(q.title, "Продолжить?");
  EXPECT_EQ(q.preselected, Answer::No);
  EXPECT_EQ(q.icon, ui::Icon::Question);
  EXPECT_EQ(q.text, " Записать из базы данных бюджетного отдела\nдля расходов коды трансфертов и подвидов \n"
                    "за период с 01/01/2024 по 31/03/2024\nс учётом платёжных документов?");
  EXPECT_EQ(test::readFile(td01()), before);
  EXPECT_TRUE(QFile::exists(q25s()));
  EXPECT_TRUE(transferQuestion(true, true, shell::expcodes::ndr.get(), shell::expcodes::kdr.get()).endsWith("с учётом подвидов и  платёжных документов?"));
  EXPECT_TRUE(transferQuestion(false, true, shell::expcodes::ndr.get(), shell::expcodes::kdr.get()).startsWith(" Записать для расходов коды трансфертов \n"));

  talk.answer(Answer::Yes);
  ASSERT_TRUE(writeTransferCodes(true, false));
  const std::vector<std::vector<QString>> want{{"T1", "", "7", "", "226"}, {"OLD", "OLD", "", "", "226"}, c("", "")};
  EXPECT_EQ(codes(), want);
}

// td01 held by another workstation, the observer role and a write failing half-way: td01 stays
// byte for byte, the payments stay for another run. Every other posting lies after the period,
// so the changed records are written one by one and the faults fall between them.
TEST_F(CodeWriter, RefusalsAndFailuresChangeNothing) {
  std::vector<Post> rows(100, Post{"1.00"});
  for (size_t i = 1; i < rows.size(); i += 2) rows[i].dv = QDate(2024, 4, 2);
  postings(rows);
  payments({{"1.00", "T1"}});
  const QByteArray before = test::readFile(td01());
  shell::grparol = shell::roles::observer();
  EXPECT_FALSE(writeTransferCodes(false, false));
  shell::grparol = QString();
  {
    const QString p = td01();
    test::HeldElsewhere other([p] {
      static auto c = engine::Cursor::open(p);
      c->flock();
    });
    talk.answer(Answer::Yes);
    EXPECT_FALSE(writeTransferCodes(false, false));
    EXPECT_EQ(waits().last(), "База данных занята для корректировки");
    EXPECT_EQ(test::readFile(td01()), before);
  }
  for (int n : {2, 3, 4, 5}) {  // every write of the run, the journal's and the table's
    SCOPED_TRACE(n);
    talk.answer(Answer::Yes);
    fileops::failAt(fileops::Op::Write, n);
    EXPECT_FALSE(writeTransferCodes(false, false));
    fileops::clearFaults();
    EXPECT_TRUE(waits().last().startsWith("Коды не записаны, база данных не изменена"));
    EXPECT_EQ(test::readFile(td01()), before);
    EXPECT_TRUE(QFile::exists(q25s()));
  }
  talk.answer(Answer::Yes);
  EXPECT_TRUE(writeTransferCodes(false, false));
}

// A statement stored by another workstation while the writer holds td01 is refused and goes
// through once the writer is done; a failure thrown in the middle of the passes undoes the run.
TEST_F(CodeWriter, AStatementStoredDuringTheRunWaitsForIt) {
  postings({{"100.00"}, {"-70.00", true}});
  payments({{"100.00", "T1"}, {"70.00", "T2"}});
  const QByteArray before = test::readFile(td01());

  setPassHook([](int pass) {
    if (pass == 3) throw Error(QStringLiteral("сбой в проходе 3"));
  });
  talk.answer(Answer::Yes);
  EXPECT_FALSE(writeTransferCodes(false, false));
  setPassHook({});
  EXPECT_EQ(waits().last(), "Коды не записаны, база данных не изменена: сбой в проходе 3");
  EXPECT_EQ(test::readFile(td01()), before);

  // The statement: one posting of its own account and day, from a working copy.
  const QDate day(2024, 2, 20);
  auto copy = DbfTable::create(station.file(QStringLiteral("opinf.dbf")), statement::td01Fields());
  {
    DbfRecord r = copy->blank();
    r.set(QStringLiteral("dv"), day);
    r.set(QStringLiteral("chet"), QString::fromLatin1(kB));
    r.set(QStringLiteral("nbank"), QStringLiteral("002"));
    r.set(QStringLiteral("nd"), QStringLiteral("140110151"));
    r.set(QStringLiteral("sumst"), *Decimal::parse(QStringLiteral("5.00")));
    copy->append(r);
  }
  const std::vector<DbfRecord> rows{copy->read(1)};
  const auto store = [&] {
    statement::ServerWrite w;
    w.td01 = td01();
    w.del.rdvis = w.del.rdv = day;
    w.del.chet = QString::fromLatin1(kB);
    w.del.nbank = QStringLiteral("002");
    w.del.stamp = QStringLiteral("СТ2");
    return statement::writeServer(w, rows);
  };

  int inside[2], go[2];
  ASSERT_EQ(pipe(inside), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    setPassHook([&](int pass) {
      if (pass != 2) return;
      char byte = 1;
      (void)!::write(inside[1], &byte, 1);
      (void)!::read(go[0], &byte, 1);
    });
    talk.answer(Answer::Yes);
    _exit(writeTransferCodes(false, false) ? 0 : 1);
  }
  char byte = 0;
  EXPECT_EQ(::read(inside[0], &byte, 1), 1);  // the writer is between its passes, td01 locked
  EXPECT_EQ(store(), statement::Written::Refused);
  EXPECT_EQ(test::readFile(td01()), before);
  (void)!::write(go[1], &byte, 1);
  int status = -1;
  waitpid(writer, &status, 0);
  for (int fd : {inside[0], inside[1], go[0], go[1]}) ::close(fd);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(codes(), (std::vector<std::vector<QString>>{c("T1", ""), c("", "T2", "")}));

  EXPECT_EQ(store(), statement::Written::Stored);
  const std::vector<std::vector<QString>> after = codes();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0], c("T1", ""));
  auto t = DbfTable::open(td01(), OpenMode::ReadOnly);
  EXPECT_EQ(t->read(3).get(QStringLiteral("chet")).text().trimmed(), QString::fromLatin1(kB));
  EXPECT_EQ(t->read(3).get(QStringLiteral("dv")).date(), day);
}

// A workstation killed in the middle of the writer: the next one to open the folder rolls it
// back, so every posting keeps its old codes or every one has the new.
TEST_F(CodeWriter, KilledWorkstationLeavesAllOrNothing) {
  std::vector<Post> rows(3000, Post{"1.00"});
  postings(rows);
  payments({{"1.00", "T1"}});
  int killed = 0, recovered = 0;
  for (int round = 0; round < 4; ++round) {
    const pid_t pid = fork();
    if (pid == 0) {
      talk.answer(Answer::Yes);
      writeTransferCodes(false, false);
      _exit(0);
    }
    if (test::killInsideTransaction(pid, db.path(), round)) ++killed;
    recovered += Transactions::recoverFolder(db.path());
    std::set<QString> seen;
    for (const auto& r : codes()) seen.insert(r[0]);
    ASSERT_EQ(seen.size(), 1u) << "round " << round;
    if (*seen.begin() == "T1") break;
    EXPECT_EQ(*seen.begin(), "OLD");
  }
  if (killed) {
    EXPECT_GT(recovered, 0);
  }
}

// A td01 of 100,000 postings shows the run's progress; a cancel in the middle of the write rolls
// every block back and keeps the act's payments, and the run done again writes every posting.
TEST_F(CodeWriter, ALargeRunShowsItsProgressAndACancelChangesNothing) {
  // td01's fields without its long texts, which the writer does not read.
  std::vector<DbfField> fields = statement::td01Fields();
  std::erase_if(fields, [](const DbfField& f) { return f.type == 'C' && f.width > 60; });
  {
    auto t = DbfTable::create(td01(), fields);
    DbfRecord r = t->blank();
    for (const auto& [f, v] : std::initializer_list<std::pair<const char*, const char*>>{
             {"rk", "801"}, {"rasdr", "0801"}, {"cst", "0110011111"}, {"cstv", "244"}, {"st", "226"}, {"rasddr", "OLD"},
             {"dkdr", "OLD"}, {"rasddr1", "OLD"}, {"dkdr1", "OLD"}, {"nrs", kX}, {"nomb", "001"}, {"chet", kA}, {"nbank", "001"}})
      r.set(QString::fromLatin1(f), QString::fromLatin1(v));
    r.set(QStringLiteral("dv"), QDate(2024, 2, 10));
    r.set(QStringLiteral("sumst"), Decimal::fromInt(1));
    t->append(std::vector<DbfRecord>(100000, r));
  }
  payments({{"1.00", "T1"}});
  const auto column = [&] {
    std::set<QString> seen;
    for (const auto& r : codes()) seen.insert(r[0]);
    return seen;
  };
  talk.answer(Answer::Yes).cancelProgressAtStep(20);  // 6 steps of reading, 4 passes, then the write
  EXPECT_FALSE(writeTransferCodes(false, false));
  EXPECT_EQ(waits().back(), "Запись кодов прервана, база данных не изменена");
  EXPECT_EQ(column(), std::set<QString>{"OLD"});
  EXPECT_TRUE(QFile::exists(q25s()));
  const auto started = std::count_if(talk.shown().begin(), talk.shown().end(),
                                     [](const ui::Shown& s) { return s.kind == ui::Shown::ProgressStart && s.cancellable; });
  EXPECT_EQ(started, 1);
  talk.answer(Answer::Yes);
  EXPECT_TRUE(writeTransferCodes(false, false));
  EXPECT_EQ(column(), std::set<QString>{"T1"});
  EXPECT_FALSE(QFile::exists(q25s()));
}

// The writer of target codes: without the department's files "Нет данных." under the folder's
// name; payments join their orders on `ident` = `scst` with the order posted in the period,
// administrator "181" left out; the document of a payment is the order's when `ndp` is empty.
TEST_F(CodeWriter, TargetCodesFromTheDepartment) {
  test::TempDir dep;
  shell::vvvput = dep.path();
  shell::vvvobf = 0;
  statement::st_ = 3;
  p_st_ = QStringLiteral(" ");
  const QDate d(2024, 2, 10);
  postings({{"100.00", false, kX, kA, "0110011111", d, "П", "р.77", QDate(2024, 2, 1)},   // order's document
            {"200.00", false, kX, kA, "0110011111", d, "П", "15", QDate(2024, 2, 3)},     // payment's document
            {"300.00", false, kX, kA, "0110011111", d, "П"},                              // order after the period
            {"400.00", false, kX, kA, "0110011111", d, "П"}});                            // administrator 181
  const QByteArray before = test::readFile(td01());
  talk.answer(Answer::Yes);
  EXPECT_FALSE(writeTargetCodes(true, false));
  ASSERT_EQ(talk.shown().size(), 1u);
  EXPECT_EQ(talk.shown()[0].text, "Нет данных.");
  EXPECT_EQ(talk.shown()[0].title, dep.path());
  EXPECT_EQ(test::readFile(td01()), before);

  QDir(dep.path()).mkpath(QStringLiteral("platpor"));
  auto tp = DbfTable::create(dep.file(QStringLiteral("platpor/tplat.dbf")),
                             {DbfField::C("ident", 10), DbfField::D("dpro"), DbfField::C("nre", 10), DbfField::D("dre"),
                              DbfField::C("ppos", 5)});
  const auto order = [&](const char* ident, QDate dpro, const char* nre, QDate dre) {
    DbfRecord r = tp->blank();
    r.set(QStringLiteral("ident"), QString::fromLatin1(ident));
    r.set(QStringLiteral("dpro"), dpro);
    r.set(QStringLiteral("nre"), QString::fromLatin1(nre));
    r.set(QStringLiteral("dre"), dre);
    r.set(QStringLiteral("ppos"), QStringLiteral("1"));
    tp->append(r);
  };
  order("1", d, "77", QDate(2024, 2, 1));
  order("2", d, "78", QDate(2024, 2, 2));
  order("3", QDate(2024, 4, 5), "79", QDate(2024, 2, 2));
  order("4", d, "", {});
  tp.reset();
  auto b = DbfTable::create(dep.file(QStringLiteral("bd11.dbf")),
                            {DbfField::C("rk", 3), DbfField::C("rasd", 4), DbfField::C("cst", 10), DbfField::C("cstv", 3),
                             DbfField::C("st", 3), DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("chet", 20),
                             DbfField::C("nbank", 3), DbfField::N("sum1", 15, 2), DbfField::C("scst", 10),
                             DbfField::C("dopkod", 10), DbfField::C("ndp", 10), DbfField::D("ddp")});
  const auto pay = [&](const char* rk, const char* sum, const char* scst, const char* dopkod, const char* ndp, QDate ddp) {
    DbfRecord r = b->blank();
    const auto put = [&](const char* f, const char* v) { r.set(QString::fromLatin1(f), QString::fromLatin1(v)); };
    put("rk", rk), put("rasd", "0801"), put("cst", "0110011111"), put("cstv", "244"), put("st", "226");
    put("nrs", kX), put("nomb", "001"), put("chet", kA), put("nbank", "001"), put("scst", scst), put("dopkod", dopkod);
    put("ndp", ndp);
    if (ddp.isValid()) r.set(QStringLiteral("ddp"), ddp);
    r.set(QStringLiteral("sum1"), *Decimal::parse(QString::fromLatin1(sum)));
    b->append(r);
  };
  pay("801", "100.00", "1", "D1", "", {});
  pay("801", "200.00", "2", "D2", "15", QDate(2024, 2, 3));
  pay("801", "300.00", "3", "D3", "", {});
  pay("181", "400.00", "4", "D4", "", {});
  pay("801", "400.00", "4", "", "", {});
  b.reset();
  talk.clear();
  talk.answer(Answer::No);
  EXPECT_FALSE(writeTargetCodes(true, false));
  ASSERT_EQ(talk.shown().size(), 1u);
  EXPECT_EQ(talk.shown()[0].text, " Записать из базы данных бюджетного отдела \nкоды цели за период с 01/01/2024 по 31/03/2024\n"
                                  "с учётом платёжных документов и без учёта подвидов?");
  EXPECT_EQ(test::readFile(td01()), before);

  talk.answer(Answer::Yes);
  ASSERT_TRUE(writeTargetCodes(true, false));
  QStringList got;
  auto t = DbfTable::open(td01(), OpenMode::ReadOnly);
  t->scan([&](const DbfRecord& r) {
    got << r.text(t->fieldIndex(QStringLiteral("dopkod"))).trimmed();
    return true;
  });
  EXPECT_EQ(got, (QStringList{"D1", "D2", "", ""}));
  EXPECT_EQ(waits().last(), "Выполнена корректировка кодов трансфертов");
}

}  // namespace
}  // namespace orve::books::journals
