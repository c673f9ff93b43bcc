/*
 * Checks the options dialog by working it with mouse and keyboard as a user would. Sheet opens a
 * COptions on its own copy of the settings and gives the tests ways to find fields, type, choose,
 * change the page and press buttons. Its prompt takes the place of message boxes and file dialogs,
 * so the tests can read what was asked. Values reach the settings on OK or Apply, and the tests
 * compare the settings with the copy taken before the dialog opened. Pages are named by their
 * index: 0 is General, 2 is Compass and 3 is Units.
 */
#include <cstdlib>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include "DbRows.h"
#include "GuiApp.h"
#include "Mnemonics.h"
#include "SavedEnvironment.h"
#include "TempDatabase.h"
#include "TestPrompt.h"
#include "settings/AppSettings.h"
#include "mainframe/Options.h"
#include "mainframe/UnitsPpg.h"

namespace {
// Each column gets texts that contain its set and its number, so a test can see from the text
// alone which column was shown or stored: Title 1.2 is column 2 of the second set.
AppSettings Current()
{
    AppSettings settings;
    settings.Database = QStringLiteral("/data/wind.db");
    settings.ObservationsURL = QStringLiteral("http://example.org/obs");
    settings.PollTime = 300;
    settings.CompassType = 1;
    settings.SpeedUnitName = QStringLiteral("kts");
    settings.TemperatureUnitName = QStringLiteral("C");
    for (int set = 0; set < ColumnSetCount; ++set) {
        for (int column = 0; column < ColumnCount; ++column) {
            settings.m_columns[set][column] = { QStringLiteral("Title %1.%2").arg(set).arg(column), column,
                80, QStringLiteral("%1.%2").arg(set).arg(column) };
        }
    }
    return settings;
}

// A shown dialog with everything it needs. It takes its initial settings by value, so what a test
// stores through one sheet does not reach the next.
struct Sheet {
    explicit Sheet(AppSettings initial = Current())
        : settings(initial)
        , before(initial)
        , dialog(settings, nullptr)
    {
        dialog.show();
        // Keyboard focus and key presses count only in an active window, so no test may start
        // typing earlier.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }

    // Finds a widget by its object name, as a line edit unless another type is given. A missing
    // one fails the test under its name, yet null is still returned, so a caller that can go on
    // without the widget has to check.
    template <typename Widget = QLineEdit> Widget* Find(const char* name)
    {
        auto* widget = dialog.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Replaces the text through key presses, as setText() would pass by the signals and checks
    // that belong to typing. Everything is selected and deleted first, so nothing of the old value
    // stays in front of the new one.
    void Type(const char* field, const QString& text)
    {
        QLineEdit* edit = Find(field);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    // Chooses with the arrow keys, as from the closed list with no entry chosen.
    void Choose(const char* list, int index)
    {
        auto* combo = Find<QComboBox>(list);
        combo->setFocus();
        // A list without a choice stands at -1, so entry 7 takes eight steps down and entry 0
        // takes one. If the entry is already chosen, no key is pressed and the dialog sees no
        // edit.
        const int steps = index - combo->currentIndex();
        for (int i = 0; i < std::abs(steps); ++i)
            QTest::keyClick(combo, steps > 0 ? Qt::Key_Down : Qt::Key_Up);
    }

    // Clicks the tab instead of setting the index, so that the page being left can refuse. The old
    // page then stays in front, and the caller has to check for that where it matters.
    void ShowPage(int index)
    {
        QTabBar* tabs = Find<QTabWidget>("tabs")->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
    }

    void Press(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }

    // The prompt comes before the dialog and the settings before the dialog that works on them, so
    // both exist when it opens and outlive it.
    TestPrompt prompt;
    AppSettings settings;
    AppSettings before;
    COptions dialog;
};

// Compares the four values of every column in both sets. The gust columns are kept in a separate
// array and are not looked at.
bool SameColumns(const AppSettings& a, const AppSettings& b)
{
    for (int set = 0; set < ColumnSetCount; ++set) {
        for (int column = 0; column < ColumnCount; ++column) {
            const ListColumn& x = a.m_columns[set][column];
            const ListColumn& y = b.m_columns[set][column];
            if (x.Name != y.Name || x.Order != y.Order || x.Width != y.Width || x.Format != y.Format)
                return false;
        }
    }
    return true;
}
} // namespace

TEST(Options, opensOnTheGeneralPageWithTheCurrentValuesAndNoColumnChosen)
{
    GuiApp gui;
    Sheet sheet;
    EXPECT_EQ(sheet.dialog.windowTitle(), QStringLiteral("Zephyrix Options"));
    EXPECT_EQ(sheet.Find<QTabWidget>("tabs")->currentIndex(), 0);
    EXPECT_EQ(sheet.Find("database")->text(), QStringLiteral("/data/wind.db"));
    EXPECT_EQ(sheet.Find("url")->text(), QStringLiteral("http://example.org/obs"));
    EXPECT_EQ(sheet.Find("pollTime")->text(), QStringLiteral("300"));
    auto* columns = sheet.Find<QComboBox>("columnChoice");
    // Five columns in each of the two sets. Entries 0 to 4 belong to All Stations and 5 to 9 to
    // Single Station.
    EXPECT_EQ(columns->count(), 10);
    EXPECT_EQ(columns->itemText(0), QStringLiteral("All Stations - Station"));
    // The unit in the entry is the one from the settings, where Current put kts.
    EXPECT_EQ(columns->itemText(9), QStringLiteral("Single Station - Wind Speed (kts)"));
    EXPECT_EQ(columns->currentIndex(), -1);
    for (const char* field : { "columnTitle", "columnFormat" }) {
        EXPECT_TRUE(sheet.Find(field)->text().isEmpty()) << field;
        EXPECT_FALSE(sheet.Find(field)->isEnabled()) << field;
    }
    // Filling the fields when the dialog opens must not count as an edit.
    EXPECT_FALSE(sheet.Find<QPushButton>("apply")->isEnabled());
}

TEST(Options, pollIntervalThatIsNotAnIntegerOrOutsideThirtyToThousandIsRefusedAndNothingIsStored)
{
    GuiApp gui;
    const struct {
        const char* typed;
        const char* message;
    } cases[] = {
        { "29", "Please enter a whole number of seconds between 30 and 1000." },
        { "1001", "Please enter a whole number of seconds between 30 and 1000." },
        { "abc", "Please enter a whole number of seconds." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Sheet sheet;
        // Edits another page first. If the pages stored their values one after the other without
        // checking all of them beforehand, the compass type would already be changed when the poll
        // time is refused.
        sheet.ShowPage(2);
        sheet.Choose("compassType", 0);
        sheet.ShowPage(0);
        sheet.Type("url", QStringLiteral("http://other.org/"));
        sheet.Type("pollTime", QString::fromLatin1(c.typed));

        for (const char* button : { "apply", "ok" })
            sheet.Press(button);
        // The third attempt: leaving the page runs the same check as the two buttons. Each attempt
        // brings one message, hence three below.
        sheet.ShowPage(2);

        ASSERT_EQ(sheet.prompt.Messages().size(), 3u);
        EXPECT_EQ(sheet.prompt.Messages()[0].text, QString::fromLatin1(c.message));
        EXPECT_EQ(sheet.prompt.Messages()[0].icon, PromptIcon::Warning);
        EXPECT_TRUE(sheet.dialog.isVisible());
        // The sheet stays on the page with the wrong value and puts the cursor into the field, so
        // the user can correct it at once.
        EXPECT_EQ(sheet.Find<QTabWidget>("tabs")->currentIndex(), 0);
        EXPECT_TRUE(sheet.Find("pollTime")->hasFocus());
        EXPECT_EQ(sheet.settings.PollTime, 300);
        EXPECT_EQ(sheet.settings.ObservationsURL, sheet.before.ObservationsURL);
        EXPECT_EQ(sheet.settings.CompassType, 1);
    }
}

TEST(Options, pollFrequency_namesItsUnitBesideTheFieldWhichShowsTheLongestValueWhole)
{
    GuiApp gui;
    Sheet sheet;
    QLineEdit* poll = sheet.Find("pollTime");
    auto* unit = sheet.Find<QLabel>("pollUnit");
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->text(), u"seconds");
    EXPECT_GE(unit->x(), poll->geometry().right());
    // The label and the field may differ in height, so their middle lines may be up to 2 px apart.
    EXPECT_NEAR(unit->geometry().center().y(), poll->geometry().center().y(), 2);
    sheet.Type("pollTime", QStringLiteral("1000"));
    // 1000 is the longest value the field accepts. The 12 px leave room for the border and the
    // inner margins, which the width of the field includes and the width of the text does not.
    EXPECT_GE(poll->width() - 12, poll->fontMetrics().horizontalAdvance(QStringLiteral("1000")));
}

TEST(Options, pollIntervalOfThirtyOrThousandIsStoredOnOk)
{
    GuiApp gui;
    // Both ends of the range belong to it; the nearest values outside, 29 and 1001, are refused in
    // the test above.
    for (const int limit : { 30, 1000 }) {
        SCOPED_TRACE(limit);
        Sheet sheet;
        sheet.Type("pollTime", QString::number(limit));
        sheet.Press("ok");
        EXPECT_EQ(sheet.dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(sheet.prompt.Messages().empty());
        EXPECT_EQ(sheet.settings.PollTime, limit);
    }
}

TEST(Options, eighthEntryShowsColumnTwoOfTheSecondColumnSet)
{
    GuiApp gui;
    Sheet sheet;
    // Entry 7 is 1 * 5 + 2, so it stands for set 1 and column 2, whose title is Title 1.2.
    sheet.Choose("columnChoice", 7);
    EXPECT_EQ(
        sheet.Find<QComboBox>("columnChoice")->currentText(), QStringLiteral("Single Station - Temperature"));
    EXPECT_EQ(sheet.Find("columnTitle")->text(), QStringLiteral("Title 1.2"));
    EXPECT_EQ(sheet.Find("columnFormat")->text(), QStringLiteral("1.2"));
    EXPECT_TRUE(sheet.Find("columnTitle")->isEnabled());
    // The list uses the Format of the time column alone.
    EXPECT_FALSE(sheet.Find("columnFormat")->isEnabled());
}

TEST(Options, choosingAnEntryLeavesApplyDisabledAndEditingItEnablesApply)
{
    GuiApp gui;
    Sheet sheet;
    // Entry 1 is an observation time column, so its Format field is open for typing. Filling the
    // two fields with the values of the entry must leave Apply disabled.
    sheet.Choose("columnChoice", 1);
    EXPECT_FALSE(sheet.Find<QPushButton>("apply")->isEnabled());
    QTest::keyClicks(sheet.Find("columnFormat"), QStringLiteral("x"));
    EXPECT_TRUE(sheet.Find<QPushButton>("apply")->isEnabled());
}

TEST(Options, titlesEditedOnTwoEntriesAreBothStoredOnOk)
{
    GuiApp gui;
    Sheet sheet;
    sheet.Choose("columnChoice", 1);
    sheet.Type("columnTitle", QStringLiteral("When"));
    // The switch puts other values into the same two fields. The title typed for entry 1 has to be
    // kept aside at that moment, or OK would store only the last one.
    sheet.Choose("columnChoice", 6);
    sheet.Type("columnTitle", QStringLiteral("Observed"));
    sheet.Press("ok");
    EXPECT_EQ(sheet.settings.m_columns[0][1].Name, QStringLiteral("When"));
    EXPECT_EQ(sheet.settings.m_columns[1][1].Name, QStringLiteral("Observed"));
    // The format of the edited column and the title of a column never chosen keep their values, so
    // only what was typed is written.
    EXPECT_EQ(sheet.settings.m_columns[1][1].Format, QStringLiteral("1.1"));
    EXPECT_EQ(sheet.settings.m_columns[0][0].Name, QStringLiteral("Title 0.0"));
}

TEST(Options, gustColumnsTitles_areListedAfterEachSetsFive_onceTheRecordHoldsAGust)
{
    GuiApp gui;
    const TempDatabase temp;
    AppSettings initial = Current();
    initial.Database = temp.Create();
    {
        Sheet sheet(initial);
        EXPECT_EQ(sheet.Find<QComboBox>("columnChoice")->count(), 2 * ColumnCount);
    }
    // The gust is written after the first sheet has gone, and a new sheet is opened to see it: the
    // list of columns is made when the dialog opens.
    CDaoDatabase db;
    db.Open(initial.Database);
    InsertLatestReadings(db, QStringLiteral("VALUES (1, '2026-12-22 14:30:00', 12.0, 1, 15.0)"));
    db.Execute(QStringLiteral("UPDATE LatestReadings SET WindGust = 21.5"));
    Sheet sheet(initial);
    auto* columns = sheet.Find<QComboBox>("columnChoice");
    // Each set grows by one entry, so everything after the first set moves down by one. Gust is 5
    // for All Stations, Single Station starts at 6, and its gust is 11.
    ASSERT_EQ(columns->count(), 2 * (ColumnCount + 1));
    EXPECT_EQ(columns->itemText(ColumnCount), u"All Stations - Wind Gust");
    EXPECT_EQ(columns->itemText(ColumnCount + 1), u"Single Station - Station");
    EXPECT_EQ(columns->itemText(2 * ColumnCount + 1), u"Single Station - Wind Gust");
    sheet.Choose("columnChoice", ColumnCount);
    EXPECT_FALSE(sheet.Find("columnFormat")->isEnabled());
    sheet.Type("columnTitle", QStringLiteral("Gusts"));
    // With the gust entry in between, 7 is now column 1 of the second set; without gusts it was
    // column 2. The title must land in the column shown and not in the one that the old count
    // gives.
    sheet.Choose("columnChoice", ColumnCount + 2);
    sheet.Type("columnTitle", QStringLiteral("When"));
    sheet.Choose("columnChoice", 2 * ColumnCount + 1);
    sheet.Type("columnTitle", QStringLiteral("Peak"));
    sheet.Press("ok");
    EXPECT_EQ(sheet.settings.m_gustColumns[0].Name, u"Gusts");
    EXPECT_EQ(sheet.settings.m_gustColumns[1].Name, u"Peak");
    EXPECT_EQ(sheet.settings.m_columns[1][1].Name, u"When");
    // The last ordinary column stands right before the gust entry, so a count that is wrong by one
    // would overwrite its title.
    EXPECT_EQ(sheet.settings.m_columns[0][4].Name, u"Title 0.4");
}

TEST(Options, cancelAfterEditsLeavesTheSettingsUnchanged)
{
    GuiApp gui;
    Sheet sheet;
    sheet.Type("database", QStringLiteral("/elsewhere.db"));
    // A valid interval is needed here, because a refused one would keep the sheet from moving on
    // to the Compass page.
    sheet.Type("pollTime", QStringLiteral("60"));
    sheet.Choose("columnChoice", 0);
    sheet.Type("columnTitle", QStringLiteral("Where"));
    sheet.ShowPage(2);
    sheet.Choose("compassType", 0);
    sheet.Press("cancel");
    EXPECT_EQ(sheet.dialog.result(), QDialog::Rejected);
    EXPECT_EQ(sheet.settings.Database, sheet.before.Database);
    EXPECT_EQ(sheet.settings.PollTime, 300);
    EXPECT_EQ(sheet.settings.CompassType, 1);
    EXPECT_TRUE(SameColumns(sheet.settings, sheet.before));
}

TEST(Options, applyThenCancelKeepsWhatWasApplied)
{
    GuiApp gui;
    Sheet sheet;
    sheet.Type("pollTime", QStringLiteral("45"));
    sheet.Press("apply");
    EXPECT_EQ(sheet.settings.PollTime, 45);
    // Apply makes the current values the new starting point, so the button is disabled until the
    // next edit.
    EXPECT_FALSE(sheet.Find<QPushButton>("apply")->isEnabled());
    sheet.Type("pollTime", QStringLiteral("90"));
    sheet.Press("cancel");
    // Cancel drops the 90 typed since, but does not go back to the 300 from before Apply.
    EXPECT_EQ(sheet.settings.PollTime, 45);
}

TEST(Options, compassTypeIsStoredOnlyWhenItsPageWasShown)
{
    GuiApp gui;
    const struct {
        const char* name;
        int stored;
        bool show;
        int choose;
        // 5 is not an entry of the list. A page never opened leaves that value alone. Once the
        // page is shown, the list has no choice and its index of -1 is what OK stores.
        int expected;
    } cases[] = {
        { "not shown", 5, false, -1, 5 },
        { "out of range, none chosen", 5, true, -1, -1 },
        { "shown, unchanged", 1, true, -1, 1 },
        { "Bulls Eye to Simple", 1, true, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings initial = Current();
        initial.CompassType = c.stored;
        Sheet sheet(initial);
        if (c.show) {
            sheet.ShowPage(2);
            auto* type = sheet.Find<QComboBox>("compassType");
            EXPECT_EQ(type->currentIndex(), c.stored == 1 ? 1 : -1);
            EXPECT_EQ(type->currentText(), c.stored == 1 ? QStringLiteral("Bulls Eye") : QString());
        }
        // Only the last case makes a choice; the others go to OK without an edit.
        if (c.choose >= 0) {
            sheet.Choose("compassType", c.choose);
            EXPECT_TRUE(sheet.Find<QPushButton>("apply")->isEnabled());
        }
        sheet.Press("ok");
        EXPECT_EQ(sheet.settings.CompassType, c.expected);
    }
}

TEST(Options, browseAsksForADatabaseFileAndPutsTheChosenPathInTheField)
{
    GuiApp gui;
    Sheet sheet;
    // No file name has been set yet, so this is a file dialog closed without a choice. It must
    // neither clear the field nor count as an edit.
    sheet.Press("browse");
    EXPECT_EQ(sheet.Find("database")->text(), QStringLiteral("/data/wind.db"));
    EXPECT_FALSE(sheet.Find<QPushButton>("apply")->isEnabled());
    sheet.prompt.SetNextFileName(QStringLiteral("/home/me/winds.db"));
    sheet.Press("browse");

    // Both presses asked for a file, the cancelled one too, so the request with the chosen name is
    // the second.
    ASSERT_EQ(sheet.prompt.FileRequests().size(), 2u);
    const FileDialogRequest& request = sheet.prompt.FileRequests()[1];
    EXPECT_EQ(request.filter, QStringLiteral("Observations Database (*.db)|*.db|All Files|*.*||"));
    EXPECT_EQ(request.defaultExtension, QStringLiteral("*.db"));
    EXPECT_EQ(request.initialPath, QStringLiteral("/data/wind.db"));
    EXPECT_EQ(sheet.Find("database")->text(), QStringLiteral("/home/me/winds.db"));
    EXPECT_TRUE(sheet.Find<QPushButton>("apply")->isEnabled());
    // The chosen path stands only in the field until OK stores it.
    sheet.Press("ok");
    EXPECT_EQ(sheet.settings.Database, QStringLiteral("/home/me/winds.db"));
}

TEST(Options, opensWithTheFirstFieldFocused_andTheAddressAndPathShowingTheirStart)
{
    GuiApp gui;
    AppSettings initial = Current();
    initial.Database = QStringLiteral("/srv/observations/archive/harbour/2026/winds-of-the-outer-harbour.db");
    initial.ObservationsURL
        = QStringLiteral("http://www.weather.example.org/observations/latest/hourly/readings.htm");
    Sheet sheet(initial);
    QLineEdit* database = sheet.Find("database");
    QLineEdit* url = sheet.Find("url");
    // A condition of the test: if the texts fitted into their fields, their start would be visible
    // wherever the cursor stood.
    ASSERT_GT(database->fontMetrics().horizontalAdvance(database->text()), database->width());
    ASSERT_GT(url->fontMetrics().horizontalAdvance(url->text()), url->width());
    EXPECT_TRUE(database->hasFocus());
    // The whole path is selected with the cursor at its start, so the selection runs backwards.
    // Selected forwards, the cursor would stand at the end and scroll the start out of sight.
    EXPECT_EQ(database->cursorPosition(), 0);
    EXPECT_EQ(database->selectedText(), initial.Database);
    EXPECT_EQ(url->cursorPosition(), 0);
    EXPECT_FALSE(url->hasSelectedText());
}

TEST(Options, everyTabStopOnEveryPageIsShownWithASizeAndLooksFocused)
{
    GuiApp gui;
    for (const int page : { 0, 2, 3 }) {
        SCOPED_TRACE(page);
        Sheet sheet;
        sheet.ShowPage(page);
        // An edit enables Apply; on the General page a chosen entry enables the column fields.
        if (page == 0) {
            // Entry 1 is a time column, for which the Title and the Format fields are both
            // enabled. Another entry would leave Format out of the tab order and the count below
            // would not be reached.
            sheet.Choose("columnChoice", 1);
            sheet.Type("columnTitle", QStringLiteral("Where"));
        } else if (page == 2) {
            sheet.Choose("compassType", 0);
        } else {
            sheet.Choose("speedUnit", 1);
        }
        // The styles show a list's focus once the keyboard has moved it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* first = QApplication::focusWidget();
        // Fatal, as the loop takes this widget as its starting point and its end.
        ASSERT_NE(first, nullptr);
        QWidget* stop = first;
        std::vector<QWidget*> seen;
        do {
            SCOPED_TRACE(stop->objectName().toStdString());
            EXPECT_TRUE(stop->isVisible());
            EXPECT_FALSE(stop->size().isEmpty());
            // Widgets lie at different depths, so the position is converted to the coordinates of
            // the dialog before it is compared with its area.
            const QRect shown(stop->mapTo(&sheet.dialog, QPoint()), stop->size());
            EXPECT_TRUE(sheet.dialog.rect().contains(shown)) << testing::PrintToString(shown);
            // One picture is taken with the focus and one after Tab has moved it on. If they are
            // equal, the user cannot see where the focus is.
            const QImage focused = stop->grab().toImage();
            QTest::keyClick(stop, Qt::Key_Tab);
            EXPECT_NE(stop->grab().toImage(), focused) << "no sign of the focus";
            seen.push_back(stop);
            stop = QApplication::focusWidget();
        } while (stop != first && seen.size() < 20);
        EXPECT_EQ(stop, first);
        // A page whose tab order gains or loses a field must have its number changed here. Units,
        // for example, has its two lists, which makes 2 + 4 = 6 stops.
        const size_t fields = page == 0 ? 8 : page == 2 ? 1 : 2;
        EXPECT_EQ(seen.size(), fields + 4) << "the page's fields, the tabs, OK, Cancel and Apply";
    }
}

TEST(Options, mnemonicsAreUniqueOnEachPageWithTheButtons_andAltAApplies)
{
    GuiApp gui;
    for (const int page : { 0, 2, 3 }) {
        SCOPED_TRACE(page);
        Sheet sheet;
        sheet.ShowPage(page);
        // Checks the shortcuts of the page shown together with those of the buttons and returns
        // which text owns each key.
        std::map<QKeySequence, QString> owners = ExpectUniqueMnemonics(sheet.dialog, true);
        EXPECT_EQ(owners[QKeySequence(Qt::ALT | Qt::Key_A)], QStringLiteral("&Apply"));

        if (page == 0)
            sheet.Type("pollTime", QStringLiteral("45"));
        else if (page == 2)
            sheet.Choose("compassType", 0);
        else
            sheet.Choose("speedUnit", 4);
        // Sent to whatever has the focus, since the shortcut must work from any field of the page
        // and not only from the button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
        // A button's mnemonic clicks it the way a person sees it pressed, a moment later.
        auto* apply = sheet.Find<QPushButton>("apply");
        EXPECT_TRUE(QTest::qWaitFor([apply] { return !apply->isEnabled(); }, 2000));
        // One setting per page was edited and the other two must keep their values, so Apply
        // stores no more than the edit.
        EXPECT_EQ(sheet.settings.PollTime, page == 0 ? 45 : 300);
        EXPECT_EQ(sheet.settings.CompassType, page == 2 ? 0 : 1);
        EXPECT_EQ(
            sheet.settings.SpeedUnitName, page == 3 ? QStringLiteral("Beaufort") : QStringLiteral("kts"));
        EXPECT_TRUE(sheet.dialog.isVisible());
    }
}

TEST(Options, browseOpensInTheFolderOfTheDatabase_aRelativeOneInTheDataFolder)
{
    GuiApp gui;
    const SavedEnvironment environment;
    QTemporaryDir data;
    // Set before a dialog is opened, so that the data folder lies inside the temporary directory
    // and not in that of the user running the tests.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    const QString folder = data.path() + QStringLiteral("/Brackenfold/Zephyrix/");
    const struct {
        const char* stored;
        QString opensAt;
    } cases[] = {
        { "Data.db", folder + QStringLiteral("Data.db") },
        { "old/Winds.db", folder + QStringLiteral("old/Winds.db") },
        { "/srv/wind/obs.db", QStringLiteral("/srv/wind/obs.db") },
        { "", folder },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        AppSettings initial = Current();
        initial.Database = QString::fromUtf8(c.stored);
        Sheet sheet(initial);
        sheet.Press("browse");
        ASSERT_EQ(sheet.prompt.FileRequests().size(), 1u);
        EXPECT_EQ(sheet.prompt.FileRequests()[0].initialPath, c.opensAt);
    }

    // A name typed and not yet applied is the current one.
    Sheet sheet;
    // The field counts here and not the settings, which still hold /data/wind.db at this point.
    sheet.Type("database", QStringLiteral("typed.db"));
    sheet.Press("browse");
    ASSERT_EQ(sheet.prompt.FileRequests().size(), 1u);
    EXPECT_EQ(sheet.prompt.FileRequests()[0].initialPath, folder + QStringLiteral("typed.db"));
}

TEST(Options, everyPageShowsItsTextsWhole_atTheDesktopFontAndALargerOne)
{
    GuiApp gui;
    const QFont desktop = QApplication::font();
    for (const int extraPoints : { 0, 3 }) {
        QFont font = desktop;
        font.setPointSize(desktop.pointSize() + extraPoints);
        // Set before the sheet is made, so that the dialog is laid out for the larger font from
        // the start. At the end the desktop font is put back.
        QApplication::setFont(font);
        Sheet sheet;
        for (const int index : { 0, 2, 3 }) {
            SCOPED_TRACE(testing::Message() << font.pointSize() << "pt, page " << index);
            sheet.ShowPage(index);
            QWidget* page = sheet.Find<QTabWidget>("tabs")->currentWidget();
            // The page may not be larger than the area the tabs give it, or its lower or right
            // edge would be cut.
            EXPECT_TRUE(page->parentWidget()->rect().contains(page->geometry()));
            // geometry() is relative to the parent, so only direct children can be compared with
            // the area of the page.
            for (QWidget* widget : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                SCOPED_TRACE(widget->objectName().toStdString());
                EXPECT_TRUE(page->rect().contains(widget->geometry()));
                // A label narrower than its size hint shows its text cut. Lists are checked in the
                // same way, and the fields for their height too.
                if (auto* label = qobject_cast<QLabel*>(widget)) {
                    EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
                }
                if (auto* list = qobject_cast<QComboBox*>(widget)) {
                    EXPECT_GE(list->width(), list->sizeHint().width());
                }
                if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget)) {
                    EXPECT_GE(widget->height(), widget->sizeHint().height());
                }
            }
        }
    }
    QApplication::setFont(desktop);
}

TEST(Options, unitsPageComesAfterCompass_andStoresTheChosenUnitsByTheirSettingsNamesOnOk)
{
    GuiApp gui;
    {
        Sheet sheet;
        const QTabWidget* tabs = sheet.Find<QTabWidget>("tabs");
        ASSERT_EQ(tabs->count(), 6);
        EXPECT_EQ(tabs->tabText(2), QStringLiteral("Compass"));
        EXPECT_EQ(tabs->tabText(3), QStringLiteral("Units"));
        EXPECT_EQ(tabs->widget(3), sheet.dialog.UnitsPage());
    }
    // Entries are chosen by their place in the list, but what is stored is the short name used in
    // the settings, not the text shown. Reordering a list therefore breaks these pairs.
    const struct {
        int speed;
        int temperature;
        const char* speedName;
        const char* temperatureName;
    } cases[] = {
        { 0, 1, "kts", "F" },
        { 1, 0, "m/s", "C" },
        { 2, 1, "km/h", "F" },
        { 3, 0, "mph", "C" },
        { 4, 1, "Beaufort", "F" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speedName);
        Sheet sheet;
        sheet.ShowPage(3);
        // The sheet starts at kts and C, both entry 0, so the first case only presses a key for
        // the temperature and the second only for the speed.
        sheet.Choose("speedUnit", c.speed);
        sheet.Choose("temperatureUnit", c.temperature);
        sheet.Press("ok");
        EXPECT_EQ(sheet.dialog.result(), QDialog::Accepted);
        EXPECT_EQ(sheet.settings.SpeedUnitName, QString::fromLatin1(c.speedName));
        EXPECT_EQ(sheet.settings.TemperatureUnitName, QString::fromLatin1(c.temperatureName));
    }
}

TEST(Options, unitsPageShowsTheStoredUnits_andAnUnknownNameAsTheDefaultItKeepsUntilAChoice)
{
    GuiApp gui;
    const struct {
        const char* speedStored;
        const char* temperatureStored;
        const char* speedShown;
        const char* temperatureShown;
    } cases[] = {
        { "km/h", "F", "kilometres per hour (km/h)", "degrees Fahrenheit (F)" },
        { "Beaufort", "C", "Beaufort force (F0 to F12)", "degrees Celsius (C)" },
        { "knots", "K", "knots (kts)", "degrees Celsius (C)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speedStored);
        AppSettings initial = Current();
        initial.SpeedUnitName = QString::fromLatin1(c.speedStored);
        initial.TemperatureUnitName = QString::fromLatin1(c.temperatureStored);
        Sheet sheet(initial);
        sheet.ShowPage(3);
        EXPECT_EQ(sheet.Find<QComboBox>("speedUnit")->currentText(), QString::fromLatin1(c.speedShown));
        EXPECT_EQ(
            sheet.Find<QComboBox>("temperatureUnit")->currentText(), QString::fromLatin1(c.temperatureShown));
        EXPECT_FALSE(sheet.Find<QPushButton>("apply")->isEnabled());
        sheet.Press("ok");
        // Compared with the initial settings, not with the text shown: an unknown name survives OK
        // as long as nobody makes a choice, even though the page was shown.
        EXPECT_EQ(sheet.settings.SpeedUnitName, initial.SpeedUnitName);
        EXPECT_EQ(sheet.settings.TemperatureUnitName, initial.TemperatureUnitName);
    }

    // Choosing a unit and back to the default stores the default's own name.
    AppSettings initial = Current();
    initial.SpeedUnitName = QStringLiteral("knots");
    Sheet sheet(initial);
    sheet.ShowPage(3);
    // The list already stands at entry 0, so choosing 0 directly would press no key. Going to 1
    // and back makes it a real choice, and knots is replaced by kts.
    sheet.Choose("speedUnit", 1);
    sheet.Choose("speedUnit", 0);
    sheet.Press("ok");
    EXPECT_EQ(sheet.settings.SpeedUnitName, QStringLiteral("kts"));
}

TEST(Options, unitsApply_tellsOnceAndKeepsTheSheetOpen_cancelThenDropsWhatWasNotApplied)
{
    GuiApp gui;
    Sheet sheet;
    // Listens before the first click, so that the count covers everything the sheet sends.
    QSignalSpy applied(&sheet.dialog, &COptions::applied);
    sheet.ShowPage(3);
    sheet.Choose("speedUnit", 1);
    EXPECT_TRUE(sheet.Find<QPushButton>("apply")->isEnabled());
    sheet.Press("apply");
    EXPECT_EQ(applied.count(), 1);
    EXPECT_EQ(sheet.settings.SpeedUnitName, QStringLiteral("m/s"));
    EXPECT_TRUE(sheet.dialog.isVisible());
    EXPECT_FALSE(sheet.Find<QPushButton>("apply")->isEnabled());

    sheet.Choose("speedUnit", 3);
    sheet.Choose("temperatureUnit", 1);
    sheet.Press("cancel");
    // Both lists were changed after Apply. Cancel sends no further signal, the speed stays at the
    // applied m/s, and the temperature was never applied and stays at C.
    EXPECT_EQ(sheet.dialog.result(), QDialog::Rejected);
    EXPECT_EQ(applied.count(), 1);
    EXPECT_EQ(sheet.settings.SpeedUnitName, QStringLiteral("m/s"));
    EXPECT_EQ(sheet.settings.TemperatureUnitName, QStringLiteral("C"));
}

TEST(Options, okAndARefusedApplyDoNotTellOfAnApply)
{
    GuiApp gui;
    {
        Sheet sheet;
        QSignalSpy applied(&sheet.dialog, &COptions::applied);
        sheet.ShowPage(3);
        sheet.Choose("speedUnit", 2);
        sheet.Press("ok");
        EXPECT_EQ(sheet.dialog.result(), QDialog::Accepted);
        // OK stores the values without this signal. The main window tells its views after the
        // sheet has closed anyway, so a signal here would tell them twice.
        EXPECT_EQ(applied.count(), 0);
        EXPECT_EQ(sheet.settings.SpeedUnitName, QStringLiteral("km/h"));
    }
    // A refused poll interval on the General page stores no units either.
    Sheet sheet;
    QSignalSpy applied(&sheet.dialog, &COptions::applied);
    sheet.ShowPage(3);
    sheet.Choose("temperatureUnit", 1);
    // Leaving the Units page is allowed, as its values are in order. The interval of 5 typed next
    // is below 30 and stops Apply for the whole sheet.
    sheet.ShowPage(0);
    sheet.Type("pollTime", QStringLiteral("5"));
    sheet.Press("apply");
    EXPECT_EQ(applied.count(), 0);
    EXPECT_EQ(sheet.settings.TemperatureUnitName, QStringLiteral("C"));
}

TEST(Options, unitsPageThatWasNotShownChangesNothing_evenANameTheProgramDoesNotKnow)
{
    GuiApp gui;
    AppSettings initial = Current();
    initial.SpeedUnitName = QStringLiteral("furlongs per fortnight");
    initial.TemperatureUnitName = QString();
    Sheet sheet(initial);
    sheet.Type("pollTime", QStringLiteral("60"));
    // Apply and OK are both pressed, since both store the pages and neither may touch a page that
    // was never shown.
    sheet.Press("apply");
    sheet.Press("ok");
    EXPECT_EQ(sheet.settings.PollTime, 60);
    EXPECT_FALSE(sheet.dialog.UnitsPage()->WasShown());
    EXPECT_EQ(sheet.settings.SpeedUnitName, QStringLiteral("furlongs per fortnight"));
    // Checks for null and not just for no text, so the setting must not have been written again
    // from a field or a list.
    EXPECT_TRUE(sheet.settings.TemperatureUnitName.isNull());
}

TEST(Options, ctrlTabCyclesThroughEveryPage_andCtrlShiftTabBackwards_bothWrappingAround)
{
    GuiApp gui;
    // Ctrl+Shift+Tab as the display server sends it (Shift turns Tab into Backtab), and as Tab with Shift.
    for (const Qt::Key backwardsKey : { Qt::Key_Backtab, Qt::Key_Tab }) {
        SCOPED_TRACE(backwardsKey == Qt::Key_Backtab ? "Backtab" : "Tab");
        Sheet sheet;
        auto* tabs = sheet.Find<QTabWidget>("tabs");
        // The number of pages is read from the dialog, so that a new page does not break the steps
        // below.
        const int pages = tabs->count();
        ASSERT_GE(pages, 4);
        // From whatever control the page focuses: the Compass page's is a list.
        const auto press = [&](bool backwards) {
            QWidget* focus = QApplication::focusWidget();
            // Fatal only inside the lambda: it returns from press, and the test goes on with the
            // next check.
            ASSERT_NE(focus, nullptr);
            QTest::keyClick(focus, backwards ? backwardsKey : Qt::Key_Tab,
                backwards ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
        };
        for (int step = 1; step <= pages; ++step) {
            press(false);
            // With 6 pages the steps lead to 1, 2, 3, 4, 5 and back to 0, so the last one checks
            // the wrap.
            EXPECT_EQ(tabs->currentIndex(), step % pages) << "forwards, step " << step;
        }
        for (int step = 1; step <= pages; ++step) {
            press(true);
            // Starts from page 0 again, so the wrap comes first: step 1 gives 5 and step 6 gives
            // 0.
            EXPECT_EQ(tabs->currentIndex(), (pages - step) % pages) << "backwards, step " << step;
        }

        // A field that is refused keeps the sheet on its page, as a click on another tab does.
        sheet.Type("pollTime", QStringLiteral("29"));
        press(false);
        EXPECT_EQ(tabs->currentIndex(), 0);
        ASSERT_EQ(sheet.prompt.Messages().size(), 1u);
        EXPECT_TRUE(sheet.Find("pollTime")->hasFocus());
    }
}

TEST(Options, formatFieldIsEnabledForTheObservationTimeColumnsAlone_andItsTooltipSaysWhatAFormatIs)
{
    GuiApp gui;
    Sheet sheet;
    auto* columns = sheet.Find<QComboBox>("columnChoice");
    QLineEdit* format = sheet.Find("columnFormat");
    for (int entry = 0; entry < columns->count(); ++entry) {
        sheet.Choose("columnChoice", entry);
        SCOPED_TRACE(columns->currentText().toStdString());
        ASSERT_EQ(columns->currentIndex(), entry);
        // Told from the text of the entry instead of its number, so the loop holds for both sets,
        // in which the time column is entry 1 and entry 6.
        const bool time = columns->currentText().endsWith(u"Observation Time");
        EXPECT_EQ(format->isEnabled(), time);
        EXPECT_TRUE(sheet.Find("columnTitle")->isEnabled());
    }

    // The tooltip shows over the field also while it is disabled.
    sheet.Choose("columnChoice", 0);
    ASSERT_FALSE(format->isEnabled());
    const QPoint inside = format->rect().center();
    // The event is sent straight to the field, because a real tooltip waits for the mouse to rest.
    // Its position is given twice, inside the field and on the screen.
    QHelpEvent help(QEvent::ToolTip, inside, format->mapToGlobal(inside));
    QApplication::sendEvent(format, &help);
    EXPECT_TRUE(QToolTip::isVisible());
    const QString tip = QToolTip::text();
    for (const char* part : { "strftime", "%d/%m %H:%M", "Observation Time" })
        EXPECT_TRUE(tip.contains(QString::fromUtf8(part))) << part << " in " << tip.toStdString();
    // The tooltip belongs to the application and not to the sheet, so it is taken away before the
    // test goes on.
    QToolTip::hideText();

    // A format typed for the single stations' times is stored on OK.
    sheet.Choose("columnChoice", 6);
    sheet.Type("columnFormat", QStringLiteral("%d/%m %H:%M"));
    sheet.Press("ok");
    EXPECT_EQ(sheet.settings.m_columns[1][1].Format, u"%d/%m %H:%M");
    EXPECT_EQ(sheet.settings.m_columns[1][2].Format, sheet.before.m_columns[1][2].Format);
}
