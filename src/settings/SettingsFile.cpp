#include "SettingsFile.h"

#include <utility>

#include <QSettings>

#include "AppSettings.h"
#include "core/Trace.h"

namespace {
std::function<void()>& InstalledStore()
{
    static std::function<void()> store;
    return store;
}
} // namespace

bool WriteSettingsFile(const AppSettings& settings, const QString& path, WindowPlaces places)
{
    QSettings store(path, QSettings::IniFormat);
    // The file is written whole to a temporary beside it and renamed into place, never in place: a
    // folder where that cannot be done fails rather than risk a half-written file.
    store.setAtomicSyncRequired(true);
    SaveSettings(settings, store, places);
    store.sync();
    if (store.status() != QSettings::NoError) {
        Trace("Cannot write the settings file '%s'\n", qUtf8Printable(path));
        return false;
    }
    return true;
}

void StoreSettingsNow()
{
    if (const std::function<void()>& store = InstalledStore())
        store();
}

void SetSettingsStore(std::function<void()> store)
{
    InstalledStore() = std::move(store);
}
