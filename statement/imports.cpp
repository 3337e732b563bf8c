/*
 * Rebuilds a statement's working copy from the posting store and merges into it the rows of an
 * import, either from the 1C form or from an Excel/Word table. Both `oneC` and `excelWord` call
 * `rebuild` before they ask anything, so a declined import still leaves a freshly rebuilt copy.
 * Rows live in memory as maps from lower-case field names to values, and `writeCopy` writes the
 * merged set at the end. Excel/Word rows are compared with existing ones by text keys: one rule
 * detects an earlier import, another picks the rows to replace, and `copyKey` and `importKey` must
 * spell equal keys under the same rule.
 */
#include "statement/imports.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <string>
#include <unordered_set>

#include "platform/core/codepage.h"
#include "platform/dbf/journal.h"
#include "platform/dbf/rawscan.h"
#include "statement/posting.h"
#include "statement/workcopy.h"
#include "shell/state.h"

namespace orve::statement::imports {

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }
QString t(const Row& r, const char* f) { return text(r, f).trimmed(); }
void put(Row& r, const char* f, const Value& v) { r[QString::fromLatin1(f)] = v; }
bool isDollar(const Row& r) { return t(r, "z_v") == QLatin1String(kDollar); }

// A value as a field of `f` takes it: a text where a number stands is read as one (0 when it
// spells none), a number where a text stands as its digits.
Value fitted(const Value& v, const DbfField& f) {
  switch (f.type) {
    case 'N':
    case 'F':
    case 'I':
    case 'Y':
      if (v.isText()) return Value(Decimal::parse(v.text()).value_or(Decimal()));
      return v.isNumber() ? v : Value(Decimal());
    // A text is not parsed as a date here: anything but a date value becomes the empty date.
    case 'D':
      return v.isDate() ? v : Value::emptyDate();
    case 'C':
      return v.isText() ? v : Value(v.isNull() ? QString() : v.text());
    default:
      return v;
  }
}

// Fields match by name. A value whose field the table lacks is dropped, and a field the row lacks
// stays blank, so rows from tables of different structure can go into one copy.
void writeRow(DbfTable& out, const Row& r) {
  DbfRecord o = out.blank();
  for (const auto& [name, v] : r) {
    const int i = out.fieldIndex(name);
    if (i >= 0) o.set(i, fitted(v, out.field(i)));
  }
  out.append(o);
}

// Cuts the last four characters, so the path must end in a dot and a three-letter extension:
// `opinf.dbf` with `_s.dbf` gives `opinf_s.dbf`.
QString scratchOf(const QString& opinfReal, const char* suffix) {
  return opinfReal.left(opinfReal.size() - 4) + QString::fromLatin1(suffix);
}

// Callers trim the text first: "130" passes, "13" and "13a" do not.
const QRegularExpression& threeDigits() {
  static const QRegularExpression re(QStringLiteral("^[0-9]{3}$"));
  return re;
}
// The bars keep the parts apart: "12" and "3" give `12|3|`, while "1" and "23" give `1|23|`. An
// empty part still holds its place.
QString codeKey(const QString& rasd, const QString& dkd, const QString& kim) {
  return rasd.trimmed() + QLatin1Char('|') + dkd.trimmed() + QLatin1Char('|') + kim.trimmed();
}

}  // namespace

std::vector<DbfField> qimpFields() { return {DbfField::C(QStringLiteral("txt"), 254)}; }

// The working copy's fields plus some extra ones. When the rows go back into the copy, `writeRow`
// drops the extras that it has no field for.
std::vector<DbfField> q50Fields(int rasdWidth) {
  std::vector<DbfField> f = opinfFields(rasdWidth);
  for (const char* n : {"pl", "pl1", "pol", "pol1"}) f.push_back(DbfField::C(QString::fromLatin1(n), 150));
  f.push_back(DbfField::C(QStringLiteral("bk"), 20));
  f.push_back(DbfField::C(QStringLiteral("korg"), 200));
  f.push_back(DbfField::N(QStringLiteral("sump"), 16, 2));
  f.push_back(DbfField::N(QStringLiteral("sums"), 16, 2));
  f.push_back(DbfField::N(QStringLiteral("trec"), 12));
  f.push_back(DbfField::N(QStringLiteral("treck"), 12));
  f.push_back(DbfField::C(QStringLiteral("lsn"), 12));
  f.push_back(DbfField::C(QStringLiteral("lsp"), 12));
  return f;
}

