// The "!" and import presses of the record tool bar over small report tables.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "platform/dbf/journal.h"
#include "shell/commands.h"
#include "shell/recalc.h"
#include "shell/state.h"
#include "shell/tests/kit_fixture.h"

namespace orve::shell::test {
namespace {

class RecalcTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    registerRecalc();
  }
  void TearDown() override {
    bcbrwtoolbar::setDefaultPress(QStringLiteral("bcrachbutton1"), nullptr);
    bcbrwtoolbar::setDefaultPress(QStringLiteral("bcimpbutton1"), nullptr);
    KitTest::TearDown();
  }
  // The live rows of the open table as "field=value|..." of the fields asked.
  QStringList rows(const std::vector<const char*>& fields) {
    auto t = DbfTable::open(table->path(), OpenMode::Shared);
    QStringList out;
    t->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      QStringList parts;
      for (const char* f : fields) {
        const Value v = r.get(QString::fromLatin1(f));
        parts << (v.isNumber() ? v.number().toString(2) : v.text().trimmed());
      }
      out << parts.join(u'|');
      return true;
    });
    return out;
  }
  void press(const char* browse, const char* button = "bcrachbutton1") {
    mgrbrw = QString::fromUtf8(browse);
    bar->press(QString::fromLatin1(button));
  }
};

const std::vector<DbfField> kBalances{DbfField::C("vo", 1),  DbfField::C("bk", 20),  DbfField::C("ndnk", 14),
                                      DbfField::C("nrs", 20), DbfField::C("nomb", 9), DbfField::C("korg", 40),
                                      DbfField::N("ost0", 15, 2)};

TEST_F(RecalcTest, BalancesGainTheirTotalsOnceAndKeepThemTrue) {
  make(QStringLiteral("q14.dbf"), kBalances,
       {{Value("1"), Value("K1"), Value("A"), Value("111"), Value("1"), Value("Org"), dec("10.01")},
        {Value("1"), Value("K1"), Value("A"), Value("112"), Value("1"), Value("Org"), dec("0.02")},
        {Value("1"), Value("K2"), Value("A"), Value("113"), Value("1"), Value("Org"), dec("5.00")},
        {Value("1"), Value("K2"), Value("A"), Value("114"), Value("1"), Value("Gone"), dec("99.00")}},
       {3});
  open(QStringLiteral("q14.dbf"));
  press("kgf2");
  const std::vector<const char*> f{"vo", "ndnk", "bk", "nrs", "korg", "ost0"};
  const QStringList first = rows(f);
  EXPECT_TRUE(first.contains(QStringLiteral("1|A||ВСЕГО по счету|ВСЕГО по счету|15.03")));
  EXPECT_TRUE(first.contains(QStringLiteral("1|A|K1|ИТОГО|ИТОГО|10.03")));
  EXPECT_TRUE(first.contains(QStringLiteral("1|A|K2|ИТОГО|ИТОГО|5.00")));
  EXPECT_EQ(first.size(), 6);

  // A balance on account B while A has its totals: one of each per account, A's updated.
  {
    auto t = DbfTable::open(table->path(), OpenMode::Shared);
    DbfRecord r = t->blank();
    r.set(QStringLiteral("vo"), Value("1"));
    r.set(QStringLiteral("ndnk"), Value("B"));
    r.set(QStringLiteral("bk"), Value("K1"));
    r.set(QStringLiteral("korg"), Value("Org"));
    r.set(QStringLiteral("ost0"), dec("-1.50"));
    t->append(r);
    r.set(QStringLiteral("ndnk"), Value("A"));
    r.set(QStringLiteral("ost0"), dec("2.00"));
    t->append(r);
  }
  press("kgf2");
  const QStringList second = rows(f);
  EXPECT_EQ(second.filter(QStringLiteral("|ВСЕГО по счету|")).size(), 2);
  EXPECT_EQ(second.filter(QStringLiteral("|ИТОГО|ИТОГО|")).size(), 3);
  EXPECT_TRUE(second.contains(QStringLiteral("1|A||ВСЕГО по счету|ВСЕГО по счету|17.03")));
  EXPECT_TRUE(second.contains(QStringLiteral("1|A|K1|ИТОГО|ИТОГО|12.03")));
  EXPECT_TRUE(second.contains(QStringLiteral("1|B||ВСЕГО по счету|ВСЕГО по счету|-1.50")));
  press("kgf2");
  EXPECT_EQ(rows(f), second);
}

