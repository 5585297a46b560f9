// Whatever arrives, the service answers with an error document and keeps serving: a table of
// known-bad requests, then a few thousand random ones.
#include <gtest/gtest.h>

#include <random>

#include "standin_test_support.h"

namespace velmor::standin::test {
namespace {

using MalformedRequestTest = StandinTest;

// Exactly one of body and error document; each of the right shape.
void expect_well_formed(const WireReply& r) {
    // Refused commands also come back with an OK gRPC status, because their errors travel inside
    // the reply. A failed ASSERT here leaves only this helper, not the test that called it.
    ASSERT_TRUE(r.status.ok()) << r.status.error_message();
    // Compares two truth values: they differ exactly when one of the texts is filled and the other
    // is empty.
    ASSERT_NE(r.body.empty(), r.error.empty()) << "body: " << r.body << " error: " << r.error;
    if (!r.body.empty()) {
        EXPECT_TRUE(r.body_json().is_object()) << r.body;
        return;
    }
    const Json doc = r.error_json();
    ASSERT_TRUE(doc.contains("errors") && doc["errors"].is_array() && !doc["errors"].empty()) << r.error;
    // Warnings arrive in the same list as errors, so is_warning must be present in each entry for
    // a client to tell them apart.
    for (const Json& e : doc["errors"]) {
        EXPECT_TRUE(e["command_error_type"].is_string()) << r.error;
        EXPECT_TRUE(e["command_error_message"].is_string()) << r.error;
        EXPECT_FALSE(e["command_error_message"].get<std::string>().empty()) << r.error;
        EXPECT_TRUE(e["is_warning"].is_boolean()) << r.error;
    }
}

TEST_F(MalformedRequestTest, KnownBadRequestsGetAClearError) {
    struct Case {
        const char* name;
        // A plain int, so that numbers outside the command enum, such as 999 or -5, can be sent.
        int command;
        std::string body;
        const char* message_part;
    };
    const Case cases[] = {
        {"unknown command", 999, "", "Unknown command number 999"},
        {"command zero", 0, "", "Unknown command number 0"},
        {"negative command", -5, "", "Unknown command number -5"},
        {"body not JSON", ptsl::CId_GetClipList, "{not json", "not valid JSON"},
        {"body a list", ptsl::CId_GetClipList, "[1, 2]", "must be a JSON object, not array"},
        {"body a text", ptsl::CId_GetSessionName, "\"x\"", "must be a JSON object, not string"},
        {"body a number", ptsl::CId_SaveSession, "42", "must be a JSON object, not number"},
        {"trailing garbage", ptsl::CId_GetClipList, "{} {}", "not valid JSON"},
        {"pagination not an object", ptsl::CId_GetClipList, R"({"pagination_request": 5})",
         "must be an object"},
        {"limit a text", ptsl::CId_GetClipList, R"({"pagination_request": {"limit": "all"}})",
         "\"limit\" must be a whole number"},
        {"limit negative", ptsl::CId_GetFileLocation, R"({"pagination_request": {"limit": -1}})",
         "must not be negative"},
        {"limit fractional", ptsl::CId_GetFileLocation, R"({"pagination_request": {"offset": 1.5}})",
         "whole number"},
        {"limit huge", ptsl::CId_GetClipList, R"({"pagination_request": {"limit": 18446744073709551615}})",
         "too large"},
        {"filters not a list", ptsl::CId_GetFileLocation, R"({"file_filters": "All_Files"})",
         "must be a list of texts"},
        {"filter not a text", ptsl::CId_GetFileLocation, R"({"file_filters": [1]})",
         "must be a list of texts"},
        {"unknown filter", ptsl::CId_GetFileLocation, R"({"file_filters": ["Bogus_Files"]})",
         "Unsupported file filter"},
        {"clip name a number", ptsl::CId_RenameTargetClip, R"({"clip_name": 5, "new_name": "x"})",
         "\"clip_name\" must be a text"},
        {"new name missing", ptsl::CId_RenameTargetClip, R"({"clip_name": "Dx_Line_01"})",
         "\"new_name\" is missing"},
        {"rename_file a text", ptsl::CId_RenameTargetClip,
         R"({"clip_name": "Dx_Line_01", "new_name": "x", "rename_file": "true"})", "must be true or false"},
        {"save_on_close a text", ptsl::CId_CloseSession, R"({"save_on_close": "no"})",
         "must be true or false"},
        {"output path a number", ptsl::CId_ExportSessionInfoAsText,
         R"({"track_list_type": "AllTracks", "output_type": "ESI_File", "output_path": 5})",
         "must be a text"},
    };
    // Uses call() with the raw text, since send() takes JSON and could not carry a broken body.
    // The session id is a registered one, so the refusal comes from the command number or the
    // body.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WireReply r = client_->call(c.command, c.body, client_->session_id());
        expect_well_formed(r);
        EXPECT_TRUE(r.is_error());
        EXPECT_NE(r.message().find(c.message_part), std::string::npos) << r.message();
    }
    // The service still answers after all refusals, and the clip that several rename cases aimed
    // at has kept its name.
    EXPECT_EQ(client_->send(ptsl::CId_GetSessionName).body_json()["session_name"], "Velmor Test");
    EXPECT_EQ(server_.session()->tracks[0].clips[0].name, "Dx_Line_01");
}

// Random requests drawn from the keys and values the commands use, plus plain noise.
class RandomRequests {
public:
    RandomRequests(unsigned seed, const SessionFolder& folder) : random_(seed) {
        // Mixes names and option values the commands know with awkward texts: empty, with
        // separators, outside ASCII, 300 characters long. The paths lie in the test's own folder
        // and include a missing folder and a folder in place of a file.
        texts_ = {"",
                  "Dx_Line_01",
                  "Music_A",
                  "Music_A.L",
                  "New Name",
                  "a/b",
                  "a:b",
                  "Ünïcødé ✓",
                  std::string(300, 'x'),
                  "OnTimeline_Files",
                  "All_Files",
                  "AllTracks",
                  "SelectedTracksOnly",
                  "ESI_File",
                  "ESI_String",
                  "TLType_TimeCode",
                  "TLType_Samples",
                  folder.session_path().string(),
                  (folder.root() / "out.txt").string(),
                  (folder.root() / "missing" / "out.txt").string(),
                  folder.root().string()};
    }

