// The registry of row colours: one fixture row per rule, in the fields the rule reads.
#include "shell/decorator.h"
#include "shell/tests/kit_fixture.h"

namespace orve::shell::test {
namespace {

// One expectation: the row a rule is to colour and the variables it may read. The order of `row`
// becomes the field order of the table, and the type of each value picks the type of its field.
struct Case {
  const char* name;
  std::vector<std::pair<const char*, Value>> row;  // text fields C(30), numbers N(14,2), logicals L
  QColor expected;                                  // invalid: no rule for the name
  std::vector<std::pair<const char*, Value>> state = {};
};

// Builds a one-row table for each case, asks a registry for the rule of that name and applies it
// to the row.
class RowColoursTest : public ShellTest {
 protected:
  void TearDown() override {
    // Drops the relations kept for the rules before the base class closes the work areas.
    clearRuleRelations();
    ShellTest::TearDown();
  }
  // The colour the rule of `name` gives the one row of a table made from `row`.
  QColor colourOf(const Case& c, ui::ColourRule (*registry)(const QString&, const DbfTable&)) {
    std::vector<DbfField> fields;
    for (const auto& [f, v] : c.row) {
      const QString n = QString::fromUtf8(f);
      // Text is the fallback type. An empty date still counts as a date and gets a D field, so a
      // rule sees an empty date and not a blank text.
      fields.push_back(v.isNumber() ? DbfField::N(n, 14, 2) : v.isLogical() ? DbfField::L(n) : v.isDate() ? DbfField::D(n) : DbfField::C(n, 30));
    }
    // Gives a case without fields a dummy column, so that the table is never created with an empty
    // field list.
    if (fields.empty()) fields.push_back(DbfField::C(QStringLiteral("x"), 1));
    // The counter gives every case its own file, so no table is created over one from an earlier
    // case.
    const QString path = tmp.file(QStringLiteral("WS/r%1.dbf").arg(++n_));
    makeTable(path, fields, {});
    auto t = DbfTable::open(path, OpenMode::Shared);
    DbfRecord rec = t->blank();
    // Setting by index works because `fields` was filled in the order of `row`. The dummy column
    // is not touched, as the loop runs over `row`.
    for (size_t i = 0; i < c.row.size(); ++i) rec.set(static_cast<int>(i), c.row[i].second);
    t->append(rec);
    // Set before the registry is asked, so the variables are there both while the rule is being
    // chosen and when it runs.
    for (const auto& [k, v] : c.state) VarStore::global().set(QString::fromUtf8(k), v);
    ui::ColourRule rule = registry(QString::fromUtf8(c.name), *t);
    QColor out;
    // Without a rule `out` stays an invalid colour, which a case can tell apart from white, the
    // answer of a rule that leaves the row plain.
    if (rule) {
      try {
        // Record numbers start at 1; this is the single row appended above.
        out = rule(t->read(1), 0);
      } catch (const std::exception&) {
        out = colour::white;  // what the browse shows for a rule that fails
      }
    }
    // Empties the variables again so that a value such as m2 does not reach the next case. As the
    // exception is caught above, this also happens after a rule that failed.
    for (const auto& [k, v] : c.state) VarStore::global().set(QString::fromUtf8(k), Value());
    return out;
  }
  // Incremented before use, so the first table of a test is r1.dbf.
  int n_ = 0;
};

// The text must be a valid number, because the parse result is dereferenced without a test.
Value num(const char* s) { return Value(*Decimal::parse(std::string_view(s))); }

TEST_F(RowColoursTest, PalitRegistry) {
  // A default QColor is invalid and equals what colourOf returns when the registry has no rule for
  // the name.
  const QColor none;
  // Neighbouring cases often differ in one value to show which check wins. In veddkd3 a negative
  // sum3 beats the total markers; with sum3 at 1, sumd 1 against sum1 2 gives disagree, and 1
  // against 1 gives total. The same zharpl row is disagree with m2 at 12 and total at 11. In
  // sprpla the marker matches with spaces around it but not with further words behind it, and deb
  // 2 against kre 1 gives unbalanced.
  const std::vector<Case> cases{
      {"kgzak1", {{"bk", "Всего по счёту"}}, colour::total},
      {"kgzak1", {{"bk", "ИТОГО"}, {"bk1", "Итого"}}, colour::white},
      {"kgzak2", {{"bk1", "Итого"}}, colour::total},
      {"kgzaku", {{"bk1", "Итого"}}, colour::total},
      {"kgzaku", {{"bk1", "ИТОГО"}}, colour::white},  // markers match with their letter case
      {"zhu19", {{"chet", "ИТОГО"}}, colour::total},
      {"zhu190", {{"chet", "ИТОГО"}}, colour::total},
      {"karved", {{"korg", "Итого"}, {"bk", "2 19"}, {"ost0", num("5")}}, colour::total},
      {"karved", {{"korg", ""}, {"bk", "2 19"}, {"ost0", num("5")}}, colour::white},
      {"karved1", {{"korg", ""}, {"bk", "2 19"}, {"ost0", num("5")}, {"nrs", "1"}}, colour::wrongSign, {{"m2", "05"}}},
      {"karved1", {{"korg", "Всего"}, {"bk", "2 02"}, {"ost0", num("5")}, {"nrs", "1"}}, colour::total, {{"m2", "05"}}},
      {"karved1", {{"korg", ""}, {"bk", "2 02"}, {"ost0", num("-5")}, {"nrs", "1"}}, colour::wrongSign, {{"m2", "12"}}},
      {"karved1", {{"korg", ""}, {"bk", "2 02"}, {"ost0", num("0")}, {"nrs", ""}}, colour::total, {{"m2", "12"}}},
      {"kgp", {{"bk", "Всего"}, {"ndnk", "111111111111111"}, {"pr2", "0"}}, colour::total},
      {"kgp", {{"bk", "ИТОГО"}, {"ndnk", "111111111111111"}, {"pr2", "1"}}, colour::failed},
      {"kgp", {{"bk", "x"}, {"ndnk", "111111001000111"}, {"pr2", "0"}}, colour::total},  // analytic code 0
      {"kgk", {{"bk", "ИТОГО"}, {"ndnk", "111111111111111"}}, colour::total},
      {"kgk", {{"bk", "Всего"}, {"ndnk", "111111111111111"}}, colour::white},
      {"veddkd3", {{"sum3", num("-1")}, {"kod_dop", "ВСЕГО"}, {"im", "ИТОГО"}, {"sumd", num("1")}, {"sum1", num("2")}}, colour::negative},
      {"veddkd3", {{"sum3", num("1")}, {"kod_dop", "ВСЕГО"}, {"im", ""}, {"sumd", num("1")}, {"sum1", num("2")}, {"sumr", num("0")}, {"sum2", num("0")}}, colour::disagree},
      {"veddkd3", {{"sum3", num("1")}, {"kod_dop", "ВСЕГО"}, {"im", ""}, {"sumd", num("1")}, {"sum1", num("1")}, {"sumr", num("0")}, {"sum2", num("0")}}, colour::total},
      {"TSP3", {{"u2", "1 "}}, colour::level1},
      {"TSP3", {{"u2", ""}}, colour::white},
      {"TSPRA", {{"u2", "2"}}, colour::level2},
      {"tsp3", {{"u2", "1"}}, none},  // names compare with their letter case
      {"sprpla", {{"nrs", "  Итого "}, {"deb", num("1")}, {"kre", num("1")}, {"debuf", num("0")}, {"kreuf", num("0")}}, colour::level1},
      {"sprpla", {{"nrs", "Итого по разделу"}, {"deb", num("1")}, {"kre", num("1")}, {"debuf", num("0")}, {"kreuf", num("0")}}, colour::white},
      {"sprpla", {{"nrs", "Итого"}, {"deb", num("2")}, {"kre", num("1")}, {"debuf", num("0")}, {"kreuf", num("0")}}, colour::unbalanced},
      {"otra", {{"fm", num("1")}, {"gm", num("0")}, {"vo", "9"}, {"c_m", ""}, {"u2", "1"}}, colour::failed},
      {"otra", {{"fm", num("0")}, {"gm", num("0")}, {"vo", "9"}, {"c_m", ""}, {"u2", "1"}}, colour::level1},
      {"v_2052", {{"sum0", num("-1")}, {"sum1", num("0")}, {"itt", "ИТОГО"}}, colour::disagree},
      {"v_2052", {{"sum0", num("1")}, {"sum1", num("0")}, {"itt", "ИТОГ"}}, colour::total},
      {"otras", {{"im", "Всего"}}, colour::total},
      {"zharpl", {{"ndog", "ИТОГО"}, {"nedop", num("1")}, {"korp", num("2")}, {"ost1", num("0")}, {"zakr", num("0")}}, colour::disagree, {{"m2", "12"}}},
      {"zharpl", {{"ndog", "ИТОГО"}, {"nedop", num("1")}, {"korp", num("2")}, {"ost1", num("0")}, {"zakr", num("0")}}, colour::total, {{"m2", "11"}}},
      {"zharpl", {{"ndog", "ИТОГО"}, {"nedop", num("3")}, {"korp", num("3")}, {"ost1", num("5")}}, colour::total, {{"m2", "12"}}},
      {"fot", {{"gk", num("1")}, {"tk", num("0")}, {"fk", num("0")}, {"vo", "9"}, {"C_M", ""}, {"C_c", ""}, {"im", "x"}, {"u2", ""}}, colour::failed},
      {"fot", {{"gk", num("0")}, {"tk", num("0")}, {"fk", num("0")}, {"vo", "9"}, {"C_M", ""}, {"C_c", ""}, {"im", " итого"}, {"u2", ""}}, colour::level1},
      {"otssv", {{"kod", "2xxx0000"}}, colour::total},
      {"otssv", {{"kod", "1xxx0000"}}, colour::white},
      {"reepp", {{"nd0", "Всего"}}, colour::total},
      {"kgb", {{"кбк", "000"}, {"Год_бух", "2015"}, {"Год_бюд", "2015"}}, colour::total, {{"asvadm1", 1}}},
      {"kgb1", {{"кбк", "000"}, {"Год_бух", "2015"}, {"Год_бюд", "2015"}}, colour::white},
      {"visar", {{"кбк", "1"}, {"Год_бух", "2015"}, {"Год_бюд", "2016"}}, colour::disagree},
      {"kgp1", {{"ndnk", "Всего"}, {"pr2", "1"}}, colour::total},
      {"transf", {{"bk", "ИТОГО"}}, colour::total},
      {"ff_009", {{"pri", "ВСЕГО"}}, colour::total},
      {"kd", {{"bk1", "Всего"}}, colour::total},
      {"memord2", {{"im", "ОСТАТОК"}, {"chet", ""}}, colour::total},
      {"memord2", {{"im", "ОСТАТОК"}, {"chet", "1"}}, colour::white},
      {"zh19", {{"god", "ИТОГО"}}, colour::total},
      {"znevpos", {{"korg", "САЛЬДО"}}, colour::total},
      {"ved_us", {{"kod", "ВСЕГО"}}, colour::total},
      {"kgf2", {{"korg", ""}, {"pr2", ""}, {"pr6", "1"}}, colour::wrongSign},
      {"kar_ved", {{"korg", ""}, {"nd", ""}, {"nk", ""}}, colour::wrongSign},
      {"kuifd057", {{"k_name", "ВСЕГО"}}, colour::total},
      {"zhh805", {{"priz", "Итого"}}, colour::total},
      {"sprdox", {{"im", "В С Е Г О"}}, colour::total},
      {"kg", {{"bk", ""}, {"pr2", "x"}, {"pr6", ""}}, colour::failed},
      {"akt", {{"bk", "ИТОГО"}}, colour::total},
      {"zhpetr", {{"bk", "ОСТАТОК"}}, colour::total},
      {"dolgp", {{"nono", "ИТОГО"}}, colour::total},
      {"dolg1", {{"korgp", "ИТОГО"}}, colour::total},
      {"dolg6", {{"korg", ""}, {"sumf", num("1")}, {"kas", num("2")}, {"dv", "1"}, {"sum000", num("1")}}, colour::disagree, {{"rbasa", "C:\\PROG\\veddkdp.frx"}}},
      {"f1vdkd", {{"korg", ""}, {"sumf", num("1")}, {"kas", num("2")}, {"dv", "1"}, {"sum000", num("1")}}, colour::white, {{"rbasa", "other"}}},
      {"kuifd", {{"nono", "ИТОГО по"}}, colour::total, {{"itt", "ИТОГО"}}},
      {"zaima", {{"nom1", "Всего"}}, colour::total},
      {"veddkd1", {{"rasdd", "000202"}, {"dkd", ""}, {"sumf", num("0")}, {"kas", num("0")}, {"sum000", num("0")}, {"ost0", num("3")}, {"ost1", num("0")}}, colour::disagree},
      {"veddkdpp", {{"rasddk", "ИТОГО"}}, colour::total},
      {"veddkd2", {{"dkd", "ИТОГО"}}, colour::total},
      {"veddkd9", {{"rasdd", ""}, {"dkd", ""}, {"nedop", num("1")}, {"korp", num("1")}, {"ost1", num("1")}, {"zakr", num("2")}}, colour::disagree, {{"m2", "12"}}},
      {"veddkd9", {{"rasdd", ""}, {"dkd", ""}, {"nedop", num("1")}, {"korp", num("1")}, {"ost1", num("1")}, {"zakr", num("2")}}, colour::white, {{"m2", "03"}}},
      {"v_503036", {{"kod", "ИТОГО"}}, colour::total},
      {"veddkd40", {{"rasdd", "ВСЕГО"}}, colour::total},
      {"veddkd10", {{"rasdd", "САЛЬДО"}}, colour::total},
      {"zhars", {{"im", "ИТОГО"}}, colour::total},
      {"zhrvif", {{"rasdr", "ИТОГО"}}, colour::total},
      {"kont_dog", {{"ndog", ""}, {"ddog", Value::emptyDate()}}, colour::noContract},
      {"vis_ar", {{"z_v", ""}}, colour::noSource},
      {"zhurna", {{"im", "ИТОГО"}}, colour::total},
      {"nosuch", {{"bk", "ИТОГО"}}, none},
  };
  for (const Case& c : cases) {
    // The registry is passed as a function pointer, so the same helper serves the other registries
    // too.
    QColor got = colourOf(c, palitRule);
    // The message adds the text of the first field and the colour obtained, since many cases share
    // a rule name. The test for an empty row guards the access to its first element.
    EXPECT_EQ(got, c.expected) << c.name << " " << (c.row.empty() ? "" : c.row[0].second.text().toStdString()) << " got "
                               << got.name().toStdString();
  }
}

// The registries are separate: transf has a rule in palitRule, yet otprovRule gives none for it.
// For dolgpr the variable razn1 matters only on the total row: 0.01 turns ИТОГО from total to
// failed, while an ordinary row stays white even at 5.
TEST_F(RowColoursTest, OtprovAndCmgrbrowRegistries) {
  const std::vector<Case> cases{
      {"DOGOV3", {{"korg", "ОСТ."}}, colour::total},
      {"dolgpr", {{"nono", "ИТОГО"}}, colour::failed, {{"razn1", num("0.01")}}},
      {"dolgpr", {{"nono", "ИТОГО"}}, colour::total, {{"razn1", num("0")}}},
      {"dolgpr", {{"nono", "x"}}, colour::white, {{"razn1", num("5")}}},
      {"transf", {{"bk", "ИТОГО"}}, QColor()},  // not an otprov name
  };
  for (const Case& c : cases) EXPECT_EQ(colourOf(c, otprovRule), c.expected) << c.name;
  // cmgrbrowRule chooses by the table alone. The lambda adds the unused name parameter and
  // captures nothing, so it converts to the function pointer colourOf expects.
  auto cm = [](const QString&, const DbfTable& t) { return cmgrbrowRule(t); };
  // The name is empty because the adapter ignores it. The last braces fill `expected`, which is
  // not read here: the result is compared directly.
  EXPECT_EQ(colourOf({"", {{"it_str", Value(true)}}, {}}, cm), colour::total);
  EXPECT_EQ(colourOf({"", {{"it_str", Value(false)}}, {}}, cm), colour::white);
  // The table has only the field nd, and that alone decides that no rule is returned; the values
  // in the row play no part.
  EXPECT_FALSE(colourOf({"", {{"nd", "1"}}, {}}, cm).isValid());  // no IT_STR: no rule, every row white
}

}  // namespace
}  // namespace orve::shell::test
