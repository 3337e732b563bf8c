// The next year's database and the cleanup of temporary files.
#include <QCryptographicHash>
#include <QDirIterator>

#include "maintenance/service/nextyear.h"
#include "maintenance/service/tests/service_fixture.h"
#include "platform/dbf/journal.h"
#include "platform/dbf/readview.h"
#include "platform/ui/textpage.h"

namespace orve::service::test {
namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }

// Snapshots at each question: the text page and whether the target exists yet.
class Watching : public ui::ScriptedInteraction {
 public:
  // Set by the fixture's SetUp; while it is empty, each question records false.
  QString target;
  std::vector<QStringList> pages;
  std::vector<bool> targetThere;
  // Both snapshots are taken before the script answers, so they show the state the user would
  // decide on. Entry i of `pages` and `targetThere` belongs to question i as long as the vectors
  // and the script are cleared together.
  ui::Answer ask(const ui::Question& q) override {
    pages.push_back(ui::textPage().lines());
    targetThere.push_back(!target.isEmpty() && QFileInfo::exists(target));
    return ScriptedInteraction::ask(q);
  }
  QStringList pageAtWait;  // the text page when the last key wait came
  void wait(const QString& text, double timeout, bool nowait) override {
    // Windows that do not wait are left out, so a passing progress note cannot replace the page
    // that stood when the user was asked for a key.
    if (!nowait) pageAtWait = ui::textPage().lines();
    ScriptedInteraction::wait(text, timeout, nowait);
  }
};

// Every file below a folder with its digest, to tell a folder left as it was.
std::map<QString, QByteArray> digests(const QString& dir) {
  // The keys are full paths, so two results compare equal only for the same folder at two moments,
  // not for a folder and its copy. Empty subfolders leave no trace in the map.
  std::map<QString, QByteArray> m;
  for (QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    const QString f = it.next();
    m[f] = QCryptographicHash::hash(readFile(f), QCryptographicHash::Sha1);
  }
  return m;
}

class NextYearTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // The base fixture's scope ends before the one for `talk` begins, so the two are not nested
    // and the questions reach `talk`.
    scoped.reset();
    watch_scope = std::make_unique<ui::ScopedInteraction>(talk);
    // The year folder B2023 with F2023 and its sub-bases.
    src = tmp.file(QStringLiteral("B2023/F2023"));
    // The main flag is true just for the empty suffix, that is for F2023 itself; the two sub-bases
    // get neither a year file nor a list of databases.
    for (const QString& sub : {QString(), QStringLiteral("/2_GRBS"), QStringLiteral("/3_MR")}) layBase(src + sub, sub.isEmpty());
    shell::grptbc = QStringLiteral("C:\\B2023\\F2023\\BUDGET.DBC");
    shell::puth = QStringLiteral("C:\\B2023\\F2023\\");
    shell::grptadm = QStringLiteral("C:\\ADM\\");
    target = tmp.file(QStringLiteral("B2023/F2024"));
    talk.target = target;
  }

  // Fills a table with n made-up rows. Numbers run from 1 and so are never 0, which lets a test
  // tell a zeroed field from an untouched one; n = 3 gives 1, 2, 3 and the texts x0, x1, x2.
  static void rows(const QString& path, const std::vector<DbfField>& fields, int n) {
    std::vector<std::vector<Value>> r;
    for (int i = 0; i < n; ++i) {
      std::vector<Value> row;
      // Every type but N gets a text value, so the callers keep to character and numeric fields.
      for (const auto& f : fields) row.push_back(f.type == 'N' ? Value(Decimal::fromInt(i + 1)) : Value(QStringLiteral("x%1").arg(i)));
      r.push_back(row);
    }
    makeTable(path, fields, r);
  }

  // Lays one database with something for each treatment a copy can give: tables to be emptied,
  // tables kept whole, files carried over and files left behind. Row counts matter, since the
  // tests compare them with fixed numbers.
  static void layBase(const QString& dir, bool main) {
    for (const char* sub : {"", "/nvers", "/ispol", "/platpor"}) QDir().mkpath(dir + sub);
    auto c = engine::Container::create(dir + "/budget.dbc");
    // The handle is dropped at once, so the routine under test can open the container itself.
    c.reset();
    const std::vector<DbfField> td{DbfField::C(QStringLiteral("chet"), 20), DbfField::N(QStringLiteral("sumst"), 16, 2)};
    rows(dir + "/td01.dbf", td, 3);
    rows(dir + "/bd01.dbf", td, 2);
    // Three rows here against two in the classifiers below; the expected counts in the question
    // test depend on this difference.
    rows(dir + "/tsp2n.dbf", {DbfField::C(QStringLiteral("rasd"), 20), DbfField::N(QStringLiteral("ost0"), 16, 2)}, 3);
    for (const char* t : {"tsp17", "borgkod", "tsp14", "tsp12", "tsp11", "tsp13", "tsp1n", "tsp16", "tsp15", "pbch", "tsp4",
                          "bsporg1", "protbuch", "tprim", "uvedpri"})
      rows(dir + "/" + t + ".dbf", {DbfField::C(QStringLiteral("kod"), 10)}, 2);
    writeFile(dir + "/stust.mem", "settings");
    if (main) {
      writeFile(dir + "/F2023.mem", "year");
      // The first row names the current database and is the one to move to the next year; the
      // second belongs to another path and year and has to come through unchanged.
      makeTable(dir + "/budbas.dbf",
                {DbfField::C(QStringLiteral("nputh"), 60), DbfField::C(QStringLiteral("ngod"), 4), DbfField::C(QStringLiteral("progrn"), 15)},
                {{QStringLiteral("C:\\B2023\\F2023\\BUDGET.DBC"), QStringLiteral("2023"), QStringLiteral("F2023 f2023")},
                 {QStringLiteral("C:\\OTHER\\BUDGET.DBC"), QStringLiteral("2019"), QStringLiteral("X")}});
    }
    writeFile(dir + "/nvers/t1.xlt", "template");
    // Laid to be left behind: the copy's nvers folder is expected to hold the template and
    // xl_set.dbf, but not this manual.
    writeFile(dir + "/nvers/manual.doc", "manual");
    rows(dir + "/nvers/xl_set.dbf", {DbfField::C(QStringLiteral("kod"), 10)}, 1);
    // Of the four tables in ispol, kg00 arrives empty and f50 arrives with its rows, while ustdolg
    // and other do not go over.
    rows(dir + "/ispol/kg00.dbf", {DbfField::C(QStringLiteral("kod"), 10)}, 2);
    rows(dir + "/ispol/f50.dbf", {DbfField::C(QStringLiteral("kod"), 10)}, 2);
    rows(dir + "/ispol/ustdolg.dbf", {DbfField::C(QStringLiteral("kod"), 10)}, 2);
    rows(dir + "/ispol/other.dbf", {DbfField::C(QStringLiteral("kod"), 10)}, 2);
    rows(dir + "/platpor/tplat.dbf", {DbfField::C(QStringLiteral("kod"), 10)}, 2);
    writeFile(dir + "/platpor/pp.txt", "payment");
  }

  static uint32_t count(const QString& path) { return DbfTable::open(path, OpenMode::ReadOnly)->recordCount(); }

  // Enter on the first screen, the proposed path, then the five answers.
  NextYearResult run(std::initializer_list<ui::Answer> answers = {}) {
    // Without further answers the script falls back on what each window offers: the proposed path
    // is taken and the five cleaning questions count as No, which is why tsp17 keeps its two rows
    // after a plain run().
    talk.answer(ui::Answer::Ok);
    for (ui::Answer a : answers) talk.answer(a);
    return tpsozd();
  }

  Watching talk;
  // Declared after `talk` so that it is destroyed first: the scope refers to `talk` and must end
  // while that object still lives.
  std::unique_ptr<ui::ScopedInteraction> watch_scope;
  QString src, target;
};

