// The About dialog, the maker's clickable logo, the product logo rendering and the browser gate,
// on the offscreen platform. Browser requests are caught by URL handlers, so nothing is opened.
#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <set>

#include "accessible_text.h"
#include "temp_env.h"
#include "velmor/update/about_dialog.h"
#include "velmor/update/clickable_logo_label.h"
#include "velmor/update/credits.h"
#include "velmor/update/logo_render.h"
#include "velmor/update/open_web_address.h"

using namespace velmor;

// Stands in for the browser: records every address handed to the desktop.
class BrowserRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Qt calls this by its name with the address as a QUrl, so it has to stay a slot, and renaming
    // it means changing the string in initTestCase as well.
    void open(const QUrl& url) { opened.append(url); }
};

// The tests share one recorder. Qt Test runs initTestCase first, then init before each test
// function and each data row, and takes rows from the slot with the same name plus _data. A test
// that counts opened addresses therefore starts from an empty list, whatever ran before it.
class AboutWidgetsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init() { browser_.opened.clear(); }

    void opens_only_web_addresses_data();
    void opens_only_web_addresses();
    void logo_label_swaps_on_hover_and_opens_on_left_press();
    void about_shows_the_year_of_its_clock();
    void about_lists_the_components_of_this_build();
    void about_credits_every_library_velmor_links();
    void about_reads_out_as_shown();
    void about_links_go_through_the_web_gate();
    void about_leaves_out_a_missing_or_broken_logo_data();
    void about_leaves_out_a_missing_or_broken_logo();
    void product_logo_is_recoloured_and_scaled();

private:
    BrowserRecorder browser_;
};

namespace {

// Schemes the web gate must refuse are caught too. If file or ftp slipped through, the address
// would land in the recorder and fail a check instead of starting a program. Registration and
// removal both walk this list, so a scheme added here is also cleaned up.
const char* const SCHEMES[] = {"http", "https", "file", "javascript", "ftp", "smb"};

QPixmap solid(QColor colour) {
    QPixmap p(10, 10);
    p.fill(colour);
    return p;
}

// Searches all descendants by object name. The result is null when no label has that name, which
// the missing-logo test uses as its sign that the logo was left out.
QLabel* find_named(QWidget& root, const char* name) {
    return root.findChild<QLabel*>(QString::fromLatin1(name));
}

}  // namespace

void AboutWidgetsTest::initTestCase() {
    for (const char* scheme : SCHEMES)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &browser_, "open");
}

void AboutWidgetsTest::cleanupTestCase() {
    for (const char* scheme : SCHEMES) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void AboutWidgetsTest::opens_only_web_addresses_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");
    QTest::newRow("https download page")
        << "https://zanthral.test/velmor/Download?v=1.0.1&os=mac#latest" << true;
    QTest::newRow("http") << "http://zanthral.test/velmor" << true;
    QTest::newRow("local file") << "file:///Applications/Calculator.app" << false;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    QTest::newRow("ftp") << "ftp://zanthral.test/velmor.dmg" << false;
    QTest::newRow("network share") << "smb://server/share" << false;
    // QUrl reads this as a relative path without a scheme. It has to be refused, not completed to
    // an http address.
    QTest::newRow("no scheme") << "zanthral.test/velmor" << false;
    QTest::newRow("empty") << "" << false;
}

void AboutWidgetsTest::opens_only_web_addresses() {
    QFETCH(QString, address);
    QFETCH(bool, opened);
    QCOMPARE(open_web_address(address), opened);
    if (opened) {
        QCOMPARE(browser_.opened.size(), 1);
        QCOMPARE(browser_.opened[0].toString(QUrl::FullyEncoded), address);  // unchanged
    } else {
        QVERIFY(browser_.opened.isEmpty());
    }
}

