#include "docreports/aktbo.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <functional>
#include <map>
#include <tuple>

#include "books/journals/department.h"
#include "books/journals/reconciliation.h"
#include "books/ledger/statement_common.h"
#include "books/ledger/tablerows.h"
#include "docreports/revenue.h"
#include "docreports/statbrowse.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "shell/state.h"
#include "statement/editor.h"
#include "statement/settings.h"

namespace orve::docreports::aktbo {

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// The counterparty of a posting or an order: account and bank at their widths.
QString counterparty(const QString& nrs, const QString& nomb) {
  return nrs.trimmed().leftJustified(20, u' ', true) + nomb.trimmed().leftJustified(3, u' ', true);
}

// The transfer code: the income code and its classification, trimmed and joined by a blank.
QString transferCode(bool on, const QString& code, const QString& cls) {
  return on ? code.trimmed() + u' ' + cls.trimmed() : QStringLiteral(" ");
}

QByteArray key(const QString& s) { return toCp1251(rtrim(s)); }

int actMonth(const Scope& s) { return s.rdv.isValid() ? s.rdv.month() : s.grmes; }
bool inYear(const Scope& s, const QDate& dv) {
  if (!dv.isValid()) return false;
  return s.rdv.isValid() ? dv <= s.rdv : dv.month() <= s.grmes;
}

QString periodTitle(const Scope& s) {
  if (!s.rdv.isValid()) return QStringLiteral(" с начала года по ") + s.grmon + QStringLiteral(" месяц ");
  return QStringLiteral(" на ") + s.rdv.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" г. ");
}

// The own `bchet` gives the chosen account a kind of activity above 1: its incomes count.
bool incomesOf(const Scope& s) {
  if (!s.accountChosen()) return false;
  bool above = false;
  tablerows::eachRow(tablerows::tableIn(s.folder, "bchet.dbf"), [&](const DbfTable& t, const DbfRecord& r) {
    if (tablerows::field(t, r, "chet").trimmed() != s.rchet.trimmed()) return;
    if (tablerows::field(t, r, "nomb").trimmed() != s.rnbank.trimmed()) return;
    bool ok = false;
    const int kind = tablerows::field(t, r, "vidbd").trimmed().toInt(&ok);
    if (ok && kind > 1) above = true;
  });
  return above;
}

struct Sums {
  Line line;
  void add(const Line& l) {
    line.sumgod += l.sumgod;
    line.summes += l.summes;
    line.sumgod1 += l.sumgod1;
    line.summes1 += l.summes1;
    line.sumgodd += l.sumgodd;
    line.summesd += l.summesd;
  }
};

// The rows summed by counterparty, code, transfer code, budget account and date, in a hash:
// their order is set where they are written.
class Lines {
 public:
  explicit Lines(bool subkinds) : subkinds_(subkinds) {}
  void add(Line l) {
    if (!subkinds_) l.bk = withoutSubkind(l.bk);
    l.bk = rtrim(l.bk);
    const QString k = rtrim(l.nrs) + u'\x1f' + l.bk + u'\x1f' + rtrim(l.dkd) + u'\x1f' + rtrim(l.chet) + u'\x1f' +
                      QString::number(l.dv.isValid() ? l.dv.toJulianDay() : 0);
    auto it = by_.find(k);
    if (it == by_.end()) by_.insert(k, Sums{std::move(l)});
    else it->add(l);
  }
  // The summed rows, then a total per counterparty and "Всего".
  std::vector<Line> finish() const {
    std::vector<Line> out;
    out.reserve(size_t(by_.size()) + 64);
    QHash<QString, Sums> totals;
    Sums grand;
    grand.line.nrs = u(kAll);
    grand.line.bk = u(kGrandTotal);
    grand.line.dkd = QStringLiteral(" ");
    for (const Sums& x : by_) {
      out.push_back(x.line);
      auto it = totals.find(x.line.nrs);
      if (it == totals.end()) {
        Sums t;
        t.line.nrs = x.line.nrs;
        t.line.bk = u(kOrgTotal);
        t.line.dkd = QStringLiteral(" ");
        it = totals.insert(x.line.nrs, t);
      }
      it->add(x.line);
      grand.add(x.line);
    }
    for (const Sums& t : totals) out.push_back(t.line);
    out.push_back(grand.line);
    return out;
  }

 private:
  bool subkinds_;
  QHash<QString, Sums> by_;
};

