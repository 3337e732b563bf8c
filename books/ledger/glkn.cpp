/*
 * Computes two printed forms of the general ledger, one by code and account and one by kind and
 * account, and stores their rows as tables. Both calculations first ask whether the ledger saved
 * after closing applies and, if so, build their rows from that file instead of from postings.
 * Otherwise scanPostings filters td01 and hands over integer sums, which are grouped on raw field
 * bytes, decoded once per group, scaled to the chosen unit and joined with the opening balances.
 * Rounding comes last, and rows whose nine amounts are all zero are dropped. In the form by code
 * and account, either route ends in finish26, which merges, numbers and marks the rows.
 */
#include "books/ledger/glkn.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <unordered_map>

#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/dbf/rawscan.h"
#include "shell/routines.h"

namespace orve::books::ledger {

namespace {

// Marks total rows inside the code text. The after-closing readers look for it in `bk`, and
// compute26 puts it in the code of the totals it adds itself.
const QString kTotal = QStringLiteral("Всего");
// Stands in the account column of the grand-total rows, and compute9 compares against it to let
// those rows past its last filter.
const QString kItogo = QStringLiteral("ИТОГО");

QString tablePath(const QString& folder, const QString& name) { return paths::resolveIn(folder, name); }
bool fileExists(const QString& realPath) { return QFileInfo::exists(realPath); }
// Gives exactly n characters, cutting long text and filling short text with blanks. Keys and
// layouts here are read by position, so both sides of a lookup have to pass through it: "12" at
// width 3 becomes "12 ".
QString padded(const QString& s, int n) { return s.left(n).leftJustified(n, QLatin1Char(' ')); }
QString account(const QString& raw) { return shell::accountShown(raw); }


Decimal scaled(const Decimal& v, const Params& p) {
  if (p.rub == Decimal::fromInt(1)) return v.round(p.sp2);
  return v.divide(p.rub, p.sp2);
}

// The seven sums of a row before regrouping.
struct Sums {
  // The prefixes d and c are the debit and credit sides. The day sums are a part of the month
  // sums, not an addition to them.
  Decimal ost0, dBefore, cBefore, dMonth, cMonth, dDay, cDay;
  void add(const Sums& o) {
    ost0 += o.ost0; dBefore += o.dBefore; cBefore += o.cBefore;
    dMonth += o.dMonth; cMonth += o.cMonth; dDay += o.dDay; cDay += o.cDay;
  }
};

// The nine amounts of a ledger row from its sums, each rounded.
struct Amounts {
  Decimal ost0, debg, kreg, ost1, debm, krem, debd, kred, ost2;
  // Balances are worked out from the unrounded sums and rounded once. With ost0 100, debits 50
  // before and 30 in the month, credits 20 and 10, this gives debg 80, kreg 30, ost1 130 and ost2
  // 150. The day sums stay out of the balances because the month already holds them.
  static Amounts of(const Sums& s, int sp2) {
    auto rd = [&](const Decimal& v) { return v.round(sp2); };
    return {rd(s.ost0),  rd(s.dBefore + s.dMonth), rd(s.cBefore + s.cMonth),
            rd(s.ost0 + s.dBefore - s.cBefore),   rd(s.dMonth), rd(s.cMonth), rd(s.dDay), rd(s.cDay),
            rd(s.ost0 + s.dBefore - s.cBefore + s.dMonth - s.cMonth)};
  }
  // Adds amounts that are already rounded and does not derive the balances again, so a merged row
  // equals the sum of the rows that went into it.
  void add(const Amounts& o) {
    ost0 += o.ost0; debg += o.debg; kreg += o.kreg; ost1 += o.ost1; debm += o.debm;
    krem += o.krem; debd += o.debd; kred += o.kred; ost2 += o.ost2;
  }
  // Looks at turnovers as well as balances: an account whose debit and credit cancel out still has
  // a row.
  bool zero() const {
    return ost0.isZero() && debg.isZero() && kreg.isZero() && ost1.isZero() && debm.isZero() && krem.isZero() &&
           debd.isZero() && kred.isZero() && ost2.isZero();
  }
};

// The counterparties of `bsporg1` whose postings count: present and not marked "-". Postings of
// a counterparty missing from the classifier are left out here (only the ledger by codes adds
// them).
QSet<QString> countedOrganisations(const QString& folder) {
  QSet<QString> out;
  const QString path = tablePath(folder, QStringLiteral("bsporg1.dbf"));
  // Without the classifier the set is empty, and scanPostings then lets no posting through.
  if (!fileExists(path)) return out;
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  const int fn = t->requireField(QStringLiteral("nrs")), fb = t->requireField(QStringLiteral("nomb")),
            fk = t->requireField(QStringLiteral("korg1"));
  // Marked keys are gathered apart and taken out after the scan, so a key that occurs both with
  // and without "-" is excluded whichever record comes first.
  QSet<QString> minus;
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    // The 20 + 3 character layout has to match the key scanPostings builds for its counterparty
    // test.
    const QString k = padded(r.text(fn), 20) + padded(r.text(fb), 3);
    if (r.text(fk).trimmed() == QStringLiteral("-")) minus.insert(k);
    else out.insert(k);
    return true;
  });
  for (const QString& k : minus) out.remove(k);
  return out;
}