const std::vector<DbfField> kDebt{DbfField::C("nono", 5),   DbfField::N("sumdog", 15, 2), DbfField::N("ostkr", 15, 2),
                                  DbfField::N("prix", 15, 2), DbfField::N("rasx", 15, 2),   DbfField::N("zadol", 15, 2),
                                  DbfField::N("zadol0", 15, 2)};

TEST_F(RecalcTest, DebtBookDropsRepaidDebtsNumbersAndTotals) {
  make(QStringLiteral("q39.dbf"), kDebt,
       {{Value(""), dec("100"), dec("50"), dec("10"), dec("20"), dec("0"), dec("1.10")},
        {Value(""), dec("70"), dec("30"), dec("0"), dec("30"), dec("30"), dec("5")},  // repaid
        {Value(""), dec("5"), dec("0"), dec("7.25"), dec("0"), dec("0"), dec("2.20")}});
  imsel = QStringLiteral("q39");
  open(QStringLiteral("q39.dbf"));
  press("dolgp");
  const std::vector<const char*> f{"nono", "sumdog", "zadol", "zadol0"};
  EXPECT_EQ(rows(f), (QStringList{QStringLiteral("1|100.00|40.00|1.10"), QStringLiteral("2|5.00|7.25|2.20"),
                                  QStringLiteral("ИТОГО|105.00|47.25|3.30")}));
  EXPECT_EQ(rows({"nono"}).first(), QStringLiteral("1"));
  auto t = DbfTable::open(table->path(), OpenMode::Shared);
  EXPECT_EQ(t->read(1).text(0), QStringLiteral("    1"));
  // Repeated: the same book, one "ИТОГО".
  press("dolgp");
  EXPECT_EQ(rows(f).size(), 3);
}

const std::vector<DbfField> kLower{DbfField::C("fil", 1),     DbfField::C("rasd", 2),         DbfField::C("podrasd", 2),
                                   DbfField::C("nono", 5),    DbfField::C("korgp", 60),       DbfField::N("sumdog", 15, 2),
                                   DbfField::N("ostkr", 15, 2), DbfField::N("prix", 15, 2),   DbfField::N("rasx", 15, 2),
                                   DbfField::N("zadol", 15, 2), DbfField::N("edizm", 3)};

TEST_F(RecalcTest, LowerBudgetDebtTotalsBySectionAndSubsection) {
  auto row = [](const char* r, const char* p, const char* ostkr, const char* prix, const char* rasx) {
    return std::vector<Value>{Value("1"), Value(r), Value(p), Value(""), Value("Кредитор"), dec("1"), dec(ostkr),
                              dec(prix), dec(rasx), dec("0"), dec("0")};
  };
  make(QStringLiteral("q39.dbf"), kLower,
       {row("1", "1", "10", "5", "3"), row("1", "2", "20", "0", "0"), row("2", "1", "7", "0", "7")});
  imsel = QStringLiteral("q39");
  open(QStringLiteral("q39.dbf"));
  press("dolg1");
  const QStringList got = rows({"nono", "rasd", "podrasd", "korgp", "ostkr", "zadol", "edizm"});
  EXPECT_EQ(got, (QStringList{
                     QStringLiteral("1|1|1|Кредитор|10.00|12.00|0.00"),
                     QStringLiteral("2|1|2|Кредитор|20.00|20.00|0.00"),
                     QStringLiteral("3|2|1|Кредитор|7.00|0.00|0.00"),
                     QStringLiteral("4|1|1|ИТОГО ПО ПОДРАЗДЕЛУ 1.1|10.00|12.00|1.00"),
                     QStringLiteral("5|1|2|ИТОГО ПО ПОДРАЗДЕЛУ 1.2|20.00|20.00|1.00"),
                     QStringLiteral("6|1||ИТОГО ПО РАЗДЕЛУ 1|30.00|32.00|1.00"),
                     QStringLiteral("7|2||ИТОГО ПО РАЗДЕЛУ 2|7.00|0.00|1.00"),
                     QStringLiteral("8|||ИТОГО|37.00|32.00|1.00"),
                 }));
  press("dolg1");
  EXPECT_EQ(rows({"nono", "rasd", "podrasd", "korgp", "ostkr", "zadol", "edizm"}), got);
}

