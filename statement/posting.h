// The posting record: one row of `td01`, one posting of one day's statement of one budget
// account. The working copy `opinf.dbf` has the same fields followed by `rasd` and `rasd1`.
#pragma once

#include <QString>
#include <array>
#include <vector>

#include "platform/dbf/dbf.h"

namespace orve::statement {

// Index tags of `td01`. `td` finds the stored row of a working-copy row (the store evaluates
// the same expression on the working copy, whose fields have the same names): statement date,
// account, bank and row number. `dord` orders the postings for the document registers: date,
// memorial order, account, bank.
inline constexpr const char* kTdTag = "td";
inline constexpr const char* kTdTagKey = "dtos(dv)+chet+nbank+str(n_zap,5)";
inline constexpr const char* kDordTag = "dord";
inline constexpr const char* kDordTagKey = "dtos(dv)+nord+chet+nbank";

// Field list of `td01` as the database structure installs it. Code fields are as wide as the
// classifier fields they are checked against (refdata/widths.h).
std::vector<DbfField> td01Fields();
// Field list of the working copy: every field of `td01`, then `rasd`, `rasd1` and the
// validity marks `metki` (letters "d", "k", "z"). The marks live in a field of their own so
// that `krn`, which holds a lower budget's code in rows of its register, keeps its value.
// The opening, the imports and every other writer of a working copy take this list.
std::vector<DbfField> opinfFields(int rasdWidth = 28);
inline constexpr int kMetkiWidth = 3;

// Width of `rasd`: administrator 3, section 4, target item `kolscst`, kind 3, sub-kind 5,
// KOSGU `st` characters (28 with a ten-character target item and a three-character KOSGU).
int rasdWidth(int kolscst, int st);

// The parts of a combined expense code, each cut or padded to its significant width.
struct ExpenseCode {
  QString rk, rasdr, cst, cstv, pvid, st;
};
// `rk` + `rasdr`[1-4] + `cst`[1-kolscst] + `cstv`[1-3] + `pvid`[1-5] + `st`[1-st].
QString joinRasd(const ExpenseCode& c, int kolscst, int st);
// The parts back by position (the store's split).
ExpenseCode splitRasd(const QString& rasd, int kolscst, int st);
// The same over a posting row: suffix "" the debit side, "1" the credit side.
QString rasdOfRow(const DbfRecord& row, const QString& suffix, int kolscst, int st);
// The fields of one side's parts in a table, for many rows: `rasdOfRow` over them.
using RasdFields = std::array<int, 6>;
RasdFields rasdFields(const DbfTable& t, const QString& suffix);
QString rasdOfRow(const DbfRecord& row, const RasdFields& fields, int kolscst, int st);

// A working copy written before `metki` existed gets the field when opened: rewritten in
// place of the old file with every row (deletion marks kept). False when it had it already.
bool ensureMetki(const QString& realPath);

}  // namespace orve::statement
