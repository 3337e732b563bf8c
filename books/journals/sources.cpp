/*
 * Builds two expense journals that set plan amounts and payments beside the part financed from the
 * saved transfer codes and the part that is not: one by classification code in q29.dbf, one by
 * organisation name in q37.dbf. The page settings become an Options value, which steers cashSides
 * over the postings and planRows over the department's tables. Both hand their rows to callbacks
 * that add them up by key, and the sums are then rounded and written with their totals. A row of
 * the organisation journal opens a card that repeats the selection by code. The card takes its
 * settings from the options the journal stored with its run, not from the page, so toContext and
 * fromContext have to agree on names and formats.
 */
#include "books/journals/sources.h"

#include <set>

#include "books/journals/card.h"
#include "books/journals/department.h"
#include "books/journals/frame.h"
#include "books/journals/mbt.h"
#include "books/journals/page.h"
#include "books/journals/postings.h"
#include "platform/ui/interaction.h"
#include "shell/commands.h"
#include "shell/state.h"

namespace orve::books::journals::sources {

namespace {

const QString kTotal = QStringLiteral("ИТОГО ");
const QString kZag5 = QStringLiteral("Журнал расходов по видам источников финансирования ");
const QString kZag6 = QStringLiteral("Журнал расходов по организациям по видам источников финансирования ");

// Writes a flag in the form fromContext tests for: exactly "1" means set, and other text reads as
// not set.
QString on(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }

// The journals' check: without saved transfer codes there is nothing to split by.
bool savedListGiven() {
  if (!savedCodes().isEmpty()) return true;
  ui::interaction().message(QStringLiteral("Не выбраны коды доходов для расчета журнала"), QStringLiteral("Возрат"));
  return false;
}

// The names here must match those in setAmounts and amountColumns, which reach the fields by name.
// Unit and decimals shape the fields, so a table has to be created with the same Options its
// amounts were rounded with.
std::vector<DbfField> amountFields(const Options& o) {
  std::vector<DbfField> f;
  for (const char* n : {"plan", "plan1", "plan2", "kas", "kas1", "kas2"})
    f.push_back(amountField(QString::fromLatin1(n), o.rub, o.sp2));
  return f;
}

void setAmounts(DbfRecord& r, const Amounts& a) {
  r.set(QStringLiteral("plan"), a.plan);
  r.set(QStringLiteral("plan1"), a.plan1);
  r.set(QStringLiteral("plan2"), a.plan2);
  r.set(QStringLiteral("kas"), a.kas);
  r.set(QStringLiteral("kas1"), a.kas1);
  r.set(QStringLiteral("kas2"), a.kas2);
}

// Without plan data the three plan columns are left out of the browse only; the table still has
// the fields, filled with whatever the sums hold, which is zero when no plan row arrived.
std::vector<ui::BrowseColumn> amountColumns(bool withPlan, const Options& o) {
  const QString kPicture = amountPicture(o.rub, o.sp2);
  std::vector<ui::BrowseColumn> c;
  if (withPlan) {
    c.push_back({QStringLiteral("plan"), QStringLiteral("План"), kPicture});
    c.push_back({QStringLiteral("plan1"), QStringLiteral("За счет фин.помощи"), kPicture});
    c.push_back({QStringLiteral("plan2"), QStringLiteral("За счет собств.средств"), kPicture});
  }
  c.push_back({QStringLiteral("kas"), QStringLiteral("Выбытия"), kPicture});
  c.push_back({QStringLiteral("kas1"), QStringLiteral("За счет фин.помощи"), kPicture});
  c.push_back({QStringLiteral("kas2"), QStringLiteral("За счет собств.средств"), kPicture});
  return c;
}

// Table q29 of journal 5 and of the card: the code parts, then the six amounts.
void writeCodeTable(const std::vector<std::pair<Code, Amounts>>& rows, const Options& o) {
  // The grand total row of codeRows puts its caption into rasdr, so that field has to stay wide
  // enough for the word as well as for a code.
  std::vector<DbfField> f{DbfField::C(QStringLiteral("rk"), 3),    DbfField::C(QStringLiteral("rasdr"), 10),
                          DbfField::C(QStringLiteral("cst"), 10),  DbfField::C(QStringLiteral("cstv"), 3),
                          DbfField::C(QStringLiteral("pvid"), 5),  DbfField::C(QStringLiteral("st"), 3)};
  for (const DbfField& a : amountFields(o)) f.push_back(a);
  auto t = createWork(QStringLiteral("q29.dbf"), f);
  for (const auto& [c, a] : rows) {
    DbfRecord r = t->blank();
    r.set(QStringLiteral("rk"), c.rk);
    r.set(QStringLiteral("rasdr"), c.rasdr);
    r.set(QStringLiteral("cst"), c.cst);
    r.set(QStringLiteral("cstv"), c.cstv);
    r.set(QStringLiteral("pvid"), c.pvid);
    r.set(QStringLiteral("st"), c.st);
    setAmounts(r, a);
    t->append(r);
  }
}

std::vector<ui::BrowseColumn> codeColumns(bool withPlan, const Options& o) {
  std::vector<ui::BrowseColumn> c{{QStringLiteral("rk"), QStringLiteral("Вед")},   {QStringLiteral("rasdr"), QStringLiteral("РП")},
                                  {QStringLiteral("cst"), QStringLiteral("ЦСР")},  {QStringLiteral("cstv"), QStringLiteral("ВР")},
                                  {QStringLiteral("pvid"), QStringLiteral("ПВР")}, {QStringLiteral("st"), QStringLiteral("КОСГУ")}};
  for (const ui::BrowseColumn& a : amountColumns(withPlan, o)) c.push_back(a);
  return c;
}

// Raw sums by key: the cash of the postings and the plan rows.
template <class Key>
struct Raw {
  // A key comes into being, with zero amounts, on the first row that mentions it. Here plan2 and
  // kas2 stay unset; rounded derives them later from the other sums.
  std::map<Key, Amounts> sums;
  void cash(const Key& k, const Decimal& kas, const Decimal& kas1) {
    Amounts& a = sums[k];
    a.kas += kas;
    a.kas1 += kas1;
  }
  // A plan row is financed as a whole or not at all, so its full sum goes to plan1 too. Payments
  // differ: cash receives the financed part ready-made from cashSides.
  void plan(const Key& k, const Decimal& s, bool financed) {
    Amounts& a = sums[k];
    a.plan += s;
    if (financed) a.plan1 += s;
  }
};

// Rounded detail rows by code, the all-zero ones left out.
std::map<Code, Amounts> details(const std::map<Code, Amounts>& raw, int rub, int sp2) {
  // Rounding happens per code before codeRows adds anything up, so the subtotals are sums of the
  // rounded rows and agree with the rows on show.
  std::map<Code, Amounts> out;
  for (const auto& [c, a] : raw)
    if (!a.zero()) out[c] = rounded(a, rub, sp2);
  return out;
}

// Rebuilds the options for the card from the journal it was opened from. Period, unit and decimals
// come from the journal itself and the page settings from its stored options, while cash mode,
// accumulation account and branch are read again from the shell variables.
Options fromContext(const JournalContext& j) {
  Options o;
  o.ndr = j.period.from;
  o.kdr = j.period.to;
  o.saved = j.option(QStringLiteral("doh"));
  o.check11 = j.option(QStringLiteral("check11")) == QStringLiteral("1");
  o.pdd = j.option(QStringLiteral("pdd")) == QStringLiteral("1");
  o.admin = j.option(QStringLiteral("admin")) == QStringLiteral("1");
  o.subKind = j.option(QStringLiteral("pvr")) == QStringLiteral("1");
  // An empty stored text gives an empty list, which cashSides takes as no restriction by kind.
  o.kinds = j.option(QStringLiteral("kinds")).split(QLatin1Char(','), Qt::SkipEmptyParts);
  for (QString& k : o.kinds) k = k.trimmed();
  o.cash = shell::vvvkar.get() == 1;
  o.accumulation = noBlanks(shell::chet_akk.get()).mid(1, 8);
  o.branch = shell::vvvobf.get() == 2;
  o.rub = j.rub;
  o.sp2 = j.sp2;
  return o;
}

// Keeps just the page settings. A setting added to Options that changes the selection must be
// added here and in fromContext, or the card will no longer add up to its row.
std::map<QString, QString> toContext(const Options& o) {
  return {{QStringLiteral("doh"), o.saved},       {QStringLiteral("check11"), on(o.check11)},
          {QStringLiteral("pdd"), on(o.pdd)},      {QStringLiteral("admin"), on(o.admin)},
          {QStringLiteral("pvr"), on(o.subKind)}, {QStringLiteral("kinds"), o.kinds.join(QLatin1Char(','))}};
}

void compute5(JournalRun& run) {
  const Options o = pageOptions();
  Raw<Code> raw;
  cashSides(o, [&](const QString&, const Code& c, const Decimal& kas, const Decimal& kas1) { raw.cash(c, kas, kas1); });
  // False means the department's tables were not available; the journal is then still built, from
  // payments alone and without plan columns.
  const bool withPlan = planRows(o, PlanRules::ByCode, [&](const QString&, const Code& c, const Decimal& s, bool financed) {
    raw.plan(c, s, financed);
  });
  writeCodeTable(codeRows(details(raw.sums, o.rub, o.sp2)), o);
  run.zag = kZag5 + zagvfo.get();
  zagsw = run.zag + periodText() + prub.get();
  run.columns = codeColumns(withPlan, o);
}

// Sums first by organisation key, then by short name. Accounts sharing a name are added up
// unrounded and rounded once, as one row.
void compute6(JournalRun& run) {
  const Options o = pageOptions();
  Raw<QString> raw;
  cashSides(o, [&](const QString& org, const Code&, const Decimal& kas, const Decimal& kas1) { raw.cash(org, kas, kas1); });
  const bool withPlan = planRows(o, PlanRules::ByOrganisation, [&](const QString& org, const Code&, const Decimal& s,
                                                                   bool financed) { raw.plan(org, s, financed); });
  // Organisations of one short name make one row; plan rows of an account the classifier does
  // not know have no name to go under.
  const Organisations orgs = organisations();
  std::map<QString, Amounts> byName;
  for (const auto& [org, a] : raw.sums) {
    auto it = orgs.find(org);
    if (a.zero() || it == orgs.end()) continue;
    byName[it->second.korg].add(a);
  }
  std::vector<DbfField> f{DbfField::C(QStringLiteral("korg"), 40)};
  for (const DbfField& a : amountFields(o)) f.push_back(a);
  auto t = createWork(QStringLiteral("q37.dbf"), f);
  // Adds up the rounded rows, so the total equals the sum of what is displayed.
  Amounts total;
  auto put = [&](const QString& korg, const Amounts& a) {
    DbfRecord r = t->blank();
    r.set(QStringLiteral("korg"), korg);
    setAmounts(r, a);
    t->append(r);
  };
  for (const auto& [korg, a] : byName) {
    const Amounts shown = rounded(a, o.rub, o.sp2);
    total.add(shown);
    put(korg, shown);
  }
  put(kTotal, total);
  t.reset();
  run.zag = kZag6 + zagvfo.get();
  // The card reads these back through fromContext.
  run.options = toContext(o);
  run.columns = {{QStringLiteral("korg"), QStringLiteral("Наименование")}};
  for (const ui::BrowseColumn& a : amountColumns(withPlan, o)) run.columns.push_back(a);
}

// The card: journal 6's selection for the organisations of the row's short name, by code.
bool computeCard(const CardContext& ctx, CardRun& run) {
  const JournalContext& j = *ctx.journal;
  const Options o = fromContext(j);
  const QString korg = ctx.text(QStringLiteral("korg"));
  // The total row has no organisation of its own, so its caption selects every organisation in the
  // classifier.
  const bool all = korg.contains(QStringLiteral("ИТОГО"));
  // The card has to repeat the grouping by name: all accounts under the row's short name belong to
  // it. Since the set is filled from the classifier, plan rows of unknown accounts stay out here
  // just as they do in the journal.
  std::set<QString> set;
  for (const auto& [key, org] : organisations())
    if (all || org.korg == korg) set.insert(key);
  Raw<Code> raw;
  cashSides(o, [&](const QString& org, const Code& c, const Decimal& kas, const Decimal& kas1) {
    if (set.count(org)) raw.cash(c, kas, kas1);
  });
  // The rules must be the ones compute6 uses; with ByCode the plan figures of the card would come
  // from a different choice of rows.
  planRows(o, PlanRules::ByOrganisation, [&](const QString& org, const Code& c, const Decimal& s, bool financed) {
    if (set.count(org)) raw.plan(c, s, financed);
  });
  writeCodeTable(codeRows(details(raw.sums, o.rub, o.sp2)), o);
  run.basa = QStringLiteral("q29.dbf");
  run.rbasa = QStringLiteral("vedzhfin.frx");
  run.title = kZag5 + QStringLiteral("по организации: ") + korg + QLatin1Char(' ') + j.zag1 + j.unit;
  run.columns = codeColumns(true, o);
  return true;
}

}  // namespace

// Takes a snapshot of the page and shell variables, so one run works with one set of settings
// throughout.
Options pageOptions() {
  Options o;
  o.ndr = ndr.get();
  o.kdr = kdr.get();
  o.saved = zzzzzzzdoh.get();
  o.check11 = mbt::pageOption("Check11");
  o.pdd = mbt::pageOption("Check10");
  o.admin = mbt::pageOption("Check4") || mbt::pageOption("Check2");
  o.subKind = mbt::pageOption("Check5");
  // Blank items are dropped, so "1, 2,," gives "1" and "2".
  for (const QString& k : myvfo.get().split(QLatin1Char(','), Qt::SkipEmptyParts))
    if (!k.trimmed().isEmpty()) o.kinds << k.trimmed();
  o.cash = shell::vvvkar.get() == 1;
  // Drops the first character of the account and keeps the next eight; cashSides cuts the credit
  // account the same way before comparing, so the two cuts must change together.
  o.accumulation = noBlanks(shell::chet_akk.get()).mid(1, 8);
  o.branch = shell::vvvobf.get() == 2;
  // A unit of zero or less counts as 1.
  o.rub = shell::rub.get() > 0 ? shell::rub.get() : 1;
  o.sp2 = sp2.get();
  return o;
}

// Looks for the first 20 characters of the code, blanks removed, anywhere in the saved text. The
// test for an empty code is needed because an empty string is contained in any text, so postings
// without a transfer code would count as financed.
bool inSavedList(const Options& o, const QString& code) {
  const QString c = noBlanks(code.left(20));
  return !c.isEmpty() && o.saved.contains(c);
}

// A second condition on top of inSavedList, in force only with check11; without it every
// classification passes. A saved text without a comma is a single code, and what follows its first
// 20 characters must equal the classification: with 23 characters saved, the last three are
// compared. With several codes it is enough that the saved text contains the classification.
bool classificationTaken(const Options& o, const QString& dkd) {
  if (!o.check11) return true;
  const QString v = noBlanks(dkd);
  if (v.isEmpty()) return false;
  if (!o.saved.contains(QLatin1Char(','))) return v == noBlanks(o.saved).mid(20);
  return o.saved.contains(v);
}

// Calls back up to twice per accepted posting, once for the debit code and once for the credit
// code with the opposite sign, so a posting that moves money from one code to another takes it off
// one and adds it to the other. With no td01.dbf there are no calls.
void cashSides(const Options& o, const CashSide& each) {
  auto t = openData(QStringLiteral("td01.dbf"));
  if (!t) return;
  const Organisations orgs = organisations();
  Fields f{*t};
  const int dv = f("dv"), nd = f("nd"), nk = f("nk"), sumst = f("sumst"), nrs = f("nrs"), nomb = f("nomb"),
            chet = f("chet"), nbank = f("nbank"), rk = f("rk");
  struct Side {
    int rasdr, cst, cstv, pvid, st, rasddr, dkdr;
  };
  const Side debit{f("rasdr"), f("cst"), f("cstv"), f("pvid"), f("st"), f("rasddr"), f("dkdr")};
  const Side credit{f("rasdr1"), f("cst1"), f("cstv1"), f("pvid1"), f("st1"), f("rasddr1"), f("dkdr1")};
  // Returning true moves the scan on to the next record, so each rejected posting leaves here
  // early.
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const QDate d = r.date(dv);
    // Both ends of the period are included; a posting without a valid date is left out.
    if (!d.isValid() || d < o.ndr || d > o.kdr) return true;
    const QString debitAccount = noBlanks(text(r, nd));
    // The kind is the first character of the debit account, and it decides for both sides of the
    // posting.
    if (!o.kinds.isEmpty() && !o.kinds.contains(debitAccount.left(1))) return true;
    if (!o.pdd && !debitAccount.startsWith(QLatin1Char('1'))) return true;
    const QString n = text(r, nrs), b = text(r, nomb);
    // In cash mode a posting counts when its budget account or bank differs from the
    // organisation's own and its credit account matches the accumulation account. A difference in
    // either account or bank is enough.
    if (o.cash && !((text(r, chet).trimmed() != n.trimmed() || text(r, nbank).trimmed() != b.trimmed()) &&
                    noBlanks(text(r, nk)).mid(1, 8) == o.accumulation))
      return true;
    const Organisation* org = organisationOf(orgs, n, b);
    if (!org || org->justice) return true;
    const QString key = orgKey(n, b);
    // Cash mode turns the sign round: a posting of 100 gives -100 on the debit code and +100 on
    // the credit code, where otherwise it gives +100 and -100.
    const Decimal sum = o.cash ? -number(r, sumst) : number(r, sumst);
    const auto side = [&](const Side& s, const Decimal& amount) {
      // A side without a section code carries no expense code and is not reported.
      if (text(r, s.rasdr).trimmed().isEmpty()) return;
      // Parts that were not asked for are left empty, so amounts differing only in rk or pvid fall
      // under one key.
      const Code c{o.admin ? text(r, rk).trimmed() : QString(), text(r, s.rasdr).trimmed(), text(r, s.cst).trimmed(),
                   text(r, s.cstv).trimmed(), o.subKind ? text(r, s.pvid).trimmed() : QString(),
                   text(r, s.st).trimmed().left(3)};
      // Judged by this side's own transfer code and classification, so one side of a posting can
      // be financed while the other is not.
      const bool financed = inSavedList(o, text(r, s.rasddr)) && classificationTaken(o, text(r, s.dkdr));
      each(key, c, amount, financed ? amount : Decimal());
    };
    side(debit, sum);
    side(credit, -sum);
    return true;
  });
}

