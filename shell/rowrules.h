// What a colour rule sees of a row: its fields by name, the fields of the rows related to it,
// and the values its owner left in the shared state. A field the table lacks throws, so the
// rule fails and the browse leaves the row plain; a related row that does not exist reads as
// empty fields. Used by the decorator and the registry of row colours only.
#pragma once

#include <QColor>
#include <QString>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>

#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"
#include "shell/decorator.h"

namespace orve::shell::rules {

// The relations a rule keeps, and the related rows found for the rows painted so far; the
// found rows are forgotten whenever the browse repaints from changed data.
struct Context {
  std::map<QString, RelatedRow> relations;  // key: alias in lower case
  mutable std::map<std::pair<QString, uint32_t>, std::optional<DbfRecord>> found;
  void forget() const { found.clear(); }
  const DbfRecord* related(const QString& alias, const DbfRecord& row) const;
};
std::shared_ptr<Context> currentContext();

// The numeric value of a text as the platform's VAL reads it: leading blanks skipped, a sign,
// digits and one point; an empty or non-numeric text is 0.
Decimal val(const QString& text);

class Row {
 public:
  Row(const DbfTable& table, const DbfRecord& rec, const Context* ctx) : t_(table), r_(rec), ctx_(ctx) {}
  const DbfRecord& record() const { return r_; }
  const DbfTable& table() const { return t_; }
  bool hasField(const char* field) const { return t_.fieldIndex(QString::fromUtf8(field)) >= 0; }
  Value value(const char* field) const;
  // The field as stored (text fields with their trailing blanks).
  QString text(const char* field) const;
  // A marker occurs in the field, letter case counting.
  bool has(const char* field, std::initializer_list<const char*> markers) const;
  bool empty(const char* field) const;
  // The numeric value: a number as it is, a text through val().
  Decimal num(const char* field) const;
  // Fields of the row of `alias` related to this one; empty values when there is none.
  bool relExists(const char* alias) const;
  Value rel(const char* alias, const char* field) const;
  QString relText(const char* alias, const char* field) const;
  bool relEmpty(const char* alias, const char* field) const;
  Decimal relNum(const char* alias, const char* field) const;

 private:
  const DbfTable& t_;
  const DbfRecord& r_;
  const Context* ctx_;
};

// Characters `from` (1-based) .. on of a text, `count` of them.
QString mid(const QString& s, int from, int count = -1);
// A text of the shared state, empty when it was never set.
QString stateText(const QString& name);

}  // namespace orve::shell::rules

namespace orve::shell {
// The upper-cased control source of a column: the alias, a point and the field, or a computed
// column's own source.
QString columnSource(const ui::BrowseColumn& c, const QString& alias);
// palitRule with the relations of `ctx`.
ui::ColourRule palitRuleIn(const QString& name, const DbfTable& table, std::shared_ptr<rules::Context> ctx);
// The cell rule of the column showing TSP4.PRD (debit) or TSP4.PRK (credit).
ui::ColourRule tsp4CellRule(const DbfTable& table, std::shared_ptr<rules::Context> ctx, bool credit, bool q44Open);
// The cell rules of `rees0`, column by column.
ui::ColourRule rees0Rule(const ui::BrowseModel& model, const QString& alias, std::shared_ptr<rules::Context> ctx);
// Total rows grey (when the table has `IT_STR`) and, under correction, the row whose `pole`
// equals `polerzap` cyan; empty when neither applies.
ui::ColourRule klassifRule(const DbfTable& table, bool underCorrection);
// A row of `fsp` whose amount differs from its row of the report `q50`.
bool fspDiffers(const rules::Row& r);
}  // namespace orve::shell
