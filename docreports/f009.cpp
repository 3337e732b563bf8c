/*
 * Computes a register of receipts and disposals from the stored postings and shows it in a
 * read-only browse. A posting belongs to it when its debit or credit account has 202 as characters
 * 2-4 and its pair of accounts has a section in tsp4. compute scans the postings once into compact
 * rows that hold numbers into one shared text table, adds totals, sorts, and only then turns codes
 * and document numbers into their printed forms, since the sort relies on the "**" marks. The
 * balances come from the yearly opening balance, the earlier postings and the section totals.
 * writeRegister puts the result into q40, which click must have done before it opens the browse.
 */
#include "docreports/f009.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <map>

#include "books/ledger/formvars.h"
#include "books/ledger/statement_common.h"
#include "books/ledger/tablerows.h"
#include "docreports/memord.h"
#include "docreports/rawrows.h"
#include "docreports/statbrowse.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/journal.h"
#include "platform/dbf/rawscan.h"
#include "platform/mem/varstore.h"
#include "shell/expcodes.h"
#include "shell/roles.h"
#include "shell/state.h"
#include "statement/editor.h"

namespace orve::docreports::f009 {

namespace {

// Characters 2-4 are tested, so "120211000" passes by its "202"; an account shorter than four
// characters never does.
bool has202(const QString& account) { return account.mid(1, 3) == u"202"; }

// The separator 0x1F keeps pairs apart that would run together: "1" and "23" against "12" and "3".
// Both parts are trimmed, so field padding does not matter. Counterparty keys (nrs, nomb) are
// built the same way as account pairs.
QString pairKey(const QString& nd, const QString& nk) { return nd.trimmed() + QChar(0x1F) + nk.trimmed(); }

// The counterparty's tax number, registration reason code and territory code (its first row).
struct TaxCodes {
  QString inn, kpp, okato;
};
QHash<QString, TaxCodes> taxCodes(const QString& folder) {
  QHash<QString, TaxCodes> out;
  tablerows::eachRow(tablerows::tableIn(folder, "bsporg1.dbf"), [&](const DbfTable& t, const DbfRecord& r) {
    const QString k = pairKey(tablerows::field(t, r, "nrs"), tablerows::field(t, r, "nomb"));
    // The first row of a counterparty wins even if its three codes are blank; later duplicates are
    // not used to fill the gaps.
    if (!out.contains(k))
      out.insert(k, {tablerows::field(t, r, "inn").trimmed(), tablerows::field(t, r, "kpp").trimmed(),
                     tablerows::field(t, r, "okato").trimmed()});
  });
  return out;
}

// A note outside the four known ones gives an empty name, and the posting still stays in the
// register.
QString documentKind(const QString& note) {
  const QString n = note.trimmed();
  if (n == u"PP") return QStringLiteral("Плат.пор.");
  if (n == u"AP") return QStringLiteral("Расх.расп.");
  if (n == u"UF") return QStringLiteral("Уведомление");
  if (n == u"ZV") return QStringLiteral("Заявка");
  return QString();
}

// The code of one side, from the raw fields, followed by three blanks.
QString sideCode(const Posting& p, bool credit, const Scope& s) {
  // The credit side's fields carry the suffix 1, so "rasdd" becomes "rasdd1". The temporary byte
  // array lives until the end of the return statement, so its pointer must be used there and not
  // kept.
  auto f = [&](const char* name) { return p.text(credit ? (QByteArray(name) + '1').constData() : name); };
  const QString none = QStringLiteral("000");
  const QString rasdd = f("rasdd"), rasdr = f("rasdr");
  QString code;
  // Three sources in order of preference: the full code in rasdd, else ist when rasdr is blank
  // too, else a code assembled from its parts. In a full code characters 1-3 are the administrator
  // and the next 17 the rest; without asvadm the administrator is replaced by "000" so that codes
  // differing only in it fall together.
  if (!rasdd.trimmed().isEmpty()) {
    code = (s.asvadm ? rasdd.left(3) : none) + u' ' + rasdd.mid(3, 17);
  } else if (rasdr.trimmed().isEmpty()) {
    const QString ist = f("ist");
    code = (s.asvadm ? ist.left(3) : none) + u' ' + ist.mid(3, 17);
  } else {
    const QString cst = f("cst"), cstv = f("cstv"), st = f("st");
    code = (s.asvadm ? f("rk").left(3) : none) + u' ' + rasdr.left(4);
    // A blank part is filled with zeros to keep the later parts in their places. With kolscst 7
    // the widths are 4 + 7 + 3 + 3 = 17, the same as the tail cut from a full code above.
    code += cst.trimmed().isEmpty() ? QString(s.kolscst, QLatin1Char('0')) : cst.left(s.kolscst);
    code += cstv.trimmed().isEmpty() ? none : cstv.left(3);
    code += st.trimmed().isEmpty() ? none : st.left(3);
  }
  return code + QStringLiteral("   ");
}

// The postings of the chosen bank and account: when either is chosen, both equal.
bool ofChosenBankAndAccount(const Scope& s, const QString& nbank, const QString& chet) {
  if (!s.accountChosen() && !s.bankChosen()) return true;
  return nbank.trimmed() == s.rnbank.trimmed() && chet.trimmed() == s.rchet.trimmed();
}

}  // namespace

// The rules run in turn and a later one overrides an earlier: kinds "1" and "2" with a 202 account
// on either side give "2", not "1". With kind "3" on both sides the side holding the 202 account
// decides, debit giving "1" and credit "2"; 202 on both sides gives none. A blank account gives
// none.
QString sectionByRules(const Correspondence& c) {
  if (c.nd.trimmed().isEmpty() || c.nk.trimmed().isEmpty()) return QString();
  const QString prd = c.prd.trimmed(), prk = c.prk.trimmed();
  const bool d202 = has202(c.nd), k202 = has202(c.nk);
  QString out;
  if ((prd == u"1" || prk == u"1") && (d202 || k202)) out = QStringLiteral("1");
  if ((prd == u"2" || prk == u"2") && (d202 || k202)) out = QStringLiteral("2");
  if (prd == u"3" && prk == u"3" && d202 && !k202) out = QStringLiteral("1");
  if (prd == u"3" && prk == u"3" && k202 && !d202) out = QStringLiteral("2");
  return out;
}

// Reads the correspondences of tsp4 in key order. One filled f_009 is enough for the stored
// sections to be taken as they are, blanks included; only when no row has one are all of them
// computed by the rules and, unless an observer is working, stored. A missing table gives an empty
// list, and then no posting finds a section.
std::vector<Correspondence> sections(const QString& folder, bool observer) {
  const QString path = tablerows::tableIn(folder, "tsp4.dbf");
  struct Read {
    uint32_t recno;
    Correspondence c;
  };
  // The record number is kept beside the values so that a computed section can be written back to
  // its own row. Returning true carries the scan on past deleted rows.
  auto readAll = [](DbfTable& t) {
    std::vector<Read> rows;
    t.scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      rows.push_back({r.recno(),
                      {tablerows::field(t, r, "nd"), tablerows::field(t, r, "prd"), tablerows::field(t, r, "nk"),
                       tablerows::field(t, r, "prk"), tablerows::field(t, r, "f_009").trimmed()}});
      return true;
    });
    return rows;
  };
  auto anyFilled = [](const std::vector<Read>& rows) {
    return std::any_of(rows.begin(), rows.end(), [](const Read& r) { return !r.c.f009.isEmpty(); });
  };
  std::vector<Read> rows;
  if (QFile::exists(path)) {
    auto t = DbfTable::open(path, OpenMode::Shared);
    rows = readAll(*t);
    if (!anyFilled(rows)) {
      // Computed before any attempt to write, so the sections are there for an observer, for a
      // table without f_009 and when the lock is not obtained.
      for (Read& r : rows) r.c.f009 = sectionByRules(r.c);
      const int field = t->fieldIndex(QStringLiteral("f_009"));
      if (!observer && field >= 0) {
        try {
          writeUnderFileLock(*t, [&] {
            // Read again under the lock: another workstation may have filled it meanwhile.
            std::vector<Read> now = readAll(*t);
            if (anyFilled(now)) {
              rows = std::move(now);
              return;
            }
            for (const Read& r : rows) {
              // The record is read afresh under the lock and only f_009 is changed, so the other
              // fields go back as they stand in the table now.
              DbfRecord w = t->read(r.recno);
              w.set(field, Value(r.c.f009));
              t->write(w);
            }
          });
        } catch (const FileInUse&) {
          // Held by another workstation: this run goes on with the computed sections.
        }
      }
    }
  }
  // The order matters to compute, which falls back on the first filled row of a pair. The stable
  // sort leaves rows with equal keys in their table order, so that choice does not vary between
  // runs.
  std::stable_sort(rows.begin(), rows.end(), [](const Read& a, const Read& b) {
    return compareText(a.c.nd + a.c.prd + a.c.nk + a.c.prk, b.c.nd + b.c.prd + b.c.nk + b.c.prk) < 0;
  });
  std::vector<Correspondence> out;
  for (Read& r : rows) out.push_back(std::move(r.c));
  return out;
}

