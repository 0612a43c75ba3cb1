#pragma once

// The dashboard's INI configuration as the suite page reads and changes it:
// the keys of its [server] section, and the one line that says whether it
// serves HTTP or HTTPS.

#include <QByteArray>
#include <QString>

#include <optional>

struct DashboardServerSection {
    std::optional<QString> address;   // http_addr
    std::optional<QString> port;      // http_port
    std::optional<QString> protocol;  // protocol
    std::optional<QString> certificateFile;
    std::optional<QString> certificateKey;
};

DashboardServerSection readDashboardServerSection(const QString& path);

// The text with the value of the active protocol line of [server] (the last
// uncommented one, the one the settings reader takes) replaced by protocol;
// its blanks, line end and every other byte kept. Unchanged when there is no
// such line.
QByteArray withDashboardProtocol(const QByteArray& text, const QByteArray& protocol);
