/*
 * Computes the memorial order or the report on sanctioning of expenses, stores it in a work table
 * and shows it read-only. For the order, selection() condenses the postings into summed entries
 * and openings() reads the opening balances; compute() combines both into lines, bank balances,
 * unidentified receipts and account groups. sanction() makes its own pass over the postings.
 * click() chooses between the two by section5, and each run first erases the station's work
 * tables, then computes and writes q17 or q18, and only then opens the browse.
 */
#include "docreports/memord.h"

#include <QDir>
#include <QFile>
#include <map>
#include <set>
#include <tuple>

#include "books/ledger/tablerows.h"
#include "books/ledger/vedost.h"
#include "docreports/rawrows.h"
#include "docreports/statbrowse.h"
#include "platform/core/paths.h"
#include "platform/dbf/rawscan.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/state.h"

namespace orve::docreports::memord {

namespace {

using books::stmt::Organisations;

// One side's code of a posting: a revenue code, else (no expense section) a source code, else
// the expense code of administrator, section, target item and kind of expense.
QString sideCode(const Scope& s, const Posting& p, bool credit) {
  const char* rasdd = credit ? "rasdd1" : "rasdd";
  const char* ist = credit ? "ist1" : "ist";
  const char* rasdr = credit ? "rasdr1" : "rasdr";
  // Three characters, padded or cut, so the parts after it keep their positions; "000" when
  // administrators are not told apart.
  auto adm = [&](const QString& a) { return s.asvadm ? a.leftJustified(3, QLatin1Char(' '), true) : QStringLiteral("000"); };
  const QString rev = p.text(rasdd);
  // The leading digit is the kind: 1 revenue, 2 expense, 3 source. The code 18210102010011000110
  // becomes "1 182 10102010011000", without its last three characters.
  if (!rev.trimmed().isEmpty()) return QStringLiteral("1 ") + adm(rev.left(3)) + QLatin1Char(' ') + chars(rev, 4, 14);
  const QString section = p.text(rasdr);
  if (section.trimmed().isEmpty()) {
    const QString src = p.text(ist);
    return QStringLiteral("3 ") + adm(src.left(3)) + QLatin1Char(' ') + chars(src, 4, 14);
  }
  QString cst = p.text(credit ? "cst1" : "cst").trimmed();
  // An empty target item is filled with kolscst zeros and an empty kind of expense with "000", so
  // postings with blank fields and postings with zeros fall on one code.
  if (cst.isEmpty()) cst = QString(s.kolscst, QLatin1Char('0'));
  QString cstv = p.text(credit ? "cstv1" : "cstv").trimmed();
  if (cstv.isEmpty()) cstv = QStringLiteral("000");
  return QStringLiteral("2 ") + adm(p.text(credit ? "rk1" : "rk")) + QLatin1Char(' ') +
         section.left(4).leftJustified(4, QLatin1Char(' ')) + cst.left(s.kolscst).leftJustified(s.kolscst, QLatin1Char(' ')) +
         cstv.left(3).leftJustified(3, QLatin1Char(' '));
}

// Accounts are compared in this form throughout, so blanks inside a stored account do not split a
// line.
QString account14(const QString& a) { return noBlanks(a).left(14); }

// The names of the correspondences of tsp4 by accounts and kinds.
QHash<QString, QString> correspondences(const Scope& s) {
  QHash<QString, QString> out;
  tablerows::eachRow(tablerows::tableIn(s.folder, "tsp4.dbf"), [&](const DbfTable& t, const DbfRecord& r) {
    const QString k = noBlanks(tablerows::field(t, r, "nd")) + u'|' + tablerows::field(t, r, "prd").trimmed() + u'|' +
                      noBlanks(tablerows::field(t, r, "nk")) + u'|' + tablerows::field(t, r, "prk").trimmed();
    // Of several records with the same key the first one gives the name.
    if (!out.contains(k)) out.insert(k, tablerows::field(t, r, "im").trimmed());
  });
  return out;
}
// Has to build the key exactly as correspondences() does. It strips only the kinds, so the
// accounts must come in without blanks, as account14() returns them.
QString corrKey(const QString& nd, const QString& prd, const QString& nk, const QString& prk) {
  return nd + u'|' + prd.trimmed() + u'|' + nk + u'|' + prk.trimmed();
}

struct BankRow {
  QString im;
  Decimal ost_nv;
};
// bchet: account + "|" + bank → name and opening balance of unidentified receipts.
std::map<QString, BankRow> bankAccounts(const Scope& s) {
  std::map<QString, BankRow> out;
  tablerows::eachRow(tablerows::tableIn(s.folder, "bchet.dbf"), [&](const DbfTable& t, const DbfRecord& r) {
    const QString k = tablerows::field(t, r, "chet").trimmed() + u'|' + tablerows::field(t, r, "nomb").trimmed();
    // The first record of an account and bank wins; later duplicates change neither the name nor
    // the balance.
    if (!out.count(k)) out[k] = {tablerows::field(t, r, "im"), tablerows::amount(t, r, "ost_nv")};
  });
  return out;
}

// A bank and account: the key of balances.
struct Place {
  QString nbank, chet;
  // Bank first, then account: this is also the order in which the balance rows are written.
  bool operator<(const Place& o) const { return std::tie(nbank, chet) < std::tie(o.nbank, o.chet); }
};

// One record of the opening balance file that passed the filters of openings(). Several may share
// a place, so readers add them up.
struct Opening {
  Place place;
  QString account;  // ndnk without blanks
  Decimal ost0;
};

// One posting of the order's selection.
struct Sel {
  QString nd, nk, prd, prk;
  Place place;
  // The side codes from sideCode(), whose first character is the kind digit.
  QString dcode, kcode;
  // For a chosen date, the sum of that date and the sum up to and including it; without a date
  // both hold the sum of the months up to grmes.
  Decimal day, year;
  // Set by the increase rule on the debit account and the decrease rule on the credit account.
  // Both can be true, and the posting then cancels out in the balance of its place.
  bool cashIn = false, cashOut = false;
  bool unidentified = false;  // its codes contain the text of unidentified receipts
};

// Looser than cashAccount(): characters 7 to 9 are not compared, because an opening balance is
// tested here and not a movement.
bool groupRule(const QString& account, const QString& inc) {
  // Characters 2 to 4 equal the increase account's, and its fifth-character rule.
  const QString a = noBlanks(account), r = noBlanks(inc);
  // An empty rule accepts every account.
  if (r.isEmpty()) return true;
  if (chars(a, 2, 3) != chars(r, 2, 3)) return false;
  // "0" or nothing in the fifth place of the rule matches any digit. The rule 020110510 takes
  // 120111000 but not 120121000, while 020100510 takes both.
  const QString f = chars(r, 5, 1);
  return f.isEmpty() || f == u"0" || chars(a, 5, 1) == f;
}

std::vector<Opening> openings(const Scope& s, const Organisations& orgs) {
  std::vector<Opening> out;
  const bool chief = s.vidbud == u"2";
  const QString inc = noBlanks(s.ch510);
  tablerows::eachRow(balanceFile(s), [&](const DbfTable& t, const DbfRecord& r) {
    const QString vo = tablerows::field(t, r, "vo").trimmed();
    const QString ndnk = tablerows::field(t, r, "ndnk");
    // Total rows kept in the same file are passed over, otherwise their amounts would be counted a
    // second time.
    if (vo == u"9" || ndnk.contains(QStringLiteral("Итого")) || tablerows::field(t, r, "bk").contains(QStringLiteral("Всего")))
      return;
    // For vidbud "2" the place is read from nomb and nrs, in other cases from nbank and chet.
    const QString bank = (chief ? tablerows::field(t, r, "nomb") : tablerows::field(t, r, "nbank")).trimmed();
    const QString chet = (chief ? tablerows::field(t, r, "nrs") : tablerows::field(t, r, "chet")).trimmed();
    // A balance without a bank cannot be assigned to a place and is left out.
    if (bank.isEmpty()) return;
    if (s.bankChosen() && bank != s.rnbank.trimmed()) return;
    if (s.accountChosen() && chet != s.rchet.trimmed()) return;
    if (!ofKind(s, ndnk)) return;
    if (chief && !orgs.counted(tablerows::field(t, r, "nrs"), tablerows::field(t, r, "nomb"))) return;
    if (!groupRule(ndnk, inc)) return;
    out.push_back({{bank, chet}, noBlanks(ndnk), tablerows::amount(t, r, "ost0")});
  });
  return out;
}

// An empty search text marks nothing. The "*" between the two codes keeps a text without that sign
// from matching across the end of one and the start of the other.
bool unidentifiedPosting(const Scope& s, const Posting& p) {
  return !s.unidentified.isEmpty() && (p.text("rasdd1") + u'*' + p.text("rasdd")).contains(s.unidentified);
}

// The postings of the order's selection, those alike in every respect the order looks at summed
// into one, in the order of the first of each: one pass over the bytes of td01, what the order
// reads of the accounts, the counterparty, the test of unidentified receipts and each side's
// code worked out once per distinct bytes of their fields.
std::vector<Sel> selection(const Scope& s, const Organisations& orgs) {
  std::vector<Sel> out;
  auto t = storedPostings(s);
  // Without a postings table the selection is empty, and the order is built from opening balances
  // alone.
  if (!t) return out;
  Reader reader(*t);
  const FieldCache& fields = reader.fields();
  const QString inc = noBlanks(s.ch510), dec = noBlanks(s.ch610);
  // The accounts and the place of a posting; -1: left out.
  struct Accounts {
    int32_t id = -1;
  };
  // Entries of this vector are templates: a new result row copies one and then adds its codes and
  // the unidentified mark.
  std::vector<Sel> kinds;  // a posting's accounts, kinds and place, without sums or codes
  QHash<QString, int32_t> kindIds;
  // The result is remembered per bytes of the listed fields. A function passed to of() may
  // therefore depend only on those fields and on values fixed for the whole pass; reading another
  // field means adding it to the list.
  Decoded<Accounts> accounts(slicesOf(*t, {"chet", "nbank", "nd", "nk", "prd", "prk"}));
  Decoded<uint8_t> counted(slicesOf(*t, {"nrs", "nomb"}));
  Decoded<int8_t> unidentified(slicesOf(*t, {"rasdd1", "rasdd"}));  // 1 unidentified, 0 not, -1 left out
  std::vector<QString> codes;
  // Gives each distinct code text a number, which is its index in codes, so equal codes can be
  // compared as numbers.
  Texts codeIds(codes);
  // The two lists mirror each other, debit then credit, and cover what sideCode() reads for that
  // side.
  Decoded<uint32_t> code[2] = {Decoded<uint32_t>(slicesOf(*t, {"rasdd", "ist", "rasdr", "cst", "cstv", "rk"})),
                               Decoded<uint32_t>(slicesOf(*t, {"rasdd1", "ist1", "rasdr1", "cst1", "cstv1", "rk1"}))};
  raw::KeyIds alike;
  // Runs parallel to out: entry i of one belongs to entry i of the other, so both must grow
  // together.
  std::vector<std::pair<raw::Sum, raw::Sum>> sums;  // day, year of each of `out`
  const int fdv = fields.index("dv"), fsum = fields.index("sumst");
  // Amounts are added as whole units of the field's last decimal and converted once at the end;
  // with two decimals, 1250 units become 12.50.
  const int scale = fsum < 0 ? 0 : t->field(fsum).decimals;
  // Zero when no date is chosen, which the period test below relies on.
  const int day = raw::dateKey(s.rdv);
  uint32_t n = 0;
  t->scanBytes([&](const RecordBytes& r) {
    if (++n % 20000 == 0) computationStep();
    if (r.deleted()) return true;
    reader.next();
    // A rejected combination is remembered as -1 too, so its later postings are dropped without
    // decoding the fields again.
    const Accounts& a = accounts.of(r, [&] {
      const Posting p = reader.of(r);
      Accounts x;
      if (!ofChosenAccount(s, p)) return x;
      const QString ndRaw = p.text("nd");
      if (s.section5 == 2 && !ofSection5(2, noBlanks(ndRaw))) return x;
      if (!ofKind(s, ndRaw)) return x;
      Sel k;
      k.nd = account14(ndRaw);
      k.nk = account14(p.text("nk"));
      k.cashIn = cashAccount(k.nd, inc);
      k.cashOut = cashAccount(k.nk, dec);
      // A posting that touches neither a cash receipt nor a cash disposal account does not belong
      // in the order.
      if (!k.cashIn && !k.cashOut) return x;
      k.prd = p.text("prd").trimmed();
      k.prk = p.text("prk").trimmed();
      k.place = {p.text("nbank").trimmed(), p.text("chet").trimmed()};
      // Bytes that read alike (blanks apart) are one kind, as the order compares the texts.
      const QString text = k.nd + u'|' + k.nk + u'|' + k.prd + u'|' + k.prk + u'|' + k.place.nbank + u'|' + k.place.chet;
      const auto known = kindIds.constFind(text);
      // Different bytes with the same text reuse the number given before; otherwise blanks in a
      // field would split one line into two entries.
      if (known != kindIds.constEnd()) {
        x.id = *known;
        return x;
      }
      x.id = int32_t(kinds.size());
      kindIds.insert(text, x.id);
      kinds.push_back(std::move(k));
      return x;
    });
    if (a.id < 0) return true;
    const int8_t unid = unidentified.of(r, [&] {
      const bool u = unidentifiedPosting(s, reader.of(r));
      // Unidentified receipts are left out altogether unless nevpos is set.
      return int8_t(u && !s.nevpos ? -1 : u);
    });
    if (unid < 0) return true;
    if (!counted.of(r, [&] {
          const Posting p = reader.of(r);
          return uint8_t(orgs.counted(p.text("nrs"), p.text("nomb")) != nullptr);
        }))
      return true;
    const int dv = fdv < 0 ? 0 : raw::dateKey(r, fdv);
    raw::Sum inDay = 0, inYear = 0;
    const raw::Sum amount = fsum < 0 ? 0 : raw::units(r, fsum);
    if (day) {
      if (dv == day) inDay = amount;
      // A posting without a date has the key 0 and falls outside the period.
      if (dv && dv <= day) inYear = amount;
    } else if (dv && dv / 100 % 100 <= s.grmes) {
      inDay = inYear = amount;
    }
    // Leaves out postings beyond the period and those of zero amount before the costlier work on
    // their codes.
    if (inDay == 0 && inYear == 0) return true;
    // The lowest bit holds the unidentified mark and the rest the account number: number 5 with
    // the mark set gives 11. The two remaining places take the code numbers of the sides.
    uint32_t key[3] = {uint32_t(a.id) << 1 | uint32_t(unid), 0, 0};
    for (int side = 0; side < 2; ++side)
      key[side + 1] = code[side].of(r, [&] { return codeIds.id(sideCode(s, reader.of(r), side == 1)); });
    bool fresh = false;
    // The key is compared as raw bytes, which works because three 32-bit numbers in an array have
    // no gaps between them.
    const uint32_t id = alike.id(std::string_view(reinterpret_cast<const char*>(key), sizeof key), &fresh);
    // Numbers are used as indexes into sums, so a new one must add exactly one entry to out and
    // one to sums.
    if (fresh) {
      Sel x = kinds[size_t(a.id)];
      x.dcode = codes[key[1]];
      x.kcode = codes[key[2]];
      x.unidentified = unid == 1;
      out.push_back(std::move(x));
      sums.emplace_back(0, 0);
    }
    sums[id].first += inDay;
    sums[id].second += inYear;
    return true;
  });
  for (size_t i = 0; i < out.size(); ++i) {
    out[i].day = Decimal::fromRaw(sums[i].first, scale);
    out[i].year = Decimal::fromRaw(sums[i].second, scale);
  }
  return out;
}

// The account without its last three digits. With a rule beginning with "0" the first digit is set
// to "0", which merges accounts that differ only there: 120111510 becomes 020111000.
QString label9(const QString& account, const QString& inc) {
  const QString first = inc.startsWith(QLatin1Char('0')) ? QStringLiteral("0") : account.left(1);
  return first + chars(account, 2, 5) + QStringLiteral("000");
}

}  // namespace

bool cashAccount(const QString& account, const QString& rule) {
  const QString r = noBlanks(rule);
  if (r.isEmpty()) return true;
  const QString a = noBlanks(account);
  // Characters 7 to 9 tell receipts from disposals. The rule 020100510 takes 120111510 but not
  // 120111610.
  if (chars(a, 7, 3) != chars(r, 7, 3) || chars(a, 2, 3) != chars(r, 2, 3)) return false;
  const QString f = chars(r, 5, 1);
  return f == u"0" || f.isEmpty() || chars(a, 5, 1) == f;
}

QString balanceFile(const Scope& s) {
  const bool chief = s.vidbud == u"2";
  const QString ispol = QDir(s.folder).filePath(QStringLiteral("ispol"));
  QDir().mkpath(ispol);
  const QString name = chief ? QStringLiteral("ved00.dbf") : QStringLiteral("kg00.dbf");
  const QString path = paths::resolveIn(ispol, name);
  // A missing file is created empty, so callers can read it without a case of their own; opening
  // balances then count as zero.
  if (!QFile::exists(path)) {
    const std::vector<DbfField> fields =
        chief ? ledger::vedLayout()
              : std::vector<DbfField>{DbfField::C("vo", 1),       DbfField::C("ved", 3),      DbfField::C("bk", 30),
                                      DbfField::C("ndnk", 14),    DbfField::N("ost0", 16, 2), DbfField::N("ost1", 16, 2),
                                      DbfField::C("chet", 20),    DbfField::C("nbank", 3)};
    // Created aside and renamed into place, so another workstation never opens half a file.
    const QString aside = path + QStringLiteral(".new");
    // Removes a leftover of an interrupted run before the new file is created under that name.
    QFile::remove(aside);
    DbfTable::create(aside, fields);
    // Tested again because another workstation may have put its file there meanwhile; that one is
    // kept and the copy made here is deleted.
    if (!QFile::exists(path)) QFile::rename(aside, path);
    QFile::remove(aside);
  }
  return path;
}

std::vector<Row> compute(const Scope& s) {
  const Organisations orgs = Organisations::read(s.folder);
  const std::vector<Sel> sel = selection(s, orgs);
  const std::vector<Opening> open = openings(s, orgs);
  const QHash<QString, QString> corr = correspondences(s);
  const bool c26 = s.ch26 == 1;
  // Lines are split by bank when an account or bank is chosen or in the 26-digit variant;
  // otherwise the bank stays blank and they merge.
  const bool byBank = s.accountChosen() || s.bankChosen() || c26;
  std::vector<Row> out;
  // Lines: the postings of the day summed by correspondence.
  struct LineKey {
    QString vo, nd, nk, bank, prd, prk, dcode, kcode;
    bool operator<(const LineKey& o) const { return std::tie(vo, nd, nk, bank, prd, prk, dcode, kcode) < std::tie(o.vo, o.nd, o.nk, o.bank, o.prd, o.prk, o.dcode, o.kcode); }
  };
  std::map<LineKey, Decimal> lines;
  for (const Sel& x : sel) {
    // Entries that have only a year sum matter for the balances, not for the lines.
    if (x.day.isZero()) continue;
    LineKey k;
    k.prd = x.prd;
    k.prk = x.prk;
    k.bank = byBank ? x.place.nbank : QString();
    if (c26) {
      // The code goes in front of the account, so lines sort by kind and code first. The kind
      // digit and its blank are cut off again when the browse shows the column.
      k.nd = x.dcode + QStringLiteral("   ") + x.nd;
      k.nk = x.kcode + QStringLiteral("   ") + x.nk;
      k.dcode = x.nd;  // the accounts, for the name
      k.kcode = x.nk;
    } else {
      // The smaller kind digit of the two sides: a debit code of kind 3 and a credit code of kind
      // 1 give "1".
      k.vo = std::min(x.dcode.left(1), x.kcode.left(1));
      k.nd = x.nd;
      k.nk = x.nk;
    }
    lines[k] += x.day;
  }
  Decimal total;
  for (const auto& [k, sum] : lines) {
    Row r;
    r.vo = k.vo;
    r.nd = k.nd;
    r.nk = k.nk;
    r.nbank = k.bank;
    r.dsum = sum;
    // Names are found by account, and in the 26-digit variant nd and nk hold the code as well, so
    // the plain accounts come from the other two key fields.
    const QString nd = c26 ? k.dcode : k.nd, nk = c26 ? k.kcode : k.nk;
    r.im = corr.value(corrKey(nd, k.prd, nk, k.prk));
    total += sum;
    out.push_back(std::move(r));
  }
  // The map orders by vo, nd, nk, bank (the kinds of the correspondence only break ties).
  {
    // Written even when the day has no lines, with a zero sum.
    Row t;
    t.im = QString::fromUtf8(kTotal);
    t.dsum = total;
    out.push_back(t);
  }
  // For vidbud "2" the order ends with the total and has no balance rows.
  if (s.vidbud == u"2") return out;

  // Balances of the bank accounts.
  const auto banks = bankAccounts(s);
  auto bankName = [&](const Place& p) {
    const auto it = banks.find(p.chet + u'|' + p.nbank);
    // An unknown account gives 15 blanks, the width of the bank name field.
    return it == banks.end() ? QString(15, QLatin1Char(' ')) : it->second.im.left(15).leftJustified(15, QLatin1Char(' '));
  };
  std::map<Place, Decimal> balance;
  for (const Opening& o : open) balance[o.place] += o.ost0;
  for (const Sel& x : sel) {
    // Opening balance plus receipts less disposals since the start of the year: 1000 + 300 - 450 =
    // 850. A place with postings but no opening balance starts from zero.
    if (x.cashIn) balance[x.place] += x.year;
    if (x.cashOut) balance[x.place] -= x.year;
  }
  Decimal all;
  for (const auto& [p, sum] : balance) {
    Row r;
    r.im = QString::fromUtf8(kBankBalance);
    r.nbank = p.nbank;
    r.chet = p.chet;
    r.imba = bankName(p);
    r.dsum = sum;
    all += sum;
    out.push_back(std::move(r));
  }
  // The sum over all places is written only when no account or bank is chosen.
  if (!s.accountChosen() && !s.bankChosen()) {
    Row r;
    r.im = QString::fromUtf8(kAccountBalance);
    r.dsum = all;
    out.push_back(r);
  }

  // Unidentified receipts of the chosen account.
  const bool split = s.accountChosen() && !s.unidentified.isEmpty() && s.nevpos;
  Decimal ostNv, unidIn, unidOut;
  // Splits the chosen account's balance into unidentified receipts and the part that can be
  // distributed.
  if (split) {
    const auto it = banks.find(s.rchet.trimmed() + u'|' + s.rnbank.trimmed());
    if (it != banks.end()) ostNv = it->second.ost_nv;
    std::map<Place, std::pair<Decimal, Decimal>> unid, rest;  // receipts, clearings / disposals
    bool anyUnid = false;
    for (const Sel& x : sel) {
      auto& m = x.unidentified ? unid : rest;
      if (x.unidentified) anyUnid = true;
      if (x.cashIn) m[x.place].first += x.year;
      if (x.cashOut) m[x.place].second += x.year;
    }
    // With no unidentified postings and no opening amount of them there is nothing to split, and
    // both kinds of row are omitted.
    if (anyUnid || !ostNv.isZero()) {
      Place chosen{s.rnbank.trimmed(), s.rchet.trimmed()};
      // Opening amount plus receipts less clearings: 100 + 50 - 0 = 150.
      Decimal v = ostNv;
      for (const auto& [p, io] : unid) {
        v += io.first - io.second;
        unidIn += io.first;
        unidOut += io.second;
      }
      Row r;
      r.im = QString::fromUtf8(kUnidentified);
      r.nbank = chosen.nbank;
      r.chet = chosen.chet;
      r.imba = bankName(chosen);
      r.dsum = v;
      out.push_back(r);
      for (const auto& [p, io] : rest) {
        Decimal d;
        for (const Opening& o : open)
          if (o.place.nbank == p.nbank) d += o.ost0;
        // The unidentified opening amount is taken out because the row above already has it. With
        // an opening balance of 1000, of which 100 unidentified, and other movements of 300 in and
        // 450 out, this gives 750; with the 150 above it makes up the account's 900.
        d = d - ostNv + io.first - io.second;
        Row q;
        q.im = QString::fromUtf8(kToDistribute);
        q.nbank = p.nbank;
        q.chet = p.chet;
        q.imba = bankName(p);
        q.dsum = d;
        out.push_back(q);
      }
    }
  }

  // Account groups, when the increase account's sixth character is "0".
  const QString inc = noBlanks(s.ch510);
  // A sixth digit of "0" in the rule means it does not single out one group, so the balance is
  // broken down by label9().
  if (chars(inc, 6, 1) == u"0") {
    std::map<QString, Decimal> groups;
    for (const Opening& o : open)
      if (chars(o.account, 2, 3) == chars(inc, 2, 3)) groups[label9(o.account, inc)] += o.ost0;
    // Signs are reversed, receipts negative and clearings positive, so that adding this to a
    // group's balance removes the unidentified part.
    std::map<QString, Decimal> unidGroups;
    for (const Sel& x : sel) {
      // The movement is recognised by characters 7 to 9 of the account, not by cashIn and cashOut,
      // which follow the full rules.
      if (chars(x.nd, 7, 3) == u"510") {
        groups[label9(x.nd, inc)] += x.year;
        if (x.unidentified) unidGroups[label9(x.nd, inc)] -= x.year;
      }
      if (chars(x.nk, 7, 3) == u"610") {
        groups[label9(x.nk, inc)] -= x.year;
        if (x.unidentified) unidGroups[label9(x.nk, inc)] += x.year;
      }
    }
    for (const auto& [label, sum] : groups) {
      Row r;
      r.im = QStringLiteral("   - Остаток по счету ") + label;
      r.dsum = sum;
      out.push_back(r);
    }
    if (split) {
      bool first = true;
      for (const auto& [label, sum] : groups) {
        Row r;
        r.im = QStringLiteral("   - Ост. по счету ") + label + QStringLiteral(" к распределению");
        // The opening amount of unidentified receipts is not known per group, so it is taken off
        // once, from the group with the lowest label. A first group of 1000 with unidentified
        // receipts of 50 and an opening amount of 100 shows 850.
        r.dsum = sum + unidGroups[label] - (first ? ostNv : Decimal());
        first = false;
        out.push_back(r);
      }
    }
  }
  return out;
}

std::vector<SanctionRow> sanction(const Scope& s) {
  const Organisations orgs = Organisations::read(s.folder);
  const QHash<QString, QString> corr = correspondences(s);
  const bool c26 = s.ch26 == 1;
  // The period leads the key, so the lines of one period stand together, as the subtotals below
  // require.
  struct Key {
    QString period, nd, nk, prd, prk, dcode, kcode;
    bool operator<(const Key& o) const { return std::tie(period, nd, nk, prd, prk, dcode, kcode) < std::tie(o.period, o.nd, o.nk, o.prd, o.prk, o.dcode, o.kcode); }
  };
  struct Sums {
    Decimal d, m, g;
  };
  std::map<Key, Sums> lines;
  // Differs from sideCode() in having no kind digit and in keeping the administrator whatever
  // asvadm says.
  auto code = [&](const Posting& p, bool credit) {
    const QString rev = p.text(credit ? "rasdd1" : "rasdd");
    if (!rev.trimmed().isEmpty()) return rev.left(17);
    if (p.text(credit ? "rasdr1" : "rasdr").trimmed().isEmpty()) return p.text(credit ? "ist1" : "ist").left(17);
    return p.text(credit ? "rk1" : "rk").left(3) + p.text(credit ? "rasdr1" : "rasdr").left(4).leftJustified(4, QLatin1Char(' ')) +
           p.text(credit ? "cst1" : "cst").left(s.kolscst).leftJustified(s.kolscst, QLatin1Char(' ')) +
           p.text(credit ? "cstv1" : "cstv").left(3).leftJustified(3, QLatin1Char(' '));
  };
  int n = 0;
  eachPosting(s, [&](const Posting& p) {
    if (++n % 20000 == 0) computationStep();
    if (!ofChosenAccount(s, p)) return;
    const QString nd = account14(p.text("nd"));
    // Only postings whose debit account has "5" as its second character belong in this report.
    if (chars(nd, 2, 1) != u"5") return;
    if (!orgs.counted(p.text("nrs"), p.text("nomb"))) return;
    const QDate dv = p.date("dv");
    if (!dv.isValid()) return;
    const Decimal a = p.number("sumst");
    Sums v;
    if (s.rdv.isValid()) {
      // The three tests are independent. For 15 March a posting of 10 March enters the month and
      // the year but not the day; without a date the day column stays zero.
      if (dv == s.rdv) v.d = a;
      if (dv.month() == s.rdv.month() && dv <= s.rdv) v.m = a;
      if (dv <= s.rdv) v.g = a;
    } else {
      if (dv.month() == s.grmes) v.m = a;
      if (dv.month() <= s.grmes) v.g = a;
    }
    if (v.d.isZero() && v.m.isZero() && v.g.isZero()) return;
    Key k{chars(nd, 5, 1), nd, account14(p.text("nk")), p.text("prd").trimmed(), p.text("prk").trimmed(),
          c26 ? code(p, false) : QString(), c26 ? code(p, true) : QString()};
    Sums& t = lines[k];
    t.d += v.d;
    t.m += v.m;
    t.g += v.g;
  });
  std::vector<SanctionRow> out;
  // A subtotal joins accounts with the same six leading characters, within one period.
  struct GroupKey {
    QString period, nd, nk;
    bool operator<(const GroupKey& o) const { return std::tie(period, nd, nk) < std::tie(o.period, o.nd, o.nk); }
  };
  std::map<GroupKey, Sums> sub;
  std::map<std::pair<QString, QString>, Sums> totals;
  QString period;
  // Writes the subtotals of one period. It must run when that period's lines are finished, since
  // it reads the sums gathered so far.
  auto flushPeriod = [&](const QString& p) {
    for (const auto& [g, v] : sub) {
      if (g.period != p) continue;
      // Period "1" is the working year, "2" the next, any other value the one after. With grgod
      // 2024 these are 2024, 2025 and 2026.
      const int year = s.grgod + (p == u"1" ? 0 : p == u"2" ? 1 : 2);
      out.push_back({QStringLiteral("итого ") + g.nd.left(6) + QStringLiteral("000"), QStringLiteral("итого ") + g.nk.left(6) + QStringLiteral("000"),
                     v.d, v.m, v.g, QStringLiteral(" За ") + QString::number(year), p});
    }
  };
  bool first = true;
  for (const auto& [k, v] : lines) {
    // Lines whose postings cancelled out in all three columns are not shown and do not trigger a
    // subtotal.
    if (v.d.isZero() && v.m.isZero() && v.g.isZero()) continue;
    if (!first && k.period != period) flushPeriod(period);
    first = false;
    period = k.period;
    SanctionRow r;
    r.nd = c26 ? (k.dcode + QLatin1Char(' ') + k.nd).trimmed() : k.nd;
    r.nk = c26 ? (k.kcode + QLatin1Char(' ') + k.nk).trimmed() : k.nk;
    r.dsum = v.d;
    r.msum = v.m;
    r.gsum = v.g;
    r.im = corr.value(corrKey(k.nd, k.prd, k.nk, k.prk));
    r.period = k.period;
    out.push_back(r);
    Sums& g = sub[{k.period, k.nd.left(6), k.nk.left(6)}];
    g.d += v.d;
    g.m += v.m;
    g.g += v.g;
    // The fifth character, the period, is replaced by "0", so the periods meet in one total:
    // accounts beginning 150113 and 150123 both count under 150103.
    Sums& t = totals[{chars(k.nd, 1, 4) + u'0' + chars(k.nd, 6, 1), chars(k.nk, 1, 4) + u'0' + chars(k.nk, 6, 1)}];
    t.d += v.d;
    t.m += v.m;
    t.g += v.g;
  }
  // The last period has no following line to trigger its subtotals; with no lines written there is
  // nothing to flush.
  if (!first) flushPeriod(period);
  for (const auto& [k, v] : totals)
    out.push_back({QStringLiteral("всего ") + k.first + QStringLiteral("000"), QStringLiteral("всего ") + k.second + QStringLiteral("000"), v.d,
                   v.m, v.g, QStringLiteral(" По бюджету "), QString()});
  return out;
}

QString title(const Scope& s) {
  const QString head = s.rdv.isValid()
                           ? QStringLiteral("Мемориальный ордер № ") + s.rnord + QStringLiteral("    за ") + dateText(s.rdv)
                           : QStringLiteral("Мемориальный ордер за период с начала года по ") + s.grmon + QStringLiteral(" месяц");
  return head + accountTitle(s);
}

QString sanctionTitle(const Scope& s) {
  const QString head = QStringLiteral("Санкционирование расходов бюджета за период") +
                       (s.rdv.isValid() ? QStringLiteral(" с 01.01 по ") + dateText(s.rdv)
                                        : QStringLiteral(" с начала года по ") + s.grmon + QStringLiteral(" месяц"));
  return head + accountTitle(s);
}

// Has to run before the new table is written, because q17 and q18 are among the names removed.
void eraseWorkTables(const Scope& s) {
  for (int n = 0; n <= 50; ++n) {
    const QString base = QStringLiteral("q%1").arg(n, 2, 10, QLatin1Char('0'));
    // Closed before the files are removed, so the session does not hold a table that is being
    // deleted.
    shell::WorkAreas::session().close(base);
    for (const char* ext : {".dbf", ".fpt", ".otx", ".olg"}) {
      const QString path = QDir(s.station).filePath(base + QString::fromLatin1(ext));
      if (QFile::exists(path)) QFile::remove(path);
    }
  }
}

// Values are set by position, so the calls must follow the order of the field list; moving a field
// means renumbering them.
QString writeOrder(const Scope& s, const std::vector<Row>& rows) {
  const QString path = QDir(s.station).filePath(QStringLiteral("q17.dbf"));
  books::stmt::writeWork(path,
                         {DbfField::C("vo", 1), DbfField::C("nd", 45), DbfField::C("nk", 45), DbfField::C("nbank", 3),
                          DbfField::C("imba", 15), DbfField::C("chet", 20), DbfField::N("dsum", 18, 2), DbfField::C("im", 150)},
                         rows.size(), [&](size_t i, DbfRecord& r) {
                           const Row& x = rows[i];
                           r.set(0, Value(x.vo));
                           r.set(1, Value(x.nd));
                           r.set(2, Value(x.nk));
                           r.set(3, Value(x.nbank));
                           r.set(4, Value(x.imba));
                           r.set(5, Value(x.chet));
                           r.set(6, Value(x.dsum));
                           r.set(7, Value(x.im));
                         });
  return path;
}

// As in writeOrder(), the positions follow the field list. Subtotals and totals are ordinary rows
// here, told apart by the texts in nd, nk and im.
QString writeSanction(const Scope& s, const std::vector<SanctionRow>& rows) {
  const QString path = QDir(s.station).filePath(QStringLiteral("q18.dbf"));
  books::stmt::writeWork(path,
                         {DbfField::C("nd", 45), DbfField::C("nk", 45), DbfField::N("dsum", 18, 2), DbfField::N("msum", 18, 2),
                          DbfField::N("gsum", 18, 2), DbfField::C("im", 150), DbfField::C("period", 1)},
                         rows.size(), [&](size_t i, DbfRecord& r) {
                           const SanctionRow& x = rows[i];
                           r.set(0, Value(x.nd));
                           r.set(1, Value(x.nk));
                           r.set(2, Value(x.dsum));
                           r.set(3, Value(x.msum));
                           r.set(4, Value(x.gsum));
                           r.set(5, Value(x.im));
                           r.set(6, Value(x.period));
                         });
  return path;
}

namespace {

void showOrder(const Scope& s) {
  const bool c26 = s.ch26 == 1;
  StatementBrowse b;
  b.mgrbrw = QStringLiteral("memord2");
  b.table = QStringLiteral("q17");
  b.rbasa = c26 ? QStringLiteral("memord1") : QStringLiteral("memord");
  b.title = title(s);
  // In the 26-digit variant nd and nk begin with the kind digit and a blank, and substr from the
  // third character hides both.
  b.columns = {column("vo", "ВО"),
               column("im", "Содержание записи", 40),
               column(c26 ? "substr(nd,3)" : "nd", "Дебет"),
               column(c26 ? "substr(nk,3)" : "nk", "Кредит"),
               column("imba", "Название банка"),
               column("chet", "Бюджетный счет"),
               amountColumn("dsum", "Сумма")};
  showReadOnly(b);
}

void showSanction(const Scope& s) {
  StatementBrowse b;
  b.mgrbrw = QStringLiteral("memo5");
  b.table = QStringLiteral("q18");
  b.rbasa = s.ch26 == 1 ? QStringLiteral("memord15") : QStringLiteral("memord5");
  b.title = sanctionTitle(s);
  b.decorate = false;
  b.columns = {column("im", "Содержание записи", 40), column("nd", "Дебет"), column("nk", "Кредит"),
               amountColumn("dsum", "За дату"), amountColumn("msum", "За месяц"), amountColumn("gsum", "С начала года")};
  showReadOnly(b);
}

const char* const kComputing = "Расчет мемориального ордера.";

// The table is complete before the browse opens on it; if the computation reports false, nothing
// is shown.
void runOrder(const Scope& s) {
  if (!runComputation(QString::fromUtf8(kComputing), [&] {
        eraseWorkTables(s);
        writeOrder(s, compute(s));
      }))
    return;
  showOrder(s);
}

void runSanction(const Scope& s) {
  if (!runComputation(QString::fromUtf8(kComputing), [&] {
        eraseWorkTables(s);
        writeSanction(s, sanction(s));
      }))
    return;
  showSanction(s);
}

}  // namespace

// The scope is read once and handed down, so the figures and the title come from the same choices.
void click() {
  const Scope s = currentScope();
  if (s.section5 == 3) runSanction(s);
  else runOrder(s);
}

// Acts only when section5 is 3; otherwise the right button does nothing.
void rightClick() {
  const Scope s = currentScope();
  if (s.section5 == 3) runSanction(s);
}

}  // namespace orve::docreports::memord
