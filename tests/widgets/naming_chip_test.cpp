// A chip's size from its label, its looks, and when a press is a click and when a drag.
#include "velmor/widgets/naming_chip.h"

#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include "velmor/naming/element_defs.h"
#include "velmor/widgets/element_colors.h"

using namespace velmor;

namespace {

// A chip whose drag is recorded instead of run: the offscreen platform cannot drag.
class RecordingChip : public NamingChip {
public:
    using NamingChip::NamingChip;

    // Filled in by run_drag and read once the mouse events are over. They are copies, so the tests
    // do not depend on how long the drag object lives.
    int drags = 0;
    QString drag_text;
    QPoint hot_spot;
    QSize image_size;

protected:
    Qt::DropAction run_drag(QDrag* drag) override {
        ++drags;
        drag_text = drag->mimeData()->text();
        hot_spot = drag->hotSpot();
        image_size = drag->pixmap().size();
        // Reported as a drag that ended without a drop.
        return Qt::IgnoreAction;
    }
};

// A chip whose drag ends in a drop that rebuilds its bar: the bar retires the chip while the
// chip's own drag is still on the stack.
class RetiredDuringDragChip : public NamingChip {
public:
    using NamingChip::NamingChip;

    // Starts false, so the test also fails when the drag never runs.
    bool alive_after_retire = false;

protected:
    // Stands in for the blocking drag call: the chip's mouse handler is still running below this
    // on the stack and will go on using the chip after the return.
    Qt::DropAction run_drag(QDrag*) override {
        const QPointer<NamingChip> self(this);
        retire();
        // Carries out pending deferred deletions at once. A chip that had already asked for its
        // own deletion would be gone before the next line, and the guarded pointer would be null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        alive_after_retire = !self.isNull();
        return Qt::MoveAction;
    }
};

// button is the one that caused the event, buttons those held down after it. A move is caused by
// none, and a release no longer lists the released button. sendEvent returns only after the widget
// has handled the event, so results can be checked straight away.
void send_mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

// Press at `from`, move to `to` with the left button held, release there.
void press_move_release(QWidget* w, QPoint from, QPoint to) {
    send_mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // One move covers the whole distance. A drag runs inside this call, so the release reaches the
    // chip after the drag has ended.
    send_mouse(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send_mouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

}  // namespace

class NamingChipTest : public QObject {
    Q_OBJECT

private slots:
    // The width is 7 px a character plus 16, but at least 50. Date gives 4 * 7 + 16 = 44 and is
    // raised to 50, Track gives 51 and Sample Rate 11 * 7 + 16 = 93. Minimum and maximum are both
    // checked because the size must be fixed for the flow layout.
    void width_from_label_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("width");
        QTest::newRow("Date, 4 characters") << "date" << 50;
        QTest::newRow("FPS") << "fps" << 50;
        QTest::newRow("Track, 5 characters") << "track" << 51;
        QTest::newRow("Clip Type") << "clip_type" << 79;
        QTest::newRow("Sample Rate") << "sample_rate" << 93;
    }
    void width_from_label() {
        QFETCH(QString, id);
        QFETCH(int, width);
        NamingChip chip(id.toStdString());
        QCOMPARE(chip.width(), width);
        QCOMPARE(chip.minimumWidth(), width);
        QCOMPARE(chip.maximumWidth(), width);
        QCOMPARE(chip.height(), 24);
    }

    void width_counts_characters_not_utf16_units() {
        // The emoji is one character but two UTF-16 units. With "Cut" that makes 4 characters, 44
        // raised to 50; counting units would give 5 * 7 + 16 = 51. The literal is split because
        // the C would otherwise be read as part of the hex escape.
        QCOMPARE(NamingChip::width_for_label(QString::fromUtf8("\xF0\x9F\x8E\xAC"
                                                               "Cut")),
                 50);
        QCOMPARE(NamingChip::width_for_label(QString::fromUtf8("Épisode \xF0\x9F\x8E\xAC")), 9 * 7 + 16);
    }

    // Every built-in element's label shows whole in its chip, wide capitals ("OV/DUB") included.
    void every_label_fits_its_chip() {
        for (const auto& [id, def] : ELEMENT_DEFS().entries()) {
            NamingChip chip(id);
            auto* text = chip.findChild<QLabel*>();
            QVERIFY(text);
            // The label gets its real width only when the chip is laid out, so the chip is shown
            // before measuring.
            chip.show();
            QVERIFY2(text->width() >= text->sizeHint().width(), id.c_str());
            // At least, not equal: a chip may be wider than the character rule when its label
            // needs more room.
            QVERIFY(chip.width() >= NamingChip::width_for_label(text->text()));
        }
    }

    void label_and_tooltip() {
        NamingChip track("track");
        QCOMPARE(track.findChild<QLabel*>()->text(), QStringLiteral("Track"));
        QCOMPARE(track.accessibleName(), QStringLiteral("Track"));
        QCOMPARE(track.toolTip(),
                 QString::fromUtf8("Track — pulled directly from the Pro Tools track name.\n"
                                   "Used to define the channel layout (e.g. '5.1 Surround', 'Stereo').\n"
                                   "To change this value, rename the track in Pro Tools."));
        QCOMPARE(NamingChip("date").toolTip(), QString());
        // The label covers part of the chip; presses on it have to pass through, or the chip would
        // see neither clicks nor drags there.
        QVERIFY(track.findChild<QLabel*>()->testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    void unknown_element_is_drawn_in_fallback_grey() {
        NamingChip chip("custom_77");
        // The id has no built-in definition, so it gets the common grey; date shows that a known
        // element has a colour of its own.
        QVERIFY(chip.styleSheet().contains("#444444"));
        QVERIFY(NamingChip("date").styleSheet().contains("#593535"));
    }

    void highlight_adds_white_border() {
        NamingChip chip("project");
        QVERIFY(!chip.styleSheet().contains("border: 2px solid #ffffff"));
        chip.set_highlighted(true);
        QVERIFY(chip.styleSheet().contains("border: 2px solid #ffffff"));
        // The style sheet is written anew for the highlight, so the element's colour has to be in
        // it again beside the border.
        QVERIFY(chip.styleSheet().contains("#594b35"));
        chip.set_highlighted(false);
        QVERIFY(!chip.is_highlighted());
        QVERIFY(!chip.styleSheet().contains("2px solid"));
    }

    // Moves below 5 px (Manhattan) stay clicks; from 5 px on the press becomes a drag.
    void click_or_drag_data() {
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<int>("drags");
        QTest::newRow("no move") << QPoint(10, 10) << 1 << 0;
        QTest::newRow("4 px diagonal") << QPoint(12, 12) << 1 << 0;
        QTest::newRow("4 px across") << QPoint(14, 10) << 1 << 0;
        // 3 across and 2 up make 5, although the straight distance is only about 3.6. The sum of
        // both directions is what counts.
        QTest::newRow("5 px diagonal") << QPoint(13, 8) << 0 << 1;
        QTest::newRow("5 px down") << QPoint(10, 15) << 0 << 1;
        QTest::newRow("far") << QPoint(40, 20) << 0 << 1;
    }
    void click_or_drag() {
        QFETCH(QPoint, to);
        QFETCH(int, clicks);
        QFETCH(int, drags);
        RecordingChip chip("language");
        QSignalSpy clicked(&chip, &NamingChip::clicked);
        press_move_release(&chip, QPoint(10, 10), to);
        QCOMPARE(clicked.size(), clicks);
        QCOMPARE(chip.drags, drags);
        if (clicks) QCOMPARE(clicked.front().front().toString(), QStringLiteral("language"));
        if (drags) {
            QCOMPARE(chip.drag_text, QStringLiteral("language"));
            // The chip is held where it was pressed and not where the pointer was when the drag
            // began.
            QCOMPARE(chip.hot_spot, QPoint(10, 10));
            QCOMPARE(chip.image_size, chip.size());
        }
    }

    void moves_without_left_button_or_press_start_nothing() {
        RecordingChip chip("fps");
        QSignalSpy clicked(&chip, &NamingChip::clicked);
        // The left button is reported as held, but the chip saw no press, so there is no start
        // point to measure from.
        send_mouse(&chip, QEvent::MouseMove, QPoint(40, 20), Qt::NoButton, Qt::LeftButton);
        // A whole right-button press, long move and release must also leave the chip untouched.
        send_mouse(&chip, QEvent::MouseButtonPress, QPoint(5, 5), Qt::RightButton, Qt::RightButton);
        send_mouse(&chip, QEvent::MouseMove, QPoint(40, 20), Qt::NoButton, Qt::RightButton);
        send_mouse(&chip, QEvent::MouseButtonRelease, QPoint(40, 20), Qt::RightButton, Qt::NoButton);
        QCOMPARE(chip.drags, 0);
        QCOMPARE(clicked.size(), 0);
    }

    void chip_retired_during_its_drag_is_deleted_after_it() {
        // Made with new and not deleted here, because a retired chip deletes itself; one on the
        // stack would be destroyed twice.
        auto* chip = new RetiredDuringDragChip("date");
        const QPointer<NamingChip> watch(chip);
        // 25 px is far enough for a drag. run_drag retires the chip in the middle of it, and the
        // release still arrives at a living object.
        press_move_release(chip, QPoint(5, 5), QPoint(30, 5));
        QVERIFY(chip->alive_after_retire);
        QVERIFY(!chip->isVisible());
        // The deletion waits for the event loop, which this check keeps running until the pointer
        // is null or the time is up.
        QTRY_VERIFY(watch.isNull());
    }

    // With no drag in progress there is nothing to wait for, so retiring alone has to lead to the
    // deletion.
    void retired_idle_chip_is_deleted() {
        auto* chip = new NamingChip("date");
        const QPointer<NamingChip> watch(chip);
        chip->retire();
        QTRY_VERIFY(watch.isNull());
    }

    void double_click_is_two_clicks() {
        // The toolkit's sequence: press, release, double-click (in place of the second press), release.
        NamingChip chip("date");
        QSignalSpy clicked(&chip, &NamingChip::clicked);
        const QPoint at(5, 5);
        send_mouse(&chip, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        send_mouse(&chip, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        // The double-click event has to count as a press; otherwise the release after it would
        // have no press to match and the second click would be lost.
        send_mouse(&chip, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        send_mouse(&chip, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(clicked.size(), 2);
    }
};

// Makes the application object that widgets need and runs the private slots as tests. The moc
// output is included after it because the Q_OBJECT class is declared in this source file and not
// in a header.
QTEST_MAIN(NamingChipTest)
#include "naming_chip_test.moc"
