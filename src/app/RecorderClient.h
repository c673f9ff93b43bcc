#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusServiceWatcher;

// The window's side of the background recorder on the session bus: it asks the recorder to poll and
// passes on what the recorder says of its polls.
class CRecorderClient : public QObject {
    Q_OBJECT
public:
    explicit CRecorderClient(QObject* parent = nullptr);
    ~CRecorderClient() override;

    // Listens to the recorder on bus; false when bus is not connected.
    bool Listen(QDBusConnection bus);
    // Asks for a poll without waiting for the answer.
    void PollNow();

signals:
    void pollStarted();
    void pageRecorded();
    void pollEnded();
    // The recorder left the bus, in the middle of a poll or not.
    void recorderGone();

private slots:
    void OnPollStarted();
    void OnPageRecorded(const QString& stamp, int count);
    void OnPollEnded(bool recorded);

private:
    QDBusConnection m_bus { QString() };
    QDBusServiceWatcher* m_watcher = nullptr;
};
