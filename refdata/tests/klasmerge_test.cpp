// The update merge and the fix-ups around a classifier browse, on a demo installation: the
// question and its roles, the markers, a killed merge, the revenue and source code merges, the
// first-digit change of the correspondences, the used-code marks and the expense-code pairing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "refdata/classifiers.h"
#include "refdata/klasfix.h"
#include "refdata/klasmerge.h"
#include "refdata/klassif.h"
#include "refdata/mprbrw.h"
#include "refdata/tests/demo_setup.h"
#include "shell/areas.h"
#include "shell/roles.h"
#include "shell/state.h"

using namespace orve;
using namespace orve::refdata;
using shell::WorkAreas;

namespace {

using Row = std::vector<std::pair<const char*, Value>>;

class MergeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = tmp.file(QStringLiteral("demo"));
    fixtures::layDemo(dir, 20);
    registerBrowser();
    registerFixUps();
    main = std::make_unique<ui::MainWindow>();
    main->resize(900, 600);
    main->show();
    admin();
    shell::blokirovka = 0;
    shell::vvvrkr = QString();
    shell::vvvel = QStringLiteral("05");
    shell::grgod = QStringLiteral("2016");
    ui::setLastKey(0);
  }
  void TearDown() override {
    klassifHooks() = {};
    WorkAreas::session().closeAll();
    shell::roles::setRegistered(QString());
    main.reset();
  }
  void admin() {
    shell::grparol = QStringLiteral("KOVRIDANS01");
    shell::roles::setRegistered(QStringLiteral("KOVRIDANS01"));
    shell::klnomo = QString();
  }
  QString db() const { return dir + QStringLiteral("/F2016"); }
  QString path(const QString& table) { return engine::Container::open(db() + QStringLiteral("/budget.dbc"))->tablePath(table); }
  // Writes a table of a classifier's layout (or given fields) with rows; `deleted` marks rows.
  void write(const QString& file, const std::vector<DbfField>& fields, const std::vector<Row>& rows,
             const std::vector<int>& deleted = {}) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile::remove(file);
    auto t = DbfTable::create(file, fields);
    for (size_t i = 0; i < rows.size(); ++i) {
      DbfRecord r = t->blank();
      for (const auto& [f, v] : rows[i]) r.set(QString::fromLatin1(f), v);
      const uint32_t n = t->append(r);
      if (std::find(deleted.begin(), deleted.end(), int(i)) != deleted.end()) t->setDeleted(n, true);
    }
  }
  // Replaces the rows of a classifier of the container and rebuilds its tags.
  void fill(const QString& table, const std::vector<Row>& rows, const std::vector<int>& deleted = {}) {
    {
      auto t = DbfTable::open(path(table), OpenMode::Exclusive);
      t->zap();
      for (size_t i = 0; i < rows.size(); ++i) {
        DbfRecord r = t->blank();
        for (const auto& [f, v] : rows[i]) r.set(QString::fromLatin1(f), v);
        const uint32_t n = t->append(r);
        if (std::find(deleted.begin(), deleted.end(), int(i)) != deleted.end()) t->setDeleted(n, true);
      }
    }
    auto c = engine::Cursor::open(path(table), OpenMode::Exclusive);
    c->tags().reindex();
  }
  // field values of every row in file order ("*" in front of a deleted one).
  QStringList column(const QString& file, const char* field) {
    auto t = DbfTable::open(file, OpenMode::Shared);
    QStringList out;
    t->scan([&](const DbfRecord& r) {
      out << (r.deleted() ? QStringLiteral("*") : QString()) + r.get(QString::fromLatin1(field)).text().trimmed();
      return true;
    });
    return out;
  }
  void browse(const QString& table, const QString& key, std::function<void(ui::BrowseWindow&)> drive = {}) {
    klassifHooks().opened = [drive](ui::BrowseWindow& w) {
      if (drive) drive(w);
      if (!w.ended()) w.end(ui::key::Esc);
    };
    mprbrw(table, key, QStringLiteral("Т"));
  }
  QString update(const QString& table) { return db() + QStringLiteral("/nvers/") + table.toUpper() + QStringLiteral("V.dbf"); }

  test::TempDir tmp;
  QString dir;
  ui::ScriptedInteraction talk;
  ui::ScopedInteraction scope{talk};
  std::unique_ptr<ui::MainWindow> main;
};

const char* const kAsk = "Выполнить обновление классификатора?";