void AboutWidgetsTest::logo_label_swaps_on_hover_and_opens_on_left_press() {
    const QPixmap normal = solid(Qt::darkGray), hover = solid(Qt::lightGray);
    ClickableLogoLabel label(normal, hover, QStringLiteral("https://zanthral.test/"));
    label.show();
    QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);
    // Copies of a QPixmap share a cache key while neither is changed, so equal keys mean the label
    // shows this very image and not merely one of the same size.
    QCOMPARE(label.pixmap().cacheKey(), normal.cacheKey());

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // sendEvent delivers at once, without a real pointer or a turn of the event loop, so the new
    // pixmap can be checked on the next line.
    QCoreApplication::sendEvent(&label, &enter);
    QCOMPARE(label.pixmap().cacheKey(), hover.cacheKey());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&label, &leave);
    QCOMPARE(label.pixmap().cacheKey(), normal.cacheKey());

    // The right button goes first, while the list is still empty, so an address opened by it
    // cannot be confused with the one from the left press. There is no release event: the press
    // alone must open the page.
    QTest::mousePress(&label, Qt::RightButton);
    QVERIFY(browser_.opened.isEmpty());
    QTest::mousePress(&label, Qt::LeftButton);
    QCOMPARE(browser_.opened, QList<QUrl>{QUrl(QStringLiteral("https://zanthral.test/"))});

    // A setting that names something other than a web page is not opened.
    ClickableLogoLabel odd(normal, hover, QStringLiteral("file:///etc/hosts"));
    QTest::mousePress(&odd, Qt::LeftButton);
    QCOMPARE(browser_.opened.size(), 1);
}

void AboutWidgetsTest::about_shows_the_year_of_its_clock() {
    // The clock is passed in as a function, so years to come can be tested today: with 2100 the
    // line must read © 2100 and not the current year.
    for (int year : {2026, 2027, 2100}) {
        AboutDialog dialog(nullptr, [year] { return QDate(year, 1, 1); });
        QLabel* rights = find_named(dialog, "about_rights");
        QVERIFY(rights);
        QCOMPARE(rights->text(), QStringLiteral("© %1 Zanthral. All rights reserved.").arg(year));
    }
    AboutDialog dialog;
    QVERIFY(
        find_named(dialog, "about_rights")->text().contains(QString::number(QDate::currentDate().year())));
}

void AboutWidgetsTest::about_lists_the_components_of_this_build() {
    AboutDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("About Velmor"));
    QVERIFY(dialog.isModal());
    QCOMPARE(dialog.minimumWidth(), 480);
    QCOMPARE(dialog.maximumWidth(), 480);
    QCOMPARE(dialog.minimumHeight(), 870);

    QStringList texts;
    for (QLabel* l : dialog.findChildren<QLabel*>()) texts << l->text();
    const QString all = texts.join(u'\n');
    for (const char* expected :
         {"Velmor", "Version 1.0.0", "Pro Tools Clip Renaming Tool", "♥ Thank you", "AVID PTSL SDK",
          "DOLBY DIALOGUE INTELLIGENCE", "FFMPEG", "QT FRAMEWORK", "OPEN SOURCE COMPONENTS"})
        QVERIFY2(texts.contains(QString::fromUtf8(expected)) || all.contains(QString::fromUtf8(expected)),
                 expected);

    // One line per component: its name linked to its home page, its purpose and its licence.
    QLabel* list_label = find_named(dialog, "about_components");
    // In the shown text a link is reduced to its words, so the lines compare as plain text; the
    // link targets are looked up in the raw text further down.
    const QStringList lines = test::shown_text(list_label).split(u'\n');
    const std::vector<Component>& components = open_source_components();
    // Checked before the loop, because the loop indexes lines by component number and would run
    // past the end if the dialog showed fewer lines.
    QCOMPARE(lines.size(), qsizetype(components.size()));
    const QString nbsp2 = QStringLiteral("  ");  // two non-breaking spaces, read as plain ones
    for (std::size_t i = 0; i < components.size(); ++i) {
        const Component& c = components[i];
        QCOMPARE(lines[qsizetype(i)], QString::fromStdString(c.name) + nbsp2 +
                                          QString::fromStdString(c.purpose) + nbsp2 +
                                          QString::fromStdString(c.licence));
        QVERIFY(list_label->text().contains(
            QStringLiteral("<a href=\"%1\"").arg(QString::fromStdString(c.home))));
    }
    // The loop above compares the dialog with open_source_components, so it would not notice a
    // component missing from both. These names are written out here to catch that.
    for (const char* credited : {"KissFFT", "libsndfile", "Qt", "cairo", "Pango", "qpdf", "gRPC", "protobuf",
                                 "Abseil", "xxHash", "nlohmann/json", "FFmpeg"})
        QVERIFY2(std::any_of(components.begin(), components.end(),
                             [&](const Component& c) { return c.name == credited; }),
                 credited);
    // The PDF is drawn by cairo and Pango and tidied by qpdf; Qt draws the window and the graphs.
    const QString all_shown = [&] {
        QStringList shown;
        for (QLabel* l : dialog.findChildren<QLabel*>()) shown << test::shown_text(l);
        return shown.join(u'\n');
    }();
    for (const QString& line : all_shown.split(u'\n'))
        if (line.contains(QStringLiteral("Qt")))
            QVERIFY2(!line.contains(QStringLiteral("PDF")), qPrintable(line));

    auto* close = dialog.findChild<QPushButton*>(QStringLiteral("about_close"));
    QVERIFY(close);
    QCOMPARE(close->text(), QStringLiteral("Close"));
    QCOMPARE(close->height(), 36);
    // Shown first, because a dialog that was never visible would pass the last check even if the
    // button did nothing.
    dialog.show();
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
}

