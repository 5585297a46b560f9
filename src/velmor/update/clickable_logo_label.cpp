// Hover swap and click-to-open of the maker's logo.
#include "velmor/update/clickable_logo_label.h"

#include <QMouseEvent>

#include "velmor/update/open_web_address.h"

namespace velmor {

// Keeps both pictures and the address from construction, so hovering only swaps the shown pixmap
// and a left press announces the address, then tries to open it. Each handler ends by passing its
// event on to QLabel.
ClickableLogoLabel::ClickableLogoLabel(const QPixmap& normal_pixmap, const QPixmap& hover_pixmap,
                                       const QString& url, QWidget* parent)
    : QLabel(parent), normal_(normal_pixmap), hover_(hover_pixmap), url_(url) {
    setPixmap(normal_);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Zanthral website"));
}

void ClickableLogoLabel::enterEvent(QEnterEvent* event) {
    setPixmap(hover_);
    QLabel::enterEvent(event);
}

void ClickableLogoLabel::leaveEvent(QEvent* event) {
    setPixmap(normal_);
    QLabel::leaveEvent(event);
}

void ClickableLogoLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Emitted first, so directly connected slots run before the browser is tried.
        emit link_activated(url_);
        open_web_address(url_);
    }
    QLabel::mousePressEvent(event);
}

}  // namespace velmor
