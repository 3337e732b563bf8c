/*
 * Turns the lines of a register table into statement rows and merges them with the rows already
 * stored for that account and day into a new working copy. A row is a map from field name to
 * value, so builders and later steps can hang working values on it that fall away when records are
 * made. The entry point reads the register and the account correspondences, settles the kind of
 * each line, asks about earlier rows, and hands the lines to the builder for the chosen kind.
 * Shared classifier tables are extended on the way, with the check for absent entries made again
 * under the file lock. The order of steps matters, since later ones read fields and classifier
 * entries that earlier ones put there.
 */
#include "statement/treasury.h"

#include <QFile>
#include <QHash>
#include <QFileInfo>
#include <QDir>
#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/core/codepage.h"
#include "platform/dbf/journal.h"
#include "platform/ui/interaction.h"
#include "statement/opening.h"
#include "statement/posting.h"
#include "statement/workcopy.h"
#include "statement/zapkl.h"

namespace orve::statement::treasury {

namespace {

// Cyrillic literals must pass through here, because QLatin1String would read each UTF-8 byte as a
// character of its own.
QString u(const char* s) { return QString::fromUtf8(s); }
// Characters `from` (1-based) to `from`+`n`-1.
QString at(const QString& s, int from, int n) { return s.mid(from - 1, n); }
// The field names as map keys, made once (a row is looked up by name many times over).
const QString& key(const char* f) {
  // One cache per thread, so no lock is needed. std::less<> lets find() take a string_view without
  // building a std::string, and map nodes stay in place when others are added, so a returned
  // reference remains valid.
  thread_local std::map<std::string, QString, std::less<>> keys;
  auto it = keys.find(std::string_view(f));
  if (it == keys.end()) it = keys.emplace(f, QString::fromLatin1(f)).first;
  return it->second;
}
// An absent field reads as an empty text, the same as a blank one. Code that must tell the two
// apart asks r.count(), as is done for "dkd2" and "minus".
QString text(const Row& r, const char* f) {
  auto it = r.find(key(f));
  return it == r.end() ? QString() : it->second.text();
}
// Creates the field or overwrites it, so a later put of the same name wins. The builders rely on
// this when they set a default first and a special value after it.
void put(Row& r, const char* f, const Value& v) { r[key(f)] = v; }
// The reversal mark. revenueRows looks for it in `ndp`; innRows looks in `kpp` for expense and
// source lines and in `ndp` for revenue lines. It may stand anywhere in the text.
const QString kReversal = QStringLiteral("(-)");

// Gives nullptr when there is no path resolver, the path is empty or the file does not exist.
// Callers take that as a missing optional table and leave out the step that needs it.
std::unique_ptr<DbfTable> openLocal(const Input& in, const char* name) {
  if (!in.localTable) return nullptr;
  const QString p = in.localTable(QString::fromLatin1(name));
  if (p.isEmpty() || !QFileInfo::exists(p)) return nullptr;
  return DbfTable::open(p, OpenMode::Shared);
}

// The fields every row of a register has.
Row statementRow(const Settings& s) {
  // "dd0" starts as the statement's date; builders that use a line's own date overwrite it
  // afterwards.
  Row r;
  put(r, "dv", Value(s.rdv));
  put(r, "chet", Value(s.rchet));
  put(r, "nbank", Value(s.rnbank));
  put(r, "nord", Value(s.rnord));
  put(r, "edizm", Value(Decimal::fromInt(1)));
  put(r, "n_zap", Value(Decimal::fromInt(0)));
  put(r, "kold", Value(Decimal::fromInt(0)));
  put(r, "dd0", Value(s.rdv));
  return r;
}

}  // namespace

// The words are in the dative case, since the questions below put them straight after "по". An
// unknown kind gives an empty text.
QString kindWord(const QString& kind) {
  if (kind == u("Д")) return u("доходам");
  if (kind == u("Р")) return u("расходам");
  if (kind == u("И")) return u("источникам финансирования");
  if (kind == u("К")) return u("ассигнованиям");
  return {};
}

namespace {
// The common tail of both questions, from the kind's word to the date, so that they name the
// statement in the same way.
QString about(const QString& kind, const QString& chet, const QString& nbank, const QDate& dv) {
  return kindWord(kind) + u(" на бюджетном счёте ") + chet.trimmed() + QLatin1Char(' ') + nbank.trimmed() + u(" за ") +
         dv.toString(QStringLiteral("dd/MM/yyyy")) + u(" дату.");
}
}  // namespace

QString replaceQuestion(const QString& kind, const QString& chet, const QString& nbank, const QDate& dv) {
  return u("Есть оперативная информация по ") + about(kind, chet, nbank, dv) + u(" Перезаписать?");
}

// Asked by run() only when the replace question was answered with no; a yes keeps the earlier rows
// and adds the new ones to them.
QString addQuestion(const QString& kind, const QString& chet, const QString& nbank, const QDate& dv) {
  return u("Добавить документ к уже существующей выписке по ") + about(kind, chet, nbank, dv) + u(" Добавить?");
}

// Deleted records are left out and table order is kept, which matters because later searches stop
// at the first match. The values are given by position, so their order here must follow the
// members of Corr: debit account, its mark, credit account, its mark, then `vo` and `nd1`.
std::vector<Corr> correspondences(DbfTable& tsp4) {
  std::vector<Corr> out;
  tsp4.scan([&](const DbfRecord& r) {
    if (!r.deleted())
      out.push_back({fieldText(r, "nd").trimmed(), fieldText(r, "prd").trimmed(), fieldText(r, "nk").trimmed(),
                     fieldText(r, "prk").trimmed(), fieldText(r, "vo").trimmed(), fieldText(r, "nd1").trimmed()});
    return true;
  });
  return out;
}

// Texts are trimmed here once, which is why the code below can test a line's fields with a bare
// isEmpty(). Date and sum keep their own types.
std::vector<Line> readRegister(DbfTable& q) {
  std::vector<Line> out;
  q.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    Line l;
    l.idp = fieldText(r, "idp").trimmed();
    l.ndp = fieldText(r, "ndp").trimmed();
    l.kod = fieldText(r, "kod").trimmed();
    l.rasd = fieldText(r, "rasd").trimmed();
    l.nrs = fieldText(r, "nrs").trimmed();
    l.kname = fieldText(r, "k_name").trimmed();
    l.tipsr = fieldText(r, "tipsr").trimmed();
    l.kodc = fieldText(r, "kodc").trimmed();
    l.pri = fieldText(r, "pri").trimmed();
    l.periodZ = fieldText(r, "period_z").trimmed();
    l.inn = fieldText(r, "inn").trimmed();
    l.kpp = fieldText(r, "kpp").trimmed();
    l.ddp = fieldDate(r, "ddp");
    l.sumpl = fieldNumber(r, "sumpl");
    out.push_back(std::move(l));
    return true;
  });
  return out;
}

// Rewrites `rasd` of the lines in place, by comparing parts of their code with the accounts'
// analytics and the two classifiers. The passes run one after another and a later one may overrule
// an earlier one, so their order decides the result.
void classify(std::vector<Line>& lines, const QString& kind, const std::vector<Corr>& tsp4, const QSet<QString>& sources,
              const QSet<QString>& revenue) {
  // Done before the early return below, so lines of the other kinds lose the brackets around their
  // purpose code as well.
  for (Line& l : lines) l.kodc.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
  const bool expense = kind == u("Р"), income = kind == u("Д");
  if (!expense && !income) return;
  // Source analytics, and whether the kind's side gives one.
  QSet<QString> analytics;
  // `analytics` gathers source analytics from both sides, but `take` is set only by the debit side
  // for expenses and by the credit side for income. Without it the source passes are skipped.
  bool take = false;
  for (const Corr& c : tsp4) {
    if (c.prd == QLatin1String("3") && !at(c.nd, 7, 3).trimmed().isEmpty()) {
      // Characters 7 to 9 of an account are its analytic: "120211510" gives "510". They are
      // compared with characters 18 to 20 of a line's code.
      analytics.insert(at(c.nd, 7, 3));
      if (expense) take = true;
    }
    if (c.prk == QLatin1String("3") && !at(c.nk, 7, 3).trimmed().isEmpty()) {
      analytics.insert(at(c.nk, 7, 3));
      if (income) take = true;
    }
  }
  const QString three = QStringLiteral("3");
  if (expense) {
    if (take)
      for (Line& l : lines)
        if (analytics.contains(at(l.kod, 18, 3))) l.rasd = three;
    // Characters 4 to 13 and 18 to 20 joined must equal a key of `revenue`, which run() cuts in
    // the same way. The leading three characters and 14 to 17 are not compared.
    for (Line& l : lines)
      if (revenue.contains(at(l.kod, 4, 10) + at(l.kod, 18, 3))) l.rasd = u("Д");
  }
  if (take) {
    // For expenses this repeats the marking above, so a source analytic wins over the revenue
    // match made in between.
    for (Line& l : lines)
      if (analytics.contains(at(l.kod, 18, 3))) l.rasd = three;
    // A source mark stands only if characters 4 to 20 of the code are in the source classifier;
    // otherwise the line becomes an expense. With an empty `sources` no line keeps "3" after this
    // pass.
    for (Line& l : lines)
      if (l.rasd == three && !sources.contains(at(l.kod, 4, 17))) l.rasd = u("Р");
  }
  // Comes last so that, in an income register, the analytic of an expense account on the debit
  // side overrules the marks set before.
  if (income) {
    QSet<QString> expenseAnalytics;
    for (const Corr& c : tsp4)
      if (c.prd == QLatin1String("2")) expenseAnalytics.insert(at(c.nd, 7, 3));
    for (Line& l : lines)
      if (expenseAnalytics.contains(at(l.kod, 18, 3))) l.rasd = u("Р");
  }
}

// `dkd` is trimmed at the right only: its parts are later taken by position, for instance from
// character 26, and cutting leading blanks would shift them.
std::vector<RevenueEntry> revenueEntries(DbfTable& tsp2n) {
  std::vector<RevenueEntry> out;
  tsp2n.scan([&](const DbfRecord& r) {
    if (!r.deleted())
      out.push_back({fieldText(r, "rasd").trimmed(), rtrim(fieldText(r, "dkd")), fieldText(r, "kim").trimmed(),
                     fieldText(r, "im").trimmed(), fieldText(r, "kosgu").trimmed(), fieldText(r, "nrs_").trimmed()});
    return true;
  });
  return out;
}

