/*
 * Fetches the update site's description, decides whether it announces a newer program, and
 * installs a downloaded archive. plugIn() hangs check() and load() on the form's hooks; the two
 * share the last announcement through a State object owned by the form. check() downloads, parses
 * and stores it; load() runs check() first if there is none, fetches the archive up to its
 * declared size and, when the sizes agree, calls versunzip(). That verifies the manifest's
 * signature before unpacking and compares files with their listed hashes before copying them.
 */
#include "launcher/update.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <pugixml.hpp>
#include <sys/stat.h>

#include <cstring>

#include "launcher/ftp.h"
#include "launcher/install.h"
#include "launcher/startform.h"
#include "maintenance/versions/nvers.h"
#include "maintenance/versions/orvepla.h"
#include "maintenance/zip/cls_zip.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/sign/signature.h"
#include "platform/ui/interaction.h"
#include "platform/zip/archive.h"
#include "shell/settings.h"

namespace orve::launcher::update {

namespace {

// 1 048 576 bytes. The same bound serves the description's download, its parsing and the reading
// of a manifest.
constexpr qint64 kDescriptionCap = 1 << 20;
// Has to stay in lower case, because it is also compared with names that went through
// normalName().
const QString kManifest = QStringLiteral("manifest.txt");

// The number is the file's error code, the parser's status, or 0 where there is no code to give.
void xmlError(long number, const QString& text) {
  ui::interaction().message(QStringLiteral("error №: ") + QString::number(number) + QStringLiteral(" message: ") + text +
                                QStringLiteral(" !!!"),
                            QStringLiteral(" Error !"), ui::Icon::Critical);
}

// An unreadable or empty time counts as midnight, which newer() uses on purpose to get the start
// of the announced day. An unreadable date gives an invalid moment that the caller has to test
// for.
QDateTime momentOf(const QString& date, const QString& time) {
  const QDate d = QDate::fromString(date.trimmed(), QStringLiteral("dd/MM/yyyy"));
  QTime t = QTime::fromString(time.trimmed(), QStringLiteral("HH:mm:ss"));
  if (!t.isValid()) t = QTime(0, 0);
  return QDateTime(d, t);
}

// The file's moment to the second, as the platform reads a file's date and time.
QDateTime fileMoment(const QFileInfo& f) {
  // Milliseconds are dropped: a file of 14:30:45.900 counts as 14:30:45, so a fraction of a second
  // does not make it differ from a moment given in whole seconds.
  const QDateTime m = f.lastModified();
  return QDateTime(m.date(), QTime(m.time().hour(), m.time().minute(), m.time().second()));
}

// Programs and scripts: by their extension, or by an execute bit in the entry's own Unix mode or
// on the unpacked file.
bool programFile(const QString& realFile, bool executableEntry) {
  static const QStringList kinds = {QStringLiteral("exe"), QStringLiteral("bat"), QStringLiteral("cmd"),
                                    QStringLiteral("com"), QStringLiteral("sh")};
  if (kinds.contains(QFileInfo(realFile).suffix().toLower())) return true;
  if (executableEntry) return true;
  struct stat st{};
  // One execute bit of owner, group or others is enough; a file that cannot be examined does not
  // count as a program by this test.
  return ::stat(QFile::encodeName(realFile).constData(), &st) == 0 && (st.st_mode & 0111) != 0;
}

// Manifest lines and archive entries are both looked up through this form, so Forms\GLKND1.FRX and
// forms/glknd1.frx are the same key.
QString normalName(const QString& name) { return QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).toLower(); }

// The manifest of an archive, checked against the installation's key before anything is
// unpacked: name (lower case, "/" separated) → SHA-256 in hex. nullopt when it does not check.
struct Manifest {
  QHash<QString, QByteArray> hashes;
  QSet<QString> executable;  // entries whose own Unix mode has an execute bit
  // An unlisted name gives an empty array, which differs from the 64 hex digits of a computed
  // hash.
  QByteArray value(const QString& name) const { return hashes.value(name); }
};
std::optional<Manifest> checkedManifest(const QString& realArchive) {
  try {
    zip::ZipReader z(realArchive);
    // A missing manifest or signature ends like a wrong one: the caller gets nullopt and installs
    // nothing.
    if (!z.has(kManifest) || !z.has(kManifest + QStringLiteral(".sig"))) return std::nullopt;
    const QByteArray text = z.read(kManifest, kDescriptionCap);
    const QByteArray sig = z.read(kManifest + QStringLiteral(".sig"), 4096);
    // Compared as it stands: a raw signature may begin or end with any byte (the verifier
    // trims only a signature given as base64 text).
    if (!sign::verify(text, sig, versions::installationKey())) return std::nullopt;
    Manifest m;
    // The modes come from the zip's own entries and not from the manifest text. 0755 & 0111 is
    // non-zero and marks the entry as a program; 0644 & 0111 is 0.
    for (const zip::ZipEntry& e : z.entries())
      if ((e.attributes >> 16) & 0111) m.executable.insert(normalName(e.name));
    for (const QByteArray& line : text.split('\n')) {
      const QString l = QString::fromUtf8(line).trimmed();
      const qsizetype gap = l.indexOf(QLatin1Char(' '));
      // Skips empty lines and lines without a space, so a stored hash is not empty.
      if (gap <= 0) continue;
      // Hashes are kept in lower case, as sha256Of() produces them. If a name is listed twice, the
      // later line replaces the earlier one.
      m.hashes.insert(normalName(l.mid(gap).trimmed()), l.left(gap).toLower().toLatin1());
    }
    return m;
  } catch (const Error&) {
    // An archive that cannot be read is treated like one whose signature does not match.
    return std::nullopt;
  }
}

QByteArray sha256Of(const QString& realFile) {
  QFile f(realFile);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray();
  QCryptographicHash h(QCryptographicHash::Sha256);
  // Reads the file through the device up to its end, so a large program need not be held in memory
  // as a whole.
  h.addData(&f);
  return h.result().toHex();
}

// The form's values between the check and the download.
class State : public QObject {
 public:
  // The form is the parent and deletes the object with itself; the object name is how stateOf()
  // finds it again.
  explicit State(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("UpdateState")); }
  // Empty until a description has been parsed. A later check that fails leaves the earlier value
  // in place.
  std::optional<Announced> announced;
};
State& stateOf(start& form) {
  // State has no Q_OBJECT, so it cannot be searched for by its own type. The name stands for the
  // type in the cast, and another direct child of the form must not use it.
  if (auto* s = form.findChild<QObject*>(QStringLiteral("UpdateState"), Qt::FindDirectChildrenOnly))
    return *static_cast<State*>(s);
  return *new State(&form);
}

