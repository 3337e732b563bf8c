/*
 * Gathers classifier balances, department payments and `td01` postings into one map keyed by
 * trimmed target code, then turns the map into rounded rows, a work table and a browse.
 * `classifier` has to run first, because `financing` looks up its codes when a payment has none of
 * its own. `financing` and `postings` add through one `Sink`, so `compute` and `trace` follow the
 * same rules and differ in whether the sink also keeps a list. In `press` the check callback
 * stores the result that the compute callback later reads, so the check has to come first.
 */
#include "books/journals/targets.h"

#include <QPushButton>
#include <array>
#include <map>
#include <set>

#include "books/journals/card.h"
#include "books/journals/department.h"
#include "books/journals/frame.h"
#include "books/journals/page.h"
#include "books/journals/postings.h"
#include "platform/core/codepage.h"
#include "shell/commands.h"

namespace orve::books::journals::targets {

namespace {

const QString kTotal = QStringLiteral("ИТОГО ");

// Positions count from 1: `at("120211510", 2, 3)` is "202". A text that is too short gives a
// shorter or empty string, so the account comparisons simply fail.
QString at(const QString& s, int from, int n) { return s.mid(from - 1, n); }
bool filled(const QString& s) { return !s.trimmed().isEmpty(); }

// The enumerators index `Amounts::v`, so their order and number must stay in step with that array.
enum Column { Ost0, Prix, Sumf, Kas };
struct Amounts {
  Decimal v[4];
};
using Sums = std::map<QString, Amounts>;  // by trimmed target code

// A zero amount makes no map entry, so a code with nothing but zeros gets no row. Amounts that
// cancel do leave one: 100.00 and -100.00 keep the code with a zero cell.
void add(Sums& sums, const QString& code, Column c, const Decimal& a) {
  if (a.isZero()) return;
  sums[code.trimmed()].v[c] += a;
}

// Where the amounts go: the sums, and while tracing the list of what made them.
struct Sink {
  Sums& sums;
  std::vector<Trace>* traced = nullptr;
  // `t` describes the posting or payment behind the amount; it is read only while tracing.
  template <class Describe>
  void add(const QString& code, Column c, const Decimal& a, const Describe& t) {
    // The sum is made before the tracing test, so tracing cannot change the figures.
    targets::add(sums, code, c, a);
    if (!traced || a.isZero() || c == Ost0) return;
    // The caller describes the posting or payment; column, code and amount are set here from the
    // values just summed, so the list cannot disagree with the sums.
    Trace x = t();
    x.column = c == Prix ? Trace::prix : c == Sumf ? Trace::sumf : Trace::kas;
    x.dopkod = code.trimmed();
    x.amount = a;
    traced->push_back(std::move(x));
  }
};

// The classifier of target codes: names, codes, and the balances when it has `ost0`.
struct Classifier {
  std::map<QString, QString> names;
  std::set<QString> codes;
};
// Without `sdopkod` the result is empty: rows then have no names, and payments without a target
// code cannot fall back on their operation.
Classifier classifier(Sums& sums) {
  Classifier c;
  auto t = openData(QStringLiteral("sdopkod.dbf"));
  if (!t) return c;
  Fields f{*t};
  const int dopkod = f("dopkod"), im = f("im"), ost0 = f("ost0");
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const QString code = text(r, dopkod).trimmed();
    if (code.isEmpty()) return true;
    c.codes.insert(code);
    // For a code listed twice the first name stays, while the balances add up: records of 10.00
    // and 5.00 open the code at 15.00.
    c.names.try_emplace(code, text(r, im).trimmed());
    if (ost0 >= 0) add(sums, code, Ost0, number(r, ost0));
    return true;
  });
  return c;
}

