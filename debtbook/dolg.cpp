// The debt book of a section: its computation, the summary, the month file and its storing
// (see dolg.h; the browse is in dolg_browse.cpp).
#include "debtbook/dolg.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <map>
#include <unistd.h>

#include "debtbook/formvars.h"
#include "debtbook/frame.h"
#include "debtbook/postingsum.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/fileops.h"
#include "platform/dbf/journal.h"
#include "platform/dbf/rawscan.h"
#include "shell/state.h"

namespace orve::debtbook {

namespace {

// The nono of a total row. rowsToStore leaves totals out by this text, so both sides need the same
// one; its five letters fill nono C(5) exactly.
const QString kItogo = QStringLiteral("ИТОГО");
const QString kFederal = QStringLiteral("Федеральный бюджет");
const QString kRegional = QStringLiteral("Бюджет субъекта");

// Pads or cuts, so the result has exactly n characters.
QString pad(const QString& s, int n) { return s.leftJustified(n, u' ', true); }
// The length is tested first, since substr past the end throws; a shorter code, an empty one
// included, gives kRegional.
QString budgetOf(std::string_view code) { return code.size() >= 14 && code.substr(12, 2) == "02" ? kFederal : kRegional; }

// Field positions by name, -1 for a field the table lacks.
struct At {
  // Only refers to the table, which has to outlive it.
  const DbfTable& t;
  int operator()(const char* n) const { return t.fieldIndex(QString::fromLatin1(n)); }
};
// These four readers accept the -1 of a field the table lacks and give an empty text, a zero or an
// invalid date, so tables of another structure are read without a test at each call.
QString text(const DbfRecord& r, int f) { return f >= 0 ? r.text(f) : QString(); }
Decimal number(const DbfRecord& r, int f) { return f >= 0 ? r.number(f) : Decimal(); }
QDate date(const DbfRecord& r, int f) { return f >= 0 ? r.date(f) : QDate(); }
int integer(const DbfRecord& r, int f) { return f >= 0 ? int(r.number(f).toInt64()) : 0; }

// Roubles in the book's unit with vsp1 decimals: 1500000 with drub 1000 and one decimal is 1500.0.
// With drub 1 the amount is only rounded.
Decimal inUnit(const Decimal& roubles, int drub, int vsp1) {
  return drub == 1 ? roubles.round(vsp1) : roubles.divide(Decimal::fromInt(drub), vsp1);
}

// A date text of the rows ("15.03.05.", "15/03/2005") as a date, for the earlier layout.
QDate parseDateText(const QString& s) {
  // "15.03.05." loses its last point, fails as a four-digit year, is read as 1905 and moved to
  // 2005. A text that is no date gives an invalid date.
  QString t = s.trimmed();
  t.replace(u'/', u'.');
  if (t.endsWith(u'.')) t.chop(1);
  QDate d = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
  if (!d.isValid()) {
    d = QDate::fromString(t, QStringLiteral("dd.MM.yy"));
    if (d.isValid() && d.year() < 1950) d = d.addYears(100);
  }
  return d;
}

// The values of a row by field name (both layouts: `korg`/`org` are the earlier names).
Value valueOf(const BookRow& r, const QString& name, char type) {
  // The one place that ties field names to the members of a row. A name unknown here gives a null
  // value, which fill passes over, so a column added to a field list stays blank until it gets its
  // line here. The type matters just for ddog and dv, which are texts in one layout and real dates
  // in the other.
  const QString n = name.toLower();
  auto dateOr = [&](const QDate& d, const QString& t) { return Value(d.isValid() ? d : parseDateText(t)); };
  if (n == u"fil") return r.fil;
  if (n == u"rasd") return r.rasd;
  if (n == u"podrasd") return r.podrasd;
  if (n == u"nono") return r.nono;
  if (n == u"korgp" || n == u"korg") return r.korgp;
  if (n == u"krn") return r.krn;
  if (n == u"orgp" || n == u"org") return r.orgp;
  if (n == u"ndog") return r.ndog;
  // The earlier layout's real dates as the texts of the later one, and back.
  auto textOr = [](const QString& t, const QDate& d) { return Value(t.isEmpty() && d.isValid() ? shortDateText(slashDate(d)) : t); };
  if (n == u"ddog") return type == 'D' ? dateOr(r.ddogDate, r.ddog) : textOr(r.ddog, r.ddogDate);
  if (n == u"dv") return type == 'D' ? dateOr(r.dvDate, r.dv) : textOr(r.dv, r.dvDate);
  if (n == u"edizm") return r.edizm;
  if (n == u"dat") return r.dat;
  if (n == u"dgash") return r.dgash;
  if (n == u"sumdog") return r.sumdog;
  if (n == u"ostkr") return r.ostkr;
  if (n == u"prix") return r.prix;
  if (n == u"rasx") return r.rasx;
  if (n == u"zadol") return r.zadol;
  if (n == u"foo") return r.foo;
  if (n == u"pri") return r.pri;
  if (n == u"procst") return r.procst;
  if (n == u"valuta") return r.valuta;
  if (n == u"srokd") return r.srokd;
  if (n == u"srokp") return r.srokp;
  if (n == u"sroki") return r.sroki;
  if (n == u"dvst") return r.dvst;
  if (n == u"formo") return r.formo;
  if (n == u"vidbud") return r.vidbud;
  if (n == u"gar") return r.gar;
  if (n == u"okopf") return r.okopf;
  if (n == u"yulov") return r.yulov;
  if (n == u"id_1") return r.id_1;
  if (n == u"okopf2") return r.okopf2;
  if (n == u"yulov2") return r.yulov2;
  if (n == u"id_2") return r.id_2;
  if (n == u"zadol0") return r.zadol0;
  if (n == u"ii1") return r.ii1;
  return Value();
}

// Fills a record of `t` from the row; with `check`, a value wider than its field is an error
// naming the row (`place`), never cut.
void fill(DbfRecord& rec, const DbfTable& t, const BookRow& row, bool check, const QString& place) {
  // The table's own fields decide what is written, matched by name and not by position, so one row
  // can go into tables of either layout.
  for (int i = 0; i < t.fieldCount(); ++i) {
    const DbfField& f = t.field(i);
    Value v = valueOf(row, f.name, f.type);
    if (v.isNull()) continue;
    // Texts are measured in CP1251 bytes without trailing blanks, numbers by whether they can be
    // written with the field's width and decimals. Without check a longer text is cut by pad
    // below, so code that must not lose text runs checkRows first.
    if (check) {
      bool fits = true;
      if (f.type == 'C') fits = toCp1251(rtrim(v.text())).size() <= f.width;
      if (f.type == 'N' || f.type == 'F') fits = v.number().toField(f.width, f.decimals).has_value();
      if (!fits)
        throw Error(QStringLiteral("Строка %1 книги: значение поля %2 не помещается в поле файла (%3 знаков).")
                        .arg(place, f.name.toUpper())
                        .arg(f.width),
                    t.path());
    }
    if (f.type == 'C') v = Value(pad(rtrim(v.text()), f.width));
    rec.set(i, v);
  }
}

struct Org {
  QString korg, krn;
};
// The organisations of the counterparty accounts: the key is the account's bytes and its bank's.
raw::BytesMap<Org> organisations(DbfTable* bsporg1) {
  raw::BytesMap<Org> out;
  if (!bsporg1) return out;
  const At at{*bsporg1};
  const int nrs = at("nrs"), nomb = at("nomb"), korg = at("korg"), krn = at("krn");
  // Without the key fields no account gets a name, and a section's book then has no obligations.
  if (nrs < 0 || nomb < 0) return out;
  bsporg1->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    // gather looks names up by the same form, account, "|" and bank, both trimmed; the two have to
    // change together.
    const std::string key = toCp1251(r.text(nrs).trimmed()).toStdString() + '|' + toCp1251(r.text(nomb).trimmed()).toStdString();
    // The first entry of an account stays; a later one is ignored.
    out.try_emplace(key, Org{text(r, korg).trimmed(), text(r, krn).trimmed()});
    return true;
  });
  return out;
}

