#include "DialogBuilder.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "res/DialogTemplates.h"
#include "res/Resource.h"

DialogUnits SetUpDialog(QDialog& dialog, const DialogTemplate& form)
{
    dialog.setWindowTitle(QString::fromUtf8(form.caption));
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
        label->setTextFormat(Qt::PlainText);
        label->setGeometry(rect);
        return label;
    }
    case DialogItemKind::DefPushButton:
    case DialogItemKind::PushButton: {
        auto* button = new QPushButton(QString::fromUtf8(item.text), &dialog);
        button->setGeometry(rect);
        button->setDefault(item.kind == DialogItemKind::DefPushButton);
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
