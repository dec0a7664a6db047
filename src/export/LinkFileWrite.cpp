/*
 * Builds the whole document before saving; an exporter's SetDataNode may change BASIC leaves, so
 * SetBasicNode runs before it.
 */
#include "export/LinkFileWrite.h"

#include "export/ComDataExport.h"
#include "export/XmlSaveDoc.h"

QStringList WriteLinkFile(TComDataExport &AExport, const QString &APath)
{
    TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
    AExport.SetSystemNode(doc);
    AExport.SetBasicNode(doc);
    AExport.SetDataNode(doc);
    doc.pcXmlSaveToFile(APath);
    return doc.Notices();
}
