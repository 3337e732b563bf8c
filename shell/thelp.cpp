/*
 * Cuts a text file into bracketed topics and shows one of them in a single reusable dialog. A
 * request goes from thelp through manualPath to helpText, which reads the file again at each call,
 * so an edited manual counts from the next request. Only the dialog is kept between calls, behind
 * a guarded pointer that turns null when it is closed and deleted.
 */
#include "shell/thelp.h"

#include <QDialog>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/ui/mainwindow.h"
#include "shell/state.h"

namespace orve::shell {

namespace {

QPointer<QDialog> g_help;

// Topic name → its text, in the order of the file.
std::vector<std::pair<QString, QString>> topics(const QString& realPath) {
  std::vector<std::pair<QString, QString>> out;
  QFile f(realPath);
  if (!f.open(QIODevice::ReadOnly)) return out;
  const QString text = fromCp1251(f.readAll().toStdString());
  for (QString line : text.split(u'\n')) {
    if (line.endsWith(u'\r')) line.chop(1);
    const QString t = line.trimmed();
    if (t.startsWith(u'[') && t.endsWith(u']') && t.size() > 2) {
      out.emplace_back(t.mid(1, t.size() - 2).trimmed(), QString());
      continue;
    }
    // Lines above the first heading belong to no topic and are dropped.
    if (!out.empty()) out.back().second += line + u'\n';
  }
  for (auto& [name, body] : out) body = body.trimmed();
  return out;
}

}  // namespace

QString helpText(const QString& realPath, const QString& topic) {
  const QString asked = topic.trimmed();
  QString best, bestName;
  for (const auto& [name, body] : topics(realPath)) {
    if (name.compare(asked, Qt::CaseInsensitive) == 0) return body;
    // With topics "brw" and "brwclick", "brwclickTSP2N" takes the second, 8 characters against 3,
    // whichever comes first in the file.
    if (asked.startsWith(name, Qt::CaseInsensitive) && name.size() > bestName.size()) {
      bestName = name;
      best = body;
    }
  }
  return best;
}

QString manualPath() {
  try {
    return paths::resolve(dfoxus1.get() + QStringLiteral("HLP\\thelp.txt"));
  } catch (const std::exception&) {
    // An empty path cannot be opened, so an unresolved folder ends in the "no help" text, not in
    // an error.
    return QString();
  }
}

void thelp(const QString& topic, int row, int column) {
  QString text = helpText(manualPath(), topic);
  if (text.isEmpty()) text = QStringLiteral("Справки по теме \"%1\" нет.").arg(topic.trimmed());
  if (!g_help) {
    g_help = new QDialog(ui::programWindow());
    g_help->setObjectName(QStringLiteral("thelp"));
    g_help->setAttribute(Qt::WA_DeleteOnClose);
    g_help->setWindowTitle(QStringLiteral("Справка"));
    auto* layout = new QVBoxLayout(g_help);
    auto* view = new QPlainTextEdit(g_help);
    view->setObjectName(QStringLiteral("text"));
    view->setReadOnly(true);
    layout->addWidget(view);
    g_help->resize(520, 320);
  }
  g_help->findChild<QPlainTextEdit*>(QStringLiteral("text"))->setPlainText(text);
  // With neither given, a reused window stays where the user put it. Row 2, column 10 in a font 7
  // wide and 15 high shifts it by (70, 30) from the main window's corner.
  if (row > 0 || column > 0) {
    const QFontMetrics fm(g_help->font());
    QWidget* over = ui::programWindow();
    const QPoint origin = over ? over->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
    g_help->move(origin + QPoint(column * fm.averageCharWidth(), row * fm.height()));
  }
  g_help->show();
  g_help->raise();
  g_help->activateWindow();
}

QWidget* helpWindow() { return g_help.data(); }

}  // namespace orve::shell
