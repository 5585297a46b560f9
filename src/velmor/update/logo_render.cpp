// Recolouring and rendering the product logo.
#include "velmor/update/logo_render.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace velmor {

// Turns the logo's SVG text into a pixmap in three steps: read the file, edit its fill colours as
// text, then draw it at the wanted height. A failure to open or render gives a null pixmap.
QString recolour_product_logo(QString svg, const QString& fill) {
    svg.replace(QStringLiteral("fill: #fff"), QStringLiteral("fill: none"));
    const qsizetype at = svg.indexOf(QStringLiteral("<svg "));
    // The 5 characters replaced are "<svg " with its space, so the existing attributes follow
    // unchanged.
    if (at >= 0) svg.replace(at, 5, QStringLiteral("<svg fill=\"%1\" ").arg(fill));
    return svg;
}

QPixmap render_svg_at_height(const QByteArray& svg, int height) {
    QSvgRenderer renderer(svg);
    const QSize size = renderer.defaultSize();
    if (!renderer.isValid() || size.isEmpty() || height <= 0) return {};
    // Multiplied before dividing, in 64 bits, to keep precision and avoid int overflow: 300 × 100
    // at height 40 gives 40 × 300 / 100 = 120.
    const int width = static_cast<int>(static_cast<long long>(height) * size.width() / size.height());
    if (width <= 0) return {};
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

QPixmap product_logo_pixmap(const QString& path, int height, const QString& fill) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return render_svg_at_height(recolour_product_logo(QString::fromUtf8(file.readAll()), fill).toUtf8(),
                                height);
}

}  // namespace velmor
