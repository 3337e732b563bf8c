// Expense registers of the treasury built into postings: the three ways a register names its
// counterparties, the KOSGU filter, the budget account's source codes and the classifiers the
// rows complete.
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dbf/journal.h"
#include "platform/testsupport/testsupport.h"
#include "statement/paydocs.h"
#include "statement/treasury.h"

namespace orve::statement {
namespace {

using namespace treasury;

QString u(const char* s) { return QString::fromUtf8(s); }
Decimal dec(const char* s) { return *Decimal::parse(QString::fromLatin1(s)); }
QString t(const Row& r, const char* f) {
  auto it = r.find(QString::fromLatin1(f));
  return it == r.end() ? QString() : it->second.text().trimmed();
}
Decimal n(const Row& r) { return r.at(QStringLiteral("sumst")).number(); }

// Expense code 901 0104 0100000000 244, KOSGU 225.
const char* kCode = "90101040100000000244225";
const char* kOther = "90101040100000000225226";  // kind 225: no expense correspondence
const char* kSource = "90101050201050000510";    // source operation 510
const char* kIncome = "18210102010011000120";

Line line(const char* cls, const char* kod, const char* sum, const char* inn = "", const char* kpp = "", const char* nrs = "",
          const char* ndp = "1") {
  Line l;
  l.rasd = u(cls);
  l.kod = QString::fromLatin1(kod);
  l.sumpl = dec(sum);
  l.inn = QString::fromLatin1(inn);
  l.kpp = QString::fromLatin1(kpp);
  l.nrs = QString::fromLatin1(nrs);
  l.ndp = l.idp = QString::fromUtf8(ndp);
  return l;
}

std::vector<Corr> corrs() {
  return {{"140120244", "2", "130405000", "3", {}, {}},   // expense
          {"130405510", "3", "130405000", "3", {}, {}},   // source
          {"130405000", "3", "130301244", "2", {}, {}},   // refund onto the expense account
          {"140110120", "1", "110000120", "1", u("д"), {}}};
}

Settings settings() {
  Settings s;
  s.rdv = QDate(2024, 3, 15);
  s.rchet = "40204810000000000001";
  s.rnomb = "042";
  return s;
}

// "z_v nrs nd nk sumst" for each row.
QStringList shown(const std::vector<Row>& rows) {
  QStringList out;
  for (const Row& r : rows)
    out << QStringList{t(r, "z_v"), t(r, "nrs"), t(r, "nd"), t(r, "nk"), n(r).toString()}.join(' ');
  return out;
}

TEST(ExpenseRegister, VariantAndMissingKinds) {
  struct Case {
    std::vector<Line> lines;
    Variant v;
  } cases[] = {
      {{line("Р", kCode, "1", "7701"), line("Р", kCode, "1", "", "", "40702")}, Variant::Account},
      {{line("Р", kCode, "1"), line("Р", kCode, "1", "7701")}, Variant::Inn},
      {{line("Р", kCode, "1"), line("3", kSource, "1")}, Variant::Plain},
  };
  for (const Case& c : cases) EXPECT_EQ(variantOf(c.lines), c.v);
  Line k244 = line("Р", kCode, "1");
  Line k225 = line("Р", kOther, "1");
  std::vector<Corr> none = {{"140120111", "2", "130405000", "3", {}, {}}};
  ExpenseBuilt b = expenseRows({k244, k225, k244}, none, settings(), {});
  EXPECT_EQ(b.missingKinds, "244,225");
  EXPECT_TRUE(b.rows.empty());  // plain rows without a correspondence are not built
}

class InnRegister : public ::testing::Test {
 protected:
  ExpenseContext ctx;
  void SetUp() override {
    ctx.orgs = {{"A1", "01", "7701", {}, {}, {}},
                {"A2", "02", "7701", {}, {}, {}},
                {"X", "09", "7702", {}, {}, "-"},
                {"B", "03", "7703", "9999", "B1", {}}};
    ctx.kosgu = {"225", "226"};
  }
};

TEST_F(InnRegister, RowsByGroup) {
  struct Case {
    const char* what;
    std::vector<Line> lines;
    bool consolidated;
    QStringList rows;
  } cases[] = {
      {"two accounts of one tax number", {line("Р", kCode, "10.00", "7701")}, true,
       {"Р A1 140120244 130405000 10.00", "Р A2 140120244 130405000 10.00"}},
      {"consolidated on", {line("Р", kCode, "10.00", "7703")}, true, {"Р B1 140120244 130405000 10.00"}},
      {"consolidated off", {line("Р", kCode, "10.00", "7703")}, false, {"Р B 140120244 130405000 10.00"}},
      {"zero amounts skipped", {line("Р", kCode, "0.00", "7703"), line("Р", kCode, "1.00", "7703")}, false,
       {"Р B 140120244 130405000 1.00"}},
      // The excluded organisation joins nothing; the total differs, so the row comes back on the budget account.
      {"excluded organisation", {line("Р", kCode, "5.00", "7702")}, true,
       {"Р 40204810000000000001 140120244 130405000 5.00"}},
      // The reversal takes the general list by the credit analytic, the revenue row is negated.
      {"reversal and revenue",
       {line("Р", kCode, "2.00", "7703", "(-)"), line("Д", kIncome, "3.00", "7703")}, false,
       {"Р B 130405000 130301244 2.00", "Д 40204810000000000001 140110120 110000120 -3.00"}},
  };
  for (const Case& c : cases) {
    ctx.consolidated = c.consolidated;
    ExpenseBuilt b = expenseRows(c.lines, corrs(), settings(), ctx);
    EXPECT_EQ(shown(b.rows), c.rows) << c.what;
  }
  ExpenseBuilt d = expenseRows({line("Р", kCode, "2.00", "7703", "(-)")}, corrs(), settings(), ctx);
  ASSERT_EQ(d.rows.size(), 1u);
  EXPECT_EQ(t(d.rows[0], "rk"), "901");
  EXPECT_EQ(t(d.rows[0], "rasdr1") + t(d.rows[0], "cst1") + t(d.rows[0], "cstv1") + t(d.rows[0], "st1"), QString(kCode).mid(3));
  EXPECT_EQ(t(d.rows[0], "rasdr"), "");
  ExpenseBuilt a = expenseRows({line("Р", kCode, "2.00", "7703")}, corrs(), settings(), ctx);
  EXPECT_EQ(t(a.rows[0], "rasdr") + t(a.rows[0], "cst") + t(a.rows[0], "cstv") + t(a.rows[0], "st"), QString(kCode).mid(3));
}

TEST_F(InnRegister, TheBuiltRowsAddUpToTheRegister) {
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> kop(1, 9999999);
  std::vector<Line> lines;
  Decimal total;
  const char* inns[] = {"7703", "7704", "7705"};
  ctx.orgs = {{"B", "03", "7703", {}, {}, {}}, {"C", "04", "7704", {}, {}, {}}, {"D", "05", "7705", {}, {}, {}}};
  for (int i = 0; i < 1000; ++i) {
    const QByteArray sum = QByteArray::number(kop(gen) / 100) + "." + QByteArray::number(100 + kop(gen) % 100).mid(1);
    const QByteArray nd = QByteArray::number(i);
    lines.push_back(line("Р", kCode, sum.constData(), inns[i % 3], "", "", nd.constData()));
    total = total + lines.back().sumpl;
  }
  auto sum = [](const std::vector<Row>& rows) {
    Decimal s;
    for (const Row& r : rows) s = s + n(r);
    return s;
  };
  ExpenseBuilt all = expenseRows(lines, corrs(), settings(), ctx);
  EXPECT_EQ(all.rows.size(), 1000u);
  EXPECT_EQ(sum(all.rows), total);
  for (const Row& r : all.rows) EXPECT_NE(t(r, "nrs"), settings().rchet);
  ctx.orgs.erase(ctx.orgs.begin() + 1);  // "C" leaves the classifier
  ExpenseBuilt less = expenseRows(lines, corrs(), settings(), ctx);
  EXPECT_EQ(sum(less.rows), total);
  int onBudget = 0;
  for (const Row& r : less.rows)
    if (t(r, "nrs") == settings().rchet) {
      ++onBudget;
      EXPECT_EQ(t(r, "nomb"), "042");
    }
  EXPECT_EQ(onBudget, 333);
}

TEST(AccountRegister, RefundsSubKindsAndTheRefundRule) {
  // Without KOSGU: the filter would drop the credit posting, which has no debit KOSGU.
  Line refund = line("Р", "90101040100000000244", "-50.00", "", "", "40702810");
  refund.tipsr = "010100";
  ExpenseBuilt b = expenseRows({refund}, corrs(), settings(), {{}, {"225"}, true});
  ASSERT_EQ(shown(b.rows), (QStringList{"Р 40702810 140120244 130405000 -50.00", "Р 40702810 130405000 130301244 50.00"}));
  EXPECT_EQ(t(b.rows[0], "pvid"), "10100");
  EXPECT_EQ(t(b.rows[1], "pvid1"), "10100");
  EXPECT_EQ(t(b.rows[1], "rasdr1") + t(b.rows[1], "cst1") + t(b.rows[1], "cstv1"), "01040100000000244");
  EXPECT_EQ(t(b.rows[0], "nomb"), "");
  std::vector<Corr> withRule = corrs();
  withRule.push_back({"120211510", "3", "140120244", "2", {}, {}});
  b = expenseRows({refund}, withRule, settings(), {{}, {"225"}, true});
  // The rule's own correspondence is a refund one too: a second credit posting.
  ASSERT_EQ(shown(b.rows), (QStringList{"Р 40702810 140120244 130405000 0", "Р 40702810 130405000 130301244 50.00",
                                        "Р 40702810 120211510 140120244 50.00"}));
}

TEST(PlainRegister, BlanksNumbersAndCorrespondences) {
  Line spaced = line("Р", "901 0104 0100000000 244 225", "7.00");
  Line skipped = line("Р", kCode, "8.00", "", "", "", "Х");
  Line unmatched = line("Р", kOther, "9.00");
  ExpenseBuilt b = expenseRows({spaced, skipped, unmatched}, corrs(), settings(), {{}, {"225"}, true});
  ASSERT_EQ(shown(b.rows), QStringList{"Р 40204810000000000001 140120244 130405000 7.00"});
  EXPECT_EQ(t(b.rows[0], "cst") + t(b.rows[0], "st"), "0100000000225");
}

TEST(ExpenseRegister, KosguFilterAndSourceCodes) {
  ExpenseContext ctx{{{"B", "03", "7703", {}, {}, {}}}, {"225"}, true};
  Line blank = line("Р", "90101040100000000244", "1.00", "7703");
  Line zeros = line("Р", "90101040100000000244000", "1.00", "7703");
  Line unknown = line("Р", "90101040100000000244999", "1.00", "7703");
  Line good = line("Р", kCode, "1.00", "7703");
  ExpenseBuilt b = expenseRows({blank, zeros, unknown, good}, corrs(), settings(), ctx);
  EXPECT_EQ(b.rows.size(), 1u);
  EXPECT_EQ(b.withoutKosgu, 3);
  // Without KOSGU on any row nothing is filtered; the source codes go by side.
  Settings s = settings();
  s.us510 = "US510";
  s.us610 = "US610";
  ctx.kosgu.clear();
  b = expenseRows({line("Р", "90101040100000000244", "1.00", "7703"), line("Р", "90101040100000000244", "1.00", "7703", "(-)"),
                   line("3", kSource, "1.00", "7703"), line("Д", kIncome, "1.00")},
                  corrs(), s, ctx);
  QStringList codes;
  for (const Row& r : b.rows) codes << t(r, "z_v") + ":" + t(r, "ist") + "/" + t(r, "ist1");
  EXPECT_EQ(codes, (QStringList{u("Р:/US610"), u("Р:US510/"), u("3:") + kSource + "/US610", u("Д:US510/")}));
  EXPECT_EQ(b.withoutKosgu, 0);
}

class Classifiers : public ::testing::Test {
 protected:
  test::TempDir tmp;
  QString orgs, codes;
  void SetUp() override {
    orgs = tmp.file("bsporg1.dbf");
    codes = tmp.file("borgkod.dbf");
    paydocs::layTable(orgs, {DbfField::C("nrs", 20), DbfField::C("nomb", 9), DbfField::C("korg", 40), DbfField::C("org", 100)},
                      {{{"nrs", "40702"}, {"nomb", "005"}, {"korg", "Old"}, {"org", "Old"}}});
    paydocs::layTable(codes,
                      {DbfField::C("rk", 3), DbfField::C("rasd", 4), DbfField::C("cst", 10), DbfField::C("cstv", 3),
                       DbfField::C("pvid", 5), DbfField::C("im", 100), DbfField::C("nd_op", 1)},
                      {});
  }
  QStringList orgRows() {
    QStringList out;
    DbfTable::open(orgs)->scan([&](const DbfRecord& r) {
      if (!r.deleted()) out << r.text(0).trimmed() + "|" + r.text(1).trimmed() + "|" + r.text(2).trimmed();
      return true;
    });
    return out;
  }
  // A process that is killed inside its write of the expense codes, under the file lock.
  void killedWhileWriting(const std::function<void(DbfTable&)>& write) {
    const pid_t killed = fork();
    if (killed == 0) {
      auto b = DbfTable::open(codes, OpenMode::Shared);
      writeUnderFileLock(*b, [&] {
        write(*b);
        ::kill(::getpid(), SIGKILL);
      });
      _exit(0);
    }
    int st = 0;
    waitpid(killed, &st, 0);
    ASSERT_TRUE(WIFSIGNALED(st));
  }
  // A workstation that finds the classifier held tries again, as its user would, for half a
  // minute at most.
  static void retried(const std::function<void()>& write) {
    for (QDeadlineTimer deadline(30000);;) {
      try {
        return write();
      } catch (const FileInUse&) {
        if (deadline.hasExpired()) throw;
        usleep(20000);
      }
    }
  }
  int codeRows() {
    int k = 0;
    DbfTable::open(codes)->scan([&](const DbfRecord& r) {
      k += r.deleted() ? 0 : 1;
      return true;
    });
    return k;
  }
  std::vector<Line> lines() {
    Line a = line("Р", kCode, "1", "", "", "40702");
    a.kname = "New";
    Line b = line("Р", kCode, "1", "", "", "40703");
    b.kname = "Fresh";
    return {a, b, a};
  }
};

TEST_F(Classifiers, OrganisationsAddedAndRenamed) {
  auto t1 = DbfTable::open(orgs, OpenMode::Shared);
  EXPECT_EQ(addOrganisations(*t1, lines(), false), 1);
  EXPECT_EQ(orgRows(), (QStringList{"40702|005|Old", "40703||Fresh"}));
  EXPECT_EQ(addOrganisations(*t1, lines(), true), 0);
  EXPECT_EQ(orgRows(), (QStringList{"40702|005|New", "40703||Fresh"}));
}

// Kinds of funds: a new sub-kind is marked for review; an entry with a transfer code and no
// sub-kind is copied under the rows' sub-kind, which the sub-kinds classifier gains; the rows
// then find their transfer code by the five digits of their kind.
TEST_F(Classifiers, SubKindsFromKindsOfFunds) {
  const QString kinds16 = tmp.file("tsp16.dbf");
  paydocs::layTable(kinds16, {DbfField::C("pvid", 5), DbfField::C("im", 100)}, {});
  paydocs::layTable(codes,
                    {DbfField::C("rk", 3), DbfField::C("rasd", 4), DbfField::C("cst", 10), DbfField::C("cstv", 3),
                     DbfField::C("pvid", 5), DbfField::C("im", 100), DbfField::C("korg", 40), DbfField::C("rasdd", 20),
                     DbfField::C("dkd", 50), DbfField::C("dopkod", 10), DbfField::C("nd_op", 1)},
                    {{{"rk", "901"}, {"rasd", "0104"}, {"cst", "0100000000"}, {"cstv", "244"}, {"rasdd", kIncome}, {"dkd", "D1"}}});
  Line a = line("Р", "90101040100000000244", "1.00", "", "", "40702");
  a.tipsr = "010100";
  ExpenseBuilt b = expenseRows({a}, corrs(), settings(), {});
  auto tb = DbfTable::open(codes, OpenMode::Shared);
  auto k = DbfTable::open(kinds16, OpenMode::Shared);
  EXPECT_EQ(addSubKinds(*tb, b.rows, {"010200"}, 10), 1);
  EXPECT_EQ(addSubKinds(*tb, b.rows, {"010200"}, 10), 0);  // once
  EXPECT_EQ(addSubKinds(*tb, b.rows, {"010100"}, 10), 0);  // a known kind adds none
  QStringList marked;
  tb->scan([&](const DbfRecord& r) {
    marked << r.get("pvid").text().trimmed() + "|" + r.get("nd_op").text().trimmed();
    return true;
  });
  EXPECT_EQ(marked, (QStringList{"|", "10100|*"}));
  EXPECT_EQ(clearNewMarks(*tb), 1);
  // The new entry has no transfer code: the copy of the first under 10100 is not added, the
  // entry of five parts being there already.
  EXPECT_EQ(addSubKindCopies(*tb, k.get(), b.rows, 10), 0);
  tb.reset();
  paydocs::layTable(codes,
                    {DbfField::C("rk", 3), DbfField::C("rasd", 4), DbfField::C("cst", 10), DbfField::C("cstv", 3),
                     DbfField::C("pvid", 5), DbfField::C("im", 100), DbfField::C("korg", 40), DbfField::C("rasdd", 20),
                     DbfField::C("dkd", 50), DbfField::C("dopkod", 10), DbfField::C("nd_op", 1)},
                    {{{"rk", "901"}, {"rasd", "0104"}, {"cst", "0100000000"}, {"cstv", "244"}, {"rasdd", kIncome}, {"dkd", "D1"}}});
  tb = DbfTable::open(codes, OpenMode::Shared);
  EXPECT_EQ(addSubKindCopies(*tb, k.get(), b.rows, 10), 1);
  QStringList copies, named;
  tb->scan([&](const DbfRecord& r) {
    copies << r.get("pvid").text().trimmed() + "|" + r.get("rasdd").text().trimmed() + "|" + r.get("dkd").text().trimmed() +
                  "|" + r.get("im").text().trimmed();
    return true;
  });
  EXPECT_EQ(copies, (QStringList{QString("|") + kIncome + "|D1|", QString("10100|") + kIncome + u("|D1|Тип средств 01.01.00")}));
  k->scan([&](const DbfRecord& r) {
    named << r.get("pvid").text().trimmed() + "|" + r.get("im").text().trimmed();
    return true;
  });
  EXPECT_EQ(named, QStringList{u("10100|Тип средств 01.01.00")});
  // The pair of the copy with a revenue entry of kind 01.01.00 gives the row its codes.
  transferCodesByKinds(b.rows, *tb, {{kIncome, "D1", "01.02.00,01.01.00", {}, {}, {}}}, 10);
  EXPECT_EQ(t(b.rows[0], "pvid") + "|" + t(b.rows[0], "rasddr") + "|" + t(b.rows[0], "dkdr"), QString("10100|") + kIncome + "|D1");
  transferCodesByKinds(b.rows, *tb, {{kIncome, "D1", "01.02.00", {}, {}, {}}}, 10);
  EXPECT_EQ(t(b.rows[0], "rasddr"), "");
}

TEST_F(Classifiers, FourProcessesAndAKilledOneAddEachCodeOnce) {
  Row r;
  r[QStringLiteral("rk")] = Value(QStringLiteral("901"));
  r[QStringLiteral("rasdr")] = Value(QStringLiteral("0104"));
  r[QStringLiteral("cst")] = Value(QStringLiteral("0100000000"));
  r[QStringLiteral("cstv")] = Value(QStringLiteral("244"));
  const std::vector<Row> rows{r, r};
  // A process killed while it holds the file lock leaves the table whole.
  killedWhileWriting([](DbfTable& b) {
    DbfRecord x = b.blank();
    x.set(QStringLiteral("rk"), Value(QStringLiteral("902")));
    b.append(x);
  });
  int st = 0;
  std::vector<pid_t> kids;
  for (int i = 0; i < 4; ++i) {
    const pid_t p = fork();
    if (p == 0) {
      auto b = DbfTable::open(codes, OpenMode::Shared);
      auto o = DbfTable::open(orgs, OpenMode::Shared);
      retried([&] { addExpenseCodes(*b, rows, 10); });
      retried([&] { addOrganisations(*o, lines(), false); });
      _exit(0);
    }
    kids.push_back(p);
  }
  for (pid_t p : kids) {
    waitpid(p, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
  EXPECT_EQ(codeRows(), 1);
  EXPECT_EQ(orgRows(), (QStringList{"40702|005|Old", "40703||Fresh"}));
}


// The full layout of the expense-code classifier, with `rows` (rk 901, section 0104, kind 244
// unless given).
void layCodes(const QString& path, std::vector<Row> rows) {
  for (Row& r : rows)
    for (const auto& [f, v] : {std::pair{"rk", "901"}, {"rasd", "0104"}, {"cstv", "244"}})
      if (!r.count(QString::fromLatin1(f))) r[QString::fromLatin1(f)] = Value(QString::fromLatin1(v));
  paydocs::layTable(path,
                    {DbfField::C("rk", 3), DbfField::C("rasd", 4), DbfField::C("cst", 10), DbfField::C("cstv", 3),
                     DbfField::C("pvid", 5), DbfField::C("im", 100), DbfField::C("korg", 40), DbfField::C("rasdd", 20),
                     DbfField::C("dkd", 50), DbfField::C("dopkod", 20), DbfField::C("nd_op", 1)},
                    rows);
}
Row codeEntry(const char* cst, const char* pvid = "", const char* rasdd = "", const char* dkd = "", const char* dopkod = "") {
  return {{"cst", Value(QString::fromLatin1(cst))},     {"pvid", Value(QString::fromLatin1(pvid))},
          {"rasdd", Value(QString::fromLatin1(rasdd))}, {"dkd", Value(QString::fromLatin1(dkd))},
          {"dopkod", Value(QString::fromLatin1(dopkod))}};
}
// A built expense row of code 901 0104 <cst> 244 with its register's kind of funds and purpose code.
Row builtRow(const char* cst, const char* tipsr = "", const char* kodc = "") {
  return {{"z_v", Value(u("Р"))},  {"rk", Value("901")},         {"rasdr", Value("0104")},
          {"cst", Value(QString::fromLatin1(cst))}, {"cstv", Value("244")},
          {"_tipsr", Value(QString::fromLatin1(tipsr))}, {"_kodc", Value(QString::fromLatin1(kodc))}};
}
QString codesOf(const Row& r) { return t(r, "pvid") + "|" + t(r, "rasddr") + "|" + t(r, "dkdr") + "|" + t(r, "dopkod"); }
QStringList entries(const QString& path) {
  QStringList out;
  DbfTable::open(path)->scan([&](const DbfRecord& r) {
    if (!r.deleted())
      out << QStringList{r.get("cst").text().trimmed(), r.get("pvid").text().trimmed(), r.get("rasdd").text().trimmed(),
                         r.get("dkd").text().trimmed()}
                 .join('|');
    return true;
  });
  return out;
}
// A chooser that notes the list it is shown (its columns 2, 6, 7 and 8 per row) and marks rows.
struct Marker {
  std::vector<int> mark;
  int shown = 0;
  Choice seen;
  QStringList list;
  std::function<void(const Choice&)> fn() {
    return [this](const Choice& c) {
      ++shown;
      seen = c;
      list.clear();
      auto tb = DbfTable::open(c.workTable, OpenMode::Exclusive);
      tb->scan([&](const DbfRecord& r) {
        list << QStringList{r.text(3).trimmed(), r.text(5).trimmed(), r.text(6).trimmed(), r.text(7).trimmed(), r.text(8).trimmed()}
                    .join('|');
        return true;
      });
      for (int i : mark) {
        DbfRecord r = tb->read(static_cast<uint32_t>(i));
        r.set("vybor", Value("1"));
        tb->write(r);
      }
    };
  }
};

// One expense code with entries under other sub-kinds: the list shows them all, ordered, with a
// separator, and the first marked entry gives every row of the code its codes; a code whose
// entries are all the rows' own asks nothing.
TEST_F(Classifiers, SameExpenseCodesAreChosenInTheList) {
  struct Case {
    const char* what;
    std::vector<int> mark;  // records of the list
    QString got;            // codes of the rows of the first code
  } cases[] = {
      {"no mark: the entry of the rows' sub-kind", {}, "|X1|D1|"},
      {"the first mark wins", {2, 3}, "10100|X2|D2|001"},
      {"a marked separator is no choice", {4}, "|X1|D1|"},
  };
  for (const Case& c : cases) {
    layCodes(codes, {codeEntry("0100000000", "", "X1", "D1"), codeEntry("0100000000", "10200", "X3", "D3"),
                     codeEntry("0100000000", "10100", "X2", "D2", "001"), codeEntry("0200000000", "", "X9", "D9")});
    std::vector<Row> rows{builtRow("0100000000"), builtRow("0200000000"), builtRow("0100000000")};
    Marker m{c.mark};
    auto tb = DbfTable::open(codes, OpenMode::Shared);
    transferCodesChosen(rows, *tb, 10, tmp.path(), m.fn());
    ASSERT_EQ(m.shown, 1) << c.what;
    EXPECT_EQ(m.seen.message, u(kSameExpenseCodes));
    EXPECT_EQ(m.seen.columns.size(), 9u);
    EXPECT_EQ(m.seen.columns[0].second, u("Выбор"));
    EXPECT_EQ(m.seen.columns[7].second, u("Доп.кл.расх."));
    EXPECT_EQ(m.list, (QStringList{"0100000000||X1|D1|", "0100000000|10100|X2|D2|001", "0100000000|10200|X3|D3|",
                                   "----------|---|--------------------|--------------------|---"}))
        << c.what;
    EXPECT_EQ(codesOf(rows[0]), c.got) << c.what;
    EXPECT_EQ(codesOf(rows[2]), c.got) << c.what;
    EXPECT_EQ(codesOf(rows[1]), "|X9|D9|") << c.what;
    EXPECT_FALSE(QFileInfo::exists(tmp.file("qborg.dbf")));
  }
  layCodes(codes, {codeEntry("0100000000", "", "X1", "D1"), codeEntry("0100000000", "10100", "X2", "D2")});
  std::vector<Row> rows{builtRow("0100000000"), builtRow("0100000000")};
  rows[1][QStringLiteral("pvid")] = Value("10100");
  Marker m{{1}};
  auto tb = DbfTable::open(codes, OpenMode::Shared);
  transferCodesChosen(rows, *tb, 10, tmp.path(), m.fn());
  EXPECT_EQ(m.shown, 0);  // each entry is a row's own
  EXPECT_EQ(codesOf(rows[0]) + "," + codesOf(rows[1]), "|X1|D1|,10100|X2|D2|");
}

// Rows with purpose codes: their sub-kinds join the classifier once; an entry without a transfer
// code takes the single revenue entry of the chief administrator and budget element that holds
// its purpose code without asking, several are offered, and only empty fields are written.
TEST_F(Classifiers, PurposeCodesFindTheirTransferCodes) {
  const QString a = "80220230024050000150", b = "80220229999050000150", foreign = "90120230024050000150";
  auto cls = [](const char* head, const char* kodc) { return QString::fromLatin1(head).leftJustified(25, ' ') + kodc; };
  const std::vector<RevenueEntry> revenue{{a, cls("A", "001"), {}, {}, {}, {}},
                                          {b, cls("B", "002"), {}, {}, {}, {}},
                                          {b, cls("C", "002"), {}, {}, {}, {}},
                                          {foreign, cls("F", "001"), {}, {}, {}, {}},
                                          {a, cls("L", "0011"), {}, {}, {}, {}}};
  layCodes(codes, {codeEntry("0100000000", "", "X1", "D1"), codeEntry("0300000000", "10100", "KEPT", "DK")});
  std::vector<Row> rows{builtRow("0100000000", "010100", "001"), builtRow("0200000000", "01.01.00", "002"),
                        builtRow("0100000000", "010100", "001"), builtRow("0300000000", "010100", "002")};
  auto tb = DbfTable::open(codes, OpenMode::Shared);
  EXPECT_EQ(addPurposeEntries(*tb, rows, 10), 2);
  EXPECT_EQ(addPurposeEntries(*tb, rows, 10), 0);
  for (const Row& r : rows) EXPECT_EQ(t(r, "pvid"), "10100");
  const QString first = "0100000000|10100|" + a + "|" + cls("A", "001");
  const QStringList base{"0100000000||X1|D1", "0300000000|10100|KEPT|DK"};
  struct Case {
    const char* what;
    std::vector<int> mark;  // records of the list
    QStringList after;
  } cases[] = {
      {"none marked: the single candidate only", {}, base + QStringList{first, "0200000000|10100||"}},
      {"the second marked", {2}, base + QStringList{first, "0200000000|10100|" + b + "|" + cls("C", "002")}},
  };
  tb.reset();
  // The entries the additions made, their transfer fields emptied.
  auto empty = [&](const char* cst) {
    auto fresh = DbfTable::open(codes, OpenMode::Shared);
    fresh->scan([&](const DbfRecord& r) {
      if (r.get("cst").text().trimmed() == cst && r.get("pvid").text().trimmed() == "10100") {
        DbfRecord x = r;
        x.set("rasdd", Value(QString()));
        x.set("dkd", Value(QString()));
        fresh->write(x);
      }
      return true;
    });
  };
  for (const Case& c : cases) {
    empty("0100000000");
    empty("0200000000");
    Marker m{c.mark};
    {
      auto fresh = DbfTable::open(codes, OpenMode::Shared);
      purposeTransferCodes(*fresh, rows, revenue, "802", "05", 10, tmp.path(), m.fn());
    }
    EXPECT_EQ(m.shown, 1) << c.what;
    EXPECT_EQ(m.seen.message, u(kSamePurposes));
    EXPECT_EQ(m.seen.columns[6].second, u("Код дохода"));
    EXPECT_EQ(m.list, (QStringList{"0200000000|10100|" + b + "|" + cls("B", "002") + "|002",
                                   "0200000000|10100|" + b + "|" + cls("C", "002") + "|002",
                                   "----------|---|--------------------||------------"}))
        << c.what;
    EXPECT_EQ(entries(codes), c.after) << c.what;
  }
  // Left with one entry to fill and one candidate for it: written without asking, once.
  empty("0100000000");
  Marker m;
  auto fresh = DbfTable::open(codes, OpenMode::Shared);
  EXPECT_EQ(purposeTransferCodes(*fresh, rows, revenue, "802", "05", 10, tmp.path(), m.fn()), 1);
  EXPECT_EQ(purposeTransferCodes(*fresh, rows, revenue, "802", "05", 10, tmp.path(), m.fn()), 0);
  EXPECT_EQ(m.shown, 0);
  EXPECT_EQ(entries(codes), cases[1].after);
}

// Several stations adding the purpose-code entries and their transfer codes at once, after one
// killed while it held the lock: each entry once, its transfer code written once.
TEST_F(Classifiers, PurposeEntriesFromFourProcessesAndAKilledOne) {
  layCodes(codes, {codeEntry("0100000000")});
  const std::vector<RevenueEntry> revenue{
      {"80220230024050000150", QString(25, ' ') + "001", {}, {}, {}, {}}};
  killedWhileWriting([](DbfTable& b) {
    b.append(b.blank());
    DbfRecord x = b.read(1);
    x.set("rasdd", Value("HALF"));
    b.write(x);
  });
  int st = 0;
  std::vector<pid_t> kids;
  for (int i = 0; i < 4; ++i) {
    const pid_t p = fork();
    if (p == 0) {
      try {
        std::vector<Row> rows{builtRow("0100000000", "010100", "001")};
        auto b = DbfTable::open(codes, OpenMode::Shared);
        retried([&] { addPurposeEntries(*b, rows, 10); });
        retried([&] { purposeTransferCodes(*b, rows, revenue, "802", "05", 10, tmp.path(), {}); });
        _exit(0);
      } catch (const std::exception&) {
        _exit(1);
      }
    }
    kids.push_back(p);
  }
  for (pid_t p : kids) {
    waitpid(p, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
  EXPECT_EQ(entries(codes), (QStringList{"0100000000|||", "0100000000|10100|80220230024050000150|001"}));
}

}  // namespace
}  // namespace orve::statement
