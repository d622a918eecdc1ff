#include "Grelmark/View/ViewFont.h"

namespace grelmark {

ViewFont::ViewFont(const QString& family, double pointSize, double scale)
    : family_(family), pointSize_(pointSize), scale_(scale > 0 ? scale : 1), font_(family) {
    font_.setPointSizeF(pointSize);
    font_.setStyleHint(QFont::TypeWriter);
    render::RowBuilderOptions options;
    options.font.families = {family.toStdString()};
    options.font.pointSize = pointSize;
    options.scale = scale_;
    builder_ = std::make_unique<render::RowBuilder>(options);
}

} // namespace grelmark
