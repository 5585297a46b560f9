// The agreement dialog: its two modes, the joined texts, and when "I Agree" becomes available.
#include "velmor/eula_dialog.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>
#include <memory>

#include "accessible_text.h"
#include "temp_env.h"

using velmor::EulaDialog;

namespace {

// A resource folder holding the given agreement texts (an empty text means: no file).
class TextResources {
public:
    // Build this before the dialog: the dialog has its text as soon as it is constructed, so a
    // later change of the variable would come too late.
    TextResources(const QByteArray& eula, const QByteArray& privacy)
        : env_("VELMOR_RESOURCES", dir_.path().toUtf8()) {
        write("eula.txt", eula);
        write("privacy.txt", privacy);
    }

private:
    void write(const char* name, const QByteArray& text) {
        if (text.isEmpty()) return;
        QFile f(dir_.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
    // The folder must be declared before the guard. Members are built in this order, and the
    // guard's value is the folder's path; on destruction the guard goes first, while the folder it
    // names still exists.
    QTemporaryDir dir_;
    velmor::test::ScopedEnv env_;
};

// Numbers start at 0 and each line ends in a newline: a count of 2 gives "Licence paragraph 0" and
// "Licence paragraph 1".
QByteArray many_lines(const char* what, int count) {
    QByteArray out;
    for (int i = 0; i < count; ++i) out += QByteArray(what) + " paragraph " + QByteArray::number(i) + "\n";
    return out;
}

// The order comes from the x positions, not from the order in which the buttons were created.
// Positions are settled by the layout, so the caller shows the dialog first.
QStringList button_texts_left_to_right(EulaDialog& dialog) {
    QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
    std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
    QStringList texts;
    for (QPushButton* b : buttons) texts << b->text();
    return texts;
}

// The lookup goes by object name and gives null if no such button exists; callers use the result
// without a check, so the name is part of what these tests rely on.
QPushButton* agree(EulaDialog& d) { return d.findChild<QPushButton*>("agree_btn"); }
QScrollBar* bar(EulaDialog& d) { return d.findChild<QTextBrowser*>("agreement_text")->verticalScrollBar(); }

}  // namespace

// Qt Test runs each private slot as a test and takes the rows for a slot from the one with the
// same name plus "_data". Every test builds its own dialog, and where the text matters it sets up
// a resource folder first.
class EulaDialogTest : public QObject {
    Q_OBJECT

private slots:
    void modes_data() {
        QTest::addColumn<bool>("read_only");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("subheading");
        QTest::addColumn<bool>("close_button");
        // Only the read-only mode offers a window close button; on the first run the user has to
        // pick one of the two answers or press Escape.
        QTest::newRow("first run") << false << QStringList{"Decline", "I Agree"}
                                   << "Please read and accept the terms below to continue." << false;
        QTest::newRow("read-only") << true << QStringList{"Close"} << "You previously accepted these terms."
                                   << true;
    }

    void modes() {
        QFETCH(bool, read_only);
        QFETCH(QStringList, buttons);
        QFETCH(QString, subheading);
        QFETCH(bool, close_button);
        EulaDialog dialog(read_only);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        QCOMPARE(dialog.windowTitle(), QString("Velmor — License Agreement & Privacy Policy"));
        // Size, minimum and maximum are all equal, which is what makes the window impossible to
        // resize.
        QCOMPARE(dialog.size(), QSize(560, 520));
        QCOMPARE(dialog.minimumSize(), QSize(560, 520));
        QCOMPARE(dialog.maximumSize(), QSize(560, 520));
        QVERIFY(dialog.isModal());
        QCOMPARE(dialog.parentWidget(), nullptr);
        QCOMPARE(dialog.findChild<QLabel*>("heading")->text(), QString("License Agreement & Privacy Policy"));
        QCOMPARE(dialog.findChild<QLabel*>("subheading")->text(), subheading);
        QCOMPARE(button_texts_left_to_right(dialog), buttons);
        QCOMPARE(bool(dialog.windowFlags() & Qt::WindowCloseButtonHint), close_button);
        QVERIFY(dialog.findChild<QTextBrowser*>("agreement_text")->isReadOnly());
    }

    // A screen reader reads the heading and the line under it as they show, in both modes.
    void labelsReadOutAsShown() {
        for (bool read_only : {false, true}) {
            EulaDialog dialog(read_only);
            // The count pins down that both labels are examined; without it the empty list on the
            // next check could also mean that no label was found.
            QCOMPARE(velmor::test::text_label_count(&dialog), 2);
            QCOMPARE(velmor::test::labels_named_otherwise(&dialog), QStringList());
            QCOMPARE(velmor::test::accessible_name(dialog.findChild<QLabel*>("heading")),
                     QString("License Agreement & Privacy Policy"));
        }
    }

