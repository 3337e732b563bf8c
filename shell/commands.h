// The command registry: the menu and the tool bars open the working areas of later subsystems
// (the classifier browser, the operational-documents form, the books-and-statements form …)
// by name, and the program's entry point fills the registry with what the build holds. An
// entry that nobody filled names itself in a message, so a menu bar never does nothing silently.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <map>

#include "platform/core/value.h"

namespace orve::shell {

using CommandArgs = std::vector<Value>;
using Command = std::function<void(const CommandArgs&)>;

class Commands {
 public:
  static Commands& instance();
  void add(const QString& name, Command c);
  bool has(const QString& name) const;
  // Runs a command; an unknown one says so (notBuilt) and returns false. `shownAs` is what the
  // user chose to run it: the menu bar's or the button's own text.
  bool run(const QString& name, const CommandArgs& args = {}, const QString& shownAs = QString());
  // The message for a command this build does not hold: "Команда "<text>" не подключена.",
  // information icon, naming the menu bar's text of the running call (else the command's name).
  void notBuilt(const QString& name) const;
  // The latest calls made (at most kJournalSize, oldest first), for tests and diagnostics
  // ("mprbrw(bsprk, rk, РАСПОРЯДИТЕЛИ …)").
  static constexpr qsizetype kJournalSize = 1000;
  const QStringList& journal() const { return journal_; }
  void clearJournal() { journal_.clear(); }
  void remove(const QString& name);
  // The diagnostic trace (Alt+F12 on, Alt+F11 off): every command run is appended to the file,
  // with its time. Empty stops it. Arguments are not written, so no access code reaches it.
  void setTrace(const QString& realPath) { trace_ = realPath; }
  QString trace() const { return trace_; }

 private:
  std::map<QString, Command> commands_;
  QStringList journal_;
  QString trace_;
  QString shownAs_;
};

// "name(arg1, arg2)" as the journal records a call.
QString describeCall(const QString& name, const CommandArgs& args);

}  // namespace orve::shell
