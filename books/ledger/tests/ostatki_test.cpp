// The opening balances of the year: reading with totals and marks, the store and its layouts,
// and two workstations at the file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "books/ledger/ostatki.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"

namespace orve::books::ledger {
namespace {

// One row of kg00.dbf as a test writes it down. kop is the balance in kopecks, so 25050 is stored
// as 250.50 and a negative number gives a negative balance.
struct B {
  const char* vo;
  const char* ved;
  const char* bk;
  const char* ndnk;
  int64_t kop;
};

// A temporary database with an ispol folder and a chart of accounts, but no kg00.dbf until lay()
// writes one. Tests change opt before OpeningSession::open, which takes it as an argument. scope
// is declared after ui because it refers to it, and so it is also destroyed first.
class Base {
 public:
  Base() {
    QDir(dir.path()).mkpath(QStringLiteral("ispol"));
    auto pbch = DbfTable::create(dir.filePath("pbch.dbf"), {DbfField::C("bch", 9), DbfField::C("rasdel", 1)});
    // The chart holds the account without its blanks and last digit: "1 205 11 000 1" is looked up
    // as 120511000. 302 26 is left out on purpose, as the work table test expects a mark on that
    // row.
    for (const char* b : {"120511000", "120551000", "140110000", "140130000"}) {
      DbfRecord r = pbch->blank();
      r.set(QStringLiteral("bch"), QString::fromLatin1(b));
      pbch->append(r);
    }
    opt.year = 2024;
  }
  QString kg00() const { return dir.filePath("ispol/kg00.dbf"); }
  // Writes the rows in the given order under any layout that has the five fields set here. ost1 is
  // not filled, so when a test finds it equal to ost0 the value came from finish(), and a layout
  // without ost1 can be laid too.
  void lay(const std::vector<B>& rows, std::vector<DbfField> fields = openingFields()) {
    auto t = DbfTable::create(kg00(), std::move(fields));
    for (const B& b : rows) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("vo"), QString::fromUtf8(b.vo));
      r.set(QStringLiteral("ved"), QString::fromUtf8(b.ved));
      r.set(QStringLiteral("bk"), QString::fromUtf8(b.bk));
      r.set(QStringLiteral("ndnk"), QString::fromUtf8(b.ndnk));
      r.set(QStringLiteral("ost0"), Value(Decimal::fromInt(b.kop, 2)));
      t->append(r);
    }
  }
  QTemporaryDir dir;
  OpeningOptions opt;
  ui::ScriptedInteraction ui;
  ui::ScopedInteraction scope{ui};
};

// The sums balance: 5000.00 + 250.50 - 1000.00 - 4250.50 = 0.00. The third row has a single blank
// before 226, which the test of hand-typed codes depends on. The fourth has neither a ved nor a
// bk.
const std::vector<B> kRows = {
    {"1", "182", "1 01 02010 01 1000 110", "1 205 11 000 1", 500000},
    {"1", "182", "1 01 02020 01 1000 110", "1 205 11 000 1", 25050},
    {"2", "802", "0104 0110100010 244 226", "1 302 26 000 1", -100000},
    {"3", "", "", "1 401 30 000", -425050},
};

// Compares the whole text, so a message that merely contains the wanted words does not count.
bool shown(const ui::ScriptedInteraction& ui, const QString& text) {
  for (const auto& s : ui.shown())
    if (s.text == text) return true;
  return false;
}

// Base makes the ispol folder, so only the file itself is missing. A null session must come with
// the message, and opening must not create an empty kg00.dbf.
TEST(Opening, MissingFileShowsTheWaitWindowAndMakesNothing) {
  Base b;
  EXPECT_EQ(OpeningSession::open(b.dir.path(), b.opt), nullptr);
  EXPECT_TRUE(shown(b.ui, "Нет файла структуры книги главной"));
  EXPECT_FALSE(QFile::exists(b.kg00()));
}

