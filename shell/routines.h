// Shared lookup and formatting routines any module may call: a value looked up in a table
// (voc_temp), a code shown through a mask (f_bbc1, also a function of the query engine), an
// amount in words (propis), the amount in words of a payment order corrected by the user
// (proplat) and the sum of the payment orders a filter leaves (psumplat).
#pragma once

#include <QString>
#include <functional>

#include "platform/core/decimal.h"
#include "platform/core/value.h"

namespace orve::query {
class Database;
}

namespace orve::shell {

// One value of `expression` over the rows of `table` that satisfy `condition`: the smallest
// distinct one. Expression and condition are texts of the expression language (a leading
// "where" of the condition, any case, is dropped); shared variables named in them enter as
// values. `table` is the alias of an open work area, else a table file without extension (a
// bare name in the database folder `puth`, else in its "platpor\"). Null when a name in the
// texts is neither a field of the table nor a variable; otherwise, when no row qualifies or
// the table is missing or the texts fail, the empty value of the expression's type (null when
// even that cannot be told). Open tables and the current work area are left as they were.
Value voc_temp(const QString& table, const QString& expression, const QString& condition = QString());

// The installation's report forms: the folder "forms" of the program folder (a stored path).
QString formsFolder();

// The code with the separator of `mask` inserted where the mask has it; the code cut to the
// mask's positions. An empty mask, or any failure, gives the code unchanged.
QString f_bbc1(const QString& code, const QString& mask, const QString& separator);

// The standard picture of a balance account in the books ("1 020 10 01 1") and an account
// shown through it, blanks of the stored form dropped first.
inline const QString kAccountPicture = QStringLiteral("9 999 9N 99N A");
QString accountShown(const QString& account);

// The amount in Russian words with roubles and, when the kopecks are not zero or `flag` is 1,
// the kopecks: "Двадцать одна тысяча рублей". Amounts from 0 to 999 999 999 999.99; a
// negative amount or a larger one gives an empty text.
QString propis(const Decimal& amount);
// The same words with the kopeck part written always or only when not zero; `keepBlankRuns`
// keeps one more blank for every zero group between the others ("Один миллион  рублей"), as
// the template writer's texts have them.
QString propisWords(const Decimal& amount, bool kopecksAlways, bool keepBlankRuns);

// proplat: the words of `s1` times `rub`, offered for correction; Enter keeps the text in
// `proplat` (within the length of the computed text), Esc empties it.
void proplatRun();
// psumplat: the sum of `sumpl` over the rows of the current work area that its filter lets
// through, shown as "сумма=" and the sum in 16 characters. Returns the text shown (empty when
// there is no current table or it has no `sumpl`).
QString psumplat();

// Makes f_bbc1(code, mask, separator) a function of the query engine's SQL.
void registerQueryFunctions(query::Database& db);

// The routines that run by name without arguments: proto, showmess, proplat, psumplat, hf1.
// Returns false for an unknown name.
bool runRoutine(const QString& name);

}  // namespace orve::shell
