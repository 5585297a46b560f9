// Writing the rename list of a 5,000-row preview (goal under 0.5 s): the CSV built from the rows
// and written atomically (a temporary file, flushed, renamed), next to its peer measured in the
// same run: the same bytes written with a plain std::ofstream. Names carry commas, quotes and
// non-ASCII letters so the quoting runs as it does on real sessions; rows have outcomes and
// reasons as after an Apply. Prints the medians and their ratio.
//
//   rename_list_bench [ROWS] [ROUNDS]      (defaults 5000 and 15)
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "velmor/naming/rename_list.h"

namespace {

// Tracks of 250 clips; every seventh name holds a comma and quotes, every fifth an umlaut; one
// row in ten is skipped, one in twenty edited, one in fifteen refused with Pro Tools' reason.
velmor::RenameRows preview_rows(int rows) {
    velmor::RenameRows preview;
    for (int i = 0; i < rows; ++i) {
        if (i % 250 == 0) preview.push_back({"Dialog " + std::to_string(i / 250 + 1), {}});
        velmor::RenameRow row;
        std::string name = "Sc" + std::to_string(i / 250) + "_Take_" + std::to_string(i);
        if (i % 7 == 0) name += ", \"alt\"";
        if (i % 5 == 0) name += "_Überblendung";
        row.clip = {name, name + ".L", 48000LL * i, 48000LL * (i + 1)};
        row.new_name = "260301_Film_V1_LP_Theatrical_Dialog_OV_EN_24fps_24bit_48khz_" + std::to_string(i);
        row.skipped = i % 10 == 0;
        row.edited = i % 20 == 0;
        if (!row.skipped) row.outcome = velmor::RowOutcome::Renamed;
        if (i % 15 == 0) {
            row.outcome = velmor::RowOutcome::Refused;
            row.outcome_reason = "Pro Tools refused the rename: the clip is adjacent to a fade";
        }
        preview.back().rows.push_back(std::move(row));
    }
    return preview;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velmor::bench;
    const int rows = int_argument(argc, argv, 1, 5000, 1);
    const int rounds = int_argument(argc, argv, 2, 15, 3);

    QTemporaryDir dir;
    const QString list_path = dir.filePath("Film Rename List.csv");
    const std::string plain_path = QDir(dir.path()).filePath("plain.csv").toStdString();
    const velmor::RenameRows preview = preview_rows(rows);
    const std::string bytes = velmor::rename_list_csv(preview);

    std::vector<double> plain_ms, list_ms;
    // Alternate the two so both see the same machine load.
    for (int r = 0; r < rounds; ++r) {
        Stopwatch watch;
        {
            std::ofstream out(plain_path, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), std::streamsize(bytes.size()));
        }
        plain_ms.push_back(watch.lap_ms());
        velmor::write_rename_list(list_path, preview);
        list_ms.push_back(watch.lap_ms());
    }
    const double p = median(plain_ms), l = median(list_ms);
    std::printf("rename list: %d rows, %.2f MB, rounds: %d\n", rows, bytes.size() / 1e6, rounds);
    std::printf("plain ofstream of the same bytes: %8.2f ms (median)\n", p);
    std::printf("write_rename_list (build + atomic): %6.2f ms (median)  goal < 500 ms: %s\n", l,
                l < 500.0 ? "met" : "MISSED");
    std::printf("ratio write_rename_list / ofstream: %.2f\n", l / p);
    return 0;
}