TEST(Opening, WorkTableHasTotalsMarksAndOrder) {
  Base b;
  std::vector<B> rows = kRows;
  // These two rows cancel out, so their account total is 0.00, and the grand total stays 0.00 as
  // with kRows alone. Their marks must still differ.
  rows.push_back({"1", "182", "2 18 60010 05 0000 151", "1 205 51 000 1", -100});
  rows.push_back({"1", "182", "2 19 60010 05 0000 151", "1 205 51 000 1", 100});
  rows.push_back({"9", "", "ВСЕГО", "", 1});  // an old total row is not read
  b.lay(rows);
  // The marks depend on this setting: the next test expects no pr2 marks under "1".
  b.opt.vidbud = "2";
  auto s = OpeningSession::open(b.dir.path(), b.opt);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->editing());
  EXPECT_EQ(s->title(), "DEL -удалить значение. Режим корректировки. Остатки по книге главной на 01.01.2024 г.");
  QStringList order;
  // pr2 and pr6 are joined without a separator, so the last column shows that a mark is there but
  // not which of the two fields holds it.
  for (const auto& r : s->rows()) order << r.vo + "|" + r.ndnk + "|" + r.bk + "|" + r.ost0.toString(2) + "|" + r.pr2 + r.pr6;
  // The order is by vo, then account, then code, with a total closing each account and the grand
  // total last under vo 9. The first total is 5000.00 + 250.50 = 5250.50.
  EXPECT_EQ(order, (QStringList{
                       "1|1 205 11 000 1|1 01 02010 01 1000 110|5000.00|",
                       "1|1 205 11 000 1|1 01 02020 01 1000 110|250.50|",
                       "1|1 205 11 000 1|ИТОГО по счету|5250.50|",
                       "1|1 205 51 000 1|2 18 60010 05 0000 151|-1.00|1",
                       "1|1 205 51 000 1|2 19 60010 05 0000 151|1.00|2",
                       "1|1 205 51 000 1|ИТОГО по счету|0.00|",
                       "2|1 302 26 000 1|0104 0110100010 244 226|-1000.00|1",  // 30226 is not in the chart
                       "2|1 302 26 000 1|ИТОГО по счету|-1000.00|",
                       "3|1 401 30 000||-4250.50|",
                       "3|1 401 30 000|ИТОГО по счету|-4250.50|",
                       "9||ВСЕГО|0.00|",  // over the rows of accounts longer than ten characters
                   }));
}

// A chief administrator's marks: analytic codes that KOSGU keeps as totals, and (from 2019)
// revenue accounts 205 and 209 on a group the code's KOSGU list does not allow.
TEST(Opening, ChiefAdministratorMarksFromKosguAndTheRevenueClassifier) {
  Base b;
  {
    auto pbch = DbfTable::open(b.dir.filePath("pbch.dbf"));
    // Together with the chart of Base, these two put the accounts of all four rows below into the
    // chart. No mark in this test can then come from an account that the chart lacks.
    for (const char* bch : {"120561000", "140110226"}) {
      DbfRecord r = pbch->blank();
      r.set(QStringLiteral("bch"), QString::fromLatin1(bch));
      pbch->append(r);
    }
    auto tsp14 = DbfTable::create(b.dir.filePath("tsp14.dbf"), {DbfField::C("st", 3), DbfField::L("it_str")});
    DbfRecord st = tsp14->blank();
    // The fourth row's code ends in 226, so this total flag is what marks it, in 2018 as well as
    // in 2019.
    st.set(QStringLiteral("st"), QStringLiteral("226"));
    st.set(QStringLiteral("it_str"), Value(true));
    tsp14->append(st);
    auto tsp2n = DbfTable::create(b.dir.filePath("tsp2n.dbf"), {DbfField::C("rasd", 20), DbfField::C("kosgu1", 20)});
    DbfRecord rev = tsp2n->blank();
    // The key is the administrator followed by the code without blanks: 182 and "1 01 02010 01
    // 1000 110" give 18210102010011000110. The first three rows share it.
    rev.set(QStringLiteral("rasd"), QStringLiteral("18210102010011000110"));
    rev.set(QStringLiteral("kosgu1"), QStringLiteral("111 121 "));
    tsp2n->append(rev);
  }
  const char* bk = "1 01 02010 01 1000 110";
  b.lay({{"1", "182", bk, "1 205 11 000 1", 100},
         {"1", "182", bk, "1 205 51 000 1", 100},
         {"1", "182", bk, "1 205 61 000 1", 100},
         {"2", "802", "0104 0110100010 244  226", "1 401 10 226 1", 100}});
  // marks has one character for each balance row in work table order, a blank standing for an
  // empty pr2. In 2019 the row on 205 51 is marked because 51 is not among the allowed groups 11
  // and 21, while the row on 205 61 is expected to stay unmarked. In 2018 only the 226 row is
  // marked.
  struct Case {
    const char* vidbud;
    int year;
    const char* marks;  // pr2 of the four balance rows
  } cases[] = {{"2", 2019, " 1 1"}, {"2", 2018, "   1"}, {"1", 2024, "    "}};
  for (const Case& c : cases) {
    b.opt.vidbud = c.vidbud;
    b.opt.year = c.year;
    auto s = OpeningSession::open(b.dir.path(), b.opt);
    QString marks;
    for (const auto& r : s->rows())
      if (!r.total()) marks += r.pr2.isEmpty() ? QStringLiteral(" ") : r.pr2;
    EXPECT_EQ(marks, c.marks) << c.vidbud << " " << c.year;
    // The classifier's "111 121 " turns into the groups "11,21": each code loses its first digit.
    if (c.year == 2019) {
      EXPECT_EQ(s->rows()[0].pol1, "11,21");
    }
    s->finish();
  }
}