TEST_F(NextYearTest, ScreensProposedTargetAndRefusals) {
  // The year closing's rule: the database folder takes the next year, the year folder above it
  // stays, so the closing's carry-over lands in the database made here.
  struct Proposal {
    const char* folder;
    int year;
    const char* next;
  };
  for (const Proposal& p : {Proposal{"C:\\B2023\\F2023\\", 2023, "C:\\B2023\\F2024\\"},
                            Proposal{"C:\\2024\\F2024\\", 2024, "C:\\2024\\F2025\\"},
                            Proposal{"C:\\F2024\\", 24, ""},
                            Proposal{"C:\\F9999\\", 9999, ""},
                            Proposal{"C:\\BASE\\", 2024, ""}})
    EXPECT_EQ(nextYearFolder(QString::fromLatin1(p.folder), p.year), QString::fromLatin1(p.next)) << p.folder;
  // Covers the whole temporary root, so a stray file written beside the database by a cancelled or
  // refused run would show up as well.
  const auto before = digests(tmp.path());

  // Esc on the first screen, then on the path.
  talk.answer(ui::Answer::Cancel);
  EXPECT_EQ(tpsozd(), NextYearResult::Left);
  ASSERT_FALSE(talk.pages.empty());
  EXPECT_EQ(talk.pages[0], (QStringList{u8("Для вызова инструкции по данному пункту меню нажмите F2."),
                                        u8("ПРОДОЛЖИТЬ -Enter. ВЫХОД -Esc."), QString(),
                                        u8("По умолчанию создаётся база в каталоге на 2024 год. ")}));
  // Ok passes the first screen and cancel() leaves the path input, which must therefore be the
  // last window shown.
  talk.answer(ui::Answer::Ok).cancel();
  EXPECT_EQ(tpsozd(), NextYearResult::Left);
  EXPECT_EQ(talk.shown().back().kind, ui::Shown::Input);
  EXPECT_EQ(talk.shown().back().dialogTexts.fileName, QString());
  EXPECT_FALSE(QFileInfo::exists(target));

  // The current folder (a path without the year proposes it) and one of its sub-bases.
  for (const QString& t : {src + "/", src + "/2_GRBS/", src + "/3_mr/"}) {
    talk.clear();
    talk.answer(ui::Answer::Ok).reply(t);
    EXPECT_EQ(tpsozd(), NextYearResult::Refused) << t.toStdString();
    EXPECT_EQ(talk.questions().back().text, u8("Каталог новой базы совпадает с текущей базой данных.")) << t.toStdString();
    EXPECT_EQ(talk.questions().back().title, u8("Возврат"));
  }
  EXPECT_EQ(digests(tmp.path()), before);
  // The lock must be back at 0 on the early exits too, or the menu bars would stay skipped after a
  // refusal.
  EXPECT_EQ(shell::blokirovka.get(), 0);

  // A target that holds a database: Yes interrupts before anything is written.
  layBase(target, false);
  const auto there = digests(target);
  talk.clear();
  talk.answer(ui::Answer::Ok).reply(target + "/").answer(ui::Answer::Yes);
  EXPECT_EQ(tpsozd(), NextYearResult::Left);
  const auto q = talk.questions();
  // The first screen and the overwrite question, nothing more: Yes ended the run before the five
  // cleaning questions.
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[1].text, u8("База ") + target + u8("/ существует.   При перезаписи данные в ней не сохранятся."));
  EXPECT_EQ(q[1].title, u8("Прервать создание?"));
  // Yes means interrupt, so pressing Enter without reading keeps the existing database.
  EXPECT_EQ(q[1].preselected, ui::Answer::Yes);
  EXPECT_EQ(talk.shown().back().text, u8("СОЗДАНИЕ БАЗЫ ДАННЫХ ПРЕРВАНО "));
  EXPECT_EQ(digests(target), there);
}

