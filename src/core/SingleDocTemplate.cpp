/*
 * Keeps at most one document with its frame: the first open builds both, later opens run
 * OnNewDocument again on the same objects, and closing destroys them so that the next open builds
 * afresh.
 */
#include "SingleDocTemplate.h"

#include "Document.h"
#include "FrameWnd.h"

CSingleDocTemplate::CSingleDocTemplate(int resourceId, DocumentFactory makeDocument, FrameFactory makeFrame)
    : m_resourceId(resourceId)
    , m_makeDocument(std::move(makeDocument))
    , m_makeFrame(std::move(makeFrame))
{ }

CSingleDocTemplate::~CSingleDocTemplate()
{
    CloseAllDocuments();
}

CDocument* CSingleDocTemplate::OpenDocumentFile()
{
    if (!m_document) {
        m_document = m_makeDocument();
        m_frame = m_makeFrame(*m_document);
        if (!m_frame) {
            m_document.reset();
            return nullptr;
        }
        if (!m_document->OnNewDocument()) {
            m_frame.reset();
            m_document.reset();
            return nullptr;
        }
    } else {
        m_document->SetTitle(CDocument::DefaultTitle());
        // Unlike a failed first open, a failure here leaves the document and its frame in place.
        if (!m_document->OnNewDocument())
            return nullptr;
    }
    InitialUpdateFrame();
    return m_document.get();
}

void CSingleDocTemplate::CloseAllDocuments()
{
    if (!m_document)
        return;
    m_document->OnCloseDocument();
    // The frame goes before the document, because a view's destructor still calls RemoveView on
    // its document.
    m_frame.reset();
    m_document.reset();
}

void CSingleDocTemplate::InitialUpdateFrame()
{
    m_document->SendInitialUpdate();
}
