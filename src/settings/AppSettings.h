#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include <QAnyStringView>
#include <QString>

#include "GraphSeries.h"
#include "feeds/FeedFilter.h"

class QSettings;

struct ListColumn {
    QString Name;
    int Order = 0;
    int Width = 0;
    QString Format;
    // Whether the store held a width for this column when it was read: one that did not is the program's
    // to fit to its content.
    bool HasStoredWidth = false;
};

inline constexpr int ColumnSetCount = 2;
inline constexpr int ColumnCount = 5;
using ColumnSet = std::array<ListColumn, ColumnCount>;

// The fixed column names: the defaults of both column sets and the options page's labels.
inline constexpr std::array<const char*, ColumnCount> DefaultColumnNames {
    "Station",
    "Observation Time",
    "Temperature",
    "Wind Direction",
    "Wind Speed (kts)",
};

// The title of the gust column that both lists have once the record holds a gust, after "Wind Speed".
inline constexpr const char* DefaultGustColumnName = "Wind Gust (kts)";

// A source beyond the first (the first is [Options] ObservationsURL and PollTime, of format Table).
struct SourceSettings {
    QString name; // as a person calls it; unique among the sources
    FeedFormat format = FeedFormat::Metar;
    QString address; // http or https
    int pollSeconds = 300; // at least MinSourcePollSeconds
    QString zone; // the tz database name of a Table source's stamps; empty: this computer's zone
    FeedFilter filter;
    bool enabled = true;
    // The format's name as stored when it names none of FeedFormat's, kept so that saving writes it back;
    // such a source is not enabled. Empty otherwise.
    QString storedFormat;
    bool operator==(const SourceSettings&) const = default;
};

// The shortest poll interval of a source beyond the first: the public files change no more often.
inline constexpr int MinSourcePollSeconds = 60;
// The interval proposed for a new source of a public format: they ask to be polled no more often.
inline constexpr int ProposedSourcePollSeconds = 300;

// Whether an address is one a source may be fetched from: http or https, with a host.
bool IsSourceAddress(const QString& address);
// Whether a format gives the stations' positions, which the "near" filter needs.
bool GivesPositions(FeedFormat format);
// Whether a "near" filter's point and distance can be measured from: a latitude and longitude on the
// globe and a distance above 0.
bool IsNearFilterUsable(const FeedFilter& filter);

// The read-only web view that whoever records serves, off by default and on loopback unless a person
// lets other computers see it.
inline constexpr int DefaultWebPort = 8766;
struct WebSettings {
    bool enabled = false; // [Web] Enabled
    // [Web] OtherComputers: listen on every address of this computer, which requires the key.
    bool otherComputers = false;
    int port = DefaultWebPort; // [Web] Port
    // [Web] KeyHash: the SHA-256 of the key in hex, made when other computers are let in; the key itself is
    // shown once and never stored.
    QString keyHash;
    bool operator==(const WebSettings&) const = default;
};

// Every setting of the program. Read once at start-up; written whenever a person confirms a change and
// once at normal exit; in between the subsystems read and change the fields directly. Empty (zeros and empty
// texts) until loaded.
struct AppSettings {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int CompassLeft = 0;
    int CompassTop = 0;
    int CompassRight = 0;
    int CompassBottom = 0;
    int Split = 0;
    QString Database;
    int ListType = 0;
    QString ObservationsURL;
    int PollTime = 0;
    QString TitleBarStation;
    QString CompassStation;
    int CompassType = 0;
    std::array<ColumnSet, ColumnSetCount> m_columns;
    // [Display] ListN.Gust.Name, .Order, .Width and .Shown: column set N's gust column. Its Order is its
    // display position among all six columns, -1 (the default) for just after Wind Speed; the five keep
    // their Order among themselves, as earlier versions read it. Its Format is not used.
    std::array<ListColumn, ColumnSetCount> m_gustColumns;
    std::array<bool, ColumnSetCount> m_gustShown {};
    std::vector<GraphSeries> m_series;
    // [Display]: the list's chosen station by name, since a new station moves the entries after it.
    QString ListStation;
    // [Display] SpeedUnit and TemperatureUnit: the units shown, by name ("kts", "m/s", "km/h", "mph",
    // "Beaufort"; "C", "F"), as stored; the database keeps knots and C whatever they say.
    QString SpeedUnitName;
    QString TemperatureUnitName;
    // [Display] GraphDays: how many days the graph shows, ending on the graph day; 1 is one day as ever.
    int GraphDays = 1;
    // [Display] GraphFollowsToday: at midnight the graph day becomes the new day.
    bool GraphFollowsToday = false;
    // [Display] StaleMinutes and FrozenCount: a station is stale when its latest observation is older than
    // the newest page's stamp by more than StaleMinutes, frozen when its last FrozenCount observations keep
    // one wind; 0 turns each off.
    int StaleMinutes = 60;
    int FrozenCount = 12;
    // [Display] SortColumn and SortDescending: the column that the all-stations list is sorted by, and
    // whether from the greatest down; 0 to 4 the five, 5 the gust column (earlier versions, which know no
    // such column, keep the table's order for it); any other (-1) leaves the rows in the table's own order.
    int SortColumn = -1;
    bool SortDescending = false;
    // [Alarms] Rule1, Rule2, ...: the wind alarm rules as their stored texts, every key of that form in the
    // order of its number, whatever numbers are missing; written back as Rule1 to RuleN in the same order.
    // A text that is not a rule is kept as it stands, so that saving never drops one. Only the first
    // WatchedAlarmRules are watched.
    std::vector<QString> AlarmRules;
    // [Alarms] QuietFrom and QuietTo: the quiet hours as "HH:MM", as stored; empty: none.
    QString QuietFrom;
    QString QuietTo;
    // [Time] PageZone: the tz database name of the zone the page's stamps are written in ("Europe/London");
    // empty: this computer's zone. A name the system does not know is read as empty.
    QString PageZone;
    // [Sources]: the sources beyond the first, in the order a person gave them, as an array: size=N and
    // for each source n its keys n\Name, n\Format, n\Address, n\PollSeconds, n\Zone (table only),
    // n\Filter (all, names or near), n\Stations (names), n\Near (latitude, longitude, km), n\Enabled.
    std::vector<SourceSettings> Sources;
    // [Web]: see WebSettings.
    WebSettings Web;
    // Whether the store held every edge of the window's and the compass window's rectangle when it was
    // read: a first start places the windows to fit the screen.
    bool HasWindowRect = false;
    bool HasCompassRect = false;
};

