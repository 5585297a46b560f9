// A child process for the kill test: moves every file of SOURCE_DIR (in name order) into
// DEST_ROOT, as one transfer with the real file system, and is killed somewhere along the way.
// A name whose last digit is odd goes to "Dialog", any other to "Music/Stems", so a second run
// over what is left plans each file where the first one did. The transfer is journaled in
// JOURNAL_DIR as the program journals it (the session path recorded is "/Sessions/Film/Film.ptx"),
// and the journal removed at its end. Prints "GO" just before the transfer starts (the journal
// is open by then) and "DONE <failures> <seconds>" after it; the failures go to standard error.
//
//   transfer_kill_probe SOURCE_DIR DEST_ROOT JOURNAL_DIR
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "velmor/sort/file_transfer.h"
#include "velmor/sort/transfer_journal.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: transfer_kill_probe SOURCE_DIR DEST_ROOT JOURNAL_DIR\n");
        return 2;
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
        if (entry.is_regular_file()) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());

    velmor::SortPlan plan;
    plan.folder("Music/Stems");
    plan.folder("Dialog");
    for (const std::string& name : names) {
        const std::size_t digit = name.find_last_of("0123456789");
        const bool odd = digit != std::string::npos && (name[digit] - '0') % 2 == 1;
        plan.folder(odd ? "Dialog" : "Music/Stems").push_back(std::string(argv[1]) + "/" + name);
    }

    velmor::SystemFileOperations ops;
    const auto pairs = velmor::flatten_plan(plan, argv[2]);
    velmor::TransferJournal journal(argv[3],
                                    velmor::TransferJournalHeader{"/Sessions/Film/Film.ptx", false, argv[2],
                                                                  QDateTime::currentDateTime()});
    std::printf("GO\n");
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const velmor::TransferReport report =
        velmor::transfer_files(pairs, argv[2], false, velmor::ConflictRule::Overwrite, ops, {}, &journal);
    journal.remove();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const QString& error : report.errors) std::fprintf(stderr, "%s\n", error.toUtf8().constData());
    std::printf("DONE %lld %.6f\n", static_cast<long long>(report.errors.size()), seconds);
    return report.errors.isEmpty() ? 0 : 1;
}
