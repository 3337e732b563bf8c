/*
 * Drives one container through its life on disk: tables, tags and a relation are created, rows are
 * deleted under that relation, then a table is removed and the catalogue compacted. Each stage
 * relies on what the one before left in the temporary folder, so the order of the blocks matters.
 * The end state is read back through the tables' backlinks and by a separate Python reader.
 */
#include <gtest/gtest.h>

#include "platform/engine/container.h"
#include "platform/engine/tests/engine_fixture.h"

using namespace orve;
using namespace orve::engine;

TEST(Container, ListsTablesRefusesDeletingParentsAndSurvivesCompaction) {
  test::TempDir tmp;
  QString dbc = tmp.file(QStringLiteral("budget.dbc"));
  {
    auto c = Container::create(dbc);
    c->createTable(QStringLiteral("bsporg"), {DbfField::C(QStringLiteral("korg"), 10), DbfField::C(QStringLiteral("im"), 40)});
    c->createTable(QStringLiteral("td01"), {DbfField::C(QStringLiteral("korg"), 10), DbfField::N(QStringLiteral("sumst"), 16, 2)});
    c->addTag(QStringLiteral("bsporg"), {QStringLiteral("bsporg"), QStringLiteral("korg")});
    c->addTag(QStringLiteral("td01"), {QStringLiteral("korg"), QStringLiteral("korg")});
    // Both ends are given as table and tag, so the two tags are added first; "korg" here is the
    // tag of td01, which shares its field's name.
    c->addRelation({QStringLiteral("bsporg"), QStringLiteral("bsporg"), QStringLiteral("td01"), QStringLiteral("korg")});
    auto org = c->openTable(QStringLiteral("bsporg"));
    // No setOrder call is made here, and the seeks by "100" and "200" below rely on this order.
    EXPECT_EQ(org->order(), QStringLiteral("bsporg"));
    for (const char* k : {"100", "200"}) {
      DbfRecord r = org->table().blank();
      r.set(0, QString::fromLatin1(k));
      org->append(r);
    }
    auto td = c->openTable(QStringLiteral("td01"));
    DbfRecord r = td->table().blank();
    r.set(0, QStringLiteral("100"));
    td->append(r);

    ASSERT_TRUE(org->seek(QStringLiteral("100")));
    // Organisation 100 has a live row in td01, so its deletion throws; 200 has none and goes
    // through.
    EXPECT_THROW(c->deleteRow(QStringLiteral("bsporg"), *org), Error);
    EXPECT_FALSE(org->current().deleted());
    ASSERT_TRUE(org->seek(QStringLiteral("200")));
    EXPECT_NO_THROW(c->deleteRow(QStringLiteral("bsporg"), *org));
    td->goTop();
    td->remove();  // once the posting is gone, its organisation may go too
    ASSERT_TRUE(org->seek(QStringLiteral("100")));
    // This only asks whether deletion would be refused; row 100 itself stays.
    EXPECT_TRUE(c->deleteRefusal(QStringLiteral("bsporg"), *org).isEmpty());
    EXPECT_EQ(c->tables(), (QStringList{"bsporg", "td01"}));
    EXPECT_TRUE(c->validate().isEmpty()) << c->validate().join(QLatin1Char('\n')).toStdString();
  }
  {
    // The cursors and container of the first block are closed by now, which the exclusive open
    // needs.
    auto c = Container::open(dbc, OpenMode::Exclusive);
    c->removeTable(QStringLiteral("td01"));
    EXPECT_TRUE(c->compact().isEmpty());
    EXPECT_EQ(c->tables(), QStringList{QStringLiteral("bsporg")});
  }
  // The removed table stays as a free table.
  auto free = DbfTable::open(tmp.file(QStringLiteral("td01.dbf")));
  EXPECT_TRUE(free->backlink().isEmpty());
  // The backlink holds the bare file name, without the folder.
  EXPECT_EQ(DbfTable::open(tmp.file(QStringLiteral("bsporg.dbf")))->backlink(), QStringLiteral("budget.dbc"));
  // Another dBASE reader lists the catalogue.
  auto r = test::runPython(QStringLiteral(R"PY(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding='cp1251')
print(','.join(r['OBJECTNAME'].strip() for r in t if r['OBJECTTYPE'].strip() == 'Table'))
)PY"),
                           {dbc});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.out.trimmed(), QStringLiteral("bsporg"));
  // Opened exclusively here, the container cannot be opened by another.
  auto held = Container::open(dbc, OpenMode::Exclusive);
  EXPECT_THROW(Container::open(dbc), FileInUse);
}
