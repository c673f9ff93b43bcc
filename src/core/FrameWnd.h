#pragma once

#include <QMainWindow>

class CDocument;

// The frame of a document: a top-level window whose caption is "<document title> - Zephyrix", or
// "Zephyrix" alone while the document has no title.
class CFrameWnd : public QMainWindow {
    Q_OBJECT
public:
    explicit CFrameWnd(CDocument& document, QWidget* parent = nullptr);

    CDocument& GetDocument() const { return m_document; }
    // Closes as close() does, for a close that nobody is there to answer (a signal): the frame asks no
    // question on the way.
    bool CloseUnattended();

protected:
    bool IsClosingUnattended() const { return m_unattended; }

private:
    void UpdateFrameTitle();

    CDocument& m_document;
    bool m_unattended = false;
};
