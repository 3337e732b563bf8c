/*
 * Runs an external archiver as a child process and does the choosing, checking and placing of
 * files around it. Adding turns masks into a sorted list of relative names, writes them to a
 * temporary list file and starts the archiver in the folder those names are relative to.
 * Extracting tests the archive, reads its member list, unpacks into a temporary folder inside the
 * target and then renames the files into place; a refused archive is turned away before the target
 * folder is touched. Nothing is kept between calls: results travel in Outcome, whose exitCode is
 * -1 if the archiver did not run or ended abnormally.
 */
#include "maintenance/arj/arj.h"

#include "maintenance/arj/members.h"
#include "platform/core/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

namespace orve::arj {
namespace {

bool isSep(QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); }

// A DOS name pattern, matched without regard to case; "name.*" also takes "name", so "*.*"
// takes every file as it does on the workstations.
class Pattern {
 public:
  explicit Pattern(QString p) {
    // select passes an empty name for a mask that ends in a separator, such as "ISPOL\", and this
    // turns it into a match for the whole folder.
    if (p.isEmpty()) p = QStringLiteral("*.*");
    re_ = QRegularExpression(QRegularExpression::wildcardToRegularExpression(p, QRegularExpression::DefaultWildcardConversion),
                             QRegularExpression::CaseInsensitiveOption);
    dotStar_ = p.endsWith(QStringLiteral(".*"));
  }
  bool matches(const QString& name) const {
    if (re_.match(name).hasMatch()) return true;
    // For "budget.*" the name "BUDGET" fails the first test because the dot is missing; tried
    // again as "BUDGET." it matches. Names that already have a dot were settled by the first test.
    return dotStar_ && !name.contains(QLatin1Char('.')) && re_.match(name + QLatin1Char('.')).hasMatch();
  }

 private:
  QRegularExpression re_;
  bool dotStar_ = false;
};

Outcome notRun(const QString& message) {
  Outcome o;
  o.message = message;
  return o;
}

const QString& missingText() {
  static const QString t = QStringLiteral("Архиватор arj не найден");
  return t;
}

// Runs the archiver; ok when it ended normally with status 0.
Outcome run(const QStringList& args, const QString& workDir) {
  const QString program = archiver();
  if (program.isEmpty()) return notRun(missingText());
  QProcess p;
  p.setProgram(program);
  p.setArguments(args);
  p.setWorkingDirectory(workDir);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("ARJ_SW"));
  p.setProcessEnvironment(env);
  p.setStandardInputFile(QProcess::nullDevice());
  // Error text joins the normal output, so the one readAll below collects both into
  // Outcome::output.
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start();
  Outcome o;
  if (!p.waitForStarted(-1)) return notRun(QStringLiteral("Архиватор arj не запускается: ") + program);
  waitForExit(p);
  o.output = QString::fromLocal8Bit(p.readAll());
  // After a crash or a kill QProcess has no meaningful exit code, so -1 stands in and the run
  // counts as failed.
  o.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  o.ok = o.exitCode == 0;
  if (!o.ok) o.message = QStringLiteral("Архиватор arj завершился с кодом %1").arg(o.exitCode);
  return o;
}

// The names, one a line, in a list file that the archiver reads ("!file"), so that no name is
// ever taken for a switch and the command stays short.
bool writeList(QTemporaryFile& list, const QStringList& names) {
  list.setFileTemplate(QDir::tempPath() + QStringLiteral("/orve-arj-XXXXXX.lst"));
  if (!list.open()) return false;
  for (const QString& n : names) list.write(QFile::encodeName(n) + '\n');
  // Closing flushes the names to disk before the archiver reads them. The file itself lasts until
  // the QTemporaryFile is destroyed, so the caller must keep that object alive during the run.
  list.close();
  return true;
}

