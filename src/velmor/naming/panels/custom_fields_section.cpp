// The custom-field and iterator rows: their looks, tooltips and wiring, and the registry,
// chip and highlight bookkeeping around them.
#include "velmor/naming/panels/custom_fields_section.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "velmor/naming/element_defs.h"
#include "velmor/widgets/auto_width_combo_box.h"
#include "velmor/widgets/button_look.h"
#include "velmor/widgets/element_colors.h"
#include "velmor/widgets/naming_bar.h"
#include "velmor/widgets/naming_convention_builder.h"

namespace velmor {

namespace {

// Builds the widget rows for custom fields and iterators and keeps four things in step for each
// field: its record here, its entry in the element registry, its highlight entries and its chip.
// Adding registers the id first, then builds the row, stores the record, registers the highlights
// and adds the chip. Removing takes the chip away first, then the record, and leaves the row,
// highlights and registry entry to _unregister. load() replaces the whole set with loading_ on, so
// per-field refits and change hooks stay silent until its single refit and final naming_changed.
constexpr int ROW_H = 30;
constexpr double HIGHLIGHT_ALPHA = 0.8;
// A restored custom field is highlighted at half opacity.
constexpr double RESTORED_HIGHLIGHT_ALPHA = 0.5;
constexpr char PLAIN_BACKGROUND[] = "#2d2d2d";

// name_edit_look, value_edit_look, iterator_edit_look and format_look share one signature, a
// background in and a complete style sheet out, so entry() can take any of them as a function
// pointer.
QString name_edit_look(const QString& background) {
    return QStringLiteral(
               "QLineEdit { background: %1; border-radius: 3px; padding: 2px 4px; color: #d4d4d4;"
               " border: 1px solid transparent; }")
        .arg(background);
}
QString value_edit_look(const QString& background) {
    return QStringLiteral(
               "QLineEdit { background: %1; border: 1px solid #696969; border-radius: 4px; padding: 4px;"
               " color: #d4d4d4; }")
        .arg(background);
}
QString iterator_edit_look(const QString& background) {
    return QStringLiteral(
               "QLineEdit { background: %1; border: 1px solid #696969; border-radius: 3px; padding: 2px 4px;"
               " color: #d4d4d4; }")
        .arg(background);
}
QString format_look(const QString& background) {
    return QStringLiteral(
               "QComboBox { background: %1; border: 1px solid #696969; border-radius: 3px; padding: 1px 4px;"
               " color: #d4d4d4; }")
        .arg(background);
}
// Takes a text colour where the other looks take a background: a highlighted caption changes its
// lettering and stays transparent, so its entries are written out by hand instead of going through
// entry().
QString caption_look(const char* text_color) {
    return QStringLiteral("color: %1; padding: 0 2px; background: transparent;").arg(text_color);
}

// Gives the button its look only; the caller connects it, since the handler needs the field's id
// and kind.
QPushButton* delete_button(bool pressed_look, QWidget* row) {
    auto* button = new QPushButton(QStringLiteral("✕"), row);
    button->setAccessibleName(QStringLiteral("Remove field"));
    button->setFixedHeight(24);
    button->setMinimumWidth(24);
    QString look =
        "QPushButton { background: #3a1a1a; color: #cc4444; font-size: 12px; font-weight: bold;"
        " border: 1px solid #552222; border-radius: 3px; padding: 0px 6px; }"
        "QPushButton:hover { background: #551a1a; color: #ff6666; }";
    if (pressed_look) look += "QPushButton:pressed { background: #1a0a0a; }";
    button->setStyleSheet(with_disabled_look(look));
    return button;
}

// The edit's look with the field's tint in place of the plain background.
CustomFieldsSection::HighlightEntry entry(QWidget* widget, QString (*look)(const QString&),
                                          const std::string& id, double alpha) {
    // Applies the plain look at once, so a new field starts unhighlighted. The tint is worked out
    // now and kept as text; callers register the id with its colour first, because element_rgba is
    // given just the id and an alpha.
    widget->setStyleSheet(look(PLAIN_BACKGROUND));
    return {widget, look(PLAIN_BACKGROUND), look(element_rgba(id, alpha))};
}

// Works for both record types because each has an `id`. Gives end() for an unknown id; the result
// must not be used after the vector has changed.
template <typename Record>
typename std::vector<Record>::iterator find_record(std::vector<Record>& records, const std::string& id) {
    return std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.id == id; });
}

}  // namespace

