// How the two JSON texts of a response become a result or a failure.
#include "ptsl_client/ptsl_response.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

struct Case {
    const char* name;
    const char* body;
    const char* error;
    const char* expected;       // result as compact JSON, or nullptr when it must fail
    const char* error_contains;  // substring of the failure text
};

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
            EXPECT_EQ(result.dump(), c.expected);
        } else {
            try {
                interpret_ptsl_response(c.body, c.error);
                ADD_FAILURE() << "expected a failure";
            } catch (const Error& e) {
                EXPECT_NE(std::string(e.what()).find(c.error_contains), std::string::npos) << e.what();
            }
        }
    }
}

}  // namespace
}  // namespace velmor
