// The sections of the debt book (page 1 of the credits form), one row per option of the
// option group "Разделы долговой книги", and the captions of the sections of pages 3 and 4.
// Choosing an option sets the section codes and what the views, printing and Excel output of
// the section read; the page's controls follow in the form (formkred.cpp).
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace orve::debtbook {

struct Section {
  QString rasdsv, purasd;   // section and subsection codes
  QString zagv2;            // short title (first part of a view's title)
  QString zag, zag0;        // long title of printed forms and, for 1.2, its second line
  QString rbasa;            // report form
  std::optional<QString> iscl_exl;  // fields left out of the quick Excel report; none: kept
};

inline constexpr int kSections = 7;
// Option 1..7; `centre` is the regional budget's central workstation.
Section section(int option, bool centre);
// Captions of options 1 to 7 as page 1 sets them.
QStringList sectionCaptions();
// Sets `rasdsv`, `purasd`, `zagv2`, `zag`, `zag0`, `rbasa` and `iscl_exl` for the option.
void chooseSection(int option, bool centre);

// Captions of the card kinds of page 3 (six) and of the sections of page 4 (three).
QStringList cardCaptions();
QStringList loanSectionCaptions();

}  // namespace orve::debtbook
