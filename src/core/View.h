#pragma once

class CDocument;

// A view of a document. Widgets that show a document derive from it besides their widget class.
class CView {
public:
    CView() = default;
    CView(const CView&) = delete;
    CView& operator=(const CView&) = delete;
    virtual ~CView();

    CDocument* GetDocument() const { return m_document; }

    // Called once the document's creation step has run; the base delivers HINT_NONE.
    virtual void OnInitialUpdate();
    virtual void OnUpdate(CView* sender, int hint) = 0;

private:
    friend class CDocument;
    CDocument* m_document = nullptr;
};
