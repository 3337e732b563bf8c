// The registry of row colours of report browses: one row per browse name, tried in order, each
// rule a list of conditions over the row and the rows the owner's relations position. Names
// compare exactly unless the row says the name begins with or contains its text.
#include <QFileInfo>
#include <vector>

#include "platform/expr/expr.h"
#include "platform/mem/varstore.h"
#include "shell/rowresolver.h"
#include "shell/rowrules.h"
#include "shell/state.h"

namespace orve::shell {

namespace rules {

const DbfRecord* Context::related(const QString& alias, const DbfRecord& row) const {
  const QString a = alias.toLower();
  auto key = std::make_pair(a, row.recno());
  auto it = found.find(key);
  if (it == found.end()) {
    auto rel = relations.find(a);
    std::optional<DbfRecord> r;
    if (rel != relations.end() && rel->second) r = rel->second(row);
    it = found.emplace(key, std::move(r)).first;
  }
  return it->second ? &*it->second : nullptr;
}

Decimal val(const QString& text) {
  QString t = text.trimmed();
  int i = 0;
  QString num;
  if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) num += t[i++];
  bool point = false;
  for (; i < t.size(); ++i) {
    QChar c = t[i];
    if (c.isDigit() && c.unicode() < 128) {
      num += c;
    } else if ((c == u'.' || c == u',') && !point) {
      point = true;
      num += u'.';
    } else {
      break;
    }
  }
  return Decimal::parse(num).value_or(Decimal());
}

Value Row::value(const char* field) const {
  int i = t_.fieldIndex(QString::fromUtf8(field));
  if (i < 0) throw Error(QStringLiteral("Нет поля %1").arg(QString::fromUtf8(field)), t_.path());
  return r_.get(i);
}

QString Row::text(const char* field) const { return value(field).text(); }

bool Row::has(const char* field, std::initializer_list<const char*> markers) const {
  const QString t = text(field);
  for (const char* m : markers)
    if (t.contains(QString::fromUtf8(m))) return true;
  return false;
}

bool Row::empty(const char* field) const { return value(field).isEmpty(); }

Decimal Row::num(const char* field) const {
  Value v = value(field);
  if (v.isText()) return val(v.text());
  return v.number();
}

bool Row::relExists(const char* alias) const { return ctx_ && ctx_->related(QString::fromUtf8(alias), r_); }

Value Row::rel(const char* alias, const char* field) const {
  const DbfRecord* r = ctx_ ? ctx_->related(QString::fromUtf8(alias), r_) : nullptr;
  if (!r) return Value();
  return r->get(QString::fromUtf8(field));
}

QString Row::relText(const char* alias, const char* field) const { return rel(alias, field).text(); }
bool Row::relEmpty(const char* alias, const char* field) const { return rel(alias, field).isEmpty(); }
Decimal Row::relNum(const char* alias, const char* field) const {
  Value v = rel(alias, field);
  return v.isText() ? val(v.text()) : v.number();
}

QString mid(const QString& s, int from, int count) { return from < 1 ? QString() : s.mid(from - 1, count); }

QString stateText(const QString& name) {
  const VarStore& g = VarStore::global();
  return g.has(name) ? g.get(name).text() : QString();
}

}  // namespace rules

bool fspDiffers(const rules::Row& r) {
  return r.relNum("q50", "fm") != r.num("fm") && !r.num("kodsp").isZero() && r.num("vo") == Decimal::fromInt(2) &&
         r.num("ctr") <= Decimal::fromInt(16);
}

