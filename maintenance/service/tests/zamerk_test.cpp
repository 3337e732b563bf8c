// The administrator code 181 given in bulk, and the start of the reporting program.
#include "maintenance/service/tests/service_fixture.h"
#include "maintenance/service/zamerk.h"
#include "platform/dbf/journal.h"
#include "shell/roles.h"
#include "shell/settings.h"

#include <QFileInfo>
#include <poll.h>
#include <random>

using namespace orve;
using namespace orve::service;
using namespace orve::service::test;

namespace {

struct Row {
  const char* nbank;
  const char* chet;
  const char* nd;
  const char* nk;
  const char* rasdr;
  const char* rk;
  const char* expected;  // rk afterwards
  bool deleted = false;
};

// Accounts are wider than the usual C(10) here so that characters 10 to 12 exist.
const Row kRows[] = {
    {"000", "Филиалы", "1", "2", "", "005", "181"},                      // branches' account
    {"001", "Филиалы", "1", "2", "", "005", "005"},                      // other bank
    {"000", "Филиалы-2", "1", "2", "", "005", "005"},                    // other account
    {"123", "", "123456789231", "2", "", "005", "181"},                  // nd 10-12 "231"
    {"123", "", "2", "xxxxxxxxx231xx", "", "", "181"},                   // nk 10-12 "231"
    {"123", "", "12345678923", "2", "", "005", "005"},                   // too short for "231"
    {"123", "", "12345678954", "2", "", "005", "181"},                   // nd 10-11 "54"
    {"123", "", "1", "123456789640", "", "005", "181"},                  // nk "64"
    {"123", "", "12345678971", "2", "", "005", "181"},                   // "71"
    {"123", "", "1", "12345678981", "", "005", "181"},                   // "81"
    {"123", "", "12345678991", "12345678955", "", "005", "005"},          // "91", "55"
    {"123", "", "1234567895", "1234567896", "", "005", "005"},           // ten characters: none
    {"123", "", "1", "2", "0113", "005", "181"},                         // section 0113
    {"123", "", "1", "2", "0114", "005", "005"},
    {"000", "Филиалы", "123456789231", "2", "0113", "181", "181"},       // has it already
    {"000", "Филиалы", "123456789231", "2", "0113", "005", "005", true},  // deleted: untouched
};

class ZamerkTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    QFile::remove(db + "/td01.dbf");
    std::vector<std::vector<Value>> rows;
    std::vector<int> deleted;
    for (const Row& r : kRows) {
      rows.push_back({QString::fromUtf8(r.nbank), QString::fromUtf8(r.chet), QString::fromUtf8(r.nd),
                      QString::fromUtf8(r.nk), QString::fromUtf8(r.rasdr), QString::fromUtf8(r.rk)});
      if (r.deleted) deleted.push_back(static_cast<int>(rows.size() - 1));
    }
    makeTable(td01(), fields(), rows, deleted);
    shell::grparol = shell::roles::admin(); shell::roles::setRegistered(shell::grparol.get());
  }
  static std::vector<DbfField> fields() {
    return {DbfField::C(QStringLiteral("nbank"), 3), DbfField::C(QStringLiteral("chet"), 20),
            DbfField::C(QStringLiteral("nd"), 20),   DbfField::C(QStringLiteral("nk"), 20),
            DbfField::C(QStringLiteral("rasdr"), 4), DbfField::C(QStringLiteral("rk"), 3)};
  }
  QString td01() const { return db + "/td01.dbf"; }
  // rk of every row, deleted ones included, as python3-dbf reads the file.
  QStringList codes() {
    const auto r = runPython(QStringLiteral(R"(
import sys, dbf
t = dbf.Table(sys.argv[1], codepage='cp1251'); t.open()
print('|'.join(('*' if dbf.is_deleted(r) else '') + r.rk.strip() for r in t))
)"),
                             {td01()});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return r.out.trimmed().split(QLatin1Char('|'));
  }
  static QStringList before() {
    QStringList out;
    for (const Row& r : kRows) out << (r.deleted ? QStringLiteral("*") : QString()) + QString::fromUtf8(r.rk);
    return out;
  }
  static QStringList after() {
    QStringList out;
    for (const Row& r : kRows) out << (r.deleted ? QStringLiteral("*") : QString()) + QString::fromUtf8(r.expected);
    return out;
  }
};

}  // namespace

