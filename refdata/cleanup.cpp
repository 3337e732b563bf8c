/*
 * Finds classifier rows whose keys occur nowhere in the documents and related tables, and marks
 * them deleted for the user to review. dnrs123 serves the account kinds and dkod the code kinds 1
 * to 6. Both go through enter(), gather the used keys with SQL into a set, turn the set into a
 * predicate (a Pick) and let a Run mark the rows it chooses. The Run remembers each row's earlier
 * mark, so the marks can be taken back until a pack. Keys built in SQL and keys built from a row
 * must agree character for character, and the sets must outlive the Picks that refer to them.
 */
#include "refdata/cleanup.h"

#include <QDir>
#include <QFileInfo>

#include "platform/core/codepage.h"
#include "platform/dbf/journal.h"
#include "platform/query/query.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/roles.h"

namespace orve::refdata::cleanup {

namespace {

QString field(const DbfRecord& r, const char* name) { return rtrim(r.get(QString::fromLatin1(name)).text()); }

// A key of trimmed parts; an all-blank key reads empty.
QString join(std::initializer_list<QString> parts) {
  // Must give the same text as keyOf() does in SQL. The separator keeps parts apart: "12" with "3"
  // gives "12|3", "1" with "23" gives "1|23". Blank parts keep their place, so "12" with a blank
  // gives "12|".
  QStringList out;
  bool any = false;
  for (const QString& p : parts) {
    out << rtrim(p);
    any = any || !out.back().isEmpty();
  }
  return any ? out.join(QLatin1Char('|')) : QString();
}

// Characters 4 to 20 of a revenue or source code, padded, so that a short code still compares.
QString tail(const QString& code) { return code.leftJustified(20, QLatin1Char(' ')).mid(3, 17); }

// The file `name` of `folder`, whatever the case of its letters; empty when there is none.
QString findFile(const QString& folder, const QString& name) {
  // Goes down one path segment at a time and takes the spelling found on disk, which a
  // case-sensitive file system needs. `folder` itself is used as given.
  QString at = folder;
  for (const QString& part : name.split(QLatin1Char('/'))) {
    QString hit;
    for (const QString& e : QDir(at).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
      if (e.compare(part, Qt::CaseInsensitive) == 0) hit = e;
    if (hit.isEmpty()) return QString();
    at += QLatin1Char('/') + hit;
  }
  return at;
}


void add(Uses& u, const QString& key) {
  if (!key.isEmpty()) u.insert(key);
}

// True when characters 1-3, 11-17 and 18-20 are each something other than all zeros. Padding is
// blank, not zero, so a short code such as "182" counts as detailed.
bool detailed(const QString& code) {
  const QString c = code.leftJustified(20, QLatin1Char(' '));
  return c.mid(0, 3) != QLatin1String("000") && c.mid(10, 7) != QLatin1String("0000000") &&
         c.mid(17, 3) != QLatin1String("000");
}

bool zero(const DbfRecord& r, const char* name) { return r.get(QString::fromLatin1(name)).number().isZero(); }

}  // namespace

bool allowed(const QString& access) {
  const QString code = access.trimmed();
  // Refused before the list is read, so a blank access code cannot match a blank entry in it.
  if (code.isEmpty()) return false;
  for (const QString& c : shell::roles::codeList(QString::fromLatin1(shell::roles::kCleanup)))
    if (c == code) return true;
  return false;
}

QString refusedText() {
  return QStringLiteral("Чистка классификатора невозможна. Обратитесь к администратору базы данных.");
}
QString refusedTitle() { return QStringLiteral("Нарушение права доступа."); }
QString busyText(const QString& file) {
  return QStringLiteral("Классификатор ") + file + QStringLiteral(" занят на другой станции. Чистка не выполнена.");
}

QString tableOf(Kind kind) {
  switch (kind) {
    case Kind::Nrs: return QStringLiteral("bsporg1");
    case Kind::Ndnk: return QStringLiteral("tsp4");
    case Kind::Chet: return QStringLiteral("bchet");
    case Kind::Bch: return QStringLiteral("pbch");
  }
  return QString();
}

QString tableOfCode(int kind) {
  // The order is that of kinds 1 to 6, and the captions in codeQuestion and codeTitle follow it
  // too; change all three together.
  static const char* const names[] = {"tsp2n", "tsp15", "borgkod", "tsp12", "tsp13", "tsp16"};
  return kind >= 1 && kind <= 6 ? QString::fromLatin1(names[kind - 1]) : QString();
}

namespace {

// The SQL of a key of trimmed parts joined by '|', and of "some part is not blank".
QString keyOf(std::initializer_list<const char*> fields) {
  // For `nrs` and `nomb` this gives rtrim(nrs) || '|' || rtrim(nomb). Unlike join(), it yields a
  // bare "|" for an all-blank key, so its queries need a WHERE that leaves such rows out.
  QStringList out;
  for (const char* f : fields) out << QStringLiteral("rtrim(%1)").arg(QLatin1String(f));
  return out.join(QStringLiteral(" || '|' || "));
}
QString anyOf(std::initializer_list<const char*> fields) {
  QStringList out;
  for (const char* f : fields) out << QStringLiteral("rtrim(%1) <> ''").arg(QLatin1String(f));
  return QLatin1Char('(') + out.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}
// Characters 4 to 20 of a code, padded as tail() pads.
QString tailOf(const char* field) {
  // SQL counts characters from 1, so position 4 here is position 3 in tail(). The blanks are
  // appended after trimming, which makes even a one-character code long enough for the cut.
  return QStringLiteral("substr(rtrim(%1) || '                    ', 4, 17)").arg(QLatin1String(field));
}

// The work tables of one gathering in the workstation folder: every part is a distinct query
// into a table of its own, and the parts are merged into the kind's table, read back at the
// end. The names are shared with other routines; each gathering writes them anew.
class Gathering {
 public:
  explicit Gathering(const QString& work) : work_(work) {
    QDir().mkpath(work);
    // Files left by an earlier run under these names are removed before the first part is written.
    for (const char* n : {"q01", "q40", "q41"})
      for (const char* ext : {".dbf", ".otx", ".olg"}) QFile::remove(path(QString::fromLatin1(n) + QLatin1String(ext)));
  }
  // A table read by the parts; `deleted`: its rows marked deleted count as well.
  void source(const QString& name, const QString& realPath, bool deleted) {
    q_.attachTable(name, realPath);
    q_.setShowDeleted(name, deleted);
  }
  // Reads through the handle the caller already has, so a table held exclusively need not be
  // opened a second time.
  void source(const QString& name, DbfTable& held) { q_.attachTable(name, held); }
  // The distinct rows of `select` into the work table `name`, which later parts may read.
  void part(const char* name, const QString& select, const QString& types) {
    const QString n = QString::fromLatin1(name);
    // The outer DISTINCT covers the whole of a UNION ALL inside `select`, so the parts need not
    // remove duplicates themselves.
    q_.selectInto(path(n + QStringLiteral(".dbf")), QStringLiteral("SELECT DISTINCT * FROM (") + select + QLatin1Char(')'),
                  {}, types);
    // Attached under its own name only now, so a part must run before any part that reads it.
    q_.attachTable(n, path(n + QStringLiteral(".dbf")));
  }
  // The rows of a work table, each column's text without its trailing blanks.
  std::vector<QStringList> rows(const char* name) {
    // Trimming affects the end of the column only. In "4     |7" the blanks before the separator
    // survive, while a key that ends in padding loses it.
    std::vector<QStringList> out;
    const query::Cursor c = q_.select(QStringLiteral("SELECT * FROM ") + QLatin1String(name));
    for (const auto& row : c.rows) {
      QStringList r;
      for (const Value& v : row) r << rtrim(v.text());
      out.push_back(r);
    }
    return out;
  }

