/*
 * Unregisters a dying view from its document and routes the first update through OnUpdate.
 */
#include "View.h"

#include "Document.h"

CView::~CView()
{
    if (m_document)
        m_document->RemoveView(this);
}

void CView::OnInitialUpdate()
{
    OnUpdate(nullptr, 0);
}
