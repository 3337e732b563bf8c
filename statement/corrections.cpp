/*
 * Corrects the codes, administrators and document links of stored postings in bulk. For codes,
 * codesInUse gathers what the postings hold, choose sets a replacement, changes picks the rows to
 * apply and recode rewrites `td01`; the list can pass through a table between these steps.
 * Organisations follow the same path up to writeChiefs and writePostingChiefs, while linkDocuments
 * joins postings to the keys that documentKeys collected. Lookups go by composite text keys, and
 * the updates of `td01` and `bsporg1` run through rewriteRows.
 */
#include "statement/corrections.h"

#include <QFile>
#include <algorithm>
#include <set>

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/dbf/journal.h"
#include "platform/dbf/rawscan.h"
#include "platform/ui/interaction.h"
#include "refdata/widths.h"
#include "shell/roles.h"

namespace orve::statement::corrections {

namespace {

// Trailing padding is dropped here so that codes read from fields of different widths compare
// equal.
QString txt(const DbfRecord& r, int f) { return rtrim(r.text(f)); }

// The five code fields of one side of a posting (suffix "" or "1"), and `rk`.
struct Side {
  // `rk` is looked up without the suffix, so the debit and credit sides share one field: writing
  // it for one side changes it for the other.
  int rk, rasd, cst, cstv, pvid;
  raw::Slice srk, srasd, scst, scstv, spvid;
  Side(const DbfTable& t, const QString& suffix)
      : rk(t.requireField(QStringLiteral("rk"))),
        rasd(t.requireField(QStringLiteral("rasdr") + suffix)),
        cst(t.requireField(QStringLiteral("cst") + suffix)),
        cstv(t.requireField(QStringLiteral("cstv") + suffix)),
        pvid(t.requireField(QStringLiteral("pvid") + suffix)),
        srk(raw::slice(t, rk)),
        srasd(raw::slice(t, rasd)),
        scst(raw::slice(t, cst)),
        scstv(raw::slice(t, cstv)),
        spvid(raw::slice(t, pvid)) {}
  // A side counts as filled by its `rasdr` field alone; the other parts may be blank.
  bool filled(const DbfRecord& r) const { return raw::trimmedLength(raw::bytes(r, srasd)) > 0; }
  Code code(const DbfRecord& r) const { return {txt(r, rk), txt(r, rasd), txt(r, cst), txt(r, cstv), txt(r, pvid)}; }
  // The code's bytes without trailing blanks, field by field: a key that matches codeKey().
  void key(std::string& k, const DbfRecord& r) const {
    // The caller passes the same string for each row, so its buffer is reused during a scan. The
    // separator after each part keeps "1"+"23" apart from "12"+"3".
    k.clear();
    for (const raw::Slice* s : {&srk, &srasd, &scst, &scstv, &spvid}) {
      const std::string_view b = raw::bytes(r, *s);
      k.append(b.data(), static_cast<size_t>(raw::trimmedLength(b)));
      k.push_back('\x1f');
    }
  }
};

std::string codeKey(const Code& c) {
  std::string k;
  for (const QString* s : {&c.rk, &c.rasd, &c.cst, &c.cstv, &c.pvid}) {
    // The text goes back to code page 1251 so that its bytes equal those Side::key reads straight
    // from a record. The part order and the separator must stay the same in both, or lookups
    // silently find nothing.
    const QByteArray b = toCp1251(rtrim(*s));
    k.append(b.constData(), static_cast<size_t>(b.size()));
    k.push_back('\x1f');
  }
  return k;
}

// Sorts by section first and by administrator last, so the same code under different `rk` values
// stands together. The first part that differs decides.
int order(const Code& a, const Code& b) {
  for (auto p : {std::pair{&a.rasd, &b.rasd}, {&a.cst, &b.cst}, {&a.cstv, &b.cstv}, {&a.pvid, &b.pvid}, {&a.rk, &b.rk}})
    if (const int c = compareText(*p.first, *p.second)) return c;
  return 0;
}

// A code's part written into a field of the postings: refused when it does not fit, since a
// code cut short would be another code.
void put(DbfRecord& r, const DbfTable& t, int field, const QString& value) {
  const QString v = rtrim(value);
  // The trailing blanks are cut before the length is checked, so padding from a wider field does
  // not cause a refusal. The throw leaves through rewriteRows, and the table's transaction is not
  // completed.
  if (v.size() > t.field(field).width)
    throw Error(QStringLiteral("Код %1 не помещается в поле %2.").arg(v, t.field(field).name), t.path());
  r.set(field, Value(v));
}

// The first five fields hold the code in use, the next five the chosen one, the last the client.
// writeCodeTable and readCodeTable address them by position 0 to 10, so a change of order here
// must be made there too.
std::vector<DbfField> codeFields() {
  namespace w = refdata::width;
  using F = DbfField;
  return {F::C("rk", w::rk),      F::C("rasd", w::rasdrKey), F::C("cst", w::cstKey),   F::C("cstv", w::cstvKey),
          F::C("pvid", w::pvidKey), F::C("brk", w::rk),      F::C("brasd", w::rasdrKey), F::C("bcst", w::cstKey),
          F::C("bcstv", w::cstvKey), F::C("bpvid", w::pvidKey), F::C("klient", w::klient)};
}

std::vector<DbfField> orgFields() {
  namespace w = refdata::width;
  using F = DbfField;
  return {F::C("nrs", w::nrs), F::C("nomb", w::nomb), F::C("korg", w::korg), F::C("inn", w::inn), F::C("rk", w::rk)};
}

std::unique_ptr<DbfTable> freshTable(const QString& realPath, std::vector<DbfField> fields) {
  // An earlier file is removed first, so the new table does not start from the rows of a previous
  // list.
  QFile::remove(realPath);
  return DbfTable::create(realPath, std::move(fields));
}

// Rewrites the undeleted rows `change` alters in one transaction under the table's file lock,
// a block at a time; a pass of more than a few blocks shows its progress, and a cancel rolls it
// all back. Returns the rows changed.
int rewriteRows(DbfTable& t, const std::function<bool(const DbfRecord& row, DbfRecord& out)>& change) {
  std::unique_ptr<ui::Progress> progress;
  const int changed = rewriteUnderFileLock(
      t, [&](const DbfRecord& r, DbfRecord& w) { return !r.deleted() && change(r, w); },
      [&](int block, int blocks) {
        // Decided once, at block 0: a pass of 4 blocks runs without a progress window, one of 5
        // shows it.
        if (block == 0 && blocks > 4)
          progress = ui::interaction().progress(QString::fromUtf8(kProgressTitle), QString::fromUtf8(kProgressText), blocks, true);
        // The exception is what stops the pass: it leaves rewriteUnderFileLock before the
        // transaction is completed. Callers must let Cancelled through or handle it as "nothing
        // written".
        if (progress && !progress->step(block + 1)) throw Cancelled();
      });
  if (progress) progress->finish();
  return changed;
}

// An invalid date gives a blank of the same ten-character layout, so two missing dates match each
// other and no real date.
QString dateKey(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("  /  /    "); }

}  // namespace

Cancelled::Cancelled() : Error(QString::fromUtf8(kCancelled)) {}

bool allowed(const QString& access) { return !shell::roles::beginsObserver(access) && !shell::roles::creditsViewerRole(access); }

QString Code::shown() const { return rk + u' ' + rasd + cst + cstv + pvid; }

// Returns each distinct code once, sorted, with `chosen` filled where the classifier `borgkod`
// holds the same code. A row whose code is not there keeps an empty `chosen`, and `klient` is
// empty in all rows at this point.
std::vector<CodeRow> codesInUse(DbfTable& td01, DbfTable& borgkod) {
  const Side debit(td01, QString()), credit(td01, QStringLiteral("1"));
  raw::BytesSet seen;
  std::vector<CodeRow> rows;
  std::string k;
  td01.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    // The debit code is taken when that side is filled, otherwise the credit code; a posting with
    // neither is passed over.
    const Side* s = debit.filled(r) ? &debit : credit.filled(r) ? &credit : nullptr;
    if (!s) return true;
    s->key(k, r);
    // The text form is built only for a code not seen before; repeated codes cost just the byte
    // key.
    if (seen.insert(k).second) rows.push_back({s->code(r), {}, {}});
    return true;
  });
  std::sort(rows.begin(), rows.end(), [](const CodeRow& a, const CodeRow& b) { return order(a.used, b.used) < 0; });
  std::map<std::string, Code> entries;
  const int rk = borgkod.requireField(QStringLiteral("rk")), rasd = borgkod.requireField(QStringLiteral("rasd")),
            cst = borgkod.requireField(QStringLiteral("cst")), cstv = borgkod.requireField(QStringLiteral("cstv")),
            pvid = borgkod.requireField(QStringLiteral("pvid"));
  borgkod.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const Code c{txt(r, rk), txt(r, rasd), txt(r, cst), txt(r, cstv), txt(r, pvid)};
    // Of several classifier entries with the same code, the first one read stays.
    entries.emplace(codeKey(c), c);
    return true;
  });
  for (CodeRow& row : rows)
    if (auto it = entries.find(codeKey(row.used)); it != entries.end()) row.chosen = it->second;
  return rows;
}

