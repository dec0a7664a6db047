#pragma once
// The preview window: one page of a print job at a time on a white sheet of
// the job's paper at the chosen zoom, with paging, page jump, zoom, printing
// all or the shown page, printer set-up, margins, dragging and the close
// codes of a report series. The page is drawn by the renderer at the
// window's resolution. The page jump, the printer set-up and the margin
// dialog are injectable: tests script them.
#include "print/V64Def.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QToolButton;
class Tfmyohaku;
class TV64PageBox;

class IV64PreviewDialogs {
public:
    virtual ~IV64PreviewDialogs() = default;
    // The page-jump box; nullopt when it was cancelled.
    virtual std::optional<QString> PageJump(QWidget *parent, const QString &caption, const QString &prompt,
                                            const QString &defaultText) = 0;
    // The printer set-up dialog on the printer layer's device.
    virtual void PrinterSetup(QWidget *parent) = 0;
    // The margin dialog shown modally; its result.
    virtual int ExecMargin(Tfmyohaku &dialog) = 0;
};
// nullptr goes back to the real dialogs.
void SetV64PreviewDialogs(IV64PreviewDialogs *dialogs);

class TImageDispForm : public QDialog {
    Q_OBJECT
    friend class TV64PageBox;

public:
    explicit TImageDispForm(QWidget *parent = nullptr);
    ~TImageDispForm() override;

    // Close code: 0 stopped, 1 next report, -1 previous report.
    int FCloseBool = 0;

    // Toolbar.
    QToolButton *CloseButton;
    QToolButton *PrintButton;
    QToolButton *PrintSetupButton;
    QToolButton *SB_MARGIN;
    QToolButton *ZoomJustButton;
    QToolButton *SpeedButton3;
    QToolButton *ZoomInButton;
    QToolButton *ZoomOutButton;
    QLabel *DispZoom;
    QToolButton *PgJump;
    QToolButton *TopPage;
    QToolButton *PrevPage;
    QToolButton *NextPage;
    QToolButton *LastPage;
    QToolButton *CurrentPage;
    QLabel *WherePage;
    QToolButton *PrevPaper;
    QToolButton *NextPaper;
    QScrollArea *ScrollBox;
    QWidget *PaperPanel;
    QWidget *ImagePaintBox;
    Tfmyohaku *FYOHAKU = nullptr;
    // Saved previews (V64SavedPreviewDialogs.cpp): hidden and disabled, no setting shows them.
    QToolButton *ImageOut = nullptr;
    QToolButton *ImageOpen = nullptr;
    QToolButton *ImageOpenCancel = nullptr;

    // Handlers.
    void FormCreate();
    void FormShow();
    void FormResize();
    void CloseButtonClick();
    void PrintButtonClick();
    void PrintSetupButtonClick();
    void SB_MARGINClick();
    void ZoomJustButtonClick();
    void SpeedButton3Click();
    void ZoomInButtonClick();
    void ZoomOutButtonClick();
    void PgJumpClick();
    void Top_PageClick();
    void DispPrev();
    void DispNext();
    void Bottom_PageClick();
    void CurrentPageClick();
    void PrevPaperClick();
    void NextPaperClick();
    void ApplyPageOrientation();
    void ImageSave_Click();
    void ImageOpen_Click();
    void ImageOpenCancel_Click();

    // The sheet's paper, in whole millimetres, as laid out.
    QSize PaperMm() const;
    double FXPixel = 0;
    double FYPixel = 0;
    QStringList OrientationList;
    // Paints stopped for good: the data file was missing or unnamed (its box
    // has been shown once).
    bool DataMissing() const { return m_dataMissing; }
    // Tests: called inside the paint before drawing (may throw).
    std::function<void()> BeforePaintHook;
    // The job's values while a saved preview is open in its place.
    int FPAPERSIZE = 0;
    int FOUTPUTPAPER = 0;
    int FORIENTATION = 0;
    int FTOPMARGIN = 0;
    int FLEFTMARGIN = 0;
    qint32 FNETC1 = 0;
    qint32 FNETC2 = 0;
    qint32 FUSERC1 = 0;
    qint32 FUSERC2 = 0;
    bool FFORMPRINT = false;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void paintPage(QPainter &painter);
    void zoomDisp();
    void showPage();
    void bringToFront();
    int ppi() const;
    void createSavedPreviewButtons(QWidget *bar);
    void showSavedOrJob();
    int fitZoom() const;
    bool m_setUp = false;
    bool m_dataMissing = false;
    bool m_formMissingShown = false;
    int m_fpx = 0;
    int m_fpy = 0;
};

// Shows the job of rec modally (rec is V64Def or a record copied into it);
// answers the close code (0 when nothing was shown).
int ShowPreview(TV64DEF &rec);
// Steps 1 to 15 of ShowPreview without the modal loop: the window ready to
// show, or nullptr with nothing shown (code 0).
std::unique_ptr<TImageDispForm> CreatePreview(TV64DEF &rec);

// The preview and the print-out driver as the print-job component's output.
void InstallV64Screens();
