// The layout engine. Paragraph lines are placed at a fixed leading (baseline to baseline) rather
// than at the font's own line height, so a 9 pt paragraph is 11.7 pt a line whatever font pango
// falls back to for a glyph. Metrics are taken unhinted, as a PDF is drawn at any scale.
//
// Page footers ("Page 3 of 12") need the page count, which only the finished layout knows, and a
// cairo PDF surface cannot go back to a page it has shown. They are therefore drawn afterwards
// onto pages of their own, one per page of the report, and laid over the report's pages with
// libqpdf while it rewrites the file anyway.
//
// cairo 1.16 leaves an entry for an object it never writes in the cross-reference table of a file
// with links, and can write a page's /XObject key twice; readers cope, checkers warn. The finished
// file is therefore read back with libqpdf and written out again, which keeps only the objects
// that exist.
#include "velmor/report/render/page_layout.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <zlib.h>

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "common/error.h"

namespace velmor::layout {
namespace {

// The standard PDF sans; fontconfig gives its metric twin (Nimbus Sans) where Helvetica itself is
// not installed, and falls back per glyph for scripts and emoji it lacks.
constexpr char FONT_FAMILY[] = "Helvetica";

void set_rgb(cairo_t* cr, const Rgb& c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

// Clamping comes before the scaling because a value past 65535 would wrap in 16 bits: 1.2 would
// turn into 78642 and be stored as 13106, a dark shade. In range, 0.5 gives 32767.5, which rounds
// to 32768.
guint16 channel16(double v) { return guint16(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0)); }

}  // namespace

Paragraph::Paragraph(std::vector<TextRun> runs, TextStyle style, std::string link_dest)
    : runs_(std::move(runs)), style_(style), link_dest_(std::move(link_dest)) {}

// Plain text becomes a single run without a colour of its own, so it takes the style's colour when
// drawn.
Paragraph::Paragraph(std::string text, TextStyle style, std::string link_dest)
    : Paragraph(std::vector<TextRun>{{std::move(text), std::nullopt}}, style, std::move(link_dest)) {}

// The pango layout is the one resource held by hand here. It exists only once wrap() has run,
// hence the test.
Paragraph::~Paragraph() {
    if (layout_) g_object_unref(layout_);
}

// Builds the pango layout for this width and returns the height as line count times leading, not
// pango's own measure. It may be called again with another width: the old layout is dropped and a
// new one made. draw() relies on the layout, line count and font size left behind here.
double Paragraph::wrap(Canvas& canvas, double width) {
    if (layout_) g_object_unref(layout_);
    layout_ = pango_layout_new(canvas.pango);

    std::string text;
    PangoAttrList* attrs = pango_attr_list_new();
    for (const TextRun& run : runs_) {
        // Text that is not valid UTF-8 would make pango drop the whole paragraph: show the
        // replacement character for the bad bytes instead.
        const std::string piece =
            QString::fromUtf8(run.text.data(), qsizetype(run.text.size())).toStdString();
        // A run without a colour gets no attribute and is drawn in the colour draw() sets on the
        // cairo context.
        if (run.color) {
            PangoAttribute* a = pango_attr_foreground_new(channel16(run.color->r), channel16(run.color->g),
                                                          channel16(run.color->b));
            // Pango counts attribute ranges in UTF-8 bytes, so the range is measured on the
            // cleaned piece, not on the run as given. After five bytes of text, a run of "A" and
            // one bad byte covers 5 to 9, as the replacement character takes three bytes.
            a->start_index = guint(text.size());
            a->end_index = guint(text.size() + piece.size());
            // The list takes ownership of the attribute, so it is not freed here.
            pango_attr_list_insert(attrs, a);
        }
        text += piece;
    }
    // A break inside a word gets no hyphen: a path or a clip name must read exactly as it is.
    pango_attr_list_insert(attrs, pango_attr_insert_hyphens_new(FALSE));
    pango_layout_set_text(layout_, text.data(), int(text.size()));
    pango_layout_set_attributes(layout_, attrs);
    // The layout holds its own reference to the list; this gives up ours.
    pango_attr_list_unref(attrs);

    // The full size has to be set before shrink_to_fit(), which measures the text at that size and
    // scales down from it.
    set_font_size(style_.size);
    if (style_.min_size > 0) shrink_to_fit(width);

    // Pango reads a negative width as "do not wrap", so a column narrower than its insets is held
    // at one point instead. This must also follow shrink_to_fit(), which switches wrapping off to
    // measure.
    pango_layout_set_width(layout_, int(std::floor(std::max(width, 1.0) * PANGO_SCALE)));
    // With break_words, a word too long for the line is split between characters; without it, the
    // word stays whole and runs past the width.
    pango_layout_set_wrap(layout_, style_.break_words ? PANGO_WRAP_WORD_CHAR : PANGO_WRAP_WORD);
    pango_layout_set_alignment(layout_, style_.align == Align::Center  ? PANGO_ALIGN_CENTER
                                        : style_.align == Align::Right ? PANGO_ALIGN_RIGHT
                                                                       : PANGO_ALIGN_LEFT);
    // Pango reports one line even for empty text. Counting it as zero gives an empty paragraph no
    // height and lets draw() skip it.
    lines_ = text.empty() ? 0 : pango_layout_get_line_count(layout_);
    return lines_ * style_.line_height();
}

// Replaces the layout's whole font description, so family and weight are set again along with the
// size. The size is absolute, in the canvas's own units, so no screen resolution enters into it.
// drawn_size_ remembers it for the baseline in draw().
void Paragraph::set_font_size(double size) {
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, FONT_FAMILY);
    pango_font_description_set_weight(font, style_.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout_, font);
    pango_font_description_free(font);
    drawn_size_ = size;
}

