// The calls of the database choice into other layers (see hooks.h).
#include "workstation/hooks.h"

namespace orve::workstation {

Hooks& hooks() {
  static Hooks h;
  return h;
}

}  // namespace orve::workstation
