/*
 * Checks how AppSettings goes to its ini file and back: defaults, round trips, values edited by
 * hand, and exactly which keys the file holds. Most tests write a temporary file, as raw text or
 * through Save, read it with Load into a new record, and compare the record or the raw keys. Where
 * a message is expected, a TraceCapture is set up before the load that causes it. Single values
 * are described by the table that VisitSettingsKeys walks, which the last test checks key by key;
 * series, alarm rules, sources and the web settings have tests of their own.
 */
#include <functional>
#include <type_traits>

#include <gtest/gtest.h>

#include <QDir>

#include "TempDatabase.h"
#include "TempSettings.h"
#include "TraceCapture.h"
#include "settings/AppSettings.h"

namespace {
// Starts from a new record and a newly opened store on each call, so nothing from an earlier load
// can hide a value that is missing from the file.
AppSettings Load(const TempSettings& temp)
{
    AppSettings settings;
    LoadSettings(settings, *temp.Store());
    return settings;
}

// Saves into whatever the file already holds, so keys that SaveSettings neither writes nor removes
// survive. Several tests depend on that to find leftovers.
void Save(const TempSettings& temp, const AppSettings& settings)
{
    auto store = temp.Store();
    SaveSettings(settings, *store);
    // QSettings may hold changes back; sync writes them out, so that the next store and
    // ReadFileBytes see them.
    store->sync();
}

// One overload for each type of field in the settings table, so that TableValues can turn any of
// them into text. A new field type needs its own overload here.
QString Shown(int value)
{
    return QString::number(value);
}
// Without this overload a bool would be promoted to int and shown as 1 or 0.
QString Shown(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}
QString Shown(const QString& value)
{
    // The quotes make an empty text and blanks at either end visible in a failure message.
    return u'"' + value + u'"';
}
QString Shown(const ListColumn& column)
{
    // A width of 100 read from the file and the default of 100 are different states, so the text
    // must tell them apart.
    return QString::number(column.Width) + QLatin1String(column.HasStoredWidth ? " stored" : " fitted");
}

// Gives the path that QSettings takes at its top level, such as Display/GraphDays. It finds
// nothing while a group is open on the store.
QString KeyPath(const auto& key)
{
    return QLatin1String(key.group) + u'/' + key.name;
}

// Every key of the settings table as "Group/Name=value", in the table's order.
QStringList TableValues(const AppSettings& settings)
{
    // The list has one entry for each key, in a fixed order, so two lists from different records
    // can be compared index by index.
    QStringList values;
    VisitSettingsKeys(settings,
        [&values](const auto& key, const auto& field) { values << KeyPath(key) + u'=' + Shown(field); });
    return values;
}

// Whether a key is in the file after saving a record at its defaults into an empty store.
bool WrittenAtItsDefault(KeyRule rule)
{
    // Keys with any other rule are absent from the file until their value leaves the default or,
    // for a width, until there is one to store.
    return rule == KeyRule::Always || rule == KeyRule::Place;
}

// SetReading derives the kind from the name, so a series made here has the same kind as one read
// from a file.
GraphSeries Series(const char* station, const char* reading, const char* style, const char* colour)
{
    GraphSeries series;
    series.SetStation(QString::fromUtf8(station));
    series.SetReading(QString::fromUtf8(reading));
    series.SetStyle(QString::fromUtf8(style));
    series.SetColour(QString::fromUtf8(colour));
    return series;
}
} // namespace

TEST(Settings, emptyStore_givesEveryDefault)
{
    TempSettings temp;
    const AppSettings s = Load(temp);

    EXPECT_EQ(s.Left, 100);
    EXPECT_EQ(s.Top, 100);
    EXPECT_EQ(s.Right, 300);
    EXPECT_EQ(s.Bottom, 300);
    EXPECT_EQ(s.CompassLeft, 0);
    EXPECT_EQ(s.CompassTop, 0);
    EXPECT_EQ(s.CompassRight, 100);
    EXPECT_EQ(s.CompassBottom, 100);
    EXPECT_EQ(s.Split, 100);
    EXPECT_EQ(s.Database, u"Data.db");
    EXPECT_EQ(s.ListType, 0);
    EXPECT_EQ(s.ObservationsURL, u"http://127.0.0.1:8765/observations.html");
    EXPECT_EQ(s.PollTime, 300);
    EXPECT_TRUE(s.TitleBarStation.isEmpty());
    EXPECT_TRUE(s.CompassStation.isEmpty());
    EXPECT_EQ(s.CompassType, 1);
    // Both sets of columns start alike, each column at its own index and with a width that doesn't
    // count as stored.
    for (int set = 0; set < ColumnSetCount; ++set) {
        for (int c = 0; c < ColumnCount; ++c) {
            SCOPED_TRACE(testing::Message() << "set " << set << " column " << c);
            EXPECT_EQ(s.m_columns[set][c].Name, QString::fromUtf8(DefaultColumnNames[c]));
            EXPECT_EQ(s.m_columns[set][c].Order, c);
            EXPECT_EQ(s.m_columns[set][c].Width, 100);
            EXPECT_TRUE(s.m_columns[set][c].Format.isEmpty());
            EXPECT_FALSE(s.m_columns[set][c].HasStoredWidth);
        }
    }
    EXPECT_TRUE(s.m_series.empty());
    EXPECT_TRUE(s.ListStation.isEmpty());
    EXPECT_EQ(s.SpeedUnitName, u"kts");
    EXPECT_EQ(s.TemperatureUnitName, u"C");
    EXPECT_EQ(s.GraphDays, 1);
    EXPECT_FALSE(s.GraphFollowsToday);
    EXPECT_EQ(s.StaleMinutes, 60);
    EXPECT_EQ(s.FrozenCount, 12);
    EXPECT_EQ(s.SortColumn, -1);
    EXPECT_FALSE(s.SortDescending);
    EXPECT_TRUE(s.AlarmRules.empty());
    EXPECT_TRUE(s.QuietFrom.isEmpty());
    EXPECT_TRUE(s.QuietTo.isEmpty());
    // The edges above have numbers even though nothing was stored. These flags are what tells a
    // default place from a remembered one.
    EXPECT_FALSE(s.HasWindowRect);
    EXPECT_FALSE(s.HasCompassRect);
}

