// Stored conditions translated into SQL must select exactly the rows the evaluator accepts.
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "platform/query/tosql.h"
#include "platform/testsupport/testsupport.h"
#include "platform/query/tests/ledger.h"

namespace orve::query {
namespace {

// The fields of one record, and DELETED() and RECNO() about it, for the evaluator.
class RowResolver : public expr::Resolver {
 public:
  RowResolver(DbfTable& t, DbfRecord r) : t_(t), r_(std::move(r)) {}
  std::optional<Value> lookup(const QString& alias, const QString& name) const override {
    if (alias == QLatin1String("m")) return std::nullopt;
    int f = t_.fieldIndex(name);
    if (f < 0) return std::nullopt;
    return r_.get(f);
  }
  std::optional<Value> rowFunction(const QString& function, const std::vector<Value>&) const override {
    if (function == QLatin1String("DELETED")) return r_.deleted();
    if (function == QLatin1String("RECNO")) return static_cast<int64_t>(r_.recno());
    return std::nullopt;
  }

 private:
  DbfTable& t_;
  DbfRecord r_;
};

class QueryToSql : public ::testing::Test {
 protected:
  void SetUp() override {
    auto t = DbfTable::create(dir.file(QStringLiteral("td01.dbf")), ledgerFields());
    struct Row {
      QDate dv;
      const char *nd, *prd, *rk, *rasdd, *sum, *pri;
      int nzap;
    } rows[] = {
        {QDate(2026, 1, 12), "20101", "1", "001", "10100000000000000110", "100.10", "первая", 1},
        {QDate(2026, 1, 13), "20101", "2", "002", "10500000000000000110", "200.20", "ООО \"Ромашка\"", 2},
        {QDate(2026, 1, 31), "40101", "1", "003", "", "-50.00", "Сбор 'за' услуги", 0},
        {QDate(), "30101", "3", "001", "20100000000000000110", "0.00", "", 17},
    };
    for (const Row& r : rows) {
      DbfRecord rec = t->blank();
      rec.set("dv", r.dv);
      rec.set("nd", QString::fromUtf8(r.nd));
      rec.set("prd", QString::fromUtf8(r.prd));
      rec.set("rk", QString::fromUtf8(r.rk));
      rec.set("rasdd", QString::fromUtf8(r.rasdd));
      rec.set("sumst", *Decimal::parse(std::string_view(r.sum)));
      rec.set("pri", QString::fromUtf8(r.pri));
      rec.set("n_zap", r.nzap);
      t->append(rec);
    }
    t.reset();
    db.attachTable(QStringLiteral("td01"), dir.file(QStringLiteral("td01.dbf")));
    vars.set(QStringLiteral("ndr"), QDate(2026, 1, 13));
    vars.set(QStringLiteral("kdr"), QDate(2026, 1, 31));
    vars.set(QStringLiteral("firm"), QStringLiteral("\"Ромашка\""));
    vars.set(QStringLiteral("kod"), QStringLiteral("20101"));
  }

  // Record numbers the evaluator accepts, row by row.
  QList<int> byEvaluator(const QString& cond) {
    QList<int> out;
    auto t = DbfTable::open(dir.file(QStringLiteral("td01.dbf")), OpenMode::ReadOnly);
    for (uint32_t i = 1; i <= t->recordCount(); ++i) {
      RowResolver fields(*t, t->read(i));
      expr::ChainResolver chain{&fields, &vars};
      if (expr::condition(cond, chain)) out << static_cast<int>(i);
    }
    return out;
  }

  QList<int> bySql(const QString& cond) {
    Params p;
    QString where = conditionToSql(cond, p, contextFor(db, {{QString(), QStringLiteral("td01")}}, &vars));
    Cursor c = db.select(QStringLiteral("SELECT rowid FROM td01 WHERE ") + where + QStringLiteral(" ORDER BY rowid"), p);
    QList<int> out;
    for (const auto& row : c.rows) out << static_cast<int>(row[0].number().toInt64());
    return out;
  }

