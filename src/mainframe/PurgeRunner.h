#pragma once

#include <atomic>

#include <QObject>
#include <QString>

#include "core/DateTime.h"
#include "core/ProgressPace.h"
#include "core/Worker.h"

class QProgressDialog;
class QWidget;

// Runs one purge at a time on a worker of its own with its own connection, so that the window stays
// responsive and the recorder writes between the purge's chunks. A progress dialog of one size shows
// first how many records are to go, once counted and before the first is deleted, then the rows deleted
// so far, with Cancel; the count of "%1 Records deleted!" is those actually deleted.
class CPurgeRunner : public QObject {
    Q_OBJECT
public:
    explicit CPurgeRunner(QWidget* window);
    ~CPurgeRunner() override;

    // Starts deleting the observations from before the day in the file at path; false while a purge runs.
    bool Start(const QString& path, const DateTime& before);
    bool IsRunning() const { return m_running; }
    // Asks the running purge to stop after its current chunk.
    void Cancel();

    QProgressDialog* ProgressDialog() const { return m_progress; }

signals:
    // After the count has been told: the views show what is left.
    void finished(long long deleted);

private:
    void ShowProgress(long long deleted, long long total);
    // A purge that failed says why; one that met another writer's lock offers to try again.
    void Finish(
        const QString& path, const DateTime& before, long long deleted, const QString& error, bool locked);

    QWidget* m_window;
    QProgressDialog* m_progress = nullptr;
    CProgressPace m_pace;
    bool m_running = false;
    long long m_total = -1; // the records to delete, -1 while they are counted
    // Set by Cancel and as the runner goes; the purge looks at it between chunks and while it waits for
    // another writer's lock.
    std::atomic<bool> m_stop { false };
    CWorker m_worker;
};
