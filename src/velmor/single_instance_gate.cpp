// The single-instance gate: the lock's outcome turned into a log line and a message box.
#include "velmor/single_instance_gate.h"

#include <QMessageBox>
#include <QString>

#include "diagnostics_log/diagnostics_log.h"
#include "platform/single_instance.h"

namespace velmor {

// Turns the three lock states into a go or stop answer: Held passes silently, Failed passes with a
// warning in the log, and HeldElsewhere leaves the switch to reach the message box and the
// refusal. The lock is only looked at here, neither taken nor released.
bool pass_single_instance_gate(const InstanceLock& lock) {
    switch (lock.state()) {
        case InstanceLock::State::Held:
            return true;
        case InstanceLock::State::Failed:
            log("Could not make sure that only one Velmor runs: " + lock.error(), "warning");
            return true;
        case InstanceLock::State::HeldElsewhere:
            break;
    }
    log("Velmor is already running — exiting.", "warning");
    QMessageBox box(QMessageBox::Information, QStringLiteral("Velmor"),
                    QStringLiteral("Velmor is already running."), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("already_running_box"));
    box.setInformativeText(
        QStringLiteral("Only one Velmor can run at a time, because both would work on the same rename "
                       "record. Switch to the Velmor window that is open, or quit it before starting "
                       "Velmor again."));
    // exec() runs its own event loop, so a QApplication must exist by now, and the caller gets its
    // answer once the user has closed the box.
    box.exec();
    return false;
}

}  // namespace velmor
