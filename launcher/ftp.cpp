#include "launcher/ftp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimeZone>
#include <QUrl>
#include <curl/curl.h>
#include <pugixml.hpp>

#include <cerrno>
#include <optional>
#include <cstring>
#include <sstream>

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/sign/secret.h"
#include "platform/ui/interaction.h"

namespace orve::launcher {

namespace {

void info(const QString& text) { ui::interaction().message(text, QStringLiteral(" Информация"), ui::Icon::Information); }
void exclaim(const QString& text, const QString& title) { ui::interaction().message(text, title, ui::Icon::Warning); }
void settingsError(long number, const QString& text) {
  ui::interaction().message(QStringLiteral("error №: ") + QString::number(number) + QStringLiteral(" message: ") + text +
                                QStringLiteral(" !!!"),
                            QStringLiteral(" Error !"), ui::Icon::Critical);
}
const QString kNoNetwork = QStringLiteral("Нет доступа к сети Интернет!");

void curlOnce() {
  static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)done;
}

// A plain base name: no separator, no drive, not "." or "..".
bool plainName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QLatin1Char('/')) &&
         !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':')) && !name.contains(QChar(0));
}

QRegularExpression maskPattern(const QString& mask) {
  return QRegularExpression(QRegularExpression::wildcardToRegularExpression(mask),
                            QRegularExpression::CaseInsensitiveOption);
}

// The leading number of a text, as the platform reads it; an empty text is 0.
qint64 leadingNumber(const QString& s) {
  const QString t = s.trimmed();
  qint64 v = 0;
  for (QChar c : t) {
    if (!c.isDigit()) break;
    v = v * 10 + c.digitValue();
  }
  return v;
}

// The settings file as text: UTF-8, or the code page 1251 its declaration names.
bool declaresCp1251(const QByteArray& bytes) {
  static const QRegularExpression decl(QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"'](windows-1251|cp1251)[\"']"),
                                       QRegularExpression::CaseInsensitiveOption);
  return decl.match(QString::fromLatin1(bytes.left(200))).hasMatch();
}

// A progress window shown once a transfer has run for `afterMs`; a cancel there stops it.
struct Transfer {
  QString title;
  int afterMs = 1000;
  QElapsedTimer clock;
  std::unique_ptr<ui::Progress> window;
  bool cancelled = false;
  qint64 cap = 0, received = 0;
  bool overCap = false;
  QSaveFile* out = nullptr;
  QByteArray* buffer = nullptr;
  QFile* in = nullptr;

  static int onProgress(void* p, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow) {
    auto* t = static_cast<Transfer*>(p);
    if (t->clock.elapsed() < t->afterMs) return 0;
    const curl_off_t total = dlTotal > 0 ? dlTotal : ulTotal, now = dlTotal > 0 ? dlNow : ulNow;
    if (!t->window) t->window = ui::interaction().progress(t->title, t->title, total > 0 ? 100 : 0, true);
    const int value = total > 0 ? static_cast<int>(now * 100 / total) : 0;
    if (!t->window->step(value)) {
      t->cancelled = true;
      return 1;
    }
    return 0;
  }
  static size_t onData(char* data, size_t size, size_t n, void* p) {
    auto* t = static_cast<Transfer*>(p);
    const size_t len = size * n;
    t->received += static_cast<qint64>(len);
    if (t->cap > 0 && t->received > t->cap) {
      t->overCap = true;
      return 0;
    }
    if (t->buffer) {
      t->buffer->append(data, static_cast<qsizetype>(len));
      return len;
    }
    return t->out && t->out->write(data, static_cast<qint64>(len)) == static_cast<qint64>(len) ? len : 0;
  }
  static size_t onRead(char* data, size_t size, size_t n, void* p) {
    auto* t = static_cast<Transfer*>(p);
    const qint64 got = t->in->read(data, static_cast<qint64>(size * n));
    return got < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(got);
  }
  void attach(CURL* h) {
    clock.start();
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::onData);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
  }
  ~Transfer() {
    if (window) window->finish();
  }
};

QString encodedPath(const QString& path) {
  QString out;
  for (const QString& part : path.split(QLatin1Char('/'))) {
    if (!out.isEmpty() || path.startsWith(QLatin1Char('/'))) out += QLatin1Char('/');
    out += QString::fromLatin1(QUrl::toPercentEncoding(part));
  }
  return out;
}

