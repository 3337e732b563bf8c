#include "statement/treasury.h"

#include <QFile>
#include <QFileInfo>
#include <memory>

#include "statement/opening.h"
#include "statement/posting.h"
#include "statement/workcopy.h"

namespace orve::statement::treasury {

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }
QString fieldText(const DbfRecord& r, const char* f) {
  const int i = r.table()->fieldIndex(QString::fromLatin1(f));
  return i < 0 ? QString() : r.get(i).text();
}
Decimal fieldNumber(const DbfRecord& r, const char* f) {
  const int i = r.table()->fieldIndex(QString::fromLatin1(f));
  return i < 0 ? Decimal() : r.get(i).number();
}
QDate fieldDate(const DbfRecord& r, const char* f) {
  const int i = r.table()->fieldIndex(QString::fromLatin1(f));
  return i < 0 ? QDate() : r.get(i).date();
}
// Characters `from` (1-based) to `from`+`n`-1.
QString at(const QString& s, int from, int n) { return s.mid(from - 1, n); }
QString text(const Row& r, const char* f) {
  auto it = r.find(QString::fromLatin1(f));
  return it == r.end() ? QString() : it->second.text();
}
void put(Row& r, const char* f, const Value& v) { r[QString::fromLatin1(f)] = v; }
const QString kReversal = QStringLiteral("(-)");

std::unique_ptr<DbfTable> openLocal(const Input& in, const char* name) {
  if (!in.localTable) return nullptr;
  const QString p = in.localTable(QString::fromLatin1(name));
  if (p.isEmpty() || !QFileInfo::exists(p)) return nullptr;
  return DbfTable::open(p, OpenMode::Shared);
}

// The fields every row of a register has.
Row statementRow(const Settings& s) {
  Row r;
  put(r, "dv", Value(s.rdv));
  put(r, "chet", Value(s.rchet));
  put(r, "nbank", Value(s.rnbank));
  put(r, "nord", Value(s.rnord));
  put(r, "edizm", Value(Decimal::fromInt(1)));
  put(r, "n_zap", Value(Decimal::fromInt(0)));
  put(r, "kold", Value(Decimal::fromInt(0)));
  put(r, "dd0", Value(s.rdv));
  return r;
}

}  // namespace

QString kindWord(const QString& kind) {
  if (kind == u("Д")) return u("доходам");
  if (kind == u("Р")) return u("расходам");
  if (kind == u("И")) return u("источникам финансирования");
  if (kind == u("К")) return u("ассигнованиям");
  return {};
}

namespace {
QString about(const QString& kind, const QString& chet, const QString& nbank, const QDate& dv) {
  return kindWord(kind) + u(" на бюджетном счёте ") + chet.trimmed() + QLatin1Char(' ') + nbank.trimmed() + u(" за ") +
         dv.toString(QStringLiteral("dd/MM/yyyy")) + u(" дату.");
}
}  // namespace

QString replaceQuestion(const QString& kind, const QString& chet, const QString& nbank, const QDate& dv) {
  return u("Есть оперативная информация по ") + about(kind, chet, nbank, dv) + u(" Перезаписать?");
}

QString addQuestion(const QString& kind, const QString& chet, const QString& nbank, const QDate& dv) {
  return u("Добавить документ к уже существующей выписке по ") + about(kind, chet, nbank, dv) + u(" Добавить?");
}

std::vector<Corr> correspondences(DbfTable& tsp4) {
  std::vector<Corr> out;
  tsp4.scan([&](const DbfRecord& r) {
    if (!r.deleted())
      out.push_back({fieldText(r, "nd").trimmed(), fieldText(r, "prd").trimmed(), fieldText(r, "nk").trimmed(),
                     fieldText(r, "prk").trimmed(), fieldText(r, "vo").trimmed(), fieldText(r, "nd1").trimmed()});
    return true;
  });
  return out;
}