TEST(Settings, saveThenLoad_givesTheSameRecord)
{
    TempSettings temp;
    // Starting from a loaded record gives every field not set below its default.
    AppSettings s = Load(temp);
    // Negative edges are ordinary values, as for a window on a screen to the left of the main one.
    s.Left = -1700;
    s.Top = -20;
    s.Right = -900;
    s.Bottom = 640;
    s.CompassLeft = -300;
    s.CompassTop = -250;
    s.CompassRight = -200;
    s.CompassBottom = -150;
    s.Split = 333;
    // A comma, and further down quotes and semicolons, have a meaning of their own in an ini file,
    // so these texts check that the store escapes them.
    s.Database = QStringLiteral("/data/wind, archive/Obs.db");
    s.ListType = 4;
    s.ObservationsURL = QStringLiteral("https://example.invalid/obs?x=1&y=2");
    s.PollTime = 45;
    s.TitleBarStation = QStringLiteral("Pointe-à-Pitre, l'Île");
    s.CompassStation = QStringLiteral("Cape Town; \"Harbour\"");
    s.CompassType = 0;
    // The values are name, order, width and format. HasStoredWidth is left out, and the width must
    // be saved all the same.
    s.m_columns[1][2] = { QStringLiteral("Temp °C"), 4, 73, QStringLiteral("%H:%M") };
    // The third series has a reading, a style and a colour that are not known ones. Its texts must
    // come back unchanged rather than be corrected or dropped.
    s.m_series = { Series("Sandy Point", "Wind Speed", "Dash", "Blue"),
        Series("Cape Town; \"Harbour\"", "Temperature", "Solid", "Red"),
        Series("Odd", "wind speed", "Nope", "Mauve"), Series("Tarifa", "Wind Gust", "Dot", "Green") };
    s.ListStation = QStringLiteral("Île de Ré");
    s.SpeedUnitName = QStringLiteral("m/s");
    s.TemperatureUnitName = QStringLiteral("F");
    s.GraphDays = 14;
    s.GraphFollowsToday = true;
    s.StaleMinutes = 0;
    s.FrozenCount = 30;
    s.SortColumn = 4;
    s.SortDescending = true;
    // A rule is stored as text and not checked on the way, so one that makes no sense is kept in
    // its place like the others.
    s.AlarmRules = { QStringLiteral("Tarifa|15|25|SW|W|1"), QStringLiteral("not a rule, ; \"at all\""),
        QStringLiteral("|30||||1"), QStringLiteral("Île de Ré|0|0.1|NNW|NNE|0") };
    s.QuietFrom = QStringLiteral("22:30");
    s.QuietTo = QStringLiteral("06:00");
    Save(temp, s);

    const AppSettings back = Load(temp);
    EXPECT_EQ(back.Left, -1700);
    EXPECT_EQ(back.Top, -20);
    EXPECT_EQ(back.Right, -900);
    EXPECT_EQ(back.Bottom, 640);
    EXPECT_EQ(back.CompassLeft, -300);
    EXPECT_EQ(back.CompassTop, -250);
    EXPECT_EQ(back.CompassRight, -200);
    EXPECT_EQ(back.CompassBottom, -150);
    EXPECT_EQ(back.Split, 333);
    EXPECT_EQ(back.Database, s.Database);
    EXPECT_EQ(back.ListType, 4);
    EXPECT_EQ(back.ObservationsURL, s.ObservationsURL);
    EXPECT_EQ(back.PollTime, 45);
    EXPECT_EQ(back.TitleBarStation, s.TitleBarStation);
    EXPECT_EQ(back.CompassStation, s.CompassStation);
    EXPECT_EQ(back.CompassType, 0);
    EXPECT_EQ(back.m_columns[1][2].Name, u"Temp °C");
    EXPECT_EQ(back.m_columns[1][2].Order, 4);
    EXPECT_EQ(back.m_columns[1][2].Width, 73);
    EXPECT_EQ(back.m_columns[1][2].Format, u"%H:%M");
    EXPECT_EQ(back.m_columns[0][2].Name, u"Temperature");
    // This column was never changed, but saving writes every width of this group, so after the
    // first save even a default width counts as stored.
    EXPECT_TRUE(back.m_columns[0][2].HasStoredWidth);
    EXPECT_EQ(back.ListStation, u"Île de Ré");
    EXPECT_EQ(back.SpeedUnitName, u"m/s");
    EXPECT_EQ(back.TemperatureUnitName, u"F");
    EXPECT_EQ(back.GraphDays, 14);
    EXPECT_TRUE(back.GraphFollowsToday);
    EXPECT_EQ(back.StaleMinutes, 0);
    EXPECT_EQ(back.FrozenCount, 30);
    EXPECT_EQ(back.SortColumn, 4);
    EXPECT_TRUE(back.SortDescending);
    EXPECT_EQ(back.AlarmRules, s.AlarmRules);
    EXPECT_EQ(back.QuietFrom, u"22:30");
    EXPECT_EQ(back.QuietTo, u"06:00");
    // Nobody set this flag before saving: it follows from finding all four edges in the file.
    EXPECT_TRUE(back.HasWindowRect);
    EXPECT_TRUE(back.HasCompassRect);

    ASSERT_EQ(back.m_series.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back.m_series[i].m_station, s.m_series[i].m_station);
        EXPECT_EQ(back.m_series[i].m_reading, s.m_series[i].m_reading);
        EXPECT_EQ(back.m_series[i].m_style, s.m_series[i].m_style);
        EXPECT_EQ(back.m_series[i].m_colour, s.m_series[i].m_colour);
    }
    EXPECT_EQ(back.m_series[0].m_kind, ReadingWindSpeed);
    EXPECT_EQ(back.m_series[1].m_kind, ReadingTemperature);
    // The name differs from Wind Speed only in case, and after a round trip it still has no kind.
    EXPECT_EQ(back.m_series[2].m_kind, ReadingNone);
    EXPECT_EQ(back.m_series[3].m_kind, ReadingWindGust);
}

