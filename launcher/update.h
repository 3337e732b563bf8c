// The update check and download of the start form: the launcher asks the maker's update site
// (`[update] site` of orvefin.ini) whether a newer main program exists and shows what it brings;
// "Загрузить" downloads the update archive into the administrator folder, checks its size and
// its signature, and installs its newer files into the start and administrator folders, from
// where the installation of "Далее" brings them to the other workstations.
//
// Nothing downloaded is installed unchecked: the archive carries `manifest.txt` (a line
// "<sha256 hex>  <name>" for every other file) and its signature `manifest.txt.sig` under the
// installation's key, checked before anything is unpacked; a file missing from the manifest or
// with another hash is not copied, and a program or script (".exe", ".bat", ".cmd", ".com",
// ".sh", or a file with an execute bit) is copied only with its own valid `<name>.sig`, which
// travels with it, so the installation from the administrator folder checks it again.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace orve::launcher {

class start;

namespace update {

inline constexpr const char* kArchive = "Orvefin8.zip";
inline constexpr const char* kDescription = "update_ver.xml";
inline constexpr const char* kNewFolder = "OrveNew";
inline constexpr const char* kChecking = "Выбор информации о версии...";
inline constexpr const char* kLoading = "Загрузка новой версии...";

// What the description announces, kept on the form between the check and the download.
struct Announced {
  QString m_date1, m_time1;     // of the new main program, "dd/mm/yyyy" and "hh:mm:ss"
  std::optional<qint64> m_size2;  // the declared archive size
  QString m_updatetext;
  bool available = false;
};

// 12345678 → "12 345 678".
QString grouped(qint64 n);
// The update site's address (empty when none is set).
QString siteAddress();
// The most a download of an archive without a declared size may bring, in bytes.
qint64 downloadCap();
// Whether the description's moment is newer than the reference file's (missing: an empty time
// on the description's date).
bool newer(const QString& date, const QString& time, const QString& realReference);
// Reads the description and decides; nullopt after the " Error !" message for a description
// that cannot be read.
std::optional<Announced> parse_xml_file(const QString& realDescription, const QString& realReference);
// The notice panel's text of an announced update.
QString noticeText(const Announced& a);

// The archive folder: the administrator folder when it exists, else the start folder.
QString archiveFolder(const QString& realAdmin, const QString& realStart);

struct Installed {
  int copied = 0;
  QStringList failed;  // files that were due but not copied
  bool checked = false;  // the archive's manifest passed its signature check
};
// Unpacks the newest saved copy of the archive into OrveNew\ and copies its newer files into
// the start folder and the archive folder.
Installed versunzip(const QString& realArchiveFolder, const QString& realStart, const QString& name = QString::fromLatin1(kArchive));

// Plugs the check and the download into the start form.
void plugIn();
// The form's update check (the toggle, and the opening with the toggle on) and "Загрузить".
void check(start& form);
void load(start& form);

}  // namespace update
}  // namespace orve::launcher
