// The header row (product logo, Pro Tools status line, maker's logo) and the hidden update
// banner of the main window.
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSvgRenderer>

#include "platform/resources.h"
#include "velmor/main_window.h"
#include "velmor/update/clickable_logo_label.h"
#include "velmor/update/logo_render.h"
#include "velmor/update/open_web_address.h"
#include "velmor/update/update_settings.h"
#include "velmor/widgets/button_look.h"

namespace velmor {

namespace {

// Heights in pixels: the maker's logo, and the product logo at 1.5 times that.
constexpr int MAKER_LOGO_H = 40;
constexpr int PRODUCT_LOGO_H = 60;

}  // namespace

QPixmap MainWindow::_make_logo_pixmap(const QString& svg_path, int height, const QString& color) {
    QFile file(svg_path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QString svg = QString::fromUtf8(file.readAll());
    // The quoted six-digit white first, so the short form below never splits it.
    svg.replace(QStringLiteral("\"#ffffff\""), QLatin1Char('"') + color + QLatin1Char('"'));
    svg.replace(QStringLiteral("#fff"), color);
    return render_svg_at_height(svg.toUtf8(), height);
}

QWidget* MainWindow::_build_header() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    const QPixmap product =
        product_logo_pixmap(_resource_path("zanthral_velmor.svg"), PRODUCT_LOGO_H, "#606060");
    if (!product.isNull()) {
        auto* logo = new QLabel(header);
        logo->setPixmap(product);
        logo->setAccessibleName("Velmor");
        row->addWidget(logo, 0, Qt::AlignLeft | Qt::AlignVCenter);
    }
    row->addStretch(1);

    _pt_status_lbl = new QLabel(header);
    _pt_status_lbl->setAlignment(Qt::AlignCenter);
    _pt_status_lbl->setStyleSheet("font-size: 11px; color: #e8a030;");
    // The line reads as what it says; what it is about goes in the description, which a screen
    // reader adds after the name rather than instead of it.
    _pt_status_lbl->setAccessibleDescription("Pro Tools status");
    row->addWidget(_pt_status_lbl);
    _set_velmor_logo_color("#e8a030", "Connecting to Pro Tools...");
    row->addStretch(1);

    const QString maker_path = _resource_path("zanthralLogo.svg");
    const QPixmap normal = _make_logo_pixmap(maker_path, MAKER_LOGO_H, "#484848");
    const QPixmap hover = _make_logo_pixmap(maker_path, MAKER_LOGO_H, "#7f7f7f");
    if (!normal.isNull() && !hover.isNull()) {
        auto* maker = new ClickableLogoLabel(normal, hover, load_update_settings().maker_url, header);
        maker->setAccessibleName("Zanthral web site");
        row->addWidget(maker, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    return header;
}

QWidget* MainWindow::_build_update_banner() {
    _update_banner = new QFrame(this);
    _update_banner->setObjectName("update_banner");
    _update_banner->setStyleSheet(
        "QFrame#update_banner { background: #1a3a1a; border: 1px solid #2a6a2a;"
        " border-radius: 4px; }");
    auto* row = new QHBoxLayout(_update_banner);
    row->setContentsMargins(8, 4, 8, 4);

    _update_lbl = new QLabel(_update_banner);
    _update_lbl->setStyleSheet("color: #88cc88; font-size: 11px; background: transparent;");
    row->addWidget(_update_lbl, 1);

    _update_dl_btn = new QPushButton("Download", _update_banner);
    _update_dl_btn->setAccessibleName("Download");
    _update_dl_btn->setStyleSheet(with_disabled_look(
        "QPushButton { background: #2a6a2a; color: white; border: none; border-radius: 3px;"
        " padding: 3px 10px; font-size: 11px; }"
        "QPushButton:hover { background: #3a8a3a; }"));
    // Only http and https addresses reach the browser; open_web_address ignores the rest.
    connect(_update_dl_btn, &QPushButton::clicked, this, [this] { open_web_address(_update_url); });
    row->addWidget(_update_dl_btn);

    auto* dismiss = new QPushButton(QStringLiteral("✕"), _update_banner);
    dismiss->setAccessibleName("Dismiss update notice");
    dismiss->setFixedSize(22, 22);
    dismiss->setStyleSheet(
        "QPushButton { color: #aaffaa; background: transparent; border: 1px solid #3a8a3a;"
        " border-radius: 3px; font-size: 13px; padding: 0px; }"
        "QPushButton:hover { color: white; background: #2a6a2a; }");
    connect(dismiss, &QPushButton::clicked, _update_banner, &QWidget::hide);
    row->addWidget(dismiss);

    _update_banner->hide();
    return _update_banner;
}

void MainWindow::_set_velmor_logo_color(const QString& hex_color, const QString& tooltip) {
    if (!tooltip.isEmpty()) _log(tooltip, hex_color == "#4caf50" ? "info" : "warning");
    if (!_pt_status_lbl) return;
    _pt_status_lbl->setText(tooltip);
    _pt_status_lbl->setStyleSheet(QStringLiteral("font-size: 11px; color: %1;").arg(hex_color));
}

}  // namespace velmor
