// NamingConventionBuilder: the "Naming Convention" group with the active and the inactive chip
// bars, their captions and the one-line sample name. The active bar's chips, left to right,
// are the elements every clip name is built from.
#pragma once

#include <QGroupBox>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "velmor/naming/input_defaults.h"
#include "velmor/naming/naming_model.h"

class QLabel;

namespace velmor {

class NamingBar;

class NamingConventionBuilder : public QGroupBox {
    Q_OBJECT

public:
    // Every element id that can stand in a bar, for all builders: the built-in elements in table
    // order, then custom fields and iterators as they are added.
    static std::vector<std::string>& ALL_ELEMENTS();

    explicit NamingConventionBuilder(QWidget* parent = nullptr);

    std::vector<std::string> get_active_elements() const;
    bool is_active(const std::string& element_id) const;
    void update_preview(const QString& sample_name);
    // The same from the sample's segments: a segment that holds a default standing in for an
    // empty input is dimmed, and the sample's tool tip and accessible description say which
    // inputs to fill, one sentence each. The label's text stays its accessible name.
    void update_preview(const std::vector<Segment>& segments, const std::vector<DefaultedInput>& defaults);
    void set_highlighted_chip(const std::optional<std::string>& element_id);

    NamingBar* active_bar() const { return _active_bar; }
    NamingBar* inactive_bar() const { return _inactive_bar; }
    QLabel* sample_label() const { return _sample; }

signals:
    void changed();
    void chip_clicked(const QString& element_id);

private:
    void _setup_ui();
    void _populate_default();

    NamingBar* _active_bar = nullptr;
    NamingBar* _inactive_bar = nullptr;
    QLabel* _sample = nullptr;
};

}  // namespace velmor
