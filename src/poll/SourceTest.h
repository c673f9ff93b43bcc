#pragma once

#include <atomic>
#include <vector>

#include <QString>

#include "feeds/FeedRow.h"
#include "settings/AppSettings.h"

// What a source would record from one fetch, as its Test button and --test-source show it: the rows that
// pass its filter, or why nothing would be recorded, in one line for a person.
struct SourceTestResult {
    std::vector<FeedRow> rows;
    QString error;
};

// Fetches the source's address once on the calling thread, within the time its polls take, and reads the
// answer as its polls would: a table page by its stamp, in the source's zone, and its first table; a
// per-row file by its header. Set by another thread, abort ends the fetch at once.
SourceTestResult TestSource(const SourceSettings& source, const std::atomic<bool>* abort = nullptr);