std::string trimmedBytes(std::string_view b) { return std::string(b.substr(0, size_t(raw::trimmedLength(b)))); }
// Strips both ends; a text of blanks gives an empty string.
std::string leftTrimmed(std::string_view b) {
  size_t i = 0;
  while (i < b.size() && b[i] == ' ') ++i;
  return trimmedBytes(b.substr(i));
}

// The contracts of the section, by name, number and date text.
struct Contract {
  DbfRecord rec;
};
// The separator keeps neighbours from running together: "AB" with "1" and "A" with "B1" stay
// different keys. The date is not trimmed, so both sides of a lookup have to take it from
// groupDate with the same earlier flag.
QString contractKey(const QString& korg, const QString& ndog, const QString& ddog) {
  return korg.trimmed() + u'\x1e' + ndog.trimmed() + u'\x1e' + ddog;
}
// The date text a contract is grouped and looked up by: yyyyMMdd (blank for none) in the earlier
// layout, else dd/MM/yyyy.
QString groupDate(const QDate& d, bool earlier) {
  // An undated obligation still gets a fixed text, blanks between slashes or an empty one, so it
  // finds a contract entered without a date.
  return earlier ? (d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) : QString()) : slashDate(d);
}
// The contracts of kind "3" by creditor, number and date text; only those of the section and
// subsection of `section` when it is given. The first of a key stays.
std::map<QString, DbfRecord> contractsByKey(DbfTable& dogovor, const BookInputs* section, bool earlier) {
  std::map<QString, DbfRecord> out;
  const At at{dogovor};
  const int vo = at("vo"), rasd = at("rasd"), podrasd = at("podrasd"), korg = at("korg"), ndog = at("ndog"), ddog = at("ddog");
  dogovor.scan([&](const DbfRecord& r) {
    if (r.deleted() || text(r, vo).trimmed() != u"3") return true;
    // Both sides are trimmed, so an empty podrasd matches a field of blanks.
    if (section && (text(r, rasd).trimmed() != section->rasd.trimmed() || text(r, podrasd).trimmed() != section->podrasd.trimmed()))
      return true;
    out.try_emplace(contractKey(text(r, korg), text(r, ndog), groupDate(date(r, ddog), earlier)), r);
    return true;
  });
  return out;
}

}  // namespace

// ---------------------------------------------------------------- layouts and texts

Decimal exactInUnit(const Decimal& roubles, int drub) {
  // Also keeps a unit of 0 away from the loop below, where dividing 0 by ten would not end.
  if (drub <= 1) return roubles;
  int places = 0;
  for (int d = drub; d > 1 && d % 10 == 0; d /= 10) ++places;
  const bool power = [&] {
    int d = drub;
    while (d % 10 == 0) d /= 10;
    return d == 1;
  }();
  // 1234567.89 in thousands has scale 2 and the unit three zeros, so five decimals hold 1234.56789
  // exactly. A unit that is no power of ten gets six more decimals instead, as its quotient may
  // not end.
  return roubles.divide(Decimal::fromInt(drub), roubles.scale() + (power ? places : 6));
}

std::vector<DbfField> bookFields() {
  using F = DbfField;
  // The last two, zadol0 and ii1, are the ones replaceRows adds to an imported file; the 35 before
  // them are the count setAsideOutdated takes as the current layout. Each name has to be known to
  // valueOf.
  return {F::C("fil", 1),      F::C("rasd", 1),     F::C("podrasd", 1),  F::C("nono", 5),     F::C("korgp", 100),
          F::C("krn", 8),      F::C("orgp", 100),   F::C("ndog", 14),    F::C("ddog", 10),    F::C("dv", 100),
          F::N("edizm", 7),    F::D("dat"),         F::C("dgash", 30),   F::N("sumdog", 16, 2), F::N("ostkr", 16, 2),
          F::N("prix", 16, 2), F::N("rasx", 16, 2), F::N("zadol", 16, 2), F::C("foo", 20),    F::C("pri", 100),
          F::C("procst", 30),  F::C("valuta", 3),   F::C("srokd", 9),    F::C("srokp", 120),  F::C("sroki", 30),
          F::C("dvst", 100),   F::C("formo", 40),   F::C("vidbud", 50),  F::C("gar", 100),    F::N("okopf", 5),
          F::N("yulov", 1),    F::N("id_1", 5),     F::N("okopf2", 5),   F::N("yulov2", 1),   F::N("id_2", 5),
          F::N("zadol0", 16, 2), F::C("ii1", 254)};
}

std::vector<DbfField> earlierBookFields() {
  using F = DbfField;
  // ddog and dv are real dates here, and korg and org stand for korgp and orgp. readRows
  // recognises this layout by the absence of korgp.
  return {F::C("fil", 1),     F::C("rasd", 1),    F::C("podrasd", 1),  F::C("nono", 5),      F::C("korg", 100),
          F::C("krn", 8),     F::C("org", 100),   F::C("ndog", 14),    F::D("ddog"),         F::D("dv"),
          F::N("edizm", 7),   F::D("dat"),        F::C("dgash", 30),   F::N("sumdog", 16, 2), F::N("ostkr", 16, 2),
          F::N("prix", 16, 2), F::N("rasx", 16, 2), F::N("zadol", 16, 2), F::C("foo", 20),   F::C("pri", 100)};
}

// An invalid date gives ten characters with blanks in place of the digits; ddogText sees by the
// two leading blanks that there is no date.
QString slashDate(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("  /  /    "); }

QString shortDateText(const QString& s) {
  QString t = s;
  t.replace(u'/', u'.');
  const QString x = t.trimmed();
  // "15/03/2005" is ten characters, by now with points for slashes: six from the left, "05" from
  // position 8 and a point make "15.03.05.". Other lengths come back with just the slashes
  // changed.
  if (x.size() == 10) return x.left(6) + x.mid(8, 2) + u'.';
  return t;
}

// No date becomes an empty text rather than points between blanks; rowsToStore counts on that when
// it looks for rows without a date.
QString ddogText(const QString& s) { return s.left(2).trimmed().isEmpty() ? QString() : shortDateText(s); }

QString dgashText(const QString& s) {
  if (s.left(2).trimmed().isEmpty()) return s;
  QString t = s;
  t.replace(u'/', u'.');
  const QString x = t.trimmed();
  // The term may be free text, so it is treated as a date only when the third character is a point
  // and the length fits. "15/03/2005" and "15.03.05" both become "15.03.05."; a term of another
  // shape keeps its wording.
  if (t.size() > 2 && t[2] == u'.' && x.size() == 10) return x.left(6) + x.mid(8, 2) + u'.';
  if (t.size() > 2 && t[2] == u'.' && x.size() == 8) return x + u'.';
  return t;
}

QString srokdText(const QString& s) {
  if (s.trimmed().isEmpty()) return s;
  QString t = s;
  t.replace(u'/', u'.');
  const QString x = t.trimmed();
  // Just the ten-character date is shortened: "15.03.2005" would not fit srokd C(9), "15.03.05."
  // does. Eight characters stay without a closing point, unlike in dgashText.
  if (t.size() > 2 && t[2] == u'.' && x.size() == 10) return x.left(6) + x.mid(8, 2) + u'.';
  return t;
}

QString rateText(const QString& procst) {
  // Trimmed first, so the sign follows the number and not the field's padding: "12,5" with blanks
  // behind it becomes "12,5%".
  const QString t = procst.trimmed();
  return t.contains(u'%') ? t : t + u'%';
}