// The selected postings of td01, each given to `visit` with its three sums in units of the
// amount's last decimal (before the month of the report date, of that month up to it, of the
// day), not yet divided by the unit. The tests of accounts, counterparties and the bank account
// are made once for each distinct value of their bytes.
using PostingSums = raw::Sum[3];
void scanPostings(const Params& p, bool testLength, const std::function<bool(const RecordBytes&)>& extra,
                  const std::function<void(const RecordBytes&, const PostingSums&)>& visit) {
  // A key of 0 stands for no date. The key is ordered year, month, day, so dividing it by 100
  // leaves year and month.
  const int kdrKey = raw::dateKey(reportDate(p));
  const QStringList kinds = kindsOf(p.myvfo);
  const QSet<QString> orgs = countedOrganisations(p.folder);
  auto td = DbfTable::open(tablePath(p.folder, QStringLiteral("td01.dbf")), OpenMode::ReadOnly);
  const int fnd = td->requireField(QStringLiteral("nd")), fnk = td->requireField(QStringLiteral("nk")),
            fdv = td->requireField(QStringLiteral("dv")), fsum = td->requireField(QStringLiteral("sumst")),
            fnrs = td->requireField(QStringLiteral("nrs")), fnomb = td->requireField(QStringLiteral("nomb")),
            fchet = td->requireField(QStringLiteral("chet")), fbank = td->requireField(QStringLiteral("nbank"));
  const raw::Slice snd = raw::slice(*td, fnd), snk = raw::slice(*td, fnk), snrs = raw::slice(*td, fnrs),
                   snomb = raw::slice(*td, fnomb), schet = raw::slice(*td, fchet), sbank = raw::slice(*td, fbank);
  // The bank account is tested only together with an account: with `rchet1` blank, `rnomb1` has no
  // effect.
  const bool byAccount = !p.rchet1.trimmed().isEmpty();
  // Each test once per distinct bytes: its answer by the id of the bytes.
  struct Test {
    // Ids are used as indexes into `ok`, which grows by one answer for each new id. This relies on
    // ids being given out consecutively from 0.
    raw::KeyIds ids;
    std::vector<char> ok;
  } debitTest, creditTest, orgTest, accountTest;
  std::string key;
  // Works on the shared `key`, which the caller must fill just before the call. `decide` may
  // depend only on fields whose bytes are in that key, since its answer is reused for every later
  // posting with the same bytes.
  auto passes = [&](Test& t, const auto& decide) {
    bool fresh = false;
    const uint32_t id = t.ids.id(key, &fresh);
    if (fresh) t.ok.push_back(decide());
    return t.ok[id] != 0;
  };
  td->scanBytes([&](const RecordBytes& r) {
    if (r.deleted()) return true;
    if (byAccount) {
      // Both fields go into the key because the test below reads both. With the account alone, the
      // first bank account met would decide for all the others.
      key.assign(raw::bytes(r, schet));
      raw::append(key, r, sbank);
      if (!passes(accountTest, [&] {
            return raw::text(r, fchet).trimmed() == p.rchet1.trimmed() && raw::text(r, fbank).trimmed() == p.rnomb1.trimmed();
          }))
        return true;
    }
    key.assign(raw::bytes(r, snd));
    if (!passes(debitTest, [&] {
          const QString nd = raw::text(r, fnd);
          if (testLength && nd.trimmed().size() <= 3) return false;
          // The second character of the unformatted account is the section digit, after the digit
          // of the kind of financial provision.
          if (p.section5 == Section5::Exclude && nd.mid(1, 1) == QStringLiteral("5")) return false;
          if (p.section5 == Section5::Only && nd.mid(1, 1) != QStringLiteral("5")) return false;
          return kindChosen(kinds, nd);
        }))
      return true;
    // The credit account is tested for length only. The section and the kinds of financial
    // provision are judged by the debit account.
    if (testLength) {
      key.assign(raw::bytes(r, snk));
      if (!passes(creditTest, [&] { return raw::text(r, fnk).trimmed().size() > 3; })) return true;
    }
    key.assign(raw::bytes(r, snrs));
    raw::append(key, r, snomb);
    if (!passes(orgTest, [&] { return orgs.contains(padded(raw::text(r, fnrs), 20) + padded(raw::text(r, fnomb), 3)); }))
      return true;
    // Runs after the common tests, so the caller's own condition sees only postings that passed
    // them. It may be empty, as in compute9.
    if (extra && !extra(r)) return true;
    PostingSums x = {0, 0, 0};
    const int dv = raw::dateKey(r, fdv);
    const raw::Sum s = raw::units(r, fsum);
    // With a report date of 15 March 2024, a posting of 28 February goes to x[0], one of 10 March
    // to x[1], one of 15 March to both x[1] and x[2], and one of 20 March to none.
    if (dv != 0 && kdrKey != 0) {
      if (dv / 100 < kdrKey / 100) x[0] = s;
      else if (dv / 100 == kdrKey / 100 && dv <= kdrKey) x[1] = s;
      if (dv == kdrKey) x[2] = s;
    }
    // Postings without a date or later than the report date are still visited, with three zero
    // sums. They can create a group, but a row that stays at zero is dropped at the end.
    visit(r, x);
    return true;
  });
}

// Characters 2-9 of an account formatted "9 999 9N 99N A", without blanks.
QString chartDigits(const QString& acc) { return acc.mid(1, 11).remove(QLatin1Char(' ')); }

// ---- "По 26 разрядам" ----

const char* const kGroupFields[] = {"rasdd", "rasdd1", "ist", "ist1", "rasdr", "cst", "cstv", "st",
                                    "rasdr1", "cst1", "cstv1", "st1", "rk", "rk1", "nd", "nk"};
// Indexes into kGroupFields, so the two lists must keep the same order. NG is the number of fields
// and sizes the array of slices.
enum G { RASDD, RASDD1, IST, IST1, RASDR, CST, CSTV, ST, RASDR1, CST1, CSTV1, ST1, RK, RK1, ND, NK, NG };

// The layout of the code column, handed to both code26 and openingCut so that postings and opening
// balances form keys of the same shape.
struct Form26 {
  bool full = false;
  bool cstvShown = true;  // the department form leaves the kind of expense to the account
  // Width of the `cst` part. compute26 takes it from the parameters, and a blank code is shown as
  // that many zeros.
  int kolscst = 10;
};

// Kind digit, blank and the code of one side in the form's layout.
QString code26(const QString& rasdd, const QString& rasdr, const QString& cst, const QString& cstv,
               const QString& ist, const QString& rk, const Form26& f) {
  using shell::f_bbc1;
  const QString sep = QStringLiteral(" ");
  auto cstPart = [&] {
    return (cst.trimmed().isEmpty() ? QString(f.kolscst, QLatin1Char('0')) : padded(cst.trimmed(), f.kolscst)) + sep;
  };
  auto cstvPart = [&] { return (cstv.trimmed().isEmpty() ? QStringLiteral("000") : padded(cstv.trimmed(), 3)) + sep; };
  // In both forms the first code present decides the kind: `rasdd` gives 1, then `rasdr` gives 2,
  // then `ist` gives 3. A side with none of them falls under kind 3 with a code of zeros.
  if (f.full) {
    // The first three characters are left out here. The department form shows them as a separate
    // column in front of the rest.
    if (!rasdd.trimmed().isEmpty()) return QStringLiteral("1 ") + f_bbc1(rasdd.mid(3, 17), QStringLiteral("9 99 99999 99 9999 999"), sep);
    if (!rasdr.trimmed().isEmpty()) return QStringLiteral("2 ") + padded(rasdr.trimmed(), 4) + sep + cstPart() + cstvPart();
    if (!ist.trimmed().isEmpty()) return QStringLiteral("3 ") + f_bbc1(ist.mid(3, 17), QStringLiteral("99 99 99 99 99 9999 999"), sep);
    return QStringLiteral("3 00 00 00 00 00 0000 000");
  }
  if (!rasdd.trimmed().isEmpty())
    return QStringLiteral("1 ") + padded(rasdd, 3) + sep + f_bbc1(rasdd.mid(3, 14), QStringLiteral("9 99 99999 99 9999"), sep);
  if (!rasdr.trimmed().isEmpty()) {
    // Revenue and source codes carry the department in their first three characters, but an
    // expense takes it from `rk`. With rk "902", rasdr "0104", a blank cst of width 10 and cstv
    // "244" the result is "2 902 0104 0000000000 244" and a trailing blank, which the caller
    // trims.
    const QString dep = rk.trimmed().isEmpty() ? QStringLiteral("000") : padded(rk, 3);
    return QStringLiteral("2 ") + dep + sep + padded(rasdr.trimmed(), 4) + sep + cstPart() + (f.cstvShown ? cstvPart() : QString());
  }
  if (!ist.trimmed().isEmpty())
    return QStringLiteral("3 ") + padded(ist, 3) + sep + f_bbc1(ist.mid(3, 14), QStringLiteral("99 99 99 99 99 9999"), sep);
  return QStringLiteral("3 000 00 00 00 00 00 0000");
}