TEST_F(NextYearTest, CopiesAndEmptiesEverySubBase) {
  // Compared again after the run: making the new database may read the source but must not change
  // any file in it.
  const auto before = digests(src);
  ASSERT_EQ(run(), NextYearResult::Created);
  // The proposed path was offered as the real path.
  for (const auto& s : talk.shown())
    if (s.kind == ui::Shown::Input) {
      EXPECT_EQ(s.reply, tmp.file(QStringLiteral("B2023/F2024/")));
    }
  for (const QString& sub : {QString(), QStringLiteral("/2_GRBS"), QStringLiteral("/3_MR")}) {
    const QString d = target + sub;
    SCOPED_TRACE(d.toStdString());
    ASSERT_TRUE(QFileInfo::exists(d + "/budget.dbc"));
    for (const char* t : {"td01", "bd01", "protbuch", "tprim", "uvedpri", "ispol/kg00", "platpor/tplat"}) {
      const QJsonObject o = readByPython(d + "/" + t + ".dbf");
      // An emptied table keeps its structure. Checking the fields as well as the missing records
      // tells a cleared table from a file that cannot be used.
      EXPECT_FALSE(o["fields"].toArray().isEmpty()) << t;
      EXPECT_TRUE(o["records"].toArray().isEmpty()) << t;
    }
    const QJsonObject tsp2n = readByPython(d + "/tsp2n.dbf");
    ASSERT_EQ(tsp2n["records"].toArray().size(), 3);
    // The rows were laid with 1, 2 and 3 in this field. They stay, three of them, and only the
    // amount goes to zero.
    for (const auto& r : tsp2n["records"].toArray()) EXPECT_EQ(r.toObject()["OST0"].toString(), QStringLiteral("0.0"));
    for (const char* t : {"tsp17", "borgkod", "tsp15", "pbch", "tsp4", "bsporg1"}) EXPECT_EQ(count(d + "/" + t + ".dbf"), 2u) << t;
    // Compares the full list of files, so an unexpected extra file fails here just as a missing
    // one does. QDir sorts by name, which fixes the order of the expected list.
    EXPECT_EQ(QDir(d + "/nvers").entryList(QDir::Files), (QStringList{"t1.xlt", "xl_set.dbf"}));
    EXPECT_EQ(QDir(d + "/ispol").entryList(QDir::Files), (QStringList{"f50.dbf", "kg00.dbf"}));
    EXPECT_EQ(count(d + "/ispol/f50.dbf"), 2u);
    EXPECT_TRUE(QFileInfo::exists(d + "/platpor/pp.txt"));
    EXPECT_TRUE(QFileInfo::exists(d + "/stust.mem"));
  }
  // The new year's settings file appears beside the old one and does not replace it; a sub-base,
  // laid without such a file, gets none.
  EXPECT_TRUE(QFileInfo::exists(target + "/F2024.mem"));
  EXPECT_TRUE(QFileInfo::exists(target + "/F2023.mem"));
  EXPECT_FALSE(QFileInfo::exists(target + "/2_GRBS/F2024.mem"));
  EXPECT_EQ(digests(src), before);

  // The list of databases moves on; rows of other years stay.
  const QJsonArray bas = readByPython(target + "/budbas.dbf")["records"].toArray();
  ASSERT_EQ(bas.size(), 2);
  EXPECT_EQ(bas[0].toObject()["NPUTH"].toString(), QStringLiteral("C:\\B2023\\F2024\\BUDGET.DBC"));
  EXPECT_EQ(bas[0].toObject()["NGOD"].toString(), QStringLiteral("2024"));
  // The replacement respects case: in "F2023 f2023" only the part with the capital F moves to
  // 2024.
  EXPECT_EQ(bas[0].toObject()["PROGRN"].toString(), QStringLiteral("F2024 f2023"));
  EXPECT_EQ(bas[1].toObject()["NGOD"].toString(), QStringLiteral("2019"));
  EXPECT_EQ(talk.shown().back().text,
            u8("Создана база BUDGET на 2024 в каталоге ") + tmp.file(QStringLiteral("B2023/F2024/")) + u8(".Нажмите Enter."));
  // The closing message has to wait for a key, unlike a note that passes by itself.
  EXPECT_FALSE(talk.shown().back().nowait);
  EXPECT_EQ(shell::blokirovka.get(), 0);
  // Opening the source container shared shows that the run left no exclusive hold on it.
  EXPECT_NO_THROW(engine::Container::open(src + "/budget.dbc", OpenMode::Shared));
}

