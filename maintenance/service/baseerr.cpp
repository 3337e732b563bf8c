#include "maintenance/service/baseerr.h"

#include "maintenance/arj/arj.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/engine/container.h"
#include "platform/engine/tags.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orve::service {
namespace {

// Messages of the tag layer that mean an index no longer fits its table.
constexpr const char* kIndexMessages[] = {
    "Файл тегов не открывается",
    "Индексный файл не открывается",
    "Файл не является индексом или повреждён",
    "Индексный файл повреждён",
};

// The table a failing index belongs to: the table of a tag file, or the table itself.
QString tableOfIndex(const QString& file) {
  const QFileInfo fi(file);
  const QString ext = fi.suffix().toLower();
  if (ext == u"dbf") return fi.absoluteFilePath();
  if (ext == u"otx") return fi.absoluteDir().filePath(fi.completeBaseName() + QStringLiteral(".dbf"));
  return QString();
}

// Rebuilds the tags of the container's tables from the container's definitions: the table's
// tag file and change log erased and made anew under exclusive use. Only the table of `file`
// when it names one of them; every table otherwise. A stand-alone index file is erased: its
// owner makes it again when it next orders by it.
void rebuildTags(engine::Container& c, const QString& file) {
  // The engine names real paths; a bare name is one of the database folder.
  const QString real = file.isEmpty() || !QFileInfo(file).isRelative() ? file : paths::resolveIn(c.folder(), file);
  const QString failing = real.isEmpty() ? QString() : tableOfIndex(real);
  if (!real.isEmpty() && failing.isEmpty()) {
    QFile::remove(real);
    return;
  }
  for (const QString& name : c.tables()) {
    const QString path = c.tablePath(name);
    if (!failing.isEmpty() && QFileInfo(path).canonicalFilePath() != QFileInfo(failing).canonicalFilePath()) continue;
    const std::vector<engine::TagDef> defs = c.tagsOf(name);
    auto t = DbfTable::open(path, OpenMode::Exclusive);
    const QFileInfo fi(path);
    for (const char* ext : {".otx", ".olg"}) QFile::remove(fi.absoluteDir().filePath(fi.completeBaseName() + QLatin1String(ext)));
    if (defs.empty()) continue;
    engine::TagSet tags(*t);
    for (const engine::TagDef& d : defs) tags.create(d);
    tags.save();
  }
}

}  // namespace

int errorNumber(const std::exception& e) {
  if (dynamic_cast<const FileInUse*>(&e)) return kAccessDenied;
  if (const auto* err = dynamic_cast<const Error*>(&e)) {
    for (const char* m : kIndexMessages)
      if (err->message() == QString::fromUtf8(m)) return kIndexMismatch;
  }
  return 0;
}

bool recoverDatabase(const QString& file) {
  auto& talk = ui::interaction();
  shell::WorkAreas::session().closeAll();
  talk.message(QStringLiteral("Будет выполнено восстановление базы данных."), QStringLiteral("Испорчен индекс"),
               ui::Icon::Information);
  const QString folder = paths::resolve(shell::puth.get());
  const arj::Outcome archived =
      arj::addFolder(paths::resolveIn(folder, QStringLiteral("BASERR.ARJ")), folder, {{QStringLiteral("*.*")}, {}, true});
  if (!archived.ok)
    talk.message(QStringLiteral("Архив BASERR.ARJ не создан. ") + archived.message, QStringLiteral("Испорчен индекс базы данных"),
                 ui::Icon::Critical);
  const QString container = paths::resolve(shell::grptbc.get());
  bool packed = false;
  try {
    auto c = engine::Container::open(container, OpenMode::Exclusive);
    rebuildTags(*c, file);
    packed = c->compact().isEmpty();
  } catch (const Error& e) {
    talk.message(e.text(), QStringLiteral("Испорчен индекс базы данных"), ui::Icon::Critical);
  }
  shell::WorkAreas::session().closeAll();
  if (!archived.ok || !packed) return false;
  talk.message(QStringLiteral("Создан архив BASERR.ARJ для разработчиков программы.База восстановлена."),
               QStringLiteral("Испорчен индекс базы данных"), ui::Icon::Information);
  return true;
}

ErrorAction baseerr(int number, const QString& file) {
  if (number == kAccessDenied) return ErrorAction::Ignore;
  if (number == kIndexMismatch) recoverDatabase(file);
  return ErrorAction::Retry;
}

void underBaseerr(const std::function<void()>& command) {
  try {
    command();
    return;
  } catch (const std::exception& e) {
    const auto* err = dynamic_cast<const Error*>(&e);
    if (baseerr(errorNumber(e), err ? err->file() : QString()) == ErrorAction::Ignore) return;
  }
  command();  // the hook is cleared: a second failure is the caller's
}

}  // namespace orve::service
