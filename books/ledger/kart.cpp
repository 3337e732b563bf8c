/*
 * Builds the account card by testing the debit and credit side of each posting separately and
 * turning every side that matches into a row. `Rules` prepares the chosen codes once and decides
 * for a side both whether it counts and which code it shows. `compute` then adds the opening
 * balances, regroups counterparties, filters by department, sorts or sums by date and appends the
 * total. That order matters, since sorting reads the regrouped names and the total must stay
 * behind the sorted rows. `writeQ10` stores the finished rows unchanged in sequence.
 */
#include "books/ledger/kart.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <algorithm>

#include "books/ledger/statement_common.h"
#include "books/ledger/vedost.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/expr/expr.h"

namespace orve::books::kart {

namespace {

using stmt::blanks;
using stmt::padded;

const QString kNoCode = QStringLiteral("00 00 00 00 00 0000 000");

// Removes blanks only; any other character of a code stays.
QString digitsOf(const QString& s) { return QString(s).remove(QLatin1Char(' ')); }

// One side of a posting as stored: the debit fields (suffix "") or the credit ones ("1").
struct Side {
  // The member order must follow `kSideFields`, because `compute` fills this struct by position.
  QString kind, account, rk, rasdd, ist, rasdr, cst, cstv, pvid, st, dkd, dkdr;
};

// Base names of the stored fields; `compute` derives the debit and credit names from them and
// relies on this order.
const char* const kSideFields[] = {"pr", "n", "rk", "rasdd", "ist", "rasdr", "cst", "cstv", "pvid", "st", "dkd", "dkdr"};

// The expense parts of a side, each with its trailing blank, as the selection compares them.
struct Parts {
  QString sec, tgt, kind, kosgu;
};
Parts partsOf(const Side& s, int kolscst) {
  return {padded(s.rasdr, 4) + QLatin1Char(' '), padded(s.cst, kolscst) + QLatin1Char(' '), padded(s.cstv, 3) + QLatin1Char(' '),
          padded(s.st, 3) + QLatin1Char(' ')};
}
// Cuts a code stored as one string into the same parts as `partsOf`. With `kolscst` 10 they start
// at offsets 0, 5, 16 and 20.
Parts partsOfBk(const QString& bk, int kolscst) {
  const QString b = padded(bk, 13 + kolscst);
  return {b.mid(0, 5), b.mid(5, kolscst + 1), b.mid(6 + kolscst, 4), b.mid(10 + kolscst, 4)};
}

// Holds the parameters by reference, so the `CardParams` must outlive it, but copies the selection
// in order to change it.
class Rules {
 public:
  explicit Rules(const CardParams& p) : p_(p), s_(p.sel) {
    // `sideHolds` compares the kind with `rvo` itself, so the copy's own comparison is switched
    // off. `compute` uses this same copy for the opening rows.
    s_.compareKind = false;
    krnd_ = accountDigits(s_.chosen.rnd, p.ck999);
    // The cut counts characters of the formatted code, blanks included, and has to come before the
    // blanks are removed: "1 01 02 010" at `cd1` 7 gives "1 01 02", then "10102".
    krrasdd_ = digitsOf(s_.chosen.rrasdd.left(s_.levels.cd1));
    krist_ = digitsOf(s_.chosen.rist.left(s_.levels.ci));
  }

  // A side must pass every test; an empty choice switches its test off. The exclusion flags reject
  // sides that carry a code of that sort and also disable the comparison with the chosen code.
  bool sideHolds(const Side& s) const {
    if (s.kind != p_.rvo) return false;
    if (!s_.chosen.rnd.trimmed().isEmpty() && !accountMatches(s.account, krnd_, s_.levels.ck)) return false;
    if (s_.iskld && !s.rasdd.trimmed().isEmpty()) return false;
    if (s_.iskli && !s.ist.trimmed().isEmpty()) return false;
    if (s_.isklr && !s.rasdr.trimmed().isEmpty()) return false;
    // The first three characters stand before the code proper and are skipped: "18210102010"
    // matches the chosen "10102". A side with a blank code fails as soon as a code is chosen.
    if (!s_.iskld && !krrasdd_.isEmpty() && !s.rasdd.mid(3).startsWith(krrasdd_)) return false;
    if (!s_.iskli && !krist_.isEmpty() && !s.ist.mid(3).startsWith(krist_)) return false;
    if (!s_.isklr) {
      const Parts e = partsOf(s, s_.levels.kolscst);
      if (!s_.holdsExpense(e.sec, e.tgt, e.kind, e.kosgu)) return false;
    }
    return true;
  }

