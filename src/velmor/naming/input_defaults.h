// Which parts of a name come from an input left empty: the naming model puts a default in their
// place ("Project" for an empty project name, "V1" for an empty export version, "EN" for an empty
// language, season 1 for an empty season, a count from 1 for an iterator whose start is not a
// whole number). The sample name shows those parts dimmed and says which inputs to fill.
#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "velmor/naming/element_defs.h"
#include "velmor/naming/naming_inputs.h"

namespace velmor {

struct DefaultedInput {
    std::string element_id;  // the element whose segment holds the default
    QString input;           // the input to fill, as the user finds it ("Project name")
    std::string used;        // what stands in for it ("Project")
    bool empty = true;       // the input is empty (else: it holds a text that cannot be used)

    bool operator==(const DefaultedInput&) const = default;
};

// The defaults in the name of a clip on `track_name`, in the order of the active elements; an
// element that is inactive, or gives no value on that track (the language on a music-and-effects
// track), has none. An iterator is named by its label in `defs` (its id when it has none).
std::vector<DefaultedInput> defaulted_inputs(const NamingInputs& inputs, std::string_view track_name,
                                             const ElementDefs& defs);

// "Project name is empty — “Project” is used"; for a text that cannot be used:
// "Start of “Iter 2” is not a whole number — “1” is used".
QString default_hint(const DefaultedInput& defaulted);

}  // namespace velmor
