/*
 * Hands text to escapedControls with its second argument set.
 */
#include "core/printable_text.h"

#include "logger.h"

std::string printableText(const std::string& text) { return escapedControls(text, true); }
