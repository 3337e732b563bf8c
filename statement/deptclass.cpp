/*
 * Brings classifier rows from the budget department's tables into the local ones. collect()
 * reduces the incoming rows to sets of codes, scans the department's files for records with those
 * codes and returns one candidate set per file that gave any; copy() then merges each set into its
 * local table under that table's file lock. Both work from one static list of specifications, and
 * a set refers to its specification by index, so the order of that list ties them together. Local
 * tables are merged one by one, and a table that is busy or fails does not stop the others.
 */
#include "statement/deptclass.h"

#include <QFileInfo>
#include <QSet>
#include <map>
#include <set>
#include <unordered_map>

#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/journal.h"

namespace orve::statement::deptclass {

namespace {

// Selects the matching rule in collect() and, for revenue, expense and the account kinds, what may
// be overwritten or must be blanked.
enum Kind { Banks, Administrators, SubKinds, Kosgu, Items, Revenue, Expense, Kinds, Sections, Orgs, Payees, Personal };

struct Spec {
  Source source;
  Kind kind;
  std::vector<const char*> key;  // fields of the local key
};

// Three department files feed the one local table `bsporg1`. They are merged in this order, and
// each merge scans the table anew, so a later file meets the rows an earlier one has just added.
const std::vector<Spec>& specs() {
  static const std::vector<Spec> all = {
      {{"bspbank", "Bspbank.dbf"}, Banks, {"nomb"}},
      {{"bsprk", "Bsprk.dbf"}, Administrators, {"rk"}},
      {{"tsp16", "tsp16.dbf"}, SubKinds, {"pvid"}},
      {{"tsp14", "tsp14.dbf"}, Kosgu, {"st"}},
      {{"tsp12", "tsp12.dbf"}, Items, {"cst"}},
      {{"tsp2n", "tsp2n.dbf"}, Revenue, {"rasd", "dkd"}},
      {{"borgkod", "borgkod.dbf"}, Expense, {"rk", "rasd", "cst", "cstv", "pvid"}},
      {{"tsp13", "tsp13.dbf"}, Kinds, {"cstv"}},
      {{"tsp1n", "tsp1n.dbf"}, Sections, {"rasd"}},
      {{"bsporg1", "Bsporg1.dbf"}, Orgs, {"nrs", "nomb"}},
      {{"bsporg1", "Bsppol.dbf"}, Payees, {"nrs", "nomb"}},
      {{"bsporg1", "Bspl.dbf"}, Personal, {"nrs", "nomb"}},
  };
  return all;
}

// A missing field reads the same as an empty one. Names are looked up in lower case, which is how
// rowOf() stores them.
QString text(const Row& r, const char* f) {
  auto it = r.find(QString::fromLatin1(f));
  return it == r.end() ? QString() : it->second.text().trimmed();
}

// A key part as it is compared: trimmed, a sub-kind by its first five characters.
QString part(const char* field, const QString& v) {
  const QString t = v.trimmed();
  // Trimmed again after the cut, because the cut may end on a blank: "1234 6" gives "1234 " and
  // then "1234".
  return qstrcmp(field, "pvid") == 0 ? t.left(5).trimmed() : t;
}

// Each part is closed by a bar, so the parts "1", "23" give "1|23|" and "12", "3" give "12|3|",
// which stay distinct. wanted() builds its strings by hand in this same form; a change here has to
// be made there as well.
QString keyOf(const Spec& s, const Row& r) {
  QString k;
  for (const char* f : s.key) k += part(f, text(r, f)) + QLatin1Char('|');
  return k;
}

QString keyOf(const Spec& s, const DbfTable& t, const DbfRecord& r) {
  QString k;
  for (const char* f : s.key) {
    const int i = t.fieldIndex(QString::fromLatin1(f));
    k += part(f, i < 0 ? QString() : r.text(i)) + QLatin1Char('|');
  }
  return k;
}

Row rowOf(const DbfTable& t, const DbfRecord& r) {
  Row out;
  for (int i = 0; i < t.fieldCount(); ++i) out[t.field(i).name.toLower()] = r.get(i);
  return out;
}

QString fit(const QString& s, int n) { return s.left(n).leftJustified(n, QLatin1Char(' ')); }

// Returns nullptr when there is no folder or no such file, and the caller then passes over that
// source. A file that exists but cannot be opened throws instead.
std::unique_ptr<DbfTable> openIn(const QString& folder, const char* name) {
  if (folder.isEmpty()) return nullptr;
  const QString p = paths::resolveIn(folder, QString::fromLatin1(name));
  if (!QFileInfo::exists(p)) return nullptr;
  return DbfTable::open(p, OpenMode::Shared);
}

// A value as a field of another table's type takes it: a code kept as a number in one table
// and as text in another still arrives.
Value asField(const DbfField& f, const Value& v) {
  switch (f.type) {
    case 'C':
    case 'M':
      return v.isText() ? v : Value(v.text());
    case 'N':
    case 'F':
    case 'I':
    case 'Y':
      if (v.isNumber()) return v;
      // The text "0102" becomes the number 102 in a numeric field, and text that does not parse
      // becomes 0. A value of the wrong type becomes an empty date in a date field and false in a
      // logical one.
      if (auto d = Decimal::parse(v.text().trimmed())) return Value(*d);
      return Value(Decimal());
    case 'D':
      return v.isDate() ? v : Value::emptyDate();
    case 'L':
      return v.isLogical() ? v : Value(false);
    default:
      return v;
  }
}

// Each local field takes the candidate's field of the same name; the others stay.
void take(const DbfTable& t, DbfRecord& rec, const Row& cand) {
  for (int i = 0; i < t.fieldCount(); ++i) {
    auto it = cand.find(t.field(i).name.toLower());
    if (it != cand.end()) rec.set(i, asField(t.field(i), it->second));
  }
}

// The codes of the new rows that the department's rows are matched with.
struct Wanted {
  // `revenue`, `expense` and `accounts` hold whole keys in the form of keyOf(), while the other
  // sets hold single codes.
  QSet<QString> rk, pvid, st, cst, cstv, rasdr, revenue, expense, accounts;
  std::vector<std::pair<QString, QString>> personal;  // lich, blich, distinct, in order
};

Wanted wanted(const std::vector<Row>& rows) {
  Wanted w;
  std::set<std::pair<QString, QString>> seenPersonal;
  // Blank codes are left out, otherwise a department row with a blank code would count as wanted.
  auto add = [](QSet<QString>& s, const QString& v) {
    if (!v.isEmpty()) s.insert(v);
  };
  for (const Row& r : rows) {
    // A row counts as expense when its `rasd` is filled; only such rows supply sections, revenue
    // keys and expense keys.
    const bool expense = !text(r, "rasd").isEmpty();
    add(w.rk, text(r, "rk"));
    add(w.pvid, text(r, "pvid").left(5).trimmed());
    add(w.st, text(r, "st"));
    add(w.cst, text(r, "cst"));
    add(w.cstv, text(r, "cstv"));
    if (expense) {
      add(w.rasdr, text(r, "rasdr"));
      if (!text(r, "rasddr").isEmpty()) w.revenue.insert(text(r, "rasddr") + QLatin1Char('|') + text(r, "dkdr") + QLatin1Char('|'));
      // The five parts follow the key of the Expense specification, with the sub-kind cut to five
      // characters as in part(). With both administrator and section blank no key is made.
      if (!text(r, "rk").isEmpty() || !text(r, "rasdr").isEmpty())
        w.expense.insert(text(r, "rk") + QLatin1Char('|') + text(r, "rasdr") + QLatin1Char('|') + text(r, "cst") +
                         QLatin1Char('|') + text(r, "cstv") + QLatin1Char('|') + text(r, "pvid").left(5).trimmed() +
                         QLatin1Char('|'));
    }
    if (!text(r, "nrs").isEmpty()) w.accounts.insert(text(r, "nrs") + QLatin1Char('|') + text(r, "nomb") + QLatin1Char('|'));
    const QString lich = text(r, "lich");
    // Pairs are distinct as a whole: one `lich` with two different `blich` values gives two
    // entries.
    if (!lich.isEmpty() && seenPersonal.insert({lich, text(r, "blich")}).second) w.personal.push_back({lich, text(r, "blich")});
  }
  return w;
}

// The local keys of the live rows of a local classifier (read once, without a lock).
QSet<QString> liveKeys(const Spec& s, const Context& c) {
  QSet<QString> keys;
  if (!c.localTable) return keys;
  const QString p = c.localTable(QString::fromLatin1(s.source.local));
  if (p.isEmpty() || !QFileInfo::exists(p)) return keys;
  std::unique_ptr<DbfTable> t;
  try {
    t = DbfTable::open(p, OpenMode::Shared);
  } catch (const FileInUse&) {
    return keys;  // held elsewhere: the copy names it
  }
  t->scan([&](const DbfRecord& r) {
    if (!r.deleted()) keys.insert(keyOf(s, *t, r));
    return true;
  });
  return keys;
}

}  // namespace

const std::vector<Source>& sources() {
  static const std::vector<Source> all = [] {
    std::vector<Source> v;
    for (const Spec& s : specs()) v.push_back(s.source);
    return v;
  }();
  return all;
}

// Only reads: the local tables are looked at without a lock, and copy() checks the keys again when
// it holds one.
Candidates collect(const std::vector<Row>& rows, const Context& c) {
  const Wanted w = wanted(rows);
  Candidates out;
  for (size_t si = 0; si < specs().size(); ++si) {
    const Spec& s = specs()[si];
    Candidates::Set set;
    set.source = si;
    QSet<QString> seen;
    // The first row of a key wins and later ones are dropped, so a set has no duplicate keys.
    // copy() relies on this when it reads a record, changes it and writes it only at the end.
    auto keep = [&](Row r) {
      if (!seen.contains(keyOf(s, r))) {
        seen.insert(keyOf(s, r));
        set.rows.push_back(std::move(r));
      }
    };
    // Where the department's folder is the database's own, a classifier is its own source.
    if (c.localTable && !c.departmentReal.isEmpty()) {
      // canonicalFilePath() is empty for a file that does not exist, hence the check before
      // comparing. Equal paths mean the same file, which would otherwise be copied onto itself.
      const QString mine = QFileInfo(c.localTable(QString::fromLatin1(s.source.local))).canonicalFilePath();
      if (!mine.isEmpty() && mine == QFileInfo(paths::resolveIn(c.departmentReal, QString::fromLatin1(s.source.file))).canonicalFilePath())
        continue;
    }
    if (s.kind == SubKinds && !c.linesCarryClassification) {
      // The department's names are not read: each sub-kind arrives with its code only.
      QStringList codes(w.pvid.begin(), w.pvid.end());
      // A QSet has no defined order; sorting makes the order of the appended rows repeatable.
      codes.sort();
      for (const QString& p : codes) keep({{QStringLiteral("pvid"), Value(p)}});
    } else if (auto t = openIn(c.departmentReal, s.source.file)) {
      auto field = [&](const DbfRecord& r, const char* f) {
        const int i = t->fieldIndex(QString::fromLatin1(f));
        return i < 0 ? QString() : r.text(i).trimmed();
      };
      std::map<QString, Row> personal;  // lich -> the first row of it
      t->scan([&](const DbfRecord& r) {
        if (r.deleted()) return true;
        switch (s.kind) {
          case Banks: keep(rowOf(*t, r)); break;
          case Administrators: if (w.rk.contains(field(r, "rk"))) keep(rowOf(*t, r)); break;
          case SubKinds: if (w.pvid.contains(field(r, "pvid").left(5).trimmed())) keep(rowOf(*t, r)); break;
          case Kosgu: {
            // The department's code is cut to the local length before it is compared, and the
            // shortened code is what gets stored. With a length of 3, "12345" becomes "123", and
            // of several rows that shorten to the same code the first is kept.
            const QString st = fit(field(r, "st"), c.kosguLength).trimmed();
            if (w.st.contains(st)) {
              Row row = rowOf(*t, r);
              row[QStringLiteral("st")] = Value(st);
              keep(std::move(row));
            }
            break;
          }
          case Items:
            if (w.cst.contains(field(r, "cst"))) {
              // Only these four fields are passed on, so take() leaves the other fields of a local
              // row as they are.
              Row row;
              for (const char* f : {"cst", "im", "imdop", "imdop2"})
                if (t->fieldIndex(QString::fromLatin1(f)) >= 0) row[QString::fromLatin1(f)] = r.get(QString::fromLatin1(f));
              keep(std::move(row));
            }
            break;
          case Revenue:
          case Expense:
          case Orgs:
          case Payees: {
            const QSet<QString>& in = s.kind == Revenue ? w.revenue : s.kind == Expense ? w.expense : w.accounts;
            if (in.contains(keyOf(s, *t, r))) keep(rowOf(*t, r));
            break;
          }
          case Kinds: if (w.cstv.contains(field(r, "cstv"))) keep(rowOf(*t, r)); break;
          case Sections: if (w.rasdr.contains(field(r, "rasd"))) keep(rowOf(*t, r)); break;
          // Only gathered during the scan, the first row of a `lich` winning. The rows are built
          // afterwards, since the bank part of their key comes from the incoming rows and not from
          // this file.
          case Personal: personal.emplace(field(r, "lich"), rowOf(*t, r)); break;
        }
        return true;
      });
      if (s.kind == Personal) {
        for (const auto& [lich, blich] : w.personal) {
          auto it = personal.find(lich);
          if (it == personal.end()) continue;
          keep({{QStringLiteral("nrs"), Value(fit(lich, 20))},
                {QStringLiteral("nomb"), Value(blich)},
                {QStringLiteral("org"), it->second[QStringLiteral("org")]},
                {QStringLiteral("korg"), it->second[QStringLiteral("korg")]},
                {QStringLiteral("inn"), it->second[QStringLiteral("inn")]}});
        }
        // The account given in the context is added as well, even when no personal account
        // matched. It goes last, so a row already kept under the same key takes precedence.
        keep({{QStringLiteral("nrs"), Value(c.rchet)},
              {QStringLiteral("nomb"), Value(c.rnbank)},
              {QStringLiteral("org"), Value(c.grim)},
              {QStringLiteral("inn"), Value(c.grinn)},
              {QStringLiteral("korg"), Value(QString())}});
      }
    }
    // The add-only mode leaves out what the classifier holds; revenue codes never come twice.
    if ((c.addOnly && s.kind != Expense) || s.kind == Revenue) {
      const QSet<QString> live = liveKeys(s, c);
      std::erase_if(set.rows, [&](const Row& r) { return live.contains(keyOf(s, r)); });
    }
    if (c.addOnly && (s.kind == Orgs || s.kind == Payees || s.kind == Personal))
      for (Row& r : set.rows) {
        r[QStringLiteral("korg")] = Value(QString());
        // A personal row carries no `rk` at all. Leaving it out keeps the value in a deleted
        // record that copy() recalls, whereas a blank one would overwrite it.
        if (s.kind != Personal) r[QStringLiteral("rk")] = Value(QString());
      }
    if (!set.rows.empty()) out.sets.push_back(std::move(set));
  }
  return out;
}

Copied copy(const Candidates& candidates, const Context& c) {
  Copied res;
  if (!c.localTable) return res;
  for (const Candidates::Set& set : candidates.sets) {
    const Spec& s = specs()[set.source];
    const QString table = QString::fromLatin1(s.source.local);
    const QString p = c.localTable(table);
    if (p.isEmpty() || !QFileInfo::exists(p)) continue;
    std::unique_ptr<DbfTable> t;
    try {
      t = DbfTable::open(p, OpenMode::Shared);
    } catch (const FileInUse&) {
      res.busy << table;
      continue;
    } catch (const Error& e) {
      res.failed << e.message();
      continue;
    }
    // Counts for this table alone. They reach the result only after the write has succeeded, so a
    // busy or failed table adds nothing to the totals.
    Copied here;
    try {
      writeUnderFileLock(*t, [&] {
        here = {};
        std::map<uint32_t, DbfRecord> changed;
        // The rows as they stand under the lock, deleted ones included; a live row of a key
        // stands before a deleted one.
        std::unordered_map<QString, std::pair<uint32_t, bool>> local;  // key -> record, deleted
        // Picks up what other workstations wrote between the opening and the lock; without it a
        // row just added elsewhere could be appended a second time.
        t->refresh();
        t->scan([&](const DbfRecord& r) {
          const QString k = keyOf(s, *t, r);
          auto it = local.find(k);
          if (it == local.end()) local.emplace(k, std::make_pair(r.recno(), r.deleted()));
          else if (it->second.second && !r.deleted()) it->second = {r.recno(), false};
          return true;
        });
        for (const Row& cand : set.rows) {
          const QString k = keyOf(s, cand);
          auto it = local.find(k);
          if (it == local.end()) {
            DbfRecord n = t->blank();
            take(*t, n, cand);
            local.emplace(k, std::make_pair(t->append(n), false));
            ++here.appended;
            continue;
          }
          DbfRecord rec = t->read(it->second.first);
          const bool wasDeleted = rec.deleted();
          // Whether the candidate's values overwrite the record. A deleted record takes them; a
          // live one does so only outside the add-only mode, and a live revenue row never does.
          bool takes = wasDeleted || !c.addOnly;
          if (s.kind == Revenue && !wasDeleted) takes = false;
          // For expense this replaces the decision above. Without classification in the lines, a
          // live row is left alone and a deleted one is recalled with the contents it had.
          if (s.kind == Expense) takes = c.linesCarryClassification;
          if (!wasDeleted && !takes) continue;
          rec.setDeleted(false);
          if (takes) take(*t, rec, cand);
          changed[rec.recno()] = rec;
          it->second.second = false;
          if (wasDeleted) ++here.recalled;
          else ++here.replaced;
        }
        // The changed rows in runs of consecutive records: few journal entries and syncs.
        std::vector<DbfRecord> runs;
        // `changed` is ordered by record number, so the rows come out ascending and neighbouring
        // records stand side by side.
        for (auto& [recno, rec] : changed) runs.push_back(std::move(rec));
        if (!runs.empty()) t->write(runs);
      });
    } catch (const FileInUse&) {
      res.busy << table;
      continue;
    } catch (const Error& e) {
      // A department value the local field cannot hold: this classifier stays as it was.
      res.failed << e.message();
      continue;
    }
    res.appended += here.appended;
    res.recalled += here.recalled;
    res.replaced += here.replaced;
  }
  // Several sets can share one local table, as the three for `bsporg1` do, and its name should
  // appear once in the message.
  res.busy.removeDuplicates();
  return res;
}

QString busyMessage(const QStringList& busy) {
  QStringList lines;
  for (const QString& t : busy)
    lines << QString::fromUtf8("Классификатор %1 занят на другой станции. Коды из базы бюджетного отдела в него не добавлены.").arg(t);
  return lines.join(QLatin1Char('\n'));
}

}  // namespace orve::statement::deptclass
