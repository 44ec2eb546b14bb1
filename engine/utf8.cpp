/*
 * Shortens UTF-8 text at a character boundary by looking at lead and continuation bytes; it does
 * not validate the text otherwise.
 */
#include "engine/utf8.h"

namespace varnoli {

std::string cutUtf8(const std::string& text, std::size_t maxBytes) {
    std::size_t n = text.size() < maxBytes ? text.size() : maxBytes;
    if (n < text.size()) {
        // text[n] is the first byte dropped; while it is a continuation byte, the cut would split
        // a character.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0U) == 0x80U) {
            --n;
        }
    }
    // A lead byte at the very end whose character is incomplete goes too.
    std::size_t start = n;
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0U) == 0x80U) {
        --start;
    }
    if (start > 0) {
        const auto lead = static_cast<unsigned char>(text[start - 1]);
        std::size_t need = 1;
        if ((lead & 0xE0U) == 0xC0U) {
            need = 2;
        } else if ((lead & 0xF0U) == 0xE0U) {
            need = 3;
        } else if ((lead & 0xF8U) == 0xF0U) {
            need = 4;
        }
        // A text ending in a lone 0xC3 needs two bytes but has one, so that byte goes, even when
        // the text was within maxBytes.
        if (n - (start - 1) < need) {
            n = start - 1;
        }
    }
    return text.substr(0, n);
}

} // namespace varnoli
