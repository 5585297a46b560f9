// How a failed action's error text becomes the user's message: Pro Tools gone (link marked
// down), a known refusal, or the text as it came; with the broad and the narrow connection tests.
#include "velmor/actions/action_failure.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

// Sets neither error_title nor connection_test, so the cases built on it also pin the defaults:
// the title "Error" and a connection test that ignores letter case.
FailureTexts apply_texts() {
    FailureTexts texts;
    texts.action = QStringLiteral("Rename apply failed");
    // One matching phrase is enough, in any letter case: "Clip ALREADY EXISTS" hits "already
    // exists". The three strings after the phrases are the log line, the box title and the
    // message, and they replace the error text completely.
    texts.known.push_back({{"already exists", "duplicate", "same name"},
                           QStringLiteral("Rename apply failed: duplicate clip name rejected by Pro Tools."),
                           QStringLiteral("Duplicate Clip Name"),
                           QStringLiteral("Pro Tools rejected the rename.")});
    return texts;
}

// ExactCase selects the narrow test: "grpc: failed to connect" stays an ordinary error here, while
// "Connection refused" still counts as a lost link. No known refusals are listed, so an error that
// is not a connection loss ends under the title "Undo Error".
FailureTexts undo_texts() {
    FailureTexts texts;
    texts.action = QStringLiteral("Undo failed");
    texts.error_title = QStringLiteral("Undo Error");
    texts.connection_test = ConnectionTest::ExactCase;
    return texts;
}

TEST(ActionFailure, ClassifiesTheErrorText) {
    // The texts are held per row, so one table can mix the broad test of apply_texts with the
    // narrow one of undo_texts.
    struct Case {
        const char* what;
        FailureTexts texts;
        std::string error;
        // In this table a lost link goes with the level "warning", the shared Pro Tools title and
        // text, and a log line made of the action plus ": Pro Tools not connected."
        bool lost;
        const char* level;
        QString title;
        // For an error that is neither a lost link nor a known refusal, this is the action, a
        // colon and the message, as in "Undo failed: grpc: failed to connect".
        QString log_line;
        QString message;
    };
    // This text holds both "UNAVAILABLE" and "failed to connect", so its row cannot tell which of
    // them matched. The rows "FAILED TO CONNECT" and "UNAVAILABLE: duplicate" each carry only one.
    const QString refused = QStringLiteral("UNAVAILABLE: failed to connect to all addresses");
    // The rows fix the order of the checks: "UNAVAILABLE: duplicate" fits both the connection test
    // and a known refusal, and must come out as the lost link. The escaped bytes c3 a9 are one é
    // in UTF-8, so decoding them byte by byte would give two characters and fail the row. In the
    // error documents only the JSON is replaced and the "PTSL Error: " prefix stays; a document
    // without a message gets a fixed sentence instead.
    const Case cases[] = {
        {"transport failure", apply_texts(), refused.toStdString(), true, "warning",
         PRO_TOOLS_NOT_CONNECTED_TITLE, "Rename apply failed: Pro Tools not connected.",
         PRO_TOOLS_NOT_CONNECTED_TEXT},
        {"any case of failed to connect", apply_texts(), "grpc: FAILED TO CONNECT", true, "warning",
         PRO_TOOLS_NOT_CONNECTED_TITLE, "Rename apply failed: Pro Tools not connected.",
         PRO_TOOLS_NOT_CONNECTED_TEXT},
        {"undo's narrow test ignores failed to connect", undo_texts(), "grpc: failed to connect", false,
         "error", "Undo Error", "Undo failed: grpc: failed to connect", "grpc: failed to connect"},
        {"undo's narrow test sees Connection refused", undo_texts(), "Connection refused", true, "warning",
         PRO_TOOLS_NOT_CONNECTED_TITLE, "Undo failed: Pro Tools not connected.",
         PRO_TOOLS_NOT_CONNECTED_TEXT},
        {"known refusal in another letter case", apply_texts(), "PTSL Error: Clip ALREADY EXISTS", false,
         "warning", "Duplicate Clip Name", "Rename apply failed: duplicate clip name rejected by Pro Tools.",
         "Pro Tools rejected the rename."},
        {"connection comes before a known refusal", apply_texts(), "UNAVAILABLE: duplicate", true, "warning",
         PRO_TOOLS_NOT_CONNECTED_TITLE, "Rename apply failed: Pro Tools not connected.",
         PRO_TOOLS_NOT_CONNECTED_TEXT},
        {"other errors verbatim, UTF-8 kept", apply_texts(), "PTSL Error: Clip \xc3\xa9t\xc3\xa9 not found",
         false, "error", "Error", QStringLiteral("Rename apply failed: PTSL Error: Clip été not found"),
         QStringLiteral("PTSL Error: Clip été not found")},
        {"an error document: its message, not the document", apply_texts(),
         R"(PTSL Error: {"errors":[{"command_error_type":"NotRegistered","command_error_message":"Unknown session_id","is_warning":false}]})",
         false, "error", "Error", QStringLiteral("Rename apply failed: PTSL Error: Unknown session_id"),
         QStringLiteral("PTSL Error: Unknown session_id")},
        {"an error document without a message", undo_texts(),
         R"(PTSL Error: {"errors":[{"is_warning":false}]})", false, "error", "Undo Error",
         QStringLiteral("Undo failed: PTSL Error: Pro Tools gave no message"),
         QStringLiteral("PTSL Error: Pro Tools gave no message")},
    };
    for (const Case& c : cases) {
        // Names the row in a failure's output. The EXPECT checks don't stop the test, so one run
        // reports the mismatches of several rows.
        SCOPED_TRACE(c.what);
        const FailureReport report = classify_action_failure(c.error, c.texts);
        EXPECT_EQ(report.connection_lost, c.lost);
        // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(report.level, c.level);
        EXPECT_EQ(report.title, c.title);
        EXPECT_EQ(report.log_line, c.log_line);
        EXPECT_EQ(report.message, c.message);
    }
}