TEST_F(NextYearTest, FiveQuestionsBeforeAnyCopyEachClearsItsClassifiers) {
  struct Case {
    // Also the index of the single Yes in the answer loop; -1 matches no index, so that round
    // answers No five times.
    int question;  // 0..4: the one answered Yes; -1: none
    std::vector<const char*> emptied;
  } cases[] = {{0, {"tsp17", "tsp2n"}},
               {1, {"borgkod", "tsp14", "tsp12", "tsp11", "tsp13", "tsp1n", "tsp16"}},
               {2, {"tsp15"}},
               {3, {"pbch"}},
               {4, {"tsp4"}},
               {-1, {}}};
  // Every classifier that one of the five questions can empty. Each round checks them all, so a
  // Yes that clears a table belonging to another question is caught too.
  const char* all[] = {"tsp17", "tsp2n", "borgkod", "tsp14", "tsp12", "tsp11", "tsp13", "tsp1n", "tsp16", "tsp15", "pbch", "tsp4"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question);
    // A database left from the previous round would bring up the overwrite question first and
    // shift every scripted answer by one.
    QDir(target).removeRecursively();
    talk.clear();
    // These vectors belong to Watching and are not part of the script that clear() resets. Unless
    // emptied here, their indexes would no longer match the questions of this round.
    talk.pages.clear();
    talk.targetThere.clear();
    talk.answer(ui::Answer::Ok).reply(target + "/");
    for (int i = 0; i < 5; ++i) talk.answer(i == c.question ? ui::Answer::Yes : ui::Answer::No);
    ASSERT_EQ(tpsozd(), NextYearResult::Created);
    const auto q = talk.questions();
    // The first screen at index 0 and the five cleaning questions at 1 to 5.
    ASSERT_EQ(q.size(), 6u);
    for (int i = 1; i <= 5; ++i) {
      EXPECT_EQ(q[size_t(i)].title, u8("Удаление!"));
      EXPECT_EQ(q[size_t(i)].preselected, ui::Answer::No);
      // The target is still missing at each of the five questions, so no copying starts before the
      // last answer is in.
      EXPECT_FALSE(talk.targetThere[size_t(i)]);
    }
    EXPECT_EQ(q[1].text, u8("Выполнить полную чистку КОДОВ ДОХОДОВ?"));
    EXPECT_EQ(q[5].text, u8("Выполнить полную чистку КЛАССИФИКАТОРА КОРРЕСПОНДЕНЦИЙ?"));
    for (const char* t : all) {
      // The names are C strings, so they are compared by content; == would compare addresses.
      const bool gone = std::find_if(c.emptied.begin(), c.emptied.end(), [&](const char* e) { return !strcmp(e, t); }) != c.emptied.end();
      // An untouched table keeps the count layBase gave it: 3 rows for tsp2n, 2 for the others.
      // With question 0 answered Yes, tsp17 and tsp2n show 0 and the rest keep theirs.
      EXPECT_EQ(count(target + "/" + t + ".dbf"), gone ? 0u : (!strcmp(t, "tsp2n") ? 3u : 2u)) << t;
      // One answer counts for the sub-bases as well as for the main database.
      EXPECT_EQ(count(target + "/3_MR/" + t + ".dbf"), gone ? 0u : (!strcmp(t, "tsp2n") ? 3u : 2u)) << t;
    }
  }
}

TEST_F(NextYearTest, PackageOtherTargetsAndTheEnd) {
  // The administrator's package for F2024 goes over the new folders (not over a sub-base's run).
  writeFile(tmp.file(QStringLiteral("ADM/F2024/forms.txt")), "package");
  // The package spells the sub-base 2_grbs, yet its file must land in the existing 2_GRBS folder,
  // so the names are matched without regard to case.
  writeFile(tmp.file(QStringLiteral("ADM/F2024/2_grbs/ispol/f51.dbf")), "package table");
  // The source has no such sub-base, and a package folder alone must not bring one into being.
  writeFile(tmp.file(QStringLiteral("ADM/F2024/4_grmr/x.txt")), "no such sub-base");
  ASSERT_EQ(run(), NextYearResult::Created);
  EXPECT_EQ(readFile(target + "/forms.txt"), "package");
  EXPECT_EQ(readFile(target + "/2_GRBS/ispol/f51.dbf"), "package table");
  EXPECT_FALSE(QFileInfo::exists(target + "/4_grmr"));

  // A target outside the F-and-year naming: the list keeps its year; the end names no year.
  const QString other = tmp.file(QStringLiteral("NEW"));
  talk.clear();
  // The path is given without a closing slash; the final message shows it with one added.
  talk.answer(ui::Answer::Ok).reply(other);
  ASSERT_EQ(tpsozd(), NextYearResult::Created);
  // The folder NEW gives no year to take over, so the row of the current database keeps 2023.
  EXPECT_EQ(readByPython(other + "/budbas.dbf")["records"].toArray()[0].toObject()["NGOD"].toString(), QStringLiteral("2023"));
  EXPECT_EQ(talk.shown().back().text, u8("Создана база BUDGET в каталоге ") + other + u8("/.Нажмите Enter."));

  // From a sub-base: only itself goes over, and no package.
  shell::grptbc = QStringLiteral("C:\\B2023\\F2023\\2_GRBS\\BUDGET.DBC");
  // Just `grptbc` now points at the sub-base while `puth` still names the year folder, so the
  // smaller scope of this copy follows from `grptbc`.
  const QString fromSub = tmp.file(QStringLiteral("SUBCOPY"));
  talk.clear();
  talk.answer(ui::Answer::Ok).reply(fromSub);
  ASSERT_EQ(tpsozd(), NextYearResult::Created);
  EXPECT_TRUE(QFileInfo::exists(fromSub + "/budget.dbc"));
  EXPECT_FALSE(QFileInfo::exists(fromSub + "/2_GRBS"));
  // The package folder laid above is still there; its absence from the copy comes from starting in
  // a sub-base.
  EXPECT_FALSE(QFileInfo::exists(fromSub + "/forms.txt"));
}

