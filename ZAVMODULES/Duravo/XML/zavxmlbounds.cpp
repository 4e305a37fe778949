/*
 * Reads a document once with a simple reader of its own, only to count element levels and
 * namespace declarations, and lets the caller's reader parse it only if that count stays within
 * the bounds. Guard does the counting in both passes: it sits in the content handler's place,
 * updates its stack of bindings, and then forwards each report. Declarations gather first, the
 * start tag claims them, and the matching end tag drops them. A refusal travels as a false return,
 * which stops the reader, with the reason kept in the Guard.
 */
#include "zavxmlbounds.h"

// The SAX interfaces are deprecated in Qt 5.15; the bounds exist to protect their reader.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

#include <QXmlAttributes>
#include <QXmlInputSource>
#include <QXmlReader>
#include <QXmlSimpleReader>

namespace {

const QString kNamespacesFeature = QStringLiteral("http://xml.org/sax/features/namespaces");
const QString kNamespacePrefixesFeature = QStringLiteral("http://xml.org/sax/features/namespace-prefixes");

// A copy of the text for a reader of its own (a reader resets the source it reads).
QString boundsRefusal(const QString &document, QXmlReader *like, int maximumDepth = ZAVXmlBounds::MaximumDepth,
                      int maximumDeclarations = ZAVXmlBounds::MaximumNamespaceDeclarations)
{
    QXmlSimpleReader reader;
    if (like) {
        // These two features decide whether declarations arrive as prefix mappings, as attributes
        // or both, so the counting reader takes them from the caller's reader. A feature it does
        // not know keeps the default.
        for (const QString &feature : {kNamespacesFeature, kNamespacePrefixesFeature}) {
            bool known = false;
            const bool on = like->feature(feature, &known);
            if (known)
                reader.setFeature(feature, on);
        }
    }
    ZAVXmlBounds::Guard guard(nullptr, maximumDepth, maximumDeclarations);
    reader.setContentHandler(&guard);
    QXmlInputSource source;
    source.setData(document);
    // The result is dropped on purpose: a malformed document leaves the refusal empty, and the
    // caller's own reader then reports the error.
    reader.parse(&source);
    return guard.refusal();
}

} // namespace

ZAVXmlBounds::Guard::Guard(QXmlContentHandler *guarded, int maximumDepth, int maximumDeclarations)
    : mGuarded(guarded)
    , mMaximumDepth(maximumDepth)
    , mMaximumDeclarations(maximumDeclarations)
{
}

bool ZAVXmlBounds::Guard::refuse(const QString &reason)
{
    mRefusal = reason;
    return false;
}

bool ZAVXmlBounds::Guard::declare(const QString &prefix, const QString &uri)
{
    // Declared twice on one tag (once as a mapping, once as an attribute): one declaration.
    for (int i = mNextTagFrom; i < mBindings.size(); ++i) {
        if (mBindings.at(i).prefix == prefix)
            return true;
    }
    // The binding in scope again: the reader's bindings stay as they are.
    for (int i = mNextTagFrom - 1; i >= 0; --i) {
        if (mBindings.at(i).prefix == prefix) {
            if (mBindings.at(i).uri == uri)
                return true;
            // Only the innermost binding of the prefix decides. With p bound to A, then B, then A
            // again on nested elements, the third differs from B and counts, giving three.
            break;
        }
    }
    // Tested before appending, so with a bound of 16 the sixteenth binding is kept and the
    // seventeenth refused.
    if (mBindings.size() >= mMaximumDeclarations)
        return refuse(QStringLiteral("more than %1 namespace declarations in scope").arg(mMaximumDeclarations));
    mBindings.append({prefix, uri});
    mMostBindings = qMax(mMostBindings, mBindings.size());
    return true;
}

void ZAVXmlBounds::Guard::setDocumentLocator(QXmlLocator *locator)
{
    if (mGuarded)
        mGuarded->setDocumentLocator(locator);
}

bool ZAVXmlBounds::Guard::startDocument()
{
    // Everything is reset here and not at the end, so one Guard can serve several documents and
    // its figures stay readable after a parse.
    mRefusal.clear();
    mBindings.clear();
    mScopes.clear();
    mNextTagFrom = 0;
    mDeepest = 0;
    mMostBindings = 0;
    return !mGuarded || mGuarded->startDocument();
}

bool ZAVXmlBounds::Guard::endDocument()
{
    return !mGuarded || mGuarded->endDocument();
}

