/*
 * Computes the statement of one account from the postings of `td01` and the opening rows of
 * `ved00.dbf`. `compute` passes the postings through `PostingFilter`, sums equal ones into groups,
 * and asks `Builder` for the debit and the credit side of a group whether it belongs and which
 * codes it shows. The opening rows join the side rows afterwards; the counterparty grouping then
 * rewrites names and accounts, so a second merge follows before rounding, sorting and the total.
 * `writeQ10` stores the finished rows in a work table laid out by `q10Fields`.
 */
#include "books/ledger/vedsch.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <algorithm>
#include <map>

#include "books/ledger/ledger.h"
#include "books/ledger/statement_common.h"
#include "books/ledger/vedost.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/expr/expr.h"
#include "shell/routines.h"

namespace orve::books::vedsch {

namespace {

using stmt::padded;
using stmt::blanks;

// Ten digits (1+2+5+2) stand before the four-digit group of this mask, so the group starts at
// index 14 of the formatted code and at index 13 of the raw one, which has three more characters
// in front. `withoutSubKind` and `PostingFilter::holds` rely on these two positions.
const QString kRevenueMask = QStringLiteral("9 99 99999 99 9999 999");
const QString kSourceMask = QStringLiteral("99 99 99 99 99 9999 999");
const QString kNoCode = QStringLiteral("00 00 00 00 00 0000 000");

QString revenueShown(const QString& rasdd) { return shell::f_bbc1(rasdd.mid(3, 17), kRevenueMask, QStringLiteral(" ")); }
QString sourceShown(const QString& ist) { return shell::f_bbc1(ist.mid(3, 17), kSourceMask, QStringLiteral(" ")); }

// Digits 11-14 of the revenue code (characters 15-18 of the formatted code) read "0000".
QString withoutSubKind(QString formatted) {
  // "1 11 05012 04 0002 120" becomes "1 11 05012 04 0000 120". A code shorter than 18 characters
  // is left alone, because the replacement would otherwise lengthen it.
  if (formatted.size() >= 18) formatted.replace(14, 4, QStringLiteral("0000"));
  return formatted;
}

// One side of a posting group: the fields of the debit side (suffix "") or the credit side ("1").
struct Side {
  // `sideOf` fills these fields by position, so a change of their order has to be made there too.
  QString kind, account, rk, rasdd, ist, rasdr, cst, cstv, pvid, st, dkd, dkdr;
};

using codesel::ExpenseParts;
ExpenseParts partsOf(const Side& s, int kolscst) { return codesel::expenseParts(s.rasdr, s.cst, s.cstv, s.pvid, s.st, kolscst); }
// The expense parts of an opening row's `bk`.
ExpenseParts partsOfBk(const QString& bk, int kolscst) {
  // The cut points move with the level width `kolscst`: at 10 the pieces start at characters 0, 5,
  // 16 and 20 of a code 23 wide. The fourth part stays empty, as the opening code has no place for
  // it.
  const QString b = padded(bk, 13 + kolscst);
  return {b.mid(0, 5), b.mid(5, kolscst + 1), b.mid(6 + kolscst, 4), QString(), b.mid(10 + kolscst, 4)};
}

class Builder {
 public:
  // `s_` is a copy, so switching off its comparison of the kind leaves the caller's selection as
  // it was. `accountHolds` compares the kind with `rvo` itself. `p_` is a reference: the
  // parameters must outlive the builder.
  explicit Builder(const StatementParams& p) : p_(p), s_(p.sel) { s_.compareKind = false; }

  // The account of a side (formatted) meets the chosen account at its level.
  bool accountHolds(const QString& kind, const QString& formatted) const {
    return kind == p_.rvo && s_.holdsAccount(kind, formatted);
  }

  // The display code of a side with a revenue, expense or source code; `bkRevenue` etc. already
  // formatted.
  QString revenueCode(const QString& formatted) const {
    QString c = formatted;
    // The sub-kind is zeroed before the code is cut to its levels, because the replacement counts
    // on the full formatted positions.
    if (p_.rvo == QStringLiteral("1") && !p_.subKind) c = withoutSubKind(c);
    if (p_.op1 == 2) return codesel::shownRevenue(c, s_);
    return c;
  }
  QString sourceCode(const QString& formatted) const { return p_.op1 == 2 ? codesel::shownSource(formatted, s_) : formatted; }
  QString expenseCode(const ExpenseParts& e, bool withSub) const {
    return codesel::shownExpense(e, s_.levels, p_.op1 == 2, withSub);
  }