  QString chosenExpense() const {
    const codesel::Chosen& c = s_.chosen;
    return c.rrasd + c.rcst + c.rcstv + c.rst;
  }

  // The code a side shows, followed by one blank; blank without codes.
  QString displayOf(const Side& s) const {
    // Revenue code first, then expense, then source, the first one filled being shown. In grouped
    // mode (`op1` 2) a chosen code replaces the side's own, so different detailed codes share one
    // text and sort together.
    if (p_.op3 == 2) return QString();
    const bool grouped = p_.op1 == 2;
    QString bk;
    if (!s.rasdd.trimmed().isEmpty()) bk = grouped && !s_.chosen.rrasdd.trimmed().isEmpty() ? s_.chosen.rrasdd : s.rasdd;
    else if (!s.rasdr.trimmed().isEmpty()) bk = grouped ? chosenExpense() : s.rasdr + s.cst + s.cstv + s.st;
    else if (!s.ist.trimmed().isEmpty()) bk = grouped && !s_.chosen.rist.trimmed().isEmpty() ? s_.chosen.rist : s.ist;
    else bk = kNoCode;
    // Stored padding is trimmed first, so that exactly one blank follows whatever the field width.
    return orve::rtrim(bk) + QLatin1Char(' ');
  }

  const CardParams& p_;
  codesel::Selection s_;
  QString krnd_, krrasdd_, krist_;
};

Decimal scaled(const Decimal& v, const CardParams& p) { return stmt::scaled(v, p.rub, p.sp2); }

// The order key of the counterparty grouping.
QString orderKey(const CardRow& r, int vorg) {
  // The separator keeps neighbouring fields apart: "1" + "23" and "12" + "3" would otherwise give
  // the same key.
  const QChar sep(0x1f);
  if (vorg == 3 || vorg == 4) return r.korg + sep + r.bk + sep + r.pvid + sep + r.rk;
  return r.nrs + sep + r.nomb + sep + r.bk + sep + r.rk;
}

// Replaces the counterparty of each row by its superior organisation (`vorg` 2) or its budget
// (`vorg` 3); other values leave the rows alone. It changes `korg`, `nrs` and `nomb`, which
// `orderKey` reads, so it has to run before the sort.
void groupCounterparties(std::vector<CardRow>& rows, const CardParams& p, const stmt::Organisations& orgs) {
  if (p.vorg == 2) {
    for (CardRow& r : rows) {
      if (r.nrs1.trimmed().isEmpty()) continue;
      const stmt::Organisation* sup = orgs.find(r.nrs1, r.nomb1);
      // The superior's name is taken only if that organisation names itself as its own superior
      // and has a name. Otherwise the row keeps its own name, while the numbers below are still
      // replaced.
      if (sup && sup->nrs1.trimmed() == r.nrs1.trimmed() && sup->nomb1.trimmed() == r.nomb1.trimmed() &&
          !sup->korg.trimmed().isEmpty())
        r.korg = QLatin1Char(' ') + sup->korg;
      r.nrs = r.nrs1;
      r.nomb = r.nomb1;
    }
  } else if (p.vorg == 3) {
    const QHash<QString, QString> budgets = stmt::budgets(p.folder);
    for (CardRow& r : rows) {
      // The lookup key is padded to eight characters. A row with a blank or unknown `krn` keeps
      // its counterparty.
      const auto it = budgets.find(padded(r.krn, 8));
      if (r.krn.trimmed().isEmpty() || it == budgets.end()) continue;
      r.korg = QLatin1Char(' ') + it.value();
      r.nrs = r.krn;
      r.nomb = QString();
    }
  }
}

}  // namespace

// A negative count is raised to 0, because `QString::left` returns the whole string for a negative
// length. "1 205 11 000" with `ck999` 6 gives "120511".
QString accountDigits(const QString& rnd, int ck999) { return digitsOf(rnd).left(std::max(0, ck999)); }

// An empty `krnd` matches every account at every level, so callers test for a chosen account
// first.
bool accountMatches(const QString& account, const QString& krnd, int ck) {
  const QString a = account.trimmed();
  if (ck == 9) {
    // Padding to nine characters guarantees that positions 7-9 exist. "120511560" becomes
    // "120511000" and so matches a chosen "120511000".
    QString z = a.leftJustified(9, QLatin1Char(' '));
    z.replace(6, 3, QStringLiteral("000"));
    return z.startsWith(krnd);
  }
  if (ck == 14) return a.endsWith(krnd);
  return a.startsWith(krnd);
}

QString chapterPart(const CardParams& p) {
  return p.radm1.trimmed().isEmpty() ? QString() : QStringLiteral(" Код главы МБТ ") + p.radm1.trimmed();
}

// Revenue and source codes are left out of the heading when their sort is excluded. A period
// starting on 1 January of `year` is worded as a state on the end date, any other start as a
// period with both dates.
QString title(const CardParams& p) {
  const codesel::Chosen& c = p.sel.chosen;
  const QString fmt = QStringLiteral("dd/MM/yyyy");
  QString revenue, source, expense;
  if (!c.rrasdd.trimmed().isEmpty() && !p.sel.iskld)
    revenue = QStringLiteral(" по коду доходов ") + digitsOf(c.rrasdd.left(p.sel.levels.cd1));
  if (!c.rist.trimmed().isEmpty() && !p.sel.iskli) source = QStringLiteral("по коду ИФДБ ") + c.rist;
  if (!c.rst.trimmed().isEmpty() && c.rst.trimmed() != QStringLiteral("000")) {
    QStringList parts{c.rst.trimmed()};
    // Walks outward from `rst` and stops at the first blank part. With `rst` "211", `rcstv` "244"
    // and a blank `rcst` the text is "244 211", even if `rrasd` is filled.
    for (const QString& part : {c.rcstv, c.rcst, c.rrasd}) {
      if (part.trimmed().isEmpty()) break;
      parts.prepend(part.trimmed());
    }
    expense = QStringLiteral("по коду расходов ") + parts.join(QLatin1Char(' '));
  }
  const QString account = p.rchet1.trimmed().isEmpty() ? QString() : QStringLiteral(" по счету ") + p.rchet1.trimmed();
  const QString vfo = p.myvfo.trimmed().isEmpty() ? QString() : QStringLiteral(" по ") + p.myvfo + QStringLiteral(" ВФО ");
  QString t = QStringLiteral("Карточка по счёту ") + c.rnd + account;
  if (p.ndr != QDate(p.year, 1, 1))
    t += revenue + source + expense + QStringLiteral(" за период с ") + p.ndr.toString(fmt) + QStringLiteral(" по ") +
         p.kdr.toString(fmt);
  else
    t += revenue + expense + source + QStringLiteral(" на ") + p.kdr.toString(fmt) + QStringLiteral(" г.");
  return t + vfo;
}

// Amounts are rounded per row before any summing, so the total agrees with the rows shown. Read
// errors reach the caller as exceptions, and no partial card is returned.
Card compute(const CardParams& p) {
  Card out;
  out.rbasa = p.additional ? QStringLiteral("kart2") : QStringLiteral("kart");
  const Rules rules(p);
  const codesel::Selection& sel = rules.s_;
  const stmt::Organisations orgs = stmt::Organisations::read(p.folder);
  const QString radm = p.radm.trimmed(), radm1 = p.radm1.trimmed();
  std::vector<CardRow> rows;

  // Department and chapter (the chapter on the side's whole additional classification).
  auto departmentHolds = [&](const CardRow& r) {
    // The row's own `rk` decides when filled; otherwise the first three characters of the shown
    // code are compared.
    if (radm.isEmpty()) return true;
    if (r.rk.trimmed().isEmpty()) return r.bk.left(3) == radm;
    return r.rk.trimmed() == radm;
  };

  {
    auto td = DbfTable::open(QDir(p.folder).filePath(QStringLiteral("td01.dbf")), OpenMode::ReadOnly);
    const vedsch::PostingFilter chosen(p, orgs, *td);
    std::vector<int> debit, credit;
    for (const char* n : kSideFields) {
      const QString base = QString::fromLatin1(n);
      // The two account fields end in "d" or "k" (`nd`/`nk`, `prd`/`prk`); the others keep their
      // name for the debit and take "1" for the credit (`rasdd`/`rasdd1`).
      const bool account = base == QLatin1String("n") || base == QLatin1String("pr");
      debit.push_back(td->requireField(account ? base + QLatin1Char('d') : base));
      credit.push_back(td->requireField(account ? base + QLatin1Char('k') : base + QLatin1Char('1')));
    }
    auto field = [&](const char* n) { return td->requireField(QString::fromLatin1(n)); };
    const int fdv = field("dv"), fsum = field("sumst"), fedizm = field("edizm"), fnd0 = field("nd0"), fdd0 = field("dd0"),
              fndog = field("ndog"), fddog = field("ddog"), fpri = field("pri"), fnrs = field("nrs"), fnomb = field("nomb"),
              fnbank = field("nbank"), fchet = field("chet"), fidtd = field("idtd"), fnd = field("nd"), fnk = field("nk");
    td->scan([&](const DbfRecord& r) {
      // A null organisation means the posting is not selected. Returning true only moves the scan
      // on to the next record.
      const stmt::Organisation* org = chosen.holds(r);
      if (!org) return true;
      Decimal edizm = r.number(fedizm);
      if (edizm.isZero()) edizm = Decimal::fromInt(1);
      // Computed once and shared by both sides: 1250.50 in units of 1000 with two decimals is
      // 1.25.
      const Decimal amount = scaled(r.number(fsum) * edizm, p);
      // Both sides may match, and then one posting gives two rows, the debit row first.
      for (bool isDebit : {true, false}) {
        const std::vector<int>& f = isDebit ? debit : credit;
        const Side s{r.text(f[0]), r.text(f[1]), r.text(f[2]),  r.text(f[3]),  r.text(f[4]),  r.text(f[5]),
                     r.text(f[6]), r.text(f[7]), r.text(f[8]), r.text(f[9]), r.text(f[10]), r.text(f[11])};
        if (!rules.sideHolds(s)) continue;
        // A side with a revenue code takes its classification from `dkd`, any other from `dkdr`.
        // The chapter filter uses this full value even when the row does not display it.
        const QString dkdFull = s.rasdd.trimmed().isEmpty() ? s.dkdr : s.dkd;
        if (!radm1.isEmpty() && !dkdFull.startsWith(radm1)) continue;
        CardRow c;
        c.nd = r.text(fnd);
        c.nk = r.text(fnk);
        c.bk = rules.displayOf(s);
        c.dkd = p.additional ? dkdFull : QString();
        c.korg = org->korg;
        (isDebit ? c.debd : c.kred) = amount;
        c.dv = r.date(fdv);
        c.nd0 = r.text(fnd0);
        c.dd0 = r.date(fdd0);
        c.ndog = r.text(fndog);
        c.ddog = r.date(fddog);
        c.pri = r.text(fpri);
        c.pvid = s.pvid;
        c.rk = s.rk;
        c.nrs = r.text(fnrs);
        c.nomb = r.text(fnomb);
        c.nbank = r.text(fnbank);
        c.chet = r.text(fchet);
        c.nrs1 = org->nrs1;
        c.nomb1 = org->nomb1;
        c.krn = org->krn;
        c.idtd = r.number(fidtd).withScale(0).mantissa();
        rows.push_back(std::move(c));
      }
      return true;
    });
  }

  // The opening rows of 1 January.
  const QString vedFile = QDir(p.folder).filePath(QStringLiteral("ispol/ved00.dbf"));
  // True when the codes of the card's own kind are excluded; opening rows then count only if their
  // code is blank.
  const bool ownKindExcluded = (p.rvo == QStringLiteral("1") && sel.iskld) || (p.rvo == QStringLiteral("3") && sel.iskli) ||
                               (p.rvo == QStringLiteral("2") && sel.isklr);
  // Choosing a single administrator, not as an exclusion, drops the opening rows altogether.
  const bool oneAdministrator = !p.orgAdministrator.isEmpty() && !p.orgExcluded;
  const QString subKind = p.text9.trimmed();
  const bool subKindChosen = p.rvo == QStringLiteral("1") && p.subKind && !subKind.isEmpty();
  // Opening balances fit only a period starting on 1 January of `year`. A missing file is no
  // error: the card simply has no opening rows.
  if (p.opening && p.ndr == QDate(p.year, 1, 1) && QFile::exists(vedFile) && !oneAdministrator) {
    std::shared_ptr<const expr::Node> orgCondition;
    // Compiled once here and evaluated for each opening row below; it is not used when an
    // administrator is given.
    if (!p.uslorg.trimmed().isEmpty() && p.orgAdministrator.isEmpty()) orgCondition = expr::compile(p.uslorg);
    codesel::Selection accountSel = sel;
    accountSel.compareKind = false;
    for (const ::orve::ledger::VedRow& v : ::orve::ledger::readVed(vedFile)) {
      if (v.vo != p.rvo || v.total()) continue;
      if (ownKindExcluded && !v.bk.trimmed().isEmpty()) continue;
      if (!accountSel.holdsAccount(v.vo, v.ndnk)) continue;
      const stmt::Organisation* org = orgs.counted(v.nrs, v.nomb);
      if (!org) continue;
      const bool revenue = v.vo == QStringLiteral("1"), source = v.vo == QStringLiteral("3");
      if (revenue && !sel.iskld && !sel.chosen.rrasdd.trimmed().isEmpty() && !sel.holdsRevenue(v.bk)) continue;
      if (source && !sel.iskli && !sel.chosen.rist.trimmed().isEmpty() && !sel.holdsSource(v.bk)) continue;
      if (!revenue && !source && !sel.isklr) {
        const Parts e = partsOfBk(v.bk, sel.levels.kolscst);
        if (!sel.holdsExpense(e.sec, e.tgt, e.kind, e.kosgu)) continue;
      }
      if (!radm.isEmpty() && v.ved.trimmed() != radm) continue;
      if (!radm1.isEmpty() && !v.dkd.startsWith(radm1)) continue;
      // Reached only with the administrator excluded, since `oneAdministrator` has already ruled
      // out the other case.
      if (!p.orgAdministrator.isEmpty() && v.ved.trimmed() == p.orgAdministrator.trimmed()) continue;
      if (orgCondition && !expr::condition(*orgCondition, stmt::organisationResolver(*org))) continue;
      CardRow c;
      c.bk = p.op3 == 2 ? QString() : v.ved.left(3) + digitsOf(v.bk);
      // The code is built again because `c.bk` is empty when codes are switched off. The sub-kind
      // is characters 14-17, counted with the three leading characters of `ved`.
      if (subKindChosen && (v.ved.left(3) + digitsOf(v.bk)).mid(13, 4) != subKind) continue;
      c.rk = v.ved;
      c.nrs = v.nrs;
      c.nomb = v.nomb;
      c.korg = QLatin1Char(' ') + org->korg;
      const Decimal balance = scaled(v.ost0, p);
      const QString account = digitsOf(v.ndnk);
      // A balance becomes a positive amount on one side: -150.00 is a credit of 150.00 with the
      // account in `nk`. Zero goes to the debit. `dv` stays empty, which puts the row ahead of all
      // dated ones.
      if (balance.mantissa() < 0) {
        c.kred = -balance;
        c.nk = account;
        c.nd = blanks(12);
      } else {
        c.debd = balance;
        c.nd = account;
        c.nk = blanks(12);
      }
      c.ndog = v.ndog;
      c.ddog = v.ddog;
      c.pri = v.pri;
      c.dkd = p.additional ? v.dkd : QString();
      c.nrs1 = org->nrs1;
      c.nomb1 = org->nomb1;
      c.krn = org->krn;
      rows.push_back(std::move(c));
    }
  }

  groupCounterparties(rows, p, orgs);

  std::vector<CardRow> fin;
  for (CardRow& r : rows)
    if (departmentHolds(r)) fin.push_back(std::move(r));

  if (p.op3 == 2 && p.vorg == 5) {
    // One row per date, the opening rows forming the row with the empty date.
    std::map<QDate, CardRow> byDate;
    // Only the date and the two sums survive. An invalid `QDate` sorts below every valid one, so
    // the map puts the opening row first.
    for (const CardRow& r : fin) {
      CardRow& d = byDate[r.dv];
      d.dv = r.dv;
      d.debd += r.debd;
      d.kred += r.kred;
    }
    fin.clear();
    for (auto& [dv, r] : byDate) fin.push_back(std::move(r));
  } else {
    // Rows without a date come first, then by date, then by `orderKey`. Equal rows keep the order
    // in which they were added, so the result does not vary between runs.
    std::stable_sort(fin.begin(), fin.end(), [&](const CardRow& a, const CardRow& z) {
      if (a.dv != z.dv) return !a.dv.isValid() || (z.dv.isValid() && a.dv < z.dv);
      return compareText(orderKey(a, p.vorg), orderKey(z, p.vorg)) < 0;
    });
  }

  // Appended after sorting: with its empty date it would otherwise move to the top among the
  // opening rows.
  CardRow total;
  for (const CardRow& r : fin) {
    total.debd += r.debd;
    total.kred += r.kred;
  }
  total.debd = total.debd.round(2);
  total.kred = total.kred.round(2);
  total.korg = QString::fromUtf8(vedsch::kTotalName);
  fin.push_back(total);
  out.rows = std::move(fin);

  // Hidden columns, in the order of `iscl_exl`.
  const bool noCodes = p.op3 == 2, noOrgs = p.vorg == 5;
  // These three serve the regrouping and are hidden in every mode; the rest depend on the codes,
  // counterparties and classification asked for.
  QStringList hidden{QStringLiteral("krn"), QStringLiteral("nrs1"), QStringLiteral("nomb1")};
  if (noCodes) hidden << QStringLiteral("bk") << QStringLiteral("pvid") << QStringLiteral("rk");
  if (noOrgs) hidden << QStringLiteral("nrs") << QStringLiteral("nomb") << QStringLiteral("korg");
  if (noCodes && noOrgs)
    for (const char* n : {"nd0", "dd0", "ndog", "ddog", "pri", "nbank", "chet", "nd", "nk"}) hidden << QString::fromLatin1(n);
  if (!p.additional) hidden << QStringLiteral("dkd");
  // Upper-case names, each followed by a blank. With codes and counterparties shown but no
  // classification the text is "KRN NRS1 NOMB1 DKD ".
  for (const QString& h : hidden) out.iscl_exl += h.toUpper() + QLatin1Char(' ');
  out.hidden = hidden;
  return out;
}

// The order here is also the column order of the browse, which is built from this list. Decimals
// outside 0-8 are clamped.
std::vector<DbfField> q10Fields(int decimals) {
  const int d = std::clamp(decimals, 0, 8);
  return {DbfField::C("nd", 12),    DbfField::C("nk", 12),     DbfField::C("bk", 30),    DbfField::C("dkd", 50),
          DbfField::C("korg", 254), DbfField::N("debd", 20, d), DbfField::N("kred", 20, d), DbfField::D("dv"),
          DbfField::C("nd0", 10),   DbfField::D("dd0"),        DbfField::C("ndog", 14),  DbfField::D("ddog"),
          DbfField::C("pri", 210),  DbfField::C("pvid", 3),    DbfField::C("rk", 3),     DbfField::C("nrs", 20),
          DbfField::C("nomb", 3),   DbfField::C("nbank", 3),   DbfField::C("chet", 20),  DbfField::C("nrs1", 20),
          DbfField::C("nomb1", 3),  DbfField::C("krn", 10),    DbfField::N("idtd", 10)};
}

void writeQ10(const QString& path, const std::vector<CardRow>& rows, int decimals) {
  stmt::writeWork(path, q10Fields(decimals), rows.size(), [&](size_t i, DbfRecord& r) {
    const CardRow& x = rows[i];
    // Pairs each text field with its member. The names must match `q10Fields`, so a new text
    // column needs an entry in both places.
    const std::pair<const char*, const QString*> texts[] = {
        {"nd", &x.nd},     {"nk", &x.nk},     {"bk", &x.bk},         {"dkd", &x.dkd},   {"korg", &x.korg},
        {"nd0", &x.nd0},   {"ndog", &x.ndog}, {"pri", &x.pri},       {"pvid", &x.pvid}, {"rk", &x.rk},
        {"nrs", &x.nrs},   {"nomb", &x.nomb}, {"nbank", &x.nbank},   {"chet", &x.chet}, {"nrs1", &x.nrs1},
        {"nomb1", &x.nomb1}, {"krn", &x.krn}};
    for (const auto& [n, v] : texts) r.set(QLatin1String(n), *v);
    r.set(QStringLiteral("debd"), x.debd);
    r.set(QStringLiteral("kred"), x.kred);
    r.set(QStringLiteral("dv"), x.dv);
    r.set(QStringLiteral("dd0"), x.dd0);
    r.set(QStringLiteral("ddog"), x.ddog);
    r.set(QStringLiteral("idtd"), Decimal::fromInt(x.idtd));
  });
}

}  // namespace orve::books::kart
