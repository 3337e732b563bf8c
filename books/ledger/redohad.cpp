/*
 * Adds up the postings of td01 for a period by administrator and revenue code, credit sides as
 * plus and debit sides as minus, and turns the non-zero sums into a register with a total or a
 * list with heading rows. compute() settles the filters, scans the postings into one sorted map,
 * then looks up names and lays out rows and titles. The map's order, administrator before code,
 * keeps an administrator's rows together. writeList() stores the finished rows with the fields of
 * listFields().
 */
#include "books/ledger/redohad.h"

#include <QHash>
#include <algorithm>
#include <map>

#include "books/ledger/statement_common.h"
#include "books/ledger/statwork.h"
#include "platform/core/codepage.h"
#include "shell/routines.h"

namespace orve::books::redohad {

using stat::noBlanks;
using stat::text;

namespace {

const QString kCodeMask = QStringLiteral("9 99 99999 99 9999 999");

// Leaves out the three administrator characters and lays the next 17 over the mask; compute()
// relies on the four-character group starting at position 14 of the result.
QString formattedCode(const QString& rasdd) { return shell::f_bbc1(rasdd.mid(3, 17).trimmed(), kCodeMask, QStringLiteral(" ")); }
QString formattedAccount(const QString& acc) { return shell::accountShown(acc); }

struct Key {
  QString adm, kod;
  bool operator<(const Key& o) const {
    if (const int c = compareText(adm, o.adm)) return c < 0;
    return compareText(kod, o.kod) < 0;
  }
};

}  // namespace

List compute(const Params& p) {
  List out;
  const codesel::Selection& s = p.selection;
  const bool revenueNode = s.chosen.kind == QStringLiteral("1");
  const bool dropSubKind = revenueNode && !p.withSubKind;
  const QString onlySubKind = revenueNode && p.withSubKind ? p.subKind.trimmed() : QString();
  const QString onlyAdm = p.administrator.trimmed();
  const QStringList kinds = stat::kindsOf(p.myvfo);
  const stmt::Organisations orgs = stmt::Organisations::read(p.folder);

  // Receipts (credit sides) and refunds (debit sides) of revenue codes, per administrator and code.
  std::map<Key, Decimal> sums;
  stat::eachRow(stat::tableIn(p.folder, QStringLiteral("td01.dbf")), [&](const DbfTable& t, const DbfRecord& r) {
    if (!stat::inPeriod(r.date(t.requireField(QStringLiteral("dv"))), p.ndr, p.kdr)) return;
    const QString prd = text(t, r, "prd").trimmed(), prk = text(t, r, "prk").trimmed();
    // One side marked 1 is enough to take the posting; side() then passes over a side whose code
    // is blank.
    if (prd != QStringLiteral("1") && prk != QStringLiteral("1")) return;
    const QString nd = text(t, r, "nd"), nk = text(t, r, "nk");
    if (!stat::kindChosen(kinds, nd)) return;
    if (!orgs.counted(text(t, r, "nrs"), text(t, r, "nomb"))) return;
    const Decimal amount = stmt::scaled(r.number(t.requireField(QStringLiteral("sumst"))), p.rub, p.sp2);
    // The code is tested as posted, before its sub-kind is zeroed. Without sub-kinds 1 11 05010 04
    // 0021 120 becomes 1 11 05010 04 0000 120, so codes differing just there share one sum.
    auto side = [&](const QString& kind, const QString& account, const QString& rasdd, const Decimal& v) {
      if (rasdd.trimmed().isEmpty()) return;
      if (!s.chosen.rnd.trimmed().isEmpty() && !s.holdsAccount(kind, formattedAccount(account))) return;
      QString kod = formattedCode(rasdd);
      if (!s.chosen.rrasdd.trimmed().isEmpty() && !s.iskld && !s.holdsRevenue(kod)) return;
      const QString adm = rasdd.left(3).trimmed();
      if (!onlyAdm.isEmpty() && adm != onlyAdm) return;
      if (dropSubKind) kod = kod.left(14) + QStringLiteral("0000") + kod.mid(18);
      else if (!onlySubKind.isEmpty() && kod.mid(14, 4) != onlySubKind) return;
      sums[{adm, kod}] += v;
    };
    side(prk, nk, text(t, r, "rasdd1"), amount);
    // Refunds go in negated: a receipt of 500 and a refund of 500 under one key leave zero, and
    // the row is dropped below.
    side(prd, nd, text(t, r, "rasdd"), -amount);
  });

  // Names of the codes (the last row of each code in reading order) and of the administrators.
  QHash<QString, QString> codeNames;
  stat::eachRow(stat::tableIn(p.folder, QStringLiteral("tsp2n.dbf")), [&](const DbfTable& t, const DbfRecord& r) {
    QString rasd = text(t, r, "rasd").trimmed();
    if (rasd.left(3) == QStringLiteral("000")) return;
    // The same zeroing as in side(), but this code has the administrator in front and no blanks,
    // so the group sits at 13 to 16. Without it merged codes would miss their names.
    if (dropSubKind && rasd.size() >= 17) rasd = rasd.left(13) + QStringLiteral("0000") + rasd.mid(17);
    codeNames.insert(rasd, text(t, r, "im").trimmed());
  });
  const QHash<QString, QString> admNames =
      stmt::names(p.folder, QStringLiteral("tsp11.dbf"), QStringLiteral("ved"), QStringLiteral("im"), 0);

  Decimal total;
  QString heading;
  bool first = true;
  for (const auto& [k, sum] : sums) {
    if (sum.isZero()) continue;
    const QString admName = admNames.value(k.adm);
    // The flag covers a blank administrator, which equals the empty starting heading and would
    // otherwise get no heading row.
    if (!p.withSums && (first || k.adm != heading)) {
      out.rows.push_back({k.adm, QString(), admName, admName, Decimal()});
      heading = k.adm;
      first = false;
    }
    out.rows.push_back({k.adm, k.kod, codeNames.value(k.adm + noBlanks(k.kod)), admName, sum});
    total += sum;
  }
  if (p.withSums) out.rows.push_back({QString(), QString(), QString(), QStringLiteral("ИТОГО"), total});

  out.zagp = stat::periodText(p.ndr, p.kdr);
  const QString suffix = onlyAdm.isEmpty() ? QString() : QStringLiteral(" по коду адм. ") + p.administrator;
  out.zag = (p.withSums ? QStringLiteral("Реестр источников доходов ") : QStringLiteral("Перечень главных администраторов доходов ")) +
            out.zagp + suffix;
  out.rbasa = p.withSums ? QStringLiteral("redohad.xlt") : QStringLiteral("redohadb.xlt");
  return out;
}

std::vector<DbfField> listFields(bool withSums, int sp2) {
  // Decimals are held to 2..5, so 0 gives 2 and 99 gives 5.
  const DbfField sum = DbfField::N("sumst", 20, std::clamp(sp2, 2, 5));
  if (withSums)
    return {DbfField::C("adm", 4), DbfField::C("kod", 22), sum, DbfField::C("k_name", 254), DbfField::C("im", 254)};
  return {DbfField::C("adm", 4), DbfField::C("kod", 22), DbfField::C("k_name", 254), sum, DbfField::C("im", 254)};
}

void writeList(const QString& path, const List& l, bool withSums, int sp2) {
  stat::writeWork(path, listFields(withSums, sp2), [&](DbfTable& t) {
    for (const Row& x : l.rows) {
      DbfRecord r = t.blank();
      r.set(QStringLiteral("adm"), x.adm);
      r.set(QStringLiteral("kod"), x.kod);
      r.set(QStringLiteral("k_name"), x.k_name);
      r.set(QStringLiteral("sumst"), x.sumst);
      r.set(QStringLiteral("im"), x.im);
      t.append(r);
    }
  });
}

}  // namespace orve::books::redohad
