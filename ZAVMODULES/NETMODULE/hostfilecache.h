#pragma once
// The pieces that the process's file downloader and the widgets' file download helper share
// about the files the host keeps for a workstation: the variant folders of one file (custom
// before default, company-group-specific before general), the "FILDWN_CTL"/"FILDWN_SFL"
// request that names them, the host's base64 pieces, and the confinement of every path that a
// host or a screen names to the folder it belongs to. Each caller keeps its own rules about when
// the group variants apply and how the host's answer is read.

#include "duravo_export.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

class ZAVSubService;

class DURAVO_EXPORT HostFileCache
{
public:
    // One variant of a file: its folder name below the file category, and the host's name of it.
    struct Variant
    {
        QString folder;
        QString kind;
    };

    // "<cat>_CUSTOM_<hld><cmp>" (CUSTOMGRP), "<cat>_CUSTOM" (CUSTOM), "<cat>_DEF_<hld><cmp>"
    // (DEFAULTGRP), "<cat>_DEF" (DEFAULT) in this order; the two group variants only with group.
    static QList<Variant> variants(const QString &category, const QString &holding, const QString &company,
                                   bool group);

    // The request document: "FILDWN_CTL" (object name "FILDWN") with the keys of the request
    // text, company, holding and the file name, and "FILDWN_SFL" with one record per variant and
    // its cached file's modification time (empty when there is none). The caller owns the result.
    static ZAVSubService *buildRequest(const QHash<QString, QString> &keys, const QString &company,
                                       const QString &holding, const QString &fileName,
                                       const QList<Variant> &variants, const QStringList &modificationTimes);

    // The host may code a file in pieces, each with its own padding, and break the text into
    // lines; each piece is decoded on its own. False for text that is no base64.
    static bool decodeBase64Pieces(const QString &text, QByteArray *decoded);

    // Resolves a path named by a host or a screen inside root: no absolute paths, no "..", no
    // link that leads out of root. False (with a WARNING under logModule naming what the folder
    // is) when refused; absolute is then empty.
    static bool resolveInside(const QString &root, const QString &relative, QString *absolute,
                              const QString &folderName, const QString &logModule);
};
