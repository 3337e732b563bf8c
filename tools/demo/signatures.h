// The signatures under documents of the demo installation: the administrator's template
// `ADMFIN\tpodp.dbf`, which every workstation takes as its own copy at its first start.
#pragma once

#include <QString>

namespace orve::demo {

// Writes `tpodp.dbf` into the administrator folder `adm`: the posts and names of the finance
// body's signatures of each kind (statements and books, operational documents, budget
// execution, other documents).
void laySignatures(const QString& adm);

}  // namespace orve::demo