// A valid rdv means the register of a single day; otherwise it runs from the start of the year
// through month grmon.
QString periodPart(const Scope& s) {
  if (s.rdv.isValid()) return QStringLiteral(" за ") + dateText(s.rdv) + QStringLiteral(" г.");
  return QStringLiteral(" с начала года по ") + s.grmon + QStringLiteral(" месяц");
}

Row Rows::operator[](size_t i) const {
  // One number addresses two lists: values below the size of listed_ are listed rows, the rest are
  // totals shifted by that size. With 100 listed rows, 103 means totals_[3]. The size of listed_
  // must therefore not change once order_ is filled.
  const uint32_t at = order_[i];
  if (at >= listed_.size()) return totals_[at - listed_.size()];
  const Listed& l = listed_[at];
  const Tax& t = taxes_[l.tax];
  Row r;
  r.vo = texts_[l.vo];
  r.nbank = texts_[accounts_[l.account].nbank];
  r.chet = texts_[accounts_[l.account].chet];
  r.kod = texts_[l.kod];
  r.ndnk = texts_[l.ndnk];
  r.nd0 = texts_[l.nd0];
  r.pri = texts_[l.pri];
  (l.credit ? r.sumk : r.sumd) = Decimal::fromRaw(l.units, scale_);
  r.inn = texts_[t.inn];
  r.kpp = texts_[t.kpp];
  r.okato = texts_[t.okato];
  r.inn1 = inn1_;
  r.kpp1 = kpp1_;
  return r;
}

