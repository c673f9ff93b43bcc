/*
 * Drives the Sources page of the options dialog with simulated mouse and key input, then checks
 * the rows listed, the settings stored and the messages prompted. A Sheet owns the settings and
 * the dialog, and gives the page a modal runner that shows the source editor and hands it to the
 * inEditor callback. That callback therefore has to be set before the button that opens the editor
 * is pressed. Edits appear in the list as soon as the editor is accepted, but reach the settings
 * only through the sheet's OK. The last test also fetches feed files from a local HTTP server.
 */
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLayout>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "ComputerZone.h"
#include "FeedFiles.h"
#include "GuiApp.h"
#include "Mnemonics.h"
#include "TestPrompt.h"
#include "mainframe/Options.h"
#include "mainframe/SourceDlg.h"
#include "mainframe/SourcesPpg.h"
#include "settings/AppSettings.h"

namespace {
// Position of the Sources tab. The first test checks that the tab's text and page agree with it.
constexpr int SourcesIndex = 1;

// Finds a descendant by type and object name. It uses EXPECT because ASSERT cannot be used in a
// function that returns a value; a missing widget is reported by name and null is returned.
template <typename Widget> Widget* FindIn(const QWidget& root, const char* name)
{
    auto* widget = root.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Replaces a field's content through key events, so that the field's own validators and change
// signals take part as they would for a person. Line breaks in the text become Return keys, which
// suits only a multi-line field: in a dialog's single-line field Return could press the default
// button.
void Type(QWidget* field, const QString& text)
{
    field->setFocus();
    // Select all and delete, so that what the field held before does not stay in front of the new
    // text.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Return goes between lines only: "a\nb" gives a, Return, b. A trailing line break still
        // gives a last Return, since split then yields an empty last part.
        if (i > 0)
            QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClicks(field, lines[i]);
    }
}

// For check boxes and radio buttons. Qt takes a click only on the indicator or the label, and a
// layout may stretch the widget far beyond them, so the click goes near the left edge and not to
// the centre.
void Click(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(4, widget->height() / 2));
}

// Chooses with the arrow keys and confirms as a person does on a closed list; from none chosen, Down
// goes to the first entry.
void Choose(QComboBox* list, int index)
{
    list->setFocus();
    // None chosen is index -1, so reaching entry 2 from there takes 2 - (-1) = 3 presses of Down,
    // through 0 and 1. From entry 1 to entry 0 the result is -1, one press of Up.
    const int steps = index - std::max(list->currentIndex(), list->currentIndex() < 0 ? -1 : 0);
    for (int i = 0; i < std::abs(steps); ++i)
        QTest::keyClick(list, steps > 0 ? Qt::Key_Down : Qt::Key_Up);
}

// Fields not passed keep the defaults of SourceSettings, so a test sets only what differs, such as
// a poll of 60 seconds.
SourceSettings Source(const char* name, FeedFormat format, const char* address)
{
    SourceSettings source;
    source.name = QString::fromUtf8(name);
    source.format = format;
    source.address = QString::fromUtf8(address);
    return source;
}

// Builds the starting settings afresh on each call, so Current().Sources also serves as the
// untouched value to compare with after edits.
AppSettings Current()
{
    AppSettings settings;
    settings.ObservationsURL = QStringLiteral("http://example.org/obs");
    settings.PollTime = 300;
    settings.CompassType = 1;
    settings.SpeedUnitName = QStringLiteral("kts");
    settings.TemperatureUnitName = QStringLiteral("C");
    // The format given here is not what the page shows: the stored text set below is listed in its
    // place, and the editor opens with no format chosen.
    SourceSettings unknown = Source("Old feed", FeedFormat::Metar, "https://example.invalid/old");
    unknown.storedFormat = QStringLiteral("wunder");
    unknown.enabled = false;
    settings.Sources
        = { Source("Buoys", FeedFormat::Ndbc, "https://example.invalid/latest_obs.txt"), unknown };
    return settings;
}

