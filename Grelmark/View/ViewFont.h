#pragma once
// The fonts a terminal view draws with and the cell they define.  Cells are
// whole device-independent pixels so that the grid never drifts; glyphs of
// the primary font are looked up once per character and drawn at their
// cell's origin, characters the primary font lacks are drawn through Qt's
// font fallback.

#include <QFont>
#include <QRawFont>
#include <QString>

#include <array>
#include <cstdint>
#include <unordered_map>

namespace grelmark {

class ViewFont {
public:
    enum Variant : uint8_t { regular = 0, bold = 1, italic = 2, boldItalic = 3 };

    ViewFont(const QString& family, double pointSize);

    const QFont& font(int variant) const { return fonts_[size_t(variant & 3)]; }
    const QRawFont& rawFont(int variant) const { return raw_[size_t(variant & 3)]; }
    const QString& family() const { return family_; }
    double pointSize() const { return pointSize_; }

    int cellWidth() const { return cellWidth_; }
    int cellHeight() const { return cellHeight_; }
    // From the top of a cell to the baseline.
    int baseline() const { return baseline_; }
    // Below the baseline, in pixels.
    int underlinePosition() const { return underlinePosition_; }
    int lineThickness() const { return lineThickness_; }
    int strikePosition() const { return strikePosition_; }

    // The primary font's glyph for `c` in `variant`, 0 when it has none.
    quint32 glyph(int variant, char32_t c) const;

private:
    QString family_;
    double pointSize_;
    std::array<QFont, 4> fonts_;
    std::array<QRawFont, 4> raw_;
    int cellWidth_ = 8;
    int cellHeight_ = 16;
    int baseline_ = 12;
    int underlinePosition_ = 2;
    int lineThickness_ = 1;
    int strikePosition_ = 5;

    // ASCII and Latin-1 in a table, the rest in a map bounded by the
    // characters a screen shows.
    static constexpr quint32 unknown = 0xffffffffu;
    mutable std::array<std::array<quint32, 256>, 4> low_;
    mutable std::array<std::unordered_map<char32_t, quint32>, 4> high_;
};

} // namespace grelmark