// A missing field and a null value both read as an empty text, so callers need not check which
// fields a row has.
QString text(const Row& r, const char* field) {
  const auto it = r.find(QString::fromLatin1(field));
  return it == r.end() || it->second.isNull() ? QString() : it->second.text();
}

// Names are lowered because `text` looks fields up by lower-case names. Deleted records and hidden
// fields are left out.
std::vector<Row> readRows(DbfTable& tb) {
  std::vector<Row> out;
  std::vector<QString> names;
  for (int i = 0; i < tb.fieldCount(); ++i) names.push_back(tb.field(i).name.toLower());
  tb.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    Row row;
    for (int i = 0; i < tb.fieldCount(); ++i)
      if (!tb.field(i).hidden()) row[names[static_cast<size_t>(i)]] = r.get(i);
    out.push_back(std::move(row));
    return true;
  });
  return out;
}

// Reads the statement's stored postings, writes the working copy from them and returns the same
// rows and fields for the import to go on with. The inner block ends the life of `aside` before
// the copy is built.
Rebuilt rebuild(const QString& td01Real, const QString& opinfReal, const Statement& s, bool periods) {
  Rebuilt b;
  {
    StoredAside aside(td01Real, scratchOf(opinfReal, "_s.dbf"), s.rdv, s.rchet, s.rnbank, s.kolscst, s.st);
    b.fields = aside.table().fields();
    b.rows = readRows(aside.table());
  }
  // `readRows` gave no values for hidden fields, so they are taken out of the structure as well.
  for (auto it = b.fields.begin(); it != b.fields.end();)
    it = it->hidden() ? b.fields.erase(it) : it + 1;
  // `period_z` is forced to a text of 20 characters. An existing field is replaced in its place so
  // the field order holds; a missing one goes to the end.
  if (periods) {
    bool found = false;
    for (DbfField& f : b.fields)
      if (f.name.compare(QLatin1String("period_z"), Qt::CaseInsensitive) == 0) {
        f = DbfField::C(f.name, 20);
        found = true;
      }
    if (!found) b.fields.push_back(DbfField::C(QStringLiteral("period_z"), 20));
  }
  b.setAside = buildWorkingCopy(opinfReal, b.fields, s.nineChar, s.year, [&](DbfTable& out) {
    for (const Row& r : b.rows) writeRow(out, r);
  });
  return b;
}

// Hands `replaceWhole` a path beside the copy, with `.new` added, and writes the complete set of
// rows; nothing is appended to the old contents.
void writeCopy(const QString& opinfReal, const std::vector<DbfField>& fields, const std::vector<Row>& rows) {
  replaceWhole(opinfReal, opinfReal + QStringLiteral(".new"), fields, [&](DbfTable& out) {
    for (const Row& r : rows) writeRow(out, r);
  });
}

// ---- "Формат 1С" ----

OneCResult oneC(const OneCInput& in) {
  OneCResult res;
  Rebuilt b = rebuild(in.td01Real, in.opinfReal, in.s, false);
  res.setAside = b.setAside;
  std::vector<Row> others;  // the rows of other sources, put aside for after the 1C rows
  bool dollars = false;
  // The 1C rows already in the copy are not carried over: a save in the form replaces them with
  // what it leaves in the `q50` table. Rows put aside are moved out, so `b.rows` must not be read
  // after this loop.
  for (Row& r : b.rows) {
    if (isDollar(r)) dollars = true;
    else others.push_back(std::move(r));
  }
  // With no `ask` callback the answer counts as a refusal.
  if (dollars && !(in.ask && in.ask(u(kHasRows), u(kContinueTitle)))) {
    res.declined = true;
    return res;
  }
  for (const auto& [path, fields] :
       {std::pair{in.q50Real, q50Fields(rasdWidth(in.s.kolscst, in.s.st))}, std::pair{in.qimpReal, qimpFields()}}) {
    // Both exchange tables are created anew for each run, so rows of an earlier run cannot be read
    // back as new ones.
    QFile::remove(path);
    DbfTable::create(path, fields);
  }
  // Cleared before the form runs, so a 100 left from earlier is not taken for a save. Any other
  // value afterwards leaves the copy as `rebuild` wrote it.
  shell::vixod = 0;
  if (in.runForm) in.runForm();
  if (shell::vixod.get() == 100) {
    res.saved = true;
    std::vector<Row> rows;
    {
      auto q50 = DbfTable::open(in.q50Real, OpenMode::Shared);
      rows = readRows(*q50);
    }
    for (Row& r : others) rows.push_back(std::move(r));
    writeCopy(in.opinfReal, b.fields, rows);
    res.rows = static_cast<int>(rows.size());
  }
  shell::vixod = 0;
  return res;
}