QString sectionHeading(const QString& rasd, const QString& podrasd) {
  const QString s = rasd.trimmed(), p = podrasd.trimmed();
  if (s == u"1" && p == u"1")
    return QStringLiteral("Кредиты, полученные всеми муниципальными образованиями, расположенными на территории субъекта "
                          "Российской Федерации");
  if (s == u"4")
    return QStringLiteral("Бюджетные кредиты всех муниципальных образований, расположенных на территории субъекта "
                          "Российской Федерации");
  // The other sections get a single blank. computeBook cuts the total's ii1 to the heading's
  // length, so there it is the one letter "И".
  return QStringLiteral(" ");
}

BookInputs currentInputs() {
  // Takes the program's shared state once, so a computation works on fixed inputs even if the
  // state changes later. pfil and drub are raised to at least 1, drub because amounts are divided
  // by it.
  BookInputs in;
  in.dat2dk = dat2dk.get();
  in.pfil = std::max(1, pfil.get());
  in.rasd = rasdsv.get().left(1);
  in.podrasd = purasd.get().left(1);
  in.drub = std::max(1, drub.get());
  in.vsp1 = vsp1.get();
  in.grim = shell::grim.get().trimmed();
  in.garant = garant.get();
  return in;
}

// The accounts of kind "3" of one section and subsection. With asStored, which gather passes for
// the earlier computation, inner blanks stay; otherwise they are removed and the account is padded
// to 14 characters.
QStringList sectionAccounts(DbfTable& ustdolg, const QString& rasd, const QString& podrasd, bool asStored) {
  QStringList out;
  const At at{ustdolg};
  const int vo = at("vo"), r = at("rasd"), p = at("podrasd"), ndnk = at("ndnk");
  ustdolg.scan([&](const DbfRecord& rec) {
    if (rec.deleted() || text(rec, vo).trimmed() != u"3") return true;
    if (text(rec, r).trimmed() != rasd.trimmed() || text(rec, p).trimmed() != podrasd.trimmed()) return true;
    QString a = text(rec, ndnk);
    if (!asStored) a = pad(a.remove(u' '), 14);
    // Each account once: listed twice, its postings would count twice.
    if (!a.trimmed().isEmpty() && !out.contains(a)) out << a;
    return true;
  });
  return out;
}

// ---------------------------------------------------------------- the computation

namespace {

// The receipts, repayments and opening debt of one counterparty, contract number and date.
struct Part {
  // Kept as CP1251 bytes, the form in which the postings are compared; only the number is decoded,
  // when the groups are made.
  std::string nrs, nomb, ndog;
  QDate ddog;
  Decimal ostkr, prix, rasx;
  // The order of the rows (repayments, receipts, balances): the last row gives the columns
  // other than the sums.
  uint64_t last = 0;
  QString vidbud;
};

// The parts grouped by creditor name, contract number and date text; sums and the last part.
struct Group {
  QString korg, ndog, ddog;
  Decimal ostkr, prix, rasx;
  uint64_t last = 0;
  QString krn, vidbud;
};

struct Gathered {
  std::vector<Group> groups;
};

// The whole book takes the accounts of every section, keeps its amounts unrounded and keeps the
// counterparties the organisations classifier does not name (with a blank creditor).
struct Whole {
  QStringList accounts;
};

// Works in three passes: the postings of td01 up to the report date, the opening balances of
// ved00, then the joining of both by creditor name, so several accounts of one creditor end in one
// group. A source that is not given adds nothing.
Gathered gather(const BookInputs& in, const BookSources& src, bool earlier, const Whole* whole = nullptr) {
  const QStringList accounts =
      whole ? whole->accounts : src.ustdolg ? sectionAccounts(*src.ustdolg, in.rasd, in.podrasd, earlier) : QStringList();
  raw::BytesSet wanted;
  // The wanted accounts get the very form the comparison below produces: 14 bytes with their
  // blanks for the earlier computation, trimmed bytes otherwise.
  for (const QString& a : accounts) wanted.insert(earlier ? toCp1251(pad(a, 14)).toStdString() : trimmedBytes(toCp1251(a).toStdString()));
  const raw::BytesMap<Org> orgs = organisations(src.bsporg1);
  raw::BytesMap<Part> parts;
  // Bases that rank the rows: record numbers have 32 bits, so a receipt ranks above every
  // repayment and a balance above both. A repayment in record 500 ranks 500, a receipt in record 3
  // ranks 2^40 + 3 and so counts as the later one.
  const uint64_t kReceipts = uint64_t(1) << 40, kBalances = uint64_t(1) << 41;
  auto partOf = [&](std::string key, std::string nrs, std::string nomb, std::string ndog, const QDate& ddog) -> Part& {
    // The first row of a key fills in the account, bank, number and date; later rows find the part
    // and leave these alone.
    auto [it, fresh] = parts.try_emplace(std::move(key));
    if (fresh) {
      it->second.nrs = std::move(nrs);
      it->second.nomb = std::move(nomb);
      it->second.ndog = std::move(ndog);
      it->second.ddog = ddog;
    }
    return it->second;
  };
  const Decimal divisor = Decimal::fromInt(in.drub);
  // Without accounts nothing could match, so the postings are not scanned at all.
  if (src.td01 && !wanted.empty()) {
    DbfTable& t = *src.td01;
    const At at{t};
    const raw::Slice nd = raw::slice(t, t.requireField(QStringLiteral("nd"))), nk = raw::slice(t, t.requireField(QStringLiteral("nk")));
    const raw::Slice nrs = raw::slice(t, t.requireField(QStringLiteral("nrs"))), nomb = raw::slice(t, t.requireField(QStringLiteral("nomb")));
    const raw::Slice ndog = raw::slice(t, t.requireField(QStringLiteral("ndog"))), ddog = raw::slice(t, t.requireField(QStringLiteral("ddog")));
    // ist1 may be missing, unlike the fields asked for with requireField; budgetOf then gets an
    // empty code.
    const int ist1 = at("ist1");
    const PostingSum money(t);
    const int dv = t.requireField(QStringLiteral("dv")), ddogField = t.requireField(QStringLiteral("ddog"));
    const raw::Slice ist = ist1 >= 0 ? raw::slice(t, ist1) : raw::Slice{};
    const int until = raw::dateKey(in.dat2dk);
    const uint32_t count = t.recordCount();
    std::string key;
    t.scan([&](const DbfRecord& r) {
      // Reports progress at records 1, 65537, 131073 and so on, before deleted rows are passed
      // over.
      if (src.step && (r.recno() & 0xFFFF) == 1) src.step(r.recno(), count);
      if (r.deleted()) return true;
      auto matches = [&](const raw::Slice& s) {
        const std::string_view b = raw::bytes(r, s);
        if (!earlier) return wanted.count(leftTrimmed(b)) > 0;
        // The earlier computation compares the accounts as stored, blanks and all.
        std::string stored(b);
        stored.resize(14, ' ');
        return wanted.count(stored) > 0;
      };
      // A wanted account in nk makes a receipt, in nd a repayment. A posting between two accounts
      // of the section is both: it goes into prix and rasx alike and leaves the debt unchanged.
      const bool receipt = matches(nk), repayment = matches(nd);
      if (!receipt && !repayment) return true;
      // Postings after the report date stay out of the book; those of the day itself count.
      if (raw::dateKey(r, dv) > until) return true;
      const std::string_view a = raw::bytes(r, nrs), b = raw::bytes(r, nomb);
      // A posting with neither account nor bank has no counterparty to name and is left out, of
      // the whole book as well.
      if (raw::trimmedLength(a) == 0 && raw::trimmedLength(b) == 0) return true;
      key.clear();
      raw::append(key, r, nrs);
      raw::append(key, r, nomb);
      const std::string_view n = raw::bytes(r, ndog);
      // The number goes in without its leading blanks and is closed by a separator because its
      // length varies; otherwise number and date could run into each other.
      key.append(leftTrimmed(n));
      key.push_back('\x1e');
      raw::append(key, r, ddog);
      Decimal amount = money.of(r);
      // Except in the whole book, each posting is rounded before it is summed. In thousands
      // without decimals three postings of 1400 give 1 + 1 + 1 = 3, although their sum is 4.2.
      amount = whole ? exactInUnit(amount, in.drub) : in.drub == 1 ? amount.round(in.vsp1) : amount.divide(divisor, in.vsp1);
      Part& p = partOf(key, leftTrimmed(a), leftTrimmed(b), leftTrimmed(n), r.date(ddogField));
      const QString vidbud = earlier ? QString() : budgetOf(ist1 >= 0 ? raw::bytes(r, ist) : std::string_view());
      // Repayments, then receipts: the later one gives the kind of budget.
      if (repayment) {
        p.rasx += amount;
        p.last = std::max<uint64_t>(p.last, r.recno());
        // Holds only when this row is the latest of its part so far; a receipt met before keeps
        // its own kind of budget.
        if (p.last == r.recno()) p.vidbud = vidbud;
      }
      if (receipt) {
        p.prix += amount;
        p.last = std::max<uint64_t>(p.last, kReceipts + r.recno());
        if (p.last == kReceipts + r.recno()) p.vidbud = vidbud;
      }
      return true;
    });
  }
  if (src.ved00 && !wanted.empty()) {
    DbfTable& t = *src.ved00;
    const At at{t};
    const int vo = at("vo"), ndnk = at("ndnk"), nrs = at("nrs"), nomb = at("nomb"), ndog = at("ndog"), ddog = at("ddog");
    const int ost0 = at("ost0"), bk = at("bk");
    t.scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      if (!earlier && text(r, vo).trimmed() != u"3") return true;
      QString account = text(r, ndnk);
      account.remove(u' ');
      if (!earlier) account = account.left(10);
      const std::string acc = toCp1251(earlier ? pad(account, 14) : account).toStdString();
      if (!wanted.count(earlier ? acc : trimmedBytes(acc))) return true;
      const QString a = text(r, nrs).trimmed(), b = text(r, nomb).trimmed();
      if (a.isEmpty() && b.isEmpty()) return true;
      const QString n = text(r, ndog).trimmed();
      const QDate d = date(r, ddog);
      const std::string ab = toCp1251(a).toStdString(), bb = toCp1251(b).toStdString();
      // The leading "B" keeps a balance's part apart from the parts of the postings; they meet in
      // the groups, by name, number and date.
      const std::string key = "B" + ab + '|' + bb + '|' + toCp1251(n).toStdString() + '|' + std::to_string(raw::dateKey(d));
      Part& p = partOf(key, ab, bb, toCp1251(n).toStdString(), d);
      // ost0 is stored with the opposite sign: -500 in the table is an opening debt of 500.
      p.ostkr += whole ? exactInUnit(-number(r, ost0), in.drub) : inUnit(-number(r, ost0), in.drub, in.vsp1);
      // No maximum is taken here: a balance ranks above the postings, and of several balances the
      // one read last stands.
      p.last = kBalances + r.recno();
      if (!earlier) p.vidbud = budgetOf(toCp1251(text(r, bk)).toStdString());
      return true;
    });
  }
  // Names, then the groups by creditor name, number and date text.
  std::map<QString, Group> groups;
  for (auto& [key, p] : parts) {
    const auto org = orgs.find(p.nrs + '|' + p.nomb);
    // An account missing from the organisations has no name: its rows drop out of a section's
    // book; the whole book keeps them under a blank creditor.
    const bool named = org != orgs.end() && !org->second.korg.isEmpty();
    if (!named && !whole) continue;
    const Org none;
    const Org& o = named ? org->second : none;
    const QString ndog = fromCp1251(p.ndog);
    const QString ddog = groupDate(p.ddog, earlier);
    // This key has to be built as contractsByKey builds its own, since the books look up the
    // group's contract by it.
    Group& g = groups[contractKey(o.korg, ndog, ddog)];
    g.korg = o.korg;
    g.ndog = ndog;
    g.ddog = ddog;
    g.ostkr += p.ostkr;
    g.prix += p.prix;
    g.rasx += p.rasx;
    // The part with the latest row gives krn and vidbud, so the outcome does not depend on the
    // order in which the parts come.
    if (p.last >= g.last) {
      g.last = p.last;
      g.krn = o.krn;
      g.vidbud = p.vidbud;
    }
  }
  Gathered out;
  // The map hands the groups out sorted by key, so rows that later compare equal keep a fixed
  // order under the stable sort.
  for (auto& [k, g] : groups) out.groups.push_back(std::move(g));
  return out;
}

