#pragma once

#include <map>

#include <QKeySequence>
#include <QString>

class QWidget;

// The Alt keys of the labels, buttons and group titles below root, each with the text that takes it:
// only the shown ones when shownOnly. Fails the test for a key that two texts take and for a label whose
// key leads to no control.
std::map<QKeySequence, QString> ExpectUniqueMnemonics(const QWidget& root, bool shownOnly);
