// How the two JSON texts of a response become a result or a failure.
#include "ptsl_client/ptsl_response.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

// One row of the table: the two texts of a response and the outcome they must give. Exactly one of
// expected and error_contains is set, and a row that must fail needs error_contains because it is
// passed to find().
struct Case {
    const char* name;
    const char* body;
    const char* error;
    const char* expected;       // result as compact JSON, or nullptr when it must fail
    const char* error_contains;  // substring of the failure text
};

// An entry counts as a warning only if is_warning is the literal true, so 1 or a missing key makes
// it an error, and one error is enough to fail the whole response. Warnings are appended after the
// body's own keys: {"z":1,"a":2} with two warnings keeps z before a and ends with
// "_ptsl_warnings":["one","two"]. Empty texts are valid on both sides and give {}.
const Case kCases[] = {
    {"empty both", "", "", "{}", nullptr},
    {"body only", R"({"session_name":"Reel 1"})", "", R"({"session_name":"Reel 1"})", nullptr},
    {"empty error list", R"({"a":1})", R"({"errors":[]})", R"({"a":1})", nullptr},
    {"absent errors key", "", R"({"other":1})", "{}", nullptr},
    {"warnings only, no body", "",
     R"({"errors":[{"command_error_type":"X","command_error_message":"near a fade","is_warning":true}]})",
     R"({"_ptsl_warnings":["near a fade"]})", nullptr},
    {"warning without message still counts", "", R"({"errors":[{"is_warning":true}]})",
     R"({"_ptsl_warnings":[""]})", nullptr},
    {"warnings keep list order beside the body", R"({"z":1,"a":2})",
     R"({"errors":[{"command_error_message":"one","is_warning":true},{"command_error_message":"two","is_warning":true}]})",
     R"({"z":1,"a":2,"_ptsl_warnings":["one","two"]})", nullptr},
    {"warning plus real error fails", R"({"a":1})",
     R"({"errors":[{"command_error_message":"soft","is_warning":true},{"command_error_message":"Clip not found","is_warning":false}]})",
     nullptr, "PTSL Error: "},
    {"error message appears in the failure", "",
     R"({"errors":[{"command_error_type":"T","command_error_message":"Clip already exists"}]})", nullptr,
     "Clip already exists"},
    {"is_warning must be the literal true", "", R"({"errors":[{"command_error_message":"m","is_warning":1}]})",
     nullptr, "PTSL Error: "},
    {"entry that is not an object is an error", "", R"({"errors":["boom"]})", nullptr, "boom"},
    {"body not JSON", "{not json", "", nullptr, "response body (not JSON)"},
    {"body JSON but not an object", "[1,2]", "", nullptr, "response body (not a JSON object)"},
    {"error document not JSON", "", "<html>", nullptr, "error document (not JSON)"},
    {"errors not a list", "", R"({"errors":{"a":1}})", nullptr, "\"errors\" is not a list"},
    {"body invalid UTF-8", "{\"a\":\"\xff\"}", "", nullptr, "not JSON"},
};

TEST(PtslResponse, Cases) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.expected) {
            const Json result = interpret_ptsl_response(c.body, c.error);
            // The comparison is made on the dumped text, so the order of the keys matters as well
            // as their values.
            EXPECT_EQ(result.dump(), c.expected);
        } else {
            try {
                interpret_ptsl_response(c.body, c.error);
                // Reached only when nothing was thrown. It records the failure without throwing,
                // so the remaining rows still run.
                ADD_FAILURE() << "expected a failure";
            } catch (const Error& e) {
                EXPECT_NE(std::string(e.what()).find(c.error_contains), std::string::npos) << e.what();
            }
        }
    }
}

