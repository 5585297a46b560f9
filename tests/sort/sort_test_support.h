// What the sort dialog tests share: naming inputs that do not depend on the day the test runs.
#pragma once

#include <QDate>

#include "velmor/naming/naming_inputs.h"

namespace velmor::test {

// Project "MyFilm", today 1 January 2025.
inline NamingInputs fixed_inputs() {
    NamingInputs inputs;
    inputs.project_name = "MyFilm";
    inputs.today = [] { return QDate(2025, 1, 1); };
    return inputs;
}

}  // namespace velmor::test
