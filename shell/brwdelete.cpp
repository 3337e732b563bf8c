// The delete and undo presses of the record tool bar. Outside the classifier the delete button
// marks or recalls the whole list in one transaction under the table's file lock; in the
// classifier it marks one row under its record lock, refused when the container's rule finds
// rows that depend on it. Undo restores the row under correction from the copy `qv` kept when
// the correction began and marks the rows appended meanwhile (`qe`) deleted; the marked rows
// stay in the table until the table check of the service menu removes them.
#include <QFile>
#include <QFileInfo>

#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/expr/expr.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/decorator.h"
#include "shell/rowresolver.h"
#include "shell/rowrules.h"
#include "shell/state.h"

namespace orve::shell {

namespace {
const char* kUndoRefused =
    "Строка изменена другой локальной станцией после начала корректировки. Отмена не выполнена: изменения другой станции сохранены.";
}  // namespace


namespace {

bool inClassifier() { return mgrbrw.get().trimmed().toUpper() == QLatin1String("KLASSIF"); }

engine::Cursor* cursorOf(Browse& b) { return b.cursor() && &b.cursor()->table() == &b.table() ? b.cursor() : nullptr; }

void markRow(Browse& b, uint32_t recno, bool deleted) {
  writeUnderRowLock(b, recno, [&] { b.table().setDeleted(recno, deleted); });
}

QString workAlias(const char* n) {
  const QString a = rules::stateText(QStringLiteral("sq") + QLatin1String(n)).trimmed();
  return a.isEmpty() ? QStringLiteral("q") + QLatin1String(n) : a;
}

// Erases a work table with its memo, index and change-log files.
void eraseWorkTable(const char* n) {
  QString stored = rules::stateText(QStringLiteral("qq") + QLatin1String(n)).trimmed();
  if (stored.isEmpty()) return;
  const QString real = paths::resolve(stored);
  const QFileInfo fi(real);
  const QString base = fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName();
  for (const char* ext : {".dbf", ".fpt", ".cdx", ".otx", ".olg", ".bak"})
    for (const QString& e : {QString::fromLatin1(ext), QString::fromLatin1(ext).toUpper()}) QFile::remove(base + e);
}

// The key `pole` of a row, trailing blanks cut.
QString keyOf(const std::shared_ptr<const expr::Node>& key, const DbfTable& t, const DbfRecord& r) {
  RowResolver row(t, QFileInfo(t.path()).completeBaseName().toLower());
  row.setRecord(&r);
  expr::ChainResolver chain{&row, &VarStore::global().resolver()};
  QString v = expr::evaluate(*key, chain).text();
  while (v.endsWith(u' ')) v.chop(1);
  return v;
}

// The first classifier row whose key is `value`, 0 when none.
uint32_t rowWithKey(const std::shared_ptr<const expr::Node>& key, DbfTable& t, QString value) {
  while (value.endsWith(u' ')) value.chop(1);
  uint32_t found = 0;
  t.scan([&](const DbfRecord& r) {
    try {
      if (keyOf(key, t, r) == value) found = r.recno();
    } catch (const std::exception&) {
    }
    return found == 0;
  });
  return found;
}

// The dependent rows of a classifier row, as the container's rule finds them; empty when it
// may be deleted (or the table is not in the container).
QString refusal(Browse& b, uint32_t recno) {
  const QString dbc = grptbc.get().trimmed();
  if (dbc.isEmpty()) return QString();
  const QString real = paths::resolve(dbc);
  if (!QFileInfo::exists(real)) return QString();
  auto container = engine::Container::open(real, OpenMode::Shared);
  QString name = QFileInfo(basa.get().trimmed().replace(u'\\', u'/')).completeBaseName();
  if (name.isEmpty() || !container->hasTable(name)) name = b.tableName();
  if (!container->hasTable(name)) return QString();
  auto cursor = engine::Cursor::open(b.table().path(), OpenMode::Shared);
  cursor->setShowDeleted(true);
  cursor->go(recno);
  return container->deleteRefusal(name, *cursor);
}

void deleteList(Browse& b) {
  ui::BrowseWindow& w = *b.window();
  const int row = w.currentRow();
  if (row < 0) return;
  const bool recall = w.model().isDeleted(row);
  if (!recall && !ui::interaction().confirm(QStringLiteral("Пометить на удаление все записи списка?"), QStringLiteral("Удаление"), false))
    return;
  std::vector<uint32_t> recnos;
  w.model().forEachRow([&](int, const DbfRecord& r) {
    recnos.push_back(r.recno());
    return true;
  });
  const uint32_t at = b.currentRecno();
  DbfTable& t = b.table();
  try {
    writeUnderFileLock(t, [&] {
      for (uint32_t r : recnos) t.setDeleted(r, !recall);
    });
  } catch (const Error& e) {
    ui::interaction().message(e.message(), QStringLiteral("Удаление"), ui::Icon::Warning);
  }
  w.model().reload();
  if (w.model().rowOf(at) >= 0)
    b.goRecno(at);
  else
    b.goTop();
}

void deleteClassifierRow(Browse& b) {
  ui::BrowseWindow& w = *b.window();
  if (w.model().readOnly()) return;  // view mode
  const int row = w.currentRow();
  if (row < 0) return;
  const uint32_t recno = w.model().recnoAt(row);
  // The browse lets the pointer go while the mark changes.
  const QString kept = polerzap.get();
  polerzap = QString();
  try {
    if (w.model().isDeleted(row)) {
      markRow(b, recno, false);
    } else {
      QString why;
      try {
        why = refusal(b, recno);
      } catch (const Error&) {
      }
      if (why.isEmpty()) {
        markRow(b, recno, true);
      } else {
        markRow(b, recno, false);
        ui::interaction().message(QStringLiteral("Запись не может быть удалена. Есть дочерние записи. "), QStringLiteral("Ошибка!"),
                                  ui::Icon::Critical);
      }
    }
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral("Ошибка!"), ui::Icon::Critical);
  }
  polerzap = kept;
  w.model().invalidate();
}

}  // namespace

