/*
 * Accepts or refuses the text after each keystroke by trying the enabled address families in turn;
 * one match is enough. With both disabled only an empty text passes.
 */
#include "widgets/qipvalidator.h"

#include "widgets/validator_parts.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

bool checkIPv4(const QString& text) {
    if (text.contains(QLatin1Char(':'))) {
        return false;
    }
    // Empty parts are kept so that "192." passes while the next part is still to come; a fourth
    // dot makes five parts and is refused.
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() > 4) {
        return false;
    }
    return std::all_of(parts.begin(), parts.end(), [](const QString& part) {
        return isAddressPartOnTheWay(part, 10, part.size());
    });
}

// Allows up to seven colons, with each group optional so that "fe80::1" passes. A group may mix
// digits and asterisks, as in "ab**" or "*1", but not "abc*".
bool matchesIPv6(const QString& text) {
    static const QRegularExpression expression(
        QRegularExpression::anchoredPattern(QStringLiteral(
            "^(([*]{1,4}|[a-f0-9]{1,2}[*]{0,2}|[*]{1,2}[a-f0-9]{1,2}|[a-f0-9]{0,4}){0,1}:){0,7}"
            "([*]{1,4}|[a-f0-9]{1,2}[*]{0,2}|[*]{1,2}[a-f0-9]{1,2}|[a-f0-9]{0,4}){0,1}$")),
        QRegularExpression::CaseInsensitiveOption);
    return expression.match(text).hasMatch();
}

}  // namespace

QIpValidator::QIpValidator(QObject* parent, bool allowIPv4, bool allowIPv6)
    : QValidator(parent), allowIPv4(allowIPv4), allowIPv6(allowIPv6) {}

QValidator::State QIpValidator::validate(QString& text, int& position) const {
    Q_UNUSED(position);
    if (text.isEmpty() || (allowIPv4 && checkIPv4(text)) || (allowIPv6 && matchesIPv6(text))) {
        return Acceptable;
    }
    return Invalid;
}