TEST_F(NextYearTest, AHeldFileStopsWithTheFileNamed) {
  // A target table to be emptied that another workstation holds.
  layBase(target, false);
  {
    // The static keeps the table open after the lambda returns, so the exclusive hold lasts until
    // `holder` goes at the end of the block.
    orve::test::HeldElsewhere holder([&] { static auto t = DbfTable::open(target + "/ispol/ustdolg.dbf", OpenMode::Exclusive); });
    // No declines the interruption, so the run goes on to overwrite the target and meets the held
    // table.
    talk.answer(ui::Answer::Ok).reply(target + "/").answer(ui::Answer::No);
    EXPECT_EQ(tpsozd(), NextYearResult::NotCreated);
    EXPECT_EQ(talk.shown().back().text, u8("База не создана. Нажмите Enter."));
    ASSERT_FALSE(talk.pageAtWait.isEmpty());
    EXPECT_TRUE(talk.pageAtWait.back().contains(target + "/ispol/ustdolg.dbf")) << talk.pageAtWait.back().toStdString();
  }
  // Counted after the holder is gone, as its exclusive hold would refuse this opening too. Both
  // rows are still there: the held table was not emptied.
  EXPECT_EQ(count(target + "/ispol/ustdolg.dbf"), 2u);
  // A statement being stored in the source's td01 meanwhile: the copy waits for it and, when it
  // does not end, nothing of it is taken.
  QDir(target).removeRecursively();
  // The first limit is cut to 300 so that the wait for a transaction that never ends is over
  // quickly. The setting is shared by the whole process, hence the restoring call after the block.
  ReadView::setLimits(300, 30000);
  {
    orve::test::HeldElsewhere writer([&] {
      static auto t = DbfTable::open(src + "/td01.dbf", OpenMode::Shared);
      // The transaction is begun and not committed, so the appended row "half" stays part of an
      // unfinished statement for as long as the writer lives.
      Transactions::instance().begin();
      DbfRecord r = t->blank();
      r.set(QStringLiteral("chet"), Value(QStringLiteral("half")));
      t->append(r);
    });
    talk.clear();
    // The page is shared and outlives the script's clear(); text left from the first half could
    // otherwise be taken for this run's.
    ui::textPage().clear();
    // The target was removed above, so no overwrite question comes and one answer is enough.
    talk.answer(ui::Answer::Ok);
    EXPECT_EQ(tpsozd(), NextYearResult::NotCreated);
    EXPECT_EQ(talk.shown().back().text, u8("База не создана. Нажмите Enter."));
    ASSERT_FALSE(talk.pageAtWait.isEmpty());
    // This time the file named is the source's, since the run stops at reading and not at writing.
    EXPECT_TRUE(talk.pageAtWait.back().contains(src + "/td01.dbf")) << talk.pageAtWait.back().toStdString();
  }
  ReadView::setLimits(120000, 30000);
  EXPECT_EQ(shell::blokirovka.get(), 0);
}

// ---- Cleanup ----

class CleanupTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // The same folder twice: the real path for the test's files and, in `dfoxus`, the path the
    // cleanup goes by.
    ws = tmp.file(QStringLiteral("WS"));
    shell::dfoxus = QStringLiteral("C:\\WS\\");
  }
  QString ws;
};

