/*
 * Decodes stored bytes to text and prepares text for storing. Decoding first runs a strict UTF-8
 * check and falls back to a code page 850 table, so any byte sequence gives some text. Nothing
 * here keeps state between calls.
 */
#include "store/text_codec.h"

#include "engine/utf8.h"

#include <QStringDecoder>
#include <array>
#include <cstdint>

namespace varnoli {

namespace {

// Bytes 0x80 to 0xFF of code page 850.
constexpr std::array<char16_t, 128> kCp850High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557,
    0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB,
    0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9,
    0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

} // namespace

bool isValidUtf8(const char* data, std::size_t size) {
    std::size_t i = 0;
    while (i < size) {
        const auto b = static_cast<std::uint8_t>(data[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        char32_t c = 0;
        // The smallest code point that needs this length; anything below it is an overlong form.
        // C0 80 decodes to 0, which is under 0x80, and is refused.
        char32_t min = 0;
        if ((b & 0xE0) == 0xC0) {
            extra = 1;
            c = b & 0x1F;
            min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            c = b & 0x0F;
            min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            c = b & 0x07;
            min = 0x10000;
        } else {
            return false;
        }
        // The lead byte counts in size - i, so extra + 1 bytes must be left. E2 82 at the end
        // leaves 2 with extra 2 and is refused before the loop could read past the data.
        if (size - i <= extra) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cont = static_cast<std::uint8_t>(data[i + k]);
            if ((cont & 0xC0) != 0x80) {
                return false;
            }
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 over 0x82 to 0x20AC.
            c = (c << 6) | (cont & 0x3F);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

QString fromCodePage850(const char* data, std::size_t size) {
    QString text;
    text.reserve(static_cast<qsizetype>(size));
    for (std::size_t i = 0; i < size; ++i) {
        const auto b = static_cast<std::uint8_t>(data[i]);
        // The table starts at 0x80, so byte 0x81 reads entry 1, U+00FC.
        text.append(b < 0x80 ? QChar(b) : QChar(kCp850High[b - 0x80]));
    }
    return text;
}

QString decodeStoredText(const char* data, std::size_t size) {
    // The check must come first: code page 850 has a character for every byte and would accept
    // UTF-8 as well. A lone 0x81 is no valid UTF-8 and so becomes U+00FC.
    if (isValidUtf8(data, size)) {
        return QString::fromUtf8(data, static_cast<qsizetype>(size));
    }
    return fromCodePage850(data, size);
}

QByteArray blankControls(std::string_view utf8) {
    // Decoded before the search, because a continuation byte such as 0x85 inside a longer
    // character would otherwise look like a C1 control.
    QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    // Every control character lies in the BMP, so surrogate halves pass through untouched.
    for (QChar& ch : text) {
        if (isControl(ch.unicode())) {
            ch = QLatin1Char(' ');
        }
    }
    return text.toUtf8();
}

QByteArray utf8Cut(const QString& text, std::size_t maxBytes) {
    return QByteArray::fromStdString(cutUtf8(text.toUtf8().toStdString(), maxBytes));
}

} // namespace varnoli
