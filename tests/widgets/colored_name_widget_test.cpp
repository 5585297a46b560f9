// The coloured name: its rich text for each highlight, the plain text it hands to the renaming,
// and the hand editor.
#include "velmor/widgets/colored_name_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include "accessible_text.h"

using namespace velmor;

namespace {

// A widget built from these joins to 260105_Film_Dialog and renders as five spans: the values at
// indexes 0, 2 and 4, the separators at 1 and 3. The tests pick spans by these indexes.
const std::vector<Segment> THREE{{"date", "260105"}, {"project", "Film"}, {"track", "Dialog"}};

// Turns each span into "style|content", so a test checks the style with contains() and the content
// with endsWith(). The content is left escaped, and it may not hold a raw "<": a value that was
// not escaped, such as Hand_<made>, would give no match at all. Tags wrapped around the spans are
// passed over.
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

// Holds no data of its own: each test builds the widget it needs, so no state carries over. Qt
// Test runs the private slots and pairs edit_keys_data with edit_keys by name, so the two must be
// renamed together.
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
        // The values carry a background even with nothing highlighted, but with alpha 0, as in
        // rgba(89,53,53,0). The ",0);" matches that alpha together with the end of the
        // declaration.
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
        // Highlighting changes only the alpha and leaves the colour alone: project goes from
        // rgba(89,75,53,0) to rgba(89,75,53,1) and back once the highlight is cleared.
        QVERIFY(parts[0].contains("rgba(89,53,53,0)"));
        QVERIFY(parts[2].contains("rgba(89,75,53,1)"));
        QVERIFY(parts[4].contains("rgba(53,89,77,0)"));
        w.set_highlighted_element(std::nullopt);
        QVERIFY(spans(w.display()->text())[2].contains("rgba(89,75,53,0)"));
    }

    void empty_values_give_neither_span_nor_separator() {
        ColoredNameWidget w({{"date", "260105"}, {"custom_1", ""}, {"track", "Dialog"}});
        // Two values and the one separator between them. A separator added for the empty middle
        // value would raise the count and turn the name into 260105__Dialog.
        QCOMPARE(spans(w.display()->text()).size(), 3);
        QCOMPARE(w.text(), QStringLiteral("260105_Dialog"));
        ColoredNameWidget none({});
        QCOMPARE(none.display()->text(), QString());
        QCOMPARE(none.text(), QString());
    }

    void markup_in_values_is_shown_as_typed_and_text_stays_plain() {
        ColoredNameWidget w({{"project", "<b>A&B</b>"}, {"track", "x"}});
        // Only the display's rich text is escaped; text() has to return the characters as they
        // were given, because it is the name handed on for renaming.
        QVERIFY(w.display()->text().contains("&lt;b&gt;A&amp;B&lt;/b&gt;"));
        QVERIFY(!w.display()->text().contains("<b>"));
        QCOMPARE(w.text(), QStringLiteral("<b>A&B</b>_x"));
    }

    void double_click_opens_editor_with_whole_name_selected() {
        ColoredNameWidget w(THREE);
        w.show();
        // A child widget counts as visible only while its window is shown, so the isVisible()
        // checks below need the window up first.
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
        // Set before the edit, so the check below also covers a highlight already in place when
        // the segments are replaced.
        w.set_highlighted_element("project");
        double_click_display(w);
        w.editor()->setText(QStringLiteral("Hand_<made>"));
        QTest::keyClick(w.editor(), Qt::Key_Return);
        QVERIFY(!w.is_editing());
        QVERIFY(w.display()->isVisible());
        QVERIFY(!w.editor()->isVisible());
        // The edit collapses date, project and track into one segment, and the underscore in the
        // typed text does not split it again. The extra parentheses keep the macro from taking the
        // commas inside the braces as argument separators.
        QCOMPARE(w.segments(), (std::vector<Segment>{{"custom", "Hand_<made>"}}));
        QCOMPARE(w.text(), QStringLiteral("Hand_<made>"));
        // "custom" is tried too: even the id the new segment carries must not light it up.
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
        // An emptied edit is kept as an empty name; the built name does not come back.
        QCOMPARE(w.text(), QString());
        QCOMPARE(w.display()->text(), QString());
    }

    // The preview throws rows away at every run, also while one is being edited.
    void destroyed_while_editing() {
        // Allocated with new so that it can be deleted while its editor is open. Nothing is
        // compared afterwards: the test passes if the delete goes through without a crash.
        auto* w = new ColoredNameWidget(THREE);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        double_click_display(*w);
        QVERIFY(w->is_editing());
        delete w;
    }

    // How an edit ends decides whether it is kept: Escape drops it, Return, Enter and a press
    // anywhere else keep it. Each edit is opened from the keyboard or by a double click.
    void edit_keys_data() {
        // Kept as an int so that 0 can stand for the mouse beside the real key codes.
        QTest::addColumn<int>("open_key");  // 0: double click
        QTest::addColumn<QString>("how_it_ends");
        QTest::addColumn<QString>("want");
        QTest::addColumn<bool>("hand_edited");
        const QString built = QStringLiteral("260105_Film_Dialog");
        QTest::newRow("F2, Escape") << int(Qt::Key_F2) << "escape" << built << false;
        QTest::newRow("Return, Escape") << int(Qt::Key_Return) << "escape" << built << false;
        QTest::newRow("F2, Return") << int(Qt::Key_F2) << "return"
                                    << "Typed" << true;
        QTest::newRow("Enter, Enter") << int(Qt::Key_Enter) << "enter"
                                      << "Typed" << true;
        QTest::newRow("double click, click elsewhere") << 0 << "click"
                                                       << "Typed" << true;
    }

    void edit_keys() {
        QFETCH(int, open_key);
        QFETCH(QString, how_it_ends);
        QFETCH(QString, want);
        QFETCH(bool, hand_edited);
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        // The window owns both children, so neither is deleted by hand.
        auto* w = new ColoredNameWidget(THREE, &window);
        // A QLabel takes no focus when clicked, so the press on it cannot end the edit merely by
        // drawing the focus away from the editor.
        auto* elsewhere = new QLabel(QStringLiteral("elsewhere"), &window);
        layout->addWidget(w);
        layout->addWidget(elsewhere);
        window.show();
        window.activateWindow();
        // Keyboard focus is held only inside the active window; without this wait the hasFocus()
        // check at the end could fail.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(w->focusPolicy(), Qt::StrongFocus);
        w->setFocus(Qt::TabFocusReason);
        QSignalSpy finished(w, &ColoredNameWidget::edit_finished);

        if (open_key)
            QTest::keyClick(w, Qt::Key(open_key));
        else
            double_click_display(*w);
        QVERIFY(w->is_editing());
        // Nothing is cleared first: the editor opens with the whole name selected, so typing
        // replaces it. Without that selection the result would mix the old name with "Typed".
        QTest::keyClicks(w->editor(), QStringLiteral("Typed"));
        if (how_it_ends == QLatin1String("escape"))
            QTest::keyClick(w->editor(), Qt::Key_Escape);
        else if (how_it_ends == QLatin1String("return"))
            QTest::keyClick(w->editor(), Qt::Key_Return);
        else if (how_it_ends == QLatin1String("enter"))
            QTest::keyClick(w->editor(), Qt::Key_Enter);
        else
            QTest::mouseClick(elsewhere, Qt::LeftButton);

        QVERIFY(!w->is_editing());
        QVERIFY(!w->editor()->isVisible());
        QCOMPARE(w->text(), want);
        // A dropped edit reports nothing and a kept one exactly once. Closing the editor can also
        // cost it the focus, so a second report from that would show up here as 2.
        QCOMPARE(finished.count(), hand_edited ? 1 : 0);
        QCOMPARE(w->display()->text().startsWith(QLatin1String("<i>")), hand_edited);
        QCOMPARE(w->accessibleDescription(),
                 hand_edited ? QStringLiteral("Clip name, edited") : QStringLiteral("Clip name"));
        // Ended from the keyboard, the row keeps the focus (and the same key does not reopen it).
        if (how_it_ends != QLatin1String("click")) QVERIFY(w->hasFocus());
    }

    // The attached skip toggle dims and strikes the name and says so; the name stays the same.
    void skipped_name_is_dimmed_struck_and_read_as_skipped() {
        ColoredNameWidget w(THREE);
        // Declared after the widget and so destroyed before it: the widget outlives its toggle
        // here.
        QPushButton skip;
        skip.setCheckable(true);
        w.set_skip_toggle(&skip);
        // Only the button is touched; the widget has to follow the change of state by itself, in
        // both directions.
        skip.setChecked(true);
        QVERIFY(w.display()->text().startsWith(QLatin1String("<s>")));
        // Separators are left out, as the dimmed colour is asked only of the values.
        for (const QString& part : spans(w.display()->text()))
            if (!part.endsWith(QLatin1String("|_")))
                QVERIFY2(part.contains("color:#8a8a8a"), qPrintable(part));
        QCOMPARE(w.display()->accessibleDescription(), QStringLiteral("Clip name, skipped"));
        QCOMPARE(w.text(), QStringLiteral("260105_Film_Dialog"));
        skip.setChecked(false);
        QVERIFY(!w.display()->text().contains(QLatin1String("<s>")));
        QCOMPARE(w.display()->accessibleDescription(), QStringLiteral("Clip name"));
    }

    // The name is read out as the name it shows (a fixed caption would hide it), also once it
    // changes; the editor, an input, is named for what it edits.
    void name_is_read_out_as_shown() {
        ColoredNameWidget w(THREE);
        QCOMPARE(test::accessible_name(w.display()), QStringLiteral("260105_Film_Dialog"));
        // Both values hold characters that the rich text escapes, so a name read straight from the
        // markup would come out as "Rock &amp; Roll" and fail.
        w.set_segments({{"project", "Rock & Roll"}, {"track", "<Dx>"}});
        QCOMPARE(test::accessible_name(w.display()), QStringLiteral("Rock & Roll_<Dx>"));
        QCOMPARE(test::labels_named_otherwise(&w), QStringList());
        QCOMPARE(test::accessible_name(w.editor()), QStringLiteral("Clip name"));
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// below it.
QTEST_MAIN(ColoredNameWidgetTest)
#include "colored_name_widget_test.moc"