TEST_F(CleanupTest, DayStampedDocumentsByTheClock) {
  struct Case {
    // The day is passed to chistka(), so the outcome does not depend on the machine's clock.
    QDate today;
    // The four digits are month and day. On 15 March 0313 stays and 0312 goes; on 2 January the
    // count crosses the year's end, so 1231 stays and 1230 goes. 0132 is no real day and goes all
    // the same, while x7.0301.txt is old enough but stays because of its first letter.
    std::vector<const char*> gone, stay;
  } cases[] = {
      {QDate(2024, 3, 15),
       {"d1.0311.txt", "p2.0312.dbf", "d3.0132.x"},
       {"p4.0313.dbf", "d5.0315.txt", "d6.1201.txt", "x7.0301.txt"}},
      {QDate(2024, 1, 2), {"p1.1230.txt", "p2.0105.txt"}, {"d8.0101.txt", "d9.0102.txt", "d0.1231.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.today.toString().toStdString());
    // Files kept in one round would be judged again by the next round's date, so each starts with
    // a fresh folder.
    QDir(ws + "/dok").removeRecursively();
    for (const auto* list : {&c.gone, &c.stay})
      for (const char* f : *list) writeFile(ws + "/dok/" + f, "x");
    ui.clear();
    chistka(c.today);
    for (const char* f : c.gone) EXPECT_FALSE(QFileInfo::exists(ws + "/dok/" + f)) << f;
    for (const char* f : c.stay) EXPECT_TRUE(QFileInfo::exists(ws + "/dok/" + f)) << f;
  }
  QDir(ws + "/dok").removeRecursively();
  // The dok folder has just been removed: a workstation without one must not make the cleanup
  // fail.
  EXPECT_NO_THROW(chistka(QDate(2024, 3, 15)));
}

TEST_F(CleanupTest, WorkstationFolderKeepsWhatIsNotTemporary) {
  const char* gone[] = {"f_x.dbf", "6a.dbf", "ot.dbf", "q01.dbf", "a.bak", "x.idx", "x.txt", "x.cdx", "c1.dbf", "dir1.dbf", "kart.frx", "kart.frt"};
  // opinf_20240101.dbf stays although it resembles the working copy opinf.dbf, which is judged by
  // its rows further down.
  const char* stay[] = {"stust.mem", "tpodp.dbf", "reestr.dbf", "opinf_20240101.dbf"};
  // A single "x" is no valid table, so these files have to be dealt with without any readable rows
  // in them.
  for (const char* f : gone) writeFile(ws + "/" + f, "x");
  for (const char* f : stay) writeFile(ws + "/" + f, "x");
  // The cleanup works on the workstation's folder; the database folder is compared before and
  // after to show that nothing there was removed or changed.
  const auto dbBefore = digests(db);
  const std::vector<DbfField> fields{DbfField::D(QStringLiteral("dv")), DbfField::N(QStringLiteral("sumst"), 16, 2),
                                     DbfField::M(QStringLiteral("pri"))};
  // A working copy with a live amount stays with its memo file.
  makeTable(ws + "/opinf.dbf", fields, {{Value(QDate(2023, 5, 3)), Value(Decimal::fromInt(5)), Value(QStringLiteral("memo"))}});
  chistka(QDate(2024, 3, 15));
  for (const char* f : gone) EXPECT_FALSE(QFileInfo::exists(ws + "/" + f)) << f;
  for (const char* f : stay) EXPECT_TRUE(QFileInfo::exists(ws + "/" + f)) << f;
  EXPECT_TRUE(QFileInfo::exists(ws + "/opinf.dbf"));
  // The memo file has to stay with its table, or the kept row would lose its text.
  EXPECT_TRUE(QFileInfo::exists(ws + "/opinf.fpt"));
  EXPECT_EQ(digests(db), dbBefore);
  // At least the opening note and the closing message; the checks below take the first and the
  // last and allow others in between.
  ASSERT_GE(ui.shown().size(), 2u);
  EXPECT_EQ(ui.shown()[0].text, u8("Чистка временных файлов."));
  EXPECT_TRUE(ui.shown()[0].nowait);
  EXPECT_EQ(ui.shown().back().text, u8("Чистка временных файлов выполнена."));
  EXPECT_FALSE(ui.shown().back().nowait);
  EXPECT_EQ(shell::blokirovka.get(), 0);

  // One whose rows are all 0 or deleted goes.
  QFile::remove(ws + "/opinf.fpt");
  // The last argument marks rows as deleted, counting from 0: {1} is the row with the amount 5.
  // What remains live is a zero amount, so nothing in the table is worth keeping.
  makeTable(ws + "/opinf.dbf", fields,
            {{Value(QDate(2023, 5, 3)), Value(Decimal()), Value(QString())}, {Value(QDate(2023, 5, 3)), Value(Decimal::fromInt(5)), Value(QString())}},
            {1});
  chistka(QDate(2024, 3, 15));
  EXPECT_FALSE(QFileInfo::exists(ws + "/opinf.dbf"));
}

}  // namespace
}  // namespace orve::service::test
