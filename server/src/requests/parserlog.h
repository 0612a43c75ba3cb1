#pragma once

// The request parsers log as one source, whichever of their files a line
// comes from, so a line can be traced to "the parser" without knowing how
// the parsers are split into files.

#include "core/configuration.h"

#define PARSER_LOG(level, ...) \
    Configuration::instance().logger()->log((level), "jsonambrelparser", __LINE__, __VA_ARGS__)
