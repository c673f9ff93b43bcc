#include "WindApp.h"

#include <cstdio>

#include <curl/curl.h>

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QStringList>
#include <QDialog>
#include <QFileInfo>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include "Automation.h"
#include "RecorderClient.h"
#include "core/Document.h"
#include "core/FrameWnd.h"
#include "core/Prompt.h"
#include "core/SignalWatcher.h"
#include "core/SingleDocTemplate.h"
#include "core/Trace.h"
#include "core/WidgetPrompt.h"
#include "db/Schema.h"
#include "graph/GraphSnapshot.h"
#include "graph/GraphView.h"
#include "list/WindListView.h"
#include "mainframe/MainFrame.h"
#include "mainframe/MessagePane.h"
#include "poll/Recorder.h"
#include "poll/WindDoc.h"
#include "res/Strings.h"
#include "settings/SettingsFile.h"

namespace {
const QString kBusName = QStringLiteral("zephyrix");

// The session bus that the environment names now. Qt and libdbus keep the first session bus a process
// meets for the rest of its life, even once that bus has gone; with a connection of its own, an
// application object that follows another in the same process (a test program that gives each test a
// bus of its own) reaches the bus of its time.
QDBusConnection OpenSessionBus()
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty())
        return QDBusConnection::sessionBus();
    return QDBusConnection::connectToBus(address, kBusName);
}

// Why the start ends, as one line on standard error for whoever started the program from a shell or
// a service file; the message box alone would leave nothing there.
void SayStartFailure(const QString& reason)
{
    const QString line = reason.simplified();
    std::fprintf(stderr, "zephyrix: %s\n", qUtf8Printable(line));
}
} // namespace

CWindApp::CWindApp(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // A prompt installed before the application (a test's) stays in charge.
    if (!Prompt::IsInstalled()) {
        m_widgetPrompt = std::make_unique<WidgetPrompt>();
        Prompt::Install(m_widgetPrompt.get());
    }
    // From the start, so that a signal during start-up waits in the pipe rather than killing the process.
    m_signals = std::make_unique<CSignalWatcher>();
    connect(m_signals.get(), &CSignalWatcher::signalled, this, &CWindApp::OnTerminationSignal);
}

CWindApp::~CWindApp()
{
    SetSettingsStore({});
    m_automation.reset();
    m_docTemplate.reset();
    // The closed document's recording worker has ended, and with it every use of libcurl.
    if (m_networkInitialized)
        curl_global_cleanup();
    if (m_widgetPrompt)
        Prompt::Install(nullptr);
    TraceSink::SetFile(QString());
    // Its names on the bus go with it.
    QDBusConnection::disconnectFromBus(kBusName);
}

int CWindApp::Run()
{
    int code = 1;
    if (InitInstance()) {
        if (m_handedOver)
            return ExitInstance(0);
        m_inMainLoop = true;
        code = exec();
        m_inMainLoop = false;
    } else if (m_closeRequested) {
        // A start that a signal cut short, by dismissing its question, ends as a close.
        code = 0;
    }
    if (m_docTemplate)
        m_docTemplate->CloseAllDocuments();
    return ExitInstance(code);
}

