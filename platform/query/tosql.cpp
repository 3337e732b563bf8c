// Translation of expression trees into SQL (see tosql.h).
#include "platform/query/tosql.h"

#include <QRegularExpression>
#include <algorithm>

namespace orve::query {

namespace {

using expr::Node;

struct Sql {
  QString text;
  char type = '?';  // C N D L T, '?' unknown
  // False for a number SQL may not hold as the evaluator's exact value (a result computed per
  // row, a literal of more digits than a double keeps): it is compared by the evaluator.
  bool exact = true;
};

// A number of at most 15 significant digits travels as a number that SQL compares exactly.
bool fitsDouble(const Decimal& d) {
  Decimal::Mantissa m = d.mantissa();
  if (m < 0) m = -m;
  while (m != 0 && m % 10 == 0) m /= 10;
  return m < static_cast<Decimal::Mantissa>(1000000000000000LL);
}

bool exactValue(const Value& v) { return !v.isNumber() || fitsDouble(v.number()); }

// The evaluator's Russian name of a known type, for the refusals that mirror its own.
QString typeWord(char t) {
  switch (t) {
    case 'C': return QStringLiteral("строка");
    case 'N': return QStringLiteral("число");
    case 'D': return QStringLiteral("дата");
    case 'T': return QStringLiteral("дата и время");
    case 'L': return QStringLiteral("логическое значение");
    default: return QStringLiteral("?");
  }
}

bool dateLike(char t) { return t == 'D' || t == 'T'; }

// The evaluator refuses to compare values of two different kinds (a date and a date-time
// aside) on every row; the translation refuses them at once rather than let SQL answer.
void requireComparable(const QString& op, const Sql& a, const Sql& b) {
  if (a.type == '?' || b.type == '?' || a.type == b.type || (dateLike(a.type) && dateLike(b.type))) return;
  throw Error(QStringLiteral("Условие не переводится в запрос: несовместимые типы данных в «%1»: %2 и %3")
                  .arg(op, typeWord(a.type), typeWord(b.type)));
}

void requireLogical(const QString& op, const Sql& a) {
  if (a.type == '?' || a.type == 'L') return;
  throw Error(QStringLiteral("Условие не переводится в запрос: операнд «%1» должен быть логическим (получено: %2)")
                  .arg(op, typeWord(a.type)));
}

bool inexactNumber(const Sql& a) { return (a.type == 'N' || a.type == '?') && !a.exact; }

char typeOfValue(const Value& v) {
  switch (v.type()) {
    case ValueType::Text: return 'C';
    case ValueType::Number: return 'N';
    case ValueType::Date: return 'D';
    case ValueType::DateTime: return 'T';
    case ValueType::Logical: return 'L';
    default: return '?';
  }
}

char typeOfField(char t) {
  switch (t) {
    case 'C': case 'M': return 'C';
    case 'N': case 'F': case 'I': case 'Y': case 'B': return 'N';
    case 'D': return 'D';
    case 'T': return 'T';
    case 'L': return 'L';
    default: return '?';
  }
}

class Translator {
 public:
  Translator(Params& p, const SqlContext& c) : params_(p), ctx_(c) {}

  Sql go(const Node& n) {
    switch (n.kind) {
      case Node::Kind::Literal: return {bindExact(n.literal), typeOfValue(n.literal), exactValue(n.literal)};
      case Node::Kind::Name: return name(n);
      case Node::Kind::Unary: return unary(n);
      case Node::Kind::Binary: return binary(n);
      case Node::Kind::Call: return call(n);
    }
    return {};
  }

 private:
  QString bind(const Value& v) {
    int k = 1;
    QString label;
    do label = QStringLiteral("e%1").arg(k++);
    while (params_.hasNamed(label));
    params_.set(label, v);
    return QLatin1Char(':') + label;
  }

  // A number of more digits than a double keeps travels as its exact text: it is marked
  // inexact, so it meets other values only in the evaluator's operators and functions per row,
  // which read such a text back as the very number (a double would round it, and a row's amount
  // sharing that double would be taken for it).
  QString bindExact(const Value& v) {
    if (v.isNumber() && !fitsDouble(v.number())) return bind(Value(QString::fromStdString(v.number().toStdString())));
    return bind(v);
  }

