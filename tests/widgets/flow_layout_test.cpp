// The flow rule: where items land, when a line wraps, and the height a width needs.
#include "velmor/widgets/flow_layout.h"

#include <QWidget>
#include <QtTest>
#include <vector>

using namespace velmor;

namespace {

// The eleven default chips' widths, in order; every chip is 24 px high.
const std::vector<int> DEFAULT_CHIP_WIDTHS{50, 65, 65, 79, 58, 51, 58, 72, 50, 79, 93};

// A container with a flow layout (margins 5) of fixed-size boxes.
struct Flow {
    // host stays the first member, because the initialiser of layout uses its address and members
    // are set up in the order they are declared. host owns the layout and the boxes as its
    // children, so the raw pointers below are valid only as long as the Flow is.
    QWidget host;
    FlowLayout* layout = new FlowLayout(&host);
    std::vector<QWidget*> boxes;

    // A fixed size makes a box's minimum, maximum and hint agree, so positions depend on the
    // widths alone. The host is not shown; the tests call the layout directly.
    explicit Flow(const std::vector<int>& widths, int height = 24) {
        layout->setContentsMargins(5, 5, 5, 5);
        for (int w : widths) {
            auto* box = new QWidget(&host);
            box->setFixedSize(w, height);
            layout->addWidget(box);
            boxes.push_back(box);
        }
    }
};

}  // namespace

class FlowLayoutTest : public QObject {
    Q_OBJECT

private slots:
    // The gap is 3, so the eighth box starts at 5 + (50 + 65 + 65 + 79 + 58 + 51 + 58) + 7 * 3 =
    // 452. Two lines need 5 + 24 + 3 + 24 + 5 = 61.
    void default_chips_wrap_after_language_at_530() {
        Flow flow(DEFAULT_CHIP_WIDTHS);
        QCOMPARE(flow.layout->heightForWidth(530), 61);
        flow.layout->setGeometry(QRect(0, 0, 530, 61));
        // Language ends exactly at the limit 530 - 1 - 5 and stays on the first line.
        QCOMPARE(flow.boxes[7]->geometry(), QRect(452, 5, 72, 24));
        QCOMPARE(flow.boxes[7]->geometry().x() + flow.boxes[7]->geometry().width(), 524);
        QCOMPARE(flow.boxes[8]->geometry().topLeft(), QPoint(5, 32));
        QCOMPARE(flow.boxes[9]->geometry().topLeft(), QPoint(58, 32));
        QCOMPARE(flow.boxes[10]->geometry().topLeft(), QPoint(140, 32));
    }

    // The limit falls to 529 - 1 - 5 = 523, and 452 + 72 = 524 passes it. The height stays 61, as
    // the second line still has room.
    void one_pixel_narrower_moves_language_down() {
        Flow flow(DEFAULT_CHIP_WIDTHS);
        flow.layout->setGeometry(QRect(0, 0, 529, 61));
        QCOMPARE(flow.boxes[6]->geometry().topLeft(), QPoint(391, 5));
        QCOMPARE(flow.boxes[7]->geometry().topLeft(), QPoint(5, 32));
        QCOMPARE(flow.layout->heightForWidth(529), 61);
    }

    void height_for_width_data() {
        QTest::addColumn<std::vector<int>>("widths");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("Language wraps at 526") << DEFAULT_CHIP_WIDTHS << 526 << 61;
        QTest::newRow("everything on one line") << DEFAULT_CHIP_WIDTHS << 2000 << 34;
        // Even the first 50 px box passes the limit at width 20, yet it adds no empty line above
        // itself: three lines and two gaps give 88.
        QTest::newRow("one per line when narrow")
            << std::vector<int>{50, 50, 50} << 20 << 5 + 3 * 24 + 2 * 3 + 5;
        QTest::newRow("wider than the line stays first") << std::vector<int>{300} << 100 << 34;
        QTest::newRow("empty is the margins") << std::vector<int>{} << 530 << 10;
    }
    void height_for_width() {
        QFETCH(std::vector<int>, widths);
        QFETCH(int, width);
        QFETCH(int, height);
        Flow flow(widths);
        QCOMPARE(flow.layout->heightForWidth(width), height);
    }

    void placement_is_relative_to_the_rectangle() {
        Flow flow({50, 50});
        flow.layout->setGeometry(QRect(10, 20, 100, 200));
        QCOMPARE(flow.boxes[0]->geometry().topLeft(), QPoint(15, 25));
        // 15 + 50 + 3 + 50 - 1 = 117 passes 10 + 100 - 1 - 5 = 104: the second box wraps.
        QCOMPARE(flow.boxes[1]->geometry().topLeft(), QPoint(15, 52));
    }

    // The width comes from the second box and the height from the third, so the hint may match no
    // single box.
    void size_hint_is_largest_minimum_plus_margins() {
        Flow flow({50, 93, 60});
        flow.boxes[2]->setFixedHeight(30);
        QCOMPARE(flow.layout->sizeHint(), QSize(93 + 10, 30 + 10));
        QCOMPARE(flow.layout->minimumSize(), flow.layout->sizeHint());
        QCOMPARE(flow.layout->expandingDirections(), Qt::Orientations());
        QVERIFY(flow.layout->hasHeightForWidth());
    }

    void item_access_outside_range_gives_nothing() {
        Flow flow({50, 60});
        QCOMPARE(flow.layout->count(), 2);
        QVERIFY(flow.layout->itemAt(-1) == nullptr);
        QVERIFY(flow.layout->itemAt(2) == nullptr);
        QVERIFY(flow.layout->takeAt(2) == nullptr);
        // takeAt passes the layout item to the caller, who must delete it. That leaves the widget
        // alone, which still belongs to the host, and the later items move down one index.
        QLayoutItem* first = flow.layout->takeAt(0);
        QVERIFY(first && first->widget() == flow.boxes[0]);
        delete first;
        QCOMPARE(flow.layout->count(), 1);
        QCOMPARE(flow.layout->itemAt(0)->widget(), flow.boxes[1]);
    }
};

QTEST_MAIN(FlowLayoutTest)
#include "flow_layout_test.moc"
