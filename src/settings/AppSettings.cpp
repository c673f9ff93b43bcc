#include "AppSettings.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <utility>
#include <variant>

#include <cmath>

#include <QSettings>
#include <QStringList>
#include <QUrl>

#include "core/Instant.h"
#include "core/Trace.h"

namespace {
struct IntField {
    int AppSettings::*member;
    int fallback;
};
struct TextField {
    QString AppSettings::*member;
    const char* fallback;
};
struct ScalarKey {
    const char* key;
    std::variant<IntField, TextField> field;
    // One of the windows' places.
    bool place = false;
};

// The scalar keys in the order in which they are read and written, with their defaults.
const ScalarKey kScalarKeys[] = {
    { "Top", IntField { &AppSettings::Top, 100 }, true },
    { "Bottom", IntField { &AppSettings::Bottom, 300 }, true },
    { "Left", IntField { &AppSettings::Left, 100 }, true },
    { "Right", IntField { &AppSettings::Right, 300 }, true },
    { "Split", IntField { &AppSettings::Split, 100 }, true },
    { "Database", TextField { &AppSettings::Database, "Data.db" } },
    { "ListType", IntField { &AppSettings::ListType, 0 } },
    { "ObservationsURL",
        TextField { &AppSettings::ObservationsURL, "http://127.0.0.1:8765/observations.html" } },
    { "PollTime", IntField { &AppSettings::PollTime, 300 } },
    { "TitleBarStation", TextField { &AppSettings::TitleBarStation, "" } },
    { "CompassStation", TextField { &AppSettings::CompassStation, "" } },
    { "CompassTop", IntField { &AppSettings::CompassTop, 0 }, true },
    { "CompassBottom", IntField { &AppSettings::CompassBottom, 100 }, true },
    { "CompassLeft", IntField { &AppSettings::CompassLeft, 0 }, true },
    { "CompassRight", IntField { &AppSettings::CompassRight, 100 }, true },
    { "CompassType", IntField { &AppSettings::CompassType, 1 } },
};

template <class... Ts> struct Overloaded : Ts... {
    using Ts::operator()...;
};
// clang 14 has no aggregate deduction yet.
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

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

bool HoldsEvery(const QSettings& store, std::initializer_list<const char*> keys)
{
    return std::all_of(keys.begin(), keys.end(),
        [&](const char* key) { return ReadStoredInt(store, QLatin1String(key)).has_value(); });
}

QString ReadText(const QSettings& store, const QString& key, const QString& fallback)
{
    const QVariant value = store.value(key);
    if (!value.isValid())
        return fallback;
    // An unquoted comma in a hand-edited file makes the store read a list.
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

QString ColumnKey(int set, int column, const char* suffix)
{
    return QStringLiteral("List%1.Col%2.%3").arg(set + 1).arg(column + 1).arg(QLatin1String(suffix));
}

QString GustKey(int set, const char* suffix)
{
    return QStringLiteral("List%1.Gust.%2").arg(set + 1).arg(QLatin1String(suffix));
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
    return ok && number > 0 && key == RuleKey(number) ? number : 0;
}

void SetOrRemove(QSettings& store, const QString& key, const QString& value)
{
    if (value.isEmpty())
        store.remove(key);
    else
        store.setValue(key, value);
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
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The numbered entries of the array in the order of their number, whatever numbers are missing or
// whatever its size says: a hand-edited file may leave either wrong.
std::vector<QString> SourceEntries(QSettings& store)
{
    std::vector<std::pair<int, QString>> numbered;
    for (const QString& group : store.childGroups()) {
        bool ok = false;
        const int number = group.toInt(&ok);
        if (ok && number > 0 && group == QString::number(number))
            numbered.emplace_back(number, group);
    }
    std::sort(numbered.begin(), numbered.end());
    std::vector<QString> entries;
    for (const auto& [number, group] : numbered)
        entries.push_back(group);
    return entries;
}

// Latitude, longitude and distance from "51.5, -0.1, 20"; none unless all three are numbers.
std::optional<FeedFilter> ReadNear(const QString& text)
{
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
    const QByteArray name = source.name.toUtf8();
    const auto disable = [&](const char* why, const QString& value) {
        Trace("The source '%s' %s '%s'; it is kept but not enabled\n", name.constData(), why,
            qUtf8Printable(value));
        source.enabled = false;
    };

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
        source.storedFormat = format;
        disable("has a format this program does not read:", format);
    }

    source.address = ReadText(store, SourceAddress, QString()).trimmed();
    if (!IsSourceAddress(source.address))
        disable("has an address that is not http or https:", source.address);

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

    if (source.format == FeedFormat::Table && source.storedFormat.isEmpty()) {
        source.zone = ReadText(store, SourceZone, QString()).trimmed();
        if (!source.zone.isEmpty() && !TimeZoneRules::Named(source.zone).IsValid()) {
            Trace("The source '%s' has the time zone '%s', which this system does not know; its stamps are "
                  "read in this computer's zone\n",
                name.constData(), qUtf8Printable(source.zone));
            source.zone.clear();
        }
    }

    const QString kind = ReadText(store, SourceFilter, FilterKindText(FeedFilter::Kind::All)).trimmed();
    const std::optional<FeedFilter::Kind> filterKind = FilterKindNamed(kind);
    if (!filterKind)
        disable("has a filter that is not all, names or near:", kind);
    else if (*filterKind == FeedFilter::Kind::Names) {
        source.filter.kind = FeedFilter::Kind::Names;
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
        sources.push_back(ReadSource(store, int(sources.size()) + 1));
        store.endGroup();
    }
    store.endGroup();
    MakeNamesUnique(sources);
}

void SaveSources(const std::vector<SourceSettings>& sources, QSettings& store)
{
    // Written whole, so that a deleted source's keys never come back.
    store.remove(QLatin1String(SourcesGroup));
    if (sources.empty())
        return;
    store.beginWriteArray(QLatin1String(SourcesGroup), int(sources.size()));
    for (size_t i = 0; i < sources.size(); ++i) {
        const SourceSettings& source = sources[i];
        store.setArrayIndex(int(i));
        store.setValue(SourceName, source.name);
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
            store.setValue(SourceNear,
                QStringList { NumberText(source.filter.latitude), NumberText(source.filter.longitude),
                    NumberText(source.filter.kilometres) });
        }
        store.setValue(SourceEnabled, source.enabled ? 1 : 0);
    }
    store.endArray();
}

const QString WebEnabledKey = QStringLiteral("Enabled");
const QString WebOtherComputersKey = QStringLiteral("OtherComputers");
const QString WebPortKey = QStringLiteral("Port");
const QString WebKeyHashKey = QStringLiteral("KeyHash");

void LoadWeb(WebSettings& web, QSettings& store)
{
    store.beginGroup(QLatin1String(WebGroup));
    web.enabled = ReadInt(store, WebEnabledKey, 0) != 0;
    web.otherComputers = ReadInt(store, WebOtherComputersKey, 0) != 0;
    web.port = DefaultWebPort;
    if (store.contains(WebPortKey)) {
        const std::optional<int> port = ReadStoredInt(store, WebPortKey);
        if (port && *port >= 1 && *port <= 65535) {
            web.port = *port;
        } else {
            Trace("The web view's port '%s' is not one from 1 to 65535; it listens on %d\n",
                qUtf8Printable(ReadText(store, WebPortKey, QString())), DefaultWebPort);
        }
    }
    web.keyHash = ReadText(store, WebKeyHashKey, QString());
    store.endGroup();
}

// Each key at its default is no key at all, so that a file whose view was never turned on gains no group;
// the group's other keys are left alone.
void SaveWeb(const WebSettings& web, QSettings& store)
{
    const WebSettings defaults;
    store.beginGroup(QLatin1String(WebGroup));
    const auto setOrRemove = [&](const QString& key, bool isDefault, const QVariant& value) {
        if (isDefault)
            store.remove(key);
        else
            store.setValue(key, value);
    };
    setOrRemove(WebEnabledKey, web.enabled == defaults.enabled, web.enabled ? 1 : 0);
    setOrRemove(
        WebOtherComputersKey, web.otherComputers == defaults.otherComputers, web.otherComputers ? 1 : 0);
    setOrRemove(WebPortKey, web.port == defaults.port, web.port);
    setOrRemove(WebKeyHashKey, web.keyHash.isEmpty(), web.keyHash);
    store.endGroup();
}
} // namespace

