// The access form's logic (see fadm.h).
#include "workstation/fadm.h"

#include <QFileInfo>

#include "platform/engine/cursor.h"
#include "platform/engine/tags.h"
#include "platform/ui/interaction.h"
#include "shell/roles.h"
#include "shell/state.h"
#include "workstation/registration.h"
#include "workstation/tables.h"

namespace orve::workstation {

using namespace orve::shell;

namespace {

// Keeps the rules of the access form and the little state they need, partly in members and partly
// in shell variables. Opening saves `blokirovka` and closing gives it back; in between, setting up
// a page resets its sort mark, a recorded cell permits edit mode, and edit mode decides the marked
// row and whether rows may be appended. Operations reserved for the administrator ask the role at
// the moment of the call. Both journals are reached by path, and a failed read or write ends in an
// empty result, a refusal or a message.
const QString kAccessDenied = QStringLiteral("Нарушение права доступа.");
// "dd/mm/yyyy" ordered as the date it denotes.
const QString kDateKey = QStringLiteral("SUBSTR(dat,7,4)+SUBSTR(dat,4,2)+SUBSTR(dat,1,2)");

// Messages would land in slot 1 too, so callers turn that page away before asking.
int slot(AccessPage page) { return page == AccessPage::Sessions ? 0 : 1; }

}  // namespace

std::vector<AccessColumn> accessColumns(AccessPage page, bool administrator) {
  struct Row {
    const char* header;
    const char* field;
    bool code;
    bool sessionsOnly;
  };
  static const Row rows[] = {
      {"Клиент сети", "klient", false, false}, {"Отдел", "otdel", false, false},
      {"Пароль", "parol", true, false},        {"Дата", "dat", false, false},
      {"Время входа", "tim_begin", false, true}, {"Сообщение", "mesage", false, true},
  };
  std::vector<AccessColumn> out;
  for (const Row& r : rows) {
    if (r.code && !administrator) continue;
    if (r.sessionsOnly && page != AccessPage::Sessions) continue;
    const QString field = QString::fromLatin1(r.field);
    // A text date sorts by day first, so its key is turned round: "05/03/2015" gives "20150305".
    // Leaving out "Пароль" shifts the columns after it: `dat` is column 3 for the administrator
    // and 2 for others, so an index means something only with the same page and role.
    out.push_back({QString::fromUtf8(r.header), field, field == QLatin1String("dat") ? kDateKey : field});
  }
  return out;
}

bool AccessAdmin::administrator() { return roles::adminSession(grparol.get()); }

QString AccessAdmin::caption() { return QStringLiteral("Управление доступом. Клиент ") + machineUser(); }

void AccessAdmin::open() {
  // A second opening would save the form's own 1 as the earlier value, and closing would then
  // leave `blokirovka` at 1.
  if (open_) return;
  open_ = true;
  savedBlock_ = blokirovka.get();
  blokirovka = 1;
  coladm = 0;
  rowadm = 0;
  acol = 0;
  aind = QString();
  admppp = 1;
}

void AccessAdmin::close() {
  // Gives the value back once per opening; a repeated call must not overwrite what `blokirovka`
  // has become since.
  if (!open_) return;
  open_ = false;
  blokirovka = savedBlock_;
  admppp = 0;
  edit_ = false;
  rzap = 0;
}

QString AccessAdmin::sessionsPath() {
  const QString p = curr_journ.get().trimmed();
  return !p.isEmpty() && QFileInfo::exists(real(p)) ? real(p) : QString();
}

QString AccessAdmin::journalPath() {
  // The default path is stored in the variable itself, so later calls find it set.
  if (registr_journ.get().trimmed().isEmpty()) registr_journ = withSlash(puth.get()) + QStringLiteral("registr.dbf");
  return ensureJournal() ? real(registr_journ.get()) : QString();
}

std::map<QString, QString> AccessAdmin::journalCodes() {
  std::map<QString, QString> codes;
  if (!administrator()) return codes;
  const QString path = journalPath();
  if (path.isEmpty()) return codes;
  std::unique_ptr<DbfTable> t = openShared(path);
  if (!t) return codes;
  try {
    const int fk = t->requireField(QStringLiteral("klient"));
    const int fp = t->requireField(QStringLiteral("parol"));
    t->scan([&](const DbfRecord& r) {
      // emplace leaves an existing key alone, so a user's later rows do not replace the first.
      if (!r.deleted()) codes.emplace(r.text(fk).trimmed().toUpper(), r.text(fp));
      return true;
    });
  } catch (const Error&) {
    // Part of the codes would make the remaining users look as if they had none.
    codes.clear();
  }
  return codes;
}

void AccessAdmin::setUp(AccessPage page) {
  if (page == AccessPage::Messages) return;
  sorted_[slot(page)] = -1;
  if (page == AccessPage::Registration) {
    coladm = 0;
    rowadm = 0;
    acol = 0;
    // Separate from edit_: the administrator can correct cells as soon as the page is set up.
    // Switching edit mode off locks the grid until it is switched on again or the page is set up
    // anew.
    editable_ = administrator();
  }
}

void AccessAdmin::recordCell(int column, int row) {
  coladm = column;
  rowadm = row;
  acol = column;
}

AccessAdmin::Edit AccessAdmin::toggleEdit(uint32_t currentRecno) {
  if (!administrator()) return Edit::Refused;
  if (edit_) {
    edit_ = false;
    editable_ = false;
    rzap = 0;
    return Edit::Off;
  }
  // Zero means that the focus has not left the grid since the page was set up, so no cell has been
  // recorded.
  if (coladm.get() == 0 || rowadm.get() == 0) {
    ui::interaction().wait(QStringLiteral("Выберите запись."));
    return Edit::NotChosen;
  }
  rzap = static_cast<int>(currentRecno);
  edit_ = true;
  editable_ = true;
  return Edit::On;
}

QColor AccessAdmin::rowColour(uint32_t recno) const {
  // The test for a positive `rzap` comes before the cast: 0 means no row is under correction.
  return edit_ && rzap.get() > 0 && recno == static_cast<uint32_t>(rzap.get()) ? kMarkedRow : QColor(255, 255, 255);
}

QString AccessAdmin::editRefusal() const { return gridEditable() ? QString() : kAccessDenied; }

int AccessAdmin::sortedColumn(AccessPage page) const {
  return page == AccessPage::Messages ? -1 : sorted_[slot(page)];
}

std::optional<std::vector<uint32_t>> AccessAdmin::sortBy(AccessPage page, DbfTable& table, int column) {
  if (page == AccessPage::Messages) return std::nullopt;
  int& marked = sorted_[slot(page)];
  const std::vector<AccessColumn> columns = accessColumns(page, administrator());
  // A second click on the marked column takes the sort off, as does a column outside the page's
  // range.
  if (column < 0 || column >= static_cast<int>(columns.size()) || marked == column) {
    marked = -1;
    return std::nullopt;
  }
  const QString name = page == AccessPage::Sessions ? QStringLiteral("qind1") : QStringLiteral("qind2");
  // Each page has its own index file, so sorting one does not overwrite the other's; `aind` names
  // the one built last.
  aind = dfoxus.get() + name + QStringLiteral(".idx");
  try {
    std::shared_ptr<engine::Tag> tag =
        engine::IndexFile::create(table, real(aind.get()), {name, columns[static_cast<size_t>(column)].key});
    // The order is a snapshot of record numbers: cells changed later do not move their rows until
    // the next sort.
    std::vector<uint32_t> order;
    order.reserve(tag->size());
    for (size_t i = 0; i < tag->size(); ++i) order.push_back(tag->recnoAt(i));
    // Marked only after the index has been built and read, so a column never shows as sorted after
    // a failure.
    marked = column;
    return order;
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral("Сортировка"), ui::Icon::Warning);
    marked = -1;
    return std::nullopt;
  }
}

bool AccessAdmin::send(const QString& text) {
  if (!administrator()) {
    ui::interaction().wait(kAccessDenied, 0, true);
    return false;
  }
  const QString path = sessionsPath();
  if (path.isEmpty()) return false;
  const QString me = sessionUser();
  try {
    std::unique_ptr<engine::Cursor> c = engine::Cursor::open(path, OpenMode::Shared);
    const int fk = c->table().requireField(QStringLiteral("klient"));
    const int fm = c->table().requireField(QStringLiteral("mesage"));
    // Cut to the width `mesage` has in the opened table, so the limit follows the file.
    const QString message = text.left(c->table().field(fm).width);
    for (c->goTop(); !c->eof(); c->skip()) {
      // Compared by user and not by row, so every row that matches the sender is passed over.
      if (sameUser(c->current().text(fk), me)) continue;
      c->replace(fm, Value(message));
    }
    return true;
  } catch (const Error& e) {
    ui::interaction().message(QStringLiteral("Сообщение не отправлено. ") + e.text(), QStringLiteral("Отправка сообщений"),
                              ui::Icon::Warning);
    return false;
  }
}

}  // namespace orve::workstation
