// Layout and texts of the About dialog. Links open through open_web_address, so only http and
// https addresses reach the browser.
#include "velmor/update/about_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "diagnostics_log/app_info.h"
#include "platform/resources.h"
#include "velmor/update/credits.h"
#include "velmor/update/logo_render.h"
#include "velmor/update/open_web_address.h"
#include "velmor/widgets/button_look.h"
#include "velmor/widgets/fit_to_screen.h"

namespace velmor {

namespace {

// Dolby's licensing notice requires the US patent number from the licence agreement; it is
// shown only once it is filled in here, never guessed.
constexpr char DOLBY_DI_US_PATENT[] = "";

// The label is created without a parent; the layout it is added to hands it to that layout's
// widget, which then owns it.
QLabel* styled_label(const QString& text, const QString& style) {
    auto* label = new QLabel(text);
    // Transparent so the header's darker background shows behind its texts.
    label->setStyleSheet(QStringLiteral("background: transparent; ") + style);
    return label;
}

// Rich-text labels hand their links to open_web_address rather than opening them directly.
void route_links(QLabel* label) {
    // Fixed rather than left to detection, so the text is read as markup even when it holds no
    // tag.
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // If this were on, the label would open the address itself and linkActivated would not reach
    // the handler below.
    label->setOpenExternalLinks(false);
    // The label is also the context object, so the connection ends with it.
    QObject::connect(label, &QLabel::linkActivated, label,
                     [](const QString& link) { open_web_address(link); });
}

QString link(const QString& href, const QString& text) {
    // Only the text is escaped; the address goes in as it is and must hold no double quote. Both
    // values are filled in by one arg() call, so a "%20" inside an address is not taken for a
    // place marker, as it could be with chained calls.
    return QStringLiteral("<a href=\"%1\" style=\"color:#569cd6;\">%2</a>").arg(href, text.toHtmlEscaped());
}

QString components_html() {
    // Rich text collapses ordinary spaces into one; these keep their width.
    const QString nbsp2 = QStringLiteral("&nbsp;&nbsp;");
    QStringList lines;
    for (const Component& c : open_source_components()) {
        // The additions bind tighter than <<, so name, purpose and licence become a single list
        // entry, shown as one line per component. Purpose and licence are escaped here, the name
        // inside link().
        lines << link(QString::fromStdString(c.home), QString::fromStdString(c.name)) + nbsp2 +
                     QStringLiteral("<span style=\"color:#666;\">%1</span>")
                         .arg(QString::fromStdString(c.purpose).toHtmlEscaped()) +
                     nbsp2 +
                     QStringLiteral("<span style=\"color:#4a4a4a;\">%1</span>")
                         .arg(QString::fromStdString(c.licence).toHtmlEscaped());
    }
    // Rich text treats a line feed as a space, so the entries are separated by a break tag.
    return lines.join(QStringLiteral("<br>"));
}

QString dolby_notice() {
    QString text = QStringLiteral(
        "Dialogue Intelligence is manufactured under license from Dolby Laboratories. Dolby and "
        "the double-D symbol are trademarks of Dolby Laboratories Licensing Corporation. No "
        "license under any patent or other intellectual property right of Dolby is conveyed by "
        "the use of this software.");
    // The patent sentence is added only when the constant holds text, so the notice never shows a
    // number label with nothing after it.
    if (DOLBY_DI_US_PATENT[0] != '\0')
        text += QStringLiteral(" U.S. Patent No. %1.").arg(QLatin1String(DOLBY_DI_US_PATENT));
    return text;
}

}  // namespace

// The header, the scrolling body and the Close button are stacked in that order. The clock is
// optional: when it is empty the current date is used, and a caller can pass one to fix the year
// shown.
AboutDialog::AboutDialog(QWidget* parent, Clock today) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Velmor"));
    fit_to_screen(this);
    setModal(true);
    // The fixed width also bounds the wrapped texts: 480 less the body's side margins of 32 each
    // leaves at most 416 pixels for a line.
    setFixedWidth(480);
    setMinimumHeight(870);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    // No margins and no spacing, so the header, body and button backgrounds meet each other and
    // the window's edges.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(build_header());
    // Read once, so a dialog left open over New Year keeps the year it was opened in.
    const QDate date = today ? today() : QDate::currentDate();
    // The credits are longer than the window is high on a small screen: they scroll, the header
    // and the Close button stay.
    auto* body_scroll = new QScrollArea;
    body_scroll->setObjectName(QStringLiteral("about_body_scroll"));
    // Lets the body follow the width of the view, so its labels wrap again to fit. Without it the
    // body would keep its own size, and the horizontal scroll bar that could reach a cut-off part
    // is switched off below.
    body_scroll->setWidgetResizable(true);
    body_scroll->setFrameShape(QFrame::NoFrame);
    body_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: #1e1e1e; }"));
    // The scroll area takes ownership of the body, which comes back from build_body() with its
    // layout already in place, as setWidget() needs.
    body_scroll->setWidget(build_body(date.year()));
    // The stretch of 1 gives the spare height to the credits; the header and the button have none.
    // In a window 870 high the button takes 36, and the header and credits share the other 834.
    layout->addWidget(body_scroll, 1);

