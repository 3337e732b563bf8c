// The rows of a lower budget's imported debt book and their storing (see importdk.h; the
// button's run with its browses is in importdk_run.cpp).
#include "debtbook/importdk.h"

#include <QFile>
#include <algorithm>
#include <map>
#include <unistd.h>

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/fileops.h"
#include "platform/dbf/journal.h"

namespace orve::debtbook {

namespace {

const QString kItogo = QStringLiteral("ИТОГО");
const QString kVsego = QStringLiteral("Всего");

// Both pads and cuts, so the result is exactly n characters: with n 4, "12" gains two blanks and
// "12345" becomes "1234". Fixed widths keep the columns of a joined sort key aligned.
QString pad(const QString& s, int n) { return s.leftJustified(n, u' ', true); }
bool anyAmount(const BookRow& r) {
  return !(r.sumdog.isZero() && r.ostkr.isZero() && r.prix.isZero() && r.rasx.isZero() && r.zadol.isZero());
}

// A total row of the kind: its creditor, section and subsection; everything else blank.
BookRow kindRow(const QString& korgp, const QString& rasd, const QString& podrasd) {
  BookRow t;
  t.fil = QStringLiteral("2");
  t.korgp = korgp;
  t.rasd = rasd;
  t.podrasd = podrasd;
  t.edizm = 1;
  return t;
}

// `zadol` is summed like the other four amounts; prepareImport later works it out again for a
// total whose `ostkr`, `prix` or `rasx` is not zero.
void addAmounts(BookRow& to, const BookRow& r) {
  to.sumdog = to.sumdog + r.sumdog;
  to.ostkr = to.ostkr + r.ostkr;
  to.prix = to.prix + r.prix;
  to.rasx = to.rasx + r.rasx;
  to.zadol = to.zadol + r.zadol;
}

// An updated total row takes the amounts and loses the texts a total has none of.
void takeAmounts(BookRow& to, const BookRow& from) {
  to.sumdog = from.sumdog, to.ostkr = from.ostkr, to.prix = from.prix, to.rasx = from.rasx, to.zadol = from.zadol;
  // `korgp`, the section codes and `nono` are left alone, so the row can still be recognised as a
  // total and numbered afterwards.
  for (QString* s : {&to.procst, &to.valuta, &to.srokd, &to.srokp, &to.sroki, &to.formo, &to.vidbud, &to.dvst}) s->clear();
}

bool blank(const QString& s) { return s.trimmed().isEmpty(); }

}  // namespace

// Returns a reference to one function object kept for the whole run, so a caller can assign its
// own function through it. Until then it is empty, and calling an empty std::function throws.
std::function<QString()>& dkArchiver() {
  static std::function<QString()> f;
  return f;
}

std::function<DkExtracted(const QString&, const QString&, const QString&)>& dkExtract() {
  static std::function<DkExtracted(const QString&, const QString&, const QString&)> f;
  return f;
}

// The word may stand anywhere in `korgp`, in capitals, so " ИТОГО ПО РАЗДЕЛУ 2" counts as well as
// the bare word. Rows matched here are left out of the sums, the checks and the storing.
bool importTotal(const BookRow& r) { return r.korgp.contains(kItogo); }

std::vector<BookRow> readExchange(DbfTable& t) {
  std::vector<BookRow> rows = readRows(t);
  // Under either of these marks the rows stay as readRows decoded them; under other marks the
  // twelve columns below are decoded again from the raw bytes.
  if (t.codePage() == 0xC9 || t.codePage() == 0) return rows;
  // The texts written by hand into the lower budget's book travel as cp1251 bytes whatever mark
  // its export left on the table.
  static const char* const kRaw[] = {"korgp", "orgp", "ndog", "dgash", "foo", "pri", "srokd", "srokp", "sroki", "formo", "vidbud", "gar"};
  // Runs parallel to `kRaw` and to the array `to` in the scan: position k must mean the same
  // column in all three, so a column is added to both lists at the same place.
  std::vector<int> at;
  for (const char* n : kRaw) at.push_back(t.fieldIndex(QString::fromLatin1(n)));
  size_t i = 0;
  t.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    // `i` moves on for undeleted records only. This pairs each record with its row as long as
    // readRows gives one row per undeleted record in table order; a surplus record makes at()
    // throw.
    BookRow& b = rows.at(i++);
    QString* to[] = {&b.korgp, &b.orgp, &b.ndog, &b.dgash, &b.foo, &b.pri, &b.srokd, &b.srokp, &b.sroki, &b.formo, &b.vidbud, &b.gar};
    for (size_t k = 0; k < at.size(); ++k) {
      // A column that is missing or is not of character type keeps the value readRows gave it.
      if (at[k] < 0 || t.field(at[k]).type != 'C') continue;
      const DbfField& f = t.field(at[k]);
      *to[k] = rtrim(fromCp1251(std::string_view(r.raw().constData() + f.offset, size_t(f.width))));
    }
    return true;
  });
  return rows;
}

