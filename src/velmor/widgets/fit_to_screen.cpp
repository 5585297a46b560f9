// The screen fit of windows: an event filter on the window that clamps its size (and, once it is
// shown, its position) to the available area of its screen.
#include "velmor/widgets/fit_to_screen.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace velmor {

namespace {

const char FILTER_NAME[] = "velmor_screen_fit";

// Space the window system draws around the client area (the title bar). Known only once the
// window has been shown; before that the client area alone is clamped and the show clamps again.
QMargins frame_margins(const QWidget* window) {
    if (!window->isVisible()) return {};
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

void clamp(QWidget* window) {
    const QRect area = available_area_for(window);
    if (area.isEmpty()) return;
    const QMargins frame = frame_margins(window);
    const QSize room = area.size().shrunkBy(frame);
    const QSize size = window->size();
    const QSize fitted = size.boundedTo(room);
    if (fitted != size) window->resize(fitted);
    if (!window->isVisible()) return;
    // A window that reaches past an edge is moved back inside, title bar first.
    const QRect outer = window->frameGeometry();
    if (area.contains(outer)) return;
    const int x = std::max(area.left(), std::min(outer.left(), area.right() + 1 - outer.width()));
    const int y = std::max(area.top(), std::min(outer.top(), area.bottom() + 1 - outer.height()));
    window->move(x, y);
}

class ScreenFit : public QObject {
public:
    explicit ScreenFit(QWidget* window) : QObject(window), window_(window) {
        setObjectName(QLatin1String(FILTER_NAME));
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && !busy_ &&
            (event->type() == QEvent::Show || event->type() == QEvent::Resize)) {
            // The clamp's own resize and move come back here; once is enough.
            busy_ = true;
            clamp(window_);
            busy_ = false;
        }
        return false;
    }

private:
    QWidget* window_;
    bool busy_ = false;
};

}  // namespace

QRect available_area_for(const QWidget* window) {
    const QScreen* screen = nullptr;
    if (window->windowHandle())
        screen = window->windowHandle()->screen();
    else if (const QWidget* parent = window->parentWidget())
        screen = parent->window()->screen();
    if (!screen) screen = window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void fit_to_screen(QWidget* window) {
    if (!window->findChild<ScreenFit*>(QLatin1String(FILTER_NAME), Qt::FindDirectChildrenOnly))
        new ScreenFit(window);
    clamp(window);
}

}  // namespace velmor
