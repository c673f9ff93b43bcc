/*
 * Keeps the web view in step with the settings: options are built from them and compared with
 * those being served, and the view is then left alone, given new view settings, restarted or
 * stopped. Apply is where m_serving changes; it holds a value only after a successful Start and is
 * emptied whenever Apply stops the view.
 */
#include "WebKeeper.h"

#include <utility>

#include "poll/StationWatch.h"
#include "settings/AppSettings.h"

namespace {
// Whether two sets of options listen alike: the same address, port, key, names and record.
bool ListensAlike(const WebServeOptions& a, const WebServeOptions& b)
{
    // The view settings are left out, as Apply can pass those on without listening again.
    // hostNames is gathered anew at each Apply when other computers are let in, so a changed
    // network address counts as a difference.
    return a.address == b.address && a.port == b.port && a.keyHash == b.keyHash && a.hostNames == b.hostNames
        && a.databasePath == b.databasePath;
}
} // namespace

WebViewSettings WebViewSettingsOf(const AppSettings& settings)
{
    // The marks are the recording side's: the same watched rules and health limits.
    WatchSettings watch = WatchSettingsOf(settings);
    WebViewSettings view;
    view.speedUnit = SpeedUnitNamed(settings.SpeedUnitName).value_or(SpeedUnit::Knots);
    view.temperatureUnit
        = TemperatureUnitNamed(settings.TemperatureUnitName).value_or(TemperatureUnit::Celsius);
    view.limits = watch.limits;
    view.alarmRules = std::move(watch.rules);
    return view;
}

WebServeOptions WebServeOptionsOf(const AppSettings& settings, const QString& databasePath)
{
    WebServeOptions options;
    options.port = quint16(settings.Web.port);
    options.databasePath = databasePath;
    options.view = WebViewSettingsOf(settings);
    if (settings.Web.otherComputers) {
        options.address = QHostAddress(QHostAddress::Any);
        options.keyHash = settings.Web.keyHash.toLatin1();
        options.hostNames = WebHostNames();
    } else {
        options.hostNames = QStringList { QStringLiteral("localhost") };
    }
    return options;
}

QString CWebViewKeeper::Apply(const AppSettings& settings, const QString& databasePath)
{
    if (!settings.Web.enabled) {
        m_failure.clear();
        if (!m_serving)
            return QString();
        m_view.Stop();
        m_serving.reset();
        return QStringLiteral("Stopped serving the web view");
    }
    const WebServeOptions options = WebServeOptionsOf(settings, databasePath);
    if (m_serving && ListensAlike(*m_serving, options)) {
        if (!(m_serving->view == options.view)) {
            m_view.SetViewSettings(options.view);
            m_serving->view = options.view;
        }
        return QString();
    }
    QString why;
    if (settings.Web.otherComputers && options.keyHash.isEmpty()) {
        why = QStringLiteral("other computers are let in, but no key is set: make one on the Web page");
    } else if (m_view.Start(options, &why)) {
        m_serving = options;
        m_failure.clear();
        // Any is no address to open in a browser, so the loopback address is shown in its place.
        const QHostAddress shown
            = settings.Web.otherComputers ? QHostAddress(QHostAddress::LocalHost) : options.address;
        return QStringLiteral("Serving the web view at %1").arg(WebAddress(shown.toString(), m_view.Port()));
    }
    // Ends an earlier serving too, so that the old address or key does not live on after a change
    // that failed.
    m_view.Stop();
    m_serving.reset();
    const QString line = QStringLiteral("Cannot serve the web view: %1").arg(why);
    // Success and switching off both clear m_failure, so the same failure is told again after
    // either.
    if (line == m_failure)
        return QString();
    m_failure = line;
    return line;
}