// The merge of tsp12: the question (No preselected, empty title), its roles, the markers while
// open and the stamps after, a deletion refused by the container.
TEST_F(MergeTest, UpdateFileMergedByKeyWithMarkers) {
  fill(QStringLiteral("tsp12"), {{{"cst", "0110100190"}, {"im", "старое"}, {"klient", "a"}},
                                 {{"cst", "0210100590"}, {"im", "удаляемое"}},
                                 {{"cst", "0310100590"}, {"im", "нужное"}}});
  // A child table whose rows keep 0310100590 from being deleted.
  {
    auto c = engine::Container::open(db() + QStringLiteral("/budget.dbc"));
    c->createTable(QStringLiteral("tspch"), {DbfField::C(QStringLiteral("cst"), 10)});
    write(c->tablePath(QStringLiteral("tspch")), {DbfField::C(QStringLiteral("cst"), 10)}, {{{"cst", "0310100590"}}});
    c->addTag(QStringLiteral("tspch"), {QStringLiteral("cst"), QStringLiteral("cst")});
    c->addRelation({QStringLiteral("tsp12"), QStringLiteral("tsp12"), QStringLiteral("tspch"), QStringLiteral("cst")});
    auto child = engine::Cursor::open(c->tablePath(QStringLiteral("tspch")), OpenMode::Exclusive);
    child->tags().create({QStringLiteral("cst"), QStringLiteral("cst")});
  }
  const std::vector<DbfField> fields = findClassifier(QStringLiteral("tsp12"))->fields;
  write(update(QStringLiteral("tsp12")), fields,
        {{{"cst", "0110100190"}, {"im", "новое имя"}}, {{"cst", "0410100590"}, {"im", "добавленное"}},
         {{"cst", "0210100590"}}, {{"cst", "0310100590"}}, {{"cst", "0999999999"}}},
        {2, 3, 4});
  const QByteArray before = test::readFile(path(QStringLiteral("tsp12")));

  // Other roles and pickers are never asked.
  shell::grparol = QStringLiteral("KOVRIDAN01");
  browse(QStringLiteral("tsp12"), QStringLiteral("cst"));
  admin();
  shell::blokirovka = 1;
  WorkAreas::session().open(QStringLiteral("tsp12"), path(QStringLiteral("tsp12")));
  browse(QStringLiteral("tsp12"), QStringLiteral("cst"));
  WorkAreas::session().closeAll();
  shell::blokirovka = 0;
  EXPECT_FALSE(talk.texts().contains(QString::fromUtf8(kAsk)));

  // No keeps the file and changes nothing.
  talk.answer(ui::Answer::No);
  browse(QStringLiteral("tsp12"), QStringLiteral("cst"));
  ASSERT_EQ(talk.questions().size(), 1u);
  EXPECT_EQ(talk.questions()[0].text, QString::fromUtf8(kAsk));
  EXPECT_EQ(talk.questions()[0].title, QString());
  EXPECT_EQ(talk.questions()[0].preselected, ui::Answer::No);
  EXPECT_TRUE(QFileInfo::exists(update(QStringLiteral("tsp12"))));
  EXPECT_EQ(test::readFile(path(QStringLiteral("tsp12"))), before);

  // Yes: the markers while the browse is open, the stamps after it.
  talk.answer(ui::Answer::Yes);
  QStringList open;
  browse(QStringLiteral("tsp12"), QStringLiteral("cst"), [&](ui::BrowseWindow&) { open = column(path(QStringLiteral("tsp12")), "klient"); });
  const QString stamp = klientStamp();
  ASSERT_EQ(open.size(), 4);
  EXPECT_TRUE(open[0].startsWith(QStringLiteral("*изм.    "))) << open[0].toStdString();
  EXPECT_TRUE(open[1].startsWith(QStringLiteral("**изм.    "))) << open[1].toStdString();  // deleted
  EXPECT_TRUE(open[2].startsWith(QStringLiteral("*ош. удаления   "))) << open[2].toStdString();
  EXPECT_TRUE(open[3].startsWith(QStringLiteral("*новый   "))) << open[3].toStdString();
  EXPECT_FALSE(QFileInfo::exists(update(QStringLiteral("tsp12"))));
  EXPECT_EQ(column(path(QStringLiteral("tsp12")), "im"),
            (QStringList{"новое имя", "*удаляемое", "нужное", "добавленное"}));
  const QStringList after = column(path(QStringLiteral("tsp12")), "klient");
  EXPECT_EQ(after[0].left(5), stamp.left(5));
  EXPECT_FALSE(after[0].contains(u'*'));
  EXPECT_TRUE(after[2].startsWith(QStringLiteral("*ош. удаления")));
  EXPECT_FALSE(after[3].contains(u'*'));
  EXPECT_FALSE(QFileInfo::exists(updateCopyPath(path(QStringLiteral("tsp12")))));
}