namespace {

using rules::Row;
using rules::mid;
using rules::stateText;
using Rule = QColor (*)(const Row&);

// 1 when the owner's value is the number 1, 0 when it is 0 or unset, -1 otherwise.
int stateInt(const char* name) {
  QString t = stateText(QString::fromUtf8(name)).trimmed();
  return rules::val(t) == Decimal::fromInt(1) ? 1 : (rules::val(t).isZero() ? 0 : -1);
}

bool december() { return stateText(QStringLiteral("m2")).trimmed() == QLatin1String("12"); }

// The number formed by characters 7 and 8 of `ndnk` and its characters 10 to 12.
Decimal ledgerAnalytic(const Row& r) {
  QString n = r.text("ndnk");
  return rules::val(mid(n, 7, 2) + mid(n, 10, 3));
}

// A side of a statement archive extract: characters 7 to 9 of the account found nowhere in
// the codes joined from the other fields.
bool sideUnmatched(const Row& r, const char* acc, const QString& joined, bool skip900) {
  const QString a = mid(r.text(acc), 7, 3);
  if (joined.contains(a)) return false;
  return !(skip900 && rules::val(a) == Decimal::fromInt(900));
}

QColor prosM2015(const Row& r) {
  auto joined = [&](const char* ist, const char* rasdd, const char* st) { return mid(r.text(ist), 18, 3) + mid(r.text(rasdd), 18, 3) + r.text(st); };
  if (sideUnmatched(r, "nd", joined("ist", "rasdd", "st"), true) || sideUnmatched(r, "nk", joined("ist1", "rasdd1", "st1"), true))
    return colour::failed;
  return colour::white;
}
QColor prosM2016(const Row& r) {
  auto joined = [&](const char* ist, const char* rasdd, const char* cstv) {
    return mid(r.text(ist), 18, 3) + mid(r.text(rasdd), 18, 3) + mid(r.text(cstv), 1, 3);
  };
  if (sideUnmatched(r, "nd", joined("ist", "rasdd", "cstv"), false) || sideUnmatched(r, "nk", joined("ist1", "rasdd1", "cstv1"), false))
    return colour::failed;
  return colour::white;
}
// The marks of the archive view live beside it (relation "metki"); a view that gives none
// reads them from the row.
QColor prosKrn(const Row& r) {
  const bool marked = r.relExists("metki") ? !r.relEmpty("metki", "krn") : !r.empty("krn");
  return marked ? colour::failed : colour::white;
}
QColor pros1(const Row& r) {
  if (r.record().deleted() || r.empty("ndog")) return colour::white;
  Value q = r.rel("q11", "ndog");
  if (q.isNull() || q.isEmpty() || r.text("pri").trimmed() != r.relText("q11", "pri").trimmed()) return colour::failed;
  return colour::white;
}

ui::ColourRule prosRowRule(const QString& name, const DbfTable& table, std::shared_ptr<rules::Context> ctx) {
  const QChar fifth = name.size() >= 5 ? name[4] : QChar();
  const int year = grgod.get().trimmed().toInt();
  Rule r = nullptr;
  if (fifth == u'm') r = year < 2016 ? prosM2015 : year < 2018 ? prosM2016 : prosKrn;
  else if (fifth == u'1') r = pros1;
  else if (fifth == u'0' && year >= 2018) r = prosKrn;
  if (!r) return {};
  const DbfTable* t = &table;
  return [t, ctx, r](const DbfRecord& rec, int) { return r(Row(*t, rec, ctx.get())); };
}

// ---- the rules of palit ----

QColor tsp3(const Row& r) { return r.num("u2") == Decimal::fromInt(1) ? colour::level1 : colour::white; }
QColor sprpla(const Row& r) {
  if (!(r.num("deb") - r.num("kre") - r.num("debuf") + r.num("kreuf")).isZero()) return colour::unbalanced;
  QString nrsi = stateText(QStringLiteral("nrsi")), nrsv = stateText(QStringLiteral("nrsv"));
  if (nrsi.isEmpty()) nrsi = QStringLiteral("Итого");
  if (nrsv.isEmpty()) nrsv = QStringLiteral("Всего");
  const QString n = r.text("nrs").trimmed();
  if (n == nrsi.trimmed() || n == nrsv.trimmed()) return colour::level1;
  return colour::white;
}
QColor tspra(const Row& r) {
  Decimal u = r.num("u2");
  if (u == Decimal::fromInt(1)) return colour::level1;
  if (u == Decimal::fromInt(2)) return colour::level2;
  return colour::white;
}
QColor otra(const Row& r) {
  bool green = ((!r.num("fm").isZero() || !r.num("gm").isZero()) && r.num("vo") == Decimal::fromInt(9)) || !r.empty("c_m");
  if (!green && !stateText(QStringLiteral("kont")).trimmed().isEmpty()) {
    Decimal s = r.relNum("qtabl", "sumst");
    if (!s.isZero()) {
      int unit = std::max(1, rub.get());
      Decimal shown = s.divide(Decimal::fromInt(unit), 10).round(1);
      green = (shown - r.num("fm")).abs() > Decimal::fromInt(1);
    }
  }
  if (green) return colour::failed;
  return r.num("u2") == Decimal::fromInt(1) ? colour::level1 : colour::white;
}
QColor v2052(const Row& r) {
  if (r.num("sum0").sign() < 0 || r.num("sum1").sign() < 0) return colour::disagree;
  return r.has("itt", {"ИТОГ"}) ? colour::total : colour::white;
}
QColor otras(const Row& r) { return r.has("im", {"ИТОГО", "ВСЕГО", "Итого", "Всего"}) ? colour::total : colour::white; }
QColor zharpl(const Row& r) {
  const Decimal nedop = r.num("nedop"), ost1 = r.num("ost1");
  if (december()) {
    // Journal 12 carries no closing amount to compare a totals row's `ost1` with.
    if (r.has("ndog", {"ИТОГО"}) && nedop == r.num("korp") && nedop.sign() >= 0) return colour::total;
    if (nedop != r.num("korp") || nedop.sign() < 0 || ost1.sign() < 0) return colour::disagree;
    return colour::white;
  }
  if (r.has("ndog", {"ИТОГО"})) return colour::total;
  return nedop.sign() < 0 || ost1.sign() < 0 ? colour::disagree : colour::white;
}
QColor fot(const Row& r) {
  bool green = (!(r.num("gk") + r.num("tk") + r.num("fk")).isZero() && r.num("vo") == Decimal::fromInt(9)) ||
               (!r.empty("C_M") && !(r.num("fm") + r.num("gm") + r.num("tm")).isZero()) ||
               (!r.empty("C_c") && !(r.num("fc") + r.num("tc") + r.num("gc")).isZero());
  if (green) return colour::failed;
  const QString head = r.text("im").trimmed().left(5).toUpper();
  if ((!head.isEmpty() && QStringLiteral("ИТОГО ВСЕГО").contains(head)) || r.num("u2") == Decimal::fromInt(1)) return colour::level1;
  return colour::white;
}
QColor otssv(const Row& r) {
  const QString k = r.text("kod");
  return mid(k, 5, 4) == QLatin1String("0000") && k.left(1) == QLatin1String("2") ? colour::total : colour::white;
}
QColor reepp(const Row& r) { return r.has("nd0", {"Всего"}) ? colour::total : colour::white; }
QColor fsp(const Row& r) {
  if (fspDiffers(r) || !r.empty("c_m")) return colour::failed;
  return tspra(r);
}
QColor kgb(const Row& r) {
  if (!r.empty("кбк") && rules::val(r.text("кбк")).isZero() && stateInt("asvadm1") == 1) return colour::total;
  return r.value("Год_бух") == r.value("Год_бюд") ? colour::white : colour::disagree;
}
QColor kgzak1(const Row& r) { return r.has("bk", {"Всего"}) ? colour::total : colour::white; }
QColor kgzak(const Row& r) { return r.has("bk1", {"Итого"}) ? colour::total : colour::white; }
QColor kgk(const Row& r) { return ledgerAnalytic(r).isZero() || r.has("bk", {"ИТОГО"}) ? colour::total : colour::white; }
QColor kgp(const Row& r) {
  if (ledgerAnalytic(r).isZero() || r.has("bk", {"Всего"})) return colour::total;
  return r.num("pr2") == Decimal::fromInt(1) ? colour::failed : colour::white;
}
QColor kgp1(const Row& r) {
  if (r.has("ndnk", {"Всего"})) return colour::total;
  return r.num("pr2") == Decimal::fromInt(1) ? colour::failed : colour::white;
}
QColor transf(const Row& r) { return r.has("bk", {"ИТОГО"}) ? colour::total : colour::white; }
QColor ff009(const Row& r) { return r.has("pri", {"ИТОГО", "ВСЕГО"}) ? colour::total : colour::white; }
QColor kd(const Row& r) { return r.has("bk1", {"Всего"}) ? colour::total : colour::white; }
QColor memord2(const Row& r) {
  return r.has("im", {"ИТОГО"}) || (r.has("im", {"ОСТАТОК"}) && r.empty("chet")) ? colour::total : colour::white;
}
QColor zh19(const Row& r) { return r.has("god", {"ИТОГО"}) ? colour::total : colour::white; }
QColor zhu19(const Row& r) { return r.has("chet", {"ИТОГО"}) ? colour::total : colour::white; }
QColor znevpos(const Row& r) { return r.has("korg", {"ИТОГО", "САЛЬДО", "ВСЕГО", "ОСТАТОК"}) ? colour::total : colour::white; }
QColor vedUs(const Row& r) { return r.has("kod", {"ВСЕГО"}) ? colour::total : colour::white; }
QColor kgf2(const Row& r) {
  if (r.has("korg", {"ВСЕГО", "ИТОГО"})) return colour::total;
  if (!r.empty("pr2")) return colour::failed;
  return r.empty("pr6") ? colour::white : colour::wrongSign;
}
QColor karvedTotals(const Row& r) { return r.has("korg", {"Итого", "Всего"}) ? colour::total : colour::white; }
QColor karvedFamily(const Row& r) {
  const QString b = r.text("bk").left(4);
  const Decimal ost0 = r.num("ost0");
  const bool b19 = b == QLatin1String("2 19"), b18 = b == QLatin1String("2 18"), b02 = b == QLatin1String("2 02");
  if (!december()) {
    if ((!ost0.isZero() && (b19 || b18)) || (ost0.sign() < 0 && b02)) return colour::wrongSign;
    return r.has("korg", {"Всего", "Итого"}) ? colour::total : colour::white;
  }
  if (r.empty("nrs")) return colour::total;
  if ((!ost0.isZero() && !b19 && !b18 && !b02) || (b19 && !ost0.isZero()) || ((b18 || b02) && ost0.sign() < 0)) return colour::wrongSign;
  return colour::white;
}
QColor karVed(const Row& r) {
  if (r.has("korg", {"Итого", "Всего"})) return colour::total;
  return r.empty("nd") && r.empty("nk") ? colour::wrongSign : colour::white;
}
QColor kuifd057(const Row& r) { return r.has("k_name", {"ИТОГО", "ВСЕГО"}) ? colour::total : colour::white; }
QColor zhh805(const Row& r) { return r.has("priz", {"Итого"}) ? colour::total : colour::white; }
QColor sprdox(const Row& r) { return r.has("im", {"И Т О Г О", "В С Е Г О"}) ? colour::total : colour::white; }
QColor kg(const Row& r) {
  if (r.has("bk", {"ИТОГО"})) return colour::total;
  if (!r.empty("pr2")) return colour::failed;
  return r.empty("pr6") ? colour::white : colour::wrongSign;
}
QColor akt(const Row& r) { return r.has("bk", {"ИТОГО"}) ? colour::total : colour::white; }
QColor zhpetr(const Row& r) { return r.has("bk", {"ИТОГО", "ОСТАТОК", "ВСЕГО"}) ? colour::total : colour::white; }
QColor dolgp(const Row& r) { return r.has("nono", {"ИТОГО"}) ? colour::total : colour::white; }
QColor dolg1(const Row& r) { return r.has("korgp", {"ИТОГО"}) ? colour::total : colour::white; }
QColor dolg6(const Row& r) {
  if (r.has("korg", {"ИТОГО"})) return colour::total;
  const QString form = QFileInfo(rbasa.get().trimmed().replace(u'\\', u'/')).completeBaseName();
  if (r.num("sumf") != r.num("kas") && !r.empty("dv") && form.compare(QLatin1String("veddkdp"), Qt::CaseInsensitive) == 0 &&
      !r.num("sum000").isZero())
    return colour::disagree;
  return colour::white;
}
QColor kuifd(const Row& r) {
  const QString marker = stateText(QStringLiteral("itt"));
  return !marker.isEmpty() && r.text("nono").contains(marker) ? colour::total : colour::white;
}
QColor zaima(const Row& r) { return r.has("nom1", {"ИТОГО", "Всего"}) ? colour::total : colour::white; }
// `sum000` is the journal's run value; a table of its own may carry it as a field.
bool financed(const Row& r) {
  return r.hasField("sum000") ? !r.num("sum000").isZero()
                              : VarStore::global().has(QStringLiteral("sum000")) &&
                                    !VarStore::global().get(QStringLiteral("sum000")).number().isZero();
}
QColor veddkd1(const Row& r) {
  if (r.has("rasdd", {"ИТОГО"}) || r.has("dkd", {"ИТОГО"})) return colour::total;
  if ((r.num("sumf") != r.num("kas") && financed(r)) ||
      (!r.num("ost0").isZero() && mid(r.text("rasdd"), 4, 3) == QLatin1String("202")) || r.num("ost1").sign() < 0)
    return colour::disagree;
  return colour::white;
}
QColor veddkdpp(const Row& r) { return r.has("rasddk", {"ИТОГО"}) ? colour::total : colour::white; }
QColor veddkd2(const Row& r) {
  if (r.has("dkd", {"ИТОГО"})) return colour::total;
  return r.num("sumf") != r.num("kas") && financed(r) ? colour::disagree : colour::white;
}
QColor veddkd3(const Row& r) {
  if (r.num("sum3").sign() < 0) return colour::negative;
  const bool total = r.has("kod_dop", {"ВСЕГО"}) || r.has("im", {"ИТОГО"});
  if (((r.num("sumd") != r.num("sum1") || r.num("sumr") != r.num("sum2")) && total) || r.has("im", {"НЕТ"})) return colour::disagree;
  return total ? colour::total : colour::white;
}
QColor veddkd9(const Row& r) {
  const Decimal nedop = r.num("nedop"), ost1 = r.num("ost1");
  if (december()) {
    if (r.has("rasdd", {"ИТОГО"}) ||
        (r.has("dkd", {"ИТОГО"}) && nedop == r.num("korp") && ost1 == r.num("zakr") && nedop.sign() >= 0))
      return colour::total;
    if (nedop != r.num("korp") || ost1 != r.num("zakr") || nedop.sign() < 0 || ost1.sign() < 0) return colour::disagree;
    return colour::white;
  }
  if (r.has("rasdd", {"ИТОГО"}) || r.has("dkd", {"ИТОГО"})) return colour::total;
  return nedop.sign() < 0 || ost1.sign() < 0 ? colour::disagree : colour::white;
}
QColor v503036(const Row& r) { return r.has("kod", {"ИТОГО"}) ? colour::total : colour::white; }
QColor veddkd40(const Row& r) { return r.has("rasdd", {"ИТОГО", "ВСЕГО"}) ? colour::total : colour::white; }
QColor veddkd10(const Row& r) { return r.has("rasdd", {"ИТОГО", "САЛЬДО"}) ? colour::total : colour::white; }
QColor zhars(const Row& r) { return r.has("im", {"ИТОГО"}) ? colour::total : colour::white; }
QColor zhrvif(const Row& r) { return r.has("rasdr", {"ИТОГО"}) ? colour::total : colour::white; }
QColor kontDog(const Row& r) { return r.empty("ndog") && r.empty("ddog") ? colour::noContract : colour::white; }
QColor visAr(const Row& r) { return r.empty("z_v") ? colour::noSource : colour::white; }
QColor zhurna(const Row& r) { return r.has("im", {"ИТОГО"}) ? colour::total : colour::white; }
QColor zhlbo(const Row& r) { return r.has("nrs", {"ИТОГО", "ВСЕГО"}) ? colour::total : colour::white; }
QColor dogov3(const Row& r) { return r.has("korg", {"ИТОГО", "САЛЬДО", "ОСТ."}) ? colour::total : colour::white; }
QColor dolgpr(const Row& r) {
  if (!r.has("nono", {"ИТОГО"})) return colour::white;
  return rules::val(stateText(QStringLiteral("razn1"))).isZero() ? colour::total : colour::failed;
}

enum class Match { exact, begins, contains, upper };
struct Entry {
  const char* name;
  Match match;
  Rule rule;  // nullptr: the branch is special (klassif, pros, rees0)
};

// The registry of palit, in the order of testing; the three of the mask step first.
const std::vector<Entry>& palitRegistry() {
  static const std::vector<Entry> v{
      {"kont_dog", Match::exact, kontDog}, {"vis_ar", Match::exact, visAr},     {"zhurna", Match::exact, zhurna},
      {"klassif", Match::upper, nullptr},  {"TSP3", Match::exact, tsp3},        {"sprpla", Match::exact, sprpla},
      {"TSPRA", Match::exact, tspra},      {"pros", Match::begins, nullptr},    {"otra", Match::exact, otra},
      {"v_2052", Match::exact, v2052},     {"otras", Match::exact, otras},      {"zharpl", Match::exact, zharpl},
      {"fot", Match::exact, fot},          {"otssv", Match::exact, otssv},      {"reepp", Match::exact, reepp},
      {"fsp", Match::exact, fsp},          {"kgb", Match::exact, kgb},          {"kgb1", Match::exact, kgb},
      {"visar", Match::exact, kgb},        {"kgzak1", Match::begins, kgzak1},   {"kgzak", Match::begins, kgzak},
      {"rees0", Match::exact, nullptr},    {"kgk", Match::begins, kgk},         {"kgp", Match::exact, kgp},
      {"kgp1", Match::exact, kgp1},        {"transf", Match::exact, transf},    {"ff_009", Match::exact, ff009},
      {"kd", Match::exact, kd},            {"memord2", Match::exact, memord2},  {"zh19", Match::exact, zh19},
      {"zhu19", Match::contains, zhu19},   {"znevpos", Match::exact, znevpos},  {"ved_us", Match::exact, vedUs},
      {"kgf2", Match::exact, kgf2},        {"karved", Match::exact, karvedTotals}, {"karved", Match::contains, karvedFamily},
      {"kar_ved", Match::exact, karVed},   {"kuifd057", Match::exact, kuifd057}, {"zhh805", Match::exact, zhh805},
      {"sprdox", Match::exact, sprdox},    {"kg", Match::exact, kg},            {"akt", Match::exact, akt},
      {"zhpetr", Match::exact, zhpetr},    {"dolgp", Match::exact, dolgp},      {"dolg1", Match::exact, dolg1},
      {"dolg6", Match::exact, dolg6},      {"f1vdkd", Match::exact, dolg6},     {"kuifd", Match::exact, kuifd},
      {"kuifd1", Match::exact, kuifd},     {"zaima", Match::exact, zaima},      {"veddkd1", Match::exact, veddkd1},
      {"veddkdpp", Match::exact, veddkdpp}, {"veddkd2", Match::exact, veddkd2}, {"veddkd3", Match::exact, veddkd3},
      {"veddkd9", Match::exact, veddkd9},  {"v_503036", Match::exact, v503036}, {"veddkd40", Match::exact, veddkd40},
      {"veddkd10", Match::exact, veddkd10}, {"zhars", Match::exact, zhars},     {"zhrvif", Match::exact, zhrvif},
      {"zhlbo", Match::exact, zhlbo},
  };
  return v;
}

const std::vector<Entry>& otprovRegistry() {
  static const std::vector<Entry> v{{"DOGOV3", Match::exact, dogov3}, {"dolgpr", Match::exact, dolgpr}};
  return v;
}

bool matches(const Entry& e, const QString& name) {
  const QString key = QString::fromUtf8(e.name);
  QString n = name;
  while (n.endsWith(u' ')) n.chop(1);
  switch (e.match) {
    case Match::exact: return n == key;
    case Match::begins: return n.startsWith(key);
    case Match::contains: return n.contains(key);
    case Match::upper: return n.toUpper() == key.toUpper();
  }
  return false;
}

const Entry* find(const std::vector<Entry>& reg, const QString& name) {
  for (const Entry& e : reg)
    if (matches(e, name)) return &e;
  return nullptr;
}

ui::ColourRule ruleOf(Rule r, const DbfTable& table, std::shared_ptr<rules::Context> ctx) {
  const DbfTable* t = &table;
  return [t, ctx, r](const DbfRecord& rec, int) { return r(Row(*t, rec, ctx.get())); };
}

}  // namespace

