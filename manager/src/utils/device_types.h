#pragma once

// The picture and the model name of each device type.

#include "NerivoAPI.h"

#include <QString>

// A resource path; types outside the known models get the warning picture.
QString deviceTypeIconPath(NerivoAPIDeviceType type);

// The model name as the capture table shows it.
const char* deviceTypeModelName(const NerivoAPIDeviceType& type);