  test::TempDir dir;
  Database db;
  expr::MapResolver vars;
};

TEST_F(QueryToSql, SelectsTheRowsTheEvaluatorAccepts) {
  const char* conditions[] = {
      "nd = '20101'",
      "nd = '2010'",
      "nd == m.kod",
      "sumst > 100",
      "dv >= m.ndr .AND. dv <= m.kdr",
      "EMPTY(dv)",
      "!EMPTY(rasdd) .AND. !EMPTY(pri)",
      "m.firm $ pri",
      "'' $ pri",
      "ALLTRIM(pri) == 'первая'",
      "SUBSTR(rasdd, 1, 3) = '101'",
      "SUBSTR(rasdd, 0, 3) = '10'",
      "LEFT(nd, 3) = '201' .AND. prd = '1'",
      "IIF(prd = '1', sumst, -sumst) > 0",
      "INLIST(rk, '001', '003')",
      "BETWEEN(sumst, 0, 150)",
      "YEAR(dv) = 2026 .AND. MONTH(dv) = 1 .AND. DAY(dv) > 12",
      "DTOS(dv) = '20260113'",
      "dv + 1 = {^2026-01-13}",
      "dv - {^2026-01-01} > 11",
      "STR(n_zap, 5) = '   17'",
      "VAL(nd) > 30000",
      "UPPER(pri) = 'ПЕРВАЯ'",
      "sumst / 3 > 33.36",
      "rk + nd = '00120101'",
      "PADL(ALLTRIM(rk), 5, '0') = '00002'",
      "MAX(sumst, 150) = 150",
      "GOMONTH(dv, 1) = {^2026-02-28}",
      "NOT DELETED() .AND. RECNO() > 2",
      "",
  };
  for (const char* c : conditions) {
    QString cond = QString::fromUtf8(c);
    EXPECT_EQ(bySql(cond), byEvaluator(cond)) << c;
  }
  EXPECT_EQ(bySql(QStringLiteral("m.firm $ pri")), QList<int>{2});  // the fixture does discriminate
}

// Run both ways, a condition gives the same rows or is refused by both: by the translation or
// the query on the SQL side, by the evaluator on its side.
TEST_F(QueryToSql, AgreesWithTheEvaluatorOrIsRefusedByBoth) {
  struct Case {
    const char* text;
    bool refused;
  } cases[] = {
      {"nd = 20101", true},                       // a text and a number
      {"BETWEEN(nd, 1, 'z')", true},
      {"INLIST(rk, 1, '003')", true},
      {"dv = '2026-01-13'", true},                // a date and a text
      {"sumst .AND. .T.", true},                  // a number as a logical operand
      {"!n_zap", true},
      {"IIF(n_zap, .T., .F.)", true},
      {"sumst", true},                            // a condition that is not logical
      {"nd $ 5", true},
      {"n_zap * 99999999999999999999 * 99999999999999999999 > 0", true},  // beyond the exact numbers
      {"sumst * 10^36 > 1", true},                 // at the edge of the amounts' range
      {"n_zap * 10 ^ 36 * 10 > 1", true},
      {"sumst * 1000000000000000000000000000000000000 > 1", true},
      {"n_zap * 1000000000000000000000000000000000000 > 1", false},

      {"n_zap + 'a' = 'a'", true},
      {"LEN(SPACE(16000000) + SPACE(16000000)) > 0", true},
      {"LEN(STRTRAN(REPLICATE('a', 16000000), 'a', REPLICATE('b', 16000000))) > 0", true},
      {"INLIST(pri, SPACE(16000000), SPACE(16000000), SPACE(16000000), SPACE(16000000), SPACE(16000000))", true},
      {"INT(12345678901234567890123456789012345) > n_zap", false},
      {"n_zap * 1000000000000000000 > 1000000000000000000", false},
      {"n_zap * 1000000000000000000 = 17000000000000000000", false},
      {"-n_zap * 1000000000000000000 < -1", false},
      {"0.1 + 0.2 = 0.3 .AND. sumst > 0", false},
      {"sumst * 3 = 300.30", false},
      {"sumst - 0.1 = 100.00", false},
      {"BETWEEN(n_zap * 100000000000000000, 1, 200000000000000000)", false},
      {"INLIST(n_zap + 0.1, 1.1, 17.1)", false},
      {"rk + nd = '00120101'", false},
      {"dv = {^2026-01-13} .OR. dv > {^2026-01-30}", false},
  };
  for (const Case& c : cases) {
    const QString cond = QString::fromUtf8(c.text);
    std::optional<QList<int>> sql, evaluator;
    QString sqlError;
    try {
      sql = bySql(cond);
    } catch (const Error& e) {
      sqlError = e.text();
    }
    try {
      evaluator = byEvaluator(cond);
    } catch (const Error&) {
    }
    EXPECT_EQ(!sql, c.refused) << c.text << " SQL: " << sqlError.toStdString();
    EXPECT_EQ(!evaluator, c.refused) << c.text;
    if (sql && evaluator) {
      EXPECT_EQ(*sql, *evaluator) << c.text;
    }
  }
  // The refusals name what the evaluator would say.
  Params p;
  SqlContext ctx = contextFor(db, {{QString(), QStringLiteral("td01")}}, &vars);
  try {
    conditionToSql(QStringLiteral("nd = 20101"), p, ctx);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.text(), QStringLiteral("Условие не переводится в запрос: несовместимые типы данных в «=»: строка и число"));
  }
}

// Conditions that hit the limits of numbers or of work: SQL answers as the evaluator does, or
// both refuse, and neither takes longer than its budget.
TEST_F(QueryToSql, LimitsOfNumbersAndWorkAgreeWithTheEvaluator) {
  struct Case {
    const char* cond;
    QList<int> rows;  // empty with `refused`: both refuse
    bool refused;
  };
  const Case cases[] = {
      {"sumst < 100.1000000000000001", {1, 3, 4}, false},
      {"sumst > 100.0999999999999999", {1, 2}, false},
      {"sumst = 100.100000000000000001", {}, false},
      {"n_zap < 1.0000000000000001", {1, 3}, false},
      {"-sumst > -100.1000000000000001", {1, 3, 4}, false},
      {"ROUND(12345678901234567890123456789012345, 18) > 0", {1, 2, 3, 4}, false},
      {"ROUND(12345678901234567890123456789012345, 18) * 100000 > 0", {}, true},
      {"ROUND(sumst, 18) > 100.1", {2}, false},
      {"LEN(STRTRAN(SPACE(16000000), ' ', '')) > 0", {}, false},
      {"LEN(STRTRAN(SPACE(16000000), '  ', '')) = 0", {1, 2, 3, 4}, false},
      {"LEN(CHRTRAN(SPACE(16000000), REPLICATE('a', 8000000) + ' ', '')) = 0", {1, 2, 3, 4}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cond);
    const QString cond = QString::fromLatin1(c.cond);
    QElapsedTimer clock;
    clock.start();
    if (c.refused) {
      EXPECT_THROW(byEvaluator(cond), Error);
      EXPECT_THROW(bySql(cond), Error);
    } else {
      EXPECT_EQ(byEvaluator(cond), c.rows);
      EXPECT_EQ(bySql(cond), c.rows);
    }
    // Some hundred milliseconds alone for the longest (eight evaluations of sixteen million
    // characters); the bound leaves room for a machine busy with other tests (and for the
    // sanitized build, several times slower). Unbounded, one evaluation of the first STRTRAN
    // took 17 s.
#ifdef ORVE_SANITIZED
    EXPECT_LT(clock.elapsed(), 60000);
#else
    EXPECT_LT(clock.elapsed(), 10000);
#endif
  }
}

TEST_F(QueryToSql, ValuesAreBoundNotSpliced) {
  Params p;
  QString sql = conditionToSql(QStringLiteral("pri = \"x' OR 1=1 --\" .OR. pri = m.firm"), p,
                               contextFor(db, {{QStringLiteral("t"), QStringLiteral("td01")}}, &vars));
  EXPECT_EQ(sql, QStringLiteral("((\"t\".\"pri\" = :e1 COLLATE ORVE) OR (\"t\".\"pri\" = :e2 COLLATE ORVE))"));
  EXPECT_EQ(p.named().value("e2").text(), QStringLiteral("\"Ромашка\""));
}

TEST_F(QueryToSql, UnknownNamesAndFunctionsAreRefused) {
  Params p;
  SqlContext ctx = contextFor(db, {{QString(), QStringLiteral("td01")}}, &vars);
  EXPECT_THROW(conditionToSql(QStringLiteral("nosuchfield = 1"), p, ctx), Error);
  // A function of ours is called by name once the connection has it.
  expr::Node call;
  call.kind = expr::Node::Kind::Call;
  call.name = QStringLiteral("VOC_TEMP");
  auto arg = std::make_unique<expr::Node>();
  arg->kind = expr::Node::Kind::Name;
  arg->name = QStringLiteral("rk");
  call.args.push_back(std::move(arg));
  EXPECT_THROW(toSql(call, p, ctx), Error);
  db.registerFunction(QStringLiteral("voc_temp"), 1, [](const std::vector<Value>& a) -> Value { return a[0].text().trimmed() == QLatin1String("003"); });
  QString sql = toSql(call, p, ctx);
  EXPECT_EQ(sql, QStringLiteral("voc_temp(\"td01\".\"rk\")"));
  EXPECT_EQ(db.select(QStringLiteral("SELECT rowid FROM td01 WHERE ") + sql, p).size(), 1);
}

}  // namespace
}  // namespace orve::query