// Works with and without a final slash: site "base/upd" and n = 4 give
// "base/upd/get_file.php?name=4".
QString endpoint(const QString& site, int n) {
  return (site.endsWith(QLatin1Char('/')) ? site : site + QLatin1Char('/')) + QStringLiteral("get_file.php?name=") +
         QString::number(n);
}

// The busy label and "Далее" while a step runs with the form visible; false when that step
// already runs.
class Busy {
 public:
  Busy(start& form, const char* text) : form_(form) {
    auto* label = form.control<QLabel>(QStringLiteral("Labelbusy"));
    if (!form.isVisible()) return;
    // Compares the text too, so a visible label of another step does not block this one but is
    // overwritten.
    if (label->isVisible() && label->text() == QString::fromUtf8(text)) {
      already_ = true;
      return;
    }
    label->setText(QString::fromUtf8(text));
    label->show();
    form.control<QPushButton>(QStringLiteral("Command1"))->setEnabled(false);
    on_ = true;
  }
  ~Busy() {
    // An object that found the step already running, or the form hidden, changed nothing and must
    // not undo the label of the one that did.
    if (!on_) return;
    form_.control<QLabel>(QStringLiteral("Labelbusy"))->hide();
    form_.control<QPushButton>(QStringLiteral("Command1"))->setEnabled(true);
  }
  bool already() const { return already_; }

 private:
  start& form_;
  bool on_ = false, already_ = false;
};

void loadLook(start& form, bool marked) {
  auto* load = form.control<QPushButton>(QStringLiteral("Cmdload"));
  QFont f = load->font();
  f.setBold(marked);
  load->setFont(f);
  // An empty style sheet takes the colour off again.
  load->setStyleSheet(marked ? QStringLiteral("color: #8b0000;") : QString());
}

}  // namespace

