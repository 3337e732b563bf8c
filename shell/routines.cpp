#include "shell/routines.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <optional>

#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/expr/expr.h"
#include "platform/expr/format.h"
#include "platform/query/query.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/messages.h"
#include "shell/protbuch.h"
#include "shell/rowresolver.h"
#include "shell/state.h"

namespace orve::shell {
namespace {

// ---- voc_temp ----

// The empty value of the type the expression has over `resolver`; null when it cannot be told.
Value typedEmpty(const expr::Node* node, const expr::Resolver& resolver) {
  if (!node) return Value();
  try {
    const Value v = expr::evaluate(*node, resolver);
    switch (v.type()) {
      case ValueType::Logical: return Value(false);
      case ValueType::Number: return Value(0);
      case ValueType::Date: return Value::emptyDate();
      case ValueType::DateTime: return Value(QDateTime());
      case ValueType::Text: return Value(QString());
      default: return Value();
    }
  } catch (const Error&) {
    return Value();
  }
}

// The file a table name stands for, or empty.
QString locateTable(const QString& name) {
  QString file = name;
  if (!file.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive)) file += QStringLiteral(".dbf");
  const QString db = puth.get();
  QString real;
  if (paths::isAbsoluteStored(file) || db.isEmpty()) real = paths::resolve(file);
  else real = paths::resolveIn(paths::resolve(db), file);
  if (QFileInfo(real).isFile()) return real;
  if (db.isEmpty()) return QString();
  const QString inPlatpor = paths::isAbsoluteStored(file) ? paths::fileName(file) : file;
  real = paths::resolve(db + QStringLiteral("platpor\\") + inPlatpor);
  return QFileInfo(real).isFile() ? real : QString();
}

QString dropWhere(const QString& condition) {
  static const QRegularExpression kWhere(QStringLiteral("^wher(e)?\\b"), QRegularExpression::CaseInsensitiveOption);
  QString c = condition.trimmed();
  if (c.startsWith(QLatin1String("WHER"), Qt::CaseInsensitive)) c = c.remove(kWhere).trimmed();
  return c;
}

// ---- propis ----

const char* const kOnes[] = {"",        "один",       "два",        "три",         "четыре",
                             "пять",    "шесть",      "семь",       "восемь",      "девять",
                             "десять",  "одиннадцать", "двенадцать", "тринадцать", "четырнадцать",
                             "пятнадцать", "шестнадцать", "семнадцать", "восемнадцать", "девятнадцать"};
const char* const kTens[] = {"", "", "двадцать", "тридцать", "сорок", "пятьдесят", "шестьдесят",
                             "семьдесят", "восемьдесят", "девяносто"};
const char* const kHundreds[] = {"", "сто", "двести", "триста", "четыреста", "пятьсот", "шестьсот",
                                 "семьсот", "восемьсот", "девятьсот"};

struct Group {
  const char* stem;
  const char* one;   // o = 1, t not 1
  const char* few;   // o = 2..4, t not 1
  const char* many;  // otherwise
  bool feminine;
};
// Billions, millions, thousands, roubles.
const Group kGroups[] = {{"миллиард", "", "а", "ов", false},
                         {"миллион", "", "а", "ов", false},
                         {"тысяч", "а", "и", "", true},
                         {"руб", "ль", "ля", "лей", false}};

QString ending(const Group& g, int o, int t) {
  if (t != 1 && o == 1) return QString::fromUtf8(g.one);
  if (t != 1 && o >= 2 && o <= 4) return QString::fromUtf8(g.few);
  return QString::fromUtf8(g.many);
}

QString onesWord(int v, bool feminine) {
  if (feminine && v == 1) return QStringLiteral("одна");
  if (feminine && v == 2) return QStringLiteral("две");
  return QString::fromUtf8(kOnes[v]);
}

}  // namespace