// Picks a smaller font in one step, from the ratio of the wanted to the natural width. Text of
// size 10 that is 200 wide gets 0.99 * 10 * 150 / 200 = 7.425 in a width of 150. If min_size is 8,
// it gets 8 and wraps onto further lines. The leading still comes from the style and does not
// shrink.
void Paragraph::shrink_to_fit(double width) {
    pango_layout_set_width(layout_, -1);  // the text's natural width, on one line
    PangoRectangle logical;
    pango_layout_get_extents(layout_, nullptr, &logical);
    const double natural = double(logical.width) / PANGO_SCALE;
    if (natural > width && natural > 0)
        // A hair under the exact ratio, so rounding cannot push the text onto a second line.
        set_font_size(std::max(style_.min_size, 0.99 * style_.size * std::max(width, 0.0) / natural));
}

// Shows the lines one at a time, taking only their horizontal place from pango and setting the
// vertical one by the fixed leading. `y` is the top of the paragraph, not a baseline. Without a
// wrap() before it, nothing is drawn.
void Paragraph::draw(Canvas& canvas, double x, double y) {
    if (!layout_ || lines_ == 0) return;
    cairo_t* cr = canvas.cr;
    cairo_save(cr);
    set_rgb(cr, style_.color);
    // The tag makes what is drawn up to its end a link to the Anchor of the same name. Begin and
    // end have to pair up, so both depend on the same test.
    if (!link_dest_.empty()) cairo_tag_begin(cr, CAIRO_TAG_LINK, ("dest='" + link_dest_ + "'").c_str());
    const double leading = style_.line_height();
    // The baseline sits so that the line's ascent and descent share the leading's spare room.
    const double first_baseline = (leading - drawn_size_) / 2.0 + 0.8 * drawn_size_;
    // For 9 pt text on a leading of 11.7, the first baseline lies 1.35 + 7.2 = 8.55 below the top,
    // the next at 20.25. The 0.8 is the share of the font size taken to lie above the baseline.
    PangoLayoutIter* iter = pango_layout_get_iter(layout_);
    int index = 0;
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        // logical.x holds the shift that centring or right alignment gives the line; leaving it
        // out would set all text flush left.
        cairo_move_to(cr, x + double(logical.x) / PANGO_SCALE, y + first_baseline + index * leading);
        pango_cairo_show_layout_line(cr, line);
        ++index;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    if (!link_dest_.empty()) cairo_tag_end(cr, CAIRO_TAG_LINK);
    cairo_restore(cr);
}

Image::Image(QByteArray png, double width, double height)
    : png_(std::move(png)), width_(width), height_(height) {}

