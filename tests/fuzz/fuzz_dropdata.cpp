// Drop and paste data of the object tree of a display, as another model, another program or the
// clipboard may hand them over. The first byte picks the kind and the row: an object row of
// another model (the rest is the element text the row carries), a pasted object list (the rest
// is the paste document), or a catalogue entry (the rest is its key/value text). The data is
// dropped onto a small display, the form wizard finishing as a user would, and the tree and the
// display document are read back afterwards.

#include "formwizard.h"
#include "formwizardreplacepage.h"
#include "fuzzsupport.h"
#include "zavtreeattributeitem.h"
#include "zavtreeobjectitem.h"
#include "zavtreeobjectmodel.h"
#include "zavxml.h"

#include <QApplication>
#include <QDomDocument>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUuid>

namespace {

const char kCatalogue[] = R"(<?xml version="1.0" encoding="utf-8"?>
<ROOT>
 <ObjectAttributes>
  <Display><Groups><General><Attribute name="Name" type="string"/></General></Groups></Display>
  <SubDisplay><Groups><General><Attribute name="Name" type="string"/></General></Groups></SubDisplay>
  <Label><Groups><General><Attribute name="Name" type="string"/><Attribute name="x" type="int"/>
   <Attribute name="T" type="string" conditional="1"/></General></Groups></Label>
  <Button><Groups><General><Attribute name="Name" type="string"/></General></Groups></Button>
  <ComboBox><Groups><General><Attribute name="Name" type="string"/><Attribute name="T" type="string"/></General></Groups></ComboBox>
  <Widget><Groups><General><Attribute name="Name" type="string"/></General></Groups></Widget>
  <Table><Groups><General><Attribute name="Name" type="string"/></General></Groups></Table>
  <UnknownObject><Groups><General><Attribute name="Name" type="string"/></General></Groups></UnknownObject>
 </ObjectAttributes>
</ROOT>
)";

const char kDisplay[] = R"(<Display Name="D1"><Label Name="L1" x="1"/><Label Name="L2" T="#tr#1"><TR id="1"/></Label>
<SubDisplay Name="S1"><Label Name="L4"/></SubDisplay></Display>)";

std::unique_ptr<QTemporaryDir> sFolder;

// Reads every object's attribute rows and the document back, so that what a drop built is used.
qint64 readBack(ZAVTreeObjectModel &model, const QDomDocument &document)
{
    qint64 seen = document.toByteArray().size();
    const QList<ZAVTreeObjectItem *> objects = ZAVTreeObjectItem::collectChildObjects(model.getRootItem(), false);
    for (int i = 0; i < objects.size() && i < 2000; ++i) {
        ZAVTreeObjectItem *object = objects.at(i);
        seen += object->objectName().size();
        for (ZAVTreeAttributeItem *attribute : object->getAttributeItems())
            seen += attribute->data(1, Qt::DisplayRole).toString().size();
    }
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::makeApplication<QApplication>();
    sFolder.reset(new QTemporaryDir);
    QFile file(sFolder->filePath(QStringLiteral("objects.xml")));
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(kCatalogue);
    file.close();
    ZAVXml::readObjectAttributesFromFiles(sFolder->path());
    // The wizard finishes the way a user pressing Finish does.
    FormWizard::setRunner([](FormWizard &wizard) {
        return wizard.replacePage()->isComplete() && wizard.replacePage()->validatePage() ? 1 : 0;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const quint8 selector = data[0];
    const QByteArray payload = FuzzSupport::bytes(data + 1, size - 1);

    QDomDocument document;
    document.setContent(QByteArray(kDisplay));
    ZAVTreeObjectModel model;
    model.getRootItem()->setDomElement(document.documentElement());
    model.buildFromElement(model.getRootItem(), document.documentElement());
    model.setDisplayRootItem(model.getRootItem());
    ZAVTreeObjectItem *display = model.findObjectItem(QStringLiteral("D1"));
    if (!display)
        return 0;
    ZAVTreeObjectItem *target = (selector & 0x10) ? model.findObjectItem(QStringLiteral("S1")) : display;
    const int row = (selector & 0x20) ? 0 : target->childCount();

    QMimeData mime;
    switch (selector % 3) {
    case 0:
        mime.setData(QStringLiteral("ZAVTreeObjectItem"),
                     ZAVTreeModel::encodeMimeText(QStringLiteral("UUID#=#%1#SEP#ObjectParentName#=#D9#SEP#"
                                                                 "ObjectDomElement#=#%2#SEP#Address#=#AAAAAAAAAAA=")
                                                      .arg(QUuid::createUuid().toString(),
                                                           QString::fromLatin1(payload.toBase64()))));
        break;
    case 1:
        mime.setData(QStringLiteral("CopyPasteMimeData"), payload);
        break;
    default:
        mime.setData(QStringLiteral("ZAVTreeCatalogItem"), ZAVTreeModel::encodeMimeText(QString::fromUtf8(payload)));
        break;
    }
    model.dropMimeData(&mime, Qt::CopyAction, row, 0, model.index(target, 0));
    (void)readBack(model, document);
    return 0;
}
