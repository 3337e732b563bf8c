/*
 * Keeps one process-wide handler for errors that have no caller to reach.
 */
#include "platform/core/error.h"

#include <QtGlobal>
#include <atomic>

namespace orve {

namespace {
std::atomic<LostErrorHandler> g_handler{nullptr};
}

void setLostErrorHandler(LostErrorHandler handler) { g_handler = handler; }

void reportLostError(const Error& error) {
  // Loaded once, so the pointer tested is the pointer called even if another thread replaces it.
  if (LostErrorHandler h = g_handler.load()) {
    h(error);
    return;
  }
  qCritical("%s", qUtf8Printable(error.text()));
}

}  // namespace orve
