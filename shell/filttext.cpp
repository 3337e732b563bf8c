// The column filter form and the search window.
#include "shell/filttext.h"

#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "platform/core/paths.h"
#include "platform/engine/cursor.h"
#include "platform/expr/format.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/brwkeys.h"
#include "shell/state.h"

namespace orve::shell {

namespace {

// Y and B count as numbers as well, since in Visual FoxPro tables they are the currency and double
// types. A type missing here is handled as a date or as text by the callers.
bool isNumeric(char t) { return t == 'N' || t == 'F' || t == 'I' || t == 'Y' || t == 'B'; }
bool isDate(char t) { return t == 'D' || t == 'T'; }

// Takes what follows the last dot, so "q45.kas" gives "kas", and a name without a dot comes back
// whole.
QString bareName(const QString& column) { return column.section(u'.', -1).trimmed(); }

// The numeric reading of a typed text: its leading number, 0 when it has none.
Decimal leadingNumber(const QString& typed) {
  QString t = typed.trimmed();
  // A decimal comma is read like a point, so "-12,5abc" is cut to "-12.5". Reading stops at the
  // first other character, so "1 250" gives 1.
  t.replace(u',', u'.');
  int i = 0;
  if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) ++i;
  int digitsStart = i;
  while (i < t.size() && t[i].isDigit()) ++i;
  if (i < t.size() && t[i] == u'.') {
    ++i;
    while (i < t.size() && t[i].isDigit()) ++i;
  }
  QString num = t.left(i);
  // A number still being typed, such as "12.", loses its trailing point before it is parsed.
  if (num.endsWith(u'.')) num.chop(1);
  if (i == digitsStart && !num.contains(u'.')) return Decimal();
  return Decimal::parse(num).value_or(Decimal());
}

// Values that are neither number nor text count as 0, so the row tests built on this need no type
// check of their own.
Decimal numberOf(const Value& v) {
  if (v.isNumber()) return v.number();
  if (v.isText()) return leadingNumber(v.text());
  return Decimal();
}

bool compare(const Decimal& x, const QString& sign, const Decimal& n) {
  if (sign == u">") return x > n;
  if (sign == u"<") return x < n;
  if (sign == u"#") return !(x == n);
  // Equality is also the fallback for a sign that is not one of the three above.
  return x == n;
}

QString dateText(const Value& v) {
  QDate d = v.isDate() ? v.date() : v.dateTime().date();
  // An empty date keeps its slashes, so searching for "/" anywhere in a date also finds rows
  // without one.
  return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("  /  /    ");
}

QString quoted(const QString& s) { return QStringLiteral("«") + s + QStringLiteral("»"); }

// The text of a field of a classifier row found by the counterparty's account of the row
// (`nrs` + `nomb`, the key of the organisations' accounts).
std::function<QString(const DbfRecord&)> relatedText(const DbfTable& table, const QString& classifier, const QString& field) {
  // Shared ownership, because the returned function outlives this call and may be copied together
  // with its filter clause.
  auto map = std::make_shared<QHash<QString, QString>>();
  // Holds the classifier only when it had to be opened here, and closes it on return. Lookups then
  // work from the map, so changes made to the classifier after this call are not seen.
  std::unique_ptr<DbfTable> own;
  DbfTable* src = nullptr;
  if (engine::Cursor* c = WorkAreas::session().find(classifier)) {
    src = &c->table();
  } else if (!puth.get().trimmed().isEmpty()) {
    QString path = paths::resolve(puth.get().trimmed() + classifier + QStringLiteral(".dbf"));
    if (QFileInfo::exists(path)) {
      own = DbfTable::open(path, OpenMode::Shared);
      src = own.get();
    }
  }
  if (src) {
    int n = src->fieldIndex(QStringLiteral("nrs")), b = src->fieldIndex(QStringLiteral("nomb")), f = src->fieldIndex(field);
    if (n >= 0 && b >= 0 && f >= 0)
      src->scan([&](const DbfRecord& r) {
        // The separator keeps the pairs "12", "3" and "1", "23" apart. When two live rows share a
        // key, the later one in scan order wins.
        if (!r.deleted()) map->insert(r.text(n).trimmed() + u'|' + r.text(b).trimmed(), r.text(f));
        return true;
      });
  }
  int n = table.fieldIndex(QStringLiteral("nrs")), b = table.fieldIndex(QStringLiteral("nomb"));
  return [map, n, b](const DbfRecord& r) {
    // Without the key fields each row yields empty text, as it does when the classifier or the
    // account is not found. Such rows match an EMPTY search but no ordinary text.
    if (n < 0 || b < 0) return QString();
    return map->value(r.text(n).trimmed() + u'|' + r.text(b).trimmed());
  };
}

// The text searched for a text column: the field, or the source field of a computed name column.
std::function<QString(const DbfRecord&)> textSource(const DbfTable& table, const QString& name) {
  QString upper = name.toUpper();
  if (upper == u"ORG123") return relatedText(table, QStringLiteral("bsporg1"), QStringLiteral("korg"));
  if (upper == u"MORG") return relatedText(table, QStringLiteral("bsporg2"), QStringLiteral("org"));
  QString field = upper == u"RIM" ? QStringLiteral("im") : name;
  int fi = table.fieldIndex(field);
  if (fi < 0) throw Error(QStringLiteral("Нет поля %1").arg(field), table.path());
  // The index is resolved once and captured, so the function is valid only for rows of a table
  // with this same structure.
  return [fi](const DbfRecord& r) { return r.get(fi).text(); };
}

}  // namespace