// Returns false, with no callback made, when one of the four required tables is missing; bd02 and
// bd03 are optional. The lookups are read first, then the plan rows are checked against them and
// collected, and the callbacks run at the end. True with no callbacks means that no row passed.
bool planRows(const Options& o, PlanRules rules, const PlanRow& each) {
  Department dep;
  for (const char* n : {"bd01", "bsp9", "bchet", "borgkod"})
    if (!dep.has(QString::fromLatin1(n))) return false;
  // A field the table lacks reads as empty text, so differing table layouts are handled by the
  // same tests as blank values.
  const auto trimmed = [](const DbfRecord& r, const DbfTable* t, const char* n) {
    const int i = t->fieldIndex(QString::fromLatin1(n));
    return i < 0 ? QString() : r.text(i).trimmed();
  };
  // Kinds of plan operations, and those marked as financed by transfers.
  std::set<QString> kinds, marked;
  const DbfTable* bsp9 = dep.table(QStringLiteral("bsp9"));
  dep.scan(QStringLiteral("bsp9"), [&](const DbfRecord& r) {
    const auto x = [&](const char* n) { return trimmed(r, bsp9, n); };
    // Leaves the kinds of operation that are plan, are not limits and are not marked with a minus.
    if (x("planfakt") != QStringLiteral("План") || x("plan") == QStringLiteral("Лимиты") || x("pr") == QStringLiteral("-"))
      return true;
    if (!o.pdd && x("vidbd") == QStringLiteral("2")) return true;
    kinds.insert(x("vo"));
    // Whether this set ends up empty decides further down how plan rows are told to be financed.
    if (!x("pr_b").isEmpty()) marked.insert(x("vo"));
    return true;
  });
  std::set<QString> accounts;
  const DbfTable* bchet = dep.table(QStringLiteral("bchet"));
  dep.scan(QStringLiteral("bchet"), [&](const DbfRecord& r) {
    if (trimmed(r, bchet, "p_f").toUpper() != QStringLiteral("Ф") && trimmed(r, bchet, "pbank") != QStringLiteral("-"))
      accounts.insert(orgKey(trimmed(r, bchet, "chet"), trimmed(r, bchet, "nomb")));
    return true;
  });
  struct Pair {
    QString rk, rasdd, dkd;
  };
  // Keyed by the full five-part code, whatever parts the journal displays. When a code occurs more
  // than once, emplace keeps its first record.
  std::map<QStringList, Pair> codes;
  const DbfTable* borgkod = dep.table(QStringLiteral("borgkod"));
  dep.scan(QStringLiteral("borgkod"), [&](const DbfRecord& r) {
    const auto x = [&](const char* n) { return trimmed(r, borgkod, n); };
    codes.emplace(QStringList{x("rk"), x("rasd"), x("cst"), x("cstv"), x("pvid")}, Pair{x("rk"), x("rasdd"), x("dkd")});
    return true;
  });
  struct Row {
    QString org;
    Code code;
    Decimal sum;
    bool financed;
  };
  std::vector<Row> rows;
  for (const char* name : {"bd01", "bd02", "bd03"}) {
    const QString n = QString::fromLatin1(name);
    if (!dep.has(n)) continue;
    const DbfTable* t = dep.table(n);
    const int dv = t->fieldIndex(QStringLiteral("dv"));
    dep.scan(n, [&](const DbfRecord& r) {
      const auto x = [&](const char* f) { return trimmed(r, t, f); };
      const QDate d = dv < 0 ? QDate() : r.date(dv);
      if (!d.isValid() || d < o.ndr || d > o.kdr) return true;
      if (!accounts.count(orgKey(x("chet"), x("nbank"))) || !kinds.count(x("vo"))) return true;
      // The two journals demand different parts of the code: cstv for the journal by code, st for
      // the one by organisation.
      if (x(rules == PlanRules::ByCode ? "cstv" : "st").isEmpty()) return true;
      // A plan row whose code is not in borgkod is dropped, since its transfer code and
      // classification would be unknown.
      auto it = codes.find(QStringList{x("rk"), x("rasd"), x("cst"), x("cstv"), x("pvid")});
      if (it == codes.end()) return true;
      const bool r181 = it->second.rk == QStringLiteral("181");
      // By code, a branch sees only the rows of 181 and the others see everything except them; by
      // organisation, rows of 181 are left out for both.
      if (rules == PlanRules::ByCode ? r181 != o.branch : r181) return true;
      Row row;
      // The account in lich takes precedence and is keyed without a second part; nrs with nomb
      // serves when it is blank.
      row.org = x("lich").isEmpty() ? orgKey(x("nrs"), x("nomb")) : orgKey(x("lich"), QString());
      row.code = {o.admin ? x("rk") : QString(), x("rasd"), x("cst"), x("cstv"), o.subKind ? x("pvid") : QString(),
                  x("st").left(3)};
      // A row's plan is the sum of up to four fields; those its table lacks are passed over.
      for (const char* s : {"sum1", "sum2", "sum3", "sum4"}) {
        const int i = t->fieldIndex(QString::fromLatin1(s));
        if (i >= 0) row.sum += r.number(i);
      }
      // Once a single kind is marked in bsp9, the mark alone decides and the saved codes are not
      // consulted. They decide only when no kind at all is marked.
      row.financed = marked.empty() ? inSavedList(o, it->second.rasdd) && classificationTaken(o, it->second.dkd)
                                    : marked.count(x("vo")) > 0;
      rows.push_back(std::move(row));
      return true;
    });
  }
  // The department's database is closed before the journal goes on.
  dep.close();
  for (const Row& r : rows) each(r.org, r.code, r.sum, r.financed);
  return true;
}

