#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>

#include "platform/engine/cursor.h"
#include "platform/engine/tests/engine_fixture.h"

using namespace orve;
using namespace orve::engine;

namespace {

QStringList walk(Cursor& c) {
  QStringList out;
  for (c.goTop(); !c.eof(); c.skip()) out << c.get(QStringLiteral("KOD")).text().trimmed();
  return out;
}

std::vector<std::tuple<QString, QString, int, int>> sample() {
  return {{QStringLiteral("b2"), QStringLiteral("Банк"), 3, 10},  {QStringLiteral("А1"), QStringLiteral("Администрация"), 1, 20},
          {QStringLiteral("a1"), QStringLiteral("Архив"), 2, 30},  {QStringLiteral("Ё5"), QStringLiteral("Ёлка"), 0, 40},
          {QStringLiteral("c3"), QStringLiteral("Центр"), 5, -50}};
}

}  // namespace

TEST(Cursor, OrdersSeeksAndSkipsDeletedRows) {
  test::TempDir tmp;
  QString path = tmp.file(QStringLiteral("codes.dbf"));
  test::makeCodes(path, sample());
  {
    auto c = Cursor::open(path, OpenMode::Exclusive);
    c->tags().create({QStringLiteral("kod"), QStringLiteral("UPPER(kod)")});
    c->tags().create({QStringLiteral("dk"), QStringLiteral("DTOS(dv)+kod")});
    c->tags().create({QStringLiteral("sm"), QStringLiteral("sm")});
  }
  auto c = Cursor::open(path);
  EXPECT_EQ(walk(*c), (QStringList{"b2", "А1", "a1", "Ё5", "c3"}));  // record order
  c->setOrder(QStringLiteral("kod"));
  // cp1251 byte order of the upper-cased keys: Latin, then Ё (0xA8), then А (0xC0).
  EXPECT_EQ(walk(*c), (QStringList{"a1", "b2", "c3", "Ё5", "А1"}));
  c->setOrder(QStringLiteral("kod"), true);
  EXPECT_EQ(walk(*c), (QStringList{"А1", "Ё5", "c3", "b2", "a1"}));
  c->setOrder(QStringLiteral("sm"));
  EXPECT_EQ(walk(*c).first(), QStringLiteral("c3"));  // the negative amount first
  c->setOrder(QStringLiteral("dk"));
  EXPECT_EQ(walk(*c), (QStringList{"Ё5", "А1", "a1", "b2", "c3"}));  // the empty date first

  c->setOrder(QStringLiteral("kod"));
  EXPECT_TRUE(c->seek(QStringLiteral("C")));  // a prefix of the key
  EXPECT_EQ(c->get(QStringLiteral("IM")).text().trimmed(), QStringLiteral("Центр"));
  EXPECT_FALSE(c->seek(QStringLiteral("C"), true));
  EXPECT_TRUE(c->eof());
  EXPECT_EQ(c->recno(), 6u);  // a failed seek leaves the pointer at the end
  EXPECT_FALSE(c->seek(QStringLiteral("ZZ")));
  EXPECT_TRUE(c->eof());

  // A row marked deleted is skipped, and found again when recalled.
  ASSERT_TRUE(c->seek(QStringLiteral("B2")));
  c->remove();
  EXPECT_EQ(walk(*c), (QStringList{"a1", "c3", "Ё5", "А1"}));
  EXPECT_FALSE(c->seek(QStringLiteral("B2")));
  // A changed key moves its row within the order.
  ASSERT_TRUE(c->seek(QStringLiteral("A1")));
  c->replace(QStringLiteral("KOD"), QStringLiteral("z9"));
  EXPECT_EQ(walk(*c), (QStringList{"c3", "z9", "Ё5", "А1"}));
  c->setFilter([](const DbfRecord& r) { return r.number(3).sign() > 0; });
  EXPECT_EQ(walk(*c), (QStringList{"z9", "Ё5", "А1"}));
  EXPECT_EQ(c->count(), 3u);
  c->setFilter(nullptr);
  c->goBottom();
  EXPECT_EQ(c->get(QStringLiteral("KOD")).text().trimmed(), QStringLiteral("А1"));
  c->skip(-10);
  EXPECT_TRUE(c->bof());
  EXPECT_EQ(c->get(QStringLiteral("KOD")).text().trimmed(), QStringLiteral("c3"));
}

