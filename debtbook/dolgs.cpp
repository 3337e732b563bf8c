// The book of issued budget loans: its layout, the computation, the month file's rewrite and the
// storing (see dolgs.h; the page's buttons are in dolgs_page.cpp).
#include "debtbook/dolgs.h"

#include <QFile>
#include <algorithm>
#include <map>

#include "debtbook/formvars.h"
#include "debtbook/frame.h"
#include "debtbook/postingsum.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/dbf/rawscan.h"
#include "refdata/widths.h"

namespace orve::debtbook {

namespace {

// This text in nono is also the mark of a total row: computeLoans and storedLoans write it, and
// loanRowsToStore drops rows by it. Its five letters just fill the 5-character field nono.
const QString kItogo = QStringLiteral("ИТОГО");

// The lender is the organisation's name (the requisites' `org`), the borrower a short name of
// the organisations classifier, the note a posting's note.
constexpr int kLenderWidth = 240, kNoteWidth = 210;

// A field index of -1 stands for a column the table lacks. These three then give an empty text,
// zero or a null date, so one scan can read tables with and without the column.
QString fieldText(const DbfRecord& r, int f) { return f >= 0 ? r.text(f) : QString(); }
Decimal fieldNumber(const DbfRecord& r, int f) { return f >= 0 ? r.number(f) : Decimal(); }
QDate fieldDate(const DbfRecord& r, int f) { return f >= 0 ? r.date(f) : QDate(); }

// With drub at 1 or below the amount is only rounded, so a zero unit never becomes a divisor. For
// example, 1500000 roubles with drub 1000 gives 1500.
Decimal inUnit(const Decimal& roubles, int drub, int vsp1) {
  return drub <= 1 ? roubles.round(vsp1) : roubles.divide(Decimal::fromInt(drub), vsp1);
}

// Cuts blanks at both ends, so that values padded differently in two tables still give the same
// key.
std::string trimmed(std::string_view b) {
  size_t i = 0;
  while (i < b.size() && b[i] == ' ') ++i;
  b.remove_prefix(i);
  return std::string(b.substr(0, size_t(raw::trimmedLength(b))));
}

// The note class of a posting or balance: "%" for interest, else the note.
std::string noteClass(std::string_view note) {
  // One "%" anywhere puts the whole note into the interest class: "10% за май" and "% за июнь"
  // both become "%" and are summed together. Other notes must match exactly, leading blanks
  // included, apart from their trailing padding.
  return note.find('%') != std::string_view::npos ? std::string("%") : std::string(note.substr(0, size_t(raw::trimmedLength(note))));
}

// What one counterparty, contract and note class gathered; `last` orders the rows (issues,
// repayments, balances), the last giving the columns other than the sums.
struct Part {
  // These are cp1251 bytes, compared as they stand while scanning; they are decoded once per part,
  // when the groups are built.
  std::string nrs, nomb, ndog, pri;
  QDate ddog;
  Decimal ostkr, prix, rasx;
  uint64_t last = 0;
};

struct Org {
  QString korg, krn;
};

}  // namespace

std::vector<DbfField> loanFields() {
  using F = DbfField;
  // migrateLoans knows the current layout by the presence of korgp, so a file written from this
  // list must keep that name or it would be rewritten again.
  return {F::C("fil", 1),       F::C("rasd", 1),     F::C("nono", 5),      F::C("korgp", kLenderWidth), F::C("krn", refdata::width::krn),
          F::C("orgp", refdata::width::korg), F::C("ndog", refdata::width::ndog), F::D("ddog"), F::D("dv"), F::N("edizm", 7),
          F::D("dat"),          F::C("dgash", 30),   F::N("sumdog", 16, 2), F::N("ostkr", 16, 2), F::N("prix", 16, 2),
          F::N("rasx", 16, 2),  F::N("zadol", 16, 2), F::C("formo", 40),   F::C("pri", kNoteWidth)};
}

std::vector<DbfField> loanFieldsWithFoo() {
  std::vector<DbfField> f = loanFields();
  f.push_back(DbfField::C("foo", 20));
  return f;
}

std::vector<DbfField> loanWorkFields() {
  std::vector<DbfField> f = loanFieldsWithFoo();
  for (const DbfField& extra : {DbfField::C("podrasd", 1), DbfField::C("sroki", 30), DbfField::C("srokp", 120), DbfField::N("zadol0", 16, 2),
                                DbfField::C("ii1", 254)})
    f.push_back(extra);
  return f;
}

// The name carries the month but not the year: 15 March gives dolgs03.dbf. Rows of different dates
// are told apart by their dat.
QString loanMonthFile(const QDate& d) { return ispolFile(QStringLiteral("dolgs") + d.toString(QStringLiteral("MM")) + QStringLiteral(".dbf")); }

// Counted from zero, position 9 is the tenth character. A text too short to reach it yields a
// shorter piece, which equals none of the three codes, so the answer is false.
bool loanAccount(const QString& masked) {
  const QString s = masked.mid(9, 3);
  return s == u"540" || s == u"640" || s == u"000";
}

namespace {

// Calls each for every undeleted row of kind "2", giving the account with only its trailing blanks
// cut and the section trimmed at both ends. The scan runs to the end, as the callback cannot stop
// it.
template <class F>
void kindTwo(DbfTable& ustdolg, F each) {
  const int vo = ustdolg.fieldIndex(QStringLiteral("vo")), rasd = ustdolg.fieldIndex(QStringLiteral("rasd"));
  const int ndnk = ustdolg.fieldIndex(QStringLiteral("ndnk"));
  ustdolg.scan([&](const DbfRecord& r) {
    if (!r.deleted() && fieldText(r, vo).trimmed() == u"2") each(rtrim(fieldText(r, ndnk)), fieldText(r, rasd).trimmed());
    return true;
  });
}

}  // namespace

// A blank rasd would pick the accounts that have no section yet; the calculation page refuses a
// blank section in ready() before it gets here.
QStringList loanAccounts(DbfTable& ustdolg, const QString& rasd) {
  QStringList out;
  kindTwo(ustdolg, [&](const QString& account, const QString& section) {
    // Each account once: listed twice, its postings would count twice.
    if (section == rasd.trimmed() && !account.trimmed().isEmpty() && !out.contains(account)) out << account;
  });
  return out;
}

bool loansConfigured(DbfTable& ustdolg) {
  bool any = false;
  // One row with a section is enough, whichever section it is. Whether the chosen section has
  // accounts is a separate question, which dolg1 puts to loanAccounts.
  kindTwo(ustdolg, [&](const QString&, const QString& section) { any = any || !section.isEmpty(); });
  return any;
}

// Blanks inside the account go too, because loanSettings compares these texts with the ledger's
// accounts. Repeated accounts stay in the list; that caller puts them into a set.
QStringList storedLoanAccounts(DbfTable& ustdolg) {
  QStringList out;
  kindTwo(ustdolg, [&](QString account, const QString&) { out << account.remove(u' '); });
  return out;
}

// ---------------------------------------------------------------- the computation

LoanBook computeLoans(const BookInputs& in, const BookSources& src) {
  // Works in stages: postings and opening balances gather into parts by counterparty, parts merge
  // into groups by borrower name, and each group becomes a row completed from its contract. The
  // rows are then sorted, numbered and totalled. A source that is null is passed over, leaving its
  // sums or texts empty.
  LoanBook book;
  const QStringList accounts = src.ustdolg ? loanAccounts(*src.ustdolg, in.rasd) : QStringList();
  // Accounts are kept as cp1251 bytes so that each posting's nd and nk can be looked up without
  // decoding the record.
  raw::BytesSet wanted;
  for (const QString& a : accounts) {
    wanted.insert(trimmed(toCp1251(a).toStdString()));
    if (a.contains(u'b')) book.budgets = true;
  }
  if (wanted.empty()) return book;
  // in.drub must be at least 1, as loanInputs makes it: postings are divided by it whenever it is
  // not 1.
  const Decimal divisor = Decimal::fromInt(in.drub);
  raw::BytesMap<Part> parts;
  // Only the first call for a key fills in the identifying fields; later calls return the same
  // part and ignore the other arguments, so the key must cover all of them.
  auto partOf = [&](const std::string& key, std::string nrs, std::string nomb, std::string ndog, const QDate& ddog, std::string pri) -> Part& {
    auto [it, fresh] = parts.try_emplace(key);
    if (fresh) {
      Part& p = it->second;
      p.nrs = std::move(nrs), p.nomb = std::move(nomb), p.ndog = std::move(ndog), p.ddog = ddog, p.pri = std::move(pri);
    }
    return it->second;
  };
  // Record numbers stay far below 2^40, so the three ranges cannot overlap. A repayment in record
  // 7 ranks 2^40 + 7, above an issue in record 900, and any balance ranks above both.
  const uint64_t kRepayments = uint64_t(1) << 40, kBalances = uint64_t(1) << 41;
  // Issues (the account debited) and repayments (credited) up to the report date, with a
  // counterparty.
  if (src.td01) {
    DbfTable& t = *src.td01;
    auto slice = [&](const char* n) { return raw::slice(t, t.requireField(QString::fromLatin1(n))); };
    const raw::Slice nd = slice("nd"), nk = slice("nk"), nrs = slice("nrs"), nomb = slice("nomb"), ndog = slice("ndog"), ddog = slice("ddog");
    // The note is optional: without this column every posting falls into the empty note class.
    const int priField = t.fieldIndex(QStringLiteral("pri"));
    const raw::Slice pri = priField >= 0 ? raw::slice(t, priField) : raw::Slice{};
    const PostingSum money(t);
    const int dv = t.requireField(QStringLiteral("dv")), ddogField = t.requireField(QStringLiteral("ddog"));
    const int until = raw::dateKey(in.dat2dk);
    const uint32_t count = t.recordCount();
    std::string key;
    t.scan([&](const DbfRecord& r) {
      // Reports progress at records 1, 65537, 131073 and so on. It stands before the deleted
      // check, so a deleted record at one of these places still moves the progress.
      if (src.step && (r.recno() & 0xFFFF) == 1) src.step(r.recno(), count);
      if (r.deleted()) return true;
      // Both can hold when a posting runs between two accounts of the section. Its amount is then
      // added to prix and to rasx alike, and the debt does not change.
      const bool issue = wanted.count(trimmed(raw::bytes(r, nd))) > 0, repayment = wanted.count(trimmed(raw::bytes(r, nk))) > 0;
      if (!issue && !repayment) return true;
      if (raw::dateKey(r, dv) > until) return true;
      const std::string a = trimmed(raw::bytes(r, nrs)), b = trimmed(raw::bytes(r, nomb));
      if (a.empty() && b.empty()) return true;
      const std::string n = trimmed(raw::bytes(r, ndog));
      const std::string note = priField >= 0 ? noteClass(raw::bytes(r, pri)) : std::string();
      key.assign(a).append(1, '|').append(b).append(1, '|').append(n).append(1, '|');
      raw::append(key, r, ddog);
      key.append(1, '|').append(note);
      Decimal amount = money.of(r);
      // Each posting is converted and rounded before it is summed. With drub 1000 and vsp1 0, two
      // postings of 1400 count as 1 each and give 2, although together they are 2.8 thousand.
      amount = in.drub == 1 ? amount.round(in.vsp1) : amount.divide(divisor, in.vsp1);
      Part& p = partOf(key, a, b, n, r.date(ddogField), note);
      if (issue) {
        p.prix += amount;
        p.last = std::max<uint64_t>(p.last, r.recno());
      }
      if (repayment) {
        p.rasx += amount;
        p.last = std::max<uint64_t>(p.last, kRepayments + r.recno());
      }
      return true;
    });
  }
  // The debt at 1 January: balances of every kind whose account, blanks removed and cut to
  // 10 characters, is the section's; a debit balance is owed to the budget.
  if (src.ved00) {
    DbfTable& t = *src.ved00;
    auto at = [&](const char* n) { return t.fieldIndex(QString::fromLatin1(n)); };
    const int ndnk = at("ndnk"), nrs = at("nrs"), nomb = at("nomb"), ndog = at("ndog"), ddog = at("ddog"), ost0 = at("ost0"), pri = at("pri");
    t.scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      QString account = fieldText(r, ndnk);
      account.remove(u' ');
      if (!wanted.count(toCp1251(account.left(10)).toStdString())) return true;
      const std::string a = toCp1251(fieldText(r, nrs).trimmed()).toStdString(), b = toCp1251(fieldText(r, nomb).trimmed()).toStdString();
      if (a.empty() && b.empty()) return true;
      const std::string n = toCp1251(fieldText(r, ndog).trimmed()).toStdString();
      const QDate d = fieldDate(r, ddog);
      const std::string note = noteClass(toCp1251(fieldText(r, pri)).toStdString());
      // The "B" marks a part made from balances, held separately from the postings of the same
      // contract. Their sums come together in the groups below, whose key has no such mark.
      const std::string key = a + '|' + b + '|' + n + '|' + std::to_string(raw::dateKey(d)) + "|B" + note;
      Part& p = partOf(key, a, b, n, d, note);
      p.ostkr += inUnit(fieldNumber(r, ost0), in.drub, in.vsp1);
      p.last = kBalances + r.recno();
      return true;
    });
  }
  // Names of the counterparties (a missing one leaves the borrower blank, the row stays).
  raw::BytesMap<Org> orgs;
  if (src.bsporg1) {
    DbfTable& t = *src.bsporg1;
    const int nrs = t.fieldIndex(QStringLiteral("nrs")), nomb = t.fieldIndex(QStringLiteral("nomb"));
    const int korg = t.fieldIndex(QStringLiteral("korg")), krn = t.fieldIndex(QStringLiteral("krn"));
    t.scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      const std::string key = toCp1251(fieldText(r, nrs).trimmed()).toStdString() + '|' + toCp1251(fieldText(r, nomb).trimmed()).toStdString();
      // When a counterparty is listed twice, the first record met gives the names.
      orgs.try_emplace(key, Org{fieldText(r, korg).trimmed(), fieldText(r, krn).trimmed()});
      return true;
    });
  }
  // Groups by borrower, number, date and note class.
  struct Group {
    QString orgp, krn, ndog, pri;
    QDate ddog;
    Decimal ostkr, prix, rasx;
    uint64_t last = 0;
  };
  // The map is ordered by key, so rows the later sort finds equal, such as two note classes of one
  // contract, always reach it in the same order.
  std::map<QString, Group> groups;
  for (auto& [k, p] : parts) {
    const auto o = orgs.find(p.nrs + '|' + p.nomb);
    const Org org = o != orgs.end() ? o->second : Org{};
    const QString ndog = fromCp1251(p.ndog), pri = fromCp1251(p.pri);
    // The borrower is identified by name, not by nrs and nomb: two counterparties with the same
    // korg share a row when number, date and note class agree. Those missing from the classifier
    // likewise share a blank borrower. The separator is a control character, so that adjoining
    // texts cannot run together.
    Group& g = groups[org.korg + u'\x1e' + ndog + u'\x1e' + QString::number(raw::dateKey(p.ddog)) + u'\x1e' + pri];
    g.orgp = org.korg, g.ndog = ndog, g.pri = pri, g.ddog = p.ddog;
    g.ostkr += p.ostkr, g.prix += p.prix, g.rasx += p.rasx;
    // The code krn may differ between merged counterparties; the part with the highest rank
    // supplies it.
    if (p.last >= g.last) g.last = p.last, g.krn = org.krn;
  }
  // The contracts of the section.
  std::map<QString, DbfRecord> contracts;
  // Declared outside the block because the contract records are read again when the rows are
  // built. Any index left at -1 reads as blank.
  int fdv = -1, fdgash = -1, fsumdog = -1, fformo = -1;
  if (src.dogovor) {
    DbfTable& t = *src.dogovor;
    auto at = [&](const char* n) { return t.fieldIndex(QString::fromLatin1(n)); };
    const int vo = at("vo"), rasd = at("rasd"), korg = at("korg"), ndog = at("ndog"), ddog = at("ddog");
    fdv = at("dv"), fdgash = at("dgash"), fsumdog = at("sumdog"), fformo = at("formo");
    t.scan([&](const DbfRecord& r) {
      if (r.deleted() || fieldText(r, vo).trimmed() != u"2" || fieldText(r, rasd).trimmed() != in.rasd.trimmed()) return true;
      // The key has the same borrower, number and date form as the lookup below, and both must
      // change together. Of several contracts with one key the first is kept.
      contracts.try_emplace(fieldText(r, korg).trimmed() + u'\x1e' + fieldText(r, ndog).trimmed() + u'\x1e' +
                                QString::number(raw::dateKey(fieldDate(r, ddog))),
                            r);
      return true;
    });
  }
  for (const auto& [k, g] : groups) {
    BookRow r;
    r.fil = QString::number(in.pfil);
    r.rasd = in.rasd.trimmed();
    r.korgp = in.grim;
    r.krn = g.krn;
    r.orgp = g.orgp;
    r.ndog = g.ndog;
    r.ddogDate = g.ddog;
    r.edizm = in.drub;
    r.dat = in.dat2dk;
    r.ostkr = g.ostkr, r.prix = g.prix, r.rasx = g.rasx;
    // For example, 500 owed at 1 January, 200 issued and 150 repaid leave 550.
    r.zadol = r.ostkr + r.prix - r.rasx;
    r.pri = g.pri;
    const auto c = contracts.find(g.orgp + u'\x1e' + g.ndog + u'\x1e' + QString::number(raw::dateKey(g.ddog)));
    // Without a matching contract the row stays, with its dv, dgash, sumdog and formo empty.
    if (c != contracts.end()) {
      r.dvDate = fieldDate(c->second, fdv);
      r.dgash = rtrim(fieldText(c->second, fdgash));
      r.sumdog = inUnit(fieldNumber(c->second, fsumdog), in.drub, in.vsp1);
      r.formo = rtrim(fieldText(c->second, fformo));
    }
    book.rows.push_back(std::move(r));
  }
  std::stable_sort(book.rows.begin(), book.rows.end(), [](const BookRow& a, const BookRow& b) {
    if (int c = compareText(a.krn, b.krn)) return c < 0;
    if (int c = compareText(a.orgp, b.orgp)) return c < 0;
    if (int c = compareText(a.ndog, b.ndog)) return c < 0;
    return a.ddogDate < b.ddogDate;
  });
  // An empty book gets no total row, and the call to back() below needs at least one row.
  if (book.rows.empty()) return book;
  int n = 0;
  BookRow total;
  for (BookRow& r : book.rows) {
    // Right-aligned to the field's five characters: the first row gets four blanks and "1".
    r.nono = QString::number(++n).rightJustified(5, u' ');
    total.sumdog += r.sumdog, total.ostkr += r.ostkr, total.prix += r.prix, total.rasx += r.rasx, total.zadol += r.zadol;
  }
  // This refers into the vector, so its values are copied before push_back, which may move the
  // rows and leave the reference dangling.
  const BookRow& last = book.rows.back();
  total.nono = kItogo;
  total.fil = last.fil, total.rasd = last.rasd, total.edizm = last.edizm, total.dat = last.dat;
  book.rows.push_back(std::move(total));
  return book;
}