void postings(const Options& o, Sink& sink) {
  auto td = openData(QStringLiteral("td01.dbf"));
  if (!td) return;
  Fields f{*td};
  const int dv = f("dv"), nd = f("nd"), nk = f("nk"), sumst = f("sumst"), chet = f("chet"), nbank = f("nbank"),
            nrs = f("nrs"), nomb = f("nomb"), rasdd = f("rasdd"), rasdd1 = f("rasdd1"), dkd1 = f("dkd1"),
            rasddr1 = f("rasddr1"), dkdr1 = f("dkdr1"), cstv = f("cstv"), cstv1 = f("cstv1"), dopkod = f("dopkod"),
            dkd = f("dkd"), nd0 = f("nd0"), dd0 = f("dd0");
  const int debitCode[] = {f("rk"), f("rasdr"), f("cst"), f("cstv"), f("pvid"), f("st")};
  const int creditCode[] = {f("rk1"), f("rasdr1"), f("cst1"), f("cstv1"), f("pvid1"), f("st1")};
  const Organisations orgs = o.counterparties ? organisations() : Organisations{};
  // An empty organisation list switches the counterparty filter off instead of dropping all
  // postings.
  const bool byOrg = o.counterparties && !orgs.empty();
  const bool two = o.kindTwo(), kar = o.vvvkar == 1;
  const QString akk = noBlanks(o.chetAkk);
  td->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const QDate d = r.date(dv);
    // Both ends of the period count, an invalid bound leaves its side open, and a posting with a
    // blank date is dropped.
    if (!d.isValid() || (o.from.isValid() && d < o.from) || (o.to.isValid() && d > o.to)) return true;
    const QString code = text(r, dopkod).trimmed();
    if (code.isEmpty()) return true;
    const QString dAcc = noBlanks(text(r, nd)), kAcc = noBlanks(text(r, nk));
    // The kind is the first character of the debit account; the credit account is not asked.
    if (!o.kinds.isEmpty() && !o.kinds.contains(dAcc.left(1))) return true;
    if (byOrg) {
      const Organisation* org = organisationOf(orgs, text(r, nrs), text(r, nomb));
      // With the filter on, a posting whose counterparty is not found is dropped, as is one of an
      // organisation marked `justice`.
      if (!org || org->justice) return true;
    }
    const Decimal sum = number(r, sumst);
    // The posting as the card lists it, under the codes of one side (fields; -1: none).
    const auto seen = [&](int key, int transfer, const int (&expense)[6]) {
      // `key` and `transfer` are copied because they are parameters that end when `seen` returns.
      // `expense` refers to one of the two field arrays above, which live through the whole scan.
      // The body runs inside `Sink::add`, while the record is still current.
      return [&, key, transfer] {
        Trace t;
        t.dv = d;
        t.nd = dAcc;
        t.nk = kAcc;
        t.nrs = text(r, nrs).trimmed();
        t.nomb = text(r, nomb).trimmed();
        t.chet = text(r, chet).trimmed();
        t.nbank = text(r, nbank).trimmed();
        t.nd0 = text(r, nd0).trimmed();
        t.dd0 = dd0 < 0 ? QDate() : r.date(dd0);
        t.key = text(r, key).left(20);
        t.dkd = text(r, transfer).trimmed();
        std::array<QString, 6> parts;
        for (size_t i = 0; i < parts.size(); ++i) parts[i] = text(r, expense[i]);
        t.kod = balances::expenseCode(o, parts);
        return t;
      };
    };
    const bool d202 = at(dAcc, 2, 3) == QLatin1String("202"), k202 = at(kAcc, 2, 3) == QLatin1String("202");
    // The text may stand anywhere in the account: "121002150" contains "2100215". These tests take
    // the place of the "202" ones in a database of kind two.
    const bool dCash = dAcc.contains(QLatin1String("2100215")), kCash = kAcc.contains(QLatin1String("2100215"));
    // Receipts less refunds.
    if ((two ? dCash : d202) && filled(text(r, rasdd1)))
      sink.add(code, Prix, sum, seen(rasdd1, dkd1, creditCode));
    // A refund takes the debit side's codes, a receipt the credit side's. A posting of 100.00
    // between two "202" accounts with both codes filled therefore adds 100.00 and takes it off
    // again.
    if ((two ? kCash : k202) && filled(text(r, rasdd)))
      sink.add(code, Prix, -sum, seen(rasdd, dkd, debitCode));
    // Disposals: with `vvvkar` 1 only payments out of the accumulation account, sign reversed.
    if (kar && !((text(r, chet).trimmed() != text(r, nrs).trimmed() || text(r, nbank).trimmed() != text(r, nomb).trimmed()) &&
                 at(kAcc, 2, 8) == at(akk, 2, 8)))
      return true;
    // Receipts and refunds were counted before the accumulation test, so `vvvkar` 1 narrows the
    // disposals alone. A payment of 100.00 that passes it counts as -100.00 under the debit side's
    // code.
    const Decimal sign = kar ? Decimal::fromInt(-1) : Decimal::fromInt(1);
    // Outside kind two a disposal is money leaving a "202" account with `cstv` filled. In kind two
    // a cash credit account is ruled out, so that one posting cannot be both a refund above and a
    // debit-side disposal here.
    const bool debit = two ? ((at(dAcc, 2, 7) == QLatin1String("2055156") || at(dAcc, 2, 7) == QLatin1String("2056156")) &&
                              !kAcc.contains(QLatin1String("2100215")))
                           : k202 && filled(text(r, cstv));
    // The mirror case takes a disposal back. In kind two a cash debit account is ruled out for the
    // same reason: the posting may already be a receipt.
    const bool credit = two ? ((at(kAcc, 2, 7) == QLatin1String("2055166") || at(kAcc, 2, 7) == QLatin1String("2056166")) &&
                               !dAcc.contains(QLatin1String("2100215")) && filled(text(r, rasdd)) && filled(text(r, dkd1)))
                            : d202 && filled(text(r, cstv1)) && filled(text(r, rasddr1)) && filled(text(r, dkdr1));
    // A chief administrator's disposals show the posting's revenue code and credit transfer code.
    const int key = two ? rasdd : -1, transfer = two ? dkd1 : -1;
    if (debit) sink.add(code, Kas, sum * sign, seen(key, transfer, debitCode));
    if (credit) sink.add(code, Kas, -sum * sign, seen(key, transfer, creditCode));
    return true;
  });
}

