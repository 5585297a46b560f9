// The defaults of empty inputs, as the naming model applies them.
#include "velmor/naming/input_defaults.h"

#include "common/text.h"
#include "velmor/naming/naming_model.h"

namespace velmor {

namespace {

bool is_iterator(std::string_view id) { return id.starts_with("iter_"); }

}  // namespace

std::vector<DefaultedInput> defaulted_inputs(const NamingInputs& inputs, std::string_view track_name,
                                             const ElementDefs& defs) {
    std::vector<DefaultedInput> found;
    for (const std::string& id : inputs.active_elements) {
        // Only an element that shows in the name can show a default (no language on an M&E track).
        const std::optional<std::string> value = get_element_value(inputs, id, track_name, 1);
        if (!value || value->empty()) continue;
        if (id == "project" && inputs.project_name.empty()) {
            found.push_back({id, QStringLiteral("Project name"), "Project"});
        } else if (id == "version" && inputs.export_version.empty()) {
            found.push_back({id, QStringLiteral("Export version"), "V1"});
        } else if (id == "language" && inputs.language_input.empty()) {
            found.push_back({id, QStringLiteral("Language"), "EN"});
        } else if (id == "clip_type" && inputs.clip_type_combo == "S_Ep" && inputs.season_input.empty()) {
            found.push_back({id, QStringLiteral("Season"), "1"});
        } else if (is_iterator(id)) {
            const auto it = inputs.iterator_fields.find(id);
            if (it == inputs.iterator_fields.end()) continue;
            // The model reads the start with blanks around it and a leading sign allowed.
            const std::string_view start = text::trim(it->second.start);
            if (text::parse_whole_number(start)) continue;
            const ElementDef* def = defs.find(id);
            const QString label = QString::fromStdString(def && !def->label.empty() ? def->label : id);
            found.push_back({id, QStringLiteral("Start of “%1”").arg(label), "1", start.empty()});
        }
    }
    return found;
}

QString default_hint(const DefaultedInput& defaulted) {
    return defaulted.input +
           (defaulted.empty ? QStringLiteral(" is empty — “")
                            : QStringLiteral(" is not a whole number — “")) +
           QString::fromStdString(defaulted.used) + QStringLiteral("” is used");
}

}  // namespace velmor
