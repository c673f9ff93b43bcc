#pragma once

#include <functional>
#include <memory>

class CDocument;
class CFrameWnd;

// Makes the one document of the program and its frame, in the framework's order: the frame with its
// views first, then the document's creation step, then each view's initial update.
class CSingleDocTemplate {
public:
    using DocumentFactory = std::function<std::unique_ptr<CDocument>()>;
    // Builds the frame and its views, which add themselves to the document.
    using FrameFactory = std::function<std::unique_ptr<CFrameWnd>(CDocument&)>;

    CSingleDocTemplate(int resourceId, DocumentFactory makeDocument, FrameFactory makeFrame);
    ~CSingleDocTemplate();

    // A new document. The first call creates the document and its frame; a later call runs the creation
    // step again on the same document. Null when the creation step fails (a first document is then gone).
    CDocument* OpenDocumentFile();
    // The close step, then the frame with its views, then the document.
    void CloseAllDocuments();

    int ResourceId() const { return m_resourceId; }
    CDocument* Document() const { return m_document.get(); }
    CFrameWnd* Frame() const { return m_frame.get(); }

private:
    void InitialUpdateFrame();

    int m_resourceId;
    DocumentFactory m_makeDocument;
    FrameFactory m_makeFrame;
    std::unique_ptr<CDocument> m_document;
    std::unique_ptr<CFrameWnd> m_frame;
};
