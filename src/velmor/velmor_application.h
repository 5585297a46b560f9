// VelmorApplication: the Qt application object. Its only addition is that an exception
// escaping an event handler is written to the diagnostics log before the usual handling goes
// on (Qt does not support exceptions through its event loop, so the process then ends as it
// would have).
#pragma once

#include <QApplication>

namespace velmor {

class VelmorApplication : public QApplication {
public:
    // `argc` must outlive the application object (QApplication keeps a reference).
    VelmorApplication(int& argc, char** argv);

    // Dispatches as QApplication does; an exception from a handler is logged once through the
    // crash hook and then rethrown.
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace velmor
