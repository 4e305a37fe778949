/*
 * Gathers text ids from C++ sources and Designer forms and maps each id to the files that use it.
 * scanTree walks the tree, decodes each file as UTF-8 and picks idsInForm or idsInCpp by its
 * ending. Both cut out the string contents and pass them to collect, which adds matches of the
 * shared pattern to one set per file.
 */
#include "textidscan.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace TextIds {

namespace {

void collect(const QString &text, QSet<QString> *ids)
{
    QRegularExpressionMatchIterator it = idPattern().globalMatch(text);
    while (it.hasNext())
        ids->insert(it.next().captured(0));
}

// Skips a quoted literal that starts at i (the quote); returns the index after its closing quote.
int skipQuoted(const QString &source, int i, QChar quote, QString *content)
{
    int j = i + 1;
    while (j < source.size() && source.at(j) != quote) {
        // Steps over the escaped character, so an escaped quote does not end the literal and a
        // backslash before a line break carries it on.
        if (source.at(j) == QLatin1Char('\\') && j + 1 < source.size())
            ++j;
        else if (source.at(j) == QLatin1Char('\n'))
            break; // an unterminated literal ends with its line
        ++j;
    }
    if (content)
        *content = source.mid(i + 1, j - i - 1);
    // May lie one past the end when the text stops inside the literal, so callers compare with the
    // size before reading.
    return j + 1;
}

bool identifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

const QStringList &skippedFolders()
{
    static const QStringList names{QStringLiteral("tests"), QStringLiteral("bench"), QStringLiteral("docs"),
                                   QStringLiteral("scripts"), QStringLiteral("cmake"), QStringLiteral("LANG"),
                                   QStringLiteral(".git")};
    return names;
}

// Only the top folder counts: src/tests/a.cpp gives "src" and is scanned.
bool skippedFolder(const QString &relative)
{
    const QString first = relative.section(QLatin1Char('/'), 0, 0);
    return skippedFolders().contains(first) || first.startsWith(QLatin1String("build"));
}

} // namespace

QSet<QString> idsInCpp(const QString &source)
{
    QSet<QString> ids;
    int i = 0;
    const int n = source.size();
    while (i < n) {
        const QChar c = source.at(i);
        // Comments are tested before quotes, so an apostrophe or quote inside one opens no
        // literal.
        if (c == QLatin1Char('/') && i + 1 < n && source.at(i + 1) == QLatin1Char('/')) {
            const int end = source.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? n : end;
        } else if (c == QLatin1Char('/') && i + 1 < n && source.at(i + 1) == QLatin1Char('*')) {
            const int end = source.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('R') && i + 1 < n && source.at(i + 1) == QLatin1Char('"')
                   && (i == 0 || !identifierChar(source.at(i - 1)))) {
            // Raw strings have no escapes and end only at their own delimiter: for R"x(a)x" at 0,
            // open is 3, closing is )x", the content is "a" and i becomes 8. Without a closing,
            // the rest of the text counts as content.
            const int open = source.indexOf(QLatin1Char('('), i + 2);
            if (open < 0)
                break;
            const QString closing = QLatin1Char(')') + source.mid(i + 2, open - i - 2) + QLatin1Char('"');
            const int end = source.indexOf(closing, open);
            collect(source.mid(open + 1, (end < 0 ? n : end) - open - 1), &ids);
            i = end < 0 ? n : end + closing.size();
        } else if (c == QLatin1Char('"')) {
            QString content;
            i = skipQuoted(source, i, c, &content);
            collect(content, &ids);
        } else if (c == QLatin1Char('\'') && !(i > 0 && source.at(i - 1).isDigit())) {
            i = skipQuoted(source, i, c, nullptr); // a character literal, not a digit separator
        } else {
            ++i;
        }
    }
    return ids;
}

QSet<QString> idsInForm(const QString &form)
{
    QSet<QString> ids;
    static const QRegularExpression strings(QStringLiteral("<string[^>]*>([^<]*)</string>"));
    QRegularExpressionMatchIterator it = strings.globalMatch(form);
    while (it.hasNext())
        collect(it.next().captured(1), &ids);
    return ids;
}

QHash<QString, QStringList> scanTree(const QString &sourceRoot)
{
    QHash<QString, QStringList> uses;
    const QDir root(sourceRoot);
    QDirIterator it(sourceRoot, {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = root.relativeFilePath(path);
        // A CMakeCache.txt directly in the top folder marks a build folder whatever its name.
        if (skippedFolder(relative) || QFileInfo::exists(root.filePath(relative.section(QLatin1Char('/'), 0, 0))
                                                         + QStringLiteral("/CMakeCache.txt")))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        const QSet<QString> ids = path.endsWith(QLatin1String(".ui")) ? idsInForm(text) : idsInCpp(text);
        // The ids come from a set, so a file is listed once per id however often it uses it.
        for (const QString &id : ids)
            uses[id].append(relative);
    }
    return uses;
}

} // namespace TextIds