void LoadSettings(AppSettings& settings, QSettings& store)
{
    store.beginGroup(QLatin1String(SettingsGroup));
    for (const ScalarKey& key : kScalarKeys) {
        const QString name = QLatin1String(key.key);
        std::visit(Overloaded {
                       [&](const IntField& f) { settings.*f.member = ReadInt(store, name, f.fallback); },
                       [&](const TextField& f) {
                           settings.*f.member = ReadText(store, name, QString::fromUtf8(f.fallback));
                       },
                   },
            key.field);
    }
    settings.HasWindowRect = HoldsEvery(store, { "Left", "Top", "Right", "Bottom" });
    settings.HasCompassRect
        = HoldsEvery(store, { "CompassLeft", "CompassTop", "CompassRight", "CompassBottom" });

    for (int set = 0; set < ColumnSetCount; ++set) {
        for (int c = 0; c < ColumnCount; ++c) {
            ListColumn& column = settings.m_columns[set][c];
            column.Name
                = ReadText(store, ColumnKey(set, c, "Name"), QString::fromUtf8(DefaultColumnNames[c]));
            column.Order = ReadInt(store, ColumnKey(set, c, "Order"), c);
            const std::optional<int> width = ReadStoredInt(store, ColumnKey(set, c, "Width"));
            column.Width = width.value_or(100);
            column.HasStoredWidth = width.has_value();
            column.Format = ReadText(store, ColumnKey(set, c, "Format"), QString());
        }
    }

    settings.m_series.clear();
    QString remaining = ReadText(store, QStringLiteral("Series"), QString());
    while (!remaining.isEmpty()) {
        const QString station = TakeField(remaining);
        const QString reading = TakeField(remaining);
        const QString style = TakeField(remaining);
        const QString colour = TakeField(remaining);
        GraphSeries series;
        series.SetStation(station);
        series.SetReading(reading);
        series.SetStyle(style);
        series.SetColour(colour);
        settings.m_series.push_back(series);
    }
    store.endGroup();

    store.beginGroup(QLatin1String(DisplayGroup));
    settings.ListStation = ReadText(store, QStringLiteral("ListStation"), QString());
    settings.SpeedUnitName = ReadText(store, QStringLiteral("SpeedUnit"), QStringLiteral("kts"));
    settings.TemperatureUnitName = ReadText(store, QStringLiteral("TemperatureUnit"), QStringLiteral("C"));
    settings.GraphDays = ReadInt(store, QStringLiteral("GraphDays"), 1);
    settings.GraphFollowsToday = ReadInt(store, QStringLiteral("GraphFollowsToday"), 0) != 0;
    settings.StaleMinutes = ReadInt(store, QStringLiteral("StaleMinutes"), 60);
    settings.FrozenCount = ReadInt(store, QStringLiteral("FrozenCount"), 12);
    settings.SortColumn = ReadInt(store, QStringLiteral("SortColumn"), -1);
    settings.SortDescending = ReadInt(store, QStringLiteral("SortDescending"), 0) != 0;
    for (int set = 0; set < ColumnSetCount; ++set) {
        ListColumn& gust = settings.m_gustColumns[set];
        gust.Name = ReadText(store, GustKey(set, "Name"), QString::fromUtf8(DefaultGustColumnName));
        gust.Order = ReadInt(store, GustKey(set, "Order"), -1);
        const std::optional<int> width = ReadStoredInt(store, GustKey(set, "Width"));
        gust.Width = width.value_or(100);
        gust.HasStoredWidth = width.has_value();
        gust.Format.clear();
        settings.m_gustShown[set] = ReadInt(store, GustKey(set, "Shown"), 1) != 0;
    }
    store.endGroup();

    store.beginGroup(QLatin1String(AlarmsGroup));
    // A hand-edited file may miss numbers: every rule key is read, in the order of its number.
    std::vector<std::pair<qsizetype, QString>> rules;
    for (const QString& key : store.childKeys()) {
        if (const qsizetype number = RuleNumber(key); number > 0)
            rules.emplace_back(number, key);
    }
    std::sort(rules.begin(), rules.end());
    settings.AlarmRules.clear();
    settings.AlarmRules.reserve(rules.size());
    for (const auto& [number, key] : rules)
        settings.AlarmRules.push_back(ReadText(store, key, QString()));
    if (settings.AlarmRules.size() > WatchedAlarmRules) {
        Trace("Watching the first %d of %d alarm rules; the other %d are kept but not watched\n",
            int(WatchedAlarmRules), int(settings.AlarmRules.size()),
            int(settings.AlarmRules.size() - WatchedAlarmRules));
    }
    settings.QuietFrom = ReadText(store, QStringLiteral("QuietFrom"), QString());
    settings.QuietTo = ReadText(store, QStringLiteral("QuietTo"), QString());
    store.endGroup();

    store.beginGroup(QLatin1String(TimeGroup));
    settings.PageZone = ReadText(store, QStringLiteral("PageZone"), QString());
    store.endGroup();
    if (!settings.PageZone.isEmpty() && !TimeZoneRules::Named(settings.PageZone).IsValid()) {
        Trace("The page's time zone '%s' is not one this system knows; the page is read in this computer's "
              "zone\n",
            qUtf8Printable(settings.PageZone));
        settings.PageZone.clear();
    }

    LoadWeb(settings.Web, store);
    LoadSources(settings.Sources, store);
}

