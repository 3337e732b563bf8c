/*
 * Builds the lease income journal and the card that breaks one of its cells down into postings. A
 * single reader, entries, turns the opening balances and the period's postings into signed
 * amounts, each tagged with a row identity and a column. compute sums them into q12.dbf with a
 * totals row per KOSGU, while computeCard runs the same reader again and keeps the amounts of one
 * cell for q17.dbf. Because both go through entries, a change to its account rules moves the
 * journal and the card together. Headings and total labels also pass through the shared zagsw and
 * itt1.
 */
#include "books/journals/lease.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "books/journals/card.h"
#include "books/journals/frame.h"
#include "books/journals/mbtreport.h"
#include "books/journals/postings.h"
#include "platform/dbf/dbf.h"
#include "refdata/widths.h"
#include "shell/commands.h"
#include "shell/routines.h"
#include "shell/state.h"

namespace orve::books::journals {

namespace {

const QString kTotal = QStringLiteral("ИТОГО");
const QString kPicture = QStringLiteral("999 999 999 999.99");

// The accounts of lease income, by character position of the stored account.
bool settlement(const QString& a) { return a.mid(1, 4) == QLatin1String("2052"); }      // 1 205 2x
// These tests start at the second character, so the first is not checked. For 140149121, mid(1, 7)
// gives 4014912, which leaves the last digit of the KOSGU free.
bool laterYears(const QString& a) { return a.mid(1, 7) == QLatin1String("4014912"); }   // 1 401 49 12x
bool thisYear(const QString& a) { return a.mid(1, 7) == QLatin1String("4014112"); }     // 1 401 41 12x
bool income(const QString& a) { return a.mid(1, 7) == QLatin1String("4011012"); }       // 1 401 10 12x
bool financeBody(const QString& a) { return a.mid(1, 7) == QLatin1String("2100212"); }  // 1 210 02 12x
// Works on an account without separators: characters 6 to 8 of 140149121 give 121.
QString kosguOf(const QString& a) { return a.mid(6, 3); }

// The order is shared: these values index Amounts::v, kFields and kCardColumns, so a new column
// needs an entry at the same place in both tables. count must stay last, since it sizes the
// arrays.
enum Column { ost0, plan, plan1, cpol, fact, korp, count };
const char* const kFields[count] = {"ost0", "plan", "plan1", "cpol", "fact", "korp"};

// Where an amount came from: a posting, or an undated opening balance (account in `nk`).
struct Source {
  QDate dv, ddog;
  QString nd, nk;
};

// The five strings identify a journal row, and v already carries the sign with which it enters its
// column, so users just add it up.
struct Entry {
  QString kosgu, rasdd, dkd, korg, ndog;
  Column column;
  Decimal v;
  Source from;
};

// The lessee's short name by account: the first `bsporg1` row by key holding it.
std::map<QString, QString> lessees() {
  // Since emplace leaves an existing key alone, a later organisation with the same account does
  // not replace the first.
  std::map<QString, QString> out;
  for (const auto& [key, o] : organisations()) out.emplace(o.nrs, o.korg);
  return out;
}

// Every amount journal 12 counts over `period`, in the order it meets them.
void entries(const Period& period, const std::function<void(const Entry&)>& each) {
  const std::map<QString, QString> names = lessees();
  auto name = [&](const QString& nrs) {
    auto it = names.find(nrs.trimmed());
    // An account with no organisation gives an empty name; its amounts are still counted, on a row
    // without a lessee.
    return it == names.end() ? QString() : it->second;
  };
  if (auto t = openData(QStringLiteral("ispol/ved00.dbf"))) {
    Fields f{*t};
    const int ndnk = f("ndnk"), ved = f("ved"), bk = f("bk"), dkd = f("dkd"), nrs = f("nrs"), ndog = f("ndog"), o = f("ost0");
    t->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      // The KOSGU is cut from the display form and the account is compared without blanks: "1 401
      // 49 121" has 121 at positions 9 to 11 and becomes 140149121. The comparison is on the whole
      // text, so a longer account is skipped.
      const QString formatted = text(r, ndnk), account = noBlanks(formatted);
      if (account != QLatin1String("140149121") && account != QLatin1String("140149123") && account != QLatin1String("140149129"))
        return true;
      // ved and bk are joined without blanks to stand where a posting has its rasdd, so balance
      // and postings can meet on one row. The balance is negated: a stored -500 enters ost0 as
      // 500, the sign of a credit to 401 49. The period is not applied here.
      each({formatted.mid(9, 3), text(r, ved).trimmed() + noBlanks(text(r, bk)), text(r, dkd).trimmed(), name(text(r, nrs)),
            text(r, ndog).trimmed(), ost0, -number(r, o), {QDate(), QDate(), QString(), account}});
      return true;
    });
  }  // closed once read
  auto t = openData(QStringLiteral("td01.dbf"));
  // Without the postings table the result consists of the opening balances alone.
  if (!t) return;
  Fields f{*t};
  const int dv = f("dv"), nd = f("nd"), nk = f("nk"), sumst = f("sumst"), rasdd = f("rasdd"), dkd = f("dkd"), nrs = f("nrs"),
            ndog = f("ndog"), ddog = f("ddog");
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const QDate day = dv < 0 ? QDate() : r.date(dv);
    if (!period.in(day)) return true;
    const QString d = text(r, nd).trimmed(), k = text(r, nk).trimmed();
    const Decimal s = number(r, sumst);
    // An absent date has month 0 and so never counts as December.
    const bool december = day.month() == 12;
    const Source from{day, ddog < 0 ? QDate() : r.date(ddog), d, k};
    // The account passed in supplies the row's KOSGU. It is never the settlement account, but the
    // 401 or 210 02 side of the posting.
    auto put = [&](Column c, const QString& account, const Decimal& v) {
      each({kosguOf(account), text(r, rasdd).trimmed(), text(r, dkd).trimmed(), name(text(r, nrs)), text(r, ndog).trimmed(), c,
            v, from});
    };
    // The account groups do not overlap, and each test below needs a different debit and credit
    // pair, so a posting yields at most one entry. Most pairs have a mirror that subtracts: 500
    // from settlement to later years adds 500 to ost0, and the reverse posting takes it off again.
    if (settlement(d) && laterYears(k)) put(ost0, k, s);
    if (laterYears(d) && settlement(k)) put(ost0, d, -s);
    if (laterYears(d) && thisYear(k)) put(plan, k, s);
    if (settlement(d) && thisYear(k)) put(plan1, k, s);
    // The month decides the column. A reversal of 200 in November lowers plan1 by 200; in December
    // it goes to korp as a positive 200 and leaves plan1, and with it plan2 and nedop, as they
    // were.
    if (thisYear(d) && settlement(k)) {
      if (december) put(korp, d, s);
      else put(plan1, d, -s);
    }
    if (financeBody(d) && settlement(k)) put(cpol, d, s);
    if (settlement(d) && financeBody(k)) put(cpol, k, -s);
    if (thisYear(d) && income(k)) put(fact, k, s);
    if (income(d) && thisYear(k)) put(fact, d, -s);
    return true;
  });
}

