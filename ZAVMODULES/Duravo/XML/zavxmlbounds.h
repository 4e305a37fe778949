#pragma once
// The bounds that XML from outside (host replies, display telegrams, print jobs, downloaded
// descriptions) must keep when Qt's simple reader reads it. That reader calls itself once per
// element level and dies of a stack overflow some ten thousand levels down (entities that carry
// elements nest just as well); and it copies the namespace declarations in scope for every
// element, so a few thousand of them hold a thread for minutes. The screen objects built from a
// document cost time with the square of its depth too. Real screens nest a few dozen levels and
// declare no prefixes, so the bounds lie far above anything a host sends.
//
// The levels and declarations are counted by the reader itself, as it reports them: a handler
// between the reader and its consumer stops the parse before the first level or declaration too
// many, so whatever the text looks like (comments, CDATA sections, entities, encodings, attributes
// with or without space between them), the count is the reader's own. A binding that repeats the
// one in scope for its prefix changes nothing and is not counted again.

#include "duravo_export.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// The SAX interfaces are deprecated in Qt 5.15; the bounds exist to protect their reader.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

#include <QXmlContentHandler>

class QXmlInputSource;
class QXmlReader;

class DURAVO_EXPORT ZAVXmlBounds
{
public:
    // Element levels, the document element being level 1 (an empty element opens one too).
    static constexpr int MaximumDepth = 1024;
    // Namespace declarations (default and prefixed) on the open elements at any one point.
    static constexpr int MaximumNamespaceDeclarations = 16;

    // Empty when the simple reader reads the document within the bounds (or fails on it before
    // leaving them: it reports that failure itself); otherwise why it does not keep them. The
    // document is read for the count only, and no further than the bounds.
    static QString check(const QString &document);
    // The bytes read the way the simple reader reads them (encoding from the declaration).
    static QString check(const QByteArray &document);
    // The same with other bounds (small ones try the count on small documents).
    static QString check(const QString &document, int maximumDepth, int maximumDeclarations);

    // The reader parses the source when its text keeps the bounds (the reader's handlers hear
    // nothing otherwise); while it parses, its content handler hears the document through a
    // Guard. False when the text was refused (refusal tells why) or the reader failed (refusal
    // stays empty; the reader's error handler tells why).
    static bool parse(QXmlReader *reader, const QXmlInputSource *source, QString *refusal = nullptr);

    // Hands every report on to the handler it guards (if any) and stops the reader that reports
    // to it, before the next level or namespace declaration, when the document leaves the bounds.
    // A reader's namespace declarations count whether it reports them as prefix mappings or as
    // attributes.
    class DURAVO_EXPORT Guard : public QXmlContentHandler
    {
    public:
        explicit Guard(QXmlContentHandler *guarded = nullptr, int maximumDepth = MaximumDepth,
                       int maximumDeclarations = MaximumNamespaceDeclarations);

        // Why the document left the bounds; empty while it keeps them.
        QString refusal() const { return mRefusal; }
        // Levels open now and the most that were open at once.
        int depth() const { return mScopes.size(); }
        int deepest() const { return mDeepest; }
        // Declarations in scope now and the most that were in scope at once.
        int declarations() const { return mBindings.size(); }
        int mostDeclarations() const { return mMostBindings; }

        void setDocumentLocator(QXmlLocator *locator) override;
        bool startDocument() override;
        bool endDocument() override;
        bool startPrefixMapping(const QString &prefix, const QString &uri) override;
        bool endPrefixMapping(const QString &prefix) override;
        bool startElement(const QString &namespaceURI, const QString &localName, const QString &qName,
                          const QXmlAttributes &atts) override;
        bool endElement(const QString &namespaceURI, const QString &localName, const QString &qName) override;
        bool characters(const QString &ch) override;
        bool ignorableWhitespace(const QString &ch) override;
        bool processingInstruction(const QString &target, const QString &data) override;
        bool skippedEntity(const QString &name) override;
        QString errorString() const override;

    private:
        struct Binding
        {
            QString prefix;
            QString uri;
        };
        // Counts a declaration of the next start tag; false (and the refusal set) beyond the bound.
        bool declare(const QString &prefix, const QString &uri);
        bool refuse(const QString &reason);

        QXmlContentHandler *mGuarded;
        const int mMaximumDepth;
        const int mMaximumDeclarations;
        QString mRefusal;
        // The bindings in scope, innermost last, the next start tag's own at the end; and for
        // each open element where its own begin.
        QVector<Binding> mBindings;
        QVector<int> mScopes;
        int mNextTagFrom = 0;
        int mDeepest = 0;
        int mMostBindings = 0;
    };
};

QT_WARNING_POP
