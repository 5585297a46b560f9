// The page-layout layer on its own: line spacing, blocks kept together, tables split between
// rows with their header repeated, pieces too tall for any page, and links by name.
#include "velmor/report/render/page_layout.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "common/error.h"
#include "pdf_probe.h"

namespace velmor::layout {
namespace {

QString save(const QByteArray& pdf, QTemporaryDir& dir, const char* name) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(pdf);
    return path;
}

// A block of `height` points that prints `label`.
std::unique_ptr<Flowable> block(const std::string& label, double height) {
    Story content;
    content.push_back(std::make_unique<Paragraph>(label, TextStyle{}));
    content.push_back(std::make_unique<Spacer>(height - TextStyle{}.line_height()));
    return std::make_unique<KeepTogether>(std::move(content));
}

// `para` alone in a table cell `width` wide, without insets.
Story in_a_cell(Paragraph* para, double width) {
    std::vector<std::vector<Cell>> rows(1);
    rows[0].emplace_back();
    rows[0][0].content.emplace_back(para);
    rows[0][0].insets = Insets{0, 0, 0, 0};
    Story story;
    story.push_back(std::make_unique<Table>(std::vector<double>{width}, std::move(rows), TableStyle{}));
    return story;
}

TEST(PageLayout, ParagraphHeightIsLinesTimesLeading) {
    QTemporaryDir dir;
    struct Case {
        const char* what;
        std::string text;
        TextStyle style;
        double width;
        int lines;
        double height;
    };
    TextStyle tight{7, false, Rgb{}, Align::Left, 9};
    const Case cases[] = {
        {"one line at 1.3 x size", "Dialog", TextStyle{}, 200, 1, 11.7},
        {"given leading", "Dialog", tight, 200, 1, 9},
        {"wraps between words", "one two three four five six seven eight nine ten", TextStyle{}, 60, 0, 0},
        {"a long word is broken", std::string(300, 'x'), TextStyle{}, 100, 0, 0},
        {"empty", "", TextStyle{}, 100, 0, 0},
    };
    // Measured on a real canvas: the paragraph in a cell of the case's width, without insets.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* para = new Paragraph(c.text, c.style);
        Story story = in_a_cell(para, c.width);
        render_pdf(story);
        if (c.lines > 0) {
            EXPECT_EQ(para->line_count(), c.lines);
        } else if (!c.text.empty()) {
            EXPECT_GT(para->line_count(), 1);
        } else {
            EXPECT_EQ(para->line_count(), 0);
        }
        if (c.height > 0) {
            EXPECT_NEAR(para->line_count() * c.style.line_height(), c.height, 1e-9);
        }
    }
}

TEST(PageLayout, BlocksMoveWholeAndSpacersVanishAtPageTops) {
    QTemporaryDir dir;
    const PageGeometry page;
    Story story;
    story.push_back(block("first", page.frame_height() * 0.6));
    story.push_back(std::make_unique<Spacer>(20));
    story.push_back(block("second", page.frame_height() * 0.6));  // does not fit under the first
    story.push_back(block("third", page.frame_height() * 0.3));   // fits under the second
    const QString path = save(render_pdf(story), dir, "blocks.pdf");
    EXPECT_EQ(test::pdf_structure(path).pages, 2);
    EXPECT_TRUE(test::pdf_text(path, 1).contains("first"));
    EXPECT_TRUE(test::pdf_text(path, 2).contains("second"));
    EXPECT_TRUE(test::pdf_text(path, 2).contains("third"));
}

TEST(PageLayout, TablesSplitBetweenRowsWithTheirHeader) {
    QTemporaryDir dir;
    std::vector<std::vector<Cell>> rows;
    rows.emplace_back();
    rows.back().push_back(text_cell("HEAD", TextStyle{}));
    for (int i = 0; i < 120; ++i) {
        rows.emplace_back();
        rows.back().push_back(text_cell("row " + std::to_string(i), TextStyle{}));
    }
    TableStyle style;
    style.repeat_rows = 1;
    style.grid = Line{0.4, Rgb::hex(0xcccccc)};
    Story story;
    story.push_back(std::make_unique<Table>(std::vector<double>{200}, std::move(rows), style));
    const QString path = save(render_pdf(story), dir, "table.pdf");
    const test::PdfStructure pdf = test::pdf_structure(path);
    ASSERT_GE(pdf.pages, 3);
    int seen = 0;
    for (int p = 1; p <= pdf.pages; ++p) {
        SCOPED_TRACE(p);
        const QString text = test::pdf_text(path, p);
        EXPECT_TRUE(text.startsWith("HEAD"));
        seen += int(text.count("row "));
    }
    EXPECT_EQ(seen, 120);  // every row once: none lost or repeated at a page edge
}

