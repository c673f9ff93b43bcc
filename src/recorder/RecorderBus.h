#pragma once

#include <QObject>
#include <QString>

// The background recorder on the session bus: a client asks it to poll and hears about its polls. It
// answers under the name of its database, so that a window reaches the recorder of its own file, and
// under the shared name while it is the first recorder on the bus.
class CRecorderBus : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "Zephyrix.Recorder")
    Q_PROPERTY(QString Database READ Database)
public:
    explicit CRecorderBus(QObject* parent = nullptr);
    ~CRecorderBus() override;

    // Publishes the object and takes the shared name, or waits in the bus's queue for it while another
    // recorder has it; false, with a trace of why, when the bus refuses.
    bool Register();
    // Answers under the name of the database at path from now on, in place of the one before.
    void SetDatabase(const QString& path);
    // The database that the recorder records into.
    QString Database() const { return m_database; }

public slots:
    Q_SCRIPTABLE void PollNow();

signals:
    Q_SCRIPTABLE void PollStarted();
    // After a page that stored rows; stamp as 2026-12-22T14:00:00.
    Q_SCRIPTABLE void PageRecorded(const QString& stamp, int count);
    Q_SCRIPTABLE void PollEnded(bool recorded);

    // PollNow was called.
    void pollNowCalled();

private:
    bool m_registered = false;
    QString m_database;
    // The name of m_database on the bus, once the bus gave it.
    QString m_databaseName;
};
