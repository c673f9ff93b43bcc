#pragma once

#include <functional>

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include "core/AutomationInterface.h"

// The program's automation object on the session bus. Every client reaches the same object, and with it
// the one document of the running program.
class CAutomation : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "Zephyrix.Zephyrix")
public:
    static constexpr const char* ServiceName = AutomationInterface::ServiceName;
    static constexpr const char* ObjectPath = AutomationInterface::ObjectPath;
    static constexpr const char* InterfaceName = AutomationInterface::InterfaceName;

    // Writes the graph of the current document to path; false when it was not written.
    using Snapshot = std::function<bool(const QString& path)>;
    // Brings the program's window to the front.
    using Activation = std::function<void()>;

    CAutomation(Snapshot snapshot, Activation activation, QObject* parent = nullptr);
    ~CAutomation() override;

    // Publishes the object and takes the name. False, with a trace of why, when the name belongs to
    // another program or the bus refuses; the object is then withdrawn.
    bool Register(const QDBusConnection& bus);

public slots:
    // The second argument is neither read nor changed; it comes back as it was.
    Q_SCRIPTABLE bool GetWindGraph(const QString& path, const QString& arg, QString& argOut);
    // Raises the main window, so that another start can hand over to this one.
    Q_SCRIPTABLE void Activate();

signals:
    // After each call, answered or not.
    void called();

private:
    Snapshot m_snapshot;
    Activation m_activation;
    QDBusConnection m_bus;
    bool m_registered = false;
};

// Whether executable lies in the build tree this program was built in, rather than in an installed copy.
bool RunsFromBuildTree(const QString& executable);
// The session bus's activation file for the name, naming executable with the automation switch, in the
// per-user data folder; rewritten only when it differs. False, with a trace, when it cannot be written.
// An installed executable writes none, and succeeds: its own installed file serves the bus, and a
// per-user one would shadow it and outlive an uninstall.
bool WriteActivationFile(const QString& executable);
// Where that file lives.
QString ActivationFilePath();
