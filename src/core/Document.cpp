/*
 * Keeps the link between a document and its views and passes notifications along it. AddView and
 * RemoveView change both ends together, the list here and the view's back pointer, and the
 * notifying calls share one walk over the list.
 */
#include "Document.h"

#include <algorithm>

#include "View.h"

CDocument::CDocument() = default;

CDocument::~CDocument()
{
    // The views are not deleted here; clearing their pointers keeps them from reaching a destroyed
    // document.
    for (CView* view : m_views)
        view->m_document = nullptr;
}

bool CDocument::OnNewDocument()
{
    SetTitle(DefaultTitle());
    return true;
}

void CDocument::OnCloseDocument() { }

void CDocument::UpdateAllViews(CView* sender, int hint)
{
    ForEachView([sender, hint](CView* view) {
        // A null sender leaves no view out.
        if (view != sender)
            view->OnUpdate(sender, hint);
    });
}

void CDocument::SendInitialUpdate()
{
    ForEachView([](CView* view) { view->OnInitialUpdate(); });
}

void CDocument::ForEachView(const std::function<void(CView*)>& action)
{
    // A view may go away while it handles a call; walk a copy and skip the ones that left.
    const std::vector<CView*> views = m_views;
    // If the first view's handling removes the second, the second is skipped; a view added
    // meanwhile waits for the next walk.
    for (CView* view : views) {
        if (std::find(m_views.begin(), m_views.end(), view) != m_views.end())
            action(view);
    }
}

void CDocument::AddView(CView* view)
{
    if (view->m_document == this)
        return;
    if (view->m_document)
        view->m_document->RemoveView(view);
    m_views.push_back(view);
    view->m_document = this;
}

void CDocument::RemoveView(CView* view)
{
    const auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it == m_views.end())
        return;
    m_views.erase(it);
    view->m_document = nullptr;
}

void CDocument::SetTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    emit titleChanged(m_title);
}

QString CDocument::DefaultTitle()
{
    return QString();
}
