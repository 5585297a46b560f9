// Windows kept inside the screen's available area, title bar and frame included: when they open,
// when they grow later, and when they open partly off the screen; a window that fits is left as
// it is.
#include "velmor/widgets/fit_to_screen.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

using namespace velmor;

namespace {

// Room for a window's client area: the available area less the frame the platform draws around it.
QSize room_for(const QWidget& window) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    return area.size() - (window.frameGeometry().size() - window.geometry().size());
}

}  // namespace

class FitToScreenTest : public QObject {
    Q_OBJECT

private slots:
    void opens_inside_the_screen_data() {
        QTest::addColumn<QSize>("asked");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("fits");
        const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
        QTest::newRow("fits") << QSize(300, 200) << QPoint(40, 30) << true;
        QTest::newRow("taller than the screen") << QSize(300, screen.height() + 300) << QPoint(0, 0) << false;
        QTest::newRow("wider than the screen") << QSize(screen.width() * 2, 200) << QPoint(0, 0) << false;
        QTest::newRow("partly off the bottom right")
            << QSize(300, 200) << QPoint(screen.width() - 100, screen.height() - 50) << false;
    }

    void opens_inside_the_screen() {
        QFETCH(QSize, asked);
        QFETCH(QPoint, at);
        QFETCH(bool, fits);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QDialog window;
        window.resize(asked);
        window.move(at);
        fit_to_screen(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(area.contains(window.frameGeometry()));
        if (fits) {
            QCOMPARE(window.size(), asked);
            QCOMPARE(window.pos(), at);
        }
        QCOMPARE(window.size(), asked.boundedTo(room_for(window)));
    }

    // A window that grows after it opened (a table arrived) stops at the screen's edges.
    void later_growth_is_held_to_the_screen() {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QDialog window;
        window.resize(200, 150);
        fit_to_screen(&window);
        fit_to_screen(&window);  // a second call changes nothing
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.resize(area.width() + 500, area.height() + 500);
        QCOMPARE(window.size(), room_for(window));
        QVERIFY(area.contains(window.frameGeometry()));
        window.resize(250, 180);
        QCOMPARE(window.size(), QSize(250, 180));
    }
};

QTEST_MAIN(FitToScreenTest)
#include "fit_to_screen_test.moc"