// What a message box shows of a failed command: the messages, never the JSON document. Each
// error reply goes through interpret_ptsl_response first, as it does in the program.
TEST(PtslResponse, ReadableErrorText) {
    // A reply comes either from error_json, which is turned into a failure text first, or from
    // text, which is used directly. Each row sets one of the two and leaves the other null.
    struct Reply {
        const char* what;
        const char* error_json;  // an error document, or nullptr for `text` as it stands
        const char* text;
        const char* shown;
    };
    // The document after the prefix is replaced by its error messages, one per line, with warnings
    // left out: first, soft (a warning) and second become "first\nsecond". An entry without a
    // message, or with an empty one, falls back to its type in brackets, even a numeric one such
    // as 7. Text that holds no error document comes back unchanged, and words in front of the
    // prefix stay.
    const Reply replies[] = {
        {"one message",
         R"({"errors":[{"command_error_type":"NotFound","command_error_message":"Clip not found","is_warning":false}]})",
         nullptr, "PTSL Error: Clip not found"},
        {"not registered",
         R"({"errors":[{"command_error_type":"NotRegistered","command_error_message":"Unknown session_id \"a-1\": register with CId_RegisterConnection first","is_warning":false}]})",
         nullptr, "PTSL Error: Unknown session_id \"a-1\": register with CId_RegisterConnection first"},
        {"two errors, one per line, the warning left out",
         R"({"errors":[{"command_error_message":"first"},{"command_error_message":"soft","is_warning":true},{"command_error_message":"second"}]})",
         nullptr, "PTSL Error: first\nsecond"},
        {"no message, the type named", R"({"errors":[{"command_error_type":"Internal","is_warning":false}]})",
         nullptr, "PTSL Error: Pro Tools gave no message (Internal)"},
        {"numeric type and empty message",
         R"({"errors":[{"command_error_type":7,"command_error_message":""}]})", nullptr,
         "PTSL Error: Pro Tools gave no message (7)"},
        {"nothing at all in the entry", R"({"errors":[{}]})", nullptr,
         "PTSL Error: Pro Tools gave no message"},
        {"entry that is not an object", R"({"errors":["boom"]})", nullptr,
         "PTSL Error: Pro Tools gave no message"},
        {"non-JSON text after the prefix", nullptr, "PTSL Error: Clip name already in use",
         "PTSL Error: Clip name already in use"},
        {"transport failure", nullptr, "UNAVAILABLE: failed to connect to all addresses",
         "UNAVAILABLE: failed to connect to all addresses"},
        {"words before the prefix are kept", nullptr,
         R"(Rename of "A" failed: PTSL Error: {"errors":[{"command_error_message":"Clip is locked"}]})",
         R"(Rename of "A" failed: PTSL Error: Clip is locked)"},
        {"a JSON text that is not a document", nullptr, "PTSL Error: 42", "PTSL Error: 42"},
        {"empty text", nullptr, "", ""},
    };
    for (const Reply& r : replies) {
        SCOPED_TRACE(r.what);
        // text is null in the rows that give an error document, and a std::string must not be
        // built from a null pointer.
        std::string text = r.text ? r.text : "";
        if (r.error_json) {
            try {
                // The body is empty, so the failure can come only from the error document.
                interpret_ptsl_response("", r.error_json);
                ADD_FAILURE() << "expected a failure";
            } catch (const Error& e) {
                text = e.what();
            }
        }
        EXPECT_EQ(readable_error_text(text), r.shown);
    }
}

// The function takes the raw error text and has to answer false for malformed input instead of
// throwing, because nothing here catches an exception.
TEST(PtslResponse, NotRegisteredAnswer) {
    // Local to this test, where it hides the Case declared at the top of the namespace.
    struct Case {
        const char* error_json;
        bool not_registered;
    };
    // One matching entry anywhere in the list is enough, as in the second row, where it follows
    // another error and has no is_warning key. The match is on command_error_type, so the same
    // word in the message does not count, and neither does an entry marked as a warning. An empty
    // list, an "errors" value that is no list, plain text and an empty string all give false.
    const Case cases[] = {
        {R"({"errors":[{"command_error_type":"NotRegistered","command_error_message":"x","is_warning":false}]})",
         true},
        {R"({"errors":[{"command_error_type":"Injected","command_error_message":"x"},{"command_error_type":"NotRegistered"}]})",
         true},
        {R"({"errors":[{"command_error_type":"NotRegistered","is_warning":true}]})", false},
        {R"({"errors":[{"command_error_type":"NoSessionOpen","command_error_message":"NotRegistered"}]})",
         false},
        {R"({"errors":[]})", false},
        {R"({"errors":"NotRegistered"})", false},
        {"NotRegistered", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // The document itself serves as the label of a failing row, since these rows have no name.
        SCOPED_TRACE(c.error_json);
        EXPECT_EQ(is_not_registered_answer(c.error_json), c.not_registered);
    }
}

}  // namespace
}  // namespace velmor