// The values are listed in the field order of codeFields, used code first, then the chosen one,
// then the client.
void writeCodeTable(const QString& realPath, const std::vector<CodeRow>& rows) {
  auto t = freshTable(realPath, codeFields());
  for (const CodeRow& c : rows) {
    DbfRecord r = t->blank();
    const QString values[] = {c.used.rk,   c.used.rasd,   c.used.cst,   c.used.cstv,   c.used.pvid, c.chosen.rk,
                              c.chosen.rasd, c.chosen.cst, c.chosen.cstv, c.chosen.pvid, c.klient};
    for (int f = 0; f < 11; ++f) r.set(f, Value(values[f]));
    t->append(r);
  }
}

// Rows marked deleted in the table are dropped, so the returned list can be shorter than the one
// written.
std::vector<CodeRow> readCodeTable(DbfTable& t) {
  std::vector<CodeRow> rows;
  t.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    rows.push_back({{txt(r, 0), txt(r, 1), txt(r, 2), txt(r, 3), txt(r, 4)}, {txt(r, 5), txt(r, 6), txt(r, 7), txt(r, 8), txt(r, 9)}, txt(r, 10)});
    return true;
  });
  return rows;
}

QString choose(CodeRow& row, const Code& entry, const QString& klient) {
  // A replacement must stay in the same section as the code in use. On refusal the row is left
  // untouched and the message is returned; an empty string means the choice was taken.
  if (rtrim(entry.rasd) != rtrim(row.used.rasd)) return QString::fromUtf8(kOtherSection);
  row.chosen = entry;
  row.klient = klient;
  return QString();
}