void number(std::vector<BookRow>& rows) {
  int n = 0;
  // Right-justified to five characters, "    1" and "   12", so that sorting by text keeps the
  // numeric order up to 99999.
  for (BookRow& r : rows) r.nono = QString::number(++n).rightJustified(5, u' ');
}

BookRow totalOf(const std::vector<BookRow>& rows, const QString& ii1) {
  BookRow t;
  // Needs at least one row; the computations return their blank row before they come here.
  // Section, day and unit are taken from the last row.
  const BookRow& last = rows.back();
  t.fil = last.fil;
  t.rasd = last.rasd;
  t.podrasd = last.podrasd;
  t.edizm = last.edizm;
  t.dat = last.dat;
  t.nono = kItogo;
  // Adds the amounts as they stand in the rows, rounded ones included, so the total agrees with
  // the column above it.
  for (const BookRow& r : rows) {
    t.sumdog += r.sumdog;
    t.ostkr += r.ostkr;
    t.prix += r.prix;
    t.rasx += r.rasx;
    t.zadol += r.zadol;
    t.zadol0 += r.zadol0;
  }
  t.ii1 = ii1;
  return t;
}

// What a book row of either layout takes alike from its group and its contract `k` (the
// contract's fields `pri`, `sumdog` and `foo` at the positions given).
struct ContractFields {
  int pri, sumdog, foo;
};
BookRow bookRowOf(const BookInputs& in, const Group& grp, const DbfRecord& k, ContractFields f) {
  // In section 2 the parties change places: korgp comes from the contract's pri and the gathered
  // name goes to orgp. Elsewhere the gathered name is korgp and orgp comes from in.grim.
  const bool guarantees = in.rasd.trimmed() == u"2";
  BookRow r;
  r.fil = QString::number(in.pfil);
  r.rasd = in.rasd;
  r.podrasd = in.podrasd;
  r.korgp = guarantees ? rtrim(text(k, f.pri)) : grp.korg;
  r.orgp = guarantees ? grp.korg : in.grim;
  r.krn = grp.krn;
  r.ndog = grp.ndog;
  r.edizm = in.drub;
  r.dat = in.dat2dk;
  r.sumdog = inUnit(number(k, f.sumdog), in.drub, in.vsp1);
  r.ostkr = grp.ostkr;
  r.prix = grp.prix;
  r.rasx = grp.rasx;
  // Opening debt plus receipts less repayments: 100 + 50 - 30 = 120, worked out from amounts that
  // are already in the book's unit.
  r.zadol = r.ostkr + r.prix - r.rasx;
  r.foo = rtrim(text(k, f.foo));
  r.pri = rtrim(text(k, f.pri));
  return r;
}

BookRow blankRow(const BookInputs& in) {
  // Stands for a book without obligations, so the result still has a row. It carries no name,
  // number or date, and rowsToStore drops it again for that reason.
  BookRow r;
  r.nono = QStringLiteral("    1");
  r.fil = QString::number(in.pfil);
  r.rasd = in.rasd;
  r.podrasd = in.podrasd;
  r.dat = in.dat2dk;
  r.edizm = 1;
  return r;
}

}  // namespace

void numberRows(std::vector<BookRow>& rows) { number(rows); }
// The rows must not be empty and must not hold a total yet, or its sums would be counted twice.
BookRow totalRow(const std::vector<BookRow>& rows) { return totalOf(rows, kItogo); }