bool reachFailure(CURLcode c) {
  return c == CURLE_COULDNT_RESOLVE_HOST || c == CURLE_COULDNT_CONNECT || c == CURLE_COULDNT_RESOLVE_PROXY;
}

}  // namespace

// The open FTP connection: libcurl's handle, which keeps the control connection between calls.
struct cls_ftp::Connection {
  CURL* h = nullptr;
  QString base;  // "ftp://host:port"
  char error[CURL_ERROR_SIZE] = {};
  ~Connection() {
    if (h) curl_easy_cleanup(h);
  }
  // Back to the state every request starts from: the login, TLS when offered, time-outs.
  void reset(const cls_ftp& f) {
    curl_easy_reset(h);
    error[0] = 0;
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(h, CURLOPT_USERNAME, f.s_user.toUtf8().constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, f.s_password.toUtf8().constData());
  }
  QString text(CURLcode c) const {
    return error[0] ? QString::fromUtf8(error) : QString::fromUtf8(curl_easy_strerror(c));
  }
};

cls_ftp::cls_ftp() {
  curlOnce();
  s_settings_file = QDir::current().filePath(QStringLiteral("ftp_settings.xml"));
}

cls_ftp::~cls_ftp() = default;

const std::vector<cls_ftp::Setting>& cls_ftp::settings() {
  static const std::vector<Setting> s = {
      {"AdressIP", &cls_ftp::s_adressip},
      {"User", &cls_ftp::s_user},
      {"Password", &cls_ftp::s_password},
      {"LocalDirIn", &cls_ftp::s_localdirin},
      {"LocalDirOut", &cls_ftp::s_localdirout},
      {"LocalFileOut", &cls_ftp::s_localfileout},
      {"LocalMaskBodyOut", &cls_ftp::s_localmaskbodyout},
      {"LocalMaskExtOut", &cls_ftp::s_localmaskextout},
      {"RemoteDirIn", &cls_ftp::s_remotedirin},
      {"RemoteDirOut", &cls_ftp::s_remotedirout},
      {"RemoteFileOut", &cls_ftp::s_remotefileout},
      {"RemoteMaskBodyOut", &cls_ftp::s_remotemaskbodyout},
      {"RemoteMaskExtOut", &cls_ftp::s_remotemaskextout},
  };
  return s;
}

void cls_ftp::set_settings_section(const QString& section) {
  s_settings_section = section.isEmpty() ? QStringLiteral("1") : section;
}

void cls_ftp::set_settings_file(const QString& file) { s_settings_file = file; }

bool cls_ftp::load_settings(bool save, const QString& fileArg, const QString& sectionArg) {
  const QString section = sectionArg.isEmpty() ? s_settings_section : sectionArg;
  QString file;
  try {
    file = paths::resolve(fileArg.isEmpty() ? s_settings_file : fileArg);
  } catch (const Error& e) {
    settingsError(0, e.text());
    return false;
  }
  if (!QFileInfo(file).isFile()) {
    info(QStringLiteral("Нет возможности прочитать настройки - нет файла настроек."));
    return false;
  }
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) {
    settingsError(errno, in.errorString());
    return false;
  }
  QByteArray bytes = in.readAll();
  in.close();
  const bool cp1251 = declaresCp1251(bytes);
  if (cp1251) bytes = fromCp1251(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))).toUtf8();
  pugi::xml_document doc;
  // No DTD is read and no entity fetched: pugixml knows none beyond the predefined ones.
  const pugi::xml_parse_result parsed =
      doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()), pugi::parse_default | pugi::parse_declaration,
                      pugi::encoding_utf8);
  if (!parsed) {
    settingsError(parsed.status, QString::fromUtf8(parsed.description()) + QStringLiteral(" (позиция ") +
                                     QString::number(parsed.offset) + QLatin1Char(')'));
    return false;
  }
  std::vector<pugi::xml_node> sections;
  for (pugi::xml_node top : doc.children("Settings"))
    for (pugi::xml_node list : top.children("Sections"))
      for (pugi::xml_node s : list.children("Section"))
        if (QString::fromUtf8(s.attribute("name").value()) == section) sections.push_back(s);
  if (sections.empty()) return true;
  try {
    if (!save)
      for (const Setting& s : settings()) (this->*s.member).clear();
    for (pugi::xml_node s : sections)
      for (pugi::xml_node child : s.children()) {
        if (child.type() != pugi::node_element) continue;
        for (const Setting& setting : settings()) {
          if (std::strcmp(child.name(), setting.element) != 0) continue;
          const bool password = setting.member == &cls_ftp::s_password;
          QString& value = this->*setting.member;
          if (save) {
            const QString stored = password ? secret::protect(value) : value;
            child.text().set(stored.toUtf8().constData());
          } else {
            const QString stored = QString::fromUtf8(child.text().get());
            value = password ? secret::reveal(stored) : stored;
          }
        }
      }
  } catch (const Error& e) {
    settingsError(0, e.text());
    return false;
  }
  if (!save) return true;
  std::ostringstream text;
  doc.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
  QByteArray outBytes = QByteArray::fromStdString(text.str());
  if (cp1251) outBytes = toCp1251(QString::fromUtf8(outBytes));
  // Written beside the file and renamed over it, so a failed save leaves the old settings.
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly) || out.write(outBytes) != outBytes.size() || !out.commit()) {
    settingsError(errno, out.errorString());
    return false;
  }
  return true;
}