namespace {

// The leading number of a text (digits with at most one point) is not zero.
bool numericNonZero(const QString& s) {
  // Traced: "0.05" passes "0", the point and "0" and gives true at "5"; "000" and an empty text
  // give false; "12a" is true at its first digit, while "a1" stops at once and is false. A second
  // point also ends the number.
  bool point = false;
  for (const QChar c : s.trimmed()) {
    if (c == QLatin1Char('.') && !point) {
      point = true;
      continue;
    }
    if (!c.isDigit()) break;
    if (c != QLatin1Char('0')) return true;
  }
  return false;
}

// A choice list laid in a work table `name` of `workFolder` (`vybor`, then `fields`) and shown
// through `choose`; the rows marked in "Выбор" are read back in order (values trimmed at the
// right), separator rows of dashes left out.
using ListRow = std::vector<QString>;
std::vector<ListRow> offerRows(const QString& workFolder, const std::function<void(const Choice&)>& choose, Choice c,
                               const char* name, const std::vector<DbfField>& fields, const std::vector<ListRow>& list) {
  // With nobody to ask or nothing to offer, the result is the same as when no row was marked, and
  // no table is made.
  if (!choose || list.empty()) return {};
  const QString path = QDir(workFolder).filePath(QString::fromLatin1(name) + QStringLiteral(".dbf"));
  std::vector<DbfField> all = {DbfField::C(QStringLiteral("vybor"), 1)};
  all.insert(all.end(), fields.begin(), fields.end());
  // A leftover table of the same name must not be mixed with the new list.
  QFile::remove(path);
  {
    // The inner block closes the table before its path goes to `choose`, so the rows are written
    // out and the file is not held open here.
    auto t = DbfTable::create(path, all);
    for (const ListRow& l : list) {
      DbfRecord r = t->blank();
      // Field 0 is "vybor", hence the shift by one. Cells beyond `fields` are dropped, which
      // offer() uses when it passes three cells for a list of two columns.
      for (size_t i = 0; i < l.size() && i < fields.size(); ++i) r.set(static_cast<int>(i) + 1, Value(l[i]));
      t->append(r);
    }
  }
  // Removes the table on each way out, an exception included. It is declared before the reader `t`
  // below, so `t` is destroyed first and the file is already closed when it is deleted.
  struct Gone {
    QString p;
    ~Gone() { QFile::remove(p); }
  } gone{path};
  c.workTable = path;
  choose(c);
  std::vector<ListRow> marked;
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  t->scan([&](const DbfRecord& r) {
    // Column 0 holds the user's mark and column 1 the first listed field. A separator is known by
    // three leading dashes in that field, so it is dropped even if the user marked it.
    if (r.deleted() || r.text(0).trimmed().isEmpty() || r.text(1).trimmed().startsWith(QLatin1String("---"))) return true;
    ListRow l;
    // A row read back has exactly as many cells as there are `fields`, so callers may index it
    // without a check.
    for (size_t i = 0; i < fields.size(); ++i) l.push_back(rtrim(r.text(static_cast<int>(i) + 1)));
    marked.push_back(std::move(l));
    return true;
  });
  return marked;
}

// A choice list of revenue codes, shown through `choose`, and its marked rows read back in order.
struct Pick {
  QString rasd, dkd, kim;
};
// Without `kinds` the list has two columns, and a row read back has two cells. That is why the
// third is read only under `kinds`, and `kim` stays empty otherwise.
std::vector<Pick> offer(const RevenueContext& ctx, const char* message, const char* name, const std::vector<Pick>& list,
                        bool kinds) {
  std::vector<DbfField> fields = {DbfField::C(QStringLiteral("rasd"), 20), DbfField::C(QStringLiteral("dkd"), 50)};
  if (kinds) fields.push_back(DbfField::C(QStringLiteral("kim"), 30));
  std::vector<ListRow> rows;
  for (const Pick& p : list) rows.push_back({p.rasd, p.dkd, p.kim});
  Choice c;
  c.message = u(message);
  c.kinds = kinds;
  std::vector<Pick> marked;
  for (const ListRow& l : offerRows(ctx.workFolder, ctx.choose, c, name, fields, rows))
    marked.push_back({l[0].trimmed(), l[1], kinds ? l[2].trimmed() : QString()});
  return marked;
}

// The additional classifications and kinds of funds of the revenue rows, chosen by the kinds of
// funds, the user's choice and the purpose codes. Working values of a row: `kodc`, `tipsr`,
// `dkd2` (the chosen classification) and `dkdl` (the one a long kind of funds finds).
void chooseClassifications(std::vector<Row>& rows, const RevenueContext& ctx) {
  const auto& entries = ctx.tsp2n;
  // Empty for reversals and source rows, because revenueRows puts their code in another field.
  auto credit = [](const Row& r) { return text(r, "rasdd1").trimmed(); };
  bool shortKinds = false, longKinds = false;
  for (const Row& r : rows) {
    const QString k = text(r, "tipsr").trimmed();
    if (!numericNonZero(k)) continue;
    (k.size() == 11 ? longKinds : shortKinds) = true;
  }
  std::vector<Row*> concerned;
  if (longKinds) {
    for (Row& r : rows) {
      const QString k = text(r, "tipsr").trimmed();
      if (k.size() != 11) continue;
      // A kind of 11 characters gets a point after its first one, to match the 12 characters from
      // position 26 of the classification: "12345678901" becomes "1.2345678901".
      const QString pointed = k.left(1) + QLatin1Char('.') + k.mid(1);
      for (const RevenueEntry& e : entries)
        if (e.rasd == credit(r) && at(e.dkd, 26, 12) == pointed) {
          // The first entry that fits is taken. revenueRows uses this value only when no "dkd2"
          // has been set.
          put(r, "dkdl", Value(e.dkd));
          break;
        }
    }
  } else {
    bool withKinds = false;
    for (const RevenueEntry& e : entries)
      if (!e.kim.isEmpty()) withKinds = true;
    // Short kinds of funds are compared when at least one entry carries a kind. Only rows whose
    // code and kind find no entry, and whose code has "15" at characters 18 and 19, can then come
    // up for a choice.
    if (shortKinds && withKinds) {
      std::vector<Row*> unfound;
      for (Row& r : rows) {
        // Code and kind are joined into one text and compared with the entry's, whose kind loses
        // its points first: "01.02" in the classifier matches "0102" in the row.
        const QString key = credit(r) + text(r, "tipsr").trimmed();
        bool found = false;
        for (const RevenueEntry& e : entries)
          if (!e.kim.isEmpty() && !e.dkd.trimmed().isEmpty() && e.rasd + QString(e.kim).remove(QLatin1Char('.')).trimmed() == key)
            found = true;
        if (!found && at(credit(r), 18, 2) == QLatin1String("15")) unfound.push_back(&r);
      }
      for (Row* r : unfound) {
        // The row counts itself, so more than one means that at least two unfound rows share the
        // code.
        int same = 0;
        for (Row* o : unfound) same += credit(*o) == credit(*r);
        if (same > 1) concerned.push_back(r);
      }
    } else {
      // Reached when no row has a kind of funds with a non-zero number, or when the classifier has
      // no kinds at all; then the choice concerns the rows without exception.
      for (Row& r : rows) concerned.push_back(&r);
    }
  }

  // The choice among the additional classifications of one code.
  if (!concerned.empty()) {
    // Counts the pairs of row and entry, and those among them without a classification. Equal
    // numbers mean there is nothing to choose: two rows with one blank entry each give 2 and 2.
    // One row with a blank and a classified entry gives 2 and 1, and the list is built.
    long long pairs = 0, plain = 0;
    std::set<QString> codes;
    for (Row* r : concerned) {
      int n = 0;
      for (const RevenueEntry& e : entries)
        if (e.rasd == credit(*r)) {
          ++n;
          if (e.dkd.trimmed().isEmpty()) ++plain;
        }
      // A row without an entry still counts as one pair, as an outer join would give.
      pairs += std::max(n, 1);
      codes.insert(credit(*r));
    }
    if (pairs != plain) {
      std::vector<Pick> list;
      for (const QString& code : codes) {
        // A set, so repeated classifications of one code are offered once and in sorted order.
        std::set<QString> dkds;
        bool classified = false;
        for (const RevenueEntry& e : entries)
          if (e.rasd == code) {
            dkds.insert(e.dkd);
            if (!e.dkd.trimmed().isEmpty()) classified = true;
          }
        if (!classified) continue;
        for (const QString& d : dkds) list.push_back({code, d, {}});
        list.push_back({u(kSeparator), u(kSeparator), {}});
      }
      std::map<QString, QString> chosen;
      // emplace keeps the first row marked for a code and ignores further marks. The choice then
      // goes to all rows with that code, not just to those that raised the question.
      for (const Pick& p : offer(ctx, kSameCodes, "qdkd", list, false)) chosen.emplace(p.rasd, p.dkd);
      // A marked blank classification is stored too. "dkd2" then exists, which keeps the row out
      // of the purpose code step and makes revenueRows prefer the blank over "dkdl".
      for (Row& r : rows)
        if (auto it = chosen.find(credit(r)); it != chosen.end()) put(r, "dkd2", Value(it->second));
    }
  }

  // Purpose codes: the classification whose characters 26-45 hold the row's purpose code.
  std::set<QString> wanted;
  // Rows that already have a chosen classification take no part, and several rows with the same
  // code and purpose count once.
  for (const Row& r : rows)
    if (!text(r, "kodc").trimmed().isEmpty() && !r.count(QStringLiteral("dkd2")))
      wanted.insert(credit(r) + text(r, "kodc").trimmed());
  if (!wanted.empty()) {
    std::vector<Pick> list;
    for (const RevenueEntry& e : entries)
      if (wanted.count(e.rasd + at(e.dkd, 26, 20).trimmed())) list.push_back({e.rasd, e.dkd, e.kim});
    // The user is asked only when there are more fitting entries than distinct pairs of code and
    // purpose, so that at least one pair has several. With 2 pairs, 3 entries open the list and 2
    // do not.
    if (list.size() > wanted.size()) {
      const std::vector<Pick> marked = offer(ctx, kSameKinds, "qdkd1", list, true);
      for (Row& r : rows) {
        if (text(r, "kodc").trimmed().isEmpty() || r.count(QStringLiteral("dkd2"))) continue;
        const QString pair = credit(r) + text(r, "kodc").trimmed();
        for (const Pick& p : marked)
          if (p.rasd + at(p.dkd, 26, 20).trimmed() == pair) {
            put(r, "dkd2", Value(p.dkd));
            put(r, "kim1", Value(p.kim));
            break;
          }
      }
    }
  }
  bool purposes = false;
  for (const Row& r : rows)
    if (!text(r, "kodc").trimmed().isEmpty()) purposes = true;
  // One row with a purpose code is enough to give "dopkod" to all of them, blank where a row has
  // none. A match in `sdopkod` replaces a classification chosen above.
  if (purposes)
    for (Row& r : rows) {
      const QString kodc = text(r, "kodc").trimmed();
      if (!kodc.isEmpty())
        for (const PurposeEntry& p : ctx.sdopkod)
          if (p.rasdd == credit(r) && p.dopkod == kodc) {
            put(r, "dkd2", Value(p.dkd));
            break;
          }
      put(r, "dopkod", Value(kodc));
    }
}

// The credit account by the revenue KOSGU of the row's code.
void creditByKosgu(std::vector<Row>& rows, const std::vector<Corr>& tsp4, const std::vector<RevenueEntry>& entries) {
  // Collects the correspondences with credit mark "1" whose credit account contains one of the
  // four numbers. The break keeps an account that holds two of them from being taken twice.
  std::vector<const Corr*> linked;
  for (const Corr& c : tsp4)
    if (c.prk == QLatin1String("1"))
      for (const char* a : {"40210120", "40210130", "40210140", "40210180"})
        if (c.nk.contains(QLatin1String(a))) {
          linked.push_back(&c);
          break;
        }
  // The accounts are changed only when there are at least five such correspondences; with four or
  // fewer the joined ones stand.
  if (linked.size() <= 4) return;
  static const QSet<QString> heads = {QStringLiteral("120"), QStringLiteral("130"), QStringLiteral("140"),
                                      QStringLiteral("180")};
  for (Row& r : rows) {
    const QString nk = text(r, "nk").trimmed();
    if (!heads.contains(at(nk, 7, 3))) continue;
    // The first entry of the row's code that has a KOSGU decides; if there is none, the row keeps
    // its credit account.
    QString kosgu;
    for (const RevenueEntry& e : entries)
      if (e.rasd == text(r, "rasdd1").trimmed() && !e.kosgu.isEmpty()) {
        kosgu = e.kosgu;
        break;
      }
    if (kosgu.isEmpty()) continue;
    // The first correspondence with that KOSGU in characters 7 to 9 of `nd1` and the same nine
    // leading characters of the credit account gives the full account. Debit account and marks
    // stay as they were.
    for (const Corr* c : linked)
      if (at(c->nd1, 7, 3) == kosgu && c->nk.left(9) == nk.left(9)) {
        put(r, "nk", Value(c->nk));
        break;
      }
  }
}

// Revenue codes linked to accounts of their own.
void accountLinked(std::vector<Row>& rows, const std::vector<Corr>& tsp4, const std::vector<RevenueEntry>& entries,
                   const Settings& s) {
  // The pointers refer to `entries`, which must not change while they are in use. If no revenue
  // code has an account of its own, the rows are left untouched.
  std::vector<const RevenueEntry*> linked;
  for (const RevenueEntry& e : entries)
    if (!e.nrs.isEmpty()) linked.push_back(&e);
  if (linked.empty()) return;
  for (Row& r : rows) {
    // Replaces both accounts and both marks by those of the first "30404" correspondence with the
    // row's analytic. The test for an empty analytic stops a row without a credit code from
    // matching a short account.
    for (const Corr& c : tsp4)
      if (c.nk.contains(QLatin1String("30404")) && at(text(r, "rasdd1").trimmed(), 18, 3) == at(c.nk, 7, 3) &&
          !at(c.nk, 7, 3).isEmpty()) {
        put(r, "nd", Value(c.nd));
        put(r, "prd", Value(c.prd));
        put(r, "nk", Value(c.nk));
        put(r, "prk", Value(c.prk));
        break;
      }
    for (const char* f : {"rasdd", "rasdd1"}) {
      QString code = text(r, f).trimmed();
      if (code.isEmpty()) continue;
      // Padding makes sure that character 20 exists before it is written. The code ...123 becomes
      // ...120, the form in which it is looked up among the linked codes below; shorter codes are
      // filled with blanks up to it.
      code = code.leftJustified(20, QLatin1Char(' '));
      code[19] = QLatin1Char('0');
      put(r, f, Value(code));
    }
    bool found = false;
    // The break leaves the inner loop alone, so "rasdd1" is tried even after "rasdd" matched, and
    // its account then wins. "nomb" is blanked because the number of the statement's own account
    // does not belong to the linked one.
    for (const char* f : {"rasdd", "rasdd1"})
      for (const RevenueEntry* e : linked)
        if (!text(r, f).trimmed().isEmpty() && text(r, f).trimmed() == e->rasd.left(20)) {
          put(r, "nrs", Value(e->nrs));
          put(r, "nomb", Value(QString()));
          found = true;
          break;
        }
    // The statement's own account is the fallback, and an account the row already has is kept.
    if (!found && text(r, "nrs").trimmed().isEmpty()) {
      put(r, "nrs", Value(s.rchet));
      put(r, "nomb", Value(s.rnomb));
    }
    // With mark "1" on both sides, a row that has just a credit code gets the same code on the
    // debit side.
    if (text(r, "rasdd").trimmed().isEmpty() && !text(r, "rasdd1").trimmed().isEmpty() &&
        text(r, "prd").trimmed() == QLatin1String("1") && text(r, "prk").trimmed() == QLatin1String("1"))
      put(r, "rasdd", Value(text(r, "rasdd1")));
  }
}

}  // namespace