 private:
  QString path(const QString& file) const { return QDir(work_).filePath(file); }
  QString work_;
  query::Database q_;
};

// One character column named k, at the greatest width a DBF character field can have. The first
// SELECT of each part must name its column k to match.
const QString kKey = QStringLiteral("k C(254)");

Uses keys(Gathering& g, const char* table) {
  Uses u;
  for (const QStringList& r : g.rows(table)) add(u, r.value(0));
  return u;
}

}  // namespace

// Marks on documents matter here: a `td01` row marked deleted does not count as a use, though one
// in `ved00` does. `held` is looked at for Kind::Nrs only.
Uses gatherUses(engine::Container& db, Kind kind, const QString& work, DbfTable* held) {
  // Returns before a Gathering exists, so no folder or work file is touched for a kind that needs
  // no uses.
  if (kind == Kind::Bch) return {};
  Gathering g(work);
  g.source(QStringLiteral("td01"), db.tablePath(QStringLiteral("td01")), false);
  switch (kind) {
    case Kind::Nrs: {
      QStringList merged;
      const QString ved = findFile(db.folder(), QStringLiteral("ispol/ved00.dbf"));
      // The file is optional; without it the merged query simply has one branch fewer.
      if (!ved.isEmpty()) {
        g.source(QStringLiteral("ved00"), ved, true);
        g.part("q01", QStringLiteral("SELECT ") + keyOf({"nrs", "nomb"}) + QStringLiteral(" AS k FROM ved00 WHERE ") +
                          anyOf({"nrs", "nomb"}),
               kKey);
        merged << QStringLiteral("SELECT k FROM q01");
      }
      g.part("q23", QStringLiteral("SELECT ") + keyOf({"nrs", "nomb"}) + QStringLiteral(" AS k FROM td01 WHERE ") +
                        anyOf({"nrs", "nomb"}),
             kKey);
      merged << QStringLiteral("SELECT k FROM q23");
      if (held)
        g.source(QStringLiteral("bsporg1"), *held);
      else
        g.source(QStringLiteral("bsporg1"), db.tablePath(QStringLiteral("bsporg1")), false);
      // Accounts that other rows name in `nrs1` and `nomb1` count as used, so a row something
      // refers to is kept. No alias is needed, as a UNION takes its column names from the first
      // branch.
      merged << QStringLiteral("SELECT ") + keyOf({"nrs1", "nomb1"}) + QStringLiteral(" FROM bsporg1 WHERE ") +
                    anyOf({"nrs1", "nomb1"});
      g.part("q40", merged.join(QStringLiteral(" UNION ALL ")), kKey);
      return keys(g, "q40");
    }
    case Kind::Ndnk:
      g.source(QStringLiteral("tsp4"), db.tablePath(QStringLiteral("tsp4")), false);
      // Pairs in `nd1` and `nk1` of the classifier itself count as uses beside those of the
      // documents.
      g.part("q41",
             QStringLiteral("SELECT ") + keyOf({"nd", "nk"}) + QStringLiteral(" AS k FROM td01 WHERE ") + anyOf({"nd", "nk"}) +
                 QStringLiteral(" UNION ALL SELECT ") + keyOf({"nd1", "nk1"}) + QStringLiteral(" FROM tsp4 WHERE ") +
                 anyOf({"nd1", "nk1"}),
             kKey);
      return keys(g, "q41");
    case Kind::Chet:
      // `nbank` of the documents stands where accountPick puts `nomb`; the order, account first,
      // must be the same in both.
      g.part("q41", QStringLiteral("SELECT ") + keyOf({"chet", "nbank"}) + QStringLiteral(" AS k FROM td01 WHERE ") +
                        anyOf({"chet", "nbank"}),
             kKey);
      return keys(g, "q41");
    case Kind::Bch:
      break;
  }
  return {};
}

CodeUses gatherCodeUses(engine::Container& db, int kind, const QString& work) {
  CodeUses u;
  if (kind < 1 || kind > 6) return u;
  Gathering g(work);
  // Unlike in gatherUses, documents marked deleted still count as uses.
  g.source(QStringLiteral("td01"), db.tablePath(QStringLiteral("td01")), true);
  // Kind 3 cleans `borgkod` itself, so its rows cannot serve as evidence of use, and kind 2 does
  // not read it.
  if (kind != 2 && kind != 3) g.source(QStringLiteral("borgkod"), db.tablePath(QStringLiteral("borgkod")), true);
  switch (kind) {
    case 1: {
      // Each revenue code with its additional classification: the code without the
      // administrator (k) and the whole code (w).
      auto revenue = [](const char* code, const char* dkd, const char* table) {
        // Code "1234" with additional code "7" gives w "1234|7" and k "4", 16 blanks and "|7".
        // revenuePick builds the same two forms from a row.
        return QStringLiteral("SELECT %1 || '|' || rtrim(%2) AS k, rtrim(%3) || '|' || rtrim(%2) AS w FROM %4 WHERE rtrim(%3) <> ''")
            .arg(tailOf(code), QLatin1String(dkd), QLatin1String(code), QLatin1String(table));
      };
      g.part("q01",
             QStringList{revenue("rasdd", "dkd", "td01"), revenue("rasdd1", "dkd1", "td01"),
                         revenue("rasddr", "dkdr", "td01"), revenue("rasddr1", "dkdr1", "td01")}
                 .join(QStringLiteral(" UNION ALL ")),
             kKey + QStringLiteral(", w C(254)"));
      g.part("q02", revenue("rasdd", "dkd", "borgkod"), kKey + QStringLiteral(", w C(254)"));
      g.part("q40", QStringLiteral("SELECT k, w FROM q01 UNION ALL SELECT k, w FROM q02"), kKey + QStringLiteral(", w C(254)"));
      for (const QStringList& r : g.rows("q40")) {
        // The key keeps the blanks inside the code part; only the end was trimmed.
        u.parts.insert(r.value(0));
        u.whole.insert(r.value(1));
      }
      return u;
    }
    case 2:
      // The tail is trimmed here and again by codePick, so padded and short codes meet in the same
      // form.
      g.part("q40",
             QStringLiteral("SELECT rtrim(%1) AS k FROM td01 WHERE rtrim(ist) <> '' UNION ALL "
                            "SELECT rtrim(%2) FROM td01 WHERE rtrim(ist1) <> ''")
                 .arg(tailOf("ist"), tailOf("ist1")),
             kKey);
      break;
    case 3:
      // `rasdr` of the documents answers to `rasd` of `borgkod`. The order of the five parts must
      // stay that of codePick for kind 3.
      g.part("q40",
             QStringLiteral("SELECT ") + keyOf({"rk", "rasdr", "cst", "cstv", "pvid"}) +
                 QStringLiteral(" AS k FROM td01 WHERE rtrim(cst) <> '' UNION ALL SELECT ") +
                 keyOf({"rk1", "rasdr1", "cst1", "cstv1", "pvid1"}) + QStringLiteral(" FROM td01 WHERE rtrim(cst1) <> ''"),
             kKey);
      break;
    default: {
      const QString f = QLatin1String(kind == 4 ? "cst" : kind == 5 ? "cstv" : "pvid");
      // The digit is passed as a second argument because "%11" would be read as place marker 11.
      // For "cst" the result is rtrim(cst1). Blank codes are not filtered in SQL; keys() drops
      // them.
      g.part("q01", QStringLiteral("SELECT rtrim(%1) AS k FROM td01 UNION ALL SELECT rtrim(%1%2) FROM td01").arg(f, QStringLiteral("1")),
             kKey);
      g.part("q02", QStringLiteral("SELECT rtrim(%1) AS k FROM borgkod").arg(f), kKey);
      g.part("q40", QStringLiteral("SELECT k FROM q01 UNION ALL SELECT k FROM q02"), kKey);
      break;
    }
  }
  // Kinds 2 to 6 arrive here with their result in q40 and leave `whole` empty; kind 1 has filled
  // both sets and returned.
  u.parts = keys(g, "q40");
  return u;
}

// Takes what follows the separator: "1234|7" gives "7", and "1234|" adds nothing.
Uses additionalUsed(const CodeUses& uses) {
  Uses out;
  for (const QString& w : uses.whole) {
    const QString dkd = w.mid(w.indexOf(QLatin1Char('|')) + 1).trimmed();
    if (!dkd.isEmpty()) out.insert(dkd);
  }
  return out;
}

// The returned function refers to `uses` and does not copy it, so the set must live until marking
// is over. Rows with an all-blank key are chosen as well, which codePick does not do.
Pick accountPick(Kind kind, const Uses& uses) {
  switch (kind) {
    case Kind::Nrs:
      return [&uses](const DbfRecord& r) {
        const QString k = join({field(r, "nrs"), field(r, "nomb")});
        return k.isEmpty() || !uses.count(k);
      };
    case Kind::Ndnk:
      return [&uses](const DbfRecord& r) {
        const QString k = join({field(r, "nd"), field(r, "nk")});
        return k.isEmpty() || !uses.count(k);
      };
    case Kind::Chet:
      return [&uses](const DbfRecord& r) {
        // This one account number is never chosen, whether it is used or not.
        if (field(r, "chet") == QLatin1String("40201810599999999999")) return false;
        const QString k = join({field(r, "chet"), field(r, "nomb")});
        return k.isEmpty() || !uses.count(k);
      };
    case Kind::Bch:
      // Chooses every row without looking at `uses`, which is empty for this kind.
      return [](const DbfRecord&) { return true; };
  }
  return [](const DbfRecord&) { return false; };
}

// `full` matters for kind 2 only: without it, codes that detailed() rejects are kept even if
// unused. Kind 1 gets a function that chooses nothing, as its rows go through revenuePick.
Pick codePick(int kind, const Uses& uses, bool full) {
  switch (kind) {
    case 2:
      return [&uses, full](const DbfRecord& r) {
        const QString ist = field(r, "ist");
        if (ist.isEmpty() || uses.count(rtrim(tail(ist)))) return false;
        return full || detailed(ist);
      };
    case 3:
      return [&uses](const DbfRecord& r) {
        const QString k = join({field(r, "rk"), field(r, "rasd"), field(r, "cst"), field(r, "cstv"), field(r, "pvid")});
        return !k.isEmpty() && !uses.count(k);
      };
    case 4:
    case 5:
    case 6: {
      const char* name = kind == 4 ? "cst" : kind == 5 ? "cstv" : "pvid";
      return [&uses, name](const DbfRecord& r) {
        const QString k = field(r, name);
        return !k.isEmpty() && !uses.count(k);
      };
    }
    default:
      return [](const DbfRecord&) { return false; };
  }
}

Pick revenuePick(RevenueMode mode, const CodeUses& uses) {
  return [mode, &uses](const DbfRecord& r) {
    const QString rasd = field(r, "rasd");
    const QString dkd = field(r, "dkd");
    // Compared without the first three characters, so a code used under another prefix still
    // counts as used.
    const bool unused = !uses.parts.count(tail(rasd) + QLatin1Char('|') + dkd);
    switch (mode) {
      case RevenueMode::Every: return true;
      case RevenueMode::FullFirst: return !rasd.isEmpty() && unused;
      // Compares the whole code, prefix included, and asks for a zero `ost0`. With only "9994|7"
      // in use, a row "1234" with "7" passes FullFirst by as used but is chosen here.
      case RevenueMode::FullSecond:
        return !(rasd + dkd).isEmpty() && !uses.whole.count(rasd + QLatin1Char('|') + dkd) && zero(r, "ost0");
      case RevenueMode::Partial:
        // The narrowest mode: besides being unused with a zero `ost0`, the row must have a
        // detailed code or an additional one.
        return !rasd.isEmpty() && unused && zero(r, "ost0") && (detailed(rasd) || !dkd.isEmpty());
    }
    return false;
  };
}

Pick additionalPick(const Uses& used) {
  // With nothing in use every row is chosen. Both sides are trimmed at both ends, as
  // additionalUsed does.
  return [&used](const DbfRecord& r) { return used.empty() || !used.count(r.get(QStringLiteral("dkd")).text().trimmed()); };
}

// A table in use becomes Busy carrying the bare file name, which the callers catch; other errors
// pass through unchanged.
Run::Run(engine::Container& db, const QString& table, bool exclusive) : db_(db), table_(table) {
  try {
    cursor_ = db.openTable(table, exclusive ? OpenMode::Exclusive : OpenMode::Shared);
  } catch (const FileInUse&) {
    throw Busy(QFileInfo(db.tablePath(table)).fileName());
  }
  // Rows stay visible once marked, so the review can show them and unmark them.
  cursor_->setShowDeleted(true);
}

int Run::mark(const Pick& pick) {
  DbfTable& t = cursor_->table();
  std::vector<uint32_t> chosen;
  t.refresh();
  try {
    // Chosen and marked inside the lock, in runs of rows rather than a journal entry each.
    rewriteUnderFileLock(t, [&](const DbfRecord& r, DbfRecord& w) {
      // Rows already marked are passed over, so they are neither counted nor recorded and cancel()
      // leaves them alone. It also means two passes never count the same row twice.
      if (r.deleted() || !pick(r)) return false;
      w.setDeleted(true);
      chosen.push_back(r.recno());
      return true;
    });
  } catch (const FileInUse&) {
    throw Busy(QFileInfo(t.path()).fileName());
  }
  // Recorded only after the rewrite has succeeded. emplace keeps an existing entry, so the state
  // from before the first change is what remains.
  for (uint32_t n : chosen) before_.emplace(n, false);
  return static_cast<int>(chosen.size());
}

// A row marked by mark() and toggled back keeps its first record, false, so cancel() finds nothing
// to change in it.
void Run::toggle(uint32_t recno) {
  DbfTable& t = cursor_->table();
  const bool was = t.isDeleted(recno);
  writeUnderFileLock(t, [&] { t.setDeleted(recno, !was); });
  before_.emplace(recno, was);
}

void Run::cancel() {
  DbfTable& t = cursor_->table();
  rewriteUnderFileLock(t, [&](const DbfRecord& r, DbfRecord& w) {
    const auto it = before_.find(r.recno());
    // Untouched rows and rows already back in their first state are not rewritten.
    if (it == before_.end() || r.deleted() == it->second) return false;
    w.setDeleted(it->second);
    return true;
  });
  before_.clear();
}

bool Run::pack() {
  if (cursor_->table().mode() != OpenMode::Exclusive) {
    // The shared handle has to go first, or it would itself stand in the way of the exclusive
    // opening. References to the old cursor or its table are invalid from here on.
    cursor_.reset();
    try {
      cursor_ = db_.openTable(table_, OpenMode::Exclusive);
    } catch (const FileInUse&) {
      // Somebody else has the table: it is reopened shared, and the marks and their record stay,
      // so cancel() still works after a false result.
      cursor_ = db_.openTable(table_, OpenMode::Shared);
      cursor_->setShowDeleted(true);
      return false;
    }
    cursor_->setShowDeleted(true);
  }
  cursor_->pack();
  // Packing renumbers the rows, so the remembered record numbers mean nothing any more and the
  // marks cannot be taken back.
  before_.clear();
  return true;
}

namespace {

QString question(Kind kind) {
  switch (kind) {
    case Kind::Nrs:
      return QStringLiteral("Выберите ДА, чтобы удалить из классификатора РАСЧЁТНЫХ СЧЕТОВ организации, для  которых с "
                            "начала года отсутствуют данные.                  Прервать работу -НЕТ.");
    case Kind::Ndnk:
      return QStringLiteral("Выберите ДА, чтобы удалить из классификатора КОРРЕСПОНДЕНЦИЙ счета, для  которых с начала "
                            "года отсутствуют данные.  Прервать работу -НЕТ.");
    case Kind::Chet:
      return QStringLiteral("Выберите ДА, чтобы удалить из классификатора БЮДЖЕТНЫХ СЧЕТОВ счета,   для  которых с "
                            "начала года отсутствуют выписки.  Прервать работу -НЕТ.");
    case Kind::Bch:
      return QStringLiteral("Выберите ДА, чтобы очистить план счетов.  Прервать работу -НЕТ.");
  }
  return QString();
}

QString codeQuestion(int kind) {
  static const char* const what[] = {"КОДЫ ДОХОДОВ", "КОДЫ ИФДБ", "КОДЫ РАСХОДОВ", "КОДЫ ЦЕЛЕВЫХ СТАТЕЙ",
                                     "КОДЫ ВИДОВ РАСХОДОВ", "КОДЫ ПОДВИДОВ РАСХОДОВ"};
  // `kind` must be 1 to 6; dkod checks it before calling.
  const QString w = QString::fromUtf8(what[kind - 1]);
  if (kind == 3)
    return QStringLiteral("Выберите ДА, чтобы удалить из классификатора ") + w +
           QStringLiteral(",\nдля  которых с начала года отсутствуют данные.\nПрервать работу -НЕТ.");
  return QStringLiteral("Выберите ДА, чтобы удалить из классификатора ") + w +
         QStringLiteral(", для  которых с начала года отсутствуют данные.                  Прервать работу -НЕТ.");
}

QString codeTitle(int kind) {
  static const char* const what[] = {"КОДЫ ДОХОДОВ", "КОДЫ ИФДБ", "КОДЫ РАСХОДОВ", "КОДЫ ЦЕЛЕВЫХ СТАТЕЙ",
                                     "КОДЫ ВИДОВ РАСХОДОВ", "КОДЫ ПОДВИДОВ РАСХОДОВ"};
  return QStringLiteral("Удалить ") + QString::fromUtf8(what[kind - 1]) + QLatin1Char('?');
}

const QString kAsk = QStringLiteral("Удалить?");
const QString kFull = QStringLiteral("Выполнить полную чистку классификатора?");

// Access and the notice screen; false when the run goes no further.
bool enter(const QString& access, bool codes) {
  ui::Interaction& ui = ui::interaction();
  if (!allowed(access)) {
    ui.message(refusedText(), refusedTitle(), ui::Icon::Critical);
    return false;
  }
  if (ui.ask({noticeText(codes), QString(), ui::Buttons::OkCancel, ui::Answer::Ok, ui::Icon::None}) != ui::Answer::Ok)
    return false;
  // The run's own tables only, from here to its end.
  shell::WorkAreas::session().closeAll();
  return true;
}

// The rows the run marked that are marked still.
int keptMarks(Run& run) {
  // Counts rows that were unmarked at first and are marked now. Those the user unmarked in the
  // review, and those deleted before the run, are left out.
  int kept = 0;
  for (const auto& [n, was] : run.changed())
    if (!was && run.cursor().table().isDeleted(n)) ++kept;
  return kept;
}

// The additional classification after kind 1: its own question, marks, list and pack. A
// `tsp17` another station holds ends the step with nothing changed.
void additional(engine::Container& db, const CodeUses& uses, const Review& review) {
  ui::Interaction& ui = ui::interaction();
  if (!ui.confirm(QStringLiteral("Выполнить ЧИСТКУ КОДОВ ДОПОЛНИТЕЛЬНОЙ классификации для учёта трансфертов, по которым "
                                 "с начала года отсутствуют данные?"),
                  QStringLiteral("Удалить КОДЫ  учёта трансфертов?"), false))
    return;
  // Must outlive the marking, as the Pick refers to it. An empty set, where no used code has an
  // additional part, makes every row of `tsp17` a candidate.
  const Uses used = additionalUsed(uses);
  std::unique_ptr<Run> run;
  try {
    run = std::make_unique<Run>(db, QStringLiteral("tsp17"));
    run->mark(additionalPick(used));
  } catch (const Busy&) {
    return;
  }
  // When pack() cannot get the table exclusively it returns false, and the marks simply stay.
  if (review(*run))
    run->pack();
  else
    run->cancel();
}

}  // namespace

QString noticeText(bool codes) {
  return (codes ? QStringLiteral("ПЕРЕД ЧИСТКОЙ  ВЫПОЛНИТЕ КОПИРОВАНИЕ ДАННЫХ И ПРОВЕРКУ ОРГАНИЗАЦИИ ДАННЫХ.\n")
                : QStringLiteral("ПЕРЕД ЧИСТКОЙ СЧЕТОВ ВЫПОЛНИТЕ КОПИРОВАНИЕ ДАННЫХ И ПРОВЕРКУ ОРГАНИЗАЦИИ ДАННЫХ.\n")) +
         QStringLiteral("    ВЫПОЛНИТЬ ЧИСТКУ КЛАССИФИКАТОРОВ -Enter. ВЫХОД -Esc. ");
}

QString cancelledText() { return QStringLiteral("Чистка классификатора  ОТМЕНЕНА.Нажмите Enter."); }

QString checkText(bool codes) {
  return codes ? QStringLiteral("Выполните проверку базы данных и таблиц для освобождения от удаленных записей.Нажмите Enter.")
               : QStringLiteral("Выполните проверку базы данных и таблиц для осводождения от удаленных записей.Нажмите Enter.");
}

// Returns the number of rows left marked, or 0 when the run is refused, cancelled or finds the
// table busy. Rows are only marked here, not packed.
int dnrs123(engine::Container& db, Kind kind, const QString& access, const Review& review, const QString& work) {
  ui::Interaction& ui = ui::interaction();
  if (!enter(access, false)) return 0;
  ui.wait(QStringLiteral("Выполняется чистка классификаторов"), 0, true);
  try {
    std::unique_ptr<Run> run;
    Uses uses;
    if (kind == Kind::Nrs) {
      // This kind opens its table before gathering, because the gathering reads `bsporg1` too and
      // must do so through the handle the run holds.
      run = std::make_unique<Run>(db, tableOf(kind));
      uses = gatherUses(db, kind, work, &run->cursor().table());
      if (!ui.confirm(question(kind), kAsk, false)) return 0;
    } else {
      if (!ui.confirm(question(kind), kAsk, false)) return 0;
      uses = gatherUses(db, kind, work);
      run = std::make_unique<Run>(db, tableOf(kind));
    }
    run->mark(accountPick(kind, uses));
    // The chart of accounts is marked whole without a review, so the question above is the only
    // point at which the user can stop it.
    if (kind != Kind::Bch && !review(*run)) {
      run->cancel();
      ui.wait(cancelledText());
      return 0;
    }
    ui.wait(checkText(false));
    return keptMarks(*run);
  } catch (const Busy& e) {
    ui.message(e.text(), QString(), ui::Icon::Warning);
    return 0;
  }
}

int dkod(engine::Container& db, int kind, const QString& access, const Review& review, const QString& work) {
  ui::Interaction& ui = ui::interaction();
  // The range test comes first, so a wrong kind shows no screen and the caption arrays are never
  // indexed outside their bounds.
  if (kind < 1 || kind > 6 || !enter(access, true)) return 0;
  // Declared outside the try block and before the Run, so it outlives every Pick made below.
  const CodeUses uses = gatherCodeUses(db, kind, work);
  if (!ui.confirm(codeQuestion(kind), codeTitle(kind), false)) return 0;
  int kept = 0;
  try {
    // Kind 3 opens the table shared and leaves it to pack() to ask for exclusive use; the other
    // kinds ask for it at once.
    Run run(db, tableOfCode(kind), kind != 3);
    int marked = 0;
    if (kind == 1) {
      bool every = uses.parts.empty() && ui.confirm(kFull, kAsk, false);
      // Every row may go only when no revenue code was found in use and the user has agreed to the
      // full cleaning.
      if (every) {
        marked = run.mark(revenuePick(RevenueMode::Every, uses));
      } else if (ui.confirm(kFull, kAsk, false)) {
        marked = run.mark(revenuePick(RevenueMode::FullFirst, uses));
        // The second pass adds rows whose tail is used but whose whole code is not. Rows marked by
        // the first pass are skipped, so the sum is exact.
        marked += run.mark(revenuePick(RevenueMode::FullSecond, uses));
      } else {
        marked = run.mark(revenuePick(RevenueMode::Partial, uses));
      }
    } else if (kind == 2) {
      marked = run.mark(codePick(kind, uses.parts, ui.confirm(kFull, kAsk, false)));
    } else {
      marked = run.mark(codePick(kind, uses.parts));
    }
    if (!review(run)) {
      run.cancel();
      ui.wait(cancelledText());
      return 0;
    }
    // Counted before the pack below, which clears the record the count is taken from.
    kept = keptMarks(run);
    if (kind == 1) additional(db, uses, review);
    // Expense codes go at once when the table can be had whole; otherwise they wait for the
    // table check like the rest.
    if (kind == 3 && marked > 0) run.pack();
  } catch (const Busy& e) {
    ui.message(e.text(), QString(), ui::Icon::Warning);
    return 0;
  }
  ui.message(checkText(true), QString(), ui::Icon::None);
  return kept;
}

}  // namespace orve::refdata::cleanup
