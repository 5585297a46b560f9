// The clip graph, drawn the way a plotting library would lay it out: panels with a frame, outward
// tick marks, tick labels and a rotated axis title, then the whole figure cropped to its ink.
// Lengths are given in points and converted at 140 dpi; the short-term series of a long clip is
// thinned to a few points per pixel column first, which keeps a three-hour clip as quick to draw
// as a one-minute one without changing a pixel of the curve's extent.
#include "velmor/report/render/clip_graph.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <vector>

#include "common/error.h"
#include "velmor/report/render/tc_fmt.h"

namespace velmor {
namespace {

const QColor AX_BG(0xf7, 0xf7, 0xf7);
const QColor SPINE(0xcc, 0xcc, 0xcc);
const QColor TICK_C(0x88, 0x88, 0x88);
const QColor LABEL_C(0x55, 0x55, 0x55);
const QColor WAVE_C(0x3a, 0x6a, 0x9a);
const QColor PEAK_C(0xcc, 0x22, 0x22);
const QColor BAND_C(0x44, 0xbb, 0x66);
const QColor ST_C(0x2a, 0x6a, 0x9a);
const QColor LUFS_C(0xcc, 0x88, 0x00);

constexpr double AMP_MIN = -1.05, AMP_MAX = 1.05;
constexpr double ST_MIN = -48.0, ST_MAX = -6.0;
constexpr double BAND_LOW = -24.0, BAND_HIGH = -22.0;

double px(double points) { return points * GRAPH_DPI / 72.0; }

QFont font_pt(double points) {
    QFont font(QStringLiteral("Helvetica"));
    font.setPixelSize(std::max(1, int(std::lround(px(points)))));
    return font;
}

// A value range mapped onto a pixel range (top to bottom for the vertical axis).
struct Axis {
    double lo, hi;  // data
    double p0, p1;  // pixels where lo and hi land
    double map(double v) const { return p0 + (v - lo) / (hi - lo) * (p1 - p0); }
};

// Tidy tick positions in seconds over [0, duration]: steps of 1, 2 or 5 times a power of ten,
// about six of them.
std::vector<double> time_ticks(double duration) {
    const double raw = duration / 6.0;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double step = mag;
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        step = m * mag;
        if (raw <= step) break;
    }
    std::vector<double> ticks;
    for (double t = 0.0; t <= duration * (1 + 1e-9); t += step) ticks.push_back(t);
    return ticks;
}

void draw_frame(QPainter& p, const QRectF& r) {
    p.setPen(QPen(SPINE, px(0.8)));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}

void draw_y_axis(QPainter& p, const QRectF& r, const Axis& y, const std::vector<double>& ticks, int decimals,
                 const QString& title) {
    p.setFont(font_pt(6));
    const QFontMetricsF fm(p.font());
    const double tick_len = px(2.5);
    double widest = 0;
    for (double v : ticks) {
        const double yy = y.map(v);
        p.setPen(QPen(TICK_C, px(0.6)));
        p.drawLine(QPointF(r.left() - tick_len, yy), QPointF(r.left(), yy));
        const QString text = QString::number(v, 'f', decimals);
        widest = std::max(widest, fm.horizontalAdvance(text));
        const QRectF box(r.left() - tick_len - px(2) - px(40), yy - fm.height() / 2, px(40), fm.height());
        p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, text);
    }
    p.save();
    p.setPen(LABEL_C);
    p.translate(r.left() - tick_len - px(2) - widest - px(3), r.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-r.height(), -fm.height(), 2 * r.height(), fm.height()),
               Qt::AlignHCenter | Qt::AlignBottom, title);
    p.restore();
}

void draw_time_axis(QPainter& p, const QRectF& r, const Axis& x, const LoudnessResult& res, double duration) {
    p.setFont(font_pt(6));
    const QFontMetricsF fm(p.font());
    const double tick_len = px(2.5);
    for (const auto& [t, label] : graph_time_labels(res)) {
        const double xx = x.map(t);
        p.setPen(QPen(TICK_C, px(0.6)));
        p.drawLine(QPointF(xx, r.bottom()), QPointF(xx, r.bottom() + tick_len));
        const QString text = QString::fromStdString(label);
        const double w = fm.horizontalAdvance(text) + px(4);
        p.drawText(QRectF(xx - w / 2, r.bottom() + tick_len + px(1), w, fm.height()),
                   Qt::AlignHCenter | Qt::AlignTop, text);
    }
}

