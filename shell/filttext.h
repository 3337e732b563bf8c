// The column filter `filttext` ("Поиск по фильтру ") and the older search window `poisk`.
//
// `filttext` filters again at every change of its value, position or sign, joining its clause
// to the filter of its opening (`rfilst`); the value is always a literal. The logic is the
// class Filttext, which a test drives without the window; FilttextForm() shows it.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "shell/browsekit.h"

namespace orve::shell {

// The clause of a typed value for one column of `table`, as the filter form builds it.
// `column` is the field name (an alias prefix is dropped), `position` the spinner (0 anywhere),
// `sign` one of ">", "<", "=", "#" for numeric columns. nullopt for an empty value.
struct TypedFilter {
  TableFilter filter;
  bool replaces = false;  // the row-number search of the report browses: `rfilst` not joined
};
std::optional<TypedFilter> filttextClause(const DbfTable& table, const QString& column, const QString& value, int position,
                                          const QString& sign, const QString& browseName);

// Whether the browse is one of the lower budgets' report browses with the row number `u`.
bool rowNumberBrowse(const QString& browseName, const QString& tablePath);

// What the filter form filters: an armed browse of the kit, or a form's own grid over a
// ui::BrowseModel (the statement editor's main grid), which keeps a base filter of its own.
class FilterTarget {
 public:
  virtual ~FilterTarget() = default;
  virtual DbfTable& table() const = 0;
  virtual ui::BrowseModel& model() const = 0;
  virtual const TableFilter& filter() const = 0;
  // As Browse::setFilter: false (and no filter) when the filter cannot be applied.
  virtual bool setFilter(const TableFilter& f) = 0;
  virtual QWidget* window() const = 0;
};

class Filttext {
 public:
  // Opens over the current browse with `rfilv`, `rfilst`; `rfilz` becomes 0.
  explicit Filttext(Browse& b);
  explicit Filttext(FilterTarget& t);
  bool numeric() const { return numeric_; }
  void setValue(const QString& v);
  void setPosition(int p);
  void setSign(const QString& s);
  QString value() const { return value_; }
  // Command1 (or Enter): keeps the filter (`usfilt` when the value is empty) and closes.
  void command1();
  // Esc or the close box: the filter of the opening returns.
  void escape();
  bool closed() const { return closed_; }

 private:
  friend class FilttextForm;
  void open();
  void refilter();
  void close();
  std::unique_ptr<FilterTarget> own_;
  FilterTarget& b_;
  QString column_;
  bool numeric_ = false;
  TableFilter opening_;
  QString value_;
  int position_ = 0;
  QString sign_ = QStringLiteral("=");
  bool closed_ = false;
};

// The window of the filter form over the current browse (Edit1, edit2, Combo1, Command1).
class FilttextForm : public QDialog {
  Q_OBJECT
 public:
  explicit FilttextForm(Browse& b, QWidget* parent = nullptr);
  explicit FilttextForm(FilterTarget& t, QWidget* parent = nullptr);
  Filttext& logic() { return logic_; }

 protected:
  void reject() override;

 private:
  void build(FilterTarget& t);
  Filttext logic_;
};

// Opens the filter form modally for `rfilv` (the caller has set it, and `rfilst`).
void openFilttext(Browse& b);
void openFilttext(FilterTarget& t);

// poisk: asks for a text and a position and sets the substring clause of the column (`rv`,
// else the current field), replacing an earlier clause of this column; an empty text removes
// every filter. Returns false when the window did not open (no column, an organisation column
// outside its browses, a column of another type).
bool poisk();
// The clause of poisk for a column of `table`: the trimmed text occurs in the column's text
// (position 0) or first occurs at `position`. nullopt for a column of another type.
std::optional<FilterClause> poiskClause(const DbfTable& table, const QString& column, const QString& text, int position);
// Whether poisk searches this organisation column in this browse (true for any other column).
bool poiskSearches(const QString& column);

}  // namespace orve::shell
