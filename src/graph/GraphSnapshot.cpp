/*
 * Paints the first graph view found among the document's views into an off-screen image, in
 * snapshot mode, and hands that image to the bitmap writer.
 */
#include "GraphSnapshot.h"

#include <QImage>
#include <QPainter>

#include "BitmapFile.h"
#include "GraphView.h"
#include "core/Document.h"

bool GetWindGraph(const CDocument& document, const QString& path)
{
    const CWindGraphView* view = nullptr;
    for (CView* candidate : document.Views()) {
        view = dynamic_cast<const CWindGraphView*>(candidate);
        if (view)
            break;
    }
    if (!view)
        return false;

    QImage picture(SnapshotWidth, SnapshotHeight, QImage::Format_RGB32);
    {
        // The inner scope ends the painter before the picture is read.
        QPainter painter(&picture);
        view->DrawGraph(painter, true);
    }
    return WriteBitmapFile(path, BuildBitmapInfo(picture.width(), picture.height()), picture);
}
