// The sort's session scan without its dialog: the worker against the in-process stand-in, the
// client it is handed, and the plan made from what it found.
#include <gtest/gtest.h>

#include <map>

#include "case_variant_session.h"
#include "velmor/naming/edl_export.h"
#include "velmor/sort/session_scan_worker.h"
#include "velmor/sort/sort_plan.h"

namespace velmor {
namespace {

// A scan's worker as the dialog makes it: handed the link's current client on this thread.
std::unique_ptr<SessionScanWorker> make_worker(const ProToolsLink& link) {
    return std::make_unique<SessionScanWorker>(
        link.current_client(), std::make_unique<PrivateExportFile>(SESSION_INFO_SORT_FILE_NAME, "sort"));
}

// Runs `worker` as the dialog's worker thread does.
ScanResult run(SessionScanWorker& worker) {
    ScanResult result;
    QObject::connect(&worker, &SessionScanWorker::finished, [&](const ScanResult& r) { result = r; });
    worker.run();
    return result;
}

// One scan on the service's session.
ScanResult scan(test::CaseVariantService& service) {
    EXPECT_TRUE(service.link().ensure_connected());
    return run(*make_worker(service.link()));
}

// Clips whose names differ only in letter case are two clips with two sets of files: the scan
// resolves each to its own, and the plan by track puts every file once, in its own track's folder.
TEST(SessionScan, NamesThatDifferOnlyInCaseKeepTheirOwnFiles) {
    test::CaseVariantService service;
    const ScanResult result = scan(service);
    ASSERT_EQ(result.error, "");

    const auto& want = test::case_variant_clips();
    ASSERT_EQ(result.resolved.size(), want.size());
    std::map<std::string, std::string> folder_of;  // file -> its track's folder
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].clip);
        EXPECT_EQ(result.resolved[i].display_name, want[i].clip);
        EXPECT_EQ(result.resolved[i].files, service.files_of(want[i]));
        for (const std::string& file : service.files_of(want[i])) folder_of[file] = want[i].track;
    }

    const PlanResult planned = compute_plan(NamingInputs{}, {"track"}, result.clip_data, result.resolved);
    EXPECT_TRUE(planned.unresolved.empty());
    std::map<std::string, std::string> planned_folder_of;
    for (const auto& [folder, files] : planned.plan.folders())
        for (const std::string& file : files)
            EXPECT_TRUE(planned_folder_of.emplace(file, folder).second) << file << " planned twice";
    EXPECT_EQ(planned_folder_of, folder_of);
}

// A scan that Pro Tools refuses stores its message for the log and the box, not its JSON document.
TEST(SessionScan, RefusalsKeepProToolsMessage) {
    struct Case {
        standin::Command command;
        const char* error;
    };
    const Case cases[] = {
        {standin::Command::ExportSessionInfoAsText, "EDL export failed: PTSL Error: Disk is full"},
        {standin::Command::GetClipList, "PTSL Error: Disk is full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        standin::FaultOptions faults;
        faults.error[c.command] = "Disk is full";
        test::CaseVariantService service(faults);
        EXPECT_EQ(scan(service).error, c.error);
    }
}

// The scan reads nothing of the window once it has its client: a new client installed in the
// link after it started (here one with nothing behind it, as supervision makes while Pro Tools
// is away) changes nothing for it, and the link is held from the start to the end of its run.
TEST(SessionScan, KeepsTheClientItWasHandedAndLetsGoOfTheLinkWhenDone) {
    test::CaseVariantService service;
    const ProToolsLink link = service.link();
    ASSERT_TRUE(link.ensure_connected());
    const std::unique_ptr<SessionScanWorker> worker = make_worker(link);
    EXPECT_TRUE(link.client->held());
    link.client->exchange(std::make_shared<PTSLClient>("127.0.0.1:" + std::to_string(test::free_port())));

    bool held_while_reporting = false;
    QObject::connect(worker.get(), &SessionScanWorker::finished,
                     [&] { held_while_reporting = link.client->held(); });
    const ScanResult result = run(*worker);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.resolved.size(), test::case_variant_clips().size());
    EXPECT_TRUE(held_while_reporting);
    EXPECT_FALSE(link.client->held());
}

// Without a client (a link with no Pro Tools behind it) the scan fails at once, as the export.
TEST(SessionScan, WithoutAClientFailsAsTheExport) {
    const ScanResult result = run(*make_worker(ProToolsLink{}));
    EXPECT_EQ(result.error, "EDL export failed: Pro Tools is not connected.");
    EXPECT_TRUE(result.clip_data.empty());
    EXPECT_FALSE(result.stats);
}

}  // namespace
}  // namespace velmor