// A body organising budget execution from 2016, department form: the account carries as its
// characters 7-9 the last three digits of the side's source code, else its revenue code, else
// its kind of expense; the tenth character stays.
QString accountWithCode(const QString& nd, const QString& ist, const QString& rasdd, const QString& cstv) {
  // The source code wins over the revenue code, and the kind of expense is used only when both are
  // blank. If that is blank too, the three places become blanks.
  QString code;
  if (!ist.trimmed().isEmpty()) code = ist.trimmed().right(3);
  else if (!rasdd.trimmed().isEmpty()) code = rasdd.trimmed().right(3);
  else code = cstv.trimmed();
  // Padding to ten first keeps the tenth character in place for short accounts. For example,
  // "1206110002" with the kind of expense "244" becomes "1206112442".
  const QString a = padded(nd, 10);
  return rtrim(a.left(6) + padded(code, 3) + a.mid(9));
}

// The width of an opening balance's code taken into the key: as much of the stored code as the
// postings' layout of the same kind holds.
int openingCut(const QString& vo, const Form26& f) {
  // The widths are those of the layouts in code26 without kind and department: "99 99 99 99 99
  // 9999" has 19 characters, and the full form adds a blank and three more, giving 23. For
  // expenses with `kolscst` 10, the sum is 5 + 10 + 1 + 3 = 19, or 16 when the kind of expense is
  // not shown.
  if (vo == QStringLiteral("3")) return f.full ? 23 : 19;
  if (vo == QStringLiteral("1")) return f.full ? 22 : 18;
  return 5 + f.kolscst + 1 + (f.full || f.cstvShown ? 3 : 0);
}

// Identity of a statement row before its parts are joined. Keys that compareText finds equal in
// both parts share one row of the map.
struct Key26 {
  QString code, ndnk;
  bool operator<(const Key26& o) const {
    if (int c = compareText(code, o.code)) return c < 0;
    return compareText(ndnk, o.ndnk) < 0;
  }
};

// Has to run on the final merged row, because the split depends on its whole debit turnover and
// not only on the sign of the balance. The opening balance is split by sign alone.
void splitBalances(Row26& r) {
  const Decimal zero;
  r.ost0d = r.ost0 > zero ? r.ost0 : zero;
  r.ost0k = r.ost0 < zero ? -r.ost0 : zero;
  // A positive balance without debit turnover in the year stands in the credit column, negative.
  auto split = [&](const Decimal& v, Decimal& d, Decimal& k) {
    // Debit column minus credit column gives back the balance in each case. A balance of 500 with
    // debit turnover gives 500 and 0, and without it gives 0 and -500; a balance of -300 gives 0
    // and 300.
    d = (v > zero && !r.debg.isZero()) ? v : zero;
    k = (v < zero || r.debg.isZero()) ? -v : zero;
  };
  split(r.ost1, r.ost1d, r.ost1k);
  split(r.ost2, r.ost2d, r.ost2k);
}

// Fills only the kind, the joined account and the nine amounts. The number, balance columns, mark
// and journal number are left to finish26.
Row26 row26(const QString& vo, const QString& ndnk, const Amounts& a) {
  Row26 r;
  r.vo = vo;
  r.ndnk = ndnk;
  r.ost0 = a.ost0; r.debg = a.debg; r.kreg = a.kreg; r.ost1 = a.ost1; r.debm = a.debm;
  r.krem = a.krem; r.debd = a.debd; r.kred = a.kred; r.ost2 = a.ost2;
  return r;
}

// Steps common to both variants: "00x" in the full-code form, summing per kind and combined
// account, numbering, the balance columns, the marks and the journal numbers.
void finish26(Accounts26& out, const Params& p, bool full) {
  std::map<std::pair<QString, QString>, Amounts> sums;
  std::vector<std::pair<QString, QString>> order;
  for (Row26& r : out.rows) {
    // In rows built by compute26 the account starts at position 31, so 40 and 41 are the first two
    // digits of its analytic code; the third is kept. This must come before the summing, as
    // accounts that differed only in these digits now share a key.
    if (full && p.x00 && r.ndnk.size() >= 42 && p.kos00x.contains(r.ndnk.mid(40, 2))) r.ndnk.replace(40, 2, QStringLiteral("00"));
    Amounts a{r.ost0, r.debg, r.kreg, r.ost1, r.debm, r.krem, r.debd, r.kred, r.ost2};
    auto [it, fresh] = sums.try_emplace({r.vo, r.ndnk}, a);
    if (!fresh) it->second.add(a);
  }
  std::vector<std::pair<QString, QString>> keys;
  for (const auto& [k, a] : sums) keys.push_back(k);
  // The map orders its keys by plain string comparison, while the statement is ordered by
  // compareText, so the keys are sorted again before rows are numbered.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    if (int c = compareText(a.first, b.first)) return c < 0;
    return compareText(a.second, b.second) < 0;
  });
  std::vector<Row26> rows;
  for (const auto& k : keys) {
    Row26 r = row26(k.first, k.second, sums.at(k));
    // Numbers run from 1 without gaps because they are given after merging and sorting.
    r.npp = static_cast<int>(rows.size()) + 1;
    splitBalances(r);
    rows.push_back(r);
  }
  out.rows = std::move(rows);

  // Marks: revenue rows on an analytic code the KOSGU classifier keeps as a total of revenue.
  out.kosguOutdated = kosguOutdated(p);
  const QString tsp14 = tablePath(p.folder, QStringLiteral("tsp14.dbf"));
  if (!out.kosguOutdated && p.year >= 2018 && fileExists(tsp14)) {
    QSet<QString> totals;
    auto t = DbfTable::open(tsp14, OpenMode::ReadOnly);
    // Only `st` is demanded of the classifier. Where `it_str` or `imdop` is absent no code is
    // collected and no row is marked.
    const int fs = t->requireField(QStringLiteral("st")), fi = t->fieldIndex(QStringLiteral("it_str")),
              fm = t->fieldIndex(QStringLiteral("imdop"));
    t->scan([&](const DbfRecord& r) {
      if (r.deleted() || fi < 0 || fm < 0) return true;
      const QString st = r.text(fs).trimmed();
      if (st.startsWith(QLatin1Char('1')) && r.get(fi).logical() && r.text(fm).trimmed() == QStringLiteral("+")) totals.insert(st);
      return true;
    });
    for (Row26& r : out.rows)
      if (r.vo == QStringLiteral("1") && totals.contains(r.ndnk.mid(40, 3))) r.pr2 = 1;
  }
  // Journal numbers from the chart of accounts.
  const QString pbch = tablePath(p.folder, QStringLiteral("pbch.dbf"));
  if (fileExists(pbch)) {
    std::unordered_map<QString, QString> journal;
    auto t = DbfTable::open(pbch, OpenMode::ReadOnly);
    const int fb = t->requireField(QStringLiteral("bch")), fp = t->fieldIndex(QStringLiteral("pr"));
    t->scan([&](const DbfRecord& r) {
      // The key is the eight characters after the first one, which chartDigits also yields:
      // "120611000" here and "1 206 11 000 2" in a row both give "20611000". If several records
      // share them, the first one read supplies the journal number.
      if (!r.deleted() && fp >= 0) journal.try_emplace(r.text(fb).leftJustified(9, QLatin1Char(' ')).mid(1, 8), r.text(fp).left(1));
      return true;
    });
    for (Row26& r : out.rows) {
      auto it = journal.find(chartDigits(r.ndnk.mid(31)));
      if (it != journal.end()) r.nz = it->second;
    }
  }
}