// ---- "Excel, Word" ----

QString accountPart(const QString& account) { return account.left(9).leftJustified(9, QLatin1Char(' ')); }

// The first source that is not empty gives the code: `rasdd1`, then the six parts joined, then
// `ist`, then `ist1`. `storedMatch` repeats this order on raw bytes, so the two have to be changed
// together.
QString storedCode(const Row& r) {
  const QString rasdd1 = t(r, "rasdd1");
  if (!rasdd1.isEmpty()) return rasdd1;
  QString joined;
  for (const char* f : {"rk", "rasdr", "cst", "cstv", "pvid", "st"}) joined += t(r, f);
  if (!joined.isEmpty()) return joined;
  const QString ist = t(r, "ist");
  return ist.isEmpty() ? t(r, "ist1") : ist;
}

// Amounts are compared in whole units: 1250.40 and 1250 both give "1250". Setting the scale to 0
// keeps trailing zeros from making equal amounts differ, and a text that spells no number gives
// "0".
QString roundedAmount(const Value& sumst) {
  const Decimal d = sumst.isNumber() ? sumst.number() : Decimal::parse(sumst.text()).value_or(Decimal());
  return d.round(0).withScale(0).toString();
}

// `prUb` matters here only for the period "за дату"; any other period is detected by month.
// `replaceRule` looks at `prUb` first, so an import may be detected under `Month` and replaced
// under `Matched`.
KeyRule detectionRule(const QString& period, bool prUb) {
  if (period.trimmed() != u("за дату")) return KeyRule::Month;
  return prUb ? KeyRule::Matched : KeyRule::Dated;
}

// The order of the tests decides, since an import table may have several of these fields: `rasd`
// wins over `rasdd1`, and `rasdd1` with `nd0` must be tried before `rasdd1` alone. A table with
// `rasdd1` and `nd0` but no `rasd` gives `Contract`. Field names are expected in lower case.
ReplaceRule replaceRule(const QSet<QString>& f, bool prUb) {
  if (prUb) return ReplaceRule::Matched;
  if (f.contains(QStringLiteral("rasd"))) return ReplaceRule::Rasd;
  if (f.contains(QStringLiteral("rasdd1")) && f.contains(QStringLiteral("nd0"))) return ReplaceRule::Contract;
  if (f.contains(QStringLiteral("rasdd1"))) return ReplaceRule::Revenue;
  return ReplaceRule::BothCodes;
}

namespace {

// Each account takes exactly nine characters, padded with spaces, so the code that follows starts
// at position 18 even when an account is short.
QString accounts(const Row& r) { return accountPart(text(r, "nd")) + accountPart(text(r, "nk")); }
QString matchedKey(const Row& r) {
  const auto it = r.find(QStringLiteral("sumst"));
  return accounts(r) + t(r, "rasd") + t(r, "nd0") + roundedAmount(it == r.end() ? Value() : it->second);
}

}  // namespace