// Builds one row for each matching correspondence of a line, then runs the steps for credit
// accounts, classifications, source codes and linked accounts over the revenue and source rows.
// Expense rows are kept apart until the end, so those steps do not reach them.
Built revenueRows(const std::vector<Line>& lines0, const std::vector<Corr>& tsp4, const Settings& s,
                  const RevenueContext& ctx) {
  // Works on a copy, because a purpose code that merely repeats the line's code is cleared.
  std::vector<Line> lines = lines0;
  for (Line& l : lines)
    if (l.kodc == l.kod) l.kodc.clear();
  // A single line with both `pri` and a name switches the whole register: rows other than
  // reversals then take document number, account and date from their line instead of from the
  // statement.
  bool annotated = false;
  for (const Line& l : lines)
    if (!l.pri.isEmpty() && !l.kname.isEmpty()) annotated = true;
  const QString vo = u("д");
  Built b;
  std::vector<Row> expense;
  for (const Line& l : lines) {
    if (l.sumpl.isZero()) continue;
    const bool reversal = l.ndp.contains(kReversal);
    const bool revenue = l.rasd == u("Д"), source = l.rasd == QLatin1String("3");
    const QString analytic = at(l.kod, 18, 3);
    Row r = statementRow(s);
    std::vector<const Corr*> match;
    if (revenue || source) {
      put(r, "z_v", Value(l.rasd));
      put(r, "sumst", Value(l.sumpl));
      put(r, "tipsr", Value(l.tipsr));
      put(r, "kodc", Value(l.kodc));
      if (reversal) put(r, "minus", Value(QStringLiteral("1")));
      // The suffix "1" names the credit side. An ordinary line puts its code there, a reversal
      // puts it on the debit side, and the correspondence below is looked up on the same side.
      const char* codeField = revenue ? (reversal ? "rasdd" : "rasdd1") : (reversal ? "ist" : "ist1");
      put(r, codeField, Value(l.kod));
      for (const Corr& c : tsp4)
        if (c.vo == vo && at(reversal ? c.nd : c.nk, 7, 3) == analytic) match.push_back(&c);
      if (!reversal && annotated) {
        put(r, "nd0", Value(l.ndp));
        put(r, "nrs", Value(l.nrs));
        put(r, "dd0", Value(l.ddp));
        put(r, "pri", Value(l.pri));
      } else {
        put(r, "nd0", Value(l.idp));
        put(r, "nrs", Value(s.rchet));
        put(r, "nomb", Value(s.rnomb));
      }
      // Counts register lines, not rows: a line with two matching correspondences adds 1 here and
      // two rows to the result. Expense lines are not counted.
      ++b.counted;
    } else if (l.rasd == u("Р") && !reversal) {
      put(r, "z_v", Value(u("Р")));
      // An expense inside a revenue register enters with the opposite sign: 100 becomes -100.
      put(r, "sumst", Value(Decimal() - l.sumpl));
      put(r, "nd0", Value(l.idp));
      put(r, "ist1", Value(s.us610));
      put(r, "rk", Value(at(l.kod, 1, 3)));
      put(r, "rasdr", Value(at(l.kod, 4, 4)));
      put(r, "cst", Value(at(l.kod, 8, 10)));
      put(r, "cstv", Value(at(l.kod, 18, 3)));
      put(r, "nrs", Value(s.rchet));
      put(r, "nomb", Value(s.rnomb));
      for (const Corr& c : tsp4)
        if (c.prd == QLatin1String("2") && at(c.nd, 7, 3) == analytic) match.push_back(&c);
    } else {
      // Expense reversals and lines of other kinds give no row.
      continue;
    }
    std::vector<Row>& into = text(r, "z_v") == u("Р") ? expense : b.rows;
    // A line without a correspondence is kept with its accounts unset. Otherwise the row is copied
    // for each match, with the line's whole sum in each copy.
    if (match.empty()) into.push_back(r);
    for (const Corr* c : match) {
      Row m = r;
      put(m, "nd", Value(c->nd));
      put(m, "prd", Value(c->prd));
      put(m, "nk", Value(c->nk));
      put(m, "prk", Value(c->prk));
      into.push_back(std::move(m));
    }
  }

  // Needs the credit accounts that the join has just filled in. This step and the next must also
  // run before accountLinked, which puts "0" into character 20 of the codes that are compared here
  // in full.
  creditByKosgu(b.rows, tsp4, ctx.tsp2n);
  chooseClassifications(b.rows, ctx);
  // The budget account's source codes; "(-)" leaves the document numbers.
  for (Row& r : b.rows) {
    const bool minus = r.count(QStringLiteral("minus")) > 0;
    // Must stand before the "ist" rule below: that rule fills "ist" of ordinary rows, and in the
    // other order this test would then give them "ist1" as well.
    if (!s.us610.trimmed().isEmpty() && text(r, "ist1").trimmed().isEmpty() && (!text(r, "ist").trimmed().isEmpty() || minus))
      put(r, "ist1", Value(s.us610));
    if (!s.us510.trimmed().isEmpty() && text(r, "ist").trimmed().isEmpty() && !minus) put(r, "ist", Value(s.us510));
    put(r, "nd0", Value(text(r, "nd0").remove(kReversal).trimmed()));
  }
  // New revenue codes: the credit codes ending in "0" without a plain entry.
  std::set<QString> seen;
  for (const Row& r : b.rows) {
    const QString code = text(r, "rasdd1").remove(QLatin1Char(' '));
    // The code has its blanks removed and must have 20 characters, the last one "0". `seen` makes
    // each code be judged once, however many rows carry it.
    if (code.size() < 20 || code.at(19) != QLatin1Char('0') || seen.count(code)) continue;
    seen.insert(code);
    bool plain = false;
    for (const RevenueEntry& e : ctx.tsp2n)
      if (e.rasd == code && e.dkd.trimmed().isEmpty() && e.kim.isEmpty()) plain = true;
    if (!plain) b.newCodes << code;
  }
  // Runs after the new codes are collected, because it turns character 20 into "0" and would make
  // codes look new that the register does not contain.
  accountLinked(b.rows, tsp4, ctx.tsp2n, s);
  for (Row& r : b.rows) {
    // The presence of "dkd2" decides, not its content, so a blank classification chosen by the
    // user is respected.
    QString chosen = r.count(QStringLiteral("dkd2")) ? text(r, "dkd2") : text(r, "dkdl");
    put(r, "dkd1", Value(chosen));
  }
  for (Row& r : expense) b.rows.push_back(std::move(r));
  return b;
}

// The values are given by position in the order of Organisation's members. Table order is kept, so
// organisations sharing a tax number give their rows in that order.
std::vector<Organisation> organisations(DbfTable& bsporg1) {
  std::vector<Organisation> out;
  bsporg1.scan([&](const DbfRecord& r) {
    if (!r.deleted())
      out.push_back({fieldText(r, "nrs").trimmed(), fieldText(r, "nomb").trimmed(), fieldText(r, "inn").trimmed(),
                     fieldText(r, "inn1").trimmed(), fieldText(r, "nrs1").trimmed(), fieldText(r, "iskl").trimmed()});
    return true;
  });
  return out;
}

// One line with an account settles the matter, wherever it stands; a tax number counts only if no
// line has an account. An empty register is Plain.
Variant variantOf(const std::vector<Line>& lines) {
  bool inn = false;
  for (const Line& l : lines) {
    if (!l.nrs.isEmpty()) return Variant::Account;
    if (!l.inn.isEmpty()) inn = true;
  }
  return inn ? Variant::Inn : Variant::Plain;
}

namespace {

// The second character of an account is "5".
bool fifth(const QString& a) { return a.size() > 1 && a.at(1) == QLatin1Char('5'); }
// The debit account must begin with "1" or "0", and neither account may have "5" as its second
// character. Account length is left to the callers, since innRows accepts shorter accounts than
// the other two builders.
bool ordinary(const Corr& c) {
  return (c.nd.startsWith(QLatin1Char('1')) || c.nd.startsWith(QLatin1Char('0'))) && !fifth(c.nd) && !fifth(c.nk);
}
bool nineBoth(const Corr& c) { return c.nd.size() == 9 && c.nk.size() == 9; }
// The credit-side correspondences of refunds and source reversals of an account register.
bool creditSide(const Corr& c) {
  // Looks at the first character of the credit account where ordinary() looks at the debit one,
  // and asks for nine characters on both sides.
  return (c.nk.startsWith(QLatin1Char('1')) || c.nk.startsWith(QLatin1Char('0'))) && nineBoth(c) && !fifth(c.nd) && !fifth(c.nk);
}
using CorrTest = std::function<bool(const Corr&)>;

// The row joined with every matching correspondence by the debit (or credit) analytic; without
// a match the row itself when `keep`, else nothing.
void joinInto(std::vector<Row>& out, const Row& r, const QString& code, const std::vector<Corr>& tsp4, const CorrTest& in,
              bool debit, bool keep) {
  // Views avoid making a string for each comparison. They count from 0, so mid(17, 3) is
  // characters 18 to 20 of the code and mid(6, 3) is characters 7 to 9 of the account.
  const QStringView analytic = QStringView(code).mid(17, 3);
  bool any = false;
  for (const Corr& c : tsp4) {
    if (QStringView(debit ? c.nd : c.nk).mid(6, 3) != analytic || !in(c)) continue;
    any = true;
    Row m = r;
    put(m, "nd", Value(c.nd));
    put(m, "prd", Value(c.prd));
    put(m, "nk", Value(c.nk));
    put(m, "prk", Value(c.prk));
    out.push_back(std::move(m));
  }
  // `keep` decides what happens to a row without a correspondence: it passes through with its
  // accounts unset, or the line is dropped.
  if (!any && keep) out.push_back(r);
}

// Cuts a code by fixed positions: 3 characters, then 4, 10, 3 and 3, which makes 23. A shorter
// code leaves the last parts short or empty.
void debitCode(Row& r, const QString& kod) {
  put(r, "rk", Value(at(kod, 1, 3)));
  put(r, "rasdr", Value(at(kod, 4, 4)));
  put(r, "cst", Value(at(kod, 8, 10)));
  put(r, "cstv", Value(at(kod, 18, 3)));
  put(r, "st", Value(at(kod, 21, 3)));
}
// The same positions for the credit side. There is no credit counterpart of "rk" here, so
// reversalCodes sets "rk" by itself.
void creditCode(Row& r, const QString& kod) {
  put(r, "rasdr1", Value(at(kod, 4, 4)));
  put(r, "cst1", Value(at(kod, 8, 10)));
  put(r, "cstv1", Value(at(kod, 18, 3)));
  put(r, "st1", Value(at(kod, 21, 3)));
}

const char* kInn = "_inn";  // working value: the tax number the row was built for

// Counts the lines an expense register's build takes and tells the context's progress every 64th;
// false once it said stop.
class Pace {
 public:
  explicit Pace(const ExpenseContext& ctx) : ctx_(ctx) {}
  bool next() {
    // The counter runs on through innRows' second pass, so it can exceed the number of lines;
    // run() caps it before it reaches the progress window.
    if (++lines_ % 64 == 0 && ctx_.progress && !ctx_.progress(lines_)) stopped_ = true;
    return !stopped_;
  }
  bool stopped() const { return stopped_; }

