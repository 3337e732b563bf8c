// The standard-settings page of the settings form (`Page2` "Стандартные установки"): the
// settings of one database that every workstation working on it shares, kept in `stust.mem` of
// the database folder (every shared value whose name begins with `vvv`, written whole, read
// additively over the defaults of the start-up).
//
// The page's controls are bound to the shared settings themselves, so an edit is in force for
// the running workstation at once and stays until the file is read again: on leaving the page,
// on "Отменить", on the budget-department folder button, or when another form reads it. Only
// the closing of earlier dates (`Check5`) and its number of days (`Sp1`) are page values,
// taken into `vvvdat` and `vvvsp1` by "Сохранить".
//
// Everything here runs without widgets; standard_page.h wires the controls to it. Saving checks
// the role itself (an observer's save is refused also when called directly). The file is
// replaced in one step by the saved-variable layer; the last workstation to save wins.
#pragma once

#include <QString>
#include <vector>

#include "platform/mem/varstore.h"

namespace orve::workstation {

// Browse pictures of amount columns, which follow `vvvbrw` when the settings are saved.
inline Var<QString> brf{"brf"};
inline Var<QString> brf0{"brf0"};

// The enabled and visible state of the page's controls, as the rules give it now.
struct StandardView {
  bool save = true;           // Command1 "Сохранить"
  bool cancel = false;        // Command2 "Отменить"
  bool month = false;         // Cmb1 "Перевод месяца"
  bool obf = true;            // centre or branch
  bool check2Visible = true;  // "Муниципальное казначейство"
  bool check2Enabled = false;
  bool branch = false;        // Bcdobutton1, obzorf and rcht
  bool rchtShown = false;     // rcht shows the branch account
  bool check1Visible = true;  // "Выбытия по кассовым расходам из ОФК"
  bool bcakkVisible = false;  // "Запись аккумуляции по лицевым счетам"
  bool bcakkEnabled = false;
  bool check7Enabled = true;  // sub-article detail
  bool sp1Enabled = false;
};

// One row of the branch-account list: bank number and account, and the account's name.
struct BranchAccount {
  QString nomb;
  QString chet;
  QString im;
  QString shown() const { return nomb + QLatin1Char(' ') + chet; }
};

class StandardSettings {
 public:
  // Activation of the page (also "Отменить" answered Yes): the page values reset, the file read,
  // the rules applied; the branch-account list is read the first time.
  void activate();
  // The rules of the page applied to the shared settings (a hidden box loses its tick).
  void refresh();
  StandardView view() const { return view_; }

  // A change in a control bound to a setting: enables "Отменить" (not for Check3, Check4, Sp1).
  void changed();
  // The kind of budget `bud` (1 regional, 2 municipal) and centre or branch `obf` chosen.
  void setBudgetKind(int bud);
  void setCentreBranch(int obf);

  // The month chosen in Cmb1 (1..12), written into `vvvmes` only by "Сохранить".
  int month() const { return month_; }
  void setMonth(int month);
  // The closing of earlier dates and its number of days as the page shows them.
  int dat() const { return dat_; }
  int sp1() const { return sp1_; }
  // Leaving Check5 or Sp1 holding `value` with the key `endKey` (ui::key codes): a change stands
  // only with Ctrl+W, otherwise the stored value returns with "Нарушение права доступа.".
  // Returns the value the field holds afterwards.
  int leaveDat(int value, int endKey);
  int leaveSp1(int value, int endKey);

  // Ticking (true) or unticking Check7; returns the state the box is left in.
  bool toggleDetail(bool ticked);
  // The shortest KOSGU length of tsp14 that decides the sub-article detail (0 when none is filled).
  static int kosguLength();

  // Bcobzor: the file read again, then the container of the budget department's database.
  void chooseBudgetFolder();
  // Bcdobutton1: the folder of the registers from branches.
  void chooseBranchFolder();

  const std::vector<BranchAccount>& accounts() const { return accounts_; }
  void chooseAccount(int index);
  // What rcht shows: bank number, blank and account; empty while the list shows nothing.
  QString accountShown() const;

  // "Сохранить" with the OKPO and KPP boxes' texts. False when nothing was asked (an observer,
  // or no budget code). The accumulation row and `grkrn` follow whatever the answer.
  bool save(const QString& okpo, const QString& kpp);
  // "Отменить": the question, and on Yes the page activated afresh.
  void cancel();
  // Leaving the page for another page of the form.
  void leave();
  // bcakk: the cash-expense change-over; the page afterwards.
  void changeOver();

  // The accumulation correspondence of tsp4 made sure of (also without the page).
  static bool writeAccumulation();
  // True when a posting of td01 has the accumulation account as its credit account.
  static bool accumulationPosted();

 private:
  void readAccounts();
  void applyBudgetKind();

  StandardView view_;
  std::vector<BranchAccount> accounts_;
  bool accountsRead_ = false;
  bool cancelEnabled_ = false;
  bool bcakkEnabled_ = false;
  bool posted_ = false;  // accumulation entries in td01 at the last activation or change-over
  int month_ = 0;
  int dat_ = 0;
  int sp1_ = 0;
};

}  // namespace orve::workstation
