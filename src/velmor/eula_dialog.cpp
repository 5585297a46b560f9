// Construction and looks of the agreement dialog, and the scroll-to-end rule.
#include "velmor/eula_dialog.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include "velmor/agreement_text.h"
#include "velmor/widgets/fit_to_screen.h"

namespace velmor {

namespace {

// The plain button look ("Close", "Decline").
constexpr char kPlainButtonStyle[] =
    "QPushButton { background-color: #2d2d2d; border: 1px solid #555; border-radius: 4px;"
    " padding: 8px 16px; color: #d4d4d4; font-size: 14px; }";

// "I Agree". While disabled it takes the application's disabled-button colours, so the user can
// see that it is not yet available.
constexpr char kAgreeButtonStyle[] =
    "QPushButton { background-color: #569cd6; border: none; border-radius: 4px;"
    " padding: 8px 16px; color: white; font-weight: bold; font-size: 14px; }"
    "QPushButton:disabled { background-color: #333; color: #666; }";

// How close to the end (in scroll-bar steps) counts as read to the end.
constexpr int kEndTolerance = 4;

QPushButton* make_button(const QString& text, const char* style, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setStyleSheet(QString::fromLatin1(style));
    button->setAccessibleName(text);
    return button;
}

}  // namespace

EulaDialog::EulaDialog(bool read_only) : QDialog(nullptr), _read_only(read_only) {
    setWindowTitle(QStringLiteral("Velmor — License Agreement & Privacy Policy"));
    fit_to_screen(this);
    setModal(true);
    // The title bar's close button only in read-only mode: on first run the choice is made with
    // the buttons (Escape still declines).
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (_read_only) flags |= Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint;
    setWindowFlags(flags);
    setFixedSize(560, 520);
    setStyleSheet(QStringLiteral("QDialog { background-color: #1e1e1e; color: #d4d4d4; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(14);
    layout->setContentsMargins(28, 28, 28, 28);

    auto* heading = new QLabel(QStringLiteral("License Agreement & Privacy Policy"), this);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setFont(QFont(QStringLiteral("Helvetica"), 16, QFont::Bold));
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);

    auto* subheading =
        new QLabel(_read_only ? QStringLiteral("You previously accepted these terms.")
                              : QStringLiteral("Please read and accept the terms below to continue."),
                   this);
    subheading->setObjectName(QStringLiteral("subheading"));
    subheading->setStyleSheet(QStringLiteral("color: #888; font-size: 12px;"));
    subheading->setAlignment(Qt::AlignCenter);
    layout->addWidget(subheading);

    _text = new QTextBrowser(this);
    _text->setObjectName(QStringLiteral("agreement_text"));
    _text->setAccessibleName(QStringLiteral("License Agreement & Privacy Policy"));
    _text->setReadOnly(true);
    _text->setPlainText(agreement_text());
    _text->setStyleSheet(
        QStringLiteral("QTextBrowser { background-color: #2d2d2d; border: 1px solid #444; border-radius: 4px;"
                       " padding: 8px; color: #d4d4d4; font-size: 12px; }"));
    layout->addWidget(_text, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    if (_read_only) {
        auto* close = make_button(QStringLiteral("Close"), kPlainButtonStyle, this);
        close->setObjectName(QStringLiteral("close_btn"));
        close->setDefault(true);
        connect(close, &QPushButton::clicked, this, &QDialog::accept);
        buttons->addWidget(close);
    } else {
        auto* decline = make_button(QStringLiteral("Decline"), kPlainButtonStyle, this);
        decline->setObjectName(QStringLiteral("decline_btn"));
        // Return must not quit the program by accident: it goes to "I Agree", which does
        // nothing while disabled.
        decline->setAutoDefault(false);
        connect(decline, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(decline);

        _agree_btn = make_button(QStringLiteral("I Agree"), kAgreeButtonStyle, this);
        _agree_btn->setObjectName(QStringLiteral("agree_btn"));
        _agree_btn->setEnabled(false);
        _agree_btn->setDefault(true);
        connect(_agree_btn, &QPushButton::clicked, this, &QDialog::accept);
        buttons->addWidget(_agree_btn);

        QScrollBar* bar = _text->verticalScrollBar();
        connect(bar, &QScrollBar::valueChanged, this, [this] { _check_scrolled_to_end(); });
        connect(bar, &QScrollBar::rangeChanged, this, [this] { _check_scrolled_to_end(); });
        _check_scrolled_to_end();
    }
    layout->addLayout(buttons);
}

void EulaDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (_read_only) return;
    _check_scrolled_to_end();
    // The text may be laid out again once the window system has placed the dialog.
    QTimer::singleShot(0, this, [this] { _check_scrolled_to_end(); });
}

void EulaDialog::_check_scrolled_to_end() {
    if (!_agree_btn || _agree_btn->isEnabled() || !_text->isVisible()) return;
    const QScrollBar* bar = _text->verticalScrollBar();
    if (bar->maximum() == 0 || bar->value() >= bar->maximum() - kEndTolerance) _agree_btn->setEnabled(true);
}

}  // namespace velmor