TEST(Settings, storedKeys_haveTheirNamesAndForms)
{
    TempSettings temp;
    AppSettings s = Load(temp);
    s.m_columns[1][2].Width = 77;
    s.m_series = { Series("A", "Wind Speed", "Dash", "Blue"), Series("B", "Temperature", "Dot", "Red") };
    Save(temp, s);

    auto store = temp.Store();
    store->beginGroup(QStringLiteral("Options"));
    // The keys count from 1 and the arrays from 0, so m_columns[1][2] is List2.Col3.
    EXPECT_EQ(store->value(QStringLiteral("List2.Col3.Width")).toInt(), 77);
    EXPECT_EQ(store->value(QStringLiteral("List1.Col1.Name")).toString(), u"Station");
    EXPECT_EQ(store->value(QStringLiteral("List2.Col5.Format")).toString(), QString());
    // Style comes before colour, and every field ends in a bar.
    EXPECT_EQ(
        store->value(QStringLiteral("Series")).toString(), u"A|Wind Speed|Dash|Blue|B|Temperature|Dot|Red|");
    // Sixteen single values (eight edges, Split, Database, ListType, ObservationsURL, PollTime,
    // two stations and CompassType), then 2 sets of 5 columns with 4 keys each, which is 40, and
    // Series. A new key in this group breaks the sum; newer settings go to other groups.
    EXPECT_EQ(store->childKeys().size(), 16 + 40 + 1);
    store->endGroup();
    // The list's station by name lives with the other display choices, beside the index in ListType.
    EXPECT_EQ(store->value(QStringLiteral("Display/ListStation")).toString(), QString());
    // The units live in [Display] too, never as new keys of [Options].
    EXPECT_EQ(store->value(QStringLiteral("Display/SpeedUnit")).toString(), u"kts");
    EXPECT_EQ(store->value(QStringLiteral("Display/TemperatureUnit")).toString(), u"C");
    // So does the graph's range, as whole numbers that a person can edit.
    EXPECT_EQ(store->value(QStringLiteral("Display/GraphDays")).toString(), u"1");
    // A bool is written as 0 or 1, not as the words false and true that QSettings would use for
    // it.
    EXPECT_EQ(store->value(QStringLiteral("Display/GraphFollowsToday")).toString(), u"0");
    EXPECT_EQ(store->value(QStringLiteral("Display/StaleMinutes")).toString(), u"60");
    EXPECT_EQ(store->value(QStringLiteral("Display/FrozenCount")).toString(), u"12");
    EXPECT_EQ(store->value(QStringLiteral("Display/SortColumn")).toString(), u"-1");
    EXPECT_EQ(store->value(QStringLiteral("Display/SortDescending")).toString(), u"0");
    // Without alarm rules or quiet hours the file gains no alarm group.
    EXPECT_FALSE(store->childGroups().contains(u"Alarms"));
    // Looks at the bytes as well, so that not even an empty group header gets by.
    EXPECT_FALSE(ReadFileBytes(temp.FilePath()).contains("Alarms"));
    store->beginGroup(QStringLiteral("Options"));

    s.m_series.clear();
    // The group must be closed before saving: an open one would be put in front of every key that
    // SaveSettings writes.
    store->endGroup();
    SaveSettings(s, *store);
    store->sync();
    // Without series the old value must not stay behind, or the removed series would be back at
    // the next start.
    EXPECT_EQ(temp.Store()->value(QStringLiteral("Options/Series")).toString(), QString());
}