QString columnSource(const ui::BrowseColumn& c, const QString& alias) {
  if (!c.field.isEmpty()) return (alias + QLatin1Char('.') + c.field).toUpper();
  return c.source.toUpper();
}

ui::ColourRule tsp4CellRule(const DbfTable& table, std::shared_ptr<rules::Context> ctx, bool credit, bool q44Open) {
  const DbfTable* t = &table;
  return [t, ctx, credit, q44Open](const DbfRecord& rec, int) {
    Row r(*t, rec, ctx.get());
    const Value p = r.rel("tsp4", credit ? "prk" : "prd");
    const Decimal k = p.isText() ? rules::val(p.text()) : p.number();
    const char* rasdd = credit ? "rasdd1" : "rasdd";
    const char* rasdr = credit ? "rasdr1" : "rasdr";
    const char* ist = credit ? "ist1" : "ist";
    bool green = p.isEmpty() || (k == Decimal::fromInt(1) && r.text(rasdd).left(1).trimmed().isEmpty()) ||
                 (k == Decimal::fromInt(2) && r.empty(rasdr)) || (k == Decimal::fromInt(3) && r.text(ist).left(1).trimmed().isEmpty());
    if (green && q44Open) green = r.relEmpty("q44", credit ? "nk1" : "nd1");
    return green ? colour::failed : colour::white;
  };
}

