/*
 * Passes one request to the running program over the session bus and turns the outcome into an
 * exit code. A missing bus and a missing answer both give 2, while an answer that says no gives 1.
 * The call blocks, so no event loop is run.
 */
#include "WindGraphCommand.h"

#include <cstdio>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QFileInfo>

#include "core/AutomationInterface.h"
#include "core/CommandLine.h"

namespace {
// The wait for the answer in milliseconds, 30 seconds in all; after it the call counts as
// unanswered.
constexpr int kRequestTimeoutMs = 30000;
} // namespace

int RunWindGraphCommand(const CommandLineInfo& info, int& argc, char** argv)
{
    QCoreApplication client(argc, argv);
    const QString& file = info.windGraphFile;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "zephyrix: no session bus: %s\n", qUtf8Printable(bus.lastError().message()));
        return 2;
    }
    // The running program has another working folder, so it gets the whole path.
    const QString path = QFileInfo(file).absoluteFilePath();
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(AutomationInterface::ServiceName),
        QString::fromLatin1(AutomationInterface::ObjectPath),
        QString::fromLatin1(AutomationInterface::InterfaceName), QStringLiteral("GetWindGraph"));
    // Only a program that runs already has a graph to give.
    call.setAutoStartService(false);
    call << path << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, kRequestTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        std::fprintf(
            stderr, "zephyrix: no running program answers: %s\n", qUtf8Printable(reply.errorMessage()));
        return 2;
    }
    // An answer without arguments gives an empty value here, which reads as false and so as not
    // written.
    if (reply.arguments().value(0).toBool())
        return 0;
    std::fprintf(stderr, "zephyrix: the running program did not write '%s'\n", qUtf8Printable(path));
    return 1;
}
