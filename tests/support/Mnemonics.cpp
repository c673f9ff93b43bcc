/*
 * Walks the widgets below a root, derives the Alt key of each text and keeps the first text that
 * takes it; clashes are reported without ending the test.
 */
#include "Mnemonics.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

std::map<QKeySequence, QString> ExpectUniqueMnemonics(const QWidget& root, bool shownOnly)
{
    std::map<QKeySequence, QString> owners;
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (shownOnly && !widget->isVisible())
            continue;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            text = button->text();
        else if (auto* group = qobject_cast<QGroupBox*>(widget))
            text = group->title();
        // "&Save" gives Alt+S. A text without a mnemonic, or a widget of another kind, gives an
        // empty key.
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (key.isEmpty())
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_NE(label->buddy(), nullptr) << text.toStdString();
        }
        // emplace leaves the first owner in place, so the failure can name both texts.
        const auto [owner, added] = owners.emplace(key, text);
        EXPECT_TRUE(added) << text.toStdString() << " and " << owner->second.toStdString();
    }
    return owners;
}