// Finds the entry to start on in three steps: the full code, then the code under any other
// administrator, then the first entry. With used `rk` 092 and entries of the same code under 048
// and 092, the second is taken; with 048 alone, that one. -1 means an empty list.
int pickerStart(const std::vector<Code>& entries, const Code& used) {
  auto sameCode = [&](const Code& e) {
    return e.rasd == used.rasd && e.cst == used.cst && e.cstv == used.cstv && e.pvid == used.pvid;
  };
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].rk == used.rk && sameCode(entries[i])) return static_cast<int>(i);
  for (size_t i = 0; i < entries.size(); ++i)
    if (sameCode(entries[i])) return static_cast<int>(i);
  return entries.empty() ? -1 : 0;
}

std::vector<CodeRow> changes(const std::vector<CodeRow>& rows) {
  std::vector<CodeRow> out;
  // Both conditions are needed: a code prefilled by codesInUse has no client yet, and choosing the
  // code already in use alters nothing.
  for (const CodeRow& r : rows)
    if (!r.klient.isEmpty() && !(r.chosen == r.used)) out.push_back(r);
  return out;
}

// Replaces the codes on both sides of each posting in one pass and returns the number of postings
// rewritten. An empty list returns before `td01` is read or locked.
int recode(DbfTable& td01, const std::vector<CodeRow>& changes) {
  if (changes.empty()) return 0;
  const Side debit(td01, QString()), credit(td01, QStringLiteral("1"));
  // The first row of a code in use wins, as the list holds each code once.
  raw::BytesMap<size_t> map;
  // The map holds positions in `changes`, which must therefore stay unaltered until the pass ends.
  for (size_t i = 0; i < changes.size(); ++i) map.emplace(codeKey(changes[i].used), i);
  std::string k;
  return rewriteRows(td01, [&](const DbfRecord& r, DbfRecord& w) {
    // Both sides are looked up before either is written, because `rk` is part of both keys and a
    // write for one side would change the other's key. With changes A to B and B to C in one list,
    // a posting with A ends with B, as each side is looked up once.
    const CodeRow* d = nullptr;
    const CodeRow* c = nullptr;
    if (debit.filled(r)) {
      debit.key(k, r);
      if (auto it = map.find(std::string_view(k)); it != map.end()) d = &changes[it->second];
    }
    if (credit.filled(r)) {
      credit.key(k, r);
      if (auto it = map.find(std::string_view(k)); it != map.end()) c = &changes[it->second];
    }
    if (!d && !c) return false;
    if (c) {
      put(w, td01, credit.rk, c->chosen.rk);
      put(w, td01, credit.rasd, c->chosen.rasd);
      put(w, td01, credit.cst, c->chosen.cst);
      put(w, td01, credit.cstv, c->chosen.cstv);
      put(w, td01, credit.pvid, c->chosen.pvid);
    }
    // The debit side's administrator is the posting's: it wins over the credit side's.
    if (d) {
      put(w, td01, debit.rk, d->chosen.rk);
      put(w, td01, debit.rasd, d->chosen.rasd);
      put(w, td01, debit.cst, d->chosen.cst);
      put(w, td01, debit.cstv, d->chosen.cstv);
      put(w, td01, debit.pvid, d->chosen.pvid);
    }
    return true;
  });
}

