// The budget operation map of the whole demo installation: the correspondences by which the
// budget department's payment orders take their accounts in the statement.
#pragma once

namespace orve::engine {
class Container;
}

namespace orve::demo {

// Appends to `tsp4` of `container`, for operation "01" (payments), one correspondence per kind of
// expense of the installation's expense codes: the debit account 1 304 05 followed by the kind
// (debit kind "2"), the credit the disposals from the single account (kind "3").
void layOperationMap(engine::Container& container);

}  // namespace orve::demo
