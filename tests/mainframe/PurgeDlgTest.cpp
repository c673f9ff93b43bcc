/*
 * Runs a purge of old observations from the date dialog's question, through a run that goes on
 * after the click, to the closing message, against a temporary SQLite database. Tests queue
 * answers in the prompt before they click OK, because the question is answered inside the click,
 * and read the recorded messages afterwards. Once confirmed, the dialog hands over to the runner,
 * which shows the progress and signals finished at the end of a run. An open transaction on a
 * second connection plays another writer and holds a run before its first deletion, so that
 * counting, cancelling and retrying can be checked. The last tests cover focus order and layout.
 */
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "DbRows.h"
#include "GuiApp.h"
#include "ScopedBusyTimeout.h"
#include "ScopedClock.h"
#include "TempDatabase.h"
#include "TestPrompt.h"
#include "db/DaoDatabase.h"
#include "settings/AppSettings.h"
#include "db/WindDatabase.h"
#include "mainframe/PurgeDlg.h"
#include "mainframe/PurgeRunner.h"

namespace {
// The clock stands at 22 December 2026, on which the dialog opens on 15 December, so the rows sit
// around midnight of that day. Two of the four observations come before it and two do not.
class Purge : public testing::Test {
protected:
    void SetUp() override
    {
        // m_data was constructed from m_settings before this path existed, so the path has to be
        // set before LoadCaches first needs the database.
        m_settings.Database = m_temp.Create();
        ASSERT_TRUE(m_data.LoadCaches());
        // The first two rows are one second apart on either side of the bound: 23:59:59 on the
        // 14th goes, 00:00:00 on the 15th stays.
        InsertObservations(m_data.Connection(),
            QStringLiteral("VALUES (1, '2026-12-14 23:59:59', 1, 1, 1), (1, "
                           "'2026-12-15 00:00:00', 2, 1, 2), "
                           "(2, '2026-12-01 10:00:00', 3, 1, 3), (1, '2026-12-22 12:00:00', 4, 1, 4)"));
        // This reading has the station and time of an observation that the purge deletes, which
        // lets a test show that the purge leaves LatestReadings alone.
        m_data.Connection().Execute(
            QStringLiteral("INSERT INTO LatestReadings (StationID, ObsTime, AirTemp, WindDirID, WindSpeed, "
                           "ObsTimeUtc) VALUES (2, '2026-12-01 10:00:00', 3, 1, 3, "
                           "unixepoch('2026-12-01 10:00:00', 'utc'))"));
    }

    // The times are text with the year first and fixed widths, so sorting them as text gives the
    // order in time.
    QStringList Remaining()
    {
        return Rows(m_data.Connection(), QStringLiteral("SELECT ObsTime FROM Observations ORDER BY ObsTime"));
    }

    GuiApp m_gui;
    ScopedClock m_clock { DateTime(2026, 12, 22, 14, 35, 0) };
    TempDatabase m_temp;
    TestPrompt m_prompt;
    AppSettings m_settings;
    CWindDatabase m_data { m_settings };
    QWidget m_window;
    // Declared after m_window and so destroyed before it: the window passed in outlives the
    // runner.
    CPurgeRunner m_runner { &m_window };
};

// Runs the purge of the dialog's day to its end.
void Confirm(CPurgeDlg& dialog, TestPrompt& prompt, CPurgeRunner& runner)
{
    dialog.show();
    prompt.SetNextAnswer(PromptAnswer::Ok);
    QSignalSpy finished(&runner, &CPurgeRunner::finished);
    dialog.findChild<QPushButton*>(QStringLiteral("ok"))->click();
    // wait() counts only signals that arrive after it is called, so it would time out on a run
    // that had already ended within the click.
    if (runner.IsRunning()) {
        EXPECT_TRUE(finished.wait(10000));
    }
}
} // namespace

