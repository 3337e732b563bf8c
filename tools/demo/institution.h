// An institution's database of the demo installation (`Options::full`): a kindergarten that keeps
// the contracts of its payers (`dog_rp.dbf`), so its statement editor's first report is the
// control statement, which compares its receipts with the finance body's database of the year.
#pragma once

#include <QString>
#include <cstdint>

namespace orve::demo {

// A folder of five characters beside the finance body's `F<year>`, so the control statement
// finds `F<year>` by its rule (the last five characters of the folder replaced).
inline constexpr const char* kInstitutionFolder = "DS005";

// The revenue codes the institution's postings are on, copied from the finance body's (an
// installation without receipts on the first takes the code of its first receipt alone).
inline constexpr const char* kInstitutionCodes[] = {"80111302995050000130", "80111105035050000120"};

// The receipt stored here with another amount than the finance body's: its amount here is the
// other's plus this much.
inline constexpr const char* kInstitutionDifference = "100.00";
// The receipt of a payer stored here only, on the first code.
inline constexpr const char* kInstitutionOwnReceipt = "1500.00";

// Lays the database into `root`/DS005 (the contracts of payers and their payers in `bsporg1`),
// its `td01` holding every posting of the finance body's `financeTd01` on the codes above, the
// first receipt of them with the amount raised by the difference, and one receipt of a payer of
// its own; adds its row to the administrator's list `planbasb` in `adminFolder`.
void layInstitution(const QString& root, const QString& financeTd01, const QString& adminFolder, int year, int month,
                    uint32_t seed);

}  // namespace orve::demo
