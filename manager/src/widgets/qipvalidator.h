#pragma once

// Keystroke check of an IP address field with asterisk wildcards: every
// text on the way to an address is acceptable, anything else is refused at
// once (never Intermediate). Values are bounded from above only; the
// address parsers give the final verdict when the field is read.

#include <QValidator>

class QIpValidator : public QValidator {
    Q_OBJECT

public:
    QIpValidator(QObject* parent, bool allowIPv4, bool allowIPv6);

    State validate(QString& text, int& position) const override;

private:
    bool allowIPv4;
    bool allowIPv6;
};
