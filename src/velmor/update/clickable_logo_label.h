// A picture label for the maker's logo: a second picture under the mouse, a pointing hand, and
// the maker's web address opened in the browser on a left click.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <QString>

namespace velmor {

class ClickableLogoLabel : public QLabel {
    Q_OBJECT
public:
    ClickableLogoLabel(const QPixmap& normal_pixmap, const QPixmap& hover_pixmap, const QString& url,
                       QWidget* parent = nullptr);

    const QString& url() const { return url_; }

signals:
    // Emitted on every left press, whether or not the browser accepted the address.
    void link_activated(const QString& url);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPixmap normal_;
    QPixmap hover_;
    QString url_;
};

}  // namespace velmor
