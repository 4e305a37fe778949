#include "comtelegramdump.h"

#include <QRegularExpression>

namespace ComInternal {

namespace {
const char kMask[] = "********";
}

bool isLoginHeader(const QString &header, bool *withToken)
{
    if (withToken)
        *withToken = false;
    if (header.size() < 20 || header.left(10).trimmed() != QLatin1String("KRTUI"))
        return false;
    const QString field2 = header.mid(10, 10).trimmed();
    if (field2 == QLatin1String("VK"))
        return true;
    if (field2 == QLatin1String("VKTOKEN")) {
        if (withToken)
            *withToken = true;
        return true;
    }
    return false;
}

void maskLoginTelegram(QByteArray &telegram, int payloadOffset, bool withToken)
{
    auto mask = [&](int from, int width) {
        const int start = payloadOffset + from;
        for (int i = start; i < start + width && i < telegram.size(); ++i)
            telegram[i] = '*';
    };
    mask(38, 20);
    if (withToken)
        mask(173, 32);
}

QString maskXmlSecrets(const QString &text)
{
    static const QString name = QStringLiteral("(?:[A-Za-z_][\\w.:-]*)?(?:PASS|PWD|TOKEN|TICKET)[\\w.:-]*");
    static const QRegularExpression element(QStringLiteral("(<(%1)(?:\\s[^>]*)?>)[^<]*(</\\2\\s*>)").arg(name),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression attribute(QStringLiteral("(\\b%1\\s*=\\s*)(\"[^\"]*\"|'[^']*')").arg(name),
                                              QRegularExpression::CaseInsensitiveOption);
    if (!text.contains(QLatin1String("pass"), Qt::CaseInsensitive) && !text.contains(QLatin1String("pwd"), Qt::CaseInsensitive)
        && !text.contains(QLatin1String("token"), Qt::CaseInsensitive)
        && !text.contains(QLatin1String("ticket"), Qt::CaseInsensitive))
        return text;
    QString out = text;
    out.replace(element, QStringLiteral("\\1%1\\3").arg(QLatin1String(kMask)));
    out.replace(attribute, QStringLiteral("\\1\"%1\"").arg(QLatin1String(kMask)));
    return out;
}

} // namespace ComInternal
