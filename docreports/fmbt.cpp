/*
 * Builds a register of interbudgetary transfers from the postings and the 1 January balances, and
 * writes it to work tables. A fixed chart of account pairs for two sides, АДМ and ПО, chosen by
 * year, decides which postings belong and how the order rows are labelled. `compute` reads the
 * postings twice: first for the chart's pairs, then for other postings on the accounts found in
 * the first pass. It adds the opening balances, sorts the detail, groups it by the options and
 * derives closing balances from the groups. `writeResult` then stores the chart, the detail and
 * the order. A blank `org` marks a balance row throughout.
 */
#include "docreports/fmbt.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <map>
#include <tuple>

#include "books/ledger/statement_common.h"
#include "books/ledger/tablerows.h"
#include "docreports/memord.h"
#include "docreports/statbrowse.h"
#include "platform/core/codepage.h"

namespace orve::docreports::fmbt {

namespace {

using books::stmt::Organisations;

// A numbered row of a chart: one entry of side ПО and one of side АДМ ("" a blank account).
struct Line {
  // The charts below fill these by position: number and name, then debit, credit and their two
  // codes for ПО, then the same four for АДМ. Moving a field shifts each chart row without an
  // error from the compiler, as the types are alike.
  const char *ns, *pri, *poD, *poK, *poKd, *poKk, *admD, *admK, *admKd, *admKk;
};

const char* const k1 = "Перечисление и начисление МБТ";
const char* const k11 = "Перечисление сумм межбюджетных трансфертов";
const char* const k12 = "Предоставлен отчет о расходовании средств";
const char* const k13 = "Зачет сумм ранее перечисленных межбюджетных трансфертов";
const char* const k14 = "Дотация";
const char* const k2 = "Возврат МБТ, полученных в текущем году";
const char* const k245 = "Неиспользованные целевые средства, полученные в текущем году";
const char* const k3 = "Возврат МБТ, полученных в прошлые отчётные периоды";
const char* const k36 =
    "Трансформация счетов на основании извещения ГРБС о возврате остатка целевых средств, полученных в прошлые отчетные "
    "периоды";
const char* const k378 = "Остатки неиспользованных целевых средств, полученные в прошлых отчетных периодах";
const char* const k4 = "Остаток перечисленных МБТ";
const char* const k5 = "Неденежные расчёты";
const char* const k6 = "Бюджетные кредиты и ссуды";
const char* const k61 = "Переданные бюджетные кредиты и ссуды";
const char* const k62 = "Возвращенные бюджетные кредиты и ссуды";
const char* const k63 = "Возвращенные проценты за бюджетные кредиты";
const char* const k64 = "Остаток бюджетных кредитов, ссуд";
const char* const k361 = "Принятие к учету сумм восстановленного остатка";

// Heading rows such as "1." have blank accounts on both sides, and a row used by one side leaves
// the other side's accounts blank. These blank pairs fall together in `scheme`.
const Line kFrom2011[] = {
    {"1.", k1, "", "", "", "", "", "", "", ""},
    {"1.1", k11, "120651560", "130405251", "251", "251", "121002151", "120551660", "202", "202"},
    {"1.2", k12, "140120251", "130251730", "251", "251", "120551560", "140110151", "202", "202"},
    {"1.3", k13, "130251830", "120651660", "251", "251", "", "", "", ""},
    {"1.4", k14, "130251830", "130405251", "251", "251", "", "", "", ""},
    {"2.", k2, "", "", "", "", "", "", "", ""},
    {"2.45", k245, "130405251", "120651660", "251", "251", "120551560", "121002151", "202", "202"},
    {"3.", k3, "", "", "", "", "", "", "", ""},
    {"3.6", k36, "120551560", "120651660", "218", "251", "120551560", "120551660", "202", "219"},
    {"3.78", k378, "121002151", "120551660", "218", "218", "120551560", "121002151", "219", "219"},
    {"4.", k4, "120651000", "", "", "", "120551000", "", "", ""},
    {"5.", k5, "", "", "", "", "", "", "", ""},
    {"5.1", "", "140120251", "110***410", "", "", "110***310", "140110151", "", ""},
    {"5.2", "", "110***410", "140120251", "", "", "140110151", "110***410", "", ""},
    {"5.3", "", "140120251", "110***440", "", "", "110***340", "140110151", "", ""},
    {"5.4", "", "110***440", "140120251", "", "", "140110151", "110***340", "", ""},
    {"6.", k6, "", "", "", "", "", "", "", ""},
    {"6.1", k61, "120711540", "130405540", "", "", "121002710", "130111710", "", ""},
    {"6.2", k62, "121002640", "120711640", "", "", "130111810", "130405810", "", ""},
    {"6.3", k63, "140120273", "120711640", "", "", "130111810", "140110173", "", ""},
    {"6.4", k64, "120711000", "", "", "", "", "130111000", "", ""},
};
// Kept apart from the chart because it is added to the АДМ side alone; its ПО accounts are blank.
const Line kExtra2011 = {"3.61", k361, "", "", "", "", "140110151", "120551660", "202", "202"};

// The chart for years up to 2010 has the same row numbers and names with other accounts and codes:
// for ПО, row 1.1 is 120612560 / 130405251 here and 120651560 / 130405251 in the later chart.
const Line kTo2010[] = {
    {"1.", k1, "", "", "", "", "", "", "", ""},
    {"1.1", k11, "120612560", "130405251", "110", "110", "121002151", "120505660", "202", "202"},
    {"1.2", k12, "140101251", "130212730", "110", "110", "120505560", "140101151", "202", "202"},
    {"1.3", k13, "130212830", "120612660", "110", "110", "", "", "", ""},
    {"1.4", k14, "130212830", "130405251", "110", "110", "", "", "", ""},
    {"2.", k2, "", "", "", "", "", "", "", ""},
    {"2.45", k245, "130405251", "120612660", "110", "110", "120505560", "121002151", "202", "202"},
    {"3.", k3, "", "", "", "", "", "", "", ""},
    {"3.6", k36, "120505560", "120612660", "118", "110", "120505560", "120505660", "202", "119"},
    {"3.78", k378, "121002151", "120505660", "118", "118", "120505560", "121002151", "119", "119"},
    {"4.", k4, "120612000", "", "", "", "120505000", "", "", ""},
    {"5.", k5, "", "", "", "", "", "", "", ""},
    {"5.1", "", "140101251", "110***410", "", "", "110***310", "140101151", "", ""},
    {"5.2", "", "110***410", "140101251", "", "", "140101151", "110***410", "", ""},
    {"5.3", "", "140101251", "110***440", "", "", "110***340", "140101151", "", ""},
    {"5.4", "", "110***440", "140101251", "", "", "140101151", "110***340", "", ""},
    {"6.", k6, "", "", "", "", "", "", "", ""},
    {"6.1", k61, "120702540", "130405540", "", "", "121002710", "130101710", "", ""},
    {"6.2", k62, "121002640", "120702640", "", "", "130101810", "130405810", "", ""},
    {"6.3", k63, "140101273", "120702640", "", "", "130101810", "140101173", "", ""},
    {"6.4", k64, "120702000", "", "", "", "", "130101000", "", ""},
};
const Line kExtraTo2010 = {"3.61", k361, "", "", "", "", "140101151", "120505660", "202", "202"};

// The side marks are three characters wide, "ПО " and "99 " with their blank, to match the width
// of the `org` field. They are compared as whole texts and form the start of the label key in
// `compute`, so the trailing blank must stay.
const QString kAdm = QStringLiteral("АДМ");
const QString kPo = QStringLiteral("ПО ");
const QString k99 = QStringLiteral("99 ");

QString u8(const char* s) { return QString::fromUtf8(s); }
QString pad(const QString& s, int n) { return books::stmt::padded(s, n); }
QString first(const QString& s, int n) { return pad(s, n); }

// The system's text order (code page 1251).
bool textLess(const QString& a, const QString& b) { return compareText(a, b) < 0; }

// One posting as the computation keeps it.
struct Taken {
  QString org, nd, nk;  // accounts as stored
  QString rasdd, rasdd1, ist, ist1, rasd, rasd1, dkd, dkd1;
  Decimal sumst;
  QDate dv;
};

// The field names are literals: the posting's field cache knows a name by its address.
QString expenseCode(const Posting& p, bool credit) {
  // A blank section means that this side has no expense code, whatever its other parts hold.
  const QString section = p.text(credit ? "rasdr1" : "rasdr").trimmed();
  if (section.isEmpty()) return {};
  // `rk` is taken with its blanks, unlike the other parts, so a blank or short one still keeps its
  // place ahead of the section until the caller trims the ends.
  return p.text(credit ? "rk1" : "rk") + section + p.text(credit ? "cst1" : "cst").trimmed() +
         p.text(credit ? "cstv1" : "cstv").trimmed() + p.text(credit ? "st1" : "st").trimmed();
}

Taken taken(const Posting& p, const QString& org) {
  Taken x;
  x.org = org;
  x.nd = p.text("nd");
  x.nk = p.text("nk");
  x.rasdd = p.text("rasdd").trimmed();
  x.rasdd1 = p.text("rasdd1").trimmed();
  x.ist = p.text("ist").trimmed();
  x.ist1 = p.text("ist1").trimmed();
  x.rasd = expenseCode(p, false).trimmed();
  x.rasd1 = expenseCode(p, true).trimmed();
  // The source of `dkd` follows the kind of code the side carries: with `rasdd` blank it is
  // `dkdr`, otherwise `dkd`. The credit side is decided separately by `rasdd1`. The first three
  // characters later serve as `grbs` in the grouping.
  x.dkd = x.rasdd.isEmpty() ? p.text("dkdr") : p.text("dkd");
  x.dkd1 = x.rasdd1.isEmpty() ? p.text("dkdr1") : p.text("dkd1");
  x.sumst = p.number("sumst");
  x.dv = p.date("dv");
  return x;
}

// The conditions every selection from td01 applies: the option, the date bound and the
// counterparty.
struct Admit {
  const Scope& s;
  const Options& o;
  const Organisations& orgs;
  bool from2011;
  bool operator()(const Posting& p) const {
    // Unless `check3` is set, a posting needs at least one of its four code fields filled, on
    // either side.
    if (!o.check3 && p.text("rasdr").trimmed().isEmpty() && p.text("rasdr1").trimmed().isEmpty() &&
        p.text("rasdd").trimmed().isEmpty() && p.text("rasdd1").trimmed().isEmpty())
      return false;
    // This date bound applies to the later chart alone. With a working date the posting must be
    // dated on or before it; without one its month must not pass `grmes`. A posting without a date
    // fails both ways.
    if (from2011) {
      const QDate dv = p.date("dv");
      if (s.rdv.isValid()) {
        if (!dv.isValid() || dv > s.rdv) return false;
      } else if (!dv.isValid() || dv.month() > s.grmes) {
        return false;
      }
    }
    return orgs.counted(p.text("nrs"), p.text("nomb")) != nullptr;
  }
};

QString code(const QString& rev, const QString& src, const QString& rasd, bool from2011) {
  // From 2011 on, just the last three characters of the expense code are kept: with `rev` and
  // `src` empty, "00104010020400251" gives "251". Earlier years keep it whole. The cut at 30
  // matches the width of `bkd` and `bkk` in the tables.
  return (rev + src + (from2011 ? rasd.right(3) : rasd)).left(30);
}

}  // namespace

// The year is compared as four digits of text, so 2010 gives false, 2011 true, and a two-digit 11
// becomes "0011" and gives false.
bool chartFrom2011(int grgod) { return QString::number(grgod).rightJustified(4, QLatin1Char('0')) >= QLatin1String("2011"); }

std::vector<SchemeRow> scheme(bool from2011) {
  std::vector<SchemeRow> entries;
  auto add = [&](const QString& org, const Line& l, bool adm) {
    SchemeRow r;
    r.org = org;
    r.nd = u8(adm ? l.admD : l.poD);
    r.nk = u8(adm ? l.admK : l.poK);
    r.kodnd = u8(adm ? l.admKd : l.poKd);
    r.kodnk = u8(adm ? l.admKk : l.poKk);
    r.ns = u8(l.ns);
    r.pri = u8(l.pri);
    entries.push_back(r);
  };
  const Line* lines = from2011 ? kFrom2011 : kTo2010;
  const size_t n = from2011 ? std::size(kFrom2011) : std::size(kTo2010);
  // The order of these three calls matters within a side, because a later entry replaces an
  // earlier one with the same accounts. The extra row therefore comes after the АДМ rows of the
  // chart.
  for (size_t i = 0; i < n; ++i) add(kAdm, lines[i], true);
  add(kAdm, from2011 ? kExtra2011 : kExtraTo2010, true);
  for (size_t i = 0; i < n; ++i) add(kPo, lines[i], false);
  // One row per side and pair of accounts: the entry that comes last speaks for it.
  std::vector<SchemeRow> out;
  // The replacement keeps the first entry's place, and the sort below then settles the order.
  // Example: rows 2.45 and 3.78 of the later chart share the АДМ pair 120551560 / 121002151, so
  // 3.78 with codes 219 remains. The blank pairs of a side likewise shrink to one row, that of
  // heading "6.".
  for (const SchemeRow& e : entries) {
    auto same = [&](const SchemeRow& r) { return r.org == e.org && r.nd == e.nd && r.nk == e.nk; };
    auto it = std::find_if(out.begin(), out.end(), same);
    if (it == out.end()) out.push_back(e);
    else *it = e;
  }
  // Accounts are padded to nine, the width of their fields in the table, so shorter and blank ones
  // compare as stored texts would.
  std::stable_sort(out.begin(), out.end(), [](const SchemeRow& a, const SchemeRow& b) {
    if (const int c = compareText(a.org, b.org)) return c < 0;
    if (const int c = compareText(pad(a.nd, 9), pad(b.nd, 9))) return c < 0;
    return compareText(pad(a.nk, 9), pad(b.nk, 9)) < 0;
  });
  return out;
}

QString writeScheme(const QString& station, const std::vector<SchemeRow>& rows) {
  // Just the station is filled in: the scheme depends on the workstation folder and not on the
  // user's selection.
  Scope s;
  s.station = station;
  const QString path = workTable(s, QStringLiteral("fmbt"));
  books::stmt::writeWork(path,
                         {DbfField::C("org", 3), DbfField::C("nd", 9), DbfField::C("nk", 9), DbfField::C("kodnd", 20),
                          DbfField::C("kodnk", 20), DbfField::C("ns", 4), DbfField::C("pri", 254)},
                         rows.size(), [&](size_t i, DbfRecord& r) {
                           // Fields are set by number, so these lines must keep the order of the
                           // field list above.
                           const SchemeRow& x = rows[i];
                           r.set(0, Value(x.org));
                           r.set(1, Value(x.nd));
                           r.set(2, Value(x.nk));
                           r.set(3, Value(x.kodnd));
                           r.set(4, Value(x.kodnk));
                           r.set(5, Value(x.ns));
                           r.set(6, Value(x.pri));
                         });
  return path;
}

QString openingFile(const Scope& s) {
  // The copy forces kind "1", so the opening balances come from that kind's file whichever kind
  // the scope has chosen; the caller's scope is untouched.
  Scope kind1 = s;
  kind1.vidbud = QStringLiteral("1");
  return memord::balanceFile(kind1);
}

Result compute(const Scope& s, const Options& o) {
  const bool from2011 = chartFrom2011(s.grgod);
  const std::vector<SchemeRow> sch = scheme(from2011);
  const Organisations orgs = Organisations::read(s.folder);
  const Admit admit{s, o, orgs, from2011};
  const QString opening = openingFile(s);

  // The scheme's pairs of each side.
  QSet<QString> admPairs, poPairs;
  // The values point into `sch`, which must stay unchanged and outlive this map.
  QHash<QString, const SchemeRow*> labels;  // side + pair → its row
  for (const SchemeRow& r : sch) {
    // Both accounts are brought to a fixed nine characters before joining, so the border between
    // them is at the same place in each key and two different pairs can't give one text.
    const QString pair = first(r.nd, 9) + first(r.nk, 9);
    (r.org == kAdm ? admPairs : poPairs).insert(pair);
    labels.insert(r.org + pair, &r);
  }

  // Step one: the postings of the scheme, the first category that matches taking a posting.
  std::vector<Taken> rows;
  int n = 0;
  eachPosting(s, [&](const Posting& p) {
    if (++n % 20000 == 0) computationStep();
    const QString nd = p.text("nd"), nk = p.text("nk");
    const QString pair = first(nd, 9) + first(nk, 9), reversed = first(nk, 9) + first(nd, 9);
    QString org;
    // A posting matches with its accounts in either order, and АДМ is tried first. So 121002151 /
    // 120551660, which is row 1.1 of АДМ and row 3.78 of ПО, starts as АДМ; the rule on returned
    // remains below may still move it to ПО.
    if (admPairs.contains(pair) || admPairs.contains(reversed)) org = kAdm;
    else if (poPairs.contains(pair) || poPairs.contains(reversed)) org = kPo;
    else return;
    if (!admit(p)) return;
    rows.push_back(taken(p, org));
  });
  // Without a posting of the scheme the result is empty: the second pass and the balances have no
  // accounts to start from.
  if (rows.empty()) return {};

  // Step two: the other postings of the same accounts.
  const int width = from2011 ? 10 : 9;
  // `accounts` holds trimmed texts for the whole-account comparison from 2011 on, `stored` the
  // untrimmed ones searched for parts in earlier years. `pairs` holds the account pair of each
  // posting taken in step one, which keeps step two from taking that posting again.
  QSet<QString> accounts, stored, pairs;
  for (const Taken& x : rows) {
    accounts.insert(x.nd.trimmed());
    accounts.insert(x.nk.trimmed());
    stored.insert(x.nd);
    stored.insert(x.nk);
    pairs.insert(first(x.nd, width) + first(x.nk, width));
  }
  // Up to 2010 the first nine characters of an account may stand anywhere in an account of the
  // list: every nine characters of the list's accounts, looked up at once.
  QSet<QString> pieces;
  if (!from2011)
    for (const QString& a : stored)
      for (qsizetype i = 0; i + 9 <= a.size(); ++i) pieces.insert(a.mid(i, 9));
  auto occurs = [&](const QString& part) {
    // An empty text is contained in any other, so without this test a posting with a blank account
    // would match the whole list.
    if (part.isEmpty()) return false;
    // Nine characters are the usual case and cost one lookup; a shorter account has no entry among
    // the pieces and needs the scan.
    if (part.size() == 9) return pieces.contains(part);
    for (const QString& a : stored)
      if (a.contains(part)) return true;
    return false;
  };
  auto sameAccounts = [&](const QString& nd, const QString& nk) {
    if (from2011) return accounts.contains(nd.trimmed()) || accounts.contains(nk.trimmed());
    return occurs(nd.left(9)) || occurs(nk.left(9));
  };
  n = 0;
  eachPosting(s, [&](const Posting& p) {
    if (++n % 20000 == 0) computationStep();
    const QString nd = p.text("nd"), nk = p.text("nk");
    // The pair is compared in the posting's own direction and at `width` characters, as it was put
    // into the set.
    if (pairs.contains(first(nd, width) + first(nk, width))) return;
    if (!sameAccounts(nd, nk)) return;
    if (!admit(p)) return;
    rows.push_back(taken(p, k99));
  });

  // The accounts whose balances are taken.
  QSet<QString> balanceAccounts;
  for (const Taken& x : rows)
    for (const QString& a : {x.nd.trimmed(), x.nk.trimmed()})
      if (!a.isEmpty()) {
        balanceAccounts.insert(a);
        // The opening file may hold the balance on the account's group instead: 120551560 also
        // asks for 120551000.
        balanceAccounts.insert(a.left(6) + QStringLiteral("000"));
      }

  // Codes of each side.
  std::vector<DetailRow> detail;
  detail.reserve(rows.size());
  for (const Taken& x : rows) {
    DetailRow d;
    d.org = x.org;
    d.nd = x.nd;
    d.nk = x.nk;
    d.bkd = code(x.rasdd, x.ist, x.rasd, from2011);
    d.bkk = code(x.rasdd1, x.ist1, x.rasd1, from2011);
    d.dkd = x.dkd;
    d.dkd1 = x.dkd1;
    d.sumst = x.sumst;
    d.dv = x.dv;
    detail.push_back(std::move(d));
  }

  // Balances at 1 January: an account with coded rows gives their sum, one without gives a row
  // for each of its rows.
  {
    struct Acc {
      bool coded = false;
      Decimal codedSum;
      std::vector<Decimal> plain;
    };
    // Ordered by text, so the balance rows enter the detail in the same order on each run,
    // whatever the order of the opening file.
    std::map<QString, Acc, decltype(&textLess)> byAccount(&textLess);
    tablerows::eachRow(opening, [&](const DbfTable& t, const DbfRecord& r) {
      const QString a = noBlanks(tablerows::field(t, r, "ndnk"));
      if (!balanceAccounts.contains(a)) return;
      Acc& acc = byAccount[a];
      const Decimal v = tablerows::amount(t, r, "ost1");
      // One row with `bk` filled is enough to make the account coded, wherever it stands in the
      // file. Plain rows are still collected but then not used: coded rows of 100 and 50 beside a
      // plain 150 give a single balance of 150.
      if (!tablerows::field(t, r, "bk").trimmed().isEmpty()) {
        acc.coded = true;
        acc.codedSum += v;
      } else {
        acc.plain.push_back(v);
      }
    });
    auto balanceRow = [&](const QString& a, const Decimal& v) {
      DetailRow d;
      // A debit balance goes under `nd`, a credit one under `nk` with its minus kept, and a zero
      // names no account. `org` stays blank, which the closing balances below rely on to tell
      // balance rows from postings.
      if (v.sign() > 0) d.nd = a;
      else if (v.sign() < 0) d.nk = a;
      d.sumst = v;
      detail.push_back(std::move(d));
    };
    for (const auto& [a, acc] : byAccount) {
      if (acc.coded) balanceRow(a, acc.codedSum);
      else
        for (const Decimal& v : acc.plain) balanceRow(a, v);
    }
  }

  // The transferring body's receipts of returned remains: the revenue group at characters 4-6.
  const QString returned = from2011 ? QStringLiteral("218") : QStringLiteral("118");
  for (DetailRow& d : detail)
    if (chars(d.bkd, 4, 3) == returned) d.org = kPo;

  // By date (none first), accounts and codes as the system orders texts: each row's key is its
  // fields padded to their widths in code page 1251, so that the bytes compare as the texts do.
  {
    std::vector<std::pair<QByteArray, size_t>> keys;
    keys.reserve(detail.size());
    for (size_t i = 0; i < detail.size(); ++i) {
      const DetailRow& d = detail[i];
      // A row without a date gets zeros, which sort ahead of any real date; this puts the opening
      // balances first.
      QByteArray k = d.dv.isValid() ? d.dv.toString(QStringLiteral("yyyyMMdd")).toLatin1() : QByteArray("00000000");
      k += toCp1251(pad(rtrim(d.nd), 26) + pad(rtrim(d.nk), 26) + pad(rtrim(d.bkd), 30) + pad(rtrim(d.bkk), 30));
      keys.push_back({std::move(k), i});
    }
    // Keys carry the row's index, so the rows themselves are moved once at the end. Rows with
    // equal keys keep the order in which they were collected.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<DetailRow> sorted;
    sorted.reserve(detail.size());
    for (const auto& k : keys) sorted.push_back(std::move(detail[k.second]));
    detail = std::move(sorted);
  }

  // Grouping.
  QHash<QString, size_t> groupOf;
  std::vector<OrderRow> groups;
  for (const DetailRow& d : detail) {
    // The first three characters of `dkd` are used when they are not blank, otherwise those of the
    // built code. Without `check1` both values are blanked, so they no longer split groups.
    QString grbs = d.dkd.left(3).trimmed().isEmpty() ? d.bkd.left(3) : d.dkd.left(3);
    QString grbs1 = d.dkd1.left(3).trimmed().isEmpty() ? d.bkk.left(3) : d.dkd1.left(3);
    if (!o.check1) grbs = grbs1 = QString();
    // `spinner1` is the number of code characters to group by, counted from the fourth: with 3,
    // "0012180201" gives "218". At zero the codes are blank and rows differing just by code are
    // summed together.
    const QString bkd = o.spinner1 > 0 ? chars(d.bkd, 4, o.spinner1).trimmed() : QString();
    const QString bkk = o.spinner1 > 0 ? chars(d.bkk, 4, o.spinner1).trimmed() : QString();
    const QString nd = d.nd.trimmed(), nk = d.nk.trimmed();
    grbs = grbs.trimmed();
    grbs1 = grbs1.trimmed();
    // The separators keep neighbouring fields apart, as their trimmed lengths vary.
    const QString key = d.org + u'|' + nd + u'|' + nk + u'|' + bkd + u'|' + bkk + u'|' + grbs + u'|' + grbs1;
    auto it = groupOf.constFind(key);
    if (it == groupOf.constEnd()) {
      OrderRow r;
      r.org = d.org;
      r.nd = nd;
      r.nk = nk;
      r.bkd = bkd;
      r.bkk = bkk;
      r.grbs = grbs;
      r.grbs1 = grbs1;
      it = groupOf.insert(key, groups.size());
      groups.push_back(std::move(r));
    }
    OrderRow& g = groups[*it];
    // With `check2` the negative amounts gather in `sumst_` and the others in `sumst`: 100 and -30
    // give two figures instead of 70. Later steps add both columns to get the row's net amount.
    if (!o.check2) g.sumst += d.sumst;
    else if (d.sumst.sign() < 0) g.sumst_ += d.sumst;
    else g.sumst += d.sumst;
  }
  // Sorting by the whole group key also sets the order of ties in the second sort below, which is
  // stable and doesn't compare accounts.
  std::sort(groups.begin(), groups.end(), [](const OrderRow& a, const OrderRow& b) {
    const QString* x[] = {&a.org, &a.nd, &a.nk, &a.bkd, &a.bkk, &a.grbs, &a.grbs1};
    const QString* y[] = {&b.org, &b.nd, &b.nk, &b.bkd, &b.bkk, &b.grbs, &b.grbs1};
    for (int i = 0; i < 7; ++i)
      if (const int c = compareText(*x[i], *y[i])) return c < 0;
    return false;
  });
  Result out;
  for (OrderRow& r : groups) {
    // The label is looked up in the posting's own direction, though step one accepts the reverse.
    // A reversed posting thus stays unlabelled unless the chart of its side lists that direction
    // too, and rows under "99 " find nothing, as the map holds the two chart sides.
    if (const SchemeRow* l = labels.value(r.org + first(r.nd, 9) + first(r.nk, 9)); l && !r.org.trimmed().isEmpty()) {
      r.ns = l->ns;
      r.pri = l->pri;
    }
    out.order.push_back(std::move(r));
  }
  std::stable_sort(out.order.begin(), out.order.end(), [](const OrderRow& a, const OrderRow& b) {
    if (const int c = compareText(a.org, b.org)) return c < 0;
    if (const int c = compareText(a.bkk, b.bkk)) return c < 0;
    if (const int c = compareText(a.bkd, b.bkd)) return c < 0;
    return compareText(a.ns, b.ns) < 0;
  });

  // Closing balances, after all other rows: each account once, from its 1 January balance and
  // the rows of the order (closing rows are not counted again).
  const QString opened = u8(kBalance) + QString::number(s.grgod);
  const QString closed = u8(kBalance) + QString::number(s.grgod + 1).rightJustified(4, QLatin1Char('0'));
  // Closing rows are gathered in their own vector and appended after the loop, so they don't enter
  // the sums and the references into `out.order` stay valid.
  const size_t rowsBefore = out.order.size();
  std::vector<OrderRow> closing;
  for (size_t i = 0; i < rowsBefore; ++i) {
    OrderRow& b = out.order[i];
    // Takes rows with a blank account and no name yet. The inner loop names this row and the later
    // ones of its account, so an account with both a debit and a credit balance row gets one
    // closing row.
    if (!(b.nd.isEmpty() || b.nk.isEmpty()) || !b.pri.isEmpty()) continue;
    const QString own = (b.nd + b.nk).trimmed();
    // The other balance rows of this account are labelled; this one speaks for them.
    for (size_t j = i; j < rowsBefore; ++j) {
      OrderRow& o2 = out.order[j];
      if ((o2.nd.isEmpty() || o2.nk.isEmpty()) && o2.pri.isEmpty() && (o2.nd + o2.nk).trimmed() == own) o2.pri = opened;
    }
    QString account = own;
    // A group account stands for the accounts under it: 120551000 becomes 120551 and matches any
    // account beginning so.
    if (chars(account, 7, 3) == u"000") account = account.left(6);
    Decimal run = b.sumst + b.sumst_;
    for (size_t j = 0; j < rowsBefore; ++j) {
      if (j == i) continue;
      const OrderRow& r = out.order[j];
      const Decimal v = r.sumst + r.sumst_;
      // A balance is signed whichever column shows it: a credit balance lowers the account.
      if (r.org.trimmed().isEmpty()) {
        // Covers the account's balance row on the other side and, for a group, the balances of the
        // accounts under it.
        if (!account.isEmpty() && (r.nd + r.nk).trimmed().startsWith(account)) run += v;
        continue;
      }
      // Debits raise and credits lower the balance; a posting with both sides inside the account
      // changes nothing. Example for 120551000 opening at 100: a debit of 40 from 121002151 and a
      // credit of 30 to it close at 110, while 120551560 / 120551660 of any amount leaves it
      // there.
      if (r.nd.startsWith(account) && !r.nk.contains(account)) run += v;
      else if (r.nk.startsWith(account) && !r.nd.contains(account)) run -= v;
    }
    OrderRow c;
    // The closing row keeps the column and codes of the opening row even when the balance has
    // changed sign; the sign of the amount tells.
    c.nd = b.nd;
    c.nk = b.nk;
    c.bkd = b.bkd;
    c.bkk = b.bkk;
    c.pri = closed;
    // With `check2` a zero balance goes to `sumst_` along with the negative ones.
    if (!o.check2 || run.sign() > 0) c.sumst = run;
    else c.sumst_ = run;
    closing.push_back(std::move(c));
  }
  for (OrderRow& c : closing) out.order.push_back(std::move(c));
  out.detail = std::move(detail);
  return out;
}

void writeResult(const Scope& s, const Result& r) {
  // The scheme is built again from the year, since the result doesn't carry it; it must be the
  // same chart that `compute` used, so `s` has to be the same scope.
  writeScheme(s.station, scheme(chartFrom2011(s.grgod)));
  const int acc = 26;
  books::stmt::writeWork(workTable(s, QStringLiteral("q05")),
                         {DbfField::C("org", 3), DbfField::C("nd", acc), DbfField::C("nk", acc), DbfField::C("bkd", 30),
                          DbfField::C("bkk", 30), DbfField::N("sumst", 18, 2), DbfField::D("dv"), DbfField::C("dkd", 20),
                          DbfField::C("dkd1", 20)},
                         r.detail.size(), [&](size_t i, DbfRecord& t) {
                           // Detail rows keep full codes and single postings, in the sorted order;
                           // the options for grouping don't affect this table.
                           const DetailRow& x = r.detail[i];
                           t.set(0, Value(x.org));
                           t.set(1, Value(x.nd));
                           t.set(2, Value(x.nk));
                           t.set(3, Value(x.bkd));
                           t.set(4, Value(x.bkk));
                           t.set(5, Value(x.sumst));
                           // An opening balance has no date, so its field is left unset.
                           if (x.dv.isValid()) t.set(6, Value(x.dv));
                           t.set(7, Value(x.dkd));
                           t.set(8, Value(x.dkd1));
                         });
  books::stmt::writeWork(workTable(s, QStringLiteral("q50")),
                         {DbfField::C("org", 3), DbfField::C("nd", acc), DbfField::C("nk", acc), DbfField::C("bkd", 30),
                          DbfField::C("bkk", 30), DbfField::C("grbs", 3), DbfField::C("grbs1", 3), DbfField::N("sumst", 18, 2),
                          DbfField::N("sumst_", 18, 2), DbfField::C("ns", 4), DbfField::C("pri", 254)},
                         r.order.size(), [&](size_t i, DbfRecord& t) {
                           // The order rows go out as they stand, with the closing balances last;
                           // the field numbers follow the list above.
                           const OrderRow& x = r.order[i];
                           t.set(0, Value(x.org));
                           t.set(1, Value(x.nd));
                           t.set(2, Value(x.nk));
                           t.set(3, Value(x.bkd));
                           t.set(4, Value(x.bkk));
                           t.set(5, Value(x.grbs));
                           t.set(6, Value(x.grbs1));
                           t.set(7, Value(x.sumst));
                           t.set(8, Value(x.sumst_));
                           t.set(9, Value(x.ns));
                           t.set(10, Value(x.pri));
                         });
}

}  // namespace orve::docreports::fmbt