// Takes finished amounts from the saved ledger and only filters them and rebuilds the joined
// account column. No postings or opening balances are read.
Accounts26 afterClosing26(const Params& p, const QString& adm, bool full) {
  Accounts26 out;
  out.afterClosing = true;
  const QStringList kinds = kindsOf(p.myvfo);
  auto t = DbfTable::open(ledgerPath(p.folder, QStringLiteral("13")), OpenMode::ReadOnly);
  t->scan([&](const DbfRecord& rec) {
    if (rec.deleted()) return true;
    auto txt = [&](const char* n) { return rec.get(QLatin1String(n)).text(); };
    const QString vo = txt("vo").trimmed(), ved = txt("ved"), bk = txt("bk"), acc = txt("ndnk").trimmed();
    // The saved account is formatted with a blank after its first digit, so the section digit is
    // the third character here, not the second as in td01. The option for section 5 alone never
    // gets this far, because afterClosingApplies refuses it.
    if (p.section5 == Section5::Exclude && acc.mid(2, 1) == QStringLiteral("5")) return true;
    if (!kindChosen(kinds, acc)) return true;
    auto num = [&](const char* n) { return rec.get(QLatin1String(n)).number(); };
    Amounts a{num("ost0"), num("debg"), num("kreg"), num("ost1"), num("debm"), num("krem"), num("debd"), num("kred"), num("ost2")};
    QString combined;
    if (bk.contains(kTotal)) {
      // The analytic code of a total is replaced by zeros, so "1 206 11 560 1" becomes "1 206 11
      // 000". Totals that differed only in that code are then added together by finish26.
      combined = padded(bk, 28) + QStringLiteral("   ") + acc.left(8) + QStringLiteral(" 000");
    } else {
      if (!adm.isEmpty() && ved.trimmed() != adm) return true;
      // For kinds 1 and 2 these are the widths openingCut gives with a `cst` of ten characters.
      const int cut = vo == QStringLiteral("1") ? (full ? 22 : 18) : vo == QStringLiteral("2") ? (full ? 19 : 16) : 23;
      const QString rest = (bk.left(cut) + QStringLiteral("   ") + acc).leftJustified(50, QLatin1Char(' '));
      // The full form leaves the department out, so equal codes of different departments merge in
      // finish26. In the department form, accounts with "402 30" get blanks in its place.
      combined = full ? rest : (acc.contains(QStringLiteral("402 30")) ? QStringLiteral("    ") : padded(ved, 4)) + rest;
    }
    out.rows.push_back(row26(vo, combined, a));
    return true;
  });
  finish26(out, p, full);
  return out;
}

// ---- "По 9 разрядам" ----

struct Key9 {
  // Kind, code and account, compared in that order. The keys built in this code leave `bk` empty,
  // so rows are told apart by kind and account.
  QString vo, bk, ndnk;
  bool operator<(const Key9& o) const {
    if (int c = compareText(vo, o.vo)) return c < 0;
    if (int c = compareText(bk, o.bk)) return c < 0;
    return compareText(ndnk, o.ndnk) < 0;
  }
};

// The kind of a posting side before 2016: revenue, expense, or the rest.
Accounts9 afterClosing9(const Params& p) {
  // Merges the saved rows over all codes and departments. Saved "Всего" rows are passed over,
  // since adding them to the rows they sum up would count the amounts twice.
  Accounts9 out;
  out.afterClosing = true;
  const QStringList kinds = kindsOf(p.myvfo);
  std::map<Key9, Amounts> sums;
  Amounts all;
  auto t = DbfTable::open(ledgerPath(p.folder, QStringLiteral("13")), OpenMode::ReadOnly);
  t->scan([&](const DbfRecord& rec) {
    if (rec.deleted() || rec.get(QStringLiteral("bk")).text().contains(kTotal)) return true;
    const QString acc = rec.get(QStringLiteral("ndnk")).text();
    if (!kindChosen(kinds, acc)) return true;
    auto num = [&](const char* n) { return rec.get(QLatin1String(n)).number(); };
    Amounts a{num("ost0"), num("debg"), num("kreg"), num("ost1"), num("debm"), num("krem"), num("debd"), num("kred"), num("ost2")};
    auto [it, fresh] = sums.try_emplace(Key9{rec.get(QStringLiteral("vo")).text().trimmed(), QString(), rtrim(acc)}, a);
    if (!fresh) it->second.add(a);
    all.add(a);
    return true;
  });
  auto row = [](const Key9& k, const Amounts& a) {
    Row9 r;
    // The fourteenth character of a formatted account is its last part: "1 206 11 000 2" gives
    // "2". Shorter text such as "ИТОГО" gives an empty value.
    r.vo = k.vo; r.bk = k.bk; r.ndnk = k.ndnk; r.nd = k.ndnk.mid(13, 1);
    r.ost0 = a.ost0; r.debg = a.debg; r.kreg = a.kreg; r.saldo = a.debg - a.kreg; r.ost1 = a.ost1;
    r.debm = a.debm; r.krem = a.krem; r.debd = a.debd; r.kred = a.kred; r.ost2 = a.ost2;
    return r;
  };
  for (const auto& [k, a] : sums) out.rows.push_back(row(k, a));
  // One grand total over all kinds, with an empty kind, whereas compute9 gives one such row per
  // kind.
  out.rows.push_back(row(Key9{QString(), QString(), kItogo}, all));
  return out;
}

}  // namespace

// Closing figures are used only for December, when both month parameters are "12", and only if the
// saved file exists. Otherwise the callers go on to calculate from postings.
bool afterClosingApplies(const Params& p) {
  return p.zakr == 2 && p.grmes == QStringLiteral("12") && p.m2 == QStringLiteral("12") && p.section5 != Section5::Only &&
         fileExists(ledgerPath(p.folder, QStringLiteral("13")));
}

