#pragma once

#include <memory>

#include <QGuiApplication>
#include <QDateTime>
#include <QSet>
#include <QString>

#include "core/CommandLine.h"
#include "db/RecordingClaim.h"
#include "db/WindDatabase.h"
#include "settings/AppSettings.h"
#include "web/WebKeeper.h"

class CRecorderBus;
class CSignalWatcher;
class CWindDoc;
class QTimer;
struct PageOutcome;
struct SourceOutcome;

// zephyrix --record: the poll cycle of the window, with its settings, database and rules, without a
// window or a display. It tells a person on standard error what each poll did, takes the settings again
// when their file changes, and never writes them. It serves the web view when the settings turn it on, whose
// graphs are drawn with fonts: hence a GUI application, on the offscreen platform.
class CRecorderApp : public QGuiApplication {
    Q_OBJECT
public:
    // The page cache of the recorder's connections, smaller than the window's: a recorder runs for years
    // in the background, and the smaller cache records a page as fast (see the poll benchmark).
    static constexpr int CacheKiB = 2048;

    CRecorderApp(int& argc, char** argv);
    ~CRecorderApp() override;

    // Start-up, the loop, then the close; the process exit code.
    int Run();

private:
    bool Start();
    // Before every poll: the settings again if their file changed, and a database where none is.
    void OnPollDue();
    void OnPollEnded(const PageOutcome& outcome);
    void OnSourcePolled(const SourceOutcome& outcome);
    // What starts a line of the first source's: nothing while it is the only one, else its address.
    QString FirstSourcePrefix() const;
    void OnRecordingElsewhere(ClaimHolder holder);
    void ReloadSettingsIfChanged();
    // The web view as the settings say, told when that changes.
    void ServeWebView();
    // Creates a missing database; false while it cannot be had.
    bool EnsureDatabase();
    // Opens the document on the database; tried again at every period until it works.
    void OpenDocument();
    void ArmRetry();

    // One line for a person, after the local time; a problem is said again only when it changes.
    void Say(const QString& line);
    void SayProblem(const QString& line);

    CommandLineInfo m_commandLine;
    AppSettings m_settings;
    CWindDatabase m_data { m_settings, CWindDatabase::Questions::Never };
    std::unique_ptr<CWindDoc> m_doc;
    std::unique_ptr<CRecorderBus> m_bus;
    std::unique_ptr<CSignalWatcher> m_signals;
    QTimer* m_retry = nullptr;
    bool m_docOpen = false;
    bool m_networkInitialized = false;
    QString m_settingsFile;
    QDateTime m_settingsStamp;
    QString m_lastProblem;
    CWebViewKeeper m_web;
    // The station names too long to record that stderr has told of.
    QSet<QString> m_longNamesTold;
    // The database path that EnsureDatabase last found or made.
    QString m_ensuredPath;
};
