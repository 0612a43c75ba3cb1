#pragma once

// The texts of the capture page's byte counts and buffer slider.

#include <QString>

#include <cstdint>

// "1.50 GBytes", "12.00 MBytes", "3.00 KBytes" or "1023 Bytes".
QString byteSizeText(uint64_t bytes);

// The buffer slider's label for a value in MiB.
QString bufferSizeText(int mebibytes);
