// run_velmor: the ordered start-up. The gRPC defaults come first so that nothing can start the
// gRPC library before they are in place; the crash hook comes next so that failures during the
// rest of the start-up are logged too.
#include "velmor/startup.h"

#include "diagnostics_log/crash_handler.h"
#include "diagnostics_log/diagnostics_log.h"
#include "eula_manager/eula_manager.h"
#include "platform/single_instance.h"
#include "platform/support_dir.h"
#include "velmor/app_look.h"
#include "velmor/eula_gate.h"
#include "velmor/grpc_env_defaults.h"
#include "velmor/loudness/delivery_specs_file.h"
#include "velmor/main_window.h"
#include "velmor/single_instance_gate.h"
#include "velmor/update/tls_ca_bundle.h"
#include "velmor/velmor_application.h"

namespace velmor {

int run_velmor(int argc, char** argv) {
    apply_grpc_env_defaults();
    install_crash_handler();
    log_startup(APP_VERSION);

    // QApplication keeps a reference to the argument count for its whole life.
    int qt_argc = argc;
    VelmorApplication app(qt_argc, argv);
    // The update check trusts only the CA bundle shipped with the program.
    install_shipped_tls_trust();
    apply_velmor_look(app);

    // Held until the process ends; taken before anything reads the shared files (the agreement,
    // the rename journal that the main window's start-up recovers).
    const InstanceLock instance_lock(app_support_dir());
    if (!pass_single_instance_gate(instance_lock)) return 0;
    if (!run_eula_gate(EulaManager())) return 0;

    // The user's delivery specs join the built-in standards (a refused file is logged); the
    // analysis options read the file again each time they open.
    load_custom_standards();

    MainWindow window;
    window.show();
    return app.exec();
}

}  // namespace velmor
