/*
 * Drives the Web page of the options dialog with simulated input and checks what it shows and what
 * it stores. A Sheet opens the dialog on that page for settings built by Stored or Serving.
 * Allowing other computers makes a key, which the page shows inside the addresses, while the
 * settings receive only its hash on Apply or OK. Tests therefore read the key from the page while
 * it is shown and compare its hash with the settings. The last test measures the layout at two
 * font sizes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include "GuiApp.h"
#include "Mnemonics.h"
#include "TempDatabase.h"
#include "TempSettings.h"
#include "mainframe/Options.h"
#include "mainframe/WebPpg.h"
#include "settings/AppSettings.h"
#include "web/WebHosts.h"
#include "web/WebServer.h"

namespace {
constexpr int WebIndex = 5;
// No test here has a key for this hash; it is only carried through the dialog and compared.
const QString OldHash = QStringLiteral("1bd97306329245c2384b99cb9f375a6636485a55289c4a2c8f34f7107fadb31c");

// As the store gives them: the General page lets the sheet leave it.
AppSettings Stored()
{
    AppSettings settings;
    settings.PollTime = 300;
    return settings;
}

// Settings with the web server already on, at the default port of 8766. The fields of Web are, in
// order, enabled, other computers, port and key hash.
AppSettings Serving(bool otherComputers = false, const QString& keyHash = QString())
{
    AppSettings settings = Stored();
    settings.Web = { true, otherComputers, DefaultWebPort, keyHash };
    return settings;
}

// The dialog opened on the Web page, with the settings it edits. The settings are declared before
// the dialog because it is constructed on them and must be destroyed first.
struct Sheet {
    explicit Sheet(const AppSettings& initial = Stored())
        : settings(initial)
        , dialog(settings, nullptr)
    {
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QTabBar* tabs = Find<QTabWidget>("tabs")->tabBar();
        // The page has to be the current tab: isVisible is false for everything on a hidden page,
        // and checks that something is not shown would then pass for the wrong reason.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(WebIndex).center());
    }

    template <typename Widget> Widget* Find(const char* name)
    {
        auto* widget = dialog.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    void Click(const char* name) { QTest::mouseClick(Find<QWidget>(name), Qt::LeftButton); }
    // For check boxes: the click goes near the left edge, onto the indicator, since the centre of
    // a stretched box may lie beyond its label, where Qt ignores clicks.
    void Check(const char* name)
    {
        auto* box = Find<QCheckBox>(name);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    }

    // The addresses shown with a key, and that key; nothing when none is shown.
    QStringList KeyAddresses()
    {
        auto* field = Find<QPlainTextEdit>("webKeyAddresses");
        // Visibility decides, not the text, so a hidden field counts as showing no address
        // whatever it still contains.
        return field->isVisible() ? field->toPlainText().split(u'\n') : QStringList();
    }
    // Takes the key from the query of the first address; empty when no address is shown. The key's
    // letters, digits, dashes and underscores need no escaping in a URL, so it comes back
    // unchanged.
    QByteArray ShownKey()
    {
        const QStringList addresses = KeyAddresses();
        if (addresses.isEmpty())
            return {};
        return QUrlQuery(QUrl(addresses.first())).queryItemValue(QStringLiteral("key")).toLatin1();
    }

    AppSettings settings;
    COptions dialog;
};

// Every address with the key, one for each name this computer is reached by on the network.
QStringList AddressesWith(const QByteArray& key, int port)
{
    QStringList addresses;
    // The host names depend on the machine running the test, so the expected list is worked out
    // here, in the order WebHostNames gives them.
    for (const QString& host : WebHostNames())
        addresses << WebAddress(host, port, key);
    return addresses;
}
} // namespace

// Checks the page as first opened, then switches the server on and changes the port. The address
// has to follow the typed port at once, while the settings take it on OK.
TEST(WebPage, comesAfterAlarms_isOffByDefault_andShowsTheAddressOnThisComputerForThePortChosen)
{
    GuiApp gui;
    Sheet sheet;
    const QTabWidget* tabs = sheet.Find<QTabWidget>("tabs");
    ASSERT_EQ(tabs->count(), 6);
    EXPECT_EQ(tabs->tabText(WebIndex - 1), u"Alarms");
    EXPECT_EQ(tabs->tabText(WebIndex), u"Web");
    EXPECT_EQ(tabs->widget(WebIndex), sheet.dialog.WebPage());

    auto* port = sheet.Find<QSpinBox>("webPort");
    auto* address = sheet.Find<QLineEdit>("webAddress");
    auto* otherComputers = sheet.Find<QCheckBox>("webOtherComputers");
    EXPECT_FALSE(sheet.Find<QCheckBox>("webEnabled")->isChecked());
    EXPECT_EQ(port->value(), 8766);
    EXPECT_EQ(port->minimum(), 1);
    EXPECT_EQ(port->maximum(), 65535);
    EXPECT_FALSE(port->isEnabled());
    EXPECT_EQ(address->text(), u"http://127.0.0.1:8766/");
    EXPECT_TRUE(address->isReadOnly());
    EXPECT_FALSE(otherComputers->isChecked());
    // This choice depends on the server being on; it becomes available when webEnabled is ticked
    // below.
    EXPECT_FALSE(otherComputers->isEnabled());
    EXPECT_FALSE(sheet.Find<QPushButton>("webNewKey")->isVisible());
    EXPECT_TRUE(sheet.KeyAddresses().isEmpty());
    EXPECT_FALSE(sheet.Find<QPushButton>("apply")->isEnabled());

    sheet.Check("webEnabled");
    EXPECT_TRUE(port->isEnabled());
    EXPECT_TRUE(otherComputers->isEnabled());
    port->setFocus();
    // Select all first, so that 9000 replaces 8766 and is not added to its digits.
    QTest::keyClick(port, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(port, QStringLiteral("9000"));
    EXPECT_EQ(address->text(), u"http://127.0.0.1:9000/");
    sheet.Click("ok");
    EXPECT_EQ(sheet.settings.Web, (WebSettings { true, false, 9000, QString() }));
}

// Follows a key through its life: made by ticking the box, stored as a hash by Apply, replaced by
// the new key button and cleared when the box is unticked.
TEST(WebPage, otherComputers_makeAKeyShownInEveryAddress_whoseHashAloneIsStored_newKeyReplacesIt_offClearsIt)
{
    GuiApp gui;
    Sheet sheet(Serving());
    sheet.Check("webOtherComputers");
    // Kept for the rest of the test, since the settings hold only its hash and the key cannot be
    // got back from them.
    const QByteArray key = sheet.ShownKey();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{22}$")).match(QString::fromLatin1(key)).hasMatch())
        << key.constData();
    EXPECT_EQ(sheet.KeyAddresses(), AddressesWith(key, 8766));
    EXPECT_TRUE(sheet.Find<QLabel>("webKeyNote")->text().contains(u"shown only now"));
    EXPECT_FALSE(sheet.Find<QLabel>("webKeyState")->isVisible());

    sheet.Click("apply");
    EXPECT_EQ(sheet.settings.Web, (WebSettings { true, true, 8766, QString::fromLatin1(WebKeyHash(key)) }));
    // The settings file keeps the hash, never the key.
    TempSettings temp;
    {
        // The inner block ends the store's life before the file is read back.
        auto store = temp.Store();
        SaveSettings(sheet.settings, *store);
    }
    // Finding the hash shows that the settings really were written, which gives the next check,
    // that the key is absent, its meaning.
    EXPECT_TRUE(ReadFileBytes(temp.FilePath()).contains(WebKeyHash(key)));
    EXPECT_FALSE(ReadFileBytes(temp.FilePath()).contains(key));

    sheet.Click("webNewKey");
    const QByteArray newKey = sheet.ShownKey();
    EXPECT_NE(newKey, key);
    EXPECT_EQ(sheet.KeyAddresses(), AddressesWith(newKey, 8766));
    sheet.Click("apply");
    EXPECT_EQ(sheet.settings.Web.keyHash, QString::fromLatin1(WebKeyHash(newKey)));

    sheet.Check("webOtherComputers");
    EXPECT_TRUE(sheet.KeyAddresses().isEmpty());
    EXPECT_FALSE(sheet.Find<QPushButton>("webNewKey")->isVisible());
    sheet.Click("ok");
    // The port stays at 8766 and the server stays on; only the other computers and the hash are
    // cleared.
    EXPECT_EQ(sheet.settings.Web, (WebSettings { true, false, 8766, QString() }));
}

// Opening the page with a hash stored must not make a new key or count as a change. Edits that
// would replace or clear the hash must have no effect on the settings after Cancel.
TEST(WebPage, reopenedWithOtherComputersOn_saysAKeyIsSetWithoutShowingOne_andCancelKeepsTheOldHash)
{
    GuiApp gui;
    {
        Sheet sheet(Serving(true, OldHash));
        const QLabel* state = sheet.Find<QLabel>("webKeyState");
        EXPECT_TRUE(state->isVisible());
        EXPECT_TRUE(state->text().startsWith(u"A key is set.")) << state->text().toStdString();
        EXPECT_TRUE(sheet.Find<QPushButton>("webNewKey")->isVisible());
        EXPECT_TRUE(sheet.KeyAddresses().isEmpty());
        EXPECT_FALSE(sheet.Find<QPushButton>("apply")->isEnabled());
    }
    const struct {
        const char* what;
        const char* control;
    } cases[] = {
        { "a new key", "webNewKey" },
        { "other computers off", "webOtherComputers" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sheet sheet(Serving(true, OldHash));
        // QLatin1String makes this a comparison of text; two plain const char pointers would
        // compare addresses. The button takes a click at its centre, the check box one on its
        // indicator.
        if (QLatin1String(c.control) == u"webNewKey")
            sheet.Click(c.control);
        else
            sheet.Check(c.control);
        EXPECT_TRUE(sheet.Find<QPushButton>("apply")->isEnabled());
        sheet.Click("cancel");
        EXPECT_EQ(sheet.settings.Web, (WebSettings { true, true, 8766, OldHash }));
    }
}

// Opens the page at two font sizes, each with and without a key shown, and checks that its visible
// widgets lie within it and have room for their text.
TEST(WebPage, mnemonicsAreUnique_andTextsWhole_offAndWithAKeyShown_atTheDesktopFontAndALargerOne)
{
    GuiApp gui;
    const QFont desktop = QApplication::font();
    for (const int extraPoints : { 0, 3 }) {
        QFont font = desktop;
        font.setPointSize(desktop.pointSize() + extraPoints);
        // Set before the sheet is built, so the dialog is laid out with this font from the start.
        QApplication::setFont(font);
        for (const bool keyShown : { false, true }) {
            SCOPED_TRACE(testing::Message() << font.pointSize() << "pt, key shown " << keyShown);
            // To show a key the server must already be on, because otherwise the box for other
            // computers is disabled and the click would do nothing.
            Sheet sheet(keyShown ? Serving() : Stored());
            if (keyShown)
                sheet.Check("webOtherComputers");
            // The sheet grows to the page's new size once the layouts have run.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    // True once the dialog is at least as large as its minimum hint both ways. At
                    // 400 by 300 with a hint of 380 by 320, expandedTo gives 400 by 320, which
                    // differs, so the wait goes on.
                    return sheet.dialog.size().expandedTo(sheet.dialog.minimumSizeHint())
                        == sheet.dialog.size();
                },
                2000));
            ExpectUniqueMnemonics(sheet.dialog, true);
            QWidget* page = sheet.dialog.WebPage();
            // A widget's geometry is in its parent's coordinates, so the page is compared with its
            // parent's rectangle, and below the direct children with the page's own.
            EXPECT_TRUE(page->parentWidget()->rect().contains(page->geometry()));
            for (QWidget* widget : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                // Hidden widgets are left out, because the layout gives them no place to check.
                if (!widget->isVisible())
                    continue;
                SCOPED_TRACE(widget->objectName().toStdString());
                EXPECT_TRUE(page->rect().contains(widget->geometry()));
                if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QSpinBox*>(widget)) {
                    EXPECT_GE(widget->height(), widget->sizeHint().height());
                }
                // Every address shows; only a long one scrolls, sideways.
                if (auto* addresses = qobject_cast<QPlainTextEdit*>(widget)) {
                    // Adds one more line, with a long IPv6 address. It may bring in the sideways
                    // scroll bar, which takes height from the field, and a vertical maximum of 0
                    // means that all lines still fit.
                    addresses->setPlainText(addresses->toPlainText()
                        + QStringLiteral("\nhttp://[2001:db8:1234:5678:9abc:def0:1234:5678]:8766/"
                                         "?key=Rwl8JfFBJdgLaVDCf_amLw"));
                    EXPECT_EQ(addresses->verticalScrollBar()->maximum(), 0);
                }
                if (auto* label = qobject_cast<QLabel*>(widget)) {
                    // A wrapped label can be narrower than its hint and grows downwards, so its
                    // height is checked for the width it got. An unwrapped one is cut off at the
                    // side, so its width counts.
                    if (label->wordWrap()) {
                        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
                    } else {
                        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
                    }
                }
                if (auto* box = qobject_cast<QCheckBox*>(widget)) {
                    EXPECT_GE(box->width(), box->sizeHint().width()) << box->text().toStdString();
                }
            }
        }
    }
    // The font belongs to the whole application, so it is put back for whatever runs next.
    QApplication::setFont(desktop);
}
