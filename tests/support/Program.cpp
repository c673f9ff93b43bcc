/*
 * Runs an executable as a child process with a controlled environment and default signal handling,
 * and watches it through its output, its exit code or a name on the bus. Environment changes and
 * child setup have to be made before Start, since they take effect when the child is created. The
 * waits are bounded, so a hanging program fails a test instead of blocking it.
 */
#include "Program.h"

#include <csignal>

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QThread>

Program::Program(const QString& executable, bool display)
    : m_executable(executable)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // All three go first, so that a display inherited from the desktop cannot leak into the child.
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        env.remove(QString::fromLatin1(name));
    if (display)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_process.setProcessEnvironment(env);
    // A shell that started the tests in the background leaves SIGINT ignored, and the program keeps
    // an ignored signal ignored.
    m_process.setChildProcessModifier([this] {
        // Runs in the child between fork and exec. The setup is looked up at that moment, so one
        // given after construction still applies.
        for (const int number : { SIGTERM, SIGINT, SIGHUP })
            std::signal(number, SIG_DFL);
        if (m_childSetup)
            m_childSetup();
    });
}

Program::~Program()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void Program::Set(const QString& name, const QString& value)
{
    // processEnvironment returns a copy, so the changed copy has to be put back.
    QProcessEnvironment env = m_process.processEnvironment();
    env.insert(name, value);
    m_process.setProcessEnvironment(env);
}

bool Program::Start(const QStringList& arguments)
{
    m_process.start(m_executable, arguments);
    return m_process.waitForStarted(5000);
}

void Program::Signal(int number) const
{
    ::kill(pid_t(m_process.processId()), number);
}

int Program::Finish(int timeoutMs)
{
    if (!m_process.waitForFinished(timeoutMs) || m_process.exitStatus() != QProcess::NormalExit)
        return -1;
    return m_process.exitCode();
}

bool Program::WaitForErr(const QString& text, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Output is gathered in m_err across calls, so a text that arrives in two pieces is still
        // found, and one seen earlier matches at once.
        m_err += QString::fromUtf8(m_process.readAllStandardError());
        if (m_err.contains(text))
            return true;
        if (deadline.hasExpired() || m_process.state() != QProcess::Running)
            return false;
        // waitForReadyRead reports the current read channel, which is standard output by default,
        // so the wait is cut into slices of at most 100 ms after which standard error is read
        // again. With 40 ms left it waits 40, and never less than 1.
        m_process.waitForReadyRead(int(std::max<qint64>(1, std::min<qint64>(100, deadline.remainingTime()))));
    }
}

bool Program::WaitForBusName(const QDBusConnection& bus, const QString& name, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && Running()) {
        if (bus.interface()->isServiceRegistered(name))
            return true;
        QThread::msleep(20);
    }
    return false;
}

ProgramRun RunScripted(
    const QString& executable, const QStringList& arguments, std::function<void()> childSetup)
{
    Program program(executable, false);
    program.SetChildSetup(std::move(childSetup));
    // A failed start marks the test as failed but does not stop it; Finish then gives -1.
    EXPECT_TRUE(program.Start(arguments));
    const int code = program.Finish();
    // Both streams are read only after the wait, when the output of an ended program is complete.
    return { code, program.Out(), program.Err() };
}
