// At start: a transfer that a killed Velmor left unfinished is completed into its record (CSV),
// logged, and the user is told which session was left closed and where its files are.
#pragma once

#include <QString>

#include "velmor/sort/transfer_journal.h"

class QWidget;

namespace velmor {

// The message box text for one recovered transfer.
QString interrupted_transfer_text(const RecoveredTransfer& transfer);

// Completes the journals in the application-support folder (recover_transfer_journals), logs
// each (warning) and shows a warning box per transfer over `parent`.
void report_interrupted_transfers(QWidget* parent);

}  // namespace velmor
