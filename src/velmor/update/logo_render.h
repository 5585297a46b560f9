// The one-colour product logo: SVG text edited so the artwork takes a given grey, rendered into
// a transparent pixmap of a given height.
#pragma once

#include <QPixmap>
#include <QString>

namespace velmor {

// The SVG text with every "fill: #fff" turned into "fill: none" and the first "<svg " given the
// fill colour `fill`, so the artwork takes that colour wherever it sets none of its own.
QString recolour_product_logo(QString svg, const QString& fill);

// Renders `svg` at `height` px; the width is height × the default width / the default height,
// truncated. A null pixmap when the text is not a renderable SVG.
QPixmap render_svg_at_height(const QByteArray& svg, int height);

// The product logo read from `path`, recoloured and rendered; null when the file is missing,
// unreadable or not renderable.
QPixmap product_logo_pixmap(const QString& path, int height, const QString& fill);

}  // namespace velmor
