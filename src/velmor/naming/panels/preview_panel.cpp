// The preview half of the panel: its widgets, "Generate Preview", the rows, the two duplicate
// checks and the stale mark. Apply, undo and recovery are in preview_panel_apply.cpp.
#include "velmor/naming/panels/preview_panel.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <exception>

#include "common/error.h"
#include "diagnostics_log/stack_trace.h"
#include "ptsl_client/ptsl_client.h"
#include "velmor/actions/failure_box.h"
#include "velmor/naming/edl_export.h"
#include "velmor/naming/edl_parser.h"
#include "velmor/naming/panels/preview_list.h"
#include "velmor/naming/panels/skip_toggle.h"

namespace velmor {

namespace {

// Widths of the widening rule, in pixels: the old name's least width, the skip toggle, and the
// room a row needs beyond its two names (the list's margins and spacing); the panel's own extra
// beyond its layout's margins.
constexpr int OLD_NAME_MIN_W = 150;
constexpr int ROW_TOGGLE_W = 24;
constexpr int ROW_EXTRA_W = 32;
constexpr int PANEL_EXTRA_W = 24;

// One sheet for the whole list: a sheet per row widget would cost a style each.
QString preview_list_style() {
    return QStringLiteral(
               "QWidget { background: #1e1e1e; }"
               "QLabel#track_title { color: #569cd6; font-weight: bold; margin-top: 8px; }"
               "QLabel#old_name { color: #808080; }"
               // The row marks, 11 px, in colours that read on the list's #1e1e1e.
               "QLabel#edited_mark { color: #a0a0a0; font-size: 11px; font-style: italic; }"
               "QLabel#clash_mark { color: #ff7b72; font-size: 11px; }"
               "QLabel#outcome_mark { color: #a0a0a0; font-size: 11px; }"
               "QLabel#outcome_mark[tone=\"done\"] { color: #6fcf73; }"
               "QLabel#outcome_mark[tone=\"undone\"] { color: #79b8ff; }"
               "QLabel#outcome_mark[tone=\"refused\"] { color: #ff7b72; }") +
           SkipToggle::style_rules();
}

QLabel* make_warning(const QString& text, const QString& look, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(look);
    // Read out as what it says (a name would hide the text); "Warning" only describes it.
    label->setAccessibleDescription(QStringLiteral("Warning"));
    label->hide();
    return label;
}

QPushButton* make_button(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAccessibleName(text);
    return button;
}

}  // namespace

PreviewPanel::PreviewPanel(ProToolsLink link, InputsSource inputs, UndoStore store, QWidget* parent)
    : QWidget(parent), _link(std::move(link)), _inputs(std::move(inputs)), _store(std::move(store)) {
    _build_ui();
    hide();
    recover_interrupted_batch();
}

void PreviewPanel::_build_ui() {
    right_layout = new QVBoxLayout(this);
    right_layout->setSpacing(12);
    right_layout->setContentsMargins(10, 20, 20, 20);

    auto* title = new QLabel(QStringLiteral("Preview"), this);
    QFont title_font(QStringLiteral("Helvetica"), 16);
    title_font.setBold(true);
    title->setFont(title_font);
    title->setAlignment(Qt::AlignCenter);
    right_layout->addWidget(title);

    auto* hint = new QLabel(QStringLiteral("Double-click a name to edit it"), this);
    hint->setStyleSheet(QStringLiteral("color: gray;"));
    hint->setAlignment(Qt::AlignCenter);
    right_layout->addWidget(hint);

    preview_scroll = new PreviewList(this);
    preview_scroll->setAccessibleName(QStringLiteral("Preview"));
    preview_scroll->setStyleSheet(QStringLiteral(
        "QAbstractScrollArea { background: #1e1e1e; border: 1px solid #3a3a3a; border-radius: 6px; }"));
    preview_container = preview_scroll->viewport();
    preview_container->setObjectName(QStringLiteral("preview_container"));
    preview_container->setStyleSheet(preview_list_style());
    connect(preview_scroll, &PreviewList::rows_changed, this, &PreviewPanel::_recheck);
    right_layout->addWidget(preview_scroll);

    // Why the last hand edit was refused, under the rows until the rows change. The label's text
    // is what a screen reader reads, so it gets no caption of its own.
    _edit_refused_label = new QLabel(this);
    _edit_refused_label->setObjectName(QStringLiteral("edit_refused_label"));
    _edit_refused_label->setTextFormat(Qt::PlainText);
    _edit_refused_label->setWordWrap(true);
    _edit_refused_label->setStyleSheet(QStringLiteral("color: #ff7070;"));
    _edit_refused_label->hide();
    right_layout->addWidget(_edit_refused_label);
    connect(preview_scroll, &PreviewList::edit_refused, this, [this](const QString& message) {
        _edit_refused_label->setText(message);
        _edit_refused_label->show();
    });
    connect(preview_scroll, &PreviewList::rows_changed, _edit_refused_label, &QWidget::hide);

    warning_label = make_warning(
        QStringLiteral("Settings changed — click Generate Preview to update"),
        QStringLiteral("background: #7a5c00; color: #ffd60a; padding: 8px; border-radius: 4px;"), this);
    right_layout->addWidget(warning_label);

    const QString dupe_look =
        QStringLiteral("background: #5a1a1a; color: #ff7070; padding: 8px; border-radius: 4px;");
    dupe_warning_label =
        make_warning(QStringLiteral("Multiple clips share the same name — Pro Tools will reject the rename.\n"
                                    "Please adjust your settings or add a custom iterator."),
                     dupe_look, this);
    dupe_original_warning_label = make_warning(QString(), dupe_look, this);
    for (QLabel* label : {dupe_warning_label, dupe_original_warning_label}) {
        label->setWordWrap(true);
        right_layout->addWidget(label);
    }

    apply_btn = make_button(QStringLiteral("Apply Renaming"), this);
    // Disabled at first, yet in the enabled colours, as the window has always opened.
    apply_btn->setStyleSheet(
        QStringLiteral("QPushButton { background: #0066cc; color: white; font-size: 16px; padding: 10px;"
                       " border-radius: 6px; }"));
    apply_btn->setEnabled(false);
    connect(apply_btn, &QPushButton::clicked, this, &PreviewPanel::apply_renaming);
    right_layout->addWidget(apply_btn);

    undo_btn = make_button(QStringLiteral("↩ Undo Last Rename"), this);
    set_undo_btn_state(false);
    connect(undo_btn, &QPushButton::clicked, this, &PreviewPanel::undo_renaming);
    right_layout->addWidget(undo_btn);

    _export_list_btn = make_button(QStringLiteral("Export Rename List…"), this);
    _export_list_btn->setObjectName(QStringLiteral("export_rename_list_btn"));
    _export_list_btn->setToolTip(
        QStringLiteral("Save the rows as a CSV file: track, old and new name, skipped, edited, outcome"));
    _export_list_btn->setEnabled(false);
    connect(_export_list_btn, &QPushButton::clicked, this, &PreviewPanel::export_rename_list);
    right_layout->addWidget(_export_list_btn);
}

void PreviewPanel::generate_preview() {
    try {
        const PrivateExportFile export_file(SESSION_INFO_FILE_NAME, "preview");
        const std::string& path = export_file.path();

        if (_link.ensure_connected) _link.ensure_connected();
        const std::shared_ptr<PTSLClient> client = _link.current_client();
        if (!client) throw Error("UNAVAILABLE: no connection to Pro Tools");
        export_track_edl(*client, path);
        preview_from_export(path);
    } catch (const std::exception& e) {
        if (qEnvironmentVariable("VELMOR_DEBUG_EDL") == QLatin1String("1"))
            std::fprintf(stderr, "%s\n%s\n", e.what(), current_stack_trace().c_str());
        report_action_failure(window(), _link, e.what(), preview_failure_texts());
    }
}

void PreviewPanel::preview_from_export(const std::string& path) {
    _clip_data = parse_edl(path);
    build_preview_widgets();

    show();
    emit preview_shown();
    warning_label->hide();
    preview_scroll->show();
    dupe_warning_label->hide();
    dupe_original_warning_label->hide();

    _apply_allowed = true;
    const bool duplicate_names = _check_duplicate_names();
    const bool duplicate_originals = _check_duplicate_original_names();
    if (!duplicate_names && !duplicate_originals) set_apply_btn_state(true);

    QCoreApplication::processEvents();  // lay out the new rows before measuring
    _widen_window();
}

void PreviewPanel::build_preview_widgets() {
    _edit_refused_label->hide();
    preview_scroll->set_rows(nullptr);
    _duplicate_names.clear();
    _duplicate_original_names.clear();
    _rows = build_rename_rows(_clip_data, _inputs());
    preview_scroll->set_rows(&_rows);
    _export_list_btn->setEnabled(
        std::any_of(_rows.begin(), _rows.end(), [](const TrackRows& track) { return !track.rows.empty(); }));
}

const RenameRows& PreviewPanel::rows() {
    preview_scroll->commit_open_edit();
    return _rows;
}

// Each check also marks the rows behind its warning, and the warning's tooltip lists who clashes.
bool PreviewPanel::_check_duplicate_names() {
    _duplicate_names = find_duplicate_names(_rows);
    const bool duplicates = !_duplicate_names.empty();
    dupe_warning_label->setToolTip(duplicates ? duplicate_names_tooltip(_rows, _duplicate_names) : QString());
    dupe_warning_label->setVisible(duplicates);
    preview_scroll->set_clashes(_duplicate_names, _duplicate_original_names);
    if (duplicates) set_apply_btn_state(false);
    return duplicates;
}

bool PreviewPanel::_check_duplicate_original_names() {
    _duplicate_original_names = find_duplicate_original_names(_rows);
    preview_scroll->set_clashes(_duplicate_names, _duplicate_original_names);
    if (_duplicate_original_names.empty()) {
        dupe_original_warning_label->setToolTip(QString());
        dupe_original_warning_label->hide();
        return false;
    }
    dupe_original_warning_label->setText(duplicate_original_names_warning(_duplicate_original_names));
    dupe_original_warning_label->setToolTip(
        duplicate_original_names_tooltip(_rows, _duplicate_original_names));
    dupe_original_warning_label->show();
    set_apply_btn_state(false);
    return true;
}

// A skip mark or a hand edit changed the rows: both checks again, and Apply back on when they
// pass and nothing else (a stale preview, a lost link, an apply made) holds it off.
void PreviewPanel::_recheck() {
    const bool duplicate_names = _check_duplicate_names();
    const bool duplicate_originals = _check_duplicate_original_names();
    set_apply_btn_state(_apply_allowed && !duplicate_names && !duplicate_originals);
}

void PreviewPanel::set_apply_btn_state(bool enabled) {
    apply_btn->setEnabled(enabled);
    apply_btn->setStyleSheet(
        enabled
            ? QStringLiteral(
                  "QPushButton { background: #0066cc; color: white; font-size: 16px; padding: 10px;"
                  " border-radius: 6px; border: none; }")
            : QStringLiteral("QPushButton { background: #333; color: #666; font-size: 16px; padding: 10px;"
                             " border-radius: 6px; border: 1px solid #444; }"));
}

void PreviewPanel::set_undo_btn_state(bool enabled) {
    undo_btn->setEnabled(enabled);
    undo_btn->setStyleSheet(
        enabled
            ? QStringLiteral(
                  "QPushButton { background: #2a1a1a; color: #cc7777; font-size: 12px; padding: 6px;"
                  " border-radius: 6px; border: 1px solid #664444; }")
            : QStringLiteral("QPushButton { background: #2a2a2a; color: #555; font-size: 12px; padding: 6px;"
                             " border-radius: 6px; border: 1px solid #3a3a3a; }"));
}

void PreviewPanel::on_settings_changed() {
    if (isHidden()) return;
    warning_label->show();
    _apply_allowed = false;
    set_apply_btn_state(false);
}

void PreviewPanel::on_connection_lost() {
    if (isHidden()) return;
    _apply_allowed = false;
    set_apply_btn_state(false);
}

void PreviewPanel::set_highlighted_element(const std::optional<std::string>& element_id) {
    preview_scroll->set_highlighted_element(element_id);
}

// Widens the window so the longest row shows whole, never past the screen's usable width.
void PreviewPanel::_widen_window() {
    QWidget* top = window();
    const QFontMetrics metrics = top->fontMetrics();
    int widest = 0;
    for (const TrackRows& track : _rows)
        for (const RenameRow& row : track.rows) {
            const int old_w = metrics.horizontalAdvance(QString::fromStdString(row.clip.name));
            const int new_w = metrics.horizontalAdvance(QString::fromStdString(row.new_name));
            widest = std::max(widest, std::max(OLD_NAME_MIN_W, old_w) + ROW_TOGGLE_W + new_w + ROW_EXTRA_W);
        }
    preview_scroll->set_content_width(widest);
    const QMargins margins = right_layout->contentsMargins();
    const int panel_w = widest + margins.left() + margins.right() + PANEL_EXTRA_W;
    const int screen_w = QGuiApplication::primaryScreen()->availableGeometry().width();
    const int window_w = std::min(LEFT_COLUMN_WITH_DIVIDER_W + panel_w, screen_w - SCREEN_EDGE_GAP_W);
    // A minimum beyond what fits would hold the window wider than the screen; the list scrolls
    // sideways instead.
    setMinimumWidth(std::clamp(window_w - LEFT_COLUMN_WITH_DIVIDER_W, 0, panel_w));
    top->resize(window_w, top->height());
}

}  // namespace velmor