// The code fields of a posting's debit and credit side.
struct SideFields {
  const char *rk, *rasdr, *cst, *cstv, *pvid, *st, *rasddr, *dkdr;
};
const SideFields kDebit{"rk", "rasdr", "cst", "cstv", "pvid", "st", "rasddr", "dkdr"};
const SideFields kCredit{"rk1", "rasdr1", "cst1", "cstv1", "pvid1", "st1", "rasddr1", "dkdr1"};

void postings(const Options& o, bool incomes, Lines& lines) {
  const Scope& s = o.scope;
  const auto orgs = books::stmt::Organisations::read(s.folder);
  const int month = actMonth(s);
  const QString akk = chars(o.chetAkk, 2, 8);
  int n = 0;
  eachPosting(s, [&](const Posting& p) {
    if (++n % 20000 == 0) computationStep();
    const QDate dv = p.date("dv");
    if (!inYear(s, dv)) return;
    if (!ofAccountIfChosen(s, p)) return;
    const QString nrs = p.text("nrs"), nomb = p.text("nomb");
    if (!orgs.counted(nrs, nomb)) return;
    const QString nd = p.text("nd");
    if (!ofSection5(s.section5, nd) || !ofKind(s, nd)) return;
    const Decimal sumst = p.number("sumst");
    const bool inMonth = dv.month() == month;
    Line base;
    base.nrs = counterparty(nrs, nomb);
    base.chet = counterparty(p.text("chet"), p.text("nbank"));
    base.dv = dv;
    if (incomes && (!p.text("rasdd").trimmed().isEmpty() || !p.text("rasdd1").trimmed().isEmpty())) {
      Line l = base;
      l.dkd = QStringLiteral(" ");
      l.sumgodd = p.text("rasdd").trimmed().isEmpty() ? sumst : -sumst;
      if (inMonth) l.summesd = l.sumgodd;
      lines.add(l);
    }
    if (o.cashOnly) {
      const bool toItself = p.text("chet").trimmed() == nrs.trimmed() && p.text("nbank").trimmed() == nomb.trimmed();
      if (toItself || chars(p.text("nk"), 2, 8) != akk) return;
    }
    const Decimal sign = o.cashOnly ? Decimal::fromInt(-1) : Decimal::fromInt(1);
    const QString dopkod = p.text("dopkod");
    auto side = [&](const SideFields& f, const Decimal& amount) {
      const QString rasdr = p.text(f.rasdr);
      if (rasdr.trimmed().isEmpty()) return;
      Line l = base;
      l.bk = expenseCode(s.asvadm, p.text(f.rk), rasdr, p.text(f.cst), p.text(f.cstv), p.text(f.pvid), p.text(f.st), dopkod);
      l.dkd = o.transfers ? transferCode(true, p.text(f.rasddr), p.text(f.dkdr)) : QStringLiteral(" ");
      l.sumgod = amount;
      if (inMonth) l.summes = amount;
      lines.add(std::move(l));
    };
    side(kDebit, sumst * sign);
    side(kCredit, -sumst * sign);
  });
}

// The budget department's financing: every order of `bd11` in the year range under the account
// condition, administrator "181" never; nothing without `bd11` or the payment archive.
void financing(const Options& o, Lines& lines) {
  const Scope& s = o.scope;
  books::journals::Department dep(o.vvvput);
  if (!dep.has(QStringLiteral("bd11")) || !dep.has(QStringLiteral("platpor\\tplat"))) return;
  DbfTable* t = dep.table(QStringLiteral("bd11"));
  if (!t) return;
  const int month = actMonth(s);
  const bool hasUnit = t->fieldIndex(QStringLiteral("edizm")) >= 0;
  const auto f = [t](const DbfRecord& r, const char* name) { return tablerows::field(*t, r, name); };
  const auto num = [t](const DbfRecord& r, const char* name) {
    const int i = t->fieldIndex(QString::fromLatin1(name));
    return i < 0 ? Decimal() : r.number(i);
  };
  const int fdv = t->fieldIndex(QStringLiteral("dv"));
  int n = 0;
  dep.scan(QStringLiteral("bd11"), [&](const DbfRecord& r) {
    if (++n % 20000 == 0) computationStep();
    const QDate dv = fdv < 0 ? QDate() : r.date(fdv);
    if (!inYear(s, dv)) return true;
    if (s.accountChosen() && (f(r, "chet").trimmed() != s.rchet.trimmed() || f(r, "nbank").trimmed() != s.rnbank.trimmed()))
      return true;
    const QString rk = f(r, "rk");
    if (rk.trimmed() == u"181") return true;
    // An empty unit counts as one, as everywhere amounts are given in units.
    Decimal unit = hasUnit ? num(r, "edizm") : Decimal::fromInt(1);
    if (unit.isZero()) unit = Decimal::fromInt(1);
    Line l;
    const QString lich = f(r, "lich").trimmed();
    l.nrs = lich.isEmpty() ? counterparty(f(r, "nrs"), f(r, "nomb")) : lich.leftJustified(20, u' ', true) + QStringLiteral("   ");
    l.chet = counterparty(f(r, "chet"), f(r, "nbank"));
    l.dv = dv;
    if (f(r, "cstv").trimmed().isEmpty()) {
      const QString ist = f(r, "ist");
      l.bk = (chars(ist, 1, 3) + u' ' + chars(ist, 4, 17)).leftJustified(40, u' ', true);
    } else {
      l.bk = expenseCode(s.asvadm, rk, f(r, "rasd"), f(r, "cst"), f(r, "cstv"), f(r, "pvid"), f(r, "st"), f(r, "dopkod"));
    }
    l.dkd = transferCode(o.transfers, f(r, "rasdd"), f(r, "dkd"));
    l.sumgod1 = (num(r, "sum1") + num(r, "sum2") + num(r, "sum3") + num(r, "sum4")) * unit;
    if (dv.month() == month) l.summes1 = l.sumgod1;
    lines.add(l);
    return true;
  });
  dep.close();
}

