// The session path in Pro Tools' answers: both shapes it comes in, and answers that hold none.
#include "ptsl_client/ptsl_response.h"

#include <gtest/gtest.h>

using namespace velmor;

TEST(SessionPathReply, BothShapesAndAnswersWithoutAPath) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"({"session_path": {"path": "/Sessions/Film A.ptx", "info": {}}})", "/Sessions/Film A.ptx"},
        {R"({"session_path": "/Sessions/Film é.ptx"})", "/Sessions/Film é.ptx"},
        {R"({"session_path": {"info": {}}})", ""},
        {R"({"session_path": {"path": 3}})", ""},
        {R"({"session_path": ["/a.ptx"]})", ""},
        {R"({})", ""},
        {R"("/a.ptx")", ""},
    };
    for (const auto& [reply, path] : cases)
        EXPECT_EQ(session_path_from_reply(Json::parse(reply)), path) << reply;
}