bool rowNumberBrowse(const QString& browseName, const QString& tablePath) {
  QString n = browseName.trimmed().toLower();
  // The marker is looked for in the whole path, folders included, and in either letter case.
  return n == u"otra" || n == u"fot" || tablePath.toUpper().contains(QLatin1String("TSP428"));
}

std::optional<TypedFilter> filttextClause(const DbfTable& table, const QString& column, const QString& value, int position,
                                          const QString& sign, const QString& browseName) {
  // No value means "add nothing", which leaves the opening filter in force. That differs from a
  // TypedFilter without clauses, which refilter takes as an order to drop all filtering.
  if (value.isEmpty()) return std::nullopt;
  const QString name = bareName(column);
  const QString upper = name.toUpper();
  const int fi = table.fieldIndex(name);
  const char type = fi >= 0 ? table.field(fi).type : 'C';
  TypedFilter out;
  FilterClause c;
  c.column = upper;
  if (fi < 0 && upper != u"ORG123" && upper != u"RIM") {
    // A column the table lacks: the filter cannot be applied.
    QString path = table.path();
    c.text = upper + QStringLiteral(" = ") + quoted(value);
    // Building the clause succeeds and the error is thrown only when a row is tested, so it comes
    // out of the code that applies the filter and not out of this call.
    c.test = [name, path](const DbfRecord&) -> bool { throw Error(QStringLiteral("Нет поля %1").arg(name), path); };
    out.filter.clauses.push_back(c);
    return out;
  }
  if (isNumeric(type)) {
    // Text without a leading number reads as 0, so typing "abc" with "=" selects the rows holding
    // zero.
    const Decimal n = leadingNumber(value);
    c.text = upper + u' ' + sign + u' ' + n.toString();
    if (rowNumberBrowse(browseName, table.path())) {
      const int u = table.fieldIndex(QStringLiteral("u"));
      if (upper == u"U" && sign == u"=") {
        // The row number and every itog field in which some row holds it as its integer part.
        std::vector<int> itogs;
        for (int k = 1; k <= 15; ++k) {
          int f = table.fieldIndex(QStringLiteral("itog%1").arg(k));
          if (f < 0) continue;
          bool holds = false;
          const_cast<DbfTable&>(table).scan([&](const DbfRecord& r) {
            if (!r.deleted() && numberOf(r.get(f)).abs().truncated() == n) holds = true;
            // Returning false ends the scan at the first row that holds the number, so a full pass
            // is needed only for fields where it does not occur.
            return !holds;
          });
          if (holds) itogs.push_back(f);
        }
        // For 7, a row passes if its `u` is 7 or if a listed itog field holds, say, 7.45 or -7.20,
        // because the sign and the fraction are dropped. A typed 7.5 can match only `u`. The list
        // of fields is fixed when the clause is built.
        c.test = [u, itogs, n](const DbfRecord& r) {
          if (u >= 0 && numberOf(r.get(u)) == n) return true;
          for (int f : itogs)
            if (numberOf(r.get(f)).abs().truncated() == n) return true;
          return false;
        };
        // Tells refilter to use this filter alone instead of joining it to the opening one.
        out.replaces = true;
        out.filter.clauses.push_back(c);
        return out;
      }
      if (upper.contains(QLatin1String("ZAP")) || upper.contains(QLatin1String("ITOG"))) {
        // Either side is enough: with ">" and 5, a row with `u` = 8 stays even if the column holds
        // 2. Under "#" a row drops out only when both equal the number.
        c.test = [u, fi, sign, n](const DbfRecord& r) {
          return (u >= 0 && compare(numberOf(r.get(u)), sign, n)) || compare(numberOf(r.get(fi)), sign, n);
        };
        out.filter.clauses.push_back(c);
        return out;
      }
    }
    c.test = [fi, sign, n](const DbfRecord& r) { return compare(numberOf(r.get(fi)), sign, n); };
  } else if (isDate(type)) {
    c.text = QStringLiteral("DTOC(%1) $ ").arg(upper) + quoted(value);
    c.test = [fi, value, position](const DbfRecord& r) {
      QString d = dateText(r.get(fi));
      // A positive position of whatever size ties the text to the start of the date. With 0,
      // "03/2024" finds all days of that March.
      return position > 0 ? d.startsWith(value) : d.contains(value);
    };
  } else {
    auto source = textSource(table, name);
    // Two typed quotes stand for a search of empty fields, because a really empty value already
    // means that nothing is to be added.
    if (value == u"''" || value == u"\"\"") {
      c.text = QStringLiteral("EMPTY(%1)").arg(upper);
      c.test = [source](const DbfRecord& r) { return source(r).trimmed().isEmpty(); };
    } else {
      const QString v = value.trimmed();
      c.text = quoted(v) + QStringLiteral(" $ ") + upper + (position > 0 ? QStringLiteral(" с позиции %1").arg(position) : QString());
      c.test = [source, v, position](const DbfRecord& r) {
        QString t = source(r);
        if (position <= 0) return t.contains(v);
        // Positions count from 1: at 3, "ABCDE" is compared from "CDE". A text shorter than the
        // position becomes a single space, which the trimmed search text cannot begin with unless
        // it is itself empty.
        QString from = t.size() < position ? QStringLiteral(" ") : t.mid(position - 1);
        return from.startsWith(v);
      };
    }
  }
  out.filter.clauses.push_back(c);
  return out;
}

