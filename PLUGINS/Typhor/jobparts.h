#pragma once
// The parts of a print-job document as one reading of the document meets them: the settings
// keys inside the first SETTINGS element and the data sections (XSL, XML, IMAGES). A tag inside
// a comment, a CDATA section or an attribute value is no element and brings no part, and a
// section's own closing tag inside its CDATA ends nothing.
//
// What lies between a part's tags is handed on as the bytes the host wrote (the sections verbatim,
// the settings values with the five predefined entities decoded, as they always were): the
// reading decides where a part begins and ends, the bytes are not written anew. Where those bytes
// cannot be told from the reading (a document that is not UTF-8 or ASCII, references to control
// characters before the part's end), a section is written out from the reading instead
// (ZAVTelegramParts) and a settings value is its text as read, in UTF-8.
//
// A document that does not read as XML (the print server's looser documents, a job cut short) is
// not read into parts: read() says so, and the caller cuts it by its tags as such documents were
// always cut.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

class JobParts
{
public:
    // One data section: its bytes, and where it was found as the job log reports it: the index
    // of its end tag, -1 without an element of that name, -2 when it was never closed.
    struct Section
    {
        QByteArray bytes;
        int position = -1;
    };

    enum Scope {
        // Read up to the end of the first SETTINGS element: the settings and whether the document
        // is a print job.
        SettingsOnly,
        // Read the whole document: the data sections as well.
        WholeDocument,
        // Read the whole document for the data sections and whether the job and its settings are
        // closed: the settings' values are not taken (setting() and attachments() are empty).
        Sections
    };

    // Reads the document once.
    bool read(const QByteArray &payload, Scope scope);
    // Why the document did not read, with line and column.
    QString errorString() const { return mError; }

    // An element PRTJOB was met (before the end of the settings, with SettingsOnly).
    bool hasJob() const { return mJobMet; }
    // The element PRTJOB was read to its end tag.
    bool jobClosed() const { return mJobClosed; }
    // The first SETTINGS element was read to its end tag.
    bool settingsClosed() const { return mSettingsClosed; }

    // The value of the first element of that name without attributes inside the settings;
    // empty when there is none.
    QByteArray setting(const char *key) const;
    // The non-empty values of all ATTACHMENT elements without attributes inside the settings.
    QList<QByteArray> attachments() const { return mAttachments; }

    // The first element of that name that stands outside the settings and outside the other
    // sections. The bytes of IMAGES lie in the payload read (valid while it is), the others are
    // copies.
    Section section(const char *name) const;

    // The elements of that name at the top of a fragment (a section's content, which may hold
    // several), in order: the value of one of their attributes and the bytes between their tags.
    // False when the fragment does not read as XML.
    struct Element
    {
        QString attribute;
        QByteArray bytes;
        // The characters of the element as read (CDATA sections' content included, comments
        // and markup left out).
        QString text;
        // The bytes hold a CDATA section or a comment: text is the element's value, not the bytes
        // with their entities decoded.
        bool markedSections() const { return bytes.contains("<![CDATA[") || bytes.contains("<!--"); }
    };
    static bool topElements(const QByteArray &fragment, const QString &name, const QString &attribute,
                            QVector<Element> *elements);
    // The same for the elements of that name at any depth (one inside another is part of it).
    static bool allElements(const QByteArray &fragment, const QString &name, QVector<Element> *elements);
    // The settings of a fragment (the first SETTINGS element in it), read as a document's are.
    // False when the fragment does not read as XML.
    bool readFragment(const QByteArray &fragment);

    // Where a part's bytes lie in the document (exposed for the tests of the mapping).
    struct Place
    {
        qint64 line = 0;
        qint64 column = 0;
        int offset = -1;
    };

private:
    friend class JobPartsHandler;
    friend class TopElementsHandler;

    struct Part
    {
        Place start;
        Place end;
        bool closed = false;
        QString text; // what the reading gave, for a value whose bytes cannot be told
    };

    static bool elementsOf(const QByteArray &fragment, const QString &name, const QString &attribute, bool anyDepth,
                           QVector<Element> *elements);
    void place(const QByteArray &payload);
    QByteArray bytesOf(const QByteArray &payload, const QString &name, const Part &part, bool *ok,
                       bool view = false) const;

    QString mError;
    bool mJobMet = false;
    bool mJobClosed = false;
    bool mSettingsClosed = false;
    QVector<Part> mParts;
    QHash<QString, int> mKeys;
    QVector<int> mAttachmentParts;
    QHash<QString, int> mSectionParts;
    QHash<QString, QByteArray> mValues;
    QList<QByteArray> mAttachments;
    QHash<QString, Section> mSections;
};
