// The chief administrator's database of the demo installation (`Options::full`): a small
// database of its own in the sub-folder `2_GRBS` of the finance body's database folder, where
// the program takes the finance body's database for its parent (its export and checks, the
// transfer of receipts and disposals, the reconciliation of the credits form's classifiers).
#pragma once

#include <QString>
#include <cstdint>

namespace orve {
class VarStore;
}

namespace orve::demo {

// A small installation's database folder laid as `target` below the database folder `db`: a
// month `month` of `year` of `postings` postings of its own, drawn with `seed`; `settings` changes
// its settings file `stust.mem` before it is saved again.
void laySmallDatabase(const QString& db, const QString& target, int year, int month, int postings, uint32_t seed,
                      void (*settings)(VarStore&));

inline constexpr const char* kChiefFolder = "2_GRBS";
// The chief administrator: the education department of the district.
inline constexpr const char* kChiefAdministrator = "803";

// Lays the database into `db`/2_GRBS (a month `month` of `year` of its own postings, drawn with
// `seed`) and adds its row of kind "2" to the administrator's list `planbasb`, laid before in
// `adminFolder`. Its organisations and contracts differ from the parent's in one row each, so
// the reconciliation has something to show.
void layChiefAdministrator(const QString& db, const QString& adminFolder, int year, int month, uint32_t seed);

}  // namespace orve::demo