bool cls_ftp::save_settings(const QString& file, const QString& section) { return load_settings(true, file, section); }

QString cls_ftp::maskOf(const QString& body, const QString& ext) {
  return body + QLatin1Char('*') + (ext.isEmpty() ? QStringLiteral(".*") : ext);
}

QString cls_ftp::localFolder(const QString& setting, const QString& fallback) {
  const QString folder = setting.isEmpty() ? fallback : setting;
  QString real;
  try {
    const bool absolute = folder.startsWith(QLatin1Char('\\')) || folder.startsWith(QLatin1Char('/')) ||
                          (folder.size() > 1 && folder.at(1) == QLatin1Char(':'));
    real = absolute ? paths::resolve(paths::withSlash(folder)) : paths::resolveIn(QDir::currentPath(), folder);
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral(" Ошибка"), ui::Icon::Critical);
    return QString();
  }
  if (!QDir().mkpath(real)) {
    ui::interaction().message(QStringLiteral("Не удалось создать папку ") + paths::shown(real), QStringLiteral(" Ошибка"),
                              ui::Icon::Critical);
    return QString();
  }
  return QDir(real).absolutePath() + QLatin1Char('/');
}

QString cls_ftp::get_mask_datetime() const {
  const QDateTime t = clock();
  return t.toString(QStringLiteral("yyyyMMdd_HHmmss")) + t.toString(QStringLiteral("ss")) + QLatin1Char('_');
}

void cls_ftp::failure(const QString& text) { lastError_ = text; }

void cls_ftp::reportLastError() {
  ui::interaction().message(QStringLiteral("Ошибка FTP: ") + lastError_, QStringLiteral(" Ошибка"), ui::Icon::Critical);
}

bool cls_ftp::openinternet() {
  o_ftp_service.reset();
  auto c = std::make_unique<Connection>();
  c->h = curl_easy_init();
  if (!c->h) {
    info(kNoNetwork);
    return false;
  }
  QString host = s_adressip.trimmed();
  if (host.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive)) host = host.mid(6);
  while (host.endsWith(QLatin1Char('/'))) host.chop(1);
  c->base = QStringLiteral("ftp://") + host + QLatin1Char(':') + s_port.trimmed();
  c->reset(*this);
  curl_easy_setopt(c->h, CURLOPT_URL, (c->base + QLatin1Char('/')).toUtf8().constData());
  curl_easy_setopt(c->h, CURLOPT_NOBODY, 1L);
  const CURLcode r = curl_easy_perform(c->h);
  if (r == CURLE_OK) {
    o_ftp_service = std::move(c);
    remoteFolder_ = QStringLiteral("/");
    return true;
  }
  if (reachFailure(r)) {
    info(kNoNetwork);
    return false;
  }
  ui::interaction().message(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) +
                                QStringLiteral(" - неудачная попытка соединения!"),
                            QStringLiteral(" Ошибка"), ui::Icon::Critical);
  return false;
}

bool cls_ftp::closeinternet() {
  o_ftp_service.reset();
  return true;
}