// A work table written anew with its field names as spelt (the browse heads columns with them).
void writeNamed(const QString& path, const std::vector<DbfField>& fields, size_t count,
                const std::function<void(size_t, DbfRecord&)>& fill) {
  QFile::remove(path);
  DbfCreateOptions options;
  options.keepNameCase = true;
  auto t = DbfTable::create(path, fields, options);
  for (size_t i = 0; i < count; ++i) {
    DbfRecord r = t->blank();
    fill(i, r);
    t->append(r);
  }
}

std::vector<ui::BrowseColumn> columnsOf(const std::vector<DbfField>& fields) {
  std::vector<ui::BrowseColumn> out;
  for (const DbfField& f : fields) {
    ui::BrowseColumn c;
    c.field = f.name;
    c.header = f.name;
    c.readOnly = true;
    if (f.type == 'N' && shell::vvvbrw.get() == 1) c.picture = statement::svf.get();
    c.width = std::min(f.width, 20);
    out.push_back(c);
  }
  return out;
}

// What the drill-down needs of the act's current row.
struct Chosen {
  bool any = false;
  QString pbs, ls, kbk;
};

}  // namespace

QString expenseCode(bool asvadm, const QString& rk, const QString& rasdr, const QString& cst, const QString& cstv,
                    const QString& pvid, const QString& st, const QString& dopkod) {
  const auto part = [](const QString& v, int w) { return v.leftJustified(w, u' '); };
  QString code = (asvadm ? part(rk, 3) : QStringLiteral("000")) + u' ' + part(rasdr, 4) + part(cst, 10) + part(cstv, 3) +
                 part(pvid, 5) + part(st, 3);
  const QString purpose = dopkod.trimmed();
  code += purpose.size() == 3 ? QStringLiteral(" кц") + purpose : QString(20, u' ');
  return code;
}

QString withoutSubkind(const QString& code) {
  if (code.size() < 21) return code;
  return code.left(21) + QStringLiteral("  ") + code.mid(26);
}

QString titleOf(bool treasury) {
  return treasury ? QStringLiteral("Акт сверки по выбытиям из бюджета c казначейским отделом.")
                  : QStringLiteral("Акт сверки по выбытиям из бюджета c бюджетным отделом.");
}

Act compute(const Options& o) {
  Act act;
  act.title = titleOf(o.treasury) + periodTitle(o.scope) + accountTitle(o.scope);
  act.incomes = incomesOf(o.scope);
  Lines lines(o.subkinds);
  postings(o, act.incomes, lines);
  financing(o, lines);
  act.lines = lines.finish();
  return act;
}

std::vector<DbfField> actFields(bool transfers, bool incomes) {
  std::vector<DbfField> f{DbfField::C(u("ПБС"), 40), DbfField::C(u("ЛС"), 23), DbfField::C(u("КБК"), 50)};
  if (transfers) f.push_back(DbfField::C(u("КОД_ТРАНСФ"), 70));
  if (incomes) f.push_back(DbfField::N(u("ГОД_ДОХ"), 17, 2));
  for (const char* n : {"ГОД_БУХ", "ГОД_БЮД", "ОСТ_год"}) f.push_back(DbfField::N(u(n), 17, 2));
  if (incomes) f.push_back(DbfField::N(u("МЕС_ДОХ"), 17, 2));
  for (const char* n : {"МЕС_БУХ", "МЕС_БЮД", "ОСТ_мес"}) f.push_back(DbfField::N(u(n), 17, 2));
  return f;
}