QString grouped(qint64 n) {
  QString digits = QString::number(n < 0 ? -n : n);
  // Works from the right, so earlier insertions do not shift the places still to come: 1234567
  // becomes "1234 567" at i = 4 and "1 234 567" at i = 1. Stopping at i > 0 avoids a leading space
  // for 123456.
  for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(' '));
  return n < 0 ? QLatin1Char('-') + digits : digits;
}

QString siteAddress() { return shell::settings::value(QStringLiteral("update"), QStringLiteral("site")).trimmed(); }

// The most an archive that declares no size may bring: `[update] maxsize` in megabytes, 1024
// when it is not set.
qint64 downloadCap() {
  bool ok = false;
  const qint64 mb = shell::settings::value(QStringLiteral("update"), QStringLiteral("maxsize")).trimmed().toLongLong(&ok);
  // Text that is no number, zero and negative values fall back to 1024, which shifted by 20 is 1
  // 073 741 824 bytes; a maxsize of 50 gives 52 428 800.
  return (ok && mb > 0 ? mb : 1024) << 20;
}

bool newer(const QString& date, const QString& time, const QString& realReference) {
  const QDateTime announced = momentOf(date, time);
  if (!announced.date().isValid()) return false;
  const QFileInfo ref(realReference);
  // Without an installed file the announced time itself has to lie more than 60 s after midnight:
  // 00:01:00 is not enough, 00:01:01 is.
  if (!ref.isFile()) return announced.toSecsSinceEpoch() - momentOf(date, QString()).toSecsSinceEpoch() > 60;
  const QDateTime mine = fileMoment(ref);
  const QString myTime = mine.time().toString(QStringLiteral("HH:mm:ss"));
  // Times of the same day are compared as text, which sorts correctly because HH:mm:ss has fixed
  // width with leading zeros.
  const bool earlier = mine.date() < announced.date() || (mine.date() == announced.date() && myTime < time.trimmed());
  // A difference of up to 60 s counts as the same version: 14:29:45 against an announced 14:30:45
  // is not newer, 14:29:44 is.
  return earlier && mine.secsTo(announced) > 60;
}

std::optional<Announced> parse_xml_file(const QString& realDescription, const QString& realReference) {
  QFile in(realDescription);
  if (!in.open(QIODevice::ReadOnly)) {
    xmlError(in.error(), in.errorString());
    return std::nullopt;
  }
  // Checked here as well as during the download, because the function reads whatever file it is
  // given, and before the file is loaded into memory.
  if (in.size() > kDescriptionCap) {
    xmlError(0, QStringLiteral("описание обновления больше 1 МБ"));
    return std::nullopt;
  }
  const QByteArray bytes = in.readAll();
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()), pugi::parse_default);
  if (!parsed) {
    xmlError(parsed.status, QString::fromUtf8(parsed.description()) + QStringLiteral(" (позиция ") +
                                QString::number(parsed.offset) + QLatin1Char(')'));
    return std::nullopt;
  }
  Announced a;
  bool described = false;
  QString size;
  for (pugi::xml_node top : doc.children("Settings"))
    for (pugi::xml_node list : top.children("Sections"))
      for (pugi::xml_node section : list.children("Section")) {
        // A section without a name attribute yields an empty string from pugixml and is passed
        // over like one with another name.
        if (std::strcmp(section.attribute("name").value(), "Kelvarin") != 0) continue;
        for (pugi::xml_node files : section.children("Files"))
          for (pugi::xml_node file : files.children("File")) {
            const char* name = file.attribute("name").value();
            // Of several elements of one name the last one's values count.
            if (std::strcmp(name, "orvefin.exe") == 0) {
              // A missing Date leaves an empty string, for which newer() answers false.
              a.m_date1 = QString::fromUtf8(file.child("Date").text().get()).trimmed();
              a.m_time1 = QString::fromUtf8(file.child("Time").text().get()).trimmed();
            } else if (std::strcmp(name, kArchive) == 0) {
              size = QString::fromUtf8(file.child("Size").text().get()).trimmed();
            }
          }
        // The first Description of a matching section wins, unlike the File elements, where the
        // last one does.
        if (!described)
          if (pugi::xml_node d = section.child("Description")) {
            a.m_updatetext = QString::fromUtf8(d.text().get());
            described = true;
          }
      }
  // At most 18 digits, which always fit a qint64. With other text m_size2 stays unset, and load()
  // then falls back to downloadCap() for the limit.
  static const QRegularExpression digits(QStringLiteral("^\\d{1,18}$"));
  if (digits.match(size).hasMatch()) a.m_size2 = size.toLongLong();
  a.available = newer(a.m_date1, a.m_time1, realReference);
  return a;
}

