// The administrator's structure editor of a classifier: a list of the table's fields (name,
// type, width, decimals) to add to, drop from and change. The new structure is applied by
// writing a new table beside the old one, carrying every row across by field name, and
// renaming it over the old one; then the table's tags are rebuilt. A failure before the rename
// leaves the table as it was.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/engine/tags.h"

namespace orve::refdata {

// The editor: the new field list, nullopt when the administrator cancelled (or changed nothing).
using StructureEditor =
    std::function<std::optional<std::vector<DbfField>>(const QString& table, const std::vector<DbfField>& fields)>;
// The editor in use: the dialog, unless a test puts its own in.
StructureEditor& structureEditor();

// An error text for a field list that cannot be written (empty names, repeated names, widths
// out of range), empty when it can.
QString checkStructure(const std::vector<DbfField>& fields);
// Rewrites the table at `realPath` (open nowhere else) with `fields`, then rebuilds `tags`
// (a tag whose expression names a dropped field is left out). Throws orve::Error.
void applyStructure(const QString& realPath, const std::vector<DbfField>& fields, const std::vector<engine::TagDef>& tags);

}  // namespace orve::refdata
