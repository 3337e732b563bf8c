// The budget department's own folder of the demo installation and the tables of the database's
// `ispol` and `nvers` folders that the statements and the table check read (`Options::full`).
#pragma once

#include <QString>

namespace orve::engine {
class Container;
}

namespace orve::demo {

// The department's folder as `vvvput` names it, and its folder name under the installation root.
inline constexpr const char* kDepartmentStored = "C:\\BUDOT\\";
inline constexpr const char* kDepartmentFolder = "BUDOT";

// Lays the department's tables into `folder`, beside the payment archive `platpor\tplat.dbf`
// already laid there: the lines of its payment orders `bd11`, its operations `bsp9`, accounts
// `bchet`, KOSGU codes `tsp14` and the plan of revenues `pland`.
void layDepartment(const QString& folder, int year, int month);

// The group lines of the revenue codes in `tsp2n` ("000", the article, zeros), which the
// revenue reports name their lines by.
void layRevenueGroups(engine::Container& container);

// The statements' opening balances `ispol\ved00.dbf` and the import layouts `nvers\xl_set.dbf`,
// `nvers\xl_comp.dbf` of the database folder `db` (left as they are when already laid).
void layIspol(const QString& db, int year);

}  // namespace orve::demo
