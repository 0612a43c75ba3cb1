#pragma once

// The texts of the capture page's byte counts and buffer slider, and the
// file each device of a multi-device capture writes.

#include <QString>

#include <cstdint>

// "1.50 GBytes", "12.00 MBytes", "3.00 KBytes" or "1023 Bytes".
QString byteSizeText(uint64_t bytes);

// The buffer slider's label for a value in MiB.
QString bufferSizeText(int mebibytes);

// The file of one device in a multi-device capture: a final ".pcapng" (any
// letter case) gives way to "_" + the address's last two bytes as the MAC
// text writes them + ".pcapng"; a name without it gets that appended, so no
// two devices share a file unless those bytes are equal.
QString deviceCaptureFile(const QString& file, const QString& mac);
