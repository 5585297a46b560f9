// Naming bars and the convention builder: heights for widths, insertion points and the line,
// drops within and between bars with their change signals, refused drags, highlights.
#include "velmor/widgets/naming_bar.h"

#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "accessible_text.h"
#include "velmor/widgets/flow_layout.h"
#include "velmor/widgets/naming_chip.h"
#include "velmor/widgets/naming_convention_builder.h"

namespace QTest {
// QCOMPARE uses this to print both values when a comparison of insertion points fails. The
// specialization has to come before the first comparison that needs it.
template <>
char* toString(const velmor::NamingBar::InsertPoint& p) {
    // The buffer behind qPrintable lives only to the end of this statement, and QCOMPARE releases
    // the returned text with delete[], so a qstrdup copy is handed back.
    return qstrdup(
        qPrintable(QStringLiteral("{%1, %2, %3, %4}").arg(p.index).arg(p.x).arg(p.top).arg(p.bottom)));
}
}  // namespace QTest

using namespace velmor;

using Ids = std::vector<std::string>;
// Lets the data tables hold lists of ids as a column and QFETCH read them back.
Q_DECLARE_METATYPE(Ids)

namespace {

const Ids DEFAULT_IDS{"date",   "project",  "version", "clip_type", "format",     "track",
                      "ov_dub", "language", "fps",     "bit_depth", "sample_rate"};

// Builds a shown bar whose chips already have their final places. The height is set from the width
// first, and activating the layout places the chips at once, without waiting for the event loop;
// the tests then read chip positions and aim drops at them. Signal spies are made after this call,
// so the changes from filling the bar are not counted.
std::unique_ptr<NamingBar> make_bar(const Ids& ids, int width = 540) {
    auto bar = std::make_unique<NamingBar>(QStringLiteral("active"));
    for (const auto& id : ids) bar->add_chip(id);
    bar->resize(width, bar->heightForWidth(width));
    bar->show();
    bar->layout()->activate();
    return bar;
}

QRect chip_rect(const NamingBar& bar, int index) { return bar.chips().at(index)->geometry(); }

std::unique_ptr<QMimeData> text_data(const QString& text) {
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    return data;
}

// Declared ahead because the two senders below call it before its definition.
void deliver(NamingBar& bar, QEvent& event);

// The event only points at the data, so the caller keeps the data alive during the call. An
// accepted move leaves an insertion point in the bar, which a later send_drop uses, so the order
// of calls within a test matters.
bool send_drag_move(NamingBar& bar, const QMimeData& data, QPoint pos) {
    QDragMoveEvent event(pos, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    deliver(bar, event);
    return event.isAccepted();
}

// The data is freed on return, after the bar has handled the event. The event carries nothing but
// the text: the bar has to work out from the id alone where the chip came from.
bool send_drop(NamingBar& bar, const QString& text, QPoint pos) {
    const auto data = text_data(text);
    QDropEvent event(QPointF(pos), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    deliver(bar, event);
    return event.isAccepted();
}

// Drag events go straight to the bar's handlers: outside a real drag the application does not
// route them.
void deliver(NamingBar& bar, QEvent& event) { static_cast<QObject&>(bar).event(&event); }

// Only exact white counts; a pixel blended with the background does not.
bool is_white(const QImage& image, int x, int y) { return image.pixelColor(x, y) == QColor(Qt::white); }

}  // namespace

class NamingBarTest : public QObject {
    Q_OBJECT

private slots:
    // The bar takes 10 off its width before asking the flow layout and adds 10 to the answer: 540
    // gives 530, the layout says 61 and the bar 71. The layout's 61 already holds its own margins.
    // At width 5 the subtraction would go below zero, so the width asked for stops at 1.
    void height_counts_margins_twice() {
        const auto bar = make_bar(DEFAULT_IDS);
        QCOMPARE(bar->flow_layout()->heightForWidth(530), 61);
        QCOMPARE(bar->heightForWidth(540), 71);
        QCOMPARE(bar->minimumHeight(), 71);
        QCOMPARE(bar->heightForWidth(5), bar->flow_layout()->heightForWidth(1) + 10);
        QVERIFY(bar->hasHeightForWidth());
    }

    // The positions equal those of the bare layout at 530. The wider bar changes nothing, because
    // the ninth chip would start at 527 and end far beyond the right margin.
    void chips_follow_the_flow_rule_inside_the_bar() {
        const auto bar = make_bar(DEFAULT_IDS);
        QCOMPARE(chip_rect(*bar, 0), QRect(5, 5, 50, 24));
        QCOMPARE(chip_rect(*bar, 7).topLeft(), QPoint(452, 5));
        QCOMPARE(chip_rect(*bar, 8).topLeft(), QPoint(5, 32));
        QCOMPARE(chip_rect(*bar, 10), QRect(140, 32, 93, 24));
    }

    // A bar with width 0 has nothing to work from, so the hint falls back to 530; any real width
    // is kept and only the height is worked out.
    void size_hint_without_width_is_530() {
        NamingBar bar(QStringLiteral("inactive"));
        for (const auto& id : DEFAULT_IDS) bar.add_chip(id);
        bar.resize(0, 38);
        QCOMPARE(bar.sizeHint(), QSize(530, bar.heightForWidth(530)));
        bar.resize(300, 38);
        QCOMPARE(bar.sizeHint(), QSize(300, bar.heightForWidth(300)));
    }

    // The resize passes the old height on purpose: the bar itself must raise its minimum when the
    // narrower width needs more rows. The layout is asked for 200 - 10 = 190.
    void narrowing_raises_minimum_height() {
        const auto bar = make_bar(DEFAULT_IDS);
        bar->resize(200, bar->height());
        QCOMPARE(bar->minimumHeight(), bar->heightForWidth(200));
        QVERIFY(bar->minimumHeight() > 71);
        QCOMPARE(bar->minimumHeight(), bar->flow_layout()->heightForWidth(190) + 10);
    }

    // With no chip to measure, the point is built from the margin: x 5, top 5 and bottom 5 + 24 =
    // 29. Beside a real chip the bottom is 28, since a rectangle's bottom is its last row of
    // pixels.
    void empty_bar_inserts_at_left_margin() {
        const auto bar = make_bar({});
        QCOMPARE(bar->get_insert_index(QPoint(200, 20)), (NamingBar::InsertPoint{0, 5, 5, 29}));
        QVERIFY(send_drop(*bar, "fps", QPoint(200, 20)));
        QCOMPARE(bar->chip_ids(), Ids{"fps"});
    }

    void insertion_line_is_painted_while_dragging() {
        const auto bar = make_bar({});
        const auto data = text_data("fps");
        // Taken before the drag to show that the white pixel found later comes from the line and
        // not from the bar's normal look.
        QVERIFY(!is_white(bar->grab().toImage(), 5, 16));
        QVERIFY(send_drag_move(*bar, *data, QPoint(100, 20)));
        QCOMPARE(bar->drop_indicator(), (NamingBar::InsertPoint{0, 5, 5, 29}));
        // grab() paints the bar right away, so no repaint has to be waited for. The line reaches 2
        // px past the insertion point at both ends: 5 - 2 = 3 and 29 + 2 = 31.
        const QImage image = bar->grab().toImage();
        // The line runs from y = 3 to y = 31 with 8 px ticks at both ends.
        for (int y : {4, 16, 30}) QVERIFY2(is_white(image, 5, y), qPrintable(QString::number(y)));
        for (int x : {2, 8}) {
            QVERIFY(is_white(image, x, 3));
            QVERIFY(is_white(image, x, 30));
        }
        QVERIFY(!is_white(image, 5, 40));
        // A pixel beside the line and between the ticks keeps the bar's background, so the marker
        // is an outline and not a filled block.
        QCOMPARE(image.pixelColor(20, 16), QColor(0x25, 0x25, 0x25));
        // Leaving must both forget the stored point and take the line off the next painting.
        QDragLeaveEvent leave;
        deliver(*bar, leave);
        QVERIFY(!bar->drop_indicator());
        QVERIFY(!is_white(bar->grab().toImage(), 5, 16));
    }

    // Default chips in a 540 px bar: row 1 holds chips 0-7 (y 5-28), row 2 chips 8-10 (y 32-55).
    // Date spans x 5-54 (centre 29), Language ends at 523, Sample Rate at 232.
    void insert_index_data() {
        // The expected x lies 2 px outside a chip: 5 - 2 = 3 before Date, 54 + 2 = 56 after it.
        // Between neighbours both sides agree, since Project starts at 58 and 58 - 2 is also 56.
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("top");
        QTest::newRow("left of first chip") << QPoint(0, 10) << 0 << 3 << 5;
        QTest::newRow("left of date's centre") << QPoint(28, 10) << 0 << 3 << 5;
        // The centre pixel itself belongs to the right half: 28 still inserts before Date, 29
        // after it.
        QTest::newRow("on date's centre goes after it") << QPoint(29, 10) << 1 << 56 << 5;
        // Index 8 has two places on screen: the end of row 1 at 523 + 2 = 525, and the start of
        // row 2 at 3. The row under the pointer decides which is drawn, while the resulting order
        // is the same.
        QTest::newRow("right of row 1 is before row 2's first") << QPoint(535, 10) << 8 << 525 << 5;
        // The ninth chip is centred on 29 and the tenth, x 58-136, on 97. 60 lies between them, so
        // the new chip goes before the tenth, at index 9.
        QTest::newRow("row 2 by nearest centre") << QPoint(60, 40) << 9 << 56 << 32;
        QTest::newRow("below everything is the last row") << QPoint(500, 200) << 11 << 234 << 32;
        QTest::newRow("above everything is the first row") << QPoint(60, -50) << 1 << 56 << 5;
        // The rows are centred on y 16 and 43. From y 29 the distances are 13 and 14, so row 1
        // wins; from y 30 they are 14 and 13, so row 2 does.
        QTest::newRow("row 1 centre nearer at y 29") << QPoint(0, 29) << 0 << 3 << 5;
        QTest::newRow("row 2 centre nearer at y 30") << QPoint(0, 30) << 8 << 3 << 32;
    }
    void insert_index() {
        QFETCH(QPoint, pos);
        QFETCH(int, index);
        QFETCH(int, x);
        QFETCH(int, top);
        const auto bar = make_bar(DEFAULT_IDS);
        // The bottom needs no column of its own: a chip is 24 px high and its last pixel row is
        // top + 23.
        QCOMPARE(bar->get_insert_index(pos), (NamingBar::InsertPoint{index, x, top, top + 23}));
    }

    void drop_within_bar_data() {
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<int>("target_chip");
        QTest::addColumn<bool>("right_of_centre");
        QTest::addColumn<Ids>("expected");
        // The insertion index counts the dragged chip too, so it drops by one when that chip stood
        // earlier in the row. Left of version is index 2; with date taken out it becomes 1,
        // between project and version.
        QTest::newRow("first left of c") << "date" << 2 << false << Ids{"project", "date", "version"};
        QTest::newRow("first right of c") << "date" << 2 << true << Ids{"project", "version", "date"};
        // Left of project is index 1, which becomes 0 once date is taken out, so the row ends as
        // it began.
        QTest::newRow("first left of b stays") << "date" << 1 << false << Ids{"date", "project", "version"};
        QTest::newRow("last left of a") << "version" << 0 << false << Ids{"version", "date", "project"};
        QTest::newRow("last onto itself stays")
            << "version" << 2 << true << Ids{"date", "project", "version"};
    }
    void drop_within_bar() {
        QFETCH(QString, dragged);
        QFETCH(int, target_chip);
        QFETCH(bool, right_of_centre);
        QFETCH(Ids, expected);
        const auto bar = make_bar({"date", "project", "version"});
        const QRect target = chip_rect(*bar, target_chip);
        // One pixel to either side of the centre is enough to choose between inserting before and
        // after the target.
        const QPoint pos(target.center().x() + (right_of_centre ? 1 : -1), target.center().y());
        QSignalSpy changed(bar.get(), &NamingBar::changed);
        QVERIFY(send_drop(*bar, dragged, pos));
        QCOMPARE(bar->chip_ids(), expected);
        // One change is expected for every row of the table, also for the two where the order ends
        // up the same. A move must not show as a removal followed by an insertion.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(bar->chips().size(), 3);
    }

    void stored_drop_index_wins_over_drop_point() {
        const auto bar = make_bar({"date", "project", "version"});
        const auto data = text_data("version");
        // The move stores index 0, while the drop point at x 500 would on its own mean the end of
        // the row. The chip lands where the line was last shown, and the drop clears that line.
        QVERIFY(send_drag_move(*bar, *data, QPoint(0, 10)));
        QVERIFY(send_drop(*bar, "version", QPoint(500, 10)));
        QCOMPARE(bar->chip_ids(), (Ids{"version", "date", "project"}));
        QVERIFY(!bar->drop_indicator());
    }

    // Both bars hold date, and a search by id would meet the older bar first. The bar that gets
    // the drop must look at its own chips before that, or it would take the chip out of the wrong
    // bar.
    void drop_into_bar_holding_the_id_moves_it_there() {
        const auto older = make_bar({"date"});
        const auto bar = make_bar({"date", "project"});
        QSignalSpy older_changed(older.get(), &NamingBar::changed);
        QVERIFY(send_drop(*bar, "date", QPoint(500, 10)));
        QCOMPARE(bar->chip_ids(), (Ids{"project", "date"}));
        QCOMPARE(older->chip_ids(), Ids{"date"});
        QCOMPARE(older_changed.size(), 0);
    }

    void drags_of_unknown_text_are_refused() {
        const auto bar = make_bar({"date"});
        QSignalSpy changed(bar.get(), &NamingBar::changed);
        // "Date" is the label and not the id, so the match has to respect case; the null string
        // covers a drag with empty text.
        for (const QString& text : {QStringLiteral("hello"), QStringLiteral("Date"), QString()}) {
            const auto data = text_data(text);
            QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
            deliver(*bar, enter);
            QVERIFY(!enter.isAccepted());
            QVERIFY(!send_drag_move(*bar, *data, QPoint(10, 10)));
            QVERIFY(!send_drop(*bar, text, QPoint(10, 10)));
        }
        // The bytes spell a known id, but under another type. Only the text of the drag counts.
        QMimeData no_text;
        no_text.setData("application/octet-stream", "date");
        QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, &no_text, Qt::LeftButton, Qt::NoModifier);
        deliver(*bar, enter);
        QVERIFY(!enter.isAccepted());
        QCOMPARE(bar->chip_ids(), Ids{"date"});
        QCOMPARE(changed.size(), 0);

        // fps is not in this bar, yet the drag is welcome: a known id is enough, wherever its chip
        // is. Entering alone adds nothing.
        const auto known = text_data("fps");
        QDragEnterEvent ok(QPoint(10, 10), Qt::MoveAction, known.get(), Qt::LeftButton, Qt::NoModifier);
        deliver(*bar, ok);
        QVERIFY(ok.isAccepted());
    }

    void add_and_remove_ignore_no_ops() {
        const auto bar = make_bar({"date", "project"});
        QSignalSpy changed(bar.get(), &NamingBar::changed);
        // An id is held once per bar, so adding it again neither moves it nor reports a change;
        // removing an absent id is just as quiet.
        bar->add_chip("date");
        bar->remove_chip("fps");
        QCOMPARE(changed.size(), 0);
        bar->add_chip("fps", 1);
        // An index past the end means the end. The three additions and the one removal make the
        // four changes counted below.
        bar->add_chip("track", 99);
        bar->add_chip("version", 0);
        QCOMPARE(bar->chip_ids(), (Ids{"version", "date", "fps", "project", "track"}));
        bar->remove_chip("fps");
        QCOMPARE(bar->chip_ids(), (Ids{"version", "date", "project", "track"}));
        QCOMPARE(changed.size(), 4);
        QCOMPARE(bar->chips().size(), 4);
        QCOMPARE(bar->chips().at(2)->element_id(), "project");
    }

    // A preset's load replaces a bar's chips in one step: one change, first place kept for an id
    // given twice, nothing at all when the row is already as asked.
    void set_chip_ids_replaces_the_row_at_once() {
        const auto bar = make_bar({"date", "project"});
        QSignalSpy changed(bar.get(), &NamingBar::changed);
        bar->set_chip_ids({"fps", "track", "fps", "date"});
        QCOMPARE(bar->chip_ids(), (Ids{"fps", "track", "date"}));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(bar->chips().size(), 3);
        QCOMPARE(bar->chips().at(1)->element_id(), "track");
        // Asking for the row that is already there must stay silent, so the count is still 1
        // afterwards.
        bar->set_chip_ids({"fps", "track", "date"});
        QCOMPARE(changed.size(), 1);
        bar->set_chip_ids({});
        QCOMPARE(bar->chips().size(), 0);
        QCOMPARE(changed.size(), 2);
    }

    // The highlight lives in the chip widgets, and a change of the row replaces them, so whoever
    // set it has to set it again. For the same reason chips() is read anew after each change
    // instead of keeping pointers to old chips.
    void rebuild_drops_highlight() {
        const auto bar = make_bar({"date", "project"});
        bar->set_highlighted_chip("project");
        QVERIFY(!bar->chips().at(0)->is_highlighted());
        QVERIFY(bar->chips().at(1)->is_highlighted());
        bar->add_chip("fps");
        for (NamingChip* chip : bar->chips()) QVERIFY(!chip->is_highlighted());
        bar->set_highlighted_chip("project");
        bar->set_highlighted_chip(std::nullopt);
        for (NamingChip* chip : bar->chips()) QVERIFY(!chip->is_highlighted());
    }

    void chip_click_reaches_bar() {
        const auto bar = make_bar({"date", "project"});
        QSignalSpy clicked(bar.get(), &NamingBar::chip_clicked);
        QTest::mouseClick(bar->chips().at(1), Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.front().front().toString(), QStringLiteral("project"));
    }

    // The lookup goes over the living bars of the whole process and returns the earliest made that
    // holds the id. A destroyed bar has to drop out of it, or the second lookup would return a
    // dangling pointer. The test relies on earlier tests having destroyed their bars.
    void find_bar_skips_bars_that_are_gone() {
        auto first = std::make_unique<NamingBar>(QStringLiteral("active"));
        first->add_chip("language");
        NamingBar second(QStringLiteral("inactive"));
        second.add_chip("language");
        QCOMPARE(NamingBar::find_bar_with_chip("language"), first.get());
        first.reset();
        QCOMPARE(NamingBar::find_bar_with_chip("language"), &second);
        second.remove_chip("language");
        QVERIFY(NamingBar::find_bar_with_chip("language") == nullptr);
    }

    void builder_starts_with_default_convention() {
        NamingConventionBuilder builder;
        QCOMPARE(builder.title(), QStringLiteral("Naming Convention"));
        QCOMPARE(builder.get_active_elements(), DEFAULT_IDS);
        QVERIFY(builder.inactive_bar()->chip_ids().empty());
        QCOMPARE(builder.active_bar()->bar_type(), QStringLiteral("active"));
        QCOMPARE(builder.inactive_bar()->bar_type(), QStringLiteral("inactive"));
        QCOMPARE(builder.sample_label()->text(), QString());
        // The tags must show as typed, which is why the label's format is checked as plain text
        // below.
        builder.update_preview(QStringLiteral("260301_<b>Project</b>"));
        QCOMPARE(builder.sample_label()->text(), QStringLiteral("Preview: 260301_<b>Project</b>"));
        QCOMPARE(builder.sample_label()->textFormat(), Qt::PlainText);
        // Read out as the sample it shows, like every caption and chip text of the builder.
        QCOMPARE(test::accessible_name(builder.sample_label()),
                 QStringLiteral("Preview: 260301_<b>Project</b>"));
        QCOMPARE(test::labels_named_otherwise(&builder), QStringList());
        QStringList captions;
        // Only direct children: each chip has a label of its own deeper down, which would
        // otherwise mix with the captions.
        for (QLabel* label : builder.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            captions << label->text();
        QVERIFY(captions.contains(QStringLiteral("Active — drag to reorder:")));
        QVERIFY(captions.contains(QStringLiteral("Inactive — drag here to disable:")));
        QVERIFY(!builder.active_bar()->accessibleName().isEmpty());
        QVERIFY(!builder.inactive_bar()->accessibleName().isEmpty());
    }

    // Each bar reports its own half of the move, one losing the chip and one gaining it, and the
    // builder passes on both. A listener to the builder is therefore called twice for one drop.
    void move_between_bars_emits_changed_twice() {
        NamingConventionBuilder builder;
        builder.resize(560, 300);
        builder.show();
        builder.layout()->activate();
        QSignalSpy changed(&builder, &NamingConventionBuilder::changed);
        QSignalSpy active_changed(builder.active_bar(), &NamingBar::changed);
        QSignalSpy inactive_changed(builder.inactive_bar(), &NamingBar::changed);

        QVERIFY(send_drop(*builder.inactive_bar(), "fps", QPoint(10, 10)));
        QCOMPARE(changed.size(), 2);
        QCOMPARE(active_changed.size(), 1);
        QCOMPARE(inactive_changed.size(), 1);
        QVERIFY(!builder.is_active("fps"));
        QCOMPARE(builder.get_active_elements().size(), size_t(10));
        QCOMPARE(builder.inactive_bar()->chip_ids(), Ids{"fps"});
        QCOMPARE(builder.active_bar()->chips().size(), 10);

        // Back to the front of the active bar: used again where it was dropped.
        builder.layout()->activate();
        QVERIFY(send_drop(*builder.active_bar(), "fps", QPoint(0, 10)));
        QCOMPARE(changed.size(), 4);
        QVERIFY(builder.is_active("fps"));
        QCOMPARE(builder.get_active_elements().front(), "fps");
        QVERIFY(builder.inactive_bar()->chip_ids().empty());
    }

    void builder_highlights_both_bars_and_forwards_clicks() {
        NamingConventionBuilder builder;
        // An id that is not a built-in element still gets a chip when added directly.
        builder.inactive_bar()->add_chip("custom_77");
        builder.set_highlighted_chip("custom_77");
        QVERIFY(builder.inactive_bar()->chips().at(0)->is_highlighted());
        for (NamingChip* chip : builder.active_bar()->chips()) QVERIFY(!chip->is_highlighted());
        builder.set_highlighted_chip("track");
        QVERIFY(!builder.inactive_bar()->chips().at(0)->is_highlighted());
        // Track is the sixth of the default ids, hence index 5. Naming a new chip also clears the
        // old one, even when that one is in the other bar.
        QCOMPARE(builder.active_bar()->chips().at(5)->is_highlighted(), true);

        builder.show();
        // The window must be on screen before a simulated click is sent to a chip inside it.
        QVERIFY(QTest::qWaitForWindowExposed(&builder));
        QSignalSpy clicked(&builder, &NamingConventionBuilder::chip_clicked);
        QTest::mouseClick(builder.inactive_bar()->chips().at(0), Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.front().front().toString(), QStringLiteral("custom_77"));
    }

    // A default standing in for an empty input is dimmed in the sample; its tool tip and the
    // description a screen reader reads after it say which input to fill. The sample stays the
    // label's accessible name; typed text stays text (no markup), blanks included. Without
    // defaults the line is the plain sample again.
    void sample_dims_defaults_and_names_the_input() {
        NamingConventionBuilder builder;
        // The values are joined with underscores. The last has two blanks and a tag, because rich
        // text would fold the blanks into one and read the tag as markup.
        const std::vector<Segment> segments = {
            {"date", "260301"}, {"project", "Project"}, {"track", "a  <b>x</b>"}};
        const std::vector<DefaultedInput> defaults = {{"project", QStringLiteral("Project name"), "Project"}};
        builder.update_preview(segments, defaults);
        QLabel* sample = builder.sample_label();
        const QString hint = QStringLiteral("Project name is empty — “Project” is used");
        // text() holds markup while a default is dimmed, so the comparison uses what a reader
        // sees.
        QCOMPARE(test::shown_text(sample), QStringLiteral("Preview: 260301_Project_a  <b>x</b>"));
        QCOMPARE(test::accessible_name(sample), test::shown_text(sample));
        QCOMPARE(test::labels_named_otherwise(&builder), QStringList());
        QCOMPARE(sample->toolTip(), hint);
        // The interface belongs to Qt and is not deleted here. It is read again after the second
        // update, so the description has to follow the label.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(sample);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Description), hint);
        // Only the default is drawn in the dimmed colour.
        QVERIFY(sample->text().contains(QStringLiteral("<span style=\"color: #6b8096;\">Project</span>")));
        QCOMPARE(sample->text().count(QStringLiteral("#6b8096")), 1);

        // With no defaults the label returns to plain text, and the tool tip and description must
        // be emptied too, or they would go on naming an input that is now filled.
        builder.update_preview(segments, {});
        QCOMPARE(sample->textFormat(), Qt::PlainText);
        QCOMPARE(sample->text(), QStringLiteral("Preview: 260301_Project_a  <b>x</b>"));
        QCOMPARE(sample->toolTip(), QString());
        QCOMPARE(iface->text(QAccessible::Description), QString());
    }
};

QTEST_MAIN(NamingBarTest)
#include "naming_bar_test.moc"
