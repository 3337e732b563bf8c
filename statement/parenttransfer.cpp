// The transfer of receipts and disposals from the parent database.
#include "statement/parenttransfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <map>
#include <memory>

#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/query/query.h"
#include "platform/ui/interaction.h"
#include "refdata/widths.h"
#include "shell/state.h"
#include "statement/editor.h"
#include "statement/incomecode.h"
#include "statement/opening.h"
#include "statement/parentsync.h"
#include "statement/posting.h"
#include "statement/revkosgu.h"
#include "statement/settings.h"
#include "statement/workcopy.h"

namespace orve::statement::transfer {

namespace {

// Decodes as Latin-1, so it suits plain ASCII literals such as field names and codes; Cyrillic
// text in this code goes through QStringLiteral or QString::fromUtf8 instead.
QString L(const char* s) { return QString::fromLatin1(s); }
// Positions `from` to `to` of `s`, counted from 1.
QString at(const QString& s, int from, int to) { return s.mid(from - 1, to - from + 1); }
// Blanks alone count as empty, which matters because character fields of a DBF table are padded
// with blanks.
bool filled(const QString& s) { return !s.trimmed().isEmpty(); }

// The fields of a work row by name.
struct Row {
  // The record belongs to the table that made it (fillCopy asks it for its table), so that table
  // has to stay open for as long as the row is used.
  DbfRecord r;
  QString operator[](const char* f) const { return fieldText(r, f); }
  void set(const char* f, const QString& v) { r.set(L(f), Value(v)); }
  void clear(std::initializer_list<const char*> fs) {
    for (const char* f : fs) set(f, QString());
  }
  // Each pair names the target first and the source second. The pairs are applied from left to
  // right on the live row, so a later pair reads what an earlier one has just written.
  void copy(std::initializer_list<std::pair<const char*, const char*>> to_from) {
    for (const auto& [to, from] : to_from) set(to, (*this)[from]);
  }
};

// The expense code of a side, without and with the suffix.
const std::initializer_list<const char*> kDebitExpense{"rk", "rasdr", "cst", "cstv", "pvid", "st"};
const std::initializer_list<const char*> kCreditExpense{"rk1", "rasdr1", "cst1", "cstv1", "pvid1", "st1"};

// Moves the parts of the code only. The composed `rasd` is not touched here; compose has to run
// afterwards to bring it into line with the new parts.
void expenseFromCredit(Row& w) { w.copy({{"rk", "rk1"}, {"rasdr", "rasdr1"}, {"cst", "cst1"}, {"cstv", "cstv1"}, {"pvid", "pvid1"}, {"st", "st1"}}); }
void expenseFromDebit(Row& w) { w.copy({{"rk1", "rk"}, {"rasdr1", "rasdr"}, {"cst1", "cst"}, {"cstv1", "cstv"}, {"pvid1", "pvid"}, {"st1", "st"}}); }
// This also blanks `pvid`, from which the kind of funds is derived, so a caller that still needs
// `kim` must work it out before clearing. The same holds for `pvid1` and `kim1` on the credit
// side.
void clearDebitExpense(Row& w) { w.clear(kDebitExpense); }
void clearCreditExpense(Row& w) { w.clear(kCreditExpense); }
void clearDebitRevenue(Row& w) { w.clear({"rasdd", "dkd", "kim"}); }
void clearCreditRevenue(Row& w) { w.clear({"rasdd1", "dkd1", "kim1"}); }

// The separator keeps the field boundaries apart: without it "12" + "3" and "1" + "23" would give
// the same key. Trailing blanks are dropped so that fields of different widths still match.
QString pairKey(const QString& nd, const QString& prd, const QString& nk, const QString& prk) {
  return rtrim(nd) + QChar(0x1f) + rtrim(prd) + QChar(0x1f) + rtrim(nk) + QChar(0x1f) + rtrim(prk);
}
QString pairOf(const Row& w) { return pairKey(w["nd"], w["prd"], w["nk"], w["prk"]); }

// The correspondences of a `tsp4` by pair: the first in tag order (record order among equal
// keys), live rows before rows marked deleted; with `OnePair` only rows with `nd1` or `nk1`
// (`BothPair`: with both) filled take part.
enum class Need { Any, OnePair, BothPair };
// emplace ignores a key that is already present, so the order of the rows decides which one wins.
// The stable partition keeps record order within the live and the deleted rows, and a deleted row
// serves only where no live row taking part has the pair. A null table gives an empty map.
std::map<QString, DbfRecord> correspondences(DbfTable* tsp4, Need need) {
  std::map<QString, DbfRecord> out;
  if (tsp4 == nullptr) return out;
  std::vector<DbfRecord> rows = rowsOf(*tsp4);
  std::stable_partition(rows.begin(), rows.end(), [](const DbfRecord& r) { return !r.deleted(); });
  for (const DbfRecord& r : rows) {
    const bool d1 = filled(fieldText(r, "nd1")), k1 = filled(fieldText(r, "nk1"));
    if (need == Need::OnePair && !d1 && !k1) continue;
    if (need == Need::BothPair && !(d1 && k1)) continue;
    out.emplace(pairKey(fieldText(r, "nd"), fieldText(r, "prd"), fieldText(r, "nk"), fieldText(r, "prk")), r);
  }
  return out;
}

// Compares positions 2 to 6 only, so the first character of the account plays no part: "120551000"
// is looked up as "20551".
bool inJ404(const QString& account, const QStringList& j404) { return j404.contains(at(account, 2, 6)); }

// A source code is complete from 18 characters without surrounding blanks.
bool complete(const QString& ist) { return ist.trimmed().size() >= 18; }

// The rows of `td01` of the account and the period, through the query engine, under a progress
// window that may cancel the reading ("Запрос прерван пользователем.").
std::vector<Row> selectRows(DbfTable& work, DbfTable& td01, const Settings& s, const QString& what) {
  query::Database db;
  db.attachTable(L("t"), td01);
  std::unique_ptr<ui::Progress> progress =
      ui::interaction().progress(QStringLiteral("Перенос поступлений и выбытий"), what, 0, true);
  // The callback answers false once the step is refused or the window is cancelled, which is how a
  // cancellation reaches the query engine.
  int steps = 0;
  db.setProgress([&] { return progress->step(++steps) && !progress->cancelled(); });
  // By month, the range runs from the first to the last day of the month of `rdv`: 15 February
  // 2024 gives 1 February, then one month on is 1 March and one day back is 29 February. Otherwise
  // both ends are `rdv` itself.
  const QDate from = s.month ? QDate(s.rdv.year(), s.rdv.month(), 1) : s.rdv;
  const QDate to = s.month ? from.addMonths(1).addDays(-1) : s.rdv;
  const query::Cursor c = db.select(
      L("SELECT * FROM t WHERE dv BETWEEN :d1 AND :d2 AND chet = :chet AND nbank = :nbank ORDER BY rowid"),
      query::Params().set(L("d1"), Value(from)).set(L("d2"), Value(to)).set(L("chet"), Value(s.chet)).set(L("nbank"), Value(s.nbank)));
  // Matches result columns to work fields by name, since the two tables need not have the same
  // structure. A column the work table lacks maps to -1 and is passed over.
  std::vector<int> map;
  for (const query::Column& col : c.columns) map.push_back(work.fieldIndex(col.name));
  std::vector<Row> out;
  out.reserve(c.rows.size());
  for (const auto& values : c.rows) {
    Row w{work.blank()};
    for (size_t i = 0; i < values.size(); ++i) {
      const int f = map[i];
      // A null value leaves the field as blank() made it.
      if (f < 0 || values[i].isNull()) continue;
      const char type = work.field(f).type;
      if (type == 'D') w.r.set(f, Value(query::toDate(values[i])));
      else if (type == 'N') w.r.set(f, Value(values[i].number()));
      else w.r.set(f, Value(values[i].text()));
    }
    out.push_back(std::move(w));
  }
  progress->finish();
  return out;
}

// Rebuilds both composed expense codes from their parts. Call it again after changing the parts,
// or `rasd` and `rasd1` keep describing the old ones.
void compose(Row& w, const Settings& s) {
  w.set("rasd", rasdOfRow(w.r, QString(), s.kolscst, s.st));
  w.set("rasd1", rasdOfRow(w.r, L("1"), s.kolscst, s.st));
}

std::vector<DbfRecord> records(const std::vector<Row>& rows) {
  std::vector<DbfRecord> v;
  v.reserve(rows.size());
  for (const Row& w : rows) v.push_back(w.r);
  return v;
}
// Pairs rows and records by position, so whatever worked on the vector in between must have kept
// its order and length.
void takeBack(std::vector<Row>& rows, const std::vector<DbfRecord>& v) {
  for (size_t i = 0; i < rows.size() && i < v.size(); ++i) rows[i].r = v[i];
}

// The working copy written whole: `kept` then `added`, by field name.
void fillCopy(DbfTable& out, const std::vector<Row>& kept, const std::vector<Row>& added) {
  std::vector<DbfRecord> batch;
  std::vector<int> map;
  const DbfTable* from = nullptr;
  for (const std::vector<Row>* part : {&kept, &added})
    for (const Row& w : *part) {
      // Rows marked deleted are not carried into the copy.
      if (w.r.deleted()) continue;
      // The field map is rebuilt only when the source table changes, so a run of rows from one
      // table pays for the name lookup once. Target fields the source lacks stay at -1 and
      // therefore blank; source fields the target lacks are dropped.
      if (w.r.table() != from) {
        from = w.r.table();
        map.assign(static_cast<size_t>(out.fieldCount()), -1);
        for (int i = 0; i < out.fieldCount(); ++i) map[static_cast<size_t>(i)] = from->fieldIndex(out.field(i).name);
      }
      DbfRecord o = out.blank();
      for (int i = 0; i < out.fieldCount(); ++i)
        if (map[static_cast<size_t>(i)] >= 0) o.set(i, w.r.get(map[static_cast<size_t>(i)]));
      batch.push_back(o);
    }
  if (!batch.empty()) out.append(batch);
}

// ---- The steps over the transferred rows ----

// The mapping of the selected rows through their second-entry pairs.
void mapRows(std::vector<Row>& rows, bool dropKept, const Settings& s, const QStringList& j404) {
  std::vector<Row> out;
  // An entry is `nd`, `prd`, `nk` and `prk` run together without separators, and it is compared
  // untrimmed, so blanks inside an entry count.
  const QSet<QString> transfers = [&] {
    QSet<QString> t;
    for (const QString& e : s.mbtNdnk.split(u',', Qt::SkipEmptyParts)) t.insert(e);
    return t;
  }();
  for (Row& w : rows) {
    // Applies when the statement's own 21002/21004 rows are to stay: run adds those of an earlier
    // transfer back at the end, and taking the parent's as well would double them.
    if (dropKept && at(w["nd1"], 2, 6) == L("21002") && at(w["nk1"], 2, 6) == L("21004")) continue;
    if (transfers.contains(w["nd"] + w["prd"] + w["nk"] + w["prk"])) {
      // For a listed pair the transfer codes become the revenue codes of the two sides. The kinds
      // of funds must be derived before the expense codes are cleared, because clearing removes
      // `pvid` and `pvid1`. The transfer codes go last, once they have been copied.
      w.copy({{"rasdd", "rasddr"}, {"dkd", "dkdr"}, {"rasdd1", "rasddr1"}, {"dkd1", "dkdr1"}});
      w.set("kim", incomecode::kindOfFunds(w["pvid"]));
      w.set("kim1", incomecode::kindOfFunds(w["pvid1"]));
      clearDebitExpense(w);
      clearCreditExpense(w);
      w.clear({"rasd", "rasd1", "rasddr", "dkdr", "rasddr1", "dkdr1"});
    }
    // Drops a row that has no revenue code to go with its second entry. With a list of pairs
    // configured, `rasdd` is tested, since the block above has moved `rasddr` there for listed
    // pairs and blanked it; without a list, `rasddr` itself is tested.
    if (w["prd"].trimmed() == L("2") && w["prk"].trimmed() == L("3") &&
        (at(w["nd1"], 2, 5) == L("2055") || inJ404(w["nd1"], j404)) && at(w["nk1"], 2, 6) == L("40110") &&
        !filled(s.mbtNdnk.trimmed().isEmpty() ? w["rasddr"] : w["rasdd"]))
      continue;
    if (!filled(w["rasdd"]) && w["prk"].trimmed() == L("1") && filled(w["rasdd1"]))
      w.copy({{"rasdd", "rasdd1"}, {"dkd", "dkd1"}, {"kim", "kim1"}});
    // From here on the row stands on its second-entry accounts, while `prd` and `prk` are still
    // those of the parent's first pair until codeKinds settles them.
    w.copy({{"nd", "nd1"}, {"nk", "nk1"}});
    // This mark is how a later run recognises the rows of an earlier transfer and leaves them out
    // of the statement's own rows.
    w.set("z_v", L("1"));
    // A source code given by the parent's correspondence takes precedence over the one the row
    // carried; a blank one changes nothing.
    if (filled(w["istd"])) w.set("ist", w["istd"]);
    if (filled(w["istk"])) w.set("ist1", w["istk"]);
    out.push_back(std::move(w));
  }
  rows = std::move(out);
}

// The code kinds of the current chart (from 2016) or of the current correspondences.
void codeKinds(std::vector<Row>& rows, const Settings& s, DbfTable* pbch, DbfTable* tsp4) {
  // From 2016 each account is looked up on its own in the chart; before that the two accounts are
  // looked up together in `tsp4`. With no chart at hand the maps stay empty and the rows keep the
  // kinds they came with.
  if (s.year >= 2016) {
    std::vector<DbfRecord> chart = pbch ? rowsOf(*pbch) : std::vector<DbfRecord>{};
    std::stable_sort(chart.begin(), chart.end(), [](const DbfRecord& a, const DbfRecord& b) {
      const int c = compareText(fieldText(a, "bch"), fieldText(b, "bch"));
      return c != 0 ? c < 0 : compareText(fieldText(a, "rasdel"), fieldText(b, "rasdel")) < 0;
    });
    // Sorting by account and section first makes this the section of the lowest row. Accounts that
    // differ only in position 1 or after position 9 share an entry.
    std::map<QString, QString> first;       // bch[2-9] -> section of its first row
    std::map<QString, QSet<QString>> kinds;  // bch[2-9] -> its non-blank sections
    for (const DbfRecord& r : chart) {
      const QString b = at(fieldText(r, "bch"), 2, 9), k = fieldText(r, "rasdel");
      first.emplace(b, k);
      if (filled(k)) kinds[b].insert(k.trimmed());
    }
    // True when the account's non-blank sections are exactly {1}. An account with sections 1 and 3
    // fails the test, so its source code survives.
    auto incomeOnly = [&](const QString& account) {
      auto it = kinds.find(at(account, 2, 9));
      return it != kinds.end() && it->second == QSet<QString>{L("1")};
    };
    for (Row& w : rows) {
      // An account the chart does not know keeps the kind it already has; a known one takes the
      // chart's section even when that is blank.
      if (auto it = first.find(at(w["nd"], 2, 9)); it != first.end()) w.set("prd", it->second);
      if (auto it = first.find(at(w["nk"], 2, 9)); it != first.end()) w.set("prk", it->second);
      if (w["prd"].trimmed() == L("1") && incomeOnly(w["nd"])) w.set("ist", QString());
      if (w["prk"].trimmed() == L("1") && incomeOnly(w["nk"])) w.set("ist1", QString());
    }
    for (Row& w : rows)
      if (w["prk"].trimmed() == L("2") && filled(w["ist1"]) && at(w["ist1"], 18, 20) != L("810") && !filled(w["rasdr1"])) {
        // A credit side of kind 2 should carry an expense code, yet this row has a source code and
        // no `rasdr1`. The source code gives way to the debit side's expense code, unless
        // positions 18 to 20 read 810.
        w.set("ist1", QString());
        w.copy({{"rk1", "rk"}, {"rasdr1", "rasdr"}, {"cst1", "cst"}, {"cstv1", "cstv"}, {"st1", "st"}, {"rasd1", "rasd"}});
      }
    for (Row& w : rows)
      if (w["prd"].trimmed() == L("2") && filled(w["ist"]) && at(w["ist"], 18, 20) != L("810") && !filled(w["rasdr"])) {
        // The mirror case for the debit side. It runs after the credit pass over all rows, so it
        // sees the expense codes that pass has copied.
        w.set("ist", QString());
        w.copy({{"rk", "rk1"}, {"rasdr", "rasdr1"}, {"cst", "cst1"}, {"cstv", "cstv1"}, {"st", "st1"}, {"rasd", "rasd1"}});
      }
    return;
  }
  // The key leaves out the kinds because they are what is being looked up. Where one account pair
  // occurs with several kinds, the sort makes the lowest `prd`, then the lowest `prk`, win.
  std::map<QString, DbfRecord> byPair;  // nd + nk -> the first row in tag order
  if (tsp4 != nullptr) {
    std::vector<DbfRecord> all = rowsOf(*tsp4);
    std::stable_sort(all.begin(), all.end(), [](const DbfRecord& a, const DbfRecord& b) {
      for (const char* f : {"nd", "prd", "nk", "prk"}) {
        const int c = compareText(fieldText(a, f), fieldText(b, f));
        if (c != 0) return c < 0;
      }
      return false;
    });
    for (const DbfRecord& r : all) byPair.emplace(rtrim(fieldText(r, "nd")) + QChar(0x1f) + rtrim(fieldText(r, "nk")), r);
  }
  for (Row& w : rows) {
    auto it = byPair.find(rtrim(w["nd"]) + QChar(0x1f) + rtrim(w["nk"]));
    // Unlike the chart branch, a pair that is not found blanks both kinds.
    w.set("prd", it == byPair.end() ? QString() : fieldText(it->second, "prd"));
    w.set("prk", it == byPair.end() ? QString() : fieldText(it->second, "prk"));
  }
}

// The second and third entries on the current correspondences' pairs.
void secondEntries(std::vector<Row>& rows, DbfTable* tsp4, const QStringList& j404) {
  const std::map<QString, DbfRecord> any = correspondences(tsp4, Need::Any);
  // A separate map rather than a test on `any`: when the first row of a pair lacks one of the
  // accounts, a later row of the same pair with both can still supply the third entry.
  const std::map<QString, DbfRecord> both = correspondences(tsp4, Need::BothPair);
  // Reads `nd1` and `nk1`, so it gives an answer only after those have been set from the
  // correspondence. It stops holding once the kinds are changed to 1, so test it before changing
  // them.
  auto deferred = [&](const Row& w) {
    return inJ404(w["nd1"], j404) && w["nk1"].contains(L("40110")) && w["prd"].trimmed() == L("2") &&
           w["prk"].trimmed() == L("2");
  };
  for (Row& w : rows) {
    auto it = any.find(pairOf(w));
    w.set("nd1", it == any.end() ? QString() : fieldText(it->second, "nd1"));
    w.set("nk1", it == any.end() ? QString() : fieldText(it->second, "nk1"));
    // Such an entry takes its revenue codes from `rasddr`; with that blank there is nothing to
    // build it from, and blanking the accounts suppresses it.
    if (deferred(w) && !filled(w["rasddr"])) w.clear({"nd1", "nk1"});
  }
  // New entries are gathered apart because appending to `rows` while looping over it would
  // invalidate the loop's iterators.
  std::vector<Row> second, third;
  for (const Row& w : rows) {
    if (!filled(w["nd1"]) || !filled(w["nk1"])) continue;
    Row e = w;
    e.copy({{"nd", "nd1"}, {"nk", "nk1"}});
    if (deferred(e)) {
      e.set("prd", L("1"));
      e.set("prk", L("1"));
      e.copy({{"rasdd", "rasddr"}, {"rasdd1", "rasddr"}, {"dkd", "dkdr"}, {"dkd1", "dkdr"}});
      // Must precede the clearing below, which blanks `pvid` and `pvid1`.
      e.set("kim", incomecode::kindOfFunds(e["pvid"]));
      e.set("kim1", incomecode::kindOfFunds(e["pvid1"]));
      e.clear({"rasdr", "cst", "cstv", "pvid", "st", "rasdr1", "cst1", "cstv1", "pvid1", "st1"});
    }
    second.push_back(e);
  }
  // The lookup uses the accounts and kinds of the second entry as built, so a deferred one is
  // sought under the kinds 1,1. Its second-entry accounts become the accounts of the third.
  for (const Row& e : second)
    if (auto it = both.find(pairOf(e)); it != both.end()) {
      Row t = e;
      t.set("nd", fieldText(it->second, "nd1"));
      t.set("nk", fieldText(it->second, "nk1"));
      third.push_back(t);
    }
  // The third entries go in ahead of the second ones, giving the order first, third, second.
  for (Row& t : third) rows.push_back(std::move(t));
  for (Row& e : second) rows.push_back(std::move(e));
}

// The rules of the sides by the kinds of the row's correspondence.
void sideRules(std::vector<Row>& rows, DbfTable* tsp4, const Settings& s) {
  const std::map<QString, DbfRecord> corr = correspondences(tsp4, Need::Any);
  // The pointers lead into `corr`, which is not changed afterwards. They are taken once, so the
  // rules and the overrides below use the correspondence the row had on entry.
  std::vector<const DbfRecord*> of;
  for (const Row& w : rows) {
    auto it = corr.find(pairOf(w));
    of.push_back(it == corr.end() ? nullptr : &it->second);
  }
  auto kinds = [&](size_t i) {
    // A row without a correspondence yields two blanks, a text no rule has, so no rule touches it.
    return of[i] == nullptr ? QString(L("  ")) : fieldText(*of[i], "prd").trimmed() + u',' + fieldText(*of[i], "prk").trimmed();
  };
  struct Rule {
    const char* kinds;
    const char* when;
    void (*apply)(Row&);
  };
  // The order decides precedence, since a rule sees what the earlier ones wrote. For "2,2" with
  // both expense codes filled, the first rule copies the credit code to the debit side; the second
  // then copies the same code back and clears the credit revenue and source codes. The credit code
  // wins. For "1,1" the credit revenue code likewise beats the debit one, and a filled `rasddr`
  // overrides both.
  static const Rule table[] = {
      {"2,2", "rasdr1", [](Row& w) { expenseFromCredit(w); clearDebitRevenue(w); w.set("ist", QString()); }},
      {"2,2", "rasdr", [](Row& w) { expenseFromDebit(w); clearCreditRevenue(w); w.set("ist1", QString()); }},
      {"3,3", "ist1", [](Row& w) { clearDebitExpense(w); clearDebitRevenue(w); w.copy({{"ist", "ist1"}}); }},
      {"3,3", "ist", [](Row& w) { clearCreditExpense(w); clearCreditRevenue(w); w.copy({{"ist1", "ist"}}); }},
      {"1,1", "rasdd1", [](Row& w) { clearDebitExpense(w); w.set("ist", QString()); w.copy({{"rasdd", "rasdd1"}, {"dkd", "dkd1"}, {"kim", "kim1"}}); }},
      {"1,1", "rasdd", [](Row& w) { clearCreditExpense(w); w.set("ist1", QString()); w.copy({{"rasdd1", "rasdd"}, {"dkd1", "dkd"}, {"kim1", "kim"}}); }},
      {"1,1", "rasddr", [](Row& w) {
         // Read ahead of clearCreditExpense, which blanks `pvid1`.
         const QString kim1 = incomecode::kindOfFunds(w["pvid1"]);
         w.copy({{"rasdd", "rasddr"}, {"dkd", "dkdr"}});
         w.set("kim", incomecode::kindOfFunds(w["pvid"]));
         clearCreditExpense(w);
         w.set("ist1", QString());
         w.copy({{"rasdd1", "rasddr"}, {"dkd1", "dkdr"}});
         w.set("kim1", kim1);
       }},
      {"3,2", "rasdr", [](Row& w) { expenseFromDebit(w); clearDebitExpense(w); w.set("ist", QString()); clearCreditRevenue(w); w.set("ist1", QString()); }},
      {"2,3", "rasdr1", [](Row& w) { expenseFromCredit(w); w.set("ist", QString()); clearCreditExpense(w); clearCreditRevenue(w); w.set("ist1", QString()); }},
      {"3,1", "rasdd", [](Row& w) { clearDebitExpense(w); w.set("ist", QString()); clearCreditExpense(w); w.set("ist1", QString()); w.copy({{"rasdd1", "rasdd"}, {"dkd1", "dkd"}, {"kim1", "kim"}}); }},
      {"1,3", "rasdd1", [](Row& w) { clearDebitExpense(w); w.set("ist", QString()); w.copy({{"rasdd", "rasdd1"}, {"dkd", "dkd1"}, {"kim", "kim1"}}); clearCreditExpense(w); w.set("ist1", QString()); }},
  };
  for (const Rule& rule : table)
    for (size_t i = 0; i < rows.size(); ++i)
      if (kinds(i) == L(rule.kinds) && filled(rows[i][rule.when])) rule.apply(rows[i]);
  for (size_t i = 0; i < rows.size(); ++i) {
    Row& w = rows[i];
    // The rules move the parts of the codes only, so the composed codes are rebuilt here.
    compose(w, s);
    if (!complete(w["ist"])) w.set("ist", QString());
    if (!complete(w["ist1"])) w.set("ist1", QString());
    // Comes after the length check, so a code fixed by the correspondence stands whatever its
    // length and replaces the row's own.
    if (of[i] != nullptr && filled(fieldText(*of[i], "istd"))) w.set("ist", fieldText(*of[i], "istd"));
    if (of[i] != nullptr && filled(fieldText(*of[i], "istk"))) w.set("ist1", fieldText(*of[i], "istk"));
    // A side that ends with a source code is of kind 3: kinds 2,1 with only `ist1` filled become
    // 2,3. This has to follow the checks and overrides above, which settle whether the code is
    // there.
    if (filled(w["ist"])) w.set("prd", L("3"));
    if (filled(w["ist1"])) w.set("prk", L("3"));
  }
}

// Budget 1032: the counterparties of the accounts that `ved00` keeps under "-", and the row "-"
// of `bsporg1`. False when `bsporg1` is held by another workstation.
bool dashAccounts(std::vector<Row>& rows, const Settings& s) {
  QSet<QString> accounts;
  // Without the file the set stays empty, and then no question is asked either.
  if (QFileInfo(s.ved00Real).isFile()) {
    auto ved00 = DbfTable::open(s.ved00Real, OpenMode::ReadOnly);
    ved00->scan([&](const DbfRecord& r) {
      if (!r.deleted() && fieldText(r, "nrs").trimmed() == L("-"))
        accounts.insert(at(fieldText(r, "ndnk").remove(u' '), 2, 6));
      return true;
    });
  }
  if (!accounts.isEmpty() && ui::interaction().confirm(QString::fromUtf8(kDashQuestion), QString(), false))
    for (Row& w : rows)
      if (accounts.contains(at(w["nd"], 2, 6)) || accounts.contains(at(w["nk"], 2, 6))) {
        w.set("nrs", L("-"));
        w.set("nomb", QString());
      }
  // Runs whatever the answer to the question was. A missing `bsporg1` counts as done; only a table
  // held elsewhere gives false.
  return unlessBusy([] {
    CurrentTables current;
    DbfTable* org = current.table(L("bsporg1"));
    if (org == nullptr) return true;
    auto hasDash = [&] {
      for (const DbfRecord& r : rowsOf(*org))
        if (fieldText(r, "nrs").trimmed() == L("-")) return true;
      return false;
    };
    // Looking first without the lock spares the lock when the row exists. A row marked deleted
    // also counts, since rowsOf returns those too.
    if (hasDash()) return true;
    writeUnderFileLock(*org, [&] {
      // Checked again under the lock, because another workstation may have added the row between
      // the first look and the lock; otherwise "-" could appear twice.
      if (hasDash()) return;
      DbfRecord n = org->blank();
      n.set(L("nrs"), Value(L("-")));
      n.set(L("korg"), Value(L("-")));
      org->append(n);
    });
    return true;
  });
}

// The work table whose records carry the rows: the working copy's fields and the four of the
// parent's correspondence.
std::unique_ptr<DbfTable> workTable(const QString& path, int rasdWidth) {
  std::vector<DbfField> f = opinfFields(rasdWidth);
  for (const char* n : {"nd1", "nk1"}) f.push_back(DbfField::C(L(n), refdata::width::account));
  for (const char* n : {"istd", "istk"}) f.push_back(DbfField::C(L(n), refdata::width::ist));
  // Clears away a file left by a run that did not get to its own clean-up, so the table starts
  // new.
  QFile::remove(path);
  return DbfTable::create(path, f);
}

}  // namespace

QString missingFile(const QString& file) { return QStringLiteral("В исходной базе нет файла ") + file + QLatin1Char('.'); }

QString period(const QDate& rdv, bool month) {
  if (month) return shell::monthName(QString::number(rdv.year()), QString::number(rdv.month())) + QStringLiteral(" месяц");
  return rdv.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" дату");
}

