// Cells of the results table.
#include "velmor/report/report_table_model.h"

#include <QBrush>
#include <QColor>

namespace velmor {

namespace {

const QColor PASS_BG(0x1a, 0x3a, 0x1a);
const QColor PASS_FG(0x55, 0xcc, 0x66);
const QColor FAIL_BG(0x3a, 0x1a, 0x1a);
const QColor FAIL_FG(0xcc, 0x55, 0x55);

}  // namespace

ReportTableModel::ReportTableModel(std::vector<ColumnDef> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {}

void ReportTableModel::set_results(QList<LoudnessResult> results) {
    beginResetModel();
    results_ = std::move(results);
    endResetModel();
}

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
    switch (role) {
        case Qt::DisplayRole:
            return cell_text(result, def.column);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(def.centred ? Qt::Alignment(Qt::AlignCenter)
                                                   : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        case Qt::BackgroundRole:
        case Qt::ForegroundRole: {
            const Judgement judgement = cell_judgement(result, def.column);
            if (judgement == Judgement::None) return {};
            const bool pass = judgement == Judgement::Pass;
            if (role == Qt::BackgroundRole) return QBrush(pass ? PASS_BG : FAIL_BG);
            return QBrush(pass ? PASS_FG : FAIL_FG);
        }
        case Qt::ToolTipRole: {
            const QString tip = cell_tooltip(result, def.column);
            return tip.isEmpty() ? QVariant() : QVariant(tip);
        }
        default:
            return {};
    }
}

QVariant ReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= int(columns_.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromLatin1(columns_[std::size_t(section)].header);
}

Qt::ItemFlags ReportTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace velmor
