/*
 * Drives the export dialog as a user would, with clicks and typed keys, and checks the prompts it
 * shows, the CSV it writes and the state it is left in. Each test fills a temporary database with
 * Record, opens it through the Dialog helper, presses Export and compares the file line by line.
 * The export runs beside the test's event loop, so tests wait by polling while events are handled.
 * To act in the middle of an export, a test replaces the exporter before pressing Export with one
 * that holds at its first rows written.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "DbRows.h"
#include "GuiApp.h"
#include "Mnemonics.h"
#include "TempDatabase.h"
#include "TempHome.h"
#include "TestPrompt.h"
#include "core/Instant.h"
#include "db/DaoDatabase.h"
#include "mainframe/ExportDlg.h"
#include "settings/AppSettings.h"

namespace {
// Observations of these stations, one every ten minutes from 2026-12-20 00:00, rows of them each.
void Record(const QString& path, const QStringList& stations, int rows)
{
    CDaoDatabase db;
    db.Open(path);
    // All rows go in as one transaction, so that the tests with 20000 rows per station do not pay
    // for a commit on each insert.
    db.Execute(QStringLiteral("BEGIN"));
    for (int s = 0; s < stations.size(); ++s) {
        // Station IDs follow the order of the list from 1, so a test can add a row of its own for
        // the first station with ID 1.
        db.Execute(QStringLiteral("INSERT INTO Station (StationID, Station) VALUES (?, ?)"),
            { std::int64_t(s + 1), stations[s] });
        for (int row = 0; row < rows; ++row) {
            // Row 0 is at midnight and row 143 at 23:50 of the same day, so 144 rows fill a day
            // and row 144 starts the next one.
            const QDateTime when = QDateTime(QDate(2026, 12, 20), QTime(0, 0)).addSecs(600LL * row);
            // Each row holds the same reading, 10 degrees C, direction 1 and 20 kts, which an
            // export without unit conversion writes as 10,N,20 with the last two columns empty.
            InsertObservations(db, QStringLiteral("VALUES (?, ?, ?, ?, ?)"),
                { std::int64_t(s + 1), when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), 10.0,
                    std::int64_t(1), 20.0 });
        }
    }
    db.Execute(QStringLiteral("COMMIT"));
}

struct Dialog {
    explicit Dialog(const QString& database, const QString& speed = QStringLiteral("kts"),
        const QString& temperature = QStringLiteral("C"))
        : settings(Settings(speed, temperature))
        , dialog(database, settings, nullptr)
    {
        // Focus belongs to the active window, so the tests that ask QApplication for the focused
        // widget depend on this wait.
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }

    static AppSettings Settings(const QString& speed, const QString& temperature)
    {
        AppSettings settings;
        settings.SpeedUnitName = speed;
        settings.TemperatureUnitName = temperature;
        return settings;
    }

    // Looks a widget up by object name and type together, so a name that belongs to another type
    // of widget counts as missing. A miss fails the test but does not end it.
    template <typename Widget> Widget* Find(const char* name)
    {
        auto* widget = dialog.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // A radio button takes a click on its circle; it stretches across the dialog beyond its text.
    void Click(const char* name)
    {
        // For a radio button 300 wide and 20 high the click lands at (10, 10), on the circle,
        // where the centre would be (150, 10) and could lie past the text. Check boxes are treated
        // the same way; other buttons are clicked in the middle.
        QAbstractButton* button = Find<QAbstractButton>(name);
        const QPoint at = qobject_cast<QRadioButton*>(button) || qobject_cast<QCheckBox*>(button)
            ? QPoint(button->height() / 2, button->height() / 2)
            : button->rect().center();
        QTest::mouseClick(button, Qt::LeftButton, {}, at);
    }

    // Sets the check mark on the item itself, without a mouse click. The name must match exactly
    // one item; otherwise the assertion leaves this helper, but the calling test carries on.
    void Check(const QString& station)
    {
        const QList<QListWidgetItem*> items
            = Find<QListWidget>("stationList")->findItems(station, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << station.toStdString();
        items[0]->setCheckState(Qt::Checked);
    }

    // The range is chosen first, because the day fields are disabled until then. A day outside a
    // field's limits is moved to the nearest limit by setDate.
    void Days(const QDate& from, const QDate& to)
    {
        Click("dayRange");
        Find<QDateEdit>("fromDay")->setDate(from);
        Find<QDateEdit>("toDay")->setDate(to);
    }

    // Clears the field first, because typed keys add to the text already there. Real key events
    // are used, so the dialog sees the same edits as from a user.
    void TypeFile(const QString& path)
    {
        QLineEdit* file = Find<QLineEdit>("file");
        file->clear();
        QTest::keyClicks(file, path);
    }

    // Presses Export and waits for the export it starts to end.
    void Export()
    {
        Click("export");
        // Waiting here also runs the event loop, through which the dialog learns that its export
        // has ended. If the dialog starts no export, as when the user declines to replace a file,
        // the wait returns at once.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !dialog.IsExporting(); }, 20000));
    }

    // Members are built in this order and destroyed in reverse: the prompt is in place before the
    // dialog exists and until after it is gone, and the settings are ready when the dialog's
    // constructor receives them. Each Dialog has its own prompt, so message counts start from
    // zero.
    TestPrompt prompt;
    AppSettings settings;
    CExportDlg dialog;
};

// The export ends each line with CR LF, the last one too, so the split leaves an empty last entry.
// A header and 3 rows give 1 + 3 + 1 = 5 entries.
QStringList Lines(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
}

// Holds the export once it has told the dialog of its first rows written, until released.
class ProgressGate {
public:
    // Wraps the real ExportCsv and changes only its progress callback. The returned function keeps
    // a pointer to this gate, so the gate must outlive the export: tests declare it before the
    // dialog.
    CExportDlg::Exporter Exporter()
    {
        return [this](const CsvExportRequest& request, const CsvExportProgress& progress) {
            return ExportCsv(request, [this, progress](long long written, long long total) {
                // The dialog is told first and its answer is kept across the hold. A cancel made
                // while the export is held is therefore not seen by this call but by a later
                // report, which is why these tests record many more rows than the first report
                // covers.
                const bool goOn = progress(written, total);
                if (written > 0) {
                    // The lock must be one that the wait can give up while it sleeps; otherwise
                    // Reached and Release could not take the mutex and the hold would never end.
                    std::unique_lock lock(m_mutex);
                    m_reached = true;
                    m_changed.notify_all();
                    // The condition is tested before sleeping, so a release that came earlier is
                    // not missed. Once released the gate stays open, and later reports pass
                    // straight through.
                    m_changed.wait(lock, [this] { return m_released; });
                }
                return goOn;
            });
        };
    }

    // Meant for polling from qWaitFor, so that the test's thread keeps handling events while the
    // export runs towards the gate.
    bool Reached()
    {
        const std::lock_guard lock(m_mutex);
        return m_reached;
    }

    // May be called more than once: a test releases the gate itself and its Releaser does so again
    // at the end of the scope, which changes nothing.
    void Release()
    {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

    // Lets the export go on when it goes out of scope, also after a failed assertion, so that the dialog
    // that waits for its export to end does not wait for ever.
    struct Releaser {
        ProgressGate& gate;
        ~Releaser() { gate.Release(); }
    };

private:
    // Guards both flags below, which the export and the test touch from different threads. Each
    // flag only goes from false to true, so a gate serves one hold.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reached = false;
    bool m_released = false;
};
} // namespace

TEST(ExportDlg, opensForAllStationsAndDays_inTheWindowsUnits_withTheStationsToChooseInListOrder)
{
    GuiApp gui;
    const TempDatabase temp;
    const QString database = temp.Create();
    // Recorded in an order other than the expected one, so that the list cannot pass by showing
    // the stations as they were inserted.
    Record(database, { QStringLiteral("banksia"), QStringLiteral("Albany"), QStringLiteral("Ému Point") }, 1);
    Dialog d(database, QStringLiteral("mph"), QStringLiteral("F"));
    EXPECT_EQ(d.dialog.windowTitle(), QStringLiteral("Export Observations"));
    EXPECT_TRUE(d.Find<QRadioButton>("allStations")->isChecked());
    EXPECT_TRUE(d.Find<QRadioButton>("allDays")->isChecked());
    EXPECT_EQ(d.Find<QComboBox>("speedUnit")->currentText(), QStringLiteral("miles per hour (mph)"));
    EXPECT_EQ(d.Find<QComboBox>("temperatureUnit")->currentText(), QStringLiteral("degrees Fahrenheit (F)"));
    EXPECT_EQ(d.Find<QComboBox>("speedUnit")->count(), 5);
    // The label for a failure to read the stations is absent, not just hidden, when they could be
    // read.
    EXPECT_EQ(d.dialog.findChild<QLabel*>(QStringLiteral("stationError")), nullptr);

    auto* list = d.Find<QListWidget>("stationList");
    QStringList names;
    for (int row = 0; row < list->count(); ++row) {
        names << list->item(row)->text();
        EXPECT_EQ(list->item(row)->checkState(), Qt::Unchecked);
    }
    EXPECT_EQ(names, QStringList({ "Albany", "banksia", "Ému Point" }));
    // The list and the days take part only once chosen.
    EXPECT_FALSE(list->isEnabled());
    EXPECT_FALSE(d.Find<QDateEdit>("fromDay")->isEnabled());
    d.Click("chosenStations");
    d.Click("dayRange");
    EXPECT_TRUE(list->isEnabled());
    EXPECT_TRUE(d.Find<QDateEdit>("fromDay")->isEnabled());
    EXPECT_TRUE(d.Find<QDateEdit>("toDay")->isEnabled());
    EXPECT_TRUE(d.Find<QDateEdit>("toDay")->calendarPopup());
}

TEST(ExportDlg, aFileThatIsNotADatabase_saysWhyInTheDialog_andOffersNoStationsToChoose)
{
    GuiApp gui;
    const TempDatabase temp;
    const QString path = temp.FilePath(QStringLiteral("notes.db"));
    WriteFileBytes(path, "not a database at all");
    // Opening the dialog must succeed even though its database cannot be read; the failure appears
    // as a label, and only the choice of single stations is taken away.
    Dialog d(path);
    const QLabel* reason = d.dialog.findChild<QLabel*>(QStringLiteral("stationError"));
    ASSERT_NE(reason, nullptr);
    EXPECT_FALSE(reason->text().isEmpty());
    EXPECT_TRUE(reason->isVisible());
    EXPECT_FALSE(d.Find<QRadioButton>("chosenStations")->isEnabled());
    EXPECT_EQ(d.Find<QListWidget>("stationList")->count(), 0);
}

TEST(ExportDlg, missingChoicesAreRefusedInTheDialog_withTheFieldToFixFocused_andNoFileWritten)
{
    GuiApp gui;
    const TempDatabase temp;
    const QString database = temp.Create();
    Record(database, { QStringLiteral("Albany"), QStringLiteral("banksia") }, 3);
    const QString out = temp.FilePath(QStringLiteral("out.csv"));
    // Invalid dates in a case mean that the choice of all days is left alone. The file name made
    // of spaces checks that blanks count as no name.
    const struct {
        const char* name;
        bool chooseStations;
        QDate from;
        QDate to;
        QString file;
        const char* message;
        const char* focused;
    } cases[] = {
        { "no station chosen", true, {}, {}, out, "Choose at least one station to export, or all stations.",
            "stationList" },
        { "from after to", false, QDate(2026, 12, 21), QDate(2026, 12, 20), out,
            "The first day to export comes after the last.", "fromDay" },
        { "no file", false, {}, {}, QStringLiteral("   "), "Choose the file to export to.", "file" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case starts with no messages and with the default choices, so no
        // case depends on the one before.
        Dialog d(database);
        if (c.chooseStations)
            d.Click("chosenStations");
        if (c.from.isValid())
            d.Days(c.from, c.to);
        d.TypeFile(c.file);
        // Plain Click rather than Export, because a refusal is settled within the click itself: no
        // export may be running right after it.
        d.Click("export");
        EXPECT_FALSE(d.dialog.IsExporting());
        ASSERT_EQ(d.prompt.Messages().size(), 1u);
        EXPECT_EQ(d.prompt.Messages()[0].text, QString::fromLatin1(c.message));
        EXPECT_EQ(d.prompt.Messages()[0].icon, PromptIcon::Warning);
        EXPECT_EQ(d.prompt.Messages()[0].caption, QStringLiteral("Export Observations"));
        EXPECT_TRUE(d.dialog.isVisible());
        EXPECT_EQ(QApplication::focusWidget(), d.Find<QWidget>(c.focused));
        EXPECT_FALSE(QFile::exists(out));
    }
}

TEST(ExportDlg, exportWritesTheChosenStationsDaysAndUnits_saysHowManyRowsToWhichFile_andCloses)
{
    GuiApp gui;
    const TempDatabase temp;
    const QString database = temp.Create();
    // Three days of rows, 144 a day, at three stations.
    Record(
        database, { QStringLiteral("Albany"), QStringLiteral("banksia"), QStringLiteral("Cervantes") }, 432);
    const QString out = temp.FilePath(QStringLiteral("winds.csv"));
    Dialog d(database);
    d.Click("chosenStations");
    // Checked in the reverse of the expected order: the file lists Albany before Cervantes
    // whichever was checked first.
    d.Check(QStringLiteral("Cervantes"));
    d.Check(QStringLiteral("Albany"));
    // The same day at both ends selects that whole day, from 00:00 to 23:50, which gives 144 rows
    // for each of the two stations and 288 in all.
    d.Days(QDate(2026, 12, 21), QDate(2026, 12, 21));
    // The second entry of each unit list is used: 20 kts become 10.29 m/s, and 10 degrees C become
    // 10 * 9 / 5 + 32 = 50.00 degrees F.
    d.Find<QComboBox>("speedUnit")->setCurrentIndex(1);
    d.Find<QComboBox>("temperatureUnit")->setCurrentIndex(1);
    d.TypeFile(out);
    d.Export();

    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(d.dialog.isVisible());
    ASSERT_EQ(d.prompt.Messages().size(), 1u);
    EXPECT_EQ(d.prompt.Messages()[0].text, QStringLiteral("288 observations written to %1.").arg(out));
    EXPECT_EQ(d.prompt.Messages()[0].icon, PromptIcon::Information);
    const QStringList lines = Lines(ReadFileBytes(out));
    ASSERT_EQ(lines.size(), 1 + 288 + 1);
    EXPECT_EQ(lines[0],
        QStringLiteral("Station,Time,Temperature (F),Wind Direction,Wind Speed (m/s),Wind Gust (m/s),Wind "
                       "Direction (deg)"));
    EXPECT_EQ(lines[1], QStringLiteral("Albany,2026-12-21T00:00:00,50.00,N,10.29,,"));
    // Entry 0 is the header, so Albany takes entries 1 to 144 and Cervantes starts at 145.
    // Checking both sides of that border shows that no row of the neighbouring days slipped in.
    EXPECT_EQ(lines[144], QStringLiteral("Albany,2026-12-21T23:50:00,50.00,N,10.29,,"));
    EXPECT_EQ(lines[145], QStringLiteral("Cervantes,2026-12-21T00:00:00,50.00,N,10.29,,"));
    EXPECT_TRUE(lines.last().isEmpty());
}

TEST(ExportDlg, safeToOpenInASpreadsheet_isOnAtFirst_andOffWritesTheExactNames)
{
    GuiApp gui;
    const TempDatabase temp;
    const QString database = temp.Create();
    // Both names start with a character that a spreadsheet can take for the start of a formula.
    // With the option on they are written with a leading apostrophe.
    Record(database, { QStringLiteral("=1+2"), QStringLiteral("-Cape") }, 1);
    for (const bool safe : { true, false }) {
        SCOPED_TRACE(safe);
        const QString out = temp.FilePath(safe ? QStringLiteral("safe.csv") : QStringLiteral("exact.csv"));
        Dialog d(database);
        QCheckBox* box = d.Find<QCheckBox>("spreadsheetSafe");
        EXPECT_TRUE(box->isChecked());
        if (!safe)
            d.Click("spreadsheetSafe");
        d.TypeFile(out);
        d.Export();
        // Takes the two rows without the header and the empty last entry, then sorts them, so the
        // test does not depend on the order of the stations. The minus sign sorts before the
        // equals sign, with or without the apostrophe.
        QStringList lines = Lines(ReadFileBytes(out)).mid(1, 2);
        lines.sort();
        EXPECT_EQ(lines,
            safe ? QStringList(
                { "'-Cape,2026-12-20T00:00:00,10,N,20,,", "'=1+2,2026-12-20T00:00:00,10,N,20,," })
                 : QStringList(
                     { "-Cape,2026-12-20T00:00:00,10,N,20,,", "=1+2,2026-12-20T00:00:00,10,N,20,," }));
    }
}

TEST(ExportDlg, timesInUtc_isOffAtFirst_andOnWritesEachInstantInUtc)
{
    GuiApp gui;
    const TempDatabase temp;
    const QString database = temp.Create();
    Record(database, { QStringLiteral("Albany") }, 1);
    CDaoDatabase db;
    db.Open(database);
    // The expected UTC time is built from the instant stored in the database, not from a fixed
    // text, so the test holds in whatever time zone it runs.
    const QString instant = Scalar(db, QStringLiteral("SELECT ObsTimeUtc FROM Observations"));
    db.Close();
    for (const bool utc : { false, true }) {
        SCOPED_TRACE(utc);
        const QString out = temp.FilePath(utc ? QStringLiteral("utc.csv") : QStringLiteral("local.csv"));
        Dialog d(database);
        EXPECT_FALSE(d.Find<QCheckBox>("utc")->isChecked());
        if (utc)
            d.Click("utc");
        d.TypeFile(out);
        d.Export();
        EXPECT_EQ(Lines(ReadFileBytes(out)).mid(0, 2),
            utc ? QStringList({ "Station,Time (UTC),Temperature (C),Wind Direction,Wind Speed (kts),Wind "
                                "Gust (kts),Wind Direction (deg)",
                "Albany," + FormatUtcIso(instant.toLongLong()) + ",10,N,20,," })
                : QStringList({ "Station,Time,Temperature (C),Wind Direction,Wind Speed (kts),Wind Gust "
                                "(kts),Wind Direction (deg)",
                    "Albany,2026-12-20T00:00:00,10,N,20,," }));
    }
}

TEST(ExportDlg, theLastDayThatThePickersOffer_takesItsOwnObservations)
{
    GuiApp gui;
    const TempDatabase temp;
    const QString database = temp.Create();
    Record(database, { QStringLiteral("Albany") }, 1);
    {
        CDaoDatabase db;
        db.Open(database);
        // This is the last second of the last day on offer, so it is found only if the end day is
        // taken in full. The row that Record wrote, on 2026-12-20, lies before the range and must
        // not appear.
        InsertObservations(db, QStringLiteral("VALUES (1, '9998-12-31 23:59:59', 10, 1, 20)"));
    }
    const QString out = temp.FilePath(QStringLiteral("last.csv"));
    Dialog d(database);
    // Asks for a year more than the field allows; the check below shows that it stops at
    // 9998-12-31.
    d.Days(QDate(2026, 12, 21), QDate(9999, 12, 31));
    EXPECT_EQ(d.Find<QDateEdit>("toDay")->date(), QDate(9998, 12, 31));
    EXPECT_EQ(d.Find<QDateEdit>("fromDay")->minimumDate(), QDate(1900, 1, 1));
    d.TypeFile(out);
    d.Export();
    EXPECT_EQ(Lines(ReadFileBytes(out)).mid(1), QStringList({ "Albany,9998-12-31T23:59:59,10,N,20,,", "" }));
}

TEST(ExportDlg, anExistingFileIsReplacedOnlyWhenTheUserSaysYes)
{
    GuiApp gui;
    const TempDatabase temp;
    const QString database = temp.Create();
    Record(database, { QStringLiteral("Albany") }, 2);
    const QString out = temp.FilePath(QStringLiteral("winds.csv"));
    WriteFileBytes(out, "kept");
    Dialog d(database);
    d.TypeFile(out);
    // With No the only message is the question, the old content stays and the dialog remains open
    // for another try.
    d.prompt.SetNextAnswer(PromptAnswer::No);
    d.Export();
    ASSERT_EQ(d.prompt.Messages().size(), 1u);
    EXPECT_EQ(d.prompt.Messages()[0].text,
        QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(out));
    EXPECT_EQ(d.prompt.Messages()[0].buttons, PromptButtons::YesNo);
    EXPECT_EQ(ReadFileBytes(out), "kept");
    EXPECT_TRUE(d.dialog.isVisible());

    d.prompt.SetNextAnswer(PromptAnswer::Yes);
    d.Export();
    // Messages add up over both attempts: the question answered No, the question answered Yes, and
    // the report of the rows written.
    ASSERT_EQ(d.prompt.Messages().size(), 3u);
    EXPECT_EQ(d.prompt.Messages()[2].text, QStringLiteral("2 observations written to %1.").arg(out));
    EXPECT_TRUE(ReadFileBytes(out).startsWith("Station,Time,Temperature (C),Wind Direction,Wind Speed "
                                              "(kts),Wind Gust (kts),Wind Direction (deg)\r\n"));
}

TEST(ExportDlg, aFailedExport_saysItsReasonInOneLine_andTheDialogStaysToTryAgain)
{
    GuiApp gui;
    const TempDatabase temp;
    const QString database = temp.Create();
    Record(database, { QStringLiteral("Albany") }, 2);
    Dialog d(database);
    // The folder does not exist, so the output file cannot be created there.
    const QString out = temp.FilePath(QStringLiteral("no such folder/winds.csv"));
    d.TypeFile(out);
    d.Export();
    ASSERT_EQ(d.prompt.Messages().size(), 1u);
    EXPECT_EQ(d.prompt.Messages()[0].icon, PromptIcon::Warning);
    EXPECT_FALSE(d.prompt.Messages()[0].text.isEmpty());
    EXPECT_FALSE(d.prompt.Messages()[0].text.contains(u'\n'));
    EXPECT_TRUE(d.dialog.isVisible());
    EXPECT_TRUE(d.Find<QPushButton>("export")->isEnabled());
    EXPECT_TRUE(d.Find<QLineEdit>("file")->isEnabled());
}

TEST(ExportDlg, cancelInTheProgressDialog_stopsTheExportMidWay_leavesNoFile_andTheWindowRecordsMeanwhile)
{
    GuiApp gui;
    const TempDatabase temp;
    const QString database = temp.Create();
    // Two stations of 20000 rows make a total of 40000, so the export still has most of its work
    // ahead at the first report, after 8192 rows.
    Record(database, { QStringLiteral("Albany"), QStringLiteral("banksia") }, 20000);
    const QString out = temp.FilePath(QStringLiteral("winds.csv"));
    ProgressGate gate;
    Dialog d(database);
    // Declared after the dialog and so destroyed before it: the gate opens before the dialog's
    // destructor waits for the export. Declared the other way round, an assertion that ends the
    // test early would hang it.
    const ProgressGate::Releaser releaser { gate };
    d.dialog.SetExporter(gate.Exporter());
    d.TypeFile(out);
    d.Click("export");
    ASSERT_TRUE(d.dialog.IsExporting());
    ASSERT_TRUE(QTest::qWaitFor([&gate] { return gate.Reached(); }, 20000));

    // The window's own connection records while the export reads.
    CDaoDatabase recorder;
    recorder.Open(database);
    // A result of 1 shows that the row was written, so the export held midway does not lock other
    // connections out of the database.
    EXPECT_EQ(InsertObservations(recorder, QStringLiteral("VALUES (1, '2030-01-01 00:00:00', 1, 1, 1)")), 1);
    EXPECT_FALSE(d.Find<QLineEdit>("file")->isEnabled());

    QProgressDialog* progress = d.dialog.Progress();
    ASSERT_NE(progress, nullptr);
    // A QProgressDialog may show itself only after a delay, so its appearance is waited for. The
    // held export cannot finish and take it away meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([progress] { return progress->isVisible(); }, 5000));
    EXPECT_EQ(progress->labelText(),
        QStringLiteral("%1 of %2 observations written")
            .arg(QLocale().toString(8192), QLocale().toString(40000)));
    EXPECT_EQ(progress->value(), 8192);
    EXPECT_EQ(progress->maximum(), 40000);
    auto* cancel = progress->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    // Cancel is pressed while the export is still held, so it must be remembered until the export,
    // once released, reports again and is told to stop.
    QTest::mouseClick(cancel, Qt::LeftButton);
    gate.Release();
    EXPECT_TRUE(QTest::qWaitFor([&d] { return !d.dialog.IsExporting(); }, 20000));

    EXPECT_FALSE(QFile::exists(out));
    // A cancelled export ends without a message, neither a success nor a failure, and the dialog
    // is ready for another try.
    EXPECT_TRUE(d.prompt.Messages().empty());
    EXPECT_TRUE(d.dialog.isVisible());
    EXPECT_EQ(d.dialog.Progress(), nullptr);
    EXPECT_TRUE(d.Find<QLineEdit>("file")->isEnabled());
    EXPECT_TRUE(d.Find<QPushButton>("export")->isEnabled());
}

TEST(ExportDlg, closingTheDialogDuringAnExport_cancelsIt_andLeavesNoFile)
{
    GuiApp gui;
    const TempDatabase temp;
    const QString database = temp.Create();
    Record(database, { QStringLiteral("Albany") }, 20000);
    const QString out = temp.FilePath(QStringLiteral("winds.csv"));
    ProgressGate gate;
    Dialog d(database);
    const ProgressGate::Releaser releaser { gate };
    d.dialog.SetExporter(gate.Exporter());
    d.TypeFile(out);
    d.Click("export");
    ASSERT_TRUE(QTest::qWaitFor([&gate] { return gate.Reached(); }, 20000));
    // Escape would normally close a dialog. During an export it only cancels: the dialog is still
    // visible while the export is held and also after it has ended.
    QTest::keyClick(&d.dialog, Qt::Key_Escape);
    EXPECT_TRUE(d.dialog.isVisible());
    gate.Release();
    EXPECT_TRUE(QTest::qWaitFor([&d] { return !d.dialog.IsExporting(); }, 20000));
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_TRUE(d.dialog.isVisible());
}

TEST(ExportDlg, destroyingTheDialogDuringAnExport_stopsIt_andWaitsForIt_leavingNoFile)
{
    GuiApp gui;
    const TempDatabase temp;
    const QString database = temp.Create();
    Record(database, { QStringLiteral("Albany") }, 20000);
    const QString out = temp.FilePath(QStringLiteral("winds.csv"));
    // Written by the export and read by the test's thread, hence atomic. Both are declared outside
    // the dialog's scope, because the exporter refers to them until the dialog is gone.
    std::atomic<bool> held = false;
    std::atomic<bool> ended = false;
    {
        Dialog d(database);
        // Holds the export at its first rows written until the dialog says stop.
        d.dialog.SetExporter([&](const CsvExportRequest& request, const CsvExportProgress& progress) {
            const CsvExportResult result
                = ExportCsv(request, [&held, progress](long long written, long long total) {
                      if (written == 0)
                          return progress(written, total);
                      held = true;
                      // Keeps reporting the same rows until the answer is no. The test itself
                      // never cancels, so that answer can only come from the destruction of the
                      // dialog at the end of the scope.
                      while (progress(written, total))
                          std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      return false;
                  });
            ended = true;
            return result;
        });
        d.TypeFile(out);
        d.Click("export");
        ASSERT_TRUE(QTest::qWaitFor([&held] { return held.load(); }, 20000));
    }
    // Read straight after the destructor: had it not waited for the export, this could still be
    // false.
    EXPECT_TRUE(ended);
    EXPECT_FALSE(QFile::exists(out));
    // What the export reported as it ended finds no dialog.
    QTest::qWait(20);
}

TEST(ExportDlg, browsePutsTheChosenFileInTheField_andACancelledChoiceKeepsWhatWasThere)
{
    GuiApp gui;
    const TempDatabase temp;
    const QString database = temp.Create();
    Dialog d(database);
    d.prompt.SetNextFileName(QStringLiteral("/home/me/winds.csv"));
    d.TypeFile(QStringLiteral("/tmp/first.csv"));
    d.Click("browse");
    EXPECT_EQ(d.Find<QLineEdit>("file")->text(), QStringLiteral("/home/me/winds.csv"));
    // Only one file name was set, and the first request used it up, so this second choice counts
    // as cancelled and the field keeps its text.
    d.Click("browse");
    EXPECT_EQ(d.Find<QLineEdit>("file")->text(), QStringLiteral("/home/me/winds.csv"));
    QStringList asked;
    for (const FileDialogRequest& request : d.prompt.FileRequests()) {
        EXPECT_EQ(request.owner, &d.dialog);
        // The dialog asks before replacing, also a typed name, so the file dialog does not.
        EXPECT_FALSE(request.askBeforeReplacing);
        // Each request starts from what the field held at that moment: first the typed name, then
        // the one chosen before.
        asked << request.initialPath;
    }
    EXPECT_EQ(asked, QStringList({ "/tmp/first.csv", "/home/me/winds.csv" }));
}

// A bare name lands in the documents folder, never in the working folder; the file dialog starts there,
// then in the folder of the last export, and at a typed name where the documents folder puts it.
TEST(ExportDlg, aRelativeFileName_isTakenInTheDocumentsFolder_whereBrowseStarts_untilAFileIsWrittenElsewhere)
{
    const TempHome home;
    GuiApp gui;
    const TempDatabase temp;
    const QString database = temp.Create();
    Record(database, { QStringLiteral("Albany") }, 3);
    const QString documents = home.Documents();
    {
        Dialog d(database);
        // The field is still empty here, so the file dialog is offered the default name
        // Observations.csv in the documents folder.
        d.Click("browse");
        // The detour through a folder that need not exist shows that the path is simplified before
        // use: it is offered and written as winds.csv directly in the documents folder.
        d.TypeFile(QStringLiteral("winds/../winds.csv"));
        d.Click("browse");
        d.Export();
        ASSERT_EQ(d.prompt.FileRequests().size(), 2u);
        EXPECT_EQ(d.prompt.FileRequests()[0].initialPath, documents + QStringLiteral("/Observations.csv"));
        EXPECT_EQ(d.prompt.FileRequests()[1].initialPath, documents + QStringLiteral("/winds.csv"));
        ASSERT_EQ(d.prompt.Messages().size(), 1u);
        EXPECT_EQ(d.prompt.Messages()[0].text,
            QStringLiteral("3 observations written to %1/winds.csv.").arg(documents));
        EXPECT_EQ(Lines(ReadFileBytes(documents + QStringLiteral("/winds.csv"))).size(), 1 + 3 + 1);
        EXPECT_TRUE(QDir(home.WorkingFolder()).isEmpty());
    }
    {
        Dialog d(database);
        d.TypeFile(temp.FilePath(QStringLiteral("elsewhere.csv")));
        d.Export();
    }
    // A new dialog with an empty field starts in the folder that the previous dialog exported to,
    // so that folder is remembered beyond the life of one dialog.
    Dialog d(database);
    d.Click("browse");
    ASSERT_EQ(d.prompt.FileRequests().size(), 1u);
    EXPECT_EQ(d.prompt.FileRequests()[0].initialPath, temp.FilePath(QStringLiteral("Observations.csv")));
}

TEST(ExportDlg, everyMnemonicIsUnique_andEveryLabelNamesTheFieldItLeadsTo)
{
    GuiApp gui;
    const TempDatabase temp;
    Dialog d(temp.Create());
    // The count is fixed so that a mnemonic that gets lost is noticed as well; adding or removing
    // a control with a mnemonic means changing it.
    EXPECT_EQ(ExpectUniqueMnemonics(d.dialog, false).size(), 12u);
}
