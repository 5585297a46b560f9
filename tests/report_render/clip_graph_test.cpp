// The clip graph's image: its size with and without the short-term panel, the true-peak marker
// and its label, the time labels, and the records it refuses.
#include "velmor/report/render/clip_graph.h"

#include <gtest/gtest.h>

#include <QImage>

#include "common/error.h"
#include "report_fixtures.h"
#include "velmor/report/render/clip_graph_queue.h"

namespace velmor {
namespace {

int count_pixels(const QImage& image, QRgb colour, int tolerance = 24) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(colour)) <= tolerance &&
                std::abs(qGreen(p) - qGreen(colour)) <= tolerance &&
                std::abs(qBlue(p) - qBlue(colour)) <= tolerance)
                ++n;
        }
    return n;
}

TEST(ClipGraph, SizeFollowsShortTermPanel) {
    struct Case {
        const char* what;
        bool with_st_data;
        bool include_st;
        double height_in;
    };
    const Case cases[] = {
        {"short-term data and wanted", true, true, 2.5},
        {"short-term data not wanted", true, false, 1.5},
        {"no short-term data", false, true, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage image = QImage::fromData(
            _render_clip_graph(test::measured_clip("a", 60, c.with_st_data), c.include_st), "PNG");
        ASSERT_FALSE(image.isNull());
        // Cropped to its ink with a small margin: close to the figure's size, never above it.
        EXPECT_LE(image.width(), 910);
        EXPECT_GE(image.width(), 880);
        EXPECT_LE(image.height(), int(c.height_in * 140));
        EXPECT_GE(image.height(), int(c.height_in * 140) - 30);
        EXPECT_NEAR(image.dotsPerMeterX() * 0.0254, 140.0, 0.5);
        // The short-term curve's blue appears only in the two-panel figure.
        const bool has_curve = count_pixels(image, qRgb(0x2a, 0x6a, 0x9a), 6) > 200;
        EXPECT_EQ(c.with_st_data && c.include_st, has_curve);
    }
}

TEST(ClipGraph, TruePeakMarkerOnlyForANumber) {
    LoudnessResult r = test::measured_clip("a", 60, false);
    const QImage with_peak = render_clip_graph_image(r, true);
    r.true_peak = kNaN;
    const QImage without_peak = render_clip_graph_image(r, true);
    const QRgb red = qRgb(0xcc, 0x22, 0x22);
    EXPECT_GT(count_pixels(with_peak, red), 40);
    EXPECT_EQ(count_pixels(without_peak, red), 0);
}

TEST(ClipGraph, PeakLabelNearTheEndStartsAt92Percent) {
    LoudnessResult r = test::measured_clip("a", 100, false);
    r.peak_time = 99.5;  // in the last hundredth of the clip
    const QImage image = render_clip_graph_image(r, true);
    // The panel: the row with the most of its background colour, and that colour's extent in it.
    const int mid = image.height() / 2;
    int frame_left = -1, frame_right = -1, best = 0;
    for (int y = 0; y < image.height(); ++y) {
        int first = -1, last = -1, n = 0;
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == qRgb(0xf7, 0xf7, 0xf7)) {
                if (first < 0) first = x;
                last = x;
                ++n;
            }
        if (n > best) best = n, frame_left = first, frame_right = last;
    }
    ASSERT_GT(frame_right - frame_left, 600);
    const double panel = frame_right - frame_left;
    const int marker_x = frame_left + int(0.995 * panel);
    int label_left = image.width(), label_right = -1;
    for (int y = 0; y < mid; ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (std::abs(x - marker_x) <= 3) continue;
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 0xb0 && qGreen(p) < 0x80 && qBlue(p) < 0x80) {
                label_left = std::min(label_left, x);
                label_right = std::max(label_right, x);
            }
        }
    EXPECT_NEAR(label_left, frame_left + 0.92 * panel, 6);
    EXPECT_LE(label_right, frame_right);
}

// The label drawn at tick `t`, or "(no tick)".
std::string label_at(const std::vector<std::pair<double, std::string>>& labels, double t) {
    for (const auto& [x, label] : labels)
        if (std::abs(x - t) < 1e-9) return label;
    return "(no tick)";
}

TEST(ClipGraph, TimeLabelsCountFromTheFilesTimeReference) {
    LoudnessResult r = test::measured_clip("a", 3.0);
    r.bwf_time_ref = 3600ull * 48000;  // one hour of samples at 48 kHz
    r.sample_rate = 48000;
    r.fps = 24.0;
    const auto labels = graph_time_labels(r);
    EXPECT_EQ(label_at(labels, 0.0), "01:00:00:00");
    EXPECT_EQ(label_at(labels, 1.5), "01:00:01:12");
    EXPECT_LE(labels.back().first, 3.0 + 1e-9);

    r.bwf_time_ref.reset();
    r.fps = 29.97002997002997;
    r.duration = 12.0;
    const auto ntsc = graph_time_labels(r);
    EXPECT_EQ(label_at(ntsc, 0.0), "00:00:00:00");
    EXPECT_EQ(label_at(ntsc, 2.0), "00:00:02:00");  // 30 frames a second

    // The renderer draws these very texts: another origin gives another image.
    LoudnessResult with_ref = test::measured_clip("a", 3.0, false);
    LoudnessResult without_ref = with_ref;
    with_ref.bwf_time_ref = 3600ull * 48000;
    EXPECT_NE(render_clip_graph_image(with_ref), render_clip_graph_image(without_ref));
}

TEST(ClipGraph, RefusesRecordsWithoutAShape) {
    LoudnessResult no_length = test::measured_clip("a", 60);
    no_length.duration = kNaN;
    EXPECT_THROW(_render_clip_graph(no_length), Error);
    LoudnessResult uneven = test::measured_clip("a", 60);
    uneven.wf_min.pop_back();
    EXPECT_THROW(_render_clip_graph(uneven), Error);
}

// The queue hands out each graph exactly as drawn on the calling thread, in the order added,
// whatever the pool's order of work; a graph that cannot be drawn throws its own message at take.
TEST(ClipGraphQueue, GivesEachGraphAsDrawnAndRethrowsFailures) {
    std::vector<LoudnessResult> records;
    for (int i = 0; i < 6; ++i)
        records.push_back(test::measured_clip("c" + std::to_string(i), 10.0 + 7 * i, i % 2));
    records[3].wf_min.pop_back();  // halves of different lengths
    ClipGraphQueue queue(/*ahead=*/1);
    for (const LoudnessResult& r : records) queue.add(r, true);
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        if (i == 3) {
            EXPECT_THROW(queue.take(i), Error);
            continue;
        }
        const layout::DeflatedImage got = queue.take(i);
        const layout::DeflatedImage want = layout::deflate_image(render_clip_graph_image(records[i], true));
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_TRUE(got.data == want.data);
    }
    EXPECT_THROW(queue.take(0), Error);  // each graph is taken once
    EXPECT_THROW(queue.take(records.size()), Error);
}

}  // namespace
}  // namespace velmor
