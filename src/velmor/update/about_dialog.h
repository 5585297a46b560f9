// The "About Velmor" window: product logo, name, version and tagline, the credits owed to the
// outside components, the list of open-source libraries this build uses and the rights notice.
#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace velmor {

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    // Gives the date whose year the rights notice shows; QDate::currentDate when empty.
    using Clock = std::function<QDate()>;

    explicit AboutDialog(QWidget* parent = nullptr, Clock today = {});

    // "© <year> Zanthral. All rights reserved."
    static QString rights_notice(int year);

private:
    QWidget* build_header();
    QWidget* build_body(int year);
    static QWidget* credit_section(const QString& title, const QString& html,
                                   const QString& title_colour = QStringLiteral("#569cd6"));
};

}  // namespace velmor
