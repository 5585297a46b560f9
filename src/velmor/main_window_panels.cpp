// The plainer parts of the main window: the custom-field rows area with its two add buttons and
// the presets row (the rows and the presets themselves are features of naming/).
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "velmor/main_window.h"
#include "velmor/naming/panels/custom_fields_section.h"
#include "velmor/naming/panels/presets_row.h"
#include "velmor/widgets/button_look.h"

namespace velmor {

namespace {

// The visible text doubles as the accessible name, so a caller that passes decorated text such as
// "+  Iterator" has it read out the same way.
QPushButton* make_button(const QString& text, const QString& style, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAccessibleName(text);
    button->setStyleSheet(with_disabled_look(style));
    return button;
}

}  // namespace

// The window's side of the field rows: its chips, its highlight registry, its height and its
// change handler.
CustomFieldsSection::Hooks MainWindow::_fields_hooks() {
    CustomFieldsSection::Hooks hooks;
    // Returns the pointer as it is at the time of the call, so these hooks can be made before
    // naming_convention is set; a call made earlier than that gets null.
    hooks.builder = [this] { return naming_convention; };
    hooks.register_highlight = [this](const std::string& id,
                                      std::vector<CustomFieldsSection::HighlightEntry> entries) {
        auto& registered = _element_widgets[id];
        // Registering an id again replaces its entries. Appending instead would keep pointers to
        // widgets the caller has since dropped, and _apply_highlight would style them.
        registered.clear();
        for (const auto& e : entries) registered.push_back({e.widget, e.normal, e.highlighted});
    };
    // The registry holds plain pointers, so a row has to be unregistered before a highlight change
    // can follow the deletion of its widgets.
    hooks.unregister_highlight = [this](const std::string& id) { _element_widgets.erase(id); };
    hooks.refit = [this] { _update_scroll_height(); };
    hooks.settings_changed = [this] { on_settings_changed(); };
    hooks.naming_changed = [this] { on_naming_changed(); };
    return hooks;
}

// Presets reach the field rows only through these lambdas. They read custom_fields_section when
// called, so the row can be built in any order, but capture and apply must not run before
// _build_fields_section has set it.
PresetsRow::Hooks MainWindow::_presets_hooks() {
    PresetsRow::Hooks hooks;
    hooks.capture = [this] { return custom_fields_section->capture(); };
    hooks.apply = [this](const ConventionRecord& record) { custom_fields_section->load(record); };
    hooks.log = [this](const QString& msg, const char* level) { _log(msg, level); };
    return hooks;
}

// Builds the add buttons and, under them, the scroll area that holds the rows. The section object
// comes last because it is handed the finished layout.
QWidget* MainWindow::_build_fields_section() {
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setSpacing(4);
    column->setContentsMargins(0, 0, 0, 0);

    const QString add_style =
        "QPushButton { background: #252525; color: #888; border: 1px dashed #444;"
        " border-radius: 4px; font-size: 11px; padding: 0px 10px; }"
        "QPushButton:hover { background: #2d2d2d; color: #bbb; border-color: #666; }"
        "QPushButton:pressed { background: #1a1a1a; }";
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(4);
    QPushButton* add_custom = make_button(QStringLiteral("+  Custom field"), add_style, section);
    QPushButton* add_iterator = make_button(QStringLiteral("+  Iterator"), add_style, section);
    for (QPushButton* button : {add_custom, add_iterator}) {
        button->setFixedHeight(22);
        buttons->addWidget(button, 1);
    }
    column->addLayout(buttons);
    // The lambda looks up custom_fields_section at click time; the pointer is still null here and
    // is set at the end of this method.
    connect(add_custom, &QPushButton::clicked, this, [this] { custom_fields_section->add_custom_field(); });
    connect(add_iterator, &QPushButton::clicked, this,
            [this] { custom_fields_section->add_iterator_field(); });

    custom_fields_scroll = new QScrollArea(section);
    custom_fields_scroll->setWidgetResizable(true);
    custom_fields_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    custom_fields_scroll->setFrameShape(QFrame::NoFrame);
    custom_fields_scroll->setStyleSheet("QScrollArea { background: transparent; border: none; }");
    // With no rows the area is hidden and takes no height. _update_scroll_height lifts both limits
    // once a row exists and puts them back when the last one goes.
    custom_fields_scroll->setMaximumHeight(0);
    custom_fields_scroll->hide();
    _custom_fields_container = new QWidget(custom_fields_scroll);
    _custom_fields_container->setStyleSheet("background: transparent;");
    custom_fields_layout = new QVBoxLayout(_custom_fields_container);
    custom_fields_layout->setSpacing(4);
    custom_fields_layout->setContentsMargins(0, 0, 0, 0);
    // This closing stretch must stay the last item and the only one that is not a row:
    // field_row_count subtracts exactly one for it, so two rows make a count of 3 and give 2.
    custom_fields_layout->addStretch();
    custom_fields_scroll->setWidget(_custom_fields_container);
    column->addWidget(custom_fields_scroll);
    custom_fields_section = new CustomFieldsSection(custom_fields_layout, _fields_hooks(), this);
    return section;
}

QWidget* MainWindow::_build_presets_row() {
    presets_row = new PresetsRow(_presets_hooks(), this);
    return presets_row;
}

}  // namespace velmor
