// The application look: the palette roles, the Fusion style, and that the style sheet parses and
// reaches the widgets (checked on rendered pixels).
#include "velmor/app_look.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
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

    void styleSheetParsesCleanly() {
        QVERIFY2(g_style_warnings.isEmpty(), qPrintable(g_style_warnings.join('\n')));
    }
};

QTEST_MAIN(AppLookTest)
#include "app_look_test.moc"
