// The dark look every window inherits: Qt's Fusion style, the application palette and the
// application-wide style sheet. Widgets and dialogs set finer style sheets of their own on top.
#pragma once

#include <QPalette>
#include <QString>

class QApplication;

namespace velmor {

// `base` with the nineteen roles of the Velmor palette set (for every colour group).
QPalette velmor_palette(QPalette base);

// The application-wide style sheet (sizes in pixels).
QString velmor_style_sheet();

// Fusion style, then the palette (taken from the application and given back), then the sheet.
void apply_velmor_look(QApplication& app);

}  // namespace velmor