// What the department paid under each target code; false when it is not known or has no `bd11`.
bool financing(const Options& o, const Classifier& cls, Sink& sink) {
  Department dep(o.vvvput);
  // False makes `press` leave out the two financing columns. Empty operations or accounts still
  // return true, and the columns then show zeros.
  if (!dep.known() || !dep.has(QStringLiteral("bd11"))) return false;
  // Without its operations or its accounts the department's payments count nowhere.
  const std::set<QString> ops = financingOperations(dep, o.pkax == 2), accounts = payingAccounts(dep);
  DbfTable* t = dep.table(QStringLiteral("bd11"));
  Fields f{*t};
  const int dv = f("dv"), dopkod = f("dopkod"), rk = f("rk"), vo = f("vo"), chet = f("chet"), nbank = f("nbank"),
            rasdd = f("rasdd"), dkd = f("dkd");
  const balances::PaymentFields shown(*t);
  const int parts[] = {f("sum1"), f("sum2"), f("sum3"), f("sum4")};
  dep.scan(QStringLiteral("bd11"), [&](const DbfRecord& r) {
    const QDate d = r.date(dv);
    if (!d.isValid() || (o.from.isValid() && d < o.from) || (o.to.isValid() && d > o.to)) return true;
    if (text(r, rk).trimmed() == QLatin1String("181")) return true;
    const QString op = text(r, vo).trimmed();
    if (!ops.count(op) || !accounts.count(orgKey(text(r, chet), text(r, nbank)))) return true;
    QString code = text(r, dopkod).trimmed();
    // A payment without a target code counts under its operation when the classifier lists that
    // operation as a code: blank `dopkod` with `vo` "12" goes to "12" if `sdopkod` has "12".
    // Otherwise it is skipped.
    if (code.isEmpty() && cls.codes.count(op)) code = op;
    if (code.isEmpty()) return true;
    Decimal sum;
    for (int i : parts) sum += number(r, i);
    sink.add(code, Sumf, sum, [&] {
      Trace t;
      shown.describe(o, r, t);
      t.key = text(r, rasdd).trimmed();
      t.dkd = text(r, dkd).trimmed();
      return t;
    });
    return true;
  });
  dep.close();
  return true;
}

void card() { shell::Commands::instance().run(QStringLiteral("vdkdf2")); }

}  // namespace

// The sums are thrown away here; the classifier is still read for its codes, which `financing`
// needs.
std::vector<Trace> trace(const Options& o) {
  std::vector<Trace> out;
  Sums sums;
  Sink sink{sums, &out};
  const Classifier cls = classifier(sums);
  financing(o, cls, sink);  // the department is closed again before `td01` is read
  postings(o, sink);
  return out;
}

Result compute(const Options& o) {
  Result res;
  res.rub = o.rub;
  res.sp2 = o.sp2;
  Sums sums;
  Sink sink{sums};
  const Classifier cls = classifier(sums);
  res.financing = financing(o, cls, sink);
  postings(o, sink);

  Row total{kTotal, QString(), {}, {}, {}, {}, {}, {}};
  for (const auto& [code, a] : sums) {
    Row r{code, QString(), {}, {}, {}, {}, {}, {}};
    auto n = cls.names.find(code);
    if (n != cls.names.end()) r.im = n->second;
    // In thousands with one decimal, a balance of 40.00 and receipts of 40.00 both show 0.0, while
    // the remainder below, taken from the exact 80.00, shows 0.1.
    r.ost0 = amount(a.v[Ost0], o.rub, o.sp2);
    r.prix = amount(a.v[Prix], o.rub, o.sp2);
    r.sumf = amount(a.v[Sumf], o.rub, o.sp2);
    r.kas = amount(a.v[Kas], o.rub, o.sp2);
    // The remainders from the exact amounts, rounded once like the others.
    r.ost1 = amount(a.v[Ost0] + a.v[Prix] - a.v[Kas], o.rub, o.sp2);
    // Without financing `ost` keeps its default in the rows and the total.
    if (res.financing) r.ost = amount(a.v[Ost0] + a.v[Prix] - a.v[Sumf], o.rub, o.sp2);
    // The total adds the rounded cells, so that the column adds up as shown: two rows of 1.04 at
    // one decimal give 1.0 + 1.0 = 2.0, not 2.1.
    total.ost0 += r.ost0;
    total.prix += r.prix;
    total.sumf += r.sumf;
    total.kas += r.kas;
    total.ost += r.ost;
    total.ost1 += r.ost1;
    res.rows.push_back(r);
  }
  res.rows.push_back(total);
  // Sorted by the code column in the tables' code page: the total follows digits and Latin letters.
  std::stable_sort(res.rows.begin(), res.rows.end(),
                   [](const Row& a, const Row& b) { return toCp1251(a.dkd) < toCp1251(b.dkd); });
  // The total row is among the rows: cells of 30 and 20 with their total 50 make `sum000` 100.
  for (const Row& r : res.rows) res.sum000 += r.sumf;
  return res;
}

