// The plainer parts of the main window: the custom-field rows area with its two add buttons and
// the presets row.
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "velmor/main_window.h"
#include "velmor/widgets/auto_width_combo_box.h"

namespace velmor {

namespace {

QPushButton* make_button(const QString& text, const QString& style, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAccessibleName(text);
    button->setStyleSheet(style);
    return button;
}

// Every presets-row control is 22 px high with 10 px text and radius 3.
QString preset_button_style(const char* colours, const char* padding, const char* hover,
                            const char* pressed) {
    QString style = QStringLiteral("QPushButton { %1 font-size: 10px; border-radius: 3px; padding: %2; }")
                        .arg(colours, padding);
    if (*hover) style += QStringLiteral(" QPushButton:hover { %1 }").arg(hover);
    if (*pressed) style += QStringLiteral(" QPushButton:pressed { %1 }").arg(pressed);
    return style;
}

}  // namespace

QWidget* MainWindow::_build_fields_section() {
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setSpacing(4);
    column->setContentsMargins(0, 0, 0, 0);

    // The rows themselves arrive with the custom and iterator fields; until then the two
    // buttons do nothing.
    const QString add_style =
        "QPushButton { background: #252525; color: #888; border: 1px dashed #444;"
        " border-radius: 4px; font-size: 11px; padding: 0px 10px; }"
        "QPushButton:hover { background: #2d2d2d; color: #bbb; border-color: #666; }"
        "QPushButton:pressed { background: #1a1a1a; }";
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(4);
    for (const QString& text : {QStringLiteral("+  Custom field"), QStringLiteral("+  Iterator")}) {
        QPushButton* button = make_button(text, add_style, section);
        button->setFixedHeight(22);
        buttons->addWidget(button, 1);
    }
    column->addLayout(buttons);

    custom_fields_scroll = new QScrollArea(section);
    custom_fields_scroll->setWidgetResizable(true);
    custom_fields_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    custom_fields_scroll->setFrameShape(QFrame::NoFrame);
    custom_fields_scroll->setStyleSheet("QScrollArea { background: transparent; border: none; }");
    custom_fields_scroll->setMaximumHeight(0);
    custom_fields_scroll->hide();
    _custom_fields_container = new QWidget(custom_fields_scroll);
    _custom_fields_container->setStyleSheet("background: transparent;");
    custom_fields_layout = new QVBoxLayout(_custom_fields_container);
    custom_fields_layout->setSpacing(4);
    custom_fields_layout->setContentsMargins(0, 0, 0, 0);
    custom_fields_layout->addStretch();
    custom_fields_scroll->setWidget(_custom_fields_container);
    column->addWidget(custom_fields_scroll);
    return section;
}

QWidget* MainWindow::_build_presets_row() {
    auto* holder = new QWidget(this);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    auto* caption = new QLabel("Presets:", holder);
    caption->setStyleSheet("color: #A88DB1; font-size: 10px;");
    row->addWidget(caption);

    preset_combo = new AutoWidthComboBox(holder);
    preset_combo->setAccessibleName("Presets");
    preset_combo->setFixedHeight(22);
    preset_combo->setStyleSheet(
        "QComboBox { background: #2d2d2d; color: #d4d4d4; border: 1px solid #444;"
        " border-radius: 3px; padding: 1px 4px; font-size: 10px; }");
    preset_combo->addItem(QStringLiteral("— select preset —"));
    row->addWidget(preset_combo, 1);

    // Loading, saving and sharing presets arrive with the presets feature; until then these
    // buttons do nothing.
    const QString neutral =
        preset_button_style("background: #2d2d2d; color: #d4d4d4; border: 1px solid #444;", "0px 8px",
                            "background: #3a3a3a;", "background: #1a1a1a;");
    const QString save =
        preset_button_style("background: #1a3a1a; color: #4caf50; border: 1px solid #2a5a2a;", "0px 8px",
                            "background: #2a4a2a;", "background: #0a1a0a;");
    const QString remove =
        preset_button_style("background: #3a1a1a; color: #cc4444; border: 1px solid #552222;", "0px 6px",
                            "color: #ff6666; background: #551a1a;", "");
    const QString share =
        preset_button_style("background: #1a2a3a; color: #569cd6; border: 1px solid #2a4a6a;", "0px 6px",
                            "background: #2a3a4a;", "background: #0a1a2a;");

    QPushButton* load = make_button("Load", neutral, holder);
    QPushButton* save_btn = make_button("Save", save, holder);
    QPushButton* delete_btn = make_button("Delete", remove, holder);
    auto* separator = new QFrame(holder);
    separator->setFrameShape(QFrame::VLine);
    separator->setStyleSheet("color: #444;");
    separator->setFixedHeight(16);
    QPushButton* export_btn = make_button("Export", share, holder);
    export_btn->setToolTip("Export preset to .velmorpreset file");
    QPushButton* import_btn = make_button("Import", share, holder);
    import_btn->setToolTip("Import preset from .velmorpreset file");

    for (QPushButton* button : {load, save_btn, delete_btn}) {
        button->setFixedHeight(22);
        row->addWidget(button);
    }
    row->addWidget(separator);
    for (QPushButton* button : {export_btn, import_btn}) {
        button->setFixedHeight(22);
        row->addWidget(button);
    }
    return holder;
}

}  // namespace velmor