// ---- Chief administrators ----

namespace {

// Leading blanks are kept and only trailing ones cut, so an account matches between tables of
// different field widths.
QString accountKey(const QString& nrs, const QString& nomb) { return rtrim(nrs) + u'|' + rtrim(nomb); }

}  // namespace

// Lists the organisations whose accounts occur in filled postings. The accounts are gathered from
// `td01` first, then looked up in `bsporg1`; an account without an entry there gives no row.
std::vector<OrgRow> organisations(DbfTable& td01, DbfTable& bsporg1) {
  const Side debit(td01, QString()), credit(td01, QStringLiteral("1"));
  const int nrs = td01.requireField(QStringLiteral("nrs")), nomb = td01.requireField(QStringLiteral("nomb"));
  std::set<QString> accounts;
  td01.scan([&](const DbfRecord& r) {
    if (!r.deleted() && (debit.filled(r) || credit.filled(r))) accounts.insert(accountKey(r.text(nrs), r.text(nomb)));
    return true;
  });
  const int onrs = bsporg1.requireField(QStringLiteral("nrs")), onomb = bsporg1.requireField(QStringLiteral("nomb")),
            korg = bsporg1.requireField(QStringLiteral("korg")), inn = bsporg1.requireField(QStringLiteral("inn")),
            rk = bsporg1.requireField(QStringLiteral("rk"));
  std::map<QString, OrgRow> found;
  bsporg1.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const QString k = accountKey(r.text(onrs), r.text(onomb));
    // The first undeleted entry of an account wins; later duplicates are not listed.
    if (accounts.count(k) && !found.count(k)) found.emplace(k, OrgRow{txt(r, onrs), txt(r, onomb), txt(r, korg), txt(r, inn), txt(r, rk)});
    return true;
  });
  std::vector<OrgRow> rows;
  for (auto& [k, o] : found) rows.push_back(o);
  // The map is ordered by plain string comparison of the joined key, so the rows are sorted again
  // with compareText, by `nrs` and then `nomb`.
  std::sort(rows.begin(), rows.end(), [](const OrgRow& a, const OrgRow& b) {
    if (const int c = compareText(a.nrs, b.nrs)) return c < 0;
    return compareText(a.nomb, b.nomb) < 0;
  });
  return rows;
}

