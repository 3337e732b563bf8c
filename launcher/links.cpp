#include "launcher/links.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/ui/interaction.h"
#include "shell/settings.h"

namespace orve::launcher {

QString makerSite() { return shell::settings::value(QStringLiteral("contacts"), QStringLiteral("site")); }

int GoURL(const std::optional<QString>& address, const std::optional<QString>& action) {
  const QString url = (address ? *address : makerSite()).trimmed();
  (void)action;  // "Open" is all the desktop does with an address
  static const char* const kSchemes[] = {"http:", "https:", "mailto:"};
  bool known = false;
  for (const char* scheme : kSchemes)
    if (url.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) known = true;
  if (!known) return kAccessDenied;
  return ui::interaction().openWithShell(url) ? kOpened : kNotOpened;
}

QString mailLink(const QString& address) {
  return QStringLiteral("mailto:") + address.trimmed() + QStringLiteral("?subject=Тема&body=Текст%20письма");
}

void lnk_path() {
  const QString desktop = ui::interaction().desktopFolder().trimmed();
  if (desktop.isEmpty() || !QFileInfo(desktop).isDir()) {
    ui::interaction().message(QStringLiteral("Директория \"Рабочего стола\" - не найдена."), QStringLiteral(" Error"),
                              ui::Icon::Critical);
    return;
  }
  for (const QString& name : {QStringLiteral("ОРВЕ БУХГАЛТЕРИЯ.lnk"), QStringLiteral("orvefin.lnk")}) {
    const QString file = QDir(desktop).filePath(name);
    if (!QFileInfo(file).isFile()) continue;
    if (QFile::remove(file))
      ui::interaction().wait(QDir::toNativeSeparators(file) + QStringLiteral(". Файл удален "), 0, false);
    else
      ui::interaction().message(QStringLiteral("Не удалось удалить файл ") + QDir::toNativeSeparators(file), QString(),
                                ui::Icon::Warning);
  }
}

}  // namespace orve::launcher