TEST(PageLayout, PiecesTallerThanAPageAreRefused) {
    const PageGeometry page;
    Story block_story;
    block_story.push_back(block("huge", page.frame_height() + 10));
    EXPECT_THROW(render_pdf(block_story), Error);

    std::vector<std::vector<Cell>> rows(1);
    rows[0].push_back(text_cell(std::string(20000, 'x'), TextStyle{}));
    Story table_story;
    table_story.push_back(std::make_unique<Table>(std::vector<double>{100}, std::move(rows), TableStyle{}));
    EXPECT_THROW(render_pdf(table_story), Error);
}

TEST(PageLayout, LinksReachNamedDestinationsOnLaterPages) {
    QTemporaryDir dir;
    Story story;
    story.push_back(std::make_unique<Paragraph>("to the end", TextStyle{}, "target"));
    story.push_back(std::make_unique<PageBreak>());
    story.push_back(std::make_unique<PageBreak>());  // a second break on an empty page adds nothing
    story.push_back(std::make_unique<Spacer>(100));  // dropped at the top of the page
    story.push_back(std::make_unique<Anchor>("target"));
    story.push_back(std::make_unique<Paragraph>("the end", TextStyle{}));
    const QString path = save(render_pdf(story), dir, "links.pdf");
    const test::PdfStructure pdf = test::pdf_structure(path);
    EXPECT_EQ(pdf.pages, 2);
    ASSERT_EQ(pdf.links.size(), 1u);
    EXPECT_EQ(pdf.links[0].page, 0);
    EXPECT_EQ(pdf.links[0].target_page, 1);
    EXPECT_NEAR(pdf.links[0].target_top, pdf.page_height[1] - PageGeometry{}.margin_top, 0.5);
    const test::QpdfCheck check = test::qpdf_check(path);
    EXPECT_EQ(check.exit_code, 0) << check.output.toStdString();
    EXPECT_FALSE(check.output.contains("WARNING")) << check.output.toStdString();
}

// Footers know the page count: each page gets its own, in the bottom margin, over a page whose
// content and links stay as they were.
TEST(PageLayout, FootersKnowThePageCountAndStayInTheMargin) {
    QTemporaryDir dir;
    const PageGeometry page;
    Story story;
    story.push_back(std::make_unique<Paragraph>("to the end", TextStyle{}, "target"));
    story.push_back(block("first", page.frame_height() * 0.9));
    story.push_back(block("second", page.frame_height() * 0.9));
    story.push_back(block("third", page.frame_height() * 0.5));
    story.push_back(std::make_unique<Anchor>("target"));
    story.push_back(std::make_unique<Paragraph>("the end", TextStyle{}));
    TextStyle red;
    red.color = Rgb::hex(0xff0000);
    red.align = Align::Right;
    const PageFooter footer = [&](int p, int pages) {
        Story lines;
        lines.push_back(
            std::make_unique<Paragraph>("folio " + std::to_string(p) + "/" + std::to_string(pages), red));
        return lines;
    };
    const QString path = save(render_pdf(story, page, "footers", footer), dir, "footers.pdf");
    const test::PdfStructure pdf = test::pdf_structure(path);
    ASSERT_EQ(pdf.pages, 3);
    for (int p = 1; p <= pdf.pages; ++p) {
        SCOPED_TRACE(p);
        const QString text = test::pdf_text(path, p);
        EXPECT_TRUE(text.contains(QStringLiteral("folio %1/3").arg(p)));
        EXPECT_EQ(text.count(QStringLiteral("folio")), 1);
    }
    EXPECT_TRUE(test::pdf_text(path, 2).contains("second"));
    EXPECT_TRUE(test::pdf_text(path, 3).contains("the end"));
    ASSERT_EQ(pdf.links.size(), 1u);
    EXPECT_EQ(pdf.links[0].target_page, 2);
    const test::QpdfCheck check = test::qpdf_check(path);
    EXPECT_EQ(check.exit_code, 0) << check.output.toStdString();
    EXPECT_FALSE(check.output.contains("WARNING")) << check.output.toStdString();

    // The red footer lies under the frame and inside the page, at its right edge.
    const QImage image = test::pdf_page_image(path, 1, 72);
    int top = image.height(), bottom = -1, right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            if (qRed(px) > 200 && qGreen(px) < 100 && qBlue(px) < 100)
                top = std::min(top, y), bottom = std::max(bottom, y), right = std::max(right, x);
        }
    ASSERT_GE(bottom, 0);
    EXPECT_GE(top, page.height - page.margin_bottom);
    EXPECT_LT(bottom, page.height - 5 * MM);
    EXPECT_NEAR(right, page.width - page.margin_right, 2.0);
}