bool cls_ftp::changeFolder(const QString& folderArg) {
  if (!o_ftp_service) return false;
  QString folder = QString(folderArg).replace(QLatin1Char('\\'), QLatin1Char('/')).trimmed();
  QString next = folder.startsWith(QLatin1Char('/')) ? folder : remoteFolder_ + folder;
  if (!next.endsWith(QLatin1Char('/'))) next += QLatin1Char('/');
  next.replace(QRegularExpression(QStringLiteral("/+")), QStringLiteral("/"));
  Connection& c = *o_ftp_service;
  c.reset(*this);
  curl_easy_setopt(c.h, CURLOPT_URL, (c.base + encodedPath(next)).toUtf8().constData());
  curl_easy_setopt(c.h, CURLOPT_NOBODY, 1L);
  const CURLcode r = curl_easy_perform(c.h);
  if (r != CURLE_OK) {
    failure(c.text(r));
    return false;
  }
  remoteFolder_ = next;
  return true;
}

bool cls_ftp::list(const QString& mask, std::vector<RemoteFile>& rows) {
  rows.clear();
  if (!o_ftp_service) return false;
  Connection& c = *o_ftp_service;
  // MLSD first (exact sizes and times); a server that does not know it is asked for LIST.
  QByteArray text;
  CURLcode r = CURLE_OK;
  bool machine = true;
  for (const char* command : {"MLSD", "LIST"}) {
    c.reset(*this);
    text.clear();
    Transfer t;
    t.title = QStringLiteral("Список файлов ") + s_adressip;
    t.afterMs = progressAfterMs;
    t.buffer = &text;
    t.cap = 64 << 20;
    t.attach(c.h);
    curl_easy_setopt(c.h, CURLOPT_URL, (c.base + encodedPath(remoteFolder_)).toUtf8().constData());
    curl_easy_setopt(c.h, CURLOPT_CUSTOMREQUEST, command);
    r = curl_easy_perform(c.h);
    machine = std::strcmp(command, "MLSD") == 0;
    if (r == CURLE_OK || t.cancelled || reachFailure(r)) break;
  }
  if (r != CURLE_OK) {
    failure(c.text(r));
    return false;
  }
  const QRegularExpression pattern = maskPattern(mask);
  for (const QByteArray& raw : text.split('\n')) {
    const QString line = QString::fromUtf8(raw).remove(QLatin1Char('\r'));
    std::optional<RemoteFile> f = machine ? mlsdRow(line) : listRow(line, QDateTime::currentDateTimeUtc());
    if (!f || !plainName(f->name) || !pattern.match(f->name).hasMatch()) continue;
    rows.push_back(*f);
  }
  return true;
}

std::optional<RemoteFile> mlsdRow(const QString& line) {
  // "fact=value;fact=value; name" (RFC 3659); only files are taken.
  const qsizetype gap = line.indexOf(QLatin1String("; "));
  if (gap < 0) return std::nullopt;
  RemoteFile f;
  f.name = line.mid(gap + 2);
  bool file = false;
  for (const QString& fact : line.left(gap).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString key = fact.section(QLatin1Char('='), 0, 0).toLower(), value = fact.section(QLatin1Char('='), 1);
    if (key == QLatin1String("type")) file = value.compare(QLatin1String("file"), Qt::CaseInsensitive) == 0;
    else if (key == QLatin1String("size")) f.size = value.toLongLong();
    else if (key == QLatin1String("modify")) {
      QDateTime utc = QDateTime::fromString(value.left(14), QStringLiteral("yyyyMMddHHmmss"));
      utc.setTimeSpec(Qt::UTC);
      f.modified = utc.toLocalTime();
    }
  }
  if (!file) return std::nullopt;
  return f;
}

