#include <QtGlobal>

namespace {
// Every test, and each program it starts, reads and writes text in UTF-8 and formats in the C locale,
// whatever the machine's locale; the tests of other locales set theirs.
const bool kLocaleSet = qputenv("LC_ALL", "C.UTF-8");
// Tests ask for polls one after another; the tests of the gap between such polls set a gap of their own.
const bool kAskedPollGapSet
    = qEnvironmentVariableIsSet("ZEPHYRIX_ASKED_POLL_GAP_MS") || qputenv("ZEPHYRIX_ASKED_POLL_GAP_MS", "0");
} // namespace
