// The shipped resources: both agreement texts are there and readable, and both logos render in
// one colour after the recolouring the header and About dialog apply to them.
#include "platform/resources.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtTest>

namespace {

QByteArray read_resource(const char* name) {
    QFile f(velmor::_resource_path(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The distinct opaque colours of an SVG rendered at `height`, with the width from its aspect.
QSet<QRgb> rendered_colours(const QByteArray& svg, int height) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) return {};
    const QSize def = renderer.defaultSize();
    QImage image(height * def.width() / def.height(), height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255) colours.insert(image.pixel(x, y) & 0xffffff);
    return colours;
}

}  // namespace

class ResourcesTest : public QObject {
    Q_OBJECT

private slots:
    void agreementTexts_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("licence") << "eula.txt";
        QTest::newRow("privacy") << "privacy.txt";
    }

    void agreementTexts() {
        QFETCH(QString, name);
        const QByteArray text = read_resource(qPrintable(name));
        QVERIFY(text.size() > 200);
        QVERIFY(QString::fromUtf8(text).toUtf8() == text);  // valid UTF-8
    }

    void productLogoTakesTheRootFill() {
        QByteArray svg = read_resource("zanthral_velmor.svg");
        QVERIFY(!svg.isEmpty());
        svg.replace("fill: #fff", "fill: none");
        const qsizetype at = svg.indexOf("<svg ");
        QVERIFY(at >= 0);
        svg.replace(at, 5, "<svg fill=\"#606060\" ");
        QCOMPARE(rendered_colours(svg, 60), QSet<QRgb>{0x606060});
    }

    void makerLogoTakesTheReplacedColour() {
        QByteArray svg = read_resource("zanthralLogo.svg");
        QVERIFY(!svg.isEmpty());
        svg.replace("\"#ffffff\"", "\"#484848\"");
        svg.replace("#fff", "#484848");
        QCOMPARE(rendered_colours(svg, 40), QSet<QRgb>{0x484848});
    }
};

QTEST_MAIN(ResourcesTest)
#include "resources_test.moc"