void Amounts::add(const Amounts& a) {
  plan += a.plan;
  plan1 += a.plan1;
  plan2 += a.plan2;
  kas += a.kas;
  kas1 += a.kas1;
  kas2 += a.kas2;
}

// The remainder is worked out from the unrounded amounts and rounded separately; plan2 and kas2 of
// the argument are ignored. Sums therefore have to be complete before they come here, and rounded
// results should be combined with add, not passed through again.
Amounts rounded(const Amounts& raw, int rub, int sp2v) {
  Amounts a;
  a.plan = amount(raw.plan, rub, sp2v);
  a.plan1 = amount(raw.plan1, rub, sp2v);
  a.plan2 = amount(raw.plan - raw.plan1, rub, sp2v);
  a.kas = amount(raw.kas, rub, sp2v);
  a.kas1 = amount(raw.kas1, rub, sp2v);
  a.kas2 = amount(raw.kas - raw.kas1, rub, sp2v);
  return a;
}

// Expects rounded details and returns the rows in display order: details and subtotals mixed in
// the order of Code, then the grand total, then the summary by KOSGU over all codes.
std::vector<std::pair<Code, Amounts>> codeRows(const std::map<Code, Amounts>& details) {
  // Subtotals apart from the details: a detail whose code is also a subtotal's (a code without
  // KOSGU is its kind's total) shows once, as that subtotal, not added to it a second time.
  std::map<Code, Amounts> totals;
  std::map<QString, Amounts> byKosgu;
  Amounts total;
  for (const auto& [c, a] : details) {
    total.add(a);
    // KOSGU groups of the code: "2" + "00", and "21" + "0" unless the KOSGU ends in "0".
    QStringList kosgu{c.st};
    if (!c.st.isEmpty()) {
      // For 225 the groups are 225, 200 and 220; for 220 they are 220 and 200.
      kosgu << c.st.left(1) + QStringLiteral("00");
      if (c.st.size() > 2 && c.st[2] != QLatin1Char('0')) kosgu << c.st.left(2) + QStringLiteral("0");
    }
    for (qsizetype i = 0; i < kosgu.size(); ++i) {
      // Index 0 is the detail's own KOSGU, which already has a row under the full code, so only
      // the wider groups become subtotals here. The summary by KOSGU takes the detail's own value
      // too.
      if (i > 0) totals[{c.rk, c.rasdr, c.cst, c.cstv, c.pvid, kosgu[i]}].add(a);
      byKosgu[kosgu[i]].add(a);
    }
    // Section 0702 is gathered under 0700. The subtotals then narrow step by step: rk, section,
    // section with KOSGU, rasdr, with cst, and with cstv.
    const QString section = c.rasdr.left(2) + QStringLiteral("00");
    totals[{c.rk, {}, {}, {}, {}, {}}].add(a);
    totals[{c.rk, section, {}, {}, {}, {}}].add(a);
    for (const QString& st : kosgu)
      if (!st.isEmpty()) totals[{c.rk, section, {}, {}, {}, st}].add(a);
    totals[{c.rk, c.rasdr, {}, {}, {}, {}}].add(a);
    totals[{c.rk, c.rasdr, c.cst, {}, {}, {}}].add(a);
    totals[{c.rk, c.rasdr, c.cst, c.cstv, {}, {}}].add(a);
  }
  std::map<Code, Amounts> all = totals;
  for (const auto& [c, a] : details) all.emplace(c, a);
  std::vector<std::pair<Code, Amounts>> out;
  for (const auto& [c, a] : all) {
    // Amounts that cancel out, such as +5 and -5 under one subtotal, leave a row with nothing to
    // show.
    if (a.zero() && a.kas2.isZero()) continue;  // plan, kas, kas1 and kas2
    // When rk is not split out, the subtotal by rk has an empty code and would repeat the grand
    // total added below.
    if (c.rk.isEmpty() && c.rasdr.isEmpty() && c.cst.isEmpty() && c.cstv.isEmpty() && c.st.isEmpty()) continue;
    out.emplace_back(c, a);
  }
  // The caption sits in rasdr, and rk stays empty.
  out.emplace_back(Code{{}, kTotal, {}, {}, {}, {}}, total);
  for (const auto& [st, a] : byKosgu) out.emplace_back(Code{{}, {}, {}, {}, {}, st}, a);
  return out;
}