// Tries three dates in turn: the chosen one if it is valid and not before `earliest`, then today
// if it falls in the working year and month, then whatever reportDate gives without a chosen date.
// With year 2024 and month "03", 12 March 2024 is used as it stands.
QDate accountsReportDate(const QDate& kdr, const QDate& earliest, const Params& p, const QDate& now) {
  if (kdr.isValid() && kdr >= earliest) return kdr;
  if (now.year() == p.year && QStringLiteral("%1").arg(now.month(), 2, 10, QLatin1Char('0')) == p.grmes) return now;
  Params last = p;
  // The date rejected above is cleared in a copy, so reportDate cannot pick it up and the caller's
  // parameters stay unchanged.
  last.kdr = QDate();
  return reportDate(last);
}

std::vector<DbfField> q07Fields() {
  // The joined column is 54 wide to hold the longest text built here: afterClosing26 puts a
  // four-character department before a part filled up to 50.
  std::vector<DbfField> f{DbfField::N(QStringLiteral("npp"), 6, 0), DbfField::C(QStringLiteral("vo"), 1),
                          DbfField::C(QStringLiteral("ndnk"), 54)};
  for (const char* n : {"ost0", "debg", "kreg", "ost1", "debm", "krem", "debd", "kred", "ost2"})
    f.push_back(DbfField::N(QLatin1String(n), 16, 2));
  f.push_back(DbfField::C(QStringLiteral("nz"), 1));
  for (const char* n : {"ost0d", "ost0k", "ost1d", "ost1k", "ost2d", "ost2k"}) f.push_back(DbfField::N(QLatin1String(n), 16, 2));
  f.push_back(DbfField::N(QStringLiteral("pr2"), 1, 0));
  return f;
}

// Field names have to agree with q07Fields. The flush comes after the last row is appended.
void writeQ07(const QString& path, const std::vector<Row26>& rows) {
  auto t = DbfTable::create(path, q07Fields());
  for (const Row26& r : rows) {
    DbfRecord rec = t->blank();
    rec.set(QStringLiteral("npp"), r.npp);
    rec.set(QStringLiteral("vo"), r.vo);
    rec.set(QStringLiteral("ndnk"), r.ndnk);
    const std::pair<const char*, const Decimal*> amounts[] = {
        {"ost0", &r.ost0},   {"debg", &r.debg},   {"kreg", &r.kreg},   {"ost1", &r.ost1},   {"debm", &r.debm},
        {"krem", &r.krem},   {"debd", &r.debd},   {"kred", &r.kred},   {"ost2", &r.ost2},   {"ost0d", &r.ost0d},
        {"ost0k", &r.ost0k}, {"ost1d", &r.ost1d}, {"ost1k", &r.ost1k}, {"ost2d", &r.ost2d}, {"ost2k", &r.ost2k}};
    for (const auto& [n, v] : amounts) rec.set(QLatin1String(n), Value(*v));
    rec.set(QStringLiteral("nz"), r.nz);
    rec.set(QStringLiteral("pr2"), r.pr2);
    t->append(rec);
  }
  t->flush();
}