bool CWindApp::InitInstance()
{
    // The switches are read first: the bus step already depends on whether an automation client
    // started the program.
    m_commandLine = ParseCommandLine(arguments().mid(1));
    const QString traceFile = m_commandLine.TraceFile();
    if (!traceFile.isEmpty() && !TraceSink::SetFile(traceFile))
        std::fprintf(stderr, "zephyrix: cannot open the trace file '%s'\n", qUtf8Printable(traceFile));
    Trace("Running on the %s platform\n", qUtf8Printable(platformName()));

    // 1. Automation: the session bus.
    m_bus = OpenSessionBus();
    m_sessionBus = m_bus.isConnected();
    if (!m_sessionBus) {
        Trace("No session bus, automation is off: %s\n", qUtf8Printable(m_bus.lastError().message()));
        if (m_commandLine.RunAutomated()) {
            SayStartFailure(QStringLiteral("%1: no session bus (%2)")
                                .arg(LoadString(IDP_OLE_INIT_FAILED), m_bus.lastError().message()));
            Prompt::Current().Message(LoadString(IDP_OLE_INIT_FAILED), PromptButtons::Ok);
            return false;
        }
    }

    // 2. The network layer.
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        SayStartFailure(
            QStringLiteral("%1 libcurl could not be started").arg(LoadString(IDS_SOCKETS_INIT_FAILED)));
        Prompt::Current().Message(LoadString(IDS_SOCKETS_INIT_FAILED), PromptButtons::Ok);
        return false;
    }
    m_networkInitialized = true;

    // 5. The settings store's place.
    setOrganizationName(QStringLiteral("Brackenfold"));
    setApplicationName(LoadString(AFX_IDS_APP_TITLE));
    setApplicationVersion(QStringLiteral("1.0"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/zephyrix.png")));
    // Wayland matches the window to its menu entry by this name.
    setDesktopFileName(QStringLiteral("org.brackenfold.Zephyrix"));

    // 6.
    LoadSettings();

    // 8. The single document template.
    m_docTemplate = std::make_unique<CSingleDocTemplate>(
        IDR_MAINFRAME,
        [this] {
            auto document = std::make_unique<CWindDoc>(m_settings, m_data);
            document->UseClaim(CRecordingClaim::Kind::Window);
            return document;
        },
        [this](CDocument& document) {
            auto& windDoc = static_cast<CWindDoc&>(document);
            return std::make_unique<CMainFrame>(
                document, m_settings, m_data,
                [&windDoc](QWidget* parent) { return new CWindListView(windDoc, parent); },
                [&windDoc](QWidget* parent) { return new CWindGraphView(windDoc, parent); },
                [this] { m_docTemplate->OpenDocumentFile(); });
        });

    // 9.
    if (!m_commandLine.error.isEmpty()) {
        std::fputs(qUtf8Printable(CommandLineRefusal(m_commandLine)), stderr);
        return false;
    }

    // 10. An automation start serves its client and shows nothing. With no document it has no graph to
    // give, and with no window to close it ends once clients stop calling.
    if (m_commandLine.RunAutomated()) {
        RegisterAutomation();
        m_automationIdle = new QTimer(this);
        m_automationIdle->setSingleShot(true);
        m_automationIdle->setInterval(m_automationIdleMs);
        connect(m_automationIdle, &QTimer::timeout, this, [] { QCoreApplication::exit(0); });
        if (m_automation)
            connect(m_automation.get(), &CAutomation::called, m_automationIdle, qOverload<>(&QTimer::start));
        m_automationIdle->start();
        return true;
    }

    // 11. A normal start: the automation object, its activation file, then the document and its window,
    // shown whatever the launcher asked.
    RegisterAutomation();
    WriteActivationFile(applicationFilePath());
    // A window that already records into this database is brought to the front instead of a second one.
    if (CRecordingClaim::HolderOf(m_data.DatabasePath()) == ClaimHolder::Window && ActivateRunningWindow()) {
        m_handedOver = true;
        return true;
    }
    if (!OpenDocument())
        return false;
    CFrameWnd* frame = m_docTemplate->Frame();
    ConnectRecordingElsewhere(
        static_cast<CWindDoc&>(*m_docTemplate->Document()), static_cast<CMainFrame&>(*frame));
    ConnectWebView(static_cast<CWindDoc&>(*m_docTemplate->Document()), static_cast<CMainFrame&>(*frame));
    frame->show();
    m_windowShown = true;
    frame->repaint();
    return true;
}

bool CWindApp::OpenDocument()
{
    if (m_docTemplate->OpenDocumentFile())
        return true;
    // The database layer has shown its own message by now. With no reason and no file, the file went
    // again before the open and the user declined to make it: nothing to report.
    const QString path = m_data.DatabasePath();
    if (!m_data.LastError().isEmpty())
        SayStartFailure(m_data.LastError());
    else if (QFileInfo::exists(path))
        SayStartFailure(QStringLiteral("cannot read the database %1").arg(path));
    return false;
}

bool CWindApp::ActivateRunningWindow()
{
    // The name is this program's own when the window that records answers to no bus.
    if (!m_sessionBus || m_automationRegistered)
        return false;
    const QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(CAutomation::ServiceName),
        QString::fromLatin1(CAutomation::ObjectPath), QString::fromLatin1(CAutomation::InterfaceName),
        QStringLiteral("Activate"));
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, kActivateTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        Trace("The window that records does not answer: %s\n", qUtf8Printable(reply.errorMessage()));
        return false;
    }
    Trace("Handed over to the window that records into '%s'\n", qUtf8Printable(m_data.DatabasePath()));
    return true;
}

