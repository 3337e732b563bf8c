// The reporting product's folder of the demo installation. The product lies outside the system:
// the export form needs only its container to exist and the year's program to run, so the
// container is an empty catalogue and the program a script that keeps what it was told.
#include "tools/demo/product.h"

#include <QDir>
#include <QFile>

#include "platform/core/error.h"
#include "platform/engine/container.h"

namespace orve::demo {

void layReportingProduct(const QString& root, int year) {
  const QString folder = root + QLatin1Char('/') + QLatin1String(kProductFolder);
  if (!QDir().mkpath(folder + QStringLiteral("/res")))
    throw Error(QStringLiteral("Не удалось создать папку"), folder + QStringLiteral("/res"));
  engine::Container::create(folder + QStringLiteral("/REXBASE.DBC"));

  const QString program = folder + QStringLiteral("/rexa%1.exe").arg(year % 100, 2, 10, QLatin1Char('0'));
  QFile f(program);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw Error(QStringLiteral("Не удалось создать файл"), program);
  const QByteArray script =
      "#!/bin/sh\n"
      "# The reporting product's stand-in: the day, the time and the two arguments, one run a line.\n"
      "printf '%s %s %s\\n' \"$(date '+%d.%m.%Y %H:%M:%S')\" \"$1\" \"$2\" >> \"$(dirname \"$0\")/" +
      QByteArray(kProductLog) + "\"\n";
  if (f.write(script) != script.size()) throw Error(QStringLiteral("Не удалось записать файл"), program);
  f.close();
  f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                   QFile::ReadOther | QFile::ExeOther);
}

}  // namespace orve::demo