Accounts26 compute26(const Params& p, const QString& adm, bool full) {
  if (afterClosingApplies(p)) return afterClosing26(p, adm, full);
  Form26 form;
  form.full = full;
  form.kolscst = p.kolscst;
  const bool budgetBody = p.vidbud == QStringLiteral("1") && p.year >= 2016;
  // In this case the kind of expense, or the end of the revenue or source code, moves into the
  // account, so the code column must not show the kind of expense as well.
  const bool codeInAccount = !full && budgetBody;
  form.cstvShown = !codeInAccount;

  // Postings grouped by their two sides, on the bytes of each side's fields (a field's bytes
  // and its text go one to one). Each combination of a debit and a credit side is scaled by
  // itself; when scaling leaves every sum as it is, the sums are kept by side. With an
  // administrator each posting counts once when its debit revenue code, its department or
  // (department form) its credit revenue code is of it, tested once for each distinct bytes of
  // those three fields.
  const int sideFields[2][8] = {{RASDD, IST, RK, RASDR, CST, CSTV, ST, ND}, {RASDD1, IST1, RK1, RASDR1, CST1, CSTV1, ST1, NK}};
  struct Side {
    // Filled only when scaling cannot change a sum; otherwise the sums are kept in `pairs`. A
    // posting goes to one of the two places, so the two output loops below never count it twice.
    raw::Sum sums[3] = {0, 0, 0};
    bool used = false;
  };
  raw::KeyIds sideIds[2];
  std::vector<Side> sides[2];
  bool bySide = false;
  raw::GroupedSums pairs(3);
  raw::KeyIds admIds;
  std::vector<char> admOk;
  raw::Slice sf[NG], sadm[3];
  int fadm[3] = {-1, -1, -1};
  int sumScale = 2;
  CodePage cp = CodePage::Cp1251;
  bool fieldsKnown = false;
  std::string admKey, key;
  scanPostings(
      p, true,
      [&](const RecordBytes& r) {
        if (adm.isEmpty()) return true;
        // The table is opened inside scanPostings, so field positions can be looked up only when
        // the first posting arrives.
        if (fadm[0] < 0) {
          const char* names[] = {"rasdd", "rasdd1", "rk"};
          for (int i = 0; i < 3; ++i) {
            fadm[i] = r.table()->requireField(QLatin1String(names[i]));
            sadm[i] = raw::slice(*r.table(), fadm[i]);
          }
        }
        admKey.clear();
        for (const raw::Slice& f : sadm) raw::append(admKey, r, f);
        bool fresh = false;
        const uint32_t id = admIds.id(admKey, &fresh);
        if (fresh) {
          // The record is decoded only for a combination of bytes not met before; later postings
          // reuse the stored answer.
          const DbfRecord rec = r.record();
          const QString d = rec.get(fadm[0]).text().trimmed(), k = rec.get(fadm[1]).text().trimmed();
          admOk.push_back((!d.isEmpty() && d.startsWith(adm)) || rec.get(fadm[2]).text().trimmed() == adm ||
                          (!full && !k.isEmpty() && k.startsWith(adm)));
        }
        return admOk[id] != 0;
      },
      [&](const RecordBytes& r, const PostingSums& x) {
        if (!fieldsKnown) {
          const DbfTable& t = *r.table();
          for (int i = 0; i < NG; ++i) sf[i] = raw::slice(t, t.requireField(QLatin1String(kGroupFields[i])));
          sumScale = t.field(t.requireField(QStringLiteral("sumst"))).decimals;
          cp = t.textCodePage();
          // With unit 1 and at least as many decimals as the field has, scaling changes nothing,
          // so debit and credit sides can be summed independently. A field of 2 decimals shown
          // with 0 does not qualify: rounding must then happen for each pair of sides.
          bySide = p.rub == Decimal::fromInt(1) && p.sp2 >= sumScale;
          fieldsKnown = true;
        }
        uint32_t id[2];
        for (int side = 0; side < 2; ++side) {
          key.clear();
          // The fields are joined without separators. sideRow cuts them apart again by their
          // widths, so it has to follow the same order.
          for (const int f : sideFields[side]) raw::append(key, r, sf[f]);
          bool fresh = false;
          id[side] = sideIds[side].id(key, &fresh);
          if (fresh) sides[side].emplace_back();
          Side& one = sides[side][id[side]];
          one.used = true;
          if (bySide)
            for (int i = 0; i < 3; ++i) one.sums[i] += x[i];
        }
        if (!bySide) {
          // The key is the memory of the two side numbers themselves, debit first. The output loop
          // copies them back out in the same order.
          raw::Sum* s = pairs.add(std::string_view(reinterpret_cast<const char*>(id), sizeof id));
          for (int i = 0; i < 3; ++i) s[i] += x[i];
        }
      });

  // Each side's row of the statement, looked up once.
  std::map<Key26, Sums> rows;
  // Pointers into `rows` can be kept because inserting into a std::map does not move its existing
  // elements. Opening balances and totals are added later for the same reason without harm to
  // them.
  std::vector<Sums*> rowOf[2] = {std::vector<Sums*>(sides[0].size(), nullptr), std::vector<Sums*>(sides[1].size(), nullptr)};
  auto sideRow = [&](int side, uint32_t id) {
    Sums*& row = rowOf[side][id];
    if (row) return row;
    QString f[8];
    // Only the first posting side that reaches a given id pays for decoding and layout; different
    // byte keys may still end in the same row.
    const std::string_view k = sideIds[side].keyOf(id);
    for (size_t i = 0, at = 0; i < 8; at += static_cast<size_t>(sf[sideFields[side][i]].width), ++i)
      f[i] = decode(cp, k.substr(at, static_cast<size_t>(sf[sideFields[side][i]].width)));
    enum { D, I, K, R, C, V, S, A };  // rasdd, ist, rk, rasdr, cst, cstv, st, account
    if (codeInAccount) {
      // Must come before the kind of expense is cleared, since that may be the code that goes into
      // the account.
      f[A] = accountWithCode(f[A], f[I], f[D], f[V]);
      f[V].clear();
    }
    // Trailing blanks are trimmed here and in the opening balance keys, so turnover and opening
    // balance of one code meet in one row.
    row = &rows[Key26{rtrim(code26(f[D], f[R], f[C], f[V], f[I], f[K], form)), account(f[A])}];
    return row;
  };
  // The same amounts go to the debit of one row and the credit of another, depending on the side.
  // Scaling is done on the whole group, not on single postings.
  auto put = [&](int side, uint32_t id, const raw::Sum* v) {
    Sums& to = *sideRow(side, id);
    const Decimal before = scaled(Decimal::fromRaw(v[0], sumScale), p), month = scaled(Decimal::fromRaw(v[1], sumScale), p),
                  day = scaled(Decimal::fromRaw(v[2], sumScale), p);
    if (side == 0) to.dBefore += before, to.dMonth += month, to.dDay += day;
    else to.cBefore += before, to.cMonth += month, to.cDay += day;
  };
  if (bySide) {
    for (int side = 0; side < 2; ++side)
      for (uint32_t id = 0; id < sides[side].size(); ++id)
        if (sides[side][id].used) put(side, id, sides[side][id].sums);
  }
  for (size_t g = 0; g < pairs.size(); ++g) {
    uint32_t id[2];
    std::memcpy(id, pairs.keyOf(g).data(), sizeof id);
    put(0, id[0], pairs.sumsOf(g));
    put(1, id[1], pairs.sumsOf(g));
  }
  // Balances are first added up unscaled by key and scaled afterwards, so rounding happens once
  // per row.
  std::map<Key26, Decimal> opening;
  forEachOpeningBalance(p, [&](const QString& vo, const QString& rawVed, const QString& bk, const QString& ndnk,
                               const Decimal& v) {
    const QString ved = rawVed.trimmed();
    if (!adm.isEmpty() && ved != adm) return;
    QString code = vo + QLatin1Char(' ');
    if (!full) {
      // Accounts with "402 30" have a blank department from 2016 in a body organising budget
      // execution. Otherwise an empty one becomes "000", the same filler code26 uses for an
      // expense without a department.
      const QString dep = budgetBody && ndnk.contains(QStringLiteral("402 30")) ? QStringLiteral("   ")
                          : ved.isEmpty()                                     ? QStringLiteral("000")
                                                                              : padded(ved, 3);
      code += dep + QLatin1Char(' ');
    }
    code += bk.left(openingCut(vo, form));
    opening[Key26{rtrim(code), ndnk}] += v;
  });
  // Also creates rows for codes that have an opening balance but no postings.
  for (const auto& [k, v] : opening) rows[k].ost0 += scaled(v, p);

  // "Всего" rows per kind and account.
  std::map<Key26, Sums> totals;
  // Totals go into a map of their own first, so that the loop does not walk over rows it is
  // adding. Accounts beginning with "Б" are in no total. A row of code "2 902 0104 ..." counts
  // towards "2 Всего" for its account.
  for (const auto& [k, s] : rows)
    if (!k.ndnk.startsWith(QStringLiteral("Б"))) totals[Key26{k.code.left(1) + QLatin1Char(' ') + kTotal, k.ndnk}].add(s);
  for (const auto& [k, s] : totals) rows[k].add(s);

  Accounts26 out;
  std::vector<std::pair<Key26, Amounts>> kept;
  for (const auto& [k, s] : rows) {
    // Totals are rounded from the scaled sums like any other row, and a total that comes to zero
    // throughout is left out too.
    const Amounts a = Amounts::of(s, p.sp2);
    if (!a.zero()) kept.emplace_back(k, a);
  }
  // Ordered by kind, code, account (the map's order of the key), then joined.
  for (const auto& [k, a] : kept)
    out.rows.push_back(row26(k.code.left(1), padded(k.code.mid(2), 28) + QStringLiteral("   ") + k.ndnk, a));
  // Expects the joined column as laid out above: code filled to 28, three blanks, account from
  // position 31.
  finish26(out, p, full);
  return out;
}

QString title26(const Params& p, const QString& adm) {
  QString t = (p.zakr == 2 ? QStringLiteral("Главная книга после закрытия на ") : QStringLiteral("Главная книга на ")) +
              reportDate(p).toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" г. ");
  if (!p.myvfo.trimmed().isEmpty()) t += QStringLiteral(" по ") + p.myvfo.trimmed() + QStringLiteral(" ВФО ");
  t += QLatin1Char(' ');
  if (!adm.isEmpty()) t += QStringLiteral(" по коду администратора ") + adm;
  if (!p.rchet1.trimmed().isEmpty()) t += QStringLiteral("по счету ") + p.rchet1.trimmed();
  return t;
}

std::vector<DbfField> q16Fields9() {
  // The account column has room for exactly one formatted account, such as "1 206 11 000 2" with
  // its 14 characters.
  std::vector<DbfField> f{DbfField::C(QStringLiteral("vo"), 1), DbfField::C(QStringLiteral("bk"), 28),
                          DbfField::C(QStringLiteral("ndnk"), 14), DbfField::C(QStringLiteral("nd"), 1)};
  for (const char* n : {"ost0", "debg", "kreg", "saldo", "ost1", "debm", "krem", "debd", "kred", "ost2"})
    f.push_back(DbfField::N(QLatin1String(n), 16, 2));
  return f;
}