CustomFieldsSection::CustomFieldsSection(QVBoxLayout* layout, Hooks hooks, QObject* parent)
    : QObject(parent), layout_(layout), hooks_(std::move(hooks)) {}

// The row widgets are left alone, being children of the layout's parent widget. No hook is called,
// so nothing here needs the window's builder or bars to be alive still.
CustomFieldsSection::~CustomFieldsSection() {
    for (const CustomRecord& f : custom_)
        unregister_field(ELEMENT_DEFS(), NamingConventionBuilder::ALL_ELEMENTS(), f.id);
    for (const IteratorRecord& f : iterators_)
        unregister_field(ELEMENT_DEFS(), NamingConventionBuilder::ALL_ELEMENTS(), f.id);
}

// The row belongs to the layout's parent widget from the start but has no place in the column
// until _insert_row. Its layout is a QHBoxLayout, which callers rely on when they static_cast
// row->layout().
QWidget* CustomFieldsSection::_new_row(int spacing) {
    auto* row = new QWidget(layout_->parentWidget());
    row->setFixedHeight(ROW_H);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(spacing);
    return row;
}

// Serves custom fields and iterators alike. The label is set in the constructor, before
// textChanged is connected, so building the edit does not count as a rename. The id is captured by
// copy because the handler outlives the caller's string.
QLineEdit* CustomFieldsSection::_name_edit(const std::string& id, const std::string& label, bool with_tooltip,
                                           QWidget* row) {
    auto* edit = new QLineEdit(QString::fromStdString(label), row);
    edit->setAccessibleName(QStringLiteral("Field name"));
    edit->setFixedWidth(90);
    if (with_tooltip) edit->setToolTip(QStringLiteral("Click to rename this field"));
    connect(edit, &QLineEdit::textChanged, this,
            [this, id](const QString& text) { _rename_custom_field(id, text); });
    return edit;
}

// Needs the stretch to be the layout's last item. With two rows and the stretch, count() is 3, so
// the new row goes in at index 2 and the stretch moves to 3.
void CustomFieldsSection::_insert_row(QWidget* row) {
    // Before the closing stretch, so rows stand in creation order.
    layout_->insertWidget(layout_->count() - 1, row);
}

void CustomFieldsSection::add_custom_field() {
    const FieldIdCounter::Allocation made = counter_.next(FieldKind::Custom, ELEMENT_DEFS());
    // Refers into the local `made`; the removal handler below captures `id` by copy and so keeps
    // its own string after this method returns.
    const std::string& id = made.id;
    const std::string number = std::to_string(made.number);
    // Registered before the row exists: entry() asks for the id's tint, and _rename_custom_field
    // ignores an id the registry does not hold.
    register_field(ELEMENT_DEFS(), NamingConventionBuilder::ALL_ELEMENTS(), id,
                   {"Custom " + number, random_field_color(FieldKind::Custom)});

    QWidget* row = _new_row(4);
    QPushButton* remove = delete_button(true, row);
    QLineEdit* name = _name_edit(id, "Custom " + number, true, row);
    auto* value = new QLineEdit(row);
    value->setAccessibleName(QStringLiteral("Field value"));
    value->setPlaceholderText(QStringLiteral("Value for custom field ") + QString::fromStdString(number));
    value->setToolTip(QStringLiteral("Fixed text value inserted at this position in the clip name"));
    row->layout()->addWidget(remove);
    row->layout()->addWidget(name);
    // QLayout::addWidget takes no stretch factor, hence the cast. Stretch 1 gives the value edit
    // the width that the button and the name leave over.
    static_cast<QHBoxLayout*>(row->layout())->addWidget(value, 1);
    connect(remove, &QPushButton::clicked, this, [this, id, row] {
        if (_removal_confirmed(id, FieldKind::Custom, row)) remove_custom_field(id);
    });
    connect(value, &QLineEdit::textChanged, this, [this] { hooks_.settings_changed(); });

    _insert_row(row);
    custom_.push_back({id, value, row, name});
    hooks_.register_highlight(id, {entry(name, name_edit_look, id, HIGHLIGHT_ALPHA),
                                   entry(value, value_edit_look, id, HIGHLIGHT_ALPHA)});
    hooks_.refit();
    // Comes after the record and the highlight entries, because a chip change runs the window's
    // naming-changed handler, which enables the inputs of active elements.
    hooks_.builder()->active_bar()->add_chip(id);
    hooks_.settings_changed();
}

