/*
 * Computes the notice for one revenue code from the postings and keeps the two-row table of
 * accounts it is built from. The computation first reads the scheme, the classifier, the
 * organisations and the correspondence names, then makes one pass over td01 that groups amounts
 * into receipts and returns, and finally sorts, totals and titles the rows. Scheme rows count by
 * position, index 0 for receipts and index 1 for returns, so their order must survive editing and
 * saving. A separate routine changes td01 itself, taking recipient accounts from the classifier
 * and banks from the organisations.
 */
#include "books/ledger/izv805.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <map>

#include "books/ledger/statement_common.h"
#include "books/ledger/statwork.h"
#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/ui/interaction.h"

namespace orve::books::f805 {

using stat::noBlanks;
using stat::text;

// ---- The scheme ----

std::vector<DbfField> schemeFields() {
  return {DbfField::C("tip", 1),  DbfField::C("name1", 30), DbfField::C("nd1", 10),
          DbfField::C("nk1", 10), DbfField::C("nd2", 10),   DbfField::C("nk2", 10)};
}

// The folder is made for readers too, so a first call of readScheme or schemeToEdit already leaves
// "Ispol" behind.
QString schemePath(const QString& folder) {
  QString ispol = paths::resolveIn(folder, QStringLiteral("Ispol"));
  if (!QFileInfo(ispol).isDir()) QDir(folder).mkpath(QStringLiteral("Ispol"));
  return paths::resolveIn(ispol, QStringLiteral("ved_805.dbf"));
}

Scheme defaultScheme() {
  return {SchemeRow{QStringLiteral("1"), QStringLiteral("Поступление денежных средств"), {}, {}, {}, {}},
          SchemeRow{QStringLiteral("2"), QStringLiteral("Возврат денеженых средств"), {}, {}, {}, {}}};
}

namespace {

// Character fields of a DBF table are padded with blanks, so the values are trimmed here;
// noticeAccount later cuts the accounts by character position.
SchemeRow schemeRow(const DbfTable& t, const DbfRecord& r) {
  return {text(t, r, "tip").trimmed(), text(t, r, "name1").trimmed(), text(t, r, "nd1").trimmed(),
          text(t, r, "nk1").trimmed(), text(t, r, "nd2").trimmed(),   text(t, r, "nk2").trimmed()};
}

std::vector<SchemeRow> schemeRows(const QString& path) {
  std::vector<SchemeRow> out;
  stat::eachRow(path, [&](const DbfTable& t, const DbfRecord& r) { out.push_back(schemeRow(t, r)); });
  return out;
}

// Appends in the order given, because a row's meaning is its position. `tip` is not consulted when
// a row is chosen, so swapping the two rows would swap the accounts of receipts and returns.
void fillScheme(DbfTable& t, const std::vector<SchemeRow>& rows) {
  for (const SchemeRow& s : rows) {
    DbfRecord r = t.blank();
    const std::pair<const char*, const QString*> v[] = {{"tip", &s.tip}, {"name1", &s.name1}, {"nd1", &s.nd1},
                                                        {"nk1", &s.nk1}, {"nd2", &s.nd2},     {"nk2", &s.nk2}};
    for (const auto& [n, x] : v) r.set(QLatin1String(n), *x);
    t.append(r);
  }
}

}  // namespace

std::optional<Scheme> readScheme(const QString& folder) {
  const std::vector<SchemeRow> rows = schemeRows(schemePath(folder));
  if (rows.size() != 2) return std::nullopt;
  return Scheme{rows[0], rows[1]};
}

Scheme schemeToEdit(const QString& folder) {
  Scheme s = defaultScheme();
  const std::vector<SchemeRow> rows = schemeRows(schemePath(folder));
  // Both bounds matter: a file with one row replaces the receipts row and leaves the default
  // returns row, while a third row is ignored instead of running past the array.
  for (size_t i = 0; i < rows.size() && i < s.size(); ++i) s[i] = rows[i];
  return s;
}

// The number of rows is not checked here, but readScheme accepts exactly two: after saving one or
// three, the next notice stops and asks for the scheme to be filled in.
void writeScheme(const QString& folder, const std::vector<SchemeRow>& rows) {
  const QString path = schemePath(folder);
  ExclusiveHold held(path);  // no other station reads the scheme while it is swapped
  stat::writeWork(path, schemeFields(), [&](DbfTable& t) { fillScheme(t, rows); });
}

void writeSchemeWork(const QString& path, const Scheme& rows) {
  stat::writeWork(path, schemeFields(), [&](DbfTable& t) { fillScheme(t, {rows.begin(), rows.end()}); });
}

std::vector<SchemeRow> readSchemeWork(const QString& path) { return schemeRows(path); }

// ---- The notice ----

QString noticeAccount(const QString& scheme, const QString& kosgu) {
  const QString s = scheme.trimmed();
  const QString mid = s.mid(1, 5);
  // Scheme account "130404000" with KOSGU "130" gives "130404130". "120511000" has "20511" in
  // characters 2 to 6, so it comes back as its own first nine characters whatever the KOSGU.
  if (mid == QStringLiteral("30404") || mid == QStringLiteral("21002")) return s.left(6) + kosgu.trimmed();
  return s.left(6) + s.mid(6, 3);
}

namespace {

// The smallest of the values; empty when there are none.
QString smallest(const QStringList& values) {
  QString out;
  // Tells "nothing seen yet" from an empty string that is itself one of the values.
  bool any = false;
  for (const QString& v : values)
    if (!any || compareText(v, out) < 0) {
      out = v;
      any = true;
    }
  return out;
}

}  // namespace

std::optional<Notice> notice(const Params& p) {
  ui::Interaction& ui = ui::interaction();
  QString adm = p.radm.trimmed();
  if (adm.isEmpty()) {
    if (!ui.confirm(QStringLiteral("Не установлен код администратора."), QStringLiteral("Продолжить расчет?"), true))
      return std::nullopt;
    // The administrator matters for the classifier lookup through kod999. The match against
    // postings skips the first three characters of their codes, so it does not depend on this
    // value.
    adm = QStringLiteral("000");
  }
  const std::optional<Scheme> scheme = readScheme(p.folder);
  if (!scheme) {
    ui.message(QStringLiteral("Заполните корреспонденции для расчета и печати извещения в \"Схеме\" извещения"),
               QStringLiteral("Внимание"), ui::Icon::Warning);
    return std::nullopt;
  }
  if (p.rrasdd.trimmed().isEmpty()) {
    ui.message(QStringLiteral("Не выбран код доходов"), QStringLiteral("Возврат"), ui::Icon::Warning);
    return std::nullopt;
  }
  Notice n;
  // The chosen code comes formatted; the comparisons with the classifier and the postings below
  // need it without blanks.
  const QString code = noBlanks(p.rrasdd);
  n.kod999 = adm + code;
  QStringList accounts, kosgus;
  // Several classifier rows may carry the code, so accounts and KOSGU are gathered from the
  // matching rows and reduced separately; the two results can come from different rows.
  stat::eachRow(stat::tableIn(p.folder, QStringLiteral("tsp2n.dbf")), [&](const DbfTable& t, const DbfRecord& r) {
    if (text(t, r, "rasd").trimmed() != n.kod999) return;
    accounts << text(t, r, "nrs_").trimmed();
    kosgus << text(t, r, "kosgu").trimmed();
  });
  const QString recipient = smallest(accounts), kosgu = smallest(kosgus);
  if (kosgu.isEmpty()) {
    ui.message(QStringLiteral("В классификаторе кодов доходов по коду доходов ") + n.kod999 +
                   QStringLiteral(" не установлен КОСГУ для кода счета"),
               QStringLiteral("Внимание! Возврат"), ui::Icon::Warning);
    return std::nullopt;
  }
  const stmt::Organisations orgs = stmt::Organisations::read(p.folder);
  // Without a recipient the name stays empty; a lookup would match organisations whose own account
  // is blank.
  if (!recipient.isEmpty()) {
    QStringList names;
    for (const stmt::Organisation& o : orgs.rows())
      if (o.nrs.trimmed() == recipient) names << o.korg;
    n.unamwe = smallest(names);
  }

  // The correspondences' names by debit and credit account (the first row of each pair).
  QHash<QString, QString> names;
  stat::eachRow(stat::tableIn(p.folder, QStringLiteral("tsp4.dbf")), [&](const DbfTable& t, const DbfRecord& r) {
    // The separator keeps pairs apart: "12" with "3" and "1" with "23" would otherwise share a
    // key.
    const QString key = text(t, r, "nd").trimmed() + QLatin1Char('|') + text(t, r, "nk").trimmed();
    if (!names.contains(key)) names.insert(key, text(t, r, "im").trimmed());
  });

  // These six characters are looked for anywhere in the posting's account, not just at its start.
  // An empty `rnd` leaves an empty string, which every account contains, so the filter then lets
  // all accounts through.
  const QString account6 = noBlanks(p.rnd).left(6);
  const QStringList kinds = stat::kindsOf(p.myvfo);
  // Receipts are keyed 0, returns 1; within each, by sub-kind (the accounts follow the scheme row).
  std::map<std::pair<int, QString>, Row> groups;
  // Numbers the scheme accounts 0 to 3 as nd1, nk1, nd2, nk2. The names shift in the notice row: 0
  // and 1 go to its nd and nk, 2 and 3 to its nd1 and nk1.
  auto account = [&](const SchemeRow& s, int which) {
    const QString* a[] = {&s.nd1, &s.nk1, &s.nd2, &s.nk2};
    return noticeAccount(*a[which], kosgu);
  };
  stat::eachRow(stat::tableIn(p.folder, QStringLiteral("td01.dbf")), [&](const DbfTable& t, const DbfRecord& r) {
    const int fdv = t.requireField(QStringLiteral("dv"));
    if (!stat::inPeriod(r.date(fdv), p.ndr, p.kdr)) return;
    const QString nd = text(t, r, "nd"), nk = text(t, r, "nk");
    // The kind is judged by the debit account, for receipts as well, although those are matched by
    // the credit account below.
    if (!stat::kindChosen(kinds, nd)) return;
    if (!orgs.counted(text(t, r, "nrs"), text(t, r, "nomb"))) return;
    // The sum is multiplied by the factor of its `edizm` and scaled before it is added, so `dsum`
    // is a sum of scaled amounts.
    const Decimal amount = stmt::scaled(r.number(t.requireField(QStringLiteral("sumst"))) *
                                            stat::units(r.number(t.requireField(QStringLiteral("edizm")))),
                                        p.rub, p.sp2);
    auto take = [&](int side, const QString& rasdd, const QString& acc) {
      if (rasdd.trimmed().isEmpty() || rasdd.mid(3, 17).trimmed() != code) return;
      if (!acc.contains(account6)) return;
      const SchemeRow& s = (*scheme)[size_t(side)];
      // Characters 14 to 17 of the posting's full code split the groups within a side and become
      // `kod`.
      Row& g = groups[{side, rasdd.mid(13, 4)}];
      g.kod = rasdd.mid(13, 4);
      g.korg = names.value(nd.trimmed() + QLatin1Char('|') + nk.trimmed());  // the last posting's
      g.nd = account(s, 0);
      g.nk = account(s, 1);
      g.nd1 = account(s, 2);
      g.nk1 = account(s, 3);
      g.znak = side == 0 ? 1 : -1;
      g.dsum += amount;
    };
    // Receipts are found on the credit side, returns on the debit side. The calls are independent:
    // a posting with the chosen code and account on both sides enters both groups and cancels out
    // in the total.
    take(0, text(t, r, "rasdd1"), nk);
    take(1, text(t, r, "rasdd"), nd);
  });
  // Returns first, then receipts, ordered by the notice accounts.
  for (int side : {1, 0})
    for (const auto& [key, row] : groups)
      if (key.first == side) n.rows.push_back(row);
  // Stability keeps a return before a receipt when both accounts are equal. The total is appended
  // after the sort so that it stays last.
  std::stable_sort(n.rows.begin(), n.rows.end(), [](const Row& a, const Row& b) {
    if (const int c = compareText(a.nd, b.nd)) return c < 0;
    return compareText(a.nk, b.nk) < 0;
  });
  Row total;
  total.korg = QStringLiteral("Итого");
  // Returns are marked by `znak` -1 and not by the sign of `dsum`, so the sign is applied here:
  // receipts of 500.00 and returns of 120.00 give 380.00. The total row itself keeps `znak` 0.
  for (const Row& r : n.rows) total.dsum += r.znak > 0 ? r.dsum : -r.dsum;
  n.rows.push_back(total);
  n.zagp = stat::periodText(p.ndr, p.kdr);
  n.zag = QStringLiteral("Извещение по получателю ") + n.unamwe + n.zagp;
  return n;
}

// The decimals of `dsum` stay within 2 to 5: sp2 of 0 gives 2, sp2 of 7 gives 5.
std::vector<DbfField> noticeFields(int sp2) {
  return {DbfField::C("kod", 4),  DbfField::C("korg", 254), DbfField::C("nd", 10),  DbfField::C("nk", 10),
          DbfField::N("dsum", 20, std::clamp(sp2, 2, 5)), DbfField::N("znak", 2), DbfField::C("nd1", 10),
          DbfField::C("nk1", 10)};
}

// Stores the rows, total included. The titles, kod999 and the recipient's name are not in the
// table and have to be taken from `n`.
void writeNotice(const QString& path, const Notice& n, int sp2) {
  stat::writeWork(path, noticeFields(sp2), [&](DbfTable& t) {
    for (const Row& x : n.rows) {
      DbfRecord r = t.blank();
      r.set(QStringLiteral("kod"), x.kod);
      r.set(QStringLiteral("korg"), x.korg);
      r.set(QStringLiteral("nd"), x.nd);
      r.set(QStringLiteral("nk"), x.nk);
      r.set(QStringLiteral("dsum"), x.dsum);
      r.set(QStringLiteral("znak"), x.znak);
      r.set(QStringLiteral("nd1"), x.nd1);
      r.set(QStringLiteral("nk1"), x.nk1);
      t.append(r);
    }
  });
}

// ---- Recipient accounts into the postings ----

QString replacedText(int classifierRows) {
  // The count takes ten places: 7 comes out as nine blanks and the digit.
  return QStringLiteral("Выполнена замена лицевых счетов по ") + QString::number(classifierRows).rightJustified(10) +
         QStringLiteral(" организациям");
}

Replaced replaceRecipients(const QString& folder) {
  Replaced out;
  QHash<QString, QString> accountOf;  // code -> the first row's recipient account
  stat::eachRow(stat::tableIn(folder, QStringLiteral("tsp2n.dbf")), [&](const DbfTable& t, const DbfRecord& r) {
    const QString nrs = text(t, r, "nrs_").trimmed();
    if (nrs.isEmpty()) return;
    // Counted before the duplicate check, so two filled rows of one code count as two although the
    // first alone supplies the account.
    ++out.classifierRows;
    const QString code = text(t, r, "rasd").trimmed();
    if (!accountOf.contains(code)) accountOf.insert(code, nrs);
  });
  // With nothing to hand out, td01 is neither opened nor locked.
  if (out.classifierRows == 0) return out;
  // The bank of each recipient: its first row of the organisations in key order.
  QHash<QString, QString> bankOf;
  const stmt::Organisations orgs = stmt::Organisations::read(folder);
  for (const stmt::Organisation& o : orgs.rows())
    if (!bankOf.contains(o.nrs.trimmed())) bankOf.insert(o.nrs.trimmed(), o.nomb);
  auto td = DbfTable::open(stat::tableIn(folder, QStringLiteral("td01.dbf")), OpenMode::Shared);
  const int fcode = td->requireField(QStringLiteral("rasdd1")), fnrs = td->requireField(QStringLiteral("nrs")),
            fnomb = td->requireField(QStringLiteral("nomb"));
  // Classifier and organisations are already in memory, so the lock covers just the pass over
  // td01.
  writeUnderFileLock(*td, [&] {
    out.postings = 0;
    td->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      const QString code = r.text(fcode).trimmed();
      // A classifier row with a blank code may have entered accountOf; this test keeps postings
      // without a credit code from matching it.
      if (code.isEmpty()) return true;
      auto it = accountOf.constFind(code);
      if (it == accountOf.cend()) return true;
      DbfRecord w = r;
      w.set(fnrs, *it);
      if (auto b = bankOf.constFind(*it); b != bankOf.cend()) w.set(fnomb, *b);
      td->write(w);
      // A posting that already carries this account is written and counted too.
      ++out.postings;
      return true;
    });
  });
  return out;
}

}  // namespace orve::books::f805
