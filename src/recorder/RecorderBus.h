#pragma once

#include <QObject>
#include <QString>

// The background recorder on the session bus: a client asks it to poll and hears about its polls.
class CRecorderBus : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "Zephyrix.Recorder")
public:
    explicit CRecorderBus(QObject* parent = nullptr);
    ~CRecorderBus() override;

    // Publishes the object and takes the name; false, with a trace of why, when the bus refuses.
    bool Register();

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
};