void writeAct(const QString& path, const Act& act, bool transfers, const QString& folder) {
  const auto orgs = books::stmt::Organisations::read(folder);
  struct Row {
    QString pbs, ls, kbk, dkd;
    Sums sums;
    std::tuple<QByteArray, QByteArray, QByteArray, QByteArray> order;
  };
  QHash<QString, Row> rows;
  for (const Line& l : act.lines) {
    if (l.bk.trimmed().isEmpty()) continue;
    const QString dkd = transfers ? l.dkd : QString();
    const QString k = l.nrs + u'\x1f' + l.bk + u'\x1f' + rtrim(dkd);
    auto it = rows.find(k);
    if (it == rows.end()) {
      Row r;
      r.ls = l.nrs;
      r.kbk = l.bk;
      r.dkd = dkd;
      it = rows.insert(k, r);
    }
    it->sums.add(l);
  }
  std::vector<Row*> ordered;
  for (Row& r : rows) {
    const books::stmt::Organisation* org = r.ls == u(kAll) ? nullptr : orgs.find(r.ls.left(20), r.ls.mid(20));
    r.pbs = org ? org->korg : QString();
    r.order = {key(r.pbs), key(r.ls), key(r.kbk), key(r.dkd)};
    ordered.push_back(&r);
  }
  std::sort(ordered.begin(), ordered.end(), [](const Row* a, const Row* b) { return a->order < b->order; });
  writeNamed(path, actFields(transfers, act.incomes), ordered.size(), [&](size_t i, DbfRecord& rec) {
    const Row& r = *ordered[i];
    const Line& x = r.sums.line;
    rec.set(u("ПБС"), Value(r.pbs));
    rec.set(u("ЛС"), Value(r.ls));
    rec.set(u("КБК"), Value(r.kbk));
    if (transfers) rec.set(u("КОД_ТРАНСФ"), Value(r.dkd));
    if (act.incomes) {
      rec.set(u("ГОД_ДОХ"), Value(x.sumgodd));
      rec.set(u("МЕС_ДОХ"), Value(x.summesd));
    }
    rec.set(u("ГОД_БУХ"), Value(x.sumgod));
    rec.set(u("ГОД_БЮД"), Value(x.sumgod1));
    rec.set(u("ОСТ_год"), Value(x.sumgod1 - x.sumgod));
    rec.set(u("МЕС_БУХ"), Value(x.summes));
    rec.set(u("МЕС_БЮД"), Value(x.summes1));
    rec.set(u("ОСТ_мес"), Value(x.summes1 - x.summes));
  });
}

std::vector<DbfField> detailFields(bool incomes) {
  std::vector<DbfField> f{DbfField::C(u("КБК"), 50), DbfField::D(u("ДАТА"))};
  if (incomes) f.push_back(DbfField::N(u("ГОД_ДОХ"), 17, 2));
  for (const char* n : {"ГОД_БУХ", "ГОД_БЮД"}) f.push_back(DbfField::N(u(n), 17, 2));
  if (incomes) f.push_back(DbfField::N(u("МЕС_ДОХ"), 17, 2));
  for (const char* n : {"МЕС_БУХ", "МЕС_БЮД"}) f.push_back(DbfField::N(u(n), 17, 2));
  f.push_back(DbfField::C(u("ЛС"), 23));
  f.push_back(DbfField::C(u("БС"), 23));
  return f;
}

void writeDetail(const QString& path, const Act& act) {
  // Summed by date, counterparty, code and budget account, in that order.
  using DKey = std::tuple<QDate, QByteArray, QByteArray, QByteArray>;
  std::map<DKey, Sums> by;
  for (const Line& l : act.lines) {
    auto [it, fresh] = by.try_emplace(DKey{l.dv, key(l.nrs), key(l.bk), key(l.chet)}, Sums{l});
    if (!fresh) it->second.add(l);
  }
  std::vector<const Line*> rows;
  for (const auto& [k, x] : by) rows.push_back(&x.line);
  writeNamed(path, detailFields(act.incomes), rows.size(), [&](size_t i, DbfRecord& rec) {
    const Line& l = *rows[i];
    rec.set(u("КБК"), Value(l.bk));
    if (l.dv.isValid()) rec.set(u("ДАТА"), Value(l.dv));
    if (act.incomes) {
      rec.set(u("ГОД_ДОХ"), Value(l.sumgodd));
      rec.set(u("МЕС_ДОХ"), Value(l.summesd));
    }
    rec.set(u("ГОД_БУХ"), Value(l.sumgod));
    rec.set(u("ГОД_БЮД"), Value(l.sumgod1));
    rec.set(u("МЕС_БУХ"), Value(l.summes));
    rec.set(u("МЕС_БЮД"), Value(l.summes1));
    rec.set(u("ЛС"), Value(l.nrs));
    rec.set(u("БС"), Value(l.chet));
  });
}

