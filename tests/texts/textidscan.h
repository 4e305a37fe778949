#pragma once
// Finds the text ids (PGM, KRT or SFT, four digits, an optional letter suffix) that the sources
// hand to the translator: inside C++ string literals (comments are skipped) and inside the
// strings of Qt Designer forms.

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

namespace TextIds {

// A text id standing alone (no letter or digit glued to either side), as the translator looks
// it up; "LGPGM2743" is a program name, not a text id.
inline const QRegularExpression &idPattern()
{
    static const QRegularExpression pattern(QStringLiteral("(?<![A-Za-z0-9_])(?:PGM|KRT|SFT)[0-9]{4}[A-Z]*(?![A-Za-z0-9_])"));
    return pattern;
}

// The ids in the string literals of C++ source text.
QSet<QString> idsInCpp(const QString &source);
// The ids in a form file.
QSet<QString> idsInForm(const QString &form);

// Every id used below the source root, each with the files (relative paths) that use it.
// Folders that hold no program code (tests, benchmarks, documentation, build folders) are left out.
QHash<QString, QStringList> scanTree(const QString &sourceRoot);

} // namespace TextIds