Value voc_temp(const QString& table, const QString& expression, const QString& condition) {
  KeepArea keep;
  const QString name = table.trimmed();
  const QString cond = dropWhere(condition);

  std::shared_ptr<const expr::Node> exprNode, condNode;
  bool condBroken = false;
  try {
    exprNode = expr::compile(expression);
  } catch (const Error&) {
    return Value();
  }
  try {
    if (!cond.isEmpty()) condNode = expr::compile(cond);
  } catch (const Error&) {
    condBroken = true;
  }

  DbfTable* src = nullptr;
  std::unique_ptr<DbfTable> own;  // closed again on return
  QString alias;
  if (engine::Cursor* c = WorkAreas::session().find(name)) {
    src = &c->table();
    alias = name.toLower();
  } else {
    const QString real = locateTable(name);
    if (!real.isEmpty()) {
      try {
        own = DbfTable::open(real, OpenMode::Shared);
        src = own.get();
        alias = paths::baseName(name).toLower();
      } catch (const Error&) {
        src = nullptr;
      }
    }
  }

  const expr::Resolver& vars = VarStore::global().resolver();
  if (!src) {
    // The type of the expression in the caller's work area.
    if (engine::Cursor* c = keep.alias().isEmpty() ? nullptr : WorkAreas::session().find(keep.alias())) {
      RowResolver row(c->table(), keep.alias());
      DbfRecord rec = c->eof() ? c->table().blank() : c->current();
      row.setRecord(&rec);
      expr::ChainResolver chain{&row, &vars};
      return typedEmpty(exprNode.get(), chain);
    }
    return typedEmpty(exprNode.get(), vars);
  }

  // A name that is neither a field of the table nor a variable: the caller asks for a field
  // the table lacks.
  QStringList names = expr::namesUsed(*exprNode);
  if (condNode) names += expr::namesUsed(*condNode);
  for (const QString& n : names) {
    const qsizetype dot = n.indexOf(QLatin1Char('.'));
    const QString a = dot < 0 ? QString() : n.left(dot).toLower();
    const QString field = dot < 0 ? n : n.mid(dot + 1);
    if (a == QLatin1String("m")) continue;
    if (!a.isEmpty() && a != alias) continue;
    if (src->fieldIndex(field) < 0 && (!a.isEmpty() || !VarStore::global().has(field))) return Value();
  }

  RowResolver row(*src, alias);
  expr::ChainResolver chain{&row, &vars};
  std::optional<Value> best;
  bool failed = condBroken;
  if (!failed) {
    try {
      src->scan([&](const DbfRecord& rec) {
        if (rec.deleted()) return true;
        row.setRecord(&rec);
        if (condNode && !expr::condition(*condNode, chain)) return true;
        Value v = expr::evaluate(*exprNode, chain);
        if (!best || compareValues(v, *best) < 0) best = std::move(v);
        return true;
      });
    } catch (const Error&) {
      failed = true;
    }
  }
  row.setRecord(nullptr);
  if (best && !failed) return *best;
  const DbfRecord blank = src->blank();
  row.setRecord(&blank);
  return typedEmpty(exprNode.get(), chain);
}

QString formsFolder() { return paths::joinStored(dfoxus1.get(), QStringLiteral("forms")); }

QString accountShown(const QString& account) { return f_bbc1(account.trimmed(), kAccountPicture, QStringLiteral(" ")); }

QString f_bbc1(const QString& code, const QString& mask, const QString& separator) {
  if (mask.trimmed().isEmpty() || separator.isEmpty()) return code;
  const QChar sep = separator[0];
  QString rest = mask;
  rest.remove(sep);
  QString out = code.left(rest.trimmed().size());
  for (qsizetype p = 0; p < mask.size(); ++p) {
    if (mask[p] != sep) continue;
    if (out.size() < p) out += sep;
    else out.insert(p, sep);
  }
  return out;
}