void orderImport(std::vector<BookRow>& rows) {
  // Order is section, subsection, budget code, creditor, contract number, contract date. The parts
  // have fixed widths, 134 characters in all, so a short value in one part cannot shift the next.
  auto key = [](const BookRow& r) {
    return pad(r.rasd, 1) + pad(r.podrasd, 1) + pad(r.krn, 8) + pad(r.korgp, 100) + pad(r.ndog, 14) + pad(r.ddog, 10);
  };
  std::vector<std::pair<QString, BookRow>> keyed;
  keyed.reserve(rows.size());
  // std::move is only a cast here: key(r) has read the row in full before emplace_back moves its
  // contents away.
  for (BookRow& r : rows) keyed.emplace_back(key(r), std::move(r));
  // The sort is stable, so rows with equal keys keep the order of the file.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return compareText(a.first, b.first) < 0; });
  rows.clear();
  for (auto& [k, r] : keyed) rows.push_back(std::move(r));
}

void mergeTotals(std::vector<BookRow>& rows) {
  BookRow grand = kindRow(QStringLiteral(" ИТОГО"), QString(), QString());
  std::vector<BookRow> sections, subsections;
  // Finds the total with the same section and subsection or adds it with zero amounts. The
  // reference points into the vector and is used up at once, since the next push_back may move the
  // elements.
  auto find = [](std::vector<BookRow>& v, const BookRow& like) -> BookRow& {
    for (BookRow& t : v)
      if (t.rasd == like.rasd && t.podrasd == like.podrasd) return t;
    v.push_back(like);
    return v.back();
  };
  // Sums come from the detail rows alone. A row of section 1, subsection 2 with `sumdog` 100 adds
  // 100 to the grand total, to section 1 and to subsection 1.2; a row of section 2 adds only to
  // the grand total and its section.
  for (const BookRow& r : rows) {
    if (importTotal(r)) continue;
    addAmounts(grand, r);
    if (!blank(r.rasd)) {
      addAmounts(find(sections, kindRow(QStringLiteral(" ИТОГО ПО РАЗДЕЛУ ") + r.rasd.trimmed(), r.rasd.trimmed(), QString())), r);
    }
    if (r.rasd.trimmed() == u"1" && !blank(r.podrasd))
      addAmounts(find(subsections, kindRow(QStringLiteral(" ИТОГО ПО ПОДРАЗДЕЛУ 1.") + r.podrasd.trimmed(), QStringLiteral("1"),
                                            r.podrasd.trimmed())),
                 r);
  }
  auto byCode = [](const BookRow& a, const BookRow& b) { return compareText(a.rasd + a.podrasd, b.rasd + b.podrasd) < 0; };
  std::sort(sections.begin(), sections.end(), byCode);
  std::sort(subsections.begin(), subsections.end(), byCode);
  // Computed totals replace the amounts of the file's rows of the same kind, or are appended.
  auto merge = [&](const std::vector<BookRow>& computed, bool sub) {
    // The codes tell the kinds of total apart: a subsection total has both, a section total only
    // `rasd`, the grand total neither.
    auto isKind = [&](const BookRow& r) {
      return importTotal(r) && !blank(r.rasd) && (sub ? !blank(r.podrasd) : blank(r.podrasd));
    };
    const bool any = std::any_of(rows.begin(), rows.end(), isKind);
    for (const BookRow& c : computed) {
      bool updated = false;
      // The search does not stop at the first match, so duplicates of a total all get the same
      // amounts. Names are compared trimmed, which makes the leading blank of the computed
      // captions irrelevant.
      if (any)
        for (BookRow& r : rows)
          if (isKind(r) && r.rasd.trimmed() == c.rasd && r.podrasd.trimmed() == c.podrasd && r.korgp.trimmed() == c.korgp.trimmed()) {
            takeAmounts(r, c);
            updated = true;
          }
      if (!updated) rows.push_back(c);
    }
  };
  // Appended totals land in the order of these calls: subsections, then sections, then the grand
  // total.
  merge(subsections, true);
  merge(sections, false);
  bool hasGrand = false;
  for (BookRow& r : rows)
    if (importTotal(r) && blank(r.rasd) && blank(r.podrasd)) hasGrand = true;
  if (!hasGrand) {
    rows.push_back(grand);
  } else {
    for (BookRow& r : rows)
      if (r.korgp.trimmed() == kItogo) takeAmounts(r, grand);
  }
}

