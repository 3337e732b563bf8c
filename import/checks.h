// The classifier checks of imported rows: which codes of a work table a classifier lacks, and
// what the user lets the import do about them.
//
//   proverka  the rows carrying a missing code are marked deleted (excluded: their sums are
//             not written), once the user agrees
//   dobavl    the missing codes are added to the classifier (a row marked deleted recalled,
//             else a new row with the change stamp `klient`), once the user agrees
//
// A code is the value of a row expression over the work table's fields, compared trimmed and
// exactly with the value of the classifier expression over the classifier's rows not marked
// deleted. Both expressions and the field list are texts of the restricted expression language
// (platform/expr): codes and values only ever enter the tables as field values. Both checks ask
// with No preselected; No returns false, and the import run then ends without a result.
#pragma once

#include <QDateTime>
#include <QString>

namespace orve::import {

// The excluding check on the work table at `tablePath` against the classifier `classifier` of
// the database folder ("tsp1n"): the missing codes in ascending order are put to the user
// ("В классификаторе <caption>\nотсутствуют коды a,b\nСуммы записаны не будут.", "Продолжить?").
// Yes marks deleted the rows whose trimmed code is one of them; true. No, or an error (shown:
// an expression refused, the classifier missing), false. Nothing missing: true without a
// question.
bool proverka(const QString& tablePath, const QString& rowExpression, const QString& classifierExpression,
              const QString& classifier, const QString& caption);

// The adding check. `fieldList` names what a new classifier row takes from the last work row of
// its code, comma-separated: a field ("nd") or an expression with its name ("'3' AS prd");
// the code itself goes under `kod`. Codes holding "***" are never candidates. For `tsp4` a
// candidate without kinds (`prd`, `prk` both empty) takes those of a correspondence of the same
// trimmed accounts; only candidates still without kinds remain. The question: "В классификаторе
// <caption>\nотсутствуют коды a,b\n" under "Добавить и продолжить?". Yes: under the classifier's
// file lock, in one transaction, each code looked for again (rows marked deleted included, so
// two workstations add it once): held only by deleted rows, those rows are recalled; not held,
// a row is appended with `klient` stamped at `at`. The observer role adds nothing: the codes are
// shown and the result is false, as after No.
bool dobavl(const QString& tablePath, const QString& rowExpression, const QString& fieldList, const QString& classifierExpression,
            const QString& classifier, const QString& caption, const QDateTime& at = QDateTime::currentDateTime());

}  // namespace orve::import