QString propisWords(const Decimal& amount, bool kopecksAlways, bool keepBlankRuns) {
  if (amount.sign() < 0) return QString();
  const Decimal r = amount.round(2);
  if (r >= Decimal::fromInt(1000000000000LL)) return QString();
  const int64_t total = (r * Decimal::fromInt(100)).toInt64();
  const int64_t roubles = total / 100;
  const int kop = static_cast<int>(total % 100);

  QStringList words;
  const int64_t values[] = {roubles / 1000000000 % 1000, roubles / 1000000 % 1000, roubles / 1000 % 1000,
                            roubles % 1000};
  for (int g = 0; g < 4; ++g) {
    const int v = static_cast<int>(values[g]);
    const Group& grp = kGroups[g];
    if (v == 0) {
      if (g == 3) words << QStringLiteral("рублей");
      else if (keepBlankRuns) words << QString();  // the empty group still takes its blank
      continue;
    }
    const int h = v / 100, t = v / 10 % 10, o = v % 10, tu = v % 100;
    if (h > 0) words << QString::fromUtf8(kHundreds[h]);
    if (tu >= 1 && tu <= 19) {
      words << onesWord(tu, grp.feminine);
    } else if (tu >= 20) {
      words << QString::fromUtf8(kTens[t]);
      if (o > 0) words << onesWord(o, grp.feminine);
    }
    words << QString::fromUtf8(grp.stem) + ending(grp, o, t);
  }
  if (kopecksAlways || kop != 0) {
    const int first = kop / 10, last = kop % 10;
    QString end = QStringLiteral("ек");
    if (first != 1 && last == 1) end = QStringLiteral("йка");
    else if (first != 1 && last >= 2 && last <= 4) end = QStringLiteral("йки");
    words << QStringLiteral("%1").arg(kop, 2, 10, QLatin1Char('0')) << QStringLiteral("копе") + end;
  }
  QString text = words.join(QLatin1Char(' ')).trimmed();
  text[0] = text[0].toUpper();
  if (roubles == 0) text = QStringLiteral("Ноль р") + text.mid(1);
  return text;
}

QString propis(const Decimal& amount) { return propisWords(amount, flag.get() == 1, false); }

void proplatRun() {
  QString shown = s1.get();
  shown.remove(QLatin1Char(' '));
  shown.replace(QLatin1Char(','), QLatin1Char('.'));
  const Decimal amount = Decimal::parse(shown).value_or(Decimal()) * Decimal::fromInt(rub.get());
  const QString words = propis(amount);
  proplat = words;
  std::optional<QString> reply = ui::interaction().input(
      QStringLiteral("Корректировка суммы платежного поручения прописью = "),
      QStringLiteral("Enter -запомнить. Esc -отменить."), words);
  proplat = reply ? reply->left(words.size()) : QString();
}

QString psumplat() {
  engine::Cursor* c = WorkAreas::session().current();
  if (!c) return QString();
  const int f = c->table().fieldIndex(QStringLiteral("sumpl"));
  if (f < 0) return QString();
  const bool atEnd = c->eof();
  const uint32_t at = c->recno();
  Decimal sum;
  for (c->goTop(); !c->eof(); c->skip()) sum += c->get(f).number();
  if (atEnd) {
    c->goBottom();
    if (!c->eof()) c->skip();
  } else {
    c->go(at);
  }
  const QString text = QStringLiteral("сумма=") + expr::strOf(sum, 16, 2);
  ui::interaction().message(text, QStringLiteral("Сумма по заданным фильтром условиям."));
  return text;
}

void registerQueryFunctions(query::Database& db) {
  db.registerFunction(QStringLiteral("f_bbc1"), 3, [](const std::vector<Value>& a) -> Value {
    if (a[0].isNull()) return a[0];
    return Value(f_bbc1(a[0].text(), a[1].text(), a[2].text()));
  });
}

bool runRoutine(const QString& name) {
  struct Entry {
    const char* name;
    std::function<void()> run;
  };
  static const Entry kRoutines[] = {
      {"proto", [] { proto(); }},
      {"showmess", [] { showmess(); }},
      {"proplat", [] { proplatRun(); }},
      {"psumplat", [] { psumplat(); }},
      {"hf1", [] { ui::interaction().wait(QString(), 0.01, true); }},
  };
  for (const Entry& e : kRoutines)
    if (name.trimmed().compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0) {
      e.run();
      return true;
    }
  return false;
}

}  // namespace orve::shell