TEST(ActionFailure, ActionsWithoutAConnectionClassShowTheText) {
    FailureTexts texts;
    texts.action = QStringLiteral("File copy failed");
    texts.connection_test = ConnectionTest::None;
    // With the default test "UNAVAILABLE" would mean a lost link, as in the table above.
    // ConnectionTest::None turns that off, so a disk error that happens to contain the word
    // reaches the user unchanged.
    const FailureReport report = classify_action_failure("UNAVAILABLE: disk gone", texts);
    EXPECT_FALSE(report.connection_lost);
    EXPECT_EQ(report.title, QStringLiteral("Error"));
    EXPECT_EQ(report.message, QStringLiteral("UNAVAILABLE: disk gone"));
}

// A dialog's own step: the box frames the error with the step's lines and may be a warning; the
// Pro Tools texts stay unframed, and the kind of box and whether the line is printed carry over.
TEST(ActionFailure, StepTextsFrameOnlyTheErrorItself) {
    FailureTexts texts;
    texts.action = QStringLiteral("Session reopen after file move failed");
    texts.error_title = QStringLiteral("Session Reopen Failed");
    // The two frame texts are joined to the error with nothing added between, so they bring their
    // own line breaks: "Could not reopen:\n" + "disk gone" + "\n\nOpen it manually:\n/s/a.ptx".
    // The log line gets neither of them.
    texts.message_before = QStringLiteral("Could not reopen:\n");
    texts.message_after = QStringLiteral("\n\nOpen it manually:\n/s/a.ptx");
    // Box and print are expected back on each row, the lost link included, so classification has
    // to copy them whichever way the error is classed.
    texts.box = FailureBox::Warning;
    texts.print = false;
    struct Case {
        const char* what;
        std::string error;
        QString title;
        QString log_line;
        QString message;
    };
    // The second row shows the order of work: the message is first taken out of the document, then
    // framed. In the last row the lost link replaces the step's own title too, not only its
    // message.
    const Case cases[] = {
        {"plain error", "disk gone", "Session Reopen Failed",
         "Session reopen after file move failed: disk gone",
         "Could not reopen:\ndisk gone\n\nOpen it manually:\n/s/a.ptx"},
        {"an error document: its message framed",
         R"(PTSL Error: {"errors":[{"command_error_message":"Session locked","is_warning":false}]})",
         "Session Reopen Failed", "Session reopen after file move failed: PTSL Error: Session locked",
         "Could not reopen:\nPTSL Error: Session locked\n\nOpen it manually:\n/s/a.ptx"},
        {"Pro Tools gone: its own text, unframed", "Connection refused", PRO_TOOLS_NOT_CONNECTED_TITLE,
         "Session reopen after file move failed: Pro Tools not connected.", PRO_TOOLS_NOT_CONNECTED_TEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FailureReport report = classify_action_failure(c.error, texts);
        EXPECT_EQ(report.title, c.title);
        EXPECT_EQ(report.log_line, c.log_line);
        EXPECT_EQ(report.message, c.message);
        EXPECT_EQ(report.box, FailureBox::Warning);
        EXPECT_FALSE(report.print);
    }
}

}  // namespace
}  // namespace velmor
