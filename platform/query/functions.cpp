// SQL functions of ours, registered on every connection:
//  - the collation ORVE (exact, trailing blanks not significant, cp1251 order);
//  - exact SUM, TOTAL and AVG (aggregates and window functions) in place of SQLite's own,
//    and ROUND with half-away-from-zero rounding: every input is read into orve::Decimal
//    (numeric.cpp), so a sum of amounts never loses a kopeck;
//  - UPPER and LOWER that fold Russian letters too;
//  - dates: MKDATE(y,m,d), DTOS, DTOC, CTOD, YEAR, MONTH, DAY, GOMONTH, DADD(d,n), DDIFF(a,b);
//  - OFN(name, hints, args...) and OOP(op, hints, a, b): a function or operator of the
//    expression language evaluated per row, for conditions translated from stored expressions
//    (tosql.cpp). `hints` gives, per argument, 'D' when a text is a date in transit, 'L' when a
//    number is a logical value, 'N' when the value is a number (exact text included), '?'
//    otherwise.
#include <QDate>
#include <cstring>

#include "platform/core/codepage.h"
#include "platform/expr/expr.h"
#include "platform/query/detail.h"

namespace orve::query::detail {

namespace {

// ---------------------------------------------------------------- exact aggregates

// Kept in SQLite's zeroed aggregate memory (8-byte aligned), so plain data only; the 128-bit
// mantissa is copied in and out because the memory is not aligned for it.
struct Acc {
  unsigned char m[sizeof(Decimal::Mantissa)];
  int scale;
  int64_t count;
  int64_t nonInteger;  // inputs that were not INTEGER
};

Decimal sumOf(const Acc& a) {
  Decimal::Mantissa m;
  std::memcpy(&m, a.m, sizeof m);
  return Decimal::fromRaw(m, a.scale);
}

void add(sqlite3_context* ctx, sqlite3_value* v, int sign) {
  if (sqlite3_value_type(v) == SQLITE_NULL) return;
  auto* a = static_cast<Acc*>(sqlite3_aggregate_context(ctx, sizeof(Acc)));
  if (!a) {
    sqlite3_result_error_nomem(ctx);
    return;
  }
  Decimal d = decimalOfValue(v).value_or(Decimal());
  try {
    Decimal s = sign > 0 ? sumOf(*a) + d : sumOf(*a) - d;
    Decimal::Mantissa m = s.mantissa();
    std::memcpy(a->m, &m, sizeof m);
    a->scale = s.scale();
  } catch (const std::exception&) {
    sqlite3_result_error(ctx, "Переполнение суммы", -1);
    return;
  }
  a->count += sign;
  if (sqlite3_value_type(v) != SQLITE_INTEGER) a->nonInteger += sign;
}

void sumStep(sqlite3_context* ctx, int, sqlite3_value** argv) { add(ctx, argv[0], 1); }
void sumInverse(sqlite3_context* ctx, int, sqlite3_value** argv) { add(ctx, argv[0], -1); }

const Acc* accOf(sqlite3_context* ctx) { return static_cast<const Acc*>(sqlite3_aggregate_context(ctx, 0)); }

void sumValue(sqlite3_context* ctx) {
  const Acc* a = accOf(ctx);
  if (!a || a->count == 0) {
    sqlite3_result_null(ctx);
    return;
  }
  resultDecimal(ctx, sumOf(*a), a->nonInteger == 0);
}

void totalValue(sqlite3_context* ctx) {
  const Acc* a = accOf(ctx);
  if (!a || a->count == 0) {
    sqlite3_result_double(ctx, 0.0);
    return;
  }
  resultDecimal(ctx, sumOf(*a), a->nonInteger == 0);
}

void avgValue(sqlite3_context* ctx) {
  const Acc* a = accOf(ctx);
  if (!a || a->count == 0) {
    sqlite3_result_null(ctx);
    return;
  }
  resultDecimal(ctx, sumOf(*a) / Decimal::fromInt(a->count), false);
}

// ---------------------------------------------------------------- scalars

void roundFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || (argc > 1 && sqlite3_value_type(argv[1]) == SQLITE_NULL)) {
    sqlite3_result_null(ctx);
    return;
  }
  int digits = argc > 1 ? sqlite3_value_int(argv[1]) : 0;
  if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && digits >= 0) {
    sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
    return;
  }
  auto d = decimalOfValue(argv[0]);
  if (!d) {
    sqlite3_result_double(ctx, 0.0);
    return;
  }
  try {
    resultDecimal(ctx, d->round(std::clamp(digits, -18, Decimal::kMaxScale)), sqlite3_value_type(argv[0]) == SQLITE_INTEGER);
  } catch (const std::exception&) {
    sqlite3_result_error(ctx, "Переполнение при округлении", -1);
  }
}