TEST_F(ZamerkTest, GivesTheCodeToEveryPostingThatMeetsAConditionAfterTheQuestion) {
  ui.answer(ui::Answer::Yes);
  int changed = 0;
  ASSERT_EQ(zamerk(&changed), ZamerkResult::Done);
  EXPECT_EQ(codes(), after());
  EXPECT_EQ(changed, 8);
  ASSERT_EQ(ui.questions().size(), 1u);
  const ui::Shown q = ui.questions()[0];
  EXPECT_EQ(q.text, QStringLiteral("Установить код администратора 181 в проводках?"));
  EXPECT_EQ(q.title, QStringLiteral("Внимание!"));
  EXPECT_EQ(q.buttons, ui::Buttons::YesNo);
  EXPECT_EQ(q.preselected, ui::Answer::No);
  EXPECT_FALSE(shell::WorkAreas::session().isOpen(QStringLiteral("td01")));  // opened and closed again
}

TEST_F(ZamerkTest, LeavesAnOpenTd01OpenWhereItStood) {
  auto& areas = shell::WorkAreas::session();
  areas.open(QStringLiteral("td01"), td01()).go(4);
  areas.open(QStringLiteral("bsprk"), db + "/bsprk.dbf");
  ui.answer(ui::Answer::Yes);
  ASSERT_EQ(zamerk(), ZamerkResult::Done);
  ASSERT_TRUE(areas.isOpen(QStringLiteral("td01")));
  EXPECT_EQ(areas.find(QStringLiteral("td01"))->recno(), 4u);
  EXPECT_EQ(areas.find(QStringLiteral("td01"))->get(QStringLiteral("rk")).text(), QStringLiteral("181"));
  EXPECT_EQ(areas.selected(), QStringLiteral("bsprk"));
  EXPECT_FALSE(areas.find(QStringLiteral("td01"))->isLocked(0));  // the file lock is let go
}

