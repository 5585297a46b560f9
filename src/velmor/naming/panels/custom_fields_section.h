// CustomFieldsSection: the rows of user-added custom fields and iterators in the main window's
// fields area. It creates, restores, renames and removes them, keeps the element registry, the
// builder's chips and the window's highlight registry in step, gives their values to
// NamingInputs and turns them into and out of a preset's convention record.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "velmor/naming/custom_fields.h"
#include "velmor/naming/naming_inputs.h"
#include "velmor/naming/preset_store.h"

class QCheckBox;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace velmor {

class AutoWidthComboBox;
class NamingConventionBuilder;

// The stored or default settings of an iterator being added; an unset or empty id, name or
// colour is generated.
struct IteratorFieldArgs {
    std::optional<std::string> _element_id;
    std::optional<std::string> _name;
    std::optional<std::string> _color;
    std::string _prefix;
    std::string _format = "1";
    std::string _start = "1";
    bool _per_track = true;
};

class CustomFieldsSection : public QObject {
    Q_OBJECT

public:
    // One widget of a field with its two looks, for the window's highlight registry.
    struct HighlightEntry {
        QWidget* widget;
        QString normal;
        QString highlighted;
    };
    // What the section asks of the window around it.
    struct Hooks {
        std::function<NamingConventionBuilder*()> builder;
        // Sets (replaces) the highlight entries of an element id, and drops them.
        std::function<void(const std::string&, std::vector<HighlightEntry>)> register_highlight;
        std::function<void(const std::string&)> unregister_highlight;
        // Shows or hides the fields area and refits the window's height.
        std::function<void()> refit;
        // A naming input changed (marks a shown preview stale, refreshes the sample line).
        std::function<void()> settings_changed;
        // The chip arrangement changed (enables the inputs of active elements, then as above).
        std::function<void()> naming_changed;
    };

    struct CustomRecord {
        std::string id;
        QLineEdit* input;  // the value
        QWidget* row;
        QLineEdit* name_edit;
    };
    struct IteratorRecord {
        std::string id;
        QLineEdit* prefix;
        AutoWidthComboBox* format;
        QLineEdit* start;
        QCheckBox* per_track;
        QWidget* row;
        QLineEdit* name_edit;
    };

    // `layout` is the fields area's column; rows go in before its closing stretch.
    CustomFieldsSection(QVBoxLayout* layout, Hooks hooks, QObject* parent = nullptr);
    // Takes this window's fields out of the element registry, which outlives the window.
    ~CustomFieldsSection() override;

    // "+  Custom field" and "+  Iterator".
    void add_custom_field();
    void add_iterator_field(const IteratorFieldArgs& args = {});
    // Rebuilds a stored custom field: its row only (no chip, no refit, no change raised).
    void _restore_custom_field(const std::string& element_id, const std::string& name,
                               const std::string& color, const std::string& value);
    // The rows' "✕": chip, row, registry entries and height go; unknown ids do nothing.
    void remove_custom_field(const std::string& element_id);
    void remove_iterator_field(const std::string& element_id);
    // A name edit changed: the chip shows `new_name`, or the id when it is empty.
    void _rename_custom_field(const std::string& element_id, const QString& new_name);

    // Fields in creation order.
    const std::vector<CustomRecord>& custom_fields() const { return custom_; }
    const std::vector<IteratorRecord>& iterator_fields() const { return iterators_; }
    int counter() const { return counter_.value(); }

    // Puts every field's current value into `inputs`.
    void fill(NamingInputs& inputs) const;
    // The convention as a preset stores it: both bars and every field.
    ConventionRecord capture() const;
    // Replaces every field and the whole chip arrangement with a preset's (already checked by
    // preset_from_json): fields first, then one refit, then both bars, then one change.
    void load(const ConventionRecord& record);

private:
    QWidget* _new_row(int spacing);
    QLineEdit* _name_edit(const std::string& id, const std::string& label, bool with_tooltip, QWidget* row);
    // The "✕" of a row asks before the field goes (a question box naming it); true on Yes.
    bool _removal_confirmed(const std::string& element_id, FieldKind kind, QWidget* row);
    void _insert_row(QWidget* row);
    void _unregister(const std::string& id, QWidget* row);

    QVBoxLayout* layout_;
    Hooks hooks_;
    FieldIdCounter counter_;
    std::vector<CustomRecord> custom_;
    std::vector<IteratorRecord> iterators_;
    // While a preset loads, the per-field refits and change handlers wait for its one final round.
    bool loading_ = false;
};

}  // namespace velmor