// ---- the filter form ----

namespace {

// The kit's browse as the filter form's target.
class BrowseTarget : public FilterTarget {
 public:
  // Borrows the browse, which must outlive this wrapper.
  explicit BrowseTarget(Browse& b) : b_(b) {}
  DbfTable& table() const override { return b_.table(); }
  ui::BrowseModel& model() const override { return b_.model(); }
  const TableFilter& filter() const override { return b_.filter(); }
  bool setFilter(const TableFilter& f) override { return b_.setFilter(f); }
  QWidget* window() const override { return b_.window(); }

 private:
  Browse& b_;
};

}  // namespace

// `b_` is bound to the object `own_` holds, so `own_` must stay declared before `b_` in the class.
// Members are initialised in declaration order, whatever the order written here.
Filttext::Filttext(Browse& b) : own_(std::make_unique<BrowseTarget>(b)), b_(*own_) { open(); }

Filttext::Filttext(FilterTarget& b) : b_(b) { open(); }

void Filttext::open() {
  column_ = rfilv.get().trimmed();
  int fi = b_.table().fieldIndex(bareName(column_));
  numeric_ = fi >= 0 && isNumeric(b_.table().field(fi).type);
  // Parsed once from the stored text and kept as the base to which refilter adds what is typed.
  opening_ = filterOfText(rfilst.get(), b_.table());
  rfilz = 0;
}

void Filttext::setValue(const QString& v) {
  value_ = v;
  refilter();
}
void Filttext::setPosition(int p) {
  position_ = p;
  refilter();
}
void Filttext::setSign(const QString& s) {
  sign_ = s;
  refilter();
}

