/*
 * Drives the alarms page of the options sheet and its rule editor with simulated keys and clicks,
 * then checks the list, the prompts raised and the stored settings. A Sheet owns the settings and
 * the dialog over them, and gives the page a runner that hands an opened editor to the inEditor
 * callback. The callback therefore has to be set before the button is pressed, and has finished
 * when the press returns. Rules travel as texts with fields parted by "|", which the tests compare
 * exactly. The temporary database decides which stations the editor offers and whether a gust is
 * on record.
 */
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>

#include "DbRows.h"
#include "GuiApp.h"
#include "Mnemonics.h"
#include "TempDatabase.h"
#include "TempSettings.h"
#include "TestPrompt.h"
#include "db/DaoDatabase.h"
#include "mainframe/AlarmRuleDlg.h"
#include "mainframe/AlarmsPpg.h"
#include "mainframe/Options.h"
#include "settings/AppSettings.h"

namespace {
// Zero-based place among the sheet's six tabs; the first test checks it against AlarmsPage().
// Moving tabs also affects the literal 3 in the applied-unit test.
constexpr int AlarmsIndex = 4;

// Searches all descendants by object name and type. A miss is reported with the name but does not
// end the test here, since ASSERT needs a function returning void; the caller then gets null.
template <typename Widget> Widget* FindIn(const QWidget& root, const char* name)
{
    auto* widget = root.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Replaces the whole text: select everything, delete it, then type. An empty text leaves the field
// cleared, and going through key events lets the widget react as it does to real typing.
void Type(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Chooses with the arrow keys, as a person does on a closed list.
void Choose(QComboBox* list, int index)
{
    list->setFocus();
    // Worked out once before the loop, as the current index moves with each key. From 0 to 11 this
    // sends eleven Downs, from 13 to 11 two Ups, and for the entry already chosen none.
    const int steps = index - list->currentIndex();
    for (int i = 0; i < std::abs(steps); ++i)
        QTest::keyClick(list, steps > 0 ? Qt::Key_Down : Qt::Key_Up);
}

// The rule editor as a person fills it in. Null fields are left as they are.
struct Typed {
    // The list's entries are 0 for Any, 1 for N, ... 16 for NNW.
    Typed(const char* station = nullptr, const char* from = nullptr, const char* to = nullptr,
        std::optional<int> directionFrom = std::nullopt, std::optional<int> directionTo = std::nullopt,
        std::optional<bool> enabled = std::nullopt)
        : station(station)
        , from(from)
        , to(to)
        , directionFrom(directionFrom)
        , directionTo(directionTo)
        , enabled(enabled)
    { }

    // Null and "" differ here: null skips the field, while "" empties it, which for the station
    // means any station.
    const char* station;
    const char* from;
    const char* to;
    // Indexes into the editor's lists, so 11 and 13 give the sector stored as SW and W.
    std::optional<int> directionFrom;
    std::optional<int> directionTo;
    std::optional<bool> enabled;
};

// Enters the values but presses neither OK nor Cancel, so a caller can still look at the editor or
// fill in more before it closes.
void Fill(CAlarmRuleDlg& editor, const Typed& typed)
{
    if (typed.station)
        Type(FindIn<QComboBox>(editor, "station")->lineEdit(), QString::fromUtf8(typed.station));
    if (typed.from)
        Type(FindIn<QLineEdit>(editor, "speedFrom"), QString::fromUtf8(typed.from));
    if (typed.to)
        Type(FindIn<QLineEdit>(editor, "speedTo"), QString::fromUtf8(typed.to));
    if (typed.directionFrom)
        Choose(FindIn<QComboBox>(editor, "directionFrom"), *typed.directionFrom);
    if (typed.directionTo)
        Choose(FindIn<QComboBox>(editor, "directionTo"), *typed.directionTo);
    // Space toggles the box, so it is pressed only when the present state differs from the wanted
    // one. The box is looked up even when no state is given, which also checks that it exists.
    auto* enabled = FindIn<QCheckBox>(editor, "enabled");
    if (typed.enabled && enabled->isChecked() != *typed.enabled) {
        enabled->setFocus();
        QTest::keyClick(enabled, Qt::Key_Space);
    }
}

// A new observations database with these stations, and settings that name it.
AppSettings WithStations(const TempDatabase& temp, const QStringList& stations)
{
    // Lives as long as the test program, so every call gets a new file name: Data1.db, then
    // Data2.db. Tests that make settings in a loop over one TempDatabase thus start from a fresh
    // record.
    static int made = 0;
    AppSettings settings;
    settings.Database = temp.Create(QStringLiteral("Data%1.db").arg(++made));
    settings.PollTime = 300;
    // Starting unit for the tests; one that needs another unit overwrites this before building its
    // Sheet.
    settings.SpeedUnitName = QStringLiteral("kts");
    settings.TemperatureUnitName = QStringLiteral("C");
    CDaoDatabase db;
    db.Open(settings.Database);
    // Bound as a parameter, so names with accents or a bar need no quoting in the SQL.
    for (const QString& station : stations)
        db.Execute(QStringLiteral("INSERT INTO Station (Station) VALUES (?)"), { station });
    return settings;
}

// One opened options sheet with the alarms page in front, plus what the tests need to work it and
// read the outcome. The runner captures this object's address, so it has to stay where it was
// built.
struct Sheet {
    // Works on its own copy of the settings, which leaves the caller's initial value untouched for
    // comparing afterwards.
    explicit Sheet(const AppSettings& initial)
        : settings(initial)
        , dialog(settings, nullptr)
    {
        dialog.show();
        // Keyboard focus takes effect only in an active window, and several tests check where the
        // focus went.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QTabBar* tabs = FindIn<QTabWidget>(dialog, "tabs")->tabBar();
        // The page has to be the current tab, since widgets on a hidden page report themselves as
        // not visible.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(AlarmsIndex).center());
        // Stands in for a blocking modal loop: the editor is shown, the callback works it, and the
        // result goes back to the page within the same click. No test has to reach into a nested
        // event loop.
        dialog.AlarmsPage()->SetModalRunner([this](QDialog& shown) {
            // A cast to a reference throws when the page shows some other dialog, instead of
            // carrying on with null.
            auto& editor = dynamic_cast<CAlarmRuleDlg&>(shown);
            editor.show();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&editor));
            // Counted before the callback runs, so a test can prove that the editor opened.
            // Without that, checks inside a callback that was not called would pass unnoticed.
            ++editorsRun;
            if (inEditor)
                inEditor(editor);
            // A refused rule leaves the editor open; the person then gives up.
            if (editor.isVisible())
                editor.reject();
            // An OK that was taken has already hidden the editor and set Accepted; Cancel or the
            // reject above gives Rejected, on which the page drops the edit.
            return editor.result();
        });
    }

    // Looks through the whole sheet and not just the alarms page, which is how the tabs, the speed
    // unit and the sheet's own buttons are reached. Push buttons are the default as they are asked
    // for most.
    template <typename Widget = QPushButton> Widget* Find(const char* name)
    {
        return FindIn<Widget>(dialog, name);
    }
    QListWidget* Rules() { return Find<QListWidget>("rules"); }
    // The list's texts from top to bottom. Unreadable rules are not listed, so a row number here
    // can differ from the rule's place in the settings.
    QStringList Shown()
    {
        QStringList texts;
        for (int row = 0; row < Rules()->count(); ++row)
            texts << Rules()->item(row)->text();
        return texts;
    }
    // For "add" and "edit" this returns after the runner has closed the editor, so results can be
    // checked on the next line.
    void Press(const char* button) { QTest::mouseClick(Find(button), Qt::LeftButton); }
    // Opens the editor with a button and fills it in; OK when ok.
    void Editor(const char* button, const Typed& typed, bool ok = true)
    {
        // Captures copies because the callback stays in inEditor after this method has returned;
        // references to the parameters would dangle. It also replaces a callback set earlier.
        inEditor = [typed, ok](CAlarmRuleDlg& editor) {
            Fill(editor, typed);
            QTest::mouseClick(FindIn<QPushButton>(editor, ok ? "ok" : "cancel"), Qt::LeftButton);
        };
        Press(button);
    }
    void ChooseRow(int row)
    {
        QListWidget* rules = Rules();
        // Item rectangles are in the viewport's coordinates, so the click goes to the viewport and
        // not to the list around it. The row has to exist. Edit and delete then act on the chosen
        // row.
        QTest::mouseClick(
            rules->viewport(), Qt::LeftButton, {}, rules->visualItemRect(rules->item(row)).center());
    }

    // Collects the messages that the sheet and the editor raise. It is declared first, so it is
    // there before the dialog is built and is destroyed after it.
    TestPrompt prompt;
    // Has to stay above the dialog: members are built in this order, and the dialog is given these
    // settings and writes to them on OK or Apply.
    AppSettings settings;
    COptions dialog;
    // Run with the opened editor. When it is empty, or leaves the editor open, the runner rejects
    // the editor.
    std::function<void(CAlarmRuleDlg&)> inEditor;
    int editorsRun = 0;
};

std::vector<QString> Texts(std::initializer_list<const char*> texts)
{
    std::vector<QString> out;
    for (const char* text : texts)
        out.push_back(QString::fromUtf8(text));
    return out;
}
// The settings of WithStations, with a gust in the record.
AppSettings WithGusts(const TempDatabase& temp, const QStringList& stations)
{
    AppSettings settings = WithStations(temp, stations);
    CDaoDatabase db;
    db.Open(settings.Database);
    // The row has to be there before the update below, which changes existing rows only.
    InsertLatestReadings(db, QStringLiteral("VALUES (1, '2024-05-01 12:00:00', 20.0, 1, 15.0)"));
    // What counts is that a gust is on record, for that makes the editor offer the gust fields; no
    // test reads the figure back.
    db.Execute(QStringLiteral("UPDATE LatestReadings SET WindGust = 21.5"));
    return settings;
}

// The spot and quiet-station fields as a person fills them in after the others: the fields by name, each
// with its text, and whether the rule is a quiet-station one.
struct SpotTyped {
    // Typed in the given order. The names are object names of line edits, and a name the editor
    // lacks is reported by FindIn.
    std::vector<std::pair<const char*, const char*>> fields;
    // Picks the "quietKind" choice before the fields are typed.
    bool quiet = false;
};

// Clicks a choice on its mark, which a wide one's middle may lie beyond.
void Pick(QRadioButton* choice)
{
    // Half the height in both directions: a button 20 pixels high is clicked at (10, 10), which is
    // on the mark in a left-to-right layout, however wide the button is.
    QTest::mouseClick(choice, Qt::LeftButton, {}, QPoint(choice->height() / 2, choice->height() / 2));
}

// The order matters. The wind fields are filled while they are still shown, as choosing the quiet
// kind hides them, and the minutes field is enabled only once that kind is chosen.
void FillSpot(CAlarmRuleDlg& editor, const Typed& typed, const SpotTyped& spot)
{
    Fill(editor, typed);
    if (spot.quiet)
        Pick(FindIn<QRadioButton>(editor, "quietKind"));
    for (const auto& [name, text] : spot.fields)
        Type(FindIn<QLineEdit>(editor, name), QString::fromUtf8(text));
}
} // namespace

