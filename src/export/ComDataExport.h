#pragma once
// The export information of one link: the fixed identity of the link target
// (business prefix, versions), the installed accounting product's name and
// version from the registry, the values the wizard collects (data set,
// period, tax settings), the last client name and output file kept in the
// link settings file "Seisyou.ini", and the first two parts of the link file:
// "REPORT" with "SYSTEM", and "BASIC". A subclass writes the third part,
// "DATA", in SetDataNode.
//
// One object lives for the whole program run: "Seisyou.ini" is read when it
// is made and written back by Close() (or, failing that, when it is
// destroyed), so a choice made in one run carries over to the next.
#include "platform/rtl/DateTime.h"

#include <QString>

class TXmlSaveDoc;

class TComDataExport {
public:
    // _EXEPATH is accepted for the callers' sake; the program's own folder
    // is taken from the running program. _EXPFILEPATH becomes ExpFilePath
    // unless "Seisyou.ini" supplies it (only when _FUNCTIONID is 0).
    TComDataExport(const QString &_EXEPATH, const QString &_EXPFILEPATH, int _FUNCTIONID);
    // Writes "Seisyou.ini" unless Close() did; a failure to write is dropped
    // here, so callers who care call Close() first.
    virtual ~TComDataExport();
    TComDataExport(const TComDataExport &) = delete;
    TComDataExport &operator=(const TComDataExport &) = delete;

    // Writes "Seisyou.ini" once; raises EIniFileException when it cannot be
    // written (it may then be called again).
    void Close();

    // "REPORT" as document element and "SYSTEM" with its six leaves.
    void SetSystemNode(TXmlSaveDoc &_XmlSaveDoc);
    // "BASIC" under the document element, filled by GYOUMUPREFIX; raises
    // EDataExportError (code 256) for a prefix it does not know, after
    // "KOMONSAKINAME" has been written.
    void SetBasicNode(TXmlSaveDoc &_XmlSaveDoc);
    // "DATA", written by the exporter of the link target.
    virtual void SetDataNode(TXmlSaveDoc &_XmlSaveDoc) = 0;

    // The running program's file name in upper case, its folder and drive.
    QString ExeName() const { return EXENAME; }
    QString ExePath() const { return EXEPATH; }
    QString EXECDRIVE() const { return FEXECDRIVE; }
    // The folder of "Seisyou.ini" (Windows form as built from the data root)
    // and the local path of the file itself.
    QString ComDocHome() const { return FComDocHome; }
    QString ComDocIni() const { return FComDocIni; }
    QString RendoIniFileName() const;

    // The section of "Seisyou.ini" for a link target id; empty for an id
    // that has none.
    static QString RendoIniSection(const QString &ARendoSakiId);

    // Link identity.
    QString RENDOCAPTION;
    QString RENDOSAKIAPP;
    QString RENDOSAKIID;
    int IMPORTTYPE = 0;
    QString GYOUMUPREFIX;
    int VERSION = 0;
    int FUNCTIONID = 0;
    QString CONPGVER;
    QString PGNAME;
    QString PGVER;
    QString TVXPERMITVER;
    // Values of the chosen data set and period.
    QString KOMONSAKI;
    int KAIKEINENDO = 0;
    TDateTime JIGYONENDOFROM;
    TDateTime JIGYONENDOTO;
    int SIME = 99;
    int SYOTOKUSYURUI = 0;
    int GENKA_HASUU1 = 0;
    bool UtiwakeOutFlg = false;
    QString DataFilePath;
    QString DataFilePathA;
    int KikanFrom = 0;
    int KikanTo = 0;
    int LastNo = 0;
    int TaxUH = 0;
    int TaxKAZEI = 0;
    int TaxJIGYOU = 0;
    int TaxKEISAN = 0;
    bool Tax2wariTokurei = false;
    int DataKUB1 = 0;
    int DataKUB2 = 0;
    QString ExpFilePath;
    // Hints for the data selection.
    int KENSAKU_DATATYPE = 1;
    QString KENSAKU_VERSION;
    QString KENSAKU_VERSION_MAJOR;

private:
    void ReadRendoIni();
    void WriteRendoIni();

    QString EXENAME;
    QString EXEPATH;
    QString FEXECDRIVE;
    QString FComDocHome;
    QString FComDocIni;
    bool FClosed = false;
};