std::optional<RemoteFile> listRow(const QString& line, const QDateTime& nowUtc) {
  // Unix: "-rw-r--r-- 1 owner group 1234 Jan 06 12:00 name" (a time within the last half year,
  // else the year); Windows: "01-06-13  12:00PM  1234 name". Times are the server's as they stand.
  static const QRegularExpression unixTime(QStringLiteral(
      "^-\\S*\\s+\\d+\\s+\\S+\\s+\\S+\\s+(\\d+)\\s+([A-Za-z]{3})\\s+(\\d{1,2})\\s+(\\d{1,2}):(\\d{2})\\s(.+)$"));
  static const QRegularExpression unixYear(QStringLiteral(
      "^-\\S*\\s+\\d+\\s+\\S+\\s+\\S+\\s+(\\d+)\\s+([A-Za-z]{3})\\s+(\\d{1,2})\\s+(\\d{4})\\s(.+)$"));
  static const QRegularExpression dos(QStringLiteral(
      "^(\\d{2})-(\\d{2})-(\\d{2}|\\d{4})\\s+(\\d{1,2}):(\\d{2})\\s*([AP]M)?\\s+(\\d+)\\s(.+)$"),
      QRegularExpression::CaseInsensitiveOption);
  static const QStringList months = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  RemoteFile f;
  QRegularExpressionMatch m = unixTime.match(line);
  if (m.hasMatch()) {
    const int month = static_cast<int>(months.indexOf(m.captured(2).toLower())) + 1;
    if (month == 0) return std::nullopt;
    f.size = m.captured(1).toLongLong();
    int year = nowUtc.date().year();
    QDateTime t(QDate(year, month, m.captured(3).toInt()), QTime(m.captured(4).toInt(), m.captured(5).toInt()));
    if (t > nowUtc.addDays(1)) t = t.addYears(-1);  // a date ahead of today was last year
    f.modified = t;
    f.name = m.captured(6);
    return f;
  }
  m = unixYear.match(line);
  if (m.hasMatch()) {
    const int month = static_cast<int>(months.indexOf(m.captured(2).toLower())) + 1;
    if (month == 0) return std::nullopt;
    f.size = m.captured(1).toLongLong();
    f.modified = QDateTime(QDate(m.captured(4).toInt(), month, m.captured(3).toInt()), QTime(0, 0));
    f.name = m.captured(5);
    return f;
  }
  m = dos.match(line);
  if (m.hasMatch()) {
    int year = m.captured(3).toInt();
    if (year < 100) year += year < 70 ? 2000 : 1900;
    int hour = m.captured(4).toInt();
    const QString half = m.captured(6).toUpper();
    if (half == QLatin1String("PM") && hour < 12) hour += 12;
    if (half == QLatin1String("AM") && hour == 12) hour = 0;
    f.size = m.captured(7).toLongLong();
    f.modified = QDateTime(QDate(year, m.captured(1).toInt(), m.captured(2).toInt()), QTime(hour, m.captured(5).toInt()));
    f.name = m.captured(8);
    return f;
  }
  return std::nullopt;
}

bool cls_ftp::download(const QString& remoteName, const QString& target) {
  Connection& c = *o_ftp_service;
  c.reset(*this);
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly)) {
    failure(out.errorString() + QStringLiteral(": ") + paths::shown(target));
    return false;
  }
  Transfer t;
  t.title = QStringLiteral("Приём файла ") + remoteName;
  t.afterMs = progressAfterMs;
  t.out = &out;
  t.attach(c.h);
  curl_easy_setopt(c.h, CURLOPT_URL, (c.base + encodedPath(remoteFolder_ + remoteName)).toUtf8().constData());
  const CURLcode r = curl_easy_perform(c.h);
  if (r != CURLE_OK || !out.commit()) {
    out.cancelWriting();
    failure(t.cancelled ? QStringLiteral("приём прерван") : c.text(r));
    return false;
  }
  return true;
}

bool cls_ftp::upload(const QString& source, const QString& remoteName) {
  Connection& c = *o_ftp_service;
  c.reset(*this);
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) {
    failure(in.errorString() + QStringLiteral(": ") + paths::shown(source));
    return false;
  }
  Transfer t;
  t.title = QStringLiteral("Передача файла ") + remoteName;
  t.afterMs = progressAfterMs;
  t.in = &in;
  t.attach(c.h);
  curl_easy_setopt(c.h, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c.h, CURLOPT_READFUNCTION, &Transfer::onRead);
  curl_easy_setopt(c.h, CURLOPT_READDATA, &t);
  curl_easy_setopt(c.h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(in.size()));
  curl_easy_setopt(c.h, CURLOPT_URL, (c.base + encodedPath(remoteFolder_ + remoteName)).toUtf8().constData());
  const CURLcode r = curl_easy_perform(c.h);
  if (r != CURLE_OK) {
    failure(t.cancelled ? QStringLiteral("передача прервана") : c.text(r));
    return false;
  }
  return true;
}