namespace {

// Read position in a PNG held in memory, carried from one cairo callback to the next.
struct PngReader {
    const QByteArray* bytes;
    qsizetype at = 0;
};

// Cairo asks for exact amounts, so a request running past the end is an error, not a short read. A
// truncated PNG thus ends as a failed surface in Image::draw().
cairo_status_t read_png_bytes(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<PngReader*>(closure);
    if (reader->at + qsizetype(length) > reader->bytes->size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes->constData() + reader->at, length);
    reader->at += qsizetype(length);
    return CAIRO_STATUS_SUCCESS;
}

// Draws `surface` scaled into the box (x, y, width, height); the PDF surface keeps its own
// reference until the page is written.
void paint_scaled(Canvas& canvas, cairo_surface_t* surface, double x, double y, double width, double height) {
    // An empty surface would make the scale below a division by zero.
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    if (w <= 0 || h <= 0) return;
    cairo_t* cr = canvas.cr;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // From here on one unit is one source pixel, which is why the rectangle is w by h. A picture
    // 800 pixels wide in a box of 400 is scaled by 0.5. Width and height scale separately, so the
    // box decides the proportions.
    cairo_scale(cr, width / w, height / h);
    cairo_set_source_surface(cr, surface, 0, 0);
    // The filter belongs to the current source pattern, so it can only be set once the surface is
    // the source.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    cairo_restore(cr);
}

}  // namespace

// Decodes the PNG anew at each draw, so only the compressed bytes are held between draws.
void Image::draw(Canvas& canvas, double x, double y) {
    PngReader reader{&png_};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(read_png_bytes, &reader);
    // Cairo reports failure through the status of the surface it returns, not through a null
    // pointer. The failed surface is released like any other before the throw.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        throw Error("an image of the report could not be read");
    }
    paint_scaled(canvas, surface, x, y, width_, height_);
    cairo_surface_destroy(surface);
}

namespace {

// The stand-in's first pixel ("VLM"); its second is the picture's number.
constexpr std::uint32_t RASTER_MARK = 0x564c4d;

}  // namespace

// Turns a picture into a zlib stream of packed RGB rows, three bytes a pixel with no padding or
// alpha. That is the form replace_stand_ins() puts into the PDF unchanged, under /FlateDecode, so
// the byte layout here and the image dictionary there must agree.
DeflatedImage deflate_image(const QImage& source) {
    // Row by row through one small buffer: no megabyte-sized copy of the picture is made.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    DeflatedImage out{image.width(), image.height(), {}};
    z_stream zs{};
    if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK)
        throw Error("a picture of the report could not be compressed");
    const std::size_t row_bytes = std::size_t(image.width()) * 3;
    // The output is sized for the worst case of the whole picture, so deflate never runs out of
    // room and needs no loop to empty its buffer. An 800 by 200 picture asks for the bound of 2400
    // * 200 = 480000 bytes. The surplus is cut off once the true length is known.
    out.data.resize(qsizetype(deflateBound(&zs, uLong(row_bytes * std::size_t(image.height())))));
    zs.next_out = reinterpret_cast<Bytef*>(out.data.data());
    zs.avail_out = uInt(out.data.size());
    std::vector<unsigned char> rgb(row_bytes);
    int status = Z_OK;
    for (int row = 0; row < image.height() && status == Z_OK; ++row) {
        const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(row));
        for (int col = 0; col < image.width(); ++col) {
            // Premultiplied colours are darkened by their alpha and have to be scaled back, as
            // alpha itself is dropped: a red of 64 at alpha 128 becomes about 128. Opaque pixels
            // are the same in both forms and skip the division.
            const QRgb p = qAlpha(pixels[col]) == 255 ? pixels[col] : qUnpremultiply(pixels[col]);
            rgb[3 * std::size_t(col)] = (unsigned char)qRed(p);
            rgb[3 * std::size_t(col) + 1] = (unsigned char)qGreen(p);
            rgb[3 * std::size_t(col) + 2] = (unsigned char)qBlue(p);
        }
        zs.next_in = rgb.data();
        zs.avail_in = uInt(row_bytes);
        status = deflate(&zs, Z_NO_FLUSH);
    }
    // A row that failed leaves its status in place and skips the finish. Only a complete stream
    // reaches Z_STREAM_END, so one test after deflateEnd() covers both, with the zlib state
    // already released.
    if (status == Z_OK) status = deflate(&zs, Z_FINISH);
    out.data.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    if (status != Z_STREAM_END) throw Error("a picture of the report could not be compressed");
    return out;
}

RasterImage::RasterImage(Source source, double width, double height, Fallback fallback)
    : source_(std::move(source)), width_(width), height_(height), fallback_(std::move(fallback)) {}