 private:
  const ExpenseContext& ctx_;
  int lines_ = 0;
  bool stopped_ = false;
};

// Finds the payee of a line by its tax number. The first pass builds what it can; if the sums then
// differ from the register's, a second pass takes up lines that got no row and books them on the
// statement's own account.
std::vector<Row> innRows(const std::vector<Line>& lines, const std::vector<Corr>& tsp4, const Settings& s,
                         const ExpenseContext& ctx, Pace& pace) {
  auto nine = [](const Corr& c) { return ordinary(c) && c.nd.size() <= 9 && c.nk.size() <= 9; };
  // Accepts all pairs of marks except debit "1" with credit "3"; used for reversals, where the
  // other two tests would be too narrow.
  const CorrTest general = [&](const Corr& c) { return nine(c) && !(c.prd == QLatin1String("1") && c.prk == QLatin1String("3")); };
  const CorrTest expense = [&](const Corr& c) { return nine(c) && c.prd == QLatin1String("2") && c.prk == QLatin1String("3"); };
  const CorrTest sources = [&](const Corr& c) { return nine(c) && c.prd == QLatin1String("3") && c.prk == QLatin1String("3"); };
  const CorrTest revenue = [](const Corr& c) { return c.vo == QString::fromUtf8("д"); };
  const QString three = QStringLiteral("3"), exp = u("Р");
  Decimal total;
  for (const Line& l : lines) total = total + l.sumpl;
  // Holds pointers into ctx.orgs, so that list must stay unchanged during the build. Several
  // organisations with one tax number are all kept, and the line then gives rows for each of them.
  QHash<QString, std::vector<const Organisation*>> byInn;  // the organisations not excluded, by tax number
  for (const Organisation& o : ctx.orgs)
    if (!o.inn.isEmpty() && o.iskl != QLatin1String("-")) byInn[o.inn].push_back(&o);
  auto orgsOf = [&](const Line& l) { return l.inn.isEmpty() ? std::vector<const Organisation*>() : byInn.value(l.inn); };
  auto base = [&](const Line& l) {
    Row r = statementRow(s);
    put(r, "z_v", Value(exp));
    put(r, "nd0", Value(l.ndp));
    put(r, "sumst", Value(l.sumpl));
    put(r, kInn, Value(l.inn));
    return r;
  };
  auto reversalCodes = [&](Row& r, const Line& l) {
    // A source reversal has no "rk", and carries its whole code in "ist1" besides the separate
    // parts.
    put(r, "rk", Value(l.rasd == three ? QString() : at(l.kod, 1, 3)));
    creditCode(r, l.kod);
    if (l.rasd == three) put(r, "ist1", Value(l.kod));
  };
  std::vector<Row> out;
  QSet<QString> built;  // tax number and document number of the expense rows built
  for (const Line& l : lines) {
    if (!pace.next()) return {};
    if (l.sumpl.isZero()) continue;
    // For expenses and sources the mark stands in `kpp`; the revenue branch looks in `ndp`
    // instead.
    const bool reversal = l.kpp.contains(kReversal);
    // With no organisation for the tax number the loop does nothing, and the line is left to the
    // second pass.
    if (l.rasd == exp && !reversal) {  // a
      for (const Organisation* o : orgsOf(l)) {
        Row r = base(l);
        debitCode(r, l.kod);
        // In a consolidated build the organisation's second account is used, but only if both its
        // second tax number and that account are filled in.
        const bool consolidated = ctx.consolidated && !o->inn1.isEmpty() && !o->nrs1.isEmpty();
        put(r, "nrs", Value(consolidated ? o->nrs1 : o->nrs));
        put(r, "nomb", Value(o->nomb));
        joinInto(out, r, l.kod, tsp4, expense, true, true);
        // The bar keeps "12" with "3" apart from "1" with "23". The key stands for tax number and
        // document, not for the single line.
        built.insert(l.inn + QLatin1Char('|') + l.ndp);
      }
    } else if (l.rasd == three && !reversal) {  // b
      Row r = base(l);
      put(r, "z_v", Value(three));
      put(r, "ist", Value(l.kod));
      put(r, "nrs", Value(s.rchet));
      put(r, "nomb", Value(s.rnomb));
      joinInto(out, r, l.kod, tsp4, sources, true, true);
    } else if (l.rasd == u("Д") && !l.ndp.contains(kReversal)) {  // c
      // Revenue in an expense register takes the opposite sign and goes to the credit side, on the
      // statement's own account.
      Row r = base(l);
      put(r, "z_v", Value(u("Д")));
      put(r, "nd0", Value(l.idp));
      put(r, "sumst", Value(Decimal() - l.sumpl));
      put(r, "rasdd1", Value(l.kod));
      put(r, "nrs", Value(s.rchet));
      put(r, "nomb", Value(s.rnomb));
      joinInto(out, r, l.kod, tsp4, revenue, false, true);
    } else if ((l.rasd == exp || l.rasd == three) && reversal) {  // d
      for (const Organisation* o : orgsOf(l)) {
        Row r = base(l);
        reversalCodes(r, l);
        const bool consolidated = ctx.consolidated && !o->inn1.isEmpty() && !o->nrs1.isEmpty();
        put(r, "nrs", Value(consolidated ? o->nrs1 : o->nrs));
        put(r, "nomb", Value(o->nomb));
        joinInto(out, r, l.kod, tsp4, general, false, true);
      }
    }
  }
  // Comparing the totals is a cheap test for lines left out: one line of 100 without an
  // organisation gives 0 against 100. Flipped revenue signs or several rows for a line also make a
  // difference, so the second pass checks for itself which lines still lack a row.
  Decimal sum;
  for (const Row& r : out) sum = sum + r.at(QStringLiteral("sumst")).number();
  if (sum != total) {
    // Taken before the second pass adds rows and not updated during it, so several reversals of
    // one unknown tax number are all built.
    QSet<QString> inns;
    for (const Row& r : out) inns.insert(text(r, kInn));
    for (const Line& l : lines) {
      if (!pace.next()) return {};
      if (l.sumpl.isZero()) continue;
      const bool reversal = l.kpp.contains(kReversal);
      Row r = base(l);
      put(r, "nrs", Value(s.rchet));
      put(r, "nomb", Value(s.rnomb));
      if (l.rasd == exp && !reversal && !built.contains(l.inn + QLatin1Char('|') + l.ndp)) {  // e1
        debitCode(r, l.kod);
        // No `keep` here: an expense without a correspondence gives no row in this pass, whereas
        // the reversal below is kept even then.
        joinInto(out, r, l.kod, tsp4, expense, true, false);
      } else if ((l.rasd == exp || l.rasd == three) && reversal && !inns.contains(l.inn)) {  // e2
        if (l.rasd == three)
          put(r, "ist1", Value(l.kod));
        else
          reversalCodes(r, l);
        joinInto(out, r, l.kod, tsp4, general, false, true);
      }
    }
  }
  // Catches organisations whose own account is blank; such rows fall back to the statement's
  // account.
  for (Row& r : out)
    if (text(r, "nrs").trimmed().isEmpty()) {
      put(r, "nrs", Value(s.rchet));
      put(r, "nomb", Value(s.rnomb));
    }
  return out;
}

// For registers that name an account on their lines. The line's account is used as it stands, and
// a line gives rows only where a correspondence matches, on the debit side, the credit side or
// both.
std::vector<Row> accountRows(const std::vector<Line>& lines, const std::vector<Corr>& tsp4, const Settings& s, Pace& pace) {
  const int w = s.kolscst;
  const QString three = QStringLiteral("3"), exp = u("Р");
  const CorrTest nine = [](const Corr& c) { return ordinary(c) && nineBoth(c); };
  const CorrTest expense = [&](const Corr& c) { return nine(c) && c.prd == QLatin1String("2"); };
  const CorrTest sources = [&](const Corr& c) { return nine(c) && c.prd == three; };
  const CorrTest refunds = [](const Corr& c) { return creditSide(c) && c.prk == QLatin1String("2"); };
  const CorrTest reversals = [&](const Corr& c) { return creditSide(c) && c.prk == three; };
  QSet<QString> refundAccounts;  // credit accounts of "120211510" source-to-expense correspondences
  for (const Corr& c : tsp4)
    if (c.nd == QLatin1String("120211510") && c.prd == three && c.prk == QLatin1String("2")) refundAccounts.insert(c.nk);
  std::vector<Row> out;
  for (const Line& l : lines) {
    if (!pace.next()) return {};
    Row r = statementRow(s);
    put(r, "nd0", Value(l.ndp));
    put(r, "nrs", Value(l.nrs));
    put(r, "nomb", Value(QString()));
    // Characters 2 to 6 of the kind of funds, so "010203" gives "10203". The whole value stays in
    // "_tipsr" for the classifier steps that follow in run().
    const QString pvid = l.tipsr.isEmpty() ? QString() : at(l.tipsr, 2, 5);
    put(r, "_tipsr", Value(l.tipsr));
    put(r, "_kodc", Value(l.kodc));
    if (l.rasd == exp) {
      Row a = r;
      put(a, "z_v", Value(exp));
      put(a, "sumst", Value(l.sumpl));
      if (l.ddp.isValid()) put(a, "dd0", Value(l.ddp));
      put(a, "rk", Value(at(l.kod, 1, 3)));
      put(a, "rasdr", Value(at(l.kod, 4, 4)));
      put(a, "cst", Value(at(l.kod, 8, 10)));
      put(a, "cstv", Value(at(l.kod, 8 + w, 3)));
      put(a, "st", Value(at(l.kod, 21, 3)));
      if (!pvid.isEmpty()) put(a, "pvid", Value(pvid));
      // Remembers where this line's rows begin, so that the correction below touches these and no
      // earlier ones.
      const size_t from = out.size();
      joinInto(out, a, l.kod, tsp4, expense, true, false);
      // A negative sum also goes into the refund row built next. The debit row on an account from
      // `refundAccounts` is therefore set to zero: for -50 it shows 0, while the refund row shows
      // 50.
      if (l.sumpl.sign() < 0)
        for (size_t i = from; i < out.size(); ++i)
          if (refundAccounts.contains(text(out[i], "nd"))) put(out[i], "sumst", Value(Decimal()));
      if (l.sumpl.sign() < 0) {
        Row b = r;
        put(b, "z_v", Value(exp));
        put(b, "sumst", Value(Decimal() - l.sumpl));
        put(b, "rk", Value(at(l.kod, 1, 3)));
        put(b, "rasdr1", Value(at(l.kod, 4, 4)));
        put(b, "cst1", Value(at(l.kod, 8, w)));
        put(b, "cstv1", Value(at(l.kod, 8 + w, 3)));
        put(b, "st1", Value(at(l.kod, 11 + w, 3)));
        if (!pvid.isEmpty()) put(b, "pvid1", Value(pvid));
        joinInto(out, b, l.kod, tsp4, refunds, false, false);
      }
    } else if (l.rasd == three) {
      Row c = r;
      put(c, "z_v", Value(three));
      put(c, "sumst", Value(l.sumpl));
      put(c, "ist", Value(l.kod));
      joinInto(out, c, l.kod, tsp4, sources, true, false);
      // A source line is tried on both sides: 200 gives a row of 200 with the code in "ist" and a
      // row of -200 with it in "ist1", each only where a correspondence matches.
      Row d = r;
      put(d, "z_v", Value(three));
      put(d, "sumst", Value(Decimal() - l.sumpl));
      put(d, "ist1", Value(l.kod));
      joinInto(out, d, l.kod, tsp4, reversals, false, false);
    }
  }
  return out;
}

// For registers with neither account nor tax number: rows go to the statement's own account, and
// lines without a matching correspondence are dropped.
std::vector<Row> plainRows(const std::vector<Line>& lines0, const std::vector<Corr>& tsp4, const Settings& s, Pace& pace) {
  const int w = s.kolscst;
  const QString three = QStringLiteral("3"), exp = u("Р");
  const CorrTest nine = [](const Corr& c) { return ordinary(c) && nineBoth(c); };
  const CorrTest expense = [&](const Corr& c) { return nine(c) && c.prd == QLatin1String("2"); };
  const CorrTest sources = [&](const Corr& c) { return nine(c) && c.prd == three; };
  std::vector<Row> out;
  for (Line l : lines0) {
    if (!pace.next()) return {};
    // Blanks inside the code would shift the positions used below, so they go first. This is why
    // the line is taken by value.
    l.kod.remove(QLatin1Char(' '));
    // The "Х" is a Cyrillic letter; a Latin X in the document number would not match.
    if (l.ndp == u("Х")) continue;
    Row r = statementRow(s);
    put(r, "nd0", Value(l.ndp));
    put(r, "sumst", Value(l.sumpl));
    put(r, "nrs", Value(s.rchet));
    put(r, "nomb", Value(s.rnomb));
    put(r, "_tipsr", Value(l.tipsr));
    put(r, "_kodc", Value(l.kodc));
    if (l.rasd == exp) {
      put(r, "z_v", Value(exp));
      put(r, "rk", Value(at(l.kod, 1, 3)));
      put(r, "rasdr", Value(at(l.kod, 4, 4)));
      put(r, "cst", Value(at(l.kod, 8, w)));
      put(r, "cstv", Value(at(l.kod, 8 + w, 3)));
      put(r, "st", Value(at(l.kod, 11 + w, 3)));
      joinInto(out, r, l.kod, tsp4, expense, true, false);
    } else if (l.rasd == three) {
      put(r, "z_v", Value(three));
      put(r, "ist", Value(at(l.kod, 1, 20)));
      joinInto(out, r, l.kod, tsp4, sources, true, false);
    }
  }
  return out;
}

bool filled(const Row& r, const char* f) { return !text(r, f).trimmed().isEmpty(); }

}  // namespace

// Notes the kinds of expense that have no correspondence, lets the builder for the register's
// variant make the rows, then filters them by KOSGU and fills in the source codes. The missing
// kinds are found from the lines, since a builder may drop those very lines.
ExpenseBuilt expenseRows(const std::vector<Line>& lines, const std::vector<Corr>& tsp4, const Settings& s,
                         const ExpenseContext& ctx) {
  ExpenseBuilt b;
  // Kinds of expense without an expense correspondence.
  QSet<QString> covered;
  for (const Corr& c : tsp4)
    if (ordinary(c) && c.prd == QLatin1String("2") && c.prk == QLatin1String("3")) covered.insert(at(c.nd, 7, 3));
  QStringList missing;
  const QString exp = u("Р");
  for (const Line& l : lines) {
    if (l.rasd != exp) continue;
    const QString kind = at(l.kod, 18, 3);
    // Each kind is listed once, in the order of first appearance. An empty one is not reported.
    if (kind.trimmed().isEmpty() || covered.contains(kind) || missing.contains(kind)) continue;
    missing << kind;
  }
  b.missingKinds = missing.join(QLatin1Char(','));
  Pace pace(ctx);
  switch (variantOf(lines)) {
    case Variant::Inn: b.rows = innRows(lines, tsp4, s, ctx, pace); break;
    case Variant::Account: b.rows = accountRows(lines, tsp4, s, pace); break;
    case Variant::Plain: b.rows = plainRows(lines, tsp4, s, pace); break;
  }
  // The builders return an empty list when stopped, and the flag tells the caller that this is no
  // empty register.
  if (pace.stopped()) {
    b.cancelled = true;
    return b;
  }
  for (Row& r : b.rows) {
    put(r, "pri", Value(QString()));
    // The tax number served the second pass of innRows. "_tipsr" and "_kodc" stay on the rows
    // because the classifier steps in run() still read them.
    r.erase(QString::fromLatin1(kInn));
  }
  // A register with KOSGU keeps only the rows of known, non-total KOSGU.
  auto kosgu = [](const Row& r) { return text(r, "st").trimmed(); };
  // A single row with a KOSGU other than "000" turns the filter on for the whole register; a
  // register without one passes unfiltered.
  bool carries = false;
  for (const Row& r : b.rows)
    if (!kosgu(r).isEmpty() && kosgu(r) != QLatin1String("000")) carries = true;
  if (carries) {
    std::vector<Row> kept;
    for (Row& r : b.rows)
      if (!kosgu(r).isEmpty() && kosgu(r) != QLatin1String("000") && ctx.kosgu.contains(kosgu(r)))
        kept.push_back(std::move(r));
    // Taken before the assignment. Moving rows out does not shorten the old list, so with 10 built
    // and 7 kept the difference is 3.
    b.withoutKosgu = static_cast<int>(b.rows.size() - kept.size());
    b.rows = std::move(kept);
  }
  // The budget account's source codes.
  const QString us510 = s.us510.trimmed(), us610 = s.us610.trimmed();
  for (Row& r : b.rows) {
    // "rasdr" marks a debit expense code and "rasdr1" a credit one; a row with neither is a source
    // or revenue row and is judged by its other code fields.
    const bool noSection = !filled(r, "rasdr") && !filled(r, "rasdr1");
    if (!us510.isEmpty() && (filled(r, "rasdr1") || (noSection && (filled(r, "ist1") || filled(r, "rasdd1")))))
      put(r, "ist", Value(s.us510));
    // Must follow the rule for "ist". If that rule has just put the 510 code into a row without a
    // section, the comparison here fails and the row's own "ist1" survives, unless "rasdd" is
    // filled.
    if (!us610.isEmpty() &&
        (filled(r, "rasdr") || (noSection && (text(r, "ist").trimmed() != us510 || filled(r, "rasdd")))))
      put(r, "ist1", Value(s.us610));
  }
  return b;
}

