/*
 * Builds a journal that sets the receipts of targeted transfers against their spending, grouped by
 * classification code, for a period and the chosen kinds of posting. `journal7` starts a run: its
 * check loads the classifier `tsp17`, and its compute step fills a `Run`, indexes the codes, scans
 * `td01` and turns the tallied sums into the browse table `q12` and the workbook table `q37`. The
 * scan also leaves `q15`, the postings with a well-formed code, and `q09`, the malformed ones. The
 * finished `Run` sits in one static slot, cleared when a journal starts and set at the end of the
 * computation; `lastRun` hands it out. `Q15` reads the posting set back through the same field
 * decoder as the scan.
 */
#include "books/journals/mbtreport.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "books/journals/frame.h"
#include "books/journals/mbt.h"
#include "books/journals/page.h"
#include "books/journals/postings.h"
#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/rawscan.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "refdata/widths.h"
#include "shell/commands.h"
#include "shell/state.h"

namespace orve::books::journals::mbtreport {

namespace {

const QString kAll = QStringLiteral("ВСЕГО");
const QString kTotal = QStringLiteral("ИТОГО по ");
const QString kUnknown = QStringLiteral("НЕТ В КЛАССИФИКАТОРЕ ДОП.КЛАССИФИКАЦИИ ДОХОДОВ");
const QString kPicture = QStringLiteral("999 999 999 999.99");
const QString kNoCodes = QStringLiteral(
    "В классификаторе \"Дополнительная классификация кодов доходов\" не заполнены коды     целевых средств. "
    "Выполните обновление классификатора.");
const QString kMalformed = QStringLiteral(
    "Обнаружены некорректные коды доп.классификации. Длина кода должна быть 45 символов. Данные коды не попадут в "
    "отчет");
constexpr int kWellFormed = 45;
// The order carries meaning: places 0 and 1 are the two revenue sides, 2 and 3 the two spending
// sides. `Tally::add` takes the sign and the column of an amount from the place alone, so both
// arrays must keep this order.
const char* const kSideCode[4] = {"dkd", "dkd1", "dkdr", "dkdr1"};
const char* const kSideRevenue[4] = {"rasdd", "rasdd1", "rasddr", "rasddr1"};

QByteArray key(const QString& s) { return sortKey(s); }

// Holds the last finished run for `lastRun`. The slot is a shared pointer, so a caller that still
// holds the previous run keeps it alive after the slot is cleared.
std::shared_ptr<const Run>& lastSlot() {
  static std::shared_ptr<const Run> r;
  return r;
}

// The transfer codes of `tsp17` (first by key of the rows that compress alike) and the trimmed
// codes of all its rows.
struct Classifier {
  std::vector<ClassCode> whole, patterns;
  // Holds the codes of all undeleted rows, not just the transfer codes, trimmed but with doubled
  // blanks kept. The scan looks up its codes in the same form.
  std::set<QString> known;
};

// Without `tsp17` the result is empty, which the journal's check turns into a message and a stop.
Classifier readClassifier(int year) {
  Classifier c;
  auto t = openData(QStringLiteral("tsp17.dbf"));
  if (!t) return c;
  Fields f{*t};
  const int dkd = f("dkd"), im = f("im");
  std::vector<std::pair<QString, QString>> rows;
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const QString code = text(r, dkd);
    c.known.insert(code.trimmed());
    if (isTransferCode(code, year)) rows.emplace_back(code, text(r, im).trimmed());
    return true;
  });
  // Sorting comes before the duplicates are dropped, so the code with the lowest key gives its
  // name to those that compress alike. Being stable, the sort leaves rows with equal keys in table
  // order.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return key(a.first) < key(b.first); });
  std::set<QString> seen;
  for (const auto& [code, name] : rows) {
    const QString compressed = compressBlanks(code).trimmed();
    if (!seen.insert(compressed).second) continue;
    // `kodDop` cuts by position, so it is given the code as stored; compressing first would shift
    // the characters after a doubled blank.
    ClassCode cc{compressed, name, kodDop(code, year)};
    (compressed.startsWith(QStringLiteral("000")) ? c.patterns : c.whole).push_back(cc);
  }
  return c;
}

void writeCodes(const QString& name, const std::vector<ClassCode>& codes) {
  auto t = createWork(name, {DbfField::C(QStringLiteral("dkd"), refdata::width::dkd),
                             DbfField::C(QStringLiteral("im"), refdata::width::im),
                             DbfField::C(QStringLiteral("kod_dop"), 40)});
  for (const ClassCode& c : codes) {
    DbfRecord r = t->blank();
    r.set(QStringLiteral("dkd"), c.dkd);
    r.set(QStringLiteral("im"), c.im);
    r.set(QStringLiteral("kod_dop"), c.kodDop);
    t->append(r);
  }
}

// The counterparty rule of the journals (`usl_ustic`): an organisation of `bsporg1` outside the
// justice group; without the table every posting passes.
struct Counterparties {
  bool active = false;
  Organisations orgs;
  Counterparties() {
    active = openData(QStringLiteral("bsporg1.dbf")) != nullptr;
    if (active) orgs = organisations();
  }
  bool takes(const QString& nrs, const QString& nomb) const {
    if (!active) return true;
    // With the table present, a posting whose organisation is not found is refused as well as one
    // of the justice group.
    const Organisation* o = organisationOf(orgs, nrs, nomb);
    return o && !o->justice;
  }
};

}  // namespace

