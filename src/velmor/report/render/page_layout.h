// A small page-layout layer over cairo and pango: a story of flowables (paragraphs, spacers,
// images, tables, anchors, blocks kept together, page breaks) poured into the frame of each page
// of a PDF. Text is always plain text laid out by pango, so any character is drawn as itself
// (fonts missing a glyph fall back to installed ones) and nothing is read as markup. Internal
// links point at named destinations, which become real /Dest links in the file.
//
// Coordinates are points, y growing downwards from the top of the page.
#pragma once

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;

namespace velmor::layout {

inline constexpr double MM = 72.0 / 25.4;

struct Rgb {
    double r = 0, g = 0, b = 0;
    static Rgb hex(std::uint32_t rgb) {
        return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0};
    }
    bool operator==(const Rgb&) const = default;
};

enum class Align { Left, Center, Right };
enum class VAlign { Top, Middle };

struct TextStyle {
    double size = 9.0;
    bool bold = false;
    Rgb color = Rgb::hex(0x1a1a1a);
    Align align = Align::Left;
    double leading = 0.0;  // baseline to baseline; 0 means 1.3 times the size
    // Lines break between words; a word wider than the line is broken between characters when
    // this is set (names, paths) and runs past the edge otherwise (short headings and values).
    bool break_words = true;
    // Above 0: a text wider than its line is set smaller, down to this size, so it stays on one
    // line (a column heading in a narrow column); the line height stays that of `size`.
    double min_size = 0.0;
    double line_height() const { return leading > 0 ? leading : 1.3 * size; }
};

// A stretch of a paragraph's text in its own colour.
struct TextRun {
    std::string text;  // UTF-8
    std::optional<Rgb> color;
};

// A picture's pixels as the PDF stores them: rows of 8-bit RGB, deflated (zlib).
struct DeflatedImage {
    int width = 0, height = 0;
    QByteArray data;
};

// The pixels of an opaque image, deflated. Safe on any thread, so pictures are compressed where
// they are drawn rather than on the thread that lays out the pages.
DeflatedImage deflate_image(const QImage& image);

// What flowables measure and draw with.
struct Canvas {
    cairo_t* cr = nullptr;
    PangoContext* pango = nullptr;
    // Pictures already compressed: drawn as small stand-ins that the finished file's images
    // replace (see RasterImage).
    std::vector<DeflatedImage>* rasters = nullptr;
};

class Flowable {
public:
    virtual ~Flowable() = default;
    // Lays the flowable out `width` points wide and returns its height.
    virtual double wrap(Canvas& canvas, double width) = 0;
    // Draws it with its top left corner at (x, y), after wrap.
    virtual void draw(Canvas& canvas, double x, double y) = 0;
    // Vertical space only: dropped at the top of a page.
    virtual bool is_spacer() const { return false; }
};

using Story = std::vector<std::unique_ptr<Flowable>>;

class Paragraph : public Flowable {
public:
    Paragraph(std::vector<TextRun> runs, TextStyle style, std::string link_dest = {});
    Paragraph(std::string text, TextStyle style, std::string link_dest = {});
    ~Paragraph() override;
    double wrap(Canvas& canvas, double width) override;
    void draw(Canvas& canvas, double x, double y) override;
    int line_count() const { return lines_; }

private:
    void set_font_size(double size);
    void shrink_to_fit(double width);

    std::vector<TextRun> runs_;
    TextStyle style_;
    std::string link_dest_;
    PangoLayout* layout_ = nullptr;
    int lines_ = 0;
    double drawn_size_ = 0;  // style_.size, or less where the text was shrunk to fit
};

class Spacer : public Flowable {
public:
    explicit Spacer(double height) : height_(height) {}
    double wrap(Canvas&, double) override { return height_; }
    void draw(Canvas&, double, double) override {}
    bool is_spacer() const override { return true; }

private:
    double height_;
};

// A PNG image scaled (not cropped) into a box of the given size. Only the compressed bytes are
// kept until the image is drawn, so a long report does not hold every picture decoded at once.
class Image : public Flowable {
public:
    Image(QByteArray png, double width, double height);
    double wrap(Canvas&, double) override { return height_; }
    void draw(Canvas& canvas, double x, double y) override;

private:
    QByteArray png_;
    double width_, height_;
};

