/*
 * Runs a style sheet over a document through the engine and turns the engine's outcome into a
 * return value, an error text and log entries. The text overload converts to UTF-8 and goes
 * through the byte overload, so failures are reported in one place. The objects hold no data;
 * constructors and destructor only keep the XML libraries in use while an object lives. The
 * attribute cut-out is a byte search apart from all this, with pos as both its cursor and its
 * error code.
 */
#include "xslmodule.h"

#include "logmodule.h"
#include "xslengine_p.h"
#include "zavxml.h"

#include <QRegularExpression>

namespace XslInternal {
namespace {

QByteArray upToNul(const QByteArray &data)
{
    const int nul = data.indexOf('\0');
    return nul < 0 ? data : data.left(nul);
}

// Moves the first "<word> <digits>" of an error text by offset, so that a caller transforming
// a part of a larger text reports positions in the larger text.
void shiftPosition(QString &text, const QString &word, int offset)
{
    if (offset == 0)
        return;
    const QRegularExpression pattern(word + QStringLiteral(" [0-9]*"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return;
    bool ok = false;
    const int number = match.captured().mid(word.size() + 1).toInt(&ok);
    if (!ok)
        return;
    text.replace(match.capturedStart(), match.capturedLength(), word + QLatin1Char(' ') + QString::number(offset + number));
}

} // namespace
} // namespace XslInternal

XSLModule::XSLModule()
{
    XslInternal::acquireLibraries();
}

XSLModule::XSLModule(const XSLModule &)
{
    // A copy is one more live object: the libraries stay up until it has gone too.
    XslInternal::acquireLibraries();
}

XSLModule::~XSLModule()
{
    XslInternal::releaseLibraries();
}

XSLModule &XSLModule::operator=(const XSLModule &)
{
    // Both objects already hold their own use of the libraries; acquiring here would have no
    // matching release.
    return *this;
}

bool XSLModule::transform(const QByteArray &xml, const QByteArray &xsl, QByteArray &result, QString &errorText,
                          int lineOffset, int columnOffset)
{
    using XslInternal::Outcome;
    // The engine writes into a local array, so result keeps its old content when the
    // transformation fails.
    QByteArray output;
    const Outcome outcome =
        XslInternal::transform(XslInternal::upToNul(xml), XslInternal::upToNul(xsl), &output);
    if (!outcome.warnings.isEmpty()) {
        DURAVOLOG(INFO) << "XSLModule: transformation messages: " << outcome.warnings.trimmed();
    }

    switch (outcome.kind) {
    case Outcome::Done:
        result = XslInternal::upToNul(output);
        errorText.clear();
        return true;
    case Outcome::Failed:
        // Here the positions are already part of the message text and have to be moved inside it;
        // a parse exception brings them as numbers, which are simply added.
        errorText = outcome.message;
        XslInternal::shiftPosition(errorText, QStringLiteral("line"), lineOffset);
        XslInternal::shiftPosition(errorText, QStringLiteral("column"), columnOffset);
        ZAVLOG_GUI(ERROR, QStringLiteral("DURAVO")) << "Error while transforming data; error message: " << errorText;
        return false;
    case Outcome::ParseException:
        // The message is filled in last, so a "%1" inside it is not taken for a place marker.
        errorText = QStringLiteral("Transformation failed at line: %1 column: %2, error message: %3")
                        .arg(lineOffset + outcome.line)
                        .arg(columnOffset + outcome.column)
                        .arg(outcome.message);
        ZAVLOG_GUI(ERROR, QStringLiteral("DURAVO")) << errorText;
        return false;
    case Outcome::UnknownException:
        break;
    }
    errorText = QStringLiteral("Transformation failed with unknown exception.");
    ZAVLOG_GUI(ERROR, QStringLiteral("DURAVO")) << errorText;
    return false;
}

bool XSLModule::transform(const QString &xml, const QString &xsl, QString &result, QString &errorText, int lineOffset,
                          int columnOffset)
{
    // Emptied before the inputs are read, so result must not be the same object as xml or xsl.
    result.clear();
    QByteArray output;
    if (!transform(xml.toUtf8(), xsl.toUtf8(), output, errorText, lineOffset, columnOffset))
        return false;
    // The processor writes UTF-8 unless the sheet asks for another encoding.
    result = QString::fromUtf8(output);
    return true;
}

QByteArray XSLModule::getXmlElementPart(const QByteArray &data, const QString &name, int &pos, bool withTags,
                                        bool unescape)
{
    // The same cut as the XML helpers make; both must stay alike for the screen protocol.
    return ZAVXml::getRawXmlElementPart(data, name, pos, withTags, unescape);
}

QByteArray XSLModule::getXmlAttribute(const QByteArray &data, const QString &name, int &pos)
{
    const QByteArray pattern = name.toUtf8() + "=\"";
    // A negative pos, as left by a failed call, searches from the start again.
    const int found = data.indexOf(pattern, qMax(pos, 0));
    if (found < 0) {
        pos = -1;
        return QByteArray();
    }
    const int begin = found + pattern.size();
    const int quote = data.indexOf('"', begin);
    if (quote < 0) {
        pos = -2;
        return QByteArray();
    }
    // For <a id="x7"> and name "id" the value begins at 7 and pos becomes 9. An empty value also
    // returns an empty array, so only a negative pos tells a failure.
    pos = quote;
    return data.mid(begin, quote - begin);
}
