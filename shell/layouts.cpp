#include "shell/layouts.h"

#include <QDir>
#include <QSettings>

#include "platform/core/paths.h"
#include "shell/state.h"

namespace orve::shell {

namespace {

QString layoutFile() { return QDir(paths::resolve(dfoxus.get())).filePath(QStringLiteral("orvelay.ini")); }

}  // namespace

std::map<QString, int> storedLayout(const QString& name) {
  std::map<QString, int> out;
  if (name.isEmpty() || dfoxus.get().trimmed().isEmpty()) return out;
  QSettings s(layoutFile(), QSettings::IniFormat);
  s.beginGroup(name);
  for (const QString& k : s.childKeys()) out[k.toUpper()] = s.value(k).toInt();
  return out;
}

void saveLayout(const QString& name, ui::BrowseWindow& w) {
  if (name.isEmpty() || dfoxus.get().trimmed().isEmpty()) return;
  QSettings s(layoutFile(), QSettings::IniFormat);
  s.beginGroup(name);
  s.remove(QString());
  const ui::BrowseModel& m = w.model();
  for (int c = 0; c < m.columnCount(); ++c)
    if (!m.column(c).field.isEmpty()) s.setValue(m.column(c).field.toUpper(), w.view().columnWidth(c));
  s.endGroup();
}

void restoreLayout(const QString& name, ui::BrowseWindow& w) {
  if (name.isEmpty()) return;
  const std::map<QString, int> widths = storedLayout(name);
  const ui::BrowseModel& m = w.model();
  for (int c = 0; c < m.columnCount(); ++c) {
    auto it = widths.find(m.column(c).field.toUpper());
    if (it != widths.end() && it->second > 0) w.view().setColumnWidth(c, it->second);
  }
}

}  // namespace orve::shell