// A merge killed halfway leaves the classifier as it was once the folder is recovered, and the
// update file in nvers.
TEST_F(MergeTest, AKilledMergeLeavesTheClassifierAndTheFile) {
  std::vector<Row> rows, upd;
  for (int i = 0; i < 2500; ++i) {
    rows.push_back({{"cst", QString::number(1000000000 + i)}, {"im", "было"}});
    upd.push_back({{"cst", QString::number(1000000000 + i)}, {"im", "стало"}});
  }
  fill(QStringLiteral("tsp12"), rows);
  const std::vector<DbfField> fields = findClassifier(QStringLiteral("tsp12"))->fields;
  write(update(QStringLiteral("tsp12")), fields, upd);
  auto names = [&] {
    const QStringList l = column(path(QStringLiteral("tsp12")), "im");
    return std::set<QString>(l.begin(), l.end());
  };
  std::mt19937 rng(5);
  int recovered = 0;
  for (int round = 0; round < 8; ++round) {
    const pid_t pid = fork();
    if (pid == 0) {
      talk.answer(ui::Answer::Yes);
      browse(QStringLiteral("tsp12"), QStringLiteral("cst"));
      _exit(0);
    }
    // Killed a little after its transaction has begun, so a loaded machine cannot make every
    // kill land before the merge.
    test::killInsideTransaction(pid, db(), int(rng() % 5));
    recovered += Transactions::recoverFolder(db());
    const std::set<QString> seen = names();
    ASSERT_EQ(seen.size(), 1u) << "round " << round;
    if (seen == std::set<QString>{QStringLiteral("было")}) EXPECT_TRUE(QFileInfo::exists(update(QStringLiteral("tsp12"))));
    else break;
  }
  EXPECT_GT(recovered, 0);
}

// The merge shows its progress; cancelled there, it leaves the classifier and the update file.
TEST_F(MergeTest, ACancelledMergeChangesNothing) {
  std::vector<Row> rows, upd;
  for (int i = 0; i < 50; ++i) {
    rows.push_back({{"cst", QString::number(1000000000 + i)}, {"im", "было"}});
    upd.push_back({{"cst", QString::number(1000000000 + i)}, {"im", "стало"}});
  }
  fill(QStringLiteral("tsp12"), rows);
  write(update(QStringLiteral("tsp12")), findClassifier(QStringLiteral("tsp12"))->fields, upd);
  const QByteArray before = test::readFile(path(QStringLiteral("tsp12")));
  talk.answer(ui::Answer::Yes);
  talk.cancelProgressAtStep(20);
  browse(QStringLiteral("tsp12"), QStringLiteral("cst"));
  bool progressShown = false;
  for (const auto& sh : talk.shown()) progressShown = progressShown || sh.kind == ui::Shown::ProgressStart;
  EXPECT_TRUE(progressShown);
  EXPECT_EQ(test::readFile(path(QStringLiteral("tsp12"))), before);
  EXPECT_TRUE(QFileInfo::exists(update(QStringLiteral("tsp12"))));
  EXPECT_TRUE(talk.texts().join(u'|').contains(QStringLiteral("Обновление классификатора не выполнено.")));
  // Not cancelled, the same file merges whole.
  talk.answer(ui::Answer::Yes);
  browse(QStringLiteral("tsp12"), QStringLiteral("cst"));
  const QStringList names = column(path(QStringLiteral("tsp12")), "im");
  EXPECT_EQ(std::set<QString>(names.begin(), names.end()), std::set<QString>{QStringLiteral("стало")});
}

