// Which segments of a name are defaults standing in for inputs left empty, and how the hint names
// the input to fill.
#include "velmor/naming/input_defaults.h"

#include <gtest/gtest.h>

#include <functional>

namespace velmor {
namespace {

// Flattens the findings into one line in the order they were returned, such as "project=Project
// version=V1", so that a case can state its result as plain text. No findings give an empty
// string.
std::string summary(const std::vector<DefaultedInput>& found) {
    std::string text;
    for (const DefaultedInput& d : found) {
        if (!text.empty()) text += ' ';
        // The parentheses are needed because + binds tighter than ?:, so the whole sum would
        // otherwise be taken as the condition.
        text += d.element_id + '=' + d.used + (d.empty ? "" : "!");
    }
    return text;
}

TEST(InputDefaults, DefaultsOfTheNameBeingBuilt) {
    struct Case {
        const char* what;
        std::function<void(NamingInputs&)> set;
        std::string track = "Dialog";
        std::string want;  // element=used in active order; "!" for a text that cannot be used
    };
    const Case cases[] = {
        {"fresh inputs", [](NamingInputs&) {}, "Dialog", "project=Project version=V1 language=EN"},
        {"all filled",
         [](NamingInputs& in) {
             // Filling these three clears all findings of the fresh inputs, so the other elements
             // active by default report nothing.
             in.project_name = "Film";
             in.export_version = "V2";
             in.language_input = "DE";
         },
         "Dialog", ""},
        {"blanks are a value", [](NamingInputs& in) { in.project_name = " "; }, "Dialog",
         "version=V1 language=EN"},
        {"no language on an M&E track", [](NamingInputs&) {}, "MnE_Stem", "project=Project version=V1"},
        {"inactive elements show nothing",
         [](NamingInputs& in) {
             // Project name and version are still empty here, but their elements are not active,
             // so only the language is reported.
             in.active_elements = {"track", "language"};
         },
         "Dialog", "language=EN"},
        {"active order",
         [](NamingInputs& in) {
             // The findings follow this list, not the registry, where project comes before version
             // and language.
             in.active_elements = {"language", "version", "project"};
         },
         "Dialog", "language=EN version=V1 project=Project"},
        {"episodes without a season",
         [](NamingInputs& in) {
             // The season has no element of its own, so its default of 1 is reported under
             // clip_type.
             in.active_elements = {"clip_type"};
             in.clip_type_combo = "S_Ep";
         },
         "Dialog", "clip_type=1"},
        {"reels have no season",
         [](NamingInputs& in) {
             // The season is just as empty as in the case above, but it goes unreported because
             // reels do not use it.
             in.active_elements = {"clip_type"};
             in.clip_type_combo = "Reels";
         },
         "Dialog", ""},
        {"episodes with a season",
         [](NamingInputs& in) {
             in.active_elements = {"clip_type"};
             in.clip_type_combo = "S_Ep";
             in.season_input = "2";
         },
         "Dialog", ""},
        {"iterator start empty",
         [](NamingInputs& in) {
             in.active_elements = {"iter_2"};
             in.iterator_fields["iter_2"].start = "";
         },
         "Dialog", "iter_2=1"},
        {"iterator start not a number",
         [](NamingInputs& in) {
             // There is text, but it cannot be read as a number. The count still starts at 1, and
             // the finding has empty set to false, which gives the "!".
             in.active_elements = {"iter_2"};
             in.iterator_fields["iter_2"].start = "x";
         },
         "Dialog", "iter_2=1!"},
        {"iterator start with blanks and sign",
         [](NamingInputs& in) {
             // Blanks around the number and a minus sign are accepted, so no default steps in.
             in.active_elements = {"iter_2"};
             in.iterator_fields["iter_2"].start = " -2 ";
             in.iterator_fields["iter_2"].prefix = "c";
         },
         "Dialog", ""},
        {"iterator that adds nothing",
         [](NamingInputs& in) {
             // The values are prefix, format and start, then a flag. A start of 0 is a valid
             // number, so nothing is defaulted, even though letters have no zero and clip 1 gets
             // no text.
             in.active_elements = {"iter_2"};
             in.iterator_fields["iter_2"] = {"", "A", "0", true};
         },
         "Dialog", ""},
        {"custom field left empty adds nothing",
         [](NamingInputs& in) {
             // A custom field has no default to fall back on, so leaving it empty is not a
             // finding.
             in.active_elements = {"custom_1"};
             in.custom_fields["custom_1"].input = "";
         },
         "Dialog", ""},
    };
    // Only the built-ins are registered, yet iter_2 is still reported in the cases above: a
    // finding does not depend on the id being in the registry.
    const ElementDefs defs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NamingInputs inputs;
        c.set(inputs);
        EXPECT_EQ(summary(defaulted_inputs(inputs, c.track, defs)), c.want);
    }
}

TEST(InputDefaults, HintsNameTheInputToFill) {
    ElementDefs defs;
    defs.add("iter_2", {"Take", "#123456"});
    // With an empty label the hint falls back on the id, which gives “iter_3” in the last expected
    // text.
    defs.add("iter_3", {"", "#123456"});
    NamingInputs inputs;
    inputs.active_elements = {"project", "version", "language", "clip_type", "iter_2", "iter_3"};
    inputs.clip_type_combo = "S_Ep";
    inputs.iterator_fields["iter_2"].start = "";
    // Text that is present but unusable gets the "is not a whole number" wording, where iter_2
    // gets "is empty".
    inputs.iterator_fields["iter_3"].start = "one";
    QStringList hints;
    // default_hint receives only the finding, so the label looked up in defs has to travel with
    // it.
    for (const DefaultedInput& d : defaulted_inputs(inputs, "Dialog", defs)) hints << default_hint(d);
    EXPECT_EQ(hints,
              QStringList({"Project name is empty — “Project” is used",
                           "Export version is empty — “V1” is used", "Language is empty — “EN” is used",
                           "Season is empty — “1” is used", "Start of “Take” is empty — “1” is used",
                           "Start of “iter_3” is not a whole number — “1” is used"}));
}

}  // namespace
}  // namespace velmor
