#include "window/firmware_catalogue.h"

#include "utils/paths.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QXmlStreamReader>

namespace {

void readSoftwareVersion(const QString& text, std::array<uint8_t, 4>& version) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4) {
        return;
    }
    for (int index = 0; index < 4; ++index) {
        version[index] = static_cast<uint8_t>(parts[index].toUInt());
    }
}

// One `device` element; the reader stands at its start and ends at its end.
void readDevice(QXmlStreamReader& xml, const QString& folder, FirmwareCatalogue& catalogue) {
    // A device without a valid version gets 0.0.0.0, never its predecessor's.
    FirmwareInfo entry;
    QList<int32_t> types;
    while (xml.readNextStartElement()) {
        const QStringRef name = xml.name();
        if (name == QLatin1String("name")) {
            entry.name = xml.readElementText();
        } else if (name == QLatin1String("file")) {
            entry.file = folder + QLatin1Char('/') + xml.readElementText();
        } else if (name == QLatin1String("hwversion")) {
            entry.hwversions.append(xml.readElementText().toUInt());
        } else if (name == QLatin1String("swversion")) {
            readSoftwareVersion(xml.readElementText(), entry.swversion);
        } else if (name == QLatin1String("type")) {
            types.append(static_cast<int32_t>(xml.readElementText().toUInt()));
        } else {
            // An element of a later catalogue format must not end the reading.
            xml.skipCurrentElement();
        }
        // The file may come after the types: every child stores again.
        if (xml.isEndElement() && QFileInfo(entry.file).isFile()) {
            for (int32_t type : types) {
                FirmwareInfo stored = entry;
                stored.type = type;
                catalogue.insert(type, stored);
            }
        }
    }
}

}  // namespace

QString firmwareFolder() {
    const QString beside = QDir(QCoreApplication::applicationDirPath()).canonicalPath() + QStringLiteral("/firmware");
    return environmentOrSetting("AMBREL_FIRMWARE_DIR", QStringLiteral("Firmware/Folder"), beside);
}

bool loadFirmwareCatalogue(FirmwareCatalogue& catalogue) {
    const QString folder = firmwareFolder();
    QFile file(folder + QStringLiteral("/firmware.xml"));
    // Most installations ship no catalogue: its absence is no error to
    // report at every start.
    if (!file.exists()) {
        return false;
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug("Open Error : %s (%d)", file.errorString().toLocal8Bit().constData(), static_cast<int>(file.error()));
        return false;
    }
    QXmlStreamReader xml(&file);
    if (xml.readNextStartElement() && xml.name() == QLatin1String("devices")) {
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("device")) {
                readDevice(xml, folder, catalogue);
            } else {
                xml.skipCurrentElement();
            }
        }
    }
    return true;
}

bool isNewerFirmware(const FirmwareCatalogue& catalogue, int32_t type, NerivoAPIVersions versions,
                     uint8_t hwFirmwareIndex) {
    const FirmwareInfo entry = catalogue.value(type);
    if (entry.type < 0) {
        return false;
    }
    for (size_t index = 0; index < entry.swversion.size(); ++index) {
        const uint8_t device = versions.swFirmwareVersion[index];
        if (entry.swversion[index] > device) {
            return true;
        }
        if (entry.swversion[index] < device) {
            break;
        }
    }
    // Newer software on the device still takes an update for older hardware.
    if (hwFirmwareIndex >= entry.hwversions.size()) {
        return false;
    }
    return entry.hwversions[hwFirmwareIndex] > static_cast<uint32_t>(versions.hwFirmwareVersion);
}
