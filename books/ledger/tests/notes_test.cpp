// The notes list: the distinct notes of the chosen postings in cp1251 order, the side filters
// (the whole account at level 14, a kind of code whose boxes are all clear), the budget account
// of page 1, and what the click leaves in qpril.dbf, List1 and the notes filter.
#include <gtest/gtest.h>

#include <QFile>
#include <QListWidget>
#include <functional>

#include "books/ledger/notes.h"
#include "books/ledger/tests/page1_fixture.h"

namespace orve::books {
namespace {

// Appends one posting and closes the table again, since the exclusive open would stand in the way
// of the next call. The date and bank account are defaults that the given pairs overwrite; dv is
// parsed as a date and the other values are stored as text.
void post(const QString& folder, std::initializer_list<std::pair<const char*, const char*>> values) {
  auto td = DbfTable::open(folder + QStringLiteral("/td01.dbf"), OpenMode::Exclusive);
  DbfRecord r = td->blank();
  r.set("dv", QDate(2024, 2, 10));
  r.set("chet", QStringLiteral("03231643706100006600"));
  r.set("nbank", QStringLiteral("001"));
  for (const auto& [n, v] : values) {
    if (QByteArray(n) == "dv") r.set(n, QDate::fromString(QString::fromLatin1(v), QStringLiteral("yyyy-MM-dd")));
    else r.set(QString::fromLatin1(n), QString::fromUtf8(v));
  }
  td->append(r);
}

// Each posting has a part in the cases. The first two share a note that differs only in trailing
// blanks and have the account on opposite sides, the fourth has a shorter account, the fifth
// another bank account, the sixth an April date and the last a blank note.
void fill(const QString& folder) {
  post(folder, {{"nd", "1205515611"}, {"nk", "1401100001"}, {"rasdd", "18210102010011000110"}, {"pri", "Бета  "}});
  post(folder, {{"nd", "1401100001"}, {"nk", "1205515611"}, {"rasdd1", "18210102010011000110"}, {"pri", "Бета"}});
  post(folder, {{"nd", "1205515611"}, {"nk", "1401100001"}, {"rasdd", "18210102010011000110"}, {"pri", "альфа"}});
  post(folder, {{"nd", "120551561"}, {"nk", "1401100001"}, {"pri", "Note"}});
  post(folder, {{"nd", "120551561"}, {"nk", "1401100001"}, {"pri", "другой счёт"}, {"chet", "03100643000000018600"}});
  post(folder, {{"nd", "1205515611"}, {"nk", "1401100001"}, {"pri", "апрель"}, {"dv", "2024-04-02"}});
  post(folder, {{"nd", "1205515611"}, {"nk", "1401100001"}, {"pri", "   "}});
}

TEST(NotesList, DistinctNotesInOrderUnderTheSideFilters) {
  test::TempDir db;
  DbfTable::create(db.file("td01.dbf"), statement::td01Fields());
  fill(db.path());
  // The expected order is by cp1251 code: Latin letters come before Cyrillic, and the capital in
  // "Бета" before the small letter in "альфа". At level 14 the two blanks ending "1 205 51 561  "
  // count, so only 120551561 fits; level 12 stops before them and also admits 1205515611.
  struct Case {
    const char* name;
    std::function<void(notes::NotesParams&)> set;
    QStringList notes;
  } cases[] = {
      {"all", [](auto&) {}, {"Note", "Бета", "альфа", "другой счёт"}},
      {"level 14: the whole account",
       [](auto& p) { p.sel.chosen.rnd = QStringLiteral("1 205 51 561  "); },
       {"Note", "другой счёт"}},
      {"level 12: its start",
       [](auto& p) { p.sel.chosen.rnd = QStringLiteral("1 205 51 561  "), p.sel.levels.ck = 12; },
       {"Note", "Бета", "альфа", "другой счёт"}},
      {"revenue boxes clear, a code chosen",
       [](auto& p) { p.sel.chosen.rrasdd = QStringLiteral("1 01 02010 01 1000 110"), p.sel.iskld = true; },
       {}},
      {"revenue code chosen", [](auto& p) { p.sel.chosen.rrasdd = QStringLiteral("1 01 02010 01 1000 110"); }, {"Бета", "альфа"}},
      {"budget account of page 1",
       [](auto& p) { p.rchet1 = QStringLiteral("03100643000000018600"), p.rnomb1 = QStringLiteral("001"); },
       {"другой счёт"}},
      {"node's account left out", [](auto& p) { p.uisnd = QStringLiteral("1205515611"); }, {"Note", "другой счёт"}},
      {"nothing in the period", [](auto& p) { p.ndr = QDate(2024, 3, 1); }, {}},
  };
  for (const Case& c : cases) {
    // Fresh parameters for each case keep one filter from leaking into the next. The case changes
    // them last, so it can override the period, as the final one does.
    notes::NotesParams p;
    p.folder = db.path();
    p.ndr = QDate(2024, 1, 1);
    p.kdr = QDate(2024, 3, 31);
    p.m2 = QStringLiteral("03");
    c.set(p);
    EXPECT_EQ(notes::collect(p), c.notes) << c.name;
  }
}

TEST(NotesList, ClickRewritesQprilAndTheListAndKeepsTheFilter) {
  test1::Page1 page;
  fill(page.db.path());
  // An old filter and an old list entry are planted to show their different fates: the click
  // replaces the entries of List1 but leaves mypril alone.
  mypril = QStringLiteral("*старое*");
  page.f.list1->addItem(QStringLiteral("прежнее"));
  command10Click(&page.f);
  auto q = DbfTable::open(page.station.file("qpril.dbf"), OpenMode::ReadOnly);
  QStringList rows;
  for (uint32_t i = 1; i <= q->recordCount(); ++i) {
    const DbfRecord r = q->read(i);
    rows << r.text(q->fieldIndex("pri")).trimmed();
    // The mark stays blank, so no note is written as already chosen.
    EXPECT_TRUE(r.text(q->fieldIndex("pr")).trimmed().isEmpty());
  }
  EXPECT_EQ(rows, (QStringList{"Note", "Бета", "альфа", "другой счёт"}));
  QStringList shown;
  for (int i = 0; i < page.f.list1->count(); ++i) shown << page.f.list1->item(i)->text();
  // List and table must agree entry for entry, since they present the same notes.
  EXPECT_EQ(shown, rows);
  EXPECT_EQ(page.f.list1->property("ColumnWidths").toString(), "140,10");
  EXPECT_EQ(page.f.list1->property("ColumnCount").toInt(), 2);
  EXPECT_EQ(mypril.get(), "*старое*");
  EXPECT_TRUE(page.ui.shown().empty() || page.ui.shown()[0].text == "Выполняется расчет главной книги за текущий месяц.");

  // No posting in the period: an empty list and an empty table.
  ndr = QDate(2024, 3, 1);
  command10Click(&page.f);
  EXPECT_EQ(page.f.list1->count(), 0);
  // The table is emptied as well, so the notes of the previous click do not linger.
  EXPECT_EQ(DbfTable::open(page.station.file("qpril.dbf"), OpenMode::ReadOnly)->recordCount(), 0u);
}

}  // namespace
}  // namespace orve::books
