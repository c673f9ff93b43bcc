/*
 * Checks that dialog templates are turned into pixels from the font in use, so that a form grows
 * with its text. The conversion is pinned first with fixed font families, then whole dialogs are
 * built and measured without being shown. Tests that change the application font do it through a
 * scope guard, and a dialog has to be created after the guard to pick up the new size. The last
 * test covers where keyboard focus starts.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "GuiApp.h"
#include "core/AboutDlg.h"
#include "core/DialogBuilder.h"
#include "core/DialogUnits.h"
#include "res/DialogTemplates.h"
#include "res/Resource.h"

namespace {
// The desktop's font at a point size for the test's length; the one before comes back afterwards.
class ScopedAppFont {
public:
    // The old font is copied before the change. The size has to be in points, because pointSize()
    // gives -1 for a font set in pixels.
    explicit ScopedAppFont(int pointSize)
        : m_before(QApplication::font())
    {
        QFont font = m_before;
        font.setPointSize(pointSize);
        QApplication::setFont(font);
    }
    ~ScopedAppFont() { QApplication::setFont(m_before); }
    int Size() const { return QApplication::font().pointSize(); }
    ScopedAppFont(const ScopedAppFont&) = delete;
    ScopedAppFont& operator=(const ScopedAppFont&) = delete;

private:
    QFont m_before;
};

const DialogTemplate* const AllTemplates[] = { &AboutBoxTemplate(), &WindListFormTemplate(), &PurgeTemplate(),
    &GraphFormTemplate(), &SeriesTemplate() };
} // namespace

// Four horizontal units make one average letter and eight vertical units one line, with halves
// rounded up: for a 13 px line, 100 units are 100 * 13 / 8 = 162.5, which gives 163.
TEST(DialogUnits, followTheFont_aQuarterOfTheAverageLetterAcrossAndAnEighthOfTheLineDown)
{
    GuiApp gui;
    const struct {
        const char* family;
        int pixels;
        int baseX, baseY; // one average letter, one line
        int across100, down100;
    } cases[] = {
        { "DejaVu Sans", 11, 7, 13, 175, 163 },
        { "DejaVu Sans", 16, 10, 19, 250, 238 },
        { "DejaVu Sans", 20, 12, 24, 300, 300 },
        { "Liberation Sans", 11, 6, 12, 150, 150 },
        { "Liberation Sans", 16, 9, 17, 225, 213 },
        { "DejaVu Serif", 16, 11, 19, 275, 238 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.family << ' ' << c.pixels << "px");
        QFont font(QString::fromLatin1(c.family));
        font.setPixelSize(c.pixels);
        // Qt quietly substitutes a missing family, and the expected pixels would then be compared
        // with another font's metrics.
        ASSERT_EQ(QFontInfo(font).family(), QString::fromLatin1(c.family))
            << "the test's fonts are installed";
        const DialogUnits units(font);
        EXPECT_EQ(units.X(4), c.baseX);
        EXPECT_EQ(units.Y(8), c.baseY);
        EXPECT_EQ(units.X(100), c.across100);
        EXPECT_EQ(units.Y(100), c.down100);
        EXPECT_EQ(units.Rect({ DialogItemKind::Label, IDC_STATIC, "", 4, 8, 100, 100 }),
            QRect(c.baseX, c.baseY, c.across100, c.down100));
    }
}

TEST(DialogUnits, templatedDialogTakesTheDesktopFontAndGrowsWithIt)
{
    GuiApp gui;
    QSize small;
    QRect smallOk;
    {
        // The inner scope destroys this dialog before the font changes, so the figures copied out
        // belong to the original size.
        CAboutDlg about;
        EXPECT_EQ(about.font(), QApplication::font());
        small = about.size();
        smallOk = about.findChild<QPushButton*>(QStringLiteral("ok"))->geometry();
    }
    const ScopedAppFont larger(QApplication::font().pointSize() + 6);
    CAboutDlg about;
    EXPECT_EQ(about.font().pointSize(), QApplication::font().pointSize());
    EXPECT_GT(about.width(), small.width());
    EXPECT_GT(about.height(), small.height());
    const QRect ok = about.findChild<QPushButton*>(QStringLiteral("ok"))->geometry();
    EXPECT_GT(ok.left(), smallOk.left());
    EXPECT_GT(ok.width(), smallOk.width());
    EXPECT_GT(ok.height(), smallOk.height());
}

TEST(DialogUnits, everyTemplatedLabelAndButtonShowsItsWholeText_atTheDesktopFontAndALargerOne)
{
    GuiApp gui;
    for (const int extraPoints : { 0, 3 }) {
        // The guard ends with each pass, so 3 is added to the original size and not to an already
        // enlarged one.
        const ScopedAppFont font(QApplication::font().pointSize() + extraPoints);
        for (const DialogTemplate* form : AllTemplates) {
            SCOPED_TRACE(testing::Message() << "template " << form->id << " at " << font.Size() << "pt");
            QDialog dialog;
            const DialogUnits units = SetUpDialog(dialog, *form);
            for (const DialogItem& item : form->items) {
                QWidget* widget = AddStandardItem(dialog, item, units.Rect(item));
                // AddStandardItem may return null, and an item with no text has nothing that could
                // be cut off.
                if (!widget || !item.text || !*item.text)
                    continue;
                SCOPED_TRACE(item.text);
                if (qobject_cast<QLabel*>(widget)) {
                    EXPECT_GE(widget->width(), widget->sizeHint().width());
                } else {
                    const int margins = 2 * widget->style()->pixelMetric(QStyle::PM_ButtonMargin);
                    // The ampersand marks the shortcut letter and takes no width of its own, so it
                    // is left out of the measured text.
                    const QString text = QString::fromUtf8(item.text).remove(u'&');
                    EXPECT_GE(widget->width(), widget->fontMetrics().horizontalAdvance(text) + margins);
                }
                EXPECT_GE(widget->height(), widget->fontMetrics().height());
                EXPECT_TRUE(dialog.rect().contains(widget->geometry()))
                    << testing::PrintToString(widget->geometry());
            }
        }
    }
}

TEST(DialogBuilder, firstTabStopSkipsWhatAPersonCannotReach)
{
    GuiApp gui;
    QDialog dialog;
    auto* hidden = new QPushButton(QStringLiteral("Hidden"), &dialog);
    hidden->hide();
    auto* disabled = new QPushButton(QStringLiteral("Disabled"), &dialog);
    disabled->setEnabled(false);
    auto* empty = new QPushButton(QStringLiteral("Empty"), &dialog);
    empty->setGeometry(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("Label"), &dialog);
    label->resize(40, 10);
    // So far each child is unfit for one reason: hidden, disabled, without area, or a label that
    // takes no focus.
    EXPECT_EQ(FirstTabStop(dialog), nullptr);
    auto* reachable = new QPushButton(QStringLiteral("Reachable"), &dialog);
    reachable->resize(40, 20);
    new QPushButton(QStringLiteral("Later"), &dialog);
    // The dialog is never shown, so isVisible() is false even for this button; the search cannot
    // rest on that.
    EXPECT_EQ(FirstTabStop(dialog), reachable);
}