// Libraries of the operating system and the compiler's runtime, which every program links and
// which come with the system rather than with Velmor.
const struct {
    // Compared with the start of the library name, so the version behind it does not matter:
    // libc.so matches libc.so.6. The part after the dot keeps it from matching libcairo.so.2.
    const char* prefix;
    const char* reason;
} SYSTEM_LIBRARIES[] = {
    {"libc.so", "the C library of the system"},
    {"libm.so", "the maths library of the system"},
    {"ld-linux", "the system's program loader"},
    {"libstdc++.so", "the C++ runtime of the compiler (GCC runtime library exception)"},
    {"libgcc_s.so", "the compiler's support library (GCC runtime library exception)"},
};

// Every shared library the velmor program is linked with (its DT_NEEDED entries, as the loader
// reads them) is credited in the About dialog or is part of the system; and every credited
// library is really linked, so the list neither misses nor invents one.
void AboutWidgetsTest::about_credits_every_library_velmor_links() {
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral(VELMOR_EXECUTABLE)});
    if (!readelf.waitForStarted(5000)) QSKIP("readelf (binutils) is not installed");
    QVERIFY(readelf.waitForFinished(30000));
    QCOMPARE(readelf.exitCode(), 0);
    // From a line ending in (NEEDED) Shared library: [libcairo.so.2] the capture takes
    // libcairo.so.2, the text between the square brackets.
    const QRegularExpression needed(QStringLiteral(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])"));
    QStringList libraries;
    for (const QString& line : QString::fromUtf8(readelf.readAllStandardOutput()).split(u'\n'))
        if (const QRegularExpressionMatch m = needed.match(line); m.hasMatch()) libraries << m.captured(1);
    // With an empty list nothing could be uncredited, so the first check would pass without having
    // looked at anything. The lower limit rules that out.
    QVERIFY2(libraries.size() > 5, "readelf found too few libraries to be the real program");

    QStringList uncredited;
    std::set<std::string> credited;
    for (const QString& library : libraries) {
        // Several libraries may belong to one component; the set keeps its name once. A library
        // credited here is not looked up in the system list.
        if (const Component* c = component_of_library(library.toStdString())) {
            credited.insert(c->name);
            continue;
        }
        const bool system =
            std::any_of(std::begin(SYSTEM_LIBRARIES), std::end(SYSTEM_LIBRARIES),
                        [&](const auto& s) { return library.startsWith(QLatin1String(s.prefix)); });
        if (!system) uncredited << library;
    }
    QVERIFY2(uncredited.isEmpty(), qPrintable("linked but not credited: " + uncredited.join(", ")));
    // The opposite direction: a component that names libraries must have been met at least once
    // above. One with an empty library list is passed over, since there is no shared library to
    // look for.
    for (const Component& c : open_source_components())
        if (!c.libraries.empty())
            QVERIFY2(credited.count(c.name),
                     qPrintable(QString::fromStdString(c.name) + " is credited but not linked"));
}