// tsp15 and tsp2n: the chief administrator "000" for an empty setting, the administrator put in
// front of a code of the budget element, a name spread over every administrator, and an empty
// tsp2n started from last year's "113" codes.
TEST_F(MergeTest, SourceAndRevenueMerges) {
  DbfTable::open(path(QStringLiteral("tsp15")), OpenMode::Exclusive)->zap();
  fill(QStringLiteral("tsp15"), {{{"ist", "80101020000050000710"}, {"im", "a"}}, {{"ist", "90001020000050000710"}, {"im", "b"}},
                                 {{"ist", "80101030000050000710"}, {"im", "c"}}});
  write(update(QStringLiteral("tsp15")), findClassifier(QStringLiteral("tsp15"))->fields,
        {{{"ist", "00001020000050000710"}, {"im", "новое"}}, {{"ist", "00001050201050000610"}, {"im", "элемент"}}});
  talk.answer(ui::Answer::Yes);
  browse(QStringLiteral("tsp15"), QStringLiteral("ist"));
  EXPECT_EQ(shell::vvvrkr.get(), QStringLiteral("000"));
  EXPECT_EQ(column(path(QStringLiteral("tsp15")), "im"), (QStringList{"новое", "новое", "c", "элемент"}));
  EXPECT_EQ(column(path(QStringLiteral("tsp15")), "ist").last(), QStringLiteral("00001050201050000610"));

  // Last year's tsp2n beside this year's database.
  const QString prev = dir + QStringLiteral("/F2015");
  write(prev + QStringLiteral("/tsp2n.dbf"), findClassifier(QStringLiteral("tsp2n"))->fields,
        {{{"rasd", "00011301995101000130"}, {"im", "взят"}}, {{"rasd", "00011301995100000130"}, {"im", "0000"}},
         {{"rasd", "00011401995101000130"}, {"im", "не 113"}}});
  fill(QStringLiteral("tsp2n"), {});
  shell::vvvrkr = QStringLiteral("802");
  write(update(QStringLiteral("tsp2n")), findClassifier(QStringLiteral("tsp2n"))->fields,
        {{{"rasd", "00020230024050000150"}, {"im", "элемента"}}});
  talk.answer(ui::Answer::Yes);
  browse(QStringLiteral("tsp2n"), QStringLiteral("rasd+dkd+kim"));
  EXPECT_EQ(column(path(QStringLiteral("tsp2n")), "rasd"),
            (QStringList{"00011301995101000130", "80220230024050000150"}));
}

