// What the workbook road and the archive road share, on the page "Отчёт" and on the page
// "Справочная таблица" alike: the month check, the run of the import form, the budget and the
// folders an archive is read for, the extraction of one member of the archive, the question
// while the month's file is held, the preview of the exchange file and the presses that end a
// road (the entry).
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

#include "platform/dbf/dbf.h"

namespace orve::exchange::receive {

// One row of an exchange file (`O65001.dbf`, `O65101.dbf`).
struct ExchangeRow {
  QString org;  // the budget code's digits
  QString kbk;
  int kl = 0;
  int kst = 0;
  Decimal p1, p4, p7;
  qint64 rdt = 0;  // the regulation date `RDT`, 0 where the file has none
};
// The rows with an amount (`P7`, `P1` or `P4` not 0), rows marked deleted left out.
std::vector<ExchangeRow> readExchange(const QString& realPath);

// The report month a regulation date names: yyyy01mm, mm the month after the report month (13
// for December), gives {yyyy, mm - 1}; nullopt for 0 and for a number of another shape, which
// names no month.
std::optional<std::pair<int, int>> reportMonthOf(qint64 rdt);
// The month check of an exchange file (`member`) of the archive of month `mm` of `year`: empty
// when no row is dated in another month, else the refusal naming the file's month and the
// archive's (" на 1 марта 2024 г."), which the caller shows before anything is written.
QString otherMonth(const std::vector<ExchangeRow>& rows, const QString& member, int year, const QString& mm);
// The regional centre's refusal of an exchange file (`member`) that gives the district `code`
// no row (an empty file, or rows of other budgets only, `refused` of them): the message titled
// "Прервать" says so and that the stored rows (`kept`) stay as they were.
void nothingForDistrict(const QString& member, const QString& code, int refused, const QString& kept);

// The real path of the work table (or file) `name` of the workstation folder.
QString workstationFile(const QString& name);

// The report month is the working month; else "Месяц не совпадает с отчётным." and false.
bool monthIsWorking();

// The import form's run with the memory name `memory` and the output `output` (the output table
// of the workstation folder erased before and after); `read` gets the output's real path when
// the form left one. False when the month was refused or the form was cancelled.
bool readSheet(const QString& memory, const QString& output, const std::function<void(const QString& realPath)>& read);

// The budget an archive is read for and where its member goes: at the regional centre a
// district (its four characters) and the exchange folder + code; elsewhere the municipality's
// own four characters and the workstation folder + code.
struct Source {
  bool centre = false;
  QString code;
  QString folder;   // real path of the extraction folder
  QString archive;  // real path of `obzor` + "MO" + code + `m2` + ".ARJ"
};
// The archiver, the month and, at the centre, the district checked (each with its message);
// nullopt when one refuses.
std::optional<Source> archiveSource();

// The member `member` of the source's archive, as a real path in the extraction folder, or empty
// after a message titled "Прервать": `none` when neither an extracted file nor the archive is
// there, `empty` when the archive yielded none. An extracted file is erased first unless `keep`.
QString memberOf(const Source& s, const QString& member, bool keep, const QString& none, const QString& empty);

// The question while another workstation holds the month's file (`text`, Enter retries, Esc
// gives up): true to try again.
bool askRetry(const QString& text);

// The preview of the exchange file (`fields` shown) at the regional centre: the title names the
// sums of `amount` over the rows of four-digit `ORG` (the district's own) and of eight-digit
// `ORG` (its settlements'), whole, without separators. False when it was left with Esc.
bool previewCentre(const QString& realPath, const std::vector<ExchangeRow>& rows,
                   const std::function<Decimal(const ExchangeRow&)>& amount, const QStringList& fields);
// The same elsewhere, titled "Esc-прервать. Исходный файл.".
bool previewPlain(const QString& realPath, const QStringList& fields);

// The centre's wait window after storing: "Выполнен импорт " + `count` in two characters +
// `what` (" отчётов. Контрольная сумма сводного =") + the two control sums, and the rows of
// other budgets not taken.
void importedMessage(int count, const QString& what, const Decimal& own, const Decimal& towns, int refused);

// The end of a road: "Нет данных." when nothing is pending, else `write` and the press `entry`.
void endRoad(bool none, const std::function<void()>& write, const QString& entry);

// Digits grouped by `sizes` with single blanks; what is left joins the last group.
QString grouped(const QString& digits, std::initializer_list<int> sizes);

// The left click of a page's button ("1/Bcdobutton4"), when one is filled.
void press(const QString& key);

// What the roads read of a page (0 "Отчёт", 1 "Справочная таблица").
struct PageOptions {
  bool preview = false;    // `Optiongroup1` "включить просмотр исход. файла"
  int plan = 3;            // `Optiongroup3` of the page "Отчёт"
  bool noExtract = false;  // `Check3` "не извлекать … из архива"
};
PageOptions pageOptions(int page);

bool observer();

struct ReceiveHooks {
  // Runs the import form with the memory name and the output name and returns when it ends.
  std::function<void(const QString& memory, const QString& output)> importForm;
  // Shows the exchange file with the named fields; false when it was left with Esc.
  std::function<bool(DbfTable& table, const QString& title, const QStringList& fields)> preview;
};
ReceiveHooks& receiveHooks();

}  // namespace orve::exchange::receive
