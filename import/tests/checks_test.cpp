// The classifier checks of imported rows over small work tables and classifiers: the questions,
// the rows excluded, the codes added (recalled, stamped), the observer role, and two processes
// adding the same codes at once and one killed while it adds.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>

#include "import/checks.h"
#include "import/tests/documents.h"
#include "import/tests/fixture.h"
#include "platform/dbf/journal.h"
#include "shell/roles.h"

namespace orve::import::test {
namespace {

QString stationUser() { return QStringLiteral("WS1#ivanov"); }

struct Checking : Station {
  Checking() {
    shell::grparol = QString();
    shell::setMachineUserSource(stationUser);
  }
  ~Checking() {
    shell::setMachineUserSource(nullptr);
    shell::grparol = QString();
  }
  QString q33() const { return ws("q33.dbf"); }
  // q33 of the fields given, one row per list of values (a leading "-" marks the row deleted).
  void rows(const std::vector<DbfField>& fields, const std::vector<QStringList>& values) const {
    QFile::remove(q33());
    auto t = DbfTable::create(q33(), fields);
    for (QStringList v : values) {
      DbfRecord r = t->blank();
      if (!v.isEmpty() && v.first() == QStringLiteral("-")) {
        r.setDeleted(true);
        v.removeFirst();
      }
      for (int k = 0; k < v.size(); ++k) r.set(k, v[k]);
      t->append(r);
    }
  }
  QString classifier(const char* name) const { return dir.path() + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".dbf"); }
  // dbfread's rows of a classifier (deleted rows left out).
  QStringList kept(const char* name, const char* fields) const { return records(classifier(name), QString::fromLatin1(fields)).mid(1); }
};

TEST(Proverka, ExcludesOnlyTheRowsOfTheMissingCodes) {
  for (const ui::Answer answer : {ui::Answer::Yes, ui::Answer::No}) {
    SCOPED_TRACE(answer == ui::Answer::Yes ? "Yes" : "No");
    Checking st;
    classifierTable(st.dir.path(), "tsp14", {{{"st", "21"}}, {{"st", "11"}}, {{"st", "211"}}}, {false, false, true});
    st.rows({DbfField::C("st", 4), DbfField::N("sumst", 16, 2)},
            {{"211", "1"}, {"21", "2"}, {"11", "3"}, {" 211", "4"}, {"", "5"}, {"-", "300", "6"}, {"9", "7"}});
    st.ui.answer(answer);
    EXPECT_EQ(proverka(st.q33(), QStringLiteral("st"), QStringLiteral("ALLTRIM(st)"), QStringLiteral("tsp14"), QStringLiteral("КОСГУ")),
              answer == ui::Answer::Yes);
    // The code held only by a deleted row is missing; a deleted row's code is never asked about.
    ASSERT_EQ(st.ui.questions().size(), 1u);
    const ui::Shown q = st.ui.questions().front();
    EXPECT_EQ(q.title, QStringLiteral("Продолжить?"));
    EXPECT_EQ(q.text, QStringLiteral("В классификаторе КОСГУ\nотсутствуют коды 211,9\nСуммы записаны не будут."));
    EXPECT_EQ(q.buttons, ui::Buttons::YesNo);
    EXPECT_EQ(q.preselected, ui::Answer::No);
    const QStringList kept = answer == ui::Answer::Yes ? QStringList{"2.0", "3.0", "5.0"}
                                                       : QStringList{"1.0", "2.0", "3.0", "4.0", "5.0", "7.0"};
    EXPECT_EQ(records(st.q33(), QStringLiteral("sumst")).mid(1), kept);
  }
  {
    // Every code held: no question. 300 missing codes: one message lists them all.
    Checking st;
    classifierTable(st.dir.path(), "bsprk", {{{"rk", "901"}}});
    std::vector<QStringList> rows{{"901"}};
    QStringList codes;
    for (int i = 0; i < 300; ++i) {
      codes << QStringLiteral("%1").arg(1000 + i);
      rows.push_back({codes.last()});
    }
    st.rows({DbfField::C("rk", 4)}, {{"901"}});
    EXPECT_TRUE(proverka(st.q33(), QStringLiteral("rk"), QStringLiteral("rk"), QStringLiteral("bsprk"), QStringLiteral("x")));
    EXPECT_TRUE(st.ui.questions().empty());
    st.rows({DbfField::C("rk", 4)}, rows);
    EXPECT_FALSE(proverka(st.q33(), QStringLiteral("rk"), QStringLiteral("rk"), QStringLiteral("bsprk"), QStringLiteral("x")));
    ASSERT_EQ(st.ui.questions().size(), 1u);
    EXPECT_TRUE(st.ui.questions().front().text.contains(codes.join(QLatin1Char(','))));
  }
  for (const char* classifier : {"bsprk", "tsp15"}) {
    // An expression the language refuses, or a classifier missing, ends the check with its message.
    SCOPED_TRACE(classifier);
    Checking st;
    classifierTable(st.dir.path(), "bsprk", {{{"rk", "901"}}});
    st.rows({DbfField::C("rk", 4)}, {{"1"}});
    const QString expression = QString::fromLatin1(classifier) == QStringLiteral("bsprk") ? QStringLiteral("nosuchfield") : QStringLiteral("rk");
    EXPECT_FALSE(proverka(st.q33(), expression, QStringLiteral("rk"), QString::fromLatin1(classifier), QStringLiteral("x")));
    ASSERT_EQ(st.ui.questions().size(), 1u);
    EXPECT_EQ(st.ui.questions().front().title, QStringLiteral("Прерывание"));
    EXPECT_EQ(records(st.q33(), QStringLiteral("rk")).mid(1), QStringList{"1"});
  }
}

TEST(Dobavl, AddsTheMissingCodesOnceTheUserAgrees) {
  Checking st;
  classifierTable(st.dir.path(), "tsp12",
                  {{{"cst", "0110000001"}, {"im", "Есть"}}, {{"cst", "0110000002"}, {"im", "Удалена"}}}, {false, true});
  st.rows({DbfField::C("cst", 10), DbfField::C("im", 20)},
          {{"0110000001", "а"}, {"0110000002", "б"}, {"0110000003", "в"}, {"0110000003", "г"}, {"01***", "д"}, {"", "е"},
           {"-", "0110000009", "ж"}});
  const auto run = [&] {
    return dobavl(st.q33(), QStringLiteral("cst"), QStringLiteral("cst, im, UPPER(im) AS imdop"), QStringLiteral("cst"),
                  QStringLiteral("tsp12"), QStringLiteral("ЦСР"), QDateTime(QDate(2024, 3, 5), QTime(14, 25, 40)));
  };
  EXPECT_FALSE(run());  // no answer scripted: No stands preselected
  ASSERT_EQ(st.ui.questions().size(), 1u);
  const ui::Shown q = st.ui.questions().front();
  EXPECT_EQ(q.title, QStringLiteral("Добавить и продолжить?"));
  EXPECT_EQ(q.text, QStringLiteral("В классификаторе ЦСР\nотсутствуют коды 0110000002,0110000003\n"));
  EXPECT_EQ(q.preselected, ui::Answer::No);
  EXPECT_EQ(st.kept("tsp12", "cst"), QStringList{"0110000001"});

  st.ui.answer(ui::Answer::Yes);
  EXPECT_TRUE(run());
  // The deleted row recalled (its own values kept), the new code appended from its last row
  // with the stamp of the station, the day and month and the time to the minute.
  EXPECT_EQ(st.kept("tsp12", "cst,im,imdop,klient"),
            (QStringList{"0110000001|Есть||", "0110000002|Удалена||", "0110000003|г|Г|WS1#ivanov05/03/14:25"}));
  st.ui.clear();
  EXPECT_TRUE(run());
  EXPECT_TRUE(st.ui.questions().empty());
}

TEST(Dobavl, CorrespondencesWithKindsAreNeverAskedAbout) {
  Checking st;
  classifierTable(st.dir.path(), "tsp4", {{{"nd", "140110000"}, {"prd", "2"}, {"nk", "110110000"}, {"prk", "2"}}});
  st.rows({DbfField::C("nd", 9), DbfField::C("nk", 9)}, {{"140110000", "110110000"}, {"120211510", "140110610"}});
  const QString code = QStringLiteral("ALLTRIM(nd)+' '+nk");
  const QString held = QStringLiteral("ALLTRIM(nd)+' '+nk+prd+prk");
  // Kinds set by the field list: nothing asked, nothing added, even for the pair tsp4 lacks.
  EXPECT_TRUE(dobavl(st.q33(), code, QStringLiteral("nd,nk,'3' AS prd,'1' AS prk"), held, QStringLiteral("tsp4"),
                     QStringLiteral("корреспонденций")));
  EXPECT_TRUE(st.ui.questions().empty());
  // Empty kinds: the pair tsp4 holds takes its kinds and drops out; only the other is asked
  // about and appended with empty kinds.
  st.ui.answer(ui::Answer::Yes);
  EXPECT_TRUE(dobavl(st.q33(), code, QStringLiteral("nd,nk,'' AS prd,'' AS prk"), held, QStringLiteral("tsp4"),
                     QStringLiteral("корреспонденций")));
  ASSERT_EQ(st.ui.questions().size(), 1u);
  EXPECT_EQ(st.ui.questions().front().text, QStringLiteral("В классификаторе корреспонденций\nотсутствуют коды 120211510 140110610\n"));
  EXPECT_EQ(st.kept("tsp4", "nd,prd,nk,prk"), (QStringList{"140110000|2|110110000|2", "120211510||140110610|"}));

  // The observer role appends nothing: the codes are shown and the run ends as after No.
  Checking obs;
  shell::grparol = shell::roles::observer();
  classifierTable(obs.dir.path(), "tsp12", {});
  obs.rows({DbfField::C("cst", 10)}, {{"0110000003"}});
  EXPECT_FALSE(dobavl(obs.q33(), QStringLiteral("cst"), QStringLiteral("cst"), QStringLiteral("cst"), QStringLiteral("tsp12"),
                      QStringLiteral("ЦСР")));
  ASSERT_EQ(obs.ui.questions().size(), 1u);
  EXPECT_EQ(obs.ui.questions().front().title, QStringLiteral("Прерывание"));
  EXPECT_EQ(obs.ui.questions().front().buttons, ui::Buttons::Ok);
  EXPECT_TRUE(obs.kept("tsp12", "cst").isEmpty());
}

TEST(Dobavl, TwoProcessesAddEachCodeOnceAndAKilledOneLeavesNoPart) {
  Checking st;
  constexpr int kCodes = 60;
  std::vector<QStringList> rows;
  std::multiset<QString> codes;
  for (int i = 0; i < kCodes; ++i) {
    rows.push_back({QStringLiteral("01100%1").arg(i, 5, 10, QLatin1Char('0'))});
    codes.insert(rows.back().first());
  }
  st.rows({DbfField::C("cst", 10)}, rows);
  const auto addAll = [&] {
    st.ui.answer(ui::Answer::Yes);
    return dobavl(st.q33(), QStringLiteral("cst"), QStringLiteral("cst"), QStringLiteral("cst"), QStringLiteral("tsp12"),
                  QStringLiteral("ЦСР"));
  };
  const auto added = [&] {
    const QStringList l = st.kept("tsp12", "cst");
    return std::multiset<QString>(l.begin(), l.end());
  };
  classifierTable(st.dir.path(), "tsp12", {});
  const pid_t pid = fork();
  if (pid == 0) {
    bool ok = false;
    try {
      ok = addAll();
    } catch (...) {
    }
    _exit(ok ? 0 : 1);
  }
  EXPECT_TRUE(addAll());
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(added(), codes);

  std::mt19937 rng(89);
  for (int round = 0; round < 4; ++round) {
    classifierTable(st.dir.path(), "tsp12", {});
    const pid_t child = fork();
    if (child == 0) {
      addAll();
      pause();
    }
    usleep(1000 * (2 + rng() % 30));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    Transactions::recoverFolder(st.dir.path());
    const std::multiset<QString> before = added();
    EXPECT_TRUE(before.empty() || before == codes) << "round " << round;
    addAll();
    EXPECT_EQ(added(), codes) << "round " << round;
  }
}

}  // namespace
}  // namespace orve::import::test
