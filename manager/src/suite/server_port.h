#pragma once

// The capture server's port as its YAML configuration file gives it, under
// server / port.

#include <QString>

struct ServerPortReading {
    // 1 to 65535; 0 when the file gives none that a server could listen on.
    int port = 0;
    // The YAML library's text when it could not read the file or the value.
    QString error;
};

ServerPortReading readServerPort(const QString& path);