// Reads back what finish() left on disk, in file order. Fields are found by name, so their order
// in the file does not matter, and text is trimmed because DBF pads it with blanks. ved is not
// read, so x.ved stays at its default.
std::vector<OpeningRow> stored(const QString& path) {
  std::vector<OpeningRow> out;
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  t->scan([&](const DbfRecord& r) {
    OpeningRow x;
    x.vo = r.text(t->fieldIndex("vo")).trimmed();
    x.bk = r.text(t->fieldIndex("bk")).trimmed();
    x.ndnk = r.text(t->fieldIndex("ndnk")).trimmed();
    x.ost0 = r.number(t->fieldIndex("ost0"));
    x.ost1 = r.number(t->fieldIndex("ost1"));
    out.push_back(x);
    return true;
  });
  return out;
}

// The edits go straight into the vector that rows() returns, and finish() stores from it. That
// vector also holds total rows, which must not reach the file: the checks on ИТОГО and on vo 9
// guard this. Deleting every balance row still counts as Written and leaves an empty table.
TEST(Opening, StoreCases) {
  struct Case {
    const char* name;
    std::function<void(std::vector<OpeningRow>&)> edit;
    bool written;
    int rows;
  };
  const std::vector<Case> cases = {
      {"unchanged", [](auto&) {}, true, 4},
      {"cleared account dropped", [](auto& r) { r[0].ndnk.clear(); }, true, 3},
      {"deleted row not written", [](auto& r) { r[1].deleted = true; }, true, 3},
      {"all balance rows deleted", [](auto& r) { for (auto& x : r) if (!x.total()) x.deleted = true; }, true, 0},
  };
  for (const Case& c : cases) {
    // A new database for each case, so that one case's edit does not change the rows the next one
    // starts from.
    Base b;
    b.lay(kRows);
    auto s = OpeningSession::open(b.dir.path(), b.opt);
    c.edit(s->rows());
    EXPECT_EQ(s->finish() == OpeningSession::Stored::Written, c.written) << c.name;
    const auto got = stored(b.kg00());
    EXPECT_EQ(static_cast<int>(got.size()), c.rows) << c.name;
    for (const auto& x : got) {
      EXPECT_EQ(x.ost1, x.ost0) << c.name;
      EXPECT_FALSE(x.bk.contains("ИТОГО")) << c.name;
      EXPECT_NE(x.vo, "9") << c.name;
    }
    // This is the closing message without regionalCentre; the test of hand-typed codes sets that
    // option and expects another one.
    EXPECT_TRUE(shown(b.ui, "Выполните расчет книги главной на отчетную дату")) << c.name;
  }
}

