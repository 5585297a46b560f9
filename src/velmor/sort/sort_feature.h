// SortFeature: the sort as the main window hosts it. It opens the sort dialog on the window's Pro
// Tools link, keeps the window open while files are being copied or moved (quitting then would
// leave the session closed in Pro Tools), and at quit gives a scan that a closed dialog left
// running a bounded time to end, so that its Pro Tools call is not cut off as the process goes.
#pragma once

#include <QObject>
#include <QPointer>
#include <QThread>
#include <vector>

#include "velmor/actions/pro_tools_link.h"
#include "velmor/sort/sort_dialog.h"

class QWidget;

namespace velmor {

class SortFeature : public QObject {
    Q_OBJECT
public:
    // Lives as a child of `window`, whose closing it guards.
    SortFeature(ProToolsLink link, SortToFoldersDialog::InputsSource inputs, QWidget* window);

    // Opens a fresh sort dialog modally; returns when it closes.
    void open_dialog();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _wait_for_left_scans();

    ProToolsLink _link;
    SortToFoldersDialog::InputsSource _inputs;
    QWidget* _window;
    // Threads of scans still in a Pro Tools call when their dialog closed; each deletes itself
    // when its scan ends.
    std::vector<QPointer<QThread>> _left_scans;
};

}  // namespace velmor
