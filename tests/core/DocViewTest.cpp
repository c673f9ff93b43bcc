/*
 * Exercises the document, view and frame machinery with small subclasses that write what happens
 * to them into one shared string list, which the tests compare with the expected order. A template
 * creates the document and then the frame, the frame registers its two views, and hints travel
 * from the document to the views in the order they were added. Destruction writes to the list too,
 * so the list must be declared before whatever refers to it. The closing tests check the about box
 * and the conversion of file filters.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QLabel>
#include <QPushButton>

#include "GuiApp.h"
#include "core/AboutDlg.h"
#include "core/Document.h"
#include "core/FrameWnd.h"
#include "core/Hints.h"
#include "core/SingleDocTemplate.h"
#include "core/View.h"
#include "core/WidgetPrompt.h"

namespace {
using Log = QStringList;

class LoggingView : public CView {
public:
    LoggingView(Log& log, QString name)
        : m_log(log)
        , m_name(std::move(name))
    { }
    ~LoggingView() override { m_log << m_name + QStringLiteral(" destroyed"); }

    void OnInitialUpdate() override
    {
        m_log << m_name + QStringLiteral(" initial");
        // The base call leads back into OnUpdate with hint 0, which is why the expected log shows
        // "upper initial" followed by "upper hint 0".
        CView::OnInitialUpdate();
    }
    void OnUpdate(CView*, int hint) override
    {
        m_log << QStringLiteral("%1 hint %2").arg(m_name).arg(hint);
        if (onUpdate)
            onUpdate(hint);
    }

    // Optional hook that runs inside a broadcast, after the hint is logged; left empty, it is
    // skipped.
    std::function<void(int)> onUpdate;

private:
    Log& m_log;
    QString m_name;
};

class LoggingDoc : public CDocument {
public:
    explicit LoggingDoc(Log& log)
        : m_log(log)
    { }
    ~LoggingDoc() override { m_log << QStringLiteral("doc destroyed"); }

    bool OnNewDocument() override
    {
        m_log << QStringLiteral("new document");
        // The base step runs before the forced failure is looked at, and a failing document
        // returns without sending its hint.
        if (!CDocument::OnNewDocument() || fail)
            return false;
        UpdateAllViews(nullptr, HINT_DATA_CHANGED);
        return true;
    }
    void OnCloseDocument() override { m_log << QStringLiteral("close document"); }

    bool fail = false;

private:
    Log& m_log;
};

// A frame whose two views are owned by the frame, as the splitter panes are.
class TwoViewFrame : public CFrameWnd {
public:
    TwoViewFrame(CDocument& document, Log& log)
        : CFrameWnd(document)
        , upper(log, QStringLiteral("upper"))
        , lower(log, QStringLiteral("lower"))
    {
        log << QStringLiteral("frame");
        document.AddView(&upper);
        document.AddView(&lower);
    }

    LoggingView upper;
    // Members are destroyed in reverse order of declaration, so lower goes first when the frame
    // closes.
    LoggingView lower;
};

// The log and the flag are declared ahead of docTemplate so that they still exist while it
// destroys its document and frame. The factories capture this, so an instance must stay where it
// was built.
struct Template {
    Log log;
    bool failNext = false;
    CSingleDocTemplate docTemplate {
        128,
        [this] {
            auto doc = std::make_unique<LoggingDoc>(log);
            // The flag is read when the document is created, so a test sets it before
            // OpenDocumentFile.
            doc->fail = failNext;
            return doc;
        },
        [this](CDocument& doc) { return std::make_unique<TwoViewFrame>(doc, log); },
    };
};
} // namespace

TEST(DocView, hints_reachEveryViewButTheSenderInOrder)
{
    Log log;
    CDocument doc;
    LoggingView a(log, QStringLiteral("a")), b(log, QStringLiteral("b")), c(log, QStringLiteral("c"));
    doc.AddView(&a);
    doc.AddView(&b);
    doc.AddView(&c);
    doc.UpdateAllViews(nullptr, HINT_POLL_STARTED);
    doc.UpdateAllViews(&b, HINT_SETTINGS_CHANGED);
    EXPECT_EQ(log, Log({ "a hint 1", "b hint 1", "c hint 1", "a hint 3", "c hint 3" }));
    EXPECT_EQ(a.GetDocument(), &doc);
}

TEST(DocView, viewDestroyedDuringABroadcast_isSkipped)
{
    Log log;
    CDocument doc;
    LoggingView first(log, QStringLiteral("first"));
    auto second = std::make_unique<LoggingView>(log, QStringLiteral("second"));
    LoggingView third(log, QStringLiteral("third"));
    doc.AddView(&first);
    doc.AddView(second.get());
    doc.AddView(&third);
    // The first view destroys the second while the broadcast is still under way, so a plain
    // pointer copied before the loop would dangle by the time its turn came.
    first.onUpdate = [&](int) { second.reset(); };
    doc.UpdateAllViews(nullptr, HINT_DATA_CHANGED);
    EXPECT_EQ(log, Log({ "first hint 2", "second destroyed", "third hint 2" }));
    EXPECT_EQ(doc.Views().size(), 2u);
}

TEST(DocView, documentGoneBeforeItsViews_leavesThemDetached)
{
    Log log;
    LoggingView view(log, QStringLiteral("v"));
    {
        CDocument doc;
        doc.AddView(&view);
    }
    EXPECT_EQ(view.GetDocument(), nullptr);
}

TEST(DocTemplate, newDocument_buildsFrameAndViewsThenRunsCreationThenInitialUpdates)
{
    GuiApp gui;
    Template t;
    CDocument* doc = t.docTemplate.OpenDocumentFile();
    ASSERT_NE(doc, nullptr);
    // The hint sent by the creation step reaches the views before their initial update.
    EXPECT_EQ(t.log,
        Log({ "frame", "new document", "upper hint 2", "lower hint 2", "upper initial", "upper hint 0",
            "lower initial", "lower hint 0" }));
    // No station shown yet: the program's name alone.
    EXPECT_EQ(t.docTemplate.Frame()->windowTitle(), u"Zephyrix");

    doc->SetTitle(QStringLiteral("12 kts NW 14'C 02:05PM"));
    EXPECT_EQ(t.docTemplate.Frame()->windowTitle(), u"12 kts NW 14'C 02:05PM - Zephyrix");

    // A second new-document command runs the creation step again on the same document and frame.
    t.log.clear();
    CFrameWnd* frame = t.docTemplate.Frame();
    EXPECT_EQ(t.docTemplate.OpenDocumentFile(), doc);
    EXPECT_EQ(t.docTemplate.Frame(), frame);
    EXPECT_EQ(frame->windowTitle(), u"Zephyrix");
    EXPECT_EQ(t.log.first(), u"new document");

    t.log.clear();
    t.docTemplate.CloseAllDocuments();
    // The frame and its views go before the document, so the views can still detach from a live
    // object.
    EXPECT_EQ(t.log, Log({ "close document", "lower destroyed", "upper destroyed", "doc destroyed" }));
    EXPECT_EQ(t.docTemplate.Document(), nullptr);
}

TEST(DocTemplate, failedCreation_leavesNoDocumentAndNoFrame)
{
    GuiApp gui;
    Template t;
    t.failNext = true;
    EXPECT_EQ(t.docTemplate.OpenDocumentFile(), nullptr);
    EXPECT_EQ(t.docTemplate.Document(), nullptr);
    EXPECT_EQ(t.docTemplate.Frame(), nullptr);
    EXPECT_FALSE(t.log.contains(u"upper initial"));
    EXPECT_TRUE(t.log.contains(u"doc destroyed"));
}

TEST(AboutBox, showsTheProgramAndClosesOnOk)
{
    GuiApp gui;
    CAboutDlg about;
    EXPECT_EQ(about.windowTitle(), u"About Zephyrix");
    QStringList texts;
    for (const QLabel* label : about.findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(u"Zephyrix Version 1.0"));
    const QLabel* icon = about.findChild<QLabel*>(QStringLiteral("icon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->pixmap().isNull());

    // The box has to be visible first, or the visibility check after the click would pass for
    // nothing.
    about.show();
    QPushButton* ok = about.findChild<QPushButton*>(QStringLiteral("ok"));
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());
    ok->click();
    EXPECT_EQ(about.result(), QDialog::Accepted);
    EXPECT_FALSE(about.isVisible());
}

TEST(WidgetPrompt, nameFilters_fromBarSeparatedPairs)
{
    // A pattern already in the name is not repeated, "*.*" becomes "*" so that names without a dot
    // match as well, and the closing bars add no empty filter.
    EXPECT_EQ(NameFilters(QStringLiteral("Observations Database (*.db)|*.db|All Files|*.*||")),
        QStringList({ "Observations Database (*.db)", "All Files (*)" }));
    EXPECT_EQ(
        NameFilters(QStringLiteral("Pictures|*.bmp;*.png||")), QStringList({ "Pictures (*.bmp *.png)" }));
    EXPECT_TRUE(NameFilters(QString()).isEmpty());
}
