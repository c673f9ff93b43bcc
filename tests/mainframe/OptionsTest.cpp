#include <cstdlib>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "GuiApp.h"
#include "TestPrompt.h"
#include "settings/AppSettings.h"
#include "mainframe/Options.h"

namespace {
AppSettings Current()
{
    AppSettings settings;
    settings.Database = QStringLiteral("/data/wind.db");
    settings.ObservationsURL = QStringLiteral("http://example.org/obs");
    settings.PollTime = 300;
    settings.CompassType = 1;
    for (int set = 0; set < ColumnSetCount; ++set) {
        for (int column = 0; column < ColumnCount; ++column) {
            settings.m_columns[set][column] = { QStringLiteral("Title %1.%2").arg(set).arg(column), column,
                80, QStringLiteral("%1.%2").arg(set).arg(column) };
        }
    }
    return settings;
}

struct Sheet {
    explicit Sheet(AppSettings initial = Current())
        : settings(initial)
        , before(initial)
        , dialog(settings, nullptr)
    {
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }

    template <typename Widget = QLineEdit> Widget* Find(const char* name)
    {
        auto* widget = dialog.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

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
        const int steps = index - combo->currentIndex();
        for (int i = 0; i < std::abs(steps); ++i)
            QTest::keyClick(combo, steps > 0 ? Qt::Key_Down : Qt::Key_Up);
    }

    void ShowPage(int index)
    {
        QTabBar* tabs = Find<QTabWidget>("tabs")->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
    }

    void Press(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }

    TestPrompt prompt;
    AppSettings settings;
    AppSettings before;
    COptions dialog;
};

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
    EXPECT_EQ(columns->count(), 10);
    EXPECT_EQ(columns->itemText(0), QStringLiteral("All Stations - Station"));
    EXPECT_EQ(columns->itemText(9), QStringLiteral("Single Station - Wind Speed (kts)"));
    EXPECT_EQ(columns->currentIndex(), -1);
    for (const char* field : { "columnTitle", "columnFormat" }) {
        EXPECT_TRUE(sheet.Find(field)->text().isEmpty()) << field;
        EXPECT_FALSE(sheet.Find(field)->isEnabled()) << field;
    }
    EXPECT_FALSE(sheet.Find<QPushButton>("apply")->isEnabled());
}

TEST(Options, pollIntervalThatIsNotAnIntegerOrOutsideThirtyToThousandIsRefusedAndNothingIsStored)
{
    GuiApp gui;
    const struct {
        const char* typed;
        const char* message;
    } cases[] = {
        { "29", "Please enter an integer between 30 and 1000." },
        { "1001", "Please enter an integer between 30 and 1000." },
        { "abc", "Please enter an integer." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Sheet sheet;
        sheet.ShowPage(1);
        sheet.Choose("compassType", 0);
        sheet.ShowPage(0);
        sheet.Type("url", QStringLiteral("http://other.org/"));
        sheet.Type("pollTime", QString::fromLatin1(c.typed));

        for (const char* button : { "apply", "ok" })
            sheet.Press(button);
        sheet.ShowPage(1);

        ASSERT_EQ(sheet.prompt.Messages().size(), 3u);
        EXPECT_EQ(sheet.prompt.Messages()[0].text, QString::fromLatin1(c.message));
        EXPECT_EQ(sheet.prompt.Messages()[0].icon, PromptIcon::Warning);
        EXPECT_TRUE(sheet.dialog.isVisible());
        EXPECT_EQ(sheet.Find<QTabWidget>("tabs")->currentIndex(), 0);
        EXPECT_TRUE(sheet.Find("pollTime")->hasFocus());
        EXPECT_EQ(sheet.settings.PollTime, 300);
        EXPECT_EQ(sheet.settings.ObservationsURL, sheet.before.ObservationsURL);
        EXPECT_EQ(sheet.settings.CompassType, 1);
    }
}

TEST(Options, pollIntervalOfThirtyOrThousandIsStoredOnOk)
{
    GuiApp gui;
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
    sheet.Choose("columnChoice", 7);
    EXPECT_EQ(
        sheet.Find<QComboBox>("columnChoice")->currentText(), QStringLiteral("Single Station - Temperature"));
    EXPECT_EQ(sheet.Find("columnTitle")->text(), QStringLiteral("Title 1.2"));
    EXPECT_EQ(sheet.Find("columnFormat")->text(), QStringLiteral("1.2"));
    EXPECT_TRUE(sheet.Find("columnTitle")->isEnabled());
    EXPECT_TRUE(sheet.Find("columnFormat")->isEnabled());
}

TEST(Options, choosingAnEntryLeavesApplyDisabledAndEditingItEnablesApply)
{
    GuiApp gui;
    Sheet sheet;
    sheet.Choose("columnChoice", 3);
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
    sheet.Choose("columnChoice", 6);
    sheet.Type("columnTitle", QStringLiteral("Observed"));
    sheet.Press("ok");
    EXPECT_EQ(sheet.settings.m_columns[0][1].Name, QStringLiteral("When"));
    EXPECT_EQ(sheet.settings.m_columns[1][1].Name, QStringLiteral("Observed"));
    EXPECT_EQ(sheet.settings.m_columns[1][1].Format, QStringLiteral("1.1"));
    EXPECT_EQ(sheet.settings.m_columns[0][0].Name, QStringLiteral("Title 0.0"));
}

TEST(Options, cancelAfterEditsLeavesTheSettingsUnchanged)
{
    GuiApp gui;
    Sheet sheet;
    sheet.Type("database", QStringLiteral("/elsewhere.db"));
    sheet.Type("pollTime", QStringLiteral("60"));
    sheet.Choose("columnChoice", 0);
    sheet.Type("columnTitle", QStringLiteral("Where"));
    sheet.ShowPage(1);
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
    EXPECT_FALSE(sheet.Find<QPushButton>("apply")->isEnabled());
    sheet.Type("pollTime", QStringLiteral("90"));
    sheet.Press("cancel");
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
            sheet.ShowPage(1);
            auto* type = sheet.Find<QComboBox>("compassType");
            EXPECT_EQ(type->currentIndex(), c.stored == 1 ? 1 : -1);
            EXPECT_EQ(type->currentText(), c.stored == 1 ? QStringLiteral("Bulls Eye") : QString());
        }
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
    sheet.Press("browse");
    EXPECT_EQ(sheet.Find("database")->text(), QStringLiteral("/data/wind.db"));
    EXPECT_FALSE(sheet.Find<QPushButton>("apply")->isEnabled());
    sheet.prompt.SetNextFileName(QStringLiteral("/home/me/winds.db"));
    sheet.Press("browse");

    ASSERT_EQ(sheet.prompt.FileRequests().size(), 2u);
    const FileDialogRequest& request = sheet.prompt.FileRequests()[1];
    EXPECT_EQ(request.filter, QStringLiteral("Observations Database (*.db)|*.db|All Files|*.*||"));
    EXPECT_EQ(request.defaultExtension, QStringLiteral("*.db"));
    EXPECT_EQ(request.initialPath, QStringLiteral("/data/wind.db"));
    EXPECT_EQ(sheet.Find("database")->text(), QStringLiteral("/home/me/winds.db"));
    EXPECT_TRUE(sheet.Find<QPushButton>("apply")->isEnabled());
    sheet.Press("ok");
    EXPECT_EQ(sheet.settings.Database, QStringLiteral("/home/me/winds.db"));
}