// The fields of a posting as the journal and the card read them, by their places in a table of
// the layout of `td01` (its own, or `q15`, which holds the codes compressed).
struct PostingFields {
  // Places are looked up once per table. A field the table lacks has a negative place, which the
  // code tests before it takes a slice or a date.
  int code[4], revenue[4], dv, sumst, nd, nk, nrs, nomb, chet, nbank, nd0, dd0, dopkod;
  int rk[2], rasdr[2], cst[2], cstv[2], st[2];
  explicit PostingFields(const DbfTable& t) {
    Fields f{t};
    for (int s = 0; s < 4; ++s) {
      code[s] = f(kSideCode[s]);
      revenue[s] = f(kSideRevenue[s]);
    }
    dv = f("dv"), sumst = f("sumst"), nd = f("nd"), nk = f("nk"), nrs = f("nrs"), nomb = f("nomb"), chet = f("chet"),
    nbank = f("nbank"), nd0 = f("nd0"), dd0 = f("dd0"), dopkod = f("dopkod");
    // The names and the target arrays run in parallel: row i of `names` fills `into[i]`, the
    // second column being the second spending side.
    const char* const names[5][2] = {{"rk", "rk1"}, {"rasdr", "rasdr1"}, {"cst", "cst1"}, {"cstv", "cstv1"}, {"st", "st1"}};
    int* const into[5] = {rk, rasdr, cst, cstv, st};
    for (int i = 0; i < 5; ++i)
      for (int e = 0; e < 2; ++e) into[i][e] = f(names[i][e]);
  }
  // `compress`: the codes as `td01` stores them, compressed here; else as `q15` holds them.
  Posting read(const DbfRecord& r, bool compress) const {
    Posting p;
    for (int s = 0; s < 4; ++s) {
      // Compression must happen exactly once. Three blanks in a row become two, and a second pass
      // would make them one, so codes read from `q15` are only trimmed.
      p.code[s] = (compress ? compressBlanks(text(r, code[s])) : text(r, code[s])).trimmed();
      // Kept untrimmed because later tests read this code by character position; dropping leading
      // blanks would shift them.
      p.revenue[s] = text(r, revenue[s]);
    }
    // A table without the date field gives an invalid date, and `Run::takes` refuses such a
    // posting.
    p.dv = dv < 0 ? QDate() : r.date(dv);
    p.dd0 = dd0 < 0 ? QDate() : r.date(dd0);
    p.sumst = number(r, sumst);
    p.nd = text(r, nd).trimmed();
    p.nk = text(r, nk).trimmed();
    p.nrs = text(r, nrs).trimmed();
    p.nomb = text(r, nomb).trimmed();
    p.chet = text(r, chet).trimmed();
    p.nbank = text(r, nbank).trimmed();
    p.nd0 = text(r, nd0).trimmed();
    p.dopkod = text(r, dopkod).trimmed();
    for (int e = 0; e < 2; ++e) {
      p.rk[e] = text(r, rk[e]);
      p.rasdr[e] = text(r, rasdr[e]);
      p.cst[e] = text(r, cst[e]);
      p.cstv[e] = text(r, cstv[e]);
      p.st[e] = text(r, st[e]);
    }
    return p;
  }
};

namespace {

struct Sums {
  Decimal sum1, sum2;
};

// A detail row's key, in the order of the browse.
struct RowKey {
  QString kodDop, kodC, kodr, kod, dkd;
  // Comparing encoded bytes with trailing blanks cut makes codes that differ only in padding one
  // key. `kodDop` comes first, which keeps the rows of one code together for the walk in
  // `compute`.
  auto tie() const { return std::make_tuple(key(kodDop), key(kodC), key(kodr), key(kod), key(dkd)); }
  bool operator<(const RowKey& o) const { return tie() < o.tie(); }
};

struct Row {
  QString im;
  Sums s;
};

// The sums of the rows by side and of the control sums, added posting by posting as the scan
// reads them, so that no posting is kept.
struct Tally {
  // Keyed by side as well as row, so that a side whose amounts cancel out can be dropped before
  // the sides are merged.
  std::map<std::pair<int, RowKey>, Row> sides;
  // Outer key: the trimmed `kodDop`. Inner key: 1 for spending or 0 for revenue, then the goal
  // code, the row code and the posting's own code. Each inner sum is later converted to the
  // report's unit by itself.
  std::map<QString, std::map<std::tuple<int, QByteArray, QByteArray, QByteArray>, Decimal>> control;
  // The first posting code met for a `kodDop`; `emplace` leaves it in place when others follow. It
  // is shown in `q23`.
  std::map<QString, QString> controlCode;

