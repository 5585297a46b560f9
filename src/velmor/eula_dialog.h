// EulaDialog: the licence agreement and privacy policy. On first run the user can accept only
// after the text has been scrolled to its end (or fits without scrolling); in read-only mode,
// opened later from the menu, it only shows the texts.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTextBrowser;

namespace velmor {

class EulaDialog : public QDialog {
public:
    // A modal dialog without parent window. exec() returns Accepted for "I Agree" (or "Close"
    // in read-only mode) and Rejected for "Decline", Escape or closing the window.
    explicit EulaDialog(bool read_only = false);

    bool read_only() const { return _read_only; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Enables "I Agree" once the text has been read to its end: the scroll bar's maximum is 0 or
    // its value is within 4 of the maximum. Only a shown dialog counts, because before it is
    // laid out the scroll bar reports a maximum of 0 whatever the text's length.
    void _check_scrolled_to_end();

    bool _read_only;
    QTextBrowser* _text = nullptr;
    QPushButton* _agree_btn = nullptr;
};

}  // namespace velmor