void writeOrgTable(const QString& realPath, const std::vector<OrgRow>& rows) {
  auto t = freshTable(realPath, orgFields());
  for (const OrgRow& o : rows) {
    DbfRecord r = t->blank();
    // The order must match orgFields; readOrgTable reads the same positions 0 to 4.
    const QString values[] = {o.nrs, o.nomb, o.korg, o.inn, o.rk};
    for (int f = 0; f < 5; ++f) r.set(f, Value(values[f]));
    t->append(r);
  }
}

std::vector<OrgRow> readOrgTable(DbfTable& t) {
  std::vector<OrgRow> rows;
  t.scan([&](const DbfRecord& r) {
    if (!r.deleted()) rows.push_back({txt(r, 0), txt(r, 1), txt(r, 2), txt(r, 3), txt(r, 4)});
    return true;
  });
  return rows;
}

// Compares row by row at the same position and looks at `rk` only, so both lists must be in the
// same order. A different length counts as a change.
bool orgsChanged(const std::vector<OrgRow>& before, const std::vector<OrgRow>& after) {
  if (before.size() != after.size()) return true;
  for (size_t i = 0; i < before.size(); ++i)
    if (rtrim(before[i].rk) != rtrim(after[i].rk)) return true;
  return false;
}

// Writes the administrators back to each undeleted entry of a listed account, duplicates included,
// though organisations shows just one of them. Entries that already hold the value are not
// rewritten or counted.
int writeChiefs(DbfTable& bsporg1, const std::vector<OrgRow>& rows) {
  std::map<QString, QString> chief;
  for (const OrgRow& o : rows) chief.emplace(accountKey(o.nrs, o.nomb), rtrim(o.rk));
  const int nrs = bsporg1.requireField(QStringLiteral("nrs")), nomb = bsporg1.requireField(QStringLiteral("nomb")),
            rk = bsporg1.requireField(QStringLiteral("rk"));
  return rewriteRows(bsporg1, [&](const DbfRecord& r, DbfRecord& w) {
    auto it = chief.find(accountKey(r.text(nrs), r.text(nomb)));
    if (it == chief.end() || txt(r, rk) == it->second) return false;
    put(w, bsporg1, rk, it->second);
    return true;
  });
}

// Brings the administrator of the postings in line with that of their organisation. Postings with
// neither side filled and accounts outside the list are left alone.
int writePostingChiefs(DbfTable& td01, const std::vector<OrgRow>& rows, const QString& ownRk) {
  std::map<QString, QString> chief;
  for (const OrgRow& o : rows) chief.emplace(accountKey(o.nrs, o.nomb), rtrim(o.rk));
  const Side debit(td01, QString()), credit(td01, QStringLiteral("1"));
  const int nrs = td01.requireField(QStringLiteral("nrs")), nomb = td01.requireField(QStringLiteral("nomb"));
  const QString own = rtrim(ownRk).trimmed();
  return rewriteRows(td01, [&](const DbfRecord& r, DbfRecord& w) {
    if (!(debit.filled(r) || credit.filled(r))) return false;
    auto it = chief.find(accountKey(r.text(nrs), r.text(nomb)));
    if (it == chief.end()) return false;
    const QString rk = txt(r, debit.rk);
    // Postings under the own administrator keep it. When `ownRk` is blank this exception is off,
    // otherwise postings with an empty `rk` would match it and be skipped.
    if ((!own.isEmpty() && rk.trimmed() == own) || rk == it->second) return false;
    put(w, td01, debit.rk, it->second);
    return true;
  });
}

