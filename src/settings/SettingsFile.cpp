#include "SettingsFile.h"

#include <cstdio>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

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
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath())) {
        Trace("Cannot make the folder of the settings file '%s'\n", qUtf8Printable(path));
        return false;
    }
    QTemporaryFile copy(target.absoluteFilePath() + QStringLiteral(".XXXXXX"));
    QFile current(path);
    const bool copied = copy.open()
        && (!current.exists()
            || (current.open(QIODevice::ReadOnly) && copy.write(current.readAll()) == current.size()));
    if (!copied) {
        Trace("Cannot write the settings beside '%s': %s\n", qUtf8Printable(path),
            qUtf8Printable(copy.errorString()));
        return false;
    }
    if (current.exists())
        copy.setPermissions(current.permissions());
    const QString copyPath = copy.fileName();
    copy.close();
    // QSettings writes the copy by replacing it, so that the name, not the open file, is what holds it.
    copy.setAutoRemove(false);
    QSettings::Status status = QSettings::NoError;
    {
        QSettings store(copyPath, QSettings::IniFormat);
        SaveSettings(settings, store, places);
        store.sync();
        status = store.status();
    }
    if (status != QSettings::NoError
        || std::rename(QFile::encodeName(copyPath).constData(), QFile::encodeName(path).constData()) != 0) {
        Trace("Cannot write the settings file '%s'\n", qUtf8Printable(path));
        QFile::remove(copyPath);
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