TEST_F(RecalcTest, SecuritiesAndCreditStatement) {
  const std::vector<DbfField> sec{DbfField::C("nom1", 40),     DbfField::N("nom10", 15, 2), DbfField::N("nom13", 15, 2),
                                  DbfField::N("nom21", 15, 2), DbfField::N("nom22", 15, 2), DbfField::N("nom23", 15, 2),
                                  DbfField::N("nom24", 15, 2)};
  auto srow = [](const char* name, const char* v) {
    return std::vector<Value>{Value(name), dec(v), dec(v), dec(v), dec(v), dec(v), dec(v)};
  };
  make(QStringLiteral("q39.dbf"), sec,
       {srow("Заем 1", "3"), srow("Заем 2", "0"), srow("Внутренний долг ИТОГО", "0"), srow("Внешний долг ИТОГО", "9"),
        srow("Всего", "0")});
  rbasa = QStringLiteral("zaim");
  open(QStringLiteral("q39.dbf"));
  press("zaima");
  EXPECT_EQ(rows({"nom1", "nom10", "nom24"}), (QStringList{QStringLiteral("Заем 1|3.00|3.00"),
                                                            QStringLiteral("Внутренний долг ИТОГО|3.00|3.00"),
                                                            QStringLiteral("Внешний долг ИТОГО|9.00|9.00"),
                                                            QStringLiteral("Всего|3.00|3.00")}));
  rbasa = QString();
  window.reset();
  table.reset();

  const std::vector<DbfField> cr{DbfField::C("nono", 5), DbfField::C("pri", 10), DbfField::N("ost1", 15, 2),
                                 DbfField::N("ndkr", 15, 2), DbfField::N("nkkr", 15, 2), DbfField::N("ost2", 15, 2)};
  auto crow = [](const char* nono, const char* pri, const char* o1, const char* d, const char* k, const char* o2) {
    return std::vector<Value>{Value(nono), Value(pri), dec(o1), dec(d), dec(k), dec(o2)};
  };
  make(QStringLiteral("q14.dbf"), cr,
       {crow("", "", "0", "100", "40", "60"), crow("", "", "5", "0", "5", "0"), crow("", "15%", "0", "0", "0", "2"),
        crow("ИТОГО", "", "0", "0", "0", "0"), crow("ИТОГО", "%", "0", "0", "0", "0"), crow("С-ДО", "", "0", "0", "0", "0")});
  open(QStringLiteral("q14.dbf"));
  window->setCurrent(3, 2);
  press("kuifd");
  // The browse shows the recomputed statement from its first cell, the zero row gone.
  EXPECT_EQ(shown(), (std::vector<uint32_t>{1, 3, 4, 5, 6}));
  EXPECT_EQ(window->currentRow(), 0);
  EXPECT_EQ(window->currentColumn(), 0);
  EXPECT_EQ(rows({"nono", "ost1", "ndkr", "nkkr", "ost2"}),
            (QStringList{QStringLiteral("1|0.00|100.00|40.00|60.00"), QStringLiteral("2|0.00|0.00|0.00|2.00"),
                         QStringLiteral("ИТОГО|0.00|100.00|40.00|60.00"), QStringLiteral("ИТОГО|0.00|0.00|0.00|2.00"),
                         QStringLiteral("С-ДО|0.00|60.00|0.00|62.00")}));
  auto t = DbfTable::open(table->path(), OpenMode::Shared);
  EXPECT_EQ(t->read(1).text(0), QStringLiteral("   1 "));

  // A browse of no branch: nothing changes.
  const QStringList before = rows({"nono", "ost1", "ndkr", "nkkr", "ost2"});
  press("other");
  EXPECT_EQ(rows({"nono", "ost1", "ndkr", "nkkr", "ost2"}), before);
}

const std::vector<DbfField> kQ16{DbfField::C("vo", 1),       DbfField::C("ndnk", 14),     DbfField::C("bk", 20),
                                 DbfField::C("ved", 3),      DbfField::N("ost0", 15, 2), DbfField::N("ost1", 15, 2),
                                 DbfField::C("nbank", 3),    DbfField::C("chet", 20)};
