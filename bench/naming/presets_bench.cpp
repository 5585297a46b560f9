// Presets and field rows at the sizes a busy facility reaches, in the real window offscreen.
//
// Presets: with 1,000 stored presets (each a full convention with four fields), refreshing the
// combo (goal under 50 ms), Save and Delete (goal under 100 ms each; Save without its name
// dialog: capture, store, refresh, select); and Load of a preset holding 100 fields (goal under
// 300 ms, the rows' deletion at the next event-loop turn included). Each is shown beside its peer
// in the same run: reading the preset file for the combo and Load, writing it for Save and Delete.
//
// Fields: with 100 fields, adding one, removing it and a keystroke in a field's name (goal under
// 30 ms each) with a 5,000-row preview shown, beside the same with no preview: the ratio shows
// that marking the preview stale costs nothing per row.
//
//   presets_bench [ROUNDS]      (default 7)
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <string>

#include "bench_stats.h"
#include "common/json.h"
#include "main_window_peer.h"
#include "preview_panel_peer.h"
#include "velmor/app_look.h"
#include "velmor/main_window.h"
#include "velmor/naming/panels/custom_fields_section.h"
#include "velmor/naming/panels/presets_row.h"
#include "velmor/naming/panels/preview_panel.h"
#include "velmor/naming/preset_store.h"
#include "velmor/widgets/auto_width_combo_box.h"

namespace {

using velmor::Json;
using velmor::bench::best_seconds;
using velmor::bench::Stopwatch;

velmor::ConventionRecord convention(int fields) {
    velmor::ConventionRecord r;
    r.active = {"date", "project", "track"};
    r.inactive = {"fps"};
    for (int i = 1; i <= fields; ++i) {
        const std::string n = std::to_string(i);
        if (i % 2) {
            r.custom.push_back({"custom_" + n, "Field " + n, "#3d9ccc", "Value " + n});
            r.active.push_back("custom_" + n);
        } else {
            r.iterators.push_back({"iter_" + n, "Count " + n, "#bf4c4c", "T", "001", "1", i % 4 == 0});
            r.active.push_back("iter_" + n);
        }
    }
    return r;
}

std::string session_text(int clips, int tracks) {
    std::string text;
    for (int t = 0; t < tracks; ++t) {
        text += "TRACK NAME:\tTrack " + std::to_string(t + 1) +
                "\nCHANNEL\tEVENT\tCLIP NAME\tSTART TIME\tEND TIME\n";
        for (int c = 0; c < clips / tracks; ++c)
            text += "1\t" + std::to_string(c + 1) + "\tTake_" + std::to_string(c + 1) + "\t" +
                    std::to_string(1000 * c) + "\t" + std::to_string(1000 * c + 500) + "\n";
    }
    return text;
}

void report(const char* what, double ms, double peer_ms, const char* peer, double goal_ms) {
    std::printf("%-44s %8.2f ms  (%s %.2f ms, ratio %.1f)  goal < %.0f ms %s\n", what, ms, peer, peer_ms,
                peer_ms > 0 ? ms / peer_ms : 0.0, goal_ms, ms < goal_ms ? "met" : "MISSED");
}

void bench_presets(int rounds, const QString& support) {
    Json presets = Json::object();
    const Json one = velmor::preset_to_json(convention(4));
    for (int i = 0; i < 1000; ++i) presets["Preset " + std::to_string(i)] = one;
    presets["Hundred"] = velmor::preset_to_json(convention(100));
    const velmor::PresetStore store(support);
    store.save(presets);

    velmor::MainWindow window;
    window.show();
    QApplication::processEvents();
    velmor::PresetsRowPeer row(*peer(window).presets_row);

    const double refresh = best_seconds(rounds, [&] { row._refresh_preset_combo(); });
    const double read = best_seconds(rounds, [&] { (void)store.load(); });
    report("refresh the combo (1,001 presets)", 1000 * refresh, 1000 * read, "read file", 50);

    // Save without the name dialog: the steps after it.
    const double save = best_seconds(rounds, [&] {
        Json stored = row._load_preset_file();
        stored["Preset 500"] = velmor::preset_to_json(peer(window).custom_fields_section->capture());
        row._save_preset_file(stored, "Save Preset");
        row._refresh_preset_combo();
        row.preset_combo->setCurrentIndex(row.preset_combo->findText("Preset 500"));
    });
    const Json current = store.load();
    const double write = best_seconds(rounds, [&] { store.save(current); });
    report("Save (1,001 presets)", 1000 * save, 1000 * write, "write file", 100);

    double delete_best = 0;
    for (int r = 0; r < rounds; ++r) {
        row.preset_combo->setCurrentIndex(row.preset_combo->findText("Preset 7"));
        // Delete asks first; the time runs from the user's Yes to the combo refilled.
        Stopwatch watch;
        QTimer::singleShot(0, [&watch] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            watch.lap_seconds();
            box->button(QMessageBox::Yes)->click();
        });
        row.delete_preset();
        const double s = watch.lap_seconds();
        if (r == 0 || s < delete_best) delete_best = s;
        Json back = store.load();
        back["Preset 7"] = one;
        store.save(back);
        row._refresh_preset_combo();
    }
    report("Delete (1,001 presets)", 1000 * delete_best, 1000 * write, "write file", 100);