  bool expenseHolds(const ExpenseParts& e) const { return s_.holdsExpense(e.sec, e.tgt, e.kind, e.kosgu); }

  // The side conditions of a posting.
  bool sideHolds(const Side& s) const {
    // A side has to pass the account first, then the exclusion flags, then the chosen codes. While
    // a sort of code is excluded, the code chosen for it is not compared, so the flag wins over
    // the choice.
    if (!accountHolds(s.kind, shell::accountShown(s.account))) return false;
    if (s_.iskld && !s.rasdd.trimmed().isEmpty()) return false;
    if (s_.iskli && !s.ist.trimmed().isEmpty()) return false;
    if (s_.isklr && !s.rasdr.trimmed().isEmpty()) return false;
    if (!s_.iskld && !s_.chosen.rrasdd.trimmed().isEmpty() && !s_.holdsRevenue(revenueShown(s.rasdd))) return false;
    if (!s_.iskli && !s_.chosen.rist.trimmed().isEmpty() && !s_.holdsSource(sourceShown(s.ist))) return false;
    if (!s_.isklr && !expenseHolds(partsOf(s, s_.levels.kolscst))) return false;
    return true;
  }

  QString displayOf(const Side& s) const {
    // Without codes the field is blank on every side row, and rows that differ in nothing but
    // their code then merge in `compute`.
    if (p_.op3 == 2) return QString();
    QString bk;
    // The first code present decides, in the order revenue, expense, source; a side with none of
    // them shows zeros, so it still has a code to group and sort by.
    if (!s.rasdd.trimmed().isEmpty()) bk = revenueCode(revenueShown(s.rasdd));
    else if (!s.rasdr.trimmed().isEmpty()) bk = expenseCode(partsOf(s, s_.levels.kolscst), true);
    else if (!s.ist.trimmed().isEmpty()) bk = sourceCode(sourceShown(s.ist));
    else bk = kNoCode;
    return padded(bk, 30);
  }
  QString departmentOf(const Side& s) const {
    if (!p_.department) return QString();
    // Revenue and source codes carry the department in their first three characters, the part that
    // `revenueShown` and `sourceShown` skip. A side with neither code takes it from its own field.
    if (!s.rasdd.trimmed().isEmpty()) return s.rasdd.left(3);
    if (!s.ist.trimmed().isEmpty()) return s.ist.left(3);
    return s.rk;
  }
  // The revenue code decides which of the two fields is read: `dkd` when there is one, `dkdr` when
  // it is blank.
  static QString additionalOf(const Side& s) { return s.rasdd.trimmed().isEmpty() ? s.dkdr : s.dkd; }

