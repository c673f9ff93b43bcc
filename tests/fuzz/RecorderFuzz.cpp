#include "FuzzTargets.h"

#include <cstdlib>

#include <QString>
#include <QTemporaryDir>

#include "FuzzInput.h"
#include "core/Trace.h"
#include "db/Schema.h"
#include "db/WindDatabase.h"
#include "poll/FetchPage.h"
#include "poll/Recorder.h"
#include "settings/AppSettings.h"

namespace {
// The database of the run, made at the first input with its caches loaded; it goes, folder and all, when
// the program ends normally.
struct FuzzDatabase {
    QTemporaryDir dir;
    AppSettings settings;
    CWindDatabase data { settings, CWindDatabase::Questions::Never };

    FuzzDatabase()
    {
        settings.Database = dir.filePath(QStringLiteral("Fuzz.db"));
        if (!dir.isValid() || !CreateDatabase(settings.Database) || !data.LoadCaches())
            std::abort();
    }
};
} // namespace

int FuzzRecorder(const std::uint8_t* data, std::size_t size)
{
    static FuzzDatabase database;
    static const bool tracing = [] {
        TraceSink::SetCapture([](const QString&) { });
        return true;
    }();
    (void)tracing;

    const QString page = DecodePage(FuzzBytes(data, size), QByteArray());
    // Every page with a stamp is newer than none, so each one reaches the database.
    const PageOutcome outcome = ProcessPage(database.data, page, std::nullopt);
    if (outcome.count < 0 || (outcome.accepted && !outcome.stamp.IsValid())
        || (outcome.count > 0 && !outcome.reason.isEmpty()))
        std::abort();
    return 0;
}