void RasterImage::draw(Canvas& canvas, double x, double y) {
    // The source is called once. Its picture or its error message is kept, so a second draw
    // repeats the outcome without asking again.
    if (!picture_ && !failure_) {
        try {
            picture_ = source_();
        } catch (const std::exception& e) {
            failure_ = e.what();
        }
        source_ = nullptr;  // what it holds is no longer needed
    }
    // A picture that could not be made does not end the report: a notice built from the error text
    // takes its place. The notice is wrapped first, since drawing depends on what wrapping
    // measured.
    if (failure_) {
        std::unique_ptr<Flowable> notice = fallback_(*failure_);
        notice->wrap(canvas, width_);
        notice->draw(canvas, x, y);
        return;
    }
    // The canvas of the footer pages is built without a picture list, so a raster picture in a
    // footer ends here.
    if (!canvas.rasters) throw Error("a picture of the report has no place to go");
    if (picture_->width <= 0 || picture_->height <= 0) return;
    // The number is taken before the picture is appended, so it equals its index. Drawing the same
    // object twice lists it twice, under two numbers.
    const std::uint32_t number = std::uint32_t(canvas.rasters->size());
    canvas.rasters->push_back(*picture_);  // the bytes are shared, not copied

    // Two pixels in one row: the mark and the number. RGB24 keeps 24 bits of a pixel, so a number
    // has to stay below 16777216.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2, 1);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        throw Error("an image of the report could not be drawn");
    }
    // Cairo requires a flush before its pixels are touched directly and mark_dirty after, or it
    // may go on using what it had cached.
    cairo_surface_flush(surface);
    auto* pixels = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface));
    pixels[0] = RASTER_MARK;
    pixels[1] = number;
    cairo_surface_mark_dirty(surface);
    paint_scaled(canvas, surface, x, y, width_, height_);
    cairo_surface_destroy(surface);
}

// An empty tag pair that draws nothing and takes its place from the x and y attributes. The name
// is what a Paragraph's link_dest refers to.
void Anchor::draw(Canvas& canvas, double x, double y) {
    const std::string attrs = "name='" + name_ + "' x=" + std::to_string(x) + " y=" + std::to_string(y);
    cairo_tag_begin(canvas.cr, CAIRO_TAG_DEST, attrs.c_str());
    cairo_tag_end(canvas.cr, CAIRO_TAG_DEST);
}

// Stacks the parts and reports their sum as one height. The pager sees a single item and so moves
// it whole to the next page, never splitting it. The separate heights are kept for draw(), which
// needs them to step down.
double KeepTogether::wrap(Canvas& canvas, double width) {
    heights_.clear();
    double total = 0;
    for (auto& f : content_) {
        heights_.push_back(f->wrap(canvas, width));
        total += heights_.back();
    }
    return total;
}

void KeepTogether::draw(Canvas& canvas, double x, double y) {
    for (std::size_t i = 0; i < content_.size(); ++i) {
        content_[i]->draw(canvas, x, y);
        y += heights_[i];
    }
}

// Wraps one paragraph as a table cell; a link applies to the paragraph's text, not to the cell's
// area.
Cell text_cell(std::string text, TextStyle style, Insets insets, std::optional<Rgb> background, VAlign valign,
               std::string link_dest) {
    Cell cell;
    cell.content.push_back(std::make_unique<Paragraph>(std::move(text), style, std::move(link_dest)));
    cell.insets = insets;
    cell.background = background;
    cell.valign = valign;
    return cell;
}

Table::Table(std::vector<double> column_widths, std::vector<std::vector<Cell>> rows, TableStyle style)
    : widths_(std::move(column_widths)), rows_(std::move(rows)), style_(std::move(style)) {
    // The measuring and drawing loops index a row by column number without checking, so an uneven
    // row has to be refused here.
    for (const auto& row : rows_)
        if (row.size() != widths_.size())
            throw Error("a table row has a different number of cells than columns");
}

double Table::total_width() const {
    double w = 0;
    for (double c : widths_) w += c;
    return w;
}

// The row heights come from wrap(), so this may only be called after it.
double Table::header_height() const {
    double h = 0;
    for (int r = 0; r < header_rows(); ++r) h += row_heights_[std::size_t(r)];
    return h;
}

// Measures all cells at the fixed column widths; the width on offer is ignored. A row is as tall
// as its tallest cell with insets: contents of 10 and 22 with insets of 3 above and below give 28.
// These heights drive both the pager's page breaks and the drawing.
double Table::wrap(Canvas& canvas, double) {
    row_heights_.assign(rows_.size(), 0.0);
    // Emptied, not just resized, because the heights are appended below and a second wrap() would
    // otherwise add to the first.
    content_heights_.assign(rows_.size(), {});
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        content_heights_[r].resize(widths_.size());
        for (std::size_t c = 0; c < widths_.size(); ++c) {
            Cell& cell = rows_[r][c];
            const double inner = widths_[c] - cell.insets.left - cell.insets.right;
            double h = 0;
            for (auto& f : cell.content) {
                content_heights_[r][c].push_back(f->wrap(canvas, inner));
                h += content_heights_[r][c].back();
            }
            row_heights_[r] = std::max(row_heights_[r], h + cell.insets.top + cell.insets.bottom);
        }
    }
    double total = 0;
    for (double h : row_heights_) total += h;
    return total;
}