void Filttext::refilter() {
  // Changes arriving after the form's work is finished must not filter the browse again.
  if (closed_) return;
  rfil = value_;
  rfil1 = position_;
  std::optional<TypedFilter> typed;
  try {
    typed = filttextClause(b_.table(), column_, value_, position_, sign_, mgrbrw.get());
  } catch (const Error&) {
    typed = TypedFilter{};  // the column cannot be searched: no filter
  }
  // Starts from the opening filter each time and not from the browse's current one. Otherwise
  // typing "1" and then "12" would leave both clauses in force.
  TableFilter f = opening_;
  if (typed) {
    if (typed->replaces) f = typed->filter;
    else
      for (auto& c : typed->filter.clauses) f.clauses.push_back(c);
    // An empty filter comes from the handler above and clears the opening clauses too.
    if (typed->filter.empty()) f = {};
  }
  b_.setFilter(f);
  rfilz = static_cast<int>(b_.model().recnoAt(0));
}

void Filttext::command1() {
  if (closed_) return;
  // With nothing typed, the filter is rebuilt from `usfilt` and not from the opening text.
  if (value_.isEmpty()) b_.setFilter(TableFilter::condition(usfilt.get(), b_.table()));
  // Has to come before close(), which returns the browse to the text in `rfilst` whenever the
  // browse's filter differs from it.
  keepFilter(b_.filter());
  close();
}

void Filttext::escape() { close(); }

void Filttext::close() {
  if (closed_) return;
  closed_ = true;
  // Comparing the texts first spares the browse a second filtering when the stored filter is
  // already in force.
  if (b_.filter().text() != rfilst.get()) b_.setFilter(filterOfText(rfilst.get(), b_.table()));
}

// Passes the wrapper owned by `logic_`, because the double-click handler keeps the target's
// address for as long as the form lives.
FilttextForm::FilttextForm(Browse& b, QWidget* parent) : QDialog(parent), logic_(b) { build(logic_.b_); }

FilttextForm::FilttextForm(FilterTarget& t, QWidget* parent) : QDialog(parent), logic_(t) { build(t); }

void FilttextForm::build(FilterTarget& b) {
  setObjectName(QStringLiteral("filttext"));
  setWindowTitle(QStringLiteral("Поиск по фильтру "));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* lay = new QGridLayout(this);
  auto* edit1 = new QLineEdit(this);
  edit1->setObjectName(QStringLiteral("Edit1"));
  edit1->setToolTip(QStringLiteral("Значение фильтра. ДвЩелМыши -отменить фильтр."));
  edit1->setMinimumWidth(260);
  auto* edit2 = new QSpinBox(this);
  edit2->setObjectName(QStringLiteral("edit2"));
  edit2->setRange(0, 999);
  edit2->setToolTip(QStringLiteral("Номер позиции поиска"));
  auto* combo = new QComboBox(this);
  combo->setObjectName(QStringLiteral("Combo1"));
  combo->addItems({QStringLiteral(">"), QStringLiteral("<"), QStringLiteral("="), QStringLiteral("#")});
  // Set before the signals are connected, so this choice starts no filtering.
  combo->setCurrentIndex(2);
  combo->setToolTip(QStringLiteral("Знаки: = > < # для числа"));
  auto* command1 = new QPushButton(QStringLiteral("Установить фильтр"), this);
  command1->setObjectName(QStringLiteral("Command1"));
  command1->setToolTip(QStringLiteral("Выход с сохранением фильтра"));
  command1->setDefault(true);
  // The column's heading as the browse shows it.
  QString heading = rfilv.get().trimmed();
  int column = b.model().columnOfField(bareName(heading));
  // The raw name from `rfilv` stays as the heading when the browse has no such column.
  if (column >= 0) heading = b.model().headerOf(column);
  lay->addWidget(new QLabel(heading, this), 0, 0, 1, 3);
  // What the spinner and the signs mean, over them.
  auto* positionLabel = new QLabel(QStringLiteral("Позиция"), this);
  auto* signLabel = new QLabel(QStringLiteral("Знак"), this);
  positionLabel->setBuddy(edit2);
  signLabel->setBuddy(combo);
  lay->addWidget(positionLabel, 1, 1);
  lay->addWidget(signLabel, 1, 2);
  lay->addWidget(edit1, 2, 0);
  lay->addWidget(edit2, 2, 1);
  lay->addWidget(combo, 2, 2);
  lay->addWidget(command1, 3, 0, 1, 3);
  // Only one pair is shown: the sign for numeric columns, the position for dates and text.
  edit2->setVisible(!logic_.numeric());
  combo->setVisible(logic_.numeric());
  positionLabel->setVisible(!logic_.numeric());
  signLabel->setVisible(logic_.numeric());
  connect(edit1, &QLineEdit::textChanged, this, [this](const QString& t) { logic_.setValue(t); });
  connect(edit2, &QSpinBox::valueChanged, this, [this](int p) { logic_.setPosition(p); });
  connect(combo, &QComboBox::currentTextChanged, this, [this](const QString& s) { logic_.setSign(s); });
  connect(command1, &QPushButton::clicked, this, [this] {
    logic_.command1();
    accept();
  });
  // A double click in the value empties it and removes every filter of the table.
  struct DoubleClick : QObject {
    FilttextForm* form;
    FilterTarget* browse;
    DoubleClick(FilttextForm* f, FilterTarget* b) : QObject(f), form(f), browse(b) {}
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::MouseButtonDblClick) {
        // Clearing comes first because it fires textChanged, and the refilter that follows applies
        // the opening filter. Only after that can the empty filter set below remain in force.
        static_cast<QLineEdit*>(o)->clear();
        keepFilter({});
        browse->setFilter({});
        // Swallows the event, so the line edit does not go on to select a word.
        return true;
      }
      return false;
    }
  };
  // The handler is a child of the form and is destroyed with it. It casts its object to QLineEdit,
  // so it may be installed only on such a widget.
  edit1->installEventFilter(new DoubleClick(this, &b));
}

