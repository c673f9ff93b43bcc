#pragma once

#include <memory>

#include <QApplication>

#include "AppSettings.h"
#include "CommandLine.h"
#include "db/WindDatabase.h"

class CSingleDocTemplate;
class Prompt;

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
    CWindDatabase m_data { m_settings };

    const CommandLineInfo& CommandLine() const { return m_commandLine; }
    CSingleDocTemplate* DocTemplate() const { return m_docTemplate.get(); }
    bool HasSessionBus() const { return m_sessionBus; }

private:
    void LoadSettings();
    void SaveSettings();

    std::unique_ptr<Prompt> m_widgetPrompt;
    std::unique_ptr<CSingleDocTemplate> m_docTemplate;
    CommandLineInfo m_commandLine;
    bool m_sessionBus = false;
    bool m_networkInitialized = false;
    bool m_settingsLoaded = false;
};
