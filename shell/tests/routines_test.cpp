// voc_temp, f_bbc1 (also inside SQL), propis, proplat and psumplat.
#include "platform/query/query.h"
#include "shell/routines.h"
#include "shell/tests/shell_fixture.h"

namespace orve::shell::test {
namespace {

// Fixture for the voc_temp lookups. Its table tsp14 has five rows, deliberately not in the order
// of st, so that a test can tell the smallest value from the first one in the file.
class ShellVocTempTest : public ShellTest {
 protected:
  void SetUp() override {
    // The base SetUp has to run first: it sets the installation root and creates the F2015 folder
    // the tables below are written to.
    ShellTest::SetUp();
    puth = QStringLiteral("C:\\F2015\\");
    const std::vector<DbfField> f = {DbfField::C("st", 5), DbfField::C("naim", 30), DbfField::N("summa", 10, 2),
                                     DbfField::D("dt"), DbfField::L("fl")};
    // The row marked deleted (index 0) holds the smallest st, summa and dt, so a lookup that
    // counted deleted rows would return it and fail. The names in rows 13 and 14 contain quote
    // characters for the test of variables in conditions.
    makeTable(tmp.file(QStringLiteral("F2015/tsp14.dbf")), f,
              {{Value("01"), Value("удалённая"), dec("1.00"), Value(QDate(2015, 1, 1)), Value(true)},
               {Value("12"), Value("Б"), dec("5.00"), Value(QDate(2015, 2, 1)), Value(true)},
               {Value("11"), Value("А"), dec("3.00"), Value(QDate(2015, 3, 1)), Value(false)},
               {Value("13"), Value("ООО \"Ромашка\""), dec("7.00"), Value(QDate(2015, 4, 1)), Value(true)},
               {Value("14"), Value("'"), dec("9.00"), Value(QDate(2015, 5, 1)), Value(true)}},
              {0});
    // The base SetUp creates only F2015, so the subfolder is made here. The table tplat exists in
    // platpor alone, and puth does not name that folder.
    QDir(tmp.path()).mkpath(QStringLiteral("F2015/platpor"));
    makeTable(tmp.file(QStringLiteral("F2015/platpor/tplat.dbf")), {DbfField::N("sumpl", 16, 2)}, {{dec("42.50")}});
  }
};

TEST_F(ShellVocTempTest, FieldTheTableLacksIsNull) {
  // Each pair is an expression and a condition. One unknown field makes the result null wherever
  // it stands: in the expression, in the condition or behind the table name.
  for (const auto& [e, c] : std::vector<std::pair<const char*, const char*>>{
           {"nofield", ""}, {"nofield", "st = '11'"}, {"st", "nofield = 1"}, {"tsp14.nofield", ""}})
    EXPECT_TRUE(voc_temp(QStringLiteral("tsp14"), QString::fromUtf8(e), QString::fromUtf8(c)).isNull()) << e << " " << c;
  // A name that is a variable is not a missing field.
  VarStore::global().set(QStringLiteral("vst"), Value("12"));
  // st is five characters wide and vst holds just "12", so the match must also survive the padding
  // of the field.
  EXPECT_EQ(voc_temp(QStringLiteral("tsp14"), QStringLiteral("naim"), QStringLiteral("st = vst")).text().trimmed(),
            QStringLiteral("Б"));
}

// An empty result keeps the type of the expression: 0, an empty text, an empty date or false. This
// differs from the null that a missing field gives, so callers can tell the two apart.
TEST_F(ShellVocTempTest, NoQualifyingRowGivesTheEmptyValueOfTheType) {
  const QString none = QStringLiteral("st = '99'");
  EXPECT_EQ(voc_temp(QStringLiteral("tsp14"), QStringLiteral("summa"), none), Value(0));
  EXPECT_TRUE(voc_temp(QStringLiteral("tsp14"), QStringLiteral("summa"), none).isNumber());
  EXPECT_EQ(voc_temp(QStringLiteral("tsp14"), QStringLiteral("naim"), none), Value(QString()));
  EXPECT_TRUE(voc_temp(QStringLiteral("tsp14"), QStringLiteral("naim"), none).isText());
  const Value d = voc_temp(QStringLiteral("tsp14"), QStringLiteral("dt"), none);
  EXPECT_TRUE(d.isDate() && d.date().isNull());
  const Value l = voc_temp(QStringLiteral("tsp14"), QStringLiteral("fl"), none);
  EXPECT_TRUE(l.isLogical() && !l.logical());
}

TEST_F(ShellVocTempTest, SmallestOfSeveralAndTheWherePrefix) {
  // All four live rows satisfy summa > 0. The answer is 11 although 12 comes first in the file;
  // the deleted row would have given 01.
  EXPECT_EQ(voc_temp(QStringLiteral("tsp14"), QStringLiteral("ALLTRIM(st)"), QStringLiteral("summa > 0")), Value("11"));
  EXPECT_EQ(voc_temp(QStringLiteral("tsp14"), QStringLiteral("dt")).date(), QDate(2015, 2, 1));  // deleted row left out
  // The codes have two characters, yet LEN gives 5 because the value arrives padded to C(5).
  EXPECT_EQ(voc_temp(QStringLiteral("tsp14"), QStringLiteral("LEN(st)")), Value(5));  // width of the field
  // The condition may carry its own WHERE, in any letter case and with spaces around it, or leave
  // it out.
  for (const char* c : {"st = '12'", "where st = '12'", "  WHERE st = '12' ", "Where st='12'"})
    EXPECT_EQ(voc_temp(QStringLiteral("tsp14"), QStringLiteral("naim"), QString::fromUtf8(c)).text().trimmed(),
              QStringLiteral("Б"))
        << c;
}

TEST_F(ShellVocTempTest, PaymentOrderFolderAndATableFoundNowhere) {
  EXPECT_EQ(voc_temp(QStringLiteral("tplat"), QStringLiteral("sumpl")).number(), *Decimal::parse(std::string_view("42.50")));
  // Without a table no row qualifies, so 1 + 1 gives the empty number 0, not 2. An expression with
  // a field has no type to fall back on and gives null.
  EXPECT_EQ(voc_temp(QStringLiteral("nosuch"), QStringLiteral("1 + 1")), Value(0));
  EXPECT_EQ(voc_temp(QStringLiteral("nosuch"), QStringLiteral("'x'")), Value(QString()));
  EXPECT_TRUE(voc_temp(QStringLiteral("nosuch"), QStringLiteral("st")).isNull());
  // The lookups above must leave no table open in the session.
  EXPECT_TRUE(WorkAreas::session().aliases().isEmpty());
  // A full path names the file itself.
  EXPECT_EQ(voc_temp(tmp.file(QStringLiteral("F2015/tsp14")), QStringLiteral("ALLTRIM(st)"), QStringLiteral("st = '13'")),
            Value("13"));
}

TEST_F(ShellVocTempTest, OpenTablesAndTheCurrentAreaStayAsTheyWere) {
  makeTable(tmp.file(QStringLiteral("F2015/other.dbf")), {DbfField::C("a", 1)}, {});
  engine::Cursor& open = WorkAreas::session().open(QStringLiteral("tsp14"), tmp.file(QStringLiteral("F2015/tsp14.dbf")));
  // The filter passes only row 14. A lookup that went through this open cursor would answer 14
  // instead of 11.
  open.setFilter([](const DbfRecord& r) { return r.text(0).trimmed() == QLatin1String("14"); });
  open.goTop();
  const uint32_t at = open.recno();
  // Opening a second table makes it the current area, so the lookup below runs on a table that is
  // open but not selected.
  WorkAreas::session().open(QStringLiteral("other"), tmp.file(QStringLiteral("F2015/other.dbf")));
  // The filter of the open table does not restrict the lookup.
  EXPECT_EQ(voc_temp(QStringLiteral("TSP14"), QStringLiteral("ALLTRIM(st)")), Value("11"));
  EXPECT_EQ(WorkAreas::session().selected(), QStringLiteral("other"));
  EXPECT_TRUE(WorkAreas::session().isOpen(QStringLiteral("tsp14")));
  EXPECT_EQ(open.recno(), at);
  // Still the two aliases opened here: the lookup neither closed one nor left its own behind.
  EXPECT_EQ(WorkAreas::session().aliases().size(), 2);
}

TEST_F(ShellVocTempTest, VariablesInTheConditionAreValues) {
  // Both values contain quote characters, which would break the condition if they were pasted into
  // its text as a literal.
  for (const char* v : {"ООО \"Ромашка\"", "'"}) {
    VarStore::global().set(QStringLiteral("vnaim"), Value(QString::fromUtf8(v)));
    const QString want = QString::fromUtf8(v) == QLatin1String("'") ? QStringLiteral("14") : QStringLiteral("13");
    EXPECT_EQ(voc_temp(QStringLiteral("tsp14"), QStringLiteral("ALLTRIM(st)"), QStringLiteral("naim = vnaim")), Value(want)) << v;
    // The exact comparison == needs the padding of naim trimmed off first. The prefix m. marks the
    // name as a variable.
    EXPECT_EQ(voc_temp(QStringLiteral("tsp14"), QStringLiteral("ALLTRIM(st)"), QStringLiteral("ALLTRIM(naim) == m.vnaim")),
              Value(want))
        << v;
  }
}

// Separators in the mask are copied, and every other mask character takes one character of the
// code. 140130000 splits into 1, 401, 30 and 000, and the separator before A still follows, hence
// the trailing space. Characters beyond the mask are dropped: of the 20 digits 17 remain. A blank
// mask returns the code unchanged.
TEST(ShellFBbc1, InsertsTheSeparatorsOfTheMask) {
  struct Case {
    const char* code;
    const char* mask;
    const char* result;
  } cases[] = {
      {"1205515611", "9 999 9N 99N A", "1 205 51 561 1"},
      {"140130000", "9 999 9N 99N A", "1 401 30 000 "},
      {"10102010011000110", "9 99 99999 99 9999 999", "1 01 02010 01 1000 110"},
      {"12345678901234567890", "9 99 99999 99 9999 999", "1 23 45678 90 1234 567"},
      {"140130000", "", "140130000"},
      {"140130000", "   ", "140130000"},
      {"", "9 999", " "},
      {"12", "9 999 99", "1 2 "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(f_bbc1(QString::fromUtf8(c.code), QString::fromUtf8(c.mask), QStringLiteral(" ")), QString::fromUtf8(c.result))
        << c.code << " / " << c.mask;
  // Nine digits and four separators; the trailing one counts.
  EXPECT_EQ(f_bbc1(QStringLiteral("140130000"), QStringLiteral("9 999 9N 99N A"), QStringLiteral(" ")).size(), 13);
  EXPECT_EQ(f_bbc1(QStringLiteral("1401"), QStringLiteral("9-999"), QStringLiteral("-")), QStringLiteral("1-401"));
}

class ShellQueryFunctionTest : public ShellTest {};

TEST_F(ShellQueryFunctionTest, FBbc1InsideASelectAndAnUpdate) {
  const QString t = tmp.file(QStringLiteral("F2015/codes.dbf"));
  makeTable(t, {DbfField::C("code", 20), DbfField::C("shown", 30)},
            {{Value("140130000")}, {Value("1205515611")}, {Value("12345678901234567890")}});
  query::Database db;
  // Must come before the first statement that uses f_bbc1, since it makes the function known to
  // this database.
  registerQueryFunctions(db);
  db.attachTable(QStringLiteral("codes"), t);
  // RTRIM removes the padding of C(20), which would otherwise be taken as characters of the code.
  // The order is that of text, so 1205515611 comes first and 140130000 last.
  const query::Cursor c = db.select(QStringLiteral("SELECT f_bbc1(RTRIM(code), ?, ' ') AS m FROM codes ORDER BY code"),
                                    {Value("9 999 9N 99N A")});
  ASSERT_EQ(c.size(), 3);
  EXPECT_EQ(c.rows[0][0].text(), QStringLiteral("1 205 51 561 1"));
  EXPECT_EQ(c.rows[2][0].text(), QStringLiteral("1 401 30 000 "));
  EXPECT_EQ(db.exec(QStringLiteral("UPDATE codes SET shown = f_bbc1(RTRIM(code), '9 99 99999 99 9999 999', ' ')")), 3);
  // The table is opened anew to see what the update wrote. Record numbers start at 1, so 3 is the
  // 20-digit code, the third row in file order.
  EXPECT_EQ(DbfTable::open(t)->read(3).get(QStringLiteral("shown")).text().trimmed(), QStringLiteral("1 23 45678 90 1234 567"));
}

// With flag 0 whole amounts omit the kopecks; with 1 they end in "00 копеек". Thousands take
// feminine numerals (одна, две), and 11 and 111 take the plural form despite their last digit.
// Half a kopeck rounds up: 12.005 gives 01. Negative amounts and those from 1000000000000 on give
// an empty text.
TEST(ShellPropis, AmountsInWords) {
  struct Case {
    const char* amount;
    int flag;
    const char* text;
  } cases[] = {
      {"0", 0, "Ноль рублей"},
      {"0", 1, "Ноль рублей 00 копеек"},
      {"0.50", 0, "Ноль рублей 50 копеек"},
      {"1", 0, "Один рубль"},
      {"2", 0, "Два рубля"},
      {"11", 0, "Одиннадцать рублей"},
      {"21", 0, "Двадцать один рубль"},
      {"12.01", 0, "Двенадцать рублей 01 копейка"},
      {"12.11", 0, "Двенадцать рублей 11 копеек"},
      {"12.21", 1, "Двенадцать рублей 21 копейка"},
      {"12.03", 0, "Двенадцать рублей 03 копейки"},
      {"100", 0, "Сто рублей"},
      {"1000", 0, "Одна тысяча рублей"},
      {"2000", 0, "Две тысячи рублей"},
      {"5000", 0, "Пять тысяч рублей"},
      {"21000", 0, "Двадцать одна тысяча рублей"},
      {"111000", 0, "Сто одиннадцать тысяч рублей"},
      {"1000000", 0, "Один миллион рублей"},
      {"2000000", 0, "Два миллиона рублей"},
      {"52000000", 0, "Пятьдесят два миллиона рублей"},
      {"5000000000", 0, "Пять миллиардов рублей"},
      {"1234567.89", 0, "Один миллион двести тридцать четыре тысячи пятьсот шестьдесят семь рублей 89 копеек"},
      {"999999999999.99", 0,
       "Девятьсот девяносто девять миллиардов девятьсот девяносто девять миллионов девятьсот девяносто девять "
       "тысяч девятьсот девяносто девять рублей 99 копеек"},
      {"12.005", 0, "Двенадцать рублей 01 копейка"},
      {"-1", 0, ""},
      {"1000000000000", 0, ""},
  };
  for (const Case& c : cases) {
    // propis reads this shared variable, so it is set before each call and put back to 0 after the
    // loop for the tests that follow.
    flag = c.flag;
    EXPECT_EQ(propis(*Decimal::parse(std::string_view(c.amount))), QString::fromUtf8(c.text)) << c.amount;
  }
  flag = 0;
}

class ShellAmountDialogsTest : public ShellTest {};

TEST_F(ShellAmountDialogsTest, ProplatKeepsTheCorrectionOrNothingAfterEsc) {
  // 1,5 with a unit of 1000 makes 1500, the amount whose words limit the length of the answer
  // below.
  s1 = QStringLiteral("1,5");
  rub = 1000;
  // Replies are scripted before the routine runs, because the dialog is answered during the call.
  ui.cancel();
  proplatRun();
  EXPECT_TRUE(proplat.get().isEmpty());
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].kind, ui::Shown::Input);
  EXPECT_EQ(ui.shown()[0].title, QStringLiteral("Enter -запомнить. Esc -отменить."));
  EXPECT_EQ(ui.shown()[0].reply.isEmpty(), true);

  ui.reply(QStringLiteral("Одна тысяча пятьсот рублей ровно, и ещё текст сверх длины"));
  proplatRun();
  const QString words = QStringLiteral("Одна тысяча пятьсот рублей");
  // The answer is cut to the 26 characters of the proposed words, so everything from " ровно" on
  // is lost.
  EXPECT_EQ(proplat.get(), QStringLiteral("Одна тысяча пятьсот рублей ровно, и ещё текст сверх длины").left(words.size()));
}

TEST_F(ShellAmountDialogsTest, PsumplatSumsTheFilteredLiveRows) {
  const QString t = tmp.file(QStringLiteral("F2015/tplat.dbf"));
  // Row 2 is deleted and the filter hides row 4, which leaves 10.50 + 5.00 = 15.50.
  makeTable(t, {DbfField::C("nd", 5), DbfField::N("sumpl", 16, 2)},
            {{Value("1"), dec("10.50")}, {Value("2"), dec("20.25")}, {Value("3"), dec("5.00")}, {Value("4"), dec("100.00")}},
            {1});
  engine::Cursor& c = WorkAreas::session().open(QStringLiteral("tplat"), t);
  c.setFilter([](const DbfRecord& r) { return r.text(0).trimmed() != QLatin1String("4"); });
  // Parks the cursor on a record so that the check after the sum can show that the position was
  // restored.
  c.go(3);
  EXPECT_EQ(psumplat(), QStringLiteral("сумма=           15.50"));
  EXPECT_EQ(c.recno(), 3u);
  ASSERT_EQ(ui.questions().size(), 1u);
  EXPECT_EQ(ui.questions()[0].title, QStringLiteral("Сумма по заданным фильтром условиям."));
  EXPECT_EQ(ui.questions()[0].text, QStringLiteral("сумма=           15.50"));
  // Routines are found by name regardless of letter case. A name outside the list gives false.
  EXPECT_TRUE(runRoutine(QStringLiteral("PSUMPLAT")));
  EXPECT_FALSE(runRoutine(QStringLiteral("format c:")));
}

}  // namespace
}  // namespace orve::shell::test