// The cell rule of one column of `rees0` by its control source; empty when none fits.
std::function<QColor(const Row&)> rees0CellRule(const QString& source) {
  auto codes = [](const char* field, const char* t2n, const char* t1n, const char* t15, const char* t12, const char* t13,
                  const char* t14) {
    return [=](const Row& r) {
      if (r.empty(field)) return colour::white;
      bool bad = (r.relEmpty(t2n, "rasd") && r.relEmpty(t1n, "rasd") && r.relEmpty(t15, "ist")) ||
                 (!r.relEmpty(t1n, "rasd") && (r.relEmpty(t12, "cst") || r.relEmpty(t13, "cstv") || r.relEmpty(t14, "st")));
      return bad ? colour::failed : colour::white;
    };
  };
  auto accounts = [](const Row& r) {
    bool bad = (r.relEmpty("tsp4", "nd") || r.relEmpty("tsp4", "nk")) && !(r.empty("nd") && r.empty("nk"));
    return bad ? colour::failed : colour::white;
  };
  if (source.contains(QLatin1String(".KRN")))
    return [](const Row& r) { return r.relEmpty("tsp2", "org") && !r.empty("krn") ? colour::failed : colour::white; };
  if (source.contains(QLatin1String(".ND")) || source.contains(QLatin1String(".NK"))) return accounts;
  if (source.contains(QLatin1String(".BK1"))) return codes("bk1", "ts2n", "ts1n", "ts15", "ts12", "ts13", "ts14");
  if (source.contains(QLatin1String(".BK"))) return codes("bk", "tsp2n", "tsp1n", "tsp15", "tsp12", "tsp13", "tsp14");
  return {};
}