// Qt routes both Esc and the window's close button here, so either way out restores the stored
// filter.
void FilttextForm::reject() {
  logic_.escape();
  QDialog::reject();
}

void openFilttext(Browse& b) {
  // A local wrapper is enough because the call below is modal and returns only after the form is
  // finished.
  BrowseTarget t(b);
  openFilttext(t);
}

void openFilttext(FilterTarget& t) {
  if (rfilv.get().trimmed().isEmpty()) return;
  FilttextForm f(t, t.window());
  f.exec();
  // A final guard for a form that ended without closing its logic, so typed clauses do not linger
  // on the browse.
  if (!f.logic().closed()) f.logic().escape();
}

// ---- poisk ----

bool poiskSearches(const QString& column) {
  static const QStringList orgs{QStringLiteral("KORG"), QStringLiteral("ORG"), QStringLiteral("ORG123"), QStringLiteral("BORG"),
                                QStringLiteral("MORG")};
  QString upper = bareName(column).toUpper();
  // The checks below concern only the other organisation columns, which can be searched just in
  // certain tables and forms.
  if (!orgs.contains(upper) || upper == u"MORG") return true;
  QString b = basa.get().trimmed().toUpper();
  static const QStringList tables{QStringLiteral("BSPORG"), QStringLiteral("BSPORG1"), QStringLiteral("BSPORG2"),
                                  QStringLiteral("BSPORG3"), QStringLiteral("DOGOV.DBF")};
  if (tables.contains(b)) return true;
  // Drops the folder and the last extension, so a stored form path compares by its bare name.
  QString form = QFileInfo(rbasa.get().trimmed()).completeBaseName().toLower();
  if (form == u"vkass1" && b == u"Q04.DBF") return true;
  return form == u"vkass" || form == u"vkass20";
}

