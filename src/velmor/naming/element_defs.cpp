// The element registry: built-in elements first, run-time fields after them.
#include "velmor/naming/element_defs.h"

#include <algorithm>

namespace velmor {

// The ids and their order match BUILTIN_ELEMENT_IDS, from which NamingInputs takes its default
// active elements, so a new built-in element has to go into both.
ElementDefs::ElementDefs()
    : entries_{{"date", {"Date", "#593535"}},
               {"project", {"Project", "#594b35"}},
               {"version", {"Version", "#575935"}},
               {"clip_type", {"Clip Type", "#465935"}},
               {"format", {"Format", "#35593a"}},
               {"track", {"Track", "#35594d"}},
               {"ov_dub", {"OV/DUB", "#355559"}},
               {"language", {"Language", "#354559"}},
               {"fps", {"FPS", "#423559"}},
               {"bit_depth", {"Bit Depth", "#543559"}},
               {"sample_rate", {"Sample Rate", "#59354c"}}} {}

// The pointer leads into the vector's own storage, so an add() that appends or a remove() can
// leave it dangling. Use it before the registry changes.
const ElementDef* ElementDefs::find(std::string_view id) const {
    const auto it =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == id; });
    return it == entries_.end() ? nullptr : &it->second;
}

void ElementDefs::add(std::string id, ElementDef def) {
    const auto it =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == id; });
    // Replacing in place keeps ids unique, which find() and set_label() rely on because they stop
    // at the first match.
    if (it != entries_.end())
        it->second = std::move(def);
    else
        entries_.emplace_back(std::move(id), std::move(def));
}

bool ElementDefs::remove(std::string_view id) {
    // Built-in ids are removed like added ones; the remaining entries keep their order.
    return std::erase_if(entries_, [&](const Entry& e) { return e.first == id; }) > 0;
}

bool ElementDefs::set_label(std::string_view id, std::string label) {
    const auto it =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == id; });
    if (it == entries_.end()) return false;
    it->second.label = std::move(label);
    return true;
}

std::string ElementDefs::color(std::string_view id) const {
    const ElementDef* def = find(id);
    return def ? def->color : FALLBACK_ELEMENT_COLOR;
}

ElementDefs& ELEMENT_DEFS() {
    // Built on the first call, so it is ready whenever it is first asked for. Later changes take
    // no lock.
    static ElementDefs defs;
    return defs;
}

}  // namespace velmor
