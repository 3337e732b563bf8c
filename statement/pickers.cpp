/*
 * Turns a classifier row picked on the debit or credit side into edits of a statement line held as
 * a map of field texts. A line is read from its record, changed in memory by one of the write
 * functions, and reaches the record again only through writeLine. The expense, revenue, source and
 * grid writes fill the picked side first and then let clearOtherSide adjust the opposite side from
 * a table keyed on the correspondence kinds. The remaining functions decide from their arguments
 * which picker, button or row applies. Nothing is remembered between calls, so the kinds passed in
 * have to belong to the line being edited.
 */
#include "statement/pickers.h"

#include <array>

#include "statement/posting.h"

namespace orve::statement {

namespace {

// The two sides share base field names: debit uses the bare name and credit adds "1", so `rk` is
// debit and `rk1` is credit.
QString sfx(Side s) { return s == Side::Credit ? QStringLiteral("1") : QString(); }
Side other(Side s) { return s == Side::Credit ? Side::Debit : Side::Credit; }
QString get(const Line& l, const QString& f) { return l.value(f); }
bool filled(const Line& l, const QString& f) { return !l.value(f).trimmed().isEmpty(); }
// Stores empty text instead of removing the key, because writeLine visits only keys present in the
// map; a removed key would leave the old value in the record.
void clear(Line& l, Side s, const QStringList& fields) {
  for (const QString& f : fields) l[f + sfx(s)] = QString();
}

// Clearing this group also wipes `st` and the joined `rasd`, so code that derives `st` from
// another code has to do so after the clear.
const QStringList kExpense{"rk", "rasdr", "cst", "cstv", "pvid", "st", "rasd"};
const QStringList kRevenue{"rasdd", "dkd"};
const QStringList kTransfer{"rasddr", "dkdr"};

// `rasd` is derived from six parts of the same side, so this must run after the last of them has
// been written.
void rebuildRasd(Line& l, Side s, const PickSettings& st) {
  const QString x = sfx(s);
  l[QStringLiteral("rasd") + x] = joinRasd({get(l, "rk" + x), get(l, "rasdr" + x), get(l, "cst" + x), get(l, "cstv" + x),
                                            get(l, "pvid" + x), get(l, "st" + x)},
                                           st.kolscst, st.st);
}

// The other side's adjustment: the first row whose condition holds.
enum class Transfer { Never, Always, DebitPick };
// One row of the decision table. The first three conditions and `keptKinds` select the row; the
// remaining fields say what happens to the side that was not picked.
struct ClearCase {
  char id;
  bool vidbud1;            // the workstation is of kind "1"
  const char* kind;        // the other side's kind, "" any
  bool kindOnlyForCodes;   // the kind counts only for expense codes and sources
  // Kinds of the other side that the case leaves to the later ones, for revenue codes too: a
  // side whose correspondence asks for a revenue or an expense code keeps it, since the store
  // refuses such a side with a source or without its code.
  const char* keptKinds;
  bool fillDefault, clearSource, clearRevenue, clearExpense;
  // DebitPick clears the other side's transfer pair only when the pick was on debit; a credit pick
  // leaves the debit pair alone.
  Transfer transfer;       // the transfer code, for expense codes
  bool clearKim;           // the kind of funds, for revenue codes
};
// Order matters, as the first match wins. With `vidbud` "1", a revenue pick opposite a blank kind
// takes A, since A tests its kind only for codes; opposite kind "1" it is turned away by
// `keptKinds` and takes B. An expense pick opposite a blank kind matches nothing. Kind "3" reaches
// D only when `vidbud` is not "1", because A takes it first.
constexpr std::array<ClearCase, 4> kClearCases{{
    {'A', true, "3", true, "12", true, false, true, true, Transfer::Always, true},
    {'B', false, "1", false, "", false, true, false, true, Transfer::DebitPick, false},
    {'C', false, "2", false, "", false, true, true, false, Transfer::Never, true},
    {'D', false, "3", false, "", false, false, true, true, Transfer::Always, true},
}};

// Pairs of the correspondence (debit account characters 2-6, credit 2-4) that take a revenue
// code on the picked side only.
const QStringList kRevenueOneSidePairs{"30305205", "40141303", "30305401", "40110303"};
// Accounts whose revenue code goes to both sides on every workstation.
constexpr const char* kBothDebit = "507";
constexpr const char* kBothCredit = "504";

// Suggestions for an empty revenue code.
const QStringList kGrantGroups{"15", "16"};         // account characters 7-8
const QStringList kGrantAccounts{"2055", "2056"};  // account characters 2-5
constexpr const char* kGrantCode = "15";           // revenue code characters 18-19
constexpr const char* kByItem = "40210";           // characters 18-20 from account 7-9
const QStringList kByGroup{"40110", "21002"};      // characters 18-19 from account 7-8

}  // namespace

// Only character fields enter the map, under lower-case names; a record without a table gives an
// empty line.
Line readLine(const DbfRecord& r) {
  Line l;
  const DbfTable* t = r.table();
  if (!t) return l;
  for (int i = 0; i < int(t->fields().size()); ++i)
    if (t->fields()[i].type == 'C') l[t->fields()[i].name.toLower()] = r.text(i);
  return l;
}

// Keys the record lacks and fields that are not character type are skipped, and a field is set
// only when its text differs, so an unchanged line causes no writes.
void writeLine(DbfRecord& r, const Line& line) {
  const DbfTable* t = r.table();
  if (!t) return;
  for (auto it = line.begin(); it != line.end(); ++it) {
    const int i = t->fieldIndex(it.key());
    if (i >= 0 && t->fields()[i].type == 'C' && r.text(i) != it.value()) r.set(i, Value(it.value()));
  }
}

// The order of tests carries meaning. `RASD` is matched by its ending, so `RASDD` and `RASDDR`
// fall through to the revenue test below.
Picker pickerFor(const QString& source, bool panelHidden, bool sdopkodExists, int kset) {
  QString s = source.trimmed().toUpper();
  if (s.isEmpty()) return Picker::None;
  // The prefix lets a bare `st` match the ".ST" ending further down, while `ist` does not match it
  // and goes to the sources.
  if (!s.contains(QLatin1Char('.'))) s.prepend(QStringLiteral("OPINF."));
  if (s.contains(QLatin1String("PRI")) && panelHidden) return Picker::Notes;
  if (s.contains(QLatin1String("NRS")) || s.contains(QLatin1String("NOMB"))) return Picker::Organisations;
  if (s.endsWith(QLatin1String("ND")) || s.contains(QLatin1String("NK"))) return Picker::Correspondences;
  if (s.endsWith(QLatin1String("RASD")) || s.endsWith(QLatin1String("RASD1"))) return Picker::Expense;
  if (s.contains(QLatin1String("RASDD"))) return Picker::Revenue;
  if (s.contains(QLatin1String("IST"))) return Picker::Sources;
  if (s.endsWith(QLatin1String(".ST")) || s.endsWith(QLatin1String(".ST1")))
    return kset == 1 ? Picker::BudgetGrid : Picker::Kosgu;
  if (s.contains(QLatin1String("NDOG")) || s.contains(QLatin1String("DDOG"))) return Picker::Contracts;
  if (s.contains(QLatin1String("DOPKOD")) && sdopkodExists) return Picker::PurposeCodes;
  return Picker::None;
}

PickerButton pickerButton(int n, int kset) {
  const bool grid = kset == 1;
  const QString gridTitle = QStringLiteral("Сетка бюджетных кодов");
  switch (n) {
    case 1: return {"Организации", "bsporg1", "nrs+nomb", "КЛАССИФИКАТОР РАСЧЕТНЫХ СЧЕТОВ ОРГАНИЗАЦИЙ", Picker::Organisations};
    case 2:
      return {"Корреспонденции", "tsp4", "nd+prd+nk+prk", "КЛАССИФИКАТОР КОРРЕСПОНДЕНЦИЙ СЧЕТОВ БЮДЖЕТНОГО УЧЁТА.",
              Picker::Correspondences};
    case 3: return {"Коды расходов ", "borgkod", "rk+rasd+cst+cstv+pvid", "КОДЫ РАСХОДОВ БЮДЖЕТА", Picker::Expense};
    case 4:
      if (grid) return {"Бюджетная сетка", "ksetka", QString(), gridTitle, Picker::BudgetGrid};
      return {"КОСГУ расходов", "tsp14", "st", "КЛАССИФИКАТОР КОСГУ РАСХОДОВ БЮДЖЕТА", Picker::Kosgu};
    case 5: return {"Коды доходов", "tsp2n", "rasd+dkd+kim", "КЛАССИФИКАТОР КОДОВ ДОХОДОВ БЮДЖЕТА", Picker::Revenue};
    case 6: return {"ИВФДБ", "tsp15", "ist", "ИСТОЧНИКИ ФИНАНСИРОВАНИЯ ДЕФИЦИТА БЮДЖЕТА", Picker::Sources};
    case 7:
      return {"Договоры", "ispol\\dogovor", QString(), "Классификатор договоров по кредитору ", Picker::Contracts, false};
    case 8: return {"Адм. ИФДБ и доходов", "tsp11", "ved", "МИНИСТЕРСТВА И ВЕДОМСТВА.", Picker::Ministries};
    case 9:
      if (grid) return {"Целевые статьи", "ksetka", QString(), gridTitle, Picker::BudgetGrid};
      return {"Целевые статьи", "tsp12", "cst", "КЛАССИФИКАТОР ЦЕЛЕВЫХ СТАТЕЙ РАСХОДОВ БЮДЖЕТА", Picker::TargetItems};
    // A number outside 1-9 gives empty texts and Picker::None, but `shown` keeps its default of
    // true, so test the picker and not `shown`.
    default: return {};
  }
}

// Months are compared as one running number: December 2015 is 24192 and January 2016 is 24193, so
// the day is ignored and the turn of the year needs no special case. If either date is invalid the
// line counts as writable.
bool lineWritable(const QDate& rdv, const QDate& grmes) {
  if (!rdv.isValid() || !grmes.isValid()) return true;
  return rdv.year() * 12 + rdv.month() >= grmes.year() * 12 + grmes.month();
}

// In mode 3 with `fromBase` only `kod` decides, so even a row marked "0" is shown when it has a
// code. Without `fromBase`, mode 3 behaves like mode 2 and hides just the "0" rows.
bool viewShows(int mode, bool fromBase, const QString& iskl, const QString& kod) {
  if (mode == 1) return iskl.trimmed() == QLatin1String("+");
  if (mode == 3 && fromBase) return !kod.trimmed().isEmpty();
  return iskl.trimmed() != QLatin1String("0");
}

// Pages 2 and 3 accept the kind on either side, page 4 wants "3" on both. Rows with no kind at all
// appear on every page.
bool correspondenceShown(int page, const QString& prd, const QString& prk) {
  const QString d = prd.trimmed(), c = prk.trimmed();
  const bool bothEmpty = d.isEmpty() && c.isEmpty();
  switch (page) {
    case 2: return d == QLatin1String("1") || c == QLatin1String("1") || bothEmpty;
    case 3: return d == QLatin1String("2") || c == QLatin1String("2") || bothEmpty;
    case 4: return (d == QLatin1String("3") && c == QLatin1String("3")) || bothEmpty;
    default: return true;
  }
}

// "0,1, 0" is empty and "0,2" is not; a zero-length text is empty too.
bool noteEmpty(const QString& korg1) {
  for (QChar ch : korg1)
    if (ch != QLatin1Char(',') && ch != QLatin1Char('0') && ch != QLatin1Char('1') && !ch.isSpace()) return false;
  return true;
}

// Changes only the side opposite `picked`. The kind tested is that of the opposite side as well,
// so the picked side's own kind has no influence here.
char clearOtherSide(Line& line, Side picked, CodeKind kind, const Kinds& k, const PickSettings& s) {
  const Side o = other(picked);
  const QString kindO = k.of(o).trimmed();
  const bool codes = kind == CodeKind::Expense || kind == CodeKind::Source || kind == CodeKind::Grid;
  for (const ClearCase& c : kClearCases) {
    if (c.vidbud1 && s.vidbud.trimmed() != QLatin1String("1")) continue;
    const bool kindCounts = !c.kindOnlyForCodes || codes;
    if (kindCounts && *c.kind && kindO != QLatin1String(c.kind)) continue;
    // The blank check is needed because every string contains the empty string: without it a blank
    // kind would skip every case.
    if (!kindO.isEmpty() && QString::fromLatin1(c.keptKinds).contains(kindO)) continue;
    const QString x = sfx(o);
    if (c.clearRevenue) clear(line, o, kRevenue);
    if (c.clearExpense) clear(line, o, kExpense);
    if (c.clearSource) line[QStringLiteral("ist") + x] = QString();
    // The default goes in only where no source stands, `us510` for debit and `us610` for credit; a
    // blank setting leaves the field as it was.
    if (c.fillDefault && !filled(line, "ist" + x)) {
      const QString def = o == Side::Debit ? s.us510 : s.us610;
      if (!def.trimmed().isEmpty()) line[QStringLiteral("ist") + x] = def;
    }
    // Characters 18-20 of the source become `st`. This has to follow the expense clear above,
    // which blanks `st`; a source shorter than 18 characters gives an empty `st`.
    if (c.fillDefault && s.ch26 == 1) line[QStringLiteral("st") + x] = get(line, "ist" + x).mid(17, 3);
    if (kind == CodeKind::Expense &&
        (c.transfer == Transfer::Always || (c.transfer == Transfer::DebitPick && picked == Side::Debit)))
      clear(line, o, kTransfer);
    if (kind == CodeKind::Revenue && c.clearKim) line[QStringLiteral("kim") + x] = QString();
    return c.id;
  }
  return 0;
}

// The account pair "507"/"504" is tested first and bypasses the workstation, setting and kind
// conditions. For the rest, a debit account with "30305" in characters 2-6 and a credit account
// with "205" in 2-4 form "30305205", which is listed, so the code stays on one side.
bool revenueForBoth(const Line& line, const Kinds& k, const PickSettings& s) {
  const QString nd = get(line, "nd"), nk = get(line, "nk");
  if (nd.contains(QLatin1String(kBothDebit)) && nk.contains(QLatin1String(kBothCredit))) return true;
  if (s.vidbud.trimmed() != QLatin1String("2") || s.mtuskddo != 1) return false;
  if (k.debit.trimmed() != QLatin1String("1") || k.credit.trimmed() != QLatin1String("1")) return false;
  return !kRevenueOneSidePairs.contains(nd.mid(1, 5) + nk.mid(1, 3));
}

void writeExpense(Line& line, Side picked, const ExpenseRow& row, const Kinds& k, const PickSettings& s) {
  const QString x = sfx(picked);
  // The row's `rasd` is stored in `rasdr`; the line's own `rasd` holds the joined code. The row
  // brings no `st`, so the value already on the picked side goes into the join.
  line["rasdr" + x] = row.rasd;
  line["cst" + x] = row.cst;
  line["cstv" + x] = row.cstv;
  line["pvid" + x] = row.pvid;
  line["rk" + x] = row.rk;
  line["rasddr" + x] = row.rasdd;
  line["dkdr" + x] = row.dkd;
  clear(line, picked, kRevenue);
  line["ist" + x] = QString();
  rebuildRasd(line, picked, s);
  clearOtherSide(line, picked, CodeKind::Expense, k, s);
  if (s.vidbud.trimmed() == QLatin1String("2") && s.mtuskdra == 1 && k.debit.trimmed() == QLatin1String("2") &&
      k.credit.trimmed() == QLatin1String("2")) {
    for (const char* f : {"rasdr", "cst", "cstv", "pvid", "st", "rasddr", "dkdr", "rasd"})
      line[QString::fromLatin1(f) + "1"] = get(line, QString::fromLatin1(f));
  }
}

RevenueTarget revenueTarget(Side picked, const Kinds& k, bool transferColumn, int page) {
  RevenueTarget t;
  // Transfer applies on page 3, on a transfer column, or when the picked side itself has kind "2".
  // A debit of kind "2" then draws the target to debit even for a credit pick: credit picked with
  // kinds "2"/"2" gives Debit.
  t.transfer = page == 3 || (picked == Side::Debit && k.debit.trimmed() == QLatin1String("2")) ||
               (picked == Side::Credit && k.credit.trimmed() == QLatin1String("2")) || transferColumn;
  if (!t.transfer) t.side = picked;
  else t.side = picked == Side::Debit || k.debit.trimmed() == QLatin1String("2") ? Side::Debit : Side::Credit;
  return t;
}

void writeRevenue(Line& line, Side picked, const RevenueRow& row, const Kinds& k, const PickSettings& s, bool transferColumn,
                  int page) {
  const RevenueTarget t = revenueTarget(picked, k, transferColumn, page);
  if (t.transfer) {
    const Side target = t.side;
    // Old transfer pairs go first, except on sides of kind "2". Doing this after the write would
    // wipe a target whose kind is not "2". This path then returns with the revenue, expense and
    // source fields untouched.
    for (Side sd : {Side::Debit, Side::Credit})
      if (k.of(sd).trimmed() != QLatin1String("2")) clear(line, sd, kTransfer);
    line["rasddr" + sfx(target)] = row.rasd;
    line["dkdr" + sfx(target)] = row.dkd;
    return;
  }
  const QString x = sfx(picked);
  line["rasdd" + x] = row.rasd;
  line["dkd" + x] = row.dkd;
  line["kim" + x] = row.kim;
  clear(line, picked, kExpense);
  line["ist" + x] = QString();
  // Set after the expense clear, which has just blanked `st` on this side.
  if (s.ch26 == 1) line["st" + x] = row.rasd.mid(17, 3);
  clearOtherSide(line, picked, CodeKind::Revenue, k, s);
  // Runs last because clearOtherSide may have put a default source on the other side; here both
  // sides receive the same revenue code and lose their sources.
  if (revenueForBoth(line, k, s)) {
    for (const QString& y : {QString(), QStringLiteral("1")}) {
      line["rasdd" + y] = row.rasd;
      line["dkd" + y] = row.dkd;
      line["kim" + y] = row.kim;
      line["ist" + y] = QString();
    }
  }
}

void writeSource(Line& line, Side picked, const QString& ist, const Kinds& k, const PickSettings& s) {
  const QString x = sfx(picked);
  line["ist" + x] = ist;
  clear(line, picked, kExpense);
  clear(line, picked, kRevenue);
  if (s.ch26 == 1) line["st" + x] = ist.mid(17, 3);
  clearOtherSide(line, picked, CodeKind::Source, k, s);
}

// Takes no kinds and does not use the clearing table. The other side loses the same field only
// when it has no `rasdr`; with one, the value is part of an expense code there and stays.
void writeCode(Line& line, Side picked, const QString& field, const QString& code, const PickSettings& s) {
  const QString x = sfx(picked), y = sfx(other(picked));
  line[field + x] = code;
  if (!filled(line, "rasdr" + y)) line[field + y] = QString();
  rebuildRasd(line, picked, s);
  clear(line, picked, kRevenue);
  line["ist" + x] = QString();
}

void writeGrid(Line& line, Side picked, const GridRow& row, const Kinds& k, const PickSettings& s) {
  const QString x = sfx(picked), y = sfx(other(picked));
  line["rasdr" + x] = row.rasd;
  line["cst" + x] = row.cst;
  line["cstv" + x] = row.cstv;
  line["pvid" + x] = row.pvid;
  line["st" + x] = row.st;
  // A grid row without `rk` keeps the one on the line, and the join below then uses that value.
  if (!row.rk.trimmed().isEmpty()) line["rk" + x] = row.rk;
  rebuildRasd(line, picked, s);
  line["rasd" + y] = QString();
  // `st` on the other side survives at this point only beside a filled `rasdr`; clearOtherSide may
  // still clear it afterwards.
  if (!filled(line, "rasdr" + y)) line["st" + y] = QString();
  clearOtherSide(line, picked, CodeKind::Grid, k, s);
}

std::optional<Line> writeCorrespondence(Line& line, const CorrespondenceRow& row, const PickSettings& s) {
  // Copied before any write, because both the test for a second posting and the second line itself
  // rely on the state before the pick.
  const Line before = line;
  line["nd"] = row.nd;
  line["nk"] = row.nk;
  line["prd"] = row.prd;
  line["prk"] = row.prk;
  const bool d3 = row.prd.trimmed() == QLatin1String("3"), c3 = row.prk.trimmed() == QLatin1String("3");
  if (d3 && !row.istd.trimmed().isEmpty()) line["ist"] = row.istd;
  if (c3 && !row.istk.trimmed().isEmpty()) line["ist1"] = row.istk;
  std::optional<Line> second;
  // Offered only when the line had a debit account but no credit account, the row names both
  // second accounts and both kinds are "1". The second line differs from the old one in `nd` and
  // `nk` alone; adding it is left to the caller.
  if (filled(before, "nd") && !filled(before, "nk") && !row.nd1.trimmed().isEmpty() && !row.nk1.trimmed().isEmpty() &&
      row.prd.trimmed() == QLatin1String("1") && row.prk.trimmed() == QLatin1String("1")) {
    second = before;
    (*second)["nd"] = row.nd1;
    (*second)["nk"] = row.nk1;
  }
  const QStringList codes = kExpense + kRevenue;
  if (s.vidbud.trimmed() == QLatin1String("1")) {
    // The two blocks can chain. With kinds "3"/"3", `ist1` filled and `ist` empty, this one puts
    // `us510` into `ist`; the next then finds `ist` filled and clears the credit codes too.
    if (d3 && filled(line, "ist1")) {
      if (!filled(line, "ist") && !s.us510.trimmed().isEmpty()) line["ist"] = s.us510;
      clear(line, Side::Debit, codes);
    }
    if (c3 && filled(line, "ist")) {
      if (!filled(line, "ist1") && !s.us610.trimmed().isEmpty()) line["ist1"] = s.us610;
      clear(line, Side::Credit, codes);
    }
  }
  // Has to come after the clears above, since `codes` includes `st`.
  if (s.ch26 == 1) {
    if (d3 && !row.istd.trimmed().isEmpty()) line["st"] = row.istd.mid(17, 3);
    if (c3 && !row.istk.trimmed().isEmpty()) line["st1"] = row.istk.mid(17, 3);
  }
  return second;
}

QString secondPostingQuestion(const CorrespondenceRow& row) {
  return QStringLiteral("Добавить вторую проводку ") + row.nd1 + QLatin1Char(' ') + row.nk1 + QLatin1Char('?');
}

bool expenseLine(const Line& line, const Kinds& k, int page) {
  return page == 3 || filled(line, "rasdr") || filled(line, "rasdr1") || k.debit.trimmed() == QLatin1String("2") ||
         k.credit.trimmed() == QLatin1String("2");
}

// The account and name are always replaced, while `pri` and `rk` are filled only when blank, so
// entries already on the line survive.
void writeOrganisation(Line& line, const OrganisationRow& row, bool expense) {
  line["nrs"] = row.nrs;
  line["nomb"] = row.nomb;
  if (!filled(line, "pri") && !noteEmpty(row.korg1)) line["pri"] = row.korg1;
  if (!filled(line, "rk") && !row.ved.trimmed().isEmpty() && expense) line["rk"] = row.ved;
}

// The linked account and its name are joined without a separator: "40201" with "A", and "B"
// chosen, gives "40201A//B".
QString linkedAccountText(const QString& korg, const std::optional<OrganisationRow>& linked) {
  if (!linked) return korg.trimmed();
  return linked->nrs.trimmed() + linked->korg.trimmed() + QStringLiteral("//") + korg.trimmed();
}

// After the grant rule, the first account that matches decides alone, debit before credit and item
// before group; a mismatch there returns false without trying the other account. For debit
// "140210120", characters 7-9 are "120", so a code with "120" in characters 18-20 suits.
bool revenueSuggested(const QString& rasdd, const QString& nd, const QString& nk) {
  const bool grant = rasdd.mid(17, 2) == QLatin1String(kGrantCode) &&
                     (kGrantGroups.contains(nd.mid(6, 2)) || kGrantGroups.contains(nk.mid(6, 2)) ||
                      kGrantAccounts.contains(nd.mid(1, 4)) || kGrantAccounts.contains(nk.mid(1, 4)));
  if (grant) return true;
  auto hasGroup = [](const QString& a) {
    for (const QString& g : kByGroup)
      if (a.contains(g)) return true;
    return false;
  };
  if (nd.contains(QLatin1String(kByItem))) return rasdd.mid(17, 3) == nd.mid(6, 3);
  if (nk.contains(QLatin1String(kByItem))) return rasdd.mid(17, 3) == nk.mid(6, 3);
  if (hasGroup(nd)) return rasdd.mid(17, 2) == nd.mid(6, 2);
  if (hasGroup(nk)) return rasdd.mid(17, 2) == nk.mid(6, 2);
  return false;
}

}  // namespace orve::statement
