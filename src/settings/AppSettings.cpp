/*
 * Moves the program's settings between AppSettings and a QSettings store that a person may have
 * edited by hand. Plain values go through VisitSettingsKeys, which hands each key and its field to
 * the LoadKey or SaveKey that fits their types. The graph's series, the alarm rules and the
 * sources have layouts of their own and a pair of functions each. Loading does not fail: an
 * unusable value gives way to a fallback, or leaves its source disabled, often with a trace.
 * Saving also removes keys that would otherwise come back at the next load.
 */
#include "AppSettings.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <utility>

#include <cmath>

#include <QSettings>
#include <QStringList>
#include <QUrl>

#include "core/Instant.h"
#include "core/Trace.h"

namespace {
// Goes by the value's text, so spaces around a number do no harm. A missing key reads as empty
// text, which is no number, so missing and malformed both give nothing: " 12 " is 12, "12px" is
// nothing.
std::optional<int> ReadStoredInt(const QSettings& store, const QString& key)
{
    bool ok = false;
    const int value = store.value(key).toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

int ReadInt(const QSettings& store, const QString& key, int fallback)
{
    return ReadStoredInt(store, key).value_or(fallback);
}

// One missing or malformed number is enough for false, so a rectangle with three good sides does
// not count as stored.
bool HoldsEvery(const QSettings& store, std::initializer_list<const char*> keys)
{
    return std::all_of(keys.begin(), keys.end(),
        [&](const char* key) { return ReadStoredInt(store, QLatin1String(key)).has_value(); });
}

QString ReadText(const QSettings& store, const QString& key, const QString& fallback)
{
    const QVariant value = store.value(key);
    // Only a key without a value falls back; one that is present but empty gives its empty text.
    if (!value.isValid())
        return fallback;
    // An unquoted comma in a hand-edited file makes the store read a list.
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

QString RuleKey(qsizetype number)
{
    return QStringLiteral("Rule%1").arg(number);
}

// The number of a key written as RuleKey writes it, else 0.
qsizetype RuleNumber(const QString& key)
{
    if (!key.startsWith(u"Rule"))
        return 0;
    bool ok = false;
    const qsizetype number = key.mid(4).toLongLong(&ok);
    // Comparing with the key written anew refuses other spellings of a number, such as "Rule01" or
    // "Rule+1", so that no two keys share one number.
    return ok && number > 0 && key == RuleKey(number) ? number : 0;
}

// The array's keys, as QSettings' arrays name them within [Sources].
const QString SourceName = QStringLiteral("Name");
const QString SourceFormat = QStringLiteral("Format");
const QString SourceAddress = QStringLiteral("Address");
const QString SourcePoll = QStringLiteral("PollSeconds");
const QString SourceZone = QStringLiteral("Zone");
const QString SourceFilter = QStringLiteral("Filter");
const QString SourceStations = QStringLiteral("Stations");
const QString SourceNear = QStringLiteral("Near");
const QString SourceEnabled = QStringLiteral("Enabled");

struct FilterKindName {
    FeedFilter::Kind kind;
    const char* name;
};
// Used in both directions, so that what FilterKindText writes is what FilterKindNamed reads.
constexpr FilterKindName kFilterKinds[] = {
    { FeedFilter::Kind::All, "all" },
    { FeedFilter::Kind::Names, "names" },
    { FeedFilter::Kind::Near, "near" },
};

QString FilterKindText(FeedFilter::Kind kind)
{
    for (const FilterKindName& k : kFilterKinds) {
        if (k.kind == kind)
            return QString::fromLatin1(k.name);
    }
    return QString();
}

// Accepts any case, as a person may type the name; nothing when it is not in the table.
std::optional<FeedFilter::Kind> FilterKindNamed(const QString& name)
{
    for (const FilterKindName& k : kFilterKinds) {
        if (name.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
            return k.kind;
    }
    return std::nullopt;
}

QString NumberText(double value)
{
    // The fewest digits that read back as the same double, so a coordinate typed as 51.5 is saved
    // as 51.5 and does not drift from one save to the next.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The numbered entries of the array in the order of their number, whatever numbers are missing or
// whatever its size says: a hand-edited file may leave either wrong.
std::vector<QString> SourceEntries(QSettings& store)
{
    // Lists the groups below the store's current one, so the caller must have entered the sources'
    // group.
    std::vector<std::pair<int, QString>> numbered;
    for (const QString& group : store.childGroups()) {
        bool ok = false;
        const int number = group.toInt(&ok);
        // Only the plain spelling counts: "2" is an entry, "02" and "0" are not.
        if (ok && number > 0 && group == QString::number(number))
            numbered.emplace_back(number, group);
    }
    // Sorted by number and not by text, which would put 10 before 2.
    std::sort(numbered.begin(), numbered.end());
    std::vector<QString> entries;
    for (const auto& [number, group] : numbered)
        entries.push_back(group);
    return entries;
}

// Latitude, longitude and distance from "51.5, -0.1, 20"; none unless all three are numbers.
std::optional<FeedFilter> ReadNear(const QString& text)
{
    // Takes the text as ReadText joins it, whether the file held one quoted text or a plain list.
    // Ranges are not checked here; that is left to IsNearFilterUsable.
    const QStringList parts = text.split(u',');
    if (parts.size() != 3)
        return std::nullopt;
    double values[3] = {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    }
    FeedFilter filter;
    filter.kind = FeedFilter::Kind::Near;
    filter.latitude = values[0];
    filter.longitude = values[1];
    filter.kilometres = values[2];
    return filter;
}

// One source from the current array entry. What it cannot use is traced; a source whose format, address
// or filter cannot be used is kept as it reads but not enabled, so that it records nothing unforeseen.
SourceSettings ReadSource(const QSettings& store, int position)
{
    SourceSettings source;
    source.name = ReadText(store, SourceName, QString()).trimmed();
    if (source.name.isEmpty()) {
        source.name = QStringLiteral("Source %1").arg(position);
        Trace("Source %d has no name; it is called '%s'\n", position, qUtf8Printable(source.name));
    }
    // Kept as a variable because the traces below need the bytes to stay in place.
    const QByteArray name = source.name.toUtf8();
    // Traces the reason and clears enabled, but leaves the other fields as read, so that the
    // source can still be shown and corrected.
    const auto disable = [&](const char* why, const QString& value) {
        Trace("The source '%s' %s '%s'; it is kept but not enabled\n", name.constData(), why,
            qUtf8Printable(value));
        source.enabled = false;
    };

    // Read before the other keys, since every later check may only turn the source off. Read last,
    // Enabled=1 would switch a source with an unusable address on again.
    const QString enabled = ReadText(store, SourceEnabled, QStringLiteral("1")).trimmed();
    if (enabled == u"1" || enabled.compare(u"true", Qt::CaseInsensitive) == 0)
        source.enabled = true;
    else if (enabled == u"0" || enabled.compare(u"false", Qt::CaseInsensitive) == 0)
        source.enabled = false;
    else
        disable("has Enabled", enabled);

    const QString format = ReadText(store, SourceFormat, QString()).trimmed();
    if (const std::optional<FeedFormat> named = FeedFormatNamed(format.toLower()))
        source.format = *named;
    else {
        // The unknown name is kept beside the default format, so that SaveSources writes back what
        // the file said.
        source.storedFormat = format;
        disable("has a format this program does not read:", format);
    }

    source.address = ReadText(store, SourceAddress, QString()).trimmed();
    if (!IsSourceAddress(source.address))
        disable("has an address that is not http or https:", source.address);

    // A missing interval takes the default silently and text that is no number takes it with a
    // trace. A number below the minimum, zero and negative ones included, is raised to the
    // minimum.
    const QString poll = ReadText(store, SourcePoll, QString()).trimmed();
    if (!poll.isEmpty()) {
        bool ok = false;
        const int seconds = poll.toInt(&ok);
        if (!ok) {
            Trace("The source '%s' has PollSeconds '%s', not a number; it is polled every %d s\n",
                name.constData(), qUtf8Printable(poll), source.pollSeconds);
        } else if (seconds < MinSourcePollSeconds) {
            Trace("The source '%s' has PollSeconds %d; it is polled every %d s\n", name.constData(), seconds,
                MinSourcePollSeconds);
            source.pollSeconds = MinSourcePollSeconds;
        } else {
            source.pollSeconds = seconds;
        }
    }

    // Only a table has a zone of its own. With an unknown format source.format still holds its
    // default, so storedFormat has to be empty as well before it can be believed.
    if (source.format == FeedFormat::Table && source.storedFormat.isEmpty()) {
        source.zone = ReadText(store, SourceZone, QString()).trimmed();
        if (!source.zone.isEmpty() && !TimeZoneRules::Named(source.zone).IsValid()) {
            Trace("The source '%s' has the time zone '%s', which this system does not know; its stamps are "
                  "read in this computer's zone\n",
                name.constData(), qUtf8Printable(source.zone));
            // An empty zone means this computer's own.
            source.zone.clear();
        }
    }

    // A source without the key keeps all stations.
    const QString kind = ReadText(store, SourceFilter, FilterKindText(FeedFilter::Kind::All)).trimmed();
    const std::optional<FeedFilter::Kind> filterKind = FilterKindNamed(kind);
    if (!filterKind)
        disable("has a filter that is not all, names or near:", kind);
    else if (*filterKind == FeedFilter::Kind::Names) {
        source.filter.kind = FeedFilter::Kind::Names;
        // Read as a list, not through ReadText, because here the commas separate the stations.
        // Blank entries are dropped, so a stray comma names no station.
        for (const QString& station : store.value(SourceStations).toStringList()) {
            if (!station.trimmed().isEmpty())
                source.filter.names << station.trimmed();
        }
        if (source.filter.names.isEmpty())
            disable("keeps the stations that Stations names, which names none:",
                ReadText(store, SourceStations, QString()));
    } else if (*filterKind == FeedFilter::Kind::Near) {
        const QString near = ReadText(store, SourceNear, QString());
        const std::optional<FeedFilter> read = ReadNear(near);
        // Text that cannot be read still leaves a Near filter, with a distance of 0.
        // IsNearFilterUsable refuses that distance, so the source does not turn into one that
        // keeps all stations, not even after being saved and loaded again.
        source.filter = read.value_or(FeedFilter { FeedFilter::Kind::Near, {}, 0, 0, 0 });
        if (!read || !IsNearFilterUsable(*read))
            disable("keeps the stations near a point, but Near is not a latitude, longitude and km:", near);
        else if (!GivesPositions(source.format))
            disable("keeps the stations near a point, which its format does not give:",
                FeedFormatName(source.format));
    }
    return source;
}

// Names are how a person and the traces tell the sources apart: a repeated one gets its position's number.
void MakeNamesUnique(std::vector<SourceSettings>& sources)
{
    QStringList taken;
    for (SourceSettings& source : sources) {
        if (taken.contains(source.name)) {
            // taken holds one name per source before this one, so its size plus one is this
            // source's position: a second "Harbour" in third place becomes "Harbour (3)". The
            // first one keeps its name.
            const QString renamed = QStringLiteral("%1 (%2)").arg(source.name).arg(taken.size() + 1);
            Trace("A second source is named '%s'; it is called '%s'\n", qUtf8Printable(source.name),
                qUtf8Printable(renamed));
            source.name = renamed;
        }
        taken << source.name;
    }
}

void LoadSources(std::vector<SourceSettings>& sources, QSettings& store)
{
    sources.clear();
    store.beginGroup(QLatin1String(SourcesGroup));
    for (const QString& entry : SourceEntries(store)) {
        store.beginGroup(entry);
        // The position counts the sources read so far, not the number in the file: entries 2 and 5
        // become sources 1 and 2.
        sources.push_back(ReadSource(store, int(sources.size()) + 1));
        store.endGroup();
    }
    store.endGroup();
    // Runs after all are read, so that names made up for nameless sources are compared too.
    MakeNamesUnique(sources);
}

void SaveSources(const std::vector<SourceSettings>& sources, QSettings& store)
{
    // Written whole, so that a deleted source's keys never come back.
    store.remove(QLatin1String(SourcesGroup));
    // The group is already removed, so an empty list leaves nothing of it in the store.
    if (sources.empty())
        return;
    store.beginWriteArray(QLatin1String(SourcesGroup), int(sources.size()));
    for (size_t i = 0; i < sources.size(); ++i) {
        const SourceSettings& source = sources[i];
        // QSettings counts the index from 0 here but numbers the stored groups from 1, which is
        // why SourceEntries ignores 0.
        store.setArrayIndex(int(i));
        store.setValue(SourceName, source.name);
        // An unknown format goes back as it was written and is not replaced by the default's name.
        store.setValue(SourceFormat,
            source.storedFormat.isEmpty() ? FeedFormatName(source.format) : source.storedFormat);
        store.setValue(SourceAddress, source.address);
        store.setValue(SourcePoll, source.pollSeconds);
        if (source.format == FeedFormat::Table && !source.zone.isEmpty())
            store.setValue(SourceZone, source.zone);
        store.setValue(SourceFilter, FilterKindText(source.filter.kind));
        if (source.filter.kind == FeedFilter::Kind::Names)
            store.setValue(SourceStations, source.filter.names);
        if (source.filter.kind == FeedFilter::Kind::Near) {
            // Three separate texts, which the file shows as a list with commas; ReadNear gets them
            // joined again at the next load.
            store.setValue(SourceNear,
                QStringList { NumberText(source.filter.latitude), NumberText(source.filter.longitude),
                    NumberText(source.filter.kilometres) });
        }
        store.setValue(SourceEnabled, source.enabled ? 1 : 0);
    }
    store.endArray();
}

QString KeyPath(const char* group, const QString& name)
{
    return QLatin1String(group) + u'/' + name;
}

// Text that is no number gives the fallback, the same as a missing key.
void LoadKey(const QSettings& store, const SettingsKey<int>& key, int& field)
{
    const QString path = KeyPath(key.group, key.name);
    const std::optional<int> value = ReadStoredInt(store, path);
    field = value.value_or(key.fallback);
    // A missing port takes the fallback silently. A stored one that is no number or lies outside
    // the range, such as 0 or 70000, is replaced too, but traced, as somebody had set it.
    if (key.rule == KeyRule::WebPort && store.contains(path) && !(value && *value >= 1 && *value <= 65535)) {
        Trace("The web view's port '%s' is not one from 1 to 65535; it listens on %d\n",
            qUtf8Printable(ReadText(store, path, QString())), key.fallback);
        field = key.fallback;
    }
}

void LoadKey(const QSettings& store, const SettingsKey<int>& key, ListColumn& column)
{
    const std::optional<int> width = ReadStoredInt(store, KeyPath(key.group, key.name));
    column.Width = width.value_or(key.fallback);
    // Remembered for SaveKey, which must tell a width that was stored from one that is only the
    // fallback.
    column.HasStoredWidth = width.has_value();
}

void LoadKey(const QSettings& store, const SettingsKey<bool>& key, bool& field)
{
    // Any number but 0 is true, and a text that is no number leaves the fallback.
    field = ReadInt(store, KeyPath(key.group, key.name), key.fallback ? 1 : 0) != 0;
}

void LoadKey(const QSettings& store, const SettingsKey<QString>& key, QString& field)
{
    field = ReadText(store, KeyPath(key.group, key.name), key.fallback);
    // An empty zone is accepted without a lookup, as it names none that the system could fail to
    // know.
    if (key.rule == KeyRule::PageZone && !field.isEmpty() && !TimeZoneRules::Named(field).IsValid()) {
        Trace("The page's time zone '%s' is not one this system knows; the page is read in this computer's "
              "zone\n",
            qUtf8Printable(field));
        field = key.fallback;
    }
}

// The value as the store holds it: a flag as 1 or 0, so that a person can edit it.
QVariant StoredValue(int value)
{
    return value;
}
QVariant StoredValue(bool value)
{
    return value ? 1 : 0;
}
QVariant StoredValue(const QString& value)
{
    return value;
}

// T is the type of the key's fallback and Field that of the setting. They differ for a list
// column, whose key is a whole number, so that case is split off at compile time and the
// comparison with the fallback is never built for it.
template <class T, class Field>
void SaveKey(QSettings& store, const SettingsKey<T>& key, const Field& field, WindowPlaces places)
{
    const QString path = KeyPath(key.group, key.name);
    if constexpr (std::is_same_v<Field, ListColumn>) {
        // A width the column was never given stays unwritten, so that the list fits the column when it comes.
        if (key.rule != KeyRule::WhenStored || field.HasStoredWidth)
            store.setValue(path, field.Width);
    } else {
        // Under these rules a value equal to its fallback has no key, and returning to it removes
        // the key an earlier save wrote.
        const bool onlyWhenNotDefault = key.rule == KeyRule::NotDefault || key.rule == KeyRule::WebPort
            || key.rule == KeyRule::PageZone;
        // With Keep the place already in the store stays as it is, neither overwritten nor
        // removed.
        if (key.rule == KeyRule::Place && places == WindowPlaces::Keep)
            return;
        if (onlyWhenNotDefault && field == key.fallback)
            store.remove(path);
        else
            store.setValue(path, StoredValue(field));
    }
}

void LoadSeries(std::vector<GraphSeries>& series, const QSettings& store)
{
    series.clear();
    QString remaining = ReadText(store, KeyPath(SettingsGroup, QStringLiteral("Series")), QString());
    // All series stand in one text, four fields each, every field ended by a bar:
    // "a|b|c|d|e|f|g|h|" gives two series. The last bar leaves nothing behind, which ends the
    // loop. If the text stops early, TakeField gives empty fields for the rest of that series.
    while (!remaining.isEmpty()) {
        const QString station = TakeField(remaining);
        const QString reading = TakeField(remaining);
        const QString style = TakeField(remaining);
        const QString colour = TakeField(remaining);
        GraphSeries one;
        one.SetStation(station);
        one.SetReading(reading);
        one.SetStyle(style);
        one.SetColour(colour);
        series.push_back(one);
    }
}

void SaveSeries(const std::vector<GraphSeries>& series, QSettings& store)
{
    QString value;
    // The bar follows the last field too, so that empty fields still count: a series of four empty
    // fields is "||||" and reads back as one series.
    for (const GraphSeries& s : series)
        value += s.m_station + u'|' + s.m_reading + u'|' + s.m_style + u'|' + s.m_colour + u'|';
    store.setValue(KeyPath(SettingsGroup, QStringLiteral("Series")), value);
}

void LoadAlarmRules(std::vector<QString>& alarmRules, QSettings& store)
{
    store.beginGroup(QLatin1String(AlarmsGroup));
    // A hand-edited file may miss numbers: every rule key is read, in the order of its number.
    std::vector<std::pair<qsizetype, QString>> rules;
    for (const QString& key : store.childKeys()) {
        if (const qsizetype number = RuleNumber(key); number > 0)
            rules.emplace_back(number, key);
    }
    // By number, so that Rule10 comes after Rule9. The text of the rules follows in that order
    // without gaps.
    std::sort(rules.begin(), rules.end());
    alarmRules.clear();
    alarmRules.reserve(rules.size());
    for (const auto& [number, key] : rules)
        alarmRules.push_back(ReadText(store, key, QString()));
    store.endGroup();
    // The rules beyond the limit stay in the list, so that saving does not lose them.
    if (alarmRules.size() > WatchedAlarmRules) {
        Trace("Watching the first %d of %d alarm rules; the other %d are kept but not watched\n",
            int(WatchedAlarmRules), int(alarmRules.size()), int(alarmRules.size() - WatchedAlarmRules));
    }
}

void SaveAlarmRules(const std::vector<QString>& alarmRules, QSettings& store)
{
    store.beginGroup(QLatin1String(AlarmsGroup));
    const auto count = qsizetype(alarmRules.size());
    // Numbers the rules anew from 1, which closes the gaps of a hand-edited file.
    for (qsizetype i = 0; i < count; ++i)
        store.setValue(RuleKey(i + 1), alarmRules[size_t(i)]);
    // A rule deleted, or one renumbered from beyond a gap, would come back as a rule otherwise.
    for (const QString& key : store.childKeys()) {
        // Rules loaded from Rule1 and Rule3 are saved as Rule1 and Rule2, and Rule3 goes because 3
        // is more than 2. A key that is not a rule has number 0 and stays, even when no rule is
        // left. childKeys gives a list of its own, so removing keys does not disturb the loop.
        if (RuleNumber(key) > count)
            store.remove(key);
    }
    store.endGroup();
}
} // namespace

void LoadSettings(AppSettings& settings, QSettings& store)
{
    // The field's type picks the LoadKey: an int key fills either a plain number or a list
    // column's width.
    VisitSettingsKeys(settings, [&store](const auto& key, auto& field) { LoadKey(store, key, field); });
    // The gust column's Format has no key: it is not used.
    for (ListColumn& gust : settings.m_gustColumns)
        gust.Format.clear();
    store.beginGroup(QLatin1String(SettingsGroup));
    // The rectangles' numbers alone cannot tell a stored place from fallbacks, so these flags
    // record whether all four sides were in the store.
    settings.HasWindowRect = HoldsEvery(store, { "Left", "Top", "Right", "Bottom" });
    settings.HasCompassRect
        = HoldsEvery(store, { "CompassLeft", "CompassTop", "CompassRight", "CompassBottom" });
    store.endGroup();

    LoadSeries(settings.m_series, store);
    LoadAlarmRules(settings.AlarmRules, store);
    LoadSources(settings.Sources, store);
}

void SaveSettings(const AppSettings& settings, QSettings& store, WindowPlaces places)
{
    // The same visit as in LoadSettings, so a key added there is both read and written.
    VisitSettingsKeys(settings,
        [&store, places](const auto& key, const auto& field) { SaveKey(store, key, field, places); });
    SaveSeries(settings.m_series, store);
    SaveAlarmRules(settings.AlarmRules, store);
    SaveSources(settings.Sources, store);
}

bool IsSourceAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    // QUrl gives the scheme in lower case, so one typed in capitals passes. The host is tested on
    // its own, because an address can be valid without one.
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty();
}

bool GivesPositions(FeedFormat format)
{
    // With any other format ReadSource disables a source that has a Near filter, since there is no
    // position to measure from.
    return format == FeedFormat::Ndbc || format == FeedFormat::Metar;
}

bool IsNearFilterUsable(const FeedFilter& filter)
{
    // Qt reads "inf" and "nan" as numbers, and an infinite distance would pass the test for more
    // than 0, so all three must be finite. The poles and the 180th meridian are allowed.
    return std::isfinite(filter.latitude) && std::isfinite(filter.longitude)
        && std::isfinite(filter.kilometres) && std::abs(filter.latitude) <= 90
        && std::abs(filter.longitude) <= 180 && filter.kilometres > 0;
}

int ShownGraphDays(const AppSettings& settings)
{
    // A stored number that is not among the choices shows one day; the setting itself is not
    // changed.
    const bool chosen = std::find(GraphDayChoices.begin(), GraphDayChoices.end(), settings.GraphDays)
        != GraphDayChoices.end();
    return chosen ? settings.GraphDays : 1;
}

QString TakeField(QString& remaining)
{
    // Cuts the first field off remaining: "a|b" gives "a" and leaves "b", and the next call gives
    // "b" and leaves nothing. A bar at the start gives an empty field, so a caller tells the end
    // by remaining, not by the field.
    const qsizetype bar = remaining.indexOf(u'|');
    if (bar < 0) {
        QString field = remaining;
        remaining.clear();
        return field;
    }
    QString field = remaining.left(bar);
    remaining.remove(0, bar + 1);
    return field;
}