bool ZAVXmlBounds::Guard::startPrefixMapping(const QString &prefix, const QString &uri)
{
    if (!declare(prefix, uri))
        return false;
    return !mGuarded || mGuarded->startPrefixMapping(prefix, uri);
}

bool ZAVXmlBounds::Guard::endPrefixMapping(const QString &prefix)
{
    // No binding is dropped here, since declarations seen as attributes have no such report;
    // endElement drops both kinds.
    return !mGuarded || mGuarded->endPrefixMapping(prefix);
}

bool ZAVXmlBounds::Guard::startElement(const QString &namespaceURI, const QString &localName, const QString &qName,
                                       const QXmlAttributes &atts)
{
    // A reader without namespace processing (or with the declarations reported as attributes
    // too) names them among the attributes.
    for (int i = 0; i < atts.count(); ++i) {
        const QString name = atts.qName(i);
        if (!name.startsWith(QLatin1String("xmlns")))
            continue;
        // A bare xmlns declares the default namespace, kept under an empty prefix. Testing the
        // size first also keeps at(5) within the name.
        if (name.size() == 5) {
            if (!declare(QString(), atts.value(i)))
                return false;
        } else if (name.at(5) == QLatin1Char(':')) {
            if (!declare(name.mid(6), atts.value(i)))
                return false;
        }
    }
    if (mScopes.size() >= mMaximumDepth)
        return refuse(QStringLiteral("elements nested deeper than %1 levels").arg(mMaximumDepth));
    // The old start index is saved and the next tag's bindings begin after this one's. If the root
    // declares one prefix and its child another, mScopes goes from [0] to [0, 1] and mNextTagFrom
    // from 1 to 2; closing the child restores 1 and cuts its binding off.
    mScopes.append(mNextTagFrom);
    mNextTagFrom = mBindings.size();
    mDeepest = qMax(mDeepest, mScopes.size());
    return !mGuarded || mGuarded->startElement(namespaceURI, localName, qName, atts);
}

bool ZAVXmlBounds::Guard::endElement(const QString &namespaceURI, const QString &localName, const QString &qName)
{
    // takeLast needs a non-empty vector, so an end tag without an open level changes no count.
    if (!mScopes.isEmpty()) {
        mNextTagFrom = mScopes.takeLast();
        mBindings.resize(mNextTagFrom);
    }
    return !mGuarded || mGuarded->endElement(namespaceURI, localName, qName);
}

bool ZAVXmlBounds::Guard::characters(const QString &ch)
{
    return !mGuarded || mGuarded->characters(ch);
}

bool ZAVXmlBounds::Guard::ignorableWhitespace(const QString &ch)
{
    return !mGuarded || mGuarded->ignorableWhitespace(ch);
}

bool ZAVXmlBounds::Guard::processingInstruction(const QString &target, const QString &data)
{
    return !mGuarded || mGuarded->processingInstruction(target, data);
}

bool ZAVXmlBounds::Guard::skippedEntity(const QString &name)
{
    return !mGuarded || mGuarded->skippedEntity(name);
}

QString ZAVXmlBounds::Guard::errorString() const
{
    // The Guard's own reason comes first; otherwise the false came from the guarded handler, which
    // explains it.
    if (!mRefusal.isEmpty() || !mGuarded)
        return mRefusal;
    return mGuarded->errorString();
}

QString ZAVXmlBounds::check(const QString &document)
{
    return boundsRefusal(document, nullptr);
}

QString ZAVXmlBounds::check(const QString &document, int maximumDepth, int maximumDeclarations)
{
    return boundsRefusal(document, nullptr, maximumDepth, maximumDeclarations);
}

QString ZAVXmlBounds::check(const QByteArray &document)
{
    QXmlInputSource source;
    source.setData(document);
    return check(source.data());
}

bool ZAVXmlBounds::parse(QXmlReader *reader, const QXmlInputSource *source, QString *refusal)
{
    // Counted first, so that the handlers hear nothing of a document beyond the bounds; then
    // counted again while the reader reads for them, whatever else it is set up to do.
    QString reason = boundsRefusal(source->data(), reader);
    bool parsed = false;
    if (reason.isEmpty()) {
        QXmlContentHandler *guarded = reader->contentHandler();
        Guard guard(guarded);
        reader->setContentHandler(&guard);
        parsed = reader->parse(source);
        // The Guard lives only in this block, so the reader must get its former handler back
        // before the block ends, whether the parse succeeded or not.
        reader->setContentHandler(guarded);
        reason = guard.refusal();
    }
    if (refusal)
        *refusal = reason;
    return parsed && reason.isEmpty();
}

QT_WARNING_POP
