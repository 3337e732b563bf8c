/*
 * Checks the page's transfer list and the read-only view of another department's folder. A choice
 * moves from the selected rows to `mydohd`, from there on saving to `zzzzzzzdoh`, and then to
 * formot.mem, and the first test checks these places separately because they may differ between
 * steps. The tables and the memory file have to exist before the page is opened. The department
 * test compares the folder's bytes before and after use, with the same table name in two folders
 * so that a mix-up shows.
 */
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "books/journals/department.h"
#include "books/journals/tests/fixture.h"
#include "books/journals/transfers.h"
#include "platform/mem/memfile.h"

namespace orve::books::journals {
namespace {

using test::PageFixture;

// The last two values of a posting are joined without blanks: "00020215001000000150" and "100 A"
// appear as "00020215001000000150100A". The fourth posting gives the code that the memory file
// already holds as saved.
void fourCodes(PageFixture& x) {
  test::writePostings(x.db.file("td01.dbf"),
                      {{"120511561", "140110151", "20240301", false, "00020215001000000150", "100 A"},
                       {"120511561", "140110151", "20240301", false, "00020215001000000150", "200B"},
                       {"120511561", "140110151", "20240301", false, "00020230024000000150", "300C"},
                       {"120511561", "140110151", "20240301", false, "00020249999000000150", "600"}});
  VarStore kept;
  kept.set(QStringLiteral("zzzzzzzdkd"), Value(1));
  kept.set(QStringLiteral("zzzzzzzdoh"), Value(QStringLiteral("00020249999000000150600")));
  saveMem(x.station.file("formot.mem"), QStringLiteral("zzzzzzz*"), kept);
  x.open();
  x.page2();
}

// Reads into a fresh store, so the result is what lies on disk and not the live variable.
QString savedInFile(PageFixture& x) {
  VarStore s;
  restoreMem(x.station.file("formot.mem"), QStringLiteral("zzzzzzz*"), s);
  return s.get(QStringLiteral("zzzzzzzdoh")).text();
}

QStringList shown(const JournalsPage& p) {
  QStringList out;
  for (int i = 0; i < p.list2->topLevelItemCount(); ++i)
    if (!p.list2->topLevelItem(i)->isHidden()) out << p.list2->topLevelItem(i)->text(1);
  return out;
}

TEST(TransferList, ChoiceSavedClearedAndFiltered) {
  PageFixture x;
  fourCodes(x);
  JournalsPage& p = *x.p;
  ASSERT_EQ(p.list2->topLevelItemCount(), 4);
  // Selecting without saving leaves the saved list; saving takes the choice and writes the file.
  p.list2->clearSelection();
  p.list2->topLevelItem(0)->setSelected(true);
  p.list2->topLevelItem(2)->setSelected(true);
  // Column 2 mirrors the selection: "*" on a chosen row, one blank on the others.
  EXPECT_EQ(p.list2->topLevelItem(0)->text(2), "*");
  EXPECT_EQ(p.list2->topLevelItem(3)->text(2), " ");
  transfersLeft(p);
  EXPECT_EQ(mydohd.get(), "00020215001000000150100A, 00020230024000000150300C");
  EXPECT_EQ(zzzzzzzdoh.get().trimmed(), "00020249999000000150600");
  p.button("Command12")->click();
  const QString both = "00020215001000000150100A, 00020230024000000150300C";
  EXPECT_EQ(zzzzzzzdoh.get(), both);
  EXPECT_EQ(savedInFile(x), both);
  // A double click on the list clears the choice, not the saved list.
  transfersCleared(p);
  EXPECT_TRUE(p.list2->selectedItems().isEmpty());
  EXPECT_TRUE(mydohd.get().isEmpty());
  EXPECT_EQ(zzzzzzzdoh.get(), both);

  // The filter: the stored codes hold no blanks.
  auto* t = qobject_cast<QLineEdit*>(p.control("Text1"));
  // Drops earlier messages, so the count below covers just the one for the empty filter.
  x.ui.clear();
  EXPECT_FALSE(transferFilter(p));
  ASSERT_EQ(x.ui.shown().size(), 1u);
  EXPECT_EQ(x.ui.shown()[0].text, "Не введено значение для поиска по фильтру");
  EXPECT_EQ(x.ui.shown()[0].title, "Возврат");
  EXPECT_EQ(x.ui.shown()[0].icon, ui::Icon::Warning);
  EXPECT_EQ(shown(p).size(), 4);
  // "202" occurs in all four codes, so an empty result shows that the inner blank is kept in the
  // search. The outer blanks of " 20215 " further down are ignored.
  t->setText("2 02");
  EXPECT_TRUE(transferFilter(p));
  EXPECT_TRUE(shown(p).isEmpty());
  t->setText(" 20215 ");
  p.button("Command9")->click();
  EXPECT_EQ(shown(p), (QStringList{"100A", "200B"}));
  // Selecting all takes only the rows shown.
  p.button("Command11")->click();
  EXPECT_EQ(mydohd.get(), "00020215001000000150100A, 00020215001000000150200B");
  // The clear button: filter, choice and the saved list; the file follows at the next save.
  p.button("Command10")->click();
  EXPECT_EQ(shown(p).size(), 4);
  EXPECT_TRUE(t->text().isEmpty());
  EXPECT_TRUE(mydohd.get().isEmpty());
  EXPECT_TRUE(zzzzzzzdoh.get().isEmpty());
  // Clearing touches the variables alone; the file keeps both codes until Command12 writes the
  // empty list.
  EXPECT_EQ(savedInFile(x), both);
  p.button("Command12")->click();
  EXPECT_TRUE(savedInFile(x).trimmed().isEmpty());
  // The list's buttons are the page's own: none of them reaches the registry's "не подключена".
  for (const ui::Shown& s : x.ui.shown()) EXPECT_FALSE(s.text.contains(QStringLiteral("не подключена"))) << s.text.toStdString();
}

TEST(TransferList, FinancingModeFollowsTheOptionGroupOnlyWhenShown) {
  PageFixture x;
  fourCodes(x);
  // The same option 1 gives mode 1 while `vvvkaz` is 0 and mode 2 once it is 1. Naming the tuple
  // type once lets the loop deduce the braced entries.
  for (const auto& [kaz, option, mode] : {std::tuple{0, 1, 1}, {1, 1, 2}, {1, 2, 1}}) {
    shell::vvvkaz = kaz;
    x.p->optiongroup2->setValue(option);
    EXPECT_EQ(financingMode(*x.p), mode) << kaz << option;
  }
}

QByteArray folderBytes(const QString& dir) {
  QByteArray all;
  QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
  QStringList files;
  while (it.hasNext()) files << it.next();
  // QDirIterator promises no order, so the names are sorted to make two readings comparable. Paths
  // go in with the contents, so a renamed or added file shows as well.
  files.sort();
  for (const QString& f : files) {
    QFile q(f);
    q.open(QIODevice::ReadOnly);
    all += f.toUtf8() + q.readAll();
  }
  return all;
}

void orgs(const QString& path, const char* korg) {
  auto t = DbfTable::create(path, {DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("korg", 30)});
  DbfRecord r = t->blank();
  r.set(QStringLiteral("nrs"), QStringLiteral("40204810000000000001"));
  r.set(QStringLiteral("korg"), QString::fromUtf8(korg));
  t->append(r);
}

TEST(Department, ReadOnlyUnderItsOwnNamesAndClosedAfterwards) {
  orve::test::TempDir own, dep;
  orgs(own.file("bsporg1.dbf"), "Своя");
  orgs(dep.file("bsporg1.dbf"), "Отдела");
  {
    // The inner scope lets go of the table before the folder's bytes are taken.
    auto t = DbfTable::create(dep.file("bchet.dbf"), {DbfField::C("chet", 20), DbfField::C("nomb", 3)});
    t->append(t->blank());
  }
  const QByteArray before = folderBytes(dep.path());
  query::Database ownDb;
  ownDb.attachFolder(own.path());
  {
    Department d(dep.path());
    ASSERT_TRUE(d.known());
    EXPECT_TRUE(d.has("bsporg1"));
    EXPECT_FALSE(d.has("bd11"));
    // A table that is absent gives a null pointer, so check `has` or the pointer before using it.
    EXPECT_EQ(d.table("bd11"), nullptr);
    QStringList names;
      const int korg = d.table("bsporg1")->fieldIndex(QStringLiteral("korg"));
    d.scan("bsporg1", [&](const DbfRecord& r) {
      names << r.text(korg).trimmed();
      return true;
    });
    EXPECT_EQ(names, QStringList{"Отдела"});
    EXPECT_EQ(d.database().scalar("select korg from dep_bsporg1").text().trimmed(), "Отдела");
    EXPECT_TRUE(d.database().hasTable("dep_bchet"));
    EXPECT_FALSE(d.database().hasTable("bsporg1"));
    // The own database still reads its own table.
    EXPECT_EQ(ownDb.scalar("select korg from bsporg1").text().trimmed(), "Своя");
  }
  // Closed: the folder can be held exclusively again, and nothing in it changed.
  EXPECT_NO_THROW(DbfTable::open(dep.file("bsporg1.dbf"), OpenMode::Exclusive));
  EXPECT_EQ(folderBytes(dep.path()), before);
  // No setting, a missing folder: no rows, no message.
  Department none{QString()}, gone{dep.file("nowhere")};
  EXPECT_FALSE(none.known());
  EXPECT_FALSE(gone.has("bsporg1"));
  int rows = 0;
  // The comma operator counts the row and then returns true; zero rows means the callback never
  // ran.
  gone.scan("bsporg1", [&](const DbfRecord&) { return ++rows, true; });
  EXPECT_EQ(rows, 0);
}

}  // namespace
}  // namespace orve::books::journals