bool cls_ftp::getfiles() {
  if (!o_ftp_service) return false;
  const QString local = localFolder(s_localdirin, QStringLiteral("in"));
  if (local.isEmpty()) return false;
  changeFolder(QStringLiteral("/"));
  if (!changeFolder(s_remotedirout)) {
    reportLastError();
    return false;
  }
  QStringList names;
  bool ok = true;
  if (!s_remotefileout.isEmpty()) {
    names << s_remotefileout;
  } else {
    std::vector<RemoteFile> rows;
    ok = list(maskOf(s_remotemaskbodyout, s_remotemaskextout), rows);
    if (!ok) reportLastError();
    for (const RemoteFile& f : rows) names << f.name;
  }
  for (const QString& name : names) {
    if (!plainName(name)) {
      failure(QStringLiteral("имя файла не принято: ") + name);
      reportLastError();
      ok = false;
      continue;
    }
    // The local file is replaced only by a whole copy: a failed download keeps it.
    ok = download(name, local + name);
    if (!ok) reportLastError();
  }
  return ok;
}

bool cls_ftp::putfiles(bool prefix) {
  if (!o_ftp_service) return false;
  const QString local = localFolder(s_localdirout, QStringLiteral("out"));
  if (local.isEmpty()) return false;
  changeFolder(QStringLiteral("/"));
  if (!changeFolder(s_remotedirin)) {
    reportLastError();
    return false;
  }
  QStringList sources;
  if (!s_localfileout.isEmpty()) {
    // A file of the out-folder is kept by its name, any other by its full path.
    const bool full = s_localfileout.contains(QLatin1Char('/')) || s_localfileout.contains(QLatin1Char('\\')) ||
                      s_localfileout.contains(QLatin1Char(':'));
    try {
      sources << (full ? paths::resolve(s_localfileout) : paths::nameIn(local, s_localfileout));
    } catch (const Error& e) {
      ui::interaction().message(e.text(), QStringLiteral(" Ошибка"), ui::Icon::Critical);
      return false;
    }
  } else {
    const QRegularExpression pattern = maskPattern(maskOf(s_localmaskbodyout, s_localmaskextout));
    const QStringList all = QDir(local).entryList(QDir::Files, QDir::Name);
    for (const QString& n : all)
      if (pattern.match(n).hasMatch()) sources << local + n;
    if (sources.isEmpty()) return false;
  }
  bool ok = false;
  const QString stamp = prefix ? get_mask_datetime() : QString();
  for (const QString& source : sources) {
    ok = upload(source, stamp + QFileInfo(source).fileName());
    if (!ok) reportLastError();
  }
  return ok;
}

bool cls_ftp::check_last_file() {
  last_file_name.clear();
  last_file_size = 0;
  last_file_datetime = QDateTime(QDate(1000, 1, 1), QTime(0, 0));
  last_file_datepart1.clear();
  last_file_datepart2.clear();
  if (!o_ftp_service) return false;
  changeFolder(QStringLiteral("/"));
  if (!changeFolder(s_remotedirout)) return false;
  const QString mask = s_remotefileout.isEmpty() ? maskOf(s_remotemaskbodyout, s_remotemaskextout) : s_remotefileout;
  std::vector<RemoteFile> rows;
  if (!list(mask, rows)) return false;
  struct Choice {
    const RemoteFile* file = nullptr;
    QString part1, part2;
  } best;
  for (const RemoteFile& f : rows) {
    Choice c{&f, {}, {}};
    if (!s_remotemaskbodyout.isEmpty()) {
      const QString middle = f.name.mid(s_remotemaskbodyout.size()).chopped(qMin<qsizetype>(4, qMax<qsizetype>(0, f.name.size() - s_remotemaskbodyout.size())));
      if (!middle.isEmpty()) {
        c.part1 = middle.left(8);
        c.part2 = middle.mid(8);
      }
    }
    if (!best.file) {
      best = c;
      continue;
    }
    const qint64 a = leadingNumber(c.part1), b = leadingNumber(best.part1);
    if (a > b || (a == b && f.modified > best.file->modified)) best = c;
  }
  if (best.file) {
    last_file_name = best.file->name;
    last_file_size = best.file->size;
    last_file_datetime = best.file->modified;
    last_file_datepart1 = best.part1;
    last_file_datepart2 = best.part2;
  }
  return true;
}

