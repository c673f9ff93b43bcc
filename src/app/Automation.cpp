/*
 * Publishes the program on the session bus and writes the service file by which the bus can start
 * it. Register exports the object and then claims the name, and the destructor undoes both only if
 * both succeeded. Calls from clients go to the two callbacks given at construction, and each ends
 * with the called signal, which a listener can use to tell that clients are still active. The file
 * functions stand apart from the object and act only for an executable in the build tree.
 */
#include "Automation.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "core/Trace.h"

namespace {
// Single quotes keep spaces and other characters of the path as they are in the bus's Exec line.
QString QuoteArgument(const QString& arg)
{
    QString quoted = arg;
    // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

// Links resolved where the path exists, as the running executable's own path comes without them.
QString ResolvedPath(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so such a path is only made
    // absolute and cleaned.
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}
} // namespace

CAutomation::CAutomation(Snapshot snapshot, Activation activation, QObject* parent)
    : QObject(parent)
    , m_snapshot(std::move(snapshot))
    , m_activation(std::move(activation))
    , m_bus(QString())
{ }

CAutomation::~CAutomation()
{
    if (!m_registered)
        return;
    // The name goes before the object, the reverse of Register, so that a client that finds the
    // name also finds the object.
    m_bus.unregisterService(QString::fromLatin1(ServiceName));
    m_bus.unregisterObject(QString::fromLatin1(ObjectPath));
}

bool CAutomation::Register(const QDBusConnection& bus)
{
    m_bus = bus;
    // The object is exported before the name is taken, so a client that sees the name can call it
    // at once. Only slots marked scriptable are exported.
    if (!m_bus.registerObject(
            QString::fromLatin1(ObjectPath), this, QDBusConnection::ExportScriptableSlots)) {
        Trace("Automation is off: the object %s cannot be published: %s\n", ObjectPath,
            qUtf8Printable(m_bus.lastError().message()));
        return false;
    }
    // Another instance that holds the name keeps it; this one goes on without automation.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply
        = m_bus.interface()->registerService(QString::fromLatin1(ServiceName),
            QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        Trace("Automation is off: the name %s %s\n", ServiceName,
            reply.isValid() ? "belongs to another running instance"
                            : qUtf8Printable(QStringLiteral("is refused: ") + reply.error().message()));
        // Without the name the object is withdrawn too; m_registered stays false, so the
        // destructor leaves the bus alone.
        m_bus.unregisterObject(QString::fromLatin1(ObjectPath));
        return false;
    }
    m_registered = true;
    return true;
}

bool CAutomation::GetWindGraph(const QString& path, const QString& arg, QString& argOut)
{
    argOut = arg;
    // An empty callback counts as a graph not written.
    const bool written = m_snapshot && m_snapshot(path);
    emit called();
    return written;
}

void CAutomation::Activate()
{
    if (m_activation)
        m_activation();
    emit called();
}

QString ActivationFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/dbus-1/services/%1.service").arg(QLatin1String(CAutomation::ServiceName));
}

bool RunsFromBuildTree(const QString& executable)
{
    // The added slash keeps a sibling folder out: with the tree at /src/build, /src/build2/app
    // does not match.
    return ResolvedPath(executable).startsWith(ResolvedPath(QStringLiteral(ZEPHYRIX_BUILD_TREE)) + u'/');
}

bool WriteActivationFile(const QString& executable)
{
    if (!RunsFromBuildTree(executable))
        return true;
    const QByteArray contents = QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2 --automation\n")
                                    .arg(QLatin1String(CAutomation::ServiceName), QuoteArgument(executable))
                                    .toUtf8();
    const QString path = ActivationFilePath();
    QFile current(path);
    // An identical file is left untouched; a missing or unreadable one falls through to be
    // written.
    if (current.open(QIODevice::ReadOnly) && current.readAll() == contents)
        return true;
    current.close();

    // QDir::mkpath says only that it failed; the reason comes from the system.
    std::error_code folderError;
    std::filesystem::create_directories(QFile::encodeName(QFileInfo(path).path()).toStdString(), folderError);
    if (folderError) {
        Trace("Cannot write the activation file '%s': %s\n", qUtf8Printable(path),
            folderError.message().c_str());
        return false;
    }
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failure before
    // that leaves the earlier file whole. A short write counts as a failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit()) {
        Trace("Cannot write the activation file '%s': %s\n", qUtf8Printable(path),
            qUtf8Printable(file.errorString()));
        return false;
    }
    return true;
}