// A picture already drawn and compressed, scaled (not cropped) into a box of the given size. The
// picture is asked for only when the flowable is drawn, so pictures can be drawn and compressed
// ahead on other threads and a long report never holds them all. cairo is given a two-pixel
// stand-in that carries the picture's number; the finished file's stand-in images are replaced by
// the compressed pictures, so no picture is encoded twice. When the source throws, the flowable
// made by `fallback` from its message is drawn at the top of the box instead.
class RasterImage : public Flowable {
public:
    using Source = std::function<DeflatedImage()>;
    using Fallback = std::function<std::unique_ptr<Flowable>(const std::string& message)>;
    RasterImage(Source source, double width, double height, Fallback fallback);
    double wrap(Canvas&, double) override { return height_; }
    void draw(Canvas& canvas, double x, double y) override;

private:
    Source source_;
    double width_, height_;
    Fallback fallback_;
    // Asked for once; kept (compressed) so a story can be drawn more than once.
    std::optional<DeflatedImage> picture_;
    std::optional<std::string> failure_;
};

// A named destination for internal links, pointing at where it is drawn.
class Anchor : public Flowable {
public:
    explicit Anchor(std::string name) : name_(std::move(name)) {}
    double wrap(Canvas&, double) override { return 0.0; }
    void draw(Canvas& canvas, double x, double y) override;

private:
    std::string name_;
};

class PageBreak : public Flowable {
public:
    double wrap(Canvas&, double) override { return 0.0; }
    void draw(Canvas&, double, double) override {}
};

// Flowables that go on one page together: moved whole to the next page when they do not fit
// where they would start.
class KeepTogether : public Flowable {
public:
    explicit KeepTogether(Story content) : content_(std::move(content)) {}
    double wrap(Canvas& canvas, double width) override;
    void draw(Canvas& canvas, double x, double y) override;

private:
    Story content_;
    std::vector<double> heights_;
};

struct Insets {
    double top = 4, bottom = 4, left = 3, right = 3;
};

struct Cell {
    Story content;  // stacked top to bottom
    std::optional<Rgb> background;
    Insets insets;
    VAlign valign = VAlign::Top;
};

Cell text_cell(std::string text, TextStyle style, Insets insets = {}, std::optional<Rgb> background = {},
               VAlign valign = VAlign::Middle, std::string link_dest = {});

struct Line {
    double width = 0.0;
    Rgb color;
};

struct TableStyle {
    std::optional<Line> grid;                      // around every cell
    std::optional<Line> box;                       // around the table (each page's part of it)
    std::vector<std::pair<int, Line>> line_below;  // under the given row
    int repeat_rows = 0;                           // header rows drawn again at the top of every page
};

// Rows of cells in fixed column widths. Splits between rows across pages, its header rows
// repeated on each; a row itself never splits.
class Table : public Flowable {
public:
    Table(std::vector<double> column_widths, std::vector<std::vector<Cell>> rows, TableStyle style);
    double wrap(Canvas& canvas, double width) override;
    void draw(Canvas& canvas, double x, double y) override;

    int row_count() const { return int(rows_.size()); }
    int header_rows() const { return std::min(style_.repeat_rows, row_count()); }
    double header_height() const;
    double row_height(int row) const { return row_heights_.at(std::size_t(row)); }
    double total_width() const;
    // Draws the header rows and then rows [first, last) at (x, y); returns the height drawn.
    double draw_rows(Canvas& canvas, double x, double y, int first, int last);

private:
    std::vector<double> widths_;
    std::vector<std::vector<Cell>> rows_;
    TableStyle style_;
    std::vector<double> row_heights_;
    std::vector<std::vector<std::vector<double>>> content_heights_;  // row, column, flowable
};

struct PageGeometry {
    double width = 210 * MM, height = 297 * MM;
    double margin_left = 15 * MM, margin_right = 15 * MM, margin_top = 15 * MM, margin_bottom = 15 * MM;
    double frame_width() const { return width - margin_left - margin_right; }
    double frame_height() const { return height - margin_top - margin_bottom; }
};

// What stands at the foot of page `page` (1-based) of `pages`, known only once the whole story
// has been laid out ("Page 3 of 12"). Drawn in the bottom margin, the frame's width wide, its top
// FOOTER_OFFSET below the frame.
using PageFooter = std::function<Story(int page, int pages)>;
inline constexpr double FOOTER_OFFSET = 4 * MM;

// Called after each piece of the story has been placed, with the number placed so far. It may
// throw to stop the writing (LayoutCancelled for a user's cancel, which reaches the caller as it is).
using StoryProgress = std::function<void(std::size_t placed)>;

// Thrown through render_pdf when the writing was cancelled; nothing is written.
class LayoutCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "the report was cancelled"; }
};

// Lays `story` out on pages and returns the PDF's bytes, rewritten so that its cross-reference
// table holds only objects that exist; with a footer, each page then gets its own. Throws
// velmor::Error when the document cannot be laid out (a piece taller than a page) or written.
QByteArray render_pdf(Story& story, const PageGeometry& page = {}, const std::string& title = {},
                      const PageFooter& footer = {}, const StoryProgress& progress = {});

}  // namespace velmor::layout