QString noticeText(const Announced& a) {
  // A description without a usable size shows 0 bytes here.
  return QStringLiteral("Доступно обновление от ") + a.m_date1 + QStringLiteral("  ") + a.m_time1 + QLatin1Char('\n') +
         QStringLiteral("Размер архива Orvefin8.zip  ") + grouped(a.m_size2.value_or(0)) + QStringLiteral(" байт.") +
         QLatin1Char('\n') + a.m_updatetext + QLatin1Char('\n');
}

// Falls back to the start folder when the administrator folder is unset or does not exist.
QString archiveFolder(const QString& realAdmin, const QString& realStart) {
  return !realAdmin.isEmpty() && QFileInfo(realAdmin).isDir() ? realAdmin : realStart;
}

Installed versunzip(const QString& folder, const QString& realStart, const QString& name) {
  Installed out;
  // D.1: every saved copy of the archive ("orvefin8*.zip" for the default name).
  QString lower = name.toLower();
  // "Orvefin8.zip" gives the mask "orvefin8*.zip". QDir matches it regardless of case here, so
  // Orvefin8.zip and orvefin8_2.zip are both found.
  const qsizetype dot = lower.lastIndexOf(QStringLiteral(".zip"));
  const QString mask = dot >= 0 ? lower.left(dot) + QStringLiteral("*.zip") : lower + QLatin1Char('*');
  const QStringList candidates = QDir(folder).entryList({mask}, QDir::Files, QDir::Name);
  if (candidates.isEmpty()) return out;
  // Removes all the candidates, not just the chosen one. It is called when none has a program
  // entry and when a run ends without copying a file; the early returns after a failed signature,
  // copy or unpacking leave them in place.
  auto removeAll = [&] {
    for (const QString& c : candidates) QFile::remove(QDir(folder).filePath(c));
  };
  // D.2: the candidate whose program entry is the latest, by its real date and time.
  zip::cls_zip z;
  z.setAlertSink([](const QString& title, const QString& text) {
    ui::interaction().message(text, title, ui::Icon::Critical);
  });
  QString chosen;
  QDateTime best;
  for (const QString& c : candidates) {
    const QString key = z.zip_list_m(QDir(folder).filePath(c), true);
    if (key.isEmpty() || z.azip.empty()) continue;
    const zip::ZipRow& r = z.azip.back();
    // Compared as a real date and time instead of by the returned key, whose text would put 00:30
    // after 04:30.
    const QDateTime when(r.date, QTime(r.hour, r.minute, r.second));
    // On equal moments the candidate that comes first by name stays chosen.
    if (chosen.isEmpty() || when > best) {
      chosen = c;
      best = when;
    }
  }
  // D.3
  if (chosen.isEmpty()) {
    removeAll();
    return out;
  }
  const QString realChosen = QDir(folder).filePath(chosen);
  // Done before anything is copied or unpacked, so an archive that does not check leaves no files
  // in the new folder.
  const std::optional<Manifest> manifest = checkedManifest(realChosen);
  if (!manifest) {
    ui::interaction().message(QStringLiteral("Подпись архива ") + chosen +
                                  QStringLiteral(" не подтверждена. Установка версии не выполнена."),
                              QStringLiteral("Внимание!"), ui::Icon::Critical);
    return out;
  }
  out.checked = true;
  // D.4, D.5
  const QString fresh = QDir(folder).filePath(QString::fromLatin1(kNewFolder));
  QDir().mkpath(fresh);
  // The copy gets the plain name whichever candidate was chosen, and the loop below skips an entry
  // of that name.
  const QString copy = QDir(fresh).filePath(name);
  if (!versions::copyOver(realChosen, copy)) {
    out.failed << chosen;
    ui::interaction().message(QStringLiteral("Не скопированы файлы: ") + chosen, QStringLiteral("Внимание!"),
                              ui::Icon::Warning);
    return out;
  }
  // An archive with an entry that would climb out of the folder is refused whole (and told).
  z.includepath = true;  // with the entries' folder paths
  if (!z.unzip(copy, fresh)) return out;
  // D.6
  if (QDir(fresh).entryList(QDir::Files).size() < 2) return out;
  // D.7: the unpacked files take their entries' dates.
  z.zip_list_m(copy);
  // D.8
  const bool twoFolders = QDir(folder).absolutePath() != QDir(realStart).absolutePath();
  // Collected before the loop, so a signature is recognised as belonging to a program even if it
  // comes earlier in the archive.
  QSet<QString> entries;
  for (const zip::ZipRow& row : z.azip) entries.insert(normalName(row.name));
  for (const zip::ZipRow& row : z.azip) {
    const QString entry = row.name;
    if (entry.isEmpty() || entry.endsWith(QLatin1Char('/')) || entry.endsWith(QLatin1Char('\\'))) continue;
    const QString key = normalName(entry);
    if (key == normalName(name) || key == kManifest || key == kManifest + QStringLiteral(".sig")) continue;
    // A program's signature goes with its program, never on its own.
    if (key.endsWith(QLatin1String(".sig")) && entries.contains(key.chopped(4))) continue;
    QString unpacked, target, second;
    // An entry whose path cannot be resolved inside its folder is listed as failed, and the loop
    // goes on with the next one.
    try {
      unpacked = paths::resolveIn(fresh, entry);
      target = paths::resolveIn(realStart, entry);
      if (twoFolders) second = paths::resolveIn(folder, entry);
    } catch (const Error&) {
      out.failed << entry;
      continue;
    }
    const QFileInfo source(unpacked), installed(target);
    if (!source.isFile()) continue;
    // Equal moments count as up to date. Only the start folder's file is asked, so an entry
    // skipped here is not written to the administrator folder either.
    if (installed.exists() && fileMoment(installed) >= fileMoment(source)) continue;
    // Hashes the file as unpacked on disk, the same one that is copied afterwards. An entry
    // without a manifest line fails here too.
    if (manifest->value(key) != sha256Of(unpacked)) {
      out.failed << entry;
      continue;
    }
    // A program goes with its own signature, whatever the dates of the signature files.
    QString realSig;
    if (programFile(unpacked, manifest->executable.contains(key))) {
      const QString sig = sign::signatureOf(entry);
      const QByteArray sigHash = manifest->value(normalName(sig));
      realSig = paths::resolveIn(fresh, sig);
      // Two conditions beyond the program's own hash: its signature must check, and the signature
      // file must itself be listed in the manifest with the right hash.
      if (!versions::signatureChecked(unpacked) || sigHash.isEmpty() || sigHash != sha256Of(realSig)) {
        out.failed << entry;
        continue;
      }
    }
    // The signature is copied before the file, and a failed step stops the chain, so a program is
    // not replaced when its new signature could not be written.
    auto put = [&](const QString& to) {
      return QDir().mkpath(QFileInfo(to).absolutePath()) &&
             (realSig.isEmpty() || versions::copyOver(realSig, sign::signatureOf(to))) && versions::copyOver(unpacked, to);
    };
    bool ok = put(target);
    // The second folder is tried after the first succeeded. If it fails, the entry is reported as
    // failed although the start folder already has the new file.
    if (ok && twoFolders) ok = put(second);
    if (ok) ++out.copied;
    else out.failed << entry;
  }
  if (!out.failed.isEmpty())
    ui::interaction().message(QStringLiteral("Не скопированы файлы: ") + out.failed.join(QStringLiteral(", ")),
                              QStringLiteral("Внимание!"), ui::Icon::Warning);
  // D.9
  if (out.copied == 0) removeAll();
  return out;
}