// A heading with a smallest size is set smaller to stay on one line in a narrow column, never
// below that size; one that fits keeps its size.
TEST(PageLayout, HeadingsShrinkToFitTheirColumn) {
    QTemporaryDir dir;
    TextStyle head{8, true, Rgb{}, Align::Left, 0};
    head.break_words = false;
    head.min_size = 5;
    struct Case {
        double width;
        double min_drawn, max_drawn;  // the word's drawn width, points
    };
    // "DIALNORM" in 8 pt Helvetica-Bold is 43.1 pt wide.
    const Case cases[] = {{60, 42, 44.5}, {30, 28, 30}, {10, 26, 29}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        auto* para = new Paragraph("DIALNORM", head);
        Story story = in_a_cell(para, c.width);
        const QString path = save(render_pdf(story), dir, "shrink.pdf");
        EXPECT_EQ(para->line_count(), 1);
        const std::vector<test::PdfWord> words = test::pdf_words(path, 1);
        ASSERT_EQ(words.size(), 1u);
        EXPECT_GE(words[0].x_max - words[0].x_min, c.min_drawn);
        EXPECT_LE(words[0].x_max - words[0].x_min, c.max_drawn);
    }
}

// Pictures compressed ahead go into the file in place of their stand-ins, each in its own box; a
// picture whose source fails leaves its notice instead and the rest of the page goes on.
TEST(PageLayout, RasterImagesFillTheirBoxesAndFailuresLeaveANotice) {
    QTemporaryDir dir;
    const PageGeometry page;
    int asked = 0;  // pictures asked for
    auto solid = [&asked](QRgb color) {
        return [color, &asked] {
            ++asked;
            QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
            image.fill(color);
            return deflate_image(image);
        };
    };
    auto notice = [](const std::string& message) {
        return std::make_unique<Paragraph>("(no picture: " + message + ")", TextStyle{});
    };
    Story story;
    story.push_back(std::make_unique<RasterImage>(solid(qRgb(230, 20, 20)), 200, 100, notice));
    story.push_back(
        std::make_unique<RasterImage>([]() -> DeflatedImage { throw Error("it broke"); }, 200, 50, notice));
    story.push_back(std::make_unique<RasterImage>(solid(qRgb(20, 20, 230)), 100, 100, notice));
    const QString path = save(render_pdf(story), dir, "rasters.pdf");
    EXPECT_TRUE(test::pdf_text(path).contains("(no picture: it broke)"));
    // The same story drawn again (a second pass) gives the same pages: each picture is asked for once.
    const QString again = save(render_pdf(story), dir, "again.pdf");
    EXPECT_TRUE(test::pdf_page_image(again, 1, 72) == test::pdf_page_image(path, 1, 72));
    EXPECT_EQ(asked, 2);
    const test::QpdfCheck check = test::qpdf_check(path);
    EXPECT_EQ(check.exit_code, 0) << check.output.toStdString();
    EXPECT_FALSE(check.output.contains("WARNING")) << check.output.toStdString();

    // At 72 dpi one pixel is one point: the red box is 200 x 100 at the frame's corner, the blue
    // one 100 x 100 below the notice's 50 points.
    const QImage image = test::pdf_page_image(path, 1, 72);
    struct Probe {
        const char* what;
        double x, y;
        QRgb want;
    };
    const double left = page.margin_left, top = page.margin_top;
    const Probe probes[] = {
        {"red box", left + 100, top + 50, qRgb(230, 20, 20)},
        {"right of the red box", left + 210, top + 50, qRgb(255, 255, 255)},
        {"blue box", left + 50, top + 200, qRgb(20, 20, 230)},
        {"right of the blue box", left + 110, top + 200, qRgb(255, 255, 255)},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.what);
        const QRgb got = image.pixel(int(p.x), int(p.y));
        EXPECT_NEAR(qRed(got), qRed(p.want), 8);
        EXPECT_NEAR(qGreen(got), qGreen(p.want), 8);
        EXPECT_NEAR(qBlue(got), qBlue(p.want), 8);
    }
}

}  // namespace
}  // namespace velmor::layout
