// The sort's session scan without its dialog: the worker against the in-process stand-in, and
// the plan made from what it found.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <map>

#include "case_variant_session.h"
#include "standin_harness.h"
#include "temp_env.h"
#include "velmor/naming/edl_export.h"
#include "velmor/sort/session_scan_worker.h"
#include "velmor/sort/sort_plan.h"

namespace velmor {
namespace {

// Clips whose names differ only in letter case are two clips with two sets of files: the scan
// resolves each to its own, and the plan by track puts every file once, in its own track's folder.
TEST(SessionScan, NamesThatDifferOnlyInCaseKeepTheirOwnFiles) {
    test::TempSupportDir support;
    QTemporaryDir dir;
    const QString session = test::write_case_variant_session(dir.path());
    standin::StandinServer server;
    server.start(session.toStdString());
    test::TestLink link(server.address());
    ASSERT_TRUE(link.link().ensure_connected());

    SessionScanWorker worker(ClientAccess::make(link.link().current_client),
                             std::make_unique<PrivateExportFile>(SESSION_INFO_SORT_FILE_NAME, "sort"));
    ScanResult result;
    QObject::connect(&worker, &SessionScanWorker::finished, [&](const ScanResult& r) { result = r; });
    worker.run();
    ASSERT_EQ(result.error, "");

    const std::string media = QDir(dir.path()).filePath("Audio Files").toStdString() + "/";
    const auto& want = test::case_variant_clips();
    ASSERT_EQ(result.resolved.size(), want.size());
    std::map<std::string, std::string> folder_of;  // file -> planned folder
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].clip);
        EXPECT_EQ(result.resolved[i].display_name, want[i].clip);
        PathList files;
        for (const std::string& name : want[i].files) {
            files.push_back(media + name);
            folder_of[media + name] = want[i].track;
        }
        EXPECT_EQ(result.resolved[i].files, files);
    }

    const PlanResult planned = compute_plan(NamingInputs{}, {"track"}, result.clip_data, result.resolved);
    EXPECT_TRUE(planned.unresolved.empty());
    std::map<std::string, std::string> planned_folder_of;
    for (const auto& [folder, files] : planned.plan.folders())
        for (const std::string& file : files)
            EXPECT_TRUE(planned_folder_of.emplace(file, folder).second) << file << " planned twice";
    EXPECT_EQ(planned_folder_of, folder_of);
    server.stop();
}

}  // namespace
}  // namespace velmor
