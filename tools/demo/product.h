// The reporting product's folder of the demo installation (`Options::full`), where the export
// form writes its file and whose program it starts: `Orveplus\` beside the database, as the
// form's exchange folder "C:\Orveplus\res\" names it, with the product's database container
// `REXBASE.DBC` and a stand-in of the year's program `rexa<yy>.exe`.
#pragma once

#include <QString>

namespace orve::demo {

// The folder under the installation root.
inline constexpr const char* kProductFolder = "Orveplus";
// The stand-in program's record of its runs, in the product folder.
inline constexpr const char* kProductLog = "rexa.log";

// Lays the product folder into the installation root `root` (a real path) for `year`: `res\`,
// an empty container `REXBASE.DBC`, and `rexa<yy>.exe`, a small script that appends the two
// arguments it was given to `rexa.log` and ends.
void layReportingProduct(const QString& root, int year);

}  // namespace orve::demo
