// The two files a branch sends to the higher financial body: the monthly report `O65001.dbf`
// (`ptelf1`, form 650) and the reference table `O65101.dbf` (`ptels1`, form 651), both in the one
// 16-field transfer record, the branch's own rows first in ORG order and then its lower budgets'.
//
// Both writers check their sources first (a missing month file stops them before the old file
// is touched), then empty the file (so a writer stopped by a check leaves no outdated figures to
// send), gather the rows, check the branch's consolidated totals against its lower budgets', show
// the whole file read-only and only then write it. Every write of the file builds a new one and
// swaps it in while the old one is held exclusively, so a file another process has open is
// refused and stays as it was, and a killed writer leaves the old file or the whole new one.
// Every table read is opened shared and closed on every way out.
#pragma once

#include <QString>
#include <array>
#include <memory>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/varstore.h"

namespace orve::ui {
class Form;
}

namespace orve::exchange {

// The caller's flag: 1 after a stop or a failed write, 0 after the file was written.
inline Var<int> prer{"prer"};

// What the transfer form hands the writers.
struct TransferValues {
  int mpr = 1;                                     // report month
  QString imf = QStringLiteral("O65001.dbf");      // report file (workstation folder)
  QString ims = QStringLiteral("O65101.dbf");      // reference-table file
  QString rdatz;                                   // regulation date, 8 digits
};

// The regulation date: the year, "01", the month after `mpr` (13 for December).
QString regulationDate(const QString& year, int mpr);

// The transfer record: KVB ORG RDT KFORM KBK KL KST P1..P9.
std::vector<DbfField> transferFields();

struct TransferRow {
  qint64 org = 0;
  QString kbk;
  int kl = 0, kst = 0;
  std::array<Decimal, 9> p{};
};

// The numeric value of a budget code ("0012" is 12, "1037    " 1037); 0 without digits.
qint64 codeValue(const QString& code);

// Sorts by ORG, then KL (form 650) or KST (form 651), then KBK as text.
void sortRows(std::vector<TransferRow>& rows, bool byKst);

// The branch's own rows (ORG `own`) whose amount `p` differs from the lower budgets' total of
// the same KL and KBK, each with that total; own rows without a lower row of that key are left out.
struct Differing {
  TransferRow row;
  Decimal lower;
};
std::vector<Differing> consolidatedDiffs(const std::vector<TransferRow>& rows, qint64 own, int p);

// The writers. They read `vvvkrn`, `vvvbud`, `vvvobf`, the database and workstation folders and
// (the report) the working month, set `prer` and return true when the file was written.
bool ptelf1(const TransferValues& v);
bool ptels1(const TransferValues& v);

// The transfer form `formtel1` with its two report buttons (formtel1.cpp), and its command.
std::unique_ptr<ui::Form> formtel1Form();
void registerFormtel1Command();

}  // namespace orve::exchange
