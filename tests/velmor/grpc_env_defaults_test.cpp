// gRPC environment defaults: set only what the environment leaves unset.
#include "velmor/grpc_env_defaults.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>
#include <optional>

namespace {

// Puts an environment variable in a given state (value, or unset) and restores it afterwards.
class EnvState {
public:
    EnvState(const char* name, std::optional<QByteArray> value) : name_(name) {
        if (qEnvironmentVariableIsSet(name)) old_ = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~EnvState() {
        if (old_)
            qputenv(name_, *old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    std::optional<QByteArray> old_;
};

TEST(GrpcEnvDefaults, OnlyUnsetVariablesGetDefaults) {
    struct Case {
        const char* name;
        std::optional<QByteArray> before;
        QByteArray after;
    };
    const Case cases[] = {
        {"GRPC_VERBOSITY", std::nullopt, "NONE"},
        {"GRPC_VERBOSITY", QByteArray("DEBUG"), "DEBUG"},
        {"GRPC_VERBOSITY", QByteArray(""), ""},  // set, even if empty: the user's choice
        {"GRPC_TRACE", std::nullopt, ""},
        {"GRPC_TRACE", QByteArray("api"), "api"},
        {"GRPC_ENABLE_FORK_SUPPORT", std::nullopt, "1"},
        {"GRPC_ENABLE_FORK_SUPPORT", QByteArray("0"), "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " before: " + (c.before ? c.before->toStdString() : "(unset)"));
        EnvState state(c.name, c.before);
        velmor::apply_grpc_env_defaults();
        EXPECT_TRUE(qEnvironmentVariableIsSet(c.name));
        EXPECT_EQ(qgetenv(c.name), c.after);
    }
}

}  // namespace
