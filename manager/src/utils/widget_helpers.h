#pragma once

// Small widget helpers the pages share.

#include <QColor>
#include <QString>

class QAbstractButton;
class QWidget;
struct QMetaObject;

// Sets the checked state without emitting, and leaves the button's signal
// blocking as it found it.
void setCheckedSilently(QAbstractButton* button, bool checked);

// The widget's foreground in every colour group.
void setTextColor(QWidget* widget, const QColor& color);

// The key of value in the enumerator enumName of meta; empty when either is
// unknown.
QString enumValueToKey(const QMetaObject& meta, const char* enumName, int value);
