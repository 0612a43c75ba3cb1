#pragma once

// Nothing may leave an export as an exception: the callers are C programs.

#include "NerivoAPI.h"

namespace nerivo::detail {

// Runs the body of an export; an exception (out of memory) becomes -1.
// Bodies declare their return type (-> NerivoAPIRet), since the result codes
// are enumerators and transport values are plain integers.
template <typename Body>
NerivoAPIRet guardExport(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return NerivoAPIRet_Failure;
    }
}

}  // namespace nerivo::detail