void bcdelebutton() {
  Browse* b = currentBrowse();
  if (!b) return;
  if (inClassifier())
    deleteClassifierRow(*b);
  else
    deleteList(*b);
}

void bcvosvratbutton() {
  if (!inClassifier()) return;
  Browse* b = currentBrowse();
  if (!b) return;
  // The append browse is open: Esc ends it without taking its rows.
  if (b->tableName().compare(workTableBase(QStringLiteral("e")), Qt::CaseInsensitive) == 0) {
    b->window()->end(ui::key::Esc);
    return;
  }
  const uint32_t started = static_cast<uint32_t>(std::max(0, rzap0.get()));
  const QString startKey = polerzap0.get();
  rzap = 0;
  rzap0 = 0;
  polerzap = QString();
  ui::BrowseWindow& w = *b->window();
  if (!w.model().readOnly()) {
    WorkAreas& areas = WorkAreas::session();
    DbfTable& t = b->table();
    std::shared_ptr<const expr::Node> key;
    try {
      key = expr::compile(pole.get().trimmed());
    } catch (const std::exception&) {
    }
    // The pending changes of the buffered row are dropped: the kept values replace them.
    if (engine::Cursor* c = cursorOf(*b); c && c->modified()) c->tableRevert();
    w.model().revertRow();
    const QString qeAlias = workAlias("e");
    if (engine::Cursor* qe = areas.find(qeAlias)) {
      ui::interaction().wait(QStringLiteral("Для полного удаления записей выполните проверку таблиц и базы из меню СЕРВИС."), 2, true);
      std::vector<QString> keys;
      if (key)
        qe->table().scan([&](const DbfRecord& r) {
          if (!r.deleted()) {
            try {
              keys.push_back(keyOf(key, qe->table(), r));
            } catch (const std::exception&) {
            }
          }
          return true;
        });
      for (const QString& k : keys) {
        try {
          if (uint32_t r = rowWithKey(key, t, k)) markRow(*b, r, true);
        } catch (const Error& e) {
          ui::interaction().message(e.text(), QStringLiteral("Ошибка!"), ui::Icon::Critical);
        }
      }
      areas.close(qeAlias);
      eraseWorkTable("e");
    }
    const QString qvAlias = workAlias("v");
    if (engine::Cursor* qv = areas.find(qvAlias)) {
      std::optional<DbfRecord> kept;
      qv->goTop();
      if (!qv->eof()) kept = qv->current();
      std::vector<std::pair<QString, Value>> values;
      bool wasDeleted = false;
      if (kept) {
        const DbfTable& vt = qv->table();
        for (int i = 0; i < static_cast<int>(vt.fields().size()); ++i) {
          const QString f = vt.field(i).name;
          if (f.compare(QLatin1String("qqdele"), Qt::CaseInsensitive) == 0)
            wasDeleted = kept->get(i).text().trimmed() == QLatin1String("d");
          else
            values.emplace_back(f, kept->get(i));
        }
      }
      areas.close(qvAlias);
      eraseWorkTable("v");
      // The row the correction began on, by its record number (its key may have changed);
      // without it, the row that still has the starting key.
      uint32_t target = started;
      if (!target && key) target = rowWithKey(key, t, startKey);
      // Only what this cycle wrote is taken back, and only while the row still holds it: a row
      // another workstation changed since is left as they made it, and the undo says so.
      const std::optional<QByteArray> ours = target ? w.model().lastWritten(target) : std::nullopt;
      if (kept && target && target <= t.recordCount()) {
        try {
          bool theirs = false;
          writeUnderRowLock(*b, target, [&] {
            t.refresh();
            const DbfRecord disk = t.read(target);
            DbfRecord rec = disk;
            for (const auto& [f, v] : values)
              if (t.fieldIndex(f) >= 0) rec.set(f, v);
            // What the cycle wrote through the browse must still be there (the deletion mark
            // aside: the cycle's delete button sets it, and undo clears it); a row written
            // otherwise is another workstation's when its change stamp is theirs.
            bool changedElsewhere = ours && disk.raw().mid(1) != ours->mid(1);
            const int fk = t.fieldIndex(QStringLiteral("klient"));
            if (!ours && fk >= 0) {
              const QString now = disk.get(fk).text().trimmed();
              QString began;
              for (const auto& [f, v] : values)
                if (f.compare(QLatin1String("klient"), Qt::CaseInsensitive) == 0) began = v.text().trimmed();
              changedElsewhere = now != began && !now.startsWith(machineUser().trimmed());
            }
            if (changedElsewhere) {
              theirs = true;
              return;
            }
            t.write(rec);
            t.setDeleted(target, wasDeleted);
          });
          if (theirs)
            ui::interaction().message(QString::fromUtf8(kUndoRefused), QStringLiteral("Отмена"), ui::Icon::Warning);
          else
            ui::interaction().wait(QStringLiteral("Отменены изменения в строке."), 2, true);
        } catch (const Error& e) {
          ui::interaction().message(e.text(), QStringLiteral("Ошибка!"), ui::Icon::Critical);
        }
      }
    }
    endEditMode(*b);
    w.model().invalidate();
    if (started && started <= b->table().recordCount()) b->goRecno(started);
  }
  w.model().invalidate();
}

}  // namespace orve::shell