bool cls_ftp::get_one_file(const QString& name, const QString& localArg, const QString& remoteArg) {
  if (name.isEmpty() || !o_ftp_service) return false;
  if (!plainName(name)) {
    failure(QStringLiteral("имя файла не принято: ") + name);
    reportLastError();
    return false;
  }
  const QString local = localFolder(localArg.isEmpty() ? s_localdirin : localArg, QStringLiteral("in"));
  if (local.isEmpty()) return false;
  changeFolder(QStringLiteral("/"));
  if (!changeFolder(remoteArg.isEmpty() ? s_remotedirout : remoteArg)) {
    reportLastError();
    return false;
  }
  const bool ok = download(name, local + name);
  if (!ok) reportLastError();
  return ok;
}

bool webAddressAllowed(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  if (scheme != QLatin1String("http")) return false;
  const QString host = url.host().toLower();
  if (host == QLatin1String("localhost")) return true;
  if (host == QLatin1String("::1") || host == QLatin1String("[::1]")) return true;
  static const QRegularExpression v4(QStringLiteral("^127\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
  const QRegularExpressionMatch m = v4.match(host);
  if (!m.hasMatch()) return false;
  for (int i = 1; i <= 3; ++i)
    if (m.captured(i).toInt() > 255) return false;
  return true;
}

bool cls_ftp::get_file_on_http(const QString& address, const QString& folderArg, const QString& nameArg) {
  if (address.isEmpty()) {
    exclaim(QStringLiteral("Что собственно качаем ?"), QStringLiteral(" Сообщение"));
    return false;
  }
  const QString name = nameArg.isEmpty() ? address.mid(address.lastIndexOf(QLatin1Char('/')) + 1) : nameArg;
  if (name.isEmpty()) {
    exclaim(QStringLiteral("Не удалось распознать имя файла !"), QStringLiteral(" Сообщение"));
    return false;
  }
  if (!webAddressAllowed(address)) {
    exclaim(QStringLiteral("Адрес не принят: загрузка возможна только по https: (http: - только с этого компьютера): ") +
                address,
            QStringLiteral(" Сообщение"));
    return false;
  }
  QString folder, target;
  try {
    folder = folderArg.isEmpty() ? paths::resolveIn(QDir::currentPath(), QStringLiteral("in"))
                                 : paths::resolve(paths::withSlash(folderArg));
    if (!QDir().mkpath(folder)) throw Error(QStringLiteral("Не удалось создать папку ") + paths::shown(folder), folder);
    target = paths::nameIn(folder, name);
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral(" Ошибка"), ui::Icon::Critical);
    return false;
  }
  QFile::remove(target);
  CURL* h = curl_easy_init();
  if (!h) {
    info(kNoNetwork);
    return false;
  }
  char error[CURL_ERROR_SIZE] = {};
  QSaveFile out(target);
  CURLcode r = CURLE_WRITE_ERROR;
  long status = 0;
  Transfer t;
  t.title = QStringLiteral("Загрузка ") + name;
  t.afterMs = progressAfterMs;
  t.cap = maxBytes;
  if (out.open(QIODevice::WriteOnly)) {
    t.out = &out;
    t.attach(h);
    const bool loopback = address.startsWith(QLatin1String("http:"), Qt::CaseInsensitive);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_URL, address.toUtf8().constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, loopback ? "http,https" : "https");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    if (maxBytes > 0) curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    r = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  }
  curl_easy_cleanup(h);
  const bool arrived = r == CURLE_OK && status < 400 && out.commit();
  if (!arrived) out.cancelWriting();
  if (reachFailure(r)) {
    info(kNoNetwork);
    return false;
  }
  if (t.cancelled) return false;
  if (t.overCap || r == CURLE_FILESIZE_EXCEEDED) {
    exclaim(QStringLiteral("Файл %1 больше допустимого размера %2 байт: прием остановлен.").arg(name).arg(maxBytes),
            QStringLiteral(" Ошибка"));
    return false;
  }
  if (!arrived || !QFileInfo(target).isFile()) {
    exclaim(QStringLiteral("Файл принять не удалось !\nПроверте соединение с Интернет !"), QStringLiteral(" Ошибка"));
    return false;
  }
  return true;
}

}  // namespace orve::launcher
