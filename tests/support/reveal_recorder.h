// A stand-in for the file manager the platform's reveal starts (on Linux, xdg-open on PATH): it
// records the folder it was asked to open, so a test can press a "Show in Folder" button and see
// where it led without a desktop.
#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "temp_env.h"

namespace velmor::test {

class RevealRecorder {
public:
    RevealRecorder() : record_(tools_.filePath("args.txt")) {
        QFile script(tools_.filePath("xdg-open"));
        if (script.open(QIODevice::WriteOnly)) {
            // Written whole, then renamed: a test never reads half a record.
            script.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.tmp'\n"
                                        "mv '%1.tmp' '%1'\n")
                             .arg(record_)
                             .toUtf8());
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        path_ = std::make_unique<ScopedEnv>("PATH", (tools_.path() + ":/usr/bin:/bin").toUtf8());
    }

    // True once the file manager was started.
    bool asked() const { return QFile::exists(record_); }

    // Its arguments, one per line ("" before it was started).
    QString arguments() const {
        QFile f(record_);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    QTemporaryDir tools_;
    QString record_;
    std::unique_ptr<ScopedEnv> path_;
};

}  // namespace velmor::test