// Used both for a new iterator, with default arguments, and by load() with stored ones. With the
// defaults and a counter number of 3, the field gets a fresh id, the label "Iter 3", a random
// colour, format "1", start "1" and a checked Reset/Track box.
void CustomFieldsSection::add_iterator_field(const IteratorFieldArgs& args) {
    std::string id;
    int number = 0;
    if (args._element_id && !args._element_id->empty()) {
        id = *args._element_id;
        // A stored id is kept as it is; the number from the counter then matters only for the
        // "Iter" label when no name was stored.
        number = counter_.note_restore();
    } else {
        const FieldIdCounter::Allocation made = counter_.next(FieldKind::Iterator, ELEMENT_DEFS());
        id = made.id;
        number = made.number;
    }
    const std::string label =
        args._name && !args._name->empty() ? *args._name : "Iter " + std::to_string(number);
    const std::string color =
        args._color && !args._color->empty() ? *args._color : random_field_color(FieldKind::Iterator);
    register_field(ELEMENT_DEFS(), NamingConventionBuilder::ALL_ELEMENTS(), id, {label, color});

    QWidget* row = _new_row(3);
    auto* line = static_cast<QHBoxLayout*>(row->layout());
    QPushButton* remove = delete_button(true, row);
    QLineEdit* name = _name_edit(id, label, false, row);
    name->setToolTip(QStringLiteral("Click to rename"));
    auto* prefix = new QLineEdit(QString::fromStdString(args._prefix), row);
    prefix->setAccessibleName(QStringLiteral("Prefix/Suffix"));
    prefix->setPlaceholderText(QStringLiteral("Prefix/Suffix"));
    prefix->setToolTip(QStringLiteral("Optional prefix before the number/letter"));
    auto* type = new QLabel(QStringLiteral("Type"), row);
    auto* format = new AutoWidthComboBox(row);
    format->setAccessibleName(QStringLiteral("Type"));
    // The views are passed with their length, as a string_view need not end in a null. The item
    // text is the format itself, which fill() and capture() read back through currentText().
    for (std::string_view f : ITERATOR_FORMATS)
        format->addItem(QString::fromUtf8(f.data(), qsizetype(f.size())));
    // findText gives -1 for a format not in the list; max turns that into 0, the first format, so
    // the combo is never left without a selection.
    format->setCurrentIndex(std::max(0, format->findText(QString::fromStdString(args._format))));
    format->setFixedWidth(52);
    format->setToolTip(QStringLiteral("1=1,2,3  01=01,02  001=001,002  A=A,B,C  a=a,b,c"));
    auto* from = new QLabel(QStringLiteral("From"), row);
    auto* start = new QLineEdit(QString::fromStdString(args._start), row);
    start->setAccessibleName(QStringLiteral("From"));
    start->setFixedWidth(36);
    start->setToolTip(QStringLiteral("Start from this number/letter"));
    auto* per_track = new QCheckBox(QStringLiteral("Reset/Track"), row);
    per_track->setAccessibleName(QStringLiteral("Reset/Track"));
    per_track->setChecked(args._per_track);
    per_track->setToolTip(QStringLiteral(
        "Checked: restart counter on each new track\nUnchecked: count continuously across all tracks"));
    line->addWidget(remove);
    line->addWidget(name);
    line->addWidget(prefix, 1);
    line->addWidget(type);
    line->addWidget(format);
    line->addWidget(from);
    line->addWidget(start);
    line->addWidget(per_track);

    connect(remove, &QPushButton::clicked, this, [this, id, row] {
        if (_removal_confirmed(id, FieldKind::Iterator, row)) remove_iterator_field(id);
    });
    // Connected only after the widgets hold their starting values, so filling them raises no
    // change.
    auto changed = [this] { hooks_.settings_changed(); };
    connect(prefix, &QLineEdit::textChanged, this, changed);
    connect(format, &QComboBox::currentTextChanged, this, changed);
    connect(start, &QLineEdit::textChanged, this, changed);
    connect(per_track, &QCheckBox::toggled, this, changed);

    _insert_row(row);
    iterators_.push_back({id, prefix, format, start, per_track, row, name});
    // The two captions bypass entry(), which would have applied the plain look, so they get it
    // here.
    type->setStyleSheet(caption_look("#606060"));
    from->setStyleSheet(caption_look("#606060"));
    hooks_.register_highlight(id, {entry(name, name_edit_look, id, HIGHLIGHT_ALPHA),
                                   entry(prefix, iterator_edit_look, id, HIGHLIGHT_ALPHA),
                                   {type, caption_look("#606060"), caption_look("#a0a0a0")},
                                   entry(format, format_look, id, HIGHLIGHT_ALPHA),
                                   {from, caption_look("#606060"), caption_look("#a0a0a0")},
                                   entry(start, iterator_edit_look, id, HIGHLIGHT_ALPHA)});
    // A preset's load refits once and rebuilds both bars from its lists afterwards.
    if (loading_) return;
    hooks_.refit();
    hooks_.builder()->active_bar()->add_chip(id);
    hooks_.settings_changed();
}