struct Amounts {
  Decimal v[count];
  // The derived columns are calculated on demand and never stored in v. With plan 100, plan1 50,
  // cpol 120 and fact 90, plan2 is 150, nedop 30 and ost1 30. korp takes no part in them.
  Decimal plan2() const { return v[plan] + v[plan1]; }
  Decimal nedop() const { return plan2() - v[cpol]; }
  Decimal ost1() const { return v[cpol] - v[fact]; }
  // plan1 needs no test of its own: when plan and cpol are both zero, nedop equals plan1. Rows
  // whose amounts cancel out to zero everywhere are dropped.
  bool kept() const {
    return !v[ost0].isZero() || !v[plan].isZero() || !v[cpol].isZero() || !v[fact].isZero() || !nedop().isZero() ||
           !v[korp].isZero() || !ost1().isZero();
  }
  void add(const Amounts& o) {
    for (int i = 0; i < count; ++i) v[i] += o.v[i];
  }
};

void compute(JournalRun& run) {
  using Key = std::tuple<QString, QString, QString, QByteArray, QString>;  // kosgu, rasdd, dkd, name, contract
  // The map does both the grouping and the ordering: KOSGU comes first in the key, so its rows lie
  // together for the totals, and lessees sort by sortKey. The readable name is kept beside the
  // amounts because the key holds only its sort form.
  std::map<Key, std::pair<QString, Amounts>> rows;
  entries(run.period, [&](const Entry& e) {
    auto& row = rows[{e.kosgu, e.rasdd, e.dkd, mbtreport::sortKey(e.korg), e.ndog}];
    row.first = e.korg;
    row.second.v[e.column] += e.v;
  });
  namespace w = refdata::width;
  auto out = createWork(QStringLiteral("q12.dbf"),
                        {DbfField::C(QStringLiteral("kosgu"), 3), DbfField::C(QStringLiteral("rasdd"), w::rasdd),
                         DbfField::C(QStringLiteral("dkd"), w::dkd), DbfField::C(QStringLiteral("korg"), w::korg),
                         DbfField::C(QStringLiteral("ndog"), w::ndog), DbfField::N(QStringLiteral("ost0"), 18, 2),
                         DbfField::N(QStringLiteral("plan"), 18, 2), DbfField::N(QStringLiteral("plan1"), 18, 2),
                         DbfField::N(QStringLiteral("plan2"), 18, 2), DbfField::N(QStringLiteral("cpol"), 18, 2),
                         DbfField::N(QStringLiteral("fact"), 18, 2), DbfField::N(QStringLiteral("nedop"), 18, 2),
                         DbfField::N(QStringLiteral("korp"), 18, 2), DbfField::N(QStringLiteral("ost1"), 18, 2)});
  // Used for detail and totals rows alike, so the derived columns of a total come from the summed
  // amounts by the same formulas.
  auto write = [&](const QString& kosgu, const QString& rasdd, const QString& dkd, const QString& korg, const QString& ndog,
                   const Amounts& a) {
    DbfRecord r = out->blank();
    r.set(QStringLiteral("kosgu"), kosgu);
    r.set(QStringLiteral("rasdd"), rasdd);
    r.set(QStringLiteral("dkd"), dkd);
    r.set(QStringLiteral("korg"), korg);
    r.set(QStringLiteral("ndog"), ndog);
    for (int i = 0; i < count; ++i) r.set(QString::fromLatin1(kFields[i]), a.v[i]);
    r.set(QStringLiteral("plan2"), a.plan2());
    r.set(QStringLiteral("nedop"), a.nedop());
    r.set(QStringLiteral("ost1"), a.ost1());
    out->append(r);
  };
  // Each KOSGU's rows in order, then its totals row.
  QString kosgu;
  Amounts totals;
  bool any = false;
  // Writes the totals of the group just finished and starts afresh. A group with no kept rows gets
  // no totals row, which also makes the call before the first group harmless.
  auto close = [&] {
    if (any) write(kosgu, QString(), QString(), QString(), kTotal, totals);
    totals = Amounts();
    any = false;
  };
  for (const auto& [k, row] : rows) {
    // Must come before kosgu is reassigned, because close writes the old value into the totals
    // row.
    if (std::get<0>(k) != kosgu) close();
    kosgu = std::get<0>(k);
    if (!row.second.kept()) continue;
    write(kosgu, std::get<1>(k), std::get<2>(k), row.first, std::get<4>(k), row.second);
    totals.add(row.second);
    any = true;
  }
  // The loop closes a group only when the next one begins, so the last needs this call.
  close();
  out.reset();

  run.zag = QStringLiteral("Журнал учета арендной платы ");
  run.zag1 = periodText();
  run.unit = QStringLiteral("(В руб.)");
  zagsw = run.zag + run.zag1;
  auto text = [](const char* f, const char* h, int width = 0) { return column(f, QString::fromUtf8(h), width); };
  auto amount = [](const char* f, const char* h) { return column(f, QString::fromUtf8(h), 25, kPicture); };
  ui::BrowseColumn code = text("rasdd", "Код доходов");
  // Formats the code for display only; q12.dbf holds it plain.
  code.display = [](const Value& v) { return shell::f_bbc1(v.text().trimmed(), shell::f_rasdd.get(), QStringLiteral(" ")); };
  run.columns = {text("kosgu", "КОСГУ"),
                 code,
                 text("dkd", "ДКД", 4),
                 text("korg", "Организация", 50),
                 text("ndog", "№ договора", 20),
                 amount("ost0", "1. Остаток 14014912**, 12052****-14014912**"),
                 amount("plan", "2.1 Перенос плана 14014912**-14014112**"),
                 amount("plan1", "2.2 Начислено 12052****-14014112**, 14014112*-12052****"),
                 amount("plan2", "2. Сч.1401412** гр.2.1+гр.2.2"),
                 amount("cpol", "3. Получено 12100212*-12052****, 12052****-12100212*"),
                 amount("fact", "4. Использовано 14014112*-14011012* "),
                 amount("nedop", "5. Недополучено гр.2-гр.3"),
                 amount("korp", "6. Корр-ка плана           за год 14014112*-12052****"),
                 amount("ost1", "7. Не использовано гр.3-гр.4")};
}

