#include "refdata/klasedit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/engine/keyexpr.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "refdata/klassif.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/decorator.h"
#include "shell/state.h"

namespace orve::refdata {

using namespace orve::shell;

namespace {

// Whether the row the cycle began on was marked deleted.
bool g_startDeleted = false;

QString keyOf(const DbfTable& t, const DbfRecord& r) {
  QString v = decode(CodePage::Cp1251, engine::KeyExpr(pole.get().trimmed(), t).key(r));
  while (v.endsWith(u' ')) v.chop(1);
  return v;
}

QString workPath(const QString& n) {
  QString dir = dfoxus.get().trimmed();
  if (!dir.isEmpty() && !dir.endsWith(u'\\') && !dir.endsWith(u'/')) dir += u'\\';
  return dir + workTableBase(n) + QStringLiteral(".dbf");
}

void dropWorkTable(const QString& n) {
  const QString alias = workTableBase(n);
  WorkAreas::session().close(alias);
  const QString stored = VarStore::global().get(QStringLiteral("qq") + n).text().trimmed();
  if (stored.isEmpty()) return;
  const QFileInfo fi(paths::resolve(stored));
  const QString base = fi.absolutePath() + u'/' + fi.completeBaseName();
  for (const char* ext : {".dbf", ".fpt", ".cdx", ".otx", ".olg", ".bak"}) QFile::remove(base + QLatin1String(ext));
}

// qv: every row with the starting key, and `qqdele`.
void copyToQv(DbfTable& t, const QString& key) {
  dropWorkTable(QStringLiteral("v"));
  std::vector<DbfField> fields = t.fields();
  fields.push_back(DbfField::C("qqdele", 1));
  const QString stored = workPath(QStringLiteral("v"));
  VarStore::global().set(QStringLiteral("qqv"), Value(stored));
  {
    auto qv = DbfTable::create(paths::resolve(stored), fields);
    t.scan([&](const DbfRecord& r) {
      if (keyOf(t, r) != key) return true;
      DbfRecord c = qv->blank();
      for (int i = 0; i < static_cast<int>(t.fields().size()); ++i) c.set(t.field(i).name, r.get(i));
      c.set(QStringLiteral("qqdele"), Value(r.deleted() ? QStringLiteral("d") : QStringLiteral(" ")));
      qv->append(c);
      return true;
    });
  }
  WorkAreas::session().open(workTableBase(QStringLiteral("v")), paths::resolve(stored));
}

void reselect() {
  const QString area = basa.get().trimmed().toLower();
  if (!area.isEmpty() && WorkAreas::session().isOpen(area)) WorkAreas::session().select(area);
}

// The key columns that stay read-only in place open for the cycle where its confirmation
// carries the change (the organisation's name); elsewhere they stay read-only.
void unlockKeys(Browse& b, bool cycle) {
  const QString table = basa.get().trimmed().toUpper();
  ui::BrowseModel& m = b.model();
  for (int c = 0; c < m.columnCount(); ++c) {
    const QString f = m.column(c).field;
    if (f.isEmpty() || !keyLocked(table, f)) continue;
    ui::BrowseColumn col = m.column(c);
    col.readOnly = !(cycle && table == u"BSPORG");
    m.setColumn(c, col);
  }
}

void openCycle(Browse& b) {
  ui::BrowseWindow& w = *b.window();
  const int row = w.currentRow();
  if (row < 0) return;
  // 1. The browser's own order again.
  if (!b.temporaryOrder().isEmpty()) b.dropTemporaryOrder();
  if (!tb.get().trimmed().isEmpty()) b.orderByTag(tb.get().trimmed());
  const uint32_t recno = b.currentRecno();
  if (!recno) return;
  DbfTable& t = b.table();
  const DbfRecord rec = t.read(recno);
  const QString key = keyOf(t, rec);
  rzap = static_cast<int>(recno);
  polerzap = key;
  polerzap0 = key;
  g_startDeleted = t.isDeleted(recno);
  dropWorkTable(QStringLiteral("e"));
  try {
    copyToQv(t, key);
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral("Ошибка!"), ui::Icon::Critical);
  }
  reselect();
  enterEditMode(b);
  ui::interaction().wait(QStringLiteral("Режим корректировки."), 0, true);
}

}  // namespace

void enterEditMode(Browse& b) {
  // The arrows keep to the row; Ctrl+Left undoes, Ctrl+N appends.
  bindEditKey(b, QKeySequence(Qt::Key_Down), [] {});
  bindEditKey(b, QKeySequence(Qt::Key_Up), [] {});
  bindEditKey(b, QKeySequence(Qt::CTRL | Qt::Key_Left), [] {
    if (bcbrwtoolbar* bar = brotlbBar()) bar->press(QStringLiteral("bcvosvratbutton1"));
  });
  bindEditKey(b, QKeySequence(Qt::CTRL | Qt::Key_N), [] {
    if (bcbrwtoolbar* bar = brotlbBar()) bar->press(QStringLiteral("bcappebutton1"));
  });
  if (bcbrwtoolbar* bar = b.toolBar()) {
    for (const char* i : {"bcvosvratbutton1", "bcdelebutton1", "bcappebutton1"}) bar->enable(QString::fromLatin1(i));
    bar->show(QStringLiteral("bcctrlwbutton1"));
    bar->enable(QStringLiteral("bcctrlwbutton1"));
    for (const char* i : {"bcfindbutton1", "bcexlbutton1", "bcprintbutton1", "bcgotopbutton1", "bcprevbutton1", "bcnextbutton1",
                          "bcbottombutton1", "bcexibutton1", "bcfilterbutton1", "bcsortubutton1", "bcsortvbutton1"})
      bar->enable(QString::fromLatin1(i), false);
  }
  b.model().setReadOnly(false);
  unlockKeys(b, true);
  klassifColours(b);
  b.model().invalidate();
}

