// The display and copy both paste benchmarks work on: a display of 2,000 labels, a copy of 200
// labels with the same names, the object catalogue those labels need, and a display document
// built into a tree model with an undo stack.
#pragma once

#include "zavtreeobjectitem.h"
#include "zavtreeobjectmodel.h"
#include "zavxml.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUndoStack>

namespace {

constexpr int kDisplayObjects = 2000;
constexpr int kPasted = 200;

const QByteArray kCatalogue = R"(<?xml version="1.0" encoding="utf-8"?>
<ROOT><ObjectAttributes>
 <Display><Groups><General><Attribute name="Name" type="string"/></General></Groups></Display>
 <Label><Groups><General>
  <Attribute name="Name" type="string"/><Attribute name="x" type="int"/><Attribute name="y" type="int"/>
  <Attribute name="w" type="int"/><Attribute name="h" type="int"/><Attribute name="T" type="string"/>
  <Attribute name="FC" type="color"/><Attribute name="BC" type="color"/><Attribute name="sz" type="int"/>
  <Attribute name="fmtVariable" type="string"/>
 </General></Groups></Label>
 <UnknownObject><Groups><General><Attribute name="Name" type="string"/></General></Groups></UnknownObject>
</ObjectAttributes></ROOT>
)";

QString displayText()
{
    QString text = QStringLiteral("<Display Name=\"D1\">");
    for (int i = 0; i < kDisplayObjects; ++i)
        text += QStringLiteral("<Label Name=\"Label%1\" x=\"%1\" y=\"1\" w=\"10\" T=\"Text\"/>").arg(i + 1, 3, 10,
                                                                                                  QLatin1Char('0'));
    return text + QStringLiteral("</Display>");
}

// The copy: the same names as objects of the display, so that every pasted object needs a new one.
QByteArray copyText()
{
    QString text = QStringLiteral("<Copy><ObjectList>");
    for (int i = 0; i < kPasted; ++i)
        text += QStringLiteral("<Label Name=\"Label%1\" x=\"%1\" y=\"2\" w=\"10\" T=\"Copy\"/>").arg(i + 1, 3, 10,
                                                                                                   QLatin1Char('0'));
    return (text + QStringLiteral("</ObjectList></Copy>")).toUtf8();
}

struct Catalogue
{
    QTemporaryDir dir;
    Catalogue()
    {
        QFile file(dir.filePath(QStringLiteral("objects.xml")));
        if (file.open(QIODevice::WriteOnly))
            file.write(kCatalogue);
        file.close();
        ZAVXml::sDocObjectAttributes = QDomDocument();
        ZAVXml::readObjectAttributesFromFiles(dir.path());
    }
};

struct Display
{
    QDomDocument doc;
    ZAVTreeObjectModel model;
    QUndoStack stack;
    explicit Display(const QString &text)
    {
        doc.setContent(text);
        model.getRootItem()->setDomElement(doc.documentElement());
        model.buildFromElement(model.getRootItem(), doc.documentElement());
        model.setDisplayRootItem(model.getRootItem());
        model.setUndoStack(&stack);
    }
};

} // namespace