// Returns the number of organisations appended; records that were merely renamed are not counted.
int addOrganisations(DbfTable& bsporg1, const std::vector<Line>& lines, bool rename) {
  // Each distinct account with the name of one of its rows (the first that has one).
  std::vector<std::pair<QString, QString>> accounts;
  std::map<QString, size_t> index;
  for (const Line& l : lines) {
    if (l.nrs.isEmpty()) continue;
    auto [it, fresh] = index.emplace(l.nrs, accounts.size());
    if (fresh) accounts.emplace_back(l.nrs, l.kname);
    else if (accounts[it->second].second.isEmpty()) accounts[it->second].second = l.kname;
  }
  if (accounts.empty()) return 0;
  // The account field is required, while the two name fields may be missing and are then passed
  // over.
  const int fn = bsporg1.requireField(QStringLiteral("nrs"));
  const int fk = bsporg1.fieldIndex(QStringLiteral("korg")), fo = bsporg1.fieldIndex(QStringLiteral("org"));
  int added = 0;
  writeUnderFileLock(bsporg1, [&] {
    // Reading again under the lock shows records that others appended in the meantime, which keeps
    // the same account from being added twice.
    bsporg1.refresh();
    QSet<QString> known;
    std::vector<DbfRecord> renamed;
    bsporg1.scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      const QString nrs = r.text(fn).trimmed();
      auto it = index.find(nrs);
      if (it == index.end()) return true;
      known.insert(nrs);
      const QString& name = accounts[it->second].second;
      // A name is replaced only when the caller allows it and the register has one, so a blank
      // never overwrites a stored name. The changed records are written after the scan, not in the
      // middle of it.
      if (rename && !name.isEmpty()) {
        DbfRecord c = r;
        if (fk >= 0) c.set(fk, Value(name));
        if (fo >= 0) c.set(fo, Value(name));
        renamed.push_back(std::move(c));
      }
      return true;
    });
    for (const DbfRecord& r : renamed) bsporg1.write(r);
    for (const auto& [nrs, name] : accounts) {
      if (known.contains(nrs)) continue;
      DbfRecord r = bsporg1.blank();
      r.set(fn, Value(nrs));
      if (fk >= 0) r.set(fk, Value(name));
      if (fo >= 0) r.set(fo, Value(name));
      bsporg1.append(r);
      ++added;
    }
  });
  return added;
}

// Adds the debit expense codes of the rows that the classifier lacks and returns how many. Codes
// are compared in the four parts cut to their widths, with `w` for "cst", on both sides alike.
int addExpenseCodes(DbfTable& borgkod, const std::vector<Row>& rows, int w) {
  auto key = [w](const QString& rk, const QString& rasd, const QString& cst, const QString& cstv) {
    return rk.trimmed() + QLatin1Char('|') + rasd.left(4).trimmed() + QLatin1Char('|') + cst.left(w).trimmed() +
           QLatin1Char('|') + cstv.left(3).trimmed();
  };
  std::vector<std::array<QString, 4>> wanted;
  QSet<QString> seen;
  for (const Row& r : rows) {
    const std::array<QString, 4> p{text(r, "rk").trimmed(), text(r, "rasdr").left(4).trimmed(),
                                   text(r, "cst").left(w).trimmed(), text(r, "cstv").left(3).trimmed()};
    if (p[1].isEmpty() && p[2].isEmpty()) continue;  // no debit expense code
    const QString k = key(p[0], p[1], p[2], p[3]);
    if (seen.contains(k)) continue;
    seen.insert(k);
    wanted.push_back(p);
  }
  const int fr = borgkod.requireField(QStringLiteral("rk")), fs = borgkod.requireField(QStringLiteral("rasd"));
  const int fc = borgkod.requireField(QStringLiteral("cst")), fv = borgkod.requireField(QStringLiteral("cstv"));
  // Called twice: first without the lock, so that nothing is locked when no code is lacking, and
  // again under it, because another user may have added a code in between.
  auto missing = [&] {
    QSet<QString> have;
    borgkod.refresh();
    borgkod.scan([&](const DbfRecord& r) {
      if (!r.deleted()) have.insert(key(r.text(fr), r.text(fs), r.text(fc), r.text(fv)));
      return true;
    });
    std::vector<std::array<QString, 4>> out;
    for (const auto& p : wanted)
      if (!have.contains(key(p[0], p[1], p[2], p[3]))) out.push_back(p);
    return out;
  };
  if (wanted.empty() || missing().empty()) return 0;
  int added = 0;
  writeUnderFileLock(borgkod, [&] {
    for (const auto& p : missing()) {
      DbfRecord r = borgkod.blank();
      r.set(fr, Value(p[0]));
      r.set(fs, Value(p[1]));
      r.set(fc, Value(p[2]));
      r.set(fv, Value(p[3]));
      borgkod.append(r);
      ++added;
    }
  });
  return added;
}

namespace {
using Parts = std::array<QString, 4>;
// The cuts must equal those made when the classifier is read, or a code would not find its own
// entry.
Parts debitParts(const Row& r, int w) {
  return {text(r, "rk").trimmed(), text(r, "rasdr").left(4).trimmed(), text(r, "cst").left(w).trimmed(),
          text(r, "cstv").left(3).trimmed()};
}
bool hasDebitCode(const Parts& p) { return !p[1].isEmpty() || !p[2].isEmpty(); }
// The bars keep neighbouring parts apart. An empty sub-kind gives the key of the bare expense
// code, which byCode() and its readers use.
QString entryKey(const Parts& p, const QString& pvid) {
  return QStringList{p[0], p[1], p[2], p[3], pvid.trimmed()}.join(QLatin1Char('|'));
}
struct Wanted {
  Parts p;
  QString pvid;
};
// The entries of `wanted` (expense code and sub-kind) that `borgkod` lacks, appended with `mark`
// in `nd_op` in one transaction under its file lock (tested again under it); true for each one
// appended.
std::vector<bool> appendEntries(DbfTable& borgkod, const std::vector<Wanted>& wanted, const QString& mark, int w) {
  std::vector<bool> added(wanted.size(), false);
  if (wanted.empty()) return added;
  const int fr = borgkod.requireField(QStringLiteral("rk")), fs = borgkod.requireField(QStringLiteral("rasd"));
  const int fc = borgkod.requireField(QStringLiteral("cst")), fv = borgkod.requireField(QStringLiteral("cstv"));
  const int fp = borgkod.requireField(QStringLiteral("pvid"));
  // The field for the mark is needed only when there is a mark, so a table without it can still
  // take unmarked entries.
  const int fn = mark.isEmpty() ? -1 : borgkod.requireField(QStringLiteral("nd_op"));
  auto present = [&] {
    QSet<QString> have;
    borgkod.refresh();
    borgkod.scan([&](const DbfRecord& r) {
      if (!r.deleted())
        have.insert(entryKey({r.text(fr).trimmed(), r.text(fs).left(4).trimmed(), r.text(fc).left(w).trimmed(),
                              r.text(fv).left(3).trimmed()},
                             r.text(fp)));
      return true;
    });
    return have;
  };
  {
    const QSet<QString> have = present();
    bool any = false;
    for (const Wanted& x : wanted) any = any || !have.contains(entryKey(x.p, x.pvid));
    if (!any) return added;
  }
  writeUnderFileLock(borgkod, [&] {
    // Flags are cleared at the start of the locked body, so they describe just what this pass has
    // appended.
    std::fill(added.begin(), added.end(), false);
    QSet<QString> have = present();
    for (size_t i = 0; i < wanted.size(); ++i) {
      const Wanted& x = wanted[i];
      if (have.contains(entryKey(x.p, x.pvid))) continue;
      // An entry just added counts as present, so a repeated one in `wanted` is appended once and
      // its flag stays false.
      have.insert(entryKey(x.p, x.pvid));
      DbfRecord r = borgkod.blank();
      r.set(fr, Value(x.p[0]));
      r.set(fs, Value(x.p[1]));
      r.set(fc, Value(x.p[2]));
      r.set(fv, Value(x.p[3]));
      r.set(fp, Value(x.pvid));
      if (fn >= 0) r.set(fn, Value(mark));
      borgkod.append(r);
      added[i] = true;
    }
  });
  return added;
}
// Points are removed before cutting: "01.02.03" becomes "010203", and characters 2 to 6 give
// "10203".
QString subKindOf(const Row& r) { return at(text(r, "_tipsr").remove(QLatin1Char('.')), 2, 5).trimmed(); }
}  // namespace

// Enters kinds of funds that are not in `kinds` as marked classifier entries, and gives the new
// sub-kind to the rows behind each entry really appended. `kinds` must hold the values without
// points, since that is how they are compared.
int addSubKinds(DbfTable& borgkod, std::vector<Row>& rows, const QSet<QString>& kinds, int w) {
  std::vector<Wanted> wanted;
  std::vector<QString> tipsrs;
  QSet<QString> seen;
  for (const Row& r : rows) {
    const QString tipsr = text(r, "_tipsr").remove(QLatin1Char('.'));
    if (text(r, "z_v") != u("Р") || !numericNonZero(tipsr) || kinds.contains(tipsr)) continue;
    const Parts p = debitParts(r, w);
    const QString k = entryKey(p, tipsr);
    if (seen.contains(k)) continue;
    seen.insert(k);
    wanted.push_back({p, at(tipsr, 2, 5)});
    tipsrs.push_back(tipsr);
  }
  const std::vector<bool> added = appendEntries(borgkod, wanted, QStringLiteral("*"), w);
  int n = 0;
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (!added[i]) continue;
    ++n;
    // Compares the whole kind of funds, not just the sub-kind cut from it, so rows whose kind
    // differs in a character outside the cut are left alone.
    for (Row& row : rows)
      if (text(row, "z_v") == u("Р") && debitParts(row, w) == wanted[i].p &&
          text(row, "_tipsr").remove(QLatin1Char('.')) == tipsrs[i])
        put(row, "pvid", Value(wanted[i].pvid));
  }
  return n;
}

// Changes the rows as well as the table: an expense row with a kind of funds gets its sub-kind
// even if the entry exists already. The entries carry no mark, so they do not come up for review.
int addPurposeEntries(DbfTable& borgkod, std::vector<Row>& rows, int w) {
  std::vector<Wanted> wanted;
  QSet<QString> seen;
  for (Row& r : rows) {
    if (text(r, "z_v") != u("Р")) continue;
    if (!text(r, "_tipsr").isEmpty()) put(r, "pvid", Value(subKindOf(r)));
    const Parts p = debitParts(r, w);
    const QString k = entryKey(p, text(r, "pvid"));
    if (!hasDebitCode(p) || seen.contains(k)) continue;
    seen.insert(k);
    wanted.push_back({p, text(r, "pvid").trimmed()});
  }
  int n = 0;
  for (bool a : appendEntries(borgkod, wanted, QString(), w)) n += a ? 1 : 0;
  return n;
}

// Clears each "*" found in the table, whoever set it. Returning false leaves a record as it is.
int clearNewMarks(DbfTable& borgkod) {
  const int fn = borgkod.requireField(QStringLiteral("nd_op"));
  return rewriteUnderFileLock(borgkod, [fn](const DbfRecord& r, DbfRecord& out) {
    if (r.text(fn).trimmed() != QLatin1String("*")) return false;
    out.set(fn, Value(QString()));
    return true;
  });
}

namespace {
// The reverse of the cut made by subKindOf: "10203" gives "Тип средств 01.02.03".
QString subKindName(const QString& pvid) {
  return u("Тип средств 0") + at(pvid, 1, 1) + QLatin1Char('.') + at(pvid, 2, 2) + QLatin1Char('.') + at(pvid, 4, 2);
}
struct CodeEntry {
  std::array<QString, 4> p;
  QString pvid, rasdd, dkd, dopkod;
};
// Refreshes first, so entries appended a moment ago by an earlier step are seen.
std::vector<CodeEntry> codeEntries(DbfTable& borgkod, int w) {
  std::vector<CodeEntry> out;
  borgkod.refresh();
  borgkod.scan([&](const DbfRecord& r) {
    if (!r.deleted())
      out.push_back({{fieldText(r, "rk").trimmed(), fieldText(r, "rasd").left(4).trimmed(), fieldText(r, "cst").left(w).trimmed(),
                      fieldText(r, "cstv").left(3).trimmed()},
                     fieldText(r, "pvid").trimmed(), fieldText(r, "rasdd").trimmed(), rtrim(fieldText(r, "dkd")),
                     fieldText(r, "dopkod").trimmed()});
    return true;
  });
  return out;
}
// The entries by expense code (four parts), each code's in their order.
QHash<QString, std::vector<const CodeEntry*>> byCode(const std::vector<CodeEntry>& entries) {
  // Holds pointers into `entries`, which must outlive the index and must not grow while it is
  // used.
  QHash<QString, std::vector<const CodeEntry*>> out;
  for (const CodeEntry& e : entries) out[entryKey(e.p, QString())].push_back(&e);
  return out;
}
// The first entry of an expense code and sub-kind, or nullptr.
const CodeEntry* entryOf(const QHash<QString, std::vector<const CodeEntry*>>& index, const Parts& p, const QString& pvid) {
  auto it = index.find(entryKey(p, QString()));
  if (it == index.end()) return nullptr;
  for (const CodeEntry* e : *it)
    if (e->pvid == pvid) return e;
  return nullptr;
}
// Also called with empty values, to clear codes that a row may carry from an earlier step.
void takeCodes(Row& r, const QString& rasdd, const QString& dkd, const QString& dopkod) {
  put(r, "rasddr", Value(rasdd));
  put(r, "dkdr", Value(dkd));
  put(r, "dopkod", Value(dopkod));
}
}  // namespace

