/*
 * Puts a proxy over the file dialog's model that rewrites the display text of two columns in the
 * default QLocale. Other columns, other roles and a source that is no QFileSystemModel pass
 * through unchanged.
 */
#include "controls/FileDialogLocale.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace {

// The columns of QFileSystemModel: name, size, type, date modified.
constexpr int FileSizeColumn = 1;
constexpr int FileDateColumn = 3;

class TDefaultLocaleFileDetails : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &AIndex, int ARole) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (ARole != Qt::DisplayRole || !files || !AIndex.isValid())
            return QIdentityProxyModel::data(AIndex, ARole);
        const QModelIndex source = mapToSource(AIndex);
        // 1536 bytes show as 1.50 KB under a locale with a decimal point; folders fall through to
        // the base text.
        if (AIndex.column() == FileSizeColumn && !files->isDir(source))
            return QLocale().formattedDataSize(files->size(source), 2, QLocale::DataSizeTraditionalFormat);
        if (AIndex.column() == FileDateColumn)
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        return QIdentityProxyModel::data(AIndex, ARole);
    }
};

} // namespace

// A proxy model already set is kept; the new one is owned by the dialog.
void ShowFileDetailsInDefaultLocale(QFileDialog &ADialog)
{
    // A native dialog has no model; the call does nothing there.
    if (!ADialog.proxyModel())
        ADialog.setProxyModel(new TDefaultLocaleFileDetails(&ADialog));
}
