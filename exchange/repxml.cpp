/*
 * Turns form tables in DBF files into one XML report, built inside a template and saved under
 * another name. writeReport drives the work: it checks the files, loads the template, reads the
 * head from the first table, lets a callback add the forms under Source and saves last, so a
 * failure before that leaves the result file untouched. What a form looks like is data: a FormSpec
 * names its sections, code attributes and amount columns, and createForm alone interprets it. New
 * elements wait in a holder beside the root until Add_Node moves them into place, and Save leaves
 * out what still waits there. load must succeed before elements are created, because the holder
 * relies on a root being present.
 */
#include "exchange/repxml.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <string>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/interaction.h"

namespace orve::exchange {
namespace {

// Source literals with Cyrillic go through here; the Latin-1 conversions further down are for
// plain ASCII names such as field names and section keys.
QString u8(const char* s) { return QString::fromUtf8(s); }
std::string utf8(const QString& s) { return s.toStdString(); }

// Indexed by month minus 1, so January has to stay first.
const char* const kMonths[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                               "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};

// The encoding a template's bytes are in, by their mark or declaration ("" for UTF-8 without a
// declaration's word on it).
QString declaredEncoding(const QByteArray& bytes) {
  // The name returned here matches neither isCp1251 nor isUtf8, so load refuses the file and can
  // name the encoding to the user.
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) return QStringLiteral("UTF-16");
  // A byte mark outranks the declaration, which is not even looked at in that case.
  if (bytes.startsWith("\xEF\xBB\xBF")) return QStringLiteral("UTF-8");
  static const QRegularExpression decl(QStringLiteral(R"(^\s*<\?xml[^>]*?\bencoding\s*=\s*["']([^"']*)["'])"));
  // Latin-1 turns each byte into one character, so bytes of any encoding can be searched for the
  // ASCII declaration. It has to end within the first 512 bytes to be found.
  const auto m = decl.match(QString::fromLatin1(bytes.left(512)));
  return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// Compared without regard to letter case, so "Windows-1251" is accepted too.
bool isCp1251(const QString& e) {
  const QString l = e.toLower();
  return l == u"windows-1251" || l == u"cp1251" || l == u"cp-1251";
}
// An empty name counts as UTF-8, which is what XML prescribes for a document with neither a mark
// nor a declaration.
bool isUtf8(const QString& e) {
  const QString l = e.toLower();
  return l.isEmpty() || l == u"utf-8" || l == u"utf8";
}

// The serialized document (UTF-8) in code page 1251; a character the code page lacks becomes a
// character reference, which is all it can stand in: a value or a text.
QByteArray toCp1251Xml(const std::string& utf8Text) {
  const QString text = QString::fromStdString(utf8Text);
  QByteArray out;
  out.reserve(static_cast<qsizetype>(utf8Text.size()));
  // Remembers the byte of each non-ASCII character met, so a repeated letter is converted once;
  // '\0' stands for "not in the code page".
  QHash<char32_t, char> cache;
  // Walks whole code points and not UTF-16 halves, so a character beyond the basic plane gives one
  // reference and not two broken ones.
  for (const char32_t c : text.toUcs4()) {
    // ASCII passes through unchanged, markup included. It also means that a '?' seen below can't
    // be a real question mark.
    if (c < 0x80) {
      out.append(static_cast<char>(c));
      continue;
    }
    auto it = cache.find(c);
    if (it == cache.end()) {
      const QByteArray b = toCp1251(QString::fromUcs4(&c, 1));
      // Either an answer of another length or a '?' is taken as a character the code page lacks. A
      // Greek capital omega (U+03A9), for instance, is cached as '\0' and written as "&#937;".
      it = cache.insert(c, b.size() == 1 && b[0] != '?' ? b[0] : '\0');
    }
    if (*it) out.append(*it);
    else out.append("&#" + QByteArray::number(static_cast<uint>(c)) + ';');
  }
  return out;
}

// Gathers the pieces pugixml hands out while printing; write may be called many times for one
// node, so it appends.
struct StringWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

}  // namespace

// ---- The document ----

l_Parse::l_Parse() { Init(); }
l_Parse::~l_Parse() = default;

// Replacing the document ends the life of its nodes: handles taken before Init, or before load,
// which calls it, must not be used afterwards. The encoding flag is reset too, so an earlier
// template can't decide how the next document is saved.
void l_Parse::Init() {
  l_xmldoc = std::make_unique<pugi::xml_document>();
  cp1251_ = false;
}

// Afterwards get_root gives an empty node, but creating elements and saving need a document again,
// from Init or load.
void l_Parse::Destroy() { l_xmldoc.reset(); }

bool l_Parse::load(const QString& p_filename) {
  // Emptying the document first means that the early returns below leave no root from an earlier
  // load.
  Init();
  failure_ = LoadFailure::None;
  encoding_.clear();
  QFile f(p_filename);
  if (!f.open(QIODevice::ReadOnly)) {
    failure_ = LoadFailure::Unreadable;
    return false;
  }
  QByteArray bytes = f.readAll();
  const QString enc = declaredEncoding(bytes);
  std::string text;
  if (isCp1251(enc)) {
    // Set only after Init, which clears it; Save reads it to encode the result the way the
    // template was encoded.
    cp1251_ = true;
    text = utf8(fromCp1251(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
  } else if (isUtf8(enc)) {
    // The mark is dropped here and is not put back by Save.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    text.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
  } else {
    failure_ = LoadFailure::Encoding;
    encoding_ = enc;
    return false;
  }
  // parse_full keeps the declaration, comments, processing instructions and doctype, which the
  // default parse would drop. Without it the saved report would lose its encoding declaration.
  const pugi::xml_parse_result r =
      l_xmldoc->load_buffer(text.data(), text.size(), pugi::parse_full, pugi::encoding_utf8);
  // Text that parses but holds no element is refused as well, since the report has to hang under a
  // root.
  if (!r || !l_xmldoc->document_element()) {
    // pugixml can keep the part of a tree it read before an error; Init throws that part away.
    Init();
    failure_ = LoadFailure::NotXml;
    return false;
  }
  return true;
}

// Finds the holder as the first top-level element that is not the root, and makes it on first use.
// The holder must belong to the same document, because pugixml moves nodes only within one. In a
// document without a root the holder would itself become the first element, and so the root.
pugi::xml_node l_Parse::aside() {
  for (pugi::xml_node n : l_xmldoc->children())
    if (n.type() == pugi::node_element && n != get_root()) return n;
  // Behind the root, so that the root stays the document's first element.
  return l_xmldoc->append_child(pugi::node_element);
}

bool l_Parse::Save(const QString& p_savename) const {
  StringWriter w;
  const pugi::xml_node root = get_root();
  // Prints the top-level nodes one by one, so that the declaration and comments around the root
  // are kept in their order while the holder can be passed over.
  for (pugi::xml_node n : l_xmldoc->children()) {
    if (n.type() == pugi::node_element && n != root) continue;  // elements never attached
    n.print(w, "\t", pugi::format_default, pugi::encoding_utf8);
  }
  // The declaration is copied from the template as text, so the bytes have to follow the encoding
  // it names.
  const QByteArray bytes = cp1251_ ? toCp1251Xml(w.text) : QByteArray::fromStdString(w.text);
  // QSaveFile writes to a temporary file and puts it in place of the target on commit; leaving
  // without a commit keeps the old file.
  QSaveFile out(p_savename);
  if (!out.open(QIODevice::WriteOnly)) return false;
  if (out.write(bytes) != bytes.size()) {
    out.cancelWriting();
    return false;
  }
  return out.commit();
}

pugi::xml_node l_Parse::get_root() const { return l_xmldoc ? l_xmldoc->document_element() : pugi::xml_node(); }

pugi::xml_node l_Parse::Create_Node_Element(const QString& p_name) {
  pugi::xml_node n = aside().append_child(pugi::node_element);
  n.set_name(utf8(p_name).c_str());
  return n;
}

// Appends without looking for an attribute of the same name, so setting one twice would write it
// twice. pugixml copies both strings, which lets the temporaries here go at once.
void l_Parse::Create_Attrubute(pugi::xml_node p_node, const QString& p_name, const QString& p_value) {
  p_node.append_attribute(utf8(p_name).c_str()).set_value(utf8(p_value).c_str());
}

// The node is relinked and not copied, so the caller's handle stays good and can be filled further
// after the move. createForm and Create_Head both depend on this.
void l_Parse::Add_Node(pugi::xml_node p_parent_node, pugi::xml_node p_child_node) {
  p_parent_node.append_move(p_child_node);
}

QString l_Parse::getValue(const Decimal& p_summa) { return p_summa.round(2).toString(2); }

// Blanks inside the code go as well as those around it: "01 03 " gives "0103". Other white space,
// such as a tab, stays.
QString l_Parse::getCode(const QString& p_code) {
  QString s = p_code;
  s.remove(QLatin1Char(' '));
  return s;
}

QString l_Parse::getDate(const QDate& p_date) {
  if (!p_date.isValid()) return QStringLiteral("0000-00-00");
  return QStringLiteral("%1-%2-%3")
      .arg(p_date.year(), 4, 10, QLatin1Char('0'))
      .arg(p_date.month(), 2, 10, QLatin1Char('0'))
      .arg(p_date.day(), 2, 10, QLatin1Char('0'));
}

QString l_Parse::getMonth(const QDate& p_date) {
  // This test also guards the table below, since an invalid date has month 0 and would index
  // before its start.
  if (!p_date.isValid()) return u8("неизвестная дата");
  return u8(kMonths[p_date.month() - 1]) + QLatin1Char(' ') + QString::number(p_date.year()) + u8(" года");
}

// January steps back into the year before: 2006-01-01 gives 2005-12-01. 2006-03-31 would need 31
// February, so the answer is an empty date, which getDate and getMonth turn into their
// substitutes.
QDate l_Parse::GetPrevMonth(const QDate& p_date) {
  if (!p_date.isValid()) return {};
  const int m = p_date.month() == 1 ? 12 : p_date.month() - 1;
  const int y = p_date.month() == 1 ? p_date.year() - 1 : p_date.year();
  const QDate d(y, m, p_date.day());
  return d.isValid() ? d : QDate();
}

// Only outer spaces are passed over: " 12 " is accepted, "1 2" is not. The comparison is with '0'
// to '9', so digits of other scripts are refused.
bool l_Parse::IsStrDigit(const QString& p_str) {
  qsizetype a = 0, b = p_str.size();
  while (a < b && p_str[a] == QLatin1Char(' ')) ++a;
  while (b > a && p_str[b - 1] == QLatin1Char(' ')) --b;
  for (qsizetype i = a; i < b; ++i)
    if (p_str[i] < QLatin1Char('0') || p_str[i] > QLatin1Char('9')) return false;
  return true;
}

void l_Parse::SetFileDate(const QString&, int, int, int, int, int, int) {}

// ---- The forms ----

namespace {

// A code attribute: its name and the field it comes from, whole or characters from..from+len-1.
struct Attr {
  const char* name;
  const char* field;
  // Counted from 1, with 0 meaning the whole field; 4 with a length of 4 takes characters 4 to 7.
  int from = 0;
  int len = 0;
};
// Becomes one `Form` element: `code` and `name` are its attributes, and `attrs` says which codes
// its `Data` rows carry, in the order listed.
struct Section {
  const char* key;  // the `vo` of its rows, or the table's file name; none: every row
  std::string code;
  const char* name;
  std::vector<Attr> attrs;
};
// The place in the list, counted from 1, is the `Num` that ties a `Px` amount to its `Column`, so
// inserting a column renumbers those after it.
struct Column {
  const char* title;
  const char* field;
};

}  // namespace

// The spec functions fill this by position. Four of the fields are flags, so changing their order
// here without changing those lists would still compile and give other forms.
struct l_650::FormSpec {
  bool byFileName = false;         // the table's file name chooses the one section
  const char* formNumber = nullptr;  // rows must carry it in `f5051`
  bool codesOnlyWithLine = false;    // code attributes only where `ctr` is not blank
  bool status = false;               // `Status` on `Form`
  bool docStatus = false;            // `DocStatus` first in `Document`
  std::vector<Section> sections;     // in the form's fixed order
  std::vector<Column> columns;
};

namespace {

using Spec = l_650::FormSpec;

// Rows are sorted into sections by `vo`. There is no section "3", so a row marked that way is left
// out. Built once, on the first call, like the other specs.
const Spec& spec414() {
  static const Spec s{false, nullptr, true, false, false,
                      {{"1", "41401", "Доходы", {{"ВД", "kod2"}, {"ППП", "kod3"}, {"Строка", "ctr"}}},
                       {"2", "41402", "Расходы", {{"РзПр", "kod2"}, {"ПСР", "kod3"}, {"Строка", "ctr"}}},
                       {"4", "41404",
                        "Государственный внутренний долг субъекта российской федерации и муниципальный внутренний долг",
                        {{"АдмКИВФ", "kod2"}, {"ГВнутД", "kod3"}, {"Строка", "ctr"}}},
                       {"5", "41405",
                        "Государственный внешний долг субъекта Российской Федерации и муниципальный внешний долг",
                        {{"АдмКИВнФ", "kod2"}, {"ГВнешД", "kod3"}, {"Строка", "ctr"}}},
                       {"6", "41406", "Расчеты с дебиторами и кредиторами", {{"РзПр", "kod2"}, {"ПСР", "kod3"}, {"Строка", "ctr"}}}},
                      {{"Консолидированный бюджет субъекта РФ (ЗАТО)", "fk"},
                       {"Бюджет субъекта РФ", "fc"},
                       {"Местные бюджеты (ЗАТО)", "fm"}}};
  return s;
}

// Each table holds one section, chosen by file name; a table named otherwise adds nothing to the
// report.
const Spec& spec428() {
  // Cuts `kod` into five neighbouring pieces covering characters 1 to 20. From
  // "00701030010300005012" come "007", "0103", "0010300", "005" and "012".
  static const std::vector<Attr> expense = {
      {"ППП", "kod", 1, 3}, {"РзПр", "kod", 4, 4}, {"ЦСР", "kod", 8, 7}, {"ВР", "kod", 15, 3}, {"ПСР", "kod", 18, 3}};
  static const Spec s{true, nullptr, false, true, true,
                      {{"f_428d", "42801", "1. Доходы бюджета", {{"ВД", "kod"}}},
                       {"f_428dv", "428v01", "1. Доходы бюджета", {{"ВД", "kod"}}},
                       {"f_428r", "42802", "2. Расходы бюджета", expense},
                       {"f_428rv", "428v02", "2. Расходы бюджета", expense},
                       {"f_428i", "42803", "3. Источники финансирования дефицита бюджета", {{"АдмКИВФ", "kod"}}},
                       {"f_428iv", "428v03", "3. Источники финансирования дефицита бюджета", {{"АдмКИВФ", "kod"}}}},
                      {{"Утверждено консолидированный бюджет субъекта Российской Федерации (ЗАТО)", "C4"},
                       {"Утверждено бюджет субъекта Российской Федерации", "C5"},
                       {"Утверждено бюджеты территориальных государственных внебюджетных фондов", "C6"},
                       {"Утверждено местные бюджеты (ЗАТО)", "C7"},
                       {"Исполнено консолидированный бюджет субъекта Российской Федерации (ЗАТО)", "C8"},
                       {"Исполнено бюджет субъекта Российской Федерации", "C9"},
                       {"Исполнено бюджеты территориальных государственных внебюджетных фондов", "C10"},
                       {"Исполнено местные бюджеты (ЗАТО)", "C11"}}};
  return s;
}

// The single section has no key, so `vo` is not needed and all live rows go into it. Field C4 is
// column 1 and C10 is column 7.
const Spec& spec421() {
  static const Spec s{
      false, nullptr, false, false, true,
      {{nullptr, "42101", "Отчет о финансовых результатах деятельности", {{"КОСГУ", "kod"}}}},
      {{"Консолидированный бюджет субъекта Российской Федерации (ЗАТО)", "C4"},
       {"Бюджет субъекта Российской Федерации", "C5"},
       {"Бюджет субъекта Российской Федерации (внебюджетные средства)", "C6"},
       {"Бюджеты территориальных государственных внебюджетных фондов", "C7"},
       {"Бюджеты территориальных государственных внебюджетных фондов (внебюджетные средства)", "C8"},
       {"Местные бюджеты (ЗАТО)", "C9"},
       {"Местные бюджеты (ЗАТО) (внебюджетные средства)", "C10"}}};
  return s;
}

// One section without a key, as in form 421, but `Form` also carries `Status`. Field C3 is column
// 1 and C16 is column 14.
const Spec& spec430() {
  static const Spec s{
      false, nullptr, false, true, true,
      {{nullptr, "43001", "Баланс исполнения бюджета", {{"Счет", "kod"}}}},
      {{"Остаток на начало года консолидированный бюджет субъекта Российской Федерации (ЗАТО)", "C3"},
       {"Остаток на начало года бюджет субъекта Российской Федерации", "C4"},
       {"Остаток на начало года бюджет субъекта Российской Федерации (внебюджетные средства)", "C5"},
       {"Остаток на начало года бюджеты территориальных государственных внебюджетных фондов", "C6"},
       {"Остаток на начало года бюджеты территориальных государственных внебюджетных фондов (внебюджетные средства)", "C7"},
       {"Остаток на начало года местные бюджеты (ЗАТО)", "C8"},
       {"Остаток на начало года местные бюджеты (ЗАТО) (внебюджетные средства)", "C9"},
       {"Остаток на конец года консолидированный бюджет субъекта Российской Федерации (ЗАТО)", "C10"},
       {"Остаток на конец года бюджет субъекта Российской Федерации", "C11"},
       {"Остаток на конец года бюджет субъекта Российской Федерации (внебюджетные средства)", "C12"},
       {"Остаток на конец года бюджеты территориальных государственных внебюджетных фондов", "C13"},
       {"Остаток на конец года бюджеты территориальных государственных внебюджетных фондов (внебюджетные средства)", "C14"},
       {"Остаток на конец года местные бюджеты (ЗАТО)", "C15"},
       {"Остаток на конец года местные бюджеты (ЗАТО) (внебюджетные средства)", "C16"}}};
  return s;
}

// The sections of forms 649 and 650: their own codes, one name apart.
std::vector<Section> sections649(const char* prefix, const char* thirdName) {
  // The empty third place is filled by `thirdName`, the one title that differs between the two
  // forms. The three lists here run in step, one entry for each section.
  static const char* const names[] = {
      "Раздел 1. ДОХОДЫ", "Раздел 2. РАСХОДЫ", nullptr,
      "Раздел 4. ИСТОЧНИКИ ВНУТРЕННЕГО ФИНАНСИРОВАНИЯ ДЕФИЦИТОВ БЮДЖЕТОВ СУБЪЕКТОВ РОССИЙСКОЙ ФЕДЕРАЦИИ И МЕСТНЫХ "
      "БЮДЖЕТОВ",
      "Раздел 5. ИСТОЧНИКИ ВНЕШНЕГО ФИНАНСИРОВАНИЯ ДЕФИЦИТОВ БЮДЖЕТОВ СУБЪЕКТОВ РОССИЙСКОЙ ФЕДЕРАЦИИ И МЕСТНЫХ "
      "БЮДЖЕТОВ"};
  static const char* const keys[] = {"1", "2", "3", "4", "5"};
  static const char* const attrs[] = {"ВД", "РзПр", "РзПр", "КИВФ", "КИВнФ"};
  // For prefix "649" the third turn gives key "3", code "64903" and the attribute "РзПр" read from
  // `kod`.
  std::vector<Section> v;
  for (int i = 0; i < 5; ++i)
    v.push_back({keys[i], std::string(prefix) + "0" + std::to_string(i + 1), i == 2 ? thirdName : names[i], {{attrs[i], "kod"}}});
  return v;
}

// The form number makes createForm take only rows with "649" in `f5051`, since one table carries
// the rows of several forms.
const Spec& spec649() {
  static const Spec s{false, "649", false, false, false,
                      sections649("649",
                                  "Раздел 3. ПРОФИЦИТ БЮДЖЕТА (со знаком &quot;плюс&quot;) ДЕФИЦИТ БЮДЖЕТА (со знаком "
                                  "&quot;минус&quot;)"),
                      {{"Утверждено на год консолидированный бюджет", "gk"},
                       {"Утверждено на год по бюджету субъекта", "gc"},
                       {"Утверждено на год по местным бюджетам", "gm"},
                       {"Утверждено на период консолидированный бюджет", "tk"},
                       {"Утверждено на период по бюджету субъекта", "tc"},
                       {"Утверждено на период по местным бюджетам", "tm"}}};
  return s;
}

// Same section layout and row choice as form 649, but with number "650" and three amount columns
// in place of six.
const Spec& spec650() {
  static const Spec s{false, "650", false, false, false,
                      sections649("650",
                                  "Раздел 3. ПРОФИЦИТ БЮДЖЕТА (со знаком &amp;quot;плюс&amp;quot;) ДЕФИЦИТ БЮДЖЕТА (со "
                                  "знаком &amp;quot;минус&amp;quot;)"),
                      {{"Кассовое исполнение консолидированного бюджета субъекта РФ (ЗАТО) всего", "fk"},
                       {"Кассовое исполнение субъекта РФ", "fc"},
                       {"Кассовое исполнение местных бюджетов (ЗАТО)", "fm"}}};
  return s;
}

// Reads the same fields as form 414 but from rows marked "651", and writes the code attributes
// even where `ctr` is blank. Here too rows with `vo` "3" have no section.
const Spec& spec651() {
  static const Spec s{false, "651", false, false, false,
                      {{"1", "65101", "Доходы", {{"ВД", "kod2"}, {"ППП", "kod3"}, {"Строка", "ctr"}}},
                       {"2", "65102", "Расходы", {{"РзПр", "kod2"}, {"ПСР", "kod3"}, {"Строка", "ctr"}}},
                       {"4", "65104",
                        "Государственный внутренний долг субъекта российской федерации и муниципальный внутренний долг",
                        {{"КИВФ", "kod2"}, {"ГВнутД", "kod3"}, {"Строка", "ctr"}}},
                       {"5", "65105",
                        "Государственный внешний долг субъекта Российской Федерации и муниципальный внешний долг",
                        {{"КИВнФ", "kod2"}, {"ГВнешД", "kod3"}, {"Строка", "ctr"}}},
                       {"6", "65106", "Задолженность", {{"РзПр", "kod2"}, {"ПСР", "kod3"}, {"Строка", "ctr"}}}},
                      {{"Консолидированный бюджет субъекта РФ (ЗАТО)", "fk"},
                       {"Бюджет субъекта РФ", "fc"},
                       {"Местные бюджеты (ЗАТО)", "fm"}}};
  return s;
}

// The file name of a table path: what follows the last separator.
QString aliasOf(const QString& path) {
  // With no separator both searches give -1, and mid(0) returns the whole text. Otherwise
  // "dir\f_428d" gives "f_428d".
  const qsizetype i = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
  return path.mid(i + 1);
}

// Callers pass tables without the extension; it is added here, before the path is resolved.
QString tableFile(const QString& path) { return paths::resolve(path + QStringLiteral(".dbf")); }

// Stops the report with an Error that names the table and the field. writeReport catches it and
// shows its text.
int requireField(const DbfTable& t, const QString& name) {
  const int i = t.fieldIndex(name);
  if (i < 0)
    throw Error(u8("В файле данных ") + paths::shown(t.path()) + u8(" нет поля ") + name);
  return i;
}

}  // namespace

// Reads the table once and spreads its rows over the sections. Each `Form` is built when its first
// row turns up and attached to the parent only after the scan, so the forms follow the order of
// the spec and not that of the rows.
void l_650::createForm(pugi::xml_node parent, const QString& path, const FormSpec& spec) {
  // The sections the table can fill: by its file name (letter case counts), or all of them.
  std::vector<const Section*> candidates;
  if (spec.byFileName) {
    const QString alias = aliasOf(path);
    for (const Section& s : spec.sections)
      if (alias == QLatin1String(s.key)) candidates.push_back(&s);
    // An unknown name ends here without a message, before the table is opened.
    if (candidates.empty()) return;
  } else {
    for (const Section& s : spec.sections) candidates.push_back(&s);
  }

  auto table = DbfTable::open(tableFile(path), OpenMode::ReadOnly);
  // -1 means the field plays no part for this form and switches off the matching test in the scan.
  // Sections either all have a key or, in the one-section forms, have none, so looking at the
  // first is enough.
  const int fvo = !spec.byFileName && spec.sections.front().key ? requireField(*table, QStringLiteral("vo")) : -1;
  const int f5051 = spec.formNumber ? requireField(*table, QStringLiteral("f5051")) : -1;
  const int fctr = spec.codesOnlyWithLine ? requireField(*table, QStringLiteral("ctr")) : -1;
  std::vector<int> amounts;
  // Fields are looked up before the scan, so a missing one throws before any element of this form
  // has been created.
  for (const Column& c : spec.columns) amounts.push_back(requireField(*table, QString::fromLatin1(c.field)));
  // Runs in step with `candidates`: entry [k][a] is the field of attribute a in section k.
  std::vector<std::vector<int>> attrFields;
  for (const Section* s : candidates) {
    std::vector<int> f;
    for (const Attr& a : s->attrs) f.push_back(requireField(*table, QString::fromLatin1(a.field)));
    attrFields.push_back(std::move(f));
  }

  struct Built {
    pugi::xml_node form, document;
  };
  // Also in step with `candidates`; an empty `form` means that no row of that section has been met
  // yet.
  std::vector<Built> built(candidates.size());
  const QString number = spec.formNumber ? QString::fromLatin1(spec.formNumber) : QString();

  table->scan([&](const DbfRecord& r) {
    // Returning true moves on to the next row, so this skips a deleted row without ending the
    // scan.
    if (r.deleted()) return true;
    if (f5051 >= 0 && r.text(f5051).trimmed() != number) return true;
    // Stays 0 for forms without a `vo` test, where there is only one candidate.
    size_t k = 0;
    if (fvo >= 0) {
      const QString vo = r.text(fvo).trimmed();
      while (k < candidates.size() && vo != QLatin1String(candidates[k]->key)) ++k;
      // A row whose `vo` fits no section is left out silently.
      if (k == candidates.size()) return true;
    }
    const Section& s = *candidates[k];
    Built& b = built[k];
    // A section without rows therefore leaves no `Form` at all, not even an empty one.
    if (!b.form) {
      b.form = Create_Node_Element(QStringLiteral("Form"));
      Create_Attrubute(b.form, QStringLiteral("Code"), QString::fromStdString(s.code));
      Create_Attrubute(b.form, QStringLiteral("Name"), u8(s.name));
      if (spec.status) Create_Attrubute(b.form, QStringLiteral("Status"), QStringLiteral("0"));
      int num = 0;
      for (const Column& c : spec.columns) {
        pugi::xml_node col = Create_Node_Element(QStringLiteral("Column"));
        Create_Attrubute(col, QStringLiteral("Num"), QString::number(++num));
        Create_Attrubute(col, QStringLiteral("Name"), u8(c.title));
        Add_Node(b.form, col);
      }
      b.document = Create_Node_Element(QStringLiteral("Document"));
      Add_Node(b.form, b.document);
      // Added while `Document` is still empty, which puts it ahead of all `Data` elements.
      if (spec.docStatus) {
        pugi::xml_node st = Create_Node_Element(QStringLiteral("DocStatus"));
        Create_Attrubute(st, QStringLiteral("Status"), QStringLiteral("0"));
        Add_Node(b.document, st);
      }
    }
    pugi::xml_node data = Create_Node_Element(QStringLiteral("Data"));
    // Where `ctr` is required but blank, the row keeps its amounts and loses only its codes.
    if (fctr < 0 || !r.text(fctr).trimmed().isEmpty()) {
      for (size_t a = 0; a < s.attrs.size(); ++a) {
        const Attr& at = s.attrs[a];
        QString v = r.text(attrFields[k][a]);
        // mid counts from 0, hence the 1 taken off. A text shorter than the piece asked for gives
        // what there is, possibly an empty attribute.
        if (at.from > 0) v = v.mid(at.from - 1, at.len);
        Create_Attrubute(data, u8(at.name), getCode(v));
      }
    }
    for (size_t c = 0; c < amounts.size(); ++c) {
      const Decimal v = r.number(amounts[c]);
      // Zero amounts are left out but the numbering holds: amounts 5, 0 and 7 give `Px` 1 and 3.
      // The test comes before rounding, so 0.004 is still written, as "0.00". A row of zeros alone
      // keeps its `Data` without any `Px`.
      if (v.isZero()) continue;
      pugi::xml_node px = Create_Node_Element(QStringLiteral("Px"));
      Create_Attrubute(px, QStringLiteral("Num"), QString::number(c + 1));
      Create_Attrubute(px, QStringLiteral("Value"), getValue(v));
      Add_Node(data, px);
    }
    Add_Node(b.document, data);
    return true;
  });
  for (const Built& b : built)
    if (b.form) Add_Node(parent, b.form);
}

void l_650::Create_414(pugi::xml_node p_node, const QString& l_dbf_alias) { createForm(p_node, l_dbf_alias, spec414()); }
void l_650::Create_428(pugi::xml_node p_node, const QString& l_dbf_alias) { createForm(p_node, l_dbf_alias, spec428()); }
void l_650::Create_421(pugi::xml_node p_node, const QString& l_dbf_alias) { createForm(p_node, l_dbf_alias, spec421()); }
void l_650::Create_430(pugi::xml_node p_node, const QString& l_dbf_alias) { createForm(p_node, l_dbf_alias, spec430()); }
// This and the next two can be given the same table: each scans it anew and takes only the rows of
// its own form number.
void l_650::Create_649(pugi::xml_node p_node, const QString& l_dbf_alias) { createForm(p_node, l_dbf_alias, spec649()); }
void l_650::Create_650(pugi::xml_node p_node, const QString& l_dbf_alias) { createForm(p_node, l_dbf_alias, spec650()); }
void l_650::Create_651(pugi::xml_node p_node, const QString& l_dbf_alias) { createForm(p_node, l_dbf_alias, spec651()); }

pugi::xml_node l_650::Create_Head(const QDate& reportDate, const QString& ist, const QString& pole, const l_Condit& p_condit) {
  const QString status = QStringLiteral("Status"), zero = QStringLiteral("0");
  pugi::xml_node report = Create_Node_Element(QStringLiteral("Report"));
  Create_Attrubute(report, QStringLiteral("Name"),
                   u8("Свод периодической отчетности об исполнении бюджетов субъектов РФ, бюджетов ЗАТО и местных "
                      "бюджетов"));
  Create_Attrubute(report, status, zero);
  Add_Node(get_root(), report);

  // A report dated 2005-12-01 is thus labelled with November 2005. An empty date passes through
  // and is written as "0000-00-00".
  const QDate period = GetPrevMonth(reportDate);
  pugi::xml_node p = Create_Node_Element(QStringLiteral("Period"));
  Create_Attrubute(p, QStringLiteral("Code"), QStringLiteral("03"));
  Create_Attrubute(p, QStringLiteral("Date"), getDate(period));
  Create_Attrubute(p, QStringLiteral("Name"), getMonth(period));
  Create_Attrubute(p, status, zero);
  Add_Node(report, p);

  pugi::xml_node source = Create_Node_Element(QStringLiteral("Source"));
  // With any other length both class attributes are left out, and `Source` starts with `Code`.
  if (p_condit.l_codelen == 5) {
    Create_Attrubute(source, QStringLiteral("ClassCode"), u8("Гор"));
    Create_Attrubute(source, QStringLiteral("ClassName"), u8("Города"));
  } else if (p_condit.l_codelen == 2) {
    Create_Attrubute(source, QStringLiteral("ClassCode"), u8("Рег"));
    Create_Attrubute(source, QStringLiteral("ClassName"), u8("Регионы"));
  }
  Create_Attrubute(source, QStringLiteral("Code"), ist.trimmed());
  Create_Attrubute(source, QStringLiteral("Name"), pole.trimmed());
  Create_Attrubute(source, status, zero);
  Add_Node(p, source);
  return source;
}

// The place in `p_arr_form` decides the form: 1 is form 414, 2 to 4 are form 428, and when
// `l_period` is 4 also 5 to 7 form 428, 8 form 421 and 9 form 430. Which section of form 428 a
// table fills depends on its file name, so swapping two of those tables only changes the order of
// the forms.
bool l_650::Create_Report(const QString& p_xml_tmpl, const QStringList& p_arr_form, const QString& p_xml_result,
                          const l_Condit& p_condit) {
  return writeReport(p_xml_tmpl, p_arr_form, p_condit.l_period == 4 ? 9 : 4, p_xml_result, p_condit,
                     [&](pugi::xml_node source, const std::function<QString(int)>& position) {
                       Create_414(source, position(1));
                       for (int n = 2; n <= 4; ++n) Create_428(source, position(n));
                       if (p_condit.l_period == 4) {
                         for (int n = 5; n <= 7; ++n) Create_428(source, position(n));
                         Create_421(source, position(8));
                         Create_430(source, position(9));
                       }
                     });
}

// Goes the same way as Create_Report with a list of one table, so the position is 1 in all three
// calls.
bool l_650::Create_Forms(const QString& p_xml_tmpl, const QString& p_table, const QString& p_xml_result,
                         const l_Condit& p_condit) {
  return writeReport(p_xml_tmpl, {p_table}, 1, p_xml_result, p_condit,
                     [&](pugi::xml_node source, const std::function<QString(int)>& position) {
                       Create_649(source, position(1));
                       Create_650(source, position(1));
                       Create_651(source, position(1));
                     });
}

// `sections` is called once, with the `Source` node and a function giving the path at a position.
// It may throw Error; the save is then never reached.
bool l_650::writeReport(const QString& p_xml_tmpl, const QStringList& p_arr_form, int used, const QString& p_xml_result,
                        const l_Condit& p_condit,
                        const std::function<void(pugi::xml_node, const std::function<QString(int)>&)>& sections) {
  ui::Interaction& talk = ui::interaction();
  const QString title = u8(kXmlTitle);
  // Returns false so that a failing check can show its message and leave in one statement.
  auto warn = [&](const QString& text) {
    talk.message(text, title, ui::Icon::Warning);
    return false;
  };
  try {
    // Nothing is opened or written until every file is known to be there.
    const QString tmpl = paths::resolve(p_xml_tmpl);
    if (!QFileInfo(tmpl).isFile()) return warn(u8(kXmlNoTemplate) + paths::shown(p_xml_tmpl));
    for (const QString& t : p_arr_form) {
      // Blank entries are passed over here; the loop over `used` below decides which of them
      // matter. An entry beyond `used` that is filled in must still exist: with four positions
      // used, a missing table in the seventh stops the report.
      if (t.trimmed().isEmpty()) continue;
      if (!QFileInfo(tableFile(t)).isFile()) return warn(u8(kXmlNoTable) + paths::shown(t + QStringLiteral(".dbf")));
    }
    // Counts from 1 and gives an empty text past the end of the list, so a short list fails the
    // check below in the same way as a blank entry.
    auto position = [&](int n) { return n <= p_arr_form.size() ? p_arr_form.at(n - 1).trimmed() : QString(); };
    for (int n = 1; n <= used; ++n)
      if (position(n).isEmpty()) return warn(u8("Не задан файл данных для позиции ") + QString::number(n));

    if (!load(tmpl)) {
      if (loadFailure() == LoadFailure::Encoding)
        return warn(u8("Шаблон отчета ") + paths::shown(p_xml_tmpl) + u8(" в кодировке ") + loadEncoding() +
                    u8(" не поддерживается."));
      return warn(u8("Шаблон отчета ") + paths::shown(p_xml_tmpl) + u8(" не является XML-документом."));
    }

    // The head from the first row of position 1.
    QDate rdt;
    QString ist, pole;
    {
      // The inner block closes this table before `sections` opens the same file again.
      auto first = DbfTable::open(tableFile(position(1)), OpenMode::ReadOnly);
      const int frdt = requireField(*first, QStringLiteral("rdt")), fist = requireField(*first, QStringLiteral("ist")),
                fpole = requireField(*first, QStringLiteral("pole"));
      first->scan([&](const DbfRecord& r) {
        if (r.deleted()) return true;
        // `rdt` may be a date field or text such as "01.12.2005". Text in another layout gives an
        // empty date, not an error.
        rdt = first->field(frdt).type == 'D' ? r.date(frdt)
                                             : QDate::fromString(r.text(frdt).trimmed(), QStringLiteral("dd.MM.yyyy"));
        ist = r.text(fist);
        pole = r.text(fpole);
        // Stops at the first row that is not deleted. If there is none, the date, `ist` and `pole`
        // stay empty and the report is still written.
        return false;
      });
    }
    // Create_Head is evaluated as an argument, so `Source` already hangs under the template's root
    // when the first form is added.
    sections(Create_Head(rdt, ist, pole, p_condit), position);
    const QString result = paths::resolve(p_xml_result);
    if (!Save(result)) {
      talk.message(u8("Ошибка записи файла ") + paths::shown(p_xml_result), u8("Ошибка!"), ui::Icon::Critical);
      return false;
    }
    return true;
  } catch (const Error& e) {
    // The half-filled document stays in memory until the next load replaces it; the result file
    // has not been touched.
    return warn(e.text());
  }
}

}  // namespace orve::exchange