  void add(const Run& x, const Posting& p) {
    if (!x.takes(p)) return;
    for (int s = 0; s < 4; ++s) {
      const QString& sideCode = p.code[s];
      if (sideCode.isEmpty()) continue;
      const bool spending = s >= 2;
      // Sides 0 and 3 subtract, sides 1 and 2 add. When spending counts by the accumulation
      // account, `spendingSign` answers -1 and turns the spending sides round: an amount of 100 on
      // side 2 then counts as -100, and on side 3 as 100.
      int sign = s == 0 || s == 3 ? -1 : 1;
      if (spending) {
        const int cash = x.spendingSign(p);
        if (cash == 0) continue;
        sign *= cash;
      }
      const Decimal value = sign < 0 ? -p.sumst : p.sumst;
      // Places 2 and 3 become 0 and 1, the index into the paired spending fields. For revenue
      // sides the value is negative and is not used.
      const int e = s - 2;
      const QString code = spending ? expenseRowCode(p.rk[e], p.rasdr[e], p.cst[e], p.cstv[e], p.st[e], x.withAdmin)
                                    : revenueRowCode(p.revenue[s], x.withAdmin);
      // A well-formed code carries one doubled blank: 44 characters once compressed.
      if (sideCode.size() == kWellFormed - 1 && mbt::code202(p.revenue[s])) {
        const QString kd = kodDop(sideCode, x.year).trimmed();
        control[kd][{spending ? 1 : 0, key(p.dopkod), key(code), key(sideCode)}] += value;
        controlCode.emplace(kd, sideCode);
      }
      if (!Run::rowRevenue(p.revenue[s])) continue;
      // A code can match both a whole code and a pattern; its amount then goes into both rows.
      for (const ClassCode* m : x.matches(sideCode)) {
        RowKey k{m->kodDop, p.dopkod, spending ? code : QString(), spending ? QString() : code, m->dkd};
        // The part already shown as `kodDop` is cut out of the displayed code. This happens before
        // the lookup in `sides`, so the shortened text is what the rows are grouped by.
        k.dkd.remove(m->kodDop.trimmed());
        Row& r = sides[{s, k}];
        r.im = m->im;
        (spending ? r.s.sum2 : r.s.sum1) += value;
      }
    }
  }
};

const std::string kBlanks(256, ' ');
// An empty view counts as blank, and one longer than 256 bytes never does. The length test must
// come first, as it keeps the comparison inside `kBlanks`.
bool blankBytes(std::string_view b) { return b.size() <= kBlanks.size() && std::memcmp(b.data(), kBlanks.data(), b.size()) == 0; }

// One scan of `td01`: the posting set `q15` (written and tallied, not kept), the postings with a
// malformed code (`q09`), and the codes with a full stop the classifier does not know.
struct Scan {
  std::vector<QString> unknown;
  int malformed = 0;
};

// The posting set is written as it is read, the tally is taken on the records' bytes: postings
// alike in every field the tally reads (all but the amount, and the date only as inside or
// outside the period) are one group, decoded once and added with the exact sum of its amounts.
Scan scanPostings(const Run& run, const std::set<QString>& known, Tally& tally) {
  Scan out;
  auto t = openData(QStringLiteral("td01.dbf"));
  std::vector<DbfField> fields;
  if (t)
    for (const DbfField& fl : t->fields())
      if (fl.type != 'M' && fl.type != 'G') fields.push_back(fl);
  // A missing `td01`, or one with only memo and general fields, still needs one column for `q15`
  // to be created.
  if (fields.empty()) fields = {DbfField::D(QStringLiteral("dv"))};
  auto q15 = createWork(QStringLiteral("q15.dbf"), fields);
  const int w = refdata::width::dkd + 1;
  auto q09 = createWork(QStringLiteral("q09.dbf"), {DbfField::D(QStringLiteral("dv")), DbfField::N(QStringLiteral("sumst"), 16, 2),
                                                    DbfField::C(QStringLiteral("dkd"), w), DbfField::C(QStringLiteral("dkd1"), w),
                                                    DbfField::C(QStringLiteral("dkdr"), w), DbfField::C(QStringLiteral("dkdr1"), w)});
  // Both work tables exist by now, so without `td01` later readers find them empty rather than
  // left over from another run.
  if (!t) return out;
  const PostingFields pf(*t);
  // Texts of the same width and code page go over as bytes; every other field as its value.
  std::vector<std::pair<raw::Slice, int>> asBytes;  // td01 field, q15 field
  std::vector<std::pair<int, int>> asValue;  // q15 field, td01 field
  int q15Code[4];
  for (int s = 0; s < 4; ++s) q15Code[s] = q15->fieldIndex(QString::fromLatin1(kSideCode[s]));
  for (int i = 0; i < q15->fieldCount(); ++i) {
    const int from = t->fieldIndex(q15->field(i).name);
    // The code fields are left out of both lists because they are put in compressed, record by
    // record.
    if (from < 0 || std::count(q15Code, q15Code + 4, i) > 0) continue;
    const DbfField &a = t->field(from), &b = q15->field(i);
    if (a.type == 'C' && b.type == 'C' && a.width == b.width && ((a.flags | b.flags) & 0x02) == 0 &&
        t->textCodePage() == q15->textCodePage())
      asBytes.push_back({raw::slice(*t, from), i});
    else
      asValue.push_back({i, from});
  }
  // With the fields of `td01` laid out as `q15`'s (no memo fields), a posting goes over as its
  // record's bytes with only the codes put in, compressed.
  bool sameLayout = t->recordLength() == q15->recordLength() && t->fieldCount() == q15->fieldCount();
  for (int i = 0; sameLayout && i < t->fieldCount(); ++i) {
    const DbfField &a = t->field(i), &b = q15->field(i);
    sameLayout = a.name.compare(b.name, Qt::CaseInsensitive) == 0 && a.type == b.type && a.width == b.width &&
                 a.decimals == b.decimals && a.offset == b.offset && a.flags == b.flags;
  }
  // A code can be put in as raw bytes only if its field is plain text; any other type or flag
  // sends the whole table down the slower path.
  for (int s = 0; s < 4 && sameLayout; ++s) sameLayout = pf.code[s] < 0 || (t->field(pf.code[s]).type == 'C' && t->field(pf.code[s]).flags == 0);
  // The fields whose bytes are the value's only when written as the table writes it: numbers and
  // dates in their written form go over as they are, any other form (and other types) through
  // its value.
  // A blank number is written as its value (nought), taken once per field.
  struct Rewritten {
    int field;
    std::string blank;  // the bytes a blank number is written as, empty for other fields
  };
  std::vector<Rewritten> rewritten;
  if (sameLayout) {
    DbfRecord blank = t->blank();
    for (int i = 0; i < t->fieldCount(); ++i) {
      const DbfField& f = t->field(i);
      // Plain text goes over unchanged and the codes are overwritten anyway, so neither needs a
      // check per record.
      if ((f.type == 'C' && (f.flags & 0x02) == 0) || std::count(pf.code, pf.code + 4, i) > 0) continue;
      Rewritten w{i, {}};
      if ((f.type == 'N' || f.type == 'F') && (f.flags & 0x02) == 0) {
        DbfRecord z = blank;
        z.set(i, blank.get(i));
        w.blank.assign(z.raw().constData() + f.offset, static_cast<size_t>(f.width));
      }
      rewritten.push_back(std::move(w));
    }
  }
  std::vector<DbfRecord> batch;
  // `std::exchange` hands the batch over and leaves an empty one behind, ready for the next
  // records.
  auto flush = [&] { q15->append(std::exchange(batch, {})); };

  // Each side's code as stored, trimmed, and compressed (and as q15's bytes), decoded once per
  // distinct bytes.
  struct Code {
    QString stored, trimmed, compressed;
    std::string bytes;
    bool unknown = false;  // with a full stop, and not in the classifier
  };
  raw::BytesMap<Code> codes;
  raw::Slice codeSlice[4];
  for (int s = 0; s < 4; ++s) codeSlice[s] = pf.code[s] >= 0 ? raw::slice(*t, pf.code[s]) : raw::Slice{};
  const Code* blankCode[4] = {};  // the code of blank bytes, by side
  // Callers keep the returned reference while they ask for the next side's code, and `blankCode`
  // keeps addresses for the whole scan. `codes` must therefore be a map whose elements stay put as
  // it grows.
  auto codeOf = [&](const DbfRecord& r, int s) -> const Code& {
    const std::string_view b = raw::bytes(r, codeSlice[s]);
    const bool blank = blankBytes(b);
    if (blank && blankCode[s]) return *blankCode[s];
    auto it = codes.find(b);
    if (it == codes.end()) {
      Code c;
      c.stored = text(r, pf.code[s]);
      c.trimmed = c.stored.trimmed();
      c.compressed = compressBlanks(c.stored).trimmed();
      c.unknown = c.trimmed.contains(QLatin1Char('.')) && !known.count(c.trimmed);
      if (pf.code[s] >= 0) {
        c.bytes.resize(static_cast<size_t>(t->field(pf.code[s]).width));
        // The compressed code is encoded to the full width of the field, so it can replace the
        // stored bytes without moving the rest of the record.
        encodeInto(q15->textCodePage(), c.compressed, c.bytes.data(), t->field(pf.code[s]).width);
      }
      it = codes.emplace(std::string(b), std::move(c)).first;
    }
    if (blank) blankCode[s] = &it->second;
    return it->second;
  };
  const Counterparties orgs;
  raw::BytesMap<bool> orgTaken;
  std::string pair;
  const raw::Slice snrs = pf.nrs >= 0 ? raw::slice(*t, pf.nrs) : raw::Slice{}, snomb = pf.nomb >= 0 ? raw::slice(*t, pf.nomb) : raw::Slice{};

  // The fields the tally reads, but the amount and the date (the counterparty and account
  // fields only where spending counts by the accumulation account).
  std::vector<raw::Slice> tallied;
  {
    std::vector<int> f(pf.code, pf.code + 4);
    f.insert(f.end(), pf.revenue, pf.revenue + 4);
    for (const int* two : {pf.rk, pf.rasdr, pf.cst, pf.cstv, pf.st}) f.insert(f.end(), two, two + 2);
    f.insert(f.end(), {pf.dopkod, pf.nd});
    if (run.cash) f.insert(f.end(), {pf.nk, pf.nrs, pf.nomb, pf.chet, pf.nbank});
    for (int i : f)
      if (i >= 0) tallied.push_back(raw::slice(*t, i));
  }
  const int from = raw::dateKey(run.ndr), to = raw::dateKey(run.kdr);
  raw::GroupedSums groups(1);
  // Runs in parallel with `groups`: entry g is the first posting of group g, added at the moment
  // the group appears.
  std::vector<Posting> firsts;

  std::set<QString> unknown;
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const Code* c[4];
    for (int s = 0; s < 4; ++s) {
      c[s] = &codeOf(r, s);
      // Noted before the counterparty and length tests, so unknown codes are reported even from
      // postings that go no further.
      if (c[s]->unknown) unknown.insert(c[s]->trimmed);
    }
    if (orgs.active) {
      pair.clear();
      raw::append(pair, r, snrs);
      raw::append(pair, r, snomb);
      auto it = orgTaken.find(pair);
      // The verdict is looked up once per distinct pair of account and counterparty bytes, sparing
      // the decoding and the search for the rest.
      if (it == orgTaken.end()) it = orgTaken.emplace(pair, orgs.takes(text(r, pf.nrs), text(r, pf.nomb))).first;
      if (!it->second) return true;
    }
    bool bad = false, good = false;
    for (int s = 0; s < 4; ++s) {
      const int n = int(c[s]->trimmed.size());
      // The length is that of the stored code, blanks included, and empty sides count neither way.
      // A posting with one code of 45 characters and another of 40 is both good and bad: it goes
      // to `q09` and also on to `q15`.
      good = good || n == kWellFormed;
      bad = bad || (n > 0 && n != kWellFormed);
    }
    if (bad) {
      DbfRecord m = q09->blank();
      m.set(QStringLiteral("dv"), r.date(pf.dv));
      m.set(QStringLiteral("sumst"), number(r, pf.sumst));
      for (int s = 0; s < 4; ++s) m.set(QString::fromLatin1(kSideCode[s]), c[s]->stored);
      q09->append(m);
      ++out.malformed;
    }
    // The period is not tested here, so `q15` and `q09` hold postings of all dates; period and
    // kind are applied by `Run::takes` when the groups are tallied.
    if (!good) return true;
    if (sameLayout) {
      DbfRecord q = r;
      for (int s = 0; s < 4; ++s)
        if (pf.code[s] >= 0) q.setBytes(pf.code[s], c[s]->bytes);
      // A blank number gets its prepared bytes, and a value in the table's own written form is
      // left alone. What remains is decoded and set again.
      for (const Rewritten& w : rewritten) {
        const DbfField& f = t->field(w.field);
        if (!w.blank.empty() && blankBytes(raw::bytes(r, raw::Slice{f.offset, f.width})))
          q.setBytes(w.field, w.blank);
        else if (!asWritten(r, f))
          q.set(w.field, r.get(w.field));
      }
      batch.push_back(std::move(q));
    } else {
      DbfRecord q = q15->blank();
      for (const auto& [a, i] : asBytes) q.setBytes(i, raw::bytes(r, a));
      for (const auto& [i, j] : asValue) q.set(i, r.get(j));
      for (int s = 0; s < 4; ++s)
        if (q15Code[s] >= 0) q.set(q15Code[s], c[s]->compressed);
      batch.push_back(std::move(q));
    }
    if (batch.size() == 1024) flush();

    // The key's buffer belongs to `groups` and is reused; it must be complete before `groups.add`
    // looks it up.
    std::string& k = groups.key();
    k.clear();
    for (const raw::Slice& f : tallied) {
      const std::string_view b = raw::bytes(r, f);
      size_t n = b.size();
      while (n >= 8 && blankBytes(b.substr(n - 8, 8))) n -= 8;
      while (n > 0 && b[n - 1] == ' ') --n;
      // The length in front keeps neighbouring fields apart: "AB" and "C" give 2AB1C, while "A"
      // and "BC" give 1A2BC. Cutting trailing blanks first lets fields that differ only in padding
      // share a group. The length has one byte, so it can tell up to 255 apart.
      k.push_back(static_cast<char>(n));
      k.append(b.data(), n);
    }
    const int dv = pf.dv >= 0 ? raw::dateKey(r, pf.dv) : 0;
    // The mark must agree with the date test of `Run::takes`: both ends count as inside, a zero
    // bound is open, and a posting without a date is outside. The group's first posting then
    // answers for the dates of all the others.
    k.push_back(dv != 0 && (from == 0 || dv >= from) && (to == 0 || dv <= to) ? '+' : '-');
    bool fresh = false;
    raw::Sum* sum = groups.add(&fresh);
    if (fresh) firsts.push_back(pf.read(r, true));
    // Amounts are added as whole units of the field's last decimal, so no rounding enters; the
    // scale is applied once, after the scan.
    if (pf.sumst >= 0) *sum += raw::units(r, pf.sumst);
    return true;
  });
  // Writes the last batch, which is usually short of 1024 records.
  flush();
  const int scale = pf.sumst >= 0 ? t->field(pf.sumst).decimals : 0;
  for (size_t g = 0; g < firsts.size(); ++g) {
    firsts[g].sumst = groups.sum(g, 0, scale);
    tally.add(run, firsts[g]);
  }
  out.unknown.assign(unknown.begin(), unknown.end());
  std::sort(out.unknown.begin(), out.unknown.end(), [](const QString& a, const QString& b) { return key(a) < key(b); });
  return out;
}