// The names must be relative to workDir, and realArchive must be absolute because the child
// process starts in workDir and would resolve a relative path there.
Outcome addNames(const QString& realArchive, const QString& workDir, const QStringList& names, bool flat) {
  QTemporaryFile list;
  if (!writeList(list, names)) return notRun(QStringLiteral("Не удалось записать список файлов для архиватора"));
  QStringList args{QStringLiteral("a"), realArchive};
  if (flat) args << QStringLiteral("-e");
  args << QLatin1Char('!') + list.fileName() << QStringLiteral("-y");
  Outcome o = run(args, workDir);
  o.added = static_cast<int>(names.size());
  // Status 0 alone is not taken as success: the archive must also exist afterwards.
  if (o.ok && !QFileInfo::exists(realArchive)) {
    o.ok = false;
    o.message = QStringLiteral("Архив не создан");
  }
  if (!o.ok) o.message += QStringLiteral(": ") + realArchive;
  return o;
}

// The list file holds one name a line, so a name with a line break would become two entries, and
// "*" or "?" could be read as a pattern instead of one file.
bool usableName(const QString& rel) {
  return !rel.contains(QLatin1Char('*')) && !rel.contains(QLatin1Char('?')) && !rel.contains(QLatin1Char('\n'));
}

}  // namespace

QString archiver() {
  // Empty entries are skipped because on Unix an empty PATH entry means the current folder.
  const QStringList dirs = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
  for (const QString& d : dirs) {
    if (!QDir::isAbsolutePath(d)) continue;  // "." and relative entries would reach data folders
    QFileInfo fi(QDir(d).filePath(QStringLiteral("arj")));
    if (fi.isFile() && fi.isExecutable()) return fi.absoluteFilePath();
  }
  return QString();
}

QStringList select(const QString& realFolder, const Selection& selection, const QString& realArchive) {
  std::vector<Pattern> exclusions;
  for (const QString& x : selection.exclusions) exclusions.emplace_back(x);
  const QString self = realArchive.isEmpty() ? QString() : QFileInfo(realArchive).absoluteFilePath();
  const QDir base(realFolder);
  // The set both sorts and removes duplicates: BUDGET.DBF, matched by "*.dbf" and by "budget.*",
  // is handed over once.
  std::set<QString> picked;
  for (const QString& mask : selection.masks) {
    // Splits the mask after its last separator: for "ISPOL\*.dbf" cut goes from 11 down to 6,
    // giving the prefix "ISPOL\" and the name "*.dbf". Without a separator cut reaches 0 and the
    // mask applies to realFolder itself.
    qsizetype cut = mask.size();
    while (cut > 0 && !isSep(mask[cut - 1])) --cut;
    const QString prefix = mask.left(cut), name = mask.mid(cut);
    const QString dir = prefix.isEmpty() ? realFolder : paths::resolveIn(realFolder, prefix);
    // A mask whose sub-folder does not exist adds nothing and is not an error.
    if (!QFileInfo(dir).isDir()) continue;
    const Pattern pattern(name);
    // Hidden files are taken; symbolic links are not, and linked folders are not entered.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                    selection.recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
      const QFileInfo fi = it.nextFileInfo();
      if (!pattern.matches(fi.fileName())) continue;
      bool excluded = false;
      for (const Pattern& x : exclusions) excluded = excluded || x.matches(fi.fileName());
      if (excluded || fi.absoluteFilePath() == self) continue;
      // Relative to the archived folder, not to the mask's sub-folder, so the stored name keeps
      // its "ISPOL/" part and fits the working directory that addFolder uses.
      const QString rel = base.relativeFilePath(fi.absoluteFilePath());
      if (usableName(rel)) picked.insert(rel);
    }
  }
  return QStringList(picked.begin(), picked.end());
}

Outcome addFile(const QString& realArchive, const QString& realFile) {
  const QFileInfo fi(realFile);
  if (!fi.isFile()) return notRun(QStringLiteral("Файл не найден: ") + realFile);
  if (archiver().isEmpty()) return notRun(missingText());
  return addNames(QFileInfo(realArchive).absoluteFilePath(), fi.absolutePath(), {fi.fileName()}, true);
}