const std::vector<DbfField> kVed00{DbfField::C("nrs", 20), DbfField::C("nomb", 9), DbfField::C("vo", 1),
                                   DbfField::C("ndnk", 14), DbfField::C("bk", 20),  DbfField::C("ved", 3),
                                   DbfField::N("ost0", 15, 2)};

TEST_F(RecalcTest, LedgerOpeningBalancesFromTheStatementBalances) {
  QDir().mkpath(real(QStringLiteral("C:\\F2015\\ispol")));
  makeTable(real(QStringLiteral("C:\\F2015\\ispol\\ved00.dbf")), kVed00,
            {{Value("111"), Value("1"), Value("2"), Value("1 302 11 000"), Value("K1"), Value("001"), dec("60.00")},
             {Value("112"), Value("1"), Value("2"), Value("1 302 11 000"), Value("K1"), Value("001"), dec("40.00")},
             {Value("113"), Value("1"), Value("1"), Value("1 205 11 000"), Value("K2"), Value("002"), dec("-30.00")},
             {Value("999"), Value("1"), Value("1"), Value("1 205 11 000"), Value("K2"), Value("002"), dec("500.00")}});
  makeTable(real(QStringLiteral("C:\\F2015\\bsporg1.dbf")),
            {DbfField::C("nrs", 20), DbfField::C("nomb", 9), DbfField::C("korg", 40), DbfField::C("korg1", 1)},
            {{Value("999"), Value("1"), Value("Закрытый"), Value("-")}});
  make(QStringLiteral("q16.dbf"), kQ16, {{Value("1"), Value("old"), Value(""), Value(""), dec("1"), dec("1"), Value(""), Value("")}});
  open(QStringLiteral("q16.dbf"));
  const std::vector<const char*> f{"vo", "ndnk", "bk", "ved", "ost0", "ost1"};

  ui.answer(ui::Answer::No);
  press("kg", "bcimpbutton1");
  EXPECT_EQ(ui.last().text, QStringLiteral("Перенести остатки на начало года из остатков по ведомости?"));
  EXPECT_EQ(rows(f), QStringList{QStringLiteral("1|old|||1.00|1.00")});

  ui.answer(ui::Answer::Yes);
  press("kg", "bcimpbutton1");
  EXPECT_EQ(rows(f), (QStringList{QStringLiteral("1|1 205 11 000|K2|002|-30.00|-30.00"),
                                  QStringLiteral("2|1 302 11 000|K1|001|100.00|100.00"),
                                  QStringLiteral("3|1 401 30 000|||-70.00|-70.00")}));
  EXPECT_EQ(window->model().rowCount(), 3);  // the browse shows the new balances at once

  // The file import of the statement of balances, and a browse of no import.
  // Without the import form in the build the press names it; with it, the form gets its two names.
  ui.clear();
  Commands::instance().remove(QStringLiteral("for_impv"));
  press("kgf2", "bcimpbutton1");
  EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("Команда \"for_impv\" не подключена.")});
  QStringList calls;
  Commands::instance().add(QStringLiteral("for_impv"), [&](const CommandArgs& a) {
    QStringList parts;
    for (const Value& v : a) parts << v.text();
    calls << parts.join(u' ');
  });
  press("kgf2", "bcimpbutton1");
  EXPECT_EQ(calls, QStringList{QStringLiteral("path_vip q_vip")});
  Commands::instance().remove(QStringLiteral("for_impv"));
  ui.clear();
  press("other", "bcimpbutton1");
  EXPECT_TRUE(ui.shown().empty());
}

