/*
 * Builds the about box from its dialog template, making the icon here and leaving the other items
 * to AddStandardItem.
 */
#include "AboutDlg.h"

#include <QIcon>
#include <QLabel>

#include "DialogBuilder.h"
#include "res/DialogTemplates.h"

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutDlg"));
    const DialogTemplate& dialog = AboutBoxTemplate();
    const DialogUnits units = SetUpDialog(*this, dialog);
    for (const DialogItem& item : dialog.items) {
        const QRect rect = units.Rect(item);
        if (item.kind == DialogItemKind::Icon) {
            auto* icon = new QLabel(this);
            icon->setObjectName(QStringLiteral("icon"));
            icon->setPixmap(QIcon(QStringLiteral(":/icons/zephyrix.png")).pixmap(32, 32));
            // The template gives only the icon's position; the size stays 32 by 32 to match the
            // pixmap.
            icon->setGeometry(QRect(rect.topLeft(), QSize(32, 32)));
        } else {
            AddStandardItem(*this, item, rect);
        }
    }
}