void resultText(sqlite3_context* ctx, const QString& s) {
  QByteArray u = s.toUtf8();
  sqlite3_result_text(ctx, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
}

void upperFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  resultText(ctx, upperText(textOf(argv[0])));
}
void lowerFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  resultText(ctx, lowerText(textOf(argv[0])));
}

// A date argument: '' and NULL are the empty date; anything else that is no date is an error.
bool dateArg(sqlite3_context* ctx, sqlite3_value* v, QDate& out) {
  if (sqlite3_value_type(v) == SQLITE_NULL) {
    out = QDate();
    return true;
  }
  auto d = parseIsoDate(textOf(v));
  if (!d) {
    QByteArray m = QStringLiteral("Недопустимая дата \"%1\"").arg(textOf(v)).toUtf8();
    sqlite3_result_error(ctx, m.constData(), static_cast<int>(m.size()));
    return false;
  }
  out = *d;
  return true;
}

void mkdateFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  QDate d(sqlite3_value_int(argv[0]), sqlite3_value_int(argv[1]), sqlite3_value_int(argv[2]));
  if (!d.isValid()) return sqlite3_result_error(ctx, "Такой даты нет", -1);
  resultText(ctx, isoDate(d));
}
void dtosFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  QDate d;
  if (!dateArg(ctx, argv[0], d)) return;
  resultText(ctx, d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) : QStringLiteral("        "));
}
void dtocFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  QDate d;
  if (!dateArg(ctx, argv[0], d)) return;
  resultText(ctx, d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("  .  .    "));
}
void ctodFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  QString s = textOf(argv[0]).trimmed();
  QDate d = QDate::fromString(s, QStringLiteral("dd.MM.yyyy"));
  if (!d.isValid()) d = QDate::fromString(s, QStringLiteral("d.M.yyyy"));
  if (!d.isValid()) d = parseIsoDate(s).value_or(QDate());
  resultText(ctx, isoDate(d));
}
template <int Part>
void datePartFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  QDate d;
  if (!dateArg(ctx, argv[0], d)) return;
  if (!d.isValid()) return sqlite3_result_int(ctx, 0);
  sqlite3_result_int(ctx, Part == 0 ? d.year() : Part == 1 ? d.month() : d.day());
}
void gomonthFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  QDate d;
  if (!dateArg(ctx, argv[0], d)) return;
  resultText(ctx, isoDate(d.isValid() ? d.addMonths(sqlite3_value_int(argv[1])) : QDate()));
}
void daddFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  QDate d;
  if (!dateArg(ctx, argv[0], d)) return;
  resultText(ctx, isoDate(d.isValid() ? d.addDays(sqlite3_value_int64(argv[1])) : QDate()));
}
void ddiffFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  QDate a, b;
  if (!dateArg(ctx, argv[0], a) || !dateArg(ctx, argv[1], b)) return;
  if (!a.isValid() || !b.isValid()) return sqlite3_result_int(ctx, 0);
  sqlite3_result_int64(ctx, b.daysTo(a));
}

// ---------------------------------------------------------------- the expression language per row

Value hinted(sqlite3_value* v, QChar hint) {
  if (hint == QLatin1Char('D') && sqlite3_value_type(v) == SQLITE_TEXT) {
    if (auto d = parseIsoDate(textOf(v))) return *d;
  }
  if (hint == QLatin1Char('L') && sqlite3_value_type(v) != SQLITE_NULL && sqlite3_value_type(v) != SQLITE_TEXT)
    return sqlite3_value_double(v) != 0;
  // A number too long for a double travels as its exact text.
  if (hint == QLatin1Char('N') && sqlite3_value_type(v) == SQLITE_TEXT) {
    if (auto d = decimalOfValue(v)) return *d;
  }
  return valueOf(v);
}