// A generated statement of balances: every group is the exact sum of its included rows, the
// accounts marked "-" stay out, and the balancing row brings the ledger to zero.
TEST_F(RecalcTest, GeneratedStatementBalancesSumExactly) {
  std::mt19937 rng(7);
  std::map<QString, int64_t> want;  // kopecks per kind, account, code and department
  std::vector<std::vector<Value>> rows;
  int64_t total = 0;
  for (int i = 0; i < 2000; ++i) {
    const QString nrs = QString::number(100 + rng() % 12), vo = QString::number(1 + rng() % 3),
                  ndnk = QStringLiteral("1 20%1 11 000").arg(rng() % 4), bk = QStringLiteral("K%1").arg(rng() % 5),
                  ved = QStringLiteral("00%1").arg(rng() % 3);
    const int64_t k = static_cast<int64_t>(rng() % 2000000001) - 1000000000;
    rows.push_back({Value(nrs), Value("1"), Value(vo), Value(ndnk), Value(bk), Value(ved), Value(Decimal::fromInt(k, 2))});
    if (nrs == u"100" || nrs == u"101") continue;  // closed for balances
    want[vo + u'|' + ndnk + u'|' + bk + u'|' + ved] += k;
    total += k;
  }
  want[QStringLiteral("3|1 401 30 000||")] = -total;
  const QString ved00 = tmp.file(QStringLiteral("ved00.dbf")), bsp = tmp.file(QStringLiteral("bsporg1.dbf"));
  makeTable(ved00, kVed00, rows);
  makeTable(bsp, {DbfField::C("nrs", 20), DbfField::C("nomb", 9), DbfField::C("korg1", 1)},
            {{Value("100"), Value("1"), Value("-")}, {Value("101"), Value("1"), Value("-")}, {Value("102"), Value("1"), Value("")}});
  make(QStringLiteral("q16.dbf"), kQ16, {});
  auto q16 = DbfTable::open(real(QStringLiteral("C:\\WS\\q16.dbf")), OpenMode::Shared);
  auto v = DbfTable::open(ved00, OpenMode::Shared);
  auto b = DbfTable::open(bsp, OpenMode::Shared);
  EXPECT_EQ(importOpeningBalances(*q16, *v, b.get()), static_cast<int>(want.size()));
  std::map<QString, int64_t> got;
  Decimal sum;
  q16->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const Decimal o = r.number(4);
    EXPECT_EQ(o, r.number(5));
    sum += o;
    got[r.text(0).trimmed() + u'|' + r.text(1).trimmed() + u'|' + r.text(2).trimmed() + u'|' + r.text(3).trimmed()] =
        static_cast<int64_t>(o.withScale(2).mantissa());
    return true;
  });
  EXPECT_EQ(got, want);
  EXPECT_TRUE(sum.isZero());
}

// Many workstations' worth of rows, a recalculation killed midway: the table is either as it
// was or wholly recalculated once the next open rolls the transaction back.
TEST_F(RecalcTest, KilledRecalculationLeavesTheTableWhole) {
  std::vector<std::vector<Value>> many;
  for (int i = 0; i < 3000; ++i)
    many.push_back({Value(""), dec("1"), dec("1"), dec("0"), dec(i % 2 ? "1" : "0"), dec("0"), dec("0")});
  make(QStringLiteral("q39.dbf"), kDebt, many);
  imsel = QStringLiteral("q39");
  open(QStringLiteral("q39.dbf"));
  const QString path = table->path();
  auto state = [&] {
    auto t = DbfTable::open(path, OpenMode::Shared);
    int deleted = 0;
    for (uint32_t r = 1; r <= t->recordCount(); ++r) deleted += t->isDeleted(r) ? 1 : 0;
    return std::pair<uint32_t, int>{t->recordCount(), deleted};
  };
  std::mt19937 rng(11);
  int recovered = 0;
  for (int round = 0; round < 8; ++round) {
    pid_t pid = fork();
    if (pid == 0) {
      press("dolgp");
      _exit(0);
    }
    usleep(1000 * (1 + rng() % 30));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    recovered += Transactions::recoverFolder(tmp.file(QStringLiteral("WS")));
    const auto s = state();
    EXPECT_TRUE(s == (std::pair<uint32_t, int>{3000, 0}) || s == (std::pair<uint32_t, int>{3001, 1500})) << round;
    if (s.first == 3001) break;
  }
  EXPECT_GT(recovered, 0);

  // Another workstation holding a row keeps the recalculation out, nothing written.
  window.reset();
  table.reset();
  make(QStringLiteral("q39.dbf"), kDebt, many);
  open(QStringLiteral("q39.dbf"));
  pid_t holder = holdRowElsewhere(path, 2);
  ASSERT_GT(holder, 0);
  press("dolgp");
  release(holder);
  EXPECT_EQ(state(), (std::pair<uint32_t, int>{3000, 0}));
}

}  // namespace
}  // namespace orve::shell::test
