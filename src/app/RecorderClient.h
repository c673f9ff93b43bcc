#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusServiceWatcher;

// The window's side of the background recorder on the session bus: it asks the recorder that records
// into the window's database to poll, and passes on what that recorder says of its polls. Other
// recorders, on other databases, are neither asked nor heard.
class CRecorderClient : public QObject {
    Q_OBJECT
public:
    explicit CRecorderClient(QObject* parent = nullptr);
    ~CRecorderClient() override;

    // Listens on bus to the recorder of the database at path, in place of the one before; false when bus
    // is not connected.
    bool Listen(QDBusConnection bus, const QString& databasePath);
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
    // Connects the recorder's signals to the slots, or disconnects them; true when the bus did all.
    bool Hear(bool hear);

    QDBusConnection m_bus { QString() };
    // The recorder's name on the bus.
    QString m_service;
    QDBusServiceWatcher* m_watcher = nullptr;
};
