// Colour helpers and the widened selector list.
#include <QAbstractItemView>
#include <QApplication>
#include <QtTest>

#include "velmor/widgets/auto_width_combo_box.h"
#include "velmor/widgets/element_colors.h"

using namespace velmor;

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot it is named after, which then runs once per row. The colour tests pin exact results,
// with 68,68,68 (#444444) as the fallback for text that does not parse or an id that is not found.
// The combo tests open the popup and measure its list. ELEMENT_DEFS() is shared state, so the test
// that adds entries to it also removes them.
class SmallWidgetsTest : public QObject {
    Q_OBJECT

private slots:
    void hex_to_rgb_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("blue");
        // Two hex digits make one channel: 0x59 = 5 * 16 + 9 = 89 and 0x35 = 3 * 16 + 5 = 53.
        QTest::newRow("date colour") << "#593535" << 89 << 53 << 53;
        QTest::newRow("upper case") << "#FFa0B1" << 255 << 160 << 177;
        QTest::newRow("every leading # dropped") << "###000102" << 0 << 1 << 2;
        QTest::newRow("no #") << "594b35" << 89 << 75 << 53;
        // Malformed colours (only a hand-edited preset can hold one) give the fallback grey.
        QTest::newRow("too short") << "#59353" << 68 << 68 << 68;
        QTest::newRow("too long") << "#5935351" << 68 << 68 << 68;
        QTest::newRow("not hex") << "#59zz35" << 68 << 68 << 68;
        QTest::newRow("empty") << "" << 68 << 68 << 68;
        QTest::newRow("css injection") << "red;}" << 68 << 68 << 68;
    }
    void hex_to_rgb() {
        QFETCH(QString, text);
        QFETCH(int, red);
        QFETCH(int, green);
        QFETCH(int, blue);
        // The parentheses keep the commas inside Rgb{...} from splitting the macro's arguments.
        QCOMPARE(velmor::hex_to_rgb(text.toStdString()), (Rgb{red, green, blue}));
    }

    void element_rgba_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<double>("alpha");
        QTest::addColumn<QString>("expected");
        QTest::newRow("date 0.8") << "date" << 0.8 << "rgba(89,53,53,0.8)";
        // A negative alpha is only a marker: it makes the test call element_rgba without an alpha,
        // so the 0 expected here is the default and not a clamped -1.
        QTest::newRow("default alpha is 0") << "project" << -1.0 << "rgba(89,75,53,0)";
        QTest::newRow("full") << "project" << 1.0 << "rgba(89,75,53,1)";
        QTest::newRow("half") << "sample_rate" << 0.5 << "rgba(89,53,76,0.5)";
        QTest::newRow("unknown id") << "custom" << 1.0 << "rgba(68,68,68,1)";
    }
    void element_rgba() {
        QFETCH(QString, id);
        QFETCH(double, alpha);
        QFETCH(QString, expected);
        const QString got = alpha < 0 ? velmor::element_rgba(id.toStdString())
                                      : velmor::element_rgba(id.toStdString(), alpha);
        QCOMPARE(got, expected);
    }

    void element_color_falls_back_for_unknown_and_malformed() {
        QCOMPARE(element_color("date"), QStringLiteral("#593535"));
        QCOMPARE(element_color("no_such_element"), QStringLiteral("#444444"));
        ELEMENT_DEFS().add("custom_9", {"Odd", "#12345"});
        // This text begins with a well-formed colour, so a check of its first seven characters
        // alone would let the rest through.
        ELEMENT_DEFS().add("custom_10", {"Evil", "#000000; } QWidget { background: red"});
        QCOMPARE(element_color("custom_9"), QStringLiteral("#444444"));
        QCOMPARE(element_color("custom_10"), QStringLiteral("#444444"));
        QCOMPARE(velmor::element_rgba("custom_9", 1), QStringLiteral("rgba(68,68,68,1)"));
        ELEMENT_DEFS().remove("custom_9");
        ELEMENT_DEFS().remove("custom_10");
    }

    void combo_list_is_widened_to_longest_entry() {
        AutoWidthComboBox combo;
        const QString longest = QStringLiteral("A rather long entry that the closed selector cuts off");
        combo.addItems({QStringLiteral("LP"), longest, QStringLiteral("Reels")});
        // The selector is made narrower than the longest entry, so a list that merely followed the
        // selector's width would fail below.
        combo.resize(60, combo.sizeHint().height());
        combo.show();
        combo.showPopup();
        const int advance = combo.fontMetrics().horizontalAdvance(longest);
        QVERIFY(advance > 60);
        QCOMPARE(combo.view()->minimumWidth(), advance + 32);
        QVERIFY(combo.view()->width() >= advance + 32);
        combo.hidePopup();
    }

    void empty_combo_list_gets_only_the_extra_room() {
        AutoWidthComboBox combo;
        combo.show();
        combo.showPopup();
        // With no entries the text contributes nothing, which leaves 0 + 32.
        QCOMPARE(combo.view()->minimumWidth(), 32);
        combo.hidePopup();
    }
};

QTEST_MAIN(SmallWidgetsTest)
#include "small_widgets_test.moc"