TEST_F(Purge, question_followsTheChosenDay)
{
    struct Case {
        DateTime now;
        QDate day; // invalid: the date the dialog opens on
        const char* question;
        PromptIcon icon;
    };
    // The number of days is the distance between calendar dates. On the 22nd, the 23rd spares
    // nothing, the 22nd gives 0 and the 15th gives 7. The last two cases take the first and last
    // second of the day to show that the time of day does not shift the 7.
    const Case cases[] = {
        { DateTime(2026, 12, 22, 14, 35, 0), QDate(2026, 12, 23), "Purge ALL data?", PromptIcon::Warning },
        { DateTime(2026, 12, 22, 14, 35, 0), QDate(2026, 12, 22), "Purge all but 0 days of data?",
            PromptIcon::Question },
        { DateTime(2026, 12, 22, 0, 0, 1), QDate(), "Purge all but 7 days of data?", PromptIcon::Question },
        { DateTime(2026, 12, 22, 23, 59, 59), QDate(), "Purge all but 7 days of data?",
            PromptIcon::Question },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        m_clock.Set(c.now);
        // Built after the clock is set, because the opening date is worked out from the current
        // day.
        CPurgeDlg dialog(m_data, m_runner, nullptr);
        EXPECT_EQ(dialog.DatePicker()->date(), QDate(2026, 12, 15));
        if (c.day.isValid())
            dialog.DatePicker()->setDate(c.day);
        dialog.show();
        // No answer is queued here, and the prompt then counts as declined.
        dialog.findChild<QPushButton*>(QStringLiteral("ok"))->click();
        ASSERT_FALSE(m_prompt.Messages().empty());
        const PromptMessage& asked = m_prompt.Messages().back();
        EXPECT_EQ(asked.text, QString::fromUtf8(c.question));
        EXPECT_EQ(asked.icon, c.icon);
        EXPECT_EQ(asked.caption, u"Purge");
        EXPECT_EQ(asked.buttons, PromptButtons::OkCancel);
        // Declined: nothing is deleted and the dialog stays open.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(Remaining().size(), 4);
    }
}

TEST_F(Purge, confirmed_deletesWhatCameBeforeTheDayAndReportsTheCount)
{
    CPurgeDlg dialog(m_data, m_runner, nullptr);
    Confirm(dialog, m_prompt, m_runner);
    // The first message is the question, the second the count.
    ASSERT_EQ(m_prompt.Messages().size(), 2u);
    EXPECT_EQ(m_prompt.Messages()[1].text, u"2 Records deleted!");
    EXPECT_EQ(m_prompt.Messages()[1].buttons, PromptButtons::Ok);
    EXPECT_EQ(m_prompt.Messages()[1].icon, PromptIcon::None);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Remaining(), QStringList({ "2026-12-15 00:00:00", "2026-12-22 12:00:00" }));
    // The reading dates from 1 December, before the bound, and still remains.
    EXPECT_EQ(Rows(m_data.Connection(), QStringLiteral("SELECT count(*) FROM LatestReadings")),
        QStringList({ "1" }));

    // A second purge of the same day finds nothing left, and still reports a count rather than
    // staying silent.
    CPurgeDlg again(m_data, m_runner, nullptr);
    Confirm(again, m_prompt, m_runner);
    EXPECT_EQ(m_prompt.Messages().back().text, u"0 Records deleted!");
}