void check(start& form) {
  // Lives until the function returns, so each early return below also restores the label and the
  // button.
  Busy busy(form, kChecking);
  if (busy.already()) return;
  State& state = stateOf(form);
  const QString site = siteAddress();
  if (site.isEmpty()) {
    ui::interaction().message(QStringLiteral("Не задан адрес сайта обновлений (site в разделе [update] файла orvefin.ini)."),
                              QStringLiteral(" Сообщение"), ui::Icon::Warning);
    return;
  }
  const QString admin = form.oad();
  // The old description goes before the download, so a failed fetch cannot leave it behind to be
  // read as the new one.
  if (!admin.isEmpty()) QFile::remove(QDir(admin).filePath(QString::fromLatin1(kDescription)));
  cls_ftp ftp;
  ftp.maxBytes = kDescriptionCap;
  const bool fetched = ftp.get_file_on_http(endpoint(site, 1), admin, QString::fromLatin1(kDescription));
  const QString description = admin.isEmpty() ? QString() : QDir(admin).filePath(QString::fromLatin1(kDescription));
  if (!fetched || description.isEmpty() || !QFileInfo(description).isFile()) return;
  const std::optional<Announced> a = parse_xml_file(description, QDir(admin).filePath(QStringLiteral("orvefin.exe")));
  if (!a) return;
  // Stored even if nothing newer is announced, because load() needs the declared size either way.
  state.announced = a;
  if (a->available) {
    form.showNotice(noticeText(*a));
    loadLook(form, true);
  } else {
    form.showNotice(QString());
  }
}