// One options dialog opened on the Sources page, with the settings it edits. The runner set in the
// constructor captures this, so a Sheet must stay where it was built and not be copied or moved.
struct Sheet {
    explicit Sheet(const AppSettings& initial = Current())
        : settings(initial)
        , dialog(settings, nullptr)
    {
        dialog.show();
        // Key events and focus checks need an active window, so nothing is typed before the window
        // system has activated it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QTabBar* tabs = FindIn<QTabWidget>(dialog, "tabs")->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(SourcesIndex).center());
        // Takes the place of a blocking modal loop, which would keep the test from acting on the
        // editor. The callback runs while the editor is shown, and the result goes back to the
        // page as that of a finished dialog.
        dialog.SourcesPage()->SetModalRunner([this](QDialog& shown) {
            // The cast to a reference throws std::bad_cast if the page ever opens another kind of
            // dialog here, instead of going on with the wrong one.
            auto& editor = dynamic_cast<CSourceDlg&>(shown);
            editor.show();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&editor));
            if (inEditor)
                inEditor(editor);
            // A refused source leaves the editor open; the person then gives up.
            if (editor.isVisible())
                editor.reject();
            // Accepted if the callback's click on OK closed the editor, Rejected if it had to be
            // closed above.
            return editor.result();
        });
    }

    QTreeWidget* List() { return FindIn<QTreeWidget>(dialog, "sources"); }
    // Reads the list back as text, one string for each top-level row, so that a test can compare
    // name, format, address and the Yes or No of enabled in one step.
    QStringList Shown()
    {
        QStringList rows;
        for (int row = 0; row < List()->topLevelItemCount(); ++row) {
            const QTreeWidgetItem* item = List()->topLevelItem(row);
            // The call to arg with four texts fills the markers in a single pass, so a percent
            // sign in a name or address cannot be taken for a marker.
            rows << QStringLiteral("%1|%2|%3|%4")
                        .arg(item->text(0), item->text(1), item->text(2), item->text(3));
        }
        return rows;
    }
    void Press(const char* button) { QTest::mouseClick(FindIn<QPushButton>(dialog, button), Qt::LeftButton); }
    // Clicks the row itself. Item rectangles are in the viewport's coordinates, so the click must
    // go to the viewport and not to the tree widget, whose header would shift it.
    void ChooseRow(int row)
    {
        QTreeWidget* list = List();
        QTest::mouseClick(
            list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(row)).center());
    }
    // Opens the editor with the given button, lets fill change it and then presses its OK. The
    // tests read the list right after this returns, so they rely on the runner having finished
    // within the button's click.
    void Editor(const char* button, std::function<void(CSourceDlg&)> fill)
    {
        // Copies fill into the stored callback, because inEditor outlives this call; it stays set
        // until a test assigns another.
        inEditor = [fill](CSourceDlg& editor) {
            fill(editor);
            QTest::mouseClick(FindIn<QPushButton>(editor, "ok"), Qt::LeftButton);
        };
        Press(button);
    }

    // Members are built in this order and destroyed in reverse. The dialog is constructed on
    // settings, so settings must come before it and outlive it.
    TestPrompt prompt;
    AppSettings settings;
    COptions dialog;
    std::function<void(CSourceDlg&)> inEditor;
};
} // namespace