// Compare the StoreCases row where four stored balances are deleted: that file is rewritten with
// no rows. Here the file was empty from the start and the added row has no balance set, so
// finish() must leave the file's bytes as they were.
TEST(Opening, EmptyFileWithOneZeroRowWritesNothing) {
  Base b;
  b.lay({});
  const QByteArray before = test::readFile(b.kg00());
  b.opt.regionalCentre = true;
  auto s = OpeningSession::open(b.dir.path(), b.opt);
  OpeningRow r;
  r.vo = "1"; r.ndnk = "1 205 11 000 1";
  s->rows().push_back(r);
  EXPECT_EQ(s->finish(), OpeningSession::Stored::Skipped);
  EXPECT_EQ(test::readFile(b.kg00()), before);
}

// The ledger form has two blanks before the last three digits. A code already in that form only
// loses its trailing blank, so converting twice does no harm. The work table test sees the single
// blank after open(), which is why the stored file is checked here after finish().
TEST(Opening, HandTypedExpenseCodeTakesTheLedgerForm) {
  EXPECT_EQ(ledgerExpenseCode("0104 0110100010 244 226"), "0104 0110100010 244  226");
  EXPECT_EQ(ledgerExpenseCode("0104 0110100010 244  226 "), "0104 0110100010 244  226");
  Base b;
  b.lay(kRows);
  b.opt.regionalCentre = true;
  auto s = OpeningSession::open(b.dir.path(), b.opt);
  EXPECT_EQ(s->finish(), OpeningSession::Stored::Written);
  EXPECT_TRUE(shown(b.ui, "Выполнена запись остатков"));
  bool found = false;
  for (const auto& x : stored(b.kg00())) found |= x.bk == "0104 0110100010 244  226";
  EXPECT_TRUE(found);
}

TEST(Opening, OtherLayoutsAreRewrittenInTheEightFieldOne) {
  // Without its last field, ost1, the layout has seven fields. finish() has to add the field and
  // fill it from ost0.
  auto seven = openingFields();
  seven.pop_back();
  auto nine = openingFields();
  nine.insert(nine.begin(), DbfField::N("npp", 6));
  // Eight fields, but in another order and with other widths. The expected result keeps both, bk
  // at 28 and ost0 at 17, and only moves ost1 from second place to the end.
  std::vector<DbfField> eight{DbfField::C("ndnk", 14), DbfField::N("ost1", 16, 2), DbfField::C("vo", 1),
                              DbfField::C("ved", 3),   DbfField::C("bk", 28),       DbfField::N("ost0", 17, 2),
                              DbfField::C("nbank", 14), DbfField::C("chet", 20)};
  const struct {
    std::vector<DbfField> fields;
    const char* want;
  } cases[] = {
      {seven, "VO:C1 VED:C3 BK:C30 NDNK:C14 OST0:N16.2 NBANK:C14 CHET:C20 OST1:N16.2"},
      {nine, "VO:C1 VED:C3 BK:C30 NDNK:C14 OST0:N16.2 NBANK:C14 CHET:C20 OST1:N16.2"},
      {eight, "NDNK:C14 VO:C1 VED:C3 BK:C28 OST0:N17.2 NBANK:C14 CHET:C20 OST1:N16.2"},
  };
  for (const auto& c : cases) {
    Base b;
    b.lay(kRows, c.fields);
    auto s = OpeningSession::open(b.dir.path(), b.opt);
    ASSERT_EQ(s->finish(), OpeningSession::Stored::Written);
    // An independent reader checks the header and the rows, so an error shared by DbfTable's
    // reading and writing would not go unnoticed. The last line printed is the number of rows and
    // how many of them have ost1 equal to ost0, hence "4 4".
    auto r = test::runPython(QStringLiteral(R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding='cp1251')
print(' '.join('%s:%s%d%s' % (f.name, f.type, f.length, ('.%d' % f.decimal_count) if f.type == 'N' else '') for f in t.fields))
print(len(list(t)), sum(x['OST1'] == x['OST0'] for x in t))
)"), {b.kg00()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QString::fromUtf8(c.want) + "\n4 4\n");
  }
}