    // Closing in read-only mode must not look like a refusal, so the result is Accepted.
    void readOnlyCloseAccepts() {
        EulaDialog dialog(true);
        dialog.show();
        dialog.findChild<QPushButton*>("close_btn")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void textsAreJoinedWithASeparator() {
        TextResources texts("Licence body.\nSecond line.", "Privacy body.");
        EulaDialog dialog;
        // The rule is 60 box-drawing characters (U+2500) with a blank line on each side. The text
        // is read without showing the dialog, so it must be filled in during construction.
        QCOMPARE(
            dialog.findChild<QTextBrowser*>("agreement_text")->toPlainText(),
            QString("Licence body.\nSecond line.\n\n") + QString(60, QChar(0x2500)) + "\n\nPrivacy body.");
    }

    void missingTextsStillGiveAWorkingDialog() {
        TextResources none("", "");
        EulaDialog dialog;
        const QString text = dialog.findChild<QTextBrowser*>("agreement_text")->toPlainText();
        // Each missing file has to be named in the text, so that the user can tell which agreement
        // is absent.
        QVERIFY2(text.contains("eula.txt") && text.contains("privacy.txt"), qPrintable(text));
        QVERIFY(text.contains(QString(60, QChar(0x2500))));
        dialog.show();
        QTRY_VERIFY(agree(dialog)->isEnabled());  // the short notices fit without scrolling
    }

    void shortTextEnabledOnlyOnceLaidOut() {
        TextResources texts("Short licence.", "Short policy.");
        EulaDialog dialog;
        // Not shown yet: the scroll bar says 0 whatever the text, so that proves nothing.
        QVERIFY(!agree(dialog)->isEnabled());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The button is enabled by events that follow the first layout, so the check is repeated
        // for a while instead of being made once.
        QTRY_VERIFY(agree(dialog)->isEnabled());
    }

    void longTextNeedsScrollingToTheEnd() {
        TextResources texts(many_lines("Licence", 300), many_lines("Policy", 200));
        EulaDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Lets pending layout events run, so that a button enabled too early would be caught by
        // the check below.
        QTest::qWait(50);
        QScrollBar* scroll = bar(dialog);
        // Makes sure there is a real distance to scroll; with a tiny range the halfway and
        // near-end positions would prove nothing.
        QVERIFY(scroll->maximum() > 100);
        QVERIFY(!agree(dialog)->isEnabled());

        scroll->setValue(scroll->maximum() / 2);
        QVERIFY(!agree(dialog)->isEnabled());
        // The end is reached with a tolerance of 4: at 5 short of the maximum the button is still
        // off, and at 4 short it turns on.
        scroll->setValue(scroll->maximum() - 5);
        QVERIFY(!agree(dialog)->isEnabled());
        scroll->setValue(scroll->maximum() - 4);
        QVERIFY(agree(dialog)->isEnabled());
        scroll->setValue(0);  // once enabled it stays enabled
        QVERIFY(agree(dialog)->isEnabled());

        agree(dialog)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // The end can also come to the reader, for instance when the range shrinks. A dialog that
    // listened only to value changes would leave the button off here.
    void rangeChangeAloneCanReachTheEnd() {
        TextResources texts(many_lines("Licence", 300), many_lines("Policy", 200));
        EulaDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QScrollBar* scroll = bar(dialog);
        scroll->setValue(100);
        QVERIFY(!agree(dialog)->isEnabled());
        // Created after the value was set to 100, so its count covers only the range change.
        QSignalSpy values(scroll, &QScrollBar::valueChanged);
        // The value 100 still lies within the new range, so it is not clamped and no value change
        // is sent. The remaining distance is 102 - 100 = 2, within the tolerance of 4.
        scroll->setMaximum(102);  // the value stays; only the range moves
        QCOMPARE(values.count(), 0);
        QVERIFY(agree(dialog)->isEnabled());
    }

    void everyOtherWayOutDeclines_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Decline button") << "decline";
        QTest::newRow("Escape key") << "escape";
    }

    // Both ways must give Rejected and also hide the dialog.
    void everyOtherWayOutDeclines() {
        QFETCH(QString, how);
        TextResources texts("Short licence.", "Short policy.");
        EulaDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTRY_VERIFY(agree(dialog)->isEnabled());  // even when agreeing is possible
        if (how == "decline")
            dialog.findChild<QPushButton*>("decline_btn")->click();
        else
            QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
    }

    void returnKeyDoesNotDeclineOrAgreeEarly() {
        TextResources texts(many_lines("Licence", 300), "Policy.");
        EulaDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // If Decline were the default button, Return would press it and close the dialog. The text
        // is long and unscrolled, so agreeing must not be possible yet either.
        QTest::keyClick(&dialog, Qt::Key_Return);
        QVERIFY(dialog.isVisible());
    }
};

// Supplies main() with an application object; the .moc include below is needed because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(EulaDialogTest)
#include "eula_dialog_test.moc"