// The malformed codes in a plain browse; the journal goes on when it closes.
void showMalformed() {
  // Without a program window the list is skipped and the computation carries on.
  ui::MainWindow* m = ui::programWindow();
  if (!m) return;
  releaseToolBar();  // a plain browse: the journal before leaves no buttons under it
  auto t = DbfTable::open(paths::resolve(paths::joinStored(shell::dfoxus.get(), QStringLiteral("q09.dbf"))), OpenMode::Shared);
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("q09");
  spec.title = kMalformed;
  spec.readOnly = true;
  spec.allowAppend = false;
  spec.columns = {{QStringLiteral("dv"), QStringLiteral("Дата")},
                  {QStringLiteral("sumst"), QStringLiteral("Сумма"), kPicture},
                  {QStringLiteral("dkd"), QStringLiteral("Код МБТ дох.добет")},
                  {QStringLiteral("dkd1"), QStringLiteral("Код МБТ дох.кредит")},
                  {QStringLiteral("dkdr"), QStringLiteral("Код МБТ расх.дебет")},
                  {QStringLiteral("dkdr1"), QStringLiteral("Код МБТ расх.кредит")}};
  for (size_t i = 2; i < spec.columns.size(); ++i) spec.columns[i].width = refdata::width::dkd + 1;
  ui::BrowseWindow browse(*t, spec);
  ui::runBrowse(*m, browse);
}