// ---- The card ----------------------------------------------------------------------------------

const std::pair<const char*, const char*> kCardColumns[count] = {
    {"OST0", " , план, "},       {"PLAN", " , перенос плана, "}, {"PLAN1", " , начислено, "},
    {"CPOL", " , получено,"},    {"FACT", " , исполнено,"},      {"KORP", " , корректировка плана,"}};

// Finds the column by its upper-case field name, then rereads the sources for the journal's period
// and keeps the entries matching the row's five identifying fields. The calculated columns PLAN2,
// NEDOP and OST1 are not in kCardColumns, so for them it returns false before creating any table.
bool computeCard(const CardContext& ctx, CardRun& run) {
  int column = -1;
  for (int i = 0; i < count; ++i)
    if (ctx.column == QLatin1String(kCardColumns[i].first)) column = i;
  if (column < 0) return false;
  const JournalContext& j = *ctx.journal;
  const QString kosgu = ctx.text(QStringLiteral("kosgu")), rasdd = ctx.text(QStringLiteral("rasdd")),
                dkd = ctx.text(QStringLiteral("dkd")), korg = ctx.text(QStringLiteral("korg")),
                ndog = ctx.text(QStringLiteral("ndog"));
  std::vector<Entry> lines;
  // A journal totals row is recognised by its label in ndog. No lines are gathered for it, so its
  // card has just the closing total row.
  if (ndog != kTotal)
    entries(j.period, [&](const Entry& e) {
      if (e.column == column && e.kosgu == kosgu && e.rasdd == rasdd && e.dkd == dkd && e.korg == korg && e.ndog == ndog)
        lines.push_back(e);
    });
  // Opening balances have no date and take day 0, which puts them ahead of the postings. Lines
  // equal in date, debit and credit stay in reading order.
  std::stable_sort(lines.begin(), lines.end(), [](const Entry& a, const Entry& b) {
    auto k = [](const Entry& e) { return std::make_tuple(e.from.dv.isValid() ? e.from.dv.toJulianDay() : 0, e.from.nd, e.from.nk); };
    return k(a) < k(b);
  });
  namespace w = refdata::width;
  auto out = createWork(QStringLiteral("q17.dbf"),
                        {DbfField::C(QStringLiteral("rasdd"), w::rasdd), DbfField::C(QStringLiteral("dkd"), w::dkd),
                         DbfField::C(QStringLiteral("korg"), w::korg), DbfField::C(QStringLiteral("ndog"), w::ndog),
                         DbfField::D(QStringLiteral("ddog")), DbfField::N(QStringLiteral("sumst"), 18, 2),
                         DbfField::D(QStringLiteral("dv")), DbfField::C(QStringLiteral("nd"), w::account),
                         DbfField::C(QStringLiteral("nk"), w::account)});
  Decimal total;
  for (const Entry& e : lines) {
    DbfRecord r = out->blank();
    r.set(QStringLiteral("rasdd"), e.rasdd);
    r.set(QStringLiteral("dkd"), e.dkd);
    r.set(QStringLiteral("korg"), e.korg);
    r.set(QStringLiteral("ndog"), e.ndog);
    if (e.from.ddog.isValid()) r.set(QStringLiteral("ddog"), e.from.ddog);
    r.set(QStringLiteral("sumst"), e.v);
    if (e.from.dv.isValid()) r.set(QStringLiteral("dv"), e.from.dv);
    r.set(QStringLiteral("nd"), e.from.nd);
    r.set(QStringLiteral("nk"), e.from.nk);
    out->append(r);
    total += e.v;
  }
  DbfRecord t = out->blank();
  // The label goes into rasdd here, whereas the journal keeps it in ndog.
  t.set(QStringLiteral("rasdd"), kTotal);
  t.set(QStringLiteral("sumst"), total);
  out->append(t);
  out.reset();

  const QString fmt = QStringLiteral("dd/MM/yyyy");
  run.basa = QStringLiteral("q17.dbf");
  run.rbasa = QStringLiteral("f_mbt11.xlt");
  run.itt = kTotal;
  itt1 = QStringLiteral("ВСЕГО");
  run.title = QStringLiteral("Выписка по КОСГУ ") + kosgu + QStringLiteral(", по коду ") + rasdd + QLatin1Char(' ') + dkd +
              QStringLiteral(", ") + korg + QStringLiteral(", ") + ndog + QString::fromUtf8(kCardColumns[column].second) +
              QStringLiteral(" за период с ") + j.period.from.toString(fmt) + QStringLiteral(" по ") + j.period.to.toString(fmt) +
              QStringLiteral(" . ");
  auto col = [](const char* f, const char* h, int width = 0, bool amount = false) {
    // The qualifier is required: the local int column hides the function of that name.
    return journals::column(f, QString::fromUtf8(h), width, amount ? kPicture : QString());
  };
  run.columns = {col("dv", "Дата"),           col("nd", "Дебет", 14),         col("nk", "Кредит", 14),
                 col("sumst", "Сумма", 0, true), col("rasdd", "Код доходов", 33), col("dkd", "ДКД", 7),
                 col("korg", "Организация", 33), col("ndog", "№ договора", 30),   col("ddog", "Дата договора", 30)};
  return true;
}

void zhurnal12() {
  // The last function empties itt1, the shared label that computeCard sets. The card is static, so
  // it outlives this call.
  static const Card card{QStringLiteral("veddkd40"), false, computeCard, [] { itt1 = QString(); }};
  openCard(card);
}

}  // namespace

// basa has to name the table that compute creates, and itt the label it writes into the totals
// rows.
bool leaseJournal() {
  Journal j;
  j.mgrbrw = QStringLiteral("zharpl");
  j.basa = QStringLiteral("q12.dbf");
  j.rbasa = QStringLiteral("f_mbt10.xlt");
  j.itt = kTotal;
  j.compute = compute;
  j.card = zhurnal12;
  return run(j);
}

// Ties the journal to its shell command; the result of leaseJournal is not passed on.
void registerLeaseJournal() {
  shell::Commands::instance().add(QStringLiteral("journal.Command36"), [](const shell::CommandArgs&) { leaseJournal(); });
}

}  // namespace orve::books::journals
