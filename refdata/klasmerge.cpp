/*
 * Applies a delivered set of instruction rows to a classifier table by key, and later removes the
 * marks this leaves in `klient`. The opening step copies the update file beside the classifier,
 * and `applyUpdate` turns it into rows of the classifier's layout, rewrites their codes and
 * matches them by key under the file lock. Changes gather in memory and are written at the end, so
 * later instructions must look at the pending rows first. The copy is the link between the two
 * steps: it survives a successful merge, and the closing step strips the marks only while it
 * exists.
 */
#include "refdata/klasmerge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>

#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/engine/keyexpr.h"
#include "platform/ui/interaction.h"
#include "refdata/klassif.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/roles.h"
#include "shell/state.h"

namespace orve::refdata {

namespace {

// One instruction of the update file, in the classifier's layout (fields matched by name).
struct UpdateRow {
  DbfRecord rec;               // a record of the classifier's layout
  std::vector<int> present;    // classifier fields the update file has
  bool deleted = false;
};

// A negative index gives an empty string, so the result of `fieldIndex` for an optional field can
// be passed in unchecked.
QString textOf(const DbfRecord& r, int f) { return f < 0 ? QString() : r.text(f); }

// Characters `from` (1-based) .. of a value, as the system counts them on the stored text.
QString chars(const QString& s, int from, int n) { return s.mid(from - 1, n); }

// Matches fields by name and keeps the file's order. Fields the update lacks stay blank in `rec`
// and are left out of `present`, which lets an overwrite tell "not delivered" from "delivered
// blank".
std::vector<UpdateRow> readRows(DbfTable& update, DbfTable& target) {
  std::vector<std::pair<int, int>> map;  // update field -> classifier field
  for (int f = 0; f < update.fieldCount(); ++f) {
    const int to = target.fieldIndex(update.field(f).name);
    if (to >= 0) map.push_back({f, to});
  }
  std::vector<UpdateRow> out;
  const uint32_t n = update.recordCount();
  for (uint32_t i = 1; i <= n; ++i) {
    const DbfRecord r = update.read(i);
    UpdateRow u{target.blank(), {}, r.deleted()};
    for (const auto& [from, to] : map) {
      try {
        // `set` has to come before `push_back`: when it throws, the field never enters `present`,
        // so an existing row keeps its value and a new row gets a blank.
        u.rec.set(to, r.get(from));
        u.present.push_back(to);
      } catch (const Error&) {
        // A value the classifier's field cannot hold stays as the classifier has it.
      }
    }
    out.push_back(std::move(u));
  }
  return out;
}

// The rows of last year's revenue codes that start an empty classifier: "113" in characters
// 4-6 of `rasd`, characters 14-17 not "0000".
std::vector<UpdateRow> previousYearRows(const QString& path, DbfTable& target) {
  // No path or no file just means no starting rows; the merge then goes on with the update alone.
  if (path.isEmpty() || !QFileInfo::exists(path)) return {};
  auto prev = DbfTable::open(path, OpenMode::ReadOnly);
  std::vector<UpdateRow> rows = readRows(*prev, target);
  const int rasd = target.requireField(QStringLiteral("rasd"));
  std::vector<UpdateRow> out;
  for (UpdateRow& u : rows) {
    const QString code = u.rec.text(rasd);
    if (!u.deleted && chars(code, 4, 3) == u"113" && chars(code, 14, 4) != u"0000") out.push_back(std::move(u));
  }
  return out;
}

// The code with the chief administrator in front of its characters 4-20.
QString withAdministrator(const QString& vvvrkr, const QString& code) { return vvvrkr.trimmed() + chars(code, 4, 17); }

}  // namespace

QString mergeMarker(const QString& marker, const QString& stamp) { return marker + QStringLiteral("   ") + stamp; }

MergeCounts applyUpdate(const QString& tableIn, engine::Cursor& c, const QString& keyExpression, DbfTable& update,
                        const MergeSettings& s, engine::Container* container) {
  const QString table = tableIn.trimmed().toUpper();
  DbfTable& t = c.table();
  const engine::KeyExpr key(keyExpression, t);
  std::vector<UpdateRow> rows = readRows(update, t);
  const int klient = t.fieldIndex(QStringLiteral("klient"));
  const int im = t.fieldIndex(QStringLiteral("im"));
  // Needed in both tables: with the field missing from the update, the TSP15 branch below would
  // overwrite stored values with the blank of the layout.
  const int itStr = update.fieldIndex(QStringLiteral("it_str")) >= 0 ? t.fieldIndex(QStringLiteral("it_str")) : -1;

  if (table == u"TSP15") {
    const int ist = t.requireField(QStringLiteral("ist"));
    // Only codes whose characters 12-13 are the budget element change. With `vvvel` "01" and
    // `vvvrkr` "000", "18210102010010000110" becomes "00010102010010000110"; anything past
    // character 20 is dropped.
    for (UpdateRow& u : rows)
      if (chars(u.rec.text(ist), 12, 2) == s.vvvel) u.rec.set(ist, Value(withAdministrator(s.vvvrkr, u.rec.text(ist))));
  } else if (table == u"TSP2N") {
    const int rasd = t.requireField(QStringLiteral("rasd"));
    const int dkd = t.fieldIndex(QStringLiteral("dkd"));
    // Last year's rows go in front, so an update row with the same key comes later, finds the row
    // just added and overwrites it.
    if (t.recordCount() == 0) {
      std::vector<UpdateRow> first = previousYearRows(s.previousTsp2n, t);
      first.insert(first.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
      rows = std::move(first);
    }
    // Gathered apart from `rows`, because appending to the vector while the loop walks it would
    // invalidate the iteration.
    std::vector<UpdateRow> copies;
    for (const UpdateRow& u : rows) {
      const QString code = u.rec.text(rasd);
      // A copy under the chief administrator is made for rows not marked deleted that have `dkd`
      // filled or carry the budget element. Without a `dkd` field the element alone decides.
      if (u.deleted || (textOf(u.rec, dkd).trimmed().isEmpty() && chars(code, 12, 2) != s.vvvel)) continue;
      UpdateRow copy = u;
      copy.rec.set(rasd, Value(withAdministrator(s.vvvrkr, code)));
      copies.push_back(std::move(copy));
    }
    rows.insert(rows.end(), copies.begin(), copies.end());
    // Runs over deletion instructions too, so they address the row under the administrator's code.
    // An original with the budget element now equals its own copy; the copy then finds the same
    // key and counts as a change, not a second new row.
    for (UpdateRow& u : rows)
      if (chars(u.rec.text(rasd), 12, 2) == s.vvvel) u.rec.set(rasd, Value(withAdministrator(s.vvvrkr, u.rec.text(rasd))));
  }

  // The classifier by key, in stored order, deleted rows included: the first row of each key.
  const bool sources = table == u"TSP15";
  // `emplace` keeps the first row stored under a key, so of several duplicates only the earliest
  // is found by an instruction.
  std::map<QString, uint32_t> first;           // whole key (TSP15: from the 4th character)
  std::map<QString, std::vector<uint32_t>> byCode;  // TSP15: characters 4-20 of the key
  // Works for update rows as well as stored ones, since both have the classifier's layout.
  // Decoding the single-byte key keeps character positions equal to byte positions.
  auto keyOf = [&](const DbfRecord& r) { return decode(CodePage::Cp1251, key.key(r)); };
  auto index = [&](const DbfRecord& r, uint32_t at) {
    const QString k = keyOf(r);
    first.emplace(sources ? k.mid(3) : k, at);
    if (sources) byCode[chars(k, 4, 17)].push_back(at);
  };
  MergeCounts n;
  auto mark = [&](DbfRecord& r, const char* marker) {
    if (klient >= 0) r.set(klient, Value(mergeMarker(QString::fromUtf8(marker), s.stamp)));
  };
  const std::unique_ptr<ui::Progress> progress =
      ui::interaction().progress(QStringLiteral("Обновление классификатора"), table, static_cast<int>(rows.size()), true);
  writeUnderFileLock(t, [&] {
    // The keys are read under the lock, so a row another workstation added just before is
    // updated, not added twice.
    t.refresh();
    first.clear();
    byCode.clear();
    const uint32_t count = t.recordCount();
    t.scan([&](const DbfRecord& r) {
      index(r, r.recno());
      return true;
    });
    // Rows are changed in memory and written once at the end, changed rows in runs and new
    // ones in one append: one journal entry per run instead of one per row. A row number past
    // `count` stands for the row `added` holds at that place.
    std::map<uint32_t, DbfRecord> changed;
    std::vector<DbfRecord> added;
    // Returns the pending version when there is one, so several instructions for one row build on
    // each other. With `count` 100, row 102 is `added[1]`.
    auto get = [&](uint32_t at) -> DbfRecord {
      if (at > count) return added[at - count - 1];
      const auto it = changed.find(at);
      return it != changed.end() ? it->second : t.read(at);
    };
    auto put = [&](uint32_t at, DbfRecord r) {
      if (at > count) added[at - count - 1] = std::move(r);
      else changed[at] = std::move(r);
    };
    int done = 0;
    for (const UpdateRow& u : rows) {
      // Cancelling throws before any row has been written, as the changes are still only in
      // `changed` and `added`.
      if (progress && !progress->step(++done)) throw Error(QStringLiteral("Обновление прервано пользователем"), t.path());
      const QString k = keyOf(u.rec);
      // For TSP15 the first three characters of the key are ignored, so a source is found
      // whichever administrator it is stored under.
      auto it = first.find(sources ? k.mid(3) : k);
      if (it == first.end()) {
        // Deleting a key the classifier doesn't have does nothing and isn't counted.
        if (u.deleted) continue;
        DbfRecord r = u.rec;
        mark(r, "*новый");
        DbfRecord row = t.blank();
        for (int f = 0; f < t.fieldCount(); ++f) row.set(f, r.get(f));
        added.push_back(row);
        // `added` already holds the row here, so its size gives the number the row will get on
        // append: with `count` 100 the first new row is 101. Indexing it lets later instructions
        // find it.
        index(row, count + static_cast<uint32_t>(added.size()));
        ++n.added;
        continue;
      }
      const uint32_t at = it->second;
      DbfRecord found = get(at);
      if (u.deleted) {
        if (found.deleted()) continue;
        QString refusal;
        // A row added in this same merge has no stored record for the cursor to stand on, so the
        // deletion rules are asked only about rows up to `count`. The check moves the cursor, and
        // the caller has to position it again.
        if (container && at <= count) {
          c.setShowDeleted(true);
          c.go(at);
          refusal = container->deleteRefusal(table.toLower(), c);
        }
        if (refusal.isEmpty()) {
          found.setDeleted(true);
          mark(found, "*изм. ");
          ++n.deleted;
        } else {
          // The row stays undeleted, and this marker is not among those `stripMarkers` removes, so
          // the refusal remains visible after closing.
          mark(found, "*ош. удаления");
          ++n.refused;
        }
        put(at, std::move(found));
        continue;
      }
      if (sources) {
        if (found.deleted()) {
          found.setDeleted(false);
          // Stored before the loop, which fetches the row again through `get` and would otherwise
          // bring back its deletion mark. Only the matched row is revived; the others sharing the
          // code keep their marks.
          put(at, found);
        }
        const QString code = chars(k, 4, 17);
        // One instruction updates every source with the same characters 4-20, so `n.changed`
        // counts rows, not instructions. A blank code would tie unrelated rows together, so then
        // only the matched row is taken.
        const std::vector<uint32_t> same = code.trimmed().isEmpty() ? std::vector<uint32_t>{at} : byCode[code];
        for (uint32_t other : same) {
          DbfRecord r = get(other);
          if (im >= 0) r.set(im, u.rec.get(im));
          if (itStr >= 0) r.set(itStr, u.rec.get(itStr));
          mark(r, "*изм. ");
          put(other, std::move(r));
          ++n.changed;
        }
        continue;
      }
      found.setDeleted(false);
      // Only delivered fields are overwritten; the rest of the stored row stays.
      for (int f : u.present) found.set(f, u.rec.get(f));
      mark(found, "*изм. ");
      put(at, std::move(found));
      ++n.changed;
    }
    std::vector<DbfRecord> runs;
    runs.reserve(changed.size());
    // The map yields rows by ascending record number, so neighbours such as 5, 6 and 7 come out
    // together and can form one run.
    for (auto& [at, r] : changed) runs.push_back(std::move(r));
    writeInRuns(t, runs);
    // The numbers given to new rows assumed the append starts at `count` + 1. Any other start
    // means the table grew meanwhile, and throwing inside the transaction abandons the whole
    // merge.
    if (!added.empty() && t.append(added) != count + 1)
      throw Error(QStringLiteral("Классификатор изменён другой программой во время обновления"), t.path());
  });
  if (progress) progress->finish();
  return n;
}

int stripMarkers(DbfTable& t) {
  const int klient = t.fieldIndex(QStringLiteral("klient"));
  // Without `klient` the merge wrote no markers, so there is nothing to strip.
  if (klient < 0) return 0;
  std::unique_ptr<ui::Progress> progress;
  const int changed = rewriteUnderFileLock(
      t,
      [&](const DbfRecord& r, DbfRecord& w) {
        QString k = r.text(klient);
        const QString was = k;
        // The marker's own blank is part of the match. "*изм. ", three blanks and the stamp turn
        // into four blanks and the stamp, and trimming leaves the stamp.
        for (const QString& m : {QStringLiteral("***"), QStringLiteral("*новый"), QStringLiteral("*изм. ")})
          k.replace(m, QStringLiteral(" "));
        k = k.trimmed();
        // Compared trimmed, so a row differing only in outer blanks is not rewritten.
        if (k == was.trimmed()) return false;
        w.set(klient, Value(k));
        return true;
      },
      [&](int block, int blocks) {
        // Progress appears only for tables of more than four blocks. Cancelling throws out of the
        // rewrite.
        if (block == 0 && blocks > 4)
          progress = ui::interaction().progress(QStringLiteral("Обновление классификатора"), QStringLiteral("Снятие отметок"), blocks, true);
        if (progress && !progress->step(block + 1)) throw Error(QStringLiteral("Обновление прервано пользователем"), t.path());
      });
  if (progress) progress->finish();
  return changed;
}

QString updateFilePath(const QString& table) {
  return paths::resolve(shell::puth.get() + QStringLiteral("nvers\\") + table.trimmed().toUpper() + QStringLiteral("V.dbf"));
}

// Keeps the folder and suffix: "tsp15.dbf" gives "tsp15V.dbf" beside it.
QString updateCopyPath(const QString& classifierPath) {
  const QFileInfo info(classifierPath);
  return info.absoluteDir().filePath(info.completeBaseName() + QStringLiteral("V.") + info.suffix());
}

void klassifMerge() {
  using namespace shell;
  const QString table = basa.get().trimmed().toUpper();
  if (l_vib.get() != 0 || !klnomo.get().trimmed().isEmpty() || !roles::adminSession(grparol.get())) return;
  const QString file = updateFilePath(table);
  if (!QFileInfo::exists(file)) return;
  engine::Cursor* c = WorkAreas::session().find(rbasa.get());
  if (!c) return;
  if (ui::interaction().ask({QStringLiteral("Выполнить обновление классификатора?"), QString(), ui::Buttons::YesNo,
                             ui::Answer::No, ui::Icon::Question}) != ui::Answer::Yes)
    return;
  // Changes the shared setting itself, and must precede building `s`, which takes its value from
  // there.
  if ((table == u"TSP15" || table == u"TSP2N") && vvvrkr.get().trimmed().isEmpty()) vvvrkr = QStringLiteral("000");
  MergeSettings s{vvvrkr.get(), vvvel.get(), klientStamp(), {}};
  bool ok = false;
  const int year = grgod.get().trimmed().toInt();
  if (table == u"TSP2N" && year > 0) {
    // For 2024, a folder path containing "2024" gives the same path with "2023". A path without
    // the year comes back unchanged and would point at this year's own table, so `previousTsp2n`
    // then stays empty.
    QString prev = puth.get();
    prev.replace(QString::number(year), QString::number(year - 1));
    if (prev != puth.get()) s.previousTsp2n = paths::resolve(prev + QStringLiteral("tsp2n.dbf"));
  }
  // The merge runs without an order; this one is put back afterwards, or the browse goes on
  // unordered if it cannot be set.
  const QString order = c->order();
  const QString copy = updateCopyPath(c->table().path());
  try {
    // The merge reads the copy, so the file in `nvers` is not held open and can be removed after
    // the commit.
    copyTable(file, copy);
    auto update = DbfTable::open(copy, OpenMode::Shared);
    std::unique_ptr<engine::Container> container;
    try {
      container = engine::Container::open(paths::resolve(basebdg.get()), OpenMode::Shared);
    } catch (const Error&) {
      // A free table: no rule refuses a deletion.
    }
    c->setOrder(QString());
    applyUpdate(table, *c, pole.get().trimmed().isEmpty() ? table.toLower() : pole.get(), *update, s, container.get());
    ok = true;
  } catch (const Error& e) {
    ui::interaction().message(e.text() + QStringLiteral("\nОбновление классификатора не выполнено."), QStringLiteral("Ошибка"),
                              ui::Icon::Warning);
  }
  // The update file goes only once the merge is committed.
  if (ok) QFile::remove(file);
  else QFile::remove(copy);
  c->table().refresh();
  try {
    c->setOrder(order);
  } catch (const Error&) {
    c->setOrder(QString());
  }
  c->goTop();
}

void klassifStripMarkers() {
  using namespace shell;
  engine::Cursor* c = WorkAreas::session().find(rbasa.get());
  if (!c) return;
  const QString copy = updateCopyPath(c->table().path());
  if (!QFileInfo::exists(copy)) return;
  try {
    stripMarkers(c->table());
    // Removed only after the markers are stripped: if that throws, the copy stays and the next
    // closing tries again.
    QFile::remove(copy);
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral("Сообщение"), ui::Icon::Warning);
  }
}

}  // namespace orve::refdata