    double load_best = 0;
    for (int r = 0; r < rounds; ++r) {
        row.preset_combo->setCurrentIndex(row.preset_combo->findText("Hundred"));
        Stopwatch watch;
        row.load_preset();
        QApplication::processEvents();  // the replaced rows go, the window refits
        const double s = watch.lap_seconds();
        if (r == 0 || s < load_best) load_best = s;
    }
    const double parse =
        best_seconds(rounds, [&] { (void)velmor::preset_from_json(store.load()["Hundred"]); });
    report("Load a preset of 100 fields", 1000 * load_best, 1000 * parse, "read file", 300);
}

struct FieldCosts {
    double add = 0, remove = 0, keystroke = 0;
};

FieldCosts field_costs(velmor::MainWindow& window, int rounds) {
    velmor::CustomFieldsSection& fields = *peer(window).custom_fields_section;
    FieldCosts best;
    for (int r = 0; r < rounds; ++r) {
        Stopwatch watch;
        fields.add_custom_field();
        const double add = watch.lap_seconds();
        QLineEdit* name = fields.custom_fields().back().name_edit;
        name->setText(name->text() + "x");
        const double key = watch.lap_seconds();
        fields.remove_custom_field(fields.custom_fields().back().id);
        const double remove = watch.lap_seconds();
        QApplication::processEvents();
        if (r == 0 || add < best.add) best.add = add;
        if (r == 0 || key < best.keystroke) best.keystroke = key;
        if (r == 0 || remove < best.remove) best.remove = remove;
    }
    return best;
}

void bench_fields(int rounds, const QString& folder) {
    velmor::MainWindow window;
    window.show();
    peer(window).custom_fields_section->load(convention(100));
    QApplication::processEvents();
    const FieldCosts bare = field_costs(window, rounds);

    const QString path = folder + "/session_info_bench.txt";
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray::fromStdString(session_text(5000, 20)));
    file.close();
    peer(peer(window).preview_panel).preview_from_export(path.toStdString());
    QApplication::processEvents();
    const FieldCosts shown = field_costs(window, rounds);

    report("add a field (100 fields, 5,000-row preview)", 1000 * shown.add, 1000 * bare.add, "no preview",
           30);
    report("remove it", 1000 * shown.remove, 1000 * bare.remove, "no preview", 30);
    report("a keystroke in its name", 1000 * shown.keystroke, 1000 * bare.keystroke, "no preview", 30);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Presets, the log and the undo file go to a folder of the run; nothing reaches the network.
    QTemporaryDir support_dir;
    qputenv("VELMOR_SUPPORT_DIR", support_dir.path().toUtf8());
    qputenv("VELMOR_PTSL_ADDRESS", "127.0.0.1:9");
    qputenv("VELMOR_UPDATE_HOST", "127.0.0.1:9");
    QApplication app(argc, argv);
    velmor::apply_velmor_look(app);
    const int rounds = velmor::bench::int_argument(argc, argv, 1, 7, 1);
    bench_presets(rounds, support_dir.path());
    bench_fields(rounds, support_dir.path());
    return 0;
}