TEST_F(Purge, cancelWhileAnotherWriterHoldsTheFile_stopsWithTheCountOfWhatWasDeleted)
{
    CDaoDatabase writer;
    writer.Open(m_data.DatabasePath());
    // Held by pointer so that the test can end the transaction at a chosen moment with reset().
    auto lock = std::make_unique<CDaoTransaction>(writer);
    CPurgeDlg dialog(m_data, m_runner, nullptr);
    dialog.show();
    m_prompt.SetNextAnswer(PromptAnswer::Ok);
    dialog.findChild<QPushButton*>(QStringLiteral("ok"))->click();
    ASSERT_TRUE(m_runner.IsRunning());
    // The window goes on meanwhile: the dialog is gone, and the progress shows the count.
    EXPECT_FALSE(dialog.isVisible());
    QProgressDialog* progress = m_runner.ProgressDialog();
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    // The count is reached although the other writer holds its lock; only the deleting has to
    // wait. Two of the four rows lie before the 15th.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return progress->labelText() == u"2 records to delete\n0 of 2 records deleted"; }, 5000))
        << progress->labelText().toStdString();

    QSignalSpy finished(&m_runner, &CPurgeRunner::finished);
    progress->findChild<QPushButton*>()->click();
    ASSERT_TRUE(finished.wait(3000)) << "Cancel cuts the wait for the other writer short";
    lock.reset();
    EXPECT_FALSE(progress->isVisible());
    // A cancelled run ends with the ordinary count message, not with the warning for a failed one.
    EXPECT_EQ(m_prompt.Messages().back().text, u"0 Records deleted!");
    EXPECT_EQ(Remaining().size(), 4);
    EXPECT_EQ(Scalar(m_data.Connection(), QStringLiteral("PRAGMA integrity_check")), u"ok");
}

TEST_F(Purge, writeLockHeldBeyondTheBusyTimeout_isSaidAndOffersToTryAgain)
{
    // A locked run gives up when this timeout has passed, so two failures and a success fit into
    // the ten seconds allowed below.
    const ScopedBusyTimeout busy(200);
    CDaoDatabase writer;
    writer.Open(m_data.DatabasePath());
    auto lock = std::make_unique<CDaoTransaction>(writer);
    const QString said
        = QStringLiteral("The purge of '%1' stopped after 0 records deleted: database is locked")
              .arg(m_data.DatabasePath());
    // Retried while the other writer still holds the lock, then once it has let go.
    m_prompt.SetNextAnswer(PromptAnswer::Ok);
    // Answers are used up in order: Ok for the purge question, then one Retry for each of the two
    // failure messages.
    m_prompt.SetNextAnswer(PromptAnswer::Retry);
    m_prompt.SetNextAnswer(PromptAnswer::Retry);
    int failures = 0;
    // finished also comes at the end of the successful third run, so the lock is released on
    // exactly the second signal. The first retry therefore still meets the lock and the second
    // does not.
    QObject::connect(&m_runner, &CPurgeRunner::finished, [&] {
        if (++failures == 2)
            lock.reset();
    });
    QSignalSpy finished(&m_runner, &CPurgeRunner::finished);
    CPurgeDlg dialog(m_data, m_runner, nullptr);
    dialog.show();
    dialog.findChild<QPushButton*>(QStringLiteral("ok"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 3; }, 10000)) << finished.size();
    // One question, two failures and the final count.
    ASSERT_EQ(m_prompt.Messages().size(), 4u);
    for (size_t i : { 1u, 2u }) {
        const PromptMessage& message = m_prompt.Messages()[i];
        EXPECT_EQ(message.text, said);
        EXPECT_EQ(message.buttons, PromptButtons::RetryCancel);
        EXPECT_EQ(message.icon, PromptIcon::Warning);
        EXPECT_EQ(message.caption, u"Purge");
    }
    EXPECT_EQ(m_prompt.Messages()[3].text, u"2 Records deleted!");
    EXPECT_FALSE(m_runner.ProgressDialog()->isVisible());
    EXPECT_EQ(Remaining(), QStringList({ "2026-12-15 00:00:00", "2026-12-22 12:00:00" }));
}