  Sql name(const Node& n) {
    if (n.alias != QLatin1String("m") && ctx_.columns) {
      if (auto c = ctx_.columns(n.alias, n.name)) return {c->sql, typeOfField(c->type)};
    }
    if (ctx_.variables && (n.alias.isEmpty() || n.alias == QLatin1String("m"))) {
      if (auto v = ctx_.variables->lookup(n.alias, n.name)) return {bindExact(*v), typeOfValue(*v), exactValue(*v)};
    }
    QString full = n.alias.isEmpty() ? n.name : n.alias + QLatin1Char('.') + n.name;
    throw Error(QStringLiteral("Неизвестное имя «%1» в условии (нет такого поля или переменной)").arg(full));
  }

  static QString hintOf(char t) {
    return t == 'D' || t == 'L' || t == 'N' ? QString(QLatin1Char(t)) : QStringLiteral("?");
  }

  // The evaluator's operator per row. Its numbers are the evaluator's exact values, which SQL
  // may hold otherwise (see Sql::exact).
  Sql perRowOp(const QString& op, const std::vector<Sql>& args, char type = '?') {
    QString hints, list;
    for (const Sql& a : args) {
      hints += hintOf(a.type);
      list += QStringLiteral(", ") + a.text;
    }
    return {QStringLiteral("oop('%1', '%2'%3)").arg(op, hints, list), type, type != 'N' && type != '?'};
  }

  Sql unary(const Node& n) {
    // A negative literal is one number, bound as such.
    const Node& x = *n.args.at(0);
    if (n.op == QLatin1String("-") && x.kind == Node::Kind::Literal && x.literal.isNumber()) {
      const Value v = -x.literal.number();
      return {bindExact(v), 'N', exactValue(v)};
    }
    Sql a = go(x);
    if (n.op == QLatin1String("NOT")) {
      requireLogical(n.op, a);
      return {QStringLiteral("(NOT %1)").arg(a.text), 'L'};
    }
    if (n.op == QLatin1String("-")) return a.exact ? Sql{QStringLiteral("(-%1)").arg(a.text), 'N', true} : perRowOp(n.op, {a}, 'N');
    return a;
  }

  Sql binary(const Node& n) {
    const QString& op = n.op;
    Sql a = go(*n.args.at(0));
    Sql b = go(*n.args.at(1));
    if (op == QLatin1String("AND") || op == QLatin1String("OR")) {
      requireLogical(op, a);
      requireLogical(op, b);
      return {QStringLiteral("(%1 %2 %3)").arg(a.text, op, b.text), 'L'};
    }
    static const QStringList cmp = {"=", "==", "<>", "<", ">", "<=", ">="};
    if (cmp.contains(op)) {
      requireComparable(op, a, b);
      if (inexactNumber(a) || inexactNumber(b)) return perRowOp(op, {a, b}, 'L');
      QString o = op == QLatin1String("==") ? QStringLiteral("=") : op;
      return {QStringLiteral("(%1 %2 %3 COLLATE ORVE)").arg(a.text, o, b.text), 'L'};
    }
    if (op == QLatin1String("$")) {
      requireComparable(op, a, {QString(), 'C'});
      requireComparable(op, b, {QString(), 'C'});
      return {QStringLiteral("(length(%1) > 0 AND instr(%2, %1) > 0)").arg(a.text, b.text), 'L'};
    }
    if (op == QLatin1String("+")) {
      if (a.type == 'D' && b.type == 'N') return {QStringLiteral("dadd(%1, %2)").arg(a.text, b.text), 'D'};
      if (a.type == 'N' && b.type == 'D') return {QStringLiteral("dadd(%2, %1)").arg(a.text, b.text), 'D'};
    }
    if (op == QLatin1String("-")) {
      if (a.type == 'D' && b.type == 'N') return {QStringLiteral("dadd(%1, -(%2))").arg(a.text, b.text), 'D'};
      if (a.type == 'D' && b.type == 'D') return {QStringLiteral("ddiff(%1, %2)").arg(a.text, b.text), 'N'};
    }
    // Sums, differences and products of numbers and texts, division, remainder and power as the
    // evaluator computes them: exactly, with its limits on numbers and on the length of texts.
    const bool additive = op == QLatin1String("+") || op == QLatin1String("-");
    char t = 'N';
    if (additive && (a.type == '?' || b.type == '?')) t = '?';
    else if (additive && a.type == 'C' && b.type == 'C') t = 'C';
    else if (additive && (a.type == 'T') != (b.type == 'T')) t = 'T';
    return perRowOp(op, {a, b}, t);
  }

  static bool literalAtLeast(const Node& n, int min) {
    return n.kind == Node::Kind::Literal && n.literal.isNumber() && n.literal.number() >= Decimal::fromInt(min);
  }

