// The export request: the full body in its order, sent once, and failures passed through.
#include "velmor/naming/edl_export.h"

#include <gtest/gtest.h>

#include "fake_ptsl_server.h"

namespace velmor {
namespace {

using test::FakePtslServer;

// Sends the export request through a real client to a fake server and inspects what arrived. The
// server's handler decides the answer, so one test covers success and another an error reply. The
// client must connect before the export, and that registration is recorded as the first request.
TEST(EdlExport, SendsTheWholeBodyInOrder) {
    FakePtslServer server;
    server.set_handler([](const ptsl::Request&) { return FakePtslServer::Answer{"{}"}; });
    PTSLClient client(server.address());
    client.connect();
    export_track_edl(client, "/tmp/session_info_velmor.txt");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);  // registration, export
    EXPECT_EQ(requests[1].header().command(), ptsl::CId_ExportSessionInfoAsText);
    // Parsing and dumping again evens out whitespace but keeps the comparison textual, so the
    // order of the keys counts too.
    EXPECT_EQ(Json::parse(requests[1].request_body_json()).dump(),
              R"({"include_file_list":false,"include_clip_list":false,"include_markers":false,)"
              R"("include_plugin_list":false,"include_track_edls":true,"show_sub_frames":false,)"
              R"("include_user_timestamps":false,"track_list_type":"SelectedTracksOnly",)"
              R"("fade_handling_type":"ShowCrossfades","location_type":"TLType_Samples",)"
              R"("text_as_file_format":"UTF8","output_type":"ESI_File",)"
              R"("output_path":"/tmp/session_info_velmor.txt"})");
}

TEST(EdlExport, TrackListTypeAndFailuresPassThrough) {
    EXPECT_EQ(session_info_export_body("/x", "AllTracks")["track_list_type"], "AllTracks");

    FakePtslServer server;
    server.set_handler([](const ptsl::Request&) {
        return FakePtslServer::Answer{"", R"({"errors":[{"command_error_message":"No session open"}]})"};
    });
    PTSLClient client(server.address());
    client.connect();
    try {
        export_track_edl(client, "/tmp/x.txt");
        // Without this line the test would pass when no exception is thrown.
        ADD_FAILURE() << "expected a failure";
    } catch (const Error& e) {
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix check.
        EXPECT_EQ(std::string(e.what()).rfind("PTSL Error: ", 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find("No session open"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace velmor
