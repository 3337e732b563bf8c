// The classifier checks of imported rows (checks.h).
#include "import/checks.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <map>
#include <set>

#include "import/fields.h"
#include "import/layouts.h"
#include "import/registers.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/dbf/journal.h"
#include "platform/expr/expr.h"
#include "platform/ui/interaction.h"
#include "refdata/klassif.h"
#include "shell/roles.h"
#include "shell/rowresolver.h"
#include "shell/state.h"

namespace orve::import {

namespace {

const QString kStop = QStringLiteral("Прерывание");

// Codes in the system's text order.
struct TextLess {
  bool operator()(const QString& a, const QString& b) const { return compareText(a, b) < 0; }
};
using Codes = std::set<QString, TextLess>;

QString valueText(const Value& v) {
  if (v.isNumber()) return v.number().toString();
  return v.text();
}

// The trimmed value of `expression` over every row of `t` (rows marked deleted only when
// `deleted`), each with its record.
void eachCode(DbfTable& t, const QString& alias, const QString& expression, bool deleted,
              const std::function<void(const DbfRecord&, const QString&)>& f) {
  const std::shared_ptr<const expr::Node> node = expr::compile(expression);
  shell::RowResolver row(t, alias);
  t.scan([&](const DbfRecord& r) {
    if (r.deleted() && !deleted) return true;
    row.setRecord(&r);
    f(r, valueText(expr::evaluate(*node, row)).trimmed());
    return true;
  });
}

// The values of the classifier expression over the classifier's rows not marked deleted.
std::set<QString> held(DbfTable& classifier, const QString& alias, const QString& expression) {
  std::set<QString> out;
  eachCode(classifier, alias, expression, false, [&](const DbfRecord&, const QString& code) { out.insert(code); });
  return out;
}

QString joined(const Codes& codes) {
  QStringList out;
  for (const QString& c : codes) out << c;
  return out.join(QLatin1Char(','));
}

QString missingText(const QString& caption, const Codes& codes) {
  return QStringLiteral("В классификаторе ") + caption + QLatin1Char('\n') + QStringLiteral("отсутствуют коды ") + joined(codes) +
         QLatin1Char('\n');
}

bool yes(const QString& text, const QString& title) {
  ui::Question q;
  q.text = text;
  q.title = title;
  q.buttons = ui::Buttons::YesNo;
  q.preselected = ui::Answer::No;
  q.icon = ui::Icon::Question;
  return ui::interaction().ask(q) == ui::Answer::Yes;
}

// The classifier's table in the database folder; a missing one is an error of the check (every
// code would otherwise count as missing).
QString existingClassifier(const QString& classifier) {
  const QString path = databaseTable(classifier.trimmed().toLower() + QStringLiteral(".dbf"));
  if (!QFileInfo::exists(path)) throw Error(QStringLiteral("Нет таблицы %1 в базе данных").arg(classifier.trimmed()), path);
  return path;
}

// One entry of a field list: the name it is appended under and its expression.
struct Item {
  QString name;
  std::shared_ptr<const expr::Node> node;
};

// "nd,nk,'3' AS prd": split at the commas outside brackets and quotes.
std::vector<Item> fieldItems(const QString& list) {
  QStringList parts;
  QString part;
  int depth = 0;
  QChar quote;
  for (const QChar c : list) {
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      quote = c;
    } else if (c == QLatin1Char('[')) {
      quote = QLatin1Char(']');
    } else if (c == QLatin1Char('(')) {
      ++depth;
    } else if (c == QLatin1Char(')')) {
      --depth;
    } else if (c == QLatin1Char(',') && depth == 0) {
      parts << part;
      part.clear();
      continue;
    }
    part += c;
  }
  parts << part;
  static const QRegularExpression named(QStringLiteral("^(.*\\S)\\s+as\\s+([A-Za-z_][A-Za-z0-9_]*)$"),
                                        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression bare(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  std::vector<Item> out;
  for (const QString& p : parts) {
    const QString item = p.trimmed();
    if (item.isEmpty()) continue;
    const QRegularExpressionMatch m = named.match(item);
    if (m.hasMatch()) {
      out.push_back({m.captured(2).toLower(), expr::compile(m.captured(1))});
    } else if (bare.match(item).hasMatch()) {
      out.push_back({item.toLower(), expr::compile(item)});
    } else {
      throw Error(QStringLiteral("Поле без имени в списке полей: ") + item);
    }
  }
  return out;
}

// A candidate of the adding check: the field-list values of the last row of its code.
using Values = std::map<QString, Value>;

QString trimmedOf(const Values& v, const char* name) {
  const auto it = v.find(QString::fromLatin1(name));
  return it == v.end() ? QString() : valueText(it->second).trimmed();
}

void put(DbfRecord& r, const DbfTable& t, const QString& name, const Value& v) {
  const int at = t.fieldIndex(name);
  if (at < 0) return;
  const DbfField& f = t.field(at);
  if (f.type == 'C') {
    r.set(at, valueText(v).left(f.width));
  } else if (f.type == 'N' || f.type == 'F') {
    r.set(at, v.isNumber() ? v : Value(Decimal::parse(valueText(v).trimmed()).value_or(Decimal())));
  } else {
    r.set(at, v);
  }
}

}  // namespace

bool proverka(const QString& tablePath, const QString& rowExpression, const QString& classifierExpression,
              const QString& classifier, const QString& caption) {
  try {
    auto rows = DbfTable::open(tablePath, OpenMode::Shared);
    Codes codes;
    eachCode(*rows, QStringLiteral("q33"), rowExpression, false, [&](const DbfRecord&, const QString& code) {
      if (!code.isEmpty()) codes.insert(code);
    });
    if (codes.empty()) return true;
    std::set<QString> known;
    {
      auto c = DbfTable::open(existingClassifier(classifier), OpenMode::Shared);
      known = held(*c, classifier.trimmed().toLower(), classifierExpression);
    }
    Codes missing;
    for (const QString& code : codes)
      if (!known.count(code)) missing.insert(code);
    if (missing.empty()) return true;
    if (!yes(missingText(caption, missing) + QStringLiteral("Суммы записаны не будут."), QStringLiteral("Продолжить?")))
      return false;
    // Only rows whose code is one of the missing codes: a code that merely occurs inside the
    // list's text (21 or 11 beside 211) is held by the classifier and keeps its sum.
    std::set<uint32_t> excluded;
    eachCode(*rows, QStringLiteral("q33"), rowExpression, false, [&](const DbfRecord& r, const QString& code) {
      if (missing.count(code)) excluded.insert(r.recno());
    });
    // The work table is this workstation's own: written aside with the marks and swapped in
    // (one pass, where marking rows here and there would journal each on its own).
    const std::vector<DbfField> fields = rows->fields();
    replaceWhole(tablePath, aside(tablePath), fields, [&](DbfTable& out) {
      std::vector<DbfRecord> copied;
      rows->scan([&](const DbfRecord& r) {
        DbfRecord n = out.blank();
        for (int k = 0; k < rows->fieldCount(); ++k) n.set(k, r.get(k));
        n.setDeleted(r.deleted() || excluded.count(r.recno()));
        copied.push_back(std::move(n));
        return true;
      });
      if (!copied.empty()) out.append(copied);
    });
    return true;
  } catch (const Error& e) {
    ui::interaction().message(e.text(), kStop);
    return false;
  }
}

bool dobavl(const QString& tablePath, const QString& rowExpression, const QString& fieldList, const QString& classifierExpression,
            const QString& classifier, const QString& caption, const QDateTime& at) {
  try {
    const QString alias = classifier.trimmed().toLower();
    const std::vector<Item> items = fieldItems(fieldList);
    std::map<QString, Values, TextLess> candidates;
    {
      auto rows = DbfTable::open(tablePath, OpenMode::Shared);
      shell::RowResolver row(*rows, QStringLiteral("q33"));
      eachCode(*rows, QStringLiteral("q33"), rowExpression, false, [&](const DbfRecord& r, const QString& code) {
        if (code.isEmpty() || code.contains(QStringLiteral("***"))) return;
        row.setRecord(&r);
        Values v;
        for (const Item& i : items) v[i.name] = expr::evaluate(*i.node, row);
        candidates[code] = v;  // the last row of the code counts
      });
    }
    if (candidates.empty()) return true;
    auto c = DbfTable::open(existingClassifier(classifier), OpenMode::Shared);
    {
      const std::set<QString> known = held(*c, alias, classifierExpression);
      for (auto it = candidates.begin(); it != candidates.end();)
        it = known.count(it->first) ? candidates.erase(it) : std::next(it);
    }
    if (alias == QStringLiteral("tsp4")) {
      // Kinds of a correspondence of the same accounts; a candidate that has kinds is not asked about.
      std::map<std::pair<QString, QString>, std::pair<QString, QString>> kinds;
      const int nd = fieldOf(*c, "nd"), nk = fieldOf(*c, "nk"), prd = fieldOf(*c, "prd"), prk = fieldOf(*c, "prk");
      if (nd >= 0 && nk >= 0)
        c->scan([&](const DbfRecord& r) {
          if (!r.deleted())
            kinds.emplace(std::pair{r.text(nd).trimmed(), r.text(nk).trimmed()},
                          std::pair{textOf(r, prd).trimmed(), textOf(r, prk).trimmed()});
          return true;
        });
      for (auto it = candidates.begin(); it != candidates.end();) {
        Values& v = it->second;
        if (trimmedOf(v, "prd").isEmpty() && trimmedOf(v, "prk").isEmpty()) {
          const auto k = kinds.find({trimmedOf(v, "nd"), trimmedOf(v, "nk")});
          if (k != kinds.end()) {
            v[QStringLiteral("prd")] = k->second.first;
            v[QStringLiteral("prk")] = k->second.second;
          }
        }
        const bool noKinds = trimmedOf(v, "prd").isEmpty() && trimmedOf(v, "prk").isEmpty();
        it = noKinds ? std::next(it) : candidates.erase(it);
      }
    }
    if (candidates.empty()) return true;
    Codes codes;
    for (const auto& [code, v] : candidates) codes.insert(code);
    if (shell::roles::beginsObserver(shell::grparol.get())) {
      ui::interaction().message(missingText(caption, codes), kStop);
      return false;
    }
    if (!yes(missingText(caption, codes), QStringLiteral("Добавить и продолжить?"))) return false;
    const QString stamp = refdata::klientStamp(shell::machineUser(), at);
    underFileLock(*c, [&] {
      // Looked for again under the lock, rows marked deleted included: what another
      // workstation added meanwhile is not added twice, a deleted row is recalled.
      c->refresh();
      std::map<QString, std::vector<uint32_t>> deletedRows;
      std::set<QString> live;
      eachCode(*c, alias, classifierExpression, true, [&](const DbfRecord& r, const QString& code) {
        if (!candidates.count(code)) return;
        if (r.deleted())
          deletedRows[code].push_back(r.recno());
        else
          live.insert(code);
      });
      std::vector<DbfRecord> appended;
      for (const auto& [code, v] : candidates) {
        if (live.count(code)) continue;
        const auto d = deletedRows.find(code);
        if (d != deletedRows.end()) {
          for (const uint32_t n : d->second) c->setDeleted(n, false);
          continue;
        }
        DbfRecord r = c->blank();
        for (const auto& [name, value] : v) put(r, *c, name, value);
        put(r, *c, QStringLiteral("kod"), code);
        put(r, *c, QStringLiteral("klient"), stamp);
        appended.push_back(r);
      }
      if (!appended.empty()) c->append(appended);
    });
    return true;
  } catch (const Error& e) {
    ui::interaction().message(e.text(), kStop);
    return false;
  }
}

}  // namespace orve::import
