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
// names "ok" and "cancel". A label wider than its place grows to the right. The widget made, or null for
// the kinds the dialog makes itself.
QWidget* AddStandardItem(QDialog& dialog, const DialogItem& item, const QRect& rect);

// The first control in container's tab order that a person can reach: shown, enabled, with a size, and
// taking focus by Tab. Null when there is none.
QWidget* FirstTabStop(QWidget& container);
