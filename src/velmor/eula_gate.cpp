// First-run agreement gate: ask, log the answer, then record it.
#include "velmor/eula_gate.h"

#include <exception>

#include "diagnostics_log/diagnostics_log.h"
#include "eula_manager/eula_manager.h"
#include "velmor/eula_dialog.h"

namespace velmor {

// Lets start-up go on only with a yes, either one already on record or one given now in the
// dialog; the manager is asked first and told last.
bool run_eula_gate(const EulaManager& manager) {
    if (manager.is_accepted()) return true;

    EulaDialog dialog(/*read_only=*/false);
    if (dialog.exec() != QDialog::Accepted) {
        log("EULA declined — exiting.", "warning");
        return false;
    }
    log("EULA accepted.", "info");
    // Covers accept() alone, after the answer has been logged; only a std::exception is absorbed
    // here.
    try {
        manager.accept();
    } catch (const std::exception& e) {
        log(QStringLiteral(
                "Could not record the agreement (it will be asked for again at the next start): ") +
                QString::fromUtf8(e.what()),
            "warning");
    }
    return true;
}

}  // namespace velmor