void numberSections(std::vector<BookRow>& rows) {
  struct Numbered {
    const char* rasd;
    const char* podrasd;
    const char* total;
  };
  // A null subsection means that it is not tested. Section 1's own total and the grand total are
  // not listed, so their `nono` is not touched here.
  static const Numbered kSections[] = {
      {"1", "1", "ПОДРАЗДЕЛУ 1.1"}, {"1", "2", "ПОДРАЗДЕЛУ 1.2"}, {"2", nullptr, "РАЗДЕЛУ 2"}, {"4", nullptr, "РАЗДЕЛУ 4"}};
  for (const Numbered& s : kSections) {
    int n = 0;
    QString last;
    for (BookRow& r : rows) {
      if (importTotal(r) || r.rasd.trimmed() != QLatin1String(s.rasd)) continue;
      if (s.podrasd && r.podrasd.trimmed() != QLatin1String(s.podrasd)) continue;
      // Only rows with an amount use up a number. Three rows with amounts 10, 0 and 5 get 1, the
      // number they had, and 2. The number is right-aligned to five characters, which the text
      // sort in sectionRows relies on.
      if (anyAmount(r)) r.nono = QStringLiteral("%1").arg(++n, 5);
      last = r.nono;
    }
    // The total follows the last detail row: after 2 it gets 3. Without detail rows the empty text
    // converts to 0 and the total gets 1.
    const QString next = QStringLiteral("%1").arg(last.trimmed().toInt() + 1, 5);
    for (BookRow& r : rows)
      if (importTotal(r) && r.korgp.contains(QString::fromUtf8(s.total))) r.nono = next;
  }
}

// The order of steps matters. Names are looked up and rows sorted while `krn` still holds the
// file's code; totals must exist before they are numbered; the codes are rewritten last. `bsporg1`
// may be null, and then `orgp` stays as imported.
void prepareImport(std::vector<BookRow>& rows, const ImportInputs& in, DbfTable* bsporg1) {
  // Recipients: the short name of the first organisation of the code.
  if (bsporg1) {
    std::map<QString, QString> names;
    const int krn = bsporg1->fieldIndex(QStringLiteral("krn")), korg = bsporg1->fieldIndex(QStringLiteral("korg"));
    if (krn >= 0 && korg >= 0) {
      std::vector<std::pair<QString, QString>> all;
      bsporg1->scan([&](const DbfRecord& r) {
        if (!r.deleted()) all.emplace_back(rtrim(r.text(krn)), rtrim(r.text(korg)));
        return true;
      });
      std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return compareText(a.first, b.first) < 0; });
      // emplace does not overwrite, and the sort before it is stable, so the first row of a code
      // in table order supplies the name.
      for (const auto& [k, name] : all) names.emplace(k, name);
    }
    for (BookRow& r : rows)
      if (!blank(r.krn))
        if (auto it = names.find(r.krn.trimmed()); it != names.end()) r.orgp = it->second;
  }
  orderImport(rows);
  mergeTotals(rows);
  numberSections(rows);
  // Applies to totals too: `ostkr` 100, `prix` 50 and `rasx` 30 give `zadol` 120. A row with all
  // three at zero keeps the `zadol` it has.
  for (BookRow& r : rows)
    if (!(r.ostkr.isZero() && r.prix.isZero() && r.rasx.isZero())) r.zadol = r.ostkr + r.prix - r.rasx;
  const bool above = in.code.trimmed().toInt() > 1030;
  // At the centre with code "1005", a row under "10050001" keeps its code and one under "2007"
  // becomes "1005"; with code "1031" all detail rows become "1031".
  for (BookRow& r : rows) {
    if (importTotal(r)) continue;
    // At the centre a row filed under another code would never be replaced by the next import.
    if (above || (in.centre && !r.krn.trimmed().startsWith(in.code.trimmed()))) r.krn = in.code.trimmed();
    // Overrides the assignment above at a branch. The joined code must equal `mine` in
    // storeImported, or the next import would not find these rows to replace them.
    if (!in.centre) r.krn = in.own.trimmed() + in.code.trimmed();
  }
  if (!in.centre)
    for (BookRow& r : rows) r.fil = QStringLiteral("1");
}