void writeQ16(const QString& path, const std::vector<Row9>& rows) {
  auto t = DbfTable::create(path, q16Fields9());
  for (const Row9& r : rows) {
    DbfRecord rec = t->blank();
    rec.set(QStringLiteral("vo"), r.vo);
    rec.set(QStringLiteral("bk"), r.bk);
    rec.set(QStringLiteral("ndnk"), r.ndnk);
    rec.set(QStringLiteral("nd"), r.nd);
    const std::pair<const char*, const Decimal*> amounts[] = {
        {"ost0", &r.ost0}, {"debg", &r.debg}, {"kreg", &r.kreg}, {"saldo", &r.saldo}, {"ost1", &r.ost1},
        {"debm", &r.debm}, {"krem", &r.krem}, {"debd", &r.debd}, {"kred", &r.kred},   {"ost2", &r.ost2}};
    for (const auto& [n, v] : amounts) rec.set(QLatin1String(n), Value(*v));
    t->append(rec);
  }
  t->flush();
}

Accounts9 compute9(const Params& p, const Levels9& lv) {
  if (afterClosingApplies(p)) return afterClosing9(p);
  // From 2016 the kind of each side is read from `prd` and `prk`, and both accounts must be longer
  // than three characters. For earlier years the kind is derived from which code fields are
  // filled, and the length is not tested.
  const bool byPrd = p.year >= 2016;

  // Postings per kind of each side and account.
  struct G9 {
    QString vd, vk, nd, nk;
    bool operator<(const G9& o) const { return std::tie(vd, vk, nd, nk) < std::tie(o.vd, o.vk, o.nd, o.nk); }
  };
  // Grouped on the bytes of the fields of the kinds and accounts, then by their texts.
  const char* const byKind[] = {"prd", "prk", "nd", "nk"};
  const char* const bySide[] = {"rasdd", "rasdr", "rasdd1", "rasdr1", "nd", "nk"};
  std::vector<raw::Slice> sf;
  std::vector<int> fi;
  int sumScale = 2;
  CodePage cp = CodePage::Cp1251;
  raw::GroupedSums bytes(3);
  scanPostings(p, byPrd, nullptr, [&](const RecordBytes& r, const PostingSums& x) {
    // Field positions are taken from the first posting, since the table is opened by the scan.
    // With no postings the list stays empty and the grouping below has nothing to decode.
    if (sf.empty()) {
      const DbfTable& t = *r.table();
      for (const char* n : byPrd ? std::vector<const char*>(std::begin(byKind), std::end(byKind))
                                 : std::vector<const char*>(std::begin(bySide), std::end(bySide))) {
        fi.push_back(t.requireField(QLatin1String(n)));
        sf.push_back(raw::slice(t, fi.back()));
      }
      sumScale = t.field(t.requireField(QStringLiteral("sumst"))).decimals;
      cp = t.textCodePage();
    }
    // This is the grouping's own key buffer: it has to be filled before add() is called without
    // arguments, which returns the sums for that key.
    std::string& key = bytes.key();
    key.clear();
    for (const raw::Slice& f : sf) raw::append(key, r, f);
    raw::Sum* s = bytes.add();
    s[0] += x[0]; s[1] += x[1]; s[2] += x[2];
  });
  std::map<G9, std::array<raw::Sum, 3>> bySums;
  // The kind of a side without a kind field: "1" revenue, "2" expense, else "3".
  auto kind = [](const QString& rasdd, const QString& rasdr) {
    return !rasdd.trimmed().isEmpty() ? QStringLiteral("1") : !rasdr.trimmed().isEmpty() ? QStringLiteral("2") : QStringLiteral("3");
  };
  for (size_t g = 0; g < bytes.size(); ++g) {
    const std::string_view key = bytes.keyOf(g);
    std::vector<QString> f;
    for (size_t i = 0, at = 0; i < sf.size(); at += static_cast<size_t>(sf[i].width), ++i)
      f.push_back(decode(cp, key.substr(at, static_cast<size_t>(sf[i].width))));
    G9 k;
    if (byPrd) k = {f[0].trimmed(), f[1].trimmed(), f[2].trimmed(), f[3].trimmed()};
    else k = {kind(f[0], f[1]), kind(f[2], f[3]), f[4].trimmed(), f[5].trimmed()};
    // Groups whose bytes differ only in blanks or, before 2016, in the codes behind the same kind
    // come together here. They are added as integers, before scaling, so rounding sees the whole
    // group.
    auto& to = bySums[k];
    for (size_t i = 0; i < 3; ++i) to[i] += bytes.sumsOf(g)[i];
  }
  std::map<G9, Sums> groups;
  for (const auto& [k, v] : bySums) {
    Sums& s = groups[k];
    s.dBefore = Decimal::fromRaw(v[0], sumScale); s.dMonth = Decimal::fromRaw(v[1], sumScale);
    s.dDay = Decimal::fromRaw(v[2], sumScale);
  }
  std::map<std::pair<QString, QString>, Sums> halves;  // kind, raw account
  for (const auto& [g, s] : groups) {
    Sums d, c;
    // The amount is scaled once and copied to the credit half, so debit and credit turnover over
    // all rows stay equal whatever the rounding does.
    d.dBefore = scaled(s.dBefore, p); d.dMonth = scaled(s.dMonth, p); d.dDay = scaled(s.dDay, p);
    c.cBefore = d.dBefore; c.cMonth = d.dMonth; c.cDay = d.dDay;
    halves[{g.vd, g.nd}].add(d);
    halves[{g.vk, g.nk}].add(c);
  }
  std::map<std::pair<QString, QString>, Decimal> opening;
  forEachOpeningBalance(p, [&](const QString& vo, const QString&, const QString&, const QString& ndnk, const Decimal& v) {
    // Blanks are taken out of the formatted account so that the key equals the raw account of the
    // postings; otherwise the balance would land in a separate entry.
    opening[{vo, QString(ndnk).remove(QLatin1Char(' '))}] += v;
  });
  for (const auto& [k, v] : opening) halves[k].ost0 += scaled(v, p);

  // Base rows per kind and formatted account.
  std::map<Key9, Sums> baseSums;
  // Formatting comes after scaling, and raw accounts that format to the same text are added
  // together.
  for (const auto& [k, s] : halves) baseSums[Key9{k.first, QString(), account(k.second)}].add(s);
  std::vector<std::pair<Key9, Amounts>> base;
  for (const auto& [k, s] : baseSums) base.emplace_back(k, Amounts::of(s, p.sp2));

  std::vector<std::pair<Key9, Amounts>> collected;
  // "ИТОГО" per kind over the accounts of full length.
  std::map<QString, Amounts> itogo;
  // Taken from the base rows before any level row exists, so subtotals never enter the grand
  // total. A full account has more than 11 characters: "1 206 11 000" has 12, "1 206" does not
  // count.
  for (const auto& [k, a] : base)
    if (k.ndnk.trimmed().size() > 11) itogo[k.vo].add(a);

  // Level rows.
  std::vector<std::pair<Key9, Amounts>> levels;
  // Reads the base rows only, so one level is never built from another. Rows with the same
  // shortened account are not added here; they merge in `result`.
  auto level = [&](bool on, const std::function<bool(const QString&)>& from, const std::function<QString(const QString&)>& to) {
    if (!on) return;
    for (const auto& [k, a] : base) {
      if (k.ndnk.startsWith(QStringLiteral("Б")) || !from(k.ndnk)) continue;
      levels.emplace_back(Key9{k.vo, QString(), to(k.ndnk)}, a);
    }
  };
  auto full = [](const QString& n) { return n.trimmed().size() > 11; };
  const QString zeroCode = QStringLiteral("000 ");
  // Zeros the analytic code and keeps the ending: "1 206 11 564 1" becomes "1 206 11 000 1".
  // Accounts already at zero are skipped here because the base rows with "000" are collected
  // further down.
  level(lv.v10x, [&](const QString& n) { return padded(n, 14).mid(9, 4) != zeroCode; },
        [](const QString& n) { return padded(n, 14).left(9) + QStringLiteral("000") + padded(n, 14).mid(12); });
  // Keeps the first five characters, so "1 206 11 564 1" becomes "1 206 00 000".
  level(lv.v4, full, [](const QString& n) { return n.left(5) + QStringLiteral(" 00 000"); });
  // The same account becomes "1 206 11 000" here, without the ending.
  level(lv.v6, [&](const QString& n) { return padded(n, 14).mid(9, 4) != zeroCode && full(n); },
        [](const QString& n) { return n.left(8) + QStringLiteral(" 000"); });
  // Keeps the first digit of the analytic code, giving "1 206 11 500". Codes whose last two digits
  // are already zero are left to the base rows.
  level(lv.v7, [&](const QString& n) { return padded(n, 14).mid(10, 3) != QStringLiteral("00 ") && full(n); },
        [](const QString& n) { return n.left(10) + QStringLiteral("00"); });
  if (lv.v) {
    // A copy is needed: the loop appends to `levels`, which could move its elements while they are
    // being read.
    std::vector<std::pair<Key9, Amounts>> from = levels;
    if (lv.v9 || lv.v10) from.insert(from.end(), base.begin(), base.end());
    for (const auto& [k, a] : from) {
      if (k.ndnk.startsWith(QLatin1Char('0')) || k.ndnk.startsWith(QStringLiteral("Б"))) continue;
      // Replaces the first digit by "0", so "1 206 11 000" and "2 206 11 000" both become "0 206
      // 11 000" and are added together later.
      levels.emplace_back(Key9{k.vo, QString(), QStringLiteral("0") + k.ndnk.mid(1)}, a);
    }
  }
  collected = levels;
  for (const auto& [k, a] : base) {
    const QString code = padded(k.ndnk, 14).mid(9, 3);
    // Decides which base rows are shown as they are. This brings back the accounts the level
    // filters passed over because their code already had the zeros.
    const bool atLevel = lv.v9 || lv.v10 || ((lv.v10x || lv.v6) && code == QStringLiteral("000")) ||
                         (lv.v7 && code.endsWith(QStringLiteral("00")));
    if (atLevel) collected.emplace_back(k, a);
  }
  if (lv.osgu) {
    // Sums the collected rows by kind and analytic code in a map of its own, so the new rows are
    // appended only after the reading is finished. Blank and "000" codes are passed over.
    std::map<std::pair<QString, QString>, Amounts> osgu;
    for (const auto& [k, a] : collected) {
      const QString code = padded(k.ndnk, 14).mid(9, 3);
      if (code.trimmed().isEmpty() || code == QStringLiteral("000")) continue;
      if (lv.v && !k.ndnk.startsWith(QLatin1Char('0'))) continue;
      osgu[{k.vo, code}].add(a);
    }
    for (const auto& [k, a] : osgu)
      collected.emplace_back(Key9{k.first, QString(), QString(9, QLatin1Char(' ')) + k.second + QStringLiteral("  ")}, a);
  }
  for (const auto& [vo, a] : itogo) collected.emplace_back(Key9{vo, QString(), kItogo}, a);

  // "00x", summing, and the rows shown.
  std::map<Key9, Amounts> result;
  // Taken by value on purpose, as the account is changed below while `collected` stays as it was.
  for (auto [k, a] : collected) {
    if (p.x00 && k.ndnk.size() >= 11 && p.kos00x.contains(k.ndnk.mid(9, 2))) k.ndnk.replace(9, 2, QStringLiteral("00"));
    // Trailing blanks are trimmed so that equal accounts meet under one key. Rows that begin with
    // a blank, the sums by analytic code, are kept 14 wide.
    k.ndnk = rtrim(k.ndnk).leftJustified(k.ndnk.startsWith(QLatin1Char(' ')) ? 14 : 0, QLatin1Char(' '));
    // This is where rows of the same shortened account are finally added. Accounts made equal by
    // "00x" merge here as well.
    auto [it, fresh] = result.try_emplace(k, a);
    if (!fresh) it->second.add(a);
  }
  Accounts9 out;
  for (const auto& [k, a0] : result) {
    Amounts a = a0;
    for (Decimal* d : {&a.ost0, &a.debg, &a.kreg, &a.ost1, &a.debm, &a.krem, &a.debd, &a.kred, &a.ost2}) *d = d->round(p.sp2);
    if (a.zero()) continue;
    // With this option on, only accounts beginning with "0" and the "ИТОГО" rows are left.
    if (lv.v && !k.ndnk.startsWith(QLatin1Char('0')) && k.ndnk != kItogo) continue;
    Row9 r;
    // Empty for accounts shortened to fewer than 14 characters, such as "1 206 00 000".
    r.vo = k.vo; r.bk = k.bk; r.ndnk = k.ndnk; r.nd = padded(k.ndnk, 14).mid(13, 1).trimmed();
    r.ost0 = a.ost0; r.debg = a.debg; r.kreg = a.kreg; r.saldo = a.debg - a.kreg; r.ost1 = a.ost1;
    r.debm = a.debm; r.krem = a.krem; r.debd = a.debd; r.kred = a.kred; r.ost2 = a.ost2;
    out.rows.push_back(r);
  }
  return out;
}

QString title9(const Params& p) {
  QString t = (p.zakr == 2 ? QStringLiteral("Главная книга после закрытия на ") : QStringLiteral("Главная книга на ")) +
              reportDate(p).toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" г.");
  if (!p.rchet1.trimmed().isEmpty()) t += QStringLiteral(" по счету ") + p.rchet1.trimmed();
  if (!p.myvfo.trimmed().isEmpty()) t += QStringLiteral(" по ") + p.myvfo.trimmed() + QStringLiteral(" ВФО ");
  return t;
}

}  // namespace orve::books::ledger
