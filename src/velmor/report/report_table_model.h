// The results of a loudness analysis as a read-only table model: texts, alignment, pass/fail
// colours and the dialog-gated tooltip come from the results on demand, so a table of tens of
// thousands of clips costs no item objects.
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <vector>

#include "velmor/loudness/loudness_result.h"
#include "velmor/report/report_table.h"

namespace velmor {

class ReportTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit ReportTableModel(std::vector<ColumnDef> columns, QObject* parent = nullptr);

    void set_results(QList<LoudnessResult> results);
    const std::vector<ColumnDef>& columns() const { return columns_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<ColumnDef> columns_;
    QList<LoudnessResult> results_;
};

}  // namespace velmor