TEST_F(ZamerkTest, ChangesNothingWhenRefusedDeclinedBusyOrFailingHalfWay) {
  struct Case {
    const char* what;
    std::function<ZamerkResult()> run;
    ZamerkResult expected;
    const char* message;
  } cases[] = {
      {"not the administrator", [&] { shell::grparol = shell::roles::base(); return zamerk(); }, ZamerkResult::NotAdmin,
       "Код администратора в проводках устанавливает только администратор."},
      {"answered No", [&] { ui.answer(ui::Answer::No); return zamerk(); }, ZamerkResult::Declined, nullptr},
      {"file lock held by another workstation",
       [&] {
         HeldElsewhere other([&] {
           static auto c = engine::Cursor::open(td01());
           if (!c->flock()) _exit(1);
         });
         ui.answer(ui::Answer::Yes);
         return zamerk();
       },
       ZamerkResult::Busy, "Файл занят. Повторите попытку."},
      {"failure at the third row",
       [&] {
         ui.answer(ui::Answer::Yes);
         return zamerk(nullptr, [](int n) {
           if (n == 3) throw Error(QStringLiteral("Ошибка записи"), QStringLiteral("td01.dbf"));
         });
       },
       ZamerkResult::Failed, "Код администратора не установлен: Ошибка записи: td01.dbf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.clear();
    shell::grparol = shell::roles::admin(); shell::roles::setRegistered(shell::grparol.get());
    EXPECT_EQ(c.run(), c.expected);
    EXPECT_EQ(codes(), before());
    if (c.message) {
      EXPECT_EQ(ui.texts().last(), QString::fromUtf8(c.message));
    }
    EXPECT_EQ(Transactions::instance().level(), 0);
  }
}

TEST_F(ZamerkTest, AProgramKilledHalfWayLeavesTd01AsItWas) {
  // Many rows, each written slowly enough for the kill to land in the middle.
  {
    auto t = DbfTable::open(td01(), OpenMode::Exclusive);
    for (int i = 0; i < 400; ++i) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("rasdr"), QStringLiteral("0113"));
      r.set(QStringLiteral("rk"), QStringLiteral("005"));
      t->append(r);
    }
  }
  const QStringList untouched = codes();
  std::mt19937 rng(23);
  int recovered = 0;
  for (int round = 0; round < 6; ++round) {
    // The child says when its first row is written, so the kill lands inside the transaction
    // however long the program takes to get there.
    int started[2];
    ASSERT_EQ(pipe(started), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(started[0]);
      ui.answer(ui::Answer::Yes);
      zamerk(nullptr, [&](int n) {
        if (n == 1) (void)!write(started[1], "x", 1);
        usleep(200);
      });
      _exit(0);
    }
    close(started[1]);
    pollfd wait{started[0], POLLIN, 0};
    ASSERT_EQ(poll(&wait, 1, 20000), 1) << "round " << round;
    char c;
    ASSERT_EQ(read(started[0], &c, 1), 1) << "round " << round;
    close(started[0]);
    usleep(1000 * (rng() % 20));
    kill(pid, SIGKILL);
    int st = 0;
    waitpid(pid, &st, 0);
    recovered += Transactions::recoverFolder(db);  // the dead program's journal rolled back
    const QStringList now = codes();
    ASSERT_EQ(now, untouched) << "round " << round;  // never committed in that time: all undone
  }
  EXPECT_GT(recovered, 0);  // kills did land inside the transaction
}

TEST_F(ZamerkTest, ReportingProgramMissingOrRunWithTheMonth) {
  ASSERT_EQ(pppot(), -1);
  EXPECT_EQ(otmesot.get(), QStringLiteral("05"));
  EXPECT_EQ(mpla.get(), QStringLiteral("C:\\PROG\\orve_ot.exe"));
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, QStringLiteral("Нет файла Orve_ot.exe."));
  EXPECT_EQ(ui.shown()[0].kind, ui::Shown::Wait);
  EXPECT_FALSE(ui.shown()[0].nowait);
  EXPECT_EQ(ui.shown()[0].timeout, 0);

  // The file in the program folder is never run by itself: without a setting naming the
  // program, the step says so and nothing runs.
  const QByteArray out = QFile::encodeName(tmp.file("ran.txt"));
  writeScript(tmp.file("PROG/Orve_ot.exe"), "echo lying > '" + out + "'");
  shell::grmes = QStringLiteral("05");
  ui.clear();
  ASSERT_EQ(pppot(), -1);
  EXPECT_FALSE(QFileInfo::exists(tmp.file("ran.txt")));
  ASSERT_EQ(ui.texts(), QStringList{QString::fromUtf8(kPppotNotConfigured)});

  // The program the installation names runs in the program folder with the month.
  writeScript(tmp.file("reporting.sh"), "sleep 0.3; echo \"$#:$1:$(pwd)\" > '" + out + "'");
  writeFile(tmp.file("PROG/orvefin.ini"), "[programs]\norve_ot.exe = " + QFile::encodeName(tmp.file("reporting.sh")) + "\n");
  ASSERT_TRUE(shell::settings::load(tmp.file("PROG/orvefin.ini")));
  ASSERT_EQ(pppot(), 0);
  shell::settings::reset();
  // Waited for: the file is there as soon as the call returns.
  EXPECT_EQ(readFile(tmp.file("ran.txt")).trimmed(), "1:05:" + QFile::encodeName(tmp.file("PROG")));
  EXPECT_EQ(otmesot.get(), QStringLiteral("05"));
}