// ---------------------------------------------------------------- the month file

std::vector<BookRow> readLoanRows(DbfTable& t) {
  std::vector<BookRow> rows = readRows(t);
  // The dates of both layouts are dates: readRows takes the current debt book's as texts.
  const int ddog = t.fieldIndex(QStringLiteral("ddog")), dv = t.fieldIndex(QStringLiteral("dv"));
  size_t i = 0;
  t.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    // Rows are matched by position: readRows must return the undeleted records in scan order, one
    // row each. i advances only past undeleted records for that reason.
    BookRow& b = rows[i++];
    b.ddog.clear(), b.dv.clear();
    b.ddogDate = fieldDate(r, ddog), b.dvDate = fieldDate(r, dv);
    return true;
  });
  return rows;
}

// None means there was nothing to rewrite: the file is absent or already current. Of the
// exceptions only FileInUse is turned into a result, Busy; others pass to the caller.
Migrated migrateLoans(const QString& monthPath) {
  if (!QFile::exists(monthPath)) return Migrated::None;
  try {
    // The current layout is told apart shared: held exclusively only when it must be rewritten.
    if (DbfTable::open(monthPath, OpenMode::Shared)->fieldIndex(QStringLiteral("korgp")) >= 0) return Migrated::None;
    auto old = DbfTable::open(monthPath, OpenMode::Exclusive);
    // Asked again because another workstation may have rewritten the file between the closing of
    // the shared handle and the exclusive opening.
    if (old->fieldIndex(QStringLiteral("korgp")) >= 0) return Migrated::None;
    const std::vector<BookRow> rows = readLoanRows(*old);
    const std::vector<DbfField> fields = old->fieldIndex(QStringLiteral("foo")) >= 0 ? loanFieldsWithFoo() : loanFields();
    // Written whole beside it and renamed over it while the old file is still held: no other
    // workstation opens either in between, and a failure leaves the old file as it was.
    writeWorkTable(monthPath, rows, fields);
    return Migrated::Done;
  } catch (const FileInUse&) {
    return Migrated::Busy;
  }
}