// The list is built at the first call and kept, so references to its entries stay valid. `podrasd`
// is compared only in section 1; the other sections leave it empty.
const std::vector<ImportSection>& importSections() {
  static const std::vector<ImportSection> k = {
      {"1", "1", "q21", "dolg11.frx",
       "По кредитным соглашениям и договорам, заключенным от имени субъекта Российской Федерации,               от имени его "
       "муниципальных образований как заемщиков",
       ""},
      {"1", "2", "q22", "dolg12.frx",
       "По иным долговым обззательствам субъекта Российской Федерации, муниципальных образований",
       "(поручительства, векселя, заимстования из Государственного материального резерва,        иные долговые обязательства, "
       "принятые до введения в действие Бюджетного кодекса Российской Федерации)"},
      {"2", "", "q23", "dolg2.frx",
       "По договорам/соглашениям о предоставлении субъектом Российской Федерации,                муниципальными образованиями "
       "государственных (муниципальных) гарантий",
       ""},
      {"4", "", "q25", "dolg4.frx",
       "По договорам и соглашениям о получении субъектом Российской Федерации,         его муниципальными образованиями "
       "бюджетных ссуд и/или бюджетных кредитов        от бюджетов других уровней бюджетной системы Российской Федерации",
       ""},
  };
  return k;
}

// Returns copies, including the totals of the section: these carry its codes, and their number
// from numberSections places them among the rows. The grand total has a blank `rasd` and drops
// out.
std::vector<BookRow> sectionRows(const std::vector<BookRow>& rows, const ImportSection& s) {
  std::vector<BookRow> out;
  const QString rasd = QLatin1String(s.rasd), podrasd = QLatin1String(s.podrasd);
  for (const BookRow& r : rows) {
    if (r.rasd.trimmed() != rasd) continue;
    // Section 1's own total belongs to neither subsection.
    if (rasd == u"1" && r.podrasd.trimmed() != podrasd) continue;
    out.push_back(r);
  }
  std::stable_sort(out.begin(), out.end(), [](const BookRow& a, const BookRow& b) { return compareText(pad(a.nono, 5), pad(b.nono, 5)) < 0; });
  return out;
}

// An empty result means that the rows passed. `names` is asked only for the classifiers the
// section uses, once each and before the loop.
std::vector<QString> sectionCheck(const std::vector<BookRow>& rows, const ImportSection& s,
                                  const std::function<std::set<QString>(const QString&)>& names) {
  const QString rasd = QLatin1String(s.rasd), podrasd = QLatin1String(s.podrasd);
  const QString empty = QStringLiteral("Заполните пустые поля");
  const QString form = QStringLiteral("Выберите Форму долговых обязательств из классификатора");
  auto anyBlank = [](std::initializer_list<const QString*> v) {
    return std::any_of(v.begin(), v.end(), [](const QString* s) { return blank(*s); });
  };
  std::set<QString> forms, kinds;
  if (rasd == u"1" && podrasd == u"2") forms = names(QStringLiteral("kformo1.dbf"));
  if (rasd == u"4") forms = names(QStringLiteral("kformo.dbf")), kinds = names(QStringLiteral("kvidbud.dbf"));
  // Each failing row overwrites this text and a good row does not clear it, so the last failing
  // row decides the message.
  QString decided;
  bool formFailed = false;
  for (const BookRow& r : rows) {
    if (importTotal(r)) continue;
    if (rasd == u"1" && podrasd == u"1") {
      // A lone "%" is a rate without its figure and counts as not filled in. This test comes
      // first, so its message wins over other blanks in the same row.
      const bool rate = blank(r.procst) || r.procst.trimmed() == u"%";
      if (rate) decided = QStringLiteral("Заполните процентную ставку");
      else if (anyBlank({&r.ndog, &r.ddog, &r.korgp, &r.orgp, &r.valuta, &r.dv, &r.procst, &r.dgash})) decided = empty;
    } else if (rasd == u"1") {
      if (anyBlank({&r.ndog, &r.ddog, &r.korgp, &r.orgp, &r.krn, &r.valuta, &r.dv, &r.dgash})) decided = empty;
      else if (blank(r.formo) || !forms.count(rtrim(r.formo))) decided = form;
    } else if (rasd == u"2") {
      if (anyBlank({&r.ndog, &r.ddog, &r.gar, &r.korgp, &r.orgp, &r.krn, &r.valuta, &r.dvst, &r.srokd, &r.srokp, &r.sroki}))
        decided = QStringLiteral("Заполните пустые поля.");
    } else {
      // In section 4 the form is noted apart from `decided`, so two messages can come back: an
      // unknown form in one row and a blank contract number in another give the form message
      // first, then the one about empty fields.
      if (blank(r.formo) || !forms.count(rtrim(r.formo))) formFailed = true;
      if (anyBlank({&r.ndog, &r.ddog, &r.korgp, &r.orgp, &r.krn, &r.dv, &r.dgash, &r.valuta})) decided = empty;
      else if (blank(r.vidbud) || !kinds.count(rtrim(r.vidbud))) decided = QStringLiteral("Выберите вид бюджета из классификатора");
    }
  }
  std::vector<QString> out;
  if (formFailed) out.push_back(form);
  if (!decided.isEmpty()) out.push_back(decided);
  return out;
}

