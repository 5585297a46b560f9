// CId_ExportSessionInfoAsText over the wire: the file is complete when the answer arrives, the
// text form, and the refusals.
#include <gtest/gtest.h>

#include <fstream>

#include "session_text.h"
#include "standin_test_support.h"
#include "velmor/naming/edl_export.h"

namespace velmor::standin::test {
namespace {

using ExportCommandTest = StandinTest;

// The body Velmor itself sends, with the output path filled in.
Json velmor_export_body(const fs::path& output) { return velmor::session_info_export_body(output.string()); }

// The file is read back straight after the answer, with no polling, so a service that answered
// first and wrote later could fail the comparison.
TEST_F(ExportCommandTest, WritesTheFileBeforeAnswering) {
    const fs::path out = folder_.root() / "session_info_velmor.txt";
    // The temporary stream closes at the end of this statement, so the old text is on disk before
    // the request goes out.
    std::ofstream(out) << "an older, longer export that must be replaced entirely ..........................";
    const WireReply r = client_->send(ptsl::CId_ExportSessionInfoAsText, velmor_export_body(out));
    ASSERT_TRUE(r.status.ok());
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.body_json(), Json::object());
    // The expected text comes from the same formatter, run on the session file. The test therefore
    // checks which options the command picks and what it writes, while the two searches below look
    // at the content itself.
    const std::string expected = session_info_text(load_session(folder_.session_path()), ExportOptions{});
    EXPECT_EQ(read_file(out), expected);
    EXPECT_NE(expected.find("TRACK NAME:\tMusic (Stereo)"), std::string::npos);
    EXPECT_EQ(expected.find("TRACK NAME:\tDx Alt"), std::string::npos) << "not selected";
}

TEST_F(ExportCommandTest, StringOutputCarriesTheTextInTheAnswer) {
    // Starts from the file request and turns it into a text request: the path is removed
    // altogether, which is accepted here but refused for a file export, as the "no path" case
    // below shows.
    Json body = velmor_export_body("");
    body.erase("output_path");
    body["output_type"] = "ESI_String";
    body["track_list_type"] = "AllTracks";
    const WireReply r = client_->send(ptsl::CId_ExportSessionInfoAsText, body);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.body_json()["session_info"],
              session_info_text(load_session(folder_.session_path()), ExportOptions{false, true, false}));
}

TEST_F(ExportCommandTest, RefusesWhatItCannotDo) {
    struct Case {
        const char* name;
        const char* key;
        Json value;  // null removes the key
        const char* message_part;
    };
    // Each case changes or removes one key of a request that is otherwise valid, so the refusal
    // can only come from that key.
    const Case cases[] = {
        {"no such folder", "output_path", "/nonexistent-folder/x.txt", "Cannot write"},
        {"a folder as file", "output_path", "/tmp", "Cannot write"},
        {"empty path", "output_path", "", "must not be empty"},
        {"no path", "output_path", nullptr, "\"output_path\" is missing"},
        {"unknown output type", "output_type", "ESI_Printer", "Unsupported output_type"},
        {"unknown track list", "track_list_type", "SomeTracks", "Unsupported track_list_type"},
        {"no track list", "track_list_type", nullptr, "\"track_list_type\" is missing"},
        {"bars and beats", "location_type", "TLType_BarsBeats", "Unsupported location_type"},
        {"flag not a bool", "include_track_edls", "yes", "must be true or false"},
        {"other text format", "text_as_file_format", "UTF16", "Unsupported text_as_file_format"},
        // Exported text never lands where the service happens to run, nor over the session's files.
        {"relative path", "output_path", "out.txt", "must be an absolute path"},
        {"one of the session's media", "output_path", folder_.media("Dx_Line_01.wav").string(),
         "it is one of the session's media files"},
        {"a media file spelled another way", "output_path",
         (folder_.root() / "Audio Files" / ".." / "Audio Files" / "Dx_Line_02.wav").string(),
         "it is one of the session's media files"},
        {"the session file", "output_path", folder_.session_path().string(), "it is the session file"},
    };
    // Taken before the loop and compared after it, so a refusal that had already emptied or
    // changed its target would still be noticed.
    const std::string media_before = read_file(folder_.media("Dx_Line_01.wav"));
    const std::string session_before = read_file(folder_.session_path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so no change carries over to the next. Cases that leave the
        // path alone point at out.txt, which must not exist at the end.
        Json body = velmor_export_body(folder_.root() / "out.txt");
        // A nullptr in the table becomes a JSON null, which stands for "leave this key out" and is
        // never sent as a value.
        if (c.value.is_null())
            body.erase(c.key);
        else
            body[c.key] = c.value;
        const WireReply r = client_->send(ptsl::CId_ExportSessionInfoAsText, body);
        EXPECT_TRUE(r.is_error());
        EXPECT_NE(r.message().find(c.message_part), std::string::npos) << r.message();
    }
    EXPECT_FALSE(fs::exists(folder_.root() / "out.txt"));
    EXPECT_EQ(read_file(folder_.media("Dx_Line_01.wav")), media_before);
    EXPECT_EQ(read_file(folder_.session_path()), session_before);
}

TEST_F(ExportCommandTest, AMediaFileReachedThroughALinkIsRefusedToo) {
    const fs::path link = folder_.root() / "export.txt";
    // The link's own name, export.txt, is not that of a media file, so comparing the paths as text
    // would miss it. Opening the link for writing would follow it and overwrite the clip's audio.
    fs::create_symlink(folder_.media("Dx_Line_01.wav"), link);
    const std::string before = read_file(folder_.media("Dx_Line_01.wav"));
    const WireReply r = client_->send(ptsl::CId_ExportSessionInfoAsText, velmor_export_body(link));
    EXPECT_TRUE(r.is_error());
    EXPECT_NE(r.message().find("it is one of the session's media files"), std::string::npos) << r.message();
    EXPECT_EQ(read_file(folder_.media("Dx_Line_01.wav")), before);
}

}  // namespace
}  // namespace velmor::standin::test
