#pragma once
// The options "Формат 1С" and "Excel, Word" of the page "Платёжные документы" on the form: the
// common start (account and date, the page's own view put away), the import form run through the
// command registry ("fimp_1c", "for_impv"), the KOSGU choice browse, and the opening of the
// statement from the working copy the import left (imports.h holds the rules).

namespace orve::statement {

class Formad;

// Hangs both options on the page's hand-over points.
void hangImports(Formad& form);

}  // namespace orve::statement
