// The coloured name: its rich text for each highlight, the plain text it hands to the renaming,
// and the hand editor.
#include "velmor/widgets/colored_name_widget.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QtTest>

#include "accessible_text.h"

using namespace velmor;

namespace {

const std::vector<Segment> THREE{{"date", "260105"}, {"project", "Film"}, {"track", "Dialog"}};

QStringList spans(const QString& html) {
    QStringList out;
    const QRegularExpression span(QStringLiteral("<span style=\"([^\"]*)\">([^<]*)</span>"));
    for (auto it = span.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out << m.captured(1) + QLatin1Char('|') + m.captured(2);
    }
    return out;
}

void double_click_display(ColoredNameWidget& w) { QTest::mouseDClick(w.display(), Qt::LeftButton); }

}  // namespace

class ColoredNameWidgetTest : public QObject {
    Q_OBJECT

private slots:
    void segments_render_as_spans_with_separators_between() {
        ColoredNameWidget w(THREE);
        const QStringList parts = spans(w.display()->text());
        QCOMPARE(parts.size(), 5);
        QVERIFY(parts[0].endsWith("|260105"));
        QVERIFY(parts[1].contains("color:#555") && parts[1].endsWith("|_"));
        QVERIFY(parts[2].endsWith("|Film"));
        QVERIFY(parts[4].endsWith("|Dialog"));
        for (int i : {0, 2, 4}) {
            QVERIFY(parts[i].contains("background-color:rgba(") && parts[i].contains(",0);"));
            QVERIFY(parts[i].contains("color:#ffffff") && parts[i].contains("font-size:11px"));
        }
        QCOMPARE(w.text(), QStringLiteral("260105_Film_Dialog"));
    }

    void only_the_highlighted_segment_gets_a_background() {
        ColoredNameWidget w(THREE);
        w.set_highlighted_element("project");
        const QStringList parts = spans(w.display()->text());
        QVERIFY(parts[0].contains("rgba(89,53,53,0)"));
        QVERIFY(parts[2].contains("rgba(89,75,53,1)"));
        QVERIFY(parts[4].contains("rgba(53,89,77,0)"));
        w.set_highlighted_element(std::nullopt);
        QVERIFY(spans(w.display()->text())[2].contains("rgba(89,75,53,0)"));
    }

    void empty_values_give_neither_span_nor_separator() {
        ColoredNameWidget w({{"date", "260105"}, {"custom_1", ""}, {"track", "Dialog"}});
        QCOMPARE(spans(w.display()->text()).size(), 3);
        QCOMPARE(w.text(), QStringLiteral("260105_Dialog"));
        ColoredNameWidget none({});
        QCOMPARE(none.display()->text(), QString());
        QCOMPARE(none.text(), QString());
    }

    void markup_in_values_is_shown_as_typed_and_text_stays_plain() {
        ColoredNameWidget w({{"project", "<b>A&B</b>"}, {"track", "x"}});
        QVERIFY(w.display()->text().contains("&lt;b&gt;A&amp;B&lt;/b&gt;"));
        QVERIFY(!w.display()->text().contains("<b>"));
        QCOMPARE(w.text(), QStringLiteral("<b>A&B</b>_x"));
    }

    void double_click_opens_editor_with_whole_name_selected() {
        ColoredNameWidget w(THREE);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        double_click_display(w);
        QVERIFY(w.is_editing());
        QVERIFY(w.editor()->isVisible());
        QVERIFY(!w.display()->isVisible());
        QCOMPARE(w.editor()->text(), QStringLiteral("260105_Film_Dialog"));
        QCOMPARE(w.editor()->selectedText(), QStringLiteral("260105_Film_Dialog"));
        // While the editor is open text() is what it holds at this moment.
        w.editor()->setText(QStringLiteral("Typed"));
        QCOMPARE(w.text(), QStringLiteral("Typed"));
    }

    void finished_edit_replaces_segments_and_never_lights_up_again() {
        ColoredNameWidget w(THREE);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.set_highlighted_element("project");
        double_click_display(w);
        w.editor()->setText(QStringLiteral("Hand_<made>"));
        QTest::keyClick(w.editor(), Qt::Key_Return);
        QVERIFY(!w.is_editing());
        QVERIFY(w.display()->isVisible());
        QVERIFY(!w.editor()->isVisible());
        QCOMPARE(w.segments(), (std::vector<Segment>{{"custom", "Hand_<made>"}}));
        QCOMPARE(w.text(), QStringLiteral("Hand_<made>"));
        for (const char* id : {"project", "custom", "date"}) {
            w.set_highlighted_element(id);
            const QStringList parts = spans(w.display()->text());
            QCOMPARE(parts.size(), 1);
            QVERIFY2(parts[0].contains(",0);"), qPrintable(parts[0]));
        }
    }

    void emptied_edit_shows_nothing() {
        ColoredNameWidget w(THREE);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        double_click_display(w);
        w.editor()->clear();
        QTest::keyClick(w.editor(), Qt::Key_Enter);
        QCOMPARE(w.text(), QString());
        QCOMPARE(w.display()->text(), QString());
    }

    // The preview throws rows away at every run, also while one is being edited.
    void destroyed_while_editing() {
        auto* w = new ColoredNameWidget(THREE);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        double_click_display(*w);
        QVERIFY(w->is_editing());
        delete w;
    }

    // The name is read out as the name it shows (a fixed caption would hide it), also once it
    // changes; the editor, an input, is named for what it edits.
    void name_is_read_out_as_shown() {
        ColoredNameWidget w(THREE);
        QCOMPARE(test::accessible_name(w.display()), QStringLiteral("260105_Film_Dialog"));
        w.set_segments({{"project", "Rock & Roll"}, {"track", "<Dx>"}});
        QCOMPARE(test::accessible_name(w.display()), QStringLiteral("Rock & Roll_<Dx>"));
        QCOMPARE(test::labels_named_otherwise(&w), QStringList());
        QCOMPARE(test::accessible_name(w.editor()), QStringLiteral("Clip name"));
    }
};

QTEST_MAIN(ColoredNameWidgetTest)
#include "colored_name_widget_test.moc"
