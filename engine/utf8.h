#pragma once

#include "engine/export.h"

#include <cstddef>
#include <string>

namespace varnoli {

// Cuts a UTF-8 text to at most maxBytes without splitting a character; an incomplete
// character at the end goes too.
VARNOLI_CORE_EXPORT std::string cutUtf8(const std::string& text, std::size_t maxBytes);

} // namespace varnoli