ui::ColourRule rees0Rule(const ui::BrowseModel& model, const QString& alias, std::shared_ptr<rules::Context> ctx) {
  std::vector<std::function<QColor(const Row&)>> cells;
  for (int c = 0; c < model.columnCount(); ++c) cells.push_back(rees0CellRule(columnSource(model.column(c), alias)));
  const DbfTable* t = &model.table();
  return [t, ctx, cells](const DbfRecord& rec, int column) {
    if (column < 0 || column >= static_cast<int>(cells.size()) || !cells[static_cast<size_t>(column)]) return colour::white;
    return cells[static_cast<size_t>(column)](Row(*t, rec, ctx.get()));
  };
}

ui::ColourRule klassifRule(const DbfTable& table, bool underCorrection) {
  const bool itStr = table.fieldIndex(QStringLiteral("IT_STR")) >= 0 && table.field(table.fieldIndex(QStringLiteral("IT_STR"))).type == 'L';
  if (!underCorrection && !itStr) return {};
  const DbfTable* t = &table;
  std::shared_ptr<const expr::Node> key;
  const QString keyText = pole.get().trimmed();
  if (underCorrection && !keyText.isEmpty()) {
    try {
      key = expr::compile(keyText);
    } catch (const std::exception&) {
    }
  }
  const QString alias = QFileInfo(table.path()).completeBaseName().toLower();
  // The row under correction is read as it stands at each repaint: a lookup changes its key, an
  // append step moves it to a new row.
  return [t, itStr, underCorrection, key, alias](const DbfRecord& rec, int) {
    if (underCorrection) {
      const int at = rzap.get();
      if (at > 0 && static_cast<int>(rec.recno()) == at) return colour::corrected;
      QString wanted = polerzap.get();
      while (wanted.endsWith(u' ')) wanted.chop(1);
      if (key && !wanted.trimmed().isEmpty()) {
        RowResolver row(*t, alias);
        row.setRecord(&rec);
        expr::ChainResolver chain{&row, &VarStore::global().resolver()};
        QString v = expr::evaluate(*key, chain).text();
        while (v.endsWith(u' ')) v.chop(1);
        if (v == wanted) return colour::corrected;
      }
    }
    if (itStr && rec.get(QStringLiteral("IT_STR")).logical()) return colour::total;
    return colour::white;
  };
}