namespace {

// What is decoded once per distinct bytes of the fields a posting is read by.
struct Accounts {  // nd, prd, nk, prk
  // in means the debit account is a 202 one, out that the credit account is. Both may hold for one
  // posting, which then gives two rows.
  bool in = false, out = false, kind = false;
  int section = -1;  // a text, or -1 for none
  uint32_t nd = 0, nk = 0;
};
struct Party {  // nrs, nomb, nbank, chet
  bool counted = false, chosen = false;  // the counterparty counted, the account of the scope
  uint32_t tax = 0, account = 0;
};
struct Document {  // nd0, pri
  uint32_t nd0 = 0, pri = 0;
};

}  // namespace

Register compute(const Scope& s, bool observer) {
  Register out;
  Rows& rows = out.rows;
  out.zagd = periodPart(s);
  const auto corr = sections(s.folder, observer);
  // The section of a pair: the row of the posting's own kinds, else the first filled one.
  QHash<QString, std::vector<const Correspondence*>> byPair;
  // The map keeps pointers into corr, which is const and outlives it. The rows of a pair stay in
  // the order sections gave them.
  for (const Correspondence& c : corr) byPair[pairKey(c.nd, c.nk)].push_back(&c);
  auto sectionOf = [&](const Posting& p) -> QString {
    auto it = byPair.constFind(pairKey(p.text("nd"), p.text("nk")));
    if (it == byPair.constEnd()) return QString();
    const QString prd = p.text("prd").trimmed(), prk = p.text("prk").trimmed();
    // A row with exactly the posting's kinds settles the matter even when its section is blank:
    // the posting is then left out and the fallback below is not tried.
    for (const Correspondence* c : *it)
      if (c->prd.trimmed() == prd && c->prk.trimmed() == prk) return c->f009;
    for (const Correspondence* c : *it)
      if (!c->f009.isEmpty()) return c->f009;
    return QString();
  };

  QString inn1, kpp1;
  if (s.accountChosen()) {
    tablerows::eachRow(tablerows::tableIn(s.folder, "bchet.dbf"), [&](const DbfTable& t, const DbfRecord& r) {
      // The walk cannot be stopped from here, so once either number is found the remaining rows
      // are passed over. A matching row with both numbers blank does not end the search.
      if (!inn1.isEmpty() || !kpp1.isEmpty()) return;
      if (tablerows::field(t, r, "chet").trimmed() == s.rchet.trimmed() &&
          tablerows::field(t, r, "nomb").trimmed() == s.rnbank.trimmed()) {
        inn1 = tablerows::field(t, r, "inn").trimmed();
        kpp1 = tablerows::field(t, r, "kpp").trimmed();
      }
    });
  }
  rows.inn1_ = inn1;
  rows.kpp1_ = kpp1;

  // The opening balance of the year.
  Scope kind1 = s;
  // The changed copy serves only to find the balance file; its rows are filtered below by the
  // scope as chosen.
  kind1.vidbud = QStringLiteral("1");
  const QString kg00 = memord::balanceFile(kind1);
  Decimal year;
  // With section5 equal to 3 the year's opening balance stays zero. Rows without a bank are not
  // added, nor is anything when the file has no ost0.
  if (s.section5 != 3)
    tablerows::eachRow(kg00, [&](const DbfTable& t, const DbfRecord& r) {
      const QString nbank = tablerows::field(t, r, "nbank");
      if (nbank.trimmed().isEmpty() || !ofChosenBankAndAccount(s, nbank, tablerows::field(t, r, "chet"))) return;
      if (!ofKind(s, tablerows::field(t, r, "ndnk"))) return;
      const int f = t.fieldIndex(QStringLiteral("ost0"));
      if (f >= 0) year += r.number(f);
    });

  const auto orgs = books::stmt::Organisations::read(s.folder);
  const auto tax = taxCodes(s.folder);
  // Without a chosen bank or account the rows all keep account 0, so the totals are not split by
  // account.
  const bool byAccount = s.accountChosen() || s.bankChosen();
  Texts texts(rows.texts_);
  // The kinds of document and the sections numbered first, so a listed row holds them in a few bits.
  for (const char* pri : {"PP", "AP", "UF", "ZV"}) texts.id(documentKind(QString::fromLatin1(pri)));
  for (const Correspondence& c : corr) texts.id(c.f009);
  // A listed row gives its section number limited room, so the count is checked here, while the
  // table holds little more than the document kinds and sections. Texts met later may go past the
  // limit because they are not used as sections.
  if (rows.texts_.size() > 1u << 24) throw Error(QStringLiteral("Слишком много разделов в tsp4."), s.folder);
  // Slot 0 of taxes_ serves counterparties without any tax codes, and slot 0 of accounts_ serves
  // runs without a chosen bank or account. Both must be pushed before the scan, which refers to
  // them by number.
  rows.taxes_.push_back({0, 0, 0});
  rows.accounts_.push_back({0, 0});
  raw::Sum before = 0;  // receipts less disposals of sections 1 and 2 before the period

  // Without stored postings the register still comes out, with just the two balance lines.
  if (auto t = storedPostings(s)) {
    Reader reader(*t);
    const FieldCache& fields = reader.fields();
    const int fdv = fields.index("dv"), fsum = fields.index("sumst");
    // Sums are added as whole units of the field's own scale, so no rounding creeps in: with two
    // decimals 123.45 is 12345. The scale must be set before any units are turned back into a
    // Decimal.
    if (fsum >= 0) rows.scale_ = t->field(fsum).decimals;
    // The field list of each cache must name every field its lambda reads. If one were left out, a
    // posting differing only in that field would be given the answer decoded for another; prd and
    // prk are here because sectionOf reads them.
    Decoded<Accounts> accounts(slicesOf(*t, {"nd", "prd", "nk", "prk"}));
    Decoded<Party> party(slicesOf(*t, {"nrs", "nomb", "nbank", "chet"}));
    Decoded<Document> document(slicesOf(*t, {"nd0", "pri"}));
    Decoded<uint8_t> unidentified(slicesOf(*t, {"rasdd1", "rasdd"}));  // 1: left out
    Decoded<uint32_t> code[2] = {Decoded<uint32_t>(slicesOf(*t, {"rasdd", "rasdr", "ist", "cst", "cstv", "st", "rk"})),
                                 Decoded<uint32_t>(slicesOf(*t, {"rasdd1", "rasdr1", "ist1", "cst1", "cstv1", "st1", "rk1"}))};
    // The test for an empty text is needed: every string contains the empty one, so without it all
    // postings would be dropped.
    const bool dropUnidentified = !s.nevpos && !s.unidentified.isEmpty();
    const int day = raw::dateKey(s.rdv);
    const bool ofDay = s.rdv.isValid();
    uint32_t n = 0;
    t->scanBytes([&](const RecordBytes& r) {
      if (++n % 20000 == 0) computationStep();
      if (r.deleted() || fdv < 0) return true;
      reader.next();
      const int dv = raw::dateKey(r, fdv);
      if (dv == 0) return true;
      // The key is yyyymmdd, so 20240315 / 100 % 100 gives month 3. By month, the months up to
      // grmes are taken; by day, only that date.
      const bool inPeriod = ofDay ? dv == day : dv / 100 % 100 <= s.grmes;
      // Only a register of one day has earlier postings, which move its opening balance. By month
      // the opening is the year's balance alone.
      const bool earlier = ofDay && dv < day;
      if (!inPeriod && !earlier) return true;
      const Accounts& a = accounts.of(r, [&] {
        const Posting p = reader.of(r);
        Accounts x;
        const QString nd = p.text("nd"), nk = p.text("nk");
        x.in = has202(nd);
        x.out = has202(nk);
        // An early exit: section stays -1 and the posting is dropped just below, before its
        // counterparty is looked up.
        if (!x.in && !x.out) return x;
        const QString section = sectionOf(p);
        if (!section.isEmpty()) x.section = int(texts.id(section));
        x.kind = ofKind(s, nd);
        x.nd = texts.id(nd.trimmed());
        x.nk = texts.id(nk.trimmed());
        return x;
      });
      if (a.section < 0) return true;
      const Party& c = party.of(r, [&] {
        const Posting p = reader.of(r);
        Party x;
        x.counted = orgs.counted(p.text("nrs"), p.text("nomb")) != nullptr;
        const TaxCodes tc = tax.value(pairKey(p.text("nrs"), p.text("nomb")));
        if (x.counted && !(tc.inn.isEmpty() && tc.kpp.isEmpty() && tc.okato.isEmpty())) {
          x.tax = uint32_t(rows.taxes_.size());
          rows.taxes_.push_back({texts.id(tc.inn), texts.id(tc.kpp), texts.id(tc.okato)});
        }
        const QString nbank = p.text("nbank"), chet = p.text("chet");
        x.chosen = ofChosenBankAndAccount(s, nbank, chet);
        if (byAccount) {
          x.account = uint32_t(rows.accounts_.size());
          rows.accounts_.push_back({texts.id(nbank.trimmed()), texts.id(chet.trimmed())});
        }
        return x;
      });
      if (!c.counted || !c.chosen) return true;
      if (dropUnidentified && unidentified.of(r, [&] {
            const Posting p = reader.of(r);
            return uint8_t((p.text("rasdd1") + u'*' + p.text("rasdd")).contains(s.unidentified));
          }))
        return true;
      if (!a.kind) return true;
      const raw::Sum sum = fsum < 0 ? 0 : raw::units(r, fsum);
      const auto vo = uint32_t(a.section);
      if (earlier) {
        const QString& section = rows.texts_[vo];
        // Earlier postings make no rows; they only shift the opening balance, a 202 debit adding
        // and a 202 credit taking away. A transfer between two 202 accounts does both and cancels
        // out.
        if (section == u"1" || section == u"2") {
          if (a.in) before += sum;
          if (a.out) before -= sum;
        }
        return true;
      }
      const Document& d = document.of(r, [&] {
        const Posting p = reader.of(r);
        return Document{texts.id(p.text("nd0").trimmed()), texts.id(documentKind(p.text("pri")))};
      });
      Rows::Listed l{c.account, 0, 0, d.nd0, c.tax, vo, d.pri, 0, int64_t(sum)};
      // The register shows the other side of the 202 entry. A 202 credit, money going out, is
      // listed with the debit side's code and account in sumd; a 202 debit, money coming in, with
      // the credit side's in sumk.
      if (a.out) {
        l.kod = code[0].of(r, [&] { return texts.id(sideCode(reader.of(r), false, s)); });
        l.ndnk = a.nd;
        rows.listed_.push_back(l);
      }
      // The same l is used again for the second row, so code, counter account and side all have to
      // be set anew.
      if (a.in) {
        l.kod = code[1].of(r, [&] { return texts.id(sideCode(reader.of(r), true, s)); });
        l.ndnk = a.nk;
        l.credit = 1;
        rows.listed_.push_back(l);
      }
      return true;
    });
  }
  computationStep();
  out.rrrost00 = year + Decimal::fromRaw(before, rows.scale_);

  // Totals by code and counter account in the order of their first row, and by section.
  struct Total {
    uint32_t vo, account, kod, ndnk;
    raw::Sum sumd = 0, sumk = 0;
  };
  std::vector<Total> codeTotals;
  raw::KeyIds codeIds;
  std::map<std::tuple<QString, QString, QString>, Total> sectionTotals;
  std::string key;
  for (const Rows::Listed& l : rows.listed_) {
    const uint32_t k[] = {l.vo, l.account, l.kod, l.ndnk};
    key.assign(reinterpret_cast<const char*>(k), sizeof k);
    bool fresh = false;
    const uint32_t id = codeIds.id(key, &fresh);
    // A fresh id is expected to equal the current size of codeTotals, so the push has to happen
    // exactly here for the id to serve as an index.
    if (fresh) codeTotals.push_back({l.vo, l.account, l.kod, l.ndnk});
    (l.credit ? codeTotals[id].sumk : codeTotals[id].sumd) += l.units;
    const Rows::Account& a = rows.accounts_[l.account];
    Total& t = sectionTotals.try_emplace({rows.texts_[l.vo], rows.texts_[a.nbank], rows.texts_[a.chet]},
                                         Total{l.vo, l.account, 0, 0})
                   .first->second;
    (l.credit ? t.sumk : t.sumd) += l.units;
  }
  const int scale = rows.scale_;
  auto totalRow = [&](const Total& t, const QString& kod, const QString& pri) {
    Row r;
    r.vo = rows.texts_[t.vo];
    r.nbank = rows.texts_[rows.accounts_[t.account].nbank];
    r.chet = rows.texts_[rows.accounts_[t.account].chet];
    r.ndnk = rows.texts_[t.ndnk];
    r.kod = kod;
    r.pri = pri;
    r.sumd = Decimal::fromRaw(t.sumd, scale);
    r.sumk = Decimal::fromRaw(t.sumk, scale);
    return r;
  };
  std::vector<Row>& totals = rows.totals_;
  // The "**" places a total by sorting: an asterisk comes after a blank and before a digit, so the
  // total of a code follows the rows of that code and precedes longer codes that begin with it.
  for (const Total& t : codeTotals)
    totals.push_back(totalRow(t, rows.texts_[t.kod].trimmed() + QStringLiteral("**"), QStringLiteral("ИТОГО по коду БК")));
  raw::Sum change = 0;
  for (auto& [k, t] : sectionTotals) {
    const QString& vo = rows.texts_[t.vo];
    // Both branches add receipts less disposals, the same sign as in the scan of earlier postings.
    // With receipts of 500 and disposals of 300 either section adds 200. Other sections do not
    // touch the closing balance.
    if (vo == u"1") change += t.sumk - t.sumd;
    if (vo == u"2") change -= t.sumd - t.sumk;
    Total section = t;
    section.ndnk = 0;
    // The ten nines put the section's total behind codes such as "999 0702...", whose fourth
    // character is a blank.
    totals.push_back(totalRow(section, QStringLiteral("9999999999**"), QStringLiteral("ВСЕГО по разделу ") + vo));
  }
  // Entries that cancel out, such as 100 and -100 on one side, leave a zero total that is not
  // shown, though the entries themselves stay. This must come before the totals are numbered for
  // sorting.
  std::erase_if(totals, [](const Row& r) { return r.sumd.isZero() && r.sumk.isZero(); });

  // Ordered by section, code, counter account, number, tax numbers as the system compares texts
  // (cp1251 bytes, trailing blanks not counted), rows of equal keys as they came: each text
  // ranked once, a row compared by its texts' ranks.
  const size_t listedCount = rows.listed_.size();
  std::vector<uint32_t> totalText[6];
  for (const Row& r : totals) {
    int k = 0;
    // The totals' texts have to enter the table before the ranks are made, or they would have no
    // rank to be compared by.
    for (const QString* f : {&r.vo, &r.kod, &r.ndnk, &r.nd0, &r.inn, &r.kpp}) totalText[k++].push_back(texts.id(*f));
  }
  const std::vector<uint32_t> rank = textRanks(rows.texts_);
  using Key = std::array<uint32_t, 6>;
  auto keyOf = [&](uint32_t at) -> Key {
    if (at < listedCount) {
      const Rows::Listed& l = rows.listed_[at];
      const Rows::Tax& x = rows.taxes_[l.tax];
      return {rank[l.vo], rank[l.kod], rank[l.ndnk], rank[l.nd0], rank[x.inn], rank[x.kpp]};
    }
    const size_t j = at - listedCount;
    Key k;
    for (int i = 0; i < 6; ++i) k[size_t(i)] = rank[totalText[i][j]];
    return k;
  };
  std::vector<uint32_t>& order = rows.order_;
  order.reserve(listedCount + totals.size() + 2);
  // A listed row with a zero amount is left out of the order but stays in listed_, so the numbers
  // of the other rows do not shift.
  for (uint32_t i = 0; i < listedCount; ++i)
    if (rows.listed_[i].units != 0) order.push_back(i);
  for (size_t j = 0; j < totals.size(); ++j) order.push_back(uint32_t(listedCount + j));
  computationStep();
  // The ranks and the position packed into one number when they fit, else compared in turn.
  const int rankBits = std::bit_width(uint32_t(rows.texts_.size())), placeBits = std::bit_width(uint32_t(order.size()));
  if (6 * rankBits + placeBits <= 128) {
    using Packed = unsigned __int128;
    std::vector<Packed> packed;
    packed.reserve(order.size());
    for (const uint32_t at : order) {
      Packed k = 0;
      for (const uint32_t r : keyOf(at)) k = (k << rankBits) | r;
      packed.push_back((k << placeBits) | at);
    }
    std::sort(packed.begin(), packed.end());
    const Packed mask = (Packed(1) << placeBits) - 1;
    for (size_t i = 0; i < packed.size(); ++i) order[i] = uint32_t(packed[i] & mask);
  } else {
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      const Key ka = keyOf(a), kb = keyOf(b);
      // The position breaks ties, so an unstable sort still leaves rows of equal keys as they
      // came.
      return ka != kb ? ka < kb : a < b;
    });
  }
  computationStep();

  // The printed forms of the codes and numbers, made once per text.
  std::vector<int64_t> printedKod(rows.texts_.size(), -1), printedNd0(rows.texts_.size(), -1);
  auto print = [&](std::vector<int64_t>& printed, uint32_t id, bool kod) {
    if (printed[id] < 0) {
      // A copy, not a reference: texts.id may add to this same table and move its strings.
      QString t = rows.texts_[id];
      if (kod) t.replace(QStringLiteral("**"), QStringLiteral(" "));
      else t.remove(QStringLiteral("р."));
      printed[id] = texts.id(t);
    }
    return uint32_t(printed[id]);
  };
  // Each row passes here once, so the lookups use only numbers from before the printed forms were
  // added, for which the two caches were sized.
  for (Rows::Listed& l : rows.listed_) {
    l.kod = print(printedKod, l.kod, true);
    l.nd0 = print(printedNd0, l.nd0, false);
  }
  for (Row& r : totals) {
    // The section total's sorting code is cleared altogether, while a code total only loses its
    // asterisks. Done earlier, either change would spoil the order.
    if (r.kod == u"9999999999**") r.kod.clear();
    else r.kod.replace(QStringLiteral("**"), QStringLiteral(" "));
    r.nd0.remove(QStringLiteral("р."));
  }
  out.rrrost1 = out.rrrost00 + Decimal::fromRaw(change, scale);
  Row open, close;
  open.pri = QStringLiteral("Остаток на начало дня");
  open.sumd = out.rrrost00;
  close.pri = QStringLiteral("Остаток на конец дня");
  close.sumd = out.rrrost1;
  for (const Row& r : {open, close}) {
    // The number is taken before the push, so it is the place the row is about to get. Both
    // balances join after the sort and so stand last, opening before closing.
    order.push_back(uint32_t(listedCount + totals.size()));
    totals.push_back(r);
  }
  return out;
}