// The added rows run from 1 November 00:00:00 to 2 November 17:39:59, all before the bound. With
// the fixture's two old rows that makes 150,002 to delete out of 150,004.
TEST_F(Purge, progress_tellsHowManyRecordsGoBeforeTheFirstIsDeleted_inTheLocalesDigits_atOneSize)
{
    // 150,000 more observations before the day, a second apart: counts of six digits.
    InsertObservations(m_data.Connection(),
        QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < 149999) "
                       "SELECT 3, datetime('2026-11-01', '+' || x || ' seconds'), 1, 1, 1 FROM n"));
    struct Case {
        QLocale locale;
        const char* toDelete;
        const char* stopping;
    } const cases[] = {
        { QLocale(QLocale::English, QLocale::UnitedStates),
            "150,002 records to delete\n0 of 150,002 records deleted",
            "150,002 records to delete\nStopping the purge..." },
        { QLocale(QLocale::German, QLocale::Germany),
            "150.002 records to delete\n0 of 150.002 records deleted",
            "150.002 records to delete\nStopping the purge..." },
    };
    // The default locale belongs to the whole process, so it is kept here and put back after the
    // loop.
    const QLocale before;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        QLocale::setDefault(c.locale);
        // Another writer holds the file: the purge has counted and waits before its first chunk.
        CDaoDatabase writer;
        writer.Open(m_data.DatabasePath());
        auto lock = std::make_unique<CDaoTransaction>(writer);
        ASSERT_TRUE(m_runner.Start(m_data.DatabasePath(), DateTime(2026, 12, 15)));
        QProgressDialog* progress = m_runner.ProgressDialog();
        // Checked before the event loop runs again, so the label still has its first text.
        EXPECT_EQ(progress->labelText(), u"Counting the records to delete...");
        // Taken while the short counting text is shown; the longer two-line texts that follow must
        // fit without a resize.
        const QSize shown = progress->size();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return progress->labelText() == QString::fromUtf8(c.toDelete); }, 5000))
            << progress->labelText().toStdString();
        EXPECT_EQ(Remaining().size(), 150004);
        EXPECT_EQ(progress->size(), shown);

        QSignalSpy finished(&m_runner, &CPurgeRunner::finished);
        m_runner.Cancel();
        EXPECT_EQ(progress->labelText(), QString::fromUtf8(c.stopping));
        EXPECT_EQ(progress->size(), shown);
        ASSERT_TRUE(finished.wait(3000));
        // Released only after the run has ended, so the cancelled run had no chance to delete
        // anything.
        lock.reset();
        // The count keeps its text whatever the language.
        EXPECT_EQ(m_prompt.Messages().back().text, u"0 Records deleted!");
    }
    QLocale::setDefault(before);

    // Let through, the purge shows every count at the size it was shown at.
    ASSERT_TRUE(m_runner.Start(m_data.DatabasePath(), DateTime(2026, 12, 15)));
    // Comparing sizes at the end would miss a window that grew and shrank back, so each resize
    // event is counted. Returning false passes the event on to the dialog.
    struct ResizeCount : QObject {
        int resizes = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            resizes += event->type() == QEvent::Resize ? 1 : 0;
            return false;
        }
    } count;
    m_runner.ProgressDialog()->installEventFilter(&count);
    QSignalSpy finished(&m_runner, &CPurgeRunner::finished);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(count.resizes, 0);
    // The closing message has no digit grouping, unlike the progress text.
    EXPECT_EQ(m_prompt.Messages().back().text, u"150002 Records deleted!");
    EXPECT_EQ(Remaining().size(), 2);
}

TEST(PurgeWithoutDatabase, closesWithoutACount)
{
    GuiApp gui;
    TempDatabase temp;
    TestPrompt prompt;
    AppSettings settings;
    settings.Database = QStringLiteral("Missing.db");
    CWindDatabase data(settings);
    QWidget window;
    CPurgeRunner runner(&window);
    CPurgeDlg dialog(data, runner, nullptr);
    dialog.show();
    prompt.SetNextAnswer(PromptAnswer::Ok); // the purge question
    prompt.SetNextAnswer(PromptAnswer::Cancel); // no new database
    dialog.findChild<QPushButton*>(QStringLiteral("ok"))->click();
    // Exactly two messages, the question and the missing database, so no count was shown.
    ASSERT_EQ(prompt.Messages().size(), 2u);
    EXPECT_TRUE(prompt.Messages()[1].text.startsWith(u"Unable to find observations database"));
    // The dialog closes as accepted even though no run was started.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(runner.IsRunning());
}

