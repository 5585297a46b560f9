// Cells of the results table.
#include "velmor/report/report_table_model.h"

#include <QBrush>
#include <QColor>

namespace velmor {

namespace {

// Serves loudness results to a table view cell by cell, one result per row and one ColumnDef per
// column. data() takes one of two paths: a verdict column goes through verdict(), which judges the
// row against all standards on first use and keeps the answers, while the other columns are worked
// out from the result at each call. Both paths end in colour() for the two colour roles.
// set_results() has to resize the kept verdicts together with the results, because verdict()
// indexes them by row without a check.
const QColor PASS_BG(0x1a, 0x3a, 0x1a);
const QColor PASS_FG(0x55, 0xcc, 0x66);
const QColor FAIL_BG(0x3a, 0x1a, 0x1a);
const QColor FAIL_FG(0xcc, 0x55, 0x55);
const QColor OPEN_FG(0x88, 0x88, 0x88);

const QString DASH = QStringLiteral("—");

// An empty QVariant leaves the colour to the view. Open has a text colour but no background, so
// such cells keep the normal one. For Pass and Fail, a role other than BackgroundRole gets the
// text colour, so callers pass in just the two colour roles.
QVariant colour(Judgement judgement, int role) {
    switch (judgement) {
        case Judgement::Pass:
            return QBrush(role == Qt::BackgroundRole ? PASS_BG : PASS_FG);
        case Judgement::Fail:
            return QBrush(role == Qt::BackgroundRole ? FAIL_BG : FAIL_FG);
        case Judgement::Open:
            return role == Qt::ForegroundRole ? QVariant(QBrush(OPEN_FG)) : QVariant();
        case Judgement::None:
            break;
    }
    return {};
}

}  // namespace

ReportTableModel::ReportTableModel(std::vector<ColumnDef> columns, std::vector<DeliveryStandard> standards,
                                   QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)), standards_(std::move(standards)) {}

void ReportTableModel::set_results(QList<LoudnessResult> results) {
    beginResetModel();
    results_ = std::move(results);
    // With 3 results and 2 standards this makes 6 slots, and row 2 owns slots 4 and 5. Old
    // verdicts must go inside the reset, or a view could read a new row's cell against the
    // previous row's judgement.
    verdicts_.assign(std::size_t(results_.size()) * standards_.size(), Verdict{});
    judged_.assign(std::size_t(results_.size()), false);
    endResetModel();
}

// Judges the row against all standards at once, so one flag per row is enough. A standard index
// out of range gives nullptr too, and data() shows that as a dash. The pointer leads into
// verdicts_ and holds until set_results() refills it. `row` must be a valid row.
const Verdict* ReportTableModel::verdict(int row, int standard) const {
    const LoudnessResult& result = results_[row];
    if (result.is_error() || standard < 0 || std::size_t(standard) >= standards_.size()) return nullptr;
    const std::size_t first = std::size_t(row) * standards_.size();
    if (!judged_[std::size_t(row)]) {
        for (std::size_t s = 0; s < standards_.size(); ++s)
            verdicts_[first + s] = judge_standard(result, standards_[s].spec);
        judged_[std::size_t(row)] = true;
    }
    return &verdicts_[first + std::size_t(standard)];
}

// The table is flat: a valid parent is a cell, and cells have no children.
int ReportTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(results_.size());
}

int ReportTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant ReportTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= results_.size() || index.column() >= int(columns_.size()))
        return {};
    const LoudnessResult& result = results_[index.row()];
    const ColumnDef& def = columns_[std::size_t(index.column())];
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(def.centred ? Qt::Alignment(Qt::AlignCenter)
                                               : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    if (def.column == ReportColumn::Verdict) {
        // Roles without a verdict answer leave before verdict() is called, so a request for a font
        // or an icon does not cause the row to be judged.
        if (role != Qt::DisplayRole && role != Qt::BackgroundRole && role != Qt::ForegroundRole &&
            role != Qt::ToolTipRole && role != Qt::AccessibleTextRole &&
            role != Qt::AccessibleDescriptionRole)
            return {};
        const Verdict* v = verdict(index.row(), def.standard);
        if (role == Qt::DisplayRole) return v ? verdict_text(*v) : DASH;
        if (!v) return {};
        // "?" read out as a word, with the reason a sighted user finds in the tooltip.
        if (role == Qt::AccessibleTextRole)
            return v->outcome == VerdictOutcome::Undetermined ? QStringLiteral("undetermined")
                                                              : verdict_text(*v);
        if (role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole) {
            const QString tip = verdict_tooltip(*v);
            return tip.isEmpty() ? QVariant() : QVariant(tip);
        }
        // Just the background and foreground roles are left here, as colour() needs.
        return colour(verdict_judgement(*v), role);
    }
    switch (role) {
        case Qt::DisplayRole:
            return cell_text(result, def.column);
        case Qt::BackgroundRole:
        case Qt::ForegroundRole:
            return colour(cell_judgement(result, def.column), role);
        case Qt::ToolTipRole: {
            const QString tip = cell_tooltip(result, def.column);
            return tip.isEmpty() ? QVariant() : QVariant(tip);
        }
        default:
            return {};
    }
}

QVariant ReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= int(columns_.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    const ColumnDef& def = columns_[std::size_t(section)];
    if (role == Qt::DisplayRole) return QString::fromStdString(def.header);
    if (role == Qt::ToolTipRole && def.column == ReportColumn::Verdict && def.standard >= 0 &&
        std::size_t(def.standard) < standards_.size())
        return verdict_header_tooltip(standards_[std::size_t(def.standard)]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ReportTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace velmor