// Replaces q40 with the rows in sorted order. Listed rows are written straight from their numbered
// texts and units, without building a Row for each; totals and balances are written from their
// ready Rows.
void writeRegister(const Scope& s, const Register& reg) {
  const QString path = workTable(s, QStringLiteral("q40"));
  QFile::remove(path);
  auto t = DbfTable::create(path, {DbfField::C("vo", 10), DbfField::C("nbank", 3), DbfField::C("chet", 20), DbfField::C("kod", 40),
                                   DbfField::C("ndnk", 20), DbfField::C("nd0", 10), DbfField::C("pri", 30), DbfField::N("sumk", 16, 2),
                                   DbfField::N("sumd", 16, 2), DbfField::C("inn", 12), DbfField::C("kpp", 9), DbfField::C("okato", 11),
                                   DbfField::C("inn1", 12), DbfField::C("kpp1", 9)});
  // These values are used as field numbers, so they must follow the order of the list passed to
  // create above.
  enum { Vo, Nbank, Chet, Kod, Ndnk, Nd0, Pri, Sumk, Sumd, Inn, Kpp, Okato, Inn1, Kpp1 };
  const Rows& rows = reg.rows;
  const DbfRecord blank = t->blank();
  // A listed row's own fields over its administrator's tax numbers and a zero on both sides.
  DbfRecord listedBlank = blank;
  // The chosen account's numbers are the same for all listed rows, so they are set once in the
  // template. The zeros make the unused side of a row a real 0.
  listedBlank.set(Inn1, Value(rows.inn1_));
  listedBlank.set(Kpp1, Value(rows.kpp1_));
  listedBlank.set(Sumk, Value(Decimal()));
  listedBlank.set(Sumd, Value(Decimal()));
  FieldBytes bytes(*t, rows.texts_);
  const size_t listedCount = rows.listed_.size();
  std::vector<DbfRecord> batch;
  batch.reserve(4096);
  const std::vector<uint32_t>& order = rows.order_;
  for (size_t i = 0; i < order.size(); ++i) {
    // The rows lie in the order of the postings: the one a few places on is fetched meanwhile.
    if (i + 16 < order.size() && order[i + 16] < listedCount) __builtin_prefetch(&rows.listed_[order[i + 16]]);
    const uint32_t at = order[i];
    DbfRecord r = at < listedCount ? listedBlank : blank;
    if (at < listedCount) {
      const Rows::Listed& l = rows.listed_[at];
      const Rows::Tax& x = rows.taxes_[l.tax];
      const Rows::Account& a = rows.accounts_[l.account];
      for (auto [field, text] : {std::pair<int, uint32_t>{Vo, l.vo}, {Nbank, a.nbank}, {Chet, a.chet}, {Kod, l.kod}, {Ndnk, l.ndnk},
                                 {Nd0, l.nd0}, {Pri, l.pri}, {Inn, x.inn}, {Kpp, x.kpp}, {Okato, x.okato}})
        bytes.put(r, field, text);
      // Only one side is written; the other keeps the template's zero.
      bytes.amount(r, l.credit ? Sumk : Sumd, Decimal::fromRaw(l.units, rows.scale_));
    } else {
      const Row& x = rows.totals_[at - listedCount];
      r.set(Vo, Value(x.vo));
      r.set(Nbank, Value(x.nbank));
      r.set(Chet, Value(x.chet));
      r.set(Kod, Value(x.kod));
      r.set(Ndnk, Value(x.ndnk));
      r.set(Nd0, Value(x.nd0));
      r.set(Pri, Value(x.pri));
      r.set(Sumk, Value(x.sumk));
      r.set(Sumd, Value(x.sumd));
      r.set(Inn, Value(x.inn));
      r.set(Kpp, Value(x.kpp));
      r.set(Okato, Value(x.okato));
      r.set(Inn1, Value(x.inn1));
      r.set(Kpp1, Value(x.kpp1));
    }
    batch.push_back(std::move(r));
    if (batch.size() == 4096) {
      t->append(batch);
      batch.clear();
    }
  }
  // Writes the last incomplete batch: of 5000 rows the loop has appended 4096 and 904 remain.
  if (!batch.empty()) t->append(batch);
}