std::vector<BookRow> computeBook(const BookInputs& in, const BookSources& src) {
  // Joins the sums from gather with the contract of the same creditor, number and date, which
  // gives the remaining texts and the contract sum.
  const Gathered g = gather(in, src, false);
  std::map<QString, DbfRecord> contracts;
  // Positions are found once, before the loop over the groups; one left at -1 reads as blank or
  // zero.
  int fdgash = -1, ffoo = -1, fpri = -1, fprocst = -1, fvaluta = -1, fsrokd = -1, fsrokp = -1, fsroki = -1, fdvst = -1,
      fformo = -1, fsumdog = -1, fdv = -1, fok = -1, fyu = -1, fid = -1, fok2 = -1, fyu2 = -1, fid2 = -1;
  if (src.dogovor) {
    const At at{*src.dogovor};
    fdgash = at("dgash"), ffoo = at("foo"), fpri = at("pri"), fprocst = at("procst"), fvaluta = at("valuta");
    fsrokd = at("srokd"), fsrokp = at("srokp"), fsroki = at("sroki"), fdvst = at("dvst"), fformo = at("formo");
    fsumdog = at("sumdog"), fdv = at("dv"), fok = at("okopf"), fyu = at("yulov"), fid = at("id_1");
    fok2 = at("okopf2"), fyu2 = at("yulov2"), fid2 = at("id_2");
    contracts = contractsByKey(*src.dogovor, &in, false);
  }
  const bool guarantees = in.rasd.trimmed() == u"2";
  const QString heading = sectionHeading(in.rasd, in.podrasd);
  std::vector<BookRow> rows;
  for (const Group& grp : g.groups) {
    const auto c = contracts.find(contractKey(grp.korg, grp.ndog, grp.ddog));
    // Only obligations the contracts classifier registers for the section.
    if (c == contracts.end()) continue;
    const DbfRecord& k = c->second;
    // The braces follow the order of ContractFields: pri, sumdog, foo. All three are plain ints,
    // so a swapped pair would compile unnoticed.
    BookRow r = bookRowOf(in, grp, k, {fpri, fsumdog, ffoo});
    r.ddog = ddogText(grp.ddog);
    r.dv = shortDateText(slashDate(date(k, fdv)));
    r.dgash = dgashText(rtrim(text(k, fdgash)));
    r.procst = rateText(text(k, fprocst));
    r.valuta = rtrim(text(k, fvaluta));
    r.srokd = srokdText(rtrim(text(k, fsrokd)));
    r.srokp = rtrim(text(k, fsrokp));
    r.sroki = rtrim(text(k, fsroki));
    r.dvst = rtrim(text(k, fdvst));
    r.formo = rtrim(text(k, fformo));
    r.vidbud = grp.vidbud;
    r.gar = rtrim(in.garant);
    r.okopf = integer(k, fok), r.yulov = integer(k, fyu), r.id_1 = integer(k, fid);
    r.okopf2 = integer(k, fok2), r.yulov2 = integer(k, fyu2), r.id_2 = integer(k, fid2);
    // The first triple always describes the party in `korgp`.
    if (guarantees) std::swap(r.okopf, r.okopf2), std::swap(r.yulov, r.yulov2), std::swap(r.id_1, r.id_2);
    r.ii1 = heading;
    rows.push_back(std::move(r));
  }
  // By creditor, number and the date text (day first, as text).
  std::stable_sort(rows.begin(), rows.end(), [](const BookRow& a, const BookRow& b) {
    // The order gather gives is not enough: in section 2 korgp comes from the contract's pri and
    // not from the group's key.
    if (int c = compareText(a.korgp, b.korgp)) return c < 0;
    if (int c = compareText(a.ndog, b.ndog)) return c < 0;
    return compareText(a.ddog, b.ddog) < 0;
  });
  if (rows.empty()) {
    BookRow blank = blankRow(in);
    blank.ii1 = heading;
    return {blank};
  }
  // Numbered after the sort and before the total is added, since numbering would overwrite the
  // total's own text in nono.
  number(rows);
  // The total's `ii1` is cut to the width the section's heading gives the column.
  rows.push_back(totalOf(rows, kItogo.left(std::max<qsizetype>(1, heading.size()))));
  return rows;
}

// Takes each row of kind "3" that names a section, whichever it is; a row without one is left out.
// The accounts come with blanks removed and 14 characters wide.
QStringList bookAccounts(DbfTable& ustdolg) {
  QStringList out;
  const At at{ustdolg};
  const int vo = at("vo"), r = at("rasd"), ndnk = at("ndnk");
  ustdolg.scan([&](const DbfRecord& rec) {
    if (rec.deleted() || text(rec, vo).trimmed() != u"3" || text(rec, r).trimmed().isEmpty()) return true;
    const QString a = pad(text(rec, ndnk).remove(u' '), 14);
    if (!a.trimmed().isEmpty() && !out.contains(a)) out << a;
    return true;
  });
  return out;
}

std::vector<BookRow> computeWholeBook(const BookInputs& in, const BookSources& src) {
  // An absent ustdolg gives no accounts, so neither postings nor balances are scanned and the
  // blank row comes back.
  const Whole whole{src.ustdolg ? bookAccounts(*src.ustdolg) : QStringList()};
  const Gathered g = gather(in, src, false, &whole);
  // The contracts of kind "3" of every section; one entered under two sections is joined once,
  // by its first entry, or it would count twice.
  std::map<QString, DbfRecord> contracts;
  int fdv = -1, fdgash = -1, fsumdog = -1, fsrokp = -1, fsroki = -1, fformo = -1;
  if (src.dogovor) {
    const At at{*src.dogovor};
    fdv = at("dv"), fdgash = at("dgash"), fsumdog = at("sumdog"), fsrokp = at("srokp"), fsroki = at("sroki"), fformo = at("formo");
    contracts = contractsByKey(*src.dogovor, nullptr, false);
  }
  // The section of the inputs still decides what orgp shows, though the rows come from every
  // section.
  const bool guarantees = in.rasd.trimmed() == u"2";
  struct Sorted {
    BookRow row;
    // Kept apart from the row because shortening changes the order: "15/03/1999" sorts before
    // "15/03/2005", but "15.03.99." after "15.03.05.". The row gets its short texts once the sort
    // is done.
    QString dv, ddog, dgash;  // the texts as they are compared
  };
  std::vector<Sorted> sorted;
  sorted.reserve(g.groups.size());
  for (const Group& grp : g.groups) {
    const auto c = contracts.find(contractKey(grp.korg, grp.ndog, grp.ddog));
    // Unlike in computeBook, an obligation without a contract keeps its row; what the contract
    // would have given stays blank or zero.
    const DbfRecord* k = c == contracts.end() ? nullptr : &c->second;
    Sorted s;
    BookRow& r = s.row;
    r.korgp = grp.korg;
    r.orgp = guarantees ? grp.korg : in.grim;
    r.ndog = grp.ndog;
    s.ddog = grp.ddog;
    r.ostkr = grp.ostkr;
    r.prix = grp.prix;
    r.rasx = grp.rasx;
    r.zadol = r.ostkr + r.prix - r.rasx;
    r.edizm = in.drub;
    r.dat = in.dat2dk;
    if (k) {
      s.dv = slashDate(date(*k, fdv));
      s.dgash = rtrim(text(*k, fdgash));
      r.sumdog = exactInUnit(number(*k, fsumdog), in.drub);
      r.srokp = rtrim(text(*k, fsrokp));
      r.sroki = rtrim(text(*k, fsroki));
      r.formo = rtrim(text(*k, fformo));
    }
    sorted.push_back(std::move(s));
  }
  std::stable_sort(sorted.begin(), sorted.end(), [](const Sorted& a, const Sorted& b) {
    // The first difference among the six texts decides; rows equal in all of them keep the order
    // of the groups.
    for (const auto& [x, y] : {std::pair{&a.row.korgp, &b.row.korgp}, {&a.row.orgp, &b.row.orgp}, {&a.row.ndog, &b.row.ndog},
                               {&a.ddog, &b.ddog}, {&a.dv, &b.dv}, {&a.dgash, &b.dgash}})
      if (int c = compareText(*x, *y)) return c < 0;
    return false;
  });
  const QString heading =
      QStringLiteral("Договоры и соглашения о полученных бюджетных ссуд и кредитов от бюджетов других уровней");
  std::vector<BookRow> rows;
  rows.reserve(sorted.size() + 1);
  for (Sorted& s : sorted) {
    BookRow& r = s.row;
    r.dv = s.dv.isEmpty() ? QString() : shortDateText(s.dv);
    r.ddog = ddogText(s.ddog);
    r.dgash = dgashText(s.dgash);
    r.ii1 = heading;
    rows.push_back(std::move(r));
  }
  if (rows.empty()) {
    BookRow blank = blankRow(in);
    blank.ii1 = heading;
    return {blank};
  }
  number(rows);
  rows.push_back(totalOf(rows, kItogo));
  return rows;
}

