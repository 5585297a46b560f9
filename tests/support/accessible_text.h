// What assistive technology is told about a window, read through Qt's accessibility interfaces
// as VoiceOver or a scripted test on the accessibility bus reads it: the name of every label that
// shows a text, and the toggle action of checkable controls.
#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>

namespace velmor::test {

// The text a label shows, as a reader sees it: rich text without its markup.
inline QString shown_text(const QLabel* label) {
    const QString text = label->text();
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich) return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

inline QString accessible_name(QObject* object) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no accessible interface>");
}

// One line per label under `root` (hidden ones too: they are shown later) that shows a text but
// is named otherwise: "<object name> shows "<text>" but is named "<name>"". Empty when every
// label is named by what it shows. Picture labels (no text) may carry a name of their own.
inline QStringList labels_named_otherwise(QWidget* root) {
    QList<QLabel*> labels = root->findChildren<QLabel*>();
    if (auto* self = qobject_cast<QLabel*>(root)) labels.prepend(self);
    QStringList wrong;
    for (QLabel* label : labels) {
        const QString shown = shown_text(label);
        if (shown.isEmpty()) continue;
        const QString name = accessible_name(label);
        if (name != shown)
            wrong << QStringLiteral("%1 shows \"%2\" but is named \"%3\"")
                         .arg(label->objectName(), shown.left(80), name.left(80));
    }
    return wrong;
}

// The number of labels under `root` that show a text (so a test can see its walk found some).
inline int text_label_count(QWidget* root) {
    int n = 0;
    for (QLabel* label : root->findChildren<QLabel*>())
        if (!shown_text(label).isEmpty()) ++n;
    return n;
}

// Toggles a checkable control through its accessible toggle action, as assistive technology
// does: no click, no mouse. False when the control offers no such action.
inline bool toggle_by_accessibility(QAbstractButton* button) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
    QAccessibleActionInterface* actions = iface ? iface->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(QAccessibleActionInterface::toggleAction()))
        return false;
    actions->doAction(QAccessibleActionInterface::toggleAction());
    return true;
}

// What a user can see of every widget under `root`, keyed by its place in the widget tree:
// shown or hidden, enabled, look, text and check state. Two snapshots are equal when the window
// looks and behaves the same.
inline QMap<QString, QString> window_state(QWidget* root) {
    QMap<QString, QString> state;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        QString key;
        for (QWidget* at = w; at && at != root; at = at->parentWidget())
            key.prepend(QStringLiteral("/%1#%2[%3]")
                            .arg(QLatin1String(at->metaObject()->className()), at->objectName())
                            .arg(at->parentWidget() ? at->parentWidget()->children().indexOf(at) : 0));
        QString value = QStringLiteral("hidden=%1 enabled=%2 style=%3")
                            .arg(w->isHidden())
                            .arg(w->isEnabled())
                            .arg(w->styleSheet());
        if (auto* label = qobject_cast<QLabel*>(w)) value += QStringLiteral(" text=") + label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            value += QStringLiteral(" text=%1 checked=%2").arg(button->text()).arg(button->isChecked());
        if (auto* edit = qobject_cast<QLineEdit*>(w)) value += QStringLiteral(" text=") + edit->text();
        if (auto* combo = qobject_cast<QComboBox*>(w))
            value += QStringLiteral(" text=") + combo->currentText();
        state.insert(key, value);
    }
    return state;
}

// The first entry in which two snapshots differ, or empty when they are equal.
inline QString first_difference(const QMap<QString, QString>& a, const QMap<QString, QString>& b) {
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        if (!b.contains(it.key())) return it.key() + QStringLiteral(" is gone");
        if (b.value(it.key()) != it.value())
            return QStringLiteral("%1: \"%2\" against \"%3\"").arg(it.key(), it.value(), b.value(it.key()));
    }
    for (auto it = b.cbegin(); it != b.cend(); ++it)
        if (!a.contains(it.key())) return it.key() + QStringLiteral(" is new");
    return {};
}

// For each enabled checkable button under `root` (or in `buttons` when given): toggles it twice
// through its accessible action, then clicks it twice, and returns one line per button whose
// toggle action left the window otherwise than its click did. A handler that follows only
// `clicked` shows up here: a toggle then checks the box and nothing else happens.
inline QStringList toggles_unlike_clicks(QWidget* root, QList<QAbstractButton*> buttons = {}) {
    if (buttons.isEmpty())
        for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
            if (b->isCheckable() && b->isEnabled() && !b->isHidden()) buttons << b;
    QStringList wrong;
    for (QAbstractButton* button : buttons) {
        const QString who = button->objectName().isEmpty() ? button->text() : button->objectName();
        if (!toggle_by_accessibility(button)) {
            wrong << who + QStringLiteral(": no accessible toggle action");
            continue;
        }
        const QMap<QString, QString> toggled_once = window_state(root);
        toggle_by_accessibility(button);
        const QMap<QString, QString> toggled_twice = window_state(root);
        button->click();
        const QString after_click = first_difference(toggled_once, window_state(root));
        if (!after_click.isEmpty()) wrong << who + QStringLiteral(" (first change): ") + after_click;
        button->click();
        const QString after_second = first_difference(toggled_twice, window_state(root));
        if (!after_second.isEmpty()) wrong << who + QStringLiteral(" (change back): ") + after_second;
    }
    return wrong;
}

}  // namespace velmor::test