    auto* close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("about_close"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setFixedHeight(36);
    close->setStyleSheet(
        with_disabled_look(QStringLiteral("QPushButton { background: #2d2d2d; border: 1px solid #555;"
                                          " border-radius: 0px; color: #d4d4d4; font-size: 13px; }"
                                          "QPushButton:hover { background: #3a3a3a; }")));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close);
}

// Depends on the year alone, so the text can be checked without opening the dialog on a given
// date.
QString AboutDialog::rights_notice(int year) {
    return QStringLiteral("© %1 Zanthral. All rights reserved.").arg(year);
}

QWidget* AboutDialog::build_header() {
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("about_header"));
    header->setAttribute(Qt::WA_StyledBackground, true);
    // The selector names this one widget, so the colour is not inherited as a rule by the labels
    // inside it. The object name set above must stay the same as the name here.
    header->setStyleSheet(QStringLiteral("#about_header { background: #161616; }"));
    auto* v = new QVBoxLayout(header);
    v->setContentsMargins(32, 28, 32, 24);
    v->setSpacing(10);

    const QPixmap logo =
        product_logo_pixmap(_resource_path("zanthral_velmor.svg"), 72, QStringLiteral("#484848"));
    // When no logo could be rendered its label is left out, and the header starts with the product
    // name instead of an empty gap.
    if (!logo.isNull()) {
        auto* logo_label = new QLabel;
        logo_label->setObjectName(QStringLiteral("about_logo"));
        logo_label->setPixmap(logo);
        logo_label->setStyleSheet(QStringLiteral("background: transparent;"));
        logo_label->setAccessibleName(QStringLiteral("Velmor logo"));
        v->addWidget(logo_label, 0, Qt::AlignHCenter);
    }
    v->addWidget(styled_label(QStringLiteral("Velmor"),
                              QStringLiteral("color: #d4d4d4; font-size: 20px; font-weight: bold;")),
                 0, Qt::AlignHCenter);
    v->addWidget(styled_label(QStringLiteral("Version ") + QLatin1String(APP_VERSION),
                              QStringLiteral("color: #888; font-size: 12px;")),
                 0, Qt::AlignHCenter);
    v->addWidget(styled_label(QStringLiteral("Pro Tools Clip Renaming Tool"),
                              QStringLiteral("color: #666; font-size: 11px;")),
                 0, Qt::AlignHCenter);

    // This text has no tags, so the label shows it as plain text and keeps the line feeds as line
    // breaks.
    auto* epigraph =
        styled_label(QStringLiteral("“A name is the first thing anyone hears of your work,\n"
                                    "and the last thing they search for.”\n"
                                    "— overheard in a mix stage"),
                     QStringLiteral("color: #444; font-size: 11px; font-style: italic; margin-top: 6px;"));
    epigraph->setWordWrap(true);
    // Centred on the label rather than through the layout as for the lines above: an aligned
    // layout item shrinks to its own size, while this one keeps the full width to wrap in.
    epigraph->setAlignment(Qt::AlignHCenter);
    v->addWidget(epigraph);

    auto* dedication = styled_label(QStringLiteral("♥ Thank you\n"
                                                   "to the editors, mixers and assistants\n"
                                                   "who stay late so the credits can roll on time,\n"
                                                   "and to the families who wait for them.\n"
                                                   "This one is for you."),
                                    QStringLiteral("color: #7a4a50; font-size: 11px; margin-top: 10px;"));
    dedication->setWordWrap(true);
    dedication->setAlignment(Qt::AlignHCenter);
    v->addWidget(dedication);
    return header;
}

