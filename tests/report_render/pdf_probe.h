// Looking into a written PDF the way a user and a checker would: its text (pdftotext), its pages
// as images (pdftoppm), `qpdf --check`, and its links read with libqpdf.
#pragma once

#include <QImage>
#include <QString>
#include <vector>

namespace velmor::test {

// The text of the whole file, or of one page (1-based), as pdftotext gives it.
QString pdf_text(const QString& path, int page = 0);

// Where each word of a page (1-based) lies, as pdftotext -bbox gives it: points from the top left.
struct PdfWord {
    QString text;
    double x_min, y_min, x_max, y_max;
};
std::vector<PdfWord> pdf_words(const QString& path, int page);

// The page rendered at `dpi`.
QImage pdf_page_image(const QString& path, int page, int dpi = 50);

struct QpdfCheck {
    int exit_code = -1;
    QString output;
};
QpdfCheck qpdf_check(const QString& path);

struct PdfLink {
    int page = -1;           // 0-based page the link is on
    QString dest_name;       // the named destination, empty for an explicit one
    int target_page = -1;    // 0-based page it jumps to, -1 when it resolves to nothing
    double target_top = -1;  // /XYZ top of the destination, in PDF points from the page bottom
    double rect_top = -1;    // top of the link's rectangle, PDF points from the page bottom
};

struct PdfStructure {
    int pages = 0;
    std::vector<PdfLink> links;
    std::vector<double> page_width, page_height;  // points
};
PdfStructure pdf_structure(const QString& path);

}  // namespace velmor::test
