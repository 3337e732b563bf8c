// The registers of lower budgets at the regional centre (page "Реестры" of `formotra`): a
// branch's register `reestr.dbf` taken out of its exchange archive `MO<krn><mm>.arj` into the
// copy `bu<krn><mm>.dbf` of the exchange folder, the working copy of the workstation, the
// register rows grouped and checked against the region's classifiers (browse `rees0`, work table
// q03, which the record tool bar's save writes into `td01`), and the pick lists that correct them.
//
// Nothing here writes to the database: the exchange folder gets the unpacked archive and the
// copy (a copy replaced from a newer archive is swapped in whole, never erased first), the
// workstation folder the working copy q02 and the rows q03.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"

namespace orve::exchange::receive {

// The files of branch `krn` and month `mm` in the exchange folder `folder` (real path).
struct RegisterFiles {
  QString folder, krn, mm;
  QString copy() const;     // bu<krn><mm>.dbf
  QString archive() const;  // MO<krn><mm>.arj
  QString unpacked() const; // the unpacking folder <krn>
};

// The copy is older than the archive: an earlier day, or the same day and an earlier time
// compared as the text hh:mm:ss.
bool olderThan(const QDateTime& copy, const QDateTime& archive);

// Steps of the search for a branch's register: the copy kept, replaced from the archive, taken
// from the unpacking folder, or none. The real path of the copy, or empty when there is no
// register (the caller says "Нет реестра."); an archive the archiver refuses or fails on is
// reported by message first.
QString findRegister(const RegisterFiles& f, bool noExtract);

// The working copy `work` of the register copy `copy`: every field and row (deletion marks
// kept), its texts read as code page 1251 whatever the header says, and every source code
// `ist`/`ist1` split: the administrator into `rk`/`rk1`, the rest left in `ist`/`ist1`.
// `tick` is called with the record number every 10,000 records; false when it stopped the copy.
bool makeWorkingCopy(const QString& copy, const QString& work, const std::function<bool(uint32_t)>& tick = {});
// Its two steps: the copy with the code page byte of 1251 (an error when it cannot be made),
// which opens whatever byte the sender's program left; then the split of the source codes.
void copyAsCp1251(const QString& copy, const QString& work);
bool splitSourceCodes(const QString& work, const std::function<bool(uint32_t)>& tick = {});

// The code text of one side of a working-copy row: "3 " + the source code without blanks, else
// "1 " + the revenue code without blanks, else "2 " + section, target item (`kolscst` wide),
// kind of expense and KOSGU each closed by a blank; followed by five blanks.
QString codeText(const QString& ist, const QString& rasdd, const QString& rasdr, const QString& cst, const QString& cstv,
                 const QString& st, int kolscst);
// The long codes that are not expense codes lose their characters 3 to 5 (the administrator).
QString dropAdministrator(const QString& bk);

// The classifiers the rows are checked against, read once per import (shared, only read).
struct Classifiers {
  QHash<QString, DbfRecord> tsp2, tsp4, tsp2n, tsp15, tsp1n, tsp12, tsp13, tsp14;
  std::vector<std::shared_ptr<DbfTable>> open;  // the tables the records belong to
  static QString pair(const QString& nd, const QString& nk);
  // The current database's tables (a missing one is empty).
  static Classifiers read();
};

// The rows of one side's code found in the classifiers.
struct SideLookups {
  std::optional<DbfRecord> revenue, source, section, item, kind, kosgu;
  bool codeBad(const QString& bk) const;  // the cell is green
};
struct RowLookups {
  std::optional<DbfRecord> budget, accounts;
  SideLookups debit, credit;
};
// The lookups of one register row: `tsp2` by krn, `tsp4` by nd + nk, `tsp2n` and `tsp15` by
// rk + the code's 17 characters, the expense parts at the year's positions.
RowLookups lookupRow(const Classifiers& c, const DbfRecord& row, const DbfTable& rows, int year);

// A register row as it is grouped.
struct RegisterRow {
  QString krn, nd, nk, nrs, rk, rk1, bk, bk1;
  Decimal sumst;
  QString im, korg;
};
// The rows of the working copy `work` grouped on krn, nd, nk, nrs, rk, rk1, bk, bk1 (rows marked
// deleted left out) and ordered so; `rk`/`rk1` `vvvrkr` ("000" when empty), then "000" where a
// revenue or source code is unknown under it. nullopt when `tick` (called with the record number
// every 10,000 records) returned false.
std::optional<std::vector<RegisterRow>> registerRows(const QString& work, const Classifiers& c, const QString& vvvrkr, int year,
                                                     const std::function<bool(uint32_t)>& tick = {});
// The layout of q03 and its rows written anew (with `chet`, `nbank`, `dv`).
std::vector<DbfField> rowFields();
void writeRows(const std::vector<RegisterRow>& rows, const QString& path, const QString& chet, const QString& nbank,
               const QDate& dv);

// The checks cached per row of q03 (by record number), computed when a row is first painted and
// again only for a row a pick changed.
class RowChecks {
 public:
  RowChecks(Classifiers c, int year) : c_(std::move(c)), year_(year) {}
  const RowLookups& of(const DbfTable& rows, const DbfRecord& row);
  void forget(uint32_t recno) { cache_.erase(recno); }
  int computed() const { return computed_; }  // lookups made so far
  const Classifiers& classifiers() const { return c_; }

 private:
  Classifiers c_;
  int year_;
  std::map<uint32_t, RowLookups> cache_;
  int computed_ = 0;
};

// The browse's title: "Оперативные данные  за dd/mm/yyyy месяц. Передано <rakk> руб.".
QString rees0Title(const QDate& rdv, const Decimal& rakk);

// The starting row of the account list: the first whose trimmed accounts equal, else whose
// accounts from the second character on equal, else whose characters 2 to 9 equal; the first
// row for an empty `nd`; -1 when none.
int accountStart(const std::vector<std::pair<QString, QString>>& pairs, const QString& nd, const QString& nk);

// The lookups made for the rows of the open browse `rees0` so far (0 when none is open).
int rees0Lookups();

// The import of the page's button: the refusals, the register found, the working copy, the rows,
// the browse.
void importRegister();
// Mounts the page's controls and its presses.
void registerRegisterPage();

}  // namespace orve::exchange::receive