// Copies entries without a sub-kind to a sub-kind that the imported rows use, so that the transfer
// codes of the general entry also hold for it. The classifier is read inside the lock, so the test
// for existing entries works on its current state.
int addSubKindCopies(DbfTable& borgkod, DbfTable* tsp16, const std::vector<Row>& rows, int w) {
  int added = 0;
  writeUnderFileLock(borgkod, [&] {
    const std::vector<CodeEntry> entries = codeEntries(borgkod, w);
    auto has = [&](const std::array<QString, 4>& p, const QString& pvid) {
      for (const CodeEntry& e : entries)
        if (e.p == p && e.pvid == pvid) return true;
      return false;
    };
    std::vector<CodeEntry> copies;
    for (const CodeEntry& e : entries) {
      if (!e.pvid.isEmpty() || e.rasdd.isEmpty() || e.dkd.trimmed().isEmpty()) continue;
      bool imported = false;
      QString sub;
      for (const Row& r : rows) {
        if (text(r, "z_v") != u("Р") || debitParts(r, w) != e.p) continue;
        imported = true;
        const QString own = subKindOf(r);
        // Takes the first sub-kind among the rows of this code that the classifier does not have
        // yet; one call makes at most one copy for an expense code.
        if (sub.isEmpty() && !own.isEmpty() && !has(e.p, own)) sub = own;
      }
      // If no new sub-kind was found, `sub` is empty, and has() finds the entry `e` itself, whose
      // sub-kind is empty too; so nothing is copied.
      if (!imported || has(e.p, sub)) continue;
      bool twice = false;
      // Two general entries of one expense code would give the same copy; the first one supplies
      // the transfer codes.
      for (const CodeEntry& c : copies) twice = twice || (c.p == e.p && c.pvid == sub);
      if (twice) continue;
      CodeEntry c = e;
      c.pvid = sub;
      copies.push_back(c);
    }
    for (const CodeEntry& c : copies) {
      DbfRecord r = borgkod.blank();
      const std::pair<const char*, QString> values[] = {{"rk", c.p[0]},      {"rasd", c.p[1]},  {"cst", c.p[2]},
                                                        {"cstv", c.p[3]},    {"pvid", c.pvid},  {"rasdd", c.rasdd},
                                                        {"dkd", c.dkd},      {"dopkod", c.dopkod}, {"im", subKindName(c.pvid)},
                                                        {"korg", subKindName(c.pvid)}};
      for (const auto& [f, v] : values)
        if (borgkod.fieldIndex(QString::fromLatin1(f)) >= 0) r.set(QString::fromLatin1(f), Value(v));
      borgkod.append(r);
      ++added;
    }
  });
  // The sub-kind table is looked at only after a copy was added, but then it receives each
  // sub-kind of the classifier that it lacks, not just the new ones.
  if (added == 0 || tsp16 == nullptr) return added;
  writeUnderFileLock(*tsp16, [&] {
    tsp16->refresh();
    QSet<QString> known;
    tsp16->scan([&](const DbfRecord& r) {
      if (!r.deleted()) known.insert(fieldText(r, "pvid").trimmed());
      return true;
    });
    for (const CodeEntry& e : codeEntries(borgkod, w)) {
      if (e.pvid.isEmpty() || known.contains(e.pvid)) continue;
      known.insert(e.pvid);
      DbfRecord r = tsp16->blank();
      r.set(QStringLiteral("pvid"), Value(e.pvid));
      if (tsp16->fieldIndex(QStringLiteral("im")) >= 0) r.set(QStringLiteral("im"), Value(subKindName(e.pvid)));
      tsp16->append(r);
    }
  });
  return added;
}

// Finds a row's transfer codes in two steps: the classifier entry leads to revenue entries with
// the same code and classification, and one of those must list the row's kind of funds.
void transferCodesByKinds(std::vector<Row>& rows, DbfTable& borgkod, const std::vector<RevenueEntry>& tsp2n, int w) {
  struct Pair {
    std::array<QString, 4> p;
    QString rasdd, dkd, dopkod, kind;
  };
  std::vector<Pair> pairs;
  for (const CodeEntry& e : codeEntries(borgkod, w)) {
    bool any = false;
    for (const RevenueEntry& t : tsp2n) {
      const QString dkd = t.kim.isEmpty() ? QString() : t.dkd.trimmed();
      if (t.rasd != e.rasdd || dkd != e.dkd.trimmed()) continue;
      // One entry may list several kinds: "01.02.03, 04.05.06" gives two pairs, "010203" and
      // "040506". Characters 2 to 6 of each are compared with a row's sub-kind below.
      for (const QString& k : t.kim.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        pairs.push_back({e.p, e.rasdd, e.dkd, e.dopkod, k.trimmed().remove(QLatin1Char('.')).left(6)});
        any = true;
      }
    }
    if (!any) pairs.push_back({e.p, QString(), QString(), e.dopkod, QString()});
  }
  for (Row& r : rows) {
    if (text(r, "z_v") != u("Р")) continue;
    const QString sub = subKindOf(r);
    put(r, "pvid", Value(sub));
    // Cleared first, so a row that finds no pair ends with empty transfer codes and not with old
    // ones.
    takeCodes(r, {}, {}, {});
    if (sub.size() != 5) continue;  // a kind without five digits matches none
    const auto p = debitParts(r, w);
    for (const Pair& x : pairs)
      if (x.p == p && !x.kind.isEmpty() && at(x.kind, 2, 5) == sub) {
        takeCodes(r, x.rasdd, x.dkd, x.dopkod);
        break;
      }
  }
}

// Needs an entry with both the expense code and the exact sub-kind, and takes the first one.
// Without it the transfer fields are emptied.
void transferCodesByEntry(std::vector<Row>& rows, DbfTable& borgkod, int w) {
  const std::vector<CodeEntry> entries = codeEntries(borgkod, w);
  const auto index = byCode(entries);
  for (Row& r : rows) {
    if (text(r, "z_v") != u("Р")) continue;
    const CodeEntry* e = entryOf(index, debitParts(r, w), text(r, "pvid").trimmed());
    if (e)
      takeCodes(r, e->rasdd, e->dkd, e->dopkod);
    else
      takeCodes(r, {}, {}, {});
  }
}

namespace {
QString dashes(int n) { return QString(n, QLatin1Char('-')); }
// The order of these fields is the order of cells in the lists below: four code parts in 0 to 3,
// sub-kind in 4, code in 5, classification in 6 and purpose in 7.
std::vector<DbfField> codeListFields() {
  return {DbfField::C(QStringLiteral("rk"), 3),     DbfField::C(QStringLiteral("rasd"), 4),
          DbfField::C(QStringLiteral("cst"), 10),   DbfField::C(QStringLiteral("cstv"), 3),
          DbfField::C(QStringLiteral("pvid"), 5),   DbfField::C(QStringLiteral("rasdd"), 20),
          DbfField::C(QStringLiteral("dkd"), 50),   DbfField::C(QStringLiteral("dopkod"), 20)};
}
std::vector<std::pair<QString, QString>> codeListColumns(const char* code, const char* cls) {
  std::vector<std::pair<QString, QString>> out;
  const std::pair<const char*, const char*> list[] = {{"vybor", "Выбор"}, {"rk", "Вед"},       {"rasd", "РП"},
                                                      {"cst", "ЦСР"},     {"cstv", "ВР"},      {"pvid", "ПВР"},
                                                      {"rasdd", code},    {"dkd", cls},        {"dopkod", "Код цели"}};
  for (const auto& [f, h] : list) out.emplace_back(QString::fromLatin1(f), u(h));
  return out;
}
// Trimmed like debitParts(), so a marked list row can be compared with the expense code of the
// statement rows.
Parts partsOf(const ListRow& l) { return {l[0].trimmed(), l[1].trimmed(), l[2].trimmed(), l[3].trimmed()}; }
}  // namespace

// Gives the rows the codes of their own entries first and then lets the user choose another entry
// of the same expense code. If nothing is marked, the first result stands.
void transferCodesChosen(std::vector<Row>& rows, DbfTable& borgkod, int w, const QString& workFolder,
                         const std::function<void(const Choice&)>& choose) {
  transferCodesByEntry(rows, borgkod, w);
  const std::vector<CodeEntry> entries = codeEntries(borgkod, w);
  const auto index = byCode(entries);
  // `fours` counts the entries that share a row's expense code, `fives` those that share its
  // sub-kind too, with at least one per row. A row with two entries, one of them its own sub-kind,
  // gives 2 and 1, so a choice exists; with a single fitting entry both are 1.
  long long fours = 0, fives = 0;
  std::map<Parts, QSet<QString>> own;  // the expense codes of the rows with the rows' sub-kinds
  for (const Row& r : rows) {
    const Parts p = debitParts(r, w);
    if (text(r, "z_v") != u("Р") || !hasDebitCode(p)) continue;
    const QString pvid = text(r, "pvid").trimmed();
    own[p].insert(pvid);
    int four = 0, five = 0;
    if (auto it = index.find(entryKey(p, QString())); it != index.end())
      for (const CodeEntry* e : *it) {
        ++four;
        five += e->pvid == pvid ? 1 : 0;
      }
    fours += four;
    fives += std::max(five, 1);
  }
  if (fours == fives) return;
  std::vector<ListRow> list;
  for (const auto& [p, subs] : own) {
    std::vector<const CodeEntry*> of = index.value(entryKey(p, QString()));
    // A code is listed only if it has an entry under a sub-kind that its rows do not use;
    // otherwise there is no alternative to offer.
    bool other = false;
    for (const CodeEntry* e : of) other = other || !subs.contains(e->pvid);
    if (!other) continue;
    // The stable sort keeps table order among entries with the same sub-kind.
    std::stable_sort(of.begin(), of.end(), [](const CodeEntry* a, const CodeEntry* b) { return a->pvid < b->pvid; });
    for (const CodeEntry* e : of) list.push_back({e->p[0], e->p[1], e->p[2], e->p[3], e->pvid, e->rasdd, e->dkd, e->dopkod});
    list.push_back({dashes(3), dashes(4), dashes(w), dashes(3), dashes(3), dashes(20), dashes(20), dashes(3)});
  }
  Choice c;
  c.message = u(kSameExpenseCodes);
  c.columns = codeListColumns("Доп.кл.", "Доп.кл.расх.");
  std::map<Parts, ListRow> chosen;  // the first entry marked for each code
  // emplace keeps the first marked entry of a code, and further marks for it have no effect.
  for (const ListRow& l : offerRows(workFolder, choose, c, "qborg", codeListFields(), list)) chosen.emplace(partsOf(l), l);
  for (Row& r : rows) {
    if (text(r, "z_v") != u("Р")) continue;
    auto it = chosen.find(debitParts(r, w));
    if (it == chosen.end()) continue;
    const ListRow& l = it->second;
    // The sub-kind is replaced together with the codes, so that the row points to the entry the
    // user marked.
    put(r, "pvid", Value(l[4].trimmed()));
    takeCodes(r, l[5].trimmed(), l[6], l[7].trimmed());
  }
}

