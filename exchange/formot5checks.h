// What a chief administrator's export looks at after its file of layout B is written: the rows
// of the file that will not reach the reports (letters in accounts, total KOSGU or total
// accounts, accounts the chart lacks, analytics and KOSGU that the table of revenue codes does
// not allow), shown in the browse `kform05`. The written file is only read.
#pragma once

#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"

namespace orve::exchange {

// One row of the list of incorrect postings.
struct IncorrectRow {
  QString nd, nk, kod, dkd, kod1, dkd1;
  Decimal gsum;
  QDate dv;
  QString pril;  // the error
};

// What the checks read of the classifiers.
struct CheckTables {
  QSet<QString> totalKosgu;      // `st` of the KOSGU rows marked as totals (`it_str`)
  QSet<QString> markedPrefixes;  // first two characters of the KOSGU codes marked "+" in `imdop`
  QSet<QString> chart;           // characters 2..9 of the chart's accounts `bch`
  QSet<QString> totalChart;      // the same of the chart's accounts with an empty section
  struct Lists {
    QString shortList, fullList;
  };
  QHash<QString, Lists> kosgu;  // by the revenue code `rasd` of `tsp2n`
};
// `tsp14`, `pbch` and `tsp2n` of the current database (a missing table gives nothing).
CheckTables readCheckTables();
// The lists of one revenue code from its `kosgu1` and `kosgu`; empty lists when `kosgu1` is
// empty or "000".
CheckTables::Lists kosguLists(const QString& kosgu1, const QString& kosgu);

// The rows of the written file `realPath` that the checks find incorrect, ordered by `nd`, `nk`,
// `kod`, `kod1`, `gsum`; `year` chooses the checks of before and from 2019.
std::vector<IncorrectRow> incorrectPostings(const QString& realPath, int year, const CheckTables& tables);

// The list in the browse `kform05` ("Обнаружены некорректные проводки. …") when it has rows.
void showIncorrect(const std::vector<IncorrectRow>& rows);

// The checks after a layout B export of `realPath`: the comparison of the accounts 1 401 49
// (formot5transit.h), then the list.
void checksAfterExport(const QString& realPath);

// A list the checks show: the work table `name`.dbf of the workstation folder, written whole by
// `fill`, in the browse `name` titled `title` (read-only but for the editable columns), with the
// record tool bar's filter, column sum and end of view when `bar`. `after` reads the table once
// the browse has ended. Nothing is shown without the program's window.
struct ListColumn {
  DbfField field;
  QString header;
  bool editable = false;
};
void showList(const QString& name, const QString& title, const std::vector<ListColumn>& columns,
              const std::function<void(DbfTable&)>& fill, bool bar, const std::function<void(DbfTable&)>& after = {});

}  // namespace orve::exchange