// Goes through one whole session: add a source, edit the one with the unread format, delete the
// first, then OK. The list is checked after each step, and the settings both before and after OK.
TEST(SourcesPage, followsGeneral_andAddEditAndDeleteReachTheSettingsOnlyOnOk)
{
    GuiApp gui;
    Sheet sheet;
    const QTabWidget* tabs = FindIn<QTabWidget>(sheet.dialog, "tabs");
    EXPECT_EQ(tabs->tabText(SourcesIndex), u"Sources");
    EXPECT_EQ(tabs->widget(SourcesIndex), sheet.dialog.SourcesPage());
    EXPECT_EQ(sheet.Shown(),
        QStringList({ QStringLiteral("Buoys|ndbc|https://example.invalid/latest_obs.txt|Yes"),
            QStringLiteral("Old feed|wunder|https://example.invalid/old|No") }));
    EXPECT_FALSE(FindIn<QPushButton>(sheet.dialog, "apply")->isEnabled());

    sheet.Editor("addSource", [](CSourceDlg& editor) {
        // A new source proposes the public files' interval, and a table's zone only for a table.
        EXPECT_EQ(FindIn<QLineEdit>(editor, "pollSeconds")->text(), u"300");
        Type(FindIn<QLineEdit>(editor, "name"), QStringLiteral("Club, harbour"));
        // Entry 0 is the table format. For it the zone can be chosen, while the choice by distance
        // is disabled.
        Choose(FindIn<QComboBox>(editor, "format"), 0);
        EXPECT_TRUE(FindIn<QComboBox>(editor, "zone")->isEnabled());
        EXPECT_FALSE(FindIn<QRadioButton>(editor, "near")->isEnabled());
        Type(FindIn<QLineEdit>(editor, "pollSeconds"), QStringLiteral("60"));
        Type(FindIn<QLineEdit>(editor, "address"), QStringLiteral("http://127.0.0.1:8765/club.html"));
        Click(FindIn<QRadioButton>(editor, "named"));
        // A comma is part of a name, the empty line is dropped and spaces around a name are
        // trimmed, so this text gives two names: "Pier, east" and "Quay".
        Type(FindIn<QPlainTextEdit>(editor, "names"), QStringLiteral("Pier, east\n\n  Quay  \n"));
    });
    EXPECT_EQ(sheet.Shown().last(), u"Club, harbour|table|http://127.0.0.1:8765/club.html|Yes");
    EXPECT_TRUE(FindIn<QPushButton>(sheet.dialog, "apply")->isEnabled());

    // Row 1 is the source stored with the format "wunder" and switched off.
    sheet.ChooseRow(1);
    sheet.Editor("editSource", [](CSourceDlg& editor) {
        // A format this program does not read is none chosen until the person chooses one.
        EXPECT_EQ(FindIn<QComboBox>(editor, "format")->currentIndex(), -1);
        EXPECT_EQ(FindIn<QLineEdit>(editor, "name")->text(), u"Old feed");
        Choose(FindIn<QComboBox>(editor, "format"), 2);
        EXPECT_FALSE(FindIn<QComboBox>(editor, "zone")->isEnabled());
        Click(FindIn<QRadioButton>(editor, "near"));
        Type(FindIn<QLineEdit>(editor, "latitude"), QStringLiteral("50.25"));
        Type(FindIn<QLineEdit>(editor, "longitude"), QStringLiteral("-4.125"));
        Type(FindIn<QLineEdit>(editor, "kilometres"), QStringLiteral("30"));
        // The box starts unticked, so one click switches the source on and its row ends in Yes.
        Click(FindIn<QCheckBox>(editor, "enabled"));
    });
    EXPECT_EQ(sheet.Shown()[1], u"Old feed|metar|https://example.invalid/old|Yes");

    // Deleting row 0 moves the others up: of three rows two remain, the old feed at 0 and the club
    // at 1, which is the order expected in the settings below.
    sheet.ChooseRow(0);
    sheet.Press("deleteSource");
    EXPECT_EQ(sheet.Shown().size(), 2);
    EXPECT_EQ(sheet.settings.Sources, Current().Sources) << "nothing stored before OK";

    sheet.Press("ok");
    EXPECT_EQ(sheet.dialog.result(), QDialog::Accepted);
    // ASSERT and not EXPECT, because the lines below index both entries.
    ASSERT_EQ(sheet.settings.Sources.size(), 2u);
    // The expected source has no stored format text: choosing metar in the editor replaced
    // "wunder".
    SourceSettings metar = Source("Old feed", FeedFormat::Metar, "https://example.invalid/old");
    // In order: the kind, no names, latitude, longitude and kilometres, as typed in the editor.
    metar.filter = { FeedFilter::Kind::Near, {}, 50.25, -4.125, 30 };
    SourceSettings club = Source("Club, harbour", FeedFormat::Table, "http://127.0.0.1:8765/club.html");
    club.pollSeconds = 60;
    club.filter.kind = FeedFilter::Kind::Names;
    club.filter.names = { QStringLiteral("Pier, east"), QStringLiteral("Quay") };
    EXPECT_EQ(sheet.settings.Sources[0], metar);
    EXPECT_EQ(sheet.settings.Sources[1], club);
    EXPECT_TRUE(sheet.prompt.Messages().empty());
}