// The two tables share all columns but the last ones: the workbook has `formatline`, the browse
// has the control sums. `putRow` sets these by its `workbook` and `control` arguments, which must
// fit the table passed.
std::vector<DbfField> rowFields(int decimals, bool workbook) {
  std::vector<DbfField> f{DbfField::C(QStringLiteral("col1"), 60),         DbfField::C(QStringLiteral("col2"), 1),
                          DbfField::C(QStringLiteral("col3"), 1),          DbfField::C(QStringLiteral("col4"), 1),
                          DbfField::C(QStringLiteral("kod_dop"), 40),      DbfField::C(QStringLiteral("kod_c"), refdata::width::dopkod),
                          DbfField::C(QStringLiteral("im"), refdata::width::im), DbfField::C(QStringLiteral("kodr"), 30),
                          DbfField::C(QStringLiteral("kod"), refdata::width::rasdd), DbfField::C(QStringLiteral("dkd"), refdata::width::dkd)};
  for (const char* n : {"sum1", "sum2", "sum3"}) f.push_back(DbfField::N(QString::fromLatin1(n), 20, decimals));
  f.push_back(DbfField::N(QStringLiteral("proc_"), 20, 2));
  if (workbook) {
    f.push_back(DbfField::N(QStringLiteral("formatline"), 1));
  } else {
    f.push_back(DbfField::N(QStringLiteral("sumd"), 20, decimals));
    f.push_back(DbfField::N(QStringLiteral("sumr"), 20, decimals));
  }
  return f;
}

// Spending as a percentage of receipts: 50 spent of 200 received gives 25. With no receipts the
// answer is zero, which avoids the division.
Decimal share(const Sums& s) {
  if (s.sum1.isZero()) return Decimal();
  return (s.sum2 * Decimal::fromInt(100)).divide(s.sum1, 2);
}

void putRow(DbfTable& t, const RowKey& k, const QString& im, const Sums& s, bool total, const Sums* control,
            bool workbook) {
  DbfRecord r = t.blank();
  // Tells the total of one code from the grand total, which is marked by `kAll` in `kodDop`.
  const bool perCode = total && k.kodDop != kAll;
  r.set(QStringLiteral("col1"), perCode ? im : QString());
  for (const char* n : {"col2", "col3", "col4"}) r.set(QString::fromLatin1(n), QStringLiteral(" "));
  // In the workbook a code's total row carries its title in `col1` alone; the browse has no `col1`
  // column, so there the code and the title stay in their own fields.
  r.set(QStringLiteral("kod_dop"), workbook && perCode ? QString() : k.kodDop);
  r.set(QStringLiteral("kod_c"), k.kodC);
  r.set(QStringLiteral("im"), workbook && perCode ? QString() : im);
  r.set(QStringLiteral("kodr"), k.kodr);
  r.set(QStringLiteral("kod"), k.kod);
  r.set(QStringLiteral("dkd"), k.dkd);
  r.set(QStringLiteral("sum1"), s.sum1);
  r.set(QStringLiteral("sum2"), s.sum2);
  // The balance and the percentage are set on total rows only; detail rows keep the blank record's
  // values.
  if (total) {
    r.set(QStringLiteral("sum3"), s.sum1 - s.sum2);
    r.set(QStringLiteral("proc_"), share(s));
  }
  if (workbook) r.set(QStringLiteral("formatline"), Decimal::fromInt(perCode ? 1 : 0));
  if (control) {
    r.set(QStringLiteral("sumd"), control->sum1);
    r.set(QStringLiteral("sumr"), control->sum2);
  }
  t.append(r);
}