namespace {

// The table at `path` under its file lock inside the running transaction, `korg` old → new.
void renameKorg(const QString& path, const QString& oldKey, const QString& newKey) {
  if (!QFileInfo::exists(path)) return;
  std::unique_ptr<DbfTable> t;
  try {
    t = DbfTable::open(path, OpenMode::Shared);
  } catch (const Error&) {
    throw FileInUse(QString(), path);
  }
  const int fi = t->fieldIndex(QStringLiteral("korg"));
  if (fi < 0) return;
  try {
    writeUnderFileLock(*t, [&] {
      std::vector<uint32_t> hits;
      t->scan([&](const DbfRecord& r) {
        QString v = r.get(fi).text();
        while (v.endsWith(u' ')) v.chop(1);
        if (v == oldKey) hits.push_back(r.recno());
        return true;
      });
      for (uint32_t n : hits) {
        DbfRecord r = t->read(n);
        r.set(fi, Value(newKey));
        t->write(r);
      }
    });
  } catch (const FileInUse&) {
    throw FileInUse(QString(), path);
  }
}

bool confirmCycle(Browse& b) {
  DbfTable& t = b.table();
  const uint32_t recno = b.currentRecno();
  if (!recno) return false;
  // 1. The stamp, written under the row's lock.
  engine::Cursor* c = b.cursor() && &b.cursor()->table() == &t ? b.cursor() : nullptr;
  try {
    const bool take = c && t.mode() != OpenMode::Exclusive && !c->isLocked(recno);
    if (take && !c->rlock(recno)) throw Error(QStringLiteral("Запись занята другим пользователем."), t.path());
    DbfRecord rec = t.read(recno);
    if (t.fieldIndex(QStringLiteral("klient")) >= 0) rec.set(QStringLiteral("klient"), Value(klientStamp()));
    t.write(rec);
    if (take) c->unlock(recno);
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral("Ошибка!"), ui::Icon::Critical);
    return false;
  }
  // 2. The key cascade.
  const QString oldKey = polerzap.get().trimmed();
  const QString newKey = keyOf(t, t.read(recno));
  const QString table = basa.get().trimmed().toUpper();
  if (!oldKey.isEmpty() && oldKey != newKey && table == u"BSPORG" && pole.get().trimmed().compare(u"korg", Qt::CaseInsensitive) == 0) {
    QString bsporg1;
    try {
      auto container = engine::Container::open(paths::resolve(basebdg.get()), OpenMode::Shared);
      if (container->hasTable(QStringLiteral("bsporg1"))) bsporg1 = container->tablePath(QStringLiteral("bsporg1"));
    } catch (const Error&) {
    }
    const QString bspl = paths::resolve(puth.get().trimmed() + QStringLiteral("bspl.dbf"));
    if (!cascadeKorg(bsporg1, bspl, oldKey, newKey)) {
      ui::interaction().message(QStringLiteral("Повторите завершение режима корректировки или выполните отмену."),
                                QStringLiteral("Корректировка не завершена!"), ui::Icon::Critical);
      return false;
    }
  }
  return true;
}

void closeCycle(Browse& b) {
  endEditMode(b);
  unlockKeys(b, false);
  rzap = 0;
  polerzap = QString();
  dropWorkTable(QStringLiteral("v"));
  dropWorkTable(QStringLiteral("e"));
  reselect();
  b.model().invalidate();
}

}  // namespace

bool cascadeKorg(const QString& bsporg1Path, const QString& bsplPath, const QString& oldKey, const QString& newKey) {
  Transactions& tr = Transactions::instance();
  const int level = tr.level();
  try {
    tr.begin();
    if (!bsporg1Path.isEmpty()) renameKorg(bsporg1Path, oldKey, newKey);
    renameKorg(bsplPath, oldKey, newKey);
    tr.end();
  } catch (const Error& e) {
    while (tr.level() > level) tr.rollback();
    ui::interaction().wait(QStringLiteral("Получатель не доступен для изменений.Файл ") + QFileInfo(e.file()).completeBaseName().toLower() +
                           QStringLiteral("!"));
    return false;
  }
  return true;
}

void bceditbutton() {
  if (mgrbrw.get().trimmed().compare(u"klassif", Qt::CaseInsensitive) != 0) return;
  Browse* b = currentBrowse();
  if (!b || !b->window()) return;
  if (b->model().readOnly()) {
    openCycle(*b);
    return;
  }
  if (!confirmCycle(*b)) return;
  closeCycle(*b);
  ui::interaction().wait(QStringLiteral("Корректировка завершена."), 0, true);
}

void registerEditing() { Commands::instance().add(QStringLiteral("bceditbutton"), [](const CommandArgs&) { bceditbutton(); }); }

}  // namespace orve::refdata
