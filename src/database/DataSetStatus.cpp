/*
 * Keeps the registered service pointer and list-control factory in process-wide slots, and turns
 * slash-separated date text into a QDate.
 */
#include "database/DataSetStatus.h"

#include <QRegularExpression>

namespace {

IDataSetInfoService *g_infoService = nullptr;

TDataListCtlFactory &factorySlot()
{
    // Constructed on first use, so a registration made during static initialisation still finds it
    // ready.
    static TDataListCtlFactory factory;
    return factory;
}

} // namespace

IDataSetInfoService *dataSetInfoService()
{
    return g_infoService;
}

IDataSetInfoService *setDataSetInfoService(IDataSetInfoService *AService)
{
    IDataSetInfoService *previous = g_infoService;
    g_infoService = AService;
    return previous;
}

const TDataListCtlFactory &dataListCtlFactory()
{
    return factorySlot();
}

void setDataListCtlFactory(TDataListCtlFactory AFactory)
{
    factorySlot() = std::move(AFactory);
}

QDate DataInfoDateToDate(const QString &AText)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,4})/(\\d{1,2})/(\\d{1,2})\\s*$"));
    const QRegularExpressionMatch m = re.match(AText);
    if (!m.hasMatch())
        return QDate();
    // The pattern checks only digit counts: 2023/2/30 matches, and QDate itself then yields an
    // invalid date.
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}
