#pragma once

#include <memory>

#include <QSettings>
#include <QTemporaryDir>

// A private settings store: XDG_CONFIG_HOME and the QSettings user path point into a temporary folder
// for the fixture's lifetime, so that no test reads or writes the user's own files.
class TempSettings {
public:
    TempSettings();
    ~TempSettings();

    QString ConfigHome() const { return m_dir.path(); }
    // Where the program's store lives: <config home>/Brackenfold/Zephyrix.conf.
    QString FilePath() const;
    std::unique_ptr<QSettings> Store() const;
    // Writes raw text into the store file, for cases the store itself would never write.
    void WriteFile(const QByteArray& contents) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previousConfigHome;
    bool m_hadConfigHome;
};
