#pragma once
// The grid of the data-set lists (selection and shared-server areas): whole
// rows, one at a time, read only, fixed row height, clickable headers.
class QAbstractItemModel;
class QTableView;
class QWidget;

QTableView *NewDataListGrid(QWidget *AParent, QAbstractItemModel *AModel);
