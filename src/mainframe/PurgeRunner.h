#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include <QObject>
#include <QString>

#include "core/DateTime.h"

class QProgressDialog;
class QTimer;
class QWidget;

// Runs one purge at a time on a thread of its own with its own connection, so that the window stays
// responsive and the recorder writes between the purge's chunks. A progress dialog shows the rows
// deleted so far with Cancel; the count of "%1 Records deleted!" is those actually deleted.
class CPurgeRunner : public QObject {
    Q_OBJECT
public:
    explicit CPurgeRunner(QWidget* window);
    ~CPurgeRunner() override;

    // Starts deleting the observations from before the day in the file at path; false while a purge runs.
    bool Start(const QString& path, const DateTime& before);
    bool IsRunning() const { return m_thread.joinable(); }
    // Asks the running purge to stop after its current chunk.
    void Cancel();
    // Blocks until the purge has ended and its outcome is told; nothing when none runs.
    void Wait();

    QProgressDialog* ProgressDialog() const { return m_progress; }

signals:
    // After the count has been told: the views show what is left.
    void finished(long long deleted);

private:
    void ShowProgress();
    void Finish();

    QWidget* m_window;
    QProgressDialog* m_progress = nullptr;
    QTimer* m_timer;
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_done { false };
    std::atomic<long long> m_deleted { 0 };
    std::atomic<long long> m_total { -1 };
    QString m_error; // written by the thread before m_done
};