std::vector<Line> readRegister(DbfTable& q) {
  std::vector<Line> out;
  q.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    Line l;
    l.idp = fieldText(r, "idp").trimmed();
    l.ndp = fieldText(r, "ndp").trimmed();
    l.kod = fieldText(r, "kod").trimmed();
    l.rasd = fieldText(r, "rasd").trimmed();
    l.nrs = fieldText(r, "nrs").trimmed();
    l.kname = fieldText(r, "k_name").trimmed();
    l.tipsr = fieldText(r, "tipsr").trimmed();
    l.kodc = fieldText(r, "kodc").trimmed();
    l.pri = fieldText(r, "pri").trimmed();
    l.ddp = fieldDate(r, "ddp");
    l.sumpl = fieldNumber(r, "sumpl");
    out.push_back(std::move(l));
    return true;
  });
  return out;
}

void classify(std::vector<Line>& lines, const QString& kind, const std::vector<Corr>& tsp4, const QSet<QString>& sources,
              const QSet<QString>& revenue) {
  for (Line& l : lines) l.kodc.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
  const bool expense = kind == u("Р"), income = kind == u("Д");
  if (!expense && !income) return;
  // Source analytics, and whether the kind's side gives one.
  QSet<QString> analytics;
  bool take = false;
  for (const Corr& c : tsp4) {
    if (c.prd == QLatin1String("3") && !at(c.nd, 7, 3).trimmed().isEmpty()) {
      analytics.insert(at(c.nd, 7, 3));
      if (expense) take = true;
    }
    if (c.prk == QLatin1String("3") && !at(c.nk, 7, 3).trimmed().isEmpty()) {
      analytics.insert(at(c.nk, 7, 3));
      if (income) take = true;
    }
  }
  const QString three = QStringLiteral("3");
  if (expense) {
    if (take)
      for (Line& l : lines)
        if (analytics.contains(at(l.kod, 18, 3))) l.rasd = three;
    for (Line& l : lines)
      if (revenue.contains(at(l.kod, 4, 10) + at(l.kod, 18, 3))) l.rasd = u("Д");
  }
  if (take) {
    for (Line& l : lines)
      if (analytics.contains(at(l.kod, 18, 3))) l.rasd = three;
    for (Line& l : lines)
      if (l.rasd == three && !sources.contains(at(l.kod, 4, 17))) l.rasd = u("Р");
  }
  if (income) {
    QSet<QString> expenseAnalytics;
    for (const Corr& c : tsp4)
      if (c.prd == QLatin1String("2")) expenseAnalytics.insert(at(c.nd, 7, 3));
    for (Line& l : lines)
      if (expenseAnalytics.contains(at(l.kod, 18, 3))) l.rasd = u("Р");
  }
}

