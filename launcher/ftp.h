// The transfer component `cls_ftp`: the web download of one file into a local folder (the
// update check and download use it), and the FTP exchange driven by the sections of
// `ftp_settings.xml`: files fetched by name or mask, files sent by name or mask with an optional
// date-and-time prefix, the newest remote file, one named file.
//
// The client is libcurl. FTP is plain FTP raised to explicit TLS with certificate verification
// whenever the server offers it, so the higher body's existing servers answer; the password
// goes to the client only, never into an address, a message or a trace. A name from a remote
// listing is taken only as a plain base name (no separator, no ".."), so nothing is written
// outside the local folder. A web address is https:, or plain http: only on the loopback.
// A transfer that lasts longer than a second shows a progress window that can cancel it; a
// cancelled or failed download leaves no file (it is written beside its target and renamed
// into place when complete).
//
// `Password` of the settings file is never stored in clear: it is read and written through the
// per-user secret store (platform/sign/secret.h); a plain value found there is accepted and
// written back protected at the next save. Every operation reports through its result and its
// messages, and none throws to its caller.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orve::launcher {

// One row of a remote listing: the base name, the size and the server's date and time.
struct RemoteFile {
  QString name;
  qint64 size = 0;
  QDateTime modified;
};

class cls_ftp {
 public:
  cls_ftp();
  ~cls_ftp();
  cls_ftp(const cls_ftp&) = delete;
  cls_ftp& operator=(const cls_ftp&) = delete;

  // The thirteen settings, in the order of the settings file.
  QString s_adressip, s_user, s_password, s_localdirin, s_localdirout, s_localfileout, s_localmaskbodyout,
      s_localmaskextout, s_remotedirin, s_remotedirout, s_remotefileout, s_remotemaskbodyout, s_remotemaskextout;
  QString s_port = QStringLiteral("21");
  QString s_settings_section = QStringLiteral("1");
  QString s_settings_file;  // real path; ftp_settings.xml of the current folder at creation

  // Results of check_last_file.
  QString last_file_name;
  qint64 last_file_size = 0;
  QDateTime last_file_datetime;
  QString last_file_datepart1, last_file_datepart2;

  // The settings' elements and their members, in the order of the file and the form.
  struct Setting {
    const char* element;
    QString cls_ftp::*member;
  };
  static const std::vector<Setting>& settings();

  void set_settings_section(const QString& section);
  void set_settings_file(const QString& file);
  bool load_settings(bool save = false, const QString& file = QString(), const QString& section = QString());
  bool save_settings(const QString& file = QString(), const QString& section = QString());
  // The settings form for this component, modal (launcher/ftp_settings.h).
  void view_settings(int top = 10, int left = 10);

  bool openinternet();
  bool closeinternet();
  bool connected() const { return o_ftp_service != nullptr; }
  bool getfiles();
  bool putfiles(bool prefix);
  bool check_last_file();
  bool get_one_file(const QString& name, const QString& localFolder = QString(), const QString& remoteFolder = QString());
  bool get_file_on_http(const QString& address, const QString& folder = QString(), const QString& localName = QString());
  QString get_mask_datetime() const;

  // "rep" and ".zip" give "rep*.zip"; an empty extension ".*".
  static QString maskOf(const QString& body, const QString& ext);
  // The local folder of a setting (`fallback` "in" or "out" when it is empty): absolute as it
  // stands, else under the current folder; with its trailing separator, created when missing.
  // Empty when it cannot be made or leads outside the installation (the user was told).
  static QString localFolder(const QString& setting, const QString& fallback);
  // The remote folder's listing by a mask (compared without regard to case), by MLSD, or by LIST
  // from a server without it; false when the server refused it. Names that are no plain base name are left out.
  bool list(const QString& mask, std::vector<RemoteFile>& rows);

  // Seams: the clock of the date-and-time prefix; how long a transfer runs before it shows its
  // progress; the most bytes a web download may bring (0: no cap).
  std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
  int progressAfterMs = 1000;
  qint64 maxBytes = 0;

  struct Connection;

 private:
  bool changeFolder(const QString& folder);
  bool download(const QString& remoteName, const QString& realTarget);
  bool upload(const QString& realSource, const QString& remoteName);
  void reportLastError();
  void failure(const QString& text);

  std::unique_ptr<Connection> o_ftp_service;
  QString remoteFolder_;  // the current remote folder, "/" or "/a/b/"
  QString lastError_;
};

// One row of a remote listing: a line of MLSD, or of LIST in the Unix or the Windows form
// (`nowUtc` places a Unix date without a year); nullopt for a folder or a line not understood.
std::optional<RemoteFile> mlsdRow(const QString& line);
std::optional<RemoteFile> listRow(const QString& line, const QDateTime& nowUtc);

// Whether a web address may be fetched: https:, or http: on the loopback (127.0.0.0/8, ::1,
// localhost).
bool webAddressAllowed(const QString& address);

}  // namespace orve::launcher
