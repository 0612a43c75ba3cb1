#pragma once

// Keystroke check of a MAC address field: up to six colon-separated parts,
// each empty, one or two asterisks, or at most two hexadecimal digits.
// Every other text is refused at once (never Intermediate).

#include <QValidator>

class QMacValidator : public QValidator {
    Q_OBJECT

public:
    explicit QMacValidator(QObject* parent);

    State validate(QString& text, int& position) const override;
};
