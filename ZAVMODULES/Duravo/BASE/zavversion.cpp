/*
 * Builds the version text afresh at each call; the word size follows the compiled pointer size, so
 * 8 bytes give "64-bit".
 */
#include "zavversion.h"

#include <QtGlobal>

QString ZAVVersion::text(const QString &number)
{
    return QStringLiteral("%1 F %2 (Rev. %3)").arg(number, wordSizeText(), revision());
}

QString ZAVVersion::wordSizeText()
{
    return QStringLiteral("%1-bit").arg(QT_POINTER_SIZE * 8);
}

QString ZAVVersion::revision()
{
    return QStringLiteral("15603");
}