TEST(Opening, SecondWorkstationOnlyLooksWhileOneEdits) {
  Base b;
  b.lay(kRows);
  const QByteArray before = test::readFile(b.kg00());
  {
    // release() keeps the session from being destroyed at the end of the lambda, so its lock lasts
    // as long as the holder. The holder has its own interaction, which keeps its messages out of
    // b.ui.
    test::HeldElsewhere editor([&] {
      ui::ScriptedInteraction quiet;
      ui::ScopedInteraction sc{quiet};
      OpeningSession::open(b.dir.path(), b.opt).release();
    });
    auto s = OpeningSession::open(b.dir.path(), b.opt);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->editing());
    EXPECT_EQ(s->title(), "DEL -удалить значение. Режим просмотра. Остатки по книге главной на 01.01.2024 г.");
    // In view mode the row in memory can still be changed; it is finish() that must refuse to
    // store it.
    s->rows()[0].ost0 = Decimal::fromInt(1);
    EXPECT_EQ(s->finish(), OpeningSession::Stored::Skipped);
    EXPECT_EQ(test::readFile(b.kg00()), before);
  }
  // The editor killed: its lock went with it, and this workstation edits.
  auto s = OpeningSession::open(b.dir.path(), b.opt);
  EXPECT_TRUE(s->editing());
}

TEST(Opening, WriteRefusedWhileAReaderHasTheFileOffersRetry) {
  // Both runs ask twice. The first answer is Retry with the reader still there, so the write fails
  // again; the second question ends the reader and gives the answer under test. Cancel must leave
  // the file untouched although it is free by then, and Retry must get the write through.
  for (ui::Answer last : {ui::Answer::Cancel, ui::Answer::Retry}) {
    Base b;
    b.lay(kRows);
    const QByteArray before = test::readFile(b.kg00());
    auto s = OpeningSession::open(b.dir.path(), b.opt);
    s->rows()[0].ost0 = Decimal::fromInt(7);
    auto reader = std::make_unique<test::HeldElsewhere>(
        [&] { DbfTable::open(b.kg00(), OpenMode::ReadOnly).release(); });
    // The first Retry meets the reader still there; the reader then ends (killed).
    struct Kill : ui::ScriptedInteraction {
      // A pointer to the test's own unique_ptr, so that ask() can end the reader in the middle of
      // finish().
      std::unique_ptr<test::HeldElsewhere>* r;
      ui::Answer last;
      int asked = 0;
      ui::Answer ask(const ui::Question& q) override {
        ui::ScriptedInteraction::ask(q);
        // Other questions get Ok and are not counted, so asked is the number of refused writes.
        if (q.title != "Возврат") return ui::Answer::Ok;
        EXPECT_EQ(q.text, "Файл занят. Повторите попытку");
        EXPECT_EQ(q.buttons, ui::Buttons::RetryCancel);
        if (++asked == 1) return ui::Answer::Retry;
        r->reset();
        return last;
      }
    } k;
    k.r = &reader;
    k.last = last;
    ui::ScopedInteraction sc{k};
    const auto got = s->finish();
    EXPECT_EQ(k.asked, 2);
    if (last == ui::Answer::Cancel) {
      EXPECT_EQ(got, OpeningSession::Stored::Cancelled);
      EXPECT_EQ(test::readFile(b.kg00()), before);
    } else {
      EXPECT_EQ(got, OpeningSession::Stored::Written);
      EXPECT_EQ(stored(b.kg00())[0].ost0.toString(2), "7.00");
    }
    // Neither outcome may leave the .nw$ file behind next to kg00.dbf.
    EXPECT_FALSE(QFile::exists(b.kg00() + ".nw$"));
  }
}

}  // namespace
}  // namespace orve::books::ledger