TEST(Settings, seriesValue_isSplitAtBars)
{
    struct Case {
        const char* value;
        // Station, reading, style and colour, in the order in which they are stored.
        std::vector<std::array<const char*, 4>> expected;
    };
    // The last bar may be missing, and a series that is cut short gets empty texts for the rest:
    // "B|Temperature|" gives B with neither style nor colour. An empty field in the middle keeps
    // its place, so the fields after it don't move up.
    const Case cases[] = {
        { "Sandy Point|Wind Speed|Dash|Blue|", { { "Sandy Point", "Wind Speed", "Dash", "Blue" } } },
        { "Sandy Point|Wind Speed|Dash|Blue", { { "Sandy Point", "Wind Speed", "Dash", "Blue" } } },
        { "A|Wind Speed|Dash|Blue|B|Temperature|",
            { { "A", "Wind Speed", "Dash", "Blue" }, { "B", "Temperature", "", "" } } },
        { "A||Dot|Red|", { { "A", "", "Dot", "Red" } } },
        { "", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TempSettings temp;
        temp.WriteFile(QByteArray("[Options]\nSeries=\"") + c.value + "\"\n");
        const AppSettings s = Load(temp);
        ASSERT_EQ(s.m_series.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(s.m_series[i].m_station, QString::fromUtf8(c.expected[i][0]));
            EXPECT_EQ(s.m_series[i].m_reading, QString::fromUtf8(c.expected[i][1]));
            EXPECT_EQ(s.m_series[i].m_style, QString::fromUtf8(c.expected[i][2]));
            EXPECT_EQ(s.m_series[i].m_colour, QString::fromUtf8(c.expected[i][3]));
        }
    }
}

TEST(Settings, badValues_loadWithoutError)
{
    TempSettings temp;
    // No edge here makes a full window place, as Bottom is missing and the other three are not
    // valid numbers.
    temp.WriteFile("[Options]\n"
                   "PollTime=5\n"
                   "CompassType=7\n"
                   "Split=-40\n"
                   "Top=twelve\n"
                   "Left=12abc\n"
                   "Right=99999999999\n"
                   "ListType=\n"
                   "List1.Col2.Width=wide\n"
                   "List2.Col1.Order=9\n"
                   "TitleBarStation=Cape Town, Harbour\n");
    const AppSettings s = Load(temp);
    // Out-of-range numbers are kept; the parts that use them decide.
    EXPECT_EQ(s.PollTime, 5);
    EXPECT_EQ(s.CompassType, 7);
    EXPECT_EQ(s.Split, -40);
    EXPECT_EQ(s.m_columns[1][0].Order, 9);
    // What is not a 32-bit number takes the default.
    EXPECT_EQ(s.Top, 100);
    // The whole text has to be a number; the leading 12 of 12abc is not taken.
    EXPECT_EQ(s.Left, 100);
    // The largest 32-bit int is 2147483647, so 99999999999 is refused rather than cut down to a
    // wrong edge.
    EXPECT_EQ(s.Right, 300);
    // An empty value counts as no number and gives the default too.
    EXPECT_EQ(s.ListType, 0);
    EXPECT_EQ(s.m_columns[0][1].Width, 100);
    // QSettings reads an unquoted comma as a list of two texts, so the loader has to join them
    // again to get the station's name back.
    EXPECT_EQ(s.TitleBarStation, u"Cape Town, Harbour");
    // A width or an edge that is not a number was never stored: the program fits them as at a first start.
    EXPECT_FALSE(s.m_columns[0][1].HasStoredWidth);
    EXPECT_FALSE(s.HasWindowRect);
}

TEST(Settings, rectangles_areStoredOnlyWithEveryEdge)
{
    struct Case {
        const char* file;
        bool window;
        bool compass;
    };
    // Four edges of 0 are a stored place, so the flag depends on the keys being there and not on
    // their values. One missing edge, or one that is not a number, undoes the whole place, and the
    // two windows are judged separately.
    const Case cases[] = {
        { "[Options]\nLeft=1\nTop=2\nRight=3\nBottom=4\n", true, false },
        { "[Options]\nLeft=1\nTop=2\nRight=3\n", false, false },
        { "[Options]\nCompassLeft=0\nCompassTop=0\nCompassRight=0\nCompassBottom=0\n", false, true },
        { "[Options]\nCompassLeft=5\nCompassTop=5\nCompassRight=x\nCompassBottom=9\n", false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempSettings temp;
        temp.WriteFile(c.file);
        const AppSettings s = Load(temp);
        EXPECT_EQ(s.HasWindowRect, c.window);
        EXPECT_EQ(s.HasCompassRect, c.compass);
    }
}

TEST(Settings, unreadableStore_givesTheDefaults)
{
    TempSettings temp;
    // A folder where the file should be cannot be read, not even by root.
    ASSERT_TRUE(QDir().mkpath(temp.FilePath()));
    // A store that cannot be read must behave like an empty one: the load ends normally and gives
    // the defaults.
    const AppSettings s = Load(temp);
    EXPECT_EQ(s.PollTime, 300);
    EXPECT_EQ(s.Database, u"Data.db");
    EXPECT_EQ(s.m_columns[1][4].Name, u"Wind Speed (kts)");
}

TEST(Settings, alarmRules_areReadInNumberOrderWhateverNumbersAreMissing_andSavedAsRule1ToRuleN)
{
    struct Case {
        const char* file;
        std::vector<const char*> rules;
    };
    // The order is that of the numbers, not of the text, which would put Rule10 and Rule100 before
    // Rule9. Gaps close up, and the order of the lines in the file doesn't matter. Rule0 and
    // Rule01 are not rule keys: numbers start at 1 and have no leading zero.
    const Case cases[] = {
        { "[Alarms]\nRule1=a\nRule2=b\nRule3=c\n", { "a", "b", "c" } },
        { "[Alarms]\nRule1=a\nRule2=b\nRule4=d\n", { "a", "b", "d" } },
        { "[Alarms]\nRule2=b\nRule3=c\n", { "b", "c" } },
        { "[Alarms]\nRule10=j\nRule9=i\nRule100=k\nRule1=a\n", { "a", "i", "j", "k" } },
        { "[Alarms]\nRule0=z\nRule1=a\nRule01=y\nRule3=c\n", { "a", "c" } },
        // An empty rule is a rule that cannot be read: kept like any other.
        { "[Alarms]\nRule1=\nRule2=|30||||1\n", { "", "|30||||1" } },
        // An unquoted comma makes the store read a list; the rule is its text all the same.
        { "[Alarms]\nRule1=Cape Town, Harbour|15||||1\n", { "Cape Town, Harbour|15||||1" } },
        { "[Alarms]\nRule2=b\nRule1=a\n", { "a", "b" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempSettings temp;
        temp.WriteFile(c.file);
        const AppSettings s = Load(temp);
        std::vector<QString> expected;
        // The expected rules are compared as whole texts, so splitting one at a comma or trimming
        // it would show.
        for (const char* rule : c.rules)
            expected.push_back(QString::fromUtf8(rule));
        EXPECT_EQ(s.AlarmRules, expected);

        // Every rule is written back under the numbers 1 to N, and none of the old numbers is left over to
        // come back as a rule later; keys that are not rule keys stay.
        Save(temp, s);
        auto store = temp.Store();
        store->beginGroup(QStringLiteral("Alarms"));
        QStringList keys;
        // With Rule1, Rule2 and Rule4 in the file, three rules are saved as Rule1 to Rule3, and
        // Rule4 must be gone.
        for (size_t i = 1; i <= expected.size(); ++i)
            keys << QStringLiteral("Rule%1").arg(i);
        for (const char* other : { "Rule0", "Rule01" }) {
            // The equals sign makes the match exact; without it Rule0 would also be found in
            // Rule01.
            if (QByteArray(c.file).contains(QByteArray(other) + '='))
                keys << QString::fromLatin1(other);
        }
        QStringList stored = store->childKeys();
        // Both lists are sorted because only the set of keys matters here, not the order in which
        // the store gives them.
        stored.sort();
        keys.sort();
        EXPECT_EQ(stored, keys);
        store->endGroup();
        // A second load gives the same rules, so renumbering didn't change their order.
        EXPECT_EQ(Load(temp).AlarmRules, expected);
    }
}

TEST(Settings, alarmRulesBeyondTheWatchedOnes_areKeptWhole_andTracedOnceAsNotWatched)
{
    // Three more than the limit: with 1000 watched rules that makes 1003, the numbers the message
    // below must name.
    const int count = int(WatchedAlarmRules) + 3;
    QByteArray file = "[Alarms]\n";
    for (int i = 1; i <= count; ++i)
        file += "Rule" + QByteArray::number(i) + "=|" + QByteArray::number(i) + "||||1\n";
    TempSettings temp;
    temp.WriteFile(file);
    // Set up before the load, since the message is traced while the rules are read.
    TraceCapture trace;
    const AppSettings s = Load(temp);
    ASSERT_EQ(s.AlarmRules.size(), size_t(count));
    // The last rule is beyond the limit and must still be there with its text whole.
    EXPECT_EQ(s.AlarmRules.back(), QStringLiteral("|%1||||1").arg(count));
    QStringList said;
    for (const QString& text : trace.Texts()) {
        if (text.contains(u"alarm rules"))
            said << text;
    }
    // Comparing whole lists also checks the count: the message must come once, not once for each
    // rule too many.
    EXPECT_EQ(said,
        QStringList({ QStringLiteral("Watching the first 1000 of 1003 alarm rules; the other 3 are kept but "
                                     "not watched\n") }));

    // The limit must not shorten the file either: saving writes the rules that are not watched as
    // well.
    Save(temp, s);
    EXPECT_EQ(Load(temp).AlarmRules, s.AlarmRules);
}

TEST(Settings, fewerAlarmRules_removeTheRestFromTheFile_andLeaveTheGroupsOtherKeys)
{
    TempSettings temp;
    temp.WriteFile("[Alarms]\nRule1=Tarifa|15|25|SW|W|1\nRule2=garbage\nRule3=|30||||1\n"
                   "QuietFrom=22:00\nQuietTo=07:00\nKeptByOthers=yes\n");
    AppSettings s = Load(temp);
    ASSERT_EQ(s.AlarmRules.size(), 3u);
    // Only the second rule stays. It moves from Rule2 to Rule1, and the old Rule2 and Rule3 must
    // go.
    s.AlarmRules = { s.AlarmRules[1] };
    // Empty quiet hours remove their keys instead of storing empty ones, which the list of keys
    // below shows.
    s.QuietFrom.clear();
    s.QuietTo.clear();
    Save(temp, s);

    auto store = temp.Store();
    store->beginGroup(QStringLiteral("Alarms"));
    QStringList keys = store->childKeys();
    keys.sort();
    // KeptByOthers is a key the program doesn't know, so it has to survive each save.
    EXPECT_EQ(keys, QStringList({ QStringLiteral("KeptByOthers"), QStringLiteral("Rule1") }));
    EXPECT_EQ(store->value(QStringLiteral("Rule1")).toString(), u"garbage");
    store->endGroup();

    s.AlarmRules.clear();
    Save(temp, s);
    // Even with no rule left, the group cannot simply be removed as a whole, because the unknown
    // key is still in it.
    EXPECT_EQ(temp.Store()->value(QStringLiteral("Alarms/KeptByOthers")).toString(), u"yes");
    EXPECT_FALSE(ReadFileBytes(temp.FilePath()).contains("Rule"));
}

TEST(Settings, takeField_splitsAtTheFirstBar)
{
    // The function changes its argument: it returns the text before the first bar and leaves what
    // follows the bar. From "a|b||c" come a, b, an empty text and c.
    QString rest = QStringLiteral("a|b||c");
    EXPECT_EQ(TakeField(rest), u"a");
    EXPECT_EQ(rest, u"b||c");
    EXPECT_EQ(TakeField(rest), u"b");
    EXPECT_EQ(TakeField(rest), QString());
    // Without a bar the whole rest is the field, and the argument ends up empty. That is how a
    // series without its last bar is read.
    EXPECT_EQ(TakeField(rest), u"c");
    EXPECT_TRUE(rest.isEmpty());
}

namespace {
// Sets only the three values each source needs; the filter, zone, poll time and enabled flag keep
// the defaults of SourceSettings.
SourceSettings Source(const char* name, FeedFormat format, const char* address)
{
    SourceSettings source;
    source.name = QString::fromUtf8(name);
    source.format = format;
    source.address = QString::fromUtf8(address);
    return source;
}
} // namespace

TEST(Settings, sources_saveThenLoad_givesThemBackInTheirOrder)
{
    TempSettings temp;
    AppSettings s = Load(temp);
    EXPECT_TRUE(s.Sources.empty());

    // The comma in the name must not turn it into a list when the file is read.
    SourceSettings buoys = Source("Buoys, west", FeedFormat::Ndbc, "https://example.invalid/latest_obs.txt");
    buoys.filter.kind = FeedFilter::Kind::Near;
    // The sources are compared for equality below, so the numbers must be written with enough
    // digits to be read back as the same double.
    buoys.filter.latitude = 50.123456789;
    buoys.filter.longitude = -4.5;
    buoys.filter.kilometres = 0.1;
    SourceSettings airports = Source("Airports", FeedFormat::Metar, "http://127.0.0.1:1/metars.csv.gz");
    airports.pollSeconds = 60;
    airports.filter.kind = FeedFilter::Kind::Names;
    // A comma and quotes inside a single name: the list has to come back as three names, not be
    // split again at the comma.
    airports.filter.names
        = { QStringLiteral("EGLL"), QStringLiteral("Pointe-à-Pitre, l'Île"), QStringLiteral("\"Quoted\"") };
    airports.enabled = false;
    SourceSettings alps = Source("Alps", FeedFormat::SwissMetNet, "https://example.invalid/VQHA80.csv");
    alps.pollSeconds = 600;
    alps.filter.kind = FeedFilter::Kind::Names;
    alps.filter.names = { QStringLiteral("ABO") };
    SourceSettings club = Source("Club page", FeedFormat::Table, "http://example.invalid/obs.html?a=1&b=2");
    // Only the table format has a zone of its own; for a format that gives times per row, a Zone
    // key is not read.
    club.zone = QStringLiteral("Europe/Zurich");
    s.Sources = { buoys, airports, alps, club };
    Save(temp, s);

    TraceCapture trace;
    EXPECT_EQ(Load(temp).Sources, s.Sources);
    // Good values must load without any message; a warning at each start would hide the ones that
    // matter.
    EXPECT_TRUE(trace.Texts().isEmpty()) << trace.All().toStdString();

    const QByteArray file = ReadFileBytes(temp.FilePath());
    // This is the array notation of QSettings, with entries numbered from 1. The keys of a group
    // are written in sorted order, so 1\Address comes right after the header.
    EXPECT_TRUE(file.contains("[Sources]\n1\\Address=https://example.invalid/latest_obs.txt\n"))
        << file.data();
    EXPECT_TRUE(file.contains("1\\Filter=near\n")) << file.data();
    // The three numbers are stored as an ini list, which is why there are no quotes around them.
    EXPECT_TRUE(file.contains("1\\Near=50.123456789, -4.5, 0.1\n")) << file.data();
    EXPECT_TRUE(file.contains("2\\Format=metar\n")) << file.data();
    EXPECT_TRUE(file.contains("2\\Enabled=0\n")) << file.data();
    EXPECT_TRUE(file.contains("4\\Zone=Europe/Zurich\n")) << file.data();
    EXPECT_TRUE(file.contains("size=4\n")) << file.data();

    // Fewer sources leave no keys of the others behind.
    s.Sources = { alps };
    Save(temp, s);
    EXPECT_EQ(Load(temp).Sources, s.Sources);
    EXPECT_FALSE(ReadFileBytes(temp.FilePath()).contains("2\\")) << ReadFileBytes(temp.FilePath()).data();
}

TEST(Settings, noSources_writeNoSourcesGroup_andRemoveTheLastOnesGroup)
{
    TempSettings temp;
    AppSettings s = Load(temp);
    // Saving without sources must not write even a size of 0.
    Save(temp, s);
    EXPECT_FALSE(ReadFileBytes(temp.FilePath()).contains("Sources"));

    s.Sources = { Source("Airports", FeedFormat::Metar, "https://example.invalid/metars.csv") };
    Save(temp, s);
    EXPECT_TRUE(ReadFileBytes(temp.FilePath()).contains("[Sources]"));
    s.Sources.clear();
    Save(temp, s);
    // The group written by the save before has to go entirely, its header and size included.
    EXPECT_FALSE(ReadFileBytes(temp.FilePath()).contains("Sources"));
    EXPECT_TRUE(Load(temp).Sources.empty());
}

TEST(Settings, sourcesValuesThatCannotBeUsed_areTracedOnce_andTheSourceKeptButNotEnabled)
{
    // A source with nothing wrong. Cases add one line to it, so what they test is the only thing
    // that can cause a message.
    const QByteArray good = "Format=metar\nAddress=https://example.invalid/m.csv\n";
    // There are two kinds of bad value. A poll time or a zone has a usable substitute, so the
    // source stays enabled with it. A format, address, filter or Enabled value that cannot be
    // understood has none, so the source is turned off but stays in the list. In both cases one
    // message names the source.
    const struct {
        const char* what;
        QByteArray keys; // of source 1, after the name
        bool enabled;
        // Part of the message is enough; the start, with the name of the source, is checked for
        // all cases together.
        const char* traced; // empty: nothing
        std::function<void(const SourceSettings&)> check;
    } cases[] = {
        { "an unknown format is kept as written", "Format=Wunder\nAddress=https://example.invalid/x\n", false,
            "has a format this program does not read: 'Wunder'",
            [](const SourceSettings& s) { EXPECT_EQ(s.storedFormat, u"Wunder"); } },
        { "a format in capitals is read", "Format=NDBC\nAddress=https://example.invalid/x\n", true, "",
            [](const SourceSettings& s) {
                // The format was recognised, so storedFormat stays empty; it is filled only for a
                // name the program doesn't know.
                EXPECT_EQ(s.format, FeedFormat::Ndbc);
                EXPECT_TRUE(s.storedFormat.isEmpty());
            } },
        { "no format", "Address=https://example.invalid/x\n", false,
            "has a format this program does not read", [](const SourceSettings&) {} },
        { "an ftp address", "Format=metar\nAddress=ftp://example.invalid/m.csv\n", false,
            "has an address that is not http or https: 'ftp://example.invalid/m.csv'",
            [](const SourceSettings& s) { EXPECT_EQ(s.address, u"ftp://example.invalid/m.csv"); } },
        { "no address", "Format=metar\n", false, "has an address that is not http or https",
            [](const SourceSettings&) {} },
        { "a poll under a minute is a minute", good + "PollSeconds=5\n", true,
            "has PollSeconds 5; it is polled every 60 s",
            [](const SourceSettings& s) { EXPECT_EQ(s.pollSeconds, 60); } },
        { "a poll that is not a number is the proposed one", good + "PollSeconds=often\n", true,
            "has PollSeconds 'often', not a number; it is polled every 300 s",
            [](const SourceSettings& s) { EXPECT_EQ(s.pollSeconds, 300); } },
        { "an unknown zone is this computer's",
            "Format=table\nAddress=https://example.invalid/x\nZone=Mars/Olympus\n", true,
            "has the time zone 'Mars/Olympus'",
            [](const SourceSettings& s) { EXPECT_TRUE(s.zone.isEmpty()); } },
        { "a zone of a per-row format is not read", good + "Zone=Europe/Zurich\n", true, "",
            [](const SourceSettings& s) { EXPECT_TRUE(s.zone.isEmpty()); } },
        { "an unknown filter", good + "Filter=some\n", false,
            "has a filter that is not all, names or near: 'some'",
            [](const SourceSettings& s) { EXPECT_EQ(s.filter.kind, FeedFilter::Kind::All); } },
        { "names that name none", good + "Filter=names\nStations=, \n", false,
            "keeps the stations that Stations names, which names none",
            [](const SourceSettings& s) { EXPECT_EQ(s.filter.kind, FeedFilter::Kind::Names); } },
        { "names written by hand are trimmed", good + "Filter=Names\nStations=EGLL,  LFPG ,\n", true, "",
            [](const SourceSettings& s) {
                // The blanks around the names and the empty entry after the last comma are
                // dropped.
                EXPECT_EQ(s.filter.names, QStringList({ QStringLiteral("EGLL"), QStringLiteral("LFPG") }));
            } },
        { "near with two numbers", good + "Filter=near\nNear=50, 4\n", false,
            "but Near is not a latitude, longitude and km: '50, 4'",
            [](const SourceSettings& s) { EXPECT_EQ(s.filter.kind, FeedFilter::Kind::Near); } },
        { "near off the globe", good + "Filter=near\nNear=91,0,10\n", false,
            "but Near is not a latitude, longitude and km", [](const SourceSettings&) {} },
        { "near no distance", good + "Filter=near\nNear=50,0,0\n", false,
            "but Near is not a latitude, longitude and km", [](const SourceSettings&) {} },
        { "near written by hand", good + "Filter=near\nNear=50.5,-4,25\n", true, "",
            [](const SourceSettings& s) {
                // The latitude, longitude and distance are read in that order, with or without
                // blanks after the commas.
                EXPECT_EQ(s.filter, (FeedFilter { FeedFilter::Kind::Near, {}, 50.5, -4, 25 }));
            } },
        { "near for a format without positions",
            "Format=swissmetnet\nAddress=https://example.invalid/x\nFilter=near\nNear=46,7,20\n", false,
            "keeps the stations near a point, which its format does not give: 'swissmetnet'",
            [](const SourceSettings&) {} },
        { "enabled neither on nor off", good + "Enabled=maybe\n", false, "has Enabled 'maybe'",
            [](const SourceSettings&) {} },
        { "enabled as true", good + "Enabled=true\n", true, "", [](const SourceSettings&) {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempSettings temp;
        temp.WriteFile("[Sources]\nsize=1\n1\\Name=Mine\n1\\"
            + QByteArray(c.keys).replace("\n", "\n1\\").chopped(3) + "\n");
        TraceCapture trace;
        const AppSettings s = Load(temp);
        ASSERT_EQ(s.Sources.size(), 1u);
        EXPECT_EQ(s.Sources[0].name, u"Mine");
        EXPECT_EQ(s.Sources[0].enabled, c.enabled);
        c.check(s.Sources[0]);
        QStringList said;
        // Only messages about sources count, so a message about something else does not disturb
        // the test.
        for (const QString& text : trace.Texts()) {
            if (text.contains(u"source"))
                said << text;
        }
        if (*c.traced == '\0') {
            EXPECT_TRUE(said.isEmpty()) << said.join(u'|').toStdString();
        } else {
            // One bad value gives one message; the list is printed if there are more or none.
            ASSERT_EQ(said.size(), 1) << said.join(u'|').toStdString();
            EXPECT_TRUE(said[0].contains(QString::fromUtf8(c.traced))) << said[0].toStdString();
            EXPECT_TRUE(said[0].startsWith(u"The source 'Mine' ")) << said[0].toStdString();
        }
        // Saved and read again, the source is the same: what could not be used stays as it was read.
        Save(temp, s);
        // The comparison includes the enabled flag and the stored format, so an unknown format
        // must be written back under the name it was read with.
        EXPECT_EQ(Load(temp).Sources, s.Sources);
    }
}

TEST(Settings, sourcesEntries_areReadInNumberOrderWhateverTheSize_andNamedApart)
{
    TempSettings temp;
    // The size says 1, but the entries are found by their numbers: 2, 7, 9 and 10 are all read, in
    // that order. An entry under x has no number and is left out.
    temp.WriteFile("[Sources]\nsize=1\n"
                   "7\\Name=B\n7\\Format=metar\n7\\Address=https://example.invalid/b\n"
                   "2\\Name=A\n2\\Format=ndbc\n2\\Address=https://example.invalid/a\n"
                   "9\\Name=A\n9\\Format=ndbc\n9\\Address=https://example.invalid/c\n"
                   "10\\Format=ndbc\n10\\Address=https://example.invalid/d\n"
                   "x\\Name=Not an entry\n");
    TraceCapture trace;
    const AppSettings s = Load(temp);
    QStringList names;
    for (const SourceSettings& source : s.Sources)
        names << source.name;
    // The numbers in the new names are places in the list, not key numbers: entry 9 is third and
    // becomes A (3), and entry 10 is fourth and becomes Source 4.
    EXPECT_EQ(names,
        QStringList({ QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A (3)"),
            QStringLiteral("Source 4") }));
    // The later of the two sources named A is the one renamed, as its address shows; the first
    // keeps its name.
    EXPECT_EQ(s.Sources[2].address, u"https://example.invalid/c");
    EXPECT_TRUE(trace.Contains(QStringLiteral("A second source is named 'A'; it is called 'A (3)'\n")));
    EXPECT_TRUE(trace.Contains(QStringLiteral("Source 4 has no name; it is called 'Source 4'\n")));
}

TEST(Settings, gustColumns_areKeptInDisplay_andAnOptionsOnlyFileReadsAndWritesBackItsColumnKeysAsItHeldThem)
{
    TempSettings temp;
    // A file of the version before gusts: the columns moved and resized, nothing of a gust column.
    QByteArray options("[Options]\n");
    // The columns are stored in reverse: with five columns the first gets order 4 and the last 0,
    // and the widths run from 61 to 65. No value is thus at its default by chance.
    for (int set = 1; set <= ColumnSetCount; ++set)
        for (int c = 1; c <= ColumnCount; ++c)
            options += QStringLiteral("List%1.Col%2.Name=Title %1%2\nList%1.Col%2.Order=%3\n"
                                      "List%1.Col%2.Width=%4\nList%1.Col%2.Format=\n")
                           .arg(set)
                           .arg(c)
                           .arg(ColumnCount - c)
                           .arg(60 + c)
                           .toUtf8();
    temp.WriteFile(options);
    // Lists the column keys of Options with their values. The dot leaves out ListType, which also
    // starts with List but belongs to no column.
    const auto optionKeys = [&temp] {
        auto store = temp.Store();
        store->beginGroup(QStringLiteral("Options"));
        QStringList keys;
        for (const QString& key : store->childKeys())
            if (key.startsWith(u"List") && key.contains(u'.'))
                keys << key + u'=' + store->value(key).toString();
        return keys;
    };
    // Taken before the first load, so it shows the file exactly as it was written by hand.
    const QStringList before = optionKeys();

    AppSettings s = Load(temp);
    for (int set = 0; set < ColumnSetCount; ++set) {
        SCOPED_TRACE(set);
        for (int c = 0; c < ColumnCount; ++c) {
            // The same reversed order counted from 0: the key Col1 is c = 0, with order
            // ColumnCount - 1.
            EXPECT_EQ(s.m_columns[set][c].Order, ColumnCount - 1 - c);
            EXPECT_EQ(s.m_columns[set][c].Width, 61 + c);
        }
        const ListColumn& gust = s.m_gustColumns[set];
        EXPECT_EQ(gust.Name, u"Wind Gust (kts)");
        // A value that no real position has marks a column that was never placed, so it can appear
        // beside Wind Speed wherever the user moved that.
        EXPECT_EQ(gust.Order, -1) << "just after Wind Speed";
        EXPECT_FALSE(gust.HasStoredWidth);
        EXPECT_TRUE(s.m_gustShown[set]);
    }
    Save(temp, s);
    // Saving writes the columns of Options again, but the gust column must not become one more
    // column among them.
    EXPECT_EQ(optionKeys(), before) << "the column keys keep their values and no new ones join them";
    {
        auto store = temp.Store();
        EXPECT_FALSE(store->contains(QStringLiteral("Display/List1.Gust.Width")))
            << "a width the column never had stays for the list to fit";
        EXPECT_FALSE(store->contains(QStringLiteral("Options/List1.Gust.Name")));
    }

    // The values are name, order, width, format and whether the width is stored. The first set
    // changes all but the format; the second changes only order and width and keeps its default
    // name.
    s.m_gustColumns[0] = { QStringLiteral("Gust"), 0, 70, QString(), true };
    s.m_gustShown[0] = false;
    s.m_gustColumns[1].Order = 5;
    s.m_gustColumns[1].Width = 90;
    s.m_gustColumns[1].HasStoredWidth = true;
    Save(temp, s);
    {
        // Shown is stored beside the column's own values, so a hidden column keeps its name, place
        // and width for when it is shown again.
        auto store = temp.Store();
        EXPECT_EQ(store->value(QStringLiteral("Display/List1.Gust.Name")).toString(), u"Gust");
        EXPECT_EQ(store->value(QStringLiteral("Display/List1.Gust.Shown")).toInt(), 0);
        EXPECT_EQ(store->value(QStringLiteral("Display/List2.Gust.Order")).toInt(), 5);
    }
    const AppSettings again = Load(temp);
    for (int set = 0; set < ColumnSetCount; ++set) {
        SCOPED_TRACE(set);
        EXPECT_EQ(again.m_gustColumns[set].Name, s.m_gustColumns[set].Name);
        EXPECT_EQ(again.m_gustColumns[set].Order, s.m_gustColumns[set].Order);
        EXPECT_EQ(again.m_gustColumns[set].Width, s.m_gustColumns[set].Width);
        // Both sets have a stored width now, unlike after the first load, when the width was left
        // for the list to fit.
        EXPECT_TRUE(again.m_gustColumns[set].HasStoredWidth);
        EXPECT_EQ(again.m_gustShown[set], s.m_gustShown[set]);
    }
    // Moving, renaming and hiding the gust column leaves the keys of the other columns untouched.
    EXPECT_EQ(optionKeys(), before);
}

TEST(Settings, web_isOffOnLoopbackByDefault_writesNoGroupThen_andSavesThenLoadsWhatIsNot)
{
    TempSettings temp;
    AppSettings s = Load(temp);
    EXPECT_FALSE(s.Web.enabled);
    EXPECT_FALSE(s.Web.otherComputers);
    EXPECT_EQ(s.Web.port, 8766);
    EXPECT_TRUE(s.Web.keyHash.isEmpty());
    Save(temp, s);
    // While everything is at its default the file doesn't even get the group.
    EXPECT_FALSE(ReadFileBytes(temp.FilePath()).contains("Web"));

    const QString hash = QStringLiteral("1bd97306329245c2384b99cb9f375a6636485a55289c4a2c8f34f7107fadb31c");
    s.Web = { true, true, 9000, hash };
    Save(temp, s);
    // Compares the whole web record, so a field that is not saved would show here.
    EXPECT_EQ(Load(temp).Web, s.Web);
    auto store = temp.Store();
    store->beginGroup(QStringLiteral("Web"));
    EXPECT_EQ(store->value(QStringLiteral("Enabled")).toString(), u"1");
    EXPECT_EQ(store->value(QStringLiteral("OtherComputers")).toString(), u"1");
    EXPECT_EQ(store->value(QStringLiteral("Port")).toString(), u"9000");
    EXPECT_EQ(store->value(QStringLiteral("KeyHash")).toString(), hash);
    store->endGroup();

    // Back at the defaults, the keys go, and the key's hash with them.
    s.Web = { true, false, DefaultWebPort, QString() };
    Save(temp, s);
    // Enabled is not at its default, so the group stays, while each of the other keys goes on its
    // own.
    EXPECT_EQ(Load(temp).Web, s.Web);
    EXPECT_FALSE(ReadFileBytes(temp.FilePath()).contains("KeyHash"));
    EXPECT_FALSE(ReadFileBytes(temp.FilePath()).contains("Port"));
}

TEST(Settings, webPortOutsideOneTo65535_isReadAsTheDefault_andTraced)
{
    const struct {
        const char* stored;
        int port;
        bool traced;
    } cases[] = {
        { "1", 1, false },
        { "65535", 65535, false },
        { " 8080 ", 8080, false },
        { "0", 8766, true },
        { "65536", 8766, true },
        { "-80", 8766, true },
        { "99999999999", 8766, true },
        { "http", 8766, true },
        { "", 8766, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        TempSettings temp;
        temp.WriteFile(QByteArray("[Web]\nEnabled=1\nPort=") + c.stored + "\n");
        TraceCapture trace;
        const AppSettings s = Load(temp);
        // A bad port doesn't turn the pages off; only the port is replaced.
        EXPECT_TRUE(s.Web.enabled);
        EXPECT_EQ(s.Web.port, c.port);
        // Checks both ways: a good port must not be traced either.
        EXPECT_EQ(trace.Contains(QStringLiteral("port")), c.traced) << trace.All().toStdString();
    }
}

TEST(Settings, everyKeyOfTheTable_readsItsDefault_savesThenLoadsAnotherValue_andIsWrittenByItsRule)
{
    TempSettings temp;
    const AppSettings defaults = Load(temp);
    // Filled by the first walk through the table and used again below, when every key must be in
    // the file.
    QStringList paths;
    VisitSettingsKeys(defaults, [&paths](const auto& key, const auto& field) {
        SCOPED_TRACE(KeyPath(key).toStdString());
        // Two entries with the same path would overwrite each other's value in the file.
        EXPECT_FALSE(paths.contains(KeyPath(key))) << "one key, one field";
        paths << KeyPath(key);
        // The field of a width key is the whole column, as the width and its stored flag belong
        // together, while the fallback is only the number.
        if constexpr (std::is_same_v<std::decay_t<decltype(field)>, ListColumn>) {
            EXPECT_EQ(field.Width, key.fallback);
            EXPECT_FALSE(field.HasStoredWidth);
        } else {
            EXPECT_EQ(field, key.fallback);
        }
    });

    {
        auto store = temp.Store();
        // No sync is needed here: the same store is asked afterwards, and it knows its own
        // changes.
        SaveSettings(defaults, *store);
        VisitSettingsKeys(defaults, [&store](const auto& key, const auto&) {
            EXPECT_EQ(store->contains(KeyPath(key)), WrittenAtItsDefault(key.rule))
                << KeyPath(key).toStdString();
        });
    }

    AppSettings changed = defaults;
    // Takes the field as a reference that is not const, so the visit changes the record itself.
    // Each type gets a value derived from its fallback, which keeps this right when a default
    // changes or a key is added.
    VisitSettingsKeys(changed, [](const auto& key, auto& field) {
        using Field = std::decay_t<decltype(field)>;
        if constexpr (std::is_same_v<Field, ListColumn>) {
            field.Width = key.fallback + 7;
            // Without the flag the width would count as never stored, and a key with the rule
            // WhenStored would not be written.
            field.HasStoredWidth = true;
        } else if constexpr (std::is_same_v<Field, int>) {
            field = key.fallback + 7;
        } else if constexpr (std::is_same_v<Field, bool>) {
            field = !key.fallback;
        } else if (key.rule == KeyRule::PageZone) {
            // This key gets the name of a real time zone, because arbitrary text would not be a
            // zone at all.
            field = QStringLiteral("Europe/Paris");
        } else {
            // A comma, quotes and a semicolon, which a hand-edited file would read otherwise.
            field = key.fallback + QStringLiteral("Île, \"Ré\"; Ouest");
        }
    });
    const QStringList before = TableValues(defaults);
    const QStringList after = TableValues(changed);
    // A value equal to its default would pass the round trip even if it were never saved, so the
    // test checks its own data first.
    for (qsizetype i = 0; i < before.size(); ++i)
        EXPECT_NE(after[i], before[i]) << "the test gives every key another value";

    Save(temp, changed);
    // The stored flag is part of the text, so this also checks that the widths come back as stored
    // ones.
    EXPECT_EQ(TableValues(Load(temp)), after);
    {
        auto store = temp.Store();
        // With no value at its default, every key has to be there, whatever its rule.
        for (const QString& path : paths)
            EXPECT_TRUE(store->contains(path)) << path.toStdString();
    }

    // Back at the defaults, the keys kept only when not at the default go; the widths stay for the list.
    Save(temp, defaults);
    {
        auto store = temp.Store();
        // The default record has no stored widths, so saving it neither writes those keys nor
        // removes the ones from the save before.
        VisitSettingsKeys(defaults, [&store](const auto& key, const auto&) {
            EXPECT_EQ(store->contains(KeyPath(key)),
                WrittenAtItsDefault(key.rule) || key.rule == KeyRule::WhenStored)
                << KeyPath(key).toStdString();
        });
    }

    // Keeping the windows' places writes every key but theirs.
    TempSettings kept;
    {
        // A new file is needed: the other one already has the places, and their keys would be
        // found whether this save wrote them or not.
        auto store = kept.Store();
        SaveSettings(changed, *store, WindowPlaces::Keep);
        // The places differ from their defaults here, so it is only WindowPlaces::Keep that holds
        // them back.
        VisitSettingsKeys(changed, [&store](const auto& key, const auto&) {
            EXPECT_EQ(store->contains(KeyPath(key)), key.rule != KeyRule::Place)
                << KeyPath(key).toStdString();
        });
    }
}