std::vector<BookRow> loanRowsToStore(const std::vector<BookRow>& shown, const BookKey& key, int drub, bool byCreditor) {
  std::vector<BookRow> out;
  // Each row is taken by value, so the shown rows keep their own unit and key fields.
  for (BookRow r : shown) {
    if (r.nono.trimmed() == kItogo) continue;
    // A row is dropped only when party, number and date are all missing, as in a line added in the
    // browse and left blank. Any one of the three keeps it.
    if ((byCreditor ? r.korgp : r.orgp).trimmed().isEmpty() && r.ndog.trimmed().isEmpty() && !r.ddogDate.isValid()) continue;
    // The key fields are set afresh on every row, so a row added or altered by hand cannot land in
    // another book.
    r.dat = key.dat;
    r.fil = QString::number(key.fil);
    r.rasd = key.rasd.trimmed();
    r.podrasd.clear();
    r.edizm = std::max(1, drub);
    out.push_back(std::move(r));
  }
  return out;
}

Stored storeLoans(const QString& monthPath, const BookKey& key, const std::vector<BookRow>& rows) {
  // The rewrite comes first because the rows are stored with the fields of the current layout.
  // None and Done both go on to the storing.
  if (migrateLoans(monthPath) == Migrated::Busy) return Stored::Busy;
  return storeRows(monthPath, key, rows, loanFields());
}

