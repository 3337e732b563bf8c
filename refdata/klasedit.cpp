#include "refdata/klasedit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/engine/keyexpr.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "refdata/cascade.h"
#include "refdata/dogf1.h"
#include "refdata/editstate.h"
#include "refdata/frmbrw.h"
#include "refdata/klassif.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/decorator.h"
#include "shell/state.h"

namespace orve::refdata {

using namespace orve::shell;

// ---- What the parts of the cycle share ----

namespace edit {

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

void reselect() {
  const QString area = basa.get().trimmed().toLower();
  if (!area.isEmpty() && WorkAreas::session().isOpen(area)) WorkAreas::session().select(area);
}

std::function<void(ui::BrowseWindow&)>& nestedOpened() {
  static std::function<void(ui::BrowseWindow&)> hook;
  return hook;
}

void cycleButtons(bcbrwtoolbar* bar) {
  if (!bar) return;
  for (const char* i : {"bcvosvratbutton1", "bcdelebutton1", "bcappebutton1"}) bar->enable(QString::fromLatin1(i));
  bar->show(QStringLiteral("bcctrlwbutton1"));
  bar->enable(QStringLiteral("bcctrlwbutton1"));
  for (const char* i : {"bcfindbutton1", "bcexlbutton1", "bcprintbutton1", "bcgotopbutton1", "bcprevbutton1", "bcnextbutton1",
                        "bcbottombutton1", "bcexibutton1", "bcfilterbutton1", "bcsortubutton1", "bcsortvbutton1"})
    bar->enable(QString::fromLatin1(i), false);
}

void runNested(ui::BrowseWindow& w) {
  if (ui::MainWindow* main = ui::programWindow()) ui::runBrowse(*main, w);
}

}  // namespace edit

using edit::dropWorkTable;
using edit::keyOf;
using edit::reselect;

namespace {

// qv: every row with the starting key, and `qqdele`.
void copyToQv(DbfTable& t, const QString& key) {
  dropWorkTable(QStringLiteral("v"));
  std::vector<DbfField> fields = t.fields();
  fields.push_back(DbfField::C("qqdele", 1));
  const QString stored = edit::workPath(QStringLiteral("v"));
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

// The key columns stay read-only in place where no cascade carries their change; in the cycle
// they open where confirmation carries it (the organisation's name, the account and bank).
void unlockKeys(Browse& b, bool cycle) {
  const QString table = basa.get().trimmed().toUpper();
  const bool carried = table == u"BSPORG" || table == u"BSPORG1";
  ui::BrowseModel& m = b.model();
  for (int c = 0; c < m.columnCount(); ++c) {
    const QString f = m.column(c).field;
    if (f.isEmpty() || !keyLocked(table, f)) continue;
    ui::BrowseColumn col = m.column(c);
    col.readOnly = !(cycle && carried);
    m.setColumn(c, col);
  }
}

bool isKlassDogovor() { return mgrbrw.get().trimmed().compare(u"klass_d", Qt::CaseInsensitive) == 0; }

void openCycle(Browse& b) {
  ui::BrowseWindow& w = *b.window();
  const int row = w.currentRow();
  if (row < 0) return;
  // The browser's own order again.
  if (!b.temporaryOrder().isEmpty()) b.dropTemporaryOrder();
  if (!tb.get().trimmed().isEmpty()) b.orderByTag(tb.get().trimmed());
  const uint32_t recno = b.currentRecno();
  if (!recno) return;
  DbfTable& t = b.table();
  const DbfRecord rec = t.read(recno);
  const QString key = keyOf(t, rec);
  const bool deleted = t.isDeleted(recno);
  rzap = static_cast<int>(recno);
  rzap0 = static_cast<int>(recno);
  polerzap = key;
  polerzap0 = key;
  dropWorkTable(QStringLiteral("e"));
  try {
    copyToQv(t, key);
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral("Ошибка!"), ui::Icon::Critical);
  }
  reselect();
  enterEditMode(b);
  ui::interaction().wait(QStringLiteral("Режим корректировки."), 0, true);
  // A row without a key is not corrected in place: new rows come in instead, and the cycle is
  // confirmed as soon as they are in.
  if (key.trimmed().isEmpty() && !deleted) {
    ui::interaction().wait(QStringLiteral("Нельзя корректировать запись с пустым значением ключа. Включение режима добавления."), 1, true);
    bcappebutton();
    if (browseOf(&w) == &b && !w.model().readOnly()) bceditbutton();
  }
}

}  // namespace

void enterEditMode(Browse& b) {
  // The arrows keep to the row; Ctrl+Left undoes, Ctrl+N appends, F1 looks the code up.
  bindEditKey(b, QKeySequence(Qt::Key_Down), [] {});
  bindEditKey(b, QKeySequence(Qt::Key_Up), [] {});
  bindEditKey(b, QKeySequence(Qt::CTRL | Qt::Key_Left), [] {
    if (bcbrwtoolbar* bar = brotlbBar()) bar->press(QStringLiteral("bcvosvratbutton1"));
  });
  bindEditKey(b, QKeySequence(Qt::CTRL | Qt::Key_N), [] {
    if (bcbrwtoolbar* bar = brotlbBar()) bar->press(QStringLiteral("bcappebutton1"));
  });
  bindEditKey(b, QKeySequence(Qt::Key_F1), frmbrw);
  bindEditRightClick(b, [](ui::BrowseWindow&, int) { frmbrw(); });
  otkrdoku = QStringLiteral("f1");
  edit::cycleButtons(b.toolBar());
  // What is typed stays in the row's buffer until the cycle is confirmed.
  if (!b.model().buffered()) b.model().setBuffered(true);
  b.model().setReadOnly(false);
  unlockKeys(b, true);
  klassifColours(b);
  b.model().invalidate();
}

namespace {

// The account and bank of a key `nrs+nomb`: its first 20 characters and the rest.
std::pair<QString, QString> splitAccount(const QString& key) { return {key.left(20).trimmed(), key.mid(20).trimmed()}; }

// Carries a changed key of the classifier into the tables that refer to it. False when the
// cascade could not be done (the message is shown). With `askOnly` nothing is written: the
// question the cascade asks is asked, and false means the user did not agree.
bool carryKey(const QString& oldKey, const QString& newKey, bool askOnly = false) {
  if (oldKey.trimmed().isEmpty() || oldKey == newKey) return true;
  const QString table = basa.get().trimmed().toUpper();
  QString key = pole.get().trimmed().toLower();
  key.remove(u' ');
  if (table == u"BSPORG" && key == u"korg") {
    QString bsporg1;
    try {
      auto container = engine::Container::open(paths::resolve(basebdg.get()), OpenMode::Shared);
      if (container->hasTable(QStringLiteral("bsporg1"))) bsporg1 = container->tablePath(QStringLiteral("bsporg1"));
    } catch (const Error&) {
    }
    const QString bspl = paths::resolve(puth.get().trimmed() + QStringLiteral("bspl.dbf"));
    return askOnly || cascadeKorg(bsporg1, bspl, oldKey, newKey);
  }
  if (table == u"BSPORG1" && key == u"nrs+nomb") {
    const auto [newNrs, newNomb] = splitAccount(newKey);
    const auto [oldNrs, oldNomb] = splitAccount(oldKey);
    Browse* b = currentBrowse();
    const QString own = b ? b->table().path() : QString();
    if (askOnly) return fubspor1Agreed(oldNrs, oldNomb, own);
    return fubspor1(newNrs, newNomb, oldNrs, oldNomb, own, budgetDepartmentFolder(), false);
  }
  return true;
}

bool confirmCycle(Browse& b) {
  DbfTable& t = b.table();
  const uint32_t recno = b.currentRecno();
  if (!recno) return false;
  // The typed values with the stamp, written under the row's lock when nobody changed the row
  // since the cycle read it (a refusal keeps the values for another try or the undo), and the
  // key cascade with them in one transaction: a cascade that cannot be made takes the row's
  // change back too, and a process killed half-way leaves every table as it was.
  const uint32_t typed = b.model().pendingRecno();
  const QString refusal = QStringLiteral("Повторите завершение режима корректировки или выполните отмену.");
  auto refuse = [&] {
    ui::interaction().message(refusal, QStringLiteral("Корректировка не завершена!"), ui::Icon::Critical);
    return refusal;
  };
  // The cascade's question comes first, so that no table waits for the answer.
  {
    const std::optional<DbfRecord> pending = b.model().pendingRecord();
    const DbfRecord now = pending && typed == recno ? *pending : t.read(recno);
    const uint32_t start = static_cast<uint32_t>(std::max(0, rzap0.get()));
    if (!carryKey(polerzap.get().trimmed(), keyOf(t, now), true) ||
        (start && start != recno && start <= t.recordCount() && !carryKey(polerzap0.get().trimmed(), keyOf(t, t.read(start)), true))) {
      refuse();
      return false;
    }
  }
  bool refused = false;
  auto cascade = [&]() -> QString {
    if (const auto& hook = confirmationWritten()) hook(t.path());
    // The row under correction against the key it had when it became so; and when an append
    // step moved the correction to a new row, the row the cycle began on against its starting
    // key too.
    bool done = carryKey(polerzap.get().trimmed(), keyOf(t, t.read(recno)));
    const uint32_t start = static_cast<uint32_t>(std::max(0, rzap0.get()));
    if (done && start && start != recno && start <= t.recordCount())
      done = carryKey(polerzap0.get().trimmed(), keyOf(t, t.read(start)));
    refused = !done;
    return done ? QString() : refusal;
  };
  // The cascade's tables stay locked until the transaction is over; its messages wait for that.
  CascadeHold hold;
  const bool written =
      b.model().commitRow({{QStringLiteral("klient"), Value(klientStamp())}}, typed != 0 ? typed : recno, cascade).isEmpty();
  if (refused) {
    hold.showNotice();
    refuse();
  }
  return written;
}

void closeCycle(Browse& b) {
  endEditMode(b);
  unlockKeys(b, false);
  rzap = 0;
  rzap0 = 0;
  polerzap = QString();
  dropWorkTable(QStringLiteral("v"));
  dropWorkTable(QStringLiteral("e"));
  reselect();
  b.model().invalidate();
}

// The contracts classifier: the button only switches between read-only and writable.
void toggleContracts(Browse& b) {
  ui::BrowseModel& m = b.model();
  if (m.readOnly()) {
    rzap = static_cast<int>(b.currentRecno());
    m.setReadOnly(false);
    bindDogf1(b);
    m.setColourRule([&t = b.table()](const DbfRecord& r, int) -> QColor {
      const int at = rzap.get();
      const QString guard = polerzap.get().trimmed();
      bool cyan = at == 0 || static_cast<int>(r.recno()) == at;
      if (!cyan && !guard.isEmpty()) {
        try {
          cyan = keyOf(t, r) == guard;
        } catch (const std::exception&) {
        }
      }
      return cyan ? colour::corrected : colour::white;
    });
  } else {
    m.setReadOnly(true);
    unbindDogf1(b);
    m.setColourRule([](const DbfRecord&, int) { return colour::white; });
  }
  m.invalidate();
}

}  // namespace

void bceditbutton() {
  Browse* b = currentBrowse();
  if (!b || !b->window()) return;
  if (isKlassDogovor()) {
    toggleContracts(*b);
    return;
  }
  if (mgrbrw.get().trimmed().compare(u"klassif", Qt::CaseInsensitive) != 0) return;
  if (b->model().readOnly()) {
    openCycle(*b);
    return;
  }
  if (!confirmCycle(*b)) return;
  closeCycle(*b);
  ui::interaction().wait(QStringLiteral("Корректировка завершена."), 0, true);
}

void registerEditing() {
  Commands::instance().add(QStringLiteral("bceditbutton"), [](const CommandArgs&) { bceditbutton(); });
  Commands::instance().add(QStringLiteral("bcappebutton"), [](const CommandArgs&) { bcappebutton(); });
  Commands::instance().add(QStringLiteral("frmbrw"), [](const CommandArgs&) { frmbrw(); });
  registerContractLists();
}

}  // namespace orve::refdata
