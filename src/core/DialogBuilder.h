#pragma once

#include <QRect>

#include "DialogUnits.h"

class QDialog;
class QWidget;
struct DialogItem;
struct DialogTemplate;

// Gives a dialog its template's caption, font and fixed size; the dialog units of that font.
DialogUnits SetUpDialog(QDialog& dialog, const DialogTemplate& form);

// Makes a label or a push button of the template at its place; OK accepts and Cancel rejects, as object
// names "ok" and "cancel". The widget made, or null for the kinds the dialog makes itself.
QWidget* AddStandardItem(QDialog& dialog, const DialogItem& item, const QRect& rect);