void Table::draw(Canvas& canvas, double x, double y) { draw_rows(canvas, x, y, header_rows(), row_count()); }

// Draws the header rows and then the body rows from `first` up to but not including `last`, so a
// table continued on another page repeats its header. `first` should not be below header_rows(),
// or header rows would appear twice. With first equal to last, only the header is drawn. Returns
// the height used.
double Table::draw_rows(Canvas& canvas, double x, double y, int first, int last) {
    std::vector<int> order;
    for (int r = 0; r < header_rows(); ++r) order.push_back(r);
    for (int r = first; r < last; ++r) order.push_back(r);
    cairo_t* cr = canvas.cr;

    // The tops are remembered because the lines are stroked after all cells are painted; drawn row
    // by row, they would be half covered by the next row's background.
    std::vector<double> tops;
    double top = y;
    for (int r : order) {
        tops.push_back(top);
        double left = x;
        for (std::size_t c = 0; c < widths_.size(); ++c) {
            Cell& cell = rows_[std::size_t(r)][c];
            const double h = row_heights_[std::size_t(r)];
            if (cell.background) {
                set_rgb(cr, *cell.background);
                cairo_rectangle(cr, left, top, widths_[c], h);
                cairo_fill(cr);
            }
            double content = 0;
            for (double ch : content_heights_[std::size_t(r)][c]) content += ch;
            double cy = top + cell.insets.top;
            // The spare height between the insets is split evenly. In a row of 30 with insets of 4
            // and content of 10, the spare is 12, so the content starts 4 + 6 = 10 below the top.
            // Any other alignment starts right at the top inset.
            if (cell.valign == VAlign::Middle)
                cy = top + cell.insets.top + (h - cell.insets.top - cell.insets.bottom - content) / 2.0;
            for (std::size_t i = 0; i < cell.content.size(); ++i) {
                cell.content[i]->draw(canvas, left + cell.insets.left, cy);
                cy += content_heights_[std::size_t(r)][c][i];
            }
            left += widths_[c];
        }
        top += row_heights_[std::size_t(r)];
    }
    const double bottom = top;
    const double right = x + total_width();

    auto stroke = [&](const Line& line, double x0, double y0, double x1, double y1) {
        set_rgb(cr, line.color);
        cairo_set_line_width(cr, line.width);
        cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x1, y1);
        cairo_stroke(cr);
    };
    // Row positions are those of the rows drawn in this call, so the grid closes at the bottom of
    // the part on this page.
    if (style_.grid) {
        for (std::size_t i = 0; i < order.size(); ++i) {
            stroke(*style_.grid, x, tops[i], right, tops[i]);
        }
        stroke(*style_.grid, x, bottom, right, bottom);
        double left = x;
        stroke(*style_.grid, left, y, left, bottom);
        for (double w : widths_) {
            left += w;
            stroke(*style_.grid, left, y, left, bottom);
        }
    }
    // The style names rows by their number in the whole table, so they are looked up in `order`. A
    // line under a header row thus returns on every page the table reaches, while one under a body
    // row shows only where that row is.
    for (const auto& [row, line] : style_.line_below) {
        for (std::size_t i = 0; i < order.size(); ++i)
            if (order[i] == row) {
                const double yy = tops[i] + row_heights_[std::size_t(row)];
                stroke(line, x, yy, right, yy);
            }
    }
    if (style_.box) {
        set_rgb(cr, style_.box->color);
        cairo_set_line_width(cr, style_.box->width);
        cairo_rectangle(cr, x, y, right - x, bottom - y);
        cairo_stroke(cr);
    }
    return bottom - y;
}

namespace {

cairo_status_t append_to_bytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<QByteArray*>(closure)->append(reinterpret_cast<const char*>(data), qsizetype(length));
    return CAIRO_STATUS_SUCCESS;
}

