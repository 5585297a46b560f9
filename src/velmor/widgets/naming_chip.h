// NamingChip: one naming element as a small coloured chip. A click asks for the element to be
// highlighted; pressing and moving at least 5 px drags the chip to another place in a bar.
#pragma once

#include <QFrame>
#include <QPoint>
#include <QString>
#include <optional>
#include <string>

class QDrag;

namespace velmor {

class NamingChip : public QFrame {
    Q_OBJECT

public:
    static constexpr int CHIP_HEIGHT = 24;   // pixels
    static constexpr int DRAG_DISTANCE = 5;  // Manhattan pixels before a press becomes a drag

    explicit NamingChip(std::string element_id, QWidget* parent = nullptr);

    // max(characters x 7 + 16, 50) pixels: none is tiny. A chip is never narrower than its label
    // text needs, so a label of wide letters may make it wider than this.
    static int width_for_label(const QString& label);

    const std::string& element_id() const { return _element_id; }
    void set_highlighted(bool on);
    bool is_highlighted() const { return _highlighted; }
    bool is_dragging() const { return _dragging; }

    // Takes the chip out of service after its bar rebuilt. A chip whose own drag is still running
    // (the drop that rebuilt the bar happens inside that drag) is deleted once the drag returns.
    void retire();

signals:
    void clicked(const QString& element_id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    // Runs the drag until it ends; tests replace it because the offscreen platform cannot drag.
    virtual Qt::DropAction run_drag(QDrag* drag);

private:
    std::string _element_id;
    std::optional<QPoint> _drag_start;
    bool _dragging = false;
    bool _highlighted = false;
    bool _retired = false;
    QString _normal_style;
    QString _highlighted_style;
};

}  // namespace velmor
