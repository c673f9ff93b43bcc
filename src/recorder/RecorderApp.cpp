/*
 * Start-up wires a document, an optional bus object and a retry timer together, and the event loop
 * does the rest. Before a poll the document calls OnPollDue, which takes changed settings and
 * passes a new database path on to the bus and the document; afterwards its signals become lines
 * on stderr and signals on the bus. While the document cannot be opened, OpenDocument and the
 * single-shot timer keep trying. The database path is asked of m_data each time, because a reload
 * of the settings can change it.
 */
#include "RecorderApp.h"

#include <algorithm>
#include <cstdio>

#include <curl/curl.h>

#include <QFileInfo>
#include <QSettings>
#include <QTimer>

#include "RecorderBus.h"
#include "core/DateTime.h"
#include "core/SignalWatcher.h"
#include "core/Trace.h"
#include "db/DaoDatabase.h"
#include "db/Schema.h"
#include "poll/AlarmRaiser.h"
#include "poll/Recorder.h"
#include "poll/WindDoc.h"
#include "res/Strings.h"

CRecorderApp::CRecorderApp(int& argc, char** argv)
    : QGuiApplication(argc, argv)
{ }

CRecorderApp::~CRecorderApp()
{
    // The document ends first: its recording worker abandons its fetch and finishes or rolls back the page
    // it is writing, so that nothing uses libcurl any more.
    m_doc.reset();
    // Only a curl_global_init that succeeded is paired with a cleanup; Start can fail before or at
    // that call.
    if (m_networkInitialized)
        curl_global_cleanup();
    TraceSink::SetFile(QString());
}

int CRecorderApp::Run()
{
    // After a failed start m_doc may still be null, so nothing below may run.
    if (!Start())
        return 1;
    // The code is the one given to exit(): 0 after a signal, 1 when another recorder holds the
    // database.
    const int code = exec();
    // Nothing more is said about a document that closes.
    m_doc->disconnect(this);
    m_doc->OnCloseDocument();
    return code;
}

bool CRecorderApp::Start()
{
    m_commandLine = ParseCommandLine(arguments().mid(1));
    const QString traceFile = m_commandLine.TraceFile();
    // A trace file that does not open is reported, but recording goes on without it.
    if (!traceFile.isEmpty() && !TraceSink::SetFile(traceFile))
        Say(QStringLiteral("Cannot open the trace file '%1'").arg(traceFile));

    // Done before the document exists, since libcurl's global set-up belongs ahead of any thread
    // that uses it.
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        Say(LoadString(IDS_SOCKETS_INIT_FAILED));
        return false;
    }
    m_networkInitialized = true;

    CDaoDatabase::SetCacheKiB(CacheKiB);
    // A default QSettings finds its file by these two names, so both are set before the first
    // reload.
    setOrganizationName(QStringLiteral("Brackenfold"));
    setApplicationName(LoadString(AFX_IDS_APP_TITLE));
    ReloadSettingsIfChanged();

    const QString path = m_data.DatabasePath();
    // Only another recorder ends the start here. A window holding the database does not: the
    // recorder starts and waits for its turn.
    if (CRecordingClaim::HolderOf(path) == ClaimHolder::Recorder) {
        Say(QStringLiteral("Another Zephyrix is already recording into %1").arg(path));
        return false;
    }

    m_signals = std::make_unique<CSignalWatcher>();
    // Leaving through the event loop lets Run close the document in order.
    connect(m_signals.get(), &CSignalWatcher::signalled, this, [] { QCoreApplication::exit(0); });

    m_doc = std::make_unique<CWindDoc>(m_settings, m_data);
    m_doc->UseClaim(CRecordingClaim::Kind::Recorder);
    m_doc->ReadSettingsBeforeEachPoll([this] { OnPollDue(); });
    connect(m_doc.get(), &CWindDoc::pollEnded, this, &CRecorderApp::OnPollEnded);
    connect(m_doc.get(), &CWindDoc::sourcePolled, this, &CRecorderApp::OnSourcePolled);
    connect(m_doc.get(), &CWindDoc::recordingElsewhereChanged, this, &CRecorderApp::OnRecordingElsewhere);
    // The journal of a recorder without a desktop shows its alarms too.
    connect(&m_doc->AlarmRaiser(), &CAlarmRaiser::traced, this, &CRecorderApp::Say);

    // Without a bus it still records.
    m_bus = std::make_unique<CRecorderBus>();
    if (m_bus->Register()) {
        m_bus->SetDatabase(path);
        // With no document open there is nothing to poll, so the call becomes an attempt to open
        // it at once, ahead of the retry timer.
        connect(m_bus.get(), &CRecorderBus::pollNowCalled, this, [this] {
            if (m_docOpen)
                m_doc->StartPoll();
            else
                OpenDocument();
        });
        connect(m_doc.get(), &CWindDoc::pollStarted, m_bus.get(), &CRecorderBus::PollStarted);
    } else {
        // From here on a null m_bus means that there is no bus, which the later uses test for.
        m_bus.reset();
    }

    // Made before the first OpenDocument, which arms it on failure.
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &CRecorderApp::OpenDocument);
    OpenDocument();
    ServeWebView();
    // True even when the document did not open: the timer tries again from the event loop.
    return true;
}

