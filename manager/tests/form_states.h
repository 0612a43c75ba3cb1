#pragma once

// Checks the later pages share: which widgets a page leaves disabled, and a
// combo box's items.

#include <QComboBox>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

namespace form_states {

// Every widget of the page is enabled but those named.
inline void expectOnlyDisabled(QWidget* page, std::initializer_list<QWidget*> disabled) {
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        // A tab bar's scroll buttons are its own, disabled while unneeded.
        if (widget->parentWidget()->inherits("QTabBar")) continue;
        bool expected = std::find(disabled.begin(), disabled.end(), widget) == disabled.end();
        EXPECT_EQ(widget->isEnabled(), expected) << widget->objectName().toStdString();
    }
}

inline QStringList itemTexts(const QComboBox* box) {
    QStringList texts;
    for (int index = 0; index < box->count(); ++index) texts << box->itemText(index);
    return texts;
}

}  // namespace form_states