// Every label of the dialog is read out as what it shows.
void AboutWidgetsTest::about_reads_out_as_shown() {
    AboutDialog dialog(nullptr, [] { return QDate(2027, 5, 1); });
    // Guards the next check, which would also come back with an empty list if no labels were found
    // at all.
    QVERIFY(test::text_label_count(&dialog) >= 10);
    QCOMPARE(test::labels_named_otherwise(&dialog), QStringList());
    QCOMPARE(test::accessible_name(find_named(dialog, "about_rights")),
             QStringLiteral("© 2027 Zanthral. All rights reserved."));
}

void AboutWidgetsTest::about_links_go_through_the_web_gate() {
    AboutDialog dialog;
    QLabel* list = find_named(dialog, "about_components");
    // With this option on, QLabel opens links itself and does not emit linkActivated, so the gate
    // would be bypassed.
    QVERIFY(!list->openExternalLinks());
    emit list->linkActivated(QStringLiteral("https://grpc.io/"));
    emit list->linkActivated(QStringLiteral("file:///etc/passwd"));
    QCOMPARE(browser_.opened, QList<QUrl>{QUrl(QStringLiteral("https://grpc.io/"))});
}

void AboutWidgetsTest::about_leaves_out_a_missing_or_broken_logo_data() {
    QTest::addColumn<QByteArray>("svg");  // null: no file at all
    QTest::addColumn<bool>("shown");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("not SVG") << QByteArray("\x89PNG garbage") << false;
    QTest::newRow("valid")
        << QByteArray(
               R"(<svg xmlns="http://www.w3.org/2000/svg" width="50" height="10"><rect width="50" height="10"/></svg>)")
        << true;
}

void AboutWidgetsTest::about_leaves_out_a_missing_or_broken_logo() {
    QFETCH(QByteArray, svg);
    QFETCH(bool, shown);
    QTemporaryDir resources;
    if (!svg.isNull()) {
        QFile f(resources.filePath(QStringLiteral("zanthral_velmor.svg")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(svg);
    }
    // Set before the dialog is built, as the logo is looked up then. Declared after the folder, it
    // is destroyed first, so the variable is restored before the folder goes, even when a check
    // returns early.
    velmor::test::ScopedEnv env("VELMOR_RESOURCES", resources.path().toUtf8());
    AboutDialog dialog;
    QLabel* logo = find_named(dialog, "about_logo");
    QCOMPARE(logo != nullptr, shown);
    // The artwork is 50 × 10, so at a height of 72 the width is 72 × 50 / 10 = 360.
    if (shown) QCOMPARE(logo->pixmap().size(), QSize(360, 72));
    QVERIFY(find_named(dialog, "about_rights"));  // the rest is built all the same
}

void AboutWidgetsTest::product_logo_is_recoloured_and_scaled() {
    const QString svg = QStringLiteral(
        R"(<svg xmlns="x" width="3" height="2"><g style="fill: #fff"/><svg width="1"/></svg>)");
    // The outer svg tag gains the fill attribute and the nested one stays as it was. The white
    // fill inside the style becomes none, and the remaining text is copied unchanged.
    QCOMPARE(recolour_product_logo(svg, QStringLiteral("#484848")),
             QStringLiteral(R"(<svg fill="#484848" xmlns="x" width="3" height="2">)"
                            R"(<g style="fill: none"/><svg width="1"/></svg>)"));

    // 500 × 100 artwork at 72 px high is 360 px wide; 7:3 at 10 px truncates 23.3 to 23.
    const QByteArray wide =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="7" height="3"><rect width="7" height="3"/></svg>)";
    QCOMPARE(render_svg_at_height(wide, 10).size(), QSize(23, 10));
    const QPixmap grey = render_svg_at_height(
        recolour_product_logo(QString::fromUtf8(wide), QStringLiteral("#484848")).toUtf8(), 30);
    // At a height of 30 the 7:3 artwork is 70 wide, so (35, 15) is its centre, away from smoothed
    // edges. The rectangle has no fill of its own and takes the one put on the root element.
    QCOMPARE(grey.toImage().pixelColor(35, 15), QColor(0x48, 0x48, 0x48));
    QVERIFY(render_svg_at_height("not svg", 10).isNull());
}

QTEST_MAIN(AboutWidgetsTest)
#include "about_widgets_test.moc"
