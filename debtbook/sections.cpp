// The table of the debt-book sections (see sections.h).
#include "debtbook/sections.h"

#include "debtbook/formvars.h"
#include "shell/state.h"

namespace orve::debtbook {

namespace {

// Holds what distinguishes the debt-book sections in one table and hands it out by option number.
// section turns a row into a Section, and chooseSection copies that into the shared variables
// other code reads, among them rasdsv and purasd, which select the contracts in gatherResidents.
// sectionCaptions reads the same table, so captions and settings stay in step. The row order is
// the option order, so a row moved or inserted changes what an option means.
struct Row {
  // The section code is not the option number: option 3 has code "2", option 5 has "4", and no row
  // has "5".
  const char* rasdsv;
  // A single blank where the section has no subsections; gatherResidents trims it before
  // comparing.
  const char* purasd;
  // Used only in the captions of page 1. It is empty for options 6 and 7, whose captions carry no
  // number.
  const char* prefix;
  const char* title;  // options 1 to 5: the short title; 6 and 7: the fixed caption
  const char* zag;
  const char* zag0;
  const char* rbasa;
};

// The runs of blanks in the long titles place the line breaks of the printed heading.
const Row kRows[kSections] = {
    {"1", "1", "1.1 ", "Кредиты, полученные от коммерческих банков. ",
     "По кредитным соглашениям и договорам, заключенным от имени субъекта Российской Федерации,           от имени его "
     "муниципальных образований как заемщиков",
     "", "dolg11.frx"},
    {"1", "2", "1.2. ", "Займы, полученные от коммерческих банков. ",
     "По иным долговым обззательствам субъекта Российской Федерации, муниципальных образований",
     "(поручительства, векселя, заимстования из Государственного материального резерва,  иные долговые обязательства, "
     "принятые до введения в действие Бюджетного кодекса Российской Федерации)",
     "dolg12.frx"},
    {"2", " ", "2. ", "Объем обязательств по государственным гарантиям. ",
     "По договорам/соглашениям о предоставлении субъектом Российской Федерации,              муниципальными образованиями "
     "государственных (муниципальных) гарантий",
     "", "dolg2.frx"},
    {"3", " ", "3. ", "Ценные бумаги Doroveской области. ",
     "По государственным займам субъекта Российской Федерации, муниципальным займам муниципальных образований,   "
     "осуществленным путем выпуска государственных ценных бумаг субъекта Российской Федерации, муниципальных ценных бумаг "
     "муниципального образования",
     "", "zaim.frx"},
    {"4", " ", "4. ", "Договоры и соглашения о получении бюджетных ссуд и кредитов от бюджетов других уровней. ",
     "По договорам и соглашениям о получении субъектом Российской Федерации,    его муниципальными образованиями бюджетных "
     "ссуд и/или бюджетных кредитов   от бюджетов других уровней бюджетной системы Российской Федерации",
     "", "dolg4.frx"},
    {"6", " ", "", "Сводная информация  по долговым обязательствам",
     "Сводная информация по долговым обязательствам муниципальных образований", "", "dolg6.frx"},
    {"7", " ", "", "Долговая книга", "МУНИЦИПАЛЬНАЯ ДОЛГОВАЯ КНИГА", "", "dolg.frx"},
};

// Fields left out of the quick Excel report, by option (1.1 twice: centre and elsewhere).
const char* const kLeftOut11Centre =
    "FIL RASD PODRASD EDIZM DAT PRI SROKD VIDBUD VO BKN DVST GAR ID_2 OKOPF OKOPF2 YULOV YULOV2 PR ";
// Indexed by option - 1, with entries for options 1 to 5 only. For option 1 the centre's list
// above differs by not naming KRN, ORGP, FOO and ID_1, so the report there keeps those four.
const char* const kLeftOut[5] = {
    "FIL RASD PODRASD KRN EDIZM DAT ORGP FOO PRI SROKD VIDBUD VO BKN DVST GAR ID_1 ID_2 OKOPF OKOPF2 YULOV YULOV2 PR ",
    "FIL RASD PODRASD KRN EDIZM DAT ORGP FOO PRI SROKD VIDBUD PROCST VO BKN DVST GAR ID_1 ID_2 OKOPF OKOPF2 YULOV YULOV2 PR ",
    "FIL RASD PODRASD KRN EDIZM DAT FOO DV FORMO VIDBUD PROCST PR DGASH VO BKN ",
    "FIL RASD PODRASD KRN EDIZM DAT ORGP FOO PRI SROKD PR FORMO VIDBUD PROCST VALUTA VO BKN DVST GAR ID_1 ID_2 OKOPF OKOPF2 "
    "YULOV YULOV2 ",
    "FIL RASD PODRASD EDIZM DAT FOO PRI SROKD PR PROCST VO BKN DVST GAR ID_1 ID_2 OKOPF OKOPF2 YULOV YULOV2 ",
};

QString u(const char* s) { return QString::fromUtf8(s); }

}  // namespace

Section section(int option, bool centre) {
  // An option outside 1 to 7 gives a Section with empty strings and no field list. The check also
  // guards the index into kRows.
  if (option < 1 || option > kSections) return {};
  const Row& r = kRows[option - 1];
  Section s;
  s.rasdsv = u(r.rasdsv);
  s.purasd = u(r.purasd);
  s.zag = u(r.zag);
  s.zag0 = u(r.zag0);
  s.rbasa = u(r.rbasa);
  // Options 1 to 5 have a short title of their own. Options 6 and 7 use the long one with a full
  // stop and a blank added, so 7 gives "МУНИЦИПАЛЬНАЯ ДОЛГОВАЯ КНИГА. ".
  s.zagv2 = option <= 5 ? u(r.title) : s.zag + QStringLiteral(". ");
  // The test keeps the index inside kLeftOut. For options 6 and 7 the optional stays unset, which
  // differs from an empty list: chooseSection then leaves the shared value alone.
  if (option <= 5) s.iscl_exl = u(option == 1 && centre ? kLeftOut11Centre : kLeftOut[option - 1]);
  return s;
}

QStringList sectionCaptions() {
  QStringList out;
  for (const Row& r : kRows) out << u(r.prefix) + u(r.title);
  return out;
}

// An invalid option is not refused: it empties the codes, titles and report form, and keeps
// iscl_exl.
void chooseSection(int option, bool centre) {
  const Section s = section(option, centre);
  rasdsv = s.rasdsv;
  purasd = s.purasd;
  zagv2 = s.zagv2;
  // The budget words of an import's titles belong to that import, not to the own book.
  zagv3 = QString();
  shell::zag = s.zag;
  zag0 = s.zag0;
  shell::rbasa = s.rbasa;
  // Choosing option 6 after option 3 therefore leaves the field list of option 3 in force.
  if (s.iscl_exl) iscl_exl = *s.iscl_exl;
}

// Each caption carries its own number in the text, so reordering the list means renumbering the
// strings too.
QStringList cardCaptions() {
  return {u("1. Учет источников финансирования "), u("2. Учет выданных ссуд "), u("3. Учет начисленных и уплаченных процентов "),
          u("4. Карточка учета выданных ссуд (кредитов) ф.0504057"),
          u("5. Карточка учета гос. долга по полученным кредитам и предоставленным гарантиям ф.0504058"),
          u("6. Инвентаризационная опись задолженности по бюджетным ссудам (кредитам) ф.0504083")};
}

QStringList loanSectionCaptions() {
  return {u("1. Предоставление бюджетных ссуд, кредитов бюджетам других уровней. "),
          u("2. Предоставление бюджетных ссуд, кредитов юридическим лицам. "),
          u("3. Предоставление бюджетных ссуд, кредитов юридическим лицам (гарантии). ")};
}

}  // namespace orve::debtbook
