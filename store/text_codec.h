#pragma once

#include "engine/export.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <string_view>

namespace varnoli {

// The text as UTF-8 with every control character (C0, DEL, C1, line and paragraph
// separators) turned into a blank, so that it cannot break a line of a text file.
// Invalid UTF-8 sequences come out as U+FFFD.
QByteArray blankControls(std::string_view utf8);

// The UTF-8 form of text, cut to at most maxBytes without splitting a character.
VARNOLI_CORE_EXPORT QByteArray cutUtf8(const QString& text, std::size_t maxBytes);

// Bytes of a stored text: UTF-8 when they are valid UTF-8, otherwise code page 850, the
// encoding older files were written in.
QString decodeStoredText(const char* data, std::size_t size);

// Code page 850 to Unicode, byte for byte.
QString fromCodePage850(const char* data, std::size_t size);

bool isValidUtf8(const char* data, std::size_t size);

} // namespace varnoli