// How many of the alarm rules are watched, from the first: far more than anyone keeps by hand, it bounds a
// page's work and memory whatever a hand-edited file holds. The rules after them are kept, unwatched.
inline constexpr std::size_t WatchedAlarmRules = 1000;

// The graph's ranges a person can choose, in days.
inline constexpr std::array<int, 6> GraphDayChoices { 1, 2, 3, 7, 14, 30 };

// The graph's range in days: GraphDays when it is one of the choices, otherwise one day.
int ShownGraphDays(const AppSettings& settings);

inline constexpr const char* SettingsGroup = "Options";
inline constexpr const char* DisplayGroup = "Display";
inline constexpr const char* AlarmsGroup = "Alarms";
inline constexpr const char* TimeGroup = "Time";
inline constexpr const char* SourcesGroup = "Sources";
inline constexpr const char* WebGroup = "Web";

// How a key of the settings table is read and written beyond its type and default.
enum class KeyRule {
    Always, // written whatever it holds
    Place, // one of the windows' places: with WindowPlaces::Keep it stays as the store holds it
    // Written only when not the default and removed when it is, so that a group at its defaults gains no
    // keys.
    NotDefault,
    // As NotDefault; a value outside 1 to 65535, or one that is no number, is traced and read as the default.
    WebPort,
    // As NotDefault; a tz database name the system does not know is traced and read as empty.
    PageZone,
    // A column's width, written only when the store held one or the list gave one.
    WhenStored,
};

// One key of the settings table. Its type is its field's: an int, a bool (stored as 1 or 0), a text, or a
// column's width (a ListColumn, whose Width the key holds and whose HasStoredWidth says whether it was read).
template <class T> struct SettingsKey {
    const char* group;
    QString name;
    T fallback;
    KeyRule rule;
};