Stored storeImported(const QString& monthPath, const ImportInputs& in, const std::vector<BookRow>& rows, bool earlier) {
  const QString code = in.code.trimmed(), mine = in.own.trimmed() + code;
  std::vector<BookRow> store;
  for (BookRow r : rows) {
    if (importTotal(r)) continue;
    // The stored date has to be the report date, because the next import finds the rows to replace
    // by it.
    r.dat = in.dat2dk;
    store.push_back(std::move(r));
  }
  return replaceRows(
      monthPath,
      [&](const DbfRecord& r, const DbfTable& t) {
        const int dat = t.fieldIndex(QStringLiteral("dat")), fil = t.fieldIndex(QStringLiteral("fil")),
                  krn = t.fieldIndex(QStringLiteral("krn"));
        // True marks a stored row as one to be replaced; rows of other dates stay.
        if (dat < 0 || krn < 0 || r.date(dat) != in.dat2dk) return false;
        const QString k = r.text(krn).trimmed();
        // The centre's own book (part "1") shares the codes of its branches' budgets.
        if (in.centre) return fil >= 0 && r.text(fil).trimmed() == u"2" && k.startsWith(code);
        // A branch needs the whole code to match: own "1005" and code "0007" replace only
        // "10050007". The centre compares the beginning, so "1005" there covers "10050007" too.
        return k == mine;
      },
      store, earlier);
}

// ---------------------------------------------------------------- securities

namespace {

// The securities table's rows as records of `t`, fields matched by name.
DbfRecord recordFrom(const DbfTable& t, const DbfTable& src, const DbfRecord& r) {
  DbfRecord out = t.blank();
  // Fields that `t` lacks are dropped, and those only `t` has stay blank, so the two tables may
  // differ in structure; convertField adapts a value to the target field.
  for (int i = 0; i < src.fieldCount(); ++i) {
    const DbfField& f = src.field(i);
    if (f.hidden()) continue;
    const int j = t.fieldIndex(f.name);
    if (j < 0) continue;
    out.set(j, convertField(r.get(i), f, t.field(j)));
  }
  return out;
}

}  // namespace

// Has to run before storeSecurities, which takes only rows with `fil` filled in; the totals get
// their `fil` and `krn` here.
void securitiesTotals(const QString& dcPath, const QString& code) {
  auto t = DbfTable::open(dcPath, OpenMode::Shared);
  static const char* const kSums[] = {"nom10", "nom13", "nom21", "nom22", "nom23", "nom24"};
  const int nom1 = t->fieldIndex(QStringLiteral("nom1")), fil = t->fieldIndex(QStringLiteral("fil")),
            krn = t->fieldIndex(QStringLiteral("krn"));
  if (nom1 < 0) throw Error(QStringLiteral("В таблице ценных бумаг нет поля NOM1"), dcPath);
  std::vector<int> at;
  for (const char* n : kSums) at.push_back(t->fieldIndex(QString::fromLatin1(n)));
  // Reading and writing share one lock, so a row written under that lock by another workstation
  // cannot come between the sums and the totals made from them.
  writeUnderFileLock(*t, [&] {
    std::vector<Decimal> sums(at.size());
    std::map<QString, DbfRecord> found;
    t->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      const QString name = rtrim(r.text(nom1));
      // Existing totals are kept for rewriting and not summed, so a repeated run gives the same
      // figures. Of several with one name the first is used.
      if (name.contains(kItogo) || name.contains(kVsego)) {
        found.emplace(name.trimmed(), r);
        return true;
      }
      for (size_t k = 0; k < at.size(); ++k)
        if (at[k] >= 0) sums[k] = sums[k] + r.number(at[k]);
      return true;
    });
    for (const char* caption : {"Внутренний долг ИТОГО", "Внешний долг ИТОГО", "Всего"}) {
      const QString name = QString::fromUtf8(caption);
      // The external debt row is written with zeros, while the other two carry the same sums:
      // `nom10` of 100 and 50 gives 150, 0 and 150.
      const bool withSums = name != u"Внешний долг ИТОГО";
      auto it = found.find(name);
      DbfRecord rec = it != found.end() ? it->second : t->blank();
      rec.set(nom1, Value(name));
      if (fil >= 0) rec.set(fil, Value(QStringLiteral("2")));
      if (krn >= 0) rec.set(krn, Value(code.trimmed()));
      for (size_t k = 0; k < at.size(); ++k)
        if (at[k] >= 0) rec.set(at[k], Value(withSums ? sums[k] : Decimal()));
      if (it != found.end()) t->write(rec);
      else t->append(rec);
    }
  });
}

