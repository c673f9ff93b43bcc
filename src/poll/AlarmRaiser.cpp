/*
 * Sorts each page's alarms and station changes into those notified at once and those held for the
 * end of the quiet hours, tracing both kinds straight away. Raise first lets OnQuietCheck empty
 * the held lists if the quiet hours are over, so older news goes out before new. Held entries also
 * arm a single-shot timer that leads to the same OnQuietCheck. The settings are read afresh on
 * each call, so changed quiet hours or units count from the next one.
 */
#include "AlarmRaiser.h"

#include <QTimer>

#include "analysis/AlarmTexts.h"
#include "analysis/Units.h"
#include "core/DateTime.h"
#include "core/Trace.h"
#include "notify/AlarmNotifier.h"
#include "settings/AppSettings.h"

namespace {
// How long after the quiet hours' end the summary goes, at the latest, should the timer fire early.
constexpr int kQuietCheckSlackMs = 1000;

// Fractions of a second are dropped, which can only lengthen the wait ArmQuietEnd works out.
QTime LocalTimeNow()
{
    const DateTimeFields now = DateTime::Now().Fields();
    return QTime(now.hour, now.minute, now.second);
}
} // namespace

CAlarmRaiser::CAlarmRaiser(
    const AppSettings& settings, std::unique_ptr<CAlarmNotifier> notifier, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_notifier(std::move(notifier))
    , m_quietEnd(new QTimer(this))
{
    m_quietEnd->setSingleShot(true);
    connect(m_quietEnd, &QTimer::timeout, this, &CAlarmRaiser::OnQuietCheck);
}

// Defined here because the header only forward-declares CAlarmNotifier, and unique_ptr needs the
// complete type to delete it.
CAlarmRaiser::~CAlarmRaiser() = default;

bool CAlarmRaiser::IsQuiet() const
{
    const std::optional<QuietHours> quiet = ParseQuietHours(m_settings.QuietFrom, m_settings.QuietTo);
    return quiet && quiet->Contains(LocalTimeNow());
}

void CAlarmRaiser::Raise(const std::vector<AlarmRaised>& alarms, const std::vector<QuietChange>& changes)
{
    // Read once, so that the changes and the alarms of one page are treated alike even if the
    // quiet hours end during the call.
    const bool quiet = IsQuiet();
    // Every page sums up what the quiet hours held once they are over, alarms or none: they may have been
    // changed meanwhile, and the timer's clock stops while the computer sleeps.
    if (!quiet)
        OnQuietCheck();
    RaiseChanges(changes, quiet);
    if (alarms.empty())
        return;
    const SpeedUnit unit = SpeedUnitNamed(m_settings.SpeedUnitName).value_or(SpeedUnit::Knots);
    const std::vector<StationAlarm> stations = AlarmsByStation(alarms);
    for (const StationAlarm& station : stations) {
        TraceLine(AlarmTraceLine(station, unit));
        if (quiet)
            m_held.push_back(station.alarm);
    }
    if (quiet) {
        ArmQuietEnd();
    } else if (stations.size() > size_t(NotifiedApart)) {
        m_notifier->Notify(ManyAlarmsSummary(stations), ManyAlarmsBody(stations, NotifiedApart, unit));
    } else {
        for (const StationAlarm& station : stations)
            m_notifier->Notify(AlarmSummary(station), AlarmBody(station, unit));
    }
}

void CAlarmRaiser::RaiseChanges(const std::vector<QuietChange>& changes, bool quiet)
{
    if (changes.empty())
        return;
    for (const QuietChange& change : changes)
        TraceLine(StationQuietTraceLine(change));
    if (quiet) {
        m_heldChanges.insert(m_heldChanges.end(), changes.begin(), changes.end());
        ArmQuietEnd();
    } else if (changes.size() > size_t(NotifiedApart)) {
        m_notifier->Notify(ManyQuietSummary(changes), ManyQuietBody(changes, NotifiedApart));
    } else {
        for (const QuietChange& change : changes)
            m_notifier->Notify(StationQuietSummary(change), StationQuietBody(change));
    }
}

void CAlarmRaiser::TraceLine(const QString& line)
{
    QString text = line;
    if (!text.endsWith(u'\n'))
        text += u'\n';
    // The text goes in as an argument, so a percent sign in it is not taken for a format.
    Trace("%s", qUtf8Printable(text));
    text.chop(1);
    emit traced(text);
}

void CAlarmRaiser::ArmQuietEnd()
{
    const std::optional<QuietHours> quiet = ParseQuietHours(m_settings.QuietFrom, m_settings.QuietTo);
    // Nothing is lost without a timer: with no valid quiet hours IsQuiet is false, and the next
    // Raise sums up what is held.
    if (!quiet)
        return;
    const int untilEnd = LocalTimeNow().msecsTo(quiet->to);
    // An end earlier in the day means tomorrow's: at 23:00 with an end of 07:00, msecsTo gives
    // -57600000, a day more makes 28800000, and the slack brings it to 28801000 ms.
    m_quietEnd->start((untilEnd > 0 ? untilEnd : untilEnd + 24 * 3600 * 1000) + kQuietCheckSlackMs);
}

void CAlarmRaiser::OnQuietCheck()
{
    if (m_held.empty() && m_heldChanges.empty())
        return;
    // Reached when the timer fires early or the quiet hours were moved: the lists stay and the
    // timer is set anew.
    if (IsQuiet()) {
        ArmQuietEnd();
        return;
    }
    if (!m_heldChanges.empty()) {
        const QString text = QuietChangesText(m_heldChanges);
        TraceLine(text);
        const QString summary = QStringLiteral("Stations while quiet");
        // The cut relies on the text opening with this summary and two more characters, 22 in all,
        // so the wording here and in QuietChangesText must change together.
        m_notifier->Notify(summary, text.mid(summary.size() + 2));
        m_heldChanges.clear();
    }
    if (m_held.empty())
        return;
    const SpeedUnit unit = SpeedUnitNamed(m_settings.SpeedUnitName).value_or(SpeedUnit::Knots);
    const QString text = QuietAlarmsText(m_held, unit);
    TraceLine(text);
    const QString summary = QStringLiteral("Wind alarms while quiet");
    // The notification's summary names what it is; its body lists the alarms.
    QString body = text;
    if (body.startsWith(summary + QStringLiteral(": ")))
        body.remove(0, summary.size() + 2);
    m_notifier->Notify(summary, body);
    // Cleared once notified, so that the next page or timer does not sum up the same alarms again.
    m_held.clear();
}
