/*
 * Redirects the home, configuration and working folders to temporary ones.
 */
#include "TempHome.h"

#include <QDir>

TempHome::TempHome()
    : m_previousWorking(QDir::currentPath())
{
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", QDir(m_home.path()).filePath(QStringLiteral(".config")).toLocal8Bit());
    QDir::setCurrent(m_working.path());
}

TempHome::~TempHome()
{
    // Leaves the temporary working folder before the members' destruction deletes it; the
    // environment member restores the variables.
    QDir::setCurrent(m_previousWorking);
}

QString TempHome::Documents() const
{
    return QDir(m_home.path()).filePath(QStringLiteral("Documents"));
}