ui::ColourRule palitRuleIn(const QString& name, const DbfTable& table, std::shared_ptr<rules::Context> ctx) {
  const Entry* e = find(palitRegistry(), name);
  if (!e) return {};
  if (e->rule) return ruleOf(e->rule, table, ctx);
  const QString n = QString::fromUtf8(e->name);
  if (n == QLatin1String("klassif")) return klassifRule(table, !polerzap.get().trimmed().isEmpty());
  if (n == QLatin1String("pros")) return prosRowRule(name, table, ctx);
  return {};  // rees0: cell rules, which need the columns
}

ui::ColourRule palitRule(const QString& name, const DbfTable& table) { return palitRuleIn(name, table, rules::currentContext()); }

ui::ColourRule otprovRule(const QString& name, const DbfTable& table) {
  const Entry* e = find(otprovRegistry(), name);
  return e ? ruleOf(e->rule, table, rules::currentContext()) : ui::ColourRule();
}

ui::ColourRule cmgrbrowRule(const DbfTable& table) {
  int i = table.fieldIndex(QStringLiteral("IT_STR"));
  if (i < 0 || table.field(i).type != 'L') return {};
  return [i](const DbfRecord& rec, int) { return rec.get(i).logical() ? colour::total : colour::white; };
}

}  // namespace orve::shell