std::vector<DbfField> wholeBookFields(int decimals) {
  using F = DbfField;
  // At least two decimals keep the kopecks; eight are what amounts kept exact in millions need, 2
  // + 6.
  const int d = std::clamp(decimals, 2, 8);
  // There are no columns for fil, section or subsection; computeWholeBook leaves these unset in
  // its rows.
  return {F::C("nono", 5),       F::C("korgp", 100),    F::C("orgp", 100),   F::C("ndog", 30),    F::C("ddog", 10),
          F::C("dv", 100),       F::C("dgash", 30),     F::N("sumdog", 20, d), F::N("ostkr", 20, d), F::N("prix", 20, d),
          F::N("rasx", 20, d),   F::N("zadol", 20, d),  F::C("srokp", 120),  F::C("sroki", 30),   F::C("formo", 40),
          F::N("zadol0", 20, d), F::C("ii1", 254)};
}

std::vector<BookRow> computeEarlierBook(const BookInputs& in, const BookSources& src) {
  // With true the groups are keyed by yyyyMMdd; contractsByKey below gets the same flag, or no
  // contract would be found.
  const Gathered g = gather(in, src, true);
  std::map<QString, DbfRecord> contracts;
  int fdv = -1, fdgash = -1, fsumdog = -1, ffoo = -1, fpri = -1;
  if (src.dogovor) {
    const At at{*src.dogovor};
    fdv = at("dv"), fdgash = at("dgash"), fsumdog = at("sumdog"), ffoo = at("foo"), fpri = at("pri");
    contracts = contractsByKey(*src.dogovor, &in, true);
  }
  std::vector<BookRow> rows;
  for (const Group& grp : g.groups) {
    const auto c = contracts.find(contractKey(grp.korg, grp.ndog, grp.ddog));
    if (c == contracts.end()) continue;
    const DbfRecord& k = c->second;
    BookRow r = bookRowOf(in, grp, k, {fpri, fsumdog, ffoo});
    // The key text turns back into a date; the empty text of an undated contract gives an invalid
    // one.
    r.ddogDate = QDate::fromString(grp.ddog, QStringLiteral("yyyyMMdd"));
    r.dvDate = date(k, fdv);
    r.dgash = rtrim(text(k, fdgash));
    rows.push_back(std::move(r));
  }
  std::stable_sort(rows.begin(), rows.end(), [](const BookRow& a, const BookRow& b) {
    if (int c = compareText(a.korgp, b.korgp)) return c < 0;
    if (int c = compareText(a.ndog, b.ndog)) return c < 0;
    // Real dates are compared, so the rows follow the calendar and not the day of the month as the
    // texts in computeBook do.
    return a.ddogDate < b.ddogDate;
  });
  if (rows.empty()) return {blankRow(in)};
  number(rows);
  rows.push_back(totalOf(rows, QString()));
  return rows;
}

// Sums the debt of a month file by section, subsection and kind of budget, one row for each
// combination, in the order of these texts.
std::vector<BookRow> summaryBook(DbfTable& month, const BookInputs& in) {
  const At at{month};
  const int rasd = at("rasd"), podrasd = at("podrasd"), vidbud = at("vidbud"), zadol = at("zadol"), zadol0 = at("zadol0");
  const int formo = at("formo"), valuta = at("valuta"), edizm = at("edizm");
  struct Sum {
    QString rasd, podrasd, vidbud, formo, valuta;
    Decimal zadol, zadol0;
  };
  std::map<QString, Sum> sums;
  const Decimal divisor = Decimal::fromInt(in.drub);
  auto scaled = [&](const Decimal& v, const DbfRecord& r) {
    // A unit of 0 or a missing edizm counts as 1. An amount of 1500 with edizm 1000 is 1500000
    // roubles, in millions with one decimal 1.5. Each row is scaled by its own unit before it is
    // summed.
    const Decimal unit = edizm >= 0 && !number(r, edizm).isZero() ? number(r, edizm) : Decimal::fromInt(1);
    return (v * unit).divide(divisor, in.vsp1);
  };
  month.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const QString s = text(r, rasd).trimmed(), p = text(r, podrasd).trimmed(), v = text(r, vidbud).trimmed();
    Sum& x = sums[s + u'\x1e' + p + u'\x1e' + v];
    x.rasd = s, x.podrasd = p, x.vidbud = v;
    x.zadol += scaled(number(r, zadol), r);
    // A file the import made has no overdue debt: it counts as 0.
    x.zadol0 += scaled(number(r, zadol0), r);
    // Form and currency are not summed: the row read last gives them for the whole group.
    x.formo = rtrim(text(r, formo));
    x.valuta = rtrim(text(r, valuta));
    return true;
  });
  std::vector<BookRow> out;
  for (const auto& [k, x] : sums) {
    BookRow r;
    r.fil = QStringLiteral("1");
    r.rasd = x.rasd;
    r.podrasd = x.podrasd;
    r.dat = in.dat2dk;
    r.edizm = 1;
    r.zadol = x.zadol;
    r.zadol0 = x.zadol0;
    r.formo = x.formo;
    r.valuta = x.valuta;
    r.vidbud = x.rasd == u"4" ? x.vidbud : QString();
    if (x.rasd == u"1" && x.podrasd == u"1")
      r.ii1 = QStringLiteral("Информация о кредитах, полученных муниципальными образованиями       от кредитных организаций");
    else if (x.rasd == u"2")
      r.ii1 = QStringLiteral("Информация о муниципальных гарантиях");
    else if (x.rasd == u"4")
      r.ii1 = QStringLiteral("Информация о бюджетных кредитах, привлеченных в местный бюджет от       других бюджетов бюджетной "
                             "системы Российской Федерации");
    else
      r.ii1 = QStringLiteral("Информация об иных долговых обязательствах муниципальных образований,       принятых до введения "
                             "в действие бюджетного кодекса Российской Федерации");
    out.push_back(std::move(r));
  }
  return out;
}

// ---------------------------------------------------------------- work table and month file

void writeWorkTable(const QString& path, const std::vector<BookRow>& rows, bool earlier) {
  writeWorkTable(path, rows, earlier ? earlierBookFields() : bookFields());
}

void writeWorkTable(const QString& path, const std::vector<BookRow>& rows, const std::vector<DbfField>& fields) {
  // The unique name is made from path itself, so the new table lies in the same folder as the one
  // it is to replace.
  const QString tmp = fileops::createUnique(path + QStringLiteral("."), QStringLiteral(".new"));
  replaceWhole(path, tmp, fields, [&](DbfTable& t) {
    for (const BookRow& r : rows) {
      DbfRecord rec = t.blank();
      // Unchecked: a text longer than its field is cut in the work table and raises no error.
      fill(rec, t, r, false, r.nono);
      t.append(rec);
    }
  });
}

