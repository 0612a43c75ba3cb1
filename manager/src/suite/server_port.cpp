/*
 * Reads server.port from a YAML file and turns failures into a reading with port 0 and an error
 * text instead of an exception.
 */
#include "suite/server_port.h"

#include <QFile>

#include <yaml-cpp/yaml.h>

namespace {

constexpr int kHighestPort = 65535;

}  // namespace

ServerPortReading readServerPort(const QString& path) {
    ServerPortReading reading;
    try {
        const YAML::Node root = YAML::LoadFile(QFile::encodeName(path).toStdString());
        const YAML::Node server = root["server"];
        // Subscripting an undefined node would throw, so a missing server section is passed on as
        // the undefined port.
        const YAML::Node port = server.IsDefined() ? server["port"] : server;
        if (port.IsDefined()) {
            const int value = port.as<int>();
            // Anything else would be cut to 16 bits and test the wrong port.
            reading.port = value >= 1 && value <= kHighestPort ? value : 0;
        }
    } catch (const YAML::Exception& failure) {
        reading.port = 0;
        reading.error = QString::fromStdString(failure.what());
    }
    return reading;
}