// Returns a context the caller has to release with g_object_unref. The report and its footers both
// use it, so text is measured alike in the two. Pango copies the font options, so they can be
// destroyed at once.
PangoContext* unhinted_pango_context(cairo_t* cr) {
    PangoContext* pango = pango_cairo_create_context(cr);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(pango, options);
    cairo_font_options_destroy(options);
    return pango;
}

// A document of `pages` pages that hold only their footers.
QByteArray draw_footer_pages(const PageGeometry& page, int pages, const PageFooter& footer) {
    // Cairo writes into this through append_to_bytes until the surface is finished, so it has to
    // outlive the surface.
    QByteArray raw;
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(append_to_bytes, &raw, page.width, page.height);
    cairo_t* cr = cairo_create(surface);
    PangoContext* pango = unhinted_pango_context(cr);
    Canvas canvas{cr, pango};
    std::string failure;
    // An exception from a footer is held as text until the cairo and pango objects are released,
    // as nothing else would free them.
    try {
        for (int p = 1; p <= pages; ++p) {
            Story story = footer(p, pages);
            // Footers start FOOTER_OFFSET below the lower edge of the frame, inside the bottom
            // margin, and stack downwards. They are not checked against the page's end.
            double y = page.height - page.margin_bottom + FOOTER_OFFSET;
            for (auto& item : story) {
                const double h = item->wrap(canvas, page.frame_width());
                item->draw(canvas, page.margin_left, y);
                y += h;
            }
            // A page is ended even if its footer is empty; otherwise later footers would move up a
            // page in lay_over_pages().
            cairo_show_page(cr);
        }
    } catch (const std::exception& e) {
        failure = e.what();
    }
    g_object_unref(pango);
    cairo_destroy(cr);
    // Finishing writes the rest of the PDF, so a failure may show up only now. The status is
    // therefore read after this and before the surface is destroyed.
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (!failure.empty()) throw Error("the page footers could not be drawn: " + failure);
    if (status != CAIRO_STATUS_SUCCESS)
        throw Error(std::string("the page footers could not be drawn: ") + cairo_status_to_string(status));
    return raw;
}

// Lays page i of `overlay` over page i of `pdf`, on top of what is there. The page's own content
// is wrapped in q/Q so a graphics state it leaves behind cannot move the overlay.
void lay_over_pages(QPDF& pdf, QPDF& overlay) {
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    std::vector<QPDFPageObjectHelper> over = QPDFPageDocumentHelper(overlay).getAllPages();
    for (std::size_t i = 0; i < pages.size() && i < over.size(); ++i) {
        QPDFPageObjectHelper& page = pages[i];
        // A footer page becomes a form XObject, a self-contained drawing with its own resources,
        // so its font names cannot clash with those of the page.
        QPDFObjectHandle form = pdf.copyForeignObject(over[i].getFormXObjectForPage());
        // With `true`, a resource dictionary shared with other pages is copied first, so the
        // footer's entry is added to this page alone.
        QPDFObjectHandle resources = page.getAttribute("/Resources", true);
        if (!resources.isDictionary()) {
            resources = QPDFObjectHandle::newDictionary();
            page.getObjectHandle().replaceKey("/Resources", resources);
        }
        QPDFObjectHandle xobjects = resources.getKey("/XObject");
        if (!xobjects.isDictionary()) {
            xobjects = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/XObject", xobjects);
        } else if (xobjects.isIndirect()) {
            // An indirect dictionary may be in use by other pages as well. The shallow copy gives
            // this page its own list of names, still pointing to the same objects.
            xobjects = xobjects.shallowCopy();
            resources.replaceKey("/XObject", xobjects);
        }
        int suffix = 0;
        // The name must be new in these resources, or the footer would replace an object the page
        // already draws.
        const std::string name = resources.getUniqueResourceName("/Fx", suffix);
        xobjects.replaceKey(name, form);
        const std::string place = page.placeFormXObject(form, name, page.getTrimBox().getArrayAsRectangle());
        // `true` puts a stream before the page's content and `false` after it. The Q comes before
        // the footer's placement, so the footer is drawn in the page's initial coordinates.
        page.addPageContents(pdf.newStream("q\n"), true);
        page.addPageContents(pdf.newStream("\nQ\n" + place + "\n"), false);
    }
}

