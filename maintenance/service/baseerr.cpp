#include "maintenance/service/baseerr.h"

#include "maintenance/arj/arj.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/engine/container.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/state.h"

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

}  // namespace

int errorNumber(const std::exception& e) {
  if (dynamic_cast<const FileInUse*>(&e)) return kAccessDenied;
  if (const auto* err = dynamic_cast<const Error*>(&e)) {
    for (const char* m : kIndexMessages)
      if (err->message() == QString::fromUtf8(m)) return kIndexMismatch;
  }
  return 0;
}

bool recoverDatabase() {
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
  const QString index = paths::resolve(paths::withExtension(shell::grptbc.get(), QStringLiteral("DCX")));
  if (QFileInfo::exists(index)) QFile::remove(index);
  bool packed = false;
  try {
    auto c = engine::Container::open(container, OpenMode::Exclusive);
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

ErrorAction baseerr(int number) {
  if (number == kAccessDenied) return ErrorAction::Ignore;
  if (number == kIndexMismatch) recoverDatabase();
  return ErrorAction::Retry;
}

void underBaseerr(const std::function<void()>& command) {
  try {
    command();
    return;
  } catch (const std::exception& e) {
    if (baseerr(errorNumber(e)) == ErrorAction::Ignore) return;
  }
  command();  // the hook is cleared: a second failure is the caller's
}

}  // namespace orve::service
