// Where workbooks come from and where they go: templates looked up by the name the reports
// use (".xlt" and ".xls" templates are ours, kept as .xlsx under the same base name), output
// names (the ending becomes .xlsx), and the hand-over of a finished workbook to the user
// (saved, then opened with the desktop's program for it through a hook the interaction layer
// sets; until then nothing is opened).
#pragma once

#include <QString>
#include <functional>

#include "platform/xlsx/io.h"

namespace orve::xlsx {

// The template file for `name` ("glknd1.xlt", "ot_exl\RASSUB.XLS", "f0504036") in the real
// folder `folder`: the same base name with the ending .xlsx, every part of the name looked up
// without regard to case. Empty when there is no such file; a name that would lead out of
// `folder` (a drive, a leading separator, "..", a symbolic link to elsewhere) is refused with
// orve::Error naming it.
QString findTemplate(const QString& folder, const QString& name);

// The name a report's output gets: "240131 f0504036.xls" → "240131 f0504036.xlsx"; a name
// ending in .xls, .xlt, .xlsx or .xltx (any case) has that ending replaced, any other name
// gets ".xlsx" added.
QString xlsxName(const QString& name);

// Opens a file with the program the desktop associates with it.
using OpenHook = std::function<void(const QString& path)>;
void setOpenHook(OpenHook hook);
void openWithAssociatedProgram(const QString& path);

// "Left open in Excel": writes the workbook to `path` and then hands the file to the open hook.
void saveAndShow(const Workbook& book, const QString& path, const Progress& progress = {});

}  // namespace orve::xlsx