std::optional<QStringList> addFilesListed(const QString& realArchive, const QStringList& realFiles) {
  // The first failure ends the loop, but files added before it stay in the archive, so nullopt
  // does not mean the archive is unchanged. On success the names include members that were there
  // before the call.
  for (const QString& f : realFiles)
    if (!addFile(realArchive, f).ok) return std::nullopt;
  const auto listed = members(realArchive);
  if (!listed) return std::nullopt;
  QStringList names;
  for (const Member& m : *listed) names << m.name;
  return names;
}

Outcome addFolder(const QString& realArchive, const QString& realFolder, const Selection& selection) {
  if (!QFileInfo(realFolder).isDir()) return notRun(QStringLiteral("Папка не найдена: ") + realFolder);
  if (archiver().isEmpty()) return notRun(missingText());
  // Made absolute once, for two uses: select compares it with the files found, to leave the
  // archive out, and the archiver runs in another working directory.
  const QString archive = QFileInfo(realArchive).absoluteFilePath();
  const QStringList names = select(realFolder, selection, archive);
  if (names.isEmpty()) {
    // Nothing was run, so exitCode stays -1 although ok is true; callers should decide by ok.
    Outcome o;
    o.ok = true;
    return o;
  }
  return addNames(archive, realFolder, names, false);
}

Outcome test(const QString& realArchive) {
  Outcome o = run({QStringLiteral("t"), QFileInfo(realArchive).absoluteFilePath(), QStringLiteral("-y")},
                  QFileInfo(realArchive).absolutePath());
  // The path is added only when the archiver returned a status; a missing archiver or a crash
  // keeps its message as it is.
  if (!o.ok && o.exitCode >= 0) o.message += QStringLiteral(": ") + realArchive;
  return o;
}

