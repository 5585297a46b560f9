// Palette and style sheet values of the application look.
#include "velmor/app_look.h"

#include <QApplication>
#include <QColor>

namespace velmor {

// Gives the application its dark colours in two layers. The palette covers whatever the style
// paints from colour roles, and the style sheet then overrides it for the widget types it names,
// adding borders, padding and the hover, checked and disabled states. apply_velmor_look installs
// both on top of the Fusion style. Several colours, such as #1e1e1e and #d4d4d4, stand in both
// layers, so a change to one has to be made in the other too.
QPalette velmor_palette(QPalette base) {
    struct Role {
        QPalette::ColorRole role;
        const char* colour;
    };
    // Light, Midlight, Mid, Dark and Shadow are the shades for bevels and edges; they run from
    // lightest to darkest and should keep that order when changed.
    static constexpr Role kRoles[] = {
        {QPalette::Window, "#1e1e1e"},
        {QPalette::WindowText, "#d4d4d4"},
        {QPalette::Base, "#252525"},
        {QPalette::AlternateBase, "#2d2d2d"},
        {QPalette::Text, "#d4d4d4"},
        {QPalette::Button, "#2d2d2d"},
        {QPalette::ButtonText, "#d4d4d4"},
        {QPalette::BrightText, "#ffffff"},
        {QPalette::Highlight, "#3a5a8a"},
        {QPalette::HighlightedText, "#ffffff"},
        {QPalette::ToolTipBase, "#2a2a2a"},
        {QPalette::ToolTipText, "#d4d4d4"},
        {QPalette::PlaceholderText, "#8A8A8A"},
        {QPalette::Light, "#3a3a3a"},
        {QPalette::Midlight, "#2d2d2d"},
        {QPalette::Mid, "#252525"},
        {QPalette::Dark, "#1a1a1a"},
        {QPalette::Shadow, "#111111"},
        {QPalette::Link, "#569cd6"},
    };
    // setColor without a colour group sets active, inactive and disabled alike, so the palette
    // alone does not grey out disabled widgets; the :disabled rules of the style sheet do that.
    for (const Role& r : kRoles) base.setColor(r.role, QColor(QString::fromLatin1(r.colour)));
    return base;
}

// The QWidget rule matches every widget, so it has to stay first for the later type rules to
// override it. A radio indicator is 14 px plus a 1 px border on each side, 16 px across, hence its
// radius of 8 px for a full circle. The :checked:disabled rules carry two states and so outrank
// the rules with one. The tick is loaded from the Qt resource :/velmor/check_mark.svg, which must
// be built into the program.
QString velmor_style_sheet() {
    // Later rules win among equals, so each :disabled rule follows the rules it overrides
    // (including :hover, so a disabled button under the mouse still looks disabled).
    return QStringLiteral(R"(
QMainWindow, QWidget {
    background-color: #1e1e1e;
    color: #d4d4d4;
}
QGroupBox {
    color: #d4d4d4;
    border: 1px solid #3a3a3a;
    border-radius: 6px;
    margin-top: 6px;
    padding-top: 10px;
}
QGroupBox::title {
    color: #569cd6;
    padding: 0 4px;
}
QLineEdit, QComboBox {
    background-color: #2d2d2d;
    color: #d4d4d4;
    border: 1px solid #696969;
    border-radius: 4px;
    padding: 4px 8px;
}
QLineEdit {
    placeholder-text-color: #8A8A8A;
}
QLineEdit:disabled, QComboBox:disabled {
    background-color: #252525;
    color: #555;
    border-color: #333;
}
QComboBox QAbstractItemView {
    background-color: #252525;
    color: #d4d4d4;
    border: none;
    outline: none;
    selection-background-color: #3a3a3a;
    selection-color: #d4d4d4;
}
QComboBoxPrivateContainer {
    background-color: #252525;
    border: 1px solid #696969;
}
QPushButton {
    background-color: #2d2d2d;
    color: #d4d4d4;
    border: 1px solid #555;
    border-radius: 4px;
    padding: 6px 12px;
}
QPushButton:hover {
    background-color: #3a3a3a;
    border-color: #666;
}
QPushButton:disabled {
    background-color: #333;
    color: #666;
    border: 1px solid #444;
}
QCheckBox, QRadioButton {
    color: #d4d4d4;
}
QCheckBox:disabled, QRadioButton:disabled {
    color: #555;
}
QCheckBox::indicator, QRadioButton::indicator {
    width: 14px;
    height: 14px;
    background-color: #2d2d2d;
    border: 1px solid #9a9a9a;
}
QCheckBox::indicator {
    border-radius: 3px;
}
QRadioButton::indicator {
    border-radius: 8px;
}
QCheckBox::indicator:hover, QRadioButton::indicator:hover {
    border-color: #d4d4d4;
}
QCheckBox::indicator:checked {
    background-color: #3a7bd5;
    border-color: #7aa8e8;
    image: url(:/velmor/check_mark.svg);
}
QRadioButton::indicator:checked {
    border-color: #7aa8e8;
    background-color: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5,
        stop: 0 #ffffff, stop: 0.42 #ffffff, stop: 0.5 #3a7bd5, stop: 1 #3a7bd5);
}
QCheckBox::indicator:disabled, QRadioButton::indicator:disabled {
    background-color: #252525;
    border-color: #4a4a4a;
}
QCheckBox::indicator:checked:disabled {
    background-color: #3a4a60;
}
QRadioButton::indicator:checked:disabled {
    background-color: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5,
        stop: 0 #8a8a8a, stop: 0.42 #8a8a8a, stop: 0.5 #3a4a60, stop: 1 #3a4a60);
}
QLabel {
    color: #d4d4d4;
}
QDateEdit {
    background-color: #2d2d2d;
    color: #d4d4d4;
    border: 1px solid #696969;
    border-radius: 4px;
    padding: 4px;
}
QDateEdit:disabled {
    background-color: #252525;
    color: #555;
    border-color: #333;
}
QScrollArea {
    border: none;
}
QToolTip {
    background-color: #2a2a2a;
    color: #d4d4d4;
    border: 1px solid #555;
    border-radius: 4px;
    padding: 6px 8px;
    font-size: 12px;
}
)");
}

void apply_velmor_look(QApplication& app) {
    // The style goes first because changing it can also change the application palette; the
    // palette read on the next line is then the one that belongs to Fusion, and it supplies the
    // roles the table leaves out.
    QApplication::setStyle(QStringLiteral("Fusion"));
    app.setPalette(velmor_palette(QApplication::palette()));
    app.setStyleSheet(velmor_style_sheet());
}

}  // namespace velmor
