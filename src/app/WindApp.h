#pragma once

#include <map>
#include <memory>

#include <QApplication>
#include <QDBusConnection>
#include <QSet>
#include <QString>

#include "settings/AppSettings.h"
#include "core/CommandLine.h"
#include "db/WindDatabase.h"
#include "web/WebKeeper.h"

class CAutomation;
class CMainFrame;
class CRecorderClient;
class CWindDoc;
class CSignalWatcher;
class CSingleDocTemplate;
class Prompt;
class QTimer;

// The application object: start-up, the message loop and exit, and everything that lives as long as
// the program.
class CWindApp : public QApplication {
    Q_OBJECT
public:
    CWindApp(int& argc, char** argv);
    ~CWindApp() override;

    // Start-up, then the loop, then the close of the document and the exit step; the process exit code.
    int Run();

    bool InitInstance();
    int ExitInstance(int exitCode);

    AppSettings m_settings;
    // The observations database and its caches; closed when the application goes.
    CWindDatabase m_data { m_settings, CWindDatabase::Questions::Once };

    const CommandLineInfo& CommandLine() const { return m_commandLine; }
    CSingleDocTemplate* DocTemplate() const { return m_docTemplate.get(); }
    bool HasSessionBus() const { return m_sessionBus; }
    // The automation object is on the bus under the program's name.
    bool ServesAutomation() const { return m_automationRegistered; }

    // An automation start, which has no window to close, ends after this long without a call.
    static constexpr int AutomationIdleMs = 60000;
    // Before InitInstance; tests shorten the wait.
    void SetAutomationIdleMs(int ms) { m_automationIdleMs = ms; }

private:
    // SIGTERM, SIGINT and SIGHUP close the program as the user's close would.
    void OnTerminationSignal(int signalNumber);
    // One step of that close: a popup menu or a modal widget is dismissed, and the step comes again once
    // its nested loop has returned; with none left, the main frame is closed.
    void CloseForSignal();
    // Shows the main frame, restored and in front; an automation start has none.
    void ActivateFrame();
    // Asks the window that records into the database to come to the front; false when it does not answer.
    bool ActivateRunningWindow();
    // The message pane says who records instead of this window, and a background recorder is heard.
    void ConnectRecordingElsewhere(CWindDoc& document, CMainFrame& frame);
    // Serves the web view as the settings say while this window records, and not while another program
    // does, which serves it itself.
    void ConnectWebView(CWindDoc& document, CMainFrame& frame);
    // The document and its window; a failure says why on standard error.
    bool OpenDocument();
    void LoadSettings();
    // Writes the settings file whole: at exit, and whenever a person confirms a change (StoreSettingsNow).
    void SaveSettings();
    // Publishes the automation object; every client reaches the one document.
    void RegisterAutomation();

    std::unique_ptr<Prompt> m_widgetPrompt;
    std::unique_ptr<CSignalWatcher> m_signals;
    std::unique_ptr<CSingleDocTemplate> m_docTemplate;
    std::unique_ptr<CAutomation> m_automation;
    QTimer* m_automationIdle = nullptr;
    int m_automationIdleMs = AutomationIdleMs;
    bool m_automationRegistered = false;
    CommandLineInfo m_commandLine;
    // The application's own connection to the session bus, ended with it.
    QDBusConnection m_bus { QString() };
    bool m_sessionBus = false;
    bool m_networkInitialized = false;
    bool m_settingsLoaded = false;
    // The main window has been shown: from then on the windows' places are written with the settings.
    bool m_windowShown = false;
    bool m_inMainLoop = false;
    bool m_closeRequested = false;
    bool m_handedOver = false;
    std::unique_ptr<CRecorderClient> m_recorder;
    // What the message pane tells of the latest polls; empty once it no longer holds.
    QString m_pollMessage;
    QString m_fileGone;
    // The station names too long to record that the pane has told of.
    QSet<QString> m_longNamesTold;
    // The tooltip's line of each source beyond the first that has gone stale, by name.
    std::map<QString, QString> m_staleSources;
    // The web view, served while this window records.
    CWebViewKeeper m_web;
    static constexpr int kActivateTimeoutMs = 5000;
};
