#pragma once

#include <functional>

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

// The program's executable run as a person would, with or without a display: without one, none of the
// variables that name one is set. Killed when it goes, if it still runs.
class Program {
public:
    Program(const QString& executable, bool display);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    void Set(const QString& name, const QString& value);
    // Runs in the child before the program starts, for limits or another user; only calls that are safe
    // after a fork.
    void SetChildSetup(std::function<void()> setup) { m_childSetup = std::move(setup); }
    bool Start(const QStringList& arguments);
    void Signal(int number) const;
    // The exit code once the program has ended by itself within the bound; -1 otherwise.
    int Finish(int timeoutMs = 20000);
    bool Running() const { return m_process.state() == QProcess::Running; }
    qint64 Pid() const { return m_process.processId(); }
    QString Out() { return QString::fromUtf8(m_process.readAllStandardOutput()); }
    QString Err() { return QString::fromUtf8(m_process.readAllStandardError()); }
    // Waits, reading standard error, until it holds text; false when the bound runs out first. What was
    // read stays in ErrSoFar().
    bool WaitForErr(const QString& text, int timeoutMs = 20000);
    const QString& ErrSoFar() const { return m_err; }
    // Waits until the program owns name on bus; false when it ends or the bound runs out first.
    bool WaitForBusName(const QDBusConnection& bus, const QString& name, int timeoutMs = 20000) const;

private:
    QString m_executable;
    QProcess m_process;
    QString m_err;
    std::function<void()> m_childSetup;
};

// How a run of the program ended: its exit code (-1: ended by a signal, or not within the bound) and what
// it wrote.
struct ProgramRun {
    int code;
    QString out;
    QString err;
};

// The executable run to its end as a script runs it: no display, standard input a pipe; childSetup as
// Program::SetChildSetup.
ProgramRun RunScripted(
    const QString& executable, const QStringList& arguments, std::function<void()> childSetup = {});