void evaluateNode(sqlite3_context* ctx, expr::Node& node, const QString& hints, sqlite3_value** args, int n) {
  for (int i = 0; i < n; ++i) {
    auto lit = std::make_unique<expr::Node>();
    lit->kind = expr::Node::Kind::Literal;
    lit->literal = hinted(args[i], i < hints.size() ? hints[i] : QLatin1Char('?'));
    node.args.push_back(std::move(lit));
  }
  try {
    static const expr::MapResolver none;
    resultValue(ctx, expr::evaluate(node, none));
  } catch (const Error& e) {
    QByteArray m = e.text().toUtf8();
    sqlite3_result_error(ctx, m.constData(), static_cast<int>(m.size()));
  }
}

void ofnFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  expr::Node node;
  node.kind = expr::Node::Kind::Call;
  node.name = textOf(argv[0]).toUpper();
  evaluateNode(ctx, node, textOf(argv[1]), argv + 2, argc - 2);
}

void oopFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  expr::Node node;
  QString op = textOf(argv[0]);
  node.kind = argc == 3 ? expr::Node::Kind::Unary : expr::Node::Kind::Binary;
  node.op = op;
  evaluateNode(ctx, node, textOf(argv[1]), argv + 2, argc - 2);
}

int collate(void*, int na, const void* a, int nb, const void* b) {
  return collateOrve(static_cast<const char*>(a), na, static_cast<const char*>(b), nb);
}

}  // namespace

void registerFunctions(sqlite3* db) {
  const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  sqlite3_create_collation_v2(db, "ORVE", SQLITE_UTF8, nullptr, collate, nullptr);
  sqlite3_create_window_function(db, "sum", 1, det, nullptr, sumStep, sumValue, sumValue, sumInverse, nullptr);
  sqlite3_create_window_function(db, "total", 1, det, nullptr, sumStep, totalValue, totalValue, sumInverse, nullptr);
  sqlite3_create_window_function(db, "avg", 1, det, nullptr, sumStep, avgValue, avgValue, sumInverse, nullptr);
  sqlite3_create_function(db, "round", 1, det, nullptr, roundFn, nullptr, nullptr);
  sqlite3_create_function(db, "round", 2, det, nullptr, roundFn, nullptr, nullptr);
  sqlite3_create_function(db, "upper", 1, det, nullptr, upperFn, nullptr, nullptr);
  sqlite3_create_function(db, "lower", 1, det, nullptr, lowerFn, nullptr, nullptr);
  sqlite3_create_function(db, "mkdate", 3, det, nullptr, mkdateFn, nullptr, nullptr);
  sqlite3_create_function(db, "dtos", 1, det, nullptr, dtosFn, nullptr, nullptr);
  sqlite3_create_function(db, "dtoc", 1, det, nullptr, dtocFn, nullptr, nullptr);
  sqlite3_create_function(db, "ctod", 1, det, nullptr, ctodFn, nullptr, nullptr);
  sqlite3_create_function(db, "year", 1, det, nullptr, datePartFn<0>, nullptr, nullptr);
  sqlite3_create_function(db, "month", 1, det, nullptr, datePartFn<1>, nullptr, nullptr);
  sqlite3_create_function(db, "day", 1, det, nullptr, datePartFn<2>, nullptr, nullptr);
  sqlite3_create_function(db, "gomonth", 2, det, nullptr, gomonthFn, nullptr, nullptr);
  sqlite3_create_function(db, "dadd", 2, det, nullptr, daddFn, nullptr, nullptr);
  sqlite3_create_function(db, "ddiff", 2, det, nullptr, ddiffFn, nullptr, nullptr);
  // DATE() of the language reads the clock: not deterministic.
  sqlite3_create_function(db, "ofn", -1, SQLITE_UTF8, nullptr, ofnFn, nullptr, nullptr);
  sqlite3_create_function(db, "oop", -1, det, nullptr, oopFn, nullptr, nullptr);
}

}  // namespace orve::query::detail