// The label and colour are used as given, with no generated fallback as in add_iterator_field. The
// stored value goes into the edit before its signal is connected, so restoring raises no
// settings_changed; load() does the refit and places the chips.
void CustomFieldsSection::_restore_custom_field(const std::string& element_id, const std::string& name,
                                                const std::string& color, const std::string& value) {
    // The returned number is not needed, since the stored name serves as the label.
    counter_.note_restore();
    register_field(ELEMENT_DEFS(), NamingConventionBuilder::ALL_ELEMENTS(), element_id, {name, color});

    QWidget* row = _new_row(4);
    QPushButton* remove = delete_button(false, row);
    QLineEdit* name_edit = _name_edit(element_id, name, false, row);
    auto* input = new QLineEdit(QString::fromStdString(value), row);
    input->setAccessibleName(QStringLiteral("Field value"));
    row->layout()->addWidget(remove);
    row->layout()->addWidget(name_edit);
    static_cast<QHBoxLayout*>(row->layout())->addWidget(input, 1);
    connect(remove, &QPushButton::clicked, this, [this, element_id, row] {
        if (_removal_confirmed(element_id, FieldKind::Custom, row)) remove_custom_field(element_id);
    });
    connect(input, &QLineEdit::textChanged, this, [this] { hooks_.settings_changed(); });

    _insert_row(row);
    custom_.push_back({element_id, input, row, name_edit});
    hooks_.register_highlight(element_id,
                              {entry(name_edit, name_edit_look, element_id, RESTORED_HIGHLIGHT_ALPHA),
                               entry(input, value_edit_look, element_id, RESTORED_HIGHLIGHT_ALPHA)});
}

// The last step of both removals. The caller has already erased the record, so the hooks called
// here see the field lists without it.
void CustomFieldsSection::_unregister(const std::string& id, QWidget* row) {
    // Out of the layout now, so the height fitting below no longer counts it; deleted later,
    // since this runs inside the row's own button handler.
    layout_->removeWidget(row);
    // removeWidget leaves the row a visible child of its parent, and deleteLater waits for the
    // event loop, so without this it would stay on screen for a moment.
    row->hide();
    row->deleteLater();
    // The highlight entries hold raw pointers to the row's widgets, so they must go before the
    // deferred delete runs.
    hooks_.unregister_highlight(id);
    // Frees the id for use again. load() depends on this: a preset holding the same ids as the
    // present fields would otherwise find them taken and skip them.
    unregister_field(ELEMENT_DEFS(), NamingConventionBuilder::ALL_ELEMENTS(), id);
    if (loading_) return;
    hooks_.refit();
    hooks_.settings_changed();
}

