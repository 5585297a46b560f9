/*
 * Reads a finished PDF back for the tests in two ways. Text, word boxes, page images and the
 * validity check come from command-line programs started through one helper. Links and page sizes
 * are read in-process with libqpdf, which follows a link to its page and to a height on that page.
 * Page arguments count from 1, as the programs do, while page indexes in the link records count
 * from 0.
 */
#include "pdf_probe.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace velmor::test {
namespace {

// Waits up to 30 seconds for the program and returns what it printed. Error output is merged in,
// so a warning written there is found by a test that searches the text. A crash gives exit code
// -1, as a crashed process has no meaningful code of its own.
QByteArray run(const QString& program, const QStringList& args, int* exit_code = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(30000);
    if (exit_code) *exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAll();
}

}  // namespace

QString pdf_text(const QString& path, int page) {
    QStringList args{"-enc", "UTF-8"};
    // Page 0 adds no range, so the whole file is read; the same number for -f and -l limits it to
    // one page.
    if (page > 0) args << "-f" << QString::number(page) << "-l" << QString::number(page);
    args << path << "-";
    return QString::fromUtf8(run("pdftotext", args));
}

std::vector<PdfWord> pdf_words(const QString& path, int page) {
    const QString html = QString::fromUtf8(
        run("pdftotext", {"-bbox", "-f", QString::number(page), "-l", QString::number(page), path, "-"}));
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    std::vector<PdfWord> words;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Group 5, the text, goes first because PdfWord starts with it; groups 1 to 4 already
        // stand in the order of its fields.
        words.push_back({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(),
                         m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return words;
}

QImage pdf_page_image(const QString& path, int page, int dpi) {
    QTemporaryDir dir;
    // With -singlefile the output is named page.png, without a page number. It is loaded before
    // the folder goes away at the return.
    run("pdftoppm", {"-png", "-r", QString::number(dpi), "-f", QString::number(page), "-l",
                     QString::number(page), "-singlefile", path, dir.filePath("page")});
    return QImage(dir.filePath("page.png"));
}

QpdfCheck qpdf_check(const QString& path) {
    QpdfCheck check;
    check.output = QString::fromUtf8(run("qpdf", {"--check", path}, &check.exit_code));
    return check;
}

PdfStructure pdf_structure(const QString& path) {
    PdfStructure s;
    QPDF pdf;
    pdf.processFile(path.toLocal8Bit().constData());
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    s.pages = int(pages.size());
    // A destination refers to a page object, not a number, so pages are compared by object id; -1
    // means no match.
    auto page_index = [&](QPDFObjectHandle page) {
        for (std::size_t i = 0; i < pages.size(); ++i)
            if (pages[i].getObjectHandle().getObjGen() == page.getObjGen()) return int(i);
        return -1;
    };
    QPDFObjectHandle root = pdf.getRoot();
    auto resolve = [&](QPDFObjectHandle dest, PdfLink& link) {
        if (dest.isString() || dest.isName()) {
            link.dest_name = QString::fromStdString(dest.isString() ? dest.getUTF8Value() : dest.getName());
            QPDFObjectHandle names = root.getKey("/Names");
            if (names.isDictionary() && names.getKey("/Dests").isDictionary()) {
                QPDFNameTreeObjectHelper tree(names.getKey("/Dests"), pdf);
                QPDFObjectHandle found;
                // A name missing from the tree leaves dest a string, so the array step below is
                // skipped and target_page stays -1.
                if (tree.findObject(link.dest_name.toStdString(), found)) dest = found;
            } else if (root.getKey("/Dests").isDictionary()) {
                dest = root.getKey("/Dests").getKey("/" + link.dest_name.toStdString());
            }
            if (dest.isDictionary()) dest = dest.getKey("/D");
        }
        if (dest.isArray() && dest.getArrayNItems() >= 1) {
            link.target_page = page_index(dest.getArrayItem(0));
            // In [page /XYZ left top zoom] item 3 is the top; a null there leaves target_top at
            // -1.
            if (dest.getArrayNItems() >= 4 && dest.getArrayItem(3).isNumber())
                link.target_top = dest.getArrayItem(3).getNumericValue();
        }
    };
    for (std::size_t i = 0; i < pages.size(); ++i) {
        QPDFObjectHandle box = pages[i].getMediaBox();
        s.page_width.push_back(box.getArrayItem(2).getNumericValue() - box.getArrayItem(0).getNumericValue());
        s.page_height.push_back(box.getArrayItem(3).getNumericValue() -
                                box.getArrayItem(1).getNumericValue());
        QPDFObjectHandle annots = pages[i].getObjectHandle().getKey("/Annots");
        if (!annots.isArray()) continue;
        for (QPDFObjectHandle a : annots.aitems()) {
            if (!a.isDictionary() || !a.getKey("/Subtype").isNameAndEquals("/Link")) continue;
            PdfLink link;
            link.page = int(i);
            QPDFObjectHandle rect = a.getKey("/Rect");
            // The rectangle's corners may come in either order, so the larger y is the top.
            if (rect.isArray() && rect.getArrayNItems() == 4)
                link.rect_top =
                    std::max(rect.getArrayItem(1).getNumericValue(), rect.getArrayItem(3).getNumericValue());
            if (a.hasKey("/Dest")) {
                resolve(a.getKey("/Dest"), link);
            } else if (a.getKey("/A").isDictionary() &&
                       a.getKey("/A").getKey("/S").isNameAndEquals("/GoTo")) {
                resolve(a.getKey("/A").getKey("/D"), link);
            }
            // A link of another kind, such as a web address, is kept too, with target_page -1.
            // Links stay in page order, which lets tests index them.
            s.links.push_back(link);
        }
    }
    return s;
}

}  // namespace velmor::test
