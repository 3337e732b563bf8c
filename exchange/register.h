// The register of the month's operational documents a branch sends up with its reports: every
// posting of one month of `td01` with its counterparty's budget code and organisation name
// (`reestr.dbf`, and `bu<krn><mm>.dbf` in the exchange folder), the summary the user reviews
// and the month's memorial order drawn from it.
//
// The register is built in a work table of the workstation; its files are copies of that
// table, each written under a temporary name beside the target and renamed over it, so a
// failed or killed write leaves the earlier file whole.
#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"

namespace orve::exchange {

struct RegisterSources {
  QString td01, bsporg1, tsp2, tsp4;
};
// The tables of the current database container.
RegisterSources registerSources();

// The register record: every field of `postings` in its order, then `korg` C(40), `peredat` D.
std::vector<DbfField> registerFields(const std::vector<DbfField>& postings);

// Writes the work table `workPath` anew: the undeleted postings whose `dv` lies in `month`,
// `krn` and `korg` from `bsporg1` by `nrs` + `nomb` when the counterparty is there, an empty
// `krn` replaced by `ownKrn`, `peredat` `today`. Returns the number of rows, or -1 when `tick`
// (called with the record number every 10,000 records read) returned false.
int buildRegister(const RegisterSources& s, const QString& workPath, int month, const QString& ownKrn,
                  const QDate& today, const std::function<bool(uint32_t)>& tick = {});

// The budget code of one side: "3 " + ist, else "1 " + rasdd, else "2 " + rasdr cst cstv st,
// followed by five blanks.
QString sideCode(const QString& ist, const QString& rasdd, const QString& rasdr, const QString& cst,
                 const QString& cstv, const QString& st);

struct SummaryRow {
  QString krn, nd, nk, nrs, bk, bk1;
  Decimal sumst;
  QString im, korg;
};
// The summary: the register grouped and ordered by krn, nd, nk, nrs, bk, bk1; `im` the `tsp4`
// name of nd + nk; `korg` the `tsp2` name of `krn` when it is there, else one row's `korg`.
// nullopt when `tick` (called with the record number every 10,000 rows read) returned false.
std::optional<std::vector<SummaryRow>> registerSummary(const RegisterSources& s, const QString& workPath,
                                                       const std::function<bool(uint32_t)>& tick = {});
// Every row of `t` (deleted ones too), with `tick` called with the record number every 10,000
// records; false when `tick` stopped the scan.
bool scanTicking(DbfTable& t, const std::function<bool(uint32_t)>& tick, const std::function<void(const DbfRecord&)>& take);

// The summary's layout (without `nrs` shown, it is still a field) and its file.
std::vector<DbfField> summaryFields();
void writeSummary(const std::vector<SummaryRow>& rows, const QString& path);

// The memorial order of the register: Σ sumst by nd, nk with the `tsp4` name, ordered by nd,
// nk, and last the row named "ИТОГО ПО ОРДЕРУ " with the total.
struct OrderRow {
  QString nd, nk, im;
  Decimal sumst;
};
std::vector<OrderRow> registerOrder(const RegisterSources& s, const QString& workPath);

// Copies `from` to `to` through a temporary file beside `to`, renamed over it; false (and `to`
// as it was) on any failure. `change`, when given, alters the bytes before they are written.
bool copySwapped(const QString& from, const QString& to, const std::function<void(QByteArray&)>& change = {});

}  // namespace orve::exchange