// Fills in the transfer codes of classifier entries that have none, finding them through the
// purpose code of the rows. Returns the number of entries written. The rows themselves stay
// unchanged, so run() looks up their codes afterwards.
int purposeTransferCodes(DbfTable& borgkod, const std::vector<Row>& rows, const std::vector<RevenueEntry>& tsp2n,
                         const QString& rkr, const QString& el, int w, const QString& workFolder,
                         const std::function<void(const Choice&)>& choose) {
  struct Combo {
    Parts p;
    QString pvid, kodc;
    std::vector<const RevenueEntry*> candidates;
    std::optional<std::pair<QString, QString>> chosen;
  };
  std::vector<Combo> combos;
  {
    const std::vector<CodeEntry> entries = codeEntries(borgkod, w);
    const auto index = byCode(entries);
    QSet<QString> seen;
    for (const Row& r : rows) {
      const QString kodc = text(r, "_kodc").trimmed();
      if (text(r, "z_v") != u("Р") || kodc.isEmpty()) continue;
      const Parts p = debitParts(r, w);
      const QString pvid = text(r, "pvid").trimmed();
      const CodeEntry* e = entryOf(index, p, pvid);
      // Both fields must be blank in the entry found. A row without an entry is passed over too,
      // which is why run() adds the missing entries first.
      const bool bare = e && e->rasdd.isEmpty() && e->dkd.trimmed().isEmpty();
      const QString k = entryKey(p, pvid) + QLatin1Char('|') + kodc;
      if (!bare || seen.contains(k)) continue;
      seen.insert(k);
      combos.push_back({p, pvid, kodc, {}, {}});
    }
  }
  if (combos.empty()) return 0;
  size_t total = 0;
  for (Combo& c : combos) {
    // A revenue entry fits if characters 1 to 3 of its code equal `rkr`, characters 12 and 13
    // equal `el`, and characters 26 to 37 of its classification equal the purpose code.
    for (const RevenueEntry& e : tsp2n)
      if (at(e.rasd, 1, 3) == rkr.trimmed() && at(e.rasd, 12, 2) == el.trimmed() && at(e.dkd, 26, 12).trimmed() == c.kodc)
        c.candidates.push_back(&e);
    total += c.candidates.size();
  }
  // With as many candidates as combinations, the first candidate of each is taken and nobody is
  // asked.
  if (total == combos.size()) {
    for (Combo& c : combos)
      if (!c.candidates.empty()) c.chosen = std::pair{c.candidates.front()->rasd, c.candidates.front()->dkd};
  } else {
    std::vector<Combo*> several;
    for (Combo& c : combos) {
      // A single candidate needs no question even when others do; combinations with none stay
      // without a choice.
      if (c.candidates.size() == 1) c.chosen = std::pair{c.candidates.front()->rasd, c.candidates.front()->dkd};
      if (c.candidates.size() > 1) several.push_back(&c);
    }
    std::stable_sort(several.begin(), several.end(), [](const Combo* a, const Combo* b) {
      return std::tie(a->p, a->pvid, a->kodc) < std::tie(b->p, b->pvid, b->kodc);
    });
    std::vector<ListRow> list;
    for (const Combo* c : several) {
      // The purpose code travels in the last column, so a marked row can be traced back to its
      // combination.
      for (const RevenueEntry* e : c->candidates) list.push_back({c->p[0], c->p[1], c->p[2], c->p[3], c->pvid, e->rasd, e->dkd, c->kodc});
      list.push_back({dashes(3), dashes(4), dashes(10), dashes(3), dashes(3), dashes(20), QString(), dashes(12)});
    }
    Choice ch;
    ch.message = u(kSamePurposes);
    ch.columns = codeListColumns("Код дохода", "Доп.классификации");
    for (const ListRow& l : offerRows(workFolder, choose, ch, "qborg1", codeListFields(), list))
      for (Combo* c : several)
        if (!c->chosen && c->p == partsOf(l) && c->pvid == l[4].trimmed() && c->kodc == l[7].trimmed())
          c->chosen = std::pair{l[5].trimmed(), l[6]};
  }
  bool any = false;
  for (const Combo& c : combos) any = any || c.chosen.has_value();
  if (!any) return 0;
  const int fr = borgkod.requireField(QStringLiteral("rk")), fs = borgkod.requireField(QStringLiteral("rasd"));
  const int fc = borgkod.requireField(QStringLiteral("cst")), fv = borgkod.requireField(QStringLiteral("cstv"));
  const int fp = borgkod.requireField(QStringLiteral("pvid")), fd = borgkod.requireField(QStringLiteral("rasdd"));
  const int fk = borgkod.requireField(QStringLiteral("dkd"));
  int written = 0;
  writeUnderFileLock(borgkod, [&] {
    written = 0;
    borgkod.refresh();
    std::map<QString, uint32_t> bare;  // the first entry of each expense code and sub-kind, both fields empty
    borgkod.scan([&](const DbfRecord& r) {
      // Tested again under the lock, so an entry that someone has filled in since is not
      // overwritten.
      if (r.deleted() || !r.text(fd).trimmed().isEmpty() || !r.text(fk).trimmed().isEmpty()) return true;
      bare.emplace(entryKey({r.text(fr).trimmed(), r.text(fs).left(4).trimmed(), r.text(fc).left(w).trimmed(),
                             r.text(fv).left(3).trimmed()},
                            r.text(fp)),
                   r.recno());
      return true;
    });
    for (const Combo& c : combos) {
      if (!c.chosen) continue;
      auto it = bare.find(entryKey(c.p, c.pvid));
      if (it == bare.end()) continue;
      DbfRecord r = borgkod.read(it->second);
      r.set(fd, Value(c.chosen->first));
      r.set(fk, Value(c.chosen->second));
      borgkod.write(r);
      // Two purpose codes may lead to the same entry. Once it is written it leaves the map, so the
      // first combination decides and the second changes nothing.
      bare.erase(it);
      ++written;
    }
  });
  return written;
}

// Takes the correspondences of kind "п", in either letter case, and sets the fifth character of
// both accounts to "1": "150323226" becomes "150313226". Both marks become "2". The order is kept,
// and run() uses the first one for its rows.
std::vector<Corr> assignmentAccounts(const std::vector<Corr>& tsp4) {
  std::vector<Corr> out;
  for (const Corr& c : tsp4) {
    if (c.vo != u("п") && c.vo != u("П")) continue;
    Corr n = c;
    n.prd = n.prk = QStringLiteral("2");
    for (QString* a : {&n.nd, &n.nk})
      if (a->size() >= 5) (*a)[4] = QLatin1Char('1');
    out.push_back(n);
  }
  return out;
}

std::vector<Row> assignmentRows(const std::vector<Line>& lines, const Corr& first, const Settings& s) {
  std::vector<Row> out;
  const int w = s.kolscst;
  const QString zeros(14, QLatin1Char('0'));
  for (const Line& l : lines) {
    // A run of 14 zeros anywhere in the code leaves the line out.
    if (l.kod.contains(zeros)) continue;
    Row r = statementRow(s);
    put(r, "z_v", Value(u("К")));
    put(r, "nd0", Value(l.ndp));
    put(r, "sumst", Value(l.sumpl));
    // Debit and credit side get the same code: the suffix is empty in the first round and "1" in
    // the second. With w = 10, "cst" is characters 8 to 17, "cstv" 18 to 20 and "st" 21 to 23.
    for (const char* sfx : {"", "1"}) {
      auto f = [&](const char* name) { return QString::fromLatin1(name) + QString::fromLatin1(sfx); };
      r[f("rk")] = Value(at(l.kod, 1, 3));
      r[f("rasdr")] = Value(at(l.kod, 4, 4));
      r[f("cst")] = Value(at(l.kod, 8, w));
      r[f("cstv")] = Value(at(l.kod, 8 + w, 3));
      r[f("st")] = Value(at(l.kod, 11 + w, 3));
    }
    put(r, "nd", Value(first.nd));
    put(r, "prd", Value(QStringLiteral("2")));
    put(r, "nk", Value(first.nk));
    put(r, "prk", Value(QStringLiteral("2")));
    put(r, "nrs", Value(s.rchet));
    put(r, "nomb", Value(s.rnomb));
    put(r, "period_z", Value(l.periodZ));
    out.push_back(std::move(r));
  }
  return out;
}

// Appends the codes that have no plain entry and gives names to entries without one, old ones
// included. Returns the number appended; names alone do not count.
int addRevenueCodes(DbfTable& tsp2n, const QStringList& codes) {
  const int fr = tsp2n.requireField(QStringLiteral("rasd")), fi = tsp2n.requireField(QStringLiteral("im"));
  const int fd = tsp2n.fieldIndex(QStringLiteral("dkd")), fk = tsp2n.fieldIndex(QStringLiteral("kim"));
  struct Plan {
    std::vector<QString> appended;
    std::vector<std::pair<int, QString>> names;  // index into rows (appended after the table's), name
    bool empty() const { return appended.empty() && names.empty(); }
  };
  // Record numbers parallel to the rows of the latest plan() call. Each call fills the list anew,
  // so the numbers used under the lock belong to the plan made there.
  std::vector<uint32_t> recnos;
  auto plan = [&] {
    Plan p;
    struct Entry {
      QString code, name;
      uint32_t recno;
    };
    std::vector<Entry> rows;
    QSet<QString> plain;
    tsp2n.refresh();
    tsp2n.scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      const QString code = r.text(fr).trimmed();
      rows.push_back({code, r.text(fi).trimmed(), r.recno()});
      // Plain means without classification and without kinds of funds. A code that has only
      // classified entries therefore still gets a plain one.
      if ((fd < 0 || r.text(fd).trimmed().isEmpty()) && (fk < 0 || r.text(fk).trimmed().isEmpty())) plain.insert(code);
      return true;
    });
    for (const QString& c : codes)
      if (!plain.contains(c)) {
        plain.insert(c);
        p.appended.push_back(c);
        // The record number is not known before the append; 0 holds the place until then.
        rows.push_back({c, QString(), 0});
      }
    auto zeroProgramme = [](const QString& c) { return at(c, 14, 1) == QLatin1String("0"); };
    // Ordered from close to loose: equal from the fourth character on, then equal in 1 to 13 and
    // 18 to 20, then in 4 to 13 and 18 to 20. The last two accept as a source of the name only a
    // code with "0" at character 14.
    const std::function<bool(const QString&, const QString&)> searches[] = {
        [](const QString& x, const QString& o) { return x.mid(3) == o.mid(3); },
        [&](const QString& x, const QString& o) {
          return zeroProgramme(o) && x.left(13) == o.left(13) && at(x, 18, 3) == at(o, 18, 3);
        },
        [&](const QString& x, const QString& o) {
          return zeroProgramme(o) && at(x, 4, 10) == at(o, 4, 10) && at(x, 18, 3) == at(o, 18, 3);
        },
    };
    for (size_t i = 0; i < rows.size(); ++i) {
      if (!rows[i].name.isEmpty()) continue;
      QString name;
      // One search goes through all rows before the next begins, so a closer match further down
      // beats a looser one higher up. Names found here are not fed back into `rows`, so they are
      // not passed on in turn.
      for (const auto& same : searches) {
        for (const Entry& o : rows)
          if (!o.name.isEmpty() && same(rows[i].code, o.code)) {
            name = o.name;
            break;
          }
        if (!name.isEmpty()) break;
      }
      if (!name.isEmpty()) p.names.emplace_back(static_cast<int>(i), name);
    }
    recnos.clear();
    for (const Entry& e : rows) recnos.push_back(e.recno);
    return p;
  };
  if (plan().empty()) return 0;
  int added = 0;
  writeUnderFileLock(tsp2n, [&] {
    const Plan p = plan();
    for (const QString& c : p.appended) {
      DbfRecord r = tsp2n.blank();
      r.set(fr, Value(c));
      // New codes are the last entries of `recnos`: with 10 records in the table and 2 appended,
      // their places are 10 and 11. The real number must be there before the names are written
      // below.
      recnos[recnos.size() - p.appended.size() + static_cast<size_t>(added)] = tsp2n.append(r);
      ++added;
    }
    for (const auto& [i, name] : p.names) {
      DbfRecord r = tsp2n.read(recnos[static_cast<size_t>(i)]);
      r.set(fi, Value(name));
      tsp2n.write(r);
    }
  });
  return added;
}

// A correspondence is known by its pair of accounts alone, so one with the same accounts but other
// marks counts as present. Pairs repeated in `wanted` are added once.
int addCorrespondences(DbfTable& tsp4, const std::vector<Corr>& wanted) {
  auto missing = [&] {
    QSet<QString> pairs;
    tsp4.refresh();
    for (const Corr& c : correspondences(tsp4)) pairs.insert(c.nd + QLatin1Char('|') + c.nk);
    std::vector<Corr> out;
    for (const Corr& c : wanted)
      if (!pairs.contains(c.nd + QLatin1Char('|') + c.nk)) {
        pairs.insert(c.nd + QLatin1Char('|') + c.nk);
        out.push_back(c);
      }
    return out;
  };
  if (missing().empty()) return 0;
  int added = 0;
  writeUnderFileLock(tsp4, [&] {
    for (const Corr& c : missing()) {
      DbfRecord r = tsp4.blank();
      const std::pair<const char*, const QString*> fields[] = {{"nd", &c.nd}, {"prd", &c.prd}, {"nk", &c.nk},
                                                               {"prk", &c.prk}, {"vo", &c.vo},   {"nd1", &c.nd1}};
      for (const auto& [f, v] : fields)
        if (tsp4.fieldIndex(QString::fromLatin1(f)) >= 0) r.set(QString::fromLatin1(f), Value(*v));
      tsp4.append(r);
      ++added;
    }
  });
  return added;
}

// Both sides take the line's code and the fixed pair of source accounts, which run() then adds to
// the correspondences if absent. The account is the line's own, not the statement's.
std::vector<Row> sourceRows(const std::vector<Line>& lines, const Settings& s) {
  std::vector<Row> out;
  for (const Line& l : lines) {
    Row r = statementRow(s);
    put(r, "z_v", Value(l.rasd));
    put(r, "nd0", Value(l.idp));
    put(r, "sumst", Value(l.sumpl));
    put(r, "rasdd", Value(l.kod));
    put(r, "rasdd1", Value(l.kod));
    put(r, "nd", Value(u(kSourceDebit)));
    put(r, "prd", Value(QStringLiteral("1")));
    put(r, "nk", Value(u(kSourceCredit)));
    put(r, "prk", Value(QStringLiteral("1")));
    put(r, "nrs", Value(l.nrs));
    out.push_back(std::move(r));
  }
  return out;
}

