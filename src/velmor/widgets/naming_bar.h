// NamingBar: a drop target holding an ordered row of chips that wraps onto more lines. The
// active bar's order is the order of the segments in every name; the inactive bar parks the
// elements left out. Chips move within and between bars by drag and drop; a white line shows
// where a dragged chip will land.
#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <optional>
#include <string>
#include <vector>

class QMimeData;

namespace velmor {

class FlowLayout;
class NamingChip;

class NamingBar : public QFrame {
    Q_OBJECT

public:
    static constexpr int MARGIN = 5;           // pixels inside the bar's edge, each side
    static constexpr int DEFAULT_WIDTH = 530;  // pixels, before the bar has a width of its own

    // Where a drop lands: the index in chip_ids and the insertion line (x, top, bottom).
    struct InsertPoint {
        int index = 0;
        int x = 0;
        int top = 0;
        int bottom = 0;

        bool operator==(const InsertPoint&) const = default;
    };

    explicit NamingBar(QString bar_type, QWidget* parent = nullptr);

    // The first living bar, in creation order, holding `element_id`.
    static NamingBar* find_bar_with_chip(const std::string& element_id);

    const QString& bar_type() const { return _bar_type; }
    const std::vector<std::string>& chip_ids() const { return _chip_ids; }
    QList<NamingChip*> chips() const;
    FlowLayout* flow_layout() const { return _layout; }

    void add_chip(const std::string& element_id, int index = -1);
    void remove_chip(const std::string& element_id);
    // Replaces the whole row at once (a preset's load): one rebuild and one `changed` instead of
    // one per chip. An id given twice keeps its first place.
    void set_chip_ids(const std::vector<std::string>& element_ids);
    void set_highlighted_chip(const std::optional<std::string>& element_id);
    InsertPoint get_insert_index(const QPoint& drop_pos) const;
    // Replaces every chip with a new one, as after a change of the ids; a chip whose label
    // changed (a renamed custom field) then shows the new label at its new width.
    void _rebuild_chips();

    // The drag's insertion line while a chip is dragged over the bar.
    const std::optional<InsertPoint>& drop_indicator() const { return _drop; }

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // Accepts only text naming a registered element, so text dragged in from another
    // application never becomes a chip.
    static bool is_element_drag(const QMimeData* data);

signals:
    void changed();
    void chip_clicked(const QString& element_id);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void _clear_drop();

    // Every bar ever created, in creation order. Held weakly: a bar that is gone is skipped.
    static QList<QPointer<NamingBar>>& _all_bars();

    QString _bar_type;
    std::vector<std::string> _chip_ids;
    FlowLayout* _layout;
    std::optional<InsertPoint> _drop;
};

}  // namespace velmor
