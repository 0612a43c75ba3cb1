/*
 * Reads the [server] keys through QSettings but changes the protocol by editing the raw text,
 * because writing through QSettings would not keep comments and layout. The editing path splits
 * the text into lines, follows the section headers and replaces a single value. Its idea of
 * sections, keys and comments has to agree with the reader's, or the line changed would not be the
 * one that takes effect.
 */
#include "suite/dashboard_config.h"

#include <QList>
#include <QSettings>

#include <utility>

namespace {

// Keeps a missing key apart from a key with an empty value, which toString() alone would not.
std::optional<QString> valueOf(const QSettings& settings, const QString& key) {
    if (!settings.contains(key)) {
        return std::nullopt;
    }
    return settings.value(key).toString();
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A section header's name, or nothing for another line.
std::optional<QByteArray> sectionOf(const QByteArray& line) {
    const QByteArray trimmed = line.trimmed();
    if (trimmed.size() < 2 || !trimmed.startsWith('[') || !trimmed.endsWith(']')) {
        return std::nullopt;
    }
    // Blanks inside the brackets are dropped too, so "[ server ]" gives "server".
    return QByteArray::fromPercentEncoding(trimmed.mid(1, trimmed.size() - 2).trimmed());
}

// Where the value of an active "protocol = ..." line starts and ends; none
// for a comment or another key. Keys are percent-decoded and a ';' starts a
// comment, as the settings reader has them.
std::optional<std::pair<int, int>> protocolValueOf(const QByteArray& line) {
    // A commented line fails the comparison by itself, since its text before the '=' is then
    // ";protocol" or "#protocol".
    const int equals = line.indexOf('=');
    if (equals < 0 || QByteArray::fromPercentEncoding(line.left(equals).trimmed()) != "protocol") {
        return std::nullopt;
    }
    int start = equals + 1;
    while (start < line.size() && isBlank(line.at(start))) {
        ++start;
    }
    const int comment = line.indexOf(';', start);
    int end = comment < 0 ? line.size() : comment;
    // Leaves blanks and the line end outside the range so that they survive the replacement. In
    // "protocol = http ; x" the ';' is at 16 and the range is 11 to 15. An empty value gives an
    // empty range, and the new text is inserted there.
    while (end > start && (isBlank(line.at(end - 1)) || line.at(end - 1) == '\r' || line.at(end - 1) == '\n')) {
        --end;
    }
    return std::make_pair(start, end);
}

}  // namespace

DashboardServerSection readDashboardServerSection(const QString& path) {
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("server"));
    return {valueOf(settings, QStringLiteral("http_addr")), valueOf(settings, QStringLiteral("http_port")),
            valueOf(settings, QStringLiteral("protocol")), valueOf(settings, QStringLiteral("cert_file")),
            valueOf(settings, QStringLiteral("cert_key"))};
}

QByteArray withDashboardProtocol(const QByteArray& text, const QByteArray& protocol) {
    // Lines with their ends, so that joining them gives the text back.
    QList<QByteArray> lines;
    // A last line without a line end is kept as it is, and an empty text gives no lines.
    for (int start = 0; start < text.size();) {
        const int end = text.indexOf('\n', start);
        const int next = end < 0 ? text.size() : end + 1;
        lines.append(text.mid(start, next - start));
        start = next;
    }
    bool inServer = false;
    int activeLine = -1;
    for (int index = 0; index < lines.size(); ++index) {
        if (const auto section = sectionOf(lines[index])) {
            // Each header sets this anew, so a protocol key in another section is passed over and
            // a second [server] section counts again.
            inServer = *section == "server";
        } else if (inServer && protocolValueOf(lines[index])) {
            // Later matches overwrite earlier ones, so the last one wins.
            activeLine = index;
        }
    }
    if (activeLine < 0) {
        return text;
    }
    // Dereferenced unchecked because activeLine is set only for a line that has such a range.
    const auto [start, end] = *protocolValueOf(lines[activeLine]);
    lines[activeLine].replace(start, end - start, protocol);
    QByteArray result;
    result.reserve(text.size() + protocol.size());
    for (const QByteArray& line : lines) {
        result += line;
    }
    return result;
}
