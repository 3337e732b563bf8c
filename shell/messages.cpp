/*
 * Shows messages to the user and hands files to outside programs, mostly through
 * ui::interaction(). vx_wait first turns its arguments into a VxLayout, then either passes the
 * text on or opens a VxWindow; a static map of non-modal windows lets a later call remove an
 * earlier window of the same name. shellexe asks the settings first, then looks for an address,
 * and only then treats the name as a file. terr and showmess also write shared state, osch and
 * r_sys0.
 */
#include "shell/messages.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <algorithm>
#include <map>

#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/engine/cursor.h"
#include "platform/expr/format.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/collage.h"
#include "shell/roles.h"
#include "shell/settings.h"
#include "shell/state.h"

namespace orve::shell {
namespace {

constexpr int kShellOk = 42;
constexpr int kNoFile = 2;
constexpr int kRefused = 5;  // access denied
constexpr int kNoAssociation = 31;

bool isAddress(const QString& s) {
  static const char* const kSchemes[] = {"http:", "https:", "mailto:", "ftp:"};
  for (const char* p : kSchemes)
    if (s.startsWith(QLatin1String(p), Qt::CaseInsensitive)) return true;
  return false;
}

// The kinds of document the system makes or reads, which the desktop may show. Anything else
// (programs, scripts, shortcuts, control-panel items, registry files ...) is not handed to it.
bool isDocument(const QString& real) {
  static const char* const kExt[] = {"pdf", "xlsx", "xls", "docx", "doc", "rtf",  "txt",  "htm", "html",
                                     "csv", "xml",  "dbf", "png",  "jpg", "jpeg", "gif",  "bmp", "tif", "tiff"};
  const QFileInfo fi(real);
  // On Unix the execute permission counts too: a report.pdf with that bit set is refused, and
  // shellexe returns 31.
  if (!fi.isFile() || fi.isExecutable()) return false;  // an executable file is run, not shown
  // Only the part after the last dot counts, so list.pdf.exe is judged as exe.
  const QString ext = fi.suffix().toLower();
  for (const char* e : kExt)
    if (ext == QLatin1String(e)) return true;
  return false;
}

// A window deleted on closing turns its QPointer null, so an entry may outlive its window without
// dangling.
std::map<QString, QPointer<QWidget>>& openWindows() {
  static std::map<QString, QPointer<QWidget>> w;
  return w;
}

}  // namespace

void terr(const QString& number, const QString& message, const QString& title) {
  const QString n = number.trimmed();
  if (n == QLatin1String("1229") || n == QLatin1String("1887")) return;
  const QString t = title.isEmpty() ? QStringLiteral("Возврат") : title;
  const QString text = expr::valOf(n).isZero() ? message : n + QLatin1Char('.') + message;
  // Set before the box opens; the two silent numbers return earlier and leave the previous text in
  // place.
  osch = text;
  ui::interaction().message(text, t);
}

void showmess() {
  if (roles::beginsRRole(grparol.get())) return;
  KeepArea keep;
  const QString stored = curr_journ.get();
  if (stored.trimmed().isEmpty()) return;
  const QString real = paths::resolve(stored);
  if (!QFileInfo(real).isFile()) return;
  try {
    r_sys0 = networkUser();
    const QString user = r_sys0.get();
    const QString alias = WorkAreas::session().aliasOfFile(real);
    if (!alias.isEmpty()) WorkAreas::session().close(alias);
    std::unique_ptr<engine::Cursor> c = engine::Cursor::open(real, OpenMode::Shared);
    const int klient = c->table().requireField(QStringLiteral("klient"));
    const int mesage = c->table().requireField(QStringLiteral("mesage"));
    for (c->goTop(); !c->eof(); c->skip()) {
      if (c->get(klient).text().trimmed().compare(user, Qt::CaseInsensitive) != 0) continue;
      const QString text = c->get(mesage).text().trimmed();
      if (!text.isEmpty()) {
        ui::interaction().wait(QStringLiteral("Внимание!"), 0.1, true);
        ui::interaction().message(text, QStringLiteral("Сообщение от администратора базы."), ui::Icon::Information);
        // Cleared only after the message call returns, so an error before this keeps the text.
        c->replace(mesage, Value(QString()));
      }
      // Only the user's first row is considered, even when its message is empty.
      break;
    }
  } catch (const Error&) {
    // A journal that cannot be read or changed: the message waits for the next call.
  }
}

VxLayout vxLayout(const QStringList& args) {
  VxLayout l;
  const int given = static_cast<int>(args.size());
  l.lines = {args.value(0), args.value(1), args.value(2)};
  // Options are found as substrings in any order or case, so "nowa len" sets both.
  const QString options = given > 3 ? args.value(3).toUpper() : QString();
  const bool nowa = options.contains(QLatin1String("NOWA"));
  const bool len = options.contains(QLatin1String("LEN"));
  l.mini = options.contains(QLatin1String("MINI"));
  l.modal = !nowa;
  l.name = given > 4 && !args.value(4).trimmed().isEmpty() ? args.value(4).trimmed() : QStringLiteral("VX_MESSAGE");
  // NOWA has a fixed six lines, MINI counts the non-empty ones, and otherwise the number of
  // arguments decides, blank ones included. For "A", "", "C" that is 3 lines and 20 * 3 + 30 = 90
  // pixels; with MINI it is 2 lines and 70.
  if (nowa) l.lineCount = 6;
  else if (l.mini) l.lineCount = static_cast<int>(std::count_if(l.lines.begin(), l.lines.end(), [](const QString& s) { return !s.isEmpty(); }));
  else l.lineCount = std::min(given, 3);
  l.height = 20 * l.lineCount + (nowa ? 0 : 30);
  int chars = 60;
  if (len) {
    chars = 0;
    for (const QString& s : l.lines) chars = std::max(chars, static_cast<int>(s.size()));
    chars += 4;
  }
  // With LEN, a longest line of 20 characters gives 24, raised to 31, or 248 pixels; one of 50
  // gives 54, or 432.
  l.widthChars = std::max(chars, 31);
  l.width = 8 * l.widthChars;
  l.button = l.modal ? QStringLiteral("Ok") : QString();
  return l;
}

bool vx_wait(const QStringList& args) {
  const VxLayout l = vxLayout(args);
  auto& windows = openWindows();
  // A modal call also removes an earlier window of its name. deleteLater leaves the deletion to
  // the event loop, so a window whose own handler led here stays valid until that handler returns.
  if (auto it = windows.find(l.name); it != windows.end()) {
    if (it->second) it->second->deleteLater();
    windows.erase(it);
  }
  QStringList shown;
  for (const QString& s : l.lines)
    if (!s.isEmpty()) shown << s;
  // Widgets need a QApplication, and a scripted interaction must get the text itself, so both are
  // tested before a window is built.
  const bool desktop = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
                       dynamic_cast<ui::QtInteraction*>(&ui::interaction()) != nullptr;
  if (!desktop) {
    if (l.modal) ui::interaction().ask({shown.join(QLatin1Char('\n')), l.caption, ui::Buttons::Ok, ui::Answer::Ok});
    else ui::interaction().wait(shown.join(QLatin1Char('\n')), 0, true);
    return true;
  }
  QApplication::beep();
  VxWindow* w = new VxWindow(l);
  if (QScreen* s = QGuiApplication::primaryScreen()) w->move(s->geometry().center() - w->rect().center());
  if (l.modal) {
    w->exec();
    delete w;
  } else {
    // The call returns while this window is open, so it deletes itself on closing; the modal one
    // is deleted by hand after exec.
    w->setAttribute(Qt::WA_DeleteOnClose);
    windows[l.name] = w;
    w->show();
  }
  return true;
}

int shellexe(const QString& file, const QString& workFolder, const QString& operation, const QString& parameters) {
  (void)operation;  // every operation is an opening here
  const QString f = file.trimmed();
  if (f.isEmpty()) return -1;
  const QString wd = workFolder.trimmed();
  QString realWd;
  try {
    realWd = wd.isEmpty() ? QString() : paths::resolve(wd);
  } catch (const Error&) {
    return kRefused;
  }

  // The lookup uses the file name without its folder, and the program started is the one the
  // settings give, not the path passed in.
  const QString program = settings::value(QStringLiteral("programs"), paths::fileName(f));
  if (!program.isEmpty()) {
    const bool ok = QProcess::startDetached(program, QProcess::splitCommand(parameters.trimmed()), realWd);
    return ok ? kShellOk : kNoAssociation;
  }
  if (isAddress(f)) return ui::interaction().openWithShell(f) ? kShellOk : kNoAssociation;

  QString real;
  try {
    real = (!paths::isAbsoluteStored(f) && !realWd.isEmpty()) ? paths::resolveIn(realWd, f) : paths::resolve(f);
  } catch (const Error&) {
    return kRefused;  // the path leads out of the installation
  }
  // Existence comes before kind: a missing tool.exe gives 2, an existing one 31.
  if (!QFileInfo::exists(real)) return kNoFile;
  if (!isDocument(real)) return kNoAssociation;
  return ui::interaction().openWithShell(real) ? kShellOk : kNoAssociation;
}

bool showWorkbook(const QString& realPath) {
  if (ui::interaction().openWithShell(realPath)) return true;
  ui::interaction().message(QStringLiteral("Книга записана: \"%1\".\nНа этом компьютере нет программы, которая открывает "
                                           "книги Excel: откройте файл другой программой.")
                                .arg(QDir::toNativeSeparators(realPath)),
                            QString(), ui::Icon::Information);
  return false;
}

}  // namespace orve::shell