namespace {

// Covers both bars, since the user may have the chip in either one.
void remove_chips(NamingConventionBuilder* builder, const std::string& id) {
    for (NamingBar* bar : {builder->active_bar(), builder->inactive_bar()}) bar->remove_chip(id);
}

}  // namespace

bool CustomFieldsSection::_removal_confirmed(const std::string& element_id, FieldKind kind, QWidget* row) {
    // Its value, prefix or counter settings would be gone with it: asked first, No keeps it.
    const ElementDef* def = ELEMENT_DEFS().find(element_id);
    // An id missing from the registry is shown as the name, so the question still says which field
    // is meant.
    const QString label = QString::fromStdString(def ? def->label : element_id);
    const QString text = kind == FieldKind::Custom
                             ? QStringLiteral("Remove the custom field “%1”?").arg(label)
                             : QStringLiteral("Remove the iterator “%1”?").arg(label);
    // The last argument makes No the default button, and any answer other than Yes counts as a
    // refusal.
    return QMessageBox::question(row->window(), QStringLiteral("Remove Field"), text,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

// The chips go while the record and registry entry still exist, so change handlers that run
// meanwhile find a complete field.
void CustomFieldsSection::remove_custom_field(const std::string& element_id) {
    if (find_record(custom_, element_id) == custom_.end()) return;
    remove_chips(hooks_.builder(), element_id);
    // The chips' change handlers may have run anything; look the record up again.
    const auto it = find_record(custom_, element_id);
    if (it == custom_.end()) return;
    // Copied out first, because erase() invalidates `it` while _unregister still needs the row.
    QWidget* row = it->row;
    custom_.erase(it);
    _unregister(element_id, row);
}

// Same order as remove_custom_field, on the iterator list; an id belonging to a custom field is
// not found here and changes nothing.
void CustomFieldsSection::remove_iterator_field(const std::string& element_id) {
    if (find_record(iterators_, element_id) == iterators_.end()) return;
    remove_chips(hooks_.builder(), element_id);
    const auto it = find_record(iterators_, element_id);
    if (it == iterators_.end()) return;
    QWidget* row = it->row;
    iterators_.erase(it);
    _unregister(element_id, row);
}

// Runs at each edit of the name, for iterators as well as custom fields, since _name_edit connects
// both. Clearing the edit makes the id the label, but the edit itself stays empty.
void CustomFieldsSection::_rename_custom_field(const std::string& element_id, const QString& new_name) {
    if (!ELEMENT_DEFS().contains(element_id)) return;
    ELEMENT_DEFS().set_label(element_id, new_name.isEmpty() ? element_id : new_name.toStdString());
    NamingConventionBuilder* builder = hooks_.builder();
    for (NamingBar* bar : {builder->active_bar(), builder->inactive_bar()}) {
        const auto& ids = bar->chip_ids();
        // Only a bar that holds the chip is rebuilt, and the new label is already in the registry
        // by then.
        if (std::find(ids.begin(), ids.end(), element_id) != ids.end()) bar->_rebuild_chips();
    }
    hooks_.settings_changed();
}

// Takes every field, whichever bar its chip is in. Values are passed as typed: the start stays
// text and is not checked here. Entries in `inputs` under other ids are left as they are.
void CustomFieldsSection::fill(NamingInputs& inputs) const {
    for (const CustomRecord& f : custom_) inputs.custom_fields[f.id] = {f.input->text().toStdString()};
    for (const IteratorRecord& f : iterators_)
        inputs.iterator_fields[f.id] = {f.prefix->text().toStdString(), f.format->currentText().toStdString(),
                                        f.start->text().toStdString(), f.per_track->isChecked()};
}

ConventionRecord CustomFieldsSection::capture() const {
    ConventionRecord record;
    NamingConventionBuilder* builder = hooks_.builder();
    record.active = builder->active_bar()->chip_ids();
    record.inactive = builder->inactive_bar()->chip_ids();
    // Records hold no label or colour; the registry is the one place for both. An id without an
    // entry is stored with itself as the label and the fallback colour.
    auto label_and_color = [](const std::string& id) {
        const ElementDef* def = ELEMENT_DEFS().find(id);
        return def ? *def : ElementDef{id, FALLBACK_ELEMENT_COLOR};
    };
    for (const CustomRecord& f : custom_) {
        const ElementDef def = label_and_color(f.id);
        record.custom.push_back({f.id, def.label, def.color, f.input->text().toStdString()});
    }
    for (const IteratorRecord& f : iterators_) {
        const ElementDef def = label_and_color(f.id);
        record.iterators.push_back({f.id, def.label, def.color, f.prefix->text().toStdString(),
                                    f.format->currentText().toStdString(), f.start->text().toStdString(),
                                    f.per_track->isChecked()});
    }
    return record;
}

void CustomFieldsSection::load(const ConventionRecord& record) {
    NamingConventionBuilder* builder = hooks_.builder();
    NamingBar* active = builder->active_bar();
    NamingBar* inactive = builder->inactive_bar();
    // Every chip change would run the window's naming-changed handler; it runs once at the end.
    loading_ = true;
    const QSignalBlocker quiet_active(active);
    const QSignalBlocker quiet_inactive(inactive);

    // Both bars are emptied and refilled in one step each: chip by chip, every change rebuilds
    // the whole bar, which costs seconds for a preset of a hundred fields.
    active->set_chip_ids({});
    inactive->set_chip_ids({});

    // The ids are copied first: each removal erases from the vector that would be looped over, and
    // destroys the string its own argument would refer to.
    std::vector<std::string> custom_ids, iterator_ids;
    for (const CustomRecord& f : custom_) custom_ids.push_back(f.id);
    for (const IteratorRecord& f : iterators_) iterator_ids.push_back(f.id);
    for (const std::string& id : custom_ids) remove_custom_field(id);
    for (const std::string& id : iterator_ids) remove_iterator_field(id);

    // Custom fields all come back before the iterators, as the record keeps two lists. Rows
    // created as custom, iterator, custom therefore return as custom, custom, iterator.
    for (const PresetCustomField& f : record.custom) {
        // A stored id that names an element already present (a built-in one) is not restored.
        if (ELEMENT_DEFS().contains(f.id)) continue;
        _restore_custom_field(f.id, f.name, f.color, f.value);
    }
    for (const PresetIteratorField& f : record.iterators) {
        // Also catches an id used twice in the record: the first field registers it and a later
        // one is passed over.
        if (ELEMENT_DEFS().contains(f.id)) continue;
        // The braces fill IteratorFieldArgs by position, so these values must follow the order of
        // its members.
        add_iterator_field({f.id, f.name, f.color, f.prefix, f.format, f.start, f.per_track});
    }
    hooks_.refit();

    // Keeps the stored order and drops ids the registry does not know. This must run after the
    // fields are restored, or their own chips would be dropped too.
    auto registered = [](const std::vector<std::string>& ids) {
        std::vector<std::string> known;
        for (const std::string& id : ids)
            if (ELEMENT_DEFS().contains(id)) known.push_back(id);
        return known;
    };
    // If active lists 1 and 2, inactive lists 2, 3 and 4, and 4 is not registered, the bars end up
    // with 1, 2 and 3.
    const std::vector<std::string> active_ids = registered(record.active);
    std::vector<std::string> inactive_ids;
    // An id listed in both bars stands in the active one only: one element, one chip.
    for (const std::string& id : registered(record.inactive))
        if (std::find(active_ids.begin(), active_ids.end(), id) == active_ids.end())
            inactive_ids.push_back(id);
    active->set_chip_ids(active_ids);
    inactive->set_chip_ids(inactive_ids);
    loading_ = false;
    // loading_ is already off, but the two signal blockers last until this method returns, so the
    // bars are still silent while the hook runs.
    hooks_.naming_changed();
}

}  // namespace velmor
