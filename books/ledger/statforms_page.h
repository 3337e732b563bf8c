// The buttons of page 1 that produce the notice 0504805 ("Схема" `Command13`, "Ф.0504805"
// `Command12` and its right click after Ctrl+Q), the turnover statement 0504036 ("Ф.0504036"
// `Command15`) and the revenues by administrators ("Доходы по администраторам" `Command14`).
// Each press is a plain function over the shared variables, so a test runs it without
// clicking; the browse runs modal inside it and what stays is the work table of the
// workstation folder with the state the print button reads.
#pragma once

#include <optional>

#include "books/ledger/izv805.h"
#include "books/ledger/ob0504036.h"
#include "books/ledger/redohad.h"
#include "platform/mem/varstore.h"

class QVBoxLayout;

namespace orve::books {

struct Frame;

// What the notice leaves for its Excel form.
inline Var<QString> unamwe{"unamwe"}, kod999{"kod999"}, zagp{"zagp"};

void mountStatutoryForms(Frame& f, QVBoxLayout* l1);

// "Схема": the scheme list over `q25`; the rows go back to the scheme file however it is left.
void schemeClick();
// "Ф.0504805": the checks, `q47` and browse "karved".
std::optional<f805::Notice> noticeClick();
// The right click on "Ф.0504805": the recipient accounts into the postings when the last key
// was Ctrl+Q and the session is the administrator's; otherwise nothing. True when it ran.
bool noticeRightClick();
// "Ф.0504036": `q48`, `q47`, `q33` and browse "v_503036".
f036::Statement turnoverClick();
// "Доходы по администраторам": `q25` and browse "zhurna". `f` gives the level boxes (for
// `iskld`), `Text7`, `Check7`, `Text9` and `Check8`; null takes the shared variables as they stand.
redohad::List revenuesClick(const Frame* f);

}  // namespace orve::books