// The key of a row of the copy. It differs from `importKey` in where the values are kept: under
// `Dated` the copy has in `ndog` what the import has in `nd0`, and under `Month` its code comes
// from `storedCode` where the import has it ready in `rasd`.
QString copyKey(const Row& r, KeyRule rule) {
  switch (rule) {
    case KeyRule::Matched: return matchedKey(r);
    case KeyRule::Dated: return accounts(r) + t(r, "rasdd") + t(r, "rasdd1") + t(r, "ndog");
    case KeyRule::Month: return accounts(r) + storedCode(r);
  }
  return {};
}
QString importKey(const Row& r, KeyRule rule) {
  switch (rule) {
    case KeyRule::Matched: return matchedKey(r);
    case KeyRule::Dated: return accounts(r) + t(r, "rasdd") + t(r, "rasdd1") + t(r, "nd0");
    case KeyRule::Month: return accounts(r) + t(r, "rasd");
  }
  return {};
}
QString copyKey(const Row& r, ReplaceRule rule) {
  switch (rule) {
    case ReplaceRule::Matched: return matchedKey(r);
    case ReplaceRule::Rasd: return accounts(r) + t(r, "rasd");
    case ReplaceRule::Contract: return accounts(r) + t(r, "rasdd1") + t(r, "ndog");
    case ReplaceRule::Revenue: return accounts(r) + t(r, "rasdd1");
    case ReplaceRule::BothCodes: return accounts(r) + t(r, "rasdd") + t(r, "rasdd1");
  }
  return {};
}
// `Contract` is the one replacement rule whose sides use different fields, `nd0` here and `ndog`
// in the copy; the others share one key.
QString importKey(const Row& r, ReplaceRule rule) {
  return rule == ReplaceRule::Contract ? accounts(r) + t(r, "rasdd1") + t(r, "nd0") : copyKey(r, rule);
}

// Returns the rows that the import does not replace. A row goes when its key is among the imported
// ones and it carries the import's mark. Under `Matched` the mark is not looked at, so an equal
// row from another source goes too.
std::vector<Row> keptRows(std::vector<Row> rows, const std::vector<Row>& q11, const QSet<QString>& q11Fields,
                          const QString& mark, bool prUb) {
  const ReplaceRule keep = replaceRule(q11Fields, prUb);
  QSet<QString> imported;
  for (const Row& r : q11) imported.insert(importKey(r, keep));
  std::vector<Row> left;
  for (Row& r : rows)
    if ((keep != ReplaceRule::Matched && t(r, "z_v") != mark.trimmed()) || !imported.contains(copyKey(r, keep)))
      left.push_back(std::move(r));
  return left;
}

// The search for `KeyRule::Month`: tells whether a live posting under the mark `zv` has one of the
// keys that `importKey` built. The key put together below must equal the one `copyKey` would give
// for the same posting.
bool storedMatch(DbfTable& td01, const QString& zv, const QSet<QString>& keys) {
  if (keys.isEmpty()) return false;
  // The keys are compared as the table's bytes: each posting of the mark is keyed without a
  // text being decoded (the parts are the same characters in the table's code page).
  const CodePage cp = td01.textCodePage();
  std::unordered_set<std::string> wanted;
  for (const QString& k : keys) wanted.insert(encode(cp, k).toStdString());
  const raw::Slice mark = raw::slice(td01, td01.requireField(QStringLiteral("z_v")));
  const QByteArray want = encode(cp, zv.trimmed());
  const std::string_view wantView(want.constData(), static_cast<size_t>(want.size()));
  // An optional field that the table lacks gets an empty slice instead of an error; `z_v` is
  // required.
  auto slice = [&](const char* f) {
    const int i = td01.fieldIndex(QString::fromLatin1(f));
    return i < 0 ? raw::Slice{} : raw::slice(td01, i);
  };
  const raw::Slice nd = slice("nd"), nk = slice("nk"), rasdd1 = slice("rasdd1"), ist = slice("ist"), ist1 = slice("ist1");
  const raw::Slice parts[] = {slice("rk"), slice("rasdr"), slice("cst"), slice("cstv"), slice("pvid"), slice("st")};
  // The cast to unsigned matters: with a signed char, Cyrillic bytes would be negative, compare
  // below the space and be trimmed away.
  auto trimmed = [](std::string_view b) {
    size_t from = 0, to = b.size();
    while (from < to && static_cast<unsigned char>(b[from]) <= ' ') ++from;
    while (to > from && static_cast<unsigned char>(b[to - 1]) <= ' ') --to;
    return b.substr(from, to - from);
  };
  // Cuts and pads to nine bytes, which equals the nine characters of `accountPart` where a
  // character takes one byte.
  auto account = [](std::string& key, std::string_view b) {
    const std::string_view nine = b.substr(0, std::min<size_t>(9, b.size()));
    key.append(nine);
    key.append(9 - nine.size(), ' ');
  };
  bool found = false;
  std::string key;
  td01.refresh();
  td01.scan([&](const DbfRecord& r) {
    if (r.deleted() || !raw::equalsTrimmed(raw::bytes(r, mark), wantView)) return true;
    key.clear();
    account(key, raw::bytes(r, nd));
    account(key, raw::bytes(r, nk));
    // Marks the end of the accounts. While the key is still this long no code has been found, and
    // the next source is tried, in the order of `storedCode`.
    const size_t codeAt = key.size();
    key.append(trimmed(raw::bytes(r, rasdd1)));
    if (key.size() == codeAt)
      for (const raw::Slice& p : parts) key.append(trimmed(raw::bytes(r, p)));
    if (key.size() == codeAt) key.append(trimmed(raw::bytes(r, ist)));
    if (key.size() == codeAt) key.append(trimmed(raw::bytes(r, ist1)));
    // The scan stops at the first match, as one is enough to ask the question.
    found = wanted.count(key) > 0;
    return !found;
  });
  return found;
}