void SaveSettings(const AppSettings& settings, QSettings& store, WindowPlaces places)
{
    store.beginGroup(QLatin1String(SettingsGroup));
    for (const ScalarKey& key : kScalarKeys) {
        if (key.place && places == WindowPlaces::Keep)
            continue;
        const QString name = QLatin1String(key.key);
        std::visit([&](const auto& f) { store.setValue(name, settings.*f.member); }, key.field);
    }

    for (int set = 0; set < ColumnSetCount; ++set) {
        for (int c = 0; c < ColumnCount; ++c) {
            const ListColumn& column = settings.m_columns[set][c];
            store.setValue(ColumnKey(set, c, "Name"), column.Name);
            store.setValue(ColumnKey(set, c, "Order"), column.Order);
            store.setValue(ColumnKey(set, c, "Width"), column.Width);
            store.setValue(ColumnKey(set, c, "Format"), column.Format);
        }
    }

    QString series;
    for (const GraphSeries& s : settings.m_series)
        series += s.m_station + u'|' + s.m_reading + u'|' + s.m_style + u'|' + s.m_colour + u'|';
    store.setValue(QStringLiteral("Series"), series);
    store.endGroup();

    store.beginGroup(QLatin1String(DisplayGroup));
    store.setValue(QStringLiteral("ListStation"), settings.ListStation);
    store.setValue(QStringLiteral("SpeedUnit"), settings.SpeedUnitName);
    store.setValue(QStringLiteral("TemperatureUnit"), settings.TemperatureUnitName);
    store.setValue(QStringLiteral("GraphDays"), settings.GraphDays);
    store.setValue(QStringLiteral("GraphFollowsToday"), settings.GraphFollowsToday ? 1 : 0);
    store.setValue(QStringLiteral("StaleMinutes"), settings.StaleMinutes);
    store.setValue(QStringLiteral("FrozenCount"), settings.FrozenCount);
    store.setValue(QStringLiteral("SortColumn"), settings.SortColumn);
    store.setValue(QStringLiteral("SortDescending"), settings.SortDescending ? 1 : 0);
    for (int set = 0; set < ColumnSetCount; ++set) {
        const ListColumn& gust = settings.m_gustColumns[set];
        store.setValue(GustKey(set, "Name"), gust.Name);
        store.setValue(GustKey(set, "Order"), gust.Order);
        // A width the column was never given stays unwritten, so that the list fits the column when it comes.
        if (gust.HasStoredWidth)
            store.setValue(GustKey(set, "Width"), gust.Width);
        store.setValue(GustKey(set, "Shown"), settings.m_gustShown[set] ? 1 : 0);
    }
    store.endGroup();

    store.beginGroup(QLatin1String(AlarmsGroup));
    const auto count = qsizetype(settings.AlarmRules.size());
    for (qsizetype i = 0; i < count; ++i)
        store.setValue(RuleKey(i + 1), settings.AlarmRules[size_t(i)]);
    // A rule deleted, or one renumbered from beyond a gap, would come back as a rule otherwise.
    for (const QString& key : store.childKeys()) {
        if (RuleNumber(key) > count)
            store.remove(key);
    }
    SetOrRemove(store, QStringLiteral("QuietFrom"), settings.QuietFrom);
    SetOrRemove(store, QStringLiteral("QuietTo"), settings.QuietTo);
    store.endGroup();

    store.beginGroup(QLatin1String(TimeGroup));
    SetOrRemove(store, QStringLiteral("PageZone"), settings.PageZone);
    store.endGroup();

    SaveWeb(settings.Web, store);
    SaveSources(settings.Sources, store);
}

bool IsSourceAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty();
}

bool GivesPositions(FeedFormat format)
{
    return format == FeedFormat::Ndbc || format == FeedFormat::Metar;
}

bool IsNearFilterUsable(const FeedFilter& filter)
{
    return std::isfinite(filter.latitude) && std::isfinite(filter.longitude)
        && std::isfinite(filter.kilometres) && std::abs(filter.latitude) <= 90
        && std::abs(filter.longitude) <= 180 && filter.kilometres > 0;
}

int ShownGraphDays(const AppSettings& settings)
{
    const bool chosen = std::find(GraphDayChoices.begin(), GraphDayChoices.end(), settings.GraphDays)
        != GraphDayChoices.end();
    return chosen ? settings.GraphDays : 1;
}

QString TakeField(QString& remaining)
{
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
