/*
 * Points XDG_DATA_HOME at a temporary folder, builds database paths below it and restores the
 * variable at the end; two free functions read and write whole files.
 */
#include "TempDatabase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "db/Schema.h"

TempDatabase::TempDatabase()
    : m_previousDataHome(qgetenv("XDG_DATA_HOME"))
    , m_hadDataHome(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
{
    qputenv("XDG_DATA_HOME", m_dir.path().toLocal8Bit());
}

TempDatabase::~TempDatabase()
{
    if (m_hadDataHome)
        qputenv("XDG_DATA_HOME", m_previousDataHome);
    else
        qunsetenv("XDG_DATA_HOME");
}

QString TempDatabase::DataPath(const QString& name) const
{
    return m_dir.filePath(QStringLiteral("Brackenfold/Zephyrix/") + name);
}

QString TempDatabase::Create(const QString& name) const
{
    const QString path = DataPath(name);
    // A failure is recorded, yet the path is still returned.
    EXPECT_TRUE(CreateDatabase(path)) << path.toStdString();
    return path;
}

QByteArray ReadFileBytes(const QString& path)
{
    QFile file(path);
    // An unopenable file and an empty one both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    // QFile creates the file but not its missing folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}
