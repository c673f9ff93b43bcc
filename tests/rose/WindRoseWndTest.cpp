/*
 * Drives the wind rose window through its child controls, which are found by object name, and
 * checks the counts, titles, day boxes, saved files and clipboard picture that follow. Every test
 * gets a database of three stations and six observations and a clock set to 2026-12-22 12:00, so
 * the relative periods have known bounds. The rows are written through a connection that ends with
 * SetUp, before a window opens the same path. A choice takes effect at once: the tests set a combo
 * box or a date and read Rose() and Title() on the next line, without waiting for events.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include "DbRows.h"
#include "GuiApp.h"
#include "ScopedClock.h"
#include "TempDatabase.h"
#include "TempHome.h"
#include "TestPrompt.h"
#include "analysis/StationOrder.h"
#include "db/DaoDatabase.h"
#include "rose/WindRoseWnd.h"

namespace {
class WindRoseWnd : public ::testing::Test {
protected:
    // The observation rows name their station by number, so they depend on the order of the
    // insert: 1 is Perth with five rows, 2 is albany with one, and Esperance has none.
    void SetUp() override
    {
        m_path = m_database.Create();
        CDaoDatabase db;
        db.Open(m_path);
        db.Execute(
            QStringLiteral("INSERT INTO Station (Station) VALUES ('Perth'), ('albany'), ('Esperance')"));
        // Now is 2026-12-22 12:00: one observation an hour ago, then 2, 10, 100 and 400 days ago.
        InsertObservations(db,
            QStringLiteral("VALUES "
                           "(1, '2026-12-22 11:00:00', 20, 1, 12), "
                           "(1, '2026-12-20 12:00:00', 20, 3, 12), "
                           "(1, '2026-12-12 12:00:00', 20, 3, 30), "
                           "(1, '2026-09-13 12:00:00', 20, NULL, 12), "
                           "(1, '2025-11-17 12:00:00', 20, 1, NULL), "
                           "(2, '2026-12-22 11:00:00', 20, 1, 0)"));
    }

    // Without dates the window gets null QDateTime values, which stand for no graph range. The
    // window has no parent, so the returned pointer is its only owner and it closes with the
    // test's scope.
    std::unique_ptr<CWindRoseWnd> Open(
        const QString& station, const QDateTime& from = QDateTime(), const QDateTime& until = QDateTime())
    {
        auto window = std::make_unique<CWindRoseWnd>(m_path, station, from, until, nullptr);
        window->resize(760, 640);
        return window;
    }

    // A name that is missing, or that belongs to a widget of another type, gives null and a
    // failure showing the name. It has to be EXPECT here, because the ASSERT macros only work in
    // functions that return void.
    template <class T> static T* Find(QWidget& window, const char* name)
    {
        T* child = window.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // Members are built in this order and destroyed in reverse, so the application object exists
    // before the clock and the database and outlives them both.
    GuiApp m_app;
    ScopedClock m_clock { DateTime(2026, 12, 22, 12, 0, 0) };
    TempDatabase m_database;
    QString m_path;
};
} // namespace

TEST_F(WindRoseWnd, stationsAreTheDatabasesInListOrder_startingAtTheGivenOne)
{
    const auto window = Open(QStringLiteral("Perth"));
    auto* stations = Find<QComboBox>(*window, "station");
    QStringList shown;
    for (int i = 0; i < stations->count(); ++i)
        shown << stations->itemText(i);
    // The expected order comes from SortStationNames with the default locale, so the test doesn't
    // depend on the locale of the computer it runs on.
    EXPECT_EQ(shown, SortStationNames({ "Perth", "albany", "Esperance" }, QLocale()));
    EXPECT_EQ(stations->currentText(), "Perth");
    // Without a graph range the window starts on the last 24 hours, and only Perth's row of 11:00
    // today falls in them.
    EXPECT_EQ(window->Rose()->Total(), 1);

    // Choosing a station counts again with the same period. Albany's one row has speed 0, so it
    // must come out as calm.
    stations->setCurrentText(QStringLiteral("albany"));
    EXPECT_EQ(window->Rose()->Calm(), 1);
    EXPECT_TRUE(window->windowTitle().startsWith("Wind Rose - albany, "))
        << window->windowTitle().toStdString();

    // Hobart is not in the database, so the first station is chosen. The temporary window lives to
    // the end of the full expression, long enough for the pointer that Find returns.
    EXPECT_EQ(Find<QComboBox>(*Open(QStringLiteral("Hobart")), "station")->currentIndex(), 0);
}

TEST_F(WindRoseWnd, eachPeriodCountsItsObservations)
{
    // The end is exclusive: midnight of the 13th closes the range after the whole of the 12th, so
    // the title and the day boxes name the 12th as both first and last day.
    const auto window = Open(QStringLiteral("Perth"), QDateTime(QDate(2026, 12, 12), QTime()),
        QDateTime(QDate(2026, 12, 13), QTime()));
    auto* period = Find<QComboBox>(*window, "period");
    auto* from = Find<QDateEdit>(*window, "from");
    auto* to = Find<QDateEdit>(*window, "to");
    // The disabled day boxes show the days the title names, the last one whole; All leaves them be.
    struct Case {
        // Also used as the index in the combo box, so the order of the enum and that of the box's
        // entries must stay the same.
        CWindRoseWnd::Period period;
        long long total;
        const char* title;
        const char* days;
    };
    // Each relative period takes in one more row: today's, then 20 December, 12 December, 13
    // September and, with All, 17 November 2025. Rows without a direction or a speed count in the
    // total too. The order matters at the end: All leaves the day boxes alone, so its expected
    // days are those of the 365 days before it.
    const Case cases[] = {
        { CWindRoseWnd::GraphRange, 1, "Perth, 2026-12-12 to 2026-12-12", "2026-12-12 2026-12-12" },
        { CWindRoseWnd::Last24Hours, 1, "Perth, 2026-12-21 12:00 to 2026-12-22 12:00",
            "2026-12-21 2026-12-22" },
        { CWindRoseWnd::Last7Days, 2, "Perth, 2026-12-15 12:00 to 2026-12-22 12:00",
            "2026-12-15 2026-12-22" },
        { CWindRoseWnd::Last30Days, 3, "Perth, 2026-11-22 12:00 to 2026-12-22 12:00",
            "2026-11-22 2026-12-22" },
        { CWindRoseWnd::Last365Days, 4, "Perth, 2025-12-22 12:00 to 2026-12-22 12:00",
            "2025-12-22 2026-12-22" },
        { CWindRoseWnd::All, 5, "Perth, all observations", "2025-12-22 2026-12-22" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        period->setCurrentIndex(c.period);
        EXPECT_EQ(window->Rose()->Total(), c.total);
        EXPECT_EQ(window->Title(), c.title);
        EXPECT_FALSE(from->isEnabled() || to->isEnabled());
        EXPECT_EQ(from->text() + u' ' + to->text(), QString::fromLatin1(c.days));
    }
    // Custom days start at the days shown last.
    period->setCurrentIndex(CWindRoseWnd::CustomDays);
    EXPECT_TRUE(from->isEnabled() && to->isEnabled());
    EXPECT_EQ(window->Title(), "Perth, 2025-12-22 to 2026-12-22");
    from->setDate(QDate(2026, 9, 13));
    to->setDate(QDate(2026, 12, 20));
    // Both days count whole: the row of 13 September at 12:00 and that of 20 December at 12:00 are
    // in, with 12 December between them.
    EXPECT_EQ(window->Rose()->Total(), 3);
    // The row of 13 September has a speed but no direction, and such a row is counted as variable.
    EXPECT_EQ(window->Rose()->Variable(), 1);
    EXPECT_EQ(window->Title(), "Perth, 2026-09-13 to 2026-12-20");
}

TEST_F(WindRoseWnd, theSpeedChoice_showsOnceTheRecordHoldsAGust_andCountsTheGustsWhenChosen)
{
    {
        const auto window = Open(QStringLiteral("Perth"));
        // The window is never shown, so isVisible() would be false for every control. isHidden()
        // tells whether the control itself was hidden.
        EXPECT_TRUE(Find<QComboBox>(*window, "speed")->isHidden());
        EXPECT_EQ(window->Title(), "Perth, 2026-12-21 12:00 to 2026-12-22 12:00");
    }
    CDaoDatabase db;
    db.Open(m_path);
    // Perth gets a gust both in its latest reading and in one observation, the one with a mean
    // speed of 30. The window from before is gone by now, and a new one is opened to see the
    // change.
    InsertLatestReadings(db, QStringLiteral("VALUES (1, '2026-12-22 11:00:00', 20, 1, 12)"));
    db.Execute(QStringLiteral("UPDATE LatestReadings SET WindGust = 30"));
    db.Execute(
        QStringLiteral("UPDATE Observations SET WindGust = 30 WHERE StationID = 1 AND WindSpeed = 30"));
    db.Close();
    const auto window = Open(QStringLiteral("Perth"));
    auto* speed = Find<QComboBox>(*window, "speed");
    EXPECT_FALSE(speed->isHidden());
    // The choice appears, but the mean speed stays selected until the user picks the gusts.
    EXPECT_EQ(speed->currentIndex(), CWindRoseWnd::MeanSpeed);
    Find<QComboBox>(*window, "period")->setCurrentIndex(CWindRoseWnd::Last30Days);
    // The three rows of the last 30 days all have a mean speed; the row without one is 400 days
    // old.
    EXPECT_EQ(window->Rose()->Missing(), 0);
    speed->setCurrentIndex(CWindRoseWnd::GustSpeed);
    // Only the row of 30 kts 10 days ago has a gust: force 7 from the east.
    EXPECT_EQ(window->Rose()->Total(), 3);
    // Rows without a gust are not dropped: they stay in the total of 3 and are counted as missing.
    EXPECT_EQ(window->Rose()->Missing(), 2);
    EXPECT_EQ(window->Rose()->Count(*CWindRose::SectorNamed(u"E"), CWindRose::BandCount - 1), 1);
    EXPECT_EQ(window->Title(), "Perth gusts, 2026-11-22 12:00 to 2026-12-22 12:00");
    EXPECT_TRUE(window->windowTitle().endsWith("Perth gusts, 2026-11-22 12:00 to 2026-12-22 12:00"));
}

TEST_F(WindRoseWnd, escapeClosesTheWindow_fromWhicheverControlHasTheFocus)
{
    // Escape closes the window, so each control gets a new one.
    for (const char* name : { "station", "period", "from", "to", "savePicture", "close" }) {
        SCOPED_TRACE(name);
        const auto window = Open(QStringLiteral("Perth"));
        // The day boxes are enabled only for custom days, and a disabled widget cannot take the
        // focus.
        Find<QComboBox>(*window, "period")->setCurrentIndex(CWindRoseWnd::CustomDays);
        window->show();
        // Keyboard focus needs an active window, so the test stops here if the window never
        // becomes one.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QWidget* control = Find<QWidget>(*window, name);
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Escape);
        EXPECT_FALSE(window->isVisible());
    }
}

TEST_F(WindRoseWnd, withoutAGraphRange_theGraphChoiceIsTheLast24Hours)
{
    const auto window = Open(QStringLiteral("Perth"));
    // The entry stays selected although there is no range to show; only the period it stands for
    // changes.
    EXPECT_EQ(Find<QComboBox>(*window, "period")->currentIndex(), CWindRoseWnd::GraphRange);
    EXPECT_EQ(window->Title(), "Perth, 2026-12-21 12:00 to 2026-12-22 12:00");
}

TEST_F(WindRoseWnd, savePictureWritesPngOrSvg_refusesOtherEndings_andCopyPutsThePictureOnTheClipboard)
{
    // Gives the test a Documents folder of its own, where the first save question must start.
    const TempHome home;
    const auto window = Open(QStringLiteral("Perth"));
    Find<QComboBox>(*window, "period")->setCurrentIndex(CWindRoseWnd::All);
    TestPrompt prompt;
    for (const char* name : { "saved.png", "saved.SVG", "saved.jpg" })
        prompt.SetNextFileName(m_database.FilePath(QString::fromLatin1(name)));
    // Four clicks meet three queued names, so the last question has no answer and counts as
    // cancelled.
    for (int i = 0; i < 4; ++i)
        Find<QPushButton>(*window, "savePicture")->click();

    ASSERT_EQ(prompt.FileRequests().size(), 4u);
    EXPECT_EQ(prompt.FileRequests()[0].initialPath, home.Documents() + QStringLiteral("/Wind Rose.png"));
    // After a save, the next question starts in the folder of the file just saved, no longer in
    // Documents.
    EXPECT_EQ(prompt.FileRequests()[1].initialPath, m_database.FilePath(QStringLiteral("Wind Rose.png")));
    EXPECT_EQ(prompt.FileRequests()[0].owner, window.get());
    const QImage png(m_database.FilePath(QStringLiteral("saved.png")));
    // The picture has its own size of 800 by 800, whatever the window's 760 by 640.
    EXPECT_EQ(png.size(), QSize(800, 800));
    EXPECT_EQ(png.pixelColor(0, 0), QColor(Qt::white));
    // The ending is matched without regard to case: .SVG gives an SVG file.
    const QByteArray svg = ReadFileBytes(m_database.FilePath(QStringLiteral("saved.SVG")));
    EXPECT_TRUE(svg.contains("<svg")) << svg.left(200).constData();
    EXPECT_TRUE(svg.contains("Perth, all observations"));
    // Another ending is refused with one message and no file; the fourth question is cancelled.
    EXPECT_FALSE(QFile::exists(m_database.FilePath(QStringLiteral("saved.jpg"))));
    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_TRUE(prompt.Messages()[0].text.contains("does not end in .png or .svg"));
    EXPECT_EQ(prompt.Messages()[0].caption, "Wind Rose");

    Find<QPushButton>(*window, "copy")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(800, 800));
}

TEST_F(WindRoseWnd, rendersOnLightAndDarkPalettes)
{
    for (const bool dark : { false, true }) {
        const auto window = Open(QStringLiteral("Perth"));
        Find<QComboBox>(*window, "period")->setCurrentIndex(CWindRoseWnd::All);
        if (dark) {
            QPalette palette = window->palette();
            for (const auto role : { QPalette::Window, QPalette::Button, QPalette::Base })
                palette.setColor(role, QColor(45, 45, 48));
            for (const auto role : { QPalette::WindowText, QPalette::ButtonText, QPalette::Text })
                palette.setColor(role, QColor(230, 230, 230));
            // Set on the window alone; the child widgets inherit the colours from it.
            window->setPalette(palette);
        }
        const QImage shot = window->grab().toImage();
        // For a person to look at; nothing compares it.
        EXPECT_TRUE(shot.save(
            dark ? QStringLiteral("rose-window-dark.png") : QStringLiteral("rose-window-light.png")));
        const QWidget* canvas = window->findChild<QWidget*>(QStringLiteral("canvas"));
        // Two pixels inside the canvas's corner there is only background, so the base colour must
        // show. The canvas's geometry is relative to its parent, so this point fits the grabbed
        // picture only while the canvas sits directly in the window.
        EXPECT_EQ(shot.pixelColor(canvas->geometry().topLeft() + QPoint(2, 2)),
            window->palette().color(QPalette::Base));
    }
}
