// The sibling payment programs (see orvepla.h).
#include "maintenance/versions/orvepla.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include "maintenance/arj/arj.h"
#include "maintenance/versions/nvers.h"
#include "maintenance/versions/service.h"
#include "platform/core/paths.h"
#include "platform/sign/signature.h"
#include "platform/ui/interaction.h"
#include "shell/settings.h"
#include "shell/state.h"
#include "workstation/tables.h"

namespace orve::versions {

using namespace orve::shell;
using workstation::real;
using workstation::withSlash;

namespace {

QString stamp(const QFileInfo& f) {
  return f.lastModified().toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral("  ") +
         f.lastModified().toString(QStringLiteral("hh:mm"));
}

void button(bool on) {
  if (orveplaHooks().settingsButton) orveplaHooks().settingsButton(on);
}

struct ButtonOff {
  ButtonOff() { button(false); }
  ~ButtonOff() { button(true); }
};

// Extracts the package when it brings a program, and deletes it once the program is there.
void unpackPackage(const QString& package, const QString& folder, const QString& program) {
  if (!QFileInfo(package).isFile()) return;
  if (QFileInfo(program).isFile() && newerFileAt(package, program)) {
    arj::extractFlat(package, folder);
    ui::interaction().wait(QStringLiteral("Установка версии."), 0.1, false);
    if (QFileInfo(program).isFile()) QFile::remove(package);
  }
  if (!QFileInfo(program).isFile()) {
    arj::extractFlat(package, folder);
    if (QFileInfo(program).isFile()) QFile::remove(package);
  }
}

void install(const QString& s, const QString& t, const QString& name) {
  const QFileInfo si(s), ti(t);
  if (!si.isFile()) return;
  if (!ti.isFile()) {
    if (signatureChecked(s)) copyOver(s, t);
    return;
  }
  if (!newerFileAt(s, t)) return;
  // The user is asked about a version only once it is known to be ours.
  if (!signatureChecked(s)) return;
  const QString when = stamp(si);
  if (grustvers.get() == 1 &&
      !ui::interaction().confirm(QStringLiteral("Выполнить установку версии от ") + when + QStringLiteral(" для ") + name +
                                     QStringLiteral("? "),
                                 QString(), true))
    return;
  int error = 0;
  const QString previous = QFileInfo(t).absolutePath() + QLatin1Char('/') + previousCopy(name);
  // The program is replaced only once its previous version is kept.
  if (copyOver(t, previous, &error) && copyOver(s, t, &error)) {
    ui::interaction().wait(QStringLiteral("Выполнена установка версии от ") + when, 0, true);
    return;
  }
  ui::Question q;
  q.text = QStringLiteral("Установка версии от ") + when + QStringLiteral(" не выполнена.");
  q.title = QStringLiteral("Файл занят ") + QString::number(error).rightJustified(10);
  q.buttons = ui::Buttons::YesNo;
  q.icon = ui::Icon::Warning;
  ui::interaction().ask(q);
}

}  // namespace

OrveplaHooks& orveplaHooks() {
  static OrveplaHooks h;
  return h;
}

QString packageOf(const QString& year) {
  return year.trimmed().toInt() >= 2009 ? QStringLiteral("orvepdoc.arj") : QStringLiteral("orveplat.arj");
}
QString programOf(const QString& year) {
  return year.trimmed().toInt() >= 2009 ? QStringLiteral("orvepdoc.exe") : QStringLiteral("orveplat.exe");
}

QString sourceFolder() {
  if (!grptadm.get().trimmed().isEmpty() && !fplanbas.get().trimmed().isEmpty() && QFileInfo(real(fplanbas.get())).isFile())
    return withSlash(grptadm.get().trimmed());
  return withSlash(puth.get().trimmed()) + QStringLiteral("nvers\\");
}

bool signatureChecked(const QString& program) {
  if (sign::verifyFile(program, sign::signatureOf(program), installationKey())) return true;
  ui::interaction().message(QStringLiteral("Подпись файла ") + QFileInfo(program).fileName() +
                                QStringLiteral(" не подтверждена. Установка версии не выполнена."),
                            QString(), ui::Icon::Critical);
  return false;
}

QByteArray installationKey() { return settings::value(QStringLiteral("update"), QStringLiteral("publickey")).toUtf8(); }

OrveplaResult orvepla(int* exitCode) {
  ButtonOff off;
  const QString year = grgod.get();
  const QString name = programOf(year);
  const QString source = real(sourceFolder());
  const QString unpacked = paths::resolveIn(source, name);
  unpackPackage(paths::resolveIn(source, packageOf(year)), source, unpacked);

  const QString stored = withSlash(dfoxus1.get()) + name;
  const QString installed = paths::resolveIn(real(withSlash(dfoxus1.get())), name);
  install(unpacked, installed, name);
  if (!QFileInfo(installed).isFile()) {
    ui::interaction().message(QStringLiteral("Нет ") + stored);
    return OrveplaResult::Missing;
  }

  kol_nd = 4;
  vvv_pl = 1;
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("kol_nd"), QString::number(kol_nd.get()));
  env.insert(QStringLiteral("vvv_pl"), QString::number(vvv_pl.get()));
  p.setProcessEnvironment(env);
  const QString runner = settings::value(QStringLiteral("programs"), name);
  if (runner.isEmpty()) {
    p.setProgram(installed);
  } else {
    p.setProgram(runner);
    p.setArguments({installed});
  }
  if (!puth.get().trimmed().isEmpty()) p.setWorkingDirectory(real(puth.get()));
  p.setStandardInputFile(QProcess::nullDevice());
  p.start();
  if (!p.waitForStarted(-1)) {
    ui::interaction().wait(QStringLiteral("Нет доступа."), 1, false);
    return OrveplaResult::NotStarted;
  }
  arj::waitForExit(p);
  if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return OrveplaResult::Ran;
}

}  // namespace orve::versions