void CWindApp::ConnectWebView(CWindDoc& document, CMainFrame& frame)
{
    const auto serve = [this, &document, &frame] {
        AppSettings settings = m_settings;
        settings.Web.enabled = settings.Web.enabled && document.RecordingElsewhere() == ClaimHolder::None;
        const QString line = m_web.Apply(settings, m_data.DatabasePath());
        if (line.isEmpty())
            return;
        Trace("%s\n", qUtf8Printable(line));
        if (!m_web.View().IsServing() && settings.Web.enabled)
            frame.SetIdleMessage(line);
    };
    connect(&document, &CWindDoc::recordingElsewhereChanged, &frame, serve);
    connect(&frame, &CMainFrame::settingsApplied, this, serve);
    serve();
}

void CWindApp::ConnectRecordingElsewhere(CWindDoc& document, CMainFrame& frame)
{
    // The most pressing first: what the latest poll found wrong with its fetch or its page, a gone database
    // file until a page is recorded again, otherwise who records instead.
    const auto showMessage = [this, &document, &frame] {
        if (!m_pollMessage.isEmpty()) {
            frame.SetIdleMessage(m_pollMessage);
            return;
        }
        if (!m_fileGone.isEmpty()) {
            frame.SetIdleMessage(m_fileGone);
            return;
        }
        switch (document.RecordingElsewhere()) {
        case ClaimHolder::Recorder:
            frame.SetIdleMessage(QStringLiteral("Recording in the background"));
            break;
        case ClaimHolder::Window:
            frame.SetIdleMessage(QStringLiteral("Recording in another Zephyrix window"));
            break;
        case ClaimHolder::None:
            frame.SetIdleMessage(QString());
            break;
        }
    };
    // While another program records, this window neither fetches nor writes: what it last met is past.
    connect(&document, &CWindDoc::recordingElsewhereChanged, &frame, [this, showMessage] {
        m_pollMessage.clear();
        m_fileGone.clear();
        showMessage();
    });
    connect(
        &document, &CWindDoc::pollEnded, &frame, [this, &document, showMessage](const PageOutcome& outcome) {
            m_pollMessage = PollMessage(outcome, document.PageStamp());
            if (m_pollMessage.isEmpty())
                m_pollMessage = TellLongNames(outcome, m_longNamesTold);
            // Told once, whatever else the poll says.
            if (!outcome.upgradeNotice.isEmpty())
                m_pollMessage = m_pollMessage.isEmpty()
                    ? outcome.upgradeNotice
                    : m_pollMessage + QStringLiteral(". ") + outcome.upgradeNotice;
            if (outcome.unfetchedUrl.isEmpty()) {
                if (outcome.fileProblem == PageOutcome::FileProblem::Gone)
                    m_fileGone = outcome.reason;
                else if (outcome.fileProblem == PageOutcome::FileProblem::Unavailable && m_fileGone.isEmpty())
                    m_fileGone = Sentence(outcome.reason);
                else if (outcome.accepted)
                    m_fileGone.clear();
            }
            showMessage();
        });
    // A source beyond the first tells what changed once; its staleness stays in the tooltip.
    connect(&document, &CWindDoc::sourcePolled, &frame,
        [this, &frame, showMessage](const SourceOutcome& outcome) {
            if (!outcome.told.isEmpty()) {
                m_pollMessage = outcome.source + QStringLiteral(": ") + outcome.told;
                showMessage();
            }
            const QString stale = StaleSourceLine(outcome);
            if (stale.isEmpty())
                m_staleSources.erase(outcome.source);
            else
                m_staleSources[outcome.source] = stale;
            QStringList lines;
            for (const auto& [name, line] : m_staleSources)
                lines << line;
            frame.SetMessageDetails(lines.join(u'\n'));
        });
    // Until the poll asked for starts, which its pollEnded then tells of.
    connect(&document, &CWindDoc::pollDeferred, &frame, [this, showMessage](const DateTime& at) {
        m_pollMessage = DeferredPollMessage(at);
        showMessage();
    });
    // A database newly named in the options that cannot be had is said at once, not at the next poll.
    connect(&document, &CWindDoc::databaseFollowed, &frame, [this, showMessage](const QString& problem) {
        m_fileGone = Sentence(problem);
        showMessage();
    });
    if (!m_sessionBus)
        return;
    m_recorder = std::make_unique<CRecorderClient>();
    m_recorder->Listen(m_bus, m_data.DatabasePath());
    // Only the recorder of this window's file is asked and heard, the file named anew included.
    connect(&document, &CWindDoc::databaseFollowed, m_recorder.get(),
        [this] { m_recorder->Listen(m_bus, m_data.DatabasePath()); });
    connect(&document, &CWindDoc::pollNowRequested, m_recorder.get(), &CRecorderClient::PollNow);
    connect(m_recorder.get(), &CRecorderClient::pollStarted, &document,
        [&document] { document.SetRemotePolling(true); });
    connect(m_recorder.get(), &CRecorderClient::pageRecorded, &document, &CWindDoc::LookForOtherWriters);
    for (auto ended : { &CRecorderClient::pollEnded, &CRecorderClient::recorderGone })
        connect(m_recorder.get(), ended, &document, [&document] { document.SetRemotePolling(false); });
}