Stored storeSecurities(const QString& cbPath, const QString& dcPath, const QString& code) {
  auto dc = DbfTable::open(dcPath, OpenMode::Shared);
  const int dcFil = dc->fieldIndex(QStringLiteral("fil"));
  // The rows are read into memory before the month's table is touched, and both ways of storing
  // below use the same list.
  std::vector<DbfRecord> source;
  dc->scan([&](const DbfRecord& r) {
    if (!r.deleted() && dcFil >= 0 && !blank(r.text(dcFil))) source.push_back(r);
    return true;
  });
  std::vector<DbfField> fields;
  for (int i = 0; i < dc->fieldCount(); ++i)
    if (!dc->field(i).hidden()) fields.push_back(dc->field(i));
  if (!QFile::exists(cbPath)) {
    // The first store of the month: written whole aside, linked in only while the name is free.
    const QString tmp = fileops::createUnique(fileops::folderOf(cbPath) + QStringLiteral("/~dolgcb"), QStringLiteral(".dbf"));
    bool linked = false;
    try {
      {
        auto t = DbfTable::create(tmp, fields);
        for (const DbfRecord& r : source) t->append(recordFrom(*t, *dc, r));
        // The contents must be on disk before the name is linked, so that a crash cannot leave the
        // month's name on a half-written table.
        t->flush();
        t->sync();
      }
      // link() fails when the name already exists, where a rename would replace the file. A table
      // another workstation created meanwhile therefore survives.
      linked = ::link(QFile::encodeName(tmp).constData(), QFile::encodeName(cbPath).constData()) == 0;
      // Removes only the temporary name; after a successful link the data lives on under `cbPath`.
      QFile::remove(tmp);
    } catch (...) {
      QFile::remove(tmp);
      throw;
    }
    // Without a link, control falls through to the code below, which opens the table found under
    // that name and adds the rows there.
    if (linked) {
      // The new name is an entry of the folder, so the folder is synced as well before the store
      // is reported as done.
      if (!fileops::syncFolder(fileops::folderOf(cbPath))) throw Error(QStringLiteral("Ошибка записи на диск"), cbPath);
      return Stored::Done;
    }
  }
  try {
    auto t = DbfTable::open(cbPath, OpenMode::Shared);
    const int krn = t->fieldIndex(QStringLiteral("krn"));
    // The old rows of the code go and the new ones come under one lock, so no second store under
    // that lock can slip in between and leave the code's rows doubled.
    writeUnderFileLock(*t, [&] {
      std::vector<DbfRecord> gone;
      const uint32_t n = t->recordCount();
      for (uint32_t i = 1; i <= n; ++i) {
        DbfRecord r = t->read(i);
        if (r.deleted() || krn < 0 || !r.text(krn).trimmed().startsWith(code.trimmed())) continue;
        // Deleting only sets the mark; the records keep their place in the file until the table is
        // packed.
        r.setDeleted(true);
        gone.push_back(std::move(r));
      }
      if (!gone.empty()) writeInRuns(*t, gone);
      std::vector<DbfRecord> added;
      for (const DbfRecord& r : source) added.push_back(recordFrom(*t, *dc, r));
      if (!added.empty()) t->append(added);
    });
  } catch (const FileInUse&) {
    // Only a file in use becomes a return value the caller can answer with a retry; other errors
    // leave the function as exceptions.
    return Stored::Busy;
  }
  return Stored::Done;
}

}  // namespace orve::debtbook
