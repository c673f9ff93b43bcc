#include <QtGlobal>

namespace {
// Tests ask for polls one after another; the tests of the gap between such polls set a gap of their own.
const bool kAskedPollGapSet
    = qEnvironmentVariableIsSet("ZEPHYRIX_ASKED_POLL_GAP_MS") || qputenv("ZEPHYRIX_ASKED_POLL_GAP_MS", "0");
} // namespace
