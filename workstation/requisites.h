// The requisites page of the settings form (`Page3` "Реквизиты"): the organisation's name and
// tax number, the workstation's access code and department and its working month. They live in
// the shared working state and in the workstation record tgmem.dbf; "Сохранить" also announces
// the code and department in the journal of current users current.dbf.
//
// The access code is edited through `tparol` and the department through `totdel`, the page's
// working copies. A typed code takes effect only when it is confirmed with Ctrl+W and the
// registration journal holds that code for this user, or the session already has the
// administrator role: otherwise the old code returns with its message, so typing a role code
// gives no role. The code field takes at most 10 characters, the width of `parol` in the
// record. Codes reach no message and no log; the field shows one asterisk per character.
//
// current.dbf is shared by every workstation of the database: this user's rows and every row
// of an earlier day are removed and this user's row appended in one transaction under the
// table's file lock, so a failure leaves the journal as it was and says so.
#pragma once

#include <QDate>
#include <QString>
#include <QTime>

namespace orve::workstation {

class Requisites {
 public:
  // The widths of the record's fields that the page edits.
  static constexpr int kCodeWidth = 10;
  static constexpr int kDepartmentWidth = 40;

  // Activation of the page: the working copies follow the session (the page only refreshes).
  void activate();

  // The code field's text: one asterisk per character of the working copy.
  static QString maskedCode();
  // Leaving the code field holding `typed` with `endKey` (ui::key codes); true when the typed
  // code is in force afterwards (it was the session's code, or it was confirmed and allowed).
  bool leaveCode(const QString& typed, int endKey);
  // Leaving the department field; true when the typed department stands.
  bool leaveDepartment(const QString& typed, int endKey);
  // Name and tax number are free text in force at once.
  void setName(const QString& name);
  void setInn(const QString& inn);
  // The month chosen (1..12): the session's month and its name; written only by save().
  void setMonth(int month);

  // "Сохранить": the record, then the session row of current.dbf. False (with a message) when
  // the journal could not be rewritten; the record is written either way.
  bool save(const QDate& today = QDate::currentDate(), const QTime& now = QTime::currentTime());
  // "Отменить": the requisites read back from the record.
  void cancel();

  // Whether `code` may become the session's code: the registration journal holds it for this
  // user, or the session already has the administrator role.
  static bool codeAllowed(const QString& code);
};

}  // namespace orve::workstation
