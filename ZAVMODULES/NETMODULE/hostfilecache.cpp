/*
 * Supplies four stateless steps for fetching and storing host-kept files. A caller takes the
 * ordered variant list, looks up a modification time for each, and passes both to the request
 * builder, which pairs them by index. The host's answer can then go through the base64 decoder,
 * and a path it names through the confinement check before the disk is touched. Both of these
 * report failure by returning false, and only the path check writes a log line.
 */
#include "hostfilecache.h"

#include "logmodule.h"
#include "zavdatacontainer.h"
#include "zavsubservice.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

// The list order becomes the row order of the request. With category "IMG", holding "01", company
// "002" and group set, the first folder is "IMG_CUSTOM_01002"; without group the list is just
// "IMG_CUSTOM" and "IMG_DEF".
QList<HostFileCache::Variant> HostFileCache::variants(const QString &category, const QString &holding,
                                                      const QString &company, bool group)
{
    QList<Variant> result;
    if (group)
        result << Variant{QStringLiteral("%1_CUSTOM_%2%3").arg(category, holding, company), QStringLiteral("CUSTOMGRP")};
    result << Variant{QStringLiteral("%1_CUSTOM").arg(category), QStringLiteral("CUSTOM")};
    if (group)
        result << Variant{QStringLiteral("%1_DEF_%2%3").arg(category, holding, company), QStringLiteral("DEFAULTGRP")};
    result << Variant{QStringLiteral("%1_DEF").arg(category), QStringLiteral("DEFAULT")};
    return result;
}

ZAVSubService *HostFileCache::buildRequest(const QHash<QString, QString> &keys, const QString &company,
                                           const QString &holding, const QString &fileName,
                                           const QList<Variant> &variants, const QStringList &modificationTimes)
{
    const QFlags<ZAVDataFormater::FieldType> fieldTypes(ZAVDataFormater::InputField | ZAVDataFormater::TextField);
    auto *root = new ZAVSubService;
    // The column count must match the number of entries in cells, which are written from column 0
    // upwards.
    auto *control = new ZAVDataContainer(1, 8, root);
    control->setFormat(QStringLiteral("FILDWN_CTL"));
    control->setObjectName(QStringLiteral("FILDWN"));
    const struct
    {
        const char *field;
        QString value;
        int size;
    } cells[] = {
        {"CAT", keys.value(QStringLiteral("cat")), 20},
        {"FIRM", company, 3},
        {"KONZ", holding, 3},
        {"PRFX", keys.value(QStringLiteral("prf")), 255},
        {"FILECAT", keys.value(QStringLiteral("type")), 20},
        {"FILENAME", fileName, 255},
        {"EXT", keys.value(QStringLiteral("ext")), 10},
        {"FLDNAME", keys.value(QStringLiteral("file")), 20},
    };
    int column = 0;
    for (const auto &cell : cells)
        control->setColumnData(0, column++, QLatin1String(cell.field), cell.value, cell.size, true, fieldTypes);

    // Built with one empty row that stays last and writes nothing.
    auto *list = new ZAVDataContainer(0, 2, root);
    list->setFormat(QStringLiteral("FILDWN_SFL"));
    for (int row = 0; row < variants.size(); ++row) {
        list->addRow();
        list->setColumnData(row, 0, QStringLiteral("PATHCAT"), variants.at(row).kind, 20, true, fieldTypes);
        // A times list shorter than the variants is allowed: value() gives an empty string past
        // its end.
        list->setColumnData(row, 1, QStringLiteral("MODDATE"), modificationTimes.value(row), 19, true, fieldTypes);
    }
    return root;
}

// "QUI=QkM=" is split after each padding run and gives "AB" then "BC", so "ABBC". Empty text
// succeeds with empty data. On failure, decoded still holds the pieces before the bad one.
bool HostFileCache::decodeBase64Pieces(const QString &text, QByteArray *decoded)
{
    QByteArray compact;
    compact.reserve(text.size());
    for (const QChar c : text) {
        // A character outside Latin-1 becomes a zero byte here, which the strict decoding below
        // rejects.
        if (!c.isSpace())
            compact.append(c.toLatin1());
    }
    decoded->clear();
    int start = 0;
    while (start < compact.size()) {
        int end = compact.indexOf('=', start);
        if (end < 0) {
            end = compact.size();
        } else {
            // Takes in the whole padding run, so "==" stays with its piece and the next one starts
            // on data.
            while (end < compact.size() && compact.at(end) == '=')
                ++end;
        }
        const QByteArray::FromBase64Result piece =
            QByteArray::fromBase64Encoding(compact.mid(start, end - start), QByteArray::AbortOnBase64DecodingErrors);
        if (!piece)
            return false;
        decoded->append(*piece);
        start = end;
    }
    return true;
}

// Checks the text of the path first, then the links on disk. The target need not exist, and the
// path returned keeps its links unresolved.
bool HostFileCache::resolveInside(const QString &root, const QString &relative, QString *absolute,
                                  const QString &folderName, const QString &logModule)
{
    absolute->clear();
    QString path = relative.trimmed();
    // Must precede the checks below, or "..\x" would pass as a single harmless part.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    auto refuse = [&](const char *why) {
        ZAVLOG(WARNING, logModule) << QStringLiteral("Refused file path \"%1\" of the %2: %3.")
                                          .arg(relative, folderName, QLatin1String(why));
        return false;
    };
    if (path.isEmpty())
        return refuse("empty path");
    if (path.contains(QChar(0)))
        return refuse("invalid character");
    if (path.startsWith(QLatin1Char('/')) || QDir::isAbsolutePath(path)
        || (path.size() >= 2 && path.at(1) == QLatin1Char(':')))
        return refuse("absolute path");
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Compares whole parts, so a name like "a..b" is still accepted.
    if (parts.contains(QStringLiteral("..")))
        return refuse(qPrintable(QStringLiteral("path leaves the %1").arg(folderName)));

    const QString cleanRoot = QDir::cleanPath(root);
    const QString target = QDir::cleanPath(cleanRoot + QLatin1Char('/') + parts.join(QLatin1Char('/')));
    // Reached by paths such as "." that clean down to the root itself.
    if (target == cleanRoot)
        return refuse("no file name");

    // The deepest part of the path that exists (or is a link) decides where the path leads.
    QString probe = target;
    // If only "/c/a" exists below root "/c", target "/c/a/b.png" is probed first, then "/c/a". The
    // length test ends the climb at the root.
    while (probe.size() > cleanRoot.size()) {
        const QFileInfo info(probe);
        // exists() follows links and is false for a dangling one, hence the separate link test.
        if (info.exists() || info.isSymLink())
            break;
        probe = info.path();
    }
    const QFileInfo probeInfo(probe);
    if (probeInfo.isSymLink() && !probeInfo.exists())
        return refuse("dangling link");
    const QString canonicalRoot = QFileInfo(cleanRoot).canonicalFilePath();
    // Empty when the root does not exist yet; no link can then lie below it.
    if (!canonicalRoot.isEmpty()) {
        const QString canonical = probeInfo.canonicalFilePath();
        // Equality covers a probe that climbed to the root. The added slash keeps "/c2" from
        // matching root "/c".
        if (canonical.isEmpty()
            || (canonical != canonicalRoot && !canonical.startsWith(canonicalRoot + QLatin1Char('/'))))
            return refuse(qPrintable(QStringLiteral("link leads out of the %1").arg(folderName)));
    }
    *absolute = target;
    return true;
}
