// The corrections of the stored postings on the page "Сервис" ("Корректировка архива данных"),
// apart from their windows: the expense codes in use and their re-coding, the chief
// administrators of the organisations of expense postings, and the link of the postings written
// from payment documents ("П") back to their documents in the budget department's archive.
//
// Every rewrite of `td01` here (and the write of `bsporg1`) is one transaction under that
// table's file lock: another workstation storing a statement holds the lock, and then nothing
// is written (FileInUse); a failure half-way rolls the whole pass back, and a killed process
// leaves a journal that the next opener rolls back. The rows are worked out inside the lock, so
// no statement stored meanwhile is overwritten with what was read before it.
//
// The re-coding is one pass: each posting is mapped by the code it carried when the pass began,
// so a list that turns A into B and B into A exchanges the two codes.
#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "platform/core/error.h"
#include "platform/dbf/dbf.h"

namespace orve::statement::corrections {

// The texts of the panel.
inline constexpr const char* kAccessDenied = "Нарушение права доступа.";
inline constexpr const char* kBusy = "База данных занята записью выписки. Повторите корректировку.";
inline constexpr const char* kCodesTitle = "Ведомственная структура расходов.";
inline constexpr const char* kPickerTitle = "Коды расходов бюжета.";
inline constexpr const char* kOtherSection = "Нельзя изменить раздел расходов.";
inline constexpr const char* kRecodeQuestion = "Записать в оперативную информацию для бюджетных кодов по расходам?";
inline constexpr const char* kRecodeDone = "Выполнена замена бюджетных кодов по расходам в оперативной информации";
inline constexpr const char* kOrgsTitle = "Ведомственная структура ПБС.";
inline constexpr const char* kChiefsTitle = "Главные распорядители бюджетных средств.";
inline constexpr const char* kChiefsQuestion =
    "Записать коды ГРБС в оперативную информацию для бюджетных счетов по расходам?";
inline constexpr const char* kNoArchive = "Не найден архив платежных документов.";
inline constexpr const char* kNoData = "Данные не выбраны.";
inline constexpr const char* kProgressTitle = "Корректировка архива данных";
inline constexpr const char* kProgressText = "Выполняется корректировка оперативной информации.";
inline constexpr const char* kCancelled = "Корректировка отменена. Данные не изменены.";
inline constexpr const char* kUnlinkedTitle = "Для восстановления связи с  п/д выполните их перезапись.";

// A rewrite the user cancelled in its progress window: nothing of it stays.
class Cancelled : public Error {
 public:
  Cancelled();
};

// The panel is closed to the observer and the credits viewer: it rewrites the year's postings.
bool allowed(const QString& access);

// An expense code: administrator, section, target item, kind and sub-kind, each without its
// trailing blanks.
struct Code {
  QString rk, rasd, cst, cstv, pvid;
  bool empty() const { return rk.isEmpty() && rasd.isEmpty() && cst.isEmpty() && cstv.isEmpty() && pvid.isEmpty(); }
  // The administrator, a blank, then the code run together (as the list shows it).
  QString shown() const;
  friend bool operator==(const Code&, const Code&) = default;
};

// A row of the list of codes in use: the code, the code chosen for it, the stamp of the choice.
struct CodeRow {
  Code used, chosen;
  QString klient;  // empty while the row is untouched
};

// The distinct codes the postings use (debit side when `rasdr` is filled, else credit side,
// always under the posting's `rk`), ordered by section, target item, kind, sub-kind and
// administrator; each chosen code starts as the `borgkod` entry of the same five values.
std::vector<CodeRow> codesInUse(DbfTable& td01, DbfTable& borgkod);

// The work table of the list (`rk`, `rasd`, `cst`, `cstv`, `pvid`, `brk` … `bpvid`, `klient`),
// written anew at `realPath`, and read back.
void writeCodeTable(const QString& realPath, const std::vector<CodeRow>& rows);
std::vector<CodeRow> readCodeTable(DbfTable& t);

// A choice of `entry` (a `borgkod` row) for `row`: the error text when its section differs from
// the row's (the row unchanged), else the chosen code set and `klient` stamped.
QString choose(CodeRow& row, const Code& entry, const QString& klient);
// The row of `borgkod` the picker starts on: the row's administrator and code, else the code
// under any administrator, else the first entry (-1 when the list is empty). `entries` in the
// picker's order.
int pickerStart(const std::vector<Code>& entries, const Code& used);

// The stamped rows whose chosen code differs from the code in use: what the re-coding applies.
std::vector<CodeRow> changes(const std::vector<CodeRow>& rows);

// Re-codes the postings by `changes` in one transaction under td01's file lock: a posting whose
// debit code (under `rk`) is a code in use takes the chosen `rk`, `rasdr`, `cst`, `cstv`,
// `pvid`; one whose credit code under `rk` is a code in use takes the chosen `rasdr1` …
// `pvid1` (and the chosen `rk` unless its debit side set it). `rk1` never changes. Returns the
// number of postings changed; FileInUse when another workstation holds td01.
int recode(DbfTable& td01, const std::vector<CodeRow>& changes);

// A row of the organisation list.
struct OrgRow {
  QString nrs, nomb, korg, inn, rk;
};
// The organisations of `bsporg1` whose account and bank are counterparties of postings with an
// expense section on either side, one row per account and bank, by account and bank.
std::vector<OrgRow> organisations(DbfTable& td01, DbfTable& bsporg1);
void writeOrgTable(const QString& realPath, const std::vector<OrgRow>& rows);
std::vector<OrgRow> readOrgTable(DbfTable& t);
// True when some row's administrator differs from its value before the browse.
bool orgsChanged(const std::vector<OrgRow>& before, const std::vector<OrgRow>& after);
// Every listed organisation gets its shown administrator in `bsporg1` (one transaction under its
// file lock); returns the rows changed.
int writeChiefs(DbfTable& bsporg1, const std::vector<OrgRow>& rows);
// `rk` of the postings with an expense section whose account and bank are listed becomes the
// row's administrator (an empty one included), except postings whose `rk` is `ownRk` when that
// is not blank. One transaction under td01's file lock; returns the postings changed.
int writePostingChiefs(DbfTable& td01, const std::vector<OrgRow>& rows, const QString& ownRk);

// The document key: number and account without surrounding blanks, dates as day/month/year.
QString documentKey(const QString& nd, const QDate& dd, const QString& account, const QDate& dv, const QString& chet);
// The keys of the archive's live rows (date: `dpro`, or `dv` when not posted), each with the
// `ident` of its first document; documents with an empty number are left out of the look-up.
struct DocumentKeys {
  std::map<QString, Value> idents;
  int rows = 0;  // live rows of the archive
};
DocumentKeys documentKeys(DbfTable& tplat);
// Links the "П" postings: `idtd` 0, then the document found by the posting's key (and for a year
// before 2009 by the key without the account, which finds documents with an empty `lich`). One
// transaction under td01's file lock. Returns the record numbers of "П" postings left at 0.
std::vector<uint32_t> linkDocuments(DbfTable& td01, const DocumentKeys& keys, int year);

}  // namespace orve::statement::corrections
