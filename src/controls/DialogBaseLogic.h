#pragma once
// The widget-free decisions of the dialog base: where a dialog is placed,
// what Escape and F12 do, the zoom to the operator's font, the label rewrite
// of medical-corporation data sets and the small input helpers the derived
// dialogs share. TBSDI (DialogBase.h) only feeds them and acts on the answer.
#include "foundation/AccEnums.h"

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QString>
#include <Qt>

#include <optional>


// The window frame kind: a sizeable window or a fixed dialog border. It sets
// the defaults of HistAdd, MultiShow, FormSize, AccDefRead and Zoom and how
// Escape and F12 behave.
enum class TBSDIBorder { Sizeable, Dialog };

struct TShowPlaceInput {
    bool FirstTimeFlg = true;
    bool DialogBorder = true;
    QRect WorkArea;   // the desktop's work area
    QRect Screen;     // the whole screen (its centre is "screen centre")
    QRect Form;       // the dialog's designed place and size
    bool MainShowing = false;
    QRect MainForm;   // the main window's place and size when showing
    int FlameHeight = 0;
    int TittleHeight = 0;
    int MenuBarHeight = 0;
    int ControlBarHeight = 0;
    int ALeft = 0, ATop = 0, AWidth = 0, AHeight = 0;
    TsdiDaialogShowPlace Place = dsScreenCenter;
};

// The dialog's top-left corner; nullopt: keep the designed place.
std::optional<QPoint> CalcDaialogShowPlace(const TShowPlaceInput &AIn);

// Where a window of AClient's size goes (its own top-left corner, inside the
// frame) so that its frame, AFrame around it, has its top-left corner at
// AFramePlace, moved as little as it takes to lie inside AArea, the free area
// of its screen. A frame larger than the area keeps its top-left corner, and
// so its title bar, in the area. The frame is the window manager's once it has
// framed the window; before that another framed window's is the best guess.
QPoint FitFrameInArea(const QPoint &AFramePlace, const QSize &AClient, const QMargins &AFrame, const QRect &AArea);
// Whether frame margins the platform reports are a window manager's finished
// frame: none negative, not all zero, and no deeper at the bottom than at the
// top. What the platform measures while the window manager still builds the
// frame (the window not yet inside it, or not yet at its place there) fails.
bool IsFinishedFrame(const QMargins &AFrame);

// What a released key does to a dialog.
enum class TBSDIKeyAction {
    None,          // the key goes on as it is
    Close,         // the dialog closes
    ClickOk,       // the OK button is pressed (key consumed)
    FocusClickOk,  // the focus moves to the OK button, then it is pressed
};

// The state of the derived dialog's OK button (Child_OKButton).
enum class TOkButtonState { Missing, Hidden, Disabled, Enabled };

TBSDIKeyAction DialogKeyUpAction(TBSDIBorder ABorder, int AKey, Qt::KeyboardModifiers AModifiers,
                                 TOkButtonState AOk, bool AFocusMove);

// The zoom of a dialog to the operator's font: P the reference resolution,
// Scale in percent, ZoomDpi the form's new resolution, ZoomRaito the height
// ratio of the two fonts cut to one decimal.
struct TZoomResult {
    int P = 96;
    int Scale = 100;
    int ZoomDpi = 96;
    double ZoomRaito = 1.0;
};

// Font sizes in points, heights as absolute pixel heights (0: computed from
// the size at the screen's resolution, as the font would be made).
TZoomResult CalcFormZoom(int ANowFontPt, int ADefaultFontPt, int AScreenPpi, int ANowFontHeight = 0,
                         int ADefaultFontHeight = 0);
// The ratio alone cut to two decimals (a grid rescaled before the first show).
double CalcZoomRaito2(int ANowFontHeight, int ADefaultFontHeight);
// A font's absolute pixel height at a resolution: round(pt * ppi / 72).
int FontPixelHeight(int APointSize, int APpi);

// The 60 % minimum of a sizeable dialog that remembers its size (0 otherwise).
QSize CalcMinimumFormSize(TBSDIBorder ABorder, bool AFormSize, QSize ADesigned);

// A label's caption in a medical-corporation data set: "本・支店" and then
// "支店" read "施設".
QString MedicalLabelText(const QString &ACaption);

// The key filter of numeric inputs: Backspace, Enter and the digits always
// pass; mode 1 nothing else, 2 also "-", 3 also "-" and "." while buff holds
// no "." yet, 4 also "/", any other mode every key. A refused key answers
// the null character.
QChar fnKeyRestrict(int AMode, QChar AKey, const QString &ABuff);

// Period codes 11..47 give 1..37, 99 gives 38, anything else 0.
int fnGetFinNo(int ACode);

// The text an edit holds after AText is put in at the caret: the selection
// (selStart, selLength) is replaced, without one AText is inserted at the
// caret. With a maximum length the result is cut or padded to it, then
// blanks are trimmed at both ends. An empty edit answers AText.
QString CaretPosAddTextTo(const QString &AEditText, int ACursor, int ASelStart, int ASelLength, int AMaxLength,
                          const QString &AText);

// The warning of an audited date by process kind (0..6); empty for others.
// %s in the text is AFixDate.
QString KansaZumiMessage(int AProcType, const QString &AFixDate);

// "<caption>画面の初期化に失敗しました。\r処理を終了します。"
QString InitFailedMessage(const QString &ACaption);
