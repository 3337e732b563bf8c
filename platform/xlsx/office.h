// LibreOffice in headless mode, the converter of the formats we do not read ourselves: binary
// workbooks (.xls) become .xlsx, binary Word documents (.doc) become .docx. Each conversion runs
// with a profile folder of its own (so that a LibreOffice the user has open, or another
// conversion, does not take the job), in a process group of its own, and is stopped when it
// passes the time limit.
#pragma once

#include <QString>

namespace orve::xlsx {

// The program: "soffice" (or "libreoffice") from the PATH unless set; empty when there is none.
void setOfficeProgram(const QString& program);
QString officeProgram();
bool officeInstalled();
// How long one conversion may take, in milliseconds (two minutes unless set).
void setOfficeTimeLimit(int ms);
int officeTimeLimit();

// Converts `path` to `format` ("xlsx", "docx") into `outDir` and returns the new file. Throws
// orve::Error(failure, path) when the program is missing, fails, or runs past the time limit.
// `inFilter` names the import filter ("MS Excel 97"): a file it cannot read then fails, where
// LibreOffice would otherwise take it in as plain text.
QString convertWithOffice(const QString& path, const QString& format, const QString& outDir, const QString& failure,
                          const QString& inFilter = QString());

}  // namespace orve::xlsx