  Sql call(const Node& n) {
    QString f = expr::functionName(n.name);
    std::vector<Sql> a;
    if (f.isEmpty()) {
      // A function of ours registered with the connection, called by its own name.
      static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
      if (ctx_.userFunction && ident.match(n.name).hasMatch() && ctx_.userFunction(n.name)) {
        QStringList list;
        for (const auto& x : n.args) list << go(*x).text;
        return {QStringLiteral("%1(%2)").arg(n.name.toLower(), list.join(QStringLiteral(", "))), '?'};
      }
      throw Error(QStringLiteral("Функция %1() не переводится в запрос").arg(n.name));
    }
    if (f == QLatin1String("DELETED")) return {QStringLiteral("0"), 'L'};  // deleted rows are never seen
    if (f == QLatin1String("RECNO")) {
      if (!n.args.empty() || !ctx_.columns) throw Error(QStringLiteral("Функция RECNO() с аргументом не переводится в запрос"));
      if (auto c = ctx_.columns(QString(), QStringLiteral("rowid"))) return {c->sql, 'N'};
      throw Error(QStringLiteral("Функция RECNO() не переводится в запрос"));
    }
    countText(f, n);
    for (const auto& x : n.args) a.push_back(go(*x));
    auto arg = [&](size_t i) -> const QString& {
      if (i >= a.size()) throw Error(QStringLiteral("Неверное число аргументов функции %1()").arg(f));
      return a[i].text;
    };
    if (f == QLatin1String("IIF")) {
      if (!a.empty()) requireLogical(f, a[0]);
      char t = a.size() == 3 && a[1].type == a[2].type ? a[1].type : '?';
      return {QStringLiteral("(CASE WHEN %1 THEN %2 ELSE %3 END)").arg(arg(0), arg(1), arg(2)), t,
              a.size() == 3 && a[1].exact && a[2].exact};
    }
    if (f == QLatin1String("BETWEEN") || f == QLatin1String("INLIST")) {
      bool inexact = false;
      for (size_t i = 1; i < a.size(); ++i) requireComparable(f, a[0], a[i]);
      for (const Sql& x : a) inexact = inexact || inexactNumber(x);
      if (!inexact && f == QLatin1String("BETWEEN"))
        return {QStringLiteral("(%1 COLLATE ORVE BETWEEN %2 AND %3)").arg(arg(0), arg(1), arg(2)), 'L'};
      if (!inexact) {
        QStringList list;
        for (size_t i = 1; i < a.size(); ++i) list << a[i].text;
        return {QStringLiteral("(%1 COLLATE ORVE IN (%2))").arg(arg(0), list.join(QStringLiteral(", "))), 'L'};
      }
    }
    // The catalogue's SQL form, where an engine function computes the same value.
    const expr::FunctionSql spec = expr::functionSql(f).value_or(expr::FunctionSql{});
    const char type = spec.type == '1' ? (a.empty() ? '?' : a[0].type) : spec.type;
    if (!spec.form.isEmpty() && a.size() == static_cast<size_t>(spec.places) &&
        (spec.sqlFirst == 0 || a[0].type == spec.sqlFirst)) {
      // Exact when every argument is; one pass, so an argument's text is never read as a place.
      const bool exact = std::all_of(a.begin(), a.end(), [](const Sql& x) { return x.exact; });
      switch (a.size()) {
        case 1: return {spec.form.arg(a[0].text), type, exact};
        case 2: return {spec.form.arg(a[0].text, a[1].text), type, exact};
        case 3: return {spec.form.arg(a[0].text, a[1].text, a[2].text), type, exact};
        default: break;
      }
    }
    if (f == QLatin1String("EMPTY")) {
      switch (a[0].type) {
        case 'C': return {QStringLiteral("(coalesce(trim(%1, ' '), '') = '')").arg(arg(0)), 'L'};
        case 'N': case 'L': return {QStringLiteral("(coalesce(%1, 0) = 0)").arg(arg(0)), 'L'};
        case 'D': return {QStringLiteral("(coalesce(%1, '') = '')").arg(arg(0)), 'L'};
        default: break;
      }
    }
    // SUBSTR and LEFT with a start the SQL function reads the same way.
    if (f == QLatin1String("SUBSTR") && a[0].type == 'C' && literalAtLeast(*n.args[1], 1) &&
        (a.size() == 2 || literalAtLeast(*n.args[2], 0)))
      return {a.size() == 2 ? QStringLiteral("substr(%1, %2)").arg(arg(0), arg(1))
                            : QStringLiteral("substr(%1, %2, %3)").arg(arg(0), arg(1), arg(2)),
              'C'};
    if (f == QLatin1String("LEFT") && a[0].type == 'C' && literalAtLeast(*n.args[1], 0))
      return {QStringLiteral("substr(%1, 1, %2)").arg(arg(0), arg(1)), 'C'};
    // Everything else: the evaluator's function, per row.
    QString hints, list;
    for (const Sql& x : a) {
      hints += hintOf(x.type);
      list += QStringLiteral(", ") + x.text;
    }
    return {QStringLiteral("ofn('%1', '%2'%3)").arg(f, hints, list), type, type != 'N' && type != '?'};
  }

