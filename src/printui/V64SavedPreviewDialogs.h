#pragma once
// The saved previews' save and open from the preview window: its buttons
// (TImageDispForm in V64Preview.h) over the file logic of
// print/V64SavedPreview.h, and the file dialogs they ask.
#include <QString>

#include <optional>

class QWidget;

// The file dialogs of the preview's save and open; tests script them.
class IV64SavedPreviewDialogs {
public:
    virtual ~IV64SavedPreviewDialogs() = default;
    // The chosen file, or nullopt when the operator cancelled.
    virtual std::optional<QString> SaveFileName(QWidget *parent, const QString &folder, const QString &fileName,
                                                const QString &filter) = 0;
    virtual std::optional<QString> OpenFileName(QWidget *parent, const QString &folder, const QString &filter) = 0;
};
// nullptr goes back to the real dialogs.
void SetV64SavedPreviewDialogs(IV64SavedPreviewDialogs *dialogs);