void CRecorderApp::OpenDocument()
{
    // Read at every attempt, so that a database path corrected in the settings takes effect
    // without a restart.
    ReloadSettingsIfChanged();
    if (!EnsureDatabase()) {
        ArmRetry();
        return;
    }
    m_docOpen = m_doc->OnNewDocument();
    if (!m_docOpen) {
        SayProblem(m_data.LastError().isEmpty()
                ? QStringLiteral("Cannot read the database %1").arg(m_data.DatabasePath())
                : m_data.LastError());
        ArmRetry();
    }
}

void CRecorderApp::ArmRetry()
{
    // The lower bound keeps a zero or tiny PollTime from retrying in a tight loop. The timer takes
    // milliseconds: 600 seconds, if above the minimum, become 600000.
    m_retry->start(std::max(m_settings.PollTime, CWindDoc::MinPollSeconds) * 1000);
}

bool CRecorderApp::EnsureDatabase()
{
    const QString path = m_data.DatabasePath();
    if (QFileInfo::exists(path)) {
        // Existence is enough here; a file that cannot be read shows up when the document opens.
        // The remembered path keeps OnPollDue from making a new file when this one disappears
        // later.
        m_ensuredPath = path;
        return true;
    }
    QString why;
    if (CreateDatabase(path, &why)) {
        Say(QStringLiteral("Created the database %1").arg(path));
        m_ensuredPath = path;
        return true;
    }
    SayProblem(QStringLiteral("Cannot create the database %1: %2").arg(path, why));
    return false;
}

void CRecorderApp::ReloadSettingsIfChanged()
{
    QSettings store;
    const QFileInfo file(store.fileName());
    // A missing file gives a null stamp, which equals the null stamp of the last check. Defaults
    // are therefore not loaded again each time, yet the file's appearance counts as a change.
    const QDateTime stamp = file.exists() ? file.lastModified() : QDateTime();
    // m_settingsFile is empty only before the first load, which therefore takes place even when no
    // file exists.
    if (!m_settingsFile.isEmpty() && store.fileName() == m_settingsFile && stamp == m_settingsStamp)
        return;
    m_settingsFile = store.fileName();
    m_settingsStamp = stamp;
    ::LoadSettings(m_settings, store);
    // The recorder draws no graph.
    m_settings.m_series.clear();
}

void CRecorderApp::OnPollDue()
{
    // Comes first, because the path, the bus name and the web view below all follow from the
    // settings.
    ReloadSettingsIfChanged();
    // Only a database the settings name anew is created; one that went from its path is waited for.
    if (m_data.DatabasePath() != m_ensuredPath)
        EnsureDatabase();
    if (m_bus)
        m_bus->SetDatabase(m_data.DatabasePath());
    // This side's connection follows too, so that it reads what the recording side writes.
    if (m_docOpen)
        m_doc->FollowDatabaseSetting();
    ServeWebView();
}

void CRecorderApp::ServeWebView()
{
    const QString line = m_web.Apply(m_settings, m_data.DatabasePath());
    if (!line.isEmpty())
        Say(line);
}

