// The text the agreement dialog shows: the licence agreement and the privacy policy shipped in
// the resource folder, joined by a separator line.
#pragma once

#include <QString>

namespace velmor {

// eula.txt, two line breaks, 60 "─" (U+2500), two line breaks, privacy.txt. A text file that is
// missing or unreadable is replaced by a short notice naming it, so the dialog still works.
QString agreement_text();

}  // namespace velmor