QString overwriteQuestion(const QString& chet, const QString& nbank, const QString& period) {
  return u("Для бюджетного счёта ") + chet + QLatin1Char(' ') + nbank + QLatin1Char(' ') + period +
         u(" импорт уже выполнялся.");
}

// Collects the codes of imported rows that have an account shorter than nine characters and a
// filled `rasdd`, then offers those listed in `tsp2n` without a KOSGU. Each combination is offered
// once, however many records repeat it.
std::vector<KosguCode> kosguCodes(const std::vector<Row>& q11, DbfTable& tsp2n) {
  QSet<QString> wanted;
  for (const Row& r : q11)
    if ((t(r, "nd").size() < 9 || t(r, "nk").size() < 9) && !t(r, "rasdd").isEmpty())
      wanted.insert(codeKey(text(r, "rasdd"), text(r, "dkd"), text(r, "kim")));
  std::vector<KosguCode> out;
  if (wanted.isEmpty()) return out;
  QSet<QString> offered;
  const int fr = tsp2n.requireField(QStringLiteral("rasd")), fk = tsp2n.requireField(QStringLiteral("kosgu"));
  // `dkd`, `kim` and `kosgu1` may be absent from the table; they then read as empty, and a code
  // with the first two empty can still match.
  const int fd = tsp2n.fieldIndex(QStringLiteral("dkd")), fm = tsp2n.fieldIndex(QStringLiteral("kim"));
  const int f1 = tsp2n.fieldIndex(QStringLiteral("kosgu1"));
  tsp2n.refresh();
  tsp2n.scan([&](const DbfRecord& r) {
    if (r.deleted() || !r.text(fk).trimmed().isEmpty()) return true;
    KosguCode c{r.text(fr).trimmed(), fd < 0 ? QString() : r.text(fd).trimmed(),
                fm < 0 ? QString() : r.text(fm).trimmed(), f1 < 0 ? QString() : r.text(f1).trimmed(), {}, false};
    const QString key = codeKey(c.rasd, c.dkd, c.kim);
    if (wanted.contains(key) && !offered.contains(key)) {
      offered.insert(key);
      out.push_back(c);
    }
    return true;
  });
  return out;
}

