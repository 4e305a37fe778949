#include "stylefactory.h"

#include "proxystyle.h"

#include <QStyle>
#include <QStyleFactory>

namespace {

// The names the system knows, in the order they are compared. A name that this platform's Qt
// does not provide falls back to "fusion", the neutral style that is always built in.
const char *const kKnownStyles[] = {"windows", "plastique", "cde", "motif", "cleanlooks", "windowsxp", "windowsvista"};

QStyle *makeQtStyle(const QString &key)
{
    if (QStyle *style = QStyleFactory::create(key))
        return style;
    return QStyleFactory::create(QStringLiteral("fusion"));
}

} // namespace

ProxyStyle *StyleFactory::createStyle(const QString &name)
{
    QString key = QStringLiteral("windows");
    for (const char *known : kKnownStyles) {
        if (name.compare(QLatin1String(known), Qt::CaseInsensitive) == 0) {
            key = QLatin1String(known);
            break;
        }
    }
    return new ProxyStyle(makeQtStyle(key));
}

QString StyleFactory::getDefaultStyle()
{
    // The Windows builds name the style of every current Windows version; here it gives the
    // fallback style, and the name stays what the start centre's settings expect.
    return QStringLiteral("windowsvista");
}
