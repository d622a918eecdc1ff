#pragma once
// The fonts a terminal view draws with: the engine's row builder (faces,
// shaping, glyph atlases) at the view's device pixel ratio, and the cell it
// defines.  Cells are whole device pixels, so the grid never drifts.

#include "Grelmark/Render/RowBuilder.h"

#include <QFont>
#include <QString>
#include <QStringList>

#include <memory>

namespace grelmark {

class ViewFont {
public:
    // `fallbacks` are tried in order for characters the primary family
    // lacks; `languages` (most preferred first) choose the CJK face.
    ViewFont(const QString& family, double pointSize, double scale, const QStringList& fallbacks = {},
             const QStringList& languages = {});

    render::RowBuilder& builder() { return *builder_; }
    const render::CellMetrics& metrics() const { return builder_->metrics(); }
    const QString& family() const { return family_; }
    double pointSize() const { return pointSize_; }
    double scale() const { return scale_; }

    // The cell in the widget's (device-independent) pixels.
    double cellWidth() const { return metrics().cellWidth / scale_; }
    double cellHeight() const { return metrics().cellHeight / scale_; }
    // The font for text drawn by Qt (the input method's composition).
    const QFont& font() const { return font_; }

private:
    QString family_;
    double pointSize_;
    double scale_;
    QFont font_;
    std::unique_ptr<render::RowBuilder> builder_;
};

} // namespace grelmark