std::optional<FilterClause> poiskClause(const DbfTable& table, const QString& column, const QString& text, int position) {
  const QString name = bareName(column);
  const QString upper = name.toUpper();
  std::function<QString(const DbfRecord&)> source;
  int fi = table.fieldIndex(name);
  if (upper == u"MORG" && fi < 0) {
    source = relatedText(table, QStringLiteral("bsporg2"), QStringLiteral("org"));
  } else {
    // An empty result means "not searchable", which poisk relies on to give up before asking the
    // user anything.
    if (fi < 0) return std::nullopt;
    char type = table.field(fi).type;
    if (isNumeric(type))
      source = [fi](const DbfRecord& r) { return expr::strOf(r.get(fi).number(), 10, 0); };
    else if (isDate(type))
      source = [fi](const DbfRecord& r) { return dateText(r.get(fi)); };
    else if (type == 'C' || type == 'M')
      source = [fi](const DbfRecord& r) { return r.get(fi).text(); };
    else
      return std::nullopt;
  }
  const QString v = text.trimmed();
  FilterClause c;
  c.column = upper;
  c.text = position > 0 ? QStringLiteral("AT(%1, %2) = %3").arg(quoted(v), upper).arg(position) : quoted(v) + QStringLiteral(" $ ") + upper;
  c.test = [source, v, position](const DbfRecord& r) {
    QString t = source(r);
    if (position <= 0) return t.contains(v);
    // Only the first occurrence counts. In "ABAB", "AB" is found at position 1 but not at 3,
    // unlike in filttextClause, which compares from the position itself.
    return t.indexOf(v) == position - 1;
  };
  return c;
}

namespace {

// The right mouse button after the search: the processing date of a payment order, else the
// pop-up of the kit's commands.
void rebindRightMouse(Browse& b) {
  if (QFileInfo(b.table().path()).fileName().toUpper().contains(QLatin1String("TPLAT"))) {
    b.window()->setOnRightClick([](ui::BrowseWindow& w, int row) {
      // The browse is looked up at each click instead of being captured, so the handler holds no
      // reference to the `b` of this call.
      Browse* br = browseOf(&w);
      if (!br) return;
      DbfTable& t = br->table();
      int f = t.fieldIndex(QStringLiteral("dpro"));
      uint32_t recno = br->model().recnoAt(row);
      if (f < 0 || recno == 0) return;
      DbfRecord r = t.read(recno);
      QDate d = r.get(f).date();
      // An empty date takes `rdv` and a date equal to `rdv` is emptied, so a second click undoes
      // the first. Any other date is left alone and nothing is written.
      if (!d.isValid())
        r.set(f, Value(rdv.get()));
      else if (d == rdv.get())
        r.set(f, Value::emptyDate());
      else
        return;
      t.write(r);
      // Follows the write so that the browse reads the changed row again.
      br->model().invalidate();
    });
  } else {
    b.window()->setOnRightClick([](ui::BrowseWindow&, int) { menvsp(QStringLiteral("menvs")); });
  }
}

}  // namespace

bool poisk() {
  Browse* b = currentBrowse();
  if (!b) return false;
  QString column = rv.get().trimmed().isEmpty() ? b->currentField() : rv.get().trimmed();
  // The requested column serves one search only; the next one falls back to the field under the
  // cursor.
  rv = QString();
  if (column.isEmpty() || !poiskSearches(column)) return false;
  // A trial clause checks that the column can be searched before any question is put to the user.
  if (!poiskClause(b->table(), column, QStringLiteral("x"), 0)) return false;
  const QString title = QStringLiteral("Фильтр для поиска информации. Пусто -по всем. Продолжить-Enter.");
  std::optional<QString> typed =
      ui::interaction().input(QStringLiteral("Для отказа от фильтра при просмотре нажмите Alt-F3."), title);
  if (typed) {
    if (!typed->trimmed().isEmpty()) {
      std::optional<QString> pos =
          ui::interaction().input(QStringLiteral("Задайте номер позиции для поиска.0 -по всему тексту."), title, QStringLiteral("0"));
      // A cancelled or non-numeric answer becomes 0, a search of the whole text.
      int position = pos ? pos->trimmed().toInt() : 0;
      std::optional<FilterClause> c = poiskClause(b->table(), column, *typed, position);
      // A new search replaces the earlier clause of the same column and keeps those of other
      // columns. If the browse refuses the result, all filtering is dropped.
      if (c && !b->setFilter(b->filter().replaced(c->column, *c))) b->setFilter({});
      b->goTop();
    } else {
      bool had = !b->filter().empty();
      // Read before the filter is removed, so the cursor can return to the same record in the full
      // table.
      uint32_t at = b->currentRecno();
      b->setFilter({});
      if (had && at) b->goRecno(at);
    }
  }
  // Runs after a cancelled question too, so the right button is rebound whenever the column was
  // searchable.
  rebindRightMouse(*b);
  return true;
}

}  // namespace orve::shell