// Puts each compressed picture in place of its stand-in image.
void replace_stand_ins(QPDF& pdf, const std::vector<DeflatedImage>& rasters) {
    // Searches all objects, since cairo does not tell which object number it gave an image. The
    // dictionary tests come first because they are cheap; only images of 2 by 1 pixels are
    // decompressed and looked at.
    std::size_t replaced = 0;
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        if (!object.isStream()) continue;
        QPDFObjectHandle dict = object.getDict();
        if (!dict.getKey("/Subtype").isNameAndEquals("/Image") || !dict.getKey("/Width").isInteger() ||
            dict.getKey("/Width").getIntValue() != 2 || !dict.getKey("/Height").isInteger() ||
            dict.getKey("/Height").getIntValue() != 1)
            continue;
        const std::shared_ptr<Buffer> data = object.getStreamData(qpdf_dl_generalized);
        if (data->getSize() != 6) continue;
        const unsigned char* p = data->getBuffer();
        if (((std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2]) != RASTER_MARK) continue;
        // Reads back the number RasterImage::draw() put in the second pixel, high byte first:
        // bytes 0, 1 and 44 give 256 + 44 = 300.
        const std::size_t number = (std::size_t(p[3]) << 16) | (std::size_t(p[4]) << 8) | p[5];
        if (number >= rasters.size()) continue;
        const DeflatedImage& picture = rasters[number];
        object.replaceStreamData(std::string(picture.data.constData(), std::size_t(picture.data.size())),
                                 QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
        dict.replaceKey("/Width", QPDFObjectHandle::newInteger(picture.width));
        dict.replaceKey("/Height", QPDFObjectHandle::newInteger(picture.height));
        // Asks the viewer to smooth the picture when it is enlarged.
        dict.replaceKey("/Interpolate", QPDFObjectHandle::newBool(true));
        ++replaced;
    }
    if (replaced != rasters.size()) throw Error("a picture of the report could not be placed");
}

QByteArray rewrite_with_qpdf(const QByteArray& raw, const std::vector<DeflatedImage>& rasters,
                             const PageGeometry& page, const PageFooter& footer) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("report", raw.constData(), std::size_t(raw.size()));
        // The pictures are placed before the footers are added, so the search covers only objects
        // of the report itself.
        replace_stand_ins(pdf, rasters);
        // Kept until the file is written: the footers' streams are copied from it then.
        QPDF footers;
        // Declared outside the block because qpdf reads from this memory without copying it, up to
        // the write below. `raw` has to stay alive for the same reason.
        QByteArray footer_bytes;
        if (footer) {
            // The count is taken from the file itself, so it includes exactly the pages cairo
            // wrote.
            const int pages = int(QPDFPageDocumentHelper(pdf).getAllPages().size());
            footer_bytes = draw_footer_pages(page, pages, footer);
            footers.setSuppressWarnings(true);
            footers.processMemoryFile("footers", footer_bytes.constData(), std::size_t(footer_bytes.size()));
            lay_over_pages(pdf, footers);
        }
        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        writer.setStaticID(false);
        // Streams are written as they are: cairo has compressed what is worth it, and compressing
        // the footers' few bytes a page (a zlib state set up for each) would cost more than the
        // rest of the rewrite.
        writer.setCompressStreams(false);
        writer.setDecodeLevel(qpdf_dl_none);
        writer.write();
        std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(out->getBuffer()), qsizetype(out->getSize()));
    } catch (const std::exception& e) {
        // Errors from the steps above pass through here as well, so a footer's message arrives
        // with both prefixes.
        throw Error(std::string("the PDF could not be finished: ") + e.what());
    }
}

// Pours the story onto pages.
class Pager {
public:
    Pager(cairo_t* cr, Canvas& canvas, const PageGeometry& page, const StoryProgress& progress)
        : cr_(cr), canvas_(canvas), page_(page), progress_(progress) {}