std::vector<BookRow> readRows(DbfTable& t, const std::function<bool(const DbfRecord&)>& keep) {
  std::vector<BookRow> out;
  const At at{t};
  // The layout is known by its field names, so the caller does not have to say which one the table
  // has.
  const bool earlier = at("korgp") < 0;
  // Gives the position of the first name, or of the second when the first is missing and a second
  // is given.
  auto f = [&](const char* a, const char* b = nullptr) { return at(a) >= 0 || !b ? at(a) : at(b); };
  const int fil = at("fil"), rasd = at("rasd"), podrasd = at("podrasd"), nono = at("nono"), korgp = f("korgp", "korg");
  const int krn = at("krn"), orgp = f("orgp", "org"), ndog = at("ndog"), ddog = at("ddog"), dv = at("dv"), edizm = at("edizm");
  const int dat = at("dat"), dgash = at("dgash"), sumdog = at("sumdog"), ostkr = at("ostkr"), prix = at("prix"), rasx = at("rasx");
  const int zadol = at("zadol"), foo = at("foo"), pri = at("pri"), procst = at("procst"), valuta = at("valuta"), srokd = at("srokd");
  const int srokp = at("srokp"), sroki = at("sroki"), dvst = at("dvst"), formo = at("formo"), vidbud = at("vidbud"), gar = at("gar");
  const int okopf = at("okopf"), yulov = at("yulov"), id_1 = at("id_1"), okopf2 = at("okopf2"), yulov2 = at("yulov2"), id_2 = at("id_2");
  const int zadol0 = at("zadol0"), ii1 = at("ii1");
  t.scan([&](const DbfRecord& r) {
    // An empty keep takes each row that is not deleted.
    if (r.deleted() || (keep && !keep(r))) return true;
    BookRow b;
    b.fil = rtrim(text(r, fil)), b.rasd = rtrim(text(r, rasd)), b.podrasd = rtrim(text(r, podrasd)), b.nono = rtrim(text(r, nono));
    b.korgp = rtrim(text(r, korgp)), b.krn = rtrim(text(r, krn)), b.orgp = rtrim(text(r, orgp)), b.ndog = rtrim(text(r, ndog));
    // Only the pair of dates the table really has is filled, as real dates or as texts; valueOf
    // turns one into the other when the row is written in the other layout.
    if (earlier) {
      b.ddogDate = date(r, ddog), b.dvDate = date(r, dv);
    } else {
      b.ddog = rtrim(text(r, ddog)), b.dv = rtrim(text(r, dv));
    }
    b.edizm = integer(r, edizm), b.dat = date(r, dat), b.dgash = rtrim(text(r, dgash));
    b.sumdog = number(r, sumdog), b.ostkr = number(r, ostkr), b.prix = number(r, prix), b.rasx = number(r, rasx);
    b.zadol = number(r, zadol), b.foo = rtrim(text(r, foo)), b.pri = rtrim(text(r, pri)), b.procst = rtrim(text(r, procst));
    b.valuta = rtrim(text(r, valuta)), b.srokd = rtrim(text(r, srokd)), b.srokp = rtrim(text(r, srokp));
    b.sroki = rtrim(text(r, sroki)), b.dvst = rtrim(text(r, dvst)), b.formo = rtrim(text(r, formo));
    b.vidbud = rtrim(text(r, vidbud)), b.gar = rtrim(text(r, gar));
    b.okopf = integer(r, okopf), b.yulov = integer(r, yulov), b.id_1 = integer(r, id_1);
    b.okopf2 = integer(r, okopf2), b.yulov2 = integer(r, yulov2), b.id_2 = integer(r, id_2);
    b.zadol0 = number(r, zadol0), b.ii1 = rtrim(text(r, ii1));
    out.push_back(std::move(b));
    return true;
  });
  return out;
}

bool BookKey::matches(const DbfRecord& r, const DbfTable& t) const {
  const At at{t};
  // fil is compared as a number, so blanks around it do not matter; section and subsection are
  // compared trimmed on both sides.
  return date(r, at("dat")) == dat && text(r, at("fil")).trimmed().toInt() == fil && text(r, at("rasd")).trimmed() == rasd.trimmed() &&
         text(r, at("podrasd")).trimmed() == podrasd.trimmed();
}

bool bookStored(const QString& monthPath, const BookKey& key) {
  // No month file means that nothing is stored yet.
  if (!QFile::exists(monthPath)) return false;
  auto t = DbfTable::open(monthPath, OpenMode::Shared);
  bool found = false;
  t->scan([&](const DbfRecord& r) {
    // Returning false ends the scan at the first match, so found keeps the result of the last row
    // tested.
    found = !r.deleted() && key.matches(r, *t);
    return !found;
  });
  return found;
}

std::vector<BookRow> rowsToStore(const std::vector<BookRow>& shown, const BookKey& key, int drub, bool earlier) {
  std::vector<BookRow> out;
  const Decimal unit = Decimal::fromInt(std::max(1, drub));
  // Works on copies, so the rows on show keep their unit, their key fields and their total.
  for (BookRow r : shown) {
    if (r.nono.trimmed() == kItogo) continue;
    const bool dated = earlier ? r.ddogDate.isValid() : !r.ddog.trimmed().isEmpty();
    // Drops the blank row of an empty book; a row with a name, a number or a date is kept even
    // when its amounts are zero.
    if (r.korgp.trimmed().isEmpty() && r.ndog.trimmed().isEmpty() && !dated) continue;
    // The key overwrites what the rows carried, so BookKey::matches finds each of them when the
    // book is stored again.
    r.dat = key.dat;
    r.fil = QString::number(key.fil);
    r.rasd = key.rasd;
    r.podrasd = key.podrasd;
    // Back in roubles, so that every reader's scaling by `edizm` gives the right amounts.
    for (Decimal* d : {&r.sumdog, &r.ostkr, &r.prix, &r.rasx, &r.zadol, &r.zadol0}) *d = *d * unit;
    // Belongs to the multiplication above: 1234.5 in thousands is stored as 1234500 with unit 1.
    // Digits the book's rounding dropped do not come back.
    r.edizm = 1;
    out.push_back(std::move(r));
  }
  return out;
}

SetAside setAsideOutdated(const QString& monthPath, const QDate& dat2dk) {
  // For January to June the file is left alone, except in 2006: March 2005 returns at once, August
  // 2005 and March 2006 go on.
  if (!QFile::exists(monthPath) || (dat2dk.month() <= 6 && dat2dk.year() != 2006)) return SetAside::None;
  try {
    // Opened exclusively, so a file in use elsewhere throws FileInUse here, before a rename, and
    // the caller gets Busy.
    auto t = DbfTable::open(monthPath, OpenMode::Exclusive);
    // 35 and not the full length of bookFields, since an imported file lacks the last two fields
    // and is still current.
    if (t->fieldCount() >= 35) return SetAside::None;
    const QString base = monthPath.left(monthPath.size() - 4) + QStringLiteral("_old");
    QString target = base + QStringLiteral(".dbf");
    // A file set aside before is not overwritten: after "_old" come "_old1", "_old2" and so on.
    for (int n = 1; QFile::exists(target); ++n) target = base + QString::number(n) + QStringLiteral(".dbf");
    // Renamed while held: no other workstation opens the file under either name in between.
    if (!fileops::rename(monthPath, target)) throw Error(QStringLiteral("Файл долговой книги не переименован"), monthPath);
    // Its tags and change log go with it, so the new file builds its own.
    for (const char* ext : {".otx", ".olg"}) {
      const QString side = monthPath.left(monthPath.size() - 4) + QLatin1String(ext);
      if (QFile::exists(side) && !fileops::rename(side, target.left(target.size() - 4) + QLatin1String(ext)))
        throw Error(QStringLiteral("Файл долговой книги не переименован"), side);
    }
    // Syncing the folder makes the renames themselves last; the contents of the files did not
    // change.
    if (!fileops::syncFolder(fileops::folderOf(monthPath))) throw Error(QStringLiteral("Ошибка записи на диск"), monthPath);
    return SetAside::Done;
  } catch (const FileInUse&) {
    return SetAside::Busy;
  }
}

