/*
 * Checks the reference table definitions against an explicit list of names and key expressions,
 * and the tables created from them in a temporary database. One test compares definition,
 * controlling tag and key width for the whole set, another pins the widths that code elsewhere
 * relies on, and the last fills a table before its tags exist and then looks rows up through them.
 */
#include <gtest/gtest.h>

#include "platform/engine/container.h"
#include "platform/testsupport/testsupport.h"
#include "refdata/classifiers.h"

using namespace orve;
using namespace orve::engine;

namespace {

// Gives -1 for a field the definition lacks, so a width comparison fails instead of passing by
// chance.
int widthOf(const refdata::Classifier& c, const char* field) {
  for (const DbfField& f : c.fields)
    if (f.name == QLatin1String(field)) return f.width;
  return -1;
}

}  // namespace

// The set of the database with its keys: every table gets its controlling tag on the key, and
// the key is as wide as its fields together (the browser splits the key by those widths).
TEST(RefdataClassifiers, EveryTableHasItsControllingTagOnItsKey) {
  // Table name and key expression, written out by hand so that a change in the definitions shows
  // up here. The size check below catches a classifier added without an entry.
  const std::vector<std::pair<const char*, const char*>> expected{
      {"bsporg1", "nrs+nomb"}, {"bsporg", "korg"},      {"gruppa", "grup"},   {"tsp2", "krn"},
      {"bspbank", "nomb"},     {"bchet", "nomb+chet"},  {"bsprk", "rk"},      {"borgkod", "rk+rasd+cst+cstv+pvid"},
      {"tsp2n", "rasd+dkd+kim"}, {"tsp17", "dkd"},      {"tsp1n", "rasd"},    {"tsp12", "cst"},
      {"tsp13", "cstv"},       {"tsp16", "pvid"},       {"tsp14", "st"},      {"tsp15", "ist"},
      {"tspgs", "vop"},        {"tsp11", "ved"},        {"sdopkod", "dopkod+rasdd+dkd"}, {"tsp2n2", "kod"},
      {"pbch", "bch+rasdel"},  {"tsp4", "nd+prd+nk+prk"}};
  ASSERT_EQ(refdata::classifiers().size(), expected.size());

  test::TempDir tmp;
  auto c = Container::create(tmp.file(QStringLiteral("budget.dbc")));
  refdata::createClassifiers(*c);
  EXPECT_TRUE(c->validate().isEmpty()) << c->validate().join(QLatin1Char('\n')).toStdString();

  for (const auto& [table, key] : expected) {
    SCOPED_TRACE(table);
    // Looked up in upper case although the names are listed in lower case: the search must ignore
    // case.
    const refdata::Classifier* def = refdata::findClassifier(QString::fromLatin1(table).toUpper());
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->key, QLatin1String(key));
    EXPECT_FALSE(def->title.isEmpty());
    EXPECT_GE(widthOf(*def, "klient"), 1);

    auto cur = c->openTable(QString::fromLatin1(table));
    EXPECT_EQ(cur->order(), QLatin1String(table));
    Tag* tag = cur->tags().find(QString::fromLatin1(table));
    ASSERT_NE(tag, nullptr);
    int sum = 0;
    // For bsporg1 the key nrs+nomb adds up to 20 + 3 = 23, and the tag's key must be exactly that
    // wide. A narrower or trimmed key would shift the places where it is split.
    for (const QString& part : QString::fromLatin1(key).split(QLatin1Char('+'))) {
      int w = cur->table().field(cur->table().requireField(part)).width;
      sum += w;
    }
    EXPECT_EQ(tag->key().width(), sum);
  }
  // These two tables carry a second tag, kod, beside the controlling one.
  for (const char* table : {"tsp2n", "tsp15"}) {
    auto cur = c->openTable(QString::fromLatin1(table));
    EXPECT_NE(cur->tags().find(QStringLiteral("kod")), nullptr) << table;
  }
  // The posting table is not a classifier, so the lookup must give null for it.
  EXPECT_EQ(refdata::findClassifier(QStringLiteral("td01")), nullptr);
}

// Widths the system relies on.
TEST(RefdataClassifiers, KeyWidthsTheSystemSplitsOn) {
  const auto* org = refdata::findClassifier(QStringLiteral("bsporg1"));
  EXPECT_EQ(widthOf(*org, "nrs"), 20);  // the key nrs+nomb is split after its 20th character
  EXPECT_EQ(widthOf(*org, "nomb"), 3);
  EXPECT_EQ(widthOf(*refdata::findClassifier(QStringLiteral("tsp2n")), "rasd"), 20);
  EXPECT_GE(widthOf(*refdata::findClassifier(QStringLiteral("tsp2n")), "dkd"), 27);
  EXPECT_EQ(widthOf(*refdata::findClassifier(QStringLiteral("tsp15")), "ist"), 20);
  EXPECT_EQ(widthOf(*refdata::findClassifier(QStringLiteral("tsp2")), "krn"), 8);
}

// Rows filled before the tags exist are found through them, and two accounts of one
// organisation at different banks are two rows.
TEST(RefdataClassifiers, RowsFilledBeforeTheTagsAreFoundByKey) {
  test::TempDir tmp;
  auto c = Container::create(tmp.file(QStringLiteral("budget.dbc")));
  refdata::createClassifier(*c, *refdata::findClassifier(QStringLiteral("bsporg1")), [](DbfTable& t) {
    // The higher bank code goes in first, so record order and key order differ: "001" is record 2.
    for (const char* nomb : {"002", "001"}) {
      DbfRecord r = t.blank();
      r.set(QStringLiteral("nrs"), QStringLiteral("40702810400000001234"));
      r.set(QStringLiteral("nomb"), QString::fromLatin1(nomb));
      r.set(QStringLiteral("korg"), QStringLiteral("ООО \"Ромашка\""));
      t.append(r);
    }
  });
  auto cur = c->openTable(QStringLiteral("bsporg1"));
  EXPECT_EQ(cur->count(), 2u);
  // The sought key is the 20 characters of nrs followed directly by the 3 of nomb.
  ASSERT_TRUE(cur->seek(QStringLiteral("40702810400000001234001"), true));
  EXPECT_EQ(cur->recno(), 2u);
  // The top follows the tag order, so it lands on "001" although that row was appended last.
  cur->goTop();
  EXPECT_EQ(cur->get(QStringLiteral("nomb")).text(), QStringLiteral("001"));
  EXPECT_FALSE(cur->seek(QStringLiteral("40702810400000001234003"), true));
}
