// The evaluators of the report writer. The plain one knows names and literals only, enough for
// forms whose cells are fields; with the expression layer built in, forms take its whole
// restricted language (functions, arithmetic, conditions), with the same names in reach.
#include "platform/report/evaluator.h"

#include <QFileInfo>

#include "platform/core/error.h"
#include "platform/dbf/dbf.h"
#ifdef ORVE_REPORT_WITH_EXPR
#include "platform/expr/expr.h"
#endif

namespace orve::report {

Variables normalized(const Variables& vars) {
  Variables out;
  for (const auto& [name, value] : vars) out[name.trimmed().toLower()] = value;
  return out;
}

namespace {

bool isName(const QString& s) {
  if (s.isEmpty() || !(s[0].isLetter() || s[0] == u'_')) return false;
  for (QChar c : s)
    if (!(c.isLetterOrNumber() || c == u'_')) return false;
  return true;
}

Value plain(const QString& expression, const EvalContext& ctx) {
  const QString e = expression.trimmed();
  if (e.size() >= 2 && (e.front() == u'"' || e.front() == u'\'') && e.back() == e.front())
    return Value(e.mid(1, e.size() - 2));
  if (e.compare(u".T.", Qt::CaseInsensitive) == 0) return Value(true);
  if (e.compare(u".F.", Qt::CaseInsensitive) == 0) return Value(false);
  if (!e.isEmpty() && (e[0].isDigit() || e[0] == u'-' || e[0] == u'.'))
    if (auto d = Decimal::parse(e)) return Value(*d);
  QString name = e;
  QString alias;
  const qsizetype arrow = e.indexOf(QStringLiteral("->"));
  const qsizetype dot = e.indexOf(u'.');
  if (arrow > 0) {
    alias = e.left(arrow).trimmed();
    name = e.mid(arrow + 2).trimmed();
  } else if (dot > 0) {
    alias = e.left(dot).trimmed();
    name = e.mid(dot + 1).trimmed();
  }
  if (isName(name) && (alias.isEmpty() || isName(alias))) {
    if (ctx.record && ctx.table) {
      const int f = ctx.table->fieldIndex(name);
      if (f >= 0) return ctx.record->get(f);
    }
    if (alias.isEmpty() && ctx.vars) {
      const auto it = ctx.vars->find(name.toLower());
      if (it != ctx.vars->end()) return it->second;
    }
    throw Error(QStringLiteral("Не найдено поле или переменная «%1»").arg(e));
  }
  throw Error(QStringLiteral("Выражение «%1» не может быть вычислено").arg(e));
}

}  // namespace

Evaluator plainEvaluator() { return plain; }

#ifdef ORVE_REPORT_WITH_EXPR
namespace {

// Names of the row first (bare, or qualified by the table's alias), then report variables (bare
// or with the memory-variable mark "m.").
Value layered(const QString& expression, const EvalContext& ctx) {
  const expr::FunctionResolver names([&ctx](const QString& alias, const QString& name) -> std::optional<Value> {
    if (ctx.record && ctx.table && alias != u"m") {
      const bool ours = alias.isEmpty() || alias == QFileInfo(ctx.table->path()).completeBaseName().toLower();
      if (ours) {
        const int f = ctx.table->fieldIndex(name);
        if (f >= 0) return ctx.record->get(f);
      }
    }
    if ((alias.isEmpty() || alias == u"m") && ctx.vars) {
      const auto it = ctx.vars->find(name);
      if (it != ctx.vars->end()) return it->second;
    }
    return std::nullopt;
  });
  return expr::evaluate(expression, names);
}

}  // namespace

Evaluator defaultEvaluator() { return layered; }
#else
Evaluator defaultEvaluator() { return plain; }
#endif

}  // namespace orve::report