std::set<QString> sparedCodes() {
  std::set<QString> out;
  // With the empty set storeBook spares no row of the key.
  if (shell::vvvobf.get() != 2) return out;
  // grkrn goes before vvvkrn, which is used when grkrn is blank. The code is put in front of each
  // lower budget's own, trimmed, to equal the trimmed krn that storeBook compares.
  const QString own = grkrn.get().trimmed().isEmpty() ? shell::vvvkrn.get().trimmed() : grkrn.get().trimmed();
  for (const LowerBudget& b : lowerBudgets(budgetsClassifier(), false, own, QString(), QString(), QString()))
    out.insert(own + b.krn.trimmed());
  return out;
}

namespace {

// The check of every row against the file's fields before anything is written.
void checkRows(const DbfTable& t, const std::vector<BookRow>& rows) {
  // One scratch record takes each row in turn and is thrown away; what counts is the error fill
  // raises at the first value that does not fit.
  DbfRecord probe = t.blank();
  for (const BookRow& r : rows) fill(probe, t, r, true, r.nono.trimmed().isEmpty() ? QStringLiteral("без номера") : r.nono.trimmed());
}

// The first store of the month: the whole file under a temporary name, linked in only while no
// file has the name. False when another workstation made the file first.
bool createMonthFile(const QString& monthPath, const std::vector<BookRow>& rows, const std::vector<DbfField>& fields) {
  // Made in the month file's own folder, because a hard link cannot cross file systems.
  const QString tmp = fileops::createUnique(fileops::folderOf(monthPath) + QStringLiteral("/~dolg"), QStringLiteral(".dbf"));
  try {
    {
      auto t = DbfTable::create(tmp, fields);
      checkRows(*t, rows);
      for (const BookRow& r : rows) {
        DbfRecord rec = t->blank();
        fill(rec, *t, r, false, r.nono);
        t->append(rec);
      }
      // Written out and synced before the link, and the table is closed by the end of this block,
      // so the month file's name appears only on complete data.
      t->flush();
      t->sync();
    }
    // link fails with EEXIST when the name is taken, whereas a plain rename would replace the file
    // another workstation has just made.
    const bool linked = ::link(QFile::encodeName(tmp).constData(), QFile::encodeName(monthPath).constData()) == 0;
    // Kept at once, since removing the temporary name may change errno.
    const int err = errno;
    // Only the extra name goes; after a successful link the data stay under monthPath.
    QFile::remove(tmp);
    if (!linked && err != EEXIST) throw Error(QStringLiteral("Файл долговой книги не создан"), monthPath);
    if (linked && !fileops::syncFolder(fileops::folderOf(monthPath))) throw Error(QStringLiteral("Ошибка записи на диск"), monthPath);
    return linked;
  } catch (...) {
    QFile::remove(tmp);
    throw;
  }
}

// Under the file lock, in one transaction: the rows `goes` takes (not deleted ones only) marked
// deleted in stretches and the new rows appended at once, one journal entry and one sync for
// each, not one for every row.
void replaceUnderLock(DbfTable& t, const std::function<bool(const DbfRecord&, const DbfTable&)>& goes, const std::vector<BookRow>& rows) {
  // Checked before the lock is taken: a value that does not fit throws while the file is still
  // unchanged.
  checkRows(t, rows);
  replaceLocked(t, goes, [&](DbfTable& table) {
    std::vector<DbfRecord> added;
    added.reserve(rows.size());
    for (const BookRow& row : rows) {
      DbfRecord rec = table.blank();
      // Needs no check here, as each row has already been tested against this table.
      fill(rec, table, row, false, row.nono);
      added.push_back(std::move(rec));
    }
    return added;
  });
}

}  // namespace

Stored storeBook(const QString& monthPath, const BookKey& key, const std::vector<BookRow>& rows, const std::set<QString>& spared,
                 bool earlier) {
  // With no new rows the old ones still go, so storing an empty book takes it out of the file.
  return replaceRows(
      monthPath,
      [&](const DbfRecord& r, const DbfTable& t) {
        // A lower budget's book imported at a branch shares the key: it stays.
        const int krn = t.fieldIndex(QStringLiteral("krn"));
        // A file without krn cannot tell the budgets apart, so there each row of the key goes.
        return key.matches(r, t) && !(krn >= 0 && spared.count(r.text(krn).trimmed()));
      },
      rows, earlier);
}

Stored replaceRows(const QString& monthPath, const std::function<bool(const DbfRecord&, const DbfTable&)>& goes,
                   const std::vector<BookRow>& rows, bool earlier) {
  // When createMonthFile returns false another workstation made the file in the meantime, and the
  // work goes on with it as with any existing file.
  if (!QFile::exists(monthPath) && createMonthFile(monthPath, rows, earlier ? earlierBookFields() : bookFields())) return Stored::Done;
  try {
    // A file the import made lacks the overdue debt and the heading: both are added first, so
    // that the typed overdue debt is kept.
    {
      auto probe = DbfTable::open(monthPath, OpenMode::Shared);
      // Having korgp marks the current layout; a store in the earlier layout adds no columns.
      const bool imported = probe->fieldIndex(QStringLiteral("korgp")) >= 0 && !earlier;
      const bool lacksZadol0 = imported && probe->fieldIndex(QStringLiteral("zadol0")) < 0;
      const bool lacksIi1 = imported && probe->fieldIndex(QStringLiteral("ii1")) < 0;
      // Closed before the structure is changed, so that this function's own open does not hold the
      // file.
      probe.reset();
      if (lacksZadol0) addColumn(monthPath, DbfField::N(QStringLiteral("zadol0"), 16, 2));
      if (lacksIi1) addColumn(monthPath, DbfField::C(QStringLiteral("ii1"), 254));
    }
    // Opened anew, so that the table knows the columns just added and fill writes them.
    auto t = DbfTable::open(monthPath, OpenMode::Shared);
    replaceUnderLock(*t, goes, rows);
  } catch (const FileInUse&) {
    // Busy may come back after a column was already added; a repeated call finds it and adds just
    // what is still missing.
    return Stored::Busy;
  }
  return Stored::Done;
}

Stored storeRows(const QString& monthPath, const BookKey& key, const std::vector<BookRow>& rows, const std::vector<DbfField>& fields) {
  // The fields passed shape only a new file. An existing one keeps its structure, and values it
  // has no field for are not written; unlike replaceRows, no column is added.
  if (!QFile::exists(monthPath) && createMonthFile(monthPath, rows, fields)) return Stored::Done;
  try {
    auto t = DbfTable::open(monthPath, OpenMode::Shared);
    // No lower budget is spared here: each row of the key goes.
    replaceUnderLock(*t, [&](const DbfRecord& r, const DbfTable& table) { return key.matches(r, table); }, rows);
  } catch (const FileInUse&) {
    return Stored::Busy;
  }
  return Stored::Done;
}

void replaceLocked(DbfTable& t, const std::function<bool(const DbfRecord&, const DbfTable&)>& goes,
                   const std::function<std::vector<DbfRecord>(DbfTable&)>& added) {
  writeUnderFileLock(t, [&] {
    std::vector<DbfRecord> gone;
    // Counted under the lock, so rows other workstations added before are tested too, while the
    // new rows, appended later, are not.
    const uint32_t n = t.recordCount();
    for (uint32_t i = 1; i <= n; ++i) {
      DbfRecord r = t.read(i);
      // Rows deleted earlier are passed over, so they are not written again and goes does not see
      // them.
      if (r.deleted() || !goes(r, t)) continue;
      r.setDeleted(true);
      gone.push_back(std::move(r));
    }
    // Rows that go are marked in stretches and the new ones appended at once: one journal
    // entry and one sync for each, not one for every row.
    if (!gone.empty()) writeInRuns(t, gone);
    // Called under the lock and after the marking, so the callback builds its records from the
    // table as it now stands.
    const std::vector<DbfRecord> rows = added(t);
    if (!rows.empty()) t.append(rows);
  });
}

}  // namespace orve::debtbook
