/*
 * Builds a QFont and a row builder from the same family and point size. The builder is also given
 * the fallback families and the languages.
 */
#include "Grelmark/View/ViewFont.h"

namespace grelmark {

ViewFont::ViewFont(const QString& family, double pointSize, double scale, const QStringList& fallbacks,
                   const QStringList& languages)
    : family_(family), pointSize_(pointSize), scale_(scale > 0 ? scale : 1), font_(family) {
    font_.setPointSizeF(pointSize);
    font_.setStyleHint(QFont::TypeWriter);
    render::RowBuilderOptions options;
    options.font.families = {family.toStdString()};
    // Empty names and a repeat of the primary family are skipped. The order is kept, so fallbacks
    // are tried as listed after the primary.
    for (const QString& fallback : fallbacks)
        if (!fallback.isEmpty() && fallback != family)
            options.font.families.push_back(fallback.toStdString());
    for (const QString& language : languages)
        options.font.languages.push_back(language.toStdString());
    options.font.pointSize = pointSize;
    options.scale = scale_;
    builder_ = std::make_unique<render::RowBuilder>(options);
}

} // namespace grelmark
