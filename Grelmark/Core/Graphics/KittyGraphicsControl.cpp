/*
 * Turns the control text of an image-protocol command into a KittyGraphicsControl, starting from
 * its defaults. Each comma-separated piece is read as a one-letter key, '=' and a value.
 * Letter-valued keys keep the value's first byte. Number keys go through parseInteger with int
 * bounds, and id keys with 32-bit unsigned bounds.
 */
#include "Grelmark/Core/Graphics/KittyGraphicsControl.h"

#include <algorithm>
#include <climits>

namespace grelmark {

namespace {

bool isAscii(ByteSpan text) {
    for (uint8_t b : text)
        if (b >= 0x80) return false;
    return true;
}

// Decimal with an optional sign, saturating; nothing for anything else.
std::optional<int64_t> parseInteger(ByteSpan text, int64_t low, int64_t high) {
    // A lone sign or any non-digit gives nothing: '+' and '12a' are refused, while '-7' gives -7.
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    int64_t value = 0;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        // Once one more digit could overflow, later digits are still checked but are no longer
        // added.
        if (value > (INT64_MAX - 9) / 10) {
            overflow = true;
        } else {
            value = value * 10 + (text[i] - '0');
        }
    }
    if (negative) value = -value;
    if (overflow || value < low || value > high) {
        // Ids refuse what does not fit; plain numbers saturate.
        if (low == 0 && high == UINT32_MAX) return std::nullopt;
        // Plain numbers clamp: with int bounds, '3000000000' gives INT_MAX, and a digit string too
        // long for int64 gives INT_MAX, or INT_MIN when negative.
        return overflow ? (negative ? low : high) : std::clamp(value, low, high);
    }
    return value;
}

void setInt(int& field, ByteSpan value) {
    if (auto v = parseInteger(value, INT_MIN, INT_MAX)) field = int(*v);
}

void setId(std::optional<uint32_t>& field, ByteSpan value) {
    if (auto v = parseInteger(value, 0, UINT32_MAX)) field = uint32_t(*v);
}

} // namespace

KittyGraphicsControl parseKittyGraphicsControl(ByteSpan text) {
    KittyGraphicsControl c;
    size_t start = 0;
    // Using <= lets the piece after a final comma be examined; an empty text gives one empty
    // piece, which is skipped.
    while (start <= text.size()) {
        size_t end = start;
        while (end < text.size() && text[end] != ',')
            ++end;
        const ByteSpan pair = text.subspan(start, end - start);
        start = end + 1;
        if (pair.size() < 2 || pair[1] != '=' || !isAscii(pair)) continue;
        const ByteSpan value = pair.subspan(2);
        // An empty value leaves a letter-valued key at its previous value.
        const char first = value.empty() ? 0 : char(value[0]);
        switch (pair[0]) {
        case 'a':
            if (first) c.action = first;
            break;
        case 'q': setInt(c.suppressResponses, value); break;
        case 'f': setInt(c.format, value); break;
        case 't':
            if (first) c.transmission = first;
            break;
        case 's': setInt(c.width, value); break;
        case 'v': setInt(c.height, value); break;
        case 'x': setInt(c.cropX, value); break;
        case 'y': setInt(c.cropY, value); break;
        case 'w': setInt(c.cropWidth, value); break;
        case 'h': setInt(c.cropHeight, value); break;
        case 'S': setInt(c.dataSize, value); break;
        case 'O': setInt(c.dataOffset, value); break;
        case 'i': setId(c.imageId, value); break;
        case 'I': setId(c.imageNumber, value); break;
        case 'p': setId(c.placementId, value); break;
        case 'P': setId(c.parentImageId, value); break;
        case 'Q': setId(c.parentPlacementId, value); break;
        case 'H': setInt(c.offsetH, value); break;
        case 'V': setInt(c.offsetV, value); break;
        case 'X': setInt(c.pixelOffsetX, value); break;
        case 'Y': setInt(c.pixelOffsetY, value); break;
        case 'U': setInt(c.unicodePlaceholder, value); break;
        case 'z': setInt(c.zIndex, value); break;
        case 'm': setInt(c.more, value); break;
        case 'o':
            if (first) c.compression = first;
            break;
        case 'c': setInt(c.columns, value); break;
        case 'r': setInt(c.rows, value); break;
        case 'C': setInt(c.cursorPolicy, value); break;
        case 'd':
            if (first) c.deleteMode = first;
            break;
        default: break;
        }
    }
    // Chunking applies only to data sent inline, so m is cleared for every other medium.
    if (c.transmission != 'd') c.more = 0;
    return c;
}

} // namespace grelmark
