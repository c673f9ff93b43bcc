/*
 * Serves the web view until a termination signal comes. The steps are ordered to refuse early: the
 * listen address is parsed, the settings are loaded and the record is opened once on trial before
 * the server starts. The address then decides the rest: on loopback there is no key, elsewhere a
 * new one is made, the view gets its hash and the key is printed with the addresses.
 */
#include "ServeCommand.h"

#include <cstdio>

#include <QGuiApplication>
#include <QSettings>

#include "core/CommandLine.h"
#include "core/CommandStart.h"
#include "core/SignalWatcher.h"
#include "core/Trace.h"
#include "db/DaoDatabase.h"
#include "db/Schema.h"
#include "db/WindDatabase.h"
#include "settings/AppSettings.h"
#include "web/WebKeeper.h"

namespace {
constexpr char kDefaultListen[] = "127.0.0.1:8766";

void Print(const QString& line)
{
    std::fputs(qUtf8Printable(line + u'\n'), stdout);
    // Standard output into a pipe is buffered, and the process goes on running after these lines,
    // so without the flush a reader there would not see them.
    std::fflush(stdout);
}
} // namespace

int RunServeCommand(const CommandLineInfo& info, int& argc, char** argv)
{
    // The graphs and roses are drawn with fonts, which only a platform gives; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TraceSink::TakeQtMessages();
    QGuiApplication application(argc, argv);
    if (!StartCommand(info))
        return 1;

    const QString listen
        = info.serve.listen.isEmpty() ? QString::fromLatin1(kDefaultListen) : info.serve.listen;
    const std::optional<std::pair<QHostAddress, quint16>> where = ParseListenAddress(listen);
    if (!where)
        return RefuseCommand(
            QStringLiteral("option '--listen' needs an address as ADDR:PORT, not '%1'").arg(listen));

    AppSettings settings;
    {
        QSettings store;
        LoadSettings(settings, store);
    }
    const QString database = info.serve.database.isEmpty() ? StoredDatabasePath() : info.serve.database;
    {
        // A clear refusal now rather than pages that cannot be read.
        CDaoDatabase db;
        QString error;
        if (!OpenObservationsReadOnly(db, database, &error))
            return RefuseCommand(error);
    }

    WebServeOptions options;
    options.address = where->first;
    options.port = where->second;
    options.databasePath = database;
    options.view = WebViewSettingsOf(settings);
    // Stays empty on loopback; the printing below tells the two cases apart by that.
    QByteArray key;
    if (options.address.isLoopback()) {
        options.hostNames = QStringList { QStringLiteral("localhost") };
    } else {
        // Other computers see the record only with the key, made now and shown only here.
        key = MakeWebKey();
        options.keyHash = WebKeyHash(key);
        options.hostNames = WebHostNames();
    }

    CWebView view;
    QString why;
    if (!view.Start(options, &why))
        return RefuseCommand(why);
    if (key.isEmpty()) {
        Print(QStringLiteral("Serving the web view at %1")
                  .arg(WebAddress(options.address.toString(), view.Port())));
    } else {
        Print(QStringLiteral("Serving the web view to other computers with the key %1 at:")
                  .arg(QString::fromLatin1(key)));
        // A wildcard address is one to listen on, not one to open, so the host names are printed
        // in its place, one line each.
        const bool everyAddress = options.address == QHostAddress(QHostAddress::Any)
            || options.address == QHostAddress(QHostAddress::AnyIPv6)
            || options.address == QHostAddress(QHostAddress::AnyIPv4);
        const QStringList names
            = everyAddress ? options.hostNames : QStringList { options.address.toString() };
        for (const QString& name : names)
            Print(QStringLiteral("  ") + WebAddress(name, view.Port(), key));
    }

    CSignalWatcher stopSignals;
    QObject::connect(
        &stopSignals, &CSignalWatcher::signalled, &application, [] { QCoreApplication::exit(0); });
    // Returns the 0 given to exit() by the signal's handler, and only then is the view stopped.
    const int code = application.exec();
    view.Stop();
    return code;
}
