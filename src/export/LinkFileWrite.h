#pragma once
// Writing one complete link file from an export object: a new document
// (version "1.0", encoding "Shift_JIS", no standalone), then "SYSTEM",
// "BASIC" and "DATA" in this order, then the save.
//
// The file is written only when every part succeeded, and then as a whole:
// a failed export leaves an existing file at the path exactly as it was and
// no partial file beside it.
#include <QString>
#include <QStringList>

class TComDataExport;

// Raises what the parts raise (EDataExportError for the failures the export
// reports itself, EXmlDocError when the file cannot be written); APath may be
// in Windows form. Answers the document's notices (characters XML cannot
// hold that were dropped, by element).
QStringList WriteLinkFile(TComDataExport &AExport, const QString &APath);