// The settings table: calls visit(key, field) for every key, in the order of reading and writing, field being
// the member of settings that the key holds. The keys of a shape of their own are read and written in
// AppSettings.cpp beside the table: [Options] Series (LoadSeries, SaveSeries), [Alarms] RuleN
// (LoadAlarmRules, SaveAlarmRules) and the [Sources] array (LoadSources, SaveSources).
template <class Settings, class Visit> void VisitSettingsKeys(Settings& settings, Visit&& visit)
{
    using enum KeyRule;
    const auto number
        = [&visit](const char* group, QAnyStringView name, auto& field, int fallback, KeyRule rule = Always) {
              visit(SettingsKey<int> { group, name.toString(), fallback, rule }, field);
          };
    const auto flag = [&visit](const char* group, QAnyStringView name, auto& field, bool fallback,
                          KeyRule rule = Always) {
        visit(SettingsKey<bool> { group, name.toString(), fallback, rule }, field);
    };
    const auto text = [&visit](const char* group, QAnyStringView name, auto& field, const char* fallback,
                          KeyRule rule = Always) {
        visit(SettingsKey<QString> { group, name.toString(), QString::fromUtf8(fallback), rule }, field);
    };

    number(SettingsGroup, "Top", settings.Top, 100, Place);
    number(SettingsGroup, "Bottom", settings.Bottom, 300, Place);
    number(SettingsGroup, "Left", settings.Left, 100, Place);
    number(SettingsGroup, "Right", settings.Right, 300, Place);
    number(SettingsGroup, "Split", settings.Split, 100, Place);
    text(SettingsGroup, "Database", settings.Database, "Data.db");
    number(SettingsGroup, "ListType", settings.ListType, 0);
    text(SettingsGroup, "ObservationsURL", settings.ObservationsURL,
        "http://127.0.0.1:8765/observations.html");
    number(SettingsGroup, "PollTime", settings.PollTime, 300);
    text(SettingsGroup, "TitleBarStation", settings.TitleBarStation, "");
    text(SettingsGroup, "CompassStation", settings.CompassStation, "");
    number(SettingsGroup, "CompassTop", settings.CompassTop, 0, Place);
    number(SettingsGroup, "CompassBottom", settings.CompassBottom, 100, Place);
    number(SettingsGroup, "CompassLeft", settings.CompassLeft, 0, Place);
    number(SettingsGroup, "CompassRight", settings.CompassRight, 100, Place);
    number(SettingsGroup, "CompassType", settings.CompassType, 1);
    for (int set = 0; set < ColumnSetCount; ++set) {
        for (int c = 0; c < ColumnCount; ++c) {
            const QString column = QStringLiteral("List%1.Col%2.").arg(set + 1).arg(c + 1);
            auto& field = settings.m_columns[set][c];
            text(SettingsGroup, column + QLatin1String("Name"), field.Name, DefaultColumnNames[c]);
            number(SettingsGroup, column + QLatin1String("Order"), field.Order, c);
            number(SettingsGroup, column + QLatin1String("Width"), field, 100);
            text(SettingsGroup, column + QLatin1String("Format"), field.Format, "");
        }
    }

    text(DisplayGroup, "ListStation", settings.ListStation, "");
    text(DisplayGroup, "SpeedUnit", settings.SpeedUnitName, "kts");
    text(DisplayGroup, "TemperatureUnit", settings.TemperatureUnitName, "C");
    number(DisplayGroup, "GraphDays", settings.GraphDays, 1);
    flag(DisplayGroup, "GraphFollowsToday", settings.GraphFollowsToday, false);
    number(DisplayGroup, "StaleMinutes", settings.StaleMinutes, 60);
    number(DisplayGroup, "FrozenCount", settings.FrozenCount, 12);
    number(DisplayGroup, "SortColumn", settings.SortColumn, -1);
    flag(DisplayGroup, "SortDescending", settings.SortDescending, false);
    for (int set = 0; set < ColumnSetCount; ++set) {
        const QString column = QStringLiteral("List%1.Gust.").arg(set + 1);
        auto& field = settings.m_gustColumns[set];
        text(DisplayGroup, column + QLatin1String("Name"), field.Name, DefaultGustColumnName);
        number(DisplayGroup, column + QLatin1String("Order"), field.Order, -1);
        number(DisplayGroup, column + QLatin1String("Width"), field, 100, WhenStored);
        flag(DisplayGroup, column + QLatin1String("Shown"), settings.m_gustShown[set], true);
    }

    text(AlarmsGroup, "QuietFrom", settings.QuietFrom, "", NotDefault);
    text(AlarmsGroup, "QuietTo", settings.QuietTo, "", NotDefault);

    text(TimeGroup, "PageZone", settings.PageZone, "", PageZone);

    flag(WebGroup, "Enabled", settings.Web.enabled, false, NotDefault);
    flag(WebGroup, "OtherComputers", settings.Web.otherComputers, false, NotDefault);
    number(WebGroup, "Port", settings.Web.port, DefaultWebPort, WebPort);
    text(WebGroup, "KeyHash", settings.Web.keyHash, "", NotDefault);
}

// Fills every field from the store's "Options", "Display", "Alarms", "Time", "Web" and "Sources" groups, with
// the defaults for what is missing or not a number; values are taken as they are, without range checks,
// except the sources', which are read leniently: each value they cannot use is traced and what it does is
// said, and the web view's port, which outside 1 to 65535 is traced and read as the default.
void LoadSettings(AppSettings& settings, QSettings& store);
// Whether a write stores the windows' places: the main window's and the compass window's rectangles and
// the splitter's height.
enum class WindowPlaces { Write, Keep };

// Writes every field; with Keep, the windows' places stay as the store holds them. In "Alarms" it writes the
// rules as Rule1 to RuleN and removes the RuleN keys beyond them, and empty quiet hours are no keys at all,
// so that without rules or quiet hours the group stays as it was; the group's other keys are left alone.
// "Web" holds only the keys whose values are not the defaults. "Sources" is written whole, and not at all
// without sources.
void SaveSettings(const AppSettings& settings, QSettings& store, WindowPlaces places = WindowPlaces::Write);

// Takes the text before the first "|" out of remaining (all of it when there is none).
QString TakeField(QString& remaining);
