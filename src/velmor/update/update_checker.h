// The background update check: once per launch, fetch the update manifest over HTTPS (trusting
// only the shipped CA bundle) and announce a newer release. Every failure is silent: no signal,
// no message, no log line.
#pragma once

#include <QObject>
#include <QString>

#include "velmor/update/update_settings.h"

namespace velmor {

// Time allowed for the whole request, connection and body included, in milliseconds.
inline constexpr int UPDATE_TIMEOUT_MS = 3000;

// Longest wait for the update thread when the window closes, in milliseconds; a thread still
// waiting for a slow server then is parked (see common/worker_thread.h) so the exit is not held up.
inline constexpr int UPDATE_THREAD_STOP_WAIT_MS = 3000;

// Lives on its own thread (a WorkerThread of the main window); touches no widget.
class UpdateChecker : public QObject {
    Q_OBJECT
public:
    explicit UpdateChecker(UpdateSettings settings = load_update_settings(), QObject* parent = nullptr);

    // Runs the check once and returns: at the latest after UPDATE_TIMEOUT_MS, or as soon as the
    // owning thread is asked to quit. Emits update_available only for a newer release.
    Q_INVOKABLE void check();

signals:
    // The manifest's "version" and "download_url" texts exactly as received.
    void update_available(const QString& version, const QString& url);

private:
    UpdateSettings settings_;
};

}  // namespace velmor
