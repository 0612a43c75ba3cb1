#pragma once

// The words a user reads for a device library result.

#include "NerivoAPI.h"

const char* nerivoResultText(NerivoAPIRet result);