std::vector<BookRow> storedLoans(const QString& monthPath, const BookKey& key, int drub, int vsp1) {
  std::vector<BookRow> out;
  if (!QFile::exists(monthPath)) return out;
  auto t = DbfTable::open(monthPath, OpenMode::Shared);
  std::vector<BookRow> all = readLoanRows(*t);
  for (BookRow& r : all) {
    // The part is compared as a number, so "1" and "01" are the same part.
    if (r.dat != key.dat || r.fil.trimmed().toInt() != key.fil || r.rasd.trimmed() != key.rasd.trimmed()) continue;
    out.push_back(std::move(r));
  }
  std::stable_sort(out.begin(), out.end(), [](const BookRow& a, const BookRow& b) {
    if (int c = compareText(a.orgp, b.orgp)) return c < 0;
    if (int c = compareText(a.ndog, b.ndog)) return c < 0;
    return a.ddogDate < b.ddogDate;
  });
  // No total is added to an empty result: dolg1 and viewLoans take any row at all as the sign that
  // the book is stored.
  if (out.empty()) return out;
  const Decimal divisor = Decimal::fromInt(std::max(1, drub));
  BookRow total;
  int n = 0;
  for (BookRow& r : out) {
    // A blank or zero edizm counts as roubles; used as it is, it would turn every amount into
    // zero.
    const Decimal unit = Decimal::fromInt(std::max(1, r.edizm));
    // Multiplying first keeps the division, and its rounding, to one last step. An amount of 1500
    // stored with edizm 1000 shows as 1500000 for drub 1 and as 1.5 for drub 1000000 with one
    // decimal place.
    for (Decimal* d : {&r.sumdog, &r.ostkr, &r.prix, &r.rasx}) *d = (*d * unit).divide(divisor, vsp1);
    r.edizm = std::max(1, drub);
    // Recomputed from the amounts just rounded, so that the row adds up in the unit shown; the
    // stored zadol is not used.
    r.zadol = r.ostkr + r.prix - r.rasx;
    r.nono = QString::number(++n).rightJustified(5, u' ');
    total.sumdog += r.sumdog, total.ostkr += r.ostkr, total.prix += r.prix, total.rasx += r.rasx, total.zadol += r.zadol;
  }
  total.nono = kItogo;
  total.edizm = std::max(1, drub);
  out.push_back(std::move(total));
  return out;
}

}  // namespace orve::debtbook
