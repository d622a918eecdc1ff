#include "Grelmark/View/ViewFont.h"

#include <QFontMetrics>

#include <cmath>

namespace grelmark {

ViewFont::ViewFont(const QString& family, double pointSize) : family_(family), pointSize_(pointSize) {
    for (int v = 0; v < 4; v++) {
        QFont f(family);
        f.setPointSizeF(pointSize);
        f.setStyleHint(QFont::TypeWriter,
                       QFont::StyleStrategy(QFont::NoSubpixelAntialias | QFont::PreferQuality));
        f.setFixedPitch(true);
        f.setKerning(false);
        f.setBold((v & bold) != 0);
        f.setItalic((v & italic) != 0);
        fonts_[size_t(v)] = f;
        raw_[size_t(v)] = QRawFont::fromFont(f);
        low_[size_t(v)].fill(unknown);
    }
    QFontMetrics metrics(fonts_[0]);
    cellWidth_ = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
    cellHeight_ = std::max(1, metrics.height());
    baseline_ = metrics.ascent();
    lineThickness_ = std::max(1, metrics.lineWidth());
    underlinePosition_ =
        std::clamp(metrics.underlinePos(), 1, std::max(1, cellHeight_ - baseline_ - lineThickness_));
    strikePosition_ = std::max(1, metrics.strikeOutPos());
}

quint32 ViewFont::glyph(int variant, char32_t c) const {
    const size_t v = size_t(variant & 3);
    if (c < 256) {
        quint32& slot = low_[v][c];
        if (slot != unknown) return slot;
    } else if (auto it = high_[v].find(c); it != high_[v].end()) {
        return it->second;
    }
    quint32 index = 0;
    const char32_t scalar[1] = {c};
    const QString text = QString::fromUcs4(scalar, 1);
    int count = 1;
    if (!raw_[v].glyphIndexesForChars(text.constData(), int(text.size()), &index, &count) || count != 1)
        index = 0;
    if (c < 256) {
        low_[v][c] = index;
    } else {
        // A screen shows a few thousand distinct characters at most; a flood
        // of distinct ones only costs lookups again.
        if (high_[v].size() > 8192) high_[v].clear();
        high_[v].emplace(c, index);
    }
    return index;
}

} // namespace grelmark
