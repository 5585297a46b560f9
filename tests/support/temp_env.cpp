/*
 * Overrides an environment variable for an object's lifetime, so overlapping overrides of one name
 * must end in reverse order.
 */
#include "temp_env.h"

#include <QtGlobal>

namespace velmor::test {

ScopedEnv::ScopedEnv(const char* name, const QByteArray& value) : name_(name) {
    // Keeps a variable set to empty apart from an unset one.
    if (qEnvironmentVariableIsSet(name)) old_ = qgetenv(name);
    qputenv(name, value);
}

ScopedEnv::~ScopedEnv() {
    if (old_)
        qputenv(name_.constData(), *old_);
    else
        qunsetenv(name_.constData());
}

TempSupportDir::TempSupportDir() : env_("VELMOR_SUPPORT_DIR", dir_.path().toUtf8()) {}

}  // namespace velmor::test
