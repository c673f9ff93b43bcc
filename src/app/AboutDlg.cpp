/*
 * Builds the About box from its template: the constructor sets the caption, font and fixed size,
 * then walks the items and makes their child widgets. The dialog is the parent of these widgets
 * and deletes them with itself.
 */
#include "AboutDlg.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "DialogUnits.h"
#include "res/DialogTemplates.h"
#include "res/Resource.h"

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent)
{
    const DialogTemplate& dialog = AboutBoxTemplate();
    setObjectName(QStringLiteral("AboutDlg"));
    setWindowTitle(QString::fromUtf8(dialog.caption));
    setFont(DialogFont(dialog));
    // The units are computed from the dialog's font, so the font has to be set first.
    const DialogUnits units(font());
    setFixedSize(units.Size(dialog.cx, dialog.cy));

    for (const DialogItem& item : dialog.items) {
        const QRect rect = units.Rect(item);
        switch (item.kind) {
        case DialogItemKind::Icon: {
            auto* icon = new QLabel(this);
            icon->setObjectName(QStringLiteral("icon"));
            icon->setPixmap(QIcon(QStringLiteral(":/icons/zephyrix.png")).pixmap(32, 32));
            // Only the position comes from the template; the size is 32 pixels, matching the
            // pixmap, whatever the dialog font.
            icon->setGeometry(QRect(rect.topLeft(), QSize(32, 32)));
            break;
        }
        case DialogItemKind::Label: {
            auto* label = new QLabel(QString::fromUtf8(item.text), this);
            label->setTextFormat(Qt::PlainText);
            label->setGeometry(rect);
            break;
        }
        case DialogItemKind::DefPushButton:
        case DialogItemKind::PushButton: {
            auto* button = new QPushButton(QString::fromUtf8(item.text), this);
            button->setGeometry(rect);
            button->setDefault(item.kind == DialogItemKind::DefPushButton);
            if (item.id == IDOK) {
                button->setObjectName(QStringLiteral("ok"));
                connect(button, &QPushButton::clicked, this, &QDialog::accept);
            }
            break;
        }
        // The About template holds none of these kinds.
        case DialogItemKind::ListView:
        case DialogItemKind::Picture:
        case DialogItemKind::ComboBox:
            break;
        }
    }
}
