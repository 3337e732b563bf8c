// CExportTableToExcel: fills one of our tagged workbook templates (the statutory forms) with
// dates, texts, lists and the rows of tables, saves it under a dated name in the output folder
// and opens it with the desktop's program for workbooks.
//
// A template's cells carry tags (see tags.h): "<DATE>=" masks, "<TEXT n>" and "<LIST n>" slots,
// "<FormatLine N>" model rows, "<TableName>=" / "<TableSelect>=" table areas with
// "<TablePole>=" and "<TableSort>=", "<COPY>=" repeating sheets and font tags. The writer works
// on the workbook model of platform/xlsx; nothing is driven through another program.
//
// A writer serves one workbook: it is created, given its slots, folders and rules, exported
// and dropped. The template is never written; the output gets the first free name of
// "yymmdd stem.xlsx", "yymmdd-1 stem.xlsx" … so an earlier report is never overwritten.
// Texts of table tags are refused unless they name a bare table or are one read-only SELECT
// (values from templates never reach a path or a write).
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/value.h"

namespace orve::xlsx {
class Workbook;
class Sheet;
}

namespace orve::output {

class CExportTableToExcel {
 public:
  // Today's date as the writer sees it (a test sets a fixed one); empty restores the clock.
  static void setClock(std::function<QDate()> today);

  // `templateName` relative to the templates folder ("f0504036.xlt"); `date` the writer's date,
  // or, when empty, the first day of the month after today.
  explicit CExportTableToExcel(const QString& templateName, const QDate& date = QDate());
  ~CExportTableToExcel();
  CExportTableToExcel(const CExportTableToExcel&) = delete;
  CExportTableToExcel& operator=(const CExportTableToExcel&) = delete;

  // Slots 1..40; false (nothing stored) for any other number.
  bool SetText(int slot, const Value& value);
  bool SetList(int slot, const Value& value, int width = 0);
  // Stored folders ("C:\ORVE\RAB\"); an absent argument leaves the field as it is.
  void SetPath(const std::optional<QString>& templates, const std::optional<QString>& output = {},
               const std::optional<QString>& basePrefix = {});
  void SetName(const QString& templateName, const QString& outputName = QString());
  bool SetCurDate(const QDate& date, bool keepName = false);
  // A stored condition of the expression language over the rows of named tables.
  void SetFilterTable(const QString& condition);
  // Blank-separated column offsets from the table's start column, painted grey (colour index
  // 15) over the table area; the colour only switches the marking on (0: RGB(100,100,100)).
  void SetMarkTable(const QString& columns, int colour = 0);
  // Number format "#,##0.00…" for column `column` (1-based within the table) of table `table`.
  void SetNumerRound(const QString& table, int decimals, int column);
  void SetEnableNull(bool on) { SetEnebleNull(on); }
  void SetEnebleNull(bool on) { nullSwitch_ = on; }
  // The `number`-th (0-based) entry of a comma-separated list and the tag suffix that goes with
  // it ('' for 0, "1", "2" …); without a number the next one.
  QString SetTagTableName(const QString& names = QString(), std::optional<int> number = {});
  // The mask with "<DATE>=" removed and its date tokens replaced (the writer's date by default).
  QString GetDateStr(const QString& mask, std::optional<QDate> date = {}) const;

  // Fills every sheet and its first table; unless `hidden`, saves and opens the workbook.
  // False when the template can't be opened or the workbook can't be saved.
  bool ExportToExel(bool slow = false, bool hidden = false);
  // The same for several tables named in turn by the tags' suffixes.
  bool ExportTablesToExel(const QString& names = QString(), bool slow = false, bool hidden = false);
  // First call: opens the template and prepares its repeating sheets; each later call adds one
  // filled copy of every repeating sheet. A call without `hidden` saves and opens.
  bool lAddList(const QString& names = QString(), bool slow = false, bool hidden = false);
  // Saves the (possibly caller-changed) workbook under the first free name and opens it.
  bool SaveAndShow();

  // The amount in words with roubles and kopecks; kopecks always, except for `flag` 0 when
  // they are zero.
  static QString GetPropis(const Value& amount, const Value& flag = Value());
  // -1234567.5 → "       -1 234 567,50" (grouped, padded on the left to 20).
  static QString cSetNumToStr(const Value& number, int decimals = 2, const QString& sign = QStringLiteral(","),
                              const QString& separator = QStringLiteral(" "));
  int iGetCount(std::optional<int> value = {}, std::optional<int> step = {});

  // The workbook being filled (null before the template is opened): the caller may change it
  // after an export with `hidden` and then call SaveAndShow.
  xlsx::Workbook* oexcel1() const { return book_.get(); }
  QString outputName() const { return outputName_; }
  QDate curDate() const { return curDate_; }
  // The real path of the last saved workbook.
  QString savedPath() const { return savedPath_; }

 private:
  struct FormatLine {
    int row = -1;
    int sheet = -1;
  };
  struct NumberRule {
    QString table;
    int decimals = 0;
    int column = 0;
  };
  struct Repeating {
    int master = -1;   // position of the master copy
    int insertAfter = -1;
    int delta = 0;
  };
  struct TableSource;

  void setDefaults();
  QString defaultName() const;
  QString stem() const;
  QString templateStored() const;
  bool open(const QString& failureText);
  void tagPass(int sheetIndex);
  enum class Copy { NoTag, Filled, Failed };
  Copy copyTable(int sheetIndex, const QString& suffix, const QString& callerName, bool slow);
  void fillTables(const QString& names, bool slow);
  void applyFormatLines(int sheetIndex, int startRow, const std::vector<int>& lines);
  void moveFormatLines(int sheetIndex, int belowRow, int by);
  void deleteFormatLines();
  void paintMarks(xlsx::Sheet& sheet, int startRow, int startCol);
  void applyNumberRules(xlsx::Sheet& sheet, const QString& table, int startRow, int startCol);
  bool save();
  void tableFailure(int sheetIndex, const QString& why);

  QString templateName_;
  QDate curDate_;
  QString outputName_;
  QString templatesFolder_;
  QString outputFolder_;
  QString basePrefix_;
  bool nullSwitch_ = true;
  QString filter_;
  QString texts_[40];
  QString lists_[40];
  int listWidth_ = 1;
  FormatLine formatLines_[10];
  std::vector<NumberRule> numberRules_;
  QString markColumns_;
  int markColour_ = 0;
  QString tagSuffix_;
  int tagNumber_ = 1;
  int sheetsCount_ = 0;
  std::vector<Repeating> repeating_;
  int counter_ = 0;
  std::unique_ptr<xlsx::Workbook> book_;
  QString savedPath_;
};

}  // namespace orve::output
