// The bounds check against the readers it protects. The first byte scales the bounds down (1 to
// 8 levels, 0 to 4 namespace declarations in scope), the rest is the document. Whatever the
// check keeps must stay within those bounds as Qt's simple reader reports it (with namespace
// processing, as the screens read, and without it, as the DOM reads) and as the plain reader
// reports it; whatever the check refuses must leave them on the simple reader. The readers here
// are counted by a handler of this file, which stops each of them one level or declaration beyond
// the bound, so no reader goes deep. Any difference aborts, so that libFuzzer keeps the input.

#include "fuzzsupport.h"
#include "zavxmlbounds.h"
#include "zavxmlplainreader.h"

#include <QHash>
#include <QStringList>
#include <QVector>

#include <cstdio>
#include <cstdlib>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

#include <QXmlDefaultHandler>
#include <QXmlInputSource>
#include <QXmlSimpleReader>

namespace {

// Levels open at once and namespace bindings in scope at once, as a reader reports them. A
// declaration that binds a prefix to the URI it has in scope already changes no binding and is
// not counted; one reported both as a prefix mapping and as an attribute counts once.
class Measure : public QXmlDefaultHandler
{
public:
    Measure(int depthBound, int bindingBound)
        : mDepthBound(depthBound)
        , mBindingBound(bindingBound)
    {
    }

    int deepest = 0;
    int mostBindings = 0;

    bool startPrefixMapping(const QString &prefix, const QString &uri) override
    {
        bind(prefix, uri);
        return withinReach();
    }
    bool startElement(const QString &, const QString &, const QString &, const QXmlAttributes &atts) override
    {
        for (int i = 0; i < atts.count(); ++i) {
            const QString name = atts.qName(i);
            if (name == QLatin1String("xmlns"))
                bind(QString(), atts.value(i));
            else if (name.startsWith(QLatin1String("xmlns:")))
                bind(name.mid(6), atts.value(i));
        }
        mOpen.append(mTag);
        mTag.clear();
        deepest = qMax(deepest, mOpen.size());
        return withinReach();
    }
    bool endElement(const QString &, const QString &, const QString &) override
    {
        if (mOpen.isEmpty())
            return true;
        for (const QString &prefix : mOpen.takeLast()) {
            mScope[prefix].removeLast();
            --mBindings;
        }
        return true;
    }

private:
    void bind(const QString &prefix, const QString &uri)
    {
        if (mTag.contains(prefix))
            return;
        const QStringList &uris = mScope[prefix];
        if (!uris.isEmpty() && uris.last() == uri)
            return;
        mTag.append(prefix);
        mScope[prefix].append(uri);
        mostBindings = qMax(mostBindings, ++mBindings);
    }
    // The reader stops once the count is one beyond a bound: that is all the comparison needs.
    bool withinReach() const { return deepest <= mDepthBound && mostBindings <= mBindingBound; }

    const int mDepthBound;
    const int mBindingBound;
    // For each prefix its URIs, innermost last; for each open element the prefixes it bound.
    QHash<QString, QStringList> mScope;
    QVector<QStringList> mOpen;
    QStringList mTag;
    int mBindings = 0;
};

[[noreturn]] void differ(const char *what, const QString &refusal, int depth, int bindings, int deepest,
                         int mostBindings)
{
    std::fprintf(stderr,
                 "bounds check and reader differ: %s\n  bounds: %d levels, %d declarations; check says \"%s\"\n"
                 "  reader: %d levels, %d declarations\n",
                 what, depth, bindings, qPrintable(refusal), deepest, mostBindings);
    std::abort();
}

void readWithTheSimpleReader(const QString &text, bool namespaces, Measure *measure)
{
    QXmlSimpleReader reader;
    reader.setFeature(QStringLiteral("http://xml.org/sax/features/namespaces"), namespaces);
    reader.setFeature(QStringLiteral("http://xml.org/sax/features/namespace-prefixes"), !namespaces);
    reader.setContentHandler(measure);
    QXmlInputSource source;
    source.setData(text);
    reader.parse(&source);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::makeApplication<QCoreApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int depth = 1 + (data[0] & 7);
    const int bindings = (data[0] >> 3) % 5;
    // The text the readers get: the bytes decoded as the reader's input source decodes them.
    QXmlInputSource source;
    source.setData(FuzzSupport::bytes(data + 1, size - 1));
    const QString text = source.data();

    const QString refusal = ZAVXmlBounds::check(text, depth, bindings);
    Measure screens(depth, bindings);
    readWithTheSimpleReader(text, true, &screens);
    const bool beyond = screens.deepest > depth || screens.mostBindings > bindings;
    if (!refusal.isEmpty()) {
        if (!beyond)
            differ("refused, though the simple reader keeps the bounds", refusal, depth, bindings, screens.deepest,
                   screens.mostBindings);
        return 0;
    }
    if (beyond)
        differ("kept, though the simple reader leaves the bounds", refusal, depth, bindings, screens.deepest,
               screens.mostBindings);
    Measure dom(depth, bindings);
    readWithTheSimpleReader(text, false, &dom);
    if (dom.deepest > depth || dom.mostBindings > bindings)
        differ("kept, though the simple reader without namespace processing leaves the bounds", refusal, depth,
               bindings, dom.deepest, dom.mostBindings);
    // The plain reader leaves the declarations out of its reports: its levels are compared.
    Measure plain(depth, bindings);
    ZAVXmlPlainReader::read(text, &plain);
    if (plain.deepest > depth)
        differ("kept, though the plain reader leaves the bounds", refusal, depth, bindings, plain.deepest,
               plain.mostBindings);
    return 0;
}

QT_WARNING_POP
