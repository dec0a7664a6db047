#pragma once
// The area list of a shared-server drive: the rows of SERVERDATALIST and
// CHILD_SERVERDATALIST, and the scan of the share's folders that keeps them
// in step with what the folders hold. Nothing here touches the dialog, so a
// read may run on a worker.
#include "database/DataSetStatus.h"
#include "datasets/DataKensaku.h"
#include "datasets/DataListRecords.h"

#include <QString>

class TDM;
class TDataInfomation;
class TDataSentakuListCtl;

// The data file of an area folder (Windows form).
QString ServerAreaDataFile(const QString &AFolder);
// The information of an area folder that holds a data set (an information
// file is made when it has none) and its status.
TVqDataStatus ReadServerAreaInfo(TDataInfomation &AInfo, TDataInfomationRec &ARec, const QString &AFolder);
// The status of an area folder with a data set, as ReadServerAreaInfo reads
// it after the look at its marks (ClearKilledMarks: a paste's or a copy's
// status whose mark nobody holds goes back); a job that runs there answers its
// own status, a mark that cannot be looked at vqdsError with its text in
// AError; a status lock a killed claim left goes. The folder's replacements
// are the caller's look (FinishLeftWork).
TVqDataStatus LookAtServerArea(TDM &ADM, TDataInfomation &AInfo, TDataInfomationRec &ARec, const QString &AFolder,
                               QString *AError = nullptr);
// The list columns of ARec from an area's information (AClear: the row of an
// area without data).
void FillServerAreaListRec(const TDataInfomationRec &AInfo, TDataListRec &ARec, bool AClear);
// Stores an area's row in the list table (an area without data keeps only
// its name).
void WriteServerAreaListRow(TDataSentakuListCtl &AList, TDataListRec &ARec);

// What a read of the area list needs of its dialog, copied so that a worker
// reads no member of it.
struct TServerListReadArgs {
    QString KyoyuDataPath;
    TVqSortField SortField = vqsfRec;
    TVqSortType SortType = vqstAsc;
    TDataKensakuRec Jyoken; // the search conditions in force
};
// One read of the area list, built in values of its own.
struct TServerListRead {
    TDataSentakuRecArray DataList;
    TDataListArray ChildList;
    TDataSentakuRecDispArray OutputDataList;
};
// Reads the list rows of the drive's areas (vqrmDataBase), or scans the
// share's folders first and stores what it found in the list table (vqrmDir).
// Uses a list control and information records of its own, so it may run on a
// worker while the dialog is read on the screen thread.
TServerListRead ReadServerAreaList(TDM &ADM, TVqKyoyuReadMode AReadMode, const TServerListReadArgs &AArgs);