  const StatementParams& p_;
  codesel::Selection s_;
};

// The organisation's links travel beside the row because `groupCounterparties` needs them after
// `sp1` may have cut the row's own account.
struct Work {
  StatementRow r;
  QString nrs1, nomb1, krn;  // of the row's organisation
};

Decimal scaled(const Decimal& v, const StatementParams& p) { return stmt::scaled(v, p.rub, p.sp2); }

}  // namespace

bool dateHolds(const QDate& dv, const StatementParams& p) {
  // An undated posting fails as soon as either bound is set and passes when both are open. The
  // month test ignores the year: with `m2` "03" a date in April of whatever year fails. An `m2`
  // that is not a number reads as 0 and sets no limit.
  if (p.ndr.isValid() && (!dv.isValid() || dv < p.ndr)) return false;
  if (p.kdr.isValid() && (!dv.isValid() || dv > p.kdr)) return false;
  const int m = p.m2.toInt();
  if (m > 0 && dv.isValid() && dv.month() > m) return false;
  return true;
}

namespace {

bool inMonth(const QDate& dv, const StatementParams& p) {
  if (!dv.isValid()) return false;
  // With a report date of 15 March the month covers 1 to 15 March of that year. Without one, the
  // month number of `m2` alone decides. The start of the period needs no test here, since
  // `PostingFilter` has applied it already.
  if (p.kdr.isValid()) return dv.year() == p.kdr.year() && dv.month() == p.kdr.month() && dv <= p.kdr;
  return dv.month() == p.m2.toInt();
}

using books::ledger::kindsOf;

// `GF` below indexes the values read in this order, so both lists must change together. From `nd`
// on, a debit field is followed by its credit twin.
const char* const kGroupFields[] = {"nrs",  "nomb", "nd",   "nk",    "prd",   "prk",  "rk",   "rk1",   "rasdd",  "rasdd1",
                                    "ist",  "ist1", "rasdr", "rasdr1", "cst",  "cst1", "cstv", "cstv1", "pvid",   "pvid1",
                                    "st",   "st1",  "dkd",  "dkd1",  "dkdr",  "dkdr1"};
enum GF { NRS, NOMB, ND, NK, PRD, PRK, RK, RK1, RASDD, RASDD1, IST, IST1, RASDR, RASDR1, CST, CST1, CSTV, CSTV1, PVID, PVID1,
          ST, ST1, DKD, DKD1, DKDR, DKDR1, NGF };

// `v` holds the shared field values in `GF` order. `month` is the part of `year` that falls in the
// report month, not an amount beside it.
struct Group {
  QStringList v;
  Decimal year, month;
};

Side sideOf(const QStringList& v, bool debit) {
  // Picks the debit or the credit field of a pair, so one initialiser in the order of `Side`
  // serves both sides.
  auto f = [&](GF d, GF c) { return v[debit ? d : c]; };
  return {f(PRD, PRK),   f(ND, NK),   f(RK, RK1),     f(RASDD, RASDD1), f(IST, IST1), f(RASDR, RASDR1),
          f(CST, CST1),  f(CSTV, CSTV1), f(PVID, PVID1), f(ST, ST1),     f(DKD, DKD1), f(DKDR, DKDR1)};
}

// The counterparty grouping over all rows; returns whether a name holds "?".
bool groupCounterparties(std::vector<Work>& rows, const StatementParams& p, const stmt::Organisations& orgs) {
  bool question = false;
  if (p.vorg == 3) {
    const QHash<QString, QString> budgets = stmt::budgets(p.folder);
    for (Work& w : rows) {
      if (w.krn.trimmed().isEmpty()) {
        // The mark keeps an organisation without a budget code visible in the list. It also
        // changes the order and the shown columns later, through the returned flag.
        w.r.korg = QStringLiteral(" ?  ") + w.r.korg;
        question = true;
        continue;
      }
      // The lookup key is 8 characters wide, so a code cut to four is filled up with blanks. A
      // code missing from the list leaves the row under its own name and account.
      const QString code = p.budget4 ? w.krn.left(4) + blanks(4) : w.krn;
      const auto it = budgets.find(padded(code, 8));
      if (it == budgets.end()) continue;
      w.r.korg = code.trimmed() + QLatin1Char(' ') + it.value().trimmed();
      w.r.nrs = code.trimmed();
      w.r.nomb = QString();
    }
    return question;
  }
  for (Work& w : rows) {
    switch (p.vorg) {
      case 2: {
        // An organisation without a superior stands for itself. When the superior is named but not
        // found, the row takes its account and keeps the old name.
        if (w.nrs1.trimmed().isEmpty()) break;
        if (const stmt::Organisation* sup = orgs.find(w.nrs1, w.nomb1))
          w.r.korg = sup->korg.trimmed().isEmpty() ? sup->org : sup->korg;
        w.r.nrs = w.nrs1;
        w.r.nomb = w.nomb1;
        break;
      }
      case 4:
        // With the account blank, rows of the same name merge in the second pass of `compute`;
        // grouping 5 below blanks the name as well, leaving one row per department, code and
        // additional classification.
        w.r.nrs = QString();
        w.r.nomb = QString();
        break;
      case 5:
        w.r.korg = QString();
        w.r.nrs = QString();
        w.r.nomb = QString();
        break;
      default: break;
    }
  }
  return question;
}

QString key(std::initializer_list<QString> parts) {
  QString k;
  // The separator keeps the parts apart, so "a" with "bc" differs from "ab" with "c". Trailing
  // blanks are cut, so values that differ in padding alone meet in one row.
  for (const QString& s : parts) k += orve::rtrim(s) + QChar(0x1f);
  return k;
}

}  // namespace

// Parameters and organisations are kept by reference and must outlive the filter. The field
// numbers come from `td`, so `holds` must be given records of that table.
PostingFilter::PostingFilter(const StatementParams& p, const stmt::Organisations& orgs, const DbfTable& td)
    : p_(p), orgs_(orgs), kinds_(kindsOf(p.myvfo)), subKind_(p.text9.trimmed()) {
  // A sub-kind narrows the postings for kind "1" alone, and only with the option on and some text
  // entered.
  subKindChosen_ = p.rvo == QStringLiteral("1") && p.subKind && !subKind_.isEmpty();
  if (!p.uslorg.trimmed().isEmpty()) orgCondition_ = expr::compile(p.uslorg);
  // The enum in `holds` names these positions and must keep the same order. The organisation
  // condition is compiled once above, ready for evaluation on each posting.
  for (const char* n : {"nd", "nk", "dv", "pri", "chet", "nbank", "nrs", "nomb", "rasdd", "rasdd1"})
    f_.push_back(td.requireField(QString::fromLatin1(n)));
}

const stmt::Organisation* PostingFilter::holds(const DbfRecord& r) const {
  enum { ND, NK, DV, PRI, CHET, NBANK, NRS, NOMB, RASDD, RASDD1 };
  if (r.deleted()) return nullptr;
  const QString nd = r.text(f_[ND]), nk = r.text(f_[NK]);
  if (!codesel::section5Holds(p_.ucheck5, nd)) return nullptr;
  if (!dateHolds(r.date(f_[DV]), p_)) return nullptr;
  if (!codesel::notesHold(r.text(f_[PRI]))) return nullptr;
  // The posting goes as a whole when either of its accounts equals the one left out, even if the
  // other side would belong to the statement.
  if (!p_.uisnd.isEmpty() && (nd.trimmed() == p_.uisnd || nk.trimmed() == p_.uisnd)) return nullptr;
  if (!p_.rchet1.trimmed().isEmpty() &&
      (r.text(f_[CHET]).trimmed() != p_.rchet1.trimmed() || r.text(f_[NBANK]).trimmed() != p_.rnomb1.trimmed()))
    return nullptr;
  // The kind is read from the first character of the debit account.
  if (!kinds_.isEmpty() && !kinds_.contains(nd.left(1))) return nullptr;
  const stmt::Organisation* org = orgs_.counted(r.text(f_[NRS]), r.text(f_[NOMB]));
  if (!org) return nullptr;
  // One matching side is enough. Index 13 of the raw code is where the four sub-kind digits start.
  if (subKindChosen_ && r.text(f_[RASDD]).mid(13, 4) != subKind_ && r.text(f_[RASDD1]).mid(13, 4) != subKind_) return nullptr;
  // Stands last because the condition can refer to the organisation's row, which is known only
  // after the lookup above.
  if (orgCondition_ && !expr::condition(*orgCondition_, stmt::postingResolver(r, *org))) return nullptr;
  return org;
}

bool accountChosen(const QString& rnd) {
  if (rnd.trimmed().isEmpty()) return false;
  // Text such as "000 00 000 00" reads as 0 and counts as no account. Twelve digits fit a 64-bit
  // number; text that is not a number does not convert and counts as chosen.
  const QString digits = QString(rnd.left(12)).remove(QLatin1Char(' '));
  bool ok = false;
  const qlonglong v = digits.toLongLong(&ok);
  return !(ok && v == 0) && !digits.isEmpty();
}

QString amountPicture(int rub, int sp2, const QString& razdel) {
  const QString base = QStringLiteral("9 999 999 999 999");
  // For thousands the decimals are spelt out, at most 8: `sp2` of 3 gives "9 999 999 999 999.999".
  // For other units the caller's `razdel` serves from two decimals on.
  if (rub == 1000) return sp2 == 0 ? base : base + QLatin1Char('.') + QString(std::min(sp2, 8), QLatin1Char('9'));
  if (sp2 == 0) return base;
  if (sp2 == 1) return base + QStringLiteral(".9");
  return razdel;
}

QString periodPart(const QDate& ndr, const QDate& kdr, int year) {
  const QString fmt = QStringLiteral("dd/MM/yyyy");
  // A period from 1 January is named by its end alone: up to 31 March 2024 it reads " на
  // 31/03/2024 г.".
  if (ndr == QDate(year, 1, 1)) return QStringLiteral(" на ") + kdr.toString(fmt) + QStringLiteral(" г.");
  return QStringLiteral(" за период с ") + ndr.toString(fmt) + QStringLiteral(" по ") + kdr.toString(fmt);
}

QString title(const StatementParams& p) {
  const codesel::Chosen& c = p.sel.chosen;
  QString t = QStringLiteral("Ведомость по счёту ") + c.rnd;
  if (!p.rchet1.trimmed().isEmpty()) t += QStringLiteral(" по счету ") + p.rchet1;
  if (!c.rrasdd.trimmed().isEmpty() && !p.sel.iskld) t += QStringLiteral(" по коду доходов ") + c.rrasdd;
  if (!c.rist.trimmed().isEmpty() && !p.sel.iskli) t += QStringLiteral(" по коду ИФДБ ") + c.rist;
  // A `rst` that is blank or "000" counts as not chosen, and then the other expense parts are not
  // named either.
  if (!c.rst.trimmed().isEmpty() && c.rst.trimmed() != QStringLiteral("000")) {
    // The chosen parts that stand without a gap before the KOSGU.
    QStringList parts{c.rst.trimmed()};
    // Walks backwards from the part nearest to `rst` and stops at the first blank. With `rcstv`
    // "244", `rcst` blank and `rst` "340" the text is "244 340", whatever `rrasd` holds.
    for (const QString& part : {c.rcstv, c.rcst, c.rrasd}) {
      if (part.trimmed().isEmpty()) break;
      parts.prepend(part.trimmed());
    }
    t += QStringLiteral("по коду расходов ") + parts.join(QLatin1Char(' '));
  }
  t += periodPart(p.ndr, p.kdr, p.year);
  if (!p.myvfo.trimmed().isEmpty()) t += QStringLiteral(" по ") + p.myvfo + QStringLiteral(" ВФО ");
  // Has to stay the last part: `command7Click` cuts this tail off the title by its length.
  if (!p.radm1.trimmed().isEmpty()) t += QStringLiteral(" Код главы МБТ ") + p.radm1;
  return t;
}

Statement compute(const StatementParams& p) {
  Statement out;
  out.rbasa = p.additional ? QStringLiteral("ved2") : QStringLiteral("ved");
  Builder b(p);
  const codesel::Selection& sel = b.s_;
  const stmt::Organisations orgs = stmt::Organisations::read(p.folder);
  const QString radm1 = p.radm1.trimmed();

  // The posting groups.
  std::map<QString, Group> groups;
  {
    auto td = DbfTable::open(QDir(p.folder).filePath(QStringLiteral("td01.dbf")), OpenMode::ReadOnly);
    const PostingFilter chosen(p, orgs, *td);
    std::vector<int> fi;
    for (const char* n : kGroupFields) fi.push_back(td->requireField(QString::fromLatin1(n)));
    const int fdv = td->requireField(QStringLiteral("dv")), fsum = td->requireField(QStringLiteral("sumst"));
    td->scan([&](const DbfRecord& r) {
      if (!chosen.holds(r)) return true;
      const QDate dv = r.date(fdv);
      QStringList v;
      v.reserve(NGF);
      for (int f : fi) v << r.text(f);
      // The key joins the full field values, untrimmed, so postings share a group only when all
      // the listed fields are equal.
      const QString k = v.join(QChar(0x1f));
      Group& g = groups[k];
      if (g.v.isEmpty()) g.v = v;
      const Decimal s = r.number(fsum);
      g.year += s;
      if (inMonth(dv, p)) g.month += s;
      return true;
    });
  }

  // Debit and credit rows, grouped by rk, bk, dkd, nrs, nomb.
  std::vector<Work> rows;
  // Holds positions rather than pointers, because `rows` may move its elements as it grows.
  std::map<QString, size_t> sideRows;
  auto addRow = [&](Work w) {
    // The name is not part of this key: the first row's name and links stay, and later rows add
    // their amounts.
    const QString k = key({w.r.rk, w.r.bk, w.r.dkd, w.r.nrs, w.r.nomb});
    const auto it = sideRows.find(k);
    if (it == sideRows.end()) {
      sideRows.emplace(k, rows.size());
      rows.push_back(std::move(w));
      return;
    }
    StatementRow& t = rows[it->second].r;
    t.ost0 += w.r.ost0;
    t.debg += w.r.debg;
    t.debm += w.r.debm;
    t.kreg += w.r.kreg;
    t.krem += w.r.krem;
  };
  for (const auto& [k, g] : groups) {
    const stmt::Organisation* org = orgs.counted(g.v[NRS], g.v[NOMB]);
    // Scaling before the sides are summed fixes the rounding per group. In thousands without
    // decimals, two groups of 1400 give 1 + 1 = 2, while their sum of 2800 would give 3.
    const Decimal year = scaled(g.year, p), month = scaled(g.month, p);
    // When both accounts of a group meet the chosen one, it yields two rows, its amount once as
    // debit and once as credit.
    for (bool debit : {true, false}) {
      const Side s = sideOf(g.v, debit);
      if (!b.sideHolds(s)) continue;
      const QString dkdFull = Builder::additionalOf(s);
      // Tested on the full classification, so the chapter narrows the rows even when `dkd` is not
      // shown.
      if (!radm1.isEmpty() && !dkdFull.startsWith(radm1)) continue;
      Work w;
      w.r.rk = b.departmentOf(s);
      w.r.bk = b.displayOf(s);
      w.r.dkd = p.additional ? dkdFull : QString();
      w.r.nrs = g.v[NRS];
      w.r.nomb = g.v[NOMB];
      w.r.korg = org ? org->korg : QString();
      // An account cut to `sp1` characters may stand for several organisations, so the bank number
      // and the name are blanked and the rows can merge.
      if (p.sp1 < 20) {
        w.r.nrs = w.r.nrs.left(p.sp1);
        w.r.nomb = QString();
        w.r.korg = QString();
      }
      if (org) {
        w.nrs1 = org->nrs1;
        w.nomb1 = org->nomb1;
        w.krn = org->krn;
      }
      (debit ? w.r.debg : w.r.kreg) = year;
      (debit ? w.r.debm : w.r.krem) = month;
      addRow(std::move(w));
    }
  }

  // The opening rows.
  const QString vedFile = QDir(p.folder).filePath(QStringLiteral("ispol/ved00.dbf"));
  // When the codes proper to the statement's kind are excluded, its opening rows, which are kept
  // by those codes, stay out altogether.
  const bool excluded = (p.rvo == QStringLiteral("1") && sel.iskld) || (p.rvo == QStringLiteral("3") && sel.iskli) ||
                        (p.rvo == QStringLiteral("2") && sel.isklr);
  const bool oneAdministrator = !p.orgAdministrator.isEmpty() && !p.orgExcluded;
  // The file holds balances at 1 January, so a period starting on another day takes none and
  // `ost0` stays zero.
  if (p.opening && p.ndr == QDate(p.year, 1, 1) && QFile::exists(vedFile) && !excluded && !oneAdministrator) {
    for (const ::orve::ledger::VedRow& v : ::orve::ledger::readVed(vedFile)) {
      if (v.vo != p.rvo || v.total()) continue;
      if (!b.accountHolds(v.vo, v.ndnk)) continue;
      const stmt::Organisation* org = orgs.counted(v.nrs, v.nomb);
      if (!org) continue;
      const bool revenue = v.vo == QStringLiteral("1"), source = v.vo == QStringLiteral("3");
      if (revenue && !sel.chosen.rrasdd.trimmed().isEmpty() && !sel.holdsRevenue(v.bk)) continue;
      if (source && !sel.chosen.rist.trimmed().isEmpty() && !sel.holdsSource(v.bk)) continue;
      const ExpenseParts e = partsOfBk(v.bk, sel.levels.kolscst);
      if (!revenue && !source && !b.expenseHolds(e)) continue;
      if (revenue && !p.radm.trimmed().isEmpty() && v.ved.trimmed() != p.radm.trimmed()) continue;
      if (revenue && !radm1.isEmpty() && !v.dkd.startsWith(radm1)) continue;
      // With an administrator excluded, the opening rows of that administrator go. One chosen
      // without exclusion never gets here, as `oneAdministrator` skips the whole block.
      if (!p.orgAdministrator.isEmpty() && v.ved.trimmed() == p.orgAdministrator.trimmed()) continue;
      // An administrator's condition is on posting fields, which an opening row lacks; the `ved`
      // test above stands in for it, so the condition is evaluated here for other organisation
      // nodes only.
      if (!p.uslorg.trimmed().isEmpty() && p.orgAdministrator.isEmpty() && !expr::condition(*expr::compile(p.uslorg), stmt::organisationResolver(*org)))
        continue;
      Work w;
      w.r.ost0 = scaled(v.ost0, p);
      w.r.rk = p.department ? v.ved : QString();
      if (p.op3 != 2) {
        QString bk;
        if (revenue) bk = b.revenueCode(v.bk);
        else if (source) bk = b.sourceCode(v.bk);
        else bk = b.expenseCode(e, false);
        w.r.bk = padded(bk, 30);
      }
      w.r.dkd = revenue && p.additional ? v.dkd : QString();
      w.r.nrs = v.nrs;
      w.r.nomb = v.nomb;
      w.r.korg = org->korg;
      if (p.sp1 < 20) {
        w.r.nrs = w.r.nrs.left(p.sp1);
        w.r.nomb = QString();
        w.r.korg = QString();
      }
      w.nrs1 = org->nrs1;
      w.nomb1 = org->nomb1;
      w.krn = org->krn;
      // Added without `addRow`: the pass over `finalIndex` joins an opening row with the turnovers
      // of the same key.
      rows.push_back(std::move(w));
    }
  }

  // The counterparty grouping, and the codes the tree excludes.
  const bool question = groupCounterparties(rows, p, orgs);
  // Compared with the code as displayed, so at cut levels the list must name the cut code, and a
  // statement without codes excludes nothing here.
  QStringList excludedCodes;
  for (const QString& c : p.uisbk.split(QLatin1Char(','), Qt::SkipEmptyParts))
    if (!c.trimmed().isEmpty()) excludedCodes << c.trimmed();
  std::map<QString, size_t> finalIndex;
  std::vector<StatementRow> fin;
  for (const Work& w : rows) {
    const QString bk = w.r.bk.trimmed();
    if (!bk.isEmpty() && excludedCodes.contains(bk)) continue;
    if (!p.radm.trimmed().isEmpty() && w.r.rk.trimmed() != p.radm.trimmed()) continue;
    // The name belongs to this key, because the grouping may have blanked the account and left the
    // name as the one thing that tells counterparties apart.
    const QString k = key({w.r.rk, w.r.bk, w.r.dkd, w.r.nrs, w.r.nomb, w.r.korg});
    const auto it = finalIndex.find(k);
    if (it == finalIndex.end()) {
      finalIndex.emplace(k, fin.size());
      fin.push_back(w.r);
      continue;
    }
    StatementRow& t = fin[it->second];
    t.ost0 += w.r.ost0;
    t.debg += w.r.debg;
    t.debm += w.r.debm;
    t.kreg += w.r.kreg;
    t.krem += w.r.krem;
  }
  StatementRow total;
  for (StatementRow& r : fin) {
    for (Decimal* d : {&r.ost0, &r.debg, &r.kreg, &r.debm, &r.krem}) *d = d->round(p.sp2);
    // The month's turnover is taken back out of the period's. With `ost0` 100, `debg` 50, `kreg`
    // 30, `debm` 20 and `krem` 10, `ost1` is 110 and `ost2` is 120, which is also 110 + 20 - 10.
    r.ost1 = (r.ost0 + r.debg - r.kreg - r.debm + r.krem).round(p.sp2);
    r.ost2 = (r.ost0 + r.debg - r.kreg).round(p.sp2);
    // Adds the rounded row values, so the last line equals the sum of the lines shown above it.
    total.ost0 += r.ost0;
    total.ost1 += r.ost1;
    total.debm += r.debm;
    total.krem += r.krem;
    total.debg += r.debg;
    total.kreg += r.kreg;
    total.ost2 += r.ost2;
  }
  // Where the account columns are hidden, the name alone orders the rows within a code. When some
  // names carry "?", the name comes first and the account decides ties. Other groupings order by
  // account and bank.
  const bool byName = p.vorg == 4 || (p.vorg == 3 && !question);
  const bool nameFirst = p.vorg == 3 && question;
  std::stable_sort(fin.begin(), fin.end(), [&](const StatementRow& a, const StatementRow& z) {
    for (const auto& [x, y] : {std::pair{&a.rk, &z.rk}, {&a.bk, &z.bk}, {&a.dkd, &z.dkd}})
      if (const int c = compareText(*x, *y)) return c < 0;
    if (byName || nameFirst)
      if (const int c = compareText(a.korg, z.korg)) return c < 0;
    if (!byName)
      for (const auto& [x, y] : {std::pair{&a.nrs, &z.nrs}, {&a.nomb, &z.nomb}})
        if (const int c = compareText(*x, *y)) return c < 0;
    return false;
  });
  out.rows = std::move(fin);
  // A statement without rows gets no total line and stays empty.
  if (!out.rows.empty()) {
    total.korg = QString::fromUtf8(kTotalName);
    total.nrs = QStringLiteral(" ");
    out.rows.push_back(total);
  }

  // Hidden columns and the fields left out of Excel output.
  if (p.op3 == 2) {
    out.hidden << QStringLiteral("bk");
    out.iscl_exl += QStringLiteral("BK ");
  }
  // The same condition as `byName`: the account columns go when the grouping has made them blank
  // or mere copies of the budget code, and stay while a "?" row needs its account.
  if (p.vorg == 4 || (p.vorg == 3 && !question)) {
    out.hidden << QStringLiteral("nrs") << QStringLiteral("nomb");
    out.iscl_exl += QStringLiteral("NRS NOMB ");
  }
  if (!p.additional) {
    out.hidden << QStringLiteral("dkd");
    out.iscl_exl += QStringLiteral("DKD ");
  }
  return out;
}

std::vector<DbfField> q10Fields(int decimals) {
  std::vector<DbfField> f{DbfField::C("rk", 3), DbfField::C("bk", 30), DbfField::C("dkd", 50), DbfField::C("nrs", 20),
                          DbfField::C("nomb", 3), DbfField::C("korg", 254)};
  // Limits the places to 0..8 within a width of 20. Callers that build columns from this list must
  // pass the same number that the table was written with.
  const int d = std::clamp(decimals, 0, 8);
  for (const char* n : {"ost0", "ost1", "debm", "krem", "debg", "kreg", "ost2"}) f.push_back(DbfField::N(n, 20, d));
  return f;
}

void writeQ10(const QString& path, const std::vector<StatementRow>& rows, int decimals) {
  // Fields are set by name, so their names here and in `q10Fields` must agree, while the order of
  // the calls does not matter.
  stmt::writeWork(path, q10Fields(decimals), rows.size(), [&](size_t i, DbfRecord& r) {
    const StatementRow& x = rows[i];
    r.set(QStringLiteral("rk"), x.rk);
    r.set(QStringLiteral("bk"), x.bk);
    r.set(QStringLiteral("dkd"), x.dkd);
    r.set(QStringLiteral("nrs"), x.nrs);
    r.set(QStringLiteral("nomb"), x.nomb);
    r.set(QStringLiteral("korg"), x.korg);
    r.set(QStringLiteral("ost0"), x.ost0);
    r.set(QStringLiteral("ost1"), x.ost1);
    r.set(QStringLiteral("debm"), x.debm);
    r.set(QStringLiteral("krem"), x.krem);
    r.set(QStringLiteral("debg"), x.debg);
    r.set(QStringLiteral("kreg"), x.kreg);
    r.set(QStringLiteral("ost2"), x.ost2);
  });
}

}  // namespace orve::books::vedsch