void click() {
  const Scope s = currentScope();
  if (shell::vvvput.get().trimmed().isEmpty()) {
    ui::interaction().message(u(kNoDepartment), QString());
    return;
  }
  Options o;
  o.scope = s;
  o.vvvput = shell::vvvput.get();
  o.transfers = statement::vvvdbo.get() == 1;
  o.subkinds = statement::zappvid.get() != 2;
  o.treasury = shell::vvvkaz.get() == 1;
  o.cashOnly = shell::vvvkar.get() == 1;
  if (!shell::chet_akk.get().trimmed().isEmpty()) o.chetAkk = shell::chet_akk.get();
  statement::svf = shell::razdel.get();
  Act act;
  if (!runComputation(QStringLiteral("Расчет акта сверки с бюджетным отделом."), [&] {
        act = compute(o);
        writeAct(workTable(s, QStringLiteral("q24")), act, o.transfers, s.folder);
      }))
    return;
  const int keptAsvadm = books::journals::asvadm1.get();
  books::journals::asvadm1 = s.asvadm ? 1 : 0;
  const QString suffix = act.incomes ? QStringLiteral("d") : QString();
  bool detailBuilt = false;
  for (;;) {
    Chosen chosen;
    int endKey = 0;
    shell::vixod = 0;
    StatementBrowse b;
    b.mgrbrw = QStringLiteral("kgb");
    b.table = QStringLiteral("q24");
    b.title = act.title;
    b.keepState = true;
    b.choice = true;
    b.print = false;
    b.layout = QStringLiteral("mkgb") + suffix;
    b.columns = columnsOf(actFields(o.transfers, act.incomes));
    b.ended = [&](const DbfRecord* row, int key) {
      endKey = key;
      if (!row) return;
      const DbfTable* t = row->table();
      chosen.any = true;
      chosen.pbs = row->text(t->fieldIndex(u("ПБС"))).trimmed();
      chosen.ls = row->text(t->fieldIndex(u("ЛС")));
      chosen.kbk = rtrim(row->text(t->fieldIndex(u("КБК"))));
    };
    showReadOnly(b);
    // Esc, or the end of view answered Yes, ends the act; so does Ctrl+W on "Всего".
    if (endKey != ui::key::CtrlW || shell::vixod.get() == 1 || !chosen.any) break;
    if (chosen.ls.trimmed() == u(kAll)) break;
    if (!detailBuilt) {
      writeDetail(workTable(s, QStringLiteral("q45")), act);
      detailBuilt = true;
    }
    const bool whole = chosen.kbk.contains(QStringLiteral("Итого"));
    shell::usl_exl = QStringLiteral("ЛС = \"") + chosen.ls + u'"' +
                     (whole ? QString() : QStringLiteral(" .AND. RTRIM(КБК) == \"") + chosen.kbk + u'"');
    StatementBrowse d;
    d.mgrbrw = QStringLiteral("kgb1");
    d.table = QStringLiteral("q45");
    d.keepState = true;
    d.print = false;
    d.windowTitle = chosen.pbs;
    d.title = chosen.kbk.trimmed().isEmpty() ? chosen.pbs + u'.' : chosen.pbs + QStringLiteral(". КБК:") + chosen.kbk;
    d.layout = QStringLiteral("mkgb1") + suffix;
    d.columns = columnsOf(detailFields(act.incomes));
    const QString ls = chosen.ls, kbk = chosen.kbk;
    d.rows = [ls, kbk, whole](const DbfRecord& r) {
      const DbfTable* t = r.table();
      if (r.text(t->fieldIndex(u("ЛС"))) != ls) return false;
      return whole || rtrim(r.text(t->fieldIndex(u("КБК")))) == kbk;
    };
    showReadOnly(d);
    shell::usl_exl = QString();
  }
  shell::usl_exl = QString();
  shell::mgrbrw = QString();
  books::journals::asvadm1 = keptAsvadm;
}

}  // namespace orve::docreports::aktbo