void writeTable(const Result& r) {
  std::vector<DbfField> fields{DbfField::C(QStringLiteral("dkd"), 10), DbfField::C(QStringLiteral("im"), 254)};
  // Unit and decimals come from the result and not from the page, so the fields fit the amounts as
  // they were rounded.
  for (const char* n : kBalanceAmounts) fields.push_back(amountField(QString::fromLatin1(n), r.rub, r.sp2));
  auto t = createWork(QStringLiteral("q29.dbf"), fields);
  for (const Row& x : r.rows) {
    DbfRecord rec = t->blank();
    rec.set(QStringLiteral("dkd"), x.dkd);
    rec.set(QStringLiteral("im"), x.im);
    setBalanceAmounts(rec, x);
    t->append(rec);
  }
}

void press() {
  const Options o = Options::fromPage();
  Result res;
  Journal j;
  j.mgrbrw = QStringLiteral("veddkd2");
  j.basa = QStringLiteral("q29.dbf");
  j.rbasa = QStringLiteral("veddopk.frx");
  j.itt = QStringLiteral("ИТОГО");
  j.recalc = !o.kindTwo();
  j.recalcTip = QStringLiteral("Расчет по бюджетным кодам расходов");
  j.card = card;
  // The callbacks hold `o` and `res` of this call by reference, so they may not be used after
  // `press` returns.
  j.check = [&] {
    res = targets::compute(o);
    writeTable(res);
    return true;
  };
  j.compute = [&](JournalRun& r) {
    balances::sum000 = res.sum000;
    r.zag = QStringLiteral("Журнал остатков по кодам цели ") + zagvfo.get();
    const QString pic = amountPicture(o.rub, o.sp2);
    r.columns.push_back(column("dkd", QStringLiteral("Код цели"), 10));
    r.columns.push_back(column("ost0", QStringLiteral("Остаток на 1.01"), 0, pic));
    r.columns.push_back(column("prix", QStringLiteral("Поступления"), 0, pic));
    // The table has its financing fields in either case; the browse shows them only when the
    // department's payments could be read.
    if (res.financing) r.columns.push_back(column("sumf", QStringLiteral("Финансирование"), 0, pic));
    r.columns.push_back(column("kas", QStringLiteral("Выбытия"), 0, pic));
    if (res.financing) r.columns.push_back(column("ost", QStringLiteral("Остаток фин."), 0, pic));
    r.columns.push_back(column("ost1", QStringLiteral("Остаток выб."), 0, pic));
    r.columns.push_back(column("im", QStringLiteral("Наименование")));
    r.options = {{QStringLiteral("vidbud"), o.vidbud},
                 {QStringLiteral("vpvr"), QString::number(o.pvr)},
                 {QStringLiteral("pkax"), QString::number(o.pkax)},
                 {QStringLiteral("kinds"), o.kinds.join(QLatin1Char(','))},
                 {QStringLiteral("zagvfo"), zagvfo.get()},
                 {QStringLiteral("ustic"), QString::number(o.counterparties)}};
  };
  run(j);
  // Once the browse has closed the target-code writer may run.
  if (JournalsPage* page = currentPage())
    if (QPushButton* writer = page->button(QStringLiteral("Command21"))) writer->setEnabled(true);
}

void registerTargets() {
  shell::Commands::instance().add(QStringLiteral("journal.Command16"), [](const shell::CommandArgs&) { press(); });
  // The card by target code lives above the journals; a build without it keeps this stand-in,
  // which leaves at once by the card protocol with the journal's state kept.
  if (!shell::Commands::instance().has(QStringLiteral("vdkdf2")))
    shell::Commands::instance().add(QStringLiteral("vdkdf2"), [](const shell::CommandArgs&) {
      Card c;
      c.compute = [](const CardContext&, CardRun&) { return false; };
      openCard(c);
    });
}

}  // namespace orve::books::journals::targets