int CWindApp::ExitInstance(int exitCode)
{
    // A start that handed over to the running window leaves the settings to it.
    if (m_handedOver)
        return exitCode;
    SaveSettings();
    return exitCode;
}

void CWindApp::RegisterAutomation()
{
    if (!m_sessionBus)
        return;
    m_automation = std::make_unique<CAutomation>(
        [this](const QString& path) {
            const CDocument* document = m_docTemplate->Document();
            return document && GetWindGraph(*document, path);
        },
        [this] { ActivateFrame(); });
    m_automationRegistered = m_automation->Register(m_bus);
    if (!m_automationRegistered)
        m_automation.reset();
}

void CWindApp::OnTerminationSignal(int signalNumber)
{
    Trace("Signal %d: closing\n", signalNumber);
    m_closeRequested = true;
    CloseForSignal();
}

void CWindApp::CloseForSignal()
{
    const auto again = [this] { QTimer::singleShot(0, this, &CWindApp::CloseForSignal); };
    // A menu first: it may belong to a dialog that goes next.
    if (QWidget* popup = activePopupWidget()) {
        popup->close();
        again();
        return;
    }
    if (QWidget* modal = activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        again();
        return;
    }
    // The code after a dismissed dialog runs as after a Cancel before the frame goes; until the start-up
    // has reached the main loop there is no frame to close yet.
    if (!m_inMainLoop || QThread::currentThread()->loopLevel() > 1) {
        again();
        return;
    }
    // The frame's own close, as the user's; an automation start has no frame and just ends.
    CFrameWnd* frame = m_docTemplate ? m_docTemplate->Frame() : nullptr;
    if (!frame || frame->CloseUnattended())
        QCoreApplication::exit(0);
}

void CWindApp::ActivateFrame()
{
    CFrameWnd* frame = m_docTemplate ? m_docTemplate->Frame() : nullptr;
    if (!frame)
        return;
    frame->show();
    frame->setWindowState((frame->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    frame->raise();
    frame->activateWindow();
}

void CWindApp::LoadSettings()
{
    QSettings store;
    ::LoadSettings(m_settings, store);
    m_settingsLoaded = true;
    // From now on a confirmed change reaches the file at once, so that a background recorder takes it at
    // its next poll and a crash does not lose it.
    SetSettingsStore([this] { SaveSettings(); });
}

void CWindApp::SaveSettings()
{
    // A start that failed before reading the settings must not overwrite them with the empty record. An
    // automation start has no window that could change them, and writing back what it read could undo
    // what a normal instance stored meanwhile.
    if (!m_settingsLoaded || m_commandLine.RunAutomated())
        return;
    // A window never shown has no places to give: what its frame and compass hold before that are
    // defaults and the sizes of panes never laid out.
    WriteSettingsFile(
        m_settings, QSettings().fileName(), m_windowShown ? WindowPlaces::Write : WindowPlaces::Keep);
}
