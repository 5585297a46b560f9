// The one way a user action reports its failure: classify the error text, mark the Pro Tools
// link down when Pro Tools is gone, print and log the line, and show the critical box.
#pragma once

#include <string_view>

#include "velmor/actions/action_failure.h"
#include "velmor/actions/pro_tools_link.h"

class QWidget;

namespace velmor {

// Shows the box modally over `parent` and returns when the user has closed it. The link's
// set_connected(false) runs before the box, so the header already says "Waiting for Pro Tools..."
// while the box is up.
void report_action_failure(QWidget* parent, const ProToolsLink& link, std::string_view error_text,
                           const FailureTexts& texts);

}  // namespace velmor
