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
        std::vector<std::vector<Cell>> rows(1);
        rows[0].emplace_back();
        rows[0][0].content.emplace_back(para);
        rows[0][0].insets = Insets{0, 0, 0, 0};
        Story story;
        story.push_back(std::make_unique<Table>(std::vector<double>{c.width}, std::move(rows), TableStyle{}));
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