// Writes the chosen KOSGU into the records of `tsp2n` that have none and returns how many were
// written. Values already there are not overwritten.
int writeKosgu(DbfTable& tsp2n, const std::vector<KosguCode>& codes) {
  // An entry counts when it is marked as chosen and spells three digits. With `emplace` the first
  // of several entries for the same code stands.
  std::map<QString, QString> given;
  for (const KosguCode& c : codes)
    if (c.chosen && threeDigits().match(c.kosgu.trimmed()).hasMatch())
      given.emplace(codeKey(c.rasd, c.dkd, c.kim), c.kosgu.trimmed());
  if (given.empty()) return 0;
  const int fr = tsp2n.requireField(QStringLiteral("rasd")), fk = tsp2n.requireField(QStringLiteral("kosgu"));
  const int fd = tsp2n.fieldIndex(QStringLiteral("dkd")), fm = tsp2n.fieldIndex(QStringLiteral("kim"));
  // Builds changed copies of the records still to be filled, from a refreshed table at each call.
  auto due = [&] {
    std::vector<DbfRecord> rows;
    tsp2n.refresh();
    tsp2n.scan([&](const DbfRecord& r) {
      if (r.deleted() || !r.text(fk).trimmed().isEmpty()) return true;
      const auto it = given.find(codeKey(r.text(fr), fd < 0 ? QString() : r.text(fd), fm < 0 ? QString() : r.text(fm)));
      if (it == given.end()) return true;
      DbfRecord o = r;
      o.set(fk, Value(it->second));
      rows.push_back(std::move(o));
      return true;
    });
    return rows;
  };
  // This first pass avoids taking the lock when nothing is due. The records are gathered again
  // under the lock, since another user may have filled some in between.
  if (due().empty()) return 0;
  int written = 0;
  writeUnderFileLock(tsp2n, [&] {
    const std::vector<DbfRecord> rows = due();
    if (!rows.empty()) tsp2n.write(rows);
    written = static_cast<int>(rows.size());
  });
  return written;
}

// Completes short `nd` accounts containing 21002: "121002" with the KOSGU 130 becomes "121002130".
// Unlike `writeKosgu` it does not ask for the `chosen` mark, so a code that was typed but not
// marked serves this import without going into the table.
void applyKosgu(std::vector<Row>& q11, const std::vector<KosguCode>& codes) {
  std::map<QString, QString> given;
  for (const KosguCode& c : codes)
    if (threeDigits().match(c.kosgu.trimmed()).hasMatch()) given.emplace(codeKey(c.rasd, c.dkd, c.kim), c.kosgu.trimmed());
  for (Row& r : q11) {
    const QString nd = t(r, "nd");
    if (nd.size() >= 9 || !nd.contains(QStringLiteral("21002"))) continue;
    const auto it = given.find(codeKey(text(r, "rasdd"), text(r, "dkd"), text(r, "kim")));
    if (it != given.end()) put(r, "nd", Value(nd.left(6) + it->second));
  }
}

void completeRows(std::vector<Row>& rows, const Statement& s) {
  // The zero-based place of `st` within `rasd`: with `kolscst` equal to 7 it is 22.
  const int stAt = 3 + 4 + s.kolscst + 3 + 5;
  for (Row& r : rows) {
    // Position 6 means the seventh to ninth characters, as in an account ending in 610 after six
    // others. These two lines come before the loop over the sides because it derives `st` and the
    // kind from `ist` and `ist1`.
    if (t(r, "ist1").isEmpty() && text(r, "nk").indexOf(QStringLiteral("610")) == 6) put(r, "ist1", Value(s.us610));
    if (t(r, "ist").isEmpty() && text(r, "nd").indexOf(QStringLiteral("510")) == 6) put(r, "ist", Value(s.us510));
    // The same fields exist for both sides of a posting, the second with the suffix "1": `st` and
    // `st1`, `rasdd` and `rasdd1`.
    for (const QString& sfx : {QString(), QStringLiteral("1")}) {
      const QByteArray side = sfx.toLatin1();
      auto f = [&](const char* name) { return (QByteArray(name) + side); };
      // An `st` already filled is kept. Otherwise it is taken from the revenue code, or from the
      // source code when there is none.
      if (t(r, f("st")).isEmpty()) {
        const QString revenue = t(r, f("rasdd")), source = t(r, f("ist"));
        const QString from = !revenue.isEmpty() ? revenue : source;
        if (!from.isEmpty()) {
          // The last three of 20 characters: "00011301991010000130" gives "130". A code of 17
          // characters or fewer gives an empty text.
          const QString st = from.mid(17, 3);
          put(r, f("st"), Value(st));
          // The store takes the parts of the expense code back from `rasd`: on a side with a
          // section its KOSGU place carries the new value, so the store keeps it. A side without
          // one keeps `rasd` empty, else the store refuses the row for two kinds of codes.
          QString rasd = text(r, f("rasd"));
          if (!t(r, f("rasdr")).isEmpty() && rasd.mid(stAt, s.st).trimmed().isEmpty() && !st.trimmed().isEmpty())
            put(r, f("rasd"), Value(rasd.leftJustified(stAt, QLatin1Char(' ')).left(stAt) + st.left(s.st)));
        }
      }
      // Later tests overrule earlier ones: a side with both `rasdd` and `ist` gets "3". A side
      // with none of the three keeps the kind it had.
      QString kind;
      if (!t(r, f("rasdd")).isEmpty()) kind = QStringLiteral("1");
      if (!t(r, f("rasdr")).isEmpty()) kind = QStringLiteral("2");
      if (!t(r, f("ist")).isEmpty()) kind = QStringLiteral("3");
      if (!kind.isEmpty()) put(r, sfx.isEmpty() ? "prd" : "prk", Value(kind));
    }
  }
}

