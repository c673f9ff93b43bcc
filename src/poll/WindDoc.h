#pragma once

#include <atomic>
#include <memory>

#include <QString>

#include "FetchPage.h"
#include "RecordingThread.h"
#include "StationMarks.h"
#include "core/DateTime.h"
#include "core/Document.h"
#include "db/RecordingClaim.h"

struct AppSettings;
class CAlarmNotifier;
class CAlarmRaiser;
class CWindDatabase;

// What one poll's worker shares with the document. The worker writes only here, so the document can
// close, and go, while a fetch still runs; the document alone holds and drops its reference, on the
// user-interface thread, so no lock is needed.
struct CFetchJob {
    FetchRequest request;
    std::atomic<bool> abort { false };
    // Cleared by the worker once m_strPage is complete (release); read by the watch timer (acquire).
    std::atomic<bool> polling { true };
    // The page of the fetch; empty when it failed.
    QString m_strPage;
};

// The program's document: the poll cycle that fetches the observations page on a worker thread and
// records it on the recording thread, and the graph day. This thread only takes the outcome in and
// tells the views: the stations' marks, and the alarms the page raised, which it tells a person of.
class CWindDoc : public CDocument {
    Q_OBJECT
public:
    static constexpr int FirstPollMs = 500;
    // The options page's lower bound: a hand-edited PollTime of 0 must not poll the server without pause.
    static constexpr int MinPollSeconds = 30;
    static constexpr int FetchWatchMs = 250;
    // While another program records, how often the document looks for the pages it wrote.
    static constexpr int OtherWriterWatchMs = 1000;

    CWindDoc(AppSettings& settings, CWindDatabase& data);
    ~CWindDoc() override;

    bool OnNewDocument() override;
    void OnCloseDocument() override;

    // Starts a poll unless one is under way. While a background recorder holds the database, asks it to
    // poll instead (pollNowRequested).
    void StartPoll();
    void OnTimer(int timerId);
    // Loads every series for the graph's range of days ending on the graph day, then sends hint 2.
    void ReloadGraphData();

    // A fetch is under way, or its page waits for the next watch tick or is being recorded; or the
    // program that records into the database said that it polls.
    bool IsPolling() const { return IsPollingHere() || m_bRemotePolling; }
    const DateTime& LastPollTime() const { return m_timeLastPoll; }
    const DateTime& PageStamp() const { return m_timePageStamp; }
    DateTime m_graphDay;

    // The stations' alarms and health, as the recording side last worked them out.
    const StationMarks& Marks() const { return m_marks; }
    // Takes marks worked out without new data, and sends hint 4 when they differ from those held.
    void SetMarks(StationMarks marks);
    // Asks the recording side to work the marks out again from the database, for a page another program
    // recorded or a change of the settings; hint 4 follows.
    void RefreshMarks();
    // Where alarms are shown; tests give a notifier on a private bus.
    void SetAlarmNotifier(std::unique_ptr<CAlarmNotifier> notifier);
    CAlarmRaiser& AlarmRaiser() const { return *m_raiser; }

    AppSettings& Settings() const { return m_settings; }
    CWindDatabase& Data() const { return m_data; }

    // From now on each poll first takes the database's recording claim of this kind; while another
    // program holds it, the document does not poll but shows what that program writes.
    void UseClaim(CRecordingClaim::Kind kind);
    // Who records into the database instead of this document, as the latest poll found.
    ClaimHolder RecordingElsewhere() const { return m_elsewhere; }
    // The program that records into the database says that its poll started or ended.
    void SetRemotePolling(bool polling);
    // Reloads when another connection has written to the database since the last look.
    void LookForOtherWriters();

    // Limits for the fetches that later polls start.
    void SetFetchLimits(const FetchLimits& limits) { m_fetchLimits = limits; }
    // Waits up to timeoutMs for fetch workers that a closed document left behind; true when none runs.
    static bool WaitForFetchWorkers(int timeoutMs);

signals:
    // Before a poll reads the settings, so that a caller can bring them up to date.
    void pollDue();
    // The poll found that another program records into the database (or, with None, no longer does).
    void recordingElsewhereChanged(ClaimHolder holder);
    // The user asked for a poll while a background recorder holds the database.
    void pollNowRequested();
    // After hint 1.
    void pollStarted();
    // Once the poll is over, after the hints it brought: what it recorded, or why it recorded nothing.
    void pollEnded(const PageOutcome& outcome);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    static void FetchThreadProc(std::shared_ptr<CFetchJob> job);
    void KillTimers();
    bool IsPollingHere() const { return m_pFetchThread != nullptr || m_bRecording; }
    void Poll(bool byTimer);
    void ArmPollTimer();
    // False while another program holds the claim.
    bool TakeClaim();
    void SetRecordingElsewhere(ClaimHolder holder);
    void OnPageRecorded(const PageOutcome& outcome);

    AppSettings& m_settings;
    CWindDatabase& m_data;
    int m_nPollTimer = 0;
    int m_nFetchWatchTimer = 0;
    DateTime m_timePageStamp;
    DateTime m_timeLastPoll;
    std::shared_ptr<CFetchJob> m_pFetchThread;
    ProxyCredentials m_proxyCredentials;
    FetchLimits m_fetchLimits;
    bool m_bRecording = false;
    bool m_bRemotePolling = false;
    bool m_damageSaid = false;
    bool m_fileGone = false;
    std::unique_ptr<CRecordingClaim> m_claim;
    ClaimHolder m_elsewhere = ClaimHolder::None;
    QString m_claimError;
    int m_nOtherWriterTimer = 0;
    qint64 m_dataVersion = -1;
    StationMarks m_marks;
    std::unique_ptr<CAlarmRaiser> m_raiser;
    // Last, so that it ends first: the thread may still post its outcome to this document until then.
    CRecordingThread m_recordingThread;
};