// Runs the computation, writes q40 and opens the browse. If runComputation reports false, nothing
// is written or shown and the shared variables keep their values.
void click() {
  const Scope s = currentScope();
  const bool observer = shell::roles::beginsObserver(shell::grparol.get());
  Register reg;
  if (!runComputation(QStringLiteral("Расчет сводного реестра."), [&] { reg = compute(s, observer); })) return;
  writeRegister(s, reg);
  statement::svf = QStringLiteral("999 999 999 999.99");
  shell::expcodes::itt = QStringLiteral("ИТОГО");
  VarStore& vars = VarStore::global();
  // The balances and the period text are handed on through global variables, so they must be set
  // before the browse is shown.
  vars.set(QStringLiteral("itt1"), Value(QStringLiteral("ОСТАТОК")));
  vars.set(QStringLiteral("rrrost00"), Value(reg.rrrost00));
  vars.set(QStringLiteral("rrrost1"), Value(reg.rrrost1));
  vars.set(QStringLiteral("zagd"), Value(reg.zagd));
  // For a register by month rdv is not a valid date, and kdr takes it over as such.
  books::kdr = s.rdv;
  StatementBrowse b;
  b.mgrbrw = QStringLiteral("ff_009");
  b.table = QStringLiteral("q40");
  b.basa = QStringLiteral("q01.dbf");
  b.rbasa = QStringLiteral("f0511009.xlt");
  b.title = QStringLiteral("Сводный реестр поступлений и выбытий") + reg.zagd;
  // The columns are bound to q40 by field name, so a field renamed in writeRegister must be
  // renamed here too. nbank and chet are in the table but have no column.
  b.columns = {column("vo", "Раздел"),
               column("pri", "Наимен.пл.док.", 20),
               column("nd0", "№ пл.док."),
               column("inn", "ИНН плат."),
               column("kpp", "КРР плат."),
               column("inn1", "ИНН админ."),
               column("kpp1", "КПП админ."),
               column("okato", "ОКАТО"),
               column("kod", "Код БК"),
               column("ndnk", "Код счета"),
               amountColumn("sumd", "Сумма по дебету"),
               amountColumn("sumk", "Сумма по кредиту")};
  showReadOnly(b);
}

}  // namespace orve::docreports::f009
