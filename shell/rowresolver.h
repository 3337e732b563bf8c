// The fields of one row of a table for the expression evaluator, under the table's alias or
// unqualified, with DELETED() and RECNO() of that row.
#pragma once

#include "platform/dbf/dbf.h"
#include "platform/expr/expr.h"

namespace orve::shell {

// The fields of one row of a table, under the table's alias or unqualified.
class RowResolver : public expr::Resolver {
 public:
  RowResolver(const DbfTable& table, const QString& alias) : table_(table), alias_(alias) {}
  void setRecord(const DbfRecord* rec) { rec_ = rec; }
  std::optional<Value> lookup(const QString& alias, const QString& name) const override {
    if (!rec_ || (!alias.isEmpty() && alias != alias_)) return std::nullopt;
    const int i = table_.fieldIndex(name);
    if (i < 0) return std::nullopt;
    return rec_->get(i);
  }
  std::optional<Value> rowFunction(const QString& function, const std::vector<Value>& args) const override {
    if (!rec_ || (!args.empty() && args[0].text().trimmed().toLower() != alias_)) return std::nullopt;
    if (function == QLatin1String("DELETED")) return Value(rec_->deleted());
    if (function == QLatin1String("RECNO")) return Value(static_cast<int64_t>(rec_->recno()));
    return std::nullopt;
  }

 private:
  const DbfTable& table_;
  QString alias_;
  const DbfRecord* rec_ = nullptr;
};

}  // namespace orve::shell