QString earlierQuestion(const QString& chet, const QString& nbank, const QDate& rdv, bool month) {
  return QStringLiteral("Есть оперативная информация по бюджетному счёту   ") + chet + QLatin1Char(' ') + nbank +
         QStringLiteral(" за ") + period(rdv, month) + QStringLiteral(". Перезаписать?");
}

QString nothingQuestion(const QString& chet, const QString& nbank, const QDate& rdv, bool month) {
  return QStringLiteral("В исходной базе нет данных по бюджетному счёту   ") + chet + QLatin1Char(' ') + nbank +
         QStringLiteral(" за ") + period(rdv, month) +
         QStringLiteral(" дату.Данные из базы ГРБС будут удалены после записи выписки. Удалить данные из базы ГРБС ?");
}

Settings fromState() {
  Settings s;
  s.rdv = shell::rdv.get();
  s.chet = shell::rchet.get();
  s.nbank = rnbank.get();
  s.month = zoppv.get() == 1;
  s.secondEntries = zappr.get() == 1;
  s.rkr = shell::vvvrkr.get();
  s.mf = shell::vvvmf.get();
  s.krn = shell::vvvkrn.get();
  // Text that is not a number gives 0, which the checks below treat as a year before 2016.
  s.year = shell::grgod.get().trimmed().toInt();
  s.mbtNdnk = mbt_ndnk.get();
  s.pNrs = shell::p_nrs.get();
  // A stored width above zero is used as it is. Otherwise the year decides: 2016 gives 10, 2015
  // gives 7.
  s.kolscst = shell::kolscst.get() > 0 ? shell::kolscst.get() : (s.year >= 2016 ? 10 : 7);
  s.st = st_.get() > 0 ? st_.get() : 3;
  s.nineChar = ch26.get() == 2;
  // A blank parent path falls back to the database's own folder, so the transfer then reads from
  // that database.
  const QString stored = shell::puth01.get().trimmed().isEmpty() ? shell::puth.get() : shell::puth01.get();
  s.parentReal = paths::resolve(stored);
  s.td01Real = databaseTable(QStringLiteral("td01"));
  s.ved00Real = paths::resolveIn(paths::resolve(shell::puth.get()), QStringLiteral("ispol/ved00.dbf"));
  s.opinfReal = workingCopyPath();
  return s;
}