Built revenueRows(const std::vector<Line>& lines0, const std::vector<Corr>& tsp4, const Settings& s) {
  std::vector<Line> lines = lines0;
  for (Line& l : lines)
    if (l.kodc == l.kod) l.kodc.clear();
  bool annotated = false;
  for (const Line& l : lines)
    if (!l.pri.isEmpty() && !l.kname.isEmpty()) annotated = true;
  const QString vo = u("д");
  Built b;
  std::vector<Row> expense;
  for (const Line& l : lines) {
    if (l.sumpl.isZero()) continue;
    const bool reversal = l.ndp.contains(kReversal);
    const bool revenue = l.rasd == u("Д"), source = l.rasd == QLatin1String("3");
    const QString analytic = at(l.kod, 18, 3);
    Row r = statementRow(s);
    std::vector<const Corr*> match;
    if (revenue || source) {
      put(r, "z_v", Value(l.rasd));
      put(r, "sumst", Value(l.sumpl));
      const char* codeField = revenue ? (reversal ? "rasdd" : "rasdd1") : (reversal ? "ist" : "ist1");
      put(r, codeField, Value(l.kod));
      for (const Corr& c : tsp4)
        if (c.vo == vo && at(reversal ? c.nd : c.nk, 7, 3) == analytic) match.push_back(&c);
      if (!reversal && annotated) {
        put(r, "nd0", Value(l.ndp));
        put(r, "nrs", Value(l.nrs));
        put(r, "dd0", Value(l.ddp));
        put(r, "pri", Value(l.pri));
      } else {
        put(r, "nd0", Value(l.idp));
        put(r, "nrs", Value(s.rchet));
        put(r, "nomb", Value(s.rnomb));
      }
      // The budget account's source codes.
      const bool noIst1 = text(r, "ist1").trimmed().isEmpty();
      if (!s.us610.trimmed().isEmpty() && noIst1 && (!text(r, "ist").trimmed().isEmpty() || reversal))
        put(r, "ist1", Value(s.us610));
      if (!s.us510.trimmed().isEmpty() && text(r, "ist").trimmed().isEmpty() && !reversal) put(r, "ist", Value(s.us510));
      put(r, "nd0", Value(text(r, "nd0").remove(kReversal).trimmed()));
      ++b.counted;
    } else if (l.rasd == u("Р") && !reversal) {
      put(r, "z_v", Value(u("Р")));
      put(r, "sumst", Value(Decimal() - l.sumpl));
      put(r, "nd0", Value(l.idp));
      put(r, "ist1", Value(s.us610));
      put(r, "rk", Value(at(l.kod, 1, 3)));
      put(r, "rasdr", Value(at(l.kod, 4, 4)));
      put(r, "cst", Value(at(l.kod, 8, 10)));
      put(r, "cstv", Value(at(l.kod, 18, 3)));
      put(r, "nrs", Value(s.rchet));
      put(r, "nomb", Value(s.rnomb));
      for (const Corr& c : tsp4)
        if (c.prd == QLatin1String("2") && at(c.nd, 7, 3) == analytic) match.push_back(&c);
    } else {
      continue;
    }
    std::vector<Row>& into = text(r, "z_v") == u("Р") ? expense : b.rows;
    if (match.empty()) into.push_back(r);
    for (const Corr* c : match) {
      Row m = r;
      put(m, "nd", Value(c->nd));
      put(m, "prd", Value(c->prd));
      put(m, "nk", Value(c->nk));
      put(m, "prk", Value(c->prk));
      into.push_back(std::move(m));
    }
  }
  for (Row& r : expense) b.rows.push_back(std::move(r));
  return b;
}

std::vector<Row> sourceRows(const std::vector<Line>& lines, const Settings& s) {
  std::vector<Row> out;
  for (const Line& l : lines) {
    Row r = statementRow(s);
    put(r, "z_v", Value(l.rasd));
    put(r, "nd0", Value(l.idp));
    put(r, "sumst", Value(l.sumpl));
    put(r, "rasdd", Value(l.kod));
    put(r, "rasdd1", Value(l.kod));
    put(r, "nd", Value(u(kSourceDebit)));
    put(r, "prd", Value(QStringLiteral("1")));
    put(r, "nk", Value(u(kSourceCredit)));
    put(r, "prk", Value(QStringLiteral("1")));
    put(r, "nrs", Value(l.nrs));
    out.push_back(std::move(r));
  }
  return out;
}