// A missing file counts as empty, and so does a table with nothing but deleted records. The scan
// ends at the first live one.
bool hasRows(const QString& q11Real) {
  if (!QFileInfo::exists(q11Real)) return false;
  auto q = DbfTable::open(q11Real, OpenMode::Shared);
  bool any = false;
  q->scan([&](const DbfRecord& r) {
    any = !r.deleted();
    return !any;
  });
  return any;
}

// Merges the `q11` table into the working copy. An empty import returns before anything is
// rebuilt; a missing period or a refusal returns with the copy as `rebuild` left it. The changes
// to the rows are made in memory and reach the copy in the single `writeCopy` at the end.
ExcelWordResult excelWord(const ExcelWordInput& in) {
  ExcelWordResult res;
  std::vector<Row> q11;
  QSet<QString> has;
  {
    auto q = DbfTable::open(in.q11Real, OpenMode::Shared);
    for (int i = 0; i < q->fieldCount(); ++i) has.insert(q->field(i).name.toLower());
    q11 = readRows(*q);
  }
  if (q11.empty()) return res;
  bool prUb = in.prUb;
  // A single row with "*" in `pr_ub` switches the whole import to matching by `Matched`.
  for (const Row& r : q11) prUb = prUb || t(r, "pr_ub") == QLatin1String("*");
  Rebuilt b = rebuild(in.td01Real, in.opinfReal, in.s, true);
  res.setAside = b.setAside;
  res.rows = static_cast<int>(b.rows.size());

  // A revenue code of 20 characters under a budget of three: the budget's code leads it.
  if (has.contains(QStringLiteral("rasdd1")) && has.contains(QStringLiteral("rk1")))
    for (Row& r : q11) {
      // For example, `rk1` "905" turns "00011301991010000130" into "90511301991010000130". It is
      // done before any key is built, because several keys contain `rasdd1`.
      const QString rk1 = t(r, "rk1"), rasdd1 = t(r, "rasdd1");
      if (rk1.size() == 3 && rasdd1.size() == 20) put(r, "rasdd1", Value(rk1 + rasdd1.mid(3)));
    }
  if (!has.contains(QStringLiteral("period_z"))) {
    res.end = ExcelWordResult::NoPeriod;
    return res;
  }
  // The first row speaks for the whole import; the check for an empty import above makes `front()`
  // valid.
  const QString period = t(q11.front(), "period_z");
  const QString mark = t(q11.front(), "z_v");

  // An earlier import of the kind.
  const KeyRule rule = detectionRule(period, prUb);
  QSet<QString> keys;
  for (const Row& r : q11) keys.insert(importKey(r, rule));
  bool earlier = false;
  // Under `Month` the search goes through the store itself, under the import's mark. The other
  // rules look at the rebuilt rows of this statement.
  if (rule == KeyRule::Month) {
    auto td01 = DbfTable::open(in.td01Real, OpenMode::Shared);
    earlier = storedMatch(*td01, mark, keys);
  } else {
    for (const Row& r : b.rows)
      if ((rule == KeyRule::Matched || t(r, "z_v") == mark) && keys.contains(copyKey(r, rule))) {
        earlier = true;
        break;
      }
  }
  // Detection has finished reading `b.rows`, so they can be moved; `b.fields` is still needed for
  // the final write.
  std::vector<Row> rows = std::move(b.rows);
  if (earlier) {
    if (!(in.ask && in.ask(overwriteQuestion(in.s.rchet, in.s.rnbank, period), u(kOverwriteTitle)))) {
      res.end = ExcelWordResult::Declined;
      return res;
    }
    // Replacement works on the rows of the copy in memory; the store is not changed here.
    rows = keptRows(std::move(rows), q11, has, mark, prUb);
  }

  // The composite expense codes of the imported rows, from their parts where they lack them.
  for (const char* side : {"", "1"}) {
    // This has to stay after detection and `keptRows`: their keys read `rasd` as it was imported,
    // and filling it earlier would change those keys.
    const QByteArray sfx(side);
    const QString rasd = QString::fromLatin1("rasd" + sfx);
    for (Row& r : q11) {
      if (!text(r, rasd.toLatin1().constData()).trimmed().isEmpty()) continue;
      auto part = [&](const char* name) { return text(r, (QByteArray(name) + sfx).constData()).trimmed(); };
      const QString joined =
          joinRasd({part("rk"), part("rasdr"), part("cst"), part("cstv"), part("pvid"), part("st")}, in.s.kolscst, in.s.st);
      if (!joined.trimmed().isEmpty()) r[rasd] = Value(joined);
    }
  }

  // The KOSGU of the revenue codes of short accounts.
  if (!in.tsp2nReal.isEmpty() && QFileInfo::exists(in.tsp2nReal)) {
    std::vector<KosguCode> codes;
    {
      auto tsp2n = DbfTable::open(in.tsp2nReal, OpenMode::Shared);
      codes = kosguCodes(q11, *tsp2n);
    }
    // The choice passes through a table on disk: the codes are written with `vybor` and `kosgu`
    // blank, the callback works on the file, and it is read back when the callback returns. Each
    // block closes its table before the next step opens or removes the file.
    if (!codes.empty() && in.chooseKosgu) {
      const std::vector<DbfField> fields = {DbfField::C(QStringLiteral("vybor"), 1), DbfField::C(QStringLiteral("rasd"), 20),
                                            DbfField::C(QStringLiteral("dkd"), 50),  DbfField::C(QStringLiteral("kim"), 30),
                                            DbfField::C(QStringLiteral("kosgu"), 3), DbfField::C(QStringLiteral("kosgu1"), 3)};
      QFile::remove(in.kosguTable);
      {
        auto w = DbfTable::create(in.kosguTable, fields);
        for (const KosguCode& c : codes)
          writeRow(*w, {{QStringLiteral("rasd"), Value(c.rasd)},
                        {QStringLiteral("dkd"), Value(c.dkd)},
                        {QStringLiteral("kim"), Value(c.kim)},
                        {QStringLiteral("kosgu1"), Value(c.kosgu1)}});
      }
      in.chooseKosgu(in.kosguTable);
      {
        auto w = DbfTable::open(in.kosguTable, OpenMode::Shared);
        const std::vector<Row> back = readRows(*w);
        // What comes back replaces the offered list completely, so a record deleted during the
        // choice is gone from it.
        codes.clear();
        for (const Row& r : back)
          codes.push_back({t(r, "rasd"), t(r, "dkd"), t(r, "kim"), t(r, "kosgu1"), t(r, "kosgu"), !t(r, "vybor").isEmpty()});
      }
      QFile::remove(in.kosguTable);
      // The codes go into the imported rows before the shared table is tried. If that table is in
      // use, the text is kept in `kosguBusy` and the import goes on with the codes applied.
      applyKosgu(q11, codes);
      try {
        auto tsp2n = DbfTable::open(in.tsp2nReal, OpenMode::Shared);
        res.kosguWritten = writeKosgu(*tsp2n, codes);
      } catch (const FileInUse& e) {
        res.kosguBusy = e.text();
      }
    }
  }

  res.appended = static_cast<int>(q11.size());
  for (Row& r : q11) rows.push_back(std::move(r));
  // Runs over the kept rows as well as the new ones, and after the KOSGU and `rasd` steps, because
  // it reads the accounts and codes that they fill in.
  completeRows(rows, in.s);
  writeCopy(in.opinfReal, b.fields, rows);
  res.rows = static_cast<int>(rows.size());
  res.end = ExcelWordResult::Written;
  return res;
}

}  // namespace orve::statement::imports