bool administratorPasses(const DbfRecord& r, const QString& rkr, const QString& mf) {
  // With both codes blank there is no filter and every row passes. Otherwise one match is enough:
  // with `rkr` "048" and `mf` blank, a row whose `rasdd` starts with "048" passes. A blank code on
  // the row cannot match, as a blank `a` or `b` is not compared.
  const QString a = rkr.trimmed(), b = mf.trimmed();
  if (a.isEmpty() && b.isEmpty()) return true;
  const QString codes[] = {fieldText(r, "rasdd1").left(3), fieldText(r, "rasdd").left(3), fieldText(r, "ist1").left(3),
                           fieldText(r, "ist").left(3),    fieldText(r, "rk"),            fieldText(r, "rk1")};
  for (const QString& c : codes) {
    const QString t = c.trimmed();
    if ((!a.isEmpty() && t == a) || (!b.isEmpty() && t == b)) return true;
  }
  return false;
}

// Synchronises the classifiers, selects and reshapes the parent's rows, and only then rewrites the
// working copy. The parent's classifier rows are collected before second entries are made but
// written last, after the copy. A step that stops the transfer returns with the outcome Result was
// constructed with; what earlier steps wrote to the classifiers stays.
Result run(const Settings& s) {
  Result res;
  ui::Interaction& talk = ui::interaction();
  const QString title = QString::fromUtf8(kTitle);
  const QString parentTd01 = paths::resolveIn(s.parentReal, QStringLiteral("td01.dbf"));
  const QString parentTsp4 = paths::resolveIn(s.parentReal, QStringLiteral("tsp4.dbf"));
  // Both files are checked before anything is changed, so a wrong parent folder leaves the
  // database as it was.
  for (const QString& f : {parentTd01, parentTsp4})
    if (!QFileInfo(f).isFile()) {
      talk.message(missingFile(QFileInfo(f).fileName().toLower()), title);
      return res;
    }

  // The classifiers before anything else.
  if (!syncBeforeTransfer()) return res;
  // Read after the synchronisation, which may itself add revenue codes and fill in their KOSGU.
  KosguCodes kosgu = currentKosguCodes();
  const QStringList j404list = j404(s.year);

  const QString workPath = QFileInfo(s.opinfReal).dir().filePath(QStringLiteral("qperpv.dbf"));
  std::unique_ptr<DbfTable> work = workTable(workPath, rasdWidth(s.kolscst, s.st));
  // Closes the table before removing its file, since an open file cannot be deleted on Windows. It
  // is declared after `work` and before the row vectors, so on every return the rows go first,
  // then the file, then the emptied pointer.
  struct Erase {
    std::unique_ptr<DbfTable>& t;
    QString path;
    ~Erase() {
      t.reset();
      QFile::remove(path);
    }
  } erase{work, workPath};

  // The statement as it stands.
  std::vector<Row> loaded;
  {
    auto td01 = DbfTable::open(s.td01Real, OpenMode::Shared);
    loaded = selectRows(*work, *td01, s, QStringLiteral("Проводки выписки"));
  }
  for (Row& w : loaded) compose(w, s);
  // Tests `nd` and `nk`, not `nd1` and `nk1` as mapRows does: these rows are already in the
  // statement, on their final accounts.
  auto keptPair = [](const Row& w) { return at(w["nd"], 2, 6) == L("21002") && at(w["nk"], 2, 6) == L("21004"); };
  bool earlier = false, anyKept = false;
  for (const Row& w : loaded) {
    earlier = earlier || w["z_v"].trimmed() == L("1");
    anyKept = anyKept || keptPair(w);
  }
  // An earlier transfer.
  if (earlier && !talk.confirm(earlierQuestion(s.chet, s.nbank, s.rdv, s.month), title, true)) {
    res.outcome = Outcome::Declined;
    return res;
  }
  // The working copy without the rows of an earlier transfer.
  std::vector<Row> own;
  for (const Row& w : loaded)
    if (w["z_v"].trimmed() != L("1")) own.push_back(w);
  const std::vector<DbfField> copyFields = opinfFields(rasdWidth(s.kolscst, s.st));
  // Written before the parent is read, so a transfer that stops before the final rewrite leaves a
  // copy holding just the statement's own rows.
  res.setAside = buildWorkingCopy(s.opinfReal, copyFields, s.nineChar, s.year,
                                  [&](DbfTable& out) { fillCopy(out, own, {}); });
  // The kept 121002-121004 rows.
  const bool dropKept = anyKept && !talk.confirm(QString::fromUtf8(kKeptQuestion), title, false);

  // The selection.
  std::vector<Row> rows;
  {
    auto td01 = DbfTable::open(parentTd01, OpenMode::ReadOnly);
    auto tsp4 = DbfTable::open(parentTsp4, OpenMode::ReadOnly);
    // A parent row is taken only when its pair has a second-entry account on at least one side;
    // rows of other pairs are skipped below.
    const std::map<QString, DbfRecord> pairs = correspondences(tsp4.get(), Need::OnePair);
    QSet<QString> closed, transfers;
    for (const QString& e : s.pNrs.split(u'*', Qt::SkipEmptyParts)) closed.insert(e);
    for (const QString& e : s.mbtNdnk.split(u',', Qt::SkipEmptyParts)) transfers.insert(e);
    for (Row& w : selectRows(*work, *td01, s, QStringLiteral("Проводки исходной базы"))) {
      auto it = pairs.find(pairOf(w));
      if (it == pairs.end()) continue;
      if (!administratorPasses(w.r, s.rkr, s.mf)) continue;
      // The key is `nrs` directly followed by `nomb`, and entries of `pNrs` are separated by "*".
      if (closed.contains(w["nrs"] + w["nomb"])) continue;
      // mapRows would take the revenue codes of such a row from these two fields, so with both
      // blank there would be nothing to transfer.
      if (transfers.contains(w["nd"] + w["prd"] + w["nk"] + w["prk"]) && !filled(w["rasddr"]) && !filled(w["rasddr1"]))
        continue;
      for (const char* f : {"pvid", "pvid1"})
        if (w[f].trimmed().size() < 5) w.set(f, QString());
      // Attaches the parent's second-entry accounts and source codes, which mapRows then turns
      // into the row's own.
      for (const char* f : {"nd1", "nk1", "istd", "istk"}) w.set(f, fieldText(it->second, f));
      compose(w, s);
      rows.push_back(std::move(w));
    }
  }
  // The mapping.
  mapRows(rows, dropKept, s, j404list);
  // The first KOSGU run.
  {
    std::vector<DbfRecord> v = records(rows);
    const bool ok = firstKosguRun(v, kosgu);
    takeBack(rows, v);
    if (!ok) return res;
  }
  // Nothing to transfer after an earlier transfer.
  bool emptyAnyway = false;
  // Asked only when an earlier transfer existed. Agreeing lets the run go on with no rows, so the
  // result is a statement without the earlier ones.
  if (rows.empty() && earlier) emptyAnyway = talk.confirm(nothingQuestion(s.chet, s.nbank, s.rdv, s.month), title, true);
  // The revenue codes of the rows.
  if (!completeRevenueCodes(records(rows))) return res;
  // Nothing further to do.
  if (rows.empty() && !emptyAnyway) {
    res.outcome = Outcome::Nothing;
    return res;
  }
  // Stays alive to the end of the run because it may own the tables behind the pointers taken from
  // it, `tsp4` among them.
  CurrentTables current;
  DbfTable* tsp4 = current.table(QStringLiteral("tsp4"));
  // The code kinds.
  codeKinds(rows, s, current.table(QStringLiteral("pbch")), tsp4);
  // The codes of the rows, collected from the parent.
  const CollectedCodes codes = collectCodes(records(rows));
  // Second entries.
  if (s.secondEntries) secondEntries(rows, tsp4, j404list);
  // The sides by the kinds of the correspondences.
  sideRules(rows, tsp4, s);
  // The second KOSGU run.
  {
    // Follows sideRules because that step decides which side carries which code and adjusts the
    // kinds.
    std::vector<DbfRecord> v = records(rows);
    const bool ok = secondKosguRun(v, kosgu);
    takeBack(rows, v);
    if (!ok) return res;
  }
  // The correspondences.
  if (!updateCorrespondences(records(rows))) return res;
  // Revenue rows lose their expense and transfer codes.
  for (Row& w : rows)
    if (w["prd"].trimmed() == L("1") && w["prk"].trimmed() == L("1"))
      w.clear({"rasddr", "dkdr", "rk", "rasdr", "cst", "cstv", "st", "rasd"});
  // Budget 1032.
  if (s.krn.trimmed() == L("1032") && !dashAccounts(rows, s)) return res;
  // Counted before the kept rows are added back, so those appear in `res.rows` but not here.
  res.transferred = static_cast<int>(rows.size());
  // The statement's own 121002-121004 rows of an earlier transfer, kept.
  if (dropKept)
    for (const Row& w : loaded)
      if (keptPair(w) && w["z_v"].trimmed() == L("1")) rows.push_back(w);
  // The working copy anew.
  replaceWhole(s.opinfReal, s.opinfReal + QStringLiteral(".new"), copyFields,
               [&](DbfTable& out) { fillCopy(out, own, rows); });
  res.rows = static_cast<int>(own.size() + rows.size());
  // The collected classifier rows.
  if (res.rows > 0 && !writeCollectedCodes(codes, res.rows)) return res;
  res.outcome = Outcome::Ready;
  return res;
}

}  // namespace orve::statement::transfer