// An empty choice gives an empty list, which `Run::takesKind` reads as no restriction.
QStringList kindsChosen() {
  QStringList out;
  for (const QString& k : myvfo.get().split(QLatin1Char(','), Qt::SkipEmptyParts))
    if (!k.trimmed().isEmpty()) out << k.trimmed();
  return out;
}

void compute(const std::shared_ptr<Run>& state, const Classifier& cls, JournalRun& jr) {
  Run& x = *state;
  x.ndr = ndr.get();
  x.kdr = kdr.get();
  x.withAdmin = mbt::pageOption("Check4");
  x.cash = shell::vvvkar.get() == 1;
  // Eight characters from the second on, after blanks are removed: "A12345678B" gives "12345678".
  // `spendingSign` cuts the posting's account the same way, so the two must change together.
  x.accumulation = noBlanks(shell::chet_akk.get()).mid(1, 8);
  x.kinds = kindsChosen();
  x.whole = cls.whole;
  x.patterns = cls.patterns;
  // The index points into `whole` and `patterns`, so it is built after both are filled, and
  // neither may change afterwards. It must also precede the scan, whose tally calls `matches`.
  x.index();
  writeCodes(QStringLiteral("q06.dbf"), x.whole);
  writeCodes(QStringLiteral("q08.dbf"), x.patterns);
  Tally tally;
  const Scan scan = scanPostings(x, cls.known, tally);
  if (scan.malformed > 0) showMalformed();

  const int rub = shell::rub.get() > 0 ? shell::rub.get() : 1;
  const int sp = std::clamp(sp2.get(), 0, 5);
  // At least two decimals are stored even when fewer are chosen for rounding: a choice of 0 gives
  // fields with 2, a choice of 4 gives fields with 4.
  const int decimals = std::max(sp, 2);
  const auto& sides = tally.sides;
  const auto& control = tally.control;
  auto& controlCode = tally.controlCode;

  // Control sums in the chosen unit, rounded where the rows are.
  std::map<QString, Sums> sumsOf;
  Sums controlAll;
  for (const auto& [kd, parts] : control) {
    Sums& c = sumsOf[kd];
    // Parts are converted one by one and then added, as the row totals are. Converting the
    // finished sum instead could make the control differ from the rows by rounding alone.
    for (const auto& [k, v] : parts) (std::get<0>(k) ? c.sum2 : c.sum1) += amount(v, rub, sp);
    controlAll.sum1 += c.sum1;
    controlAll.sum2 += c.sum2;
  }
  {
    auto q23 = createWork(QStringLiteral("q23.dbf"), {DbfField::C(QStringLiteral("kod_dop"), 40),
                                                      DbfField::C(QStringLiteral("dkd"), refdata::width::dkd),
                                                      DbfField::N(QStringLiteral("sumd"), 20, decimals),
                                                      DbfField::N(QStringLiteral("sumr"), 20, decimals)});
    auto put = [&](const QString& kd, const QString& dkd, const Sums& s) {
      DbfRecord r = q23->blank();
      r.set(QStringLiteral("kod_dop"), kd);
      r.set(QStringLiteral("dkd"), dkd);
      r.set(QStringLiteral("sumd"), s.sum1);
      r.set(QStringLiteral("sumr"), s.sum2);
      q23->append(r);
    };
    for (const auto& [kd, s] : sumsOf) put(kd, controlCode[kd], s);
    put(kAll, QString(), controlAll);
  }

  // Sides summing to nothing go; the rest merge into rows, divided by the unit.
  std::map<RowKey, Row> rows;
  for (const auto& [k, r] : sides) {
    // Tested per side and before conversion: a side whose postings cancel exactly adds no row,
    // while a small remainder that rounds to zero still does.
    if (r.s.sum1.isZero() && r.s.sum2.isZero()) continue;
    Row& to = rows[k.second];
    to.im = r.im;
    to.s.sum1 += r.s.sum1;
    to.s.sum2 += r.s.sum2;
  }
  std::map<QByteArray, std::pair<QString, Sums>> perCode;  // by kod_dop
  Sums all;
  for (auto& [k, r] : rows) {
    // Conversion comes after the sides are merged and before the totals are added, so the totals
    // equal the sum of the figures shown. Two rows of 1.4 that both show 1 total 2, not 3.
    r.s.sum1 = amount(r.s.sum1, rub, sp);
    r.s.sum2 = amount(r.s.sum2, rub, sp);
    auto& t = perCode[key(k.kodDop)];
    t.first = k.kodDop;
    t.second.sum1 += r.s.sum1;
    t.second.sum2 += r.s.sum2;
    all.sum1 += r.s.sum1;
    all.sum2 += r.s.sum2;
  }
  auto controlFor = [&](const QString& kd) {
    // The control sums are kept under trimmed codes, while `kodDop` can keep leading blanks, hence
    // the trim. A code without control sums gets zeros.
    auto it = sumsOf.find(kd.trimmed());
    return it == sumsOf.end() ? Sums{} : it->second;
  };

  // The browse table.
  {
    auto q12 = createWork(QStringLiteral("q12.dbf"), rowFields(decimals, false));
    auto it = rows.begin();
    // `rows` and `perCode` are both ordered by the encoded `kodDop`, so one pass with a single
    // iterator puts each code's details right under its total. Changing either order would leave
    // rows behind.
    for (const auto& [kk, t] : perCode) {
      const Sums c = controlFor(t.first);
      putRow(*q12, RowKey{t.first, {}, {}, {}, {}}, kTotal + t.first.trimmed(), t.second, true, &c, false);
      for (; it != rows.end() && key(it->first.kodDop) == kk; ++it)
        putRow(*q12, it->first, it->second.im, it->second.s, false, nullptr, false);
    }
    putRow(*q12, RowKey{kAll, {}, {}, {}, {}}, QString(), all, true, &controlAll, false);
    // Unknown codes come after the grand total with zero sums; they inform the reader and take no
    // part in the totals.
    for (const QString& code : scan.unknown) putRow(*q12, RowKey{{}, {}, {}, {}, code}, kUnknown, Sums{}, false, nullptr, false);
  }

  // The workbook table: the rows one level coarser, without `dkd`.
  {
    struct Coarse {
      QString dkd, im;
      Sums s;
    };
    std::map<RowKey, Coarse> coarse;
    for (const auto& [k, r] : rows) {
      RowKey c = k;
      c.dkd.clear();
      auto [pos, fresh] = coarse.try_emplace(c);
      // The merged row shows the classification code and the name of its first row in key order.
      if (fresh) {
        pos->second.dkd = k.dkd;
        pos->second.im = r.im;
      }
      pos->second.s.sum1 += r.s.sum1;
      pos->second.s.sum2 += r.s.sum2;
    }
    auto q37 = createWork(QStringLiteral("q37.dbf"), rowFields(decimals, true));
    auto it = coarse.begin();
    for (const auto& [kk, t] : perCode) {
      putRow(*q37, RowKey{t.first, {}, {}, {}, {}}, kTotal + t.first.trimmed(), t.second, true, nullptr, true);
      for (; it != coarse.end() && key(it->first.kodDop) == kk; ++it) {
        // Rows of 5 and -5 that differ only in `dkd` appear separately in the browse but merge to
        // zero here and are left out. The totals are unaffected, as they come from `perCode`.
        if (it->second.s.sum1.isZero() && it->second.s.sum2.isZero()) continue;
        RowKey k = it->first;
        k.dkd = it->second.dkd;
        putRow(*q37, k, it->second.im, it->second.s, false, nullptr, true);
      }
    }
    putRow(*q37, RowKey{kAll, {}, {}, {}, {}}, QString(), all, true, nullptr, true);
  }

  // Titles and columns.
  jr.zag = QStringLiteral("Отчет о поступлении и расходовании МБТ ");
  jr.zag1 = kindsTitle() + QStringLiteral("на ") + x.kdr.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(". ");
  // The title on screen ends with the text of the unit, while `zagsw` is set without it.
  jr.title = jr.zag + jr.zag1 + prub.get();
  zagsw = jr.zag + jr.zag1;
  jr.columns = {{QStringLiteral("kod_dop"), QStringLiteral("Код целевых средств")},
                {QStringLiteral("kod_c"), QStringLiteral("Код цели")},
                {QStringLiteral("im"), QStringLiteral("Наименование МБТ")},
                {QStringLiteral("kod"), QStringLiteral("КБК доходов")},
                {QStringLiteral("sum1"), QStringLiteral("Сумма поступлений"), kPicture},
                {QStringLiteral("kodr"), QStringLiteral("КБК расходов")},
                {QStringLiteral("sum2"), QStringLiteral("Сумма расходов"), kPicture},
                {QStringLiteral("sum3"), QStringLiteral("Остаток"), kPicture},
                {QStringLiteral("proc_"), QStringLiteral("% использования"), kPicture},
                {QStringLiteral("dkd"), QStringLiteral("Доп.классификация")},
                {QStringLiteral("sumd"), QStringLiteral("Контр.сумма доходов"), kPicture},
                {QStringLiteral("sumr"), QStringLiteral("Контр.сумма расходов"), kPicture}};
  // One width per column, in the same order. A column added above needs an entry here as well, or
  // the loop reads past the array.
  const int widths[] = {27, 12, 40, 27, 0, 27, 0, 0, 0, 30, 0, 0};
  for (size_t i = 0; i < jr.columns.size(); ++i) jr.columns[i].width = widths[i];
  jr.options = {{QStringLiteral("vadmk"), x.withAdmin ? QStringLiteral("1") : QStringLiteral("0")},
                {QStringLiteral("myvfo"), myvfo.get()}};
  // Published last, so `lastRun` does not hand out a run that is still being filled.
  lastSlot() = state;
}

}  // namespace