// ---- Payment documents ----

QString documentKey(const QString& nd, const QDate& dd, const QString& account, const QDate& dv, const QString& chet) {
  // Parted by a separator, so a number and an account never run into one another.
  return nd.trimmed() + u'\x1f' + dateKey(dd) + u'\x1f' + account.trimmed() + u'\x1f' + dateKey(dv) + u'\x1f' + rtrim(chet);
}

// Indexes the payment documents by the key that linkDocuments builds from a posting. When several
// documents give the same key, the first one read supplies the `ident`.
DocumentKeys documentKeys(DbfTable& tplat) {
  const int ndp = tplat.requireField(QStringLiteral("ndp")), ddp = tplat.requireField(QStringLiteral("ddp")),
            lich = tplat.requireField(QStringLiteral("lich")), dpro = tplat.requireField(QStringLiteral("dpro")),
            dv = tplat.requireField(QStringLiteral("dv")), chet = tplat.requireField(QStringLiteral("chet")),
            ident = tplat.requireField(QStringLiteral("ident"));
  DocumentKeys keys;
  tplat.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    // Counted before the number is checked, so `rows` covers documents without a number too,
    // although they get no key.
    ++keys.rows;
    if (r.text(ndp).trimmed().isEmpty()) return true;
    // The key takes the date `dpro` when it is valid and falls back to `dv`; a document with
    // `dpro` 05/03 and `dv` 04/03 is found by a posting dated 05/03.
    const QDate posted = r.date(dpro);
    keys.idents.emplace(documentKey(r.text(ndp), r.date(ddp), r.text(lich), posted.isValid() ? posted : r.date(dv), r.text(chet)),
                        r.get(ident));
    return true;
  });
  return keys;
}

// Sets `idtd` from the matching document and returns the record numbers left without one. The list
// also covers rows whose `idtd` was already 0, so it can be longer than the number of rows
// rewritten.
std::vector<uint32_t> linkDocuments(DbfTable& td01, const DocumentKeys& keys, int year) {
  const int zv = td01.requireField(QStringLiteral("z_v")), idtd = td01.requireField(QStringLiteral("idtd")),
            nd0 = td01.requireField(QStringLiteral("nd0")), dd0 = td01.requireField(QStringLiteral("dd0")),
            nrs = td01.requireField(QStringLiteral("nrs")), dv = td01.requireField(QStringLiteral("dv")),
            chet = td01.requireField(QStringLiteral("chet"));
  const Value zero(0);
  std::vector<uint32_t> unlinked;
  rewriteRows(td01, [&](const DbfRecord& r, DbfRecord& w) {
    if (r.text(zv) != QStringLiteral("П")) return false;
    auto it = keys.idents.find(documentKey(r.text(nd0), r.date(dd0), r.text(nrs), r.date(dv), r.text(chet)));
    // For years before 2009 a second search uses an empty account, which matches documents whose
    // `lich` is blank. The exact match is tried first and wins.
    if (it == keys.idents.end() && year < 2009)
      it = keys.idents.find(documentKey(r.text(nd0), r.date(dd0), QString(), r.date(dv), r.text(chet)));
    // A posting with no document gets 0, which also clears a link left from earlier. A document
    // whose own `ident` is 0 counts as no link.
    const Value id = it == keys.idents.end() ? zero : it->second;
    if (id.number().isZero()) unlinked.push_back(r.recno());
    // Rows that already hold the right link are not written, so a repeated run over the same data
    // changes nothing.
    if (r.get(idtd).number() == id.number()) return false;
    w.set(idtd, id);
    return true;
  });
  return unlinked;
}

}  // namespace orve::statement::corrections
