// The access form `fadm` "Управление доступом": who works with the database today (current.dbf),
// the registration journal (registr.dbf) with the administrator's edits, and a message to the
// users working with the database. Everything here runs without widgets; fadm_form.h wires the
// controls to it.
//
// Roles: the administrator is a session whose code begins with the administrator code. Only
// the administrator sees the codes, edits and appends journal rows and sends messages; each of
// these operations asks the role itself, not only the enabled state of its control.
//
// Both journals are shared by every workstation: a changed cell is written at once under the
// table engine's record lock; a message is written row by row under the same locks, and the
// recipient's message window reads and clears its own row. The sort indexes are files of the
// workstation folder (qind1.idx, qind2.idx), so one workstation's sorting touches no other.
#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/mem/varstore.h"

namespace orve::workstation {

// The cell of the registration grid recorded when the focus last left it (1-based; 0: none),
// and its column again for the sort button.
inline Var<int> coladm{"coladm"};
inline Var<int> rowadm{"rowadm"};
inline Var<int> acol{"acol"};
// The sort index file of the page shown.
inline Var<QString> aind{"aind"};

// The pages, in the order of their tabs.
enum class AccessPage { Sessions = 1, Registration = 2, Messages = 3 };

// A grid column: header, field, and the key the header's sort indexes on.
struct AccessColumn {
  QString header;
  QString field;
  QString key;
};
// The columns of a grid page for the session's role ("Пароль" for the administrator only).
std::vector<AccessColumn> accessColumns(AccessPage page, bool administrator);

// Row and header colours of the form.
inline const QColor kMarkedRow{192, 191, 192};
inline const QColor kSortedHeader{216, 208, 200};
inline const QColor kPlainHeader{255, 255, 255};

class AccessAdmin {
 public:
  static bool administrator();
  // "Управление доступом. Клиент " and the machine-and-user identification (no code).
  static QString caption();

  // Opening and closing of the form: `blokirovka` kept and set to 1 meanwhile, `admppp` 1.
  void open();
  void close();
  bool isOpen() const { return open_; }
  // The `blokirovka` that closing gives back (another form that keeps its own may change it).
  int savedBlock() const { return savedBlock_; }
  void setSavedBlock(int value) { savedBlock_ = value; }

  // The real path of current.dbf, empty when it does not exist (the first page stays empty).
  static QString sessionsPath();
  // The registration journal for its page: the database folder's when none is set, created
  // empty when missing; empty when it cannot be made.
  static QString journalPath();
  // The code each user has in the registration journal (first row of the user; the key is the
  // user name trimmed and in upper case): what the sessions page shows the administrator, since
  // the journal of current users holds no code. Empty for any other session.
  static std::map<QString, QString> journalCodes();

  // The page is set up (chosen after another page): sort marks off, and for the registration
  // page the recorded cell forgotten and the grid editable again for the administrator.
  void setUp(AccessPage page);

  // The registration grid's active cell when the focus left it (1-based column and row).
  void recordCell(int column, int row);
  enum class Edit { NotChosen, On, Off, Refused };
  // The edit button, with the record number of the grid's current row.
  Edit toggleEdit(uint32_t currentRecno);
  bool editMode() const { return edit_; }
  bool gridEditable() const { return editable_ && administrator(); }
  bool appendAllowed() const { return edit_ && administrator(); }
  // The background of a registration row: the row under correction in edit mode is grey.
  QColor rowColour(uint32_t recno) const;
  // The validation of an edited journal cell: empty accepts, a text refuses.
  QString editRefusal() const;

  // A click on the header of `column` (0-based, of accessColumns) of a grid page over `table`:
  // the order to show (nullopt: the physical order). Marks or unmarks the column.
  std::optional<std::vector<uint32_t>> sortBy(AccessPage page, DbfTable& table, int column);
  // The marked column of a page, -1 for none.
  int sortedColumn(AccessPage page) const;

  // The send button: `text` cut to 80 characters into `mesage` of every row of current.dbf but
  // the sender's own. False when refused (not the administrator) or nothing was written.
  static bool send(const QString& text);

 private:
  bool open_ = false;
  int savedBlock_ = 0;  // `blokirovka` at opening (kept here: the settings form keeps its own)
  bool edit_ = false;
  bool editable_ = false;
  int sorted_[2] = {-1, -1};
};

}  // namespace orve::workstation
