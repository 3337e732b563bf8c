// The report-form XML of the consolidated periodic report of budget execution: the document
// layer (`l_Parse`), the report's parameters (`l_Condit`) and its writer (`l_650`), which fills
// a template with the sections of forms 414, 428, 421 and 430 read from the form tables, and
// gives a caller the sections of forms 649, 650 and 651 for a report of its own.
//
// pugixml holds the document. It knows no windows-1251, so a template is decoded from the
// encoding its declaration names (windows-1251 through our code-page table, or UTF-8) before it
// is parsed, and the result is encoded back into it when it is saved; a character that code page
// lacks is written as a character reference. Every value is escaped once, by the writer.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <pugixml.hpp>

#include "platform/core/decimal.h"

namespace orve::ui {
class Form;
}

namespace orve::exchange {

class l_Parse {
 public:
  l_Parse();
  virtual ~l_Parse();
  l_Parse(const l_Parse&) = delete;
  l_Parse& operator=(const l_Parse&) = delete;

  // An empty document in place of the one held; Destroy lets it go.
  void Init();
  void Destroy();

  // Why the last load failed.
  enum class LoadFailure { None, Unreadable, NotXml, Encoding };
  // Parses the file (a real path) into the document, replacing what it held. On failure the
  // document has no root element and `loadFailure` says why (the encoding it names in
  // `loadEncoding`).
  bool load(const QString& p_filename);
  LoadFailure loadFailure() const { return failure_; }
  QString loadEncoding() const { return encoding_; }
  // Writes the whole document into the file (a real path), in the encoding the template
  // declared, through a file beside it that replaces it only once it is written whole.
  bool Save(const QString& p_savename) const;

  pugi::xml_node get_root() const;
  // A new element of the document attached nowhere yet (it is kept aside until Add_Node).
  pugi::xml_node Create_Node_Element(const QString& p_name);
  // Sets the attribute, after those set before.
  void Create_Attrubute(pugi::xml_node p_node, const QString& p_name, const QString& p_value);
  // Moves the child to the end of the parent's children.
  void Add_Node(pugi::xml_node p_parent_node, pugi::xml_node p_child_node);

  // "1234.50": two decimals, half away from zero, no grouping.
  static QString getValue(const Decimal& p_summa);
  // The code without any blank.
  static QString getCode(const QString& p_code);
  // "2005-11-01"; "0000-00-00" for an empty date.
  static QString getDate(const QDate& p_date);
  // "Ноябрь 2005 года"; "неизвестная дата" for an empty date.
  static QString getMonth(const QDate& p_date);
  // The same day a month earlier; empty where that month lacks the day, or for an empty date.
  static QDate GetPrevMonth(const QDate& p_date);
  // Digits only once trimmed (an empty text too).
  static bool IsStrDigit(const QString& p_str);
  // Takes a file and a time of day and does nothing.
  static void SetFileDate(const QString& p_filename, int p_year, int p_month, int p_day, int p_hour, int p_minute,
                          int p_second);

 protected:
  std::unique_ptr<pugi::xml_document> l_xmldoc;

 private:
  pugi::xml_node aside();  // where new elements wait for their parent
  bool cp1251_ = false;    // the template declared windows-1251
  LoadFailure failure_ = LoadFailure::None;
  QString encoding_;
};

// The parameters of one report.
struct l_Condit {
  int l_period = 12;   // 4: three more 428 tables and forms 421 and 430
  int l_codelen = 2;   // 2 "Рег"/"Регионы", 5 "Гор"/"Города", else neither
};

class l_650 : public l_Parse {
 public:
  // Writes the report from the template and the form tables (paths without ".dbf"; positions
  // 1 to 4 always, 5 to 9 when `l_period` is 4) into the result. On any failure the user is
  // told, the result file stays as it was and the result is false.
  bool Create_Report(const QString& p_xml_tmpl, const QStringList& p_arr_form, const QString& p_xml_result,
                     const l_Condit& p_condit);

  // Writes a report of forms 649, 650 and 651 from one form table (a path without ".dbf") that
  // holds their rows, each marked by its form number in `f5051`, and whose first row gives the
  // head (`rdt`, `ist`, `pole`, as position 1 of Create_Report). Failures as Create_Report.
  bool Create_Forms(const QString& p_xml_tmpl, const QString& p_table, const QString& p_xml_result,
                    const l_Condit& p_condit);

  // Each appends the sections of one form table (a path without ".dbf") to the parent; a table
  // without a field its form reads throws orve::Error naming it.
  void Create_414(pugi::xml_node p_node, const QString& l_dbf_alias);
  void Create_428(pugi::xml_node p_node, const QString& l_dbf_alias);
  void Create_421(pugi::xml_node p_node, const QString& l_dbf_alias);
  void Create_430(pugi::xml_node p_node, const QString& l_dbf_alias);
  void Create_649(pugi::xml_node p_node, const QString& l_dbf_alias);
  void Create_650(pugi::xml_node p_node, const QString& l_dbf_alias);
  void Create_651(pugi::xml_node p_node, const QString& l_dbf_alias);

  // The head of a report under the template's root: `Report`, `Period` of the month before
  // `reportDate`, `Source`; returns `Source`, where the forms go.
  pugi::xml_node Create_Head(const QDate& reportDate, const QString& ist, const QString& pole, const l_Condit& p_condit);

  struct FormSpec;

 private:
  void createForm(pugi::xml_node parent, const QString& path, const FormSpec& spec);
  // The road every report takes: the template and tables there, the first `used` positions
  // given, the head from the first row of position 1, then `sections`, then the result saved.
  bool writeReport(const QString& p_xml_tmpl, const QStringList& p_arr_form, int used, const QString& p_xml_result,
                   const l_Condit& p_condit,
                   const std::function<void(pugi::xml_node, const std::function<QString(int)>&)>& sections);
};

// The messages of the writer.
inline const char* kXmlTitle = "Возврат";
inline const char* kXmlNoTemplate = "Не найдены шаблоны отчетов ";
inline const char* kXmlNoTable = "Не найден файл данных по отчету ";

// The entry of the report-form XML: a dialog of template, result, the nine tables and the two
// parameters, which runs Create_Report (command "repxml").
std::unique_ptr<ui::Form> repxmlForm();
void registerRepxmlCommands();

}  // namespace orve::exchange
