/*
 * Sets a button's state without its signals, recolours a widget's text and finds enum names
 * through Qt's meta-object data.
 */
#include "utils/widget_helpers.h"

#include <QAbstractButton>
#include <QMetaEnum>
#include <QPalette>

void setCheckedSilently(QAbstractButton* button, bool checked) {
    const bool wasBlocked = button->blockSignals(true);
    // Blocked, the button emits no toggled signal, so slots connected to it do not run.
    button->setChecked(checked);
    button->blockSignals(wasBlocked);
}

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setBrush(group, widget->foregroundRole(), QBrush(color, Qt::SolidPattern));
    }
    widget->setPalette(palette);
}

QString enumValueToKey(const QMetaObject& meta, const char* enumName, int value) {
    const int index = meta.indexOfEnumerator(enumName);
    if (index < 0) {
        return QString();
    }
    // valueToKey gives null for an unknown value, which fromLatin1 turns into an empty string.
    return QString::fromLatin1(meta.enumerator(index).valueToKey(value));
}