// A table swapped for another file while its old tag file stays beside it: file times tick
// coarsely, so the new table can carry the same time as the tags. Marked out of date before the
// swap, the tags are rebuilt over the new rows on open, whatever the times say.
TEST(Cursor, TagsMarkedStaleAreRebuiltOverASwappedTable) {
  test::TempDir tmp;
  const QString path = tmp.file(QStringLiteral("codes.dbf")), other = tmp.file(QStringLiteral("other.dbf"));
  test::makeCodes(path, sample());
  test::makeCodes(other, {{QStringLiteral("k1"), QStringLiteral("Один"), 1, 1}, {QStringLiteral("k2"), QStringLiteral("Два"), 2, 2}});
  {
    auto c = Cursor::open(path, OpenMode::Exclusive);
    c->tags().create({QStringLiteral("kod"), QStringLiteral("UPPER(kod)")});
  }
  auto swapIn = [&](bool mark) {
    const QString fresh = tmp.file(QStringLiteral("fresh.dbf"));
    QFile::remove(fresh);
    ASSERT_TRUE(QFile::copy(other, fresh));
    if (mark) TagSet::markStale(path);
    // The new table no newer than the tag file.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(tmp.file(QStringLiteral("codes.otx"))).constData(), &st), 0);
    const struct timespec times[2] = {st.st_mtim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(fresh).constData(), times, 0), 0);
    ASSERT_EQ(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()), 0);
  };
  swapIn(false);
  {
    auto c = Cursor::open(path);
    c->setOrder(QStringLiteral("kod"));
    EXPECT_NE(c->count(), 2u);  // unmarked, the old tags are taken for the new table's
  }
  test::makeCodes(path, sample());
  {
    auto c = Cursor::open(path, OpenMode::Exclusive);
    c->tags().reindex();
  }
  swapIn(true);
  auto c = Cursor::open(path);
  c->setOrder(QStringLiteral("kod"));
  EXPECT_EQ(walk(*c), (QStringList{"k1", "k2"}));
  EXPECT_EQ(c->count(), 2u);
}

TEST(Cursor, KeyExpressionsOutsideTheLanguageAreRefused) {
  test::TempDir tmp;
  QString path = tmp.file(QStringLiteral("codes.dbf"));
  test::makeCodes(path, sample());
  auto c = Cursor::open(path, OpenMode::Exclusive);
  for (const char* bad : {"nosuch", "UPPER(kod", "kod+sm", "SYS(2015)", "DTOS(kod)", "kod;im"})
    EXPECT_THROW(c->tags().create({QStringLiteral("x"), QString::fromLatin1(bad)}), Error) << bad;
  auto& t = c->tags().create({QStringLiteral("x"), QStringLiteral("SUBSTR(kod,2,1)+LEFT(im,3)+STR(sm,8,2)+PADR(ALLTRIM(im),4)")});
  EXPECT_EQ(t.key().width(), 1 + 3 + 8 + 4);
  c->setOrder(QStringLiteral("x"));
  ASSERT_TRUE(c->seek(QStringLiteral("3Цен  -50.00Цент"), true));
}

TEST(Cursor, StandAloneIndexAndRelations) {
  test::TempDir tmp;
  QString codes = tmp.file(QStringLiteral("codes.dbf")), rows = tmp.file(QStringLiteral("rows.dbf"));
  test::makeCodes(codes, sample());
  test::makeCodes(rows, {{QStringLiteral("c3"), QStringLiteral("первая"), 1, 1}, {QStringLiteral("zz"), QStringLiteral("вторая"), 1, 2}});
  auto parent = Cursor::open(rows);
  auto child = Cursor::open(codes);
  auto idx = IndexFile::create(child->table(), tmp.file(QStringLiteral("q07.idx")), {QStringLiteral("q07"), QStringLiteral("kod")});
  child->setIndex(IndexFile::open(child->table(), tmp.file(QStringLiteral("q07.idx"))));
  parent->setRelation(QStringLiteral("kod"), child.get());
  parent->goTop();
  EXPECT_EQ(child->get(QStringLiteral("IM")).text().trimmed(), QStringLiteral("Центр"));
  parent->skip();
  EXPECT_TRUE(child->eof());  // no code "zz"
}

TEST(Cursor, RowBufferingDetectsAnotherWriter) {
  test::TempDir tmp;
  QString path = tmp.file(QStringLiteral("codes.dbf"));
  test::makeCodes(path, sample());
  auto mine = Cursor::open(path);
  auto theirs = Cursor::open(path);
  mine->setBuffering(true);
  mine->go(1);
  mine->replace(QStringLiteral("IM"), QStringLiteral("Мой банк"));
  EXPECT_EQ(theirs->table().read(1).get(1).text().trimmed(), QStringLiteral("Банк"));  // not written yet
  mine->tableRevert();
  EXPECT_EQ(mine->get(QStringLiteral("IM")).text().trimmed(), QStringLiteral("Банк"));

  mine->replace(QStringLiteral("IM"), QStringLiteral("Мой банк"));
  theirs->go(1);
  theirs->replace(QStringLiteral("SM"), 99);
  EXPECT_FALSE(mine->tableUpdate());  // the row changed under the buffer
  EXPECT_TRUE(mine->tableUpdate(true));
  auto check = Cursor::open(path);
  check->go(1);
  EXPECT_EQ(check->get(QStringLiteral("IM")).text().trimmed(), QStringLiteral("Мой банк"));
}