namespace {

// Moves the files the archiver wrote into `tmp` into the folder, all or none: each old file is
// moved aside into the temporary folder before the new one takes its name, and a failure puts
// every old file back and takes the new ones out.
Outcome placeExtracted(Outcome o, const QString& tmp, const QString& realFolder, QStringList* extracted) {
  // The list is complete before ".old" is created and before anything is moved, so files set aside
  // are never taken for new ones.
  std::vector<QFileInfo> fresh;
  QDirIterator it(tmp, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
  while (it.hasNext()) fresh.push_back(it.nextFileInfo());
  std::sort(fresh.begin(), fresh.end(), [](const QFileInfo& a, const QFileInfo& b) { return a.fileName() < b.fileName(); });
  // tmp must lie inside realFolder: std::rename does not work across file systems. After success
  // the old files stay here until the caller's QTemporaryDir removes them.
  const QString aside = tmp + QStringLiteral("/.old");
  if (!QDir().mkpath(aside)) return notRun(QStringLiteral("Не удалось создать временную папку в ") + realFolder);
  auto move = [](const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
  };
  std::vector<std::pair<QString, QString>> keptAside;  // target, its old file aside
  std::vector<QString> placed;                         // targets that hold a new file
  for (size_t i = 0; i < fresh.size(); ++i) {
    const QFileInfo& fi = fresh[i];
    const QString target = paths::resolveIn(realFolder, fi.fileName());
    bool ok = true;
    if (QFileInfo(target).isFile()) {
      // The index serves as the name aside, so names cannot clash within this folder.
      const QString old = aside + QLatin1Char('/') + QString::number(i);
      ok = move(target, old);
      if (ok) keptAside.emplace_back(target, old);
    }
    ok = ok && move(fi.absoluteFilePath(), target);
    if (!ok) {
      // New files go first, then the old ones return. If A was replaced and B was moved aside but
      // its new file failed, placed holds A and keptAside holds A and B: new A is removed, and
      // both old files come back.
      for (const QString& t : placed) QFile::remove(t);
      for (const auto& [t, old] : keptAside) move(old, t);
      if (extracted) extracted->clear();
      o.ok = false;
      o.message = QStringLiteral("Файл не записан: ") + target + QStringLiteral(". Файлы папки оставлены прежними.");
      return o;
    }
    placed.push_back(target);
    if (extracted) extracted->append(fi.fileName());
  }
  return o;
}


}  // namespace

Outcome extractFlat(const QString& realArchive, const QString& realFolder, QStringList* extracted) {
  if (extracted) extracted->clear();
  if (archiver().isEmpty()) return notRun(missingText());
  const QString archive = QFileInfo(realArchive).absoluteFilePath();
  Outcome checked = test(archive);
  if (!checked.ok) return checked;
  QString reason;
  auto list = members(archive, &reason);
  if (!list) return notRun(reason);
  for (const Member& m : *list)
    if (!safeName(m.name))
      return notRun(QStringLiteral("Архив содержит недопустимое имя файла \"%1\": %2").arg(m.name, archive));

  // Created only after the test and the name check have passed, so a refused archive leaves no new
  // folder behind.
  if (!QDir().mkpath(realFolder)) return notRun(QStringLiteral("Папка не создаётся: ") + realFolder);
  QTemporaryDir tmp(QDir(realFolder).filePath(QStringLiteral(".arj-XXXXXX")));
  if (!tmp.isValid()) return notRun(QStringLiteral("Не удалось создать временную папку в ") + realFolder);
  // "*" and not "*.*": this arj reads "*.*" literally and would leave out names without a dot.
  Outcome o = run({QStringLiteral("e"), archive, tmp.path() + QLatin1Char('/'), QStringLiteral("*"), QStringLiteral("-y")},
                  tmp.path());
  if (!o.ok) {
    o.message += QStringLiteral(": ") + archive;
    return o;
  }
  return placeExtracted(o, tmp.path(), realFolder, extracted);
}

Outcome extractMember(const QString& realArchive, const QString& realFolder, const QString& fileName,
                      QStringList* extracted) {
  if (extracted) extracted->clear();
  if (archiver().isEmpty()) return notRun(missingText());
  const QString archive = QFileInfo(realArchive).absoluteFilePath();
  Outcome checked = test(archive);
  if (!checked.ok) return checked;
  QString reason;
  auto list = members(archive, &reason);
  if (!list) return notRun(reason);
  // Only members of that name whose stored path stays inside the target are asked for; what
  // else the archive carries is never written.
  QStringList wanted;
  // Unlike extractFlat, an unacceptable name is passed over here and does not refuse the archive.
  // wanted keeps the stored spelling and path, since the archiver matches case-sensitively: a
  // request for "budget.dbf" may pass on "ISPOL/BUDGET.DBF".
  for (const Member& m : *list)
    if (!m.folder && safeName(m.name) && paths::fileName(m.name).compare(fileName, Qt::CaseInsensitive) == 0) wanted << m.name;
  if (wanted.isEmpty()) {
    // Returns the successful test's outcome, so ok is true and exitCode 0, with the target folder
    // neither created nor changed.
    checked.message = QString();
    return checked;
  }
  if (!QDir().mkpath(realFolder)) return notRun(QStringLiteral("Папка не создаётся: ") + realFolder);
  QTemporaryDir tmp(QDir(realFolder).filePath(QStringLiteral(".arj-XXXXXX")));
  if (!tmp.isValid()) return notRun(QStringLiteral("Не удалось создать временную папку в ") + realFolder);
  QStringList args{QStringLiteral("e"), archive, tmp.path() + QLatin1Char('/')};
  args << wanted << QStringLiteral("-y");
  Outcome o = run(args, tmp.path());
  if (!o.ok) {
    o.message += QStringLiteral(": ") + archive;
    return o;
  }
  // The archiver matched by its own rules: keep exactly the name asked for.
  QDirIterator it(tmp.path(), QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo fi = it.nextFileInfo();
    // placeExtracted moves whatever regular files it finds in the temporary folder, so extra ones
    // have to be gone before it is called.
    if (fi.fileName().compare(fileName, Qt::CaseInsensitive) != 0) QFile::remove(fi.absoluteFilePath());
  }
  return placeExtracted(o, tmp.path(), realFolder, extracted);
}

}  // namespace orve::arj
