// The one way a user action reports its failure: classify the error text, mark the Pro Tools
// link down when Pro Tools is gone, print and log the line, and show the box.
#pragma once

#include <string_view>

#include "velmor/actions/action_failure.h"
#include "velmor/actions/pro_tools_link.h"

class QWidget;

namespace velmor {

// Shows the box modally over `parent` and returns when the user has closed it. The link's
// set_connected(false) runs before the box, so the header already says "Waiting for Pro Tools..."
// while the box is up. An action whose texts have no connection test may pass an empty link.
void report_action_failure(QWidget* parent, const ProToolsLink& link, std::string_view error_text,
                           const FailureTexts& texts);

// A failure the action has already put into words (a missing component, too little room): logs
// the line (printing it too when report.print) and shows the box. It never touches the link.
void report_action_failure(QWidget* parent, const FailureReport& report);

}  // namespace velmor
