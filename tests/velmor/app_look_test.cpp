// The application look: the palette roles, the Fusion style, and that the style sheet parses and
// reaches the widgets (checked on rendered pixels).
#include "velmor/app_look.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QtTest>

namespace {

QStringList g_style_warnings;

void capture_warnings(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type != QtDebugMsg && msg.contains("style", Qt::CaseInsensitive)) g_style_warnings << msg;
}

// Colour of a widget's own background, sampled inside its border away from any text.
QColor background_of(QWidget& widget) {
    widget.resize(widget.sizeHint().expandedTo(QSize(120, 40)));
    const QImage image = widget.grab().toImage();
    return image.pixelColor(6, image.height() / 2);
}

double luminance(QColor c) { return 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue(); }

// A check box or radio button with its box or dot drawn at the left, `checked` or not.
QImage indicator_of(const QString& kind, bool checked) {
    std::unique_ptr<QAbstractButton> button;
    if (kind == "check box")
        button = std::make_unique<QCheckBox>("Today");
    else
        button = std::make_unique<QRadioButton>("Copy");
    button->setChecked(checked);
    button->resize(button->sizeHint());
    const QImage image = button->grab().toImage();
    return image.copy(0, 0, std::min(image.width(), 20), image.height());
}

}  // namespace

class AppLookTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        qInstallMessageHandler(capture_warnings);
        velmor::apply_velmor_look(*qApp);
    }

    void fusionStyle() {
        // With a style sheet installed, the application's style is Qt's style-sheet wrapper,
        // which owns the base style it draws with.
        QStyle* style = QApplication::style();
        const QStyle* base = style->name().isEmpty() ? style->findChild<QStyle*>() : style;
        QVERIFY(base);
        QCOMPARE(base->name(), QString("fusion"));
    }

    void paletteRoles_data() {
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("colour");
        const std::pair<QPalette::ColorRole, const char*> roles[] = {
            {QPalette::Window, "#1e1e1e"},
            {QPalette::WindowText, "#d4d4d4"},
            {QPalette::Base, "#252525"},
            {QPalette::AlternateBase, "#2d2d2d"},
            {QPalette::Text, "#d4d4d4"},
            {QPalette::Button, "#2d2d2d"},
            {QPalette::ButtonText, "#d4d4d4"},
            {QPalette::BrightText, "#ffffff"},
            {QPalette::Highlight, "#3a5a8a"},
            {QPalette::HighlightedText, "#ffffff"},
            {QPalette::ToolTipBase, "#2a2a2a"},
            {QPalette::ToolTipText, "#d4d4d4"},
            {QPalette::PlaceholderText, "#8a8a8a"},
            {QPalette::Light, "#3a3a3a"},
            {QPalette::Midlight, "#2d2d2d"},
            {QPalette::Mid, "#252525"},
            {QPalette::Dark, "#1a1a1a"},
            {QPalette::Shadow, "#111111"},
            {QPalette::Link, "#569cd6"},
        };
        for (const auto& [role, colour] : roles)
            QTest::newRow(QMetaEnum::fromType<QPalette::ColorRole>().valueToKey(role)) << int(role) << colour;
    }

    void paletteRoles() {
        QFETCH(int, role);
        QFETCH(QString, colour);
        for (auto group : {QPalette::Active, QPalette::Inactive})
            QCOMPARE(QApplication::palette().color(group, QPalette::ColorRole(role)).name(), colour);
    }

    void styleSheetReachesWidgets_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("colour");
        QTest::newRow("plain widget") << "widget" << true << "#1e1e1e";
        QTest::newRow("push button") << "button" << true << "#2d2d2d";
        QTest::newRow("push button, disabled") << "button" << false << "#333333";
        QTest::newRow("line edit") << "line" << true << "#2d2d2d";
        QTest::newRow("line edit, disabled") << "line" << false << "#252525";
    }

    void styleSheetReachesWidgets() {
        QFETCH(QString, kind);
        QFETCH(bool, enabled);
        QFETCH(QString, colour);
        std::unique_ptr<QWidget> widget;
        if (kind == "button")
            widget = std::make_unique<QPushButton>("Load");
        else if (kind == "line")
            widget = std::make_unique<QLineEdit>();
        else
            widget = std::make_unique<QWidget>();
        widget->setEnabled(enabled);
        QCOMPARE(background_of(*widget).name(), colour);
    }

    void indicatorsStandOutOnTheDarkGround_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("check box") << "check box";
        QTest::newRow("radio button") << "radio button";
    }

    // An unticked box or dot is outlined clearly against the window's #1e1e1e, and ticking it
    // changes a good part of it (a mark, a dot), not a shade.
    void indicatorsStandOutOnTheDarkGround() {
        QFETCH(QString, kind);
        const QImage off = indicator_of(kind, false);
        const QImage on = indicator_of(kind, true);
        const double ground = luminance(QColor("#1e1e1e"));
        double outline = 0;
        int changed = 0;
        for (int y = 0; y < off.height(); ++y)
            for (int x = 0; x < off.width(); ++x) {
                outline = std::max(outline, luminance(off.pixelColor(x, y)) - ground);
                if (std::abs(luminance(on.pixelColor(x, y)) - luminance(off.pixelColor(x, y))) > 60)
                    ++changed;
            }
        QVERIFY2(outline >= 100, qPrintable(QString::number(outline)));
        QVERIFY2(changed >= 20, qPrintable(QString::number(changed)));
        // The tick itself is an image the style sheet names; it must be built into the program.
        QVERIFY(QImage(":/velmor/check_mark.svg").width() > 0);
    }

    void styleSheetParsesCleanly() {
        QVERIFY2(g_style_warnings.isEmpty(), qPrintable(g_style_warnings.join('\n')));
    }
};

QTEST_MAIN(AppLookTest)
#include "app_look_test.moc"
