// The logo zone. The picture is decoded at the size it is shown, so a large photograph dropped by
// mistake costs no more memory than a small one where the format allows it.
#include "velmor/report/logo_drop_zone.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QPixmap>
#include <QUrl>

namespace velmor {
namespace {

constexpr int ZONE_W = 140, ZONE_H = 90;
constexpr int LOGO_W = 136, LOGO_H = 86;

// The local path of the first URL a drag carries, or empty.
QString first_local_path(const QMimeData* mime) {
    if (!mime || !mime->hasUrls() || mime->urls().isEmpty()) return {};
    return mime->urls().first().toLocalFile();
}

}  // namespace

LogoDropZone::LogoDropZone(QWidget* parent) : QLabel(parent) {
    setFixedSize(ZONE_W, ZONE_H);
    setAlignment(Qt::AlignCenter);
    setAcceptDrops(true);
    _show_placeholder();
}

bool LogoDropZone::accepts_file_name(const QString& path) {
    const QString lower = path.toLower();
    for (const char* ext : {".png", ".jpg", ".jpeg", ".webp"})
        if (lower.endsWith(QLatin1String(ext))) return true;
    return false;
}

void LogoDropZone::set_logo(const QString& path) {
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        _path = path;
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        if (size.isValid()) reader.setScaledSize(size.scaled(LOGO_W, LOGO_H, Qt::KeepAspectRatio));
        QImage image = reader.read();
        if (!image.isNull() && (image.width() > LOGO_W || image.height() > LOGO_H))
            image = image.scaled(LOGO_W, LOGO_H, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        setText(QString());
        setPixmap(QPixmap::fromImage(image));
        // A picture has no text to read out: the name says which logo it is.
        setAccessibleName(QStringLiteral("Company logo ") + QFileInfo(path).fileName());
        setStyleSheet(
            QStringLiteral("QLabel { border: 1px solid #444; border-radius: 4px; background: #1e1e1e; }"));
    } else {
        _path.clear();
        _show_placeholder();
    }
    emit logo_changed(_path);
}

void LogoDropZone::_show_placeholder() {
    setPixmap(QPixmap());
    setText(QStringLiteral("Drop logo\nhere"));
    setAccessibleName(QString());  // read out as the text it shows
    setStyleSheet(
        QStringLiteral("QLabel { border: 1px dashed #555; border-radius: 4px; color: #666; font-size: 11px; "
                       "background: #1e1e1e; }"));
}

void LogoDropZone::dragEnterEvent(QDragEnterEvent* event) {
    if (accepts_file_name(first_local_path(event->mimeData())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void LogoDropZone::dropEvent(QDropEvent* event) {
    const QString path = first_local_path(event->mimeData());
    if (!accepts_file_name(path)) {
        event->ignore();
        return;
    }
    set_logo(path);
    event->acceptProposedAction();
}

}  // namespace velmor
