// The results of a loudness analysis as a read-only table model: texts, alignment, pass/fail
// colours and tooltips come from the results on demand, so a table of tens of thousands of clips
// costs no item objects. A row's verdicts are judged the first time one of its verdict cells is
// asked for and kept, so only the rows a user scrolls to are ever judged.
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <vector>

#include "velmor/loudness/delivery_standards.h"
#include "velmor/loudness/loudness_result.h"
#include "velmor/report/report_table.h"

namespace velmor {

class ReportTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // `standards` are those the verdict columns of `columns` refer to by index.
    ReportTableModel(std::vector<ColumnDef> columns, std::vector<DeliveryStandard> standards,
                     QObject* parent = nullptr);

    void set_results(QList<LoudnessResult> results);
    const std::vector<ColumnDef>& columns() const { return columns_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // The verdict of `row` against standard `standard`; nullptr for an error record.
    const Verdict* verdict(int row, int standard) const;

    std::vector<ColumnDef> columns_;
    std::vector<DeliveryStandard> standards_;
    QList<LoudnessResult> results_;
    // Row-major, standards_.size() per row; a row's entries are valid once judged_[row] is set.
    mutable std::vector<Verdict> verdicts_;
    mutable std::vector<bool> judged_;
};

}  // namespace velmor
