// The floppy split archive: an archive bound for drive A: is built in the temporary folder,
// cut there into parts of 1,400,000 bytes and copied part by part onto the diskettes, with
// "Распаковать.bat", which joins the parts again and unpacks them with pkunzip. The folder
// that stands for drive A: is an installation setting (the path layer's drive A:).
// The batch file is cp866 with CR LF, as DOS reads it. "pkunzip.exe" is written only when the
// installation carries it in the table `pkunzip`; the program never runs it.
#include "maintenance/backup/archiving.h"

#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/interaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace orve::backup {
namespace {

const QString kBr = QStringLiteral("\n");
const QString kTitle = QStringLiteral("Внимание!");

QString partSuffix(int n) { return QStringLiteral(".%1").arg(n, 3, 10, QLatin1Char('0')); }

bool writeWhole(const QString& path, const QByteArray& data) {
  QSaveFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.commit();
}

// The DOS unpacker kept in the memo `body` of the first record of the table `pkunzip`.
QByteArray pkunzipBody() {
  if (hooks().programFolder.isEmpty()) return {};
  QString table = paths::resolveIn(hooks().programFolder, QStringLiteral("pkunzip.dbf"));
  if (!QFileInfo::exists(table)) return {};
  try {
    auto t = DbfTable::open(table, OpenMode::ReadOnly);
    if (t->recordCount() < 1 || t->fieldIndex(QStringLiteral("body")) < 0) return {};
    Value body = t->read(1).get(QStringLiteral("body"));
    return body.isText() ? toCp1251(body.text()) : body.bytes();
  } catch (const Error&) {
    return {};
  }
}

bool copyPart(const QString& from, const QString& to, qint64 offset, qint64 length) {
  QFile in(from);
  QSaveFile out(to);
  if (!in.open(QIODevice::ReadOnly) || !in.seek(offset) || !out.open(QIODevice::WriteOnly)) return false;
  QByteArray block(65536, '\0');
  while (length > 0) {
    qint64 n = in.read(block.data(), std::min<qint64>(block.size(), length));
    if (n <= 0 || out.write(block.constData(), n) != n) return false;
    length -= n;
  }
  return out.commit();
}

ZipResult failWith(const QString& text) {
  ui::interaction().message(text, QString(), ui::Icon::Critical);
  return ZipResult::Failed;
}

}  // namespace

ZipResult floppySplit(const QString& tempArchive, const QString& target) {
  const qint64 size = QFileInfo(tempArchive).size();
  const int parts = static_cast<int>((size + kFloppyPart - 1) / kFloppyPart);
  const QString folder = paths::resolve(paths::folderOf(target));
  const QString name = paths::baseName(target);

  QStringList names;
  for (int i = 1; i <= parts; ++i) names << name + partSuffix(i);
  QString bat = QStringLiteral("\r\ncopy /b ") + names.join(QLatin1Char('+')) + QStringLiteral(" ") + name +
                QStringLiteral(".zip\r\npkunzip -e -o -d ") + name + QStringLiteral(".zip \r\n");
  QString batPath = paths::resolveIn(folder, QStringLiteral("Распаковать.bat"));
  if (!writeWhole(batPath, encode(CodePage::Cp866, bat)))
    return failWith(QStringLiteral("Не удалось записать файл ") + batPath);
  QByteArray unpacker = pkunzipBody();
  if (!unpacker.isEmpty() && !writeWhole(paths::resolveIn(folder, QStringLiteral("pkunzip.exe")), unpacker))
    return failWith(QStringLiteral("Не удалось записать файл ") + paths::resolveIn(folder, QStringLiteral("pkunzip.exe")));

  QFile probe(tempArchive);
  if (!probe.open(QIODevice::ReadOnly)) return failWith(QStringLiteral("Файл заблокирован!"));
  probe.close();

  QString stem = tempArchive.left(tempArchive.size() - QFileInfo(tempArchive).suffix().size() - 1);
  QStringList tempParts;
  for (int i = 1; i <= parts; ++i) {
    QString part = stem + partSuffix(i);
    qint64 offset = (i - 1) * kFloppyPart;
    if (!copyPart(tempArchive, part, offset, std::min(kFloppyPart, size - offset)))
      return failWith(QStringLiteral("Не удалось записать файл ") + part);
    tempParts << part;
  }

  if (!ui::interaction().confirm(QStringLiteral("Подготовлен архив из ") + QString::number(parts) +
                                     QStringLiteral(" дисков ") + kBr +
                                     QStringLiteral("Вставьте чистую дискету в дисковод и нажмите <ДА>!"),
                                 kTitle, false, ui::Icon::None))
    return ZipResult::Stopped;

  for (int i = 1; i <= parts; ++i) {
    QString dest = paths::resolveIn(folder, names[i - 1]);
    QFile::remove(dest);
    if (hooks().freeSpace(folder) < kFloppyPart) {
      if (!ui::interaction().confirm(QStringLiteral("Диск№") + QString::number(i) + QStringLiteral(" из ") +
                                         QString::number(parts) + kBr +
                                         QStringLiteral("Недостаточно места на диске, вставьте другой диск и дажмите <ДА>!"),
                                     kTitle, false, ui::Icon::None))
        return ZipResult::Stopped;
      QFile::remove(dest);
    }
    if (!QFile::copy(tempParts[i - 1], dest)) return failWith(QStringLiteral("Не удалось записать файл ") + dest);
    QFile::remove(tempParts[i - 1]);
  }
  return ZipResult::Complete;
}

}  // namespace orve::backup
