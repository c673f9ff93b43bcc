#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <sys/types.h>

#include <QString>

#include "Recorder.h"
#include "core/DateTime.h"

class CWindDatabase;
class QObject;
struct AppSettings;

// Records pages off the user-interface thread: a thread of its own with a connection and caches of its
// own, one page at a time. Its connection never asks anything: a missing or unreadable database comes
// back as the outcome's reason. The thread starts with the first page and ends with the object, after
// the page it is writing has committed or rolled back whole.
class CRecordingThread {
public:
    using Done = std::function<void(const PageOutcome&)>;

    CRecordingThread();
    ~CRecordingThread();
    CRecordingThread(const CRecordingThread&) = delete;
    CRecordingThread& operator=(const CRecordingThread&) = delete;

    // Records the page into the database at path when its stamp is later than lastStamp, then runs done
    // with the outcome on context's thread, unless context has gone by then. context outlives this
    // object. One page at a time: the caller waits for done before it hands over the next.
    void Record(
        const QString& databasePath, QString page, const DateTime& lastStamp, QObject* context, Done done);

private:
    struct Job {
        QString databasePath;
        QString page;
        DateTime lastStamp;
        QObject* context = nullptr;
        Done done;
    };

    void Run();
    PageOutcome RecordJob(const Job& job);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Job> m_job;
    bool m_stop = false;
    std::atomic<bool> m_stopping { false };
    // Used on the thread only: the settings that name its database, and that database.
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<CWindDatabase> m_data;
    // The file that m_data has open, as the path named it then.
    std::optional<std::pair<dev_t, ino_t>> m_file;
    // m_file is damaged: nothing more is written to it.
    bool m_damaged = false;
    std::thread m_thread;
};