    int command() {
        static const int known[] = {1, 16, 17, 18, 30, 42, 43, 55, 63, 70, 125};
        // One request in five gets an arbitrary number, the low 32 bits of a 64-bit draw, which is
        // often negative. The rest use the listed numbers, so that most requests get as far as
        // having their body read.
        if (pick(5) == 0) return static_cast<int>(random_());
        return known[pick(std::size(known))];
    }

    std::string body() {
        // Of six equal chances, one gives an empty body, one gives noise, one gives some JSON
        // value and three give an object, the only kind of JSON value that commands accept as a
        // body.
        switch (pick(6)) {
            case 0:
                return "";
            case 1:
                return noise();
            case 2:
                return value(2).dump();
            default:
                return object(2).dump();
        }
    }

private:
    // Gives 0 to n - 1, since both bounds are inclusive. n must be at least 1: for 0, n - 1 would
    // wrap round to the largest size_t.
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

    std::string noise() {
        // Made of the characters JSON itself uses, so some of the noise gets part of the way
        // through the parser before it fails.
        static const char alphabet[] = "{}[]\":,0123456789.-eEtrufalsn \\/abc";
        std::string out(pick(40), ' ');
        // The - 1 leaves out the zero byte that ends the string literal.
        for (char& c : out) c = alphabet[pick(sizeof alphabet - 1)];
        return out;
    }

    Json object(int depth) {
        static const char* keys[] = {"clip_name",
                                     "new_name",
                                     "rename_file",
                                     "session_path",
                                     "save_on_close",
                                     "file_filters",
                                     "pagination_request",
                                     "limit",
                                     "offset",
                                     "track_list_type",
                                     "output_type",
                                     "output_path",
                                     "location_type",
                                     "include_track_edls",
                                     "company_name",
                                     "application_name",
                                     "fade_handling_type",
                                     "other"};
        Json out = Json::object();
        // Draws up to five entries. A key drawn twice keeps only its last value, so the object may
        // be smaller. Keys and values are drawn independently, so known keys often carry the wrong
        // type.
        for (size_t n = pick(6); n > 0; --n) out[keys[pick(std::size(keys))]] = value(depth - 1);
        return out;
    }

    Json value(int depth) {
        // At depth 0 only cases 0 to 6 can come up, the ones without nesting, which ends the
        // recursion. From object(2), entries are made with depth 1 and may be lists or objects,
        // whose own entries have depth 0.
        switch (pick(depth > 0 ? 9 : 7)) {
            case 0:
                return nullptr;
            case 1:
                return pick(2) == 1;
            case 2:
                // Shifting by 0 to 63 bits spreads the numbers over all sizes, from the full
                // 64-bit range down to 0 and -1, and keeps the sign.
                return static_cast<std::int64_t>(random_()) >> pick(64);
            case 3:
                // About half of these are above the largest signed 64-bit number, a range that the
                // case before cannot reach.
                return std::uint64_t{random_()};
            case 4:
                return std::uniform_real_distribution<double>(-1e6, 1e6)(random_);
            case 5:
            case 6:
                // Two of the cases lead here, so texts are twice as likely as any other single
                // kind.
                return texts_[pick(texts_.size())];
            case 7: {
                Json list = Json::array();
                for (size_t n = pick(4); n > 0; --n) list.push_back(value(depth - 1));
                return list;
            }
            default:
                return object(depth);
        }
    }

    std::mt19937_64 random_;
    std::vector<std::string> texts_;
};

TEST_F(MalformedRequestTest, RandomRequestsAlwaysGetAWellFormedAnswer) {
    // Fixed, so a failure can be repeated: the generator makes the same choices in each run, and
    // only the folder's paths inside the texts may differ.
    constexpr unsigned kSeed = 20251010;
    constexpr int kRequests = 3000;
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    RandomRequests random(kSeed, folder_);
    for (int i = 0; i < kRequests; ++i) {
        // Drawn in its own statement before the body, because both use the same generator and
        // swapping them would change the whole sequence.
        const int command = random.command();
        const std::string body = random.body();
        const WireReply r = client_->call(command, body, client_->session_id());
        expect_well_formed(r);
        // Needed because the helper's ASSERTs do not end this loop. Stopping at the first failure
        // reports the one request that caused it, instead of thousands of follow-up failures.
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "request " << i << ": command " << command << " body " << body;
            return;
        }
    }
    // Still serving: the liveness query answers, and a new client can register.
    EXPECT_EQ(client_->send(ptsl::CId_GetPTSLVersion).body_json(), (Json{{"version", 2025}}));
    WireClient fresh(server_.address());
    EXPECT_NO_THROW(fresh.register_connection());
}

}  // namespace
}  // namespace velmor::standin::test