// Tells whether the bytes are already what writing the value would produce, so they can be copied
// as they are. With two decimals "  12.50" passes, while ".50", "012.50", "12.5" and "-0.00" do
// not. A blank date passes but a blank number does not, and types other than dates and numbers
// always answer false.
bool asWritten(const DbfRecord& r, const DbfField& f) {
  const std::string_view b(r.raw().constData() + f.offset, static_cast<size_t>(f.width));
  const auto digits = [](std::string_view d) {
    return !d.empty() && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (f.type == 'D') {
    if (b.find_first_not_of(' ') == std::string_view::npos) return true;
    if (!digits(b)) return false;
    const auto n = [&](size_t at, size_t len) {
      int v = 0;
      for (size_t i = at; i < at + len; ++i) v = v * 10 + (b[i] - '0');
      return v;
    };
    return QDate::isValid(n(0, 4), n(4, 2), n(6, 2));
  }
  if (f.type != 'N' && f.type != 'F') return false;
  std::string_view v = b.substr(std::min(b.find_first_not_of(' '), b.size()));
  const bool negative = !v.empty() && v[0] == '-';
  if (negative) v.remove_prefix(1);
  std::string_view whole = v, part;
  if (f.decimals > 0) {
    // The length must allow for the decimals, the point and at least one digit before it; testing
    // it first keeps the index in range.
    if (v.size() < static_cast<size_t>(f.decimals) + 2 || v[v.size() - f.decimals - 1] != '.') return false;
    whole = v.substr(0, v.size() - f.decimals - 1);
    part = v.substr(v.size() - f.decimals);
    if (!digits(part)) return false;
  }
  if (!digits(whole) || (whole.size() > 1 && whole[0] == '0')) return false;
  // No minus before a zero.
  return !negative || whole != "0" || part.find_first_not_of('0') != std::string_view::npos;
}

// Comparisons use code page 1251 bytes, not the order of Unicode.
QByteArray sortKey(const QString& s) { return toCp1251(rtrim(s)); }

// Blanks are taken in pairs, not by whole runs: two become one, three become two, four become two.
QString compressBlanks(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    out += s[i];
    if (s[i] == QLatin1Char(' ') && i + 1 < s.size() && s[i + 1] == QLatin1Char(' ')) ++i;
  }
  return out;
}

// The trimmed code must be at least 31 characters long for years before 2021 and at least 41 from
// 2021 on.
bool isTransferCode(const QString& code, int year) { return code.trimmed().size() > (year < 2021 ? 30 : 40); }

