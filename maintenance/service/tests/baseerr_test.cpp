// The recovery routine as an error hook: ignored, retried once, or the database restored.
#include "maintenance/service/baseerr.h"
#include "maintenance/service/tests/service_fixture.h"
#include "platform/core/error.h"
#include "platform/engine/tags.h"

#include <QFileInfo>

using namespace orve;
using namespace orve::service;
using namespace orve::service::test;

namespace {

// Runs small functions under underBaseerr and counts their calls, which shows whether an error was
// swallowed, retried or passed on. A file in use ends the call quietly, a plain error earns one
// retry, and a damaged index has the folder packed into BASERR.ARJ and the container restored
// before the retry. The ui messages tell whether the restore was announced as done.
class BaseerrTest : public ServiceTest {};

const Error kIndexBroken(QStringLiteral("Индексный файл повреждён"), QStringLiteral("td01.otx"));

}  // namespace

TEST_F(BaseerrTest, AccessErrorsAreIgnoredOthersRetriedOnceThenReported) {
  int runs = 0;
  underBaseerr([&] {
    ++runs;
    throw FileInUse(QStringLiteral("Файл занят"), QStringLiteral("td01.dbf"));
  });
  EXPECT_EQ(runs, 1);

  runs = 0;
  underBaseerr([&] {
    if (++runs == 1) throw Error(QStringLiteral("Сбой чтения"));
  });
  EXPECT_EQ(runs, 2);

  runs = 0;
  // The first call and its one retry both throw, so runs ends at 2 and the second error reaches
  // the caller.
  EXPECT_THROW(underBaseerr([&] {
                 ++runs;
                 throw Error(QStringLiteral("Сбой чтения"));
               }),
               Error);
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(ui.shown().empty());
  EXPECT_EQ(errorNumber(kIndexBroken), kIndexMismatch);
  EXPECT_EQ(errorNumber(Error(QStringLiteral("Сбой чтения"))), 0);
}

TEST_F(BaseerrTest, DamagedIndexArchivesTheFolderAndRestoresTheContainer) {
  // The tag definition goes into the container first, as the restore makes the tags anew from it.
  // The damage is written afterwards, so that adding the tag cannot replace it.
  engine::Container::open(db + "/budget.dbc", OpenMode::Exclusive)->addTag(QStringLiteral("td01"), {QStringLiteral("chet"), QStringLiteral("chet")});
  writeFile(db + "/td01.otx", "damaged tags");
  int runs = 0;
  underBaseerr([&] {
    if (++runs == 1) throw kIndexBroken;
  });
  EXPECT_EQ(runs, 2);
  const QStringList members = sevenZipListed(db + "/BASERR.ARJ");
  EXPECT_TRUE(members.contains(QStringLiteral("td01.dbf")));
  EXPECT_TRUE(members.contains(QStringLiteral("ISPOL/ARCH/kg99.dbf")));
  EXPECT_TRUE(members.contains(QStringLiteral("MO0101.ARJ")));
  // The failing table's tags are made anew from the container's definitions.
  EXPECT_NE(readFile(db + "/td01.otx"), "damaged tags");
  {
    auto t = DbfTable::open(db + "/td01.dbf", OpenMode::Shared);
    engine::TagSet tags(*t);
    EXPECT_NE(tags.find(QStringLiteral("chet")), nullptr);
  }
  ASSERT_EQ(ui.questions().size(), 2u);
  EXPECT_EQ(ui.questions()[0].text, QStringLiteral("Будет выполнено восстановление базы данных."));
  EXPECT_EQ(ui.questions()[0].title, QStringLiteral("Испорчен индекс"));
  EXPECT_EQ(ui.questions()[1].text, QStringLiteral("Создан архив BASERR.ARJ для разработчиков программы.База восстановлена."));
  EXPECT_EQ(ui.questions()[1].title, QStringLiteral("Испорчен индекс базы данных"));
  EXPECT_EQ(ui.questions()[1].icon, ui::Icon::Information);
}

TEST_F(BaseerrTest, WithoutAnArchiveTheRestoreIsNotReportedAsDone) {
  PathGuard path{QString()};
  int runs = 0;
  EXPECT_THROW(underBaseerr([&] {
                 // Throwing on both runs stands for damage that stays. The retry is made even
                 // though no archive could be written, and its error reaches the caller.
                 ++runs;
                 throw kIndexBroken;
               }),
               Error);
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(QFileInfo::exists(db + "/BASERR.ARJ"));
  const QStringList texts = ui.texts();
  ASSERT_EQ(texts.size(), 2);
  EXPECT_TRUE(texts[1].startsWith(QStringLiteral("Архив BASERR.ARJ не создан.")));
  EXPECT_FALSE(texts.join("|").contains(QStringLiteral("База восстановлена")));
}