TEST(AlarmsPage, comesAfterUnits_listsTheReadableRulesInTheShownUnit_andTellsOfTheOthers)
{
    GuiApp gui;
    const TempDatabase temp;
    AppSettings initial = WithStations(temp, { QStringLiteral("Tarifa") });
    initial.SpeedUnitName = QStringLiteral("m/s");
    // Two rules can be read and two cannot: "fifteen" is no speed, and the empty text is no rule
    // either. The unreadable ones stand between and after the readable ones, so keeping their
    // places is tested as well.
    initial.AlarmRules = Texts({ "Tarifa|15|25|SW|W|1", "Tarifa|fifteen||||1", "|30||||0", "" });
    Sheet sheet(initial);

    const QTabWidget* tabs = sheet.Find<QTabWidget>("tabs");
    ASSERT_EQ(tabs->count(), 6);
    EXPECT_EQ(tabs->tabText(AlarmsIndex), u"Alarms");
    EXPECT_EQ(tabs->widget(AlarmsIndex), sheet.dialog.AlarmsPage());
    // Stored knots turned into m/s with one decimal: 15 gives 7.717, shown as 7.7, 25 gives
    // 12.861, shown as 12.9, and 30 gives 15.433, shown as 15.4. The rule ending in 0 is marked as
    // off.
    EXPECT_EQ(sheet.Shown(),
        QStringList({ QStringLiteral("Tarifa: 7.7 to 12.9m/s from SW to W"),
            QStringLiteral("Any station: 15.4m/s or more, any direction (off)") }));
    const QLabel* unreadable = sheet.Find<QLabel>("unreadable");
    EXPECT_TRUE(unreadable->isVisible());
    EXPECT_EQ(unreadable->text(), u"2 unreadable rules are kept as they stand.");
    // The tip lists the unreadable rules one to a line. The second is empty, which is why the text
    // ends in a line break.
    EXPECT_TRUE(unreadable->toolTip().endsWith(u":\nTarifa|fifteen||||1\n"));
    EXPECT_FALSE(sheet.Find<QCheckBox>("quiet")->isChecked());
    EXPECT_FALSE(sheet.Find<QTimeEdit>("quietFrom")->isEnabled());
    // Opening the page, with unreadable rules in it, does not count as a change.
    EXPECT_FALSE(sheet.Find("apply")->isEnabled());

    // Shown and confirmed without a change, the page gives back every rule as it was.
    sheet.Press("ok");
    EXPECT_EQ(sheet.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(sheet.settings.AlarmRules, initial.AlarmRules);
    EXPECT_TRUE(sheet.settings.QuietFrom.isEmpty());
    EXPECT_TRUE(sheet.prompt.Messages().empty());
}

TEST(AlarmsPage, addEditAndDelete_reachTheSettingsContiguously_withTheUnreadableRuleKeptInItsPlace)
{
    GuiApp gui;
    const TempDatabase temp;
    AppSettings initial = WithStations(temp, { QStringLiteral("Tarifa"), QStringLiteral("Sandy Point") });
    // The unreadable rule sits at index 1 of three, so list rows 0 and 1 stand for entries 0 and
    // 2. An edit or delete that confused the two would hit the wrong rule.
    initial.AlarmRules = Texts({ "Sandy Point|20||||1", "garbage", "Tarifa|10|12|N|N|1" });
    Sheet sheet(initial);

    sheet.Editor("add", { "Tarifa", "15", "25", 11, 13, std::nullopt });
    EXPECT_EQ(sheet.Shown().last(), u"Tarifa: 15.0 to 25.0kts from SW to W");
    // The added rule goes to the end of the list and becomes the current row.
    EXPECT_EQ(sheet.Rules()->currentRow(), 2);
    EXPECT_TRUE(sheet.Find("apply")->isEnabled());

    sheet.ChooseRow(0);
    // The empty station turns the Sandy Point rule into one for any station, and the null leaves
    // its upper speed as it was.
    sheet.Editor("edit", { "", "30", nullptr, std::nullopt, std::nullopt, false });
    EXPECT_EQ(sheet.Shown().first(), u"Any station: 30.0kts or more, any direction (off)");

    // Row 1 is now the stored "Tarifa|10|12|N|N|1", the entry after the unreadable one.
    sheet.ChooseRow(1);
    sheet.Press("delete");
    EXPECT_EQ(sheet.Shown().size(), 2);
    sheet.Press("apply");
    // The edited rule first, the unreadable one still second, and the added one moved up into the
    // deleted rule's place.
    EXPECT_EQ(sheet.settings.AlarmRules, Texts({ "|30||||0", "garbage", "Tarifa|15|25|SW|W|1" }));
    EXPECT_TRUE(sheet.prompt.Messages().empty());

    // Through the store the rules come back in that order, numbered from one without a gap.
    TempSettings store;
    SaveSettings(sheet.settings, *store.Store());
    auto back = store.Store();
    back->beginGroup(QStringLiteral("Alarms"));
    // Exactly three keys in the group, so neither a gap nor a leftover entry is written.
    EXPECT_EQ(back->childKeys().size(), 3);
    EXPECT_EQ(back->value(QStringLiteral("Rule2")).toString(), u"garbage");
    back->endGroup();
    AppSettings loaded;
    LoadSettings(loaded, *back);
    EXPECT_EQ(loaded.AlarmRules, sheet.settings.AlarmRules);

    // Deleting every rule leaves only the one the page cannot read.
    for (int i = 0; i < 2; ++i) {
        // Row 0 both times, since the second rule moves up once the first is gone.
        sheet.ChooseRow(0);
        sheet.Press("delete");
    }
    EXPECT_FALSE(sheet.Find("delete")->isEnabled());
    EXPECT_FALSE(sheet.Find("edit")->isEnabled());
    sheet.Press("ok");
    EXPECT_EQ(sheet.settings.AlarmRules, Texts({ "garbage" }));
}

TEST(AlarmsPage, editorLeftAsItWas_keepsTheRulesStoredText_evenWhereTheShownUnitRoundsIt)
{
    GuiApp gui;
    const TempDatabase temp;
    for (const char* unit : { "kts", "m/s", "km/h", "mph", "Beaufort" }) {
        SCOPED_TRACE(unit);
        AppSettings initial = WithStations(temp, { QStringLiteral("Tarifa") });
        initial.SpeedUnitName = QString::fromLatin1(unit);
        // Chosen so that writing the rule anew would show: 15.25 has more decimals than the list
        // shows and lies inside force 4, 25.0 has a needless zero, and the directions are in small
        // letters.
        initial.AlarmRules = Texts({ "Tarifa|15.25|25.0|sw|w|1" });
        Sheet sheet(initial);
        sheet.ChooseRow(0);
        // Nothing is typed, yet OK is pressed, so the rule takes the path of an accepted edit.
        sheet.Editor("edit", {});
        sheet.Press("ok");
        EXPECT_EQ(sheet.settings.AlarmRules, initial.AlarmRules);
        // Proves that the editor did open; otherwise the unchanged text above would say nothing.
        EXPECT_EQ(sheet.editorsRun, 1);
    }
}

TEST(AlarmsPage, editorOpensWithTheRuleInTheShownUnit_andTheStationsInListOrderAfterAnyStation)
{
    GuiApp gui;
    const TempDatabase temp;
    // Put in out of order on purpose, with a small first letter and an accented one among them.
    AppSettings initial = WithStations(temp,
        { QStringLiteral("Tarifa"), QStringLiteral("Île de Ré"), QStringLiteral("Alpha"),
            QStringLiteral("idle") });
    initial.SpeedUnitName = QStringLiteral("km/h");
    initial.AlarmRules = Texts({ "Tarifa|10||NNW|NNE|0" });
    Sheet sheet(initial);
    sheet.inEditor = [](CAlarmRuleDlg& editor) {
        auto* station = FindIn<QComboBox>(editor, "station");
        QStringList entries;
        for (int i = 0; i < station->count(); ++i)
            entries << station->itemText(i);
        // Sorted without regard to case or accent: by plain character codes "idle" would follow
        // "Tarifa" and "Île de Ré" would come last.
        EXPECT_EQ(entries,
            QStringList({ QStringLiteral("Any station"), QStringLiteral("Alpha"), QStringLiteral("idle"),
                QStringLiteral("Île de Ré"), QStringLiteral("Tarifa") }));
        EXPECT_EQ(station->currentText(), u"Tarifa");
        // 10 knots are 18.52 km/h, shown with one decimal.
        EXPECT_EQ(FindIn<QLineEdit>(editor, "speedFrom")->text(), u"18.5");
        EXPECT_TRUE(FindIn<QLineEdit>(editor, "speedTo")->text().isEmpty());
        EXPECT_EQ(FindIn<QComboBox>(editor, "directionFrom")->currentText(), u"NNW");
        EXPECT_EQ(FindIn<QComboBox>(editor, "directionTo")->currentText(), u"NNE");
        // Any plus the sixteen compass points.
        EXPECT_EQ(FindIn<QComboBox>(editor, "directionTo")->count(), 17);
        EXPECT_FALSE(FindIn<QCheckBox>(editor, "enabled")->isChecked());
        int unitLabels = 0;
        // Adds one for each label that shows the unit. This rule and record have no gusts, so just
        // the two speed fields carry one.
        for (const QLabel* label : editor.findChildren<QLabel*>())
            unitLabels += label->text() == u"km/h";
        EXPECT_EQ(unitLabels, 2);
    };
    sheet.ChooseRow(0);
    // The callback only looks and presses nothing, so the runner rejects the editor and the rule
    // stays as it was.
    sheet.Press("edit");
    EXPECT_EQ(sheet.editorsRun, 1);

    // A new rule starts at any station and direction, without speeds, enabled.
    sheet.inEditor = [](CAlarmRuleDlg& editor) {
        EXPECT_EQ(FindIn<QComboBox>(editor, "station")->currentIndex(), 0);
        EXPECT_TRUE(FindIn<QLineEdit>(editor, "speedFrom")->text().isEmpty());
        EXPECT_TRUE(FindIn<QLineEdit>(editor, "speedTo")->text().isEmpty());
        EXPECT_EQ(FindIn<QComboBox>(editor, "directionFrom")->currentIndex(), 0);
        EXPECT_EQ(FindIn<QComboBox>(editor, "directionTo")->currentIndex(), 0);
        EXPECT_TRUE(FindIn<QCheckBox>(editor, "enabled")->isChecked());
    };
    sheet.Press("add");
    EXPECT_EQ(sheet.editorsRun, 2);
    // The new rule was given up with its editor, so the list still holds the one rule.
    EXPECT_EQ(sheet.Shown().size(), 1);
}

TEST(AlarmsPage, speedsTypedInTheShownUnit_areStoredInKnots_aBeaufortForceAsItsLowestSpeed)
{
    GuiApp gui;
    const TempDatabase temp;
    // Typed text, the knots expected in the store and the listed text. 10 m/s divided by 0.514444
    // gives 19.438445 knots, and 18.52 km/h divided by 1.852 gives 10. Forces are taken with or
    // without an F in either case, and spaces around a number are dropped. F5 to 6 is stored as
    // 16.5 to 21.5, the lowest speeds of the two forces.
    const struct {
        const char* unit;
        const char* from;
        const char* to;
        double knotsFrom;
        std::optional<double> knotsTo;
        const char* shown;
    } cases[] = {
        { "kts", "12.5", "", 12.5, std::nullopt, "Any station: 12.5kts or more, any direction" },
        { "m/s", "10", " 20 ", 19.438445, 38.876890, "Any station: 10.0 to 20.0m/s, any direction" },
        { "km/h", "18.52", "", 10, std::nullopt, "Any station: 18.5km/h or more, any direction" },
        { "mph", "11.5", "", 9.993227, std::nullopt, "Any station: 11.5mph or more, any direction" },
        { "Beaufort", "F5", "6", 16.5, 21.5, "Any station: F5 to F6, any direction" },
        { "Beaufort", "0", "f12", 0, 63.5, "Any station: F0 to F12, any direction" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.unit << " " << c.from);
        AppSettings initial = WithStations(temp, {});
        initial.SpeedUnitName = QString::fromLatin1(c.unit);
        Sheet sheet(initial);
        sheet.Editor("add", { nullptr, c.from, c.to });
        EXPECT_EQ(sheet.Shown(), QStringList(QString::fromUtf8(c.shown)));
        sheet.Press("ok");
        EXPECT_TRUE(sheet.prompt.Messages().empty());
        // Stops the test here when nothing was stored, as the lines below read the first rule.
        ASSERT_EQ(sheet.settings.AlarmRules.size(), 1u);
        const std::optional<AlarmRule> stored = ParseAlarmRule(sheet.settings.AlarmRules[0]);
        ASSERT_TRUE(stored.has_value()) << sheet.settings.AlarmRules[0].toStdString();
        EXPECT_TRUE(stored->station.isEmpty());
        // The stored text has to keep about six decimals to pass, far more than the one decimal
        // shown in the list.
        EXPECT_NEAR(stored->speedFrom, c.knotsFrom, 1e-6);
        ASSERT_EQ(stored->speedTo.has_value(), c.knotsTo.has_value());
        // Both sides agree on having an upper speed by now, so reading the two values is sound.
        if (c.knotsTo) {
            EXPECT_NEAR(*stored->speedTo, *c.knotsTo, 1e-6);
        }
        EXPECT_FALSE(stored->sectorFrom.has_value());
        EXPECT_TRUE(stored->enabled);
    }
}

TEST(AlarmsPage, ruleThatCannotMatchOrCannotBeStored_isRefusedWithWhy_andTheFocusOnItsField)
{
    GuiApp gui;
    const TempDatabase temp;
    // Each case breaks one rule of the editor and names the field to put right. "1e2" is refused
    // although it could be read as 100, and a force has to be a whole number up to 12. For a
    // sector with one end, the focus goes to the end still at Any: 11 and 0 leads to
    // "directionTo". A bar in a station's name would split the stored text into the wrong fields.
    const struct {
        const char* unit;
        Typed typed;
        const char* message; // the start of it
        const char* field;
    } cases[] = {
        { "kts", { nullptr, "", "25" }, "Please enter a speed of 0 or more, such as 15 or 12.5.",
            "speedFrom" },
        { "kts", { nullptr, "abc" }, "Please enter a speed of 0 or more, such as 15 or 12.5.", "speedFrom" },
        { "kts", { nullptr, "-3" }, "Please enter a speed of 0 or more, such as 15 or 12.5.", "speedFrom" },
        { "kts", { nullptr, "1e2" }, "Please enter a speed of 0 or more, such as 15 or 12.5.", "speedFrom" },
        { "kts", { nullptr, "15", "x" },
            "Please enter a speed of 0 or more, such as 15 or 12.5, or leave the field empty for no upper "
            "limit.",
            "speedTo" },
        { "Beaufort", { nullptr, "4.5" }, "Please enter a Beaufort force from 0 to 12.", "speedFrom" },
        { "Beaufort", { nullptr, "13" }, "Please enter a Beaufort force from 0 to 12.", "speedFrom" },
        { "Beaufort", { nullptr, "4", "G7" },
            "Please enter a Beaufort force from 0 to 12, or leave the field empty for no upper limit.",
            "speedTo" },
        { "kts", { nullptr, "25", "15" }, "The speed from is above the speed to", "speedFrom" },
        { "Beaufort", { nullptr, "6", "5" }, "The speed from is above the speed to", "speedFrom" },
        { "kts", { nullptr, "15", "", 11, 0 }, "A direction sector with one end only is an empty sector",
            "directionTo" },
        { "kts", { nullptr, "15", "", 0, 13 }, "A direction sector with one end only is an empty sector",
            "directionFrom" },
        { "kts", { "Pipe | Bay", "15" }, "A station whose name holds \"|\" cannot have an alarm", "station" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The station with the bar is on record, so its refusal comes from the name and not from
        // being unknown.
        AppSettings initial = WithStations(temp, { QStringLiteral("Pipe | Bay") });
        initial.SpeedUnitName = QString::fromLatin1(c.unit);
        Sheet sheet(initial);
        bool refusedOpen = false;
        QString focused;
        // Captures by reference are fine here, as the callback runs inside the press below while
        // these variables live.
        sheet.inEditor = [&](CAlarmRuleDlg& editor) {
            Fill(editor, c.typed);
            QTest::mouseClick(FindIn<QPushButton>(editor, "ok"), Qt::LeftButton);
            // Read at once, since the runner closes a refused editor as soon as this callback
            // returns.
            refusedOpen = editor.isVisible();
            // Asks the editor for its own focus widget, which it remembers even when another
            // window is active.
            QWidget* focus = editor.focusWidget();
            // An editable list's typing field has the focus for it.
            if (focus && qobject_cast<QComboBox*>(focus->parentWidget()))
                focus = focus->parentWidget();
            focused = focus ? focus->objectName() : QString();
        };
        sheet.Press("add");
        EXPECT_TRUE(refusedOpen);
        EXPECT_EQ(focused, QString::fromLatin1(c.field));
        // One message per try: the editor stops at the first field it refuses.
        ASSERT_EQ(sheet.prompt.Messages().size(), 1u);
        EXPECT_TRUE(sheet.prompt.Messages()[0].text.startsWith(QString::fromUtf8(c.message)))
            << sheet.prompt.Messages()[0].text.toStdString();
        EXPECT_EQ(sheet.prompt.Messages()[0].icon, PromptIcon::Warning);
        EXPECT_TRUE(sheet.Shown().isEmpty());
        // Confirming the sheet afterwards shows that nothing of the refused rule was left behind.
        sheet.Press("ok");
        EXPECT_TRUE(sheet.settings.AlarmRules.empty());
    }
}

TEST(AlarmsPage, stationNotRecordedYet_isWarnedOf_andTheRuleKept)
{
    GuiApp gui;
    const TempDatabase temp;
    // Station names are compared with case, so "tarifa" is unknown beside "Tarifa", but spaces
    // around a name are dropped first. Both an empty field and the typed words "Any station" are
    // stored as an empty station and need no warning.
    const struct {
        const char* station;
        bool warned;
        const char* stored;
    } cases[] = {
        { "Nowhere Bay", true, "Nowhere Bay|15||||1" },
        { "tarifa", true, "tarifa|15||||1" },
        { "  Tarifa ", false, "Tarifa|15||||1" },
        { "Any station", false, "|15||||1" },
        { "", false, "|15||||1" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.station);
        Sheet sheet(WithStations(temp, { QStringLiteral("Tarifa") }));
        sheet.Editor("add", { c.station, "15" });
        ASSERT_EQ(sheet.prompt.Messages().size(), c.warned ? 1u : 0u);
        if (c.warned) {
            // The message quotes the typed name. The two warned cases have no spaces around them,
            // so the raw text can be compared.
            EXPECT_EQ(sheet.prompt.Messages()[0].text,
                QStringLiteral("No observation of \"%1\" has been recorded yet. The rule is kept, and raises "
                               "alarms once the station appears.")
                    .arg(QString::fromUtf8(c.station)));
            EXPECT_EQ(sheet.prompt.Messages()[0].icon, PromptIcon::Warning);
        }
        sheet.Press("ok");
        EXPECT_EQ(sheet.settings.AlarmRules, Texts({ c.stored }));
    }

    // A database not made yet has recorded no station; one that cannot be read leaves the question open.
    for (const bool made : { false, true }) {
        SCOPED_TRACE(made);
        AppSettings initial = WithStations(temp, {});
        // Just a path at this point. The first pass needs the file to be absent and the second
        // fills it with bytes that are no database, so the order of the passes matters.
        initial.Database = temp.FilePath(QStringLiteral("other.db"));
        if (made)
            WriteFileBytes(initial.Database, "not a database");
        Sheet sheet(initial);
        sheet.Editor("add", { "Tarifa", "15" });
        // Warned of only in the first pass. In both, the rule is added to the list.
        EXPECT_EQ(sheet.prompt.Messages().size(), made ? 0u : 1u);
        EXPECT_EQ(sheet.Shown().size(), 1);
    }
}

TEST(AlarmsPage, cancelledEditorOrSheet_changesNothing)
{
    GuiApp gui;
    const TempDatabase temp;
    AppSettings initial = WithStations(temp, { QStringLiteral("Tarifa") });
    initial.AlarmRules = Texts({ "Tarifa|15|25|SW|W|1" });
    Sheet sheet(initial);
    // The false presses Cancel after the fields were filled in.
    sheet.Editor("add", { "Tarifa", "30" }, false);
    sheet.ChooseRow(0);
    sheet.Editor("edit", { nullptr, "5" }, false);
    EXPECT_EQ(sheet.Shown(), QStringList(QStringLiteral("Tarifa: 15.0 to 25.0kts from SW to W")));
    // Cancelled editors leave the page unchanged, so there is nothing to apply.
    EXPECT_FALSE(sheet.Find("apply")->isEnabled());

    // These are real changes to the page, and row 0 is still chosen from above. Cancelling the
    // sheet has to drop them, as the settings are written on OK or Apply.
    sheet.Press("delete");
    sheet.Find<QCheckBox>("quiet")->click();
    sheet.Press("cancel");
    EXPECT_EQ(sheet.settings.AlarmRules, initial.AlarmRules);
    EXPECT_TRUE(sheet.settings.QuietFrom.isEmpty());
}

TEST(AlarmsPage, quietHours_areStoredAsHoursAndMinutes_clearedWhenOff_andKeptAsTheyStandUntilChanged)
{
    GuiApp gui;
    const TempDatabase temp;
    {
        Sheet sheet(WithStations(temp, {}));
        auto* quiet = sheet.Find<QCheckBox>("quiet");
        QTest::mouseClick(quiet, Qt::LeftButton);
        EXPECT_TRUE(sheet.Find<QTimeEdit>("quietFrom")->isEnabled());
        // Switching quiet hours on for the first time offers 22:00 to 07:00, a span over midnight.
        EXPECT_EQ(sheet.Find<QTimeEdit>("quietFrom")->time(), QTime(22, 0));
        EXPECT_EQ(sheet.Find<QTimeEdit>("quietTo")->time(), QTime(7, 0));
        sheet.Find<QTimeEdit>("quietTo")->setTime(QTime(6, 15));
        sheet.Press("ok");
        EXPECT_EQ(sheet.settings.QuietFrom, u"22:00");
        // Stored with two digits for the hour.
        EXPECT_EQ(sheet.settings.QuietTo, u"06:15");
    }
    {
        AppSettings initial = WithStations(temp, {});
        initial.QuietFrom = QStringLiteral("23:30");
        initial.QuietTo = QStringLiteral("05:00");
        Sheet sheet(initial);
        EXPECT_TRUE(sheet.Find<QCheckBox>("quiet")->isChecked());
        EXPECT_EQ(sheet.Find<QTimeEdit>("quietFrom")->time(), QTime(23, 30));
        // Switching off clears both stored hours, and does not just disable the two fields.
        QTest::mouseClick(sheet.Find<QCheckBox>("quiet"), Qt::LeftButton);
        sheet.Press("ok");
        EXPECT_TRUE(sheet.settings.QuietFrom.isEmpty());
        EXPECT_TRUE(sheet.settings.QuietTo.isEmpty());
    }
    {
        // Hours the page cannot read stay in the file as they are while nobody changes them.
        AppSettings initial = WithStations(temp, {});
        // Neither text is a time of day, so the box starts unchecked although the settings are not
        // empty.
        initial.QuietFrom = QStringLiteral("25:00");
        initial.QuietTo = QStringLiteral("6am");
        Sheet sheet(initial);
        EXPECT_FALSE(sheet.Find<QCheckBox>("quiet")->isChecked());
        // Another change gives OK something to store, which shows that an edit to the rules does
        // not clear the hours along the way.
        sheet.Editor("add", { nullptr, "20" });
        sheet.Press("ok");
        EXPECT_EQ(sheet.settings.QuietFrom, u"25:00");
        EXPECT_EQ(sheet.settings.QuietTo, u"6am");
    }
    {
        // Hours that end where they begin are none: refused, with nothing stored from the sheet.
        AppSettings initial = WithStations(temp, {});
        initial.QuietFrom = QStringLiteral("22:00");
        initial.QuietTo = QStringLiteral("07:00");
        Sheet sheet(initial);
        // Makes the end equal to the stored beginning of 22:00.
        sheet.Find<QTimeEdit>("quietTo")->setTime(QTime(22, 0));
        sheet.Press("ok");
        // The refusal keeps the whole sheet open, with the focus on the field to change.
        EXPECT_TRUE(sheet.dialog.isVisible());
        ASSERT_EQ(sheet.prompt.Messages().size(), 1u);
        EXPECT_TRUE(sheet.prompt.Messages()[0].text.startsWith(u"Quiet hours that end when they begin"));
        EXPECT_TRUE(sheet.Find<QTimeEdit>("quietTo")->hasFocus());
        EXPECT_EQ(sheet.settings.QuietTo, u"07:00");
    }
}

TEST(AlarmsPage, appliedUnit_showsTheRulesInIt_whenThePageIsShownAgain)
{
    GuiApp gui;
    const TempDatabase temp;
    AppSettings initial = WithStations(temp, {});
    initial.AlarmRules = Texts({ "|16.5||||1" });
    Sheet sheet(initial);
    EXPECT_EQ(sheet.Shown(), QStringList(QStringLiteral("Any station: 16.5kts or more, any direction")));
    QTabBar* tabs = sheet.Find<QTabWidget>("tabs")->tabBar();
    // The tab before the alarms, which holds the speed unit.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(3).center());
    // Entry 4 is Beaufort, as the text expected below shows.
    Choose(sheet.Find<QComboBox>("speedUnit"), 4);
    sheet.Press("apply");
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(AlarmsIndex).center());
    // 16.5 knots is the lowest speed of force 5. The list is written anew from the rule's knots
    // when the page comes back into view.
    EXPECT_EQ(sheet.Shown(), QStringList(QStringLiteral("Any station: F5 or more, any direction")));
}

TEST(AlarmsPage, mnemonicsAreUniqueOnThePageWithTheSheetsButtons_andInTheEditor_andTextsAreWhole)
{
    GuiApp gui;
    const TempDatabase temp;
    AppSettings initial = WithStations(temp, { QStringLiteral("Tarifa") });
    // An unreadable rule brings up the note about it, so the page is checked with that text on it.
    initial.AlarmRules = Texts({ "x" });
    Sheet sheet(initial);
    std::map<QKeySequence, QString> owners = ExpectUniqueMnemonics(sheet.dialog, true);
    // Apply on the sheet has Alt+A, which is why Add on the page uses its D. Looking up a key
    // nobody owns adds an empty text, so a missing mnemonic fails the comparison.
    EXPECT_EQ(owners[QKeySequence(Qt::ALT | Qt::Key_A)], u"&Apply");
    EXPECT_EQ(owners[QKeySequence(Qt::ALT | Qt::Key_D)], u"A&dd...");

    // A text is cut off when its widget is narrower than its size hint. Hidden widgets are passed
    // over as they may not be laid out, and wrapping labels because they may well be narrower than
    // their hint.
    const auto expectWhole = [](const QWidget& root) {
        for (const QLabel* label : root.findChildren<QLabel*>()) {
            if (label->isVisible() && !label->wordWrap()) {
                EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
            }
        }
        for (const QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
            if (button->isVisible()) {
                EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
            }
        }
    };
    expectWhole(*sheet.dialog.AlarmsPage());
    // Without a gust in the record the editor has the plain rule's fields; with one, the spot fields too.
    for (const auto& [gusts, keys] : { std::pair(false, 6u), std::pair(true, 14u) }) {
        SCOPED_TRACE(gusts);
        // Both functions take the same arguments, so the condition picks the function and one call
        // serves both.
        AppSettings shown = (gusts ? WithGusts : WithStations)(temp, { QStringLiteral("Tarifa") });
        shown.AlarmRules = Texts({ "x" });
        Sheet editing(shown);
        // The count is copied under its own name because C++17 does not let a lambda capture a
        // structured binding directly.
        editing.inEditor = [&, keys = keys](CAlarmRuleDlg& editor) {
            // The eight further keys belong to the kind, gust, hold and hours fields that a
            // recorded gust brings in.
            EXPECT_EQ(ExpectUniqueMnemonics(editor, true).size(), keys);
            expectWhole(editor);
        };
        editing.Press("add");
        EXPECT_EQ(editing.editorsRun, 1);
    }
}

TEST(AlarmsPage, rulesAfterTheWatchedOnes_areCountedInANote_keptWhole_andAddWaitsForRoom)
{
    GuiApp gui;
    const TempDatabase temp;
    AppSettings initial = WithStations(temp, {});
    // Each speed is the rule's own position, from 1 to 1002, so the rules that remain can be told
    // apart at the end.
    for (size_t i = 1; i <= WatchedAlarmRules + 2; ++i)
        initial.AlarmRules.push_back(QStringLiteral("|%1||||1").arg(i));
    Sheet sheet(initial);

    EXPECT_EQ(sheet.Rules()->count(), int(WatchedAlarmRules));
    const QLabel* unwatched = sheet.Find<QLabel>("unwatched");
    EXPECT_TRUE(unwatched->isVisible());
    EXPECT_EQ(
        unwatched->text(), u"2 rules after the first 1000 are not watched; they are kept as they stand.");
    // With the list full, a new rule would not be watched, so none can be added.
    EXPECT_FALSE(sheet.Find("add")->isEnabled());

    // Three deleted: the two unwatched ones move up into the list, and there is room for one more.
    for (int i = 0; i < 3; ++i) {
        sheet.ChooseRow(0);
        sheet.Press("delete");
    }
    // 1002 rules less three are 999, all of which fit in the list.
    EXPECT_EQ(sheet.Rules()->count(), int(WatchedAlarmRules) - 1);
    EXPECT_FALSE(unwatched->isVisible());
    EXPECT_TRUE(sheet.Find("add")->isEnabled());
    sheet.Press("ok");
    ASSERT_EQ(sheet.settings.AlarmRules.size(), WatchedAlarmRules - 1);
    // Rules 1 to 3 are gone, so 4 leads, and the last one, 1002, is still at the end.
    EXPECT_EQ(sheet.settings.AlarmRules.front(), u"|4||||1");
    EXPECT_EQ(sheet.settings.AlarmRules.back(), QStringLiteral("|%1||||1").arg(WatchedAlarmRules + 2));
}

TEST(AlarmsPage, spotAndQuietStationRules_typedInTheEditor_areStoredAndListedWithTheirNewFields)
{
    GuiApp gui;
    const TempDatabase temp;
    // The stored order is station, speed from and to, direction from and to, enabled, gust from,
    // to and spread, hold minutes, hours from and to, quiet minutes. So "18||6|20" means gusts
    // from 18 without an upper end, a spread of 6 and a hold of 20 minutes. A hold of 0 is stored
    // as empty. A quiet-station rule keeps its station, enabled mark, hours and minutes, with a
    // speed of 0.
    const struct {
        const char* unit;
        Typed typed;
        SpotTyped spot;
        const char* stored;
        const char* shown;
    } cases[] = {
        { "kts", { "Tarifa", "15", "25", 11, 13 },
            { { { "gustFrom", "18" }, { "gustSpread", "6" }, { "holdMinutes", "20" },
                { "hoursFrom", "09:00" }, { "hoursTo", " 20:00 " } } },
            "Tarifa|15|25|SW|W|1|18||6|20|09:00|20:00|",
            "Tarifa: 15.0 to 25.0kts from SW to W, gusts 18.0kts or more and within 6.0kts, for 20 min, "
            "09:00\u201320:00" },
        // Forces for the gusts, knots for their spread; a gust range without its lower end starts from calm.
        { "Beaufort", { nullptr, "4", "F6" }, { { { "gustTo", "F7" }, { "gustSpread", "6.5" } } },
            "|10.5|21.5|||1|0|27.5|6.5||||",
            "Any station: F4 to F6, any direction, gusts F0 to F7 and within 6.5kts" },
        { "kts", { "Tarifa", "15" },
            { { { "holdMinutes", "0" }, { "hoursFrom", "22:00" }, { "hoursTo", "06:30" } } },
            "Tarifa|15||||1|||||22:00|06:30|", "Tarifa: 15.0kts or more, any direction, 22:00\u201306:30" },
        // What was typed in the wind fields is no part of a quiet-station rule.
        { "kts", { "Tarifa", "15", "25", 11, 13, false }, { { { "quietMinutes", "45" } }, true },
            "Tarifa|0||||0|||||||45", "Tarifa: no new observation for 45 min (off)" },
        { "m/s", { "" },
            { { { "quietMinutes", "90" }, { "hoursFrom", "07:00" }, { "hoursTo", "21:00" } }, true },
            "|0||||1|||||07:00|21:00|90", "Any station: no new observation for 90 min, 07:00\u201321:00" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // A gust on record is needed for the gust fields to be there to type in.
        AppSettings initial = WithGusts(temp, { QStringLiteral("Tarifa") });
        initial.SpeedUnitName = QString::fromLatin1(c.unit);
        Sheet sheet(initial);
        sheet.inEditor = [&c](CAlarmRuleDlg& editor) {
            FillSpot(editor, c.typed, c.spot);
            QTest::mouseClick(FindIn<QPushButton>(editor, "ok"), Qt::LeftButton);
        };
        sheet.Press("add");
        EXPECT_TRUE(sheet.prompt.Messages().empty());
        EXPECT_EQ(sheet.Shown(), QStringList(QString::fromUtf8(c.shown)));
        sheet.Press("ok");
        EXPECT_EQ(sheet.settings.AlarmRules, Texts({ c.stored }));
    }
}

TEST(AlarmsPage, editorShowsTheFieldsOfTheRulesKind_andTheGustFieldsOnlyWithGustsInTheRecordOrTheRule)
{
    GuiApp gui;
    const TempDatabase temp;
    // A gust field shows for a gust on record or for a gust value in the rule itself, such as the
    // spread of 6 in the third case. Hours alone, as in the fourth, bring up the kind, hold and
    // hours but not the gusts.
    const struct {
        bool gustsRecorded;
        const char* rule;
        bool gustsShown;
        bool quiet;
        // The default covers the cases that leave this out; only the plain rule without a recorded
        // gust sets it to false.
        bool spotShown = true; // the kind, the hold and the hours
    } cases[] = {
        { false, "Tarifa|15|25|SW|W|1", false, false, false },
        { true, "Tarifa|15|25|SW|W|1", true, false },
        { false, "Tarifa|15|25|SW|W|1|||6||||", true, false },
        { false, "Tarifa|15|25|SW|W|1|||||09:00|20:00|", false, false },
        { false, "Tarifa|0||||1|||||||45", false, true },
        { true, "Tarifa|0||||1|||||||45", true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rule << " " << c.gustsRecorded);
        AppSettings initial
            = (c.gustsRecorded ? WithGusts : WithStations)(temp, { QStringLiteral("Tarifa") });
        initial.SpeedUnitName = QStringLiteral("km/h");
        initial.AlarmRules = Texts({ c.rule });
        Sheet sheet(initial);
        sheet.inEditor = [&c](CAlarmRuleDlg& editor) {
            // Searches directly and not through FindIn, since a field missing altogether is as
            // good an answer here as a hidden one.
            const auto shown = [&editor](const char* name) {
                const auto* field = editor.findChild<QWidget*>(QString::fromLatin1(name));
                return field && field->isVisible();
            };
            EXPECT_EQ(FindIn<QRadioButton>(editor, "quietKind")->isChecked(), c.quiet);
            EXPECT_EQ(FindIn<QLineEdit>(editor, "quietMinutes")->isEnabled(), c.quiet);
            EXPECT_EQ(shown("gustFrom"), c.gustsShown && !c.quiet);
            EXPECT_EQ(shown("gustSpread"), c.gustsShown && !c.quiet);
            for (const char* wind : { "speedFrom", "speedTo", "directionFrom", "note" }) {
                EXPECT_EQ(shown(wind), !c.quiet) << wind;
            }
            EXPECT_EQ(shown("holdMinutes"), c.spotShown && !c.quiet);
            for (const char* spot :
                { "windKind", "quietKind", "quietMinutes", "hoursFrom", "hoursTo", "hoursNote" }) {
                EXPECT_EQ(shown(spot), c.spotShown) << spot;
            }
            // Without the choice of kind there is nothing more to switch or measure.
            if (!c.spotShown)
                return;
            EXPECT_LT(FindIn<QLineEdit>(editor, "hoursFrom")->y(), FindIn<QLineEdit>(editor, "hoursTo")->y());
            if (c.gustsShown) {
                int unitLabels = 0;
                // Hidden labels are found too, so the count holds for a quiet-station rule as
                // well: two for the speeds and three for the gust range and its spread.
                for (const QLabel* label : editor.findChildren<QLabel*>())
                    unitLabels += label->text() == u"km/h";
                EXPECT_EQ(unitLabels, 5);
            }
            // The other kind shows the other fields.
            Pick(FindIn<QRadioButton>(editor, c.quiet ? "windKind" : "quietKind"));
            // Now the reverse of the state at opening: a rule that began as quiet shows the wind
            // fields, and a wind rule hides them.
            EXPECT_EQ(shown("speedFrom"), c.quiet);
            EXPECT_EQ(FindIn<QLineEdit>(editor, "quietMinutes")->isEnabled(), !c.quiet);
            // Checked again because the switch has changed which fields are visible.
            ExpectUniqueMnemonics(editor, false);
        };
        sheet.ChooseRow(0);
        sheet.Press("edit");
        EXPECT_EQ(sheet.editorsRun, 1);
    }
}

TEST(AlarmsPage, spotRuleLeftAsItWasInTheEditor_keepsItsStoredText)
{
    GuiApp gui;
    const TempDatabase temp;
    for (const char* unit : { "kts", "m/s", "km/h", "mph", "Beaufort" }) {
        SCOPED_TRACE(unit);
        AppSettings initial = WithStations(temp, { QStringLiteral("Tarifa") });
        initial.SpeedUnitName = QString::fromLatin1(unit);
        // The first rule has gust values, so its gust fields show without a gust on record. Their
        // odd decimals, such as 18.33 and 6.27, would be rounded if the text were written anew
        // from the fields. The second is a quiet-station rule that is switched off.
        initial.AlarmRules = Texts({ "Tarifa|15.25|25.0|sw|w|1|18.33|31.1|6.27|20|09:00|20:00|",
            "Tarifa|0||||0|||||22:00|06:00|45" });
        Sheet sheet(initial);
        // Both rules are confirmed in the same sheet, so the second edit must not disturb the
        // first rule's text either.
        for (int row = 0; row < 2; ++row) {
            sheet.ChooseRow(row);
            sheet.Editor("edit", {});
        }
        sheet.Press("ok");
        EXPECT_EQ(sheet.settings.AlarmRules, initial.AlarmRules);
        EXPECT_TRUE(sheet.prompt.Messages().empty());
    }
}

TEST(AlarmsPage, spotOrQuietRuleThatIsNoRuleOrCannotMatch_isRefusedWithWhy_andTheFocusOnItsField)
{
    GuiApp gui;
    const TempDatabase temp;
    // The speeds shared by the wind cases. Gusts are weighed against them: a gust to of 12 lies
    // below the speed from of 15, and with a spread of 6 no gust can exceed 25 + 6 = 31, so a gust
    // from of 31.5 cannot match.
    const Typed wind(nullptr, "15", "25");
    // When one of the two hours is missing or wrong, the focus goes to that one: "09:00" alone
    // leads to "hoursTo". Equal hours are refused for both kinds of rule, and quiet minutes have
    // to be at least 1 where a hold may be 0.
    const struct {
        Typed typed;
        SpotTyped spot;
        const char* message; // the start of it
        const char* field;
    } cases[] = {
        { wind, { { { "gustSpread", "x" } } },
            "Please enter a speed of 0 or more, such as 15 or 12.5, or leave the field empty for no limit.",
            "gustSpread" },
        { wind, { { { "gustFrom", "-2" } } },
            "Please enter a speed of 0 or more, such as 15 or 12.5, or leave the field empty for no gust "
            "range.",
            "gustFrom" },
        { wind, { { { "holdMinutes", "2.5" } } },
            "Please enter a whole number of minutes of 0 or more, such as 20, or leave the field empty for "
            "an "
            "alarm at once.",
            "holdMinutes" },
        { wind, { { { "holdMinutes", "-5" } } }, "Please enter a whole number of minutes of 0 or more",
            "holdMinutes" },
        { wind, { { { "hoursFrom", "9am" }, { "hoursTo", "20:00" } } }, "Please enter both hours as HH:MM",
            "hoursFrom" },
        { wind, { { { "hoursFrom", "09:00" } } }, "Please enter both hours as HH:MM", "hoursTo" },
        { wind, { { { "hoursFrom", "09:00" }, { "hoursTo", "24:00" } } }, "Please enter both hours as HH:MM",
            "hoursTo" },
        { wind, { { { "hoursFrom", "09:00" }, { "hoursTo", "09:00" } } }, "Hours that end when they begin",
            "hoursTo" },
        { wind, { { { "gustFrom", "30" }, { "gustTo", "20" } } }, "The gust from is above the gust to",
            "gustFrom" },
        { wind, { { { "gustFrom", "5" }, { "gustTo", "12" } } }, "The gust to is below the speed from",
            "gustTo" },
        { wind, { { { "gustFrom", "31.5" }, { "gustSpread", "6" } } },
            "The gust from is more than the gusts'", "gustFrom" },
        { {}, { { { "quietMinutes", "" } }, true },
            "Please enter a whole number of minutes of 1 or more, such as 20.", "quietMinutes" },
        { {}, { { { "quietMinutes", "0" } }, true }, "Please enter a whole number of minutes of 1 or more",
            "quietMinutes" },
        { {}, { { { "quietMinutes", "45" }, { "hoursFrom", "07:00" }, { "hoursTo", "07:00" } }, true },
            "Hours that end when they begin", "hoursTo" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Sheet sheet(WithGusts(temp, {}));
        bool refusedOpen = false;
        QString focused;
        sheet.inEditor = [&](CAlarmRuleDlg& editor) {
            FillSpot(editor, c.typed, c.spot);
            QTest::mouseClick(FindIn<QPushButton>(editor, "ok"), Qt::LeftButton);
            refusedOpen = editor.isVisible();
            // The fields named in these cases are plain line edits, so the focus widget's own name
            // will do.
            focused = editor.focusWidget() ? editor.focusWidget()->objectName() : QString();
        };
        sheet.Press("add");
        EXPECT_TRUE(refusedOpen);
        EXPECT_EQ(focused, QString::fromLatin1(c.field));
        ASSERT_EQ(sheet.prompt.Messages().size(), 1u);
        EXPECT_TRUE(sheet.prompt.Messages()[0].text.startsWith(QString::fromUtf8(c.message)))
            << sheet.prompt.Messages()[0].text.toStdString();
        // The refused rule is not listed once its editor has been given up.
        EXPECT_TRUE(sheet.Shown().isEmpty());
    }
}