    // Wraps and places the items in order, starting a page when one does not fit. Tables are split
    // between rows; any other item stays whole. The cursor y_ and the flag placed_ carry the state
    // from one item to the next.
    void pour(Story& story) {
        const double width = page_.frame_width();
        std::size_t started = 0;
        for (auto& item : story) {
            // Reported at the head of the loop, so items that leave it early through `continue`
            // are counted too. A story of three items reports 1, 2 and, after the loop, 3.
            if (progress_ && started > 0) progress_(started);  // the piece before is on its page
            ++started;
            if (dynamic_cast<PageBreak*>(item.get())) {
                if (placed_) new_page();  // a break on an empty page adds no blank page
                continue;
            }
            // Spacers only separate things, so one at the top of a page is dropped, and the page
            // still counts as empty.
            if (item->is_spacer() && at_top()) continue;
            // Tables are wrapped here too; pour_table() depends on the row heights this leaves
            // behind.
            const double h = item->wrap(canvas_, width);
            if (auto* table = dynamic_cast<Table*>(item.get())) {
                pour_table(*table);
                continue;
            }
            if (h > room() && !at_top()) {
                new_page();
                // The space that did not fit has done its work by ending the page. If nothing
                // follows, the new page stays empty and is not written.
                if (item->is_spacer()) continue;
            }
            // Reached only at the top of a page or when the item fits, so an excess here cannot be
            // cured by another page. The 0.01 absorbs rounding in summed heights.
            if (h > room() + 0.01) throw Error("a part of the report is taller than a page");
            item->draw(canvas_, page_.margin_left, y_);
            y_ += h;
            placed_ = true;
        }
        if (progress_ && started > 0) progress_(started);
        // The last page, unless a break left it empty (a document has at least one page).
        if (placed_ || pages_ == 0) cairo_show_page(cr_);
    }

private:
    double room() const { return page_.height - page_.margin_bottom - y_; }
    // Judged by whether something was placed, not by y_, so an item of zero height also counts as
    // content.
    bool at_top() const { return !placed_; }
    // Ends the current page and resets the cursor. Cairo starts the next page by itself when
    // something is drawn on it.
    void new_page() {
        cairo_show_page(cr_);
        ++pages_;
        y_ = page_.margin_top;
        placed_ = false;
    }

    // Fills page after page with as many whole rows as fit under a repeated header. The table must
    // have been wrapped.
    void pour_table(Table& table) {
        const int total = table.row_count();
        int next = table.header_rows();
        const double header = table.header_height();
        // Without body rows the loop below would not run at all, and the header would be lost.
        if (next == total) {  // a header only
            if (header > room() && !at_top()) new_page();
            y_ += table.draw_rows(canvas_, page_.margin_left, y_, next, next);
            placed_ = true;
            return;
        }
        while (next < total) {
            // The header's height is charged on every page, as draw_rows() repeats it. With room
            // for 100, a header of 20 and three rows of 30, two rows fit (80); the third would
            // need 110 and goes to the next page.
            double used = header;
            int last = next;
            while (last < total && used + table.row_height(last) <= room() + 0.01)
                used += table.row_height(last++);
            // Not even one row fits, so no header is drawn alone here; the row is tried again on a
            // fresh page. If the page is already fresh, it would fail the same way forever, hence
            // the error.
            if (last == next) {
                if (at_top()) throw Error("a table row is taller than a page");
                new_page();
                continue;
            }
            y_ += table.draw_rows(canvas_, page_.margin_left, y_, next, last);
            placed_ = true;
            next = last;
            // Only when rows remain, so what follows the table continues on the same page.
            if (next < total) new_page();
        }
    }

    cairo_t* cr_;
    Canvas& canvas_;
    PageGeometry page_;
    // Initialised from page_, so it has to be declared after it.
    double y_ = page_.margin_top;
    bool placed_ = false;
    int pages_ = 0;  // pages finished
    const StoryProgress& progress_;
};

}  // namespace

QByteArray render_pdf(Story& story, const PageGeometry& page, const std::string& title,
                      const PageFooter& footer, const StoryProgress& progress) {
    QByteArray raw;
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(append_to_bytes, &raw, page.width, page.height);
    if (!title.empty()) cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "Velmor");
    cairo_t* cr = cairo_create(surface);
    PangoContext* pango = unhinted_pango_context(cr);
    std::vector<DeflatedImage> rasters;
    Canvas canvas{cr, pango, &rasters};
    // The exception itself is kept, not its text, so that its type is still known after the
    // cleanup below.
    std::exception_ptr failure;
    try {
        Pager(cr, canvas, page, progress).pour(story);
    } catch (...) {
        failure = std::current_exception();
    }
    g_object_unref(pango);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    // Tested before cairo's status, because an interrupted layout is the cause to report, whatever
    // state it left the surface in.
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const LayoutCancelled&) {
            // A cancelled layout reaches the caller with its own type, so it can be told from a
            // failure. This handler stands first so that the general one cannot turn it into an
            // Error.
            throw;
        } catch (const std::exception& e) {
            throw Error(std::string("The report could not be laid out: ") + e.what() + ".");
        }
    }
    if (status != CAIRO_STATUS_SUCCESS)
        throw Error(std::string("the PDF could not be drawn: ") + cairo_status_to_string(status));
    return rewrite_with_qpdf(raw, rasters, page, footer);
}

}  // namespace velmor::layout