void CRecorderApp::OnPollEnded(const PageOutcome& outcome)
{
    if (outcome.count > 0) {
        // After a success the same problem is news again, so SayProblem may repeat it.
        m_lastProblem.clear();
        Say(FirstSourcePrefix()
            + QStringLiteral("Recorded %1 %2 of %3")
                  .arg(outcome.count)
                  .arg(outcome.count == 1 ? QStringLiteral("observation") : QStringLiteral("observations"))
                  .arg(outcome.stamp.FormatC(QStringLiteral("%H:%M %d %B %Y"))));
        // The bus gets a fixed, sortable stamp, whereas the line above is worded for a person.
        if (m_bus)
            emit m_bus->PageRecorded(
                outcome.stamp.FormatC(QStringLiteral("%Y-%m-%dT%H:%M:%S")), outcome.count);
    } else {
        Say(FirstSourcePrefix() + QStringLiteral("Nothing recorded: %1").arg(outcome.reason));
    }
    // Both poll handlers pass the same set, so the names already told are shared by all sources.
    if (const QString longNames = TellLongNames(outcome, m_longNamesTold); !longNames.isEmpty())
        Say(longNames);
    if (!outcome.upgradeNotice.isEmpty())
        Say(outcome.upgradeNotice);
    // Goes through SayProblem, so that a file still damaged at the next poll is not reported
    // again, although "Nothing recorded" is.
    if (outcome.fileProblem == PageOutcome::FileProblem::Damaged)
        SayProblem(DamagedFileMessage(m_data.DatabasePath()));
    // Sent after a poll that stored nothing too, and after PageRecorded when there was one.
    if (m_bus)
        emit m_bus->PollEnded(outcome.count > 0);
}

QString CRecorderApp::FirstSourcePrefix() const
{
    // Disabled sources do not count: with two listed and both off, the lines stay without a
    // prefix.
    const bool others = std::any_of(m_settings.Sources.begin(), m_settings.Sources.end(),
        [](const SourceSettings& source) { return source.enabled; });
    return others ? m_settings.ObservationsURL + QStringLiteral(": ") : QString();
}

// Unlike the first source's page, this one is dated by its instant, converted to local time here.
// An empty page gets no line of its own; only outcome.told can speak for it.
void CRecorderApp::OnSourcePolled(const SourceOutcome& outcome)
{
    const PageOutcome& page = outcome.page;
    if (page.count > 0)
        Say(QStringLiteral("%1: Recorded %2 %3 of %4")
                .arg(outcome.source)
                .arg(page.count)
                .arg(page.count == 1 ? QStringLiteral("observation") : QStringLiteral("observations"))
                .arg(LocalOfInstant(page.instant).FormatC(QStringLiteral("%H:%M %d %B %Y"))));
    if (!outcome.told.isEmpty())
        Say(outcome.source + QStringLiteral(": ") + outcome.told);
    if (const QString longNames = TellLongNames(page, m_longNamesTold); !longNames.isEmpty())
        Say(outcome.source + QStringLiteral(": ") + longNames);
}

void CRecorderApp::OnRecordingElsewhere(ClaimHolder holder)
{
    const QString path = m_data.DatabasePath();
    switch (holder) {
    case ClaimHolder::Recorder:
        Say(QStringLiteral("Another Zephyrix is already recording into %1").arg(path));
        // Two recorders never share a file, so this one ends with a failure code; a window's claim
        // is merely waited out.
        QCoreApplication::exit(1);
        break;
    case ClaimHolder::Window:
        Say(QStringLiteral("Waiting: the Zephyrix window is recording into %1").arg(path));
        break;
    case ClaimHolder::None:
        Say(QStringLiteral("Recording into %1").arg(path));
        break;
    }
}

void CRecorderApp::Say(const QString& line)
{
    const QString text = DateTime::Now().FormatC(QStringLiteral("%Y-%m-%d %H:%M:%S ")) + line + u'\n';
    std::fputs(qUtf8Printable(text), stderr);
    std::fflush(stderr);
}

void CRecorderApp::SayProblem(const QString& line)
{
    // Compared as passed in, before the capital letter is put on, so that the stored and the new
    // text match.
    if (line == m_lastProblem)
        return;
    m_lastProblem = line;
    // The same words close a "Nothing recorded:" line, where they start in lower case.
    Say(line.left(1).toUpper() + line.mid(1));
    // The text goes in as an argument, since a path in it may contain a percent sign.
    Trace("%s\n", qUtf8Printable(line));
}
