/*
 * Keeps a window's caption in step with its document's title and marks unattended closes.
 */
#include "FrameWnd.h"

#include "Document.h"
#include "res/Strings.h"

CFrameWnd::CFrameWnd(CDocument& document, QWidget* parent)
    : QMainWindow(parent)
    , m_document(document)
{
    connect(&m_document, &CDocument::titleChanged, this, &CFrameWnd::UpdateFrameTitle);
    // The signal reports only later changes, so the present title is applied here.
    UpdateFrameTitle();
}

void CFrameWnd::UpdateFrameTitle()
{
    const QString app = LoadString(AFX_IDS_APP_TITLE);
    const QString title = m_document.GetTitle();
    setWindowTitle(title.isEmpty() ? app : title + QStringLiteral(" - ") + app);
}

bool CFrameWnd::CloseUnattended()
{
    // Set only around close(), so a refused close leaves later ones attended.
    m_unattended = true;
    const bool closed = close();
    m_unattended = false;
    return closed;
}