TEST_F(Purge, focusStartsOnOk_andTabRunsThroughCancelToThePickerAndBack)
{
    CPurgeDlg dialog(m_data, m_runner, nullptr);
    dialog.show();
    // Widgets get keyboard focus only in an active window, and tab() needs a focused widget to
    // send its key to.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("ok"));
    auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("cancel"));
    const auto tab = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); };
    EXPECT_TRUE(ok->hasFocus());
    tab();
    EXPECT_TRUE(cancel->hasFocus());
    tab();
    EXPECT_TRUE(dialog.DatePicker()->hasFocus());
    // Tab steps through the date's day, month and year, then on to OK.
    for (int section = 0; section < dialog.DatePicker()->sectionCount() && !ok->hasFocus(); ++section) {
        // The loop makes at most one Tab per section, three for day, month and year, so a focus
        // that stays stuck fails the check after it instead of looping forever.
        EXPECT_TRUE(dialog.DatePicker()->hasFocus());
        tab();
    }
    EXPECT_TRUE(ok->hasFocus());
    QTest::keyClick(ok, Qt::Key_Backtab);
    EXPECT_TRUE(dialog.DatePicker()->hasFocus());
}

TEST_F(Purge, pickerShowsTheWholeDateWithItsYear_andTheOtherControlsKeepTheirRows)
{
    // The font applies to the whole application, so it is restored at the end for later tests.
    const QFont desktop = QApplication::font();
    for (const int extraPoints : { 0, 3 }) {
        QFont font = desktop;
        font.setPointSize(desktop.pointSize() + extraPoints);
        QApplication::setFont(font);
        // The day the dialog opens on, and one with the longest names of a weekday and a month.
        for (const QDate day : { QDate(2026, 12, 15), QDate(2026, 9, 23) }) {
            SCOPED_TRACE(testing::Message() << font.pointSize() << "pt " << day.toString().toStdString());
            // Built anew for each font and day, so that its layout is worked out with the enlarged
            // font.
            CPurgeDlg dialog(m_data, m_runner, nullptr);
            dialog.DatePicker()->setDate(day);
            dialog.show();
            QDateEdit* picker = dialog.DatePicker();
            EXPECT_TRUE(picker->text().contains(QString::number(day.year()))) << picker->text().toStdString();
            EXPECT_GE(picker->width(), picker->sizeHint().width());
            auto* shown = picker->findChild<QLineEdit*>();
            ASSERT_NE(shown, nullptr);
            // QLineEdit keeps two pixels on either side of its text.
            EXPECT_GE(
                shown->contentsRect().width() - 4, shown->fontMetrics().horizontalAdvance(shown->text()));

            const QRect label = dialog.findChild<QLabel*>()->geometry();
            // QRect::bottom() is y + height - 1: a label at y 10 and 20 high ends at 29, so a
            // picker at 30 passes. geometry() is relative to the parent, so these comparisons need
            // the controls to share one.
            EXPECT_LT(label.bottom(), picker->y());
            EXPECT_GE(label.width(), dialog.findChild<QLabel*>()->sizeHint().width());
            for (const char* name : { "ok", "cancel" }) {
                const QRect button = dialog.findChild<QPushButton*>(QString::fromLatin1(name))->geometry();
                // right() is likewise the last column inside the picker, so a button may begin
                // directly beside it but not overlap it.
                EXPECT_GT(button.left(), picker->geometry().right()) << name;
                EXPECT_TRUE(dialog.rect().contains(button)) << name;
            }
        }
    }
    QApplication::setFont(desktop);
}
