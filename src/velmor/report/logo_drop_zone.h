// LogoDropZone: the square in the report settings where the company logo is dropped (or shown
// after browsing): a PNG, JPEG or WebP file, shown scaled to fit, or a dashed "Drop logo here"
// placeholder when there is none.
#pragma once

#include <QLabel>
#include <QString>

namespace velmor {

class LogoDropZone : public QLabel {
    Q_OBJECT

public:
    explicit LogoDropZone(QWidget* parent = nullptr);

    // An existing file: shown scaled to fit 136 x 86 px, aspect kept. Anything else: no logo, the
    // placeholder. Emits logo_changed with the current path either way.
    void set_logo(const QString& path);
    const QString& path() const { return _path; }

    // True for a file name the zone takes: .png, .jpg, .jpeg or .webp in any letter case.
    static bool accepts_file_name(const QString& path);

signals:
    void logo_changed(const QString& path);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void _show_placeholder();

    QString _path;
};

}  // namespace velmor
