#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A temporary folder that is the per-user data folder for the fixture's lifetime (XDG_DATA_HOME), so
// that a relative Database setting lands in it and no test touches the user's own files.
class TempDatabase {
public:
    TempDatabase();
    ~TempDatabase();

    QString Dir() const { return m_dir.path(); }
    // Where the program keeps a relative database name: <dir>/Brackenfold/Zephyrix/<name>.
    QString DataPath(const QString& name = QStringLiteral("Data.db")) const;
    // A path in the temporary folder itself.
    QString FilePath(const QString& name) const { return m_dir.filePath(name); }
    // A freshly created observations database at DataPath(name).
    QString Create(const QString& name = QStringLiteral("Data.db")) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previousDataHome;
    bool m_hadDataHome;
};

QByteArray ReadFileBytes(const QString& path);
void WriteFileBytes(const QString& path, const QByteArray& bytes);
