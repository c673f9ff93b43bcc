/*
 * Turns a dialog template into a fixed-size window and its plain controls. SetUpDialog comes
 * first, because the units it returns are what turn template places into the pixel rectangles that
 * AddStandardItem takes. The controls become children of the dialog, which then owns them, and
 * FirstTabStop looks through such children for a place to put the focus.
 */
#include "DialogBuilder.h"

#include <algorithm>

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "res/DialogTemplates.h"
#include "res/Resource.h"

DialogUnits SetUpDialog(QDialog& dialog, const DialogTemplate& form)
{
    dialog.setWindowTitle(QString::fromUtf8(form.caption));
    // The font must be set before the units are measured from it; otherwise the size would fit the
    // previous font.
    dialog.setFont(DialogFont(form));
    const DialogUnits units(dialog.font());
    dialog.setFixedSize(units.Size(form.cx, form.cy));
    return units;
}

QWidget* AddStandardItem(QDialog& dialog, const DialogItem& item, const QRect& rect)
{
    switch (item.kind) {
    case DialogItemKind::Label: {
        auto* label = new QLabel(QString::fromUtf8(item.text), &dialog);
        // Keeps Qt from reading markup-like characters in the template's text as rich text.
        label->setTextFormat(Qt::PlainText);
        // The templates' widths were measured in another font; a label never cuts its own text.
        label->setGeometry(
            rect.x(), rect.y(), std::max(rect.width(), label->sizeHint().width()), rect.height());
        return label;
    }
    case DialogItemKind::DefPushButton:
    case DialogItemKind::PushButton: {
        auto* button = new QPushButton(QString::fromUtf8(item.text), &dialog);
        button->setGeometry(rect);
        button->setDefault(item.kind == DialogItemKind::DefPushButton);
        // A button with another id gets no name and no connection here; the returned pointer lets
        // the caller add them.
        if (item.id == IDOK) {
            button->setObjectName(QStringLiteral("ok"));
            QObject::connect(button, &QPushButton::clicked, &dialog, &QDialog::accept);
        } else if (item.id == IDCANCEL) {
            button->setObjectName(QStringLiteral("cancel"));
            QObject::connect(button, &QPushButton::clicked, &dialog, &QDialog::reject);
        }
        return button;
    }
    case DialogItemKind::Icon:
    case DialogItemKind::ListView:
    case DialogItemKind::Picture:
    case DialogItemKind::ComboBox:
    case DialogItemKind::Frame:
        break;
    }
    return nullptr;
}

QWidget* FirstTabStop(QWidget& container)
{
    // The focus chain is a ring through the whole window, so the walk ends on returning to
    // container and must skip widgets outside it.
    for (QWidget* widget = container.nextInFocusChain(); widget != &container;
         widget = widget->nextInFocusChain()) {
        if (container.isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled()
            && widget->isVisibleTo(&container) && !widget->size().isEmpty())
            return widget;
    }
    return nullptr;
}
