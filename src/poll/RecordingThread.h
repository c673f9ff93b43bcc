#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <sys/types.h>

#include <QString>

#include "Recorder.h"
#include "StationWatch.h"
#include "core/DateTime.h"

class CWindDatabase;
class QObject;
struct AppSettings;

// Records pages off the user-interface thread: a thread of its own with a connection and caches of its
// own, one page at a time. Its connection never asks anything: a missing or unreadable database comes
// back as the outcome's reason. With each page it watches the stations (health and alarms), and it
// examines them on request when another program records. The thread starts with the first job and ends
// with the object, after the page it is writing has committed or rolled back whole.
class CRecordingThread {
public:
    using Done = std::function<void(const PageOutcome&)>;
    using Examined = std::function<void(const StationMarks&)>;

    CRecordingThread();
    ~CRecordingThread();
    CRecordingThread(const CRecordingThread&) = delete;
    CRecordingThread& operator=(const CRecordingThread&) = delete;

    // Records the page into the database at path when its stamp is later than lastStamp, then runs done
    // with the outcome on context's thread, unless context has gone by then. context outlives this
    // object. One page at a time: the caller waits for done before it hands over the next.
    void Record(
        const QString& databasePath, QString page, const DateTime& lastStamp, QObject* context, Done done);
    // Works out the stations' marks from what the database at path holds, then runs done with them on
    // context's thread, as Record does; an unreadable database gives none.
    void Examine(const QString& databasePath, QObject* context, Examined done);
    // What the jobs handed over from now on watch for.
    void SetWatchSettings(const WatchSettings& settings);

private:
    struct Job {
        QString databasePath;
        QString page;
        DateTime lastStamp;
        QObject* context = nullptr;
        Done done;
        Examined examined; // set for an examination
        WatchSettings watch;
    };

    void Run();
    void Hand(Job job);
    // The thread's database for the job's path, opened or kept; false, with outcome saying why, when there
    // is none to use.
    bool OpenFor(const Job& job, PageOutcome& outcome);
    PageOutcome RecordJob(const Job& job);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    WatchSettings m_watchSettings;
    bool m_stop = false;
    std::atomic<bool> m_stopping { false };
    // Used on the thread only: the settings that name its database, and that database.
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<CWindDatabase> m_data;
    // The file that m_data has open, as the path named it then.
    std::optional<std::pair<dev_t, ino_t>> m_file;
    // m_file is damaged: nothing more is written to it.
    bool m_damaged = false;
    // Used on the thread only, for m_data: its watch, and the database's version when it last looked.
    CStationWatch m_watch;
    qint64 m_dataVersion = -1;
    std::thread m_thread;
};
