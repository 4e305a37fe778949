/*
 * Puts together the version line and the library notices as text for display. The notices come in
 * a fixed order, each formatted by the same helper. Qt, OpenSSL and zlib are asked for their
 * version at run time, while the others report the version macros the program was compiled with.
 */
#include "thirdpartynotices.h"

#include <QSslSocket>
#include <QSysInfo>
#include <QtGlobal>
#include <qtwebkitversion.h>

#include <xalanc/Include/XalanVersion.hpp>
#include <xercesc/util/XercesVersion.hpp>
#include <zlib.h>

namespace WndModInternal {

namespace {

// An empty version leaves the bare name without a trailing space. Only the name is escaped, so
// licence and address must already be valid in HTML.
QString notice(const QString &library, const QString &version, const QString &licence, const QString &address)
{
    const QString name = version.isEmpty() ? library : library + QLatin1Char(' ') + version;
    // All three values go into one arg call, so a percent sign and digit inside a value is not
    // replaced again.
    return QStringLiteral("<hr><br>This product uses %1, licensed under %2.<br><a href=\"%3\">%3</a><br>")
        .arg(name.toHtmlEscaped(), licence, address);
}

} // namespace

QString hostVersionText()
{
    // The macro must be a string literal to join the text beside it. The architecture is the one
    // Qt was built for, which can differ from the machine's.
    return QStringLiteral(ZAVWNDMOD_HOST_VERSION " (%1)").arg(QSysInfo::buildCpuArchitecture());
}

QString thirdPartyNotices()
{
    QString text;
    text += notice(QStringLiteral("Qt"), QString::fromLatin1(qVersion()),
                   QStringLiteral("the GNU Lesser General Public License version 3"), QStringLiteral("https://www.qt.io/"));
    text += notice(QStringLiteral("QtWebKit"), QStringLiteral(QTWEBKIT_VERSION_STR),
                   QStringLiteral("the GNU Lesser General Public License version 2.1"),
                   QStringLiteral("https://github.com/qtwebkit/qtwebkit"));
    // Qt loads OpenSSL on first use; the text names the library that is really there.
    QString openSsl = QSslSocket::sslLibraryVersionString();
    // The prefix is eight characters long; left in, the name would appear twice, as notice adds it
    // too.
    if (openSsl.startsWith(QLatin1String("OpenSSL "), Qt::CaseInsensitive))
        openSsl = openSsl.mid(8);
    text += notice(QStringLiteral("OpenSSL"), openSsl.isEmpty() ? QStringLiteral("(not available)") : openSsl,
                   QStringLiteral("the Apache License 2.0"), QStringLiteral("https://www.openssl.org/"));
    text += notice(QStringLiteral("Xerces-C++"), QStringLiteral(XERCES_FULLVERSIONDOT),
                   QStringLiteral("the Apache License 2.0"), QStringLiteral("https://xerces.apache.org/xerces-c/"));
    text += notice(QStringLiteral("Xalan-C++"), QStringLiteral(XALAN_FULLVERSIONDOT),
                   QStringLiteral("the Apache License 2.0"), QStringLiteral("https://apache.github.io/xalan-c/"));
    text += notice(QStringLiteral("MIT Kerberos"), QStringLiteral(ZAVWNDMOD_KRB5_VERSION),
                   QStringLiteral("the MIT Kerberos licence"), QStringLiteral("https://web.mit.edu/kerberos/"));
    text += notice(QStringLiteral("zlib"), QString::fromLatin1(zlibVersion()), QStringLiteral("the zlib licence"),
                   QStringLiteral("https://zlib.net/"));
    return text;
}

} // namespace WndModInternal
