// The proposed file names.
#include "common/dated_file_name.h"

#include <QList>

namespace velmor {

namespace {

constexpr qsizetype MAX_FILE_NAME_BYTES = 255;

}  // namespace

QString proposed_dated_file_name(const QString& session_name, const QString& title, const QDate& date,
                                 const QString& suffix) {
    QString session;
    for (const QChar c : session_name) {
        if (c == u'/' || c == u':')
            session += u'-';
        else if (c == u'"')  // Qt's own file dialog reads quoted text as a list of names
            session += u'\'';
        else if (c.category() != QChar::Other_Control)
            session += c;
    }
    session = session.trimmed();
    while (session.startsWith(u'.')) session = session.mid(1).trimmed();
    const QString tail = title + u' ' + date.toString(QStringLiteral("yyyy-MM-dd")) + suffix;
    if (session.isEmpty()) return tail;
    // Cut the session name, whole characters (code points) at a time, until the name fits.
    const qsizetype room = MAX_FILE_NAME_BYTES - tail.toUtf8().size() - 1;
    QList<uint> code_points = session.toUcs4();
    while (!code_points.isEmpty() &&
           QString::fromUcs4(reinterpret_cast<const char32_t*>(code_points.constData()), code_points.size())
                   .toUtf8()
                   .size() > room)
        code_points.removeLast();
    session =
        QString::fromUcs4(reinterpret_cast<const char32_t*>(code_points.constData()), code_points.size())
            .trimmed();
    return session.isEmpty() ? tail : session + u' ' + tail;
}

}  // namespace velmor