// A missing account or date gives a refusal, and a missing register file gives an empty result.
// After a refusal by the user at the questions the work goes on with the stored rows alone, while
// a cancelled expense build returns before the working copy is touched.
Result run(const Input& in) {
  Result res;
  // A copy, because the account's number may be filled in from the organisations below.
  Settings s = in.settings;
  if (s.rchet.trimmed().isEmpty()) {
    res.refusal = u(kNoAccount);
    return res;
  }
  if (!s.rdv.isValid()) {
    res.refusal = u(kNoDate);
    return res;
  }
  if (!QFileInfo::exists(in.qVipisReal)) return res;
  std::vector<Line> lines;
  bool periods = false;  // the register has `period_z`
  {
    auto q = DbfTable::open(in.qVipisReal, OpenMode::Shared);
    lines = readRegister(*q);
    periods = q->fieldIndex(QStringLiteral("period_z")) >= 0;
  }
  std::vector<Corr> corrs;
  {
    auto tsp4 = DbfTable::open(in.tsp4Real, OpenMode::Shared);
    corrs = correspondences(*tsp4);
  }
  QSet<QString> sources, revenue;
  if (auto tsp15 = openLocal(in, "tsp15"))
    tsp15->scan([&](const DbfRecord& r) {
      // Cut to the same characters 4 to 20 that classify() compares.
      if (!r.deleted()) sources.insert(at(fieldText(r, "ist").trimmed(), 4, 17));
      return true;
    });
  if (auto tsp2n = openLocal(in, "tsp2n"))
    tsp2n->scan([&](const DbfRecord& r) {
      const QString k = fieldText(r, "rasd").trimmed();
      // The key must be put together as in classify(): characters 4 to 13 followed by 18 to 20.
      if (!r.deleted()) revenue.insert(at(k, 4, 10) + at(k, 18, 3));
      return true;
    });
  if (s.rnomb.isEmpty())
    if (auto bsporg1 = openLocal(in, "bsporg1"))
      bsporg1->scan([&](const DbfRecord& r) {
        if (r.deleted() || fieldText(r, "nrs").trimmed() != s.rchet.trimmed()) return true;
        s.rnomb = fieldText(r, "nomb").trimmed();
        return false;
      });
  classify(lines, in.kind, corrs, sources, revenue);

  // The statement's stored rows, written aside by the opening's copy.
  const QString scratch = in.opinfReal.left(in.opinfReal.size() - 4) + QStringLiteral("_v.dbf");
  // `stored` below points into this object, so it must live until the working copy has been
  // written.
  StoredAside aside(in.td01Real, scratch, s.rdv, s.rchet, s.rnbank, s.kolscst, s.st);
  DbfTable* stored = &aside.table();
  std::vector<Row> keep;
  bool earlier = false;
  stored->scan([&](const DbfRecord& r) {
    Row row;
    // Lower-case names make stored rows match the field names that the builders use.
    for (int i = 0; i < stored->fieldCount(); ++i) row[stored->field(i).name.toLower()] = r.get(i);
    // Source codes on both sides make a stored row count as "И", whatever kind it was saved with.
    // The changed kind also goes into the working copy.
    if (!text(row, "ist").trimmed().isEmpty() && !text(row, "ist1").trimmed().isEmpty()) put(row, "z_v", Value(u("И")));
    if (text(row, "z_v").trimmed() == in.kind) earlier = true;
    keep.push_back(std::move(row));
    return true;
  });
  bool build = true, adding = false;
  if (earlier) {
    // Without a handler for questions both answers count as no, and the stored rows are left as
    // they are.
    const bool replace = in.ask && in.ask(replaceQuestion(in.kind, s.rchet, s.rnbank, s.rdv));
    if (replace) {
      // Replacing drops the stored rows of this kind with a positive sum; those with zero or a
      // negative sum remain, as do rows of other kinds.
      std::vector<Row> left;
      for (Row& r : keep)
        if (!(text(r, "z_v").trimmed() == in.kind && r[QStringLiteral("sumst")].number().sign() > 0))
          left.push_back(std::move(r));
      keep = std::move(left);
    } else if (in.ask && in.ask(addQuestion(in.kind, s.rchet, s.rnbank, s.rdv))) {
      adding = true;
    } else {
      build = false;
      res.declined = true;
    }
  }
  std::vector<Row> rows;
  if (build) {
    if (in.kind == u("Д")) {
      RevenueContext ctx;
      std::unique_ptr<DbfTable> tsp2n = openLocal(in, "tsp2n");
      if (tsp2n) ctx.tsp2n = revenueEntries(*tsp2n);
      if (auto sdopkod = openLocal(in, "sdopkod"))
        sdopkod->scan([&](const DbfRecord& r) {
          if (!r.deleted())
            ctx.sdopkod.push_back(
                {fieldText(r, "dopkod").trimmed(), fieldText(r, "rasdd").trimmed(), rtrim(fieldText(r, "dkd"))});
          return true;
        });
      ctx.workFolder = QFileInfo(in.opinfReal).absolutePath();
      ctx.choose = in.choose;
      Built b = revenueRows(lines, corrs, s, ctx);
      if (tsp2n) addRevenueCodes(*tsp2n, b.newCodes);
      rows = std::move(b.rows);
      res.counted = b.counted;
    } else if (in.kind == u("Р")) {
      // The build shows its progress and may be cancelled until the first write.
      const int n = static_cast<int>(lines.size());
      std::unique_ptr<ui::Progress> window = ui::interaction().progress(u(kBuildTitle), u(kBuildText), n, true);
      ExpenseContext ctx;
      // Capped at the number of lines, since the expense build may count some of them twice.
      ctx.progress = [&](int done) { return window->step(std::min(done, n)); };
      ctx.consolidated = in.consolidated;
      if (auto bsporg1 = openLocal(in, "bsporg1")) ctx.orgs = organisations(*bsporg1);
      if (auto tsp14 = openLocal(in, "tsp14"))
        tsp14->scan([&](const DbfRecord& r) {
          // A table without the field for totals has no way to mark one, so its codes are all
          // accepted.
          const int total = r.table()->fieldIndex(QStringLiteral("it_str"));
          if (!r.deleted() && (total < 0 || !r.get(total).logical())) ctx.kosgu.insert(fieldText(r, "st").trimmed());
          return true;
        });
      ExpenseBuilt b = expenseRows(lines, corrs, s, ctx);
      // The last step is also the last chance to cancel; after it the classifiers are written.
      if (b.cancelled || !window->step(n)) {
        res.cancelled = true;
        return res;
      }
      window->finish();
      if (!b.missingKinds.isEmpty()) res.messages << u(kMissingKinds) + b.missingKinds;
      if (b.withoutKosgu > 0) res.messages << u(kWithoutKosgu) + QString::number(b.withoutKosgu);
      if (variantOf(lines) == Variant::Account)
        if (auto bsporg1 = openLocal(in, "bsporg1")) addOrganisations(*bsporg1, lines, !in.addOnly);
      if (auto borgkod = openLocal(in, "borgkod")) {
        // Enters the bare expense codes before the sub-kinds are dealt with, so the steps below
        // find at least one entry for them.
        addExpenseCodes(*borgkod, b.rows, s.kolscst);
        // Kinds of funds the revenue classifier does not know give new sub-kinds, for review.
        QSet<QString> kinds;
        if (auto tsp2n = openLocal(in, "tsp2n"))
          for (const RevenueEntry& e : revenueEntries(*tsp2n))
            for (const QString& k : e.kim.split(QLatin1Char(','), Qt::SkipEmptyParts))
              kinds.insert(k.trimmed().remove(QLatin1Char('.')));
        // Decides which of three ways gives the transfer codes. Purpose codes come first, then
        // kinds of funds if the revenue classifier lists some, and otherwise the user's choice by
        // expense code.
        bool byKinds = false, purposes = false;
        for (const Row& r : b.rows) {
          byKinds = byKinds || numericNonZero(text(r, "_tipsr"));
          purposes = purposes || numericNonZero(text(r, "_kodc"));
        }
        const QString folder = QFileInfo(in.opinfReal).absolutePath();
        if (purposes) {
          // Purpose codes: the rows' sub-kinds into the classifier, transfer codes for its entries
          // without one, then the entry's codes; a row keeps its own purpose code when the entry has
          // none.
          addPurposeEntries(*borgkod, b.rows, s.kolscst);
          std::vector<RevenueEntry> entries;
          if (auto tsp2n = openLocal(in, "tsp2n")) entries = revenueEntries(*tsp2n);
          purposeTransferCodes(*borgkod, b.rows, entries, in.rkr, in.el, s.kolscst, folder, in.choose);
          transferCodesByEntry(b.rows, *borgkod, s.kolscst);
          for (Row& r : b.rows)
            if (text(r, "z_v") == u("Р") && text(r, "dopkod").trimmed().isEmpty())
              put(r, "dopkod", Value(text(r, "_kodc").trimmed()));
        } else if (byKinds && !kinds.isEmpty()) {
          // The review must end before the marks go, because they show the user which entries are
          // new. Without new entries or a handler neither call is made.
          if (addSubKinds(*borgkod, b.rows, kinds, s.kolscst) > 0 && in.review) {
            in.review(borgkod->path());
            clearNewMarks(*borgkod);
          }
          auto tsp16 = openLocal(in, "tsp16");
          // Must precede the transfer by kinds, which reads the classifier again and can then find
          // the copied entries.
          addSubKindCopies(*borgkod, tsp16.get(), b.rows, s.kolscst);
          std::vector<RevenueEntry> entries;
          if (auto tsp2n = openLocal(in, "tsp2n")) entries = revenueEntries(*tsp2n);
          transferCodesByKinds(b.rows, *borgkod, entries, s.kolscst);
        } else {
          transferCodesChosen(b.rows, *borgkod, s.kolscst, folder, in.choose);
        }
      }
      rows = std::move(b.rows);
      res.counted = static_cast<int>(rows.size());
    } else if (in.kind == u("И")) {
      rows = sourceRows(lines, s);
      res.counted = static_cast<int>(rows.size());
      auto tsp4 = DbfTable::open(in.tsp4Real, OpenMode::Shared);
      addCorrespondences(*tsp4, {{u(kSourceDebit), QStringLiteral("1"), u(kSourceCredit), QStringLiteral("1"), {}, {}}});
    } else if (in.kind == u("К")) {
      const std::vector<Corr> changed = assignmentAccounts(corrs);
      // Without a correspondence of kind "п" there are no accounts to book on: a notice is set and
      // no rows are built.
      if (changed.empty()) {
        res.notice = u(kNoAssignmentAccounts);
      } else {
        rows = assignmentRows(lines, changed.front(), s);
        res.counted = static_cast<int>(rows.size());
        // The register replaces the year's earlier one of the account, unless the user adds.
        if (!adding) {
          // Only described here for the caller; this function deletes nothing. The range runs from
          // the first to the last day of the statement's year.
          PendingDeletion p;
          p.marks = {u("К")};
          p.assignedTransfers = true;
          p.chet = p.statementChet = s.rchet;
          p.nbank = p.statementBank = s.rnbank;
          p.from = QDate(s.rdv.year(), 1, 1);
          p.to = QDate(s.rdv.year(), 12, 31);
          p.dv = s.rdv;
          res.pending = p;
        }
        auto tsp4 = DbfTable::open(in.tsp4Real, OpenMode::Shared);
        addCorrespondences(*tsp4, changed);
      }
    }
  }
  res.stored = static_cast<int>(keep.size());
  res.added = static_cast<int>(rows.size());
  // The working copy's layout: a register with periods gets a period column of 20 characters.
  std::vector<DbfField> fields = stored->fields();
  if (periods) {
    bool found = false;
    for (DbfField& f : fields)
      if (f.name.compare(QLatin1String("period_z"), Qt::CaseInsensitive) == 0) {
        f = DbfField::C(f.name, 20);
        found = true;
      }
    if (!found) fields.push_back(DbfField::C(QStringLiteral("period_z"), 20));
  }
  // The field of each name in the table written, and those of the two combined codes' parts
  // (looked up once per table).
  struct Layout {
    QHash<QString, int> index;
    RasdFields debit{}, credit{};
  };
  // Field positions belong to one table, so they are remembered by its path. Map nodes do not
  // move, which keeps the reference `l` valid.
  std::map<QString, Layout> layouts;
  auto record = [&](DbfTable& out, const Row& r) {
    auto [slot, fresh] = layouts.try_emplace(out.path());
    Layout& l = slot->second;
    if (fresh) {
      l.debit = rasdFields(out, QString());
      l.credit = rasdFields(out, QStringLiteral("1"));
    }
    DbfRecord o = out.blank();
    for (const auto& [name, v] : r) {
      auto it = l.index.find(name);
      if (it == l.index.end()) {
        // The two combined codes are computed below, and names with a leading underscore are
        // working values. Names the table does not have, such as "dkd2", get -1 as well and are
        // dropped.
        const bool skip = name == QLatin1String("rasd") || name == QLatin1String("rasd1") || name.startsWith(QLatin1Char('_'));
        it = l.index.insert(name, skip ? -1 : out.fieldIndex(name));
      }
      if (*it >= 0) o.set(*it, v);
    }
    // Must come after the loop, because both codes are put together from the parts just set in the
    // record.
    o.set(QStringLiteral("rasd"), Value(rasdOfRow(o, l.debit, s.kolscst, s.st)));
    o.set(QStringLiteral("rasd1"), Value(rasdOfRow(o, l.credit, s.kolscst, s.st)));
    return o;
  };
  auto recordsOf = [&](DbfTable& out, const std::vector<Row>& part) {
    std::vector<DbfRecord> recs;
    recs.reserve(part.size());
    for (const Row& r : part) recs.push_back(record(out, r));
    return recs;
  };
  // The built rows' records, made once for the codes' table and the working copy (one layout).
  std::vector<DbfRecord> built;
  // The debit-side codes of the built rows into their classifiers.
  if (!rows.empty()) {
    const QString codesReal = in.opinfReal.left(in.opinfReal.size() - 4) + QStringLiteral("_k.dbf");
    QFile::remove(codesReal);
    // Declared before the table `t`, so `t` is closed by the time the file is removed.
    struct Gone {
      QString p;
      ~Gone() { QFile::remove(p); }
    } gone{codesReal};
    auto t = DbfTable::create(codesReal, fields);
    built = recordsOf(*t, rows);
    t->append(built);
    // The caller may supply its own way of adding codes. The default opens the classifier by name
    // and reports 0 added when it is not there.
    CodeAdder add = in.addCodes;
    if (!add)
      add = [&in](const QString& klpole, const QString& klgrou, const QString& classifier, const QString& source) {
        auto c = openLocal(in, classifier.toLatin1().constData());
        return c ? zapKl(*c, klpole, klgrou, source) : 0;
      };
    syncCodes(*t, QFileInfo(in.opinfReal).absolutePath(), add);
  }
  // Stored rows come first and the new ones after them. The records in `built` were made for a
  // table with the same `fields`, so their positions fit this one too.
  res.setAside = buildWorkingCopy(in.opinfReal, fields, false, s.year, [&](DbfTable& out) {
    std::vector<DbfRecord> recs = recordsOf(out, keep);
    recs.insert(recs.end(), built.begin(), built.end());
    out.append(recs);
  });
  return res;
}

}  // namespace orve::statement::treasury