Result run(const Input& in) {
  Result res;
  Settings s = in.settings;
  if (s.rchet.trimmed().isEmpty()) {
    res.refusal = u(kNoAccount);
    return res;
  }
  if (!s.rdv.isValid()) {
    res.refusal = u(kNoDate);
    return res;
  }
  if (!QFileInfo::exists(in.qVipisReal)) return res;
  std::vector<Line> lines;
  {
    auto q = DbfTable::open(in.qVipisReal, OpenMode::Shared);
    lines = readRegister(*q);
  }
  std::vector<Corr> corrs;
  {
    auto tsp4 = DbfTable::open(in.tsp4Real, OpenMode::Shared);
    corrs = correspondences(*tsp4);
  }
  QSet<QString> sources, revenue;
  if (auto tsp15 = openLocal(in, "tsp15"))
    tsp15->scan([&](const DbfRecord& r) {
      if (!r.deleted()) sources.insert(at(fieldText(r, "ist").trimmed(), 4, 17));
      return true;
    });
  if (auto tsp2n = openLocal(in, "tsp2n"))
    tsp2n->scan([&](const DbfRecord& r) {
      const QString k = fieldText(r, "rasdd").trimmed();
      if (!r.deleted()) revenue.insert(at(k, 4, 10) + at(k, 18, 3));
      return true;
    });
  if (s.rnomb.isEmpty())
    if (auto bsporg1 = openLocal(in, "bsporg1"))
      bsporg1->scan([&](const DbfRecord& r) {
        if (r.deleted() || fieldText(r, "nrs").trimmed() != s.rchet.trimmed()) return true;
        s.rnomb = fieldText(r, "nomb").trimmed();
        return false;
      });
  classify(lines, in.kind, corrs, sources, revenue);

  // The statement's stored rows, written aside by the opening's copy.
  const QString scratch = in.opinfReal.left(in.opinfReal.size() - 4) + QStringLiteral("_v.dbf");
  StoredAside aside(in.td01Real, scratch, s.rdv, s.rchet, s.rnbank, s.kolscst, s.st);
  DbfTable* stored = &aside.table();
  std::vector<Row> keep;
  bool earlier = false;
  stored->scan([&](const DbfRecord& r) {
    Row row;
    for (int i = 0; i < stored->fieldCount(); ++i) row[stored->field(i).name.toLower()] = r.get(i);
    if (!text(row, "ist").trimmed().isEmpty() && !text(row, "ist1").trimmed().isEmpty()) put(row, "z_v", Value(u("И")));
    if (text(row, "z_v").trimmed() == in.kind) earlier = true;
    keep.push_back(std::move(row));
    return true;
  });
  bool build = true;
  if (earlier) {
    const bool replace = in.ask && in.ask(replaceQuestion(in.kind, s.rchet, s.rnbank, s.rdv));
    if (replace) {
      std::vector<Row> left;
      for (Row& r : keep)
        if (!(text(r, "z_v").trimmed() == in.kind && r[QStringLiteral("sumst")].number().sign() > 0))
          left.push_back(std::move(r));
      keep = std::move(left);
    } else if (!(in.ask && in.ask(addQuestion(in.kind, s.rchet, s.rnbank, s.rdv)))) {
      build = false;
      res.declined = true;
    }
  }
  std::vector<Row> rows;
  if (build) {
    if (in.kind == u("Д")) {
      Built b = revenueRows(lines, corrs, s);
      rows = std::move(b.rows);
      res.counted = b.counted;
    } else if (in.kind == u("И")) {
      rows = sourceRows(lines, s);
      res.counted = static_cast<int>(rows.size());
    }
  }
  res.stored = static_cast<int>(keep.size());
  res.added = static_cast<int>(rows.size());
  res.setAside = buildWorkingCopy(in.opinfReal, stored->fields(), false, s.year, [&](DbfTable& out) {
    auto write = [&](const Row& r) {
      DbfRecord o = out.blank();
      for (const auto& [name, v] : r)
        if (out.fieldIndex(name) >= 0 && name != QLatin1String("rasd") && name != QLatin1String("rasd1")) o.set(name, v);
      o.set(QStringLiteral("rasd"), Value(rasdOfRow(o, QString(), s.kolscst, s.st)));
      o.set(QStringLiteral("rasd1"), Value(rasdOfRow(o, QStringLiteral("1"), s.kolscst, s.st)));
      out.append(o);
    };
    for (const Row& r : keep) write(r);
    for (const Row& r : rows) write(r);
  });
  return res;
}

}  // namespace orve::statement::treasury
