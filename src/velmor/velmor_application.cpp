// Event dispatch with the exception logged where it leaves a handler. The same exception
// reaching std::terminate later is recognised by the crash hook and not logged again.
#include "velmor/velmor_application.h"

#include <exception>

#include "diagnostics_log/crash_handler.h"

namespace velmor {

VelmorApplication::VelmorApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool VelmorApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        log_unhandled_exception(std::current_exception());
        throw;
    }
}

}  // namespace velmor