// Stacks the credits from top to bottom. Only the rights line depends on the year.
QWidget* AboutDialog::build_body(int year) {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("about_body"));
    body->setAttribute(Qt::WA_StyledBackground, true);
    body->setStyleSheet(QStringLiteral("#about_body { background: #1e1e1e; }"));
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(32, 24, 32, 28);
    // Sets the sections 16 pixels apart; inside a section the spacing is 4, so a heading reads as
    // part of the text below it.
    v->setSpacing(16);

    v->addWidget(credit_section(
        QStringLiteral("AVID PTSL SDK"),
        QStringLiteral("Velmor uses the Avid Pro Tools Scripting Language (PTSL) SDK under "
                       "license from Avid Technology, Inc. Avid and Pro Tools are trademarks of "
                       "Avid Technology, Inc.")));
    v->addWidget(credit_section(QStringLiteral("DOLBY DIALOGUE INTELLIGENCE"), dolby_notice()));
    // The links are joined into the sentence as markup, which credit_section() passes on unescaped
    // and connects to the link handler.
    v->addWidget(credit_section(
        QStringLiteral("FFMPEG"),
        QStringLiteral("Loudness is measured with FFmpeg, run as a separate program and used "
                       "under the GNU Lesser General Public License, version 2.1. ") +
            link("https://ffmpeg.org/", QStringLiteral("ffmpeg.org")) + QStringLiteral(" · ") +
            link("https://www.gnu.org/licenses/old-licenses/lgpl-2.1.html", QStringLiteral("LGPL 2.1"))));
    v->addWidget(credit_section(
        QStringLiteral("QT FRAMEWORK"),
        QStringLiteral("Velmor's interface and graphs are built with the Qt framework, used under "
                       "the GNU Lesser General Public License, version 3. ") +
            link("https://www.qt.io/", QStringLiteral("qt.io")) + QStringLiteral(" · ") +
            link("https://www.gnu.org/licenses/lgpl-3.0.html", QStringLiteral("LGPL 3.0"))));

    // Built by hand rather than by credit_section(), because the list needs its own object name
    // and style; it repeats that method's margins and spacing to look the same.
    auto* components = new QWidget;
    auto* cv = new QVBoxLayout(components);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(4);
    cv->addWidget(styled_label(
        QStringLiteral("OPEN SOURCE COMPONENTS"),
        QStringLiteral("color: #569cd6; font-size: 11px; font-weight: bold; letter-spacing: 1px;")));
    auto* list = styled_label(components_html(), QStringLiteral("font-size: 11px; margin-top: 4px;"));
    list->setObjectName(QStringLiteral("about_components"));
    list->setWordWrap(true);
    // Needed here because this label does not come from credit_section(), which would have routed
    // its links.
    route_links(list);
    cv->addWidget(list);
    v->addWidget(components);

    auto* rights = styled_label(rights_notice(year), QStringLiteral("color: #666; font-size: 11px;"));
    rights->setObjectName(QStringLiteral("about_rights"));
    rights->setWordWrap(true);
    v->addWidget(rights);
    // Takes the leftover height when the view is taller than the credits, so the sections stay
    // together at the top.
    v->addStretch(1);
    return body;
}

// The text is shown as markup without escaping, so a caller must escape any "<" or "&" that is
// meant literally. The title's colour is put into the style sheet as given and must be a valid
// colour there.
QWidget* AboutDialog::credit_section(const QString& title, const QString& html, const QString& title_colour) {
    auto* section = new QWidget;
    auto* v = new QVBoxLayout(section);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    v->addWidget(styled_label(
        title, QStringLiteral("color: %1; font-size: 11px; font-weight: bold; letter-spacing: 1px;")
                   .arg(title_colour)));
    auto* text = styled_label(html, QStringLiteral("color: #999; font-size: 11px;"));
    text->setWordWrap(true);
    route_links(text);
    v->addWidget(text);
    return section;
}

}  // namespace velmor