  // The texts a condition builds with sizes written in it (SPACE(16000000) ...), which SQL would
  // build one by one: beyond the evaluator's budget for one evaluation the condition is refused.
  void countText(const QString& f, const Node& n) {
    auto literal = [&](size_t i) -> double {
      if (i >= n.args.size() || n.args[i]->kind != Node::Kind::Literal) return 0;
      const Value& v = n.args[i]->literal;
      if (v.isText()) return static_cast<double>(v.text().size());
      return v.isNumber() ? std::max(0.0, v.number().toDouble()) : 0;
    };
    if (f == QLatin1String("SPACE")) text_ += literal(0);
    else if (f == QLatin1String("REPLICATE")) text_ += literal(0) * literal(1);
    else if (f == QLatin1String("PADR") || f == QLatin1String("PADL") || f == QLatin1String("PADC") || f == QLatin1String("STR"))
      text_ += literal(1);
  }

 public:
  double textBuilt() const { return text_; }

 private:
  Params& params_;
  const SqlContext& ctx_;
  double text_ = 0;
};

void requireBudget(const Translator& t) {
  if (t.textBuilt() > static_cast<double>(expr::kMaxTextWork))
    throw Error(QStringLiteral("Выражение слишком сложное: слишком много текста"));
}

QString quoted(const QString& name) { return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); }

}  // namespace

QString toSql(const expr::Node& node, Params& params, const SqlContext& context) {
  Translator t(params, context);
  QString sql = t.go(node).text;
  requireBudget(t);
  return sql;
}

QString conditionToSql(const QString& text, Params& params, const SqlContext& context) {
  if (text.trimmed().isEmpty()) return QStringLiteral("1");
  Translator t(params, context);
  const Sql sql = t.go(*expr::compile(text));
  requireBudget(t);
  // The evaluator takes only a logical value (or .NULL.) for a condition.
  if (sql.type != '?' && sql.type != 'L')
    throw Error(QStringLiteral("Условие не переводится в запрос: условие должно давать логическое значение (получено: %1)")
                    .arg(typeWord(sql.type)));
  return sql.text;
}

ColumnLookup columnsOf(const Database& db, const std::vector<std::pair<QString, QString>>& tables) {
  struct Entry {
    QString alias;
    QString table;
    DbfTable* t;
  };
  std::vector<Entry> list;
  for (const auto& [alias, table] : tables) {
    DbfTable* t = db.table(table);
    if (!t) throw Error(QStringLiteral("Нет таблицы %1").arg(table));
    list.push_back({alias.isEmpty() ? table.toLower() : alias.toLower(), table.toLower(), t});
  }
  return [list](const QString& alias, const QString& name) -> std::optional<SqlColumn> {
    for (const Entry& e : list) {
      if (!alias.isEmpty() && alias != e.alias && alias != e.table) continue;
      if (name == QLatin1String("rowid")) return SqlColumn{quoted(e.alias) + QStringLiteral(".rowid"), 'N'};
      int i = e.t->fieldIndex(name);
      if (i >= 0) return SqlColumn{quoted(e.alias) + QLatin1Char('.') + quoted(e.t->field(i).name.toLower()), e.t->field(i).type};
      if (!alias.isEmpty()) return std::nullopt;
    }
    return std::nullopt;
  };
}

SqlContext contextFor(const Database& db, const std::vector<std::pair<QString, QString>>& tables,
                      const expr::Resolver* variables) {
  SqlContext c;
  c.columns = columnsOf(db, tables);
  c.variables = variables;
  c.userFunction = [&db](const QString& name) { return db.hasFunction(name); };
  return c;
}

}  // namespace orve::query