// The first-digit change of tsp4 and the ledger files (a database whose accounts are wider than
// ten characters), and the code kinds from the chart.
TEST_F(MergeTest, CorrespondencesFirstDigitAndKinds) {
  std::vector<DbfField> wide = findClassifier(QStringLiteral("tsp4"))->fields;
  for (DbfField& f : wide)
    if (f.name == u"nd" || f.name == u"nk" || f.name == u"nd1" || f.name == u"nk1") f.width = 14;
  write(path(QStringLiteral("tsp4")), wide,
        {{{"nd", "01050251000"}, {"nk", "1050251000"}, {"nd1", "0300000000"}},
         {{"nd", "02021151000"}, {"nk", "13010273000"}, {"nd1", "03010273000"}},
         {{"nd", "12021151000"}, {"nk", "13010273000"}},
         {{"nd", "0202115100"}, {"nk", "1301"}}});
  {
    auto c = engine::Cursor::open(path(QStringLiteral("tsp4")), OpenMode::Exclusive);
    c->tags().create({QStringLiteral("tsp4"), QStringLiteral("nd+prd+nk+prk")});
  }
  write(db() + QStringLiteral("/ispol/kg00.dbf"), {DbfField::C(QStringLiteral("ndnk"), 14)}, {{{"ndnk", "02021151000"}}, {{"ndnk", "020211510"}}});
  write(db() + QStringLiteral("/tsps.dbf"), {DbfField::C(QStringLiteral("bch"), 14)}, {{{"bch", "03010273000"}}});
  fill(QStringLiteral("pbch"), {{{"bch", "020211510"}, {"rasdel", "0"}, {"iskl", "2"}, {"im", "Счёт расходов"}},
                                {{"bch", "030102730"}, {"iskl", "3"}, {"im", "Источник"}}});
  const QString q = QStringLiteral(
      "Заменить в первой позиции 0 на 1 для бюджетных счетов?    После замены необходимо установить отчётный месяц ЯНВАРЬ и "
      "пересчитать главную книгу по текущий месяц.");

  // Held by another workstation, a file of the five changes nothing and is named.
  {
    test::HeldElsewhere held([&] {
      static std::unique_ptr<engine::Cursor> c;
      c = engine::Cursor::open(db() + QStringLiteral("/tsps.dbf"), OpenMode::Shared);
      c->flock();
    });
    talk.answer(ui::Answer::Yes);
    browse(QStringLiteral("tsp4"), QStringLiteral("nd+nk"));
    ASSERT_GE(talk.questions().size(), 2u) << talk.texts().join(u'|').toStdString();
    EXPECT_EQ(talk.questions()[0].text, q);
    EXPECT_EQ(talk.questions()[0].title, QStringLiteral("Выход"));
    EXPECT_EQ(talk.questions()[0].preselected, ui::Answer::No);
    EXPECT_TRUE(talk.questions()[1].text.contains(QStringLiteral("tsps.dbf")));
    EXPECT_EQ(column(path(QStringLiteral("tsp4")), "nd")[0], QStringLiteral("01050251000"));
    EXPECT_EQ(column(db() + QStringLiteral("/ispol/kg00.dbf"), "ndnk")[0], QStringLiteral("02021151000"));
  }
  talk.clear();
  talk.answer(ui::Answer::Yes);
  browse(QStringLiteral("tsp4"), QStringLiteral("nd+nk"));
  // Row 2's converted pair exists (row 3): it keeps its accounts, its nd1 converts all the same.
  EXPECT_EQ(column(path(QStringLiteral("tsp4")), "nd"), (QStringList{"11050251000", "02021151000", "12021151000", "0202115100"}));
  EXPECT_EQ(column(path(QStringLiteral("tsp4")), "nd1"), (QStringList{"0300000000", "13010273000", "", ""}));
  EXPECT_EQ(column(db() + QStringLiteral("/ispol/kg00.dbf"), "ndnk"), (QStringList{"12021151000", "020211510"}));
  EXPECT_EQ(column(db() + QStringLiteral("/tsps.dbf"), "bch"), (QStringList{"13010273000"}));
  // Kinds and names: the chart row keyed "0" + characters 2-12 of the account.
  const QStringList prd = column(path(QStringLiteral("tsp4")), "prd"), im = column(path(QStringLiteral("tsp4")), "im");
  EXPECT_EQ(prd[3], QStringLiteral("2"));
  EXPECT_EQ(im[3], QStringLiteral("Счёт расходов"));
  EXPECT_EQ(column(path(QStringLiteral("tsp4")), "prk")[3], QStringLiteral("3"));
  EXPECT_EQ(im[1], QString());  // kind "3" brings no name
}

