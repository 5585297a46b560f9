// FlowLayout: lays its items out left to right and wraps to a new line when the next item would
// pass the right margin, like words in a paragraph. Its height depends on its width.
#pragma once

#include <QLayout>
#include <QList>

namespace velmor {

class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int h_spacing = 3, int v_spacing = 3);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

    int horizontal_spacing() const { return _h_spacing; }
    int vertical_spacing() const { return _v_spacing; }

private:
    // Places the items in `rect` (or only measures when `dry_run`) and returns the height used.
    int _do_layout(const QRect& rect, bool dry_run) const;

    QList<QLayoutItem*> _items;
    int _h_spacing;
    int _v_spacing;
};

}  // namespace velmor