void draw_waveform_panel(QPainter& p, const QRectF& r, const LoudnessResult& res, double duration,
                         bool time_labels) {
    const Axis x{0.0, duration, r.left(), r.right()};
    const Axis y{AMP_MIN, AMP_MAX, r.bottom(), r.top()};
    p.fillRect(r, AX_BG);
    p.save();
    p.setClipRect(r);
    const std::size_t n = res.wf_max.size();
    if (n >= 2) {
        QPolygonF poly;
        poly.reserve(qsizetype(2 * n));
        for (std::size_t k = 0; k < n; ++k)
            poly << QPointF(x.map(double(k) * duration / double(n - 1)), y.map(res.wf_max[k]));
        for (std::size_t k = n; k-- > 0;)
            poly << QPointF(x.map(double(k) * duration / double(n - 1)), y.map(res.wf_min[k]));
        QColor fill = WAVE_C;
        fill.setAlphaF(0.85f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawPolygon(poly);
    }
    if (std::isfinite(res.true_peak)) {
        const double peak_time = std::isfinite(res.peak_time) ? res.peak_time : 0.0;
        QPen dashed(PEAK_C, px(1.0));
        dashed.setStyle(Qt::DashLine);
        p.setPen(dashed);
        p.drawLine(QPointF(x.map(peak_time), r.top()), QPointF(x.map(peak_time), r.bottom()));
    }
    p.restore();
    if (std::isfinite(res.true_peak)) {
        const double peak_time = std::isfinite(res.peak_time) ? res.peak_time : 0.0;
        p.setFont(font_pt(6.5));
        p.setPen(PEAK_C);
        const double left = x.map(std::min(peak_time + 0.01 * duration, 0.92 * duration));
        const double baseline = r.bottom() - 0.82 * r.height();
        p.drawText(QPointF(left, baseline),
                   QStringLiteral("TP ") + QString::number(res.true_peak, 'f', 1) + QStringLiteral(" dB"));
    }
    draw_frame(p, r);
    draw_y_axis(p, r, y, {-1.0, -0.5, 0.0, 0.5, 1.0}, 1, QStringLiteral("Amplitude"));
    if (time_labels) draw_time_axis(p, r, x, res, duration);
}

// The series as drawn: where it has more than a few points per pixel column, each column keeps its
// first, lowest, highest and last point in time order, which draws the same line.
QPolygonF st_polyline(const std::vector<std::pair<double, double>>& data, const Axis& x, const Axis& y) {
    QPolygonF line;
    const double columns = std::abs(x.p1 - x.p0);
    if (double(data.size()) <= 4.0 * columns) {
        line.reserve(qsizetype(data.size()));
        for (const auto& [t, v] : data)
            if (std::isfinite(t) && std::isfinite(v)) line << QPointF(x.map(t), y.map(v));
        return line;
    }
    line.reserve(qsizetype(4 * columns) + 8);
    bool open = false;
    long column = 0;
    QPointF first, low, high, last;
    auto flush = [&] {
        if (!open) return;
        line << first;
        if (low.x() <= high.x()) {
            line << low << high;
        } else {
            line << high << low;
        }
        line << last;
    };
    for (const auto& [t, v] : data) {
        if (!std::isfinite(t) || !std::isfinite(v)) continue;
        const QPointF pt(x.map(t), y.map(v));
        const long c = long(std::floor(pt.x()));
        if (!open || c != column) {
            flush();
            open = true;
            column = c;
            first = low = high = last = pt;
            continue;
        }
        if (pt.y() > low.y()) low = pt;  // pixel rows grow downwards: larger y is the lower value
        if (pt.y() < high.y()) high = pt;
        last = pt;
    }
    flush();
    return line;
}

void draw_st_panel(QPainter& p, const QRectF& r, const LoudnessResult& res, double duration) {
    const Axis x{0.0, duration, r.left(), r.right()};
    const Axis y{ST_MIN, ST_MAX, r.bottom(), r.top()};
    p.fillRect(r, AX_BG);
    p.save();
    p.setClipRect(r);
    QColor band = BAND_C;
    band.setAlphaF(0.18f);
    p.fillRect(QRectF(QPointF(r.left(), y.map(BAND_HIGH)), QPointF(r.right(), y.map(BAND_LOW))), band);
    p.setPen(QPen(ST_C, px(0.9), Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(st_polyline(res.st_data, x, y));
    if (std::isfinite(res.lufs)) {
        QPen dashed(LUFS_C, px(0.8));
        dashed.setStyle(Qt::DashLine);
        p.setPen(dashed);
        p.drawLine(QPointF(r.left(), y.map(res.lufs)), QPointF(r.right(), y.map(res.lufs)));
    }
    p.restore();
    if (std::isfinite(res.lufs)) {
        p.setFont(font_pt(5.5));
        p.setPen(LUFS_C);
        const QFontMetricsF fm(p.font());
        const double right = x.map(0.99 * duration);
        const QString text = QString::number(res.lufs, 'f', 1);
        p.drawText(QRectF(right - px(60), y.map(res.lufs) - fm.height() / 2, px(60), fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, text);
    }
    draw_frame(p, r);
    std::vector<double> ticks;
    for (double v = ST_MIN; v <= ST_MAX; v += 6.0) ticks.push_back(v);
    draw_y_axis(p, r, y, ticks, 0, QStringLiteral("S LUFS"));
    draw_time_axis(p, r, x, res, duration);
}

// The smallest rectangle holding every pixel that is not white.
QRect ink_bounds(const QImage& image) {
    const int width = image.width(), height = image.height();
    int left = width, right = -1, top = height, bottom = -1;
    for (int row = 0; row < height; ++row) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(row));
        int first = -1, last = -1;
        for (int col = 0; col < width; ++col) {
            if ((line[col] & 0xffffffu) != 0xffffffu) {
                if (first < 0) first = col;
                last = col;
            }
        }
        if (first < 0) continue;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, row);
        bottom = row;
    }
    if (right < 0) return image.rect();
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

std::vector<std::pair<double, std::string>> graph_time_labels(const LoudnessResult& result) {
    std::vector<std::pair<double, std::string>> labels;
    if (!std::isfinite(result.duration) || result.duration <= 0.0) return labels;
    const TimecodeBase base = timecode_base(result);
    for (double t : time_ticks(result.duration)) labels.emplace_back(t, _tc_fmt(t, base));
    return labels;
}

bool graph_has_st_panel(const LoudnessResult& result, bool include_st) {
    return include_st && !result.st_data.empty();
}

void check_clip_graph(const LoudnessResult& result) {
    if (!std::isfinite(result.duration) || result.duration <= 0.0)
        throw Error("the clip has no length to draw");
    if (result.wf_max.size() != result.wf_min.size())
        throw Error("the waveform envelope's upper and lower halves differ in length");
}

QImage render_clip_graph_image(const LoudnessResult& result, bool include_st) {
    check_clip_graph(result);
    const double duration = result.duration;

    const bool with_st = graph_has_st_panel(result, include_st);
    const int width = int(std::lround(GRAPH_WIDTH_IN * GRAPH_DPI));
    const int height = int(std::lround((with_st ? GRAPH_HEIGHT_WITH_ST_IN : GRAPH_HEIGHT_IN) * GRAPH_DPI));
    // One canvas per thread, drawn over again for every graph: a fresh megabyte-sized image per
    // graph costs more in page faults than the drawing itself. Only the cropped copy leaves.
    static thread_local QImage canvas;
    if (canvas.width() != width || canvas.height() != height)
        canvas = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    QImage& image = canvas;
    const int dots_per_metre = int(std::lround(GRAPH_DPI / 0.0254));
    image.fill(Qt::white);

    // Room for the axis title and tick labels on the left, the time labels below and half the last
    // one on the right.
    const double left = px(34), right = width - px(20), top = px(5), bottom = height - px(15);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (with_st) {
        // Heights 1.6 : 1.0, the gap a tenth of their mean.
        const double unit = (bottom - top) / (1.6 + 1.0 + 0.1 * 1.3);
        const QRectF wave(QPointF(left, top), QPointF(right, top + 1.6 * unit));
        const QRectF st(QPointF(left, wave.bottom() + 0.13 * unit), QPointF(right, bottom));
        draw_waveform_panel(p, wave, result, duration, false);
        draw_st_panel(p, st, result, duration);
    } else {
        draw_waveform_panel(p, QRectF(QPointF(left, top), QPointF(right, bottom)), result, duration, true);
    }
    p.end();

    const int margin = int(std::lround(0.05 * GRAPH_DPI));
    const QRect crop = ink_bounds(image).adjusted(-margin, -margin, margin, margin).intersected(image.rect());
    QImage cropped = image.copy(crop);
    cropped.setDotsPerMeterX(dots_per_metre);
    cropped.setDotsPerMeterY(dots_per_metre);
    return cropped;
}

QByteArray _render_clip_graph(const LoudnessResult& result, bool include_st) {
    const QImage image = render_clip_graph_image(result, include_st);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) throw Error("the graph could not be encoded as PNG");
    return png;
}

}  // namespace velmor
