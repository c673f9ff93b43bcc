/*
 * Redirects both the environment variable and QSettings to a temporary folder, where tests reach
 * the store file through QSettings or as raw bytes. Create it before the QSettings objects it
 * should affect, as setPath does not change existing ones.
 */
#include "TempSettings.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

TempSettings::TempSettings()
    : m_previousConfigHome(qgetenv("XDG_CONFIG_HOME"))
    , m_hadConfigHome(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
{
    qputenv("XDG_CONFIG_HOME", m_dir.path().toLocal8Bit());
    // Qt settles these paths at its first use of QSettings, so the variable alone could come too
    // late.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
}

TempSettings::~TempSettings()
{
    // The variable goes back first, because writableLocation below depends on it.
    if (m_hadConfigHome)
        qputenv("XDG_CONFIG_HOME", m_previousConfigHome);
    else
        qunsetenv("XDG_CONFIG_HOME");
    // QSettings cannot tell its paths; the default is the one its first use would have taken.
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home);
}

QString TempSettings::FilePath() const
{
    return m_dir.filePath(QStringLiteral("Brackenfold/Zephyrix.conf"));
}

std::unique_ptr<QSettings> TempSettings::Store() const
{
    return std::make_unique<QSettings>(FilePath(), QSettings::IniFormat);
}

void TempSettings::WriteFile(const QByteArray& contents) const
{
    // QFile does not create a missing folder.
    QDir().mkpath(m_dir.filePath(QStringLiteral("Brackenfold")));
    QFile file(FilePath());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(contents);
}
