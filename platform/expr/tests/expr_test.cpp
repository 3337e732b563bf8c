/*
 * Evaluates expression texts and compares the outcome with expected strings, from comparisons,
 * arithmetic, logic and functions to refusals, cost limits, tree shapes and name lookup. Table
 * tests pass each text through eval, which runs it against the shared row() and lets typed turn
 * the value into one string holding both type and content. Refusals go through errorOf, which
 * hands back the message of the thrown Error. Later tests call parse, dump, compile and condition
 * directly, with resolvers or a hand-built tree of their own.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "platform/core/error.h"
#include "platform/expr/expr.h"

using namespace orve;
using namespace orve::expr;

namespace {

// Dereferences the parse result unchecked, so pass only literals that parse. The scale of the
// literal matters: sumst is 1234.50, and doubling it is expected as 2469.00, not 2469.
Decimal D(const char* s) { return *Decimal::parse(std::string_view(s)); }

// A row of a posting and a few variables, as a stored condition sees them.
const MapResolver& row() {
  // Built once and shared by the tests, so changing a value here shifts expectations in several of
  // them. The trailing blanks of pri, the invalid QDate in edt (the empty date) and the null in
  // nul are each relied on by cases below.
  static const MapResolver r = {
      {"pri", QStringLiteral("ООО \"Ромашка\"      ")},
      {"pri2", QStringLiteral("Оплата ООО 'Ромашка' по договору")},
      {"korg1", "-"},
      {"nrs", "40101810"},
      {"nomb", "001"},
      {"sumst", D("1234.50")},
      {"dv", QDate(2024, 3, 15)},
      {"edt", QDate()},
      {"flag", true},
      {"nul", Value()},
      {"grgod", "2024"},
  };
  return r;
}

// The value as "type:text", so a case states the type it expects too.
QString typed(const Value& v) {
  // Null and Blob give a bare letter, so a case can check only their type. Numbers print with
  // their scale, which makes N:1.50 and N:1.5 different expectations.
  switch (v.type()) {
    case ValueType::Text: return QStringLiteral("C:") + v.text();
    case ValueType::Number: return QStringLiteral("N:") + v.number().toString();
    case ValueType::Date: return QStringLiteral("D:") + v.display();
    case ValueType::DateTime: return QStringLiteral("T:") + v.display();
    case ValueType::Logical: return QStringLiteral("L:") + v.display();
    case ValueType::Null: return QStringLiteral("X");
    case ValueType::Blob: return QStringLiteral("G");
  }
  return QString();
}

QString eval(const QString& text) { return typed(evaluate(text, row())); }

// Only Error is caught; another exception escapes and fails the test. The fallback text contains
// none of the expected fragments, so an expression that wrongly evaluates fails the caller's check
// instead of passing as an empty message.
QString errorOf(const QString& text) {
  try {
    evaluate(text, row());
  } catch (const Error& e) {
    return e.message();
  }
  return QStringLiteral("<no error>");
}

// Both members are UTF-8 literals, and expected is written in the form typed produces, such as
// "N:7".
struct Case {
  const char* text;
  const char* expected;
};

// EXPECT_EQ lets the remaining rows run after a mismatch, and the streamed text tells which row
// failed.
void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(eval(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
}

}  // namespace

// The = and == operators behave alike here: both pass over the six blanks at the end of pri, and
// neither accepts 'ООО' as a match for the longer text. An empty text is not contained in anything
// by $, unlike the usual substring rule. Minus between texts moves the left side's trailing blanks
// to the end, so 'ab  ' - 'cd' gives abcd followed by two blanks.
TEST(Expr, TextComparisonsAreExactWithTrailingBlanksIgnored) {
  runCases({
      {R"(pri = 'ООО "Ромашка"')", "L:.T."},
      {R"(pri == 'ООО "Ромашка"')", "L:.T."},
      {R"('ООО "Ромашка"' = pri)", "L:.T."},
      {R"(pri = 'ООО')", "L:.F."},  // no prefix matching in either direction
      {R"('ООО' = pri)", "L:.F."},
      {R"(pri <> 'ООО')", "L:.T."},
      {R"("ООО 'Ромашка'" $ pri2)", "L:.T."},
      {R"("ооо 'Ромашка'" $ pri2)", "L:.F."},  // containment is case-sensitive
      {R"('' $ pri2)", "L:.F."},
      {R"([a'b"c] == "a'b" + ["c])", "L:.T."},
      {"korg1 # '-'", "L:.F."},
      {"korg1 != '-'", "L:.F."},
      {"'Б' > 'А' AND 'Ё' < 'А'", "L:.T."},  // cp1251 order: Ё lies before А
      {"nrs + nomb", "C:40101810001"},
      {"'ab  ' - 'cd'", "C:abcd  "},
  });
}

// Power binds tighter than the leading minus, so -2 ^ 2 is -(2 ^ 2) = -4. The remainder takes the
// sign of the divisor: -7 % 3 is -7 - 3 * (-3) = 2, and 7 % -3 is 7 - (-3) * (-3) = -2. A date
// plus or minus a number moves by days, the difference of two dates is a number of days, the empty
// date stays empty, and null spreads through both arithmetic and comparison.
TEST(Expr, ArithmeticIsExactAndFollowsPrecedence) {
  runCases({
      {"1 + 2 * 3", "N:7"},
      {"(1 + 2) * 3", "N:9"},
      {"-2 ^ 2", "N:-4"},
      {"2 ** 3 * 2", "N:16"},
      {"2 ^ -1 = 0.5", "L:.T."},
      {"0.1 + 0.2 = 0.3", "L:.T."},
      {"sumst * 2", "N:2469.00"},
      {"10 / 4 = 2.5", "L:.T."},
      {"10 % 3", "N:1"},
      {"-7 % 3", "N:2"},
      {"7 % -3", "N:-2"},
      {"dv + 1", "D:16.03.2024"},
      {"dv - 15", "D:29.02.2024"},
      {"dv - {01.03.2024}", "N:14"},
      {"edt + 1", "D:  .  .    "},
      {"dv > {^2024-01-01} .AND. {} < dv", "L:.T."},
      {"{^2024-03-15 10:30} > {^2024-03-15 10:29:59}", "L:.T."},
      {"nul + 1", "X"},
      {"nul = 1", "X"},
  });
}

// Division by zero and the unknown name nosuch both raise errors when evaluated, so the rows
// holding them pass only if the right operand, or the branch IIF does not choose, is skipped. Null
// yields to a deciding operand (.F. AND nul is false, flag OR nul is true) and otherwise stays
// null; as the condition of IIF it selects the third argument.
TEST(Expr, LogicUsesThreeValuesAndStopsEarly) {
  runCases({
      {".T. AND .F.", "L:.F."},
      {"flag.AND.flag", "L:.T."},
      {"NOT flag", "L:.F."},
      {"!flag OR .y.", "L:.T."},
      {"!EMPTY(pri) and sumst > 1000", "L:.T."},
      {"NOT 1 = 2", "L:.T."},
      {"flag OR nul", "L:.T."},
      {".F. AND nul", "L:.F."},
      {".T. AND nul", "X"},
      {"NOT nul", "X"},
      {".F. AND 1/0 = 1", "L:.F."},
      {".T. OR nosuch", "L:.T."},
      {"IIF(sumst > 1000, 'big', 1/0)", "C:big"},
      {"IIF(nul, 1, 2)", "N:2"},
      {"m.grgod = '2024'", "L:.T."},
      {"GRGOD = '2024'", "L:.T."},
  });
}

// Several rows fold more than one call into a single number, so check the sum when changing them:
// AT gives 2 * 10 + 4 + 0 = 24, MAX and MIN give 5 - 1 = 4, CEILING and FLOOR give 2 - 2 = 0. Text
// that is no date makes CTOD return the empty date, while DATE with an impossible day is refused
// in the next test.
TEST(Expr, Functions) {
  // STR rounds halves away from zero (2.5 to 3, -0.5 to -1). When the width is short it gives up
  // decimals first: 1234.50 needs seven places, so width 6 yields 1234.5, and stars appear once
  // the whole part does not fit. CHRTRAN drops characters without a counterpart: with '-.' against
  // '/', the dash becomes a slash and the point disappears. GOMONTH falls back to the last day of
  // a shorter month.
  runCases({
      {"SUBSTR('abcdef', 2, 3)", "C:bcd"},
      {"subs('abcdef', 4)", "C:def"},
      {"SUBSTR('abc', 5)", "C:"},
      {"SUBSTR('abc', 2, -1)", "C:"},
      {"LEFT('abc', 2) + RIGHT('abc', 2) + LEFT('abc', 10)", "C:abbcabc"},
      {"'[' + ALLTRIM('  a b  ') + LTRIM(' x ') + RTRIM(' y ') + TRIM('z  ') + ']'", "C:[a bx  yz]"},
      {"ALLT(pri) == 'ООО \"Ромашка\"'", "L:.T."},
      {"UPPER('ромашка ё') + LOWER('АБВ')", "C:РОМАШКА Ёабв"},
      {"PADR('ab', 4) + '|' + PADL('ab', 4, '0') + '|' + PADC('ab', 6, '*')", "C:ab  |00ab|**ab**"},
      {"PADR('abcdef', 3) + PADL(12, 5)", "C:abc   12"},
      {"STR(123.456, 8, 2)", "C:  123.46"},
      {"STR(5)", "C:         5"},
      {"STR(2.5)", "C:         3"},
      {"STR(-0.5)", "C:        -1"},
      {"STR(1234.5, 6, 2)", "C:1234.5"},
      {"STR(1234567, 5)", "C:*****"},
      {"VAL('12.50')", "N:12.50"},
      {"VAL('abc')", "N:0"},
      {"VAL(' -3,5 руб')", "N:-3.5"},
      {"DTOC(dv) + '|' + DTOC(edt) + '|' + DTOC(dv, 1)", "C:15.03.2024|  .  .    |20240315"},
      {"DTOS(dv) + '|' + DTOS(edt) + '|'", "C:20240315|        |"},
      {"CTOD('01.02.24')", "D:01.02.2024"},
      {"CTOD('31.02.2024')", "D:  .  .    "},
      {"CTOD('вчера')", "D:  .  .    "},
      {"CTOD('^2024-12-31')", "D:31.12.2024"},
      {"YEAR(dv) * 10000 + MONTH(dv) * 100 + DAY(dv)", "N:20240315"},
      {"YEAR(edt)", "N:0"},
      {"CMONTH(dv)", "C:Март"},
      {"DATE(2024, 2, 29)", "D:29.02.2024"},
      {"GOMONTH({31.01.2024}, 1)", "D:29.02.2024"},
      {"EMPTY('   ') AND EMPTY(0) AND EMPTY(edt) AND !EMPTY(dv)", "L:.T."},
      {"INLIST(korg1, '+', '-')", "L:.T."},
      {"INLIST(3, 1, 2)", "L:.F."},
      {"BETWEEN(dv, {01.03.2024}, {31.03.2024})", "L:.T."},
      {"LEN('abc ')", "N:4"},
      {"AT('b', 'abcb') * 10 + AT('b', 'abcb', 2) + AT('z', 'abc')", "N:24"},
      {"ROUND(2.345, 2)", "N:2.35"},
      {"ROUND(-2.345, 2)", "N:-2.35"},
      {"ROUND(1.5, 2)", "N:1.50"},
      {"ROUND(1250, -2)", "N:1300"},
      {"INT(-3.7)", "N:-3"},
      {"ABS(-2.50)", "N:2.50"},
      {"MAX(1, 5, 3) + MIN(4, -1)", "N:4"},
      {"MIN('b', 'a')", "C:a"},
      {"MAX(dv, {01.01.2025})", "D:01.01.2025"},
      {"TRANSFORM(1234.5, '99 999.99')", "C: 1 234.50"},
      {"TRANSFORM(sumst)", "C:1234.50"},
      {"TRAN(dv)", "C:15.03.2024"},
      {"CHR(65) + CHR(192)", "C:AА"},
      {"ASC('А')", "N:192"},
      {"'[' + SPACE(3) + REPLICATE('ab', 3) + REPL('-', 2) + ']'", "C:[   ababab--]"},
      {"MOD(-7, 3)", "N:2"},
      {"CEILING(1.2) + FLOOR(-1.2)", "N:0"},
      {"STRTRAN('a-b-c', '-', '')", "C:abc"},
      {"CHRTRAN('a-b.c', '-.', '/')", "C:a/bc"},
      {"NVL(nul, 5) + IIF(ISNULL(nul), 1, 0)", "N:6"},
      {"VARTYPE(dv) + VARTYPE(nul) + VARTYPE(pri)", "C:DXC"},
      {"Alltrim(Upper(PRI)) = 'ООО \"РОМАШКА\"'", "L:.T."},
      {"SUBSTR(nul, 1)", "X"},
  });
}

// The rows mix faults found while parsing, such as an open bracket, with faults that appear only
// on evaluation, such as type clashes and unknown names; errorOf does both steps, so one table
// serves. SUB is refused although subs is accepted above as SUBSTR. DELETED is a known function,
// but row() has no answer for it, hence the separate "not available here" message.
TEST(Expr, RefusesWhatLiesOutsideTheLanguage) {
  struct Bad {
    const char* text;
    const char* fault;
  } cases[] = {
      {"RUN notepad", "в выражении не допускается"},
      {"DO prog WITH 1", "в выражении не допускается"},
      {"&macro", "макроподстановка"},
      {"pri = &x", "макроподстановка"},
      {"EXECSCRIPT('QUIT')", "неизвестная функция EXECSCRIPT()"},
      {"foo(1)", "неизвестная функция FOO()"},
      {"SUB('abc', 1)", "неизвестная функция SUB()"},
      {"obj.run()", "неизвестная функция OBJ.RUN()"},
      {"(1 + 2", "не закрыта скобка"},
      {"SUBSTR('abc', 1", "не закрыта скобка"},
      {"1 + 2)", "лишняя закрывающая скобка"},
      {"SUBSTR('a')", "неверное число аргументов функции SUBSTR()"},
      {"'abc", "не закрыта строка"},
      {"[abc", "не закрыта строка"},
      {"", "пустое выражение"},
      {"1 +", "выражение оборвано"},
      {"{32.13.2024}", "неверная дата"},
      {"{01.01.2024", "не закрыта дата"},
      {"a[1]", "массивы"},
      {"1 2", "лишний текст"},
      {"a ; b", "недопустимый символ «;»"},
      {"nosuch = 1", "неизвестное имя «nosuch»"},
      {"x.nosuch", "неизвестное имя «x.nosuch»"},
      {"1 + 'a'", "несовместимые типы данных в «+»: число и строка"},
      {"'a' = 1", "несовместимые типы данных"},
      {"dv = '15.03.2024'", "несовместимые типы данных"},
      {"1 AND .T.", "должен быть логическим"},
      {"1 / 0", "деление на ноль"},
      {"MOD(1, 0)", "деление на ноль"},
      {"SUBSTR(1, 1)", "аргумент 1 должен быть строкой"},
      {"YEAR('2024')", "аргумент 1 должен быть датой"},
      {"DATE(2024, 2, 30)", "такой даты нет"},
      {"2 ^ 0.5", "дробная степень"},
      {"!DELETED()", "функция DELETED() здесь недоступна"},
  };
  for (const Bad& c : cases) {
    QString msg = errorOf(QString::fromUtf8(c.text));
    // Only a fragment is compared, so the wording around it may change, while the opening checked
    // next must be the same for all these faults.
    EXPECT_TRUE(msg.contains(QString::fromUtf8(c.fault))) << c.text << " -> " << msg.toStdString();
    EXPECT_TRUE(msg.startsWith(QStringLiteral("Ошибка в выражении"))) << msg.toStdString();
  }
  // The message quotes the expression so the user can find the stored condition.
  EXPECT_TRUE(errorOf("nosuch = 1").contains(QStringLiteral("«nosuch = 1»")));
  // Deep nesting is refused, not a crash.
  QString deep = QString(1500, QLatin1Char('(')) + QStringLiteral("1") + QString(1500, QLatin1Char(')'));
  // 1500 nested brackets make a text of only 3001 characters, so the nesting limit has to stop it
  // and not the length limit.
  EXPECT_TRUE(errorOf(deep).contains(QStringLiteral("слишком сложное")));
  QString chain = QStringLiteral("1") + QStringLiteral("+1").repeated(30000);
  // This chain is 60001 characters long and is refused for its length.
  EXPECT_TRUE(errorOf(chain).contains(QStringLiteral("слишком длинное")));
  // At 3999 characters this chain passes the length check, but + groups to the left, so each
  // further term puts the tree one level deeper and 1999 levels are too many. The next line shows
  // that 400 levels must still work.
  EXPECT_TRUE(errorOf(QStringLiteral("0") + QStringLiteral("+1").repeated(1999)).contains(QStringLiteral("слишком сложное")));
  EXPECT_EQ(eval(QStringLiteral("0") + QStringLiteral("+1").repeated(400)), QStringLiteral("N:400"));
  // A long list is broad, not deep.
  EXPECT_EQ(eval(QStringLiteral("INLIST(1") + QStringLiteral(",2").repeated(1500) + QStringLiteral(",1)")), QStringLiteral("L:.T."));
}

// Texts that would take gigabytes are refused at once with the same message, whether a function,
// a concatenation or a replacement builds them, and so is an evaluation of too many steps.
TEST(Expr, CostOfOneEvaluationIsBounded) {
  QStringList spaces;
  for (int i = 0; i < 300; ++i) spaces << QStringLiteral("SPACE(16000000)");
  // The rows reach large sizes by different routes. Joining 300 pieces of 16,000,000 characters
  // would make 4.8 billion, and the STRTRAN row would put 16,000,000 characters in place of each
  // of 16,000,000. The MAX row joins nothing, yet its 30 arguments would add up to 480 million
  // characters, so a limit on the length of a single text would not be enough.
  const QString costly[] = {
      QStringLiteral("LEN(") + spaces.join(QLatin1Char('+')) + QStringLiteral(") > 0"),
      QStringLiteral("LEN(STRTRAN(REPLICATE('a',16000000),'a',REPLICATE('b',16000000))) > 0"),
      QStringLiteral("LEN(") + spaces.join(QLatin1Char('-')) + QStringLiteral(") > 0"),
      QStringLiteral("MAX(") + spaces.mid(0, 30).join(QLatin1Char(',')) + QStringLiteral(") = ''"),
      QStringLiteral("LEN(CHRTRAN(REPLICATE('ab',8000000)+REPLICATE('ab',8000000)+'a','a','b')) > 0"),
      QStringLiteral("REPLICATE('xx', 10000000) = ''"),
      QStringLiteral("PADR('x', 16000000) + PADL('y', 16000000) = ''"),
  };
  for (const QString& text : costly) {
    QElapsedTimer clock;
    clock.start();
    // The measured time covers parsing and evaluation together, since errorOf does both.
    const QString msg = errorOf(text);
    // A few hundred milliseconds alone; the bound leaves room for a machine busy with the
    // other tests (unbounded, the first of these ran 76 s and ended out of memory).
    EXPECT_LT(clock.elapsed(), 3000) << text.left(80).toStdString();
    // Cost refusals open with their own words, not with the "Ошибка в выражении" that the refusal
    // table demands.
    EXPECT_TRUE(msg.startsWith(QStringLiteral("Выражение слишком сложное: "))) << msg.toStdString();
  }
  // Guards against a limit set too low: a joined text of 16,000,000 characters, and a replacement
  // that doubles 1000 characters, must still be computed.
  EXPECT_EQ(eval(QStringLiteral("LEN(SPACE(8000000) + SPACE(8000000))")), QStringLiteral("N:16000000"));
  EXPECT_EQ(eval(QStringLiteral("LEN(STRTRAN(REPLICATE('a',1000),'a','bb'))")), QStringLiteral("N:2000"));

  // A tree built by code rather than parsed: a million and more steps.
  Node call;
  // Handing evaluate a Node bypasses the parser and its length check, and this tree is a single
  // call with flat arguments, so nesting cannot stop it either. Only the count of evaluation steps
  // can.
  call.kind = Node::Kind::Call;
  call.name = QStringLiteral("MAX");
  for (int i = 0; i < 1000001; ++i) {
    auto lit = std::make_unique<Node>();
    lit->literal = Value(int64_t(i));
    // The argument list owns its nodes through unique_ptr, so each literal must be moved in.
    call.args.push_back(std::move(lit));
  }
  try {
    evaluate(call, row());
    // Reached only when evaluate returns normally, which would mean that the step limit did not
    // act.
    ADD_FAILURE() << "evaluated";
  } catch (const Error& e) {
    EXPECT_TRUE(e.message().startsWith(QStringLiteral("Выражение слишком сложное: "))) << e.message().toStdString();
  }
}

// dump writes the tree in prefix form, which makes grouping visible: AND binds tighter than OR,
// and NOT applies to the whole b $ c. Different spellings end in one form: names in lower case,
// subs as SUBSTR, -> as a point, # and != as <>, ** as ^. A text is dumped in single quotes, or in
// double quotes when it contains a single one.
TEST(Expr, TreeIsPublicAndCanonical) {
  struct Shape {
    const char* text;
    const char* tree;
  } cases[] = {
      {"a = 1 .AND. NOT b $ c OR d", "OR(AND(=(a,1),NOT($(b,c))),d)"},
      {"subs(X, 1, 2)", "SUBSTR(x,1,2)"},
      {"Alias->Fld + m.Var", "+(alias.fld,m.var)"},
      {"x # 1 AND x != 2", "AND(<>(x,1),<>(x,2))"},
      {"-2 ** 2", "-(^(2,2))"},
      {"[it's] + \"a\" + {^2024-01-31} - {}", "-(+(+(\"it's\",'a'),{^2024-01-31}),{})"},
      {".t. or .NULL.", "OR(.T.,.NULL.)"},
  };
  for (const Shape& c : cases) EXPECT_EQ(dump(*parse(QString::fromUtf8(c.text))), QString::fromUtf8(c.tree)) << c.text;

  auto n = parse(QStringLiteral("ALLTRIM(t.pri) = m.x AND t.pri <> y"));
  EXPECT_EQ(n->kind, Node::Kind::Binary);
  EXPECT_EQ(n->op, QStringLiteral("AND"));
  // The first step leads to the = comparison on the left of AND, the second to the call on its
  // left. The reference is valid only while n owns the tree.
  const Node& call = *n->args[0]->args[0];
  EXPECT_EQ(call.kind, Node::Kind::Call);
  EXPECT_EQ(call.name, QStringLiteral("ALLTRIM"));
  EXPECT_EQ(call.args[0]->alias, QStringLiteral("t"));
  EXPECT_EQ(call.args[0]->name, QStringLiteral("pri"));
  // Names are listed in order of first appearance together with their alias, and t.pri, used
  // twice, is listed once.
  EXPECT_EQ(namesUsed(*n), (QStringList{"t.pri", "m.x", "y"}));
  // Short and lower-case spellings give the full upper-case name; an unknown name gives an empty
  // string, not an error.
  EXPECT_EQ(functionName(QStringLiteral("tran")), QStringLiteral("TRANSFORM"));
  EXPECT_EQ(functionName(QStringLiteral("str")), QStringLiteral("STR"));
  EXPECT_TRUE(functionName(QStringLiteral("run")).isEmpty());
}

TEST(Expr, ResolversAndConditions) {
  // Fields of the row come before variables of the same name; the alias reaches the resolver.
  MapResolver fields = {{"pri", "поле"}};
  MapResolver vars = {{"pri", "переменная"}, {"rub", 1000}};
  // The order of the list is the order of lookup: pri is found in fields and hides the one in
  // vars, while rub is missing there and comes from vars. The chain is given pointers, so both
  // maps must outlive it.
  ChainResolver both = {&fields, &vars};
  EXPECT_EQ(evaluate(QStringLiteral("pri + STR(rub, 5)"), both).text(), QStringLiteral("поле 1000"));

  QStringList asked;
  // Records what the evaluator asks for and answers 1 to any name, so the sum can be completed and
  // all four lookups take place.
  FunctionResolver spy([&](const QString& alias, const QString& name) -> std::optional<Value> {
    asked << alias + QLatin1Char('|') + name;
    return Value(1);
  });
  evaluate(QStringLiteral("TD01.SUMST + q10->Sumst + m.X + y"), spy);
  // Alias and name arrive separately and in lower case, from left to right; a name without an
  // alias comes with an empty one.
  EXPECT_EQ(asked, (QStringList{"td01|sumst", "q10|sumst", "m|x", "|y"}));

  // The row's own state comes from a resolver that knows the row.
  struct Row : MapResolver {
    std::optional<Value> rowFunction(const QString& f, const std::vector<Value>& args) const override {
      if (f == QLatin1String("DELETED") && args.empty()) return Value(false);
      if (f == QLatin1String("RECNO")) return Value(7);
      // An empty optional means that this resolver does not know the function, as opposed to a
      // null Value, which would be an answer.
      return std::nullopt;
    }
  } current;
  // vars comes first and defines no row functions, so DELETED and RECNO resolve only if the chain
  // goes on to current.
  ChainResolver chained = {&vars, &current};
  EXPECT_TRUE(condition(QStringLiteral("!DELETED() AND RECNO('td01') = 7 AND rub = 1000"), chained));

  // An empty or blank condition holds, so a stored record without a condition restricts nothing. A
  // null result counts as false, and a result that is not logical throws and is not converted,
  // even for a nonzero number such as sumst.
  EXPECT_TRUE(condition(QString(), row()));
  EXPECT_TRUE(condition(QStringLiteral("   "), row()));
  EXPECT_FALSE(condition(QStringLiteral(".T. AND nul"), row()));
  EXPECT_TRUE(condition(QStringLiteral("korg1 = '-'"), row()));
  EXPECT_THROW(condition(QStringLiteral("sumst"), row()), Error);

  // The cache hands back the same tree for the same text.
  EXPECT_EQ(compile(QStringLiteral("sumst > 0")).get(), compile(QStringLiteral("sumst > 0")).get());
  EXPECT_THROW(compile(QStringLiteral("sumst >")), Error);
  EXPECT_THROW(compile(QStringLiteral("sumst >")), Error);  // a faulty text is not cached as good
}
