#include "dialogs/DataListGrid.h"

#include <QHeaderView>
#include <QTableView>

QTableView *NewDataListGrid(QWidget *AParent, QAbstractItemModel *AModel)
{
    auto *grid = new QTableView(AParent);
    grid->setObjectName(QStringLiteral("cxGrid1"));
    grid->setModel(AModel);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setAlternatingRowColors(true);
    grid->setWordWrap(false);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(24);
    grid->horizontalHeader()->setSectionsClickable(true);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->setStretchLastSection(false);
    return grid;
}
