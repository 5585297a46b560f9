// Turning a failed user action's error text into what the user is told: Pro Tools missing (the
// link is marked down), one of the action's known refusals (a duplicate name), or the error as it
// came. Preview, apply, undo, the report and the sort differ only in these texts, in which
// connection test they use and in the kind of box; report_action_failure (failure_box.h) shows
// the result.
#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

// Which texts count as Pro Tools missing.
enum class ConnectionTest {
    Broad,      // "UNAVAILABLE", "Connection refused", "Connect Failed", or "failed to connect" in any case
    ExactCase,  // only the first three, exact case (undo's narrower test)
    None,       // the action has no connection class of its own
};

// A refusal the action recognises by lower-case substrings of the error text.
struct KnownFailure {
    std::vector<std::string> lower_substrings;  // any of them matches
    QString log_line;                           // logged at level "warning"
    QString title;
    QString message;
};

// The box a failure is shown in: critical when the action did not happen, warning when its main
// work was done and only a step after it failed (the session not reopened after a move).
enum class FailureBox { Critical, Warning };

struct FailureTexts {
    QString action;                                 // log prefix without the colon: "Rename apply failed"
    QString error_title = QStringLiteral("Error");  // box title of an unrecognised failure
    ConnectionTest connection_test = ConnectionTest::Broad;
    std::vector<KnownFailure> known;  // tried in order after the connection test
    // The box text of an unrecognised failure is message_before + the error + message_after
    // ("Failed to save session:\n" + the error).
    QString message_before;
    QString message_after;
    FailureBox box = FailureBox::Critical;
    // The main window's actions also print their log line on standard output; a dialog's own
    // steps (the report's, the sort's) only write it to the diagnostics log.
    bool print = true;
};

struct FailureReport {
    bool connection_lost = false;  // the caller marks the link down
    QString log_line;
    const char* level = "error";  // "warning" for expected conditions, "error" otherwise
    QString title;
    QString message;  // a Pro Tools error document is reduced to its messages, here and in log_line
    FailureBox box = FailureBox::Critical;
    bool print = true;  // see FailureTexts::print
};

inline const QString PRO_TOOLS_NOT_CONNECTED_TITLE = QStringLiteral("Pro Tools Not Connected");
inline const QString PRO_TOOLS_NOT_CONNECTED_TEXT =
    QStringLiteral("Pro Tools is not connected.\n\nPlease open a Pro Tools session and try again.");

// The report for `error_text` (UTF-8, as PTSLClient or the file system gave it).
FailureReport classify_action_failure(std::string_view error_text, const FailureTexts& texts);

}  // namespace velmor