// The table named in basa must be the one compute5 writes. No card is attached to this journal.
bool journal5() {
  Journal j;
  j.mgrbrw = QStringLiteral("zhrvif");
  j.basa = QStringLiteral("q29.dbf");
  j.rbasa = QStringLiteral("vedzhfin.frx");
  j.itt = QStringLiteral("ИТОГО");
  j.check = savedListGiven;
  j.compute = compute5;
  return run(j);
}

bool journal6() {
  Journal j;
  j.mgrbrw = QStringLiteral("znevpos");
  j.basa = QStringLiteral("q37.dbf");
  j.rbasa = QStringLiteral("vedzhorg.frx");
  j.itt = QStringLiteral("ИТОГО");
  j.itt1 = QStringLiteral("САЛЬДО");
  j.itt2 = QStringLiteral("ВСЕГО");
  j.check = savedListGiven;
  j.compute = compute6;
  j.card = card6;
  // This caption goes through the global store rather than a field of the journal, so it has to be
  // set before run.
  VarStore::global().set(QStringLiteral("itt3"), QStringLiteral("ОСТАТОК"));
  return run(j);
}

void card6() {
  // Static, so the card description outlives this call.
  static const Card card{QStringLiteral("zhrvif"), true, computeCard, {}, true};
  openCard(card);
}

// Ties the two page buttons to their journals; the command arguments and the journals' results are
// not used.
void registerSources() {
  auto& c = shell::Commands::instance();
  c.add(QStringLiteral("journal.Command15"), [](const shell::CommandArgs&) { journal5(); });
  c.add(QStringLiteral("journal.Command22"), [](const shell::CommandArgs&) { journal6(); });
}

}  // namespace orve::books::journals::sources