// The delete has already changed the list when Cancel is pressed, so this shows that the page
// works on its own copy of the sources.
TEST(SourcesPage, cancelAfterEdits_leavesTheSourcesAsTheyWere)
{
    GuiApp gui;
    Sheet sheet;
    sheet.ChooseRow(0);
    sheet.Press("deleteSource");
    sheet.Press("cancel");
    EXPECT_EQ(sheet.settings.Sources, Current().Sources);
}

// Each case spoils one thing in the otherwise valid first source and presses OK. The editor must
// stay open, warn once and put the focus on the field at fault, while the list and the Apply
// button stay as they were.
TEST(SourcesPage, editorRefusesWhatRecordingCannotUse_withAPlainMessage_andTheFieldToFixFocused)
{
    const struct {
        const char* what;
        std::function<void(CSourceDlg&)> fill;
        const char* focused;
        const char* message;
    } cases[] = {
        { "no name", [](CSourceDlg& e) { Type(FindIn<QLineEdit>(e, "name"), QStringLiteral("  ")); }, "name",
            "Please give the source a name." },
        { "another source's name",
            [](CSourceDlg& e) { Type(FindIn<QLineEdit>(e, "name"), QStringLiteral("Old feed")); }, "name",
            "Another source is called \"Old feed\". Please give this one another name." },
        { "an ftp address",
            [](CSourceDlg& e) {
                Type(FindIn<QLineEdit>(e, "address"), QStringLiteral("ftp://example.invalid/x"));
            },
            "address", "Please enter an address beginning with http:// or https://." },
        { "a poll under a minute",
            [](CSourceDlg& e) { Type(FindIn<QLineEdit>(e, "pollSeconds"), QStringLiteral("59")); },
            "pollSeconds", "Please enter a whole number of seconds, 60 or more." },
        { "a poll that is no number",
            [](CSourceDlg& e) { Type(FindIn<QLineEdit>(e, "pollSeconds"), QStringLiteral("5m")); },
            "pollSeconds", "Please enter a whole number of seconds, 60 or more." },
        { "names that name none",
            [](CSourceDlg& e) {
                // The station choice comes before the typing, here and in the cases by distance,
                // as the fields that belong to a choice are filled in under it.
                Click(FindIn<QRadioButton>(e, "named"));
                Type(FindIn<QPlainTextEdit>(e, "names"), QStringLiteral(" \n \n"));
            },
            "names", "Please name at least one station, one a line." },
        { "a latitude off the globe",
            [](CSourceDlg& e) {
                // 90.5 is just past the limit of 90. Longitude and distance are left alone, so the
                // latitude's message has to be the one shown.
                Click(FindIn<QRadioButton>(e, "near"));
                Type(FindIn<QLineEdit>(e, "latitude"), QStringLiteral("90.5"));
            },
            "latitude", "Please enter a latitude from -90 to 90 degrees, north above 0." },
        { "a longitude that is no number",
            [](CSourceDlg& e) {
                Click(FindIn<QRadioButton>(e, "near"));
                // A valid latitude, so that the refusal can only come from a later field. The
                // distance case likewise fills in both coordinates first.
                Type(FindIn<QLineEdit>(e, "latitude"), QStringLiteral("50"));
                Type(FindIn<QLineEdit>(e, "longitude"), QStringLiteral("west"));
            },
            "longitude", "Please enter a longitude from -180 to 180 degrees, east above 0." },
        { "no distance",
            [](CSourceDlg& e) {
                Click(FindIn<QRadioButton>(e, "near"));
                Type(FindIn<QLineEdit>(e, "latitude"), QStringLiteral("50"));
                Type(FindIn<QLineEdit>(e, "longitude"), QStringLiteral("-4"));
                Type(FindIn<QLineEdit>(e, "kilometres"), QStringLiteral("0"));
            },
            "kilometres", "Please enter a distance in km above 0." },
        { "near for a format without positions",
            [](CSourceDlg& e) {
                // Near has to be chosen while the format is still ndbc, which offers it. The
                // choice outlives the change of format, and OK is what refuses it.
                Click(FindIn<QRadioButton>(e, "near"));
                Choose(FindIn<QComboBox>(e, "format"), 3);
                EXPECT_EQ(FindIn<QLineEdit>(e, "pollSeconds")->text(), u"300");
            },
            "near",
            "The swissmetnet format does not give the stations' positions. Please choose all stations or "
            "stations named." },
    };
    GuiApp gui;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new sheet for each case, so the prompt starts with no messages and exactly one can be
        // expected.
        Sheet sheet;
        sheet.ChooseRow(0);
        // Stays false if the editor never opens, so the check after the press also catches that.
        bool refused = false;
        sheet.inEditor = [&](CSourceDlg& editor) {
            c.fill(editor);
            QTest::mouseClick(FindIn<QPushButton>(editor, "ok"), Qt::LeftButton);
            refused = editor.isVisible();
            // Read inside the callback, while the editor is still open, because the runner rejects
            // it straight afterwards.
            const QWidget* focus = editor.focusWidget();
            EXPECT_EQ(focus ? focus->objectName() : QString(), QString::fromLatin1(c.focused));
        };
        sheet.Press("editSource");
        EXPECT_TRUE(refused);
        ASSERT_EQ(sheet.prompt.Messages().size(), 1u);
        EXPECT_EQ(sheet.prompt.Messages()[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(sheet.prompt.Messages()[0].icon, PromptIcon::Warning);
        EXPECT_EQ(sheet.Shown()[0], u"Buoys|ndbc|https://example.invalid/latest_obs.txt|Yes");
        EXPECT_FALSE(FindIn<QPushButton>(sheet.dialog, "apply")->isEnabled());
    }
}

// Checks the page and the editor for clashing mnemonics, then walks the editor with the Tab key
// and records the name of each stop.
TEST(SourcesPage, mnemonicsAreUniqueOnThePageWithTheSheetsButtons_andInTheEditor_andTabReachesEveryField)
{
    GuiApp gui;
    Sheet sheet;
    ExpectUniqueMnemonics(sheet.dialog, true);
    sheet.ChooseRow(0);
    sheet.inEditor = [](CSourceDlg& editor) {
        ExpectUniqueMnemonics(editor, true);
        EXPECT_NE(editor.findChild<QLayout*>(QStringLiteral("addressRow")), nullptr)
            << "room beside the address";
        // Near is chosen first, so that latitude, longitude and kilometres are among the stops;
        // the box for names is then passed by.
        Click(FindIn<QRadioButton>(editor, "near"));
        QWidget* first = FindIn<QWidget>(editor, "name");
        first->setFocus();
        QStringList order;
        QWidget* stop = first;
        // The loop body runs once before the test, since stop equals first at the start. It ends
        // when the focus is back at the name, when nothing has it, or after 30 stops, so a walk
        // that never returns cannot hang.
        do {
            order << stop->objectName();
            QTest::keyClick(stop, Qt::Key_Tab);
            stop = editor.focusWidget();
        } while (stop && stop != first && order.size() < 30);
        EXPECT_EQ(order,
            // The zone is a table's only: an ndbc source passes it by.
            QStringList({ "name", "format", "address", "test", "pollSeconds", "all", "named", "near",
                "latitude", "longitude", "kilometres", "enabled", "ok", "cancel" }));
    };
    sheet.Press("editSource");
}

// Presses the editor's Test button against a local server and checks the one prompt's text and
// icon: a summary of what would be recorded, a note that no station matches, an HTTP error or a
// file of another format.
TEST(SourcesPage, testFetchesTheAddressOnce_andSaysWhatWouldBeRecordedInTheUnitsShown_orWhyNothingWould)
{
    GuiApp gui;
    // The expected times, such as 14:50 22 Dec, hold for a computer whose zone is UTC.
    const ComputerZone utc("UTC");
    LocalHttpServer server(FeedFileAnswer);
    AppSettings initial = Current();
    // Differs from the knots in Current(), which shows that the summary follows the unit set: 15
    // knots times 1.852 is 27.8 km/h.
    initial.SpeedUnitName = QStringLiteral("km/h");
    const struct {
        const char* path;
        bool named;
        // Only the start of the message. %1 stands for the full address, which is known once the
        // server is running.
        QString said;
        PromptIcon icon;
    } cases[] = {
        { "/metars.cache.csv.gz", false,
            QStringLiteral("2 stations would be recorded, with 2 observations. The first:\n"
                           "KJFK at 14:50 22 Dec: NW, 27.8 km/h, gusts 46.3 km/h, 8.3'C\n"
                           "KBOS at 14:45 22 Dec: 5.6 km/h, -2.0'C"),
            PromptIcon::Information },
        { "/metars.csv", true,
            QStringLiteral("The file holds no observation of the stations this source records."),
            PromptIcon::Information },
        { "/missing.csv", false, QStringLiteral("The server answered 404 Not Found for %1"),
            PromptIcon::Warning },
        { "/ndbc.txt", false, QStringLiteral("The file at %1 is not in the metar format: "),
            PromptIcon::Warning },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const QString address = server.Url(QString::fromLatin1(c.path));
        Sheet sheet(initial);
        sheet.ChooseRow(0);
        sheet.inEditor = [&](CSourceDlg& editor) {
            // Uses the enum's value as the entry's index, so the list has to keep the order of
            // FeedFormat.
            Choose(FindIn<QComboBox>(editor, "format"), int(FeedFormat::Metar));
            Type(FindIn<QLineEdit>(editor, "address"), address);
            if (c.named) {
                Click(FindIn<QRadioButton>(editor, "named"));
                FindIn<QPlainTextEdit>(editor, "names")->setPlainText(QStringLiteral("EGLL"));
            }
            auto* test = FindIn<QPushButton>(editor, "test");
            // The answer arrives through the event loop after the click has returned, so the
            // number of messages is noted first and the wait ends when it grows, or fails after 10
            // seconds.
            const std::size_t before = sheet.prompt.Messages().size();
            QTest::mouseClick(test, Qt::LeftButton);
            // Inside a lambda ASSERT leaves only the lambda; the runner then closes the editor and
            // the next case goes on.
            ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.prompt.Messages().size() > before; }, 10000));
            const PromptMessage& said = sheet.prompt.Messages().back();
            // arg is called only when the text has a marker, because QString warns about an
            // argument it cannot place.
            EXPECT_TRUE(said.text.startsWith(c.said.contains(u"%1") ? c.said.arg(address) : c.said))
                << qPrintable(said.text);
            EXPECT_EQ(said.icon, c.icon);
            // The button has to be usable again once the answer is in.
            EXPECT_TRUE(test->isEnabled());
        };
        sheet.Press("editSource");
    }
}
