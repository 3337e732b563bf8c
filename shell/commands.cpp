/*
 * Keeps one process-wide map from lower-cased command names to functions and runs them on request.
 * A run is written to the journal, and to the trace file if one is set, before the name is looked
 * up, so calls to unknown names are recorded too.
 */
#include "shell/commands.h"

#include <QDateTime>
#include <QFile>

#include "platform/core/error.h"
#include "platform/ui/interaction.h"

namespace orve::shell {

Commands& Commands::instance() {
  static Commands c;
  return c;
}

void Commands::add(const QString& name, Command c) { commands_[name.toLower()] = std::move(c); }

bool Commands::has(const QString& name) const { return commands_.count(name.toLower()) != 0; }

void Commands::remove(const QString& name) { commands_.erase(name.toLower()); }

QString describeCall(const QString& name, const CommandArgs& args) {
  QStringList parts;
  for (const Value& v : args) parts << v.display();
  return name + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

void Commands::notBuilt(const QString& name) const {
  const QString text = shownAs_.trimmed().isEmpty() ? name : shownAs_.trimmed();
  ui::interaction().message(QStringLiteral("Команда \"%1\" не подключена.").arg(text), QStringLiteral("Сообщение"),
                            ui::Icon::Information);
}

bool Commands::run(const QString& name, const CommandArgs& args, const QString& shownAs) {
  // Trimmed before the append: at 1000 entries one goes (1000 - 1000 + 1), and the new call makes
  // it 1000 again.
  if (journal_.size() >= kJournalSize) journal_.remove(0, journal_.size() - kJournalSize + 1);
  journal_ << describeCall(name, args);
  if (!trace_.isEmpty()) {
    QFile f(trace_);
    if (f.open(QIODevice::Append | QIODevice::Text))
      f.write((QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss ")) + name + QLatin1Char('\n')).toUtf8());
  }
  // The text of the call stays known while it runs (nested calls name their own).
  const QString outer = shownAs_;
  shownAs_ = shownAs;
  // Puts the outer text back on every way out, including the early return and an exception other
  // than Error, which passes on to the caller.
  struct Restore {
    QString& at;
    QString was;
    ~Restore() { at = was; }
  } restore{shownAs_, outer};
  auto it = commands_.find(name.toLower());
  // A name registered with an empty function counts as absent here, although has() finds it.
  if (it == commands_.end() || !it->second) {
    notBuilt(name);
    return false;
  }
  // A command that fails says why, in a message, rather than ending the program.
  try {
    it->second(args);
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral("Ошибка"), ui::Icon::Critical);
    return false;
  }
  return true;
}

}  // namespace orve::shell