// Before 2021 these are the last 12 characters of the trimmed code. From 2021 on it is everything
// after the first 24, with leading blanks kept, so callers that need a bare code trim it.
QString kodDop(const QString& code, int year) {
  if (year < 2021) return code.trimmed().right(12);
  return rtrim(code.mid(24));
}

// Without administrators the first three characters become 000, so "123" and "456" before the same
// remainder fall into one row. Padding to the full width first gives short codes the same layout.
QString revenueRowCode(const QString& rasdd, bool withAdmin) {
  const QString c = rasdd.leftJustified(refdata::width::rasdd, QLatin1Char(' '), true);
  return (withAdmin ? c.left(3) : QStringLiteral("000")) + c.mid(3);
}

// For example "123", "0104", "55", "2449" and "226" give "123 0104 55 244 226", or "000 0104 55
// 244 226" without administrators. The cut at 30 matches the width of the `kodr` field.
QString expenseRowCode(const QString& rk, const QString& rasdr, const QString& cst, const QString& cstv,
                       const QString& st, bool withAdmin) {
  const QString admin = withAdmin ? rk.trimmed() : QStringLiteral("000");
  return (admin + QLatin1Char(' ') + rasdr.trimmed() + QLatin1Char(' ') + cst.trimmed() + QLatin1Char(' ') +
          cstv.trimmed().left(3) + QLatin1Char(' ') + st.trimmed().left(3))
      .left(30);
}

bool Run::takes(const Posting& p) const {
  // Both ends of the period are included, and an invalid bound leaves that end open; a posting
  // without a valid date is refused.
  if (!p.dv.isValid() || (ndr.isValid() && p.dv < ndr) || (kdr.isValid() && p.dv > kdr)) return false;
  return takesKind(p.nd);
}

bool Run::takesKind(const QString& nd) const {
  // A kind matches as a prefix: "01" takes both "01" and "015".
  return kinds.isEmpty() || std::any_of(kinds.begin(), kinds.end(), [&](const QString& k) { return nd.startsWith(k); });
}

// Answers 0 for a posting that is not to count as spending. Unless counting by the accumulation
// account is on, every posting counts with its own sign; when it is on, transfers to the
// organisation's own account and postings on other accounts drop out, and the rest are reversed.
int Run::spendingSign(const Posting& p) const {
  if (!cash) return 1;
  const bool own = p.chet == p.nrs && p.nbank == p.nomb;
  if (own || noBlanks(p.nk).mid(1, 8) != accumulation) return 0;
  return -1;
}

void Run::index() {
  byCode.clear();
  byTail.clear();
  for (const ClassCode& c : whole) byCode.emplace(c.dkd, &c);
  for (const ClassCode& c : patterns) byTail.emplace(c.dkd.mid(4).trimmed(), &c);
}

// At most two results, the exact code first and then the pattern. The first four characters are
// ignored for the pattern: "123 ABC" finds "000 ABC" because both leave "ABC". The pointers lead
// into this run's vectors and are good only while it lives.
std::vector<const ClassCode*> Run::matches(const QString& code) const {
  std::vector<const ClassCode*> out;
  if (auto it = byCode.find(code); it != byCode.end()) out.push_back(it->second);
  if (auto it = byTail.find(code.mid(4).trimmed()); it != byTail.end()) out.push_back(it->second);
  return out;
}

bool Run::rowRevenue(const QString& rasdd) { return mbt::code202(rasdd) && rasdd.mid(17, 2) == QStringLiteral("15"); }

std::shared_ptr<const Run> lastRun() { return lastSlot(); }

Q15::Q15() {
  const QString path = paths::resolve(paths::joinStored(shell::dfoxus.get(), QStringLiteral("q15.dbf")));
  // Without the file the object stays empty: `scan` then does nothing, while `read` and `decode`
  // need an open table.
  if (!QFile::exists(path)) return;
  t_ = DbfTable::open(path, OpenMode::ReadOnly);
  f_ = std::make_unique<PostingFields>(*t_);
}

// Defined here because destroying `f_` needs the full definition of `PostingFields`, which this
// file holds.
Q15::~Q15() = default;

void Q15::scan(const std::function<bool(uint32_t recno, const Posting&)>& each) const {
  if (!t_) return;
  // Deleted records answer true, so the scan goes on without calling `each`. The codes are already
  // compressed in `q15`, hence the false.
  t_->scan([&](const DbfRecord& r) { return r.deleted() || each(r.recno(), f_->read(r, false)); });
}

Posting Q15::read(uint32_t recno) const { return decode(t_->read(recno)); }

Posting Q15::decode(const DbfRecord& r) const { return f_->read(r, false); }

bool journal7() {
  // Cleared first, so a run that ends at the check leaves no earlier result behind for `lastRun`.
  lastSlot().reset();
  auto state = std::make_shared<Run>();
  // Text that is not a number gives year 0, which selects the code rules for years before 2021.
  state->year = shell::grgod.get().trimmed().toInt();
  auto cls = std::make_shared<Classifier>();
  Journal j;
  j.mgrbrw = QStringLiteral("veddkd3");
  j.basa = QStringLiteral("q37.dbf");
  j.shown = QStringLiteral("q12.dbf");
  j.rbasa = QStringLiteral("f_mbt.xlt");
  j.itt = QStringLiteral("ИТОГО");
  j.itt1 = kAll;
  j.itt2 = QStringLiteral("НЕТ");
  // The check fills the classifier that `compute` reads, so it has to run first. The two closures
  // share it and the run through shared pointers, which keep both alive as long as the journal
  // holds the closures.
  j.check = [state, cls] {
    *cls = readClassifier(state->year);
    if (!cls->whole.empty() || !cls->patterns.empty()) return true;
    ui::interaction().message(kNoCodes, QStringLiteral("Возврат"));
    return false;
  };
  j.compute = [state, cls](JournalRun& jr) { compute(state, *cls, jr); };
  j.card = f1mbt;
  return journals::run(j);
}

void registerMbt() {
  shell::Commands::instance().add(QStringLiteral("journal.Command25"), [](const shell::CommandArgs&) { journal7(); });
}

}  // namespace orve::books::journals::mbtreport
