// The transfer from the parent database on the form: the third open option ("Перенос П\В за
// день" / "за месяц"), whose working copy the opening takes over.
#include <QFileInfo>

#include "platform/core/error.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/state.h"
#include "statement/formad.h"
#include "statement/parenttransfer.h"

namespace orve::statement {

bool Formad::transferClick() {
  ui::Interaction& talk = ui::interaction();
  shell::WorkAreas::session().close(QStringLiteral("opinf"));
  transfer::Result r;
  try {
    r = transfer::run(transfer::fromState());
  } catch (const Error& e) {
    talk.message(e.message());
    fill();
    return false;
  }
  if (!r.setAside.isEmpty()) talk.wait(QStringLiteral("Временный файл сохранён как ") + QFileInfo(r.setAside).fileName(), 0, true);
  if (r.outcome != transfer::Outcome::Ready) {
    fill();
    return false;
  }
  shell::rfbds = QStringLiteral("td01");
  shell::rfbd = QStringLiteral("opinf");
  return obrvypClick();
}

}  // namespace orve::statement
