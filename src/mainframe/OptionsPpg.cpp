#include "OptionsPpg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "app/DialogUnits.h"
#include "app/Prompt.h"
#include "res/DialogTemplates.h"

namespace {
const DialogTemplate PageTemplate { 142, "General", 166, 125, "MS Sans Serif", 8, {} };

QRect Place(const DialogUnits& units, int x, int y, int cx, int cy)
{
    return units.Rect({ DialogItemKind::Label, -1, "", x, y, cx, cy });
}

QLabel* AddLabel(QWidget* parent, const DialogUnits& units, const char* text, QRect rect, QWidget* buddy)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setGeometry(rect);
    label->setBuddy(buddy);
    Q_UNUSED(units);
    return label;
}

QLineEdit* AddEdit(QWidget* parent, const char* name, QRect rect)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(rect);
    return edit;
}
} // namespace
