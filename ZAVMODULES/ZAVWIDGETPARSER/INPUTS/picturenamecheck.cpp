/*
 * Decides from the text of a picture name alone whether it may be requested, without touching disk
 * or network. A name is sorted into web address, resource or relative path, and the last two share
 * the final check of their steps. checkAndLog() wraps this decision with a log line.
 */
#include "picturenamecheck.h"

#include "logmodule.h"

#include <QRegularExpression>
#include <QUrl>

bool PictureNameCheck::isAllowed(const QString &name, QString *reason)
{
    auto refuse = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return refuse(QStringLiteral("no name"));

    // A scheme of two or more letters: only web addresses. (A single letter before ":" is a
    // drive, handled as an absolute path below.)
    static const QRegularExpression schemePattern(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+):"));
    const QRegularExpressionMatch scheme = schemePattern.match(trimmed);
    if (scheme.hasMatch()) {
        const QString kind = scheme.captured(1).toLower();
        if (kind != QLatin1String("http") && kind != QLatin1String("https"))
            return refuse(QStringLiteral("scheme \"%1\" is not allowed").arg(kind));
        const QUrl url(trimmed, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty())
            return refuse(QStringLiteral("not a valid web address"));
        return true;
    }

    QString path = trimmed;
    // Backslashes become slashes first, so that "..\a.png" is split into steps like "../a.png".
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.startsWith(QLatin1Char(':'))) {
        // Resources: only the pictures of the "IMAGES" folder.
        if (!path.startsWith(QLatin1String(":/IMAGES/")))
            return refuse(QStringLiteral("only the IMAGES resources may be named"));
        // Drops the 9 characters of ":/IMAGES/", so ":/IMAGES/../x.png" reaches the step check as
        // "../x.png" and is refused.
        path = path.mid(9);
    } else if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('~'))
               || (path.size() >= 2 && path.at(1) == QLatin1Char(':'))) {
        return refuse(QStringLiteral("absolute paths are not allowed"));
    }
    const QStringList steps = path.split(QLatin1Char('/'));
    for (const QString &step : steps) {
        // Compares whole steps: "a/../b.png" is refused, "a..b.png" passes.
        if (step == QLatin1String(".."))
            return refuse(QStringLiteral("\"..\" leaves the picture folder"));
    }
    return true;
}

bool PictureNameCheck::checkAndLog(const QString &name, const QString &widgetName, const QString &logId)
{
    QString reason;
    if (isAllowed(name, &reason))
        return true;
    ZAVLOG(ERROR, logId.isEmpty() ? QStringLiteral("Scenor") : logId)
        << "Picture refused for " << widgetName << ": " << reason << ": " << name;
    return false;
}

bool PictureNameCheck::isEmptyPictureField(const QString &name)
{
    // At least one "W" is needed, so an empty name does not match; a small "w" does not either.
    static const QRegularExpression onlyW(QStringLiteral("^W+$"));
    return onlyW.match(name.trimmed()).hasMatch();
}