// After a menu browse of tsp2n: the used-code marks, the KOSGU spread; the pairing of the
// expense codes with this year's revenue codes; tsp15's marks.
TEST_F(MergeTest, UsedCodesKosguAndPairing) {
  shell::grgod = QStringLiteral("2019");
  fill(QStringLiteral("tsp2n"), {{{"rasd", "80211105035050000120"}, {"kod", "x"}},
                                 {{"rasd", "80211302995050000130"}},
                                 {{"rasd", "80220230024050000150"}, {"dkd", "000 1101 0000000000-0000019"}},
                                 {{"rasd", "00011105035050000120"}, {"kosgu1", "121"}},
                                 {{"rasd", "80211105035050000120"}, {"dkd", "1"}, {"kosgu", ""}},
                                 {{"rasd", "00011302995000000130"}, {"kosgu1", "131,132"}},
                                 {{"rasd", "80220230024050000150"}, {"dkd", "000 1101 0000000000-0000018"}}});
  {
    auto t = DbfTable::open(path(QStringLiteral("td01")), OpenMode::Exclusive);
    t->zap();
    auto post = [&](const char* d, const char* k, bool del = false) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("rasdd"), Value(d));
      r.set(QStringLiteral("rasdd1"), Value(k));
      const uint32_t n = t->append(r);
      if (del) t->setDeleted(n, true);
    };
    post("80211302995050000130", "80211105035050000120");  // debit side with a credit code: not marked
    post("80220230024050000150", "", true);                 // a deleted posting counts not
  }
  // The expense codes: one paired row, one left, one deleted.
  fill(QStringLiteral("borgkod"), {{{"rk", "802"}, {"rasdd", "80220230024050000150"}, {"dkd", "000 1101 0000000000-00000-"}},
                                   {{"rk", "803"}, {"rasdd", "80211105035050000120"}, {"dkd", "other"}},
                                   {{"rk", "804"}, {"rasdd", "80220230024050000150"}, {"dkd", "000 1101 0000000000-00000-"}}},
                                  {2});
  // Held elsewhere, borgkod is not touched and a message says so.
  {
    test::HeldElsewhere held([&] {
      static std::unique_ptr<DbfTable> t;
      t = DbfTable::open(path(QStringLiteral("borgkod")), OpenMode::Shared);
    });
    browse(QStringLiteral("tsp2n"), QStringLiteral("rasd+dkd+kim"));
    EXPECT_TRUE(talk.texts().contains(QString::fromUtf8(kBorgkodBusy)));
    EXPECT_EQ(column(path(QStringLiteral("borgkod")), "dkd")[0], QStringLiteral("000 1101 0000000000-00000-"));
  }
  EXPECT_EQ(column(path(QStringLiteral("tsp2n")), "kod"),
            (QStringList{"80211105035050000120", "", "", "", "80211105035050000120", "", ""}));
  EXPECT_EQ(column(path(QStringLiteral("tsp2n")), "kosgu").value(4), QStringLiteral("121"));
  EXPECT_EQ(column(path(QStringLiteral("tsp2n")), "kosgu")[5], QString());  // a list never fills kosgu
  talk.clear();
  browse(QStringLiteral("tsp2n"), QStringLiteral("rasd+dkd+kim"));
  EXPECT_EQ(column(path(QStringLiteral("borgkod")), "dkd"),
            (QStringList{"000 1101 0000000000-0000019", "other", "*000 1101 0000000000-0000019"}));
  // Nothing left to pair: another workstation browsing the expense codes draws no warning.
  {
    test::HeldElsewhere held([&] {
      static std::unique_ptr<DbfTable> t;
      t = DbfTable::open(path(QStringLiteral("borgkod")), OpenMode::Shared);
    });
    talk.clear();
    browse(QStringLiteral("tsp2n"), QStringLiteral("rasd+dkd+kim"));
    EXPECT_FALSE(talk.texts().contains(QString::fromUtf8(kBorgkodBusy)));
  }

  // Without kosgu1 from 2019: the message, and the marks all the same.
  auto fields = findClassifier(QStringLiteral("tsp2n"))->fields;
  std::erase_if(fields, [](const DbfField& f) { return f.name == u"kosgu1"; });
  dropColumn(path(QStringLiteral("tsp2n")), QStringLiteral("kosgu1"));
  talk.clear();
  browse(QStringLiteral("tsp2n"), QStringLiteral("rasd+dkd+kim"));
  EXPECT_TRUE(talk.texts().contains(QString::fromUtf8(kNoKosgu1)));
  EXPECT_EQ(column(path(QStringLiteral("tsp2n")), "kod")[0], QStringLiteral("80211105035050000120"));

  // tsp15 by ist1, else ist.
  fill(QStringLiteral("tsp15"), {{{"ist", "80101020000050000710"}}, {{"ist", "80101030000050000710"}, {"kod", "y"}}});
  {
    auto t = DbfTable::open(path(QStringLiteral("td01")), OpenMode::Exclusive);
    DbfRecord r = t->blank();
    r.set(QStringLiteral("ist"), Value("80101030000050000710"));
    r.set(QStringLiteral("ist1"), Value("80101020000050000710"));
    t->append(r);
  }
  browse(QStringLiteral("tsp15"), QStringLiteral("ist"));
  EXPECT_EQ(column(path(QStringLiteral("tsp15")), "kod"), (QStringList{"80101020000050000710", ""}));
}

// The offer to delete target codes of three characters.
TEST_F(MergeTest, ThreeCharacterTargetCodes) {
  fill(QStringLiteral("sdopkod"), {{{"dopkod", "001"}}, {{"dopkod", "0012"}}, {{"dopkod", "002"}}});
  talk.answer(ui::Answer::Yes);
  browse(QStringLiteral("sdopkod"), QStringLiteral("dopkod+rasdd+dkd"));
  EXPECT_EQ(talk.texts().value(0), QStringLiteral("Удалить коды цели длиной 3 знака?"));
  EXPECT_EQ(talk.texts().value(1), QStringLiteral("Удаление выполнено. Выполните в Сервисе \"Проверку базы данных и таблиц\""));
  EXPECT_EQ(column(path(QStringLiteral("sdopkod")), "dopkod"), (QStringList{"*001", "0012", "*002"}));
}

}  // namespace
