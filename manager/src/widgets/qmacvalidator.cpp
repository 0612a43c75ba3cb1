/*
 * Splits the text at its colons and checks each part as base 16 with a width of 2. Empty parts are
 * kept, so "aa:" passes, while a sixth colon makes seven parts and fails.
 */
#include "widgets/qmacvalidator.h"

#include "widgets/validator_parts.h"

#include <QStringList>

#include <algorithm>

QMacValidator::QMacValidator(QObject* parent) : QValidator(parent) {}

QValidator::State QMacValidator::validate(QString& text, int& position) const {
    Q_UNUSED(position);
    const QStringList parts = text.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (parts.size() > 6) {
        return Invalid;
    }
    bool onTheWay = std::all_of(parts.begin(), parts.end(),
                                [](const QString& part) { return isAddressPartOnTheWay(part, 16, 2); });
    return onTheWay ? Acceptable : Invalid;
}
