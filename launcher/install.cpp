#include "launcher/install.h"

#include "launcher/links.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "maintenance/arj/arj.h"
#include "maintenance/versions/nvers.h"
#include "maintenance/versions/orvepla.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/ui/interaction.h"
#include "shell/record.h"
#include "shell/state.h"

namespace orve::launcher {

namespace {

QString text(const QString& field) {
  try {
    return shell::recordValue(field).text().trimmed();
  } catch (const Error&) {
    return QString();  // a field that cannot be read counts as empty
  }
}

int number(const QString& field) {
  try {
    const Value v = shell::recordValue(field);
    return v.isNull() ? 0 : static_cast<int>(v.number().truncated().toInt64());
  } catch (const Error&) {
    return 0;
  }
}

// The shell's record routines read the file `dftgmem` names: here the start folder's.
void pointAtRecord(const QString& realStartFolder) { shell::dftgmem = recordFile(realStartFolder); }

QString in(const QString& folder, const QString& name) { return paths::nameIn(folder, name); }

void say(const QString& message, ui::Icon icon = ui::Icon::Warning) { ui::interaction().message(message, QString(), icon); }

// The preparatory program, run by its file and waited for; nothing in the value is a command.
void runPreparatory(const QString& start, const QString& progrust) {
  if (progrust.isEmpty()) return;
  QString program;
  try {
    program = in(start, progrust);
  } catch (const Error& e) {
    say(e.text());  // refused: the installation goes on without it
    return;
  }
  if (!QFileInfo(program).isFile()) return;
  QProcess p;
  p.setProgram(program);
  p.setWorkingDirectory(start);
  p.start();
  if (!p.waitForStarted()) {
    say(QStringLiteral("Не удалось запустить ") + progrust);
    return;
  }
  arj::waitForExit(p);
}

// The package step: extracted when it brings a newer program, deleted once the program is there.
void unpack(const QString& source, const QString& package, const QString& program) {
  if (!QFileInfo(package).isFile()) return;
  if (QFileInfo(program).isFile() && !versions::newerFileAt(package, program)) return;
  const arj::Outcome out = arj::extractFlat(package, source);
  ui::interaction().wait(QStringLiteral("Установка версии."), 0.1, true);
  if (!out.ok) {
    // Another workstation that extracted the same package may have deleted it meanwhile.
    if (QFileInfo(package).isFile()) say(out.message);
    return;
  }
  if (QFileInfo(program).isFile()) QFile::remove(package);
}

void installFailed(const QString& when, int error) {
  ui::Question q;
  q.text = QStringLiteral("Установка версии от ") + when + QStringLiteral(" не выполнена.");
  q.title = QStringLiteral("Файл занят ") + QString::number(error).rightJustified(10);
  q.icon = ui::Icon::Warning;
  ui::interaction().ask(q);
}

// The program step: S over L, L kept first as its backup copy.
void install(const QString& s, const QString& l, const QString& name, bool ask) {
  const QFileInfo si(s);
  if (!si.isFile()) return;
  if (!QFileInfo(l).isFile()) {
    if (versions::signatureChecked(s)) {
      int error = 0;
      if (!versions::copyOver(s, l, &error)) installFailed(stampOf(si.lastModified()), error);
    }
    return;
  }
  if (!versions::newerFileAt(s, l)) return;
  // The user is asked about a version only once it is known to be ours.
  if (!versions::signatureChecked(s)) return;
  const QString when = stampOf(si.lastModified());
  if (ask && !ui::interaction().confirm(QStringLiteral("Выполнить установку версии от ") + when + QStringLiteral(" для ") +
                                            name + QStringLiteral("? "),
                                        QString(), false))
    return;
  int error = 0;
  // The program is replaced only once its backup copy is whole.
  const QString backup = QFileInfo(l).absolutePath() + QLatin1Char('/') + backupName(QFileInfo(l).fileName());
  if (versions::copyOver(l, backup, &error) && versions::copyOver(s, l, &error)) {
    ui::interaction().wait(QStringLiteral("Выполнена установка версии от ") + when, 2, true);
    // The desktop shortcuts of earlier installations lead to what was replaced.
    lnk_path();
    return;
  }
  installFailed(when, error);
}

}  // namespace

QString recordFile(const QString& realStartFolder) {
  const QDir d(realStartFolder);
  for (const QString& n : d.entryList(QDir::Files))
    if (n.compare(QStringLiteral("tgmem.dbf"), Qt::CaseInsensitive) == 0) return d.filePath(n);
  return d.filePath(QStringLiteral("tgmem.dbf"));
}

StartRecord readRecord(const QString& realStartFolder) {
  StartRecord r;
  if (!QFileInfo(recordFile(realStartFolder)).isFile()) return r;
  pointAtRecord(realStartFolder);
  r.ptadm = text(QStringLiteral("ptadm"));
  r.ptbc = text(QStringLiteral("ptbc"));
  r.progrust = text(QStringLiteral("progrust"));
  r.ptexe = text(QStringLiteral("ptexe"));
  r.arh = text(QStringLiteral("arh"));
  r.god = text(QStringLiteral("god"));
  r.arm = text(QStringLiteral("arm"));
  r.ustvers = number(QStringLiteral("ustvers"));
  r.tese = number(QStringLiteral("tese"));
  return r;
}

void writeSwitch(const QString& realStartFolder, const QString& field, int value) {
  if (!QFileInfo(recordFile(realStartFolder)).isFile()) return;
  pointAtRecord(realStartFolder);
  shell::writeRecord(field, Value(Decimal::fromInt(value)));
}

QString stampOf(const QDateTime& t) {
  return t.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral("  ") + t.toString(QStringLiteral("hh:mm"));
}

QString versionText(const QDateTime& t) {
  return QStringLiteral("Версия ") + QString::number(t.date().year() - 2000) + QLatin1Char('.') +
         QString::number(t.date().month()) + QStringLiteral(" от ") + stampOf(t);
}

QString programName(const QString& realStartFolder, const QString& ptexe) {
  if (!ptexe.trimmed().isEmpty()) return ptexe.trimmed();
  const QString dev = QStringLiteral("orve06.exe");
  if (QFileInfo(paths::resolveIn(realStartFolder, dev)).isFile()) return dev;
  return QStringLiteral("orvefin.exe");
}

QString backupName(const QString& program) {
  const qsizetype dot = program.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? program + QLatin1Char('0') : program.left(dot) + QLatin1Char('0') + program.mid(dot);
}

QString packageName(const QString& program, const QString& arh) {
  if (!arh.trimmed().isEmpty()) return arh.trimmed();
  return paths::withExtension(program, QStringLiteral("arj"));
}

QString sourceFolder(const StartRecord& r) {
  if (!r.ptadm.isEmpty()) {
    const QString admin = paths::resolve(paths::withSlash(r.ptadm));
    if (QFileInfo(paths::resolveIn(admin, QStringLiteral("planbasb.dbf"))).isFile()) return admin;
  }
  if (r.ptbc.isEmpty()) return QString();
  return paths::resolve(paths::folderOf(r.ptbc) + QStringLiteral("nvers\\"));
}

VersionButton versionButton(const QString& realStartFolder) {
  const StartRecord r = readRecord(realStartFolder);
  const QString name = programName(realStartFolder, r.ptexe);
  try {
    const QFileInfo program(in(realStartFolder, name));
    if (!program.isFile()) return {QStringLiteral("Нет ") + name, false};
    const bool backup = QFileInfo(in(realStartFolder, backupName(name))).isFile();
    return {versionText(program.lastModified()), backup};
  } catch (const Error&) {
    return {QStringLiteral("Нет ") + name, false};
  }
}

NextOutcome next(const QString& realStartFolder, bool ask) {
  const StartRecord r = readRecord(realStartFolder);
  const QString name = programName(realStartFolder, r.ptexe);
  QString l;
  try {
    l = in(realStartFolder, name);
    const QString source = sourceFolder(r);
    runPreparatory(realStartFolder, r.progrust);
    if (!source.isEmpty() && QFileInfo(source).isDir()) {
      const QString s = in(source, name);
      unpack(source, in(source, packageName(name, r.arh)), s);
      // The sibling program of the administrator folder, whatever its date.
      if (!r.ptadm.isEmpty()) {
        const QString sibling = paths::resolveIn(paths::resolve(paths::withSlash(r.ptadm)), QStringLiteral("orve20061.exe"));
        if (QFileInfo(sibling).isFile() && versions::signatureChecked(sibling))
          versions::copyOver(sibling, QDir(realStartFolder).filePath(QStringLiteral("orve20061.exe")));
      }
      install(s, l, name, ask);
    }
  } catch (const Error& e) {
    say(e.text());
  }
  if (l.isEmpty() || !QFileInfo(l).isFile()) {
    ui::interaction().wait(QStringLiteral("Нет ") + name, 0, false);
    return NextOutcome::End;
  }
  return NextOutcome::Continue;
}

void restore(const QString& realStartFolder) {
  const StartRecord r = readRecord(realStartFolder);
  const QString name = programName(realStartFolder, r.ptexe);
  try {
    const QString l = in(realStartFolder, name), backup = in(realStartFolder, backupName(name));
    if (!QFileInfo(l).isFile() || !QFileInfo(backup).isFile()) return;
    const QString when = stampOf(QFileInfo(backup).lastModified());
    if (!ui::interaction().confirm(QStringLiteral("Выполнить восстановление версии от ") + when + QStringLiteral(" для ") +
                                       name + QStringLiteral("? "),
                                   QString(), false))
      return;
    int error = 0;
    if (!versions::copyOver(backup, l, &error)) {
      installFailed(when, error);
      return;
    }
    ui::interaction().wait(QStringLiteral("Восстановлена версия ") + name + QStringLiteral(" от ") + when, 0, false);
  } catch (const Error& e) {
    say(e.text());
  }
}

}  // namespace orve::launcher
