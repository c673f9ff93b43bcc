#pragma once

#include <functional>
#include <vector>

#include <QObject>
#include <QString>

class CView;

// The document of the document/view layer: it knows its views and tells them of changes through
// numeric hints, delivered synchronously to each view's OnUpdate in the order the views were added.
class CDocument : public QObject {
    Q_OBJECT
public:
    CDocument();
    ~CDocument() override;

    // The creation step; the base gives the document the default title. False fails the creation.
    virtual bool OnNewDocument();
    // The close step, before the views and the document are destroyed.
    virtual void OnCloseDocument();

    void UpdateAllViews(CView* sender, int hint);
    // Each view's OnInitialUpdate, once the creation step has run.
    void SendInitialUpdate();

    void AddView(CView* view);
    void RemoveView(CView* view);
    const std::vector<CView*>& Views() const { return m_views; }

    const QString& GetTitle() const { return m_title; }
    void SetTitle(const QString& title);

    // A new document's title: none, so that its frame shows the program's name alone.
    static QString DefaultTitle();

signals:
    void titleChanged(const QString& title);

private:
    void ForEachView(const std::function<void(CView*)>& action);

    std::vector<CView*> m_views;
    QString m_title;
};