void load(start& form) {
  {
    auto* label = form.control<QLabel>(QStringLiteral("Labelbusy"));
    // Tested before anything else, so a second press during a running download starts neither a
    // check nor another download, and leaves the button's look alone.
    if (form.isVisible() && label->isVisible() && label->text() == QString::fromUtf8(kLoading)) return;
  }
  State& state = stateOf(form);
  // Without a check since the launcher started there is no declared size: the check runs first.
  if (!state.announced) check(form);
  // The check brought no announcement, so there is no size to compare with and no download is
  // started.
  if (!state.announced) return;
  const std::optional<qint64> declared = state.announced->m_size2;
  // Created after check() has returned: the Busy in there hides the shared label at its end and
  // would take this one's text away.
  Busy busy(form, kLoading);
  const QString admin = form.oad();
  cls_ftp ftp;
  // A site serving more than the archive declares is stopped there, not after the disk filled.
  ftp.maxBytes = declared && *declared > 0 ? *declared : downloadCap();
  const bool fetched = ftp.get_file_on_http(endpoint(siteAddress(), 4), admin, QString::fromLatin1(kArchive));
  if (fetched) {
    const QString archive = admin.isEmpty() ? QString() : QDir(admin).filePath(QString::fromLatin1(kArchive));
    const qint64 size = archive.isEmpty() ? 0 : QFileInfo(archive).size();
    // Without a declared size the archive is not installed, even when it was downloaded
    // completely.
    if (!declared || size != *declared) {
      ui::interaction().message(QStringLiteral("Размер Orvefin8.zip после сохранения   ") + grouped(size) + QLatin1Char('\n') +
                                    QStringLiteral("не совпадает с заявленным размером  ") + grouped(declared.value_or(0)) +
                                    QLatin1Char('\n'),
                                QStringLiteral("Внимание!   ") + paths::shown(admin), ui::Icon::Warning);
    } else {
      // Kept to tell afterwards whether the installation changed the version shown. versunzip()'s
      // result is not used for that.
      const QString before = form.control<QPushButton>(QStringLiteral("Cmdvers"))->text();
      versunzip(archiveFolder(admin, form.startFolder()), form.startFolder());
      form.prepareVersion();
      const QString program = QDir(form.startFolder()).filePath(QStringLiteral("orvefin.exe"));
      auto* version = form.control<QPushButton>(QStringLiteral("Cmdvers"));
      if (version->text() != before && QFileInfo(program).isFile()) {
        version->setStyleSheet(QStringLiteral("background-color: #ffb4b4;"));
        ui::interaction().wait(QStringLiteral("Выполнена установка версии от  ") + stampOf(QFileInfo(program).lastModified()));
      }
    }
  }
  // Reached after a failed download or a size mismatch as well, so the working directory and the
  // button end up the same in these cases.
  QDir::setCurrent(form.startFolder());
  loadLook(form, false);
}

void plugIn() {
  // The form calls whatever hooks are set, so this has to run before the buttons can check or
  // download.
  start::updateCheck() = [](start& f) { check(f); };
  start::updateLoad() = [](start& f) { load(f); };
}

}  // namespace orve::launcher::update
