// Reading a bank statement in the 1C client-bank exchange format into the document list `q50`
// of the 1C import form: the file's lines into the line table `qimp.dbf`, the header checked
// against the statement open in the editor, one row per payment order shaped as a posting of
// that statement, and the counterparty's personal account, revenue code and source code
// recognised in the order's free texts.
//
// The file comes from outside, so nothing in it is trusted, and half a file is a wrong
// statement: a file that does not end with "КонецФайла", a section left open (by the end of the
// file or by the start of another section), an order that says neither "ДатаПоступило=" nor
// "ДатаСписано=", an amount that is not a plain number, and text that is not in the code page
// the file names (or holds bytes that code page lacks) refuse the whole file with a message
// naming the line; nothing of such a file reaches the list. A date that cannot be read leaves
// an empty date in a row that is still taken and shown. A file of several accounts gives the
// orders of the statement's account; the others are counted and named as skipped.
// Nothing of the file reaches a query or a path: the look-ups are done in memory over the
// candidate tables read when the form opens.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"
#include "statement/imports.h"

namespace orve::stmtimport {

inline constexpr const char* kInterruption = "Прерывание.";
inline constexpr const char* kStructureError = "Ошибка в структуре документа.";
inline constexpr const char* kNoDocument = "Документ не выбран.";
inline constexpr const char* kRepeatChoice = "Повторить выбор документа?";
inline constexpr const char* kFileDialogTitle = "Техтовый файл  *.txt";
inline constexpr const char* kPaymentOrder = "Платежное поручение";
inline constexpr const char* kIncomplete = "Файл выписки неполный: нет строки КонецФайла.";
inline constexpr const char* kBadAmount = "Сумма документа не является числом.";
inline constexpr const char* kBadEncoding = "Кодировка файла не совпадает с его строкой Кодировка=.";
inline constexpr int kLineWidth = 254;

// The line table `qimp.dbf` and the document list `q50`, as the statement's "Формат 1С" makes
// them (statement/imports.h).
using statement::imports::q50Fields;
using statement::imports::qimpFields;

// The file's lines, decoded: the code page is DOS (866) when a line "Кодировка=" before the
// first section says "DOS" in any case, else Windows (1251). Line ends LF, CR LF or CR; control
// characters become blanks; each line is cut to 254 characters.
// The code page named is checked against the text: the keys of the format are looked for in the
// file read as Windows, as DOS and as UTF-8, and when another reading finds more of them than
// the named one, or a line holds a byte the named code page lacks (a NUL, 0x98 in Windows), the
// file is refused: `error` names the line "Кодировка=" (or its absence), the code page the text
// is in, or the line and the byte; `lines` is then empty.
struct FileText {
  QStringList lines;
  CodePage cp = CodePage::Cp1251;
  QString error;
};
FileText fileText(const QByteArray& bytes);

// One payment order as the file gives it, and what is recognised in it.
struct Order {
  int trec = 0, treck = 0;  // line numbers (from 1) of "СекцияДокумент=" and of "КонецДокумента"
  QString nd0;
  QDate dd0;
  bool writeOff = false;
  Decimal amount;
  QString pl, pl1, pol, pol1, pri, kbk;
  QString plAccount, polAccount;  // "ПлательщикСчет=", "ПолучательСчет="
  // Recognised (recognise()).
  QString lsp, lsn, nrs, nomb, korg, bk, dkd1, rasdd1;
};

// The payment orders of another account of the file, left out.
struct Skipped {
  QString account;
  int count = 0;
  Decimal sum = Decimal::fromInt(0, 2);
};
// The sections of the file and its payment orders up to "КонецФайла"; `error` (two or three
// lines) when the file is refused, and then no orders. When the file's "РасчСчет=" lines name
// more than one account, `chet` among them, an order belongs to the account its "ПлательщикСчет=" or
// "ПолучательСчет=" names: those of `chet` are the orders, those of the file's other accounts
// are skipped (by account, in the file's order), and one naming none of them refuses the file;
// when only one side of an order is `chet`, that side gives the direction (a transfer from
// another account of the file is a receipt).
struct Sections {
  QString error;
  std::vector<Order> orders;
  std::vector<Skipped> skipped;
};
Sections readSections(const QStringList& lines, const QString& chet = QString());
// The accounts of the file's "РасчСчет=" lines, each once, in the file's order.
QStringList fileAccounts(const QStringList& lines);
// "Пропущены документы других счетов: <account> — <n> на сумму <sum>; …"; empty when none.
QString skippedText(const std::vector<Skipped>& skipped);

// The value of a key line: the rest after the first "=", trimmed, every "key=" inside removed.
QString keyValue(const QString& line, const QString& key);
// An amount: digits, optionally in groups of three after the first parted by a blank or a
// non-breaking blank, then a decimal point or comma with one or two digits; a leading sign.
// Anything else (another separator, three decimals, letters, an empty text, a value the amount
// field N(16,2) cannot hold) is no amount. Two decimals.
std::optional<Decimal> amountOf(const QString& value);
// A date day.month.year; the empty date when it is none.
QDate dateOf(const QString& value);
// The source code of a payment purpose: two digits after "источник", "ИСТОЧНИК" or "ист"; empty.
QString sourceCode(const QString& purpose);

// The header against the statement: an error message when the account is missing or not among
// the file's accounts, or the start date is missing; else the file's start date (empty when
// unreadable).
struct Header {
  QString error;
  QDate start;
};
Header checkHeader(const QStringList& lines, const QString& chet);
// The question when the start date is not the statement's date (three lines).
QString dateQuestion(const QDate& file, const QDate& statement);
// "Текстовый файл:" and the file's own totals, from the account section of `chet` when the file
// has one, else from the first lines that hold them.
QString fileProtocol(const QStringList& lines, const QString& chet = QString());

// The candidates of the recognition, read once when the form opens: the personal accounts of
// `bsporg1` (11 characters beginning with "0") with the lowest bank and name of each, and the
// 20-character revenue codes of `tsp2n`, each list in code order.
struct Candidates {
  std::vector<QString> accounts;
  std::map<QString, std::pair<QString, QString>> account;  // account: lowest `nomb`, lowest `korg`
  std::vector<QString> revenue;
  static Candidates read(DbfTable& bsporg1, DbfTable& tsp2n);
};
// The lowest of `sorted` (all `width` characters long) that occurs in `text` with its blanks
// removed; empty when none.
QString lowestWithin(const QString& text, const std::vector<QString>& sorted, int width);

// The statement open in the editor and the form's options.
struct Target {
  QString chet, nbank;
  QDate dv;
  bool refineKbk = false;        // "Уточнять КБК из назначения"
  bool excludeWriteOffs = false; // "Исключить списание "
};
void recognise(Order& o, const Candidates& c, const Target& t);

// The list's row of an order.
void fillRow(DbfRecord& row, const Order& o, const Target& t);
// "Протокол импорта: ВсегоПоступило=…; ВсегоСписано=…; Нет ЛС=…; Нет КБК=…" over the list's
// live rows.
QString importProtocol(DbfTable& q50);
// The protocol with everything from "; Нет КБК=" on counted anew.
QString recountKbk(const QString& protocol, DbfTable& q50);

}  // namespace orve::stmtimport
